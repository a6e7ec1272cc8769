/*
 * Implements TvlrEdit's input and display rules. Typed keys and input-method commits go through
 * Filtrar, which judges each character with FiltrarTecla against a copy of the edit's text and
 * selection and passes on only the accepted ones. Pastes go through Pegar, which puts the old text
 * back when a numeric edit is left with text that LeerTexto cannot read. The stored value lives in
 * FTipoEdit and is written only by SetValue, Loaded and leaving the control; Mostrar always
 * renders that stored value, in the form that SinFoco picks, and FEnFoco changes only on a real
 * move between controls.
 */
#include "EditVlr.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <limits>

TvlrEdit::TvlrEdit(QWidget *aParent)
    : QLineEdit(aParent)
    , TKitControl(this, false)
    , FTipoEdit(new TvlrTipoEdit(this))
    , FSeparadorDecimal(SeparadorDecimalUsuario())
{
    // Dropped text would pass by the key filter and the paste check.
    setAcceptDrops(false);
    // Starts out painted in the window colour, as an editable box.
    PaintBox(true);
}

void TvlrEdit::PaintBox(bool aWindowColour)
{
    KitPaintBox(this, aWindowColour);
}

int TvlrEdit::ValueInt() const
{
    // Truncates before clamping, so 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    const long double valor = std::trunc(Value());
    // NaN fails both range comparisons and could not be cast, so it is caught first.
    if (std::isnan(valor))
        return 0;
    if (valor >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (valor <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(valor);
}

QString TvlrEdit::SetTextFormat(long double aValue) const
{
    return FTipoEdit->TextoFormateado(aValue, SinFoco());
}

// The show rule, always on the stored value, so that the text never disagrees with Value().
void TvlrEdit::Mostrar(long double aValue)
{
    setText(FTipoEdit->TextoAMostrar(aValue, SinFoco()));
}

void TvlrEdit::SetValue(long double aNumValue)
{
    FTipoEdit->SetteNumValue(aNumValue);
    // Shows Value() rather than the argument, so the text is rendered from whatever SetteNumValue
    // kept.
    Mostrar(Value());
}

void TvlrEdit::Loaded()
{
    // A text edit keeps its text as the form set it.
    if (!FTipoEdit->Numerico())
        return;
    FTipoEdit->SetteNumValue(FTipoEdit->ConvertirTexto(text()));
    Mostrar(Value());
}

QString TvlrEdit::Filtrar(const QString &aTyped)
{
    TEstadoTecleo estado;
    estado.Texto = text();
    estado.SelStart = hasSelectedText() ? selectionStart() : cursorPosition();
    // An empty edit counts as fully selected, since both lengths are 0.
    estado.TodoSeleccionado = text().length() == selectedText().length();
    qsizetype seleccion = selectedText().length();
    QString passed;
    // Each character of a text committed at once sees the edit as the ones before it left it.
    for (QChar character : aTyped) {
        const QChar key = FiltrarTecla(*FTipoEdit, character, estado, FSeparadorDecimal);
        if (key.isNull()) {
            QApplication::beep();
            emit KeyRejected();
            continue;
        }
        passed += key;
        // Only the first accepted character replaces the selection; later ones insert at the moved
        // cursor. With "12.5" fully selected and "34" committed, '3' makes "3" and '4' makes "34".
        // A refused character leaves the state as it was, so the next character is judged against
        // the same text.
        estado.Texto.replace(estado.SelStart, seleccion, key);
        ++estado.SelStart;
        seleccion = 0;
        estado.TodoSeleccionado = false;
    }
    return passed;
}

void TvlrEdit::keyPressEvent(QKeyEvent *aEvent)
{
    // Ignoring the event lets Alt keys go on to the parent.
    if (KitEsTeclaAlt(aEvent)) {
        aEvent->ignore();
        return;
    }
    const int key = aEvent->key();
    EsCtrlEdicion = (aEvent->modifiers() & Qt::ControlModifier)
        && (key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X || key == Qt::Key_Z);

    // Paste, cut and undo go to this class's guarded slots, so the read-only guard and the paste
    // check apply to the keyboard too.
    if (aEvent->matches(QKeySequence::Paste)) {
        paste();
    } else if (aEvent->matches(QKeySequence::Cut)) {
        cut();
    } else if (aEvent->matches(QKeySequence::Undo)) {
        undo();
    } else {
        const QString typed = aEvent->text();
        // Ctrl with a symbol is a shortcut, not typing.
        const Qt::KeyboardModifiers modifiers = aEvent->modifiers();
        const bool shortcut = modifiers == Qt::ControlModifier
            || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
        const bool character = !EsCtrlEdicion && key != Qt::Key_Backspace && !shortcut && !typed.isEmpty()
            && typed.at(0).isPrint();
        if (!character) {
            QLineEdit::keyPressEvent(aEvent);
            return;
        }
        const QString passed = Filtrar(typed);
        // With every character accepted, the original event goes through. With some refused, a
        // copy carrying only the accepted text goes through. With all refused, nothing reaches
        // QLineEdit, but the event is still accepted.
        if (passed == typed) {
            QLineEdit::keyPressEvent(aEvent);
        } else if (!passed.isEmpty()) {
            QKeyEvent changed(aEvent->type(), key, modifiers, passed, aEvent->isAutoRepeat(),
                              static_cast<quint16>(aEvent->count()));
            QLineEdit::keyPressEvent(&changed);
        }
    }
    aEvent->accept();
}

void TvlrEdit::inputMethodEvent(QInputMethodEvent *aEvent)
{
    const QString committed = aEvent->commitString();
    // Preedit-only events carry no committed text and pass untouched.
    if (committed.isEmpty()) {
        QLineEdit::inputMethodEvent(aEvent);
        return;
    }
    const QString passed = Filtrar(committed);
    if (passed == committed) {
        QLineEdit::inputMethodEvent(aEvent);
        return;
    }
    // The rebuilt event keeps the preedit, its attributes and the replacement range; only the
    // committed text is cut down.
    QInputMethodEvent changed(aEvent->preeditString(), aEvent->attributes());
    changed.setCommitString(passed, aEvent->replacementStart(), aEvent->replacementLength());
    QLineEdit::inputMethodEvent(&changed);
}

void TvlrEdit::mouseReleaseEvent(QMouseEvent *aEvent)
{
    // A middle-button paste uses the selection clipboard through Pegar, so the numeric check
    // applies to it as well.
    if (!PasteOnMiddleRelease(aEvent, [this] { Pegar(QClipboard::Selection); }))
        QLineEdit::mouseReleaseEvent(aEvent);
}

void TvlrEdit::contextMenuEvent(QContextMenuEvent *aEvent)
{
    aEvent->accept();
    // Redo and delete are guarded inline here, because this class does not override them as it
    // does cut, paste and undo.
    PopupContextMenu(this, aEvent->globalPos(), TKitEditOps{
                                                    [this] { undo(); },
                                                    [this] { if (!isReadOnly()) redo(); },
                                                    [this] { cut(); },
                                                    [this] { paste(); },
                                                    [this] { if (!isReadOnly()) del(); },
                                                });
}

void TvlrEdit::cut()
{
    if (!isReadOnly())
        QLineEdit::cut();
}

void TvlrEdit::undo()
{
    if (!isReadOnly())
        QLineEdit::undo();
}

void TvlrEdit::paste()
{
    Pegar(QClipboard::Clipboard);
}

void TvlrEdit::Pegar(QClipboard::Mode aMode)
{
    if (isReadOnly())
        return;
    const QString before = text();
    const int cursorBefore = cursorPosition();
    const int selectionBefore = selectionStart();
    const int selectionLength = selectionEnd() - selectionBefore;
    if (aMode == QClipboard::Clipboard) {
        QLineEdit::paste();
    } else {
        // Deselecting first makes a selection paste insert at the cursor rather than replace the
        // selected text.
        deselect();
        insert(QGuiApplication::clipboard()->text(aMode));
    }
    long double valor = 0;
    // A text edit is never reverted. Qt reports -1 for selectionStart when nothing is selected, so
    // the cursor position is restored in that case.
    if (FTipoEdit->Numerico() && !FTipoEdit->LeerTexto(text(), &valor)) {
        // Back to the text before the paste, with nothing left to undo.
        setText(before);
        if (selectionBefore >= 0 && selectionLength > 0)
            setSelection(selectionBefore, selectionLength);
        else
            setCursorPosition(cursorBefore);
    }
}

void TvlrEdit::focusInEvent(QFocusEvent *aEvent)
{
    // Entering: the first focus since the edit was last left for another control, also the one a
    // form gives its first control when it is shown.
    if (!FEnFoco) {
        FEnFoco = true;
        // Entering switches a numeric edit to the editing form of its stored value.
        if (FTipoEdit->Numerico())
            Mostrar(Value());
    }
    QLineEdit::focusInEvent(aEvent);
}

void TvlrEdit::focusOutEvent(QFocusEvent *aEvent)
{
    // Another window or a menu taking the focus for a while is no move to another control.
    if (FEnFoco && LeavesForAnotherControl(aEvent)) {
        FEnFoco = false;
        if (FTipoEdit->Numerico()) {
            long double valor = 0;
            // Text that cannot be read stores 0, so the value and the text stay in agreement.
            if (!FTipoEdit->LeerTexto(text(), &valor))
                valor = 0;
            FTipoEdit->SetteNumValue(valor);
            Mostrar(Value());
        }
    }
    QLineEdit::focusOutEvent(aEvent);
    update();
}

void TvlrEdit::changeEvent(QEvent *aEvent)
{
    QLineEdit::changeEvent(aEvent);
    // Carries the enabled change on to the kit control, which the Etiqueta label follows.
    if (aEvent->type() == QEvent::EnabledChange)
        FollowOwnEnabled();
}

void TvlrEdit::paintEvent(QPaintEvent *aEvent)
{
    // Right alignment is the box's own, focused or not; only a change of it touches the box, and
    // a left-aligned edit keeps whatever alignment it was given.
    if (!FTipoEdit->teLeftAlignment() || FAlineadaADerecha) {
        // setAlignment is called only when the alignment differs, because it repaints. An edit
        // that was right-aligned and is now left-aligned is set to left once; after that,
        // FAlineadaADerecha is false and the box is no longer touched.
        FAlineadaADerecha = !FTipoEdit->teLeftAlignment();
        const Qt::Alignment horizontal = FAlineadaADerecha ? Qt::AlignRight : Qt::AlignLeft;
        // The vertical alignment bits are kept; only the horizontal ones are replaced.
        const Qt::Alignment wanted = (alignment() & ~Qt::AlignHorizontal_Mask) | horizontal;
        if (alignment() != wanted)
            setAlignment(wanted);
    }
    QLineEdit::paintEvent(aEvent);
}
