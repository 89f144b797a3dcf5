/*
 * Prepares one SQL statement, binds values to it, steps through its rows and turns the columns
 * into QVariants. The constructor prepares, then come the binds, then Step until it returns false;
 * Reset makes the statement ready for another round with fresh values. Errors of preparing,
 * binding and stepping are raised through the database with the table name given at construction.
 * ColumnValue keeps the stored type of what it reads, and BindStored sends such a value back
 * unchanged, while Bind turns empty text and bytes into NULL.
 */
#include "platform/db/sql_cursor.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>

#include <sqlite3.h>

namespace {

// Past blanks, comments and empty statements (";").
const char *SkipToStatement(const char *p, const char *end)
{
    // Each pass drops one blank, one ";" or one whole comment, so "; -- done" runs to the end,
    // while "; SELECT 2" stops at the S.
    while (p < end) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v' || *p == ';') {
            ++p;
        } else if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
            p += 2;
            while (p < end && !(end - p >= 2 && p[0] == '*' && p[1] == '/'))
                ++p;
            // A comment left open runs to the end of the text, as SQLite itself reads it.
            p = p < end ? p + 2 : end;
        } else {
            break;
        }
    }
    return p;
}

} // namespace

TSqlCursor::TSqlCursor(TDatabase *database, const QString &sql, const QString &tableName)
    : Database(database)
    , TableName(tableName)
{
    if (!database || !database->Handle())
        RaiseNotOpen(tableName);
    // The tail SQLite hands back points into these bytes, so they have to live until the rest of
    // the text is checked.
    const QByteArray utf8 = sql.toUtf8();
    const char *end = utf8.constData() + utf8.size();
    const char *tail = end;
    const int rc = sqlite3_prepare_v2(database->Handle(), utf8.constData(), int(utf8.size()), &Stmt, &tail);
    if (rc != SQLITE_OK)
        database->RaiseError(rc, tableName);
    // SQLite prepares the first statement only; the rest of the text would be dropped unseen.
    const char *rest = SkipToStatement(tail ? tail : end, end);
    if (rest < end) {
        // The destructor does not run for an object whose constructor throws, so the statement is
        // finalized here. When preparing itself fails, SQLite leaves Stmt null and there is
        // nothing to free.
        sqlite3_finalize(Stmt);
        Stmt = nullptr;
        const QString text = QString::fromUtf8(rest, end - rest).simplified();
        DatabaseError(TDbErrorKind::SqlError,
                      QStringLiteral("Запрос должен состоять из одной команды, а после нее есть еще текст: «%1». "
                                     "Уберите лишнее (например, точку с запятой перед продолжением запроса).")
                          .arg(text.size() > 40 ? text.left(40) + QStringLiteral("...") : text),
                      tableName);
    }
}

TSqlCursor::~TSqlCursor()
{
    sqlite3_finalize(Stmt);
}

void TSqlCursor::BindStored(int i, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.typeId() == QMetaType::QString) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the local array is gone
        // before the statement is stepped.
        const QByteArray utf8 = value.toString().toUtf8();
        rc = sqlite3_bind_text(Stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        rc = sqlite3_bind_blob(Stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    } else {
        Bind(i, value);
        return;
    }
    if (rc != SQLITE_OK)
        Database->RaiseError(rc, TableName);
}

void TSqlCursor::Bind(int i, const QVariant &value)
{
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        rc = sqlite3_bind_null(Stmt, i);
        break;
    case QMetaType::Bool:
        rc = sqlite3_bind_int(Stmt, i, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        rc = sqlite3_bind_int64(Stmt, i, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(Stmt, i, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        rc = bytes.isEmpty() ? sqlite3_bind_null(Stmt, i)
                             : sqlite3_bind_blob(Stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDate:
        rc =
            sqlite3_bind_text(Stmt, i, value.toDate().toString(Qt::ISODate).toUtf8().constData(), -1, SQLITE_TRANSIENT);
        break;
    case QMetaType::QDateTime: {
        const QByteArray text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
        rc = sqlite3_bind_text(Stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        if (value.isNull()) {
            rc = sqlite3_bind_null(Stmt, i);
            break;
        }
        // A type without a case of its own goes in as its text. QString comes this way too, which
        // is where empty text becomes NULL.
        const QString text = value.toString();
        if (text.isEmpty()) {
            rc = sqlite3_bind_null(Stmt, i);
        } else {
            const QByteArray utf8 = text.toUtf8();
            rc = sqlite3_bind_text(Stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        break;
    }
    }
    if (rc != SQLITE_OK)
        Database->RaiseError(rc, TableName);
}

void TSqlCursor::BindAll(const QVariantList &values)
{
    // The statement sets the count: with three parameters and two values the third is bound as
    // NULL, with four values the last one is left out.
    const int n = ParamCount();
    for (int i = 0; i < n; ++i)
        Bind(i + 1, i < values.size() ? values.at(i) : QVariant());
}

int TSqlCursor::ParamCount() const
{
    return sqlite3_bind_parameter_count(Stmt);
}

bool TSqlCursor::Step()
{
    // A write inside a read transaction would be held back with it and could not wait for another program's.
    if (Database->InReadTransaction() && !sqlite3_stmt_readonly(Stmt))
        Database->EndReadTransaction();
    const int rc = sqlite3_step(Stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // rc is kept from the step. The reset ends the failed run, so that the statement does not stay
    // open while the exception is handled.
    sqlite3_reset(Stmt);
    Database->RaiseError(rc, TableName);
}

void TSqlCursor::Reset()
{
    // A reset alone keeps the bound values. They are cleared too, so a parameter that is not bound
    // again is NULL in the next run instead of holding its old value.
    sqlite3_reset(Stmt);
    sqlite3_clear_bindings(Stmt);
}

int TSqlCursor::ColumnCount() const
{
    return sqlite3_column_count(Stmt);
}

QString TSqlCursor::ColumnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(Stmt, column));
}

QStringList StatementColumnNames(TDatabase *database, const QString &sql)
{
    const TSqlCursor cursor(database, sql);
    QStringList names;
    for (int c = 0; c < cursor.ColumnCount(); ++c)
        names << cursor.ColumnName(c);
    return names;
}

QVariant TSqlCursor::Value(int column) const
{
    return ColumnValue(Stmt, column);
}

QVariant ColumnValue(sqlite3_stmt *stmt, int column)
{
    // The type has to be asked before the value is read: reading may convert the column, and its
    // type is undefined after that.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        // The text is fetched before its size, because the byte count belongs to the form last
        // asked for. Taking the size from SQLite keeps a text with a zero byte inside whole.
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        // Built in place: QVariant has no constructor that takes a QString by move.
        QVariant value{QMetaType::fromType<QString>()};
        *static_cast<QString *>(value.data()) = QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
        return value;
    }
    case SQLITE_BLOB: {
        const char *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, column)));
    }
    default:
        return QVariant();
    }
}
