/*
 * Hands the key presses that reach a control's top-level window to a callback before that window
 * handles them. It filters events on the control to notice parent changes, and on the window to
 * catch key presses. The window filter is moved whenever the parent changes or the watch is
 * switched on or off.
 */
#include "FormKeyWatchVlr.h"

#include <QEvent>
#include <QKeyEvent>

TKitFormKeyWatch::TKitFormKeyWatch(QWidget *aControl, std::function<bool(QKeyEvent *aKey)> aOnKey, bool aActive)
    : QObject(aControl)
    , FControl(aControl)
    , FOnKey(std::move(aOnKey))
    , FActive(aActive)
{
    FControl->installEventFilter(this);
    FollowForm();
}

void TKitFormKeyWatch::SetActive(bool aActive)
{
    FActive = aActive;
    FollowForm();
}

void TKitFormKeyWatch::FollowForm()
{
    // When the watch is off, or the control has no parent, the target is null, so the old filter
    // is removed and no new one is installed.
    QWidget *form = FActive && FControl->parentWidget() ? FControl->parentWidget()->window() : nullptr;
    if (form == FForm)
        return;
    if (FForm)
        FForm->removeEventFilter(this);
    FForm = form;
    if (FForm)
        FForm->installEventFilter(this);
}

bool TKitFormKeyWatch::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == FControl) {
        if (aEvent->type() == QEvent::ParentChange)
            FollowForm();
    } else if (aWatched == FForm && aEvent->type() == QEvent::KeyPress) {
        // A true answer consumes the key; otherwise the form's normal handling, such as its
        // default button, still runs.
        if (FOnKey(static_cast<QKeyEvent *>(aEvent)))
            return true;
    }
    return QObject::eventFilter(aWatched, aEvent);
}
