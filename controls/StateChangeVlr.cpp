/*
 * Turns a data source's dataset state changes into callbacks, with separate ones for entering edit
 * and insert. The data link drops every data event except deUpdateState and forwards that through
 * FOnStateChange. The component creates the link in Loaded, bound to the data source stored at
 * that moment. On each change it reads the dataset's state, firing the edit or insert callback
 * before the general one. A QPointer and a destroyed connection clear the stored source when it is
 * deleted.
 */
#include "StateChangeVlr.h"

// ---------------------------------------------------------------------------------------------
// TvlrStateChangeDataLink

void TvlrStateChangeDataLink::DataEvent(TDataEvent aEvent, TField *, int)
{
    // Only state updates pass; record and field events end here.
    if (aEvent == deUpdateState)
        DoStateChange();
}

void TvlrStateChangeDataLink::DoStateChange()
{
    if (FOnStateChange)
        FOnStateChange(this);
}

// ---------------------------------------------------------------------------------------------
// TvlrStateChange

TvlrStateChange::TvlrStateChange(QObject *aOwner)
    : QObject(aOwner)
{
}

TvlrStateChange::~TvlrStateChange()
{
    // Freeing the link detaches it from its data source.
    FStateChangeDataLink.reset();
}

void TvlrStateChange::SetDataSource(TDataSource *aDataSource)
{
    if (FDataSource == aDataSource)
        return;
    // The old source's destroyed connection is dropped so its deletion no longer touches this
    // component.
    if (FDestroyedConnection)
        disconnect(FDestroyedConnection);
    FDataSource = aDataSource;
    if (aDataSource)
        FDestroyedConnection = connect(aDataSource, &QObject::destroyed, this, &TvlrStateChange::DataSourceRemoved);
}

void TvlrStateChange::DataSourceRemoved(QObject *aObject)
{
    if (aObject == FDataSource || FDataSource.isNull())
        FDataSource = nullptr;
}

void TvlrStateChange::Loaded()
{
    // No link is made while designing, and a second call keeps the existing link.
    if (FDesigning || FStateChangeDataLink)
        return;
    FStateChangeDataLink = std::make_unique<TvlrStateChangeDataLink>();
    FStateChangeDataLink->SetDataSource(FDataSource);
    // The lambda captures this; the link is owned here and freed in the destructor, so the
    // callback cannot outlive the component.
    FStateChangeDataLink->FOnStateChange = [this](TDataLink *Sender) { DoStateChange(Sender); };
}

void TvlrStateChange::DoDetectaEdit(TDataLink *Sender)
{
    if (OnDetectaEdit)
        OnDetectaEdit(Sender);
}

void TvlrStateChange::DoDetectaInsert(TDataLink *Sender)
{
    if (OnDetectaInsert)
        OnDetectaInsert(Sender);
}

void TvlrStateChange::DoStateChange(TDataLink *Sender)
{
    // The state is read from the data source that reported it: the one the link was bound to at
    // loading, which DataSource may no longer name.
    TDataSource *source = FStateChangeDataLink ? FStateChangeDataLink->DataSource() : nullptr;
    TDataSet *dataSet = source ? source->DataSet() : nullptr;
    const TDataSetState state = dataSet ? dataSet->State() : dsInactive;
    // Edit and insert fire before OnStateChange; any other state, including a missing data source
    // or dataset (read as dsInactive), fires only OnStateChange.
    if (state == dsEdit)
        DoDetectaEdit(Sender);
    else if (state == dsInsert)
        DoDetectaInsert(Sender);
    if (OnStateChange)
        OnStateChange(Sender);
}
