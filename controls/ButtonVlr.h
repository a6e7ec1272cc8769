#pragma once

#include <QMenu>
#include <QPointer>
#include <QPushButton>

class QAction;
class QKeyEvent;
class TKitFormKeyWatch;

// The kit's command button: 75 × 22 by default, pressed by Enter while focused, with the flags
// that choose its context menu. A modal result closes its dialog with that result; a cancel
// button is pressed by Esc anywhere on its form; an action lends it caption, state and command.
class TvlrButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool PopupMenuStd READ PopupMenuStd WRITE SetPopupMenuStd)
    Q_PROPERTY(bool PopupMenuCtx READ PopupMenuCtx WRITE SetPopupMenuCtx)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(bool Default READ isDefault WRITE setDefault)

public:
    explicit TvlrButton(QWidget *aParent = nullptr);
    TvlrButton(const QString &aCaption, QWidget *aParent = nullptr);

    bool PopupMenuStd() const { return FPopupMenuStd; }
    void SetPopupMenuStd(bool aValue) { FPopupMenuStd = aValue; }
    bool PopupMenuCtx() const { return FPopupMenuCtx; }
    void SetPopupMenuCtx(bool aValue) { FPopupMenuCtx = aValue; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int aValue) { FHelpContext = aValue; }
    // The context menu the form gives the button.
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *aMenu) { FPopupMenu = aMenu; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int aValue) { FModalResult = aValue; }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool aValue);

    QAction *Action() const { return FAction; }
    void SetAction(QAction *aAction);

protected:
    void contextMenuEvent(QContextMenuEvent *aEvent) override;

private:
    void Clicked();
    void SyncFromAction();
    bool FormKey(QKeyEvent *aKey);

    bool FPopupMenuStd = true;
    bool FPopupMenuCtx = true;
    int FHelpContext = 0;
    int FModalResult = 0;
    bool FCancel = false;
    QPointer<QAction> FAction;
    QPointer<QMenu> FPopupMenu;
    // Active while the button is a cancel button.
    TKitFormKeyWatch *FFormKeys;
};
