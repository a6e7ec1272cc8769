/*
 * Exercises the in-memory rules of the connection catalogue TvlrConexiones. It covers which names,
 * servers and folders Add accepts, how selection by name works, what the accessors raise while
 * nothing is selected, how DataBasePath is built in URL and legacy syntax, and that a parent
 * QObject frees the catalogue. Each test builds its own catalogue, usually filled by fill with
 * three entries. Refusals are read either through the display callback passed to the constructor
 * or through errorOf, which turns an EVlrError into its message text.
 */
#include "ConexionesVlr.h"
#include "VlrError.h"

#include <QPointer>
#include <QTest>

#include <functional>

namespace {

// Expected user-facing texts, compared exactly; the catalogue's wording and these constants must
// change together.
const QString kMsgNombre = QStringLiteral("El nombre de la conexión no es válido.");
const QString kMsgServidor = QStringLiteral("El nombre del servidor no es válido.");
const QString kMsgDirectorio = QStringLiteral("El directorio de datos de la conexión no es válido.");
const QString kMsgSinConexion = QStringLiteral("No esta asignada una conexión.");

// Runs f and returns the message of the EVlrError it raises, or a null string.
QString errorOf(const std::function<void()> &f)
{
    // Only EVlrError is caught: any other exception leaves the test and fails it. A call that
    // throws nothing yields a null QString, which selection tells apart with isNull.
    try {
        f();
    } catch (const EVlrError &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestConexiones : public QObject
{
    Q_OBJECT

private slots:
    void validation_data();
    void validation();
    void localConnectionDropsServerAndProtocol();
    void remoteConnectionKeepsDataAsGiven();
    void selection_data();
    void selection();
    void accessorsNeedSelection();
    void deletingCurrentClearsSelection();
    void selectionFollowsItsEntry();
    void serverNameTurnsSlashesIntoColons();
    void dataBasePath_data();
    void dataBasePath();
    void releasedWithOwner();

private:
    void fill(TvlrConexiones &conexiones);
};

// Baseline used by most tests: one local and two remote entries with different protocols and
// folders in both path styles. The accented name gives the case-insensitive checks a non-ASCII
// target. Each Add is verified, so a broken baseline stops the test before its own checks.
void TestConexiones::fill(TvlrConexiones &conexiones)
{
    QVERIFY(conexiones.Add("Demo", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/srv/demo/"));
    QVERIFY(conexiones.Add("Compañía", TTipoAcceso::taRemoto, "srv/3050", TProtocolo::prTCP,
                           "/datos/"));
    QVERIFY(conexiones.Add("Sucursal", TTipoAcceso::taRemoto, "norte", TProtocolo::prSPX,
                           "C:\\Datos\\"));
}

void TestConexiones::validation_data()
{
    QTest::addColumn<QString>("name");
    // Access is an int column so that values outside the enumeration, such as 7, can be passed
    // through a cast.
    QTest::addColumn<int>("access");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message"); // empty: accepted

    const int local = int(TTipoAcceso::taLocal);
    const int remote = int(TTipoAcceso::taRemoto);
    QTest::newRow("valid local") << "Nueva" << local << "" << "/d/" << "";
    QTest::newRow("valid remote") << "Nueva" << remote << "srv" << "/d/" << "";
    // Every row runs against the three names fill stores, so a clash with "Demo" or "Compañía"
    // ignoring case is a refusal.
    QTest::newRow("empty name") << "" << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("spaces only") << "   " << local << "" << "/d/" << kMsgNombre;
    // Tabs, line ends and other control characters count as blank in a name, like spaces.
    QTest::newRow("control characters only") << "\t\r\n\x01" << local << "" << "/d/" << kMsgNombre;
    // For a remote entry a lone no-break space is accepted as server and as folder, so those blank
    // checks do not treat it as white space; a later row shows the name check still refuses it.
    QTest::newRow("no-break space is not white space") << "Nueva" << remote << QString(QChar(0x00A0))
                                                       << QString(QChar(0x00A0)) << "";
    QTest::newRow("same name") << "Demo" << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("other letter case") << "dEMO" << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("accented letter case") << "COMPAÑÍA" << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("surrounding spaces kept") << " Nueva " << local << "" << "/d/" << "";
    // Stored names lose their surrounding spaces when loaded again (see the storage tests), so
    // "Demo " and " Demo" would come back equal to an existing entry and are refused.
    QTest::newRow("trailing spaces would reload as a stored name") << "Demo " << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("leading space would reload as a stored name") << " Demo" << local << "" << "/d/" << kMsgNombre;
    // The name clashes and server and folder are both blank, yet only the name message is
    // expected: validation stops at the first failure and shows exactly one message.
    QTest::newRow("name checked first") << "demo" << remote << " " << " " << kMsgNombre;
    QTest::newRow("remote blank server") << "Nueva" << remote << " \t" << "/d/" << kMsgServidor;
    QTest::newRow("server checked before folder") << "Nueva" << remote << "" << "" << kMsgServidor;
    QTest::newRow("local ignores server") << "Nueva" << local << "" << "/d/" << "";
    // Value 7 is neither taLocal nor taRemoto and is accepted with an empty server.
    QTest::newRow("other access type needs no server") << "Nueva" << 7 << "" << "/d/" << "";
    QTest::newRow("local blank folder") << "Nueva" << local << "" << "  " << kMsgDirectorio;
    QTest::newRow("remote blank folder") << "Nueva" << remote << "srv" << "" << kMsgDirectorio;
    // Storing turns each of "ñ" and "í" into a space, so "Compañía" reloads as "Compa  a"; this
    // name matches it ignoring case.
    QTest::newRow("same stored element as accented name") << "Compa  A" << local << "" << "/d/" << kMsgNombre;
    // An underscore in a stored element name loads back as a space, so "Compa__a" would reload as
    // the same name.
    QTest::newRow("underscore for a stored space") << "Compa__a" << local << "" << "/d/" << kMsgNombre;
    // With a plain "i" only one letter turns into a space, giving "Compa ia", which is a different
    // stored name.
    QTest::newRow("other stored element") << "Compañia" << local << "" << "/d/" << "";
    QTest::newRow("dots inside a name") << "Mi.Empresa" << local << "" << "/d/" << "";
    QTest::newRow("backslash would nest keys") << "Norte\\Sur" << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("dot would write into the list key") << "." << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("dots would climb to a parent key") << "..." << local << "" << "/d/" << kMsgNombre;
    // Both letters become spaces, and trimming leaves an empty name on reload.
    QTest::newRow("only letters the file cannot hold") << "ÑÍ" << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("only an underscore") << "_" << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("no-break space cannot be stored as a name") << QString(QChar(0x00A0)) << local << ""
                                                               << "/d/" << kMsgNombre;
    // "ñ." would reload as "." once the space from "ñ" is trimmed, so it is refused like a bare
    // dot.
    QTest::newRow("would reload as a dot") << "ñ." << local << "" << "/d/" << kMsgNombre;
    QTest::newRow("would reload as dots") << " ñ.. " << local << "" << "/d/" << kMsgNombre;
    // Here the trimmed result is ".a", which is not a dot-only name, so it is accepted.
    QTest::newRow("would reload as a name led by a dot") << "ñ.a" << local << "" << "/d/" << "";
}

// Shown collects every message the catalogue displays: exactly one is expected on refusal and none
// on success. Count stays at the baseline 3 when refused. After a success the exact name given
// must select the entry, and DirDatos must return the folder untrimmed.
void TestConexiones::validation()
{
    QFETCH(QString, name);
    QFETCH(int, access);
    QFETCH(QString, server);
    QFETCH(QString, folder);
    QFETCH(QString, message);

    QStringList shown;
    // The second constructor argument receives each message instead of showing it, so refusals can
    // be counted.
    TvlrConexiones conexiones(nullptr, [&shown](const QString &text) { shown << text; });
    fill(conexiones);
    const bool added = conexiones.Add(name, static_cast<TTipoAcceso>(access), server,
                                      TProtocolo::prTCP, folder);
    QCOMPARE(added, message.isEmpty());
    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList {message});
    QCOMPARE(conexiones.Count(), message.isEmpty() ? 4 : 3);
    if (added) {
        conexiones.SetConexionActual(name);
        QCOMPARE(conexiones.ConexionActual(), name);
        QCOMPARE(conexiones.DirDatos(), folder);
    }
}

// For a local entry the server and protocol passed to Add are discarded: ServerName is empty and
// Protocolo reads prTCP though prNetBeui was given. The folder keeps its surrounding spaces.
void TestConexiones::localConnectionDropsServerAndProtocol()
{
    TvlrConexiones conexiones;
    QVERIFY(conexiones.Add("Local", TTipoAcceso::taLocal, "srv", TProtocolo::prNetBeui, " /d/ "));
    conexiones.SetConexionActual("Local");
    QCOMPARE(conexiones.TipoAcceso(), TTipoAcceso::taLocal);
    QCOMPARE(conexiones.ServerName(), QString());
    QCOMPARE(conexiones.Protocolo(), TProtocolo::prTCP);
    QCOMPARE(conexiones.DirDatos(), " /d/ ");
}

// A remote entry keeps name, server and folder exactly as given, spaces included, and keeps its
// protocol.
void TestConexiones::remoteConnectionKeepsDataAsGiven()
{
    TvlrConexiones conexiones;
    QVERIFY(conexiones.Add(" Remota ", TTipoAcceso::taRemoto, " srv ", TProtocolo::prSPX, "C:\\D "));
    conexiones.SetConexionActual(" Remota ");
    QCOMPARE(conexiones.TipoAcceso(), TTipoAcceso::taRemoto);
    QCOMPARE(conexiones.ServerName(), " srv ");
    QCOMPARE(conexiones.Protocolo(), TProtocolo::prSPX);
    QCOMPARE(conexiones.DirDatos(), "C:\\D ");
}

// Lookup ignores letter case, accented letters included, but does not trim, so a trailing space
// misses. An empty expected folder means the selection must throw.
void TestConexiones::selection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedFolder"); // empty: selection fails

    QTest::newRow("exact") << "Sucursal" << "C:\\Datos\\";
    QTest::newRow("other case") << "SUCURSAL" << "C:\\Datos\\";
    QTest::newRow("accented other case") << "compañía" << "/datos/";
    QTest::newRow("absent") << "Otra" << "";
    QTest::newRow("trailing space") << "Sucursal " << "";
    QTest::newRow("empty") << "" << "";
}

void TestConexiones::selection()
{
    QFETCH(QString, name);
    QFETCH(QString, expectedFolder);

    TvlrConexiones conexiones;
    fill(conexiones);
    // Selecting "Demo" first shows what a failed selection leaves behind.
    conexiones.SetConexionActual("Demo");
    const QString error = errorOf([&] { conexiones.SetConexionActual(name); });
    if (expectedFolder.isEmpty()) {
        // The failed name appears verbatim in the message, even when it is empty.
        QCOMPARE(error, "Error al seleccionar conexión. " + name + " no existe.");
        // After a failure ConexionActual still returns the earlier name, yet DirDatos throws: the
        // entry is dropped while the name is kept.
        QCOMPARE(conexiones.ConexionActual(), "Demo");
        QCOMPARE(errorOf([&] { conexiones.DirDatos(); }), kMsgSinConexion);
    } else {
        QVERIFY2(error.isNull(), qPrintable(error));
        // On success ConexionActual returns the name as passed ("SUCURSAL"), not as stored.
        QCOMPARE(conexiones.ConexionActual(), name);
        QCOMPARE(conexiones.DirDatos(), expectedFolder);
    }
}

// With nothing selected ConexionActual is a null string and every accessor, DataBasePath included,
// throws the no-connection error.
void TestConexiones::accessorsNeedSelection()
{
    TvlrConexiones conexiones;
    fill(conexiones);
    QCOMPARE(conexiones.ConexionActual(), QString());
    QCOMPARE(errorOf([&] { conexiones.TipoAcceso(); }), kMsgSinConexion);
    QCOMPARE(errorOf([&] { conexiones.ServerName(); }), kMsgSinConexion);
    QCOMPARE(errorOf([&] { conexiones.Protocolo(); }), kMsgSinConexion);
    QCOMPARE(errorOf([&] { conexiones.DirDatos(); }), kMsgSinConexion);
    QCOMPARE(errorOf([&] { conexiones.DataBasePath(); }), kMsgSinConexion);
}

void TestConexiones::deletingCurrentClearsSelection()
{
    TvlrConexiones conexiones;
    fill(conexiones);
    conexiones.SetConexionActual("compañía");
    // Deleting an absent name changes nothing, and the selection still resolves.
    conexiones.Delete("Otra");
    QCOMPARE(conexiones.DirDatos(), "/datos/");
    // Deleting the selected entry under any letter case leaves its name in ConexionActual but
    // makes every accessor throw until a new selection.
    conexiones.Delete("COMPAÑÍA");
    QCOMPARE(conexiones.Count(), 2);
    QCOMPARE(conexiones.ConexionActual(), "compañía");
    QCOMPARE(errorOf([&] { conexiones.ServerName(); }), kMsgSinConexion);
    QCOMPARE(errorOf([&] { conexiones.DataBasePath(); }), kMsgSinConexion);

    conexiones.SetConexionActual("Demo");
    QCOMPARE(conexiones.DirDatos(), "/srv/demo/");
    // The freed name can be registered again.
    QVERIFY(conexiones.Add("Compañía", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/n/"));
}

// The selection follows its entry rather than a position: deleting an earlier entry keeps
// "Sucursal" selected, and Clear empties the list and drops the selection.
void TestConexiones::selectionFollowsItsEntry()
{
    TvlrConexiones conexiones;
    fill(conexiones);
    conexiones.SetConexionActual("Sucursal");
    conexiones.Delete("Demo");
    QCOMPARE(conexiones.DirDatos(), "C:\\Datos\\");
    conexiones.Clear();
    QCOMPARE(conexiones.Count(), 0);
    QCOMPARE(errorOf([&] { conexiones.DirDatos(); }), kMsgSinConexion);
}

void TestConexiones::serverNameTurnsSlashesIntoColons()
{
    TvlrConexiones conexiones;
    QVERIFY(conexiones.Add("R", TTipoAcceso::taRemoto, "srv/3050/x", TProtocolo::prTCP, "/d/"));
    conexiones.SetConexionActual("R");
    // ServerName turns every slash into a colon, not just the first one.
    QCOMPARE(conexiones.ServerName(), "srv:3050:x");
    // The stored value is unchanged: the legacy syntax uses it as it is.
    conexiones.SetUsarSintaxisLegacy(true);
    QCOMPARE(conexiones.DataBasePath(), "srv/3050/x:/d/");
}

void TestConexiones::dataBasePath_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("expected");

    const int local = int(TTipoAcceso::taLocal);
    const int remote = int(TTipoAcceso::taRemoto);
    const int tcp = int(TProtocolo::prTCP);
    const int netbeui = int(TProtocolo::prNetBeui);
    const int spx = int(TProtocolo::prSPX);
    QTest::newRow("url local") << false << local << tcp << "xnet://C:\\Datos\\";
    QTest::newRow("url remote tcp") << false << remote << tcp << "inet://srv:3050/C:\\Datos\\";
    QTest::newRow("url remote netbeui") << false << remote << netbeui << "inet://srv:3050/C:\\Datos\\";
    QTest::newRow("url remote spx") << false << remote << spx << "inet://srv:3050/C:\\Datos\\";
    QTest::newRow("url other access type") << false << 2 << tcp << "inet://srv:3050/C:\\Datos\\";
    QTest::newRow("legacy local") << true << local << tcp << "C:\\Datos\\";
    QTest::newRow("legacy remote netbeui") << true << remote << netbeui << "\\\\srv/3050\\C:\\Datos\\";
    QTest::newRow("legacy remote tcp") << true << remote << tcp << "srv/3050:C:\\Datos\\";
    QTest::newRow("legacy remote spx") << true << remote << spx << "srv/3050:C:\\Datos\\";
    QTest::newRow("legacy other access type") << true << 2 << netbeui << "\\\\srv/3050\\C:\\Datos\\";
}

void TestConexiones::dataBasePath()
{
    QFETCH(bool, legacy);
    QFETCH(int, access);
    QFETCH(int, protocol);
    QFETCH(QString, expected);

    TvlrConexiones conexiones;
    // A new catalogue starts in URL syntax.
    QCOMPARE(conexiones.UsarSintaxisLegacy(), false);
    QVERIFY(conexiones.Add("C", static_cast<TTipoAcceso>(access), "srv/3050",
                           static_cast<TProtocolo>(protocol), "C:\\Datos\\"));
    conexiones.SetConexionActual("C");
    // The syntax flag is read when DataBasePath is called, so it may be set after selecting.
    conexiones.SetUsarSintaxisLegacy(legacy);
    QCOMPARE(conexiones.DataBasePath(), expected);
}

// QPointer clears itself when the object dies, so a null pointer after the owner's scope proves
// the parent destroyed the filled catalogue.
void TestConexiones::releasedWithOwner()
{
    QPointer<TvlrConexiones> conexiones;
    {
        QObject owner;
        conexiones = new TvlrConexiones(&owner);
        fill(*conexiones);
    }
    QVERIFY(conexiones.isNull());
}

QTEST_GUILESS_MAIN(TestConexiones)
#include "tst_conexiones.moc"
