#include "documents/excel/grid_excel.h"

#include "framework/settings/excel_property.h"
#include "platform/office/excel_report.h"

#include <QMap>

#include <algorithm>
#include <optional>

namespace {

const QString WayField = QStringLiteral("Way_Name");
const QString RegionField = QStringLiteral("Reg_Name");

// A cell takes this much of a long text; the rest is marked cut.
constexpr int MaxCellText = 712;
constexpr int CutCellText = 709;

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
        return QStringLiteral("General");
    }
}

bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo;
}

QString CellText(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (out.size() > MaxCellText)
        out = out.left(CutCellText) + QStringLiteral("...");
    return out;
}

quint32 CaptionMask(const TExcelProperty &settings)
{
    return (settings.CaptionBold() ? fm::FontBold : 0) | (settings.CaptionItalic() ? fm::FontItalic : 0)
           | (settings.CaptionFill() ? fm::InteriorColorIndex | fm::InteriorPattern : 0);
}

constexpr quint32 AlignMask = fm::HorizontalAlignment | fm::VerticalAlignment | fm::Orientation | fm::WrapText;

void Step(const std::function<void(const QString &)> &progress, const QString &text)
{
    if (progress)
        progress(text);
}

struct TSplitTitle
{
    bool Split = false;
    QString Upper;
    QString Lower;
};

TSplitTitle SplitTitle(const QString &title)
{
    const qsizetype bar = title.indexOf(u'|');
    if (bar < 0)
        return {false, title, {}};
    return {true, title.left(bar), title.mid(bar + 1)};
}

} // namespace

QString GridExcelFooter()
{
    return QStringLiteral("&\"Arial Cyr,Italic\"Документ Velmarod");
}

QString GridGroupText(const QString &fieldName, const QString &value)
{
    if (fieldName == WayField)
        return QStringLiteral("а/д ") + value;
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
    const auto isGroup = [&groupColumns](int index) {
        return std::find(groupColumns.begin(), groupColumns.end(), index) != groupColumns.end();
    };
    std::vector<int> exported;
    for (std::size_t i = 0; i < grid.Columns.size(); ++i) {
        const TGridSnapshotColumn &column = grid.Columns[i];
        if (column.Visible && !column.Pictures && !isGroup(int(i)))
            exported.push_back(int(i));
    }
    if (exported.size() > std::size_t(XlsxMaxColumns)) {
        result.CutColumns = int(exported.size()) - XlsxMaxColumns;
        exported.resize(std::size_t(XlsxMaxColumns));
    }
    const int count = int(exported.size());
    if (count == 0)
        throw EOfficeError(QStringLiteral("В таблице нет столбцов для документа Excel."));
    result.Columns = count;
    const auto title_ = [&](int c) -> const QString & {
        return grid.Columns[std::size_t(exported[std::size_t(c)])].Title;
    };

    // ---- The header
    Step(progress, QStringLiteral("Создание заголовков..."));
    bool twoRows = false;
    for (int c = 0; c < count; ++c)
        twoRows = twoRows || title_(c).contains(u'|');
    const int headerEnd = twoRows ? 3 : 2;
    std::vector<std::vector<QVariant>> header(std::size_t(headerEnd - 1), std::vector<QVariant>(std::size_t(count)));
    TArrayOfInteger unsplit;
    QStringList spans;
    int spanStart = -1;
    for (int c = 0; c < count; ++c) {
        const QString &text = title_(c);
        result.Characters += text.size();
        if (!twoRows) {
            header[0][std::size_t(c)] = text;
            continue;
        }
        const TSplitTitle split = SplitTitle(text);
        const bool continues =
            split.Split && c > 0 && SplitTitle(title_(c - 1)).Split && SplitTitle(title_(c - 1)).Upper == split.Upper;
        if (!continues) {
            if (spanStart >= 0 && c - 1 > spanStart)
                spans.append(RowAreaAddress(2, spanStart + 1, c));
            spanStart = split.Split ? c : -1;
            header[0][std::size_t(c)] = split.Upper;
        }
        if (split.Split)
            header[1][std::size_t(c)] = split.Lower;
        else
            unsplit.append(c + 1);
    }
    if (twoRows && spanStart >= 0 && count - 1 > spanStart)
        spans.append(RowAreaAddress(2, spanStart + 1, count));
    report.PutArray(header, 2, 1, false, true);
    if (twoRows) {
        QString areas = spans.join(u',');
        const QString columns = ColumnsAreaList(unsplit, 2, 3);
        if (!columns.isEmpty())
            areas += (areas.isEmpty() ? QString() : QStringLiteral(",")) + columns;
        report.ApplyToAreas(areas, 1, 0);
    }
    report.FontBold = true;
    report.FontItalic = true;
    report.InteriorColorIndex = 35;
    report.InteriorPattern = xl::Solid;
    report.HorizontalAlignment = xl::Center;
    report.VerticalAlignment = xl::Center;
    report.FormatRange(2, 1, headerEnd, count, AlignMask | CaptionMask(settings));

    // ---- The rows
    Step(progress, QStringLiteral("Подготовка данных..."));
    bool hasFooter = false;
    if (grid.FooterRowCount == 1)
        for (int c = 1; c < count; ++c)
            hasFooter = hasFooter || !grid.Columns[std::size_t(exported[std::size_t(c)])].Footer.isEmpty();
    const int sheetRows = maxRows > 0 ? std::min(maxRows, XlsxMaxRows) : XlsxMaxRows;
    const int room = std::max(0, sheetRows - headerEnd - (hasFooter ? 1 : 0));
    const int firstData = headerEnd + 1;

    std::vector<std::vector<QVariant>> block;
    TArrayOfInteger groupRows;
    TArrayOfInteger topGroupRows;
    std::vector<std::optional<QString>> previous(groupColumns.size());
    std::size_t written = 0;
    for (std::size_t r = 0; r < grid.Rows.size(); ++r) {
        const QStringList &record = grid.Rows[r];
        const QVariantList *numbers = r < grid.Values.size() ? &grid.Values[r] : nullptr;
        std::vector<std::vector<QVariant>> rows;
        for (std::size_t level = 0; level < groupColumns.size(); ++level) {
            const int index = groupColumns[level];
            const QString value = index < record.size() ? record.at(index) : QString();
            if (previous[level] && *previous[level] == value)
                continue;
            previous[level] = value;
            for (std::size_t deeper = level + 1; deeper < previous.size(); ++deeper)
                previous[deeper].reset();
            std::vector<QVariant> line(static_cast<std::size_t>(count));
            const QString text = GridGroupText(grid.Columns[std::size_t(index)].FieldName, value);
            line[0] = text;
            result.Characters += text.size();
            rows.push_back(std::move(line));
            (level == 0 ? topGroupRows : groupRows).append(firstData + int(block.size() + rows.size()) - 1);
        }
        std::vector<QVariant> line(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) {
            const int index = exported[std::size_t(c)];
            const QString text = index < record.size() ? CellText(record.at(index)) : QString();
            if (text.isEmpty())
                continue;
            const TFieldType type = grid.Columns[std::size_t(index)].DataType;
            const bool number = IsNumericType(type) && numbers && index < numbers->size()
                                && numbers->at(index).typeId() == QMetaType::Double;
            line[std::size_t(c)] = number ? numbers->at(index) : QVariant(text);
            result.Characters += text.size();
        }
        rows.push_back(std::move(line));
        if (block.size() + rows.size() > std::size_t(room)) {
            // The group rows of a record that does not fit go with it.
            for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
                const int row = firstData + int(block.size() + k);
                if (!groupRows.isEmpty() && groupRows.last() == row)
                    groupRows.removeLast();
                if (!topGroupRows.isEmpty() && topGroupRows.last() == row)
                    topGroupRows.removeLast();
            }
            break;
        }
        for (auto &r : rows)
            block.push_back(std::move(r));
        ++written;
    }
    result.CutRows = int(grid.Rows.size() - written);
    const int lastData = headerEnd + int(block.size());

    if (!block.empty()) {
        TArrayOfInteger numeric;
        TArrayOfInteger text;
        for (int c = 0; c < count; ++c) {
            const TFieldType type = grid.Columns[std::size_t(exported[std::size_t(c)])].DataType;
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
        for (const int column : numeric) {
            const TGridSnapshotColumn &of = grid.Columns[std::size_t(exported[std::size_t(column - 1)])];
            formats[of.NumberFormat.isEmpty() ? NumberFormatOf(of.DataType) : of.NumberFormat].append(column);
        }
        for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
            report.NumberFormat = it.key();
            report.ApplyToAreas(ColumnsAreaList(it.value(), firstData, lastData), 2, fm::NumberFormat);
        }
        report.NumberFormat = QStringLiteral("@");
        report.ApplyToAreas(ColumnsAreaList(text, firstData, lastData), 2, fm::NumberFormat | fm::VerticalAlignment);
        Step(progress, QStringLiteral("Вставка данных..."));
        report.PutArray(block, firstData, 1, false, true);
    } else {
        Step(progress, QStringLiteral("Вставка данных..."));
    }
    TArrayOfInteger allGroups = topGroupRows + groupRows;
    std::sort(allGroups.begin(), allGroups.end());
    if (!allGroups.isEmpty()) {
        Step(progress, QStringLiteral("Группировка данных..."));
        report.HorizontalAlignment = xl::Center;
        report.ApplyToAreas(RowsAreaList(allGroups, 1, count), 1 | 2, AlignMask);
        if (!topGroupRows.isEmpty()) {
            report.VerticalAlignment = xl::Center;
            report.ApplyToAreas(RowsAreaList(topGroupRows, 1, count), 2,
                                fm::HorizontalAlignment | fm::VerticalAlignment | CaptionMask(settings));
        }
    } else {
        Step(progress, QString());
    }
    result.LastRow = lastData;

    // ---- The footer
    if (hasFooter) {
        std::vector<QVariant> line(static_cast<std::size_t>(count));
        for (int c = 1; c < count; ++c) {
            const QString &text = grid.Columns[std::size_t(exported[std::size_t(c)])].Footer;
            if (!text.isEmpty())
                line[std::size_t(c)] = text;
        }
        ++result.LastRow;
        report.PutArray({line}, result.LastRow, 1, false, true);
        if (CaptionMask(settings))
            report.FormatRange(result.LastRow, 1, result.LastRow, count, CaptionMask(settings));
    }

    // ---- Widths, title, view and page
    Step(progress, QStringLiteral("Выравнивание колонок..."));
    report.AutoFitColumns(1, count);
    TArrayOfInteger widths;
    report.GetColumnsWidth(1, count, widths);
    bool capped = false;
    for (int &width : widths) {
        capped = capped || width > 40;
        width = width > 40 ? 40 : -1;
    }
    if (capped)
        report.SetColumnsWidth(1, count, widths);

    report.SetCellValue(1, 1, title);
    report.HorizontalAlignment = xl::Center;
    report.FormatRange(1, 1, 1, 1, AlignMask);
    report.MergeCells(1, 1, 1, count);
    report.WrapText = true;
    report.FormatRange(2, 1, std::max(2, result.LastRow), count, fm::WrapText);

    Step(progress, QStringLiteral("Настройка параметров просмотра и печати..."));
    report.SetPrintTitleRows(1, headerEnd);
    report.FreezeHeaderRows(1, headerEnd);
    report.SelectCells(QStringLiteral("A2"));
    TExcelPageSetup page;
    report.GetPageSetup(page);
    page.RightFooter = GridExcelFooter();
    if (!settings.AsTemplate()) {
        if (settings.WidthOnePage()) {
            page.Zoom.reset();
            page.FitToPagesWide = 1;
            page.FitToPagesTall = 850;
        }
        page.Orientation = settings.Landscape() ? xl::Landscape : xl::Portrait;
    }
    report.SetPageSetup(page);
    report.MarkSaved();
    return result;
}
