/*
 * Resolves the settings folders by trying an override variable first, then system fallbacks,
 * reading the environment on every call. Each result has its trailing slashes removed. One shared
 * resolver is handed out to the whole process.
 */
#include "KnownFolders.h"

#include <QDir>
#include <QtGlobal>

namespace {

QString EnvironmentPath(const char *name)
{
    return qEnvironmentVariable(name);
}

QString WithoutTrailingSeparator(QString path)
{
    // A lone "/" is kept; "/data//" becomes "/data".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString TvlrSystemKnownFolders::Path(TvlrKnownFolder folder) const
{
    switch (folder) {
    case TvlrKnownFolder::CommonAppData: {
        const QString configured = EnvironmentPath("VELORA_COMMON_APPDATA");
        if (!configured.isEmpty())
            return WithoutTrailingSeparator(configured);
        return QStringLiteral("/var/lib");
    }
    case TvlrKnownFolder::LocalAppData: {
        const QString configured = EnvironmentPath("VELORA_LOCAL_APPDATA");
        if (!configured.isEmpty())
            return WithoutTrailingSeparator(configured);
        // A relative XDG_DATA_HOME is invalid and must be ignored.
        const QString xdgDataHome = EnvironmentPath("XDG_DATA_HOME");
        if (!xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome))
            return WithoutTrailingSeparator(xdgDataHome);
        const QString home = QDir::homePath();
        // Without a home folder nothing can be built, so the empty result tells callers the folder
        // is unknown.
        if (home.isEmpty())
            return {};
        return WithoutTrailingSeparator(home) + QStringLiteral("/.local/share");
    }
    }
    // Reached only for a value outside the enumeration, since both named cases return.
    return {};
}

const IVlrKnownFolders &SystemKnownFolders()
{
    static const TvlrSystemKnownFolders folders;
    return folders;
}
