// kornexa-admin test: a stored connection's database opened through the data-access layer, a real
// database created by the embedded engine in a temporary folder and one reached through a private
// Firebird server on loopback.

#include "AdminTestSupport.h"
#include "DAIBCDatabase.h"
#include "FbClientLibrary.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <dlfcn.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Password given to the server script when it starts, then used by every login that should
// succeed: on the command line, in the environment, in a password file and as typed on a terminal.
const QString kClave = QStringLiteral("Clave.Admin1");

// Runs the server script under bash with the given arguments and waits up to 60 seconds. aBien is
// true only if the script finished in that time, exited normally and returned code 0. The result
// is standard output followed by standard error, trimmed. On "start", initTestCase reads the port
// from this text, so any extra output makes toInt() return 0 and the port check fails with that
// text shown.
QString CorrerScript(const QStringList &aArgumentos, bool &aBien)
{
    QProcess proceso;
    proceso.start(QStringLiteral("bash"), QStringList {QStringLiteral(KORNEXA_FIREBIRD_SERVER_SCRIPT)} + aArgumentos);
    aBien = proceso.waitForFinished(60000) && proceso.exitStatus() == QProcess::NormalExit && proceso.exitCode() == 0;
    return QString::fromLocal8Bit(proceso.readAllStandardOutput() + proceso.readAllStandardError()).trimmed();
}

} // namespace

// Qt Test runs initTestCase first, then the slots in declaration order, then cleanupTestCase. A
// slot with a _data twin runs once per row. Every slot shares one environment, one local database
// and one server started in initTestCase.
class TstAdminPrueba : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void embeddedDatabase();
    void embeddedFailures_data();
    void embeddedFailures();
    void loopbackServer();
    void loopbackServerRefusesTheLogin_data();
    void loopbackServerRefusesTheLogin();
    void passwordTypedUnseenOnATerminal();
    void embeddedDatabaseAsAnOrdinaryUser();
    void withoutTheClientLibrary();

private:
    // Environment shared by every slot: its folders, its stored connections and the way the
    // program is run.
    TEntornoAdmin FEntorno;
    // Folder holding empresa.fdb, opened by the embedded engine; also the data folder of the
    // "Local" connection.
    QString FCarpetaLocal;
    QString FCarpetaServidor;
    // Port the server script reported. It stays 0 if the start failed, and cleanupTestCase then
    // skips the stop.
    int FPuerto = 0;
};

// Order matters here: credentials are cleared, the local database is created, the server is
// started and its database created through it, and only then are the connections that name them
// stored.
void TstAdminPrueba::initTestCase()
{
    // Without these, a login could take its user or password from the test's own environment. The
    // "no password at all" row and the terminal prompt both rely on neither being set.
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
    FCarpetaLocal = FEntorno.Ruta(QStringLiteral("datos"));
    QVERIFY(QDir().mkpath(FCarpetaLocal));
    {
        // Scoped so that the handle is closed and gone before any slot runs the program on the
        // same file.
        TvlrDADatabase base;
        base.SetDatabaseName(FCarpetaLocal + QStringLiteral("/empresa.fdb"));
        base.CreateDatabase();
        base.Close();
    }

    FCarpetaServidor = FEntorno.Ruta(QStringLiteral("servidor"));
    bool bien = false;
    const QString salida = CorrerScript({QStringLiteral("start"), FCarpetaServidor, kClave}, bien);
    QVERIFY2(bien, qPrintable(salida));
    // toInt() gives 0 for anything but a bare number, so a chatty script is caught by the next
    // check.
    FPuerto = salida.toInt();
    QVERIFY2(FPuerto > 0, qPrintable(salida));
    TvlrDADatabase remota;
    remota.SetDatabaseName(QStringLiteral("inet://127.0.0.1:%1/%2/remota.fdb").arg(FPuerto).arg(FCarpetaServidor));
    remota.SetUsername(QStringLiteral("SYSDBA"));
    remota.SetPassword(kClave);
    remota.CreateDatabase();
    remota.Close();

    // Fields are name, access (1 local, 0 remote), server, protocol and folder. "Local" names a
    // folder, so its tests must add --database. "Archivo" names the file itself. "Remota" stores
    // the server as host/port, which the program shows as host:port.
    FEntorno.Sembrar({{QStringLiteral("Local"), 1, QString(), 0, FCarpetaLocal + QLatin1Char('/')},
                      {QStringLiteral("Archivo"), 1, QString(), 0, FCarpetaLocal + QStringLiteral("/empresa.fdb")},
                      {QStringLiteral("Remota"), 0, QStringLiteral("127.0.0.1/%1").arg(FPuerto), 0,
                       FCarpetaServidor + QLatin1Char('/')}});
}

// The outcome of the stop is not checked; a failed stop does not fail the run.
void TstAdminPrueba::cleanupTestCase()
{
    if (FPuerto > 0) {
        bool bien = false;
        CorrerScript({QStringLiteral("stop"), FCarpetaServidor}, bien);
    }
}

void TstAdminPrueba::embeddedDatabase()
{
    const TSalidaAdmin r = FEntorno.Correr({"test", "local", "--database", "empresa.fdb"});
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Codigo, 0);
    const QStringList lineas = r.Salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lineas.size(), 4);
    QCOMPARE(lineas.at(0), QStringLiteral("Conexión:              Local"));
    QCOMPARE(lineas.at(1),
             QStringLiteral("Base de datos:         xnet://") + FCarpetaLocal + QStringLiteral("/empresa.fdb"));
    // "3.0.7.33374 (LI-V3.0.7.33374 Firebird 3.0)"
    const QRegularExpression version(QStringLiteral(R"(^Versión del servidor:  3\.\d+\.\d+\.\d+ \(.*Firebird 3.*\)$)"));
    // Any Firebird 3 build is accepted; only the line's layout is fixed.
    QVERIFY2(version.match(lineas.at(2)).hasMatch(), qPrintable(lineas.at(2)));
    QCOMPARE(lineas.at(3), QStringLiteral("Versión ODS:           12.0"));

    // A data folder that names the database file itself is opened as it is.
    const TSalidaAdmin archivo = FEntorno.Correr({"test", "Archivo"});
    // No --database is needed, unlike the folder connection, which is refused with exit 64 in
    // embeddedFailures.
    QCOMPARE(archivo.Codigo, 0);
    QVERIFY(archivo.Salida.contains(QStringLiteral("Versión ODS:           12.0\n")));
}

// DATOS stands for FCarpetaLocal and is replaced when the row runs. "primera" must equal the first
// error line. "deFirebird" must appear somewhere in the lines after it.
void TstAdminPrueba::embeddedFailures_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("primera");
    QTest::addColumn<QString>("deFirebird");
    QTest::newRow("no such database file")
        << QStringList {"test", "Local", "--database", "nada.fdb"} << 5
        << "No es posible abrir la base de datos de la conexión \"Local\": xnet://DATOS/nada.fdb"
        << "DATOS/nada.fdb";
    // A relative path climbing out of the data folder reaches a file that is not a database; the
    // program must report the engine's refusal, not a missing file.
    QTest::newRow("a file that is no database")
        << QStringList {"test", "Local", "--database", "../common/Velora/ProgramData.xml"} << 5
        << "No es posible abrir la base de datos de la conexión \"Local\": xnet://DATOS/../common/Velora/ProgramData.xml"
        << "not a valid database";
    // A folder connection without --database is a usage error: exit 64, with the command's usage
    // among the later lines.
    QTest::newRow("a folder without --database") << QStringList {"test", "Local"} << 64
                                                 << "kornexa-admin: la ruta de la conexión es una carpeta (xnet://DATOS/); "
                                                    "indique el archivo de la base de datos con --database"
                                                 << "Uso: kornexa-admin test";
    // An empty "deFirebird" is contained in any text, so this row checks only the first line and
    // the exit code.
    QTest::newRow("not stored") << QStringList {"test", "Nada", "--database", "empresa.fdb"} << 4
                                << "Error al seleccionar conexión. Nada no existe." << QString();
}

void TstAdminPrueba::embeddedFailures()
{
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    QFETCH(QString, primera);
    QFETCH(QString, deFirebird);
    const TSalidaAdmin r = FEntorno.Correr(argumentos);
    QCOMPARE(r.Salida, QString());
    const QStringList lineas = r.LineasError();
    // Copied first because replace() changes the string it is called on.
    QCOMPARE(lineas.value(0), QString(primera).replace(QStringLiteral("DATOS"), FCarpetaLocal));
    const QString segunda = QString(deFirebird).replace(QStringLiteral("DATOS"), FCarpetaLocal);
    // The later lines are joined, so the expected text may sit on any of them.
    QVERIFY2(lineas.mid(1).join(QLatin1Char('\n')).contains(segunda), qPrintable(r.Error));
    QCOMPARE(r.Codigo, codigo);
}

void TstAdminPrueba::loopbackServer()
{
    const TSalidaAdmin r = FEntorno.Correr({"test", "Remota", "--database", "remota.fdb", "--user", "sysdba",
                                            "--password", kClave});
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Codigo, 0);
    QVERIFY2(r.Salida.contains(QStringLiteral("Base de datos:         inet://127.0.0.1:%1/%2/remota.fdb\n")
                                   .arg(FPuerto)
                                   .arg(FCarpetaServidor)),
             qPrintable(r.Salida));
    QVERIFY2(r.Salida.contains(QStringLiteral("Versión ODS:           12.0\n")), qPrintable(r.Salida));
}

// Each row combines a command-line password, ISC_PASSWORD and a password file. A trailing newline
// in the file still logs in. "otra\r\n" in the file fails even with the right password in the
// environment, so the file is used before the environment.
void TstAdminPrueba::loopbackServerRefusesTheLogin_data()
{
    QTest::addColumn<QStringList>("opciones");
    QTest::addColumn<QByteArray>("claveDelEntorno");
    QTest::addColumn<QByteArray>("archivoDeClave");   // written to the file --password-file names
    QTest::addColumn<int>("codigo");
    QTest::newRow("password from the environment") << QStringList {} << kClave.toUtf8() << QByteArray() << 0;
    QTest::newRow("wrong password") << QStringList {"--password", "otra"} << kClave.toUtf8() << QByteArray() << 5;
    QTest::newRow("no password at all") << QStringList {} << QByteArray() << QByteArray() << 5;
    QTest::newRow("password from a file") << QStringList {} << QByteArray() << kClave.toUtf8() + "\n" << 0;
    QTest::newRow("the file before the environment") << QStringList {} << kClave.toUtf8() << QByteArray("otra\r\n") << 5;
}

void TstAdminPrueba::loopbackServerRefusesTheLogin()
{
    QFETCH(QStringList, opciones);
    QFETCH(QByteArray, claveDelEntorno);
    QFETCH(QByteArray, archivoDeClave);
    QFETCH(int, codigo);
    // An empty file content means the row passes no --password-file at all.
    if (!archivoDeClave.isEmpty()) {
        QFile archivo(FEntorno.Ruta(QStringLiteral("clave")));
        QVERIFY(archivo.open(QIODevice::WriteOnly) && archivo.write(archivoDeClave) == archivoDeClave.size());
        opciones << QStringLiteral("--password-file") << archivo.fileName();
    }
    // Set only for this one run and removed straight after, so later slots see no password in the
    // environment.
    qputenv("ISC_PASSWORD", claveDelEntorno);
    const TSalidaAdmin r =
        FEntorno.Correr(QStringList {"test", "Remota", "--database", "remota.fdb"} + opciones);
    qunsetenv("ISC_PASSWORD");
    QCOMPARE(r.Codigo, codigo);
    // Wrong and missing passwords both end with exit 5 and the same engine message.
    if (codigo == 5) {
        QCOMPARE(r.LineasError().value(0), QStringLiteral("No es posible abrir la base de datos de la conexión "
                                                          "\"Remota\": inet://127.0.0.1:%1/%2/remota.fdb")
                                               .arg(FPuerto)
                                               .arg(FCarpetaServidor));
        QVERIFY2(r.Error.contains(QStringLiteral("user name and password are not defined")), qPrintable(r.Error));
    }
}

// Neither the options nor the environment give a password: it is asked for on the terminal, and
// what is typed is not shown.
void TstAdminPrueba::passwordTypedUnseenOnATerminal()
{
    // Neither the environment nor the command line gives a password, so the only source left is
    // the terminal.
    qunsetenv("ISC_PASSWORD");
    int maestro = -1;
    int esclavo = -1;
    // The pseudo-terminal's slave end becomes the child's standard input through dup2 in the child
    // process modifier. The program then sees a terminal on stdin, while its output still comes
    // back through pipes.
    QCOMPARE(::openpty(&maestro, &esclavo, nullptr, nullptr, nullptr), 0);
    auto proceso = FEntorno.Iniciar({QStringLiteral("test"), QStringLiteral("Remota"), QStringLiteral("--database"),
                                     QStringLiteral("remota.fdb"), QStringLiteral("--user"), QStringLiteral("sysdba")},
                                    [esclavo](QProcess &p) { p.setChildProcessModifier([esclavo] { ::dup2(esclavo, STDIN_FILENO); }); });
    QVERIFY(proceso->waitForStarted());
    ::close(esclavo);
    QByteArray pregunta;
    // Standard error is gathered for up to 10 seconds until the prompt appears. Only then is the
    // password typed, so the echo check covers what the terminal does while the program reads it.
    QTRY_VERIFY_WITH_TIMEOUT((pregunta += proceso->readAllStandardError()).contains("Contraseña de sysdba: "), 10000);
    const QByteArray tecleado = kClave.toUtf8() + "\n";
    QCOMPARE(::write(maestro, tecleado.constData(), size_t(tecleado.size())), tecleado.size());
    // Waits for the program to end and collects its output and exit code.
    const TSalidaAdmin r = TEntornoAdmin::Terminar(*proceso);
    // What the terminal showed back while the password was typed.
    QByteArray eco;
    // After the child exits and the parent's slave descriptor is closed, no slave end stays open.
    // read() on the master then returns 0 or -1, which ends the loop.
    char bloque[256];
    for (ssize_t n; (n = ::read(maestro, bloque, sizeof bloque)) > 0;)
        eco.append(bloque, n);
    ::close(maestro);
    QCOMPARE(r.Codigo, 0);
    // The typed newline may be echoed; the password must not be.
    QVERIFY2(!eco.contains(kClave.toUtf8()), eco.constData());
}

// The embedded engine's lock folder /tmp/firebird, made by another user for its own group, does
// not stop an ordinary user from opening a database of its own.
void TstAdminPrueba::embeddedDatabaseAsAnOrdinaryUser()
{
    // setpriv can switch to another user only when run by the superuser.
    if (::geteuid() != 0)
        QSKIP("needs the superuser to run the program as another user");
    // A uid run with the same number as its gid and no supplementary groups, so it owns neither
    // /tmp/firebird nor shares its group.
    constexpr uid_t kUsuario = 61511;
    const QByteArray compartida("/tmp/firebird");
    struct stat st;
    bool hecha = false;
    // When the folder is missing it is created for its owner and group only, as the shared lock
    // folder would be left. hecha records that it must be removed afterwards.
    if (::stat(compartida.constData(), &st) != 0) {
        // As the first user to open a database leaves it: for root's group only.
        QCOMPARE(::mkdir(compartida.constData(), 0770), 0);
        hecha = true;
    } else if ((st.st_mode & 0007) == 0007) {
        QSKIP("/tmp/firebird is open to every user on this machine");
    }
    // Everything the user needs on the way is reachable; the database is the user's to write.
    for (QString carpeta = FCarpetaLocal; carpeta != QLatin1String("/tmp") && carpeta.size() > 1;
         carpeta = QFileInfo(carpeta).path())
        ::chmod(QFile::encodeName(carpeta).constData(), 0755);
    ::chmod(QFile::encodeName(FCarpetaLocal).constData(), 0777);
    ::chmod(QFile::encodeName(FCarpetaLocal + QStringLiteral("/empresa.fdb")).constData(), 0666);

    // By now every folder from FCarpetaLocal up to, but not including, /tmp is 0755 (for
    // /tmp/a/b/datos: datos, then b, then a). The data folder itself is 0777 and the database
    // 0666. FIREBIRD_LOCK and XDG_RUNTIME_DIR are removed so neither can point the engine at a
    // lock folder the user can use.
    QProcess proceso;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.remove(QStringLiteral("FIREBIRD_LOCK"));
    entorno.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    proceso.setProcessEnvironment(entorno);
    proceso.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kUsuario), QStringLiteral("--regid=%1").arg(kUsuario),
                                              QStringLiteral("--clear-groups"), QStringLiteral(KORNEXA_ADMIN), QStringLiteral("test"),
                                              QStringLiteral("Local"), QStringLiteral("--database"), QStringLiteral("empresa.fdb")});
    QVERIFY(proceso.waitForFinished(60000));
    const QString salida = QString::fromUtf8(proceso.readAllStandardOutput());
    const QString error = QString::fromUtf8(proceso.readAllStandardError());
    // Cleanup runs before the checks because a failing QVERIFY returns from the slot at once.
    // rmdir removes the folder only if it is empty.
    if (hecha)
        ::rmdir(compartida.constData());
    QDir(QStringLiteral("/tmp/kornexa-firebird-%1").arg(kUsuario)).removeRecursively();
    QVERIFY2(proceso.exitCode() == 0, qPrintable(error));
    QVERIFY2(salida.contains(QStringLiteral("Versión ODS:           12.0\n")), qPrintable(salida));
}

// The client library is loaded by the first database call: without it the program still starts,
// and the test of a connection says what is missing.
void TstAdminPrueba::withoutTheClientLibrary()
{
    if (::geteuid() != 0)
        QSKIP("needs the superuser to hide the client library in a mount namespace");
    // The library is found through the address of one of its loaded functions. canonicalFilePath
    // resolves symbolic links, so the bind mount covers the real file and not a link to it.
    const TFbClientLibrary *cliente = FbClientLibrary();
    QVERIFY(cliente);
    Dl_info info {};
    QVERIFY(::dladdr(reinterpret_cast<void *>(cliente->isc_attach_database), &info) != 0);
    const QString biblioteca = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
    QVERIFY(!biblioteca.isEmpty());

    // An empty file in the library's place, seen by this program alone.
    QProcess proceso;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    proceso.setProcessEnvironment(entorno);
    // unshare -m gives sh a mount namespace of its own. In sh -c, $0 is the library path and "$@"
    // is the program with its arguments. /dev/null is bound over the library, and exec runs the
    // program only if the mount succeeded.
    proceso.start(QStringLiteral("unshare"),
                  {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount --bind /dev/null \"$0\" && exec \"$@\""), biblioteca, QStringLiteral(KORNEXA_ADMIN),
                   QStringLiteral("test"), QStringLiteral("Local"), QStringLiteral("--database"), QStringLiteral("empresa.fdb")});
    const TSalidaAdmin r = TEntornoAdmin::Terminar(proceso);
    // The skip is taken only when unshare or mount themselves complained.
    if (r.Error.contains(QStringLiteral("unshare:")) || r.Error.contains(QStringLiteral("mount:")))
        QSKIP(qPrintable(QStringLiteral("no mount namespace here: ") + r.Error));
    QCOMPARE(r.Salida, QString());
    QCOMPARE(r.LineasError().value(0), QStringLiteral("No es posible abrir la base de datos de la conexión \"Local\": xnet://")
                                           + FCarpetaLocal + QStringLiteral("/empresa.fdb"));
    QVERIFY2(r.Error.contains(QStringLiteral("No se pudo cargar la biblioteca cliente de Firebird (libfbclient.so.2).")),
             qPrintable(r.Error));
    // The missing library ends with the same exit code as any other database that cannot be
    // opened.
    QCOMPARE(r.Codigo, 5);
}

// Creates a QCoreApplication, with no GUI, and runs every slot of the test object.
QTEST_GUILESS_MAIN(TstAdminPrueba)
#include "tst_admin_prueba.moc"
