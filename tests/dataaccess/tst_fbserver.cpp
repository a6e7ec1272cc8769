// The remote path: a private Firebird server started on loopback by scripts/firebird-server, reached
// with "inet://127.0.0.1:PORT/..." strings. A server that cannot start fails the test.
#include "DAIBCDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Password handed to the start script for each server and sent as the SYSDBA password by configure
// unless a test passes another.
const QString kPassword = QStringLiteral("Clave.Prueba1");

// One started server: dir is the folder given to the script, port is parsed from the script's
// output and pid is read from firebird.pid in that folder; zero in port or pid means it is not
// known.
struct Server
{
    QString dir;
    int port = 0;
    qint64 pid = 0;
};

// Runs the server script under bash and waits up to 60 seconds; *ok is true only for a normal exit
// with code 0. Standard output and error are joined and trimmed, so after "start" the whole text
// must be the port number alone: any other text makes toInt give 0 and start fail.
QString runScript(const QStringList &args, bool *ok)
{
    QProcess process;
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral(KORNEXA_FIREBIRD_SERVER_SCRIPT)} + args);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
}

} // namespace

class TestFbServer : public QObject
{
    Q_OBJECT

private:
    // Holds both the database files and each server's own folder, so the paths the servers open
    // are the same paths the tests check with QFile.
    QTemporaryDir m_dir;
    Server m_server;
    // Every server whose start script succeeded, so cleanupTestCase can stop it.
    QList<Server> m_started;

    bool start(const QString &name, Server &server, QString &output)
    {
        server.dir = m_dir.filePath(name);
        bool ok = false;
        output = runScript({QStringLiteral("start"), server.dir, kPassword}, &ok);
        if (!ok)
            return false;
        // Recorded as soon as the script succeeds, before the port and pid are checked, so the
        // server is stopped even if a later check fails; only dir is needed in this copy.
        m_started << server;
        server.port = output.toInt();
        QFile pidFile(server.dir + QStringLiteral("/firebird.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return false;
        server.pid = pidFile.readAll().trimmed().toLongLong();
        // toInt and toLongLong give 0 for text that is not a number, so a bad port line or pid
        // file fails here.
        return server.port > 0 && server.pid > 0;
    }

    QString url(const Server &server, const QString &file) const
    {
        // The catalogue's remote form: "inet://" + server:port + "/" + the folder (itself starting with "/").
        return QStringLiteral("inet://127.0.0.1:%1/%2").arg(server.port).arg(m_dir.filePath(file));
    }

    // Points db at a file in m_dir through the given server's port and logs in as SYSDBA.
    void configure(TvlrDADatabase &db, const Server &server, const QString &file, const QString &password = kPassword)
    {
        db.SetDBName(url(server, file));
        db.SetDBParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + password});
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void remoteDatabase();
    void wrongPassword();
    void wrongRemotePath();
    void droppedServer();
};

void TestFbServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString output;
    QVERIFY2(start(QStringLiteral("server"), m_server, output), qPrintable(output));
}

void TestFbServer::cleanupTestCase()
{
    // Stops each recorded server, including the one droppedServer killed; the script's result is
    // ignored.
    for (const Server &server : std::as_const(m_started)) {
        bool ok = false;
        runScript({QStringLiteral("stop"), server.dir}, &ok);
    }
}

void TestFbServer::remoteDatabase()
{
    TvlrDADatabase db;
    configure(db, m_server, QStringLiteral("remote.fdb"));
    db.CreateDatabase();
    QVERIFY(db.Connected());
    db.ExecSQL(QStringLiteral("CREATE TABLE CLIENTES (ID INTEGER, NOMBRE VARCHAR(40), SALDO NUMERIC(15,2))"));
    db.SetSQL(QStringLiteral("INSERT INTO CLIENTES VALUES (:ID, :NOMBRE, :SALDO)"));
    db.ParamByName(QStringLiteral("ID"))->SetAsInteger(1);
    db.ParamByName(QStringLiteral("NOMBRE"))->SetAsString(QStringLiteral("Peña"));
    // Read back below as "-250.50": -25050 with two decimal places.
    db.ParamByName(QStringLiteral("SALDO"))->SetAsBCD(FbDecimal{-25050, 2});
    QCOMPARE(db.ExecSQL(), 1);
    db.Close();

    // A second connection through the same string reads the row over TCP.
    TvlrDADatabase again;
    configure(again, m_server, QStringLiteral("remote.fdb"));
    again.Open();
    TvlrDATransaction *tr = again.DefaultTransaction();
    tr->StartTransaction();
    FbStatement st(again.Attachment(), tr->Handle());
    // Joining the monitoring table on CURRENT_CONNECTION adds this attachment's protocol to the
    // customer row; TCPv4 shows the read really went over the network.
    st.prepare(QStringLiteral("SELECT C.NOMBRE, C.SALDO, A.MON$REMOTE_PROTOCOL FROM CLIENTES C"
                              " CROSS JOIN MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    st.execute();
    QVERIFY(st.fetch());
    QCOMPARE(st.value(0).toString(), QStringLiteral("Peña"));
    QCOMPARE(st.value(1).toString(), QStringLiteral("-250.50"));
    QCOMPARE(st.value(2).toString(), QStringLiteral("TCPv4"));
    tr->Commit();

    QVERIFY2(again.FBVersion().contains(QLatin1String("Firebird 3")), qPrintable(again.FBVersion()));
    QCOMPARE(again.ServerMajorVersion(), 3);
    QVERIFY(again.ServerBuild() > 0);
    QCOMPARE(again.ODSMajorVersion(), 12);
    QVERIFY(again.UserNames().contains(QStringLiteral("SYSDBA")));
    // Dropped through the server, the file must be gone from m_dir on disk as well.
    again.DropDatabase();
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("remote.fdb"))));
}

void TestFbServer::wrongPassword()
{
    TvlrDADatabase db;
    configure(db, m_server, QStringLiteral("remote.fdb"), QStringLiteral("incorrecta"));
    try {
        db.CreateDatabase();
        QFAIL("created a database with a wrong password");
    } catch (const EFbError &e) {
        QVERIFY2(e.message().contains(QLatin1String("user name and password are not defined")), qPrintable(e.message()));
        QCOMPARE(e.gdsCode(), 335544472L); // isc_login
    }
    // A rejected login leaves db disconnected and creates no file.
    QVERIFY(!db.Connected());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("remote.fdb"))));
}

void TestFbServer::wrongRemotePath()
{
    TvlrDADatabase db;
    configure(db, m_server, QStringLiteral("no/such/folder/x.fdb"));
    try {
        db.Open();
        QFAIL("opened a missing remote database");
    } catch (const EFbError &e) {
        // The error names the missing file, so a user can tell which path failed.
        QVERIFY2(e.message().contains(QLatin1String("x.fdb")), qPrintable(e.message()));
        QVERIFY(e.gdsCode() != 0);
    }
    QVERIFY(!db.Connected());
}

void TestFbServer::droppedServer()
{
    // A server of its own, so killing it leaves m_server running for the other tests.
    Server doomed;
    QString output;
    QVERIFY2(start(QStringLiteral("doomed"), doomed, output), qPrintable(output));
    TvlrDADatabase db;
    configure(db, doomed, QStringLiteral("doomed.fdb"));
    db.CreateDatabase();
    TvlrDATransaction *tr = db.DefaultTransaction();
    tr->StartTransaction();
    FbStatement st(db.Attachment(), tr->Handle());
    st.prepare(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    st.execute();
    QVERIFY(st.fetch());

    QCOMPARE(::kill(static_cast<pid_t>(doomed.pid), SIGKILL), 0);
    // kill returns before the process is gone; signal 0 only probes for it, so this waits up to 50
    // × 100 ms = 5 s for it to vanish.
    for (int i = 0; i < 50 && ::kill(static_cast<pid_t>(doomed.pid), 0) == 0; ++i)
        QTest::qWait(100);

    try {
        st.execute();
        // Fetching to the end lets the loss show either in execute or in a later fetch.
        while (st.fetch()) {}
        QFAIL("a query ran on a dead server");
    } catch (const EFbError &e) {
        QVERIFY2(e.message().contains(QLatin1String("connection"), Qt::CaseInsensitive), qPrintable(e.message()));
        QVERIFY(e.gdsCode() != 0);
    }
    // Ending the transaction leaves it ended whether or not the client reports the loss again;
    // closing the connection is quiet.
    try {
        tr->Rollback();
    } catch (const EFbError &) {
    }
    QVERIFY(!tr->InTransaction());
    db.Close();
    QVERIFY(!db.Connected());
    // The same object connects again once a server is back.
    Server back;
    QVERIFY2(start(QStringLiteral("back"), back, output), qPrintable(output));
    // doomed.fdb lives in m_dir, not in the killed server's folder, so the new server opens the
    // database the dead one created; ODS 12 shows the open succeeded.
    configure(db, back, QStringLiteral("doomed.fdb"));
    db.Open();
    QCOMPARE(db.ODSMajorVersion(), 12);
}

QTEST_GUILESS_MAIN(TestFbServer)
#include "tst_fbserver.moc"
