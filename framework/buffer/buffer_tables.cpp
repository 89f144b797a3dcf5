/*
 * Keeps the tables of the buffer database shaped like those of the working database and records in
 * BufferSource which database each was filled from. EnsureBufferTable reads both column lists,
 * compares them and, when they differ, builds a new table from the working list alone. The stored
 * source number is cleared in the same transaction, so a remade table starts without one.
 */
#include "framework/buffer/buffer_tables.h"

#include "framework/routines/utils.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"

#include <QList>
#include <QStringList>
#include <algorithm>

namespace {

// The SQL texts below spell this name out, so a rename has to reach them as well.
const QString SourceTable = QStringLiteral("BufferSource");

struct TColumn
{
    QString Name;
    QString Type;
    int PrimaryKey = 0; // position in the primary key, 0 outside it
    // Lists compare equal only with the same columns in the same order. VARCHAR(10) against
    // varchar(10) is no difference, while VARCHAR(20) causes a remake. NOT NULL and defaults are
    // not read, so a change in them alone does not remake the table.
    bool operator==(const TColumn &other) const
    {
        return Name.compare(other.Name, Qt::CaseInsensitive) == 0 && Type.compare(other.Type, Qt::CaseInsensitive) == 0
               && PrimaryKey == other.PrimaryKey;
    }
};

// A table that does not exist gives no rows and so an empty list, which EnsureBufferTable reads as
// "missing" on either side.
QList<TColumn> Columns(TDatabase *database, const QString &table)
{
    QList<TColumn> columns;
    for (const QVariantList &row : database->SelectRows(
             QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?, 'main') ORDER BY cid"), {table}))
        columns << TColumn{row.value(0).toString(), row.value(1).toString().trimmed(), row.value(2).toInt()};
    return columns;
}

QString QuotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A declared type passes only as letters, digits, blanks, parentheses and commas: it is written into the
// statement as it stands.
QString SafeType(const QString &type)
{
    // One other character rejects the whole type, and CreateStatement then declares the column by
    // its name alone.
    for (const QChar c : type)
        if (!(c.isLetterOrNumber() || c == u' ' || c == u'(' || c == u')' || c == u','))
            return QString();
    return type;
}

// The statement is built from the column list, every name quoted and every type checked above, so nothing
// of the working database's own text can change what it does.
QString CreateStatement(const QString &table, const QList<TColumn> &columns)
{
    QStringList parts;
    QList<TColumn> key;
    for (const TColumn &column : columns)
        if (column.PrimaryKey > 0)
            key << column;
    // Columns arrive in table order, but the key has its own: with b at position 1 and a at
    // position 2 the clause must name b first.
    std::sort(key.begin(), key.end(), [](const TColumn &a, const TColumn &b) { return a.PrimaryKey < b.PrimaryKey; });
    // In SQLite a lone INTEGER key is the rowid itself, so an insert that leaves it null gets a
    // number. It is written beside its column; other keys go into a closing clause.
    const bool rowidKey =
        key.size() == 1 && key.first().Type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
    for (const TColumn &column : columns) {
        QString part = QuotedName(column.Name);
        const QString type = SafeType(column.Type);
        if (!type.isEmpty())
            part += u' ' + type;
        if (rowidKey && column.PrimaryKey > 0)
            part += QStringLiteral(" PRIMARY KEY");
        parts << part;
    }
    if (!key.isEmpty() && !rowidKey) {
        QStringList names;
        for (const TColumn &column : key)
            names << QuotedName(column.Name);
        parts << QStringLiteral("PRIMARY KEY (") + names.join(QStringLiteral(", ")) + u')';
    }
    return QStringLiteral("CREATE TABLE ") + QuotedName(table) + QStringLiteral(" (") + parts.join(QStringLiteral(", "))
           + u')';
}

void EnsureSourceTable(TDatabase *buffer)
{
    buffer->ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS BufferSource (Buf_Table VARCHAR(32) PRIMARY KEY, "
                                   "Buf_Database INTEGER)"));
}

} // namespace

TDatabase *BufferDatabase()
{
    return OpenDatabaseByAlias(BufferDatabaseAlias);
}

bool EnsureBufferTable(TDatabase *buffer, TDatabase *working, const QString &table)
{
    const QList<TColumn> wanted = Columns(working, table);
    if (wanted.isEmpty())
        DatabaseError(TDbErrorKind::TableMissing, {}, table);
    const QList<TColumn> present = Columns(buffer, table);
    if (present == wanted)
        return false;
    TTransaction transaction(buffer);
    bool lost = false;
    if (!present.isEmpty()) {
        // Counted before the drop, since afterwards nothing could tell whether a record was lost.
        lost = buffer->SelectValue(QStringLiteral("SELECT COUNT(*) FROM ") + QuotedName(table)).toInt() > 0;
        buffer->ExecSQL(QStringLiteral("DROP TABLE ") + QuotedName(table));
    }
    buffer->ExecSQL(CreateStatement(table, wanted));
    EnsureSourceTable(buffer);
    // The new table is empty, so the old number no longer describes it. BufferSource may not exist
    // yet, hence the call before.
    buffer->ExecSQL(QStringLiteral("DELETE FROM BufferSource WHERE Buf_Table = ?"), {table});
    transaction.Commit();
    return lost;
}

QString BufferTableRemadeText(const QString &table)
{
    return QStringLiteral("Таблица буфера \"%1\" не соответствовала таблице базы данных и создана заново.\r\n"
                          "Данные, сохраненные в буфере, утеряны.")
        .arg(table);
}

quint32 BufferSourceDatabase(TDatabase *buffer, const QString &table)
{
    if (!buffer->TableExists(SourceTable))
        return 0;
    // A null value converts to 0, the same answer as for a missing BufferSource. SQLite compares
    // the name with exact case here.
    return buffer->SelectValue(QStringLiteral("SELECT Buf_Database FROM BufferSource WHERE Buf_Table = ?"), {table})
        .toUInt();
}

void SetBufferSourceDatabase(TDatabase *buffer, const QString &table, quint32 databaseNo)
{
    EnsureSourceTable(buffer);
    // Buf_Table is the primary key, so a later fill replaces the row. The number is widened
    // because values above 2147483647 do not fit a signed int.
    buffer->ExecSQL(QStringLiteral("INSERT OR REPLACE INTO BufferSource (Buf_Table, Buf_Database) VALUES (?, ?)"),
                    {table, qint64(databaseNo)});
}

bool LooksUpWorkingDatabase(const TField *field)
{
    return field && field->Lookup() && field->LookupDataSet
           && field->LookupDataSet->DatabaseName().compare(MainDatabaseName(), Qt::CaseInsensitive) == 0;
}
