#pragma once

#include "CalculadoraVlr.h"
#include "FormVlr.h"

#include <QColor>
#include <QLabel>

#include <array>
#include <optional>

class QAction;
class QFrame;
class QMenu;
class TvlrEdtImgLst16;

// One key of the calculator's keypad: a flat panel that reports the mouse to its form.
class TCalcPanel : public QLabel
{
    Q_OBJECT

public:
    enum TGrupo : quint8 { Digitos, Operadores, PuntoYSigno, Borrado };

    TCalcPanel(const QString &aCaption, TTeclaCalc aTecla, TGrupo aGrupo, QWidget *aParent);

    TTeclaCalc Tecla() const { return FTecla; }
    TGrupo Grupo() const { return FGrupo; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor &aColor);

signals:
    void Entro(TCalcPanel *aPanel);
    void Salio(TCalcPanel *aPanel);
    void Presionado(TCalcPanel *aPanel);
    // aDentro: the button went up over the panel.
    void Soltado(TCalcPanel *aPanel, bool aDentro);

protected:
    void enterEvent(QEnterEvent *aEvent) override;
    void leaveEvent(QEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;

private:
    TTeclaCalc FTecla;
    TGrupo FGrupo;
    QColor FColor;
};

// The calculator window: a display over a 4 x 5 keypad, driven by keyboard and mouse, run modally
// by EjecutarCalculadora. Its state (engine, number shown, typing flag) lives in Estado().
class TCalculadoraForm : public TvlrForm
{
    Q_OBJECT

public:
    enum TColorPanel : quint8 { Normal, Encima, Presionado, Resaltado };

    explicit TCalculadoraForm(QObject *aOwner);
    ~TCalculadoraForm() override;

    // The colour of a panel group in a visual state; the system ones follow the desktop palette.
    static QColor ColorPanel(TCalcPanel::TGrupo aGrupo, TColorPanel aEstado);

    TvlrEstadoCalculadora &Estado() { return FEstado; }
    const TvlrEstadoCalculadora &Estado() const { return FEstado; }

    // The panel of an input.
    TCalcPanel *PanelDe(TTeclaCalc aTecla) const;
    const std::array<TCalcPanel *, 21> &Panels() const { return FPanels; }

    // Operator panels in their normal colour, then the one of the engine's state highlighted.
    void RefrescarResaltado();
    // The display label shows the state's display text.
    void RefrescarPantalla();

    QFrame *Shape1 = nullptr;
    QLabel *lblNumero = nullptr;
    TvlrEdtImgLst16 *edtImgList16 = nullptr;
    QMenu *ppmnNumero = nullptr;
    QAction *miCopiar = nullptr;
    QWidget *Panel11 = nullptr;
    TCalcPanel *pnlCE = nullptr;
    TCalcPanel *pnlClear = nullptr;
    TCalcPanel *pnlDelete = nullptr;
    TCalcPanel *pnlDiv = nullptr;
    TCalcPanel *Panel7 = nullptr;
    TCalcPanel *Panel8 = nullptr;
    TCalcPanel *Panel9 = nullptr;
    TCalcPanel *pnlMult = nullptr;
    TCalcPanel *Panel4 = nullptr;
    TCalcPanel *Panel5 = nullptr;
    TCalcPanel *Panel6 = nullptr;
    TCalcPanel *pnlResta = nullptr;
    TCalcPanel *Panel1 = nullptr;
    TCalcPanel *Panel2 = nullptr;
    TCalcPanel *Panel3 = nullptr;
    TCalcPanel *pnlSuma = nullptr;
    TCalcPanel *pnlSigno = nullptr;
    TCalcPanel *Panel0 = nullptr;
    TCalcPanel *pnlDecimal = nullptr;
    TCalcPanel *pnlIgual = nullptr;

public slots:
    // Closed through the frame: cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void keyReleaseEvent(QKeyEvent *aEvent) override;

private:
    void FormShow();
    void Actuar(TTeclaCalc aTecla);
    void Pintar(TCalcPanel *aPanel, TColorPanel aEstado);
    bool EstaResaltado(const TCalcPanel *aPanel) const;
    void PanelEntro(TCalcPanel *aPanel);
    void PanelSalio(TCalcPanel *aPanel);
    void PanelPresionado(TCalcPanel *aPanel);
    void PanelSoltado(TCalcPanel *aPanel, bool aDentro);
    void miCopiarExecute();
    static std::optional<TTeclaCalc> TeclaDeCaracter(QChar aCaracter);

    TvlrEstadoCalculadora FEstado;
    // Indexed by TTeclaCalc; Escape has no panel.
    std::array<TCalcPanel *, 21> FPanels{};
};

// Runs the calculator on Value. Op "*", "+", "-" or "/" starts with that operation pending on
// Value; any other character starts with none. Returns 1 when the user accepted (Value then holds
// the result), 2 when cancelled, and 0 when Value was refused for having more than 12 digits (an
// error box says so and no window opens).
int EjecutarCalculadora(QObject *AOwner, QChar Op, double &Value);

// The desktop calculators looked for on PATH, in this order.
QStringList CalculadorasEscritorio();

// Raises the desktop's calculator when it is already open, else starts it; an error box when
// there is none on PATH or it cannot be started.
void AbrirCalculadoraWindows();
