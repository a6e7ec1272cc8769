/*
 * Checks the GridVlr grid rules: proportional column fitting and its helpers, folio validation and
 * formatting, and the type-ahead search that ProcesarTeclaBusqueda runs against a search target.
 * SetReloj replaces the search's clock with a lambda that reads g_now. Before each test, init
 * resets that clock and the process-wide last-key time, so pause timing depends only on how far a
 * test moves g_now. FakeGrid stands in for a grid: it logs every locate as "field=value/options"
 * and counts cursor and selection calls, so a test can compare the exact calls a key sequence
 * produced. cleanupTestCase hands the search back its own clock.
 */
#include "DBGridReglasVlr.h"
#include "VlrError.h"

#include <QtTest>

using namespace GridVlr;

namespace {

// A grid as the search sees it: records by field, a cursor, a log of locates.
class FakeGrid : public TObjetivoBusqueda
{
public:
    // Field name handed to the search; in specialRules this name picks a special form or another
    // field to search.
    QString Campo = QStringLiteral("NOMBRE");
    bool Multi = false;
    bool Vacio = false;
    // Counts AlternarSeleccion calls, which the space key triggers in spaceTogglesSelection.
    int Toggles = 0;
    // Holds the last wait-cursor state the search asked for, so a test can check the cursor is off
    // once a key is done; CursorChanges counts every request.
    bool WaitCursor = false;
    int CursorChanges = 0;
    // Every Localizar call in order, whether it found something, failed or threw.
    QStringList Locates;
    // Values the search finds (partial, case-insensitive); nothing else is found.
    QStringList Valores;
    // When set, Localizar throws EVlrError after logging the call.
    bool Falla = false;

    bool MultiSeleccion() const override { return Multi; }
    bool DatasetVacio() const override { return Vacio; }
    void AlternarSeleccion() override { ++Toggles; }
    QString CampoBusqueda() override { return Campo; }
    // Logs before anything else, so a call that throws or finds nothing still shows in Locates.
    // With obParcial set, a value matches on a case-insensitive prefix, so "ab" finds "Abeja";
    // without it, only an exact, case-sensitive match counts.
    bool Localizar(const QString &aCampo, const QString &aValor, int aOpciones) override
    {
        Locates << QStringLiteral("%1=%2/%3").arg(aCampo, aValor).arg(aOpciones);
        if (Falla)
            throw EVlrError(QStringLiteral("No se encontró el campo '%1'.").arg(aCampo));
        for (const QString &v : Valores)
            if ((aOpciones & obParcial) ? v.startsWith(aValor, Qt::CaseInsensitive) : v == aValor)
                return true;
        return false;
    }
    void CursorEspera(bool aEspera) override
    {
        WaitCursor = aEspera;
        ++CursorChanges;
    }
};

// Fake time in milliseconds, read by the clock set in init; tests move it forward by hand, for
// example by 2001 to pass the 2 s pause.
qint64 g_now = 0;

} // namespace

class TestGridReglas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void fitting_data();
    void fitting();
    void fittingLeavesFittedColumns();
    void availableWidth();
    void selectedDisplayWidths();

    void folio_data();
    void folio();

    void typingWithinThePauseExtendsTheSearch();
    void pauseStartsANewSearch();
    void searchTextStopsAt32();
    void specialRules_data();
    void specialRules();
    void genericSearchKeepsTextOnlyWhenFound();
    void failuresOfTheLocate();
    void clearingAndIgnoredKeys();
    void spaceTogglesSelection();
    void lastKeyIsSharedByAllGrids();
};

// Starts the clock far above the reset last-key time of 0, so the first key of each test never
// falls within the pause of that time.
void TestGridReglas::init()
{
    g_now = 100000;
    SetReloj([] { return g_now; });
    SetUltimaTeclaBusqueda(0);
}

// Passing nullptr gives the search back its own clock.
void TestGridReglas::cleanupTestCase()
{
    SetReloj(nullptr);
}

void TestGridReglas::fitting_data()
{
    // Each row gives the available width, the current column widths (with the indicator column
    // first when indicator is set), whether there is a border, the line thickness, the display
    // widths that share out the space, and the widths AjustarColumnas must produce.
    QTest::addColumn<int>("available");
    QTest::addColumn<QVector<int>>("current");
    QTest::addColumn<bool>("indicator");
    QTest::addColumn<bool>("border");
    QTest::addColumn<int>("line");
    QTest::addColumn<QVector<int>>("displayWidths");
    QTest::addColumn<QVector<int>>("expected");

    // round(300 × 14 ÷ 72) = 58, round(300 × 58 ÷ 72) = 242; 302 overflows by 2: one off each.
    QTest::newRow("two columns, 300 pixels") << 300 << QVector<int>{64, 64} << false << true << 1
                                             << QVector<int>{14, 58} << QVector<int>{57, 241};
    // The indicator takes 10 and the data columns still share the whole width:
    // round(300 × 14 ÷ 72) = 58, 242; 10 + 300 + 3 lines = 313, 13 over: 6 off each, 1 more off the last.
    QTest::newRow("indicator") << 300 << QVector<int>{11, 64, 64} << true << true << 1 << QVector<int>{14, 58}
                               << QVector<int>{10, 52, 235};
    // Overflow smaller than the column count: the remainder comes off the last column only.
    // 100 / 3 → 33.33 each → 33, 33, 33; 99 + 3 = 102: q = 0, r = 2.
    QTest::newRow("remainder on the last") << 100 << QVector<int>{5, 5, 5} << false << true << 1
                                           << QVector<int>{1, 1, 1} << QVector<int>{33, 33, 31};
    // Without a border the totals lose 4 pixels: 58 + 242 + 2 − 4 = 298 fits, nothing comes off.
    QTest::newRow("no border") << 300 << QVector<int>{64, 64} << false << false << 1 << QVector<int>{14, 58}
                               << QVector<int>{58, 242};
    // Halves go to even: 150 × 1 ÷ 4 = 37.5 → 38, 150 × 3 ÷ 4 = 112.5 → 112.
    QTest::newRow("halves to even") << 150 << QVector<int>{1, 1} << false << true << 0 << QVector<int>{1, 3}
                                    << QVector<int>{38, 112};
    // A grid narrower than its columns' share: every column is cut down to fit.
    QTest::newRow("wider columns shrink") << 60 << QVector<int>{200, 200} << false << true << 1
                                          << QVector<int>{1, 1} << QVector<int>{29, 29};
    // 30 columns in 20 pixels cannot all fit: each keeps one pixel instead of none or less.
    QTest::newRow("one pixel at least") << 20 << QVector<int>(30, 64) << false << true << 1 << QVector<int>(30, 1)
                                        << QVector<int>(30, 1);
}

// Builds the geometry from the row, then requires AjustarColumnas to report a change and to write
// the expected widths.
void TestGridReglas::fitting()
{
    QFETCH(int, available);
    QFETCH(QVector<int>, current);
    QFETCH(bool, indicator);
    QFETCH(bool, border);
    QFETCH(int, line);
    QFETCH(QVector<int>, displayWidths);
    QFETCH(QVector<int>, expected);

    TGeometriaGrid grid;
    grid.Disponible = available;
    grid.Anchos = current;
    grid.Indicador = indicator;
    grid.Borde = border;
    grid.GrosorLinea = line;
    QVector<int> widths;
    QVERIFY(AjustarColumnas(grid, displayWidths, &widths));
    QCOMPARE(widths, expected);
}

// Columns that already fill the width exactly leave nothing to do: AjustarColumnas returns false
// and leaves the output as it was, which the -1 marker shows.
void TestGridReglas::fittingLeavesFittedColumns()
{
    TGeometriaGrid grid;
    grid.Disponible = 300;
    grid.Anchos = {57, 241};
    QCOMPARE(AnchoTotal(grid), 300);
    QVector<int> widths{-1};
    QVERIFY(!AjustarColumnas(grid, {14, 58}, &widths));
    QCOMPARE(widths, QVector<int>{-1});
    // Nothing to share: no display widths, or they add up to 0.
    grid.Anchos = {64, 64};
    QVERIFY(!AjustarColumnas(grid, {}, &widths));
    QVERIFY(!AjustarColumnas(grid, {0, 0}, &widths));
}

// Pins both branches of AnchoDisponible with the same sizes; with the first argument false, the
// last argument comes back unchanged.
void TestGridReglas::availableWidth()
{
    QCOMPARE(AnchoDisponible(true, 320, 17, 300), 298);
    QCOMPARE(AnchoDisponible(false, 320, 17, 300), 300);
}

// Each selected entry is tab-separated, and its second part is read as the display width. A second
// part that is not an integer, or is missing, makes the whole call fail.
void TestGridReglas::selectedDisplayWidths()
{
    QVector<int> widths;
    QVERIFY(DisplayWidthsDeSelected({QStringLiteral("CLAVE\t10\tClave\tF"), QStringLiteral("NOMBRE\t40\tNombre\tF")},
                                    &widths));
    QCOMPARE(widths, (QVector<int>{10, 40}));
    QVERIFY(!DisplayWidthsDeSelected({QStringLiteral("CLAVE\tdiez\tClave\tF")}, &widths));
    QVERIFY(!DisplayWidthsDeSelected({QStringLiteral("CLAVE")}, &widths));
}

void TestGridReglas::folio_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("form");   // empty: not a folio

    // Accepted texts are upper-cased and padded with zeros between the letters and the number up
    // to nine characters, so "fa7" becomes "FA" followed by "0000007".
    QTest::newRow("digits") << "123" << "000000123";
    QTest::newRow("nine digits") << "123456789" << "123456789";
    QTest::newRow("zero") << "0" << "000000000";
    QTest::newRow("one letter") << "a12" << "A00000012";
    QTest::newRow("two letters") << "fa7" << "FA0000007";
    QTest::newRow("three letters") << "abc45" << "ABC000045";
    QTest::newRow("underscore is a letter") << "_b3" << "_B0000003";
    QTest::newRow("upper-case Z is a letter") << "Z1" << "Z00000001";
    QTest::newRow("letter and 1-9") << "b9" << "B00000009";
    QTest::newRow("longest one-letter number") << "a99999999" << "A99999999";
    QTest::newRow("leading zero after the letter") << "a01" << "A00000001";

    // These rows reject empty text and text over nine characters, a letter after a digit, more
    // than three letters, and letters followed by no number or by a zero number. They also reject
    // any character other than digits, A–Z, a–y and the underscore.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("ten characters") << "1234567890" << "";
    QTest::newRow("space") << "a 1" << "";
    QTest::newRow("digits then letter") << "12a" << "";
    QTest::newRow("lower-case z is no letter") << "z1" << "";
    QTest::newRow("single letter") << "a" << "";
    QTest::newRow("letter and zero") << "a0" << "";
    QTest::newRow("two letters only") << "ab" << "";
    QTest::newRow("three letters only") << "abc" << "";
    QTest::newRow("four letters") << "abcd5" << "";
    QTest::newRow("zero number") << "ab0" << "";
    QTest::newRow("zero after three letters") << "abc000" << "";
    QTest::newRow("sign") << "a-5" << "";
    QTest::newRow("not a letter first") << "ñ12" << "";
    QTest::newRow("letter, letter, symbol") << "ab-5" << "";
}

// Validity and formatting must agree: a text is valid exactly when FormaFolio gives a non-empty
// form.
void TestGridReglas::folio()
{
    QFETCH(QString, text);
    QFETCH(QString, form);
    QCOMPARE(EsFolioValido(text), !form.isEmpty());
    QCOMPARE(FormaFolio(text), form);
}

// Each key locates the whole text typed so far with the generic options. Each locate turns the
// wait cursor on and then off, so three keys make six changes.
void TestGridReglas::typingWithinThePauseExtendsTheSearch()
{
    FakeGrid grid;
    grid.Valores = {QStringLiteral("Abeja"), QStringLiteral("Abril")};
    QString text;
    ProcesarTeclaBusqueda(u'a', text, grid);
    g_now += 1999;
    ProcesarTeclaBusqueda(u'b', text, grid);
    g_now += 2000;   // exactly the pause still counts as within it
    ProcesarTeclaBusqueda(u'r', text, grid);
    QCOMPARE(text, QStringLiteral("abr"));
    QCOMPARE(grid.Locates, (QStringList{"NOMBRE=a/3", "NOMBRE=ab/3", "NOMBRE=abr/3"}));
    QVERIFY(!grid.WaitCursor);
    QCOMPARE(grid.CursorChanges, 6);
}

// A key 2001 ms after the previous one restarts the text from that key alone, so the last locate
// is for "b" and not "ab".
void TestGridReglas::pauseStartsANewSearch()
{
    FakeGrid grid;
    grid.Valores = {QStringLiteral("Abeja"), QStringLiteral("Beta")};
    QString text;
    ProcesarTeclaBusqueda(u'a', text, grid);
    g_now += 2001;
    ProcesarTeclaBusqueda(u'b', text, grid);
    QCOMPARE(text, QStringLiteral("b"));
    QCOMPARE(grid.Locates.last(), QStringLiteral("NOMBRE=b/3"));
}

// All 33 keys come at the same instant; the 33rd is dropped without a locate, leaving 32
// characters and 32 locates.
void TestGridReglas::searchTextStopsAt32()
{
    FakeGrid grid;
    grid.Valores = {QString(40, u'x')};
    QString text;
    for (int i = 0; i < 33; ++i)
        ProcesarTeclaBusqueda(u'x', text, grid);
    QCOMPARE(text.size(), 32);
    QCOMPARE(grid.Locates.size(), 32);
    // The ignored key still counts as a key: the search does not lapse 2 s after the 32nd one.
    g_now += 1500;
    ProcesarTeclaBusqueda(u'x', text, grid);
    g_now += 1500;
    ProcesarTeclaBusqueda(u'x', text, grid);
    // Had the search lapsed, the text would have restarted at one character instead of staying at
    // 32.
    QCOMPARE(text.size(), 32);
}

void TestGridReglas::specialRules_data()
{
    // Each row gives the field the grid searches on, what is typed, the last locate expected as
    // "field=value/options", and the search text left afterwards.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("lastLocate");
    QTest::addColumn<QString>("text");

    const QString ci = QString::number(obSinMayusculas);
    const QString partial = QString::number(obSinMayusculas | obParcial);
    // In these rows, folio fields locate the folio form, ignoring case but matching exactly, while
    // the search text keeps what was typed. CUENTA_JT is searched on CUENTA_PT, and NUMERO_FACT on
    // NUMERO with no options.
    QTest::newRow("folio") << "FOLIO_DOCTO" << "a12" << "FOLIO_DOCTO=A00000012/" + ci << "a12";
    QTest::newRow("folio, digits") << "FOLIO" << "123" << "FOLIO=000000123/" + ci << "123";
    QTest::newRow("poliza") << "NUM_POLIZA" << "fa7" << "NUM_POLIZA=FA0000007/" + ci << "fa7";
    // Not a folio: the generic partial search.
    QTest::newRow("folio, lower-case z") << "FOLIO_DOCTO" << "z1" << "FOLIO_DOCTO=z1/" + partial << "z1";
    QTest::newRow("names are case-sensitive") << "folio_docto" << "a12" << "folio_docto=a12/" + partial << "a12";
    QTest::newRow("account") << "CUENTA_JT" << "1102" << "CUENTA_PT=1102/" + partial << "1102";
    QTest::newRow("number") << "NUMERO_FACT" << "77" << "NUMERO=77/0" << "77";
    QTest::newRow("generic") << "NOMBRE" << "zz" << "NOMBRE=zz/" + partial << "zz";
}

// Types the row's text one key at a time with no pause, then checks only the final locate and the
// final text.
void TestGridReglas::specialRules()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, lastLocate);
    QFETCH(QString, text);

    FakeGrid grid;
    grid.Campo = field;
    grid.Valores = {typed};   // the generic search finds each prefix of what is typed
    QString searchText;
    for (QChar c : typed)
        ProcesarTeclaBusqueda(c, searchText, grid);
    QCOMPARE(grid.Locates.last(), lastLocate);
    QCOMPARE(searchText, text);
}

// "mx" is not found, so the text falls back to "m". "mE" is found as a case-insensitive prefix of
// "Mesa" and is kept in the case it was typed.
void TestGridReglas::genericSearchKeepsTextOnlyWhenFound()
{
    FakeGrid grid;
    grid.Valores = {QStringLiteral("Mesa")};
    QString text;
    ProcesarTeclaBusqueda(u'm', text, grid);
    ProcesarTeclaBusqueda(u'x', text, grid);
    QCOMPARE(text, QStringLiteral("m"));
    ProcesarTeclaBusqueda(u'E', text, grid);
    QCOMPARE(text, QStringLiteral("mE"));
}

// In the generic search a failing locate is swallowed and the key dropped, while under the NUMERO
// rule the EVlrError reaches the caller; in both cases the wait cursor ends off.
void TestGridReglas::failuresOfTheLocate()
{
    FakeGrid grid;
    grid.Falla = true;
    QString text;
    ProcesarTeclaBusqueda(u'a', text, grid);   // generic: ignored
    QCOMPARE(text, QString());
    QVERIFY(!grid.WaitCursor);

    grid.Campo = QStringLiteral("NUMERO");
    QVERIFY_THROWS_EXCEPTION(EVlrError, ProcesarTeclaBusqueda(u'7', text, grid));
    QVERIFY(!grid.WaitCursor);
    QCOMPARE(text, QString());
}

// Backspace (8) and escape (27) both empty the search text.
void TestGridReglas::clearingAndIgnoredKeys()
{
    FakeGrid grid;
    grid.Valores = {QStringLiteral("abc")};
    QString text;
    ProcesarTeclaBusqueda(u'a', text, grid);
    ProcesarTeclaBusqueda(QChar(8), text, grid);
    QCOMPARE(text, QString());
    ProcesarTeclaBusqueda(u'a', text, grid);
    ProcesarTeclaBusqueda(QChar(27), text, grid);
    QCOMPARE(text, QString());

    // Tab and characters above 255 are ignored entirely: there is no locate, and the last-key time
    // stays where it was.
    const int locates = grid.Locates.size();
    const qint64 last = UltimaTeclaBusqueda();
    g_now += 10;
    ProcesarTeclaBusqueda(QChar(9), text, grid);
    ProcesarTeclaBusqueda(QChar(0x20AC), text, grid);   // the euro sign: above 255
    QCOMPARE(grid.Locates.size(), locates);
    QCOMPARE(UltimaTeclaBusqueda(), last);
    // Latin-1 letters are searched.
    ProcesarTeclaBusqueda(QChar(0xF1), text, grid);
    QCOMPARE(grid.Locates.size(), locates + 1);
}

// With no search under way, a space on a multi-select grid toggles the selection instead of
// searching, and it leaves the last-key time at 0.
void TestGridReglas::spaceTogglesSelection()
{
    FakeGrid grid;
    grid.Multi = true;
    grid.Valores = {QStringLiteral("a b")};
    QString text;
    ProcesarTeclaBusqueda(u' ', text, grid);
    QCOMPARE(grid.Toggles, 1);
    QVERIFY(grid.Locates.isEmpty());
    QCOMPARE(UltimaTeclaBusqueda(), qint64(0));   // a toggle is no search key

    // Within a search the space is searched.
    ProcesarTeclaBusqueda(u'a', text, grid);
    ProcesarTeclaBusqueda(u' ', text, grid);
    QCOMPARE(text, QStringLiteral("a "));
    QCOMPARE(grid.Toggles, 1);
    // Once the search lapsed, the space toggles again.
    g_now += 2001;
    ProcesarTeclaBusqueda(u' ', text, grid);
    QCOMPARE(grid.Toggles, 2);

    // Not with an empty dataset, nor without multi-select.
    grid.Vacio = true;
    text.clear();
    ProcesarTeclaBusqueda(u' ', text, grid);
    QCOMPARE(grid.Toggles, 2);
}

// The pause is measured from the last search key of the whole process, not of each grid, so a key
// in the second grid keeps the first grid's search alive.
void TestGridReglas::lastKeyIsSharedByAllGrids()
{
    FakeGrid first;
    FakeGrid second;
    first.Valores = second.Valores = {QStringLiteral("ab")};
    QString firstText;
    QString secondText;
    ProcesarTeclaBusqueda(u'a', firstText, first);
    g_now += 1500;
    ProcesarTeclaBusqueda(u'a', secondText, second);
    g_now += 1500;
    // 3 s since the first grid's key, but 1.5 s since the last key of the process.
    ProcesarTeclaBusqueda(u'b', firstText, first);
    QCOMPARE(firstText, QStringLiteral("ab"));
}

// Runs the tests with a non-GUI application object, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestGridReglas)
#include "tst_gridreglas.moc"
