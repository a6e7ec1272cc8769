#pragma once

#include "FormVlr.h"

#include <QTimer>

class TvlrButton;
class TvlrDADataset;
class TvlrEnterAsTab;

// Base of the suite's small dialogs: accept and cancel buttons with fixed help contexts,
// Enter-as-Tab, show-time scaling, a jump to the foreground when shown and an optional timer that
// keeps the dialog in front.
class TDlgTemplateForm : public TvlrForm
{
    Q_OBJECT
    Q_PROPERTY(bool AplicarEscalaVisual READ AplicarEscalaVisual WRITE SetAplicarEscalaVisual)
    Q_PROPERTY(bool EscalarByFormaPrincipal READ EscalarByFormaPrincipal WRITE SetEscalarByFormaPrincipal)

public:
    // Builds the components. Descendants build theirs, then run the creation step through
    // RunCreationStep; Create does both for the template itself.
    explicit TDlgTemplateForm(QObject *aOwner = nullptr);
    static std::unique_ptr<TDlgTemplateForm> Create(QObject *aOwner = nullptr);

    bool AplicarEscalaVisual() const { return FAplicarEscalaVisual; }
    void SetAplicarEscalaVisual(bool aValue) { FAplicarEscalaVisual = aValue; }
    bool EscalarByFormaPrincipal() const { return FEscalarByFormaPrincipal; }
    void SetEscalarByFormaPrincipal(bool aValue) { FEscalarByFormaPrincipal = aValue; }
    int TopInicial() const { return FTopInicial; }

    TvlrEnterAsTab *entrtbDlg = nullptr;
    TvlrButton *btnAceptar = nullptr;
    TvlrButton *btnCancelar = nullptr;
    QTimer *tmrBringToFront = nullptr;

    // Called by the scaling service when it has scaled the dialog.
    virtual void EscalaTerminada(QWidget *Sender);

    void tmrBringToFrontTimer();

protected:
    // Reads the record whose identifier is the dataset's first parameter: closes the dataset, sets
    // that parameter, opens it on its first row. True when a row came back; the dataset's errors
    // reach the caller.
    bool LeerElemento(TvlrDADataset *aIBDataSet, qint32 aId);

    virtual void FormCreate();
    virtual void FormShow();

    // Runs the creation step: an error is shown in the standard error box and the rest of the
    // step is skipped, but the window is still created.
    void RunCreationStep();

    void showEvent(QShowEvent *aEvent) override;

private:
    int FTopInicial = 0;
    bool FAplicarEscalaVisual = false;
    bool FEscalarByFormaPrincipal = false;
};
