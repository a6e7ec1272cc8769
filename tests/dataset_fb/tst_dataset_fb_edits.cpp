// What a post writes: exactly what the user changed, and every other column of the row as it was
// read, on real databases that the embedded engine creates in a temp folder.
#include "../support/ErrorMessage.h"
#include "DAIBCDataSet.h"
#include "DAIBCDatabase.h"
#include "FbClient.h"
#include "VlrError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The bytes a Windows program using the ANSI code page writes for these texts.
const QByteArray kPenaAnsi("Pe\xF1" "a \xD1" "and\xFA", 10);                 // "Peña Ñandú"
const QByteArray kEuroAnsi("\x80" " 5 \x93" "caf\xE9\x94", 10);              // "€ 5 “café”"
const QByteArray kPenaUtf8("Pe\xC3\xB1" "a", 5);                              // "Peña" as UTF-8

// Every column of MOVS but the computed one, in the order of the select.
const QStringList kColumns{"ID", "N92", "N180", "N184", "D186", "NOTAS", "TXT", "MEMO", "VACIO",
                           "VACIO_MEMO", "HORA", "MOMENTO", "FLOTANTE"};

// Fills ARR of the row of CON_ARREGLO with the values 1, 2, 3 through the client library's own calls:
// SQL has no way to write an array.
QString WriteArray(const QString &aPath)
{
    // Each client call below writes its outcome into this status vector, and the failure lambda
    // reads it right after that call.
    ISC_STATUS_ARRAY status;
    // The result is empty unless status[0] is 1 and status[1] is non-zero, the sign of a recorded
    // error. In that case it turns the first message of the vector into text with fb_interpret and
    // puts the step's name in front of it.
    const auto failure = [&status](const char *aWhat) -> QString {
        if (status[0] != 1 || status[1] == 0)
            return QString();
        char text[512];
        const ISC_STATUS *vector = status;
        fb_interpret(text, sizeof text, &vector);
        return QString::fromLatin1(aWhat) + ": " + QString::fromUtf8(text);
    };
    const QByteArray path = aPath.toUtf8();
    // The DPB holds the version byte, then the user-name tag, then the length 6, then the six
    // bytes of the name appended next. The length byte has to match the name's size. No password
    // item is added.
    std::string dpb{char(isc_dpb_version1), char(isc_dpb_user_name), 6};
    dpb += "SYSDBA";
    isc_db_handle db = 0;
    // A path length of 0 makes the client read the path as a null-terminated string.
    isc_attach_database(status, 0, path.constData(), &db, short(dpb.size()), dpb.data());
    // An attach failure returns before any transaction has started, so there is nothing to roll
    // back.
    if (QString error = failure("attach"); !error.isEmpty())
        return error;
    isc_tr_handle tr = 0;
    // This starts a transaction on the one attachment with an empty parameter block, so the
    // client's default transaction parameters apply.
    isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
    ISC_ARRAY_DESC desc;
    char table[] = "CON_ARREGLO";
    char column[] = "ARR";
    // Fills desc with ARR's element type, dimensions and bounds from the metadata, which put_slice
    // needs. The names are writable char arrays because the call takes char pointers.
    isc_array_lookup_bounds(status, &db, &tr, table, column, &desc);
    QString error = failure("bounds");
    // The id starts at zero, so put_slice creates a new array and writes that array's id back into
    // id.
    ISC_QUAD id{};
    ISC_LONG values[3] = {1, 2, 3};
    // The slice length is in bytes: the size of the three ISC_LONG values.
    ISC_LONG length = sizeof values;
    // Each later step runs only while error is still empty, so the message returned is the one
    // from the first step that failed.
    if (error.isEmpty()) {
        isc_array_put_slice(status, &db, &tr, &id, &desc, values, &length);
        error = failure("put slice");
    }
    if (error.isEmpty()) {
        // calloc zeroes every field not set below. XSQLDA_LENGTH(1) sizes the descriptor for
        // exactly one sqlvar.
        XSQLDA *in = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(1)));
        in->version = SQLDA_VERSION1;
        in->sqln = in->sqld = 1;
        // The one parameter is an array id. The update stores the id written by put_slice into ARR
        // of every CON_ARREGLO row, and init inserts only one row.
        in->sqlvar[0].sqltype = SQL_ARRAY;
        in->sqlvar[0].sqllen = sizeof id;
        in->sqlvar[0].sqldata = reinterpret_cast<char *>(&id);
        // A statement length of 0 means the SQL is null-terminated. The statement uses dialect 3.
        isc_dsql_execute_immediate(status, &db, &tr, 0, "UPDATE CON_ARREGLO SET ARR = ?", SQL_DIALECT_V6, in);
        std::free(in);
        error = failure("update");
    }
    // The transaction commits only if every step succeeded. Otherwise the rollback drops the new
    // array, and the message already captured stays the result.
    if (error.isEmpty()) {
        isc_commit_transaction(status, &tr);
        error = failure("commit");
    } else {
        isc_rollback_transaction(status, &tr);
    }
    // Detach runs on every path that attached, after the transaction has ended. Its status is not
    // checked.
    isc_detach_database(status, &db);
    return error;
}

} // namespace

class TstDataSetFbEdits : public QObject
{
    Q_OBJECT

private:
    // cleanup resets FDb before FDir, so the database object is released before the temporary
    // folder goes away.
    std::unique_ptr<QTemporaryDir> FDir;
    // A fresh database is created by init for every test function and data row.
    std::unique_ptr<TvlrDADatabase> FDb;

    // The dataset over MOVS with an update statement that names every column.
    std::unique_ptr<TvlrDADataset> Movs(int aId)
    {
        // The select reads every column in kColumns plus the computed LARGO. The update sets every
        // column in kColumns from its field and finds the row by the ID that was read. So columns
        // the test leaves alone are still written back, and the tests check that they come back
        // exact.
        auto ds = std::make_unique<TvlrDADataset>();
        ds->SetConnection(FDb.get());
        ds->SetSQL({QStringLiteral("SELECT %1, LARGO FROM MOVS WHERE ID = %2").arg(kColumns.join(", ")).arg(aId)});
        QStringList sets;
        for (const QString &column : kColumns)
            sets << column + " = :" + column;
        ds->SetSQLUpdate({"UPDATE MOVS SET " + sets.join(", ") + " WHERE ID = :OLD_ID"});
        ds->Open();
        return ds;
    }

    // Posts and commits; the error's message, or "<no error>".
    QString PostAndCommit(TDataSet &aDataSet)
    {
        // The commit runs only if Post does not throw, and both errors reach the same returned
        // message.
        return MensajeDeError([&] {
            aDataSet.Post();
            Commit();
        });
    }

    // A value as committed, through a transaction of its own.
    QVariant Committed(const QString &aSQL)
    {
        // A second transaction sees only committed data, so changes still pending in the dataset's
        // default transaction cannot leak into the result.
        FbTransaction other(FDb->Attachment());
        other.start();
        FbStatement st(FDb->Attachment(), other);
        st.prepare(aSQL);
        st.execute();
        // A missing row becomes the text "<no row>", so a comparison fails with a readable value
        // instead of an empty variant.
        const QVariant value = st.fetch() ? st.value(0) : QVariant(QStringLiteral("<no row>"));
        st.closeCursor();
        return value;
    }

    // Every column of a row as the database holds it: numbers and times as their exact text, texts
    // as their bytes.
    QStringList RowAsStored(int aId)
    {
        // Texts are cast to OCTETS and memos to binary blobs, so they are compared as raw bytes
        // with no charset conversion. Times are shown as text followed by their extracted
        // milliseconds. Numbers become VARCHAR text, which keeps every digit of their scale.
        QStringList casts;
        // LARGO is added at the end, so a full row has kColumns.size() + 1 = 14 entries.
        for (const QString &column : kColumns + QStringList{"LARGO"}) {
            if (column == "TXT" || column == "NOTAS" || column == "VACIO")
                casts << "CAST(" + column + " AS VARCHAR(40) CHARACTER SET OCTETS)";
            else if (column == "MEMO" || column == "VACIO_MEMO")
                casts << "CAST(" + column + " AS BLOB SUB_TYPE 0)";
            else if (column == "HORA" || column == "MOMENTO")
                casts << "CAST(" + column + " AS VARCHAR(30)) || ' ' || EXTRACT(MILLISECOND FROM " + column + ")";
            else
                casts << "CAST(" + column + " AS VARCHAR(40))";
        }
        FbTransaction other(FDb->Attachment());
        other.start();
        FbStatement st(FDb->Attachment(), other);
        st.prepare("SELECT " + casts.join(", ") + " FROM MOVS WHERE ID = " + QString::number(aId));
        st.execute();
        QStringList row;
        // A missing row gives an empty list, which fails any size or equality check.
        if (!st.fetch())
            return row;
        for (int i = 0; i < st.columns().size(); ++i) {
            const QVariant value = st.value(i);
            // Byte values become space-separated hex. For example, the bytes of "cambiada" become
            // "63 61 6d 62 69 61 64 61".
            row << (value.isNull() ? QStringLiteral("<null>")
                    : value.typeId() == QMetaType::QByteArray ? QString::fromLatin1(value.toByteArray().toHex(' '))
                                                              : value.toString());
        }
        st.closeCursor();
        return row;
    }

    // Commits only when the default transaction is active, so calling it with nothing pending does
    // nothing.
    void Commit()
    {
        if (FDb->DefaultTransaction()->InTransaction())
            FDb->DefaultTransaction()->Commit();
    }

private slots:
    void init();
    void cleanup();

    void anEditKeepsTheOtherColumns_data();
    void anEditKeepsTheOtherColumns();
    void decimalsSetThroughFields_data();
    void decimalsSetThroughFields();
    void decimalsShowEveryDigitOfTheirScale();
    void doubleFieldsOverDecimals();
    void noneTextIsWrittenAsItIsRead_data();
    void noneTextIsWrittenAsItIsRead();
    void noneCharsetOption_data();
    void noneCharsetOption();
    void emptyStringsBecomeNullOnlyWhenSet();
    void timesKeepTenthsOfMilliseconds();
    void detailFindsItsMasterByTheValuesRead();
    void floatsReadThroughTheirShortestForm();
    void arrayColumnsAreReadOnlyAndSaySo_data();
    void arrayColumnsAreReadOnlyAndSaySo();
};

void TstDataSetFbEdits::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FDb = std::make_unique<TvlrDADatabase>();
    FDb->SetDBName(FDir->filePath("ediciones.fdb"));
    FDb->CreateDatabase();
    // LARGO adds the character lengths of VACIO and VACIO_MEMO. Both are inserted as '', so LARGO
    // reads 0 until either column becomes null.
    FDb->ExecSQL("CREATE TABLE MOVS (ID INTEGER NOT NULL PRIMARY KEY,"
                 " N92 NUMERIC(9,2), N180 NUMERIC(18,0), N184 NUMERIC(18,4), D186 DECIMAL(18,6),"
                 " NOTAS VARCHAR(40), TXT VARCHAR(10) CHARACTER SET NONE,"
                 " MEMO BLOB SUB_TYPE 1 CHARACTER SET NONE, VACIO VARCHAR(10), VACIO_MEMO BLOB SUB_TYPE 1,"
                 " HORA TIME, MOMENTO TIMESTAMP, FLOTANTE FLOAT,"
                 " LARGO COMPUTED BY (CHAR_LENGTH(VACIO) + CHAR_LENGTH(VACIO_MEMO)))");
    // ARR starts null, and only WriteArray fills it.
    FDb->ExecSQL("CREATE TABLE CON_ARREGLO (ID INTEGER NOT NULL PRIMARY KEY, NOTAS VARCHAR(10), ARR INTEGER[3])");
    // Rows at the limits of each kind of column, texts as a Windows program writes them.
    FbTransaction tr(FDb->Attachment());
    // The rows are inserted through a transaction of their own. Numbers and times are passed as
    // text and cast on the server, so exact decimal values reach the columns without going through
    // a double.
    tr.start();
    FbStatement insert(FDb->Attachment(), tr);
    insert.prepare("INSERT INTO MOVS (ID, N92, N180, N184, D186, NOTAS, TXT, MEMO, VACIO, VACIO_MEMO, HORA, MOMENTO, FLOTANTE)"
                   " VALUES (:ID, CAST(:N92 AS NUMERIC(9,2)), CAST(:N180 AS NUMERIC(18,0)), CAST(:N184 AS NUMERIC(18,4)),"
                   " CAST(:D186 AS DECIMAL(18,6)), 'nota', :TXT, :MEMO, '', '', CAST(:HORA AS TIME),"
                   " CAST(:MOMENTO AS TIMESTAMP), 0.1)");
    // Each row gets the given text in TXT and the same text twice in MEMO. MOMENTO gets the same
    // time of day on a fixed date.
    const auto add = [&](int aId, const char *aN92, const char *aN180, const char *aN184, const char *aD186,
                         const QByteArray &aText, const char *aTime) {
        insert.setParam("ID", aId);
        insert.setParam("N92", QString::fromLatin1(aN92));
        insert.setParam("N180", QString::fromLatin1(aN180));
        insert.setParam("N184", QString::fromLatin1(aN184));
        insert.setParam("D186", QString::fromLatin1(aD186));
        insert.setParam("TXT", aText);
        insert.setParam("MEMO", aText + aText);
        insert.setParam("HORA", QString::fromLatin1(aTime));
        insert.setParam("MOMENTO", QStringLiteral("2024-02-29 ") + QString::fromLatin1(aTime));
        insert.execute();
    };
    // These are the upper limits. 21474836.47 is 2147483647 (the 32-bit maximum) with scale 2,
    // N180 is the 64-bit maximum, and N184 and D186 are that maximum with scales 4 and 6. The four
    // fractional digits of the time are tenths of a millisecond.
    add(1, "21474836.47", "9223372036854775807", "922337203685477.5807", "9223372036854.775807", kPenaAnsi,
        "10:11:12.1234");
    // These are the lower limits: -2147483648 and -9223372036854775808 at the same scales, with
    // the last tenth of a millisecond of the day.
    add(2, "-21474836.48", "-9223372036854775808", "-922337203685477.5808", "-9223372036854.775808", kEuroAnsi,
        "23:59:59.9999");
    // Row 3 holds the smallest step of scales 2 and 6, plus UTF-8 bytes stored in a NONE column.
    add(3, "0.01", "0", "12345678901234.5678", "0.000001", kPenaUtf8, "00:00:00.0001");
    tr.commit();
    // This row is inserted with ARR left null.
    FDb->ExecSQL("INSERT INTO CON_ARREGLO (ID, NOTAS) VALUES (1, 'x')");
}

void TstDataSetFbEdits::cleanup()
{
    FDb.reset();
    FDir.reset();
}

void TstDataSetFbEdits::anEditKeepsTheOtherColumns_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("upper limits, Windows-1252 text, tenths of milliseconds") << 1;
    QTest::newRow("lower limits, Windows-1252 punctuation, last tenth of the day") << 2;
    QTest::newRow("small scales, UTF-8 bytes in a NONE column") << 3;
}

void TstDataSetFbEdits::anEditKeepsTheOtherColumns()
{
    QFETCH(int, id);
    const QStringList before = RowAsStored(id);
    // The snapshot must be a full row: 13 columns plus LARGO.
    QCOMPARE(before.size(), kColumns.size() + 1);

    auto ds = Movs(id);
    ds->Edit();
    // Only NOTAS changes, even though the update statement writes every column.
    ds->FieldByName("NOTAS")->SetAsString("cambiada");
    QCOMPARE(PostAndCommit(*ds), QString("<no error>"));

    QStringList expected = before;
    // NOTAS is read back as OCTETS, so the expected value is the hex of the new bytes. Every other
    // entry must match the snapshot exactly.
    expected[kColumns.indexOf("NOTAS")] = QString::fromLatin1(QByteArray("cambiada").toHex(' '));
    QCOMPARE(RowAsStored(id), expected);
}

void TstDataSetFbEdits::decimalsSetThroughFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    // A refused value leaves stored empty. The test then checks the refusal message and cancels
    // the edit.
    QTest::addColumn<QString>("stored"); // empty: the field refuses the value

    QTest::newRow("18,4 from text") << "N184" << QVariant("-12345678901234.5678") << "-12345678901234.5678";
    QTest::newRow("18,4 upper limit from text") << "N184" << QVariant("922337203685477.5807") << "922337203685477.5807";
    QTest::newRow("18,4 lower limit from text") << "N184" << QVariant("-922337203685477.5808") << "-922337203685477.5808";
    // 922337203685477.5808 is one step past the unscaled 64-bit maximum, so it is refused.
    QTest::newRow("18,4 past the limit") << "N184" << QVariant("922337203685477.5808") << QString();
    // An integer gains four zero decimals: 922337203685477 becomes "922337203685477.0000".
    QTest::newRow("18,4 from an integer") << "N184" << QVariant(qint64(922337203685477)) << "922337203685477.0000";
    QTest::newRow("18,4 from a double") << "N184" << QVariant(0.1) << "0.1000";
    QTest::newRow("18,4 from a large double") << "N184" << QVariant(12345678901.25) << "12345678901.2500";
    // Extra digits are rounded to the scale: 1.23456 becomes 1.2346.
    QTest::newRow("18,4 extra decimals rounded") << "N184" << QVariant("1.23456") << "1.2346";
    // 1e16 at scale 4 would need 1e20 unscaled, which is more than 9223372036854775807.
    QTest::newRow("18,4 from a huge double") << "N184" << QVariant(1e16) << QString();
    QTest::newRow("9,2 upper limit from text") << "N92" << QVariant("21474836.47") << "21474836.47";
    QTest::newRow("9,2 lower limit from text") << "N92" << QVariant("-21474836.48") << "-21474836.48";
    QTest::newRow("9,2 past the limit") << "N92" << QVariant("21474836.48") << QString();
    QTest::newRow("9,2 from an integer") << "N92" << QVariant(21474836) << "21474836.00";
    // 21474837 at scale 2 is 2147483700 unscaled, which is more than 2147483647.
    QTest::newRow("9,2 integer past the limit") << "N92" << QVariant(21474837) << QString();
    QTest::newRow("9,2 from a double") << "N92" << QVariant(-0.07) << "-0.07";
    QTest::newRow("9,2 not a number") << "N92" << QVariant("doce") << QString();
    QTest::newRow("18,0 upper limit from text") << "N180" << QVariant("9223372036854775807") << "9223372036854775807";
    QTest::newRow("18,0 past the limit") << "N180" << QVariant("9223372036854775808") << QString();
    QTest::newRow("18,6 from text") << "D186" << QVariant("-9223372036854.775808") << "-9223372036854.775808";
    QTest::newRow("18,6 from a double") << "D186" << QVariant(1234.000001) << "1234.000001";
    QTest::newRow("18,6 past the limit") << "D186" << QVariant("9223372036854.775808") << QString();
}

void TstDataSetFbEdits::decimalsSetThroughFields()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);

    // Row 3 is used. Its values differ from every stored value in the table, which the last check
    // relies on.
    auto ds = Movs(3);
    const QString before = Committed("SELECT CAST(" + field + " AS VARCHAR(40)) FROM MOVS WHERE ID = 3").toString();
    ds->Edit();
    const QString message = MensajeDeError([&] {
        // Strings go through SetAsString and every other type goes through SetValue, so both
        // conversion paths are tested.
        if (value.typeId() == QMetaType::QString)
            ds->FieldByName(field)->SetAsString(value.toString());
        else
            ds->FieldByName(field)->SetValue(value);
    });
    if (stored.isEmpty()) {
        QVERIFY2(message.contains("no es un valor válido"), qPrintable(message));
        ds->Cancel();
        return;
    }
    QCOMPARE(message, QString("<no error>"));
    // The field's text must match in three places: right after the set, after the commit, and in
    // the committed row.
    QCOMPARE(ds->FieldByName(field)->AsString(), stored);
    QCOMPARE(PostAndCommit(*ds), QString("<no error>"));
    QCOMPARE(Committed("SELECT CAST(" + field + " AS VARCHAR(40)) FROM MOVS WHERE ID = 3").toString(), stored);
    QCOMPARE(ds->FieldByName(field)->AsString(), stored);
    // This guards against a case passing only because the column already held the expected value.
    QVERIFY(before != stored);
}

void TstDataSetFbEdits::decimalsShowEveryDigitOfTheirScale()
{
    auto ds = Movs(1);
    QCOMPARE(ds->FieldByName("N184")->AsString(), QString("922337203685477.5807"));
    QCOMPARE(ds->FieldByName("D186")->AsString(), QString("9223372036854.775807"));
    QCOMPARE(ds->FieldByName("N92")->AsString(), QString("21474836.47"));
    QCOMPARE(ds->FieldByName("N180")->AsString(), QString("9223372036854775807"));
    // AsLargeInt rounds to the nearest integer: 922337203685477.5807 becomes 922337203685478.
    QCOMPARE(ds->FieldByName("N184")->AsLargeInt(), qint64(922337203685478));
    QCOMPARE(ds->FieldByName("N92")->AsFloat(), 21474836.47);
    ds->Close();
    ds = Movs(3);
    QCOMPARE(ds->FieldByName("N92")->AsString(), QString("0.01"));
    QCOMPARE(ds->FieldByName("N184")->AsString(), QString("12345678901234.5678"));
    QCOMPARE(ds->FieldByName("D186")->AsString(), QString("0.000001"));
    QCOMPARE(ds->FieldByName("D186")->AsFloat(), 0.000001);
    // Locate with the decimal's text must find the row through the exact value.
    QVERIFY(ds->Locate("N184", QString("12345678901234.5678")));
}

void TstDataSetFbEdits::doubleFieldsOverDecimals()
{
    // Without BCD fields the decimals are double fields; what is not changed still goes back exact.
    FDb->Options()->SetEnableBCD(false);
    auto ds = Movs(1);
    // With BCD disabled, the decimal is exposed as a double field.
    QCOMPARE(ds->FieldByName("N184")->DataType(), ftFloat);
    // The text still shows all 19 significant digits, more than a double keeps.
    QCOMPARE(ds->FieldByName("N184")->AsString(), QString("922337203685477.5807"));
    ds->Edit();
    // What an edit control writes back on leaving: the text it showed.
    ds->FieldByName("N184")->SetAsString(ds->FieldByName("N184")->AsString());
    ds->FieldByName("N92")->SetValue(0.5);
    QCOMPARE(PostAndCommit(*ds), QString("<no error>"));
    // N92 set to 0.5 is stored with scale 2 as "0.50". The unchanged N184 keeps its last digit.
    QCOMPARE(Committed("SELECT CAST(N184 AS VARCHAR(30)) || ' ' || CAST(N92 AS VARCHAR(30)) FROM MOVS WHERE ID = 1")
                 .toString(),
             QString("922337203685477.5807 0.50"));

    // A double past what the column holds is refused, not wrapped by the server.
    ds->Edit();
    // 9.3e14 is above 922337203685477.5807, the largest value at scale 4.
    ds->FieldByName("N184")->SetValue(9.3e14);
    QVERIFY(PostAndCommit(*ds).contains("Error de conversión"));
    ds->Cancel();
    // After the refused post the pending work is rolled back, and the committed check shows the
    // row as it was.
    FDb->DefaultTransaction()->Rollback();
    QCOMPARE(Committed("SELECT CAST(N184 AS VARCHAR(30)) FROM MOVS WHERE ID = 1").toString(),
             QString("922337203685477.5807"));
}

void TstDataSetFbEdits::noneTextIsWrittenAsItIsRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Spanish letters") << QString("Peña Ñandú") << kPenaAnsi;
    QTest::newRow("Windows-1252 punctuation") << QString("€ 5 “café”") << kEuroAnsi;
    // Ten ñ must fit the ten bytes of the NONE column, one byte per letter.
    QTest::newRow("ten ñ fill ten bytes") << QString(10, QChar(0xF1)) << QByteArray(10, '\xF1');
    QTest::newRow("plain ASCII") << QString("abc") << QByteArray("abc");
}

void TstDataSetFbEdits::noneTextIsWrittenAsItIsRead()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    auto ds = Movs(3);
    ds->Edit();
    ds->FieldByName("TXT")->SetAsString(text);
    // MEMO gets the text twice, matching the doubled bytes checked below.
    ds->FieldByName("MEMO")->SetAsString(text + text);
    QCOMPARE(PostAndCommit(*ds), QString("<no error>"));
    QCOMPARE(Committed("SELECT CAST(TXT AS VARCHAR(10) CHARACTER SET OCTETS) FROM MOVS WHERE ID = 3").toByteArray(),
             bytes);
    QCOMPARE(Committed("SELECT CAST(MEMO AS BLOB SUB_TYPE 0) FROM MOVS WHERE ID = 3").toByteArray(), bytes + bytes);

    // Read back the way it was written.
    ds->Close();
    ds = Movs(3);
    // A fresh dataset decodes the stored bytes back to the same text.
    QCOMPARE(ds->FieldByName("TXT")->AsString(), text);
    QCOMPARE(ds->FieldByName("MEMO")->AsString(), text + text);
    // And found by a parameter of the same column.
    auto found = std::make_unique<TvlrDADataset>();
    found->SetConnection(FDb.get());
    found->SetSQL({"SELECT ID FROM MOVS WHERE TXT = :TXT AND ID = 3"});
    // A parameter compared with the same column must be encoded the way the column is read, or the
    // row is not found.
    found->ParamByName("TXT")->SetAsString(text);
    found->Open();
    QCOMPARE(found->RecordCount(), 1);
}

void TstDataSetFbEdits::noneCharsetOption_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("bytes"); // empty: the connection refuses to open

    // With UTF8 the ñ is written as two bytes. With win1252, given in small letters, it is written
    // as one byte. ISO8859_1 is refused when the connection opens, with a message naming it.
    QTest::newRow("UTF8") << "UTF8" << QByteArray("Pe\xC3\xB1" "as");
    QTest::newRow("win1252 in small letters") << "win1252" << QByteArray("Pe\xF1" "as");
    QTest::newRow("another character set") << "ISO8859_1" << QByteArray();
}

void TstDataSetFbEdits::noneCharsetOption()
{
    QFETCH(QString, charset);
    QFETCH(QByteArray, bytes);

    // The option is changed while the connection is closed, and Open applies it.
    FDb->Close();
    FDb->Options()->SetNoneCharset(charset);
    const QString message = MensajeDeError([&] { FDb->Open(); });
    if (bytes.isEmpty()) {
        QVERIFY2(message.contains("ISO8859_1"), qPrintable(message));
        QVERIFY(!FDb->Connected());
        return;
    }
    QCOMPARE(message, QString("<no error>"));
    auto ds = Movs(3);
    ds->Edit();
    ds->FieldByName("TXT")->SetAsString("Peñas");
    QCOMPARE(PostAndCommit(*ds), QString("<no error>"));
    QCOMPARE(Committed("SELECT CAST(TXT AS VARCHAR(10) CHARACTER SET OCTETS) FROM MOVS WHERE ID = 3").toByteArray(),
             bytes);
}

void TstDataSetFbEdits::emptyStringsBecomeNullOnlyWhenSet()
{
    auto ds = Movs(3);
    // LARGO is 0 because VACIO and VACIO_MEMO both hold ''.
    QCOMPARE(ds->FieldByName("LARGO")->AsInteger(), 0);
    ds->Edit();
    // NOTAS changes from 'nota' to an empty string, and is expected to become null.
    ds->FieldByName("NOTAS")->SetAsString("");
    // Written back as it was: not a change.
    ds->FieldByName("VACIO")->SetAsString("");
    QCOMPARE(PostAndCommit(*ds), QString("<no error>"));
    // The expected text "||<null>|0" reads as: VACIO '', VACIO_MEMO '', NOTAS null, LARGO 0.
    QCOMPARE(Committed("SELECT COALESCE(VACIO, '<null>') || '|' || COALESCE(VACIO_MEMO, '<null>') || '|'"
                       " || COALESCE(NOTAS, '<null>') || '|' || COALESCE(LARGO, -1) FROM MOVS WHERE ID = 3")
                 .toString(),
             QString("||<null>|0"));
    QVERIFY(ds->FieldByName("NOTAS")->IsNull());
    QCOMPARE(ds->FieldByName("VACIO")->AsString(), QString(""));
    QVERIFY(!ds->FieldByName("VACIO")->IsNull());
}

void TstDataSetFbEdits::timesKeepTenthsOfMilliseconds()
{
    auto ds = std::make_unique<TvlrDADataset>();
    ds->SetConnection(FDb.get());
    ds->SetSQL({"SELECT ID, NOTAS, HORA, MOMENTO FROM MOVS ORDER BY ID"});
    // The WHERE clause also matches the old HORA and MOMENTO, so each post succeeds only if the
    // times read back equal the stored ones to the tenth of a millisecond.
    ds->SetSQLUpdate({"UPDATE MOVS SET NOTAS = :NOTAS, HORA = :HORA, MOMENTO = :MOMENTO WHERE ID = :OLD_ID"
                      " AND HORA = :OLD_HORA AND MOMENTO = :OLD_MOMENTO"});
    ds->Options().StrictUpdate = true;
    ds->Open();
    // All three rows are edited and committed one after another.
    for (; !ds->Eof(); ds->Next()) {
        ds->Edit();
        ds->FieldByName("NOTAS")->SetAsString("otra");
        QCOMPARE(PostAndCommit(*ds), QString("<no error>"));
    }
    // LIST joins the three rows with '|' in ID order, through the ordered derived table.
    QCOMPARE(Committed("SELECT LIST(CAST(HORA AS VARCHAR(13)) || ' ' || CAST(MOMENTO AS VARCHAR(24)), '|')"
                       " FROM (SELECT HORA, MOMENTO FROM MOVS ORDER BY ID)").toString(),
             QString("10:11:12.1234 2024-02-29 10:11:12.1234|23:59:59.9999 2024-02-29 23:59:59.9999|"
                     "00:00:00.0001 2024-02-29 00:00:00.0001"));
}

void TstDataSetFbEdits::detailFindsItsMasterByTheValuesRead()
{
    // The detail takes HORA, MOMENTO and TXT from the master's current row as parameters with the
    // same names.
    auto master = std::make_unique<TvlrDADataset>();
    master->SetConnection(FDb.get());
    master->SetSQL({"SELECT HORA, MOMENTO, TXT FROM MOVS ORDER BY ID"});
    master->Open();
    TDataSource source;
    source.SetDataSet(master.get());
    auto detail = std::make_unique<TvlrDADataset>();
    detail->SetConnection(FDb.get());
    detail->SetSQL({"SELECT ID FROM MOVS WHERE HORA = :HORA AND MOMENTO = :MOMENTO AND TXT = :TXT"});
    detail->SetMasterSource(&source);
    // id follows the master's ID order, 1 to 3. Reopening the detail on each row uses that row's
    // values, and exactly one match shows that times and NONE text survive the round trip as
    // parameters.
    for (int id = 1; !master->Eof(); master->Next(), ++id) {
        detail->Close();
        detail->Open();
        QCOMPARE(detail->RecordCount(), 1);
        QCOMPARE(detail->FieldByName("ID")->AsInteger(), id);
    }
}

void TstDataSetFbEdits::floatsReadThroughTheirShortestForm()
{
    auto ds = Movs(1);
    QCOMPARE(ds->FieldByName("FLOTANTE")->DataType(), ftFloat);
    // FLOAT 0.1 widened directly to a double would not equal 0.1. The equality shows the value was
    // read through its shortest decimal form.
    QCOMPARE(ds->FieldByName("FLOTANTE")->AsFloat(), 0.1);
    QCOMPARE(ds->FieldByName("FLOTANTE")->AsString(), QString("0.1"));
}

void TstDataSetFbEdits::arrayColumnsAreReadOnlyAndSaySo_data()
{
    // Each case runs twice: with ARR null, and with ARR filled by WriteArray.
    QTest::addColumn<bool>("filled");
    QTest::newRow("null") << false;
    QTest::newRow("filled") << true;
}

void TstDataSetFbEdits::arrayColumnsAreReadOnlyAndSaySo()
{
    QFETCH(bool, filled);
    // An empty result means every client step of WriteArray succeeded.
    if (filled)
        QCOMPARE(WriteArray(FDir->filePath("ediciones.fdb")), QString());
    auto ds = std::make_unique<TvlrDADataset>();
    ds->SetConnection(FDb.get());
    ds->SetSQL({"SELECT ID, NOTAS, ARR FROM CON_ARREGLO"});
    // The array named too: it goes back as the array it was.
    ds->SetSQLUpdate({"UPDATE CON_ARREGLO SET NOTAS = :NOTAS, ARR = :ARR WHERE ID = :OLD_ID"});
    ds->Open();
    TField *array = ds->FieldByName("ARR");
    QCOMPARE(array->DataType(), ftArray);
    // An array field is read-only, yet it is still named in the update statement.
    QVERIFY(array->ReadOnly());
    QCOMPARE(array->IsNull(), !filled);
    // A filled array shows as "(Array)", and a null one as empty text.
    QCOMPARE(array->AsString(), filled ? QString("(Array)") : QString());
    ds->Edit();
    // Setting the array field is refused with a message.
    QVERIFY(MensajeDeError([&] { array->SetAsString("1"); }).contains("no puede modificarse"));
    ds->FieldByName("NOTAS")->SetAsString("y");
    QCOMPARE(PostAndCommit(*ds), QString("<no error>"));
    QCOMPARE(ds->FieldByName("NOTAS")->AsString(), QString("y"));
    // The post must leave ARR as it was: the null row stays null, and the filled one keeps 1, 2,
    // 3.
    QCOMPARE(Committed("SELECT COUNT(*) FROM CON_ARREGLO WHERE ARR IS NULL").toInt(), filled ? 0 : 1);
    if (filled)
        QCOMPARE(Committed("SELECT ARR[1] + 10 * ARR[2] + 100 * ARR[3] FROM CON_ARREGLO").toInt(), 321);
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TstDataSetFbEdits)
#include "tst_dataset_fb_edits.moc"
