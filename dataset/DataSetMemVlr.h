#pragma once

#include "DataSetVlr.h"

// A dataset whose records live in memory. Its fields are defined with AddField before Open and
// stay defined after Close; the records stay too.
class TMemDataSet : public TDataSet
{
    Q_OBJECT

public:
    explicit TMemDataSet(QObject *aParent = nullptr);

    // Replaces every record; only while closed.
    void SetRows(const QVector<QVector<QVariant>> &aRows);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override;
    QVariant InternalGetValue(int aRow, int aFieldIndex) const override;
    int InternalPost(bool aInserting, int aRow, const QVector<QVariant> &aValues) override;
    void InternalDelete(int aRow) override;

private:
    QVector<QVector<QVariant>> FRows;
};
