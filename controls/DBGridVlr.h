#pragma once

#include "DBEditVlrShared.h"
#include "DataLinkVlr.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>

class TvlrStateChange;
class TvlrCustomDBGrid;

// The grid's options that the kit reads or sets.
enum TGridOption : int {
    dgTitles = 0x1,
    dgIndicator = 0x2,
    dgColumnResize = 0x4,
    dgColLines = 0x8,
    dgRowLines = 0x10,
    dgTabs = 0x20,
    dgRowSelect = 0x40,
    dgMultiSelect = 0x80,
};
using TGridOptions = int;

// The text a cell of aRow shows for aField, read without moving the dataset's cursor.
QString TextoCeldaVlr(const TDataSet *aDataSet, int aRow, const TField *aField);

// State kept between the two steps of a scroll repair.
struct TInfoGridVlr
{
    qint32 FixedCols = 0;
    bool GridEnabled = false;       // not filled
    bool FirstColumnReadOnly = false;
    bool Focused = false;           // not filled
    QString ActiveFieldName;
};

// The process-wide table of scroll repairs under way, by grid name. Grids with the same name
// share one slot; an entry is released when it is removed or replaced.
class TInfoGridsVlr
{
public:
    static TInfoGridsVlr &Instance();
    void Store(const QString &aName, const TInfoGridVlr &aInfo);
    bool Find(const QString &aName, TInfoGridVlr *aInfo) const;
    void Remove(const QString &aName);
    int Count() const { return static_cast<int>(FEntries.size()); }

private:
    QHash<QString, std::shared_ptr<TInfoGridVlr>> FEntries;
};

// One column of the grid: a field, its width in characters, its title and its read-only flag.
struct TGridColumn
{
    QString FieldName;
    int DisplayWidth = 0;
    QString Title;
    bool ReadOnly = false;
};

// The rows of a dataset, read without moving its cursor, for the grid's view.
class TvlrGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TvlrGridModel(TvlrCustomDBGrid *aGrid);

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole) const override;
    bool setData(const QModelIndex &aIndex, const QVariant &aValue, int aRole) override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override;
    Qt::ItemFlags flags(const QModelIndex &aIndex) const override;

    // The columns changed: read everything again.
    void Reset();
    // The records changed: rows added or removed at the end, every cell read again.
    void Refresh();
    void RowChanged(int aRow);

private:
    TvlrCustomDBGrid *FGrid;
    int FRows = 0;
};

// The kit's data grid over a dataset: columns that always fill the grid's width in proportion to
// their display widths, a repair of the horizontal scroll position after the grid is rescaled, a
// display-only mode with the kit's colours, and dropped files.
class TvlrCustomDBGrid : public QTableView, public TKitControl
{
    Q_OBJECT
    Q_PROPERTY(bool NoEditable READ NoEditable WRITE SetNoEditable)
    Q_PROPERTY(bool AllowFileDrop READ AllowFileDrop WRITE SetAllowFileDrop)

public:
    explicit TvlrCustomDBGrid(QWidget *aParent = nullptr);
    ~TvlrCustomDBGrid() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *aDataSource);
    TDataSet *DataSet() const;

    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions aOptions);
    // Columns from the dataset's visible fields (on) or from the Selected list (off, the default).
    bool UseFields() const { return FUseFields; }
    void SetUseFields(bool aUseFields);
    // One line per column: field name, tab, display width, tab, title, tab, flag.
    QStringList Selected() const { return FSelected; }
    // A new Selected list: the columns are set up again and refitted.
    void ApplySelected(const QStringList &aSelected);
    QList<TGridColumn> Columns() const { return FColumns; }
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    bool ColumnReadOnly(int aColumn) const;
    void SetColumnReadOnly(int aColumn, bool aReadOnly);
    // Kept and given back by the scroll repair; the view has no frozen columns of its own.
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int aFixedCols) { FFixedCols = aFixedCols; }

    bool ReadOnly() const override { return FReadOnly; }
    void SetReadOnly(bool aReadOnly) override;
    bool AllowFileDrop() const { return FAllowFileDrop; }
    void SetAllowFileDrop(bool aAllow) { FAllowFileDrop = aAllow; }
    bool AjustarColumnasEnEscalamiento() const { return FAjustarColumnasEnEscalamiento; }
    void SetAjustarColumnasEnEscalamiento(bool aValue) { FAjustarColumnasEnEscalamiento = aValue; }
    bool Designing() const { return FDesigning; }
    void SetDesigning(bool aValue) { FDesigning = aValue; }
    bool Loading() const { return FLoading; }
    void SetLoading(bool aValue) { FLoading = aValue; }

    // The field of the current column, or none.
    TField *ActiveField() const;
    void SetActiveField(const QString &aFieldName);
    TField *ColumnField(int aColumn) const;
    // Leftmost data column the view shows.
    int LeftCol() const;

    std::function<void(QObject *Sender, const QStringList &Files)> OnFilesDropped;
    // The column-enter event: the current column changed.
    std::function<void(QObject *Sender)> OnColEnter;
    // Colours of a cell that has a field; Highlight for the current row.
    std::function<void(QObject *Sender, TField *Field, bool Highlight, QFont &AFont, QBrush &ABrush)> OnCalcCellColors;

    // Fits the columns to the grid's width.
    void ScaleColWidths();
    // Starts a scroll repair when the view does not begin at the first data column.
    void AjustarDesplazamientoColsVlr();
    // The form was rescaled to aNewPPI.
    void ScaleForPPI(int aNewPPI);
    // Columns set up again (after the base's own setup).
    virtual void SetColumnAttributes();
    virtual void DoCalcCellColors(TField *Field, bool Highlight, QFont &AFont, QBrush &ABrush);

    // What tests and tools watch.
    bool ColumnasAjustadas() const { return FColumnasAjustadas; }
    bool DesplazamientoAjustado() const { return FDesplazamientoAjustado; }
    bool AjustandoDesplazamiento() const { return FAjustandoDesplazamiento; }
    QVector<int> DisplayWidths() const { return FDisplayWidths; }
    QTimer *TmrLanzarAjustarCliente() const { return FTmrLanzarAjustarCliente; }
    QTimer *TmrAjustarCliente() const { return FTmrAjustarCliente; }
    TvlrStateChange *StateNotifier() const { return FStateVlr.get(); }
    bool HasWindow() const { return FVentana; }
    // The first and second step of a scroll repair, as their timers run them.
    void LanzarAjustarClienteTimer();
    void AjustarClienteTimer();

protected:
    void showEvent(QShowEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void paintEvent(QPaintEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void contextMenuEvent(QContextMenuEvent *aEvent) override;
    void dragEnterEvent(QDragEnterEvent *aEvent) override;
    void dragMoveEvent(QDragMoveEvent *aEvent) override;
    void dropEvent(QDropEvent *aEvent) override;
    void currentChanged(const QModelIndex &aCurrent, const QModelIndex &aPrevious) override;
    void keyboardSearch(const QString &aSearch) override;
    void PaintBox(bool aWindowColour) override;

    // The window exists from the first show on; its creation starts listening to the data
    // source's states and accepts dropped files.
    virtual void CreateWnd();
    virtual void DestroyWnd();
    void LayoutChanged();
    void ResetFitFlags();
    void LoadDisplayWidths();
    void FitIfNeeded();

private:
    friend class TvlrGridModel;
    class TGridDataLink;

    void SetupColumns();
    void DataSetScrolled();
    void SyncCurrentRow();
    void CheckScaleChange();

    std::unique_ptr<TGridDataLink> FDataLink;
    TvlrGridModel *FModel;
    QList<TGridColumn> FColumns;
    QStringList FSelected;
    TGridOptions FOptions = dgTitles | dgColLines | dgRowLines | dgTabs | dgColumnResize;
    bool FUseFields = false;
    bool FReadOnly = false;
    int FFixedCols = 0;
    bool FDesigning = false;
    bool FLoading = false;
    bool FVentana = false;
    bool FSincronizando = false;
    int FPpiVisto = 0;

    QVector<int> FDisplayWidths;
    bool FColumnasAjustadas = false;
    bool FDesplazamientoAjustado = false;
    bool FAjustandoDesplazamiento = false;
    std::unique_ptr<TvlrStateChange> FStateVlr;
    QString FActiveField;
    std::function<void(QObject *Sender)> FOnEnterEvent;
    bool FOnEnterEventParked = false;
    QTimer *FTmrAjustarCliente;
    QTimer *FTmrLanzarAjustarCliente;
    bool FAllowFileDrop = false;
    bool FAjustarColumnasEnEscalamiento = true;
};

// The grid forms use: type-ahead search over the active column and horizontal scrolling with
// the arrow keys.
class TvlrDBGrid : public TvlrCustomDBGrid
{
    Q_OBJECT
    Q_PROPERTY(bool UsarScrollHrz READ UsarScrollHrz WRITE SetUsarScrollHrz)
    Q_PROPERTY(bool PopupMenuStd READ PopupMenuStd WRITE SetPopupMenuStd)
    Q_PROPERTY(bool PopupMenuCtx READ PopupMenuCtx WRITE SetPopupMenuCtx)

public:
    explicit TvlrDBGrid(QWidget *aParent = nullptr);

    bool UsarScrollHrz() const { return FUsarScrollHrz; }
    void SetUsarScrollHrz(bool aValue) { FUsarScrollHrz = aValue; }
    QString SearchText() const { return FSearchText; }
    QString NomCampoBusqInc() const { return FNomCampoBusqInc; }

    std::function<void(QObject *Sender)> OnEnterKey;

    // One type-ahead key.
    void ProcessSearchKey(QChar Key);

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;
    // Records the active column's field as the one searched.
    void RegistrarCampoBusqueda();

private:
    class TBusqueda;

    QString FSearchText;
    bool FUsarScrollHrz = true;
    QString FNomCampoBusqInc;
};
