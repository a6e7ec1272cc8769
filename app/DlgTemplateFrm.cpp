/*
 * Builds a fixed-size dialog with accept and cancel buttons, an Enter-as-Tab component and a
 * one-second bring-to-front timer that is connected here but not started. The creation step runs
 * FormCreate under MostrarErrores, which decides whether scaling follows the owner and records the
 * starting top. A show the application asks for runs FormShow, which scales the dialog when
 * enabled and then raises it. The timer later uses the recorded top.
 */
#include "DlgTemplateFrm.h"

#include "ApplicationVlr.h"
#include "ButtonVlr.h"
#include "DAIBCDataSet.h"
#include "EnterAsTabVlr.h"
#include "EscalamientoFuncsVlr.h"
#include "PopupMenuVlr.h"

#include <QApplication>
#include <QFont>
#include <QShowEvent>

TDlgTemplateForm::TDlgTemplateForm(QObject *aOwner)
    : TvlrForm(aOwner)
{
    setWindowTitle(QStringLiteral("DlgTemplateForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowContextHelpButtonHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(362, 159);

    entrtbDlg = new TvlrEnterAsTab(this);
    entrtbDlg->setObjectName(QStringLiteral("entrtbDlg"));

    btnAceptar = new TvlrButton(QStringLiteral("&Aceptar"), this);
    btnAceptar->setObjectName(QStringLiteral("btnAceptar"));
    btnAceptar->setGeometry(280, 8, 75, 22);
    btnAceptar->SetModalResult(mrOk);

    btnCancelar = new TvlrButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setGeometry(280, 36, 75, 22);
    btnCancelar->SetModalResult(mrCancel);
    btnCancelar->SetCancel(true);

    tmrBringToFront = new QTimer(this);
    tmrBringToFront->setObjectName(QStringLiteral("tmrBringToFront"));
    tmrBringToFront->setInterval(1000);
    connect(tmrBringToFront, &QTimer::timeout, this, &TDlgTemplateForm::tmrBringToFrontTimer);
}

std::unique_ptr<TDlgTemplateForm> TDlgTemplateForm::Create(QObject *aOwner)
{
    auto form = std::make_unique<TDlgTemplateForm>(aOwner);
    // This runs after construction because a virtual call made inside the base constructor would
    // reach only the base FormCreate and skip overrides.
    form->RunCreationStep();
    return form;
}

void TDlgTemplateForm::RunCreationStep()
{
    MostrarErrores([this] { FormCreate(); });
}

void TDlgTemplateForm::FormCreate()
{
    // A menu that cannot be built (no resource library) is reported, and the dialog is still set up.
    MostrarErrores([this] { AsignarPopupMenus(this); });
    btnAceptar->SetHelpContext(1001);
    btnCancelar->SetHelpContext(1002);
    FAplicarEscalaVisual = true;
    // A null owner or a missing scaling service gives false; otherwise the result depends on the
    // owner's class name.
    FEscalarByFormaPrincipal = Owner() && EscalamientoFuncs
                               && EscalamientoFuncs->EsResolucionesPv(QString::fromLatin1(Owner()->metaObject()->className()));
    // The timer handler moves the dialog back to this top whenever it drifts below the work area.
    FTopInicial = y();
}

void TDlgTemplateForm::showEvent(QShowEvent *aEvent)
{
    TvlrForm::showEvent(aEvent);
    // Spontaneous shows come from the window system, for example on restore, so scaling and
    // raising run only for the application's own show.
    if (!aEvent->spontaneous())
        FormShow();
}

void TDlgTemplateForm::FormShow()
{
    if (FAplicarEscalaVisual && EscalamientoFuncs)
        EscalamientoFuncs->EscalarDialogo(
            this, [this](QWidget *Sender) { EscalaTerminada(Sender); }, FEscalarByFormaPrincipal);
    raise();
    activateWindow();
}

bool TDlgTemplateForm::LeerElemento(TvlrDADataset *aIBDataSet, qint32 aId)
{
    aIBDataSet->Close();
    aIBDataSet->Params()->Items(0)->SetAsInteger(aId);
    aIBDataSet->Open();
    aIBDataSet->First();
    return !aIBDataSet->IsEmpty();
}

void TDlgTemplateForm::EscalaTerminada(QWidget *)
{
}

void TDlgTemplateForm::tmrBringToFrontTimer()
{
    if (isMinimized() || QApplication::activeWindow() != this) {
        tmrBringToFront->stop();
        // The timer stays stopped while the window is restored, and this guard's destructor
        // restarts it when the block ends, even if an exception leaves it.
        struct TReenable
        {
            QTimer *Timer;
            ~TReenable() { Timer->start(); }
        } reenable{tmrBringToFront};
        if (isMinimized())
            showNormal();
        activateWindow();
        raise();
    }
    // Work-area bottom as an exclusive edge, like the system's rectangles.
    const QRect areaTrabajo = TvlrEscalamientoFuncs::Sistema().WorkArea();
    // With a work area at y 0 and height 1040, a top of 1050 moves back to FTopInicial, while a
    // top of exactly 1040 stays put.
    if (areaTrabajo.y() + areaTrabajo.height() < y())
        move(x(), FTopInicial);
}
