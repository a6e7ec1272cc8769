/*
 * Finds computers on the local IPv4 links with WS-Discovery: a SOAP probe goes to the multicast
 * group from every usable interface, answers are parsed into endpoints, and each computer
 * endpoint's metadata is fetched over HTTP from the address that answered. Incoming XML is first
 * turned into a small TNodo tree by leerArbol under size, depth and element caps, and leerSobre,
 * LeerCoincidencias and LeerMetadatos only walk that tree by namespace URI and local name. TSondeo
 * holds all the state of one run, from the message ids it accepts answers to down to the queue of
 * pending metadata requests. It drives that run from its own event loop until the answer window
 * has closed with no request left, or until the hard limit fires.
 */
#include "WsdDiscovery.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamReader>

#include <deque>
#include <memory>

namespace Wsd {
namespace {

// Namespace URIs compared against TNodo::Ns and used to build the expected wsa:Action values
// below; matching goes by URI, so whatever prefix a sender picks works.
const QString kSoap = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
const QString kWsa = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
const QString kWsd = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
const QString kWsx = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/09/mex");
const QString kPub = QStringLiteral("http://schemas.microsoft.com/windows/pub/2005/07");
const QString kAccionProbeMatches = kWsd + QStringLiteral("/ProbeMatches");
const QString kAccionResolveMatches = kWsd + QStringLiteral("/ResolveMatches");
const QString kAccionGetResponse = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/09/transfer/GetResponse");

// One element of a message read whole, with the namespace prefixes in scope at it.
struct TNodo
{
    QString Ns;
    QString Nombre;
    // All character data directly inside this element, joined across reader events and untrimmed;
    // whitespace between child elements ends up here too.
    QString Texto;
    // Prefix-to-URI bindings in scope at this element: the parent's, overridden by its own
    // declarations, with an empty key for the default namespace. They are kept because wsd:Types
    // holds prefixed names as text, which the reader does not resolve.
    QHash<QString, QString> Prefijos;
    std::vector<std::unique_ptr<TNodo>> Hijos;

    // First direct child with this namespace and local name, or null; deeper descendants are not
    // searched.
    const TNodo *Hijo(const QString &aNs, const QString &aNombre) const
    {
        for (const auto &hijo : Hijos)
            if (hijo->Ns == aNs && hijo->Nombre == aNombre)
                return hijo.get();
        return nullptr;
    }
    // Gives an empty string both when the child is missing and when it is empty, so callers cannot
    // tell the two apart.
    QString TextoDe(const QString &aNs, const QString &aNombre) const
    {
        const TNodo *hijo = Hijo(aNs, aNombre);
        return hijo ? hijo->Texto.trimmed() : QString();
    }
};

// The whole message as a tree; none when it is not well-formed XML, declares a DTD, or goes past the
// size, depth or element limits.
std::unique_ptr<TNodo> leerArbol(const QByteArray &aMensaje)
{
    // Checked before parsing, so an oversize input costs nothing; a body read as kMaxBytesMensaje
    // + 1 bytes is refused here.
    if (aMensaje.size() > kMaxBytesMensaje)
        return nullptr;
    QXmlStreamReader reader(aMensaje);
    std::unique_ptr<TNodo> raiz;
    // Open elements from the root down to the current one, as raw pointers into nodes owned
    // through raiz; their addresses stay fixed because each node is a heap allocation of its own.
    std::vector<TNodo *> pila;
    int elementos = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // A DTD or an entity reference rejects the whole message rather than being expanded.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return nullptr;
        case QXmlStreamReader::StartElement: {
            // The count covers every element seen; the depth check runs before the push, so at
            // most kMaxProfundidad elements are ever open at once.
            if (++elementos > kMaxElementos || int(pila.size()) >= kMaxProfundidad)
                return nullptr;
            if (!raiz && !pila.empty())
                return nullptr;
            auto nodo = std::make_unique<TNodo>();
            nodo->Ns = reader.namespaceUri().toString();
            nodo->Nombre = reader.name().toString();
            // Inherits the parent's bindings before adding its own, so a declaration on the child
            // overrides the same prefix.
            nodo->Prefijos = pila.empty() ? QHash<QString, QString>() : pila.back()->Prefijos;
            for (const QXmlStreamNamespaceDeclaration &declaracion : reader.namespaceDeclarations())
                nodo->Prefijos.insert(declaracion.prefix().toString(), declaracion.namespaceUri().toString());
            TNodo *puntero = nodo.get();
            // An empty stack means a top-level element; a second one rejects the message.
            if (pila.empty()) {
                if (raiz)
                    return nullptr;
                raiz = std::move(nodo);
            } else {
                pila.back()->Hijos.push_back(std::move(nodo));
            }
            pila.push_back(puntero);
            break;
        }
        case QXmlStreamReader::EndElement:
            pila.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text outside any element is dropped.
            if (!pila.empty())
                pila.back()->Texto += reader.text();
            break;
        default:
            break;
        }
    }
    // hasError also covers a truncated document that ends with elements still open.
    if (reader.hasError() || !raiz)
        return nullptr;
    return raiz;
}

// Header and body of a SOAP envelope, or none.
struct TSobre
{
    // Owns the tree. Cabecera and Cuerpo point into it and stay valid when the TSobre is moved,
    // because moving the unique_ptr does not move the nodes.
    std::unique_ptr<TNodo> Raiz;
    const TNodo *Cabecera = nullptr;
    const TNodo *Cuerpo = nullptr;
};

// Accepts only a SOAP 1.2 Envelope root that has both a Header and a Body child; anything else
// gives nullopt.
std::optional<TSobre> leerSobre(const QByteArray &aMensaje)
{
    TSobre sobre;
    sobre.Raiz = leerArbol(aMensaje);
    if (!sobre.Raiz || sobre.Raiz->Ns != kSoap || sobre.Raiz->Nombre != u"Envelope")
        return std::nullopt;
    sobre.Cabecera = sobre.Raiz->Hijo(kSoap, QStringLiteral("Header"));
    sobre.Cuerpo = sobre.Raiz->Hijo(kSoap, QStringLiteral("Body"));
    if (!sobre.Cabecera || !sobre.Cuerpo)
        return std::nullopt;
    return sobre;
}

// True when any whitespace-separated QName in the element's text has the local part Computer and a
// prefix bound to kPub at that element. Example: the text "wsdp:Device pub:Computer", with pub
// declared as kPub on an ancestor, splits into two names, and the second one matches. A name
// without a colon is looked up under the empty prefix, the default namespace.
bool tipoEsComputadora(const TNodo &aTipos)
{
    for (const QString &tipo : aTipos.Texto.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const qsizetype dosPuntos = tipo.indexOf(u':');
        const QString prefijo = dosPuntos < 0 ? QString() : tipo.left(dosPuntos);
        const QString local = dosPuntos < 0 ? tipo : tipo.mid(dosPuntos + 1);
        if (local == u"Computer" && aTipos.Prefijos.value(prefijo) == kPub)
            return true;
    }
    return false;
}

// Escapes <, >, & and double quotes, so a value cannot close the element it is placed in.
QString xmlEscapado(const QString &aTexto)
{
    return aTexto.toHtmlEscaped();
}

// Header values are escaped here, but aCuerpo is inserted as given, so callers escape whatever
// they put into it. The three-argument arg fills %1 to %3 in a single pass, so a percent sign
// inside an escaped value is not substituted again.
QByteArray sobre(const QString &aTo, const QString &aAccion, const QString &aMessageId, const QString &aCuerpo,
                 bool aResponderA)
{
    QString texto = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
        " xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
        " xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\""
        " xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\">"
        "<soap:Header><wsa:To>%1</wsa:To><wsa:Action>%2</wsa:Action><wsa:MessageID>%3</wsa:MessageID>")
                        .arg(xmlEscapado(aTo), xmlEscapado(aAccion), xmlEscapado(aMessageId));
    if (aResponderA)
        texto += QStringLiteral("<wsa:ReplyTo><wsa:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/"
                                "anonymous</wsa:Address></wsa:ReplyTo>");
    texto += QStringLiteral("</soap:Header><soap:Body>") + aCuerpo + QStringLiteral("</soap:Body></soap:Envelope>");
    return texto.toUtf8();
}

// The wsa:To of multicast probe and resolve messages; a metadata Get is addressed to the device's
// endpoint instead.
const QString kDestinoDescubrimiento = QStringLiteral("urn:schemas-xmlsoap-org:ws:2005:04:discovery");

} // namespace

// Answers are matched to aMessageId through their RelatesTo header; the repeat timer sends these
// same bytes again.
QByteArray MensajeProbe(const QString &aMessageId)
{
    // Announcers answer a probe for devices; computers are told apart by the types they answer with.
    return sobre(kDestinoDescubrimiento, kWsd + QStringLiteral("/Probe"), aMessageId,
                 QStringLiteral("<wsd:Probe><wsd:Types>wsdp:Device</wsd:Types></wsd:Probe>"), false);
}

// Asks the holder of aEndpoint, over multicast, for its transport addresses; sent when a probe
// answer carries none.
QByteArray MensajeResolve(const QString &aMessageId, const QString &aEndpoint)
{
    return sobre(kDestinoDescubrimiento, kWsd + QStringLiteral("/Resolve"), aMessageId,
                 QStringLiteral("<wsd:Resolve><wsa:EndpointReference><wsa:Address>%1</wsa:Address>"
                                "</wsa:EndpointReference></wsd:Resolve>")
                     .arg(xmlEscapado(aEndpoint)),
                 false);
}

// Posted over HTTP to a device's XAddr. Its To is the endpoint itself, its body is empty, and its
// ReplyTo is the anonymous address.
QByteArray MensajeGet(const QString &aMessageId, const QString &aEndpoint)
{
    return sobre(aEndpoint, QStringLiteral("http://schemas.xmlsoap.org/ws/2004/09/transfer/Get"), aMessageId,
                 QString(), true);
}

// The wsa:Action picks which list and item names are read, and RelatesTo must be one of
// aPreguntas.
std::optional<std::vector<TCoincidencia>> LeerCoincidencias(const QByteArray &aMensaje, const QStringList &aPreguntas)
{
    const std::optional<TSobre> mensaje = leerSobre(aMensaje);
    if (!mensaje)
        return std::nullopt;
    const QString accion = mensaje->Cabecera->TextoDe(kWsa, QStringLiteral("Action"));
    const QString respondeA = mensaje->Cabecera->TextoDe(kWsa, QStringLiteral("RelatesTo"));
    // Answers to ids this run did not send are dropped before the body is looked at.
    if (respondeA.isEmpty() || !aPreguntas.contains(respondeA))
        return std::nullopt;
    QString lista;
    QString elemento;
    if (accion == kAccionProbeMatches) {
        lista = QStringLiteral("ProbeMatches");
        elemento = QStringLiteral("ProbeMatch");
    } else if (accion == kAccionResolveMatches) {
        lista = QStringLiteral("ResolveMatches");
        elemento = QStringLiteral("ResolveMatch");
    } else {
        return std::nullopt;
    }
    const TNodo *coincidencias = mensaje->Cuerpo->Hijo(kWsd, lista);
    if (!coincidencias)
        return std::nullopt;

    std::vector<TCoincidencia> resultado;
    // Children with other names are skipped; a list with no items gives an empty vector, not
    // nullopt.
    for (const auto &hijo : coincidencias->Hijos) {
        if (hijo->Ns != kWsd || hijo->Nombre != elemento)
            continue;
        const TNodo *referencia = hijo->Hijo(kWsa, QStringLiteral("EndpointReference"));
        TCoincidencia coincidencia;
        coincidencia.Endpoint = referencia ? referencia->TextoDe(kWsa, QStringLiteral("Address")) : QString();
        // One item without an endpoint address rejects the whole message, including the items
        // already read.
        if (coincidencia.Endpoint.isEmpty())
            return std::nullopt;
        // Without a Types element, EsComputadora stays false.
        if (const TNodo *tipos = hijo->Hijo(kWsd, QStringLiteral("Types")))
            coincidencia.EsComputadora = tipoEsComputadora(*tipos);
        // A missing XAddrs element gives an empty list, which atender takes as the cue to send a
        // Resolve.
        coincidencia.XAddrs = hijo->TextoDe(kWsd, QStringLiteral("XAddrs"))
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        resultado.push_back(std::move(coincidencia));
    }
    return resultado;
}

// Only the path in the comment below is walked, and the names of the three middle levels are not
// checked.
std::optional<TServidorDescubierto> LeerMetadatos(const QByteArray &aRespuesta)
{
    const std::optional<TSobre> mensaje = leerSobre(aRespuesta);
    if (!mensaje || mensaje->Cabecera->TextoDe(kWsa, QStringLiteral("Action")) != kAccionGetResponse)
        return std::nullopt;
    const TNodo *metadatos = mensaje->Cuerpo->Hijo(kWsx, QStringLiteral("Metadata"));
    if (!metadatos)
        return std::nullopt;
    // Metadata / MetadataSection / Relationship / Host / pub:Computer
    for (const auto &seccion : metadatos->Hijos)
        for (const auto &relacion : seccion->Hijos)
            for (const auto &host : relacion->Hijos) {
                const TNodo *computadora = host->Hijo(kPub, QStringLiteral("Computer"));
                if (!computadora)
                    continue;
                // The first Host that has a pub:Computer child decides the outcome: the function
                // returns on it, valid or not, and later entries are never looked at.
                const QString texto = computadora->Texto.trimmed();
                const qsizetype barra = texto.indexOf(u'/');
                TServidorDescubierto servidor;
                // Example: "PC1/Workgroup:OFICINA" gives Nombre "PC1" and, after the
                // case-insensitive prefix match, Grupo "OFICINA". "PC1" alone gives an empty
                // Grupo, and "PC1/Other:X" keeps the Nombre and leaves Grupo empty.
                servidor.Nombre = barra < 0 ? texto : texto.left(barra);
                const QString pertenencia = barra < 0 ? QString() : texto.mid(barra + 1);
                for (const QString &clase : {QStringLiteral("Workgroup:"), QStringLiteral("Domain:")})
                    if (pertenencia.startsWith(clase, Qt::CaseInsensitive))
                        servidor.Grupo = pertenencia.mid(clase.size());
                // An empty Grupo is allowed; a non-empty one must pass the same check as the name.
                if (!NombreDescubiertoValido(servidor.Nombre)
                    || (!servidor.Grupo.isEmpty() && !NombreDescubiertoValido(servidor.Grupo)))
                    return std::nullopt;
                return servidor;
            }
    return std::nullopt;
}

} // namespace Wsd

namespace {

// Datagrams examined per run, counted across all sockets; later ones are still drained from the
// sockets.
constexpr int kMaxDatagramas = 2048;
// Caps both the metadata fetches and the Resolve messages of one run.
constexpr std::size_t kMaxServidores = TvlrDiscoveryNetResourceProvider::kMaxServidores;
// HTTP Gets in flight at once; the rest wait in FCola.
constexpr int kMaxPeticionesEnCurso = 8;
// Delay before the single repeat of the probe.
constexpr int kRepeticionProbeMs = 300;

// A new urn:uuid message id on each call; every Resolve and Get gets its own, and only the
// repeated probe reuses one.
QString nuevoId()
{
    return QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One run of the protocol on the calling thread, inside an event loop of its own.
class TSondeo
{
public:
    // No proxy and no automatic redirects: metadata comes only from the address that answered. A
    // redirect reply is not followed, so its status is not 200 and it is dropped.
    TSondeo(int aVentanaMs, int aLimiteMs) : FVentanaMs(aVentanaMs), FLimiteMs(aLimiteMs)
    {
        FRed.setProxy(QNetworkProxy::NoProxy);
        FRed.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    // Example with a window of 2000 ms and a limit of 3000 ms: answers count until 2000 ms. If no
    // Get is queued or in flight by then, the loop ends at once; otherwise it ends when the last
    // Get finishes or at 3000 ms, whichever comes first. With no usable interface, it returns an
    // empty list without waiting.
    std::vector<TServidorDescubierto> Ejecutar()
    {
        FReloj.start();
        abrirSockets();
        if (FSockets.empty())
            return {};
        FProbeId = nuevoId();
        // The probe id is the first entry of FPreguntas; each Resolve id is appended when that
        // message is sent.
        FPreguntas.append(FProbeId);
        enviar(Wsd::MensajeProbe(FProbeId));
        // A lost datagram is sent again once; answers to both carry the same id.
        arrancar(FRepeticion, kRepeticionProbeMs, [this] { enviar(Wsd::MensajeProbe(FProbeId)); });
        arrancar(FVentana, FVentanaMs, [this] {
            FVentanaCerrada = true;
            terminarSiListo();
        });
        arrancar(FLimite, FLimiteMs, [this] { FBucle.quit(); });
        FBucle.exec();
        // What is still on its way is dropped with the manager and the sockets; an aborted
        // request's end starts no other.
        FTerminado = true;
        for (QNetworkReply *reply : FRed.findChildren<QNetworkReply *>())
            reply->abort();
        return std::move(FEncontrados);
    }

private:
    // Each timer fires once. Using FBucle as the context runs aAccion on this thread inside the
    // loop.
    template<typename F>
    void arrancar(QTimer &aTimer, int aMs, F aAccion)
    {
        aTimer.setSingleShot(true);
        aTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&aTimer, &QTimer::timeout, &FBucle, aAccion);
        aTimer.start(aMs);
    }

    // Opens one UDP socket per interface that is up, running, multicast-capable and not loopback.
    // Each socket is bound to the first IPv4 address that accepts a bind, on a port the system
    // picks, with at most 16 sockets in all. TTL 1 keeps the probes on the local link, and answers
    // arriving on a socket go to leer.
    void abrirSockets()
    {
        for (const QNetworkInterface &interfaz : QNetworkInterface::allInterfaces()) {
            const auto flags = interfaz.flags();
            if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
                || !(flags & QNetworkInterface::CanMulticast) || (flags & QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry &entrada : interfaz.addressEntries()) {
                if (entrada.ip().protocol() != QAbstractSocket::IPv4Protocol || FSockets.size() >= 16)
                    continue;
                auto socket = std::make_unique<QUdpSocket>();
                if (!socket->bind(entrada.ip(), 0))
                    continue;
                socket->setMulticastInterface(interfaz);
                socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
                QUdpSocket *puntero = socket.get();
                QObject::connect(puntero, &QUdpSocket::readyRead, &FBucle, [this, puntero] { leer(*puntero); });
                FSockets.push_back(std::move(socket));
                break;
            }
        }
    }

    // Sends the same message to the multicast group from every socket, so each interface gets its
    // own copy.
    void enviar(const QByteArray &aMensaje)
    {
        const QHostAddress grupo{QString::fromLatin1(Wsd::kGrupoMulticast)};
        for (const auto &socket : FSockets)
            socket->writeDatagram(aMensaje, grupo, Wsd::kPuertoUdp);
    }

    // Drains every pending datagram; receiveDatagram cuts off any part beyond kMaxBytesMensaje.
    // After the window closes, datagrams are still read, so they do not pile up, but they are
    // ignored.
    void leer(QUdpSocket &aSocket)
    {
        while (aSocket.hasPendingDatagrams()) {
            const QNetworkDatagram datagrama = aSocket.receiveDatagram(Wsd::kMaxBytesMensaje);
            // A flood is read off the socket but no longer looked at.
            if (++FDatagramas > kMaxDatagramas || FVentanaCerrada)
                continue;
            const auto coincidencias = Wsd::LeerCoincidencias(datagrama.data(), FPreguntas);
            if (!coincidencias)
                continue;
            for (const Wsd::TCoincidencia &coincidencia : *coincidencias)
                atender(coincidencia, datagrama.senderAddress());
        }
    }

    void atender(const Wsd::TCoincidencia &aCoincidencia, const QHostAddress &aRemitente)
    {
        if (!aCoincidencia.EsComputadora || FPedidos.contains(aCoincidencia.Endpoint))
            return;
        // Only metadata from the machine that answered: an answer cannot send us elsewhere.
        for (const QString &xaddr : aCoincidencia.XAddrs) {
            const QUrl url(xaddr);
            if (url.scheme() != u"http" || QHostAddress(url.host()) != aRemitente)
                continue;
            // The cap is checked only once a usable address is found; past it, the endpoint is not
            // marked as asked for.
            if (FPedidos.size() >= qsizetype(kMaxServidores))
                return;
            FPedidos.insert(aCoincidencia.Endpoint);
            FCola.push_back({url, aCoincidencia.Endpoint});
            siguientesPeticiones();
            return;
        }
        // Announcers leave the address out of a probe's answer: it is asked for by name, at most
        // once per endpoint and for so many endpoints in all.
        if (aCoincidencia.XAddrs.isEmpty() && !FResoluciones.contains(aCoincidencia.Endpoint)
            && FResoluciones.size() < qsizetype(kMaxServidores)) {
            // The new id goes into FPreguntas so that the ResolveMatches answer passes
            // LeerCoincidencias and comes back here, this time with XAddrs. A match whose XAddrs
            // all fail the check gets no Resolve either.
            const QString id = nuevoId();
            FResoluciones.insert(aCoincidencia.Endpoint);
            FPreguntas.append(id);
            enviar(Wsd::MensajeResolve(id, aCoincidencia.Endpoint));
        }
    }

    // Called after queueing and after each request ends, so the queue drains as slots free up.
    void siguientesPeticiones()
    {
        while (FEnCurso < kMaxPeticionesEnCurso && !FCola.empty()) {
            const auto [url, endpoint] = FCola.front();
            FCola.pop_front();
            QNetworkRequest peticion(url);
            peticion.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/soap+xml"));
            // The transfer timeout is the time left until FLimiteMs, at least 1 ms. With a 3000 ms
            // limit, a request started at 2400 ms gets 600 ms, and one started at 3100 ms gets 1
            // ms.
            peticion.setTransferTimeout(std::max(1, FLimiteMs - int(FReloj.elapsed())));
            QNetworkReply *respuesta = FRed.post(peticion, Wsd::MensajeGet(nuevoId(), endpoint));
            ++FEnCurso;
            QObject::connect(respuesta, &QNetworkReply::readyRead, respuesta, [respuesta] {
                // Nothing is read before finished, so the bytes pile up in the reply. Once they
                // pass kMaxBytesMensaje, the reply is aborted and ends with an error, which the
                // finished handler drops.
                if (respuesta->bytesAvailable() > Wsd::kMaxBytesMensaje)
                    respuesta->abort();
            });
            QObject::connect(respuesta, &QNetworkReply::finished, &FBucle, [this, respuesta] {
                // Deferred deletion keeps respuesta usable for the rest of this handler.
                respuesta->deleteLater();
                if (FTerminado)
                    return;
                --FEnCurso;
                if (respuesta->error() == QNetworkReply::NoError
                    && respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
                    // Reading one byte past the cap hands leerArbol an oversize body, which it
                    // rejects rather than parsing a cut-off one.
                    if (auto servidor = Wsd::LeerMetadatos(respuesta->read(Wsd::kMaxBytesMensaje + 1)))
                        FEncontrados.push_back(std::move(*servidor));
                }
                siguientesPeticiones();
                terminarSiListo();
            });
        }
    }

    // Called when the window closes and after each request ends; when any of the three conditions
    // fails, only the limit timer ends the loop.
    void terminarSiListo()
    {
        if (FVentanaCerrada && FEnCurso == 0 && FCola.empty())
            FBucle.quit();
    }

    int FVentanaMs;
    int FLimiteMs;
    QElapsedTimer FReloj;
    // Declared before the timers, the manager and the sockets, so those are destroyed first and
    // the loop, which is the context of their connections, is destroyed last.
    QEventLoop FBucle;
    QTimer FRepeticion;
    QTimer FVentana;
    QTimer FLimite;
    QNetworkAccessManager FRed;
    std::vector<std::unique_ptr<QUdpSocket>> FSockets;
    QString FProbeId;
    // Message ids whose answers are accepted: the probe's and each Resolve's.
    QStringList FPreguntas;
    // Endpoints already queued for a Get; each is fetched at most once.
    QSet<QString> FPedidos;
    // Endpoints a Resolve was sent for.
    QSet<QString> FResoluciones;
    std::deque<std::pair<QUrl, QString>> FCola;
    // Gets posted and not yet finished; together with FCola, it decides whether terminarSiListo
    // may quit.
    int FEnCurso = 0;
    int FDatagramas = 0;
    bool FVentanaCerrada = false;
    bool FTerminado = false;
    std::vector<TServidorDescubierto> FEncontrados;
};

} // namespace

namespace Wsd {

// Each call builds a new TSondeo, so no state carries over between runs; it blocks the calling
// thread until the run ends.
std::vector<TServidorDescubierto> Descubrir(int aVentanaMs, int aLimiteMs)
{
    TSondeo sondeo(aVentanaMs, aLimiteMs);
    return sondeo.Ejecutar();
}

} // namespace Wsd

// Passes group then name as UTF-16 code units, each with its length in those units; an empty group
// has length 0. The pointers belong to the result list, so the callback copies them and does not
// keep them.
void kornexa_wsd_descubrir(int aVentanaMs, int aLimiteMs, TWsdAlEncontrar aAlEncontrar, void *aDatos)
{
    for (const TServidorDescubierto &servidor : Wsd::Descubrir(aVentanaMs, aLimiteMs))
        aAlEncontrar(aDatos, reinterpret_cast<const char16_t *>(servidor.Grupo.utf16()), int(servidor.Grupo.size()),
                     reinterpret_cast<const char16_t *>(servidor.Nombre.utf16()), int(servidor.Nombre.size()));
}
