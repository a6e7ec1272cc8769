#include "ImageCollectionVlr.h"

#include "VlrError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QResource>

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

class TvlrRccResourceLibrary : public IVlrResourceLibrary
{
public:
    TvlrRccResourceLibrary(const QString &aFile, const QString &aRoot) : FFile(aFile), FRoot(aRoot) {}
    ~TvlrRccResourceLibrary() override { QResource::unregisterResource(FFile, FRoot); }

    bool Contains(const QString &aType, const QString &aName) const override
    {
        return QFileInfo(Path(aType, aName)).isFile();
    }

    std::unique_ptr<QIODevice> Open(const QString &aType, const QString &aName) const override
    {
        auto file = std::make_unique<QFile>(Path(aType, aName));
        if (!file->open(QIODevice::ReadOnly))
            throw EVlrError(QStringLiteral("No se puede abrir el recurso %1: %2").arg(aName, file->errorString()));
        return file;
    }

private:
    QString Path(const QString &aType, const QString &aName) const
    {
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
    bool LiberacionRegistrada = false;
};

TEstado &Estado()
{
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
    if (!estado.LiberacionRegistrada && QCoreApplication::instance()) {
        qAddPostRoutine(LiberarAlTerminar);
        estado.LiberacionRegistrada = true;
    }
}

IVlrResourceLibrary &Libreria()
{
    TEstado &estado = Estado();
    if (!estado.Libreria) {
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
    const QString folder = FFolder.isEmpty() ? QCoreApplication::applicationDirPath() : FFolder;
    const QString file = QDir(folder).absoluteFilePath(aName + QStringLiteral(".rcc"));
    if (!QFileInfo(file).isFile())
        return nullptr;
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
    estado.EdtColeccion16.reset();
    estado.Coleccion16.reset();
    estado.Libreria.reset();
    estado.LiberacionRegistrada = false;
}

// TImageCollection

TImageCollection::TImageCollection(QObject *aOwner) : QObject(aOwner) {}

QString TImageCollection::Name(int aIndex) const
{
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
    return aIndex >= 0 && aIndex < FItems.size() ? FItems.at(aIndex).Sources : QList<QImage>();
}

void TImageCollection::Add(const QString &aName, const QImage &aImage)
{
    const int index = IndexOf(aName);
    if (index >= 0)
        FItems[index].Sources.append(aImage);
    else
        FItems.append({aName, {aImage}});
}

QImage TImageCollection::GetImage(int aIndex, int aWidth, int aHeight) const
{
    if (aIndex < 0 || aIndex >= FItems.size() || aWidth <= 0 || aHeight <= 0)
        return QImage();
    const QList<QImage> &sources = FItems.at(aIndex).Sources;
    const QImage *best = nullptr;
    for (const QImage &source : sources) {
        if (source.width() == aWidth && source.height() == aHeight)
            return source;
        const bool covers = source.width() >= aWidth && source.height() >= aHeight;
        if (!best) {
            best = &source;
            continue;
        }
        const bool bestCovers = best->width() >= aWidth && best->height() >= aHeight;
        const qint64 area = qint64(source.width()) * source.height();
        const qint64 bestArea = qint64(best->width()) * best->height();
        if (covers ? (!bestCovers || area < bestArea) : (!bestCovers && area > bestArea))
            best = &source;
    }
    if (!best)
        return QImage();
    // Proportions kept, centred on a transparent ground.
    const QImage scaled = best->scaled(aWidth, aHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.size() == QSize(aWidth, aHeight))
        return scaled;
    QImage result(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage((aWidth - scaled.width()) / 2, (aHeight - scaled.height()) / 2, scaled);
    return result;
}

// TvlrImageCollection

TvlrImageCollection::TvlrImageCollection(QObject *aOwner) : TImageCollection(aOwner) {}

void TvlrImageCollection::AgregarImagen(const QString &aNombre)
{
    IVlrResourceLibrary &libreria = Libreria();

    QString item = aNombre;
    for (int k = 1; IndexOf(item) >= 0; ++k)
        item = QString::number(k) + aNombre;

    for (const qint32 size : std::as_const(FSizes)) {
        const QString tamano = QString::number(size);
        const QString normal = QStringLiteral("VLR_") + aNombre + QLatin1Char('_') + tamano;
        const QString legacy = QStringLiteral("VLR_") + aNombre + QStringLiteral("L_") + tamano;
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
        // Named and not detected, so the reader decodes with the built-in PNG handler instead of
        // loading every image format plugin to ask which one knows the data.
        QImageReader reader(stream.get(), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull())
            throw EVlrError(MsgProblemaRecurso
                            + QStringLiteral("El recurso %1 no es una imagen PNG válida.").arg(recurso));
        Add(item, image);
    }
}

// TvlrImageCollection16

TvlrImageCollection16::TvlrImageCollection16(QObject *aOwner) : TvlrImageCollection(aOwner)
{
    FSizes = {16, 20, 24, 28};
    CargarImagenes();
}

void TvlrImageCollection16::CargarImagenes()
{
    IVlrResourceLibrary &libreria = Libreria();
    if (!libreria.Contains(TipoLista, RecursoNombres))
        throw EVlrError(MsgRecursoNoEncontrado(RecursoNombres));
    const std::unique_ptr<QIODevice> stream = AbrirRecurso(libreria, TipoLista, RecursoNombres);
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
    for (const QString &nombre : Nombres())
        AgregarImagen(nombre);
}

// Shared instances

TvlrImageCollection16 &VlrImageCollection16()
{
    TEstado &estado = Estado();
    if (!estado.Coleccion16) {
        estado.Coleccion16 = std::make_unique<TvlrImageCollection16>();
        RegistrarLiberacion();
    }
    return *estado.Coleccion16;
}

TvlrEdtImageCollection16 &VlrEdtImageCollection16()
{
    TEstado &estado = Estado();
    if (!estado.EdtColeccion16) {
        estado.EdtColeccion16 = std::make_unique<TvlrEdtImageCollection16>();
        RegistrarLiberacion();
    }
    return *estado.EdtColeccion16;
}
