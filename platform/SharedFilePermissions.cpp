#include "SharedFilePermissions.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

gid_t administratorsGroup()
{
    for (const QString &name : AdministratorGroups) {
        if (const struct group *entry = ::getgrnam(name.toLocal8Bit().constData()))
            return entry->gr_gid;
    }
    return 0;
}

} // namespace

bool RestrictSharedFileWrites(const QString &aPath, const QString &aHistoryCopy)
{
    const QFileInfo entry(aPath);
    const int folder = ::open(QFile::encodeName(entry.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const QByteArray name = QFile::encodeName(entry.fileName());
    // One descriptor for every step, so a file swapped in meanwhile is not the one changed.
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    struct stat named;
    struct stat history;
    // Another name of the file elsewhere would be someone's own file, linked here to have its
    // rights changed.
    const bool hasHistoryName = !aHistoryCopy.isEmpty()
        && ::fstatat(folder, QFile::encodeName(QFileInfo(aHistoryCopy).fileName()).constData(), &history,
                     AT_SYMLINK_NOFOLLOW) == 0;
    const bool ours = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev
        && named.st_ino == st.st_ino
        && (st.st_nlink == 1
            || (st.st_nlink == 2 && hasHistoryName && history.st_dev == st.st_dev && history.st_ino == st.st_ino));
    ::close(folder);
    if (!ours) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool done = true;
    // Entries beyond owner, group and others would let other users write whatever the mode says.
    if (::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP)
        done = false;
    const gid_t administrators = administratorsGroup();
    bool administratorsOwnGroup = st.st_gid == administrators;
    if (!administratorsOwnGroup) {
        administratorsOwnGroup = ::fchown(fd, uid_t(-1), administrators) == 0;
        done = done && administratorsOwnGroup;
    }
    // A group that could not be handed over keeps only reading.
    const mode_t groupWrite = administratorsOwnGroup ? S_IWGRP : 0;
    if (::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | groupWrite | S_IROTH) != 0)
        done = false;
    ::close(fd);
    return done;
}
