/*
 * Holds the data grid's widget-free rules: proportional column fitting, the validation and padding
 * of document numbers, and the type-ahead search. AjustarColumnas reads a TGeometriaGrid snapshot
 * and returns new widths in aAnchos instead of changing the grid, taking its proportions from the
 * list DisplayWidthsDeSelected reads. ProcesarTeclaBusqueda drives a TObjetivoBusqueda one key at
 * a time. It uses Ahora() and one process-wide last-key moment to decide when the search text
 * restarts, and FormaFolio to turn folio keys into their stored form.
 */
#include "DBGridReglasVlr.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace GridVlr {

// ----- Column fitting ------------------------------------------------------------------------

int AnchoDisponible(bool aBarraVerticalVisible, int aAnchoGrid, int aAnchoBarra, int aAnchoCliente)
{
    return aBarraVerticalVisible ? aAnchoGrid - aAnchoBarra - 5 : aAnchoCliente;
}

namespace {

int SumaAnchos(const TGeometriaGrid &aGrid, const QVector<int> &aAnchos)
{
    // One line width per column plus all the widths: three columns of 33 with line width 1 total
    // 102, or 98 without a border.
    int total = static_cast<int>(aAnchos.size()) * aGrid.GrosorLinea
        + std::accumulate(aAnchos.cbegin(), aAnchos.cend(), 0);
    if (!aGrid.Borde)
        total -= 4;
    return total;
}

} // namespace

int AnchoTotal(const TGeometriaGrid &aGrid)
{
    return SumaAnchos(aGrid, aGrid.Anchos);
}

bool AjustarColumnas(const TGeometriaGrid &aGrid, const QVector<int> &aDisplayWidths, QVector<int> *aAnchos)
{
    const int disponible = aGrid.Disponible;
    // An exact fit leaves the widths as they are.
    if (AnchoTotal(aGrid) == disponible)
        return false;
    const int n = static_cast<int>(aDisplayWidths.size());
    const int desplazamiento = aGrid.Indicador ? 1 : 0;
    const qint64 suma = std::accumulate(aDisplayWidths.cbegin(), aDisplayWidths.cend(), qint64(0));
    // The size check guards the writes below, which reach index n + desplazamiento - 1.
    if (n == 0 || suma == 0 || aGrid.Anchos.size() < n + desplazamiento)
        return false;

    QVector<int> anchos = aGrid.Anchos;
    if (aGrid.Indicador)
        anchos[0] = AnchoIndicador;
    for (int j = 0; j < n; ++j) {
        // std::nearbyint uses the current rounding mode, which by default sends halves to even.
        // For example, W = 100 with display widths {1, 1, 1} gives 33.33, so each column gets 33.
        const double proporcion = static_cast<double>(disponible) * aDisplayWidths.at(j) / static_cast<double>(suma);
        anchos[j + desplazamiento] = static_cast<int>(std::nearbyint(proporcion));
    }
    // Only the columns just set count towards the new total.
    QVector<int> puestos = anchos.mid(0, n + desplazamiento);
    // Lines are counted for every grid column, while widths count only the columns set. In the
    // example, 99 + 3 = 102, which is 2 over 100.
    int total = std::accumulate(puestos.cbegin(), puestos.cend(), 0)
        + static_cast<int>(anchos.size()) * aGrid.GrosorLinea - (aGrid.Borde ? 0 : 4);
    if (total > disponible) {
        const int exceso = total - disponible;
        const int q = exceso / n;
        const int r = exceso % n;
        for (int j = 0; j < n; ++j)
            anchos[j + desplazamiento] -= q;
        // The example gives q = 0 and r = 2, leaving {33, 33, 31}, which totals exactly 100.
        anchos[n - 1 + desplazamiento] -= r;
        // Too many columns for the width: each still shows one pixel, reachable by scrolling.
        for (int j = 0; j < n; ++j)
            anchos[j + desplazamiento] = std::max(1, anchos[j + desplazamiento]);
    }
    *aAnchos = anchos;
    return true;
}

bool DisplayWidthsDeSelected(const QStringList &aSelected, QVector<int> *aDisplayWidths)
{
    QVector<int> anchos;
    for (const QString &linea : aSelected) {
        const QStringList partes = linea.split(u'\t');
        bool ok = false;
        // A line without a tab, or with a non-integer second part, refuses the whole list; an
        // empty list yields an empty vector and true.
        const int ancho = partes.size() > 1 ? partes.at(1).trimmed().toInt(&ok) : 0;
        if (!ok)
            return false;
        anchos.append(ancho);
    }
    *aDisplayWidths = anchos;
    return true;
}

// ----- Folios --------------------------------------------------------------------------------

namespace {

bool EsLetraFolio(QChar c)
{
    return (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'y');
}

bool EsDigito(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The whole text as a number of decimal digits; -1 when it is not one.
qint64 Numero(QStringView aTexto)
{
    // At most 9 digits are read, so the value always fits and the loop needs no overflow check.
    if (aTexto.isEmpty() || aTexto.size() > 9)
        return -1;
    qint64 valor = 0;
    for (QChar c : aTexto) {
        if (!EsDigito(c))
            return -1;
        valor = valor * 10 + (c.unicode() - u'0');
    }
    return valor;
}

bool EnRango(QStringView aResto, qint64 aMaximo)
{
    const qint64 valor = Numero(aResto);
    // Zero is refused, so "a0" or "b000" is no folio, while leading zeros as in "a05" pass.
    return valor >= 1 && valor <= aMaximo;
}

// How many letters lead a valid folio (0 for an all-digit one); -1 when it is not valid.
int LetrasFolio(const QString &t)
{
    if (t.isEmpty() || t.size() > 9 || t.contains(u' '))
        return -1;
    if (EsDigito(t.at(0)))
        return Numero(t) >= 0 ? 0 : -1;
    if (!EsLetraFolio(t.at(0)) || t.size() < 2)
        return -1;
    // A two-character folio is one letter and a nonzero digit.
    if (t.size() == 2)
        return t.at(1) >= u'1' && t.at(1) <= u'9' ? 1 : -1;
    if (EsDigito(t.at(1)))
        return EnRango(QStringView(t).mid(1), 99999999) ? 1 : -1;
    if (EsLetraFolio(t.at(1)) && EsDigito(t.at(2)))
        return EnRango(QStringView(t).mid(2), 9999999) ? 2 : -1;
    if (EsLetraFolio(t.at(1)) && EsLetraFolio(t.at(2))) {
        // Three letters need at least one digit after them, so "abc" is refused.
        if (t.size() < 4)
            return -1;
        return EnRango(QStringView(t).mid(3), 999999) ? 3 : -1;
    }
    return -1;
}

} // namespace

bool EsFolioValido(const QString &aTexto)
{
    return LetrasFolio(aTexto) >= 0;
}

QString FormaFolio(const QString &aTexto)
{
    const int letras = LetrasFolio(aTexto);
    if (letras < 0)
        return QString();
    const qint64 numero = Numero(QStringView(aTexto).mid(letras));
    // The number is padded to the width left after the letters: "fa7" has 2 letters, so 7 becomes
    // "0000007" after "FA".
    return aTexto.left(letras).toUpper() + QStringLiteral("%1").arg(numero, 9 - letras, 10, QLatin1Char('0'));
}

// ----- Type-ahead search ---------------------------------------------------------------------

namespace {

TReloj &Reloj()
{
    // While this function is empty, Ahora() uses the system clock; SetReloj replaces it for the
    // whole process.
    static TReloj reloj;
    return reloj;
}

qint64 &UltimaTecla()
{
    static qint64 momento = 0;
    return momento;
}

qint64 RelojSistema()
{
    static QElapsedTimer inicio = [] {
        // The timer starts on the first reading of the clock.
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Ticks count from the system's start; the first key must not look as if it came within the
    // pause of a key at moment 0.
    return inicio.elapsed() + PausaBusquedaMs + 1;
}

// Restores the normal cursor however the search step ends.
class TCursorEspera
{
public:
    explicit TCursorEspera(TObjetivoBusqueda &aObjetivo)
        : FObjetivo(aObjetivo)
    {
        FObjetivo.CursorEspera(true);
    }
    // The destructor also restores the cursor when Localizar throws in the folio, CUENTA_JT or
    // NUMERO branches, which do not catch.
    ~TCursorEspera() { FObjetivo.CursorEspera(false); }
    TCursorEspera(const TCursorEspera &) = delete;
    TCursorEspera &operator=(const TCursorEspera &) = delete;

private:
    TObjetivoBusqueda &FObjetivo;
};

} // namespace

void SetReloj(TReloj aReloj)
{
    Reloj() = std::move(aReloj);
}

qint64 Ahora()
{
    return Reloj() ? Reloj()() : RelojSistema();
}

qint64 UltimaTeclaBusqueda()
{
    return UltimaTecla();
}

void SetUltimaTeclaBusqueda(qint64 aMomento)
{
    UltimaTecla() = aMomento;
}

void ProcesarTeclaBusqueda(QChar aTecla, QString &aTexto, TObjetivoBusqueda &aObjetivo)
{
    const char16_t tecla = aTecla.unicode();
    // Backspace (8) and Escape (27) clear the search text without searching.
    if (tecla == 8 || tecla == 27) {
        aTexto.clear();
        return;
    }
    // Other control characters and characters beyond Latin-1 are ignored and leave the last-key
    // moment unchanged.
    if (tecla < 32 || tecla > 255)
        return;

    const qint64 ahora = Ahora();
    // A key arriving more than 2000 ms after the last recorded one starts the text over.
    if (ahora - UltimaTecla() > PausaBusquedaMs)
        aTexto.clear();

    // A space at the start of a search toggles the selection instead of searching, and returns
    // before the key's moment is recorded.
    if (tecla == u' ' && aObjetivo.MultiSeleccion() && aTexto.isEmpty() && !aObjetivo.DatasetVacio()) {
        aObjetivo.AlternarSeleccion();
        return;
    }

    UltimaTecla() = ahora;
    // At 32 characters the key is dropped, although its moment has already been recorded.
    if (aTexto.size() >= LongitudBusquedaMax)
        return;

    const QString t = aTexto + aTecla;
    TCursorEspera espera(aObjetivo);
    const QString campo = aObjetivo.CampoBusqueda();
    const int sinMayusculas = obSinMayusculas;

    // The folio branch is checked first; a text that is no valid folio falls through to the later
    // branches. The search is an exact, case-insensitive match on the 9-character stored form.
    if ((campo.contains(QLatin1String("FOLIO")) || campo.contains(QLatin1String("POLIZA"))) && EsFolioValido(t)) {
        aObjetivo.Localizar(campo, FormaFolio(t), sinMayusculas);
        aTexto = t;
        return;
    }
    if (campo.contains(QLatin1String("CUENTA_JT"))) {
        // The text is kept whether or not a record was found.
        aObjetivo.Localizar(QStringLiteral("CUENTA_PT"), t, sinMayusculas | obParcial);
        aTexto = t;
        return;
    }
    if (campo.contains(QLatin1String("NUMERO"))) {
        // Options 0 ask for an exact, case-sensitive match.
        aObjetivo.Localizar(QStringLiteral("NUMERO"), t, 0);
        aTexto = t;
        return;
    }
    try {
        // Only this branch extends the text just when a record was found, so a key that matches
        // nothing is dropped.
        if (aObjetivo.Localizar(campo, t, sinMayusculas | obParcial))
            aTexto = t;
    } catch (...) {
        // The generic search keeps quiet about a field it cannot search.
    }
}

} // namespace GridVlr
