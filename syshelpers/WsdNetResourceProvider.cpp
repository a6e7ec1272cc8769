/*
 * Runs WS-Discovery through a separately built library. The first walk loads the library with
 * dlopen and looks up its C entry, which is cached per path for the life of the process. Each walk
 * then calls that entry with a callback that copies every server found into a local vector, and a
 * missing library or entry gives an empty list.
 */
#include "WsdNetResourceProvider.h"

#include "SharedLibrary.h"
#include "WsdDiscovery.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

using TDescubrir = decltype(&kornexa_wsd_descubrir);

// The library at aBiblioteca, loaded once and kept for the rest of the process; null when it is
// not there.
TDescubrir cargar(const QString &aBiblioteca)
{
    // The cache is static and guarded, so each path is loaded only once even across threads; a
    // failed load is cached as null and never retried.
    static std::mutex lock;
    static std::map<QString, TDescubrir> cargadas;
    const std::lock_guard guard(lock);
    if (const auto encontrada = cargadas.find(aBiblioteca); encontrada != cargadas.end())
        return encontrada->second;
    TDescubrir descubrir = nullptr;
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than in
    // the middle of a walk.
    if (void *handle = ::dlopen(QFile::encodeName(aBiblioteca).constData(), RTLD_NOW | RTLD_LOCAL)) {
        if (!ResolveLibraryFunction(handle, descubrir, "kornexa_wsd_descubrir"))
            ::dlclose(handle);
    }
    cargadas.emplace(aBiblioteca, descubrir);
    return descubrir;
}

void alEncontrar(void *aDatos, const char16_t *aGrupo, int aLargoGrupo, const char16_t *aNombre, int aLargoNombre)
{
    static_cast<std::vector<TServidorDescubierto> *>(aDatos)->push_back(
        {QString(reinterpret_cast<const QChar *>(aGrupo), aLargoGrupo),
         QString(reinterpret_cast<const QChar *>(aNombre), aLargoNombre)});
}

} // namespace

TvlrWsdNetResourceProvider::TvlrWsdNetResourceProvider(int aVentanaMs, int aLimiteMs, QString aBiblioteca)
    : TvlrDiscoveryNetResourceProvider(QStringLiteral("WS-Discovery"))
    , FVentanaMs(aVentanaMs)
    , FLimiteMs(aLimiteMs)
    , FBiblioteca(std::move(aBiblioteca))
{
}

std::vector<TServidorDescubierto> TvlrWsdNetResourceProvider::Descubrir()
{
    // /proc/self/exe resolves to the running executable, so the default path does not depend on
    // the working directory.
    const QString biblioteca = !FBiblioteca.isEmpty()
        ? FBiblioteca
        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/plugins/libkornexa_wsd.so");
    std::vector<TServidorDescubierto> encontrados;
    if (const TDescubrir descubrir = cargar(biblioteca))
        descubrir(FVentanaMs, FLimiteMs, alEncontrar, &encontrados);
    return encontrados;
}
