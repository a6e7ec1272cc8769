#pragma once

#include "DBEditVlrShared.h"
#include "TipoEditVlr.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

// The kit's single-line edit for unbound values. A text box, or through TipoEdit a numeric box with
// a fixed number of integer and decimal digits: it refuses keys that cannot belong to its number,
// shows the value in the regional display form ("1,234.50") while it has no focus and in the
// editing form ("1234.5") while it has, undoes a paste that leaves no number, and can be
// right-aligned. A text box can capitalise a name's first letter. The Etiqueta label follows the
// enabled state; a non-editable edit is a read-only, tab-skipped box in the button-face colour.
class TvlrEdit : public QLineEdit, public TKitControl
{
    Q_OBJECT
    Q_PROPERTY(QLabel *Etiqueta READ Etiqueta WRITE SetEtiqueta)
    Q_PROPERTY(bool NoEditable READ NoEditable WRITE SetNoEditable)
    Q_PROPERTY(bool PopupMenuStd READ PopupMenuStd WRITE SetPopupMenuStd)
    Q_PROPERTY(bool PopupMenuCtx READ PopupMenuCtx WRITE SetPopupMenuCtx)
    Q_PROPERTY(TvlrTipoEdit *TipoEdit READ TipoEdit)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)

public:
    explicit TvlrEdit(QWidget *aParent = nullptr);

    TvlrTipoEdit *TipoEdit() const { return FTipoEdit; }

    // The stored value, updated when the edit is loaded, when it loses the focus and by SetValue;
    // not while the user types.
    long double Value() const { return FTipoEdit->teNumValue(); }
    // The value truncated toward zero, held to the 32-bit range.
    int ValueInt() const;
    // Stores the value and shows it in the form that fits the focus.
    void SetValue(long double aNumValue);
    // The text a numeric edit shows for aValue now; empty for a text edit.
    QString SetTextFormat(long double aValue) const;
    // The form has set the edit up: a numeric edit reads its text as its value and shows it in its
    // own format. A text that is no number raises the conversion error.
    void Loaded();

    // The decimal separator the key filter accepts: the user's own, taken when the edit was made.
    QChar SeparadorDecimal() const { return FSeparadorDecimal; }

    // The last key down was Ctrl+C, Ctrl+V, Ctrl+X or Ctrl+Z.
    bool EsCtrlEdicion = false;

public slots:
    // The guarded operations; they hide QLineEdit's slots of the same names, so that calls by name
    // and through this class pass the guards.
    void cut();
    void paste();
    void undo();

signals:
    // A typed key was refused (the system beep sounds with it).
    void KeyRejected();

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;
    void inputMethodEvent(QInputMethodEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    void contextMenuEvent(QContextMenuEvent *aEvent) override;
    void focusInEvent(QFocusEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;
    void paintEvent(QPaintEvent *aEvent) override;

    bool ReadOnly() const override { return isReadOnly(); }
    void SetReadOnly(bool aValue) override { setReadOnly(aValue); }
    void PaintBox(bool aWindowColour) override;

private:
    // The typed characters that pass the filter; a refused one beeps.
    QString Filtrar(const QString &aTyped);
    void Pegar(QClipboard::Mode aMode);
    void Mostrar(long double aValue);
    // The display form is for an edit the user is not in. While another window is active the
    // edit stays entered, so a value set then is shown in the form the user comes back to.
    bool SinFoco() const { return !FEnFoco; }

    TvlrTipoEdit *FTipoEdit;
    QChar FSeparadorDecimal;
    bool FAlineadaADerecha = false;
    bool FEnFoco = false;
};
