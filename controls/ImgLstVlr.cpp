/*
 * Serves the items of an image collection at the scale of the form that owns the list. Count,
 * Image, Pixmap and Icon read through the collection pointer and give zero or empty results while
 * none is set. Image sizes its request from Width x Height, the owning form's pixels per inch and
 * the device pixel ratio. The two subclasses differ only in the shared collection their
 * constructors attach.
 */
#include "ImgLstVlr.h"

#include "FormVlr.h"
#include "ImageCollectionVlr.h"
#include "NumFuncs.h"

TvlrImgLst::TvlrImgLst(QObject *aOwner) : QObject(aOwner) {}

int TvlrImgLst::Count() const
{
    return FImageCollection ? FImageCollection->Count() : 0;
}

int TvlrImgLst::PixelsPerInch() const
{
    for (QObject *owner = parent(); owner; owner = owner->parent())
        if (const auto *form = qobject_cast<const TvlrForm *>(owner))
            return form->PixelsPerInch();
    return 96;
}

QSize TvlrImgLst::ImageSize() const
{
    const int ppi = PixelsPerInch();
    // Scales the logical size from 96 ppi: a 16 x 16 list on a 144 ppi form gives 16 x 144 / 96 =
    // 24, so 24 x 24.
    return QSize(MulDiv(FWidth, ppi, 96), MulDiv(FHeight, ppi, 96));
}

QImage TvlrImgLst::Image(int aIndex, qreal aDevicePixelRatio) const
{
    // A zero or negative ratio gives a null image instead of requesting an empty size.
    if (!FImageCollection || aDevicePixelRatio <= 0)
        return QImage();
    const QSize size = ImageSize();
    QImage image = FImageCollection->GetImage(aIndex, RedondearPar(size.width() * aDevicePixelRatio),
                                              RedondearPar(size.height() * aDevicePixelRatio));
    if (!image.isNull())
        image.setDevicePixelRatio(aDevicePixelRatio);
    return image;
}

QPixmap TvlrImgLst::Pixmap(int aIndex, qreal aDevicePixelRatio) const
{
    const QImage image = Image(aIndex, aDevicePixelRatio);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QIcon TvlrImgLst::Icon(int aIndex) const
{
    QIcon icon;
    if (FImageCollection)
        for (const QImage &source : FImageCollection->Sources(aIndex))
            icon.addPixmap(QPixmap::fromImage(source));
    return icon;
}

TvlrImgLst16::TvlrImgLst16(QObject *aOwner) : TvlrImgLst(aOwner)
{
    SetImageCollection(&VlrImageCollection16());
}

TvlrEdtImgLst16::TvlrEdtImgLst16(QObject *aOwner) : TvlrImgLst(aOwner)
{
    SetImageCollection(&VlrEdtImageCollection16());
}
