#pragma once

#include "DataLinkVlr.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class TvlrStateChangeDataLink;

// Who reported a state change: the notifier's data link.
using TStateChangeEvent = std::function<void(TDataLink *Sender)>;

// Passes on only the dataset's state changes; every other data event is dropped here.
class TvlrStateChangeDataLink : public TDataLink
{
public:
    std::function<void(TDataLink *Sender)> FOnStateChange;

    void DataEvent(TDataEvent aEvent, TField *aField, int aDistance) override;

protected:
    virtual void DoStateChange();
};

// Dropped next to a data source to hear when its dataset changes state, with events of their own
// for the start of an edit and of an insert. It listens from the end of loading on, to the data
// source named at that moment.
class TvlrStateChange : public QObject
{
    Q_OBJECT

public:
    explicit TvlrStateChange(QObject *aOwner = nullptr);
    ~TvlrStateChange() override;

    TDataSource *DataSource() const { return FDataSource; }
    // Only stored: a link made at loading keeps watching the data source it was bound to.
    void SetDataSource(TDataSource *aDataSource);

    TStateChangeEvent OnStateChange;
    TStateChangeEvent OnDetectaEdit;
    TStateChangeEvent OnDetectaInsert;

    // A form being designed gets no link and hears nothing.
    bool Designing() const { return FDesigning; }
    void SetDesigning(bool aDesigning) { FDesigning = aDesigning; }

    // End of loading: from here on the component listens.
    virtual void Loaded();

    TvlrStateChangeDataLink *DataLink() const { return FStateChangeDataLink.get(); }

protected:
    virtual void DoDetectaEdit(TDataLink *Sender);
    virtual void DoDetectaInsert(TDataLink *Sender);
    virtual void DoStateChange(TDataLink *Sender);

private:
    void DataSourceRemoved(QObject *aObject);

    QPointer<TDataSource> FDataSource;
    std::unique_ptr<TvlrStateChangeDataLink> FStateChangeDataLink;
    QMetaObject::Connection FDestroyedConnection;
    bool FDesigning = false;
};
