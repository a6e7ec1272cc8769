// The calculator window, the calculator edit and the desktop calculator, driven through real key
// and mouse events.
#include "../support/KitTestSupport.h"
#include "CalculadoraFrm.h"
#include "DBEditCalc.h"
#include "DataSetMemVlr.h"
#include "DialogsSp.h"
#include "EscalamientoFuncsVlr.h"
#include "MessageTexts.h"
#include "ProcessLauncher.h"
#include "TopLevelWindows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {

// Reads the message of every kit error box that comes up, then closes it.
class TBoxReader : public TModalDriver<TMessageForm>
{
public:
    // The lambda handed to the base driver is called with each message box it catches. It appends
    // the box's message text and then presses OK, so the test can read every message after the
    // call that raised them has returned.
    TBoxReader()
        : TModalDriver<TMessageForm>([this](TMessageForm *aBox) {
            // The text is read before OK is clicked, while the box and its label still exist.
            Messages << aBox->Message->text();
            aBox->Button(mbOK)->click();
        })
    {
    }
    // One entry per box, in the order the boxes came up. It stays empty when no box appeared.
    QStringList Messages;
};

// Turns every carriage return into a newline, so an expected kit text written with "\r" breaks can
// be compared with what the box's label holds. For example "a\rb" becomes "a\nb". The parameter is
// taken by value so replace works on a copy.
QString shownMessage(QString aText)
{
    return aText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// A panel's colour for a state depends on the panel's group, so the expected colour is asked of
// the form's ColorPanel with that group instead of being hard-coded.
QColor colourOf(TCalcPanel *aPanel, TCalculadoraForm::TColorPanel aEstado)
{
    return TCalculadoraForm::ColorPanel(aPanel->Grupo(), aEstado);
}

// The operator panel in the highlight colour, by name; empty for none.
QString highlighted(const TCalculadoraForm *aForm)
{
    // Collects every panel whose current colour equals its group's Resaltado colour. Two
    // highlighted panels would give "a,b", which no single expected name matches.
    QStringList names;
    // Panels() can hold null entries, and these are skipped.
    for (TCalcPanel *panel : aForm->Panels()) {
        if (panel && panel->Color() == colourOf(panel, TCalculadoraForm::Resaltado))
            names << panel->objectName();
    }
    return names.join(QLatin1Char(','));
}

// A shown form with a calculator edit between two plain fields, over a one-record dataset.
struct TEditFixture
{
    // Data and Source are declared before Form, so they are destroyed after it. The edit, a child
    // of Form, therefore goes away while its data source still exists.
    TMemDataSet Data;
    TDataSource Source;
    QWidget Form;
    // Before and After are plain fields on either side of the edit. They give focus somewhere to
    // go, as the Tab in editBoundField needs.
    QLineEdit *Before = new QLineEdit(&Form);
    // Owned by Form through the Qt parent, so no delete is needed.
    TvlrDBEditCalc *Edit = new TvlrDBEditCalc(&Form);
    QLineEdit *After = new QLineEdit(&Form);

    TEditFixture()
    {
        // A single float field, REAL, holding 1.5 in its only row. editBoundField expects this
        // value to show as "1.5".
        Data.AddField("REAL", ftFloat);
        Data.SetRows({{1.5}});
        Data.Open();
        // Links the source to the dataset so an edit bound to Source reads and writes this record.
        Source.SetDataSet(&Data);
        // The layout is parented to Form, which lays out the three fields in a column.
        auto *layout = new QVBoxLayout(&Form);
        layout->addWidget(Before);
        layout->addWidget(Edit);
        layout->addWidget(After);
        // The form is shown here so every test can go straight to waiting for activation and
        // focus.
        Form.show();
    }

    // Returns false if the window never becomes active or the focus never reaches the edit.
    // Callers wrap it in QVERIFY so the test stops there.
    bool FocusEdit()
    {
        Edit->setFocus();
        // qWaitFor polls until the edit has focus or the wait times out.
        return QTest::qWaitForWindowActive(&Form) && QTest::qWaitFor([&] { return Edit->hasFocus(); });
    }

    // The window manager gives the form back the activation when a dialog it owns closes; the
    // offscreen platform does not.
    bool Reactivate()
    {
        // Asks for activation again, then waits until the form is the active window.
        Form.activateWindow();
        return QTest::qWaitForWindowActive(&Form);
    }
};

// What the calculator showed when it came up.
struct TSeen
{
    // The display text when the calculator came up.
    QString Display;
    // The highlighted panel's name, as highlighted() returns it.
    QString Highlight;
    // The calculator's first operand, read through Estado().Calculadora().NumOperacion(). It stays
    // 0 if the calculator never opened.
    double FirstOperand = 0;
};

} // namespace

// QtTest runs the private slots in declaration order, with initTestCase first and cleanupTestCase
// last.
class TstCalculadora : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void window();
    void keyboard();
    void keypadAndLayoutCharacters();
    void heldEnterActsOnce();
    void mouseByPosition();
    void mouseColours();
    void releaseOutsideDoesNotAct();
    void copyFromDisplay();
    // A slot ending in _data supplies rows to the slot of the same name, which then runs once per
    // row.
    void ejecutar_data();
    void ejecutar();
    void ejecutarRefusesThirteenDigits();

    void editKeys_data();
    void editKeys();
    void editAccepts();
    void editEscRewritesText();
    void editNotANumber();
    void editThirteenDigits();
    void editBoundField();
    void editReadOnly();
    void editButton();

    void desktopCalculator_data();
    void desktopCalculator();
};

void TstCalculadora::initTestCase()
{
    // A fixed 96 PPI makes the sizes that window() checks, 199 by 294 and PixelsPerInch 96,
    // independent of the display.
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    sistema->Ppi = 96;
    // The fixed system information is installed before CrearEscalamientoFuncs is called.
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));
    TvlrEscalamientoFuncs::CrearEscalamientoFuncs();
    // "Kornexa" is the title that ejecutarRefusesThirteenDigits expects on the error box.
    SetApplicationTitle(QStringLiteral("Kornexa"));
}

void TstCalculadora::cleanupTestCase()
{
    // Undoes both settings from initTestCase, so later test objects get the normal system
    // information and title.
    TvlrEscalamientoFuncs::SetSistema(nullptr);
    ResetApplicationTitle();
}

void TstCalculadora::window()
{
    TCalculadoraForm form(nullptr);
    // Iniciar reports through its bool whether it accepted the starting value.
    QVERIFY(form.Estado().Iniciar(0));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Calculadora"));
    QCOMPARE(form.size(), QSize(199, 294));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.lblNumero->text(), QStringLiteral("0"));
    QVERIFY(form.lblNumero->alignment() & Qt::AlignRight);
    QCOMPARE(form.pnlDiv->text(), QStringLiteral("÷"));
    QCOMPARE(form.pnlMult->text(), QStringLiteral("×"));
    // Every non-null panel starts in the same light grey, so nothing is highlighted or hovered
    // when the window opens.
    for (TCalcPanel *panel : form.Panels()) {
        if (panel)
            QCOMPARE(panel->Color(), QColor(235, 235, 235));
    }
    // The DPI change message is answered and ignored.
    QCOMPARE(form.WMDpiChanged(), 0);
    // Stays at the 96 PPI fixed in initTestCase.
    QCOMPARE(form.PixelsPerInch(), 96);
}

void TstCalculadora::keyboard()
{
    TCalculadoraForm form(nullptr);
    QVERIFY(form.Estado().Iniciar(0));
    form.show();
    // The form must be active before key events are sent.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // A digit acts on the press: "7" shows while the key is still down, and the key goes back to
    // Normal when released.
    QTest::keyPress(&form, '7');
    QCOMPARE(form.Panel7->Color(), colourOf(form.Panel7, TCalculadoraForm::Presionado));
    QCOMPARE(form.lblNumero->text(), QStringLiteral("7"));
    QTest::keyRelease(&form, '7');
    QCOMPARE(form.Panel7->Color(), colourOf(form.Panel7, TCalculadoraForm::Normal));

    QTest::keyPress(&form, '+');
    QCOMPARE(form.pnlSuma->Color(), colourOf(form.pnlSuma, TCalculadoraForm::Presionado));
    QTest::keyRelease(&form, '+');
    // An operator is in the pressed colour while held and takes the highlight once released.
    QCOMPARE(highlighted(&form), QStringLiteral("pnlSuma"));

    QTest::keyClick(&form, '8');
    QTest::keyPress(&form, Qt::Key_Return);
    // Enter acts when it is let go.
    QCOMPARE(form.pnlIgual->Color(), colourOf(form.pnlIgual, TCalculadoraForm::Presionado));
    QCOMPARE(form.lblNumero->text(), QStringLiteral("8"));
    QTest::keyRelease(&form, Qt::Key_Return);
    // Releasing Enter completes 7 + 8 = 15 and moves the highlight to "=".
    QCOMPARE(form.lblNumero->text(), QStringLiteral("15"));
    QCOMPARE(highlighted(&form), QStringLiteral("pnlIgual"));

    QTest::keyPress(&form, Qt::Key_Backspace);
    QCOMPARE(form.pnlDelete->Color(), colourOf(form.pnlDelete, TCalculadoraForm::Presionado));
    QCOMPARE(form.lblNumero->text(), QStringLiteral("15")); // Del leaves a result alone
    QTest::keyRelease(&form, Qt::Key_Backspace);
    QCOMPARE(form.pnlDelete->Color(), colourOf(form.pnlDelete, TCalculadoraForm::Normal));

    // A digit after the result starts over and takes the "=" highlight away at once.
    QTest::keyPress(&form, '1');
    QCOMPARE(highlighted(&form), QString());
    QTest::keyRelease(&form, '1');
    QTest::keyClicks(&form, "234");
    // Backspace on a typed number removes its last digit, so 1234 becomes 123.
    QTest::keyClick(&form, Qt::Key_Backspace);
    QCOMPARE(form.lblNumero->text(), QStringLiteral("123"));

    // F9 drives the sign panel and turns 123 into -123 on the press.
    QTest::keyPress(&form, Qt::Key_F9);
    QCOMPARE(form.pnlSigno->Color(), colourOf(form.pnlSigno, TCalculadoraForm::Presionado));
    QCOMPARE(form.lblNumero->text(), QStringLiteral("-123"));
    QTest::keyRelease(&form, Qt::Key_F9);
    QCOMPARE(form.pnlSigno->Color(), colourOf(form.pnlSigno, TCalculadoraForm::Normal));

    // Delete drives the CE panel and clears the display to 0.
    QTest::keyPress(&form, Qt::Key_Delete);
    QCOMPARE(form.pnlCE->Color(), colourOf(form.pnlCE, TCalculadoraForm::Presionado));
    QCOMPARE(form.lblNumero->text(), QStringLiteral("0"));
    QTest::keyRelease(&form, Qt::Key_Delete);
    QCOMPARE(form.pnlCE->Color(), colourOf(form.pnlCE, TCalculadoraForm::Normal));

    // "," is no decimal key; letters and shortcuts type nothing.
    QTest::keyClicks(&form, "1,5a");
    // Of "1,5a" only the digits 1 and 5 are taken.
    QCOMPARE(form.lblNumero->text(), QStringLiteral("15"));
    // A digit typed with Control held is ignored.
    QTest::keyClick(&form, '5', Qt::ControlModifier);
    QCOMPARE(form.lblNumero->text(), QStringLiteral("15"));
    QTest::keyPress(&form, '.');
    QCOMPARE(form.pnlDecimal->Color(), colourOf(form.pnlDecimal, TCalculadoraForm::Presionado));
    QTest::keyRelease(&form, '.');
    QCOMPARE(form.pnlDecimal->Color(), colourOf(form.pnlDecimal, TCalculadoraForm::Normal));
    // Each operator applies the pending one from left to right. With 15.5 on the display: *2 gives
    // 31, /4 gives 7.75, and the final - leaves 1 typed with subtraction highlighted. Enter then
    // gives 7.75 - 1 = 6.75.
    QTest::keyClicks(&form, "5*2/4-1");
    QCOMPARE(form.lblNumero->text(), QStringLiteral("1"));
    QCOMPARE(highlighted(&form), QStringLiteral("pnlResta"));
    QTest::keyClick(&form, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(form.lblNumero->text(), QStringLiteral("6.75"));

    // Esc hides the window and sets the dialog result to mrCancel.
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(mrCancel));
}

void TstCalculadora::keypadAndLayoutCharacters()
{
    TCalculadoraForm form(nullptr);
    QVERIFY(form.Estado().Iniciar(0));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Keypad digits and the keypad asterisk work like the main keys.
    QTest::keyClick(&form, Qt::Key_9, Qt::KeypadModifier);
    QTest::keyPress(&form, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(form.pnlMult->Color(), colourOf(form.pnlMult, TCalculadoraForm::Presionado));
    QTest::keyRelease(&form, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(highlighted(&form), QStringLiteral("pnlMult"));

    // A layout where "/" comes from a key of its own code: the character decides.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::ShiftModifier, QStringLiteral("/"));
    // The press carries the code of 7 and the release carries Slash, yet both act on the division
    // panel. So the matching goes by the event text "/", not by the key code.
    QApplication::sendEvent(&form, &press);
    QCOMPARE(form.pnlDiv->Color(), colourOf(form.pnlDiv, TCalculadoraForm::Presionado));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Slash, Qt::ShiftModifier, QStringLiteral("/"));
    QApplication::sendEvent(&form, &release);
    QCOMPARE(highlighted(&form), QStringLiteral("pnlDiv"));

    QTest::keyClick(&form, Qt::Key_3, Qt::KeypadModifier);
    QTest::keyClick(&form, Qt::Key_Enter, Qt::KeypadModifier);
    // The division completes as 9 / 3 = 3.
    QCOMPARE(form.lblNumero->text(), QStringLiteral("3"));
}

void TstCalculadora::heldEnterActsOnce()
{
    TCalculadoraForm form(nullptr);
    QVERIFY(form.Estado().Iniciar(0));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClicks(&form, "2+2");
    QTest::keyPress(&form, Qt::Key_Return);
    // Auto-repeat: the key seems to go up and down again while it is held.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(&form, &repeatUp);
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(&form, &repeatDown);
    QTest::keyRelease(&form, Qt::Key_Return);
    // The sum is computed once. If a repeated event had acted as a second "=" on the result, the
    // window would have closed, as mouseByPosition shows, so isVisible confirms the repeats were
    // ignored.
    QCOMPARE(form.lblNumero->text(), QStringLiteral("4"));
    QVERIFY(form.isVisible());
}

void TstCalculadora::mouseByPosition()
{
    TCalculadoraForm form(nullptr);
    QVERIFY(form.Estado().Iniciar(0));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Clicks on the window at the centre of a key of the keypad's grid; the window finds the key.
    const auto click = [&](int aColumn, int aRow) {
        // The keys are laid out in 50-pixel cells starting at Panel11. The cell centre is mapped
        // into form coordinates and the click is sent to the window handle, so the form itself has
        // to find which key lies under the point.
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          form.Panel11->mapTo(&form, QPoint(aColumn * 50 + 25, aRow * 50 + 25)));
    };
    // Column 0 of row 1 is 7 and column 3 is multiply. Then (1,1) is 8 and (3,4) is "=", which
    // gives 7 × 8 = 56.
    click(0, 1);
    click(3, 1);
    QCOMPARE(highlighted(&form), QStringLiteral("pnlMult"));
    click(1, 1);
    click(3, 4);
    QCOMPARE(form.lblNumero->text(), QStringLiteral("56"));
    QCOMPARE(highlighted(&form), QStringLiteral("pnlIgual"));
    // The decimal point after a result starts a new number, shown as "0.".
    click(2, 4);
    QCOMPARE(form.lblNumero->text(), QStringLiteral("0."));
    click(0, 3);
    // (0,3) types 1 and (0,4) changes its sign, giving -1. (2,0) then clears the display to 0.
    click(0, 4);
    QCOMPARE(form.lblNumero->text(), QStringLiteral("-1"));
    click(2, 0);
    QCOMPARE(form.lblNumero->text(), QStringLiteral("0"));
    click(3, 0);
    QCOMPARE(highlighted(&form), QStringLiteral("pnlDiv"));
    click(1, 0);
    QCOMPARE(highlighted(&form), QString());
    click(0, 4);
    click(0, 0);
    QCOMPARE(form.lblNumero->text(), QStringLiteral("0"));
    // "=" on a result closes the window accepting it.
    click(1, 3);
    // The first "=" after typing 2 only evaluates. The second, on that result, closes the window
    // with mrOk, and Valor returns 2.
    click(3, 4);
    QVERIFY(form.isVisible());
    click(3, 4);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(mrOk));
    QCOMPARE(form.Estado().Valor(), 2.0);
}

void TstCalculadora::mouseColours()
{
    TCalculadoraForm form(nullptr);
    QVERIFY(form.Estado().Iniciar(0));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QTest::mouseMove(form.Panel5);
    // QTRY_COMPARE retries because the hover colour follows enter events that may arrive after
    // mouseMove returns.
    QTRY_COMPARE(form.Panel5->Color(), colourOf(form.Panel5, TCalculadoraForm::Encima));
    QTest::mouseMove(form.Panel6);
    QTRY_COMPARE(form.Panel6->Color(), colourOf(form.Panel6, TCalculadoraForm::Encima));
    // Moving to another key gives the previous one its Normal colour back.
    QCOMPARE(form.Panel5->Color(), colourOf(form.Panel5, TCalculadoraForm::Normal));

    QTest::mousePress(form.Panel6, Qt::LeftButton);
    // A mouse press shows the pressed colour but does not type. The digit is entered on release,
    // and the key returns to the hover colour because the pointer is still over it.
    QCOMPARE(form.Panel6->Color(), colourOf(form.Panel6, TCalculadoraForm::Presionado));
    QCOMPARE(form.lblNumero->text(), QStringLiteral("0"));
    QTest::mouseRelease(form.Panel6, Qt::LeftButton);
    QCOMPARE(form.Panel6->Color(), colourOf(form.Panel6, TCalculadoraForm::Encima));
    QCOMPARE(form.lblNumero->text(), QStringLiteral("6"));

    // The highlighted operator keeps its colour while the mouse comes and goes.
    QTest::mouseClick(form.pnlSuma, Qt::LeftButton);
    QCOMPARE(highlighted(&form), QStringLiteral("pnlSuma"));
    // Hovering over or leaving other operators, or the highlighted one itself, never takes
    // pnlSuma's highlight away.
    QTest::mouseMove(form.pnlResta);
    QTRY_COMPARE(form.pnlResta->Color(), colourOf(form.pnlResta, TCalculadoraForm::Encima));
    QCOMPARE(highlighted(&form), QStringLiteral("pnlSuma"));
    QTest::mouseMove(form.pnlSuma);
    QTRY_COMPARE(form.pnlResta->Color(), colourOf(form.pnlResta, TCalculadoraForm::Normal));
    QCOMPARE(highlighted(&form), QStringLiteral("pnlSuma"));
    QTest::mouseMove(form.Panel9);
    QTRY_COMPARE(form.Panel9->Color(), colourOf(form.Panel9, TCalculadoraForm::Encima));
    QCOMPARE(highlighted(&form), QStringLiteral("pnlSuma"));
}

void TstCalculadora::releaseOutsideDoesNotAct()
{
    TCalculadoraForm form(nullptr);
    QVERIFY(form.Estado().Iniciar(0));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Pressed on 7, let go over 8.
    QWindow *window = form.windowHandle();
    // The press and the release are sent to the window at different points, so the release lands
    // over 8 and not over 7.
    QTest::mousePress(window, Qt::LeftButton, {}, form.Panel7->mapTo(&form, QPoint(25, 25)));
    QCOMPARE(form.Panel7->Color(), colourOf(form.Panel7, TCalculadoraForm::Presionado));
    QTest::mouseRelease(window, Qt::LeftButton, {}, form.Panel8->mapTo(&form, QPoint(25, 25)));
    // A release away from the pressed key types nothing, and the pressed key returns to Normal.
    QCOMPARE(form.lblNumero->text(), QStringLiteral("0"));
    QCOMPARE(form.Panel7->Color(), colourOf(form.Panel7, TCalculadoraForm::Normal));
    // Other buttons do not type.
    QTest::mouseClick(form.Panel7, Qt::RightButton);
    QTest::mouseClick(form.Panel7, Qt::MiddleButton);
    QCOMPARE(form.lblNumero->text(), QStringLiteral("0"));
}

void TstCalculadora::copyFromDisplay()
{
    TCalculadoraForm form(nullptr);
    QVERIFY(form.Estado().Iniciar(1234567.891234));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The display groups thousands with commas and shows 12 significant digits here, 7 before the
    // point and 5 after.
    QCOMPARE(form.lblNumero->text(), QStringLiteral("1,234,567.89123"));
    // The clipboard is seeded with other text, so the later comparison proves the copy replaced
    // it.
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));

    // A right click on the display opens its context menu.
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, form.lblNumero->mapTo(&form, QPoint(100, 18)));
    QTRY_VERIFY(form.ppmnNumero->isVisible());
    QCOMPARE(form.ppmnNumero->actions().size(), 1);
    QCOMPARE(form.miCopiar->text(), QStringLiteral("&Copiar"));
    QVERIFY(!form.miCopiar->icon().isNull());
    // The menu's only action is triggered directly, and then the menu is closed.
    form.miCopiar->trigger();
    form.ppmnNumero->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1,234,567.89123"));
}

void TstCalculadora::ejecutar_data()
{
    QTest::addColumn<double>("inicio");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("shown");       // display when the window comes up
    QTest::addColumn<QString>("highlight");   // highlighted panel when it comes up
    // In typed, "\x1b" stands for Esc.
    QTest::addColumn<QString>("typed");       // "\r" stands for Enter
    QTest::addColumn<bool>("byFrame");        // closed through the frame after typing
    // The int that EjecutarCalculadora returns. Accepted rows expect 1, while the Esc and
    // frame-closing rows expect 2.
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("value");

    // 7 + 8 gives 15 on the first Enter, and the second Enter on the result accepts it.
    QTest::newRow("accepted") << 0.0 << "" << "0" << "" << "7+8\r\r" << false << 1 << 15.0;
    // Passing "+" starts the window with the value as the first operand and addition highlighted,
    // so typing 3 gives 53.
    QTest::newRow("starting operation") << 50.0 << "+" << "50" << "pnlSuma" << "3\r\r" << false << 1 << 53.0;
    QTest::newRow("starting division") << 9.0 << "/" << "9" << "pnlDiv" << "2\r\r" << false << 1 << 4.5;
    // 2/3 is shown rounded to 12 significant digits. The rounded value, not the exact one, becomes
    // the operand, so adding 1 gives 1.66666666667.
    QTest::newRow("rounded start is the operand") << 2.0 / 3.0 << "" << "0.66666666667" << "" << "+1\r\r" << false
                                                  << 1 << 1.66666666667;
    // The starting value alone is not accepted: "=" waits for something typed.
    QTest::newRow("Enter on the starting value") << 50.0 << "" << "50" << "" << "\r\r\x1b" << false << 2 << 50.0;
    QTest::newRow("Esc") << 50.0 << "*" << "50" << "pnlMult" << "3\x1b" << false << 2 << 50.0;
    // Closing through the frame after typing 3 counts as a cancel, and the value stays 50.
    QTest::newRow("closed through the frame") << 50.0 << "" << "50" << "" << "3" << true << 2 << 50.0;
}

void TstCalculadora::ejecutar()
{
    QFETCH(double, inicio);
    QFETCH(QString, op);
    QFETCH(QString, shown);
    QFETCH(QString, highlight);
    QFETCH(QString, typed);
    QFETCH(bool, byFrame);
    QFETCH(int, result);
    QFETCH(double, value);

    // The owner is shown so the calculator has a visible parent. The driver checks that parent.
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    QString seenDisplay;
    QString seenHighlight;
    // The callback runs on the modal calculator. It records what the calculator showed before
    // typing anything, then types the row's keys.
    TModalDriver<TCalculadoraForm> driver([&](TCalculadoraForm *aForm) {
        seenDisplay = aForm->lblNumero->text();
        seenHighlight = highlighted(aForm);
        QCOMPARE(aForm->parentWidget(), &owner);
        for (QChar c : typed) {
            if (c == u'\r')
                QTest::keyClick(aForm, Qt::Key_Return);
            else if (c == u'\x1b')
                QTest::keyClick(aForm, Qt::Key_Escape);
            else
                QTest::keyClick(aForm, c.toLatin1());
        }
        if (byFrame)
            aForm->close();
    });
    double valor = inicio;
    // An empty op becomes a null QChar, which starts the calculator with no operation.
    QCOMPARE(EjecutarCalculadora(&owner, op.isEmpty() ? QChar() : op.front(), valor), result);
    // Exactly one calculator came up.
    QCOMPARE(driver.Seen(), 1);
    QCOMPARE(seenDisplay, shown);
    QCOMPARE(seenHighlight, highlight);
    // valor is updated in place only on acceptance. The cancel rows expect it unchanged.
    QCOMPARE(valor, value);
    // Each call frees its window.
    QVERIFY(owner.findChildren<TCalculadoraForm *>().isEmpty());
}

void TstCalculadora::ejecutarRefusesThirteenDigits()
{
    QWidget owner;
    owner.show();
    TModalDriver<TCalculadoraForm> calculator([](TCalculadoraForm *aForm) { aForm->done(mrCancel); });
    // Starts at -1, so the final check can tell whether the box callback ran at all.
    int calculatorsWhileBox = -1;
    TModalDriver<TMessageForm> box([&](TMessageForm *aBox) {
        calculatorsWhileBox = 0;
        // Counts the calculators that are visible while the box is up. Zero means the box came
        // before any calculator window.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<TCalculadoraForm *>(window) && window->isVisible())
                ++calculatorsWhileBox;
        }
        QCOMPARE(aBox->Message->text(),
                 shownMessage(QStringLiteral("La calculadora no permite una cantidad mayor a 12 dígitos.\r"
                                             "Modifique la cantidad para continuar.")));
        QCOMPARE(aBox->windowTitle(), QStringLiteral("Kornexa"));
        aBox->Button(mbOK)->click();
    });
    // 1.5e12 has 13 digits before the point, one more than the 12 the message allows.
    double valor = 1500000000000.0;
    // The refusal returns 0, leaves valor as it was, and shows one box and no calculator.
    QCOMPARE(EjecutarCalculadora(&owner, QChar(u'+'), valor), 0);
    QCOMPARE(valor, 1500000000000.0);
    QCOMPARE(box.Seen(), 1);
    QCOMPARE(calculator.Seen(), 0);
    QCOMPARE(calculatorsWhileBox, 0);
}

void TstCalculadora::editKeys_data()
{
    QTest::addColumn<QString>("text");
    // A caret of -1 selects the whole text instead of placing the cursor.
    QTest::addColumn<int>("caret");     // -1: the whole text selected
    QTest::addColumn<QString>("key");   // a character, or "F4", "Alt+Down", "Shift+F4"
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("highlight");
    // The edit's text after the calculator has been closed with Esc, or after the key was typed
    // when nothing opened.
    QTest::addColumn<QString>("after"); // the edit's text afterwards (Esc in the calculator)

    QTest::newRow("plus after a number") << "50" << 2 << "+" << true << "pnlSuma" << "50";
    QTest::newRow("times") << "50" << 2 << "*" << true << "pnlMult" << "50";
    // An operator opens the calculator even with the caret in the middle of the number.
    QTest::newRow("divided") << "50" << 1 << "/" << true << "pnlDiv" << "50";
    QTest::newRow("plus on a selected number") << "50" << -1 << "+" << true << "pnlSuma" << "50";
    // With no number in the edit, "+" is typed as text instead of opening the calculator.
    QTest::newRow("plus in an empty edit") << "" << 0 << "+" << false << "" << "+";
    QTest::newRow("plus after a lone minus") << "-" << 1 << "+" << false << "" << "-+";
    QTest::newRow("minus after a number") << "50" << 2 << "-" << true << "pnlResta" << "50";
    // A minus before a positive number is typed as its sign. Before a negative number it opens a
    // subtraction.
    QTest::newRow("minus before a number is its sign") << "50" << 0 << "-" << false << "" << "-50";
    // A minus over a selected number replaces it as ordinary typing.
    QTest::newRow("minus over the whole number") << "50" << -1 << "-" << false << "" << "-";
    QTest::newRow("minus before a negative") << "-50" << 0 << "-" << true << "pnlResta" << "-50";
    QTest::newRow("minus after a lone minus") << "-" << 1 << "-" << false << "" << "--";
    // F4 and Alt+Down open the calculator without starting an operation, so nothing is
    // highlighted.
    QTest::newRow("F4") << "50" << 2 << "F4" << true << "" << "50";
    QTest::newRow("Alt+Down") << "50" << 0 << "Alt+Down" << true << "" << "50";
    // Shift+F4 does not open the calculator.
    QTest::newRow("Shift+F4") << "50" << 2 << "Shift+F4" << false << "" << "50";
    QTest::newRow("digit") << "50" << 2 << "7" << false << "" << "507";
}

void TstCalculadora::editKeys()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, key);
    QFETCH(bool, opens);
    QFETCH(QString, highlight);
    QFETCH(QString, after);

    // Every row gets a fresh fixture with the edit focused and the caret or selection set before
    // the key.
    TEditFixture fixture;
    fixture.Edit->setText(text);
    QVERIFY(fixture.FocusEdit());
    if (caret < 0)
        fixture.Edit->selectAll();
    else
        fixture.Edit->setCursorPosition(caret);

    TSeen seen;
    // Records the display, the highlight and the first operand, checks that the calculator's
    // parent is the fixture's form, and closes it with Esc.
    TModalDriver<TCalculadoraForm> driver([&](TCalculadoraForm *aForm) {
        seen.Display = aForm->lblNumero->text();
        seen.Highlight = highlighted(aForm);
        // Read from the calculator's state, so it proves the edit's number became the first
        // operand.
        seen.FirstOperand = aForm->Estado().Calculadora().NumOperacion();
        QCOMPARE(aForm->parentWidget(), &fixture.Form);
        QTest::keyClick(aForm, Qt::Key_Escape);
    });
    // Named keys are sent as single clicks with their modifiers. Anything else is typed character
    // by character.
    if (key == QLatin1String("F4"))
        QTest::keyClick(fixture.Edit, Qt::Key_F4);
    else if (key == QLatin1String("Shift+F4"))
        QTest::keyClick(fixture.Edit, Qt::Key_F4, Qt::ShiftModifier);
    else if (key == QLatin1String("Alt+Down"))
        QTest::keyClick(fixture.Edit, Qt::Key_Down, Qt::AltModifier);
    else
        QTest::keyClicks(fixture.Edit, key);

    QCOMPARE(driver.Seen(), opens ? 1 : 0);
    QCOMPARE(fixture.Edit->text(), after);
    if (opens) {
        QCOMPARE(seen.Display, text);
        QCOMPARE(seen.Highlight, highlight);
        // The first operand is only checked for rows that started an operation.
        if (!highlight.isEmpty())
            QCOMPARE(seen.FirstOperand, text.toDouble());
        // When a dialog closes, the focus and the selection only come back once the form is active
        // again.
        QVERIFY(fixture.Reactivate());
        QVERIFY(fixture.Edit->hasFocus());
        // After the calculator closes, the edit's whole text is selected.
        QCOMPARE(fixture.Edit->selectedText(), after);
    }
}

void TstCalculadora::editAccepts()
{
    TEditFixture fixture;
    fixture.Edit->setText(QStringLiteral("50"));
    QVERIFY(fixture.FocusEdit());
    fixture.Edit->setCursorPosition(2);
    // The modified flag is cleared first, so isModified afterwards shows that the calculator wrote
    // the text.
    fixture.Edit->setModified(false);
    TModalDriver<TCalculadoraForm> driver([](TCalculadoraForm *aForm) {
        // 50 × 2.5: the first Enter gives 125 and the second accepts it.
        QTest::keyClicks(aForm, "2.5");
        QTest::keyClick(aForm, Qt::Key_Return);
        QTest::keyClick(aForm, Qt::Key_Return);
    });
    QTest::keyClick(fixture.Edit, '*');
    QCOMPARE(driver.Seen(), 1);
    QCOMPARE(fixture.Edit->text(), QStringLiteral("125"));
    QCOMPARE(fixture.Edit->selectedText(), QStringLiteral("125"));
    QVERIFY(fixture.Edit->isModified());
}

void TstCalculadora::editEscRewritesText()
{
    TEditFixture fixture;
    // The starting text has leading and trailing zeros.
    fixture.Edit->setText(QStringLiteral("0012.50"));
    QVERIFY(fixture.FocusEdit());
    fixture.Edit->setModified(false);
    TModalDriver<TCalculadoraForm> driver([](TCalculadoraForm *aForm) {
        QTest::keyClicks(aForm, "+3");
        // Esc cancels the +3, yet the edit gets its value back rewritten as "12.5" and flagged
        // modified.
        QTest::keyClick(aForm, Qt::Key_Escape);
    });
    QTest::keyClick(fixture.Edit, Qt::Key_F4);
    QCOMPARE(driver.Seen(), 1);
    QCOMPARE(fixture.Edit->text(), QStringLiteral("12.5"));
    QVERIFY(fixture.Edit->isModified());
    QCOMPARE(fixture.Edit->selectedText(), QStringLiteral("12.5"));
}

void TstCalculadora::editNotANumber()
{
    TEditFixture fixture;
    // A comma in the text is not read as part of a number, so the calculator starts at 0, and
    // closing it with Esc leaves "0" in the edit.
    fixture.Edit->setText(QStringLiteral("1,250"));
    QVERIFY(fixture.FocusEdit());
    QString shown;
    TModalDriver<TCalculadoraForm> driver([&](TCalculadoraForm *aForm) {
        shown = aForm->lblNumero->text();
        QTest::keyClick(aForm, Qt::Key_Escape);
    });
    // BtnClick opens the calculator just as the key and the button do.
    fixture.Edit->BtnClick();
    QCOMPARE(shown, QStringLiteral("0"));
    QCOMPARE(fixture.Edit->text(), QStringLiteral("0"));
}

void TstCalculadora::editThirteenDigits()
{
    TEditFixture fixture;
    // 13 digits before the point. The box refuses the value and no calculator comes up, but the
    // edit is still rewritten as "1500000000000" and marked modified.
    fixture.Edit->setText(QStringLiteral("1500000000000.00"));
    QVERIFY(fixture.FocusEdit());
    TModalDriver<TCalculadoraForm> calculator([](TCalculadoraForm *aForm) { aForm->done(mrCancel); });
    TBoxReader boxes;
    QTest::keyClick(fixture.Edit, Qt::Key_F4);
    QCOMPARE(calculator.Seen(), 0);
    QCOMPARE(boxes.Messages.size(), 1);
    QVERIFY(boxes.Messages.front().startsWith(QStringLiteral("La calculadora no permite")));
    QCOMPARE(fixture.Edit->text(), QStringLiteral("1500000000000"));
    QVERIFY(fixture.Edit->isModified());
}

void TstCalculadora::editBoundField()
{
    TEditFixture fixture;
    // Binding to REAL loads the record's 1.5 into the edit.
    fixture.Edit->SetDataSource(&fixture.Source);
    fixture.Edit->SetDataField(QStringLiteral("REAL"));
    QCOMPARE(fixture.Edit->text(), QStringLiteral("1.5"));
    QVERIFY(fixture.FocusEdit());
    QCOMPARE(fixture.Data.State(), dsBrowse);
    // Starts at dsInactive, so a callback that never ran would leave a state that fails the dsEdit
    // check.
    TDataSetState stateWhileOpen = dsInactive;
    TModalDriver<TCalculadoraForm> driver([&](TCalculadoraForm *aForm) {
        // While the calculator is open, the dataset is already in edit mode.
        stateWhileOpen = fixture.Data.State();
        QTest::keyClicks(aForm, "*2");
        QTest::keyClick(aForm, Qt::Key_Return);
        // 1.5 × 2: the first Enter gives 3 and the second accepts it. The data link is then marked
        // modified, but the field is not yet written.
        QTest::keyClick(aForm, Qt::Key_Return);
    });
    QTest::mouseClick(fixture.Edit->Button(), Qt::LeftButton);
    QCOMPARE(driver.Seen(), 1);
    QCOMPARE(stateWhileOpen, dsEdit);
    QCOMPARE(fixture.Edit->text(), QStringLiteral("3"));
    QVERIFY(fixture.Edit->DataLink()->IsModified());
    // Leaving the edit writes the result into the field.
    QVERIFY(fixture.Reactivate());
    QVERIFY(fixture.Edit->hasFocus());
    QTest::keyClick(fixture.Edit, Qt::Key_Tab);
    QVERIFY(fixture.After->hasFocus());
    // The field holds 3 only after Tab takes the focus out of the edit.
    QCOMPARE(fixture.Data.FieldByName(QStringLiteral("REAL"))->AsFloat(), 3.0);
}

void TstCalculadora::editReadOnly()
{
    TEditFixture fixture;
    fixture.Edit->setText(QStringLiteral("50"));
    fixture.Edit->SetReadOnly(true);
    QVERIFY(fixture.FocusEdit());
    fixture.Edit->setCursorPosition(2);
    TModalDriver<TCalculadoraForm> driver([](TCalculadoraForm *aForm) { aForm->done(mrCancel); });
    // In a read-only edit, none of F4, "+" or BtnClick opens the calculator, and "+" is not typed
    // either.
    QTest::keyClick(fixture.Edit, Qt::Key_F4);
    QTest::keyClick(fixture.Edit, '+');
    fixture.Edit->BtnClick();
    QCOMPARE(driver.Seen(), 0);
    QCOMPARE(fixture.Edit->text(), QStringLiteral("50"));
}

void TstCalculadora::editButton()
{
    TvlrDBEditCalc edit;
    edit.resize(120, 24);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QVERIFY(edit.ShowButton());
    QCOMPARE(edit.ButtonStyle(), cbsCustom);
    QVERIFY(!edit.Button()->icon().isNull());
    QVERIFY(edit.ButtonControl()->isVisible());
    QCOMPARE(edit.ButtonControl()->parentWidget(), &edit);
    // The automatic button width is the style's scroll bar extent, but never below 15 pixels.
    const int automatic = qMax(edit.style()->pixelMetric(QStyle::PM_ScrollBarExtent), 15);
    QCOMPARE(edit.Button()->width(), automatic);

    // The box fills the client area's right end, inside the frame, and the text stops before it.
    const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QRect box = edit.ButtonControl()->geometry();
    // The box ends at the inner edge of the right frame and spans the height between the top and
    // bottom frames. With a 2-pixel frame and a 16-pixel button, it would sit at x 102, y 2, 16 by
    // 20.
    QCOMPARE(box, QRect(120 - frame - automatic, frame, automatic, 24 - 2 * frame));
    // The button fills its box.
    QCOMPARE(edit.Button()->geometry(), QRect(0, 0, box.width(), box.height()));
    const int marginWithButton = edit.textMargins().right();
    // The right text margin reserves at least the box width less two pixels, so text never runs
    // under the button.
    QVERIFY(marginWithButton + 2 >= box.width());

    edit.resize(150, 24);
    // right() is x + width - 1, so a box ending at the frame gives 150 - frame - 1. The box
    // follows a resize.
    QCOMPARE(edit.ButtonControl()->geometry().right(), 150 - frame - 1);
    edit.SetButtonWidth(30);
    QCOMPARE(edit.ButtonControl()->geometry(), QRect(150 - frame - 30, frame, 30, 24 - 2 * frame));
    QVERIFY(edit.textMargins().right() + 2 >= 30);
    // A width of 0 returns the button to the automatic width.
    edit.SetButtonWidth(0);
    QCOMPARE(edit.ButtonControl()->width(), automatic);

    edit.SetShowButton(false);
    QVERIFY(!edit.ButtonControl()->isVisible());
    // Hiding the button shrinks the right margin, and showing it again restores exactly the
    // earlier margin.
    QVERIFY(edit.textMargins().right() < marginWithButton);
    edit.SetShowButton(true);
    QVERIFY(edit.ButtonControl()->isVisible());
    QCOMPARE(edit.textMargins().right(), marginWithButton);

    // Without a frame the box keeps to the edit's own right edge.
    edit.setFrame(false);
    edit.resize(121, 24);
    // Without a frame, the box takes the full 24-pixel height flush with the right edge.
    QCOMPARE(edit.ButtonControl()->geometry(), QRect(121 - automatic, 0, automatic, 24));
    // The button inside the box is offset 2 pixels upward and is 25 pixels tall.
    QCOMPARE(edit.Button()->geometry(), QRect(0, -2, automatic, 25));

    edit.SetButtonStyle(cbsDownArrow);
    QCOMPARE(edit.Button()->arrowType(), Qt::DownArrow);
    // The arrow and ellipsis styles drop the icon. Returning to cbsCustom brings it back.
    QVERIFY(edit.Button()->icon().isNull());
    edit.SetButtonStyle(cbsEllipsis);
    QCOMPARE(edit.Button()->text(), QStringLiteral("..."));
    edit.SetButtonStyle(cbsCustom);
    QVERIFY(!edit.Button()->icon().isNull());
}

void TstCalculadora::desktopCalculator_data()
{
    // A name ending in ".noexec" is written without the execute bit.
    QTest::addColumn<QStringList>("onPath");      // programs in the PATH folder
    QTest::addColumn<QStringList>("windows");     // classes of open windows
    QTest::addColumn<int>("launchResult");
    QTest::addColumn<QString>("raised");          // class of the window raised
    QTest::addColumn<QString>("started");         // program started
    QTest::addColumn<QString>("message");         // start of the error box's text

    const QString notFound = QStringLiteral("No es posible encontrar");
    const QString notOpened = QStringLiteral("No es posible abrir");
    QTest::newRow("none on the path") << QStringList() << QStringList{"kcalc"} << 0 << "" << "" << notFound;
    // A file found without the execute bit counts as not found.
    QTest::newRow("not executable") << QStringList{"kcalc.noexec"} << QStringList() << 0 << "" << "" << notFound;
    QTest::newRow("started") << QStringList{"kcalc"} << QStringList() << 0 << "" << "kcalc" << "";
    // Only the calculator's own window is raised, and no program is started.
    QTest::newRow("raised") << QStringList{"kcalc"} << QStringList{"xterm", "kcalc", "firefox"} << 0 << "kcalc"
                            << "" << "";
    QTest::newRow("class without regard to case") << QStringList{"xcalc"} << QStringList{"XCalc"} << 0 << "XCalc"
                                                  << "" << "";
    // An open window of a calculator that is not on the PATH is not raised. The one on the PATH is
    // started instead.
    QTest::newRow("another calculator's window") << QStringList{"kcalc"} << QStringList{"galculator"} << 0 << ""
                                                 << "kcalc" << "";
    // The search follows the function's own order, not the order of this list. Galculator is
    // chosen over xcalc and mate-calc.
    QTest::newRow("first in order") << QStringList{"xcalc", "galculator", "mate-calc"} << QStringList() << 0 << ""
                                    << "galculator" << "";
    QTest::newRow("first in order raised") << QStringList{"xcalc", "gnome-calculator"}
                                           << QStringList{"xcalc", "gnome-calculator"} << 0 << "gnome-calculator"
                                           << "" << "";
    // A launch result of -1 still records the start attempt and then shows the "cannot open"
    // message.
    QTest::newRow("cannot start") << QStringList{"qalculate-gtk"} << QStringList() << -1 << "" << "qalculate-gtk"
                                  << notOpened;
}

void TstCalculadora::desktopCalculator()
{
    QFETCH(QStringList, onPath);
    QFETCH(QStringList, windows);
    QFETCH(int, launchResult);
    QFETCH(QString, raised);
    QFETCH(QString, started);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // name is a copy, so removing the suffix does not change onPath.
    for (QString name : onPath) {
        const bool executable = !name.endsWith(QLatin1String(".noexec"));
        name.remove(QLatin1String(".noexec"));
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each program is a shell script that only holds a shebang line.
        file.write("#!/bin/sh\n");
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        QVERIFY(file.setPermissions(permissions));
    }
    const QByteArray savedPath = qgetenv("PATH");
    // PATH is reduced to the temporary folder, so only the row's programs can be found.
    qputenv("PATH", QFile::encodeName(folder.path()));

    auto ownedLauncher = std::make_unique<TvlrFakeProcessLauncher>();
    // A raw pointer is kept before ownership moves into SetProcessLauncher, so the recorded calls
    // can be read afterwards.
    TvlrFakeProcessLauncher *launcher = ownedLauncher.get();
    launcher->Result = launchResult;
    SetProcessLauncher(std::move(ownedLauncher));
    auto ownedWindows = std::make_unique<TvlrFakeTopLevelWindows>();
    TvlrFakeTopLevelWindows *desktop = ownedWindows.get();
    for (const QString &className : windows)
        desktop->Add(className, className + QStringLiteral(" window"));
    SetTopLevelWindows(std::move(ownedWindows));

    TBoxReader boxes;
    // Everything this call does goes through the fakes and the TBoxReader.
    AbrirCalculadoraWindows();

    // The real PATH is put back as soon as the call returns, before any check can stop the test.
    qputenv("PATH", savedPath);
    // The calls are copied out and the windows read while the fakes are still installed.
    QList<TvlrFakeProcessLauncher::TCall> calls = launcher->Calls;
    QStringList raisedClasses;
    for (const TvlrFakeTopLevelWindows::TWindow &window : desktop->Windows) {
        // No window is ever asked to close, whatever the row.
        QCOMPARE(window.CloseRequests, 0);
        if (window.Raises > 0)
            raisedClasses << window.ClassName;
    }
    SetProcessLauncher(nullptr);
    SetTopLevelWindows(nullptr);

    QCOMPARE(raisedClasses, raised.isEmpty() ? QStringList() : QStringList{raised});
    if (started.isEmpty()) {
        QVERIFY(calls.isEmpty());
    } else {
        QCOMPARE(calls.size(), 1);
        // A started program is expected by its full path in the folder, with an empty string,
        // false and the folder's path as the other fields.
        const TvlrFakeProcessLauncher::TCall expected{folder.filePath(started), QString(), false, folder.path()};
        QCOMPARE(calls.front(), expected);
    }
    if (message.isEmpty()) {
        QVERIFY(boxes.Messages.isEmpty());
    } else {
        QCOMPARE(boxes.Messages.size(), 1);
        const QString notFoundText = QStringLiteral(
            "No es posible encontrar la calculadora estándar de Windows.\rVerifique que el archivo \"Calc.exe\" "
            "exista o se encuentre disponible en la ruta de acceso a los archivos.");
        const QString notOpenedText = QStringLiteral(
            "No es posible abrir la calculadora estándar de Windows.\rVerifique que el archivo \"Calc.exe\" no se "
            "encuentre dañado y que éste sea el correcto.");
        // The row only gives the start of the message. That prefix picks which full text to
        // expect, with its "\r" breaks shown as newlines.
        QCOMPARE(boxes.Messages.front(), shownMessage(message.startsWith(QLatin1String("No es posible encontrar"))
                                                          ? notFoundText
                                                          : notOpenedText));
    }
}

// QTEST_MAIN creates the application object and runs the slots of TstCalculadora.
QTEST_MAIN(TstCalculadora)
#include "tst_calculadora.moc"
