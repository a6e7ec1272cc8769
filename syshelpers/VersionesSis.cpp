/*
 * Builds the program's module version table from an INI text compiled into the binary. TIniMemoria
 * parses the text into lower-cased sections and keys; LeerVersion turns one value into a number
 * and a letter suffix through ConvertirEntero and LetrasFinales; CargarVersiones sets the release
 * year and fills the global table from the text, adding fixed entries for modules it does not
 * list. FormatearVersion turns a packed number into its dotted form.
 */
#include "VersionesSis.h"

#include "MessageTexts.h"

#include <QStringList>

#include <limits>

// These globals hold zero or empty until CargarVersiones runs.
qint32 AnioVersion = 0;
qint32 VersionSistema = 0;
qint32 EscalamientoAnioVersion = 0;
TTablaVersiones Versiones;

namespace {

constexpr qint32 kAnioVersion = 2026;
const QString kSeccionVersiones = QStringLiteral("Versiones");

// Module versions of this release. Every line keeps its trailing space and ends in CR LF.
constexpr char16_t kTextoVersiones[] =
    u"[Versiones] \r\n"
    u"CON=72200 \r\n"
    u"VTA=72200 \r\n"
    u"PV=72200 \r\n"
    u"CXC=72200 \r\n"
    u"CXP=72200 \r\n"
    u"INV=72200 \r\n"
    u"BAN=72200 \r\n"
    u"NOM=72200 \r\n"
    u"FAC=72200 \r\n"
    u"COM=72200 \r\n"
    u"CG=72200 \r\n"
    u"CB=72200 \r\n"
    u"AF=72200 \r\n"
    u"RH=72200 \r\n"
    u"ACT=72200 \r\n"
    u"PRE=72200 \r\n"
    u"AUD=72200 \r\n"
    u"MT=72200 \r\n"
    u"EC=72200 \r\n"
    u"DI=72200 \r\n"
    u"PE=72200 \r\n"
    u"OC=72200 \r\n"
    u"CT=72200 \r\n"
    u"REP=72200 \r\n"
    u"SEG=72200 \r\n"
    u"TES=72200 \r\n"
    u"PRD=72200 \r\n"
    u"IMP=72200 \r\n"
    u"KX=10005 \r\n"
    u"CFD=20900 \r\n"
    u"LG=72200 \r\n"
    u"AD=72200 \r\n"
    u"WE=10002 \r\n"
    u"SU=1362 \r\n";

// Codes of the first 30 table entries, in table order.
constexpr std::array<const char16_t *, 30> kCodigosIniciales = {
    u"CON", u"VTA", u"PV", u"CXC", u"CXP", u"INV", u"BAN", u"NOM", u"FAC", u"COM",
    u"CG", u"CB", u"AF", u"RH", u"ACT", u"PRE", u"AUD", u"MT", u"EC", u"DI",
    u"PE", u"OC", u"CT", u"REP", u"SEG", u"TES", u"PRD", u"IMP", u"KX", u"CFD"};

// Business-intelligence module: no line of its own in this release, so it reads as 0.
constexpr char16_t kCodigoBI[] = u"BI";

// Integer conversion of the runtime library: leading spaces, an optional sign, then digits.
// The number is what the digits before the first invalid character spell; aValido tells
// whether the whole text was a number. Stops before a digit that would overflow.
qint32 ConvertirEntero(const QString &aTexto, bool &aValido)
{
    qsizetype i = 0;
    const qsizetype n = aTexto.size();
    while (i < n && aTexto.at(i) == u' ')
        ++i;
    bool negativo = false;
    if (i < n && (aTexto.at(i) == u'+' || aTexto.at(i) == u'-')) {
        negativo = aTexto.at(i) == u'-';
        ++i;
    }
    // The negative limit is one larger, so "-2147483648" converts in full while "2147483648" stops
    // at 214748364 and is reported invalid.
    const qint64 limite = negativo ? -qint64(std::numeric_limits<qint32>::min())
                                   : qint64(std::numeric_limits<qint32>::max());
    qint64 valor = 0;
    qsizetype digitos = 0;
    while (i < n) {
        const char16_t c = aTexto.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        const qint64 siguiente = valor * 10 + (c - u'0');
        if (siguiente > limite)
            break;
        valor = siguiente;
        ++digitos;
        ++i;
    }
    // Valid needs at least one digit and nothing after them: "12a" returns 12 but is invalid, and
    // "", "-" and " " return 0 and are invalid.
    aValido = digitos > 0 && i == n;
    return qint32(negativo ? -valor : valor);
}

// The letters that end the text, in the order in which they stand.
QString LetrasFinales(const QString &aTexto)
{
    // Scans backwards one code point at a time, joining a surrogate pair so a letter outside the
    // basic plane counts once: "10005rc" gives "rc", "10005" gives "".
    qsizetype inicio = aTexto.size();
    while (inicio > 0) {
        qsizetype anterior = inicio - 1;
        char32_t codigo = aTexto.at(anterior).unicode();
        if (aTexto.at(anterior).isLowSurrogate() && anterior > 0 && aTexto.at(anterior - 1).isHighSurrogate()) {
            --anterior;
            codigo = QChar::surrogateToUcs4(aTexto.at(anterior), aTexto.at(anterior + 1));
        }
        if (!QChar::isLetter(codigo))
            break;
        inicio = anterior;
    }
    return aTexto.mid(inicio);
}

} // namespace

TIniMemoria::TIniMemoria(const QString &aTexto)
{
    QHash<QString, QString> *seccion = nullptr;
    // Lines end in CR LF, CR or LF.
    const QStringView todo(aTexto);
    // The `<=` lets a last line with no line end be read; when the text ends in a line end, the
    // extra pass sees an empty line and skips it.
    for (qsizetype inicio = 0; inicio <= todo.size();) {
        qsizetype fin = inicio;
        while (fin < todo.size() && todo[fin] != u'\r' && todo[fin] != u'\n')
            ++fin;
        const QStringView texto = todo.sliced(inicio, fin - inicio).trimmed();
        // CR LF advances past both characters, a lone CR or LF past one.
        inicio = fin + (fin + 1 < todo.size() && todo[fin] == u'\r' && todo[fin + 1] == u'\n' ? 2 : 1);
        if (texto.isEmpty() || texto.startsWith(u';'))
            continue;
        if (texto.startsWith(u'[') && texto.endsWith(u']')) {
            // A repeated header reopens the same hash, so its keys merge with the earlier ones;
            // the name is trimmed inside the brackets, so "[ Versiones ]" gives "versiones".
            seccion = &FSecciones[texto.mid(1, texto.size() - 2).trimmed().toString().toLower()];
            continue;
        }
        const qsizetype igual = texto.indexOf(u'=');
        // Lines before any section header and lines without "=" are ignored.
        if (seccion == nullptr || igual < 0)
            continue;
        const QString clave = texto.left(igual).trimmed().toString().toLower();
        // The first value for a key wins; later duplicates are dropped.
        if (!seccion->contains(clave))
            seccion->insert(clave, texto.mid(igual + 1).trimmed().toString());
    }
}

QString TIniMemoria::ReadString(const QString &aSeccion, const QString &aClave, const QString &aDefault) const
{
    // Both names are trimmed and lower-cased like the stored ones, so "VERSIONES" matches
    // "versiones".
    const auto seccion = FSecciones.constFind(aSeccion.trimmed().toLower());
    if (seccion == FSecciones.constEnd())
        return aDefault;
    return seccion->value(aClave.trimmed().toLower(), aDefault);
}

TVersionModulo LeerVersion(const TIniMemoria &aIni, const QString &aCodigo)
{
    const QString valor = aIni.ReadString(kSeccionVersiones, aCodigo);
    TVersionModulo version;
    bool valido = false;
    version.Numero = ConvertirEntero(valor, valido);
    // The suffix is looked for only when the value is not a plain number; a missing key reads as
    // "" and gives number 0 with no suffix.
    if (!valido)
        version.Sufijo = LetrasFinales(valor);
    return version;
}

QString TextoVersionesEmbebido()
{
    // Reads the array up to its terminating null.
    return QString::fromUtf16(kTextoVersiones);
}

TVersionModulo LeerVersion(const QString &aCodigo)
{
    return LeerVersion(TIniMemoria(TextoVersionesEmbebido()), aCodigo);
}

QString FormatearVersion(qint32 n)
{
    // The last two parts take two digits each: 10020 gives "1.0.20" and 72200 gives "7.22.0".
    return QStringLiteral("%1.%2.%3").arg(n / 10000).arg((n % 10000) / 100).arg(n % 100);
}

void CargarVersiones()
{
    AnioVersion = kAnioVersion;
    TextoVersionAdicional.clear();
    EscalamientoAnioVersion = AnioVersion;

    const TIniMemoria ini(TextoVersionesEmbebido());
    // kCodigosIniciales follows the enum order, so index i fills the entry whose enumerator has
    // value i, from vmCON to vmCFD.
    for (std::size_t i = 0; i < kCodigosIniciales.size(); ++i)
        Versiones[i] = LeerVersion(ini, QString::fromUtf16(kCodigosIniciales[i]));
    // These two entries are not read from the text but set to fixed numbers with no suffix.
    Versiones[vmMotorDatos] = {10020, QString()};
    Versiones[vmEsquemaDatos] = {10000, QString()};
    // "BI" has no line in the text, so this entry reads as number 0 with no suffix.
    Versiones[vmBI] = LeerVersion(ini, QString::fromUtf16(kCodigoBI));
    // Only the numbers are set here; the Sufijo of these two entries keeps whatever it held.
    Versiones[vmClienteDatos].Numero = 10001;
    Versiones[vmEsquemaMinimo].Numero = 10000;

    TextoVersion = FormatearVersion(VersionSistema);
}
