#pragma once

#include "DBEditVlr.h"

#include <QToolButton>

class QResizeEvent;
class QShowEvent;
class TvlrImgLst16;

// How the edit's button is drawn.
enum TwwComboButtonStyle : quint8 {
    cbsEllipsis,  // "..."
    cbsDownArrow, // a drop-down arrow
    cbsCustom,    // the glyph only
};

// Flat and transparent drawing of the edit's button.
struct TwwEditButtonEffects
{
    bool Flat = false;
    bool Transparent = false;
};

// The box inside the edit's right edge that holds its button.
class TBtnWinControl : public QWidget
{
    Q_OBJECT

public:
    explicit TBtnWinControl(QWidget *aParent);
};

// The edit's button: raised while the mouse is over it, sunken while pressed.
class TwwEditComboButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TwwEditComboButton(QWidget *aParent);
};

// A kit edit with a calculator button inside its right edge. The button, F4, Alt+Down, or an
// operator typed after a number opens the calculator on the edit's value and writes the result
// back.
class TvlrDBEditCalc : public TvlrDBEdit
{
    Q_OBJECT
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(bool ShowButton READ ShowButton WRITE SetShowButton)

public:
    // The glyph's image in the kit's general 16-pixel list.
    static constexpr int ImagenBoton = 254;

    // Raises the image list's error when the suite's resource library cannot be loaded.
    explicit TvlrDBEditCalc(QWidget *aParent = nullptr);

    TwwComboButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TwwComboButtonStyle aStyle);
    TwwEditButtonEffects ButtonEffects() const { return FButtonEffects; }
    void SetButtonEffects(TwwEditButtonEffects aEffects);
    // 0: as wide as a vertical scroll bar, at least 15 pixels.
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int aWidth);
    bool ShowButton() const { return FShowButton; }
    void SetShowButton(bool aShow);

    TvlrImgLst16 *ImageList() const { return FImageList; }
    TBtnWinControl *ButtonControl() const { return FBtnControl; }
    TwwEditComboButton *Button() const { return FButton; }

    // Opens the calculator with no operation (the button's click).
    void BtnClick();

protected:
    void KeyDown(int &aKey, Qt::KeyboardModifiers aShift) override;
    void KeyPress(QChar &aKey) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;

private:
    // Opens the calculator with aOp pending ("*", "+", "-", "/", or null for none).
    void AbrirCalculadora(QChar aOp);
    void AplicarEstiloBoton();
    void ActualizarAnchoBoton();
    void Acomodar();
    int AnchoAutomatico() const;
    bool TodoSeleccionado() const;
    int InicioSeleccion() const;

    TvlrImgLst16 *FImageList = nullptr;
    TwwEditComboButton *FButton = nullptr;
    TBtnWinControl *FBtnControl = nullptr;
    TwwComboButtonStyle FButtonStyle = cbsCustom;
    TwwEditButtonEffects FButtonEffects;
    bool FShowButton = true;
    int FButtonWidth = 0;
};
