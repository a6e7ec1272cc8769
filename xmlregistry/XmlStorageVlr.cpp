#include "XmlStorageVlr.h"

#include "AnsiCodePage.h"
#include "FileSystem.h"
#include "NamedLock.h"
#include "VlrError.h"
#include "XmlFileFormat.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <limits>

using XmlFileFormat::sameNameIgnoringAsciiCase;

// ---------------------------------------------------------------------------------------------
// Tree

TvlrXmlNode &TvlrXmlNode::operator=(TvlrXmlNode &&other) noexcept
{
    if (this != &other) {
        TvlrXmlNode old(std::move(*this));   // torn down without recursion
        name = std::move(other.name);
        value = std::move(other.value);
        children = std::move(other.children);
    }
    return *this;
}

TvlrXmlNode::~TvlrXmlNode()
{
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

TvlrXmlNode *TvlrXmlNode::child(const QString &childName)
{
    for (TvlrXmlNode &c : children) {
        if (sameNameIgnoringAsciiCase(c.name, childName))
            return &c;
    }
    return nullptr;
}

const TvlrXmlNode *TvlrXmlNode::child(const QString &childName) const
{
    return const_cast<TvlrXmlNode *>(this)->child(childName);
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

QString asciiLower(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() + 32));
    }
    return out;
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

bool worthKeeping(const QByteArray &content)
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
    m_fullFileName = name;
    if (!name.isEmpty() && extensionDot(name) < 0)
        m_fullFileName += QStringLiteral(".xml");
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

void TvlrAppXMLFileStorage::clearTree()
{
    m_root.children.clear();
    m_root.value.clear();
    *m_prolog = XmlProlog();
}

// ---------------------------------------------------------------------------------------------
// Paths

QStringList TvlrAppXMLFileStorage::segments(const QString &path) const
{
    const QStringList pieces = (m_rootNodeName + QLatin1Char('\\') + path).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QStringList result;
    result.reserve(pieces.size());
    for (const QString &piece : pieces) {
        if (std::all_of(piece.begin(), piece.end(), [](QChar c) { return c == u'.'; })) {
            qsizetype drop = std::min<qsizetype>(piece.size() - 1, result.size());
            while (drop-- > 0)
                result.removeLast();
            continue;
        }
        result.append(EncodeNodeName(piece));
    }
    return result;
}

qsizetype TvlrAppXMLFileStorage::firstKeySegment(const QStringList &segments, qsizetype count) const
{
    return count > 0 && sameNameIgnoringAsciiCase(segments.first(), m_root.name) ? 1 : 0;
}

const TvlrXmlNode *TvlrAppXMLFileStorage::findKey(const QString &path) const
{
    const QStringList segs = segments(path);
    const TvlrXmlNode *node = &m_root;
    for (qsizetype i = firstKeySegment(segs, segs.size()); i < segs.size() && node; ++i)
        node = node->child(segs[i]);
    return node;
}

TvlrXmlNode *TvlrAppXMLFileStorage::keyOfValue(const QStringList &segs) const
{
    if (segs.isEmpty())
        return nullptr;
    const qsizetype keyCount = segs.size() - 1;
    const TvlrXmlNode *node = &m_root;
    for (qsizetype i = firstKeySegment(segs, keyCount); i < keyCount && node; ++i)
        node = node->child(segs[i]);
    return const_cast<TvlrXmlNode *>(node);
}

const TvlrXmlNode *TvlrAppXMLFileStorage::findValue(const QString &path) const
{
    const QStringList segs = segments(path);
    const TvlrXmlNode *key = keyOfValue(segs);
    return key ? key->child(segs.last()) : nullptr;
}

TvlrXmlNode *TvlrAppXMLFileStorage::valueForWrite(const QString &path)
{
    const QStringList segs = segments(path);
    if (segs.isEmpty())
        return nullptr;
    TvlrXmlNode *node = &m_root;
    const qsizetype keyCount = segs.size() - 1;
    for (qsizetype i = firstKeySegment(segs, keyCount); i <= keyCount; ++i) {
        TvlrXmlNode *next = node->child(segs[i]);
        if (!next) {
            node->children.emplace_back(segs[i]);
            next = &node->children.back();
        }
        node = next;
    }
    return node;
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

void TvlrAppXMLFileStorage::WriteString(const QString &path, const QString &value)
{
    if (writesIgnored())
        return;
    if (TvlrXmlNode *node = valueForWrite(path))
        node->value = value;
}

qint32 TvlrAppXMLFileStorage::ReadInteger(const QString &path, qint32 def) const
{
    const TvlrXmlNode *node = findValue(path);
    if (!node)
        return def;
    qint64 number = 0;
    if (!parseWholeNumber(node->value, number))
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
    if (!node)
        return def;
    const QString &text = node->value;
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
    QSet<QString> seen;
    for (const TvlrXmlNode &c : node->children) {
        const bool folder = !c.children.empty();
        if (!(options & (folder ? svoFolders : svoValues)))
            continue;
        const QString key = asciiLower(c.name);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        names.append(c.name);
    }
}

void TvlrAppXMLFileStorage::DeleteValue(const QString &path)
{
    if (writesIgnored())
        return;
    const QStringList segs = segments(path);
    TvlrXmlNode *parent = keyOfValue(segs);
    if (!parent)
        return;
    const QString &name = segs.last();
    auto it = std::find_if(parent->children.begin(), parent->children.end(),
                           [&name](const TvlrXmlNode &c) { return sameNameIgnoringAsciiCase(c.name, name); });
    if (it != parent->children.end())
        parent->children.erase(it);
}

void TvlrAppXMLFileStorage::DeleteSubTree(const QString &path)
{
    if (writesIgnored())
        return;
    const QStringList segs = segments(path);
    const qsizetype first = firstKeySegment(segs, segs.size());
    if (first >= segs.size()) {
        m_root.children.clear();
        return;
    }
    TvlrXmlNode *parent = &m_root;
    for (qsizetype i = first; i + 1 < segs.size() && parent; ++i)
        parent = parent->child(segs[i]);
    if (!parent)
        return;
    const QString &last = segs.last();
    auto it = std::find_if(parent->children.begin(), parent->children.end(),
                           [&last](const TvlrXmlNode &c) { return sameNameIgnoringAsciiCase(c.name, last); });
    if (it != parent->children.end())
        parent->children.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Files beside the settings file and the lock name

QString TvlrAppXMLFileStorage::RenameBackupName(const QString &fullFileName)
{
    const qsizetype dot = extensionDot(fullFileName);
    if (dot < 0)
        return fullFileName + QStringLiteral(".~");
    return fullFileName.left(dot) + QStringLiteral(".~") + fullFileName.mid(dot + 1);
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

void acquireOrThrow(NamedLock &lock, const QString &fullFileName)
{
    switch (lock.acquire()) {
    case NamedLock::Result::Acquired:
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

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading

void TvlrAppXMLFileStorage::Reload()
{
    m_loaded = true;
    m_damaged = false;
    m_loadError.clear();
    m_physicalReadOnly = !m_fullFileName.isEmpty() && m_fs->isReadOnly(m_fullFileName);
    if (m_fullFileName.isEmpty() || !m_fs->exists(m_fullFileName)) {
        clearTree();
        return;
    }
    try {
        NamedLock lock(StorageLockName(m_fullFileName));
        acquireOrThrow(lock, m_fullFileName);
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
    if (!m_fs->writeFileDurably(m_fullFileName, content)) {
        throw EVlrError(QStringLiteral("Cannot create file \"%1\". %2").arg(m_fullFileName, m_fs->lastError()));
    }
}

void TvlrAppXMLFileStorage::loadLocked()
{
    QByteArray bytes;
    if (!m_fs->readFile(m_fullFileName, bytes)) {
        // Unreadable: nothing to show, and nothing may be written over it.
        clearTree();
        m_damaged = true;
        m_loadError = m_fs->lastError();
        return;
    }
    m_lastFileSize = bytes.size();
    XmlParseResult result = XmlFileFormat::parse(bytes);
    m_loadError = result.message();
    const QString history = HistoryName(m_fullFileName, 1);
    bool keptAside = true;

    if (result.status == XmlParseResult::Status::PrologDamaged) {
        // Rebuilt from the history copy, or emptied when that fails too.
        QByteArray previous;
        if (m_fs->exists(history))
            m_fs->readFile(history, previous);
        // Text worth keeping is only replaced once a copy of it is safe; until then the history is
        // shown from memory and the file is left as it is.
        keptAside = writesIgnored() || !worthKeeping(bytes)
            || m_fs->copyFile(m_fullFileName, DamagedCopyName(m_fullFileName));
        const QByteArray recovered = asCrLfLines(previous);
        if (keptAside)
            writeRecovered(recovered);
        result = XmlFileFormat::parse(recovered);
        if (result.status == XmlParseResult::Status::PrologDamaged) {
            if (keptAside)
                writeRecovered(kBom);
            result = XmlFileFormat::parse(kBom);
        }
    } else if (result.status == XmlParseResult::Status::BodyDamaged) {
        // Only a history that reads to its end may take the damaged file's place.
        QByteArray previous;
        if (m_fs->exists(history) && m_fs->readFile(history, previous)) {
            const QByteArray recovered = asCrLfLines(previous);
            XmlParseResult fromHistory = XmlFileFormat::parse(recovered);
            // The damaged bytes are only replaced once a copy of them is safe.
            if (fromHistory.status == XmlParseResult::Status::Ok
                && (writesIgnored() || m_fs->copyFile(m_fullFileName, DamagedCopyName(m_fullFileName)))) {
                writeRecovered(recovered);
                result = std::move(fromHistory);
            }
        }
    }

    m_damaged = result.status != XmlParseResult::Status::Ok || !keptAside;
    if (result.hasRoot) {
        m_root = std::move(result.root);
    } else {
        m_root.name = m_rootNodeName;
        m_root.value.clear();
        m_root.children.clear();
    }
    *m_prolog = std::move(result.prolog);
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
    NamedLock lock(StorageLockName(m_fullFileName));
    acquireOrThrow(lock, m_fullFileName);
    m_lastFlushFailed = !flushLocked();
}

bool TvlrAppXMLFileStorage::flushLocked()
{
    const QString &target = m_fullFileName;
    const QString folder = folderOf(target);
    if (!m_fs->createFolders(folder))
        return false;

    const QString backup = RenameBackupName(target);
    const QString temporary = target + QStringLiteral(".tmp");
    QByteArray &content = m_writeBuffer;
    if (!XmlFileFormat::write(*m_prolog, m_root, content, m_lastFileSize))
        return false;
    m_lastFileSize = content.size();
    if (!m_fs->writeFile(temporary, content)) {
        m_fs->remove(temporary);
        return false;
    }

    // The backup is a second name for the current file, so the settings file never goes missing;
    // where that is impossible the file is moved aside as before.
    bool movedAside = false;
    if (m_fs->exists(target) && !m_fs->link(target, backup)) {
        movedAside = m_fs->rename(target, backup)
            || (m_fs->copyFile(target, backup) && m_fs->remove(target));
    }
    const bool replaced = m_fs->rename(temporary, target)
        || (m_fs->copyFile(temporary, target) && m_fs->remove(temporary));
    if (!replaced) {
        if (movedAside && !m_fs->exists(target))
            m_fs->copyFile(backup, target);   // put the previous content back; the backup stays
        m_fs->remove(temporary);
        m_fs->syncFolder(folder);
        return false;
    }

    // History: failures here leave the settings file as written.
    const QString history1 = HistoryName(target, 1);
    const QString history2 = HistoryName(target, 2);
    if (m_fs->exists(target) && !m_fs->modifiedAfter(history1, QDateTime::currentDateTimeUtc())) {
        bool ok = true;
        if (m_fs->exists(history2))
            ok = m_fs->remove(history2);
        if (ok && m_fs->exists(history1))
            ok = m_fs->rename(history1, history2);
        if (ok)
            m_fs->writeFileLazily(history1, content);   // a history copy lost in a crash costs nothing the file lacks
    }
    m_fs->remove(backup);
    // One folder sync makes the replacement durable; the new file's data was synced before its
    // rename, so a crash at any point leaves the old file or the new one, whole.
    if (!m_fs->syncFolder(folder))
        return false;
    return true;
}
