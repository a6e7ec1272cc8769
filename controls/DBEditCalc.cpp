/*
 * Builds a kit edit with a calculator button inside its right edge, which opens the calculator
 * from that button, from F4 or Alt+Down, or from an operator typed after a number. The constructor
 * makes the image list, the button's holder box and the button, then styles and places them.
 * Acomodar runs again on each resize, on a program-made show, and when the button's width or
 * visibility changes, so the holder stays at the right edge and the text margin keeps text out
 * from under it. AbrirCalculadora turns the text into a number, runs the calculator and writes the
 * formatted result back, marking the field modified while the record is being edited.
 */
#include "DBEditCalc.h"

#include "CalculadoraFrm.h"
#include "CalculadoraVlr.h"
#include "DBEditVlrShared.h"
#include "FormatSettings.h"
#include "ImageCollectionVlr.h"
#include "ImgLstVlr.h"
#include "VlrError.h"

#include <QApplication>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// QLineEdit keeps this many pixels between its text and the text rectangle's edges.
constexpr int MargenInternoTexto = 2;
// With the button hidden the text ends this far from the client area's right edge.
constexpr int MargenSinBoton = 10;
// "Calc" in the general image list.
constexpr int ImagenCalc = 16;

// The style's vertical scroll bar width, the base of the automatic button width and of the
// holder's first width.
int anchoBarraVertical()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

} // namespace

TBtnWinControl::TBtnWinControl(QWidget *aParent)
    : QWidget(aParent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

TwwEditComboButton::TwwEditComboButton(QWidget *aParent)
    : QToolButton(aParent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

TvlrDBEditCalc::TvlrDBEditCalc(QWidget *aParent)
    : TvlrDBEdit(aParent)
{
    FImageList = new TvlrImgLst16(this);
    FImageList->setObjectName(QStringLiteral("ImageList"));
    FBtnControl = new TBtnWinControl(this);
    FBtnControl->setObjectName(QStringLiteral("BtnControl"));
    // This first size is replaced when Acomodar runs at the end of the constructor, which sizes
    // the holder from the button's width and the client height.
    FBtnControl->resize(qMax(anchoBarraVertical() + 4, 17), 17);
    FButton = new TwwEditComboButton(FBtnControl);
    FButton->setObjectName(QStringLiteral("Button"));
    FButton->setGeometry(0, 0, AnchoAutomatico(), 17);
    connect(FButton, &QToolButton::clicked, this, &TvlrDBEditCalc::BtnClick);
    AplicarEstiloBoton();
    Acomodar();
}

int TvlrDBEditCalc::AnchoAutomatico() const
{
    return qMax(anchoBarraVertical(), 15);
}

void TvlrDBEditCalc::SetButtonStyle(TwwComboButtonStyle aStyle)
{
    FButtonStyle = aStyle;
    AplicarEstiloBoton();
}

void TvlrDBEditCalc::SetButtonEffects(TwwEditButtonEffects aEffects)
{
    FButtonEffects = aEffects;
    AplicarEstiloBoton();
}

void TvlrDBEditCalc::AplicarEstiloBoton()
{
    // Arrow and text are cleared first so a new style keeps nothing of the previous one.
    FButton->setArrowType(Qt::NoArrow);
    FButton->setText(QString());
    switch (FButtonStyle) {
    case cbsEllipsis: FButton->setText(QStringLiteral("...")); break;
    case cbsDownArrow: FButton->setArrowType(Qt::DownArrow); break;
    case cbsCustom: {
        // The general list supplied with this build may end before the glyph: its own
        // calculator image stands in.
        const int indice = ImagenBoton < FImageList->Count() ? ImagenBoton : ImagenCalc;
        FButton->setIconSize(FImageList->ImageSize());
        FButton->setIcon(FImageList->Icon(indice));
        break;
    }
    }
    if (FButtonStyle != cbsCustom)
        FButton->setIcon(QIcon());
    // A transparent button lets the edit's background through.
    FButton->setAutoFillBackground(!FButtonEffects.Transparent);
}

void TvlrDBEditCalc::SetButtonWidth(int aWidth)
{
    FButtonWidth = aWidth;
    ActualizarAnchoBoton();
    Acomodar();
}

void TvlrDBEditCalc::ActualizarAnchoBoton()
{
    // A width of 0 means automatic: the scroll bar width, at least 15 pixels.
    FButton->resize(FButtonWidth == 0 ? AnchoAutomatico() : FButtonWidth, FButton->height());
}

void TvlrDBEditCalc::SetShowButton(bool aShow)
{
    FShowButton = aShow;
    FBtnControl->setVisible(aShow);
    Acomodar();
    update();
}

void TvlrDBEditCalc::resizeEvent(QResizeEvent *aEvent)
{
    TvlrDBEdit::resizeEvent(aEvent);
    Acomodar();
}

void TvlrDBEditCalc::showEvent(QShowEvent *aEvent)
{
    TvlrDBEdit::showEvent(aEvent);
    // Layout is redone when the program shows the widget, not when the window system shows it
    // again, such as after a restore.
    if (!aEvent->spontaneous()) {
        ActualizarAnchoBoton();
        Acomodar();
    }
}

void TvlrDBEditCalc::Acomodar()
{
    // Qt places children over the whole widget, frame included: the client area starts inside
    // the frame.
    int marco = 0;
    if (hasFrame()) {
        QStyleOptionFrame opcion;
        initStyleOption(&opcion);
        marco = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opcion, this);
    }
    // The client area is the widget less its frame on each side.
    const int altoCliente = height() - 2 * marco;
    const int w = FButton->width();
    QRect caja;
    if (hasFrame())
        caja = QRect(width() - marco - w, marco, w, altoCliente);
    else
        caja = QRect(width() - w, 0, w, altoCliente);
    FBtnControl->setGeometry(caja);
    if (hasFrame())
        FButton->setGeometry(0, 0, w, caja.height());
    else
        FButton->setGeometry(0, -2, w, caja.height() + 1);

    const int finCliente = width() - marco;
    // Example: width 100, frame 2, button 17 gives a holder left edge of 81, a text end of 80, a
    // client end of 98 and a right margin of 98 - 80 - 2 = 16. With the button hidden the text
    // ends at 88 and the margin is 8.
    const int finTexto = FShowButton ? caja.left() - 1 : finCliente - MargenSinBoton;
    const QMargins margenes = textMargins();
    setTextMargins(margenes.left(), margenes.top(), qMax(0, finCliente - finTexto - MargenInternoTexto),
                   margenes.bottom());
}

bool TvlrDBEditCalc::TodoSeleccionado() const
{
    return text().length() == selectedText().length();
}

int TvlrDBEditCalc::InicioSeleccion() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TvlrDBEditCalc::KeyDown(int &aKey, Qt::KeyboardModifiers aShift)
{
    // The keypad modifier is dropped so keypad keys match too.
    const Qt::KeyboardModifiers modificadores = aShift & ~Qt::KeypadModifier;
    if (!isReadOnly()
        && ((aKey == Qt::Key_F4 && modificadores == Qt::NoModifier)
            || (aKey == Qt::Key_Down && modificadores == Qt::AltModifier))) {
        AbrirCalculadora(QChar());
        // A key of 0 tells the key handler this key was consumed, so the base edit does nothing
        // with it.
        aKey = 0;
        return;
    }
    TvlrDBEdit::KeyDown(aKey, aShift);
}

void TvlrDBEditCalc::KeyPress(QChar &aKey)
{
    if (isReadOnly()) {
        TvlrDBEdit::KeyPress(aKey);
        return;
    }
    const QString texto = text();
    const bool soloSigno = texto == QLatin1String("-");
    // On empty text or a lone minus an operator opens nothing and goes to the base filter instead.
    if (aKey == u'*' || aKey == u'+' || aKey == u'/') {
        if (!texto.isEmpty() && !soloSigno) {
            AbrirCalculadora(aKey);
            aKey = QChar();
            return;
        }
    } else if (aKey == u'-') {
        // A minus at the start of the number is its sign; after it, a subtraction.
        if (!soloSigno && !TodoSeleccionado() && (texto.contains(u'-') || InicioSeleccion() != 0)) {
            // Example: with text "12" and the caret at 2, the minus opens the calculator as a
            // subtraction; with all of "12" selected it goes on as a sign.
            AbrirCalculadora(aKey);
            aKey = QChar();
            return;
        }
    }
    TvlrDBEdit::KeyPress(aKey);
}

void TvlrDBEditCalc::BtnClick()
{
    AbrirCalculadora(QChar());
}

void TvlrDBEditCalc::AbrirCalculadora(QChar aOp)
{
    // A read-only edit has no value to write back.
    if (isReadOnly())
        return;
    QString texto = text();
    // The text is converted with a dot separator; text that fails to convert starts the calculator
    // at 0.
    const QChar separador = FormatSettings().DecimalSeparator;
    if (separador != u'.')
        texto.replace(separador, u'.');
    double valor = 0;
    if (!TextoANumero(texto, valor))
        valor = 0;

    setFocus();
    // Editing starts before the calculator so the record is in edit when the result is written
    // back below.
    StartEdit();
    try {
        EjecutarCalculadora(window(), aOp, valor);
    } catch (const EVlrError &error) {
        KitShowDataError(this, error.message());
    }

    // Also on cancel: the edit shows its number in the general format.
    QString resultado = FormatoGeneral(valor);
    if (separador != u'.')
        resultado.replace(u'.', separador);
    setText(resultado);
    // MarkModified is called only for a bound edit whose record is editing; an unbound one just
    // keeps the modified flag.
    setModified(true);
    if (Bounded() && Editando())
        DataLink()->MarkModified();
    // Selecting the result lets the next typing replace it.
    selectAll();
}
