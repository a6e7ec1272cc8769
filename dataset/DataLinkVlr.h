#pragma once

#include "DataSetVlr.h"

#include <functional>

// An observer of one data source. Subclasses react to the dataset's data events; the owner (a
// control) keeps the link and frees it with itself, which detaches it.
class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    TDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource *aDataSource);
    TDataSet *DataSet() const;

    // Attached to an enabled data source whose dataset is open.
    bool Active() const { return FActive; }
    // The dataset is in edit or insert mode and the link may change it.
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool aReadOnly);

    // Asks the data source to start editing; true when the link is editing afterwards.
    virtual bool Edit();
    // Writes the link's pending change into the record (what the dataset does before a post).
    void UpdateRecord();

    // Receives every event of the dataset, and deUpdateState whenever the state the data source
    // shows changes (also when it is enabled, disabled or given another dataset). The default
    // dispatches to the handlers below.
    virtual void DataEvent(TDataEvent aEvent, TField *aField, int aDistance);

protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    virtual void RecordChanged(TField *) {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int) { DataSetChanged(); }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void UpdateData() {}
    virtual void FocusControl(TField *) {}
    virtual void CheckBrowseMode() {}

    // Recomputes Active and Editing from the data source and reports changes.
    void UpdateState();

private:
    friend class TDataSource;

    void DataSourceDestroyed();

    TDataSource *FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

// The link of a control bound to one field: it finds the field by name, reports value changes of
// that field and writes the control's pending change back when the record is updated.
class TFieldDataLink : public TDataLink
{
public:
    std::function<void()> OnDataChange;     // reload the control from Field()
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;     // write the control's value into Field()
    std::function<void()> OnActiveChange;

    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString &aFieldName);
    // The bound field, or none while inactive or when the name is unknown.
    TField *Field() const { return FField; }

    // The field can be changed through this link.
    bool CanModify() const;
    // The control holds a change not yet written into the field.
    bool IsModified() const { return FModified; }
    void MarkModified() { FModified = true; }
    // Drops the control's change and reloads it from the field.
    void Reset();
    bool Edit() override;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField *aField) override;
    void LayoutChanged() override;
    void UpdateData() override;

private:
    void UpdateField();

    QString FFieldName;
    TField *FField = nullptr;
    bool FModified = false;
};
