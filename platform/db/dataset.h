#pragma once

// Datasets over the database connections: field objects, tables, queries,
// in-memory tables, data sources and data links, batch copies.
//
// A dataset holds the rows it read in memory (rows can be read by index without
// moving the cursor) and writes each post straight to the database.
// Ownership: a dataset owns its fields; it borrows its TDatabase by alias and must
// be closed or destroyed before that database is closed (TDatabase::Close closes
// it). A data source does not own its dataset; a data link does not own its source.
// Events are TEvent members (platform/ui/event.h), called with the dataset (or
// field) as the argument; an exception from a Before... event stops the operation and leaves
// the state as it was. Destroying an open dataset closes it without events.
// Threading: GUI thread only.

#include "platform/base/event.h"
#include "platform/db/database.h"
#include "platform/db/row_store.h"
#include "platform/text/format.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TDataLink;
struct TSqlCursor;

// The ordinals are the engine's field-type numbers that field descriptions compare with.
enum TFieldType
{
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
};

enum TFieldKind
{
    fkData,
    fkCalculated,
    fkLookup
};

enum TDataSetState
{
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsCalcFields
};

enum TLocateOption
{
    loCaseInsensitive = 1,
    loPartialKey = 2
};
using TLocateOptions = int;

// The field type and size a declared column type gives ("VARCHAR(25)" -> string of 25).
TFieldType FieldTypeOfDeclType(const QString &declType, int *size = nullptr);
// The declared type of a column made for a field of the type and size ("VARCHAR(255)" for a string without a size);
// FieldTypeOfDeclType reads it back as the same type, or the nearest one (a currency as a float, bytes as a blob).
QString DeclTypeOf(TFieldType type, int size = 0);

// One column of a dataset. Values are read from and written to the dataset's
// current record; in browse state the fields can be read only.
class TField
{
public:
    TField(const QString &fieldName, TFieldType dataType, int size = 0, TFieldKind kind = fkData);
    virtual ~TField();
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    TDataSet *DataSet() const noexcept { return m_dataSet; }
    const QString &FieldName() const noexcept { return m_fieldName; }
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString &label) { m_displayLabel = label; }
    int DisplayWidth() const noexcept { return m_displayWidth; }
    void SetDisplayWidth(int width) noexcept { m_displayWidth = width; }
    int Size() const noexcept { return m_size; }
    void SetSize(int size) noexcept { m_size = size; }
    TFieldType DataType() const noexcept { return m_dataType; }
    TFieldKind FieldKind() const noexcept { return m_fieldKind; }
    void SetFieldKind(TFieldKind kind) noexcept { m_fieldKind = kind; }
    bool Calculated() const noexcept { return m_fieldKind == fkCalculated; }
    bool Lookup() const noexcept { return m_fieldKind == fkLookup; }
    bool ReadOnly() const noexcept { return m_readOnly; }
    void SetReadOnly(bool on) noexcept { m_readOnly = on; }
    bool Required() const noexcept { return m_required; }
    void SetRequired(bool on) noexcept { m_required = on; }
    bool Visible() const noexcept { return m_visible; }
    void SetVisible(bool on) noexcept { m_visible = on; }
    // Position among the dataset's fields.
    int Index() const noexcept { return m_index; }
    // True while the field may be assigned (dataset editing, field writable).
    bool CanModify() const;

    bool IsNull() const;
    // The value in its API form: QString, int, bool, double (also TDateTime for
    // dates), QByteArray; null when empty.
    QVariant Value() const;
    void SetValue(const QVariant &value);
    // The value before the current edit (the stored row), in the same form.
    QVariant OldValue() const;
    void Clear() { SetValue(QVariant()); }

    virtual QString AsString() const;
    virtual void SetAsString(const QString &text);
    qint32 AsInteger() const;
    void SetAsInteger(qint32 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &value);

    // Text for editing (Text) and for showing (DisplayText); field classes
    // override these to show and parse their own text form.
    virtual QString GetText(bool displayText) const;
    virtual void SetText(const QString &text);
    QString Text() const { return GetText(false); }
    QString DisplayText() const { return GetText(true); }
    // The number format, in a spreadsheet's notation ("0.00", "#,##0.00"), that the display text of a number
    // follows; empty where it is the plain form of the type, and "@" where the text is one of the class's own
    // (a kilometre, a beam's name) and no number.
    virtual QString DisplayFormat() const { return {}; }

    // Validation sees the new value in the field; an exception puts the old one back.
    TEvent<void(TField *)> OnValidate;
    TEvent<void(TField *)> OnChange;

    // Lookup definition: the result of LookupDataSet's row whose LookupKeyFields
    // equal this dataset's KeyFields (names separated by ";").
    QString KeyFields;
    TDataSet *LookupDataSet = nullptr;
    QString LookupKeyFields;
    QString LookupResultField;

    // The raw stored value (database form: ISO text for dates, 0/1 for booleans).
    QVariant RawValue() const;
    // The stored form of an API value for this field (text cut to Size, empty text null).
    virtual QVariant ToStored(const QVariant &value) const;
    // The API form of a stored value.
    virtual QVariant FromStored(const QVariant &stored) const;

private:
    friend class TDataSet;
    TDataSet *m_dataSet = nullptr;
    QString m_fieldName;
    QString m_displayLabel;
    TFieldType m_dataType;
    TFieldKind m_fieldKind;
    int m_size;
    int m_displayWidth = 0;
    int m_index = -1;
    int m_column = -1; // cell of the record that holds the value
    bool m_readOnly = false;
    bool m_required = false;
    bool m_visible = true;
};

// The field classes of the types, for persistent fields and subclasses.
#define VELMAROD_DB_FIELD_CLASS(Name, Type)                                                                            \
    class Name : public TField                                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(const QString &fieldName, int size = 0, TFieldKind kind = fkData)                                \
            : TField(fieldName, Type, size, kind)                                                                      \
        {}                                                                                                             \
    };
VELMAROD_DB_FIELD_CLASS(TStringField, ftString)
VELMAROD_DB_FIELD_CLASS(TSmallintField, ftSmallint)
VELMAROD_DB_FIELD_CLASS(TIntegerField, ftInteger)
VELMAROD_DB_FIELD_CLASS(TWordField, ftWord)
VELMAROD_DB_FIELD_CLASS(TBooleanField, ftBoolean)
VELMAROD_DB_FIELD_CLASS(TFloatField, ftFloat)
VELMAROD_DB_FIELD_CLASS(TCurrencyField, ftCurrency)
VELMAROD_DB_FIELD_CLASS(TDateField, ftDate)
VELMAROD_DB_FIELD_CLASS(TDateTimeField, ftDateTime)
VELMAROD_DB_FIELD_CLASS(TBytesField, ftBytes)
VELMAROD_DB_FIELD_CLASS(TBlobField, ftBlob)
VELMAROD_DB_FIELD_CLASS(TMemoField, ftMemo)
#undef VELMAROD_DB_FIELD_CLASS

// A field of the type (data kind), as the dataset makes for a result column.
std::unique_ptr<TField> CreateField(const QString &fieldName, TFieldType type, int size = 0);

// A column of the rows a dataset read.
struct TFieldDef
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    QString OriginTable; // for live write-back
    QString OriginColumn;
    bool PrimaryKey = false;
    bool Hidden = false; // the row's key kept for write-back, no field
};

// Identifies a record across scrolling, inserts, deletes and refreshes.
struct TBookmark
{
    quint64 Serial = 0;
    QVariantList Key;
    bool IsValid() const noexcept { return Serial != 0; }
    bool operator==(const TBookmark &other) const { return Serial == other.Serial; }
};

enum TDataEvent
{
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deActiveChanged,
    deRecordRefresh, // Edit re-read the current record and found another writer's values
};

class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    // Alias of the database; datasets without a database (TMemTable) ignore it.
    const QString &DatabaseName() const noexcept { return m_databaseName; }
    void SetDatabaseName(const QString &aliasName);
    TDatabase *Database() const;

    void Open();
    void Close();
    bool Active() const noexcept { return m_state != dsInactive; }
    void SetActive(bool on);
    TDataSetState State() const noexcept { return m_state; }
    // Being edited or inserted: a record not yet posted.
    bool Editing() const noexcept { return m_state == dsEdit || m_state == dsInsert; }
    bool Modified() const noexcept { return m_modified; }
    bool IsEmpty() const { return RecordCount() == 0; }
    bool Bof() const noexcept { return m_bof; }
    bool Eof() const noexcept { return m_eof; }
    // 1-based position of the current record; 0 when there is none. Inside
    // OnCalcFields it is the number of the record being calculated.
    int RecNo() const;
    void SetRecNo(int recNo);
    int GetRecordSeqNo() const { return RecNo(); }
    int RecordCount() const;

    void First();
    void Next();
    void Prior();
    void Last();
    // Moves by `distance` records; returns the distance moved.
    int MoveBy(int distance);

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Re-reads the rows and stays on the record with the same key (the next one when gone).
    void Refresh();
    // Browsing rows that a read now would give again (nothing written since): another view may take them as
    // they stand instead of reading them itself.
    bool HoldsCurrentRows() const { return m_state == dsBrowse && !(m_filtered && OnFilterRecord) && Unchanged(); }
    // In edit or insert: lets the controls write their values, then posts a
    // modified record or cancels an unmodified one.
    void CheckBrowseMode();
    // Asks the data links to write their pending control values.
    void UpdateRecord();
    virtual bool CanModify() const;

    // One field name or several separated by ";" with a value each (a QVariantList).
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = 0);
    // The result fields' value (a QVariantList for several) of the first matching
    // record, without moving; null when none.
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const;

    // Raises EDatabaseError "Field '<name>' not found" when missing.
    TField *FieldByName(const QString &fieldName) const;
    TField *FindField(const QString &fieldName) const;
    const QList<TField *> &Fields() const noexcept { return m_fieldList; }
    int FieldCount() const { return int(m_fieldList.size()); }
    TField *Field(int index) const { return m_fieldList.at(index); }
    // Persistent fields, defined before Open; after Open only these fields (plus
    // calculated and lookup ones) are visible. Returns the field, owned by the dataset.
    template<typename F>
    F *AddField(std::unique_ptr<F> field)
    {
        F *raw = field.get();
        AdoptField(std::unique_ptr<TField>(std::move(field)));
        return raw;
    }
    // Removes the persistent fields (inactive dataset only).
    void ClearFields();
    // Without persistent fields, the field of the named column is made by `make`
    // (a field class of the same data type) instead of the class of its type.
    using TFieldMaker = std::function<std::unique_ptr<TField>(const QString &fieldName)>;
    void SetFieldClass(const QString &fieldName, TFieldMaker make);
    const std::vector<TFieldDef> &FieldDefs() const noexcept { return m_defs; }

    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark &bookmark);
    void FreeBookmark(TBookmark &bookmark) { bookmark = TBookmark(); }
    bool BookmarkValid(const TBookmark &bookmark) const;
    // <0, 0, >0 by position in the current order.
    int CompareBookmarks(const TBookmark &a, const TBookmark &b) const;

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const noexcept { return m_disableCount > 0; }

    bool Filtered() const noexcept { return m_filtered; }
    void SetFiltered(bool on);
    bool AutoCalcFields = true;

    // Rows by index without moving the cursor (0-based; the record being inserted
    // counts as a row at its place). RowDisplayText calls the field's DisplayText.
    int DisplayRowCount() const;
    int DisplayRow() const;
    QVariant RowValue(int row, const TField *field) const;
    // The cell behind RowValue as the rows hold it, before the field's conversion and without a QVariant (a pass
    // over every row of a large list); its bytes stay valid while the rows are unchanged. False when the value is
    // not a held cell (not browsing, no such row, a field without a column): RowValue tells it then.
    bool RowCell(int row, const TField *field, TRowStore::TCell &cell) const;
    QString RowDisplayText(int row, const TField *field) const;
    TBookmark RowBookmark(int row) const;
    // The identity of a row's record that bookmarks and grid marks keep (0 for the
    // record being inserted). A refresh gives a record that is still there, found
    // by its key, its old serial.
    quint64 RowSerial(int row) const;
    // The row (as RowValue counts them) of the record with the serial; -1 when gone.
    int SerialRow(quint64 serial) const;

    QList<TDataSource *> DataSources() const { return m_dataSources; }

    TEvent<void(TDataSet *)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TEvent<void(TDataSet *)> BeforeScroll, AfterScroll;
    TEvent<void(TDataSet *)> BeforeEdit, AfterEdit, BeforeInsert, AfterInsert;
    TEvent<void(TDataSet *)> BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TEvent<void(TDataSet *)> BeforeDelete, AfterDelete, BeforeRefresh, AfterRefresh;
    TEvent<void(TDataSet *)> OnNewRecord, OnCalcFields;
    // Returns whether the current record is accepted while Filtered is on.
    TEvent<bool(TDataSet *)> OnFilterRecord;

    // Sends a notification to the data sources and their links.
    void DataEvent(TDataEvent event, TField *field = nullptr);

protected:
    // Fills FieldDefs and the rows (through AddRow); the base calls it inside Open and Refresh.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() {}
    // Re-reads the rows for Refresh and for a master's scrolling (default: InternalOpen again).
    virtual void InternalRefresh();
    // True when reading the rows again would give the rows held (nothing written since).
    virtual bool Unchanged() const { return false; }
    // Edit reads the record as the database holds it now into `row` (stored values
    // of the FieldDefs columns); false when it is gone.
    virtual bool InternalReread(std::vector<QVariant> &row) { return true; }
    // Where a posted row belongs in the dataset's order (default: where it is).
    virtual int PostedPosition(int row) const { return row; }
    // A new record before OnNewRecord (a detail takes the master's values here).
    virtual void InitNewRecord() {}
    // Writes the record buffer (stored values of the FieldDefs columns) to the
    // database; `old` is the row as Edit read it, null for an insert. An edit
    // writes only the changed columns, and only while they still hold the old
    // values. May change the buffer (keys given by the database).
    virtual void InternalPost(std::vector<QVariant> &buffer, const QVariant *old) = 0;
    virtual void InternalDelete(const QVariant *row) = 0;
    // Table name and key text for the record lock; empty table: no lock.
    virtual QString LockTableName() const { return {}; }
    virtual QString RecordKey(const QVariant *row) const;
    // Key values of a row, stored with bookmarks.
    virtual QVariantList RowKey(int row) const;
    // The FieldDefs columns that tell one record from another across a refresh (none: no key).
    virtual std::vector<int> KeyColumns() const { return {}; }

    // For InternalOpen: the columns, then the rows: BeginRow, the cells written
    // into Store() at the returned row, EndRow (which applies the filter).
    void SetFieldDefs(std::vector<TFieldDef> defs);
    int BeginRow();
    void EndRow();
    TRowStore &Store() noexcept { return m_store; }
    QVariant StoredCell(int row, int column) const { return m_store.Value(row, column); }
    void ClearRows();
    int ColumnCount() const noexcept { return int(m_defs.size()); }
    void CheckActive() const;
    void CheckInactive() const;
    // Reads the rows again and goes to the first (a master moved, a range changed).
    void Reread();
    // Reads the rows again, each record still there keeping its serial; returns the row of
    // the first record that was at `from` or after it and is still there (-1: none).
    int ReadAgain(int from);
    // For destructors: closes without the close events and without notifying the sources.
    void CloseSilently();
    std::vector<TFieldDef> m_defs;

private:
    friend class TField;
    friend class TDataSource;
    friend class TMemTable;
    void AdoptField(std::unique_ptr<TField> field);
    void BindFields();
    void SetState(TDataSetState state);
    void CalcRecord(QVariant *cells);
    void FinishRow(); // the filter on the row just read
    // Calculated and lookup fields of every row, with the final numbers and count.
    void CalcAll();
    QVariant ActiveValue(int column) const;
    bool ActiveIsNull(int column) const;
    QVariant *WritableCells();
    std::vector<QVariant> RowBuffer(int row) const;
    std::vector<QVariant> SlotBuffer(quint32 slot) const;
    void StoreRow(int row, const std::vector<QVariant> &cells);
    void FieldChanged(TField *field);
    void ScrollTo(int row);
    void ReleaseLock();
    void FinishBrowse();
    int FindSerial(quint64 serial) const;
    QVariant LookupValue(const TField *field, const QVariant *cells) const;
    bool RowMatches(int row, const QList<TField *> &fields, const QVariantList &values, TLocateOptions options) const;
    void BeginInsert(bool append);

    QString m_databaseName;
    TDatabase *m_database = nullptr;
    TDataSetState m_state = dsInactive;
    // The field classes of SetFieldClass, by lower-case column name.
    QHash<QString, TFieldMaker> m_fieldClasses;
    std::vector<std::unique_ptr<TField>> m_ownedFields;
    QList<TField *> m_fieldList;
    bool m_persistent = false; // data fields were defined before Open
    int m_stride = 0;          // cells per row: FieldDefs columns, then calculated and lookup fields
    TRowStore m_store;
    // Every row of a filtered in-memory table in order, the hidden ones too (empty when nothing hides).
    std::vector<quint32> m_fullOrder;
    mutable QHash<quint64, int> m_serialIndex; // serial -> row, rebuilt when m_serialVersion falls behind
    mutable quint64 m_serialVersion = 0;
    quint64 m_nextSerial = 1;
    std::vector<QVariant> m_buffer;  // the record in edit or insert
    std::vector<QVariant> m_editOld; // the record as Edit read it
    int m_calcRow = -1;              // row CalcAll is calculating
    QVariant *m_calcCells = nullptr;
    QVariant *m_storedCells = nullptr; // CalcAll's buffer, whose row's own cells are read from the store
    mutable int m_readRow = -1;
    int m_cur = -1;
    int m_savedCur = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_filtered = false;
    bool m_lockHeld = false;
    QString m_lockTable;
    QString m_lockKey;
    int m_disableCount = 0;
    bool m_pendingChange = false;
    QList<TDataSource *> m_dataSources;
    QList<TDataSource *> m_silencedSources;
    std::vector<TField *> m_calcFields;    // calculated and lookup fields
    std::vector<TField *> m_defaultFields; // made at Open from the columns, destroyed at Close
    quint64 m_version = 0;                 // changes whenever the rows change (lookup caches follow it)
    struct TLookupCache;
    mutable std::vector<std::unique_ptr<TLookupCache>> m_lookupCaches;
    // ReadAgain's old keys, while the read it waits for runs: EndRow finds each row among them.
    struct TRowMatch;
    TRowMatch *m_match = nullptr;
    // Gives the rows read since the last call the serials of the old records they are.
    void MatchReadRows();
    bool m_calcBusy = false;
    void Refilter();
    // An in-memory table's filter over every row it holds, in their order.
    void FilterHeldRows();
    void RemoveDefaultFields();
};

inline bool TDataSet::RowCell(int row, const TField *field, TRowStore::TCell &cell) const
{
    if (m_state != dsBrowse || !field || field->m_dataSet != this || field->m_column < 0 || row < 0
        || row >= m_store.RowCount())
        return false;
    cell = m_store.Cell(row, field->m_column);
    return true;
}

// Common part of the datasets over a database table: write-back by key.
class TDBDataSet : public TDataSet
{
    Q_OBJECT
public:
    explicit TDBDataSet(QObject *parent = nullptr);
    ~TDBDataSet() override;

protected:
    void InternalClose() override;
    void InternalPost(std::vector<QVariant> &buffer, const QVariant *old) override;
    void InternalDelete(const QVariant *row) override;
    QString LockTableName() const override { return m_writeTable; }
    QString RecordKey(const QVariant *row) const override;
    QVariantList RowKey(int row) const override;
    std::vector<int> KeyColumns() const override;
    bool InternalReread(std::vector<QVariant> &row) override;
    bool Unchanged() const override;
    // Whether the statement and parameters of the last read would be the same now.
    virtual bool SameRead() const { return false; }
    // Steps a prepared statement into the rows (FieldDefs from its columns).
    void FetchStatement(TSqlCursor &cursor, bool deriveOrigin);
    // The SQL of a FieldDefs column in statements on the write table.
    QString ColumnSql(int column) const;
    // The columns an edit writes back.
    std::vector<int> WritableColumns() const;
    // The table the edits go to ("" = read only) and its key columns (indexes into FieldDefs).
    QString m_writeTable;
    std::vector<int> m_keyColumns;
    int m_rowIdColumn = -1; // hidden rowid column, when the key is the rowid
    std::unique_ptr<TSqlCursor> m_insert, m_delete, m_reread;
    std::map<std::vector<int>, std::unique_ptr<TSqlCursor>> m_updates; // by the columns they write
    QString m_readSql; // the statement and values of the last read, for Refresh
    QVariantList m_readParams;
    QVariantList m_readStamp; // the database's change counters then
};

// A table of the database ("~name" is a TEMP table of the connection).
class TTable : public TDBDataSet
{
    Q_OBJECT
public:
    explicit TTable(QObject *parent = nullptr);
    ~TTable() override;

    const QString &TableName() const noexcept { return m_tableName; }
    void SetTableName(const QString &tableName);
    // Order of the rows (names separated by ";"); also the fields of ranges,
    // FindKey and the detail side of master-detail.
    const QString &IndexFieldNames() const noexcept { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString &names);
    bool ReadOnly = false;
    bool Exclusive = false;

    // The detail shows the rows whose leading index fields equal the master's
    // MasterFields and follows the master's scrolling.
    TDataSource *MasterSource() const noexcept { return m_masterSource; }
    void SetMasterSource(TDataSource *source);
    const QString &MasterFields() const noexcept { return m_masterFields; }
    void SetMasterFields(const QString &names);

    // Rows whose leading index fields lie between the values (inclusive).
    void SetRange(const QVariantList &startValues, const QVariantList &endValues);
    void CancelRange();
    // Moves to the record whose leading index fields equal the values.
    bool FindKey(const QVariantList &keyValues);
    // Deletes every row of the table (the range and master link are ignored).
    void EmptyTable();
    bool Exists() const;

    // The table-wide lock between program instances.
    void LockTable();
    void UnlockTable();

    bool CanModify() const override;

protected:
    void InternalOpen() override;
    void InitNewRecord() override;
    QString LockTableName() const override;
    int PostedPosition(int row) const override;
    bool SameRead() const override;

private:
    void BuildSelect(QString &sql, QVariantList &params, QStringList *keyColumns = nullptr) const;
    std::vector<int> OrderColumns() const;
    QString SqlTableName() const;
    QStringList IndexFields() const;
    class TMasterLink;
    QString m_tableName;
    QString m_indexFieldNames;
    QString m_masterFields;
    TDataSource *m_masterSource = nullptr;
    std::unique_ptr<TMasterLink> m_masterLink;
    QVariantList m_rangeStart, m_rangeEnd;
    bool m_ranged = false;
};

// A query: SQL as lines with ":Name" parameters.
class TQuery : public TDBDataSet
{
    Q_OBJECT
public:
    explicit TQuery(QObject *parent = nullptr);
    ~TQuery() override;

    // The lines of the statement; changing them unprepares the query.
    QStringList &SQL()
    {
        m_prepared = false;
        m_parsed = false;
        return m_sql;
    }
    const QStringList &SQL() const { return m_sql; }
    void SetSQL(const QStringList &lines);

    // Parameters by name (without the colon), typed by the value given.
    class TParam
    {
    public:
        explicit TParam(QString name)
            : m_name(std::move(name))
        {}
        const QString &Name() const noexcept { return m_name; }
        const QVariant &Value() const noexcept { return m_value; }
        void SetValue(const QVariant &value)
        {
            m_value = value;
            m_bound = true;
        }
        void SetAsString(const QString &value) { SetValue(value.isEmpty() ? QVariant() : QVariant(value)); }
        void SetAsInteger(qint32 value) { SetValue(value); }
        void SetAsFloat(double value) { SetValue(value); }
        void SetAsBoolean(bool value) { SetValue(value); }
        // Stored as ISO text, as dates are in the database.
        void SetAsDate(TDateTime value);
        void SetAsDateTime(TDateTime value);
        void Clear()
        {
            m_value = QVariant();
            m_bound = true;
        }
        bool IsNull() const { return m_value.isNull(); }
        bool Bound() const noexcept { return m_bound; }

    private:
        QString m_name;
        QVariant m_value;
        bool m_bound = false;
    };
    // The parameter (the SQL is parsed for its names first); raises when missing.
    TParam *ParamByName(const QString &name);
    TParam *FindParam(const QString &name);
    int ParamCount();
    QStringList ParamNames();
    // Unbound parameters take the value of the field of the same name of this
    // source's dataset; the query reopens as that dataset scrolls.
    TDataSource *DataSource() const noexcept { return m_dataSource; }
    void SetDataSource(TDataSource *source);

    void Prepare();
    void UnPrepare();
    bool Prepared() const noexcept { return m_prepared; }
    // Runs a statement that returns no rows.
    void ExecSQL();
    int RowsAffected() const noexcept { return m_rowsAffected; }
    // A live query over one table whose key columns it selects writes its edits
    // back; otherwise it is read only and editing raises.
    bool RequestLive = false;

    bool CanModify() const override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool SameRead() const override;

private:
    void ParseSql();
    QVariantList ParamValues() const;
    void BindParams(TSqlCursor &cursor);
    class TMasterLink;
    QStringList m_sql;
    QString m_parsedSql; // positional form
    std::vector<std::unique_ptr<TParam>> m_params;
    std::vector<int> m_paramOrder; // parameter index of each "?" in order
    bool m_prepared = false;
    bool m_parsed = false;
    QStringList m_parsedFrom;
    std::unique_ptr<TSqlCursor> m_cursor;
    TDataSource *m_dataSource = nullptr;
    std::unique_ptr<TMasterLink> m_masterLink;
    int m_rowsAffected = 0;
};

// An in-memory dataset with the fields added before Open (AddField) or the
// FieldDefs given with AddFieldDef.
class TMemTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TMemTable(QObject *parent = nullptr);
    ~TMemTable() override;
    void AddFieldDef(const QString &name, TFieldType type, int size = 0, bool required = false);
    // Removes every record.
    void EmptyTable();

protected:
    void InternalOpen() override;
    void InternalPost(std::vector<QVariant> &buffer, const QVariant *old) override;
    void InternalDelete(const QVariant *row) override;

private:
    void InternalRefresh() override;
    std::vector<TFieldDef> m_definedFields;
};

// Between a dataset and the controls and detail datasets that show it.
class TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const noexcept { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);
    bool Enabled() const noexcept { return m_enabled; }
    void SetEnabled(bool on);
    bool AutoEdit = true;
    TDataSetState State() const;
    // Puts the dataset in edit state when AutoEdit allows (a control starting an edit).
    void Edit();

    TEvent<void(TDataSource *)> OnStateChange;
    TEvent<void(TDataSource *, TField *)> OnDataChange;
    TEvent<void(TDataSource *)> OnUpdateData;

    QList<TDataLink *> DataLinks() const { return m_links; }

private:
    friend class TDataSet;
    friend class TDataLink;
    void Notify(TDataEvent event, TField *field);
    TDataSet *m_dataSet = nullptr;
    bool m_enabled = true;
    TDataSetState m_lastState = dsInactive;
    QList<TDataLink *> m_links;
};

// The observer a control (or a detail dataset) attaches to a data source.
class TDataLink
{
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    TDataSource *DataSource() const noexcept { return m_dataSource; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const;
    bool Active() const;
    bool Editing() const;
    // Puts the dataset in edit (AutoEdit permitting); returns whether it is editing.
    bool Edit();
    // Calls UpdateData of this link (the control writes its value).
    void UpdateRecord();
    bool ReadOnly = false;

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    virtual void RecordChanged(TField *field) {}
    // Edit found the current record changed in the file and took the file's
    // values: a control shows them in place of the ones it held.
    virtual void RecordRefreshed() { RecordChanged(nullptr); }
    virtual void EditingChanged() {}
    virtual void UpdateData() {}
    virtual void LayoutChanged() { DataSetChanged(); }

private:
    friend class TDataSource;
    void Notify(TDataEvent event, TField *field);
    TDataSource *m_dataSource = nullptr;
    bool m_active = false;
    bool m_editing = false;
};

enum TBatchMode
{
    batAppend,
    batUpdate,
    batAppendUpdate,
    batDelete,
    batCopy
};

// Copies the rows of a dataset into a table in one transaction.
class TBatchMove
{
public:
    TDataSet *Source = nullptr;
    TTable *Destination = nullptr;
    TBatchMode Mode = batAppend;
    // "Dest=Source" lines, or "Name" for the same name on both sides; empty: fields by name.
    QStringList Mappings;
    // Update, append-update and delete match records by these destination
    // fields (";"-separated); empty: the destination's primary key.
    QString KeyFieldNames;

    void Execute();
    int MovedCount() const noexcept { return m_movedCount; }

private:
    int m_movedCount = 0;
};
