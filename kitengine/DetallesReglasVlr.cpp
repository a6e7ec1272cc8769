/*
 * Builds the details windows' saved-file names, the grid columns read from ConfGrid, the count and
 * record lines, and the bytes of the saved file. Before saving, CabeEnCodigoAnsi tells whether the
 * text fits the ANSI code page; when it does not, PreguntaCodificacion asks the user. The chosen
 * TCodificacion then drives both InicioArchivo, which gives what precedes the lines, and
 * BytesArchivo, which gives the lines themselves.
 */
#include "DetallesReglasVlr.h"

#include "AnsiCodePage.h"
#include "NumFuncsVlr.h"

namespace DetallesVlr {

QString ConExtensionTxt(const QString &aNombre)
{
    // Only the part after the last separator is searched, so a folder named "x.txt" does not
    // count. ".txt" anywhere in the name is enough, not only at its end: "a.txt.bak" is returned
    // unchanged.
    const QString nombre = aNombre.mid(StripOffPath(aNombre).size());
    return nombre.contains(QLatin1String(".txt")) ? aNombre : aNombre + QStringLiteral(".txt");
}

QString StripOffPath(const QString &aValor)
{
    // lastIndexOf gives -1 for a missing separator, so the larger result is the last separator of
    // either kind, or -1 when there is none.
    const qsizetype separador = std::max(aValor.lastIndexOf(u'/'), aValor.lastIndexOf(u'\\'));
    return separador < 0 ? QString() : aValor.left(separador + 1);
}

QString NombreSinExtension(const QString &aRuta)
{
    const QString nombre = aRuta.mid(StripOffPath(aRuta).size());
    const qsizetype punto = nombre.lastIndexOf(u'.');
    // A dot at position 0 marks a leading dot, so ".perfil" keeps its whole name rather than
    // becoming empty; with no dot at all (-1) the whole name is returned too.
    return punto <= 0 ? nombre : nombre.left(punto);
}

QString PreguntaReemplazar(const QString &aNombre)
{
    return aNombre + QStringLiteral(" ya existe.") + QChar(u'\r') + QStringLiteral("¿Desea reemplazarlo?");
}

bool LeerConfGrid(const QString &aConfGrid, QList<TConfColumna> *aColumnas)
{
    const QStringList partes = aConfGrid.split(u';');
    // An empty ConfGrid splits into one empty item, so it fails as well.
    if (partes.size() % 3 != 0)
        return false;
    QList<TConfColumna> columnas;
    for (qsizetype i = 0; i + 2 < partes.size(); i += 3)
        columnas.append({partes.at(i), partes.at(i + 1), partes.at(i + 2)});
    *aColumnas = columnas;
    return true;
}

QString LineaConteo(qint64 aConteo, const QString &aFooter)
{
    // 18 digits with no decimals and the upper-case code "N" give the display form with the
    // process's thousands separator, so 1234 becomes "1,234" where that separator is a comma.
    return FormatearNumero(true, 18, 0, static_cast<long double>(aConteo), 0, QStringLiteral("N")) + u' ' + aFooter;
}

QString LineaRegistro(const QStringList &aTextos)
{
    return aTextos.join(QStringLiteral("  "));
}

bool CabeEnCodigoAnsi(const QString &aTexto)
{
    // The code page writes "?" for each character it lacks: more of them than the text has
    // means something was lost.
    return AnsiCodePage::fromUnicode(aTexto).count('?') == aTexto.count(u'?');
}

QString PreguntaCodificacion()
{
    return QStringLiteral("El contenido tiene caracteres que Windows-1252 no puede representar.") + QChar(u'\r')
        + QStringLiteral("¿Desea guardarlo como UTF-8? (Con No se guarda en Windows-1252 y esos caracteres "
                         "quedan como \"?\".)");
}

QByteArray InicioArchivo(TCodificacion aCodificacion)
{
    return aCodificacion == TCodificacion::Utf8 ? QByteArray("\xef\xbb\xbf") : QByteArray();
}

QByteArray BytesArchivo(const QStringList &aLineas, TCodificacion aCodificacion)
{
    QByteArray bytes;
    for (const QString &linea : aLineas) {
        // Each line is encoded on its own. In Ansi mode a character the code page lacks becomes
        // "?", which CabeEnCodigoAnsi detects beforehand.
        bytes += aCodificacion == TCodificacion::Utf8 ? linea.toUtf8() : AnsiCodePage::fromUnicode(linea);
        // CR LF follows every line, the last one included, so the file always ends with a line
        // break.
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace DetallesVlr
