/*
 * Turns rows of yearly wear into a workbook whose chart refers to cells on a hidden sheet.
 * ExportLongevityChart reports progress, has BuildLongevityWorkbook fill the book, then makes the
 * folder and saves. The builder reads the page setup from the template, sizes the chart to that
 * page, writes the figures and adds series pointing at them, so cell positions and series ranges
 * must change together.
 */
#include "documents/chart/longevity_chart.h"

#include "platform/base/exceptions.h"
#include "platform/office/private_output.h"
#include "platform/office/xlsx_workbook.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString ChartSheet = QStringLiteral("График");
const QString DataSheet = QStringLiteral("Исходные данные");

// Where the level lines and the year line take their two points each, right of the header.
constexpr int LineColumn = 9; // I: first and last year; J, K, L: U1, U2, U3; M: the year; N: its bottom and top

} // namespace

// Whole-number division: a span of 60 years gives 60 / 14 = 4, while 10 years gives 0 and is
// raised to 1.
int LongevityAxisUnit(int firstYear, int lastYear)
{
    return std::max(1, (lastYear - firstYear) / 14);
}

// Margins are subtracted as millimetres. With 10 mm margins on landscape 297 by 210 paper, the
// width is 275 mm, or 1039 pixels, and the height 188 mm, or 710 pixels. Margins that leave almost
// no room still give 100 pixels.
QSize LongevityChartSize(const TXlsxPageSetup &page)
{
    // The paper in millimetres, long side first.
    QSizeF paper(297.0, 210.0);
    // Any other size code is measured as 297 by 210.
    if (page.PaperSize == 8)
        paper = QSizeF(420.0, 297.0);
    else if (page.PaperSize == 1)
        paper = QSizeF(279.4, 215.9);
    if (page.Orientation != xl::Landscape)
        paper.transpose();
    // A millimetre to spare on each side keeps the chart on its one page.
    const double width = paper.width() - page.LeftMargin - page.RightMargin - 2.0;
    const double height = paper.height() - page.TopMargin - page.BottomMargin - 2.0;
    constexpr double PixelsPerMm = 96.0 / 25.4;
    return {std::max(100, int(width * PixelsPerMm)), std::max(100, int(height * PixelsPerMm))};
}

void BuildLongevityWorkbook(TXlsxWorkbook &book, const QString &templatePath, const QString &title,
                            const TLongevityChartData &data)
{
    // Raised before a sheet is added; further down the first and last rows are taken without
    // another check.
    if (data.Rows.isEmpty())
        throw Exception(QStringLiteral("Нет данных для графика долговечности."));
    const TXlsxPageSetup setup = ReadTemplatePageSetup(templatePath);
    TXlsxSheet *chartSheet = book.AddSheet(ChartSheet);
    chartSheet->PageSetup = setup;
    TXlsxSheet *dataSheet = book.AddSheet(DataSheet);
    dataSheet->SetHidden(true);
    book.SetActiveSheet(1);

    const int rows = int(data.Rows.size());
    int columns = 0;
    // Becomes the height of the calculation-year line: at least 100, raised by any larger wear or
    // level. Column 0 is left out of the comparison because a year such as 2030 would lift it far
    // above the percentages.
    double top = 100;
    for (int r = 0; r < rows; ++r) {
        const QVariantList &row = data.Rows.at(r);
        columns = std::max(columns, int(row.size()));
        for (int c = 0; c < row.size(); ++c) {
            dataSheet->SetValue(r + 1, c + 1, row.at(c));
            if (c > 0 && row.at(c).isValid())
                top = std::max(top, row.at(c).toDouble());
        }
    }
    // The header begins in column D of row 1, so the rows may use only columns A to C; a fourth
    // value in the first row would be overwritten.
    for (int c = 0; c < data.Header.size(); ++c)
        dataSheet->SetValue(1, 4 + c, data.Header.at(c));

    // Rows must come in ascending year order, since the first and last years set the axis limits
    // and the ends of the level lines.
    const int first = data.Rows.first().value(0).toInt();
    const int last = data.Rows.last().value(0).toInt();
    const int unit = LongevityAxisUnit(first, last);
    TXlsxChart chart;
    chart.Title = title;
    chart.XTitle = QStringLiteral("Год");
    chart.YTitle = QStringLiteral("Износ, %");
    chart.Row = 1;
    chart.Col = 1;
    const QSize size = LongevityChartSize(setup);
    chart.Width = size.width();
    chart.Height = size.height();
    chart.XMinimum = first;
    chart.XMaximum = last;
    chart.XMajorUnit = unit;
    chart.XMinorUnit = unit;
    // A range is first row, first column, last row, last column: 30 rows give A1:A30 for the
    // years. The 2 in each series is the data sheet's place in the book, so the order of the
    // AddSheet calls matters.
    const TXlsxRange years{1, 1, rows, 1};
    chart.Series.push_back({QStringLiteral("Фактический износ"), 2, years, {1, 2, rows, 2}});
    if (columns >= 3)
        chart.Series.push_back({QStringLiteral("Нормативный износ"), 2, years, {1, 3, rows, 3}});
    // With fewer than four header values, only the wear curves are drawn.
    if (data.Header.size() >= 4) {
        // Each level a line over the whole span; the calculation year a line from 0 to the top.
        dataSheet->SetValue(1, LineColumn, first);
        dataSheet->SetValue(2, LineColumn, last);
        const TXlsxRange span{1, LineColumn, 2, LineColumn};
        const QString names[] = {QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")};
        for (int level = 0; level < 3; ++level) {
            const int col = LineColumn + 1 + level;
            dataSheet->SetValue(1, col, data.Header.at(level));
            dataSheet->SetValue(2, col, data.Header.at(level));
            top = std::max(top, data.Header.at(level));
            chart.Series.push_back({names[level], 2, span, {1, col, 2, col}});
        }
        const int yearCol = LineColumn + 4;
        dataSheet->SetValue(1, yearCol, data.Header.at(3));
        dataSheet->SetValue(2, yearCol, data.Header.at(3));
        dataSheet->SetValue(1, yearCol + 1, 0);
        // Written after the loop, when top has taken in all three levels: with U3 = 120 and no
        // higher wear the line ends at 120.
        dataSheet->SetValue(2, yearCol + 1, top);
        chart.Series.push_back(
            {QStringLiteral("Год расчета"), 2, {1, yearCol, 2, yearCol}, {1, yearCol + 1, 2, yearCol + 1}});
    }
    chartSheet->Charts.push_back(chart);
}

void ExportLongevityChart(const QString &title, const TLongevityChartData &data, const QString &templatePath,
                          const QString &path, const TChartProgress &progress)
{
    // Calling an empty std::function would throw, so each report is guarded.
    if (progress)
        progress(QStringLiteral("Подключение к Excel..."));
    TXlsxWorkbook book;
    if (progress)
        progress(QStringLiteral("Вставка данных в Excel..."));
    // Built before the folder is made, so missing rows or an unreadable template raise their error
    // without leaving a new folder behind.
    BuildLongevityWorkbook(book, templatePath, title, data);
    EnsureDocumentFolder(QFileInfo(path).absolutePath());
    book.SaveAs(path);
}
