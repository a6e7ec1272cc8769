#pragma once

#include "BcdVlr.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TDataLink;

// Field types. The numbers are fixed: the kit stores and compares them as integers.
enum TFieldType : int {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftVariant = 32,
    ftInterface = 33,
    ftIDispatch = 34,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftFMTBcd = 37,
    ftFixedWideChar = 38,
    ftWideMemo = 39,
};

enum TDataSetState : int {
    dsInactive = 0,
    dsBrowse = 1,
    dsEdit = 2,
    dsInsert = 3,
};

// What a dataset tells the links of its data sources.
enum TDataEvent : int {
    deFieldChange = 0,
    deRecordChange = 1,
    deDataSetChange = 2,
    deDataSetScroll = 3,
    deLayoutChange = 4,
    deUpdateRecord = 5,
    deUpdateState = 6,
    deCheckBrowseMode = 7,
    dePropertyChange = 8,
    deFieldListChange = 9,
    deFocusControl = 10,
};

enum TLocateOption : int {
    loCaseInsensitive = 0x1,
    loPartialKey = 0x2,
};
using TLocateOptions = int;

// One column of a dataset. Owned by its dataset; reads and writes the dataset's current record.
class TField
{
public:
    TField(TDataSet *aDataSet, const QString &aFieldName, TFieldType aDataType, int aSize);

    TDataSet *DataSet() const { return FDataSet; }
    QString FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    // Characters of a string field; decimals of a BCD field (0 there: as many as a value brings).
    int Size() const { return FSize; }
    // Digits of a BCD field: 4, 9 or 18 say it is held in 16, 32 or 64 bits, which bound its values;
    // 0 is taken as 18.
    int Precision() const { return FPrecision; }
    void SetPrecision(int aPrecision) { FPrecision = aPrecision; }
    // The most characters a value of a string field holds: its size; 0 when there is no limit
    // (other types, no size, memos).
    int MaxLength() const;
    int Index() const;

    // The caption a grid or a message shows; the field name unless set.
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString &aLabel) { FDisplayLabel = aLabel; }
    // In characters; derived from the type and size unless set.
    int DisplayWidth() const;
    void SetDisplayWidth(int aWidth) { FDisplayWidth = aWidth; }

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool aReadOnly) { FReadOnly = aReadOnly; }
    bool Required() const { return FRequired; }
    void SetRequired(bool aRequired) { FRequired = aRequired; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool aVisible) { FVisible = aVisible; }
    // A server-side default: a literal ('text', a number) is applied to a new record, anything
    // else is left for the server to evaluate.
    QString DefaultExpression() const { return FDefaultExpression; }
    void SetDefaultExpression(const QString &aExpression) { FDefaultExpression = aExpression; }

    // The value of the current record; null for an empty dataset.
    QVariant Value() const;
    // Converts to the field's type, cutting a string to MaxLength; raises EVlrError when the
    // dataset is not editing, the field is read-only or the value does not convert.
    void SetValue(const QVariant &aValue);
    bool IsNull() const { return Value().isNull(); }
    void Clear() { SetValue(QVariant()); }

    // Text in the process number format ("." decimal point, no grouping); a BCD value shows every
    // digit of its scale.
    QString AsString() const;
    // The text AsString gives for a value of this field.
    QString TextOf(const QVariant &aValue) const;
    void SetAsString(const QString &aText);
    qint64 AsLargeInt() const;
    int AsInteger() const { return static_cast<int>(AsLargeInt()); }
    double AsFloat() const;
    bool AsBoolean() const;
    // The exact decimal of a number field (a double through its shortest form).
    TBcd AsBcd() const;
    void SetAsBcd(const TBcd &aValue) { SetValue(QVariant::fromValue(aValue)); }
    // Currency: an exact decimal with four decimals.
    TBcd AsCurrency() const;
    void SetAsCurrency(const TBcd &aValue) { SetAsBcd(aValue); }

    // Whether a typed character can belong to a value of this type.
    bool IsValidChar(QChar aChar) const;
    bool CanModify() const;

    static bool IsIntegerType(TFieldType aType);
    static bool IsFloatType(TFieldType aType);
    static bool IsStringType(TFieldType aType);
    static bool IsBcdType(TFieldType aType) { return aType == ftBCD || aType == ftFMTBcd; }
    // Converts to the storage form of aType; ok is false when the value does not fit.
    static QVariant ConvertValue(TFieldType aType, const QVariant &aValue, bool *aOk);
    // A converted value as this field keeps it: a string cut to MaxLength, never between the two
    // halves of a surrogate pair; a decimal brought to the field's scale. aOk (when given) is false
    // for a decimal outside what the field holds.
    QVariant FitValue(const QVariant &aValue, bool *aOk = nullptr) const;

private:
    TDataSet *FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    int FPrecision = 0;
    QString FDisplayLabel;
    int FDisplayWidth = 0;
    bool FReadOnly = false;
    bool FRequired = false;
    bool FVisible = true;
    QString FDefaultExpression;
};

// The moments a dataset lets its user (and its subclasses) act on.
enum class TDataSetHook {
    BeforeOpen,
    AfterOpen,
    BeforeClose,
    AfterClose,
    BeforeEdit,
    AfterEdit,
    BeforeInsert,
    AfterInsert,
    OnNewRecord,
    BeforePost,
    AfterPost,
    BeforeCancel,
    AfterCancel,
    BeforeDelete,
    AfterDelete,
    BeforeScroll,
    AfterScroll,
};

// A cursor over records with one current record, edited through a buffer. Storage is the
// subclass's: it fills the field list, gives values by row and keeps posted rows.
class TDataSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
    using THandler = std::function<void(TDataSet &)>;
    // Decides whether the current record belongs to the view (aAccept starts true).
    using TFilterRecordHandler = std::function<void(TDataSet &, bool &aAccept)>;

    explicit TDataSet(QObject *aParent = nullptr);
    ~TDataSet() override;

    void Open();
    void Close();
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool aActive);
    TDataSetState State() const { return FState; }

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool aReadOnly) { FReadOnly = aReadOnly; }
    bool CanModify() const { return !FReadOnly; }

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField *Fields(int aIndex) const;
    TField *FindField(const QString &aFieldName) const;
    // Raises EVlrError for an unknown name.
    TField *FieldByName(const QString &aFieldName) const;
    // Defines a field; only while the dataset is closed.
    TField *AddField(const QString &aFieldName, TFieldType aDataType, int aSize = 0);
    void ClearFields();

    int RecordCount() const;
    // The stored value of a row (0-based) without moving the cursor, for views that show many rows;
    // null outside the rows or fields.
    QVariant RowValue(int aRow, int aFieldIndex) const;
    bool IsEmpty() const { return RecordCount() == 0; }
    // 1-based position of the current record; 0 when there is none or a new one is edited.
    int RecNo() const;
    void SetRecNo(int aRecNo);
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int aDistance);

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts a modified edit, cancels an unmodified one.
    void CheckBrowseMode();
    // Asks the links to write their pending changes into the fields.
    void UpdateRecord();
    void AppendRecord(const QVariantList &aValues);

    // aKeyFields are separated by ";"; aKeyValues is a list when there are several.
    bool Locate(const QString &aKeyFields, const QVariant &aKeyValues, TLocateOptions aOptions = 0);

    bool Modified() const { return FModified; }
    void RecordModified(bool aValue) { FModified = aValue; }

    void SetHandler(TDataSetHook aHook, THandler aHandler);
    // Kept for the datasets that call it; the records shown are not filtered by it here.
    const TFilterRecordHandler &OnFilterRecord() const { return FOnFilterRecord; }
    void SetOnFilterRecord(TFilterRecordHandler aHandler) { FOnFilterRecord = std::move(aHandler); }

    // Sends a data event to every data source's links.
    void DataEvent(TDataEvent aEvent, TField *aField = nullptr, int aDistance = 0);

signals:
    void StateChanged(TDataSetState aState);

protected:
    // Storage of the subclass. Rows are 0-based. Both run while the dataset is inactive, so they
    // may define or clear the fields.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual int InternalRecordCount() const = 0;
    virtual QVariant InternalGetValue(int aRow, int aFieldIndex) const = 0;
    // Stores the buffer; aRow is where a new record goes (RecordCount() appends). Returns the row
    // the record has now. Raises EVlrError to refuse it.
    virtual int InternalPost(bool aInserting, int aRow, const QVector<QVariant> &aValues) = 0;
    virtual void InternalDelete(int aRow) = 0;
    // The first row from 0 on whose stored value of a field aMatch accepts, -1 when none. aMatch gets
    // the row and the value InternalGetValue would give; storage that holds those values overrides
    // this to hand them over in place, so that a search over many rows copies none of them.
    using TRowMatch = std::function<bool(int aRow, const QVariant &aValue)>;
    virtual int InternalFindRow(int aFieldIndex, const TRowMatch &aMatch) const;

    // Runs the user's handler of aHook; subclasses add their own steps around it.
    virtual void RunHook(TDataSetHook aHook);

    // While a record is edited: whether the field was given a value other than the one it was read
    // (or created) with. A post stores the others exactly as read.
    bool FieldChanged(int aFieldIndex) const { return FChanged.value(aFieldIndex, false); }

private:
    friend class TField;
    friend class TDataSource;

    QVariant CurrentValue(int aFieldIndex) const;
    void SetFieldValue(TField *aField, const QVariant &aValue);
    void SetState(TDataSetState aState);
    void CheckActive() const;
    void BeginEditBuffer(bool aNew);
    void BeginInsert(bool aAppend);
    void ApplyDefaults();
    void MoveTo(int aRow);
    struct TLocateKey;
    static bool CellMatches(const TLocateKey &aKey, const QVariant &aCell, TLocateOptions aOptions);

    std::vector<std::unique_ptr<TField>> FFields;
    QList<TDataSource *> FDataSources;
    TDataSetState FState = dsInactive;
    bool FReadOnly = false;
    bool FModified = false;
    bool FBof = true;
    bool FEof = true;
    int FCurrent = -1;       // current row, -1 when empty
    int FInsertRow = -1;     // where an inserted record goes
    QVector<QVariant> FBuffer;
    QVector<QVariant> FOriginal;  // the buffer as the edit began
    QVector<bool> FChanged;
    std::vector<THandler> FHandlers;
    TFilterRecordHandler FOnFilterRecord;
};

// Connects data-aware controls (through their links) to one dataset.
class TDataSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool AutoEdit READ AutoEdit WRITE SetAutoEdit)

public:
    explicit TDataSource(QObject *aParent = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet *aDataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aEnabled);
    // Typing into a browsing control starts editing the record.
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool aAutoEdit) { FAutoEdit = aAutoEdit; }
    // The dataset's state, inactive while disabled or without a dataset.
    TDataSetState State() const;
    // Puts a browsing dataset into edit mode when AutoEdit allows it.
    void Edit();

signals:
    void StateChange();
    void DataChange(TField *aField);

private:
    friend class TDataSet;
    friend class TDataLink;

    void NotifyDataEvent(TDataEvent aEvent, TField *aField, int aDistance);
    void DataSetDestroyed();
    void AddLink(TDataLink *aLink);
    void RemoveLink(TDataLink *aLink);
    // Tells the links (as a state event) when the state they see changes.
    void UpdateState();

    TDataSet *FDataSet = nullptr;
    QList<TDataLink *> FLinks;
    TDataSetState FLastState = dsInactive;
    bool FEnabled = true;
    bool FAutoEdit = true;
};
