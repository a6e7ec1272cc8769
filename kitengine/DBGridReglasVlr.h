#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>

// The data grid's rules that need no widget: fitting the columns to the grid's width, the
// document-number ("folio") texts, and the type-ahead search over the active column.
namespace GridVlr {

// ----- Column fitting ------------------------------------------------------------------------

// Width of the indicator column when the grid shows one.
constexpr int AnchoIndicador = 10;

// What the fitting reads of the grid. Column widths are those of the grid's columns, the
// indicator (when shown) first.
struct TGeometriaGrid
{
    int Disponible = 0;           // the width the columns must fill
    QVector<int> Anchos;          // current widths of the grid columns
    int GrosorLinea = 1;          // grid line width, counted once per column
    bool Indicador = false;       // grid column 0 is the indicator
    bool Borde = true;            // without a border the totals lose 4 pixels
};

// The width the columns have: with the vertical scroll bar shown, the grid's width less the
// scroll thumb and 5 more pixels; otherwise the client width.
int AnchoDisponible(bool aBarraVerticalVisible, int aAnchoGrid, int aAnchoBarra, int aAnchoCliente);

// Columns, lines and border as the grid adds them up.
int AnchoTotal(const TGeometriaGrid &aGrid);

// New widths of the grid columns so that they fill aGrid.Disponible in proportion to
// aDisplayWidths (one per data column): each round(W × width ÷ sum), halves to even; what
// overflows W is taken evenly off every data column, the remainder off the last one.
// False, and aAnchos untouched, when the columns already fill W or there is nothing to share
// (no data columns, a zero sum of display widths, fewer grid columns than data columns).
bool AjustarColumnas(const TGeometriaGrid &aGrid, const QVector<int> &aDisplayWidths, QVector<int> *aAnchos);

// The display widths of a "Selected" list: the second tab-separated part of each line.
// False when a line has none or it is not an integer.
bool DisplayWidthsDeSelected(const QStringList &aSelected, QVector<int> *aDisplayWidths);

// ----- Folios --------------------------------------------------------------------------------

// Whether aTexto can be a document number: 1 to 9 characters without spaces, either all
// digits, or one to three letters (A-Z, "_" and a-y; lower-case z is no letter here) followed
// by a number within the digits left (1..99999999, 1..9999999, 1..999999).
bool EsFolioValido(const QString &aTexto);

// The 9-character stored form of a valid folio: the letters in upper case, the number padded
// with zeros (123 → 000000123, a12 → A00000012, fa7 → FA0000007, abc45 → ABC000045).
// Empty for an invalid text.
QString FormaFolio(const QString &aTexto);

// ----- Type-ahead search ---------------------------------------------------------------------

// Keys typed more than this apart start a new search.
constexpr qint64 PausaBusquedaMs = 2000;
// The longest search text.
constexpr int LongitudBusquedaMax = 32;

// Milliseconds of a monotonic clock. Tests put a clock of their own in place; an empty function
// puts the system's back.
using TReloj = std::function<qint64()>;
void SetReloj(TReloj aReloj);
qint64 Ahora();

// The moment of the last search key, shared by every grid of the process.
qint64 UltimaTeclaBusqueda();
void SetUltimaTeclaBusqueda(qint64 aMomento);

enum TOpcionBusqueda : int {
    obSinMayusculas = 0x1,    // case-insensitive
    obParcial = 0x2,          // the value starts with the key
};

// What a search needs of its grid.
class TObjetivoBusqueda
{
public:
    virtual ~TObjetivoBusqueda() = default;
    virtual bool MultiSeleccion() const = 0;
    virtual bool DatasetVacio() const = 0;
    // Selects the current record, or unselects it when it is selected.
    virtual void AlternarSeleccion() = 0;
    // The field of the active column, recorded before every search step.
    virtual QString CampoBusqueda() = 0;
    // Moves to the first record whose aCampo matches aValor; raises the dataset's error.
    virtual bool Localizar(const QString &aCampo, const QString &aValor, int aOpciones) = 0;
    virtual void CursorEspera(bool aEspera) = 0;
};

// One key of the type-ahead search, as the grid's key press passes it in browse state.
// aTexto is the grid's search text, updated here.
void ProcesarTeclaBusqueda(QChar aTecla, QString &aTexto, TObjetivoBusqueda &aObjetivo);

} // namespace GridVlr
