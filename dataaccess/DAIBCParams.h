#pragma once

// Query parameters of the suite's SQL commands and datasets: TvlrDAParam (one named, typed value,
// with blob content loadable from a stream) and TvlrDAParams (the ordered, owning collection).
// A command binds its prepared FbStatement from its collection with TvlrDAParams::BindTo.

#include "DataSetVlr.h"
#include "FbClient.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QIODevice;

enum TParamType : int { ptUnknown = 0, ptInput = 1, ptOutput = 2, ptInputOutput = 3, ptResult = 4 };

class TvlrDAParams;

class TvlrDAParam
{
public:
    explicit TvlrDAParam(const QString &aName = QString(), TFieldType aDataType = ftUnknown,
                         TParamType aParamType = ptInput);

    QString Name() const { return FName; }
    void SetName(const QString &aName) { FName = aName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType aDataType) { FDataType = aDataType; }
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType aParamType) { FParamType = aParamType; }

    // The value as bound: QString for text and memo, QByteArray for blobs, FbDecimal for BCD, ...
    // Assigning a value keeps the declared data type; the typed setters below set it.
    QVariant Value() const { return FValue; }
    void SetValue(const QVariant &aValue) { FValue = aValue; }
    bool IsNull() const { return FValue.isNull(); }
    void Clear() { FValue = QVariant(); }

    QString AsString() const { return FValue.toString(); }
    void SetAsString(const QString &aValue) { Set(ftString, aValue); }
    int AsInteger() const { return FValue.toInt(); }
    void SetAsInteger(int aValue) { Set(ftInteger, aValue); }
    qlonglong AsLargeInt() const { return FValue.toLongLong(); }
    void SetAsLargeInt(qlonglong aValue) { Set(ftLargeint, aValue); }
    double AsFloat() const { return FValue.toDouble(); }
    void SetAsFloat(double aValue) { Set(ftFloat, aValue); }
    // Exact decimal: an FbDecimal value, or any value converted from its text ("12.50").
    FbDecimal AsBCD() const;
    void SetAsBCD(const FbDecimal &aValue) { Set(ftBCD, QVariant::fromValue(aValue)); }
    bool AsBoolean() const { return FValue.toBool(); }
    void SetAsBoolean(bool aValue) { Set(ftBoolean, aValue); }
    QDate AsDate() const;
    void SetAsDate(const QDate &aValue) { Set(ftDate, aValue); }
    QTime AsTime() const;
    void SetAsTime(const QTime &aValue) { Set(ftTime, aValue); }
    QDateTime AsDateTime() const { return FValue.toDateTime(); }
    void SetAsDateTime(const QDateTime &aValue) { Set(ftDateTime, aValue); }
    QString AsMemo() const { return FValue.toString(); }
    void SetAsMemo(const QString &aValue) { Set(ftMemo, aValue); }

    // The binary (blob) content: the bytes of the value (a text value as UTF-8).
    QByteArray AsIbBlob() const;
    void SetAsIbBlob(const QByteArray &aValue) { Set(ftBlob, aValue); }
    QByteArray AsBlob() const { return AsIbBlob(); }
    void SetAsBlob(const QByteArray &aValue) { SetAsIbBlob(aValue); }

    // The whole content of the stream, from its first byte whatever its current position, becomes
    // the blob content, byte for byte. A stream that cannot seek is read from where it stands.
    void LoadFromStream(QIODevice &value);
    // Writes the blob content at the stream's current position.
    void SaveToStream(QIODevice &value) const;

    void Assign(const TvlrDAParam &source);

private:
    void Set(TFieldType aDataType, const QVariant &aValue)
    {
        FDataType = aDataType;
        FValue = aValue;
    }

    QString FName;
    TFieldType FDataType;
    TParamType FParamType;
    QVariant FValue;
};

class TvlrDAParams : public QObject
{
    Q_OBJECT
public:
    explicit TvlrDAParams(QObject *Owner = nullptr);
    ~TvlrDAParams() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    // The item at that index; an index outside the list raises the list-index error.
    TvlrDAParam *Items(int Index) const;
    void SetItems(int Index, const TvlrDAParam &Value);   // copies name, type and value into the item
    TvlrDAParam *Vars(int Index) const { return Items(Index); }
    void SetVars(int Index, const TvlrDAParam &Value) { SetItems(Index, Value); }
    TvlrDAParam *ByName(const QString &Value) const { return ParamByName(Value); }
    void SetByName(const QString &Value, const TvlrDAParam &Param) { Q_UNUSED(Value); Q_UNUSED(Param); }

    // Name lookup ignores letter case. ParamByName raises "Parameter 'X' not found" when missing.
    TvlrDAParam *ParamByName(const QString &Value) const;
    TvlrDAParam *FindParam(const QString &Value) const;

    TvlrDAParam *Add(const QString &aName, TFieldType aDataType = ftUnknown, TParamType aParamType = ptInput);
    void Remove(TvlrDAParam *aParam);
    void Clear();
    void Assign(const TvlrDAParams &source);

    // Rebuilds the list from the ":NAME" markers of a SQL text (one item per distinct name, in order
    // of first appearance); an item whose name was already in the list keeps its type and value.
    void ParseSQL(const QString &sql);
    // Sets every parameter of a prepared statement from the item of the same name; a statement
    // parameter without item raises the not-found error.
    void BindTo(FbStatement &statement) const;

private:
    std::vector<std::unique_ptr<TvlrDAParam>> FItems;
};
