/*
 * Exercises TxmlRegistry, a registry-style key and value API kept in XML settings files, by
 * opening keys, writing and reading values, closing keys and then comparing the files' bytes or
 * reading them back. Registries come either from makeRegistry, which hands in FakeFolders and a
 * FakeUserName, or from the default and file-name constructors. The tests expect those
 * constructors to follow the environment variables init sets, so both kinds lead to the same
 * folders below the temporary directory. Machine and unknown root keys land in the common file
 * under a LocalMachine or Unknown section, and the current user lands in the local file under
 * CurrentUser and the trimmed user name. Qt Test runs init before and cleanup after every slot, so
 * each test starts with no settings files and no history copies.
 */
#include "KnownFolders.h"
#include "UserName.h"
#include "XmlRegistryVlr.h"
#include "XmlStorageVlr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Answers the common folder for CommonAppData and the local folder for every other TvlrKnownFolder
// value, so a registry built on it can only reach those two folders.
class FakeFolders : public IVlrKnownFolders
{
public:
    FakeFolders(QString common, QString local)
        : m_common(std::move(common))
        , m_local(std::move(local))
    {
    }
    QString Path(TvlrKnownFolder folder) const override
    {
        return folder == TvlrKnownFolder::CommonAppData ? m_common : m_local;
    }

private:
    QString m_common;
    QString m_local;
};

// Returns the name exactly as given, trailing blanks included, so currentUserSectionFromLogonName
// can check that the registry trims it before naming the section.
class FakeUserName : public IVlrUserName
{
public:
    explicit FakeUserName(QString name)
        : m_name(std::move(name))
    {
    }
    QString CurrentUserName() const override { return m_name; }

private:
    QString m_name;
};

// Gives an empty array when the file cannot be opened, so a missing file fails comparisons against
// any non-empty expectation and makes contains() checks false.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates the parent folders first, so tests can plant a file in folders no registry has made yet;
// a failed open fails the test through QVERIFY, which returns from this helper only.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds the bytes a flush writes: the byte-order mark, then each line ended by CR LF; {"a", "b"}
// gives the mark followed by "a\r\nb\r\n".
QByteArray lines(std::initializer_list<const char *> text)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const char *line : text)
        bytes += QByteArray(line) + "\r\n";
    return bytes;
}

// What a flush leaves when the root holds no section at all: the declaration and an empty
// ProgramData element.
const QByteArray kEmptyFile = lines({R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)",
                                     "<ProgramData/>"});

} // namespace

class TestXmlRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void goldenConnectionFile();
    void fileLocations_data();
    void fileLocations();

    void mapKeyPath_data();
    void mapKeyPath();

    void openKeyWithoutCreateOnMissingKey();
    void createAndCloseWithoutWritesAddsNoElement();
    void readDefaults();
    void booleanValues();
    void keysIgnoreAsciiCase();
    void valuesBelowDigitKeysAreWrapped();
    void keyNamesAreDecoded();
    void keyNamesFromHandWrittenFile();
    void valueNamesAreDecodedNotTrimmed();
    void hasSubKeysAndExistence();
    void deleteKeyAndValueWriteAtOnce();
    void readAccessLeavesFileUntouched();
    void currentUserSectionFromLogonName();
    void unknownRootKeyUsesMachineFile();
    void rootKeySwitchReloads();
    void explicitFileWithRootKeyWritesNothing();
    void destructionFlushesPendingWrites();
    void failedFlushIsReported();
    void readsFollowTheTreeAsItChanges();
    void subKeysAreOpenedFromTheirElements();
    void valuesReadTogetherAnswerAsReadOneByOne_data();
    void valuesReadTogetherAnswerAsReadOneByOne();
    void openKeyAboveTheRootAnswersAsKeyExists_data();
    void openKeyAboveTheRootAnswersAsKeyExists();

private:
    // Must agree with FakeFolders and with the VELORA_COMMON_APPDATA variable from init, plus the
    // Velora folder and the default file name the registry appends.
    QString commonFile() const { return m_dir->path() + "/common/Velora/ProgramData.xml"; }
    // The current-user file, in the folder that FakeFolders and VELORA_LOCAL_APPDATA both give.
    QString localFile() const { return m_dir->path() + "/local/Velora/ProgramData.xml"; }
    std::unique_ptr<TxmlRegistry> makeRegistry(const QString &user = QStringLiteral("usuario1"));

    // Recreated by every init, so each slot writes into a fresh empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeFolders> m_folders;
    // Kept as members, like m_folders, because makeRegistry passes both to the registry by
    // reference and returns the registry to the caller; each call replaces the previous user.
    std::unique_ptr<FakeUserName> m_user;
};

void TestXmlRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Points the default-constructed TxmlRegistry at the same folders FakeFolders answers, which
    // goldenConnectionFile and fileLocations rely on when they look for files below m_dir.
    qputenv("VELORA_COMMON_APPDATA", QFile::encodeName(m_dir->path() + "/common"));
    qputenv("VELORA_LOCAL_APPDATA", QFile::encodeName(m_dir->path() + "/local"));
    m_folders = std::make_unique<FakeFolders>(m_dir->path() + "/common", m_dir->path() + "/local");
}

void TestXmlRegistry::cleanup()
{
    // Deleting the QTemporaryDir removes it with every file the test wrote.
    m_dir.reset();
}

std::unique_ptr<TxmlRegistry> TestXmlRegistry::makeRegistry(const QString &user)
{
    m_user = std::make_unique<FakeUserName>(user);
    return std::make_unique<TxmlRegistry>(*m_folders, *m_user);
}

// Byte-for-byte check of a written file: spaces in key and value names become underscores, an
// empty string becomes a self-closing element, backslashes inside values are kept, and each level
// indents by two spaces.
void TestXmlRegistry::goldenConnectionFile()
{
    {
        // Kept in an inner scope so the registry is gone before the file is read.
        TxmlRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        QVERIFY(registry.OpenKey("\\Software\\Velora\\Conexiones\\Mi Empresa", true));
        registry.WriteInteger("Tipo de acceso", 1);
        registry.WriteString("Nombre del servidor", "");
        registry.WriteInteger("Protocolo", 0);
        registry.WriteString("Directorio de datos", "C:\\Datos\\Mi Empresa");
        registry.CloseKey();
        // CloseKey flushes by itself, and the flag shows that flush reached the disk.
        QVERIFY(!registry.LastFlushFailed());
    }
    const QByteArray expected = lines({
        R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)",
        "<ProgramData>",
        "  <LocalMachine>",
        "    <Software>",
        "      <Velora>",
        "        <Conexiones>",
        "          <Mi_Empresa>",
        "            <Tipo_de_acceso>1</Tipo_de_acceso>",
        "            <Nombre_del_servidor/>",
        "            <Protocolo>0</Protocolo>",
        R"(            <Directorio_de_datos>C:\Datos\Mi Empresa</Directorio_de_datos>)",
        "          </Mi_Empresa>",
        "        </Conexiones>",
        "      </Velora>",
        "    </Software>",
        "  </LocalMachine>",
        "</ProgramData>",
    });
    QCOMPARE(readFile(commonFile()), expected);
}

void TestXmlRegistry::fileLocations_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expectedName");
    // A null name selects the default constructor in fileLocations.
    QTest::newRow("default") << QString() << "ProgramData.xml";
    QTest::newRow("own name") << "Otro.xml" << "Otro.xml";
    // A name without an extension gets ".xml" on disk.
    QTest::newRow("extension added") << "Otro" << "Otro.xml";
}

void TestXmlRegistry::fileLocations()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expectedName);
    auto registry = fileName.isNull() ? std::make_unique<TxmlRegistry>()
                                      : std::make_unique<TxmlRegistry>(fileName);
    // The common file name is reported as passed, so for "Otro" it ends in "Otro" while the file
    // written is "Otro.xml"; compare expectedName below.
    QCOMPARE(registry->CommonAppDataFileName(),
             m_dir->path() + "/common/Velora/" + (fileName.isNull() ? "ProgramData.xml" : fileName));
    // A current-user key writes only to the local folder, as the two checks that follow show.
    registry->SetRootKey(HKEY_CURRENT_USER);
    QVERIFY(registry->OpenKey("Software", true));
    registry->WriteString("Valor", "x");
    registry->CloseKey();
    QVERIFY(QFile::exists(m_dir->path() + "/local/Velora/" + expectedName));
    QVERIFY(!QFile::exists(m_dir->path() + "/common/Velora/" + expectedName));
}

void TestXmlRegistry::mapKeyPath_data()
{
    // The rows show these rules: a leading backslash is added, runs of backslashes collapse,
    // leading and trailing ones go, and a piece starting with a decimal digit of any script is
    // wrapped whole in underscores; other numeric characters, case and spaces pass unchanged.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "\\LocalMachine\\Software" << "\\LocalMachine\\Software";
    QTest::newRow("no leading backslash") << "Software\\Velora" << "\\Software\\Velora";
    QTest::newRow("doubled, leading, trailing")
        << "\\\\Software\\\\\\\\Velora\\\\" << "\\Software\\Velora";
    QTest::newRow("empty") << "" << "";
    // A path of nothing but separators maps to the empty string, not to a lone backslash.
    QTest::newRow("only backslashes") << "\\\\\\" << "";
    // Only the last piece starts with a digit, so "2026" becomes "_2026_"; the accented piece is
    // left as it is here and is changed only when the file is written.
    QTest::newRow("year") << "\\Software\\Velora\\Instalación\\2026"
                          << "\\Software\\Velora\\Instalación\\_2026_";
    QTest::newRow("leading digit wraps whole piece") << "7Mares" << "\\_7Mares_";
    QTest::newRow("digit later is left") << "Mares7" << "\\Mares7";
    QTest::newRow("arabic-indic digit") << QString("\\") + QChar(0x0663) + "x"
                                        << QString("\\_") + QChar(0x0663) + "x_";
    QTest::newRow("fullwidth digit") << QString(QChar(0xFF11)) << QString("\\_") + QChar(0xFF11) + "_";
    QTest::newRow("superscript two is no digit") << QString(QChar(0x00B2)) << QString("\\") + QChar(0x00B2);
    QTest::newRow("roman numeral is no digit") << QString(QChar(0x2160)) << QString("\\") + QChar(0x2160);
    QTest::newRow("case and spaces pass") << "\\Mi Empresa\\ DEMO " << "\\Mi Empresa\\ DEMO ";
    // The piece starts with a space, so the digit after it does not wrap it.
    QTest::newRow("space before digit") << " 1" << "\\ 1";
}

void TestXmlRegistry::mapKeyPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(TxmlRegistry::MapKeyPath(path), expected);
}

void TestXmlRegistry::openKeyWithoutCreateOnMissingKey()
{
    auto registry = makeRegistry();
    // Opening fails but still sets CurrentPath; with no SetRootKey the LocalMachine section is
    // used.
    QVERIFY(!registry->OpenKey("\\Software\\Velora\\Conexiones", false));
    QCOMPARE(registry->CurrentPath(), "\\LocalMachine\\Software\\Velora\\Conexiones");
    // The trailing backslash and the missing leading one are normalized, so this names the same
    // key as above.
    QVERIFY(registry->OpenKey("Software\\Velora\\Conexiones\\", true));
    QCOMPARE(registry->CurrentPath(), "\\LocalMachine\\Software\\Velora\\Conexiones");
    registry->WriteString("x", "1");
    registry->CloseKey();

    // Keys are always taken from the root section, never relative to the open one.
    QVERIFY(registry->OpenKey("Software", false));
    QCOMPARE(registry->CurrentPath(), "\\LocalMachine\\Software");
    // "Conexiones" is looked up under the section, not under the open Software key, so it is not
    // found.
    QVERIFY(!registry->OpenKey("Conexiones", false));
}

void TestXmlRegistry::createAndCloseWithoutWritesAddsNoElement()
{
    auto registry = makeRegistry();
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones", true));
    registry->CloseKey();
    // Keys created and closed with no value leave no element: the file written on close holds just
    // the empty root, and the OpenKey after it finds no Software either.
    QCOMPARE(readFile(commonFile()), kEmptyFile);
    QVERIFY(!registry->OpenKey("\\Software", false));
}

void TestXmlRegistry::readDefaults()
{
    auto registry = makeRegistry();
    QVERIFY(registry->OpenKey("\\Software\\Prueba", true));
    // A missing value reads as true, 0 and an empty string respectively.
    QCOMPARE(registry->ReadBool("Falta"), true);
    QCOMPARE(registry->ReadInteger("Falta"), 0);
    QCOMPARE(registry->ReadString("Falta"), QString());
    QVERIFY(!registry->ValueExists("Falta"));

    registry->WriteString("Texto", "abc");
    // Text that is no number reads as -1, not as the 0 of a missing value; an empty stored string
    // reads as -1 too.
    QCOMPARE(registry->ReadInteger("Texto"), -1);
    registry->WriteString("Vacio", "");
    QVERIFY(registry->ValueExists("Vacio"));
    QCOMPARE(registry->ReadString("Vacio"), QString(""));
    QCOMPARE(registry->ReadInteger("Vacio"), -1);
    registry->WriteInteger("Negativo", -42);
    // Integers are stored as decimal text, so ReadString sees the sign and the digits.
    QCOMPARE(registry->ReadString("Negativo"), "-42");
    QCOMPARE(registry->ReadInteger("Negativo"), -42);
}

void TestXmlRegistry::booleanValues()
{
    auto registry = makeRegistry();
    QVERIFY(registry->OpenKey("\\Software\\Prueba", true));
    registry->WriteBool("Si", true);
    registry->WriteBool("No", false);
    // Booleans are stored as "1" and "0".
    QCOMPARE(registry->ReadString("Si"), "1");
    QCOMPARE(registry->ReadString("No"), "0");
    QCOMPARE(registry->ReadBool("Si"), true);
    QCOMPARE(registry->ReadBool("No"), false);
}

void TestXmlRegistry::keysIgnoreAsciiCase()
{
    auto registry = makeRegistry();
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\Demo", true));
    registry->WriteString("Directorio de datos", "/srv/demo/");
    registry->CloseKey();

    // Every piece differs in case from what was written, yet the same element is found; only ASCII
    // letters are tested.
    QVERIFY(registry->OpenKey("\\SOFTWARE\\velora\\CONEXIONES\\DEMO", false));
    QCOMPARE(registry->ReadString("directorio de DATOS"), "/srv/demo/");
    // KeyExists takes the full path with the section, unlike OpenKey, which starts below it.
    QVERIFY(registry->KeyExists("\\LocalMachine\\Software\\Velora\\Conexiones\\demo"));
}

void TestXmlRegistry::valuesBelowDigitKeysAreWrapped()
{
    auto registry = makeRegistry();
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Instalación\\2026", true));
    // CurrentPath reports the wrapped piece, not the name passed in.
    QCOMPARE(registry->CurrentPath(), "\\LocalMachine\\Software\\Velora\\Instalación\\_2026_");
    registry->WriteInteger("1er valor", 7);
    registry->CloseKey();

    const QByteArray file = readFile(commonFile());
    QVERIFY(file.contains("<_2026_>\r\n"));
    // A value name starting with a digit is wrapped like a key piece, and its spaces become
    // underscores inside the wrap.
    QVERIFY(file.contains("<_1er_valor_>7</_1er_valor_>"));
    // The accented letter is written as an underscore.
    QVERIFY(file.contains("<Instalaci_n>"));
}

void TestXmlRegistry::keyNamesAreDecoded()
{
    auto registry = makeRegistry();
    // Chosen so the listing below shows each change: a digit key unwrapped, an underscore shown as
    // a space, case twins listed once, blanks at the ends lost, and characters the file cannot
    // hold shown as spaces.
    const QStringList written = {"2026", "Mi_Empresa", "Demo", "DEMO", " Espacios ", "Compañía"};
    for (const QString &name : written) {
        QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\" + name, true));
        registry->WriteString("Directorio de datos", name);
        registry->CloseKey();
    }
    // An element left without children is no key for the listing.
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\Vacia", true));
    registry->WriteString("x", "1");
    registry->DeleteValue("x");
    registry->CloseKey();
    QVERIFY(registry->KeyExists("\\LocalMachine\\Software\\Velora\\Conexiones\\Vacia"));

    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones", false));
    // The stale entry shows that GetKeyNames clears the list before filling it.
    QStringList names {"stale entry"};
    registry->GetKeyNames(names);
    // "DEMO" wrote into the same element as "Demo", so only the first spelling is listed;
    // "Compañía" lost both of its non-ASCII letters, hence the two spaces.
    QCOMPARE(names, QStringList({"2026", "Mi Empresa", "Demo", "Espacios", "Compa  a"}));

    // Each listed name opens the element it came from.
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\Mi Empresa", false));
    // A listed name with a space and the name written with an underscore reach the same element.
    QCOMPARE(registry->ReadString("Directorio de datos"), "Mi_Empresa");
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\2026", false));
    QCOMPARE(registry->ReadString("Directorio de datos"), "2026");
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\Compa  a", false));
    QCOMPARE(registry->ReadString("Directorio de datos"), "Compañía");
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\demo", false));
    // The lower-case name finds the element whose last write came through "DEMO".
    QCOMPARE(registry->ReadString("Directorio de datos"), "DEMO");
}

void TestXmlRegistry::keyNamesFromHandWrittenFile()
{
    // Written by hand so the file holds case twins and elements that are not keys, which a
    // registry write would not produce.
    writeFile(commonFile(),
              lines({R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)",
                     "<ProgramData>",
                     "  <LocalMachine>",
                     "    <Conexiones>",
                     "      <Demo><x>1</x></Demo>",
                     "      <DEMO><y>2</y></DEMO>",
                     "      <Hueca/>",
                     "      <_7Mares_><x>1</x></_7Mares_>",
                     "      <Valor>3</Valor>",
                     "    </Conexiones>",
                     "  </LocalMachine>",
                     "</ProgramData>"}));
    auto registry = makeRegistry();
    QVERIFY(registry->OpenKey("Conexiones", false));
    QStringList names;
    registry->GetKeyNames(names);
    // DEMO is a case twin of Demo and is dropped; Hueca has no children and Valor holds text, so
    // neither is a key; the wrapped name is shown unwrapped.
    QCOMPARE(names, QStringList({"Demo", "7Mares"}));
    QVERIFY(registry->HasSubKeys());
}

void TestXmlRegistry::valueNamesAreDecodedNotTrimmed()
{
    auto registry = makeRegistry();
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\Demo", true));
    registry->WriteInteger("Tipo de acceso", 1);
    // Leading and trailing blanks stay part of a value name.
    registry->WriteString(" Borde ", "x");
    // The backslash makes this a value in subkey Sub, so it is not listed among this key's values.
    registry->WriteString("Sub\\Clave", "y");
    QStringList names;
    registry->GetValueNames(names);
    QCOMPARE(names, QStringList({"Tipo de acceso", " Borde "}));
}

void TestXmlRegistry::hasSubKeysAndExistence()
{
    auto registry = makeRegistry();
    // Exists is false while no settings file has been written.
    QVERIFY(!registry->Exists());
    QVERIFY(registry->OpenKey("\\Software\\Velora", true));
    QVERIFY(!registry->HasSubKeys());
    registry->WriteString("Valor", "x");
    // Any child element counts, so a single value makes HasSubKeys true.
    QVERIFY(registry->HasSubKeys());
    QVERIFY(registry->ValueExists("valor"));
    // A value's element also answers KeyExists.
    QVERIFY(registry->KeyExists("\\LocalMachine\\Software\\Velora\\Valor"));
    registry->CloseKey();
    // The close flushed, so the file now exists.
    QVERIFY(registry->Exists());
}

void TestXmlRegistry::deleteKeyAndValueWriteAtOnce()
{
    auto registry = makeRegistry();
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\Demo", true));
    registry->WriteString("Directorio de datos", "/srv/demo/");
    registry->WriteString("Nombre del servidor", "srv");
    registry->CloseKey();

    // No OpenKey with creation since: the deletion writes by itself.
    QVERIFY(registry->OpenKey("\\Software\\Velora\\Conexiones\\Demo", false));
    QVERIFY(registry->DeleteValue("Nombre del servidor"));
    // DeleteValue flushes at once, with no CloseKey.
    QVERIFY(!readFile(commonFile()).contains("Nombre_del_servidor"));
    QVERIFY(readFile(commonFile()).contains("Directorio_de_datos"));
    // Deleting a value that is absent still reports success; DeleteKey below does the same.
    QVERIFY(registry->DeleteValue("No existe"));

    QVERIFY(registry->DeleteKey("\\Software\\Velora\\Conexiones"));
    const QByteArray file = readFile(commonFile());
    QVERIFY(!file.contains("Conexiones"));
    // DeleteKey removes the whole subtree and leaves the parent as an empty element.
    QVERIFY(file.contains("<Velora/>"));
    QVERIFY(registry->DeleteKey("\\Software\\Velora\\No existe"));
}

void TestXmlRegistry::readAccessLeavesFileUntouched()
{
    {
        auto registry = makeRegistry();
        QVERIFY(registry->OpenKey("\\Software\\Velora", true));
        registry->WriteString("Valor", "original");
        registry->CloseKey();
    }
    const QByteArray before = readFile(commonFile());
    const QDateTime modified = QFileInfo(commonFile()).lastModified();
    // Removing the history copy from the first flush lets the end of the test show that this
    // registry makes none.
    QFile::remove(m_dir->path() + "/common/Velora/ProgramData.~001~");

    auto registry = makeRegistry();
    // With KEY_READ every write and delete below is dropped, though the delete calls still return
    // true.
    registry->SetAccess(KEY_READ);
    QCOMPARE(registry->Access(), KEY_READ);
    QVERIFY(registry->OpenKey("\\Software\\Velora", true));
    registry->WriteString("Valor", "cambiado");
    registry->WriteString("Nuevo", "x");
    registry->CloseKey();
    QVERIFY(registry->DeleteValue("Valor"));
    QVERIFY(registry->DeleteKey("\\Software"));
    // The dropped write leaves the value as it was first stored.
    QCOMPARE(registry->ReadString("Valor"), "original");
    // Destroying the registry must not flush either.
    registry.reset();

    QCOMPARE(readFile(commonFile()), before);
    // The bytes and the modification time are both unchanged, so the file was not rewritten at
    // all.
    QCOMPARE(QFileInfo(commonFile()).lastModified(), modified);
    QVERIFY(!QFile::exists(m_dir->path() + "/common/Velora/ProgramData.~001~"));
}

void TestXmlRegistry::currentUserSectionFromLogonName()
{
    {
        // Blanks after the name are trimmed before it names the section.
        auto registry = makeRegistry(QStringLiteral("usuario1 \t"));
        registry->SetRootKey(HKEY_CURRENT_USER);
        QCOMPARE(registry->RootKey(), HKEY_CURRENT_USER);
        // Before any OpenKey, both calls report the root key that was set.
        QCOMPARE(registry->CurrentKey(), HKEY_CURRENT_USER);
        QVERIFY(registry->OpenKey("\\Software\\Velora\\Ventanas", true));
        QCOMPARE(registry->CurrentPath(), "\\CurrentUser\\usuario1\\Software\\Velora\\Ventanas");
        registry->WriteInteger("Zoom", 125);
        registry->CloseKey();
    }
    // Current-user data goes only to the local file.
    QVERIFY(!QFile::exists(commonFile()));
    TvlrAppXMLFileStorage storage;
    // Read through the storage class with the full path, section and user name included.
    storage.SetFileName(localFile());
    QCOMPARE(storage.ReadInteger("\\CurrentUser\\usuario1\\Software\\Velora\\Ventanas\\Zoom", 0), 125);

    // The real logon name names the section when nothing is injected.
    TxmlRegistry system;
    system.SetRootKey(HKEY_CURRENT_USER);
    // The result is not checked, because CurrentPath is set whether or not the key exists.
    system.OpenKey("Software", false);
    // Passed through MapKeyPath because a user name can itself need wrapping, for example when it
    // starts with a digit.
    QCOMPARE(system.CurrentPath(),
             TxmlRegistry::MapKeyPath("\\CurrentUser\\" + SystemUserName().CurrentUserName()
                                      + "\\Software"));
}

void TestXmlRegistry::unknownRootKeyUsesMachineFile()
{
    auto registry = makeRegistry();
    // A value that is neither of the named root keys.
    registry->SetRootKey(0x80000003u);
    QVERIFY(registry->OpenKey("Software", true));
    // Such a root key gets the Unknown section, in the common file.
    QCOMPARE(registry->CurrentPath(), "\\Unknown\\Software");
    registry->WriteString("Valor", "x");
    registry->CloseKey();
    QVERIFY(readFile(commonFile()).contains("<Unknown>"));
}

void TestXmlRegistry::rootKeySwitchReloads()
{
    {
        auto registry = makeRegistry();
        QVERIFY(registry->OpenKey("\\Software", true));
        registry->WriteString("Guardado", "si");
        registry->CloseKey();
    }
    // Opens the key with creation and writes without closing, so the value is still only in
    // memory.
    auto registry = makeRegistry();
    QVERIFY(registry->OpenKey("\\Software", true));
    registry->WriteString("SinGuardar", "x");

    // Switching files drops the unflushed change; the pending flush goes to the new file.
    registry->SetRootKey(HKEY_CURRENT_USER);
    // The local file has no Software key.
    QVERIFY(!registry->OpenKey("\\Software", false));
    registry->SetRootKey(HKEY_LOCAL_MACHINE);
    // Switching back reloads the common file from disk, so only the flushed value is there.
    QVERIFY(registry->OpenKey("\\Software", false));
    QCOMPARE(registry->ReadString("Guardado"), "si");
    QVERIFY(!registry->ValueExists("SinGuardar"));

    registry->SetRootKey(HKEY_CURRENT_USER);
    // The pending flush follows the switch: it writes the local file, which holds just the empty
    // root.
    registry->CloseKey();
    QCOMPARE(readFile(localFile()), kEmptyFile);
    QVERIFY(!readFile(commonFile()).contains("SinGuardar"));
}

void TestXmlRegistry::explicitFileWithRootKeyWritesNothing()
{
    const QString file = m_dir->path() + "/explicit.xml";
    // Writes go to this file, under a root element with the name given here.
    TxmlRegistry registry(file, QStringLiteral("ProgramData"));
    QVERIFY(registry.OpenKey("Software", true));
    registry.WriteString("Valor", "x");
    registry.CloseKey();
    QVERIFY(readFile(file).contains("<Valor>x</Valor>"));

    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // After SetRootKey, OpenKey no longer sees the explicit file's tree.
    QVERIFY(!registry.OpenKey("Software", false));
    QVERIFY(registry.OpenKey("Software", true));
    registry.WriteString("Otro", "y");
    registry.CloseKey();
    // With a root key set on an explicit-file registry, writes reach neither the explicit file nor
    // the common file.
    QVERIFY(!readFile(file).contains("Otro"));
    QVERIFY(!QFile::exists(commonFile()));
}

void TestXmlRegistry::destructionFlushesPendingWrites()
{
    {
        auto registry = makeRegistry();
        QVERIFY(registry->OpenKey("\\Software", true));
        // There is no CloseKey: destruction must flush the write made under a key opened with
        // creation.
        registry->WriteString("Valor", "x");
    }
    QVERIFY(readFile(commonFile()).contains("<Valor>x</Valor>"));

    {
        auto registry = makeRegistry();
        QVERIFY(registry->OpenKey("\\Software", false));
        // The key was opened without creation, so destruction does not flush this write and the
        // file keeps "x".
        registry->WriteString("Valor", "y");
    }
    QVERIFY(readFile(commonFile()).contains("<Valor>x</Valor>"));
}

void TestXmlRegistry::failedFlushIsReported()
{
    // A plain file where the settings folder should be: the folder cannot be created.
    writeFile(m_dir->path() + "/blocked", "not a folder");
    // The common folder is a plain file, while the local one is usable.
    FakeFolders blocked(m_dir->path() + "/blocked", m_dir->path() + "/local");
    FakeUserName user("usuario1");
    TxmlRegistry registry(blocked, user);
    QVERIFY(registry.OpenKey("\\Software", true));
    registry.WriteString("Valor", "x");
    registry.CloseKey();
    // The error is absorbed rather than thrown, and only the flag records it.
    QVERIFY(registry.LastFlushFailed());

    registry.SetRootKey(HKEY_CURRENT_USER);
    QVERIFY(registry.OpenKey("\\Software", true));
    registry.WriteString("Valor", "x");
    registry.CloseKey();
    // The flag reflects the latest flush only, and that flush wrote the local file.
    QVERIFY(!registry.LastFlushFailed());
}

// The open key's element is reused between reads and writes: deleting it, growing its parent
// until the siblings move, or writing elsewhere must never leave a read on a stale element.
void TestXmlRegistry::readsFollowTheTreeAsItChanges()
{
    // The default constructor reaches the common file through VELORA_COMMON_APPDATA.
    TxmlRegistry registry;
    QVERIFY(registry.OpenKey("\\Software\\Velora\\Conexiones\\A", true));
    registry.WriteString("Valor", "uno");
    QCOMPARE(registry.ReadString("Valor"), QStringLiteral("uno"));
    for (int i = 0; i < 200; ++i) {   // siblings of A, so the elements of the list move
        registry.OpenKey(QStringLiteral("\\Software\\Velora\\Conexiones\\B%1").arg(i), true);
        registry.WriteInteger("N", i);
    }
    registry.OpenKey("\\Software\\Velora\\Conexiones\\A", false);
    QCOMPARE(registry.ReadString("Valor"), QStringLiteral("uno"));
    // Values written through a path that climbs out of the open key add its siblings, which move it.
    for (int i = 0; i < 300; ++i) {
        // ".." climbs from A to Conexiones, so each write adds a sibling C element next to A.
        registry.WriteString(QStringLiteral("..\\C%1\\N").arg(i), QStringLiteral("c"));
        QCOMPARE(registry.ReadString("Valor"), QStringLiteral("uno"));
    }
    registry.OpenKey("\\Software\\Velora\\Conexiones\\B150", false);
    QCOMPARE(registry.ReadInteger("N"), 150);
    registry.DeleteValue("N");
    // A deleted value reads as missing, which is 0.
    QCOMPARE(registry.ReadInteger("N"), 0);
    registry.WriteInteger("N", 7);
    QCOMPARE(registry.ReadInteger("N"), 7);
    registry.DeleteKey("\\Software\\Velora\\Conexiones");
    // Deleting an ancestor removes the open key too, and reads act as if it were missing.
    QCOMPARE(registry.ReadInteger("N"), 0);
    QVERIFY(!registry.ValueExists("N"));
    registry.WriteString("Otra", "x");   // recreates the key under a new list
    QCOMPARE(registry.ReadString("Otra"), QStringLiteral("x"));
    // The recreated key starts empty, so the value deleted earlier stays absent.
    QCOMPARE(registry.ReadString("N"), QString());
    registry.CloseKey();

    TxmlRegistry reader;
    // A read-only reader shows what the last flush left on disk.
    reader.SetAccess(KEY_READ);
    QVERIFY(reader.OpenKey("\\Software\\Velora\\Conexiones\\B150", false));
    QCOMPARE(reader.ReadString("Otra"), QStringLiteral("x"));
    // A was removed with Conexiones and was never recreated.
    QVERIFY(!reader.OpenKey("\\Software\\Velora\\Conexiones\\A", false));
}

// Each listed subkey is opened from its own element: names the listing changes (digits wrapped,
// characters the file cannot hold, case twins) reach the same values an OpenKey of the element
// reaches, and none is listed twice.
void TestXmlRegistry::subKeysAreOpenedFromTheirElements()
{
    // There is no declaration or byte-order mark, and the loader accepts a bare root.
    writeFile(commonFile(),
              "<ProgramData><LocalMachine><Lista>"
              "<Uno><V>1</V></Uno>"
              "<_2026_><V>2</V></_2026_>"
              "<A\xC3\xB1o><V>3</V></A\xC3\xB1o>"
              "<A_o><V>4</V></A_o>"
              "<UNO><V>5</V></UNO>"
              "<Vacio/>"
              "<Con_espacio_><V>6</V></Con_espacio_>"
              "<Sucursal_Compa\xC3\xB1ia><V>7</V></Sucursal_Compa\xC3\xB1ia>"
              "<Sucursal_Compa_ia><V>8</V></Sucursal_Compa_ia>"
              "</Lista></LocalMachine></ProgramData>");
    TxmlRegistry registry;
    // KEY_READ keeps the walk from changing the hand-written file.
    registry.SetAccess(KEY_READ);
    QVERIFY(registry.OpenKey("\\Lista", false));
    QStringList seen;
    QStringList paths;
    // The callback runs with each subkey opened in turn, so ReadString and CurrentPath inside it
    // speak of that subkey; UNO and Vacio are skipped.
    registry.ForEachSubKey([&](const QString &name) {
        seen << name + u'=' + registry.ReadString("V");
        paths << registry.CurrentPath();
    });
    // "Año" is listed, but a path to it finds the element "A_o" as an OpenKey would; the same for a
    // name long enough to be checked eight characters at a time.
    QCOMPARE(seen, (QStringList{"Uno=1", "2026=2", QStringLiteral("Año=4"), "A o=4", "Con espacio=6",
                                QStringLiteral("Sucursal Compañia=8"), "Sucursal Compa ia=8"}));
    QCOMPARE(paths, (QStringList{"\\LocalMachine\\Lista\\Uno", "\\LocalMachine\\Lista\\_2026_",
                                 QStringLiteral("\\LocalMachine\\Lista\\Año"), "\\LocalMachine\\Lista\\A_o",
                                 "\\LocalMachine\\Lista\\Con_espacio_",
                                 QStringLiteral("\\LocalMachine\\Lista\\Sucursal_Compañia"),
                                 "\\LocalMachine\\Lista\\Sucursal_Compa_ia"}));
    // After the walk, the key that was open before it is current again.
    QCOMPARE(registry.CurrentPath(), QStringLiteral("\\LocalMachine\\Lista"));
}

// A key's values read in one call answer as ReadString, ReadInteger and ValueExists answer for
// each name: names mapped to their elements, case twins, a path below the key, missing values.
void TestXmlRegistry::valuesReadTogetherAnswerAsReadOneByOne_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stored");
    // Each row pairs a name with what ReadString should give and with whether ValueExists should
    // be true.
    QTest::newRow("plain") << QStringLiteral("Protocolo") << QStringLiteral("2") << true;
    QTest::newRow("spaces") << QStringLiteral("Nombre del servidor") << QStringLiteral("srv") << true;
    // Both Protocolo and protocolo are stored, and the first one, holding 2, answers.
    QTest::newRow("other case") << QStringLiteral("PROTOCOLO") << QStringLiteral("2") << true;
    QTest::newRow("leading digit") << QStringLiteral("2026") << QStringLiteral("anio") << true;
    // The name maps to the element A_o.
    QTest::newRow("not held by the file") << QStringLiteral("Año") << QStringLiteral("a_o") << true;
    QTest::newRow("empty value") << QStringLiteral("Vacio") << QString() << true;
    QTest::newRow("path below the key") << QStringLiteral("Sub\\Valor") << QStringLiteral("abajo") << true;
    QTest::newRow("missing") << QStringLiteral("Tipo de acceso") << QString() << false;
    // A subkey answers as an existing value with empty text; the dots row does the same for the
    // parent key.
    QTest::newRow("key, not value") << QStringLiteral("Sub") << QString() << true;
    QTest::newRow("dots, the parent key") << QStringLiteral("..") << QString() << true;
}

void TestXmlRegistry::valuesReadTogetherAnswerAsReadOneByOne()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, stored);
    writeFile(commonFile(),
              "<ProgramData><LocalMachine><Conexion>"
              "<Nombre_del_servidor>srv</Nombre_del_servidor><Protocolo>2</Protocolo><protocolo>9</protocolo>"
              "<_2026_>anio</_2026_><A_o>a_o</A_o><Vacio/><Sub><Valor>abajo</Valor></Sub>"
              "</Conexion></LocalMachine></ProgramData>");
    TxmlRegistry registry;
    registry.SetAccess(KEY_READ);
    QVERIFY(registry.OpenKey("\\Conexion", false));
    // The name asked for twice answers twice.
    const TxmlRegistry::TValueNames names({QStringLiteral("Otro"), name, name});
    // Zero-initialized, so any slot ReadValues leaves alone reads as null.
    const QString *values[3] = {};
    registry.ReadValues(names, values);
    QVERIFY(!values[0]);
    QCOMPARE(values[1] != nullptr, stored);
    // Both slots for the repeated name hold the same pointer.
    QCOMPARE(values[2], values[1]);
    QCOMPARE(stored ? *values[1] : QString(), text);
    QCOMPARE(registry.ValueExists(name), stored);
    QCOMPARE(registry.ReadString(name), text);
    // Integers are parsed by the storage's own text rule, so both read paths agree with it.
    QCOMPARE(registry.ReadInteger(name), stored ? TvlrAppXMLFileStorage::IntegerFromText(text) : 0);
}

// Dot pieces may climb to the root or past it: OpenKey without creation answers what KeyExists
// answers for the same path, whatever the path resolves to.
void TestXmlRegistry::openKeyAboveTheRootAnswersAsKeyExists_data()
{
    QTest::addColumn<QString>("key");
    // Dot pieces from several levels climb to the section, to the root and past it; two ordinary
    // keys are included for comparison.
    QTest::newRow("past the root") << QStringLiteral("3..\\..");
    QTest::newRow("to the section") << QStringLiteral("Software\\..");
    QTest::newRow("to the root") << QStringLiteral("..");
    QTest::newRow("far past the root") << QStringLiteral("....\\.....");
    QTest::newRow("existing key") << QStringLiteral("Software\\Velora");
    QTest::newRow("missing key") << QStringLiteral("Software\\Nada");
}

void TestXmlRegistry::openKeyAboveTheRootAnswersAsKeyExists()
{
    QFETCH(QString, key);
    {
        TxmlRegistry writer;
        // Writes Software\Velora so the existing and missing rows have a tree to check against.
        writer.OpenKey("\\Software\\Velora", true);
        writer.WriteString("V", "1");
        writer.CloseKey();
    }
    TxmlRegistry registry;
    const bool opened = registry.OpenKey(key, false);
    // CurrentPath after the OpenKey is the resolved path, section included, which is the form
    // KeyExists accepts.
    QCOMPARE(opened, registry.KeyExists(registry.CurrentPath()));
}

QTEST_GUILESS_MAIN(TestXmlRegistry)
#include "tst_xmlregistry.moc"
