#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// File operations the settings storage needs. Every operation reports success instead of throwing;
// the last failure's text is kept for messages.
class FileSystem
{
public:
    enum class Durability {
        Synced,   // data and name are on the disk when the call returns
        Lazy      // left to the system's write-back: for copies another, synced file backs up
    };

    virtual ~FileSystem() = default;

    virtual bool exists(const QString &path) const = 0;
    // The file exists and this process may not write it (for the superuser: its owner may not).
    virtual bool isReadOnly(const QString &path) const = 0;
    virtual bool modifiedAfter(const QString &path, const QDateTime &moment) const = 0;
    virtual bool createFolders(const QString &folder) = 0;
    virtual bool readFile(const QString &path, QByteArray &content) = 0;
    // A fresh file at exactly this path (an old one is unlinked first, never truncated), written in
    // full. It takes the mode, owner and group of attributesFrom where that file exists and the
    // process may set them; otherwise the system's defaults.
    virtual bool writeFile(const QString &path, const QByteArray &content, Durability durability,
                           const QString &attributesFrom = QString()) = 0;
    // Replaces the file through a temporary file beside it and a rename, so the name always holds
    // the old content or the new one, whole. A symbolic link keeps its link: its target is replaced.
    // The new file keeps the old one's mode, owner and group where the process may set them.
    virtual bool replaceFile(const QString &path, const QByteArray &content, Durability durability) = 0;
    virtual bool copyFile(const QString &from, const QString &to) = 0;
    virtual bool rename(const QString &from, const QString &to) = 0;   // replaces an existing target
    virtual bool remove(const QString &path) = 0;
    virtual bool syncFolder(const QString &folder) = 0;

    virtual QString lastError() const = 0;
    // The system's error number behind the last failure (EINVAL: not a regular file); 0 when unknown.
    virtual int lastErrorCode() const { return 0; }

    // The machine's own file system.
    static FileSystem &system();
};
