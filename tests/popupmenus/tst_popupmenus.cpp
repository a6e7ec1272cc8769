// The kit's context menus on a form of kit controls, opened by right-clicks on the form's window and
// worked through the menus' own keys.
#include "../support/KitTestSupport.h"
#include "ButtonVlr.h"
#include "CalculadoraFrm.h"
#include "DBComboBoxVlr.h"
#include "DBEditCalc.h"
#include "DBEditVlr.h"
#include "DBEditVlrShared.h"
#include "DataSetMemVlr.h"
#include "DialogsSp.h"
#include "EditVlr.h"
#include "ImageCollectionVlr.h"
#include "ImgLstVlr.h"
#include "PopupMenuVlr.h"
#include "ProcessLauncher.h"
#include "TopLevelWindows.h"
#include "VlrError.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QMimeData>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {

// A control class of no kit family that publishes the menu names, but no help context.
class TCajaAjena : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool PopupMenuStd MEMBER FPopupMenuStd)
    Q_PROPERTY(bool PopupMenuCtx MEMBER FPopupMenuCtx)
    Q_PROPERTY(QMenu *PopupMenu MEMBER FPopupMenu)

public:
    using QLineEdit::QLineEdit;
    // Read and written through the PopupMenuStd property, as for the kit's own controls; it starts
    // true, so in TForma this control is given a menu by AsignarPopupMenus.
    bool FPopupMenuStd = true;
    // Starts false, so the control gets the edit menu rather than the what's-this menu; in TForma
    // the what's-this request on it therefore opens the eleven-item menu.
    bool FPopupMenuCtx = false;
    // Set through the PopupMenu property by AsignarPopupMenus; a raw pointer, not owned by the
    // control.
    QMenu *FPopupMenu = nullptr;

protected:
    // Asks KitPopupAssignedMenu to pop up the assigned menu at the event's screen position; when
    // that returns false, the line edit's standard context menu comes up instead.
    void contextMenuEvent(QContextMenuEvent *aEvent) override
    {
        if (!KitPopupAssignedMenu(this, FPopupMenu, aEvent->globalPos()))
            QLineEdit::contextMenuEvent(aEvent);
    }
};

// A shown form with one control of each kind the menus meet, its menus assigned.
struct TForma
{
    // Data and Source are declared before Form, so they are destroyed after it: the controls,
    // which some tests bind to Source, go first.
    TMemDataSet Data;
    TDataSource Source;
    QWidget Form;
    // Each control is built with Form as parent, so Form owns it and deletes it; none is bound to
    // Source here, tests bind the edit themselves.
    TvlrDBEdit *Edit = new TvlrDBEdit(&Form);
    TvlrDBEditCalc *Calc = new TvlrDBEditCalc(&Form);
    TvlrEdit *TypedEdit = new TvlrEdit(&Form);
    TvlrDBComboBox *Combo = new TvlrDBComboBox(&Form);
    TvlrButton *Button = new TvlrButton(QStringLiteral("Aceptar"), &Form);
    TCajaAjena *Ajena = new TCajaAjena(&Form);

    // One record (12, "Ana") in two fields, the controls stacked 30 pixels apart, and the menus
    // assigned before the first show, so every test starts with the kit's default assignment.
    TForma()
    {
        Data.AddField("ENTERO", ftInteger);
        Data.AddField("NOMBRE", ftString, 30);
        Data.SetRows({{12, "Ana"}});
        Data.Open();
        Source.SetDataSet(&Data);
        Form.resize(300, 240);
        Edit->setGeometry(10, 10, 200, 24);
        Calc->setGeometry(10, 40, 200, 24);
        TypedEdit->setGeometry(10, 70, 200, 24);
        Combo->setGeometry(10, 100, 200, 24);
        Button->setGeometry(10, 130, 75, 22);
        Ajena->setGeometry(10, 160, 200, 24);
        Combo->addItems({QStringLiteral("Local"), QStringLiteral("Remoto")});
        AsignarPopupMenus(&Form);
        Form.show();
    }

    // Right-clicks and focus need the form active; false when the wait times out, which tests turn
    // into a failure.
    bool Shown() { return QTest::qWaitForWindowActive(&Form); }

    // A right-click on the control; the menu that came up, or null.
    QMenu *RightClick(QWidget *aControl)
    {
        // Six pixels in from the left edge at half the height, in Form's coordinates; for the
        // button at (10, 130), 22 high, that is (16, 141).
        const QPoint where = aControl->mapTo(&Form, QPoint(6, aControl->height() / 2));
        // The click goes to the form's window, not to the widget, so it is routed the way a real
        // click is and reaches the control under that point.
        QTest::mouseClick(Form.windowHandle(), Qt::RightButton, Qt::NoModifier, where);
        // The popup the click opened; null when nothing popped up or the popup is not a QMenu.
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }

    TvlrEditPopupMenu *EditMenu() const
    {
        // Only the form's direct children are searched, where AsignarPopupMenus puts its edit
        // menu; the first found is returned.
        return Form.findChild<TvlrEditPopupMenu *>(QString(), Qt::FindDirectChildrenOnly);
    }
};

// Names of enabled, non-separator items in menu order; the enabling test joins them with spaces
// and compares them with its expected string.
QStringList Habilitados(const QMenu *aMenu)
{
    QStringList nombres;
    for (const QAction *item : aMenu->actions())
        if (!item->isSeparator() && item->isEnabled())
            nombres << item->objectName();
    return nombres;
}

// A null variant stands for an empty clipboard, so rows can ask for no text at all rather than an
// empty one.
void PonerPortapapeles(const QVariant &aTexto)
{
    if (aTexto.isNull())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setText(aTexto.toString());
}

// Both sides go to one format so that QImage equality compares pixels and does not fail on format
// alone.
QImage Argb(const QImage &aImage)
{
    return aImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The requests that reached the application's help.
struct TAyudaPedida
{
    // Contexts in the order the requests arrived.
    QList<int> Contextos;
    TAyudaPedida()
    {
        // The lambda captures this, and the message text is ignored; only the context is recorded.
        SetAppHelpRequest([this](int aContext, const QString &) { Contextos << aContext; });
    }
    // Removes the hook, which holds this object's address, so later help requests never reach a
    // destroyed object.
    ~TAyudaPedida() { SetAppHelpRequest(nullptr); }
};

} // namespace

class TstPopupMenus : public QObject
{
    Q_OBJECT

private slots:
    // A clipboard left over from an earlier test would enable Pegar and change the expected
    // enabled items.
    void init() { QGuiApplication::clipboard()->clear(); }
    // Runs even when a test stops early at a failed check, so the error box and resource loader
    // hooks some tests install never leak into the next test.
    void cleanup()
    {
        SetKitErrorBox(nullptr);
        SetResourceLibraryLoader(nullptr);
    }

    // Each _data slot supplies the rows for the slot of the same name without the suffix.
    void editMenuItems_data();
    void editMenuItems();
    void queEsEstoMenuItem();
    void menusBelongToTheForm();
    void assignmentFollowsTheFlags_data();
    void assignmentFollowsTheFlags();
    void assignmentTwiceKeepsOneMenuOfEachKind();
    void rightClickOpensTheAssignedMenu_data();
    void rightClickOpensTheAssignedMenu();
    void enabling_data();
    void enabling();
    void borrar_data();
    void borrar();
    void borrarStopsWhenTheRecordDoesNotEdit();
    void borrarPutsABoundRecordIntoEditing();
    void editActions_data();
    void editActions();
    void pasteGoesThroughTheKitGuard();
    void ctrlSSelectsTheFocusedTextBox_data();
    void ctrlSSelectsTheFocusedTextBox();
    void calcOnPlainEditStartsTheDesktopCalculator();
    void calcOnCalculatorEditOpensItsCalculator();
    void queEsEstoAsksForTheControlsHelp_data();
    void queEsEstoAsksForTheControlsHelp();
    void missingLibraryFailsTheMenusAndLeavesNothing();
    void formaPadre();
};

void TstPopupMenus::editMenuItems_data()
{
    // Position is the index in the menu's actions; image is an index into the menu's image list,
    // -1 for no glyph; separators have an empty caption and context 0.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("image");
    QTest::addColumn<int>("helpContext");

    // Captions carry the mnemonic after the ampersand; the key tests below press those letters on
    // the open menu.
    QTest::newRow("undo") << 0 << "miDeshacer" << "&Deshacer" << 0 << 1107;
    QTest::newRow("separator 1") << 1 << "miSep1" << "" << -1 << 0;
    QTest::newRow("cut") << 2 << "miCortar" << "Cor&tar" << 1 << 1108;
    QTest::newRow("copy") << 3 << "miCopiar" << "&Copiar" << 2 << 1109;
    QTest::newRow("paste") << 4 << "miPegar" << "&Pegar" << 3 << 1110;
    QTest::newRow("separator 2") << 5 << "miSep2" << "" << -1 << 0;
    QTest::newRow("delete") << 6 << "miBorrar" << "Borr&ar" << 4 << 1111;
    QTest::newRow("select all") << 7 << "miSelTodo" << "&Seleccionar todo" << -1 << 1112;
    QTest::newRow("separator 3") << 8 << "miSep3" << "" << -1 << 0;
    QTest::newRow("calculator") << 9 << "miCalc" << "Ca&lculadora" << 5 << 1380;
    QTest::newRow("what's this") << 10 << "miQueEsEsto" << QString::fromUtf8("¿&Qué es esto?") << 6 << 1384;
}

void TstPopupMenus::editMenuItems()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, image);
    QFETCH(int, helpContext);

    QWidget form;
    TvlrEditPopupMenu menu(&form);
    // All eleven actions, separators included, are counted.
    QCOMPARE(menu.actions().size(), 11);
    const QAction *item = menu.actions().at(position);
    QCOMPARE(item->objectName(), name);
    // A separator row stops after its name check; caption, context and glyph do not apply.
    if (caption.isEmpty()) {
        QVERIFY(item->isSeparator());
        return;
    }
    QCOMPARE(item->text(), caption);
    QCOMPARE(item->property("HelpContext").toInt(), helpContext);
    if (image < 0) {
        QVERIFY(item->icon().isNull());
        return;
    }
    // The glyph is the editing list's image of that index, as the list draws it.
    const QImage expected = menu.ImageList()->Image(image);
    QVERIFY(!expected.isNull());
    QCOMPARE(Argb(item->icon().pixmap(16, 16).toImage()), Argb(expected));
    // Also checks that no other image in the list has the same pixels, so a wrong index could not
    // pass by showing an identical image.
    for (int other = 0; other < menu.ImageList()->Count(); ++other)
        if (other != image)
            QVERIFY(Argb(menu.ImageList()->Image(other)) != Argb(expected));
}

// The what's-this menu is one item with the same caption and help context as the edit menu's last
// item, its glyph being the image list's eiQueEs.
void TstPopupMenus::queEsEstoMenuItem()
{
    QWidget form;
    TvlrQueEsEstoPopupMenu menu(&form);
    QCOMPARE(menu.actions().size(), 1);
    const QAction *item = menu.actions().front();
    QCOMPARE(item->text(), QString::fromUtf8("¿&Qué es esto?"));
    QCOMPARE(item->property("HelpContext").toInt(), 1384);
    QCOMPARE(Argb(item->icon().pixmap(16, 16).toImage()), Argb(menu.ImageList()->Image(eiQueEs)));
}

// The image lists and the Ctrl+S action belong to the form and go with it.
void TstPopupMenus::menusBelongToTheForm()
{
    // Held in a unique_ptr so the form can be destroyed halfway through the test.
    auto form = std::make_unique<QWidget>();
    auto *edicion = new TvlrEditPopupMenu(form.get());
    auto *queEs = new TvlrQueEsEstoPopupMenu(form.get());
    // The image lists and the action group are parented to the form, not to the menus.
    QCOMPARE(edicion->ImageList()->parent(), form.get());
    QCOMPARE(queEs->ImageList()->parent(), form.get());
    QCOMPARE(edicion->actnList()->parent(), form.get());
    QCOMPARE(edicion->actnSelTodo()->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    // The select-all action sits on the form itself, which is what lets Ctrl+S work without the
    // menu open, as the Ctrl+S test shows.
    QVERIFY(form->actions().contains(edicion->actnSelTodo()));
    // A QPointer becomes null when its object is destroyed, which is how the deletion is observed.
    QPointer<TvlrImgLst> lista = edicion->ImageList();
    QPointer<QActionGroup> acciones = edicion->actnList();
    form.reset();
    QVERIFY(!lista);
    QVERIFY(!acciones);
}

void TstPopupMenus::assignmentFollowsTheFlags_data()
{
    QTest::addColumn<bool>("std");
    QTest::addColumn<bool>("ctx");
    // "own" means AsignarPopupMenus left the menu the control already had.
    QTest::addColumn<QString>("expected"); // "edit", "queEs" or "own" (the control keeps its menu)

    // PopupMenuStd decides whether the control is touched at all; PopupMenuCtx then picks the
    // what's-this menu over the edit menu.
    QTest::newRow("standard, edit") << true << false << "edit";
    QTest::newRow("standard, context") << true << true << "queEs";
    // With PopupMenuStd false the context flag makes no difference.
    QTest::newRow("not standard") << false << false << "own";
    QTest::newRow("not standard, context") << false << true << "own";
}

// Every control class that publishes the flags takes part, at any depth of the form, but not the
// controls of another window.
void TstPopupMenus::assignmentFollowsTheFlags()
{
    QFETCH(bool, std);
    QFETCH(bool, ctx);
    QFETCH(QString, expected);

    QWidget form;
    // The group box puts two controls one level deeper than the rest, to show that nested controls
    // are reached too.
    auto *grupo = new QGroupBox(&form);
    // Every control starts with this menu, so the "own" rows can show it was kept.
    QMenu propio;
    // One control of each kit class plus the foreign line edit; the flags are set through
    // properties, the way AsignarPopupMenus reads them.
    QList<QObject *> controles{new TvlrDBEdit(grupo), new TvlrDBComboBox(&form), new TvlrButton(&form),
                               new TvlrEdit(&form), new TCajaAjena(grupo)};
    for (QObject *control : controles) {
        control->setProperty("PopupMenuStd", std);
        control->setProperty("PopupMenuCtx", ctx);
        // The property's type is QMenu pointer, so the value must be wrapped with that exact type.
        control->setProperty("PopupMenu", QVariant::fromValue<QMenu *>(&propio));
    }
    // A child of the form but a window of its own; its edit must keep its own menu.
    QWidget otraVentana(&form, Qt::Window);
    auto *ajena = new TvlrDBEdit(&otraVentana);
    ajena->SetPopupMenu(&propio);

    AsignarPopupMenus(&form);

    QMenu *esperado = &propio;
    // findChild searches recursively, so the menus are found wherever AsignarPopupMenus placed
    // them under the form.
    if (expected == QLatin1String("edit"))
        esperado = form.findChild<TvlrEditPopupMenu *>();
    else if (expected == QLatin1String("queEs"))
        esperado = form.findChild<TvlrQueEsEstoPopupMenu *>();
    QVERIFY(esperado);
    for (QObject *control : controles)
        QCOMPARE(control->property("PopupMenu").value<QMenu *>(), esperado);
    // The edit in the other window still has its own menu.
    QCOMPARE(ajena->PopupMenu(), &propio);
}

// TForma's constructor has already assigned once, so this second call must reuse what it built
// rather than add more.
void TstPopupMenus::assignmentTwiceKeepsOneMenuOfEachKind()
{
    TForma forma;
    AsignarPopupMenus(&forma.Form);
    QCOMPARE(forma.Form.findChildren<TvlrEditPopupMenu *>().size(), 1);
    QCOMPARE(forma.Form.findChildren<TvlrQueEsEstoPopupMenu *>().size(), 1);
    // The single action group is the edit menu's action list.
    QCOMPARE(forma.Form.findChildren<QActionGroup *>().size(), 1);
    QCOMPARE(forma.Edit->PopupMenu(), forma.EditMenu());
}

void TstPopupMenus::rightClickOpensTheAssignedMenu_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("items");
    QTest::newRow("kit edit") << "Edit" << 11;
    QTest::newRow("calculator edit") << "Calc" << 11;
    QTest::newRow("typed edit") << "TypedEdit" << 11;
    // Under their default flags the combo box and the button get the one-item what's-this menu.
    QTest::newRow("kit combo box") << "Combo" << 1;
    QTest::newRow("kit button") << "Button" << 1;
}

void TstPopupMenus::rightClickOpensTheAssignedMenu()
{
    QFETCH(QString, control);
    QFETCH(int, items);

    TForma forma;
    QVERIFY(forma.Shown());
    const QMap<QString, QWidget *> controles{{"Edit", forma.Edit},           {"Calc", forma.Calc},
                                             {"TypedEdit", forma.TypedEdit}, {"Combo", forma.Combo},
                                             {"Button", forma.Button}};
    QWidget *target = controles.value(control);
    QMenu *menu = forma.RightClick(target);
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), items);
    // The menu that came up is the one stored in the control's PopupMenu property.
    QCOMPARE(menu, target->property("PopupMenu").value<QMenu *>());
    // The edit menu records the control it was opened on; its items act on that control.
    if (auto *edicion = qobject_cast<TvlrEditPopupMenu *>(menu))
        QCOMPARE(edicion->EditControl(), target);
    // Opened with the first enabled item highlighted, as after one Down key.
    QVERIFY(menu->activeAction());
    // The edits are empty: Borrar is the first enabled item of the edit menu.
    QCOMPARE(menu->activeAction()->objectName(),
             items == 1 ? QStringLiteral("miQueEsEsto") : QStringLiteral("miBorrar"));
    menu->close();
}

void TstPopupMenus::enabling_data()
{
    // Combo is the drop-down style with a line editor; ComboList is the list-only style, which has
    // none.
    QTest::addColumn<QString>("control");   // Edit, Calc, Combo (free text), ComboList, Button
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("typed");     // typed at the end first, so that there is something to undo
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QVariant>("clipboard"); // null: empty clipboard
    QTest::addColumn<QString>("enabled");

    // A null variant leaves the clipboard empty; conTexto puts one character on it.
    const QVariant sinTexto;
    const QVariant conTexto(QStringLiteral("x"));
    QTest::newRow("empty unchanged edit") << "Edit" << "" << 0 << 0 << "" << false << sinTexto
                                          << "miBorrar miCalc miQueEsEsto";
    QTest::newRow("empty edit, text on the clipboard") << "Edit" << "" << 0 << 0 << "" << false << conTexto
                                                       << "miPegar miBorrar miCalc miQueEsEsto";
    QTest::newRow("text, no selection") << "Edit" << "abcdef" << 3 << 0 << "" << false << sinTexto
                                        << "miBorrar miSelTodo miCalc miQueEsEsto";
    QTest::newRow("selection") << "Edit" << "abcdef" << 1 << 2 << "" << false << conTexto
                               << "miCortar miCopiar miPegar miBorrar miSelTodo miCalc miQueEsEsto";
    QTest::newRow("typed: undo") << "Edit" << "" << 0 << 0 << "ab" << false << sinTexto
                                 << "miDeshacer miBorrar miSelTodo miCalc miQueEsEsto";
    // Read-only changes nothing but Deshacer, which stays off although text was typed.
    QTest::newRow("read-only with selection")
        << "Edit" << "abcdef" << 1 << 2 << "ab" << true << conTexto
        << "miCortar miCopiar miPegar miBorrar miSelTodo miCalc miQueEsEsto";
    QTest::newRow("calculator edit, empty") << "Calc" << "" << 0 << 0 << "" << false << sinTexto
                                            << "miBorrar miCalc miQueEsEsto";
    QTest::newRow("calculator edit, typed and selected")
        << "Calc" << "12" << 0 << 1 << "3" << false << conTexto
        << "miDeshacer miCortar miCopiar miPegar miBorrar miSelTodo miCalc miQueEsEsto";
    QTest::newRow("free-text combo box with selection")
        << "Combo" << "Remoto" << 0 << 3 << "" << false << sinTexto
        << "miCortar miCopiar miBorrar miSelTodo miCalc miQueEsEsto";
    // No selection can be set on a list-only box, so Cortar and Copiar stay off.
    QTest::newRow("list-only combo box") << "ComboList" << "Local" << 0 << 0 << "" << false << conTexto
                                         << "miPegar miBorrar miSelTodo miCalc miQueEsEsto";
    // A button is not a text box: only Calculadora and what's-this are enabled.
    QTest::newRow("not a text box") << "Button" << "" << 0 << 0 << "" << false << conTexto
                                    << "miCalc miQueEsEsto";
}

void TstPopupMenus::enabling()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, typed);
    QFETCH(bool, readOnly);
    QFETCH(QVariant, clipboard);
    QFETCH(QString, enabled);

    TForma forma;
    QVERIFY(forma.Shown());
    QWidget *target = nullptr;
    if (control == QLatin1String("Edit") || control == QLatin1String("Calc")) {
        // The calculator edit is used through the plain edit's type, so both take the same steps.
        TvlrDBEdit *edit = control == QLatin1String("Edit") ? forma.Edit : forma.Calc;
        edit->setText(text);
        edit->setFocus();
        if (!typed.isEmpty()) {
            // The caret goes to the end without selecting, so the typed text is appended and
            // leaves an undo step.
            edit->end(false);
            QTest::keyClicks(edit, typed);
        }
        edit->setSelection(selStart, selLength);
        // With nothing selected the caret is put at selStart explicitly.
        if (selLength == 0)
            edit->setCursorPosition(selStart);
        // Set after typing, which a read-only edit would not accept.
        edit->SetReadOnly(readOnly);
        target = edit;
    } else if (control.startsWith(QLatin1String("Combo"))) {
        // The free-text style gives the box a line editor; the list-only style gives none, hence
        // the null check below.
        forma.Combo->SetStyle(control == QLatin1String("Combo") ? TvlrDBComboBox::csDropDown
                                                                : TvlrDBComboBox::csDropDownList);
        // FindEntry gives the index of the entry with that text.
        forma.Combo->setCurrentIndex(forma.Combo->FindEntry(text));
        if (QLineEdit *editor = forma.Combo->lineEdit())
            editor->setSelection(selStart, selLength);
        target = forma.Combo;
    } else {
        target = forma.Button;
    }
    // Every control gets the edit menu here, so that its rules are seen on each kind.
    target->setProperty("PopupMenuCtx", false);
    AsignarPopupMenus(&forma.Form);
    // Set after the form was built and init cleared it, so the menu sees exactly the row's
    // clipboard.
    PonerPortapapeles(clipboard);

    QMenu *menu = forma.RightClick(target);
    QVERIFY(menu);
    QCOMPARE(menu, static_cast<QMenu *>(forma.EditMenu()));
    QCOMPARE(Habilitados(menu).join(u' '), enabled);
    // The highlighted item is the first enabled one, the first name in the expected string.
    QCOMPARE(menu->activeAction()->objectName(), enabled.section(u' ', 0, 0));
    menu->close();
}

void TstPopupMenus::borrar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    // The flag is the name of a boolean property the kit edit publishes; an empty flag sets
    // nothing.
    QTest::addColumn<QString>("flag"); // set on the edit first: "", "ReadOnly" or "NoEditable"
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");

    QTest::newRow("three in the middle") << "abcdefgh" << 2 << 3 << "" << "abfgh" << 2;
    // A negative length selects to the left: from 5 back 3 is the same range as 2 to 5.
    QTest::newRow("selected from right to left") << "abcdefgh" << 5 << -3 << "" << "abfgh" << 2;
    QTest::newRow("no selection: the character after the caret") << "abcdefgh" << 2 << 0 << "" << "abdefgh" << 2;
    // At the end there is no character after the caret, so nothing is removed.
    QTest::newRow("no selection at the end") << "abc" << 3 << 0 << "" << "abc" << 3;
    QTest::newRow("whole text") << "abc" << 0 << 3 << "" << "" << 0;
    // A character outside the basic plane takes two units and goes with one key.
    QTest::newRow("wide character in the selection") << QString::fromUtf8("a😀bcd") << 1 << 3 << "" << "acd" << 1;
    // Text unchanged, and the caret stays where the selection left it, 2 + 3 = 5.
    QTest::newRow("read-only") << "abcdefgh" << 2 << 3 << "ReadOnly" << "abcdefgh" << 5;
    QTest::newRow("not editable") << "abcdefgh" << 2 << 3 << "NoEditable" << "abcdefgh" << 5;
}

void TstPopupMenus::borrar()
{
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, flag);
    QFETCH(QString, expected);
    QFETCH(int, caret);

    TForma forma;
    QVERIFY(forma.Shown());
    forma.Edit->setText(text);
    // The flag is set through the property system by name, so the kit's own ReadOnly or NoEditable
    // property is used.
    if (!flag.isEmpty())
        forma.Edit->setProperty(flag.toLatin1().constData(), true);
    forma.Edit->setSelection(selStart, selLength);
    if (selLength == 0)
        forma.Edit->setCursorPosition(selStart);
    QMenu *menu = forma.RightClick(forma.Edit);
    QVERIFY(menu);
    // 'a' is Borrar's mnemonic; the menu closes once the item runs.
    QTest::keyClick(menu, 'a');
    QVERIFY(!menu->isVisible());
    QCOMPARE(forma.Edit->text(), expected);
    QCOMPARE(forma.Edit->cursorPosition(), caret);
}

// A bound edit whose record refuses to go into editing loses nothing, and the refusal is shown once,
// not once per selected character.
void TstPopupMenus::borrarStopsWhenTheRecordDoesNotEdit()
{
    TForma forma;
    // Any attempt to put the record into editing throws, which is the refusal.
    forma.Data.SetHandler(TDataSetHook::BeforeEdit,
                          [](TDataSet &) { throw EVlrError(QStringLiteral("Registro bloqueado.")); });
    QStringList errores;
    // Error messages are collected here instead of being shown; cleanup removes the hook.
    SetKitErrorBox([&](const QString &aMessage) { errores << aMessage; });
    forma.Edit->SetDataSource(&forma.Source);
    forma.Edit->SetDataField(QStringLiteral("NOMBRE"));
    forma.Edit->setText(QStringLiteral("Ana"));
    QVERIFY(forma.Shown());
    // Three characters are selected, so a deletion per character would report the refusal three
    // times.
    forma.Edit->setSelection(0, 3);
    QMenu *menu = forma.RightClick(forma.Edit);
    QVERIFY(menu);
    QTest::keyClick(menu, 'a');
    QCOMPARE(errores, QStringList{QStringLiteral("Registro bloqueado.")});
    QCOMPARE(forma.Edit->text(), QStringLiteral("Ana"));
    // The dataset never left browse state.
    QCOMPARE(forma.Data.State(), dsBrowse);
}

void TstPopupMenus::borrarPutsABoundRecordIntoEditing()
{
    TForma forma;
    forma.Edit->SetDataSource(&forma.Source);
    forma.Edit->SetDataField(QStringLiteral("NOMBRE"));
    QVERIFY(forma.Shown());
    // The bound edit shows the record's value once the form is shown.
    QCOMPARE(forma.Edit->text(), QStringLiteral("Ana"));
    // Selecting "na" of "Ana" and deleting it leaves "A".
    forma.Edit->setSelection(1, 2);
    QMenu *menu = forma.RightClick(forma.Edit);
    QVERIFY(menu);
    QTest::keyClick(menu, 'a');
    QCOMPARE(forma.Edit->text(), QStringLiteral("A"));
    QCOMPARE(forma.Data.State(), dsEdit);
    // After UpdateRecord the field holds the edit's text, so the deletion went through the data
    // link.
    forma.Data.UpdateRecord();
    QCOMPARE(forma.Data.FieldByName(QStringLiteral("NOMBRE"))->AsString(), QStringLiteral("A"));
}

void TstPopupMenus::editActions_data()
{
    QTest::addColumn<QString>("control"); // Edit or Combo
    QTest::addColumn<char>("key");        // the item's mnemonic
    QTest::addColumn<QString>("typed");   // typed first, at the end
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("clipboardAfter");

    QTest::newRow("cut") << "Edit" << 't' << "" << 1 << 3 << "x" << "aef" << "" << "bcd";
    QTest::newRow("copy") << "Edit" << 'c' << "" << 1 << 3 << "x" << "abcdef" << "bcd" << "bcd";
    QTest::newRow("paste over the selection") << "Edit" << 'p' << "" << 1 << 3 << "XY" << "aXYef" << "" << "XY";
    // Typing "gh" and undoing it brings back "abcdef".
    QTest::newRow("undo") << "Edit" << 'd' << "gh" << 0 << 0 << "x" << "abcdef" << "" << "x";
    QTest::newRow("select all") << "Edit" << 's' << "" << 2 << 0 << "x" << "abcdef" << "abcdef" << "x";
    // Entry 1 is "Remoto": cutting its first three characters leaves "oto" and puts "Rem" on the
    // clipboard.
    QTest::newRow("cut, combo box") << "Combo" << 't' << "" << 0 << 3 << "x" << "oto" << "" << "Rem";
    QTest::newRow("copy, combo box") << "Combo" << 'c' << "" << 0 << 3 << "x" << "Remoto" << "Rem" << "Rem";
    QTest::newRow("select all, combo box") << "Combo" << 's' << "" << 0 << 0 << "x" << "Remoto" << "Remoto"
                                           << "x";
}

void TstPopupMenus::editActions()
{
    QFETCH(QString, control);
    QFETCH(char, key);
    QFETCH(QString, typed);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(QString, clipboardAfter);

    TForma forma;
    QVERIFY(forma.Shown());
    QWidget *target = forma.Edit;
    QLineEdit *editor = forma.Edit;
    if (control == QLatin1String("Combo")) {
        // The drop-down style gives the box a line editor; entry 1 is "Remoto".
        forma.Combo->SetStyle(TvlrDBComboBox::csDropDown);
        forma.Combo->setCurrentIndex(1);
        // Cleared and assigned again so the combo box gets the edit menu instead of the
        // what's-this menu.
        forma.Combo->SetPopupMenuCtx(false);
        AsignarPopupMenus(&forma.Form);
        target = forma.Combo;
        // The combo box's text is read and selected through its line editor, while clicks and keys
        // go to the combo box.
        editor = forma.Combo->lineEdit();
    } else {
        forma.Edit->setText(QStringLiteral("abcdef"));
    }
    target->setFocus();
    if (!typed.isEmpty()) {
        editor->end(false);
        QTest::keyClicks(target, typed);
    }
    editor->setSelection(selStart, selLength);
    if (selLength == 0)
        editor->setCursorPosition(selStart);
    // Set last, just before the menu opens, so its enabled items see this text.
    QGuiApplication::clipboard()->setText(clipboardBefore);

    QMenu *menu = forma.RightClick(target);
    QVERIFY(menu);
    QTest::keyClick(menu, key);
    QVERIFY(!menu->isVisible());
    QCOMPARE(editor->text(), text);
    QCOMPARE(editor->selectedText(), selected);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
}

// The menu's paste is the kit edit's own: a paste that leaves no number in a numeric field is
// undone.
void TstPopupMenus::pasteGoesThroughTheKitGuard()
{
    TForma forma;
    forma.Edit->SetDataSource(&forma.Source);
    // The integer field makes the edit numeric; its record holds 12.
    forma.Edit->SetDataField(QStringLiteral("ENTERO"));
    QVERIFY(forma.Shown());
    QCOMPARE(forma.Edit->text(), QStringLiteral("12"));
    forma.Edit->setFocus();
    // The caret is put at the end so that a paste appends.
    forma.Edit->end(false);
    // "12abc" is not a number, so the paste is undone and "12" stays.
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QMenu *menu = forma.RightClick(forma.Edit);
    QVERIFY(menu);
    QTest::keyClick(menu, 'p');
    QCOMPARE(forma.Edit->text(), QStringLiteral("12"));

    // The menu closed after the first paste and is opened again; "3" gives "123", a number, which
    // is kept.
    QGuiApplication::clipboard()->setText(QStringLiteral("3"));
    forma.Edit->end(false);
    menu = forma.RightClick(forma.Edit);
    QVERIFY(menu);
    QTest::keyClick(menu, 'p');
    QCOMPARE(forma.Edit->text(), QStringLiteral("123"));
}

void TstPopupMenus::ctrlSSelectsTheFocusedTextBox_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("selects");
    QTest::newRow("kit edit") << "Edit" << true;
    QTest::newRow("typed edit") << "TypedEdit" << true;
    QTest::newRow("free-text combo box") << "Combo" << true;
    // On a button Ctrl+S selects nothing.
    QTest::newRow("button") << "Button" << false;
}

void TstPopupMenus::ctrlSSelectsTheFocusedTextBox()
{
    QFETCH(QString, focused);
    QFETCH(bool, selects);

    TForma forma;
    forma.Edit->setText(QStringLiteral("Edición"));
    forma.TypedEdit->setText(QStringLiteral("Texto"));
    forma.Combo->SetStyle(TvlrDBComboBox::csDropDown);
    // Entry 0 is "Local", the text expected selected in the combo box.
    forma.Combo->setCurrentIndex(0);
    QVERIFY(forma.Shown());
    const QMap<QString, QWidget *> controles{
        {"Edit", forma.Edit}, {"TypedEdit", forma.TypedEdit}, {"Combo", forma.Combo}, {"Button", forma.Button}};
    QWidget *target = controles.value(focused);
    target->setFocus();
    // Focus may arrive later than setFocus, so the test waits for it before pressing the keys.
    QVERIFY(QTest::qWaitFor([&] { return target->hasFocus(); }));
    // Moving the caret clears any selection in all three editors, so only what Ctrl+S selects is
    // counted.
    for (QLineEdit *editor : {static_cast<QLineEdit *>(forma.Edit), static_cast<QLineEdit *>(forma.TypedEdit),
                              forma.Combo->lineEdit()})
        editor->setCursorPosition(1);

    // Sent to whatever has focus; for the combo box that is its line editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);

    QStringList seleccionados;
    for (QLineEdit *editor : {static_cast<QLineEdit *>(forma.Edit), static_cast<QLineEdit *>(forma.TypedEdit),
                              forma.Combo->lineEdit()})
        if (editor->hasSelectedText())
            seleccionados << editor->selectedText();
    const QMap<QString, QString> textos{{"Edit", QStringLiteral("Edición")},
                                        {"TypedEdit", QStringLiteral("Texto")},
                                        {"Combo", QStringLiteral("Local")}};
    QCOMPARE(seleccionados, selects ? QStringList{textos.value(focused)} : QStringList());
    // The edit menu's control becomes the focused control itself (the combo box, not its line
    // editor), or null for the button.
    QCOMPARE(forma.EditMenu()->EditControl(), selects ? target : nullptr);
}

void TstPopupMenus::calcOnPlainEditStartsTheDesktopCalculator()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A stub script named xcalc in an empty folder that becomes the whole PATH, so the calculator
    // search finds only this file.
    QFile calculadora(folder.filePath(QStringLiteral("xcalc")));
    QVERIFY(calculadora.open(QIODevice::WriteOnly));
    calculadora.write("#!/bin/sh\n");
    calculadora.close();
    QVERIFY(calculadora.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.path()));
    // The fake launcher records the calls instead of starting processes; the raw pointer is kept
    // to read them after ownership passes to the kit.
    auto ownedLauncher = std::make_unique<TvlrFakeProcessLauncher>();
    TvlrFakeProcessLauncher *launcher = ownedLauncher.get();
    SetProcessLauncher(std::move(ownedLauncher));
    SetTopLevelWindows(std::make_unique<TvlrFakeTopLevelWindows>());

    TForma forma;
    forma.Edit->setText(QStringLiteral("10"));
    int calculadoras = 0;
    {
        // Counts any calculator form that comes up and cancels it; none should appear.
        TModalDriver<TCalculadoraForm> nunca([&](TCalculadoraForm *aForm) {
            ++calculadoras;
            aForm->done(mrCancel);
        });
        // The steps sit inside conditions rather than checks, so the restoring code below always
        // runs even when the form is not shown.
        if (forma.Shown()) {
            if (QMenu *menu = forma.RightClick(forma.Edit))
                QTest::keyClick(menu, 'l');
        }
    }
    // Copied before the launcher is replaced, since the kit owns it.
    const QList<TvlrFakeProcessLauncher::TCall> calls = launcher->Calls;
    qputenv("PATH", savedPath);
    SetProcessLauncher(nullptr);
    SetTopLevelWindows(nullptr);

    QCOMPARE(calls.size(), 1);
    // Exactly one start, of the program found on PATH.
    QCOMPARE(calls.front().Program, folder.filePath(QStringLiteral("xcalc")));
    QCOMPARE(calculadoras, 0);
    // Neither calculator nor launcher changed the text.
    QCOMPARE(forma.Edit->text(), QStringLiteral("10"));
}

void TstPopupMenus::calcOnCalculatorEditOpensItsCalculator()
{
    // No desktop calculator to be found: a call for one would show an error box instead.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.path()));

    TForma forma;
    forma.Calc->setText(QStringLiteral("10"));
    QStringList cajas;
    // Any message box shown is recorded and dismissed; an empty list means no desktop calculator
    // was looked for.
    TModalDriver<TMessageForm> errores([&](TMessageForm *aBox) {
        cajas << aBox->Message->text();
        aBox->Button(mbOK)->click();
    });
    // Types "*3" into the calculator and presses Return twice; the result, 10 × 3, should come
    // back into the edit as "30".
    TModalDriver<TCalculadoraForm> driver([](TCalculadoraForm *aForm) {
        QTest::keyClicks(aForm, "*3");
        QTest::keyClick(aForm, Qt::Key_Return);
        QTest::keyClick(aForm, Qt::Key_Return);
    });
    // Inside conditions so that PATH is restored even when the form is not shown.
    if (forma.Shown()) {
        if (QMenu *menu = forma.RightClick(forma.Calc))
            QTest::keyClick(menu, 'l');
    }
    qputenv("PATH", savedPath);
    QCOMPARE(cajas, QStringList());
    QCOMPARE(driver.Seen(), 1);
    QCOMPARE(forma.Calc->text(), QStringLiteral("30"));
}

void TstPopupMenus::queEsEstoAsksForTheControlsHelp_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("helpContext");
    QTest::addColumn<QList<int>>("requests");

    QTest::newRow("kit edit, edit menu") << "Edit" << 151 << QList<int>{151};
    QTest::newRow("kit button, what's-this menu") << "Button" << 1001 << QList<int>{1001};
    QTest::newRow("kit combo box, what's-this menu") << "Combo" << 150 << QList<int>{150};
    // A published context of 0 is still requested.
    QTest::newRow("published context of 0") << "Button" << 0 << QList<int>{0};
    // The foreign line edit publishes no help context, so no request is made.
    QTest::newRow("a control without a help context") << "Ajena" << 0 << QList<int>{};
}

void TstPopupMenus::queEsEstoAsksForTheControlsHelp()
{
    QFETCH(QString, control);
    QFETCH(int, helpContext);
    QFETCH(QList<int>, requests);

    TForma forma;
    QVERIFY(forma.Shown());
    const QMap<QString, QWidget *> controles{
        {"Edit", forma.Edit}, {"Button", forma.Button}, {"Combo", forma.Combo}, {"Ajena", forma.Ajena}};
    QWidget *target = controles.value(control);
    // Set only on controls that publish a HelpContext property; the foreign box has none and keeps
    // none.
    if (target->property("HelpContext").isValid())
        target->setProperty("HelpContext", helpContext);
    // Installed after the form is set up, so only the what's-this request is recorded.
    TAyudaPedida ayuda;
    QMenu *menu = forma.RightClick(target);
    QVERIFY(menu);
    // The kit edit and the foreign box get the eleven-item edit menu; the button and the combo box
    // get the one-item what's-this menu.
    QCOMPARE(menu->actions().size(), control == QLatin1String("Edit") || control == QLatin1String("Ajena") ? 11 : 1);
    // 'q' is the mnemonic of ¿&Qué es esto? in both menus.
    QTest::keyClick(menu, 'q');
    QVERIFY(!menu->isVisible());
    QCOMPARE(ayuda.Contextos, requests);
}

// Without the resource library neither menu can be built: the library's error reaches the caller
// and the form is left as it was, so a later attempt starts afresh.
void TstPopupMenus::missingLibraryFailsTheMenusAndLeavesNothing()
{
    QTemporaryDir vacia;
    QVERIFY(vacia.isValid());
    // An empty folder as the library's location, so loading the resource library fails.
    SetResourceLibraryLoader(std::make_unique<TvlrRccResourceLibraryLoader>(vacia.path()));

    QWidget form;
    auto *edit = new TvlrDBEdit(&form);
    // A snapshot of the form's children before any attempt, to show afterwards that nothing was
    // left behind.
    const QObjectList antes = form.children();
    const QString mensaje = QStringLiteral("Error al cargar la librería VlrRes.dll");
    // A temporary built with braces; its constructor must throw, and a menu that half-built would
    // show up among the form's children.
    QVERIFY_THROWS_EXCEPTION(EVlrError, TvlrEditPopupMenu{&form});
    QVERIFY_THROWS_EXCEPTION(EVlrError, TvlrQueEsEstoPopupMenu{&form});
    // Caught by hand so that the message itself can be compared.
    try {
        AsignarPopupMenus(&form);
        QFAIL("the menus were built without the library");
    } catch (const EVlrError &error) {
        QCOMPARE(error.message(), mensaje);
    }
    // No menu, image list or action group stayed on the form, no Ctrl+S action was added, and the
    // edit's menu is unchanged.
    QCOMPARE(form.children(), antes);
    QVERIFY(form.actions().isEmpty());
    QCOMPARE(edit->PopupMenu(), nullptr);

    // With the default loader back, the same form can be given its menus.
    SetResourceLibraryLoader(nullptr);
    AsignarPopupMenus(&form);
    QVERIFY(qobject_cast<TvlrEditPopupMenu *>(edit->PopupMenu()));
}

void TstPopupMenus::formaPadre()
{
    QWidget form;
    auto *panel = new QWidget(&form);
    // The edit menu is parented to a panel inside the form, yet both menus report the top-level
    // widget as their form.
    TvlrEditPopupMenu edicion(panel);
    TvlrQueEsEstoPopupMenu queEs(&form);
    QCOMPARE(edicion.GetFormaPadre(), &form);
    QCOMPARE(queEs.GetFormaPadre(), &form);
}

// Creates the application object the menus and windows need and runs every private slot in order.
QTEST_MAIN(TstPopupMenus)
#include "tst_popupmenus.moc"
