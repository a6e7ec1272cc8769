/*
 * Keeps the kit's edit colours and frame choices under whatever application style is in use, by
 * wrapping that style in a proxy that asks per-class hooks before drawing. Hooks go into one
 * process-wide table keyed by class name, and StyleHookFor walks a widget's meta-object chain to
 * the nearest registered class. When the proxy draws a line-edit frame or panel, or a combo or
 * spin box, it resolves the widget (or the combo or spin box owning an inner line edit) to its
 * hook. It then drops the frame or repaints a copy of the style option with the hook's colour.
 * RegistrarStyleHooksVlr fills the table and installs the proxy.
 */
#include "RegisterStyleHookColorsVlr.h"

#include "DBEditVlrShared.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QMetaProperty>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

QHash<QByteArray, const TvlrStyleHook *> &Hooks()
{
    // Built on first use and shared by registration and lookup; it stores raw pointers, so every
    // hook must outlive every drawing that can find it.
    static QHash<QByteArray, const TvlrStyleHook *> hooks;
    return hooks;
}

// A property the control's class publishes, read as a value; invalid when there is none.
QVariant ClassProperty(const QWidget *aControl, const char *aName)
{
    const QMetaObject *meta = aControl->metaObject();
    // A missing property gives -1 and a write-only one is refused, both yielding an invalid
    // QVariant whose toBool() is false and toInt() is 0, so the hooks treat such a control as
    // having the property off.
    const int index = meta->indexOfProperty(aName);
    if (index < 0 || !meta->property(index).isReadable())
        return QVariant();
    return meta->property(index).read(aControl);
}

// The hooked control a drawing is for: the widget itself, or the combo box or spin box whose
// inner line edit is being drawn.
const QWidget *HookedControl(const QWidget *aWidget, const TvlrStyleHook **aHook)
{
    if (!aWidget)
        return nullptr;
    // The widget's own hook wins over its parent's; the assignment also writes *aHook, leaving it
    // null when nothing matches.
    if ((*aHook = StyleHookFor(aWidget)))
        return aWidget;
    const QWidget *parent = aWidget->parentWidget();
    // Only a combo box or spin box parent is tried, so a line edit inside any other hooked widget
    // keeps the plain style.
    if (parent && (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent))
        && (*aHook = StyleHookFor(parent)))
        return parent;
    return nullptr;
}

void PaintBackground(QPalette &aPalette, const QColor &aColour)
{
    // Every colour group gets the colour, so the style finds it whichever of active, inactive or
    // disabled it draws in.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        aPalette.setColor(static_cast<QPalette::ColorGroup>(group), QPalette::Base, aColour);
}

} // namespace

bool TvlrStyleHook::PaintBorder(const QWidget *) const
{
    return true;
}

std::optional<QColor> TvlrStyleHook::EraseColour(const QWidget *aControl) const
{
    // Read from the application palette, not the control's, so a palette set on the control does
    // not change this colour.
    const QPalette palette = QApplication::palette();
    return aControl->isEnabled() ? palette.color(QPalette::Active, QPalette::Base)
                                 : palette.color(QPalette::Disabled, QPalette::Base);
}

std::optional<QColor> TvlrEditStyleHookColor::EraseColour(const QWidget *aControl) const
{
    // Disabled is tested first, so "NoEditable" only matters for an enabled control.
    if (!aControl->isEnabled())
        return KitButtonFaceColour();
    if (ClassProperty(aControl, "NoEditable").toBool())
        return KitButtonFaceColour();
    return KitWindowColour();
}

bool TVlrDateTimeEditStyleHook::PaintBorder(const QWidget *aControl) const
{
    // For example, "FrameEnabled" true gives false whatever the border; "FrameEnabled" false (or
    // absent) with "BorderStyle" 1 gives true.
    return !ClassProperty(aControl, "FrameEnabled").toBool() && ClassProperty(aControl, "BorderStyle").toInt() != 0;
}

std::optional<QColor> TVlrDateTimeEditStyleHook::EraseColour(const QWidget *aControl) const
{
    // While unfocused with its own frame on, the picker gets no colour, and the option's palette
    // is drawn unchanged.
    if (aControl->hasFocus() || !ClassProperty(aControl, "FrameEnabled").toBool())
        return TvlrStyleHook::EraseColour(aControl);
    return std::nullopt;
}

void RegisterStyleHookVlr(const QByteArray &aClassName, const TvlrStyleHook *aHook)
{
    // A second registration for the same name replaces the first.
    Hooks().insert(aClassName, aHook);
}

const TvlrStyleHook *StyleHookFor(const QWidget *aControl)
{
    // Goes from the most derived class up to QObject, so a hook registered for a subclass
    // overrides its base class's hook, and a subclass without one inherits it.
    for (const QMetaObject *meta = aControl->metaObject(); meta; meta = meta->superClass()) {
        if (const TvlrStyleHook *hook = Hooks().value(QByteArray(meta->className())))
            return hook;
    }
    return nullptr;
}

TvlrStyleHooksStyle::TvlrStyleHooksStyle(QStyle *aBase)
    : QProxyStyle(aBase)
{
}

void TvlrStyleHooksStyle::drawPrimitive(PrimitiveElement aElement, const QStyleOption *aOption, QPainter *aPainter,
                                        const QWidget *aWidget) const
{
    const TvlrStyleHook *hook = nullptr;
    const QWidget *control = HookedControl(aWidget, &hook);
    // Returning without calling the base style leaves the frame entirely to the control.
    if (control && aElement == PE_FrameLineEdit && !hook->PaintBorder(control))
        return;
    if (control && aElement == PE_PanelLineEdit) {
        // The option is copied so the caller's palette is untouched; the panel is still drawn for
        // aWidget, the inner line edit when the hook came from its parent.
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(aOption)) {
            if (const std::optional<QColor> colour = hook->EraseColour(control)) {
                QStyleOptionFrame hooked = *frame;
                PaintBackground(hooked.palette, *colour);
                QProxyStyle::drawPrimitive(aElement, &hooked, aPainter, aWidget);
                return;
            }
        }
    }
    QProxyStyle::drawPrimitive(aElement, aOption, aPainter, aWidget);
}

void TvlrStyleHooksStyle::drawComplexControl(ComplexControl aControl, const QStyleOptionComplex *aOption,
                                             QPainter *aPainter, const QWidget *aWidget) const
{
    const TvlrStyleHook *hook = nullptr;
    const QWidget *control = HookedControl(aWidget, &hook);
    // Complex controls are drawn for the combo or spin box itself, so a hook found only through a
    // parent is ignored here.
    if (control == aWidget && control) {
        if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(aOption)) {
            QStyleOptionComboBox hooked = *combo;
            if (const std::optional<QColor> colour = hook->EraseColour(control))
                PaintBackground(hooked.palette, *colour);
            // The frame is kept only when the style asked for one and the hook allows it.
            hooked.frame = hooked.frame && hook->PaintBorder(control);
            QProxyStyle::drawComplexControl(aControl, &hooked, aPainter, aWidget);
            return;
        }
        if (const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(aOption)) {
            QStyleOptionSpinBox hooked = *spin;
            if (const std::optional<QColor> colour = hook->EraseColour(control))
                PaintBackground(hooked.palette, *colour);
            hooked.frame = hooked.frame && hook->PaintBorder(control);
            QProxyStyle::drawComplexControl(aControl, &hooked, aPainter, aWidget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(aControl, aOption, aPainter, aWidget);
}

void RegistrarStyleHooksVlr()
{
    // Static, so the pointers kept in the hook table stay valid for the whole process.
    static const TvlrEditStyleHookColor editHook;
    static const TVlrDateTimeEditStyleHook dateTimeHook;
    // The kit's data-aware edit and combo box (and what derives from them), a lookup combo and the
    // date pickers when a form has them, and the unbound edit.
    RegisterStyleHookVlr("TvlrDBEdit", &editHook);
    RegisterStyleHookVlr("TvlrDBComboBox", &editHook);
    RegisterStyleHookVlr("TwwDBLookupCombo", &editHook);
    RegisterStyleHookVlr("TwwDBCustomDateTimePicker", &dateTimeHook);
    RegisterStyleHookVlr("TwwDBDateTimePicker", &dateTimeHook);
    RegisterStyleHookVlr("TvlrEdit", &editHook);

    // An installed proxy means an earlier call; returning here keeps proxies from nesting.
    if (qobject_cast<TvlrStyleHooksStyle *>(QApplication::style()))
        return;
    // A fresh instance of the current style is made for the proxy to own, since setStyle lets the
    // application delete the style it replaces.
    QStyle *base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new TvlrStyleHooksStyle(base));
}
