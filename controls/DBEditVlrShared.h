#pragma once

#include "DataLinkVlr.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QEvent;
class QFocusEvent;
class QLineEdit;
class QMouseEvent;
class QKeyEvent;
class QPoint;
class QWidget;

// Helpers the kit's edits and combo box share, bound or not.

// The length limit of a text box that has none: Qt's own default.
constexpr int KitNoLengthLimit = 32767;

// The box colours of the kit: the window colour for an editable, enabled box, the button-face
// colour otherwise. Both come from the application's palette.
QColor KitWindowColour();
QColor KitButtonFaceColour();
void KitPaintBox(QWidget *aBox, bool aWindowColour);

// Shows an error that a control's event handler caught. By default a stop box with the
// application title; the application hands its standard error box to SetKitErrorBox (an empty
// function puts the default back).
void KitShowDataError(QWidget *aControl, const QString &aMessage);

// Alt with a printable key (and no Ctrl, which AltGr may stand for) names a control by its
// underlined letter. It reaches a box only when that control cannot take it (disabled, hidden or
// none at all); a box types nothing for it.
bool KitEsTeclaAlt(const QKeyEvent *aEvent);
using TKitErrorBox = std::function<void(const QString &aMessage)>;
void SetKitErrorBox(TKitErrorBox aBox);

// Shows the context menu a form assigned to a control (its PopupMenu property), telling the menu
// which control asked through the menu's "PopupComponent" property. False when none is assigned.
bool KitPopupAssignedMenu(QWidget *aControl, QMenu *aMenu, const QPoint &aGlobalPos);

// The edit operations of a text box that must pass the kit's guards.
struct TKitEditOps
{
    std::function<void()> Undo;
    std::function<void()> Redo;
    std::function<void()> Cut;
    std::function<void()> Paste;
    std::function<void()> Delete;
};

// The standard edit menu of a line edit (undo, redo, cut, copy, paste, delete, select all), its
// changing entries sent through aOps. The entries are named "edit-undo", "edit-redo", "edit-cut",
// "edit-copy", "edit-paste", "delete" and "select-all". The caller owns the menu.
QMenu *KitCreateEditMenu(QLineEdit *aEdit, const TKitEditOps &aOps);

// Qt sends a box no enabled-change event when its own state is set while an ancestor is disabled,
// nor when that ancestor is enabled again. This watch calls aOnChange whenever an ancestor of
// aBox changes its enabled state, so the box can bring its colour and label up to date.
class TKitAncestorEnabledWatch : public QObject
{
public:
    TKitAncestorEnabledWatch(QWidget *aBox, std::function<void()> aOnChange);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void WatchAncestors();

    QWidget *FBox;
    std::function<void()> FOnChange;
    QList<QPointer<QWidget>> FAncestors;
};

// What the kit's boxes have in common, bound or not: the caption label and colour that follow the
// box's own enabled state, the non-editable mode, the context-menu flags, the assigned context menu
// and the help context. A box derives from its Qt widget first and from this second, and supplies
// its read-only switch and its colouring.
class TKitControl
{
public:
    TKitControl(const TKitControl &) = delete;
    TKitControl &operator=(const TKitControl &) = delete;

    QLabel *Etiqueta() const { return FEtiqueta; }
    void SetEtiqueta(QLabel *aLabel) { FEtiqueta = aLabel; }
    bool NoEditable() const { return FNoEditable; }
    // Not a tab stop, read-only and in the button-face colour while set.
    void SetNoEditable(bool aValue);
    bool PopupMenuStd() const { return FPopupMenuStd; }
    void SetPopupMenuStd(bool aValue) { FPopupMenuStd = aValue; }
    bool PopupMenuCtx() const { return FPopupMenuCtx; }
    void SetPopupMenuCtx(bool aValue) { FPopupMenuCtx = aValue; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int aValue) { FHelpContext = aValue; }
    // The context menu the form gives the box; without one the box shows its own edit menu.
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *aMenu) { FPopupMenu = aMenu; }

protected:
    TKitControl(QWidget *aBox, bool aPopupMenuCtx);
    virtual ~TKitControl() = default;

    // Read-only for the user (and, in a bound box, for its data link).
    virtual bool ReadOnly() const = 0;
    virtual void SetReadOnly(bool aValue) = 0;
    // The window colour, or the button-face colour.
    virtual void PaintBox(bool aWindowColour) = 0;

    // Colour and Etiqueta follow the box's own enabled state, not one inherited from its parent.
    void FollowOwnEnabled();
    // The focus goes to another control of the form, not to another window or a menu.
    static bool LeavesForAnotherControl(const QFocusEvent *aEvent);
    // The X11 middle-button paste is a paste like any other: on that release runs aPaste, which
    // pastes the selection, and takes the event. False for any other release.
    static bool PasteOnMiddleRelease(QMouseEvent *aEvent, const std::function<void()> &aPaste);
    // Shows the menu the form assigned to the box, else the kit's edit menu of aEdit, its
    // changing entries sent through aOps.
    void PopupContextMenu(QLineEdit *aEdit, const QPoint &aGlobalPos, const TKitEditOps &aOps);

    QWidget *Box() const { return FBox; }

private:
    QWidget *FBox;
    QPointer<QLabel> FEtiqueta;
    QPointer<QMenu> FPopupMenu;
    bool FNoEditable = false;
    bool FPopupMenuStd = true;
    bool FPopupMenuCtx;
    int FHelpContext = 0;
    bool FOwnEnabled = true;
    Qt::FocusPolicy FTabFocusPolicy;
};

// The link of a data-aware edit or combo box to its bound field, on top of what every kit box has.
// The box supplies the steps that differ between an edit and a combo box.
class TKitDataControl : public TKitControl
{
public:
    // Read-only for the user and for the data link.
    bool ReadOnly() const override = 0;
    void SetReadOnly(bool aValue) override = 0;

    TDataSource *DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource *aDataSource) { FDataLink->SetDataSource(aDataSource); }
    QString DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const QString &aFieldName) { FDataLink->SetFieldName(aFieldName); }
    TFieldDataLink *DataLink() const { return FDataLink.get(); }
    TField *Field() const { return FDataLink->Field(); }
    // The box is bound: its data link has a field.
    bool Bounded() const { return Field() != nullptr; }
    // The data link is in editing state.
    bool Editando() const { return FDataLink->Editing(); }

protected:
    TKitDataControl(QWidget *aBox, bool aPopupMenuCtx);
    ~TKitDataControl() override;

    // Shows the field's value in the box.
    virtual void DataChange() = 0;
    // Writes the box's value into the field.
    virtual void UpdateData() = 0;
    virtual void SelectAllText() = 0;

    // Puts the record into editing before the user changes the box; a refusal of the dataset is
    // shown in the kit's error box. True when the box may change the field.
    bool StartEdit();
    // Writes the box's pending change into the field as the focus leaves it. A value the field
    // refuses is reported once the focus change is over, and the focus comes back to the box with
    // its text selected.
    void WritePendingChange();

private:
    std::unique_ptr<TFieldDataLink> FDataLink;
};
