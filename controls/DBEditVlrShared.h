#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QEvent;
class QLineEdit;
class QPoint;
class QMenu;
class QWidget;

// Helpers the kit's data-aware edit and combo box share.

// The box colours of the kit: the window colour for an editable, enabled box, the button-face
// colour otherwise. Both come from the application's palette.
QColor KitWindowColour();
QColor KitButtonFaceColour();
void KitPaintBox(QWidget *aBox, bool aWindowColour);

// Shows an error that a control's event handler caught. By default a stop box with the
// application title; the application hands its standard error box to SetKitErrorBox (an empty
// function puts the default back).
void KitShowDataError(QWidget *aControl, const QString &aMessage);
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
