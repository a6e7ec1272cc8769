#include "EnterAsTabVlr.h"

#include "FormKeyWatchVlr.h"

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
    // The form's keys are seen before the form presses its default button.
    FFormKeys = new TKitFormKeyWatch(this, [this](QKeyEvent *aKey) {
        if (!DialogKey(aKey->key(), aKey->modifiers()))
            return false;
        aKey->accept();
        return true;
    });
}

bool TvlrEnterAsTab::DialogKey(int aKey, Qt::KeyboardModifiers aModifiers)
{
    QWidget *form = FFormKeys->Form();
    if (!form)
        return false;
    // A focused push button takes Enter and presses itself.
    QWidget *focused = QApplication::focusWidget();
    if (qobject_cast<QPushButton *>(focused) && focused->window() == form)
        return false;
    if ((aKey != Qt::Key_Return && aKey != Qt::Key_Enter) || !FEnterAsTab)
        return false;
    // Handled as the form's Tab: Shift goes back, Ctrl keeps the focus where it is.
    if (!(aModifiers & Qt::ControlModifier)) {
        const bool backward = aModifiers & Qt::ShiftModifier;
        QKeyEvent tab(QEvent::KeyPress, backward ? Qt::Key_Backtab : Qt::Key_Tab,
                      backward ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(form, &tab);
    }
    return true;
}
