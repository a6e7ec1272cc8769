// Registry paths, element names and the value codec on arbitrary UTF-16 text: the path mapping
// every program of the suite shares, the name encoding the storage applies to each path piece,
// and the text codec of the file body, each checked against the rule it implements. The text, cut
// into lines, also drives a registry without a file through opens, writes and deletions, whose
// reads must agree with the tree found the slow way.
#include "FuzzSupport.h"
#include "XmlFileFormat.h"
#include "XmlRegistryVlr.h"
#include "XmlStorageVlr.h"

#include <QChar>
#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace {

bool decimalDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u > 0xFF && c.category() == QChar::Number_DecimalDigit);
}

bool nameCharacter(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.'
        || u == ':' || u == '_';
}

bool isAllDots(const QString &piece)
{
    for (QChar c : piece) {
        if (c != u'.')
            return false;
    }
    return true;
}

void checkMapKeyPath(const QString &text)
{
    const QString mapped = TxmlRegistry::MapKeyPath(text);
    const auto detail = [&] { return shown(text) + QStringLiteral(" -> ") + shown(mapped); };
    const QStringList pieces = text.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        FUZZ_CHECK(mapped.isEmpty(), detail());
        return;
    }
    FUZZ_CHECK(mapped.startsWith(QLatin1Char('\\')), detail());
    const QStringList out = mapped.split(QLatin1Char('\\'));
    FUZZ_CHECK(out.size() == pieces.size() + 1, detail());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        const QString &result = out[i + 1];
        FUZZ_CHECK(!result.isEmpty(), detail());
        const QString expected = decimalDigit(piece.front()) ? QLatin1Char('_') + piece + QLatin1Char('_') : piece;
        FUZZ_CHECK(result == expected, detail() + QStringLiteral(" piece ") + shown(piece));
        FUZZ_CHECK(!(result.front() >= u'0' && result.front() <= u'9'), detail());
    }
    FUZZ_CHECK(TxmlRegistry::MapKeyPath(mapped) == mapped, detail());
    FUZZ_CHECK(TxmlRegistry::MapKeyPath(QStringLiteral("\\\\") + text + QStringLiteral("\\")) == mapped, detail());
}

void checkConcatenation(const QString &a, const QString &b)
{
    const QString joined = TxmlRegistry::MapKeyPath(a + QLatin1Char('\\') + b);
    FUZZ_CHECK(joined == TxmlRegistry::MapKeyPath(a) + TxmlRegistry::MapKeyPath(b),
               shown(a) + QStringLiteral(" + ") + shown(b) + QStringLiteral(" -> ") + shown(joined));
}

void checkEncodeNodeName(const QString &name)
{
    const QString encoded = TvlrAppXMLFileStorage::EncodeNodeName(name);
    const auto detail = [&] { return shown(name) + QStringLiteral(" -> ") + shown(encoded); };
    FUZZ_CHECK(encoded == XmlFileFormat::encodeNodeName(name), detail());
    FUZZ_CHECK(encoded.size() == name.size(), detail());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        FUZZ_CHECK(encoded.at(i) == (nameCharacter(u) ? QChar(u) : QChar(u'_')), detail());
    }
    FUZZ_CHECK(TvlrAppXMLFileStorage::EncodeNodeName(encoded) == encoded, detail());
}

void checkTextCodec(const QString &text)
{
    const QByteArray encoded = TvlrAppXMLFileStorage::EncodeText(text);
    const auto detail = [&] { return shown(text) + QStringLiteral(" -> ") + shown(encoded); };
    // Pure ASCII with nothing that would end a value or an attribute.
    for (char c : encoded) {
        const unsigned char u = static_cast<unsigned char>(c);
        FUZZ_CHECK((u >= 0x20 && u < 0x80) || u == '\t' || u == '\r' || u == '\n', detail());
        FUZZ_CHECK(u != '<' && u != '>' && u != '"' && u != '\'', detail());
    }
    FUZZ_CHECK(TvlrAppXMLFileStorage::DecodeText(QString::fromLatin1(encoded)) == text, detail());
    // The file reader decodes a value exactly as the codec does.
    const XmlParseResult parsed = XmlFileFormat::parse("<v>" + encoded + "</v>");
    FUZZ_CHECK(parsed.status == XmlParseResult::Status::Ok && parsed.root.value == text,
               detail() + QStringLiteral(" read as ") + shown(parsed.root.value));
}

// Names and values of any text survive the file: a hand-edited file's names are kept as read.
void checkFileNames(const QString &text, const QStringList &pieces)
{
    TvlrXmlNode root(text.isEmpty() ? QStringLiteral("r") : text);
    root.children.emplace_back(pieces.isEmpty() ? QStringLiteral("n") : pieces.front());
    root.children.back().value = text;
    root.children.emplace_back(pieces.isEmpty() ? QStringLiteral("m") : pieces.back());
    root.children.back().children.emplace_back(text.isEmpty() ? QStringLiteral("l") : text);
    root.children.back().children.back().value = pieces.isEmpty() ? QString() : pieces.front();

    QByteArray written;
    FUZZ_CHECK(XmlFileFormat::write(XmlProlog(), root, written), shown(text));
    const XmlParseResult parsed = XmlFileFormat::parse(written);
    FUZZ_CHECK(parsed.status == XmlParseResult::Status::Ok && parsed.hasRoot,
               parsed.message() + QStringLiteral("\nwritten: ") + shown(written));
    const QString difference = treeDifference(root, parsed.root, false);
    FUZZ_CHECK(difference.isEmpty(), difference + QStringLiteral("\nwritten: ") + shown(written));
}

// A value written under a mapped path reads back from that path, and is gone once deleted.
void checkStoragePath(const QString &text)
{
    const QString path = TxmlRegistry::MapKeyPath(text);
    const QStringList pieces = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        if (isAllDots(piece))
            return;   // ".." climbs: the path may leave the tree altogether
    }
    TvlrAppXMLFileStorage storage;   // no file: the tree lives in memory only
    const QString missing = QStringLiteral("\x01missing");
    const auto detail = [&] { return shown(path); };
    storage.WriteString(path, text);
    FUZZ_CHECK(storage.PathExists(path), detail());
    FUZZ_CHECK(storage.ReadString(path, missing) == text, detail());
    storage.DeleteValue(path);
    FUZZ_CHECK(!storage.PathExists(path) && storage.ReadString(path, missing) == missing, detail());
}

// The element a storage path names, found the slow way: pieces normalised and encoded, then the
// first child of each name ignoring ASCII case. Independent of the storage's caches and indexes.
const TvlrXmlNode *elementAt(const TvlrXmlNode &root, const QString &path)
{
    QStringList segments{QStringLiteral("ProgramData")};
    for (const QString &piece : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (isAllDots(piece)) {
            for (qsizetype drop = std::min<qsizetype>(piece.size() - 1, segments.size()); drop > 0; --drop)
                segments.removeLast();
        } else {
            segments.append(XmlFileFormat::encodeNodeName(piece));
        }
    }
    if (segments.isEmpty())
        return nullptr;
    const qsizetype keyCount = segments.size() - 1;
    const TvlrXmlNode *node = &root;
    for (qsizetype i = keyCount > 0 && sameIgnoringAsciiCase(root.name, segments.front()) ? 1 : 0; i <= keyCount; ++i) {
        const TvlrXmlNode *next = nullptr;
        for (const TvlrXmlNode &c : node->children) {
            if (sameIgnoringAsciiCase(c.name, segments[i])) {
                next = &c;
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

bool hasDotPiece(const QString &path)
{
    for (const QString &piece : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (isAllDots(piece))
            return true;
    }
    return false;
}

// Every read of the registry answers as the value path it stands for: MapKeyPath of the open key,
// a backslash and the name. The registry keeps the open key's element between calls and the
// storage its last key; a sequence of opens, writes and deletions must never leave either stale.
void checkRegistryValues(const TxmlRegistry &registry, const QStringList &names)
{
    const TvlrXmlNode &root = registry.XmlStorage().Root();
    for (const QString &name : names) {
        const QString path = TxmlRegistry::MapKeyPath(registry.CurrentPath() + QLatin1Char('\\') + name);
        const TvlrXmlNode *element = elementAt(root, path);
        const auto detail = [&] { return QStringLiteral("name ") + shown(name) + QStringLiteral(" path ") + shown(path); };
        FUZZ_CHECK(registry.ValueExists(name) == (element != nullptr), detail());
        FUZZ_CHECK(registry.ReadString(name) == (element ? element->value : QString()), detail());
        FUZZ_CHECK(registry.XmlStorage().ReadString(path, QString()) == (element ? element->value : QString()), detail());
    }
}

void checkRegistry(const QString &text)
{
    TxmlRegistry registry(QString(), QStringLiteral("ProgramData"));   // no file: the tree stays in memory
    QStringList names;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size() && i < 24; ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        const QString arg = line.mid(1);
        switch (line.front().unicode() % 10) {
        case 0:
            registry.OpenKey(arg, true);
            break;
        case 1: {
            const bool opened = registry.OpenKey(arg, false);
            const QString path = registry.CurrentPath();
            const bool exists = registry.KeyExists(path);
            FUZZ_CHECK(exists == (elementAt(registry.XmlStorage().Root(), TxmlRegistry::MapKeyPath(path)) != nullptr), shown(path));
            FUZZ_CHECK(opened == exists, shown(path) + QStringLiteral(" opened %1, exists %2").arg(opened).arg(exists));
            break;
        }
        case 2:
            registry.WriteString(arg, arg + QStringLiteral("=v"));
            if (names.size() < 12)
                names.append(arg);
            if (!hasDotPiece(TxmlRegistry::MapKeyPath(registry.CurrentPath() + QLatin1Char('\\') + arg)))
                FUZZ_CHECK(registry.ReadString(arg) == arg + QStringLiteral("=v"), shown(arg));
            break;
        case 3:
            registry.DeleteValue(arg);
            break;
        case 4:
            registry.DeleteKey(arg);
            break;
        case 5:
            registry.ClearKey(arg);
            break;
        case 6:
            registry.CloseKey();
            break;
        case 7:
            registry.WriteInteger(arg, qint32(arg.size()));
            registry.WriteBool(arg + QLatin1Char('b'), arg.size() % 2 == 0);
            (void)registry.ReadInteger(arg);
            (void)registry.ReadBool(arg + QLatin1Char('b'));
            if (names.size() < 12)
                names.append(arg);
            break;
        case 8:
            FUZZ_CHECK(registry.KeyExists(arg) == (elementAt(registry.XmlStorage().Root(), TxmlRegistry::MapKeyPath(arg)) != nullptr),
                       shown(arg));
            break;
        case 9: {
            QStringList listed;
            registry.GetKeyNames(listed);
            QStringList visited;
            const QString before = registry.CurrentPath();
            registry.ForEachSubKey([&](const QString &name) {
                visited.append(name);
                checkRegistryValues(registry, names);
            });
            FUZZ_CHECK(visited == listed, shown(visited.join(u'|')) + QStringLiteral(" listed ") + shown(listed.join(u'|')));
            FUZZ_CHECK(registry.CurrentPath() == before, shown(registry.CurrentPath()) + QStringLiteral(" was ") + shown(before));
            break;
        }
        }
        checkRegistryValues(registry, names);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = textFromBytes(data, size);
    checkMapKeyPath(text);
    const qsizetype half = text.size() / 2;
    checkConcatenation(text.left(half), text.mid(half));

    checkEncodeNodeName(text);
    const QStringList pieces = text.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size() && i < 8; ++i)
        checkEncodeNodeName(pieces[i]);

    checkTextCodec(text);
    checkFileNames(text, pieces);
    checkStoragePath(text);
    checkRegistry(text);
    return 0;
}
