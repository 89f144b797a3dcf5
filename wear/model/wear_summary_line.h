#pragma once

// The lines of the wear summaries of an element (the texts of Actual_Damage
// and Norm_Damage): a wear level, its value and the year it is reached.

#include <QList>
#include <QString>

struct TWearSummaryLine
{
    qint16 Level = 0; // 1 to 6, see WearLevelName
    double Value = 0;
    qint16 Year = -1; // -1: no year
};

// 1 "Незначительный", 2 "Допустимый", 3 "Предельный", 4 "ВВОДИМЫЙ",
// 5 "РАССЧИТАННЫЙ", 6 "ТЕКУЩИЙ"; empty outside 1..6.
QString WearLevelName(int level);

// Adds a line unless value is exactly -1; the year becomes -1 when
// startYear is above 0 and the year lies before it.
void AddSummaryLine(QList<TWearSummaryLine> &lines, int level, int year, double value, int startYear);

// Below 0 when a belongs before b: by value, equal values by year when
// neither is -1, else by level.
int CompareSummaryLines(const TWearSummaryLine &a, const TWearSummaryLine &b);

// Sorts the lines with SortList and joins them with CR LF: the value with up
// to 4 decimals, "%", a tab and the level name, then a tab and the year when
// the year is above 0.
QString SummaryText(QList<TWearSummaryLine> lines);
