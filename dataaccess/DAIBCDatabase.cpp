/*
 * Implements the connection and transaction classes on top of the low-level attachment and
 * transaction objects. TvlrDADatabase owns one attachment, an internal default transaction and the
 * parameters of its own command, and keeps lists of attached datasets and of the transactions now
 * running on it. Close uses those lists in a fixed order: end the running transactions, close the
 * datasets, then detach. TvlrDATransaction makes a new FbTransaction on each StartTransaction
 * against its MainDatabase and registers with that database while it runs. Before each commit,
 * rollback or reset it releases its users' cursors, then drops the low-level object and
 * unregisters.
 */
#include "DAIBCDatabase.h"

#include "VlrError.h"

#include <algorithm>

namespace {

// Erase-remove: every element equal to item goes, duplicates included, and an absent item leaves
// the list unchanged.
template<typename T>
void removeFrom(std::vector<T> &list, const T &item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TvlrDAConnectionOptions

TvlrDAConnectionOptions::TvlrDAConnectionOptions(QObject *parent)
    : QObject(parent)
{
}

// ---------------------------------------------------------------------------------------------------
// TvlrDADatabase

TvlrDADatabase::TvlrDADatabase(QObject *AOwner)
    : QObject(AOwner)
    , FOptions(new TvlrDAConnectionOptions(this))
    , FInternalTransaction(new TvlrDATransaction(this))
    , FAttachment(std::make_unique<FbAttachment>())
    , FCommandParams(new TvlrDAParams(this))
{
    // The internal transaction lists this connection, so its MainDatabase finds this connection
    // when no DefaultDatabase is set; this is how ExecSQL's transaction starts on this connection.
    FInternalTransaction->AddConnection(this);
    // Stored as the suite stores it. fbclient is linked at build time, so on Linux the loader takes
    // libfbclient.so.2 whatever this names; the value is kept for the modules that read it back.
    SetLibraryName(QStringLiteral("fbclient.dll"));
    // FLoginPrompt starts true, so a new connection ends up with the prompt off.
    SetUseLoginPrompt(false);
    // The map is cleared and then given one rule, so a text BLOB column maps to ftMemo rather than
    // FieldTypeOf's own ftWideMemo.
    ClearDataTypeMap();
    AddDataTypeRule(ibcText, ftMemo);
}

TvlrDADatabase::~TvlrDADatabase()
{
    // Close can still throw, for example from a dataset closing or a failed commit or rollback
    // inside Reset, whose catch takes only EVlrError.
    try {
        Close();
    } catch (...) {
        // A connection being destroyed has no one left to report to.
    }
    // Takes this connection out of the connection lists of the transactions still registered here
    // and of the default transaction, so their MainDatabase stops returning it.
    for (const auto &transaction : FTransactions)
        if (transaction)
            transaction->RemoveConnection(this);
    if (FDefaultTransaction)
        FDefaultTransaction->RemoveConnection(this);
}

TvlrDATransaction *TvlrDADatabase::DefaultTransaction() const
{
    // Also falls back when the transaction that was set has been destroyed, because the QPointer
    // turns null.
    return FDefaultTransaction ? FDefaultTransaction.data() : FInternalTransaction;
}

void TvlrDADatabase::SetDefaultTransaction(TvlrDATransaction *value)
{
    // Takes this connection out of the old default's list first, so that transaction's
    // MainDatabase no longer finds it.
    if (FDefaultTransaction)
        FDefaultTransaction->RemoveConnection(this);
    // The internal transaction is stored as nullptr, so DefaultTransaction's fallback covers it;
    // adding it again below is a no-op because AddConnection skips duplicates.
    FDefaultTransaction = value == FInternalTransaction ? nullptr : value;
    if (value)
        value->AddConnection(this);
}

FbAttachment::Options TvlrDADatabase::AttachOptions() const
{
    FbAttachment::Options options;
    // An empty user name attaches as SYSDBA.
    options.user = FUsername.isEmpty() ? QStringLiteral("SYSDBA") : FUsername;
    options.password = FPassword;
    options.charset = FOptions->Charset();
    options.role = FOptions->Role();
    options.noneCharset = FOptions->NoneCharset();
    options.params = FParams;
    return options;
}

void TvlrDADatabase::Open()
{
    // Opening an attached connection does nothing; the Options and DBName changes made since then
    // are not applied.
    if (Connected())
        return;
    FAttachment->attach(FDatabase, AttachOptions());
}

void TvlrDADatabase::CreateDatabase(int pageSize)
{
    // Creating attaches, so an open connection is refused rather than detached.
    if (Connected())
        throw EVlrError(QStringLiteral("La conexión ya está abierta."));
    FbAttachment::Options options = AttachOptions();
    options.pageSize = pageSize;
    FAttachment->create(FDatabase, options);
}

void TvlrDADatabase::DropDatabase()
{
    RequireConnected();
    // Walks a copy because each Reset unregisters its transaction from FTransactions during the
    // loop.
    for (const auto &transaction : std::vector<QPointer<TvlrDATransaction>>(FTransactions))
        if (transaction && transaction->Active())
            transaction->Reset();
    CloseDataSets();
    FAttachment->drop();
}

void TvlrDADatabase::Close()
{
    if (!Connected())
        return;
    // Running transactions end by their close action before the attachment goes away.
    for (const auto &transaction : std::vector<QPointer<TvlrDATransaction>>(FTransactions))
        if (transaction && transaction->Active())
            transaction->Reset();
    // Datasets close only after the transactions are reset, and Reset releases each transaction's
    // cursors first.
    CloseDataSets();
    try {
        FAttachment->detach();
    } catch (const EFbError &) {
        // Only a lost connection fails to detach; the attachment is released on our side anyway.
    }
}

bool TvlrDADatabase::Connected() const
{
    return FAttachment->isAttached();
}

void TvlrDADatabase::RequireConnected() const
{
    if (!Connected())
        throw EVlrError(QStringLiteral("La conexión con la base de datos no está abierta."));
}

QString TvlrDADatabase::ClientVersion()
{
    return FbAttachment::clientVersion();
}

QString TvlrDADatabase::FBVersion() const
{
    RequireConnected();
    // value(0) yields an empty string when the server returns no version lines.
    return FAttachment->firebirdVersions().value(0);
}

QString TvlrDADatabase::ServerVersion() const
{
    return FbAttachment::extractVersionNumber(FBVersion());
}

// "3.0.7.33374" gives section "3", so 3; a non-numeric piece gives 0 here, while VersionPiece
// raises an error.
int TvlrDADatabase::ServerMajorVersion() const
{
    return ServerVersion().section(QLatin1Char('.'), 0, 0).toInt();
}

int TvlrDADatabase::ServerMinorVersion() const
{
    return ServerVersion().section(QLatin1Char('.'), 1, 1).toInt();
}

int TvlrDADatabase::VersionPiece(const QString &version, int index)
{
    // Split keeps empty pieces, so "3.0.7." has an empty fourth piece.
    const QStringList pieces = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // For "3.0.7.33374", index 2 gives 7; index 4, or index 3 of "3.0.7", raises the list-index
    // error.
    if (index < 0 || index >= pieces.size())
        throw EVlrError(QStringLiteral("List index out of bounds (%1)").arg(index));
    bool ok = false;
    // Trimmed, so " 7" still parses; the empty fourth piece of "3.0.7." fails and raises the
    // conversion error.
    const int value = pieces.at(index).trimmed().toInt(&ok, 10);
    if (!ok)
        throw EVlrError(QStringLiteral("'%1' is not a valid integer value").arg(pieces.at(index)));
    return value;
}

int TvlrDADatabase::ServerRelease() const
{
    return VersionPiece(ServerVersion(), 2);
}

int TvlrDADatabase::ServerBuild() const
{
    return VersionPiece(ServerVersion(), 3);
}

int TvlrDADatabase::ODSMajorVersion() const
{
    RequireConnected();
    return FAttachment->infoInteger(32);
}

int TvlrDADatabase::ODSMinorVersion() const
{
    RequireConnected();
    return FAttachment->infoInteger(33);
}

QStringList TvlrDADatabase::UserNames() const
{
    RequireConnected();
    return FAttachment->userNames();
}

void TvlrDADatabase::AddDataTypeRule(int dbType, TFieldType fieldType)
{
    FDataTypeMap.push_back({dbType, fieldType});
}

TFieldType TvlrDADatabase::FieldTypeOf(const FbColumn &column) const
{
    // dbType stays 0 for columns that are not BLOBs, and the dbType != 0 test then skips every
    // rule, so the map can only redirect BLOB columns; the first matching rule in insertion order
    // wins.
    int dbType = 0;
    if (column.type == FbType::Blob)
        dbType = column.isTextBlob() ? ibcText : ibcBlob;
    for (const TDataTypeRule &rule : FDataTypeMap)
        if (dbType != 0 && rule.DBType == dbType)
            return rule.FieldType;

    // Checked before the storage-type switch, so a column reported as exact numeric is typed ftBCD
    // or ftFloat whatever its storage type.
    if (column.isExactNumeric())
        return FOptions->EnableBCD() ? ftBCD : ftFloat;
    switch (column.type) {
    case FbType::Short: return ftSmallint;
    case FbType::Long: return ftInteger;
    case FbType::Int64: return ftLargeint;
    case FbType::Float:
    case FbType::Double: return ftFloat;
    case FbType::Text: return column.subType == 1 ? ftBytes : ftFixedChar;
    case FbType::Varying: return column.subType == 1 ? ftVarBytes : ftString;
    case FbType::Date: return ftDate;
    case FbType::Time: return ftTime;
    case FbType::Timestamp: return ftDateTime;
    case FbType::Boolean: return ftBoolean;
    // Reached only for a BLOB type with no matching rule in the map.
    case FbType::Blob: return column.isTextBlob() ? ftWideMemo : ftBlob;
    case FbType::Array: return ftArray;
    default: return ftUnknown;
    }
}

void TvlrDADatabase::SetParamCheck(bool value)
{
    // Re-parses the current text, so Params follow the new setting at once; turning the check off
    // clears them.
    FParamCheck = value;
    SetSQL(FSQL);
}

void TvlrDADatabase::SetSQL(const QString &sql)
{
    FSQL = sql;
    if (FParamCheck)
        FCommandParams->ParseSQL(sql);
    else
        FCommandParams->Clear();
}

TvlrDAParam *TvlrDADatabase::ParamByName(const QString &Value) const
{
    return FCommandParams->ParamByName(Value);
}

qint64 TvlrDADatabase::ExecSQL(const QString &sql)
{
    SetSQL(sql);
    return ExecSQL();
}

qint64 TvlrDADatabase::ExecSQL()
{
    RequireConnected();
    TvlrDATransaction *transaction = DefaultTransaction();
    // Only a transaction started here is committed or rolled back here; one already active is left
    // running, even after an error.
    const bool own = !transaction->Active();
    if (own)
        transaction->StartTransaction();
    qint64 affected = 0;
    // The statement is scoped to the try block, so it is destroyed before the commit below.
    try {
        FbStatement statement(*FAttachment, transaction->Handle());
        statement.prepare(FSQL, FParamCheck);
        if (FParamCheck)
            FCommandParams->BindTo(statement);
        statement.execute();
        affected = statement.rowsAffected();
    } catch (...) {
        // Rollback raises when the transaction is not active, so it is called only while the
        // transaction still is.
        if (own && transaction->Active())
            transaction->Rollback();
        throw;
    }
    if (own)
        transaction->Commit();
    return affected;
}

void TvlrDADatabase::RegisterDataSet(TvlrDAAttachedDataSet *dataSet)
{
    // Null and duplicate datasets are ignored.
    if (dataSet && std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end())
        FDataSets.push_back(dataSet);
}

void TvlrDADatabase::UnregisterDataSet(TvlrDAAttachedDataSet *dataSet)
{
    removeFrom(FDataSets, dataSet);
}

void TvlrDADatabase::CloseDataSets()
{
    // A dataset may detach itself (or others) while closing: walk a copy and skip the departed.
    const std::vector<TvlrDAAttachedDataSet *> snapshot = FDataSets;
    // Reverse order: the dataset attached last closes first.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        TvlrDAAttachedDataSet *dataSet = *it;
        if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end())
            continue;
        if (dataSet->IsPackDataSet())
            dataSet->CloseDataSet();
    }
}

void TvlrDADatabase::RegisterTransaction(TvlrDATransaction *transaction)
{
    // A transaction registers at most once.
    for (const auto &known : FTransactions)
        if (known == transaction)
            return;
    FTransactions.emplace_back(transaction);
}

void TvlrDADatabase::UnregisterTransaction(TvlrDATransaction *transaction)
{
    // Also prunes entries whose transaction has been destroyed.
    FTransactions.erase(std::remove_if(FTransactions.begin(), FTransactions.end(),
                                       [transaction](const QPointer<TvlrDATransaction> &p) {
                                           return !p || p == transaction;
                                       }),
                        FTransactions.end());
}

// ---------------------------------------------------------------------------------------------------
// TvlrDATransaction

TvlrDATransaction::TvlrDATransaction(QObject *AOwner)
    : QObject(AOwner)
{
}

TvlrDATransaction::~TvlrDATransaction()
{
    // Cursors are released before the low-level object is dropped.
    if (Active()) {
        ReleaseCursors();
        FTransaction.reset(); // rolls back, ignoring errors
    }
    if (FRunningOn)
        FRunningOn->UnregisterTransaction(this);
}

void TvlrDATransaction::SetDefaultConnection(TvlrDADatabase *value)
{
    FDefaultConnection = value;
}

bool TvlrDATransaction::Active() const
{
    return FTransaction && FTransaction->isActive();
}

TTPBMode TvlrDATransaction::TPBMode() const
{
    // Only two levels have a mode of their own. Setting tpbDefault stores iblCustom, so reading
    // iblTableStability as tpbDefault and writing that back changes the level to iblCustom.
    switch (FIsolationLevel) {
    case iblReadCommitted: return tpbReadCommitted;
    case iblSnapshot: return tpbRepeatableRead;
    default: return tpbDefault;
    }
}

void TvlrDATransaction::SetTPBMode(TTPBMode value)
{
    switch (value) {
    case tpbReadCommitted: FIsolationLevel = iblReadCommitted; break;
    case tpbRepeatableRead: FIsolationLevel = iblSnapshot; break;
    default: FIsolationLevel = iblCustom; break;
    }
}

// An explicit DefaultDatabase wins; else the first connection still alive, in the order they were
// added.
TvlrDADatabase *TvlrDATransaction::MainDatabase() const
{
    if (FDefaultConnection)
        return FDefaultConnection;
    for (const auto &connection : FConnections)
        if (connection)
            return connection;
    return nullptr;
}

void TvlrDATransaction::AddConnection(TvlrDADatabase *database)
{
    for (const auto &connection : FConnections)
        if (connection == database)
            return;
    FConnections.emplace_back(database);
}

void TvlrDATransaction::RemoveConnection(TvlrDADatabase *database)
{
    FConnections.erase(std::remove_if(FConnections.begin(), FConnections.end(),
                                      [database](const QPointer<TvlrDADatabase> &p) { return !p || p == database; }),
                       FConnections.end());
}

void TvlrDATransaction::StartTransaction()
{
    // Checks in order: not already active, a connection exists, that connection is attached.
    if (Active())
        throw EVlrError(QStringLiteral("La transacción ya está activa."));
    TvlrDADatabase *database = MainDatabase();
    if (!database)
        throw EVlrError(QStringLiteral("La transacción no tiene una conexión asignada."));
    if (!database->Connected())
        throw EVlrError(QStringLiteral("La conexión con la base de datos no está abierta."));

    FbIsolation isolation = FbIsolation::ReadCommitted;
    // Each enum value overwrites the ReadCommitted initial value.
    switch (FIsolationLevel) {
    case iblSnapshot: isolation = FbIsolation::Snapshot; break;
    case iblReadCommitted: isolation = FbIsolation::ReadCommitted; break;
    case iblReadOnlyReadCommitted: isolation = FbIsolation::ReadOnlyReadCommitted; break;
    case iblTableStability: isolation = FbIsolation::TableStability; break;
    case iblReadOnlyTableStability: isolation = FbIsolation::ReadOnlyTableStability; break;
    case iblCustom: isolation = FbIsolation::Custom; break;
    }
    auto transaction = std::make_unique<FbTransaction>(database->Attachment());
    // The parameter lines describe the whole transaction only at the custom level.
    transaction->start(isolation, FIsolationLevel == iblCustom ? FParams : QStringList());
    // The object is stored and registered only after start succeeds, so a failed start leaves
    // Active false and nothing registered.
    FTransaction = std::move(transaction);
    FRunningOn = database;
    database->RegisterTransaction(this);
    // Counts the starts since the last Reset.
    ++FStartCount;
}

void TvlrDATransaction::RequireActive() const
{
    if (!Active())
        throw EVlrError(QStringLiteral("La transacción no está activa."));
}

FbTransaction &TvlrDATransaction::Handle() const
{
    RequireActive();
    return *FTransaction;
}

void TvlrDATransaction::ReleaseCursors()
{
    // A user may unregister itself or others in ReleaseCursor: walk a copy and skip the ones
    // already gone.
    const std::vector<TvlrDATransactionUser *> snapshot = FUsers;
    for (TvlrDATransactionUser *user : snapshot)
        if (std::find(FUsers.begin(), FUsers.end(), user) != FUsers.end())
            user->ReleaseCursor();
}

void TvlrDATransaction::Commit()
{
    // Cursors are released before the commit, so no user holds an open cursor when the transaction
    // ends.
    RequireActive();
    ReleaseCursors();
    FTransaction->commit();
    FTransaction.reset();
    if (FRunningOn)
        FRunningOn->UnregisterTransaction(this);
}

void TvlrDATransaction::Rollback()
{
    RequireActive();
    ReleaseCursors();
    try {
        FTransaction->rollback();
    } catch (...) {
        // The low-level transaction is over even when the rollback failed (lost connection).
        FTransaction.reset();
        if (FRunningOn)
            FRunningOn->UnregisterTransaction(this);
        throw;
    }
    FTransaction.reset();
    if (FRunningOn)
        FRunningOn->UnregisterTransaction(this);
}

void TvlrDATransaction::CommitRetaining()
{
    // The retaining forms keep the transaction running: no cursors are released and it stays
    // registered with its connection.
    RequireActive();
    FTransaction->commitRetaining();
}

void TvlrDATransaction::RollbackRetaining()
{
    RequireActive();
    FTransaction->rollbackRetaining();
}

void TvlrDATransaction::SetSavePoint(const QString &SavePointName)
{
    // Savepoints need an active transaction; the name is passed through unchanged.
    RequireActive();
    FTransaction->savepoint(SavePointName);
}

void TvlrDATransaction::RollBackToSavePoint(const QString &SavePointName)
{
    RequireActive();
    FTransaction->rollbackToSavepoint(SavePointName);
}

void TvlrDATransaction::ReleaseSavePoint(const QString &SavePointName)
{
    RequireActive();
    FTransaction->releaseSavepoint(SavePointName);
}

void TvlrDATransaction::Reset()
{
    if (Active()) {
        ReleaseCursors();
        try {
            // The retaining actions end the transaction the same way as their plain forms here:
            // a reset never leaves it running.
            if (FDefaultCloseAction == taCommit || FDefaultCloseAction == taCommitRetaining)
                FTransaction->commit();
            else
                FTransaction->rollback();
        } catch (const EVlrError &) {
            // Dropping the low-level transaction rolls it back where the server is still there.
        }
        FTransaction.reset();
        if (FRunningOn)
            FRunningOn->UnregisterTransaction(this);
    }
    // The counter is cleared even when there was no transaction to end.
    FStartCount = 0;
}

void TvlrDATransaction::RegisterUser(TvlrDATransactionUser *user)
{
    // Null and duplicate users are ignored.
    if (user && std::find(FUsers.begin(), FUsers.end(), user) == FUsers.end())
        FUsers.push_back(user);
}

void TvlrDATransaction::UnregisterUser(TvlrDATransactionUser *user)
{
    removeFrom(FUsers, user);
}
