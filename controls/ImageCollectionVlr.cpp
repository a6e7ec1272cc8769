/*
 * Loads the suite's named images from a Qt binary resource file and serves them at any asked size.
 * A process-wide TEstado holds the loader, the library loaded on first need and the two shared
 * collections. The collections are created on first use and released together, either when the
 * application object goes or when the loader is replaced. Each item of a collection keeps sources
 * of one picture at several sizes. PNG bytes are read and their header checked at load time, but
 * they are only decoded when first used. GetImage picks a source through BestSource and scales or
 * pads it to the asked size.
 */
#include "ImageCollectionVlr.h"

#include "VlrError.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QResource>

#include <cstring>
#include <exception>

namespace {

// The library's name as the suite knows it; the messages keep it.
const QString NombreLibreria = QStringLiteral("VlrRes");
const QString TipoPng = QStringLiteral("PNG");
// The ordered names of the general collection, carried by the library.
const QString TipoLista = QStringLiteral("LISTA");
const QString RecursoNombres = QStringLiteral("VLR_Nombres");

const QString MsgErrorLibreria = QStringLiteral("Error al cargar la librería VlrRes.dll");
const QString MsgProblemaRecurso = QStringLiteral("Se ha presentado un problema al cargar un recurso. ");

QString MsgRecursoNoEncontrado(const QString &aNombre)
{
    return QStringLiteral("EL recurso %1 no ha encontrado.").arg(aNombre);
}

// Serves the files under the root where the loader registered one .rcc file; destroying it
// unregisters that file from that root.
class TvlrRccResourceLibrary : public IVlrResourceLibrary
{
public:
    TvlrRccResourceLibrary(const QString &aFile, const QString &aRoot) : FFile(aFile), FRoot(aRoot) {}
    ~TvlrRccResourceLibrary() override { QResource::unregisterResource(FFile, FRoot); }

    bool Contains(const QString &aType, const QString &aName) const override
    {
        // A resource exists when the path built by Path names a file in Qt's resource tree.
        return QFileInfo(Path(aType, aName)).isFile();
    }

    std::unique_ptr<QIODevice> Open(const QString &aType, const QString &aName) const override
    {
        auto file = std::make_unique<QFile>(Path(aType, aName));
        // The QFile error string becomes the cause, which AbrirRecurso then puts behind its
        // standard text.
        if (!file->open(QIODevice::ReadOnly))
            throw EVlrError(QStringLiteral("No se puede abrir el recurso %1: %2").arg(aName, file->errorString()));
        return file;
    }

private:
    QString Path(const QString &aType, const QString &aName) const
    {
        // For root "/VlrRes.1", type "PNG" and name "VLR_X_16", the path is
        // ":/VlrRes.1/PNG/VLR_X_16".
        return QLatin1Char(':') + FRoot + QLatin1Char('/') + aType + QLatin1Char('/') + aName;
    }

    QString FFile;
    QString FRoot;
};

// Process-wide state of the unit: the loader, the loaded library and the shared collections.
// Members go in reverse order, so the collections go before the library they came from.
struct TEstado
{
    std::unique_ptr<IVlrResourceLibraryLoader> Loader = std::make_unique<TvlrRccResourceLibraryLoader>();
    std::unique_ptr<IVlrResourceLibrary> Libreria;
    std::unique_ptr<TvlrImageCollection16> Coleccion16;
    std::unique_ptr<TvlrEdtImageCollection16> EdtColeccion16;
    // Keeps qAddPostRoutine to one registration per loaded set; LiberarImageCollections clears it
    // so that the next collection created registers again.
    bool LiberacionRegistrada = false;
};

TEstado &Estado()
{
    // Built on the first call and destroyed at process end, with its members going in reverse
    // order.
    static TEstado estado;
    return estado;
}

void LiberarAlTerminar()
{
    LiberarImageCollections();
}

// With an application object, everything goes when it does, while Qt's resource registry is
// still there; without one, at the end of the process.
void RegistrarLiberacion()
{
    TEstado &estado = Estado();
    // With no application object nothing is registered, and the static TEstado frees everything at
    // process end instead.
    if (!estado.LiberacionRegistrada && QCoreApplication::instance()) {
        qAddPostRoutine(LiberarAlTerminar);
        estado.LiberacionRegistrada = true;
    }
}

IVlrResourceLibrary &Libreria()
{
    TEstado &estado = Estado();
    if (!estado.Libreria) {
        // A failed load leaves Libreria null and throws, so the next call tries to load again.
        estado.Libreria = estado.Loader->Load(NombreLibreria);
        if (!estado.Libreria)
            throw EVlrError(MsgErrorLibreria);
    }
    return *estado.Libreria;
}

// The opened resource; an error while opening it carries the cause behind the standard text.
std::unique_ptr<QIODevice> AbrirRecurso(IVlrResourceLibrary &aLibreria, const QString &aTipo, const QString &aNombre)
{
    QString causa;
    // A null stream, an EVlrError or any std::exception all end in one EVlrError carrying the
    // standard text followed by the cause.
    try {
        std::unique_ptr<QIODevice> stream = aLibreria.Open(aTipo, aNombre);
        if (stream)
            return stream;
        causa = QStringLiteral("No se puede abrir el recurso %1.").arg(aNombre);
    } catch (const EVlrError &e) {
        causa = e.message();
    } catch (const std::exception &e) {
        causa = QString::fromLocal8Bit(e.what());
    }
    throw EVlrError(MsgProblemaRecurso + causa);
}

} // namespace

TvlrRccResourceLibraryLoader::TvlrRccResourceLibraryLoader(const QString &aFolder) : FFolder(aFolder) {}

std::unique_ptr<IVlrResourceLibrary> TvlrRccResourceLibraryLoader::Load(const QString &aName)
{
    // Each library gets a root of its own in Qt's resource tree, so one never shadows another.
    static int libraries = 0;
    // The folder is resolved at each load, so an empty folder uses the program's folder as it is
    // at that moment.
    const QString folder = FFolder.isEmpty() ? QCoreApplication::applicationDirPath() : FFolder;
    const QString file = QDir(folder).absoluteFilePath(aName + QStringLiteral(".rcc"));
    if (!QFileInfo(file).isFile())
        return nullptr;
    // The counter is shared by every loader and never reused. The first library named VlrRes gets
    // root "/VlrRes.1", and loading it again after a release gets "/VlrRes.2".
    const QString root = QStringLiteral("/%1.%2").arg(aName).arg(++libraries);
    if (!QResource::registerResource(file, root))
        return nullptr;
    return std::make_unique<TvlrRccResourceLibrary>(file, root);
}

void SetResourceLibraryLoader(std::unique_ptr<IVlrResourceLibraryLoader> aLoader)
{
    LiberarImageCollections();
    Estado().Loader = aLoader ? std::move(aLoader) : std::make_unique<TvlrRccResourceLibraryLoader>();
}

void LiberarImageCollections()
{
    TEstado &estado = Estado();
    // Collections go before the library, the same order as TEstado's own destruction.
    estado.EdtColeccion16.reset();
    estado.Coleccion16.reset();
    estado.Libreria.reset();
    estado.LiberacionRegistrada = false;
}

namespace {

// The size a PNG's header gives, checked as far as the header goes (signature, IHDR chunk and its
// CRC); invalid when the bytes do not start as a PNG.
QSize TamanoPng(const QByteArray &aBytes)
{
    static const char firma[] = "\x89PNG\r\n\x1A\n";
    const auto *b = reinterpret_cast<const unsigned char *>(aBytes.constData());
    // Reads the big-endian 32-bit number that starts at byte i.
    const auto entero = [b](int i) { return quint32(b[i]) << 24 | quint32(b[i + 1]) << 16 | quint32(b[i + 2]) << 8 | b[i + 3]; };
    // 33 bytes cover the 8-byte signature, the 4-byte length, the 4-byte type, 13 bytes of IHDR
    // data and the 4-byte CRC. The length field at byte 8 must be 13.
    if (aBytes.size() < 33 || std::memcmp(b, firma, 8) != 0 || entero(8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0)
        return QSize();
    quint32 crc = 0xFFFFFFFFu;
    // The CRC runs over the chunk type and its data, bytes 12 to 28, which is 17 bytes.
    for (int i = 12; i < 29; ++i) {
        crc ^= b[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    const quint32 ancho = entero(16);
    const quint32 alto = entero(20);
    // The running value is inverted before it is compared with the stored CRC at byte 29. Zero
    // sizes and sizes above the PNG limit are rejected, which also keeps the int cast in range.
    if (~crc != entero(29) || ancho == 0 || alto == 0 || ancho > 0x7FFFFFFFu || alto > 0x7FFFFFFFu)
        return QSize();
    return QSize(int(ancho), int(alto));
}

QString MsgPngNoValido(const QString &aRecurso)
{
    return MsgProblemaRecurso + QStringLiteral("El recurso %1 no es una imagen PNG válida.").arg(aRecurso);
}

} // namespace

// TImageSource

struct TImageSource::TData
{
    QSize Size;
    QByteArray Png;   // emptied once decoded
    QString Resource;
    QImage Image;
};

TImageSource::TImageSource(const QImage &aImage) : FData(std::make_shared<TData>())
{
    FData->Size = aImage.size();
    FData->Image = aImage;
}

TImageSource::TImageSource(const QByteArray &aPng, QSize aSize, const QString &aResource)
    : FData(std::make_shared<TData>())
{
    FData->Size = aSize;
    FData->Png = aPng;
    FData->Resource = aResource;
}

QSize TImageSource::Size() const
{
    return FData->Size;
}

QImage TImageSource::Image() const
{
    TData &data = *FData;
    // An empty Png means the bytes are already decoded, or the source was built from an image. The
    // bytes are cleared even when decoding fails, so the warning is shown once and Image stays
    // null afterwards.
    if (!data.Png.isEmpty()) {
        // The method is const but works through the shared TData, so every copy of the source sees
        // the decoded image.
        QBuffer buffer(&data.Png);
        buffer.open(QIODevice::ReadOnly);
        // Named and not detected, so the reader decodes with the built-in PNG handler instead of
        // loading every image format plugin to ask which one knows the data.
        QImageReader reader(&buffer, "png");
        reader.setAutoDetectImageFormat(false);
        data.Image = reader.read();
        if (data.Image.isNull())
            qWarning().noquote() << MsgPngNoValido(data.Resource);
        data.Png.clear();
    }
    return data.Image;
}

// TImageCollection

TImageCollection::TImageCollection(QObject *aOwner) : QObject(aOwner) {}

QString TImageCollection::Name(int aIndex) const
{
    // An index out of range gives an empty name.
    return aIndex >= 0 && aIndex < FItems.size() ? FItems.at(aIndex).Name : QString();
}

int TImageCollection::IndexOf(const QString &aName) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems.at(i).Name == aName)
            return i;
    return -1;
}

QList<QImage> TImageCollection::Sources(int aIndex) const
{
    QList<QImage> images;
    for (const TImageSource &source : ImageSources(aIndex)) {
        const QImage image = source.Image();
        if (!image.isNull())
            images.append(image);
    }
    return images;
}

QList<TImageSource> TImageCollection::ImageSources(int aIndex) const
{
    return aIndex >= 0 && aIndex < FItems.size() ? FItems.at(aIndex).Sources : QList<TImageSource>();
}

void TImageCollection::Add(const QString &aName, const QImage &aImage)
{
    Add(aName, TImageSource(aImage));
}

void TImageCollection::Add(const QString &aName, const TImageSource &aSource)
{
    // A name already present adds the source to that item instead of creating a second item.
    const int index = IndexOf(aName);
    if (index >= 0)
        FItems[index].Sources.append(aSource);
    else
        FItems.append({aName, {aSource}});
}

QImage TImageCollection::GetImage(int aIndex, int aWidth, int aHeight) const
{
    // A bad index or a non-positive size gives a null image.
    if (aIndex < 0 || aIndex >= FItems.size() || aWidth <= 0 || aHeight <= 0)
        return QImage();
    const TImageSource *best = BestSource(FItems.at(aIndex).Sources, QSize(aWidth, aHeight));
    const QImage image = best ? best->Image() : QImage();
    // A source of exactly the asked size is returned unscaled.
    if (image.isNull() || image.size() == QSize(aWidth, aHeight))
        return image;
    // Proportions kept, centred on a transparent ground.
    const QImage scaled = image.scaled(aWidth, aHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.size() == QSize(aWidth, aHeight))
        return scaled;
    QImage result(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // For example, a 32×32 source asked at 16×24 scales to 16×16 and is drawn at (0, 4), leaving
    // transparent bands above and below.
    painter.drawImage((aWidth - scaled.width()) / 2, (aHeight - scaled.height()) / 2, scaled);
    return result;
}

// Returns a pointer into aSources, so it stays valid only while that list is alive and unchanged.
const TImageSource *TImageCollection::BestSource(const QList<TImageSource> &aSources, QSize aSize)
{
    const TImageSource *best = nullptr;
    for (const TImageSource &source : aSources) {
        const QSize size = source.Size();
        if (size == aSize)
            return &source;
        const bool covers = size.width() >= aSize.width() && size.height() >= aSize.height();
        if (!best) {
            best = &source;
            continue;
        }
        const QSize bestSize = best->Size();
        const bool bestCovers = bestSize.width() >= aSize.width() && bestSize.height() >= aSize.height();
        const qint64 area = qint64(size.width()) * size.height();
        const qint64 bestArea = qint64(bestSize.width()) * bestSize.height();
        // A covering candidate replaces a best that does not cover, or a covering best of larger
        // area. A non-covering candidate wins only over a non-covering best of smaller area. Asked
        // 20×20 among 16, 24 and 28, the choice is 24; asked 40×40, it is 28.
        if (covers ? (!bestCovers || area < bestArea) : (!bestCovers && area > bestArea))
            best = &source;
    }
    return best;
}

// TvlrImageCollection

TvlrImageCollection::TvlrImageCollection(QObject *aOwner) : TImageCollection(aOwner) {}

void TvlrImageCollection::AgregarImagen(const QString &aNombre)
{
    IVlrResourceLibrary &libreria = Libreria();

    QString item = aNombre;
    // If "X" is taken, the item is named "1X", then "2X" if that is taken too, and so on; the
    // resource names still use aNombre.
    for (int k = 1; IndexOf(item) >= 0; ++k)
        item = QString::number(k) + aNombre;

    // Each size adds one source in the order of FSizes. A missing or invalid size throws and
    // leaves the sizes already added in the item.
    for (const qint32 size : std::as_const(FSizes)) {
        const QString tamano = QString::number(size);
        const QString normal = QStringLiteral("VLR_") + aNombre + QLatin1Char('_') + tamano;
        const QString legacy = QStringLiteral("VLR_") + aNombre + QStringLiteral("L_") + tamano;
        // For "X" at size 16, the normal name is "VLR_X_16" and the legacy name is "VLR_XL_16".
        const QString &primero = FEsLegacy ? legacy : normal;
        const QString &segundo = FEsLegacy ? normal : legacy;
        QString recurso;
        if (libreria.Contains(TipoPng, primero))
            recurso = primero;
        else if (libreria.Contains(TipoPng, segundo))
            recurso = segundo;
        else
            throw EVlrError(MsgRecursoNoEncontrado(aNombre));

        const std::unique_ptr<QIODevice> stream = AbrirRecurso(libreria, TipoPng, recurso);
        // Checked now as far as its header goes; decoded when first drawn.
        const QByteArray png = stream->readAll();
        // A bad header throws here at load time rather than failing later when the image is drawn.
        const QSize dimensiones = TamanoPng(png);
        if (!dimensiones.isValid())
            throw EVlrError(MsgPngNoValido(recurso));
        Add(item, TImageSource(png, dimensiones, recurso));
    }
}

// TvlrImageCollection16

TvlrImageCollection16::TvlrImageCollection16(QObject *aOwner) : TvlrImageCollection(aOwner)
{
    // Loading runs inside the constructor, so any missing resource makes construction throw.
    FSizes = {16, 20, 24, 28};
    CargarImagenes();
}

void TvlrImageCollection16::CargarImagenes()
{
    IVlrResourceLibrary &libreria = Libreria();
    if (!libreria.Contains(TipoLista, RecursoNombres))
        throw EVlrError(MsgRecursoNoEncontrado(RecursoNombres));
    const std::unique_ptr<QIODevice> stream = AbrirRecurso(libreria, TipoLista, RecursoNombres);
    // Trimming also removes a trailing carriage return, so CRLF lists work; blank lines and lines
    // starting with '#' are skipped.
    const QStringList lines = QString::fromUtf8(stream->readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString nombre = line.trimmed();
        if (!nombre.isEmpty() && !nombre.startsWith(QLatin1Char('#')))
            AgregarImagen(nombre);
    }
}

// TvlrEdtImageCollection16

TvlrEdtImageCollection16::TvlrEdtImageCollection16(QObject *aOwner) : TvlrImageCollection(aOwner)
{
    FSizes = {16, 20, 24, 28, 32};
    CargarImagenes();
}

const QStringList &TvlrEdtImageCollection16::Nombres()
{
    static const QStringList nombres = {
        QStringLiteral("Deshacer"), QStringLiteral("Cortar"), QStringLiteral("Copiar"), QStringLiteral("Pegar"),
        QStringLiteral("Borrar"),   QStringLiteral("Calc"),   QStringLiteral("QueEs"),
    };
    return nombres;
}

void TvlrEdtImageCollection16::CargarImagenes()
{
    // The order of Nombres gives the item indices that TvlrEdtImagen names, starting with
    // eiDeshacer at 0.
    for (const QString &nombre : Nombres())
        AgregarImagen(nombre);
}

// Shared instances

TvlrImageCollection16 &VlrImageCollection16()
{
    TEstado &estado = Estado();
    if (!estado.Coleccion16) {
        // If construction throws, Coleccion16 stays null and nothing is registered.
        estado.Coleccion16 = std::make_unique<TvlrImageCollection16>();
        RegistrarLiberacion();
    }
    return *estado.Coleccion16;
}

TvlrEdtImageCollection16 &VlrEdtImageCollection16()
{
    TEstado &estado = Estado();
    if (!estado.EdtColeccion16) {
        // Registration happens only after a successful construction, on the first call or the
        // first call after a release.
        estado.EdtColeccion16 = std::make_unique<TvlrEdtImageCollection16>();
        RegistrarLiberacion();
    }
    return *estado.EdtColeccion16;
}
