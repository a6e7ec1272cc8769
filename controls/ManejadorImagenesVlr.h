#pragma once
// Moves pictures between picture boxes, files, streams, resources, binary fields and query
// parameters. Every picture is decoded into one graphic kind, TWICImage, so the rest of the
// suite handles one kind of picture; metafiles are first drawn into a bitmap.

#include "FormVlr.h"
#include "VlrError.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

class QIODevice;
class QObject;
class TField;
class IVlrResourceLibrary;
class TvlrDAParam;

// The format a graphic is encoded in when it is saved; wifOther keeps the format it was read in.
enum TWICImageFormat : int {
    wifBmp = 0,
    wifPng = 1,
    wifJpeg = 2,
    wifGif = 3,
    wifTiff = 4,
    wifWMPhoto = 5,
    wifOther = 6,
};

// How a graphic is drawn when it is scaled.
enum TWICImageInterpolationMode : int {
    wipmNone = 0,
    wipmHighQualityCubic = 1,
    wipmFant = 2,
    wipmCubic = 3,
    wipmLinear = 4,
    wipmNearestNeighbor = 5,
};

// Shown by the picture dialog when the chosen file is not a picture it takes.
extern const QString MsgFormatoImagenIncorrecto;
// The error a picture that cannot be decoded raises.
extern const QString MsgImagenNoDecodificable;
// The picture dialog's filter: pairs of description and patterns separated by "|".
extern const QString FiltroImagenes;

// The most pixels a picture may have to be decoded or drawn (a 48-megapixel photo fits twice).
// Its size is checked from its header, before anything is allocated for it.
constexpr qint64 LimitePixelesImagen = 100'000'000;
// The error a picture beyond that raises, with its size.
QString MsgImagenDemasiadoGrande(qint64 aWidth, qint64 aHeight);
class EImagenDemasiadoGrande : public EVlrError
{
public:
    EImagenDemasiadoGrande(qint64 aWidth, qint64 aHeight)
        : EVlrError(MsgImagenDemasiadoGrande(aWidth, aHeight))
    {
    }
};

// The decoded picture together with the format it is saved in and the way it is drawn scaled.
class TWICImage
{
public:
    bool Empty() const { return FImage.isNull(); }
    QImage Image() const { return FImage; }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }

    // The format read when it was decoded, until a format is set; wifOther for a format that has
    // no value of its own (an icon).
    TWICImageFormat ImageFormat() const { return FImageFormat; }
    void SetImageFormat(TWICImageFormat aFormat) { FImageFormat = aFormat; }
    // The name of the format the bytes were decoded from ("png", "ico", ...); empty for a
    // picture that was assigned.
    QByteArray SourceFormat() const { return FSourceFormat; }

    TWICImageInterpolationMode InterpolationMode() const { return FInterpolationMode; }
    void SetInterpolationMode(TWICImageInterpolationMode aMode) { FInterpolationMode = aMode; }

    // Decodes JPEG, BMP, ICO, PNG, GIF or TIFF bytes; raises EImagenDemasiadoGrande for a picture
    // beyond LimitePixelesImagen and EVlrError with MsgImagenNoDecodificable for anything else,
    // including no bytes at all.
    void LoadFromBytes(const QByteArray &aBytes);
    // Raises EVlrError when the file cannot be read or decoded.
    void LoadFromFile(const QString &aFileName);
    // Takes over a picture; it is saved as a bitmap unless a format is set.
    void Assign(const QImage &aImage);

    // Encodes the picture in its format; raises EVlrError when it is empty or the format cannot
    // be written.
    QByteArray SaveToBytes() const;
    void SaveToStream(QIODevice &aStream) const;
    void SaveToFile(const QString &aFileName) const;

    // The picture at aSize, scaled with the interpolation mode.
    QImage Scaled(const QSize &aSize) const;

private:
    QImage FImage;
    QByteArray FSourceFormat;
    TWICImageFormat FImageFormat = wifBmp;
    TWICImageInterpolationMode FInterpolationMode = wipmHighQualityCubic;
};

// The imaging graphic a picture box shows, or null when the box is empty or shows a picture
// that was set some other way.
TWICImage *WICImage(TvlrImage *aImage);

// A Windows metafile, enhanced (EMF) or not (WMF), drawn through an SVG rendering of it.
class TvlrMetafile
{
public:
    // Raises EVlrError when the file cannot be read or is not a metafile, and
    // EImagenDemasiadoGrande when its header claims more than LimitePixelesImagen.
    void LoadFromFile(const QString &aFileName);
    void LoadFromBytes(const QByteArray &aBytes);

    bool Empty() const { return FBytes.isEmpty(); }
    bool Enhanced() const { return FEnhanced; }
    QByteArray Bytes() const { return FBytes; }
    // In pixels at 96 pixels per inch.
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // The metafile drawn at (0, 0) on a white bitmap of its width and height; raises EVlrError
    // when it cannot be drawn.
    QImage Render() const;

private:
    QByteArray FBytes;
    bool FEnhanced = false;
    int FWidth = 0;
    int FHeight = 0;
};

// This program's own resources (the message images, type "RCDATA") as a resource library.
const IVlrResourceLibrary &ModuloPrograma();

// Class-level operations only. The loading operations return false when there is no picture
// (an empty stream or field, a refused extension, an empty source, a missing resource) and let
// the error of a picture that cannot be decoded through; the others catch every failure of their
// own and return false.
class TvlrManejadorImagenes
{
public:
    TvlrManejadorImagenes() = delete;

    // The open-picture dialog until a picture loads (true) or the user cancels (false); a file
    // that is not a picture it takes shows MsgFormatoImagenIncorrecto and the dialog again.
    static bool OpenImageDialog(QObject *AOwner, const QString &ATitle, TvlrImage *AImage,
                                TWICImageFormat AImageFormat, TWICImageInterpolationMode AInterpolationMode);
    // The chosen picture, encoded, into AStream.
    static bool OpenImageDialog(QObject *AOwner, const QString &ATitle, QIODevice *AStream,
                                TWICImageFormat AImageFormat, TWICImageInterpolationMode AInterpolationMode);

    // A picture file: .JPEG, .JPG, .BMP, .ICO, .EMF, .WMF or .PNG in any case; any other
    // extension returns false and leaves the box alone.
    static bool GetImage(TvlrImage *AImage, const QString &AFileName, TWICImageFormat AImageFormat,
                         TWICImageInterpolationMode AInterpolationMode);
    // Encoded picture bytes, the whole stream.
    static bool GetImage(TvlrImage *AImage, QIODevice *AStream, TWICImageFormat AImageFormat,
                         TWICImageInterpolationMode AInterpolationMode, bool AForzarAjuste);
    // A copy of AImgFte's picture; an empty source clears AImgDest and returns false.
    static bool GetImage(TvlrImage *AImgFte, TvlrImage *AImgDest, TWICImageFormat AImageFormat,
                         TWICImageInterpolationMode AInterpolationMode);
    static bool GetImage(TvlrImage *AImage, const QImage &AGraphic, TWICImageFormat AImageFormat,
                         TWICImageInterpolationMode AInterpolationMode);
    static bool GetImage(TvlrImage *AImage, const TvlrMetafile &AMetaFile, TWICImageFormat AImageFormat,
                         TWICImageInterpolationMode AInterpolationMode);
    static bool GetImage(TvlrImage *AImage, TField *AField, TWICImageFormat AImageFormat,
                         TWICImageInterpolationMode AInterpolationMode);

    // The field's bytes written into AStream at its position.
    static bool GetStream(QIODevice *AStream, TField *AField);
    // The metafile drawn into a bitmap, saved into AStream.
    static bool GetStream(QIODevice *AStream, const TvlrMetafile &AMetaFile);
    // The box's picture, encoded, written from the start of AStream, which then ends with it
    // (as does the metafile form's).
    static bool GetStream(QIODevice *AStream, TvlrImage *AImage);

    static bool LoadFromResource(TvlrImage *AImage, const IVlrResourceLibrary *AInstance, const QString &AResource,
                                 const QString &AResType, TWICImageFormat AImageFormat,
                                 TWICImageInterpolationMode AInterpolationMode, bool AForzarAjuste);
    // The resource as a stream at position 0; false and no stream when it cannot be opened.
    static bool LoadFromResource(std::unique_ptr<QIODevice> &AResourceStream, const IVlrResourceLibrary *AInstance,
                                 const QString &AResource, const QString &AResType);

    // An empty picture or stream writes null.
    static bool SetField(TField *AField, TvlrImage *AImage);
    static bool SetField(TField *AField, QIODevice *AStream);
    // The same for a query parameter's blob content.
    static bool SetParam(TvlrDAParam *AParam, TvlrImage *AImage);
    static bool SetParam(TvlrDAParam *AParam, QIODevice *AStream);

    static bool SaveToFile(QIODevice *AStream, const QString &AFileName);
    static bool SaveToFile(TvlrImage *AImage, const QString &AFileName);

private:
    // Sets the graphic's interpolation and, unless AImageFormat is wifOther, its format; turns
    // stretching on when forced or when the picture does not fit the box.
    static void AjustarImagen(TvlrImage *AImage, TWICImageFormat AImageFormat,
                              TWICImageInterpolationMode AInterpolationMode, bool AForzarAjuste);
};
