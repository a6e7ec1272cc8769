/*
 * Measures and cleans text for terminal tables and escapes it for JSON output. TablaAlineada
 * builds on the other two: each cell is first made visible with TextoVisible and then measured
 * with AnchoEnPantalla, both when finding column widths and when padding, so the two passes agree.
 */
#include "TextoConsola.h"

#include <QChar>

namespace {

// True for code points in the listed ranges, which AnchoEnPantalla counts as two columns.
bool Ancho(char32_t u)
{
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF && u != 0x303F)
        || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE10 && u <= 0xFE19)
        || (u >= 0xFE30 && u <= 0xFE6F) || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6)
        || (u >= 0x1F300 && u <= 0x1F64F) || (u >= 0x1F900 && u <= 0x1F9FF) || (u >= 0x20000 && u <= 0x2FFFD)
        || (u >= 0x30000 && u <= 0x3FFFD);
}

} // namespace

int AnchoEnPantalla(const QString &aTexto)
{
    int ancho = 0;
    // Composing first lets a letter and a following combining mark become one code point: "a" plus
    // U+0301 turns into U+00E1 and counts 1. toUcs4 then gives each surrogate pair as a single
    // code point.
    const QString compuesto = aTexto.normalized(QString::NormalizationForm_C);
    for (const char32_t u : compuesto.toUcs4()) {
        switch (QChar::category(u)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Other_Control:
            break;
        default:
            ancho += Ancho(u) ? 2 : 1;
        }
    }
    return ancho;
}

QString TextoVisible(const QString &aTexto)
{
    QString visible = aTexto;
    for (QChar &c : visible) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return visible;
}

QString TablaAlineada(const QList<QStringList> &aFilas)
{
    QList<int> anchos;
    for (const QStringList &fila : aFilas) {
        for (qsizetype i = 0; i < fila.size(); ++i) {
            if (anchos.size() <= i)
                anchos.append(0);
            anchos[i] = std::max(anchos[i], AnchoEnPantalla(TextoVisible(fila[i])));
        }
    }
    QString tabla;
    for (const QStringList &fila : aFilas) {
        // Empty cells at the end of a row get no padding before them.
        qsizetype ultima = fila.size() - 1;
        // The first cell is kept even when it is empty; an empty row gives -1, so its line is just
        // "\n".
        while (ultima > 0 && fila[ultima].isEmpty())
            --ultima;
        QString linea;
        for (qsizetype i = 0; i <= ultima; ++i) {
            const QString celda = TextoVisible(fila[i]);
            linea += celda;
            if (i < ultima)
                linea += QString(anchos[i] - AnchoEnPantalla(celda) + 2, QLatin1Char(' '));
        }
        tabla += linea + QLatin1Char('\n');
    }
    return tabla;
}

QString CadenaJson(const QString &aTexto)
{
    QString json = QStringLiteral("\"");
    for (const QChar c : aTexto) {
        switch (c.unicode()) {
        case u'"': json += QStringLiteral("\\\""); break;
        case u'\\': json += QStringLiteral("\\\\"); break;
        case u'\n': json += QStringLiteral("\\n"); break;
        case u'\r': json += QStringLiteral("\\r"); break;
        case u'\t': json += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                json += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                json += c;
        }
    }
    return json + QLatin1Char('"');
}
