#pragma once

#include <QAction>
#include <QMetaObject>
#include <QObject>

#include <functional>

// An action list whose update handlers run whenever the application becomes idle: first the
// list's own handler, then each action's, unless the list's handler says it handled the update.
class TvlrActionList : public QObject
{
    Q_OBJECT

public:
    using TListUpdate = std::function<void(QAction *Action, bool &Handled)>;
    using TActionUpdate = std::function<void(QAction *Sender)>;

    explicit TvlrActionList(QObject *aOwner);
    ~TvlrActionList() override;

    void SetOnUpdate(TListUpdate aHandler) { FOnUpdate = std::move(aHandler); }
    // Adds an action owned by the list's owner, with its own update handler.
    void AddAction(QAction *aAction, TActionUpdate aOnUpdate);

    // One idle pass; the event dispatcher runs it before the loop waits for events.
    void UpdateActions();

private:
    struct TEntry
    {
        QAction *Action;
        TActionUpdate OnUpdate;
    };

    TListUpdate FOnUpdate;
    QList<TEntry> FActions;
    QMetaObject::Connection FIdleConnection;
};
