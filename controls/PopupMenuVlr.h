#pragma once

#include <QMenu>
#include <QPointer>

class QAction;
class QActionGroup;
class QLineEdit;
class QShowEvent;
class TvlrEdtImgLst16;

// The suite's right-click menus, in Spanish, given to a form's controls without a designer
// placing them: the edit menu for text boxes and a one-entry "what's this" menu for the rest.
// A control shows the menu in its PopupMenu property and names itself in the menu's
// "PopupComponent" property as it does (KitPopupAssignedMenu).

// A text box, as the menus see it: a line edit, a combo box or a spin box, the kit's included.
bool EsCajaDeTexto(const QWidget *aControl);
// The line edit that holds a text box's text and selection: the box itself or the one inside it;
// null for a list-only combo box and for a control that is no text box.
QLineEdit *EditorDeCaja(QWidget *aControl);

// The edit menu: undo, cut, copy, paste, delete, select all, calculator and what's this. It also
// gives its owner form a Ctrl+S action that selects all text of the focused text box.
class TvlrEditPopupMenu : public QMenu
{
    Q_OBJECT

public:
    // The menu, its image list and its action list belong to aOwner. Raises the image list's
    // error when the suite's resource library cannot be loaded; nothing is left behind then.
    explicit TvlrEditPopupMenu(QWidget *aOwner);

    TvlrEdtImgLst16 *ImageList() const { return FImageList; }
    QAction *miDeshacer() const { return FmiDeshacer; }
    QAction *miCortar() const { return FmiCortar; }
    QAction *miCopiar() const { return FmiCopiar; }
    QAction *miPegar() const { return FmiPegar; }
    QAction *miBorrar() const { return FmiBorrar; }
    QAction *miSelTodo() const { return FmiSelTodo; }
    QAction *miCalc() const { return FmiCalc; }
    QAction *miQueEsEsto() const { return FmiQueEsEsto; }
    QActionGroup *actnList() const { return FactnList; }
    QAction *actnSelTodo() const { return FactnSelTodo; }

    // The control the menu acts on: the one right-clicked last, or the text box Ctrl+S found.
    QWidget *EditControl() const { return FEditControl; }
    // The first form up the owner chain from the menu's owner.
    QWidget *GetFormaPadre() const;

    // The items' handlers. Sender is the item; without one the target is the focused text box.
    void Deshacer(QObject *Sender);
    void Cortar(QObject *Sender);
    void Copiar(QObject *Sender);
    void Pegar(QObject *Sender);
    // Deletes through the box's own Delete key, one key per character.
    void Borrar(QObject *Sender);
    void SelTodo(QObject *Sender);
    // A calculator edit's own calculator, else the desktop's.
    void Calc(QObject *Sender);
    void QueEsEsto(QObject *Sender);
    // Ctrl+S.
    void SelTodoExecute();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void OnPopupEvent();
    QAction *AgregarItem(const QString &aName, const QString &aCaption, int aImageIndex, int aHelpContext,
                         void (TvlrEditPopupMenu::*aHandler)(QObject *));
    QAction *AgregarSeparador(const QString &aName);
    QWidget *Objetivo(QObject *Sender);

    QPointer<QWidget> FOwner;
    TvlrEdtImgLst16 *FImageList = nullptr;
    QAction *FmiDeshacer = nullptr;
    QAction *FmiSep1 = nullptr;
    QAction *FmiCortar = nullptr;
    QAction *FmiCopiar = nullptr;
    QAction *FmiPegar = nullptr;
    QAction *FmiSep2 = nullptr;
    QAction *FmiBorrar = nullptr;
    QAction *FmiSelTodo = nullptr;
    QAction *FmiSep3 = nullptr;
    QAction *FmiCalc = nullptr;
    QAction *FmiQueEsEsto = nullptr;
    QPointer<QWidget> FEditControl;
    QActionGroup *FactnList = nullptr;
    QAction *FactnSelTodo = nullptr;
};

// The menu with the single entry "¿Qué es esto?", for buttons and other controls.
class TvlrQueEsEstoPopupMenu : public QMenu
{
    Q_OBJECT

public:
    // Raises the image list's error when the suite's resource library cannot be loaded.
    explicit TvlrQueEsEstoPopupMenu(QWidget *aOwner);

    TvlrEdtImgLst16 *ImageList() const { return FImageList; }
    QAction *miQueEsEsto() const { return FmiQueEsEsto; }
    QWidget *GetFormaPadre() const;

    void QueEsEsto(QObject *Sender);

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    QPointer<QWidget> FOwner;
    TvlrEdtImgLst16 *FImageList = nullptr;
    QAction *FmiQueEsEsto = nullptr;
};

// Gives each control of aForm whose PopupMenuStd property is true the what's-this menu when its
// PopupMenuCtx property is true and the edit menu otherwise. The form keeps one menu of each kind,
// however often this runs. Raises the image list's error when a menu cannot be built.
void AsignarPopupMenus(QWidget *AForm);
