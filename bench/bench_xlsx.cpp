// A list of 10 000 rows of 12 columns written as a spreadsheet through the report writer (cells put as one block
// with borders, number and text formats by column, the header formatted, saved) against libxlsxwriter writing the
// same cells with the same formats directly. Each pass writes a fresh file outside the timing's checks.

#include "platform/office/excel_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Both benchmarks build the same workbook in each pass from shared strings, so their times differ
// only by the path to the file. main makes the temporary folder first, then the template in it,
// then the cell texts; the benchmarks only read these, so all three must stand before the run. The
// report writer opens the template and counts rows and columns from 1, while the direct writer
// starts an empty book and counts from 0. Each finished file is checked and deleted with the clock
// stopped.
constexpr int Rows = 10000;
constexpr int Columns = 12;

// Owns the folder that holds the template and each pass's workbook; releasing it removes the
// folder from disk.
std::unique_ptr<QTemporaryDir> g_dir;
QString g_template;
std::vector<std::vector<QVariant>> g_cells;
QStringList g_titles;

// Takes a zero-based column: 2, 5, 8 and 11 are numeric, the other eight are text.
bool Numeric(int col)
{
    return col % 3 == 2;
}

// Numbers are kept as strings with a decimal comma: row 1, column 2 gives 1 * 0.25 + 2, stored as
// "2,25". The cells are reassigned but the titles are appended, so a second call would double the
// titles.
void MakeData()
{
    g_cells.assign(Rows, std::vector<QVariant>(Columns));
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
            g_cells[std::size_t(r)][std::size_t(c)] =
                Numeric(c) ? QVariant(QString::number(r * 0.25 + c, 'f', 2).replace(u'.', u','))
                           : QVariant(QStringLiteral("Мост %1 ч/з р. Каменка, столбец %2").arg(r).arg(c));
    for (int c = 0; c < Columns; ++c)
        g_titles << QStringLiteral("Столбец %1").arg(c + 1);
}

// Packs the smallest set of workbook parts by hand, one landscape sheet. False means the archive
// could not be opened or written.
bool MakeTemplate()
{
    g_template = g_dir->filePath(QStringLiteral("t.xltx"));
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(g_template).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    // Static because libzip is told not to take over the buffers (last argument 0) and reads them
    // only in zip_close, so they must outlive the loop below.
    static const QByteArray parts[][2] = {
        {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                            "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"x\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                     "<pageSetup orientation=\"landscape\"/></worksheet>"},
    };
    for (const auto &part : parts) {
        zip_source_t *source = zip_source_buffer(archive, part[1].constData(), zip_uint64_t(part[1].size()), 0);
        zip_file_add(archive, part[0].constData(), source, ZIP_FL_ENC_UTF_8);
    }
    // The archive reaches the disk only here, so this result decides whether the template exists.
    return zip_close(archive) == 0;
}

void Check(benchmark::State &state, const QString &path)
{
    // A file much smaller than the cells' text cannot hold them all.
    if (QFileInfo(path).size() < 300000)
        state.SkipWithError("the workbook is too small");
}

void BM_ReportWriter(benchmark::State &state)
{
    int pass = 0;
    for (auto _ : state) {
        // A new name for each pass: report0.xlsx, report1.xlsx and so on.
        const QString path = g_dir->filePath(QStringLiteral("report%1.xlsx").arg(pass++));
        TExcelReport report;
        report.Create(g_template);
        std::vector<std::vector<QVariant>> header(1);
        for (const QString &title : g_titles)
            header[0].push_back(title);
        report.PutArray(header, 1, 1, false, true);
        report.FontBold = true;
        report.InteriorColorIndex = 35;
        report.InteriorPattern = xl::Solid;
        // The mask names just the three properties set above; the range is row 1, columns 1 to 12.
        report.FormatRange(1, 1, 1, Columns, fm::FontBold | fm::InteriorColorIndex | fm::InteriorPattern);
        TArrayOfInteger numbers;
        TArrayOfInteger texts;
        // Sorts the one-based columns into two lists: 3, 6, 9 and 12 to numbers, the rest to
        // texts.
        for (int c = 0; c < Columns; ++c)
            (Numeric(c) ? numbers : texts).append(c + 1);
        report.HorizontalAlignment = xl::Right;
        // Data fills rows 2 to 10001, below the header.
        report.ApplyToAreas(ColumnsAreaList(numbers, 2, Rows + 1), 2, fm::HorizontalAlignment);
        report.NumberFormat = QStringLiteral("@");
        report.ApplyToAreas(ColumnsAreaList(texts, 2, Rows + 1), 2, fm::NumberFormat);
        report.PutArray(g_cells, 2, 1, false, true);
        report.SaveAs(path);
        state.PauseTiming();
        Check(state, path);
        QFile::remove(path);
        // The report object is destroyed at the end of the pass, after the clock restarts, so its
        // clean-up is timed.
        state.ResumeTiming();
    }
}

void BM_LibxlsxwriterDirect(benchmark::State &state)
{
    int pass = 0;
    for (auto _ : state) {
        const QString path = g_dir->filePath(QStringLiteral("direct%1.xlsx").arg(pass++));
        const QByteArray file = QFile::encodeName(path);
        lxw_workbook *book = workbook_new(file.constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        // Formats belong to the book and are shared by all cells of a kind, so one of each is
        // enough.
        lxw_format *header = workbook_add_format(book);
        format_set_border(header, LXW_BORDER_THIN);
        format_set_bold(header);
        format_set_pattern(header, LXW_PATTERN_SOLID);
        format_set_bg_color(header, 0xCCFFCC);
        lxw_format *number = workbook_add_format(book);
        format_set_border(number, LXW_BORDER_THIN);
        format_set_align(number, LXW_ALIGN_RIGHT);
        lxw_format *text = workbook_add_format(book);
        format_set_border(text, LXW_BORDER_THIN);
        format_set_num_format(text, "@");
        // Matches the landscape set-up that the other benchmark gets from its template.
        worksheet_set_landscape(sheet);
        for (int c = 0; c < Columns; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), g_titles[c].toUtf8().constData(), header);
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Columns; ++c) {
                // The conversion to UTF-8 is part of the timed work. Numeric columns are also
                // written as strings, since their values carry a decimal comma.
                const QByteArray value = g_cells[std::size_t(r)][std::size_t(c)].toString().toUtf8();
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), value.constData(),
                                       Numeric(c) ? number : text);
            }
        // Writes the file and frees the book with its sheet and formats, so the check must follow
        // it and those pointers are dead afterwards.
        workbook_close(book);
        state.PauseTiming();
        Check(state, path);
        QFile::remove(path);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ReportWriter)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibxlsxwriterDirect)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    g_dir = std::make_unique<QTemporaryDir>();
    if (!g_dir->isValid() || !MakeTemplate())
        return 1;
    MakeData();
    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names must match the registered benchmark functions exactly.
    std::printf("ratio xlsx %.2f\n", reporter.Ratio("BM_ReportWriter", "BM_LibxlsxwriterDirect"));
    g_dir.reset();
    return 0;
}
