#include "FileSystem.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// The file a path finally names: symbolic links are followed, also when the last one dangles, so
// that replacing the file keeps every link pointing at it.
QString linkTarget(const QString &path)
{
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray native = nativePath(current);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray link(qsizetype(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(native.constData(), link.data(), size_t(link.size()));
        if (n < 0 || n >= link.size())
            return current;
        link.truncate(n);
        const QString next = QFile::decodeName(link);
        current = next.startsWith(QLatin1Char('/')) ? next : folderOf(current) + QLatin1Char('/') + next;
    }
    return current;   // a loop: the rename fails on it and says so
}

// Mode, owner and group of the file being replaced. Setting the owner needs privileges; a member
// of the group can still hand the file to the group.
void takeAttributes(int fd, const struct stat &model)
{
    if (::fchown(fd, model.st_uid, model.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), model.st_gid);
    (void)::fchmod(fd, model.st_mode & 07777);
}

// A set-group-id folder is shared by its group: a file it gets for the first time is writable by
// the group too (where the group may read it), or the next member could only read it.
void shareWithFolderGroup(int fd, const QString &path)
{
    struct stat folder;
    struct stat file;
    if (::stat(nativePath(folderOf(path)).constData(), &folder) != 0 || (folder.st_mode & S_ISGID) == 0
        || ::fstat(fd, &file) != 0 || (file.st_mode & S_IRGRP) == 0)
        return;
    (void)::fchmod(fd, (file.st_mode & 07777) | S_IWGRP);
}

class LinuxFileSystem final : public FileSystem
{
public:
    bool exists(const QString &path) const override
    {
        struct stat st;
        return ::stat(nativePath(path).constData(), &st) == 0;
    }

    bool isReadOnly(const QString &path) const override
    {
        const QByteArray native = nativePath(path);
        struct stat st;
        if (::stat(native.constData(), &st) != 0)
            return false;
        // The superuser may write anything: for it the owner's bit is the file's read-only mark.
        if (::geteuid() == 0)
            return (st.st_mode & S_IWUSR) == 0;
        // Replacing the file only needs the folder's permission; the file's own bits for this
        // process are what a hardened shared file relies on to refuse the users it leaves reading.
        return ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
    }

    bool modifiedAfter(const QString &path, const QDateTime &moment) const override
    {
        struct stat st;
        if (::stat(nativePath(path).constData(), &st) != 0)
            return false;
        const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        return ms > moment.toMSecsSinceEpoch();
    }

    bool createFolders(const QString &folder) override
    {
        if (folder.isEmpty())
            return true;
        const QByteArray native = nativePath(folder);
        struct stat st;
        if (::stat(native.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return true;
            errno = ENOTDIR;
            return failErrno(folder);
        }
        if (errno != ENOENT)
            return failErrno(folder);   // the reason is kept: a folder that may not be searched, a file on the way
        const QString parent = folderOf(folder);
        if (parent != folder && !createFolders(parent))
            return false;
        if (::mkdir(native.constData(), 0777) == 0)
            return true;
        if (errno == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;   // made by another process meanwhile
        return failErrno(folder);
    }

    bool readFile(const QString &path, QByteArray &content) override
    {
        content.clear();
        // Non-blocking open and a type check: a pipe or device in the file's place must not hang us.
        const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return failErrno(path);
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            errno = EINVAL;
            return failErrno(path);
        }
        qsizetype capacity = st.st_size > 0 ? qsizetype(st.st_size) + 1 : 65536;
        content.resize(capacity);
        qsizetype used = 0;
        for (;;) {
            if (used == content.size())
                content.resize(content.size() * 2);   // the file grew while being read
            const ssize_t n = ::read(fd, content.data() + used, size_t(content.size() - used));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int saved = errno;
                ::close(fd);
                content.clear();
                errno = saved;
                return failErrno(path);
            }
            if (n == 0)
                break;
            used += n;
        }
        ::close(fd);
        content.truncate(used);
        return true;
    }

    bool writeFile(const QString &path, const QByteArray &content, Durability durability,
                   const QString &attributesFrom) override
    {
        struct stat model;
        const bool hasModel = !attributesFrom.isEmpty()
            && ::stat(nativePath(attributesFrom).constData(), &model) == 0 && S_ISREG(model.st_mode);
        // A fresh file, never the old one truncated: another name may still point at the old data.
        const QByteArray native = nativePath(path);
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return failErrno(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return failErrno(path);
        if (hasModel)
            takeAttributes(fd, model);
        else
            shareWithFolderGroup(fd, path);
        const char *data = content.constData();
        qsizetype left = content.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return closeAndFail(fd, path);
            }
            data += n;
            left -= n;
        }
        if (durability == Durability::Synced && ::fsync(fd) != 0)
            return closeAndFail(fd, path);
        if (::close(fd) != 0)
            return failErrno(path);
        return true;
    }

    bool replaceFile(const QString &path, const QByteArray &content, Durability durability) override
    {
        const QString target = linkTarget(path);
        const QString temporary = target + QStringLiteral(".tmp");
        if (!writeFile(temporary, content, durability, target)) {
            ::unlink(nativePath(temporary).constData());
            return false;
        }
        if (!rename(temporary, target)) {
            ::unlink(nativePath(temporary).constData());
            return false;
        }
        if (durability == Durability::Synced)
            return syncFolder(folderOf(target));
        return true;
    }

    bool copyFile(const QString &from, const QString &to) override
    {
        QByteArray content;
        return readFile(from, content) && writeFile(to, content, Durability::Synced, from);
    }

    bool rename(const QString &from, const QString &to) override
    {
        if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0)
            return failErrno(from);
        return true;
    }

    bool remove(const QString &path) override
    {
        if (::unlink(nativePath(path).constData()) != 0 && errno != ENOENT)
            return failErrno(path);
        return true;
    }

    bool syncFolder(const QString &folder) override
    {
        const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return failErrno(folder);
        const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
        if (!ok)
            return closeAndFail(fd, folder);
        ::close(fd);
        return true;
    }

    QString lastError() const override { return m_lastError; }
    int lastErrorCode() const override { return m_lastErrorCode; }

private:
    bool fail(const QString &text, int code)
    {
        m_lastError = text;
        m_lastErrorCode = code;
        errno = code;
        return false;
    }

    bool failErrno(const QString &path)
    {
        const int code = errno;
        m_lastError = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
        m_lastErrorCode = code;
        errno = code;
        return false;
    }

    bool closeAndFail(int fd, const QString &path)
    {
        const int code = errno;
        ::close(fd);
        errno = code;
        return failErrno(path);
    }

    QString m_lastError;
    int m_lastErrorCode = 0;
};

} // namespace

FileSystem &FileSystem::system()
{
    static LinuxFileSystem instance;
    return instance;
}
