#pragma once

// The values of a report's parameters as a working database keeps them (ParValue rows), and their binding to a
// prepared report statement. Values are always bound, never written into the SQL text.

#include <QString>
#include <QVariant>

#include <QList>

struct sqlite3_stmt;

struct TReportParamValue
{
    QString Name;
    int ValueType = 0; // the parameter type code
    QVariant IntegerValue;
    QVariant FloatValue;
    QVariant DateTimeValue;
    QVariant CharValue;
};

// The ParValue column that holds a value of the type; empty for a type without one.
QString ReportValueField(int type);

// Binds each value whose name is a parameter of the statement by its type's data type. A value never set binds as
// an empty text, 0 or the zero date. Raises Exception when SQLite refuses a binding.
void BindReportParams(sqlite3_stmt *stmt, const QList<TReportParamValue> &values);

// The type of a result column: its declared type, else the class of the first non-NULL value (SQLite's
// INTEGER, FLOAT, TEXT, BLOB), else a string.
int ReportResultFieldType(const QString &declaredType, int firstValueClass);
