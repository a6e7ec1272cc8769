/*
 * Implements fields, datasets and data sources. TField converts, fits and formats values of its
 * type. TDataSet keeps a current row, a browse, edit or insert state and an edit buffer over
 * storage that a subclass exposes through its Internal methods. Edits go through SetFieldValue
 * into FBuffer, and Post hands the buffer to InternalPost before returning to browse. State
 * changes and moves are broadcast as data events through each attached TDataSource to its links,
 * with user hooks run around each step in a fixed order. First, Last, MoveBy, SetRecNo and Locate
 * call CheckBrowseMode first, so a pending edit is posted or cancelled before the cursor moves.
 */
#include "DataSetVlr.h"

#include "DataLinkVlr.h"
#include "FormatSettings.h"
#include "VlrError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kNotEditing = QStringLiteral("El conjunto de datos no está en modo de edición o inserción.");
const QString kClosed = QStringLiteral("No es posible realizar esta operación en un conjunto de datos cerrado.");
const QString kOpen = QStringLiteral("No es posible realizar esta operación en un conjunto de datos abierto.");
const QString kReadOnlyDataSet = QStringLiteral("No es posible modificar un conjunto de datos de solo lectura.");
const QString kEmpty = QStringLiteral("No es posible realizar esta operación en un conjunto de datos vacío.");

const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");
const QString kDateTimeFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");

// Edit and insert are the two states in which field values come from FBuffer instead of the
// storage.
bool IsEditMode(TDataSetState aState)
{
    return aState == dsEdit || aState == dsInsert;
}

// Text in the process number format; "." is also accepted whatever the separator is.
bool ParseNumber(QString aText, double *aValue)
{
    aText = aText.trimmed();
    const QChar separator = FormatSettings().DecimalSeparator;
    if (separator != u'.')
        aText.replace(separator, u'.');
    bool ok = false;
    *aValue = aText.toDouble(&ok);
    // Text that parses to infinity or NaN is refused.
    return ok && std::isfinite(*aValue);
}

// Whether a value set equals the value read. A double field over a NUMERIC column reads a decimal
// and is set with doubles: the same double is the same value.
bool SameValue(const QVariant &aSet, const QVariant &aRead)
{
    // Null matches only null, so clearing a field that had a value counts as a change.
    if (aSet.isNull() || aRead.isNull())
        return aSet.isNull() && aRead.isNull();
    if (aRead.metaType() == QMetaType::fromType<TBcd>() && aSet.typeId() == QMetaType::Double)
        return aRead.value<TBcd>().toDouble() == aSet.toDouble();
    // Otherwise the types must agree as well as the values: an int 1 set over a stored qint64 1
    // counts as a change.
    return aSet.metaType() == aRead.metaType() && aSet == aRead;
}

// Gives the inclusive bounds each integer field type accepts. It returns false for any other type,
// which sends ConvertValue on to its later branches.
bool IntegerRange(TFieldType aType, qint64 *aMin, qint64 *aMax)
{
    switch (aType) {
    case ftSmallint: *aMin = -32768; *aMax = 32767; return true;
    case ftWord: *aMin = 0; *aMax = 65535; return true;
    case ftInteger:
    case ftAutoInc: *aMin = std::numeric_limits<qint32>::min(); *aMax = std::numeric_limits<qint32>::max(); return true;
    case ftLargeint: *aMin = std::numeric_limits<qint64>::min(); *aMax = std::numeric_limits<qint64>::max(); return true;
    default: return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet *aDataSet, const QString &aFieldName, TFieldType aDataType, int aSize)
    : FDataSet(aDataSet)
    , FFieldName(aFieldName)
    , FDataType(aDataType)
    , FSize(aSize)
{
}

// Finds this field's position with a linear search and returns -1 when the dataset does not list
// it. Every Value and SetValue call goes through it.
int TField::Index() const
{
    for (int i = 0; i < FDataSet->FieldCount(); ++i)
        if (FDataSet->Fields(i) == this)
            return i;
    return -1;
}

// An explicit width wins. Otherwise the width comes from the type: a string field of size 30 is 30
// wide, and an unsized one is 20.
int TField::DisplayWidth() const
{
    if (FDisplayWidth > 0)
        return FDisplayWidth;
    switch (FDataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar: return FSize > 0 ? FSize : 20;
    case ftSmallint: return 6;
    case ftWord: return 5;
    case ftInteger:
    case ftAutoInc: return 11;
    case ftLargeint: return 20;
    case ftBoolean: return 5;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime:
    case ftTimeStamp: return 19;
    default: return 10;
    }
}

// Only the four fixed-size text types with a positive size have a limit. A result of 0 means
// unlimited, and FitValue then leaves the text alone.
int TField::MaxLength() const
{
    const bool sized = FDataType == ftString || FDataType == ftFixedChar || FDataType == ftWideString
        || FDataType == ftFixedWideChar;
    return sized && FSize > 0 ? FSize : 0;
}

// Makes a converted value fit the column. A decimal is rescaled to the field's scale and checked
// against the integer that holds it, and text is cut to MaxLength. Only the decimal case can
// report failure through aOk.
QVariant TField::FitValue(const QVariant &aValue, bool *aOk) const
{
    if (aOk)
        *aOk = true;
    if (IsBcdType(FDataType) && aValue.metaType() == QMetaType::fromType<TBcd>()) {
        const TBcd decimal = aValue.value<TBcd>();
        TBcd fitted;
        // The precision says which integer holds the column: its range is what the server takes.
        const qint64 limit = FPrecision > 0 && FPrecision <= 4 ? std::numeric_limits<qint16>::max()
            : FPrecision > 4 && FPrecision <= 9                ? std::numeric_limits<qint32>::max()
                                                               : std::numeric_limits<qint64>::max();
        // FSize serves as the scale. With precision 4 and size 2, 123.45 gives a value of 12345
        // and fits, while 400.00 gives 40000, over the 16-bit limit, and fails.
        const bool fits = decimal.rescaled(FSize > 0 ? FSize : decimal.scale, fitted)
            && fitted.value <= limit && fitted.value >= -limit - 1;
        if (aOk)
            *aOk = fits;
        return fits ? QVariant::fromValue(fitted) : QVariant();
    }
    const int limit = MaxLength();
    // Non-text values, nulls and fields without a length limit pass through unchanged.
    if (limit <= 0 || aValue.isNull() || aValue.typeId() != QMetaType::QString)
        return aValue;
    QString text = aValue.toString();
    if (text.size() <= limit)
        return aValue;
    text.truncate(limit);
    // Cutting can split a surrogate pair, so a trailing lone high half is dropped. For example,
    // with a limit of 5, text whose 5th and 6th units form one emoji keeps 4 units.
    if (text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

// Reads through the dataset, so it sees the edit buffer while editing and the current row
// otherwise.
QVariant TField::Value() const
{
    return FDataSet->CurrentValue(Index());
}

// All checks and conversion happen in TDataSet::SetFieldValue, which throws outside edit mode.
void TField::SetValue(const QVariant &aValue)
{
    FDataSet->SetFieldValue(this, aValue);
}

QString TField::AsString() const
{
    return TextOf(Value());
}

// Formats a value for display with the process decimal separator and fixed date and time patterns.
// Null and invalid values give an empty string.
QString TField::TextOf(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return QString();
    if (value.metaType() == QMetaType::fromType<TBcd>()) {
        QString text = static_cast<const TBcd *>(value.constData())->toString();
        const QChar separator = FormatSettings().DecimalSeparator;
        if (separator != u'.')
            text.replace(u'.', separator);
        return text;
    }
    if (IsFloatType(FDataType)) {
        // Uses 15 significant digits in 'g' form, so 0.1 shows as 0.1 rather than its binary
        // expansion, and 1e20 shows in exponent form.
        QString text = QString::number(value.toDouble(), 'g', 15);
        const QChar separator = FormatSettings().DecimalSeparator;
        if (separator != u'.')
            text.replace(u'.', separator);
        return text;
    }
    switch (FDataType) {
    // Booleans read as the English words, which ConvertValue accepts back.
    case ftBoolean: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ftDate: return value.toDate().toString(kDateFormat);
    case ftTime: return value.toTime().toString(kTimeFormat);
    case ftDateTime:
    case ftTimeStamp: return value.toDateTime().toString(kDateTimeFormat);
    default: return value.toString();
    }
}

void TField::SetAsString(const QString &aText)
{
    // An empty text clears a non-text field to null instead of failing conversion, while a text
    // field stores the empty string.
    if (aText.isEmpty() && !IsStringType(FDataType)) {
        SetValue(QVariant());
        return;
    }
    SetValue(aText);
}

// Null reads as 0, and a value that does not convert to a 64-bit integer throws. A double converts
// by half-to-even rounding, so 2.5 gives 2.
qint64 TField::AsLargeInt() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    bool ok = false;
    const QVariant converted = ConvertValue(ftLargeint, value, &ok);
    if (!ok)
        throw EVlrError(QStringLiteral("'%1' no es un valor entero válido.").arg(AsString()));
    return converted.toLongLong();
}

double TField::AsFloat() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0.0;
    bool ok = false;
    const QVariant converted = ConvertValue(ftFloat, value, &ok);
    if (!ok)
        throw EVlrError(QStringLiteral("'%1' no es un valor de punto flotante válido.").arg(AsString()));
    return converted.toDouble();
}

// Null is false. Text must be one of the words ConvertValue knows, and anything else throws.
bool TField::AsBoolean() const
{
    const QVariant value = Value();
    if (value.isNull())
        return false;
    bool ok = false;
    const QVariant converted = ConvertValue(ftBoolean, value, &ok);
    if (!ok)
        throw EVlrError(QStringLiteral("'%1' no es un valor lógico válido.").arg(AsString()));
    return converted.toBool();
}

TBcd TField::AsBcd() const
{
    const QVariant value = Value();
    if (value.isNull())
        return TBcd();
    bool ok = false;
    const QVariant converted = ConvertValue(ftBCD, value, &ok);
    if (!ok)
        throw EVlrError(QStringLiteral("'%1' no es un valor BCD válido.").arg(AsString()));
    return converted.value<TBcd>();
}

// A currency value is the decimal rescaled to 4 places; a value that cannot be rescaled throws.
TBcd TField::AsCurrency() const
{
    TBcd currency;
    if (!AsBcd().rescaled(4, currency))
        throw EVlrError(QStringLiteral("'%1' no es un valor de moneda válido.").arg(AsString()));
    return currency;
}

// Filters single keystrokes. Integer fields take digits and signs, floating types also take an
// exponent letter and the decimal separator, and other types take any character. The order of the
// characters is not checked.
bool TField::IsValidChar(QChar aChar) const
{
    const bool digitOrSign = (aChar >= u'0' && aChar <= u'9') || aChar == u'+' || aChar == u'-';
    if (IsIntegerType(FDataType))
        return digitOrSign;
    if (IsFloatType(FDataType))
        return digitOrSign || aChar == u'E' || aChar == u'e' || aChar == FormatSettings().DecimalSeparator;
    return true;
}

bool TField::CanModify() const
{
    return !FReadOnly && FDataSet->CanModify();
}

bool TField::IsIntegerType(TFieldType aType)
{
    return aType == ftSmallint || aType == ftInteger || aType == ftWord || aType == ftAutoInc
        || aType == ftLargeint;
}

bool TField::IsFloatType(TFieldType aType)
{
    return aType == ftFloat || aType == ftCurrency || aType == ftBCD || aType == ftFMTBcd;
}

bool TField::IsStringType(TFieldType aType)
{
    return aType == ftString || aType == ftFixedChar || aType == ftWideString || aType == ftFixedWideChar
        || aType == ftMemo || aType == ftFmtMemo || aType == ftWideMemo;
}

// Brings a variant to the representation of a field type, setting aOk false and returning null
// when it cannot. Null or invalid input gives a successful null. Text is read in the process
// formats, and dates and times also in ISO form.
QVariant TField::ConvertValue(TFieldType aType, const QVariant &aValue, bool *aOk)
{
    *aOk = true;
    if (aValue.isNull() || !aValue.isValid())
        return QVariant();
    const bool isText = aValue.typeId() == QMetaType::QString;

    // Any value becomes text for the text types, so these never fail.
    if (IsStringType(aType))
        return aValue.toString();

    qint64 minimum = 0;
    qint64 maximum = 0;
    if (IntegerRange(aType, &minimum, &maximum)) {
        qint64 number = 0;
        if (isText) {
            // Text must be a whole integer, so "12.0" fails.
            number = aValue.toString().trimmed().toLongLong(aOk);
        } else if (aValue.typeId() == QMetaType::Double || aValue.typeId() == QMetaType::Float) {
            const double real = aValue.toDouble();
            // Halves to even, the suite's rounding.
            const double rounded = std::nearbyint(real);
            *aOk = std::isfinite(real) && rounded >= -9.2e18 && rounded <= 9.2e18;
            number = *aOk ? static_cast<qint64>(rounded) : 0;
        } else {
            // Other types use QVariant's own conversion, so a bool gives 0 or 1.
            number = aValue.toLongLong(aOk);
        }
        // A value out of range for the type fails, such as 40000 for ftSmallint.
        if (!*aOk || number < minimum || number > maximum) {
            *aOk = false;
            return QVariant();
        }
        if (aType == ftLargeint)
            return QVariant::fromValue<qint64>(number);
        // Narrower integer types are stored as int whatever their width.
        return QVariant::fromValue<int>(static_cast<int>(number));
    }

    if (TField::IsBcdType(aType)) {
        TBcd decimal;
        if (aValue.metaType() == QMetaType::fromType<TBcd>()) {
            // An incoming decimal is kept as is; FitValue later rescales it to the field's scale.
            decimal = aValue.value<TBcd>();
        } else if (isText) {
            QString text = aValue.toString().trimmed();
            const QChar separator = FormatSettings().DecimalSeparator;
            if (separator != u'.')
                text.replace(separator, u'.');
            *aOk = TBcd::fromString(text, decimal);
        } else if (aValue.typeId() == QMetaType::Double || aValue.typeId() == QMetaType::Float) {
            *aOk = TBcd::fromDouble(aValue.toDouble(), -1, decimal);
        } else {
            // Other values become the integer value of a default-constructed decimal, and fail
            // when they do not convert to an integer.
            decimal.value = aValue.toLongLong(aOk);
        }
        if (!*aOk)
            return QVariant();
        return QVariant::fromValue(decimal);
    }

    // Floating types that IsBcdType did not claim end here as a double.
    if (IsFloatType(aType)) {
        double number = 0.0;
        if (isText)
            *aOk = ParseNumber(aValue.toString(), &number);
        else
            number = aValue.toDouble(aOk);
        if (!*aOk || !std::isfinite(number)) {
            *aOk = false;
            return QVariant();
        }
        return QVariant::fromValue<double>(number);
    }

    switch (aType) {
    case ftBoolean: {
        // Non-text values follow QVariant's bool conversion.
        if (!isText)
            return aValue.toBool();
        const QString text = aValue.toString().trimmed().toLower();
        // Matching is done after trimming and lowercasing, and accepts English and Spanish words
        // and 1 or 0.
        if (text == u"true" || text == u"t" || text == u"1" || text == u"verdadero")
            return true;
        if (text == u"false" || text == u"f" || text == u"0" || text == u"falso")
            return false;
        *aOk = false;
        return QVariant();
    }
    case ftDate: {
        // The process pattern dd/MM/yyyy is tried first and ISO yyyy-MM-dd second.
        QDate date = isText ? QDate::fromString(aValue.toString().trimmed(), kDateFormat) : aValue.toDate();
        if (!date.isValid() && isText)
            date = QDate::fromString(aValue.toString().trimmed(), Qt::ISODate);
        *aOk = date.isValid();
        return *aOk ? QVariant(date) : QVariant();
    }
    case ftTime: {
        QTime time = isText ? QTime::fromString(aValue.toString().trimmed(), kTimeFormat) : aValue.toTime();
        if (!time.isValid() && isText)
            time = QTime::fromString(aValue.toString().trimmed(), Qt::ISODate);
        *aOk = time.isValid();
        return *aOk ? QVariant(time) : QVariant();
    }
    case ftDateTime:
    case ftTimeStamp: {
        QDateTime moment;
        if (isText) {
            const QString text = aValue.toString().trimmed();
            // Three text forms are tried in turn: full date and time, a date alone taken at
            // midnight, then ISO.
            moment = QDateTime::fromString(text, kDateTimeFormat);
            if (!moment.isValid())
                moment = QDateTime(QDate::fromString(text, kDateFormat), QTime(0, 0));
            if (!moment.isValid())
                moment = QDateTime::fromString(text, Qt::ISODate);
        } else {
            moment = aValue.toDateTime();
        }
        *aOk = moment.isValid();
        return *aOk ? QVariant(moment) : QVariant();
    }
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        // Binary types keep their bytes.
        return aValue.toByteArray();
    default:
        // Any other type passes the value through untouched.
        return aValue;
    }
}

// ---------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(QObject *aParent)
    : QObject(aParent)
    , FHandlers(static_cast<size_t>(TDataSetHook::AfterScroll) + 1)
{
}

TDataSet::~TDataSet()
{
    // The subclass's storage is gone already: no virtual call from here on.
    FState = dsInactive;
    FCurrent = -1;
    FBuffer.clear();
    // The list is copied and cleared before the sources are told, so a source's own cleanup finds
    // nothing of this dataset's list to remove.
    const QList<TDataSource *> sources = FDataSources;
    FDataSources.clear();
    for (TDataSource *source : sources)
        source->DataSetDestroyed();
}

void TDataSet::SetHandler(TDataSetHook aHook, THandler aHandler)
{
    // FHandlers has one slot per hook up to AfterScroll, sized in the constructor. An empty
    // handler clears the hook.
    FHandlers[static_cast<size_t>(aHook)] = std::move(aHandler);
}

void TDataSet::RunHook(TDataSetHook aHook)
{
    const THandler &handler = FHandlers[static_cast<size_t>(aHook)];
    if (handler)
        handler(*this);
}

void TDataSet::DataEvent(TDataEvent aEvent, TField *aField, int aDistance)
{
    // Iterates over a copy and skips sources removed meanwhile, so a handler that detaches a
    // source cannot break the loop.
    const QList<TDataSource *> sources = FDataSources;
    for (TDataSource *source : sources)
        if (FDataSources.contains(source))
            source->NotifyDataEvent(aEvent, aField, aDistance);
}

// Each real state change clears FModified and is broadcast as deUpdateState before the signal.
// Setting the same state again sends nothing.
void TDataSet::SetState(TDataSetState aState)
{
    if (FState == aState)
        return;
    FState = aState;
    FModified = false;
    DataEvent(deUpdateState);
    emit StateChanged(aState);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EVlrError(kClosed);
}

void TDataSet::SetActive(bool aActive)
{
    if (aActive)
        Open();
    else
        Close();
}

// Runs in this order: BeforeOpen, storage open, cursor on the first record, state to browse, then
// AfterOpen and AfterScroll. With no records the cursor is -1 and both Bof and Eof are set.
void TDataSet::Open()
{
    if (Active())
        return;
    RunHook(TDataSetHook::BeforeOpen);
    InternalOpen();
    FCurrent = InternalRecordCount() > 0 ? 0 : -1;
    FBof = true;
    FEof = FCurrent < 0;
    FBuffer.clear();
    SetState(dsBrowse);
    RunHook(TDataSetHook::AfterOpen);
    RunHook(TDataSetHook::AfterScroll);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    RunHook(TDataSetHook::BeforeClose);
    FBuffer.clear();
    FCurrent = -1;
    FBof = FEof = true;
    // Links let go of the fields before the storage (and possibly the fields) goes away.
    SetState(dsInactive);
    InternalClose();
    RunHook(TDataSetHook::AfterClose);
}

TField *TDataSet::Fields(int aIndex) const
{
    // A bad index throws instead of returning null.
    if (aIndex < 0 || aIndex >= FieldCount())
        throw EVlrError(QStringLiteral("Índice de campo fuera de rango: %1.").arg(aIndex));
    return FFields[static_cast<size_t>(aIndex)].get();
}

TField *TDataSet::FindField(const QString &aFieldName) const
{
    // Names compare case-insensitively, so AddField refuses "ID" when "id" exists.
    for (const auto &field : FFields)
        if (field->FieldName().compare(aFieldName, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &aFieldName) const
{
    TField *field = FindField(aFieldName);
    if (!field)
        throw EVlrError(QStringLiteral("No se encontró el campo '%1'.").arg(aFieldName));
    return field;
}

// Works only while closed. Names must be non-empty and unique ignoring case. The dataset owns each
// field, so the returned pointer lives until ClearFields or destruction.
TField *TDataSet::AddField(const QString &aFieldName, TFieldType aDataType, int aSize)
{
    if (Active())
        throw EVlrError(kOpen);
    if (aFieldName.isEmpty() || FindField(aFieldName))
        throw EVlrError(QStringLiteral("El campo '%1' ya existe o no tiene nombre.").arg(aFieldName));
    FFields.push_back(std::make_unique<TField>(this, aFieldName, aDataType, aSize));
    return FFields.back().get();
}

void TDataSet::ClearFields()
{
    if (Active())
        throw EVlrError(kOpen);
    FFields.clear();
}

QVariant TDataSet::RowValue(int aRow, int aFieldIndex) const
{
    // A closed dataset or an out-of-range row or field reads as null rather than throwing.
    if (!Active() || aRow < 0 || aRow >= InternalRecordCount() || aFieldIndex < 0 || aFieldIndex >= FieldCount())
        return QVariant();
    return InternalGetValue(aRow, aFieldIndex);
}

int TDataSet::RecordCount() const
{
    return Active() ? InternalRecordCount() : 0;
}

int TDataSet::RecNo() const
{
    // RecNo is 1-based. It is 0 while closed, with no current row, or while inserting, because the
    // new record has no position yet.
    if (!Active() || FState == dsInsert || FCurrent < 0)
        return 0;
    return FCurrent + 1;
}

void TDataSet::SetRecNo(int aRecNo)
{
    CheckBrowseMode();
    // Numbers outside 1..RecordCount, or equal to the current record, change nothing beyond the
    // CheckBrowseMode above.
    if (aRecNo >= 1 && aRecNo <= RecordCount() && aRecNo - 1 != FCurrent)
        MoveTo(aRecNo - 1);
}

QVariant TDataSet::CurrentValue(int aFieldIndex) const
{
    if (aFieldIndex < 0)
        return QVariant();
    // In edit mode the buffer is the record, including fields never touched, because
    // BeginEditBuffer filled it.
    if (IsEditMode(FState))
        return FBuffer.value(aFieldIndex);
    if (!Active() || FCurrent < 0)
        return QVariant();
    return InternalGetValue(FCurrent, aFieldIndex);
}

void TDataSet::SetFieldValue(TField *aField, const QVariant &aValue)
{
    if (!IsEditMode(FState))
        throw EVlrError(kNotEditing);
    if (aField->ReadOnly())
        throw EVlrError(QStringLiteral("El campo '%1' no puede modificarse.").arg(aField->DisplayLabel()));
    bool ok = false;
    const QVariant converted = TField::ConvertValue(aField->DataType(), aValue, &ok);
    // Converts first and fits second. Either failing throws with the caller's value in the message
    // and leaves the buffer unchanged.
    const QVariant fitted = ok ? aField->FitValue(converted, &ok) : QVariant();
    if (!ok)
        throw EVlrError(QStringLiteral("'%1' no es un valor válido para el campo '%2'.")
                            .arg(aValue.toString(), aField->DisplayLabel()));
    const int index = aField->Index();
    FBuffer[index] = fitted;
    // Written back as it was read (an edit control does that on leaving): the stored value stays.
    FChanged[index] = !SameValue(fitted, FOriginal.at(index));
    // FModified is set even when the value equals the original, and CheckBrowseMode uses it to
    // decide between Post and Cancel.
    FModified = true;
    // deFieldChange carries the field so that links bound to it can reload.
    DataEvent(deFieldChange, aField);
}

// Fills the buffer from the current row for an edit, or with nulls for a new record. A copy goes
// into FOriginal so SetFieldValue can tell real changes apart.
void TDataSet::BeginEditBuffer(bool aNew)
{
    FBuffer = QVector<QVariant>(FieldCount());
    if (!aNew && FCurrent >= 0)
        for (int i = 0; i < FieldCount(); ++i)
            FBuffer[i] = InternalGetValue(FCurrent, i);
    FOriginal = FBuffer;
    FChanged = QVector<bool>(FieldCount(), false);
}

// Applies only literal defaults: a quoted string with doubled quotes unescaped, or a number. For
// example, 'it''s' gives it's and 12.5 gives 12.5. Any other expression, or a literal that fails
// to convert or fit, is skipped.
void TDataSet::ApplyDefaults()
{
    for (int i = 0; i < FieldCount(); ++i) {
        const TField *field = Fields(i);
        const QString expression = field->DefaultExpression().trimmed();
        if (expression.isEmpty())
            continue;
        QVariant literal;
        if (expression.size() >= 2 && expression.startsWith(u'\'') && expression.endsWith(u'\'')) {
            literal = expression.mid(1, expression.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        } else {
            bool isNumber = false;
            // The number test uses the C format, so only a dot counts as a decimal point here;
            // ConvertValue also accepts the dot afterwards.
            expression.toDouble(&isNumber);
            if (!isNumber)
                continue; // evaluated by the server
            literal = expression;
        }
        bool ok = false;
        const QVariant converted = TField::ConvertValue(field->DataType(), literal, &ok);
        const QVariant fitted = ok ? field->FitValue(converted, &ok) : QVariant();
        if (ok)
            FBuffer[i] = fitted;
    }
}

// Links receive a signed distance, so moving from row 2 to row 5 sends 3. Bof and Eof are cleared
// here, and MoveBy sets them again when it reaches an end.
void TDataSet::MoveTo(int aRow)
{
    RunHook(TDataSetHook::BeforeScroll);
    const int distance = aRow - FCurrent;
    FCurrent = aRow;
    FBof = false;
    FEof = false;
    DataEvent(deDataSetScroll, nullptr, distance);
    RunHook(TDataSetHook::AfterScroll);
}

void TDataSet::First()
{
    CheckBrowseMode();
    RunHook(TDataSetHook::BeforeScroll);
    FCurrent = RecordCount() > 0 ? 0 : -1;
    FBof = true;
    FEof = FCurrent < 0;
    // Sends deDataSetChange rather than a scroll, and sets Bof even when records exist.
    DataEvent(deDataSetChange);
    RunHook(TDataSetHook::AfterScroll);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    RunHook(TDataSetHook::BeforeScroll);
    // With no records FCurrent becomes -1 and both flags end up set.
    FCurrent = RecordCount() - 1;
    FEof = true;
    FBof = FCurrent < 0;
    DataEvent(deDataSetChange);
    RunHook(TDataSetHook::AfterScroll);
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// Clamps the target to the records and returns how far the cursor actually moved. On the 8th of 10
// records (index 7), MoveBy(5) clamps to index 9, returns 2 and sets Eof.
int TDataSet::MoveBy(int aDistance)
{
    CheckBrowseMode();
    const int count = RecordCount();
    // A zero distance moves nothing, and an empty dataset only sets both flags.
    if (aDistance == 0 || count == 0) {
        if (count == 0)
            FBof = FEof = true;
        return 0;
    }
    const int target = std::clamp(FCurrent + aDistance, 0, count - 1);
    const int moved = target - FCurrent;
    // At an end nothing scrolls, so no hooks or scroll event run; only the flag below is set.
    if (moved != 0)
        MoveTo(target);
    if (moved != aDistance) {
        // Ran into an end of the records.
        if (aDistance > 0)
            FEof = true;
        else
            FBof = true;
    }
    return moved;
}

void TDataSet::Edit()
{
    // Calling Edit while already editing or inserting does nothing. On an empty dataset it starts
    // an insert, so editing yields a new record.
    if (IsEditMode(FState))
        return;
    CheckActive();
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    if (!CanModify())
        throw EVlrError(kReadOnlyDataSet);
    RunHook(TDataSetHook::BeforeEdit);
    BeginEditBuffer(false);
    SetState(dsEdit);
    // deRecordChange follows the state change so links see dsEdit when they reload.
    DataEvent(deRecordChange);
    RunHook(TDataSetHook::AfterEdit);
}

void TDataSet::Insert()
{
    BeginInsert(false);
}

void TDataSet::Append()
{
    BeginInsert(true);
}

// Insert places the new record at the current row, or row 0 when there is none; Append places it
// past the last. The position is only kept in FInsertRow and takes effect in InternalPost.
void TDataSet::BeginInsert(bool aAppend)
{
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        throw EVlrError(kReadOnlyDataSet);
    RunHook(TDataSetHook::BeforeInsert);
    RunHook(TDataSetHook::BeforeScroll);
    FInsertRow = aAppend ? RecordCount() : std::max(FCurrent, 0);
    BeginEditBuffer(true);
    ApplyDefaults();
    SetState(dsInsert);
    RunHook(TDataSetHook::OnNewRecord);
    // FModified is cleared after OnNewRecord, so defaults and values the handler sets do not alone
    // make CheckBrowseMode post the record; it is cancelled unless something else changes it.
    FModified = false;
    DataEvent(deDataSetChange);
    RunHook(TDataSetHook::AfterInsert);
    RunHook(TDataSetHook::AfterScroll);
}

// Lets each link write its pending control value into the buffer through deUpdateRecord, and
// throws outside edit mode.
void TDataSet::UpdateRecord()
{
    if (!IsEditMode(FState))
        throw EVlrError(kNotEditing);
    DataEvent(deUpdateRecord);
}

// Runs in this order: links flush, BeforePost, the required check, then storage. A throwing
// BeforePost handler or a missing required value leaves the record in edit mode.
void TDataSet::Post()
{
    UpdateRecord();
    RunHook(TDataSetHook::BeforePost);
    for (int i = 0; i < FieldCount(); ++i) {
        const TField *field = Fields(i);
        // Read-only fields are not checked, as SetFieldValue refuses to set them.
        if (field->Required() && !field->ReadOnly() && FBuffer.value(i).isNull())
            throw EVlrError(QStringLiteral("El campo '%1' requiere un valor.").arg(field->DisplayLabel()));
    }
    const bool inserting = FState == dsInsert;
    // Storage returns the row where the record ended up, and that row becomes current.
    const int row = InternalPost(inserting, inserting ? FInsertRow : FCurrent, FBuffer);
    FCurrent = row;
    FBuffer.clear();
    FBof = FEof = false;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    RunHook(TDataSetHook::AfterPost);
}

// Drops the buffer. After a cancelled insert the cursor stays where it was, clamped when it lies
// past the end.
void TDataSet::Cancel()
{
    if (!IsEditMode(FState))
        return;
    RunHook(TDataSetHook::BeforeCancel);
    FBuffer.clear();
    if (FCurrent >= RecordCount())
        FCurrent = RecordCount() - 1;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    RunHook(TDataSetHook::AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting a record still being inserted only cancels it.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        throw EVlrError(kEmpty);
    if (!CanModify())
        throw EVlrError(kReadOnlyDataSet);
    DataEvent(deCheckBrowseMode);
    RunHook(TDataSetHook::BeforeDelete);
    RunHook(TDataSetHook::BeforeScroll);
    InternalDelete(FCurrent);
    FBuffer.clear();
    const int count = RecordCount();
    // The cursor keeps its index and moves back one only when the last row was deleted; deleting
    // index 4 of 5 leaves index 3 current.
    if (FCurrent >= count)
        FCurrent = count - 1;
    // Bof also holds when the dataset became empty and FCurrent is -1.
    FBof = FCurrent <= 0;
    FEof = count == 0;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    RunHook(TDataSetHook::AfterDelete);
    RunHook(TDataSetHook::AfterScroll);
}

// Throws when closed. Otherwise links get deCheckBrowseMode, then a pending edit is flushed and is
// posted when modified or cancelled when not.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (!IsEditMode(FState))
        return;
    UpdateRecord();
    if (FModified)
        Post();
    else
        Cancel();
}

// Appends, then sets values in field order, ignoring extra values. Any failure cancels the new
// record before rethrowing, so the dataset returns to browse mode.
void TDataSet::AppendRecord(const QVariantList &aValues)
{
    Append();
    try {
        for (int i = 0; i < aValues.size() && i < FieldCount(); ++i)
            Fields(i)->SetValue(aValues.at(i));
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

namespace {

// QString::startsWith ignoring case, with the ASCII letters the keys mostly hold compared without
// case folding: a type-ahead runs this over every record.
bool StartsWithIgnoringCase(QStringView aText, QStringView aPrefix)
{
    if (aText.size() < aPrefix.size())
        return false;
    const char16_t *text = aText.utf16();
    const char16_t *prefix = aPrefix.utf16();
    for (qsizetype i = 0; i < aPrefix.size(); ++i) {
        const char16_t a = text[i];
        const char16_t b = prefix[i];
        if (a == b)
            continue;
        // If either character is outside ASCII, the rest of the comparison goes to Qt.
        if ((a | b) >= 0x80) {
            // Folding beyond ASCII (a Kelvin sign is a k) is Qt's, from the pair a surrogate starts.
            const qsizetype from = i > 0 && QChar::isHighSurrogate(text[i - 1]) ? i - 1 : i;
            return aText.mid(from).startsWith(aPrefix.mid(from), Qt::CaseInsensitive);
        }
        // ASCII letters fold by adding 32, so 'K' (75) becomes 'k' (107).
        const char16_t lowerA = (a >= 'A' && a <= 'Z') ? char16_t(a + 32) : a;
        const char16_t lowerB = (b >= 'A' && b <= 'Z') ? char16_t(b + 32) : b;
        if (lowerA != lowerB)
            return false;
    }
    return true;
}

} // namespace

// One key field of a Locate, with its key brought once to what each cell is compared with.
struct TDataSet::TLocateKey
{
    const TField *Field = nullptr;
    bool NullKey = false;        // only a null cell matches
    bool Text = false;           // compared as text
    QString Wanted;              // the key's text
    bool Converted = false;      // the key converts to the field's type
    QVariant Value;              // the key in the field's type
};

// Null keys match only null cells, and null cells match no other key. Text keys compare as text
// under the options. Other keys need a successful conversion and then compare as values, with
// decimals compared exactly.
bool TDataSet::CellMatches(const TLocateKey &aKey, const QVariant &aCell, TLocateOptions aOptions)
{
    if (aKey.NullKey)
        return aCell.isNull();
    if (aCell.isNull())
        return false;
    if (aKey.Text) {
        const Qt::CaseSensitivity sensitivity =
            (aOptions & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // Read in place: a copy would touch every row's text.
        QString converted;
        const QString &text = aCell.typeId() == QMetaType::QString
            ? *static_cast<const QString *>(aCell.constData())
            : (converted = aCell.toString());
        if ((aOptions & (loPartialKey | loCaseInsensitive)) == (loPartialKey | loCaseInsensitive))
            return StartsWithIgnoringCase(text, aKey.Wanted);
        return (aOptions & loPartialKey) ? text.startsWith(aKey.Wanted, sensitivity)
                                         : text.compare(aKey.Wanted, sensitivity) == 0;
    }
    // A key that did not convert to the field's type matches nothing.
    if (!aKey.Converted)
        return false;
    const TFieldType type = aKey.Field->DataType();
    if (TField::IsBcdType(type)) {
        // Exact: the stored value may be a decimal at the field's scale or a double.
        bool cellOk = false;
        const QVariant stored = TField::ConvertValue(type, aCell, &cellOk);
        return cellOk && stored.value<TBcd>() == aKey.Value.value<TBcd>();
    }
    // QVariant::compare compares numbers across types, so an int key matches a stored qint64 with
    // the same value.
    return QVariant::compare(aCell, aKey.Value) == QPartialOrdering::Equivalent;
}

// Returns the first row, scanning from row 0, whose cell satisfies aMatch, or -1 when none does.
int TDataSet::InternalFindRow(int aFieldIndex, const TRowMatch &aMatch) const
{
    const int count = InternalRecordCount();
    for (int row = 0; row < count; ++row)
        if (aMatch(row, InternalGetValue(row, aFieldIndex)))
            return row;
    return -1;
}

// Key fields are separated by semicolons, and an unknown name throws. The cursor moves only when a
// different row matches. Nothing matching returns false and leaves the cursor unchanged.
bool TDataSet::Locate(const QString &aKeyFields, const QVariant &aKeyValues, TLocateOptions aOptions)
{
    CheckBrowseMode();
    QList<TField *> fields;
    for (const QString &name : aKeyFields.split(u';', Qt::SkipEmptyParts))
        fields.append(FieldByName(name.trimmed()));
    if (fields.isEmpty())
        return false;
    QVariantList values;
    // A single field takes a non-list value as its key. Otherwise toList is used, missing entries
    // become null keys, and a non-list value for several fields gives an empty list and so
    // all-null keys.
    if (fields.size() == 1 && aKeyValues.typeId() != QMetaType::QVariantList)
        values.append(aKeyValues);
    else
        values = aKeyValues.toList();
    std::vector<TLocateKey> keys(static_cast<size_t>(fields.size()));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        TLocateKey &key = keys[static_cast<size_t>(i)];
        const QVariant value = values.value(i);
        key.Field = fields.at(i);
        key.NullKey = value.isNull() || !value.isValid();
        key.Text = TField::IsStringType(key.Field->DataType());
        if (key.NullKey)
            continue;
        if (key.Text)
            key.Wanted = value.toString();
        else
            key.Value = TField::ConvertValue(key.Field->DataType(), value, &key.Converted);
    }
    if (!Active())
        return false;
    // The first field is read in place over every row; the others only where it matches.
    const int row = InternalFindRow(keys.front().Field->Index(), [&](int aRow, const QVariant &aCell) {
        if (!CellMatches(keys.front(), aCell, aOptions))
            return false;
        for (size_t i = 1; i < keys.size(); ++i)
            if (!CellMatches(keys[i], InternalGetValue(aRow, keys[i].Field->Index()), aOptions))
                return false;
        return true;
    });
    if (row < 0)
        return false;
    if (row != FCurrent)
        MoveTo(row);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(QObject *aParent)
    : QObject(aParent)
{
}

// Detaches from the dataset, then tells each link from a cleared copy of the list, so links that
// remove themselves do not disturb it.
TDataSource::~TDataSource()
{
    if (FDataSet)
        FDataSet->FDataSources.removeAll(this);
    FDataSet = nullptr;
    const QList<TDataLink *> links = FLinks;
    FLinks.clear();
    for (TDataLink *link : links)
        link->DataSourceDestroyed();
}

void TDataSource::SetDataSet(TDataSet *aDataSet)
{
    if (FDataSet == aDataSet)
        return;
    // Moves this source's registration from the old dataset's list to the new one, then recomputes
    // the state, which notifies links only when it differs.
    if (FDataSet)
        FDataSet->FDataSources.removeAll(this);
    FDataSet = aDataSet;
    if (FDataSet)
        FDataSet->FDataSources.append(this);
    UpdateState();
    // Another open dataset in the same state: the links look their fields up again.
    if (State() != dsInactive)
        NotifyDataEvent(deLayoutChange, nullptr, 0);
}

void TDataSource::SetEnabled(bool aEnabled)
{
    if (FEnabled == aEnabled)
        return;
    FEnabled = aEnabled;
    UpdateState();
}

TDataSetState TDataSource::State() const
{
    // A disabled source, or one without a dataset, reports inactive, which hides every other event
    // from its links.
    return FDataSet && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::Edit()
{
    // A dataset that cannot be changed simply stays browsing; the link then reports that it is not
    // editing and the control takes back what was typed.
    if (FAutoEdit && State() == dsBrowse && FDataSet->CanModify())
        FDataSet->Edit();
}

void TDataSource::UpdateState()
{
    // Notifies only on a real change of the shown state, compared with FLastState. It iterates
    // over a copy and skips links removed by earlier handlers.
    const TDataSetState state = State();
    if (state == FLastState)
        return;
    FLastState = state;
    const QList<TDataLink *> links = FLinks;
    for (TDataLink *link : links)
        if (FLinks.contains(link))
            link->DataEvent(deUpdateState, nullptr, 0);
    emit StateChange();
}

void TDataSource::NotifyDataEvent(TDataEvent aEvent, TField *aField, int aDistance)
{
    // deUpdateState becomes a state recomputation. Other events are dropped while inactive, passed
    // to each link otherwise, and record, scroll and layout events are also emitted as DataChange,
    // with the field given only for deFieldChange.
    if (aEvent == deUpdateState) {
        UpdateState();
        return;
    }
    if (State() == dsInactive)
        return;
    const QList<TDataLink *> links = FLinks;
    for (TDataLink *link : links)
        if (FLinks.contains(link))
            link->DataEvent(aEvent, aField, aDistance);
    switch (aEvent) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        emit DataChange(aEvent == deFieldChange ? aField : nullptr);
        break;
    default:
        break;
    }
}

void TDataSource::DataSetDestroyed()
{
    // Called by the dataset's destructor, which has already cleared its own source list, so there
    // is nothing to remove.
    FDataSet = nullptr;
    UpdateState();
}

void TDataSource::AddLink(TDataLink *aLink)
{
    // Duplicates are ignored, so a link is notified once per event.
    if (!FLinks.contains(aLink))
        FLinks.append(aLink);
}

void TDataSource::RemoveLink(TDataLink *aLink)
{
    FLinks.removeAll(aLink);
}
