#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// File operations the settings storage needs, in a folder other users may write. Every operation
// reports success instead of throwing; the last failure's text is kept for messages.
// A symbolic link there is followed only when it belongs to the folder's owner or to this
// process's user; any other link counts as an entry of its own that is never read or written
// through (untrustedLink tells). Temporary files get names of their own, are created exclusively
// and stay readable by their owner only until they have their final attributes.
class FileSystem
{
public:
    enum class Durability {
        Synced,       // data and name are on the disk when the call returns
        DataSynced,   // the data is; the caller syncs the folder for the name, with other names
        Lazy          // left to the system's write-back: for copies another, synced file backs up
    };

    virtual ~FileSystem() = default;

    // The entry exists (an untrusted link counts, whatever it points at).
    virtual bool exists(const QString &path) const = 0;
    // The file exists and this process may not write it (for the superuser: its owner may not).
    virtual bool isReadOnly(const QString &path) const = 0;
    // The file may be written by its owner or group, only not by this process.
    virtual bool deniedByPermissions(const QString &) const { return false; }
    // The entry is a symbolic link this process must not follow.
    virtual bool untrustedLink(const QString &) const { return false; }
    virtual bool modifiedAfter(const QString &path, const QDateTime &moment) const = 0;
    // Creates the missing folders and makes their names durable.
    virtual bool createFolders(const QString &folder) = 0;
    // At most `limit` bytes (negative: no limit); a larger file fails with EFBIG, unread.
    virtual bool readFile(const QString &path, QByteArray &content, qsizetype limit = -1) = 0;
    // Whether the file holds exactly these bytes; nothing is kept of what is read.
    virtual bool hasContent(const QString &path, QByteArrayView expected);
    // A fresh file at exactly this path (an old one is unlinked first, never truncated), written in
    // full. It takes the mode, owner and group of attributesFrom where that file exists and the
    // process may set them; otherwise the system's defaults.
    virtual bool writeFile(const QString &path, const QByteArray &content, Durability durability,
                           const QString &attributesFrom = QString()) = 0;
    // Replaces the file through a temporary file beside it and a rename, so the name always holds
    // the old content or the new one, whole. A trusted link keeps its link: its target is replaced.
    // The new file keeps the old one's permissions, owner and group where the process may set them.
    // True once the rename is done.
    virtual bool replaceFile(const QString &path, const QByteArray &content, Durability durability) = 0;
    virtual bool copyFile(const QString &from, const QString &to) = 0;
    virtual bool rename(const QString &from, const QString &to) = 0;   // replaces an existing target
    virtual bool remove(const QString &path) = 0;
    virtual bool syncFolder(const QString &folder) = 0;

    // Moves what stands at `path` to `to` while `path` keeps it (a link is kept as a link, not
    // followed), so a damaged file can be replaced without losing it.
    virtual bool setAside(const QString &path, const QString &to) { return copyFile(path, to); }
    // The history after a save of `file`: history1 moves to history2 and history1 then holds what
    // `file` holds; every name in the folder is durable when it returns true. False leaves what
    // could not be done.
    virtual bool keepHistory(const QString &file, const QByteArray &content, const QString &history1,
                             const QString &history2);
    // Removes temporary files left beside these files by writers that died.
    virtual void removeTemporaries(const QStringList &) {}
    // The group whose members may write where this process was refused (the folder, else the
    // file), when this process is not in it; empty otherwise.
    virtual QString writersGroup(const QString &) const { return QString(); }

    virtual QString lastError() const = 0;
    // The system's error number behind the last failure (EINVAL: not a regular file); 0 when unknown.
    virtual int lastErrorCode() const { return 0; }

    // The machine's own file system.
    static FileSystem &system();
};
