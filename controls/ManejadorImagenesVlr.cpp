/*
 * Loads, converts and stores the pictures shown in TvlrImage boxes. Raster images go through
 * TWICImage, which decodes with Qt's image readers limited to a fixed set of formats and a pixel
 * budget. EMF and WMF metafiles go through TvlrMetafile, which converts them to SVG with emf2svg
 * or libwmf and renders that onto a white bitmap. TvlrManejadorImagenes ties these to boxes,
 * streams, dataset fields, parameters, program resources and an open-file dialog. A box's decoded
 * graphic is kept in a child object stamped with the picture's cache key, so WICImage returns it
 * only while the box still shows that picture; otherwise callers encode the box's picture as a
 * bitmap. Most stream and storage methods turn any exception into a false result, while the
 * loading GetImage overloads let decoding errors propagate.
 */
#include "ManejadorImagenesVlr.h"

#include "DAIBCParams.h"
#include "DataSetVlr.h"
#include "DialogsSp.h"
#include "ImageCollectionVlr.h"
#include "VlrError.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QtEndian>

#include <cmath>
#include <cstdlib>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

const QString MsgFormatoImagenIncorrecto = QStringLiteral("El formato de la imagen es incorrecto.");
const QString MsgImagenNoDecodificable = QStringLiteral("No fue posible leer la imagen: su contenido está dañado o su formato no se reconoce.");
// Pairs of a description and semicolon-separated patterns, joined by bars. FiltrosDeDialogo turns
// each pair into a Qt filter, and OpenImageDialog preselects the second pair, the image-only
// filter.
const QString FiltroImagenes = QStringLiteral(
    "Todos los archivos|*.*|Todas las imágenes|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png|Formato JPEG|*.jpg;*.jpeg|"
    "Mapa de bits de Windows|*.bmp|Iconos|*.ico|Meta archivo mejorado de Windows|*.emf|Meta archivo de Windows|*.wmf|"
    "Formato PNG|*.png");

// The budget is shown in whole millions, so the integer division drops any remainder of
// LimitePixelesImagen.
QString MsgImagenDemasiadoGrande(qint64 aWidth, qint64 aHeight)
{
    return QStringLiteral("La imagen es demasiado grande: %1 × %2 píxeles; se admiten hasta %3 millones de píxeles.")
        .arg(aWidth)
        .arg(aHeight)
        .arg(LimitePixelesImagen / 1'000'000);
}

namespace {

// Rejects only when both sides are positive, so zero or negative sizes pass here and are left for
// callers to refuse. The product is taken in double, so two large sides cannot overflow before the
// comparison.
void ComprobarTamano(double aWidth, double aHeight)
{
    if (aWidth > 0 && aHeight > 0 && aWidth * aHeight > static_cast<double>(LimitePixelesImagen))
        throw EImagenDemasiadoGrande(static_cast<qint64>(aWidth), static_cast<qint64>(aHeight));
}

// Qt's readers refuse what would take more memory than their limit (128 MB unless told): it is
// raised to what a picture within the budget takes at 8 bytes a pixel, so that the budget, not
// the reader, decides.
const bool limiteDelLector = [] {
    // The limit is in megabytes: the pixel budget times 8 bytes, divided by 1024 * 1024, plus one
    // so that truncation never leaves it below what the budget needs. Being a namespace-scope
    // initializer, it runs once during this file's static initialization.
    QImageReader::setAllocationLimit(static_cast<int>(LimitePixelesImagen * 8 / (1024 * 1024) + 1));
    return true;
}();

// A stream a picture was just written into from its start ends with it: what an earlier, longer
// content left behind goes.
void CortarDespuesDePosicion(QIODevice &aStream)
{
    // The current position marks the end of what was just written. A buffer is truncated there and
    // a file is resized to it; other device types are left as they are.
    const qint64 fin = aStream.pos();
    if (auto *buffer = qobject_cast<QBuffer *>(&aStream)) {
        buffer->buffer().truncate(fin);
    } else if (auto *file = qobject_cast<QFileDevice *>(&aStream)) {
        if (!file->resize(fin))
            throw EVlrError(QStringLiteral("No fue posible escribir la imagen: %1").arg(file->errorString()));
    }
}

// The formats the imaging component decodes; Qt's other readers (SVG, WebP, ...) are left out so
// that a stream decodes here exactly when it would in the rest of the suite.
const QList<QByteArray> FormatosDecodificables = {"bmp", "png", "jpeg", "jpg", "ico", "cur", "gif", "tiff", "tif"};

// Gives the Qt writer name for a target format. wifOther, and any value not listed, gives an empty
// name, which SaveToBytes replaces with the source format or with bmp.
QByteArray NombreFormato(TWICImageFormat aFormat)
{
    switch (aFormat) {
    case wifBmp:
        return "bmp";
    case wifPng:
        return "png";
    case wifJpeg:
        return "jpeg";
    case wifGif:
        return "gif";
    case wifTiff:
        return "tiff";
    case wifWMPhoto:
        return "jxr";
    case wifOther:
        break;
    }
    return QByteArray();
}

// Maps reader names back to formats, accepting both spellings of jpeg and tiff. "ico", "cur" and
// anything else yield wifOther, so such a source is later saved in its own format through
// FSourceFormat.
TWICImageFormat FormatoDeNombre(const QByteArray &aName)
{
    if (aName == "bmp")
        return wifBmp;
    if (aName == "png")
        return wifPng;
    if (aName == "jpeg" || aName == "jpg")
        return wifJpeg;
    if (aName == "gif")
        return wifGif;
    if (aName == "tiff" || aName == "tif")
        return wifTiff;
    return wifOther;
}

QByteArray LeerArchivo(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVlrError(QStringLiteral("No se puede abrir el archivo %1: %2").arg(aFileName, file.errorString()));
    return file.readAll();
}

// Every byte of the stream, from its first one.
QByteArray LeerTodo(QIODevice &aStream)
{
    // Rewinds before reading, so the result does not depend on where the caller left the position;
    // afterwards the position is at the stream's end.
    if (!aStream.isOpen() || !aStream.isReadable())
        throw EVlrError(QStringLiteral("El flujo no se puede leer."));
    aStream.seek(0);
    return aStream.readAll();
}

// Only these binary field types take pictures; any other type makes GetStream and SetField return
// false.
bool EsCampoBinario(const TField *aField)
{
    switch (aField->DataType()) {
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
    case ftOraBlob:
        return true;
    default:
        return false;
    }
}

// The graphic a picture box shows, kept with the box. It belongs to the box only while the box
// still shows the very picture it was given.
class TGraficoDeImagen : public QObject
{
public:
    using QObject::QObject;
    // Keeps the decoded graphic together with its target format and interpolation mode, which the
    // box's QImage alone would not carry.
    TWICImage Grafico;
    // Cache key of the picture the box received from MostrarGrafico. WICImage compares it with the
    // box's current picture to tell whether Grafico still matches.
    qint64 Clave = 0;
};

// Searches only the box's direct children. MostrarGrafico creates a holder only when none is
// found, so through these helpers a box has at most one.
TGraficoDeImagen *Portador(TvlrImage *aImage)
{
    for (QObject *child : aImage->children())
        if (auto *holder = dynamic_cast<TGraficoDeImagen *>(child))
            return holder;
    return nullptr;
}

void MostrarGrafico(TvlrImage *aImage, const TWICImage &aGraphic)
{
    TGraficoDeImagen *holder = Portador(aImage);
    if (!holder)
        holder = new TGraficoDeImagen(aImage);
    holder->Grafico = aGraphic;
    aImage->SetPicture(aGraphic.Image());
    // The key is read back from the box after SetPicture, not taken from the graphic's image, so
    // it matches what Picture() returns from then on.
    holder->Clave = aImage->Picture().cacheKey();
}

// Deleting the holder ends the pairing between box and graphic; when the box has no holder, this
// deletes a null pointer, which does nothing.
void LimpiarImagen(TvlrImage *aImage)
{
    if (!aImage->Picture().isNull())
        aImage->SetPicture(QImage());
    delete Portador(aImage);
}

// Little-endian readers over raw bytes at a given offset. The metafile code checks the length of
// the data before it reads these offsets.
quint32 Leer32(const QByteArray &aBytes, int aOffset)
{
    return qFromLittleEndian<quint32>(aBytes.constData() + aOffset);
}

qint32 LeerS32(const QByteArray &aBytes, int aOffset)
{
    return qFromLittleEndian<qint32>(aBytes.constData() + aOffset);
}

qint16 LeerS16(const QByteArray &aBytes, int aOffset)
{
    return qFromLittleEndian<qint16>(aBytes.constData() + aOffset);
}

quint16 Leer16(const QByteArray &aBytes, int aOffset)
{
    return qFromLittleEndian<quint16>(aBytes.constData() + aOffset);
}

constexpr quint32 FirmaEmf = 0x464D4520;      // " EMF"
constexpr quint32 ClavePlaceable = 0x9AC6CDD7;  // the Aldus header in front of a WMF

// Converts EMF bytes to SVG text at the given pixel size, with EMF+ records enabled. The library
// is handed a mutable copy of the input. Its output buffer is copied into a QByteArray and
// released with free before any error is raised.
QByteArray SvgDeEmf(const QByteArray &aBytes, int aWidth, int aHeight)
{
    generatorOptions options{};
    // No namespace prefix: the library would allocate one per call and never free it.
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = aWidth;
    options.imgHeight = aHeight;
    QByteArray input = aBytes;
    char *out = nullptr;
    size_t outLength = 0;
    const int ok = emf2svg(input.data(), static_cast<size_t>(input.size()), &out, &outLength, &options);
    QByteArray svg;
    if (out) {
        svg = QByteArray(out, static_cast<qsizetype>(outLength));
        std::free(out);
    }
    if (!ok || svg.isEmpty())
        throw EVlrError(MsgImagenNoDecodificable);
    return svg;
}

// Where the picture of a WMF lies, in points: its placeable header's box when it has one,
// otherwise what its drawing covers.
bool MarcoPlaceable(const QByteArray &aBytes, wmfD_Rect *aFrame)
{
    // Requires the 22-byte header, the placeable key and a nonzero units-per-inch word at offset
    // 14. Otherwise it returns false and leaves aFrame as it was.
    if (aBytes.size() < 22 || Leer32(aBytes, 0) != ClavePlaceable || Leer16(aBytes, 14) == 0)
        return false;
    // Converts header units to points: with 1440 units per inch, a box spanning 0..2880 becomes
    // 0..144 points.
    const double points = 72.0 / Leer16(aBytes, 14);
    aFrame->TL.x = static_cast<float>(LeerS16(aBytes, 6) * points);
    aFrame->TL.y = static_cast<float>(LeerS16(aBytes, 8) * points);
    aFrame->BR.x = static_cast<float>(LeerS16(aBytes, 10) * points);
    aFrame->BR.y = static_cast<float>(LeerS16(aBytes, 12) * points);
    return true;
}

// Plays a WMF through libwmf's SVG device; also reports the picture's size at 96 pixels per inch
// when the caller does not know it.
QByteArray SvgDeWmf(const QByteArray &aBytes, int *aWidth, int *aHeight)
{
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI *api = nullptr;
    // A failed create may still have allocated the API, so it is destroyed before throwing.
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        throw EVlrError(MsgImagenNoDecodificable);
    }
    QByteArray input = aBytes;
    QByteArray svg;
    // Each step runs only if the previous one succeeded. ok carries the outcome forward, so the
    // memory source and the API are closed at the end either way.
    bool ok = wmf_mem_open(api, reinterpret_cast<unsigned char *>(input.data()), input.size()) == wmf_E_None;
    wmfD_Rect bbox{};
    if (ok)
        ok = wmf_scan(api, 0, &bbox) == wmf_E_None;
    unsigned int width = 0;
    unsigned int height = 0;
    if (ok)
        ok = wmf_display_size(api, &width, &height, 96, 96) == wmf_E_None && width > 0 && height > 0;
    if (ok) {
        // The caller's size is kept when both sides are positive. Render passes the metafile's
        // stored size, while LoadFromBytes passes zeros to learn it.
        if (*aWidth <= 0 || *aHeight <= 0) {
            *aWidth = static_cast<int>(width);
            *aHeight = static_cast<int>(height);
        }
        // The scan's box is only what is drawn; the header's box keeps the picture's margins.
        MarcoPlaceable(aBytes, &bbox);
        wmf_svg_t *device = WMF_SVG_GetData(api);
        // The SVG device writes into a memory stream created here; destroying that stream hands
        // back the written buffer and its length.
        device->out = wmf_stream_create(api, nullptr);
        device->Description = const_cast<char *>("Kornexa");
        device->bbox = bbox;
        device->width = static_cast<unsigned int>(*aWidth);
        device->height = static_cast<unsigned int>(*aHeight);
        ok = wmf_play(api, 0, &bbox) == wmf_E_None;
        char *buffer = nullptr;
        unsigned long length = 0;
        wmf_stream_destroy(api, device->out, &buffer, &length);
        if (ok && buffer)
            svg = QByteArray(buffer, static_cast<qsizetype>(length));
    }
    wmf_mem_close(api);
    wmf_api_destroy(api);
    if (!ok || svg.isEmpty())
        throw EVlrError(MsgImagenNoDecodificable);
    return svg;
}

// Returns the top-level window of the nearest widget among aOwner and its parents, used as the
// dialog's parent; null when none of them is a widget.
QWidget *VentanaDe(QObject *aOwner)
{
    for (QObject *o = aOwner; o; o = o->parent())
        if (auto *widget = qobject_cast<QWidget *>(o))
            return widget->window();
    return nullptr;
}

// "desc|patterns|desc|patterns" as Qt's name filters, "desc (pattern pattern)".
QStringList FiltrosDeDialogo(const QString &aFilter)
{
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'));
        // "*.*" is every file on Windows; here it would skip names without a dot.
        patterns.replaceInStrings(QRegularExpression(QStringLiteral("^\\*\\.\\*$")), QStringLiteral("*"));
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

// The picture a file holds, fitted into aSize for the dialog's preview; null when it holds none.
QImage Vista(const QString &aFileName, const QSize &aSize)
{
    QImage image;
    try {
        // Chooses by suffix. EMF and WMF are rendered through TvlrMetafile, and any other regular
        // file goes through TWICImage; a directory gives a null image.
        const QString suffix = QFileInfo(aFileName).suffix().toUpper();
        if (suffix == QLatin1String("EMF") || suffix == QLatin1String("WMF")) {
            TvlrMetafile metafile;
            metafile.LoadFromFile(aFileName);
            image = metafile.Render();
        } else if (QFileInfo(aFileName).isFile()) {
            TWICImage graphic;
            graphic.LoadFromFile(aFileName);
            image = graphic.Image();
        }
    } catch (const EVlrError &) {
        return QImage();
    }
    // Only shrinks: a picture that fits is shown as it is, while a 640 x 320 picture becomes 160 x
    // 80.
    if (image.width() > aSize.width() || image.height() > aSize.height())
        image = image.scaled(aSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A preview beside the file list of Qt's own file dialog, showing the highlighted file's picture.
void AgregarVistaPrevia(QFileDialog &aDialog)
{
    // Relies on Qt's non-native dialog being laid out in a QGridLayout; without one, no preview is
    // added.
    auto *grid = qobject_cast<QGridLayout *>(aDialog.layout());
    if (!grid)
        return;
    auto *preview = new QLabel(&aDialog);
    preview->setObjectName(QStringLiteral("Preview"));
    preview->setFixedSize(164, 164);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // Placed on row 1, in a new column to the right of the existing ones.
    grid->addWidget(preview, 1, grid->columnCount(), 1, 1);
    // The label is the connection's context object, so the lambda is no longer called once the
    // label is destroyed with the dialog.
    QObject::connect(&aDialog, &QFileDialog::currentChanged, preview, [preview](const QString &aFileName) {
        const QImage image = Vista(aFileName, QSize(160, 160));
        if (image.isNull())
            preview->clear();
        else
            preview->setPixmap(QPixmap::fromImage(image));
    });
}

// The program's resources are compiled in under ":/<type in lower case>/<name>".
class TModuloPrograma : public IVlrResourceLibrary
{
public:
    bool Contains(const QString &aType, const QString &aName) const override
    {
        return QFileInfo(Ruta(aType, aName)).isFile();
    }
    std::unique_ptr<QIODevice> Open(const QString &aType, const QString &aName) const override
    {
        auto file = std::make_unique<QFile>(Ruta(aType, aName));
        // Open throws when the resource cannot be opened; LoadFromResource catches that and
        // returns false.
        if (!file->open(QIODevice::ReadOnly))
            throw EVlrError(QStringLiteral("No se puede abrir el recurso %1: %2").arg(aName, file->errorString()));
        return file;
    }

private:
    // For example, type "PNG" and name "logo" give ":/png/logo".
    static QString Ruta(const QString &aType, const QString &aName)
    {
        return QStringLiteral(":/") + aType.toLower() + QLatin1Char('/') + aName;
    }
};

} // namespace

// ---- TWICImage

void TWICImage::LoadFromBytes(const QByteArray &aBytes)
{
    // The reader works over an in-memory buffer, so the format is recognised from the content, not
    // from a file name.
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    QImage image;
    if (!FormatosDecodificables.contains(format))
        throw EVlrError(MsgImagenNoDecodificable);
    // The size is checked from the header before decoding, so an oversized picture is refused
    // without being allocated. A header that reports no valid size is decoded without this check.
    const QSize size = reader.size();
    if (size.isValid())
        ComprobarTamano(size.width(), size.height());
    if (!reader.read(&image) || image.isNull())
        throw EVlrError(MsgImagenNoDecodificable);
    // Members are replaced only after a successful read, so a failed load leaves the previous
    // image in place.
    FImage = image;
    FSourceFormat = format;
    FImageFormat = FormatoDeNombre(format);
}

void TWICImage::LoadFromFile(const QString &aFileName)
{
    LoadFromBytes(LeerArchivo(aFileName));
}

// An outside QImage has no source format. It is marked wifBmp, so it is saved as BMP unless
// SetImageFormat changes that.
void TWICImage::Assign(const QImage &aImage)
{
    FImage = aImage;
    FSourceFormat.clear();
    FImageFormat = wifBmp;
}

QByteArray TWICImage::SaveToBytes() const
{
    if (FImage.isNull())
        throw EVlrError(QStringLiteral("No hay imagen que guardar."));
    // The target format comes first. For wifOther it falls back to the format that was read, and
    // to bmp for an assigned image. For example, an ICO that was read (wifOther, source "ico") is
    // written back as ico.
    QByteArray format = NombreFormato(FImageFormat);
    if (format.isEmpty())
        format = FSourceFormat.isEmpty() ? QByteArray("bmp") : FSourceFormat;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.canWrite() || !writer.write(FImage))
        throw EVlrError(QStringLiteral("No fue posible guardar la imagen en formato %1: %2")
                            .arg(QString::fromLatin1(format), writer.errorString()));
    return bytes;
}

// Writes at the stream's current position and does not truncate. The GetStream callers seek to 0
// first and trim afterwards with CortarDespuesDePosicion.
void TWICImage::SaveToStream(QIODevice &aStream) const
{
    const QByteArray bytes = SaveToBytes();
    if (aStream.write(bytes) != bytes.size())
        throw EVlrError(QStringLiteral("No fue posible escribir la imagen: %1").arg(aStream.errorString()));
}

void TWICImage::SaveToFile(const QString &aFileName) const
{
    const QByteArray bytes = SaveToBytes();
    QFile file(aFileName);
    // Truncate removes the tail of an earlier, longer file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw EVlrError(QStringLiteral("No fue posible escribir el archivo %1: %2").arg(aFileName, file.errorString()));
}

QImage TWICImage::Scaled(const QSize &aSize) const
{
    // Only wipmNone and wipmNearestNeighbor scale fast; every other mode scales smoothly. The
    // aspect ratio is not kept.
    const bool smooth = FInterpolationMode != wipmNone && FInterpolationMode != wipmNearestNeighbor;
    return FImage.scaled(aSize, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
}

// Returns the box's stored graphic only while the box shows exactly the picture MostrarGrafico
// gave it; a picture replaced elsewhere changes the cache key and yields null. The pointer refers
// into the holder, so it becomes invalid once LimpiarImagen deletes the holder.
TWICImage *WICImage(TvlrImage *aImage)
{
    TGraficoDeImagen *holder = aImage ? Portador(aImage) : nullptr;
    if (!holder || aImage->Picture().isNull() || aImage->Picture().cacheKey() != holder->Clave)
        return nullptr;
    return &holder->Grafico;
}

// ---- TvlrMetafile

void TvlrMetafile::LoadFromFile(const QString &aFileName)
{
    LoadFromBytes(LeerArchivo(aFileName));
}

void TvlrMetafile::LoadFromBytes(const QByteArray &aBytes)
{
    bool enhanced = false;
    // In pixels at 96 pixels per inch, as the header claims them: checked against the budget
    // before they are trusted as a size.
    double width = 0;
    double height = 0;
    // EMF: record type 1 at offset 0 and the signature at offset 40, with at least the 88 header
    // bytes this branch reads.
    if (aBytes.size() >= 88 && Leer32(aBytes, 0) == 1 && Leer32(aBytes, 40) == FirmaEmf) {
        enhanced = true;
        // The frame is in hundredths of a millimetre; the bounds, in device pixels, stand in for
        // a frame left empty.
        const double frameWidth = double(LeerS32(aBytes, 32)) - LeerS32(aBytes, 24);
        const double frameHeight = double(LeerS32(aBytes, 36)) - LeerS32(aBytes, 28);
        // Converts the frame to pixels at 96 dpi: a frame 2540 units wide gives 96 pixels.
        width = std::nearbyint(frameWidth * 96.0 / 2540.0);
        height = std::nearbyint(frameHeight * 96.0 / 2540.0);
        if (width <= 0 || height <= 0) {
            // The bounds are inclusive, hence the +1: bounds from 0 to 99 give 100 pixels.
            width = double(LeerS32(aBytes, 16)) - LeerS32(aBytes, 8) + 1;
            height = double(LeerS32(aBytes, 20)) - LeerS32(aBytes, 12) + 1;
        }
    } else if (aBytes.size() >= 22 + 18 && Leer32(aBytes, 0) == ClavePlaceable) {
        const int inch = Leer16(aBytes, 14);
        if (inch > 0) {
            // Converts the box from header units to pixels: with 1440 units per inch, a width of
            // 2880 units gives 192 pixels.
            width = std::nearbyint((LeerS16(aBytes, 10) - LeerS16(aBytes, 6)) * 96.0 / inch);
            height = std::nearbyint((LeerS16(aBytes, 12) - LeerS16(aBytes, 8)) * 96.0 / inch);
        }
    } else if (aBytes.size() >= 18 && (Leer16(aBytes, 0) == 1 || Leer16(aBytes, 0) == 2) && Leer16(aBytes, 2) == 9) {
        // A WMF without the placeable header tells its size only by being played (into text).
        int played = 0;
        int playedHeight = 0;
        // played and playedHeight start at zero, so SvgDeWmf fills in the 96 dpi display size. A
        // playback failure throws from here.
        SvgDeWmf(aBytes, &played, &playedHeight);
        width = played;
        height = playedHeight;
    } else {
        throw EVlrError(MsgImagenNoDecodificable);
    }
    // The budget is checked before the positivity test, so a huge size reports
    // EImagenDemasiadoGrande, while a zero or negative size reports an undecodable image.
    ComprobarTamano(width, height);
    if (width <= 0 || height <= 0)
        throw EVlrError(MsgImagenNoDecodificable);
    // State changes only after every check has passed, so a refused load keeps the earlier
    // metafile.
    FBytes = aBytes;
    FEnhanced = enhanced;
    FWidth = static_cast<int>(width);
    FHeight = static_cast<int>(height);
}

QImage TvlrMetafile::Render() const
{
    if (FBytes.isEmpty())
        throw EVlrError(MsgImagenNoDecodificable);
    // Checked again because the stored size is what the bitmap is allocated with.
    ComprobarTamano(FWidth, FHeight);
    int width = FWidth;
    int height = FHeight;
    // Copies are passed, so SvgDeWmf cannot change FWidth or FHeight; since both are positive, it
    // keeps them.
    const QByteArray svg = FEnhanced ? SvgDeEmf(FBytes, width, height) : SvgDeWmf(FBytes, &width, &height);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        throw EVlrError(MsgImagenNoDecodificable);
    // RGB32 filled with white, so the result has no transparency, and the SVG is stretched to fill
    // the whole stored size.
    QImage bitmap(FWidth, FHeight, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    renderer.render(&painter, QRectF(0, 0, FWidth, FHeight));
    painter.end();
    return bitmap;
}

// A single shared instance, built on first use.
const IVlrResourceLibrary &ModuloPrograma()
{
    static const TModuloPrograma modulo;
    return modulo;
}

// ---- TvlrManejadorImagenes

void TvlrManejadorImagenes::AjustarImagen(TvlrImage *AImage, TWICImageFormat AImageFormat,
                                          TWICImageInterpolationMode AInterpolationMode, bool AForzarAjuste)
{
    // Does nothing for a box without a matching stored graphic, such as one that was cleared or
    // whose picture was set elsewhere.
    TWICImage *graphic = WICImage(AImage);
    if (!graphic)
        return;
    graphic->SetInterpolationMode(AInterpolationMode);
    // wifOther keeps the graphic's current target format.
    if (AImageFormat != wifOther)
        graphic->SetImageFormat(AImageFormat);
    // Stretches when forced, or when the graphic is larger than the box on either side. For
    // example, a 200 x 100 picture in a 150 x 150 box is stretched; a smaller picture keeps its
    // own size.
    AImage->SetStretch(AForzarAjuste || graphic->Height() > AImage->height() || graphic->Width() > AImage->width());
}

bool TvlrManejadorImagenes::GetImage(TvlrImage *AImage, QIODevice *AStream, TWICImageFormat AImageFormat,
                                     TWICImageInterpolationMode AInterpolationMode, bool AForzarAjuste)
{
    // The box is cleared first, so an empty stream or a decoding error leaves it empty rather than
    // still showing the old picture.
    LimpiarImagen(AImage);
    const QByteArray bytes = LeerTodo(*AStream);
    if (bytes.isEmpty())
        return false;
    TWICImage graphic;
    graphic.LoadFromBytes(bytes);
    MostrarGrafico(AImage, graphic);
    AjustarImagen(AImage, AImageFormat, AInterpolationMode, AForzarAjuste);
    return true;
}

bool TvlrManejadorImagenes::GetImage(TvlrImage *AImage, const QString &AFileName, TWICImageFormat AImageFormat,
                                     TWICImageInterpolationMode AInterpolationMode)
{
    static const QStringList accepted = {QStringLiteral(".JPEG"), QStringLiteral(".JPG"), QStringLiteral(".BMP"),
                                         QStringLiteral(".ICO"),  QStringLiteral(".EMF"), QStringLiteral(".WMF"),
                                         QStringLiteral(".PNG")};
    const QString suffix = QFileInfo(AFileName).suffix();
    // The comparison uses upper case, so case does not matter. A name without a suffix gives an
    // empty extension and is refused before the box is touched.
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
    if (!accepted.contains(extension))
        return false;
    LimpiarImagen(AImage);
    // A metafile is rendered to an in-memory BMP and loaded through the stream overload, so its
    // stored graphic is a decoded bitmap.
    if (extension == QLatin1String(".EMF") || extension == QLatin1String(".WMF")) {
        TvlrMetafile metafile;
        metafile.LoadFromFile(AFileName);
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        // A metafile that cannot be drawn is as corrupt as a picture that cannot be decoded.
        if (!GetStream(&stream, metafile))
            throw EVlrError(MsgImagenNoDecodificable);
        // This inner call uses default settings; the AjustarImagen call below applies the caller's
        // format and mode.
        GetImage(AImage, &stream, wifOther, wipmLinear, false);
    } else {
        TWICImage graphic;
        graphic.LoadFromFile(AFileName);
        MostrarGrafico(AImage, graphic);
    }
    AjustarImagen(AImage, AImageFormat, AInterpolationMode, false);
    return true;
}

bool TvlrManejadorImagenes::GetImage(TvlrImage *AImgFte, TvlrImage *AImgDest, TWICImageFormat AImageFormat,
                                     TWICImageInterpolationMode AInterpolationMode)
{
    // An empty source also empties the destination.
    if (AImgFte->Picture().isNull()) {
        LimpiarImagen(AImgDest);
        return false;
    }
    // A matching graphic is copied together with its format and settings. Otherwise the source
    // picture is encoded as BMP and decoded again into the destination.
    if (TWICImage *source = WICImage(AImgFte)) {
        const TWICImage copy = *source;
        MostrarGrafico(AImgDest, copy);
    } else {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        GetStream(&stream, AImgFte);
        GetImage(AImgDest, &stream, wifOther, wipmLinear, false);
    }
    AjustarImagen(AImgDest, AImageFormat, AInterpolationMode, false);
    return true;
}

bool TvlrManejadorImagenes::GetImage(TvlrImage *AImage, const QImage &AGraphic, TWICImageFormat AImageFormat,
                                     TWICImageInterpolationMode AInterpolationMode)
{
    LimpiarImagen(AImage);
    TWICImage graphic;
    // An assigned image starts as wifBmp, which AImageFormat can then change.
    graphic.Assign(AGraphic);
    MostrarGrafico(AImage, graphic);
    AjustarImagen(AImage, AImageFormat, AInterpolationMode, false);
    return true;
}

bool TvlrManejadorImagenes::GetImage(TvlrImage *AImage, const TvlrMetafile &AMetaFile, TWICImageFormat AImageFormat,
                                     TWICImageInterpolationMode AInterpolationMode)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // GetStream's result is not checked. If rendering fails the buffer stays empty, and GetImage
    // clears the box and returns false.
    GetStream(&stream, AMetaFile);
    return GetImage(AImage, &stream, AImageFormat, AInterpolationMode, false);
}

bool TvlrManejadorImagenes::GetImage(TvlrImage *AImage, TField *AField, TWICImageFormat AImageFormat,
                                     TWICImageInterpolationMode AInterpolationMode)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // A non-binary or empty field clears the box and returns false.
    if (!GetStream(&stream, AField)) {
        LimpiarImagen(AImage);
        return false;
    }
    return GetImage(AImage, &stream, AImageFormat, AInterpolationMode, false);
}

bool TvlrManejadorImagenes::GetStream(QIODevice *AStream, TField *AField)
{
    try {
        if (!AStream || !AField || !EsCampoBinario(AField))
            return false;
        // Writes at the current position without rewinding or trimming. The result reflects the
        // stream's total size, so on a fresh buffer an empty value gives false.
        const QByteArray bytes = AField->Value().toByteArray();
        if (AStream->write(bytes) != bytes.size())
            return false;
        return AStream->size() > 0;
    } catch (...) {
        return false;
    }
}

bool TvlrManejadorImagenes::GetStream(QIODevice *AStream, const TvlrMetafile &AMetaFile)
{
    try {
        if (!AStream)
            return false;
        TWICImage bitmap;
        bitmap.Assign(AMetaFile.Render());
        // Rewinds, writes the BMP and trims, so any earlier content of a buffer or file is
        // replaced.
        AStream->seek(0);
        bitmap.SaveToStream(*AStream);
        CortarDespuesDePosicion(*AStream);
        return AStream->size() > 0;
    } catch (...) {
        return false;
    }
}

bool TvlrManejadorImagenes::GetStream(QIODevice *AStream, TvlrImage *AImage)
{
    try {
        if (!AStream || !AImage)
            return false;
        // For an empty box nothing is written, and the trim then empties a buffer or file, so the
        // result is false.
        AStream->seek(0);
        if (TWICImage *graphic = WICImage(AImage)) {
            graphic->SaveToStream(*AStream);
        } else if (!AImage->Picture().isNull()) {
            // A picture set some other way is saved as a bitmap.
            TWICImage bitmap;
            bitmap.Assign(AImage->Picture());
            bitmap.SaveToStream(*AStream);
        }
        CortarDespuesDePosicion(*AStream);
        return AStream->size() > 0;
    } catch (...) {
        return false;
    }
}

bool TvlrManejadorImagenes::LoadFromResource(std::unique_ptr<QIODevice> &AResourceStream,
                                             const IVlrResourceLibrary *AInstance, const QString &AResource,
                                             const QString &AResType)
{
    // Reset first, so on any failure the caller holds no stream.
    AResourceStream.reset();
    try {
        if (!AInstance || !AInstance->Contains(AResType, AResource))
            return false;
        std::unique_ptr<QIODevice> stream = AInstance->Open(AResType, AResource);
        // A stream that cannot be rewound is refused.
        if (!stream || !stream->seek(0))
            return false;
        AResourceStream = std::move(stream);
        return true;
    } catch (...) {
        return false;
    }
}

bool TvlrManejadorImagenes::LoadFromResource(TvlrImage *AImage, const IVlrResourceLibrary *AInstance,
                                             const QString &AResource, const QString &AResType,
                                             TWICImageFormat AImageFormat,
                                             TWICImageInterpolationMode AInterpolationMode, bool AForzarAjuste)
{
    std::unique_ptr<QIODevice> stream;
    if (!LoadFromResource(stream, AInstance, AResource, AResType))
        return false;
    return GetImage(AImage, stream.get(), AImageFormat, AInterpolationMode, AForzarAjuste);
}

bool TvlrManejadorImagenes::OpenImageDialog(QObject *AOwner, const QString &ATitle, TvlrImage *AImage,
                                            TWICImageFormat AImageFormat,
                                            TWICImageInterpolationMode AInterpolationMode)
{
    const QStringList filters = FiltrosDeDialogo(FiltroImagenes);
    // One dialog for the whole loop, so that it opens again where the user left it.
    QFileDialog dialog(VentanaDe(AOwner), ATitle);
    dialog.setObjectName(QStringLiteral("OpenPictureDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, true);
    // Qt's own dialog, so that it can carry the preview.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    AgregarVistaPrevia(dialog);
    dialog.setNameFilters(filters);
    // Index 1 is the image-only filter from FiltroImagenes.
    dialog.selectNameFilter(filters.value(1));
    // Repeats until a file loads or the user cancels. A file that GetImage refuses shows an error
    // and reopens the same dialog; an EVlrError raised by GetImage leaves the loop and goes to the
    // caller.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QString fileName = dialog.selectedFiles().value(0);
        if (!fileName.isEmpty() && GetImage(AImage, fileName, AImageFormat, AInterpolationMode))
            return true;
        ErrorDlgSp(AOwner, MsgFormatoImagenIncorrecto);
    }
}

bool TvlrManejadorImagenes::OpenImageDialog(QObject *AOwner, const QString &ATitle, QIODevice *AStream,
                                            TWICImageFormat AImageFormat,
                                            TWICImageInterpolationMode AInterpolationMode)
{
    // Loads into a temporary box, then encodes that box into AStream in its stored graphic's
    // format.
    TvlrImage image;
    if (!OpenImageDialog(AOwner, ATitle, &image, AImageFormat, AInterpolationMode))
        return false;
    return GetStream(AStream, &image);
}

bool TvlrManejadorImagenes::SetField(TField *AField, QIODevice *AStream)
{
    try {
        if (!AField || !AStream || !EsCampoBinario(AField))
            return false;
        const QByteArray bytes = LeerTodo(*AStream);
        // An empty stream sets the field to null rather than storing zero bytes.
        if (bytes.isEmpty())
            AField->Clear();
        else
            AField->SetValue(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

bool TvlrManejadorImagenes::SetField(TField *AField, TvlrImage *AImage)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // An empty box stores null, like an empty stream; a picture that cannot be encoded stores
    // nothing.
    if (!GetStream(&stream, AImage) && AImage && !AImage->Picture().isNull())
        return false;
    return SetField(AField, &stream);
}

bool TvlrManejadorImagenes::SetParam(TvlrDAParam *AParam, QIODevice *AStream)
{
    try {
        if (!AParam || !AStream)
            return false;
        // The stream is read once only to test for emptiness; an empty stream makes the parameter
        // a null blob.
        if (LeerTodo(*AStream).isEmpty()) {
            AParam->SetDataType(ftBlob);
            AParam->Clear();
        } else {
            AParam->LoadFromStream(*AStream);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TvlrManejadorImagenes::SetParam(TvlrDAParam *AParam, TvlrImage *AImage)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // Same rule as SetField: an empty box yields a null parameter, and a picture that cannot be
    // encoded returns false.
    if (!GetStream(&stream, AImage) && AImage && !AImage->Picture().isNull())
        return false;
    return SetParam(AParam, &stream);
}

bool TvlrManejadorImagenes::SaveToFile(TvlrImage *AImage, const QString &AFileName)
{
    try {
        if (!AImage || AImage->Picture().isNull())
            return false;
        // A matching graphic is saved in its own target format and anything else as BMP, whatever
        // the file name's extension.
        if (TWICImage *graphic = WICImage(AImage)) {
            graphic->SaveToFile(AFileName);
        } else {
            TWICImage bitmap;
            bitmap.Assign(AImage->Picture());
            bitmap.SaveToFile(AFileName);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TvlrManejadorImagenes::SaveToFile(QIODevice *AStream, const QString &AFileName)
{
    try {
        // Decodes into a temporary box and saves that box, so, for example, a PNG stream is
        // written as PNG whatever the file name.
        TvlrImage image;
        if (!AStream || !GetImage(&image, AStream, wifOther, wipmLinear, false))
            return false;
        return SaveToFile(&image, AFileName);
    } catch (...) {
        return false;
    }
}
