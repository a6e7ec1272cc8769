/*
 * Tests the dialog template form: its designed defaults after creation, visual scaling when it is
 * shown, the DPI-change handler that changes nothing, and the bring-to-front timer handler.
 * Scaling tests install a fixed system-info source through TvlrEscalamientoFuncs::SetSistema, and
 * the cleanup slot resets it to nullptr after every test so one test's screen figures never reach
 * the next. TDialogoPrueba runs the creation step from its own constructor, decides in FormCreate
 * whether visual scaling applies, and counts the completions the scaling service reports. main
 * builds the QApplication and the scaling functions before QTest runs the slots.
 */
#include "ButtonVlr.h"
#include "DlgTemplateFrm.h"
#include "EscalamientoFuncsVlr.h"

#include <QApplication>
#include <QTest>

namespace {

// Counts the scaling service's completion callbacks.
class TDialogoPrueba : public TDlgTemplateForm
{
public:
    // FEscalar is set in the initializer list, so it already holds the choice when the constructor
    // body runs the creation step and that step calls FormCreate.
    explicit TDialogoPrueba(bool aEscalar, QObject *aOwner = nullptr)
        : TDlgTemplateForm(aOwner)
        , FEscalar(aEscalar)
    {
        // Run from the derived constructor so the virtual FormCreate call reaches this class's
        // override; from inside the base constructor it would reach only the base version.
        RunCreationStep();
    }

    // Counts each scaling completion the service reports; shownDialogIsScaledOnce expects exactly
    // 1 after the first show.
    void EscalaTerminada(QWidget *) override { ++Terminadas; }

    int Terminadas = 0;

protected:
    void FormCreate() override
    {
        // The base step runs first and the flag is set after it, so the test's choice replaces
        // what the base leaves, which on a plain created form is scaling on, as
        // creationSetsButtonsAndFlags checks.
        TDlgTemplateForm::FormCreate();
        SetAplicarEscalaVisual(FEscalar);
    }

private:
    bool FEscalar;
};

} // namespace

class TstDlgTemplate : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { TvlrEscalamientoFuncs::SetSistema(nullptr); }

    void creationSetsButtonsAndFlags();
    void shownDialogIsScaledOnce();
    void unscaledDescendantKeepsDesignSize();
    void dpiChangeChangesNothing();
    void timerPutsDialogBackAboveWorkAreaBottom();
    void timerBringsBackDialogThatLostTheFront_data();
    void timerBringsBackDialogThatLostTheFront();
};

// Checks the designed state right after Create: title, size 362×159, both buttons' help contexts
// and modal results (1 and 2), Cancel on the cancel button, scaling on, main-form scaling off, and
// the bring-to-front timer stopped with a 1000 ms interval.
void TstDlgTemplate::creationSetsButtonsAndFlags()
{
    auto form = TDlgTemplateForm::Create();
    QCOMPARE(form->windowTitle(), QStringLiteral("DlgTemplateForm"));
    QCOMPARE(form->size(), QSize(362, 159));
    QCOMPARE(form->btnAceptar->HelpContext(), 1001);
    QCOMPARE(form->btnCancelar->HelpContext(), 1002);
    QCOMPARE(form->btnAceptar->ModalResult(), 1);
    QCOMPARE(form->btnCancelar->ModalResult(), 2);
    QVERIFY(form->btnCancelar->Cancel());
    QVERIFY(form->AplicarEscalaVisual());
    QVERIFY(!form->EscalarByFormaPrincipal());
    QVERIFY(!form->tmrBringToFront->isActive());
    QCOMPARE(form->tmrBringToFront->interval(), 1000);
}

// Showing the dialog scales it to the screen (here 150 %) and reports the end of the scaling once.
void TstDlgTemplate::shownDialogIsScaledOnce()
{
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    sistema->Ppi = 144;
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));

    TDialogoPrueba conEscala(true);
    // Still the design size: the scaling waits for the first show, not for creation.
    QCOMPARE(conEscala.size(), QSize(362, 159));
    conEscala.show();
    QVERIFY(QTest::qWaitForWindowExposed(&conEscala));
    // At the 150 % this system gives, 362 × 1.5 = 543 and 159 × 1.5 = 238.5, which the scaling
    // turns into 238.
    QCOMPARE(conEscala.size(), QSize(543, 238));
    QCOMPARE(conEscala.Terminadas, 1);
    conEscala.hide();
    conEscala.show();   // shown again: already at its scale
    // A second show does not scale again: 543 × 1.5 would give 814.
    QCOMPARE(conEscala.size(), QSize(543, 238));
}

void TstDlgTemplate::unscaledDescendantKeepsDesignSize()
{
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    sistema->Ppi = 144;
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));

    // Same 144 ppi screen, but FormCreate turned scaling off, so the dialog keeps its design size
    // and no completion is reported.
    TDialogoPrueba sinEscala(false);
    sinEscala.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sinEscala));
    QCOMPARE(sinEscala.size(), QSize(362, 159));
    QCOMPARE(sinEscala.Terminadas, 0);
    // Activation arrives through window-system events after show, hence the retrying compare.
    QTRY_COMPARE(QApplication::activeWindow(), &sinEscala);
}

void TstDlgTemplate::dpiChangeChangesNothing()
{
    auto form = TDlgTemplateForm::Create();
    const QSize size = form->size();
    const QFont font = form->font();
    // The handler returns 0 and leaves size and font exactly as they were before the call.
    QCOMPARE(form->WMDpiChanged(), 0);
    QCOMPARE(form->size(), size);
    QCOMPARE(form->font(), font);
}

void TstDlgTemplate::timerPutsDialogBackAboveWorkAreaBottom()
{
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    // A work area 700 pixels high, so a top at y = 900 lies below its bottom edge.
    sistema->Work = QRect(0, 0, 1024, 700);
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));

    auto form = TDlgTemplateForm::Create();
    // Read before show; it is the top the timer handler must restore after the dialog is moved
    // below the work area.
    const int topInicial = form->TopInicial();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->move(form->x(), 900);
    // Called directly instead of waiting out the 1000 ms interval.
    form->tmrBringToFrontTimer();
    QCOMPARE(form->y(), topInicial);
}

void TstDlgTemplate::timerBringsBackDialogThatLostTheFront_data()
{
    QTest::addColumn<bool>("minimizado");
    // The dialog loses the front either to another active window or by being minimised.
    QTest::newRow("another window active") << false;
    QTest::newRow("minimised") << true;
}

void TstDlgTemplate::timerBringsBackDialogThatLostTheFront()
{
    QFETCH(bool, minimizado);
    auto form = TDlgTemplateForm::Create();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Creation leaves the timer stopped, so it is started by hand; after the handler runs it must
    // still be active.
    form->tmrBringToFront->start();
    QWidget otra;
    otra.show();
    otra.activateWindow();
    // Waits until the other window really is active before the handler is called.
    QTRY_COMPARE(QApplication::activeWindow(), &otra);
    if (minimizado) {
        form->showMinimized();
        QTRY_VERIFY(form->isMinimized());
    }

    form->tmrBringToFrontTimer();
    QVERIFY(form->tmrBringToFront->isActive());
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
}

int main(int argc, char *argv[])
{
    // The QApplication exists before the scaling functions are created, and both exist before
    // QTest runs any slot.
    QApplication app(argc, argv);
    TvlrEscalamientoFuncs::CrearEscalamientoFuncs();
    TstDlgTemplate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dlgtemplate.moc"
