/*
 * Turns parameter type codes and stored values into what SQLite and the value table need. A type
 * code leads to the column that keeps its value or to the data type it is bound with, and that
 * data type decides which of a value's variants is read. Every binding result passes through one
 * check, which throws with SQLite's own message and the parameter's name. Result columns get their
 * type here too, from the declaration first and from a sample value after that.
 */
#include "documents/reports/report_params.h"

#include "documents/reports/report_connection.h"
#include "documents/reports/report_items.h"
#include "documents/reports/report_param_kinds.h"
#include "platform/base/exceptions.h"

#include <QDateTime>

#include <sqlite3.h>

namespace {

void Check(sqlite3_stmt *stmt, int rc, const QString &name)
{
    if (rc != SQLITE_OK)
        throw Exception(QStringLiteral("Не могу задать значение параметра \"%1\": %2")
                            .arg(name, QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)))));
}

void BindText(sqlite3_stmt *stmt, int index, const QString &text, const QString &name)
{
    // The bytes live only until this function returns, while the statement is stepped later, so
    // SQLITE_TRANSIENT is needed to make SQLite take its own copy.
    const QByteArray utf8 = text.toUtf8();
    Check(stmt, sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), name);
}

} // namespace

QString ReportValueField(int type)
{
    const TReportParamKind *kind = FindReportParamKind(type);
    switch (kind ? kind->Value : TReportValueColumn::None) {
    case TReportValueColumn::Char:
        return QStringLiteral("PV_CharValue");
    case TReportValueColumn::Integer:
        return QStringLiteral("PV_IntegerValue");
    case TReportValueColumn::Float:
        return QStringLiteral("PV_FloatValue");
    case TReportValueColumn::DateTime:
        return QStringLiteral("PV_DateTimeValue");
    case TReportValueColumn::None:
        break;
    }
    return {};
}

void BindReportParams(sqlite3_stmt *stmt, const QList<TReportParamValue> &values)
{
    for (const TReportParamValue &value : values) {
        // SQLite counts the colon as part of a parameter's name, so "Year" is looked up as
        // ":Year". Indexes start at 1; a 0 means the SQL does not use this value, which is no
        // error.
        const QByteArray key = ':' + value.Name.toUtf8();
        const int index = sqlite3_bind_parameter_index(stmt, key.constData());
        if (index == 0)
            continue;
        switch (ReportParamDataType(value.ValueType)) {
        case 2:
        case 3:
            Check(stmt,
                  sqlite3_bind_int64(stmt, index, value.IntegerValue.isNull() ? 0 : value.IntegerValue.toLongLong()),
                  value.Name);
            break;
        case 6:
            Check(stmt, sqlite3_bind_double(stmt, index, value.FloatValue.isNull() ? 0.0 : value.FloatValue.toDouble()),
                  value.Name);
            break;
        case 9:
        case 11: {
            const bool date = ReportParamDataType(value.ValueType) == 9;
            QDateTime moment = value.DateTimeValue.toDateTime();
            // An unset or unreadable moment becomes the zero date: "1899-12-30" for data type 9,
            // "1899-12-30 00:00:00" for 11.
            if (value.DateTimeValue.isNull() || !moment.isValid())
                moment = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
            BindText(stmt, index,
                     moment.toString(date ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     value.Name);
            break;
        }
        default:
            // Memo (16) and data types without a case land here. A null value binds as an empty
            // text, not as SQL NULL.
            BindText(stmt, index, value.CharValue.isNull() ? QString() : value.CharValue.toString(), value.Name);
        }
    }
}

int ReportResultFieldType(const QString &declaredType, int firstValueClass)
{
    const int declared = ReportFieldTypeOfDeclared(declaredType);
    if (declared != 0)
        return declared;
    // Reached only when the declaration gives 0. Text, blob and NULL classes all end as a string.
    switch (firstValueClass) {
    case SQLITE_INTEGER:
        return 3;
    case SQLITE_FLOAT:
        return 6;
    default:
        return 1;
    }
}
