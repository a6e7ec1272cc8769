#include "EnterAsTabVlr.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

TvlrEnterAsTab::TvlrEnterAsTab(QWidget *aParent)
    : QWidget(aParent)
{
    setFixedSize(23, 22);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
    setVisible(false);
    WatchForm();
}

void TvlrEnterAsTab::WatchForm()
{
    QWidget *form = parentWidget() ? parentWidget()->window() : nullptr;
    if (form == FForm)
        return;
    if (FForm)
        FForm->removeEventFilter(this);
    FForm = form;
    if (FForm)
        FForm->installEventFilter(this);
}

bool TvlrEnterAsTab::event(QEvent *aEvent)
{
    if (aEvent->type() == QEvent::ParentChange)
        WatchForm();
    return QWidget::event(aEvent);
}

// A key that no control on the way up took reaches the form; this filter sees it before the form
// presses its default button.
bool TvlrEnterAsTab::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == FForm && aEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(aEvent);
        if (DialogKey(key->key(), key->modifiers())) {
            key->accept();
            return true;
        }
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

bool TvlrEnterAsTab::DialogKey(int aKey, Qt::KeyboardModifiers aModifiers)
{
    if (!FForm)
        return false;
    // A focused push button takes Enter and presses itself.
    QWidget *focused = QApplication::focusWidget();
    if (qobject_cast<QPushButton *>(focused) && focused->window() == FForm)
        return false;
    if ((aKey != Qt::Key_Return && aKey != Qt::Key_Enter) || !FEnterAsTab)
        return false;
    // Handled as the form's Tab: Shift goes back, Ctrl keeps the focus where it is.
    if (!(aModifiers & Qt::ControlModifier)) {
        const bool backward = aModifiers & Qt::ShiftModifier;
        QKeyEvent tab(QEvent::KeyPress, backward ? Qt::Key_Backtab : Qt::Key_Tab,
                      backward ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(FForm, &tab);
    }
    return true;
}
