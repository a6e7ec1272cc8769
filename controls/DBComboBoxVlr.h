#pragma once

#include "DBEditVlrShared.h"

#include <QClipboard>
#include <QComboBox>
#include <QPointer>

// The kit's drop-down list box, bound to a field through DataSource and DataField or used
// unbound. Home/PageUp and End/PageDown take the first and last entry, F4 opens and closes the
// list, and the arrow keys in the open list take the highlighted entry at once. A read-only box
// refuses every keyboard, mouse-wheel, drop-down and clipboard change. A paste that names an entry
// (ignoring case) selects it.
class TvlrDBComboBox : public QComboBox, public TKitDataControl
{
    Q_OBJECT
    Q_PROPERTY(QLabel *Etiqueta READ Etiqueta WRITE SetEtiqueta)
    Q_PROPERTY(bool NoEditable READ NoEditable WRITE SetNoEditable)
    Q_PROPERTY(bool UseHomeEndKeys READ UseHomeEndKeys WRITE SetUseHomeEndKeys)
    Q_PROPERTY(bool PopupMenuStd READ PopupMenuStd WRITE SetPopupMenuStd)
    Q_PROPERTY(bool PopupMenuCtx READ PopupMenuCtx WRITE SetPopupMenuCtx)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool ShowMatchText READ ShowMatchText WRITE SetShowMatchText)
    Q_PROPERTY(bool AllowClearKey READ AllowClearKey WRITE SetAllowClearKey)
    Q_PROPERTY(bool MapList READ MapList WRITE SetMapList)
    Q_PROPERTY(int DropDownCount READ maxVisibleItems WRITE setMaxVisibleItems)
    Q_PROPERTY(int DropDownWidth READ DropDownWidth WRITE SetDropDownWidth)
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(QString Text READ currentText WRITE SetText)
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    // csDropDown takes free text; csDropDownList (the default) only its entries; csSimple is
    // shown as a drop-down with free text. The numbers are the ones forms store for the style.
    enum TComboBoxStyle { csDropDown = 0, csSimple = 1, csDropDownList = 2 };
    Q_ENUM(TComboBoxStyle)

    explicit TvlrDBComboBox(QWidget *aParent = nullptr);

    bool UseHomeEndKeys() const { return FUseHomeEndKeys; }
    void SetUseHomeEndKeys(bool aValue) { FUseHomeEndKeys = aValue; }
    bool ReadOnly() const override { return FReadOnly; }
    void SetReadOnly(bool aValue) override;
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle aStyle);
    bool ShowMatchText() const { return FShowMatchText; }
    void SetShowMatchText(bool aValue);
    // Delete and Backspace clear the selection of a list-only box.
    bool AllowClearKey() const { return FAllowClearKey; }
    void SetAllowClearKey(bool aValue) { FAllowClearKey = aValue; }
    // The field stores each entry's item data instead of its text.
    bool MapList() const { return FMapList; }
    void SetMapList(bool aValue) { FMapList = aValue; }
    // The least width of the open list.
    int DropDownWidth() const { return FDropDownWidth; }
    void SetDropDownWidth(int aWidth);
    // Free text for a box that takes it; otherwise the entry of that text (ignoring case), or none.
    void SetText(const QString &aText);

    bool DroppedDown() const;
    // The entry whose text equals aText ignoring case, or -1.
    int FindEntry(const QString &aText) const;

    void showPopup() override;

public slots:
    // The guarded clipboard and undo operations.
    void cut();
    void paste();
    void undo();

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;
    void inputMethodEvent(QInputMethodEvent *aEvent) override;
    void wheelEvent(QWheelEvent *aEvent) override;
    void contextMenuEvent(QContextMenuEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

    void DataChange() override;
    void UpdateData() override;
    // A list-only box is drawn like a button by some styles: its button colour changes too.
    void PaintBox(bool aWindowColour) override;
    void SelectAllText() override;

private:
    QAbstractItemView *ListView();
    bool ListKey(QKeyEvent *aEvent);
    bool HomeEndKey(int aKey, Qt::KeyboardModifiers aModifiers);
    void TakeEntry(int aIndex, bool aEditFirst);
    void CloseKeepingHighlight();
    void GuardedPaste(QClipboard::Mode aMode);
    void GuardedTextOp(bool aUndo);
    void AfterUserChange();
    void ResetIfNotEditing();
    QString ValueText() const;
    QString FieldText() const;
    void SetUpLineEdit();
    // A free-text box takes no more characters than its string field holds.
    void LimitLength();

    bool FUseHomeEndKeys = true;
    bool FReadOnly = false;
    TComboBoxStyle FStyle = csDropDownList;
    bool FShowMatchText = true;
    bool FAllowClearKey = false;
    bool FMapList = false;
    int FDropDownWidth = 0;
    int FItmIdxAct = -1;
    QPointer<QAbstractItemView> FListView;   // owned by the box's popup, made on first use
};
