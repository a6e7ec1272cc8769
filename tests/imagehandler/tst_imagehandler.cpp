// The image field handler against real files in a temporary folder, hand-built metafiles, the
// program's resources, the resource library and binary fields of a dataset.
#include "../support/KitTestSupport.h"

#include "DataSetMemVlr.h"
#include "DialogsSp.h"
#include "ImageCollectionVlr.h"
#include "ManejadorImagenesVlr.h"
#include "VlrError.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// These declarations let the two enum types serve as QFETCH columns in the data-driven tests.
Q_DECLARE_METATYPE(TWICImageFormat)
Q_DECLARE_METATYPE(TWICImageInterpolationMode)

namespace {

// Exact colours compared pixel by pixel after lossless round trips; anti-aliased or lossy results
// are checked with thresholds instead.
const QRgb Rojo = qRgb(255, 0, 0);
const QRgb Azul = qRgb(0, 0, 255);
const QRgb Blanco = qRgb(255, 255, 255);

// Left half red, right half blue: shows a picture that comes back mirrored, cut or blank.
QImage Muestra(int aWidth, int aHeight)
{
    // The image is filled blue, then columns x < width / 2 are painted red. For 40 x 20, columns 0
    // to 19 are red and 20 to 39 blue; with an odd width the middle column stays blue.
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(Azul);
    for (int y = 0; y < aHeight; ++y)
        for (int x = 0; x < aWidth / 2; ++x)
            image.setPixel(x, y, Rojo);
    return image;
}

// Encodes through Qt's writer for the named format. If the plugin is missing or the write fails,
// the whole run stops rather than go on with an empty fixture.
QByteArray Codificar(const QImage &aImage, const char *aFormat)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, aFormat);
    if (!writer.write(aImage))
        qFatal("cannot write the %s fixture: %s", aFormat, qPrintable(writer.errorString()));
    return bytes;
}

// A 1 x 1 GIF (Qt reads GIF but does not write it).
QByteArray Gif()
{
    return QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
}

// Returns true only when the file opened and every byte was written.
bool Escribir(const QString &aFileName, const QByteArray &aBytes)
{
    QFile file(aFileName);
    return file.open(QIODevice::WriteOnly) && file.write(aBytes) == aBytes.size();
}

// A file that cannot be opened reads as empty bytes, and MagiaDe then reports no format.
QByteArray Leer(const QString &aFileName)
{
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Detects the format from the content, not from a name, giving names such as "png", "bmp" or
// "jpeg", or an empty array when nothing matches.
QByteArray MagiaDe(const QByteArray &aBytes)
{
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format();
}

// Little-endian record writer for the metafile fixtures.
class TBytes
{
public:
    // Keeps only the low 16 bits of aValue.
    TBytes &U16(int aValue)
    {
        char data[2];
        qToLittleEndian<quint16>(static_cast<quint16>(aValue), data);
        FBytes.append(data, 2);
        return *this;
    }
    // Takes qint64 so that values above INT_MAX, such as 0x80000008, pass in unchanged; only the
    // low 32 bits are written.
    TBytes &U32(qint64 aValue)
    {
        char data[4];
        qToLittleEndian<quint32>(static_cast<quint32>(aValue), data);
        FBytes.append(data, 4);
        return *this;
    }
    QByteArray Bytes() const { return FBytes; }
    int Size() const { return FBytes.size(); }

private:
    QByteArray FBytes;
};

// Packs red into the low byte, then green, then blue, with the top byte 0. For example, Rojo gives
// 0x000000FF and Azul gives 0x00FF0000.
quint32 ColorRef(QRgb aColor)
{
    return static_cast<quint32>(qRed(aColor)) | static_cast<quint32>(qGreen(aColor)) << 8
        | static_cast<quint32>(qBlue(aColor)) << 16;
}

// An EMF of aWidth x aHeight pixels at 96 pixels per inch holding one filled rectangle without
// an outline.
QByteArray Emf(int aWidth, int aHeight, const QRect &aBox, QRgb aColor)
{
    // The records are built first because the header must carry the file's total size.
    TBytes records;
    // Each record is its type, its size in bytes, then its fields; 24 is six 32-bit values.
    records.U32(39).U32(24).U32(1).U32(0).U32(ColorRef(aColor)).U32(0);  // CREATEBRUSHINDIRECT
    records.U32(37).U32(12).U32(1);                                       // SELECTOBJECT brush
    records.U32(37).U32(12).U32(0x80000008);                              // SELECTOBJECT NULL_PEN
    // QRect's right() and bottom() are inclusive while the record's far edges are not, hence the +
    // 1. QRect(10, 5, 20, 10) becomes 10, 5, 30, 15.
    records.U32(43).U32(24).U32(aBox.left()).U32(aBox.top()).U32(aBox.right() + 1).U32(aBox.bottom() + 1);
    records.U32(14).U32(20).U32(0).U32(16).U32(20);  // EOF
    // The records come to 24 + 12 + 12 + 24 + 20 = 92 bytes, so the total is 88 + 92 = 180, under
    // the 200 bytes the oversized-metafile test allows.
    const int total = 88 + records.Size();
    TBytes header;
    header.U32(1).U32(88);
    // The bounds are inclusive, so a 40-pixel width ends at 39.
    header.U32(0).U32(0).U32(aWidth - 1).U32(aHeight - 1);                            // bounds
    // The frame is in hundredths of a millimetre at 96 pixels per inch: 40 pixels gives 40 * 2540
    // / 96 = 1058, after integer division.
    header.U32(0).U32(0).U32(aWidth * 2540 / 96).U32(aHeight * 2540 / 96);           // frame
    // This line carries the signature, version, total byte size, the record count 6 (the header
    // plus five records), then two 16-bit fields.
    header.U32(0x464D4520).U32(0x10000).U32(total).U32(6).U16(2).U16(0);
    header.U32(0).U32(0).U32(0);
    // Reference device size, first in pixels and then in millimetres.
    header.U32(1920).U32(1080).U32(508).U32(286);
    return header.Bytes() + records.Bytes();
}

// A placeable WMF of aWidth x aHeight units at 96 units per inch holding one filled rectangle
// without an outline.
QByteArray Wmf(int aWidth, int aHeight, const QRect &aBox, QRgb aColor)
{
    TBytes records;
    // The size is counted in 16-bit words: 5 words is the 32-bit size, the 16-bit function and two
    // 16-bit parameters.
    records.U32(5).U16(0x020B).U16(0).U16(0);                   // SETWINDOWORG
    // Parameters are stored in reverse order, height before width, as in the rectangle record
    // (bottom, right, top, left).
    records.U32(5).U16(0x020C).U16(aHeight).U16(aWidth);         // SETWINDOWEXT
    records.U32(8).U16(0x02FA).U16(5).U16(0).U16(0).U32(0);      // CREATEPENINDIRECT PS_NULL
    records.U32(4).U16(0x012D).U16(0);                           // SELECTOBJECT pen
    records.U32(7).U16(0x02FC).U16(0).U32(ColorRef(aColor)).U16(0);  // CREATEBRUSHINDIRECT
    records.U32(4).U16(0x012D).U16(1);                           // SELECTOBJECT brush
    // The + 1 is there because, as in Emf, the rectangle's far edges are exclusive.
    records.U32(7).U16(0x041B).U16(aBox.bottom() + 1).U16(aBox.right() + 1).U16(aBox.top()).U16(aBox.left());
    records.U32(3).U16(0);  // EOF
    TBytes header;
    // The header is 9 words (18 bytes); the file size in words is (18 + 86) / 2 = 52. Two objects
    // are used (pen and brush), and the largest record is 8 words, the pen.
    header.U16(1).U16(9).U16(0x0300).U32((18 + records.Size()) / 2).U16(2).U32(8).U16(0);
    TBytes placeable;
    // The placeable header holds a key, a handle, the box 0, 0 to width, height, 96 units per inch
    // and a reserved 32-bit value: 20 bytes before the checksum.
    placeable.U32(0x9AC6CDD7).U16(0).U16(0).U16(0).U16(aWidth).U16(aHeight).U16(96).U32(0);
    const QByteArray start = placeable.Bytes();
    // The checksum XORs the ten 16-bit words of those 20 bytes. With it, the whole prefix is 22
    // bytes, the part that the broken-WMF fixture keeps intact.
    quint16 checksum = 0;
    for (int i = 0; i < start.size(); i += 2)
        checksum ^= qFromLittleEndian<quint16>(start.constData() + i);
    placeable.U16(checksum);
    return placeable.Bytes() + header.Bytes() + records.Bytes();
}

// A PNG made of its signature, a header chunk claiming aWidth x aHeight 8-bit RGB pixels, one
// tiny data chunk and its end: what a decoder sees before it allocates anything.
QByteArray PngCabecera(quint32 aWidth, quint32 aHeight)
{
    const auto chunk = [](const QByteArray &aType, const QByteArray &aData) {
        // Each chunk is a big-endian data length, then type and data, then a CRC-32 over type and
        // data.
        QByteArray bytes(4, '\0');
        qToBigEndian<quint32>(static_cast<quint32>(aData.size()), bytes.data());
        const QByteArray body = aType + aData;
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : body) {
            crc ^= static_cast<quint8>(c);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        QByteArray tail(4, '\0');
        qToBigEndian<quint32>(~crc, tail.data());
        return bytes + body + tail;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(aWidth, header.data());
    qToBigEndian<quint32>(aHeight, header.data() + 4);
    // The IHDR data is 13 bytes: width, height, bit depth, colour type, then compression, filter
    // and interlace left at 0.
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    // qCompress puts a 4-byte length before the zlib stream, and mid(4) drops it. IDAT then holds
    // four zero bytes, far fewer than the header's size calls for, so a full decode fails while
    // the header reads fine.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(QByteArray(4, '\0')).mid(4))
        + chunk("IEND", QByteArray());
}

// Highest resident memory of this process so far, in KiB.
qint64 PicoMemoriaKb()
{
    // Reads the VmHWM line of /proc/self/status, a value in kB, so it works only on Linux. It
    // returns -1 when the file or the line is missing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct TResultadoHijo
{
    QString Mensaje;         // the error raised; empty when none
    // Stays -1 when the child wrote nothing, and the check that it is >= 0 then fails.
    qint64 CrecimientoKb = -1;  // how far the peak resident memory grew while aAccion ran
};

// Runs aAccion in a child process, whose peak memory starts at what it holds when it is forked.
// The child may not grow beyond a gigabyte, so that a fault cannot take the machine's memory.
TResultadoHijo EnProcesoHijo(const std::function<void()> &aAccion)
{
    // The child writes its result into the pipe, and the parent reads until end of file.
    int canal[2];
    if (::pipe(canal) != 0)
        qFatal("pipe failed");
    const pid_t hijo = ::fork();
    // In the child: it closes the read end, and the parent closes the write end, so the parent's
    // read returns 0 once the child exits.
    if (hijo == 0) {
        ::close(canal[0]);
#if !defined(__SANITIZE_ADDRESS__)
        // Caps the child's address space at 1 GiB above its current virtual size (statm's first
        // field, in pages, times the page size). The cap is not applied in AddressSanitizer
        // builds.
        struct rlimit limite;
        if (::getrlimit(RLIMIT_AS, &limite) == 0) {
            limite.rlim_cur = rlim_t(1) << 30;
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (statm.open(QIODevice::ReadOnly))
                limite.rlim_cur += statm.readAll().split(' ').value(0).toULongLong() * ::sysconf(_SC_PAGESIZE);
            ::setrlimit(RLIMIT_AS, &limite);
        }
#endif
        // The baseline is taken after the fork because the child inherits the parent's high-water
        // mark; the result is the difference.
        const qint64 antes = PicoMemoriaKb();
        QString mensaje;
        try {
            // EVlrError and std::exception, such as a failed allocation under the cap, both end up
            // as the message text.
            aAccion();
        } catch (const EVlrError &error) {
            mensaje = error.message();
        } catch (const std::exception &error) {
            mensaje = QString::fromLocal8Bit(error.what());
        }
        // The output is "growth\nmessage", with nothing after the newline when no error was
        // raised.
        const QByteArray salida = QByteArray::number(PicoMemoriaKb() - antes) + '\n' + mensaje.toUtf8();
        (void)!::write(canal[1], salida.constData(), static_cast<size_t>(salida.size()));
        ::_exit(0);
    }
    ::close(canal[1]);
    QByteArray salida;
    char buffer[4096];
    // Reads until end of file, when the child's exit closes the last write end, or until an error.
    for (ssize_t n; (n = ::read(canal[0], buffer, sizeof buffer)) > 0;)
        salida.append(buffer, n);
    ::close(canal[0]);
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    TResultadoHijo resultado;
    const qsizetype corte = salida.indexOf('\n');
    // Without a newline, the child died before writing, for instance because it was killed. The
    // result then keeps -1 and an empty message.
    if (corte < 0)
        return resultado;
    resultado.CrecimientoKb = salida.left(corte).toLongLong();
    resultado.Mensaje = QString::fromUtf8(salida.mid(corte + 1));
    return resultado;
}

// A fresh picture box; the default 100 x 100 is the size the fit rows are measured against.
std::unique_ptr<TvlrImage> Caja(int aWidth = 100, int aHeight = 100)
{
    auto image = std::make_unique<TvlrImage>();
    image->resize(aWidth, aHeight);
    return image;
}

// A one-row memory dataset with a graphic field FOTO, initially null, and a 20-character string
// NOMBRE holding "uno". It is opened but not in edit mode, so writes need Edit() first.
struct TCampos
{
    TMemDataSet DataSet;
    TField *Foto = nullptr;
    TField *Nombre = nullptr;
    TCampos()
    {
        DataSet.AddField(QStringLiteral("FOTO"), ftGraphic, 0);
        DataSet.AddField(QStringLiteral("NOMBRE"), ftString, 20);
        DataSet.SetRows({{QVariant(), QStringLiteral("uno")}});
        DataSet.Open();
        Foto = DataSet.FieldByName(QStringLiteral("FOTO"));
        Nombre = DataSet.FieldByName(QStringLiteral("NOMBRE"));
    }
};

// Answers the picture dialog and the kit's message boxes as they come up. The loop shows the same
// file dialog again, so a dialog is answered once per showing, not once per object.
class TDialogDriver : public QObject
{
public:
    // Polls every 5 ms for the active modal widget. Dialogs block in their own event loop, and the
    // timer keeps firing inside it, so the callbacks run while the dialog is up.
    TDialogDriver(std::function<void(QFileDialog *)> aFiles, std::function<void(TMessageForm *)> aMessages = {})
        : FFilesAct(std::move(aFiles))
        , FMessagesAct(std::move(aMessages))
    {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // The dialog is answered only once it is visible and active, and not again while the
            // same showing is still open.
            if (!dialog || dialog == FAnswered || !dialog->isVisible() || !dialog->isActiveWindow())
                return;
            FAnswered = dialog;
            // FAnswered is cleared when the dialog finishes, so the same object shown again by the
            // loop is answered again.
            connect(dialog, &QDialog::finished, this, [this] { FAnswered = nullptr; }, Qt::SingleShotConnection);
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                ++FFiles;
                FFilesAct(files);
            } else if (auto *message = qobject_cast<TMessageForm *>(dialog); message && FMessagesAct) {
                FMessagesAct(message);
            }
        });
        FTimer.start(5);
    }
    // Counts file-dialog showings only, not message boxes.
    int FileDialogs() const { return FFiles; }

private:
    std::function<void(QFileDialog *)> FFilesAct;
    std::function<void(TMessageForm *)> FMessagesAct;
    QTimer FTimer;
    // A QPointer turns null when the dialog is deleted, so a later dialog at the same address is
    // not taken for one already answered.
    QPointer<QDialog> FAnswered;
    int FFiles = 0;
};

// Types the file's path into the dialog's name box, as a user does, and presses Open. (accept()
// is protected on QFileDialog; it is the slot the Open button calls.)
void Abrir(QFileDialog *aDialog, const QString &aFileName)
{
    // Relies on the non-native Qt dialog having a child named fileNameEdit. QVERIFY here fails the
    // current test and returns only from Abrir.
    auto *edit = aDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(aFileName);
    // Calling accept through a QDialog pointer dispatches virtually to QFileDialog's override,
    // which is protected in QFileDialog.
    static_cast<QDialog *>(aDialog)->accept();
}

} // namespace

class TestImageHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void extensionRule_data();
    void extensionRule();
    void undecodablePictureRaises_data();
    void undecodablePictureRaises();
    void emptyStreamClearsAndReturnsFalse();
    void fitRule_data();
    void fitRule();
    void encodingFormat_data();
    void encodingFormat();
    void interpolationWhenScaled_data();
    void interpolationWhenScaled();
    void metafiles_data();
    void metafiles();
    void oversizedMetafilesAreRefusedBeforeAllocating_data();
    void oversizedMetafilesAreRefusedBeforeAllocating();
    void oversizedPictureIsTooLargeNotDamaged();
    void largePhotoLoads();
    void streamIsCutAfterThePicture_data();
    void streamIsCutAfterThePicture();
    void copyBetweenControls();
    void blobFieldRoundTrip();
    void fieldFailures();
    void resources();
    void saveToFile();
    void dialogRefusesThenLoads();
    void dialogCancelAndCorruptFile();
    void dialogStreamForm();

private:
    // Writes a fixture into the temp folder and stops the run if the write fails. Rows that reuse
    // a name overwrite the earlier file.
    QString Archivo(const QString &aName, const QByteArray &aBytes)
    {
        const QString path = FDir.filePath(aName);
        if (!Escribir(path, aBytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QTemporaryDir FDir;
};

void TestImageHandler::initTestCase()
{
    QVERIFY(FDir.isValid());
}

void TestImageHandler::extensionRule_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");

    // 40 x 20 halves make a mirrored, cropped or rescaled result fail the pixel checks.
    const QImage sample = Muestra(40, 20);
    QTest::newRow("png") << "a.png" << Codificar(sample, "png") << true;
    QTest::newRow("Png mixed case") << "b.Png" << Codificar(sample, "png") << true;
    QTest::newRow("JPG") << "c.JPG" << Codificar(sample, "jpeg") << true;
    QTest::newRow("jpeg") << "d.jpeg" << Codificar(sample, "jpeg") << true;
    QTest::newRow("bmp") << "e.bmp" << Codificar(sample, "bmp") << true;
    QTest::newRow("ico") << "f.ico" << Codificar(sample, "ico") << true;
    // Qt can decode these bytes, so their refusal comes from the extension rule alone, as with
    // TIFF and with PNG bytes under .txt.
    QTest::newRow("gif refused") << "g.gif" << Gif() << false;
    QTest::newRow("tiff refused") << "h.tiff" << Codificar(sample, "tiff") << false;
    QTest::newRow("png bytes named .txt") << "i.txt" << Codificar(sample, "png") << false;
    // A file literally named "png", with no dot.
    QTest::newRow("no extension") << "png" << Codificar(sample, "png") << false;
}

void TestImageHandler::extensionRule()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    const QString path = Archivo(fileName, bytes);
    auto box = Caja();
    const QImage before = Muestra(8, 8);
    // A plain picture set beforehand, to check that a refused file leaves it untouched.
    box->SetPicture(before);

    // Loading from a path returns false for a refused extension rather than throwing.
    QCOMPARE(TvlrManejadorImagenes::GetImage(box.get(), path, wifOther, wipmLinear), accepted);
    if (accepted) {
        QCOMPARE(box->Picture().size(), QSize(40, 20));
        QCOMPARE(QColor(box->Picture().pixel(5, 10)).red() > 200, true);
        QCOMPARE(QColor(box->Picture().pixel(35, 10)).blue() > 200, true);
        // A loaded picture carries a WICImage; the plain picture set before has none.
        QVERIFY(WICImage(box.get()));
    } else {
        // A refused file leaves the box as it was.
        QCOMPARE(box->Picture(), before);
        QVERIFY(!WICImage(box.get()));
    }
}

void TestImageHandler::undecodablePictureRaises_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray png = Codificar(Muestra(40, 20), "png");
    QTest::newRow("garbage .png") << "basura.png" << QByteArray("esto no es una imagen, solo texto");
    QTest::newRow("png cut after its header") << "cortada.png" << png.left(40);
    QTest::newRow("empty .jpg") << "vacia.jpg" << QByteArray();
    QTest::newRow("svg named .bmp") << "dibujo.bmp"
                                    << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    QTest::newRow("garbage .emf") << "basura.emf" << QByteArray(200, 'x');
    QTest::newRow("garbage .wmf") << "basura.wmf" << QByteArray(200, 'x');
    QByteArray brokenWmf = Wmf(40, 30, QRect(10, 5, 20, 10), Rojo);
    // Keeps the first 22 bytes, the placeable header and its checksum, and overwrites everything
    // after them with 0xEE.
    brokenWmf.replace(22, brokenWmf.size() - 22, QByteArray(brokenWmf.size() - 22, '\xee'));
    QTest::newRow("wmf with a sound header and a broken body") << "rota.wmf" << brokenWmf;
}

void TestImageHandler::undecodablePictureRaises()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    const QString path = Archivo(fileName, bytes);
    auto box = Caja();
    // QVERIFY_THROWS_EXCEPTION checks only the exception type, so the second call catches the
    // error to compare its message.
    QVERIFY_THROWS_EXCEPTION(EVlrError, TvlrManejadorImagenes::GetImage(box.get(), path, wifOther, wipmLinear));
    try {
        TvlrManejadorImagenes::GetImage(box.get(), path, wifOther, wipmLinear);
    } catch (const EVlrError &error) {
        QCOMPARE(error.message(), MsgImagenNoDecodificable);
    }

    // The same bytes through a stream raise as well, except none at all, which is no picture.
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    // Metafile rows are not checked through a stream.
    if (bytes.isEmpty())
        QVERIFY(!TvlrManejadorImagenes::GetImage(box.get(), &stream, wifOther, wipmLinear, false));
    else if (!fileName.endsWith(QLatin1String(".emf")) && !fileName.endsWith(QLatin1String(".wmf")))
        QVERIFY_THROWS_EXCEPTION(EVlrError,
                                 TvlrManejadorImagenes::GetImage(box.get(), &stream, wifOther, wipmLinear, false));
}

void TestImageHandler::emptyStreamClearsAndReturnsFalse()
{
    auto box = Caja();
    QBuffer png;
    png.setData(Codificar(Muestra(10, 10), "png"));
    png.open(QIODevice::ReadOnly);
    // The last argument is the forced-fit flag that fitRule exercises.
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), &png, wifOther, wipmLinear, false));
    QVERIFY(!box->Picture().isNull());

    QBuffer empty;
    empty.open(QIODevice::ReadWrite);
    // An empty stream returns false and clears the picture already in the box.
    QVERIFY(!TvlrManejadorImagenes::GetImage(box.get(), &empty, wifOther, wipmLinear, false));
    QVERIFY(box->Picture().isNull());
    QVERIFY(!WICImage(box.get()));

    // A stream left at its end is still read from its first byte.
    png.seek(png.size());
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), &png, wifOther, wipmLinear, false));
    QCOMPARE(box->Picture().size(), QSize(10, 10));
}

void TestImageHandler::fitRule_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("stretchBefore");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("stretch");

    // The box is 100 x 100.
    QTest::newRow("wider") << QSize(200, 100) << false << false << true;
    QTest::newRow("taller by one") << QSize(100, 101) << false << false << true;
    QTest::newRow("smaller turns it off") << QSize(50, 50) << true << false << false;
    QTest::newRow("exact fit") << QSize(100, 100) << true << false << false;
    QTest::newRow("forced on a small picture") << QSize(50, 50) << false << true << true;
}

void TestImageHandler::fitRule()
{
    QFETCH(QSize, picture);
    QFETCH(bool, stretchBefore);
    QFETCH(bool, forced);
    QFETCH(bool, stretch);
    const QByteArray bytes = Codificar(Muestra(picture.width(), picture.height()), "png");

    auto box = Caja();
    box->SetStretch(stretchBefore);
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    // The last argument forces stretch even when the picture fits.
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), &stream, wifOther, wipmNearestNeighbor, forced));
    QCOMPARE(box->Stretch(), stretch);
    // The interpolation mode that was asked for is stored on the box's WICImage.
    QCOMPARE(WICImage(box.get())->InterpolationMode(), wipmNearestNeighbor);

    if (!forced) {
        // Loading a file never forces the fit.
        auto fromFile = Caja();
        fromFile->SetStretch(stretchBefore);
        // The path form takes no force argument.
        QVERIFY(TvlrManejadorImagenes::GetImage(fromFile.get(), Archivo(QStringLiteral("fit.png"), bytes), wifOther,
                                                wipmLinear));
        QCOMPARE(fromFile->Stretch(), stretch);
    }
}

void TestImageHandler::encodingFormat_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<TWICImageFormat>("format");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<bool>("lossless");

    const QImage sample = Muestra(16, 16);
    // lossless is false wherever JPEG is involved, either as target or as source, since its pixels
    // are not kept exactly.
    QTest::newRow("png kept") << Codificar(sample, "png") << wifOther << QByteArray("png") << true;
    QTest::newRow("bmp kept") << Codificar(sample, "bmp") << wifOther << QByteArray("bmp") << true;
    QTest::newRow("ico kept") << Codificar(sample, "ico") << wifOther << QByteArray("ico") << true;
    QTest::newRow("jpeg kept") << Codificar(sample, "jpeg") << wifOther << QByteArray("jpeg") << false;
    QTest::newRow("png to jpeg") << Codificar(sample, "png") << wifJpeg << QByteArray("jpeg") << false;
    QTest::newRow("jpeg to png") << Codificar(sample, "jpeg") << wifPng << QByteArray("png") << false;
    QTest::newRow("png to bmp") << Codificar(sample, "png") << wifBmp << QByteArray("bmp") << true;
    // wifOther keeps the detected source format; an explicit format re-encodes the picture when it
    // is saved.
    QTest::newRow("bmp to tiff") << Codificar(sample, "bmp") << wifTiff << QByteArray("tiff") << true;
}

void TestImageHandler::encodingFormat()
{
    QFETCH(QByteArray, source);
    QFETCH(TWICImageFormat, format);
    QFETCH(QByteArray, saved);
    QFETCH(bool, lossless);

    auto box = Caja();
    QBuffer in;
    in.setData(source);
    in.open(QIODevice::ReadOnly);
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), &in, format, wipmLinear, false));

    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // Writes the box's picture into the stream, encoded in the format stored on the box.
    QVERIFY(TvlrManejadorImagenes::GetStream(&out, box.get()));
    QCOMPARE(MagiaDe(out.data()), saved);

    auto back = Caja();
    // out is left at its end after writing, and it is read back from its first byte.
    QVERIFY(TvlrManejadorImagenes::GetImage(back.get(), &out, wifOther, wipmLinear, false));
    QCOMPARE(back->Picture().size(), QSize(16, 16));
    if (lossless)
        QCOMPARE(back->Picture().convertToFormat(QImage::Format_RGB32), Muestra(16, 16));
    else
        QVERIFY(qRed(back->Picture().pixel(2, 8)) > 200 && qBlue(back->Picture().pixel(13, 8)) > 200);
}

void TestImageHandler::interpolationWhenScaled_data()
{
    QTest::addColumn<TWICImageInterpolationMode>("mode");
    QTest::addColumn<bool>("blended");

    QTest::newRow("none") << wipmNone << false;
    QTest::newRow("nearest neighbour") << wipmNearestNeighbor << false;
    QTest::newRow("linear") << wipmLinear << true;
    QTest::newRow("high quality cubic") << wipmHighQualityCubic << true;
}

void TestImageHandler::interpolationWhenScaled()
{
    QFETCH(TWICImageInterpolationMode, mode);
    QFETCH(bool, blended);
    auto box = Caja();
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), Muestra(2, 2), wifOther, mode));
    // Red and blue side by side, blown up eight times: the pixel left of the middle is pure red
    // unless the mode blends neighbours.
    const QRgb left = WICImage(box.get())->Scaled(QSize(16, 16)).pixel(7, 8);
    QCOMPARE(left != Rojo, blended);
}

void TestImageHandler::metafiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");

    // Covers x 10 to 29 and y 5 to 14 of the 40 x 30 picture.
    const QRect box(10, 5, 20, 10);  // inside a 40 x 30 picture
    QTest::newRow("emf") << "dibujo.emf" << Emf(40, 30, box, Rojo);
    QTest::newRow("wmf upper case") << "dibujo.WMF" << Wmf(40, 30, box, Rojo);
}

void TestImageHandler::metafiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    const QString path = Archivo(fileName, bytes);

    TvlrMetafile metafile;
    metafile.LoadFromFile(path);
    // The size comes from the metafile's own header.
    QCOMPARE(QSize(metafile.Width(), metafile.Height()), QSize(40, 30));

    // The 30 x 30 box is narrower than the 40-wide picture, so the load turns stretch on.
    auto box = Caja(30, 30);
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), path, wifPng, wipmLinear));
    const QImage picture = box->Picture();
    QCOMPARE(picture.size(), QSize(40, 30));
    // The rectangle is drawn where the metafile puts it, on a white bitmap.
    QCOMPARE(QColor(picture.pixel(20, 10)).rgb(), Rojo);
    QCOMPARE(QColor(picture.pixel(2, 2)).rgb(), Blanco);
    QCOMPARE(QColor(picture.pixel(35, 25)).rgb(), Blanco);
    // Wider than the box, so it is stretched; it went through a bitmap and is saved as set.
    QVERIFY(box->Stretch());
    QCOMPARE(WICImage(box.get())->ImageFormat(), wifPng);

    // The metafile forms give the same bitmap.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    QVERIFY(TvlrManejadorImagenes::GetStream(&stream, metafile));
    // The stream form of a metafile writes a BMP.
    QCOMPARE(MagiaDe(stream.data()), QByteArray("bmp"));
    auto other = Caja();
    QVERIFY(TvlrManejadorImagenes::GetImage(other.get(), metafile, wifOther, wipmLinear));
    QCOMPARE(other->Picture().convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));
}

void TestImageHandler::oversizedMetafilesAreRefusedBeforeAllocating_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    // About a hundred bytes claiming a 16000 x 16000 picture.
    QTest::newRow("emf") << "enorme.emf" << Emf(16000, 16000, QRect(0, 0, 10, 10), Rojo);
    QTest::newRow("wmf") << "enorme.wmf" << Wmf(16000, 16000, QRect(0, 0, 10, 10), Rojo);
}

void TestImageHandler::oversizedMetafilesAreRefusedBeforeAllocating()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    // The fixture stays tiny, so any large memory growth can only come from the loader.
    QVERIFY(bytes.size() < 200);
    const QString path = Archivo(fileName, bytes);
    // Run in a child process so that a loader that allocates cannot exhaust the test process, and
    // so its peak memory can be measured on its own.
    const TResultadoHijo alCargar = EnProcesoHijo([&] {
        auto box = Caja();
        TvlrManejadorImagenes::GetImage(box.get(), path, wifOther, wipmLinear);
    });
    // The message names the claimed size with a "×" between the numbers.
    QVERIFY2(alCargar.Mensaje.contains(QStringLiteral("demasiado grande")), qPrintable(alCargar.Mensaje));
    QVERIFY2(alCargar.Mensaje.contains(QStringLiteral("16000 × 16000")), qPrintable(alCargar.Mensaje));
    QVERIFY(alCargar.CrecimientoKb >= 0);
    // 64 MiB is the ceiling; 16000 x 16000 at four bytes per pixel would be 1,024,000,000 bytes.
    QVERIFY2(alCargar.CrecimientoKb < 64 * 1024, qPrintable(QString::number(alCargar.CrecimientoKb)));
    // Read on its own, the metafile says the same.
    const TResultadoHijo alLeer = EnProcesoHijo([&] {
        TvlrMetafile metafile;
        metafile.LoadFromFile(path);
    });
    // The handler and the metafile class raise the same message.
    QCOMPARE(alLeer.Mensaje, alCargar.Mensaje);
    QVERIFY2(alLeer.CrecimientoKb < 64 * 1024, qPrintable(QString::number(alLeer.CrecimientoKb)));
}

void TestImageHandler::oversizedPictureIsTooLargeNotDamaged()
{
    // 20000 x 20000 is 400 million pixels; the header alone tells.
    const QString path = Archivo(QStringLiteral("enorme.png"), PngCabecera(20000, 20000));
    const TResultadoHijo resultado = EnProcesoHijo([&] {
        auto box = Caja();
        TvlrManejadorImagenes::GetImage(box.get(), path, wifOther, wipmLinear);
    });
    QVERIFY2(resultado.Mensaje.contains(QStringLiteral("demasiado grande")), qPrintable(resultado.Mensaje));
    QVERIFY2(resultado.Mensaje.contains(QStringLiteral("20000 × 20000")), qPrintable(resultado.Mensaje));
    QVERIFY2(resultado.CrecimientoKb < 64 * 1024, qPrintable(QString::number(resultado.CrecimientoKb)));
    // A picture of the same kind within bounds is only what it is: damaged.
    const QString dañada = Archivo(QStringLiteral("pequena.png"), PngCabecera(300, 200));
    auto box = Caja();
    try {
        TvlrManejadorImagenes::GetImage(box.get(), dañada, wifOther, wipmLinear);
        // Reached only when no exception was thrown.
        QFAIL("a PNG without its pixels loaded");
    } catch (const EVlrError &error) {
        QCOMPARE(error.message(), MsgImagenNoDecodificable);
    }
}

void TestImageHandler::largePhotoLoads()
{
    // The size of a 48-megapixel camera's photo and more: 8000 x 8000 RGB.
    QString path;
    {
        // 64 million pixels, which must load. As RGB888 in memory, that is 8000 * 8000 * 3 =
        // 192,000,000 bytes.
        QImage foto(8000, 8000, QImage::Format_RGB888);
        foto.fill(Azul);
        // Red dots on the diagonal every 1000 pixels, at (0, 0) through (7000, 7000). (7001, 7000)
        // stays blue, which catches a one-pixel shift.
        for (int y = 0; y < 8000; y += 1000)
            foto.setPixel(y, y, Rojo);
        path = Archivo(QStringLiteral("foto.png"), Codificar(foto, "png"));
    }
    auto box = Caja();
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), path, wifOther, wipmLinear));
    QCOMPARE(box->Picture().size(), QSize(8000, 8000));
    QCOMPARE(QColor(box->Picture().pixel(7000, 7000)).rgb(), Rojo);
    QCOMPARE(QColor(box->Picture().pixel(7001, 7000)).rgb(), Azul);
}

void TestImageHandler::streamIsCutAfterThePicture_data()
{
    QTest::addColumn<bool>("file");
    QTest::newRow("memory") << false;
    QTest::newRow("file") << true;
}

void TestImageHandler::streamIsCutAfterThePicture()
{
    QFETCH(bool, file);
    const QByteArray png = Codificar(Muestra(24, 12), "png");
    auto box = Caja();
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), Archivo(QStringLiteral("corta.png"), png), wifOther, wipmLinear));

    // A stream reused from a bigger picture.
    QBuffer memoria;
    QFile archivo(FDir.filePath(QStringLiteral("reusado.bin")));
    // The same checks run against a memory buffer and a real file.
    QIODevice *stream = file ? static_cast<QIODevice *>(&archivo) : &memoria;
    QVERIFY(stream->open(QIODevice::ReadWrite | QIODevice::Truncate));
    // 100000 bytes of junk leave the stream much longer than the PNG.
    QCOMPARE(stream->write(QByteArray(100000, 'x')), qint64(100000));

    QVERIFY(TvlrManejadorImagenes::GetStream(stream, box.get()));
    // After GetStream, the stream's size is exactly the PNG's length; no junk is left past the
    // picture.
    QCOMPARE(stream->size(), qint64(png.size()));
    TCampos campos;
    campos.DataSet.Edit();
    // Stores the stream's whole content, which equals the PNG bytes.
    QVERIFY(TvlrManejadorImagenes::SetField(campos.Foto, stream));
    QCOMPARE(campos.Foto->Value().toByteArray(), png);

    // The same for a metafile drawn into a bitmap.
    TvlrMetafile metafile;
    // A 4 x 3 metafile, whose bitmap stays well under 1000 bytes.
    metafile.LoadFromBytes(Emf(4, 3, QRect(0, 0, 2, 2), Rojo));
    QVERIFY(stream->seek(0));
    QCOMPARE(stream->write(QByteArray(100000, 'x')), qint64(100000));
    QVERIFY(TvlrManejadorImagenes::GetStream(stream, metafile));
    QVERIFY2(stream->size() < 1000, qPrintable(QString::number(stream->size())));
    QVERIFY(stream->seek(0));
    const QByteArray bitmap = stream->readAll();
    QCOMPARE(MagiaDe(bitmap), QByteArray("bmp"));
    QCOMPARE(bitmap.size(), stream->size());
    // Cancel discards the field edit made after Edit().
    campos.DataSet.Cancel();
}

void TestImageHandler::copyBetweenControls()
{
    auto source = Caja();
    auto dest = Caja();

    // An empty source clears the destination.
    dest->SetPicture(Muestra(10, 10));
    // An empty source box returns false and clears the destination.
    QVERIFY(!TvlrManejadorImagenes::GetImage(source.get(), dest.get(), wifOther, wipmLinear));
    QVERIFY(dest->Picture().isNull());

    // An imaging graphic is copied with its format.
    QBuffer jpeg;
    jpeg.setData(Codificar(Muestra(150, 20), "jpeg"));
    jpeg.open(QIODevice::ReadOnly);
    QVERIFY(TvlrManejadorImagenes::GetImage(source.get(), &jpeg, wifOther, wipmLinear, false));
    // The copy keeps the source's JPEG format but takes the mode passed here. 150 is wider than
    // the 100-wide box, so stretch turns on.
    QVERIFY(TvlrManejadorImagenes::GetImage(source.get(), dest.get(), wifOther, wipmFant));
    QCOMPARE(dest->Picture(), source->Picture());
    QCOMPARE(WICImage(dest.get())->ImageFormat(), wifJpeg);
    QCOMPARE(WICImage(dest.get())->InterpolationMode(), wipmFant);
    QVERIFY(dest->Stretch());
    // The copy is the destination's own: changing its format leaves the source alone.
    WICImage(dest.get())->SetImageFormat(wifBmp);
    QCOMPARE(WICImage(source.get())->ImageFormat(), wifJpeg);

    // A picture set some other way goes through a bitmap; the format asked for is applied.
    auto plain = Caja();
    plain->SetPicture(Muestra(20, 20));
    QVERIFY(!WICImage(plain.get()));
    QVERIFY(TvlrManejadorImagenes::GetImage(plain.get(), dest.get(), wifPng, wipmLinear));
    QCOMPARE(dest->Picture().convertToFormat(QImage::Format_RGB32), Muestra(20, 20));
    QCOMPARE(WICImage(dest.get())->ImageFormat(), wifPng);
    // 20 x 20 fits inside the 100 x 100 box, so stretch is off.
    QVERIFY(!dest->Stretch());

    // Any graphic is taken over, and saved as a bitmap unless told otherwise.
    QVERIFY(TvlrManejadorImagenes::GetImage(dest.get(), Muestra(30, 30), wifOther, wipmLinear));
    QCOMPARE(WICImage(dest.get())->ImageFormat(), wifBmp);
}

void TestImageHandler::blobFieldRoundTrip()
{
    TCampos campos;
    auto box = Caja();
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), Archivo(QStringLiteral("foto.png"),
                                                               Codificar(Muestra(24, 12), "png")),
                                            wifOther, wipmLinear));

    campos.DataSet.Edit();
    // The field receives bytes encoded in the box's format, PNG here.
    QVERIFY(TvlrManejadorImagenes::SetField(campos.Foto, box.get()));
    campos.DataSet.Post();
    QCOMPARE(MagiaDe(campos.Foto->Value().toByteArray()), QByteArray("png"));

    auto back = Caja();
    QVERIFY(TvlrManejadorImagenes::GetImage(back.get(), campos.Foto, wifOther, wipmLinear));
    QCOMPARE(back->Picture().convertToFormat(QImage::Format_RGB32), Muestra(24, 12));
    QCOMPARE(WICImage(back.get())->ImageFormat(), wifPng);

    QBuffer bytes;
    bytes.open(QIODevice::ReadWrite);
    // The stream gets the field's stored bytes unchanged.
    QVERIFY(TvlrManejadorImagenes::GetStream(&bytes, campos.Foto));
    QCOMPARE(bytes.data(), campos.Foto->Value().toByteArray());

    // An empty box stores null, and a null field loads no picture and clears the box.
    auto empty = Caja();
    campos.DataSet.Edit();
    QVERIFY(TvlrManejadorImagenes::SetField(campos.Foto, empty.get()));
    campos.DataSet.Post();
    QVERIFY(campos.Foto->IsNull());
    QVERIFY(!TvlrManejadorImagenes::GetImage(back.get(), campos.Foto, wifOther, wipmLinear));
    QVERIFY(back->Picture().isNull());
    QBuffer none;
    none.open(QIODevice::ReadWrite);
    QVERIFY(!TvlrManejadorImagenes::GetStream(&none, campos.Foto));

    // Bytes from a stream go in whole, wherever the stream stands; an empty stream stores null.
    QBuffer stream;
    stream.setData(Codificar(Muestra(6, 6), "bmp"));
    stream.open(QIODevice::ReadOnly);
    // Left at its end to show that SetField still stores the whole stream.
    stream.seek(stream.size());
    campos.DataSet.Edit();
    QVERIFY(TvlrManejadorImagenes::SetField(campos.Foto, &stream));
    QCOMPARE(campos.Foto->Value().toByteArray(), stream.data());
    QBuffer vacio;
    vacio.open(QIODevice::ReadWrite);
    // Still in the edit begun before the stream store; an empty stream nulls the field.
    QVERIFY(TvlrManejadorImagenes::SetField(campos.Foto, &vacio));
    QVERIFY(campos.Foto->IsNull());
    campos.DataSet.Cancel();

    // A field holding bytes that are no picture raises when loaded.
    campos.DataSet.Edit();
    // Bytes that are no picture, set directly; loading them raises rather than returning false.
    campos.Foto->SetValue(QByteArray("no es una imagen"));
    QVERIFY_THROWS_EXCEPTION(EVlrError, TvlrManejadorImagenes::GetImage(back.get(), campos.Foto, wifOther, wipmLinear));
    campos.DataSet.Cancel();
}

void TestImageHandler::fieldFailures()
{
    TCampos campos;
    auto box = Caja();
    box->SetPicture(Muestra(8, 8));

    // Not editing: the dataset refuses the value, which is a failure, not an error.
    QVERIFY(!TvlrManejadorImagenes::SetField(campos.Foto, box.get()));
    QVERIFY(campos.Foto->IsNull());

    // A field that is not binary takes no picture and gives none.
    campos.DataSet.Edit();
    // A string field is refused and keeps "uno".
    QVERIFY(!TvlrManejadorImagenes::SetField(campos.Nombre, box.get()));
    QCOMPARE(campos.Nombre->AsString(), QStringLiteral("uno"));
    campos.DataSet.Cancel();
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    QVERIFY(!TvlrManejadorImagenes::GetStream(&stream, campos.Nombre));
    QVERIFY(!TvlrManejadorImagenes::GetImage(box.get(), campos.Nombre, wifOther, wipmLinear));
}

void TestImageHandler::resources()
{
    // The program's own message image.
    auto box = Caja(32, 32);
    // The 64 x 64 resource in a 32 x 32 box turns stretch on without forcing.
    QVERIFY(TvlrManejadorImagenes::LoadFromResource(box.get(), &ModuloPrograma(), QStringLiteral("MSG_ERROR"),
                                                    QStringLiteral("RCDATA"), wifOther, wipmHighQualityCubic, false));
    QCOMPARE(box->Picture().size(), QSize(64, 64));
    QVERIFY(box->Stretch());
    QCOMPARE(WICImage(box.get())->InterpolationMode(), wipmHighQualityCubic);

    // A glyph of the resource library beside the program, loaded as the kit loads it.
    TvlrRccResourceLibraryLoader loader(QCoreApplication::applicationDirPath());
    std::unique_ptr<IVlrResourceLibrary> library = loader.Load(QStringLiteral("VlrRes"));
    QVERIFY(library);
    auto glyph = Caja(32, 32);
    // Forced with true: the 16 x 16 glyph is stretched in the 32 x 32 box.
    QVERIFY(TvlrManejadorImagenes::LoadFromResource(glyph.get(), library.get(), QStringLiteral("VLR_Nuevo_16"),
                                                    QStringLiteral("PNG"), wifOther, wipmLinear, true));
    QCOMPARE(glyph->Picture().size(), QSize(16, 16));
    QVERIFY(glyph->Stretch());

    std::unique_ptr<QIODevice> stream;
    // The stream form hands back a new device positioned at its start.
    QVERIFY(TvlrManejadorImagenes::LoadFromResource(stream, library.get(), QStringLiteral("VLR_Nuevo_24"),
                                                    QStringLiteral("PNG")));
    QVERIFY(stream);
    QCOMPARE(stream->pos(), 0);
    QCOMPARE(MagiaDe(stream->readAll()), QByteArray("png"));

    // Missing resources, a wrong type or no library: false, no stream, the box left empty.
    QVERIFY(!TvlrManejadorImagenes::LoadFromResource(stream, library.get(), QStringLiteral("VLR_NoExiste_16"),
                                                     QStringLiteral("PNG")));
    QVERIFY(!stream);
    // The name exists as PNG, so asking for RCDATA fails.
    QVERIFY(!TvlrManejadorImagenes::LoadFromResource(stream, library.get(), QStringLiteral("VLR_Nuevo_16"),
                                                     QStringLiteral("RCDATA")));
    auto none = Caja();
    // A null library returns false.
    QVERIFY(!TvlrManejadorImagenes::LoadFromResource(none.get(), nullptr, QStringLiteral("MSG_ERROR"),
                                                     QStringLiteral("RCDATA"), wifOther, wipmLinear, false));
    QVERIFY(!TvlrManejadorImagenes::LoadFromResource(none.get(), &ModuloPrograma(), QStringLiteral("MSG_NADA"),
                                                     QStringLiteral("RCDATA"), wifOther, wipmLinear, false));
    QVERIFY(none->Picture().isNull());
}

void TestImageHandler::saveToFile()
{
    const QByteArray png = Codificar(Muestra(12, 12), "png");

    // Stream to file: decoded and written again in the format it came in.
    QBuffer stream;
    stream.setData(png);
    stream.open(QIODevice::ReadOnly);
    const QString copy = FDir.filePath(QStringLiteral("copia.png"));
    // The format is detected from the stream's bytes and written again in that format.
    QVERIFY(TvlrManejadorImagenes::SaveToFile(&stream, copy));
    QCOMPARE(MagiaDe(Leer(copy)), QByteArray("png"));
    QCOMPARE(QImage(copy).convertToFormat(QImage::Format_RGB32), Muestra(12, 12));

    // Box to file: in the format set when it was loaded.
    auto box = Caja();
    stream.seek(0);
    QVERIFY(TvlrManejadorImagenes::GetImage(box.get(), &stream, wifBmp, wipmLinear, false));
    // Named .png but written as BMP: the format stored on the box decides, not the extension.
    const QString bmp = FDir.filePath(QStringLiteral("foto.png"));
    QVERIFY(TvlrManejadorImagenes::SaveToFile(box.get(), bmp));
    QCOMPARE(MagiaDe(Leer(bmp)), QByteArray("bmp"));

    // Failures return false and raise nothing: bytes that are no picture, an empty box, a folder
    // that does not exist, a format that cannot be written.
    QBuffer garbage;
    garbage.setData("basura");
    garbage.open(QIODevice::ReadOnly);
    // Nothing is written on failure.
    QVERIFY(!TvlrManejadorImagenes::SaveToFile(&garbage, FDir.filePath(QStringLiteral("no-escrita.png"))));
    QVERIFY(!QFile::exists(FDir.filePath(QStringLiteral("no-escrita.png"))));
    auto empty = Caja();
    QVERIFY(!TvlrManejadorImagenes::SaveToFile(empty.get(), FDir.filePath(QStringLiteral("vacia.png"))));
    QVERIFY(!TvlrManejadorImagenes::SaveToFile(box.get(), FDir.filePath(QStringLiteral("no/hay/carpeta.bmp"))));
    // The box now holds a format that cannot be encoded, so both SaveToFile and GetStream return
    // false.
    WICImage(box.get())->SetImageFormat(wifWMPhoto);
    QVERIFY(!TvlrManejadorImagenes::SaveToFile(box.get(), FDir.filePath(QStringLiteral("foto.jxr"))));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    QVERIFY(!TvlrManejadorImagenes::GetStream(&out, box.get()));
}

void TestImageHandler::dialogRefusesThenLoads()
{
    const QString gif = Archivo(QStringLiteral("animada.gif"), Gif());
    const QString png = Archivo(QStringLiteral("buena.png"), Codificar(Muestra(30, 10), "png"));
    // A shown owner gives the dialog a visible parent, so it can become the active window the
    // driver waits for.
    TvlrForm owner;
    owner.show();
    auto box = Caja();

    // The GIF comes first and is refused with one message box, after which the dialog is shown
    // again and takes the PNG.
    QStringList picks = {gif, png};
    QStringList titles;
    QStringList filters;
    QStringList messages;
    TDialogDriver files(
        [&](QFileDialog *dialog) {
            titles << dialog->windowTitle();
            filters << dialog->selectedNameFilter();
            // A dialog shown more often than expected is cancelled, so the loop ends.
            if (picks.isEmpty())
                dialog->reject();
            else
                Abrir(dialog, picks.takeFirst());
        },
        [&](TMessageForm *message) {
            messages << message->Message->text();
            message->Button(mbOK)->click();
        });

    // Returns true once the second pick loads.
    QVERIFY(TvlrManejadorImagenes::OpenImageDialog(&owner, QStringLiteral("Foto del cliente"), box.get(), wifJpeg,
                                                   wipmLinear));
    QCOMPARE(files.FileDialogs(), 2);
    QCOMPARE(messages, QStringList{MsgFormatoImagenIncorrecto});
    QCOMPARE(titles, QStringList(2, QStringLiteral("Foto del cliente")));
    QCOMPARE(filters.value(0),
             QStringLiteral("Todas las imágenes (*.jpg *.jpeg *.bmp *.ico *.emf *.wmf *.png)"));
    QCOMPARE(box->Picture().size(), QSize(30, 10));
    // The format passed in, wifJpeg, is applied even though the file was a PNG.
    QCOMPARE(WICImage(box.get())->ImageFormat(), wifJpeg);
}

void TestImageHandler::dialogCancelAndCorruptFile()
{
    TvlrForm owner;
    owner.show();
    auto box = Caja();
    box->SetPicture(Muestra(5, 5));
    QStringList nameFilters;
    const QString wide = Archivo(QStringLiteral("ancha.png"), Codificar(Muestra(320, 80), "png"));
    const QString emf = Archivo(QStringLiteral("vista.emf"), Emf(40, 30, QRect(0, 0, 40, 30), Rojo));
    const QString text = Archivo(QStringLiteral("nota.txt"), "texto");
    QList<QSize> previews;
    {
        TDialogDriver files([&](QFileDialog *dialog) {
            nameFilters = dialog->nameFilters();
            // The preview follows the file the user highlights.
            auto *preview = dialog->findChild<QLabel *>(QStringLiteral("Preview"));
            for (const QString &file : {wide, emf, text}) {
                // Emitting currentChanged directly is treated as the user highlighting that file.
                emit dialog->currentChanged(file);
                previews << (preview ? preview->pixmap().size() : QSize(-1, -1));
            }
            dialog->reject();
        });
        QVERIFY(!TvlrManejadorImagenes::OpenImageDialog(&owner, QStringLiteral("Foto"), box.get(), wifOther,
                                                        wipmLinear));
        QCOMPARE(files.FileDialogs(), 1);
    }
    // Eight filters, with all files first and PNG last.
    QCOMPARE(nameFilters.size(), 8);
    QCOMPARE(nameFilters.first(), QStringLiteral("Todos los archivos (*)"));
    // The 320 x 80 PNG is shown halved, at 160 x 40. The 40 x 30 metafile is shown at its own
    // size. The text file leaves an empty pixmap.
    QCOMPARE(previews, (QList<QSize>{QSize(160, 40), QSize(40, 30), QSize(0, 0)}));
    QCOMPARE(nameFilters.last(), QStringLiteral("Formato PNG (*.png)"));
    // Cancelling returns false and leaves the box's picture as it was.
    QCOMPARE(box->Picture(), Muestra(5, 5));

    // A corrupt file with an accepted extension ends the dialog with the decoding error.
    const QString corrupt = Archivo(QStringLiteral("rota.jpg"), QByteArray("\xff\xd8\xff basura", 10));
    TDialogDriver files([&](QFileDialog *dialog) { Abrir(dialog, corrupt); });
    // The decoding error propagates out of OpenImageDialog instead of showing the dialog again.
    QVERIFY_THROWS_EXCEPTION(EVlrError, TvlrManejadorImagenes::OpenImageDialog(&owner, QStringLiteral("Foto"),
                                                                               box.get(), wifOther, wipmLinear));
    QCOMPARE(files.FileDialogs(), 1);
}

void TestImageHandler::dialogStreamForm()
{
    const QString bmp = Archivo(QStringLiteral("mapa.bmp"), Codificar(Muestra(8, 4), "bmp"));
    TvlrForm owner;
    owner.show();
    TDialogDriver files([&](QFileDialog *dialog) { Abrir(dialog, bmp); });
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // The stream form writes the chosen file's picture into the stream, re-encoded in the format
    // asked for, PNG here.
    QVERIFY(TvlrManejadorImagenes::OpenImageDialog(&owner, QStringLiteral("Foto"), &stream, wifPng, wipmLinear));
    QCOMPARE(MagiaDe(stream.data()), QByteArray("png"));
    QImage decoded;
    QVERIFY(decoded.loadFromData(stream.data()));
    // BMP to PNG loses nothing, so the decoded pixels match the sample exactly.
    QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), Muestra(8, 4));
}

QTEST_MAIN(TestImageHandler)
#include "tst_imagehandler.moc"
