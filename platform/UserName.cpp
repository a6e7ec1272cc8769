/*
 * Finds the effective user's name from the password database first, then the environment, then a
 * fixed placeholder, and serves one shared instance.
 */
#include "UserName.h"

#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

QString NameFromPasswordDatabase()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit, and 16384 bytes are used then.
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry {};
    passwd *found = nullptr;
    // An error, no entry or a null name all give empty, which sends the caller on to the
    // environment.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_name)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace

QString TvlrSystemUserName::CurrentUserName() const
{
    QString name = NameFromPasswordDatabase();
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    if (name.isEmpty())
        name = kNombreUsuarioDesconocido;
    return name;
}

const IVlrUserName &SystemUserName()
{
    static const TvlrSystemUserName userName;
    return userName;
}
