#pragma once

#include <QByteArray>
#include <QColor>
#include <QProxyStyle>

#include <optional>

// Style hooks of the kit: under a style of the application's choosing, the edits keep the kit's
// colours (the window colour, or the button-face colour when disabled or not editable), and date
// pickers with a frame of their own keep painting it themselves. A hook is registered per class
// name and serves that class and the classes derived from it.

// The standard edit hook: the style's frame, and the style's colour for an enabled or a disabled
// edit.
class TvlrStyleHook
{
public:
    virtual ~TvlrStyleHook() = default;
    // Whether the style draws the control's frame; false leaves it to the control.
    virtual bool PaintBorder(const QWidget *aControl) const;
    // The background the style fills the control with; none leaves it to the control's own colour.
    virtual std::optional<QColor> EraseColour(const QWidget *aControl) const;
};

// The kit's edits: the window colour when enabled, the button-face colour when disabled or when the
// control has a readable property "NoEditable" that is true.
class TvlrEditStyleHookColor : public TvlrStyleHook
{
public:
    std::optional<QColor> EraseColour(const QWidget *aControl) const override;
};

// Date pickers. The style draws the frame only when the picker's own frame is off
// (property "FrameEnabled" false) and its "BorderStyle" property is non-zero, and fills the
// background only while the picker has the focus or its own frame is off.
class TVlrDateTimeEditStyleHook : public TvlrStyleHook
{
public:
    bool PaintBorder(const QWidget *aControl) const override;
    std::optional<QColor> EraseColour(const QWidget *aControl) const override;
};

// The application style with the hooks applied; it wraps the style that was in use.
class TvlrStyleHooksStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit TvlrStyleHooksStyle(QStyle *aBase = nullptr);

    void drawPrimitive(PrimitiveElement aElement, const QStyleOption *aOption, QPainter *aPainter,
                       const QWidget *aWidget = nullptr) const override;
    void drawComplexControl(ComplexControl aControl, const QStyleOptionComplex *aOption, QPainter *aPainter,
                            const QWidget *aWidget = nullptr) const override;
};

// Registers aHook (kept for the life of the process) for the class named aClassName.
void RegisterStyleHookVlr(const QByteArray &aClassName, const TvlrStyleHook *aHook);
// The hook that serves aControl: its class's, or the nearest ancestor class's; null when none.
const TvlrStyleHook *StyleHookFor(const QWidget *aControl);

// Registers the kit's hooks (the data-aware edit, combo boxes, lookup combo, date pickers and the
// unbound edit) and puts the hooking style over the application's style. Called once at start-up,
// after the application object exists; calling it again changes nothing.
void RegistrarStyleHooksVlr();
