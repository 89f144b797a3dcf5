#include "documents/reports/report_connection.h"

#include "documents/reports/report_sql.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"

#include <QSet>
#include <QUrl>

#include <sqlite3.h>

#include <new>

namespace {

// A report reads and computes: the plain scalar, date and time, aggregate, window and mathematical functions and
// the program's own lower, upper and like. Functions that reach into the engine (tokenizers, extensions, virtual
// tables) are refused.
const QSet<QByteArray> &ReportFunctions()
{
    static const QSet<QByteArray> names = {
        // scalar
        "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif", "instr", "length",
        "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "octet_length", "printf", "quote",
        "random", "randomblob", "replace", "round", "rtrim", "sign", "soundex", "substr", "substring", "trim", "typeof",
        "unhex", "unicode", "unlikely", "upper", "zeroblob",
        // date and time
        "date", "time", "datetime", "julianday", "unixepoch", "strftime", "timediff", "current_date", "current_time",
        "current_timestamp",
        // aggregate
        "avg", "count", "group_concat", "string_agg", "sum", "total",
        // window
        "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value",
        "last_value", "nth_value",
        // mathematical
        "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees", "exp",
        "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh", "sqrt", "tan",
        "tanh", "trunc"};
    return names;
}

// The longest text or blob a report's value may be: far above any stored memo or picture, far below what would
// exhaust the memory of the result grid.
constexpr int MaxReportValueBytes = 64 * 1024 * 1024;

int ReadOnlyAuthorizer(void *data, int action, const char *, const char *function, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (function && ReportFunctions().contains(QByteArray(function).toLower()))
            return SQLITE_OK;
        if (data && function)
            *static_cast<QString *>(data) = QString::fromUtf8(function);
        return SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

QString ErrorText(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

QByteArray ReadOnlyUri(const QString &path)
{
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("mode=ro"));
    return url.toString(QUrl::FullyEncoded).toUtf8();
}

} // namespace

int ReportFieldTypeOfDeclared(const QString &declaredType)
{
    const QString type = declaredType.trimmed().toUpper();
    if (type.isEmpty())
        return 0;
    if (type.startsWith(QLatin1String("SMALLINT")))
        return 2;
    if (type.contains(QLatin1String("INT")))
        return 3;
    if (type.startsWith(QLatin1String("TIMESTAMP")) || type.startsWith(QLatin1String("DATETIME")))
        return 11;
    if (type.startsWith(QLatin1String("DATE")))
        return 9;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("DOUB"))
        || type.contains(QLatin1String("FLOA")) || type.startsWith(QLatin1String("NUMERIC"))
        || type.startsWith(QLatin1String("DECIMAL")))
        return 6;
    if (type == QLatin1String("TEXT") || type.contains(QLatin1String("CLOB")))
        return 16;
    return 1;
}

TReportConnection::~TReportConnection()
{
    Close();
}

void TReportConnection::Close()
{
    sqlite3_close(m_db);
    m_db = nullptr;
}

void TReportConnection::Open(const QString &workingPath, const QString &systemPath)
{
    Close();
    sqlite3 *db = nullptr;
    const QByteArray uri = ReadOnlyUri(workingPath);
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        const QString error = db ? ErrorText(db) : QString();
        sqlite3_close(db);
        throw Exception(QStringLiteral("Не могу открыть базу данных \"%1\" для отчетов: %2").arg(workingPath, error));
    }
    m_db = db;
    sqlite3_exec(m_db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    if (!systemPath.isEmpty()) {
        sqlite3_stmt *attach = nullptr;
        const QByteArray systemUri = ReadOnlyUri(systemPath);
        int rc = sqlite3_prepare_v2(m_db, "ATTACH DATABASE ? AS PSystemDB", -1, &attach, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(attach, 1, systemUri.constData(), int(systemUri.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(attach);
        }
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE) {
            const QString error = ErrorText(m_db);
            Close();
            throw Exception(
                QStringLiteral("Не могу открыть базу данных \"%1\" для отчетов: %2").arg(systemPath, error));
        }
    }
    // The tokenizer function hands out and takes raw pointers; a report has no use for it.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, MaxReportValueBytes);
    sqlite3_set_authorizer(m_db, ReadOnlyAuthorizer, &m_refusedFunction);
}

QString ReportSqlErrorText(int sqliteCode, const QString &sqliteMessage)
{
    const QString fileError = DbFileErrorText(sqliteCode);
    if (!fileError.isEmpty())
        return fileError;
    return QStringLiteral("Ошибка в операторе SQL: %1").arg(SqliteMessageText(sqliteMessage));
}

QString ReportFunctionRefusedText(const QString &function)
{
    return QStringLiteral("Функция %1 в отчетах не допускается: отчет может вызывать только обычные функции "
                          "SQL (строковые, числовые, даты и времени, итоговые).")
        .arg(function);
}

QString ReportValueTooBigText()
{
    return QStringLiteral("Отчет строит слишком большое значение (более %1 МБ в одном поле) или ему не хватает "
                          "памяти. Измените оператор SQL отчета.")
        .arg(MaxReportValueBytes / (1024 * 1024));
}

sqlite3_stmt *TReportConnection::Prepare(const QString &sql, TReportStatementInfo *info)
{
    if (!m_db)
        throw Exception(QStringLiteral("База данных для отчетов не открыта."));
    switch (CheckReportSqlText(sql)) {
    case TReportSqlCheck::Empty:
        throw Exception(ReportSqlMissingText());
    case TReportSqlCheck::ForbiddenWord:
        throw Exception(ReportSqlForbiddenText());
    case TReportSqlCheck::Ok:
        break;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    m_refusedFunction.clear();
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        const QString error = ErrorText(m_db);
        sqlite3_finalize(stmt);
        if (!m_refusedFunction.isEmpty())
            throw Exception(ReportFunctionRefusedText(m_refusedFunction));
        if (rc == SQLITE_TOOBIG || rc == SQLITE_NOMEM)
            throw Exception(ReportValueTooBigText());
        throw Exception(ReportSqlErrorText(rc, error));
    }
    auto refuse = [stmt](const QString &message) {
        sqlite3_finalize(stmt);
        throw Exception(message);
    };
    if (!stmt)
        refuse(ReportSqlMissingText());
    if (tail && !QByteArray(tail).trimmed().isEmpty())
        refuse(QStringLiteral(
            "Отчет должен состоять из одного оператора SELECT: после первого оператора стоит еще текст."));
    if (!sqlite3_stmt_readonly(stmt))
        refuse(QStringLiteral("Оператор SQL отчета должен только читать данные."));
    if (sqlite3_column_count(stmt) <= 0)
        refuse(QStringLiteral("Оператор SQL отчета должен выбирать данные."));

    TReportStatementInfo found;
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const char *name = sqlite3_bind_parameter_name(stmt, i);
        if (!name || name[0] != ':')
            refuse(QStringLiteral("Параметры оператора SQL отчета задаются именами вида :Имя."));
        found.ParamNames << QString::fromUtf8(name + 1);
    }
    for (int i = 0; i < sqlite3_column_count(stmt); ++i)
        found.Columns.append(
            {QString::fromUtf8(sqlite3_column_name(stmt, i)), QString::fromUtf8(sqlite3_column_decltype(stmt, i))});
    if (info)
        *info = found;
    return stmt;
}

TReportStatementInfo TReportConnection::Check(const QString &sql)
{
    TReportStatementInfo info;
    sqlite3_finalize(Prepare(sql, &info));
    return info;
}
