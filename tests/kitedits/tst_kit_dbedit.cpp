/*
 * Qt Test cases for the data-aware kit line edit TvlrDBEdit, with a few for the plain TvlrEdit.
 * Each test builds a fresh TFixture, which is a shown form with the edit placed between two plain
 * line edits over a one-row in-memory dataset. It then binds the edit to one field and waits for
 * focus. It drives the edit with simulated keys, pastes, input-method commits or property changes,
 * and checks the edit's text, caret, selection, the KeyRejected signal count, the dataset state
 * and the stored field value. Each data-driven slot fetches with QFETCH the columns that its _data
 * function adds.
 */
#include "../support/KitTestSupport.h"
#include "DBEditVlr.h"
#include "DBEditVlrShared.h"
#include "DataSetMemVlr.h"
#include "EditVlr.h"
#include "VlrError.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A shown form with a kit edit between two plain fields, over a one-record dataset.
struct TFixture
{
    // Members are destroyed in reverse order, so Form and its child widgets go before Source and
    // Data, and the edit never outlives the source it is bound to.
    TMemDataSet Data;
    TDataSource Source;
    QWidget Form;
    // Default member initialisers run in declaration order, so Form already exists when its three
    // children are created. Creating them in this order also gives the default tab order Before,
    // Edit, After, which the Tab tests rely on.
    QLineEdit *Before = new QLineEdit(&Form);
    TvlrDBEdit *Edit = new TvlrDBEdit(&Form);
    QLineEdit *After = new QLineEdit(&Form);

    TFixture()
    {
        // One field of each integer and decimal type the key filter treats differently, plus a
        // 30-character string whose size is the bound edit's length limit.
        Data.AddField("ENTERO", ftInteger);
        Data.AddField("CORTO", ftSmallint);
        Data.AddField("PALABRA", ftWord);
        Data.AddField("GRANDE", ftLargeint);
        Data.AddField("REAL", ftFloat);
        Data.AddField("BCD", ftBCD);
        Data.AddField("MONEDA", ftCurrency);
        Data.AddField("NOMBRE", ftString, 30);
        // Values follow the field order above. Tests needing another starting value edit and post
        // the row before binding.
        Data.SetRows({{12, 12, 12, 12, 1.5, 1.5, 1.5, "Ana"}});
        Data.Open();
        Source.SetDataSet(&Data);
        auto *layout = new QVBoxLayout(&Form);
        layout->addWidget(Before);
        layout->addWidget(Edit);
        layout->addWidget(After);
        // Shown here so that Focus only has to wait for activation.
        Form.show();
    }

    void Bind(const QString &aField)
    {
        // Once bound, the edit shows the current record's value, which the tests read back through
        // text().
        Edit->SetDataSource(&Source);
        Edit->SetDataField(aField);
    }

    // Returns a bool instead of using QVERIFY, because that macro returns void on failure and so
    // cannot be used inside the bool-returning prepare lambda further down. qWaitFor gives up
    // after its default timeout.
    bool Focus(QWidget *aWidget)
    {
        aWidget->setFocus();
        return QTest::qWaitForWindowActive(&Form) && QTest::qWaitFor([&] { return aWidget->hasFocus(); });
    }
};

} // namespace

// QTest runs initTestCase first, then each slot, running a slot once per row of its _data
// function.
class TstKitDBEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void numericFilter_data();
    void numericFilter();
    void decimalSeparatorIsTheUsers_data();
    void decimalSeparatorIsTheUsers();
    void altWithLetterTypesNothing_data();
    void altWithLetterTypesNothing();
    void ctrlWithSymbolTypesNothing_data();
    void ctrlWithSymbolTypesNothing();
    void pasteInBoundNumber_data();
    void pasteInBoundNumber();
    void typingIntoRefusingDatasetIsTakenBack();
    void formLengthLimitAndFieldSize_data();
    void formLengthLimitAndFieldSize();
    void focusLossWritesTheField();
    void invalidTextOnFocusLossKeepsTheFocus();
    void noEditable();
    void etiquetaFollowsEnabledState();
    void capitalisation_data();
    void capitalisation();
    void inputMethodCommitIsTypedCharacterByCharacter_data();
    void inputMethodCommitIsTypedCharacterByCharacter();
    void publishedProperties();
    void assignedMenuReplacesOwnMenu();
};

// The test runs under a locale whose decimal separator is a point and under one whose separator is
// a comma; CTest says which through KORNEXA_TEST_DECIMAL_POINT, so a run cannot quietly fall back
// to the other.
void TstKitDBEdit::initTestCase()
{
    // An unset variable skips the check, so a local run under any locale still goes on.
    const QString wanted = qEnvironmentVariable("KORNEXA_TEST_DECIMAL_POINT");
    if (!wanted.isEmpty())
        QCOMPARE(QLocale::system().decimalPoint(), wanted);
}

void TstKitDBEdit::numericFilter_data()
{
    // Integer fields refuse plus, e, E and letters, and take one minus only at position 0. Float
    // and BCD refuse the same plus minus after a digit. Currency and string fields pass
    // everything.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");     // the field's value as text; empty for null
    QTest::addColumn<int>("caret");        // -1: the whole text selected
    QTest::addColumn<bool>("negatives");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");

    QTest::newRow("integer digit") << "ENTERO" << "12" << 2 << true << "5" << "125" << 0;
    QTest::newRow("integer plus") << "ENTERO" << "12" << 2 << true << "+" << "12" << 1;
    QTest::newRow("integer e") << "ENTERO" << "12" << 2 << true << "e" << "12" << 1;
    QTest::newRow("integer E") << "ENTERO" << "12" << 2 << true << "E" << "12" << 1;
    QTest::newRow("integer letter") << "ENTERO" << "12" << 2 << true << "a" << "12" << 1;
    QTest::newRow("minus at start") << "ENTERO" << "12" << 0 << true << "-" << "-12" << 0;
    QTest::newRow("minus after a digit") << "ENTERO" << "12" << 1 << true << "-" << "12" << 1;
    QTest::newRow("second minus") << "ENTERO" << "-12" << 0 << true << "-" << "-12" << 1;
    // A minus typed over a whole selection replaces "-12", so it lands at position 0 of an empty
    // text and is taken: result "-", no beep.
    QTest::newRow("minus over all text") << "ENTERO" << "-12" << -1 << true << "-" << "-" << 0;
    QTest::newRow("minus into null") << "ENTERO" << "" << 0 << true << "-" << "-" << 0;
    QTest::newRow("minus refused") << "ENTERO" << "12" << 0 << false << "-" << "12" << 1;
    // With AceptaNegativos off, the minus is refused even where it would replace all the text.
    QTest::newRow("minus refused over all text") << "ENTERO" << "12" << -1 << false << "-" << "12" << 1;
    QTest::newRow("smallint plus") << "CORTO" << "12" << 2 << true << "+" << "12" << 1;
    QTest::newRow("word minus at start") << "PALABRA" << "12" << 0 << true << "-" << "-12" << 0;
    QTest::newRow("large integer e") << "GRANDE" << "12" << 2 << true << "e" << "12" << 1;
    QTest::newRow("float e") << "REAL" << "1.5" << 3 << true << "e" << "1.5" << 1;
    QTest::newRow("float plus") << "REAL" << "1.5" << 3 << true << "+" << "1.5" << 1;
    QTest::newRow("bcd minus after digit") << "BCD" << "1.5" << 3 << true << "-" << "1.5" << 1;
    // Currency is left unfiltered, so "+" is appended after "1.5" without a beep.
    QTest::newRow("currency plus passes") << "MONEDA" << "1.5" << 3 << true << "+" << "1.5+" << 0;
    QTest::newRow("currency e passes") << "MONEDA" << "1.5" << 3 << true << "e" << "1.5e" << 0;
    QTest::newRow("string takes anything") << "NOMBRE" << "Ana" << 3 << true << "+e." << "Ana+e." << 0;
}

void TstKitDBEdit::numericFilter()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(bool, negatives);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, beeps);

    TFixture fixture;
    fixture.Data.Edit();
    // The value goes through the dataset before binding, so the edit's starting text comes from
    // the field.
    fixture.Data.FieldByName(field)->SetAsString(text);
    fixture.Data.Post();
    fixture.Bind(field);
    fixture.Edit->SetAceptaNegativos(negatives);
    QVERIFY(fixture.Focus(fixture.Edit));
    // Confirms the starting text, e.g. "1.5" for REAL, matches the row before keys are sent, so a
    // mismatch is not blamed on the filter.
    QCOMPARE(fixture.Edit->text(), text);
    if (caret < 0)
        fixture.Edit->selectAll();
    else
        fixture.Edit->setCursorPosition(caret);

    // Created after the setup, so only rejections of the typed keys are counted.
    QSignalSpy rejected(fixture.Edit, &TvlrDBEdit::KeyRejected);
    QTest::keyClicks(fixture.Edit, typed);
    QCOMPARE(fixture.Edit->text(), expected);
    QCOMPARE(rejected.count(), beeps);
    // Only when some key was taken, for instance "125" from "12", must the record be in editing
    // with a pending change.
    if (expected != text) {
        // An accepted key started editing the record and is a pending change of the field.
        QVERIFY(fixture.Edit->Editando());
        QVERIFY(fixture.Edit->DataLink()->IsModified());
    }
}

void TstKitDBEdit::decimalSeparatorIsTheUsers_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");     // the field's value, in the process format ("." point)
    QTest::addColumn<int>("caret");        // -1: the whole text selected
    QTest::addColumn<QString>("typed");    // "#" stands for the user's decimal separator
    QTest::addColumn<QString>("pointText");   // with "." as the user's separator
    QTest::addColumn<int>("pointBeeps");
    QTest::addColumn<QString>("commaText");   // with ","
    QTest::addColumn<int>("commaBeeps");

    // The key filter refuses a second user's separator; the field itself takes only the process
    // format's point. So under a comma locale the comma is refused by the field and a point is
    // left to the field, which takes it.
    QTest::newRow("integer, user's separator") << "ENTERO" << "12" << 2 << "#" << "12" << 1 << "12" << 1;
    QTest::newRow("integer, point") << "ENTERO" << "12" << 2 << "." << "12" << 1 << "12" << 1;
    // From "15" with the caret at the end: under a point locale the point is taken, giving "15.".
    // Under a comma locale the key filter passes the comma but the field refuses it, so the text
    // stays "15" with one beep.
    QTest::newRow("float, user's separator") << "REAL" << "15" << 2 << "#" << "15." << 0 << "15" << 1;
    QTest::newRow("float, second user's separator") << "REAL" << "1.5" << 3 << "#" << "1.5" << 1 << "1.5" << 1;
    QTest::newRow("float, separator over all text") << "REAL" << "1.5" << -1 << "#" << "." << 0 << "1.5" << 1;
    // Under a point locale this point is a second separator and is refused. Under a comma locale
    // it is not the user's separator, so it reaches the field and "1.5." results.
    QTest::newRow("float, point after a point") << "REAL" << "1.5" << 3 << "." << "1.5" << 1 << "1.5." << 0;
    QTest::newRow("bcd, point after a point") << "BCD" << "1.5" << 3 << "." << "1.5" << 1 << "1.5." << 0;
    QTest::newRow("currency is not filtered") << "MONEDA" << "1.5" << 3 << "." << "1.5." << 0 << "1.5." << 0;
}

// The separator rules of the key filter follow the decimal separator of the user's own locale,
// read afresh on every key, not the process's number format.
void TstKitDBEdit::decimalSeparatorIsTheUsers()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, typed);
    QFETCH(QString, pointText);
    QFETCH(int, pointBeeps);
    QFETCH(QString, commaText);
    QFETCH(int, commaBeeps);

    // Read here so each row compares against the column set that matches the running locale.
    const QString separator = QLocale::system().decimalPoint();
    if (separator != "." && separator != ",")
        QSKIP("The user's decimal separator is neither a point nor a comma");
    const bool comma = separator == ",";

    TFixture fixture;
    fixture.Data.Edit();
    fixture.Data.FieldByName(field)->SetAsString(text);
    fixture.Data.Post();
    fixture.Bind(field);
    QVERIFY(fixture.Focus(fixture.Edit));
    QCOMPARE(fixture.Edit->text(), text);
    if (caret < 0)
        fixture.Edit->selectAll();
    else
        fixture.Edit->setCursorPosition(caret);

    QSignalSpy rejected(fixture.Edit, &TvlrDBEdit::KeyRejected);
    // The copy made by QString(typed) is what replace changes, so the fetched row value stays
    // intact.
    QTest::keyClicks(fixture.Edit, QString(typed).replace(u'#', separator));
    QCOMPARE(fixture.Edit->text(), comma ? commaText : pointText);
    QCOMPARE(rejected.count(), comma ? commaBeeps : pointBeeps);
}

void TstKitDBEdit::altWithLetterTypesNothing_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Keys and modifiers are stored as ints and cast back to Qt::Key and Qt::KeyboardModifiers in
    // the test.
    const int alt = int(Qt::AltModifier);
    // Alt+S names a server box that is disabled, with its label; Alt+E a button that is hidden.
    QTest::newRow("data-aware, disabled box") << true << int(Qt::Key_S) << alt;
    QTest::newRow("data-aware, hidden button") << true << int(Qt::Key_E) << alt;
    QTest::newRow("data-aware, Alt+Shift") << true << int(Qt::Key_S) << int(Qt::AltModifier | Qt::ShiftModifier);
    // No widget on the form has Q as its mnemonic.
    QTest::newRow("data-aware, a letter nothing names") << true << int(Qt::Key_Q) << alt;
    QTest::newRow("plain edit, disabled box") << false << int(Qt::Key_S) << alt;
    QTest::newRow("plain edit, hidden button") << false << int(Qt::Key_E) << alt;
}

// An Alt+letter that reaches the box, because the control it names cannot take it, is no
// typing: the selected text stays and the record is not put into editing.
void TstKitDBEdit::altWithLetterTypesNothing()
{
    QFETCH(bool, bound);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    TFixture fixture;
    // The label names the combo box as its buddy, and both are disabled, so Alt+S has a target
    // that cannot take it. The button is explicitly hidden, so Alt+E cannot click it either.
    auto *servidorLabel = new QLabel(QStringLiteral("&Servidor"), &fixture.Form);
    auto *servidor = new QComboBox(&fixture.Form);
    servidorLabel->setBuddy(servidor);
    servidor->setEnabled(false);
    servidorLabel->setEnabled(false);
    auto *eliminar = new QPushButton(QStringLiteral("&Eliminar"), &fixture.Form);
    eliminar->hide();
    QSignalSpy clicked(eliminar, &QPushButton::clicked);
    fixture.Form.layout()->addWidget(servidorLabel);
    fixture.Form.layout()->addWidget(servidor);
    fixture.Form.layout()->addWidget(eliminar);

    auto *plain = new TvlrEdit(&fixture.Form);
    fixture.Form.layout()->addWidget(plain);
    // Shows the added widgets straight away. The hidden button is left out, so it stays hidden.
    for (QWidget *added : {static_cast<QWidget *>(servidorLabel), static_cast<QWidget *>(servidor),
                           static_cast<QWidget *>(plain)})
        added->show();
    QLineEdit *edit = fixture.Edit;
    // The bound case uses the kit edit over NOMBRE ("Ana"). The unbound case uses a plain TvlrEdit
    // holding a path.
    if (bound) {
        fixture.Bind(QStringLiteral("NOMBRE"));
    } else {
        plain->setText(QStringLiteral("C:\\Datos"));
        edit = plain;
    }
    QVERIFY(fixture.Focus(edit));
    const QString before = edit->text();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(edit->text(), before);
    QCOMPARE(edit->selectedText(), before);
    // For the plain edit nothing touches the dataset, so this mainly guards the bound case.
    QCOMPARE(fixture.Data.State(), dsBrowse);
    QCOMPARE(clicked.count(), 0);
    // The same letter without Alt is typing.
    QTest::keyClick(edit, Qt::Key(key));
    QCOMPARE(edit->text().size(), 1);
}

void TstKitDBEdit::ctrlWithSymbolTypesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("ctrl+minus at start of integer") << "ENTERO" << 0 << int(Qt::Key_Minus) << ctrl;
    QTest::newRow("ctrl+minus inside integer") << "ENTERO" << 1 << int(Qt::Key_Minus) << ctrl;
    // Plus is sent with Shift as well as Control.
    QTest::newRow("ctrl+plus in integer") << "ENTERO" << 2 << int(Qt::Key_Plus) << ctrlShift;
    QTest::newRow("ctrl+point in float") << "REAL" << 3 << int(Qt::Key_Period) << ctrl;
    QTest::newRow("ctrl+minus in text") << "NOMBRE" << 3 << int(Qt::Key_Minus) << ctrl;
}

// A control shortcut is no typed character: the filter does not refuse it and the record is not
// put into editing for it.
void TstKitDBEdit::ctrlWithSymbolTypesNothing()
{
    QFETCH(QString, field);
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    TFixture fixture;
    // The dataset is not put into editing here, so the final dsBrowse check shows the shortcut
    // started no edit.
    fixture.Bind(field);
    QVERIFY(fixture.Focus(fixture.Edit));
    const QString before = fixture.Edit->text();
    fixture.Edit->setCursorPosition(caret);
    QSignalSpy rejected(fixture.Edit, &TvlrDBEdit::KeyRejected);
    QTest::keyClick(fixture.Edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(fixture.Edit->text(), before);
    QCOMPARE(rejected.count(), 0);
    QCOMPARE(fixture.Data.State(), dsBrowse);
}

void TstKitDBEdit::pasteInBoundNumber_data()
{
    QTest::addColumn<QString>("field");
    // Four ways in: Ctrl+V, Shift+Insert, the context menu's "edit-paste" entry, and the paste
    // slot called by name through the meta-object system.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ctrl+v, letter in integer") << "ENTERO" << "ctrl+v" << "3a4" << "12";
    QTest::newRow("shift+insert, letter in integer") << "ENTERO" << "shift+insert" << "3a4" << "12";
    QTest::newRow("menu, letter in integer") << "ENTERO" << "menu" << "3a4" << "12";
    QTest::newRow("by name, letter in integer") << "ENTERO" << "invoke" << "3a4" << "12";
    // Eleven nines do not fit in a 32-bit integer, so the paste is refused as a whole and "12"
    // stays.
    QTest::newRow("integer beyond 32 bits") << "ENTERO" << "ctrl+v" << "99999999999" << "12";
    // Pasted at the end: "12" followed by "34" gives "1234". Likewise REAL "1.5" followed by "25"
    // gives "1.525".
    QTest::newRow("digits in integer") << "ENTERO" << "ctrl+v" << "34" << "1234";
    // A comma is refused in a float field under either locale, so "1.5" is unchanged.
    QTest::newRow("comma in float") << "REAL" << "ctrl+v" << "0,5" << "1.5";
    QTest::newRow("point in float") << "REAL" << "ctrl+v" << "25" << "1.525";
    QTest::newRow("currency is not checked") << "MONEDA" << "ctrl+v" << "x" << "1.5x";
}

void TstKitDBEdit::pasteInBoundNumber()
{
    QFETCH(QString, field);
    QFETCH(QString, path);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);

    TFixture fixture;
    fixture.Bind(field);
    QVERIFY(fixture.Focus(fixture.Edit));
    // The record is already in editing before the paste, unlike the typing tests, where the key
    // itself starts the editing.
    fixture.Data.Edit();
    // Moves the caret to the end without selecting, so pasted text is appended and never replaces
    // the value.
    fixture.Edit->end(false);
    const QString before = fixture.Edit->text();
    // Uses the application's clipboard, which the four paste paths all read from.
    QGuiApplication::clipboard()->setText(clipboard);

    if (path == "ctrl+v")
        QTest::keyClick(fixture.Edit, Qt::Key_V, Qt::ControlModifier);
    else if (path == "shift+insert")
        QTest::keyClick(fixture.Edit, Qt::Key_Insert, Qt::ShiftModifier);
    else if (path == "menu")
        TriggerMenuEntry(fixture.Edit, "edit-paste");
    else
        QVERIFY(QMetaObject::invokeMethod(fixture.Edit, "paste"));

    QCOMPARE(fixture.Edit->text(), expected);
    QVERIFY(fixture.Edit->DataLink()->IsModified());
    // An undone paste leaves nothing to undo.
    if (expected == before) {
        QTest::keyClick(fixture.Edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(fixture.Edit->text(), before);
    }
}

void TstKitDBEdit::typingIntoRefusingDatasetIsTakenBack()
{
    TFixture fixture;
    fixture.Data.SetReadOnly(true);
    fixture.Bind("NOMBRE");
    // The field's size of 30 becomes the bound edit's limit.
    QCOMPARE(fixture.Edit->maxLength(), 30);
    QVERIFY(fixture.Focus(fixture.Edit));
    fixture.Edit->end(false);
    // The read-only dataset refuses to go into editing, so the typed "x" is removed again.
    QTest::keyClicks(fixture.Edit, "x");
    QCOMPARE(fixture.Edit->text(), QString("Ana"));
    // Besides the text, the caret is reset to position 0 after the refused key.
    QCOMPARE(fixture.Edit->cursorPosition(), 0);
    QCOMPARE(fixture.Data.State(), dsBrowse);

    // Text set from code while the record is not being edited goes back to the field's.
    fixture.Edit->setText("otro");
    // Polled, because the field's text need not be restored before setText returns.
    QTRY_COMPARE(fixture.Edit->text(), QString("Ana"));

    // An unbound edit keeps what it is given.
    TvlrDBEdit unbound(&fixture.Form);
    unbound.setText("libre");
    // Lets pending events run, so a deferred restore would already have happened before the check.
    QTest::qWait(1);
    QCOMPARE(unbound.text(), QString("libre"));
}

void TstKitDBEdit::formLengthLimitAndFieldSize_data()
{
    // "property" sets the MaxLength property before binding, "setMaxLength" uses the QLineEdit
    // setter before binding, "after binding" sets the property once bound, and "none" sets
    // nothing.
    QTest::addColumn<QString>("how");      // how the form sets its limit
    QTest::addColumn<int>("formLimit");    // 0: the form sets none
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("bound");        // the limit while bound
    QTest::addColumn<int>("unbound");      // and after the edit is unbound again

    // NOMBRE holds 30 characters.
    QTest::newRow("form smaller than the field") << "property" << 5 << "NOMBRE" << 5 << 5;
    QTest::newRow("form smaller, Qt spelling") << "setMaxLength" << 5 << "NOMBRE" << 5 << 5;
    QTest::newRow("form smaller, set once bound") << "after binding" << 5 << "NOMBRE" << 5 << 5;
    // Form limit 40 and field size 30: bound, the smaller 30 applies, and unbinding brings back
    // the form's 40.
    QTest::newRow("field smaller than the form") << "property" << 40 << "NOMBRE" << 30 << 40;
    QTest::newRow("field smaller, set once bound") << "after binding" << 40 << "NOMBRE" << 30 << 40;
    // With no form limit, unbinding leaves the QLineEdit default of 32767.
    QTest::newRow("no form limit") << "none" << 0 << "NOMBRE" << 30 << 32767;
    QTest::newRow("number field keeps the form's") << "property" << 5 << "ENTERO" << 5 << 5;
}

// A limit the form puts on the edit is kept when the edit is bound to a larger string field;
// the field's size limits it only when that is smaller.
void TstKitDBEdit::formLengthLimitAndFieldSize()
{
    QFETCH(QString, how);
    QFETCH(int, formLimit);
    QFETCH(QString, field);
    QFETCH(int, bound);
    QFETCH(int, unbound);

    TFixture fixture;
    const auto setLimit = [&] {
        // A lambda returning void, so QVERIFY can be used in it.
        if (how == "setMaxLength")
            fixture.Edit->setMaxLength(formLimit);
        else
            QVERIFY(fixture.Edit->setProperty("MaxLength", formLimit));
    };
    if (how == "property" || how == "setMaxLength")
        setLimit();
    fixture.Bind(field);
    if (how == "after binding")
        setLimit();
    QCOMPARE(fixture.Edit->maxLength(), bound);
    // The MaxLength property keeps reporting the form's value even where the effective maxLength
    // is the field's smaller one, e.g. 40 against 30.
    if (formLimit > 0)
        QCOMPARE(fixture.Edit->property("MaxLength").toInt(), formLimit);

    if (field == "NOMBRE") {
        QVERIFY(fixture.Focus(fixture.Edit));
        fixture.Edit->selectAll();
        // 45 characters exceed every limit in the rows, so the text is cut to exactly the bound
        // limit.
        QTest::keyClicks(fixture.Edit, QString(45, u'x'));
        QCOMPARE(fixture.Edit->text().size(), bound);
    }

    // Passing no source unbinds the edit, which must give back the limit it had before binding.
    fixture.Edit->SetDataSource(nullptr);
    QCOMPARE(fixture.Edit->maxLength(), unbound);
}

void TstKitDBEdit::focusLossWritesTheField()
{
    TFixture fixture;
    fixture.Bind("ENTERO");
    QVERIFY(fixture.Focus(fixture.Edit));
    fixture.Edit->selectAll();
    QTest::keyClicks(fixture.Edit, "-40");
    // The typed text is not yet written to the field while the edit keeps focus.
    QCOMPARE(fixture.Data.FieldByName("ENTERO")->AsInteger(), 12);
    // Tab moves focus to After, next in tab order, and leaving writes -40 to the field.
    QTest::keyClick(fixture.Edit, Qt::Key_Tab);
    QVERIFY(fixture.After->hasFocus());
    QCOMPARE(fixture.Data.FieldByName("ENTERO")->AsInteger(), -40);
    fixture.Data.Post();

    // A posted dataset reads the pending text of a focused edit too.
    QVERIFY(fixture.Focus(fixture.Edit));
    fixture.Edit->selectAll();
    // "7" replaces the selected "-40". The Post that follows writes it without any focus change.
    QTest::keyClicks(fixture.Edit, "7");
    fixture.Data.Post();
    QCOMPARE(fixture.Data.FieldByName("ENTERO")->AsInteger(), 7);

    // Esc drops a pending change.
    QTest::keyClicks(fixture.Edit, "8");
    QCOMPARE(fixture.Edit->text(), QString("78"));
    QTest::keyClick(fixture.Edit, Qt::Key_Escape);
    QCOMPARE(fixture.Edit->text(), QString("7"));
}

void TstKitDBEdit::invalidTextOnFocusLossKeepsTheFocus()
{
    TFixture fixture;
    QStringList shown;
    // Error messages are collected in shown, not displayed, so the test can count them.
    SetKitErrorBox([&](const QString &aMessage) { shown << aMessage; });
    fixture.Bind("ENTERO");
    QVERIFY(fixture.Focus(fixture.Edit));
    fixture.Edit->selectAll();
    // A lone minus is accepted by the key filter but is not a valid integer.
    QTest::keyClicks(fixture.Edit, "-");
    QTest::keyClick(fixture.Edit, Qt::Key_Tab);
    // Polled, because the message and the return of focus need not happen before keyClick returns.
    QTRY_COMPARE(shown.size(), 1);
    QTRY_VERIFY(fixture.Edit->hasFocus());
    QCOMPARE(fixture.Edit->selectedText(), QString("-"));
    // The invalid text is never written, so the field keeps its 12.
    QCOMPARE(fixture.Data.FieldByName("ENTERO")->AsInteger(), 12);

    // A post from code reports the same error to its caller and keeps the record in editing.
    QVERIFY_THROWS_EXCEPTION(EVlrError, fixture.Data.Post());
    QCOMPARE(fixture.Data.State(), dsEdit);
    QCOMPARE(fixture.Edit->text(), QString("-"));
    // Clears the handler so nothing later calls the lambda, which holds a reference to the local
    // list shown.
    SetKitErrorBox({});
}

void TstKitDBEdit::noEditable()
{
    TFixture fixture;
    QVERIFY(fixture.Focus(fixture.Edit));
    // The edit is unbound here, so the typed "abc" is plain text.
    QTest::keyClicks(fixture.Edit, "abc");
    fixture.Edit->SetNoEditable(true);
    QVERIFY(fixture.Edit->isReadOnly());
    // When not editable, the Base colour becomes the application's Button colour.
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));

    QSignalSpy rejected(fixture.Edit, &TvlrDBEdit::KeyRejected);
    QTest::keyClicks(fixture.Edit, "d");
    QTest::keyClick(fixture.Edit, Qt::Key_Backspace);
    // One rejection for the typed letter and one for Backspace.
    QCOMPARE(rejected.count(), 2);
    QGuiApplication::clipboard()->setText("pegado");
    QTest::keyClick(fixture.Edit, Qt::Key_V, Qt::ControlModifier);
    QMetaObject::invokeMethod(fixture.Edit, "paste");
    fixture.Edit->selectAll();
    QTest::keyClick(fixture.Edit, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(fixture.Edit, Qt::Key_Z, Qt::ControlModifier);
    fixture.Edit->undo();
    // None of the paste, cut or undo paths changed "abc".
    QCOMPARE(fixture.Edit->text(), QString("abc"));

    // Skipped by Tab.
    QVERIFY(fixture.Focus(fixture.Before));
    QTest::keyClick(fixture.Before, Qt::Key_Tab);
    QVERIFY(fixture.After->hasFocus());

    // Disabling and enabling paint it in the window colour while it stays read-only.
    fixture.Edit->setEnabled(false);
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    fixture.Edit->setEnabled(true);
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    QVERIFY(fixture.Edit->isReadOnly());

    // Restoring editability also restores StrongFocus, which being skipped by Tab had taken away.
    fixture.Edit->SetNoEditable(false);
    QVERIFY(!fixture.Edit->isReadOnly());
    QCOMPARE(fixture.Edit->focusPolicy(), Qt::StrongFocus);
}

void TstKitDBEdit::etiquetaFollowsEnabledState()
{
    TFixture fixture;
    auto *label = new QLabel("&Nombre:", &fixture.Form);
    fixture.Edit->SetEtiqueta(label);
    // The label is also readable through the Etiqueta property.
    QCOMPARE(fixture.Edit->property("Etiqueta").value<QLabel *>(), label);
    fixture.Edit->setEnabled(false);
    QVERIFY(!label->isEnabled());
    fixture.Edit->setEnabled(true);
    QVERIFY(label->isEnabled());

    // Disabled while its form is disabled: once the form is enabled again, the label and the
    // colour show the edit's own state.
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    // While the form is disabled, the edit is disabled explicitly. Re-enabling the form must not
    // re-enable the edit, its label or its Base colour.
    fixture.Form.setEnabled(false);
    fixture.Edit->setEnabled(false);
    fixture.Form.setEnabled(true);
    QVERIFY(!fixture.Edit->isEnabled());
    QVERIFY(!label->isEnabled());
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), buttonFace);
    fixture.Form.setEnabled(false);
    fixture.Edit->setEnabled(true);
    fixture.Form.setEnabled(true);
    QVERIFY(label->isEnabled());
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

    delete label;
    // The edit does not keep a dangling pointer to a deleted label, and setEnabled then works with
    // no label.
    QCOMPARE(fixture.Edit->Etiqueta(), nullptr);
    fixture.Edit->setEnabled(false);
    QVERIFY(!fixture.Edit->isEnabled());
}

void TstKitDBEdit::capitalisation_data()
{
    QTest::addColumn<bool>("tipoNombre");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    // With TipoNombre on, only a letter typed at position 0 is capitalised: "ocal" plus "l" at 0
    // gives "Local", while "m" at 3 stays lower case.
    QTest::newRow("name typed into empty box") << true << "" << 0 << "local" << "Local";
    QTest::newRow("letter before existing text") << true << "ocal" << 0 << "l" << "Local";
    QTest::newRow("letter later in the text") << true << "Loc" << 3 << "m" << "Locm";
    // An accented first letter is kept as typed.
    QTest::newRow("accented letter at start") << true << "" << 0 << "á" << "á";
    QTest::newRow("capital stays") << true << "" << 0 << "Q" << "Q";
    QTest::newRow("off") << false << "" << 0 << "local" << "local";
}

void TstKitDBEdit::capitalisation()
{
    QFETCH(bool, tipoNombre);
    QFETCH(QString, initial);
    QFETCH(int, caret);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    TFixture fixture;
    fixture.Edit->SetTipoNombre(tipoNombre);
    // The edit is unbound, so this text stays as given.
    fixture.Edit->setText(initial);
    QVERIFY(fixture.Focus(fixture.Edit));
    fixture.Edit->setCursorPosition(caret);
    // The text goes through SendText and not through key clicks.
    SendText(fixture.Edit, typed);
    QCOMPARE(fixture.Edit->text(), expected);
}

void TstKitDBEdit::inputMethodCommitIsTypedCharacterByCharacter_data()
{
    QTest::addColumn<QString>("field");    // empty: an unbound name box
    QTest::addColumn<QString>("initial");  // for a field: its value as text, empty for null
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");

    QTest::newRow("name into an empty box") << "" << "" << 0 << "local" << "Local" << 0;
    QTest::newRow("name before existing text") << "" << "cal" << 0 << "lo" << "Local" << 0;
    // "ocal" starts at position 1, so nothing is capitalised and "L" plus "ocal" gives "Local".
    QTest::newRow("name after the first letter") << "" << "L" << 1 << "ocal" << "Local" << 0;
    // Taken one by one: the first minus goes at 0, the second would follow it and is refused, and
    // "5" goes after, giving "-5" with one beep.
    QTest::newRow("sign only first") << "ENTERO" << "" << 0 << "--5" << "-5" << 1;
    QTest::newRow("sign after a digit") << "ENTERO" << "" << 0 << "5-" << "5" << 1;
    // From "12" at caret 0: "-" at 0 is taken, "3" goes at 1, and the second "-" at 2 is refused,
    // giving "-312".
    QTest::newRow("sign before existing digits") << "ENTERO" << "12" << 0 << "-3-" << "-312" << 1;
    QTest::newRow("letters between digits") << "ENTERO" << "" << 0 << "1a2" << "12" << 1;
    QTest::newRow("sign over all text") << "ENTERO" << "12" << -1 << "-4" << "-4" << 0;
}

// An input method commits a whole text at once; the kit edit filters it exactly as if its
// characters had been typed one after the other, each seeing the caret and the text left by the
// ones before it.
void TstKitDBEdit::inputMethodCommitIsTypedCharacterByCharacter()
{
    QFETCH(QString, field);
    QFETCH(QString, initial);
    QFETCH(int, caret);
    QFETCH(QString, committed);
    QFETCH(QString, expected);
    QFETCH(int, beeps);

    // Returns false instead of failing, because QVERIFY cannot be used inside a lambda that
    // returns bool.
    const auto prepare = [&](TFixture &aFixture) {
        if (field.isEmpty()) {
            aFixture.Edit->SetTipoNombre(true);
            aFixture.Edit->setText(initial);
        } else {
            aFixture.Data.Edit();
            aFixture.Data.FieldByName(field)->SetAsString(initial);
            aFixture.Data.Post();
            aFixture.Bind(field);
        }
        if (!aFixture.Focus(aFixture.Edit))
            return false;
        if (caret < 0)
            aFixture.Edit->selectAll();
        else
            aFixture.Edit->setCursorPosition(caret);
        return true;
    };

    // Two fixtures start from the same state. One receives ordinary key clicks, the other a single
    // input-method commit, and their results must match.
    TFixture typed;
    QVERIFY(prepare(typed));
    QSignalSpy typedBeeps(typed.Edit, &TvlrDBEdit::KeyRejected);
    QTest::keyClicks(typed.Edit, committed);

    TFixture composed;
    QVERIFY(prepare(composed));
    QSignalSpy composedBeeps(composed.Edit, &TvlrDBEdit::KeyRejected);
    // No preedit text, only a commit string, which is inserted at the caret or over the selection.
    QInputMethodEvent commit;
    commit.setCommitString(committed);
    QApplication::sendEvent(composed.Edit, &commit);

    QCOMPARE(typed.Edit->text(), expected);
    QCOMPARE(composed.Edit->text(), expected);
    // The caret must also end where typing leaves it, not just the text.
    QCOMPARE(composed.Edit->cursorPosition(), typed.Edit->cursorPosition());
    QCOMPARE(typedBeeps.count(), beeps);
    QCOMPARE(composedBeeps.count(), beeps);
    if (!field.isEmpty() && expected != initial) {
        QVERIFY(composed.Edit->Editando());
        QVERIFY(composed.Edit->DataLink()->IsModified());
    }
}

void TstKitDBEdit::publishedProperties()
{
    // An edit with no parent that is never shown and never bound, so these are construction
    // defaults.
    TvlrDBEdit edit;
    const QList<QPair<const char *, QVariant>> defaults = {
        {"TipoNombre", false}, {"NoEditable", false}, {"PopupMenuStd", true},
        {"PopupMenuCtx", false}, {"AceptaNegativos", true}, {"HelpContext", 0},
        {"ReadOnly", false}, {"DataField", QString()},
    };
    for (const auto &[name, value] : defaults)
        QCOMPARE(edit.property(name), value);
    QCOMPARE(edit.property("DataSource").value<TDataSource *>(), nullptr);
    QCOMPARE(edit.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    // Without a data source the edit reports itself unbound.
    QVERIFY(!edit.Bounded());
}

void TstKitDBEdit::assignedMenuReplacesOwnMenu()
{
    TFixture fixture;
    QVERIFY(fixture.Focus(fixture.Edit));
    auto *menu = new QMenu(&fixture.Form);
    menu->addAction("¿&Qué es esto?");
    // The menu is assigned through the property system, so the PopupMenu property must accept a
    // QMenu pointer.
    QVERIFY(fixture.Edit->setProperty("PopupMenu", QVariant::fromValue(menu)));
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2), fixture.Edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(fixture.Edit, &request);
    // The menu is already the active popup when sendEvent returns, so the edit opens it without
    // blocking.
    QCOMPARE(QApplication::activePopupWidget(), menu);
    // The opened menu records which edit asked for it in its PopupComponent property.
    QCOMPARE(menu->property("PopupComponent").value<QObject *>(), fixture.Edit);
    // Closed, so the next check sees a newly opened popup.
    menu->close();

    // Freed with its form, the menu leaves the edit with its own menu again.
    delete menu;
    // Deleting the menu clears the edit's reference to it, so no dangling pointer is kept.
    QCOMPARE(fixture.Edit->PopupMenu(), nullptr);
    QApplication::sendEvent(fixture.Edit, &request);
    auto *own = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(own);
    // The edit's own menu has an action named "edit-paste", the same name the paste test triggers.
    QVERIFY(own->findChild<QAction *>("edit-paste"));
    own->close();
}

// Creates the QApplication that the widget tests need and runs every slot. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstKitDBEdit)
#include "tst_kit_dbedit.moc"
