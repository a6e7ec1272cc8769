/*
 * Hooks the list to the event dispatcher of its thread, so UpdateActions runs each time the loop
 * is about to wait for events.
 */
#include "ActionListVlr.h"

#include <QAbstractEventDispatcher>
#include <QThread>

TvlrActionList::TvlrActionList(QObject *aOwner)
    : QObject(aOwner)
{
    // When the thread has no dispatcher yet, no idle updates are connected.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        FIdleConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                  &TvlrActionList::UpdateActions);
}

TvlrActionList::~TvlrActionList()
{
    disconnect(FIdleConnection);
}

void TvlrActionList::AddAction(QAction *aAction, TActionUpdate aOnUpdate)
{
    FActions.append({aAction, std::move(aOnUpdate)});
}

void TvlrActionList::UpdateActions()
{
    for (const TEntry &entry : std::as_const(FActions)) {
        bool handled = false;
        // The list's handler may set handled, which skips the action's own handler for that action
        // only.
        if (FOnUpdate)
            FOnUpdate(entry.Action, handled);
        if (!handled && entry.OnUpdate)
            entry.OnUpdate(entry.Action);
    }
}
