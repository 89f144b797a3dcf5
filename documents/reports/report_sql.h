#pragma once

// Checks and tidying of a user report's SQL text before it is prepared.

#include <QHash>
#include <QString>
#include <QStringList>

// Caption and text of the refusals, for the editor's message boxes.
QString ReportSqlMissingCaption();
QString ReportSqlMissingText();
QString ReportSqlForbiddenCaption();
QString ReportSqlForbiddenText();

enum class TReportSqlCheck
{
    Ok,
    Empty,
    ForbiddenWord
};

// A report is a query: a text holding " table", "drop", "delete", "insert" or "update" anywhere (in any case, even
// inside a longer word) is refused before anything else looks at it.
TReportSqlCheck CheckReportSqlText(const QString &sql);

// Puts the first order clause on a line of its own as "ORDER BY" and its column list on the next line, with one blank
// after each comma and none elsewhere at its edges. Leaves the text as it stands when there is no order clause or
// when the list holds a comment or a quoted text, whose content the tidying would change.
QString NormalizeOrderBy(const QString &sql);

// The first parameter of the SQL (names without ':') whose row has no type yet, or an empty text; SQLite prepares a
// statement with untyped parameters, so the editor asks for the type itself.
QString FirstUntypedReportParam(const QStringList &sqlParams, const QHash<QString, int> &paramTypes);
// "Необходимо задать тип параметра: " and the name.
QString ReportParamTypeMissingText(const QString &name);
