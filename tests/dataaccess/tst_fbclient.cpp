// The Firebird access layer against real databases created by the embedded engine in a temp folder.
#include "FbClient.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Every slot shares the one database made in initTestCase through m_db. The slots that write rows
// roll them back or delete them before they finish, so later slots can reuse the same IDs without
// primary key clashes.
class TestFbClient : public QObject
{
    Q_OBJECT

private:
    // The temporary folder holding every database file the tests create. QTemporaryDir removes it,
    // with its contents, when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_dbPath;
    // Kept in a unique_ptr so that cleanupTestCase can detach explicitly while the folder still
    // exists, rather than relying on member destruction order.
    std::unique_ptr<FbAttachment> m_db;

    // Resolves a bare file name to a path inside the temporary folder.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void namedParameters_data();
    void namedParameters();

    void roundTrip_data();
    void roundTrip();
    void nullsKeepTheirType();
    void eachRowStandsAlone();
    void describesColumns();
    void repeatedNameTakesOneValue();
    void largeBlobs();
    void returningAndBlocks();
    void fetchWithoutBlobsGivesIds();

    void transactionsAreIndependent();
    void snapshotDoesNotSeeLaterCommits();
    void retainingKeepsTheTransaction();
    void savepointRollsBackOnlyLaterWork();
    void tpbLines_data();
    void tpbLines();

    void informationItems();
    void xnetOpensTheLocalFile();
    void dropRemovesTheFile();

    void errors_data();
    void errors();
    void wrongPathCarriesFirebirdsMessage();
    void failuresLeaveNoHandles();
    void decimalText_data();
    void decimalText();
};

// Creates the shared database and a table T with one column for each type mapping the round-trip
// rows exercise.
void TestFbClient::initTestCase()
{
    // If the folder could not be made, nothing else can run, so the whole test case stops here.
    QVERIFY(m_dir.isValid());
    m_dbPath = path(QStringLiteral("main.fdb"));
    m_db = std::make_unique<FbAttachment>();
    m_db->create(m_dbPath, FbAttachment::Options());
    // The DDL runs in its own transaction and is committed, so every later transaction sees table
    // T.
    FbTransaction tr(*m_db);
    tr.start();
    tr.executeImmediate(QStringLiteral(
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, SI SMALLINT, I INTEGER, BI BIGINT,"
        " N NUMERIC(18,4), D92 DECIMAL(9,2), N42 NUMERIC(4,2), DBL DOUBLE PRECISION, VC VARCHAR(20),"
        " CH CHAR(5), VN VARCHAR(10) CHARACTER SET NONE, OCT CHAR(4) CHARACTER SET OCTETS, DT DATE,"
        " TM TIME, TS TIMESTAMP, BT BLOB SUB_TYPE 1, BB BLOB SUB_TYPE 0, BO BOOLEAN,"
        " BN BLOB SUB_TYPE 1 CHARACTER SET NONE)"));
    tr.commit();
}

void TestFbClient::cleanupTestCase()
{
    // Detaching here, before the temporary folder is removed, releases the database file first.
    m_db.reset();
}

// Unquoted names come back uppercased (":Bb_1" gives "BB_1"). Colons inside literals, quoted
// identifiers and comments are left untouched.
void TestFbClient::namedParameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("converted");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("plain") << "SELECT * FROM T WHERE A = :a AND B = :Bb_1"
                           << "SELECT * FROM T WHERE A = ? AND B = ?" << QStringList{"A", "BB_1"};
    // Each occurrence becomes its own "?", and the name is listed once per occurrence, so the list
    // lines up with the positional markers.
    QTest::newRow("repeated") << "UPDATE T SET X = :V WHERE Y = :v" << "UPDATE T SET X = ? WHERE Y = ?"
                              << QStringList{"V", "V"};
    // A doubled quote inside a literal does not end it, so the ":no" after "it''s" stays text.
    QTest::newRow("literal") << "SELECT ':no', 'it''s :no' FROM T WHERE A = :yes"
                             << "SELECT ':no', 'it''s :no' FROM T WHERE A = ?" << QStringList{"YES"};
    QTest::newRow("quoted identifier") << "SELECT \"a:b\" FROM T WHERE A=:P" << "SELECT \"a:b\" FROM T WHERE A=?"
                                       << QStringList{"P"};
    QTest::newRow("line comment") << "SELECT 1 -- :no\nFROM T WHERE A=:P" << "SELECT 1 -- :no\nFROM T WHERE A=?"
                                  << QStringList{"P"};
    QTest::newRow("block comment") << "SELECT /* :no\n:no */ :P FROM T" << "SELECT /* :no\n:no */ ? FROM T"
                                   << QStringList{"P"};
    // A quoted name keeps its case exactly, unlike the uppercased plain names.
    QTest::newRow("quoted name keeps case") << "WHERE A = :\"MiParam\"" << "WHERE A = ?" << QStringList{"MiParam"};
    // A colon followed by a space starts no parameter, so both the text and the name list stay as
    // they were.
    QTest::newRow("colon without name") << "SELECT 1 FROM T WHERE A = : 1" << "SELECT 1 FROM T WHERE A = : 1"
                                        << QStringList{};
    // An unterminated literal runs to the end of the text, so ":x" is never taken as a parameter.
    QTest::newRow("unterminated literal") << "SELECT ':x" << "SELECT ':x" << QStringList{};
}

void TestFbClient::namedParameters()
{
    QFETCH(QString, sql);
    QFETCH(QString, converted);
    QFETCH(QStringList, names);
    QStringList got;
    // The static converter returns the rewritten SQL and fills the list through its reference
    // argument.
    QCOMPARE(FbStatement::convertNamedParameters(sql, got), converted);
    QCOMPARE(got, names);
}

// Each row names a column of T, the value bound to it, and the value expected back. roundTrip
// checks both the value and its exact metatype.
void TestFbClient::roundTrip_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("bound");
    QTest::addColumn<QVariant>("expected");

    // These rows use the lowest SMALLINT value and the highest INTEGER value.
    QTest::newRow("smallint") << "SI" << QVariant(-32768) << QVariant(-32768);
    QTest::newRow("integer") << "I" << QVariant(2147483647) << QVariant(2147483647);
    // This is one above the qint64 minimum, bound as qlonglong so the BIGINT column keeps its
    // 64-bit type.
    QTest::newRow("bigint") << "BI" << QVariant(qlonglong(-9223372036854775807LL)) << QVariant(qlonglong(-9223372036854775807LL));
    // 18 significant digits do not survive a double: the value must come back exactly.
    QTest::newRow("numeric 18,4 exact") << "N" << QVariant::fromValue(FbDecimal{12345678901234'5678LL, 4})
                                        << QVariant::fromValue(FbDecimal{12345678901234'5678LL, 4});
    // The text "-0.0001" at the column's scale of 4 is -1 × 10^-4, so it reads back as value -1
    // with scale 4.
    QTest::newRow("numeric from text") << "N" << QVariant(QStringLiteral("-0.0001"))
                                       << QVariant::fromValue(FbDecimal{-1, 4});
    // A plain integer is scaled to the column: 7 at scale 4 is stored and read as 7 × 10^4 =
    // 70000.
    QTest::newRow("numeric from integer") << "N" << QVariant(7) << QVariant::fromValue(FbDecimal{70000, 4});
    // D92 is DECIMAL(9,2). A value of -1999999 at scale 2 is -19999.99, and it must survive the
    // narrower storage.
    QTest::newRow("decimal 9,2 stored in integer") << "D92" << QVariant::fromValue(FbDecimal{-1999999, 2})
                                                   << QVariant::fromValue(FbDecimal{-1999999, 2});
    // Text "12.34" in NUMERIC(4,2) reads back as 1234 at scale 2, still as FbDecimal even though
    // the storage is small.
    QTest::newRow("numeric 4,2 stored in smallint") << "N42" << QVariant(QStringLiteral("12.34"))
                                                    << QVariant::fromValue(FbDecimal{1234, 2});
    // 0.1 has no exact binary form, so an exact comparison passes only if the double comes back
    // with the same bits.
    QTest::newRow("double") << "DBL" << QVariant(0.1) << QVariant(0.1);
    QTest::newRow("varchar utf8") << "VC" << QVariant(QStringLiteral("Año ñandú €"))
                                  << QVariant(QStringLiteral("Año ñandú €"));
    // A U+FFFD already present in the text must survive the round trip like any other character.
    QTest::newRow("varchar holding a replacement character") << "VC" << QVariant(QStringLiteral("a\uFFFDñ"))
                                                             << QVariant(QStringLiteral("a\uFFFDñ"));
    QTest::newRow("varchar long ascii then accent") << "VC" << QVariant(QStringLiteral("Directorio número 5"))
                                                    << QVariant(QStringLiteral("Directorio número 5"));
    // Twenty two-byte characters fill VARCHAR(20) exactly, showing the limit counts characters,
    // not bytes.
    QTest::newRow("varchar full width") << "VC" << QVariant(QString(20, QChar(0x00F1)))
                                        << QVariant(QString(20, QChar(0x00F1)));
    // CH is CHAR(5). "ab" is stored padded to five and comes back with the padding removed.
    QTest::newRow("char padding removed") << "CH" << QVariant(QStringLiteral("ab")) << QVariant(QStringLiteral("ab"));
    // Five multibyte characters fill CHAR(5) with no padding to strip, and none must be lost.
    QTest::newRow("char multibyte full") << "CH" << QVariant(QStringLiteral("ñññññ")) << QVariant(QStringLiteral("ñññññ"));
    QTest::newRow("charset none") << "VN" << QVariant(QStringLiteral("plain")) << QVariant(QStringLiteral("plain"));
    // Bytes a Windows client wrote into a NONE column: not UTF-8, read as its ANSI code page.
    QTest::newRow("charset none ansi bytes") << "VN" << QVariant(QByteArray("Ni\xf1o \x80\x93", 7))
                                             << QVariant(QStringLiteral("Niño €“"));
    // Only strict UTF-8 reads as UTF-8: overlong forms, surrogates, cut sequences and code points past
    // U+10FFFF are Windows-1252 bytes.
    QTest::newRow("none long ascii then ansi") << "VN" << QVariant(QByteArray("abcdefgh\xe9"))
                                               << QVariant(QStringLiteral("abcdefghé"));
    QTest::newRow("none overlong") << "VN" << QVariant(QByteArray("\xc0\xaf")) << QVariant(QStringLiteral("À¯"));
    QTest::newRow("none surrogate") << "VN" << QVariant(QByteArray("\xed\xa0\x80"))
                                    << QVariant(QStringLiteral("í\u00A0€"));
    QTest::newRow("none cut short") << "VN" << QVariant(QByteArray("a\xe2\x82")) << QVariant(QStringLiteral("aâ‚"));
    QTest::newRow("none past the last code point") << "VN" << QVariant(QByteArray("\xf4\x90\x80\x80"))
                                                   << QVariant(QStringLiteral("ô\u0090€€"));
    // A valid four-byte sequence is strict UTF-8, so it reads as one character outside the basic
    // plane.
    QTest::newRow("none beyond the basic plane") << "VN" << QVariant(QByteArray("\xf0\x9d\x84\x9e"))
                                                 << QVariant(QStringLiteral("\U0001D11E"));
    // The same reading rule applies to text blobs of character set NONE, not only to VARCHAR.
    QTest::newRow("ansi bytes in a NONE text blob") << "BN" << QVariant(QByteArray("a\xe9", 2)) << QVariant(QStringLiteral("aé"));
    // An OCTETS column returns raw bytes, zero byte included, as a QByteArray rather than text.
    QTest::newRow("octets") << "OCT" << QVariant(QByteArray("\x00\xff\x01\x80", 4)) << QVariant(QByteArray("\x00\xff\x01\x80", 4));
    QTest::newRow("date") << "DT" << QVariant(QDate(1899, 12, 30)) << QVariant(QDate(1899, 12, 30));
    // The first and last rows bind the ends of the QDate range that the column stores and returns
    // unchanged.
    QTest::newRow("first date") << "DT" << QVariant(QDate(1, 1, 1)) << QVariant(QDate(1, 1, 1));
    QTest::newRow("last date") << "DT" << QVariant(QDate(9999, 12, 31)) << QVariant(QDate(9999, 12, 31));
    // ISO text is converted to a date. 2024 is a leap year, so 29 February is valid, unlike the
    // "bad date" row in errors_data.
    QTest::newRow("date from text") << "DT" << QVariant(QStringLiteral("2024-02-29")) << QVariant(QDate(2024, 2, 29));
    // This row shows that milliseconds survive in a TIME column.
    QTest::newRow("time ms") << "TM" << QVariant(QTime(23, 59, 59, 999)) << QVariant(QTime(23, 59, 59, 999));
    QTest::newRow("timestamp") << "TS" << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)))
                               << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));
    // The CR LF pair and the accented letters must come back unchanged from the text blob.
    QTest::newRow("text blob") << "BT" << QVariant(QStringLiteral("línea 1\r\nlínea 2"))
                               << QVariant(QStringLiteral("línea 1\r\nlínea 2"));
    QTest::newRow("binary blob") << "BB" << QVariant(QByteArray("\x89PNG\x00\x01", 6)) << QVariant(QByteArray("\x89PNG\x00\x01", 6));
    // An empty blob reads back as an empty QByteArray, keeping its type.
    QTest::newRow("empty binary blob") << "BB" << QVariant(QByteArray("")) << QVariant(QByteArray(""));
    QTest::newRow("boolean") << "BO" << QVariant(true) << QVariant(true);
}

// Each row inserts ID 1 and reads it back in the same transaction. The final rollback is what lets
// the next row reuse ID 1.
void TestFbClient::roundTrip()
{
    QFETCH(QString, column);
    QFETCH(QVariant, bound);
    QFETCH(QVariant, expected);

    FbTransaction tr(*m_db);
    tr.start();
    FbStatement ins(*m_db, tr);
    ins.prepare(QStringLiteral("INSERT INTO T (ID, %1) VALUES (:ID, :VAL)").arg(column));
    // Lowercase "id" finds the ":ID" marker, because unquoted names are uppercased on both sides.
    ins.setParam(QStringLiteral("id"), 1);
    ins.setParam(QStringLiteral("VAL"), bound);
    ins.execute();
    QCOMPARE(ins.rowsAffected(), 1);

    FbStatement sel(*m_db, tr);
    sel.prepare(QStringLiteral("SELECT %1 FROM T WHERE ID = :ID").arg(column));
    sel.setParam(QStringLiteral("ID"), 1);
    sel.execute();
    QVERIFY(sel.fetch());
    const QVariant got = sel.value(0);
    // The metatype is compared first, so an equal value of another type fails, for example an int
    // where qlonglong is expected.
    QCOMPARE(got.metaType(), expected.metaType());
    QCOMPARE(got, expected);
    // Exactly one row must match, so a second fetch reports the end.
    QVERIFY(!sel.fetch());
    tr.rollback();
}

// Every NULL read back still carries its column's type, and isNull reports it. Per the list below:
// NUMERIC gives FbDecimal, DATE gives QDate, text blob and VARCHAR give QString, binary blob gives
// QByteArray, and INTEGER gives int.
void TestFbClient::nullsKeepTheirType()
{
    FbTransaction tr(*m_db);
    tr.start();
    FbStatement ins(*m_db, tr);
    ins.prepare(QStringLiteral("INSERT INTO T (ID, N, DT, BT, BB, VC) VALUES (2, :N, :DT, :BT, :BB, :VC)"));
    ins.execute(); // every parameter NULL
    FbStatement sel(*m_db, tr);
    sel.prepare(QStringLiteral("SELECT N, DT, BT, BB, VC, I FROM T WHERE ID = 2"));
    sel.execute();
    QVERIFY(sel.fetch());
    const QList<QMetaType> types{QMetaType::fromType<FbDecimal>(), QMetaType::fromType<QDate>(),
                                 QMetaType::fromType<QString>(), QMetaType::fromType<QByteArray>(),
                                 QMetaType::fromType<QString>(), QMetaType::fromType<int>()};
    for (int i = 0; i < types.size(); ++i) {
        // The column alias is shown when the check fails.
        QVERIFY2(sel.isNull(i), qPrintable(sel.columns().at(i).alias));
        QCOMPARE(sel.value(i).metaType(), types.at(i));
    }
    tr.rollback();
}

// Rows of shorter, longer, null, padded and undecodable text, and of numbers and dates with nulls
// between them, one after another: each row reads as it was written, whether its values are kept or
// let go before the next row.
void TestFbClient::eachRowStandsAlone()
{
    FbTransaction tr(*m_db);
    tr.start();
    // A null variant typed as QString, so it compares equal to the null that VC returns.
    const QVariant null(QMetaType::fromType<QString>());
    const QList<QVariant> texts {QStringLiteral("una línea más larga"), QStringLiteral("ab"), null,
                                 QStringLiteral("ñ"), QStringLiteral("€uro"), QStringLiteral("x")};
    // Row i holds i in its numbers and dates, except the row of null text, null throughout.
    const auto numbers = [&](int i) {
        const bool none = texts.at(i).isNull();
        // For example, row 1 gives 1000, FbDecimal {-12345, 4} (that is -1.2345), 2001-02-01 and
        // false.
        return QVariantList {none ? QVariant(QMetaType::fromType<int>()) : QVariant(i * 1000),
                             none ? QVariant(QMetaType::fromType<FbDecimal>()) : QVariant::fromValue(FbDecimal {-i * 12345, 4}),
                             none ? QVariant(QMetaType::fromType<QDate>()) : QVariant(QDate(2000 + i, 1 + i, 1)),
                             none ? QVariant(QMetaType::fromType<bool>()) : QVariant(i % 2 == 0)};
    };
    FbStatement ins(*m_db, tr);
    ins.prepare(QStringLiteral("INSERT INTO T (ID, VC, CH, VN, I, N, DT, BO) VALUES (:ID, :VC, :CH, :VN, :I, :N, :DT, :BO)"));
    for (int i = 0; i < texts.size(); ++i) {
        ins.setParam(QStringLiteral("ID"), 10 + i);
        ins.setParam(QStringLiteral("VC"), texts.at(i));
        // CH is CHAR(5), so only the first five characters are bound. A null text row binds null
        // here too.
        ins.setParam(QStringLiteral("CH"), texts.at(i).isNull() ? null : QVariant(texts.at(i).toString().left(5)));
        // Bytes a Windows client wrote on every other row.
        ins.setParam(QStringLiteral("VN"), i % 2 ? QVariant(QByteArray("Ni\xf1o", 4)) : QVariant(QStringLiteral("plain")));
        const QVariantList values = numbers(i);
        ins.setParam(QStringLiteral("I"), values.at(0));
        ins.setParam(QStringLiteral("N"), values.at(1));
        ins.setParam(QStringLiteral("DT"), values.at(2));
        ins.setParam(QStringLiteral("BO"), values.at(3));
        // One prepared statement is reused for every row. Each parameter is set again before each
        // execute, nulls included.
        ins.execute();
    }

    FbStatement sel(*m_db, tr);
    sel.prepare(QStringLiteral("SELECT VC, CH, VN, I, N, DT, BO FROM T WHERE ID >= 10 ORDER BY ID"));
    // The same query runs twice. The second pass also copies each row's values into kept and
    // checks them after all rows are read, so values taken from earlier rows must not change when
    // later rows are fetched.
    for (const bool keep : {false, true}) {
        sel.execute();
        QList<QVariantList> kept;
        int row = 0;
        while (sel.fetch()) {
            const QVariant expected = texts.at(row);
            QCOMPARE(sel.value(0), expected);
            // CHAR comes back trimmed, so it equals the first five characters of the text.
            QCOMPARE(sel.value(1), expected.isNull() ? expected : QVariant(expected.toString().left(5)));
            QCOMPARE(sel.value(2), QVariant(row % 2 ? QStringLiteral("Niño") : QStringLiteral("plain")));
            QVariantList values;
            for (int column = 3; column < 7; ++column) {
                values << sel.value(column);
                // Columns 3 to 6 are null exactly on the row whose text is null, row 2.
                QCOMPARE(sel.isNull(column), expected.isNull());
            }
            QCOMPARE(values, numbers(row));
            if (keep)
                kept << (QVariantList {sel.value(0)} + values);
            ++row;
        }
        // All six inserted rows must come back, in ID order.
        QCOMPARE(row, texts.size());
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept.at(i), QVariantList {texts.at(i)} + numbers(i));
    }
    tr.rollback();
}

// The column description is available right after prepare, with no execute.
void TestFbClient::describesColumns()
{
    FbTransaction tr(*m_db);
    tr.start();
    FbStatement sel(*m_db, tr);
    sel.prepare(QStringLiteral("SELECT ID, N AS IMPORTE, VC, CH, VN, BT, BB, 1+1 FROM T"));
    const auto &cols = sel.columns();
    QCOMPARE(cols.size(), 8);
    QCOMPARE(cols[0].name, QStringLiteral("ID"));
    QCOMPARE(cols[0].relation, QStringLiteral("T"));
    QVERIFY(!cols[0].nullable);
    QCOMPARE(cols[1].name, QStringLiteral("N"));
    QCOMPARE(cols[1].alias, QStringLiteral("IMPORTE"));
    // NUMERIC(18,4) is described as Int64 storage with scale 4, which makes it an exact numeric.
    QCOMPARE(cols[1].type, FbType::Int64);
    QCOMPARE(cols[1].scale, 4);
    QVERIFY(cols[1].isExactNumeric());
    QVERIFY(cols[1].nullable);
    QCOMPARE(cols[2].type, FbType::Varying);
    // A UTF8 column reports its length in characters rather than bytes.
    QCOMPARE(cols[2].length, 20); // characters, not the 80 bytes of UTF8
    QCOMPARE(cols[2].subType, 4);
    QCOMPARE(cols[3].type, FbType::Text);
    QCOMPARE(cols[3].length, 5);
    QCOMPARE(cols[4].subType, 0);
    QCOMPARE(cols[4].length, 10);
    QVERIFY(cols[5].isTextBlob());
    QCOMPARE(cols[6].type, FbType::Blob);
    QCOMPARE(cols[6].subType, 0);
    // A computed expression belongs to no table, so its relation is empty.
    QVERIFY(cols[7].relation.isEmpty());
    QCOMPARE(sel.kind(), FbStatement::Kind::Select);
    // Lookup by alias ignores case, and an unknown name gives -1.
    QCOMPARE(sel.columnIndex(QStringLiteral("importe")), 1);
    QCOMPARE(sel.columnIndex(QStringLiteral("NADA")), -1);
}

void TestFbClient::repeatedNameTakesOneValue()
{
    FbTransaction tr(*m_db);
    tr.start();
    FbStatement st(*m_db, tr);
    st.prepare(QStringLiteral("INSERT INTO T (ID, I, BI) VALUES (:ID, :V, :V * 2)"));
    QCOMPARE(st.paramNames(), (QStringList{"ID", "V"}));
    QCOMPARE(st.paramCount(), 3);
    st.setParam(QStringLiteral("ID"), 3);
    st.setParam(QStringLiteral("v"), 21);
    st.execute();
    FbStatement sel(*m_db, tr);
    sel.prepare(QStringLiteral("SELECT I, BI FROM T WHERE ID = 3"));
    sel.execute();
    QVERIFY(sel.fetch());
    QCOMPARE(sel.value(0), QVariant(21));
    // BI is BIGINT, so 42 comes back as qlonglong.
    QCOMPARE(sel.value(1), QVariant(qlonglong(42)));
    tr.rollback();
}

void TestFbClient::returningAndBlocks()
{
    FbTransaction tr(*m_db);
    tr.start();
    FbStatement ins(*m_db, tr);
    // The RETURNING clause makes the insert yield one row: ID is an INTEGER column, and I * 2
    // comes back as a 64-bit value.
    ins.prepare(QStringLiteral("INSERT INTO T (ID, I) VALUES (:ID, 5) RETURNING ID, I * 2 AS DOBLE"));
    ins.setParam(QStringLiteral("ID"), 6);
    ins.execute();
    QCOMPARE(ins.rowsAffected(), 1);
    QVERIFY(ins.fetch());
    // A value can be read by its alias as well as by its position.
    QCOMPARE(ins.value(QStringLiteral("DOBLE")), QVariant(qlonglong(10)));
    QCOMPARE(ins.value(0), QVariant(6));
    QVERIFY(!ins.fetch());

    // A PSQL block keeps its ":var" when parameter checking is off.
    FbStatement block(*m_db, tr);
    // With conversion off, ":X" reaches the server unchanged. Row 6 was inserted above in this
    // same transaction, so COUNT is 1 and N = 1 + 1 = 2.
    block.prepare(QStringLiteral("EXECUTE BLOCK RETURNS (N INTEGER) AS DECLARE X INTEGER = 20; BEGIN"
                                 " SELECT COUNT(*) FROM T WHERE ID = 6 INTO :X; N = :X + 1; SUSPEND; END"),
                  false);
    // No names are collected when conversion is off.
    QVERIFY(block.paramNames().isEmpty());
    block.execute();
    QVERIFY(block.fetch());
    QCOMPARE(block.value(0), QVariant(2));
    QVERIFY(!block.fetch());
    tr.rollback();
}

void TestFbClient::largeBlobs()
{
    // Larger than one segment, so reading and writing must loop.
    QByteArray bytes(200'000, '\0');
    // Each byte depends on its position, so a lost, repeated or reordered segment changes the data
    // and fails the comparison.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    // 70,000 characters take 140,000 bytes in UTF-8, so the text blob also spans several segments.
    const QString text = QString(70'000, QChar(0x00E9)); // two bytes each in UTF-8
    FbTransaction tr(*m_db);
    tr.start();
    FbStatement ins(*m_db, tr);
    ins.prepare(QStringLiteral("INSERT INTO T (ID, BB, BT) VALUES (4, :BB, :BT)"));
    ins.setParam(QStringLiteral("BB"), bytes);
    ins.setParam(QStringLiteral("BT"), text);
    ins.execute();
    FbStatement sel(*m_db, tr);
    sel.prepare(QStringLiteral("SELECT BB, BT FROM T WHERE ID = 4"));
    sel.execute();
    QVERIFY(sel.fetch());
    QCOMPARE(sel.value(0).toByteArray(), bytes);
    QCOMPARE(sel.value(1).toString(), text);
    tr.rollback();
}

// With blob fetching off, a blob column yields an 8-byte id instead of its contents. readBlob
// fetches the contents later in the same transaction.
void TestFbClient::fetchWithoutBlobsGivesIds()
{
    FbTransaction tr(*m_db);
    tr.start();
    FbStatement ins(*m_db, tr);
    ins.prepare(QStringLiteral("INSERT INTO T (ID, BB) VALUES (5, :BB)"));
    ins.setParam(QStringLiteral("BB"), QByteArray("deferred"));
    ins.execute();
    FbStatement sel(*m_db, tr);
    // This is set before prepare and execute, so the fetch returns ids instead of contents.
    sel.setFetchBlobs(false);
    sel.prepare(QStringLiteral("SELECT BB, BT FROM T WHERE ID = 5"));
    sel.execute();
    QVERIFY(sel.fetch());
    QCOMPARE(sel.blobId(0).size(), 8);
    QCOMPARE(sel.readBlob(sel.blobId(0)), QByteArray("deferred"));
    QVERIFY(sel.blobId(1).isEmpty()); // NULL blob
    tr.rollback();
}

namespace {
// COUNT(*) always returns exactly one row, so the fetch result is not checked. The statement is
// released when the helper returns.
int countRows(FbAttachment &db, FbTransaction &tr, const QString &where)
{
    FbStatement st(db, tr);
    st.prepare(QStringLiteral("SELECT COUNT(*) FROM T WHERE ") + where);
    st.execute();
    st.fetch();
    return st.value(0).toInt();
}
} // namespace

// A ReadCommitted reader sees the writer's row only after the commit, even though the reader's own
// transaction stays active throughout.
void TestFbClient::transactionsAreIndependent()
{
    FbTransaction writer(*m_db), reader(*m_db);
    writer.start();
    reader.start(FbIsolation::ReadCommitted);
    writer.executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (10)"));
    QCOMPARE(countRows(*m_db, reader, QStringLiteral("ID = 10")), 0);
    writer.commit();
    // After commit the transaction is no longer active.
    QVERIFY(!writer.isActive());
    QCOMPARE(countRows(*m_db, reader, QStringLiteral("ID = 10")), 1);
    // Removing ID 10 and committing keeps T as initTestCase left it for the slots that follow.
    reader.executeImmediate(QStringLiteral("DELETE FROM T WHERE ID = 10"));
    reader.commit();
}

// A Snapshot transaction keeps the view it had when it started: the writer's committed row appears
// only after the snapshot is committed and started again.
void TestFbClient::snapshotDoesNotSeeLaterCommits()
{
    FbTransaction snapshot(*m_db), writer(*m_db);
    snapshot.start(FbIsolation::Snapshot);
    QCOMPARE(countRows(*m_db, snapshot, QStringLiteral("ID = 11")), 0);
    writer.start();
    writer.executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (11)"));
    writer.commit();
    QCOMPARE(countRows(*m_db, snapshot, QStringLiteral("ID = 11")), 0);
    snapshot.commit();
    // The same object can be started again after commit, and it takes a new snapshot.
    snapshot.start(FbIsolation::Snapshot);
    QCOMPARE(countRows(*m_db, snapshot, QStringLiteral("ID = 11")), 1);
    snapshot.executeImmediate(QStringLiteral("DELETE FROM T WHERE ID = 11"));
    snapshot.commit();
}

// commitRetaining makes the insert visible to another transaction while tr stays active.
// rollbackRetaining then undoes only the delete made after that point, so row 12 is still there
// until the final delete is committed.
void TestFbClient::retainingKeepsTheTransaction()
{
    FbTransaction tr(*m_db), other(*m_db);
    tr.start();
    tr.executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (12)"));
    tr.commitRetaining();
    QVERIFY(tr.isActive());
    other.start();
    QCOMPARE(countRows(*m_db, other, QStringLiteral("ID = 12")), 1);
    other.commit();
    tr.executeImmediate(QStringLiteral("DELETE FROM T WHERE ID = 12"));
    tr.rollbackRetaining();
    QVERIFY(tr.isActive());
    QCOMPARE(countRows(*m_db, tr, QStringLiteral("ID = 12")), 1);
    tr.executeImmediate(QStringLiteral("DELETE FROM T WHERE ID = 12"));
    tr.commit();
}

// Rolling back to a savepoint undoes only the work done after it: dropping to "con espacio"
// removes 22 (count 2), and dropping to S1 also removes 21 (count 1).
void TestFbClient::savepointRollsBackOnlyLaterWork()
{
    FbTransaction tr(*m_db);
    tr.start();
    tr.executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (20)"));
    tr.savepoint(QStringLiteral("S1"));
    tr.executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (21)"));
    // A savepoint name containing a space is accepted by both savepoint and rollbackToSavepoint.
    tr.savepoint(QStringLiteral("con espacio"));
    tr.executeImmediate(QStringLiteral("INSERT INTO T (ID) VALUES (22)"));
    tr.rollbackToSavepoint(QStringLiteral("con espacio"));
    QCOMPARE(countRows(*m_db, tr, QStringLiteral("ID IN (20, 21, 22)")), 2);
    tr.rollbackToSavepoint(QStringLiteral("S1"));
    QCOMPARE(countRows(*m_db, tr, QStringLiteral("ID IN (20, 21, 22)")), 1);
    // An unknown savepoint raises EFbError, and its message names the savepoint.
    try {
        tr.rollbackToSavepoint(QStringLiteral("NOEXISTE"));
        QFAIL("rolled back to a missing savepoint");
    } catch (const EFbError &e) {
        QVERIFY2(e.message().contains(QLatin1String("NOEXISTE")), qPrintable(e.message()));
    }
    tr.rollback();
}

// Each row pairs an isolation level and optional text lines with the exact parameter buffer that
// buildTpb must produce.
void TestFbClient::tpbLines_data()
{
    QTest::addColumn<int>("isolation");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("tpb");

    QTest::newRow("read committed") << int(FbIsolation::ReadCommitted) << QStringList()
                                    << QByteArray("\x03\x0f\x11\x09\x07", 5);
    QTest::newRow("snapshot") << int(FbIsolation::Snapshot) << QStringList() << QByteArray("\x03\x02\x09\x07", 4);
    // A prefixed name, a padded mixed-case name, a name=value setting and an empty line together
    // must give the expected buffer.
    QTest::newRow("custom lines with prefix and timeout")
        << int(FbIsolation::Custom) << QStringList{"isc_tpb_concurrency", " Wait ", "lock_timeout=5", ""}
        << QByteArray("\x03\x02\x06\x15\x04\x05\x00\x00\x00", 9);
    QTest::newRow("read only stability") << int(FbIsolation::ReadOnlyTableStability) << QStringList()
                                         << QByteArray("\x03\x01\x08\x07", 4);
}

void TestFbClient::tpbLines()
{
    QFETCH(int, isolation);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, tpb);
    // buildTpb is static, so the buffer can be checked without a server.
    QCOMPARE(FbTransaction::buildTpb(static_cast<FbIsolation>(isolation), lines), tpb);

    // The lines really start a transaction of that kind.
    FbTransaction tr(*m_db);
    // Starting with the same lines shows that the server accepts the built buffer.
    tr.start(static_cast<FbIsolation>(isolation), lines);
    QVERIFY(tr.isActive());
    tr.rollback();
}

void TestFbClient::informationItems()
{
    const QStringList versions = m_db->firebirdVersions();
    QVERIFY(!versions.isEmpty());
    // The expected values assume a Firebird 3 server.
    QVERIFY2(versions.first().contains(QLatin1String("Firebird 3")), qPrintable(versions.first()));
    const QString number = FbAttachment::extractVersionNumber(versions.first());
    // The extracted number has four dot-separated parts, starting with 3.0.
    QVERIFY2(number.startsWith(QLatin1String("3.0.")), qPrintable(number));
    QCOMPARE(number.count(QLatin1Char('.')), 3);
    // The existing comment names what 12 is. The same check is reused in
    // wrongPathCarriesFirebirdsMessage.
    QCOMPARE(m_db->infoInteger(32), 12); // ODS of Firebird 3
    QCOMPARE(m_db->infoInteger(33), 0);

    // Each attachment appears once in the user list.
    const int before = m_db->userNames().size();
    QVERIFY(m_db->userNames().contains(QStringLiteral("SYSDBA")));
    {
        FbAttachment second;
        second.attach(m_dbPath, FbAttachment::Options());
        QCOMPARE(m_db->userNames().size(), before + 1);
    }
    QCOMPARE(m_db->userNames().size(), before);

    // The client version comes from static calls, so no attachment is needed.
    QVERIFY2(FbAttachment::clientVersion().contains(QLatin1String("Firebird")), qPrintable(FbAttachment::clientVersion()));
    QVERIFY(FbAttachment::clientMajorVersion() >= 3);
}

void TestFbClient::xnetOpensTheLocalFile()
{
    FbAttachment db;
    db.attach(QStringLiteral("xnet://") + m_dbPath, FbAttachment::Options());
    FbTransaction tr(db);
    tr.start();
    FbStatement st(db, tr);
    st.prepare(QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE"));
    st.execute();
    QVERIFY(st.fetch());
    QCOMPARE(st.value(0).toString(), m_dbPath);
}

// drop deletes the database file and leaves the object detached.
void TestFbClient::dropRemovesTheFile()
{
    const QString file = path(QStringLiteral("dropped.fdb"));
    FbAttachment db;
    db.create(file, FbAttachment::Options());
    QVERIFY(QFile::exists(file));
    db.drop();
    QVERIFY(!db.isAttached());
    QVERIFY(!QFile::exists(file));
}

// Each row gives SQL, an optional parameter and its value, a fragment the error message must
// contain, and the expected SQL code.
void TestFbClient::errors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<int>("sqlCode");

    // This SQL fails at prepare, so no parameter is set.
    QTest::newRow("invalid sql") << "SELEC * FROM T" << QString() << QVariant() << "Token unknown" << -104;
    QTest::newRow("unknown table") << "SELECT * FROM NOEXISTE" << QString() << QVariant() << "NOEXISTE" << -204;
    QTest::newRow("text into integer") << "INSERT INTO T (ID, I) VALUES (100, :P)" << "P" << QVariant("abc")
                                       << "conversion error from string \"abc\"" << -303;
    QTest::newRow("overflow") << "INSERT INTO T (ID, SI) VALUES (100, :P)" << "P" << QVariant(100000)
                              << "numeric" << -303;
    QTest::newRow("too long") << "INSERT INTO T (ID, VC) VALUES (100, :P)" << "P" << QVariant(QString(21, 'x'))
                              << "string right truncation" << -303;
    QTest::newRow("bad date") << "INSERT INTO T (ID, DT) VALUES (100, :P)" << "P" << QVariant("2024-02-30")
                              << "conversion error" << -303;
    // A null variant bound to the NOT NULL key fails with code -625, and the message names the
    // column ID.
    QTest::newRow("not null") << "INSERT INTO T (ID) VALUES (:P)" << "P" << QVariant() << "ID" << -625;
    // Setting a name that is not in the statement fails in this layer itself, so the SQL code is 0
    // and the GDS code is not checked.
    QTest::newRow("unknown parameter") << "SELECT ID FROM T WHERE ID = :P" << "Q" << QVariant(1) << "Q" << 0;
}

void TestFbClient::errors()
{
    QFETCH(QString, sql);
    QFETCH(QString, param);
    QFETCH(QVariant, value);
    QFETCH(QString, fragment);
    QFETCH(int, sqlCode);

    FbTransaction tr(*m_db);
    tr.start();
    FbStatement st(*m_db, tr);
    try {
        st.prepare(sql);
        if (!param.isEmpty())
            st.setParam(param, value);
        // Execute runs only if prepare and setParam did not throw, and it must fail. A statement
        // that succeeds reaches QFAIL.
        st.execute();
        QFAIL("no error");
    } catch (const EFbError &e) {
        QVERIFY2(e.message().contains(fragment), qPrintable(e.message()));
        QCOMPARE(e.sqlCode(), sqlCode);
        // Errors from the server carry a non-zero GDS code alongside the SQL code.
        if (sqlCode != 0)
            QVERIFY(e.gdsCode() != 0);
    }
    // The transaction and the attachment stay usable after the failure.
    QCOMPARE(countRows(*m_db, tr, QStringLiteral("ID = 100")), 0);
    tr.rollback();
}

void TestFbClient::wrongPathCarriesFirebirdsMessage()
{
    FbAttachment db;
    try {
        // The folder does not exist, so attach fails with the server's I/O error, and the message
        // includes the file name.
        db.attach(path(QStringLiteral("no/such/folder.fdb")), FbAttachment::Options());
        QFAIL("attached a missing file");
    } catch (const EFbError &e) {
        QVERIFY2(e.message().contains(QLatin1String("I/O error")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QLatin1String("folder.fdb")), qPrintable(e.message()));
        QVERIFY(e.gdsCode() != 0);
    }
    // After a failed attach, the object is not attached.
    QVERIFY(!db.isAttached());
    // Creating over an existing database fails too and leaves it intact.
    FbAttachment again;
    // Creating over the existing database must throw.
    QVERIFY_THROWS_EXCEPTION(EFbError, again.create(m_dbPath, FbAttachment::Options()));
    // The shared attachment still reads its value, so the existing database file was left intact.
    QCOMPARE(m_db->infoInteger(32), 12);
}

namespace {
// Statements and attachments the server holds for this database, as its monitoring tables show them.
QPair<int, int> serverHandles(FbAttachment &db)
{
    FbTransaction tr(db);
    tr.start(FbIsolation::Snapshot); // monitoring tables are a snapshot per transaction
    FbStatement st(db, tr);
    st.prepare(QStringLiteral("SELECT (SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION),"
                              " (SELECT COUNT(*) FROM MON$ATTACHMENTS) FROM RDB$DATABASE"));
    st.execute();
    st.fetch();
    const QPair<int, int> counts(st.value(0).toInt(), st.value(1).toInt());
    // The probe's own statement is counted in both calls alike, so comparing results is not
    // affected by it.
    tr.commit();
    return counts;
}
} // namespace

// Three rounds of a failed prepare, a failed execute, a statement destroyed with its cursor open,
// and a failed attach must leave the server's statement and attachment counts as they were before.
void TestFbClient::failuresLeaveNoHandles()
{
    const QPair<int, int> before = serverHandles(*m_db);
    for (int round = 0; round < 3; ++round) {
        FbTransaction tr(*m_db);
        tr.start();
        {
            FbStatement bad(*m_db, tr);
            // A syntax error makes prepare throw.
            QVERIFY_THROWS_EXCEPTION(EFbError, bad.prepare(QStringLiteral("SELEC 1")));
            FbStatement mismatch(*m_db, tr);
            mismatch.prepare(QStringLiteral("INSERT INTO T (ID) VALUES (:P)"));
            mismatch.setParam(QStringLiteral("P"), QStringLiteral("x"));
            // "x" cannot convert to the integer ID, so execute throws.
            QVERIFY_THROWS_EXCEPTION(EFbError, mismatch.execute());
            FbStatement open(*m_db, tr); // destroyed with its cursor still open
            open.prepare(QStringLiteral("SELECT ID FROM T"));
            open.execute();
        }
        FbAttachment failed;
        // A missing file makes attach throw, and no attachment must stay behind on the server.
        QVERIFY_THROWS_EXCEPTION(EFbError, failed.attach(path(QStringLiteral("none.fdb")), FbAttachment::Options()));
        // tr is destroyed while active: rolled back.
    }
    QCOMPARE(serverHandles(*m_db), before);
}

// Each row parses text into value and scale, where the number is value / 10^scale. For example,
// "-1.5e-3" is -0.0015, giving -15 at scale 4, and ".5" gives 5 at scale 1, printed back as "0.5".
void TestFbClient::decimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("back");

    QTest::newRow("negative fraction") << "-0.05" << true << -5LL << 2 << "-0.05";
    QTest::newRow("integer") << "+42" << true << 42LL << 0 << "42";
    QTest::newRow("trailing point") << "7." << true << 7LL << 0 << "7";
    QTest::newRow("leading point") << ".5" << true << 5LL << 1 << "0.5";
    // The qint64 minimum at scale 4 parses, but its positive counterpart in the next row is one
    // past the qint64 maximum and is rejected.
    QTest::newRow("smallest") << "-922337203685477.5808" << true << std::numeric_limits<qint64>::min() << 4
                              << "-922337203685477.5808";
    QTest::newRow("too big") << "922337203685477.5808" << false << 0LL << 0 << "";
    QTest::newRow("letters") << "12a" << false << 0LL << 0 << "";
    // An exponent is applied to the value, so 1e5 gives 100000 at scale 0.
    QTest::newRow("exponent") << "1e5" << true << 100000LL << 0 << "100000";
    QTest::newRow("negative exponent") << "-1.5e-3" << true << -15LL << 4 << "-0.0015";
    // A thousands separator is rejected, as are the empty text and a lone point.
    QTest::newRow("thousands separator") << "1,000.5" << false << 0LL << 0 << "";
    QTest::newRow("empty") << "" << false << 0LL << 0 << "";
    QTest::newRow("point only") << "." << false << 0LL << 0 << "";
}

void TestFbClient::decimalText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qlonglong, value);
    QFETCH(int, scale);
    QFETCH(QString, back);
    FbDecimal d;
    QCOMPARE(FbDecimal::fromString(text, d), ok);
    // On rejection, d is not examined.
    if (!ok)
        return;
    QCOMPARE(d.value, value);
    QCOMPARE(d.scale, scale);
    QCOMPARE(d.toString(), back);
    QCOMPARE(QVariant::fromValue(d).toString(), back); // the registered converter
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFbClient)
#include "tst_fbclient.moc"
