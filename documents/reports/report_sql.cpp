/*
 * Checks a report's SQL text and lays out its order clause, working on plain text without parsing
 * the SQL. The word check is a substring search on a lower-cased copy. The order clause is
 * rewritten only when each test on its surroundings passes; otherwise the text comes back
 * unchanged. The remaining functions give the refusal texts and find a parameter without a type.
 */
#include "documents/reports/report_sql.h"

namespace {

bool IsBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString NormalizeColumnList(const QString &list)
{
    QString out;
    bool pendingBlank = false;
    for (const QChar c : list) {
        if (IsBlankOrTab(c) || c == u'\r' || c == u'\n') {
            // A run of blanks is only remembered and written before the next ordinary character,
            // so blanks at both ends and before a comma vanish: " a ,b" becomes "a, b".
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (c == u',') {
            out += c;
            pendingBlank = true;
            continue;
        }
        if (pendingBlank)
            out += u' ';
        pendingBlank = false;
        out += c;
    }
    return out;
}

} // namespace

QString ReportSqlMissingCaption()
{
    return QStringLiteral("Отсутствует оператор SQL");
}

QString ReportSqlMissingText()
{
    return QStringLiteral("Необходимо ввести правильный оператор SQL.");
}

QString ReportSqlForbiddenCaption()
{
    return QStringLiteral("Недопустимое содержание оператора SQL");
}

QString ReportSqlForbiddenText()
{
    return QStringLiteral("Оператор SQL не должен содержать \"table\", \"drop\", \"delete\", \"insert\" и \"update\".");
}

TReportSqlCheck CheckReportSqlText(const QString &sql)
{
    if (sql.isEmpty())
        return TReportSqlCheck::Empty;
    const QString lower = sql.toLower();
    // The blank in " table" lets a name like "timetable" through, while "updated_at" is refused
    // because it holds "update".
    for (const char *word : {" table", "drop", "delete", "insert", "update"}) {
        if (lower.contains(QLatin1String(word)))
            return TReportSqlCheck::ForbiddenWord;
    }
    return TReportSqlCheck::Ok;
}

QString NormalizeOrderBy(const QString &sql)
{
    const QString lower = sql.toLower();
    const qsizetype at = lower.indexOf(QLatin1String("order"));
    // Both neighbours of the five-letter word are read below, so it may stand neither at the very
    // start nor at the very end.
    if (at <= 0 || at + 5 >= sql.size())
        return sql;
    const QChar before = sql[at - 1];
    const QChar after = sql[at + 5];
    // Keeps "border" or "order_no" from being taken for the clause. Only the first "order" in the
    // text is tried.
    if (!(IsBlankOrTab(before) || before == u'\n') || !(IsBlankOrTab(after) || after == u'\r'))
        return sql;
    const qsizetype b = lower.indexOf(u'b', at + 5);
    if (b < 0 || b + 2 > sql.size() || lower[b + 1] != u'y')
        return sql;
    // Only blanks and line breaks may stand between the two words.
    for (qsizetype i = at + 5; i < b; ++i) {
        if (!sql[i].isSpace())
            return sql;
    }
    const QString list = sql.mid(b + 2);
    // Joining lines would let a "--" comment swallow the columns after it, and blanks inside
    // quotes belong to the name or text.
    if (list.contains(QLatin1String("--")) || list.contains(QLatin1String("/*")) || list.contains(u'\'')
        || list.contains(u'"'))
        return sql;

    QString head = sql.left(at);
    // Cutting the blanks before the clause keeps a second pass from adding empty lines. "from t
    // order by b,a" becomes three lines: "from t", "ORDER BY" and "b, a".
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return head + QStringLiteral("\r\nORDER BY\r\n") + NormalizeColumnList(list);
}

QString FirstUntypedReportParam(const QStringList &sqlParams, const QHash<QString, int> &paramTypes)
{
    for (const QString &name : sqlParams) {
        // A parameter with no entry counts as type 0, the same as one whose type is not set.
        if (paramTypes.value(name, 0) <= 0)
            return name;
    }
    return {};
}

QString ReportParamTypeMissingText(const QString &name)
{
    return QStringLiteral("Необходимо задать тип параметра: ") + name;
}
