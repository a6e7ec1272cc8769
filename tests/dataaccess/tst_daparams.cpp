// Query parameters: stream loading and saving, the collection's lookups, and binding a real statement.
#include "DAIBCParams.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDAParams : public QObject
{
    Q_OBJECT

private slots:
    void loadFromStreamReadsFromTheFirstByte_data();
    void loadFromStreamReadsFromTheFirstByte();
    void loadFromFileAtItsEnd();
    void saveToStreamWritesAtThePosition();
    void lookups();
    void itemsAndByName();
    void parseSqlKeepsKnownValues();
    void bindsAStatement();
    void missingItemFailsTheBind();
};

void TestDAParams::loadFromStreamReadsFromTheFirstByte_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("position");

    // The length is given explicitly because the bytes include zeros, which would otherwise end
    // the literal early.
    const QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16);
    // Each row leaves the stream at a different position, and LoadFromStream must read all of it
    // from the first byte anyway; the empty row must give an empty blob.
    QTest::newRow("at the end") << png << png.size();
    QTest::newRow("in the middle") << png << 5;
    QTest::newRow("at the start") << png << 0;
    QTest::newRow("empty stream") << QByteArray() << 0;
}

void TestDAParams::loadFromStreamReadsFromTheFirstByte()
{
    QFETCH(QByteArray, content);
    QFETCH(int, position);
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(buffer.seek(position));
    TvlrDAParam param(QStringLiteral("FOTO"));
    // The earlier string value must be replaced entirely: the type becomes ftBlob and the variant
    // holds a QByteArray.
    param.SetAsString(QStringLiteral("old"));
    param.LoadFromStream(buffer);
    QCOMPARE(param.AsIbBlob(), content);
    QCOMPARE(param.DataType(), ftBlob);
    QCOMPARE(param.Value().metaType(), QMetaType::fromType<QByteArray>());
}

void TestDAParams::loadFromFileAtItsEnd()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("img.bin")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes(70'000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    file.write(bytes); // leaves the file positioned at its end
    TvlrDAParam param;
    param.LoadFromStream(file);
    QCOMPARE(param.AsIbBlob(), bytes);
}

void TestDAParams::saveToStreamWritesAtThePosition()
{
    QByteArray target("HEAD");
    QBuffer buffer(&target);
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    // SaveToStream writes at the current position without rewinding, so the bytes land after
    // "HEAD".
    QVERIFY(buffer.seek(4));
    TvlrDAParam param;
    param.SetAsIbBlob(QByteArray("\x00\x01\x02", 3));
    param.SaveToStream(buffer);
    QCOMPARE(target, QByteArray("HEAD\x00\x01\x02", 7));
    // A memo's text goes out as UTF-8.
    param.SetAsMemo(QStringLiteral("ñ"));
    // The buffer position is now 7, so the two UTF-8 bytes of "ñ" follow the blob, making 9 bytes
    // in all.
    param.SaveToStream(buffer);
    QCOMPARE(target, QByteArray("HEAD\x00\x01\x02\xc3\xb1", 9));
    // A device that refuses the write is an error, not a silent loss.
    QBuffer closed;
    QVERIFY_THROWS_EXCEPTION(EVlrError, param.SaveToStream(closed));
}

void TestDAParams::lookups()
{
    TvlrDAParams params;
    TvlrDAParam *id = params.Add(QStringLiteral("ID"), ftInteger);
    params.Add(QStringLiteral("Nombre"), ftString);
    // Lookups ignore case, so "id" and "NOMBRE" find the parameters added as "ID" and "Nombre".
    QCOMPARE(params.ParamByName(QStringLiteral("id")), id);
    QCOMPARE(params.FindParam(QStringLiteral("NOMBRE")), params.Items(1));
    QCOMPARE(params.FindParam(QStringLiteral("Otro")), nullptr);
    try {
        params.ParamByName(QStringLiteral("Otro"));
        QFAIL("found a missing parameter");
    } catch (const EVlrError &e) {
        QCOMPARE(e.message(), QStringLiteral("Parameter 'Otro' not found"));
    }
    // Items checks both ends of the range: with two parameters, index 2 and index -1 both throw.
    QVERIFY_THROWS_EXCEPTION(EVlrError, params.Items(2));
    QVERIFY_THROWS_EXCEPTION(EVlrError, params.Items(-1));
}

void TestDAParams::itemsAndByName()
{
    QObject owner;
    // The owner is the Qt parent and deletes the collection when it goes out of scope.
    auto *params = new TvlrDAParams(&owner);
    params->Add(QStringLiteral("A"), ftInteger)->SetAsInteger(1);
    TvlrDAParam source(QStringLiteral("B"));
    source.SetAsDate(QDate(2026, 12, 13));
    // SetItems copies the name, type and value of source over item 0, and Vars and Items return
    // that same item.
    params->SetItems(0, source);
    QCOMPARE(params->Vars(0)->Name(), QStringLiteral("B"));
    QCOMPARE(params->Vars(0)->DataType(), ftDate);
    QCOMPARE(params->Items(0)->AsDate(), QDate(2026, 12, 13));
    // Writing through ByName changes nothing.
    TvlrDAParam other(QStringLiteral("B"));
    other.SetAsInteger(99);
    params->SetByName(QStringLiteral("B"), other);
    QCOMPARE(params->ByName(QStringLiteral("b"))->AsDate(), QDate(2026, 12, 13));
    QCOMPARE(params->parent(), &owner);
}

void TestDAParams::parseSqlKeepsKnownValues()
{
    TvlrDAParams params;
    params.Add(QStringLiteral("ID"))->SetAsInteger(7);
    params.Add(QStringLiteral("VIEJO"))->SetAsInteger(1);
    // ParseSQL rebuilds the list from the markers in order of first appearance. ":id" matches the
    // existing ID and keeps its value 7 and its type, ":NO" inside quotes is ignored, the second
    // ":ID" adds nothing, ":Y" becomes a new null parameter, and VIEJO is dropped because the text
    // does not use it.
    params.ParseSQL(QStringLiteral("SELECT * FROM T WHERE ID = :id AND X = ':NO' AND (Y = :Y OR Z = :ID)"));
    QCOMPARE(params.Count(), 2);
    QCOMPARE(params.Items(0)->Name(), QStringLiteral("ID"));
    QCOMPARE(params.Items(0)->AsInteger(), 7);
    QCOMPARE(params.Items(0)->DataType(), ftInteger);
    QCOMPARE(params.Items(1)->Name(), QStringLiteral("Y"));
    QVERIFY(params.Items(1)->IsNull());
    QCOMPARE(params.FindParam(QStringLiteral("VIEJO")), nullptr);
}

namespace {
// Each test that uses this gets a new database in its own temporary folder, with the IMG table
// committed before use.
struct Db
{
    QTemporaryDir dir;
    FbAttachment db;
    Db()
    {
        db.create(dir.filePath(QStringLiteral("p.fdb")), FbAttachment::Options());
        FbTransaction tr(db);
        tr.start();
        tr.executeImmediate(QStringLiteral("CREATE TABLE IMG (ID INTEGER, IMPORTE NUMERIC(15,2), FOTO BLOB SUB_TYPE 0)"));
        tr.commit();
    }
};
} // namespace

void TestDAParams::bindsAStatement()
{
    Db fixture;
    QByteArray picture(40'000, '\x7f');
    picture[0] = '\0';
    QBuffer stream(&picture);
    QVERIFY(stream.open(QIODevice::ReadOnly));
    // The stream is left at its end, so the bind depends on LoadFromStream reading from the first
    // byte.
    stream.seek(picture.size());

    TvlrDAParams params;
    const QString sql = QStringLiteral("INSERT INTO IMG (ID, IMPORTE, FOTO) VALUES (:ID, :IMPORTE, :FOTO)");
    params.ParseSQL(sql);
    params.ParamByName(QStringLiteral("ID"))->SetAsInteger(3);
    // The unscaled value -123456789012 with scale 2 is -1234567890.12, which the SELECT below must
    // return.
    params.ParamByName(QStringLiteral("IMPORTE"))->SetAsBCD(FbDecimal{-123456789012LL, 2});
    params.ParamByName(QStringLiteral("FOTO"))->LoadFromStream(stream);

    FbTransaction tr(fixture.db);
    tr.start();
    FbStatement ins(fixture.db, tr);
    ins.prepare(sql);
    // Binding needs an item for each parameter of the prepared statement; missingItemFailsTheBind
    // shows that an empty collection throws EVlrError.
    params.BindTo(ins);
    ins.execute();

    FbStatement sel(fixture.db, tr);
    sel.prepare(QStringLiteral("SELECT IMPORTE, FOTO FROM IMG WHERE ID = 3"));
    sel.execute();
    QVERIFY(sel.fetch());
    QCOMPARE(sel.value(0).toString(), QStringLiteral("-1234567890.12"));
    QCOMPARE(sel.value(1).toByteArray(), picture);
    tr.commit();
}

void TestDAParams::missingItemFailsTheBind()
{
    Db fixture;
    FbTransaction tr(fixture.db);
    tr.start();
    FbStatement st(fixture.db, tr);
    st.prepare(QStringLiteral("SELECT ID FROM IMG WHERE ID = :ID"));
    TvlrDAParams params;
    QVERIFY_THROWS_EXCEPTION(EVlrError, params.BindTo(st));
}

QTEST_GUILESS_MAIN(TestDAParams)
#include "tst_daparams.moc"
