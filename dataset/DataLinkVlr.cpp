/*
 * Connects a consumer to a TDataSource and turns the source's events into calls to overridable
 * hooks. TDataLink joins the source through AddLink and RemoveLink and derives FActive and
 * FEditing from the source state and its read-only flag. TFieldDataLink binds one dataset field by
 * name and forwards its hooks to optional callbacks.
 */
#include "DataLinkVlr.h"

// ---------------------------------------------------------------------------------------------
// TDataLink

TDataLink::~TDataLink()
{
    // No notification from here: the owner is being torn down.
    if (FDataSource)
        FDataSource->RemoveLink(this);
}

// The old source is left before the new one is joined. UpdateState then fires ActiveChanged or
// EditingChanged for whatever the new source's state implies.
void TDataLink::SetDataSource(TDataSource *aDataSource)
{
    if (FDataSource == aDataSource)
        return;
    if (FDataSource)
        FDataSource->RemoveLink(this);
    FDataSource = aDataSource;
    if (FDataSource)
        FDataSource->AddLink(this);
    UpdateState();
}

TDataSet *TDataLink::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool aReadOnly)
{
    if (FReadOnly == aReadOnly)
        return;
    FReadOnly = aReadOnly;
    UpdateState();
}

// The result is FEditing as UpdateState last set it, not the outcome of the request itself.
bool TDataLink::Edit()
{
    if (!FReadOnly && FDataSource)
        FDataSource->Edit();
    return FEditing;
}

void TDataLink::UpdateRecord()
{
    // FUpdating silences RecordChanged while UpdateData writes into fields, so the link's own
    // writes are not echoed back to it. The flag is cleared on both the normal and the throwing
    // path.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TDataLink::UpdateState()
{
    const TDataSetState state = FDataSource ? FDataSource->State() : dsInactive;
    const bool active = state != dsInactive;
    const bool editing = active && (state == dsEdit || state == dsInsert) && !FReadOnly;
    if (active != FActive) {
        FActive = active;
        // Clearing FEditing here means the hook sees a non-editing link and the check below finds
        // no change, so going inactive raises ActiveChanged alone.
        if (!active)
            FEditing = false;
        ActiveChanged();
    }
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

void TDataLink::DataSourceDestroyed()
{
    // No RemoveLink here, since the source is going away.
    FDataSource = nullptr;
    UpdateState();
}

void TDataLink::DataEvent(TDataEvent aEvent, TField *aField, int aDistance)
{
    if (aEvent == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive)
        return;
    switch (aEvent) {
    case deFieldChange:
        if (!FUpdating)
            RecordChanged(aField);
        break;
    case deRecordChange:
        if (!FUpdating)
            RecordChanged(nullptr);
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(aDistance);
        break;
    case deLayoutChange:
    case deFieldListChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(aField);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// TFieldDataLink

void TFieldDataLink::SetFieldName(const QString &aFieldName)
{
    if (FFieldName == aFieldName)
        return;
    FFieldName = aFieldName;
    UpdateField();
}

bool TFieldDataLink::CanModify() const
{
    return !ReadOnly() && FField && FField->CanModify();
}

bool TFieldDataLink::Edit()
{
    if (CanModify())
        TDataLink::Edit();
    return Editing();
}

void TFieldDataLink::Reset()
{
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField()
{
    TField *field = nullptr;
    // A field is looked up only while active, so deactivating drops FField to null and a later
    // activation finds it again.
    if (Active() && !FFieldName.isEmpty() && DataSet())
        field = DataSet()->FindField(FFieldName);
    if (field == FField)
        return;
    FField = field;
    EditingChanged();
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::RecordChanged(TField *aField)
{
    // Changes of other fields are ignored. FModified is cleared after the callback, so an unsaved
    // edit of the control is not written later.
    if (aField && aField != FField)
        return;
    if (OnDataChange)
        OnDataChange();
    FModified = false;
}

void TFieldDataLink::LayoutChanged()
{
    UpdateField();
}

void TFieldDataLink::UpdateData()
{
    // Nothing is written unless a change is pending; FModified is cleared even when there is no
    // field or callback.
    if (!FModified)
        return;
    if (FField && OnUpdateData)
        OnUpdateData();
    FModified = false;
}
