// The settings file as bytes, the value text codec, element names, paths and value conversions.
#include "XmlFileFormat.h"
#include "XmlStorageVlr.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Every connection path below is built on this prefix; it starts and ends with a backslash, so a
// value name is simply appended. Its segments that hold spaces come out with underscores in the
// golden file.
const QString kEmpresa = QStringLiteral("\\LocalMachine\\Software\\Velora\\Conexiones\\Mi Empresa\\");

// Builds the exact bytes expected of a saved file: the UTF-8 byte-order mark, then each row
// followed by CR LF, the last row included. That is why every expected file here ends in "\r\n".
QByteArray lines(std::initializer_list<const char *> rows)
{
    QByteArray out("\xEF\xBB\xBF");
    for (const char *row : rows) {
        out += row;
        out += "\r\n";
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened yields an empty array, so a missing file compares as empty
    // content instead of stopping the test here.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // QVERIFY inside a void helper returns only from the helper on failure; the calling test is
    // marked failed but goes on running.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The element path of the single leaf in the tree, names joined by '/'.
QString onlyLeafPath(const TvlrXmlNode &root)
{
    // The walk follows a chain of single children from the root down. The root's own name is not
    // included, so a leaf directly under the root gives just its name, e.g. "C". Any branch gives
    // "<several>", which no expected path equals.
    QStringList names;
    const TvlrXmlNode *node = &root;
    while (!node->children.empty()) {
        if (node->children.size() != 1)
            return QStringLiteral("<several>");
        node = &node->children.front();
        names << node->name;
    }
    return names.join(QLatin1Char('/'));
}

// Applies one step of an edit script: "w PATH=TEXT" writes a value, "k KEY|NAME=TEXT" writes it
// through the key node, "d PATH" deletes a value, "t PATH" a subtree, "r NAME" renames the root.
void applyEdit(TvlrAppXMLFileStorage &storage, const QString &step)
{
    // mid(2) drops the step letter and the space after it. The text starts after the first '=', so
    // a value may itself hold '='. A step without '=' gets a null text, as "d", "t" and "r" need;
    // "w \A\K1\X=" gives an empty text instead.
    const QString arg = step.mid(2);
    const qsizetype equals = arg.indexOf(QLatin1Char('='));
    const QString target = equals < 0 ? arg : arg.left(equals);
    const QString text = equals < 0 ? QString() : arg.mid(equals + 1);
    switch (step.front().unicode()) {
    case 'w': storage.WriteString(target, text); break;
    case 'k': {
        // "\A\K5|X" splits into the key path and the value name. front and back are used, so a
        // step with no '|' would use the same string for both.
        const QStringList keyAndName = target.split(QLatin1Char('|'));
        TvlrXmlNode *key = storage.KeyNodeForWrite(keyAndName.front());
        // The scripts write through keys that do not exist yet (K5), so this check requires
        // KeyNodeForWrite to return a node for a new key too.
        QVERIFY(key);
        storage.WriteValue(*key, keyAndName.back(), text);
        break;
    }
    case 'd': storage.DeleteValue(target); break;
    case 't': storage.DeleteSubTree(target); break;
    case 'r': storage.SetRootNodeName(target); break;
    // QFAIL returns only from applyEdit; the test function is marked failed.
    default: QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

// Each private slot is a test function, and a slot ending in "_data" supplies the rows for the
// slot of the same name without it. init runs before every test function and before every data
// row.
class TestXmlStoreFormat : public QObject
{
    Q_OBJECT

private:
    // One temporary directory serves the whole test object; init empties it before each test, so
    // no file carries over between test functions or rows.
    QTemporaryDir m_dir;
    // The default name matches the root element name the storage writes.
    QString file(const QString &name = QStringLiteral("ProgramData.xml")) const { return m_dir.filePath(name); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // removeRecursively deletes the directory itself as well, so mkpath recreates it at the
        // same path for the next test.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void goldenConnectionFile()
    {
        // Write order sets element order: the expected bytes list the four values in the order
        // they were written, not sorted by name.
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        storage.WriteInteger(kEmpresa + QStringLiteral("Tipo de acceso"), 1);
        // An empty string is still stored, and comes out as a self-closing element instead of
        // being left out.
        storage.WriteString(kEmpresa + QStringLiteral("Nombre del servidor"), QString());
        storage.WriteInteger(kEmpresa + QStringLiteral("Protocolo"), 0);
        storage.WriteString(kEmpresa + QStringLiteral("Directorio de datos"), QStringLiteral("C:\\Datos\\Mi Empresa"));
        // LastFlushFailed is checked right after Flush, before the bytes are compared, so a failed
        // save is reported as such rather than as a content mismatch.
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());

        // Two spaces of indent per level; spaces in names become underscores; backslashes in a
        // value are written as they are, with no escaping.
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
        QCOMPARE(readAll(file()), expected);

        // Read back, written again: the same bytes.
        TvlrAppXMLFileStorage again;
        // A second storage on the same file loads it from disk, so these reads cover the saved
        // file rather than the first storage's tree.
        again.SetFileName(file());
        QCOMPARE(again.ReadString(kEmpresa + QStringLiteral("Directorio de datos"), QString()),
                 QStringLiteral("C:\\Datos\\Mi Empresa"));
        // The default "x" is not returned: an empty stored value counts as present and reads back
        // as an empty string.
        QCOMPARE(again.ReadString(kEmpresa + QStringLiteral("Nombre del servidor"), QStringLiteral("x")), QString());
        QCOMPARE(again.ReadInteger(kEmpresa + QStringLiteral("Tipo de acceso"), 7), 1);
        // Saving unchanged content must give the very same bytes, so a load followed by a save
        // loses nothing for a file of this shape.
        again.Flush();
        QCOMPARE(readAll(file()), expected);
    }

    void emptyFileForm()
    {
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        // A storage with nothing written still creates the file on Flush: declaration plus an
        // empty, self-closing root.
        storage.Flush();
        QCOMPARE(readAll(file()), lines({R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)", "<ProgramData/>"}));

        storage.WriteString(QStringLiteral("\\LocalMachine\\X"), QStringLiteral("1"));
        // Deleting the only top-level key takes its value with it, leaving the root empty, and
        // that is saved exactly as a file never written to.
        storage.DeleteSubTree(QStringLiteral("\\LocalMachine"));
        storage.Flush();
        QCOMPARE(readAll(file()), lines({R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)", "<ProgramData/>"}));
    }

    void valueEncoding_data()
    {
        // Each row pairs a value with the bytes expected between <V> and </V>. The five XML
        // specials become named entities; units above 0x7F become hex references of UTF-16 units,
        // with two digits below 0x100 and four from 0x100 on; controls other than tab, CR and LF
        // get two-digit references; DEL stays raw.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("ampersand") << QStringLiteral("A&B") << QByteArray("A&amp;B");
        // The "&lt;" in the value is ordinary text, so its ampersand is escaped and reading must
        // give back the five literal characters.
        QTest::newRow("entity text stays text") << QStringLiteral("A&lt;B") << QByteArray("A&amp;lt;B");
        QTest::newRow("year") << QStringLiteral("Año 2026") << QByteArray("A&#xF1;o 2026");
        QTest::newRow("five") << QStringLiteral("\"&'<>") << QByteArray("&quot;&amp;&apos;&lt;&gt;");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("&#x20AC;");
        // The boundary is traced here: 0x80 and 0xFF get two digits, 0x100 gets four, "&#x0100;".
        QTest::newRow("latin-1 edge") << QString(QChar(0x80)) + QChar(0xFF) + QChar(0x100) << QByteArray("&#x80;&#xFF;&#x0100;");
        // 0x0B and 0x0C are escaped, while 0x09, 0x0A and 0x0D in the row below are written raw.
        QTest::newRow("controls") << QString(QChar(1)) + QChar(0xB) + QChar(0xC) + QChar(0x1F) << QByteArray("&#x01;&#x0B;&#x0C;&#x1F;");
        QTest::newRow("nul") << QString(QChar(0)) << QByteArray("&#x00;");
        QTest::newRow("tab cr lf del") << QStringLiteral("a\tb\rc\nd\x7F") << QByteArray("a\tb\rc\nd\x7F");
        // One code point but two UTF-16 units, so two four-digit references are written, one per
        // unit, not one reference to the code point.
        QTest::newRow("surrogate pair") << QStringLiteral("😀") << QByteArray("&#xD83D;&#xDE00;");
        QTest::newRow("spaces kept") << QStringLiteral("  x  ") << QByteArray("  x  ");
        // A value that is only CR LF must survive the write and the read; line ends inside value
        // text are not changed on either side.
        QTest::newRow("line break only") << QStringLiteral("\r\n") << QByteArray("\r\n");
        // Long texts go through the writer in blocks: specials anywhere in a block and in the tail.
        QTest::newRow("long plain") << QStringLiteral("C:\\Velora datos\\Empresa 0123456789")
                                    << QByteArray("C:\\Velora datos\\Empresa 0123456789");
        // Indexes traced: '&' at 8, '<' at 16, 'ñ' at 24, tab at 29 and '€' as the last unit at
        // 31, so specials fall on multiples of eight and at the very end.
        QTest::newRow("long with specials") << QStringLiteral("abcdefgh&ijklmno<pqrstuvñwxyz\tZ€")
                                            << QByteArray("abcdefgh&amp;ijklmno&lt;pqrstuv&#xF1;wxyz\tZ&#x20AC;");
        // Fifteen ASCII letters, then a control as the sixteenth and last unit.
        QTest::newRow("block ending in a control") << QStringLiteral("abcdefghijklmno") + QChar(1)
                                                   << QByteArray("abcdefghijklmno&#x01;");
    }

    void valueEncoding()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, stored);
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        storage.WriteString(QStringLiteral("\\K\\V"), value);
        storage.Flush();
        // The whole line, indent and CR LF included, is matched: \K\V lands as <V> four spaces
        // deep under <K>, and nothing may be added around the text.
        QVERIFY(readAll(file()).contains("    <V>" + stored + "</V>\r\n"));

        // A new storage reads the flushed file, so the round trip goes through disk, not through
        // the tree kept in memory.
        TvlrAppXMLFileStorage reader;
        reader.SetFileName(file());
        // Every encoded form above must parse cleanly; a damaged flag would mean the writer
        // produced something the reader rejects.
        QVERIFY(!reader.FileDamaged());
        QCOMPARE(reader.ReadString(QStringLiteral("\\K\\V"), QStringLiteral("default")), value);
    }

    void valueDecoding_data()
    {
        // Each row is raw element text as it would appear in a hand-edited file, paired with the
        // value the reader must return.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("entities") << QByteArray("&amp;&lt;&gt;&quot;&apos;") << QStringLiteral("&<>\"'");
        QTest::newRow("decimal") << QByteArray("&#65;&#241;") << QStringLiteral("Añ");
        QTest::newRow("hex both cases") << QByteArray("&#x41;&#X42;&#x20ac;") << QStringLiteral("AB€");
        // References are decoded in one pass only: "&amp;amp;" gives "&amp;", never "&".
        QTest::newRow("decoded once") << QByteArray("&amp;amp;&amp;#65;") << QStringLiteral("&amp;&#65;");
        // Unknown names, empty numbers, a missing semicolon and a lone ampersand are kept as
        // literal text; valueDecoding also checks that none of them marks the file damaged.
        QTest::newRow("stray ampersand") << QByteArray("A & B &foo; &#; &#x; &#65 &") << QStringLiteral("A & B &foo; &#; &#x; &#65 &");
        // A reference to zero is accepted and yields a NUL character inside the value.
        QTest::newRow("nul reference") << QByteArray("a&#0;b") << QString(QChar(u'a')) + QChar(0) + QChar(u'b');
        // A code point above 0xFFFF turns into a surrogate pair in the QString.
        QTest::newRow("beyond 16 bits") << QByteArray("&#x1F600;") << QStringLiteral("😀");
        // A code point above 0x10FFFF and a decimal too long for 64 bits both stay as literal text
        // instead of wrapping around to some character.
        QTest::newRow("beyond Unicode") << QByteArray("&#x110000;&#99999999999999999999;")
                                        << QStringLiteral("&#x110000;&#99999999999999999999;");
        QTest::newRow("raw UTF-8") << QByteArray("Compañía €") << QStringLiteral("Compañía €");
        // CDATA content is taken literally, with no decoding of '&'; the entity after the section
        // is decoded as usual.
        QTest::newRow("cdata") << QByteArray("<![CDATA[a<&>b]]>c&amp;") << QStringLiteral("a<&>bc&");
        // A comment inside text is dropped and the text on both sides is joined.
        QTest::newRow("comment inside") << QByteArray("a<!-- x -->b") << QStringLiteral("ab");
        // Plain ASCII is decoded eight bytes at a time; what stops a run may fall anywhere in it.
        QTest::newRow("long run, then references") << QByteArray("C:\\Velora datos\\Compa&#xF1;&#xED;a n&#xFA;mero 1\\")
                                                  << QStringLiteral("C:\\Velora datos\\Compañía número 1\\");
        // "abcdefg" is seven bytes, so the ampersand is the eighth byte of the first run.
        QTest::newRow("entity as eighth byte") << QByteArray("abcdefg&amp;hijklmnopq") << QStringLiteral("abcdefg&hijklmnopq");
        // Sixteen ASCII bytes fill two runs; the two-byte UTF-8 sequence of 'Ñ' starts at byte 16.
        QTest::newRow("UTF-8 after two runs") << QByteArray("0123456789abcdefÑ") << QStringLiteral("0123456789abcdefÑ");
        // Exactly one full run and nothing after it.
        QTest::newRow("exactly eight") << QByteArray("ABCDEFGH") << QStringLiteral("ABCDEFGH");
        // Text that is only white space is kept, not dropped as formatting between elements.
        QTest::newRow("white space only") << QByteArray("  \t \n     ") << QStringLiteral("  \t \n     ");
        QTest::newRow("white space, then text") << QByteArray("          x") << QStringLiteral("          x");
    }

    void valueDecoding()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, value);
        // The file has neither a declaration nor a byte-order mark; the reader must take it as it
        // is.
        writeAll(file(), "<ProgramData><K><V>" + text + "</V></K></ProgramData>");
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        QVERIFY(!storage.FileDamaged());
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QStringLiteral("default")), value);
    }

    // Closing names are compared byte for byte, case included; only white space may come between
    // the name and '>'.
    void closingTagMustMatch_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("same name") << QByteArray("<V>1</V>") << false;
        // A space and a line feed before '>' are accepted in a closing tag.
        QTest::newRow("space before '>'") << QByteArray("<V>1</V \n>") << false;
        QTest::newRow("longer name") << QByteArray("<V>1</VV>") << true;
        QTest::newRow("shorter name") << QByteArray("<VV>1</V>") << true;
        QTest::newRow("other case") << QByteArray("<V>1</v>") << true;
        // A slash after the name in a closing tag makes the file damaged.
        QTest::newRow("slash after name") << QByteArray("<V>1</V/>") << true;
        QTest::newRow("tag after name") << QByteArray("<V>1</V<W/>") << true;
    }

    void closingTagMustMatch()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, damaged);
        writeAll(file(), "<ProgramData><K>" + body + "</K></ProgramData>");
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        QCOMPARE(storage.FileDamaged(), damaged);
        // The value is read only when the file parsed, since nothing is asserted about the tree of
        // a damaged file.
        if (!damaged)
            QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("1"));
    }

    // A start tag's name ends at white space, '/', '>' or '<' wherever that falls, long names included.
    void nameEndsAtAnyDelimiter_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("element");   // '@' stands for the name
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("value");
        // Each tuple: row label, element template, whether the file must count as damaged, and the
        // value expected. The attributes in the first two are ignored by the reader; "<@/>" is a
        // value that is present and empty.
        const QList<std::tuple<const char *, QByteArray, bool, QString>> ends {
            {"space", "<@ a=\"1\">1</@>", false, QStringLiteral("1")},
            {"tab", "<@\ta=\"1\">1</@>", false, QStringLiteral("1")},
            {"cr lf", "<@\r\n>1</@>", false, QStringLiteral("1")},
            {"lf", "<@\n>1</@>", false, QStringLiteral("1")},
            {"slash", "<@/>", false, QString()},
            {"gt", "<@>1</@>", false, QStringLiteral("1")},
            // Read as part of the name, '<' would make this a well-formed element.
            {"lt", "<@<W>1</@<W>", true, QString()},
        };
        // Lengths sit on both sides of 8, 16 and 24 bytes, plus one well past them, so each
        // delimiter falls just before, at and just after those boundaries.
        for (const int length : {1, 7, 8, 15, 16, 17, 24, 40}) {
            // "N" plus length-1 'x' makes the name exactly that long, e.g. 8 gives "Nxxxxxxx".
            const QByteArray name = "N" + QByteArray(length - 1, 'x');
            for (const auto &[label, element, damaged, value] : ends)
                QTest::addRow("%s after %d", label, length) << name << QByteArray(element).replace('@', name) << damaged
                                                            << value;
        }
    }

    void nameEndsAtAnyDelimiter()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, element);
        QFETCH(bool, damaged);
        QFETCH(QString, value);
        // The trailing Tail element leaves more than sixteen bytes after the tested element, so
        // any read-ahead past the name always has bytes left in the buffer.
        writeAll(file(), "<ProgramData><K>" + element + "<Tail>padding past sixteen bytes</Tail></K></ProgramData>");
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        QCOMPARE(storage.FileDamaged(), damaged);
        if (!damaged) {
            // The names are ASCII letters only, so fromLatin1 gives a path whose name the writer's
            // encoding leaves unchanged.
            const QString path = QStringLiteral("\\K\\") + QString::fromLatin1(name);
            QVERIFY(storage.ValueStored(path));
            QCOMPARE(storage.ReadString(path, QStringLiteral("d")), value);
        }
    }

    // Texts met again in a file are shared from one copy kept for the rest of the process, within
    // a bounded room. Each still reads as its own: past the room, appended to or changed in one key.
    void recurringTextsReadAsTheirOwn()
    {
        constexpr int kKeys = 3000;   // more texts met twice, and more of their characters, than are kept
        // 62 characters: the room for kept texts runs out before the count of them does.
        const auto longName = [](int k) {
            // The zero-padded seven-digit number makes each long name unique per key, e.g. k=42
            // ends in "0000042".
            return "Nombre_de_valor_bastante_largo_para_llenar_el_espacio_n" + QByteArray::number(k).rightJustified(7, '0');
        };
        QByteArray body;
        for (int k = 0; k < kKeys; ++k) {
            const QByteArray n = QByteArray::number(k);
            const QByteArray l = longName(k);
            // In every key V and W hold the same text "tN", so the second is a repeat; C's text is
            // split by an empty comment into "x" and the number, which must be joined; the long
            // name appears twice in one key, with values 1 and 2.
            body += "<K" + n + "><V>t" + n + "</V><W>t" + n + "</W><C>x<!---->" + n + "</C><" + l + ">1</" + l + "><" + l
                + ">2</" + l + "></K" + n + ">";
        }
        // All keys sit in a single line with no white space between elements, so every text in the
        // file is a value.
        writeAll(file(), "<ProgramData>" + body + "</ProgramData>");
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        QVERIFY(!storage.FileDamaged());
        const auto path = [](int k, const char *value) { return QStringLiteral("\\K%1\\%2").arg(k).arg(QLatin1String(value)); };
        // Changing K0's V after loading must leave K0's W, which held the same text, as it was.
        storage.WriteString(path(0, "V"), QStringLiteral("cambiado"));
        for (int k = 0; k < kKeys; ++k) {
            const QString text = QStringLiteral("t%1").arg(k);
            QCOMPARE(storage.ReadString(path(k, "V"), QString()), k == 0 ? QStringLiteral("cambiado") : text);
            QCOMPARE(storage.ReadString(path(k, "W"), QString()), text);
            QCOMPARE(storage.ReadString(path(k, "C"), QString()), QStringLiteral("x%1").arg(k));
            // With the long name occurring twice in a key, the look-up returns the first element,
            // whose value is "1".
            QCOMPARE(storage.ReadString(path(k, longName(k).constData()), QString()), QStringLiteral("1"));
        }
        // The last key's last child is the second long-named element; its name must still be
        // whole, even though by then the room for kept texts has run out.
        const TvlrXmlNode &last = storage.Root().children.back();
        QCOMPARE(last.children.back().name, QString::fromLatin1(longName(kKeys - 1)));
    }

    // Files read on several threads at once share the kept texts safely.
    void filesReadOnSeveralThreads()
    {
        QByteArray body;
        for (int k = 0; k < 400; ++k) {
            // 400 keys all named K, with value names V0 to V49 repeating every 50 keys, so each
            // text recurs eight times in one file and again on every thread.
            const QByteArray n = QByteArray::number(k % 50);
            body += "<K><V" + n + ">s" + n + "</V" + n + "><W>s" + n + "</W></K>";
        }
        const QByteArray document = "<ProgramData>" + body + "</ProgramData>";
        // Flattens the two levels under the root into "name=value;" pairs in document order, so
        // two trees can be compared as plain strings.
        const auto describe = [](const TvlrXmlNode &root) {
            QString text;
            for (const TvlrXmlNode &key : root.children)
                for (const TvlrXmlNode &value : key.children)
                    text += value.name + u'=' + value.value + u';';
            return text;
        };
        // The reference result is parsed once on the main thread before any worker starts.
        const QString expected = describe(XmlFileFormat::parse(document).root);
        QVERIFY(expected.contains(QStringLiteral("V49=s49;W=s49;")));
        // One slot per thread; each thread writes only its own element, so the results need no
        // lock.
        std::vector<QString> seen(4);
        {
            std::vector<std::thread> threads;
            for (size_t t = 0; t < seen.size(); ++t)
                threads.emplace_back([&, t] {
                    for (int round = 0; round < 20; ++round) {
                        const QString tree = describe(XmlFileFormat::parse(document).root);
                        // Round 0 is always stored and later rounds only when they differ, so a
                        // slot ends equal to expected only if all twenty rounds matched.
                        if (round == 0 || tree != expected)
                            seen[t] = tree;
                    }
                });
            // Every thread is joined before the block ends; destroying a joinable std::thread
            // would call std::terminate.
            for (std::thread &thread : threads)
                thread.join();
        }
        for (const QString &tree : seen)
            QCOMPARE(tree, expected);
    }

    void readerAccepts()
    {
        // No byte-order mark, prolog items, attributes, white space and CRs, a comment after the root.
        writeAll(file(),
                 "<?xml version='1.1' encoding='UTF-8' standalone='yes'?>\n<!-- kept -->\n"
                 "<!DOCTYPE ProgramData [ <!ENTITY x \"y>\"> ]>\n<?app data?>\n"
                 "<ProgramData a=\"1\">\n\t<K b='/>'>\n  <V>x</V>\n <E></E><S/></K>\n</ProgramData>\n<!-- after -->\n");
        // The DOCTYPE's internal subset holds a quoted '>' and K's attribute holds "/>", so the
        // reader must not end either at those characters.
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        QVERIFY(!storage.FileDamaged());
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("x"));
        // "<E></E>" counts as a stored value even with no text.
        QVERIFY(storage.ValueStored(QStringLiteral("\\K\\E")));
        // The self-closing S reads as an empty string, not as the default "d".
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\S"), QStringLiteral("d")), QString());
        storage.Flush();
        // Saved: the declaration keeps version, encoding and standalone but in double quotes; the
        // comment, DOCTYPE and processing instruction before the root stay one per line;
        // attributes, the original white space and the comment after the root are dropped;
        // "<E></E>" becomes "<E/>".
        QCOMPARE(readAll(file()), lines({
                                      R"(<?xml version="1.1" encoding="UTF-8" standalone="yes"?>)",
                                      "<!-- kept -->",
                                      R"(<!DOCTYPE ProgramData [ <!ENTITY x "y>"> ]>)",
                                      "<?app data?>",
                                      "<ProgramData>",
                                      "  <K>",
                                      "    <V>x</V>",
                                      "    <E/>",
                                      "    <S/>",
                                      "  </K>",
                                      "</ProgramData>",
                                  }));
    }

    // Names read from a hand-edited file may hold characters that end a tag name: what the writer
    // makes of them must read back as the same name.
    void elementNamesFromFileReadBack_data()
    {
        // Each row holds the name as escaped in the file and the name the reader must produce.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("space") << QByteArray("a&#x20;b") << QStringLiteral("a b");
        QTest::newRow("tab, cr, lf") << QByteArray("a&#9;b&#13;c&#10;d") << QStringLiteral("a\tb\rc\nd");
        QTest::newRow("slash") << QByteArray("a&#x2F;b") << QStringLiteral("a/b");
        // Written raw as the first character after '<', '/', '!' or '?' would start a closing tag,
        // a comment or declaration, or a processing instruction.
        QTest::newRow("slash first") << QByteArray("&#x2F;a") << QStringLiteral("/a");
        QTest::newRow("bang first") << QByteArray("&#x21;a") << QStringLiteral("!a");
        QTest::newRow("question mark first") << QByteArray("&#x3F;a") << QStringLiteral("?a");
        // These characters may stand raw inside a name that does not begin with them; only '&'
        // needs its entity.
        QTest::newRow("other characters") << QByteArray("a!?=&amp;b") << QStringLiteral("a!?=&b");
        // Long names go through the writer in blocks of eight after the first unit.
        QTest::newRow("long, slash alone in a block") << QByteArray("Nombre_del_servidor&#x2F;principal")
                                                      << QStringLiteral("Nombre_del_servidor/principal");
        QTest::newRow("long, space alone in a block") << QByteArray("Nombre_del_servidor&#x20;principal")
                                                      << QStringLiteral("Nombre_del_servidor principal");
        QTest::newRow("long, mixed specials") << QByteArray("Nombre_del_servidor&#9;principal&#xF1;&amp;x")
                                              << QStringLiteral("Nombre_del_servidor\tprincipalñ&x");
    }

    void elementNamesFromFileReadBack()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, name);
        // Two siblings share the name: one is a value "1", the other a key holding W=2; the
        // closing tags repeat the same escaped bytes as the opening ones.
        writeAll(file(), "<ProgramData><K><" + stored + ">1</" + stored + "><" + stored + "><W>2</W></" + stored
                     + "></K></ProgramData>");
        // Pass 0 reads the hand-written file and saves it through the writer; pass 1 reads the
        // writer's output, so each name must survive the writer's own escaping. Only the tree is
        // compared, never the bytes.
        for (int pass = 0; pass < 2; ++pass) {
            TvlrAppXMLFileStorage storage;
            storage.SetFileName(file());
            QVERIFY(!storage.FileDamaged());
            const TvlrXmlNode &key = storage.Root().children.front();
            // Both same-named siblings must be kept as two children; the second must not be merged
            // into the first.
            QCOMPARE(key.children.size(), size_t(2));
            QCOMPARE(key.children[0].name, name);
            QCOMPARE(key.children[0].value, QStringLiteral("1"));
            QCOMPARE(key.children[1].name, name);
            QCOMPARE(key.children[1].children.front().value, QStringLiteral("2"));
            storage.Flush();
            QVERIFY(!storage.LastFlushFailed());
        }
    }

    void declarationRules_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("written");
        // With no declaration in the file, one is added, placed after the comment that came before
        // the root, not ahead of it.
        QTest::newRow("none, comment kept before the added declaration")
            << QByteArray("<!--c-->") << QByteArray("<!--c-->\r\n<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n");
        QTest::newRow("standalone only when exactly yes")
            << QByteArray("<?xml version=\"1.0\" standalone=\"YES\"?>")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n");
        QTest::newRow("encoding kept")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"no\"?>\r\n");
    }

    void declarationRules()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, written);
        writeAll(file(), head + "<ProgramData/>");
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        storage.Flush();
        // Expected: the mark, the head in its rewritten form, then the empty root, each line ended
        // by CR LF.
        QCOMPARE(readAll(file()), "\xEF\xBB\xBF" + written + "<ProgramData/>\r\n");
    }

    void otherRootNameIsKept()
    {
        // A root not named ProgramData is kept as found. Paths resolve below a ProgramData element
        // inside it, so the file's own K, a direct child of Ajustes, is not found.
        writeAll(file(), "<Ajustes><K>1</K></Ajustes>");
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file());
        QVERIFY(!storage.ValueStored(QStringLiteral("\\K")));
        // The write creates ProgramData inside Ajustes, after the existing K, and LocalMachine
        // below it.
        storage.WriteString(QStringLiteral("\\LocalMachine\\V"), QStringLiteral("2"));
        storage.Flush();
        QCOMPARE(readAll(file()), lines({R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)",
                                         "<Ajustes>", "  <K>1</K>", "  <ProgramData>", "    <LocalMachine>",
                                         "      <V>2</V>", "    </LocalMachine>", "  </ProgramData>", "</Ajustes>"}));
    }

    void encodeNodeName_data()
    {
        // Each UTF-16 unit outside '-', '.', '0'-'9', ':', 'A'-'Z', '_' and 'a'-'z' becomes one
        // underscore, so the encoded name always has as many units as the original.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("spaces") << QStringLiteral("Tipo de acceso") << QStringLiteral("Tipo_de_acceso");
        QTest::newRow("accent") << QStringLiteral("Posición en X") << QStringLiteral("Posici_n_en_X");
        // 'ñ' and 'í' are each replaced in place; the length stays eight.
        QTest::newRow("two letters") << QStringLiteral("Compañía") << QStringLiteral("Compa__a");
        QTest::newRow("white space set") << QStringLiteral("a\tb\nc\vd\fe\rf g") << QStringLiteral("a_b_c_d_e_f_g");
        QTest::newRow("kept set") << QStringLiteral("-.09:AZ_az") << QStringLiteral("-.09:AZ_az");
        QTest::newRow("others") << QStringLiteral("a/b<c>&\"'=@") << QStringLiteral("a_b_c______");
        // '€' is one unit and the emoji two, so three underscores in all.
        QTest::newRow("pair is two units") << QStringLiteral("€😀") << QStringLiteral("___");
        QTest::newRow("empty") << QString() << QString();
    }

    void encodeNodeName()
    {
        QFETCH(QString, name);
        QFETCH(QString, encoded);
        QCOMPARE(TvlrAppXMLFileStorage::EncodeNodeName(name), encoded);
    }

    void pathNormalisation_data()
    {
        // Each row is a backslash path and the element chain it must create, read by onlyLeafPath.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("element");
        QTest::newRow("plain") << QStringLiteral("\\A\\B") << QStringLiteral("A/B");
        QTest::newRow("no leading") << QStringLiteral("A\\B") << QStringLiteral("A/B");
        // Runs of backslashes and a trailing one make no empty names.
        QTest::newRow("runs of backslashes") << QStringLiteral("\\\\A\\\\\\B\\\\") << QStringLiteral("A/B");
        QTest::newRow("single dot") << QStringLiteral("\\A\\.\\B\\.") << QStringLiteral("A/B");
        // ".." goes up one level, dropping X; in the next row "..." goes up two, dropping Y then
        // X, so n dots climb n-1 levels.
        QTest::newRow("two dots") << QStringLiteral("\\A\\X\\..\\B") << QStringLiteral("A/B");
        QTest::newRow("three dots") << QStringLiteral("\\A\\X\\Y\\...\\B") << QStringLiteral("A/B");
        // Seven dots would climb six levels from A/B, but only two exist, so the climb stops at
        // the root and C lands at the top.
        QTest::newRow("dots past the root") << QStringLiteral("\\A\\B\\.......\\C") << QStringLiteral("C");
        // Climbing above the root and then naming the root, in any case, drops that name; without
        // the dots, as in the row below, ProgramData is an ordinary key.
        QTest::newRow("dots remove the root prefix") << QStringLiteral("\\..\\ProgramData\\A") << QStringLiteral("A");
        QTest::newRow("root prefix any case") << QStringLiteral("..\\programDATA\\A") << QStringLiteral("A");
        QTest::newRow("root name as a key") << QStringLiteral("\\ProgramData\\A") << QStringLiteral("ProgramData/A");
        QTest::newRow("names encoded") << QStringLiteral("\\Mi Empresa\\Año") << QStringLiteral("Mi_Empresa/A_o");
        // Dots inside a name, or a name that starts with a dot but has more characters, are names,
        // not moves.
        QTest::newRow("dotted name") << QStringLiteral("\\A.b\\.c") << QStringLiteral("A.b/.c");
    }

    void pathNormalisation()
    {
        QFETCH(QString, path);
        QFETCH(QString, element);
        TvlrAppXMLFileStorage storage;
        // With no file name set, the storage works in memory only.
        storage.WriteString(path, QStringLiteral("v"));
        QCOMPARE(onlyLeafPath(storage.Root()), element);
        // Reading through the same unnormalised path must reach the same leaf.
        QCOMPARE(storage.ReadString(path, QString()), QStringLiteral("v"));
    }

    void caseInsensitiveLookup()
    {
        TvlrAppXMLFileStorage storage;
        storage.WriteString(QStringLiteral("\\Conexiones\\Demo\\V"), QStringLiteral("1"));
        // The upper-case path reaches the key and value written before, so there is still one
        // top-level child and the value is now 2.
        storage.WriteString(QStringLiteral("\\CONEXIONES\\DEMO\\v"), QStringLiteral("2"));
        QCOMPARE(storage.Root().children.size(), size_t(1));
        QCOMPARE(storage.ReadString(QStringLiteral("\\conexiones\\demo\\V"), QString()), QStringLiteral("2"));
        // ASCII only: other letters are not folded.
        storage.WriteString(QStringLiteral("\\K\\É"), QStringLiteral("x"));
        QVERIFY(storage.ValueStored(QStringLiteral("\\K\\é")));   // both encode to "_"
    }

    void readInteger_data()
    {
        // Text stored as a value and the integer ReadInteger must return; the default passed in is
        // 77.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("zero") << QStringLiteral("0") << 0;
        QTest::newRow("decimal") << QStringLiteral("12") << 12;
        QTest::newRow("negative") << QStringLiteral("-5") << -5;
        QTest::newRow("plus") << QStringLiteral("+7") << 7;
        QTest::newRow("dollar hex") << QStringLiteral("$FF") << 255;
        QTest::newRow("0x hex") << QStringLiteral("0x1A") << 26;
        QTest::newRow("0X hex lower digits") << QStringLiteral("0X1a") << 26;
        QTest::newRow("negative hex") << QStringLiteral("-$10") << -16;
        // $FFFFFFFF is 2^32-1; as a 32-bit int all bits set read as -1.
        QTest::newRow("32-bit all ones") << QStringLiteral("$FFFFFFFF") << -1;
        // Only the low 32 bits are kept: 2^32 gives 0, and 2^32+1 gives 1.
        QTest::newRow("2^32 keeps low bits") << QStringLiteral("4294967296") << 0;
        QTest::newRow("2^32+1") << QStringLiteral("4294967297") << 1;
        // 2^31 keeps bit 31 set, so it reads as the most negative int.
        QTest::newRow("2^31") << QStringLiteral("2147483648") << int(0x80000000u);
        // int64 max has all ones in its low 32 bits, so -1; int64 min has zeros there, so 0.
        QTest::newRow("int64 max") << QStringLiteral("9223372036854775807") << -1;
        QTest::newRow("int64 min") << QStringLiteral("-9223372036854775808") << 0;
        // One past int64 max reads -1, the same as text that does not parse.
        QTest::newRow("past int64") << QStringLiteral("9223372036854775808") << -1;
        // Sixteen hex digits fit in 64 bits; the low 32 bits, 0x9ABCDEF0, are what remains.
        QTest::newRow("64-bit hex") << QStringLiteral("$123456789ABCDEF0") << int(0x9ABCDEF0u);
        // Seventeen hex digits do not fit, and give -1.
        QTest::newRow("past 64-bit hex") << QStringLiteral("$1123456789ABCDEF0") << -1;
        // Text that does not parse fully returns -1, not the default; the default is used only for
        // a missing value.
        QTest::newRow("trailing letters") << QStringLiteral("12abc") << -1;
        QTest::newRow("word") << QStringLiteral("abc") << -1;
        QTest::newRow("empty") << QString() << -1;
        // Leading white space is not skipped.
        QTest::newRow("leading space") << QStringLiteral(" 12") << -1;
        QTest::newRow("fraction") << QStringLiteral("1.5") << -1;
        QTest::newRow("bare prefix") << QStringLiteral("$") << -1;
        QTest::newRow("bare 0x") << QStringLiteral("0x") << -1;
    }

    void readInteger()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        TvlrAppXMLFileStorage storage;
        storage.WriteString(QStringLiteral("\\K\\V"), text);
        QCOMPARE(storage.ReadInteger(QStringLiteral("\\K\\V"), 77), expected);
        // Only a value that is not stored at all falls back to the default.
        QCOMPARE(storage.ReadInteger(QStringLiteral("\\K\\Missing"), 77), 77);
    }

    void writeInteger()
    {
        TvlrAppXMLFileStorage storage;
        // Written as -2147483647 - 1 so the expression stays an int; the literal 2147483648 alone
        // does not fit in int.
        storage.WriteInteger(QStringLiteral("\\K\\V"), -2147483647 - 1);
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QString()), QStringLiteral("-2147483648"));
        storage.WriteBoolean(QStringLiteral("\\K\\T"), true);
        storage.WriteBoolean(QStringLiteral("\\K\\F"), false);
        // Booleans are stored as the texts "1" and "0".
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\T"), QString()), QStringLiteral("1"));
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\F"), QString()), QStringLiteral("0"));
    }

    void readBoolean_data()
    {
        // Numbers are true unless zero, hex and fractions included; "true" and "false" count in
        // any case; other text reads false.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("other number") << QStringLiteral("2") << true;
        QTest::newRow("negative") << QStringLiteral("-1") << true;
        QTest::newRow("zeros") << QStringLiteral("00") << false;
        QTest::newRow("hex zero") << QStringLiteral("0x0") << false;
        QTest::newRow("hex") << QStringLiteral("$A") << true;
        QTest::newRow("fraction") << QStringLiteral("1.5") << true;
        QTest::newRow("zero fraction") << QStringLiteral("0.0") << false;
        QTest::newRow("true") << QStringLiteral("true") << true;
        QTest::newRow("TRUE") << QStringLiteral("TRUE") << true;
        QTest::newRow("False") << QStringLiteral("False") << false;
        // "yes" reads false even though the default passed here is true: text that is neither a
        // number nor true/false gives false, not the default.
        QTest::newRow("yes is not a boolean") << QStringLiteral("yes") << false;
        // An empty stored text also reads false, with true as the default.
        QTest::newRow("empty") << QString() << false;
    }

    void readBoolean()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        TvlrAppXMLFileStorage storage;
        storage.WriteString(QStringLiteral("\\K\\V"), text);
        // The default is the opposite of the expected result, so any fall-back to the default
        // would fail every row.
        QCOMPARE(storage.ReadBoolean(QStringLiteral("\\K\\V"), !expected), expected);
        QCOMPARE(storage.ReadBoolean(QStringLiteral("\\K\\Missing"), true), true);
        QCOMPARE(storage.ReadBoolean(QStringLiteral("\\K\\Missing"), false), false);
    }

    void emptyStringIsStored()
    {
        TvlrAppXMLFileStorage storage;
        storage.WriteString(QStringLiteral("\\K\\V"), QString());
        // An empty string is a stored value, so the default "default" must not come back.
        QVERIFY(storage.ValueStored(QStringLiteral("\\K\\V")));
        QCOMPARE(storage.ReadString(QStringLiteral("\\K\\V"), QStringLiteral("default")), QString());
    }

    void existenceTests()
    {
        TvlrAppXMLFileStorage storage;
        storage.WriteString(QStringLiteral("\\LocalMachine\\Software\\V"), QStringLiteral("x"));
        // PathExists holds for keys and for values, and ignores case.
        QVERIFY(storage.PathExists(QStringLiteral("\\LocalMachine")));
        QVERIFY(storage.PathExists(QStringLiteral("\\LocalMachine\\Software")));
        QVERIFY(storage.PathExists(QStringLiteral("\\localmachine\\software\\v")));
        QVERIFY(!storage.PathExists(QStringLiteral("\\LocalMachine\\Software\\W")));
        QVERIFY(!storage.PathExists(QStringLiteral("\\Missing\\V")));
        // An empty path names no value.
        QVERIFY(!storage.ValueStored(QString()));
        // Reads and tests create nothing.
        QCOMPARE(storage.Root().children.size(), size_t(1));
        // Root to LocalMachine to Software, whose only child is still V: the failed look-ups for W
        // and Missing created nothing.
        QCOMPARE(storage.Root().children.front().children.front().children.size(), size_t(1));
    }

    void isFolder_data()
    {
        // listAsValue set: a key whose children are only Count and names of Item followed by
        // digits, any case, counts as a list, not a folder. Any other child, an Item without a
        // digit, or Items without Count makes it a folder; Count alone is still a list.
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<bool>("listAsValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("values") << QStringList{QStringLiteral("A")} << true << true;
        QTest::newRow("list") << QStringList{QStringLiteral("Count"), QStringLiteral("Item0"), QStringLiteral("ITEM12")} << true << false;
        QTest::newRow("list, any case") << QStringList{QStringLiteral("count"), QStringLiteral("item1")} << true << false;
        QTest::newRow("list not as value") << QStringList{QStringLiteral("Count"), QStringLiteral("Item0")} << false << true;
        QTest::newRow("list and more") << QStringList{QStringLiteral("Count"), QStringLiteral("Item0"), QStringLiteral("Other")} << true << true;
        QTest::newRow("Item without digit") << QStringList{QStringLiteral("Count"), QStringLiteral("Items")} << true << true;
        QTest::newRow("Items without Count") << QStringList{QStringLiteral("Item0")} << true << true;
        QTest::newRow("only Count") << QStringList{QStringLiteral("Count")} << true << false;
    }

    void isFolder()
    {
        QFETCH(QStringList, children);
        QFETCH(bool, listAsValue);
        QFETCH(bool, expected);
        TvlrAppXMLFileStorage storage;
        for (const QString &child : children)
            storage.WriteString(QStringLiteral("\\K\\") + child, QStringLiteral("1"));
        QCOMPARE(storage.IsFolder(QStringLiteral("\\K"), listAsValue), expected);
        // A leaf is never a folder, and neither is a missing path.
        QVERIFY(!storage.IsFolder(QStringLiteral("\\K\\") + children.first(), listAsValue));
        QVERIFY(!storage.IsFolder(QStringLiteral("\\Missing"), listAsValue));
    }

    void storedValues()
    {
        TvlrAppXMLFileStorage storage;
        storage.WriteString(QStringLiteral("\\K\\Demo\\V"), QStringLiteral("1"));
        storage.WriteString(QStringLiteral("\\K\\Valor"), QStringLiteral("1"));
        // A name made of digits between underscores is still a key name like any other.
        storage.WriteString(QStringLiteral("\\K\\_2026_\\V"), QStringLiteral("1"));
        storage.WriteString(QStringLiteral("\\K\\Vacio"), QString());
        // A duplicate differing in case only, as a hand-edited file may hold.
        const_cast<TvlrXmlNode &>(storage.Root()).children.front().children.emplace_back(QStringLiteral("DEMO"));
        const_cast<TvlrXmlNode &>(storage.Root()).children.front().children.back().children.emplace_back(QStringLiteral("W"));

        // The stale entry must vanish: GetStoredValues clears the list before filling it.
        QStringList names{QStringLiteral("stale")};
        storage.GetStoredValues(QStringLiteral("\\K"), names, TvlrAppXMLFileStorage::svoFolders);
        // svoFolders lists keys with children; DEMO, a key, is left out because Demo already holds
        // that name ignoring case.
        QCOMPARE(names, (QStringList{QStringLiteral("Demo"), QStringLiteral("_2026_")}));
        storage.GetStoredValues(QStringLiteral("\\K"), names, TvlrAppXMLFileStorage::svoValues);
        QCOMPARE(names, (QStringList{QStringLiteral("Valor"), QStringLiteral("Vacio")}));
        storage.GetStoredValues(QStringLiteral("\\K"), names, TvlrAppXMLFileStorage::svoFolders | TvlrAppXMLFileStorage::svoValues);
        // Both flags together give keys and values mixed, in document order.
        QCOMPARE(names, (QStringList{QStringLiteral("Demo"), QStringLiteral("Valor"), QStringLiteral("_2026_"), QStringLiteral("Vacio")}));
        // A missing key also clears the list, leaving it empty.
        storage.GetStoredValues(QStringLiteral("\\Missing"), names, TvlrAppXMLFileStorage::svoFolders);
        QVERIFY(names.isEmpty());
    }

    void deletions()
    {
        TvlrAppXMLFileStorage storage;
        const QString base = QStringLiteral("\\LocalMachine\\Software\\Velora\\");
        storage.WriteString(base + QStringLiteral("Conexiones\\A\\V"), QStringLiteral("1"));
        storage.WriteString(base + QStringLiteral("Otro"), QStringLiteral("2"));
        // The lower-case path deletes Conexiones together with everything under it.
        storage.DeleteSubTree(base + QStringLiteral("conexiones"));
        QVERIFY(!storage.PathExists(base + QStringLiteral("Conexiones")));
        storage.WriteString(base + QStringLiteral("Conexiones\\X"), QStringLiteral("3"));
        const TvlrXmlNode *velora = storage.Root().child(QStringLiteral("LocalMachine"))->child(QStringLiteral("Software"))->child(QStringLiteral("Velora"));
        // The key written again is appended after Otro, so it is now the last child of its parent.
        QCOMPARE(velora->children.back().name, QStringLiteral("Conexiones"));

        // DeleteValue ignores case like the look-ups.
        storage.DeleteValue(base + QStringLiteral("OTRO"));
        QVERIFY(!storage.ValueStored(base + QStringLiteral("Otro")));
        storage.DeleteValue(base + QStringLiteral("Missing\\V"));   // changes nothing
        storage.DeleteSubTree(QStringLiteral("\\Missing\\Key"));
        QVERIFY(storage.ValueStored(base + QStringLiteral("Conexiones\\X")));

        // "\" deletes everything under the root, while the root keeps its name.
        storage.DeleteSubTree(QStringLiteral("\\"));
        QVERIFY(storage.Root().children.empty());
        QCOMPARE(storage.Root().name, QStringLiteral("ProgramData"));
    }

    // A storage kept between saves writes only what changed anew and copies the rest from its
    // last write; each file must still be what a fresh write of the same edits gives.
    void savesAfterEditsMatchAFreshWrite_data()
    {
        // Each script is a list of edit steps, with "f" marking a save followed by a comparison.
        QTest::addColumn<QStringList>("script");   // edit steps; "f" flushes and compares
        // Seven values in three keys under A plus one at the top, then a save; every row builds on
        // this saved file.
        const QStringList threeKeys{QStringLiteral("w \\A\\K1\\X=1"), QStringLiteral("w \\A\\K1\\Y=2"),
                                    QStringLiteral("w \\A\\K2\\X=3"), QStringLiteral("w \\A\\K2\\Y=4"),
                                    QStringLiteral("w \\A\\K3\\X=5"), QStringLiteral("w \\A\\K3\\Y=6"),
                                    QStringLiteral("w \\B=7"), QStringLiteral("f")};
        QTest::newRow("one value, then another key's") << threeKeys + QStringList{
            "w \\A\\K2\\X=33", "f", "w \\A\\K3\\Y=longer than before", "f", "w \\A\\K1\\X=", "f"};
        QTest::newRow("nothing changed between saves") << threeKeys + QStringList{"f", "f", "w \\B=8", "f", "f"};
        QTest::newRow("values added and deleted") << threeKeys + QStringList{
            "w \\A\\K2\\Z=new", "f", "d \\A\\K2\\X", "f", "d \\A\\K1\\X", "d \\A\\K1\\Y", "f",
            "w \\A\\K1\\X=back", "f"};
        QTest::newRow("earlier sibling removed") << threeKeys + QStringList{
            "t \\A\\K1", "f", "w \\A\\K3\\X=55", "f", "t \\A\\K2", "w \\A\\K4\\X=9", "f"};
        QTest::newRow("value becomes a key and back") << threeKeys + QStringList{
            "w \\A\\K2\\X\\Deeper=d", "f", "w \\A\\K3\\Y=66", "f", "t \\A\\K2\\X\\Deeper", "f",
            "w \\A\\K2\\X=again", "f"};
        QTest::newRow("written through the key node") << threeKeys + QStringList{
            "k \\A\\K2|Y=44", "f", "k \\A\\K5|X=10", "k \\A\\K5|Y=11", "f", "k \\A\\K5|X=12", "f"};
        QTest::newRow("encoded characters") << threeKeys + QStringList{
            QStringLiteral("w \\A\\K1\\X=<&>\"' ñ \u20AC"), "f", QStringLiteral("w \\A\\K3\\Name \u00E1=x"), "f",
            "w \\A\\K1\\X=plain", "f"};
        QTest::newRow("root renamed") << threeKeys + QStringList{"r Otro", "f", "w \\A\\K2\\X=1", "f"};
        QTest::newRow("everything deleted") << threeKeys + QStringList{"t \\", "f", "w \\A\\K1\\X=1", "f"};
    }

    void savesAfterEditsMatchAFreshWrite()
    {
        QFETCH(QStringList, script);
        // The same storage lives through all the saves of a script, so each save after the first
        // starts from its earlier output.
        TvlrAppXMLFileStorage kept;
        kept.SetFileName(file());
        QStringList done;
        for (const QString &step : script) {
            // Edits are applied and recorded until an "f" comes; then the kept storage saves.
            if (step != QLatin1String("f")) {
                applyEdit(kept, step);
                done << step;
                continue;
            }
            kept.Flush();
            QVERIFY(!kept.LastFlushFailed());

            // fresh.xml is removed first so the fresh storage starts empty, not from the file of
            // the previous comparison.
            QFile::remove(file(QStringLiteral("fresh.xml")));
            TvlrAppXMLFileStorage fresh;
            fresh.SetFileName(file(QStringLiteral("fresh.xml")));
            // std::as_const keeps the range-for from detaching the implicitly shared list.
            for (const QString &edit : std::as_const(done))
                applyEdit(fresh, edit);
            fresh.Flush();
            QVERIFY(!fresh.LastFlushFailed());
            // The file kept between saves must equal, byte for byte, one written from scratch with
            // the same edits.
            QCOMPARE(readAll(file()), readAll(file(QStringLiteral("fresh.xml"))));
        }
    }

    void deepTreeIsTornDownWithoutRecursion()
    {
        QString path;
        // 200000 levels of "\k", three units each, so the path is 600000 units long.
        path.reserve(200000 * 3);
        for (int i = 0; i < 200000; ++i)
            path += QStringLiteral("\\k");
        {
            TvlrAppXMLFileStorage storage;
            storage.WriteString(path, QStringLiteral("v"));
            QVERIFY(storage.ValueStored(path));
            // Deleting at depth two drops the remaining 199998 levels below it.
            storage.DeleteSubTree(QStringLiteral("\\k\\k"));
            QVERIFY(!storage.ValueStored(path));
            storage.WriteString(path, QStringLiteral("v"));
            // Too deep to be read back: the flush refuses it instead of writing gigabytes.
            storage.SetFileName(file());
            // Written again after SetFileName, so the tree being saved holds the deep path
            // whatever SetFileName did with it.
            storage.WriteString(path, QStringLiteral("v"));
            storage.Flush();
            QVERIFY(storage.LastFlushFailed());
            // No file is left at all, not even a partial one.
            QVERIFY(!QFile::exists(file()));
        }
    }

    void lockName_data()
    {
        // Each row fixes the exact lock name StorageLockName derives from a file path, trailing
        // '=' signs included; the comparison is plain string equality.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("lockName");
        QTest::newRow("unix path") << QStringLiteral("/var/lib/Velora/ProgramData.xml")
                                   << QStringLiteral("VEp2Q3VzdG9tQXBwU3RvcmFnZS5TeW5jaHJvbml6ZTovdmFyL2xpYi9WZWxvcmEvUHJvZ3JhbURhdGEueG1s");
        QTest::newRow("windows path") << QStringLiteral("C:\\ProgramData\\Velora\\ProgramData.xml")
                                      << QStringLiteral("VEp2Q3VzdG9tQXBwU3RvcmFnZS5TeW5jaHJvbml6ZTpDOlxQcm9ncmFtRGF0YVxWZWxvcmFcUHJvZ3JhbURhdGEueG1s");
        // Two bytes in the last group: the third is left over from the group before.
        QTest::newRow("empty name, stale byte") << QString() << QStringLiteral("VEp2Q3VzdG9tQXBwU3RvcmFnZS5TeW5jaHJvbml6ZTp=");
        QTest::newRow("code page, stale byte")
            << QStringLiteral("/home/usuario/.local/share/Velora/Compañía €.xml")
            << QStringLiteral("VEp2Q3VzdG9tQXBwU3RvcmFnZS5TeW5jaHJvbml6ZTovaG9tZS91c3VhcmlvLy5sb2NhbC9zaGFyZS9WZWxvcmEvQ29tcGHx7WEggC54bWx=");
        QTest::newRow("unmapped, two stale bytes") << QStringLiteral("/tmp/Ā😀.xml")
                                                   << QStringLiteral("VEp2Q3VzdG9tQXBwU3RvcmFnZS5TeW5jaHJvbml6ZTovdG1wLz8/LnhtbH==");
    }

    void lockName()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, lockName);
        QCOMPARE(TvlrAppXMLFileStorage::StorageLockName(fileName), lockName);
    }

    void lockNameBase64_data()
    {
        // Lengths traced: six bytes give eight characters and no '='; four give eight with two
        // '='; five give eight with one '='; three high bytes give four; no bytes give an empty
        // string.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("whole groups") << QByteArray("abcdef") << QStringLiteral("YWJjZGVm");
        QTest::newRow("one byte left, stale pair") << QByteArray("abcd") << QStringLiteral("YWJjZG==");
        QTest::newRow("two bytes left, stale byte") << QByteArray("abcde") << QStringLiteral("YWJjZGV=");
        QTest::newRow("high bytes") << QByteArray("\xF1\x80\xFF") << QStringLiteral("8YD/");
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void lockNameBase64()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoded);
        QCOMPARE(TvlrAppXMLFileStorage::LockNameBase64(bytes), encoded);
    }

    void siblingNames_data()
    {
        // HistoryName swaps the last extension of the final path part for ".~002~", the number
        // padded to three digits; with no extension it is appended, and a dot in a directory name
        // is not an extension.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("history2");
        QTest::newRow("xml") << QStringLiteral("/d/ProgramData.xml") << QStringLiteral("/d/ProgramData.~002~");
        QTest::newRow("no extension") << QStringLiteral("/d.x/Datos") << QStringLiteral("/d.x/Datos.~002~");
        QTest::newRow("two dots") << QStringLiteral("/d/a.b.cfg") << QStringLiteral("/d/a.b.~002~");
    }

    void siblingNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, history2);
        QCOMPARE(TvlrAppXMLFileStorage::HistoryName(fileName, 2), history2);
    }

    // The last key found is reused for the next value of the same key: keys added beside it, which
    // move it in memory, or its removal must send the next look-up back to the tree.
    void lookupsFollowKeysThatMove()
    {
        TvlrAppXMLFileStorage storage;
        storage.WriteString(QStringLiteral("\\P\\X\\v"), QStringLiteral("x"));
        // Every round reads X first and then adds another Y key beside it under P, 300 times.
        for (int i = 0; i < 300; ++i) {
            QCOMPARE(storage.ReadString(QStringLiteral("\\P\\X\\v"), QString()), QStringLiteral("x"));
            storage.WriteString(QStringLiteral("\\P\\Y%1\\v").arg(i), QString::number(i));
        }
        QCOMPARE(storage.ReadString(QStringLiteral("\\P\\Y150\\v"), QString()), QStringLiteral("150"));
        storage.DeleteSubTree(QStringLiteral("\\P\\X"));
        // With X deleted, the look-up must return the default, not a value from a key no longer in
        // the tree.
        QCOMPARE(storage.ReadString(QStringLiteral("\\P\\X\\v"), QStringLiteral("ninguno")), QStringLiteral("ninguno"));
        storage.DeleteValue(QStringLiteral("\\P\\Y150\\v"));
        QVERIFY(!storage.ValueStored(QStringLiteral("\\P\\Y150\\v")));
        // X is written again and lands as the last key under P.
        storage.WriteString(QStringLiteral("\\P\\X\\v"), QStringLiteral("otra vez"));
        QCOMPARE(storage.ReadString(QStringLiteral("\\P\\X\\v"), QString()), QStringLiteral("otra vez"));
        // X plus Y0 to Y299 made 301 keys; removing X and Y150 leaves 299, and writing X again
        // brings it to 300.
        QStringList keys;
        storage.GetStoredValues(QStringLiteral("\\P"), keys, TvlrAppXMLFileStorage::svoFolders);
        QCOMPARE(keys.size(), 300);   // Y150 lost its only value; X came back at the end
        QCOMPARE(keys.last(), QStringLiteral("X"));
    }

    // Large keys answer from an index: a name twice (ignoring case) is still listed once, in the
    // place of its first element, and found as that element.
    void largeKeysListEachNameOnce()
    {
        TvlrAppXMLFileStorage storage;
        // Forty keys under K, each with one value, all listed once.
        for (int i = 0; i < 40; ++i)
            storage.WriteString(QStringLiteral("\\K\\N%1\\v").arg(i), QString::number(i));
        QStringList names;
        storage.GetStoredValues(QStringLiteral("\\K"), names, TvlrAppXMLFileStorage::svoFolders);
        QCOMPARE(names.size(), 40);
        // Built by hand with the byte-order mark: A, a, B1 and C0 to C29 make 33 elements but only
        // 32 names when case is ignored.
        QByteArray twin = "\xEF\xBB\xBF<ProgramData><K><A><v>1</v></A><a><v>2</v></a><B1><v>b</v></B1>";
        for (int i = 0; i < 30; ++i)
            twin += "<C" + QByteArray::number(i) + "><v>c</v></C" + QByteArray::number(i) + ">";
        twin += "</K></ProgramData>";
        const QString file = m_dir.filePath(QStringLiteral("Gemelos.xml"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(twin);
        out.close();
        TvlrAppXMLFileStorage reader;
        reader.SetFileName(file);
        reader.GetStoredValues(QStringLiteral("\\K"), names, TvlrAppXMLFileStorage::svoFolders);
        // A and a count as one name, listed in A's place at the front.
        QCOMPARE(names.size(), 32);
        QCOMPARE(names.first(), QStringLiteral("A"));
        QVERIFY(!names.contains(QStringLiteral("a")));
        // The lower-case path finds A, the first of the two, so it reads "1", not a's "2".
        QCOMPARE(reader.ReadString(QStringLiteral("\\K\\a\\v"), QString()), QStringLiteral("1"));
    }

    // A zero-width no-break space written raw at the start of a name or a value is text like any
    // other: dropped, it left an element without a name that was written as "</>".
    void leadingZeroWidthNoBreakSpaceIsKept()
    {
        const QString file = m_dir.filePath(QStringLiteral("Marca.xml"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // EF BB BF is the UTF-8 form of U+FEFF, used here inside tags; the file itself has no mark
        // at its start. The root is named only U+FEFF, and C3 B1 is 'ñ'.
        out.write("<\xEF\xBB\xBF><K><\xEF\xBB\xBFN>\xEF\xBB\xBFv\xC3\xB1</\xEF\xBB\xBFN></K></\xEF\xBB\xBF>");
        out.close();
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(file);
        QVERIFY(!storage.FileDamaged());
        QCOMPARE(storage.Root().name, QString(QChar(0xFEFF)));
        const TvlrXmlNode &value = storage.Root().children.front().children.front();
        QCOMPARE(value.name, QString(QChar(0xFEFF)) + u'N');
        QCOMPARE(value.value, QString(QChar(0xFEFF)) + QStringLiteral("v\u00F1"));
        // The save rewrites the same file; the second storage then reads the writer's output.
        storage.Flush();
        QVERIFY(!storage.LastFlushFailed());
        TvlrAppXMLFileStorage reader;
        reader.SetFileName(file);
        QVERIFY(!reader.FileDamaged());
        QCOMPARE(reader.Root().children.front().children.front().value, value.value);
    }

    void fileNameGetsExtension()
    {
        TvlrAppXMLFileStorage storage;
        storage.SetFileName(m_dir.filePath(QStringLiteral("Ajustes")));
        // FileName returns the name exactly as set, with no extension added.
        QCOMPARE(storage.FileName(), m_dir.filePath(QStringLiteral("Ajustes")));
        // FullFileName adds ".xml" only when the name has no extension; "Ajustes.cfg" below is
        // kept unchanged.
        QCOMPARE(storage.FullFileName(), m_dir.filePath(QStringLiteral("Ajustes.xml")));
        storage.SetFileName(m_dir.filePath(QStringLiteral("Ajustes.cfg")));
        QCOMPARE(storage.FullFileName(), m_dir.filePath(QStringLiteral("Ajustes.cfg")));
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestXmlStoreFormat)
#include "tst_xmlstore_format.moc"
