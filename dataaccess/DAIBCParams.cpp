/*
 * Implements named, typed query parameters and the list that owns them. Each TvlrDAParam keeps one
 * QVariant, and its typed readers convert that value when asked. TvlrDAParams owns its items
 * through unique pointers and finds them by name, ignoring letter case. ParseSQL rebuilds the list
 * from a SQL text and carries over the values of names already present. BindTo then copies each
 * value into a prepared FbStatement by name.
 */
#include "DAIBCParams.h"

#include "VlrError.h"

#include <QIODevice>

TvlrDAParam::TvlrDAParam(const QString &aName, TFieldType aDataType, TParamType aParamType)
    : FName(aName)
    , FDataType(aDataType)
    , FParamType(aParamType)
{
}

// An FbDecimal value is returned as it is and a null value gives a default FbDecimal. Any other
// value goes through its text, so text that FbDecimal cannot parse throws EVlrError.
FbDecimal TvlrDAParam::AsBCD() const
{
    if (FValue.metaType() == QMetaType::fromType<FbDecimal>())
        return FValue.value<FbDecimal>();
    FbDecimal result;
    if (FValue.isNull())
        return result;
    if (!FbDecimal::fromString(FValue.toString(), result))
        throw EVlrError(QStringLiteral("'%1' is not a valid BCD value").arg(FValue.toString()));
    return result;
}

QDate TvlrDAParam::AsDate() const
{
    // A QDateTime value gives its date part, so a parameter set with SetAsDateTime still reads as
    // a date; other types convert through QVariant.
    if (FValue.metaType() == QMetaType::fromType<QDateTime>())
        return FValue.toDateTime().date();
    return FValue.toDate();
}

QTime TvlrDAParam::AsTime() const
{
    // A QDateTime value gives its time part; other types convert through QVariant.
    if (FValue.metaType() == QMetaType::fromType<QDateTime>())
        return FValue.toDateTime().time();
    return FValue.toTime();
}

QByteArray TvlrDAParam::AsIbBlob() const
{
    // Byte arrays come back unchanged; any other value, a null one included, is turned into text
    // and returned as its UTF-8 bytes.
    if (FValue.metaType() == QMetaType::fromType<QByteArray>())
        return FValue.toByteArray();
    return FValue.toString().toUtf8();
}

void TvlrDAParam::LoadFromStream(QIODevice &value)
{
    // A seekable device is rewound so the read starts at its first byte; readAll then takes
    // everything up to the end.
    if (!value.isSequential())
        value.seek(0);
    SetAsIbBlob(value.readAll());
}

void TvlrDAParam::SaveToStream(QIODevice &value) const
{
    const QByteArray content = AsIbBlob();
    // A short write raises the device's error text; whatever bytes were already written stay
    // written.
    if (value.write(content) != content.size())
        throw EVlrError(value.errorString());
}

void TvlrDAParam::Assign(const TvlrDAParam &source)
{
    if (&source == this)
        return;
    FName = source.FName;
    FDataType = source.FDataType;
    FParamType = source.FParamType;
    FValue = source.FValue;
}

TvlrDAParams::TvlrDAParams(QObject *Owner)
    : QObject(Owner)
{
}

TvlrDAParams::~TvlrDAParams() = default;

TvlrDAParam *TvlrDAParams::Items(int Index) const
{
    // SetItems and Vars go through this check too, so every index accessor raises the same error.
    if (Index < 0 || Index >= Count())
        throw EVlrError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[Index].get();
}

void TvlrDAParams::SetItems(int Index, const TvlrDAParam &Value)
{
    Items(Index)->Assign(Value);
}

TvlrDAParam *TvlrDAParams::FindParam(const QString &Value) const
{
    for (const auto &item : FItems)
        if (item->Name().compare(Value, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TvlrDAParam *TvlrDAParams::ParamByName(const QString &Value) const
{
    TvlrDAParam *param = FindParam(Value);
    if (!param)
        throw EVlrError(QStringLiteral("Parameter '%1' not found").arg(Value));
    return param;
}

TvlrDAParam *TvlrDAParams::Add(const QString &aName, TFieldType aDataType, TParamType aParamType)
{
    // Duplicate names are accepted; FindParam and ParamByName then return the first of them.
    FItems.push_back(std::make_unique<TvlrDAParam>(aName, aDataType, aParamType));
    return FItems.back().get();
}

void TvlrDAParams::Remove(TvlrDAParam *aParam)
{
    // A pointer that is not in the list is ignored. A pointer that is found is destroyed with its
    // item, so the caller's pointer dangles afterwards.
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->get() == aParam) {
            FItems.erase(it);
            return;
        }
    }
}

void TvlrDAParams::Clear()
{
    FItems.clear();
}

void TvlrDAParams::Assign(const TvlrDAParams &source)
{
    if (&source == this)
        return;
    // Every item is rebuilt as an independent copy, so pointers taken from the old items are no
    // longer valid.
    FItems.clear();
    for (const auto &item : source.FItems) {
        auto copy = std::make_unique<TvlrDAParam>();
        copy->Assign(*item);
        FItems.push_back(std::move(copy));
    }
}

void TvlrDAParams::ParseSQL(const QString &sql)
{
    QStringList names;
    // Only the list of names is used; the converted SQL text is thrown away.
    FbStatement::convertNamedParameters(sql, names);
    std::vector<std::unique_ptr<TvlrDAParam>> items;
    for (const QString &name : std::as_const(names)) {
        bool seen = false;
        // Only the new list is searched, so a name written twice in the SQL (":id" and ":ID")
        // gives one item.
        for (const auto &item : items)
            seen = seen || item->Name().compare(name, Qt::CaseInsensitive) == 0;
        if (seen)
            continue;
        auto param = std::make_unique<TvlrDAParam>(name);
        // An item of the same name in the old list passes on its type, direction and value, and
        // the spelling then comes from the SQL. For example, an old "Id" holding 5 and a marker
        // ":id" give an item "ID" holding 5, because unquoted names come back uppercased.
        if (TvlrDAParam *old = FindParam(name)) {
            param->Assign(*old);
            param->SetName(name);
        }
        items.push_back(std::move(param));
    }
    // Items whose names no longer appear in the SQL are dropped together with the old list.
    FItems = std::move(items);
}

void TvlrDAParams::BindTo(FbStatement &statement) const
{
    // The names come from the statement's distinct-name list. A "?" marker named by its position,
    // such as "0", therefore also needs an item of that name.
    for (const QString &name : statement.paramNames())
        statement.setParam(name, ParamByName(name)->Value());
}
