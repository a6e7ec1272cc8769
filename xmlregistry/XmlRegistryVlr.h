#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class TvlrAppXMLFileStorage;
struct TvlrXmlNode;
class IVlrKnownFolders;
class IVlrUserName;

using HKEY = quint32;

inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr quint32 KEY_READ = 131097u;        // 0x20019
inline constexpr quint32 KEY_ALL_ACCESS = 983103u;  // 0xF003F

// Registry-like access (root keys, keys opened by path, named values) to the suite's XML
// settings files: the machine-wide file for HKEY_LOCAL_MACHINE and the per-user file for
// HKEY_CURRENT_USER. Paths map to elements exactly as every program of the suite maps them.
//
// Writes change only the in-memory tree; CloseKey (after an OpenKey that allowed creation),
// DeleteKey, DeleteValue and destruction write the file. Failed writes are not raised;
// LastFlushFailed() tells whether the latest write reached the disk.
class TxmlRegistry
{
public:
    // Settings files at their standard places, named "ProgramData.xml".
    TxmlRegistry();
    // Settings files at their standard places, named aFileName (".xml" added without extension).
    explicit TxmlRegistry(const QString &aFileName);
    // One explicit file; a later RootKey switches to the (unset) standard files.
    TxmlRegistry(const QString &aFileName, const QString &aRootNodeName);
    // Standard places and logon name taken from the given sources instead of the system's;
    // both must outlive the registry.
    TxmlRegistry(const IVlrKnownFolders &folders, const IVlrUserName &userName,
                 const QString &aFileName = QStringLiteral("ProgramData.xml"));
    ~TxmlRegistry();

    TxmlRegistry(const TxmlRegistry &) = delete;
    TxmlRegistry &operator=(const TxmlRegistry &) = delete;

    HKEY CurrentKey() const { return FCurrentKey; }
    QString CurrentPath() const { return FCurrentPath; }
    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY value);
    quint32 Access() const { return FAccess; }
    void SetAccess(quint32 value);
    TvlrAppXMLFileStorage &XmlStorage() const { return *FXmlStorage; }

    QString CommonAppDataFileName() const { return FCommonAppData; }
    QString LocalAppDataFileName() const { return FLocalAppData; }

    bool OpenKey(const QString &Key, bool CanCreate);
    void CloseKey();

    QString ReadString(const QString &Name) const;
    void WriteString(const QString &Name, const QString &Value);
    bool ReadBool(const QString &Name) const;
    void WriteBool(const QString &Name, bool Value);
    qint32 ReadInteger(const QString &Name) const;
    void WriteInteger(const QString &Name, qint32 Value);

    // Key must carry the root section, as CurrentPath() does.
    bool KeyExists(const QString &Key) const;
    bool ValueExists(const QString &Name) const;
    void GetKeyNames(QStringList &Strings) const;
    // Opens, one after the other, every subkey GetKeyNames lists, from the element it was listed
    // from, and calls aRead with the listed name, its own to keep, while it is open; afterwards the
    // open key is the one it started from. A long list is read without looking each subkey up by
    // its path. aListed, when given, is told how many subkeys were listed before the first is read.
    void ForEachSubKey(const std::function<void(QString &&Name)> &aRead,
                       const std::function<void(qsizetype Count)> &aListed = {});
    void GetValueNames(QStringList &Strings) const;

    // Value names read together from one key after another, mapped to their elements once.
    class TValueNames
    {
    public:
        explicit TValueNames(const QStringList &Names);
        qsizetype Count() const { return FNames.size(); }

    private:
        friend class TxmlRegistry;
        QStringList FNames;
        QStringList FElements;   // null where the name is a path rather than a value of the key
    };
    // The open key's values of those names: Values[i] points at the text ReadString(Names[i])
    // gives, or is null when that value is not stored (ReadInteger reads it as 0). The texts are
    // the stored ones, not copies: they stay valid until the settings change.
    void ReadValues(const TValueNames &Names, const QString **Values) const;
    bool DeleteKey(const QString &Key);
    // Removes the key with everything below it, like DeleteKey, but leaves the writing to the next
    // CloseKey: a list rewritten in its place reaches the file in one write.
    void ClearKey(const QString &Key);
    bool DeleteValue(const QString &Name);
    bool HasSubKeys() const;
    bool Exists() const;

    // True when the latest write of the settings file did not reach the disk.
    bool LastFlushFailed() const;

    // The file a root key's settings live in, at the standard places ("ProgramData.xml").
    static QString StandardFileName(HKEY aRootKey);

    // Registry path to storage path: empty pieces dropped, a piece starting with a decimal
    // digit wrapped in underscores, so that element names never start with a digit.
    static QString MapKeyPath(const QString &path);
    static void AppendMappedPath(QString &result, QStringView path);

private:
    void InitStandardFiles(const IVlrKnownFolders &folders, const QString &aFileName);
    void InitStorage(const QString &aFileName, const QString &aRootNodeName);
    QString ValuePath(const QString &Name) const;
    static bool PlainValueName(const QString &Name);
    const TvlrXmlNode *CurrentKeyNode() const;
    bool WritePlainValue(const QString &Name, const QString &Value);
    // The value element of a plain name (found set) or null; found false: not a plain name.
    const TvlrXmlNode *StoredValue(const QString &Name, bool &found) const;

    QString FsCurrentKey;
    std::unique_ptr<TvlrAppXMLFileStorage> FXmlStorage;
    HKEY FCurrentKey = HKEY_LOCAL_MACHINE;
    QString FCurrentPath;
    HKEY FRootKey = HKEY_LOCAL_MACHINE;
    quint32 FAccess = KEY_ALL_ACCESS;
    bool FFlush = false;
    QString FCommonAppData;
    QString FLocalAppData;
    const IVlrUserName *FUserName = nullptr;
    // The open key's element, while the tree is as it was when it was found (storage version)
    // and no other key was opened since.
    mutable const TvlrXmlNode *FKeyNode = nullptr;
    mutable quint64 FKeyNodeVersion = ~quint64(0);
    mutable quint64 FKeyNodeOpen = 0;
    quint64 FOpenCount = 0;
};
