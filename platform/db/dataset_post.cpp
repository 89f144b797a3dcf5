// The posting of a dataset's records: edit, insert, post, cancel and delete, under the record lock.

#include "platform/db/dataset.h"

#include <algorithm>

// Takes the current record through editing, inserting, posting, cancelling and deleting. Edit
// locks the record, rereads it under the lock, keeps the old values in m_editOld and works on a
// copy in m_buffer; an insert starts from an empty buffer and takes no lock. Post hands both to
// InternalPost and moves the buffer into the row store, while Cancel drops it. A lock taken by
// Edit is held until Post, Cancel or Delete gives it back here, and m_lockHeld is cleared first so
// that a second call does nothing.
void TDataSet::ReleaseLock()
{
    if (!m_lockHeld)
        return;
    m_lockHeld = false;
    if (TDatabase *db = Database(); db && db->Connected())
        db->UnlockRecord(this, m_lockTable, m_lockKey);
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    if (!CanModify())
        DatabaseError(TDbErrorKind::ReadOnlyDataSet, {}, LockTableName());
    if (BeforeEdit)
        BeforeEdit(this);
    std::vector<QVariant> row = RowBuffer(m_cur);
    const QString table = LockTableName();
    TDatabase *db = Database();
    if (!table.isEmpty() && db) {
        // The key is taken from the row as last read. m_lockHeld is set after LockRecord returns,
        // so a refused lock leaves nothing to release.
        m_lockKey = RecordKey(row.data());
        m_lockTable = table;
        db->LockRecord(this, table, m_lockKey);
        m_lockHeld = true;
    }
    // Under the lock, the record as the file holds it now: another writer may have changed it since it was read.
    bool changed = false;
    try {
        if (!InternalReread(row))
            DatabaseError(TDbErrorKind::RecordDeleted, {}, table);
        for (int c = 0; c < ColumnCount(); ++c)
            if (row[std::size_t(c)] != m_store.Value(m_cur, c)) {
                m_store.SetValue(m_cur, c, row[std::size_t(c)]);
                changed = true;
            }
        // Calculated cells may depend on the columns that changed, so they are made again before
        // the row goes back into the store.
        if (changed) {
            CalcRecord(row.data());
            StoreRow(m_cur, row);
            ++m_version;
        }
    } catch (...) {
        ReleaseLock();
        throw;
    }
    // Keeps the stored columns alone; the calculated cells after them are not compared or written.
    m_editOld.assign(row.begin(), row.begin() + ColumnCount());
    m_buffer = std::move(row);
    m_modified = false;
    SetState(dsEdit);
    if (changed)
        DataEvent(deRecordRefresh);
    if (AfterEdit)
        AfterEdit(this);
}
void TDataSet::Insert()
{
    BeginInsert(false);
}

void TDataSet::Append()
{
    BeginInsert(true);
}

void TDataSet::BeginInsert(bool append)
{
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(TDbErrorKind::ReadOnlyDataSet, {}, LockTableName());
    if (BeforeInsert)
        BeforeInsert(this);
    if (BeforeScroll)
        BeforeScroll(this);
    m_savedCur = m_cur;
    // Append stands past the last row, insert on the current one. In an empty dataset m_cur can be
    // -1, which becomes 0.
    m_cur = append ? RecordCount() : std::max(m_cur, 0);
    m_buffer.assign(std::size_t(m_stride), QVariant());
    m_modified = false;
    m_bof = false;
    m_eof = append;
    SetState(dsInsert);
    try {
        InitNewRecord();
        CalcRecord(m_buffer.data());
        if (OnNewRecord)
            OnNewRecord(this);
    } catch (...) {
        Cancel();
        throw;
    }
    // Values set while making the record are defaults, not the user's changes.
    m_modified = false;
    DataEvent(deDataSetChange);
    if (AfterInsert)
        AfterInsert(this);
    if (AfterScroll)
        AfterScroll(this);
}

// The order matters: OnChange may set other fields, the calculation then sees those values, and
// the event goes out last, when all cells are up to date.
void TDataSet::FieldChanged(TField *field)
{
    m_modified = true;
    if (field->OnChange)
        field->OnChange(field);
    if (AutoCalcFields && !m_calcFields.empty() && (m_state == dsEdit || m_state == dsInsert))
        CalcRecord(m_buffer.data());
    DataEvent(deFieldChange, field);
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    for (TField *f : std::as_const(m_fieldList))
        if (f->FieldKind() == fkData && f->Required() && f->IsNull())
            throw EDatabaseError(TDbErrorKind::RequiredField,
                                 QStringLiteral("Поле \"%1\" должно быть заполнено.").arg(f->DisplayLabel()),
                                 LockTableName());
    if (BeforePost)
        BeforePost(this);
    const bool inserting = m_state == dsInsert;
    // May throw. Nothing in the store, the state or the lock has changed yet, so the user stays in
    // the edit and can correct it. It may also fill in a key given by the database, which is why
    // the row is calculated and stored afterwards.
    InternalPost(m_buffer, inserting ? nullptr : m_editOld.data());
    // The posted record shows its own lookups and calculations even without AutoCalcFields.
    CalcRecord(m_buffer.data());
    const int row = inserting ? m_store.InsertRow(m_cur, m_nextSerial++) : m_cur;
    StoreRow(row, m_buffer);
    // m_fullOrder may hold rows that the store's order lacks, so the new slot goes just before the
    // slot of the next row in the store. With the store at 7, 12, 9 and 12 the new slot, a full
    // order of 7, 8, 9 becomes 7, 8, 12, 9.
    if (inserting && !m_fullOrder.empty()) {
        const quint32 slot = m_store.Order()[std::size_t(row)];
        const auto next = row + 1 < RecordCount()
                              ? std::find(m_fullOrder.begin(), m_fullOrder.end(), m_store.Order()[std::size_t(row) + 1])
                              : m_fullOrder.end();
        m_fullOrder.insert(next, slot);
    }
    m_cur = row;
    const int place = PostedPosition(row);
    if (place != row && place >= 0 && place < RecordCount()) {
        m_store.MoveRow(row, place);
        m_cur = place;
    }
    m_buffer.clear();
    m_editOld.clear();
    ++m_version;
    ReleaseLock();
    m_modified = false;
    m_bof = m_eof = false;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    if (AfterPost)
        AfterPost(this);
}
void TDataSet::Cancel()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    const bool inserting = m_state == dsInsert;
    ReleaseLock();
    m_buffer.clear();
    m_editOld.clear();
    m_modified = false;
    if (inserting) {
        // BeginInsert sets m_eof for an append, so here it tells the two apart: an append goes
        // back to the row it left, while an insert is still on its row.
        if (m_eof)
            m_cur = m_savedCur;
        m_eof = false;
        if (m_cur >= RecordCount())
            m_cur = RecordCount() - 1;
        if (RecordCount() == 0)
            m_bof = m_eof = true;
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    if (AfterCancel)
        AfterCancel(this);
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        DatabaseError(TDbErrorKind::EmptyDataSet, {}, LockTableName());
    if (!CanModify())
        DatabaseError(TDbErrorKind::ReadOnlyDataSet, {}, LockTableName());
    if (BeforeDelete)
        BeforeDelete(this);
    if (BeforeScroll)
        BeforeScroll(this);
    // In an edit the buffer may hold a changed key, so the row is found by the values Edit read.
    const std::vector<QVariant> row = m_state == dsEdit ? m_editOld : RowBuffer(m_cur);
    const QString table = LockTableName();
    TDatabase *db = Database();
    if (!m_lockHeld && !table.isEmpty() && db) {
        m_lockKey = RecordKey(row.data());
        m_lockTable = table;
        db->LockRecord(this, table, m_lockKey);
        m_lockHeld = true;
    }
    try {
        InternalDelete(row.data());
    } catch (...) {
        // In browse mode the lock was taken just above and is given back. In an edit it belongs to
        // the edit, which goes on.
        if (m_state == dsBrowse)
            ReleaseLock();
        throw;
    }
    ReleaseLock();
    // Must come before RemoveRow, which takes away the slot looked up here.
    if (!m_fullOrder.empty())
        m_fullOrder.erase(std::find(m_fullOrder.begin(), m_fullOrder.end(), m_store.Order()[std::size_t(m_cur)]));
    m_store.RemoveRow(m_cur);
    ++m_version;
    m_buffer.clear();
    m_editOld.clear();
    m_modified = false;
    if (m_cur >= RecordCount())
        m_cur = RecordCount() - 1;
    m_bof = m_eof = RecordCount() == 0;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    if (AfterDelete)
        AfterDelete(this);
    if (AfterScroll)
        AfterScroll(this);
}
