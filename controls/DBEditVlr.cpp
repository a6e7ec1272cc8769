#include "DBEditVlr.h"

#include "DBEditVlrShared.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>

TvlrDBEdit::TvlrDBEdit(QWidget *aParent)
    : QLineEdit(aParent)
    , TKitDataControl(this, false)
{
    // Dropped text would bypass the guards.
    setAcceptDrops(false);
    PaintBox(true);

    // Every change of an editing box is a pending change of its field.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (Bounded() && Editando())
            DataLink()->MarkModified();
    });
    // A change that did not start editing (the dataset refused, or the text was set from code)
    // is taken back once the change is over.
    connect(this, &QLineEdit::textChanged, this, &TvlrDBEdit::ResetIfNotEditing, Qt::QueuedConnection);
}

bool TvlrDBEdit::IsNumericType(TFieldType aType)
{
    return IsIntegerKind(aType) || IsDecimalKind(aType);
}

bool TvlrDBEdit::IsIntegerKind(TFieldType aType)
{
    return aType == ftSmallint || aType == ftInteger || aType == ftWord || aType == ftLargeint;
}

bool TvlrDBEdit::IsDecimalKind(TFieldType aType)
{
    return aType == ftFloat || aType == ftBCD;
}

void TvlrDBEdit::SetReadOnly(bool aValue)
{
    setReadOnly(aValue);
    DataLink()->SetReadOnly(aValue);
}

void TvlrDBEdit::PaintBox(bool aWindowColour)
{
    KitPaintBox(this, aWindowColour);
}

QString TvlrDBEdit::FieldText() const
{
    return Field() ? Field()->AsString() : QString();
}

void TvlrDBEdit::SetMaxLength(int aLength)
{
    FMaxLength = std::max(aLength, 0);
    ApplyMaxLength();
}

void TvlrDBEdit::ApplyMaxLength()
{
    const int fieldLimit = Field() ? Field()->MaxLength() : 0;
    int limit = FMaxLength;
    if (fieldLimit > 0 && (limit == 0 || fieldLimit < limit))
        limit = fieldLimit;
    if (limit == 0)
        limit = KitNoLengthLimit;
    // Changing the length limit rewrites the text: only when it differs.
    if (maxLength() != limit)
        QLineEdit::setMaxLength(limit);
}

void TvlrDBEdit::DataChange()
{
    ApplyMaxLength();
    // Setting an equal text would move the caret and drop the undo history for nothing.
    const QString value = FieldText();
    if (text() != value)
        setText(value);
}

void TvlrDBEdit::UpdateData()
{
    Field()->SetAsString(text());
}

void TvlrDBEdit::_Reset()
{
    if (Bounded())
        DataLink()->Reset();
    selectAll();
    setCursorPosition(0);
}

void TvlrDBEdit::ResetIfNotEditing()
{
    if (Bounded() && !Editando() && text() != FieldText())
        _Reset();
}

int TvlrDBEdit::SelStart() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TvlrDBEdit::WholeTextSelected() const
{
    return text().length() == selectedText().length();
}

void TvlrDBEdit::Beep()
{
    QApplication::beep();
    emit KeyRejected();
}

void TvlrDBEdit::KeyDown(int &aKey, Qt::KeyboardModifiers aShift)
{
    // Delete and Shift+Insert change the text: the record goes into editing first.
    if (aKey == Qt::Key_Delete || (aKey == Qt::Key_Insert && (aShift & Qt::ShiftModifier)))
        StartEdit();
}

void TvlrDBEdit::KeyPress(QChar &aKey)
{
    const char16_t code = aKey.unicode();
    if (isReadOnly() && ((code >= 0x20 && code <= 0xFF) || code == 8))
        aKey = QChar();

    if (!aKey.isNull() && Bounded() && IsNumericType(Field()->DataType())) {
        const QString systemPoint = QLocale::system().decimalPoint();
        const QChar separator = systemPoint.isEmpty() ? QChar(u'.') : systemPoint.at(0);
        if (aKey == u'+' || aKey == u'E' || aKey == u'e') {
            aKey = QChar();
        } else if (aKey == u'-') {
            if (!FAceptaNegativos)
                aKey = QChar();
            else if (!WholeTextSelected() && (text().contains(u'-') || SelStart() != 0))
                aKey = QChar();
        } else if (aKey == separator) {
            if (!WholeTextSelected() && text().contains(separator))
                aKey = QChar();
        }
    }

    if (FTipoNombre && SelStart() == 0 && aKey >= u'a' && aKey <= u'z')
        aKey = QChar(aKey.unicode() - 32);

    if (aKey.isNull()) {
        Beep();
        return;
    }
    BaseKeyPress(aKey);
}

// The data-aware box under the kit's rules: characters the field cannot hold are refused, and a
// change starts editing the record.
void TvlrDBEdit::BaseKeyPress(QChar &aKey)
{
    const char16_t code = aKey.unicode();
    if (code >= 0x20 && Field() && !Field()->IsValidChar(aKey)) {
        aKey = QChar();
        Beep();
        return;
    }
    if (code == 8 || code >= 0x20)
        StartEdit();
}

void TvlrDBEdit::keyPressEvent(QKeyEvent *aEvent)
{
    if (KitEsTeclaAlt(aEvent)) {
        aEvent->ignore();
        return;
    }
    KeyShift = aEvent->modifiers();
    int key = aEvent->key();
    KeyDown(key, aEvent->modifiers());
    if (key == 0 && aEvent->key() != 0) {
        aEvent->accept();
        return;
    }

    if (aEvent->matches(QKeySequence::Paste)) {
        paste();
    } else if (aEvent->matches(QKeySequence::Cut)) {
        cut();
    } else if (aEvent->matches(QKeySequence::Undo)) {
        undo();
    } else if (aEvent->matches(QKeySequence::Redo)) {
        redo();
    } else if (key == Qt::Key_Escape && Bounded() && DataLink()->IsModified()) {
        DataLink()->Reset();
        selectAll();
    } else {
        const bool backspace = key == Qt::Key_Backspace;
        const QString typed = backspace ? QString(QChar(8)) : aEvent->text();
        // Ctrl with a symbol is a shortcut, not typing: the box inserts nothing for it.
        const Qt::KeyboardModifiers modifiers = aEvent->modifiers();
        const bool shortcut = modifiers == Qt::ControlModifier
            || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
        const bool isCharacter = backspace || (!shortcut && !typed.isEmpty() && typed.at(0).isPrint());
        if (!isCharacter) {
            QLineEdit::keyPressEvent(aEvent);
            ResetIfNotEditing();
            return;
        }
        QString passed;
        for (QChar character : typed) {
            KeyPress(character);
            if (!character.isNull())
                passed += character;
        }
        if (passed.isEmpty()) {
            aEvent->accept();
            return;
        }
        if (backspace || passed == typed) {
            QLineEdit::keyPressEvent(aEvent);
        } else {
            QKeyEvent changed(aEvent->type(), key, aEvent->modifiers(), passed, aEvent->isAutoRepeat(),
                              static_cast<quint16>(aEvent->count()));
            QLineEdit::keyPressEvent(&changed);
            aEvent->setAccepted(changed.isAccepted());
        }
        ResetIfNotEditing();
        return;
    }
    aEvent->accept();
}

// An input method may commit a whole text at once. Its characters go through the key filter one
// after the other, each inserted before the next is filtered, exactly as if they had been typed:
// the rules that look at the caret and at the text (a capital first letter, a sign only at the
// start and only once) see what the characters before it left.
void TvlrDBEdit::inputMethodEvent(QInputMethodEvent *aEvent)
{
    const QString committed = aEvent->commitString();
    if (committed.isEmpty()) {
        QLineEdit::inputMethodEvent(aEvent);
        return;
    }
    // The text the commit replaces goes first, as a commit of nothing.
    if (aEvent->replacementLength() > 0) {
        QInputMethodEvent replace;
        replace.setCommitString(QString(), aEvent->replacementStart(), aEvent->replacementLength());
        QLineEdit::inputMethodEvent(&replace);
    }
    for (qsizetype i = 0; i < committed.size(); ++i) {
        // A surrogate pair is one character: filtered half by half, inserted as a whole.
        const qsizetype length =
            committed.at(i).isHighSurrogate() && i + 1 < committed.size() && committed.at(i + 1).isLowSurrogate() ? 2 : 1;
        QString passed;
        for (qsizetype j = i; j < i + length; ++j) {
            QChar character = committed.at(j);
            KeyPress(character);
            if (!character.isNull())
                passed += character;
        }
        i += length - 1;
        if (passed.isEmpty())
            continue;
        QInputMethodEvent one;
        one.setCommitString(passed);
        QLineEdit::inputMethodEvent(&one);
        ResetIfNotEditing();
    }
    // What the input method is still composing stays on show after the committed text.
    if (!aEvent->preeditString().isEmpty() || !aEvent->attributes().isEmpty()) {
        QInputMethodEvent composing(aEvent->preeditString(), aEvent->attributes());
        QLineEdit::inputMethodEvent(&composing);
    }
    aEvent->accept();
}

void TvlrDBEdit::mouseReleaseEvent(QMouseEvent *aEvent)
{
    if (!PasteOnMiddleRelease(aEvent, [this] { GuardedOp(TEditOp::Paste, QClipboard::Selection); }))
        QLineEdit::mouseReleaseEvent(aEvent);
}

void TvlrDBEdit::contextMenuEvent(QContextMenuEvent *aEvent)
{
    aEvent->accept();
    PopupContextMenu(this, aEvent->globalPos(), TKitEditOps{
                                                    [this] { undo(); },
                                                    [this] { redo(); },
                                                    [this] { cut(); },
                                                    [this] { paste(); },
                                                    [this] { GuardedOp(TEditOp::Delete); },
                                                });
}

void TvlrDBEdit::cut()
{
    GuardedOp(TEditOp::Cut);
}

void TvlrDBEdit::paste()
{
    GuardedOp(TEditOp::Paste);
}

void TvlrDBEdit::undo()
{
    GuardedOp(TEditOp::Undo);
}

void TvlrDBEdit::redo()
{
    GuardedOp(TEditOp::Redo);
}

void TvlrDBEdit::GuardedOp(TEditOp aOp, QClipboard::Mode aMode)
{
    if (NoEditable() || isReadOnly())
        return;
    StartEdit();
    const QString before = text();
    const int cursorBefore = cursorPosition();
    switch (aOp) {
    case TEditOp::Cut: QLineEdit::cut(); break;
    case TEditOp::Undo: QLineEdit::undo(); break;
    case TEditOp::Redo: QLineEdit::redo(); break;
    case TEditOp::Delete: del(); break;
    case TEditOp::Paste:
        if (aMode == QClipboard::Clipboard) {
            QLineEdit::paste();
        } else {
            deselect();
            insert(QGuiApplication::clipboard()->text(aMode));
        }
        break;
    }
    if (!Bounded())
        return;
    if (Editando()) {
        if (aOp == TEditOp::Paste && !PasteTextValid()) {
            // Back to the text before the paste, with nothing left to undo.
            setText(before);
            setCursorPosition(cursorBefore);
        }
        DataLink()->MarkModified();
    } else {
        _Reset();
    }
}

bool TvlrDBEdit::PasteTextValid() const
{
    const TFieldType type = Field()->DataType();
    const QString value = text();
    bool ok = true;
    if (IsIntegerKind(type))
        TField::ConvertValue(ftInteger, value, &ok);
    else if (IsDecimalKind(type))
        TField::ConvertValue(ftFloat, value, &ok);
    return ok && !(IsNumericType(type) && value.trimmed().isEmpty());
}

void TvlrDBEdit::focusOutEvent(QFocusEvent *aEvent)
{
    const bool leaving = LeavesForAnotherControl(aEvent);
    // Whatever the edit shows is written back, also when it was not changed here.
    if (leaving && Bounded() && Editando())
        DataLink()->MarkModified();
    QLineEdit::focusOutEvent(aEvent);
    if (leaving)
        WritePendingChange();
}

void TvlrDBEdit::changeEvent(QEvent *aEvent)
{
    QLineEdit::changeEvent(aEvent);
    if (aEvent->type() == QEvent::EnabledChange)
        FollowOwnEnabled();
}
