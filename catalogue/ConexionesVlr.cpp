#include "ConexionesVlr.h"

#include "MemoryPrefault.h"
#include "VlrError.h"
#include "XmlFileFormat.h"
#include "XmlRegistryVlr.h"
#include "XmlStorageVlr.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

const QString kClaveConexiones = QStringLiteral("\\Software\\Velora\\Conexiones");
const QString kValorTipoAcceso = QStringLiteral("Tipo de acceso");
const QString kValorServidor = QStringLiteral("Nombre del servidor");
const QString kValorProtocolo = QStringLiteral("Protocolo");
const QString kValorDirectorio = QStringLiteral("Directorio de datos");

// A loaded connection's entry, its names and its index slots take about this much in small blocks.
constexpr size_t kBytesPorConexion = 448;

// A backslash would split the name into nested keys, and a name made of dots would climb to a
// parent key when the path is resolved: either way the connection would be written outside its
// own key and overwrite or lose other settings.
bool NombreFueraDeSuClave(const QString &name)
{
    if (name.contains(QLatin1Char('\\')))
        return true;
    for (const QChar c : name) {
        if (c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace

QString NombreDevueltoPorElArchivo(const QString &name)
{
    // A name of one piece comes back as itself with what the file cannot hold as spaces: the
    // underscores a leading digit is wrapped in become spaces at the ends, which are trimmed.
    QString element;
    if (name.contains(QLatin1Char('\\'))) {
        TxmlRegistry::AppendMappedPath(element, name);
        element.remove(0, 1);   // the mapping's leading backslash
    } else {
        element = name;
    }
    qsizetype used = 0;
    for (qsizetype i = 0; i < element.size(); ++i) {
        const char16_t u = element.at(i).unicode();
        // What the file cannot hold is written as "_", and "_" is listed as a space.
        const char16_t listed = XmlFileFormat::keptInNodeName(u) && u != u'_' ? u : u' ';
        if (listed == u' ' && used == 0)
            continue;   // leading blanks are trimmed
        element[used++] = QChar(listed);
    }
    while (used > 0 && element.at(used - 1) == u' ')
        --used;
    element.truncate(used);
    return element;
}

namespace {

// Two names that come back alike would leave one connection overwritten or dropped by the next
// save and load. In lower case: it is only compared ignoring case, and the element name holds
// nothing but ASCII.
QString NombreAlRecargar(const QString &name)
{
    return NombreDevueltoPorElArchivo(name).toLower();
}

// A name made only of characters the file cannot hold, or that reloads as dots, comes back as
// a name the catalogue refuses: the saved connection would vanish on the next load.
bool NombreNoSeRecupera(const QString &recargado)
{
    return recargado.isEmpty() || NombreFueraDeSuClave(recargado);
}

// A name of letters, digits, spaces and the few marks the file keeps, with no space at either
// end: it comes back from the file as it is.
bool VuelveComoEsta(const QString &name)
{
    // The characters that come back as they are, as a table: this runs for every name loaded.
    static constexpr auto kVuelve = [] {
        std::array<bool, 128> vuelve {};
        for (char16_t u = 0; u < 128; ++u)
            vuelve[u] = u == u' ' || (u != u'_' && XmlFileFormat::keptInNodeName(u));
        return vuelve;
    }();
    if (name.isEmpty() || name.front() == u' ' || name.back() == u' ')
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 128 && kVuelve[c.unicode()]; });
}

// Ignores ASCII letter case, as the keys are compared: setting bit 0x20 of every unit folds it (and
// merges a few other pairs, which only costs a comparison). Seeded per process, so names planted
// in the settings file cannot be chosen to collide.
size_t HashDeNombre(QStringView nombre)
{
    static const quint64 kSemilla = QRandomGenerator::system()->generate64();
    const auto mezclar = [](quint64 h) {
        h ^= h >> 32;
        h *= 0xd6e8feb86659fd93ull;
        return h ^ (h >> 32);
    };
    const char16_t *u = nombre.utf16();
    const qsizetype n = nombre.size();
    quint64 h = kSemilla ^ quint64(n);
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 palabra;
        std::memcpy(&palabra, u + i, sizeof palabra);
        h = mezclar(h ^ (palabra | 0x0020002000200020ull));
    }
    if (i < n) {
        quint64 palabra = 0;
        std::memcpy(&palabra, u + i, size_t(n - i) * sizeof(char16_t));
        h = mezclar(h ^ (palabra | 0x0020002000200020ull));
    }
    return size_t(h);
}

QString ClaveDeConexion(const QString &name)
{
    return kClaveConexiones + QLatin1Char('\\') + name;
}

} // namespace

TvlrConexiones::TvlrConexiones(QObject *AOwner, TvlrAvisoConexion aviso)
    : QObject(AOwner)
    , FAviso(std::move(aviso))
{
}

TvlrConexiones::~TvlrConexiones() = default;

void TvlrConexiones::SetAviso(TvlrAvisoConexion aviso)
{
    FAviso = std::move(aviso);
}

void TvlrConexiones::Avisar(const QString &mensaje) const
{
    if (FEnLoad)
        return;
    if (FAvisosDiferidos) {
        FAvisosDiferidos->append(mensaje);
        return;
    }
    if (FAviso)
        FAviso(mensaje);
    else
        qWarning().noquote() << mensaje;
}

// Two names match when they have the same length and are equal ignoring letter case under the
// user's own locale.
void TvlrConexiones::ClaveDeBusqueda(const QString &AConnectName, TClaves &claves) const
{
    const bool ascii = std::all_of(AConnectName.begin(), AConnectName.end(), [](QChar c) { return c.unicode() < 0x80; });
    claves.Busqueda = ascii && FMinusculasAscii ? AConnectName : FLocale.toLower(AConnectName);
    claves.Longitud = qint32(AConnectName.size());
    claves.HashBusqueda = HashDeNombre(claves.Busqueda);
}

bool TvlrConexiones::TClaves::MismaBusqueda(const TClaves &otras) const
{
    return HashBusqueda == otras.HashBusqueda && Longitud == otras.Longitud
        && XmlFileFormat::sameNameIgnoringAsciiCase(Busqueda, otras.Busqueda);
}

bool TvlrConexiones::TClaves::MismoRecargado(const TClaves &otras) const
{
    return HashRecargado == otras.HashRecargado && XmlFileFormat::sameNameIgnoringAsciiCase(TextoRecargado(), otras.TextoRecargado());
}

qsizetype TvlrConexiones::TIndice::Buscar(const QList<TEntradaConexion> &entradas, const TClaves &claves) const
{
    if (FRanuras.empty())
        return -1;
    const size_t hash = claves.*FHash;
    const size_t mascara = FRanuras.size() - 1;
    for (size_t i = hash & mascara;; i = (i + 1) & mascara) {
        const quint64 ranura = FRanuras[i];
        if (ranura == 0)
            return -1;
        const qsizetype posicion = qsizetype(quint32(ranura)) - 1;
        if (ranura >> 32 == Etiqueta(hash) && (entradas.at(posicion).Claves.*FIguales)(claves))
            return posicion;
    }
}

void TvlrConexiones::TIndice::Agregar(const QList<TEntradaConexion> &entradas, qsizetype posicion)
{
    if ((FUsadas + 1) * 2 > FRanuras.size()) {
        FRanuras.assign(std::max<size_t>(64, FRanuras.size() * 2), 0);
        FUsadas = 0;
        for (qsizetype anterior = 0; anterior < posicion; ++anterior)
            Agregar(entradas, anterior);
    }
    const size_t hash = entradas.at(posicion).Claves.*FHash;
    const size_t mascara = FRanuras.size() - 1;
    size_t i = hash & mascara;
    while (FRanuras[i] != 0)
        i = (i + 1) & mascara;
    FRanuras[i] = Etiqueta(hash) << 32 | quint64(posicion + 1);
    ++FUsadas;
}

void TvlrConexiones::TIndice::Reservar(qsizetype entradas)
{
    if (FUsadas != 0)
        return;
    // Kept at most half full, as Agregar keeps it.
    const size_t ranuras = std::bit_ceil(std::max<size_t>(64, size_t(entradas) * 2 + 2));
    if (ranuras > FRanuras.size())
        FRanuras.assign(ranuras, 0);
}

void TvlrConexiones::TIndice::Limpiar()
{
    FRanuras.clear();
    FUsadas = 0;
}

qsizetype TvlrConexiones::IndexOf(const QString &AConnectName) const
{
    TClaves claves;
    ClaveDeBusqueda(AConnectName, claves);
    return FPosiciones.Buscar(FConexiones, claves);
}

TvlrConexiones::TClaves TvlrConexiones::Claves(const QString &AConnectName) const
{
    TClaves claves;
    if (FMinusculasAscii && VuelveComoEsta(AConnectName)) {
        // Both keys are the name itself.
        claves.Busqueda = AConnectName;
        claves.Longitud = qint32(AConnectName.size());
        claves.HashBusqueda = HashDeNombre(claves.Busqueda);
        claves.RecargadoEsBusqueda = true;
        claves.HashRecargado = claves.HashBusqueda;
        return claves;
    }
    ClaveDeBusqueda(AConnectName, claves);
    claves.Recargado = NombreAlRecargar(AConnectName);
    claves.HashRecargado = HashDeNombre(claves.Recargado);
    return claves;
}

void TvlrConexiones::Reindexar()
{
    FPosiciones.Limpiar();
    FNombresRecargados.Limpiar();
    for (qsizetype i = 0; i < FConexiones.size(); ++i) {
        FPosiciones.Agregar(FConexiones, i);
        FNombresRecargados.Agregar(FConexiones, i);
    }
}

namespace {

// Nothing but blanks and control characters: what TrimControl would leave empty.
bool EnBlanco(QStringView texto)
{
    return std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

} // namespace

bool TvlrConexiones::ValidarDatos(const QString &AConnectName, const TClaves &claves, TTipoAcceso ATipoAcceso,
                                  const QString &AServerName, const QString &ADirDatos) const
{
    if (EnBlanco(AConnectName) || FPosiciones.Buscar(FConexiones, claves) >= 0
        || NombreFueraDeSuClave(AConnectName) || NombreNoSeRecupera(claves.TextoRecargado())
        || FNombresRecargados.Buscar(FConexiones, claves) >= 0) {
        Avisar(QStringLiteral("El nombre de la conexión no es válido."));
        return false;
    }
    if (ATipoAcceso == TTipoAcceso::taRemoto && EnBlanco(AServerName)) {
        Avisar(QStringLiteral("El nombre del servidor no es válido."));
        return false;
    }
    if (EnBlanco(ADirDatos)) {
        Avisar(QStringLiteral("El directorio de datos de la conexión no es válido."));
        return false;
    }
    return true;
}

bool TvlrConexiones::Add(QString AConnectName, TTipoAcceso ATipoAcceso,
                         const QString &AServerName, TProtocolo AProtocolo,
                         const QString &ADirDatos)
{
    TClaves claves = Claves(AConnectName);
    if (!ValidarDatos(AConnectName, claves, ATipoAcceso, AServerName, ADirDatos))
        return false;
    // Built in place: each string is shared once, not copied through a temporary.
    TEntradaConexion &entrada = FConexiones.emplace_back();
    entrada.Nombre = std::move(AConnectName);
    entrada.Datos.TipoAcceso = ATipoAcceso;
    if (ATipoAcceso != TTipoAcceso::taLocal) {
        entrada.Datos.ServerName = AServerName;
        entrada.Datos.Protocolo = AProtocolo;
    }
    entrada.Datos.DirDatos = ADirDatos;
    entrada.Claves = std::move(claves);
    FPosiciones.Agregar(FConexiones, FConexiones.size() - 1);
    FNombresRecargados.Agregar(FConexiones, FConexiones.size() - 1);
    return true;
}

void TvlrConexiones::Delete(const QString &AConnectName)
{
    const qsizetype index = IndexOf(AConnectName);
    if (index < 0)
        return;
    FConexiones.removeAt(index);
    Reindexar();
    // The selection follows its entry, so it never points at another connection.
    if (index == FIndex)
        FIndex = -1;
    else if (index < FIndex)
        --FIndex;
}

void TvlrConexiones::DeleteAll(const QStringList &AConnectNames)
{
    std::vector<bool> borrar(size_t(FConexiones.size()), false);
    for (const QString &nombre : AConnectNames) {
        const qsizetype index = IndexOf(nombre);
        if (index >= 0)
            borrar[size_t(index)] = true;
    }
    // One pass and one new index, however many go.
    qsizetype quedan = 0;
    qint32 seleccion = -1;
    for (qsizetype i = 0; i < FConexiones.size(); ++i) {
        if (borrar[size_t(i)])
            continue;
        if (i == FIndex)
            seleccion = static_cast<qint32>(quedan);
        if (quedan != i)
            FConexiones[quedan] = std::move(FConexiones[i]);
        ++quedan;
    }
    FConexiones.resize(quedan);
    FIndex = seleccion;
    Reindexar();
}

void TvlrConexiones::GetNames(QStringList &Lista)
{
    if (!FLoaded)
        Load();
    Lista.clear();
    for (const TEntradaConexion &entrada : std::as_const(FConexiones))
        Lista.append(entrada.Nombre);
}

void TvlrConexiones::Clear()
{
    FConexiones.clear();
    FPosiciones.Limpiar();
    FNombresRecargados.Limpiar();
    FIndex = -1;
}

void TvlrConexiones::SetConexionActual(const QString &value)
{
    FIndex = static_cast<qint32>(IndexOf(value));
    if (FIndex < 0) {
        throw EVlrError(QStringLiteral("Error al seleccionar conexión. ") + value
                        + QStringLiteral(" no existe."));
    }
    FConexionActual = value;
}

bool TvlrConexiones::ConexionAsignada() const
{
    if (FIndex >= 0)
        return true;
    throw EVlrError(QStringLiteral("No esta asignada una conexión."));
}

const TDatosConexion &TvlrConexiones::Actual() const
{
    ConexionAsignada();
    return FConexiones.at(FIndex).Datos;
}

TTipoAcceso TvlrConexiones::TipoAcceso() const
{
    return Actual().TipoAcceso;
}

QString TvlrConexiones::ServerName() const
{
    QString server = Actual().ServerName;
    return server.replace(QLatin1Char('/'), QLatin1Char(':'));
}

TProtocolo TvlrConexiones::Protocolo() const
{
    return Actual().Protocolo;
}

QString TvlrConexiones::DirDatos() const
{
    return Actual().DirDatos;
}

QString TvlrConexiones::DataBasePath() const
{
    const TDatosConexion &datos = Actual();
    const bool local = datos.TipoAcceso == TTipoAcceso::taLocal;
    if (!FUsarSintaxisLegacy) {
        if (local)
            return QStringLiteral("xnet://") + datos.DirDatos;
        return QStringLiteral("inet://") + ServerName() + QLatin1Char('/') + datos.DirDatos;
    }
    if (local)
        return datos.DirDatos;
    if (datos.Protocolo == TProtocolo::prNetBeui)
        return QStringLiteral("\\\\") + datos.ServerName + QLatin1Char('\\') + datos.DirDatos;
    return datos.ServerName + QLatin1Char(':') + datos.DirDatos;
}

void TvlrConexiones::Load()
{
    LeerDe(Registro(KEY_READ));
}

// The machine-wide settings file as a registry. The one used last is kept and serves again while
// the file still holds exactly what it read or wrote; otherwise the file is read anew.
TxmlRegistry &TvlrConexiones::Registro(quint32 aAcceso)
{
    const QString archivo = TxmlRegistry::StandardFileName(HKEY_LOCAL_MACHINE);
    if (!FRegistro || FRegistro->CommonAppDataFileName() != archivo || !FRegistro->XmlStorage().MatchesDisk()) {
        FRegistro.reset();
        FRegistro = std::make_unique<TxmlRegistry>();
    }
    FRegistro->SetAccess(aAcceso);
    FRegistro->SetRootKey(HKEY_LOCAL_MACHINE);
    return *FRegistro;
}

void TvlrConexiones::LeerDe(TxmlRegistry &registro)
{
    const bool habiaSeleccion = FIndex >= 0;
    Clear();
    FEnLoad = true;
    struct FinDeCarga
    {
        bool &enLoad;
        ~FinDeCarga() { enLoad = false; }
    } finDeCarga {FEnLoad};

    if (registro.OpenKey(kClaveConexiones, false)) {
        // The listed names lose surrounding spaces, so they do not always lead back to their
        // element; each connection is opened by the element it was listed from. Its four values
        // are read in place, their names mapped once for the whole list.
        // In the order they are written, so each is found at the first comparison.
        static const TxmlRegistry::TValueNames kValores(
            {kValorTipoAcceso, kValorServidor, kValorProtocolo, kValorDirectorio});
        std::array<const QString *, 4> valores {};
        static const QString kSinValor;
        const auto texto = [&](size_t i) -> const QString & { return valores[i] ? *valores[i] : kSinValor; };
        const auto entero = [&](size_t i) {
            return valores[i] ? TvlrAppXMLFileStorage::IntegerFromText(*valores[i]) : 0;
        };
        registro.ForEachSubKey(
            [&](QString &&nombre) {
                try {
                    registro.ReadValues(kValores, valores.data());
                    Add(std::move(nombre), static_cast<TTipoAcceso>(entero(0) & 0xFF), texto(1),
                        static_cast<TProtocolo>(entero(2) & 0xFF), texto(3));
                } catch (...) {
                }
            },
            [&](qsizetype listadas) {
                ReserveHeap(size_t(listadas) * kBytesPorConexion);
                FConexiones.reserve(listadas);
                FPosiciones.Reservar(listadas);
                FNombresRecargados.Reservar(listadas);
            });
    }
    registro.CloseKey();
    // A reload keeps the current connection selected when it is still stored.
    if (habiaSeleccion)
        FIndex = static_cast<qint32>(IndexOf(FConexionActual));
    FLoaded = true;
    if (FInformeDeCarga.isEmpty())
        FInformeDeCarga = InformeDeLaCarga(registro.XmlStorage());
}

bool TvlrConexiones::EscribirEn(TxmlRegistry &registro) const
{
    // The list is replaced in the tree and written once: the file never holds part of it.
    registro.ClearKey(kClaveConexiones);
    for (const TEntradaConexion &entrada : FConexiones) {
        if (!registro.OpenKey(ClaveDeConexion(entrada.Nombre), true))
            continue;
        registro.WriteInteger(kValorTipoAcceso, static_cast<qint32>(entrada.Datos.TipoAcceso));
        registro.WriteString(kValorServidor, entrada.Datos.ServerName);
        registro.WriteInteger(kValorProtocolo, static_cast<qint32>(entrada.Datos.Protocolo));
        registro.WriteString(kValorDirectorio, entrada.Datos.DirDatos);
    }
    registro.CloseKey();
    // A read-only or unreadable file is left alone by the storage without counting as a failure.
    const TvlrAppXMLFileStorage &storage = registro.XmlStorage();
    const bool guardado = !registro.LastFlushFailed() && !storage.ReadOnly() && !storage.PhysicalReadOnly()
        && !storage.FileDamaged();
    FMotivoNoGuardado = guardado ? QString() : storage.WriteFailureReason();
    FGrupoConPermiso = guardado ? QString() : storage.WritersGroup();
    return guardado;
}

QString InformeDeLaCarga(const TvlrAppXMLFileStorage &aStorage)
{
    if (aStorage.LoadError().isEmpty())
        return QString();
    QString texto = QStringLiteral("El archivo de configuración ") + aStorage.FullFileName()
                    + QStringLiteral(" no se pudo leer bien (") + aStorage.LoadError() + QStringLiteral(").");
    if (!aStorage.RecoveredFrom().isEmpty())
        texto += QStringLiteral(" Las conexiones se recuperaron de ") + aStorage.RecoveredFrom() + u'.';
    else if (aStorage.FileDamaged())
        texto += QStringLiteral(" Se muestra lo que se pudo leer y no se escribirá sobre él.");
    else
        texto += QStringLiteral(" No había una copia legible en la historia: la lista queda vacía.");
    if (!aStorage.SetAsideAs().isEmpty())
        texto += QStringLiteral(" El archivo dañado se guardó como ") + aStorage.SetAsideAs() + u'.';
    return texto;
}

QString MensajeNoGuardado(const QString &aAccion, const QString &aNombre, const QString &aArchivo,
                          const QString &aMotivo, const QString &aGrupo)
{
    return QStringLiteral("No es posible ") + aAccion + QStringLiteral(" la conexión \"") + aNombre
           + QStringLiteral("\". No se pudo escribir el archivo de configuración; los cambios no se guardaron.\r\n")
           + aArchivo + QStringLiteral(": ") + aMotivo + u'.' + LineaGrupoConPermiso(aGrupo);
}

QString LineaGrupoConPermiso(const QString &aGrupo)
{
    if (aGrupo.isEmpty())
        return QString();
    return QStringLiteral("\r\nSolo los miembros del grupo \"") + aGrupo
           + QStringLiteral("\" pueden cambiar las conexiones.");
}

QString MensajeNoRegistrada(const QString &aNombre)
{
    return QStringLiteral("No es posible registrar la conexión \"") + aNombre + QStringLiteral("\".");
}

QString TvlrConexiones::ArchivoDeConexiones()
{
    return TxmlRegistry::StandardFileName(HKEY_LOCAL_MACHINE);
}

bool TvlrConexiones::Save()
{
    // Held from the read that starts the registry to the end of the write, so keys other programs
    // store meanwhile are not overwritten with older ones.
    const TvlrStorageLock bloqueo(ArchivoDeConexiones());
    return EscribirEn(Registro(KEY_ALL_ACCESS));
}

TvlrConexiones::TResultadoCambio TvlrConexiones::Aplicar(const std::function<bool()> &aCambio)
{
    QStringList avisos;
    TResultadoCambio resultado = TResultadoCambio::Guardado;
    {
        // A message box shown while the lock is held would stop every other program of the suite.
        FAvisosDiferidos = &avisos;
        struct FinDeDiferir
        {
            QStringList *&diferidos;
            ~FinDeDiferir() { diferidos = nullptr; }
        } finDeDiferir {FAvisosDiferidos};

        const TvlrStorageLock bloqueo(ArchivoDeConexiones());
        TxmlRegistry &registro = Registro(KEY_ALL_ACCESS);
        LeerDe(registro);
        const QList<TEntradaConexion> leidas = FConexiones;
        const qint32 indiceLeido = FIndex;
        if (!aCambio())
            resultado = TResultadoCambio::Rechazado;
        else if (!EscribirEn(registro))
            resultado = TResultadoCambio::NoGuardado;
        if (resultado != TResultadoCambio::Guardado) {
            FConexiones = leidas;
            FIndex = indiceLeido;
            Reindexar();
        }
    }
    for (const QString &aviso : std::as_const(avisos))
        Avisar(aviso);
    return resultado;
}
