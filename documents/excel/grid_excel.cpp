/*
 * Lays a grid snapshot out as one worksheet through a TExcelReport. ExportGridToExcel settles the
 * exported columns first, then writes the header, the data with its group rows, the footer and
 * last the title, and hands the row numbers from stage to stage. The report's style properties are
 * shared state: a stage sets them and names in a mask those to apply, and later stages reuse
 * values set earlier, so the order of the stages matters. Sheet rows and columns count from 1, the
 * vectors here from 0. Totals and cut counts gather in TGridExcelResult on the way.
 */
#include "documents/excel/grid_excel.h"

#include "framework/settings/excel_property.h"
#include "platform/office/excel_report.h"

#include <QMap>

#include <algorithm>
#include <optional>

namespace {

// These two names decide both which columns GridGroupColumns picks and how GridGroupText words
// their rows, so they must match the dataset's field names exactly.
const QString WayField = QStringLiteral("Way_Name");
const QString RegionField = QStringLiteral("Reg_Name");

// A cell takes this much of a long text; the rest is marked cut.
constexpr int MaxCellText = 712;
// 709 characters and the three dots make exactly MaxCellText, so the two constants must change
// together.
constexpr int CutCellText = 709;

// Dates and times count as numbers because the snapshot delivers them as day numbers. The answer
// steers both the cell's value in CollectRows and the column's alignment in PutRows.
bool IsNumericType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
        return true;
    default:
        return false;
    }
}

// The sheet's number format of a number, date or time column: the form the grid shows it in.
QString NumberFormatOf(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return QStringLiteral("0");
    case ftDate:
        return QStringLiteral("dd.mm.yyyy");
    case ftTime:
        return QStringLiteral("h:mm:ss");
    case ftDateTime:
        return QStringLiteral("dd.mm.yyyy h:mm:ss");
    default:
        // Float, currency and BCD columns end here: General shows the decimals a value has instead
        // of a fixed count.
        return QStringLiteral("General");
    }
}

// A column whose type is neither text nor numeric gets no alignment and no number format in
// PutRows.
bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo;
}

// Line ends are shortened before the length is measured, so a CR LF pair counts as one character.
// A text of 712 characters stays whole; one of 713 becomes 709 and the dots.
QString CellText(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (out.size() > MaxCellText)
        out = out.left(CutCellText) + QStringLiteral("...");
    return out;
}

// Selects which caption properties are applied, not their values, which WriteHeader sets. Zero
// means that all three settings are off, and WriteFooter then skips its formatting.
quint32 CaptionMask(const TExcelProperty &settings)
{
    return (settings.CaptionBold() ? fm::FontBold : 0) | (settings.CaptionItalic() ? fm::FontItalic : 0)
           | (settings.CaptionFill() ? fm::InteriorColorIndex | fm::InteriorPattern : 0);
}

// Applying this mask also writes the orientation and wrapping the report holds at that moment, not
// just the alignment a caller has set.
constexpr quint32 AlignMask = fm::HorizontalAlignment | fm::VerticalAlignment | fm::Orientation | fm::WrapText;

// Calling an empty std::function would throw, hence the test. An exception from the callback
// passes through and ends the export where it stands.
void Step(const std::function<void(const QString &)> &progress, const QString &text)
{
    if (progress)
        progress(text);
}

struct TSplitTitle
{
    // Tells a title such as "a|", whose lower part is empty, from a title without a bar, since
    // both leave Lower empty.
    bool Split = false;
    QString Upper;
    QString Lower;
};

// Cuts at the first bar, so "a|b|c" gives "a" and "b|c". Without a bar the whole title is the
// upper part.
TSplitTitle SplitTitle(const QString &title)
{
    const qsizetype bar = title.indexOf(u'|');
    if (bar < 0)
        return {false, title, {}};
    return {true, title.left(bar), title.mid(bar + 1)};
}

// The grid's columns that go to the sheet, in order.
class TExportedColumns
{
public:
    TExportedColumns(const TGridSnapshot &grid, std::vector<int> indexes)
        : m_grid(grid)
        , m_indexes(std::move(indexes))
    {}
    int Count() const { return int(m_indexes.size()); }
    // The grid's index of sheet column c (0-based).
    int Index(int c) const { return m_indexes[std::size_t(c)]; }
    const TGridSnapshotColumn &Column(int c) const { return m_grid.Columns[std::size_t(Index(c))]; }

private:
    // Held by reference, so the snapshot must outlive this object.
    const TGridSnapshot &m_grid;
    std::vector<int> m_indexes;
};

// The visible columns without pictures that group nothing, cut to the sheet's width (the cut counted in result).
std::vector<int> ExportedColumns(const TGridSnapshot &grid, const std::vector<int> &groupColumns,
                                 TGridExcelResult &result)
{
    // A column that groups has its values in the group rows, so it would only repeat them as a
    // column.
    const auto isGroup = [&groupColumns](int index) {
        return std::find(groupColumns.begin(), groupColumns.end(), index) != groupColumns.end();
    };
    std::vector<int> exported;
    for (std::size_t i = 0; i < grid.Columns.size(); ++i) {
        const TGridSnapshotColumn &column = grid.Columns[i];
        if (column.Visible && !column.Pictures && !isGroup(int(i)))
            exported.push_back(int(i));
    }
    // The rightmost columns go: with five more than the sheet holds, CutColumns becomes 5 and the
    // first XlsxMaxColumns stay.
    if (exported.size() > std::size_t(XlsxMaxColumns)) {
        result.CutColumns = int(exported.size()) - XlsxMaxColumns;
        exported.resize(std::size_t(XlsxMaxColumns));
    }
    // A grid whose visible columns all group ends here too, before anything has been written to
    // the report.
    if (exported.empty())
        throw EOfficeError(QStringLiteral("В таблице нет столбцов для документа Excel."));
    result.Columns = int(exported.size());
    return exported;
}

// The column titles from row 2, on two rows when a title has a "|" (a run of equal upper parts merged); returns
// the header's last row.
int WriteHeader(const TExportedColumns &columns, TExcelReport &report, const TExcelProperty &settings,
                TGridExcelResult &result)
{
    const int count = columns.Count();
    const auto title = [&columns](int c) -> const QString & {
        return columns.Column(c).Title;
    };
    bool twoRows = false;
    for (int c = 0; c < count; ++c)
        twoRows = twoRows || title(c).contains(u'|');
    // A single title with a bar gives the whole header two rows, 2 and 3, so the data starts in
    // row 4 instead of row 3.
    const int headerEnd = twoRows ? 3 : 2;
    std::vector<std::vector<QVariant>> header(std::size_t(headerEnd - 1), std::vector<QVariant>(std::size_t(count)));
    // Sheet columns (from 1) whose title has no lower part; their cells in rows 2 and 3 are
    // joined.
    TArrayOfInteger unsplit;
    QStringList spans;
    // The column (from 0) where the current run of equal upper parts began, or -1 after a title
    // without a bar.
    int spanStart = -1;
    for (int c = 0; c < count; ++c) {
        const QString &text = title(c);
        result.Characters += text.size();
        if (!twoRows) {
            header[0][std::size_t(c)] = text;
            continue;
        }
        const TSplitTitle split = SplitTitle(text);
        const bool continues =
            split.Split && c > 0 && SplitTitle(title(c - 1)).Split && SplitTitle(title(c - 1)).Upper == split.Upper;
        if (!continues) {
            // A run of one column needs no merging. With the titles "Size|m", "Size|km" and
            // "Name", the third closes the run at c = 2: 1 > 0, so sheet columns 1 to 2 of row 2
            // become one span.
            if (spanStart >= 0 && c - 1 > spanStart)
                spans.append(RowAreaAddress(2, spanStart + 1, c));
            spanStart = split.Split ? c : -1;
            // Only the first column of a run carries the upper text; the others stay empty, so
            // merging loses nothing.
            header[0][std::size_t(c)] = split.Upper;
        }
        if (split.Split)
            header[1][std::size_t(c)] = split.Lower;
        else
            unsplit.append(c + 1);
    }
    // The loop closes a run when the next title differs, so a run that reaches the last column has
    // to be closed here.
    if (twoRows && spanStart >= 0 && count - 1 > spanStart)
        spans.append(RowAreaAddress(2, spanStart + 1, count));
    report.PutArray(header, 2, 1, false, true);
    if (twoRows) {
        // Spans and unsplit columns cannot overlap, as a column with a bar goes into the first
        // list at most and one without into the second. The comma is added only when both have
        // entries.
        QString areas = spans.join(u',');
        const QString unsplitAreas = ColumnsAreaList(unsplit, 2, 3);
        if (!unsplitAreas.isEmpty())
            areas += (areas.isEmpty() ? QString() : QStringLiteral(",")) + unsplitAreas;
        report.ApplyToAreas(areas, 1, 0);
    }
    // The style values are set whatever the settings say, and CaptionMask decides which take
    // effect. FormatGroupRows and WriteFooter rely on these values still being in the report.
    report.FontBold = true;
    report.FontItalic = true;
    report.InteriorColorIndex = 35;
    report.InteriorPattern = xl::Solid;
    report.HorizontalAlignment = xl::Center;
    report.VerticalAlignment = xl::Center;
    report.FormatRange(2, 1, headerEnd, count, AlignMask | CaptionMask(settings));
    return headerEnd;
}

// A footer row is written when the grid has one and a column after the first shows a footer.
bool HasFooter(const TGridSnapshot &grid, const TExportedColumns &columns)
{
    bool hasFooter = false;
    // The first column is passed over here as in WriteFooter, so a footer in that column alone
    // makes no row. A grid with more than one footer row gets none.
    if (grid.FooterRowCount == 1)
        for (int c = 1; c < columns.Count(); ++c)
            hasFooter = hasFooter || !columns.Column(c).Footer.isEmpty();
    return hasFooter;
}

// The sheet's data rows: each record after a group row for every group value that changes with it.
struct TRowBlock
{
    // Each line is as wide as the exported columns, and its index plus the first data row gives
    // its sheet row.
    std::vector<std::vector<QVariant>> Rows;
    // Sheet rows of the first grouping level's rows, and of the deeper levels'.
    TArrayOfInteger TopGroupRows;
    TArrayOfInteger GroupRows;
    // How many records it holds.
    std::size_t Records = 0;
};

// The records that fit in `room` rows from sheet row firstData; a record that does not fit ends the block.
TRowBlock CollectRows(const TGridSnapshot &grid, const TExportedColumns &columns, const std::vector<int> &groupColumns,
                      int firstData, int room, TGridExcelResult &result)
{
    const int count = columns.Count();
    TRowBlock block;
    // The value last seen at each level. An unset entry differs from an empty string, so a first
    // record with an empty value still opens a group.
    std::vector<std::optional<QString>> previous(groupColumns.size());
    for (std::size_t r = 0; r < grid.Rows.size(); ++r) {
        const QStringList &record = grid.Rows[r];
        // Values may have fewer entries than Rows; a record beyond them is written as texts.
        const QVariantList *numbers = r < grid.Values.size() ? &grid.Values[r] : nullptr;
        // The group rows and the record's own line are gathered apart, so they enter the block
        // together or not at all.
        std::vector<std::vector<QVariant>> rows;
        for (std::size_t level = 0; level < groupColumns.size(); ++level) {
            const int index = groupColumns[level];
            const QString value = index < record.size() ? record.at(index) : QString();
            if (previous[level] && *previous[level] == value)
                continue;
            previous[level] = value;
            // A change at one level starts the deeper ones afresh: going from (A, X) to (B, X)
            // writes a row for B and another for X, although X did not change.
            for (std::size_t deeper = level + 1; deeper < previous.size(); ++deeper)
                previous[deeper].reset();
            std::vector<QVariant> line(static_cast<std::size_t>(count));
            const QString text = GridGroupText(grid.Columns[std::size_t(index)].FieldName, value);
            line[0] = text;
            result.Characters += text.size();
            // The line is counted before its row number is taken, hence the minus one below: with
            // firstData 4 and ten rows in the block, a record's first group row is 4 + 11 - 1 =
            // 14.
            rows.push_back(std::move(line));
            (level == 0 ? block.TopGroupRows : block.GroupRows)
                .append(firstData + int(block.Rows.size() + rows.size()) - 1);
        }
        std::vector<QVariant> line(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) {
            const int index = columns.Index(c);
            const QString text = index < record.size() ? CellText(record.at(index)) : QString();
            if (text.isEmpty())
                continue;
            const TFieldType type = columns.Column(c).DataType;
            // All three conditions must hold, so a text such as "***" in a number column, for
            // which the snapshot has a null, stays a text.
            const bool number = IsNumericType(type) && numbers && index < numbers->size()
                                && numbers->at(index).typeId() == QMetaType::Double;
            line[std::size_t(c)] = number ? numbers->at(index) : QVariant(text);
            // Counts the shown text even where the cell gets a number.
            result.Characters += text.size();
        }
        rows.push_back(std::move(line));
        if (block.Rows.size() + rows.size() > std::size_t(room)) {
            // The group rows of a record that does not fit go with it.
            for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
                const int row = firstData + int(block.Rows.size() + k);
                if (!block.GroupRows.isEmpty() && block.GroupRows.last() == row)
                    block.GroupRows.removeLast();
                if (!block.TopGroupRows.isEmpty() && block.TopGroupRows.last() == row)
                    block.TopGroupRows.removeLast();
            }
            // Stopping, rather than trying shorter records further down, keeps the sheet an
            // unbroken beginning of the list, so the cut records are simply the total less
            // Records.
            break;
        }
        for (auto &row : rows)
            block.Rows.push_back(std::move(row));
        ++block.Records;
    }
    return block;
}

// The data rows' alignment and number formats by column kind, then the rows themselves.
void PutRows(const TExportedColumns &columns, const TRowBlock &block, TExcelReport &report, int firstData, int lastData,
             const std::function<void(const QString &)> &progress)
{
    // Without rows lastData lies before firstData and there is no range to format, but the
    // progress step is still reported.
    if (block.Rows.empty()) {
        Step(progress, QStringLiteral("Вставка данных..."));
        return;
    }
    TArrayOfInteger numeric;
    TArrayOfInteger text;
    for (int c = 0; c < columns.Count(); ++c) {
        const TFieldType type = columns.Column(c).DataType;
        if (IsNumericType(type))
            numeric.append(c + 1);
        else if (IsTextType(type))
            text.append(c + 1);
    }
    report.HorizontalAlignment = xl::Right;
    report.VerticalAlignment = xl::Top;
    report.ApplyToAreas(ColumnsAreaList(numeric, firstData, lastData), 2,
                        fm::HorizontalAlignment | fm::VerticalAlignment);
    // Numbers keep the form the grid shows them in; only string columns are text cells.
    QMap<QString, TArrayOfInteger> formats;
    // Columns that share a format are collected under it, so two columns shown as "0.00" take one
    // call instead of two.
    for (const int column : numeric) {
        const TGridSnapshotColumn &of = columns.Column(column - 1);
        formats[of.NumberFormat.isEmpty() ? NumberFormatOf(of.DataType) : of.NumberFormat].append(column);
    }
    for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
        report.NumberFormat = it.key();
        report.ApplyToAreas(ColumnsAreaList(it.value(), firstData, lastData), 2, fm::NumberFormat);
    }
    // VerticalAlignment still holds xl::Top from above, which the mask applies to the text columns
    // too; their horizontal alignment is left alone.
    report.NumberFormat = QStringLiteral("@");
    report.ApplyToAreas(ColumnsAreaList(text, firstData, lastData), 2, fm::NumberFormat | fm::VerticalAlignment);
    Step(progress, QStringLiteral("Вставка данных..."));
    report.PutArray(block.Rows, firstData, 1, false, true);
}

// Group rows centred across the sheet, the first level's also in the caption's style.
void FormatGroupRows(const TRowBlock &block, int count, TExcelReport &report, const TExcelProperty &settings,
                     const std::function<void(const QString &)> &progress)
{
    TArrayOfInteger allGroups = block.TopGroupRows + block.GroupRows;
    // Joining the two lists puts the first level's rows before all the others, so sheet order has
    // to be restored.
    std::sort(allGroups.begin(), allGroups.end());
    if (allGroups.isEmpty()) {
        Step(progress, QString());
        return;
    }
    Step(progress, QStringLiteral("Группировка данных..."));
    report.HorizontalAlignment = xl::Center;
    // Must come after PutRows, whose formats by column cover these rows as well. The vertical
    // alignment applied here is the xl::Top left from there; only the first level is centred
    // vertically below.
    report.ApplyToAreas(RowsAreaList(allGroups, 1, count), 1 | 2, AlignMask);
    if (!block.TopGroupRows.isEmpty()) {
        report.VerticalAlignment = xl::Center;
        report.ApplyToAreas(RowsAreaList(block.TopGroupRows, 1, count), 2,
                            fm::HorizontalAlignment | fm::VerticalAlignment | CaptionMask(settings));
    }
}

// The grid's footers (the first column's left out) in sheet row `row`.
void WriteFooter(const TExportedColumns &columns, TExcelReport &report, const TExcelProperty &settings, int row)
{
    const int count = columns.Count();
    std::vector<QVariant> line(static_cast<std::size_t>(count));
    for (int c = 1; c < count; ++c) {
        const QString &text = columns.Column(c).Footer;
        // The footer goes in as the text the grid shows, so a total is not converted to a number
        // here.
        if (!text.isEmpty())
            line[std::size_t(c)] = text;
    }
    report.PutArray({line}, row, 1, false, true);
    if (CaptionMask(settings))
        report.FormatRange(row, 1, row, count, CaptionMask(settings));
}

// Columns fitted to their contents, none wider than 40.
void CapColumnWidths(TExcelReport &report, int count)
{
    // Runs before WriteTitle, so a long title in A1 does not widen the first column.
    report.AutoFitColumns(1, count);
    TArrayOfInteger widths;
    report.GetColumnsWidth(1, count, widths);
    bool capped = false;
    for (int &width : widths) {
        capped = capped || width > 40;
        // Widths of 25, 62 and 40 become -1, 40 and -1: only the column over the cap gets a new
        // width. When none is over it, the widths are not set at all.
        width = width > 40 ? 40 : -1;
    }
    if (capped)
        report.SetColumnsWidth(1, count, widths);
}

// The title centred over the columns in row 1, and every row below it up to lastRow wrapped.
void WriteTitle(TExcelReport &report, const QString &title, int count, int lastRow)
{
    report.SetCellValue(1, 1, title);
    report.HorizontalAlignment = xl::Center;
    // Formatting A1 alone is enough, as a merged area shows its top left cell.
    report.FormatRange(1, 1, 1, 1, AlignMask);
    report.MergeCells(1, 1, 1, count);
    report.WrapText = true;
    // Wrapping comes after the widths are settled, so text longer than a capped column flows onto
    // more lines.
    report.FormatRange(2, 1, std::max(2, lastRow), count, fm::WrapText);
}

// The header repeated on every page and frozen, the cursor on A2, the footer and, unless the workbook is to be a
// template, the page's fit and orientation.
void SetViewAndPage(TExcelReport &report, const TExcelProperty &settings, int headerEnd)
{
    report.SetPrintTitleRows(1, headerEnd);
    report.FreezeHeaderRows(1, headerEnd);
    report.SelectCells(QStringLiteral("A2"));
    // The setup is read first and written back whole, so the fields not touched here keep their
    // values. For a template that includes zoom and orientation.
    TExcelPageSetup page;
    report.GetPageSetup(page);
    page.RightFooter = GridExcelFooter();
    if (!settings.AsTemplate()) {
        if (settings.WidthOnePage()) {
            // Excel scales a page either by zoom or by page count, so the zoom is cleared for the
            // fit to count. The scale then follows the width unless the sheet would need more than
            // 850 pages in height.
            page.Zoom.reset();
            page.FitToPagesWide = 1;
            page.FitToPagesTall = 850;
        }
        page.Orientation = settings.Landscape() ? xl::Landscape : xl::Portrait;
    }
    report.SetPageSetup(page);
}

} // namespace

QString GridExcelFooter()
{
    // The part from the ampersand to the closing quote is Excel's footer code for font and style;
    // what follows is printed.
    return QStringLiteral("&\"Arial Cyr,Italic\"Документ Velmarod");
}

QString GridGroupText(const QString &fieldName, const QString &value)
{
    // The prefix is put on without looking at the value, so an empty road gives the prefix alone.
    if (fieldName == WayField)
        return QStringLiteral("а/д ") + value;
    // The emptiness test must precede back(). "Северный" becomes "Северный район", while a name
    // with another ending stays as it is.
    if (fieldName == RegionField && !value.isEmpty() && value.back().toLower() == u'й')
        return value + QStringLiteral(" район");
    return value;
}

std::vector<int> GridGroupColumns(const TGridSnapshot &grid, bool groupByWay, bool groupByRegion)
{
    std::vector<int> columns;
    for (std::size_t i = 0; i < grid.Columns.size(); ++i) {
        const TGridSnapshotColumn &column = grid.Columns[i];
        if (!column.Visible)
            continue;
        // The order of the result is the order of nesting: with the region column left of the road
        // column, regions are the first level and roads lie within them.
        if ((groupByWay && column.FieldName == WayField) || (groupByRegion && column.FieldName == RegionField))
            columns.push_back(int(i));
    }
    return columns;
}

TGridExcelResult ExportGridToExcel(const TGridSnapshot &grid, TExcelReport &report, const TExcelProperty &settings,
                                   const QString &title, const std::function<void(const QString &)> &progress,
                                   const std::vector<int> &groupColumns, int maxRows)
{
    TGridExcelResult result;
    // Everything below numbers its columns by this list, so it has to be settled before the header
    // is written.
    const TExportedColumns columns(grid, ExportedColumns(grid, groupColumns, result));

    Step(progress, QStringLiteral("Создание заголовков..."));
    const int headerEnd = WriteHeader(columns, report, settings, result);

    Step(progress, QStringLiteral("Подготовка данных..."));
    const bool hasFooter = HasFooter(grid, columns);
    // maxRows can lower the format's limit but not raise it.
    const int sheetRows = maxRows > 0 ? std::min(maxRows, XlsxMaxRows) : XlsxMaxRows;
    // headerEnd already includes the title's row. With maxRows 10, a one-row header and a footer,
    // 10 - 2 - 1 = 7 rows are left for records and group rows together; a tiny maxRows gives 0,
    // not a negative number.
    const int room = std::max(0, sheetRows - headerEnd - (hasFooter ? 1 : 0));
    const TRowBlock block = CollectRows(grid, columns, groupColumns, headerEnd + 1, room, result);
    result.CutRows = int(grid.Rows.size() - block.Records);
    result.LastRow = headerEnd + int(block.Rows.size());
    PutRows(columns, block, report, headerEnd + 1, result.LastRow, progress);
    FormatGroupRows(block, columns.Count(), report, settings, progress);

    // The footer takes the row kept free in room, and the raised LastRow lets WriteTitle wrap it
    // with the rest.
    if (hasFooter)
        WriteFooter(columns, report, settings, ++result.LastRow);

    Step(progress, QStringLiteral("Выравнивание колонок..."));
    CapColumnWidths(report, columns.Count());
    WriteTitle(report, title, columns.Count(), result.LastRow);

    Step(progress, QStringLiteral("Настройка параметров просмотра и печати..."));
    SetViewAndPage(report, settings, headerEnd);
    report.MarkSaved();
    return result;
}
