#include "ButtonVlr.h"

#include "DBEditVlrShared.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>

TvlrButton::TvlrButton(QWidget *aParent)
    : QPushButton(aParent)
{
    // On every form, not only in dialogs, Enter presses the focused button.
    setAutoDefault(true);
    resize(75, 22);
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
    if (FAction)
        disconnect(FAction, nullptr, this, nullptr);
    FAction = aAction;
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
    WatchForm();
}

void TvlrButton::WatchForm()
{
    QWidget *form = FCancel && parentWidget() ? window() : nullptr;
    if (form == FForm)
        return;
    if (FForm)
        FForm->removeEventFilter(this);
    FForm = form;
    if (FForm)
        FForm->installEventFilter(this);
}

bool TvlrButton::event(QEvent *aEvent)
{
    if (aEvent->type() == QEvent::ParentChange)
        WatchForm();
    return QPushButton::event(aEvent);
}

// Esc that no control took reaches the form: the cancel button answers it before the form does.
bool TvlrButton::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == FForm && aEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(aEvent);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && isVisible() && isEnabled()) {
            click();
            return true;
        }
    }
    return QPushButton::eventFilter(aWatched, aEvent);
}

void TvlrButton::contextMenuEvent(QContextMenuEvent *aEvent)
{
    if (KitPopupAssignedMenu(this, FPopupMenu, aEvent->globalPos())) {
        aEvent->accept();
        return;
    }
    QPushButton::contextMenuEvent(aEvent);
}
