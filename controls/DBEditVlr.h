#pragma once

#include "DBEditVlrShared.h"

#include <QClipboard>
#include <QLineEdit>

// The kit's single-line text box, bound to a field through DataSource and DataField or used
// unbound. Numeric fields refuse characters that cannot belong to a number, name boxes capitalise
// their first letter, a non-editable box is a read-only, tab-skipped box in the button-face colour,
// the Etiqueta label follows the enabled state, and cut, paste and undo are guarded on every path
// (keys, the context menu, middle-button paste, and the cut/paste/undo slots of this class): a
// paste that leaves an invalid number in a bound field is undone.
class TvlrDBEdit : public QLineEdit, public TKitDataControl
{
    Q_OBJECT
    Q_PROPERTY(bool TipoNombre READ TipoNombre WRITE SetTipoNombre)
    Q_PROPERTY(QLabel *Etiqueta READ Etiqueta WRITE SetEtiqueta)
    Q_PROPERTY(bool NoEditable READ NoEditable WRITE SetNoEditable)
    Q_PROPERTY(bool PopupMenuStd READ PopupMenuStd WRITE SetPopupMenuStd)
    Q_PROPERTY(bool PopupMenuCtx READ PopupMenuCtx WRITE SetPopupMenuCtx)
    Q_PROPERTY(bool AceptaNegativos READ AceptaNegativos WRITE SetAceptaNegativos)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE SetReadOnly)
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

public:
    explicit TvlrDBEdit(QWidget *aParent = nullptr);

    bool TipoNombre() const { return FTipoNombre; }
    void SetTipoNombre(bool aValue) { FTipoNombre = aValue; }
    bool AceptaNegativos() const { return FAceptaNegativos; }
    void SetAceptaNegativos(bool aValue) { FAceptaNegativos = aValue; }
    bool ReadOnly() const override { return isReadOnly(); }
    void SetReadOnly(bool aValue) override;

    // The most characters the form lets the edit take; 0 for no limit. Bound to a string field,
    // the edit takes no more than the smaller of this and the field's size (maxLength() tells
    // the limit in force). QLineEdit's setMaxLength is hidden by the form's limit.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int aLength);
    void setMaxLength(int aLength) { SetMaxLength(aLength); }

    // Reloads the text from the bound field, then puts the caret at the start.
    void _Reset();

    // Modifiers of the last key press.
    Qt::KeyboardModifiers KeyShift = Qt::NoModifier;

    static bool IsNumericType(TFieldType aType);
    static bool IsIntegerKind(TFieldType aType);
    static bool IsDecimalKind(TFieldType aType);

public slots:
    // The guarded operations; they hide QLineEdit's slots of the same names, so that calls by name
    // (QMetaObject::invokeMethod, string connections) and through this class pass the guards.
    void cut();
    void paste();
    void undo();
    void redo();

signals:
    // A typed key was refused (the system beep sounds with it).
    void KeyRejected();

protected:
    // Key-down step, before the box sees the key; setting aKey to 0 consumes it.
    virtual void KeyDown(int &aKey, Qt::KeyboardModifiers aShift);
    // Character step: the kit's filter, then the data-aware base. A null key is refused.
    virtual void KeyPress(QChar &aKey);

    void keyPressEvent(QKeyEvent *aEvent) override;
    void inputMethodEvent(QInputMethodEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    void contextMenuEvent(QContextMenuEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;

    void DataChange() override;
    void UpdateData() override;
    void PaintBox(bool aWindowColour) override;
    void SelectAllText() override { selectAll(); }
    void Beep();

private:
    enum class TEditOp { Cut, Paste, Undo, Redo, Delete };

    void BaseKeyPress(QChar &aKey);
    void GuardedOp(TEditOp aOp, QClipboard::Mode aMode = QClipboard::Clipboard);
    bool PasteTextValid() const;
    void ResetIfNotEditing();
    int SelStart() const;
    bool WholeTextSelected() const;
    QString FieldText() const;
    void ApplyMaxLength();

    int FMaxLength = 0;
    bool FTipoNombre = false;
    bool FAceptaNegativos = true;
};
