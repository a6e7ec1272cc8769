#pragma once

#include "XmlStorageVlr.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

// What stands before the root element: the declaration and the other items, kept in file order.
struct XmlProlog
{
    struct Item
    {
        bool declaration = false;
        QByteArray raw;   // verbatim bytes of a comment, processing instruction or document type
    };
    std::vector<Item> items;
    QString version;
    QString encoding;
    bool hasVersion = false;    // as read from the file's declaration
    bool hasEncoding = false;
    bool standaloneYes = false;

    bool hasDeclaration() const;
};

struct XmlParseResult
{
    enum class Status {
        Ok,
        PrologDamaged,   // text before the root element
        BodyDamaged      // the document could not be read to its end
    };
    Status status = Status::Ok;
    qsizetype position = 0;    // byte offset of the fault

    QString message() const;
    bool hasRoot = false;
    XmlProlog prolog;
    TvlrXmlNode root;
};

namespace XmlFileFormat {

// Deeper documents are refused as damaged; a settings tree is a handful of levels deep.
constexpr int kMaxDepth = 1000;

XmlParseResult parse(const QByteArray &bytes);

// The output of the tree's previous write, which its nodes' write records describe.
struct EarlierWrite
{
    const QByteArray &bytes;
};

// False, writing nothing, for a tree deeper than the reader accepts. content's allocation is reused;
// sizeHint is the expected size in bytes (the file's last size), so the buffer is allocated once.
// Every node's write record is set to this write; with an earlier write, the nodes unchanged since
// are copied from it.
bool write(const XmlProlog &prolog, const TvlrXmlNode &root, QByteArray &content, qsizetype sizeHint = 0,
           const EarlierWrite *earlier = nullptr);

void appendEncoded(QByteArray &out, QStringView text);
QString decode(QStringView text);
QString encodeNodeName(QStringView name);
// The characters element names keep as they are; every other one is written as "_".
inline constexpr std::array<bool, 128> kKeptInNodeName = [] {
    std::array<bool, 128> kept {};
    for (char16_t u = 0; u < 128; ++u)
        kept[u] = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.'
            || u == ':' || u == '_';
    return kept;
}();
constexpr bool keptInNodeName(char16_t u)
{
    return u < 128 && kKeptInNodeName[u];
}

bool sameNameIgnoringAsciiCase(QStringView a, QStringView b);

} // namespace XmlFileFormat
