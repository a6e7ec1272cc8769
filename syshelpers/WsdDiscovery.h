#pragma once

// WS-Discovery over Qt Network, built as a library of its own that the walk loads when it first
// needs it: Qt Network and what it pulls in stay out of the dialog's start-up.

#include "DiscoveryNetResourceProvider.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The WS-Discovery messages the provider sends and reads (SOAP 1.2 over UDP, metadata over HTTP).
namespace Wsd {

constexpr quint16 kPuertoUdp = 3702;
constexpr char kGrupoMulticast[] = "239.255.255.250";
// Bytes of one message read: a UDP answer never exceeds it, a metadata answer past it is cut off.
constexpr qsizetype kMaxBytesMensaje = 64 * 1024;
// Element nesting read: the messages here go seven deep.
constexpr int kMaxProfundidad = 24;
constexpr int kMaxElementos = 2000;

// One endpoint of a ProbeMatches or ResolveMatches answer.
struct TCoincidencia
{
    QString Endpoint;
    QStringList XAddrs;
    // Its types include pub:Computer.
    bool EsComputadora = false;
};

QByteArray MensajeProbe(const QString &aMessageId);
QByteArray MensajeResolve(const QString &aMessageId, const QString &aEndpoint);
QByteArray MensajeGet(const QString &aMessageId, const QString &aEndpoint);

// The endpoints of a ProbeMatches or ResolveMatches message that answers one of aPreguntas (their
// message ids). None for anything malformed, over the limits, or not an answer to them.
std::optional<std::vector<TCoincidencia>> LeerCoincidencias(const QByteArray &aMensaje,
                                                            const QStringList &aPreguntas);

// The computer a metadata answer (GetResponse) describes by its pub:Computer entry,
// "NAME/Workgroup:GROUP", "NAME/Domain:DOMAIN" or a bare name. None when malformed or without one.
std::optional<TServidorDescubierto> LeerMetadatos(const QByteArray &aRespuesta);

} // namespace Wsd

namespace Wsd {

// Computers that answer a probe as pub:Computer on every IPv4 interface that can send multicast,
// named by their device metadata. Answers are taken for aVentanaMs; metadata still being fetched
// then gets until aLimiteMs. Runs an event loop of its own on the calling thread.
std::vector<TServidorDescubierto> Descubrir(int aVentanaMs, int aLimiteMs);

} // namespace Wsd

// The library's entry, looked up by name: calls aAlEncontrar once per computer found.
extern "C" {
using TWsdAlEncontrar = void (*)(void *aDatos, const char16_t *aGrupo, int aLargoGrupo, const char16_t *aNombre,
                                 int aLargoNombre);
void kornexa_wsd_descubrir(int aVentanaMs, int aLimiteMs,
                           TWsdAlEncontrar aAlEncontrar, void *aDatos);
}
