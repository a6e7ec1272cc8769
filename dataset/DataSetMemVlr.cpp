/*
 * Keeps a dataset's records in memory as rows of variants and serves them to TDataSet through its
 * Internal methods. The base class tracks the current row and the edit buffer, and passes row
 * indexes to InternalPost and InternalDelete. SetRows loads rows only while closed and converts
 * each cell to its field's type. InternalOpen then pads or trims every row to the current field
 * count.
 */
#include "DataSetMemVlr.h"

#include "VlrError.h"

#include <algorithm>

TMemDataSet::TMemDataSet(QObject *aParent)
    : TDataSet(aParent)
{
}

void TMemDataSet::SetRows(const QVector<QVector<QVariant>> &aRows)
{
    if (Active())
        throw EVlrError(QStringLiteral("No es posible realizar esta operación en un conjunto de datos abierto."));
    FRows.clear();
    for (const QVector<QVariant> &row : aRows) {
        // Each stored row has one cell per field. Extra input cells are ignored and missing ones
        // stay null.
        QVector<QVariant> stored(FieldCount());
        for (int i = 0; i < FieldCount() && i < row.size(); ++i) {
            bool ok = false;
            stored[i] = TField::ConvertValue(Fields(i)->DataType(), row.at(i), &ok);
            // A cell that does not convert throws, leaving FRows holding only the rows stored so
            // far.
            if (!ok)
                throw EVlrError(QStringLiteral("'%1' no es un valor válido para el campo '%2'.")
                                    .arg(row.at(i).toString(), Fields(i)->DisplayLabel()));
        }
        FRows.append(stored);
    }
}

void TMemDataSet::InternalOpen()
{
    for (QVector<QVariant> &row : FRows)
        row.resize(FieldCount());
}

void TMemDataSet::InternalClose()
{
}

int TMemDataSet::InternalRecordCount() const
{
    return static_cast<int>(FRows.size());
}

QVariant TMemDataSet::InternalGetValue(int aRow, int aFieldIndex) const
{
    if (aRow < 0 || aRow >= FRows.size())
        return QVariant();
    return FRows.at(aRow).value(aFieldIndex);
}

int TMemDataSet::InternalPost(bool aInserting, int aRow, const QVector<QVariant> &aValues)
{
    if (aInserting) {
        // An insert position past the end appends. For example, with 3 rows a requested row of 5
        // is clamped to 3.
        const int row = std::clamp(aRow, 0, static_cast<int>(FRows.size()));
        FRows.insert(row, aValues);
        return row;
    }
    FRows[aRow] = aValues;
    return aRow;
}

void TMemDataSet::InternalDelete(int aRow)
{
    FRows.removeAt(aRow);
}
