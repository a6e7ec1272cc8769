#pragma once

// The suite's query dataset over Firebird: TvlrDADataset runs its select with its parameters, keeps
// every row on the client, and posts, deletes and re-reads records through its modification
// statements, all inside its transaction. TvlrDASQL runs one statement; TvlrDADatasetOptions holds
// the suite's defaults; TvlrDADefaultValuesBuffer keeps the fields' server-side default expressions
// across a close and reopen of the same select, so the server's metadata is read only once.

#include "DAIBCDatabase.h"
#include "DAIBCParams.h"
#include "DataSetVlr.h"
#include "ParametrosCapturaVlr.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class TvlrDADataset;

// One SQL statement with ":NAME" parameters, run in a transaction of a database.
class TvlrDASQL : public QObject
{
    Q_OBJECT
public:
    explicit TvlrDASQL(QObject *aParent = nullptr);
    ~TvlrDASQL() override;

    TvlrDADatabase *Connection() const { return FConnection; }
    void SetConnection(TvlrDADatabase *aConnection) { FConnection = aConnection; }
    TvlrDATransaction *Transaction() const { return FTransaction; }
    void SetTransaction(TvlrDATransaction *aTransaction) { FTransaction = aTransaction; }

    QStringList SQL() const { return FSQL; }
    // Rebuilds Params from the text's markers; a parameter already there keeps its value.
    void SetSQL(const QStringList &aSQL);
    // Off: the text goes to the server as it is, with no parameters (a PSQL block's ":VARIABLE"
    // names are its own).
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool aValue);
    TvlrDAParams *Params() const { return FParams; }
    TvlrDAParam *ParamByName(const QString &aName) const { return FParams->ParamByName(aName); }
    TvlrDAParam *FindParam(const QString &aName) const { return FParams->FindParam(aName); }

    // Runs the statement (starting the transaction when it is not active). A select's rows are
    // not kept: this is for statements that change data.
    void Execute();
    qint64 RowsAffected() const { return FRowsAffected; }

private:
    QPointer<TvlrDADatabase> FConnection;
    QPointer<TvlrDATransaction> FTransaction;
    QStringList FSQL;
    bool FParamCheck = true;
    TvlrDAParams *FParams;
    qint64 FRowsAffected = 0;
};

// The suite's defaults of a dataset's options. AutoPrepare, QueryRowsAffected, CacheBlobs,
// CacheArrays and DeferredBlobRead are kept for the screens that set them: every row, blobs
// included, is read whole when the dataset opens.
class TvlrDADatasetOptions
{
public:
    bool SetEmptyStrToNull = true;    // an empty string is stored as NULL
    bool SetFieldsReadOnly = false;   // columns that come from expressions cannot be edited
    bool RequiredFields = false;      // NOT NULL columns are required before a post
    bool DefaultValues = true;        // read the fields' default expressions from the server at open
    bool StrictUpdate = false;        // an update or delete must touch exactly one row
    bool AutoPrepare = true;
    bool QueryRowsAffected = false;
    bool CacheBlobs = false;
    bool CacheArrays = false;
    bool DeferredBlobRead = true;
};

// Field name -> default expression, kept between a close and the next open of the same select.
class TvlrDADefaultValuesBuffer
{
public:
    explicit TvlrDADefaultValuesBuffer(TvlrDADataset *aDataset);
    ~TvlrDADefaultValuesBuffer();

    bool DefaultsGuardados() const { return FDefaultsGuardados; }
    QString SQLStringAlGuardar() const { return FSQLStringAlGuardar; }
    const TvlrParametrosCaptura &Store() const { return *FParametrosCaptura; }

    void GuardaDefaults();
    void CheckLoadDefaults();
    void LoadDefaults();

private:
    bool FDefaultsGuardados = false;
    QString FSQLStringAlGuardar;
    TvlrDADataset *FDataset;
    std::unique_ptr<TvlrParametrosCaptura> FParametrosCaptura;
};

class TvlrDADataset : public TDataSet, public TvlrDAAttachedDataSet
{
    Q_OBJECT
public:
    explicit TvlrDADataset(QObject *aParent = nullptr);
    ~TvlrDADataset() override;

    TvlrDADatabase *Connection() const { return FConnection; }
    void SetConnection(TvlrDADatabase *aConnection);
    TvlrDADatabase *Database() const { return Connection(); }
    void SetDatabase(TvlrDADatabase *aDatabase) { SetConnection(aDatabase); }

    TvlrDATransaction *Transaction() const { return FTransaction; }
    void SetTransaction(TvlrDATransaction *aTransaction) { FTransaction = aTransaction; }
    // Where posts and deletes run; the dataset's transaction when unset.
    TvlrDATransaction *UpdateTransaction() const { return FUpdateTransaction; }
    void SetUpdateTransaction(TvlrDATransaction *aTransaction) { FUpdateTransaction = aTransaction; }

    QStringList SQL() const { return FSQL; }
    // Rebuilds Params from the text's markers; closes an open dataset first.
    void SetSQL(const QStringList &aSQL);
    QStringList SelectSQL() const { return SQL(); }
    void SetSelectSQL(const QStringList &aSQL) { SetSQL(aSQL); }
    // The text compared by the default-values cache.
    QString SQLText() const { return FSQL.join(QStringLiteral("\r\n")); }

    QStringList SQLInsert() const { return FSQLInsert; }
    void SetSQLInsert(const QStringList &aSQL) { FSQLInsert = aSQL; }
    QStringList InsertSQL() const { return FSQLInsert; }
    void SetInsertSQL(const QStringList &aSQL) { FSQLInsert = aSQL; }
    QStringList SQLUpdate() const { return FSQLUpdate; }
    void SetSQLUpdate(const QStringList &aSQL) { FSQLUpdate = aSQL; }
    QStringList UpdateSQL() const { return FSQLUpdate; }
    void SetUpdateSQL(const QStringList &aSQL) { FSQLUpdate = aSQL; }
    QStringList SQLDelete() const { return FSQLDelete; }
    void SetSQLDelete(const QStringList &aSQL) { FSQLDelete = aSQL; }
    QStringList DeleteSQL() const { return FSQLDelete; }
    void SetDeleteSQL(const QStringList &aSQL) { FSQLDelete = aSQL; }
    QStringList SQLRefresh() const { return FSQLRefresh; }
    void SetSQLRefresh(const QStringList &aSQL) { FSQLRefresh = aSQL; }
    QStringList RefreshSQL() const { return FSQLRefresh; }
    void SetRefreshSQL(const QStringList &aSQL) { FSQLRefresh = aSQL; }

    TvlrDAParams *Params() const { return FParams; }
    void SetParams(const TvlrDAParams &aParams) { FParams->Assign(aParams); }
    TvlrDAParam *ParamByName(const QString &Value) const { return FParams->ParamByName(Value); }
    TvlrDAParam *FindParam(const QString &Value) const { return FParams->FindParam(Value); }
    // Assigns the value to the parameter at that index; raises the list-index error outside Params.
    void SetParamValue(int ParamIndex, const QVariant &aValue);

    TDataSource *MasterSource() const { return FMasterSource; }
    void SetMasterSource(TDataSource *aSource) { FMasterSource = aSource; }
    TDataSource *DataSource() const { return MasterSource(); }
    void SetDataSource(TDataSource *aSource) { SetMasterSource(aSource); }

    TvlrDADatasetOptions &Options() { return FOptions; }
    const TvlrDADatasetOptions &Options() const { return FOptions; }
    // The command that runs the modification statements.
    TvlrDASQL *SQLCommand() const { return FCommand; }

    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool aValue) { FAutoCommit = aValue; }
    bool LocalConstraints() const { return FLocalConstraints; }
    void SetLocalConstraints(bool aValue) { FLocalConstraints = aValue; }
    bool RefreshAfterPost() const { return FRefreshAfterPost; }
    void SetRefreshAfterPost(bool aValue) { FRefreshAfterPost = aValue; }
    bool LegacyFilterRecord() const { return FLegacyFilterRecord; }
    void SetLegacyFilterRecord(bool aValue) { FLegacyFilterRecord = aValue; }
    bool DefaultValuesVlr() const { return FDefaultValuesVlr; }
    void SetDefaultValuesVlr(bool aValue) { FDefaultValuesVlr = aValue; }
    TvlrDADefaultValuesBuffer *DefaultValuesBuffer() const { return FDefaultValuesBuffer.get(); }

    bool FieldExist(const QString &FieldName, int &FieldIndex) const;
    int GetFieldIndex(const QString &FieldName) const;

    // The current record's value of a field as the database gave it: where the field shows only part
    // of it, an FbStoredValue that binds back to exactly that (see FbClient.h).
    QVariant StoredValue(int aFieldIndex) const;

    // Re-reads the current record with the refresh statement; false when it found no row.
    bool RefreshRecord();

    // The database closes its datasets through these.
    void CloseDataSet() override { Close(); }
    bool IsPackDataSet() const override { return true; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override { return FStride > 0 ? static_cast<int>(FRows.size() / FStride) : 0; }
    QVariant InternalGetValue(int aRow, int aFieldIndex) const override;
    int InternalFindRow(int aFieldIndex, const TRowMatch &aMatch) const override;
    int InternalPost(bool aInserting, int aRow, const QVector<QVariant> &aValues) override;
    void InternalDelete(int aRow) override;
    void RunHook(TDataSetHook aHook) override;

private:
    TvlrDATransaction *ActiveTransaction(TvlrDATransaction *aTransaction) const;
    void CheckConnection() const;
    void ReadDefaultExpressions(const QVector<FbColumn> &aColumns, const QVector<int> &aFieldOfColumn);
    // Runs a modification statement with :NAME (new) and :OLD_NAME (old) values of the record.
    qint64 RunModification(const QStringList &aSQL, const QVector<QVariant> &aNew,
                           const QVector<QVariant> &aOld, const QString &aWhat);
    QVariant ValueForParameter(const QString &aName, const QVector<QVariant> &aNew,
                               const QVector<QVariant> &aOld) const;
    // The values a post writes: the changed ones from the buffer (an empty string as NULL with
    // SetEmptyStrToNull), the others as aRead holds them.
    QVector<QVariant> StoredForm(const QVector<QVariant> &aValues, const QVector<QVariant> &aRead) const;
    void CommitIfAuto(TvlrDATransaction *aTransaction);

    std::unique_ptr<TvlrDADefaultValuesBuffer> FDefaultValuesBuffer;
    bool FRefreshAfterPost = true;
    bool FLegacyFilterRecord = true;
    bool FDefaultValuesVlr = true;

    QPointer<TvlrDADatabase> FConnection;
    QPointer<TvlrDATransaction> FTransaction;
    QPointer<TvlrDATransaction> FUpdateTransaction;
    QPointer<TDataSource> FMasterSource;
    QStringList FSQL;
    QStringList FSQLInsert;
    QStringList FSQLUpdate;
    QStringList FSQLDelete;
    QStringList FSQLRefresh;
    TvlrDAParams *FParams;
    TvlrDASQL *FCommand;
    TvlrDADatasetOptions FOptions;
    bool FAutoCommit = false;
    bool FLocalConstraints = false;

    // Every fetched row, one after another: FStride values a row, one block for all.
    QVector<QVariant> FRows;
    qsizetype FStride = 0;

    QVector<QVariant> Row(int aRow) const { return FRows.mid(aRow * FStride, FStride); }
    void SetRow(int aRow, const QVector<QVariant> &aValues);
};
