// Firebird's own employee sample, built with isql-fb from the firebird3.0-examples script: every
// table, view and selectable procedure read through the query dataset is compared value by value
// with isql-fb's listing of it, and an edit of one column of a row of each table leaves every other
// column of that row as isql-fb saw it before.
//
// The embedded engine lets one process at a time open a database file, so the dataset's connection
// is closed whenever isql-fb runs.
#include "../support/ErrorMessage.h"
#include "DAIBCDataSet.h"
#include "DAIBCDatabase.h"
#include "FbClient.h"
#include "VlrError.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// isql-fb's list mode puts each value at this column, after the padded column name.
constexpr int kListValueColumn = 32;

struct TRelation
{
    QString Name;
    bool IsTable = false;
};

// The selectable procedures of the sample that return rows, with arguments that find some.
const QStringList kProcedureCalls{"ALL_LANGS", "ORG_CHART", "DEPT_BUDGET('100')", "SUB_TOT_BUDGET('100')",
                                  "GET_EMP_PROJ(4)", "GET_EMP_PROJ(8)", "MAIL_LABEL(1001)", "MAIL_LABEL(1012)",
                                  "SHOW_LANGS('Eng', 3, 'USA')"};

bool IsBlobField(const TField *aField)
{
    const TFieldType type = aField->DataType();
    return type == ftMemo || type == ftWideMemo || type == ftBlob || type == ftFmtMemo;
}

QString RightTrimmed(QString aText)
{
    while (!aText.isEmpty() && aText.back() == u' ')
        aText.chop(1);
    return aText;
}

// A value as isql-fb lists it; aShown (isql-fb's own text) gives the number of decimals of a double.
QString ListedText(const TField *aField, const QString &aShown)
{
    if (aField->IsNull())
        return QStringLiteral("<null>");
    const QVariant value = aField->Value();
    switch (aField->DataType()) {
    case ftFloat: {
        // isql-fb shows a FLOAT with 9 significant digits and a DOUBLE PRECISION with 16: the same
        // float, or the same double to the digits shown, is the same value.
        int digits = 0;
        for (const QChar c : aShown.section(u'e', 0, 0, QString::SectionCaseInsensitiveSeps))
            digits += c.isDigit() && (digits > 0 || c != u'0') ? 1 : 0;
        bool ok = false;
        const double shown = aShown.toDouble(&ok);
        if (ok && digits <= 9 && float(shown) == float(aField->AsFloat()))
            return aShown;
        const int point = aShown.indexOf(u'.');
        if (aShown.contains(u'e', Qt::CaseInsensitive) || point < 0)
            return QString::number(aField->AsFloat(), 'g', 16);
        return QString::number(aField->AsFloat(), 'f', static_cast<int>(aShown.size()) - point - 1);
    }
    case ftDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ftTime: return value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")) + u'0';
    case ftDateTime:
    case ftTimeStamp: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + u'0';
    case ftMemo:
    case ftWideMemo: {
        QString text = aField->AsString();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        while (text.endsWith(u'\n'))
            text.chop(1);
        return text;
    }
    default: return RightTrimmed(aField->AsString());
    }
}

} // namespace

class TstDataSetFbEmployee : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FPath;
    std::unique_ptr<TvlrDADatabase> FDb;

    // Runs a script with isql-fb on the sample and returns what it printed; an error fails the test.
    QString Isql(const QString &aScript, const QString &aDatabase = QString())
    {
        QFile script(FDir->filePath("script.sql"));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("<cannot write the script>");
        script.write(aScript.toUtf8());
        script.close();
        QProcess isql;
        isql.setWorkingDirectory(FDir->path());
        QStringList arguments{"-q", "-user", "SYSDBA", "-i", script.fileName()};
        if (!aDatabase.isEmpty())
            arguments << aDatabase;
        isql.start(QStringLiteral("isql-fb"), arguments);
        if (!isql.waitForFinished(60000) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0) {
            qWarning("isql-fb failed: %s %s", isql.readAllStandardError().constData(), qPrintable(isql.errorString()));
            return QStringLiteral("<isql-fb failed>");
        }
        const QByteArray errors = isql.readAllStandardError();
        if (!errors.trimmed().isEmpty()) {
            qWarning("isql-fb said: %s", errors.constData());
            return QStringLiteral("<isql-fb failed>");
        }
        return QString::fromUtf8(isql.readAllStandardOutput());
    }

    // The records of a select in isql-fb's list mode; a blob's value is its text.
    QList<QStringList> IsqlRecords(const QString &aSelect, const QStringList &aColumns, const QSet<QString> &aBlobs)
    {
        const QString output = Isql("SET LIST ON;\nSET BLOB ALL;\n" + aSelect + ";\nCOMMIT;\n", FPath);
        const QStringList lines = output.split(u'\n');
        const auto isHeader = [&](int aLine, const QString &aColumn) {
            return aLine < lines.size() && lines.at(aLine).startsWith(aColumn + u' ')
                && lines.at(aLine).size() >= kListValueColumn;
        };
        QList<QStringList> records;
        int line = 0;
        for (;;) {
            while (line < lines.size() && lines.at(line).trimmed().isEmpty())
                ++line;
            if (line >= lines.size() || aColumns.isEmpty())
                break;
            QStringList record;
            for (int column = 0; column < aColumns.size(); ++column) {
                if (!isHeader(line, aColumns.at(column)))
                    return {{QStringLiteral("<unexpected line: %1>").arg(lines.value(line))}};
                QString value = lines.at(line).mid(kListValueColumn);
                ++line;
                if (aBlobs.contains(aColumns.at(column)) && value != u"<null>") {
                    // The blob's id, then its text up to the next column's header.
                    const QString next = column + 1 < aColumns.size() ? aColumns.at(column + 1) : aColumns.at(0);
                    QStringList text;
                    while (line < lines.size() && !isHeader(line, next))
                        text << lines.at(line++);
                    while (!text.isEmpty() && text.last().isEmpty())
                        text.removeLast();
                    value = text.join(u'\n');
                }
                record << RightTrimmed(value);
            }
            records << record;
        }
        return records;
    }

    std::unique_ptr<TvlrDADataset> Query(const QString &aSQL)
    {
        auto ds = std::make_unique<TvlrDADataset>();
        ds->SetConnection(FDb.get());
        ds->SetSQL({aSQL});
        return ds;
    }

    QList<TRelation> Relations()
    {
        QList<TRelation> relations;
        auto ds = Query("SELECT TRIM(RDB$RELATION_NAME) AS NOMBRE, RDB$VIEW_BLR IS NULL AS TABLA FROM RDB$RELATIONS"
                        " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
        ds->Open();
        for (; !ds->Eof(); ds->Next())
            relations << TRelation{ds->FieldByName("NOMBRE")->AsString(), ds->FieldByName("TABLA")->AsBoolean()};
        return relations;
    }

    // The stored columns of a table, in their order: no computed ones.
    QStringList StoredColumns(const QString &aTable)
    {
        auto ds = Query("SELECT TRIM(RF.RDB$FIELD_NAME) AS NOMBRE FROM RDB$RELATION_FIELDS RF"
                        " JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
                        " WHERE RF.RDB$RELATION_NAME = :TABLA AND F.RDB$COMPUTED_BLR IS NULL"
                        " ORDER BY RF.RDB$FIELD_POSITION");
        ds->ParamByName("TABLA")->SetAsString(aTable);
        ds->Open();
        QStringList columns;
        for (; !ds->Eof(); ds->Next())
            columns << ds->FieldByName("NOMBRE")->AsString();
        return columns;
    }

    // Compares a select read through the dataset with isql-fb's listing of it; returns the number
    // of values compared, or -1 after a failure.
    int Compare(const QString &aSelect)
    {
        FDb->Open();
        auto ds = Query(aSelect);
        ds->Open();
        QStringList columns;
        QSet<QString> blobs;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            columns << ds->Fields(i)->FieldName();
            if (IsBlobField(ds->Fields(i)))
                blobs << ds->Fields(i)->FieldName();
        }
        ds.reset();
        FDb->Close();

        const QList<QStringList> listed = IsqlRecords(aSelect, columns, blobs);
        FDb->Open();
        ds = Query(aSelect);
        ds->Open();
        if (listed.size() != ds->RecordCount()) {
            qWarning("%s: isql-fb listed %d records, the dataset has %d (%s)", qPrintable(aSelect),
                     int(listed.size()), ds->RecordCount(), qPrintable(listed.value(0).join(u'|')));
            return -1;
        }
        int values = 0;
        for (int row = 0; !ds->Eof(); ds->Next(), ++row) {
            for (int i = 0; i < ds->FieldCount(); ++i) {
                const QString shown = listed.at(row).value(i);
                const QString read = ListedText(ds->Fields(i), shown);
                if (read != shown) {
                    qWarning("%s, record %d, %s: isql-fb shows \"%s\", the dataset \"%s\"", qPrintable(aSelect), row + 1,
                             qPrintable(columns.at(i)), qPrintable(shown), qPrintable(read));
                    return -1;
                }
                ++values;
            }
        }
        ds.reset();
        FDb->Close();
        return values;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsAsIsqlListsIt();
    void anEditChangesOnlyItsColumn();
};

void TstDataSetFbEmployee::initTestCase()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    QFile packed(QStringLiteral(KORNEXA_EMPLOYEE_SCRIPT));
    QVERIFY2(packed.exists(), "the employee sample's script is missing: install firebird3.0-examples");
    QProcess gunzip;
    gunzip.start(QStringLiteral("gzip"), {"-dc", packed.fileName()});
    QVERIFY(gunzip.waitForFinished(30000) && gunzip.exitCode() == 0);
    // The script creates employee.fdb in isql-fb's working folder.
    QString script = QString::fromUtf8(gunzip.readAllStandardOutput());
    QVERIFY(script.contains("create database 'employee.fdb'"));
    QCOMPARE(Isql(script), QString());
    FPath = FDir->filePath("employee.fdb");
    QVERIFY(QFile::exists(FPath));
    FDb = std::make_unique<TvlrDADatabase>();
    FDb->SetDBName(FPath);
}

void TstDataSetFbEmployee::cleanupTestCase()
{
    FDb.reset();
    FDir.reset();
}

void TstDataSetFbEmployee::readsAsIsqlListsIt()
{
    FDb->Open();
    const QList<TRelation> relations = Relations();
    FDb->Close();
    QVERIFY(relations.size() >= 11);

    QStringList selects;
    for (const TRelation &relation : relations)
        selects << "SELECT * FROM " + relation.Name;
    for (const QString &call : kProcedureCalls)
        selects << "SELECT * FROM " + call;
    int values = 0;
    for (const QString &select : selects) {
        const int compared = Compare(select);
        QVERIFY2(compared > 0, qPrintable(select));
        values += compared;
    }
    qInfo("%d values of %d selects agree with isql-fb", values, int(selects.size()));
}

void TstDataSetFbEmployee::anEditChangesOnlyItsColumn()
{
    struct TEdit
    {
        QString Table;
        QByteArray Key;
        QStringList Columns;
        QString Changed;
        QList<QStringList> Before;
    };
    QList<TEdit> edits;
    FDb->Open();
    for (const TRelation &relation : Relations())
        if (relation.IsTable)
            edits << TEdit{relation.Name, {}, StoredColumns(relation.Name), {}, {}};
    for (TEdit &edit : edits) {
        auto ds = Query("SELECT RDB$DB_KEY AS CLAVE FROM " + edit.Table);
        ds->Open();
        QVERIFY2(!ds->IsEmpty(), qPrintable(edit.Table));
        edit.Key = ds->FieldByName("CLAVE")->Value().toByteArray();
    }
    FDb->Close();

    const auto rowSelect = [](const TEdit &aEdit) {
        return "SELECT " + aEdit.Columns.join(", ") + " FROM " + aEdit.Table + " WHERE RDB$DB_KEY = X'"
            + QString::fromLatin1(aEdit.Key.toHex()) + "'";
    };
    const auto blobsOf = [&](const TEdit &aEdit) {
        FDb->Open();
        auto ds = Query(rowSelect(aEdit));
        ds->Open();
        QSet<QString> blobs;
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (IsBlobField(ds->Fields(i)))
                blobs << ds->Fields(i)->FieldName();
        ds.reset();
        FDb->Close();
        return blobs;
    };
    for (TEdit &edit : edits) {
        edit.Before = IsqlRecords(rowSelect(edit), edit.Columns, blobsOf(edit));
        QCOMPARE(edit.Before.size(), 1);
    }

    // One text column of the row changed through a dataset whose update names every stored column;
    // a column the server refuses to change (a key others refer to, a check) gives way to the next.
    FDb->Open();
    for (TEdit &edit : edits) {
        QStringList sets;
        for (const QString &column : edit.Columns)
            sets << column + " = :" + column;
        for (const QString &column : edit.Columns) {
            // Same length with one letter of another case or another digit (fits the column), else
            // a value another row holds (a key others refer to).
            QVariantList candidates;
            {
                auto ds = Query(rowSelect(edit));
                ds->Open();
                const TField *field = ds->FieldByName(column);
                if (IsBlobField(field) || field->ReadOnly() || field->IsNull())
                    continue;
                if (TField::IsStringType(field->DataType()) && !field->AsString().isEmpty()) {
                    QString changed = field->AsString();
                    const QChar last = changed.back();
                    changed.back() = last.isLower() ? last.toUpper() : last.isUpper() ? last.toLower()
                                   : last == u'0'   ? QChar(u'1')
                                                    : QChar(u'0');
                    candidates << changed;
                }
                auto others = Query("SELECT DISTINCT " + column + " FROM " + edit.Table + " WHERE " + column
                                    + " IS NOT NULL ROWS 10");
                others->Open();
                for (; !others->Eof(); others->Next())
                    if (others->Fields(0)->AsString() != field->AsString())
                        candidates << others->Fields(0)->Value();
            }
            for (const QVariant &candidate : std::as_const(candidates)) {
                auto ds = Query(rowSelect(edit));
                ds->SetSQLUpdate({"UPDATE " + edit.Table + " SET " + sets.join(", ") + " WHERE RDB$DB_KEY = X'"
                                  + QString::fromLatin1(edit.Key.toHex()) + "'"});
                ds->Open();
                ds->Edit();
                ds->FieldByName(column)->SetValue(candidate);
                const QString refused = MensajeDeError([&] {
                    ds->Post();
                    FDb->DefaultTransaction()->Commit();
                });
                if (refused == u"<no error>") {
                    edit.Changed = column;
                    break;
                }
                ds.reset();
                if (FDb->DefaultTransaction()->InTransaction())
                    FDb->DefaultTransaction()->Rollback();
            }
            if (!edit.Changed.isEmpty())
                break;
        }
        QVERIFY2(!edit.Changed.isEmpty(), qPrintable("no column of " + edit.Table + " could be changed"));
    }
    FDb->Close();

    for (const TEdit &edit : edits) {
        const QList<QStringList> after = IsqlRecords(rowSelect(edit), edit.Columns, blobsOf(edit));
        QCOMPARE(after.size(), 1);
        for (int i = 0; i < edit.Columns.size(); ++i) {
            const bool changed = edit.Columns.at(i) == edit.Changed;
            QVERIFY2((after.at(0).at(i) != edit.Before.at(0).at(i)) == changed,
                     qPrintable(QStringLiteral("%1.%2: \"%3\" became \"%4\"")
                                    .arg(edit.Table, edit.Columns.at(i), edit.Before.at(0).at(i), after.at(0).at(i))));
        }
    }
}

QTEST_GUILESS_MAIN(TstDataSetFbEmployee)
#include "tst_dataset_fb_employee.moc"
