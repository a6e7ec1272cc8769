#pragma once

#include <QWidget>

class TKitFormKeyWatch;

// Dropped on a form, makes Enter move the focus to the next control (Shift+Enter to the previous
// one) instead of pressing the form's default button. It sees Enter only when the focused control
// did not take the key itself, and leaves it alone while a push button has the focus. It is never
// shown and never takes the focus.
class TvlrEnterAsTab : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool EnterAsTab READ EnterAsTab WRITE SetEnterAsTab)

public:
    explicit TvlrEnterAsTab(QWidget *aParent = nullptr);

    bool EnterAsTab() const { return FEnterAsTab; }
    void SetEnterAsTab(bool aValue) { FEnterAsTab = aValue; }

    // The form's dialog-key step for one key: true when the key was handled here.
    bool DialogKey(int aKey, Qt::KeyboardModifiers aModifiers);

private:
    bool FEnterAsTab = true;
    TKitFormKeyWatch *FFormKeys;
};
