#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <array>
#include <memory>
#include <vector>

class FileSystem;
struct XmlProlog;
struct XmlParseResult;

// One element of the settings tree: a key when it has children, a value otherwise.
struct TvlrXmlNode
{
    QString name;
    QString value;
    // Appended to freely; removals go through removeChild/clearChildren so the name index stays true.
    std::vector<TvlrXmlNode> children;

    TvlrXmlNode();
    explicit TvlrXmlNode(QString aName);
    TvlrXmlNode(TvlrXmlNode &&) noexcept;
    TvlrXmlNode &operator=(TvlrXmlNode &&other) noexcept;
    TvlrXmlNode(const TvlrXmlNode &) = delete;
    TvlrXmlNode &operator=(const TvlrXmlNode &) = delete;
    // Tears down deep trees without recursion.
    ~TvlrXmlNode();

    // The first child of that name, ignoring ASCII letter case. Keys with many children answer
    // from a hash index, so a look-up does not grow with the number of siblings.
    TvlrXmlNode *child(QStringView childName);
    const TvlrXmlNode *child(QStringView childName) const;
    qsizetype childPosition(QStringView childName) const;   // -1 when absent
    bool childNamesUnique() const;   // no two children share a name ignoring ASCII case
    // child() for several names at once: found[i] is the first child named names[i], or null (also
    // for a null name). A small key is walked once.
    void firstChildrenNamed(const QString *names, qsizetype count, const TvlrXmlNode **found) const;
    // The same for a segment of a storage path, compared as EncodeNodeName writes it.
    TvlrXmlNode *childForPath(QStringView segment);
    const TvlrXmlNode *childForPath(QStringView segment) const;
    qsizetype childPositionForPath(QStringView segment) const;
    static bool sameAsPathSegment(QStringView storedName, QStringView segment);

    void removeChild(qsizetype position);
    void clearChildren();

    // Every change to a node's name, value or children marks it (removals mark themselves; new
    // nodes start marked), so the next write encodes it again instead of copying its bytes.
    void markChanged() { lastWrite.changed = true; }

    // Where the last write put this node: its offset from its parent's first byte (from the
    // output's start for the root) and its length. Kept by the writer, which copies the bytes of
    // nodes unchanged since instead of encoding them again.
    struct WriteRecord
    {
        quint32 offset = 0;
        quint32 length : 31 = 0;
        quint32 changed : 1 = 1;
    };
    mutable WriteRecord lastWrite;

private:
    struct NameIndex;
    template <typename Form>
    qsizetype findChild(QStringView childName) const;
    mutable std::unique_ptr<NameIndex> m_index;
};

// Holds a settings file's cross-process lock until destroyed. Loads and flushes of that file on
// this thread run inside the hold, so a read, a change and its flush are one step for every other
// process. Raises the storage's lock errors (EVlrError).
class TvlrStorageLock
{
public:
    // ".xml" added as the storage adds it. A missing folder is created first, since the lock lives
    // in it.
    explicit TvlrStorageLock(const QString &fileName);
    ~TvlrStorageLock();

    TvlrStorageLock(const TvlrStorageLock &) = delete;
    TvlrStorageLock &operator=(const TvlrStorageLock &) = delete;

private:
    std::unique_ptr<class NamedLock> m_lock;
};

// The settings file held in memory between a load and a flush: tree, reader, writer, backups,
// recovery and the cross-process lock around every load and flush. Errors: EVlrError.
class TvlrAppXMLFileStorage
{
public:
    enum StoredValueOption { svoFolders = 1, svoValues = 2 };

    explicit TvlrAppXMLFileStorage(const QString &rootNodeName = QStringLiteral("ProgramData"));
    ~TvlrAppXMLFileStorage();   // writes nothing

    TvlrAppXMLFileStorage(const TvlrAppXMLFileStorage &) = delete;
    TvlrAppXMLFileStorage &operator=(const TvlrAppXMLFileStorage &) = delete;

    void SetRootNodeName(const QString &name);
    QString RootNodeName() const;

    // Loads the file when the name differs from the current one; ".xml" is appended to a name
    // without extension. An empty name empties the tree and nothing is ever written.
    void SetFileName(const QString &name);
    QString FileName() const;
    QString FullFileName() const;
    bool FileExists() const;

    void Reload();
    void Flush();

    void SetReadOnly(bool readOnly);
    bool ReadOnly() const;           // the flag set by the owner
    bool PhysicalReadOnly() const;   // the file's owner has no write permission; ignores writes too
    bool Loaded() const;

    QString ReadString(const QString &path, const QString &def) const;
    void WriteString(const QString &path, const QString &value);
    qint32 ReadInteger(const QString &path, qint32 def) const;
    void WriteInteger(const QString &path, qint32 value);
    bool ReadBoolean(const QString &path, bool def) const;
    void WriteBoolean(const QString &path, bool value);

    // Value text as ReadInteger and ReadBoolean read it.
    static qint32 IntegerFromText(const QString &text);   // -1 when not a whole number
    static bool BooleanFromText(const QString &text);

    // The key element a path names, or null, for callers that read several values of one key;
    // it stays valid while TreeVersion() is unchanged. A null answer is not: keys may be added
    // without moving anything.
    // pathExists, when given, receives what PathExists answers for the same path.
    const TvlrXmlNode *KeyNode(QStringView path, bool *pathExists = nullptr) const;
    quint64 TreeVersion() const { return m_treeVersion; }
    // The value element a path names, or null; valid while TreeVersion() is unchanged.
    const TvlrXmlNode *ValueNode(QStringView path) const { return findValue(path); }
    // The same for writing: missing keys are created; null when writes are ignored.
    TvlrXmlNode *KeyNodeForWrite(QStringView path);
    // Sets a value directly under such a key; name is a plain path segment. The key itself stays
    // where it is, whatever TreeVersion() says afterwards.
    void WriteValue(TvlrXmlNode &key, const QString &name, const QString &value);
    bool IgnoresWrites() const;   // read-only flag or a read-only file

    bool PathExists(const QString &path) const;
    bool ValueStored(const QString &path) const;
    bool IsFolder(const QString &path, bool listAsValue = true) const;
    void GetStoredValues(const QString &path, QStringList &names, int options) const;
    void DeleteValue(const QString &path);
    void DeleteSubTree(const QString &path);

    // True when the tree holds exactly what the file holds now: unchanged since it was read from the
    // file or written to it, and the file's bytes are still the ones it was read from or written
    // as. Callers that keep a storage between operations ask this, holding the file's lock, to
    // skip reading the file again.
    bool MatchesDisk() const;

    // Flush errors are absorbed; this tells whether the last Flush failed to reach the disk.
    // A flush skipped because the storage is read-only or has no file name is not a failure.
    bool LastFlushFailed() const;
    // Why the file cannot take the tree, in the user's words: the system's reason for the last
    // failed flush or unreadable file, or that the file is damaged or read-only. Empty otherwise.
    QString WriteFailureReason() const;
    // The group whose members may change the file when this user was refused; empty otherwise.
    QString WritersGroup() const;
    // The file could not be read to its end and no readable history replaced it: the tree holds
    // what could be read and flushing refuses to overwrite the file.
    bool FileDamaged() const;
    // What was wrong with the file at the last load, recovered or not; empty when it read cleanly.
    QString LoadError() const;
    // The history copy the last load took the tree from, and the name the damaged file (or a link
    // another user planted) was set aside under; empty when none.
    QString RecoveredFrom() const { return m_recoveredFrom; }
    QString SetAsideAs() const { return m_setAsideAs; }

    static QString EncodeNodeName(const QString &name);
    static QString StorageLockName(const QString &fullFileName);
    // The lock file every writer of the file holds, in the file's own folder.
    static QString LockFileName(const QString &fullFileName);
    // The Base64 form used by the lock name: a short last group reuses the previous group's bytes.
    static QString LockNameBase64(const QByteArray &bytes);

    // Text codec of the file body, exposed for tools and tests.
    static QByteArray EncodeText(const QString &text);
    static QString DecodeText(const QString &text);

    // The name a file name is used under: ".xml" appended when it has no extension.
    static QString FullFileNameOf(const QString &fileName);

    // Files beside the settings file.
    static QString HistoryName(const QString &fullFileName, int generation); // "x.~001~"
    static QString DamagedCopyName(const QString &fullFileName);            // "x.~bad~"

    // Replaces the file operations (tests inject failures); the object must outlive the storage.
    void SetFileSystem(FileSystem *fileSystem);

    const TvlrXmlNode &Root() const { return m_root; }

private:
    // A storage path's segments below the root element, as views into the path.
    using PathSegments = QVarLengthArray<QStringView, 16>;

    bool writesIgnored() const;
    PathSegments segments(QStringView path) const;
    qsizetype firstKeySegment(const PathSegments &segs, qsizetype count) const;
    const TvlrXmlNode *findKey(QStringView path) const;
    const TvlrXmlNode *findValue(QStringView path) const;
    TvlrXmlNode *keyOfValue(const PathSegments &segs, QStringView path) const;
    TvlrXmlNode *lastKeyHolding(QStringView path, QStringView &name) const;
    TvlrXmlNode *valueForWrite(QStringView path);
    static QStringView plainKeyPart(QStringView path);
    void rememberKey(QStringView keyPart, TvlrXmlNode *key) const;
    TvlrXmlNode *childOrNew(TvlrXmlNode *parent, QStringView segment);
    TvlrXmlNode &appendChild(TvlrXmlNode *parent, const QString &encodedName);
    void clearTree();
    void loadLocked();
    void writeRecovered(const QByteArray &content);
    bool readRecoverySource(QByteArray &recovered, XmlParseResult &parsed);
    bool setAsideDamaged();
    QStringList neighbours() const;
    int flushLocked();   // 0, the system error that stopped it, or -1 for a tree no load would read

    FileSystem *m_fs;
    QString m_fileName;
    QString m_fullFileName;
    QString m_rootNodeName;
    QString m_loadError;
    QString m_recoveredFrom;
    QString m_setAsideAs;
    TvlrXmlNode m_root;
    std::unique_ptr<XmlProlog> m_prolog;
    bool m_readOnly = false;
    bool m_physicalReadOnly = false;
    bool m_loaded = false;
    bool m_lastFlushFailed = false;
    int m_failureCode = 0;   // system error of the last failed flush, or of the read that left the file unreadable
    bool m_damaged = false;
    qsizetype m_lastFileSize = 0;   // sizes the next write's buffer
    QByteArray m_writeBuffer;       // kept between flushes: a large file is not faulted in anew each time
    // What the tree came from or was written as, and the edits made since.
    QByteArray m_diskBytes;
    bool m_lastWriteOnDisk = false;   // m_diskBytes are the last write's, as the tree's records say
    bool m_diskFileMissing = false;
    quint64 m_edits = 0;
    quint64 m_editsOnDisk = ~quint64(0);
    void markMatchesDisk(QByteArray bytes, bool fileMissing);
    // Any change that may move or remove nodes counts up (a removal, a new tree, a list that grows
    // beyond its room), so the last key looked up is only reused while it is still where it was.
    quint64 m_treeVersion = 0;
    mutable QString m_lastKeyPath;
    mutable TvlrXmlNode *m_lastKey = nullptr;
    mutable quint64 m_lastKeyVersion = ~quint64(0);
    struct EncodedName
    {
        QString raw;
        QString encoded;
    };
    std::array<EncodedName, 8> m_valueNames;   // the value names written last, with their element names
    size_t m_nextValueName = 0;
};
