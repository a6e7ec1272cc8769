// Pictures through a real embedded Firebird database: stored with a query parameter, read back
// from the BLOB column into a binary field and loaded again.
#include "DAIBCDatabase.h"
#include "DAIBCParams.h"
#include "DataSetMemVlr.h"
#include "FbClient.h"
#include "FormVlr.h"
#include "ManejadorImagenesVlr.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(TWICImageFormat)

namespace {

QImage Muestra(int aWidth, int aHeight)
{
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    for (int y = 0; y < aHeight; ++y)
        for (int x = 0; x < aWidth / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

QByteArray Png(const QImage &aImage)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(aImage);
    return bytes;
}

} // namespace

class TestImageHandlerFb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTripThroughBlob_data();
    void roundTripThroughBlob();
    void emptyPictureStoresNull();

private:
    // The column FOTO of row aId, and whether it is null.
    QByteArray Leer(int aId, bool *aNull)
    {
        FbTransaction tr(FDb->Attachment());
        tr.start();
        FbStatement select(FDb->Attachment(), tr);
        select.prepare(QStringLiteral("SELECT FOTO FROM FOTOS WHERE ID = :ID"));
        select.setParam(QStringLiteral("ID"), aId);
        select.execute();
        if (!select.fetch())
            qFatal("row %d is missing", aId);
        *aNull = select.isNull(0);
        const QByteArray bytes = select.value(0).toByteArray();
        select.closeCursor();
        tr.commit();
        return bytes;
    }

    void Insertar(int aId, const std::function<bool(TvlrDAParam *)> &aSet)
    {
        FDb->SetSQL(QStringLiteral("INSERT INTO FOTOS (ID, FOTO) VALUES (:ID, :FOTO)"));
        FDb->ParamByName(QStringLiteral("ID"))->SetAsInteger(aId);
        QVERIFY(aSet(FDb->ParamByName(QStringLiteral("FOTO"))));
        QCOMPARE(FDb->ExecSQL(), 1);
    }

    QTemporaryDir FDir;
    std::unique_ptr<TvlrDADatabase> FDb;
};

void TestImageHandlerFb::initTestCase()
{
    QVERIFY(FDir.isValid());
    FDb = std::make_unique<TvlrDADatabase>();
    FDb->SetDBName(FDir.filePath(QStringLiteral("fotos.fdb")));
    FDb->CreateDatabase();
    FDb->ExecSQL(QStringLiteral("CREATE TABLE FOTOS (ID INTEGER NOT NULL PRIMARY KEY, FOTO BLOB SUB_TYPE 0)"));
}

void TestImageHandlerFb::cleanupTestCase()
{
    FDb.reset();
}

void TestImageHandlerFb::roundTripThroughBlob_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<TWICImageFormat>("format");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("fromStream");

    QTest::newRow("png kept, from the box") << 1 << wifOther << QByteArray("png") << false;
    QTest::newRow("saved as bmp, from the box") << 2 << wifBmp << QByteArray("bmp") << false;
    QTest::newRow("png, from a stream at its end") << 3 << wifOther << QByteArray("png") << true;
}

void TestImageHandlerFb::roundTripThroughBlob()
{
    QFETCH(int, id);
    QFETCH(TWICImageFormat, format);
    QFETCH(QByteArray, stored);
    QFETCH(bool, fromStream);

    const QImage sample = Muestra(300, 120);
    QBuffer png;
    png.setData(Png(sample));
    png.open(QIODevice::ReadOnly);
    TvlrImage box;
    box.resize(100, 100);
    QVERIFY(TvlrManejadorImagenes::GetImage(&box, &png, format, wipmLinear, false));

    if (fromStream) {
        png.seek(png.size());
        Insertar(id, [&](TvlrDAParam *aParam) { return TvlrManejadorImagenes::SetParam(aParam, &png); });
    } else {
        Insertar(id, [&](TvlrDAParam *aParam) { return TvlrManejadorImagenes::SetParam(aParam, &box); });
    }

    bool isNull = true;
    const QByteArray bytes = Leer(id, &isNull);
    QVERIFY(!isNull);
    if (fromStream)
        QCOMPARE(bytes, png.data());
    QBuffer probe;
    probe.setData(bytes);
    probe.open(QIODevice::ReadOnly);
    QCOMPARE(QImageReader(&probe).format(), stored);

    // Back through a binary field into a new box.
    TMemDataSet dataSet;
    dataSet.AddField(QStringLiteral("FOTO"), ftBlob, 0);
    dataSet.SetRows({{bytes}});
    dataSet.Open();
    TvlrImage back;
    back.resize(400, 400);
    QVERIFY(TvlrManejadorImagenes::GetImage(&back, dataSet.FieldByName(QStringLiteral("FOTO")), wifOther, wipmLinear));
    QCOMPARE(back.Picture().convertToFormat(QImage::Format_RGB32), sample);
    QVERIFY(!back.Stretch());
}

void TestImageHandlerFb::emptyPictureStoresNull()
{
    TvlrImage empty;
    Insertar(10, [&](TvlrDAParam *aParam) {
        aParam->SetAsIbBlob(QByteArray("valor anterior"));
        return TvlrManejadorImagenes::SetParam(aParam, &empty);
    });
    bool isNull = false;
    Leer(10, &isNull);
    QVERIFY(isNull);

    QBuffer nothing;
    nothing.open(QIODevice::ReadWrite);
    Insertar(11, [&](TvlrDAParam *aParam) {
        aParam->SetAsIbBlob(QByteArray("valor anterior"));
        return TvlrManejadorImagenes::SetParam(aParam, &nothing);
    });
    Leer(11, &isNull);
    QVERIFY(isNull);
}

QTEST_MAIN(TestImageHandlerFb)
#include "tst_imagehandler_fb.moc"
