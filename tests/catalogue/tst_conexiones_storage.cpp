/*
 * Exercises how the catalogue keeps its list in an XML settings file: loading, saving, the
 * numbered history copies written beside the file, recovery from damaged files and the reasons
 * given when a save fails. init points both application data variables at a new temporary folder,
 * so each test starts with no settings file. Files are built by hand with settingsFile and
 * connection. Results are read back through a fresh catalogue in load, which recovers each stored
 * server from the legacy path. Stored and its toString let QCOMPARE compare and print whole
 * entries.
 */
#include "../support/FileSizeLimit.h"
#include "ConexionesVlr.h"
#include "VlrError.h"
#include "NamedLock.h"
#include "XmlRegistryVlr.h"
#include "XmlStorageVlr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace {

// An unreadable or missing file gives an empty array, so comparing with an empty expectation
// cannot tell the two apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Parent folders are created first; Truncate drops any tail left from a longer file. A failed
// QVERIFY here returns only from this helper, but still marks the test failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A settings file holding the given connection elements (already indented lines).
QByteArray settingsFile(const QList<QByteArray> &connectionLines)
{
    // oneSaveIsOneWrite compares the catalogue's output with this layout byte for byte, so the
    // prolog, CRLF line ends and two-space indents must match what the writer produces.
    QByteArray bytes("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                     "<ProgramData>\r\n  <LocalMachine>\r\n    <Software>\r\n      <Velora>\r\n"
                     "        <Conexiones>\r\n");
    // Ten spaces is the depth of a child of the connection list element.
    for (const QByteArray &line : connectionLines)
        bytes += "          " + line + "\r\n";
    bytes += "        </Conexiones>\r\n      </Velora>\r\n    </Software>\r\n  </LocalMachine>\r\n"
             "</ProgramData>\r\n";
    return bytes;
}

// A null argument omits that child element entirely, while an empty one writes it with no text;
// invalidStoredEntriesAreDroppedSilently uses null to leave out the access type or the folder.
QByteArray connection(const QByteArray &element, const QByteArray &access, const QByteArray &server,
                      const QByteArray &protocol, const QByteArray &folder)
{
    QByteArray text = "<" + element + ">";
    if (!access.isNull())
        text += "<Tipo_de_acceso>" + access + "</Tipo_de_acceso>";
    if (!server.isNull())
        text += "<Nombre_del_servidor>" + server + "</Nombre_del_servidor>";
    if (!protocol.isNull())
        text += "<Protocolo>" + protocol + "</Protocolo>";
    if (!folder.isNull())
        text += "<Directorio_de_datos>" + folder + "</Directorio_de_datos>";
    return text + "</" + element + ">";
}

// One connection as the tests compare it; access and protocol keep the enumeration values,
// including ones outside the named members.
struct Stored
{
    QString name;
    TTipoAcceso access;
    QString server;
    TProtocolo protocol;
    QString folder;
};

bool operator==(const Stored &a, const Stored &b)
{
    return a.name == b.name && a.access == b.access && a.server == b.server
        && a.protocol == b.protocol && a.folder == b.folder;
}

} // namespace

namespace QTest {
// QTest prints this text for both sides when a comparison of Stored values fails; the enumerations
// appear as integers, and QTest frees the qstrdup copy.
template<>
char *toString(const Stored &s)
{
    return qstrdup(QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(s.name)
                       .arg(int(s.access))
                       .arg(s.server)
                       .arg(int(s.protocol))
                       .arg(s.folder)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class TestConexionesStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingFileLoadsEmptyOnce();
    void loadThenSaveKeepsEverything();
    void editedConnectionMovesToEnd();
    void oneSaveIsOneWrite();
    void changeStartsFromWhatIsStored();
    void failedWriteChangesNothing();
    void fileRewrittenInPlaceIsReadAgain();
    void invalidStoredEntriesAreDroppedSilently();
    void storedNumbersKeepLowEightBits();
    void namesComeBackThroughKeyNames_data();
    void namesComeBackThroughKeyNames();
    void everyAcceptedNameComesBack();
    void keysEqualIgnoringCaseLoadOnce_data();
    void keysEqualIgnoringCaseLoadOnce();
    void savingEmptyCatalogueRemovesTheKey();
    void saveKeepsOtherSettings();
    void reloadKeepsSelection();
    void unwritableFolderIsReported();
    void readOnlyFileIsReported();
    void garbageFileLoadsEmpty();
    void garbageFileRecoversFromHistory();
    void truncatedFileIsNotOverwritten();
    void fifoInPlaceOfTheFileIsReported();
    void lockFailureReachesCaller();

private:
    // The file the catalogue is expected to use under the common data folder set in init.
    QString settingsPath() const { return m_dir->path() + "/common/Velora/ProgramData.xml"; }
    QList<Stored> load(QStringList *messages = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
    // The runtime directory variable as found before the test, put back by cleanup because
    // lockFailureReachesCaller overrides it.
    QByteArray m_runtime;
};

void TestConexionesStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before any catalogue exists, since the storage path is derived from them.
    qputenv("VELORA_COMMON_APPDATA", QFile::encodeName(m_dir->path() + "/common"));
    qputenv("VELORA_LOCAL_APPDATA", QFile::encodeName(m_dir->path() + "/local"));
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
}

void TestConexionesStorage::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", m_runtime);
    // Dropping the temporary folder deletes every file a test wrote.
    m_dir.reset();
}

// A fresh catalogue loads the file on its first GetNames, and each entry is rebuilt through the
// accessors. ServerName would turn slashes into colons, so the server is cut out of the legacy
// path instead: for "srv/3050:/d/" with folder "/d/", chopping 3 + 1 characters leaves "srv/3050".
// For NetBeui the two leading backslashes are removed as well. Local entries keep an empty server.
QList<Stored> TestConexionesStorage::load(QStringList *messages)
{
    TvlrConexiones conexiones(nullptr, [messages](const QString &text) {
        if (messages)
            *messages << text;
    });
    QStringList names;
    conexiones.GetNames(names);
    QList<Stored> result;
    for (const QString &name : std::as_const(names)) {
        conexiones.SetConexionActual(name);
        // The legacy path of a remote connection holds the stored server unchanged.
        conexiones.SetUsarSintaxisLegacy(true);
        QString server;
        // Any access value other than local, such as 2, has a server in its legacy path.
        if (conexiones.TipoAcceso() != TTipoAcceso::taLocal) {
            server = conexiones.DataBasePath().chopped(conexiones.DirDatos().size() + 1);
            if (conexiones.Protocolo() == TProtocolo::prNetBeui)
                server.remove(0, 2);
        }
        result.append({name, conexiones.TipoAcceso(), server, conexiones.Protocolo(),
                       conexiones.DirDatos()});
    }
    return result;
}

void TestConexionesStorage::missingFileLoadsEmptyOnce()
{
    TvlrConexiones conexiones;
    // Nothing is read at construction; Loaded turns true on the first listing.
    QVERIFY(!conexiones.Loaded());
    QStringList names {"stale"};
    // GetNames replaces the list's contents, so the stale name must vanish.
    conexiones.GetNames(names);
    QVERIFY(names.isEmpty());
    QVERIFY(conexiones.Loaded());
    // Loading a missing file does not create it.
    QVERIFY(!QFile::exists(settingsPath()));

    // A second listing does not read the file again.
    writeFile(settingsPath(), settingsFile({connection("Nueva", "1", "", "0", "/d/")}));
    conexiones.GetNames(names);
    QVERIFY(names.isEmpty());
    // Only an explicit Load reads the file again.
    conexiones.Load();
    conexiones.GetNames(names);
    QCOMPARE(names, QStringList {"Nueva"});
}

// Round trip through the file: a space in a name becomes an underscore in the element name, an
// empty server is written as a self-closing element, and a folder with &, <, > and quotes survives
// escaping. Local is stored as 1, remote as 0 and prTCP as 0.
void TestConexionesStorage::loadThenSaveKeepsEverything()
{
    const QList<Stored> original {
        {"Mi Empresa", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "C:\\Datos\\Mi Empresa"},
        {"Zeta", TTipoAcceso::taRemoto, "srv/3050", TProtocolo::prNetBeui, "/datos/zeta/"},
        {"Alfa", TTipoAcceso::taRemoto, "alfa", TProtocolo::prSPX, "A&B <x> \"y\" ñ"},
    };
    {
        TvlrConexiones conexiones;
        for (const Stored &s : original)
            QVERIFY(conexiones.Add(s.name, s.access, s.server, s.protocol, s.folder));
        QVERIFY(conexiones.Save());
    }
    const QByteArray first = readFile(settingsPath());
    QVERIFY(first.contains("<Mi_Empresa>\r\n            <Tipo_de_acceso>1</Tipo_de_acceso>\r\n"
                           "            <Nombre_del_servidor/>\r\n"
                           "            <Protocolo>0</Protocolo>\r\n"
                           "            <Directorio_de_datos>C:\\Datos\\Mi Empresa"
                           "</Directorio_de_datos>\r\n          </Mi_Empresa>\r\n"));
    QCOMPARE(load(), original);

    {
        TvlrConexiones conexiones;
        conexiones.Load();
        QVERIFY(conexiones.Save());
    }
    // Loading and saving an unchanged list rewrites the same bytes, order included.
    QCOMPARE(readFile(settingsPath()), first);
}

// Editing is Delete followed by Add, so the edited entry moves to the end. Selection and deletion
// find "B" through "b", and the new entry keeps the lower-case name it was added with. The colon
// in the server is stored as given.
void TestConexionesStorage::editedConnectionMovesToEnd()
{
    writeFile(settingsPath(), settingsFile({connection("A", "1", "", "0", "/a/"),
                                            connection("B", "0", "srv", "2", "/b/"),
                                            connection("C", "1", "", "0", "/c/")}));
    {
        TvlrConexiones conexiones;
        QStringList names;
        conexiones.GetNames(names);
        QCOMPARE(names, QStringList({"A", "B", "C"}));
        conexiones.SetConexionActual("b");
        conexiones.Delete("b");
        QVERIFY(conexiones.Add("b", TTipoAcceso::taRemoto, "srv:3050", TProtocolo::prTCP, "/b2/"));
        QVERIFY(conexiones.Save());
    }
    const QList<Stored> expected {
        {"A", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/a/"},
        {"C", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/c/"},
        {"b", TTipoAcceso::taRemoto, "srv:3050", TProtocolo::prTCP, "/b2/"},
    };
    QCOMPARE(load(), expected);
}

// Delete and two Adds followed by one Save must write exactly the final two-entry file. The
// history copy numbered 001 then matches the file, and the one numbered 002 holds the file as it
// was before this save.
void TestConexionesStorage::oneSaveIsOneWrite()
{
    {
        TvlrConexiones conexiones;
        QVERIFY(conexiones.Add("Cero", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/0/"));
        QVERIFY(conexiones.Save());
    }
    const QByteArray before = readFile(settingsPath());
    TvlrConexiones conexiones;
    conexiones.Load();
    conexiones.Delete("Cero");
    QVERIFY(conexiones.Add("Primera", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/1/"));
    QVERIFY(conexiones.Add("Segunda", TTipoAcceso::taRemoto, "srv", TProtocolo::prTCP, "/2/"));
    QVERIFY(conexiones.Save());

    // The bytes are those of the whole list; the history's older copy is the save before, not
    // a list complete up to some connection.
    QCOMPARE(readFile(settingsPath()),
             settingsFile({"<Primera>\r\n            <Tipo_de_acceso>1</Tipo_de_acceso>\r\n"
                           "            <Nombre_del_servidor/>\r\n            <Protocolo>0</Protocolo>\r\n"
                           "            <Directorio_de_datos>/1/</Directorio_de_datos>\r\n          </Primera>",
                           "<Segunda>\r\n            <Tipo_de_acceso>0</Tipo_de_acceso>\r\n"
                           "            <Nombre_del_servidor>srv</Nombre_del_servidor>\r\n"
                           "            <Protocolo>0</Protocolo>\r\n"
                           "            <Directorio_de_datos>/2/</Directorio_de_datos>\r\n          </Segunda>"}));
    QCOMPARE(readFile(m_dir->path() + "/common/Velora/ProgramData.~001~"), readFile(settingsPath()));
    QCOMPARE(readFile(m_dir->path() + "/common/Velora/ProgramData.~002~"), before);
}

// Aplicar reads the stored list again, applies the change returned by the lambda to it and saves.
// An entry added by another catalogue and a value under another key both survive. A lambda
// returning false gives Rechazado: one message, the file untouched, and the catalogue left with
// the freshly read list, so the Delete inside the refused change is undone.
void TestConexionesStorage::changeStartsFromWhatIsStored()
{
    writeFile(settingsPath(), settingsFile({connection("Vieja", "1", "", "0", "/v/")}));
    QStringList messages;
    TvlrConexiones dialogo(nullptr, [&messages](const QString &text) { messages << text; });
    QStringList names;
    dialogo.GetNames(names);

    // Meanwhile another program registers a connection and stores a setting of its own.
    {
        TvlrConexiones otro;
        otro.Load();
        QVERIFY(otro.Add("Otra", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/o/"));
        QVERIFY(otro.Save());
        // The registry helper writes into the same settings file under another key.
        TxmlRegistry registry;
        QVERIFY(registry.OpenKey("\\Software\\Velora\\Modulo", true));
        registry.WriteString("Ajuste", "propio");
        registry.CloseKey();
    }

    QCOMPARE(dialogo.Aplicar([&] {
        return dialogo.Add("Nueva", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/n/");
    }), TvlrConexiones::TResultadoCambio::Guardado);
    QStringList stored;
    for (const Stored &entry : load())
        stored << entry.name;
    QCOMPARE(stored, (QStringList{"Vieja", "Otra", "Nueva"}));
    TxmlRegistry registry;
    QVERIFY(registry.OpenKey("\\Software\\Velora\\Modulo", false));
    QCOMPARE(registry.ReadString("Ajuste"), QStringLiteral("propio"));
    QVERIFY(messages.isEmpty());

    // A name taken elsewhere in the meantime is refused with the catalogue's own message, and
    // nothing is written.
    {
        TvlrConexiones otro;
        otro.Load();
        QVERIFY(otro.Add("Tomada", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/t/"));
        QVERIFY(otro.Save());
    }
    const QByteArray before = readFile(settingsPath());
    QCOMPARE(dialogo.Aplicar([&] {
        dialogo.Delete("Vieja");
        return dialogo.Add("TOMADA", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/x/");
    }), TvlrConexiones::TResultadoCambio::Rechazado);
    QCOMPARE(messages, QStringList{"El nombre de la conexión no es válido."});
    QCOMPARE(readFile(settingsPath()), before);
    // The catalogue holds the list as read, without the refused change.
    dialogo.GetNames(names);
    QCOMPARE(names, (QStringList{"Vieja", "Otra", "Nueva", "Tomada"}));
}

// The only write of a save fails for real (the process may not write files beyond a size, as on
// a full disk): the file and its history keep the list they had, and the caller is told.
void TestConexionesStorage::failedWriteChangesNothing()
{
    QList<QByteArray> eight;
    for (int i = 0; i < 8; ++i)
        eight << connection("C" + QByteArray::number(i), "1", "", "0", "/c/");
    writeFile(settingsPath(), settingsFile(eight));
    {
        TvlrConexiones conexiones;
        conexiones.Load();
        QVERIFY(conexiones.Save());
        QVERIFY(conexiones.Save());
    }
    const QString folder = m_dir->path() + "/common/Velora/";
    const QByteArray file = readFile(settingsPath());
    const QByteArray first = readFile(folder + "ProgramData.~001~");
    const QByteArray second = readFile(folder + "ProgramData.~002~");

    TvlrConexiones conexiones;
    conexiones.Load();
    TvlrConexiones::TResultadoCambio result;
    bool saved = true;
    {
        // Any write above half the current size fails, and the 4000-character folder makes the new
        // list larger still. The limit ends with the block, so the checks below read files freely.
        const TestFileSizeLimit limit(rlim_t(file.size() / 2));
        QVERIFY(limit.active());
        result = conexiones.Aplicar([&] {
            conexiones.Delete("C3");
            return conexiones.Add("Nueva", TTipoAcceso::taLocal, "", TProtocolo::prTCP, QString(4000, 'n'));
        });
        saved = conexiones.Save();
    }

    QCOMPARE(result, TvlrConexiones::TResultadoCambio::NoGuardado);
    QVERIFY(!saved);
    // Both the Aplicar inside the limit and the later Save fail, and the reason is kept for the
    // caller.
    QCOMPARE(conexiones.MotivoNoGuardado(), QStringLiteral("Archivo demasiado grande"));
    QCOMPARE(readFile(settingsPath()), file);
    QCOMPARE(readFile(folder + "ProgramData.~001~"), first);
    QCOMPARE(readFile(folder + "ProgramData.~002~"), second);
    QCOMPARE(conexiones.Count(), 8);   // the list as stored, not the change that failed
    QCOMPARE(load().size(), 8);
}

// The catalogue keeps the file it read between changes: a file rewritten in place with the same
// length, in the same instant, is still seen, since its bytes are compared.
void TestConexionesStorage::fileRewrittenInPlaceIsReadAgain()
{
    // Both files have the same length, since "Uno"/"Dos" and "/a/"/"/b/" differ only in letters;
    // opening without Truncate keeps the same file object as well.
    writeFile(settingsPath(), settingsFile({connection("Uno", "1", "", "0", "/a/")}));
    TvlrConexiones conexiones;
    QStringList names;
    conexiones.GetNames(names);
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::ReadWrite));   // same inode, same length
        file.write(settingsFile({connection("Dos", "1", "", "0", "/b/")}));
    }
    QCOMPARE(conexiones.Aplicar([&] {
        return conexiones.Add("Tres", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/c/");
    }), TvlrConexiones::TResultadoCambio::Guardado);
    QStringList stored;
    for (const Stored &entry : load())
        stored << entry.name;
    // The change was applied to the list rewritten on disk, not to the "Uno" list first read.
    QCOMPARE(stored, (QStringList{"Dos", "Tres"}));

    // Saved again with nothing changed on disk, the file it wrote serves as it is.
    QVERIFY(conexiones.Save());
    stored.clear();
    for (const Stored &entry : load())
        stored << entry.name;
    QCOMPARE(stored, (QStringList{"Dos", "Tres"}));
}

// Entries without a folder, remote ones with a blank server, ones without an access type, and an
// element holding text instead of children are all skipped while loading, and no message is shown
// for them.
void TestConexionesStorage::invalidStoredEntriesAreDroppedSilently()
{
    writeFile(settingsPath(),
              settingsFile({connection("Buena", "1", "", "0", "/d/"),
                            connection("SinCarpeta", "1", "", "0", QByteArray()),
                            connection("RemotaSinServidor", "0", "  ", "0", "/d/"),
                            connection("SinTipo", QByteArray(), QByteArray(), QByteArray(), "/d/"),
                            connection("TipoNoNumerico", "abc", "srv", "0", "/d/"),
                            "<Suelta>1</Suelta>"}));
    QStringList messages;
    TvlrConexiones conexiones(nullptr, [&messages](const QString &text) { messages << text; });
    QStringList names;
    conexiones.GetNames(names);
    // A missing access type reads 0 (remote) and needs a server; "abc" reads -1: low byte 255.
    QCOMPARE(names, QStringList({"Buena", "TipoNoNumerico"}));
    QVERIFY(messages.isEmpty());

    // Messages come back once the load is over.
    QVERIFY(!conexiones.Add("buena", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/d/"));
    QCOMPARE(messages, QStringList {"El nombre de la conexión no es válido."});

    // The save rewrites the file from the loaded list, so the skipped entries disappear from it.
    QVERIFY(conexiones.Save());
    const QByteArray file = readFile(settingsPath());
    QVERIFY(file.contains("<Buena>"));
    for (const char *gone : {"SinCarpeta", "RemotaSinServidor", "SinTipo", "Suelta"})
        QVERIFY2(!file.contains(gone), gone);
}

// Stored numbers keep their low eight bits, and "$" and "0x" prefixes are read as hexadecimal. 257
// becomes 1 (local, so its server and protocol are dropped); 258 becomes 2 (prSPX); "$100" is 256,
// giving 0 (remote); "0x101" is 257, giving 1 (prNetBeui). Access 2 is kept as it is.
void TestConexionesStorage::storedNumbersKeepLowEightBits()
{
    writeFile(settingsPath(), settingsFile({connection("Local257", "257", "srv", "1", "/a/"),
                                            connection("Dos", "2", "", "258", "/b/"),
                                            connection("Hex", "$100", "srv", "0x101", "/c/")}));
    const QList<Stored> expected {
        {"Local257", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/a/"},
        {"Dos", static_cast<TTipoAcceso>(2), "", TProtocolo::prSPX, "/b/"},
        {"Hex", TTipoAcceso::taRemoto, "srv", TProtocolo::prNetBeui, "/c/"},
    };
    QCOMPARE(load(), expected);
}

// Each row pairs a saved name with what loading gives back: underscores and accented letters turn
// into spaces, leading digits, dots, hyphens and colons survive, and surrounding spaces are
// trimmed, so "ñ.a" returns as ".a".
void TestConexionesStorage::namesComeBackThroughKeyNames_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("underscore") << "Mi_Empresa" << "Mi Empresa";
    QTest::newRow("accented letter") << "Compañía" << "Compa  a";
    QTest::newRow("leading digit") << "2026" << "2026";
    QTest::newRow("leading digit and text") << "7Mares" << "7Mares";
    QTest::newRow("leading and trailing spaces") << "  Espacios " << "Espacios";
    QTest::newRow("dots and hyphen") << "a.b-c" << "a.b-c";
    QTest::newRow("accented letter before a dot") << "ñ.a" << ".a";
    QTest::newRow("leading hyphen and colon") << "-a:b" << "-a:b";
}

void TestConexionesStorage::namesComeBackThroughKeyNames()
{
    QFETCH(QString, saved);
    QFETCH(QString, loaded);
    {
        TvlrConexiones conexiones;
        QVERIFY(conexiones.Add(saved, TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/d/"));
        QVERIFY(conexiones.Save());
    }
    const QList<Stored> expected {{loaded, TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/d/"}};
    QCOMPARE(load(), expected);
}

void TestConexionesStorage::everyAcceptedNameComesBack()
{
    // Names the file changes or cannot hold: whatever the catalogue accepts must load again.
    const QStringList tried {"ÑÍ", "_", "ñ.", " ñ.. ", "ñ.a", "Año", "1ñ", "ñ1", " x ", "X",
                             QString(QChar(0x00A0)), "a\tb", "-", ":"};
    // Every accepted name must reload as its own entry, so none may collapse into another or
    // vanish on load.
    qsizetype accepted = 0;
    {
        TvlrConexiones conexiones;
        for (const QString &name : tried) {
            if (conexiones.Add(name, TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/d/"))
                ++accepted;
        }
        QVERIFY(accepted > 0);
        QVERIFY(conexiones.Save());
    }
    QCOMPARE(load().size(), accepted);
}

// Two elements whose loaded names are equal ignoring case: only the first is kept, with its
// folder, and no message is shown. "_Demo" loads as " Demo" and is trimmed to "Demo";
// "mi_empresa_" loads as "mi empresa", which matches "Mi Empresa".
void TestConexionesStorage::keysEqualIgnoringCaseLoadOnce_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("loaded");

    QTest::newRow("letter case") << QByteArray("Demo") << QByteArray("DEMO") << "Demo";
    QTest::newRow("equal once decoded") << QByteArray("_Demo") << QByteArray("Demo") << "Demo";
    QTest::newRow("underscore and case") << QByteArray("Mi_Empresa") << QByteArray("mi_empresa_")
                                         << "Mi Empresa";
}

void TestConexionesStorage::keysEqualIgnoringCaseLoadOnce()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, loaded);

    writeFile(settingsPath(), settingsFile({connection(first, "1", "", "0", "/primera/"),
                                            connection(second, "1", "", "0", "/segunda/"),
                                            connection("Otra", "1", "", "0", "/otra/")}));
    const QList<Stored> expected {
        {loaded, TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/primera/"},
        {"Otra", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/otra/"},
    };
    QStringList messages;
    QCOMPARE(load(&messages), expected);
    QVERIFY(messages.isEmpty());
}

// Saving an empty list removes the connection list element altogether, so opening that key without
// creating it fails.
void TestConexionesStorage::savingEmptyCatalogueRemovesTheKey()
{
    writeFile(settingsPath(), settingsFile({connection("A", "1", "", "0", "/a/")}));
    TvlrConexiones conexiones;
    conexiones.Load();
    conexiones.Delete("A");
    QVERIFY(conexiones.Save());
    const QByteArray file = readFile(settingsPath());
    QVERIFY(!file.contains("Conexiones"));
    TxmlRegistry registry;
    QVERIFY(!registry.OpenKey("\\Software\\Velora\\Conexiones", false));
    QVERIFY(load().isEmpty());
}

// A value written directly under the parent key survives a save of the catalogue.
void TestConexionesStorage::saveKeepsOtherSettings()
{
    {
        TxmlRegistry registry;
        QVERIFY(registry.OpenKey("\\Software\\Velora", true));
        registry.WriteInteger("ConexionesSeguras", 1);
        registry.CloseKey();
    }
    TvlrConexiones conexiones;
    conexiones.Load();
    QVERIFY(conexiones.Add("A", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/a/"));
    QVERIFY(conexiones.Save());
    TxmlRegistry registry;
    QVERIFY(registry.OpenKey("\\Software\\Velora", false));
    QCOMPARE(registry.ReadInteger("ConexionesSeguras"), 1);
}

// Load reads the file again while keeping the selected name: the entry takes its new folder, and
// once the entry is gone DirDatos throws.
void TestConexionesStorage::reloadKeepsSelection()
{
    writeFile(settingsPath(), settingsFile({connection("A", "1", "", "0", "/a/"),
                                            connection("B", "1", "", "0", "/b/")}));
    TvlrConexiones conexiones;
    conexiones.Load();
    conexiones.SetConexionActual("b");
    writeFile(settingsPath(), settingsFile({connection("B", "1", "", "0", "/b2/")}));
    conexiones.Load();
    QCOMPARE(conexiones.DirDatos(), "/b2/");
    writeFile(settingsPath(), settingsFile({connection("A", "1", "", "0", "/a/")}));
    conexiones.Load();
    QVERIFY_THROWS_EXCEPTION(EVlrError, conexiones.DirDatos());
}

// Save returns false with a reason instead of throwing, and the list stays in memory.
void TestConexionesStorage::unwritableFolderIsReported()
{
    // A plain file where the settings folder should be.
    writeFile(m_dir->path() + "/common/Velora", "not a folder");
    TvlrConexiones conexiones;
    conexiones.Load();
    QVERIFY(conexiones.Add("A", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/a/"));
    QVERIFY(!conexiones.Save());
    QCOMPARE(conexiones.MotivoNoGuardado(), QStringLiteral("No es una carpeta"));
    QCOMPARE(conexiones.Count(), 1);
}

void TestConexionesStorage::readOnlyFileIsReported()
{
    const QByteArray original = settingsFile({connection("A", "1", "", "0", "/a/")});
    writeFile(settingsPath(), original);
    // Write permission is removed here and given back at the end of the test.
    QVERIFY(QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::ReadGroup));
    TvlrConexiones conexiones;
    conexiones.Load();
    QCOMPARE(conexiones.Count(), 1);
    QVERIFY(conexiones.Add("B", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/b/"));
    QVERIFY(!conexiones.Save());
    QCOMPARE(conexiones.MotivoNoGuardado(), QStringLiteral("El archivo es de sólo lectura"));
    // The refused save leaves the file's bytes as they were.
    QCOMPARE(readFile(settingsPath()), original);
    QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::WriteOwner);
}

void TestConexionesStorage::garbageFileLoadsEmpty()
{
    // The explicit length keeps the embedded zero bytes that a plain C string would cut short.
    const QByteArray garbage("\x00\x00\x01garbage\xFF\xFE", 12);
    writeFile(settingsPath(), garbage);
    QVERIFY(load().isEmpty());
    // The unreadable bytes are kept beside the file before anything replaces them.
    QCOMPARE(readFile(TvlrAppXMLFileStorage::DamagedCopyName(settingsPath())), garbage);

    TvlrConexiones conexiones;
    conexiones.Load();
    QVERIFY(conexiones.Add("A", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/a/"));
    QVERIFY(conexiones.Save());
    QCOMPARE(load().size(), 1);
    // A later successful save writes a new file but leaves the damaged copy as it was.
    QCOMPARE(readFile(TvlrAppXMLFileStorage::DamagedCopyName(settingsPath())), garbage);
}

void TestConexionesStorage::garbageFileRecoversFromHistory()
{
    {
        TvlrConexiones conexiones;
        QVERIFY(conexiones.Add("A", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/a/"));
        QVERIFY(conexiones.Save());
    }
    // A new file of zeros in its place, as a writer that died before writing its data leaves it.
    // (The newest history copy shares the saved file's data, so damage written into the file
    // itself reaches it too and recovery falls back to the older copy.)
    QVERIFY(QFile::remove(settingsPath()));
    writeFile(settingsPath(), QByteArray(64, '\0'));
    const QList<Stored> expected {{"A", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/a/"}};
    QCOMPARE(load(), expected);
}

void TestConexionesStorage::truncatedFileIsNotOverwritten()
{
    QByteArray whole = settingsFile({connection("A", "1", "", "0", "/a/"),
                                     connection("B", "1", "", "0", "/b/"),
                                     connection("C", "1", "", "0", "/c/")});
    // The cut falls 20 bytes after the start of the second element, so the file ends inside it.
    const QByteArray truncated = whole.left(whole.indexOf("<B>") + 20);
    writeFile(settingsPath(), truncated);
    // Makes sure no history copy numbered 001 is there to recover from.
    QFile::remove(m_dir->path() + "/common/Velora/ProgramData.~001~");

    TvlrConexiones conexiones;
    QStringList names;
    conexiones.GetNames(names);
    // At most the first entry can be read from the cut file.
    QVERIFY(names.size() <= 1);
    QVERIFY(conexiones.Add("Nueva", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/n/"));
    // What could not be read is not replaced by the partial list, and the caller learns it.
    QVERIFY(!conexiones.Save());
    QCOMPARE(conexiones.MotivoNoGuardado(), QStringLiteral("El archivo está dañado; se conserva como está"));
    QCOMPARE(readFile(settingsPath()), truncated);
}

// A pipe in the file's place is not read (it could block) and not replaced. Why it could not be
// read is the reason given, even when its mode also forbids writing.
void TestConexionesStorage::fifoInPlaceOfTheFileIsReported()
{
    QVERIFY(QDir().mkpath(m_dir->path() + "/common/Velora"));
    // Mode 0444 makes the pipe read-only as well, yet the reported reason is still that it is not
    // a normal file.
    QCOMPARE(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0444), 0);
    TvlrConexiones conexiones;
    conexiones.Load();
    // Load returns an empty list rather than blocking on the pipe.
    QCOMPARE(conexiones.Count(), 0);
    QVERIFY(conexiones.Add("A", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/a/"));
    QVERIFY(!conexiones.Save());
    QCOMPARE(conexiones.MotivoNoGuardado(), QStringLiteral("No es un archivo normal"));
    QVERIFY(!QFileInfo(settingsPath()).isFile());
}

void TestConexionesStorage::lockFailureReachesCaller()
{
    writeFile(settingsPath(), settingsFile({connection("A", "1", "", "0", "/a/")}));
    // A folder where the lock file of the settings file belongs: the lock cannot be created.
    const QString runtime = m_dir->path() + "/runtime";
    QVERIFY(QDir().mkpath(runtime));
    // The lock file name is computed after the variable changes, so the folder lands where the
    // catalogue looks for its lock.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QVERIFY(QDir().mkpath(
        TvlrAppXMLFileStorage::LockFileName(settingsPath())));

    TvlrConexiones conexiones;
    QStringList names;
    // A lock failure throws EVlrError from GetNames and from Save instead of returning false, and
    // Loaded stays false.
    QVERIFY_THROWS_EXCEPTION(EVlrError, conexiones.GetNames(names));
    QVERIFY(!conexiones.Loaded());
    // Add still works in memory while the file cannot be reached.
    QVERIFY(conexiones.Add("B", TTipoAcceso::taLocal, "", TProtocolo::prTCP, "/b/"));
    QVERIFY_THROWS_EXCEPTION(EVlrError, conexiones.Save());
    QVERIFY(readFile(settingsPath()).contains("<A>"));
}

QTEST_GUILESS_MAIN(TestConexionesStorage)
#include "tst_conexiones_storage.moc"
