// Settings reader on arbitrary bytes. What it reads must survive the writer: written, read again
// and written again it gives the same tree and the same bytes. The storage loading the same bytes
// (from memory) must hold the same tree, answer reads from it, and flush exactly what the writer
// produces; a damaged file must never be overwritten with what could be read of it.
#include "FuzzSupport.h"
#include "XmlFileFormat.h"
#include "XmlStorageVlr.h"

#include <QStringList>

#include <cstdint>
#include <vector>

namespace {

const QString kFolder = QStringLiteral("/fuzz-memory");
const QString kFile = kFolder + QStringLiteral("/ProgramData.xml");
const QString kRootName = QStringLiteral("ProgramData");
const QByteArray kBom("\xEF\xBB\xBF");

bool isAllDots(const QString &name)
{
    for (QChar c : name) {
        if (c != u'.')
            return false;
    }
    return true;
}

// A name the storage's path syntax reaches unchanged.
bool addressable(const QString &name)
{
    return !name.isEmpty() && !isAllDots(name) && XmlFileFormat::encodeNodeName(name) == name;
}

const TvlrXmlNode *firstNamed(const TvlrXmlNode &parent, const QString &name)
{
    for (const TvlrXmlNode &c : parent.children) {
        if (sameIgnoringAsciiCase(c.name, name))
            return &c;
    }
    return nullptr;
}

QString swapAsciiCase(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= 'a' && u <= 'z')
            c = QChar(char16_t(u - 32));
        else if (u >= 'A' && u <= 'Z')
            c = QChar(char16_t(u + 32));
    }
    return text;
}

// Reads through the storage's paths agree with the tree, for the elements a path can reach.
void checkReads(const TvlrAppXMLFileStorage &storage, const TvlrXmlNode &root)
{
    // The storage puts its root name in front of every path and skips it when the file's root has
    // that name; otherwise paths lead to a child of that name.
    const TvlrXmlNode *start = sameIgnoringAsciiCase(root.name, kRootName) ? &root : firstNamed(root, kRootName);
    if (!start) {
        FUZZ_CHECK(!storage.PathExists(QStringLiteral("\\a")), QStringLiteral("root ") + shown(root.name));
        return;
    }
    struct Visit
    {
        const TvlrXmlNode *node;
        QString path;
    };
    std::vector<Visit> pending{{start, QString()}};
    int budget = 48;
    QStringList names;
    while (!pending.empty() && budget > 0) {
        const Visit visit = pending.back();
        pending.pop_back();
        if (!visit.node->children.empty()) {
            storage.GetStoredValues(visit.path, names, TvlrAppXMLFileStorage::svoFolders | TvlrAppXMLFileStorage::svoValues);
            for (qsizetype i = 0; i < names.size(); ++i) {
                FUZZ_CHECK(firstNamed(*visit.node, names[i]) != nullptr, visit.path + QStringLiteral(" lists ") + shown(names[i]));
                for (qsizetype j = 0; j < i; ++j)
                    FUZZ_CHECK(!sameIgnoringAsciiCase(names[i], names[j]), visit.path + QStringLiteral(" lists twice ") + shown(names[i]));
            }
            for (const TvlrXmlNode &c : visit.node->children) {
                bool listed = false;
                for (const QString &name : names)
                    listed = listed || sameIgnoringAsciiCase(name, c.name);
                FUZZ_CHECK(listed, visit.path + QStringLiteral(" does not list ") + shown(c.name));
            }
        }
        for (const TvlrXmlNode &c : visit.node->children) {
            if (budget-- <= 0)
                break;
            if (!addressable(c.name) || firstNamed(*visit.node, c.name) != &c)
                continue;   // unreachable by path, or shadowed by an earlier sibling of that name
            const QString path = visit.path + QLatin1Char('\\') + c.name;
            const QString missing = QStringLiteral("\x01missing");
            const auto detail = [&] { return QStringLiteral("path ") + shown(path) + QStringLiteral(" value ") + shown(c.value); };
            FUZZ_CHECK(storage.PathExists(path) && storage.ValueStored(path), detail());
            FUZZ_CHECK(storage.ReadString(path, missing) == c.value, detail());
            FUZZ_CHECK(storage.ReadString(swapAsciiCase(path), missing) == c.value, detail());
            FUZZ_CHECK(storage.ReadString(QStringLiteral("\\\\") + path + QStringLiteral("\\.\\"), missing) == c.value, detail());
            FUZZ_CHECK(storage.ReadString(visit.path + QStringLiteral("\\zz\\..\\") + c.name, missing) == c.value, detail());
            FUZZ_CHECK(storage.IsFolder(path, false) == !c.children.empty(), detail());
            // Conversions of arbitrary text: only that they return.
            (void)storage.ReadInteger(path, 7);
            (void)storage.ReadBoolean(path, true);
            (void)storage.IsFolder(path, true);
            pending.push_back({&c, path});
        }
    }
}

void checkStorage(const QByteArray &input, const XmlParseResult &parsed, const QByteArray &written)
{
    MemoryFileSystem fs;
    fs.files.insert(kFile, input);
    TvlrAppXMLFileStorage storage(kRootName);
    storage.SetFileSystem(&fs);
    storage.SetFileName(kFile);

    switch (parsed.status) {
    case XmlParseResult::Status::Ok: {
        FUZZ_CHECK(!storage.FileDamaged() && storage.LoadError().isEmpty(), storage.LoadError());
        if (parsed.hasRoot) {
            const QString difference = treeDifference(parsed.root, storage.Root(), true);
            FUZZ_CHECK(difference.isEmpty(), difference);
        } else {
            FUZZ_CHECK(storage.Root().name == kRootName && storage.Root().children.empty() && storage.Root().value.isEmpty(),
                       shown(storage.Root().name));
        }
        checkReads(storage, storage.Root());
        if (written.isEmpty())
            return;   // deeper than the writer goes
        storage.Flush();
        FUZZ_CHECK(!storage.LastFlushFailed(), QStringLiteral("flush failed"));
        FUZZ_CHECK(fs.files.value(kFile) == written, shown(fs.files.value(kFile)) + QStringLiteral("\nwriter: ") + shown(written));
        FUZZ_CHECK(fs.files.value(TvlrAppXMLFileStorage::HistoryName(kFile, 1)) == written, QStringLiteral("history"));
        FUZZ_CHECK(fs.files.size() == 2, QStringList(fs.files.keys()).join(u' '));
        break;
    }
    case XmlParseResult::Status::BodyDamaged: {
        // No history to fall back on: the partial tree is shown, and the file stays as it is.
        FUZZ_CHECK(storage.FileDamaged() && !storage.LoadError().isEmpty(), storage.LoadError());
        storage.WriteString(QStringLiteral("\\Fuzz\\Value"), QStringLiteral("x"));
        storage.Flush();
        FUZZ_CHECK(storage.LastFlushFailed(), QStringLiteral("flush over a damaged file reported success"));
        FUZZ_CHECK(fs.files.size() == 1 && fs.files.value(kFile) == input, QStringList(fs.files.keys()).join(u' '));
        break;
    }
    case XmlParseResult::Status::PrologDamaged: {
        // No history: the file becomes empty, after a copy of anything worth keeping.
        FUZZ_CHECK(!storage.FileDamaged() && !storage.LoadError().isEmpty(), storage.LoadError());
        FUZZ_CHECK(fs.files.value(kFile) == kBom, shown(fs.files.value(kFile)));
        // A byte-order mark alone is not worth a copy.
        bool worthKeeping = false;
        for (char c : input.startsWith(kBom) ? input.mid(kBom.size()) : input)
            worthKeeping = worthKeeping || (c != '\0' && c != ' ' && c != '\t' && c != '\r' && c != '\n');
        const QString copyName = TvlrAppXMLFileStorage::DamagedCopyName(kFile);
        FUZZ_CHECK(worthKeeping ? fs.files.value(copyName) == input : !fs.files.contains(copyName),
                   shown(fs.files.value(copyName)));
        FUZZ_CHECK(storage.Root().name == kRootName && storage.Root().children.empty(), shown(storage.Root().name));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Raw data, not a copy: a read past the end reaches the sanitizer instead of a terminating NUL.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const XmlParseResult first = XmlFileFormat::parse(input);
    if (first.status != XmlParseResult::Status::Ok) {
        FUZZ_CHECK(first.position >= 0 && first.position <= input.size(), QString::number(first.position));
        FUZZ_CHECK(!first.message().isEmpty(), QString());
        checkStorage(input, first, QByteArray());
        return 0;
    }

    // The storage writes a file without a root element under its own root name.
    TvlrXmlNode defaultRoot(kRootName);
    const TvlrXmlNode &root = first.hasRoot ? first.root : defaultRoot;
    QByteArray written;
    if (!XmlFileFormat::write(first.prolog, root, written)) {
        checkStorage(input, first, QByteArray());   // deeper than the writer goes: not a fault
        return 0;
    }
    FUZZ_CHECK(written.startsWith(kBom) && written.endsWith("\r\n"), shown(written));
    bool asciiProlog = true;
    for (const XmlProlog::Item &item : first.prolog.items) {
        for (char c : item.raw)
            asciiProlog = asciiProlog && static_cast<unsigned char>(c) < 0x80;
    }
    if (asciiProlog) {
        for (qsizetype i = kBom.size(); i < written.size(); ++i)
            FUZZ_CHECK(static_cast<unsigned char>(written[i]) < 0x80, QStringLiteral("byte %1 of ").arg(i) + shown(written));
    }

    const XmlParseResult second = XmlFileFormat::parse(written);
    FUZZ_CHECK(second.status == XmlParseResult::Status::Ok && second.hasRoot,
               second.message() + QStringLiteral("\nwritten: ") + shown(written));
    const QString difference = treeDifference(root, second.root, false);
    FUZZ_CHECK(difference.isEmpty(), difference + QStringLiteral("\nwritten: ") + shown(written));

    QByteArray rewritten;
    FUZZ_CHECK(XmlFileFormat::write(second.prolog, second.root, rewritten), QStringLiteral("second write refused"));
    FUZZ_CHECK(rewritten == written, shown(written) + QStringLiteral("\nthen: ") + shown(rewritten));

    checkStorage(input, first, written);
    return 0;
}
