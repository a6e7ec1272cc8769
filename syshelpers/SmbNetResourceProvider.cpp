#include "SmbNetResourceProvider.h"

#include "SharedLibrary.h"

#include <QStringList>
#include <QUrl>

#include <optional>

#include <libsmbclient.h>

#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>

namespace {

// Samba's client library is loaded when a walk first needs it, not when the program starts: it
// pulls in a hundred libraries whose loading would double the time the dialog takes to appear.
struct TSmbClientLibrary
{
    decltype(&smbc_new_context) newContext = nullptr;
    decltype(&smbc_setDebug) setDebug = nullptr;
    decltype(&smbc_setTimeout) setTimeout = nullptr;
    decltype(&smbc_setFunctionAuthDataWithContext) setAuthData = nullptr;
    decltype(&smbc_init_context) initContext = nullptr;
    decltype(&smbc_free_context) freeContext = nullptr;
    decltype(&smbc_getFunctionOpendir) opendir = nullptr;
    decltype(&smbc_getFunctionReaddir) readdir = nullptr;
    decltype(&smbc_getFunctionClosedir) closedir = nullptr;

    // Checking the last pointer is enough: load returns the filled set only when all nine
    // resolved, and otherwise returns the all-null default.
    bool loaded() const { return closedir != nullptr; }

    // Null members when the library or one of its functions is missing.
    static const TSmbClientLibrary &instance()
    {
        // Built on the first call through thread-safe static initialisation; a failed load is kept
        // as well, so a missing library is not looked for again in this process.
        static const TSmbClientLibrary library = load();
        return library;
    }

private:
    static TSmbClientLibrary load()
    {
        TSmbClientLibrary library;
        // RTLD_NOW resolves the library's symbols at once rather than on first call, and
        // RTLD_LOCAL keeps them out of the global symbol namespace.
        void *handle = ::dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return library;
        const auto resolve = [handle](auto &function, const char *name) {
            return ResolveLibraryFunction(handle, function, name);
        };
        // Kept apart from library so that a failure anywhere in the chain below still returns an
        // untouched all-null set.
        TSmbClientLibrary found;
        if (resolve(found.newContext, "smbc_new_context") && resolve(found.setDebug, "smbc_setDebug")
            && resolve(found.setTimeout, "smbc_setTimeout")
            && resolve(found.setAuthData, "smbc_setFunctionAuthDataWithContext")
            && resolve(found.initContext, "smbc_init_context") && resolve(found.freeContext, "smbc_free_context")
            && resolve(found.opendir, "smbc_getFunctionOpendir") && resolve(found.readdir, "smbc_getFunctionReaddir")
            && resolve(found.closedir, "smbc_getFunctionClosedir"))
            return found;   // the library stays loaded for the rest of the process
        ::dlclose(handle);
        return library;
    }
};

const QString kProviderName = QStringLiteral("Microsoft Windows Network");

// Hands Samba an empty user and password; each length is checked first so that a zero-sized buffer
// is never written.
void anonymousLogon(SMBCCTX *, const char *, const char *, char *, int, char *aUser, int aUserLen,
                    char *aPassword, int aPasswordLen)
{
    if (aUserLen > 0)
        aUser[0] = '\0';
    if (aPasswordLen > 0)
        aPassword[0] = '\0';
}

// One Samba context for the listing of one level.
class TSmbContext
{
public:
    explicit TSmbContext(int aTimeoutMs)
        : FLibrary(TSmbClientLibrary::instance())
    {
        // With the library missing FContext stays null, and the caller learns of the failure
        // through get().
        if (!FLibrary.loaded())
            return;
        FContext = FLibrary.newContext();
        if (!FContext)
            return;
        // Debug level 0 keeps the library quiet; the timeout is passed on in milliseconds as
        // given.
        FLibrary.setDebug(FContext, 0);
        FLibrary.setTimeout(FContext, aTimeoutMs);
        FLibrary.setAuthData(FContext, anonymousLogon);
        // A context that fails to initialise is freed at once and forgotten, so the destructor and
        // get() only ever see a usable one.
        if (!FLibrary.initContext(FContext)) {
            FLibrary.freeContext(FContext, 1);
            FContext = nullptr;
        }
    }
    ~TSmbContext()
    {
        if (FContext)
            FLibrary.freeContext(FContext, 1);
    }
    TSmbContext(const TSmbContext &) = delete;
    TSmbContext &operator=(const TSmbContext &) = delete;

    SMBCCTX *get() const { return FContext; }
    const TSmbClientLibrary &library() const { return FLibrary; }

private:
    // Refers to the process-wide instance, which outlives every context.
    const TSmbClientLibrary &FLibrary;
    SMBCCTX *FContext = nullptr;
};

// Yields nothing for an entry without a name or of any type other than workgroup, server, file
// share or printer share. Servers get a "\\" prefix and shares are qualified by aServer: entry
// "docs" read under server "HOST" becomes "\\HOST\docs".
std::optional<TNetResourceRecord> recordForEntry(const smbc_dirent &aEntry, const QString &aServer)
{
    TNetResourceRecord record;
    record.dwScope = NetRes::RESOURCE_GLOBALNET;
    record.lpProvider = kProviderName;
    const QString name = QString::fromUtf8(aEntry.name);
    if (name.isEmpty())
        return std::nullopt;
    record.lpComment = QString::fromUtf8(aEntry.comment ? aEntry.comment : "");
    switch (aEntry.smbc_type) {
    case SMBC_WORKGROUP:
        record.dwType = NetRes::RESOURCETYPE_ANY;
        record.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_DOMAIN;
        record.dwUsage = NetRes::RESOURCEUSAGE_CONTAINER;
        record.lpRemoteName = name;
        return record;
    case SMBC_SERVER:
        record.dwType = NetRes::RESOURCETYPE_ANY;
        record.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SERVER;
        record.dwUsage = NetRes::RESOURCEUSAGE_CONTAINER;
        record.lpRemoteName = QStringLiteral("\\\\") + name;
        return record;
    case SMBC_FILE_SHARE:
    case SMBC_PRINTER_SHARE:
        record.dwType = aEntry.smbc_type == SMBC_FILE_SHARE ? NetRes::RESOURCETYPE_DISK : NetRes::RESOURCETYPE_PRINT;
        record.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SHARE;
        record.dwUsage = NetRes::RESOURCEUSAGE_CONNECTABLE;
        record.lpRemoteName = QStringLiteral("\\\\") + aServer + u'\\' + name;
        return record;
    default:
        // Administrative pipes, folders and files are not part of the browse tree.
        return std::nullopt;
    }
}

// Percent-encodes one path segment so spaces and reserved characters survive in the URL: "My
// Share" becomes "My%20Share".
QString encodedSegment(const QString &aSegment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(aSegment));
}

} // namespace

// Stops at the first interface that qualifies; an interface without an address is skipped rather
// than read.
bool HasBrowsableNetwork()
{
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs *entry = interfaces; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        const unsigned flags = entry->ifa_flags;
        found = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING)
            && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(interfaces);
    return found;
}

QString SmbUrlForContainer(const TNetResourceRecord *aContainer)
{
    const QString top = QStringLiteral("smb://");
    if (!aContainer)
        return top;
    QString remote = aContainer->lpRemoteName;
    while (remote.startsWith(u'\\'))
        remote.remove(0, 1);
    if (aContainer->dwDisplayType == NetRes::RESOURCEDISPLAYTYPE_NETWORK || remote.isEmpty())
        return top;
    QStringList segments;
    for (const QString &segment : remote.split(u'\\', Qt::SkipEmptyParts))
        segments.append(encodedSegment(segment));
    return top + segments.join(u'/');
}

TvlrSmbNetResourceProvider::TvlrSmbNetResourceProvider()
    : TvlrSmbNetResourceProvider(HasBrowsableNetwork)
{
}

TvlrSmbNetResourceProvider::TvlrSmbNetResourceProvider(TNetworkCheck aNetworkCheck, int aTimeoutMs)
    : FNetworkCheck(std::move(aNetworkCheck))
    , FTimeoutMs(aTimeoutMs)
{
}

quint32 TvlrSmbNetResourceProvider::OpenEnum(quint32, quint32, quint32, const TNetResourceRecord *aContainer,
                                             TNetEnumHandle &aHandle)
{
    // The interface check comes first so Samba is never reached on a machine without one; an empty
    // check function skips it.
    if (FNetworkCheck && !FNetworkCheck())
        return NetRes::ERROR_NO_NETWORK;
    // A share is a leaf of the tree, so asking for its children is refused before Samba is
    // touched.
    if (aContainer && aContainer->dwDisplayType == NetRes::RESOURCEDISPLAYTYPE_SHARE)
        return NetRes::ERROR_BAD_NET_NAME;

    // Counted before the context is made, so a level that then fails for a missing library still
    // counts.
    ++FBrowseCount;
    TSmbContext context(FTimeoutMs);
    if (!context.get())
        return NetRes::ERROR_NO_NETWORK;

    const QByteArray url = SmbUrlForContainer(aContainer).toUtf8();
    // The context hands out its own opendir, readdir and closedir functions; each is fetched from
    // it and then called with it.
    SMBCFILE *dir = context.library().opendir(context.get())(context.get(), url.constData());
    if (!dir)
        return NetRes::ERROR_BAD_NET_NAME;

    // Only a server container supplies the name that qualifies shares; at other levels server
    // stays empty.
    QString server;
    if (aContainer && aContainer->dwDisplayType == NetRes::RESOURCEDISPLAYTYPE_SERVER) {
        server = aContainer->lpRemoteName;
        while (server.startsWith(u'\\'))
            server.remove(0, 1);
    }
    std::deque<TNetResourceRecord> level;
    // Fetched once for the whole loop, which ends when readdir returns null.
    const smbc_readdir_fn readdir = context.library().readdir(context.get());
    while (const smbc_dirent *entry = readdir(context.get(), dir)) {
        if (auto record = recordForEntry(*entry, server))
            level.push_back(std::move(*record));
    }
    // Closed before the context leaves scope and is freed.
    context.library().closedir(context.get())(context.get(), dir);

    // The level is read in full here, so later EnumResource calls do no network work.
    aHandle = FLevels.Open(std::move(level));
    return NetRes::NO_ERROR;
}

quint32 TvlrSmbNetResourceProvider::EnumResource(TNetEnumHandle aHandle, quint32 &aCount,
                                                 TNetResourceBuffer *aBuffer, quint32 &aBufferSize)
{
    return FLevels.Serve(aHandle, aCount, aBuffer, aBufferSize);
}

quint32 TvlrSmbNetResourceProvider::CloseEnum(TNetEnumHandle aHandle)
{
    return FLevels.Close(aHandle);
}
