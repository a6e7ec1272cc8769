#pragma once

#include "DataLinkVlr.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>

// The kit's single-line text box, bound to a field through DataSource and DataField or used
// unbound. Numeric fields refuse characters that cannot belong to a number, name boxes capitalise
// their first letter, a non-editable box is a read-only, tab-skipped box in the button-face colour,
// the Etiqueta label follows the enabled state, and cut, paste and undo are guarded on every path
// (keys, the context menu, middle-button paste, and the cut/paste/undo slots of this class): a
// paste that leaves an invalid number in a bound field is undone.
class TvlrDBEdit : public QLineEdit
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

public:
    explicit TvlrDBEdit(QWidget *aParent = nullptr);
    ~TvlrDBEdit() override;

    bool TipoNombre() const { return FTipoNombre; }
    void SetTipoNombre(bool aValue) { FTipoNombre = aValue; }
    QLabel *Etiqueta() const { return FEtiqueta; }
    void SetEtiqueta(QLabel *aLabel) { FEtiqueta = aLabel; }
    bool NoEditable() const { return FNoEditable; }
    void SetNoEditable(bool aValue);
    bool PopupMenuStd() const { return FPopupMenuStd; }
    void SetPopupMenuStd(bool aValue) { FPopupMenuStd = aValue; }
    bool PopupMenuCtx() const { return FPopupMenuCtx; }
    void SetPopupMenuCtx(bool aValue) { FPopupMenuCtx = aValue; }
    bool AceptaNegativos() const { return FAceptaNegativos; }
    void SetAceptaNegativos(bool aValue) { FAceptaNegativos = aValue; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int aValue) { FHelpContext = aValue; }
    // The context menu the form gives the edit; without one it shows its own edit menu.
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *aMenu) { FPopupMenu = aMenu; }
    // Read-only for the user and for the data link.
    void SetReadOnly(bool aValue);

    TDataSource *DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource *aDataSource);
    QString DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const QString &aFieldName) { FDataLink->SetFieldName(aFieldName); }
    TFieldDataLink *DataLink() const { return FDataLink.get(); }
    TField *Field() const { return FDataLink->Field(); }

    // The edit is bound: its data link has a field.
    bool Bounded() const { return Field() != nullptr; }
    // The data link is in editing state.
    bool Editando() const { return FDataLink->Editing(); }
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

    void Beep();
    // Colour and Etiqueta follow this box's own enabled state.
    void FollowOwnEnabled();

private:
    enum class TEditOp { Cut, Paste, Undo, Redo, Delete };

    void BaseKeyPress(QChar &aKey);
    void GuardedOp(TEditOp aOp, QClipboard::Mode aMode = QClipboard::Clipboard);
    bool PasteTextValid() const;
    void ResetIfNotEditing();
    bool StartEdit();
    void DataChange();
    void UpdateData();
    int SelStart() const;
    bool WholeTextSelected() const;
    QString FieldText() const;

    std::unique_ptr<TFieldDataLink> FDataLink;
    QPointer<QLabel> FEtiqueta;
    QPointer<QMenu> FPopupMenu;
    bool FTipoNombre = false;
    bool FNoEditable = false;
    bool FPopupMenuStd = true;
    bool FPopupMenuCtx = false;
    bool FAceptaNegativos = true;
    int FHelpContext = 0;
    bool FOwnEnabled = true;
    Qt::FocusPolicy FTabFocusPolicy = Qt::StrongFocus;
};
