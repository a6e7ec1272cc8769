// The suite's connection and transaction classes on real embedded databases in a temp folder.
#include "../support/ErrorMessage.h"
#include "DAIBCDataSet.h"
#include "DAIBCDatabase.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// An attached dataset that records when it is closed.
class FakeDataSet : public TvlrDAAttachedDataSet
{
public:
    // Every fake writes into the one list that the test passes in and does not own, so that list
    // shows the order in which the connection closed the datasets.
    FakeDataSet(QString name, bool pack, QStringList *log) : name(std::move(name)), pack(pack), log(log) {}
    // The name is logged before onClose runs, so a hook that changes the connection's
    // registrations during the close shows up after this dataset in the log.
    void CloseDataSet() override
    {
        open = false;
        log->append(name);
        if (onClose)
            onClose();
    }
    // Only datasets that report true here are closed by CloseDataSets in
    // closeDataSetsFromLastToFirst; "other" reports false and stays open.
    bool IsPackDataSet() const override { return pack; }

    QString name;
    bool pack;
    QStringList *log;
    bool open = true;
    // Empty unless a test sets it, and it is called only when set.
    std::function<void()> onClose;
};

// Counts ReleaseCursor calls so reset() can check that each end of a transaction releases every
// registered user exactly once.
class FakeUser : public TvlrDATransactionUser
{
public:
    void ReleaseCursor() override { ++released; }
    int released = 0;
};

} // namespace

class TestDADatabase : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the fixture file made in initTestCase remains for every
    // test function that follows.
    QTemporaryDir m_dir;
    QString m_path;

    // A connected database on the shared fixture file.
    std::unique_ptr<TvlrDADatabase> connect()
    {
        // The caller owns the connection; Open throws if the file cannot be attached, as
        // errorsCarryFirebirdsMessage shows for a missing file.
        auto db = std::make_unique<TvlrDADatabase>();
        db->SetDBName(m_path);
        db->Open();
        return db;
    }
    // Runs on the transaction that is passed in, so the count shows what that transaction can see;
    // the isolation tests depend on this. COUNT(*) returns one row, so the result of fetch is not
    // checked.
    int count(TvlrDADatabase &db, TvlrDATransaction &tr, int id)
    {
        FbStatement st(db.Attachment(), tr.Handle());
        st.prepare(QStringLiteral("SELECT COUNT(*) FROM T WHERE ID = :ID"));
        st.setParam(QStringLiteral("ID"), id);
        st.execute();
        st.fetch();
        return st.value(0).toInt();
    }

private slots:
    void initTestCase();

    void defaults();
    void aliasesShareOneValue();
    void textBlobIsMemo();
    void tpbModeRead_data();
    void tpbModeRead();
    void tpbModeWrite_data();
    void tpbModeWrite();
    void isolationOnARealDatabase();
    void customParameterLines();
    void savepoints();
    void severalTransactionsOnOneConnection();
    void mainDatabase();
    void reset_data();
    void reset();
    void closeEndsTransactionsByTheirAction();
    void closeDataSetsFromLastToFirst();
    void serverInformation();
    void versionPieces_data();
    void versionPieces();
    void commandParameters();
    void commandWithoutParameterParsing_data();
    void commandWithoutParameterParsing();
    void xnetPathOpensEmbedded();
    void errorsCarryFirebirdsMessage();
};

void TestDADatabase::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("fixture.fdb"));
    TvlrDADatabase db;
    db.SetDBName(m_path);
    // CreateDatabase leaves the connection open, so the table can be created on it straight away.
    db.CreateDatabase();
    QVERIFY(db.Connected());
    // NOTA is a text blob, FOTO a binary blob and IMPORTE a scaled numeric, giving textBlobIsMemo
    // one column of each kind to map.
    db.ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER, NOTA BLOB SUB_TYPE 1, FOTO BLOB SUB_TYPE 0, IMPORTE NUMERIC(12,2))"));
    // Closing here means each test opens its own connection through connect().
    db.Close();
    QVERIFY(!db.Connected());
}

void TestDADatabase::defaults()
{
    TvlrDADatabase db;
    QCOMPARE(db.LibraryName(), QStringLiteral("fbclient.dll"));
    QCOMPARE(db.ClientLibrary(), QStringLiteral("fbclient.dll"));
    QVERIFY(!db.UseLoginPrompt());
    QVERIFY(!db.LoginPrompt());
    QVERIFY(db.Options()->EnableBCD());
    QCOMPARE(db.Options()->NoneCharset(), QStringLiteral("WIN1252"));
    QVERIFY(!db.Options()->KeepDesignConnected());
    // The options object is a QObject child of the connection, so it is destroyed with it.
    QCOMPARE(db.Options()->parent(), &db);
    QCOMPARE(db.Timeout(), 0);
    QCOMPARE(db.WaitForRestoreConnect(), 0);
    QVERIFY(!db.Connected());
    QVERIFY(!db.TestConnected());
    QVERIFY(db.DefaultTransaction() != nullptr);
    QCOMPARE(db.DefaultTransaction()->MainDatabase(), &db);
    // The default map holds one rule, and textBlobIsMemo shows it taking precedence over the
    // pack's own mapping.
    QCOMPARE(db.DataTypeMap().size(), size_t(1));
    QCOMPARE(db.DataTypeMap().front().DBType, 417);
    QCOMPARE(db.DataTypeMap().front().FieldType, ftMemo);

    // A transaction made on its own has no main database until a database names it as its default
    // transaction or it is given a default database.
    TvlrDATransaction tr;
    QCOMPARE(tr.TimeoutAction(), taCommit);
    QCOMPARE(tr.TPBMode(), tpbReadCommitted);
    QVERIFY(!tr.InTransaction());
    QCOMPARE(tr.MainDatabase(), nullptr);
}

void TestDADatabase::aliasesShareOneValue()
{
    TvlrDADatabase db;
    db.SetDBName(QStringLiteral("/a.fdb"));
    QCOMPARE(db.DatabaseName(), QStringLiteral("/a.fdb"));
    QCOMPARE(db.Database(), QStringLiteral("/a.fdb"));
    QVERIFY(db.setProperty("DatabaseName", QStringLiteral("/b.fdb")));
    QCOMPARE(db.DBName(), QStringLiteral("/b.fdb"));
    QCOMPARE(db.property("DBName").toString(), QStringLiteral("/b.fdb"));

    QStringList lines{QStringLiteral("user_name=SYSDBA")};
    // The list is copied in, so appending to the local list afterwards leaves DBParams unchanged.
    db.SetDBParams(lines);
    lines << QStringLiteral("password=x");
    QCOMPARE(db.DBParams(), QStringList{QStringLiteral("user_name=SYSDBA")});
    QCOMPARE(db.Params(), db.DBParams());

    db.SetLibraryName(QStringLiteral("libfbclient.so.2"));
    QCOMPARE(db.ClientLibrary(), QStringLiteral("libfbclient.so.2"));
    db.SetUseLoginPrompt(true);
    QVERIFY(db.LoginPrompt());
    db.SetTimeout(30);
    db.SetWaitForRestoreConnect(5);
    QCOMPARE(db.property("Timeout").toInt(), 30);
    QCOMPARE(db.property("WaitForRestoreConnect").toInt(), 5);

    TvlrDATransaction tr;
    tr.SetTRParams({QStringLiteral("read"), QStringLiteral("concurrency")});
    QCOMPARE(tr.Params(), (QStringList{"read", "concurrency"}));
    tr.SetDefaultDatabase(&db);
    QCOMPARE(tr.DefaultConnection(), &db);
    // TimeoutAction and DefaultCloseAction read and write the same value, also through the Qt
    // property.
    tr.SetTimeoutAction(taRollbackRetaining);
    QCOMPARE(tr.DefaultCloseAction(), taRollbackRetaining);
    QVERIFY(tr.setProperty("TimeoutAction", int(taCommitRetaining)));
    QCOMPARE(tr.DefaultCloseAction(), taCommitRetaining);

    db.SetDefaultTransaction(&tr);
    QCOMPARE(db.DefaultTransaction(), &tr);
    // Clearing the default transaction drops tr instead of keeping a pointer to it.
    db.SetDefaultTransaction(nullptr);
    QVERIFY(db.DefaultTransaction() != &tr);
}

void TestDADatabase::textBlobIsMemo()
{
    auto db = connect();
    TvlrDATransaction *tr = db->DefaultTransaction();
    tr->StartTransaction();
    FbStatement st(db->Attachment(), tr->Handle());
    st.prepare(QStringLiteral("SELECT NOTA, FOTO, IMPORTE, ID FROM T"));
    QCOMPARE(db->FieldTypeOf(st.columns().at(0)), ftMemo);
    QCOMPARE(db->FieldTypeOf(st.columns().at(1)), ftBlob);
    QCOMPARE(db->FieldTypeOf(st.columns().at(2)), ftBCD);
    QCOMPARE(db->FieldTypeOf(st.columns().at(3)), ftInteger);
    // Without the rule the pack's own mapping of a text blob applies.
    db->ClearDataTypeMap();
    QCOMPARE(db->FieldTypeOf(st.columns().at(0)), ftWideMemo);
    // With BCD off, NUMERIC(12,2) maps to ftFloat instead of ftBCD.
    db->Options()->SetEnableBCD(false);
    QCOMPARE(db->FieldTypeOf(st.columns().at(2)), ftFloat);
    tr->Rollback();
}

// Reading TPBMode derives it from the isolation level, and any level that has no matching mode
// reads back as tpbDefault.
void TestDADatabase::tpbModeRead_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::newRow("read committed") << int(iblReadCommitted) << int(tpbReadCommitted);
    QTest::newRow("snapshot") << int(iblSnapshot) << int(tpbRepeatableRead);
    QTest::newRow("read-only read committed") << int(iblReadOnlyReadCommitted) << int(tpbDefault);
    QTest::newRow("table stability") << int(iblTableStability) << int(tpbDefault);
    QTest::newRow("read-only table stability") << int(iblReadOnlyTableStability) << int(tpbDefault);
    QTest::newRow("custom") << int(iblCustom) << int(tpbDefault);
}

void TestDADatabase::tpbModeRead()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    TvlrDATransaction tr;
    tr.SetIsolationLevel(static_cast<TIBCIsolationLevel>(level));
    QCOMPARE(int(tr.TPBMode()), mode);
    QCOMPARE(tr.property("TPBMode").toInt(), mode);
}

// Writing TPBMode sets the isolation level, with tpbDefault becoming iblCustom.
void TestDADatabase::tpbModeWrite_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("level");
    QTest::newRow("read committed") << int(tpbReadCommitted) << int(iblReadCommitted);
    QTest::newRow("repeatable read") << int(tpbRepeatableRead) << int(iblSnapshot);
    QTest::newRow("default") << int(tpbDefault) << int(iblCustom);
}

void TestDADatabase::tpbModeWrite()
{
    QFETCH(int, mode);
    QFETCH(int, level);
    TvlrDATransaction tr;
    // The test starts from a level that maps to no mode, so each row proves that the write changed
    // it.
    tr.SetIsolationLevel(iblReadOnlyTableStability);
    tr.SetTPBMode(static_cast<TTPBMode>(mode));
    QCOMPARE(int(tr.IsolationLevel()), level);
    QCOMPARE(int(tr.TPBMode()), mode);
}

// Three transactions share one connection: the repeatable one must not see the writer's committed
// row, while the read-committed one must.
void TestDADatabase::isolationOnARealDatabase()
{
    auto db = connect();
    TvlrDATransaction repeatable, committed, writer;
    for (TvlrDATransaction *t : {&repeatable, &committed, &writer})
        t->SetDefaultDatabase(db.get());
    repeatable.SetTPBMode(tpbRepeatableRead);
    committed.SetTPBMode(tpbReadCommitted);
    repeatable.StartTransaction();
    committed.StartTransaction();
    // This read runs before the writer starts and commits, which sets the baseline of 0 that must
    // still hold after the commit.
    QCOMPARE(count(*db, repeatable, 30), 0);
    writer.StartTransaction();
    FbStatement(db->Attachment(), writer.Handle()); // a statement that is never prepared frees cleanly
    writer.Handle().executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (30)"));
    writer.Commit();
    QCOMPARE(count(*db, committed, 30), 1);
    QCOMPARE(count(*db, repeatable, 30), 0);
    repeatable.Commit();
    // The row is deleted and committed so that ID 30 does not remain for later tests on the shared
    // file.
    committed.Handle().executeImmediate(QStringLiteral("DELETE FROM T WHERE ID = 30"));
    committed.Commit();
}

void TestDADatabase::customParameterLines()
{
    auto db = connect();
    TvlrDATransaction tr;
    tr.SetDefaultDatabase(db.get());
    // With tpbDefault, StartTransaction builds the transaction from the lines given to
    // SetTRParams; here "read" makes it read-only.
    tr.SetTPBMode(tpbDefault);
    tr.SetTRParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("read"),
                    QStringLiteral("nowait")});
    tr.StartTransaction();
    QVERIFY(tr.InTransaction());
    try {
        tr.Handle().executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (31)"));
        QFAIL("a read-only transaction wrote");
    } catch (const EFbError &e) {
        // The read-only refusal arrives as EFbError carrying the server's message text.
        QVERIFY2(e.message().contains(QLatin1String("read-only")), qPrintable(e.message()));
    }
    tr.Rollback();
    // An unknown line is refused before anything starts.
    tr.SetTRParams({QStringLiteral("read_comitted")});
    // The failed start leaves the transaction inactive, so no Rollback is needed.
    QVERIFY_THROWS_EXCEPTION(EFbError, tr.StartTransaction());
    QVERIFY(!tr.InTransaction());
}

void TestDADatabase::savepoints()
{
    auto db = connect();
    TvlrDATransaction *tr = db->DefaultTransaction();
    tr->StartTransaction();
    tr->Handle().executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (40)"));
    tr->SetSavePoint(QStringLiteral("ANTES"));
    tr->Handle().executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (41)"));
    // Rolling back to the savepoint undoes only the insert of 41, and the transaction stays
    // active.
    tr->RollBackToSavePoint(QStringLiteral("ANTES"));
    QCOMPARE(count(*db, *tr, 40), 1);
    QCOMPARE(count(*db, *tr, 41), 0);
    QVERIFY(tr->InTransaction());
    // An unknown savepoint name raises EFbError, while a savepoint on an inactive transaction
    // raises EVlrError instead.
    QVERIFY_THROWS_EXCEPTION(EFbError, tr->RollBackToSavePoint(QStringLiteral("NINGUNO")));
    tr->Rollback();
    QVERIFY_THROWS_EXCEPTION(EVlrError, tr->SetSavePoint(QStringLiteral("X"))); // not active
}

void TestDADatabase::severalTransactionsOnOneConnection()
{
    auto db = connect();
    TvlrDATransaction a, b;
    a.SetDefaultDatabase(db.get());
    b.SetDefaultDatabase(db.get());
    a.StartTransaction();
    b.StartTransaction();
    a.Handle().executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (50)"));
    QCOMPARE(count(*db, b, 50), 0);
    // CommitRetaining makes row 50 visible to b, which uses the default read-committed mode, while
    // a stays active.
    a.CommitRetaining();
    QVERIFY(a.InTransaction());
    QCOMPARE(count(*db, b, 50), 1);
    a.Handle().executeImmediate(QStringLiteral("DELETE FROM T WHERE ID = 50"));
    // RollbackRetaining undoes the delete but keeps a running, so a still counts the row.
    a.RollbackRetaining();
    QCOMPARE(count(*db, a, 50), 1);
    a.Handle().executeImmediate(QStringLiteral("DELETE FROM T WHERE ID = 50"));
    a.Commit();
    b.Rollback();
    QVERIFY(!a.InTransaction());
    // Committing a transaction that is no longer active throws EVlrError.
    QVERIFY_THROWS_EXCEPTION(EVlrError, a.Commit());
}

// MainDatabase prefers the transaction's default database and otherwise falls back to the database
// that names it as its default transaction.
void TestDADatabase::mainDatabase()
{
    TvlrDADatabase first, second;
    TvlrDATransaction tr;
    QCOMPARE(tr.MainDatabase(), nullptr);
    // A transaction with no database at all cannot start.
    QVERIFY_THROWS_EXCEPTION(EVlrError, tr.StartTransaction());
    first.SetDefaultTransaction(&tr);
    QCOMPARE(tr.MainDatabase(), &first);
    tr.SetDefaultDatabase(&second);
    QCOMPARE(tr.MainDatabase(), &second);
    // A connection that is not open cannot start it.
    QVERIFY_THROWS_EXCEPTION(EVlrError, tr.StartTransaction());
    {
        TvlrDADatabase gone;
        // Destroying gone clears tr's default database instead of leaving a pointer to it, so
        // MainDatabase falls back to first, not to second.
        tr.SetDefaultDatabase(&gone);
    }
    QCOMPARE(tr.MainDatabase(), &first);
    first.SetDefaultTransaction(nullptr);
    QCOMPARE(tr.MainDatabase(), nullptr);
}

// kept is the number of rows with ID 60 that remain after Reset ends the transaction by its
// TimeoutAction.
void TestDADatabase::reset_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("kept");
    QTest::newRow("commit") << int(taCommit) << 1;
    QTest::newRow("rollback") << int(taRollback) << 0;
}

void TestDADatabase::reset()
{
    QFETCH(int, action);
    QFETCH(int, kept);
    auto db = connect();
    TvlrDATransaction tr, check;
    tr.SetDefaultDatabase(db.get());
    check.SetDefaultDatabase(db.get());
    tr.SetTimeoutAction(static_cast<TIBCTransactionAction>(action));
    FakeUser user, gone;
    tr.RegisterUser(&user);
    tr.RegisterUser(&gone);
    // Unregistering removes gone before anything starts, so only user gets released.
    tr.UnregisterUser(&gone);
    tr.StartTransaction();
    QCOMPARE(tr.StartCount(), 1);
    tr.Handle().executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (60)"));
    // Reset ends the active transaction using its TimeoutAction, releases each registered user
    // once and sets StartCount back to 0.
    tr.Reset();
    QVERIFY(!tr.InTransaction());
    QCOMPARE(tr.StartCount(), 0);
    QCOMPARE(user.released, 1);
    QCOMPARE(gone.released, 0);
    // A separate transaction checks what Reset left: for commit 1 row and for rollback 0.
    check.StartTransaction();
    QCOMPARE(count(*db, check, 60), kept);
    check.Handle().executeImmediate(QStringLiteral("DELETE FROM T WHERE ID = 60"));
    check.Commit();
    // Inactive: only the counter is cleared.
    tr.StartTransaction();
    // A normal Commit also releases the user, taking released from 1 to 2.
    tr.Commit();
    QCOMPARE(user.released, 2);
    QCOMPARE(tr.StartCount(), 1);
    tr.Reset();
    QCOMPARE(tr.StartCount(), 0);
    QCOMPARE(user.released, 2);
}

// Closing the connection ends each open transaction by its own TimeoutAction: committing keeps the
// default taCommit and keeps row 70, while rolling discards row 71.
void TestDADatabase::closeEndsTransactionsByTheirAction()
{
    auto db = connect();
    TvlrDATransaction committing, rolling;
    committing.SetDefaultDatabase(db.get());
    rolling.SetDefaultDatabase(db.get());
    rolling.SetTimeoutAction(taRollback);
    committing.StartTransaction();
    rolling.StartTransaction();
    committing.Handle().executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (70)"));
    rolling.Handle().executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (71)"));
    db->Close();
    QVERIFY(!committing.InTransaction());
    QVERIFY(!rolling.InTransaction());
    // The connection is reopened so a fresh transaction can see what the close left behind.
    db->Open();
    TvlrDATransaction *tr = db->DefaultTransaction();
    tr->StartTransaction();
    QCOMPARE(count(*db, *tr, 70), 1);
    QCOMPARE(count(*db, *tr, 71), 0);
    tr->Handle().executeImmediate(QStringLiteral("DELETE FROM T WHERE ID = 70"));
    tr->Commit();
}

// CloseDataSets walks the registered datasets from last to first and closes only the pack datasets
// that are still registered when the walk reaches them.
void TestDADatabase::closeDataSetsFromLastToFirst()
{
    TvlrDADatabase db;
    QStringList log;
    FakeDataSet a(QStringLiteral("a"), true, &log), other(QStringLiteral("other"), false, &log),
        b(QStringLiteral("b"), true, &log), c(QStringLiteral("c"), true, &log);
    for (FakeDataSet *d : {&a, &other, &b, &c})
        db.RegisterDataSet(d);
    // A repeated registration is ignored, so the count stays at 4, not 5.
    db.RegisterDataSet(&a); // registering twice keeps one entry
    QCOMPARE(db.DataSetCount(), 4);
    // Closing c detaches b: b is skipped, not closed after it left.
    c.onClose = [&] { db.UnregisterDataSet(&b); };
    db.CloseDataSets();
    // The walk meets c first, skips b because c's hook removed it, skips other because it is not a
    // pack dataset, and then closes a.
    QCOMPARE(log, (QStringList{"c", "a"}));
    QVERIFY(other.open);
    QVERIFY(b.open);
    QVERIFY(!a.open);
    QCOMPARE(db.DataSetCount(), 3); // closing does not detach
}

// ServerVersion has four dotted pieces, and ServerRelease and ServerBuild read pieces 2 and 3 of
// it.
void TestDADatabase::serverInformation()
{
    auto db = connect();
    QVERIFY2(db->FBVersion().contains(QLatin1String("Firebird 3")), qPrintable(db->FBVersion()));
    const QString version = db->ServerVersion();
    const QStringList pieces = version.split(QLatin1Char('.'));
    QCOMPARE(pieces.size(), 4);
    QCOMPARE(db->ServerMajorVersion(), 3);
    QCOMPARE(db->ServerMinorVersion(), 0);
    QCOMPARE(db->ServerRelease(), pieces.at(2).toInt());
    QCOMPARE(db->ServerBuild(), pieces.at(3).toInt());
    QVERIFY(db->ServerBuild() > 30000);
    // The embedded engine is the client library's own build.
    QVERIFY2(TvlrDADatabase::ClientVersion().contains(pieces.at(3)), qPrintable(TvlrDADatabase::ClientVersion()));
    QCOMPARE(db->ODSMajorVersion(), 12);
    QCOMPARE(db->ODSMinorVersion(), 0);
    QCOMPARE(db->UserNames(), QStringList{QStringLiteral("SYSDBA")});
    // UserNames lists one entry for each attachment, so a second connection adds a second SYSDBA.
    auto second = connect();
    QCOMPARE(db->UserNames(), (QStringList{"SYSDBA", "SYSDBA"}));
    second->Close();
    db->Close();
    // Asking a closed connection for its version throws EVlrError.
    QVERIFY_THROWS_EXCEPTION(EVlrError, db->FBVersion());
}

// VersionPiece splits the text at dots and returns piece index as an integer. For example
// "3.0.7.33374" with index 3 gives 33374. An index past the last piece, or any index on the one
// empty piece of "", raises "List index out of bounds (n)". A trailing dot makes an empty last
// piece, which fails the integer conversion.
void TestDADatabase::versionPieces_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error");

    QTest::newRow("release") << "3.0.7.33374" << 2 << 7 << "";
    QTest::newRow("build") << "3.0.7.33374" << 3 << 33374 << "";
    QTest::newRow("build of three pieces") << "3.0.7" << 3 << 0 << "List index out of bounds (3)";
    QTest::newRow("release of two pieces") << "3.0" << 2 << 0 << "List index out of bounds (2)";
    QTest::newRow("empty text") << "" << 2 << 0 << "List index out of bounds (2)";
    QTest::newRow("trailing dot") << "3.0.7." << 3 << 0 << "'' is not a valid integer value";
    QTest::newRow("not a number") << "3.0.x.1" << 2 << 0 << "'x' is not a valid integer value";
}

void TestDADatabase::versionPieces()
{
    QFETCH(QString, version);
    QFETCH(int, index);
    QFETCH(int, value);
    QFETCH(QString, error);
    try {
        // If no exception is raised, the value must match and error must be empty. Error rows
        // carry value 0, so if they return 0 without throwing, the check that follows still fails
        // them.
        QCOMPARE(TvlrDADatabase::VersionPiece(version, index), value);
        QVERIFY2(error.isEmpty(), "no error raised");
    } catch (const EVlrError &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestDADatabase::commandParameters()
{
    auto db = connect();
    db->SetSQL(QStringLiteral("INSERT INTO T (ID, NOTA, IMPORTE) VALUES (:ID, :NOTA, :IMPORTE)"));
    db->ParamByName(QStringLiteral("ID"))->SetAsInteger(80);
    // Parameter names match without regard to case, so "nota" finds NOTA.
    db->ParamByName(QStringLiteral("nota"))->SetAsMemo(QStringLiteral("uno\r\ndos"));
    // "9999999999.99" has 12 digits, 10 before the point and 2 after, which is the largest
    // magnitude NUMERIC(12,2) holds; the read-back below must return exactly this text.
    db->ParamByName(QStringLiteral("IMPORTE"))->SetAsString(QStringLiteral("9999999999.99"));
    // ExecSQL returns the number of affected rows, and with no transaction running it starts the
    // default one and commits it.
    QCOMPARE(db->ExecSQL(), 1);
    QVERIFY(!db->DefaultTransaction()->InTransaction()); // started and committed by ExecSQL
    QVERIFY_THROWS_EXCEPTION(EVlrError, db->ParamByName(QStringLiteral("OTRO")));

    TvlrDATransaction *tr = db->DefaultTransaction();
    tr->StartTransaction();
    FbStatement st(db->Attachment(), tr->Handle());
    st.prepare(QStringLiteral("SELECT NOTA, IMPORTE FROM T WHERE ID = 80"));
    st.execute();
    QVERIFY(st.fetch());
    QCOMPARE(st.value(0).toString(), QStringLiteral("uno\r\ndos"));
    QCOMPARE(st.value(1).toString(), QStringLiteral("9999999999.99"));
    // ExecSQL inside a running transaction leaves it running.
    QCOMPARE(db->ExecSQL(QStringLiteral("DELETE FROM T WHERE ID = 80")), 1);
    QVERIFY(tr->InTransaction());
    // The rollback undoes the delete made inside the transaction, so the last ExecSQL finds row 80
    // again, deletes it and commits.
    tr->Rollback();
    QCOMPARE(db->ExecSQL(QStringLiteral("DELETE FROM T WHERE ID = 80")), 1);
}

void TestDADatabase::commandWithoutParameterParsing_data()
{
    QTest::addColumn<bool>("throughTheConnection");
    QTest::newRow("connection's ExecSQL") << true;
    QTest::newRow("SQL command") << false;
}

void TestDADatabase::commandWithoutParameterParsing()
{
    QFETCH(bool, throughTheConnection);
    // The block's own variable :I is no parameter of the command.
    const QString block = QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 90; BEGIN WHILE (:I < 93) DO BEGIN"
        " INSERT INTO T (ID) VALUES (:I); I = :I + 1; END END");
    auto db = connect();
    TvlrDASQL command;
    command.SetConnection(db.get());
    const auto run = [&] {
        if (throughTheConnection) {
            db->ExecSQL(block);
            return;
        }
        command.SetSQL({block});
        command.Execute();
        db->DefaultTransaction()->Commit();
    };
    // MensajeDeError returns "<no error>" when run raises nothing, so any other text means the
    // command failed.
    QVERIFY(MensajeDeError(run) != QStringLiteral("<no error>"));
    // On the path through the command the failure can leave the default transaction running, and
    // it is rolled back before the second attempt.
    if (db->DefaultTransaction()->InTransaction())
        db->DefaultTransaction()->Rollback();

    // Both the connection and the command need checking off, because each one parses its own text.
    db->SetParamCheck(false);
    command.SetParamCheck(false);
    QCOMPARE(MensajeDeError(run), QStringLiteral("<no error>"));
    QCOMPARE(db->CommandParams()->Count(), 0);
    QCOMPARE(command.Params()->Count(), 0);
    TvlrDATransaction *tr = db->DefaultTransaction();
    tr->StartTransaction();
    QCOMPARE(count(*db, *tr, 90) + count(*db, *tr, 91) + count(*db, *tr, 92), 3);
    tr->Rollback();
    db->ExecSQL(QStringLiteral("DELETE FROM T WHERE ID BETWEEN 90 AND 92"));

    // Back on, the markers are parameters again.
    db->SetParamCheck(true);
    db->SetSQL(QStringLiteral("DELETE FROM T WHERE ID = :ID"));
    // With checking back on, SetSQL parses :ID again and gives one parameter.
    QCOMPARE(db->CommandParams()->Count(), 1);
}

void TestDADatabase::xnetPathOpensEmbedded()
{
    TvlrDADatabase db;
    db.SetDBName(QStringLiteral("xnet://") + m_path);
    db.Open();
    QVERIFY(db.Connected());
    QCOMPARE(db.ODSMajorVersion(), 12);
}

void TestDADatabase::errorsCarryFirebirdsMessage()
{
    TvlrDADatabase db;
    db.SetDBName(m_dir.filePath(QStringLiteral("missing.fdb")));
    try {
        db.Open();
        QFAIL("opened a missing database");
    } catch (const EFbError &e) {
        // The EFbError message names the file that could not be opened.
        QVERIFY2(e.message().contains(QLatin1String("missing.fdb")), qPrintable(e.message()));
    }
    QVERIFY(!db.Connected());
    db.Close(); // closing a connection that never opened is harmless

    db.SetDBName(m_path);
    db.SetDBParams({QStringLiteral("no_such_param=1")});
    // A parameter line that is not recognised makes Open fail with EFbError.
    QVERIFY_THROWS_EXCEPTION(EFbError, db.Open());
    db.SetDBParams({QStringLiteral("isc_dpb_lc_ctype=UTF8"), QStringLiteral("user_name=SYSDBA")});
    db.Open();
    try {
        db.SetSQL(QStringLiteral("INSERT INTO T (ID) VALUES (:ID)"));
        db.ParamByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("doce"));
        db.ExecSQL();
        QFAIL("inserted text into an integer");
    } catch (const EFbError &e) {
        // Text that cannot become an integer fails when the statement runs, and the server's
        // "conversion error" appears in the message.
        QVERIFY2(e.message().contains(QLatin1String("conversion error")), qPrintable(e.message()));
    }
    QVERIFY(!db.DefaultTransaction()->InTransaction()); // rolled back
}

QTEST_GUILESS_MAIN(TestDADatabase)
#include "tst_dadatabase.moc"
