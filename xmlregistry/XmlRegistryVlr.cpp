#include "XmlRegistryVlr.h"

#include "KnownFolders.h"
#include "TextVlr.h"
#include "UserName.h"
#include "XmlFileFormat.h"
#include "XmlStorageVlr.h"

#include <QChar>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

const QString kRootNodeName = QStringLiteral("ProgramData");
const QString kDefaultFileName = QStringLiteral("ProgramData.xml");

bool StartsWithDecimalDigit(QStringView piece)
{
    const QChar first = piece.at(0);
    if (first >= QLatin1Char('0') && first <= QLatin1Char('9'))
        return true;
    return first.unicode() > 0xFF && first.category() == QChar::Number_DecimalDigit;
}

} // namespace

TxmlRegistry::TxmlRegistry()
    : TxmlRegistry(SystemKnownFolders(), SystemUserName(), kDefaultFileName)
{
}

TxmlRegistry::TxmlRegistry(const QString &aFileName)
    : TxmlRegistry(SystemKnownFolders(), SystemUserName(), aFileName)
{
}

TxmlRegistry::TxmlRegistry(const QString &aFileName, const QString &aRootNodeName)
    : FUserName(&SystemUserName())
{
    InitStorage(aFileName, aRootNodeName);
}

TxmlRegistry::TxmlRegistry(const IVlrKnownFolders &folders, const IVlrUserName &userName,
                           const QString &aFileName)
    : FUserName(&userName)
{
    InitStandardFiles(folders, aFileName);
    InitStorage(FCommonAppData, kRootNodeName);
}

TxmlRegistry::~TxmlRegistry()
{
    // A destructor must not throw: a lock failure here loses only what the caller never closed.
    if (FFlush) {
        try {
            FXmlStorage->Flush();
        } catch (...) {
        }
    }
}

namespace {

QString SettingsFile(const IVlrKnownFolders &folders, TvlrKnownFolder folder, const QString &aFileName)
{
    return TrimControl(folders.Path(folder)) + QStringLiteral("/Velora/") + aFileName;
}

} // namespace

void TxmlRegistry::InitStandardFiles(const IVlrKnownFolders &folders, const QString &aFileName)
{
    FCommonAppData = SettingsFile(folders, TvlrKnownFolder::CommonAppData, aFileName);
    FLocalAppData = SettingsFile(folders, TvlrKnownFolder::LocalAppData, aFileName);
}

QString TxmlRegistry::StandardFileName(HKEY aRootKey)
{
    const TvlrKnownFolder folder =
        aRootKey == HKEY_CURRENT_USER ? TvlrKnownFolder::LocalAppData : TvlrKnownFolder::CommonAppData;
    return SettingsFile(SystemKnownFolders(), folder, kDefaultFileName);
}

void TxmlRegistry::InitStorage(const QString &aFileName, const QString &aRootNodeName)
{
    FXmlStorage = std::make_unique<TvlrAppXMLFileStorage>(aRootNodeName);
    FXmlStorage->SetFileName(aFileName);
    FAccess = KEY_ALL_ACCESS;
    FRootKey = FCurrentKey = HKEY_LOCAL_MACHINE;
    FsCurrentKey = QStringLiteral("\\LocalMachine\\");
    FCurrentPath.clear();
    FFlush = false;
}

void TxmlRegistry::SetRootKey(HKEY value)
{
    FRootKey = FCurrentKey = value;
    switch (value) {
    case HKEY_LOCAL_MACHINE:
        FsCurrentKey = QStringLiteral("\\LocalMachine\\");
        FXmlStorage->SetFileName(FCommonAppData);
        break;
    case HKEY_CURRENT_USER:
        FsCurrentKey = QStringLiteral("\\CurrentUser\\") + TrimControl(FUserName->CurrentUserName())
            + QLatin1Char('\\');
        FXmlStorage->SetFileName(FLocalAppData);
        break;
    default:
        FsCurrentKey = QStringLiteral("\\Unknown\\");
        FXmlStorage->SetFileName(FCommonAppData);
        break;
    }
}

void TxmlRegistry::SetAccess(quint32 value)
{
    FAccess = value;
    FXmlStorage->SetReadOnly(value != KEY_ALL_ACCESS);
}

bool TxmlRegistry::OpenKey(const QString &Key, bool CanCreate)
{
    FCurrentPath.resize(0);   // keeps its room: a list opens one key after another
    FCurrentPath.reserve(3 * (FsCurrentKey.size() + Key.size()) + 2);   // room for both parts at once
    AppendMappedPath(FCurrentPath, FsCurrentKey);
    AppendMappedPath(FCurrentPath, Key);
    if (!FFlush)
        FFlush = CanCreate;
    ++FOpenCount;
    if (CanCreate)
        return true;
    // Already mapped, so the key is looked up directly; the element found serves the reads.
    bool exists = false;
    FKeyNode = FXmlStorage->KeyNode(FCurrentPath, &exists);
    FKeyNodeVersion = FXmlStorage->TreeVersion();
    FKeyNodeOpen = FOpenCount;
    return exists;
}

void TxmlRegistry::CloseKey()
{
    if (FFlush) {
        FFlush = false;   // a close that fails is not tried again when the registry goes
        FXmlStorage->Flush();
    }
}

QString TxmlRegistry::ValuePath(const QString &Name) const
{
    // Mapping the two parts one after the other is mapping them joined by a backslash.
    QString path;
    AppendMappedPath(path, FCurrentPath);
    AppendMappedPath(path, Name);
    return path;
}

// A value name that maps to one element directly under the open key; other names (with
// backslashes or made of dots) go through the full path.
bool TxmlRegistry::PlainValueName(const QString &Name)
{
    bool dotsOnly = true;
    for (const QChar c : Name) {
        if (c == u'\\')
            return false;
        dotsOnly = dotsOnly && c == u'.';
    }
    return !dotsOnly;
}

// The open key's element, found once per key and tree state: the values of one key are read
// without resolving its path again each time.
const TvlrXmlNode *TxmlRegistry::CurrentKeyNode() const
{
    const quint64 version = FXmlStorage->TreeVersion();
    if (!FKeyNode || FKeyNodeVersion != version || FKeyNodeOpen != FOpenCount) {
        FKeyNode = FXmlStorage->KeyNode(FCurrentPath);
        FKeyNodeVersion = version;
        FKeyNodeOpen = FOpenCount;
    }
    return FKeyNode;
}

// Writing several values of one key creates it once and then finds it without a path.
bool TxmlRegistry::WritePlainValue(const QString &Name, const QString &Value)
{
    if (!PlainValueName(Name) || FXmlStorage->IgnoresWrites())
        return false;
    if (!FKeyNode || FKeyNodeVersion != FXmlStorage->TreeVersion() || FKeyNodeOpen != FOpenCount)
        FKeyNode = FXmlStorage->KeyNodeForWrite(FCurrentPath);
    if (!FKeyNode)
        return false;
    auto *key = const_cast<TvlrXmlNode *>(FKeyNode);
    if (StartsWithDecimalDigit(Name))
        FXmlStorage->WriteValue(*key, QLatin1Char('_') + Name + QLatin1Char('_'), Value);
    else
        FXmlStorage->WriteValue(*key, Name, Value);
    FKeyNodeVersion = FXmlStorage->TreeVersion();   // values were added under the key; it did not move
    FKeyNodeOpen = FOpenCount;
    return true;
}

const TvlrXmlNode *TxmlRegistry::StoredValue(const QString &Name, bool &found) const
{
    found = PlainValueName(Name);
    if (!found)
        return nullptr;
    const TvlrXmlNode *key = CurrentKeyNode();
    if (!key)
        return nullptr;
    if (StartsWithDecimalDigit(Name))
        return key->childForPath(QLatin1Char('_') + Name + QLatin1Char('_'));
    return key->childForPath(Name);
}

TxmlRegistry::TValueNames::TValueNames(const QStringList &Names)
    : FNames(Names)
{
    FElements.reserve(Names.size());
    for (const QString &name : Names) {
        if (!PlainValueName(name)) {
            FElements.append(QString());
            continue;
        }
        FElements.append(XmlFileFormat::encodeNodeName(
            StartsWithDecimalDigit(name) ? QLatin1Char('_') + name + QLatin1Char('_') : name));
    }
}

void TxmlRegistry::ReadValues(const TValueNames &Names, const QString **Values) const
{
    const TvlrXmlNode *key = CurrentKeyNode();
    QVarLengthArray<const TvlrXmlNode *, 8> values(Names.Count(), nullptr);
    if (key)
        key->firstChildrenNamed(Names.FElements.constData(), Names.Count(), values.data());
    for (qsizetype i = 0; i < Names.Count(); ++i) {
        if (Names.FElements.at(i).isNull())
            values[i] = FXmlStorage->ValueNode(ValuePath(Names.FNames.at(i)));   // a path below the key
        Values[i] = values[i] ? &values[i]->value : nullptr;
    }
}

QString TxmlRegistry::ReadString(const QString &Name) const
{
    bool plain = false;
    if (const TvlrXmlNode *value = StoredValue(Name, plain); plain)
        return value ? value->value : QString();
    return FXmlStorage->ReadString(ValuePath(Name), QString());
}

void TxmlRegistry::WriteString(const QString &Name, const QString &Value)
{
    if (!WritePlainValue(Name, Value))
        FXmlStorage->WriteString(ValuePath(Name), Value);
}

bool TxmlRegistry::ReadBool(const QString &Name) const
{
    bool plain = false;
    if (const TvlrXmlNode *value = StoredValue(Name, plain); plain)
        return value ? TvlrAppXMLFileStorage::BooleanFromText(value->value) : true;
    return FXmlStorage->ReadBoolean(ValuePath(Name), true);
}

void TxmlRegistry::WriteBool(const QString &Name, bool Value)
{
    WriteString(Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

qint32 TxmlRegistry::ReadInteger(const QString &Name) const
{
    bool plain = false;
    if (const TvlrXmlNode *value = StoredValue(Name, plain); plain)
        return value ? TvlrAppXMLFileStorage::IntegerFromText(value->value) : 0;
    return FXmlStorage->ReadInteger(ValuePath(Name), 0);
}

void TxmlRegistry::WriteInteger(const QString &Name, qint32 Value)
{
    // Types and flags are small numbers: their texts are shared, not made anew for every value.
    static const std::array<QString, 10> kDigits = {
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    WriteString(Name, Value >= 0 && Value <= 9 ? kDigits[size_t(Value)] : QString::number(Value));
}

bool TxmlRegistry::KeyExists(const QString &Key) const
{
    return FXmlStorage->PathExists(MapKeyPath(Key));
}

bool TxmlRegistry::ValueExists(const QString &Name) const
{
    return FXmlStorage->PathExists(ValuePath(Name));
}

void TxmlRegistry::GetKeyNames(QStringList &Strings) const
{
    FXmlStorage->GetStoredValues(FCurrentPath, Strings, TvlrAppXMLFileStorage::svoFolders);
    for (QString &name : Strings)
        name = TrimControl(name.replace(QLatin1Char('_'), QLatin1Char(' ')));
}

namespace {

// The rule PlainElementName applies eight units at a time, one unit at a time: it must keep exactly
// what element names keep.
constexpr bool keptByEightUnitRule(char16_t u)
{
    const char16_t folded = u | 0x20;
    return (folded >= u'a' && folded <= u'z') || (u >= u'0' && u <= u':') || u == u'-' || u == u'.' || u == u'_';
}
static_assert([] {
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        if (keptByEightUnitRule(char16_t(u)) != XmlFileFormat::keptInNodeName(char16_t(u)))
            return false;
    }
    return true;
}());

// An element name a path leads back to unchanged: nothing the element names encode, no leading
// digit (the path would wrap it) and not made of dots.
bool PlainElementName(const QString &name)
{
    if (name.isEmpty() || StartsWithDecimalDigit(name))
        return false;
    const char16_t *units = reinterpret_cast<const char16_t *>(name.constData());
    const qsizetype size = name.size();
    bool dotsOnly = true;
    qsizetype i = 0;
    // Eight units at a time: every listed name passes through here.
    using EightUnits = std::uint16_t __attribute__((vector_size(16)));
    const auto allSet = [](EightUnits lanes) {
        std::uint64_t halves[2];
        std::memcpy(halves, &lanes, sizeof halves);
        return (halves[0] & halves[1]) == ~std::uint64_t(0);
    };
    for (; i + 8 <= size; i += 8) {
        EightUnits v;
        std::memcpy(&v, units + i, sizeof v);
        // Setting 0x20 turns an ASCII capital into its small letter and nothing else into one.
        const EightUnits folded = v | std::uint16_t(0x20);
        const EightUnits letter = (folded >= std::uint16_t(u'a')) & (folded <= std::uint16_t(u'z'));
        const EightUnits digitOrColon = (v >= std::uint16_t(u'0')) & (v <= std::uint16_t(u':'));
        const EightUnits mark = (v == std::uint16_t(u'-')) | (v == std::uint16_t(u'.')) | (v == std::uint16_t(u'_'));
        const EightUnits kept = letter | digitOrColon | mark;
        if (!allSet(kept))
            return false;
        dotsOnly = dotsOnly && allSet(v == std::uint16_t(u'.'));
    }
    for (; i < size; ++i) {
        if (!XmlFileFormat::keptInNodeName(units[i]))
            return false;
        dotsOnly = dotsOnly && units[i] == u'.';
    }
    return !dotsOnly;
}

// A key's element name as listed: underscores as spaces, control characters and spaces trimmed at
// both ends; one pass into one new string.
QString ListedName(const QString &element)
{
    const QChar *units = element.constData();
    qsizetype first = 0;
    qsizetype last = element.size();
    const auto blank = [](QChar c) { return c.unicode() <= 0x20 || c == u'_'; };
    while (first < last && blank(units[first]))
        ++first;
    while (last > first && blank(units[last - 1]))
        --last;
    QString name(last - first, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(name.data());
    const char16_t *in = reinterpret_cast<const char16_t *>(units);
    qsizetype i = first;
    using EightUnits = std::uint16_t __attribute__((vector_size(16)));
    for (; i + 8 <= last; i += 8, out += 8) {
        EightUnits v;
        std::memcpy(&v, in + i, sizeof v);
        const EightUnits underscore = v == std::uint16_t(u'_');
        v = (v & ~underscore) | (underscore & std::uint16_t(u' '));
        std::memcpy(out, &v, sizeof v);
    }
    for (; i < last; ++i)
        *out++ = in[i] == u'_' ? u' ' : in[i];
    return name;
}

} // namespace

void TxmlRegistry::ForEachSubKey(const std::function<void(QString &&Name)> &aRead,
                                 const std::function<void(qsizetype Count)> &aListed)
{
    const TvlrXmlNode *parent = CurrentKeyNode();
    if (!parent)
        return;
    const QString parentPath = FCurrentPath;
    const quint64 listedVersion = FXmlStorage->TreeVersion();
    std::vector<const TvlrXmlNode *> subKeys;
    const bool unique = parent->childNamesUnique();
    for (const TvlrXmlNode &child : parent->children) {
        if (!child.children.empty() && (unique || parent->child(child.name) == &child))
            subKeys.push_back(&child);
    }
    QStringList elements;
    elements.reserve(qsizetype(subKeys.size()));
    for (const TvlrXmlNode *subKey : subKeys)
        elements.append(subKey->name);   // names outlive a change of the tree in aRead
    if (aListed)
        aListed(elements.size());

    for (size_t i = 0; i < subKeys.size(); ++i) {
        const QString &element = elements.at(qsizetype(i));
        ++FOpenCount;
        // The open key's path is the parent's with the element added, written over the last one's
        // in the same block.
        FCurrentPath.truncate(parentPath.size());
        if (FXmlStorage->TreeVersion() == listedVersion && PlainElementName(element)) {
            // The element its own path would find: this one, the first of its name.
            FCurrentPath.append(QLatin1Char('\\')).append(element);
            FKeyNode = subKeys[i];
            FKeyNodeVersion = listedVersion;
            FKeyNodeOpen = FOpenCount;
        } else {
            AppendMappedPath(FCurrentPath, element);
            if (!FXmlStorage->KeyNode(FCurrentPath))
                continue;
        }
        aRead(ListedName(element));
    }
    FCurrentPath = parentPath;
    ++FOpenCount;
}

void TxmlRegistry::GetValueNames(QStringList &Strings) const
{
    FXmlStorage->GetStoredValues(FCurrentPath, Strings, TvlrAppXMLFileStorage::svoValues);
    for (QString &name : Strings)
        name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

bool TxmlRegistry::DeleteKey(const QString &Key)
{
    try {
        FXmlStorage->DeleteSubTree(MapKeyPath(FsCurrentKey + Key));
    } catch (...) {
    }
    FXmlStorage->Flush();
    return true;
}

void TxmlRegistry::ClearKey(const QString &Key)
{
    FXmlStorage->DeleteSubTree(MapKeyPath(FsCurrentKey + Key));
    FFlush = true;
}

bool TxmlRegistry::DeleteValue(const QString &Name)
{
    try {
        FXmlStorage->DeleteValue(ValuePath(Name));
    } catch (...) {
    }
    FXmlStorage->Flush();
    return true;
}

bool TxmlRegistry::HasSubKeys() const
{
    return FXmlStorage->IsFolder(FCurrentPath, true);
}

bool TxmlRegistry::Exists() const
{
    const QFileInfo file(FXmlStorage->FullFileName());
    return file.exists() && !file.isDir();
}

bool TxmlRegistry::LastFlushFailed() const
{
    return FXmlStorage->LastFlushFailed();
}

QString TxmlRegistry::MapKeyPath(const QString &path)
{
    QString result;
    AppendMappedPath(result, path);
    return result;
}

void TxmlRegistry::AppendMappedPath(QString &result, QStringView path)
{
    // Written through a cursor into room for the worst case (every piece wrapped), then cut.
    const qsizetype start = result.size();
    result.resize(start + path.size() * 3 + 1);
    QChar *out = result.data() + start;
    QChar *const begin = out;
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype end = i;
        while (end < n && path[end] != u'\\')
            ++end;
        if (end > i) {
            const QStringView piece = path.mid(i, end - i);
            const bool wrap = StartsWithDecimalDigit(piece);
            *out++ = u'\\';
            if (wrap)
                *out++ = u'_';
            std::copy(piece.begin(), piece.end(), out);
            out += piece.size();
            if (wrap)
                *out++ = u'_';
        }
        i = end + 1;
    }
    result.truncate(start + (out - begin));
}
