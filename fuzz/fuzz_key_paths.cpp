// Registry paths, element names and the value codec on arbitrary UTF-16 text: the path mapping
// every program of the suite shares, the name encoding the storage applies to each path piece,
// and the text codec of the file body, each checked against the rule it implements.
#include "FuzzSupport.h"
#include "XmlFileFormat.h"
#include "XmlRegistryVlr.h"
#include "XmlStorageVlr.h"

#include <QChar>
#include <QStringList>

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
    return 0;
}
