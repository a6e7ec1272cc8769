#include "NamedLock.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kSuffix = QStringLiteral(".lock");

NamedLock::WaitPolicy &waitPolicy()
{
    static NamedLock::WaitPolicy policy;
    return policy;
}

// Locks this thread holds, by lock file: the descriptor that holds it and how many holders share it.
struct HeldLock
{
    QString path;
    int fd;
    int holders;
};

// A thread holds a lock or two at a time: a short list is all it needs.
std::vector<HeldLock> &heldByThisThread()
{
    thread_local std::vector<HeldLock> held;
    return held;
}

std::vector<HeldLock>::iterator findHeld(std::vector<HeldLock> &held, const QString &path)
{
    return std::find_if(held.begin(), held.end(), [&path](const HeldLock &lock) { return lock.path == path; });
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A link in a folder others may write is trusted only when its owner is the folder's owner or
// this process's user, the rule the kernel applies in sticky world-writable folders.
bool trustedLink(int dirFd, const char *name)
{
    struct stat folder;
    struct stat link;
    return ::fstat(dirFd, &folder) == 0 && ::fstatat(dirFd, name, &link, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(link.st_mode) && (link.st_uid == folder.st_uid || link.st_uid == ::geteuid());
}

// The lock file belongs to the folder's group, so every member may open it; others get access only
// where the folder lets them write.
void shareWithFolder(int fd, int dirFd)
{
    struct stat folder;
    if (::fstat(dirFd, &folder) != 0)
        return;
    (void)::fchown(fd, uid_t(-1), folder.st_gid);
    (void)::fchmod(fd, 0660 | ((folder.st_mode & S_IWOTH) ? 0004 : 0));
}

// Opens the lock file, creating it exclusively when missing; -1 with errno set otherwise.
int openLockFile(int dirFd, const char *name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (errno == ENOENT) {
            fd = ::openat(dirFd, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                shareWithFolder(fd, dirFd);
                return fd;
            }
            if (errno == EEXIST)
                continue;   // created by another process meanwhile
            return -1;
        }
        if (errno == ELOOP && trustedLink(dirFd, name))
            return ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (errno == EINTR)
            continue;
        return -1;
    }
    return -1;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Waits for the lock as the process's policy says; errno is ETIMEDOUT when its time ran out.
bool lockExclusively(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return false;
    const NamedLock::WaitPolicy &policy = waitPolicy();
    QElapsedTimer waited;
    waited.start();
    bool noticed = policy.noticeAfterMs < 0 || !policy.notice;
    unsigned pauseMs = 1;
    for (;;) {
        if (noticed && policy.timeoutMs < 0) {
            int rc;
            do {
                rc = ::flock(fd, LOCK_EX);
            } while (rc != 0 && errno == EINTR);
            return rc == 0;
        }
        QThread::msleep(pauseMs);
        pauseMs = std::min(pauseMs * 2, 20u);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (!noticed && waited.elapsed() >= policy.noticeAfterMs) {
            noticed = true;
            policy.notice();
        }
        if (policy.timeoutMs >= 0 && waited.elapsed() >= policy.timeoutMs) {
            errno = ETIMEDOUT;
            return false;
        }
    }
}

} // namespace

void NamedLock::setWaitPolicy(WaitPolicy policy)
{
    waitPolicy() = std::move(policy);
}

NamedLock::NamedLock(const QString &name, const QString &folder)
    : m_name(name)
    , m_folder(folder)
{
}

NamedLock::~NamedLock()
{
    release();
}

QString NamedLock::lockFilePath(const QString &name, const QString &folder)
{
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));   // '_' never appears in Base64 text
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.'))
        || QFile::encodeName(fileName + kSuffix).size() > NAME_MAX) {
        fileName = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    return folder + QLatin1Char('/') + fileName + kSuffix;
}

NamedLock::Result NamedLock::acquire()
{
    if (m_held)
        return Result::Acquired;
    m_errorCode = 0;
    Descriptor folder(::open(QFile::encodeName(m_folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Result::NotNeeded;   // nothing there to protect; a save says why it cannot write
        m_errorCode = errno;
        return Result::CreateFailed;
    }
    if (::faccessat(folder.get(), ".", W_OK, AT_EACCESS) != 0)
        return Result::NotNeeded;
    const QString lockPath = lockFilePath(m_name, m_folder);
    auto &held = heldByThisThread();
    if (const auto it = findHeld(held, lockPath); it != held.end()) {
        ++it->holders;
        m_path = lockPath;
        m_held = true;
        return Result::Acquired;
    }
    const QByteArray name = QFile::encodeName(lockPath.mid(lockPath.lastIndexOf(QLatin1Char('/')) + 1));
    for (;;) {
        Descriptor lock(openLockFile(folder.get(), name.constData()));
        struct stat opened;
        if (lock.get() < 0 || ::fstat(lock.get(), &opened) != 0) {
            m_errorCode = errno;
            return Result::CreateFailed;
        }
        if (!S_ISREG(opened.st_mode)) {
            m_errorCode = S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
            return Result::CreateFailed;
        }
        if (!lockExclusively(lock.get())) {
            m_errorCode = errno;
            return Result::WaitFailed;
        }
        // A lock file replaced while we waited guards nothing: take the one the name holds now.
        struct stat named;
        if (::fstatat(folder.get(), name.constData(), &named, 0) != 0 || !sameFile(named, opened))
            continue;
        held.push_back({lockPath, lock.release(), 1});
        m_path = lockPath;
        m_held = true;
        return Result::Acquired;
    }
}

void NamedLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    auto &held = heldByThisThread();
    const auto it = findHeld(held, m_path);
    if (it == held.end() || --it->holders > 0)
        return;
    ::flock(it->fd, LOCK_UN);
    ::close(it->fd);
    held.erase(it);
}

QString NamedLock::errorText() const
{
    return QString::fromLocal8Bit(std::strerror(m_errorCode));
}
