// The grid window over a real query dataset that the embedded engine reads from a temp folder.
#include "DAIBCDataSet.h"
#include "DAIBCDatabase.h"
#include "DBGridVlr.h"
#include "DetallesFrm.h"
#include "FbClient.h"
#include "VlrError.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Test class whose initTestCase builds one database file for the whole class; the slot reads it
// through a dataset, and cleanupTestCase releases the connection before the folder that holds the
// file.
class TestDetailsFb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void countLineAndFileOf1234Records();

private:
    void Prepare();

    // Owns the temporary folder that holds the database file and the saved text file; it is reset
    // after FDb so the connection lets go of the file before the folder is removed.
    std::unique_ptr<QTemporaryDir> FDir;
    // The connection the test slot reads through; it is opened in Prepare only after a separate
    // connection has created the file and its table.
    std::unique_ptr<TvlrDADatabase> FDb;
};

void TestDetailsFb::initTestCase()
{
    // Database calls report failure by throwing EVlrError; catching it here turns a setup failure
    // into a failed test with the engine's message. Prepare stays a separate void method so that
    // its QVERIFY ends only Prepare.
    try {
        Prepare();
    } catch (const EVlrError &error) {
        QFAIL(qPrintable(error.message()));
    }
}

void TestDetailsFb::Prepare()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    const QString path = FDir->filePath(QStringLiteral("rechazos.fdb"));
    {
        // A separate connection creates the file and the table and is closed at the end of this
        // block, before FDb opens the same file.
        TvlrDADatabase creator;
        creator.SetDBName(path);
        creator.CreateDatabase();
        creator.ExecSQL(QStringLiteral("CREATE TABLE RECHAZOS (ID INTEGER NOT NULL PRIMARY KEY, MOTIVO VARCHAR(40),"
                                       " IMPORTE NUMERIC(15,2))"));
        creator.Close();
    }
    FDb = std::make_unique<TvlrDADatabase>();
    FDb->SetDBName(path);
    FDb->Open();
    // A PSQL block, sent with its ":I" as it is.
    FbTransaction transaction(FDb->Attachment());
    transaction.start();
    FbStatement fill(FDb->Attachment(), transaction);
    // The block inserts IDs 1 to 1234, with MOTIVO 'Motivo N' and IMPORTE N * 1.5. The last row is
    // 1234, 'Motivo 1234', 1851.00, which the checks on the saved file expect.
    fill.prepare(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 1234) DO BEGIN"
                                " INSERT INTO RECHAZOS VALUES (:I, 'Motivo ' || :I, :I * 1.5); I = I + 1; END END"),
                 false);
    fill.execute();
    // The rows are committed here, so the dataset opened in the test slot reads all 1234 of them.
    transaction.commit();
}

void TestDetailsFb::cleanupTestCase()
{
    // The connection goes before the folder, the reverse of the order in which they were created.
    FDb.reset();
    FDir.reset();
}

void TestDetailsFb::countLineAndFileOf1234Records()
{
    TvlrDADataset dataSet;
    dataSet.SetConnection(FDb.get());
    dataSet.SetSQL({QStringLiteral("SELECT ID, MOTIVO, IMPORTE FROM RECHAZOS ORDER BY ID")});
    dataSet.Open();

    TMsgDlgDetails details;
    details.Dataset = &dataSet;
    // Only ID and MOTIVO are configured, and column 1's header reads "Motivo". The saved file
    // below still carries IMPORTE.
    details.ConfGrid = QStringLiteral("ID;8;Clave;MOTIVO;30;Motivo");
    details.MinWidth = 360;
    details.MinHeight = 160;
    details.Footer = QStringLiteral("registros rechazados");
    TDetallesForm form(nullptr);
    form.Preparar(details);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The footer puts the record count, with a thousands separator, in front of the Footer text.
    QCOMPARE(form.lblFooter->text(), QStringLiteral("1,234 registros rechazados"));
    // All 1234 rows reach the grid's model, not just a first batch.
    QCOMPARE(form.grdDetalles->model()->rowCount(), 1234);
    QCOMPARE(form.grdDetalles->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Motivo"));
    // Row 1233 is the last row, counting from zero, and column 1 is MOTIVO, so the expected value
    // is the MOTIVO of ID 1234.
    QCOMPARE(form.grdDetalles->model()->data(form.grdDetalles->model()->index(1233, 1)).toString(),
             QStringLiteral("Motivo 1234"));

    // This replaces the save dialog with a callback that fills in a name inside the temp folder
    // and returns true, as a confirming user would. It is reset to nullptr right after the save.
    SetDialogoGuardarDetalles([&](QWidget *, TDialogoGuardarVlr &aDialog) {
        aDialog.FileName = FDir->filePath(QStringLiteral("Rechazos"));
        return true;
    });
    form.btnGuardarClick();
    SetDialogoGuardarDetalles(nullptr);
    // The name was given without an extension; the file on disk carries ".txt".
    QFile file(FDir->filePath(QStringLiteral("Rechazos.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The count is 1234 data lines, one blank line, the footer line, and the empty piece that
    // split leaves after the final '\n': 1234 + 3.
    QCOMPARE(lines.size(), 1234 + 3);
    // Fields are separated by two spaces, IMPORTE has two decimals, and each line ends in CR LF,
    // so every piece split on '\n' keeps its '\r'.
    QCOMPARE(lines.at(0), QByteArray("1  Motivo 1  1.50\r"));
    QCOMPARE(lines.at(1233), QByteArray("1234  Motivo 1234  1851.00\r"));
    QCOMPARE(lines.at(1234), QByteArray("\r"));
    QCOMPARE(lines.at(1235), QByteArray("1,234 registros rechazados\r"));
}

QTEST_MAIN(TestDetailsFb)
#include "tst_details_fb.moc"
