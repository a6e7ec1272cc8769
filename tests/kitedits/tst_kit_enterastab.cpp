/*
 * Qt Test cases for the kit's enter-as-tab component and its button. Most cases build a TForm,
 * wait until the dialog is the active window so that focus is real, and send key or mouse clicks
 * through QTest. They then check where focus went and how many clicked signals a QSignalSpy
 * counted. Data-driven cases read their rows from the matching _data method through QFETCH. The
 * component is only ever created as a child of the form, and the cases expect it to act on its
 * parent's keys without becoming visible or focusable.
 */
#include "ButtonVlr.h"
#include "DBComboBoxVlr.h"
#include "EnterAsTabVlr.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A dialog like the template's: two fields, a memo, a default "Aceptar" and a "Cancelar".
struct TForm
{
    // Declared first so that it is built before the members below, which use it as their parent;
    // when it is destroyed it deletes them as Qt children.
    QDialog Dialog;
    // Creation order is Qt's default tab order, so Tab from Edit1 reaches Edit2; the enterInAField
    // rows depend on that order.
    QLineEdit *Edit1 = new QLineEdit(&Dialog);
    QLineEdit *Edit2 = new QLineEdit(&Dialog);
    QPlainTextEdit *Memo = new QPlainTextEdit(&Dialog);
    TvlrButton *Aceptar = new TvlrButton("&Aceptar", &Dialog);
    TvlrButton *Cancelar = new TvlrButton("Cancelar", &Dialog);
    // Created last and never added to the layout; the cases below expect it to stay hidden.
    TvlrEnterAsTab *EnterAsTab = new TvlrEnterAsTab(&Dialog);

    TForm()
    {
        auto *layout = new QVBoxLayout(&Dialog);
        for (QWidget *widget : std::initializer_list<QWidget *>{Edit1, Edit2, Memo, Aceptar, Cancelar})
            layout->addWidget(widget);
        // Makes Aceptar the button QDialog presses on Return when no one else takes the key; only
        // the switched-off row expects that click.
        Aceptar->setDefault(true);
        // Shown non-modally so the test keeps control and can drive keys itself.
        Dialog.show();
    }
};

} // namespace

class TstKitEnterAsTab : public QObject
{
    Q_OBJECT

private slots:
    void enterInAField_data();
    void enterInAField();
    void enterLeavesComboBoxes_data();
    void enterLeavesComboBoxes();
    void enterOnFocusedButtonPressesIt();
    void memoKeepsEnter();
    void componentIsNeverSeen();
    void buttonDefaults();
    void modalResultAndCancelButton();
    void formKeysFollowANewParent();
    void actionDrivesButton();
};

void TstKitEnterAsTab::enterInAField_data()
{
    // Keys and modifiers are stored as int and cast back in enterInAField.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("enterAsTab");
    // Widgets are coded as numbers: 1 means Edit1 and 2 means Edit2; accepted is the number of
    // clicks expected on Aceptar.
    QTest::addColumn<int>("focusAfter");
    QTest::addColumn<int>("accepted");

    // Focus positions: 1 = Edit1, 2 = Edit2.
    QTest::newRow("enter moves on") << 1 << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 2 << 0;
    // Enter on the keypad arrives as Key_Enter with KeypadModifier and is expected to act as
    // Return does.
    QTest::newRow("keypad enter moves on") << 1 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 2 << 0;
    QTest::newRow("shift+enter moves back") << 2 << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << 1 << 0;
    // With Ctrl held, focus stays on Edit1 and Aceptar gets no click, so the key neither moves
    // focus nor reaches the default button.
    QTest::newRow("ctrl+enter is swallowed") << 1 << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << 1 << 0;
    // With the component switched off, Return falls through to the dialog: focus stays put and
    // Aceptar is clicked once.
    QTest::newRow("switched off: default button") << 1 << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 1 << 1;
}

void TstKitEnterAsTab::enterInAField()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, enterAsTab);
    QFETCH(int, focusAfter);
    QFETCH(int, accepted);

    TForm form;
    // Focus only takes effect in the active window, so setFocus before this point could be
    // ignored.
    QVERIFY(QTest::qWaitForWindowActive(&form.Dialog));
    // Applied before any key is sent, so each row runs with its own setting.
    form.EnterAsTab->SetEnterAsTab(enterAsTab);
    QSignalSpy aceptar(form.Aceptar, &QPushButton::clicked);
    QLineEdit *startEdit = start == 1 ? form.Edit1 : form.Edit2;
    startEdit->setFocus();
    // QTRY_COMPARE polls the event loop, because the focus change may not be applied at once.
    QTRY_COMPARE(QApplication::focusWidget(), startEdit);

    QTest::keyClick(startEdit, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));

    // Checked right after the click with no wait, so the focus move has to finish while the key
    // event is handled.
    QCOMPARE(QApplication::focusWidget(), focusAfter == 1 ? form.Edit1 : form.Edit2);
    QCOMPARE(aceptar.count(), accepted);
}

void TstKitEnterAsTab::enterLeavesComboBoxes_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("readOnly");

    // The style travels as an int and is cast back to TComboBoxStyle in the test.
    QTest::newRow("list") << int(TvlrDBComboBox::csDropDownList) << false;
    QTest::newRow("free text") << int(TvlrDBComboBox::csDropDown) << false;
    QTest::newRow("read-only list") << int(TvlrDBComboBox::csDropDownList) << true;
}

void TstKitEnterAsTab::enterLeavesComboBoxes()
{
    QFETCH(int, style);
    QFETCH(bool, readOnly);

    TForm form;
    auto *combo = new TvlrDBComboBox(&form.Dialog);
    combo->SetStyle(static_cast<TvlrDBComboBox::TComboBoxStyle>(style));
    combo->addItems({"Local", "Remota"});
    combo->SetReadOnly(readOnly);
    form.Dialog.layout()->addWidget(combo);
    // Makes Edit2 the next widget after the combo. Without this call the combo, created last,
    // would be followed by Edit1, the first widget in the chain.
    QWidget::setTabOrder(combo, form.Edit2);
    QVERIFY(QTest::qWaitForWindowActive(&form.Dialog));
    QSignalSpy aceptar(form.Aceptar, &QPushButton::clicked);
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    QTest::keyClick(combo, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.Edit2);
    QCOMPARE(aceptar.count(), 0);
    // An editable QComboBox normally adds its text as an item on Return; the unchanged count of 2
    // shows the key never got there.
    QCOMPARE(combo->count(), 2);
}

void TstKitEnterAsTab::enterOnFocusedButtonPressesIt()
{
    TForm form;
    QVERIFY(QTest::qWaitForWindowActive(&form.Dialog));
    QSignalSpy aceptar(form.Aceptar, &QPushButton::clicked);
    QSignalSpy cancelar(form.Cancelar, &QPushButton::clicked);
    form.Cancelar->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.Cancelar);
    // Return on the focused Cancelar is expected to click Cancelar and not the default Aceptar.
    QTest::keyClick(form.Cancelar, Qt::Key_Return);
    QCOMPARE(cancelar.count(), 1);
    QCOMPARE(aceptar.count(), 0);

    // Outside a dialog too: the kit button presses itself.
    QWidget plain;
    // There is no QDialog here to press a button on Return, so the expected click can only come
    // from the kit button and the component.
    auto *button = new TvlrButton("&Eliminar...", &plain);
    new TvlrEnterAsTab(&plain);
    plain.show();
    QVERIFY(QTest::qWaitForWindowActive(&plain));
    button->setFocus();
    QSignalSpy eliminar(button, &QPushButton::clicked);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(eliminar.count(), 1);
}

void TstKitEnterAsTab::memoKeepsEnter()
{
    TForm form;
    QVERIFY(QTest::qWaitForWindowActive(&form.Dialog));
    form.Memo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.Memo);
    QTest::keyClicks(form.Memo, "a");
    QTest::keyClick(form.Memo, Qt::Key_Return);
    QTest::keyClicks(form.Memo, "b");
    // Return in the memo has to reach the editor as a newline, leaving focus on it and the dialog
    // open.
    QCOMPARE(form.Memo->toPlainText(), QString("a\nb"));
    QCOMPARE(QApplication::focusWidget(), form.Memo);
    QVERIFY(form.Dialog.isVisible());
}

void TstKitEnterAsTab::componentIsNeverSeen()
{
    TForm form;
    QVERIFY(QTest::qWaitForWindowActive(&form.Dialog));
    QVERIFY(!form.EnterAsTab->isVisible());
    QVERIFY(!form.EnterAsTab->isEnabled());
    QCOMPARE(form.EnterAsTab->focusPolicy(), Qt::NoFocus);
    // The component publishes EnterAsTab as a Qt property, and it is expected to be true by
    // default.
    QCOMPARE(form.EnterAsTab->property("EnterAsTab").toBool(), true);
    // Tabbing through the whole form never lands on it.
    form.Edit1->setFocus();
    // Eight Tabs is more than the five focusable widgets, so the focus chain wraps round at least
    // once.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != form.EnterAsTab);
    }
}

void TstKitEnterAsTab::buttonDefaults()
{
    QWidget form;
    TvlrButton button(&form);
    QCOMPARE(button.size(), QSize(75, 22));
    QCOMPARE(button.property("PopupMenuStd").toBool(), true);
    QCOMPARE(button.property("PopupMenuCtx").toBool(), true);
    // QObject::setProperty returns true only for declared properties, so these checks also prove
    // that both names are Q_PROPERTYs.
    QVERIFY(button.setProperty("PopupMenuCtx", false));
    QCOMPARE(button.PopupMenuCtx(), false);
    QVERIFY(button.setProperty("HelpContext", 1001));
    QCOMPARE(button.HelpContext(), 1001);
}

void TstKitEnterAsTab::modalResultAndCancelButton()
{
    {
        TForm form;
        QVERIFY(QTest::qWaitForWindowActive(&form.Dialog));
        // Clicking a button with a modal result is expected to close the dialog and leave that
        // value in result().
        form.Aceptar->SetModalResult(1);
        QTest::mouseClick(form.Aceptar, Qt::LeftButton);
        QVERIFY(!form.Dialog.isVisible());
        QCOMPARE(form.Dialog.result(), 1);
    }
    {
        // Esc in a field presses the cancel button, whose handler runs.
        TForm form;
        QVERIFY(QTest::qWaitForWindowActive(&form.Dialog));
        // Esc has to click the cancel button, so its clicked handler runs, and the button's modal
        // result 2 then becomes the dialog's result.
        form.Cancelar->SetCancel(true);
        form.Cancelar->SetModalResult(2);
        QSignalSpy cancelar(form.Cancelar, &QPushButton::clicked);
        form.Edit1->setFocus();
        QTest::keyClick(form.Edit1, Qt::Key_Escape);
        QCOMPARE(cancelar.count(), 1);
        QCOMPARE(form.Dialog.result(), 2);
    }
}

// Made before their form and placed on it later, the component and a cancel button see the form's
// keys; taken off it, they no longer do.
void TstKitEnterAsTab::formKeysFollowANewParent()
{
    QDialog dialog;
    auto *edit1 = new QLineEdit(&dialog);
    auto *edit2 = new QLineEdit(&dialog);
    auto *aceptar = new TvlrButton("&Aceptar", &dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit1);
    layout->addWidget(edit2);
    layout->addWidget(aceptar);
    aceptar->setDefault(true);
    // Both are made without a parent, so nothing can be set up at construction time; the keys must
    // follow from the setParent calls below.
    auto *enterAsTab = new TvlrEnterAsTab;
    auto *cancelar = new TvlrButton("Cancelar");
    cancelar->SetCancel(true);
    enterAsTab->setParent(&dialog);
    cancelar->setParent(&dialog);
    layout->addWidget(cancelar);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy aceptado(aceptar, &QPushButton::clicked);
    QSignalSpy cancelado(cancelar, &QPushButton::clicked);

    edit1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit1);
    QTest::keyClick(edit1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), edit2);
    QCOMPARE(aceptado.count(), 0);
    QTest::keyClick(edit2, Qt::Key_Escape);
    QCOMPARE(cancelado.count(), 1);

    // Moved to a widget of their own, they leave the dialog's keys to the dialog.
    QWidget elsewhere;
    // Both pieces leave the dialog for a widget that is never shown. Return must then reach the
    // default Aceptar, bringing its count from 0 to 1, and the cancel count must stay at 1.
    enterAsTab->setParent(&elsewhere);
    cancelar->setParent(&elsewhere);
    // Shown again and waited for, so that the dialog is active before focus is set once more.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit1);
    QTest::keyClick(edit1, Qt::Key_Return);
    QCOMPARE(aceptado.count(), 1);
    QCOMPARE(cancelado.count(), 1);
}

void TstKitEnterAsTab::actionDrivesButton()
{
    QWidget form;
    QAction aceptar("&Aceptar", &form);
    TvlrButton button(&form);
    // The button takes the action's text and then follows its enabled state; a click on the button
    // triggers the action once.
    button.SetAction(&aceptar);
    QCOMPARE(button.text(), QString("&Aceptar"));
    QSignalSpy triggered(&aceptar, &QAction::triggered);
    aceptar.setEnabled(false);
    QVERIFY(!button.isEnabled());
    aceptar.setEnabled(true);
    button.click();
    QCOMPARE(triggered.count(), 1);
}

// QTEST_MAIN provides main and the QApplication; the moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TstKitEnterAsTab)
#include "tst_kit_enterastab.moc"
