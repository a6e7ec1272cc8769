#include "DetallesReglasVlr.h"

#include "AnsiCodePage.h"
#include "NumFuncsVlr.h"

namespace DetallesVlr {

QString ConExtensionTxt(const QString &aNombre)
{
    return aNombre.contains(QLatin1String(".txt")) ? aNombre : aNombre + QStringLiteral(".txt");
}

QString StripOffPath(const QString &aValor)
{
    const qsizetype separador = std::max(aValor.lastIndexOf(u'/'), aValor.lastIndexOf(u'\\'));
    return separador < 0 ? QString() : aValor.left(separador + 1);
}

QString NombreSinExtension(const QString &aRuta)
{
    const QString nombre = aRuta.mid(StripOffPath(aRuta).size());
    const qsizetype punto = nombre.lastIndexOf(u'.');
    return punto <= 0 ? nombre : nombre.left(punto);
}

QString PreguntaReemplazar(const QString &aNombre)
{
    return aNombre + QStringLiteral(" ya existe.") + QChar(u'\r') + QStringLiteral("¿Desea reemplazarlo?");
}

bool LeerConfGrid(const QString &aConfGrid, QList<TConfColumna> *aColumnas)
{
    const QStringList partes = aConfGrid.split(u';');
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
    return FormatearNumero(true, 18, 0, static_cast<long double>(aConteo), 0, QStringLiteral("N")) + u' ' + aFooter;
}

QString LineaRegistro(const QStringList &aTextos)
{
    return aTextos.join(QStringLiteral("  "));
}

QByteArray BytesArchivo(const QStringList &aLineas)
{
    QByteArray bytes;
    for (const QString &linea : aLineas) {
        bytes += AnsiCodePage::fromUnicode(linea);
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace DetallesVlr
