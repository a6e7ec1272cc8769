#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

// Lets a control see the key presses that reach its form. A key that no control on the way up
// took arrives at the form; the watch hands it to the control before the form handles it (and
// presses its default button). The watch follows the control to the form of a new parent.
class TKitFormKeyWatch : public QObject
{
public:
    // aOnKey returns true when it handled the key; the form then does not see it.
    TKitFormKeyWatch(QWidget *aControl, std::function<bool(QKeyEvent *aKey)> aOnKey, bool aActive = true);

    // An inactive watch looks at no form.
    void SetActive(bool aActive);
    // The form watched now, or none.
    QWidget *Form() const { return FForm; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void FollowForm();

    QWidget *FControl;
    std::function<bool(QKeyEvent *)> FOnKey;
    bool FActive;
    QPointer<QWidget> FForm;
};
