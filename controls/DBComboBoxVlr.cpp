/*
 * Implements a data-bound combo box. The TKitDataControl link loads the record field through
 * DataChange and writes it back through UpdateData. User choices go through TakeEntry, which
 * starts the record edit before selecting and then marks the link modified or resets it. The style
 * switches between a list-only box and a free-text line edit with optional inline completion; with
 * FMapList set, item data holds the field value and the item text is shown. Every key, wheel,
 * input-method and clipboard path checks FReadOnly and calls StartEdit before changing text. The
 * dropdown list is fetched on first use and filtered so that the box handles F4, Home/End and the
 * arrows itself.
 */
#include "DBComboBoxVlr.h"

#include "DBEditVlrShared.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace {

Qt::KeyboardModifiers ShiftCtrlAlt(Qt::KeyboardModifiers aModifiers)
{
    // Other flags, such as the keypad flag, are dropped, so a keypad Home still counts as
    // unmodified.
    return aModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Keys the form handles even for a read-only box.
bool IsDialogKey(int aKey)
{
    return aKey == Qt::Key_Tab || aKey == Qt::Key_Backtab || aKey == Qt::Key_Return || aKey == Qt::Key_Enter
        || aKey == Qt::Key_Escape;
}

} // namespace

TvlrDBComboBox::TvlrDBComboBox(QWidget *aParent)
    : QComboBox(aParent)
    , TKitDataControl(this, true)
{
    // NoInsert keeps typed text from ever becoming a new entry, so the entries stay fixed.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    setAcceptDrops(false);
    PaintBox(true);
    // The list is made just narrower than the box; resizeEvent repeats this.
    SetDropDownWidth(width() - 2);

    // activated fires only for user choices, not for setCurrentIndex calls, so only those start an
    // edit through TakeEntry.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int aIndex) { TakeEntry(aIndex, true); });
    // The check is queued: it runs after the current handler ends, so a change made after
    // StartEdit finds the record editing, while any other change is undone by Reset.
    connect(this, &QComboBox::currentIndexChanged, this, &TvlrDBComboBox::ResetIfNotEditing, Qt::QueuedConnection);
    connect(this, &QComboBox::editTextChanged, this, [this] {
        // Typing marks the record modified only while it is editing; otherwise the queued check
        // below reverts the text.
        if (Bounded() && Editando())
            DataLink()->MarkModified();
    });
    connect(this, &QComboBox::editTextChanged, this, &TvlrDBComboBox::ResetIfNotEditing, Qt::QueuedConnection);
}

void TvlrDBComboBox::PaintBox(bool aWindowColour)
{
    KitPaintBox(this, aWindowColour);
    QPalette palette = this->palette();
    // The Button role follows the same choice between window colour and button-face colour.
    palette.setColor(QPalette::Button, aWindowColour ? KitWindowColour() : KitButtonFaceColour());
    setPalette(palette);
}

void TvlrDBComboBox::SetReadOnly(bool aValue)
{
    FReadOnly = aValue;
    // The link is told too; a list-only box has no line edit to set.
    DataLink()->SetReadOnly(aValue);
    if (lineEdit())
        lineEdit()->setReadOnly(aValue);
    // An open list is closed when the box becomes read-only.
    if (aValue && DroppedDown())
        hidePopup();
}

void TvlrDBComboBox::SetStyle(TComboBoxStyle aStyle)
{
    FStyle = aStyle;
    // Only csDropDownList is list-only; every other style is editable.
    const bool freeText = aStyle != csDropDownList;
    // Returning early keeps a style change that leaves editability alone from recreating the line
    // edit.
    if (freeText == isEditable())
        return;
    setEditable(freeText);
    // setEditable(true) creates a fresh line edit, so its drops, read-only flag, filter and
    // completer are set again.
    if (freeText)
        SetUpLineEdit();
    // The new editor, or the list, is reloaded from the field.
    if (Bounded())
        DataChange();
}

void TvlrDBComboBox::SetUpLineEdit()
{
    QLineEdit *edit = lineEdit();
    edit->setAcceptDrops(false);
    edit->setReadOnly(FReadOnly);
    edit->installEventFilter(this);
    SetShowMatchText(FShowMatchText);
}

void TvlrDBComboBox::SetShowMatchText(bool aValue)
{
    FShowMatchText = aValue;
    if (!isEditable())
        return;
    if (!aValue) {
        setCompleter(nullptr);
        return;
    }
    // A new completer over the box's own model: typing "ab" with an entry "Abc" fills in the "c",
    // selected.
    auto *completer = new QCompleter(model(), this);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    setCompleter(completer);
}

void TvlrDBComboBox::SetDropDownWidth(int aWidth)
{
    // A box narrower than 2 pixels would give a negative width, so 0 is used.
    FDropDownWidth = std::max(aWidth, 0);
    if (FListView)
        FListView->setMinimumWidth(FDropDownWidth);
}

// The list is made when it is first opened: most boxes of a form are never dropped down.
QAbstractItemView *TvlrDBComboBox::ListView()
{
    if (!FListView) {
        FListView = view();
        // Installed after the list's own filters, so it runs before them.
        FListView->installEventFilter(this);
        FListView->setMinimumWidth(FDropDownWidth);
    }
    return FListView;
}

int TvlrDBComboBox::FindEntry(const QString &aText) const
{
    // The first case-insensitive match wins: "abc" finds "ABC".
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(aText, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TvlrDBComboBox::SetText(const QString &aText)
{
    if (isEditable()) {
        const int index = findText(aText, Qt::MatchExactly);
        // setCurrentIndex replaces the edit text with the item's text, so setEditText comes after
        // it to show exactly aText, even when no entry matches.
        setCurrentIndex(index);
        setEditText(aText);
    } else {
        // A list-only box with no match is left with no entry (-1).
        setCurrentIndex(FindEntry(aText));
    }
}

bool TvlrDBComboBox::DroppedDown() const
{
    // This stays false until the list has been opened once.
    return FListView && FListView->isVisible();
}

void TvlrDBComboBox::SelectAllText()
{
    if (lineEdit())
        lineEdit()->selectAll();
}

// ---------------------------------------------------------------------------------------------
// Data binding

QString TvlrDBComboBox::FieldText() const
{
    // With no field, the result is an empty string.
    return Field() ? Field()->AsString() : QString();
}

// The field's text for the box's present state.
QString TvlrDBComboBox::ValueText() const
{
    // Free text that is not the entry's own text has no item data.
    if (FMapList && currentIndex() >= 0 && itemText(currentIndex()) == currentText())
        return itemData(currentIndex()).toString();
    return currentText();
}

void TvlrDBComboBox::LimitLength()
{
    QLineEdit *edit = lineEdit();
    if (!edit)
        return;
    // Entries shown through MapList are not the field's text: their length is not the field's.
    const int fieldLimit = Field() && !FMapList ? Field()->MaxLength() : 0;
    // A limit of 0 or less means no limit.
    const int limit = fieldLimit > 0 ? fieldLimit : KitNoLengthLimit;
    // Changing the limit rewrites the text: only when it differs.
    if (edit->maxLength() != limit)
        edit->setMaxLength(limit);
}

void TvlrDBComboBox::DataChange()
{
    LimitLength();
    if (!Field()) {
        // The bound dataset closed: nothing to show.
        setCurrentIndex(-1);
        if (isEditable())
            setEditText(QString());
        return;
    }
    const QString value = FieldText();
    // In MapList mode the first entry whose item data equals the field wins. Otherwise an exact
    // text match comes first and a case-insensitive one second.
    int index = -1;
    if (FMapList) {
        for (int i = 0; i < count() && index < 0; ++i)
            if (itemData(i).toString() == value)
                index = i;
    } else {
        index = findText(value, Qt::MatchExactly);
        if (index < 0)
            index = FindEntry(value);
    }
    // A free-text box with no matching entry shows the field value as free text; the comparison
    // avoids a redundant editTextChanged.
    if (isEditable() && index < 0) {
        setCurrentIndex(-1);
        if (currentText() != value)
            setEditText(value);
    } else if (currentIndex() != index) {
        setCurrentIndex(index);
    }
}

void TvlrDBComboBox::UpdateData()
{
    // Writes ValueText: the item data in MapList mode, otherwise the shown text.
    Field()->SetAsString(ValueText());
}

void TvlrDBComboBox::AfterUserChange()
{
    if (!Bounded())
        return;
    // When the record is not editing, Reset puts the field's value back in the box.
    if (Editando())
        DataLink()->MarkModified();
    else
        DataLink()->Reset();
}

void TvlrDBComboBox::ResetIfNotEditing()
{
    // The value is compared first so that an unchanged box triggers no reset.
    if (Bounded() && !Editando() && ValueText() != FieldText())
        DataLink()->Reset();
}

// The user took entry aIndex. Starting the edit reloads the box from the record, so the entry is
// selected after it.
void TvlrDBComboBox::TakeEntry(int aIndex, bool aEditFirst)
{
    // If the edit cannot start, the box is reloaded from the record and the entry is not taken.
    if (aEditFirst && Bounded() && !StartEdit()) {
        DataLink()->Reset();
        return;
    }
    setCurrentIndex(aIndex);
    AfterUserChange();
    // Everything is selected so the next typing replaces it.
    SelectAllText();
}

// ---------------------------------------------------------------------------------------------
// Keyboard, mouse and list

bool TvlrDBComboBox::HomeEndKey(int aKey, Qt::KeyboardModifiers aModifiers)
{
    const bool isHomeEnd = aKey == Qt::Key_PageUp || aKey == Qt::Key_PageDown || aKey == Qt::Key_End
        || aKey == Qt::Key_Home;
    // PageUp and PageDown act like Home and End; a read-only or empty box, or one with
    // FUseHomeEndKeys off, passes the key on.
    if (!isHomeEnd || ShiftCtrlAlt(aModifiers) != Qt::NoModifier || FReadOnly || !FUseHomeEndKeys || count() < 1)
        return false;
    // With 5 entries, End or PageDown gives 4; the edit starts only when the entry actually
    // changes.
    const int index = aKey == Qt::Key_PageUp || aKey == Qt::Key_Home ? 0 : count() - 1;
    TakeEntry(index, index != currentIndex());
    if (DroppedDown())
        ListView()->setCurrentIndex(model()->index(currentIndex(), modelColumn(), rootModelIndex()));
    return true;
}

void TvlrDBComboBox::CloseKeepingHighlight()
{
    // The highlight is read before hidePopup, while the list still holds it.
    const QModelIndex current = ListView()->currentIndex();
    const int highlighted = current.isValid() ? current.row() : -1;
    hidePopup();
    // The highlighted entry is taken only when it differs from the current one.
    if (!FReadOnly && highlighted >= 0 && highlighted != currentIndex())
        TakeEntry(highlighted, true);
}

void TvlrDBComboBox::keyPressEvent(QKeyEvent *aEvent)
{
    // Keys KitEsTeclaAlt recognises are ignored and left to the parent.
    if (KitEsTeclaAlt(aEvent)) {
        aEvent->ignore();
        return;
    }
    const int key = aEvent->key();
    // A read-only box lets Tab, Enter and Esc reach the form and swallows every other key.
    if (FReadOnly) {
        if (IsDialogKey(key))
            aEvent->ignore();
        else
            aEvent->accept();
        return;
    }
    if (HomeEndKey(key, aEvent->modifiers())) {
        aEvent->accept();
        return;
    }
    // Unmodified F4 toggles the list; closing takes the highlighted entry.
    if (key == Qt::Key_F4 && ShiftCtrlAlt(aEvent->modifiers()) == Qt::NoModifier) {
        if (DroppedDown())
            CloseKeepingHighlight();
        else
            showPopup();
        aEvent->accept();
        return;
    }
    // Paste, cut and undo go through the guarded versions, so read-only is checked and the edit
    // starts first.
    if (aEvent->matches(QKeySequence::Paste)) {
        paste();
        aEvent->accept();
        return;
    }
    if (aEvent->matches(QKeySequence::Cut)) {
        cut();
        aEvent->accept();
        return;
    }
    if (aEvent->matches(QKeySequence::Undo)) {
        undo();
        aEvent->accept();
        return;
    }
    if (aEvent->matches(QKeySequence::Redo)) {
        // The box keeps a single level of undo and has no redo.
        aEvent->accept();
        return;
    }
    // In a list-only box, Delete or Backspace clears the entry when FAllowClearKey is set; the
    // edit starts only if an entry was shown.
    if (FAllowClearKey && !isEditable() && (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        && ShiftCtrlAlt(aEvent->modifiers()) == Qt::NoModifier) {
        TakeEntry(-1, currentIndex() != -1);
        aEvent->accept();
        return;
    }
    // Text selected on arrival, or a completion shown as selected text, would make the edit keep
    // Enter to accept it; the text is already in the box, so the selection goes and Enter goes on
    // to the form, which moves to the next control.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isEditable() && lineEdit()->hasSelectedText()
        && !DroppedDown())
        lineEdit()->deselect();
    // Typing into the free-text box starts editing the record first. Ctrl with a symbol is a
    // shortcut and types nothing.
    const Qt::KeyboardModifiers modifiers = aEvent->modifiers();
    const bool shortcut = modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    if (isEditable() && (key == Qt::Key_Backspace || key == Qt::Key_Delete
                         || (!shortcut && !aEvent->text().isEmpty() && aEvent->text().at(0).isPrint())))
        StartEdit();
    // Everything else is left to QComboBox, including typing into the line edit.
    QComboBox::keyPressEvent(aEvent);
}

void TvlrDBComboBox::inputMethodEvent(QInputMethodEvent *aEvent)
{
    // Text an input method commits is typing: the record goes into editing first. The box hands
    // the event straight to its line edit, past the filter below.
    if (isEditable() && !FReadOnly && !aEvent->commitString().isEmpty())
        StartEdit();
    QComboBox::inputMethodEvent(aEvent);
}

void TvlrDBComboBox::wheelEvent(QWheelEvent *aEvent)
{
    if (FReadOnly) {
        // The wheel is swallowed so it neither changes the entry nor scrolls the parent.
        aEvent->accept();
        return;
    }
    QComboBox::wheelEvent(aEvent);
}

void TvlrDBComboBox::showPopup()
{
    // A read-only box never opens its list.
    if (FReadOnly)
        return;
    // The call makes sure the list's filter and width are in place before it shows.
    ListView();
    QComboBox::showPopup();
    // The entry at opening is kept; arrow moves in ListKey start an edit only when they move away
    // from it.
    FItmIdxAct = currentIndex();
}

// Keys that reach the open list.
bool TvlrDBComboBox::ListKey(QKeyEvent *aEvent)
{
    const int key = aEvent->key();
    const bool plain = ShiftCtrlAlt(aEvent->modifiers()) == Qt::NoModifier;
    if (key == Qt::Key_F4 && plain) {
        CloseKeepingHighlight();
        return true;
    }
    if (HomeEndKey(key, aEvent->modifiers()))
        return true;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && plain && count() > 0 && !FReadOnly) {
        // The list moves its highlight, then the box takes that entry at once.
        static_cast<QObject *>(ListView())->event(aEvent);
        const QModelIndex highlighted = ListView()->currentIndex();
        if (highlighted.isValid())
            TakeEntry(highlighted.row(), highlighted.row() != FItmIdxAct);
        return true;
    }
    return false;
}

bool TvlrDBComboBox::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (FListView && aWatched == FListView) {
        switch (aEvent->type()) {
        case QEvent::ShortcutOverride: {
            // The list would close itself on F4; this box decides instead.
            auto *key = static_cast<QKeyEvent *>(aEvent);
            if (key->key() == Qt::Key_F4 && ShiftCtrlAlt(key->modifiers()) == Qt::NoModifier) {
                key->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress:
            if (ListKey(static_cast<QKeyEvent *>(aEvent)))
                return true;
            break;
        case QEvent::ContextMenu:
            // A context menu over the open list is swallowed.
            return true;
        default:
            break;
        }
    } else if (aWatched == lineEdit()) {
        // Sent to the line edit itself.
        if (aEvent->type() == QEvent::InputMethod && !FReadOnly
            && !static_cast<QInputMethodEvent *>(aEvent)->commitString().isEmpty())
            StartEdit();
        // The event is always consumed; the menu only appears while the list is closed.
        if (aEvent->type() == QEvent::ContextMenu) {
            const QPoint where = static_cast<QContextMenuEvent *>(aEvent)->globalPos();
            if (!DroppedDown()) {
                PopupContextMenu(lineEdit(), where, TKitEditOps{
                                                        [this] { undo(); },
                                                        nullptr,
                                                        [this] { cut(); },
                                                        [this] { paste(); },
                                                        [this] {
                                                            // The delete entry removes the selection only after
                                                            // starting the edit, then marks the change.
                                                            if (FReadOnly)
                                                                return;
                                                            StartEdit();
                                                            lineEdit()->del();
                                                            AfterUserChange();
                                                        },
                                                    });
            }
            return true;
        }
        // If PasteOnMiddleRelease accepts the release, the selection clipboard is pasted through
        // GuardedPaste, with the same edit and matching as a normal paste.
        if (aEvent->type() == QEvent::MouseButtonRelease
            && PasteOnMiddleRelease(static_cast<QMouseEvent *>(aEvent),
                                    [this] { GuardedPaste(QClipboard::Selection); }))
            return true;
    }
    return QComboBox::eventFilter(aWatched, aEvent);
}

void TvlrDBComboBox::contextMenuEvent(QContextMenuEvent *aEvent)
{
    // No context menu over an open list.
    if (DroppedDown() || KitPopupAssignedMenu(this, PopupMenu(), aEvent->globalPos())) {
        aEvent->accept();
        return;
    }
    QComboBox::contextMenuEvent(aEvent);
}

// ---------------------------------------------------------------------------------------------
// Clipboard and undo

void TvlrDBComboBox::cut()
{
    // false selects cut rather than undo.
    GuardedTextOp(false);
}

void TvlrDBComboBox::undo()
{
    GuardedTextOp(true);
}

void TvlrDBComboBox::paste()
{
    GuardedPaste(QClipboard::Clipboard);
}

void TvlrDBComboBox::GuardedTextOp(bool aUndo)
{
    // Read-only and list-only boxes skip both operations.
    if (FReadOnly || !lineEdit())
        return;
    StartEdit();
    if (aUndo)
        lineEdit()->undo();
    else
        lineEdit()->cut();
    AfterUserChange();
}

void TvlrDBComboBox::GuardedPaste(QClipboard::Mode aMode)
{
    if (FReadOnly)
        return;
    // The entry is remembered to restore a list-only box when the pasted text matches nothing.
    const int remembered = currentIndex();
    StartEdit();
    QString pasted;
    if (QLineEdit *edit = lineEdit()) {
        if (aMode == QClipboard::Clipboard) {
            edit->paste();
        } else {
            // The selection clipboard is inserted at the cursor, with nothing replaced.
            edit->deselect();
            edit->insert(QGuiApplication::clipboard()->text(aMode));
        }
        pasted = edit->text();
    } else {
        // A list-only box uses the clipboard text only to look up an entry.
        pasted = QGuiApplication::clipboard()->text(aMode);
    }
    // The match is case-insensitive: pasting "abc" with an entry "ABC" selects that entry and
    // shows "ABC".
    const int match = FindEntry(pasted);
    if (match >= 0) {
        setCurrentIndex(match);
        if (isEditable())
            setEditText(itemText(match));
    } else if (!isEditable()) {
        // A list-only box keeps its entry; a free-text box keeps what was pasted.
        setCurrentIndex(remembered);
    } else {
        setCurrentIndex(-1);
        setEditText(pasted);
    }
    AfterUserChange();
    SelectAllText();
}

// ---------------------------------------------------------------------------------------------
// Geometry, focus and state

void TvlrDBComboBox::resizeEvent(QResizeEvent *aEvent)
{
    QComboBox::resizeEvent(aEvent);
    // The list keeps following the box's width.
    SetDropDownWidth(width() - 2);
}

void TvlrDBComboBox::focusOutEvent(QFocusEvent *aEvent)
{
    // The decision is taken before the base handler runs, and the pending change is written only
    // when it says focus is leaving for another control.
    const bool leaving = LeavesForAnotherControl(aEvent);
    QComboBox::focusOutEvent(aEvent);
    if (leaving)
        WritePendingChange();
}

void TvlrDBComboBox::changeEvent(QEvent *aEvent)
{
    QComboBox::changeEvent(aEvent);
    // FollowOwnEnabled runs on every change of enabled state.
    if (aEvent->type() == QEvent::EnabledChange)
        FollowOwnEnabled();
}
