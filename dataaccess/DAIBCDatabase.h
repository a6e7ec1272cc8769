#pragma once

// The suite's database connection and transaction classes over the Firebird access layer (FbClient.h):
// TvlrDADatabase (a connection with the suite's defaults, alias property names and server information),
// TvlrDAConnectionOptions and TvlrDATransaction (isolation, parameter lines, savepoints, close action).
//
// Datasets attach to a connection through TvlrDAAttachedDataSet so that CloseDataSets can close them;
// datasets and commands that keep a cursor on a transaction register with it as TvlrDATransactionUser
// so that Reset and the end of the transaction can release their cursors first.

#include "DAIBCParams.h"
#include "DataSetVlr.h"
#include "FbClient.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TvlrDATransaction;

// A dataset attached to a connection. A dataset registers with TvlrDADatabase::RegisterDataSet when
// its connection is set and unregisters before it is destroyed or moved to another connection.
class TvlrDAAttachedDataSet
{
public:
    virtual ~TvlrDAAttachedDataSet() = default;
    virtual void CloseDataSet() = 0;
    // True for the access pack's own datasets (TvlrDADataset); CloseDataSets leaves the others open.
    virtual bool IsPackDataSet() const = 0;
};

// Something that keeps a cursor open inside a transaction (a dataset's or a command's statement).
class TvlrDATransactionUser
{
public:
    virtual ~TvlrDATransactionUser() = default;
    // Closes the cursor; called before the transaction ends (commit, rollback, Reset).
    virtual void ReleaseCursor() = 0;
};

// Database types the data type map knows: code 417 is a text BLOB (sub-type 1).
enum TIBCDatabaseType : int { ibcText = 417, ibcBlob = 418 };

class TvlrDAConnectionOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool EnableBCD READ EnableBCD WRITE SetEnableBCD)
    Q_PROPERTY(bool KeepDesignConnected READ KeepDesignConnected WRITE SetKeepDesignConnected)
    Q_PROPERTY(QString Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(QString Role READ Role WRITE SetRole)
    Q_PROPERTY(QString NoneCharset READ NoneCharset WRITE SetNoneCharset)
public:
    explicit TvlrDAConnectionOptions(QObject *parent = nullptr);

    // NUMERIC/DECIMAL columns as exact BCD fields (FbDecimal values); off: as floats.
    bool EnableBCD() const { return FEnableBCD; }
    void SetEnableBCD(bool value) { FEnableBCD = value; }
    bool KeepDesignConnected() const { return FKeepDesignConnected; }
    void SetKeepDesignConnected(bool value) { FKeepDesignConnected = value; }
    QString Charset() const { return FCharset; }
    void SetCharset(const QString &value) { FCharset = value; }
    QString Role() const { return FRole; }
    void SetRole(const QString &value) { FRole = value; }
    // How text of character set NONE columns and parameters is written: "WIN1252" (the default) as
    // the suite's Windows programs write and read it, wherever every character has a byte there;
    // "UTF8" as UTF-8. Either way it is read as UTF-8 when its bytes are valid UTF-8, else as
    // Windows-1252. Another value makes Open fail.
    QString NoneCharset() const { return FNoneCharset; }
    void SetNoneCharset(const QString &value) { FNoneCharset = value; }

private:
    bool FEnableBCD = true;
    bool FKeepDesignConnected = false;
    QString FCharset = QStringLiteral("UTF8");
    QString FRole;
    QString FNoneCharset = QStringLiteral("WIN1252");
};

class TvlrDADatabase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DBName READ DBName WRITE SetDBName)
    Q_PROPERTY(QString DatabaseName READ DBName WRITE SetDBName)
    Q_PROPERTY(QStringList DBParams READ DBParams WRITE SetDBParams)
    Q_PROPERTY(QString LibraryName READ LibraryName WRITE SetLibraryName)
    Q_PROPERTY(bool UseLoginPrompt READ UseLoginPrompt WRITE SetUseLoginPrompt)
    Q_PROPERTY(int Timeout READ Timeout WRITE SetTimeout)
    Q_PROPERTY(int WaitForRestoreConnect READ WaitForRestoreConnect WRITE SetWaitForRestoreConnect)
public:
    explicit TvlrDADatabase(QObject *AOwner = nullptr);
    ~TvlrDADatabase() override;

    // --- the base connection's properties
    QString Database() const { return FDatabase; }
    void SetDatabase(const QString &value) { FDatabase = value; }
    QStringList Params() const { return FParams; }
    void SetParams(const QStringList &value) { FParams = value; }
    QString ClientLibrary() const { return FClientLibrary; }
    void SetClientLibrary(const QString &value) { FClientLibrary = value; }
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool value) { FLoginPrompt = value; }
    QString Username() const { return FUsername; }
    void SetUsername(const QString &value) { FUsername = value; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString &value) { FPassword = value; }

    // --- the suite's names for them
    QString DBName() const { return FDatabase; }
    void SetDBName(const QString &value) { FDatabase = value; }
    QString DatabaseName() const { return FDatabase; }
    void SetDatabaseName(const QString &value) { FDatabase = value; }
    // Connection parameter lines ("user_name=SYSDBA", "password=...", "lc_ctype=UTF8"); copied.
    QStringList DBParams() const { return FParams; }
    void SetDBParams(const QStringList &value) { FParams = value; }
    QString LibraryName() const { return FClientLibrary; }
    void SetLibraryName(const QString &value) { FClientLibrary = value; }
    bool UseLoginPrompt() const { return FLoginPrompt; }
    void SetUseLoginPrompt(bool value) { FLoginPrompt = value; }
    int Timeout() const { return FTimeout; }
    void SetTimeout(int value) { FTimeout = value; }
    int WaitForRestoreConnect() const { return FWaitForRestoreConnect; }
    void SetWaitForRestoreConnect(int value) { FWaitForRestoreConnect = value; }
    TvlrDAConnectionOptions *Options() const { return FOptions; }

    // The transaction statements use when they name none: an internal one until another is set
    // (nullptr sets the internal one back).
    TvlrDATransaction *DefaultTransaction() const;
    void SetDefaultTransaction(TvlrDATransaction *value);

    // --- connecting
    void Open();                        // attaches; EFbError with Firebird's message on failure
    void Close();                       // ends active transactions by their close action, closes datasets, detaches
    void Connect() { Open(); }
    void Disconnect() { Close(); }
    bool Connected() const;
    void SetConnected(bool value) { value ? Open() : Close(); }
    bool TestConnected() const { return Connected(); }
    // Creates the database named by DBName with the connection's parameters and stays connected.
    void CreateDatabase(int pageSize = 0);
    void DropDatabase();

    // --- server information (the connection must be open)
    static QString ClientVersion();
    QString FBVersion() const;          // information item 103, the server's version text
    QString ServerVersion() const;      // "3.0.7.33374"
    int ServerMajorVersion() const;
    int ServerMinorVersion() const;
    int ServerRelease() const;          // third piece of ServerVersion
    int ServerBuild() const;            // fourth piece of ServerVersion
    int ODSMajorVersion() const;        // information item 32
    int ODSMinorVersion() const;        // information item 33
    QStringList UserNames() const;      // one line per attachment of the database

    // The dot-separated piece of a version text at a zero-based index, as an integer. Raises the list
    // index error when the text has too few pieces and the conversion error when it is no whole number.
    static int VersionPiece(const QString &version, int index);

    // --- data type map: database type -> field type. A new connection has one rule, text BLOB -> memo.
    struct TDataTypeRule {
        int DBType;
        TFieldType FieldType;
    };
    const std::vector<TDataTypeRule> &DataTypeMap() const { return FDataTypeMap; }
    void ClearDataTypeMap() { FDataTypeMap.clear(); }
    void AddDataTypeRule(int dbType, TFieldType fieldType);
    // The field type of a column: the map's rule for its database type, else the pack's default
    // (text BLOB -> ftWideMemo, NUMERIC -> ftBCD with EnableBCD, else ftFloat, ...).
    TFieldType FieldTypeOf(const FbColumn &column) const;

    // --- the connection's own command: SetSQL parses its parameters, ExecSQL runs it in the default
    // transaction (starting and committing that transaction itself when it was not active).
    // With ParamCheck off the text goes to the server as it is, with no parameters: for PSQL blocks
    // whose ":VARIABLE" names are the block's own.
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool value);
    void SetSQL(const QString &sql);
    QString SQL() const { return FSQL; }
    TvlrDAParams *CommandParams() const { return FCommandParams; }
    TvlrDAParam *ParamByName(const QString &Value) const;
    qint64 ExecSQL();
    qint64 ExecSQL(const QString &sql);

    // --- attached datasets
    void RegisterDataSet(TvlrDAAttachedDataSet *dataSet);
    void UnregisterDataSet(TvlrDAAttachedDataSet *dataSet);
    int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
    TvlrDAAttachedDataSet *DataSets(int index) const { return FDataSets.at(index); }
    // Closes every attached pack dataset, from the last attached to the first; others stay open.
    void CloseDataSets();

    // The low-level attachment (valid while connected).
    FbAttachment &Attachment() const { return *FAttachment; }

    // Transactions that name this connection as theirs register here (used by Close).
    void RegisterTransaction(TvlrDATransaction *transaction);
    void UnregisterTransaction(TvlrDATransaction *transaction);

private:
    FbAttachment::Options AttachOptions() const;
    void RequireConnected() const;

    QString FDatabase;
    QStringList FParams;
    QString FClientLibrary;
    bool FLoginPrompt = true;
    QString FUsername;
    QString FPassword;
    int FTimeout = 0;
    int FWaitForRestoreConnect = 0;
    TvlrDAConnectionOptions *FOptions;
    TvlrDATransaction *FInternalTransaction;
    QPointer<TvlrDATransaction> FDefaultTransaction;
    std::vector<TDataTypeRule> FDataTypeMap;
    std::unique_ptr<FbAttachment> FAttachment;
    std::vector<TvlrDAAttachedDataSet *> FDataSets;
    std::vector<QPointer<TvlrDATransaction>> FTransactions;
    QString FSQL;
    bool FParamCheck = true;
    TvlrDAParams *FCommandParams;
};

enum TIBCIsolationLevel : int {
    iblSnapshot = 0,
    iblReadCommitted = 1,
    iblReadOnlyReadCommitted = 2,
    iblTableStability = 3,
    iblReadOnlyTableStability = 4,
    iblCustom = 5,
};

enum TTPBMode : int { tpbDefault = 0, tpbReadCommitted = 1, tpbRepeatableRead = 2 };

enum TIBCTransactionAction : int { taCommit = 0, taRollback = 1, taCommitRetaining = 2, taRollbackRetaining = 3 };

class TvlrDATransaction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int TPBMode READ TPBModeInt WRITE SetTPBModeInt)
    Q_PROPERTY(QStringList TRParams READ TRParams WRITE SetTRParams)
    Q_PROPERTY(int TimeoutAction READ TimeoutActionInt WRITE SetTimeoutActionInt)
    Q_PROPERTY(bool InTransaction READ InTransaction)
public:
    explicit TvlrDATransaction(QObject *AOwner = nullptr);
    ~TvlrDATransaction() override;      // rolls back when still active

    // --- the base transaction's properties
    TIBCIsolationLevel IsolationLevel() const { return FIsolationLevel; }
    void SetIsolationLevel(TIBCIsolationLevel value) { FIsolationLevel = value; }
    QStringList Params() const { return FParams; }
    void SetParams(const QStringList &value) { FParams = value; }
    TvlrDADatabase *DefaultConnection() const { return FDefaultConnection; }
    void SetDefaultConnection(TvlrDADatabase *value);
    TIBCTransactionAction DefaultCloseAction() const { return FDefaultCloseAction; }
    void SetDefaultCloseAction(TIBCTransactionAction value) { FDefaultCloseAction = value; }
    bool Active() const;

    // --- the suite's names
    TTPBMode TPBMode() const;
    void SetTPBMode(TTPBMode value);
    // Transaction parameter lines, used as they are with iblCustom (see FbTransaction::start).
    QStringList TRParams() const { return FParams; }
    void SetTRParams(const QStringList &value) { FParams = value; }
    TvlrDADatabase *DefaultDatabase() const { return FDefaultConnection; }
    void SetDefaultDatabase(TvlrDADatabase *value) { SetDefaultConnection(value); }
    TIBCTransactionAction TimeoutAction() const { return FDefaultCloseAction; }
    void SetTimeoutAction(TIBCTransactionAction value) { FDefaultCloseAction = value; }
    bool InTransaction() const { return Active(); }

    // --- operations
    void StartTransaction();
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    void SetSavePoint(const QString &SavePointName);
    void RollBackToSavePoint(const QString &SavePointName);
    void ReleaseSavePoint(const QString &SavePointName);
    // The connection the transaction runs on: DefaultDatabase, else a connection that uses this
    // transaction as its default one.
    TvlrDADatabase *MainDatabase() const;
    // Releases its users' cursors and ends an active transaction by its close action: commit for
    // taCommit and taCommitRetaining, rollback for the others (never retaining: a reset leaves no
    // transaction running; a failure there drops the low-level transaction), then clears the start
    // counter.
    void Reset();
    int StartCount() const { return FStartCount; }

    void RegisterUser(TvlrDATransactionUser *user);
    void UnregisterUser(TvlrDATransactionUser *user);

    // The low-level transaction (valid while active).
    FbTransaction &Handle() const;

    // Used by TvlrDADatabase: connections whose default transaction this is.
    void AddConnection(TvlrDADatabase *database);
    void RemoveConnection(TvlrDADatabase *database);

private:
    void ReleaseCursors();
    void RequireActive() const;
    int TPBModeInt() const { return TPBMode(); }
    void SetTPBModeInt(int value) { SetTPBMode(static_cast<TTPBMode>(value)); }
    int TimeoutActionInt() const { return FDefaultCloseAction; }
    void SetTimeoutActionInt(int value) { FDefaultCloseAction = static_cast<TIBCTransactionAction>(value); }

    TIBCIsolationLevel FIsolationLevel = iblReadCommitted;
    QStringList FParams;
    QPointer<TvlrDADatabase> FDefaultConnection;
    TIBCTransactionAction FDefaultCloseAction = taCommit;
    std::vector<QPointer<TvlrDADatabase>> FConnections;
    std::vector<TvlrDATransactionUser *> FUsers;
    std::unique_ptr<FbTransaction> FTransaction;
    QPointer<TvlrDADatabase> FRunningOn;
    int FStartCount = 0;
};
