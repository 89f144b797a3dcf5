#include "platform/db/dataset.h"

#include "platform/db/names.h"

#include <QHash>

#include <algorithm>

// ---------------------------------------------------------------------------
// TDataSet

struct TDataSet::TLookupCache
{
    const TField *Field = nullptr;
    const TDataSet *Source = nullptr;
    quint64 Version = 0;
    QHash<QString, QVariant> Results;
};

TDataSet::TDataSet(QObject *parent)
    : QObject(parent)
{}

TDataSet::~TDataSet()
{
    // Close() runs the subclass's InternalClose only while the subclass exists; here
    // the rows and the registration are what is left to drop.
    if (m_state != dsInactive) {
        ReleaseLock();
        if (TDatabase *db = Database())
            db->UnregisterDataSet(this);
    }
    for (TDataSource *source : std::as_const(m_dataSources))
        source->m_dataSet = nullptr;
    for (TDataSource *source : std::as_const(m_silencedSources))
        source->m_dataSet = nullptr;
}

void TDataSet::SetDatabaseName(const QString &aliasName)
{
    CheckInactive();
    m_databaseName = aliasName;
}

TDatabase *TDataSet::Database() const
{
    if (m_database)
        return m_database;
    return m_databaseName.isEmpty() ? nullptr : DatabaseByAlias(m_databaseName);
}

void TDataSet::CheckActive() const
{
    if (m_state == dsInactive)
        DatabaseError(QStringLiteral("Операция невозможна: набор данных закрыт."));
}

void TDataSet::CheckInactive() const
{
    if (m_state != dsInactive)
        DatabaseError(QStringLiteral("Операция невозможна: набор данных открыт."));
}

void TDataSet::AdoptField(std::unique_ptr<TField> field)
{
    CheckInactive();
    if (FindField(field->FieldName()))
        DatabaseError(QStringLiteral("Поле \"%1\" уже есть в наборе данных.").arg(field->FieldName()));
    field->m_dataSet = this;
    if (field->FieldKind() == fkData)
        m_persistent = true;
    m_fieldList << field.get();
    m_ownedFields.push_back(std::move(field));
}

void TDataSet::ClearFields()
{
    CheckInactive();
    m_fieldList.clear();
    m_ownedFields.clear();
    m_defaultFields.clear();
    m_persistent = false;
}

void TDataSet::SetFieldClass(const QString &fieldName, TFieldMaker make)
{
    CheckInactive();
    m_fieldClasses.insert(fieldName.toLower(), std::move(make));
    // Fields made at an earlier opening are made anew with this class.
    RemoveDefaultFields();
}

void TDataSet::RemoveDefaultFields()
{
    if (m_defaultFields.empty())
        return;
    for (TField *f : m_defaultFields)
        m_fieldList.removeOne(f);
    m_ownedFields.erase(std::remove_if(m_ownedFields.begin(), m_ownedFields.end(),
                                       [&](const std::unique_ptr<TField> &f) {
                                           return std::find(m_defaultFields.begin(), m_defaultFields.end(), f.get())
                                                  != m_defaultFields.end();
                                       }),
                        m_ownedFields.end());
    m_defaultFields.clear();
}

void TDataSet::SetFieldDefs(std::vector<TFieldDef> defs)
{
    m_defs = std::move(defs);
    BindFields();
    m_store.Reset(m_stride);
    m_fullOrder.clear();
}

void TDataSet::BindFields()
{
    auto column = [&](const QString &name) {
        for (std::size_t i = 0; i < m_defs.size(); ++i)
            if (!m_defs[i].Hidden && m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    if (!m_persistent && m_defaultFields.empty()) {
        QList<TField *> ordered;
        for (const TFieldDef &def : m_defs) {
            if (def.Hidden)
                continue;
            const auto maker = m_fieldClasses.constFind(def.Name.toLower());
            auto field = maker != m_fieldClasses.cend()
                             ? (*maker)(def.Name)
                             : CreateField(def.Name, def.DataType == ftUnknown ? ftString : def.DataType, def.Size);
            field->m_dataSet = this;
            field->SetRequired(def.Required);
            ordered << field.get();
            m_defaultFields.push_back(field.get());
            m_ownedFields.push_back(std::move(field));
        }
        for (TField *f : std::as_const(m_fieldList))
            ordered << f;
        m_fieldList = ordered;
    }
    m_calcFields.clear();
    const int n = int(m_defs.size());
    int extra = 0;
    for (int i = 0; i < m_fieldList.size(); ++i) {
        TField *f = m_fieldList.at(i);
        f->m_index = i;
        if (f->FieldKind() == fkData) {
            f->m_column = column(f->FieldName());
            if (f->m_column < 0)
                DatabaseError(TDbErrorKind::FieldMissing, f->FieldName());
            const TFieldDef &def = m_defs[f->m_column];
            if (f->m_dataType == ftUnknown)
                f->m_dataType = def.DataType;
            if (f->m_size == 0 && f->m_dataType == def.DataType)
                f->m_size = def.Size;
            if (def.Required && !m_defaultFields.empty())
                f->m_required = true;
        } else {
            f->m_column = n + extra++;
            m_calcFields.push_back(f);
        }
    }
    m_stride = n + extra;
}

int TDataSet::BeginRow()
{
    return m_store.InsertRow(m_store.RowCount(), m_nextSerial++);
}

void TDataSet::EndRow()
{
    FinishRow();
    // A refresh finds the row among the old ones while its cells are at hand.
    if (m_match)
        MatchReadRows();
}

void TDataSet::FinishRow()
{
    if (!(m_filtered && OnFilterRecord))
        return;
    const int row = m_store.RowCount() - 1;
    // The filter may read calculated fields, so they are made for it here (and again by CalcAll).
    std::vector<QVariant> cells = RowBuffer(row);
    CalcRecord(cells.data());
    QVariant *saved = m_calcCells;
    m_calcCells = cells.data();
    bool accepted = true;
    try {
        accepted = OnFilterRecord(this);
    } catch (...) {
        m_calcCells = saved;
        throw;
    }
    m_calcCells = saved;
    if (!accepted)
        m_store.RemoveRow(row);
}

void TDataSet::ClearRows()
{
    m_store.Reset(m_stride);
    m_fullOrder.clear();
    m_cur = -1;
    ++m_version;
}

std::vector<QVariant> TDataSet::RowBuffer(int row) const
{
    std::vector<QVariant> cells(static_cast<std::size_t>(m_stride));
    for (int c = 0; c < m_stride; ++c)
        cells[std::size_t(c)] = m_store.Value(row, c);
    return cells;
}

std::vector<QVariant> TDataSet::SlotBuffer(quint32 slot) const
{
    std::vector<QVariant> cells(static_cast<std::size_t>(m_stride));
    for (int c = 0; c < m_stride; ++c)
        cells[std::size_t(c)] = m_store.SlotValue(slot, c);
    return cells;
}

void TDataSet::StoreRow(int row, const std::vector<QVariant> &cells)
{
    for (int c = 0; c < m_stride && c < int(cells.size()); ++c)
        m_store.SetValue(row, c, cells[std::size_t(c)]);
}

void TDataSet::CalcAll()
{
    if (m_calcFields.empty())
        return;
    // The fields read a row's own cells from the store where they are, so a calculation that reads few of them
    // decodes no others; the buffer holds the calculated cells, and the stored cells the lookups take their keys
    // from (the only cells the calculation reads from it directly).
    std::vector<int> keyColumns;
    for (const TField *f : m_calcFields) {
        if (!f->Lookup())
            continue;
        for (const QString &name : SplitNames(f->KeyFields))
            if (const TField *kf = FindField(name); kf && !kf->Lookup() && kf->m_column >= 0)
                keyColumns.push_back(kf->m_column);
    }
    std::vector<QVariant> cells(static_cast<std::size_t>(m_stride));
    m_storedCells = cells.data();
    try {
        for (int r = 0; r < RecordCount(); ++r) {
            for (const int c : keyColumns)
                cells[std::size_t(c)] = m_store.Value(r, c);
            m_calcRow = r;
            CalcRecord(cells.data());
            for (const TField *f : m_calcFields)
                m_store.SetValue(r, f->m_column, cells[std::size_t(f->m_column)]);
        }
    } catch (...) {
        m_calcRow = -1;
        m_storedCells = nullptr;
        throw;
    }
    m_calcRow = -1;
    m_storedCells = nullptr;
    ++m_version;
}

void TDataSet::CalcRecord(QVariant *cells)
{
    if (m_calcFields.empty() || m_calcBusy)
        return;
    for (TField *f : m_calcFields)
        cells[f->m_column] = f->Lookup() ? f->ToStored(LookupValue(f, cells)) : QVariant();
    if (!OnCalcFields)
        return;
    const TDataSetState savedState = m_state;
    QVariant *savedCells = m_calcCells;
    m_state = dsCalcFields;
    m_calcCells = cells;
    m_calcBusy = true;
    try {
        OnCalcFields(this);
    } catch (...) {
        m_state = savedState;
        m_calcCells = savedCells;
        m_calcBusy = false;
        throw;
    }
    m_state = savedState;
    m_calcCells = savedCells;
    m_calcBusy = false;
}

QVariant TDataSet::LookupValue(const TField *field, const QVariant *cells) const
{
    TDataSet *source = field->LookupDataSet;
    if (!source || !source->Active())
        return QVariant();
    const QStringList keyNames = SplitNames(field->KeyFields);
    QString key;
    for (int i = 0; i < keyNames.size(); ++i) {
        const TField *kf = FindField(keyNames.at(i));
        if (!kf)
            DatabaseError(TDbErrorKind::FieldMissing, keyNames.at(i));
        const QVariant v = kf->Lookup() || kf->m_column < 0 ? QVariant() : kf->FromStored(cells[kf->m_column]);
        if (v.isNull())
            return QVariant();
        if (i)
            key += QChar(0x1f);
        key += v.toString();
    }
    TLookupCache *cache = nullptr;
    for (auto &c : m_lookupCaches)
        if (c->Field == field)
            cache = c.get();
    if (!cache) {
        m_lookupCaches.push_back(std::make_unique<TLookupCache>());
        cache = m_lookupCaches.back().get();
        cache->Field = field;
    }
    if (cache->Source != source || cache->Version != source->m_version || cache->Results.isEmpty()) {
        cache->Source = source;
        cache->Version = source->m_version;
        cache->Results.clear();
        QList<TField *> lookupKeys;
        for (const QString &name : SplitNames(field->LookupKeyFields))
            lookupKeys << source->FieldByName(name);
        TField *result = source->FieldByName(field->LookupResultField);
        for (int r = source->RecordCount() - 1; r >= 0; --r) {
            QString k;
            for (int i = 0; i < lookupKeys.size(); ++i) {
                if (i)
                    k += QChar(0x1f);
                k += lookupKeys.at(i)->FromStored(source->StoredCell(r, lookupKeys.at(i)->m_column)).toString();
            }
            cache->Results.insert(k, result->m_column >= 0 ? result->FromStored(source->StoredCell(r, result->m_column))
                                                           : QVariant());
        }
    }
    return cache->Results.value(key);
}

QVariant TDataSet::ActiveValue(int column) const
{
    if (m_readRow >= 0)
        return m_store.Value(m_readRow, column);
    if (m_calcCells && m_calcCells == m_storedCells && column < ColumnCount())
        return m_store.Value(m_calcRow, column);
    if (m_calcCells)
        return m_calcCells[column];
    if (m_state == dsEdit || m_state == dsInsert)
        return column < int(m_buffer.size()) ? m_buffer[std::size_t(column)] : QVariant();
    if (m_cur >= 0 && m_cur < RecordCount())
        return m_store.Value(m_cur, column);
    return QVariant();
}

bool TDataSet::ActiveIsNull(int column) const
{
    // ActiveValue's cases, without making the value (a text would be decoded for nothing).
    if (m_readRow >= 0)
        return m_store.IsNull(m_readRow, column);
    if (m_calcCells && m_calcCells == m_storedCells && column < ColumnCount())
        return m_store.IsNull(m_calcRow, column);
    if (m_calcCells)
        return m_calcCells[column].isNull();
    if (m_state == dsEdit || m_state == dsInsert)
        return column >= int(m_buffer.size()) || m_buffer[std::size_t(column)].isNull();
    if (m_cur >= 0 && m_cur < RecordCount())
        return m_store.IsNull(m_cur, column);
    return true;
}

QVariant *TDataSet::WritableCells()
{
    if (m_calcCells)
        return m_calcCells;
    if ((m_state == dsEdit || m_state == dsInsert) && !m_buffer.empty())
        return m_buffer.data();
    return nullptr;
}
int TDataSet::RecordCount() const
{
    return m_store.RowCount();
}

void TDataSet::SetActive(bool on)
{
    if (on)
        Open();
    else
        Close();
}

void TDataSet::Open()
{
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(this);
    // A lookup field reads its dictionary, which opens with the dataset that uses it.
    for (TField *f : std::as_const(m_fieldList))
        if (f->Lookup() && f->LookupDataSet && f->LookupDataSet != this && !f->LookupDataSet->Active())
            f->LookupDataSet->Open();
    try {
        ClearRows();
        InternalOpen();
        CalcAll();
    } catch (...) {
        try {
            InternalClose();
        } catch (...) {
            // The open's own error is the one to report.
        }
        ClearRows();
        RemoveDefaultFields();
        throw;
    }
    m_database = Database();
    if (m_database)
        m_database->RegisterDataSet(this);
    m_state = dsBrowse;
    m_modified = false;
    m_cur = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(deActiveChanged);
    if (AfterOpen)
        AfterOpen(this);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(this);
    ReleaseLock();
    m_buffer.clear();
    m_editOld.clear();
    m_modified = false;
    try {
        InternalClose();
    } catch (...) {
        // Closing must always succeed; a failed reset leaves nothing to undo.
    }
    ClearRows();
    if (m_database)
        m_database->UnregisterDataSet(this);
    m_database = nullptr;
    m_state = dsInactive;
    m_bof = m_eof = true;
    m_lookupCaches.clear();
    DataEvent(deActiveChanged);
    RemoveDefaultFields();
    if (AfterClose)
        AfterClose(this);
}

void TDataSet::CloseSilently()
{
    BeforeClose = nullptr;
    AfterClose = nullptr;
    m_silencedSources = m_dataSources;
    m_dataSources.clear();
    Close();
}

void TDataSet::InternalRefresh()
{
    ClearRows();
    InternalOpen();
}

void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    DataEvent(deUpdateState);
}

void TDataSet::UpdateRecord()
{
    if (m_state == dsEdit || m_state == dsInsert)
        DataEvent(deUpdateRecord);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

bool TDataSet::CanModify() const
{
    return Active();
}

QString TDataSet::RecordKey(const QVariant *row) const
{
    return QString();
}

QVariantList TDataSet::RowKey(int row) const
{
    return {};
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    if (BeforeRefresh)
        BeforeRefresh(this);
    // A filter's condition may have changed since the rows were read, and the rows it dropped are not
    // held: a filtered table reads them again even from a file nothing was written to.
    if (Unchanged() && !(m_filtered && OnFilterRecord)) {
        // Nothing was written since the rows were read; the calculations may follow other data.
        CalcAll();
    } else {
        // The first record from the current one on that is still there is where the cursor goes.
        const int oldCur = m_cur;
        int found = ReadAgain(std::max(oldCur, 0));
        if (found < 0)
            found = std::min(oldCur, RecordCount() - 1);
        m_cur = RecordCount() > 0 ? std::max(found, 0) : -1;
        m_bof = m_eof = RecordCount() == 0;
    }
    DataEvent(deDataSetChange);
    if (AfterRefresh)
        AfterRefresh(this);
}

// The old rows mostly come back in their old order: each row read is compared with the old row next in line,
// and only from the first that differs on are the remaining old rows looked up by key. A key matches one
// record once.
struct TDataSet::TRowMatch
{
    TRowMatch(const TRowStore &store, std::vector<int> columns, int from)
        : Columns(std::move(columns))
        , Old(store, Columns)
        , From(std::size_t(std::max(from, 0)))
        , FirstOld(Old.Count())
    {}
    const std::vector<int> Columns;
    const TRowStore::TKeys Old;
    const std::size_t From;
    std::size_t Next = 0; // the old row next in line
    bool Hashed = false;
    QHash<QByteArrayView, std::size_t> Rest;
    QByteArray Key;
    int Seen = 0; // rows read so far that were looked for among the old ones
    // The first old record from `From` on that is still there, and its row now.
    std::size_t FirstOld;
    int Found = -1;
};

void TDataSet::MatchReadRows()
{
    TRowMatch &m = *m_match;
    const std::size_t none = m.Old.Count();
    for (; m.Seen < m_store.RowCount(); ++m.Seen) {
        const int r = m.Seen;
        std::size_t match = none;
        if (!m.Hashed) {
            if (m.Next < none && m_store.KeyEquals(r, m.Columns, m.Old.Key(m.Next))) {
                match = m.Next++;
            } else {
                m.Hashed = true;
                m.Rest.reserve(qsizetype(none - m.Next));
                for (std::size_t o = m.Next; o < none; ++o)
                    m.Rest.insert(m.Old.Key(o), o);
            }
        }
        if (m.Hashed) {
            m.Key.clear();
            m_store.AppendKey(r, m.Columns, m.Key);
            const auto it = m.Rest.constFind(QByteArrayView(m.Key));
            if (it == m.Rest.constEnd())
                continue;
            match = it.value();
            m.Rest.erase(it);
        }
        m_store.SetSerial(r, m.Old.Serial(match));
        if (match >= m.From && match < m.FirstOld) {
            m.FirstOld = match;
            m.Found = r;
        }
    }
}

int TDataSet::ReadAgain(int from)
{
    std::vector<int> keyColumns = KeyColumns();
    if (keyColumns.empty() || RecordCount() == 0) {
        // Nothing to match by key: the records that keep their serials are the ones still there.
        const int oldCount = RecordCount();
        std::vector<quint64> serials;
        serials.reserve(std::size_t(oldCount));
        for (int r = 0; r < oldCount; ++r)
            serials.push_back(m_store.Serial(r));
        InternalRefresh();
        // An in-memory table holds every row it ever had: its filter chooses among them again.
        if (m_filtered && OnFilterRecord && qobject_cast<TMemTable *>(this))
            FilterHeldRows();
        CalcAll();
        int found = -1;
        for (int r = from; r < oldCount && found < 0; ++r)
            found = FindSerial(serials[std::size_t(r)]);
        return found;
    }
    // The old keys are all that is kept of the old rows, whose memory the new ones are read into.
    TRowMatch match(m_store, std::move(keyColumns), from);
    m_match = &match;
    try {
        InternalRefresh();
        if (m_filtered && OnFilterRecord && qobject_cast<TMemTable *>(this)) {
            Q_ASSERT(match.Seen == 0); // its refresh reads no rows
            FilterHeldRows();
        }
        MatchReadRows(); // rows a subclass read without EndRow
    } catch (...) {
        m_match = nullptr;
        throw;
    }
    m_match = nullptr;
    ++m_version;
    CalcAll();
    return match.Found;
}

void TDataSet::Reread()
{
    CheckBrowseMode();
    InternalRefresh();
    CalcAll();
    m_cur = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(deDataSetChange);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::SetFiltered(bool on)
{
    if (m_filtered == on)
        return;
    const bool was = m_filtered;
    m_filtered = on;
    if (!Active())
        return;
    try {
        Refilter();
    } catch (...) {
        m_filtered = was; // the rows were left as they were, so the flag follows them
        throw;
    }
}

void TDataSet::FilterHeldRows()
{
    // An in-memory table has no source to read again: the filter chooses from every row in
    // its order. The filter judges every row before any row moves, so one that throws loses nothing.
    const std::vector<quint32> all = m_fullOrder.empty() ? m_store.Order() : m_fullOrder;
    const bool filtering = m_filtered && OnFilterRecord;
    std::vector<quint32> shown;
    if (filtering) {
        shown.reserve(all.size());
        QVariant *saved = m_calcCells;
        try {
            for (const quint32 slot : all) {
                std::vector<QVariant> cells = SlotBuffer(slot);
                // The filter may read calculated fields: a hidden row's are made for it here.
                CalcRecord(cells.data());
                m_calcCells = cells.data();
                if (OnFilterRecord(this))
                    shown.push_back(slot);
            }
        } catch (...) {
            m_calcCells = saved;
            throw;
        }
        m_calcCells = saved;
    } else {
        shown = all;
    }
    m_store.SetOrder(std::move(shown));
    m_fullOrder = filtering ? all : std::vector<quint32>();
    ++m_version;
}

void TDataSet::Refilter()
{
    CheckBrowseMode();
    if (qobject_cast<TMemTable *>(this)) {
        FilterHeldRows();
    } else {
        ReadAgain(0); // the same records, so marks and bookmarks stay with them
    }
    m_cur = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    DataEvent(deDataSetChange);
}
TField *TDataSet::FindField(const QString &fieldName) const
{
    // Names of other lengths differ case-insensitively too: a calculation asks for its fields on every row.
    for (TField *f : m_fieldList)
        if (f->FieldName().size() == fieldName.size() && f->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &fieldName) const
{
    TField *f = FindField(fieldName);
    if (!f)
        DatabaseError(TDbErrorKind::FieldMissing, fieldName);
    return f;
}

void TDataSet::DisableControls()
{
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        m_pendingChange = false;
        DataEvent(deDataSetChange);
    }
}

void TDataSet::DataEvent(TDataEvent event, TField *field)
{
    if (m_disableCount > 0 && event != deUpdateRecord) {
        m_pendingChange = true;
        return;
    }
    const QList<TDataSource *> sources = m_dataSources;
    for (TDataSource *source : sources)
        source->Notify(event, field);
}

// ---------------------------------------------------------------------------
// TDataSource and TDataLink

TDataSource::TDataSource(QObject *parent)
    : QObject(parent)
{}

TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
    for (TDataLink *link : std::as_const(m_links))
        link->m_dataSource = nullptr;
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->m_dataSources.removeAll(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->m_dataSources << this;
    Notify(deActiveChanged, nullptr);
}

void TDataSource::SetEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    Notify(deActiveChanged, nullptr);
}

TDataSetState TDataSource::State() const
{
    return m_dataSet && m_enabled ? m_dataSet->State() : dsInactive;
}

void TDataSource::Edit()
{
    if (AutoEdit && m_dataSet && m_dataSet->State() == dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::Notify(TDataEvent event, TField *field)
{
    if (!m_enabled && event != deActiveChanged)
        return;
    const TDataSetState state = State();
    if (state != m_lastState) {
        m_lastState = state;
        if (OnStateChange)
            OnStateChange(this);
    }
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deRecordRefresh:
        if (OnDataChange)
            OnDataChange(this, field);
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
    case deActiveChanged:
        if (OnDataChange && state != dsInactive)
            OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    case deUpdateState:
        break;
    }
    const QList<TDataLink *> links = m_links;
    for (TDataLink *link : links)
        if (m_links.contains(link))
            link->Notify(event, field);
}

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    if (m_dataSource)
        m_dataSource->m_links.removeAll(this);
}

void TDataLink::SetDataSource(TDataSource *source)
{
    if (m_dataSource == source)
        return;
    if (m_dataSource)
        m_dataSource->m_links.removeAll(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->m_links << this;
    Notify(deActiveChanged, nullptr);
}

TDataSet *TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    return m_dataSource && m_dataSource->State() != dsInactive;
}

bool TDataLink::Editing() const
{
    const TDataSetState state = m_dataSource ? m_dataSource->State() : dsInactive;
    return state == dsEdit || state == dsInsert;
}

bool TDataLink::Edit()
{
    if (!ReadOnly && m_dataSource)
        m_dataSource->Edit();
    return Editing();
}

void TDataLink::UpdateRecord()
{
    UpdateData();
}

void TDataLink::Notify(TDataEvent event, TField *field)
{
    const bool active = Active();
    if (active != m_active) {
        m_active = active;
        ActiveChanged();
    }
    const bool editing = Editing();
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
    if (!active)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        RecordChanged(field);
        break;
    case deRecordRefresh:
        RecordRefreshed();
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(0);
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateData();
        break;
    case deActiveChanged:
    case deUpdateState:
        break;
    }
}

// Defined with the datasets: the database unit knows TDataSet only as a declared name.
void TDatabase::CloseDataSets()
{
    while (!m_dataSets.isEmpty()) {
        TDataSet *dataSet = m_dataSets.last();
        dataSet->Close();
        m_dataSets.removeAll(dataSet); // a dataset that failed to unregister must not loop forever
    }
}
