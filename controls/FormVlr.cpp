/*
 * Scales kit forms between pixel-per-inch values and draws pictures inside a box. ScaleForPPI
 * rescales the form's font, then the margins and spacing of every layout, then each control that
 * FormControls finds, and finally the form's own size. It records the new value last. Controls
 * that a layout places are left to that layout, while the others have their geometry multiplied by
 * the ratio. TvlrImage keeps the picture and one copy scaled to device pixels, which paintEvent
 * rebuilds whenever the drawn size changes.
 */
#include "FormVlr.h"

#include "NumFuncs.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>

namespace {

QWidget *widgetOwner(QObject *aOwner)
{
    // Null for an owner that is not a widget, such as the application object, so the dialog then
    // gets no parent while FOwner still keeps the owner.
    return qobject_cast<QWidget *>(aOwner);
}

// A font is kept in pixels so that its size follows the form's scale and not the
// display's logical DPI. A size in points counts as drawn at the old pixels per inch.
QFont scaledFont(const QFont &aFont, int aOldPPI, int aNewPPI)
{
    QFont font = aFont;
    // A pixel font scales by the ratio, so 12 px going from 96 to 144 becomes 18 px. A point font
    // turns into pixels, so 9 pt at 144 is 9 × 144 / 72 = 18 px. Either result is at least 1 px.
    if (aFont.pixelSize() > 0)
        font.setPixelSize(qMax(1, MulDiv(aFont.pixelSize(), aNewPPI, aOldPPI)));
    else if (aFont.pointSizeF() > 0)
        font.setPixelSize(qMax(1, RedondearPar(aFont.pointSizeF() * aNewPPI / 72.0)));
    return font;
}

bool placedByLayout(const QWidget *aWidget)
{
    const QWidget *parent = aWidget->parentWidget();
    if (!parent || !parent->layout())
        return false;
    if (parent->layout()->indexOf(aWidget) >= 0)
        return true;
    // Layouts nested inside the parent's layout are QObject children of that layout, so
    // findChildren reaches widgets placed at any depth.
    const auto nested = parent->layout()->findChildren<QLayout *>();
    for (const QLayout *layout : nested) {
        if (layout->indexOf(aWidget) >= 0)
            return true;
    }
    return false;
}

QSize scaledSize(QSize aSize, int aOldPPI, int aNewPPI)
{
    // The unbounded value stays unbounded, while a bound of 200 going from 96 to 144 becomes 300.
    auto scale = [&](int v) { return v >= QWIDGETSIZE_MAX ? v : MulDiv(v, aNewPPI, aOldPPI); };
    return QSize(scale(aSize.width()), scale(aSize.height()));
}

void scaleLayout(QLayout *aLayout, int aOldPPI, int aNewPPI)
{
    const QMargins m = aLayout->contentsMargins();
    aLayout->setContentsMargins(MulDiv(m.left(), aNewPPI, aOldPPI), MulDiv(m.top(), aNewPPI, aOldPPI),
                                MulDiv(m.right(), aNewPPI, aOldPPI), MulDiv(m.bottom(), aNewPPI, aOldPPI));
    if (aLayout->spacing() > 0)
        aLayout->setSpacing(MulDiv(aLayout->spacing(), aNewPPI, aOldPPI));
}

void scaleWidget(QWidget *aWidget, int aOldPPI, int aNewPPI)
{
    // Only a font the widget set itself, with an explicit size, is rescaled; an inherited font
    // already follows the form's new font.
    if (aWidget->testAttribute(Qt::WA_SetFont) && (aWidget->font().resolveMask() & QFont::SizeResolved))
        aWidget->setFont(scaledFont(aWidget->font(), aOldPPI, aNewPPI));
    if (aWidget->minimumSize() != QSize(0, 0))
        aWidget->setMinimumSize(scaledSize(aWidget->minimumSize(), aOldPPI, aNewPPI));
    if (aWidget->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
        aWidget->setMaximumSize(scaledSize(aWidget->maximumSize(), aOldPPI, aNewPPI));
    // A widget that a layout places is left to that layout, whose margins and spacing were already
    // scaled.
    if (!placedByLayout(aWidget)) {
        const QRect g = aWidget->geometry();
        aWidget->setGeometry(MulDiv(g.x(), aNewPPI, aOldPPI), MulDiv(g.y(), aNewPPI, aOldPPI),
                             MulDiv(g.width(), aNewPPI, aOldPPI), MulDiv(g.height(), aNewPPI, aOldPPI));
    }
}

} // namespace

QList<QWidget *> FormControls(QWidget *aForm)
{
    QList<QWidget *> controls;
    QList<QWidget *> pending = {aForm};
    // Breadth first, so the form's direct children come before deeper ones; a child window is
    // skipped together with its own subtree.
    while (!pending.isEmpty()) {
        const QWidget *parent = pending.takeFirst();
        const auto children = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            // Another window (a dialog owned by this form) scales on its own.
            if (child->isWindow())
                continue;
            controls.append(child);
            pending.append(child);
        }
    }
    return controls;
}

TvlrForm::TvlrForm(QObject *aOwner)
    : QDialog(widgetOwner(aOwner))
    , FOwner(aOwner)
{
}

void TvlrForm::ScaleForPPI(int aNewPPI)
{
    const int oldPPI = FPixelsPerInch;
    // Zero, negative or unchanged values return at once, so calling again with the current PPI
    // changes nothing.
    if (aNewPPI <= 0 || aNewPPI == oldPPI)
        return;
    // Read before anything changes, so the size and the fixed state are those the form had at the
    // old PPI. The form counts as fixed when its minimum equals its maximum.
    const QSize client = size();
    const bool fixed = minimumSize() == maximumSize();

    setFont(scaledFont(font(), oldPPI, aNewPPI));
    const QList<QWidget *> controls = FormControls(this);
    QList<QWidget *> withLayouts = controls;
    withLayouts.prepend(this);
    for (QWidget *widget : withLayouts) {
        if (QLayout *layout = widget->layout()) {
            scaleLayout(layout, oldPPI, aNewPPI);
            // Nested layouts are children of the widget's layout, not of the widget, so they are
            // reached here.
            const auto nested = layout->findChildren<QLayout *>();
            for (QLayout *inner : nested)
                scaleLayout(inner, oldPPI, aNewPPI);
        }
    }
    for (QWidget *control : controls)
        scaleWidget(control, oldPPI, aNewPPI);

    const QSize newClient = scaledSize(client, oldPPI, aNewPPI);
    // A fixed form stays fixed at the new size, so 400×300 going from 96 to 144 becomes 600×450
    // for both the minimum and the maximum.
    if (fixed) {
        setFixedSize(newClient);
    } else {
        if (minimumSize() != QSize(0, 0))
            setMinimumSize(scaledSize(minimumSize(), oldPPI, aNewPPI));
        if (maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
            setMaximumSize(scaledSize(maximumSize(), oldPPI, aNewPPI));
        resize(newClient);
    }
    // Recorded last, so every step above scaled from the old value.
    FPixelsPerInch = aNewPPI;
}

void TvlrForm::SetClientWidth(int aWidth)
{
    // A fixed width stays fixed at the new value; otherwise the form is resized and keeps its
    // height.
    if (minimumWidth() == maximumWidth())
        setFixedWidth(aWidth);
    else
        resize(aWidth, height());
}

void TvlrForm::SetClientHeight(int aHeight)
{
    if (minimumHeight() == maximumHeight())
        setFixedHeight(aHeight);
    else
        resize(width(), aHeight);
}

int TvlrForm::WMDpiChanged()
{
    return 0;
}

bool TvlrForm::event(QEvent *aEvent)
{
    // Qt still updates its own bookkeeping for the new screen; the kit's scale stays.
    if (aEvent->type() == QEvent::ScreenChangeInternal)
        WMDpiChanged();
    return QDialog::event(aEvent);
}

TvlrImage::TvlrImage(QWidget *aParent)
    : QWidget(aParent)
{
}

void TvlrImage::SetPicture(const QImage &aPicture)
{
    FPicture = aPicture;
    // The cache was made from the old picture, so it is dropped.
    FScaledCache = QImage();
    FitToPicture();
    update();
}

void TvlrImage::SetAutoSize(bool aAutoSize)
{
    FAutoSize = aAutoSize;
    // The cache is kept, because paintEvent rebuilds it whenever the drawn size changes.
    FitToPicture();
    update();
}

void TvlrImage::SetStretch(bool aStretch)
{
    FStretch = aStretch;
    FScaledCache = QImage();
    update();
}

void TvlrImage::SetProportional(bool aProportional)
{
    FProportional = aProportional;
    FScaledCache = QImage();
    update();
}

void TvlrImage::FitToPicture()
{
    if (FAutoSize && !FPicture.isNull())
        resize(FPicture.deviceIndependentSize().toSize());
}

QRect TvlrImage::PictureRect() const
{
    if (FPicture.isNull())
        return QRect();
    const QSize natural = FPicture.deviceIndependentSize().toSize();
    // With neither flag set, the picture is drawn at its natural size from the top-left corner and
    // is cut off by the box if it is larger.
    if (!FStretch && !FProportional)
        return QRect(QPoint(0, 0), natural);
    QSize target = size();
    if (FProportional) {
        // Proportional alone only shrinks a picture that does not fit.
        if (!FStretch && natural.width() <= width() && natural.height() <= height())
            target = natural;
        else
            target = natural.scaled(size(), Qt::KeepAspectRatio);
    }
    // The picture is centred. With proportional alone, a 40×20 picture in a 100×50 box keeps its
    // size at (30, 15), while a 200×100 one shrinks to 100×50 at (0, 0). Stretch alone fills the
    // whole box.
    return QRect(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
}

void TvlrImage::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // The cache is sized in device pixels: a 100×50 target at ratio 2 needs 200×100. The picture
    // is only rescaled when its size differs from that.
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    if (FScaledCache.size() != pixels) {
        FScaledCache = FPicture.size() == pixels
            ? FPicture
            : FPicture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Marking the ratio makes drawImage place the cache at the logical size of the target.
        FScaledCache.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawImage(target.topLeft(), FScaledCache);
}
