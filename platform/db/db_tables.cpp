// Tables, queries, in-memory tables and batch moves.

#include "platform/db/dataset.h"
#include "platform/db/names.h"
#include "platform/db/open_tables.h"
#include "platform/db/sql_cursor.h"

#include <sqlite3.h>

#include <QHash>
#include <QPointer>

// Reads SQLite tables and queries into the row store and writes changed rows back. TTable builds
// its SELECT from a table name, order, range and master record, and TQuery runs given SQL with
// named parameters; both load rows through FetchStatement. Their InternalOpen then sets
// m_writeTable, m_rowIdColumn and m_keyColumns, which the shared post, delete and reread code uses
// to find a row. TMemTable keeps its rows in the store alone. TBatchMove copies rows from a
// dataset into a table in one transaction.
QString QuoteIdentifier(const QString &name)
{
    QString out = name;
    out.replace(u'"', QLatin1String("\"\""));
    return u'"' + out + u'"';
}

// A leading "~" means a temporary table, and a dot separates the database from the table: "~Work"
// gives temp."Work" and "arch.Docs" gives "arch"."Docs". A dot in first place does not count as a
// separator.
QString SqlTableName(const QString &tableName)
{
    if (tableName.startsWith(u'~'))
        return QStringLiteral("temp.") + QuoteIdentifier(tableName.mid(1));
    const qsizetype dot = tableName.indexOf(u'.');
    if (dot > 0)
        return QuoteIdentifier(tableName.left(dot)) + u'.' + QuoteIdentifier(tableName.mid(dot + 1));
    return QuoteIdentifier(tableName);
}

// Splits a list at semicolons, trims the names and drops empty ones: "Year; No;;" gives Year and
// No.
QStringList SplitNames(const QString &names)
{
    QStringList out;
    for (const QString &part : names.split(u';', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

TTableName SplitTableName(const QString &tableName)
{
    if (tableName.startsWith(u'~'))
        return {QStringLiteral("temp"), tableName.mid(1)};
    const qsizetype dot = tableName.indexOf(u'.');
    if (dot > 0)
        return {tableName.left(dot), tableName.mid(dot + 1)};
    return {QStringLiteral("main"), tableName};
}

namespace {

// The alias TTable selects the rowid under. FetchStatement hides a column of this name from the
// user.
const QString RowIdName = QStringLiteral("__rowid");

// Stored values compare equal when an edit leaves them as they were.
bool SameStored(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    const auto number = [](const QVariant &v) {
        const int t = v.typeId();
        return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double || t == QMetaType::Bool
               || t == QMetaType::ULongLong || t == QMetaType::UInt;
    };
    // The number types compare by value, so the integer 1 equals the float 1.0. Two integers
    // compare as 64-bit numbers, because a double cannot tell large neighbours such as
    // 9007199254740992 and 9007199254740993 apart.
    if (number(a) && number(b)) {
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double)
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    // Values of different kinds differ: the text "1" is not the number 1.
    return a.typeId() == b.typeId() && a == b;
}

// Order of stored values as ORDER BY gives it: nulls, numbers, texts (RUSSIAN when collated), blobs.
int CompareStored(const QVariant &a, const QVariant &b, bool collated)
{
    const auto rank = [](const QVariant &v) {
        if (v.isNull())
            return 0;
        if (v.typeId() == QMetaType::QString)
            return 2;
        if (v.typeId() == QMetaType::QByteArray)
            return 3;
        return 1;
    };
    const int ra = rank(a), rb = rank(b);
    // Different kinds are ordered by rank alone, so the number 500 comes before the text "1".
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 1:
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double)
            return a.toLongLong() < b.toLongLong() ? -1 : a.toLongLong() > b.toLongLong() ? 1 : 0;
        return a.toDouble() < b.toDouble() ? -1 : a.toDouble() > b.toDouble() ? 1 : 0;
    case 2:
        return collated ? CompareRussian(a.toString(), b.toString()) : a.toString().compare(b.toString());
    case 3:
        return a.toByteArray() < b.toByteArray() ? -1 : a.toByteArray() > b.toByteArray() ? 1 : 0;
    default:
        return 0;
    }
}

// The connection's change counters: this connection's writes, other connections' commits, schema changes.
QVariantList DatabaseStamp(TDatabase *db)
{
    // An empty stamp means there was no open connection. TDBDataSet::Unchanged takes it as no
    // proof that the rows are current.
    QVariantList stamp;
    if (!db || !db->Connected())
        return stamp;
    // Rows read inside a transaction that was rolled back are not what the file holds.
    stamp << qint64(sqlite3_total_changes64(db->Handle())) << db->RollbackCount();
    // Each attached database adds its own two counters, so attaching or detaching one also makes
    // the stamp differ.
    for (const QVariantList &schema : db->SelectRows(QStringLiteral("PRAGMA database_list"))) {
        const QString name = QuoteIdentifier(schema.value(1).toString());
        stamp << db->SelectValue(QStringLiteral("PRAGMA %1.data_version").arg(name))
              << db->SelectValue(QStringLiteral("PRAGMA %1.schema_version").arg(name));
    }
    return stamp;
}

} // namespace

// ---------------------------------------------------------------------------
// TDBDataSet

TDBDataSet::TDBDataSet(QObject *parent)
    : TDataSet(parent)
{}

TDBDataSet::~TDBDataSet() = default;

// The cached statements are built from the columns and keys of this opening. The next one may have
// others, so they cannot be kept.
void TDBDataSet::InternalClose()
{
    m_updates.clear();
    m_insert.reset();
    m_delete.reset();
    m_reread.reset();
    m_readStamp.clear();
}

// Makes the field definitions from the statement's columns, then loads all its rows into the
// store. The caller has bound the parameters. With deriveOrigin the source table and column of
// each field are recorded too.
void TDBDataSet::FetchStatement(TSqlCursor &cursor, bool deriveOrigin)
{
    sqlite3_stmt *stmt = cursor.Stmt;
    const int n = cursor.ColumnCount();
    if (n == 0)
        throw EDatabaseError(TDbErrorKind::SqlError, QStringLiteral("Запрос не возвращает строк."));
    // The first step comes before the definitions, because a column without a declared type takes
    // its type from the first row.
    bool hasRow = cursor.Step();
    std::vector<TFieldDef> defs(static_cast<std::size_t>(n));
    sqlite3 *db = cursor.Database->Handle();
    for (int c = 0; c < n; ++c) {
        TFieldDef &def = defs[std::size_t(c)];
        def.Name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        def.Hidden = def.Name == RowIdName;
        const char *decl = sqlite3_column_decltype(stmt, c);
        // The declared type wins. Without one, as for an expression, the kind of value in the
        // first row decides, and a null there or an empty result gives a text field.
        if (decl) {
            def.DataType = FieldTypeOfDeclType(QString::fromUtf8(decl), &def.Size);
        } else if (hasRow) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                def.DataType = ftInteger;
                break;
            case SQLITE_FLOAT:
                def.DataType = ftFloat;
                break;
            case SQLITE_BLOB:
                def.DataType = ftBlob;
                break;
            default:
                def.DataType = ftString;
                break;
            }
        } else {
            def.DataType = ftString;
        }
        const char *table = sqlite3_column_table_name(stmt, c);
        const char *origin = sqlite3_column_origin_name(stmt, c);
        const char *schema = sqlite3_column_database_name(stmt, c);
        if (deriveOrigin && table && origin) {
            def.OriginTable = QString::fromUtf8(table);
            // The name of the main database is left out, other databases are put in front as in
            // "arch.Docs", the form SplitTableName takes apart again.
            if (schema && qstrcmp(schema, "main") != 0)
                def.OriginTable = QString::fromUtf8(schema) + u'.' + def.OriginTable;
            def.OriginColumn = QString::fromUtf8(origin);
        }
        if (table && origin && !def.Hidden) {
            int notNull = 0, pk = 0, autoinc = 0;
            if (sqlite3_table_column_metadata(db, schema, table, origin, nullptr, nullptr, &notNull, &pk, &autoinc)
                == SQLITE_OK) {
                def.PrimaryKey = pk != 0;
                // An INTEGER PRIMARY KEY is given by the database when left empty.
                def.Required = notNull != 0 && !(pk && def.DataType == ftInteger);
            }
        }
    }
    SetFieldDefs(std::move(defs));
    TRowStore &store = Store();
    // The first row is already under the cursor, so each pass stores a row before stepping.
    // Stepping first would lose it.
    while (hasRow) {
        store.SetSqlRow(BeginRow(), stmt, n);
        EndRow();
        hasRow = cursor.Step();
    }
    // A finished statement must not keep the read transaction open.
    cursor.Reset();
    m_readStamp = DatabaseStamp(cursor.Database);
}

// Gives the text the record lock is taken on: the key values joined in key order, else the rowid,
// else an empty text.
QString TDBDataSet::RecordKey(const QVariant *row) const
{
    QString key;
    if (m_keyColumns.empty())
        return m_rowIdColumn >= 0 ? row[m_rowIdColumn].toString() : QString();
    for (std::size_t i = 0; i < m_keyColumns.size(); ++i) {
        // The separator keeps different keys apart: without it "1" and "23" would give the same
        // text as "12" and "3".
        if (i)
            key += QChar(0x1f);
        key += row[m_keyColumns[i]].toString();
    }
    return key;
}

// The key that identifies a row to callers: the primary key if known, then the rowid, then the
// first column.
std::vector<int> TDBDataSet::KeyColumns() const
{
    // A query without a written key: the first column, which every list query selects the record number as.
    if (!m_keyColumns.empty())
        return m_keyColumns;
    if (m_rowIdColumn >= 0)
        return {m_rowIdColumn};
    if (ColumnCount() > 0)
        return {0};
    return {};
}

QVariantList TDBDataSet::RowKey(int row) const
{
    QVariantList key;
    for (const int c : KeyColumns())
        key << StoredCell(row, c);
    return key;
}

QString TDBDataSet::ColumnSql(int column) const
{
    // The SELECT's alias for this column is not a name in the table, so other statements must use
    // rowid.
    if (column == m_rowIdColumn)
        return QStringLiteral("rowid");
    const TFieldDef &def = m_defs[std::size_t(column)];
    return QuoteIdentifier(def.OriginColumn.isEmpty() ? def.Name : def.OriginColumn);
}

// Gives the columns that INSERT, UPDATE and the reread work on. Without a rowid column, as in a
// query, a column that has no origin is an expression and cannot be written.
std::vector<int> TDBDataSet::WritableColumns() const
{
    std::vector<int> columns;
    for (int c = 0; c < ColumnCount(); ++c)
        if (!m_defs[std::size_t(c)].Hidden && (m_rowIdColumn >= 0 || !m_defs[std::size_t(c)].OriginColumn.isEmpty()))
            columns.push_back(c);
    return columns;
}

// Reads the record again by its key and writes the values into row in place; false means it is no
// longer there. Edit calls this once it holds the record lock. Without a table to write to there
// is nothing to compare with, and the row counts as found.
bool TDBDataSet::InternalReread(std::vector<QVariant> &row)
{
    if (m_writeTable.isEmpty())
        return true;
    const std::vector<int> where = m_rowIdColumn >= 0 ? std::vector<int>{m_rowIdColumn} : m_keyColumns;
    std::vector<int> columns = WritableColumns();
    // The rowid is added in front because WritableColumns leaves hidden columns out. The SELECT
    // list follows this order, so the k-th result belongs to columns[k].
    if (m_rowIdColumn >= 0)
        columns.insert(columns.begin(), m_rowIdColumn);
    // Built once and kept until InternalClose; the key and the columns it depends on are set when
    // the dataset opens.
    if (!m_reread) {
        QStringList names, conds;
        for (int c : columns)
            names << ColumnSql(c);
        for (int c : where)
            conds << ColumnSql(c) + QStringLiteral(" = ?");
        m_reread = std::make_unique<TSqlCursor>(
            Database(),
            QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                .arg(names.join(QStringLiteral(", ")), SqlTableName(m_writeTable), conds.join(QStringLiteral(" AND "))),
            LockTableName());
    }
    TSqlCursor &cursor = *m_reread;
    int i = 1;
    for (int c : where)
        cursor.Bind(i++, row[std::size_t(c)]);
    bool found = false;
    try {
        found = cursor.Step();
        if (found)
            for (std::size_t k = 0; k < columns.size(); ++k)
                row[std::size_t(columns[k])] = ColumnValue(cursor.Stmt, int(k));
    } catch (...) {
        cursor.Reset();
        throw;
    }
    // Reset on both ways out, so that the statement does not keep a read open after its row has
    // been copied.
    cursor.Reset();
    return found;
}

// True when the same read would run again and the database counters have not moved since the last
// one. SameRead comes first, so the stamp is not fetched when the statement or its values already
// differ.
bool TDBDataSet::Unchanged() const
{
    return Active() && SameRead() && !m_readStamp.isEmpty() && DatabaseStamp(Database()) == m_readStamp;
}

// Writes the buffer as an UPDATE when old is given and as an INSERT when it is null. Keys the
// database assigns are put back into the buffer, which TDataSet::Post then stores.
void TDBDataSet::InternalPost(std::vector<QVariant> &buffer, const QVariant *old)
{
    if (m_writeTable.isEmpty())
        DatabaseError(TDbErrorKind::ReadOnlyDataSet);
    TDatabase *db = Database();
    const std::vector<int> columns = WritableColumns();
    const QString table = SqlTableName(m_writeTable);
    const std::vector<int> where = m_rowIdColumn >= 0 ? std::vector<int>{m_rowIdColumn} : m_keyColumns;
    // The statements are reused by later posts, so they are reset whether the step succeeds or
    // throws.
    auto run = [](TSqlCursor &cursor) {
        try {
            cursor.Step();
        } catch (...) {
            cursor.Reset();
            throw;
        }
        cursor.Reset();
    };
    if (old) {
        // Only what this edit changed, and only while the file still holds what Edit read:
        // another writer's change to the same fields refuses the post instead of being undone.
        std::vector<int> changed;
        for (int c : columns)
            if (!SameStored(buffer[std::size_t(c)], old[c]))
                changed.push_back(c);
        // An edit that left all values as they were writes nothing.
        if (changed.empty())
            return;
        // There is one statement for each set of changed columns, so repeated edits of the same
        // fields reuse it.
        std::unique_ptr<TSqlCursor> &update = m_updates[changed];
        if (!update) {
            QStringList sets, conds;
            for (int c : changed)
                sets << ColumnSql(c) + QStringLiteral(" = ?");
            for (int c : where)
                conds << ColumnSql(c) + QStringLiteral(" = ?");
            // IS also matches null with null. With "=" a field that was empty before the edit
            // would match no row and the post would be refused.
            for (int c : changed)
                conds << ColumnSql(c) + QStringLiteral(" IS ?");
            update = std::make_unique<TSqlCursor>(
                db,
                QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                    .arg(table, sets.join(QStringLiteral(", ")), conds.join(QStringLiteral(" AND "))),
                LockTableName());
        }
        // The values must follow the order of the marks in the text. Changing Name in the row with
        // rowid 7 runs SET "Name" = ? WHERE rowid = ? AND "Name" IS ?, with the new name, 7 and
        // the old name.
        int i = 1;
        for (int c : changed)
            update->Bind(i++, buffer[std::size_t(c)]);
        // The row is found by its old key, since the edit may have changed the key itself.
        for (int c : where)
            update->Bind(i++, old[c]);
        for (int c : changed)
            update->BindStored(i++, old[c]);
        run(*update);
        // No row matched, so either it is gone or one of the edited fields has another value now.
        // The query by key alone tells which of the two errors to raise.
        if (sqlite3_changes(db->Handle()) == 0) {
            QStringList conds;
            QVariantList keys;
            for (int c : where) {
                conds << ColumnSql(c) + QStringLiteral(" = ?");
                keys << old[c];
            }
            const bool present =
                db->SelectValue(
                      QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table, conds.join(QStringLiteral(" AND "))), keys)
                    .isValid();
            DatabaseError(present ? TDbErrorKind::RecordChanged : TDbErrorKind::RecordDeleted, {}, m_writeTable);
        }
        // A changed INTEGER PRIMARY KEY moves the rowid with it.
        if (m_rowIdColumn >= 0 && m_keyColumns.size() == 1 && m_defs[m_keyColumns[0]].DataType == ftInteger
            && !buffer[std::size_t(m_keyColumns[0])].isNull())
            buffer[std::size_t(m_rowIdColumn)] = buffer[std::size_t(m_keyColumns[0])].toLongLong();
        // Done at the very end, because update is a reference into this map and would be left
        // dangling by an earlier clear.
        if (m_updates.size() > 32)
            m_updates.clear(); // edits of many column sets: keep the cache small
        return;
    }
    // Names every writable column, and fields left empty are bound as null. A DEFAULT in the
    // table's definition therefore does not fill them.
    if (!m_insert) {
        QStringList names, marks;
        for (int c : columns) {
            names << ColumnSql(c);
            marks << QStringLiteral("?");
        }
        m_insert = std::make_unique<TSqlCursor>(
            db,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            LockTableName());
    }
    int i = 1;
    for (int c : columns)
        m_insert->Bind(i++, buffer[std::size_t(c)]);
    run(*m_insert);
    // Must be read right after the INSERT, before another insert on this connection replaces it.
    const qint64 rowId = db->LastInsertRowId();
    if (m_rowIdColumn >= 0)
        buffer[std::size_t(m_rowIdColumn)] = rowId;
    // An empty single integer key was given its value by the database, and that value is the
    // rowid.
    if (m_keyColumns.size() == 1 && m_defs[m_keyColumns[0]].DataType == ftInteger
        && buffer[std::size_t(m_keyColumns[0])].isNull())
        buffer[std::size_t(m_keyColumns[0])] = rowId;
}
// Deletes by rowid or key alone: unlike an update, it does not check whether other fields have
// changed since they were read. A row that is already gone raises RecordDeleted.
void TDBDataSet::InternalDelete(const QVariant *row)
{
    if (m_writeTable.isEmpty())
        DatabaseError(TDbErrorKind::ReadOnlyDataSet);
    TDatabase *db = Database();
    std::vector<int> where;
    if (m_rowIdColumn >= 0)
        where.push_back(m_rowIdColumn);
    else
        where = m_keyColumns;
    if (!m_delete) {
        QStringList conds;
        for (int c : where)
            conds << (c == m_rowIdColumn
                          ? QStringLiteral("rowid")
                          : QuoteIdentifier(m_defs[c].OriginColumn.isEmpty() ? m_defs[c].Name : m_defs[c].OriginColumn))
                         + QStringLiteral(" = ?");
        m_delete =
            std::make_unique<TSqlCursor>(db,
                                         QStringLiteral("DELETE FROM %1 WHERE %2")
                                             .arg(SqlTableName(m_writeTable), conds.join(QStringLiteral(" AND "))),
                                         LockTableName());
    }
    int i = 1;
    for (int c : where)
        m_delete->Bind(i++, row[c]);
    try {
        m_delete->Step();
    } catch (...) {
        m_delete->Reset();
        throw;
    }
    m_delete->Reset();
    // The count is read after the reset but still belongs to this DELETE, as a reset does not
    // alter it.
    if (sqlite3_changes(db->Handle()) == 0)
        DatabaseError(TDbErrorKind::RecordDeleted, {}, m_writeTable);
}

// ---------------------------------------------------------------------------
// TTable

class TTable::TMasterLink : public TDataLink
{
public:
    explicit TMasterLink(TTable *detail)
        : m_detail(detail)
    {}
    // The master values the detail was last read with. BuildSelect fills them in and Follow
    // compares against them.
    QVariantList LastValues;

protected:
    void ActiveChanged() override { Follow(); }
    void DataSetChanged() override { Follow(); }
    void DataSetScrolled(int) override { Follow(); }
    void RecordChanged(TField *) override {}

private:
    // Called when the master opens, closes, changes or scrolls. It reads the detail again if the
    // linking values are different, so moving between master rows with equal values costs no
    // query.
    void Follow()
    {
        if (!m_detail->Active())
            return;
        QVariantList values;
        TDataSet *master = DataSet();
        const bool masterHasRow = master && master->Active() && !master->IsEmpty();
        if (masterHasRow)
            for (const QString &name : SplitNames(m_detail->m_masterFields))
                values << master->FieldByName(name)->RawValue();
        // Equal lists are not enough: an empty list stands both for no master row and for a master
        // without link fields. The second test lets the detail be read again when a row appears in
        // the master while no fields are named.
        if (values == LastValues && masterHasRow == !LastValues.isEmpty())
            return;
        m_detail->Reread();
    }
    TTable *m_detail;
};

TTable::TTable(QObject *parent)
    : TDBDataSet(parent)
    , m_masterLink(std::make_unique<TMasterLink>(this))
{}

TTable::~TTable()
{
    // Closing has to happen here: once this body ends, the base class destructors can no longer
    // reach TTable's overrides such as InternalClose.
    CloseSilently();
}

// The name can be changed while the table is closed, since the loaded rows and the write
// statements belong to the old one.
void TTable::SetTableName(const QString &tableName)
{
    CheckInactive();
    m_tableName = tableName;
}

void TTable::SetIndexFieldNames(const QString &names)
{
    if (m_indexFieldNames == names)
        return;
    m_indexFieldNames = names;
    if (Active())
        Refresh();
}

void TTable::SetMasterSource(TDataSource *source)
{
    m_masterSource = source;
    m_masterLink->SetDataSource(source);
    if (Active())
        Reread();
}

void TTable::SetMasterFields(const QString &names)
{
    m_masterFields = names;
    if (Active())
        Reread();
}

QStringList TTable::IndexFields() const
{
    return SplitNames(m_indexFieldNames);
}

QString TTable::SqlTableName() const
{
    return ::SqlTableName(m_tableName);
}

// An empty name makes Edit and Delete skip the record lock.
QString TTable::LockTableName() const
{
    // A TEMP table belongs to this connection alone.
    return m_tableName.startsWith(u'~') ? QString() : m_tableName;
}

bool TTable::CanModify() const
{
    return Active() && !ReadOnly;
}

bool TTable::Exists() const
{
    TDatabase *db = Database();
    return db && db->Connected() && db->TableExists(m_tableName);
}

// Builds the SELECT, its values and, if asked, the list of primary key columns. InternalOpen runs
// the result, and SameRead builds it again to see whether anything has changed. It also records
// the master values in the link.
void TTable::BuildSelect(QString &sql, QVariantList &params, QStringList *keyColumns) const
{
    TDatabase *db = OpenDatabaseByAlias(DatabaseName());
    if (m_tableName.isEmpty())
        DatabaseError(TDbErrorKind::TableMissing);
    if (!db->TableExists(m_tableName))
        DatabaseError(TDbErrorKind::TableMissing, m_tableName, m_tableName);
    // Column types decide the collation of the order.
    const auto [schema, bare] = SplitTableName(m_tableName);
    QHash<QString, QString> types;
    // Column 5 of table_info is the column's place in the primary key, counted from 1, or 0
    // outside it. For a key (Year, No) the list is Year, No even when the table declares No first.
    // Eight key columns at most are taken.
    QStringList pkColumns(8);
    int pkCount = 0;
    for (const QVariantList &col : db->SelectRows(
             QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuoteIdentifier(schema), QuoteIdentifier(bare)))) {
        // SQLite ignores letter case in column names, so the types are kept under the upper-case
        // name that term looks up.
        types.insert(col.at(1).toString().toUpper(), col.at(2).toString());
        const int pk = col.at(5).toInt();
        if (pk > 0 && pk <= 8) {
            pkColumns[pk - 1] = col.at(1).toString();
            pkCount = std::max(pkCount, pk);
        }
    }
    pkColumns = pkColumns.mid(0, pkCount);
    // Text columns are compared with the RUSSIAN collation in both the order and the range.
    // PostedPosition compares the same way, so the two must be changed together.
    auto term = [&](const QString &name) {
        const TFieldType type = FieldTypeOfDeclType(types.value(name.toUpper()));
        return QuoteIdentifier(name)
               + ((type == ftString || type == ftMemo) ? QStringLiteral(" COLLATE RUSSIAN") : QString());
    };
    QStringList conds;
    params.clear();
    const QStringList index = IndexFields();
    if (m_masterSource) {
        const QStringList masterNames = SplitNames(m_masterFields);
        TDataSet *master = m_masterSource->DataSet();
        m_masterLink->LastValues.clear();
        // Without a master row the condition is false for every row: the detail opens with its
        // fields and no records.
        if (!master || !master->Active() || master->IsEmpty()) {
            conds << QStringLiteral("0");
        } else {
            for (int i = 0; i < masterNames.size(); ++i) {
                // Master fields pair with the index fields by position, and with the same name
                // once the index runs out. Master field Id with the index "DocId;Line" gives
                // "DocId" = ?.
                const QString detailName = i < index.size() ? index.at(i) : masterNames.at(i);
                const QVariant v = master->FieldByName(masterNames.at(i))->RawValue();
                m_masterLink->LastValues << v;
                // A comparison with null by "=" matches nothing, so a null master value needs IS
                // NULL. It takes no parameter but is still recorded in LastValues.
                if (v.isNull()) {
                    conds << QuoteIdentifier(detailName) + QStringLiteral(" IS NULL");
                } else {
                    conds << QuoteIdentifier(detailName) + QStringLiteral(" = ?");
                    params << v;
                }
            }
        }
    }
    if (m_ranged) {
        // Each bound applies to its own index field, both ends included: on the index
        // "Year;Month", from (2024, 1) to (2024, 6) selects months 1 to 6 of 2024. Values beyond
        // the index fields are ignored.
        for (int i = 0; i < m_rangeStart.size() && i < index.size(); ++i) {
            conds << term(index.at(i)) + QStringLiteral(" >= ?");
            params << m_rangeStart.at(i);
        }
        for (int i = 0; i < m_rangeEnd.size() && i < index.size(); ++i) {
            conds << term(index.at(i)) + QStringLiteral(" <= ?");
            params << m_rangeEnd.at(i);
        }
    }
    QStringList order;
    // Ordered by the index fields, else the primary key, else the rowid. OrderColumns has to pick
    // the same columns, or posted records would land in the wrong place.
    for (const QString &name : index.isEmpty() ? pkColumns : index)
        order << term(name);
    if (order.isEmpty())
        order << QStringLiteral("rowid");
    // The rowid comes first, which makes it column 0; InternalOpen and OrderColumns depend on
    // this.
    sql = QStringLiteral("SELECT rowid AS %1, * FROM %2").arg(RowIdName, SqlTableName());
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    if (keyColumns)
        *keyColumns = pkColumns;
}

void TTable::InternalOpen()
{
    TDatabase *db = OpenDatabaseByAlias(DatabaseName());
    QString sql;
    QVariantList params;
    QStringList pkColumns;
    BuildSelect(sql, params, &pkColumns);
    TSqlCursor cursor(db, sql, m_tableName);
    cursor.BindAll(params);
    // No origins are derived: the columns come from one table under their own names, which
    // ColumnSql falls back on.
    FetchStatement(cursor, false);
    // Kept for SameRead, which compares a newly built statement with these.
    m_readSql = sql;
    m_readParams = params;
    m_writeTable = m_tableName;
    m_rowIdColumn = 0;
    m_keyColumns.clear();
    for (const QString &pk : std::as_const(pkColumns))
        for (int c = 1; c < ColumnCount(); ++c)
            if (m_defs[c].Name.compare(pk, Qt::CaseInsensitive) == 0)
                m_keyColumns.push_back(c);
}

bool TTable::SameRead() const
{
    QString sql;
    QVariantList params;
    try {
        BuildSelect(sql, params);
    } catch (const EDatabaseError &) {
        // A table that has gone or a name that can no longer be resolved counts as a different
        // read.
        return false;
    }
    return sql == m_readSql && params == m_readParams;
}

// Finds the columns of the ORDER BY that BuildSelect writes, in the same order of preference. The
// result has at least one column, since the rowid is the last resort.
std::vector<int> TTable::OrderColumns() const
{
    std::vector<int> columns;
    const QStringList index = IndexFields();
    for (const QString &name : index)
        for (int c = 1; c < ColumnCount(); ++c)
            if (m_defs[std::size_t(c)].Name.compare(name, Qt::CaseInsensitive) == 0) {
                columns.push_back(c);
                break;
            }
    if (index.isEmpty())
        columns = m_keyColumns;
    if (columns.empty())
        columns.push_back(m_rowIdColumn);
    return columns;
}

// Finds where a posted record belongs in the current order, so that Post can move it without
// reading the table again. The result is its index after it has been taken out of its old place.
int TTable::PostedPosition(int row) const
{
    const std::vector<int> columns = OrderColumns();
    std::vector<bool> collated;
    for (int c : columns) {
        const TFieldType type = m_defs[std::size_t(c)].DataType;
        collated.push_back(type == ftString || type == ftMemo);
    }
    const auto compare = [&](int a, int b) {
        for (std::size_t k = 0; k < columns.size(); ++k)
            if (const int d = CompareStored(StoredCell(a, columns[k]), StoredCell(b, columns[k]), collated[k]))
                return d;
        return 0;
    };
    const int count = RecordCount();
    // Most likely nothing needs to move: the record stays if it is not below its upper neighbour
    // nor above its lower one.
    if ((row == 0 || compare(row - 1, row) <= 0) && (row == count - 1 || compare(row, row + 1) <= 0))
        return row;
    // The first place among the other rows whose record sorts after the posted one.
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int other = mid < row ? mid : mid + 1;
        // Equal records count as not after the posted one, so it lands behind them.
        if (compare(other, row) > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Gives a new detail record the key values of its master row, pairing the fields as BuildSelect
// does. It runs from BeginInsert in the insert state, so SetValue is allowed, and the modified
// flag is cleared afterwards.
void TTable::InitNewRecord()
{
    if (!m_masterSource || !m_masterSource->DataSet() || !m_masterSource->DataSet()->Active()
        || m_masterSource->DataSet()->IsEmpty())
        return;
    const QStringList masterNames = SplitNames(m_masterFields);
    const QStringList index = IndexFields();
    for (int i = 0; i < masterNames.size(); ++i) {
        TField *detail = FindField(i < index.size() ? index.at(i) : masterNames.at(i));
        // A linking column that has no field in this table is passed over.
        if (detail)
            detail->SetValue(m_masterSource->DataSet()->FieldByName(masterNames.at(i))->Value());
    }
}

void TTable::SetRange(const QVariantList &startValues, const QVariantList &endValues)
{
    m_rangeStart = startValues;
    m_rangeEnd = endValues;
    m_ranged = true;
    if (Active())
        Reread();
}

void TTable::CancelRange()
{
    if (!m_ranged)
        return;
    m_ranged = false;
    m_rangeStart.clear();
    m_rangeEnd.clear();
    if (Active())
        Reread();
}

// Looks for the values in the leading index fields, or in the primary key when there is no index.
// Fewer values than fields are allowed: with the index "Year;No" a single value searches by Year.
bool TTable::FindKey(const QVariantList &keyValues)
{
    const QStringList index = IndexFields();
    QStringList names = index.isEmpty() ? QStringList() : index.mid(0, int(keyValues.size()));
    if (names.isEmpty())
        for (int c : m_keyColumns)
            names << m_defs[c].Name;
    names = names.mid(0, int(keyValues.size()));
    // More values than there are fields to compare them with is an error.
    if (names.size() != keyValues.size())
        DatabaseError(TDbErrorKind::InvalidValue, QStringLiteral("Нет индекса для значений ключа."), m_tableName);
    // Locate is given a single value as it is and several as a list.
    return Locate(names.join(u';'), names.size() == 1 ? keyValues.at(0) : QVariant(keyValues));
}

void TTable::EmptyTable()
{
    TDatabase *db = OpenDatabaseByAlias(DatabaseName());
    // Drops a pending edit and its record lock first, as the record is about to disappear.
    if (Active())
        Cancel();
    db->ExecSQL(QStringLiteral("DELETE FROM ") + SqlTableName());
    if (Active())
        Reread();
}

void TTable::LockTable()
{
    OpenDatabaseByAlias(DatabaseName())->LockTable(m_tableName);
}

void TTable::UnlockTable()
{
    if (TDatabase *db = Database(); db && db->Connected())
        db->UnlockTable(m_tableName);
}

// ---------------------------------------------------------------------------
// TQuery

class TQuery::TMasterLink : public TDataLink
{
public:
    explicit TMasterLink(TQuery *query)
        : m_query(query)
    {}
    // The master values at the time of the last binding, set by BindParams.
    QVariantList LastValues;
    // Collects the master's values for the parameters that share a name with one of its fields. A
    // parameter without such a field adds nothing to the list.
    QVariantList Current() const
    {
        QVariantList values;
        TDataSet *master = DataSet();
        if (!master || !master->Active())
            return values;
        for (const auto &param : m_query->m_params)
            if (TField *f = master->FindField(param->Name()))
                values << f->RawValue();
        return values;
    }

protected:
    void ActiveChanged() override { Follow(); }
    void DataSetChanged() override { Follow(); }
    void DataSetScrolled(int) override { Follow(); }

private:
    void Follow()
    {
        if (!m_query->Active())
            return;
        // Scrolling the master runs the query again if a value it supplies has changed.
        if (Current() == LastValues)
            return;
        m_query->Reread();
    }
    TQuery *m_query;
};

TQuery::TQuery(QObject *parent)
    : TDBDataSet(parent)
    , m_masterLink(std::make_unique<TMasterLink>(this))
{}

TQuery::~TQuery()
{
    CloseSilently();
}

// The text is parsed again on next use. Parameters whose names occur in the new text keep their
// objects and values.
void TQuery::SetSQL(const QStringList &lines)
{
    m_sql = lines;
    m_prepared = false;
    m_parsed = false;
}

void TQuery::TParam::SetAsDate(TDateTime value)
{
    const QDateTime dt = DateTimeToQDateTime(value);
    // Bound as ISO text, the form in which date fields are stored, so it compares properly with
    // them. A date that cannot be converted becomes null.
    SetValue(dt.isValid() ? QVariant(dt.date().toString(Qt::ISODate)) : QVariant());
}

void TQuery::TParam::SetAsDateTime(TDateTime value)
{
    const QDateTime dt = DateTimeToQDateTime(value);
    // The same layout as DateTimeToIso writes, so equal times give equal texts.
    SetValue(dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) : QVariant());
}

// Replaces each :name by "?" and notes in m_paramOrder which parameter stands there. "a = :X or b
// = :y or c = :x" becomes "a = ? or b = ? or c = ?" with two parameters and the order 0, 1, 0.
// Does nothing until SetSQL changes the text.
void TQuery::ParseSql()
{
    if (m_parsed)
        return;
    const QString text = m_sql.join(u'\n');
    QString out;
    out.reserve(text.size());
    std::vector<std::unique_ptr<TParam>> params;
    m_paramOrder.clear();
    auto isNameChar = [](QChar c) {
        return c.isLetterOrNumber() || c == u'_';
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Quoted text is copied whole, so a colon in '10:30' starts no parameter. A doubled quote
        // inside it reads as two quoted texts side by side, with the same result. Without a
        // closing quote the rest of the text is copied.
        if (c == u'\'' || c == u'"') {
            const int end = text.indexOf(c, i + 1);
            const int stop = end < 0 ? int(text.size()) - 1 : end;
            out += text.mid(i, stop - i + 1);
            i = stop;
        } else if (c == u'-' && i + 1 < text.size() && text.at(i + 1) == u'-') {
            const int end = text.indexOf(u'\n', i);
            const int stop = end < 0 ? int(text.size()) - 1 : end;
            out += text.mid(i, stop - i + 1);
            i = stop;
        } else if (c == u':' && i + 1 < text.size() && isNameChar(text.at(i + 1)) && !text.at(i + 1).isDigit()) {
            // A name cannot begin with a digit, so ":1" is left in the text as it is.
            int j = i + 1;
            while (j < text.size() && isNameChar(text.at(j)))
                ++j;
            const QString name = text.mid(i + 1, j - i - 1);
            int index = -1;
            for (std::size_t k = 0; k < params.size(); ++k)
                if (params[k]->Name().compare(name, Qt::CaseInsensitive) == 0)
                    index = int(k);
            if (index < 0) {
                std::unique_ptr<TParam> param;
                // Moves the existing parameter over instead of making a new one, so its value
                // stays and pointers from ParamByName still hold. The moved entry is null
                // afterwards, hence the test of old.
                for (auto &old : m_params)
                    if (old && old->Name().compare(name, Qt::CaseInsensitive) == 0)
                        param = std::move(old);
                if (!param)
                    param = std::make_unique<TParam>(name);
                params.push_back(std::move(param));
                index = int(params.size()) - 1;
            }
            m_paramOrder.push_back(index);
            out += u'?';
            // The loop adds one, which lands on the first character after the name.
            i = j - 1;
        } else {
            out += c;
        }
    }
    m_params = std::move(params);
    m_parsedSql = out;
    m_parsed = true;
}

TQuery::TParam *TQuery::FindParam(const QString &name)
{
    ParseSql();
    for (auto &param : m_params)
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
            return param.get();
    return nullptr;
}

// Raises an error for an unknown name, where FindParam gives null. The query owns the parameter,
// which goes when a new text that does not name it is parsed.
TQuery::TParam *TQuery::ParamByName(const QString &name)
{
    TParam *param = FindParam(name);
    if (!param)
        DatabaseError(TDbErrorKind::ParameterMissing, name);
    return param;
}

int TQuery::ParamCount()
{
    ParseSql();
    return int(m_params.size());
}

QStringList TQuery::ParamNames()
{
    ParseSql();
    QStringList names;
    for (auto &param : m_params)
        names << param->Name();
    return names;
}

void TQuery::SetDataSource(TDataSource *source)
{
    m_dataSource = source;
    m_masterLink->SetDataSource(source);
}

void TQuery::Prepare()
{
    ParseSql();
    // The statement belongs to one connection; InternalOpen and ExecSQL prepare it again when the
    // alias leads to another.
    m_cursor = std::make_unique<TSqlCursor>(OpenDatabaseByAlias(DatabaseName()), m_parsedSql);
    m_prepared = true;
}

void TQuery::UnPrepare()
{
    CheckInactive();
    m_cursor.reset();
    m_prepared = false;
}

// Gives one value for each "?" in the text, so a parameter used twice appears twice. A value set
// by the caller comes before the master's field of the same name, and a parameter with neither is
// an error.
QVariantList TQuery::ParamValues() const
{
    TDataSet *master = m_dataSource ? m_dataSource->DataSet() : nullptr;
    QVariantList values;
    for (const int index : m_paramOrder) {
        const TParam *param = m_params[std::size_t(index)].get();
        if (param->Bound())
            values << param->Value();
        else if (master && master->Active() && master->FindField(param->Name()))
            values << master->FindField(param->Name())->RawValue();
        else
            DatabaseError(TDbErrorKind::ParameterMissing, param->Name());
    }
    return values;
}

void TQuery::BindParams(TSqlCursor &cursor)
{
    const QVariantList values = ParamValues();
    // SQLite numbers its parameters from 1.
    for (int i = 0; i < values.size(); ++i)
        cursor.Bind(i + 1, values.at(i));
    // Both records of this read are made here: the values for SameRead and the master's part of
    // them for the link.
    m_readParams = values;
    m_masterLink->LastValues = m_masterLink->Current();
}

bool TQuery::SameRead() const
{
    // This covers the text too, because SetSQL clears m_prepared.
    if (!m_prepared || !m_cursor)
        return false;
    try {
        return ParamValues() == m_readParams;
    } catch (const EDatabaseError &) {
        return false;
    }
}

void TQuery::InternalOpen()
{
    TDatabase *db = OpenDatabaseByAlias(DatabaseName());
    if (!m_prepared || !m_cursor || m_cursor->Database != db || m_cursor->Database->Handle() == nullptr)
        Prepare();
    // SQLite refuses new values for a statement that is still running, so the reset must come
    // before the binding.
    m_cursor->Reset();
    BindParams(*m_cursor);
    FetchStatement(*m_cursor, true);
    // The query starts out read-only. Each return below leaves it so, because CanModify depends on
    // m_writeTable, which is set last.
    m_writeTable.clear();
    m_keyColumns.clear();
    m_rowIdColumn = -1;
    if (!RequestLive)
        return;
    // Live when every column comes from one table and the table's whole primary key is selected.
    QString table;
    for (const TFieldDef &def : m_defs) {
        // A computed column has no origin. It does not stop the query from being live;
        // WritableColumns leaves it out of the writes.
        if (def.OriginTable.isEmpty())
            continue;
        if (table.isEmpty())
            table = def.OriginTable;
        else if (table.compare(def.OriginTable, Qt::CaseInsensitive) != 0)
            return;
    }
    if (table.isEmpty())
        return;
    const auto [schema, bare] = SplitTableName(table);
    int pkCount = 0;
    for (const QVariantList &col :
         db->SelectRows(QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuoteIdentifier(schema), QuoteIdentifier(bare))))
        if (col.at(5).toInt() > 0)
            ++pkCount;
    for (int c = 0; c < ColumnCount(); ++c)
        if (m_defs[c].PrimaryKey && !m_defs[c].OriginTable.isEmpty())
            m_keyColumns.push_back(c);
    // Part of a key could match several rows. If the key is (Year, No) and the query selects No
    // alone, one column is found where two are needed, and the query stays read-only.
    if (pkCount == 0 || int(m_keyColumns.size()) != pkCount) {
        m_keyColumns.clear();
        return;
    }
    m_writeTable = table;
}

void TQuery::InternalClose()
{
    TDBDataSet::InternalClose();
    // The prepared statement is kept for the next opening and just reset, which ends its read.
    if (m_cursor)
        m_cursor->Reset();
}

bool TQuery::CanModify() const
{
    return Active() && !m_writeTable.isEmpty();
}

void TQuery::ExecSQL()
{
    TDatabase *db = OpenDatabaseByAlias(DatabaseName());
    if (!m_prepared || !m_cursor || m_cursor->Database != db)
        Prepare();
    m_cursor->Reset();
    BindParams(*m_cursor);
    try {
        // Result rows are passed over; the statement has to run to its end to do all its work.
        while (m_cursor->Step()) {
        }
    } catch (...) {
        m_cursor->Reset();
        throw;
    }
    // sqlite3_changes still reports the previous write after a statement that writes nothing, so a
    // read-only one gives 0 here.
    m_rowsAffected = sqlite3_stmt_readonly(m_cursor->Stmt) ? 0 : sqlite3_changes(db->Handle());
    m_cursor->Reset();
}

// ---------------------------------------------------------------------------
// TMemTable

TMemTable::TMemTable(QObject *parent)
    : TDataSet(parent)
{}

TMemTable::~TMemTable()
{
    CloseSilently();
}

void TMemTable::AddFieldDef(const QString &name, TFieldType type, int size, bool required)
{
    CheckInactive();
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    m_definedFields.push_back(def);
}

void TMemTable::InternalOpen()
{
    // Definitions from AddFieldDef come first. Without any, they are made from the data fields
    // already set up on the dataset.
    std::vector<TFieldDef> defs = m_definedFields;
    if (defs.empty())
        for (TField *f : Fields())
            if (f->FieldKind() == fkData) {
                TFieldDef def;
                def.Name = f->FieldName();
                def.DataType = f->DataType();
                def.Size = f->Size();
                def.Required = f->Required();
                defs.push_back(def);
            }
    if (defs.empty())
        DatabaseError(QStringLiteral("В таблице в памяти нет полей."));
    SetFieldDefs(std::move(defs));
}

void TMemTable::InternalRefresh()
{
    // The rows are the data: only the calculated fields are made again (by the caller).
    ++m_version;
}

// Nothing to write here or in InternalDelete: TDataSet::Post and Delete change the row store
// themselves, and the store is the table.
void TMemTable::InternalPost(std::vector<QVariant> &, const QVariant *) {}

void TMemTable::InternalDelete(const QVariant *) {}

void TMemTable::EmptyTable()
{
    if (!Active())
        return;
    // A pending edit is dropped first, since its row is about to go.
    Cancel();
    ClearRows();
    First();
}

// ---------------------------------------------------------------------------
// TBatchMove

namespace {

// One mapping line: "Dest=Source", or "Name" for the same name on both sides.
struct TMappingLine
{
    QString Dest;
    QString Source;
};

std::vector<TMappingLine> ParseMappings(const QStringList &lines)
{
    std::vector<TMappingLine> out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        // Split at the first "=" and trimmed: "Name = Title" fills Name from Title, and "Name"
        // fills it from the field of the same name.
        const QString dest = line.section(u'=', 0, 0).trimmed();
        out.push_back({dest, line.contains(u'=') ? line.section(u'=', 1).trimmed() : dest});
    }
    return out;
}

// A destination column and the source field its values come from.
struct TMovedColumn
{
    QString Dest;
    // Belongs to the source dataset, which Execute keeps open until the rows are copied.
    TField *Src;
};

// What a move writes: the destination's columns and the key fields its rows are matched by.
struct TMovePlan
{
    std::vector<TMovedColumn> Columns;
    QStringList Keys;

    // Finds the column that fills dest, or null. CopyRows uses the result for keys without a
    // check, which holds because MapColumns refuses a key that is not mapped.
    const TMovedColumn *Mapped(const QString &dest) const
    {
        for (const TMovedColumn &column : Columns)
            if (column.Dest.compare(dest, Qt::CaseInsensitive) == 0)
                return &column;
        return nullptr;
    }
    bool IsKey(const QString &dest) const { return Keys.contains(dest, Qt::CaseInsensitive); }
};

bool MatchesByKey(TBatchMode mode)
{
    return mode == batUpdate || mode == batAppendUpdate || mode == batDelete;
}

// The map step. A copy makes its table from the source (its data fields, or the mapped ones); the other
// modes write the destination's own columns, by the mappings or else those a source field shares a name with.
TMovePlan MapColumns(TDatabase *db, const TBatchMove &move)
{
    const QString destName = move.Destination->TableName();
    const std::vector<TMappingLine> lines = ParseMappings(move.Mappings);
    TMovePlan plan;
    QStringList pk;
    if (move.Mode == batCopy) {
        // The destination need not exist for a copy, so its columns are not looked at.
        if (lines.empty())
            for (TField *f : move.Source->Fields())
                if (f->FieldKind() == fkData)
                    plan.Columns.push_back({f->FieldName(), f});
        for (const TMappingLine &line : lines)
            plan.Columns.push_back({line.Dest, move.Source->FieldByName(line.Source)});
        if (plan.Columns.empty())
            DatabaseError(TDbErrorKind::FieldMissing, {}, destName);
    } else {
        // Also fills pk, which serves as the key when the move names none.
        const QStringList destColumns = db->ColumnNames(destName, &pk);
        if (destColumns.isEmpty())
            DatabaseError(TDbErrorKind::TableMissing, {}, destName);
        if (lines.empty())
            for (const QString &dest : destColumns)
                if (TField *f = move.Source->FindField(dest))
                    plan.Columns.push_back({dest, f});
        for (const TMappingLine &line : lines) {
            if (!destColumns.contains(line.Dest, Qt::CaseInsensitive))
                DatabaseError(TDbErrorKind::FieldMissing, line.Dest, destName);
            plan.Columns.push_back({line.Dest, move.Source->FieldByName(line.Source)});
        }
        // Nothing to write: a move that shares no column with its destination is a mistake, not an empty row.
        if (plan.Columns.empty())
            DatabaseError(TDbErrorKind::FieldMissing, {}, destName);
    }
    // Key fields named by the move take the place of the table's primary key.
    plan.Keys = move.KeyFieldNames.isEmpty() ? pk : SplitNames(move.KeyFieldNames);
    // Appending and copying do not match rows, so for them a missing or unmapped key is no error.
    if (!MatchesByKey(move.Mode))
        return plan;
    if (plan.Keys.isEmpty())
        DatabaseError(QStringLiteral("Для переноса данных с обновлением или удалением у таблицы-приемника нет "
                                     "ключа.\nТаблица: ")
                      + destName);
    // Each key must be filled from the source, or there would be no value to find the row by.
    for (const QString &key : std::as_const(plan.Keys))
        if (!plan.Mapped(key))
            DatabaseError(TDbErrorKind::FieldMissing, key, destName);
    return plan;
}

// A copy replaces the table; inside the move's transaction, so a failure leaves the old one as it was.
void RemakeTable(TDatabase *db, const QString &destName, const TMovePlan &plan)
{
    QStringList decls;
    for (const TMovedColumn &column : plan.Columns)
        decls << QuoteIdentifier(column.Dest) + u' ' + DeclTypeOf(column.Src->DataType(), column.Src->Size());
    const QString table = SqlTableName(destName);
    // Dropping the table also drops its indexes. The new one has just the plan's columns, declared
    // by the source fields' types and sizes.
    db->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    db->ExecSQL(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, decls.join(QStringLiteral(", "))));
}

// The statements a mode needs. Their text holds quoted names only; every value is bound.
struct TMoveStatements
{
    std::unique_ptr<TSqlCursor> Insert;
    std::unique_ptr<TSqlCursor> Update; // none when only key columns are mapped
    std::unique_ptr<TSqlCursor> Remove;
    // Used when there is no Update statement to tell whether the row exists.
    QString Exists; // whether a row of the keys is there
};

// The prepare step.
TMoveStatements PrepareStatements(TDatabase *db, TBatchMode mode, const QString &destName, const TMovePlan &plan)
{
    const QString table = SqlTableName(destName);
    QStringList names, marks, sets, conds;
    for (const TMovedColumn &column : plan.Columns) {
        names << QuoteIdentifier(column.Dest);
        marks << QStringLiteral("?");
        // Key columns are left out of SET: they already equal the values in the WHERE.
        if (!plan.IsKey(column.Dest))
            sets << QuoteIdentifier(column.Dest) + QStringLiteral(" = ?");
    }
    for (const QString &key : plan.Keys)
        conds << QuoteIdentifier(key) + QStringLiteral(" = ?");
    const QString where = conds.join(QStringLiteral(" AND "));
    TMoveStatements statements;
    // An unset statement is how CopyRows knows that a mode does not do that step; batUpdate, for
    // instance, gets no Insert.
    if (mode == batAppend || mode == batCopy || mode == batAppendUpdate)
        statements.Insert = std::make_unique<TSqlCursor>(
            db,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            destName);
    if ((mode == batUpdate || mode == batAppendUpdate) && !sets.isEmpty())
        statements.Update = std::make_unique<TSqlCursor>(
            db, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), where),
            destName);
    if (mode == batDelete)
        statements.Remove =
            std::make_unique<TSqlCursor>(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), destName);
    statements.Exists = QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table, where);
    return statements;
}

// One step of a statement, reset for the next row whether it failed or not.
void StepOnce(TSqlCursor &cursor)
{
    try {
        cursor.Step();
    } catch (...) {
        cursor.Reset();
        throw;
    }
    cursor.Reset();
}

// The copy step: each source row updates or deletes the destination's row of its keys, or is inserted;
// `moved` counts the rows that did either.
void CopyRows(TDatabase *db, TDataSet *source, TBatchMode mode, const TMovePlan &plan, TMoveStatements &statements,
              int &moved)
{
    const int rows = source->RecordCount();
    for (int r = 0; r < rows; ++r) {
        // Stored forms: ISO dates, 0/1 booleans.
        auto value = [&](const TMovedColumn &column) {
            return column.Src->ToStored(source->RowValue(r, column.Src));
        };
        bool done = false;
        if (statements.Update || statements.Remove) {
            TSqlCursor &cursor = statements.Update ? *statements.Update : *statements.Remove;
            // The values go in the order PrepareStatements wrote the marks, changed columns first
            // and keys last. For the columns Id, Name and Qty with the key Id, an update binds
            // Name, Qty, Id; a delete binds Id alone.
            int i = 1;
            if (statements.Update)
                for (const TMovedColumn &column : plan.Columns)
                    if (!plan.IsKey(column.Dest))
                        cursor.Bind(i++, value(column));
            for (const QString &key : plan.Keys)
                cursor.Bind(i++, value(*plan.Mapped(key)));
            StepOnce(cursor);
            // SQLite counts the rows the WHERE matched, even if their values stay the same. A row
            // that is already equal is therefore updated and not inserted a second time.
            done = sqlite3_changes(db->Handle()) > 0;
        } else if (mode == batUpdate || mode == batAppendUpdate) {
            // Only key columns mapped: the row counts as updated when it exists.
            QVariantList keyValues;
            for (const QString &key : plan.Keys)
                keyValues << value(*plan.Mapped(key));
            done = db->SelectValue(statements.Exists, keyValues).isValid();
        }
        // In batAppendUpdate this adds the rows that matched nothing. batUpdate and batDelete have
        // no Insert, so there such rows are skipped and not counted.
        if (!done && statements.Insert) {
            int i = 1;
            for (const TMovedColumn &column : plan.Columns)
                statements.Insert->Bind(i++, value(column));
            StepOnce(*statements.Insert);
            done = true;
        }
        if (done)
            ++moved;
    }
}

} // namespace

// Opens the source if needed, plans the columns, writes all rows in one transaction and then
// brings an open destination up to date. m_movedCount grows as the rows are copied.
void TBatchMove::Execute()
{
    if (!Source || !Destination)
        DatabaseError(QStringLiteral("Для переноса данных не заданы источник и приемник."));
    m_movedCount = 0;
    TDatabase *db = OpenDatabaseByAlias(Destination->DatabaseName());
    const bool sourceWasActive = Source->Active();
    if (!sourceWasActive)
        Source->Open();
    // A source opened for the copy is closed again even when the copy fails.
    struct TCloseSource
    {
        TDataSet *DataSet;
        ~TCloseSource()
        {
            if (DataSet)
                DataSet->Close();
        }
    } closeSource{sourceWasActive ? nullptr : Source};
    Source->CheckBrowseMode();
    const QString destName = Destination->TableName();
    // Planned before the transaction starts, so a wrong mapping is reported before the destination
    // is touched.
    const TMovePlan plan = MapColumns(db, *this);

    TTransaction transaction(db);
    // The new table must be in place before statements that name its columns are prepared.
    if (Mode == batCopy)
        RemakeTable(db, destName, plan);
    TMoveStatements statements = PrepareStatements(db, Mode, destName, plan);
    CopyRows(db, Source, Mode, plan, statements, m_movedCount);
    transaction.Commit();
    // Closed here on success, before the destination is refreshed. The guard is cleared first so
    // that it does not close the source again.
    if (closeSource.DataSet) {
        closeSource.DataSet = nullptr;
        Source->Close();
    }
    if (!Destination->Active())
        return;
    if (Mode == batCopy) {
        // The table has new columns: the fields are made again.
        Destination->Close();
        Destination->Open();
    } else {
        Destination->Refresh();
    }
}

// Refreshes the open tables whose names are in the list, in any letter case. Tables being edited
// are left out, so that a refresh does not disturb the record in work.
void RefreshOpenTables(TDatabase *database, const QStringList &tables)
{
    // Collected first and refreshed afterwards, so the loop does not walk the database's own list
    // while handlers run. A QPointer becomes null when its table is destroyed, and the state is
    // tested again before each refresh.
    QList<QPointer<TTable>> stale;
    for (TDataSet *dataSet : database->DataSets()) {
        auto *table = qobject_cast<TTable *>(dataSet);
        if (table && table->Active() && table->State() == dsBrowse
            && tables.contains(table->TableName(), Qt::CaseInsensitive))
            stale << table;
    }
    // A refresh may run handlers that close other datasets.
    for (const QPointer<TTable> &table : std::as_const(stale))
        if (table && table->Active() && table->State() == dsBrowse)
            table->Refresh();
}
