/*
 * Finds computers on the local network over DNS-SD by driving Avahi's client library, loaded at
 * run time with dlopen. Descubrir creates a simple poll loop and a client, starts one service
 * browser per type in kTiposServicio, and iterates the loop until the time window ends.
 * alEncontrar turns each new announcement into a resolver, and alResolver records each resolved
 * host once per domain and name. TBusqueda is the state both callbacks share through their
 * user-data pointer.
 */
#include "DnssdNetResourceProvider.h"

#include "SharedLibrary.h"

#include <QElapsedTimer>
#include <QSet>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/simple-watch.h>

#include <dlfcn.h>

namespace {

// Avahi's libraries are loaded when a walk first needs them, like Samba's: the dialog's start-up
// does not pay for them.
struct TAvahiLibrary
{
    // Each pointer gets the exact signature of the Avahi function it is resolved to.
    decltype(&avahi_simple_poll_new) pollNew = nullptr;
    decltype(&avahi_simple_poll_get) pollGet = nullptr;
    decltype(&avahi_simple_poll_iterate) pollIterate = nullptr;
    decltype(&avahi_simple_poll_free) pollFree = nullptr;
    decltype(&avahi_client_new) clientNew = nullptr;
    decltype(&avahi_client_free) clientFree = nullptr;
    decltype(&avahi_service_browser_new) browserNew = nullptr;
    decltype(&avahi_service_resolver_new) resolverNew = nullptr;
    decltype(&avahi_service_resolver_free) resolverFree = nullptr;

    // resolverFree is resolved last and the table is returned only whole, so a set resolverFree
    // means all nine are set.
    bool loaded() const { return resolverFree != nullptr; }

    static const TAvahiLibrary &instance()
    {
        // The function-local static loads the library once per process, thread-safely; a failed
        // load is not retried.
        static const TAvahiLibrary library = load();
        return library;
    }

private:
    static TAvahiLibrary load()
    {
        TAvahiLibrary found;
        // The poll functions come from the client library's own dependency, libavahi-common.
        void *client = ::dlopen("libavahi-client.so.3", RTLD_NOW | RTLD_LOCAL);
        // Without the client library every pointer stays null, loaded() is false, and discovery
        // finds nothing.
        if (!client)
            return found;
        const auto resolve = [client](auto &function, const char *name) {
            return ResolveLibraryFunction(client, function, name);
        };
        if (resolve(found.pollNew, "avahi_simple_poll_new") && resolve(found.pollGet, "avahi_simple_poll_get")
            && resolve(found.pollIterate, "avahi_simple_poll_iterate") && resolve(found.pollFree, "avahi_simple_poll_free")
            && resolve(found.clientNew, "avahi_client_new") && resolve(found.clientFree, "avahi_client_free")
            && resolve(found.browserNew, "avahi_service_browser_new")
            && resolve(found.resolverNew, "avahi_service_resolver_new")
            && resolve(found.resolverFree, "avahi_service_resolver_free"))
            return found;   // stays loaded for the rest of the process
        ::dlclose(client);
        // A missing symbol unloads the library and yields an empty table, never a partial one.
        return {};
    }
};

constexpr const char *kTiposServicio[] = {"_smb._tcp", "_workstation._tcp"};
// Resolutions asked for at most: every announcement costs one.
constexpr int kMaxResoluciones = 512;

// Library refers to the process-wide table. Vistos holds lowercased (domain, name) keys, so names
// that differ only in case count once.
struct TBusqueda
{
    const TAvahiLibrary &Library;
    AvahiClient *Client = nullptr;
    int Resoluciones = 0;
    QSet<QPair<QString, QString>> Vistos;
    std::vector<TServidorDescubierto> Encontrados;
};

void alResolver(AvahiServiceResolver *aResolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent aEvento,
                const char *, const char *, const char *aDominio, const char *aHost, const AvahiAddress *, uint16_t,
                AvahiStringList *, AvahiLookupResultFlags, void *aDatos)
{
    auto &busqueda = *static_cast<TBusqueda *>(aDatos);
    // Only a found resolution with both a host and a domain counts, and nothing is added once
    // kMaxServidores computers are held; failed events still reach the free below.
    if (aEvento == AVAHI_RESOLVER_FOUND && aHost && aDominio
        && busqueda.Encontrados.size() < TvlrDiscoveryNetResourceProvider::kMaxServidores) {
        const QString dominio = QString::fromUtf8(aDominio);
        const QString nombre = NombreHostDnssd(QString::fromUtf8(aHost), dominio);
        // One host announcing both services, or on two interfaces, is one computer.
        const QPair<QString, QString> clave{dominio.toLower(), nombre.toLower()};
        if (!busqueda.Vistos.contains(clave)) {
            busqueda.Vistos.insert(clave);
            busqueda.Encontrados.push_back({dominio, nombre});
        }
    }
    // Each resolver frees itself in its callback whatever the event, so only unanswered resolvers
    // remain for clientFree.
    busqueda.Library.resolverFree(aResolver);
}

void alEncontrar(AvahiServiceBrowser *, AvahiIfIndex aInterfaz, AvahiProtocol aProtocolo, AvahiBrowserEvent aEvento,
                 const char *aNombre, const char *aTipo, const char *aDominio, AvahiLookupResultFlags, void *aDatos)
{
    auto &busqueda = *static_cast<TBusqueda *>(aDatos);
    // Only new services start a resolver; removals and other browser events are ignored, and so is
    // every announcement past kMaxResoluciones.
    if (aEvento != AVAHI_BROWSER_NEW || busqueda.Resoluciones >= kMaxResoluciones)
        return;
    ++busqueda.Resoluciones;
    // Resolution asks for the host name only, with TXT and address lookups switched off. The
    // returned resolver is not kept because alResolver frees it.
    busqueda.Library.resolverNew(busqueda.Client, aInterfaz, aProtocolo, aNombre, aTipo, aDominio,
                                 AVAHI_PROTO_UNSPEC, AvahiLookupFlags(AVAHI_LOOKUP_NO_TXT | AVAHI_LOOKUP_NO_ADDRESS),
                                 alResolver, &busqueda);
}

} // namespace

QString NombreHostDnssd(const QString &aHost, const QString &aDominio)
{
    QString nombre = aHost;
    // Trailing dots are dropped from both strings first, so "nas.local." with the domain "local."
    // gives "nas". The suffix is removed only when a label remains before it: host "local" in
    // domain "local" stays "local". The match ignores case, so "NAS.LOCAL" gives "NAS".
    while (nombre.endsWith(u'.'))
        nombre.chop(1);
    QString dominio = aDominio;
    while (dominio.endsWith(u'.'))
        dominio.chop(1);
    if (!dominio.isEmpty() && nombre.size() > dominio.size() + 1
        && nombre.endsWith(u'.' + dominio, Qt::CaseInsensitive))
        nombre.chop(dominio.size() + 1);
    return nombre;
}

TvlrDnssdNetResourceProvider::TvlrDnssdNetResourceProvider(int aVentanaMs)
    : TvlrDiscoveryNetResourceProvider(QStringLiteral("DNS-SD"))
    , FVentanaMs(aVentanaMs)
{
}

std::vector<TServidorDescubierto> TvlrDnssdNetResourceProvider::Descubrir()
{
    const TAvahiLibrary &library = TAvahiLibrary::instance();
    // Without Avahi the list is empty, and the base class shows no groups or computers.
    if (!library.loaded())
        return {};
    // The window counts from here, so it includes the time spent creating the client and the
    // browsers.
    QElapsedTimer reloj;
    reloj.start();
    AvahiSimplePoll *poll = library.pollNew();
    if (!poll)
        return {};
    TBusqueda busqueda{library, nullptr, 0, {}, {}};
    int error = 0;
    // Without the flag to wait for it, a missing daemon or bus fails here at once.
    busqueda.Client = library.clientNew(library.pollGet(poll), AvahiClientFlags(0), nullptr, nullptr, &error);
    if (busqueda.Client) {
        bool alguno = false;
        // alguno records whether any browser started; with none, the loop is skipped. browserNew
        // comes first in the ||, so every type is tried even after one succeeds.
        for (const char *tipo : kTiposServicio)
            alguno = library.browserNew(busqueda.Client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, tipo, nullptr,
                                        AvahiLookupFlags(0), alEncontrar, &busqueda)
                || alguno;
        while (alguno) {
            // Each iteration blocks at most the time left: with the 2000 ms default, after 1500 ms
            // one iteration waits at most 500 ms. A non-zero return from pollIterate ends the loop
            // early.
            const qint64 resto = FVentanaMs - reloj.elapsed();
            if (resto <= 0 || library.pollIterate(poll, int(resto)) != 0)
                break;
        }
        // Frees the browsers and the resolutions still open with it.
        library.clientFree(busqueda.Client);
    }
    // The poll is freed only after the client that was created on it.
    library.pollFree(poll);
    return std::move(busqueda.Encontrados);
}
