#include "XmlStorageVlr.h"

#include "AnsiCodePage.h"
#include "FileSystem.h"
#include "MemoryPrefault.h"
#include "NamedLock.h"
#include "SystemErrorText.h"
#include "VlrError.h"
#include "XmlFileFormat.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <type_traits>

using XmlFileFormat::sameNameIgnoringAsciiCase;

// ---------------------------------------------------------------------------------------------
// Tree

// Open addressing over child positions (position + 1; 0 is an empty slot). Built on the first
// look-up in a large key and extended as children are appended; removals drop it.
struct TvlrXmlNode::NameIndex
{
    std::vector<quint32> table;
    size_t indexed = 0;
    size_t duplicates = 0;   // children whose name an earlier child already has

    static size_t hash(QStringView name);

    void insert(const std::vector<TvlrXmlNode> &children, size_t position)
    {
        const size_t mask = table.size() - 1;
        const QString &name = children[position].name;
        for (size_t i = hash(name) & mask;; i = (i + 1) & mask) {
            const quint32 slot = table[i];
            if (slot == 0) {
                table[i] = quint32(position + 1);
                return;
            }
            if (sameNameIgnoringAsciiCase(children[slot - 1].name, name)) {
                ++duplicates;
                return;   // the first child of a name answers for it
            }
        }
    }

    void extend(const std::vector<TvlrXmlNode> &children)
    {
        if (children.size() * 2 > table.size() || indexed > children.size()) {
            size_t size = 64;
            while (size < children.size() * 4)
                size *= 2;
            table.assign(size, 0);
            indexed = 0;
            duplicates = 0;
        }
        for (; indexed < children.size(); ++indexed)
            insert(children, indexed);
    }

    template <typename Same>
    qsizetype find(const std::vector<TvlrXmlNode> &children, size_t nameHash, Same same) const
    {
        const size_t mask = table.size() - 1;
        for (size_t i = nameHash & mask;; i = (i + 1) & mask) {
            const quint32 slot = table[i];
            if (slot == 0)
                return -1;
            if (same(children[slot - 1].name))
                return qsizetype(slot - 1);
        }
    }
};

namespace {
// Below this many children a plain scan is as quick as hashing the name.
constexpr size_t kIndexedChildren = 16;
} // namespace

TvlrXmlNode::TvlrXmlNode() = default;

TvlrXmlNode::TvlrXmlNode(QString aName)
    : name(std::move(aName))
{
}

TvlrXmlNode::TvlrXmlNode(TvlrXmlNode &&) noexcept = default;

TvlrXmlNode &TvlrXmlNode::operator=(TvlrXmlNode &&other) noexcept
{
    if (this != &other) {
        TvlrXmlNode old(std::move(*this));   // torn down without recursion
        name = std::move(other.name);
        value = std::move(other.value);
        children = std::move(other.children);
        m_index = std::move(other.m_index);
        lastWrite = other.lastWrite;
    }
    return *this;
}

namespace {
// Levels torn down by plain recursion; deeper trees go level by level from there.
constexpr int kRecursiveTeardown = 64;
thread_local int t_teardownDepth = 0;
} // namespace

TvlrXmlNode::~TvlrXmlNode()
{
    if (t_teardownDepth < kRecursiveTeardown) {
        // A settings tree is a handful of levels deep: its nodes go where they are, none moved.
        ++t_teardownDepth;
        children.clear();
        --t_teardownDepth;
        return;
    }
    if (std::all_of(children.begin(), children.end(), [](const TvlrXmlNode &c) { return c.children.empty(); }))
        return;   // leaves only: nothing deep to tear down
    std::vector<TvlrXmlNode> pending = std::move(children);
    while (!pending.empty()) {
        TvlrXmlNode node = std::move(pending.back());
        pending.pop_back();
        for (TvlrXmlNode &child : node.children) {
            if (child.children.empty())
                continue;
            pending.push_back(std::move(child));
        }
        node.children.clear();   // only leaves and emptied nodes are left
    }
}

namespace {

// EncodeNodeName, one unit at a time.
inline char16_t encodedUnit(char16_t u)
{
    return XmlFileFormat::keptInNodeName(u) ? u : u'_';
}

struct AsStored
{
    static char16_t unit(char16_t u) { return u; }
};

struct AsEncoded
{
    static char16_t unit(char16_t u) { return encodedUnit(u); }
};

inline char16_t foldAscii(char16_t u)
{
    return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u;
}

template <typename Form>
bool sameName(QStringView stored, QStringView name)
{
    if (stored.size() != name.size())
        return false;
    const char16_t *a = stored.utf16();
    const char16_t *b = name.utf16();
    // Names are mostly asked for as they are stored: one block compare settles those.
    if constexpr (std::is_same_v<Form, AsStored>) {
        if (std::memcmp(a, b, size_t(stored.size()) * sizeof(char16_t)) == 0)
            return true;
    }
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char16_t u = Form::unit(b[i]);
        if (a[i] != u && foldAscii(a[i]) != foldAscii(u))
            return false;
    }
    return true;
}

inline quint64 mixHash(quint64 h)
{
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    return h ^ (h >> 32);
}

// Four units at a time. Setting bit 0x20 of every unit folds ASCII letter case (and merges a few
// other pairs, which only costs a comparison), so names equal ignoring case hash alike.
template <typename Form>
size_t nameHash(QStringView name)
{
    const char16_t *u = name.utf16();
    const qsizetype n = name.size();
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(n);
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 word;
        if constexpr (std::is_same_v<Form, AsStored> && std::endian::native == std::endian::little) {
            std::memcpy(&word, u + i, sizeof word);   // the same four units in one load
        } else {
            word = quint64(Form::unit(u[i])) | quint64(Form::unit(u[i + 1])) << 16
                | quint64(Form::unit(u[i + 2])) << 32 | quint64(Form::unit(u[i + 3])) << 48;
        }
        h = mixHash(h ^ (word | 0x0020002000200020ull));
    }
    if (i < n) {
        quint64 word = 0;
        for (int shift = 0; i < n; ++i, shift += 16)
            word |= quint64(Form::unit(u[i]) | 0x20) << shift;
        h = mixHash(h ^ word);
    }
    return size_t(h);
}

} // namespace

size_t TvlrXmlNode::NameIndex::hash(QStringView name)
{
    return nameHash<AsStored>(name);
}

bool TvlrXmlNode::sameAsPathSegment(QStringView storedName, QStringView segment)
{
    return sameName<AsEncoded>(storedName, segment);
}

template <typename Form>
qsizetype TvlrXmlNode::findChild(QStringView childName) const
{
    if (children.size() < kIndexedChildren) {
        for (size_t i = 0; i < children.size(); ++i) {
            if (sameName<Form>(children[i].name, childName))
                return qsizetype(i);
        }
        return -1;
    }
    if (!m_index)
        m_index = std::make_unique<NameIndex>();
    if (m_index->indexed != children.size())
        m_index->extend(children);
    return m_index->find(children, nameHash<Form>(childName),
                         [childName](const QString &stored) { return sameName<Form>(stored, childName); });
}

bool TvlrXmlNode::childNamesUnique() const
{
    if (children.size() < kIndexedChildren) {
        for (size_t i = 1; i < children.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (sameNameIgnoringAsciiCase(children[i].name, children[j].name))
                    return false;
            }
        }
        return true;
    }
    if (!m_index)
        m_index = std::make_unique<NameIndex>();
    if (m_index->indexed != children.size())
        m_index->extend(children);
    return m_index->duplicates == 0;
}

void TvlrXmlNode::firstChildrenNamed(const QString *names, qsizetype count, const TvlrXmlNode **found) const
{
    std::fill(found, found + count, nullptr);
    if (children.size() >= kIndexedChildren) {
        for (qsizetype i = 0; i < count; ++i)
            found[i] = names[i].isNull() ? nullptr : child(names[i]);
        return;
    }
    qsizetype wanted = std::count_if(names, names + count, [](const QString &n) { return !n.isNull(); });
    for (size_t c = 0; c < children.size() && wanted > 0; ++c) {
        for (qsizetype i = 0; i < count; ++i) {
            if (!found[i] && !names[i].isNull() && sameName<AsStored>(children[c].name, names[i])) {
                found[i] = &children[c];
                --wanted;
            }
        }
    }
}

qsizetype TvlrXmlNode::childPosition(QStringView childName) const
{
    return findChild<AsStored>(childName);
}

qsizetype TvlrXmlNode::childPositionForPath(QStringView segment) const
{
    return findChild<AsEncoded>(segment);
}

TvlrXmlNode *TvlrXmlNode::childForPath(QStringView segment)
{
    return const_cast<TvlrXmlNode *>(std::as_const(*this).childForPath(segment));
}

const TvlrXmlNode *TvlrXmlNode::childForPath(QStringView segment) const
{
    const qsizetype position = childPositionForPath(segment);
    return position < 0 ? nullptr : &children[size_t(position)];
}

TvlrXmlNode *TvlrXmlNode::child(QStringView childName)
{
    return const_cast<TvlrXmlNode *>(std::as_const(*this).child(childName));
}

const TvlrXmlNode *TvlrXmlNode::child(QStringView childName) const
{
    const qsizetype position = childPosition(childName);
    return position < 0 ? nullptr : &children[size_t(position)];
}

void TvlrXmlNode::removeChild(qsizetype position)
{
    children.erase(children.begin() + position);
    m_index.reset();
    markChanged();
}

void TvlrXmlNode::clearChildren()
{
    children.clear();
    m_index.reset();
    markChanged();
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace {

const QString kLockPrefix = QStringLiteral("TJvCustomAppStorage.Synchronize:");
const QByteArray kBom("\xEF\xBB\xBF");

qsizetype extensionDot(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return dot > separator ? dot : -1;
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool isItemName(const QString &name)
{
    return name.size() >= 5 && sameNameIgnoringAsciiCase(QStringView(name).left(4), u"Item")
        && name.at(4).unicode() >= '0' && name.at(4).unicode() <= '9';
}

// A whole number: decimal, or hexadecimal after "$" or "0x"; an optional sign in front.
bool parseWholeNumber(const QString &text, qint64 &result)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    quint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (hex) {
            if (value >> 60)
                return false;
            value = value * 16 + quint64(digit);
        } else {
            if (value > (quint64(1) << 63) / 10)
                return false;
            value = value * 10 + quint64(digit);
            if (value > (quint64(1) << 63))
                return false;
        }
    }
    if (!hex && !negative && value > quint64(std::numeric_limits<qint64>::max()))
        return false;
    result = negative ? qint64(0 - value) : qint64(value);
    return true;
}

// A decimal fraction with "." as separator and an optional exponent.
bool parseFraction(const QString &text, double &result)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    result = text.toLatin1().toDouble(&ok);
    return ok;
}

// Recovery text: the lines of a file, each ended with CR LF, behind a byte-order mark.
QByteArray asCrLfLines(QByteArray content)
{
    if (content.startsWith(kBom))
        content.remove(0, kBom.size());
    QByteArray out = kBom;
    out.reserve(content.size() + content.size() / 16 + 8);
    qsizetype start = 0;
    const qsizetype n = content.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && content[end] != '\r' && content[end] != '\n')
            ++end;
        out.append(content.constData() + start, end - start);
        out.append("\r\n");
        if (end < n && content[end] == '\r' && end + 1 < n && content[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return out;
}

bool worthKeeping(QByteArrayView content)
{
    for (char c : content) {
        if (c != '\0' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Storage

TvlrAppXMLFileStorage::TvlrAppXMLFileStorage(const QString &rootNodeName)
    : m_fs(&FileSystem::system())
    , m_rootNodeName(rootNodeName)
    , m_root(rootNodeName)
    , m_prolog(std::make_unique<XmlProlog>())
{
}

TvlrAppXMLFileStorage::~TvlrAppXMLFileStorage() = default;

void TvlrAppXMLFileStorage::SetRootNodeName(const QString &name)
{
    m_rootNodeName = name;
    m_root.name = name;
    m_root.markChanged();
}

QString TvlrAppXMLFileStorage::RootNodeName() const
{
    return m_rootNodeName;
}

void TvlrAppXMLFileStorage::SetFileName(const QString &name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    m_fullFileName = FullFileNameOf(name);
    m_physicalReadOnly = !m_fullFileName.isEmpty() && m_fs->isReadOnly(m_fullFileName);
    Reload();
}

QString TvlrAppXMLFileStorage::FileName() const
{
    return m_fileName;
}

QString TvlrAppXMLFileStorage::FullFileName() const
{
    return m_fullFileName;
}

bool TvlrAppXMLFileStorage::FileExists() const
{
    return !m_fullFileName.isEmpty() && m_fs->exists(m_fullFileName);
}

void TvlrAppXMLFileStorage::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

bool TvlrAppXMLFileStorage::ReadOnly() const
{
    return m_readOnly;
}

bool TvlrAppXMLFileStorage::PhysicalReadOnly() const
{
    return m_physicalReadOnly;
}

bool TvlrAppXMLFileStorage::Loaded() const
{
    return m_loaded;
}

bool TvlrAppXMLFileStorage::LastFlushFailed() const
{
    return m_lastFlushFailed;
}

QString TvlrAppXMLFileStorage::WriteFailureReason() const
{
    if (m_damaged && m_failureCode != 0)
        return TextoErrorDelSistema(m_failureCode);   // unreadable: the reason it could not be read
    if (!m_readOnly && m_physicalReadOnly && m_fs->deniedByPermissions(m_fullFileName))
        return TextoErrorDelSistema(EACCES);   // others may write it: it is this user who may not
    if (m_readOnly || m_physicalReadOnly)
        return QStringLiteral("El archivo es de sólo lectura");
    if (m_damaged && m_failureCode == 0)
        return QStringLiteral("El archivo está dañado; se conserva como está");
    if (m_damaged || m_lastFlushFailed)
        return m_failureCode != 0 ? TextoErrorDelSistema(m_failureCode) : QStringLiteral("Error desconocido");
    return QString();
}

QString TvlrAppXMLFileStorage::WritersGroup() const
{
    return m_fullFileName.isEmpty() ? QString() : m_fs->writersGroup(m_fullFileName);
}

bool TvlrAppXMLFileStorage::FileDamaged() const
{
    return m_damaged;
}

QString TvlrAppXMLFileStorage::LoadError() const
{
    return m_loadError;
}

void TvlrAppXMLFileStorage::SetFileSystem(FileSystem *fileSystem)
{
    m_fs = fileSystem ? fileSystem : &FileSystem::system();
}

bool TvlrAppXMLFileStorage::writesIgnored() const
{
    return m_readOnly || m_physicalReadOnly;
}

bool TvlrAppXMLFileStorage::IgnoresWrites() const
{
    return writesIgnored();
}

void TvlrAppXMLFileStorage::clearTree()
{
    ++m_treeVersion;
    ++m_edits;
    m_root.clearChildren();
    m_root.value.clear();
    *m_prolog = XmlProlog();
    m_lastWriteOnDisk = false;
}

// ---------------------------------------------------------------------------------------------
// Paths

TvlrAppXMLFileStorage::PathSegments TvlrAppXMLFileStorage::segments(QStringView path) const
{
    PathSegments result;
    result.append(QStringView(m_rootNodeName));
    const qsizetype n = path.size();
    for (qsizetype start = 0; start < n;) {
        qsizetype end = start;
        while (end < n && path[end] != u'\\')
            ++end;
        const QStringView piece = path.mid(start, end - start);
        start = end + 1;
        if (piece.isEmpty())
            continue;
        if (std::all_of(piece.begin(), piece.end(), [](QChar c) { return c == u'.'; })) {
            const qsizetype drop = std::min<qsizetype>(piece.size() - 1, result.size());
            result.resize(result.size() - drop);
            continue;
        }
        result.append(piece);
    }
    return result;
}

qsizetype TvlrAppXMLFileStorage::firstKeySegment(const PathSegments &segs, qsizetype count) const
{
    return count > 0 && TvlrXmlNode::sameAsPathSegment(m_root.name, segs.front()) ? 1 : 0;
}

const TvlrXmlNode *TvlrAppXMLFileStorage::KeyNode(QStringView path, bool *pathExists) const
{
    const TvlrXmlNode *key = findKey(path);
    if (pathExists) {
        // The same answer as PathExists: they differ only where the path climbs to the root.
        *pathExists = segments(path).size() > 1 ? key != nullptr : PathExists(path.toString());
    }
    return key;
}

const TvlrXmlNode *TvlrAppXMLFileStorage::findKey(QStringView path) const
{
    QStringView name;
    if (const TvlrXmlNode *parent = lastKeyHolding(path, name))
        return parent->childForPath(name);
    const PathSegments segs = segments(path);
    if (segs.size() > 1) {
        // Its parent is the key of a value of the same path: the last key found serves both.
        const TvlrXmlNode *parent = keyOfValue(segs, path);
        return parent ? parent->childForPath(segs.back()) : nullptr;
    }
    const TvlrXmlNode *node = &m_root;
    for (qsizetype i = firstKeySegment(segs, segs.size()); i < segs.size() && node; ++i)
        node = node->childForPath(segs[i]);
    return node;
}

// The key part of a path whose last segment is a plain name, the common case the look-up of
// the last key answers without walking the tree again.
QStringView TvlrAppXMLFileStorage::plainKeyPart(QStringView path)
{
    const qsizetype separator = path.lastIndexOf(u'\\');
    if (separator < 0 || separator + 1 == path.size())
        return {};
    const QStringView name = path.mid(separator + 1);
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return c == u'.'; }))
        return {};
    return path.left(separator);
}

TvlrXmlNode *TvlrAppXMLFileStorage::keyOfValue(const PathSegments &segs, QStringView path) const
{
    if (segs.isEmpty())
        return nullptr;
    const QStringView keyPart = plainKeyPart(path);
    if (!keyPart.isNull() && m_lastKeyVersion == m_treeVersion && keyPart == m_lastKeyPath)
        return m_lastKey;
    const qsizetype keyCount = segs.size() - 1;
    const TvlrXmlNode *node = &m_root;
    for (qsizetype i = firstKeySegment(segs, keyCount); i < keyCount && node; ++i)
        node = node->childForPath(segs[i]);
    TvlrXmlNode *key = const_cast<TvlrXmlNode *>(node);
    if (key && !keyPart.isNull())
        rememberKey(keyPart, key);
    return key;
}

// The last key found when the path names a plain element of it: a list read or written one
// element after another is found without splitting each path.
TvlrXmlNode *TvlrAppXMLFileStorage::lastKeyHolding(QStringView path, QStringView &name) const
{
    if (!m_lastKey || m_lastKeyVersion != m_treeVersion)
        return nullptr;
    const QStringView keyPart = plainKeyPart(path);
    if (keyPart.isNull() || keyPart != m_lastKeyPath)
        return nullptr;
    name = path.mid(keyPart.size() + 1);
    return m_lastKey;
}

void TvlrAppXMLFileStorage::rememberKey(QStringView keyPart, TvlrXmlNode *key) const
{
    m_lastKeyPath = keyPart.toString();
    m_lastKey = key;
    m_lastKeyVersion = m_treeVersion;
}

const TvlrXmlNode *TvlrAppXMLFileStorage::findValue(QStringView path) const
{
    QStringView name;
    if (const TvlrXmlNode *key = lastKeyHolding(path, name))
        return key->childForPath(name);
    const PathSegments segs = segments(path);
    const TvlrXmlNode *key = keyOfValue(segs, path);
    return key ? key->childForPath(segs.back()) : nullptr;
}

TvlrXmlNode *TvlrAppXMLFileStorage::valueForWrite(QStringView path)
{
    QStringView name;
    if (TvlrXmlNode *key = lastKeyHolding(path, name))
        return childOrNew(key, name);   // appending under a key leaves the key where it is
    const PathSegments segs = segments(path);
    if (segs.isEmpty())
        return nullptr;
    TvlrXmlNode *key = keyOfValue(segs, path);
    if (!key) {
        key = &m_root;
        const qsizetype keyCount = segs.size() - 1;
        for (qsizetype i = firstKeySegment(segs, keyCount); i < keyCount; ++i)
            key = childOrNew(key, segs[i]);
    }
    TvlrXmlNode *value = childOrNew(key, segs.back());
    // Appending under a key leaves the key itself where it is.
    if (const QStringView keyPart = plainKeyPart(path); !keyPart.isNull())
        rememberKey(keyPart, key);
    return value;
}

QString TvlrAppXMLFileStorage::EncodeNodeName(const QString &name)
{
    return XmlFileFormat::encodeNodeName(name);
}

QByteArray TvlrAppXMLFileStorage::EncodeText(const QString &text)
{
    QByteArray out;
    XmlFileFormat::appendEncoded(out, text);
    return out;
}

QString TvlrAppXMLFileStorage::DecodeText(const QString &text)
{
    return XmlFileFormat::decode(text);
}

// ---------------------------------------------------------------------------------------------
// Values

QString TvlrAppXMLFileStorage::ReadString(const QString &path, const QString &def) const
{
    const TvlrXmlNode *node = findValue(path);
    return node ? node->value : def;
}

TvlrXmlNode *TvlrAppXMLFileStorage::KeyNodeForWrite(QStringView path)
{
    if (writesIgnored())
        return nullptr;
    QStringView name;
    if (TvlrXmlNode *parent = lastKeyHolding(path, name))
        return childOrNew(parent, name);
    const PathSegments segs = segments(path);
    if (segs.size() > 1) {
        // A key added to the list of the last key found, as when a whole list is written.
        if (TvlrXmlNode *parent = keyOfValue(segs, path))
            return childOrNew(parent, segs.back());
    }
    TvlrXmlNode *key = &m_root;
    for (qsizetype i = firstKeySegment(segs, segs.size()); i < segs.size(); ++i)
        key = childOrNew(key, segs[i]);
    return key;
}

void TvlrAppXMLFileStorage::WriteValue(TvlrXmlNode &key, const QString &name, const QString &value)
{
    if (writesIgnored())
        return;
    // A list writes the same few value names over and over: their element names are shared.
    auto cached = std::find_if(m_valueNames.begin(), m_valueNames.end(),
                               [&name](const EncodedName &entry) { return entry.raw == name; });
    if (cached == m_valueNames.end()) {
        cached = m_valueNames.begin() + qsizetype(m_nextValueName++ % m_valueNames.size());
        *cached = {name, XmlFileFormat::encodeNodeName(name)};
    }
    const qsizetype position = key.childPosition(cached->encoded);
    if (position >= 0) {
        TvlrXmlNode &stored = key.children[size_t(position)];
        stored.value = value;
        stored.markChanged();
        ++m_edits;
        return;
    }
    appendChild(&key, cached->encoded).value = value;
}

TvlrXmlNode &TvlrAppXMLFileStorage::appendChild(TvlrXmlNode *parent, const QString &encodedName)
{
    ++m_edits;
    std::vector<TvlrXmlNode> &children = parent->children;
    // Only a full list moves its elements when it grows; a key's first values get room at once.
    const bool moves = !children.empty() && children.size() == children.capacity();
    if (children.empty())
        children.reserve(4);
    children.emplace_back(encodedName);
    if (moves)
        ++m_treeVersion;
    return children.back();
}

TvlrXmlNode *TvlrAppXMLFileStorage::childOrNew(TvlrXmlNode *parent, QStringView segment)
{
    if (TvlrXmlNode *existing = parent->childForPath(segment))
        return existing;
    return &appendChild(parent, XmlFileFormat::encodeNodeName(segment));
}

void TvlrAppXMLFileStorage::WriteString(const QString &path, const QString &value)
{
    if (writesIgnored())
        return;
    if (TvlrXmlNode *node = valueForWrite(path)) {
        node->value = value;
        node->markChanged();
        ++m_edits;
    }
}

qint32 TvlrAppXMLFileStorage::ReadInteger(const QString &path, qint32 def) const
{
    const TvlrXmlNode *node = findValue(path);
    return node ? IntegerFromText(node->value) : def;
}

qint32 TvlrAppXMLFileStorage::IntegerFromText(const QString &text)
{
    qint64 number = 0;
    if (!parseWholeNumber(text, number))
        return -1;
    return qint32(quint32(quint64(number) & 0xFFFFFFFFu));
}

void TvlrAppXMLFileStorage::WriteInteger(const QString &path, qint32 value)
{
    WriteString(path, QString::number(value));
}

bool TvlrAppXMLFileStorage::ReadBoolean(const QString &path, bool def) const
{
    const TvlrXmlNode *node = findValue(path);
    return node ? BooleanFromText(node->value) : def;
}

bool TvlrAppXMLFileStorage::BooleanFromText(const QString &text)
{
    if (text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("0"))
        return false;
    qint64 whole = 0;
    if (parseWholeNumber(text, whole))
        return whole != 0;
    double fraction = 0;
    if (parseFraction(text, fraction))
        return fraction != 0;
    if (sameNameIgnoringAsciiCase(text, u"true"))
        return true;
    return false;
}

void TvlrAppXMLFileStorage::WriteBoolean(const QString &path, bool value)
{
    WriteString(path, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TvlrAppXMLFileStorage::PathExists(const QString &path) const
{
    return findValue(path) != nullptr;
}

bool TvlrAppXMLFileStorage::ValueStored(const QString &path) const
{
    return findValue(path) != nullptr;
}

bool TvlrAppXMLFileStorage::IsFolder(const QString &path, bool listAsValue) const
{
    const TvlrXmlNode *node = findKey(path);
    if (!node || node->children.empty())
        return false;
    if (!listAsValue || !node->child(QStringLiteral("Count")))
        return true;
    return std::any_of(node->children.begin(), node->children.end(), [](const TvlrXmlNode &c) {
        return !sameNameIgnoringAsciiCase(c.name, u"Count") && !isItemName(c.name);
    });
}

void TvlrAppXMLFileStorage::GetStoredValues(const QString &path, QStringList &names, int options) const
{
    names.clear();
    const TvlrXmlNode *node = findKey(path);
    if (!node)
        return;
    const bool unique = node->childNamesUnique();
    for (const TvlrXmlNode &c : node->children) {
        const bool folder = !c.children.empty();
        if (!(options & (folder ? svoFolders : svoValues)))
            continue;
        if (!unique && node->child(c.name) != &c)
            continue;   // an earlier child has the same name ignoring case
        names.append(c.name);
    }
}

void TvlrAppXMLFileStorage::DeleteValue(const QString &path)
{
    if (writesIgnored())
        return;
    const PathSegments segs = segments(path);
    TvlrXmlNode *parent = keyOfValue(segs, path);
    if (!parent)
        return;
    const qsizetype position = parent->childPositionForPath(segs.back());
    if (position >= 0) {
        parent->removeChild(position);
        ++m_treeVersion;
        ++m_edits;
    }
}

void TvlrAppXMLFileStorage::DeleteSubTree(const QString &path)
{
    if (writesIgnored())
        return;
    const PathSegments segs = segments(path);
    const qsizetype first = firstKeySegment(segs, segs.size());
    ++m_treeVersion;
    ++m_edits;
    if (first >= segs.size()) {
        m_root.clearChildren();
        return;
    }
    TvlrXmlNode *parent = &m_root;
    for (qsizetype i = first; i + 1 < segs.size() && parent; ++i)
        parent = parent->childForPath(segs[i]);
    if (!parent)
        return;
    const qsizetype position = parent->childPositionForPath(segs.back());
    if (position >= 0)
        parent->removeChild(position);
}

// ---------------------------------------------------------------------------------------------
// Files beside the settings file and the lock name

QString TvlrAppXMLFileStorage::FullFileNameOf(const QString &fileName)
{
    if (!fileName.isEmpty() && extensionDot(fileName) < 0)
        return fileName + QStringLiteral(".xml");
    return fileName;
}

QString TvlrAppXMLFileStorage::HistoryName(const QString &fullFileName, int generation)
{
    const qsizetype dot = extensionDot(fullFileName);
    const QString base = dot < 0 ? fullFileName : fullFileName.left(dot);
    return base + QStringLiteral(".~%1~").arg(generation, 3, 10, QLatin1Char('0'));
}

QString TvlrAppXMLFileStorage::DamagedCopyName(const QString &fullFileName)
{
    const qsizetype dot = extensionDot(fullFileName);
    const QString base = dot < 0 ? fullFileName : fullFileName.left(dot);
    return base + QStringLiteral(".~bad~");
}

QString TvlrAppXMLFileStorage::StorageLockName(const QString &fullFileName)
{
    return LockNameBase64(AnsiCodePage::fromUnicode(kLockPrefix + fullFileName));
}

QString TvlrAppXMLFileStorage::LockNameBase64(const QByteArray &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // The group buffer keeps the bytes of the previous group: a short last group reuses them.
    unsigned char group[3] = {0, 0, 0};
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype count = std::min<qsizetype>(3, bytes.size() - i);
        for (qsizetype k = 0; k < count; ++k)
            group[k] = static_cast<unsigned char>(bytes[i + k]);
        const unsigned triple = (unsigned(group[0]) << 16) | (unsigned(group[1]) << 8) | group[2];
        char quad[4] = {alphabet[(triple >> 18) & 63], alphabet[(triple >> 12) & 63], alphabet[(triple >> 6) & 63],
                        alphabet[triple & 63]};
        for (qsizetype k = count + 1; k < 4; ++k)
            quad[k] = '=';
        out.append(QLatin1StringView(quad, 4));
    }
    return out;
}

namespace {

// Twenty times a file of 2,000 connections: anything larger is not a settings file, and reading it
// whole would cost every user of the folder memory and time.
constexpr qsizetype kMaxFileSize = 16 * 1024 * 1024;

// A read tree takes about twice its file's size in small blocks; room for them is made at once.
constexpr size_t kTreeBytesPerFileByte = 2;

void acquireOrThrow(NamedLock &lock, const QString &fullFileName)
{
    switch (lock.acquire()) {
    case NamedLock::Result::Acquired:
    case NamedLock::Result::NotNeeded:
        return;
    case NamedLock::Result::CreateFailed:
        throw EVlrError(QStringLiteral("Win32 error: %1 (%2)%3%4")
                            .arg(lock.errorText())
                            .arg(unsigned(lock.errorCode()))
                            .arg(QStringLiteral("\r\n"), QStringLiteral("Failed to create mutex")));
    case NamedLock::Result::WaitFailed:
        throw EVlrError(kLockPrefix + fullFileName + QStringLiteral(": Mutex Timeout"));
    }
}

std::unique_ptr<NamedLock> lockOf(const QString &fullFileName)
{
    return std::make_unique<NamedLock>(TvlrAppXMLFileStorage::StorageLockName(fullFileName), folderOf(fullFileName));
}

} // namespace

QString TvlrAppXMLFileStorage::LockFileName(const QString &fullFileName)
{
    return NamedLock::lockFilePath(StorageLockName(fullFileName), folderOf(fullFileName));
}

TvlrStorageLock::TvlrStorageLock(const QString &fileName)
{
    const QString fullFileName = TvlrAppXMLFileStorage::FullFileNameOf(fileName);
    // The lock lives beside the file: a first save makes the folder now, or two first saves could
    // each start from an empty list. Where it cannot be made nothing can be saved, and the save
    // says why.
    FileSystem::system().createFolders(folderOf(fullFileName));
    m_lock = lockOf(fullFileName);
    acquireOrThrow(*m_lock, fullFileName);
}

TvlrStorageLock::~TvlrStorageLock() = default;

// ---------------------------------------------------------------------------------------------
// Loading

void TvlrAppXMLFileStorage::Reload()
{
    m_loaded = true;
    m_damaged = false;
    m_failureCode = 0;
    m_loadError.clear();
    m_recoveredFrom.clear();
    m_setAsideAs.clear();
    m_physicalReadOnly = !m_fullFileName.isEmpty() && m_fs->isReadOnly(m_fullFileName);
    if (m_fullFileName.isEmpty() || !m_fs->exists(m_fullFileName)) {
        clearTree();
        if (!m_fullFileName.isEmpty())
            markMatchesDisk(QByteArray(), true);
        return;
    }
    try {
        const std::unique_ptr<NamedLock> lock = lockOf(m_fullFileName);
        acquireOrThrow(*lock, m_fullFileName);
        loadLocked();
    } catch (...) {
        // The tree in memory belongs to no file now: show nothing and write nothing over this one.
        clearTree();
        m_damaged = true;
        throw;
    }
}

void TvlrAppXMLFileStorage::writeRecovered(const QByteArray &content)
{
    if (writesIgnored())
        return;   // a read-only file is recovered in memory only
    if (!m_fs->replaceFile(m_fullFileName, content, FileSystem::Durability::Synced)) {
        throw EVlrError(QStringLiteral("Cannot create file \"%1\". %2").arg(m_fullFileName, m_fs->lastError()));
    }
}

// The newest history copy that reads to its end with a root element: an empty or cut-short copy
// never takes the place of a file, so the next older one is tried. A copy that is a link nobody
// trusted made counts as missing.
bool TvlrAppXMLFileStorage::readRecoverySource(QByteArray &recovered, XmlParseResult &parsed)
{
    for (int generation = 1; generation <= 2; ++generation) {
        const QString history = HistoryName(m_fullFileName, generation);
        QByteArray previous;
        if (!m_fs->exists(history) || m_fs->untrustedLink(history) || !m_fs->readFile(history, previous, kMaxFileSize))
            continue;
        QByteArray text = asCrLfLines(previous);
        XmlParseResult result = XmlFileFormat::parse(text);
        if (result.status == XmlParseResult::Status::Ok && result.hasRoot) {
            recovered = std::move(text);
            parsed = std::move(result);
            m_recoveredFrom = history;
            return true;
        }
    }
    return false;
}

// The entry at the settings file's name is set aside under the damaged copy's name. Nothing is
// read: a link moves as a link, a file keeps its owner and permissions.
bool TvlrAppXMLFileStorage::setAsideDamaged()
{
    if (writesIgnored() || !m_fs->setAside(m_fullFileName, DamagedCopyName(m_fullFileName)))
        return false;
    m_setAsideAs = DamagedCopyName(m_fullFileName);
    return true;
}

void TvlrAppXMLFileStorage::loadLocked()
{
    m_lastWriteOnDisk = false;   // the tree read now was never written
    if (!writesIgnored())
        m_fs->removeTemporaries(neighbours());
    QByteArray bytes;
    const bool plantedLink = m_fs->untrustedLink(m_fullFileName);
    if (plantedLink || !m_fs->readFile(m_fullFileName, bytes, kMaxFileSize)) {
        const int code = plantedLink ? ELOOP : m_fs->lastErrorCode();
        m_loadError = plantedLink ? m_fullFileName + QStringLiteral(": ") + TextoErrorDelSistema(ELOOP) : m_fs->lastError();
        clearTree();
        // A link someone else planted, or a file too large to be a settings file, is put aside and
        // the list comes from history. Any other unreadable file stays as it is, and nothing may
        // be written over it.
        QByteArray recovered;
        XmlParseResult fromHistory;
        if ((plantedLink || code == EFBIG) && readRecoverySource(recovered, fromHistory) && setAsideDamaged()) {
            writeRecovered(recovered);
            ++m_treeVersion;
            m_root = std::move(fromHistory.root);
            *m_prolog = std::move(fromHistory.prolog);
            ++m_edits;
            return;
        }
        m_recoveredFrom.clear();
        if (plantedLink && setAsideDamaged() && m_fs->remove(m_fullFileName)) {
            markMatchesDisk(QByteArray(), true);   // nothing stands at the name now
            return;
        }
        m_damaged = true;
        m_failureCode = code;
        return;
    }
    m_lastFileSize = bytes.size();
    ReserveHeap(size_t(bytes.size()) * kTreeBytesPerFileByte);
    XmlParseResult result = XmlFileFormat::parse(bytes);
    m_loadError = result.message();
    // A view: the check stops at the first character that is not blank, a copy would touch it all.
    const bool blank = !worthKeeping(QByteArrayView(bytes).sliced(bytes.startsWith(kBom) ? kBom.size() : 0));
    const bool readCleanly = result.status == XmlParseResult::Status::Ok && !blank;
    bool keptAside = true;

    if (!readCleanly) {
        QByteArray recovered;
        XmlParseResult fromHistory;
        const bool hasHistory = readRecoverySource(recovered, fromHistory);
        if (blank && result.status == XmlParseResult::Status::Ok) {
            // An empty file is what a save cut short leaves: the history holds the list.
            if (hasHistory) {
                writeRecovered(recovered);
                result = std::move(fromHistory);
            }
        } else if (result.status == XmlParseResult::Status::PrologDamaged) {
            // Rebuilt from history, or emptied when there is none. Text worth keeping is only
            // replaced once it is safe under the damaged copy's name; until then the history is
            // shown from memory and the file is left as it is.
            keptAside = writesIgnored() || blank || setAsideDamaged();
            if (!hasHistory) {
                recovered = kBom;
                fromHistory = XmlFileFormat::parse(recovered);
            }
            if (keptAside)
                writeRecovered(recovered);
            result = std::move(fromHistory);
        } else if (hasHistory && (writesIgnored() || setAsideDamaged())) {
            // A body that cannot be read to its end keeps its partial tree unless a complete history
            // copy can take its place once the damaged bytes are safe.
            writeRecovered(recovered);
            result = std::move(fromHistory);
        } else {
            m_recoveredFrom.clear();   // the partial tree stays
        }
    }

    m_damaged = result.status != XmlParseResult::Status::Ok || !keptAside;
    ++m_treeVersion;
    if (result.hasRoot) {
        m_root = std::move(result.root);
    } else {
        m_root.name = m_rootNodeName;
        m_root.value.clear();
        m_root.clearChildren();   // marks the root changed
    }
    *m_prolog = std::move(result.prolog);
    ++m_edits;
    if (readCleanly)
        markMatchesDisk(std::move(bytes), false);
}

QStringList TvlrAppXMLFileStorage::neighbours() const
{
    return {m_fullFileName, HistoryName(m_fullFileName, 1), HistoryName(m_fullFileName, 2),
            DamagedCopyName(m_fullFileName)};
}

void TvlrAppXMLFileStorage::markMatchesDisk(QByteArray bytes, bool fileMissing)
{
    m_diskBytes = std::move(bytes);
    m_lastWriteOnDisk = false;
    m_diskFileMissing = fileMissing;
    m_editsOnDisk = m_edits;
}

bool TvlrAppXMLFileStorage::MatchesDisk() const
{
    if (m_fullFileName.isEmpty() || m_damaged || m_editsOnDisk != m_edits)
        return false;
    if (!m_fs->exists(m_fullFileName))
        return m_diskFileMissing;
    if (m_fs->isReadOnly(m_fullFileName) != m_physicalReadOnly)
        return false;   // the file's own read-only state is part of what was read
    if (m_diskFileMissing || m_fs->untrustedLink(m_fullFileName))
        return false;
    // Compared under the lock, as a load reads: a lock that cannot be taken sends the caller to a
    // load, which reports it.
    const std::unique_ptr<NamedLock> lock = lockOf(m_fullFileName);
    const NamedLock::Result locked = lock->acquire();
    if (locked != NamedLock::Result::Acquired && locked != NamedLock::Result::NotNeeded)
        return false;
    return m_fs->hasContent(m_fullFileName, m_diskBytes);
}

// ---------------------------------------------------------------------------------------------
// Flushing

void TvlrAppXMLFileStorage::Flush()
{
    m_lastFlushFailed = false;
    if (m_fullFileName.isEmpty() || writesIgnored())
        return;
    if (m_damaged) {
        m_lastFlushFailed = true;   // the file holds more than the tree could read
        return;
    }
    // The lock lives in the file's folder, so the folder comes first.
    if (!m_fs->createFolders(folderOf(m_fullFileName))) {
        m_lastFlushFailed = true;
        m_failureCode = m_fs->lastErrorCode();
        return;
    }
    const std::unique_ptr<NamedLock> lock = lockOf(m_fullFileName);
    acquireOrThrow(*lock, m_fullFileName);
    const int failure = flushLocked();
    m_lastFlushFailed = failure != 0;
    if (m_lastFlushFailed)
        m_failureCode = std::max(failure, 0);
}

int TvlrAppXMLFileStorage::flushLocked()
{
    const QString &target = m_fullFileName;
    // Under the lock no other writer is busy: what temporaries there are, dead writers left.
    m_fs->removeTemporaries(neighbours());
    QByteArray &content = m_writeBuffer;
    // Nodes unchanged since the last write are copied from its bytes. Until this write reaches
    // the disk the tree's records describe it, not those bytes.
    const XmlFileFormat::EarlierWrite earlier{m_diskBytes};
    const bool copyUnchanged = m_lastWriteOnDisk;
    m_lastWriteOnDisk = false;
    if (!XmlFileFormat::write(*m_prolog, m_root, content, m_lastFileSize, copyUnchanged ? &earlier : nullptr))
        return -1;   // deeper than a load would read
    m_lastFileSize = content.size();
    // A file no load would read back is not written.
    if (content.size() > kMaxFileSize)
        return EFBIG;
    // The new content is synced before it takes the file's name, so a crash at any point leaves
    // the old file or the new one, whole. The folder is synced once, for the new name and the
    // history's together.
    if (!m_fs->replaceFile(target, content, FileSystem::Durability::DataSynced))
        return m_fs->lastErrorCode() != 0 ? m_fs->lastErrorCode() : EIO;
    // Saved from here on, whatever the history does.
    if (m_fs->modifiedAfter(HistoryName(target, 1), QDateTime::currentDateTimeUtc())
        || !m_fs->keepHistory(target, content, HistoryName(target, 1), HistoryName(target, 2)))
        m_fs->syncFolder(folderOf(target));
    // The written bytes stay as the disk's; the previous ones become the next write's buffer.
    std::swap(m_diskBytes, content);
    m_lastWriteOnDisk = true;
    m_diskFileMissing = false;
    m_editsOnDisk = m_edits;
    return 0;
}
