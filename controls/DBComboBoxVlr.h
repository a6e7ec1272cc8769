#pragma once

#include "DataLinkVlr.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <memory>

// The kit's drop-down list box, bound to a field through DataSource and DataField or used
// unbound. Home/PageUp and End/PageDown take the first and last entry, F4 opens and closes the
// list, and the arrow keys in the open list take the highlighted entry at once. A read-only box
// refuses every keyboard, mouse-wheel, drop-down and clipboard change. A paste that names an entry
// (ignoring case) selects it.
class TvlrDBComboBox : public QComboBox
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
    // csDropDown takes free text; csDropDownList (the default) only its entries. The values are
    // the platform's; csSimple is shown as a drop-down with free text.
    enum TComboBoxStyle { csDropDown = 0, csSimple = 1, csDropDownList = 2 };
    Q_ENUM(TComboBoxStyle)

    explicit TvlrDBComboBox(QWidget *aParent = nullptr);
    ~TvlrDBComboBox() override;

    QLabel *Etiqueta() const { return FEtiqueta; }
    void SetEtiqueta(QLabel *aLabel) { FEtiqueta = aLabel; }
    bool NoEditable() const { return FNoEditable; }
    void SetNoEditable(bool aValue);
    bool UseHomeEndKeys() const { return FUseHomeEndKeys; }
    void SetUseHomeEndKeys(bool aValue) { FUseHomeEndKeys = aValue; }
    bool PopupMenuStd() const { return FPopupMenuStd; }
    void SetPopupMenuStd(bool aValue) { FPopupMenuStd = aValue; }
    bool PopupMenuCtx() const { return FPopupMenuCtx; }
    void SetPopupMenuCtx(bool aValue) { FPopupMenuCtx = aValue; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int aValue) { FHelpContext = aValue; }
    // The context menu the form gives the box; without one a free-text box shows its edit menu.
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *aMenu) { FPopupMenu = aMenu; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool aValue);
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

    TDataSource *DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource *aDataSource) { FDataLink->SetDataSource(aDataSource); }
    QString DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const QString &aFieldName) { FDataLink->SetFieldName(aFieldName); }
    TFieldDataLink *DataLink() const { return FDataLink.get(); }
    TField *Field() const { return FDataLink->Field(); }
    bool Bounded() const { return Field() != nullptr; }
    bool Editando() const { return FDataLink->Editing(); }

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
    void wheelEvent(QWheelEvent *aEvent) override;
    void contextMenuEvent(QContextMenuEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    bool ListKey(QKeyEvent *aEvent);
    bool HomeEndKey(int aKey, Qt::KeyboardModifiers aModifiers);
    void TakeEntry(int aIndex, bool aEditFirst);
    void CloseKeepingHighlight();
    void GuardedPaste(QClipboard::Mode aMode);
    void GuardedTextOp(bool aUndo);
    void SelectAllText();
    bool StartEdit();
    void AfterUserChange();
    void ResetIfNotEditing();
    void DataChange();
    void UpdateData();
    QString ValueText() const;
    QString FieldText() const;
    void PaintBox(bool aWindowColour);
    // Colour and Etiqueta follow this box's own enabled state.
    void FollowOwnEnabled();
    void SetUpLineEdit();

    std::unique_ptr<TFieldDataLink> FDataLink;
    QPointer<QLabel> FEtiqueta;
    QPointer<QMenu> FPopupMenu;
    bool FNoEditable = false;
    bool FUseHomeEndKeys = true;
    bool FPopupMenuStd = true;
    bool FPopupMenuCtx = true;
    int FHelpContext = 0;
    bool FReadOnly = false;
    TComboBoxStyle FStyle = csDropDownList;
    bool FShowMatchText = true;
    bool FAllowClearKey = false;
    bool FMapList = false;
    int FDropDownWidth = 0;
    int FItmIdxAct = -1;
    Qt::FocusPolicy FTabFocusPolicy = Qt::StrongFocus;
    bool FOwnEnabled = true;
};
