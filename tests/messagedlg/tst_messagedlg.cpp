/*
 * Drives the message-box functions and dialog factory through Qt Test and checks captions,
 * buttons, keys, images, scaling, placement, accessibility and the help and details hooks.
 * Functions that run a modal box block until the box closes, so each such test first builds a
 * BoxDriver whose timer fires inside the box's event loop, records what it needs and then closes
 * the box. After the call returns, the test compares the recorded values. Before every test, init
 * installs a fixed system at 96 ppi and the application title "Kornexa", so system state set by
 * one test does not carry into the next.
 */
#include "DialogsSp.h"
#include "EscalamientoFuncsVlr.h"
#include "MessageTexts.h"
#include "NumFuncs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QAccessible>
#include <QtTest>

namespace {

// Replaces the system information that scaling reads with a fixed one at the given ppi and
// version. The default version {10, 0} is what the image tests treat as the newer system. The
// centre of 960,540 expected by ownerWalk and explicitPosition comes from the fixed object's own
// desktop.
void useSystem(int aPpi, TvlrVersionSO aVersion = {10, 0})
{
    // Ownership passes to TvlrEscalamientoFuncs through std::move, so each call discards the
    // previous fixed system.
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    sistema->Ppi = aPpi;
    sistema->Version = aVersion;
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));
}

// Runs aAct on the message box once it is up, modal and active (mnemonics and shortcuts only reach
// the active window); the box must be closed by aAct.
class BoxDriver : public QObject
{
public:
    // The timer polls every 5 ms rather than firing once, because the box only appears after the
    // blocking dialog call has entered its own event loop.
    explicit BoxDriver(std::function<void(TMessageForm *)> aAct)
        : FAct(std::move(aAct))
    {
        // The lambda's context object is this, so the connection ends when the driver is
        // destroyed. If no box ever appears, the timer keeps polling until then.
        connect(&FTimer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            // The isActiveWindow check matters: a key click sent to a visible but inactive box
            // would not reach its mnemonics or shortcuts.
            if (!box || !box->isVisible() || !box->isActiveWindow())
                return;
            // Stopping before the action runs means a box that stays open after the action, such
            // as after a help click, is not handled a second time.
            FTimer.stop();
            ++FSeen;
            FAct(box);
        });
        FTimer.start(5);
    }
    // Number of boxes the action ran on. It stays at 0 when no box was shown, and the timer stop
    // keeps it from going above 1.
    int Seen() const { return FSeen; }

private:
    std::function<void(TMessageForm *)> FAct;
    QTimer FTimer;
    int FSeen = 0;
};

// Key events go to the focused button when there is one, so Space and Enter act on it. Otherwise
// they go to the box itself.
QWidget *keyTarget(TMessageForm *aBox)
{
    return aBox->focusWidget() ? aBox->focusWidget() : aBox;
}

// Orders the buttons by x before reading their names, so the list follows the visual row and not
// the order in which the children were created.
QStringList buttonNamesInRow(TMessageForm *aBox)
{
    QList<QPushButton *> buttons = aBox->findChildren<QPushButton *>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QStringList names;
    for (QPushButton *button : buttons)
        names << button->objectName();
    return names;
}

} // namespace

class TestMessageDlg : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, which undoes the ppi, version and title that individual
    // tests change.
    void init()
    {
        useSystem(96);
        SetApplicationTitle(QStringLiteral("Kornexa"));
    }
    // Runs once after all tests. It clears the installed system and puts back the title derived
    // from the program file.
    void cleanupTestCase()
    {
        TvlrEscalamientoFuncs::SetSistema(nullptr);
        ResetApplicationTitle();
    }

    void confirmAnswersKeys_data();
    void confirmAnswersKeys();
    void confirmClosedThroughFrameAnswersCancel();
    void confirmFocusesDefaultButton_data();
    void confirmFocusesDefaultButton();
    void shortFunctionsCaption_data();
    void shortFunctionsCaption();
    void captionFallbacks_data();
    void captionFallbacks();
    void accessibleAlert_data();
    void accessibleAlert();
    void titleFromProgramName_data();
    void titleFromProgramName();
    void buttonsNamesCaptionsResults_data();
    void buttonsNamesCaptionsResults();
    void defaultAndCancelOutsideSetMarkNothing();
    void multiLineMessageShowsOneLinePerPart();
    void longLineIsNotWrapped();
    void narrowMessageRowStartsAtMargin_data();
    void narrowMessageRowStartsAtMargin();
    void wideMessageCentresRow();
    void imageByKind_data();
    void imageByKind();
    void resourceImagesHaveAlpha_data();
    void resourceImagesHaveAlpha();
    void ownerWalk();
    void boxTakesParentFormScale_data();
    void boxTakesParentFormScale();
    void waitCursorReplacedWhileUp();
    void helpButtonAsksApplicationAndStaysOpen();
    void detailsButtonOpensDetails();
    void captionWidthCacheSurvivesFontChange();
    void noOwnerCentresOnPrimaryDisplay();
    void explicitPosition_data();
    void explicitPosition();
    void rightToLeftKeepsImageInside();
};

// Rows pair a key and modifier with the expected result. Here 6 and 7 are the results the button
// table below gives for Yes and No. Esc answers No whichever button is the default. The S mnemonic
// of "&Sí" works both with and without Alt.
void TestMessageDlg::confirmAnswersKeys_data()
{
    QTest::addColumn<bool>("defaultNo");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    QTest::newRow("Enter, default yes") << false << int(Qt::Key_Return) << int(Qt::NoModifier) << 6;
    QTest::newRow("Enter, default no") << true << int(Qt::Key_Return) << int(Qt::NoModifier) << 7;
    QTest::newRow("keypad Enter, default no") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 7;
    QTest::newRow("Esc, default no") << true << int(Qt::Key_Escape) << int(Qt::NoModifier) << 7;
    QTest::newRow("Esc, default yes") << false << int(Qt::Key_Escape) << int(Qt::NoModifier) << 7;
    QTest::newRow("Alt+S, default no") << true << int(Qt::Key_S) << int(Qt::AltModifier) << 6;
    QTest::newRow("Alt+N, default yes") << false << int(Qt::Key_N) << int(Qt::AltModifier) << 7;
    QTest::newRow("S alone, default no") << true << int(Qt::Key_S) << int(Qt::NoModifier) << 6;
    QTest::newRow("Space on focused no") << true << int(Qt::Key_Space) << int(Qt::NoModifier) << 7;
}

// A shown owner widget is used here, so the box opens over a real window. The Seen check confirms
// that exactly one box came up and took the key.
void TestMessageDlg::confirmAnswersKeys()
{
    QFETCH(bool, defaultNo);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    BoxDriver driver([&](TMessageForm *aBox) {
        QTest::keyClick(keyTarget(aBox), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    });
    QWidget owner;
    owner.show();
    QCOMPARE(ConfirmDlgSp(&owner, QStringLiteral("¿Eliminar la conexión?"), defaultNo), expected);
    QCOMPARE(driver.Seen(), 1);
}

// Closing through the window frame rather than a button makes the confirm function return
// mrCancel.
void TestMessageDlg::confirmClosedThroughFrameAnswersCancel()
{
    BoxDriver driver([](TMessageForm *aBox) { aBox->close(); });
    QCOMPARE(ConfirmDlgSp(nullptr, QStringLiteral("¿Seguro?"), true), int(mrCancel));
}

// When defaultNo is false, Yes gets the initial focus; when it is true, No does.
void TestMessageDlg::confirmFocusesDefaultButton_data()
{
    QTest::addColumn<bool>("defaultNo");
    QTest::addColumn<QString>("focused");
    QTest::newRow("yes") << false << "Yes";
    QTest::newRow("no") << true << "No";
}

// Besides taking focus, the default button carries a "Tag" property equal to
// TagBotonPredeterminado. The box is closed through CancelButton, and the function's result is not
// checked here.
void TestMessageDlg::confirmFocusesDefaultButton()
{
    QFETCH(bool, defaultNo);
    QFETCH(QString, focused);
    QString seenFocus;
    int tag = 0;
    BoxDriver driver([&](TMessageForm *aBox) {
        seenFocus = aBox->focusWidget() ? aBox->focusWidget()->objectName() : QString();
        tag = aBox->findChild<QPushButton *>(focused)->property("Tag").toInt();
        aBox->CancelButton()->click();
    });
    ConfirmDlgSp(nullptr, QStringLiteral("¿Seguro?"), defaultNo);
    QCOMPARE(seenFocus, focused);
    QCOMPARE(tag, TagBotonPredeterminado);
}

// Columns 0, 1 and 2 select the confirm, warning and error functions. With an empty application
// title, the confirm box falls back to "Advertencia", the same caption the warning box uses.
// Confirm shows Yes and No, while the other two show only OK.
void TestMessageDlg::shortFunctionsCaption_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons");
    const QStringList yesNo = {"Yes", "No"};
    const QStringList ok = {"OK"};
    QTest::newRow("confirm, title") << "Kornexa" << 0 << "Kornexa" << yesNo;
    QTest::newRow("warning, title") << "Kornexa" << 1 << "Kornexa" << ok;
    QTest::newRow("error, title") << "Kornexa" << 2 << "Kornexa" << ok;
    QTest::newRow("confirm, no title") << "" << 0 << "Advertencia" << yesNo;
    QTest::newRow("warning, no title") << "" << 1 << "Advertencia" << ok;
    QTest::newRow("error, no title") << "" << 2 << "Error" << ok;
}

// Escape must close every one of these boxes, including the OK-only ones; otherwise the blocking
// call never returns.
void TestMessageDlg::shortFunctionsCaption()
{
    QFETCH(QString, title);
    QFETCH(int, function);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);
    SetApplicationTitle(title);
    QString seenCaption;
    QStringList seenButtons;
    bool hasImage = false;
    BoxDriver driver([&](TMessageForm *aBox) {
        seenCaption = aBox->windowTitle();
        seenButtons = buttonNamesInRow(aBox);
        hasImage = aBox->Image != nullptr;
        QTest::keyClick(keyTarget(aBox), Qt::Key_Escape);
    });
    const QString msg = QStringLiteral("Mensaje");
    if (function == 0)
        ConfirmDlgSp(nullptr, msg);
    else if (function == 1)
        WarningDlgSp(nullptr, msg);
    else
        ErrorDlgSp(nullptr, msg);
    QCOMPARE(driver.Seen(), 1);
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenButtons, buttons);
    QVERIFY(hasImage);
}

// The rows expect the following rules. An empty caption becomes the kind's own word. mtCustom
// takes the application title, or stays empty when there is none. A caption that is given is used
// unchanged.
void TestMessageDlg::captionFallbacks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("warning") << int(mtWarning) << "" << "Kornexa" << "Advertencia";
    QTest::newRow("error") << int(mtError) << "" << "Kornexa" << "Error";
    QTest::newRow("information") << int(mtInformation) << "" << "Kornexa" << "Información";
    QTest::newRow("confirmation") << int(mtConfirmation) << "" << "Kornexa" << "Confirmación";
    QTest::newRow("custom takes title") << int(mtCustom) << "" << "Kornexa" << "Kornexa";
    QTest::newRow("custom, no title") << int(mtCustom) << "" << "" << "";
    QTest::newRow("given caption wins") << int(mtError) << "Conexiones" << "Kornexa" << "Conexiones";
}

// The box is created but never executed, so its properties can be read directly without a driver.
// Only mtCustom boxes are expected to have no image.
void TestMessageDlg::captionFallbacks()
{
    QFETCH(int, type);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    SetApplicationTitle(title);
    auto box = CreateMessageDialogSp(nullptr, QStringLiteral("x"), TMsgDlgTypeSp(type), caption, {mbOK}, mbOK,
                                     mbOK);
    QCOMPARE(box->windowTitle(), expected);
    QCOMPARE(box->Image != nullptr, type != mtCustom);
}

// The rows expect the accessible name to be "caption: kind" when a caption is passed, and only the
// fallback window title when the caption is empty. For example, information with an empty caption
// gives "Información", even though the title is "Kornexa".
void TestMessageDlg::accessibleAlert_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("error") << int(mtError) << "Kornexa" << "Kornexa" << "Kornexa: Error";
    QTest::newRow("warning") << int(mtWarning) << "Kornexa" << "Kornexa" << "Kornexa: Advertencia";
    QTest::newRow("information") << int(mtInformation) << "" << "Kornexa" << "Información";
    QTest::newRow("confirmation") << int(mtConfirmation) << "Kornexa" << "Kornexa" << "Kornexa: Confirmación";
    QTest::newRow("error, no title") << int(mtError) << "" << "" << "Error";
    QTest::newRow("given caption") << int(mtError) << "Conexiones" << "Kornexa" << "Conexiones: Error";
    QTest::newRow("custom") << int(mtCustom) << "" << "Kornexa" << "Kornexa";
}

// Read as assistive technology reads it: a message box is an alert, and its name says which kind.
void TestMessageDlg::accessibleAlert()
{
    QFETCH(int, type);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(QString, name);
    SetApplicationTitle(title);
    auto box = CreateMessageDialogSp(nullptr, QStringLiteral("No se pudo guardar."), TMsgDlgTypeSp(type), caption,
                                     {mbYes, mbNo}, mbYes, mbNo);
    // The interface is looked up from the widget that the unique_ptr returned by
    // CreateMessageDialogSp holds. QVERIFY stops the test before a null interface is used.
    QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(box.get());
    QVERIFY(alert);
    QCOMPARE(alert->role(), QAccessible::AlertMessage);
    QCOMPARE(alert->text(QAccessible::Name), name);
    QCOMPARE(alert->text(QAccessible::Description), QStringLiteral("No se pudo guardar."));
    // Its buttons are still there to be read and pressed.
    QStringList buttons;
    // Only children with the Button role are counted, so the message label and the image do not
    // affect the expected count of 2.
    for (int i = 0; i < alert->childCount(); ++i)
        if (alert->child(i)->role() == QAccessible::Button)
            buttons << alert->child(i)->text(QAccessible::Name);
    QCOMPARE(buttons.size(), 2);
}

// The rows expect these rules: the directory and everything from the first dot onwards are
// dropped. A stem starting with a capital is put into capital-then-lower form, so "MttoConexiones"
// becomes "Mttoconexiones". A lower-case stem, including a single letter, is kept as it is.
void TestMessageDlg::titleFromProgramName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("exe") << "/opt/velora/Kornexa.exe" << "Kornexa";
    QTest::newRow("upper case") << "/opt/velora/KORNEXA.EXE" << "Kornexa";
    QTest::newRow("first dot cuts") << "/x/MttoConexiones.Vlr.bin" << "Mttoconexiones";
    QTest::newRow("lower case stays") << "/usr/bin/kornexa" << "kornexa";
    QTest::newRow("one letter") << "/usr/bin/k" << "k";
}

// After the pure conversion is checked, ResetApplicationTitle is expected to apply the same
// conversion to this test program's own path.
void TestMessageDlg::titleFromProgramName()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitleFromProgram(path), title);
    ResetApplicationTitle();
    QCOMPARE(ApplicationTitle(), ApplicationTitleFromProgram(QCoreApplication::applicationFilePath()));
}

// Each row gives a button's object name, its Spanish caption with any mnemonic marker, and the
// result that clicking it returns.
void TestMessageDlg::buttonsNamesCaptionsResults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("result");
    QTest::newRow("yes") << int(mbYes) << "Yes" << "&Sí" << 6;
    QTest::newRow("no") << int(mbNo) << "No" << "&No" << 7;
    QTest::newRow("ok") << int(mbOK) << "OK" << "Aceptar" << 1;
    QTest::newRow("abort") << int(mbAbort) << "Abort" << "Abortar" << 3;
    QTest::newRow("retry") << int(mbRetry) << "Retry" << "&Reintentar" << 4;
    QTest::newRow("ignore") << int(mbIgnore) << "Ignore" << "Ignorar" << 5;
    QTest::newRow("cancel") << int(mbCancel) << "Cancel" << "Cancelar" << 2;
    QTest::newRow("all") << int(mbAll) << "All" << "Todo" << 12;
    QTest::newRow("no to all") << int(mbNoToAll) << "NoToAll" << "N&o a Todo" << 13;
    QTest::newRow("yes to all") << int(mbYesToAll) << "YesToAll" << "Sí a todo" << 14;
}

void TestMessageDlg::buttonsNamesCaptionsResults()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, result);
    // Bits 0 to 11 give twelve buttons, matching the twelve names expected in the row, Help and
    // Details included.
    const TMsgDlgButtonsSp all = TMsgDlgButtonsSp::FromBits(0x0FFF);
    {
        // Passing -1 for both default and cancel means no button is marked. The inner scope
        // destroys this box before the modal run below starts, so only one TMessageForm exists
        // when the driver polls.
        auto box = CreateMessageDialogSp(nullptr, QStringLiteral("Todos"), mtInformation, QString(), all, -1, -1);
        QCOMPARE(buttonNamesInRow(box.get()),
                 QStringList({"Yes", "No", "OK", "Abort", "Retry", "Ignore", "Cancel", "All", "NoToAll",
                              "YesToAll", "Help", "Details"}));
        QPushButton *button = box->Button(TMsgDlgBtnSp(kind));
        QVERIFY(button);
        QCOMPARE(button->objectName(), name);
        QCOMPARE(button->text(), caption);
    }
    // The box is run with default mbOK and cancel mbCancel, so the clicked button's own result is
    // what comes back, not a cancel answer.
    BoxDriver driver([&](TMessageForm *aBox) { aBox->Button(TMsgDlgBtnSp(kind))->click(); });
    QCOMPARE(MessageDlgSp(nullptr, QStringLiteral("Todos"), mtInformation, QString(), all, mbOK, mbCancel, 0),
             result);
}

// The default mbOK and cancel mbCancel are not in the set {Yes, No}, so the box is expected to
// have no cancel button and no button marked as default, either by isDefault or by the tag.
void TestMessageDlg::defaultAndCancelOutsideSetMarkNothing()
{
    auto box = CreateMessageDialogSp(nullptr, QStringLiteral("x"), mtWarning, QString(), {mbYes, mbNo}, mbOK,
                                     mbCancel);
    QVERIFY(!box->CancelButton());
    for (QPushButton *button : box->findChildren<QPushButton *>()) {
        QVERIFY(!button->isDefault());
        QVERIFY(button->property("Tag").toInt() != TagBotonPredeterminado);
    }
    // Without a cancel button Esc does nothing; the box stays until a button answers.
    int closedBy = -1;
    // The key click goes to the box itself. closedBy is read straight after the click, so it
    // records whether Esc closed the box before No is clicked.
    BoxDriver driver([&](TMessageForm *aBox) {
        QTest::keyClick(aBox, Qt::Key_Escape);
        closedBy = aBox->isVisible() ? 0 : 1;
        aBox->Button(mbNo)->click();
    });
    QCOMPARE(MessageDlgSp(nullptr, QStringLiteral("x"), mtWarning, QString(), {mbYes, mbNo}, mbOK, mbCancel, 0),
             int(mrNo));
    QCOMPARE(closedBy, 0);
}

// The "\r\n" separators are expected to become one label line each, three in all. The label should
// be exactly as wide as its widest line, within 2 pixels.
void TestMessageDlg::multiLineMessageShowsOneLinePerPart()
{
    QSize labelSize;
    QString shown;
    int lineHeight = 0;
    int widestLine = 0;
    BoxDriver driver([&](TMessageForm *aBox) {
        labelSize = aBox->Message->size();
        shown = aBox->Message->text();
        const QFontMetrics metrics(aBox->Message->font());
        lineHeight = metrics.height();
        widestLine = metrics.horizontalAdvance(QStringLiteral("Segunda línea, la más larga de todas"));
        aBox->Button(mbOK)->click();
    });
    WarningDlgSp(nullptr, QStringLiteral("Primera\r\nSegunda línea, la más larga de todas\r\nTercera"));
    QCOMPARE(shown.split(QLatin1Char('\n')).size(), 3);
    // A height from three up to just under four line heights allows for label padding but rules
    // out a fourth, wrapped line.
    QVERIFY2(labelSize.height() >= 3 * lineHeight && labelSize.height() < 4 * lineHeight,
             qPrintable(QStringLiteral("%1 for lines of %2").arg(labelSize.height()).arg(lineHeight)));
    QVERIFY(qAbs(labelSize.width() - widestLine) <= 2);
}

// The line repeats 12 times with no break, so it is far wider than a normal box.
void TestMessageDlg::longLineIsNotWrapped()
{
    const QString longLine = QStringLiteral("Una línea muy larga sin saltos ").repeated(12);
    QRect label;
    int clientWidth = 0;
    int lineHeight = 0;
    BoxDriver driver([&](TMessageForm *aBox) {
        label = aBox->Message->geometry();
        clientWidth = aBox->width();
        lineHeight = QFontMetrics(aBox->Message->font()).height();
        aBox->Button(mbOK)->click();
    });
    ErrorDlgSp(nullptr, longLine);
    // Half the desktop width from the installed system is used as the threshold. A label wider
    // than that, yet shorter than two lines, shows the text was not wrapped at the screen limit.
    const int halfScreen = TvlrEscalamientoFuncs::Sistema().DesktopSize().width() / 2;
    QVERIFY2(label.width() > halfScreen, qPrintable(QString::number(label.width())));
    QVERIFY(label.height() < 2 * lineHeight);
    // label.x() + label.width() is the first column past the label, so the client ends exactly 8
    // pixels after the text.
    QCOMPARE(clientWidth, label.x() + label.width() + 8);
}

// Runs the layout check at the base ppi and at one and a half times it.
void TestMessageDlg::narrowMessageRowStartsAtMargin_data()
{
    QTest::addColumn<int>("ppi");
    QTest::newRow("96") << 96;
    QTest::newRow("144") << 144;
}

void TestMessageDlg::narrowMessageRowStartsAtMargin()
{
    QFETCH(int, ppi);
    useSystem(ppi);
    // This is the scaled spacing: 8 at 96 ppi and 12 at 144 ppi.
    const int s8 = MulDiv(8, ppi, 96);
    QStringList order;
    QList<QRect> buttons;
    int clientWidth = 0;
    int scale = 0;
    BoxDriver driver([&](TMessageForm *aBox) {
        order = buttonNamesInRow(aBox);
        for (const QString &name : order)
            buttons << aBox->findChild<QPushButton *>(name)->geometry();
        clientWidth = aBox->width();
        scale = aBox->PixelsPerInch();
        aBox->Button(mbCancel)->click();
    });
    // Buttons are passed in the order Cancel, Yes, No, Help. The expected row below shows the box
    // lays them out in its own fixed order, whatever order the set lists them in.
    MessageDlgSp(nullptr, QStringLiteral("¿Y?"), mtConfirmation, QString(), {mbCancel, mbYes, mbNo, mbHelp}, mbYes,
                 mbCancel, 0);
    QCOMPARE(scale, ppi);
    QCOMPARE(order, QStringList({"Yes", "No", "Cancel", "Help"}));
    // The row starts 8 pixels in at every scale; the window is the row plus twice the scaled 8.
    QCOMPARE(buttons.first().x(), 8);
    for (int i = 1; i < buttons.size(); ++i)
        QCOMPARE(buttons[i].x(), buttons[i - 1].x() + buttons[i - 1].width() + s8);
    // The row is measured from the left edge of the first button to the right edge of the last.
    // For example, at 144 ppi the client is expected to be that row width plus 24.
    const int rowWidth = buttons.last().x() + buttons.last().width() - buttons.first().x();
    QCOMPARE(clientWidth, rowWidth + 2 * s8);
}

// The message is long enough that the label, not the button row, sets the width. The single OK
// button is then centred.
void TestMessageDlg::wideMessageCentresRow()
{
    QRect button;
    QRect label;
    QRect image;
    QSize client;
    BoxDriver driver([&](TMessageForm *aBox) {
        button = aBox->Button(mbOK)->geometry();
        label = aBox->Message->geometry();
        image = aBox->Image->geometry();
        client = aBox->size();
        aBox->Button(mbOK)->click();
    });
    WarningDlgSp(nullptr, QStringLiteral("La carpeta de datos no existe o no se puede leer en este equipo."));
    // The centre is computed with integer division, so an odd leftover pixel goes to the right
    // side of the button.
    QCOMPARE(button.x(), (client.width() - button.width()) / 2);
    // The button row starts 8 pixels below whichever is lower, the label or the image. bottom() +
    // 1 is the first row past a rect.
    QCOMPARE(button.y(), qMax(label.bottom(), image.bottom()) + 1 + 8);
    QCOMPARE(client.height(), button.bottom() + 1 + 8);
    QVERIFY(label.left() > image.right());
    QCOMPARE(image.size(), QSize(32, 32));
}

// The version passed into useSystem picks the image source. The 6.2 and 10.0 rows expect a
// 64-pixel resource image. The 6.1 and 5.1 rows expect the stock icon given by the last column.
// Confirmation shares the MSG_INFO resource.
void TestMessageDlg::imageByKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("stockIcon");
    QTest::newRow("warning, new system") << int(mtWarning) << 6 << 2 << "MSG_WARNING" << 0;
    QTest::newRow("error, new system") << int(mtError) << 10 << 0 << "MSG_ERROR" << 0;
    QTest::newRow("information, new system") << int(mtInformation) << 10 << 0 << "MSG_INFO" << 0;
    QTest::newRow("confirmation, new system") << int(mtConfirmation) << 10 << 0 << "MSG_INFO" << 0;
    QTest::newRow("warning, old system") << int(mtWarning) << 6 << 1 << "" << IDI_EXCLAMATION;
    QTest::newRow("error, old system") << int(mtError) << 5 << 1 << "" << IDI_HAND;
    QTest::newRow("information, old system") << int(mtInformation) << 6 << 1 << "" << IDI_ASTERISK;
    QTest::newRow("confirmation, old system") << int(mtConfirmation) << 6 << 1 << "" << IDI_QUESTION;
}

// Both image paths keep a 32 by 32 widget at 96 ppi. The resource image is drawn scaled down into
// that rect, while the stock icon is drawn without stretching.
void TestMessageDlg::imageByKind()
{
    QFETCH(int, type);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, resource);
    QFETCH(int, stockIcon);
    useSystem(96, {major, minor});
    auto box = CreateMessageDialogSp(nullptr, QStringLiteral("x"), TMsgDlgTypeSp(type), QString(), {mbOK}, mbOK,
                                     mbOK);
    QVERIFY(box->Image);
    QCOMPARE(box->Image->objectName(), QStringLiteral("Image"));
    QCOMPARE(box->Image->geometry().size(), QSize(32, 32));
    if (!resource.isEmpty()) {
        // The expected image is built separately through ImagenMensaje and compared pixel for
        // pixel with the one the box holds.
        const QImage expected = ImagenMensaje(resource);
        QCOMPARE(expected.size(), QSize(64, 64));
        QCOMPARE(box->Image->Picture(), expected);
        QVERIFY(box->Image->Stretch() && box->Image->Proportional() && !box->Image->AutoSize());
        QCOMPARE(box->Image->PictureRect(), QRect(0, 0, 32, 32));
    } else {
        const QImage expected = IconoSistema(stockIcon);
        QVERIFY(!expected.isNull());
        QCOMPARE(box->Image->Picture(), expected);
        QVERIFY(!box->Image->Stretch() && !box->Image->Proportional());
    }
}

void TestMessageDlg::resourceImagesHaveAlpha_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("error") << "MSG_ERROR";
    QTest::newRow("warning") << "MSG_WARNING";
    QTest::newRow("info") << "MSG_INFO";
}

// The top corners must be fully transparent and a point below the centre fully opaque, so the
// images blend with the box background. An unknown resource name gives a null image.
void TestMessageDlg::resourceImagesHaveAlpha()
{
    QFETCH(QString, name);
    const QImage image = ImagenMensaje(name);
    QCOMPARE(image.size(), QSize(64, 64));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(63, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(32, 40)), 255);
    QVERIFY(ImagenMensaje(QStringLiteral("MSG_NONE")).isNull());
}

// Three owners are tried in turn, each with its own driver. The first two live in the function
// scope, so their timers run until the test ends.
void TestMessageDlg::ownerWalk()
{
    // A component owned straight by the application: nothing is shown.
    {
        // A plain QObject whose parent is the application and which is not a widget. For this
        // owner, ConfirmDlgSp is expected to return 0 without showing anything.
        QObject component(qApp);
        BoxDriver never([](TMessageForm *aBox) { aBox->done(mrOk); });
        QCOMPARE(ConfirmDlgSp(&component, QStringLiteral("x")), 0);
        // 30 ms gives the 5 ms driver several chances to spot a box, so a Seen of 0 means none
        // appeared.
        QTest::qWait(30);
        QCOMPARE(never.Seen(), 0);
    }

    // The application itself: shown, centred on the screen.
    useSystem(96);
    QPoint centre;
    QObject *owner = nullptr;
    BoxDriver onScreen([&](TMessageForm *aBox) {
        centre = aBox->geometry().center();
        owner = aBox->Owner();
        aBox->Button(mbOK)->click();
    });
    WarningDlgSp(qApp, QStringLiteral("Centrado"));
    QCOMPARE(onScreen.Seen(), 1);
    // The box is expected at the centre of the installed display, with 4 pixels allowed for
    // rounding of odd frame sizes.
    QVERIFY((centre - QPoint(960, 540)).manhattanLength() <= 4);
    QCOMPARE(owner, qApp);

    // A control on a form: the form owns the box, which is centred on it.
    TvlrForm form;
    form.setGeometry(100, 100, 400, 300);
    auto *edit = new QLineEdit(&form);
    form.show();
    BoxDriver onForm([&](TMessageForm *aBox) {
        centre = aBox->geometry().center();
        owner = aBox->Owner();
        aBox->Button(mbOK)->click();
    });
    // The edit is passed as owner, but the box is expected to report the form that contains it as
    // its Owner and to centre on that form's frame.
    ErrorDlgSp(edit, QStringLiteral("En el formulario"));
    QCOMPARE(owner, &form);
    QVERIFY((centre - form.frameGeometry().center()).manhattanLength() <= 4);
}

// ownerKind selects no owner, a kit form scaled to 120, or a plain QWidget. The box takes the kit
// form's 120 on a 96 system, while a plain window leaves the system value in place. At 240 the row
// expects 168, so the box does not follow the system all the way up.
void TestMessageDlg::boxTakesParentFormScale_data()
{
    QTest::addColumn<int>("systemPpi");
    QTest::addColumn<int>("ownerKind");
    QTest::addColumn<int>("expectedPpi");
    // 0: no owner, 1: kit form scaled to 120, 2: plain window
    QTest::newRow("no owner at 96") << 96 << 0 << 96;
    QTest::newRow("no owner at 144") << 144 << 0 << 144;
    QTest::newRow("kit form at 125 on 96") << 96 << 1 << 120;
    QTest::newRow("plain window on 144") << 144 << 2 << 144;
    QTest::newRow("no owner at 240") << 240 << 0 << 168;
}

void TestMessageDlg::boxTakesParentFormScale()
{
    QFETCH(int, systemPpi);
    QFETCH(int, ownerKind);
    QFETCH(int, expectedPpi);
    useSystem(systemPpi);
    TvlrForm kitForm;
    kitForm.ScaleForPPI(120);
    QWidget plain;
    // Both forms are built for every row, but only the chosen one is passed as owner. Neither is
    // shown.
    QObject *owner = ownerKind == 1 ? static_cast<QObject *>(&kitForm)
                                    : ownerKind == 2 ? static_cast<QObject *>(&plain) : nullptr;
    int ppi = 0;
    int fontPixels = 0;
    QSize image;
    int tag = -1;
    BoxDriver driver([&](TMessageForm *aBox) {
        ppi = aBox->PixelsPerInch();
        fontPixels = aBox->Message->font().pixelSize();
        image = aBox->Image->size();
        tag = aBox->Tag();
        aBox->Button(mbOK)->click();
    });
    WarningDlgSp(owner, QStringLiteral("Escala"));
    QCOMPARE(ppi, expectedPpi);
    // The expected scale is derived from the ppi. For example, 96 / 0.96 gives 100 before
    // RedondearPar is applied.
    const int escala = RedondearPar(expectedPpi / 0.96);
    // The label font is expected to be set in pixels, using the negated height that GetHeightFont
    // returns for 8 at that scale.
    QCOMPARE(fontPixels, -EscalamientoFuncs->GetHeightFont(8, escala));
    // The image follows the ppi. For example, MulDiv(32, 120, 96) gives 40 and MulDiv(32, 168, 96)
    // gives 56.
    QCOMPARE(image, QSize(MulDiv(32, expectedPpi, 96), MulDiv(32, expectedPpi, 96)));
    QCOMPARE(tag, 0);
}

// Under an active wait cursor, the box is expected to show an arrow while it is up. When it
// returns, the wait cursor must still be the single override, so the one restore below leaves
// none.
void TestMessageDlg::waitCursorReplacedWhileUp()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape during = Qt::WaitCursor;
    BoxDriver driver([&](TMessageForm *aBox) {
        during = QGuiApplication::overrideCursor()->shape();
        aBox->Button(mbOK)->click();
    });
    WarningDlgSp(nullptr, QStringLiteral("Espere"));
    QCOMPARE(during, Qt::ArrowCursor);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestMessageDlg::helpButtonAsksApplicationAndStaysOpen()
{
    QList<int> contexts;
    QString file;
    // The hook records every help request, so the test can check that exactly one was made, with
    // context 154.
    SetAppHelpRequest([&](int aContext, const QString &aFile) {
        contexts << aContext;
        file = aFile;
    });
    bool stayedOpen = false;
    BoxDriver driver([&](TMessageForm *aBox) {
        aBox->Button(mbHelp)->click();
        stayedOpen = aBox->isVisible();
        aBox->Button(mbOK)->click();
    });
    // Arguments -1, -1 leave the position to the box. 154 and "otra.chm" are the help context and
    // file that the help button passes on to the hook.
    const int result = MessageDlgPosHelpSp(nullptr, QStringLiteral("Ayuda"), mtInformation, QString(),
                                           {mbOK, mbHelp}, mbOK, mbOK, 154, -1, -1, QStringLiteral("otra.chm"));
    // The hook is cleared before any comparison, because a failed QCOMPARE returns at once and
    // would leave the lambda, with its dangling captures, installed.
    SetAppHelpRequest(nullptr);
    QCOMPARE(result, int(mrOk));
    QVERIFY(stayedOpen);
    QCOMPARE(contexts, QList<int>({154}));
    QCOMPARE(file, QStringLiteral("otra.chm"));
}

// The details text sits in the global MsgDlgDetails, which the details hook receives when the
// Details button is clicked. Both the global and the hook are reset before the comparisons, for
// the same reason as in the help test.
void TestMessageDlg::detailsButtonOpensDetails()
{
    MsgDlgDetails.Caption = QStringLiteral("Rechazos");
    QString seenCaption;
    QWidget *seenOwner = nullptr;
    SetMsgDlgDetailsShow([&](QWidget *aOwner, const TMsgDlgDetails &aDetails) {
        seenOwner = aOwner;
        seenCaption = aDetails.Caption;
    });
    TMessageForm *box = nullptr;
    BoxDriver driver([&](TMessageForm *aBox) {
        box = aBox;
        aBox->Button(mbDetails)->click();
        aBox->Button(mbOK)->click();
    });
    QCOMPARE(MessageDlgSp(nullptr, QStringLiteral("Hay rechazos"), mtError, QString(), {mbOK, mbDetails}, mbOK,
                          mbOK, 0),
             int(mrOk));
    SetMsgDlgDetailsShow(nullptr);
    MsgDlgDetails = TMsgDlgDetails();
    QCOMPARE(seenCaption, QStringLiteral("Rechazos"));
    // The details are shown with the box itself as owner, so they appear over the box rather than
    // over the application.
    QCOMPARE(seenOwner, box);
}

// Caption widths are measured by the first box of the process and kept: a later box with another
// font takes its buttons' widths from the first measure.
void TestMessageDlg::captionWidthCacheSurvivesFontChange()
{
    // A nonzero width means a box in this process has already measured the captions, so the
    // first-measure condition cannot be set up here.
    if (MsgDlgCaptionWidth(mbRetry) != 0) {
        // An earlier test measured it: this check needs a process of its own.
        QProcess alone;
        alone.setProcessChannelMode(QProcess::ForwardedChannels);
        // Qt Test runs only the test function named on the command line, so the child process
        // measures the captions with a fresh cache. ForwardedChannels shows the child's output in
        // this run's log.
        alone.start(QCoreApplication::applicationFilePath(), {QStringLiteral("captionWidthCacheSurvivesFontChange")});
        QVERIFY(alone.waitForFinished(60000));
        QCOMPARE(alone.exitCode(), 0);
        return;
    }
    const QFont before = QApplication::font("QMessageBox");
    QFont big = before;
    // The QMessageBox font is tripled for the first box only, so its measurement is larger than
    // any later box would take on its own.
    big.setPointSizeF(before.pointSizeF() * 3);
    QApplication::setFont(big, "QMessageBox");
    auto first = CreateMessageDialogSp(nullptr, QStringLiteral("x"), mtWarning, QString(), {mbRetry}, mbRetry,
                                       mbRetry);
    QApplication::setFont(before, "QMessageBox");
    const int cached = MsgDlgCaptionWidth(mbRetry);
    // The cached width may be at most the first box's button width, because the button can also be
    // widened for other reasons.
    QVERIFY(cached <= first->Button(mbRetry)->width());

    auto second = CreateMessageDialogSp(nullptr, QStringLiteral("x"), mtWarning, QString(), {mbRetry}, mbRetry,
                                        mbRetry);
    // The 8 added here is the padding the comparison assumes around a caption, counted with the
    // mnemonic shown.
    const int ownMeasure = QFontMetrics(second->font()).boundingRect(QRect(), Qt::TextShowMnemonic,
                                                                     QStringLiteral("&Reintentar")).width() + 8;
    QVERIFY2(ownMeasure < cached, qPrintable(QStringLiteral("%1 %2").arg(ownMeasure).arg(cached)));
    QCOMPARE(MsgDlgCaptionWidth(mbRetry), cached);
    // Although the second box's own font needs less room, its button is expected to use the width
    // cached by the first box.
    QCOMPARE(second->Button(mbRetry)->width(), cached);
}

// Two displays side by side: a box with no owner stands on the primary one, not across both,
// and a long line is measured against half of that display.
void TestMessageDlg::noOwnerCentresOnPrimaryDisplay()
{
    // The desktop spans 3200 pixels, and the primary display starts at x = 1280 and is 1920 wide,
    // so the desktop centre and the display centre differ.
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    sistema->Desktop = QSize(3200, 1080);
    sistema->Screen = QRect(1280, 0, 1920, 1080);
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));
    QRect frame;
    BoxDriver driver([&](TMessageForm *aBox) {
        frame = aBox->frameGeometry();
        aBox->Button(mbOK)->click();
    });
    WarningDlgSp(nullptr, QStringLiteral("En la pantalla principal"));
    // The expected centre is the middle of the primary display, 1280 + 960 by 540, and not the
    // middle of the 3200-pixel desktop.
    QVERIFY2((frame.center() - QPoint(1280 + 960, 540)).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(frame.center().x()).arg(frame.center().y())));

    // A box created without being executed must also be placed inside the primary display
    // rectangle.
    auto box = CreateMessageDialogSp(nullptr, QStringLiteral("x"), mtWarning, QString(), {mbOK}, mbOK, mbOK);
    QVERIFY(QRect(1280, 0, 1920, 1080).contains(box->geometry()));
}

// A value of -1 for an edge leaves it to the box. Any value of 0 or above is taken as the frame's
// own edge.
void TestMessageDlg::explicitPosition_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("both edges") << 40 << 70;
    QTest::newRow("left edge only") << 40 << -1;
    QTest::newRow("top edge only") << -1 << 70;
}

// A given edge is taken as it is; the other one centres the box on the screen, not on its owner.
void TestMessageDlg::explicitPosition()
{
    // The form at 100,100 is a shown owner, but the free edge must still come out centred on the
    // default 1920 by 1080 display, not on the form.
    QFETCH(int, x);
    QFETCH(int, y);
    TvlrForm form;
    form.setGeometry(100, 100, 300, 200);
    form.show();
    QRect frame;
    BoxDriver driver([&](TMessageForm *aBox) {
        frame = aBox->frameGeometry();
        aBox->Button(mbOK)->click();
    });
    MessageDlgPosHelpSp(&form, QStringLiteral("Aquí"), mtWarning, QString(), {mbOK}, mbOK, mbOK, 0, x, y,
                        QString());
    QCOMPARE(frame.left(), x >= 0 ? x : 960 - frame.width() / 2);
    QCOMPARE(frame.top(), y >= 0 ? y : 540 - frame.height() / 2);
}

void TestMessageDlg::rightToLeftKeepsImageInside()
{
    // The direction is set for the whole application and is put back straight after the dialog
    // returns, before any check, so a failure cannot leave later tests right to left.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QRect image;
    QRect label;
    int clientWidth = 0;
    BoxDriver driver([&](TMessageForm *aBox) {
        image = aBox->Image->geometry();
        label = aBox->Message->geometry();
        clientWidth = aBox->width();
        aBox->Button(mbOK)->click();
    });
    WarningDlgSp(nullptr, QStringLiteral("Texto de derecha a izquierda"));
    QApplication::setLayoutDirection(Qt::LeftToRight);
    // In right-to-left layout, the image is expected to sit to the right of the label, ending 8
    // pixels inside the right edge of the client.
    QVERIFY(image.left() > label.right());
    QCOMPARE(clientWidth, image.x() + image.width() + 8);
}

// QTEST_MAIN builds the application and accepts test function names as arguments. The subprocess
// in captionWidthCacheSurvivesFontChange depends on this.
QTEST_MAIN(TestMessageDlg)
#include "tst_messagedlg.moc"
