/*
 * Exercises the data grid over an in-memory dataset shown on a form: fitting columns to the client
 * width, keeping the grid's current row and the dataset cursor in step, the two-step timed scroll
 * repair and its saved state, rescaling with the form, colours and labels for read-only and
 * disabled grids, dropped files, type-ahead search, Enter and arrow keys, and multi-record
 * selection. GridFixture builds the form, dataset and grid afresh for each test, and helpers send
 * key events straight to the widget. The grid's clock is replaced by g_now for the whole run, and
 * init moves it forward before every test so a search left over from an earlier test has always
 * timed out.
 */
#include "DBGridReglasVlr.h"
#include "DBGridVlr.h"
#include "DataSetMemVlr.h"
#include "FormVlr.h"
#include "StateChangeVlr.h"
#include "VlrError.h"

#include "../support/KitTestSupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Fake time read by the grid through SetReloj; tests move it forward to simulate a pause without
// waiting.
qint64 g_now = 0;

// A form holding one grid over an in-memory dataset.
struct GridFixture
{
    // Declared before form, so form is destroyed first: the grid, a child of form, is gone before
    // its source and dataset are.
    TMemDataSet dataSet;
    TDataSource source;
    TvlrForm form;
    TvlrDBGrid *grid;

    // Row i gets CLAVE i + 1, a name from names (or "Otro i" past its end) and a folio of "A" plus
    // i + 11 padded to eight digits: row 0 is A00000011, row 1 is A00000012.
    explicit GridFixture(int aRows = 3,
                         const QStringList &names = {QStringLiteral("Ana"), QStringLiteral("Beto"),
                                                     QStringLiteral("Bety"), QStringLiteral("Carla")})
        : grid(new TvlrDBGrid(&form))
    {
        dataSet.AddField(QStringLiteral("CLAVE"), ftInteger);
        dataSet.AddField(QStringLiteral("NOMBRE"), ftString, 30);
        dataSet.AddField(QStringLiteral("FOLIO_DOCTO"), ftString, 9);
        QVector<QVector<QVariant>> rows;
        for (int i = 0; i < aRows; ++i)
            rows.append({i + 1, names.value(i, QStringLiteral("Otro %1").arg(i)),
                         QStringLiteral("A%1").arg(i + 11, 8, 10, QLatin1Char('0'))});
        dataSet.SetRows(rows);
        source.SetDataSet(&dataSet);
        grid->setObjectName(QStringLiteral("grdPrueba"));
        grid->SetOptions(dgTitles | dgColLines | dgRowLines | dgTabs);
        grid->SetDataSource(&source);
        // Only CLAVE and NOMBRE become columns, with widths 14 and 58; the fitting tests scale
        // that total of 72 to the client width.
        grid->ApplySelected({QStringLiteral("CLAVE\t14\tClave\tF"), QStringLiteral("NOMBRE\t58\tNombre\tF")});
        dataSet.Open();
        form.resize(500, 300);
    }

    // A grid whose client area is aClientWidth wide.
    void SizeClient(int aClientWidth, int aHeight = 200)
    {
        // The frame is drawn on both sides, so adding it twice leaves exactly aClientWidth for the
        // client area.
        const int frame = grid->frameWidth();
        grid->setGeometry(0, 0, aClientWidth + 2 * frame, aHeight);
    }

    // After exposure, pending events are run and the viewport is repainted at once, so work the
    // grid does while painting has happened before the caller checks anything.
    void Show()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
        grid->viewport()->repaint();
    }

    // Column widths, fitting switched off, wider than the grid and scrolled to the right.
    void ScrollRight()
    {
        // Fitting is switched off first, or the next paint would shrink the 800 pixels of columns
        // back to the client width and leave nothing to scroll.
        grid->SetAjustarColumnasEnEscalamiento(false);
        grid->setColumnWidth(0, 400);
        grid->setColumnWidth(1, 400);
        QApplication::processEvents();
        grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
        QApplication::processEvents();
    }
};

// Widths as strings, so a failed QCOMPARE prints the whole list.
QStringList sectionWidths(const TvlrCustomDBGrid *aGrid)
{
    QStringList widths;
    for (int i = 0; i < aGrid->model()->columnCount(); ++i)
        widths << QString::number(aGrid->columnWidth(i));
    return widths;
}

// Sends only presses, each with the upper-case letter as key code and the character as typed as
// text: "be" gives Qt::Key_B with "b", then Qt::Key_E with "e".
void typeKeys(QWidget *aWidget, const QString &aText)
{
    for (QChar c : aText) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(aWidget, &press);
    }
}

void sendKey(QWidget *aWidget, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier,
             const QString &aText = QString())
{
    QKeyEvent press(QEvent::KeyPress, aKey, aModifiers, aText);
    QApplication::sendEvent(aWidget, &press);
}

} // namespace

class TestDBGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void columnsFillTheClientWidth_data();
    void columnsFillTheClientWidth();
    void refitAfterResizeAndStateChange();
    void columnsFromTheFields();
    void badSelectedWidthRaises();
    void gridFollowsTheDataSetCursor();
    void scrollRepairSteps();
    void scrollRepairRunsOnItsTimers();
    void repairWithoutWindowKeepsTheEntryUntilDestroyed();
    void formRescaleReachesTheGrid();
    void noEditableAndEnabledColours();
    void droppedFiles();
    void typeAheadSearchesTheActiveColumn();
    void typeAheadFolioColumn();
    void enterKeyAndEditingState();
    void arrowsScrollHorizontally_data();
    void arrowsScrollHorizontally();
    void spaceTogglesTheRecordSelection_data();
    void spaceTogglesTheRecordSelection();
};

void TestDBGrid::initTestCase()
{
    // Every time the grid reads goes through this lambda, so tests control it with g_now.
    GridVlr::SetReloj([] { return g_now; });
}

void TestDBGrid::init()
{
    // Ten seconds is more than any pause the search tests wait out, so each test starts a fresh
    // search.
    g_now += 10000;
}

void TestDBGrid::cleanupTestCase()
{
    // Removes the injected clock so nothing outlives g_now's test run.
    GridVlr::SetReloj(nullptr);
}

void TestDBGrid::columnsFillTheClientWidth_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("widths");

    const int base = dgTitles | dgColLines | dgRowLines;
    // round(300 × 14 ÷ 72) = 58 and round(300 × 58 ÷ 72) = 242 overflow by the 2 lines: 57, 241.
    QTest::newRow("no indicator") << base << QStringList{"57", "241"};
    // The indicator takes its 10 pixels and a line besides, and the data columns share all 300.
    QTest::newRow("indicator") << (base | dgIndicator) << QStringList{"52", "235"};
}

void TestDBGrid::columnsFillTheClientWidth()
{
    QFETCH(int, options);
    QFETCH(QStringList, widths);

    GridFixture f;
    f.grid->SetOptions(options);
    f.SizeClient(300 + ((options & dgIndicator) ? 0 : 0));
    f.Show();
    // Fitting happens while painting after the grid is shown, so the test waits for the flag.
    QTRY_VERIFY(f.grid->ColumnasAjustadas());
    QCOMPARE(sectionWidths(f.grid), widths);
    if (options & dgIndicator)
        QCOMPARE(f.grid->verticalHeader()->width(), GridVlr::AnchoIndicador);
}

void TestDBGrid::refitAfterResizeAndStateChange()
{
    GridFixture f;
    f.SizeClient(300);
    f.Show();
    QTRY_VERIFY(f.grid->ColumnasAjustadas());
    QVERIFY(f.grid->StateNotifier());

    f.SizeClient(600);
    QVERIFY(!f.grid->ColumnasAjustadas());
    QTRY_VERIFY(f.grid->ColumnasAjustadas());
    // round(600 × 14 ÷ 72) = 117, round(600 × 58 ÷ 72) = 483: 602 with the lines, one off each.
    QCOMPARE(sectionWidths(f.grid), (QStringList{"116", "482"}));

    // Fitted columns stay as the user leaves them until a change of the dataset's state clears
    // the flag; the next paint fits them again.
    f.grid->setColumnWidth(0, 40);
    // A paint alone does not refit while the flag is still set, so the user's 40 pixels stay.
    f.grid->viewport()->repaint();
    QCOMPARE(f.grid->columnWidth(0), 40);
    f.dataSet.Edit();
    QVERIFY(!f.grid->ColumnasAjustadas());
    f.grid->viewport()->repaint();
    QCOMPARE(sectionWidths(f.grid), (QStringList{"116", "482"}));
    f.dataSet.Cancel();
    // Moving through the records keeps the widths.
    f.dataSet.Last();
    f.dataSet.First();
    QCOMPARE(sectionWidths(f.grid), (QStringList{"116", "482"}));

    // Without fitting the columns keep what they were given.
    f.grid->SetAjustarColumnasEnEscalamiento(false);
    f.grid->setColumnWidth(0, 40);
    // With fitting off, a resize and a paint leave the user's width alone.
    f.SizeClient(400);
    QApplication::processEvents();
    f.grid->viewport()->repaint();
    QCOMPARE(f.grid->columnWidth(0), 40);
}

void TestDBGrid::columnsFromTheFields()
{
    GridFixture f;
    f.dataSet.FieldByName(QStringLiteral("CLAVE"))->SetDisplayWidth(10);
    f.dataSet.FieldByName(QStringLiteral("NOMBRE"))->SetDisplayWidth(30);
    f.dataSet.FieldByName(QStringLiteral("FOLIO_DOCTO"))->SetVisible(false);
    f.dataSet.FieldByName(QStringLiteral("NOMBRE"))->SetDisplayLabel(QStringLiteral("Nombre completo"));
    // Columns now come from the fields: hidden FOLIO_DOCTO is left out and NOMBRE's display label
    // becomes its title.
    f.grid->SetUseFields(true);
    QCOMPARE(f.grid->ColumnCount(), 2);
    QCOMPARE(f.grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre completo"));
    f.SizeClient(400);
    f.Show();
    QTRY_VERIFY(f.grid->ColumnasAjustadas());
    // Display widths 10 and 30 total 40, so 400 pixels split as 100 and 300.
    QCOMPARE(f.grid->DisplayWidths(), (QVector<int>{10, 30}));
    // 100 and 300 overflow by the two lines: 99 and 299.
    QCOMPARE(sectionWidths(f.grid), (QStringList{"99", "299"}));
}

void TestDBGrid::badSelectedWidthRaises()
{
    GridFixture f;
    f.Show();
    // "ancho" is not a number, so applying the list directly raises EVlrError.
    QVERIFY_THROWS_EXCEPTION(EVlrError, f.grid->ApplySelected({QStringLiteral("CLAVE\tancho\tClave\tF")}));
    // Set up from paint, the same list fails quietly.
    f.grid->viewport()->repaint();
}

void TestDBGrid::gridFollowsTheDataSetCursor()
{
    GridFixture f(4);
    f.SizeClient(300);
    f.Show();
    QCOMPARE(f.grid->model()->data(f.grid->model()->index(1, 1)).toString(), QStringLiteral("Beto"));
    f.dataSet.Locate(QStringLiteral("NOMBRE"), QStringLiteral("Carla"));
    // Carla is record 4, the grid's zero-based row 3.
    QCOMPARE(f.grid->currentIndex().row(), 3);
    f.grid->setCurrentIndex(f.grid->model()->index(1, 0));
    // Grid row 1 is record 2 of the one-based RecNo.
    QCOMPARE(f.dataSet.RecNo(), 2);
    sendKey(f.grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.dataSet.RecNo(), 4);
    // The record being edited shows its new value before it is posted.
    f.dataSet.Edit();
    f.dataSet.FieldByName(QStringLiteral("NOMBRE"))->SetValue(QStringLiteral("Carmen"));
    QCOMPARE(f.grid->model()->data(f.grid->model()->index(3, 1)).toString(), QStringLiteral("Carmen"));
    f.dataSet.Post();
    f.dataSet.Append();
    f.dataSet.FieldByName(QStringLiteral("CLAVE"))->SetValue(9);
    f.dataSet.Post();
    // The appended and posted record is a fifth row, and the grid follows the cursor onto it.
    QCOMPARE(f.grid->model()->rowCount(), 5);
    QCOMPARE(f.grid->currentIndex().row(), 4);
}

void TestDBGrid::scrollRepairSteps()
{
    GridFixture f;
    f.SizeClient(300);
    f.Show();
    f.ScrollRight();
    QVERIFY(f.grid->LeftCol() != 0);
    int entered = 0;

    // The repair is for grids whose columns cannot be resized.
    f.grid->SetOptions(f.grid->Options() | dgColumnResize);
    f.ScrollRight();
    f.grid->SetAjustarColumnasEnEscalamiento(true);
    f.grid->setCurrentIndex(f.grid->model()->index(1, 1));
    f.grid->AjustarDesplazamientoColsVlr();
    QVERIFY(!f.grid->TmrLanzarAjustarCliente()->isActive());
    f.grid->SetOptions(f.grid->Options() & ~dgColumnResize);
    f.ScrollRight();
    f.grid->SetAjustarColumnasEnEscalamiento(true);
    f.grid->setCurrentIndex(f.grid->model()->index(1, 1));
    // A read-only first column and a fixed column are what the first step takes away and gives
    // back.
    f.grid->SetColumnReadOnly(0, true);
    f.grid->SetFixedCols(1);
    QVERIFY(f.grid->LeftCol() != 0);
    f.grid->AjustarDesplazamientoColsVlr();
    QVERIFY(f.grid->TmrLanzarAjustarCliente()->isActive());
    // The first step is due 100 ms after the request.
    QCOMPARE(f.grid->TmrLanzarAjustarCliente()->interval(), 100);

    // First step: scrolled fully left on the first column, without telling the column-enter event.
    f.grid->OnColEnter = [&](QObject *) { ++entered; };
    // Each step is called directly here, so the test checks the state between them without waiting
    // on the timers.
    f.grid->LanzarAjustarClienteTimer();
    QVERIFY(!f.grid->TmrLanzarAjustarCliente()->isActive());
    QVERIFY(f.grid->TmrAjustarCliente()->isActive());
    QCOMPARE(f.grid->currentIndex().column(), 0);
    QCOMPARE(f.grid->horizontalScrollBar()->value(), 0);
    // The handler is held back during the repair, so moving to column 0 fires no column-enter
    // event.
    QVERIFY(!f.grid->OnColEnter);
    QCOMPARE(entered, 0);
    // The state saved for this grid has been taken back out of the shared registry.
    QCOMPARE(TInfoGridsVlr::Instance().Count(), 0);
    // What the first step took away is back.
    QCOMPARE(f.grid->FixedCols(), 1);
    QVERIFY(f.grid->ColumnReadOnly(0));

    // Second step: back to the column that was active, the event given back.
    f.grid->AjustarClienteTimer();
    QVERIFY(!f.grid->TmrAjustarCliente()->isActive());
    QCOMPARE(f.grid->currentIndex().column(), 1);
    QCOMPARE(entered, 0);
    QVERIFY(f.grid->OnColEnter);
    QVERIFY(!f.grid->AjustandoDesplazamiento());
    f.grid->setCurrentIndex(f.grid->model()->index(1, 0));
    // Once the handler is restored, an ordinary column change reaches it.
    QCOMPARE(entered, 1);
}

void TestDBGrid::scrollRepairRunsOnItsTimers()
{
    GridFixture f;
    // Without dgTabs, the same repair is left to run on its own timers.
    f.grid->SetOptions(dgTitles | dgColLines | dgRowLines);
    f.SizeClient(300);
    f.Show();
    f.ScrollRight();
    f.grid->setCurrentIndex(f.grid->model()->index(0, 1));
    f.grid->SetAjustarColumnasEnEscalamiento(true);
    QVERIFY(f.grid->LeftCol() != 0);
    int entered = 0;
    f.grid->OnColEnter = [&](QObject *) { ++entered; };
    f.grid->AjustarDesplazamientoColsVlr();
    // 100 ms later the first step runs, 100 ms after it the second.
    QTRY_VERIFY_WITH_TIMEOUT(f.grid->TmrAjustarCliente()->isActive(), 1000);
    QVERIFY(!f.grid->TmrLanzarAjustarCliente()->isActive());
    QVERIFY(!f.grid->OnColEnter);
    QTRY_VERIFY_WITH_TIMEOUT(f.grid->OnColEnter != nullptr, 1000);
    QVERIFY(!f.grid->TmrAjustarCliente()->isActive());
    QCOMPARE(f.grid->currentIndex().column(), 1);
    QCOMPARE(entered, 0);
}

void TestDBGrid::repairWithoutWindowKeepsTheEntryUntilDestroyed()
{
    auto f = std::make_unique<GridFixture>();
    f->grid->setCurrentIndex(f->grid->model()->index(0, 1));
    f->grid->SetFixedCols(2);
    f->grid->SetColumnReadOnly(0, true);
    // The grid was never shown, so the first step saves its state under the object name grdPrueba,
    // clears the fixed columns and read-only flag, and starts no second step.
    f->grid->LanzarAjustarClienteTimer();
    TInfoGridVlr info;
    QVERIFY(TInfoGridsVlr::Instance().Find(QStringLiteral("grdPrueba"), &info));
    QCOMPARE(info.ActiveFieldName, QStringLiteral("NOMBRE"));
    QCOMPARE(info.FixedCols, 2);
    QVERIFY(info.FirstColumnReadOnly);
    QCOMPARE(f->grid->FixedCols(), 0);
    QVERIFY(!f->grid->ColumnReadOnly(0));
    QVERIFY(!f->grid->TmrAjustarCliente()->isActive());
    // Destroying the grid removes its entry, so nothing is left for a later grid with the same
    // name.
    f.reset();
    QVERIFY(!TInfoGridsVlr::Instance().Find(QStringLiteral("grdPrueba"), nullptr));
}

void TestDBGrid::formRescaleReachesTheGrid()
{
    GridFixture f;
    f.grid->SetOptions(dgTitles | dgColLines | dgRowLines);
    f.SizeClient(300);
    f.Show();
    QTRY_VERIFY(f.grid->ColumnasAjustadas());
    const int rowHeight = f.grid->verticalHeader()->defaultSectionSize();
    f.ScrollRight();
    f.grid->SetAjustarColumnasEnEscalamiento(true);
    f.grid->setCurrentIndex(f.grid->model()->index(0, 1));
    QVERIFY(f.grid->LeftCol() != 0);
    f.form.ScaleForPPI(144);
    // The grid hears of its form's new scale: its rows grow with it and the columns are fitted to
    // the new width, the view starting at the first column again.
    QTRY_COMPARE(f.grid->verticalHeader()->defaultSectionSize(), (rowHeight * 3 + 1) / 2);
    f.grid->viewport()->repaint();
    QTRY_VERIFY(f.grid->ColumnasAjustadas());
    QTRY_COMPARE(f.grid->LeftCol(), 0);
    const int client = f.grid->viewport()->width();
    // The two columns plus their two line pixels fill the viewport exactly.
    QCOMPARE(f.grid->columnWidth(0) + f.grid->columnWidth(1) + 2, client);
}

void TestDBGrid::noEditableAndEnabledColours()
{
    GridFixture f;
    auto *label = new QLabel(QStringLiteral("Detalle"), &f.form);
    f.grid->SetEtiqueta(label);
    f.Show();
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor face = QApplication::palette().color(QPalette::Button);
    // If the style gave both roles one colour, the colour checks below would prove nothing.
    QVERIFY(window != face);
    QCOMPARE(f.grid->palette().color(QPalette::Base), window);

    f.grid->SetNoEditable(true);
    QVERIFY(f.grid->ReadOnly());
    QCOMPARE(f.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // A read-only grid is left out of the tab order and its cells lose the editable flag.
    QVERIFY(!(f.grid->focusPolicy() & Qt::TabFocus));
    QCOMPARE(f.grid->palette().color(QPalette::Base), face);
    QVERIFY(!(f.grid->model()->flags(f.grid->model()->index(0, 1)) & Qt::ItemIsEditable));

    f.grid->SetNoEditable(false);
    QVERIFY(f.grid->focusPolicy() & Qt::TabFocus);
    QVERIFY(f.grid->model()->flags(f.grid->model()->index(0, 1)) & Qt::ItemIsEditable);

    f.grid->setEnabled(false);
    QCOMPARE(f.grid->palette().color(QPalette::Base), face);
    // The label given by SetEtiqueta is enabled and disabled with the grid.
    QVERIFY(!label->isEnabled());
    f.grid->setEnabled(true);
    QCOMPARE(f.grid->palette().color(QPalette::Base), window);
    QVERIFY(label->isEnabled());
}

void TestDBGrid::droppedFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString first = folder.filePath(QStringLiteral("póliza 1.txt"));
    // These files are never written, so the drop checks only that each URL is a local file, not
    // that it exists.
    const QString second = folder.filePath(QStringLiteral("b.csv"));
    GridFixture f;
    f.Show();
    QStringList delivered;
    int calls = 0;
    f.grid->OnFilesDropped = [&](QObject *aSender, const QStringList &aFiles) {
        QCOMPARE(aSender, static_cast<QObject *>(f.grid));
        delivered = aFiles;
        ++calls;
        // The test goes on after this throw, which shows the grid catches what the handler raises.
        throw EVlrError(QStringLiteral("el manejador falla"));   // kept inside the grid
    };
    const auto drop = [&](const QList<QUrl> &aUrls) {
        QMimeData data;
        data.setUrls(aUrls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.grid->viewport(), &enter);
        // The enter event must be accepted or the viewport receives no drop.
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.grid->viewport(), &event);
    };

    drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QCOMPARE(calls, 0);   // AllowFileDrop is off by default

    f.grid->SetAllowFileDrop(true);
    drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QCOMPARE(calls, 1);
    QCOMPARE(delivered, (QStringList{first, second}));

    // A name that is not a file of this machine spoils the whole drop.
    drop({QUrl::fromLocalFile(first), QUrl(QStringLiteral("https://example.invalid/x.txt"))});
    QCOMPARE(calls, 1);
}

void TestDBGrid::typeAheadSearchesTheActiveColumn()
{
    // Each text typed also stands inside an earlier name: only a match at the start finds the
    // right record.
    GridFixture f(5, {QStringLiteral("Rebeca"), QStringLiteral("Beto"), QStringLiteral("Abety"), QStringLiteral("Bety"),
                      QStringLiteral("Carla")});
    f.Show();
    f.grid->setCurrentIndex(f.grid->model()->index(0, 1));
    // "Rebeca" holds "be" too, but only "Beto", record 2, starts with it.
    typeKeys(f.grid, QStringLiteral("be"));
    QCOMPARE(f.grid->NomCampoBusqInc(), QStringLiteral("NOMBRE"));
    QCOMPARE(f.grid->SearchText(), QStringLiteral("be"));
    QCOMPARE(f.dataSet.RecNo(), 2);
    QCOMPARE(f.grid->currentIndex().row(), 1);
    typeKeys(f.grid, QStringLiteral("ty"));
    // "bety" finds Bety, record 4, not Abety, which holds it further in.
    QCOMPARE(f.dataSet.RecNo(), 4);
    // Nothing starts with "betyx": the record and the text stay.
    typeKeys(f.grid, QStringLiteral("x"));
    QCOMPARE(f.grid->SearchText(), QStringLiteral("bety"));
    QCOMPARE(f.dataSet.RecNo(), 4);
    // After a pause the next key starts a new search.
    g_now += 2001;
    typeKeys(f.grid, QStringLiteral("c"));
    QCOMPARE(f.grid->SearchText(), QStringLiteral("c"));
    QCOMPARE(f.dataSet.RecNo(), 5);
    // Backspace clears the search.
    sendKey(f.grid, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QCOMPARE(f.grid->SearchText(), QString());
    // The search leaves no override cursor set.
    QVERIFY(!QApplication::overrideCursor());
}

void TestDBGrid::typeAheadFolioColumn()
{
    GridFixture f(4);
    // The folio column now comes first, so column 0 is searched as folios.
    f.grid->ApplySelected({QStringLiteral("FOLIO_DOCTO\t9\tFolio\tF"), QStringLiteral("NOMBRE\t30\tNombre\tF")});
    f.Show();
    f.grid->setCurrentIndex(f.grid->model()->index(0, 0));
    // a12 is the folio A00000012, the second record; a lower-case z is no folio letter.
    typeKeys(f.grid, QStringLiteral("a12"));
    QCOMPARE(f.dataSet.RecNo(), 2);
    QCOMPARE(f.grid->SearchText(), QStringLiteral("a12"));
    // "z" is searched as it is and found nowhere; "z1" is no folio either, so the search text
    // stays empty and "1" then starts a folio search of its own, kept although nothing is found.
    g_now += 5000;
    typeKeys(f.grid, QStringLiteral("z"));
    QCOMPARE(f.grid->SearchText(), QString());
    typeKeys(f.grid, QStringLiteral("1"));
    QCOMPARE(f.grid->SearchText(), QStringLiteral("1"));
    QCOMPARE(f.dataSet.RecNo(), 2);
}

void TestDBGrid::enterKeyAndEditingState()
{
    GridFixture f;
    f.Show();
    f.grid->setCurrentIndex(f.grid->model()->index(0, 1));
    int enters = 0;
    f.grid->OnEnterKey = [&](QObject *) { ++enters; };
    // Return outside editing reaches OnEnterKey once.
    sendKey(f.grid, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCOMPARE(enters, 1);
    // While the record is edited the keys are the cell editor's, not the search's.
    f.dataSet.Edit();
    typeKeys(f.grid, QStringLiteral("b"));
    QCOMPARE(f.grid->SearchText(), QString());
    auto *editor = f.grid->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("b"));
    // The typed key stays in the editor: the cursor does not move and OnEnterKey is not called.
    QCOMPARE(f.dataSet.RecNo(), 1);
    QCOMPARE(enters, 1);
    f.dataSet.Cancel();
}

void TestDBGrid::arrowsScrollHorizontally_data()
{
    QTest::addColumn<bool>("usarScrollHrz");
    QTest::newRow("scroll") << true;
    QTest::newRow("move between cells") << false;
}

void TestDBGrid::arrowsScrollHorizontally()
{
    QFETCH(bool, usarScrollHrz);
    GridFixture f;
    f.grid->ApplySelected({QStringLiteral("CLAVE\t14\tClave\tF"), QStringLiteral("NOMBRE\t58\tNombre\tF"),
                           QStringLiteral("FOLIO_DOCTO\t9\tFolio\tF")});
    f.SizeClient(300);
    f.Show();
    f.grid->SetAjustarColumnasEnEscalamiento(false);
    for (int i = 0; i < 3; ++i)
        f.grid->setColumnWidth(i, 250);
    f.grid->SetUsarScrollHrz(usarScrollHrz);
    f.grid->setCurrentIndex(f.grid->model()->index(0, 0));
    QApplication::processEvents();
    QCOMPARE(f.grid->horizontalScrollBar()->value(), 0);

    sendKey(f.grid, Qt::Key_Right);
    if (usarScrollHrz) {
        // In scroll mode an arrow moves the scroll bar one step and keeps the current column.
        QCOMPARE(f.grid->horizontalScrollBar()->value(), 1);
        QCOMPARE(f.grid->currentIndex().column(), 0);
        sendKey(f.grid, Qt::Key_Left);
        QCOMPARE(f.grid->horizontalScrollBar()->value(), 0);
    } else {
        QCOMPARE(f.grid->currentIndex().column(), 1);
    }
}

void TestDBGrid::spaceTogglesTheRecordSelection_data()
{
    QTest::addColumn<int>("options");
    QTest::newRow("row select") << int(dgMultiSelect | dgRowSelect);
    // Multi-select picks records whatever the row-select option says.
    QTest::newRow("cell select") << int(dgMultiSelect);
}

void TestDBGrid::spaceTogglesTheRecordSelection()
{
    QFETCH(int, options);
    GridFixture f(4);
    f.grid->SetOptions(f.grid->Options() | options);
    f.Show();
    f.grid->setCurrentIndex(f.grid->model()->index(2, 1));
    // Setting the current index may select its cell, so the selection is cleared before testing
    // what space does.
    f.grid->selectionModel()->clearSelection();
    typeKeys(f.grid, QStringLiteral(" "));
    // Space selects the whole record, even with row select off.
    QVERIFY(f.grid->selectionModel()->isRowSelected(2, QModelIndex()));
    QCOMPARE(f.grid->selectionModel()->selectedRows().size(), 1);
    // A second record joins the first.
    sendKey(f.grid, Qt::Key_Up);
    QCOMPARE(f.grid->currentIndex().row(), 1);
    typeKeys(f.grid, QStringLiteral(" "));
    QCOMPARE(f.grid->selectionModel()->selectedRows().size(), 2);
    QVERIFY(f.grid->selectionModel()->isRowSelected(1, QModelIndex()));
    // Space again takes it out.
    typeKeys(f.grid, QStringLiteral(" "));
    // A second space on the same record takes it out and leaves record 2 selected.
    QVERIFY(!f.grid->selectionModel()->isRowSelected(1, QModelIndex()));
    QVERIFY(f.grid->selectionModel()->isRowSelected(2, QModelIndex()));
    // A click picks the whole record too.
    const QRect cell = f.grid->visualRect(f.grid->model()->index(0, 0));
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(f.grid->selectionModel()->isRowSelected(0, QModelIndex()));
    // Record 0 joins record 2, so the click adds to the selection rather than replacing it.
    QCOMPARE(f.grid->selectionModel()->selectedRows().size(), 2);
}

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
