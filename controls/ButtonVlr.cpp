/*
 * Implements the kit's command button. A click first triggers the assigned action, if any, and
 * then closes the enclosing dialog with the modal result when that result is non-zero. An assigned
 * action's changes are copied onto the button as they happen. A form-key watcher, switched on only
 * while the button is a cancel button, turns an unmodified Esc into a click.
 */
#include "ButtonVlr.h"

#include "DBEditVlrShared.h"
#include "FormKeyWatchVlr.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>

TvlrButton::TvlrButton(QWidget *aParent)
    : QPushButton(aParent)
    , FFormKeys(new TKitFormKeyWatch(this, [this](QKeyEvent *aKey) { return FormKey(aKey); }, false))
{
    // On every form, not only in dialogs, Enter presses the focused button.
    setAutoDefault(true);
    resize(75, 22);
    // Mouse clicks and the click() made by FormKey both run through Clicked.
    connect(this, &QPushButton::clicked, this, &TvlrButton::Clicked);
}

TvlrButton::TvlrButton(const QString &aCaption, QWidget *aParent)
    : TvlrButton(aParent)
{
    setText(aCaption);
}

void TvlrButton::Clicked()
{
    if (FAction)
        FAction->trigger();
    if (FModalResult != 0)
        if (auto *dialog = qobject_cast<QDialog *>(window()))
            dialog->done(FModalResult);
}

void TvlrButton::SetAction(QAction *aAction)
{
    // The old action's change signal is cut, so it can no longer overwrite this button's caption
    // or state.
    if (FAction)
        disconnect(FAction, nullptr, this, nullptr);
    FAction = aAction;
    // A null action leaves the caption and state as they were last copied.
    if (!FAction)
        return;
    connect(FAction, &QAction::changed, this, &TvlrButton::SyncFromAction);
    SyncFromAction();
}

void TvlrButton::SyncFromAction()
{
    setText(FAction->text());
    setEnabled(FAction->isEnabled());
    setVisible(FAction->isVisible());
    setToolTip(FAction->toolTip());
}

void TvlrButton::SetCancel(bool aValue)
{
    FCancel = aValue;
    FFormKeys->SetActive(aValue);
}

// Esc that no control took reaches the form: the cancel button answers it before the form does.
bool TvlrButton::FormKey(QKeyEvent *aKey)
{
    // Returning false leaves the key to the form. This happens for Esc with any modifier, for any
    // other key, and when the button is hidden or disabled.
    if (aKey->key() != Qt::Key_Escape || aKey->modifiers() != Qt::NoModifier || !isVisible() || !isEnabled())
        return false;
    click();
    return true;
}

void TvlrButton::contextMenuEvent(QContextMenuEvent *aEvent)
{
    if (KitPopupAssignedMenu(this, FPopupMenu, aEvent->globalPos())) {
        aEvent->accept();
        return;
    }
    QPushButton::contextMenuEvent(aEvent);
}
