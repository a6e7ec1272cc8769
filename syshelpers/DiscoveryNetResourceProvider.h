#pragma once

#include "NetResourceProvider.h"

#include <QString>

#include <optional>
#include <vector>

// A computer a discovery protocol found: its name and the workgroup or domain it belongs to (empty
// when it named none).
struct TServidorDescubierto
{
    QString Grupo;
    QString Nombre;

    bool operator==(const TServidorDescubierto &) const = default;
};

// The browse tree of a protocol that finds computers by asking the whole network at once: its own
// container at the top, the workgroups or domains below it, the computers inside them (those that
// named none directly below the top container). The network is asked once, when the top container
// is first opened; the levels are then served from what was found.
class TvlrDiscoveryNetResourceProvider : public INetResourceProvider
{
public:
    // Most computers one provider lists: a network flooding it with answers is cut here.
    static constexpr std::size_t kMaxServidores = 256;

    explicit TvlrDiscoveryNetResourceProvider(QString aNombreRed);

    quint32 OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage,
                     const TNetResourceRecord *aContainer, TNetEnumHandle &aHandle) override;
    quint32 EnumResource(TNetEnumHandle aHandle, quint32 &aCount, TNetResourceBuffer *aBuffer,
                         quint32 &aBufferSize) override;
    quint32 CloseEnum(TNetEnumHandle aHandle) override;

    const QString &NombreRed() const { return FNombreRed; }

protected:
    // Asks the network; every computer once, in any order. Bounded in time by the protocol.
    virtual std::vector<TServidorDescubierto> Descubrir() = 0;

private:
    const std::vector<TServidorDescubierto> &Descubiertos();

    QString FNombreRed;
    std::optional<std::vector<TServidorDescubierto>> FDescubiertos;
    TNetResourceLevels FLevels;
};

// True for a name a computer or a workgroup may carry in the server box: not empty, at most 255
// characters, no control characters and no backslash.
inline bool NombreDescubiertoValido(const QString &aNombre)
{
    if (aNombre.isEmpty() || aNombre.size() > 255)
        return false;
    for (const QChar c : aNombre)
        if (c.category() == QChar::Other_Control || c == u'\\')
            return false;
    return true;
}
