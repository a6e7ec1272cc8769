#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>

// What closed a modal form; the value QDialog::exec returns for a kit form.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// Base of the kit's forms. A form is laid out for 96 pixels per inch and brought to the
// display's scale once, when it is shown, by the scaling service; it carries its current
// scale, an owner and a tag for that service.
class TvlrForm : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)

public:
    // aOwner may be a widget (the form becomes its transient child and is freed with it),
    // the application object or nothing; in the last two cases the caller frees the form.
    explicit TvlrForm(QObject *aOwner = nullptr);

    QObject *Owner() const { return FOwner; }

    int Tag() const { return FTag; }
    void SetTag(int aTag) { FTag = aTag; }

    // 1.0 at 96 pixels per inch.
    float ScaleFactor() const { return static_cast<float>(FPixelsPerInch) / 96.0f; }
    int PixelsPerInch() const { return FPixelsPerInch; }

    // Brings geometry and fonts of the form and its children from the current pixels per
    // inch to aNewPPI. Widgets that a layout places keep their place; the layout's margins
    // and spacing are scaled instead.
    void ScaleForPPI(int aNewPPI);

    // False for a form whose size is already right for any scale.
    bool Scaled() const { return FScaled; }
    void SetScaled(bool aScaled) { FScaled = aScaled; }

    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int aHelpContext) { FHelpContext = aHelpContext; }
    QString HelpFile() const { return FHelpFile; }
    void SetHelpFile(const QString &aHelpFile) { FHelpFile = aHelpFile; }

    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientWidth(int aWidth);
    void SetClientHeight(int aHeight);

    // The display's DPI changed under the form. Kit forms keep the scale they were given:
    // the answer is 0 and nothing is rescaled.
    virtual int WMDpiChanged();

protected:
    bool event(QEvent *aEvent) override;

private:
    QPointer<QObject> FOwner;
    int FTag = 0;
    int FPixelsPerInch = 96;
    bool FScaled = true;
    int FHelpContext = 0;
    QString FHelpFile;
};

// The controls of a form at any depth, without other windows and their controls.
QList<QWidget *> FormControls(QWidget *aForm);

// A picture box: shows an image at its natural size (auto-sized) or stretched into the
// box, optionally keeping its proportions.
class TvlrImage : public QWidget
{
    Q_OBJECT

public:
    explicit TvlrImage(QWidget *aParent = nullptr);

    QImage Picture() const { return FPicture; }
    void SetPicture(const QImage &aPicture);

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool aAutoSize);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool aStretch);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool aProportional);

    // Where the picture is drawn inside the box.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent *aEvent) override;

private:
    void FitToPicture();

    QImage FPicture;
    QImage FScaledCache;
    bool FAutoSize = false;
    bool FStretch = false;
    bool FProportional = false;
};
