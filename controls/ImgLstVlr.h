#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>

class TImageCollection;

// A scalable image list fed by a collection. It holds every item of its collection, in the
// collection's order, so an image's index is its position there; it keeps no images of its
// own and does not expose their names. Its images are Width x Height logical pixels, drawn at
// the scale of the form that owns the list from the source size that suits it best.
class TvlrImgLst : public QObject
{
    Q_OBJECT

public:
    explicit TvlrImgLst(QObject *aOwner = nullptr);

    TImageCollection *ImageCollection() const { return FImageCollection; }
    void SetImageCollection(TImageCollection *aCollection) { FImageCollection = aCollection; }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetWidth(int aWidth) { FWidth = aWidth; }
    void SetHeight(int aHeight) { FHeight = aHeight; }

    int Count() const;

    // Pixels per inch of the first kit form among the list's owners, 96 without one.
    int PixelsPerInch() const;
    // Width x Height brought to that scale.
    QSize ImageSize() const;

    // The image at ImageSize() times aDevicePixelRatio, in device pixels, tagged with that
    // ratio. Null for an index outside the list.
    QImage Image(int aIndex, qreal aDevicePixelRatio = 1.0) const;
    QPixmap Pixmap(int aIndex, qreal aDevicePixelRatio = 1.0) const;
    // Every source size of the image, so menus and buttons draw it sharp at their own size;
    // null for an index outside the list.
    QIcon Icon(int aIndex) const;

private:
    QPointer<TImageCollection> FImageCollection;
    int FWidth = 16;
    int FHeight = 16;
};

// The suite's general images (the shared TvlrImageCollection16). Raises the collection's
// error when it cannot be loaded.
class TvlrImgLst16 : public TvlrImgLst
{
    Q_OBJECT

public:
    explicit TvlrImgLst16(QObject *aOwner = nullptr);
};

// The edits' context-menu images (the shared TvlrEdtImageCollection16), indexed by
// TvlrEdtImagen. Raises the collection's error when it cannot be loaded.
class TvlrEdtImgLst16 : public TvlrImgLst
{
    Q_OBJECT

public:
    explicit TvlrEdtImgLst16(QObject *aOwner = nullptr);
};
