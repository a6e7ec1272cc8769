/*
 * Shows a dataset in a table view: TvlrCustomDBGrid owns a TDataLink subclass that forwards each
 * dataset notification to TvlrGridModel, which reads rows through RowValue and writes only the
 * current record through its field. The view's current index and the dataset's record follow each
 * other in both directions, with FSincronizando stopping the echo. Columns come from the visible
 * fields or from the tab-separated FSelected list; with FAjustarColumnasEnEscalamiento their
 * widths are fitted lazily on paint, and when the view is scrolled sideways two timers and the
 * TInfoGridsVlr table bring the first column back into view and then return to the saved field.
 * TvlrDBGrid adds type-ahead search in browse state and arrow-key horizontal scrolling.
 */
#include "DBGridVlr.h"

#include "DBGridReglasVlr.h"
#include "FormVlr.h"
#include "FormatSettings.h"
#include "StateChangeVlr.h"
#include "VlrError.h"

#include <QApplication>
#include <QDateTime>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>

#include <cmath>

namespace {

// The text a cell shows, as the field's own AsString gives it for its current record (a decimal
// with every digit of its scale).
QString TextoValor(const TField *aField, const QVariant &aValue)
{
    return aField->TextOf(aValue);
}

bool AlineadoADerecha(const TField *aField)
{
    // Integer and float fields are right-aligned; every other type is left-aligned.
    return TField::IsIntegerType(aField->DataType()) || TField::IsFloatType(aField->DataType());
}

} // namespace

QString TextoCeldaVlr(const TDataSet *aDataSet, int aRow, const TField *aField)
{
    // aRow is zero-based; the column is picked by the field's index in the dataset.
    return TextoValor(aField, aDataSet->RowValue(aRow, aField->Index()));
}

// ---------------------------------------------------------------------------------------------
// TInfoGridsVlr

TInfoGridsVlr &TInfoGridsVlr::Instance()
{
    // One process-wide table keyed by the grid's objectName, so grids with the same name share an
    // entry.
    static TInfoGridsVlr table;
    return table;
}

void TInfoGridsVlr::Store(const QString &aName, const TInfoGridVlr &aInfo)
{
    // insert replaces any entry of the same name.
    FEntries.insert(aName, std::make_shared<TInfoGridVlr>(aInfo));
}

bool TInfoGridsVlr::Find(const QString &aName, TInfoGridVlr *aInfo) const
{
    const auto entry = FEntries.constFind(aName);
    if (entry == FEntries.constEnd())
        return false;
    // A null aInfo only tests whether the name is present, as the grid's destructor does.
    if (aInfo)
        *aInfo = **entry;
    return true;
}

void TInfoGridsVlr::Remove(const QString &aName)
{
    FEntries.remove(aName);
    // squeeze gives back the memory the removed entry leaves.
    FEntries.squeeze();
}

// ---------------------------------------------------------------------------------------------
// The grid's data link

class TvlrCustomDBGrid::TGridDataLink : public TDataLink
{
public:
    explicit TGridDataLink(TvlrCustomDBGrid *aGrid)
        : FGrid(aGrid)
    {
    }

protected:
    void ActiveChanged() override { FGrid->LayoutChanged(); }
    // Editing and record changes repaint only the current row; CurrentRow is -1 without a dataset,
    // which RowChanged ignores.
    void EditingChanged() override { FGrid->FModel->RowChanged(CurrentRow()); }
    void RecordChanged(TField *) override { FGrid->FModel->RowChanged(CurrentRow()); }
    void DataSetChanged() override
    {
        // Rows are added or dropped and every cell repainted, keeping columns and widths; the
        // view's current index is then moved to the dataset's record.
        FGrid->FModel->Refresh();
        FGrid->SyncCurrentRow();
    }
    void DataSetScrolled(int) override { FGrid->DataSetScrolled(); }
    void LayoutChanged() override { FGrid->LayoutChanged(); }

private:
    // RecNo counts from 1, rows from 0: record 5 is row 4.
    int CurrentRow() const { return DataSet() ? DataSet()->RecNo() - 1 : -1; }

    TvlrCustomDBGrid *FGrid;
};

// ---------------------------------------------------------------------------------------------
// TvlrGridModel

TvlrGridModel::TvlrGridModel(TvlrCustomDBGrid *aGrid)
    : QAbstractTableModel(aGrid)
    , FGrid(aGrid)
{
}

int TvlrGridModel::rowCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : FRows;
}

int TvlrGridModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : FGrid->ColumnCount();
}

QVariant TvlrGridModel::data(const QModelIndex &aIndex, int aRole) const
{
    if (!aIndex.isValid())
        return QVariant();
    TField *field = FGrid->ColumnField(aIndex.column());
    TDataSet *dataSet = FGrid->DataSet();
    // Rows past RecordCount, while the model still counts more, show nothing.
    if (!field || !dataSet || aIndex.row() >= dataSet->RecordCount())
        return QVariant();
    const bool current = aIndex.row() == dataSet->RecNo() - 1;
    switch (aRole) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // The record being edited shows what it holds now.
        const bool editing = current && (dataSet->State() == dsEdit);
        // The current record in edit state is read from the field, so unposted changes show; every
        // other row comes from the stored row values.
        const QVariant value = editing ? field->Value()
                                       : dataSet->RowValue(aIndex.row(), field->Index());
        return TextoValor(field, value);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((AlineadoADerecha(field) ? Qt::AlignRight : Qt::AlignLeft)
                                                 | Qt::AlignVCenter));
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        // Without a handler no role data is given and the view's defaults apply; the handler runs
        // once per role asked, so up to three times per cell.
        if (!FGrid->OnCalcCellColors)
            return QVariant();
        QFont font = FGrid->font();
        QBrush brush;
        FGrid->DoCalcCellColors(field, current, font, brush);
        if (aRole == Qt::FontRole)
            return font;
        if (aRole == Qt::BackgroundRole)
            return brush.style() == Qt::NoBrush ? QVariant() : QVariant(brush);
        return QVariant();
    }
    default:
        return QVariant();
    }
}

bool TvlrGridModel::setData(const QModelIndex &aIndex, const QVariant &aValue, int aRole)
{
    if (aRole != Qt::EditRole || !aIndex.isValid())
        return false;
    TField *field = FGrid->ColumnField(aIndex.column());
    TDataSet *dataSet = FGrid->DataSet();
    // Only the row of the dataset's current record is written; the view moves the record first
    // through currentChanged.
    if (!field || !dataSet || aIndex.row() != dataSet->RecNo() - 1)
        return false;
    try {
        // Edit's false refuses the change without a message.
        if (!FGrid->FDataLink->Edit())
            return false;
        // The field converts the text itself; a value it refuses raises EVlrError, shown here and
        // answered with false.
        field->SetAsString(aValue.toString());
    } catch (const EVlrError &error) {
        KitShowDataError(FGrid, error.message());
        return false;
    }
    return true;
}

QVariant TvlrGridModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aRole != Qt::DisplayRole)
        return QVariant();
    if (aOrientation == Qt::Vertical)
        return QString();
    // Titles come from the column list; the vertical header gets empty strings so the indicator
    // column shows no row numbers.
    return aSection < FGrid->ColumnCount() ? FGrid->Columns().at(aSection).Title : QString();
}

Qt::ItemFlags TvlrGridModel::flags(const QModelIndex &aIndex) const
{
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TField *field = FGrid->ColumnField(aIndex.column());
    // Editable only with a field for the column, a grid and a column that are not read-only, and a
    // field that can be changed; an invalid index has column -1 and no field.
    if (field && !FGrid->ReadOnly() && !FGrid->ColumnReadOnly(aIndex.column()) && field->CanModify())
        result |= Qt::ItemIsEditable;
    return result;
}

void TvlrGridModel::Reset()
{
    beginResetModel();
    TDataSet *dataSet = FGrid->DataSet();
    // A reset counts rows only while the link is active; otherwise the view shows none.
    FRows = dataSet && FGrid->FDataLink->Active() ? dataSet->RecordCount() : 0;
    endResetModel();
}

void TvlrGridModel::Refresh()
{
    // Rows come and go at the end; the columns and their widths stay as they are.
    TDataSet *dataSet = FGrid->DataSet();
    const int rows = dataSet && FGrid->FDataLink->Active() ? dataSet->RecordCount() : 0;
    // From 10 rows to 12, rows 10 and 11 are inserted; from 12 to 10 they are removed.
    if (rows > FRows) {
        beginInsertRows(QModelIndex(), FRows, rows - 1);
        FRows = rows;
        endInsertRows();
    } else if (rows < FRows) {
        beginRemoveRows(QModelIndex(), rows, FRows - 1);
        FRows = rows;
        endRemoveRows();
    }
    // Every cell is reported changed, since the values of kept rows may differ too.
    if (FRows > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(FRows - 1, columnCount() - 1));
}

void TvlrGridModel::RowChanged(int aRow)
{
    if (aRow < 0 || aRow >= FRows || columnCount() == 0)
        return;
    emit dataChanged(index(aRow, 0), index(aRow, columnCount() - 1));
}

// ---------------------------------------------------------------------------------------------
// TvlrCustomDBGrid

TvlrCustomDBGrid::TvlrCustomDBGrid(QWidget *aParent)
    : QTableView(aParent)
    , TKitControl(this, false)
    , FDataLink(std::make_unique<TGridDataLink>(this))
    , FModel(new TvlrGridModel(this))
    , FTmrAjustarCliente(new QTimer(this))
    , FTmrLanzarAjustarCliente(new QTimer(this))
{
    setModel(FModel);
    // Both timers repeat every 100 ms; each handler stops its timer itself.
    FTmrAjustarCliente->setInterval(100);
    FTmrAjustarCliente->setSingleShot(false);
    FTmrLanzarAjustarCliente->setInterval(100);
    FTmrLanzarAjustarCliente->setSingleShot(false);
    connect(FTmrAjustarCliente, &QTimer::timeout, this, &TvlrCustomDBGrid::AjustarClienteTimer);
    connect(FTmrLanzarAjustarCliente, &QTimer::timeout, this, &TvlrCustomDBGrid::LanzarAjustarClienteTimer);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's line height plus 4.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    // Lets fitting shrink a column down to 1 pixel.
    horizontalHeader()->setMinimumSectionSize(1);
    // Sets the edit triggers, then applies the default options to the headers and selection.
    SetReadOnly(false);
    SetOptions(FOptions);
    PaintBox(true);
}

TvlrCustomDBGrid::~TvlrCustomDBGrid()
{
    // Drops any pending entry under this name, so a later grid of the same name does not pick it
    // up.
    if (TInfoGridsVlr::Instance().Find(objectName(), nullptr))
        TInfoGridsVlr::Instance().Remove(objectName());
    FTmrAjustarCliente->stop();
    FTmrLanzarAjustarCliente->stop();
    // The state watcher goes before the link.
    FStateVlr.reset();
    DestroyWnd();
    // The link goes before the model it reports to.
    FDataLink.reset();
}

TDataSource *TvlrCustomDBGrid::DataSource() const
{
    // The link is null once the destructor has reset it.
    return FDataLink ? FDataLink->DataSource() : nullptr;
}

TDataSet *TvlrCustomDBGrid::DataSet() const
{
    return FDataLink ? FDataLink->DataSet() : nullptr;
}

void TvlrCustomDBGrid::SetDataSource(TDataSource *aDataSource)
{
    FDataLink->SetDataSource(aDataSource);
    // A new source means new fields, so the columns are rebuilt.
    LayoutChanged();
}

void TvlrCustomDBGrid::SetOptions(TGridOptions aOptions)
{
    FOptions = aOptions;
    horizontalHeader()->setVisible(aOptions & dgTitles);
    horizontalHeader()->setSectionResizeMode((aOptions & dgColumnResize) ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
    verticalHeader()->setVisible(aOptions & dgIndicator);
    if (aOptions & dgIndicator)
        verticalHeader()->setFixedWidth(GridVlr::AnchoIndicador);
    // Lines show when either column or row lines are asked for; the view cannot show only one
    // kind.
    setShowGrid(aOptions & (dgColLines | dgRowLines));
    // Several records are picked as records, whether or not the row shows as one.
    setSelectionBehavior((aOptions & (dgRowSelect | dgMultiSelect)) ? QAbstractItemView::SelectRows
                                                                    : QAbstractItemView::SelectItems);
    // MultiSelection makes each click toggle a record in or out of the selection.
    setSelectionMode((aOptions & dgMultiSelect) ? QAbstractItemView::MultiSelection
                                                : QAbstractItemView::SingleSelection);
    setTabKeyNavigation(aOptions & dgTabs);
    LayoutChanged();
}

void TvlrCustomDBGrid::SetUseFields(bool aUseFields)
{
    // A change of column source drops the cached display widths, which belong to the old columns.
    if (FUseFields == aUseFields)
        return;
    FUseFields = aUseFields;
    FDisplayWidths.clear();
    LayoutChanged();
}

void TvlrCustomDBGrid::ApplySelected(const QStringList &aSelected)
{
    // When fitting, the widths are read again for the new list and the columns fitted at once; a
    // bad width in the list raises EVlrError to the caller.
    if (FAjustarColumnasEnEscalamiento)
        FDisplayWidths.clear();
    FSelected = aSelected;
    SetupColumns();
    if (FAjustarColumnasEnEscalamiento) {
        LoadDisplayWidths();
        ScaleColWidths();
    }
}

bool TvlrCustomDBGrid::ColumnReadOnly(int aColumn) const
{
    // Out-of-range columns count as not read-only.
    return aColumn >= 0 && aColumn < FColumns.size() && FColumns.at(aColumn).ReadOnly;
}

void TvlrCustomDBGrid::SetColumnReadOnly(int aColumn, bool aReadOnly)
{
    // Out-of-range columns are ignored.
    if (aColumn >= 0 && aColumn < FColumns.size())
        FColumns[aColumn].ReadOnly = aReadOnly;
}

void TvlrCustomDBGrid::SetReadOnly(bool aReadOnly)
{
    FReadOnly = aReadOnly;
    // Typing reaches the cell editor only while the record is edited: in browse state the
    // type-ahead search takes the keys first.
    setEditTriggers(aReadOnly ? QAbstractItemView::NoEditTriggers
                              : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                    | QAbstractItemView::AnyKeyPressed);
}

void TvlrCustomDBGrid::keyboardSearch(const QString &)
{
    // The kit's grids search their own way (TvlrDBGrid); the view's own search would move the
    // record under an edit.
}

TField *TvlrCustomDBGrid::ColumnField(int aColumn) const
{
    TDataSet *dataSet = DataSet();
    // The field is looked up by name each time; an inactive link, a column out of range or a name
    // the dataset lacks gives null.
    if (!dataSet || !FDataLink->Active() || aColumn < 0 || aColumn >= FColumns.size())
        return nullptr;
    return dataSet->FindField(FColumns.at(aColumn).FieldName);
}

TField *TvlrCustomDBGrid::ActiveField() const
{
    // Without a current index, column 0 is used.
    return ColumnField(currentIndex().isValid() ? currentIndex().column() : 0);
}

void TvlrCustomDBGrid::SetActiveField(const QString &aFieldName)
{
    for (int column = 0; column < FColumns.size(); ++column) {
        if (FColumns.at(column).FieldName.compare(aFieldName, Qt::CaseInsensitive) != 0)
            continue;
        // Keeps the current row, else the dataset's record row, never below 0.
        const int row = currentIndex().isValid() ? currentIndex().row() : std::max(0, DataSet() ? DataSet()->RecNo() - 1 : 0);
        const QModelIndex target = FModel->index(row, column);
        // Invalid when the model has no rows or columns; nothing moves then.
        if (!target.isValid())
            return;
        // In multi-select mode moving the current cell must not change which records are picked.
        selectionModel()->setCurrentIndex(target, (FOptions & dgMultiSelect) ? QItemSelectionModel::NoUpdate
                                                                            : QItemSelectionModel::ClearAndSelect);
        scrollTo(target, QAbstractItemView::EnsureVisible);
        return;
    }
}

int TvlrCustomDBGrid::LeftCol() const
{
    // The column at the viewport's left edge; -1 when there is none, taken as 0.
    const int column = horizontalHeader()->logicalIndexAt(0);
    return column < 0 ? 0 : column;
}

void TvlrCustomDBGrid::SetupColumns()
{
    QList<TGridColumn> columns;
    TDataSet *dataSet = DataSet();
    // Fields the dataset marks invisible get no column.
    if (FUseFields) {
        if (dataSet) {
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                const TField *field = dataSet->Fields(i);
                if (field->Visible())
                    columns.append({field->FieldName(), field->DisplayWidth(), field->DisplayLabel(), field->ReadOnly()});
            }
        }
    } else {
        // Each line is name, width, title and read-only flag, split by tabs: "CODE\t10\tCode\tT"
        // gives field CODE, width 10, title Code, read-only; a missing width gives 0, a missing
        // title the field name, any flag but T writable.
        for (const QString &line : FSelected) {
            const QStringList parts = line.split(u'\t');
            TGridColumn column;
            column.FieldName = parts.value(0).trimmed();
            column.DisplayWidth = parts.value(1).trimmed().toInt();
            column.Title = parts.size() > 2 ? parts.at(2) : column.FieldName;
            column.ReadOnly = parts.value(3).trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
            columns.append(column);
        }
    }
    FColumns = columns;
    // The model is rebuilt, the current index moved back to the dataset's record, then the widths
    // fitted.
    FModel->Reset();
    SyncCurrentRow();
    SetColumnAttributes();
}

void TvlrCustomDBGrid::SetColumnAttributes()
{
    FitIfNeeded();
}

void TvlrCustomDBGrid::LayoutChanged()
{
    SetupColumns();
    ResetFitFlags();
}

void TvlrCustomDBGrid::ResetFitFlags()
{
    // The next paint fits the columns again; the scroll flag is kept while an adjustment is under
    // way, so that paint does not start it a second time.
    FColumnasAjustadas = false;
    if (!FAjustandoDesplazamiento)
        FDesplazamientoAjustado = false;
}

void TvlrCustomDBGrid::LoadDisplayWidths()
{
    // Cached widths stay until SetUseFields or ApplySelected clears them.
    if (!FDisplayWidths.isEmpty())
        return;
    QVector<int> widths;
    if (FUseFields) {
        for (const TGridColumn &column : std::as_const(FColumns)) {
            TField *field = DataSet() ? DataSet()->FindField(column.FieldName) : nullptr;
            // The field's own display width wins over the one in the column list.
            widths.append(field ? field->DisplayWidth() : column.DisplayWidth);
        }
    } else if (!GridVlr::DisplayWidthsDeSelected(FSelected, &widths)) {
        // FitIfNeeded swallows this; ApplySelected lets it out.
        throw EVlrError(QStringLiteral("La lista de columnas del grid tiene un ancho que no es un número entero."));
    }
    FDisplayWidths = widths;
}

void TvlrCustomDBGrid::FitIfNeeded()
{
    if (!FAjustarColumnasEnEscalamiento || FColumnasAjustadas)
        return;
    try {
        LoadDisplayWidths();
        ScaleColWidths();
    } catch (...) {
        // Fitting as the grid paints or sets up its columns never fails outward.
    }
}

void TvlrCustomDBGrid::ScaleColWidths()
{
    // Needs the window made and the grid neither loading nor in design.
    if (FLoading || FDesigning || !FVentana || !FAjustarColumnasEnEscalamiento)
        return;
    // Columns the user cannot resize are fitted to the width, so the horizontal bar is turned off.
    if (horizontalScrollBar()->isVisible() && !(FOptions & dgColumnResize))
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    GridVlr::TGeometriaGrid grid;
    const bool indicator = FOptions & dgIndicator;
    const int clientWidth = viewport()->width() + (indicator ? verticalHeader()->width() : 0);
    grid.Disponible = GridVlr::AnchoDisponible(verticalScrollBar()->isVisible(), width(),
                                               style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this),
                                               clientWidth);
    grid.Indicador = indicator;
    grid.Borde = frameShape() != QFrame::NoFrame;
    grid.GrosorLinea = showGrid() ? 1 : 0;
    // The indicator's width is the first entry when shown, so the fitted widths are read one place
    // on (offset below).
    if (indicator)
        grid.Anchos.append(verticalHeader()->width());
    for (int column = 0; column < FColumns.size(); ++column)
        grid.Anchos.append(columnWidth(column));

    QVector<int> widths;
    // On failure the flag stays clear, so the next paint tries again.
    if (!GridVlr::AjustarColumnas(grid, FDisplayWidths, &widths))
        return;
    const int offset = indicator ? 1 : 0;
    for (int column = 0; column < FColumns.size(); ++column)
        setColumnWidth(column, std::max(0, widths.at(column + offset)));
    FColumnasAjustadas = true;
}

void TvlrCustomDBGrid::AjustarDesplazamientoColsVlr()
{
    if (FLoading || FDesigning || !FVentana || (FOptions & dgColumnResize))
        return;
    // The view has no frozen columns of its own: its leftmost column is the data column.
    const int k = std::max(0, LeftCol());
    // Only a view scrolled away from its first column is adjusted, and only after the 100 ms
    // timer.
    if (k != 0)
        FTmrLanzarAjustarCliente->start();
}

void TvlrCustomDBGrid::LanzarAjustarClienteTimer()
{
    // Stopped first, so each start runs the step once.
    FTmrLanzarAjustarCliente->stop();
    TInfoGridsVlr &table = TInfoGridsVlr::Instance();
    TField *active = ActiveField();
    // The field, fixed columns and first column's read-only flag are saved only when fitting, with
    // a named active field and rows; the fixed columns and read-only flag are then cleared so the
    // first column can take the current cell.
    if (FAjustarColumnasEnEscalamiento && active && !active->FieldName().isEmpty() && FModel->rowCount() > 0) {
        TInfoGridVlr info;
        info.ActiveFieldName = active->FieldName();
        info.FixedCols = FFixedCols;
        info.FirstColumnReadOnly = ColumnReadOnly(0);
        table.Store(objectName(), info);
        FFixedCols = 0;
        SetColumnReadOnly(0, false);
    }

    TInfoGridVlr info;
    // Without an entry for this name nothing more happens.
    if (!FVentana || FDesigning || !table.Find(objectName(), &info))
        return;
    // Parked only once, so a second run cannot overwrite the parked handler with the null left in
    // OnColEnter, and moving to the first column fires no column-enter event.
    if (!FOnEnterEventParked) {
        FOnEnterEvent = std::move(OnColEnter);
        OnColEnter = nullptr;
        FOnEnterEventParked = true;
    }
    if (!FColumns.isEmpty()) {
        // The current cell goes to the first column and the bar to its start, bringing the
        // leftmost column into view.
        SetActiveField(FColumns.first().FieldName);
        horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    }
    SetColumnReadOnly(0, info.FirstColumnReadOnly);
    FFixedCols = info.FixedCols;
    FActiveField = info.ActiveFieldName;
    // The entry is used once; the second timer returns to the saved field.
    table.Remove(objectName());
    FTmrAjustarCliente->start();
}

void TvlrCustomDBGrid::AjustarClienteTimer()
{
    // Before the window is made the timer keeps repeating every 100 ms, since it is stopped only
    // past this check.
    if (!FVentana)
        return;
    FTmrAjustarCliente->stop();
    if (!FActiveField.isEmpty())
        SetActiveField(FActiveField);
    if (FOnEnterEventParked) {
        OnColEnter = std::move(FOnEnterEvent);
        FOnEnterEvent = nullptr;
        FOnEnterEventParked = false;
    }
    // The adjustment is over, so ResetFitFlags may clear the scroll flag again.
    FAjustandoDesplazamiento = false;
}

void TvlrCustomDBGrid::ScaleForPPI(int aNewPPI)
{
    // Qt's form rescale moved and sized the grid already; its rows follow here.
    if (FPpiVisto > 0 && aNewPPI > 0 && aNewPPI != FPpiVisto)
        verticalHeader()->setDefaultSectionSize(
            static_cast<int>(std::nearbyint(verticalHeader()->defaultSectionSize() * double(aNewPPI) / FPpiVisto)));
    FPpiVisto = aNewPPI;
    // A rescale may leave the view scrolled sideways, so the scroll adjustment is checked.
    if (FAjustarColumnasEnEscalamiento)
        AjustarDesplazamientoColsVlr();
}

void TvlrCustomDBGrid::CheckScaleChange()
{
    const auto *form = qobject_cast<const TvlrForm *>(window());
    // Only a TvlrForm tells its PPI; other windows are not checked.
    if (form && FPpiVisto > 0 && form->PixelsPerInch() != FPpiVisto)
        ScaleForPPI(form->PixelsPerInch());
}

void TvlrCustomDBGrid::DoCalcCellColors(TField *Field, bool Highlight, QFont &AFont, QBrush &ABrush)
{
    if (Field && OnCalcCellColors)
        OnCalcCellColors(this, Field, Highlight, AFont, ABrush);
}

void TvlrCustomDBGrid::CreateWnd()
{
    // Marks the window made, opens the view and viewport to drops and records the PPI (96 outside
    // a TvlrForm); the state watcher is made once and only if a data source is set, and each state
    // change resets the fit flags.
    FVentana = true;
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    const auto *form = qobject_cast<const TvlrForm *>(window());
    FPpiVisto = form ? form->PixelsPerInch() : 96;
    if (DataSource() && !FStateVlr) {
        FStateVlr = std::make_unique<TvlrStateChange>(nullptr);
        FStateVlr->SetDataSource(DataSource());
        FStateVlr->OnStateChange = [this](TDataLink *) { ResetFitFlags(); };
        FStateVlr->Loaded();
    }
}

void TvlrCustomDBGrid::DestroyWnd()
{
    setAcceptDrops(false);
    FVentana = false;
}

void TvlrCustomDBGrid::showEvent(QShowEvent *aEvent)
{
    // The first show makes the window.
    if (!FVentana)
        CreateWnd();
    QTableView::showEvent(aEvent);
}

void TvlrCustomDBGrid::resizeEvent(QResizeEvent *aEvent)
{
    QTableView::resizeEvent(aEvent);
    ResetFitFlags();
    if (FVentana)
        QMetaObject::invokeMethod(this, [this] { CheckScaleChange(); }, Qt::QueuedConnection);
}

void TvlrCustomDBGrid::paintEvent(QPaintEvent *aEvent)
{
    QTableView::paintEvent(aEvent);
    // Fitting runs after painting; the width changes it makes lead to another paint.
    FitIfNeeded();
    // Runs once per reset of the flags, and only while the view is scrolled off its first column.
    if (FAjustarColumnasEnEscalamiento && !FDesplazamientoAjustado && LeftCol() != 0) {
        FAjustandoDesplazamiento = true;
        FDesplazamientoAjustado = true;
        AjustarDesplazamientoColsVlr();
    }
}

void TvlrCustomDBGrid::changeEvent(QEvent *aEvent)
{
    QTableView::changeEvent(aEvent);
    if (aEvent->type() == QEvent::EnabledChange) {
        FollowOwnEnabled();
    } else if (aEvent->type() == QEvent::FontChange) {
        ResetFitFlags();
        if (FVentana)
            QMetaObject::invokeMethod(this, [this] { CheckScaleChange(); }, Qt::QueuedConnection);
    }
}

void TvlrCustomDBGrid::PaintBox(bool aWindowColour)
{
    KitPaintBox(this, aWindowColour);
}

void TvlrCustomDBGrid::keyPressEvent(QKeyEvent *aEvent)
{
    // A read-only grid takes cut, paste and undo keys and does nothing with them.
    if (FReadOnly
        && (aEvent->matches(QKeySequence::Cut) || aEvent->matches(QKeySequence::Paste)
            || aEvent->matches(QKeySequence::Undo))) {
        aEvent->accept();
        return;
    }
    QTableView::keyPressEvent(aEvent);
}

void TvlrCustomDBGrid::contextMenuEvent(QContextMenuEvent *aEvent)
{
    if (KitPopupAssignedMenu(this, PopupMenu(), aEvent->globalPos()))
        aEvent->accept();
    else
        QTableView::contextMenuEvent(aEvent);
}

void TvlrCustomDBGrid::dragEnterEvent(QDragEnterEvent *aEvent)
{
    // Only drags carrying URLs are accepted, on enter and on each move.
    if (aEvent->mimeData()->hasUrls())
        aEvent->acceptProposedAction();
    else
        aEvent->ignore();
}

void TvlrCustomDBGrid::dragMoveEvent(QDragMoveEvent *aEvent)
{
    if (aEvent->mimeData()->hasUrls())
        aEvent->acceptProposedAction();
    else
        aEvent->ignore();
}

void TvlrCustomDBGrid::dropEvent(QDropEvent *aEvent)
{
    if (!aEvent->mimeData()->hasUrls()) {
        aEvent->ignore();
        return;
    }
    // Accepted before the URLs are checked; one non-local URL ends the drop without calling the
    // handler.
    aEvent->acceptProposedAction();
    QStringList files;
    for (const QUrl &url : aEvent->mimeData()->urls()) {
        // Only files of this machine have a name to hand on; anything else spoils the drop.
        const QString name = url.isLocalFile() ? url.toLocalFile() : QString();
        if (name.isEmpty())
            return;
        files.append(name);
    }
    // Needs both the switch and a handler; anything the handler throws is swallowed.
    if (FAllowFileDrop && OnFilesDropped) {
        try {
            OnFilesDropped(this, files);
        } catch (...) {
            // The drop is over for the source whatever the handler did.
        }
    }
}

void TvlrCustomDBGrid::currentChanged(const QModelIndex &aCurrent, const QModelIndex &aPrevious)
{
    QTableView::currentChanged(aCurrent, aPrevious);
    // Skipped while the grid itself moves the index to the record.
    if (FSincronizando || !aCurrent.isValid())
        return;
    TDataSet *dataSet = DataSet();
    if (dataSet && FDataLink->Active() && aCurrent.row() != dataSet->RecNo() - 1) {
        FSincronizando = true;
        try {
            // Row 3 is record 4; a refused move is shown and the index put back on the dataset's
            // record.
            dataSet->SetRecNo(aCurrent.row() + 1);
        } catch (const EVlrError &error) {
            FSincronizando = false;
            KitShowDataError(this, error.message());
            SyncCurrentRow();
            return;
        }
        FSincronizando = false;
    }
    // Fired only when the column changes, after any record move.
    if (aCurrent.column() != aPrevious.column() && OnColEnter)
        OnColEnter(this);
}

void TvlrCustomDBGrid::DataSetScrolled()
{
    SyncCurrentRow();
}

void TvlrCustomDBGrid::SyncCurrentRow()
{
    TDataSet *dataSet = DataSet();
    // Nothing moves while syncing, without an active dataset, or with no columns.
    if (FSincronizando || !dataSet || !FDataLink->Active() || FModel->columnCount() == 0)
        return;
    const int row = dataSet->RecNo() - 1;
    // A record outside the model's rows, such as RecNo 0 on an empty dataset, is ignored.
    if (row < 0 || row >= FModel->rowCount())
        return;
    // The current column is kept across record moves.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex target = FModel->index(row, column);
    if (target == currentIndex())
        return;
    // Stops currentChanged from moving the dataset back while the index follows it.
    FSincronizando = true;
    const QItemSelectionModel::SelectionFlags flags = (FOptions & dgMultiSelect)
        ? QItemSelectionModel::NoUpdate
        : QItemSelectionModel::ClearAndSelect
            | ((FOptions & dgRowSelect) ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
    selectionModel()->setCurrentIndex(target, flags);
    scrollTo(target, QAbstractItemView::EnsureVisible);
    FSincronizando = false;
}

// ---------------------------------------------------------------------------------------------
// TvlrDBGrid

class TvlrDBGrid::TBusqueda : public GridVlr::TObjetivoBusqueda
{
public:
    explicit TBusqueda(TvlrDBGrid *aGrid)
        : FGrid(aGrid)
    {
    }

    // Connects the grid to the shared search routine: selection, emptiness, search field, locate
    // and wait cursor.
    bool MultiSeleccion() const override { return FGrid->Options() & dgMultiSelect; }
    bool DatasetVacio() const override { return !FGrid->DataSet() || FGrid->DataSet()->IsEmpty(); }
    void AlternarSeleccion() override
    {
        const QModelIndex current = FGrid->currentIndex();
        if (current.isValid())
            FGrid->selectionModel()->select(current, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    }
    QString CampoBusqueda() override
    {
        // The search field is taken again on each call, from the active column.
        FGrid->RegistrarCampoBusqueda();
        return FGrid->FNomCampoBusqInc;
    }
    bool Localizar(const QString &aCampo, const QString &aValor, int aOpciones) override
    {
        TDataSet *dataSet = FGrid->DataSet();
        if (!dataSet || !dataSet->Active())
            return false;
        // Case-insensitive and partial matches map to the matching locate options.
        TLocateOptions options = 0;
        if (aOpciones & GridVlr::obSinMayusculas)
            options |= loCaseInsensitive;
        if (aOpciones & GridVlr::obParcial)
            options |= loPartialKey;
        return dataSet->Locate(aCampo, aValor, options);
    }
    void CursorEspera(bool aEspera) override
    {
        // Override cursors stack; each wait must be followed by its end.
        if (aEspera)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

private:
    TvlrDBGrid *FGrid;
};

TvlrDBGrid::TvlrDBGrid(QWidget *aParent)
    : TvlrCustomDBGrid(aParent)
{
}

void TvlrDBGrid::RegistrarCampoBusqueda()
{
    TField *field = ActiveField();
    FNomCampoBusqInc = field ? field->FieldName() : QString();
}

void TvlrDBGrid::ProcessSearchKey(QChar Key)
{
    TBusqueda busqueda(this);
    // FSearchText is kept between keys, so the typed text builds up across calls.
    GridVlr::ProcesarTeclaBusqueda(Key, FSearchText, busqueda);
}

void TvlrDBGrid::keyPressEvent(QKeyEvent *aEvent)
{
    const int key = aEvent->key();
    // The keypad flag is dropped, so keypad arrows and digits count as unmodified keys.
    const Qt::KeyboardModifiers modifiers = aEvent->modifiers() & ~Qt::KeypadModifier;
    if (FUsarScrollHrz && modifiers == Qt::NoModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        // With FUsarScrollHrz, unmodified left and right arrows scroll the view sideways instead
        // of changing column.
        horizontalScrollBar()->triggerAction(key == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                                 : QAbstractSlider::SliderSingleStepAdd);
        aEvent->accept();
        return;
    }

    // What a keyboard types, as opposed to keys that move or edit.
    const QString text = aEvent->text();
    // Return and Enter carry text and count as typed; Tab, Backtab and Delete do not, though they
    // carry text.
    const bool typed = !text.isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Delete;
    // While a cell editor is open, keys go to the view.
    if (!typed || state() == QAbstractItemView::EditingState) {
        TvlrCustomDBGrid::keyPressEvent(aEvent);
        return;
    }
    TDataSource *source = DataSource();
    // Out of browse state typing goes to the view, whose edit triggers open the cell editor.
    if (source && source->State() != dsBrowse) {
        TvlrCustomDBGrid::keyPressEvent(aEvent);
        return;
    }
    aEvent->accept();
    // In browse state Return and Enter fire OnEnterKey instead of searching.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (OnEnterKey)
            OnEnterKey(this);
        return;
    }
    try {
        // Each character of the key's text is searched in turn; an error stops the rest and is
        // shown.
        for (QChar character : text)
            ProcessSearchKey(character);
    } catch (const EVlrError &error) {
        KitShowDataError(this, error.message());
    }
}
