#include "FileSystem.h"

#include "MemoryPrefault.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

bool FileSystem::hasContent(const QString &path, QByteArrayView expected)
{
    QByteArray content;
    return readFile(path, content, expected.size()) && content == expected;
}

bool FileSystem::keepHistory(const QString &file, const QByteArray &content, const QString &history1,
                             const QString &history2)
{
    // The new copy is complete beside the history before the generations move on.
    const QString fresh = history1 + QStringLiteral(".tmp");
    if (!writeFile(fresh, content, Durability::Synced, file)) {
        remove(fresh);
        return false;
    }
    if (exists(history1) && !rename(history1, history2)) {
        remove(fresh);
        return false;
    }
    if (!rename(fresh, history1)) {
        remove(fresh);
        return false;
    }
    return syncFolder(QFileInfo(history1).path());
}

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

QByteArray nameOf(const QString &path)
{
    return nativePath(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes, keeping the errno of an earlier failure unless closing itself fails.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

int openFolder(const QString &folder)
{
    return ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Where a path finally leads when only trusted links are followed. An untrusted link is the end of
// the way: `untrusted` is set and `path` names the link itself.
struct Resolved
{
    QString path;
    bool untrusted = false;
};

Resolved resolve(const QString &path)
{
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QString folder = folderOf(current);
        Descriptor dir(openFolder(folder));
        if (!dir.valid())
            return {current};
        const QByteArray name = nameOf(current);
        // The link is examined and read through one descriptor, so it cannot be swapped between.
        Descriptor link(::openat(dir.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat linkStat;
        struct stat folderStat;
        if (!link.valid() || ::fstat(link.get(), &linkStat) != 0 || !S_ISLNK(linkStat.st_mode))
            return {current};
        if (::fstat(dir.get(), &folderStat) != 0
            || (linkStat.st_uid != folderStat.st_uid && linkStat.st_uid != ::geteuid()))
            return {current, true};
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(link.get(), "", target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return {current};
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        current = next.startsWith(QLatin1Char('/')) ? next : folder + QLatin1Char('/') + next;
    }
    return {current};   // a loop: opening it fails and says so
}

bool entryStat(const QString &path, struct stat &st)
{
    return ::fstatat(AT_FDCWD, nativePath(path).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool inGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[size_t(i)] == gid)
            return true;
    }
    return false;
}

QString groupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    struct group entry;
    struct group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString::number(gid);
    return QString::fromLocal8Bit(found->gr_name);
}

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t creationMask()
{
    // Read each time: a process may change it between saves.
    const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value & 0777);
                }
            }
        }
        return mode_t(022);
    }();
    return mask;
}

QByteArray uniqueSuffix()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(".tmp.");
    for (int i = 0; i < 8; ++i)
        suffix.append(alphabet[QRandomGenerator::global()->bounded(62)]);
    return suffix;
}

// A new file of this process's own beside `name`: created exclusively (never through a link) and
// readable by its owner only. `temporary` receives its name.
int createTemporary(int dirFd, const QByteArray &name, QByteArray &temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = name + uniqueSuffix();
        const int fd = ::openat(dirFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Owner, group and permissions of the file being replaced; setting the owner needs privileges, and
// a member of the group can still hand the file to the group. Only read and write bits are taken.
void takeAttributes(int fd, const struct stat &model)
{
    if (::fchown(fd, model.st_uid, model.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), model.st_gid);
    (void)::fchmod(fd, model.st_mode & 0666);
}

// A first file gets the usual permissions; in a set-group-id folder, shared by its group, it is
// writable by the group too (where the group may read it), or the next member could only read it.
void takeDefaults(int fd, int dirFd)
{
    mode_t mode = 0666 & ~creationMask();
    struct stat folder;
    if (::fstat(dirFd, &folder) == 0 && (folder.st_mode & S_ISGID) != 0 && (mode & S_IRGRP) != 0)
        mode |= S_IWGRP;
    (void)::fchmod(fd, mode);
}

bool writeAll(int fd, const QByteArray &content)
{
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

class LinuxFileSystem final : public FileSystem
{
public:
    bool exists(const QString &path) const override
    {
        const Resolved entry = resolve(path);
        struct stat st;
        return entry.untrusted || entryStat(entry.path, st);
    }

    bool isReadOnly(const QString &path) const override
    {
        const Resolved entry = resolve(path);
        struct stat st;
        if (entry.untrusted || !entryStat(entry.path, st))
            return false;
        // The superuser may write anything: for it the owner's bit is the file's read-only mark.
        if (::geteuid() == 0)
            return (st.st_mode & S_IWUSR) == 0;
        // Replacing the file only needs the folder's permission; the file's own bits for this
        // process are what a hardened shared file relies on to refuse the users it leaves reading.
        return ::faccessat(AT_FDCWD, nativePath(entry.path).constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0
            && errno != ENOENT;
    }

    bool deniedByPermissions(const QString &path) const override
    {
        const Resolved entry = resolve(path);
        struct stat st;
        return !entry.untrusted && ::geteuid() != 0 && entryStat(entry.path, st)
            && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0
            && ::faccessat(AT_FDCWD, nativePath(entry.path).constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0
            && errno == EACCES;
    }

    bool untrustedLink(const QString &path) const override { return resolve(path).untrusted; }

    bool modifiedAfter(const QString &path, const QDateTime &moment) const override
    {
        struct stat st;
        if (!entryStat(resolve(path).path, st))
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
        if (::mkdir(native.constData(), 0777) == 0) {
            // The new name lives in the parent: without this a power cut can take the folder, and
            // the file saved in it, away again.
            syncFolder(parent);
            return true;
        }
        if (errno == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;   // made by another process meanwhile
        return failErrno(folder);
    }

    bool readFile(const QString &path, QByteArray &content, qsizetype limit) override
    {
        content.clear();
        const Resolved entry = resolve(path);
        if (entry.untrusted) {
            errno = ELOOP;
            return failErrno(path);
        }
        // Non-blocking open and a type check: a pipe or device in the file's place must not hang us.
        Descriptor file(::open(nativePath(entry.path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!file.valid())
            return failErrno(path);
        struct stat st;
        if (::fstat(file.get(), &st) != 0)
            return failErrno(path);
        if (!S_ISREG(st.st_mode))
            return fail(path, EINVAL);
        if (limit >= 0 && st.st_size > limit)
            return fail(path, EFBIG);
        qsizetype capacity = st.st_size > 0 ? qsizetype(st.st_size) + 1 : 65536;
        if (limit >= 0)
            capacity = std::min(capacity, limit + 1);
        ReserveHeap(size_t(capacity));   // a large buffer's pages mapped at once
        content.resize(capacity);
        qsizetype used = 0;
        for (;;) {
            if (used == content.size()) {
                if (limit >= 0 && used > limit) {
                    content.clear();
                    return fail(path, EFBIG);   // grew past the limit while being read
                }
                content.resize(limit >= 0 ? std::min(content.size() * 2, limit + 1) : content.size() * 2);
            }
            const ssize_t n = ::read(file.get(), content.data() + used, size_t(content.size() - used));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int saved = errno;
                content.clear();
                return fail(path, saved);
            }
            if (n == 0)
                break;
            used += n;
        }
        content.truncate(used);
        if (limit >= 0 && used > limit) {
            content.clear();
            return fail(path, EFBIG);
        }
        return true;
    }

    bool hasContent(const QString &path, QByteArrayView expected) override
    {
        const Resolved entry = resolve(path);
        if (entry.untrusted)
            return false;
        Descriptor file(::open(nativePath(entry.path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat st;
        if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != expected.size())
            return false;
        // Compared a piece at a time: a whole copy of the file would cost more than the reading.
        char piece[65536];
        qsizetype compared = 0;
        for (;;) {
            const ssize_t n = ::read(file.get(), piece, sizeof piece);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return compared == expected.size();
            if (compared + n > expected.size() || std::memcmp(piece, expected.data() + compared, size_t(n)) != 0)
                return false;
            compared += n;
        }
    }

    bool writeFile(const QString &path, const QByteArray &content, Durability durability,
                   const QString &attributesFrom) override
    {
        struct stat model;
        const bool hasModel = !attributesFrom.isEmpty() && entryStat(resolve(attributesFrom).path, model)
            && S_ISREG(model.st_mode);
        return writeAndRename(path, content, durability, hasModel ? &model : nullptr);
    }

    bool replaceFile(const QString &path, const QByteArray &content, Durability durability) override
    {
        // An untrusted link is replaced itself: the place it points at is never written.
        const QString target = resolve(path).path;
        struct stat model;
        const bool hasModel = entryStat(target, model) && S_ISREG(model.st_mode);
        if (!writeAndRename(target, content, durability, hasModel ? &model : nullptr))
            return false;
        // The rename is done: others see the new file whatever the sync says. A link's target
        // elsewhere is synced here, since the caller syncs the link's folder.
        if (durability == Durability::Synced
            || (durability == Durability::DataSynced && folderOf(target) != folderOf(path)))
            syncFolder(folderOf(target));
        return true;
    }

    bool copyFile(const QString &from, const QString &to) override
    {
        QByteArray content;
        return readFile(from, content, -1) && writeFile(to, content, Durability::Synced, from);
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
        Descriptor dir(openFolder(folder));
        if (!dir.valid())
            return failErrno(folder);
        if (::fsync(dir.get()) != 0 && errno != EINVAL)
            return failErrno(folder);
        return true;
    }

    bool setAside(const QString &path, const QString &to) override
    {
        // A second name for the entry itself (a link stays a link), then moved over the old copy:
        // nothing is read, so nobody gets to see a file they could not read before.
        Descriptor dir(openFolder(folderOf(path)));
        if (!dir.valid())
            return failErrno(path);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray temporary = nameOf(to) + uniqueSuffix();
            if (::linkat(dir.get(), nameOf(path).constData(), dir.get(), temporary.constData(), 0) != 0) {
                if (errno == EEXIST)
                    continue;
                break;   // a file system without links, or a file others own: copied below
            }
            if (folderOf(to) == folderOf(path)
                && ::renameat(dir.get(), temporary.constData(), dir.get(), nameOf(to).constData()) == 0)
                return true;
            const int saved = errno;
            ::unlinkat(dir.get(), temporary.constData(), 0);
            return fail(path, saved);
        }
        return copyFile(path, to);
    }

    bool keepHistory(const QString &file, const QByteArray &content, const QString &history1,
                     const QString &history2) override
    {
        // The newest copy is a second name of the file just written (a synced copy where names
        // cannot be shared): its data is on the disk already, only the names need syncing.
        const QString folder = folderOf(history1);
        Descriptor dir(openFolder(folder));
        if (!dir.valid())
            return failErrno(folder);
        QByteArray fresh;
        for (int attempt = 0; attempt < 100 && fresh.isEmpty(); ++attempt) {
            const QByteArray candidate = nameOf(history1) + uniqueSuffix();
            if (::linkat(AT_FDCWD, nativePath(resolve(file).path).constData(), dir.get(), candidate.constData(), 0) == 0)
                fresh = candidate;
            else if (errno != EEXIST)
                break;
        }
        struct stat st;
        if (::fstatat(dir.get(), nameOf(history1).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && ::renameat(dir.get(), nameOf(history1).constData(), dir.get(), nameOf(history2).constData()) != 0) {
            const int saved = errno;
            if (!fresh.isEmpty())
                ::unlinkat(dir.get(), fresh.constData(), 0);
            return fail(history1, saved);
        }
        if (fresh.isEmpty()) {
            if (!writeFile(history1, content, Durability::Synced, file))
                return false;
        } else if (::renameat(dir.get(), fresh.constData(), dir.get(), nameOf(history1).constData()) != 0) {
            const int saved = errno;
            ::unlinkat(dir.get(), fresh.constData(), 0);
            return fail(history1, saved);
        }
        return syncFolder(folder);
    }

    void removeTemporaries(const QStringList &paths) override
    {
        if (paths.isEmpty())
            return;
        const QString folder = folderOf(paths.first());
        Descriptor dir(openFolder(folder));
        if (!dir.valid())
            return;
        std::vector<QByteArray> prefixes;
        for (const QString &path : paths)
            prefixes.push_back(nameOf(path) + ".tmp");
        DIR *listing = ::fdopendir(::dup(dir.get()));
        if (!listing)
            return;
        std::vector<QByteArray> stale;
        while (const struct dirent *entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            for (const QByteArray &prefix : prefixes) {
                if (name == prefix || (name.startsWith(prefix) && name.at(prefix.size()) == '.'))
                    stale.push_back(name);
            }
        }
        ::closedir(listing);
        for (const QByteArray &name : stale)
            ::unlinkat(dir.get(), name.constData(), 0);
    }

    QString writersGroup(const QString &path) const override
    {
        struct stat st;
        const QString folder = folderOf(path);
        if (::faccessat(AT_FDCWD, nativePath(folder).constData(), W_OK, AT_EACCESS) != 0) {
            if (::stat(nativePath(folder).constData(), &st) == 0 && (st.st_mode & S_IWGRP) != 0 && !inGroup(st.st_gid))
                return groupName(st.st_gid);
            return QString();
        }
        if (deniedByPermissions(path) && entryStat(resolve(path).path, st) && (st.st_mode & S_IWGRP) != 0
            && !inGroup(st.st_gid))
            return groupName(st.st_gid);
        return QString();
    }

    QString lastError() const override { return m_lastError; }
    int lastErrorCode() const override { return m_lastErrorCode; }

private:
    // The content under a temporary name of its own, given its final attributes, then renamed to
    // `path`: whatever stood there (a link included) is replaced, never written through.
    bool writeAndRename(const QString &path, const QByteArray &content, Durability durability,
                        const struct stat *model)
    {
        Descriptor dir(openFolder(folderOf(path)));
        if (!dir.valid())
            return failErrno(path);
        const QByteArray name = nameOf(path);
        QByteArray temporary;
        Descriptor file(createTemporary(dir.get(), name, temporary));
        if (!file.valid())
            return failErrno(path);
        if (model)
            takeAttributes(file.get(), *model);
        else
            takeDefaults(file.get(), dir.get());
        const bool written = writeAll(file.get(), content)
            && (durability == Durability::Lazy || ::fsync(file.get()) == 0);
        const int writeError = errno;
        if (!file.close() || !written) {
            const int saved = written ? errno : writeError;
            ::unlinkat(dir.get(), temporary.constData(), 0);
            return fail(path, saved);
        }
        if (::renameat(dir.get(), temporary.constData(), dir.get(), name.constData()) != 0) {
            const int saved = errno;
            ::unlinkat(dir.get(), temporary.constData(), 0);
            return fail(path, saved);
        }
        return true;
    }

    bool fail(const QString &path, int code)
    {
        m_lastError = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
        m_lastErrorCode = code;
        errno = code;
        return false;
    }

    bool failErrno(const QString &path) { return fail(path, errno); }

    QString m_lastError;
    int m_lastErrorCode = 0;
};

} // namespace

FileSystem &FileSystem::system()
{
    static LinuxFileSystem instance;
    return instance;
}
