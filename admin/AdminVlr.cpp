/*
 * Implements a command-line tool that lists, shows, adds, edits, deletes, exports, imports and
 * tests the stored connections held by TvlrConexiones, reusing the connection dialog's messages
 * and amendments. EjecutarAdmin builds a TAdmin. Its Ejecutar handles help and version, finds the
 * command in the Ordenes table and hands the remaining arguments to EjecutarOrden. EjecutarOrden
 * parses them with LeerLinea against that command's option lists, sets the settings-file lock wait
 * policy and dispatches by name. Changing commands do their work inside FConexiones.Aplicar and
 * turn its Guardado, Rechazado or NoGuardado outcome into a CodigoAdmin exit code, while usage,
 * file and catalogue failures travel as exceptions caught in EjecutarOrden.
 */
#include "AdminVlr.h"

#include "ConexionesVlr.h"
#include "DAIBCDatabase.h"
#include "NamedLock.h"
#include "TextVlr.h"
#include "TextoConsola.h"
#include "VlrError.h"
#include "XmlFileFormat.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QMap>
#include <QSaveFile>
#include <QHash>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Program name put before every error message; its length plus one is also cut from each usage
// line in AyudaGeneral, so the literal "kornexa-admin " prefix of the usage strings must keep
// matching it.
const QString kPrograma = QStringLiteral("kornexa-admin");

// A wrong call: its message and the usage line of the command.
struct TErrorDeUso
{
    // Printed after the program prefix, followed by a "Uso:" line with Uso; EjecutarOrden then
    // returns CodigoAdmin::Uso.
    QString Mensaje;
    QString Uso;
};

// A file of the program's own (an import or an export) that could not be read or written.
struct TErrorDeArchivo
{
    // Caught in EjecutarOrden, printed after the program prefix and turned into
    // CodigoAdmin::ErrorDeArchivo.
    QString Mensaje;
};

// One entry of the command table: the name matched against the first argument, the usage line
// shown on errors, the options LeerLinea accepts, the allowed count of positional arguments and
// the help text.
struct TOrden
{
    QString Nombre;
    QString Uso;
    QStringList ConValor;      // options that take a value
    QStringList Interruptores; // options that stand alone
    // LeerLinea rejects fewer positionals than MinPosicionales with the missing-name message, and
    // more than MaxPosicionales by naming the first surplus one.
    int MinPosicionales;
    int MaxPosicionales;
    QString Ayuda;
};

// Built once, on first call, as a function-local static, so the pointers BuscarOrden returns stay
// valid for the rest of the program. The order here is the order of the general help listing. No
// entry lists --timeout in ConValor, because LeerLinea accepts it for every command.
const QList<TOrden> &Ordenes()
{
    static const QList<TOrden> ordenes {
        {QStringLiteral("list"), QStringLiteral("kornexa-admin list [--json]"), {}, {QStringLiteral("json")}, 0, 0,
         QStringLiteral("Lista las conexiones guardadas, en el orden en que están guardadas: nombre, tipo de acceso\n"
                        "(Local o Remota), servidor, carpeta de datos y la ruta de la base de datos que resulta.\n"
                        "\n"
                        "  --json   una lista JSON de objetos con las claves name, access, server, protocol,\n"
                        "           folder y database\n")},
        {QStringLiteral("show"), QStringLiteral("kornexa-admin show NOMBRE [--json]"), {}, {QStringLiteral("json")}, 1,
         1,
         QStringLiteral("Muestra una conexión. El nombre se busca sin distinguir mayúsculas; si no está guardado,\n"
                        "termina con el código 4.\n"
                        "\n"
                        "  --json   un objeto JSON con las claves de list --json\n")},
        {QStringLiteral("add"),
         QStringLiteral("kornexa-admin add NOMBRE (--local | --remote --server SERVIDOR[:PUERTO]) --folder CARPETA"),
         {QStringLiteral("server"), QStringLiteral("folder")},
         {QStringLiteral("local"), QStringLiteral("remote")},
         1,
         1,
         QStringLiteral("Registra una conexión con las reglas del diálogo: un nombre ya registrado o un dato no válido\n"
                        "se rechaza con el mensaje del diálogo y el código 4; registrada, termina con el código 1.\n"
                        "La carpeta recibe su separador final (\"/\" si contiene alguna \"/\", si no \"\\\") y una \"/\"\n"
                        "del servidor se guarda como \":\".\n"
                        "\n"
                        "  --local              la carpeta de datos está en este equipo\n"
                        "  --remote             la carpeta de datos está en el servidor indicado\n"
                        "  --server SERVIDOR    nombre del servidor, con \":PUERTO\" si hace falta (sólo remota)\n"
                        "  --folder CARPETA     carpeta de datos\n")},
        {QStringLiteral("edit"),
         QStringLiteral("kornexa-admin edit NOMBRE [--local | --remote] [--server SERVIDOR[:PUERTO]] [--folder CARPETA]"),
         {QStringLiteral("server"), QStringLiteral("folder")},
         {QStringLiteral("local"), QStringLiteral("remote")},
         1,
         1,
         QStringLiteral("Reemplaza una conexión guardada con los datos indicados; lo que no se indica se conserva. Como\n"
                        "en el diálogo, la conexión pasa al final de la lista y termina con el código 2. Al pasar a\n"
                        "--local se borra el servidor; al pasar a --remote hace falta uno.\n")},
        {QStringLiteral("delete"), QStringLiteral("kornexa-admin delete NOMBRE [--yes]"), {}, {QStringLiteral("yes")}, 1,
         1,
         QStringLiteral("Elimina una conexión y termina con el código 3. Pregunta antes en la terminal; sin terminal\n"
                        "hace falta --yes.\n"
                        "\n"
                        "  --yes    elimina sin preguntar\n")},
        {QStringLiteral("export"), QStringLiteral("kornexa-admin export [ARCHIVO]"), {}, {}, 0, 1,
         QStringLiteral("Escribe la lista de conexiones en JSON, como list --json, en ARCHIVO o en la salida estándar.\n")},
        {QStringLiteral("import"), QStringLiteral("kornexa-admin import ARCHIVO [--replace]"), {},
         {QStringLiteral("replace")}, 1, 1,
         QStringLiteral("Registra las conexiones de un archivo JSON como el de export (\"-\" lee la entrada estándar).\n"
                        "Cada objeto necesita name, access (\"Local\" o \"Remota\") y folder; server hace falta en las\n"
                        "remotas y protocol (\"TCP\", \"NetBeui\" o \"SPX\") es opcional. Se validan todas las entradas\n"
                        "primero: si alguna se rechaza no se guarda nada (código 4); si no, la lista se guarda una vez.\n"
                        "\n"
                        "  --replace   una conexión ya guardada con el mismo nombre se reemplaza; sin esta opción,\n"
                        "              un nombre ya registrado rechaza la importación\n")},
        {QStringLiteral("test"),
         QStringLiteral("kornexa-admin test NOMBRE [--database ARCHIVO] [--user USUARIO] [--password-file ARCHIVO]"),
         {QStringLiteral("database"), QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("password-file")},
         {},
         1,
         1,
         QStringLiteral("Abre la base de datos de la conexión con la capa de acceso a datos (el motor incrustado para\n"
                        "una local, el servidor para una remota) y muestra la versión del servidor y la versión ODS de\n"
                        "la base de datos. Si no se puede abrir, muestra el mensaje de Firebird y termina con el\n"
                        "código 5.\n"
                        "\n"
                        "  --database ARCHIVO   archivo de la base de datos dentro de la carpeta de datos; sin esta\n"
                        "                       opción se abre la ruta de la conexión tal cual\n"
                        "  --user USUARIO       usuario de Firebird (si no, ISC_USER; si no, SYSDBA)\n"
                        "  --password-file ARCHIVO\n"
                        "                       lee la contraseña de la primera línea del archivo\n"
                        "  --password CLAVE     la contraseña en la línea de órdenes, que cualquier usuario del\n"
                        "                       equipo puede ver mientras la orden corre; mejor ISC_PASSWORD o\n"
                        "                       --password-file\n"
                        "\n"
                        "Sin ninguna de ellas ni ISC_PASSWORD, la contraseña se pregunta en la terminal sin\n"
                        "mostrarla.\n")},
    };
    return ordenes;
}

// Linear search by exact, case-sensitive name; nullptr for an unknown command, which Ejecutar
// reports as a usage error. Add, Edit, Delete and Test dereference the result for their own names,
// which are all in the table.
const TOrden *BuscarOrden(const QString &aNombre)
{
    for (const TOrden &orden : Ordenes()) {
        if (orden.Nombre == aNombre)
            return &orden;
    }
    return nullptr;
}

QString AyudaGeneral()
{
    QString texto = QStringLiteral(
        "Uso: kornexa-admin ORDEN [OPCIONES]\n"
        "\n"
        "Administra las conexiones de Velora del archivo de configuración común con las mismas reglas,\n"
        "mensajes y guardado que el diálogo de conexiones.\n"
        "\n"
        "Órdenes:\n");
    QList<QStringList> filas;
    // Each usage line loses the program name and its space, so "kornexa-admin export [ARCHIVO]"
    // becomes "  export [ARCHIVO]", one single-column row for TablaAlineada.
    for (const TOrden &orden : Ordenes())
        filas.append({QStringLiteral("  ") + orden.Uso.mid(kPrograma.size() + 1)});
    texto += TablaAlineada(filas);
    texto += QStringLiteral(
        "\n"
        "kornexa-admin ORDEN --help describe cada orden; kornexa-admin --version muestra la versión.\n"
        "\n"
        "Cada orden acepta --timeout SEGUNDOS: cuánto esperar como mucho a que otro programa termine con\n"
        "el archivo de configuración (sin esta opción se espera lo que haga falta; tras un segundo de\n"
        "espera se avisa en la salida de errores).\n"
        "\n"
        "Códigos de salida: 0 consulta hecha o nada cambió, 1 registrada, 2 reemplazada, 3 eliminada,\n"
        "4 rechazada o no encontrada, 5 la base de datos no se pudo abrir, 64 uso incorrecto,\n"
        "74 un archivo no se pudo leer o escribir.\n");
    return texto;
}

// The command's arguments: names and options, "--name value" or "--name=value"; "--" ends the
// options, so a name may start with "-".
struct TLinea
{
    // Arguments that do not start with "-", a lone "-", and everything after "--", in the order
    // given.
    QStringList Posicionales;
    // Option name without its leading "--", mapped to its value; stand-alone switches map to an
    // empty string, so presence is tested with Tiene rather than by value.
    QMap<QString, QString> Opciones;
    // Set by --help or -h anywhere in the arguments; LeerLinea then skips the positional count
    // checks.
    bool Ayuda = false;

    bool Tiene(const QString &aOpcion) const { return Opciones.contains(aOpcion); }
    // An empty optional when the option was not given, which keeps absence apart from an explicit
    // empty value such as "--folder=".
    std::optional<QString> Valor(const QString &aOpcion) const
    {
        const auto it = Opciones.constFind(aOpcion);
        return it == Opciones.cend() ? std::nullopt : std::optional<QString>(*it);
    }
};

// Walks the arguments once, and a value-taking option consumes the next argument even if it starts
// with "-". Example for add: "Prod --server=db/3050 --folder C:\data --remote" yields Posicionales
// ["Prod"] and Opciones server to "db/3050", folder to "C:\data" and remote to "". Unknown,
// repeated, valueless or wrongly valued options throw TErrorDeUso carrying the command's usage.
TLinea LeerLinea(const TOrden &aOrden, const QStringList &aArgumentos)
{
    TLinea linea;
    bool soloNombres = false;
    for (qsizetype i = 0; i < aArgumentos.size(); ++i) {
        const QString &argumento = aArgumentos[i];
        // A lone "-" counts as positional so export and import can take it as standard output or
        // standard input.
        if (soloNombres || !argumento.startsWith(QLatin1Char('-')) || argumento == QLatin1String("-")) {
            linea.Posicionales.append(argumento);
            continue;
        }
        if (argumento == QLatin1String("--")) {
            soloNombres = true;
            continue;
        }
        if (argumento == QLatin1String("--help") || argumento == QLatin1String("-h")) {
            linea.Ayuda = true;
            continue;
        }
        // Single-dash options other than -h are refused.
        if (!argumento.startsWith(QLatin1String("--")))
            throw TErrorDeUso {QStringLiteral("opción desconocida: ") + argumento, aOrden.Uso};
        const qsizetype igual = argumento.indexOf(QLatin1Char('='));
        // The name is the text between the dashes and the first "="; with no "=", mid(2, -1) takes
        // the rest. Example: "--timeout=2.5" has "=" at index 9, so the name is mid(2, 7) =
        // "timeout" and the value is mid(10) = "2.5".
        const QString nombre = argumento.mid(2, igual < 0 ? -1 : igual - 2);
        // Checked on the bare name before the name is validated, so "--folder a --folder=b" is
        // refused as repeated.
        if (linea.Opciones.contains(nombre))
            throw TErrorDeUso {QStringLiteral("opción repetida: --") + nombre, aOrden.Uso};
        // timeout is accepted by every command here and read later by FijarEspera.
        if (aOrden.ConValor.contains(nombre) || nombre == QLatin1String("timeout")) {
            if (igual >= 0) {
                linea.Opciones.insert(nombre, argumento.mid(igual + 1));
            } else if (i + 1 < aArgumentos.size()) {
                // The next argument is taken whatever its form, so "--folder --x" stores "--x" as
                // the folder.
                linea.Opciones.insert(nombre, aArgumentos[++i]);
            } else {
                throw TErrorDeUso {QStringLiteral("falta el valor de --") + nombre, aOrden.Uso};
            }
        } else if (aOrden.Interruptores.contains(nombre)) {
            if (igual >= 0)
                throw TErrorDeUso {QStringLiteral("--") + nombre + QStringLiteral(" no lleva valor"), aOrden.Uso};
            linea.Opciones.insert(nombre, QString());
        } else {
            throw TErrorDeUso {QStringLiteral("opción desconocida: ") + argumento, aOrden.Uso};
        }
    }
    // With help requested the counts are not checked, so "show --help" works without a name.
    if (linea.Ayuda)
        return linea;
    // The same missing-name message serves every command that has a required positional.
    if (linea.Posicionales.size() < aOrden.MinPosicionales)
        throw TErrorDeUso {QStringLiteral("falta el nombre de la conexión"), aOrden.Uso};
    // at(MaxPosicionales) is the first surplus argument; with a maximum of 1, "show a b" reports
    // "b".
    if (linea.Posicionales.size() > aOrden.MaxPosicionales)
        throw TErrorDeUso {QStringLiteral("argumento de más: ") + linea.Posicionales.at(aOrden.MaxPosicionales),
                           aOrden.Uso};
    return linea;
}

// The switch returns for both enumerators; the line after it covers values outside them by
// printing the raw number.
QString TextoAcceso(TTipoAcceso aTipo)
{
    switch (aTipo) {
    case TTipoAcceso::taRemoto: return QStringLiteral("Remota");
    case TTipoAcceso::taLocal: return QStringLiteral("Local");
    }
    return QString::number(int(aTipo));   // stored by another program
}

// Same scheme as TextoAcceso; its three words are the ones LeerImportacion accepts back, ignoring
// case.
QString TextoProtocolo(TProtocolo aProtocolo)
{
    switch (aProtocolo) {
    case TProtocolo::prTCP: return QStringLiteral("TCP");
    case TProtocolo::prNetBeui: return QStringLiteral("NetBeui");
    case TProtocolo::prSPX: return QStringLiteral("SPX");
    }
    return QString::number(int(aProtocolo));
}

// Snapshot of one connection's fields, so the catalogue's current selection can move on
// afterwards.
struct TFila
{
    QString Nombre;
    TTipoAcceso Tipo;
    QString Servidor;
    TProtocolo Protocolo;
    QString Carpeta;
    QString Base;
};

// Reads whichever connection is currently selected in the catalogue; callers select first.
TFila FilaActual(const TvlrConexiones &aConexiones)
{
    return {aConexiones.NombreGuardado(), aConexiones.TipoAcceso(), aConexiones.ServerName(),
            aConexiones.Protocolo(), aConexiones.DirDatos(), aConexiones.DataBasePath()};
}

// Selects each stored name in turn, so on return the catalogue's current connection is the last
// one listed. Rows follow the order GetNames gives.
QList<TFila> Filas(TvlrConexiones &aConexiones)
{
    QStringList nombres;
    aConexiones.GetNames(nombres);
    QList<TFila> filas;
    for (const QString &nombre : std::as_const(nombres)) {
        aConexiones.SetConexionActual(nombre);
        filas.append(FilaActual(aConexiones));
    }
    return filas;
}

// Hand-built JSON object with a fixed key order, keys two spaces deeper than aSangria and every
// value written as a string escaped by CadenaJson. The closing brace gets aSangria but no newline,
// leaving the separator to the caller.
QString ObjetoJson(const TFila &aFila, const QString &aSangria)
{
    const QString dentro = aSangria + QStringLiteral("  ");
    const QList<std::pair<const char *, QString>> claves {
        {"name", aFila.Nombre},       {"access", TextoAcceso(aFila.Tipo)}, {"server", aFila.Servidor},
        {"protocol", TextoProtocolo(aFila.Protocolo)}, {"folder", aFila.Carpeta}, {"database", aFila.Base},
    };
    QString json = QStringLiteral("{\n");
    for (qsizetype i = 0; i < claves.size(); ++i) {
        json += dentro + CadenaJson(QLatin1String(claves[i].first)) + QStringLiteral(": ") + CadenaJson(claves[i].second);
        // A comma after every key but the last.
        json += i + 1 < claves.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    return json + aSangria + QLatin1Char('}');
}

// An empty list prints as "[]" on one line. Otherwise each object starts after two spaces and its
// keys get four: "[", "  {", "    "name": ...", "  },", "  {", ..., "  }", "]".
QString ListaJson(const QList<TFila> &aFilas)
{
    if (aFilas.isEmpty())
        return QStringLiteral("[]\n");
    QString json = QStringLiteral("[\n");
    for (qsizetype i = 0; i < aFilas.size(); ++i)
        json += QStringLiteral("  ") + ObjetoJson(aFilas[i], QStringLiteral("  "))
                + (i + 1 < aFilas.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
    return json + QStringLiteral("]\n");
}

// The dialog's amendment of a typed folder: its trailing separator, "/" when it holds one,
// otherwise a backslash. A blank folder is left for the catalogue to refuse.
QString CarpetaComoElDialogo(QString aCarpeta)
{
    // TrimControl decides what counts as blank, but a blank folder is returned untouched, spaces
    // included.
    if (TrimControl(aCarpeta).isEmpty())
        return aCarpeta;
    // Any forward slash picks "/" as the separator: "srv/data" becomes "srv/data/", "C:\data"
    // becomes "C:\data\", and "C:\a/b" becomes "C:\a/b/".
    if (aCarpeta.contains(u'/')) {
        if (!aCarpeta.endsWith(u'/'))
            aCarpeta += u'/';
    } else if (!aCarpeta.endsWith(u'\\')) {
        aCarpeta += u'\\';
    }
    return aCarpeta;
}

QString ServidorComoElDialogo(QString aServidor)
{
    // Every "/" becomes ":", so "db/3050" is stored as "db:3050".
    return aServidor.replace(u'/', u':');
}

QString YaRegistrada(const QString &aNombre)
{
    // The dialog's duplicate-name wording, used by Add and by an import without --replace.
    return QStringLiteral("La conexión \"") + aNombre + QStringLiteral("\" ya se encuentra registrada.");
}

bool EsSi(const QString &aRespuesta)
{
    static const QSet<QString> si {QStringLiteral("s"), QStringLiteral("si"), QStringLiteral("sí"),
                                   QStringLiteral("y"), QStringLiteral("yes")};
    // Accepts s, si, sí, y or yes after trimming and lowercasing; anything else, an empty answer
    // included, counts as no, matching the [s/N] default.
    return si.contains(aRespuesta.trimmed().toLower());
}

// One entry of an import file, checked for its form before the catalogue sees it.
struct TEntrada
{
    // The name as written in the file; duplicates are checked later, in Import.
    QString Nombre;
    // The defaults stand when access or protocol is refused anyway; only an absent or empty
    // protocol relies on prTCP.
    TTipoAcceso Tipo = TTipoAcceso::taLocal;
    QString Servidor;
    TProtocolo Protocolo = TProtocolo::prTCP;
    QString Carpeta;
    qsizetype Posicion = 0;   // its number in the import file, from 1
};

// A name refused because the settings file would give it back as a stored connection's name.
QString MensajeDeChoque(const QString &aNombre, const QString &aGuardada)
{
    // NombreDevueltoPorElArchivo gives the form the settings file would hand back for aNombre; the
    // message shows that form beside the stored connection it clashes with.
    return QStringLiteral("El nombre \"") + aNombre + QStringLiteral("\" vuelve del archivo de configuración como \"")
           + NombreDevueltoPorElArchivo(aNombre) + QStringLiteral("\", igual que el de la conexión registrada \"")
           + aGuardada + QStringLiteral("\".");
}

// Owns the catalogue for one run and borrows the console. The catalogue reports its messages
// through Error, and the commands share the one TvlrConexiones, so its loaded state and selection
// carry across Seleccionar calls.
class TAdmin
{
public:
    // The lambda captures this; FConsola is declared before FConexiones, so the reference is bound
    // before the catalogue is constructed and can report.
    explicit TAdmin(const TConsolaAdmin &aConsola)
        : FConsola(aConsola)
        , FConexiones(nullptr, [this](const QString &aMensaje) { Error(aMensaje); })
    {
    }

    int Ejecutar(const QStringList &aArgumentos);

private:
    void Salida(const QString &aTexto) const { FConsola.Salida(aTexto); }
    // One message per line; the messages shared with the dialog's boxes break lines as Windows does.
    void Error(QString aTexto) const
    {
        // Turns CRLF into LF and appends one newline, so each call prints one message.
        aTexto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        FConsola.Error(aTexto + QLatin1Char('\n'));
    }

    int List(const TLinea &aLinea);
    int Show(const TLinea &aLinea);
    int Add(const TLinea &aLinea);
    int Edit(const TLinea &aLinea);
    int Delete(const TLinea &aLinea);
    int Export(const TLinea &aLinea);
    int Import(const TLinea &aLinea);
    int Test(const TLinea &aLinea);

    // Selects the stored connection of that name (ignoring case); the catalogue's message when it
    // is not stored.
    std::optional<QString> Seleccionar(const QString &aNombre, QString &aMensaje);
    QList<TEntrada> LeerImportacion(const QString &aArchivo, int &aCodigo);
    int NoGuardado(const QString &aAccion, const QString &aNombre);
    // How long the settings file's lock is waited for, and the word said while waiting.
    void FijarEspera(const TLinea &aLinea, const QString &aUso);
    int EjecutarOrden(const TOrden &aOrden, const QStringList &aArgumentos);
    // The stored connection whose name comes back from the settings file as aNombre's would;
    // empty when none.
    QString GuardadaConElMismoNombre(const QString &aNombre);
    QString Contrasena(const TLinea &aLinea, const QString &aUsuario);

    // A reference: the console passed to EjecutarAdmin must outlive this TAdmin.
    const TConsolaAdmin &FConsola;
    TvlrConexiones FConexiones;
};

// "--help", "-h" or "help" followed by a known command prints that command's help, otherwise the
// general help; "--version" prints the version; anything else is looked up as a command. These
// checks apply only to the first argument.
int TAdmin::Ejecutar(const QStringList &aArgumentos)
{
    if (aArgumentos.isEmpty()) {
        Error(kPrograma + QStringLiteral(": falta la orden"));
        Error(QStringLiteral("Uso: kornexa-admin ORDEN [OPCIONES]; kornexa-admin --help lista las órdenes"));
        return CodigoAdmin::Uso;
    }
    const QString primero = aArgumentos.first();
    // An unknown name after help falls back to the general help and still exits with Nada.
    if (primero == QLatin1String("--help") || primero == QLatin1String("-h") || primero == QLatin1String("help")) {
        if (aArgumentos.size() > 1) {
            if (const TOrden *orden = BuscarOrden(aArgumentos.at(1))) {
                Salida(QStringLiteral("Uso: ") + orden->Uso + QStringLiteral("\n\n") + orden->Ayuda);
                return CodigoAdmin::Nada;
            }
        }
        Salida(AyudaGeneral());
        return CodigoAdmin::Nada;
    }
    if (primero == QLatin1String("--version")) {
        // KORNEXA_VERSION must expand to a string literal for QStringLiteral to accept it.
        Salida(kPrograma + QStringLiteral(" ") + QStringLiteral(KORNEXA_VERSION) + QLatin1Char('\n'));
        return CodigoAdmin::Nada;
    }
    const TOrden *orden = BuscarOrden(primero);
    if (!orden) {
        // A leading "-" is reported as an unknown option, otherwise as an unknown command.
        Error(kPrograma + (primero.startsWith(QLatin1Char('-')) ? QStringLiteral(": opción desconocida: ")
                                                                 : QStringLiteral(": orden desconocida: "))
              + primero);
        Error(QStringLiteral("Uso: kornexa-admin ORDEN [OPCIONES]; kornexa-admin --help lista las órdenes"));
        return CodigoAdmin::Uso;
    }

    // The command receives only the arguments after its name.
    const int codigo = EjecutarOrden(*orden, aArgumentos.mid(1));
    // A damaged settings file is said whatever the command, so a script's log shows it.
    if (!FConexiones.InformeDeCarga().isEmpty())
        Error(FConexiones.InformeDeCarga());
    return codigo;
}

// Usage errors, file errors and EVlrError thrown while parsing, setting the wait policy or running
// a command all end here as an error message and exit code, so commands may throw from deep
// inside.
int TAdmin::EjecutarOrden(const TOrden &aOrden, const QStringList &aArgumentos)
{
    const TOrden *orden = &aOrden;
    try {
        const TLinea linea = LeerLinea(*orden, aArgumentos);
        if (linea.Ayuda) {
            Salida(QStringLiteral("Uso: ") + orden->Uso + QStringLiteral("\n\n") + orden->Ayuda);
            return CodigoAdmin::Nada;
        }
        // Runs after the help check, so "--help" is answered even with a bad --timeout; for every
        // other call an invalid --timeout is a usage error before the command starts.
        FijarEspera(linea, orden->Uso);
        if (orden->Nombre == QLatin1String("list"))
            return List(linea);
        if (orden->Nombre == QLatin1String("show"))
            return Show(linea);
        if (orden->Nombre == QLatin1String("add"))
            return Add(linea);
        if (orden->Nombre == QLatin1String("edit"))
            return Edit(linea);
        if (orden->Nombre == QLatin1String("delete"))
            return Delete(linea);
        if (orden->Nombre == QLatin1String("export"))
            return Export(linea);
        if (orden->Nombre == QLatin1String("test"))
            return Test(linea);
        // Import is the fallback once every other table name has been tested, so a new table entry
        // needs its own branch above.
        return Import(linea);
    } catch (const TErrorDeUso &e) {
        Error(kPrograma + QStringLiteral(": ") + e.Mensaje);
        Error(QStringLiteral("Uso: ") + e.Uso);
        return CodigoAdmin::Uso;
    } catch (const TErrorDeArchivo &e) {
        Error(kPrograma + QStringLiteral(": ") + e.Mensaje);
        return CodigoAdmin::ErrorDeArchivo;
    } catch (const EVlrError &e) {
        // The settings file's lock or storage failed: nothing was changed.
        Error(e.message());
        return CodigoAdmin::ErrorDeArchivo;
    }
}

// Builds a NamedLock wait policy: a notice on the error stream after one second of waiting, and a
// limit only when --timeout is given; otherwise timeoutMs keeps the policy's default.
void TAdmin::FijarEspera(const TLinea &aLinea, const QString &aUso)
{
    NamedLock::WaitPolicy espera;
    // A script should not hang without a word while the dialog or another copy saves.
    espera.noticeAfterMs = 1000;
    // The notice goes through Error, so it reaches the error stream and never mixes with JSON on
    // standard output.
    espera.notice = [this] {
        Error(kPrograma + QStringLiteral(": esperando a que otro programa termine de usar el archivo de configuración"));
    };
    if (const std::optional<QString> valor = aLinea.Valor(QStringLiteral("timeout"))) {
        bool ok = false;
        // Parsed with the C locale, so "2.5" means two and a half seconds whatever the user's
        // locale, and a comma is not taken as a decimal separator.
        const double segundos = QLocale::c().toDouble(*valor, &ok);
        // !(segundos >= 0) also refuses NaN; the upper bound is one year, 31,536,000 seconds.
        if (!ok || !(segundos >= 0) || segundos > 86400.0 * 365)
            throw TErrorDeUso {QStringLiteral("--timeout espera un número de segundos: ") + *valor, aUso};
        // Milliseconds are clamped to the int maximum before lround: "2.5" gives 2500, while a
        // year, 3.15e10 ms, becomes 2147483647.
        espera.timeoutMs = int(std::lround(std::min(segundos * 1000, double(std::numeric_limits<int>::max()))));
    }
    NamedLock::setWaitPolicy(std::move(espera));
}

// The password from the command line, a file, the environment or, on a terminal, typed unseen.
QString TAdmin::Contrasena(const TLinea &aLinea, const QString &aUsuario)
{
    // Precedence is --password, then --password-file, then ISC_PASSWORD, then a hidden prompt;
    // Test refuses both options at once, so the first two never compete there.
    const std::optional<QString> enLinea = aLinea.Valor(QStringLiteral("password"));
    const std::optional<QString> archivo = aLinea.Valor(QStringLiteral("password-file"));
    if (enLinea)
        return *enLinea;
    if (archivo) {
        QFile entrada(*archivo);
        if (!entrada.open(QIODevice::ReadOnly))
            throw TErrorDeArchivo {QStringLiteral("no se pudo leer la contraseña de \"") + *archivo + QStringLiteral("\": ")
                                   + entrada.errorString()};
        // Only the first line of the file is used, with a length cap on the read.
        QByteArray linea = entrada.readLine(4096);
        // Strips every trailing CR and LF, so a file saved with Windows line ends works; other
        // whitespace stays part of the password.
        while (linea.endsWith('\n') || linea.endsWith('\r'))
            linea.chop(1);
        return QString::fromUtf8(linea);
    }
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        return qEnvironmentVariable("ISC_PASSWORD");
    // With no hidden-prompt function, or when it returns nothing, the password is left empty and
    // the open is attempted without one.
    if (FConsola.PreguntarOculto) {
        if (const std::optional<QString> tecleada = FConsola.PreguntarOculto(QStringLiteral("Contraseña de ") + aUsuario
                                                                            + QStringLiteral(": ")))
            return *tecleada;
    }
    return QString();
}

// Compares names in the form the settings file returns them, ignoring case, so differently written
// names that come back alike are found; returns the stored spelling of the first match in GetNames
// order.
QString TAdmin::GuardadaConElMismoNombre(const QString &aNombre)
{
    const QString devuelto = NombreDevueltoPorElArchivo(aNombre);
    QStringList nombres;
    FConexiones.GetNames(nombres);
    for (const QString &nombre : std::as_const(nombres)) {
        if (NombreDevueltoPorElArchivo(nombre).compare(devuelto, Qt::CaseInsensitive) == 0)
            return nombre;
    }
    return QString();
}

// Loads the catalogue on first use. On success it returns the stored spelling, which may differ in
// case from aNombre; only SetConexionActual's EVlrError is caught, and its message goes into
// aMensaje.
std::optional<QString> TAdmin::Seleccionar(const QString &aNombre, QString &aMensaje)
{
    if (!FConexiones.Loaded())
        FConexiones.Load();
    try {
        FConexiones.SetConexionActual(aNombre);
    } catch (const EVlrError &e) {
        aMensaje = e.message();
        return std::nullopt;
    }
    return FConexiones.NombreGuardado();
}

// Builds the shared cannot-save message from the catalogue's reason and permission group, and
// exits as a file error.
int TAdmin::NoGuardado(const QString &aAccion, const QString &aNombre)
{
    Error(MensajeNoGuardado(aAccion, aNombre, TvlrConexiones::ArchivoDeConexiones(),
                            FConexiones.MotivoNoGuardado(), FConexiones.GrupoConPermiso()));
    return CodigoAdmin::ErrorDeArchivo;
}

// Both forms list every connection; the table has no protocol column, unlike show and the JSON.
int TAdmin::List(const TLinea &aLinea)
{
    const QList<TFila> filas = Filas(FConexiones);
    // JSON is printed even for an empty list, as "[]", so a script always receives valid JSON.
    if (aLinea.Tiene(QStringLiteral("json"))) {
        Salida(ListaJson(filas));
        return CodigoAdmin::Nada;
    }
    if (filas.isEmpty()) {
        Salida(QStringLiteral("No hay conexiones registradas.\n"));
        return CodigoAdmin::Nada;
    }
    QList<QStringList> tabla {{QStringLiteral("NOMBRE"), QStringLiteral("ACCESO"), QStringLiteral("SERVIDOR"),
                               QStringLiteral("CARPETA DE DATOS"), QStringLiteral("BASE DE DATOS")}};
    for (const TFila &fila : filas)
        tabla.append({fila.Nombre, TextoAcceso(fila.Tipo), fila.Servidor, fila.Carpeta, fila.Base});
    Salida(TablaAlineada(tabla));
    return CodigoAdmin::Nada;
}

int TAdmin::Show(const TLinea &aLinea)
{
    QString mensaje;
    // A name not stored exits Rechazada with the catalogue's own message.
    if (!Seleccionar(aLinea.Posicionales.first(), mensaje)) {
        Error(mensaje);
        return CodigoAdmin::Rechazada;
    }
    const TFila fila = FilaActual(FConexiones);
    if (aLinea.Tiene(QStringLiteral("json"))) {
        // A single object gets no indentation; the newline is added because ObjetoJson stops at
        // the brace.
        Salida(ObjetoJson(fila, QString()) + QLatin1Char('\n'));
        return CodigoAdmin::Nada;
    }
    Salida(TablaAlineada({
        {QStringLiteral("Nombre:"), fila.Nombre},
        {QStringLiteral("Tipo de acceso:"), TextoAcceso(fila.Tipo)},
        {QStringLiteral("Servidor:"), fila.Servidor},
        {QStringLiteral("Protocolo:"), TextoProtocolo(fila.Protocolo)},
        {QStringLiteral("Carpeta de datos:"), fila.Carpeta},
        {QStringLiteral("Base de datos:"), fila.Base},
    }));
    return CodigoAdmin::Nada;
}

int TAdmin::Add(const TLinea &aLinea)
{
    // The table entry is used only for its usage line.
    const TOrden &orden = *BuscarOrden(QStringLiteral("add"));
    const QString nombre = aLinea.Posicionales.first();
    const bool local = aLinea.Tiene(QStringLiteral("local"));
    const bool remota = aLinea.Tiene(QStringLiteral("remote"));
    // Exactly one of --local and --remote: both set gives the exclusion message, neither gives the
    // missing one.
    if (local == remota)
        throw TErrorDeUso {local ? QStringLiteral("--local y --remote se excluyen") : QStringLiteral("falta --local o --remote"),
                           orden.Uso};
    if (local && aLinea.Tiene(QStringLiteral("server")))
        throw TErrorDeUso {QStringLiteral("--server es sólo para una conexión remota"), orden.Uso};
    if (remota && !aLinea.Tiene(QStringLiteral("server")))
        throw TErrorDeUso {QStringLiteral("falta --server"), orden.Uso};
    if (!aLinea.Tiene(QStringLiteral("folder")))
        throw TErrorDeUso {QStringLiteral("falta --folder"), orden.Uso};

    // As the dialog in new mode: a name the list held when it was read is refused at once.
    QString noExiste;
    // Success means the name is already stored, ignoring case; noExiste is not used.
    if (Seleccionar(nombre, noExiste)) {
        Error(YaRegistrada(nombre));
        return CodigoAdmin::Rechazada;
    }
    const TTipoAcceso tipo = local ? TTipoAcceso::taLocal : TTipoAcceso::taRemoto;
    // A local connection gets an empty server.
    const QString servidor = ServidorComoElDialogo(aLinea.Valor(QStringLiteral("server")).value_or(QString()));
    const QString carpeta = CarpetaComoElDialogo(*aLinea.Valor(QStringLiteral("folder")));
    // Aplicar runs the Add callback and reports it as refused, saved or not saved; add has no
    // protocol option, so TCP is always stored.
    const auto resultado = FConexiones.Aplicar(
        [&] { return FConexiones.Add(nombre, tipo, servidor, TProtocolo::prTCP, carpeta); });
    switch (resultado) {
    case TvlrConexiones::TResultadoCambio::Guardado:
        break;
    case TvlrConexiones::TResultadoCambio::Rechazado:
        // When a stored name comes back from the settings file like this one, that clash is
        // explained before the generic refusal.
        if (const QString guardada = GuardadaConElMismoNombre(nombre); !guardada.isEmpty())
            Error(MensajeDeChoque(nombre, guardada));
        Error(MensajeNoRegistrada(nombre));
        return CodigoAdmin::Rechazada;
    case TvlrConexiones::TResultadoCambio::NoGuardado:
        return NoGuardado(QStringLiteral("guardar"), nombre);
    }
    // Registered under a name the settings file gives back differently: the code stays Registrada,
    // but the altered name is reported on the error stream.
    const QString leido = NombreDevueltoPorElArchivo(nombre);
    if (leido != nombre) {
        Error(QStringLiteral("Registrada; el archivo de configuración la devuelve con el nombre \"") + leido
              + QStringLiteral("\"."));
    }
    return CodigoAdmin::Registrada;
}

// Same option checks as add, except that neither type switch is required.
int TAdmin::Edit(const TLinea &aLinea)
{
    const TOrden &orden = *BuscarOrden(QStringLiteral("edit"));
    const QString nombre = aLinea.Posicionales.first();
    const bool local = aLinea.Tiene(QStringLiteral("local"));
    const bool remota = aLinea.Tiene(QStringLiteral("remote"));
    if (local && remota)
        throw TErrorDeUso {QStringLiteral("--local y --remote se excluyen"), orden.Uso};
    if (local && aLinea.Tiene(QStringLiteral("server")))
        throw TErrorDeUso {QStringLiteral("--server es sólo para una conexión remota"), orden.Uso};
    // With no option at all there is nothing to edit.
    if (aLinea.Opciones.isEmpty())
        throw TErrorDeUso {QStringLiteral("nada que cambiar"), orden.Uso};

    // The change starts from the connection as stored when the lock is held, so what another
    // program changed meanwhile in its other fields is kept.
    QString noExiste;
    // Set inside the callback when a connection that stays local is given --server; the usage
    // error is thrown only after Aplicar returns.
    bool servidorDeLocal = false;
    const auto resultado = FConexiones.Aplicar([&] {
        // Selected again inside the callback, so a deletion by another program is reported through
        // noExiste.
        const std::optional<QString> guardado = Seleccionar(nombre, noExiste);
        if (!guardado)
            return false;
        // As the dialog shows it: whatever is not remote is local.
        const bool eraRemota = FConexiones.TipoAcceso() == TTipoAcceso::taRemoto;
        // A stored remote edited with only --folder stays remote, and --local makes it local; a
        // stored local given --remote becomes remote and takes the given --server or else the
        // stored server name.
        const TTipoAcceso tipo = (remota || (!local && eraRemota)) ? TTipoAcceso::taRemoto : TTipoAcceso::taLocal;
        if (tipo == TTipoAcceso::taLocal && aLinea.Tiene(QStringLiteral("server"))) {
            servidorDeLocal = true;
            return false;
        }
        // Switching to local drops the server; otherwise an omitted --server keeps the stored one,
        // amended like a typed one.
        const QString servidor = tipo == TTipoAcceso::taLocal
            ? QString()
            : ServidorComoElDialogo(aLinea.Valor(QStringLiteral("server")).value_or(FConexiones.ServerName()));
        const QString carpeta =
            CarpetaComoElDialogo(aLinea.Valor(QStringLiteral("folder")).value_or(FConexiones.DirDatos()));
        // Delete, then Add under the stored spelling, which moves the connection to the end of the
        // list; the stored protocol is not carried over, TCP is written.
        FConexiones.Delete(*guardado);
        return FConexiones.Add(*guardado, tipo, servidor, TProtocolo::prTCP, carpeta);
    });
    // Tested before the result, since the callback's false would otherwise read as an ordinary
    // refusal.
    if (servidorDeLocal)
        throw TErrorDeUso {QStringLiteral("--server es sólo para una conexión remota"), orden.Uso};
    switch (resultado) {
    case TvlrConexiones::TResultadoCambio::Guardado:
        return CodigoAdmin::Reemplazada;
    case TvlrConexiones::TResultadoCambio::Rechazado:
        // noExiste is filled only when the callback could not find the name; otherwise the refusal
        // came from Add.
        if (!noExiste.isEmpty()) {
            Error(noExiste);
        } else {
            Error(MensajeNoRegistrada(nombre));
        }
        return CodigoAdmin::Rechazada;
    case TvlrConexiones::TResultadoCambio::NoGuardado:
        break;
    }
    return NoGuardado(QStringLiteral("guardar"), nombre);
}

// Selects twice: once before asking, for the message and the prompt's spelling, and once inside
// Aplicar, since the connection may be gone by the time the callback runs.
int TAdmin::Delete(const TLinea &aLinea)
{
    const QString nombre = aLinea.Posicionales.first();
    QString noExiste;
    const std::optional<QString> guardado = Seleccionar(nombre, noExiste);
    if (!guardado) {
        Error(noExiste);
        return CodigoAdmin::Rechazada;
    }
    if (!aLinea.Tiene(QStringLiteral("yes"))) {
        const std::optional<QString> respuesta = FConsola.Preguntar(
            QStringLiteral("¿Desea eliminar permanentemente la conexión ") + *guardado + QStringLiteral("? [s/N] "));
        // No answer is a usage error pointing at --yes.
        if (!respuesta) {
            throw TErrorDeUso {QStringLiteral("sin terminal no se puede preguntar; use --yes para eliminar"),
                               BuscarOrden(QStringLiteral("delete"))->Uso};
        }
        // Declining exits with Nada and changes nothing.
        if (!EsSi(*respuesta))
            return CodigoAdmin::Nada;
    }
    // Cleared so that only a miss inside the callback is reported.
    noExiste.clear();
    const auto resultado = FConexiones.Aplicar([&] {
        const std::optional<QString> actual = Seleccionar(nombre, noExiste);
        if (!actual)
            return false;
        FConexiones.Delete(*actual);
        return true;
    });
    switch (resultado) {
    case TvlrConexiones::TResultadoCambio::Guardado:
        return CodigoAdmin::Eliminada;
    case TvlrConexiones::TResultadoCambio::Rechazado:
        Error(noExiste);   // deleted by another program meanwhile
        return CodigoAdmin::Rechazada;
    case TvlrConexiones::TResultadoCambio::NoGuardado:
        break;
    }
    // Named with the stored spelling from the first selection.
    return NoGuardado(QStringLiteral("eliminar"), *guardado);
}

int TAdmin::Export(const TLinea &aLinea)
{
    // The same JSON as list --json; with no argument or "-" it goes to standard output.
    const QByteArray json = ListaJson(Filas(FConexiones)).toUtf8();
    if (aLinea.Posicionales.isEmpty() || aLinea.Posicionales.first() == QLatin1String("-")) {
        Salida(QString::fromUtf8(json));
        return CodigoAdmin::Nada;
    }
    const QString archivo = aLinea.Posicionales.first();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile salida(archivo);
    // A short write also counts as a failure.
    if (!salida.open(QIODevice::WriteOnly) || salida.write(json) != json.size() || !salida.commit())
        throw TErrorDeArchivo {QStringLiteral("no se pudo escribir ") + archivo + QStringLiteral(": ")
                               + salida.errorString()};
    return CodigoAdmin::Nada;
}

// Reads every byte from the file, or for "-" from the console's input, then requires a JSON array
// of objects with string fields. Malformed entries are reported one by one with their 1-based
// position and skipped, setting aCodigo to Rechazada; the valid ones are still returned. A file
// that cannot be opened throws TErrorDeArchivo instead.
QList<TEntrada> TAdmin::LeerImportacion(const QString &aArchivo, int &aCodigo)
{
    QByteArray bytes;
    if (aArchivo == QLatin1String("-")) {
        bytes = FConsola.LeerEntrada();
    } else {
        QFile archivo(aArchivo);
        if (!archivo.open(QIODevice::ReadOnly))
            throw TErrorDeArchivo {QStringLiteral("no se pudo leer ") + aArchivo + QStringLiteral(": ")
                                   + archivo.errorString()};
        bytes = archivo.readAll();
    }
    // Set only once reading has succeeded; a throw before this leaves aCodigo untouched.
    aCodigo = CodigoAdmin::Nada;
    QJsonParseError error;
    const QJsonDocument documento = QJsonDocument::fromJson(bytes, &error);
    // A valid document that is not an array is refused without a parse detail.
    if (error.error != QJsonParseError::NoError || !documento.isArray()) {
        Error(aArchivo + QStringLiteral(": no es una lista JSON de conexiones")
              + (error.error != QJsonParseError::NoError
                     ? QStringLiteral(" (") + error.errorString() + QStringLiteral(", posición ")
                           + QString::number(error.offset) + QLatin1Char(')')
                     : QString()));
        aCodigo = CodigoAdmin::Rechazada;
        return {};
    }
    QList<TEntrada> entradas;
    const QJsonArray lista = documento.array();
    for (qsizetype i = 0; i < lista.size(); ++i) {
        const QString donde = aArchivo + QStringLiteral(": entrada ") + QString::number(i + 1);
        if (!lista.at(i).isObject()) {
            Error(donde + QStringLiteral(": no es un objeto"));
            aCodigo = CodigoAdmin::Rechazada;
            continue;
        }
        const QJsonObject objeto = lista.at(i).toObject();
        QStringList faltan;
        // Returns the string value of aClave. A required key that is missing or not a string, or
        // an optional key present with a non-string value such as null, is added to faltan; an
        // absent optional key gives an empty string silently.
        auto texto = [&](const char *aClave, bool aObligatorio) {
            const QJsonValue valor = objeto.value(QLatin1String(aClave));
            if (valor.isString())
                return valor.toString();
            if (aObligatorio || !valor.isUndefined())
                faltan << QLatin1String(aClave);
            return QString();
        };
        TEntrada entrada;
        entrada.Posicion = i + 1;
        entrada.Nombre = texto("name", true);
        const QString acceso = texto("access", true);
        // Amended as add amends them, so an import stores what add would.
        entrada.Servidor = ServidorComoElDialogo(texto("server", false));
        // The folder is amended as add does; a blank one passes through for the catalogue to
        // refuse.
        entrada.Carpeta = CarpetaComoElDialogo(texto("folder", true));
        const QString protocolo = texto("protocol", false);
        // Access is compared ignoring case, so "local" is accepted; an access already listed as
        // missing is not listed twice.
        if (acceso.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
            entrada.Tipo = TTipoAcceso::taLocal;
        else if (acceso.compare(QLatin1String("Remota"), Qt::CaseInsensitive) == 0)
            entrada.Tipo = TTipoAcceso::taRemoto;
        else if (!faltan.contains(QLatin1String("access")))
            faltan << QStringLiteral("access");
        // An absent or empty protocol means TCP, and the three names are compared ignoring case;
        // any other word is refused.
        if (protocolo.isEmpty() || protocolo.compare(QLatin1String("TCP"), Qt::CaseInsensitive) == 0)
            entrada.Protocolo = TProtocolo::prTCP;
        else if (protocolo.compare(QLatin1String("NetBeui"), Qt::CaseInsensitive) == 0)
            entrada.Protocolo = TProtocolo::prNetBeui;
        else if (protocolo.compare(QLatin1String("SPX"), Qt::CaseInsensitive) == 0)
            entrada.Protocolo = TProtocolo::prSPX;
        else if (!faltan.contains(QLatin1String("protocol")))
            faltan << QStringLiteral("protocol");
        // Example: {"name": "A", "folder": 5} reports "access, folder", because access is missing
        // and folder is not a string.
        if (!faltan.isEmpty()) {
            Error(donde + QStringLiteral(": falta o no es válido: ") + faltan.join(QStringLiteral(", ")));
            aCodigo = CodigoAdmin::Rechazada;
            continue;
        }
        entradas.append(entrada);
    }
    return entradas;
}

// Works in two phases. First every entry goes through a scratch catalogue so that all refusals and
// repeats are reported, and any rejection, including those from LeerImportacion, stops before the
// stored list is touched. Then a single Aplicar changes the stored list.
int TAdmin::Import(const TLinea &aLinea)
{
    const QString archivo = aLinea.Posicionales.first();
    const bool reemplazar = aLinea.Tiene(QStringLiteral("replace"));
    int codigo = CodigoAdmin::Nada;
    const QList<TEntrada> entradas = LeerImportacion(archivo, codigo);

    // Every entry against the others first, with the catalogue's own rules and messages.
    TvlrConexiones prueba(nullptr, [this](const QString &aMensaje) { Error(aMensaje); });
    // Maps each name, in its settings-file form and lowercased, to the first entry accepted with
    // it, so a repeat can name that earlier entry. The pointers stay valid because entradas is
    // const for the rest of the function.
    QHash<QString, const TEntrada *> porNombreDevuelto;
    for (const TEntrada &e : entradas) {
        const QString devuelto = NombreDevueltoPorElArchivo(e.Nombre).toLower();
        if (!prueba.Add(e.Nombre, e.Tipo, e.Servidor, e.Protocolo, e.Carpeta)) {
            // A refusal whose name matches an earlier entry is explained as a repeat; any other
            // refusal gets only the generic message plus whatever the scratch catalogue reported
            // through Error.
            if (const TEntrada *antes = porNombreDevuelto.value(devuelto)) {
                Error(archivo + QStringLiteral(": entrada ") + QString::number(e.Posicion) + QStringLiteral(": el nombre \"")
                      + e.Nombre + QStringLiteral("\" repite el de la entrada ") + QString::number(antes->Posicion)
                      + QStringLiteral(" (\"") + antes->Nombre + QStringLiteral("\")."));
            }
            Error(MensajeNoRegistrada(e.Nombre));
            codigo = CodigoAdmin::Rechazada;
        } else {
            porNombreDevuelto.insert(devuelto, &e);
        }
    }
    // Also reached when LeerImportacion refused the file, in which case entradas may be empty and
    // the loop above did nothing.
    if (codigo != CodigoAdmin::Nada) {
        Error(QStringLiteral("No se importó ninguna conexión."));
        return codigo;
    }
    // A valid, empty array is not an error.
    if (entradas.isEmpty()) {
        Salida(QStringLiteral("No hay conexiones que importar.\n"));
        return CodigoAdmin::Nada;
    }

    // Then against the stored list, under the lock: all of them or none.
    QStringList rechazos;
    int registradas = 0;
    int reemplazadas = 0;
    const auto resultado = FConexiones.Aplicar([&] {
        // The counters are reset on entry, so they reflect only the last run of the callback.
        registradas = reemplazadas = 0;
        // The stored ones that are replaced go first, all at once; then every entry is added at the
        // end in the file's order, as one replacement after another would leave them.
        QStringList reemplazados;
        for (const TEntrada &e : entradas) {
            QString noExiste;
            // Matching ignores case; the stored spelling is collected for deletion.
            if (const std::optional<QString> guardado = Seleccionar(e.Nombre, noExiste)) {
                // Without --replace every stored match is recorded, so all of them are reported,
                // not just the first.
                if (!reemplazar)
                    rechazos << YaRegistrada(e.Nombre);
                reemplazados << *guardado;
            }
        }
        if (!rechazos.isEmpty())
            return false;
        // The replaced connections are removed before any Add, so a replacement does not clash
        // with its own old copy. Example: stored [A, B, C] and file [B, D] with --replace give [A,
        // C] after DeleteAll and [A, C, B, D] after the adds, with 1 registered and 1 replaced.
        FConexiones.DeleteAll(reemplazados);
        reemplazadas = int(reemplazados.size());
        registradas = int(entradas.size()) - reemplazadas;
        for (const TEntrada &e : entradas) {
            // An Add can still fail, for example on a name that clashes with a stored one only in
            // its settings-file form. Every failure is collected and the callback returns false,
            // so no change is saved.
            if (!FConexiones.Add(e.Nombre, e.Tipo, e.Servidor, e.Protocolo, e.Carpeta)) {
                if (const QString guardada = GuardadaConElMismoNombre(e.Nombre); !guardada.isEmpty())
                    rechazos << MensajeDeChoque(e.Nombre, guardada);
                rechazos << MensajeNoRegistrada(e.Nombre);
            }
        }
        return rechazos.isEmpty();
    });
    switch (resultado) {
    case TvlrConexiones::TResultadoCambio::Guardado:
        // Success exits with Nada rather than Registrada or Reemplazada; the counts go to standard
        // output.
        Salida(QStringLiteral("Conexiones importadas: %1 registradas, %2 reemplazadas.\n")
                   .arg(registradas)
                   .arg(reemplazadas));
        return CodigoAdmin::Nada;
    case TvlrConexiones::TResultadoCambio::Rechazado:
        for (const QString &rechazo : std::as_const(rechazos))
            Error(rechazo);
        Error(QStringLiteral("No se importó ninguna conexión."));
        return CodigoAdmin::Rechazada;
    case TvlrConexiones::TResultadoCambio::NoGuardado:
        break;
    }
    // Unlike NoGuardado, this builds its own message naming the import file; LineaGrupoConPermiso
    // adds the permission-group line.
    Error(QStringLiteral("No es posible importar las conexiones de \"") + archivo
          + QStringLiteral("\". No se pudo escribir el archivo de configuración; los cambios no se guardaron.\n")
          + TvlrConexiones::ArchivoDeConexiones() + QStringLiteral(": ") + FConexiones.MotivoNoGuardado()
          + QLatin1Char('.') + LineaGrupoConPermiso(FConexiones.GrupoConPermiso()));
    return CodigoAdmin::ErrorDeArchivo;
}

// Opens the selected connection's database with TvlrDADatabase to check that it can be reached.
// With --database the file name is appended to the stored DataBasePath; without it the path must
// not end in a separator, since that means a folder.
int TAdmin::Test(const TLinea &aLinea)
{
    if (aLinea.Tiene(QStringLiteral("password")) && aLinea.Tiene(QStringLiteral("password-file")))
        throw TErrorDeUso {QStringLiteral("--password y --password-file se excluyen"), BuscarOrden(QStringLiteral("test"))->Uso};
    const QString nombre = aLinea.Posicionales.first();
    QString noExiste;
    if (!Seleccionar(nombre, noExiste)) {
        Error(noExiste);
        return CodigoAdmin::Rechazada;
    }
    const QString guardado = FConexiones.NombreGuardado();
    QString ruta = FConexiones.DataBasePath();
    if (const std::optional<QString> archivo = aLinea.Valor(QStringLiteral("database"))) {
        // Plain concatenation with no separator added; it relies on the trailing separator that
        // add and edit give the folder, so a path ending in "/data/" plus "main.fdb" gives
        // ".../data/main.fdb".
        ruta += *archivo;
    } else if (ruta.endsWith(u'/') || ruta.endsWith(u'\\')) {
        throw TErrorDeUso {QStringLiteral("la ruta de la conexión es una carpeta (") + ruta
                               + QStringLiteral("); indique el archivo de la base de datos con --database"),
                           BuscarOrden(QStringLiteral("test"))->Uso};
    }

    TvlrDADatabase base;
    base.SetDatabaseName(ruta);
    // No login dialog; the credentials come only from the lines below.
    base.SetLoginPrompt(false);
    // When neither --user nor ISC_USER is set, an empty user name is passed on; "SYSDBA" appears
    // only in the prompt text.
    const QString usuario = aLinea.Valor(QStringLiteral("user")).value_or(qEnvironmentVariable("ISC_USER"));
    base.SetUsername(usuario);
    // The password is collected before Open, so any prompt comes before the connection attempt; a
    // --password-file that cannot be read throws TErrorDeArchivo outside the try below.
    base.SetPassword(Contrasena(aLinea, usuario.isEmpty() ? QStringLiteral("SYSDBA") : usuario));
    try {
        base.Open();
        const QString servidor = base.ServerVersion();
        const QString version = base.FBVersion();
        // The ODS version as major.minor, so 13 and 0 give "13.0".
        const QString ods = QStringLiteral("%1.%2").arg(base.ODSMajorVersion()).arg(base.ODSMinorVersion());
        // Closed before printing; the versions were read while it was open.
        base.Close();
        Salida(TablaAlineada({
            {QStringLiteral("Conexión:"), guardado},
            {QStringLiteral("Base de datos:"), ruta},
            {QStringLiteral("Versión del servidor:"), servidor + QStringLiteral(" (") + version + QLatin1Char(')')},
            {QStringLiteral("Versión ODS:"), ods},
        }));
        return CodigoAdmin::Nada;
    } catch (const EVlrError &e) {
        // Any EVlrError from Open, the version queries or Close ends here with SinBaseDeDatos; the
        // second line carries the library's message.
        Error(QStringLiteral("No es posible abrir la base de datos de la conexión \"") + guardado
              + QStringLiteral("\": ") + ruta);
        Error(e.message());
        return CodigoAdmin::SinBaseDeDatos;
    }
}

} // namespace

// One TAdmin per call, so the catalogue and its selection live only for this call; the console
// must stay valid until it returns.
int EjecutarAdmin(const QStringList &aArgumentos, const TConsolaAdmin &aConsola)
{
    TAdmin admin(aConsola);
    return admin.Ejecutar(aArgumentos);
}
