#include "NamedLock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (m_fd >= 0)
        return Result::Acquired;
    m_errorCode = 0;
    const QString folder = lockFolder();
    if (folder != qEnvironmentVariable("XDG_RUNTIME_DIR") && !trustedFolder(folder)) {
        m_errorCode = EACCES;
        return Result::CreateFailed;
    }
    const QByteArray path = QFile::encodeName(lockFilePath(m_name));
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
    m_fd = fd;
    return Result::Acquired;
}

void NamedLock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

QString NamedLock::errorText() const
{
    return QString::fromLocal8Bit(std::strerror(m_errorCode));
}
