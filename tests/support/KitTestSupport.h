#pragma once
// Helpers the kit's widget tests share: typing as a keyboard does, choosing an entry of a
// control's own context menu, and answering modal windows as they come up.

#include "FormVlr.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

// Types text the way a keyboard sends it, also letters without a key code of their own.
inline void SendText(QWidget *aWidget, const QString &aText)
{
    for (QChar character : aText) {
        const int key = character.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        QApplication::sendEvent(aWidget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
        QApplication::sendEvent(aWidget, &release);
    }
}

// Triggers one entry of the edit's own context menu.
inline void TriggerMenuEntry(QWidget *aEdit, const QString &aName)
{
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(2, 2), aEdit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(aEdit, &request);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *entry = menu->findChild<QAction *>(aName);
    QVERIFY(entry);
    entry->trigger();
    menu->close();
}

// Runs aAct on every modal window of type T once it is up and active; the action must close it.
// A window still open ten seconds later is cancelled, so that a broken test fails instead of
// hanging.
template <class T>
class TModalDriver : public QObject
{
public:
    explicit TModalDriver(std::function<void(T *)> aAct)
        : FAct(std::move(aAct))
    {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!window || window == FLast || !window->isVisible() || !window->isActiveWindow())
                return;
            FLast = window;
            ++FSeen;
            QPointer<T> guard(window);
            FAct(window);
            if (guard && guard->isVisible()) {
                QTimer::singleShot(10000, guard, [guard] {
                    if (guard && guard->isVisible()) {
                        qWarning("modal window left open: cancelled");
                        guard->done(mrCancel);
                    }
                });
            }
        });
        FTimer.start(5);
    }
    int Seen() const { return FSeen; }

private:
    std::function<void(T *)> FAct;
    QTimer FTimer;
    QPointer<T> FLast;
    int FSeen = 0;
};
