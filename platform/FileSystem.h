#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// File operations the settings storage needs. Every operation reports success instead of throwing;
// the last failure's text is kept for messages.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    virtual bool exists(const QString &path) const = 0;
    // The file exists and its owner has no write permission.
    virtual bool isReadOnly(const QString &path) const = 0;
    virtual bool modifiedAfter(const QString &path, const QDateTime &moment) const = 0;
    virtual bool createFolders(const QString &folder) = 0;
    virtual bool readFile(const QString &path, QByteArray &content) = 0;
    // Creates or truncates, writes everything and syncs it to the disk.
    virtual bool writeFile(const QString &path, const QByteArray &content) = 0;
    // Creates or truncates and writes everything, leaving it to the system when the data reaches the
    // disk: for copies whose loss in a crash costs nothing that another, synced file does not hold.
    virtual bool writeFileLazily(const QString &path, const QByteArray &content) = 0;
    // Writes beside the target, syncs, renames over the target and syncs the folder.
    virtual bool writeFileDurably(const QString &path, const QByteArray &content) = 0;
    virtual bool copyFile(const QString &from, const QString &to) = 0;
    // Second name for the same file; fails where hard links are not supported.
    virtual bool link(const QString &from, const QString &to) = 0;
    virtual bool rename(const QString &from, const QString &to) = 0;   // replaces an existing target
    virtual bool remove(const QString &path) = 0;
    virtual bool syncFolder(const QString &folder) = 0;

    virtual QString lastError() const = 0;

    // The machine's own file system.
    static FileSystem &system();
};
