/*
 * A dataset that runs a select through FbStatement and keeps all fetched rows as stored column
 * values in one flat vector, FStride values per row. Edits are written back by running the
 * configured insert, update, delete or refresh statement, whose parameters are filled by name from
 * the new and old row values. TvlrDASQL runs a single statement on a connection and transaction,
 * starting the transaction when needed, and the dataset reuses one instance for each modification.
 * TvlrDADefaultValuesBuffer saves field default expressions at close and restores them after
 * reopening while the SQL text is unchanged, driven by the dataset hooks.
 */
#include "DAIBCDataSet.h"

#include "VlrError.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

bool IsBlank(const QStringList &aSQL)
{
    // Lines holding only whitespace count as blank; an empty list is blank too.
    for (const QString &line : aSQL)
        if (!line.trimmed().isEmpty())
            return false;
    return true;
}

QString Text(const QStringList &aSQL)
{
    return aSQL.join(QStringLiteral("\r\n"));
}

// Text and byte columns are sized by length; BCD fields take the scale instead, so NUMERIC(15,2)
// gives 2; other types give 0.
int FieldSizeOf(const FbColumn &aColumn, TFieldType aType)
{
    switch (aType) {
    case ftString:
    case ftFixedChar:
    case ftBytes:
    case ftVarBytes: return aColumn.length;
    case ftBCD:
    case ftFMTBcd: return aColumn.scale;
    default: return 0;
    }
}

// The metadata keeps "DEFAULT 'x'"; the field wants "'x'".
QString StripDefault(const QString &aSource)
{
    QString text = aSource.trimmed();
    // The test after the keyword keeps a text such as "DEFAULTX" whole; "default 'x'" becomes
    // "'x'", since the match ignores case.
    if (text.startsWith(QStringLiteral("DEFAULT"), Qt::CaseInsensitive)
        && (text.size() == 7 || text.at(7).isSpace()))
        text = text.mid(7).trimmed();
    return text;
}

const QString kOldPrefix = QStringLiteral("OLD_");

} // namespace

// ---------------------------------------------------------------------------------------------
// TvlrDASQL

TvlrDASQL::TvlrDASQL(QObject *aParent)
    : QObject(aParent)
    , FParams(new TvlrDAParams(this))
{
}

TvlrDASQL::~TvlrDASQL() = default;

void TvlrDASQL::SetSQL(const QStringList &aSQL)
{
    // With parameter checking off the list is cleared, so Execute binds nothing.
    FSQL = aSQL;
    if (FParamCheck)
        FParams->ParseSQL(Text(aSQL));
    else
        FParams->Clear();
}

void TvlrDASQL::SetParamCheck(bool aValue)
{
    FParamCheck = aValue;
    // Re-applies the current text so the parameter list matches the new setting.
    SetSQL(FSQL);
}

void TvlrDASQL::Execute()
{
    if (!FConnection || !FConnection->TestConnected())
        throw EVlrError(QStringLiteral("No hay conexión con la base de datos."));
    // The statement's own transaction is preferred, then the connection's default.
    TvlrDATransaction *transaction = FTransaction ? FTransaction.data() : FConnection->DefaultTransaction();
    if (!transaction)
        throw EVlrError(QStringLiteral("No está asignada una transacción."));
    if (!transaction->InTransaction())
        transaction->StartTransaction();
    FbStatement statement(FConnection->Attachment(), transaction->Handle());
    statement.prepare(Text(FSQL), FParamCheck);
    if (FParamCheck)
        FParams->BindTo(statement);
    statement.execute();
    // Kept for RowsAffected, which the dataset reads after each modification.
    FRowsAffected = statement.rowsAffected();
}

// ---------------------------------------------------------------------------------------------
// TvlrDADefaultValuesBuffer

TvlrDADefaultValuesBuffer::TvlrDADefaultValuesBuffer(TvlrDADataset *aDataset)
    : FDataset(aDataset)
    , FParametrosCaptura(std::make_unique<TvlrParametrosCaptura>())
{
}

TvlrDADefaultValuesBuffer::~TvlrDADefaultValuesBuffer() = default;

void TvlrDADefaultValuesBuffer::GuardaDefaults()
{
    // Only the first close after a load saves; later closes keep what was saved.
    if (FDefaultsGuardados)
        return;
    for (int i = 0; i < FDataset->FieldCount(); ++i) {
        const TField *field = FDataset->Fields(i);
        if (!field->DefaultExpression().isEmpty())
            FParametrosCaptura->SetParamValue(field->FieldName(), field->DefaultExpression());
    }
    FDefaultsGuardados = true;
    // Remembered so CheckLoadDefaults can tell whether the select has changed since.
    FSQLStringAlGuardar = FDataset->SQLText();
}

void TvlrDADefaultValuesBuffer::CheckLoadDefaults()
{
    // Changed SQL turns the metadata reading back on and forgets the saved defaults; unchanged SQL
    // with saved defaults skips the metadata query, because LoadDefaults restores them after
    // opening.
    if (FDataset->SQLText() != FSQLStringAlGuardar) {
        FDataset->Options().DefaultValues = true;
        FDefaultsGuardados = false;
        FParametrosCaptura->Clear(true);
    } else if (FDefaultsGuardados) {
        FDataset->Options().DefaultValues = false;
    }
}

void TvlrDADefaultValuesBuffer::LoadDefaults()
{
    if (!FDefaultsGuardados)
        return;
    for (int i = 0; i < FParametrosCaptura->Count(); ++i) {
        // The select may name other fields now than when the defaults were saved.
        if (TField *field = FDataset->FindField(FParametrosCaptura->GetParamName(i)))
            field->SetDefaultExpression(FParametrosCaptura->GetParamValue(i));
    }
}

// ---------------------------------------------------------------------------------------------
// TvlrDADataset

TvlrDADataset::TvlrDADataset(QObject *aParent)
    : TDataSet(aParent)
    , FParams(new TvlrDAParams(this))
    , FCommand(new TvlrDASQL(this))
{
    FAutoCommit = false;
    FRefreshAfterPost = true;
    FLegacyFilterRecord = true;
    // The buffer keeps a pointer back to this dataset, so it is created here and freed in the
    // destructor before the other members.
    FDefaultValuesBuffer = std::make_unique<TvlrDADefaultValuesBuffer>(this);
    FDefaultValuesVlr = true;
}

TvlrDADataset::~TvlrDADataset()
{
    // Close runs the dataset hooks, and an exception must not leave the destructor.
    try {
        Close();
    } catch (...) {
        // A failing handler must not stop the destruction.
    }
    if (FConnection)
        FConnection->UnregisterDataSet(this);
    FDefaultValuesBuffer.reset();
}

void TvlrDADataset::SetConnection(TvlrDADatabase *aConnection)
{
    if (FConnection == aConnection)
        return;
    // The dataset closes before switching, and the registrations keep each connection's list of
    // datasets in step.
    Close();
    if (FConnection)
        FConnection->UnregisterDataSet(this);
    FConnection = aConnection;
    if (FConnection)
        FConnection->RegisterDataSet(this);
}

void TvlrDADataset::SetSQL(const QStringList &aSQL)
{
    Close();
    FSQL = aSQL;
    FParams->ParseSQL(Text(aSQL));
}

void TvlrDADataset::SetParamValue(int ParamIndex, const QVariant &aValue)
{
    FParams->Items(ParamIndex)->SetValue(aValue);
}

bool TvlrDADataset::FieldExist(const QString &FieldName, int &FieldIndex) const
{
    const TField *field = FindField(FieldName);
    if (!field)
        return false;
    // FieldIndex is left untouched when the field is not found.
    FieldIndex = field->Index();
    return true;
}

int TvlrDADataset::GetFieldIndex(const QString &FieldName) const
{
    const TField *field = FindField(FieldName);
    return field ? field->Index() : -1;
}

void TvlrDADataset::CheckConnection() const
{
    if (!FConnection)
        throw EVlrError(QStringLiteral("No está asignada una conexión al conjunto de datos."));
    if (!FConnection->TestConnected())
        throw EVlrError(QStringLiteral("No hay conexión con la base de datos."));
}

TvlrDATransaction *TvlrDADataset::ActiveTransaction(TvlrDATransaction *aTransaction) const
{
    // FConnection is dereferenced without a test, so callers run CheckConnection first.
    TvlrDATransaction *transaction = aTransaction ? aTransaction : FConnection->DefaultTransaction();
    if (!transaction)
        throw EVlrError(QStringLiteral("No está asignada una transacción."));
    if (!transaction->InTransaction())
        transaction->StartTransaction();
    return transaction;
}

void TvlrDADataset::InternalOpen()
{
    CheckConnection();
    if (IsBlank(FSQL))
        throw EVlrError(QStringLiteral("No se ha definido la instrucción SQL del conjunto de datos."));
    TvlrDATransaction *transaction = ActiveTransaction(FTransaction);

    // A detail query takes its parameters from the master's fields of the same names.
    // A master of this kind gives its values as it read them (a key's tenths of milliseconds, the
    // bytes of its NONE text).
    if (FMasterSource && FMasterSource->DataSet() && FMasterSource->DataSet()->Active()) {
        // A master of this class gives its stored form, so keys match exactly; any other master
        // gives its field's Value.
        const auto *query = qobject_cast<const TvlrDADataset *>(FMasterSource->DataSet());
        for (int i = 0; i < FParams->Count(); ++i)
            if (TField *master = FMasterSource->DataSet()->FindField(FParams->Items(i)->Name()))
                FParams->Items(i)->SetValue(query ? query->StoredValue(master->Index()) : master->Value());
    }

    // The old fields and rows go before the statement runs; the catch below empties them again if
    // it fails.
    ClearFields();
    FRows.clear();
    FStride = 0;
    try {
        FbStatement statement(FConnection->Attachment(), transaction->Handle());
        statement.prepare(Text(FSQL));
        FParams->BindTo(statement);
        statement.execute();

        const QVector<FbColumn> &columns = statement.columns();
        const int count = static_cast<int>(columns.size());
        QVector<int> fieldOfColumn(count);
        for (int i = 0; i < count; ++i) {
            const FbColumn &column = columns.at(i);
            const TFieldType type = FConnection->FieldTypeOf(column);
            QString name = column.alias.isEmpty() ? column.name : column.alias;
            // A join may repeat a name: the later ones get a number, as the pack names them.
            const QString base = name;
            // A repeated name gets the first free number: two "ID" columns become "ID" and "ID_1",
            // or "ID_2" when "ID_1" is already taken.
            for (int n = 1; FindField(name); ++n)
                name = base + u'_' + QString::number(n);
            TField *field = AddField(name, type, FieldSizeOf(column, type));
            if (FOptions.RequiredFields)
                field->SetRequired(!column.nullable);
            // A column with no relation comes from an expression and cannot be written back.
            if (FOptions.SetFieldsReadOnly && column.relation.isEmpty())
                field->SetReadOnly(true);
            // Arrays are neither read nor written here.
            if (type == ftArray)
                field->SetReadOnly(true);
            // The integer a NUMERIC is held in bounds its values.
            if (column.isExactNumeric())
                field->SetPrecision(column.type == FbType::Short ? 4 : column.type == FbType::Long ? 9 : 18);
            // Maps each column to its field's index, which ReadDefaultExpressions needs.
            fieldOfColumn[i] = field->Index();
        }
        if (FOptions.DefaultValues)
            ReadDefaultExpressions(columns, fieldOfColumn);

        // Row r, column c sits at r * FStride + c; with 3 columns, row 2 column 1 is slot 7.
        FStride = count;
        // Rows keep what the columns hold (exact decimals, the bytes of NONE text, tenths of
        // milliseconds), so that a post writes back exactly what it read.
        while (statement.fetch())
            for (int i = 0; i < count; ++i)
                FRows.append(statement.storedValue(i));
    } catch (...) {
        FRows.clear();
        FStride = 0;
        ClearFields();
        throw;
    }
}

void TvlrDADataset::ReadDefaultExpressions(const QVector<FbColumn> &aColumns, const QVector<int> &aFieldOfColumn)
{
    // Defaults are cached per table, so a join of two tables runs the metadata query twice, not
    // once per column.
    QHash<QString, QHash<QString, QString>> defaultsOf;
    TvlrDATransaction *transaction = ActiveTransaction(FTransaction);
    for (int i = 0; i < aColumns.size(); ++i) {
        const FbColumn &column = aColumns.at(i);
        // Expression columns have no table default to read.
        if (column.relation.isEmpty() || column.name.isEmpty())
            continue;
        if (!defaultsOf.contains(column.relation)) {
            // The entry is made before the query, so a table without defaults is still queried
            // only once.
            QHash<QString, QString> &defaults = defaultsOf[column.relation];
            FbStatement metadata(FConnection->Attachment(), transaction->Handle());
            // The column's own default is preferred over its domain's.
            metadata.prepare(QStringLiteral(
                "SELECT TRIM(RF.RDB$FIELD_NAME), COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE)"
                " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
                " WHERE RF.RDB$RELATION_NAME = :RELACION"));
            metadata.setParam(QStringLiteral("RELACION"), column.relation);
            metadata.execute();
            while (metadata.fetch())
                if (!metadata.isNull(1))
                    defaults.insert(metadata.value(0).toString(), StripDefault(metadata.value(1).toString()));
        }
        // A column without a default gives an empty text and keeps its field as it was.
        const QString expression = defaultsOf.value(column.relation).value(column.name);
        if (!expression.isEmpty())
            Fields(aFieldOfColumn.at(i))->SetDefaultExpression(expression);
    }
}

void TvlrDADataset::InternalClose()
{
    FRows.clear();
    // Frees the capacity as well, so a closed dataset holds no row memory.
    FRows.squeeze();
    FStride = 0;
    ClearFields();
}

QVariant TvlrDADataset::StoredValue(int aFieldIndex) const
{
    // RecNo is 1-based; a record number of 0 gives -1, which falls to the field value below.
    const int row = RecNo() - 1;
    // A record being edited holds what the user set, not what was read.
    if (State() != dsBrowse || row < 0 || aFieldIndex < 0 || aFieldIndex >= FStride)
        return aFieldIndex >= 0 && aFieldIndex < FieldCount() ? Fields(aFieldIndex)->Value() : QVariant();
    return FRows.at(row * FStride + aFieldIndex);
}

QVariant TvlrDADataset::InternalGetValue(int aRow, int aFieldIndex) const
{
    if (aRow < 0 || aRow >= InternalRecordCount() || aFieldIndex < 0 || aFieldIndex >= FStride)
        return QVariant();
    // fbShownValue turns the stored form into the value shown to fields and controls.
    return fbShownValue(FRows.at(aRow * FStride + aFieldIndex));
}

int TvlrDADataset::InternalFindRow(int aFieldIndex, const TRowMatch &aMatch) const
{
    // An index outside the stored columns falls back to the base class's search.
    if (aFieldIndex < 0 || aFieldIndex >= FStride)
        return TDataSet::InternalFindRow(aFieldIndex, aMatch);
    const int rows = InternalRecordCount();
    const QMetaType stored = QMetaType::fromType<FbStoredValue>();
    const QMetaType text = QMetaType::fromType<QString>();
    // Each text lies in a heap block of its own: asking for it some rows ahead (and for the row's
    // slot further ahead, to find the text by) keeps a search over every record from waiting on
    // memory at each row.
    constexpr int kAhead = 48;
    // Stepping this pointer by FStride visits the same column in each row.
    const QVariant *values = FRows.constData() + aFieldIndex;
    const auto readAhead = [&](int aRow) {
        const QVariant &value = values[qsizetype(aRow) * FStride];
        if (value.data_ptr().type() == text)
            __builtin_prefetch(static_cast<const QString *>(value.constData())->constData());
    };
    for (int row = 0; row < std::min(rows, kAhead); ++row)
        readAhead(row);
    for (int row = 0; row < rows; ++row) {
        // The row slot is fetched twice as far ahead as its text, so the slot has arrived by the
        // time readAhead reads it; the bounds tests keep every read inside the rows.
        if (row + 2 * kAhead < rows)
            __builtin_prefetch(&values[qsizetype(row + 2 * kAhead) * FStride]);
        if (row + kAhead < rows)
            readAhead(row + kAhead);
        const QVariant &value = values[qsizetype(row) * FStride];
        // Stored values are matched on their shown part, the same value InternalGetValue returns.
        const QVariant &shown = value.data_ptr().type() == stored
            ? static_cast<const FbStoredValue *>(value.constData())->shown
            : value;
        if (aMatch(row, shown))
            return row;
    }
    return -1;
}

QVector<QVariant> TvlrDADataset::StoredForm(const QVector<QVariant> &aValues, const QVector<QVariant> &aRead) const
{
    // Changed fields keep the new value and unchanged ones take the read value; with
    // SetEmptyStrToNull, a string changed to "" becomes null while an unchanged "" stays as it was
    // read.
    QVector<QVariant> stored = aValues;
    for (int i = 0; i < stored.size() && i < FieldCount(); ++i) {
        // What was not changed goes back exactly as it was read.
        if (!FieldChanged(i)) {
            if (i < aRead.size())
                stored[i] = aRead.at(i);
            continue;
        }
        if (FOptions.SetEmptyStrToNull && TField::IsStringType(Fields(i)->DataType()) && !stored.at(i).isNull()
            && stored.at(i).toString().isEmpty())
            stored[i] = QVariant();
    }
    return stored;
}

QVariant TvlrDADataset::ValueForParameter(const QString &aName, const QVector<QVariant> &aNew,
                                          const QVector<QVariant> &aOld) const
{
    // "OLD_ID" gives the old value of ID; without a field named ID it falls through to a field
    // named "OLD_ID", then to the dataset's parameters.
    if (aName.startsWith(kOldPrefix, Qt::CaseInsensitive))
        if (const TField *field = FindField(aName.mid(kOldPrefix.size())))
            return aOld.value(field->Index());
    if (const TField *field = FindField(aName))
        return aNew.value(field->Index());
    if (const TvlrDAParam *param = FParams->FindParam(aName))
        return param->Value();
    return QVariant();
}

qint64 TvlrDADataset::RunModification(const QStringList &aSQL, const QVector<QVariant> &aNew,
                                      const QVector<QVariant> &aOld, const QString &aWhat)
{
    if (IsBlank(aSQL))
        throw EVlrError(QStringLiteral("No se ha definido la instrucción SQL para %1 registros.").arg(aWhat));
    CheckConnection();
    // The update transaction is preferred, then the dataset's own, then the connection's default.
    TvlrDATransaction *transaction = ActiveTransaction(FUpdateTransaction ? FUpdateTransaction : FTransaction);
    FCommand->SetConnection(FConnection);
    FCommand->SetTransaction(transaction);
    // Setting the text reparses the command's parameters, which are then filled by name below.
    FCommand->SetSQL(aSQL);
    TvlrDAParams *params = FCommand->Params();
    for (int i = 0; i < params->Count(); ++i)
        params->Items(i)->SetValue(ValueForParameter(params->Items(i)->Name(), aNew, aOld));
    FCommand->Execute();
    return FCommand->RowsAffected();
}

void TvlrDADataset::CommitIfAuto(TvlrDATransaction *aTransaction)
{
    if (FAutoCommit && aTransaction && aTransaction->InTransaction())
        aTransaction->CommitRetaining();
}

int TvlrDADataset::InternalPost(bool aInserting, int aRow, const QVector<QVariant> &aValues)
{
    const QVector<QVariant> old = aInserting ? QVector<QVariant>() : Row(aRow);
    // An insert compares against its own values, so unchanged fields keep what was entered.
    const QVector<QVariant> stored = StoredForm(aValues, aInserting ? aValues : old);
    const qint64 affected = RunModification(aInserting ? FSQLInsert : FSQLUpdate, stored, old,
                                            aInserting ? QStringLiteral("insertar") : QStringLiteral("actualizar"));
    // StrictUpdate requires exactly one affected row; an exception here leaves the local row as it
    // was.
    if (!aInserting && FOptions.StrictUpdate && affected != 1)
        throw EVlrError(QStringLiteral("La actualización afectó %1 registros en lugar de uno.").arg(affected));
    // The commit follows a successful statement and comes before the local rows change.
    CommitIfAuto(FCommand->Transaction());
    if (aInserting) {
        // The position is clamped, so aRow 10 in a dataset of 5 rows appends at row 5; FStride
        // empty slots are opened, then filled.
        const int row = std::clamp(aRow, 0, InternalRecordCount());
        FRows.insert(row * FStride, FStride, QVariant());
        SetRow(row, stored);
        return row;
    }
    SetRow(aRow, stored);
    return aRow;
}

void TvlrDADataset::SetRow(int aRow, const QVector<QVariant> &aValues)
{
    // Missing trailing values are written as null.
    for (qsizetype i = 0; i < FStride; ++i)
        FRows[aRow * FStride + i] = aValues.value(i);
}

void TvlrDADataset::InternalDelete(int aRow)
{
    const QVector<QVariant> values = Row(aRow);
    const qint64 affected = RunModification(FSQLDelete, values, values, QStringLiteral("eliminar"));
    if (FOptions.StrictUpdate && affected != 1)
        throw EVlrError(QStringLiteral("La eliminación afectó %1 registros en lugar de uno.").arg(affected));
    CommitIfAuto(FCommand->Transaction());
    // The local row goes only after the server delete succeeded, since a failure throws first.
    FRows.remove(aRow * FStride, FStride);
}

bool TvlrDADataset::RefreshRecord()
{
    const int row = RecNo() - 1;
    // Returns false when closed, with no current record, or without refresh SQL.
    if (!Active() || row < 0 || IsBlank(FSQLRefresh))
        return false;
    CheckConnection();
    TvlrDATransaction *transaction = ActiveTransaction(FUpdateTransaction ? FUpdateTransaction : FTransaction);
    FbStatement statement(FConnection->Attachment(), transaction->Handle());
    statement.prepare(Text(FSQLRefresh));
    const QVector<QVariant> current = Row(row);
    // Both plain and OLD_ parameters read the current row.
    for (const QString &name : statement.paramNames())
        statement.setParam(name, ValueForParameter(name, current, current));
    statement.execute();
    // No row back leaves the record as it was and returns false.
    if (!statement.fetch())
        return false;
    const QVector<FbColumn> &columns = statement.columns();
    for (int i = 0; i < columns.size(); ++i) {
        const QString name = columns.at(i).alias.isEmpty() ? columns.at(i).name : columns.at(i).alias;
        // Columns are matched to fields by name; a column without a field is ignored.
        if (const TField *field = FindField(name))
            FRows[row * FStride + field->Index()] = statement.storedValue(i);
    }
    statement.closeCursor();
    // Raises a record change so bound controls reread the refreshed values.
    DataEvent(deRecordChange);
    return true;
}

void TvlrDADataset::RunHook(TDataSetHook aHook)
{
    switch (aHook) {
    case TDataSetHook::BeforeOpen:
        TDataSet::RunHook(aHook);
        if (FDefaultValuesVlr)
            FDefaultValuesBuffer->CheckLoadDefaults();
        return;
    case TDataSetHook::AfterOpen:
        TDataSet::RunHook(aHook);
        if (FDefaultValuesVlr)
            FDefaultValuesBuffer->LoadDefaults();
        return;
    case TDataSetHook::BeforeClose:
        TDataSet::RunHook(aHook);
        if (FDefaultValuesVlr)
            FDefaultValuesBuffer->GuardaDefaults();
        return;
    case TDataSetHook::AfterPost:
        // The refresh runs before the base hook, so AfterPost handlers see the refreshed row.
        if (FRefreshAfterPost && !IsBlank(FSQLRefresh) && Active())
            RefreshRecord();
        TDataSet::RunHook(aHook);
        return;
    case TDataSetHook::AfterScroll:
        // Older screens filled calculated values from the filter handler on every scroll.
        if (FLegacyFilterRecord && OnFilterRecord() && RecordCount() > 0) {
            bool accept = true;
            // The handler runs only for its side effects; the accept value it sets is not used.
            OnFilterRecord()(*this, accept);
        }
        TDataSet::RunHook(aHook);
        return;
    default:
        TDataSet::RunHook(aHook);
        return;
    }
}
