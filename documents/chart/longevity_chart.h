#pragma once

// The durability chart of a wear element as a spreadsheet document: sheet 1 "График" holds a line chart (a
// scatter chart with straight lines) of the actual wear, the normative wear when there is one, the levels
// U1 to U3 and the calculation year; sheet 2 "Исходные данные", hidden, holds the figures the chart refers to
// (the rows at A1, the levels and the year at D1). The template's first sheet gives the page setup.
// The figures come as plain values, so that the chart knows nothing of the wear model.

#include <QList>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>

class TXlsxWorkbook;

struct TLongevityChartData
{
    // Year, actual wear and, when the norms give one, normative wear; one row per year.
    QList<QVariantList> Rows;
    // U1, U2, U3 and the calculation year; empty when the element has no normative levels.
    QList<double> Header;
};

using TChartProgress = std::function<void(const QString &text)>;

// The years between the axis marks: a 14th of the span, at least 1 (a unit of 0 is refused).
int LongevityAxisUnit(int firstYear, int lastYear);
// The chart's size in pixels: the printable part of the page the setup gives.
QSize LongevityChartSize(const struct TXlsxPageSetup &page);

// The chart's workbook, the page setup of sheet 1 from the template (EOfficeError naming it when it
// cannot be read). Raises Exception when there are no rows.
void BuildLongevityWorkbook(TXlsxWorkbook &book, const QString &templatePath, const QString &title,
                            const TLongevityChartData &data);

// Builds the workbook and saves it as `path` (its folder made when missing); `progress` is told each stage.
void ExportLongevityChart(const QString &title, const TLongevityChartData &data, const QString &templatePath,
                          const QString &path, const TChartProgress &progress = {});
