// The kit's unbound typed edit, driven through real key, clipboard and focus events on a shown form.
#include "../support/KitTestSupport.h"
#include "EditVlr.h"
#include "VlrError.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A shown form with the typed edit between two plain fields.
struct TFixture
{
    // Form is declared first so it exists before the member initialisers below create children
    // with it as parent; its destruction also deletes the three fields.
    QWidget Form;
    QLineEdit *Before = new QLineEdit(&Form);
    // Creating the edit between Before and After puts it between them in Qt's default focus chain,
    // which follows creation order, so Tab from Before lands on Edit and Tab from Edit lands on
    // After.
    TvlrEdit *Edit = new TvlrEdit(&Form);
    QLineEdit *After = new QLineEdit(&Form);

    TFixture()
    {
        auto *layout = new QVBoxLayout(&Form);
        layout->addWidget(Before);
        layout->addWidget(Edit);
        layout->addWidget(After);
        // The form must be shown before any focus test, because Focus waits for this window to
        // become active.
        Form.show();
    }

    // The returned object is a child of Edit, as publishedProperties checks, so the pointer is
    // valid for as long as the fixture lives.
    TvlrTipoEdit *Tipo() const { return Edit->TipoEdit(); }

    // The defaults 15 and 2 equal the TipoEdit defaults checked in publishedProperties; an aEscala
    // of 0 gives the integer edit that refuses the separator in keyFilter and the decimal text in
    // loaded.
    void Numerico(int aLongitud = 15, int aEscala = 2)
    {
        Tipo()->SetteTipo(TvlrTipoEdit::teNumerico);
        Tipo()->SetteNumLongitud(aLongitud);
        Tipo()->SetteNumEscala(aEscala);
        Tipo()->SetteNumEscalaMin(aEscala);
    }

    // Returns false instead of failing, so each caller wraps it in QVERIFY and a failure is
    // reported at the caller's line. The window must be active first, since hasFocus stays false
    // in an inactive window.
    bool Focus(QWidget *aWidget)
    {
        if (!QTest::qWaitForWindowActive(&Form))
            return false;
        // The reason given is the one a Tab arrival carries.
        aWidget->setFocus(Qt::TabFocusReason);
        // qWaitFor keeps processing events until the focus change has been delivered, or gives up
        // after its default timeout.
        return QTest::qWaitFor([&] { return aWidget->hasFocus(); });
    }

    // Into the edit and out again by the keyboard, as a user moves through a form.
    bool TabIn()
    {
        if (!Focus(Before))
            return false;
        // keyClick delivers the Tab synchronously, so the focus move is already done when the next
        // line checks it.
        QTest::keyClick(Before, Qt::Key_Tab);
        return Edit->hasFocus();
    }
    bool TabOut()
    {
        // Assumes Edit has focus. The edit's focus-out is where the typed text is read into the
        // value, as typingChangesTheValueOnlyOnExit shows.
        QTest::keyClick(Edit, Qt::Key_Tab);
        return After->hasFocus();
    }
};

// The leftmost and rightmost columns where the edit's text is drawn (dark pixels on the light box).
QPair<int, int> TextColumns(QWidget *aEdit)
{
    // grab paints the widget as it currently looks, so the focused and unfocused text forms give
    // different images.
    const QImage image = aEdit->grab().toImage();
    // first starts past every column and last at -1, so with no dark pixel at all last < first,
    // which rightAlignment reports as "no text drawn".
    int first = image.width();
    int last = -1;
    // The frame is left out: a few pixels on each side.
    for (int x = 4; x < image.width() - 4; ++x) {
        for (int y = 4; y < image.height() - 4; ++y) {
            // A grey level below 100 out of 255 counts as text; the light box and most
            // anti-aliased edges stay above it.
            if (qGray(image.pixel(x, y)) < 100) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    // For the 200-pixel edit in rightAlignment, right-aligned text gives a first column above 100
    // and a last column above 180.
    return {first, last};
}

} // namespace

// Each test function builds its own TFixture or edit, so no widget state carries over between
// functions or data rows.
class TstTypedEdit : public QObject
{
    Q_OBJECT

private slots:
    void displayAndEditingForms_data();
    void displayAndEditingForms();
    void typingChangesTheValueOnlyOnExit();
    void keyFilter_data();
    void keyFilter();
    void inputMethodCommitIsFiltered_data();
    void inputMethodCommitIsFiltered();
    void focusExitReadsTheText_data();
    void focusExitReadsTheText();
    void otherWindowTakingTheFocusKeepsTheEditingForm();
    void paste_data();
    void paste();
    void loaded_data();
    void loaded();
    void noEditable();
    void etiquetaAndColourFollowEnabledState();
    void ctrlEdicion();
    void rightAlignment_data();
    void rightAlignment();
    void valueIntAndSetTextFormat();
    void publishedProperties();
};

// Each row sets length, scale, zero padding, whether zero is shown and whether negatives are
// taken, then gives the value passed to SetValue, the value stored, the text unfocused, the text
// focused and the value read back when focus leaves.
void TstTypedEdit::displayAndEditingForms_data()
{
    QTest::addColumn<int>("longitud");
    QTest::addColumn<int>("escala");
    QTest::addColumn<bool>("ceros");
    QTest::addColumn<bool>("presentaCero");
    QTest::addColumn<bool>("negativos");
    QTest::addColumn<double>("valor");
    QTest::addColumn<double>("guardado");
    QTest::addColumn<QString>("sinFoco");
    QTest::addColumn<QString>("conFoco");
    QTest::addColumn<double>("alSalir");   // the value read back from the editing form

    // 1234.5 unfocused gets thousands separators and two decimals, "1,234.50"; focused it shows
    // the plain short form "1234.5".
    QTest::newRow("defaults") << 15 << 2 << false << true << false << 1234.5 << 1234.5 << "1,234.50" << "1234.5"
                              << 1234.5;
    // SetValue stores 1234.567 unrounded, but both texts round to two decimals, so reading the
    // focused "1234.57" back on exit changes the value to 1234.57.
    QTest::newRow("stored as given") << 15 << 2 << false << true << false << 1234.567 << 1234.567 << "1,234.57"
                                     << "1234.57" << 1234.57;
    QTest::newRow("zero") << 15 << 2 << false << true << false << 0.0 << 0.0 << "0.00" << "0" << 0.0;
    // With zero hidden, a zero value shows as an empty text in both forms, yet the value stays 0.
    QTest::newRow("zero hidden") << 15 << 2 << false << false << false << 0.0 << 0.0 << "" << "" << 0.0;
    // Length 5, scale 0 and zero padding pad 42 to five digits, "00042", unfocused; focused it
    // shows "42".
    QTest::newRow("zero padded") << 5 << 0 << true << true << false << 42.0 << 42.0 << "00042" << "42" << 42.0;
    // 1000 does not fit length 3 with scale 2, so the unfocused text is "Error" while the value
    // stays 1000 and the focused text shows it plainly.
    QTest::newRow("too large for 3+2") << 3 << 2 << false << true << false << 1000.0 << 1000.0 << "Error" << "1000"
                                       << 1000.0;
    // With negatives refused SetValue stores the absolute value: -5 becomes 5, shown "5.00".
    QTest::newRow("negative refused") << 15 << 2 << false << true << false << -5.0 << 5.0 << "5.00" << "5" << 5.0;
    QTest::newRow("negative accepted") << 15 << 2 << false << true << true << -5.0 << -5.0 << "-5.00" << "-5"
                                       << -5.0;
}

void TstTypedEdit::displayAndEditingForms()
{
    QFETCH(int, longitud);
    QFETCH(int, escala);
    QFETCH(bool, ceros);
    QFETCH(bool, presentaCero);
    QFETCH(bool, negativos);
    QFETCH(double, valor);
    QFETCH(double, guardado);
    QFETCH(QString, sinFoco);
    QFETCH(QString, conFoco);
    QFETCH(double, alSalir);

    TFixture fixture;
    fixture.Numerico(longitud, escala);
    fixture.Tipo()->SetteIntJustCeros(ceros);
    fixture.Tipo()->SettePresentaCero(presentaCero);
    fixture.Tipo()->SetteAceptaNegativos(negativos);
    fixture.Edit->SetValue(valor);
    // QCOMPARE needs both sides of one type, hence the cast to the column's double.
    QCOMPARE(static_cast<double>(fixture.Edit->Value()), guardado);
    QCOMPARE(fixture.Edit->text(), sinFoco);

    // Arriving by Tab switches to the editing form and selects all of it, as the selectedText
    // check confirms.
    QVERIFY(fixture.TabIn());
    QCOMPARE(fixture.Edit->text(), conFoco);
    QCOMPARE(fixture.Edit->selectedText(), conFoco);
    // SetValue while focused shows the editing form.
    fixture.Edit->SetValue(valor);
    // The second SetValue must not bring back the display form while the edit has focus.
    QCOMPARE(fixture.Edit->text(), conFoco);

    QVERIFY(fixture.TabOut());
    QCOMPARE(fixture.Edit->text(), sinFoco);
    // The value after exit comes from the editing text, so it can differ from the stored one, as
    // in the "stored as given" row.
    QCOMPARE(static_cast<double>(fixture.Edit->Value()), alSalir);
}

// While focused, typing changes only the text; Value keeps the old number until focus leaves the
// edit.
void TstTypedEdit::typingChangesTheValueOnlyOnExit()
{
    TFixture fixture;
    fixture.Numerico();
    fixture.Edit->SetValue(1234.5);
    QVERIFY(fixture.TabIn());
    // end(false) moves the caret to the end and drops the selection the Tab arrival made, so "7"
    // is appended instead of replacing the whole text.
    fixture.Edit->end(false);
    QTest::keyClicks(fixture.Edit, "7");
    QCOMPARE(fixture.Edit->text(), QString("1234.57"));
    QCOMPARE(static_cast<double>(fixture.Edit->Value()), 1234.5);
    QVERIFY(fixture.TabOut());
    QCOMPARE(static_cast<double>(fixture.Edit->Value()), 1234.57);
    QCOMPARE(fixture.Edit->text(), QString("1,234.57"));

    // Without thousands separators the text stays in the editing form.
    fixture.Tipo()->SetteNumComas(false);
    // Entering and leaving again re-reads "1234.57" and, with NumComas off, shows it without
    // separators.
    QVERIFY(fixture.TabIn());
    QVERIFY(fixture.TabOut());
    QCOMPARE(fixture.Edit->text(), QString("1234.57"));
}

// caret -1 selects the whole text before typing; beeps is the number of KeyRejected signals the
// typed input causes.
void TstTypedEdit::keyFilter_data()
{
    QTest::addColumn<bool>("numerico");
    QTest::addColumn<int>("escala");
    QTest::addColumn<bool>("negativos");
    QTest::addColumn<bool>("nombre");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("caret");     // -1: the whole text selected
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");

    // Each refused character beeps once and leaves the text as it was.
    QTest::newRow("digits") << true << 2 << false << false << "" << 0 << "123" << "123" << 0;
    QTest::newRow("letter") << true << 2 << false << false << "12" << 2 << "a" << "12" << 1;
    QTest::newRow("plus") << true << 2 << true << false << "12" << 2 << "+" << "12" << 1;
    QTest::newRow("exponent") << true << 2 << true << false << "12" << 2 << "e" << "12" << 1;
    QTest::newRow("space") << true << 2 << true << false << "12" << 2 << " " << "12" << 1;
    // With "." as the decimal separator, a comma is refused rather than taken as a thousands
    // separator.
    QTest::newRow("comma is no separator here") << true << 2 << true << false << "12" << 2 << "," << "12" << 1;
    QTest::newRow("separator") << true << 2 << false << false << "12" << 2 << ".5" << "12.5" << 0;
    // A second separator is refused: "." after "1.5" beeps and the text stays "1.5".
    QTest::newRow("second separator") << true << 2 << false << false << "1.5" << 3 << "." << "1.5" << 1;
    // Selected text about to be replaced does not count: "." over a selected "1.5" gives "." with
    // no beep.
    QTest::newRow("separator over all text") << true << 2 << false << false << "1.5" << -1 << "." << "." << 0;
    // Scale 0 makes the edit take integers only, so the separator is refused.
    QTest::newRow("separator in integer edit") << true << 0 << false << false << "12" << 2 << "." << "12" << 1;
    // With negatives off the minus is refused even at position 0.
    QTest::newRow("minus refused") << true << 2 << false << false << "12" << 0 << "-" << "12" << 1;
    QTest::newRow("minus refused over all text") << true << 2 << false << false << "12" << -1 << "-" << "12" << 1;
    QTest::newRow("minus at start") << true << 2 << true << false << "12" << 0 << "-" << "-12" << 0;
    // A minus is taken only at position 0: at caret 1 in "12" it beeps.
    QTest::newRow("minus after a digit") << true << 2 << true << false << "12" << 1 << "-" << "12" << 1;
    // A minus before an existing one is refused, so "-12" keeps a single sign.
    QTest::newRow("second minus") << true << 2 << true << false << "-12" << 0 << "-" << "-12" << 1;
    QTest::newRow("minus over all text") << true << 2 << true << false << "-12" << -1 << "-" << "-" << 0;
    QTest::newRow("backspace passes") << true << 2 << false << false << "12" << 2 << "\b" << "1" << 0;
    // A name edit capitalises a letter typed at the start: "maria" into an empty text gives
    // "Maria", and "m" before "aria" gives "Maria"; at caret 3 in "Mar" the "m" stays lowercase.
    QTest::newRow("name: first letter") << false << 2 << false << true << "" << 0 << "maria" << "Maria" << 0;
    QTest::newRow("name: before existing text") << false << 2 << false << true << "aria" << 0 << "m" << "Maria" << 0;
    QTest::newRow("name: later in the text") << false << 2 << false << true << "Mar" << 3 << "m" << "Marm" << 0;
    // The accented "á" at the start is kept as typed, lowercase, with no beep.
    QTest::newRow("name: accented letter") << false << 2 << false << true << "" << 0 << "á" << "á" << 0;
    QTest::newRow("text edit takes anything") << false << 2 << false << false << "" << 0 << "m-+.e" << "m-+.e" << 0;
}

void TstTypedEdit::keyFilter()
{
    QFETCH(bool, numerico);
    QFETCH(int, escala);
    QFETCH(bool, negativos);
    QFETCH(bool, nombre);
    QFETCH(QString, texto);
    QFETCH(int, caret);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, beeps);

    TFixture fixture;
    // When numerico is false the edit keeps its default type, teDefault as publishedProperties
    // checks, and takes any character.
    if (numerico)
        fixture.Numerico(15, escala);
    fixture.Tipo()->SetteAceptaNegativos(negativos);
    fixture.Tipo()->SetteNombre(nombre);
    // Focus comes first and setText after it, so the Tab-arrival formatting cannot change texto
    // before the typed input.
    QVERIFY(fixture.Focus(fixture.Edit));
    fixture.Edit->setText(texto);
    if (caret < 0)
        fixture.Edit->selectAll();
    else
        fixture.Edit->setCursorPosition(caret);

    // The spy is created just before the input, so only rejections of the typed text are counted.
    QSignalSpy rejected(fixture.Edit, &TvlrEdit::KeyRejected);
    // "\b" is sent as a real Backspace key, which must pass the filter and delete the character
    // before the caret.
    if (typed == "\b")
        QTest::keyClick(fixture.Edit, Qt::Key_Backspace);
    else
        SendText(fixture.Edit, typed);
    QCOMPARE(fixture.Edit->text(), expected);
    QCOMPARE(rejected.count(), beeps);
}

void TstTypedEdit::inputMethodCommitIsFiltered_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");

    // "--5" keeps the first minus, refuses the second once and keeps the 5, giving "-5" with one
    // beep.
    QTest::newRow("sign only first") << "" << 0 << "--5" << "-5" << 1;
    // In "1.2.3" only the second "." is refused, giving "1.23"; in "1a2" only the "a" is refused,
    // giving "12".
    QTest::newRow("separator only once") << "" << 0 << "1.2.3" << "1.23" << 1;
    QTest::newRow("letters between digits") << "" << 0 << "1a2" << "12" << 1;
    // Over the selected "12.5" the commit "-.5" replaces it, so its minus counts as first and its
    // separator as the only one.
    QTest::newRow("over all text") << "12.5" << -1 << "-.5" << "-.5" << 0;
}

// A text an input method commits at once is filtered as if typed character by character.
void TstTypedEdit::inputMethodCommitIsFiltered()
{
    QFETCH(QString, texto);
    QFETCH(int, caret);
    QFETCH(QString, committed);
    QFETCH(QString, expected);
    QFETCH(int, beeps);

    TFixture fixture;
    fixture.Numerico();
    fixture.Tipo()->SetteAceptaNegativos(true);
    QVERIFY(fixture.Focus(fixture.Edit));
    fixture.Edit->setText(texto);
    if (caret < 0)
        fixture.Edit->selectAll();
    else
        fixture.Edit->setCursorPosition(caret);
    QSignalSpy rejected(fixture.Edit, &TvlrEdit::KeyRejected);
    // An input-method event carrying only a commit string, delivered straight to the edit with no
    // key events.
    QInputMethodEvent commit;
    commit.setCommitString(committed);
    QApplication::sendEvent(fixture.Edit, &commit);
    QCOMPARE(fixture.Edit->text(), expected);
    QCOMPARE(rejected.count(), beeps);
}

void TstTypedEdit::focusExitReadsTheText_data()
{
    QTest::addColumn<int>("escala");
    QTest::addColumn<bool>("presentaCero");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("shown");

    // Each row types a text after clearing the edit and gives the value and unfocused text after
    // leaving.
    QTest::newRow("decimal") << 2 << true << "12.5" << 12.5 << "12.50";
    QTest::newRow("leading separator") << 2 << true << ".5" << 0.5 << "0.50";
    // A lone "-" or "." reads as 0 and is shown as "0.00".
    QTest::newRow("minus alone is 0") << 2 << true << "-" << 0.0 << "0.00";
    QTest::newRow("separator alone is 0") << 2 << true << "." << 0.0 << "0.00";
    QTest::newRow("empty is 0") << 2 << true << "" << 0.0 << "0.00";
    // An empty text reads as 0; with zero hidden it is shown empty again.
    QTest::newRow("empty stays empty when zero is hidden") << 2 << false << "" << 0.0 << "";
    // 123456789012 is outside the 32-bit int range, yet it is read back exactly and shown with
    // thousands separators.
    QTest::newRow("integer beyond 32 bits") << 0 << true << "123456789012" << 123456789012.0 << "123,456,789,012";
    QTest::newRow("negative integer") << 0 << true << "-42" << -42.0 << "-42";
}

void TstTypedEdit::focusExitReadsTheText()
{
    QFETCH(int, escala);
    QFETCH(bool, presentaCero);
    QFETCH(QString, typed);
    QFETCH(double, valor);
    QFETCH(QString, shown);

    TFixture fixture;
    fixture.Numerico(15, escala);
    fixture.Tipo()->SetteAceptaNegativos(true);
    fixture.Tipo()->SettePresentaCero(presentaCero);
    // The start value 99 is there to be selected on arrival and cleared by Backspace, so the exit
    // result comes from typed alone.
    fixture.Edit->SetValue(99);
    QVERIFY(fixture.TabIn());
    QTest::keyClick(fixture.Edit, Qt::Key_Backspace); // the whole text is selected on arrival
    QTest::keyClicks(fixture.Edit, typed);
    // Every row's typed text passes the filter unchanged.
    QCOMPARE(fixture.Edit->text(), typed);
    QVERIFY(fixture.TabOut());
    QCOMPARE(static_cast<double>(fixture.Edit->Value()), valor);
    QCOMPARE(fixture.Edit->text(), shown);
}

// Another window taking the focus is no exit from the edit: the text stays as typed until the user
// moves to another control, and a value set meanwhile is shown in the editing form the user comes
// back to.
void TstTypedEdit::otherWindowTakingTheFocusKeepsTheEditingForm()
{
    TFixture fixture;
    fixture.Numerico();
    QVERIFY(fixture.TabIn());
    QTest::keyClicks(fixture.Edit, "12.5");
    // A second top-level window takes activation, so the edit loses focus to another window, not
    // to another control.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(fixture.Edit->text(), QString("12.5"));
    // The typed "12.5" has not been read, so Value is still 0, never set.
    QCOMPARE(static_cast<double>(fixture.Edit->Value()), 0.0);
    // SetValue while the form is inactive shows the editing form "1234.5", replacing the typed
    // text.
    fixture.Edit->SetValue(1234.5);
    QCOMPARE(fixture.Edit->text(), QString("1234.5"));

    fixture.Form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fixture.Form));
    // Focus comes back to the edit once its window is active again; QTRY_VERIFY polls until that
    // has been delivered.
    QTRY_VERIFY(fixture.Edit->hasFocus());
    QCOMPARE(fixture.Edit->text(), QString("1234.5"));
    QVERIFY(fixture.TabOut());
    // Only the Tab out reads the text and switches to the display form.
    QCOMPARE(fixture.Edit->text(), QString("1,234.50"));
    QCOMPARE(static_cast<double>(fixture.Edit->Value()), 1234.5);
}

// The clipboard is pasted after a typed "1"; an expected "1" means the whole paste was refused.
void TstTypedEdit::paste_data()
{
    QTest::addColumn<bool>("numerico");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");

    // "2a" would make "12a", and the paste is refused as a whole, not filtered to "12" as an
    // input-method commit would be.
    QTest::newRow("ctrl+v making 12a") << true << "ctrl+v" << "2a" << "1";
    QTest::newRow("shift+insert making 12a") << true << "shift+insert" << "2a" << "1";
    QTest::newRow("menu making 12a") << true << "menu" << "2a" << "1";
    QTest::newRow("by name making 12a") << true << "invoke" << "2a" << "1";
    // ",000" is refused because the comma is no accepted character here; ".5.5" because it brings
    // two separators.
    QTest::newRow("thousands separator") << true << "ctrl+v" << ",000" << "1";
    QTest::newRow("second separator") << true << "ctrl+v" << ".5.5" << "1";
    QTest::newRow("digits") << true << "ctrl+v" << "25" << "125";
    QTest::newRow("decimals") << true << "ctrl+v" << ".75" << "1.75";
    // A text edit pastes "2a" unchanged.
    QTest::newRow("text edit takes anything") << false << "ctrl+v" << "2a" << "12a";
}

void TstTypedEdit::paste()
{
    QFETCH(bool, numerico);
    QFETCH(QString, path);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);

    TFixture fixture;
    if (numerico)
        fixture.Numerico();
    QVERIFY(fixture.Focus(fixture.Edit));
    QTest::keyClicks(fixture.Edit, "1");
    // This sets the application clipboard, so its text stays there for later test rows and
    // functions.
    QGuiApplication::clipboard()->setText(clipboard);

    // The paths are Ctrl+V, Shift+Insert, the context menu entry named edit-paste, and the paste
    // slot invoked by name through the meta-object system; each must give the same result.
    if (path == "ctrl+v")
        QTest::keyClick(fixture.Edit, Qt::Key_V, Qt::ControlModifier);
    else if (path == "shift+insert")
        QTest::keyClick(fixture.Edit, Qt::Key_Insert, Qt::ShiftModifier);
    else if (path == "menu")
        TriggerMenuEntry(fixture.Edit, "edit-paste");
    else
        QVERIFY(QMetaObject::invokeMethod(fixture.Edit, "paste"));
    QCOMPARE(fixture.Edit->text(), expected);

    // An undone paste leaves nothing to undo, not even the typed "1".
    if (expected == "1") {
        QTest::keyClick(fixture.Edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(fixture.Edit->text(), QString("1"));
    }
}

// The text is set directly and Loaded converts it; error is the expected EVlrError message, empty
// when no error is expected.
void TstTypedEdit::loaded_data()
{
    QTest::addColumn<int>("escala");
    QTest::addColumn<bool>("numerico");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("error");

    QTest::newRow("decimal") << 2 << true << "12.5" << 12.5 << "12.50" << "";
    QTest::newRow("integer") << 0 << true << "42" << 42.0 << "42" << "";
    // A non-numeric text leaves the value 0 and the text as it was, and the message quotes the
    // text.
    QTest::newRow("not a number") << 2 << true << "abc" << 0.0 << "abc" << "'abc' no es un valor de punto flotante válido.";
    QTest::newRow("empty") << 2 << true << "" << 0.0 << "" << "'' no es un valor de punto flotante válido.";
    // Scale 0 makes the edit an integer one, so "12.5" fails with the integer message.
    QTest::newRow("decimal in integer edit") << 0 << true << "12.5" << 0.0 << "12.5" << "'12.5' no es un valor entero válido.";
    // A text edit's Loaded throws nothing and leaves the value 0.
    QTest::newRow("text edit keeps its text") << 2 << false << "abc" << 0.0 << "abc" << "";
}

void TstTypedEdit::loaded()
{
    QFETCH(int, escala);
    QFETCH(bool, numerico);
    QFETCH(QString, texto);
    QFETCH(double, valor);
    QFETCH(QString, shown);
    QFETCH(QString, error);

    TFixture fixture;
    if (numerico)
        fixture.Numerico(15, escala);
    // setText goes through no key filter: "abc" stays in a numeric edit, as the shown column
    // confirms.
    fixture.Edit->setText(texto);
    if (error.isEmpty()) {
        fixture.Edit->Loaded();
    } else {
        try {
            fixture.Edit->Loaded();
            // Reached only if Loaded returned without throwing.
            QFAIL("no conversion error");
        } catch (const EVlrError &e) {
            QCOMPARE(e.message(), error);
        }
    }
    // After a thrown error the value still reads 0 and the text is unchanged.
    QCOMPARE(static_cast<double>(fixture.Edit->Value()), valor);
    QCOMPARE(fixture.Edit->text(), shown);
}

void TstTypedEdit::noEditable()
{
    TFixture fixture;
    fixture.Numerico();
    fixture.Edit->SetValue(5);
    QVERIFY(fixture.Focus(fixture.Edit));
    fixture.Edit->SetNoEditable(true);
    QVERIFY(fixture.Edit->isReadOnly());
    // A non-editable edit paints its base with the button colour.
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    // ClickFocus lets a click focus the edit while Tab skips it, as checked below.
    QCOMPARE(fixture.Edit->focusPolicy(), Qt::ClickFocus);

    // Each way of changing the text, Ctrl+V, the paste slot, Ctrl+X, the cut slot and Ctrl+Z, must
    // leave the "5".
    QGuiApplication::clipboard()->setText("7");
    QTest::keyClick(fixture.Edit, Qt::Key_V, Qt::ControlModifier);
    QMetaObject::invokeMethod(fixture.Edit, "paste");
    fixture.Edit->selectAll();
    QTest::keyClick(fixture.Edit, Qt::Key_X, Qt::ControlModifier);
    QMetaObject::invokeMethod(fixture.Edit, "cut");
    QTest::keyClick(fixture.Edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(fixture.Edit->text(), QString("5"));

    // Skipped by Tab.
    QVERIFY(fixture.Focus(fixture.Before));
    QTest::keyClick(fixture.Before, Qt::Key_Tab);
    QVERIFY(fixture.After->hasFocus());

    // Turning it off restores StrongFocus and the normal base colour.
    fixture.Edit->SetNoEditable(false);
    QVERIFY(!fixture.Edit->isReadOnly());
    QCOMPARE(fixture.Edit->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
}

void TstTypedEdit::etiquetaAndColourFollowEnabledState()
{
    TFixture fixture;
    auto *label = new QLabel("&Importe:", &fixture.Form);
    // setProperty returns true only when a declared property was written, so this checks that
    // Etiqueta is published and accepts a QLabel pointer.
    QVERIFY(fixture.Edit->setProperty("Etiqueta", QVariant::fromValue(label)));
    QCOMPARE(fixture.Edit->Etiqueta(), label);
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);

    // Disabling the edit disables its label too and paints the base with the button colour.
    fixture.Edit->setEnabled(false);
    QVERIFY(!label->isEnabled());
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), buttonFace);
    fixture.Edit->setEnabled(true);
    QVERIFY(label->isEnabled());
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), window);

    // Disabling and enabling a non-editable edit paints it in the window colour.
    fixture.Edit->SetNoEditable(true);
    fixture.Edit->setEnabled(false);
    fixture.Edit->setEnabled(true);
    // Unlike SetNoEditable alone, which in noEditable paints the button colour, the enable cycle
    // leaves the window colour while the edit stays read-only.
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), window);
    QVERIFY(fixture.Edit->isReadOnly());

    // The edit's own state counts, not its form's: disabled while its form is disabled, it shows
    // so once the form is enabled again.
    fixture.Edit->SetNoEditable(false);
    // Disabling the form disables the edit only through its parent, and the palette keeps the
    // window colour.
    fixture.Form.setEnabled(false);
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), window);
    fixture.Edit->setEnabled(false);
    // The edit was disabled on its own, so re-enabling the form leaves it and its label disabled,
    // in the button colour.
    fixture.Form.setEnabled(true);
    QVERIFY(!fixture.Edit->isEnabled());
    QVERIFY(!label->isEnabled());
    QCOMPARE(fixture.Edit->palette().color(QPalette::Base), buttonFace);

    delete label;
    // After the label is deleted, Etiqueta reads null, and the setEnabled that follows runs with
    // no label left.
    QCOMPARE(fixture.Edit->Etiqueta(), nullptr);
    fixture.Edit->setEnabled(true);
}

// Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z set EsCtrlEdicion, the next plain key clears it, and neither
// Ctrl+A nor a plain C sets it.
void TstTypedEdit::ctrlEdicion()
{
    TFixture fixture;
    QVERIFY(fixture.Focus(fixture.Edit));
    const QList<Qt::Key> keys = {Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Z};
    for (Qt::Key key : keys) {
        // Resetting before each key makes each shortcut set the flag on its own.
        fixture.Edit->EsCtrlEdicion = false;
        QTest::keyClick(fixture.Edit, key, Qt::ControlModifier);
        QVERIFY(fixture.Edit->EsCtrlEdicion);
        QTest::keyClick(fixture.Edit, Qt::Key_A);
        QVERIFY(!fixture.Edit->EsCtrlEdicion);
    }
    QTest::keyClick(fixture.Edit, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(!fixture.Edit->EsCtrlEdicion);
    QTest::keyClick(fixture.Edit, Qt::Key_C);
    QVERIFY(!fixture.Edit->EsCtrlEdicion);
}

void TstTypedEdit::rightAlignment_data()
{
    QTest::addColumn<bool>("izquierda");
    QTest::addColumn<bool>("enfocado");

    QTest::newRow("right, focused") << false << true;
    QTest::newRow("right, unfocused") << false << false;
    QTest::newRow("left, focused") << true << true;
    QTest::newRow("left, unfocused") << true << false;
}

void TstTypedEdit::rightAlignment()
{
    QFETCH(bool, izquierda);
    QFETCH(bool, enfocado);

    TFixture fixture;
    // A fixed width of 200 makes 100 the middle and 180 the last 20 pixels for the column checks.
    fixture.Edit->setFixedWidth(200);
    fixture.Numerico();
    fixture.Tipo()->SetteLeftAlignment(izquierda);
    // The short value 7 keeps the text on one side of the box in both forms.
    fixture.Edit->SetValue(7);
    if (enfocado)
        QVERIFY(fixture.TabIn());
    else
        QVERIFY(fixture.Focus(fixture.After));
    // The caret is not drawn in a grab of a widget that only shows text.
    fixture.Edit->deselect();
    const auto [first, last] = TextColumns(fixture.Edit);
    QVERIFY2(last >= first, "no text drawn");
    if (izquierda)
        QVERIFY2(last < 100, qPrintable(QString::number(last)));
    else
        QVERIFY2(first > 100 && last > 180, qPrintable(QString::number(first) + " " + QString::number(last)));

    // Switching back to the left puts the text there again.
    if (!izquierda) {
        fixture.Tipo()->SetteLeftAlignment(true);
        fixture.Edit->repaint();
        QVERIFY(TextColumns(fixture.Edit).second < 100);
    }
}

// ValueInt drops the fraction toward zero, 12.9 to 12 and -12.9 to -12, and 1e12 is clamped to the
// largest int.
void TstTypedEdit::valueIntAndSetTextFormat()
{
    TFixture fixture;
    fixture.Numerico();
    fixture.Tipo()->SetteAceptaNegativos(true);
    fixture.Edit->SetValue(12.9);
    QCOMPARE(fixture.Edit->ValueInt(), 12);
    fixture.Edit->SetValue(-12.9);
    QCOMPARE(fixture.Edit->ValueInt(), -12);
    fixture.Edit->SetValue(1e12);
    QCOMPARE(fixture.Edit->ValueInt(), std::numeric_limits<int>::max());

    // SetTextFormat gives the format of a value; whether a zero is shown is the show rule's.
    fixture.Tipo()->SettePresentaCero(false);
    fixture.Edit->SetValue(0);
    // With zero hidden the text is empty, while SetTextFormat(0) still gives "0.00".
    QCOMPARE(fixture.Edit->text(), QString());
    QCOMPARE(fixture.Edit->SetTextFormat(0), QString("0.00"));
    QCOMPARE(fixture.Edit->SetTextFormat(1234.5), QString("1,234.50"));

    // A text edit shows no number.
    TvlrEdit text;
    text.setText("abc");
    text.SetValue(5);
    QCOMPARE(text.text(), QString());
    QCOMPARE(static_cast<double>(text.Value()), 5.0);
}

// Defaults are read by name through the meta-object system, so each name must be a declared
// property.
void TstTypedEdit::publishedProperties()
{
    TvlrEdit edit;
    const QList<QPair<const char *, QVariant>> defaults = {
        {"NoEditable", false}, {"PopupMenuStd", true}, {"PopupMenuCtx", false}, {"HelpContext", 0},
    };
    for (const auto &[name, value] : defaults)
        QCOMPARE(edit.property(name), value);
    // TipoEdit is published as a pointer property; it is the same object TipoEdit() returns and a
    // child of the edit.
    auto *tipo = edit.property("TipoEdit").value<TvlrTipoEdit *>();
    QCOMPARE(tipo, edit.TipoEdit());
    QCOMPARE(tipo->parent(), &edit);
    const QList<QPair<const char *, QVariant>> tipoDefaults = {
        {"teNumLongitud", 15}, {"teNumEscala", 2}, {"teNumEscalaMin", 2}, {"teIntJustCeros", false},
        {"teAceptaNegativos", false}, {"teNombre", false}, {"teLeftAlignment", true}, {"teNumComas", true},
        {"tePresentaCero", true},
    };
    for (const auto &[name, value] : tipoDefaults)
        QCOMPARE(tipo->property(name), value);
    // teTipo is read back as the enum; its default teDefault is the text edit the other tests use
    // when numerico is false.
    QCOMPARE(tipo->property("teTipo").value<TvlrTipoEdit::TTipoEdit>(), TvlrTipoEdit::teDefault);
    // Here the separator is "."; under a comma locale it follows the user's setting instead.
    QCOMPARE(edit.SeparadorDecimal(), QChar(u'.'));
    QVERIFY(!edit.acceptDrops());
}

// QTEST_MAIN creates a widget application, which the shown forms, focus and clipboard need.
QTEST_MAIN(TstTypedEdit)
#include "tst_typed_edit.moc"
