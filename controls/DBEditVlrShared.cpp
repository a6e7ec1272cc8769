/*
 * Implements the helpers and base classes that the kit's edit and combo boxes share: palette
 * colours, an error box the application can replace, Alt-key detection, the assigned or built-in
 * context menu, and a watch on ancestors' enabled state. TKitControl creates that watch at
 * construction and routes it to FollowOwnEnabled, which repaints the box and enables its label.
 * TKitDataControl routes its field link's data-change and update callbacks to the box's virtual
 * DataChange and UpdateData, and clears them in its destructor. StartEdit and WritePendingChange
 * wrap the link's Edit and UpdateRecord, reporting an EVlrError through KitShowDataError.
 */
#include "DBEditVlrShared.h"

#include "MessageTexts.h"
#include "VlrError.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>
#include <QWidget>

QColor KitWindowColour()
{
    // Read from the application palette's Active group, not from the box's own palette, so every
    // box gets the same colour whatever palette it carries.
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor KitButtonFaceColour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

void KitPaintBox(QWidget *aBox, bool aWindowColour)
{
    QPalette palette = aBox->palette();
    // Every colour group, so that a disabled box shows the same colour.
    palette.setColor(QPalette::Base, aWindowColour ? KitWindowColour() : KitButtonFaceColour());
    aBox->setPalette(palette);
}

namespace {

// A function-local static exists from its first use, whatever order static objects start in; it
// starts empty, so KitShowDataError uses the message box until SetKitErrorBox is called.
TKitErrorBox &ErrorBox()
{
    static TKitErrorBox box;
    return box;
}

} // namespace

void SetKitErrorBox(TKitErrorBox aBox)
{
    ErrorBox() = std::move(aBox);
}

void KitShowDataError(QWidget *aControl, const QString &aMessage)
{
    // A non-empty error box takes over completely; the message box is then never shown.
    if (ErrorBox()) {
        ErrorBox()(aMessage);
        return;
    }
    // Parented to the control's top-level window so the box stays over that window; with a null
    // control it has no parent.
    QMessageBox::critical(aControl ? aControl->window() : nullptr, ApplicationTitle(), aMessage);
}

bool KitEsTeclaAlt(const QKeyEvent *aEvent)
{
    const Qt::KeyboardModifiers modifiers = aEvent->modifiers();
    const QString text = aEvent->text();
    // Checked for emptiness before at(0); isPrint leaves out keys whose text is a control
    // character, such as Alt+Enter.
    return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !text.isEmpty()
        && text.at(0).isPrint();
}

bool KitPopupAssignedMenu(QWidget *aControl, QMenu *aMenu, const QPoint &aGlobalPos)
{
    if (!aMenu)
        return false;
    // Set again on every popup, so a menu shared by several controls always names the one that
    // asked last.
    aMenu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(aControl));
    aMenu->popup(aGlobalPos);
    return true;
}

QMenu *KitCreateEditMenu(QLineEdit *aEdit, const TKitEditOps &aOps)
{
    auto *menu = new QMenu(aEdit);
    const bool editable = !aEdit->isReadOnly();
    const bool plain = aEdit->echoMode() == QLineEdit::Normal;
    // Texts are translated in the QLineEdit context, so the menu reuses Qt's own translations of
    // its line-edit menu; the shortcut follows a tab so the menu shows it at the right edge.
    const auto add = [menu](const char *aName, const char *aText, QKeySequence::StandardKey aKey, bool aEnabled,
                            const std::function<void()> &aOp) {
        QString text = QCoreApplication::translate("QLineEdit", aText);
        // QKeySequence::UnknownKey gives an empty string, so the Delete entry shows no shortcut.
        const QString keys = QKeySequence(aKey).toString(QKeySequence::NativeText);
        if (!keys.isEmpty())
            text += u'\t' + keys;
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(aName));
        // An entry with no operation stays disabled whatever aEnabled says, since there is nothing
        // to connect it to.
        action->setEnabled(aEnabled && aOp);
        if (aOp)
            QObject::connect(action, &QAction::triggered, menu, [aOp] { aOp(); });
    };
    add("edit-undo", "&Undo", QKeySequence::Undo, editable && aEdit->isUndoAvailable(), aOps.Undo);
    add("edit-redo", "&Redo", QKeySequence::Redo, editable && aEdit->isRedoAvailable(), aOps.Redo);
    menu->addSeparator();
    // Cut and Copy need the Normal echo mode, so text hidden by a password echo cannot leave the
    // box through the menu.
    add("edit-cut", "Cu&t", QKeySequence::Cut, editable && plain && aEdit->hasSelectedText(), aOps.Cut);
    add("edit-copy", "&Copy", QKeySequence::Copy, plain && aEdit->hasSelectedText(), [aEdit] { aEdit->copy(); });
    add("edit-paste", "&Paste", QKeySequence::Paste,
        editable && !QGuiApplication::clipboard()->text().isEmpty(), aOps.Paste);
    // Delete is offered only with a selection in an editable box.
    add("delete", "Delete", QKeySequence::UnknownKey, editable && aEdit->hasSelectedText(), aOps.Delete);
    menu->addSeparator();
    // Disabled for an empty box, or when the whole text is already selected.
    add("select-all", "Select All", QKeySequence::SelectAll,
        !aEdit->text().isEmpty() && aEdit->selectedText() != aEdit->text(), [aEdit] { aEdit->selectAll(); });
    return menu;
}

TKitAncestorEnabledWatch::TKitAncestorEnabledWatch(QWidget *aBox, std::function<void()> aOnChange)
    : QObject(aBox)
    , FBox(aBox)
    , FOnChange(std::move(aOnChange))
{
    // The box itself is watched too, only for parent changes and first show, which may give it new
    // ancestors.
    FBox->installEventFilter(this);
    WatchAncestors();
}

void TKitAncestorEnabledWatch::WatchAncestors()
{
    // QPointer skips ancestors already destroyed, which cannot have the filter removed.
    for (const QPointer<QWidget> &ancestor : std::as_const(FAncestors))
        if (ancestor)
            ancestor->removeEventFilter(this);
    FAncestors.clear();
    // Climbs from the parent up to the first window, inclusive; widgets above a window do not pass
    // their enabled state down to it.
    for (QWidget *ancestor = FBox->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        FAncestors.append(ancestor);
        if (ancestor->isWindow())
            break;
    }
}

bool TKitAncestorEnabledWatch::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == FBox) {
        // The chain of ancestors may have changed on the way to the screen.
        if (aEvent->type() == QEvent::ParentChange || aEvent->type() == QEvent::Show)
            WatchAncestors();
    } else if (aEvent->type() == QEvent::EnabledChange) {
        // Only ancestors' enabled changes are forwarded; the box's own one goes to the box's
        // changeEvent.
        FOnChange();
    }
    // Never consumes an event; every watched widget still gets it.
    return QObject::eventFilter(aWatched, aEvent);
}

TKitControl::TKitControl(QWidget *aBox, bool aPopupMenuCtx)
    : FBox(aBox)
    , FPopupMenuCtx(aPopupMenuCtx)
    , FTabFocusPolicy(aBox->focusPolicy())
{
    // Parented to the box, so the watch is deleted with the box and needs no pointer kept here.
    new TKitAncestorEnabledWatch(aBox, [this] { FollowOwnEnabled(); });
}

void TKitControl::SetNoEditable(bool aValue)
{
    FNoEditable = aValue;
    // FTabFocusPolicy holds the policy from construction, so clearing NoEditable gives back
    // whatever tab behaviour the box had; ClickFocus still lets the mouse focus it.
    FBox->setFocusPolicy(aValue ? Qt::ClickFocus : FTabFocusPolicy);
    SetReadOnly(aValue);
    PaintBox(!aValue);
}

void TKitControl::FollowOwnEnabled()
{
    // WA_ForceDisabled is set only by the box's own setEnabled(false), so a box inside a disabled
    // group box still counts as enabled and keeps its window colour and label.
    const bool enabled = !FBox->testAttribute(Qt::WA_ForceDisabled);
    // Returns early when nothing changed, so repeated ancestor changes do not repaint the box
    // again.
    if (enabled == FOwnEnabled)
        return;
    FOwnEnabled = enabled;
    PaintBox(enabled);
    if (FEtiqueta)
        FEtiqueta->setEnabled(enabled);
}

bool TKitControl::LeavesForAnotherControl(const QFocusEvent *aEvent)
{
    // ActiveWindowFocusReason means the whole window lost activation, PopupFocusReason that a menu
    // opened; both keep the focus in this control for when it comes back.
    return aEvent->reason() != Qt::ActiveWindowFocusReason && aEvent->reason() != Qt::PopupFocusReason;
}

bool TKitControl::PasteOnMiddleRelease(QMouseEvent *aEvent, const std::function<void()> &aPaste)
{
    // Where the clipboard has no selection mode, the middle release falls through to normal
    // handling.
    if (aEvent->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
        return false;
    aPaste();
    // Accepted so the base class does not paste a second time.
    aEvent->accept();
    return true;
}

void TKitControl::PopupContextMenu(QLineEdit *aEdit, const QPoint &aGlobalPos, const TKitEditOps &aOps)
{
    if (KitPopupAssignedMenu(FBox, FPopupMenu, aGlobalPos))
        return;
    QMenu *menu = KitCreateEditMenu(aEdit, aOps);
    // Only the menu built here is deleted on close; an assigned menu belongs to the form and is
    // reused.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(aGlobalPos);
}

TKitDataControl::TKitDataControl(QWidget *aBox, bool aPopupMenuCtx)
    : TKitControl(aBox, aPopupMenuCtx)
    , FDataLink(std::make_unique<TFieldDataLink>())
{
    // Lambdas over this, so the link reaches the derived box's overrides.
    FDataLink->OnDataChange = [this] { DataChange(); };
    FDataLink->OnUpdateData = [this] { UpdateData(); };
}

TKitDataControl::~TKitDataControl()
{
    // By now the derived box is already destroyed; the link is left with no callbacks into it
    // while it is itself destroyed.
    FDataLink->OnDataChange = nullptr;
    FDataLink->OnUpdateData = nullptr;
}

bool TKitDataControl::StartEdit()
{
    // An unbound or read-only box does not try to edit; it just reports whether the link is
    // already editing.
    if (!Bounded() || ReadOnly())
        return Editando();
    try {
        // A plain false from Edit is passed on without a message; only an exception is shown.
        return FDataLink->Edit();
    } catch (const EVlrError &error) {
        KitShowDataError(Box(), error.message());
        return false;
    }
}

void TKitDataControl::WritePendingChange()
{
    if (!Bounded())
        return;
    try {
        FDataLink->UpdateRecord();
    } catch (const EVlrError &error) {
        const QString message = error.message();
        QWidget *box = Box();
        // Deferred to a zero-length timer so the refocus does not fight the focus change under
        // way; the box is the context object, so nothing runs if it is deleted first, and the
        // message is held by value.
        QTimer::singleShot(0, box, [this, box, message] {
            box->setFocus();
            SelectAllText();
            KitShowDataError(box, message);
        });
    }
}
