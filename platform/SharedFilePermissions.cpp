#include "SharedFilePermissions.h"

#include <QFile>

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

bool RestrictSharedFileWrites(const QString &aPath)
{
    // One descriptor for every step, so a file swapped in meanwhile is not the one changed; a
    // link is followed, as the settings store follows it when it replaces the file.
    const int fd = ::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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
