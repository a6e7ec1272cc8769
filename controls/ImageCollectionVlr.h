#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

// The suite's resource library: named resources grouped by type ("PNG" for the glyphs).
class IVlrResourceLibrary
{
public:
    virtual ~IVlrResourceLibrary() = default;

    virtual bool Contains(const QString &aType, const QString &aName) const = 0;
    // The resource as a stream open for reading; raises EVlrError carrying the cause when it
    // cannot be opened.
    virtual std::unique_ptr<QIODevice> Open(const QString &aType, const QString &aName) const = 0;
};

// Finds and loads a resource library by name.
class IVlrResourceLibraryLoader
{
public:
    virtual ~IVlrResourceLibraryLoader() = default;

    // Null when there is no such library or it cannot be loaded.
    virtual std::unique_ptr<IVlrResourceLibrary> Load(const QString &aName) = 0;
};

// A library is the Qt binary resource file <name>.rcc in a folder, by default the program's
// own; its resource of type T named N is the file T/N inside it.
class TvlrRccResourceLibraryLoader : public IVlrResourceLibraryLoader
{
public:
    // An empty folder means the program's folder, taken when a library is loaded.
    explicit TvlrRccResourceLibraryLoader(const QString &aFolder = QString());

    std::unique_ptr<IVlrResourceLibrary> Load(const QString &aName) override;

private:
    QString FFolder;
};

// Replaces the loader of the suite's resource library (null restores the one that looks
// beside the program). The shared collections and the loaded library are released first, so
// the next image request starts from nothing.
void SetResourceLibraryLoader(std::unique_ptr<IVlrResourceLibraryLoader> aLoader);
// Releases the shared collections and the loaded library.
void LiberarImageCollections();

// One source image of an item: an image, or the bytes of a PNG whose header gave its size,
// decoded when first drawn. Copies share the decoded image.
class TImageSource
{
public:
    explicit TImageSource(const QImage &aImage);
    // aResource names the bytes in the warning shown if they do not decode.
    TImageSource(const QByteArray &aPng, QSize aSize, const QString &aResource);

    QSize Size() const;
    QImage Image() const;   // null when the bytes do not decode

private:
    struct TData;
    std::shared_ptr<TData> FData;
};

// Named items, each holding one or more source images of different sizes of one picture.
class TImageCollection : public QObject
{
    Q_OBJECT

public:
    explicit TImageCollection(QObject *aOwner = nullptr);

    int Count() const { return FItems.size(); }
    QString Name(int aIndex) const;
    // -1 when no item has that name.
    int IndexOf(const QString &aName) const;
    // The item's source images in the order they were added.
    QList<QImage> Sources(int aIndex) const;
    // The same, each decoded only when drawn.
    QList<TImageSource> ImageSources(int aIndex) const;

    // Adds aImage as a source of the item named aName, creating the item when there is none.
    void Add(const QString &aName, const QImage &aImage);
    void Add(const QString &aName, const TImageSource &aSource);

    // The item drawn at aWidth x aHeight pixels from its best source, scaled smoothly. Null for a
    // bad index.
    QImage GetImage(int aIndex, int aWidth, int aHeight) const;
    // The source that suits aSize best: one of exactly that size, else the smallest larger one,
    // else the largest. Null when there are none.
    static const TImageSource *BestSource(const QList<TImageSource> &aSources, QSize aSize);

private:
    struct TItem
    {
        QString Name;
        QList<TImageSource> Sources;
    };
    QList<TItem> FItems;
};

// A collection loaded from the suite's resource library, every image in each of FSizes.
class TvlrImageCollection : public TImageCollection
{
    Q_OBJECT

public:
    explicit TvlrImageCollection(QObject *aOwner = nullptr);

    QList<qint32> Sizes() const { return FSizes; }
    bool ConColor() const { return FConColor; }
    QString ColorMonocromatico() const { return FColorMonocromatico; }
    bool EsLegacy() const { return FEsLegacy; }

protected:
    // Runs AgregarImagen for every name of the collection, in order.
    virtual void CargarImagenes() = 0;

    // Loads every size of the image aNombre into a new item: aNombre, or k + aNombre (k = 1,
    // 2, ...) when that name is taken. Resources are "VLR_<name>_<size>" and the legacy
    // "VLR_<name>L_<size>"; FEsLegacy says which is looked for first.
    void AgregarImagen(const QString &aNombre);

    QList<qint32> FSizes;
    bool FConColor = false;
    QString FColorMonocromatico;
    bool FEsLegacy = false;
    QString FColorContorneado;
};

// The suite's general images, in the order of the name list the resource library carries.
class TvlrImageCollection16 : public TvlrImageCollection
{
    Q_OBJECT

public:
    explicit TvlrImageCollection16(QObject *aOwner = nullptr);

protected:
    void CargarImagenes() override;
};

// The images of the edits' context menus.
class TvlrEdtImageCollection16 : public TvlrImageCollection
{
    Q_OBJECT

public:
    explicit TvlrEdtImageCollection16(QObject *aOwner = nullptr);

    // The names in image-index order.
    static const QStringList &Nombres();

protected:
    void CargarImagenes() override;
};

// Image indices in TvlrEdtImageCollection16 and the lists it feeds.
enum TvlrEdtImagen : int {
    eiDeshacer = 0,
    eiCortar = 1,
    eiCopiar = 2,
    eiPegar = 3,
    eiBorrar = 4,
    eiCalc = 5,
    eiQueEs = 6,
};

// The shared collections, created on first use. A construction that fails raises its error
// and keeps nothing, so the next call tries again.
TvlrImageCollection16 &VlrImageCollection16();
TvlrEdtImageCollection16 &VlrEdtImageCollection16();
