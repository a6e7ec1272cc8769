// The query dataset against real databases that the embedded engine creates in a temp folder.
#include "../support/ErrorMessage.h"
#include "DAIBCDataSet.h"
#include "DAIBCDatabase.h"
#include "FbClient.h"
#include "VlrError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>


// Fixture for the tests below: initTestCase builds one template database, init gives each test its
// own copy opened in FDb, and cleanup releases both, so anything a test writes, committed or not,
// never reaches the next test.
class TstDataSetFb : public QObject
{
    Q_OBJECT

private:
    // Folder holding the template file; it lives for the whole run so that every init can copy
    // from it.
    std::unique_ptr<QTemporaryDir> FPlantilla;
    // Per-test folder holding the copy; cleanup resets it only after FDb, so the connection is
    // gone before the folder and its file are removed.
    std::unique_ptr<QTemporaryDir> FDir;
    // Connection shared by the helpers and tests; Query binds every dataset to it.
    std::unique_ptr<TvlrDADatabase> FDb;

    // A dataset on the test database.
    std::unique_ptr<TvlrDADataset> Query(const QString &aSQL)
    {
        // The dataset is only bound and given its text, not opened, so callers can still set
        // options, parameters and handlers before Open.
        auto ds = std::make_unique<TvlrDADataset>();
        ds->SetConnection(FDb.get());
        ds->SetSQL({aSQL});
        return ds;
    }

    // A value as another transaction sees it (committed data only), or as the default transaction
    // sees it when aSameTransaction.
    QVariant Scalar(const QString &aSQL, bool aSameTransaction = false)
    {
        // Runs in the dataset's own default transaction, so it sees rows that Post sent but nobody
        // committed; tests use it to check what a post did.
        if (aSameTransaction) {
            FbStatement st(FDb->Attachment(), FDb->DefaultTransaction()->Handle());
            st.prepare(aSQL);
            st.execute();
            return st.fetch() ? st.value(0) : QVariant();
        }
        // A second transaction on the same attachment sees only committed rows, which tells
        // committed changes apart from pending ones.
        FbTransaction other(FDb->Attachment());
        other.start();
        FbStatement st(FDb->Attachment(), other);
        st.prepare(aSQL);
        st.execute();
        // No row gives an invalid QVariant, which callers check with isNull.
        const QVariant value = st.fetch() ? st.value(0) : QVariant();
        st.closeCursor();
        return value;
    }

    // Tests call this before an ALTER so the work pending in the default transaction is committed
    // first; with no active transaction it does nothing.
    void Commit()
    {
        if (FDb->DefaultTransaction()->InTransaction())
            FDb->DefaultTransaction()->Commit();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensTypedRowsWithParameters();
    void defaultValuesAreReadOnceForOneSelect();
    void defaultValuesWithoutTheCacheAreReadEveryOpen();
    void defaultValuesCacheComparesTheExactText_data();
    void defaultValuesCacheComparesTheExactText();
    void insertedRecordKeepsItsPlace();
    void postRunsTheStatementsInTheTransaction();
    void refreshAfterPost_data();
    void refreshAfterPost();
    void legacyFilterCall_data();
    void legacyFilterCall();
    void badInput_data();
    void badInput();
    void missingStatementKeepsTheEdit();
    void databaseClosesItsDatasets();
    void parameterByIndex();
    void handlersRunBeforeTheAddedSteps();
    void options_data();
    void options();
    void detailTakesParametersFromItsMaster();
    void locateComparesNoneTextAsShown();
};

// The template has CLIENTES with defaults on NOMBRE, SALDO and ALTA, a trigger on VERSION and
// three rows with IDs 1 to 3.
void TstDataSetFb::initTestCase()
{
    // Built once; each test gets a copy of the file, which is much quicker than creating a database.
    FPlantilla = std::make_unique<QTemporaryDir>();
    QVERIFY(FPlantilla->isValid());
    TvlrDADatabase db;
    db.SetDBName(FPlantilla->filePath("plantilla.fdb"));
    db.CreateDatabase();
    db.ExecSQL("CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY,"
               " NOMBRE VARCHAR(40) DEFAULT 'Sin nombre', SALDO NUMERIC(15,2) DEFAULT 0,"
               " ALTA DATE DEFAULT CURRENT_DATE, NOTAS VARCHAR(200), VERSION INTEGER DEFAULT 0)");
    // On insert VERSION starts at its default 0 and becomes 0 + 1 = 1; each update adds one more,
    // so one update of row 2 leaves it at 2, which refreshAfterPost relies on.
    db.ExecSQL("CREATE TRIGGER CLIENTES_VERSION FOR CLIENTES BEFORE INSERT OR UPDATE AS"
               " BEGIN NEW.VERSION = COALESCE(NEW.VERSION, 0) + 1; END");
    db.ExecSQL("INSERT INTO CLIENTES (ID, NOMBRE, SALDO) VALUES (1, 'Ana', 10.50)");
    db.ExecSQL("INSERT INTO CLIENTES (ID, NOMBRE, SALDO) VALUES (2, 'Beto', 0)");
    db.ExecSQL("INSERT INTO CLIENTES (ID, NOMBRE, SALDO) VALUES (3, 'Carla', -3.25)");
    // Closed so that init can copy the file.
    db.Close();
}

void TstDataSetFb::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // A failed copy stops the test here, before any dataset touches a missing file.
    QVERIFY(QFile::copy(FPlantilla->filePath("plantilla.fdb"), FDir->filePath("prueba.fdb")));
    FDb = std::make_unique<TvlrDADatabase>();
    FDb->SetDBName(FDir->filePath("prueba.fdb"));
    FDb->Open();
}

void TstDataSetFb::cleanup()
{
    // Order matters: the connection goes first, then the folder that holds its file.
    FDb.reset();
    FDir.reset();
}

void TstDataSetFb::opensTypedRowsWithParameters()
{
    auto ds = Query("SELECT ID, NOMBRE, SALDO, ALTA, NOTAS, VERSION FROM CLIENTES WHERE ID >= :DESDE ORDER BY ID");
    QVERIFY(!ds->AutoCommit());
    QVERIFY(ds->Options().SetEmptyStrToNull && ds->Options().DefaultValues && ds->Options().DeferredBlobRead);
    // The single :DESDE placeholder becomes exactly one parameter.
    QCOMPARE(ds->Params()->Count(), 1);

    // The lookup ignores case: "desde" finds DESDE.
    ds->ParamByName("desde")->SetAsInteger(2);
    ds->Open();
    // Opening starts the default transaction, and with AutoCommit off it stays open after the
    // fetch.
    QVERIFY(FDb->DefaultTransaction()->InTransaction());
    // DESDE = 2 keeps IDs 2 and 3, and the cursor starts on Beto.
    QCOMPARE(ds->RecordCount(), 2);
    QCOMPARE(ds->FieldByName("ID")->DataType(), ftInteger);
    QCOMPARE(ds->FieldByName("NOMBRE")->DataType(), ftString);
    QCOMPARE(ds->FieldByName("NOMBRE")->Size(), 40);
    // NUMERIC(15,2) is typed as ftBCD, yet AsFloat and Locate below still take plain doubles.
    QCOMPARE(ds->FieldByName("SALDO")->DataType(), ftBCD);
    QCOMPARE(ds->FieldByName("ALTA")->DataType(), ftDate);
    QCOMPARE(ds->FieldByName("NOMBRE")->AsString(), QString("Beto"));
    QVERIFY(ds->FieldByName("NOTAS")->IsNull());
    // Locate moves the cursor, so the SALDO read next is Carla's -3.25.
    QVERIFY(ds->Locate("NOMBRE", "carla", loCaseInsensitive));
    QCOMPARE(ds->FieldByName("SALDO")->AsFloat(), -3.25);
    QVERIFY(ds->Locate("SALDO", -3.25));
    // ALTA was filled by the server's CURRENT_DATE default when the template rows were inserted.
    QCOMPARE(ds->FieldByName("ALTA")->Value().toDate(), QDate::currentDate());

    int index = 99;
    // SALDO is the third column, so index becomes 2; a name that is not found leaves the out value
    // untouched, as the next two checks show.
    QVERIFY(ds->FieldExist("saldo", index));
    QCOMPARE(index, 2);
    QVERIFY(!ds->FieldExist("NADA", index));
    QCOMPARE(index, 2);
    QCOMPARE(ds->GetFieldIndex("NADA"), -1);

    // Rows are fetched again at each open, with the parameters of that moment.
    ds->Close();
    // Close drops the fields, so the next Open builds them again from the server's description.
    QCOMPARE(ds->FieldCount(), 0);
    ds->ParamByName("DESDE")->SetAsInteger(1);
    ds->Open();
    QCOMPARE(ds->RecordCount(), 3);
    QCOMPARE(ds->FieldByName("NOMBRE")->AsString(), QString("Ana"));
}

// Defaults are asked of the server on the first open of a select text, saved by Close, and reused
// by later opens of the same text.
void TstDataSetFb::defaultValuesAreReadOnceForOneSelect()
{
    // OBS exists only so that dropping it later leaves a saved default with no field.
    FDb->ExecSQL("ALTER TABLE CLIENTES ADD OBS VARCHAR(10) DEFAULT 'x'");
    auto ds = Query("SELECT * FROM CLIENTES");
    ds->Open();
    // DefaultValues set after Open means this open asked the server.
    QVERIFY(ds->Options().DefaultValues);
    QCOMPARE(ds->FieldByName("NOMBRE")->DefaultExpression(), QString("'Sin nombre'"));
    QCOMPARE(ds->FieldByName("SALDO")->DefaultExpression(), QString("0"));
    QCOMPARE(ds->FieldByName("ALTA")->DefaultExpression(), QString("CURRENT_DATE"));
    QCOMPARE(ds->FieldByName("OBS")->DefaultExpression(), QString("'x'"));
    QCOMPARE(ds->FieldByName("NOTAS")->DefaultExpression(), QString());
    // Nothing is saved until the dataset closes.
    QVERIFY(!ds->DefaultValuesBuffer()->DefaultsGuardados());
    ds->Close();
    QVERIFY(ds->DefaultValuesBuffer()->DefaultsGuardados());

    // The server's default changes; the same select reopened keeps the saved one and does not ask.
    Commit();
    FDb->ExecSQL("ALTER TABLE CLIENTES ALTER NOMBRE SET DEFAULT 'Otro'");
    ds->Open();
    // The saved defaults were used, so DefaultValues is off and NOMBRE keeps 'Sin nombre' although
    // the server now says 'Otro'.
    QVERIFY(!ds->Options().DefaultValues);
    QCOMPARE(ds->FieldByName("NOMBRE")->DefaultExpression(), QString("'Sin nombre'"));
    QCOMPARE(ds->FieldByName("ALTA")->DefaultExpression(), QString("CURRENT_DATE"));
    // A new record starts with the literal defaults.
    ds->Append();
    QCOMPARE(ds->FieldByName("NOMBRE")->AsString(), QString("Sin nombre"));
    QCOMPARE(ds->FieldByName("SALDO")->AsFloat(), 0.0);
    ds->Cancel();
    ds->Close();

    // Another select text starts over: the server is asked again.
    ds->SetSQL({"SELECT * FROM CLIENTES ORDER BY ID"});
    ds->Open();
    QVERIFY(ds->Options().DefaultValues);
    QCOMPARE(ds->FieldByName("NOMBRE")->DefaultExpression(), QString("'Otro'"));
    ds->Close();

    // The select's fields change under the same text: a saved name without field is skipped.
    Commit();
    FDb->ExecSQL("ALTER TABLE CLIENTES DROP OBS");
    // Same text as the saved one, so the cache is used; OBS is in the saved list but no longer a
    // field, and the open still succeeds with three rows.
    ds->Open();
    QVERIFY(!ds->Options().DefaultValues);
    QCOMPARE(ds->FindField("OBS"), nullptr);
    QCOMPARE(ds->FieldByName("NOMBRE")->DefaultExpression(), QString("'Otro'"));
    QCOMPARE(ds->RecordCount(), 3);
}

void TstDataSetFb::defaultValuesWithoutTheCacheAreReadEveryOpen()
{
    auto ds = Query("SELECT ID, NOMBRE FROM CLIENTES");
    // With the cache off, Close saves nothing and every Open asks the server again.
    ds->SetDefaultValuesVlr(false);
    ds->Open();
    QCOMPARE(ds->FieldByName("NOMBRE")->DefaultExpression(), QString("'Sin nombre'"));
    ds->Close();
    QVERIFY(!ds->DefaultValuesBuffer()->DefaultsGuardados());
    Commit();
    FDb->ExecSQL("ALTER TABLE CLIENTES ALTER NOMBRE SET DEFAULT 'Otro'");
    ds->Open();
    QVERIFY(ds->Options().DefaultValues);
    QCOMPARE(ds->FieldByName("NOMBRE")->DefaultExpression(), QString("'Otro'"));
}

// The cache key is the exact select text: one extra space, a trailing space, other letter case or
// a split into two lines each counts as a different select.
void TstDataSetFb::defaultValuesCacheComparesTheExactText_data()
{
    QTest::addColumn<QStringList>("again");
    QTest::addColumn<bool>("askedAgain");

    QTest::newRow("same text") << QStringList{"SELECT ID, NOMBRE FROM CLIENTES"} << false;
    QTest::newRow("one more space") << QStringList{"SELECT ID,  NOMBRE FROM CLIENTES"} << true;
    QTest::newRow("trailing space") << QStringList{"SELECT ID, NOMBRE FROM CLIENTES "} << true;
    QTest::newRow("other letter case") << QStringList{"select ID, NOMBRE FROM CLIENTES"} << true;
    // Two lines differ from the one-line text even though the server would read both the same way.
    QTest::newRow("split in two lines") << QStringList{"SELECT ID, NOMBRE", "FROM CLIENTES"} << true;
}

void TstDataSetFb::defaultValuesCacheComparesTheExactText()
{
    QFETCH(QStringList, again);
    QFETCH(bool, askedAgain);

    auto ds = Query("SELECT ID, NOMBRE FROM CLIENTES");
    ds->Open();
    ds->Close();
    QVERIFY(ds->DefaultValuesBuffer()->DefaultsGuardados());
    Commit();
    FDb->ExecSQL("ALTER TABLE CLIENTES ALTER NOMBRE SET DEFAULT 'Otro'");
    ds->SetSQL(again);
    ds->Open();
    // Asked again means DefaultValues is set and the server's new 'Otro' is shown; the same text
    // keeps the saved 'Sin nombre'.
    QCOMPARE(ds->Options().DefaultValues, askedAgain);
    QCOMPARE(ds->FieldByName("NOMBRE")->DefaultExpression(), askedAgain ? QString("'Otro'") : QString("'Sin nombre'"));
}

void TstDataSetFb::insertedRecordKeepsItsPlace()
{
    auto ds = Query("SELECT ID, NOMBRE FROM CLIENTES ORDER BY ID");
    ds->SetSQLInsert({"INSERT INTO CLIENTES (ID, NOMBRE) VALUES (:ID, :NOMBRE)"});
    ds->Open();
    // The cursor is on Beto, record 2, when Insert runs.
    ds->Next();
    ds->Insert();
    ds->FieldByName("ID")->SetValue(7);
    ds->FieldByName("NOMBRE")->SetValue("Nuevo");
    ds->Post();
    // Where it was inserted: before the record that was current, which moves down one.
    QCOMPARE(ds->RecNo(), 2);
    QCOMPARE(ds->FieldByName("NOMBRE")->AsString(), QString("Nuevo"));
    QStringList order;
    for (ds->First(); !ds->Eof(); ds->Next())
        order << ds->FieldByName("NOMBRE")->AsString();
    QCOMPARE(order, (QStringList{"Ana", "Nuevo", "Beto", "Carla"}));
    QCOMPARE(ds->RecordCount(), 4);
}

void TstDataSetFb::postRunsTheStatementsInTheTransaction()
{
    auto ds = Query("SELECT ID, NOMBRE, SALDO, NOTAS FROM CLIENTES ORDER BY ID");
    // :OLD_ID takes the field's value from before the edit and :ID the new one, so changing ID
    // from 1 to 10 still finds row 1.
    ds->SetSQLUpdate({"UPDATE CLIENTES SET ID = :ID, NOMBRE = :NOMBRE, NOTAS = :NOTAS", "WHERE ID = :OLD_ID"});
    ds->SetSQLInsert({"INSERT INTO CLIENTES (ID, NOMBRE, SALDO, NOTAS) VALUES (:ID, :NOMBRE, :SALDO, :NOTAS)"});
    ds->SetSQLDelete({"DELETE FROM CLIENTES WHERE ID = :OLD_ID"});
    ds->Open();

    // The key itself changes: the statement finds the row by its old value.
    ds->Edit();
    ds->FieldByName("ID")->SetValue(10);
    ds->FieldByName("NOMBRE")->SetValue("Ana María");
    // SetEmptyStrToNull is on by default, so this empty text is sent as NULL.
    ds->FieldByName("NOTAS")->SetValue("");
    ds->Post();
    // Checked in the same transaction, because nothing has been committed yet.
    QCOMPARE(Scalar("SELECT NOMBRE FROM CLIENTES WHERE ID = 10", true).toString(), QString("Ana María"));
    QCOMPARE(Scalar("SELECT COUNT(*) FROM CLIENTES WHERE ID = 1", true).toInt(), 0);
    // An empty string goes to the server as NULL, and the record keeps it so.
    QCOMPARE(Scalar("SELECT COUNT(*) FROM CLIENTES WHERE ID = 10 AND NOTAS IS NULL", true).toInt(), 1);
    QVERIFY(ds->FieldByName("NOTAS")->IsNull());

    ds->Append();
    ds->FieldByName("ID")->SetValue(20);
    ds->FieldByName("NOMBRE")->SetValue("Dora");
    ds->FieldByName("SALDO")->SetValue(7.25);
    ds->Post();
    // Three rows plus the appended one make 4.
    QCOMPARE(ds->RecordCount(), 4);
    QCOMPARE(Scalar("SELECT SALDO FROM CLIENTES WHERE ID = 20", true).toString(), QString("7.25"));

    QVERIFY(ds->Locate("ID", 2));
    ds->Delete();
    // Delete runs the delete statement and drops the row from the dataset: 4 - 1 = 3.
    QCOMPARE(ds->RecordCount(), 3);
    QCOMPARE(Scalar("SELECT COUNT(*) FROM CLIENTES WHERE ID = 2", true).toInt(), 0);

    // Nothing is committed: another transaction still sees the old rows, and a rollback undoes it all.
    QCOMPARE(Scalar("SELECT COUNT(*) FROM CLIENTES WHERE ID IN (1, 2)").toInt(), 2);
    QVERIFY(Scalar("SELECT NOMBRE FROM CLIENTES WHERE ID = 20").isNull());
    // The rollback undoes the update, the insert and the delete together: back to three rows with
    // Ana at ID 1.
    FDb->DefaultTransaction()->Rollback();
    QCOMPARE(Scalar("SELECT COUNT(*) FROM CLIENTES").toInt(), 3);
    QCOMPARE(Scalar("SELECT NOMBRE FROM CLIENTES WHERE ID = 1").toString(), QString("Ana"));
}

void TstDataSetFb::refreshAfterPost_data()
{
    // A re-read after Post happens only with a non-blank refresh statement and the flag on; every
    // other row keeps the version loaded at open.
    QTest::addColumn<QString>("refreshSQL");
    QTest::addColumn<bool>("refreshAfterPost");
    QTest::addColumn<int>("shownVersion");

    const QString refresh = "SELECT VERSION, NOMBRE FROM CLIENTES WHERE ID = :ID";
    QTest::newRow("refresh statement") << refresh << true << 2;
    QTest::newRow("switched off") << refresh << false << 1;
    QTest::newRow("no refresh statement") << QString() << true << 1;
    // A statement made only of spaces counts as none.
    QTest::newRow("blank refresh statement") << QString("  ") << true << 1;
}

void TstDataSetFb::refreshAfterPost()
{
    QFETCH(QString, refreshSQL);
    QFETCH(bool, refreshAfterPost);
    QFETCH(int, shownVersion);

    auto ds = Query("SELECT ID, NOMBRE, VERSION FROM CLIENTES WHERE ID = 2");
    ds->SetSQLUpdate({"UPDATE CLIENTES SET NOMBRE = :NOMBRE WHERE ID = :OLD_ID"});
    ds->SetSQLRefresh({refreshSQL});
    ds->SetRefreshAfterPost(refreshAfterPost);
    int seenByHandler = -1;
    // The handler records VERSION as AfterPost sees it, which shows whether the re-read came
    // before it.
    ds->SetHandler(TDataSetHook::AfterPost,
                   [&](TDataSet &aDs) { seenByHandler = aDs.FieldByName("VERSION")->AsInteger(); });
    ds->Open();
    // Row 2 was inserted once, so the trigger left VERSION at 1.
    QCOMPARE(ds->FieldByName("VERSION")->AsInteger(), 1);

    ds->Edit();
    ds->FieldByName("NOMBRE")->SetValue("Roberto");
    ds->Post();
    // The trigger raised the version on the server; only a re-read shows it, before the handler runs.
    QCOMPARE(Scalar("SELECT VERSION FROM CLIENTES WHERE ID = 2", true).toInt(), 2);
    QCOMPARE(ds->FieldByName("VERSION")->AsInteger(), shownVersion);
    QCOMPARE(seenByHandler, shownVersion);
    QCOMPARE(ds->FieldByName("NOMBRE")->AsString(), QString("Roberto"));
}

void TstDataSetFb::legacyFilterCall_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QStringList>("calls");

    // Open, Next, Last and an Append that is cancelled.
    QTest::newRow("three records") << "ID > 0" << true
                                   << QStringList{"filtro:1", "scroll", "filtro:2", "scroll", "filtro:3", "scroll",
                                                  "filtro:", "scroll"};
    // With no rows the callback never runs; only the scroll handler does.
    QTest::newRow("empty") << "ID < 0" << true << QStringList{"scroll", "scroll", "scroll"};
    QTest::newRow("switched off") << "ID > 0" << false << QStringList{"scroll", "scroll", "scroll", "scroll"};
}

void TstDataSetFb::legacyFilterCall()
{
    QFETCH(QString, where);
    QFETCH(bool, legacy);
    QFETCH(QStringList, calls);

    auto ds = Query("SELECT ID FROM CLIENTES WHERE " + where + " ORDER BY ID");
    // With the legacy call switched off, OnFilterRecord is not called at all.
    ds->SetLegacyFilterRecord(legacy);
    QStringList seen;
    ds->SetOnFilterRecord([&](TDataSet &aDs, bool &aAccept) {
        aAccept = false; // ignored: every record stays
        seen << "filtro:" + aDs.FieldByName("ID")->AsString();
    });
    ds->SetHandler(TDataSetHook::AfterScroll, [&](TDataSet &) { seen << "scroll"; });
    ds->Open();
    ds->Next();
    ds->Last();
    ds->Append();
    ds->Cancel();
    QCOMPARE(seen, calls);
    // The callback's rejection has no effect: ID > 0 keeps all 3 rows.
    QCOMPARE(ds->RecordCount(), where == "ID > 0" ? 3 : 0);
}

void TstDataSetFb::badInput_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("param");
    // Part of the server's own message that the raised error must contain.
    QTest::addColumn<QString>("firebirdSays");

    QTest::newRow("invalid SQL") << "SELEC ID FROM CLIENTES" << QVariant() << "Token unknown";
    QTest::newRow("unknown table") << "SELECT ID FROM NADA" << QVariant() << "Table unknown";
    QTest::newRow("unknown column") << "SELECT ID, FALTA FROM CLIENTES" << QVariant() << "Column unknown";
    QTest::newRow("type mismatch in a parameter") << "SELECT ID FROM CLIENTES WHERE ID = :ID"
                                                  << QVariant("uno") << "conversion error";
}

void TstDataSetFb::badInput()
{
    QFETCH(QString, sql);
    QFETCH(QVariant, param);
    QFETCH(QString, firebirdSays);

    auto ds = Query(sql);
    // Only the parameter row has a placeholder; "uno" into the integer :ID makes the open fail
    // with a conversion error.
    if (ds->Params()->Count() > 0)
        ds->SetParamValue(0, param);
    // MensajeDeError runs the call and returns the text of the error it raised, which QVERIFY2
    // prints on failure.
    const QString message = MensajeDeError([&] { ds->Open(); });
    QVERIFY2(message.contains(firebirdSays, Qt::CaseInsensitive), qPrintable(message));
    // A failed open leaves the dataset closed and without fields, so the same object can be opened
    // again.
    QVERIFY(!ds->Active());
    QCOMPARE(ds->FieldCount(), 0);

    // The same dataset opens once its text is right.
    ds->SetSQL({"SELECT ID FROM CLIENTES"});
    ds->Open();
    QCOMPARE(ds->RecordCount(), 3);
}

void TstDataSetFb::missingStatementKeepsTheEdit()
{
    auto ds = Query("SELECT ID, NOMBRE FROM CLIENTES ORDER BY ID");
    ds->Open();
    ds->Edit();
    ds->FieldByName("NOMBRE")->SetValue("Otra");
    // With no update statement Post raises, and the dataset stays in dsEdit with the edited value.
    QCOMPARE(MensajeDeError([&] { ds->Post(); }), QString("No se ha definido la instrucción SQL para actualizar registros."));
    QCOMPARE(ds->State(), dsEdit);
    QCOMPARE(ds->FieldByName("NOMBRE")->AsString(), QString("Otra"));
    ds->Cancel();
    // Cancel brings back the value that was read from the server.
    QCOMPARE(ds->FieldByName("NOMBRE")->AsString(), QString("Ana"));

    // A statement the server refuses leaves the record as it was, with the server's reason.
    ds->SetSQLDelete({"DELETE FROM CLIENTES WHERE IDX = :OLD_ID"});
    QVERIFY(MensajeDeError([&] { ds->Delete(); }).contains("Column unknown"));
    QCOMPARE(ds->RecordCount(), 3);
}

void TstDataSetFb::databaseClosesItsDatasets()
{
    auto first = Query("SELECT ID FROM CLIENTES");
    auto second = Query("SELECT NOMBRE FROM CLIENTES");
    first->Open();
    second->Open();
    // Both datasets registered with FDb through SetConnection in Query.
    QCOMPARE(FDb->DataSetCount(), 2);
    FDb->CloseDataSets();
    QVERIFY(!first->Active());
    QVERIFY(!second->Active());
    // Closing through the database saves the defaults like any close.
    QVERIFY(second->DefaultValuesBuffer()->DefaultsGuardados());

    // Destroying a dataset takes it out of its database's list: 2 becomes 1.
    second.reset();
    QCOMPARE(FDb->DataSetCount(), 1);
    first->Open();
    // Closing the database closes the datasets still on its list.
    FDb->Close();
    QVERIFY(!first->Active());

    // Moved to another connection, it leaves the first one's list.
    TvlrDADatabase otra;
    // SetConnection moves the registration; otra is never opened, so only its list is used.
    first->SetConnection(&otra);
    QCOMPARE(FDb->DataSetCount(), 0);
    QCOMPARE(otra.DataSetCount(), 1);
    // first is destroyed while otra still exists, so it leaves otra's list before otra goes out of
    // scope.
    first.reset();
    QCOMPARE(otra.DataSetCount(), 0);
}

void TstDataSetFb::parameterByIndex()
{
    // Parameter indexes follow the placeholders' order: 0 is :ID and 1 is :NOMBRE.
    auto ds = Query("SELECT NOMBRE FROM CLIENTES WHERE ID = :ID OR NOMBRE = :NOMBRE");
    ds->SetParamValue(0, 3);
    ds->SetParamValue(1, "Beto");
    ds->Open();
    // ID = 3 matches Carla and NOMBRE = 'Beto' matches Beto: 2 rows.
    QCOMPARE(ds->RecordCount(), 2);
    // With two parameters, indexes 2 and -1 are out of range and each must raise an error.
    QVERIFY(MensajeDeError([&] { ds->SetParamValue(2, 1); }) != "<no error>");
    QVERIFY(MensajeDeError([&] { ds->SetParamValue(-1, 1); }) != "<no error>");
}

void TstDataSetFb::handlersRunBeforeTheAddedSteps()
{
    auto ds = Query("SELECT ID, NOMBRE FROM CLIENTES");
    QStringList seen;
    // On the first open the handler sees the default read from the server; on the reopen it runs
    // before the saved defaults are written back, so it sees an empty text.
    ds->SetHandler(TDataSetHook::AfterOpen, [&](TDataSet &aDs) {
        seen << "open:" + aDs.FieldByName("NOMBRE")->DefaultExpression();
    });
    // The user's last word before the close: a default cleared here is not saved.
    ds->SetHandler(TDataSetHook::BeforeClose, [&](TDataSet &aDs) {
        // Only on the first close, when the first open's entry is the only one, so this default is
        // cleared before it is saved.
        if (seen.size() == 1)
            aDs.FieldByName("NOMBRE")->SetDefaultExpression(QString());
    });
    ds->Open();
    ds->Close();
    ds->Open();
    // On a reopen the saved defaults are written back after the user's handler.
    QCOMPARE(seen, (QStringList{"open:'Sin nombre'", "open:"}));
    QCOMPARE(ds->FieldByName("NOMBRE")->DefaultExpression(), QString());
    // The cleared default was not saved, so the store holds nothing.
    QCOMPARE(ds->DefaultValuesBuffer()->Store().Count(), 0);

    // A handler that changes the select before the open is seen by the cache's check.
    ds->Close();
    // The select changes inside BeforeOpen, the cache's check compares the new text, finds no
    // match and asks the server.
    ds->SetHandler(TDataSetHook::BeforeOpen, [](TDataSet &aDs) {
        static_cast<TvlrDADataset &>(aDs).SetSQL({"SELECT ID, NOMBRE, SALDO FROM CLIENTES"});
    });
    ds->Open();
    QVERIFY(ds->Options().DefaultValues);
    QCOMPARE(ds->FieldByName("NOMBRE")->DefaultExpression(), QString("'Sin nombre'"));
}

void TstDataSetFb::options_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("error");

    // Every option off: the update finds no row and still no error is raised.
    QTest::newRow("defaults") << QString() << QString();
    // RequiredFields refuses the post because ID was cleared.
    QTest::newRow("RequiredFields") << "RequiredFields" << "El campo 'ID' requiere un valor.";
    // DOBLE is computed by the select, so SetFieldsReadOnly refuses writing to it.
    QTest::newRow("SetFieldsReadOnly") << "SetFieldsReadOnly" << "El campo 'DOBLE' no puede modificarse.";
    // StrictUpdate refuses an update that changed 0 rows, which is what happens once row 1's key
    // has moved.
    QTest::newRow("StrictUpdate") << "StrictUpdate" << "La actualización afectó 0 registros en lugar de uno.";
    QTest::newRow("AutoCommit") << "AutoCommit" << QString();
}

void TstDataSetFb::options()
{
    QFETCH(QString, option);
    QFETCH(QString, error);

    auto ds = Query("SELECT ID, NOMBRE, SALDO * 2 AS DOBLE FROM CLIENTES ORDER BY ID");
    // Finds no row once the key has been changed behind the dataset's back.
    ds->SetSQLUpdate({"UPDATE CLIENTES SET NOMBRE = :NOMBRE WHERE ID = :OLD_ID"});
    // Options() returns a reference here, so these assignments change the dataset's own options.
    ds->Options().RequiredFields = option == "RequiredFields";
    ds->Options().SetFieldsReadOnly = option == "SetFieldsReadOnly";
    ds->Options().StrictUpdate = option == "StrictUpdate";
    ds->SetAutoCommit(option == "AutoCommit");
    ds->Open();
    // Row 1 becomes ID 100 after the dataset loaded it with ID 1, so WHERE ID = :OLD_ID finds
    // nothing.
    FDb->ExecSQL("UPDATE CLIENTES SET ID = 100 WHERE ID = 1");

    const QString message = MensajeDeError([&] {
        ds->Edit();
        ds->FieldByName("NOMBRE")->SetValue("Cambio");
        if (option == "RequiredFields")
            ds->FieldByName("ID")->Clear();
        if (option == "SetFieldsReadOnly")
            ds->FieldByName("DOBLE")->SetValue(1);
        ds->Post();
    });
    QCOMPARE(message, error.isEmpty() ? QString("<no error>") : error);
    // Leaves the failed edit so the next step starts from browse state.
    ds->Cancel();

    // With AutoCommit each post is committed at once: another transaction sees it.
    ds->Next();
    ds->Edit();
    ds->FieldByName("NOMBRE")->SetValue("Bea");
    ds->Post();
    // The other transaction sees 'Bea' only when AutoCommit committed the post; otherwise it still
    // reads 'Beto'.
    QCOMPARE(Scalar("SELECT NOMBRE FROM CLIENTES WHERE ID = 2").toString(),
             option == "AutoCommit" ? QString("Bea") : QString("Beto"));
}

void TstDataSetFb::detailTakesParametersFromItsMaster()
{
    auto master = Query("SELECT ID FROM CLIENTES ORDER BY ID");
    TDataSource source;
    source.SetDataSet(master.get());
    auto detail = Query("SELECT NOMBRE FROM CLIENTES WHERE ID = :ID");
    // The detail's :ID is filled from the master's field of the same name, taken from the master's
    // current record.
    detail->SetMasterSource(&source);
    QCOMPARE(detail->DataSource(), &source);
    master->Open();
    // The master's last record has ID 3, so the detail opens on Carla alone.
    master->Last();
    detail->Open();
    QCOMPARE(detail->RecordCount(), 1);
    QCOMPARE(detail->FieldByName("NOMBRE")->AsString(), QString("Carla"));
}

// NONE text beyond ASCII is kept with its bytes; a search compares the text it shows.
void TstDataSetFb::locateComparesNoneTextAsShown()
{
    // A column with character set NONE; the test expects its bytes beyond ASCII to be kept as
    // inserted.
    FDb->ExecSQL("CREATE TABLE NOTAS_NONE (ID INTEGER, TEXTO VARCHAR(20) CHARACTER SET NONE)");
    FDb->ExecSQL("INSERT INTO NOTAS_NONE VALUES (1, 'Pena')");
    FDb->ExecSQL("INSERT INTO NOTAS_NONE VALUES (2, 'Peña')");
    FDb->ExecSQL("INSERT INTO NOTAS_NONE VALUES (3, 'PEÑA grande')");
    auto ds = Query("SELECT ID, TEXTO FROM NOTAS_NONE ORDER BY ID");
    ds->Open();
    // Case-insensitive match on the shown text: "peña" finds ID 2 and not Pena.
    QVERIFY(ds->Locate("TEXTO", QString("peña"), loCaseInsensitive));
    QCOMPARE(ds->FieldByName("ID")->AsInteger(), 2);
    // Case-insensitive prefix: "peña g" matches only 'PEÑA grande', ID 3.
    QVERIFY(ds->Locate("TEXTO", QString("peña g"), loCaseInsensitive | loPartialKey));
    QCOMPARE(ds->FieldByName("ID")->AsInteger(), 3);
    // Case-sensitive prefix "Pe" fits Pena and Peña; the first in ID order, 1, is chosen.
    QVERIFY(ds->Locate("TEXTO", QString("Pe"), loPartialKey));
    QCOMPARE(ds->FieldByName("ID")->AsInteger(), 1);
    // No row starts with "peñas"; the failed locate leaves the cursor on ID 1.
    QVERIFY(!ds->Locate("TEXTO", QString("peñas"), loCaseInsensitive | loPartialKey));
    QCOMPARE(ds->FieldByName("ID")->AsInteger(), 1);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstDataSetFb)
#include "tst_dataset_fb.moc"
