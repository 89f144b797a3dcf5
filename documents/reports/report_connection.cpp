#include "documents/reports/report_connection.h"

#include "documents/reports/report_sql.h"
#include "platform/base/exceptions.h"

#include <QUrl>

#include <sqlite3.h>

namespace {

int ReadOnlyAuthorizer(void *, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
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
    sqlite3_set_authorizer(m_db, ReadOnlyAuthorizer, nullptr);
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
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, &tail) != SQLITE_OK) {
        const QString error = ErrorText(m_db);
        sqlite3_finalize(stmt);
        throw Exception(QStringLiteral("Ошибка в операторе SQL: %1").arg(error));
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
