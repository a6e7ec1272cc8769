/*
 * Builds a three-level browse tree from one discovery pass: the provider's own network container
 * at the top, then each group found, then the computers. Descubiertos runs the subclass's
 * Descubrir on first need, drops rejected names, caps the list at kMaxServidores and sorts it by
 * group and then by name, caching the result for every later OpenEnum. OpenEnum builds a whole
 * level into a deque and gives it to FLevels. EnumResource and CloseEnum then serve and release
 * that level by its handle.
 */
#include "DiscoveryNetResourceProvider.h"

#include <QSet>

#include <algorithm>

namespace {

// Holds the fields every record of this provider shares; callers add the display type and remote
// name. lpProvider carries the network name, which OpenEnum checks to tell its own containers from
// other providers' containers.
TNetResourceRecord recordBase(const QString &aProveedor)
{
    TNetResourceRecord record;
    record.dwScope = NetRes::RESOURCE_GLOBALNET;
    record.dwType = NetRes::RESOURCETYPE_ANY;
    record.dwUsage = NetRes::RESOURCEUSAGE_CONTAINER;
    record.lpProvider = aProveedor;
    return record;
}

bool antesQue(const QString &a, const QString &b)
{
    // Compares ignoring case first, so "alpha" sorts before "Beta". Names that differ only in case
    // fall back to the case-sensitive compare, which keeps the order strict: "ALPHA" comes before
    // "alpha".
    const int orden = QString::compare(a, b, Qt::CaseInsensitive);
    return orden != 0 ? orden < 0 : a < b;
}

} // namespace

TvlrDiscoveryNetResourceProvider::TvlrDiscoveryNetResourceProvider(QString aNombreRed)
    : FNombreRed(std::move(aNombreRed))
{
}

const std::vector<TServidorDescubierto> &TvlrDiscoveryNetResourceProvider::Descubiertos()
{
    // The optional is empty only before the first call. An empty result is cached too, so a pass
    // that found nothing is not repeated.
    if (!FDescubiertos) {
        std::vector<TServidorDescubierto> encontrados = Descubrir();
        // A computer is dropped when its name fails the check, or when it named a group that fails
        // it. An empty group is allowed and places the computer directly under the network
        // container.
        std::erase_if(encontrados, [](const TServidorDescubierto &s) {
            return !NombreDescubiertoValido(s.Nombre) || (!s.Grupo.isEmpty() && !NombreDescubiertoValido(s.Grupo));
        });
        // The cap is applied before sorting, so which computers remain depends on the order
        // Descubrir returned them in.
        if (encontrados.size() > kMaxServidores)
            encontrados.resize(kMaxServidores);
        // Answers arrive in any order: the box lists them by name, as a browse list does.
        std::stable_sort(encontrados.begin(), encontrados.end(),
                         [](const TServidorDescubierto &a, const TServidorDescubierto &b) {
                             // An empty group compares lowest, so ungrouped computers sort first.
                             if (a.Grupo != b.Grupo)
                                 return antesQue(a.Grupo, b.Grupo);
                             return antesQue(a.Nombre, b.Nombre);
                         });
        FDescubiertos = std::move(encontrados);
    }
    return *FDescubiertos;
}

quint32 TvlrDiscoveryNetResourceProvider::OpenEnum(quint32, quint32, quint32, const TNetResourceRecord *aContainer,
                                                  TNetEnumHandle &aHandle)
{
    std::deque<TNetResourceRecord> level;
    // A null container is the root; its only child is the network container, named by the network
    // name.
    if (!aContainer) {
        TNetResourceRecord red = recordBase(FNombreRed);
        red.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_NETWORK;
        red.lpRemoteName = FNombreRed;
        level.push_back(red);
    } else if (aContainer->lpProvider != FNombreRed) {
        return NetRes::ERROR_BAD_NET_NAME;
    } else if (aContainer->dwDisplayType == NetRes::RESOURCEDISPLAYTYPE_NETWORK) {
        // Each group appears once, in the sorted order of its first computer, and every group is
        // listed before the ungrouped computers.
        QSet<QString> grupos;
        for (const TServidorDescubierto &servidor : Descubiertos()) {
            if (servidor.Grupo.isEmpty() || grupos.contains(servidor.Grupo))
                continue;
            grupos.insert(servidor.Grupo);
            TNetResourceRecord grupo = recordBase(FNombreRed);
            grupo.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_DOMAIN;
            grupo.lpRemoteName = servidor.Grupo;
            level.push_back(grupo);
        }
        for (const TServidorDescubierto &servidor : Descubiertos()) {
            if (!servidor.Grupo.isEmpty())
                continue;
            TNetResourceRecord record = recordBase(FNombreRed);
            record.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SERVER;
            // Computer names get a leading double backslash, so "nas" becomes "\\nas".
            record.lpRemoteName = QStringLiteral("\\\\") + servidor.Nombre;
            level.push_back(record);
        }
    } else if (aContainer->dwDisplayType == NetRes::RESOURCEDISPLAYTYPE_DOMAIN) {
        for (const TServidorDescubierto &servidor : Descubiertos()) {
            // This is an exact, case-sensitive match against the group record's remote name, which
            // is the same group string the network level put there.
            if (servidor.Grupo != aContainer->lpRemoteName)
                continue;
            TNetResourceRecord record = recordBase(FNombreRed);
            record.dwDisplayType = NetRes::RESOURCEDISPLAYTYPE_SERVER;
            record.lpRemoteName = QStringLiteral("\\\\") + servidor.Nombre;
            level.push_back(record);
        }
    } else {
        // A computer's shares are not discovered this way.
        return NetRes::ERROR_BAD_NET_NAME;
    }
    aHandle = FLevels.Open(std::move(level));
    return NetRes::NO_ERROR;
}

quint32 TvlrDiscoveryNetResourceProvider::EnumResource(TNetEnumHandle aHandle, quint32 &aCount,
                                                      TNetResourceBuffer *aBuffer, quint32 &aBufferSize)
{
    return FLevels.Serve(aHandle, aCount, aBuffer, aBufferSize);
}

quint32 TvlrDiscoveryNetResourceProvider::CloseEnum(TNetEnumHandle aHandle)
{
    return FLevels.Close(aHandle);
}
