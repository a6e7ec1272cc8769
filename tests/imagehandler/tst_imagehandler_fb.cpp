// Pictures through a real embedded Firebird database: stored in the BLOB column through the query
// dataset's binary field or through a command's parameter, committed, and loaded again from the
// column's field of a freshly opened dataset.
#include "DAIBCDataSet.h"
#include "DAIBCDatabase.h"
#include "DAIBCParams.h"
#include "FbClient.h"
#include "FormVlr.h"
#include "ManejadorImagenesVlr.h"
#include "VlrError.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Registers TWICImageFormat with Qt's meta-type system so that addColumn and QFETCH can carry it
// as a data column.
Q_DECLARE_METATYPE(TWICImageFormat)

namespace {

// Builds a sample whose left half is red and right half blue, so a lossy round trip can still be
// checked by colour. For a width of 300, columns 0 to 149 are red.
QImage Muestra(int aWidth, int aHeight)
{
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    for (int y = 0; y < aHeight; ++y)
        for (int x = 0; x < aWidth / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// Encodes the picture as PNG bytes in memory; the tests use it both as the stream handed to the
// handler and as the bytes expected back.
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
    void corruptBlobRaises();

private:
    // The three ways Guardar stores a picture: through the dataset's blob field, through the
    // command's parameter filled from the box, or through that parameter filled from a stream.
    enum TCamino { cmCampo, cmParametroImagen, cmParametroFlujo };

    // The table read by a dataset of its own, so what comes back is what was committed.
    std::unique_ptr<TvlrDADataset> Abrir()
    {
        auto ds = std::make_unique<TvlrDADataset>();
        ds->SetConnection(FDb.get());
        // The insert and update statements are what Append and Edit post through; the update
        // matches the row by OLD_ID, the ID as it was read.
        ds->SetSQL({QStringLiteral("SELECT ID, FOTO FROM FOTOS ORDER BY ID")});
        ds->SetSQLInsert({QStringLiteral("INSERT INTO FOTOS (ID, FOTO) VALUES (:ID, :FOTO)")});
        ds->SetSQLUpdate({QStringLiteral("UPDATE FOTOS SET FOTO = :FOTO WHERE ID = :OLD_ID")});
        ds->Open();
        return ds;
    }

    // Commits only when the default transaction is active; every write in these tests ends here so
    // the next Abrir reads committed rows.
    void Commit()
    {
        if (FDb->DefaultTransaction()->InTransaction())
            FDb->DefaultTransaction()->Commit();
    }

    // A new row aId whose picture is stored one of the three ways.
    void Guardar(int aId, TCamino aCamino, TvlrImage *aBox, QIODevice *aStream)
    {
        if (aCamino == cmCampo) {
            auto ds = Abrir();
            ds->Append();
            ds->FieldByName(QStringLiteral("ID"))->SetValue(aId);
            // SetField writes the box's picture into the FOTO field of the row being appended.
            QVERIFY(TvlrManejadorImagenes::SetField(ds->FieldByName(QStringLiteral("FOTO")), aBox));
            ds->Post();
        } else {
            FDb->SetSQL(QStringLiteral("INSERT INTO FOTOS (ID, FOTO) VALUES (:ID, :FOTO)"));
            FDb->ParamByName(QStringLiteral("ID"))->SetAsInteger(aId);
            TvlrDAParam *foto = FDb->ParamByName(QStringLiteral("FOTO"));
            // The parameter is given a prior value first, so the checks after ExecSQL show that
            // SetParam replaced it, or cleared it to null for an empty box or stream.
            foto->SetAsIbBlob(QByteArray("valor anterior"));
            QVERIFY(aCamino == cmParametroImagen ? TvlrManejadorImagenes::SetParam(foto, aBox)
                                                 : TvlrManejadorImagenes::SetParam(foto, aStream));
            // ExecSQL returns the number of rows affected; the insert must add exactly one.
            QCOMPARE(FDb->ExecSQL(), 1);
        }
        Commit();
    }

    QTemporaryDir FDir;
    std::unique_ptr<TvlrDADatabase> FDb;
};

void TestImageHandlerFb::initTestCase()
{
    // The database file is created in a fresh temporary folder. SUB_TYPE 0 makes FOTO a binary
    // blob, so the stored bytes can be compared unchanged.
    QVERIFY(FDir.isValid());
    FDb = std::make_unique<TvlrDADatabase>();
    FDb->SetDBName(FDir.filePath(QStringLiteral("fotos.fdb")));
    FDb->CreateDatabase();
    FDb->ExecSQL(QStringLiteral("CREATE TABLE FOTOS (ID INTEGER NOT NULL PRIMARY KEY, FOTO BLOB SUB_TYPE 0)"));
}

void TestImageHandlerFb::cleanupTestCase()
{
    // Releases the connection at the end of the test case, while the temporary folder still
    // exists.
    FDb.reset();
}

void TestImageHandlerFb::roundTripThroughBlob_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("way");
    QTest::addColumn<TWICImageFormat>("format");
    QTest::addColumn<QByteArray>("stored");

    // wifOther keeps the source's own encoding, so the PNG stays PNG; wifJpeg and wifBmp make the
    // handler re-encode it, and the last column is the format QImageReader must then detect.
    QTest::newRow("field, png kept") << 1 << int(cmCampo) << wifOther << QByteArray("png");
    QTest::newRow("field, saved as jpeg") << 2 << int(cmCampo) << wifJpeg << QByteArray("jpeg");
    QTest::newRow("parameter from the box, saved as bmp") << 3 << int(cmParametroImagen) << wifBmp
                                                           << QByteArray("bmp");
    QTest::newRow("parameter from a stream at its end") << 4 << int(cmParametroFlujo) << wifOther
                                                         << QByteArray("png");
}

void TestImageHandlerFb::roundTripThroughBlob()
{
    QFETCH(int, id);
    QFETCH(int, way);
    QFETCH(TWICImageFormat, format);
    QFETCH(QByteArray, stored);

    // The sample is 300 by 120, a size different from both the box and the later 400 by 400
    // target, so that a load which resized to its target would fail the size check.
    const QImage sample = Muestra(300, 120);
    QBuffer png;
    png.setData(Png(sample));
    png.open(QIODevice::ReadOnly);
    TvlrImage box;
    box.resize(100, 100);
    QVERIFY(TvlrManejadorImagenes::GetImage(&box, &png, format, wipmLinear, false));
    // The stream is left at its end so the stream row proves the whole buffer is stored, not only
    // what follows the current position.
    png.seek(png.size());
    Guardar(id, static_cast<TCamino>(way), &box, &png);

    auto ds = Abrir();
    QVERIFY(ds->Locate(QStringLiteral("ID"), id));
    TField *foto = ds->FieldByName(QStringLiteral("FOTO"));
    // The FOTO column must reach the dataset as a blob field.
    QCOMPARE(foto->DataType(), ftBlob);
    QVERIFY(!foto->IsNull());
    const QByteArray bytes = foto->Value().toByteArray();
    // Only the stream path stores the source bytes exactly; the other paths store what the handler
    // encoded.
    if (way == cmParametroFlujo)
        QCOMPARE(bytes, png.data());
    QBuffer probe;
    probe.setData(bytes);
    probe.open(QIODevice::ReadOnly);
    // QImageReader detects the format from the bytes themselves, giving names such as "png",
    // "jpeg" or "bmp".
    QCOMPARE(QImageReader(&probe).format(), stored);

    TvlrImage back;
    back.resize(400, 400);
    // Loading from the field must keep the picture's own size and leave stretching off, whatever
    // the box was sized to.
    QVERIFY(TvlrManejadorImagenes::GetImage(&back, foto, wifOther, wipmLinear));
    QCOMPARE(back.Picture().size(), sample.size());
    QVERIFY(!back.Stretch());
    // JPEG is lossy, so only one point in each half is checked: (20, 60) lies in the red half and
    // (280, 60) in the blue half. The lossless formats must match the sample exactly once both are
    // RGB32.
    if (stored == "jpeg")
        QVERIFY(qRed(back.Picture().pixel(20, 60)) > 200 && qBlue(back.Picture().pixel(280, 60)) > 200);
    else
        QCOMPARE(back.Picture().convertToFormat(QImage::Format_RGB32), sample);
}

void TestImageHandlerFb::emptyPictureStoresNull()
{
    // Both empty cases go through the parameter: a box with no picture, and an open stream holding
    // no bytes.
    TvlrImage empty;
    QBuffer nothing;
    nothing.open(QIODevice::ReadWrite);
    Guardar(10, cmParametroImagen, &empty, nullptr);
    Guardar(11, cmParametroFlujo, nullptr, &nothing);

    // A stored picture replaced by an empty box through the field.
    TvlrImage box;
    // Row 12 first gets a real 10 by 10 picture, so clearing it later through the field is a real
    // change.
    QVERIFY(TvlrManejadorImagenes::GetImage(&box, Muestra(10, 10), wifPng, wipmLinear));
    Guardar(12, cmCampo, &box, nullptr);
    {
        auto ds = Abrir();
        QVERIFY(ds->Locate(QStringLiteral("ID"), 12));
        QVERIFY(!ds->FieldByName(QStringLiteral("FOTO"))->IsNull());
        ds->Edit();
        // Setting an empty box through the field on an edited row must store null.
        QVERIFY(TvlrManejadorImagenes::SetField(ds->FieldByName(QStringLiteral("FOTO")), &empty));
        ds->Post();
        Commit();
    }

    auto ds = Abrir();
    TvlrImage back;
    for (int id : {10, 11, 12}) {
        QVERIFY(ds->Locate(QStringLiteral("ID"), id));
        QVERIFY2(ds->FieldByName(QStringLiteral("FOTO"))->IsNull(), qPrintable(QString::number(id)));
        // The box is given a picture before each load, so the check shows that loading a null
        // field returns false and clears the box.
        back.SetPicture(Muestra(4, 4));
        QVERIFY(!TvlrManejadorImagenes::GetImage(&back, ds->FieldByName(QStringLiteral("FOTO")), wifOther, wipmLinear));
        QVERIFY(back.Picture().isNull());
    }
}

void TestImageHandlerFb::corruptBlobRaises()
{
    // Bytes are stored as they come; only loading them as a picture finds them corrupt.
    QByteArray cut = Png(Muestra(50, 50));
    // Only the first 60 bytes are kept, so the data no longer decodes as a picture.
    cut.truncate(60);
    QBuffer stream;
    stream.setData(cut);
    stream.open(QIODevice::ReadOnly);
    Guardar(20, cmParametroFlujo, nullptr, &stream);

    auto ds = Abrir();
    QVERIFY(ds->Locate(QStringLiteral("ID"), 20));
    TField *foto = ds->FieldByName(QStringLiteral("FOTO"));
    // The cut bytes come back unchanged, which shows nothing was validated when they were stored.
    QCOMPARE(foto->Value().toByteArray(), cut);
    TvlrImage back;
    // GetImage must throw EVlrError with MsgImagenNoDecodificable; reaching QFAIL means the cut
    // data loaded.
    try {
        TvlrManejadorImagenes::GetImage(&back, foto, wifOther, wipmLinear);
        QFAIL("a cut PNG loaded");
    } catch (const EVlrError &error) {
        QCOMPARE(error.message(), MsgImagenNoDecodificable);
    }
    // The failed load leaves the box without a picture.
    QVERIFY(back.Picture().isNull());
}

// The test class has Q_OBJECT and is declared in this source file, so the moc output is included
// here.
QTEST_MAIN(TestImageHandlerFb)
#include "tst_imagehandler_fb.moc"
