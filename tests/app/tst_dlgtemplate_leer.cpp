// The template's record read by identifier, on a real database the embedded engine creates.
#include "DAIBCDataSet.h"
#include "DAIBCDatabase.h"
#include "DlgTemplateFrm.h"
#include "VlrError.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The reading needs no creation step (and so no context menus).
class TDialogoLectura : public TDlgTemplateForm
{
public:
    using TDlgTemplateForm::LeerElemento;
};

} // namespace

// Reads records through LeerElemento from a database file that initTestCase creates in a temporary
// folder and that every test of the class shares.
class TstDlgTemplateLeer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    // Declared after FDir, so it is destroyed first and the database is gone before the folder is
    // removed; cleanupTestCase also releases it explicitly.
    std::unique_ptr<TvlrDADatabase> FDb;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void leerElemento_data();
    void leerElemento();
    void errorsReachTheCaller();
};

void TstDlgTemplateLeer::initTestCase()
{
    QVERIFY(FDir.isValid());
    FDb = std::make_unique<TvlrDADatabase>();
    FDb->SetDBName(FDir.filePath("elementos.fdb"));
    FDb->CreateDatabase();
    // One table with two rows, identifiers 1 and 7, that the read tests look up.
    FDb->ExecSQL("CREATE TABLE ARTICULOS (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30))");
    FDb->ExecSQL("INSERT INTO ARTICULOS VALUES (1, 'Tornillo')");
    FDb->ExecSQL("INSERT INTO ARTICULOS VALUES (7, 'Tuerca')");
}

void TstDlgTemplateLeer::cleanupTestCase()
{
    FDb.reset();
}

void TstDlgTemplateLeer::leerElemento_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("nombre");

    QTest::newRow("found") << QList<int>{7} << true << "Tuerca";
    QTest::newRow("not found") << QList<int>{99} << false << "";
    // The dataset is closed and read again for each identifier.
    QTest::newRow("found after another") << QList<int>{1, 7} << true << "Tuerca";
    // After a found record, a miss must leave the name empty, so no field value of the earlier
    // record survives the new read.
    QTest::newRow("not found after a found one") << QList<int>{1, -1} << false << "";
}

void TstDlgTemplateLeer::leerElemento()
{
    QFETCH(QList<int>, ids);
    QFETCH(bool, found);
    QFETCH(QString, nombre);

    TDialogoLectura dialogo;
    TvlrDADataset articulo;
    articulo.SetConnection(FDb.get());
    articulo.SetSQL({"SELECT ID, NOMBRE FROM ARTICULOS", "WHERE ID = :ID_ARTICULO"});
    // Starts as the opposite of the expected result, so the check fails if the loop assigned
    // nothing.
    bool result = !found;
    for (int id : ids)
        result = dialogo.LeerElemento(&articulo, id);
    QCOMPARE(result, found);
    // The dataset stays open even when no record matched, holding zero rows.
    QVERIFY(articulo.Active());
    QCOMPARE(articulo.RecordCount(), found ? 1 : 0);
    QCOMPARE(articulo.FieldByName("NOMBRE")->AsString(), nombre);
    // The parameter holds the last identifier read, not the first.
    QCOMPARE(articulo.ParamByName("ID_ARTICULO")->Value(), QVariant(ids.last()));
}

void TstDlgTemplateLeer::errorsReachTheCaller()
{
    TDialogoLectura dialogo;
    TvlrDADataset articulo;
    articulo.SetConnection(FDb.get());

    // No parameter to take the identifier.
    articulo.SetSQL({"SELECT ID FROM ARTICULOS"});
    // Without a parameter in the SQL, LeerElemento throws EVlrError.
    QVERIFY_THROWS_EXCEPTION(EVlrError, dialogo.LeerElemento(&articulo, 1));

    // ARTICULO is a table initTestCase never created; the engine's message reaches the caller
    // inside the EVlrError.
    articulo.SetSQL({"SELECT ID FROM ARTICULO WHERE ID = :ID"});
    try {
        dialogo.LeerElemento(&articulo, 1);
        QFAIL("no error");
    } catch (const EVlrError &error) {
        QVERIFY2(error.message().contains("Table unknown"), qPrintable(error.message()));
    }
    // After the failed read the dataset is left closed.
    QVERIFY(!articulo.Active());
}

QTEST_MAIN(TstDlgTemplateLeer)
#include "tst_dlgtemplate_leer.moc"
