/*
 * Qt Test cases for the kit's data-aware combo box. Each case builds a fresh TFixture, and may
 * bind it to the one-row in-memory dataset. It then focuses the box and drives it with simulated
 * keys, mouse, wheel, clipboard, input-method and context-menu events. Assertions read back the
 * box's index and text, the dataset state (dsBrowse or dsEdit), the data link's modified flag and,
 * after Post, the stored TIPO value. Focus is always checked with QVERIFY before keys are sent, so
 * a window that never activates fails the case instead of giving misleading results.
 */
#include "DBComboBoxVlr.h"
#include "DataSetMemVlr.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A shown form with a kit combo box ("Local", "Remota") between two plain fields, and a dataset
// whose TIPO field the box can be bound to.
struct TFixture
{
    // One string column TIPO of width 10 holding a single row "Local"; that width is the limit
    // freeTextKeepsToTheFieldSize expects a bound free-text box to enforce.
    TMemDataSet Data;
    // Connects Data to the box only once Bind is called; until then the box runs unbound.
    TDataSource Source;
    QWidget Form;
    // Before and After, like Combo, are owned by Form through their parent and give Tab a
    // neighbour on each side of the box.
    QLineEdit *Before = new QLineEdit(&Form);
    TvlrDBComboBox *Combo = new TvlrDBComboBox(&Form);
    QLineEdit *After = new QLineEdit(&Form);

    // Defaults to the list-only style, so cases that need free text pass csDropDown. The dataset
    // is opened before anything is bound, so the box starts unbound at index 0.
    explicit TFixture(TvlrDBComboBox::TComboBoxStyle aStyle = TvlrDBComboBox::csDropDownList)
    {
        Data.AddField("TIPO", ftString, 10);
        Data.SetRows({{"Local"}});
        Data.Open();
        Source.SetDataSet(&Data);
        Combo->SetStyle(aStyle);
        Combo->addItems({"Local", "Remota"});
        Combo->setCurrentIndex(0);
        auto *layout = new QVBoxLayout(&Form);
        layout->addWidget(Before);
        layout->addWidget(Combo);
        layout->addWidget(After);
        // Showing the form lets it become the active window, which Focus and every popup check
        // depend on.
        Form.show();
    }

    // Data source first, then field name; after this the box shows the current record's "Local" at
    // index 0, as homeEndInBoundBoxChangesTheField checks.
    void Bind()
    {
        Combo->SetDataSource(&Source);
        Combo->SetDataField("TIPO");
    }

    // Returns false if the window never activates or the widget never gains focus within
    // qWaitFor's default timeout, which is why callers wrap it in QVERIFY.
    bool Focus(QWidget *aWidget)
    {
        aWidget->setFocus();
        return QTest::qWaitForWindowActive(&Form) && QTest::qWaitFor([&] { return aWidget->hasFocus(); });
    }
};

} // namespace

// QTest runs the private slots as cases; each *_data slot supplies the rows for the slot of the
// same name without the suffix.
class TstKitDBComboBox : public QObject
{
    Q_OBJECT

private slots:
    void homeEndKeys_data();
    void homeEndKeys();
    void homeEndSwitchedOffMovesTheCaret();
    void homeEndInBoundBoxChangesTheField();
    void f4TogglesAndKeepsHighlight();
    void arrowsInOpenListTakeTheEntry();
    void readOnlyRefusesEveryChange();
    void pasteMatching_data();
    void pasteMatching();
    void ctrlWithSymbolDoesNotStartEditing();
    void altWithLetterTypesNothing();
    void inputMethodCommitStartsEditing();
    void freeTextKeepsToTheFieldSize_data();
    void freeTextKeepsToTheFieldSize();
    void noMenuOverOpenList();
    void etiquetaColourAndDropWidth();
};

void TstKitDBComboBox::homeEndKeys_data()
{
    // The key column is an int so a row can hold a Qt::Key; start and expected are 0 for the first
    // entry and 1 for the last.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");

    QTest::newRow("End") << 0 << int(Qt::Key_End) << 1;
    QTest::newRow("Home") << 1 << int(Qt::Key_Home) << 0;
    QTest::newRow("PageDown") << 0 << int(Qt::Key_PageDown) << 1;
    QTest::newRow("PageUp") << 1 << int(Qt::Key_PageUp) << 0;
}

void TstKitDBComboBox::homeEndKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);

    TFixture fixture;
    fixture.Combo->addItem("Tercera"); // the last entry is not simply the next one
    QVERIFY(fixture.Focus(fixture.Combo));
    // With three entries, 1 maps to index 2; the "Home" row starts at 2 and expects 0, showing
    // Home jumps to the first entry rather than one step back.
    fixture.Combo->setCurrentIndex(start == 1 ? 2 : 0);
    QTest::keyClick(fixture.Combo, static_cast<Qt::Key>(key));
    QCOMPARE(fixture.Combo->currentIndex(), expected == 1 ? 2 : 0);
}

void TstKitDBComboBox::homeEndSwitchedOffMovesTheCaret()
{
    TFixture fixture(TvlrDBComboBox::csDropDown);
    // With Home/End handling off, those keys must reach the line edit instead of changing the
    // entry.
    fixture.Combo->SetUseHomeEndKeys(false);
    fixture.Combo->setCurrentIndex(1);
    QVERIFY(fixture.Focus(fixture.Combo));
    // The caret starts after the six characters of "Remota", so Home must bring it to 0 and End
    // back to 6.
    fixture.Combo->lineEdit()->end(false);
    QTest::keyClick(fixture.Combo, Qt::Key_Home);
    QCOMPARE(fixture.Combo->currentIndex(), 1);
    QCOMPARE(fixture.Combo->lineEdit()->cursorPosition(), 0);
    QTest::keyClick(fixture.Combo, Qt::Key_End);
    QCOMPARE(fixture.Combo->currentIndex(), 1);
    QCOMPARE(fixture.Combo->lineEdit()->cursorPosition(), 6);

    // Switched on, the same keys take entries and select the whole text.
    fixture.Combo->SetUseHomeEndKeys(true);
    // From "Remota", Home now takes entry 0 and leaves the whole text selected.
    QTest::keyClick(fixture.Combo, Qt::Key_Home);
    QCOMPARE(fixture.Combo->currentText(), QString("Local"));
    QCOMPARE(fixture.Combo->lineEdit()->selectedText(), QString("Local"));
}

void TstKitDBComboBox::homeEndInBoundBoxChangesTheField()
{
    TFixture fixture;
    fixture.Bind();
    QCOMPARE(fixture.Combo->currentIndex(), 0);
    QVERIFY(fixture.Focus(fixture.Combo));
    QTest::keyClick(fixture.Combo, Qt::Key_End);
    QCOMPARE(fixture.Combo->currentText(), QString("Remota"));
    // Changing the entry of a bound box puts the dataset into editing; only Post writes the value
    // to TIPO.
    QCOMPARE(fixture.Data.State(), dsEdit);
    fixture.Data.Post();
    QCOMPARE(fixture.Data.FieldByName("TIPO")->AsString(), QString("Remota"));

    // Closing the dataset empties the box; opening it shows the record again.
    fixture.Data.Close();
    // Index -1 is the empty box with no current entry.
    QCOMPARE(fixture.Combo->currentIndex(), -1);
    fixture.Data.Open();
    QCOMPARE(fixture.Combo->currentText(), QString("Remota"));
}

void TstKitDBComboBox::f4TogglesAndKeepsHighlight()
{
    TFixture fixture;
    QVERIFY(fixture.Focus(fixture.Combo));
    QTest::keyClick(fixture.Combo, Qt::Key_F4);
    // QTRY_VERIFY polls because the popup opens through the event loop.
    QTRY_VERIFY(fixture.Combo->DroppedDown());
    // The mouse moves the highlight without taking the entry.
    QAbstractItemView *list = fixture.Combo->view();
    // Moving the view's current row stands in for hovering: the box keeps index 0 until F4 on the
    // list closes it and takes row 1.
    list->setCurrentIndex(list->model()->index(1, 0));
    QCOMPARE(fixture.Combo->currentIndex(), 0);
    QTest::keyClick(list, Qt::Key_F4);
    QTRY_VERIFY(!fixture.Combo->DroppedDown());
    QCOMPARE(fixture.Combo->currentIndex(), 1);
}

void TstKitDBComboBox::arrowsInOpenListTakeTheEntry()
{
    TFixture fixture;
    fixture.Bind();
    QVERIFY(fixture.Focus(fixture.Combo));
    fixture.Combo->showPopup();
    QTRY_VERIFY(fixture.Combo->DroppedDown());
    QAbstractItemView *list = fixture.Combo->view();

    // Unlike the highlight above, Down in the open list takes the entry at once, keeps the list
    // open and starts editing the record.
    QTest::keyClick(list, Qt::Key_Down);
    QVERIFY(fixture.Combo->DroppedDown());
    QCOMPARE(fixture.Combo->currentText(), QString("Remota"));
    QCOMPARE(fixture.Data.State(), dsEdit);
    QVERIFY(fixture.Combo->DataLink()->IsModified());

    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(fixture.Combo->currentText(), QString("Local"));
    // End in the open list goes to the last row, and the view's highlight follows to row 1.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(fixture.Combo->currentText(), QString("Remota"));
    QCOMPARE(list->currentIndex().row(), 1);

    // Esc closes the list; what the arrows took stays.
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!fixture.Combo->DroppedDown());
    QCOMPARE(fixture.Combo->currentText(), QString("Remota"));
    // Posting proves the arrow-taken value reached the record, not just the box.
    fixture.Data.Post();
    QCOMPARE(fixture.Data.FieldByName("TIPO")->AsString(), QString("Remota"));
}

void TstKitDBComboBox::readOnlyRefusesEveryChange()
{
    TFixture fixture;
    // SetNoEditable also reports ReadOnly, and a read-only box paints its base with the Button
    // colour.
    fixture.Combo->SetNoEditable(true);
    QVERIFY(fixture.Combo->ReadOnly());
    QCOMPARE(fixture.Combo->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    QVERIFY(fixture.Focus(fixture.Combo));

    // F4, Alt+Down and a click are the three ways tried to open the list; none may succeed.
    QTest::keyClick(fixture.Combo, Qt::Key_F4);
    QTest::keyClick(fixture.Combo, Qt::Key_Down, Qt::AltModifier);
    QTest::mouseClick(fixture.Combo, Qt::LeftButton);
    QVERIFY(!fixture.Combo->DroppedDown());

    // Every other change path is then tried in turn: a typed letter, End, Down, one wheel notch,
    // Ctrl+V and a direct paste(). Index 0 must survive all of them.
    QTest::keyClicks(fixture.Combo, "R");
    QTest::keyClick(fixture.Combo, Qt::Key_End);
    QTest::keyClick(fixture.Combo, Qt::Key_Down);
    // Local and global position, no pixel delta, an angle delta of (0, -120) for one notch
    // downward, no buttons or modifiers, and not inverted.
    QWheelEvent wheel(QPointF(5, 5), fixture.Combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(fixture.Combo, &wheel);
    QGuiApplication::clipboard()->setText("Remota");
    QTest::keyClick(fixture.Combo, Qt::Key_V, Qt::ControlModifier);
    fixture.Combo->paste();
    QCOMPARE(fixture.Combo->currentIndex(), 0);

    // The form still gets its keys: Tab leaves the box.
    QTest::keyClick(fixture.Combo, Qt::Key_Tab);
    QVERIFY(fixture.After->hasFocus());

    // A read-only free-text box refuses typing and clipboard changes too.
    TFixture free(TvlrDBComboBox::csDropDown);
    free.Combo->SetReadOnly(true);
    QVERIFY(free.Focus(free.Combo));
    QTest::keyClicks(free.Combo, "xyz");
    // With all text selected, cut, paste and undo would each change it if they were let through.
    free.Combo->lineEdit()->selectAll();
    QTest::keyClick(free.Combo, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(free.Combo, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(free.Combo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(free.Combo->currentText(), QString("Local"));
}

void TstKitDBComboBox::pasteMatching_data()
{
    QTest::addColumn<bool>("freeText");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<QString>("expectedText");

    // Matching ignores case and takes the entry's own spelling. A list-only box keeps its previous
    // entry on no match, while free text keeps the pasted text with index -1.
    QTest::newRow("list: entry in other case") << false << "rEMOTA" << 1 << "Remota";
    QTest::newRow("list: no entry keeps the previous") << false << "Lejana" << 0 << "Local";
    QTest::newRow("free text: entry in other case") << true << "REMOTA" << 1 << "Remota";
    QTest::newRow("free text: other text stays") << true << "srv01" << -1 << "srv01";
}

void TstKitDBComboBox::pasteMatching()
{
    QFETCH(bool, freeText);
    QFETCH(QString, clipboard);
    QFETCH(int, expectedIndex);
    QFETCH(QString, expectedText);

    TFixture fixture(freeText ? TvlrDBComboBox::csDropDown : TvlrDBComboBox::csDropDownList);
    fixture.Bind();
    QVERIFY(fixture.Focus(fixture.Combo));
    // Selecting all makes the paste replace "Local" instead of being inserted into it.
    if (freeText)
        fixture.Combo->lineEdit()->selectAll();
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keyClick(fixture.Combo, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(fixture.Combo->currentIndex(), expectedIndex);
    QCOMPARE(fixture.Combo->currentText(), expectedText);
    // Every row, including the one that keeps "Local", expects the data link marked modified, and
    // Post then stores expectedText.
    QVERIFY(fixture.Combo->DataLink()->IsModified());
    if (freeText)
        QCOMPARE(fixture.Combo->lineEdit()->selectedText(), expectedText);
    fixture.Data.Post();
    QCOMPARE(fixture.Data.FieldByName("TIPO")->AsString(), expectedText);
}

// A control shortcut types nothing into a free-text box, so the record stays as it is.
void TstKitDBComboBox::ctrlWithSymbolDoesNotStartEditing()
{
    TFixture fixture(TvlrDBComboBox::csDropDown);
    fixture.Bind();
    QVERIFY(fixture.Focus(fixture.Combo));
    // Ctrl+Minus and Ctrl+Shift+Plus carry symbol text but must be treated as shortcuts, not
    // typing.
    QTest::keyClick(fixture.Combo, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(fixture.Combo, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(fixture.Combo->currentText(), QString("Local"));
    QCOMPARE(fixture.Data.State(), dsBrowse);

    // Typing does.
    fixture.Combo->lineEdit()->end(false);
    QTest::keyClicks(fixture.Combo, "-");
    QCOMPARE(fixture.Combo->currentText(), QString("Local-"));
    QCOMPARE(fixture.Data.State(), dsEdit);
}

// Alt+S whose server box is disabled reaches the box: it types nothing over the selected text.
void TstKitDBComboBox::altWithLetterTypesNothing()
{
    TFixture fixture(TvlrDBComboBox::csDropDown);
    fixture.Bind();
    // The "&Servidor" mnemonic gives Alt+S to the buddy box. Both are disabled so the shortcut has
    // no target and the key reaches the kit box.
    auto *label = new QLabel(QStringLiteral("&Servidor"), &fixture.Form);
    auto *servidor = new QComboBox(&fixture.Form);
    label->setBuddy(servidor);
    servidor->setEnabled(false);
    label->setEnabled(false);
    fixture.Form.layout()->addWidget(label);
    fixture.Form.layout()->addWidget(servidor);
    label->show();
    servidor->show();
    QVERIFY(fixture.Focus(fixture.Combo));
    fixture.Combo->lineEdit()->selectAll();
    QTest::keyClick(fixture.Combo, Qt::Key_S, Qt::AltModifier);
    // Alt+Shift+R matches no mnemonic on the form at all.
    QTest::keyClick(fixture.Combo, Qt::Key_R, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(fixture.Combo->currentText(), QString("Local"));
    QCOMPARE(fixture.Combo->lineEdit()->selectedText(), QString("Local"));
    QCOMPARE(fixture.Data.State(), dsBrowse);
}

// Text an input method commits is typing like any other: it puts the record into editing and
// stays in the box.
void TstKitDBComboBox::inputMethodCommitStartsEditing()
{
    TFixture fixture(TvlrDBComboBox::csDropDown);
    fixture.Bind();
    QVERIFY(fixture.Focus(fixture.Combo));
    fixture.Combo->lineEdit()->end(false);
    // A commit-only event with commit string "es" and no preedit; with the caret at the end, the
    // text becomes "Locales".
    QInputMethodEvent commit;
    commit.setCommitString("es");
    QApplication::sendEvent(fixture.Combo, &commit);
    // The one-millisecond wait lets any events posted by the commit run before the checks.
    QTest::qWait(1);
    QCOMPARE(fixture.Combo->currentText(), QString("Locales"));
    QCOMPARE(fixture.Data.State(), dsEdit);
    QVERIFY(fixture.Combo->DataLink()->IsModified());
    fixture.Data.Post();
    QCOMPARE(fixture.Data.FieldByName("TIPO")->AsString(), QString("Locales"));

    // A read-only box takes nothing from an input method either.
    fixture.Combo->SetReadOnly(true);
    QApplication::sendEvent(fixture.Combo, &commit);
    QTest::qWait(1);
    QCOMPARE(fixture.Combo->currentText(), QString("Locales"));
    QCOMPARE(fixture.Data.State(), dsBrowse);
}

void TstKitDBComboBox::freeTextKeepsToTheFieldSize_data()
{
    QTest::addColumn<bool>("paste");
    QTest::newRow("typed") << false;
    QTest::newRow("pasted") << true;
}

// A free-text box bound to a string field takes no more characters than the field holds, as the
// kit edit does, and the field gets what the box shows.
void TstKitDBComboBox::freeTextKeepsToTheFieldSize()
{
    QFETCH(bool, paste);
    // Sixteen characters against a field width of 10, so both rows expect only the first ten,
    // "servidor-r".
    const QString sixteen = "servidor-remoto1";

    TFixture fixture(TvlrDBComboBox::csDropDown);
    fixture.Bind();
    QVERIFY(fixture.Focus(fixture.Combo));
    fixture.Combo->lineEdit()->selectAll();
    if (paste) {
        QGuiApplication::clipboard()->setText(sixteen);
        QTest::keyClick(fixture.Combo, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(fixture.Combo, sixteen);
    }
    QCOMPARE(fixture.Combo->currentText(), QString("servidor-r"));
    // Tab must still leave the box after the limit cut the text.
    QTest::keyClick(fixture.Combo, Qt::Key_Tab);
    QVERIFY(fixture.After->hasFocus());
    fixture.Data.Post();
    QCOMPARE(fixture.Data.FieldByName("TIPO")->AsString(), QString("servidor-r"));

    // Unbound, the box has no limit of its own.
    fixture.Combo->SetDataSource(nullptr);
    fixture.Combo->setEditText(sixteen);
    QCOMPARE(fixture.Combo->currentText(), sixteen);
}

void TstKitDBComboBox::noMenuOverOpenList()
{
    TFixture fixture(TvlrDBComboBox::csDropDown);
    QVERIFY(fixture.Focus(fixture.Combo));
    fixture.Combo->showPopup();
    QTRY_VERIFY(fixture.Combo->DroppedDown());
    // The list is recorded as the active popup; after context-menu events on the box, its line
    // edit and the view, it must still be active, so no menu opened over it.
    QWidget *list = QApplication::activePopupWidget();
    QContextMenuEvent onBox(QContextMenuEvent::Mouse, QPoint(3, 3), fixture.Combo->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(fixture.Combo, &onBox);
    QContextMenuEvent onText(QContextMenuEvent::Mouse, QPoint(3, 3), fixture.Combo->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(fixture.Combo->lineEdit(), &onText);
    QContextMenuEvent onList(QContextMenuEvent::Mouse, QPoint(3, 3), fixture.Combo->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(fixture.Combo->view(), &onList);
    QCOMPARE(QApplication::activePopupWidget(), list);
    fixture.Combo->hidePopup();

    // Closed, the text's own menu pastes through the guard.
    QTRY_VERIFY(!fixture.Combo->DroppedDown());
    QGuiApplication::clipboard()->setText("remota");
    // A keyboard-reason request on the closed box's line edit must open a QMenu as the new active
    // popup.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(3, 3), fixture.Combo->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(fixture.Combo->lineEdit(), &request);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    fixture.Combo->lineEdit()->selectAll();
    // The menu's action named "edit-paste" pastes "remota" over the selection. Getting "Remota" at
    // index 1 shows menu pastes go through the same case-insensitive matching as Ctrl+V.
    menu->findChild<QAction *>("edit-paste")->trigger();
    // Closing the menu keeps it from staying the active popup for anything that runs after the
    // case.
    menu->close();
    QCOMPARE(fixture.Combo->currentText(), QString("Remota"));
    QCOMPARE(fixture.Combo->currentIndex(), 1);
}

void TstKitDBComboBox::etiquetaColourAndDropWidth()
{
    TFixture fixture;
    auto *label = new QLabel("&Servidor:", &fixture.Form);
    // The label's enabled state follows the box, and a disabled box paints its base with the
    // Button colour.
    fixture.Combo->SetEtiqueta(label);
    fixture.Combo->setEnabled(false);
    QVERIFY(!label->isEnabled());
    QCOMPARE(fixture.Combo->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    fixture.Combo->setEnabled(true);
    QVERIFY(label->isEnabled());
    QCOMPARE(fixture.Combo->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

    // Disabled while its form is disabled: once the form is enabled again, the label and the
    // colour show the box's own state.
    fixture.Form.setEnabled(false);
    fixture.Combo->setEnabled(false);
    fixture.Form.setEnabled(true);
    QVERIFY(!label->isEnabled());
    QCOMPARE(fixture.Combo->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    fixture.Combo->setEnabled(true);
    // Deleting the label must clear Etiqueta to nullptr, so later enable changes don't touch the
    // deleted label.
    delete label;
    QCOMPARE(fixture.Combo->Etiqueta(), nullptr);
    fixture.Combo->setEnabled(false);

    // At a fixed width of 209, the case expects a default drop-down width of 207. QTRY allows for
    // the resize being handled through events.
    fixture.Combo->setFixedWidth(209);
    QTRY_COMPARE(fixture.Combo->DropDownWidth(), 207);
    fixture.Combo->setEnabled(true);
    // A set width of 260 is checked as a minimum for the open list view, not an exact size.
    fixture.Combo->SetDropDownWidth(260);
    fixture.Combo->showPopup();
    QTRY_VERIFY(fixture.Combo->DroppedDown());
    QVERIFY(fixture.Combo->view()->width() >= 260);
    fixture.Combo->hidePopup();
    fixture.Combo->setEnabled(false);
    // Read through Qt's property system; these values are expected to be reachable under these
    // names and unchanged by the steps above.
    QCOMPARE(fixture.Combo->property("UseHomeEndKeys").toBool(), true);
    QCOMPARE(fixture.Combo->property("PopupMenuCtx").toBool(), true);
    QCOMPARE(fixture.Combo->property("Style").toInt(), int(TvlrDBComboBox::csDropDownList));
    QCOMPARE(fixture.Combo->property("ShowMatchText").toBool(), true);
}

// QTEST_MAIN supplies the QApplication that widgets and the clipboard need. The moc include is
// required because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstKitDBComboBox)
#include "tst_kit_dbcombobox.moc"
