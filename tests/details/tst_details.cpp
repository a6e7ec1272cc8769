/*
 * Tests for two details windows: TDetallesForm shows a dataset in a read-only grid and
 * TDetallesMemoForm shows text, and both save what they show to a .txt file and remember its name
 * in the XML registry under ClaveDetalle. init gives each test a fresh temporary folder, clears
 * the remembered name and collects error boxes in FErrors, and cleanup removes that hook.
 * DialogScript stands in for the save dialog with scripted answers, and TModalDriver answers the
 * message boxes a save asks. Together they cover layout, ConfGrid parsing, file encoding and
 * format, the extension and overwrite rules, failed writes, and opening through MessageDlgSp's
 * details button.
 */
#include "ButtonVlr.h"
#include "DBGridVlr.h"
#include "DBEditVlrShared.h"
#include "DataSetMemVlr.h"
#include "DetallesFrm.h"
#include "DetallesMemoFrm.h"
#include "DetallesReglasVlr.h"
#include "DialogsSp.h"
#include "VlrError.h"
#include "XmlRegistryVlr.h"

#include "../support/FileSizeLimit.h"
#include "../support/KitTestSupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Key under HKEY_CURRENT_USER where a successful save remembers its file name; init deletes it so
// every test starts with nothing remembered.
const QString ClaveDetalle = QStringLiteral("\\Software\\Velora\\\\DetalleRechazos");

// An empty result means the key is missing, which the tests read as "no save was remembered".
QString RememberedName()
{
    TxmlRegistry registro;
    registro.SetRootKey(HKEY_CURRENT_USER);
    if (!registro.OpenKey(ClaveDetalle, false))
        return QString();
    return registro.ReadString(QStringLiteral("FileName"));
}

// A file that cannot be opened reads as "<missing>", so a comparison tells a file never written
// apart from an empty one.
QByteArray ReadAll(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY returns only from this helper, not from the calling test, but a failed open is still
// recorded as a failure.
void WriteFile(const QString &aPath, const QByteArray &aBytes)
{
    QFile file(aPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
}

// The save dialog as a user answers it: each call takes the next answer (empty: cancel) and
// records what was proposed.
struct DialogScript
{
    QStringList Answers;
    QList<TDialogoGuardarVlr> Proposed;

    // The hook is set in the constructor and cleared in the destructor, so the script answers only
    // while the object lives. Proposed receives the dialog settings as passed in, before FileName
    // is replaced by the answer.
    DialogScript()
    {
        SetDialogoGuardarDetalles([this](QWidget *, TDialogoGuardarVlr &aDialog) {
            Proposed.append(aDialog);
            // Running out of answers cancels, so a script with no Answers tests the cancel path,
            // and a second showing after the last answer is cancelled.
            const QString answer = Answers.isEmpty() ? QString() : Answers.takeFirst();
            if (answer.isEmpty())
                return false;
            aDialog.FileName = answer;
            return true;
        });
    }
    ~DialogScript() { SetDialogoGuardarDetalles(nullptr); }
};

struct Records
{
    TMemDataSet dataSet;

    // Record 1 is "Peña" to test the ñ in the saved encoding, the rest are "Ruiz N". IMPORTE is i
    // * 10.5 and hidden, yet saved files contain it: record 2 gives 21, record 1234 gives 12957.
    explicit Records(int aCount = 2)
    {
        dataSet.AddField(QStringLiteral("CLAVE"), ftInteger);
        dataSet.AddField(QStringLiteral("NOMBRE"), ftString, 30);
        dataSet.AddField(QStringLiteral("IMPORTE"), ftFloat)->SetVisible(false);
        QVector<QVector<QVariant>> rows;
        for (int i = 1; i <= aCount; ++i)
            rows.append({i, i == 1 ? QStringLiteral("Peña") : QStringLiteral("Ruiz %1").arg(i), i * 10.5});
        dataSet.SetRows(rows);
        dataSet.Open();
    }
};

// MinWidth and MinHeight size the grid, and HelpCtx 77 is expected back as the grid's help
// context.
TMsgDlgDetails GridDetails(TDataSet *aDataSet, const QString &aFooter = QString())
{
    TMsgDlgDetails details;
    details.Caption = QStringLiteral("Rechazos de la póliza");
    details.Dataset = aDataSet;
    details.MinWidth = 400;
    details.MinHeight = 200;
    details.HelpCtx = 77;
    details.Footer = aFooter;
    return details;
}

} // namespace

class TestDetails : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gridWindowLayout();
    void confGrid_data();
    void confGrid();
    void confGridErrors_data();
    void confGridErrors();
    void countLineUnderTheGrid();
    void firstSaveProposesRechazosAndIsRemembered();
    void extensionRule_data();
    void extensionRule();
    void proposalDropsTheLastExtension();
    void saveThatCannotBeWrittenIsNotReportedAsSaved();
    void charactersOutsideWindows1252_data();
    void charactersOutsideWindows1252();
    void windows1252TextIsNotAsked();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void cancelKeepsTheWindowOpen();
    void fileThatCannotBeCreated();
    void textWindowButtons_data();
    void textWindowButtons();
    void textWindowSavesItsText();
    void textWindowTakesTheRequestedSize();
    void detailsButtonOpensTheWindows();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QStringList FErrors;
};

void TestDetails::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    TxmlRegistry registro;
    registro.SetRootKey(HKEY_CURRENT_USER);
    registro.DeleteKey(ClaveDetalle);
    FErrors.clear();
    // Error boxes are captured instead of shown, so tests can count and read them without a modal
    // window blocking.
    SetKitErrorBox([this](const QString &aMessage) { FErrors << aMessage; });
}

void TestDetails::cleanup()
{
    SetKitErrorBox(nullptr);
}

void TestDetails::gridWindowLayout()
{
    Records records;
    TDetallesForm form(nullptr);
    form.Preparar(GridDetails(&records.dataSet));
    QCOMPARE(form.windowTitle(), QStringLiteral("Rechazos de la póliza"));
    // The grid sits 8 px in from the top-left at MinWidth by MinHeight; the buttons start 8 px
    // below it (8 + 200 + 8 = 216), Guardar's right edge lines up with the grid's (8 + 400 = 408),
    // and the client area ends 8 px below the buttons.
    QCOMPARE(form.grdDetalles->geometry(), QRect(8, 8, 400, 200));
    QCOMPARE(form.grdDetalles->HelpContext(), 77);
    QCOMPARE(form.btnGuardar->y(), 216);
    QCOMPARE(form.btnGuardar->geometry().right() + 1, 408);
    QCOMPARE(form.btnAceptar->y(), 216);
    QCOMPARE(form.btnAceptar->x(), form.btnGuardar->x() - form.btnGuardar->width() - 12);
    QCOMPARE(form.ClientHeight(), 216 + form.btnGuardar->height() + 8);
    QCOMPARE(form.ClientWidth(), 421);
    QVERIFY(!form.lblFooter->isVisible());
    QVERIFY(form.grdDetalles->ReadOnly());
    QVERIFY(!form.grdDetalles->UsarScrollHrz());
    QVERIFY(form.grdDetalles->PopupMenuCtx());
    // The grid shows the dataset's visible fields; IMPORTE is hidden.
    QCOMPARE(form.grdDetalles->ColumnCount(), 2);
    QCOMPARE(form.grdDetalles->model()->data(form.grdDetalles->model()->index(0, 1)).toString(), QStringLiteral("Peña"));
    QCOMPARE(form.btnAceptar->HelpContext(), 1001);
    QCOMPARE(form.btnGuardar->HelpContext(), 1010);
}

void TestDetails::confGrid_data()
{
    QTest::addColumn<QString>("confGrid");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QVector<int>>("displayWidths");

    // Each ConfGrid entry is a triple of field name, display width and title; the listed fields
    // are shown with those titles and widths.
    QTest::newRow("two columns") << "CLAVE;10;Clave;NOMBRE;40;Nombre" << QStringList{"Clave", "Nombre"}
                                 << QVector<int>{10, 40};
    // A hidden field named there is shown.
    QTest::newRow("hidden field shown") << "IMPORTE;12;Importe" << QStringList{"CLAVE", "NOMBRE", "Importe"}
                                        << QVector<int>{11, 30, 12};
    // A list that does not split into whole triples, including one ending in a semicolon, is
    // ignored as a whole: field names as titles and default widths, 11 for the integer CLAVE and
    // the field size 30 for NOMBRE.
    QTest::newRow("not a multiple of three") << "CLAVE;10" << QStringList{"CLAVE", "NOMBRE"} << QVector<int>{11, 30};
    QTest::newRow("trailing semicolon") << "CLAVE;10;Clave;" << QStringList{"CLAVE", "NOMBRE"}
                                        << QVector<int>{11, 30};
    QTest::newRow("empty") << "" << QStringList{"CLAVE", "NOMBRE"} << QVector<int>{11, 30};
}

void TestDetails::confGrid()
{
    QFETCH(QString, confGrid);
    QFETCH(QStringList, titles);
    QFETCH(QVector<int>, displayWidths);

    Records records;
    TMsgDlgDetails details = GridDetails(&records.dataSet);
    details.ConfGrid = confGrid;
    TDetallesForm form(nullptr);
    form.Preparar(details);
    QStringList shown;
    for (int i = 0; i < form.grdDetalles->ColumnCount(); ++i)
        shown << form.grdDetalles->model()->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(shown, titles);
    // Widths are compared only after the window is exposed, with QTRY_COMPARE retrying until the
    // grid has laid out its columns.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(form.grdDetalles->DisplayWidths(), displayWidths);
}

void TestDetails::confGridErrors_data()
{
    QTest::addColumn<QString>("confGrid");
    // Unlike an incomplete list, an unknown field name or a width that is not a number makes
    // Preparar throw EVlrError.
    QTest::newRow("unknown field") << "CLAVE;10;Clave;NOEXISTE;5;X";
    QTest::newRow("width not a number") << "CLAVE;diez;Clave";
}

void TestDetails::confGridErrors()
{
    QFETCH(QString, confGrid);
    Records records;
    TMsgDlgDetails details = GridDetails(&records.dataSet);
    details.ConfGrid = confGrid;
    TDetallesForm form(nullptr);
    QVERIFY_THROWS_EXCEPTION(EVlrError, form.Preparar(details));
}

void TestDetails::countLineUnderTheGrid()
{
    Records records(1234);
    // Starting at record 500 shows that counting ends on the first record, not on the one that was
    // current.
    records.dataSet.SetRecNo(500);
    TDetallesForm form(nullptr);
    form.Preparar(GridDetails(&records.dataSet, QStringLiteral("registros rechazados")));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The count is written with a comma thousands separator before Footer, and the line sits 4 px
    // above the buttons, aligned with the grid's left edge.
    QCOMPARE(form.lblFooter->text(), QStringLiteral("1,234 registros rechazados"));
    QVERIFY(form.lblFooter->isVisible());
    QCOMPARE(form.lblFooter->y(), form.btnGuardar->y() - 4);
    QCOMPARE(form.lblFooter->x(), form.grdDetalles->x());
    // Counting went to the last record and back to the first.
    QCOMPARE(records.dataSet.RecNo(), 1);

    DialogScript dialog;
    dialog.Answers = {FDir->filePath(QStringLiteral("conteo"))};
    form.btnGuardarClick();
    // Splitting on LF leaves each CR at the end of its line; the final CR LF leaves an empty last
    // piece, hence 1234 records + empty line + count line + 1.
    const QList<QByteArray> lines = ReadAll(FDir->filePath(QStringLiteral("conteo.txt"))).split('\n');
    // 1234 records, the empty line, the count line, and nothing after the last CR LF.
    QCOMPARE(lines.size(), 1234 + 3);
    QCOMPARE(lines.at(0), QByteArray("1  Pe\xf1" "a  10.5\r"));
    // A float with no fractional part is written without decimals (12957, not 12957.0).
    QCOMPARE(lines.at(1233), QByteArray("1234  Ruiz 1234  12957\r"));
    QCOMPARE(lines.at(1234), QByteArray("\r"));
    QCOMPARE(lines.at(1235), QByteArray("1,234 registros rechazados\r"));
    QCOMPARE(lines.at(1236), QByteArray());
}

void TestDetails::firstSaveProposesRechazosAndIsRemembered()
{
    Records records;
    TDetallesForm form(nullptr);
    form.Preparar(GridDetails(&records.dataSet));
    DialogScript dialog;
    const QString folder = FDir->path();
    // The answer has no extension, so ".txt" is added, and the full path with the extension is
    // what gets remembered.
    dialog.Answers = {folder + QStringLiteral("/Rechazos")};
    form.btnGuardarClick();
    QCOMPARE(dialog.Proposed.size(), 1);
    QCOMPARE(dialog.Proposed.at(0).FileName, QStringLiteral("Rechazos"));
    QCOMPARE(dialog.Proposed.at(0).Title, QStringLiteral("Guardar en archivo"));
    const QString saved = folder + QStringLiteral("/Rechazos.txt");
    // Windows-1252, two spaces between fields (hidden ones too), CR LF, an empty last line.
    QCOMPARE(ReadAll(saved), QByteArray("1  Pe\xf1" "a  10.5\r\n2  Ruiz 2  21\r\n\r\n"));
    QCOMPARE(RememberedName(), saved);
    QVERIFY(form.VengoDeGuardar());

    // The next save proposes the same name in the same folder.
    dialog.Answers = {QStringLiteral("otro")};
    form.btnGuardarClick();
    QCOMPARE(dialog.Proposed.at(1).FileName, QStringLiteral("Rechazos"));
    // The dialog opens on the remembered file's folder, given with a trailing slash, and with the
    // first filter selected.
    QCOMPARE(dialog.Proposed.at(1).InitialDir, folder + u'/');
    QCOMPARE(dialog.Proposed.at(1).FilterIndex, 1);
    // A bare name is saved in the folder the dialog was opened on.
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/otro.txt")));
    QCOMPARE(RememberedName(), folder + QStringLiteral("/otro.txt"));
}

void TestDetails::extensionRule_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved");
    // Case-sensitive: ".TXT" is not ".txt".
    QTest::newRow("upper case") << "informe.TXT" << "informe.TXT.txt";
    QTest::newRow("already .txt") << "lista.txt" << "lista.txt";
    // ".txt" anywhere in the name is enough, not only at its end.
    QTest::newRow("inside the name") << "datos.txt.bak" << "datos.txt.bak";
    // Only the file's own name counts, not the folders it lies in.
    QTest::newRow("folder with .txt") << "mis.txtarchivos/informe" << "mis.txtarchivos/informe.txt";
}

void TestDetails::extensionRule()
{
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    // The subfolder must exist beforehand; saving into a missing folder fails, as
    // fileThatCannotBeCreated shows.
    QVERIFY(QDir(FDir->path()).mkpath(QStringLiteral("mis.txtarchivos")));
    Records records;
    TDetallesForm form(nullptr);
    form.Preparar(GridDetails(&records.dataSet));
    DialogScript dialog;
    dialog.Answers = {FDir->filePath(chosen)};
    form.btnGuardarClick();
    QVERIFY(FErrors.isEmpty());
    QCOMPARE(RememberedName(), FDir->filePath(saved));
    // Exactly one file is written across both folders, so no extra file is created beside the
    // saved one.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files).size() + QDir(FDir->filePath(QStringLiteral("mis.txtarchivos"))).entryList(QDir::Files).size(), 1);
    QVERIFY(QFileInfo::exists(FDir->filePath(saved)));
}

void TestDetails::proposalDropsTheLastExtension()
{
    Records records;
    TDetallesForm form(nullptr);
    form.Preparar(GridDetails(&records.dataSet));
    DialogScript dialog;
    dialog.Answers = {FDir->filePath(QStringLiteral("lista.txt"))};
    form.btnGuardarClick();
    form.btnGuardarClick();
    // The remembered "lista.txt" is proposed as "lista" on the next save.
    QCOMPARE(dialog.Proposed.at(1).FileName, QStringLiteral("lista"));
}

void TestDetails::saveThatCannotBeWrittenIsNotReportedAsSaved()
{
    // More records than a 16 KiB file holds, as on a full disk.
    Records records(5000);
    TDetallesForm form(nullptr);
    form.Preparar(GridDetails(&records.dataSet));
    DialogScript dialog;
    const QString target = FDir->filePath(QStringLiteral("Rechazos.txt"));
    dialog.Answers = {target};
    {
        // The limit holds only inside this block, so the retry below runs without it.
        TestFileSizeLimit limit(16 * 1024);
        QVERIFY(limit.active());
        // click() goes through the button's signal rather than calling the slot directly.
        form.btnGuardar->click();
    }
    QCOMPARE(FErrors.size(), 1);
    QVERIFY2(FErrors.at(0).contains(target), qPrintable(FErrors.at(0)));
    // The system's reason (EFBIG) is told.
    QVERIFY2(FErrors.at(0).contains(QString::fromLocal8Bit(std::strerror(EFBIG)), Qt::CaseInsensitive),
             qPrintable(FErrors.at(0)));
    // A failed write leaves no file behind, does not mark the form as saved and remembers no name.
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!form.VengoDeGuardar());
    QVERIFY(RememberedName().isEmpty());

    // With room again the same save goes through.
    dialog.Answers = {target};
    form.btnGuardar->click();
    // The error count stays at one, so the successful retry reports nothing.
    QCOMPARE(FErrors.size(), 1);
    QVERIFY(form.VengoDeGuardar());
    QVERIFY(QFileInfo(target).size() > 16 * 1024);
}

void TestDetails::charactersOutsideWindows1252_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("content");
    // Text outside Windows-1252 asks whether to save as UTF-8: Yes writes UTF-8 with a byte-order
    // mark, No writes Windows-1252 with question marks for the missing characters, Cancel writes
    // nothing.
    QTest::newRow("UTF-8 with a byte-order mark")
        << int(mbYes) << QByteArray("\xef\xbb\xbf" "\xc5\x81\xc3\xb3" "d\xc5\xba \xe6\x97\xa5\xe6\x9c\xac\r\n");
    QTest::newRow("Windows-1252 with question marks") << int(mbNo) << QByteArray("?\xf3" "d? ??\r\n");
    QTest::newRow("cancel saves nothing") << int(mbCancel) << QByteArray("<missing>");
}

void TestDetails::charactersOutsideWindows1252()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, content);
    TMsgDlgDetails details;
    details.Footer = QStringLiteral("Łódź 日本");
    TDetallesMemoForm form(nullptr);
    form.Preparar(details);
    DialogScript dialog;
    const QString target = FDir->filePath(QStringLiteral("traza.txt"));
    dialog.Answers = {target};
    QString question;
    int defaultButton = -1;
    // The driver answers each message box shown while it lives; Seen counts them, and the loop
    // notes which button is the default.
    TModalDriver<TMessageForm> driver([&](TMessageForm *aBox) {
        question = aBox->Message->text();
        for (int kind = 0; kind < MsgDlgBtnCount; ++kind) {
            QPushButton *button = aBox->Button(static_cast<TMsgDlgBtnSp>(kind));
            if (button && button->isDefault())
                defaultButton = kind;
        }
        // The row's int is cast back to a button kind, so the data doubles as the button to press.
        aBox->Button(static_cast<TMsgDlgBtnSp>(answer))->click();
    });
    form.btnGuardarClick();
    QCOMPARE(driver.Seen(), 1);
    QVERIFY2(question.contains(QStringLiteral("UTF-8")), qPrintable(question));
    QCOMPARE(defaultButton, int(mbYes));
    QCOMPARE(ReadAll(target), content);
    // Both Yes and No count as saved and remember the name; only Cancel does neither.
    QCOMPARE(form.VengoDeGuardar(), answer != mbCancel);
    QCOMPARE(RememberedName().isEmpty(), answer == mbCancel);
}

void TestDetails::windows1252TextIsNotAsked()
{
    TMsgDlgDetails details;
    details.Footer = QStringLiteral("Peña ¿€? œ");
    TDetallesMemoForm form(nullptr);
    form.Preparar(details);
    DialogScript dialog;
    const QString target = FDir->filePath(QStringLiteral("traza.txt"));
    dialog.Answers = {target};
    // Every character here exists in Windows-1252, so no question may appear; the driver would
    // cancel one, and Seen 0 proves none was shown.
    TModalDriver<TMessageForm> driver([](TMessageForm *aBox) { aBox->done(mrCancel); });
    form.btnGuardarClick();
    QCOMPARE(driver.Seen(), 0);
    QCOMPARE(ReadAll(target), QByteArray("Pe\xf1" "a \xbf\x80? \x9c\r\n"));
}

void TestDetails::overwriteQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<QByteArray>("content");

    // No shows the save dialog again, which the script cancels, so the old file stays and nothing
    // is remembered; Yes replaces it after one dialog.
    QTest::newRow("no asks again") << int(mbNo) << 2 << QByteArray("viejo");
    QTest::newRow("yes replaces") << int(mbYes) << 1 << QByteArray("1  Pe\xf1" "a  10.5\r\n2  Ruiz 2  21\r\n\r\n");
}

void TestDetails::overwriteQuestion()
{
    QFETCH(int, answer);
    QFETCH(int, dialogs);
    QFETCH(QByteArray, content);

    Records records;
    TDetallesForm form(nullptr);
    form.Preparar(GridDetails(&records.dataSet));
    const QString existing = FDir->filePath(QStringLiteral("Rechazos.txt"));
    WriteFile(existing, "viejo");
    DialogScript dialog;
    // The second showing of the dialog (after No) is cancelled.
    dialog.Answers = {existing};
    QString question;
    TModalDriver<TMessageForm> driver([&](TMessageForm *aBox) {
        question = aBox->Message->text();
        aBox->Button(static_cast<TMsgDlgBtnSp>(answer))->click();
    });
    form.btnGuardarClick();
    QCOMPARE(driver.Seen(), 1);
    // The question's carriage return shows as a line break.
    QCOMPARE(question, existing + QStringLiteral(" ya existe.\n¿Desea reemplazarlo?"));
    // The question is built with a bare CR, which the message box shows as a line break.
    QCOMPARE(DetallesVlr::PreguntaReemplazar(existing), existing + QStringLiteral(" ya existe.\r¿Desea reemplazarlo?"));
    QCOMPARE(dialog.Proposed.size(), dialogs);
    QCOMPARE(ReadAll(existing), content);
    QCOMPARE(RememberedName().isEmpty(), answer == mbNo);
}

void TestDetails::cancelKeepsTheWindowOpen()
{
    Records records;
    TDetallesForm form(nullptr);
    form.Preparar(GridDetails(&records.dataSet));
    DialogScript dialog;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.btnGuardar->click();
    QCOMPARE(dialog.Proposed.size(), 1);
    QVERIFY(form.isVisible());
    // Cancelling the save dialog neither closes the window nor sets a result.
    QCOMPARE(form.result(), int(mrNone));
    QVERIFY(!form.VengoDeGuardar());
    QVERIFY(RememberedName().isEmpty());
}

void TestDetails::fileThatCannotBeCreated()
{
    Records records;
    TDetallesForm form(nullptr);
    form.Preparar(GridDetails(&records.dataSet));
    DialogScript dialog;
    const QString missing = FDir->filePath(QStringLiteral("no/existe/Rechazos"));
    dialog.Answers = {missing};
    form.btnGuardar->click();
    // The error names the path with ".txt" added, and Open on the same missing folders throws
    // EVlrError.
    QCOMPARE(FErrors, QStringList{QStringLiteral("Error al tratar de crear: ") + missing + QStringLiteral(".txt")});
    QVERIFY(!form.VengoDeGuardar());
    QVERIFY(RememberedName().isEmpty());
    QVERIFY_THROWS_EXCEPTION(EVlrError, form.Open(missing));
}

void TestDetails::textWindowButtons_data()
{
    QTest::addColumn<bool>("showSave");
    QTest::addColumn<int>("aceptarLeft");
    // Without Guardar, Aceptar moves right into the 387 position Guardar would hold.
    QTest::newRow("with Guardar") << true << 307;
    QTest::newRow("without Guardar") << false << 387;
}

void TestDetails::textWindowButtons()
{
    QFETCH(bool, showSave);
    QFETCH(int, aceptarLeft);
    TMsgDlgDetails details;
    details.Footer = QStringLiteral("Traza\r\nlínea 2");
    details.ShowBtnGuardar = showSave;
    details.WrapText = true;
    details.ScrollBarH = true;
    TDetallesMemoForm form(nullptr);
    form.Preparar(details);
    // With Caption left empty the window is titled "Detalles técnicos".
    QCOMPARE(form.windowTitle(), QStringLiteral("Detalles técnicos"));
    QCOMPARE(form.btnAceptar->x(), aceptarLeft);
    QCOMPARE(form.btnGuardar->isVisibleTo(&form), showSave);
    if (showSave)
        QCOMPARE(form.btnGuardar->x(), 387);
    QVERIFY(form.mmTexto->isReadOnly());
    // The CR LF pairs in Footer show as single line breaks in the text.
    QCOMPARE(form.mmTexto->toPlainText(), QStringLiteral("Traza\nlínea 2"));
    QCOMPARE(form.mmTexto->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(form.mmTexto->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Calling Preparar again on the same form reapplies the wrap and scroll bar settings.
    details.WrapText = false;
    details.ScrollBarH = false;
    form.Preparar(details);
    QCOMPARE(form.mmTexto->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(form.mmTexto->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestDetails::textWindowSavesItsText()
{
    TMsgDlgDetails details;
    details.Caption = QStringLiteral("Error técnico");
    details.Footer = QStringLiteral("Año 2026\r\nÍndice €");
    details.ShowBtnGuardar = true;
    TDetallesMemoForm form(nullptr);
    form.Preparar(details);
    QCOMPARE(form.windowTitle(), QStringLiteral("Error técnico"));
    DialogScript dialog;
    dialog.Answers = {FDir->filePath(QStringLiteral("traza"))};
    form.btnGuardarClick();
    // The text window proposes "Rechazos" too, and saves in Windows-1252 with CR LF kept and one
    // CR LF added at the end.
    QCOMPARE(dialog.Proposed.at(0).FileName, QStringLiteral("Rechazos"));
    QCOMPARE(ReadAll(FDir->filePath(QStringLiteral("traza.txt"))), QByteArray("A\xf1o 2026\r\n\xcdndice \x80\r\n"));
    QCOMPARE(RememberedName(), FDir->filePath(QStringLiteral("traza.txt")));
}

void TestDetails::textWindowTakesTheRequestedSize()
{
    TMsgDlgDetails details;
    details.Footer = QStringLiteral("texto");
    details.MinWidth = 600;
    details.MinHeight = 300;
    TDetallesMemoForm form(nullptr);
    form.Preparar(details);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), QSize(600, 300));
    // The buttons keep their distance to the right and bottom edges, the text fills the rest.
    QCOMPARE(form.width() - form.btnAceptar->x(), 469 - 387);
    QCOMPARE(form.height() - form.btnAceptar->y(), 115 - 84);
    // The text keeps an 8 px margin on each side.
    QCOMPARE(form.mmTexto->width(), 600 - 16);
    QVERIFY(form.mmTexto->verticalScrollBar()->isVisible());
    QVERIFY(!form.mmTexto->horizontalScrollBar()->isVisible());
}

void TestDetails::detailsButtonOpensTheWindows()
{
    Records records;
    QStringList seen;
    // Answers each modal window once it is up and active; the box is answered again once the
    // details window it opened (the last one answered) is gone. Buttons are clicked from the event loop, so that the
    // window they open is answered too.
    QPointer<QWidget> answered;
    QTimer poll;
    // The first box clicks Details, which opens the details window; when the box is active again
    // it clicks OK. The click is queued so it runs from the event loop after act returns, letting
    // the timer find the window it opens.
    const auto act = [&](TvlrForm *aWindow) {
        if (auto *box = qobject_cast<TMessageForm *>(aWindow)) {
            const bool first = !seen.contains(QLatin1String("box"));
            seen << QStringLiteral("box");
            QMetaObject::invokeMethod(box->Button(first ? mbDetails : mbOK), "click", Qt::QueuedConnection);
            return;
        }
        if (auto *grid = qobject_cast<TDetallesForm *>(aWindow))
            seen << QStringLiteral("grid:%1").arg(grid->grdDetalles->ColumnCount());
        if (auto *memo = qobject_cast<TDetallesMemoForm *>(aWindow))
            seen << QStringLiteral("memo:") + memo->mmTexto->toPlainText();
        QMetaObject::invokeMethod(aWindow, "accept", Qt::QueuedConnection);
    };
    connect(&poll, &QTimer::timeout, this, [&] {
        // answered stops the same window being answered twice; after the details window closes the
        // box differs from answered, so it is answered a second time.
        auto *window = qobject_cast<TvlrForm *>(QApplication::activeModalWidget());
        if (!window || window == answered || !window->isVisible())
            return;
        answered = window;
        act(window);
    });
    poll.start(5);
    // MessageDlgSp reads the global MsgDlgDetails: with only Footer the details button opens the
    // text window, with a Dataset the grid. It is reset at the end so later tests start without
    // it.
    MsgDlgDetails = TMsgDlgDetails();
    MsgDlgDetails.Footer = QStringLiteral("traza");
    QCOMPARE(MessageDlgSp(nullptr, QStringLiteral("Falló"), mtError, QString(), {mbOK, mbDetails}, mbOK, mbOK, 0),
             int(mrOk));
    QCOMPARE(seen, (QStringList{"box", "memo:traza", "box"}));

    MsgDlgDetails = GridDetails(&records.dataSet);
    seen.clear();
    QCOMPARE(MessageDlgSp(nullptr, QStringLiteral("Hay rechazos"), mtError, QString(), {mbOK, mbDetails}, mbOK,
                          mbOK, 0),
             int(mrOk));
    QCOMPARE(seen, (QStringList{"box", "grid:2", "box"}));
    MsgDlgDetails = TMsgDlgDetails();
}

QTEST_MAIN(TestDetails)
#include "tst_details.moc"
