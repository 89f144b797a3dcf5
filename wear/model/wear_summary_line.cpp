/*
 * Collects the wear levels of an element as lines and renders them as one sorted text block. Lines
 * come in through AddSummaryLine, which drops missing values and turns unusable years into -1;
 * SummaryText then sorts its own copy, so the caller's list keeps its order.
 */
#include "wear/model/wear_summary_line.h"

#include "framework/routines/utils.h"
#include "wear/model/sorting.h"

#include <utility>

QString WearLevelName(int level)
{
    switch (level) {
    case 1:
        return QStringLiteral("Незначительный");
    case 2:
        return QStringLiteral("Допустимый");
    case 3:
        return QStringLiteral("Предельный");
    case 4:
        return QStringLiteral("ВВОДИМЫЙ");
    case 5:
        return QStringLiteral("РАССЧИТАННЫЙ");
    case 6:
        return QStringLiteral("ТЕКУЩИЙ");
    default:
        return {};
    }
}

void AddSummaryLine(QList<TWearSummaryLine> &lines, int level, int year, double value, int startYear)
{
    if (value == -1)
        return;
    if (startYear > 0 && year < startYear)
        year = -1;
    // A year past the 16-bit range cannot be a calendar year.
    if (year > 32767 || year < -32768)
        year = -1;
    lines.append({static_cast<qint16>(level), value, static_cast<qint16>(year)});
}

int CompareSummaryLines(const TWearSummaryLine &a, const TWearSummaryLine &b)
{
    if (a.Value < b.Value)
        return -1;
    if (a.Value > b.Value)
        return 1;
    // Years decide only when both are known, so the order is not transitive. With equal values,
    // level 1 in 2030, level 2 without a year and level 3 in 2020 give 1 before 2 and 2 before 3,
    // yet 3 before 1. Hence SortList and not std::sort.
    if (a.Year != -1 && b.Year != -1 && a.Year != b.Year)
        return a.Year < b.Year ? -1 : 1;
    if (a.Level != b.Level)
        return a.Level < b.Level ? -1 : 1;
    return 0;
}

QString SummaryText(QList<TWearSummaryLine> lines)
{
    SortList(
        0, int(lines.size()) - 1,
        [&lines](int a, int b, qint16) { return CompareSummaryLines(lines.at(a), lines.at(b)); },
        [&lines](int a, int b, qint16) { lines.swapItemsAt(a, b); }, 0);
    QStringList texts;
    texts.reserve(lines.size());
    for (const TWearSummaryLine &line : std::as_const(lines)) {
        QString text = FormatFixedTrimmed(4, line.Value) + u'%' + u'\t' + WearLevelName(line.Level);
        // A year of 0 or below leaves the column out, not only -1.
        if (line.Year > 0)
            text += u'\t' + QString::number(line.Year);
        texts.append(text);
    }
    return texts.join(QStringLiteral("\r\n"));
}
