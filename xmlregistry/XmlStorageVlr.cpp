#include "XmlStorageVlr.h"

#include "FileSystem.h"
#include "VlrError.h"

struct TvlrAppXMLFileStorage::Prolog
{
};

TvlrXmlNode &TvlrXmlNode::operator=(TvlrXmlNode &&other) noexcept
{
    name = std::move(other.name);
    value = std::move(other.value);
    children = std::move(other.children);
    return *this;
}

TvlrXmlNode::~TvlrXmlNode() = default;

TvlrXmlNode *TvlrXmlNode::child(const QString &) { return nullptr; }
const TvlrXmlNode *TvlrXmlNode::child(const QString &) const { return nullptr; }

TvlrAppXMLFileStorage::TvlrAppXMLFileStorage(const QString &rootNodeName)
    : m_fs(nullptr), m_rootNodeName(rootNodeName), m_root(rootNodeName), m_prolog(std::make_unique<Prolog>())
{
}

TvlrAppXMLFileStorage::~TvlrAppXMLFileStorage() = default;

void TvlrAppXMLFileStorage::SetRootNodeName(const QString &name) { m_rootNodeName = name; }
QString TvlrAppXMLFileStorage::RootNodeName() const { return m_rootNodeName; }
void TvlrAppXMLFileStorage::SetFileName(const QString &name) { m_fileName = name; m_fullFileName = name; }
QString TvlrAppXMLFileStorage::FileName() const { return m_fileName; }
QString TvlrAppXMLFileStorage::FullFileName() const { return m_fullFileName; }
bool TvlrAppXMLFileStorage::FileExists() const { return false; }
void TvlrAppXMLFileStorage::Reload() {}
void TvlrAppXMLFileStorage::Flush() {}
void TvlrAppXMLFileStorage::SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
bool TvlrAppXMLFileStorage::ReadOnly() const { return m_readOnly; }
bool TvlrAppXMLFileStorage::PhysicalReadOnly() const { return m_physicalReadOnly; }
bool TvlrAppXMLFileStorage::Loaded() const { return m_loaded; }
QString TvlrAppXMLFileStorage::ReadString(const QString &, const QString &def) const { return def; }
void TvlrAppXMLFileStorage::WriteString(const QString &, const QString &) {}
qint32 TvlrAppXMLFileStorage::ReadInteger(const QString &, qint32 def) const { return def; }
void TvlrAppXMLFileStorage::WriteInteger(const QString &, qint32) {}
bool TvlrAppXMLFileStorage::ReadBoolean(const QString &, bool def) const { return def; }
void TvlrAppXMLFileStorage::WriteBoolean(const QString &, bool) {}
bool TvlrAppXMLFileStorage::PathExists(const QString &) const { return false; }
bool TvlrAppXMLFileStorage::ValueStored(const QString &) const { return false; }
bool TvlrAppXMLFileStorage::IsFolder(const QString &, bool) const { return false; }
void TvlrAppXMLFileStorage::GetStoredValues(const QString &, QStringList &names, int) const { names.clear(); }
void TvlrAppXMLFileStorage::DeleteValue(const QString &) {}
void TvlrAppXMLFileStorage::DeleteSubTree(const QString &) {}
bool TvlrAppXMLFileStorage::LastFlushFailed() const { return m_lastFlushFailed; }
bool TvlrAppXMLFileStorage::FileDamaged() const { return m_damaged; }
QString TvlrAppXMLFileStorage::EncodeNodeName(const QString &name) { return name; }
QString TvlrAppXMLFileStorage::StorageLockName(const QString &) { return {}; }
QByteArray TvlrAppXMLFileStorage::EncodeText(const QString &text) { return text.toUtf8(); }
QString TvlrAppXMLFileStorage::DecodeText(const QString &text) { return text; }
QString TvlrAppXMLFileStorage::RenameBackupName(const QString &fullFileName) { return fullFileName; }
QString TvlrAppXMLFileStorage::HistoryName(const QString &fullFileName, int) { return fullFileName; }
void TvlrAppXMLFileStorage::SetFileSystem(FileSystem *fileSystem) { m_fs = fileSystem; }
