#include "NamedLock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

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

// A private folder under /tmp when the session has no runtime folder; refused when someone else
// owns it or it is open to others.
QString privateTmpFolder()
{
    const QString folder = QStringLiteral("/tmp/kornexa-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        ::mkdir(native.constData(), 0700);
    } else if (S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) != 0) {
        ::chmod(native.constData(), 0700);
    }
    return folder;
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

bool trustedFolder(const QString &folder)
{
    struct stat st;
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

} // namespace

NamedLock::NamedLock(const QString &name)
    : m_name(name)
{
}

NamedLock::~NamedLock()
{
    release();
}

QString NamedLock::lockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return privateTmpFolder();
}

QString NamedLock::lockFilePath(const QString &name)
{
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));   // '_' never appears in Base64 text
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.'))
        || QFile::encodeName(fileName + kSuffix).size() > NAME_MAX) {
        fileName = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    return lockFolder() + QLatin1Char('/') + fileName + kSuffix;
}

NamedLock::Result NamedLock::acquire()
{
    if (m_held)
        return Result::Acquired;
    m_errorCode = 0;
    const QString folder = lockFolder();
    if (folder != qEnvironmentVariable("XDG_RUNTIME_DIR") && !trustedFolder(folder)) {
        m_errorCode = EACCES;
        return Result::CreateFailed;
    }
    const QString lockPath = lockFilePath(m_name);
    auto &held = heldByThisThread();
    if (const auto it = findHeld(held, lockPath); it != held.end()) {
        ++it->holders;
        m_path = lockPath;
        m_held = true;
        return Result::Acquired;
    }
    const QByteArray path = QFile::encodeName(lockPath);
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_errorCode = errno;
        return Result::CreateFailed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_errorCode = errno;
        ::close(fd);
        return Result::WaitFailed;
    }
    held.push_back({lockPath, fd, 1});
    m_path = lockPath;
    m_held = true;
    return Result::Acquired;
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
