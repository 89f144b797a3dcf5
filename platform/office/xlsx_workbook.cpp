/*
 * Builds Excel workbooks in memory and reads the page setup of a template's first sheet. Sheets
 * hold cells in row vectors, with formats interned in a per-sheet table and cells carrying an id;
 * coordinates are 1-based and become 0-based in WriteSheet and WriteCharts. Bytes() replays the
 * model into libxlsxwriter inside a temporary folder and reads the finished file back, and SaveAs
 * passes those bytes on. ReadTemplatePageSetup goes the other way with libzip and pugixml, filling
 * the same TXlsxPageSetup that WriteSheet consumes. Insert rows through the workbook, since the
 * sheet alone leaves chart ranges behind.
 */
#include "platform/office/xlsx_workbook.h"

#include "platform/office/private_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// The spreadsheet's default palette, index 1 first.
constexpr int Palette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Page setup keeps margins in millimetres, while both the file format and the writer use inches:
// 12.7 mm is written as 0.5.
constexpr double MmPerInch = 25.4;

[[noreturn]] void Fail(const QString &text)
{
    throw EOfficeError(text);
}

// Throws unless the 1-based position lies on the sheet. Methods that grow the grid rely on it,
// because it runs before the casts to unsigned sizes.
void CheckCell(int row, int col)
{
    if (row < 1 || row > XlsxMaxRows || col < 1 || col > XlsxMaxColumns)
        Fail(QStringLiteral("Ячейка (%1, %2) вне листа: строк не больше %3, столбцов не больше %4.")
                 .arg(row)
                 .arg(col)
                 .arg(XlsxMaxRows)
                 .arg(XlsxMaxColumns));
}

// Turns a palette index into the writer's color; an index outside 1 to 56 gives LXW_COLOR_UNSET,
// which FillLxwFormat takes as "leave the default".
lxw_color_t LxwColor(int colorIndex)
{
    const int rgb = XlsxPaletteColor(colorIndex);
    if (rgb < 0)
        return LXW_COLOR_UNSET;
    // The writer's unset color is 0 too, so plain black has to travel as its special
    // LXW_COLOR_BLACK value or it would be dropped.
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb);
}

// The line style decides first and the weight second. Dashed styles have just a normal and a
// medium form, so a dash with xl::Thick still gives LXW_BORDER_DASHED; dotted, double and slanted
// lines ignore the weight.
uint8_t LxwBorder(int lineStyle, int weight)
{
    switch (lineStyle) {
    case xl::None:
        return LXW_BORDER_NONE;
    case -4115: // dash
        return weight == xl::Medium ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case -4118: // dot
        return LXW_BORDER_DOTTED;
    case -4119: // double
        return LXW_BORDER_DOUBLE;
    case 4: // dash dot
        return weight == xl::Medium ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case 5: // dash dot dot
        return weight == xl::Medium ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case 13:
        return LXW_BORDER_SLANT_DASH_DOT;
    default:
        break;
    }
    // Reached by line styles that have no case above, which are drawn as continuous lines whose
    // thickness follows the weight; an unknown weight becomes thin.
    switch (weight) {
    case xl::Hairline:
        return LXW_BORDER_HAIR;
    case xl::Medium:
        return LXW_BORDER_MEDIUM;
    case xl::Thick:
        return LXW_BORDER_THICK;
    default:
        return LXW_BORDER_THIN;
    }
}

uint8_t LxwHorizontal(int alignment)
{
    switch (alignment) {
    case xl::Left:
        return LXW_ALIGN_LEFT;
    case xl::Center:
        return LXW_ALIGN_CENTER;
    case xl::Right:
        return LXW_ALIGN_RIGHT;
    case 5:
        return LXW_ALIGN_FILL;
    case xl::Justify:
        return LXW_ALIGN_JUSTIFY;
    case 7:
        return LXW_ALIGN_CENTER_ACROSS;
    case -4117:
        return LXW_ALIGN_DISTRIBUTED;
    default:
        return LXW_ALIGN_NONE;
    }
}

uint8_t LxwVertical(int alignment)
{
    switch (alignment) {
    case xl::Top:
        return LXW_ALIGN_VERTICAL_TOP;
    case xl::Center:
        return LXW_ALIGN_VERTICAL_CENTER;
    case xl::Justify:
        return LXW_ALIGN_VERTICAL_JUSTIFY;
    case -4117:
        return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    default:
        return LXW_ALIGN_NONE; // bottom, the file's default
    }
}

// Named orientations come first, then plain angles from -90 to 90 degrees; anything else is
// unrotated. The writer takes 270 as its code for letters stacked top to bottom, not as an angle.
int LxwRotation(int orientation)
{
    switch (orientation) {
    case xl::Horizontal:
        return 0;
    case xl::Upward:
        return 90;
    case xl::Downward:
        return -90;
    case xl::Vertical:
        return 270;
    default:
        return orientation >= -90 && orientation <= 90 ? orientation : 0;
    }
}

uint8_t LxwUnderline(int underline)
{
    switch (underline) {
    case xl::UnderlineSingle:
        return LXW_UNDERLINE_SINGLE;
    case xl::UnderlineDouble:
        return LXW_UNDERLINE_DOUBLE;
    case 4:
        return LXW_UNDERLINE_SINGLE_ACCOUNTING;
    case 5:
        return LXW_UNDERLINE_DOUBLE_ACCOUNTING;
    default:
        return LXW_UNDERLINE_NONE;
    }
}

uint8_t LxwPattern(int pattern)
{
    switch (pattern) {
    case xl::Solid:
        return LXW_PATTERN_SOLID;
    case -4125: // gray 50
        return LXW_PATTERN_MEDIUM_GRAY;
    case -4126: // gray 75
        return LXW_PATTERN_DARK_GRAY;
    case -4124: // gray 25
        return LXW_PATTERN_LIGHT_GRAY;
    case 17:
        return LXW_PATTERN_GRAY_125;
    case 18:
        return LXW_PATTERN_GRAY_0625;
    default:
        return LXW_PATTERN_NONE;
    }
}

// Copies a format into the writer's object, setting just what differs from the writer's defaults
// where a "none" or "unset" answer exists. WriteSheet calls it once for each format id it meets.
void FillLxwFormat(lxw_format *out, const TXlsxFormat &f)
{
    // One line style, weight and color serve all four sides of the cell.
    if (f.Borders) {
        format_set_border(out, LxwBorder(f.BorderLineStyle, f.BorderWeight));
        if (LxwColor(f.BorderColorIndex) != LXW_COLOR_UNSET)
            format_set_border_color(out, LxwColor(f.BorderColorIndex));
    }
    const QByteArray font = f.FontName.toUtf8();
    format_set_font_name(out, font.constData());
    format_set_font_size(out, f.FontSize);
    if (f.FontBold)
        format_set_bold(out);
    if (f.FontItalic)
        format_set_italic(out);
    if (f.FontStrikethrough)
        format_set_font_strikeout(out);
    // The two scripts exclude each other, and superscript wins when both flags are set.
    if (f.FontSuperscript)
        format_set_font_script(out, LXW_FONT_SUPERSCRIPT);
    else if (f.FontSubscript)
        format_set_font_script(out, LXW_FONT_SUBSCRIPT);
    if (LxwUnderline(f.FontUnderline) != LXW_UNDERLINE_NONE)
        format_set_underline(out, LxwUnderline(f.FontUnderline));
    if (LxwColor(f.FontColorIndex) != LXW_COLOR_UNSET)
        format_set_font_color(out, LxwColor(f.FontColorIndex));
    if (LxwHorizontal(f.HorizontalAlignment) != LXW_ALIGN_NONE)
        format_set_align(out, LxwHorizontal(f.HorizontalAlignment));
    // The writer tells horizontal from vertical alignments by the constant itself, so this second
    // call does not overwrite the first.
    if (LxwVertical(f.VerticalAlignment) != LXW_ALIGN_NONE)
        format_set_align(out, LxwVertical(f.VerticalAlignment));
    if (LxwRotation(f.Orientation) != 0)
        format_set_rotation(out, int16_t(LxwRotation(f.Orientation)));
    if (f.WrapText)
        format_set_text_wrap(out);
    if (f.ShrinkToFit)
        format_set_shrink(out);
    const uint8_t pattern = LxwPattern(f.InteriorPattern);
    // A solid fill needs one color, given as the background; the writer moves it to the foreground
    // slot that the file format uses for solid fills. Other patterns take two: the interior color
    // behind and the pattern color for the dots or lines.
    if (pattern == LXW_PATTERN_SOLID) {
        format_set_pattern(out, pattern);
        if (LxwColor(f.InteriorColorIndex) != LXW_COLOR_UNSET)
            format_set_bg_color(out, LxwColor(f.InteriorColorIndex));
    } else if (pattern != LXW_PATTERN_NONE) {
        format_set_pattern(out, pattern);
        if (LxwColor(f.InteriorColorIndex) != LXW_COLOR_UNSET)
            format_set_bg_color(out, LxwColor(f.InteriorColorIndex));
        if (LxwColor(f.InteriorPatternColorIndex) != LXW_COLOR_UNSET)
            format_set_fg_color(out, LxwColor(f.InteriorPatternColorIndex));
    }
    // "General" is the writer's own default, so it needs no entry.
    if (f.NumberFormat != QStringLiteral("General")) {
        const QByteArray number = f.NumberFormat.toUtf8();
        format_set_num_format(out, number.constData());
    }
}

// Decides what SetValue stores as a double. Booleans and dates are not in the list, so they end up
// as text.
bool IsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Turns a writer error code into an exception; "what" names the step in the message.
void Check(lxw_error error, const QString &what)
{
    if (error != LXW_NO_ERROR)
        Fail(QStringLiteral("Документ Excel не сформирован (%1): %2.")
                 .arg(what, QString::fromUtf8(lxw_strerror(error))));
}

} // namespace

// Returns 0xRRGGBB, or -1 for an index outside the palette. Index 3 reads Palette[2], 0xFF0000.
int XlsxPaletteColor(int colorIndex)
{
    if (colorIndex < 1 || colorIndex > 56)
        return -1;
    return Palette[colorIndex - 1];
}

// Intern looks formats up by this hash. Equal formats must hash alike, so a field added here has
// to count in the equality of TXlsxFormat as well.
size_t qHash(const TXlsxFormat &f, size_t seed)
{
    return qHashMulti(seed, f.Borders, f.BorderLineStyle, f.BorderWeight, f.BorderColorIndex, f.FontName, f.FontSize,
                      f.FontBold, f.FontItalic, f.FontStrikethrough, f.FontSubscript, f.FontSuperscript,
                      f.FontUnderline, f.FontColorIndex, f.HorizontalAlignment, f.VerticalAlignment, f.Orientation,
                      f.WrapText, f.ShrinkToFit, f.InteriorColorIndex, f.InteriorPattern, f.InteriorPatternColorIndex,
                      f.NumberFormat);
}

// Accepts any two opposite corners: (5, 1) and (2, 3) give rows 2 to 5 and columns 1 to 3.
TXlsxRange TXlsxRange::Ordered(int row1, int col1, int row2, int col2)
{
    return {std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2)};
}

// ---- TXlsxSheet

TXlsxSheet::TXlsxSheet(const QString &name)
    : m_name(name)
{}

// Returns the cell, growing the grid to reach it. CellFor(3, 2) on an empty sheet makes three
// rows, of which the first two hold no cells and the third holds two. Use the pointer at once,
// because later growth of the row can move its cells.
TXlsxSheet::TCell *TXlsxSheet::CellFor(int row, int col)
{
    CheckCell(row, col);
    if (m_rows.size() < std::size_t(row))
        m_rows.resize(std::size_t(row));
    auto &cells = m_rows[std::size_t(row - 1)];
    if (cells.size() < std::size_t(col))
        cells.resize(std::size_t(col));
    return &cells[std::size_t(col - 1)];
}

// Looks a cell up without growing the grid; a position that was never reached, or is off the
// sheet, gives nullptr.
const TXlsxSheet::TCell *TXlsxSheet::FindCell(int row, int col) const
{
    if (row < 1 || col < 1 || std::size_t(row) > m_rows.size())
        return nullptr;
    const auto &cells = m_rows[std::size_t(row - 1)];
    return std::size_t(col) <= cells.size() ? &cells[std::size_t(col - 1)] : nullptr;
}

// Reduces a value to one of three forms: an invalid QVariant for empty, a double for numbers, a
// QString for the rest. WriteSheet and AutoFitColumns choose their path by testing for Double, so
// no other numeric type may be stored. Integers are exact up to 2^53.
void TXlsxSheet::SetValue(int row, int col, const QVariant &value)
{
    TCell *cell = CellFor(row, col);
    // Clearing keeps the cell and its format; the value alone goes.
    if (!value.isValid() || value.isNull())
        cell->Value = QVariant();
    else if (IsNumber(value))
        cell->Value = value.toDouble();
    else
        cell->Value = value.toString();
}

QVariant TXlsxSheet::Value(int row, int col) const
{
    const TCell *cell = FindCell(row, col);
    return cell ? cell->Value : QVariant();
}

QString TXlsxSheet::Text(int row, int col) const
{
    return Value(row, col).toString();
}

int TXlsxSheet::FormatIdOf(int row, int col) const
{
    const TCell *cell = FindCell(row, col);
    return cell ? cell->FormatId : 0;
}

void TXlsxSheet::SetFormatId(int row, int col, int id)
{
    // A cell that does not exist already reads as format 0, so creating one would just enlarge the
    // grid and push out LastRow and LastColumn.
    if (id == 0 && !FindCell(row, col))
        return;
    CellFor(row, col)->FormatId = id;
}

// Gives equal formats one shared id, which is the format's position in m_formats. Cells hold these
// ids, so entries must not be removed or reordered.
int TXlsxSheet::Intern(const TXlsxFormat &format)
{
    const auto found = m_formatIds.constFind(format);
    if (found != m_formatIds.constEnd())
        return *found;
    const int id = int(m_formats.size());
    m_formats.push_back(format);
    m_formatIds.insert(format, id);
    return id;
}

// Cells that do not exist use entry 0, so the table must hold at least that one. The reference
// points into the table and may dangle once Intern adds a format, so copy it before changing
// formats.
const TXlsxFormat &TXlsxSheet::Format(int row, int col) const
{
    return m_formats[std::size_t(FormatIdOf(row, col))];
}

void TXlsxSheet::SetFormat(int row, int col, const TXlsxFormat &format)
{
    // Checked here as well because SetFormatId returns early for id 0, and before Intern so that a
    // bad position adds nothing to the table.
    CheckCell(row, col);
    SetFormatId(row, col, Intern(format));
}

void TXlsxSheet::Merge(const TXlsxRange &range)
{
    CheckCell(range.Row1, range.Col1);
    CheckCell(range.Row2, range.Col2);
    TXlsxRange area = range;
    // Overlapped areas join the new one, as the spreadsheet does, so no two areas overlap in the file.
    for (bool grown = true; grown;) {
        // Each pass absorbs at most one area and then starts over, since the erase ends the
        // iterators and the larger area may now touch ones already passed. With (1,1)-(2,2) and
        // (3,3)-(4,4) stored, merging (2,2)-(3,3) grows to (1,1)-(3,3), then to (1,1)-(4,4). The
        // list shrinks on each restart, so the loop ends.
        grown = false;
        for (auto it = m_merges.begin(); it != m_merges.end(); ++it) {
            if (!it->Intersects(area))
                continue;
            area = TXlsxRange::Ordered(std::min(area.Row1, it->Row1), std::min(area.Col1, it->Col1),
                                       std::max(area.Row2, it->Row2), std::max(area.Col2, it->Col2));
            m_merges.erase(it);
            grown = true;
            break;
        }
    }
    // A single cell is not a merged area, and the writer refuses to merge one.
    if (area.Row1 == area.Row2 && area.Col1 == area.Col2)
        return;
    m_merges.push_back(area);
}

// At most one area can match, because Merge keeps them from overlapping.
std::optional<TXlsxRange> TXlsxSheet::MergeAt(int row, int col) const
{
    for (const TXlsxRange &area : m_merges)
        if (area.Contains(row, col))
            return area;
    return std::nullopt;
}

// Inserts empty rows before the given row and moves merged areas, print titles and the active cell
// with the content. Chart ranges are moved by TXlsxWorkbook::InsertRows.
void TXlsxSheet::InsertRows(int row, int count)
{
    if (count <= 0)
        return;
    CheckCell(row, 1);
    // Tested before anything moves, so a refused insert leaves the sheet as it was. LastRow counts
    // merged areas too, which keeps them inside the sheet after the shift.
    if (LastRow() + count > XlsxMaxRows)
        Fail(QStringLiteral("На листе не больше %1 строк.").arg(XlsxMaxRows));
    // Below the stored rows there is nothing to push down, but the areas and settings that follow
    // may still lie there.
    if (std::size_t(row) <= m_rows.size())
        m_rows.insert(m_rows.begin() + (row - 1), std::size_t(count), {});
    for (TXlsxRange &area : m_merges) {
        // An area starting at or below the insertion moves whole; one that straddles it grows.
        // With 2 rows inserted at 5, rows 5-6 become 7-8, rows 3-6 become 3-8, and rows 3-4 stay.
        if (area.Row1 >= row) {
            area.Row1 += count;
            area.Row2 += count;
        } else if (area.Row2 >= row) {
            area.Row2 += count;
        }
    }
    // Print titles follow the same move-or-grow rule. Unset titles, with rows below 1, are left
    // alone because row is at least 1 here.
    if (m_titleFirst >= row) {
        m_titleFirst += count;
        m_titleLast += count;
    } else if (m_titleLast >= row) {
        m_titleLast += count;
    }
    if (m_activeRow >= row)
        m_activeRow += count;
}

// A negative entry means "no width set" and falls back to the writer's default, as does a column
// beyond the list. Zero is a real width.
double TXlsxSheet::ColumnWidth(int col) const
{
    if (col >= 1 && std::size_t(col) <= m_widths.size() && m_widths[std::size_t(col - 1)] >= 0)
        return m_widths[std::size_t(col - 1)];
    return LXW_DEF_COL_WIDTH;
}

void TXlsxSheet::SetColumnWidth(int col, double width)
{
    CheckCell(1, col);
    // Columns skipped over are filled with -1, so that setting column 5 does not give columns 1 to
    // 4 a width of their own.
    if (m_widths.size() < std::size_t(col))
        m_widths.resize(std::size_t(col), -1);
    m_widths[std::size_t(col - 1)] = std::clamp(width, 0.0, 255.0);
}

// Estimates widths from text length rather than font metrics, and does not apply number formats.
// Columns are 1-based and may come in either order.
void TXlsxSheet::AutoFitColumns(int firstCol, int lastCol)
{
    if (firstCol > lastCol)
        std::swap(firstCol, lastCol);
    // -1 marks a column in which no usable cell was found; such a column keeps its present width
    // at the end.
    std::vector<double> fit(std::size_t(lastCol - firstCol + 1), -1);
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const auto &cells = m_rows[r];
        for (int col = firstCol; col <= lastCol && std::size_t(col) <= cells.size(); ++col) {
            const TCell &cell = cells[std::size_t(col - 1)];
            // The text of a merged area can spread over several columns, so it must not widen a
            // single one.
            if (!cell.Value.isValid() || MergeAt(int(r) + 1, col))
                continue;
            // QString::number keeps six significant digits, so 1234567 is measured as
            // "1.23457e+06", 11 characters.
            const QString text = cell.Value.typeId() == QMetaType::Double ? QString::number(cell.Value.toDouble())
                                                                          : cell.Value.toString();
            // The longest line counts, not the whole text, since line breaks stack the lines in
            // the cell. Five characters in bold at size 10 give 5 * 10 / 10 * 1.1 + 1 = 6.5.
            qsizetype longest = 0;
            for (const QStringView line : QStringView(text).split(u'\n'))
                longest = std::max(longest, line.size());
            const TXlsxFormat &format = m_formats[std::size_t(cell.FormatId)];
            // Characters of the default font's digit width, a little wider in bold, plus the cell's margins.
            const double width = double(longest) * format.FontSize / 10.0 * (format.FontBold ? 1.1 : 1.0) + 1.0;
            double &best = fit[std::size_t(col - firstCol)];
            best = std::max(best, width);
        }
    }
    for (int col = firstCol; col <= lastCol; ++col)
        if (fit[std::size_t(col - firstCol)] >= 0)
            SetColumnWidth(col, fit[std::size_t(col - firstCol)]);
}

// topRow is the first row shown in the frozen part and rows is how many follow from it; 0 rows
// means no freezing. WriteSheet adds the two to find the split.
void TXlsxSheet::FreezeRows(int topRow, int rows)
{
    m_frozenTop = std::max(1, topRow);
    m_frozenRows = std::max(0, rows);
}

void TXlsxSheet::SetPrintTitleRows(int first, int last)
{
    m_titleFirst = std::min(first, last);
    m_titleLast = std::max(first, last);
}

void TXlsxSheet::SetActiveCell(int row, int col)
{
    CheckCell(row, col);
    m_activeRow = row;
    m_activeCol = col;
}

// Counts rows that hold any cell object, even one whose value was cleared, and rows reached by a
// merged area alone. An empty sheet gives 0.
int TXlsxSheet::LastRow() const
{
    int last = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (!m_rows[r].empty())
            last = int(r) + 1;
    for (const TXlsxRange &area : m_merges)
        last = std::max(last, area.Row2);
    return last;
}

int TXlsxSheet::LastColumn() const
{
    int last = 0;
    for (const auto &cells : m_rows)
        last = std::max(last, int(cells.size()));
    for (const TXlsxRange &area : m_merges)
        last = std::max(last, area.Col2);
    return last;
}

// ---- TXlsxWorkbook

TXlsxWorkbook::TXlsxWorkbook() = default;
TXlsxWorkbook::~TXlsxWorkbook() = default;

// The workbook owns the sheet through a unique_ptr, so the returned pointer stays good when more
// sheets are added.
TXlsxSheet *TXlsxWorkbook::AddSheet(const QString &name)
{
    m_sheets.push_back(std::make_unique<TXlsxSheet>(name));
    return m_sheets.back().get();
}

// Takes a 1-based index and throws when there is no such sheet, so callers need no null test.
TXlsxSheet *TXlsxWorkbook::Sheet(int index) const
{
    if (index < 1 || index > SheetCount())
        Fail(QStringLiteral("В книге нет листа %1.").arg(index));
    return m_sheets[std::size_t(index - 1)].get();
}

TXlsxSheet *TXlsxWorkbook::ActiveSheet() const
{
    return Sheet(m_active);
}

void TXlsxWorkbook::SetActiveSheet(int index)
{
    // Called for its range check alone: a bad index throws before m_active changes.
    Sheet(index);
    m_active = index;
}

// Inserts rows in one sheet and then moves the chart ranges that read from it. The sheet goes
// first because it may throw, and then no chart has been touched.
void TXlsxWorkbook::InsertRows(int sheet, int row, int count)
{
    Sheet(sheet)->InsertRows(row, count);
    if (count <= 0)
        return;
    const auto shift = [row, count](TXlsxRange &range) {
        if (range.Row1 >= row) {
            range.Row1 += count;
            range.Row2 += count;
        } else if (range.Row2 >= row) {
            range.Row2 += count;
        }
    };
    // Charts on other sheets can plot this sheet's data, so the search covers the whole book and
    // matches on the series' source sheet.
    for (const auto &each : m_sheets)
        for (TXlsxChart &chart : each->Charts)
            for (TXlsxChartSeries &series : chart.Series)
                if (series.Sheet == sheet) {
                    shift(series.XValues);
                    shift(series.YValues);
                }
}

namespace {

// Quotes are added even where not needed, and an apostrophe inside the name is doubled: O'K
// becomes 'O''K'.
QString QuotedSheetName(const QString &name)
{
    return u'\'' + QString(name).replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'';
}

// Builds an absolute reference such as ='Data'!$A$2:$A$10, the form in which the writer takes
// series data.
QByteArray RangeFormula(const QString &sheetName, const TXlsxRange &range)
{
    const auto cell = [](int row, int col) {
        QString letters;
        // Column letters have no zero digit, hence the n - 1 at each step. For 28: 27 % 26 = 1
        // gives B, then n = 27 / 26 = 1 gives A in front, so the result is AB.
        for (int n = col; n > 0; n = (n - 1) / 26)
            letters.prepend(QChar(u'A' + (n - 1) % 26));
        return QStringLiteral("$%1$%2").arg(letters).arg(row);
    };
    return (u'=' + QuotedSheetName(sheetName) + u'!' + cell(range.Row1, range.Col1) + u':'
            + cell(range.Row2, range.Col2))
        .toUtf8();
}

// Adds the sheet's charts as scatter plots with straight lines. sheetNames must be in workbook
// order and already shortened as in the file, because the series look their source sheet up by
// index there.
void WriteCharts(lxw_workbook *book, lxw_worksheet *ws, const TXlsxSheet &sheet, const QStringList &sheetNames)
{
    for (const TXlsxChart &spec : sheet.Charts) {
        lxw_chart *chart = workbook_add_chart(book, LXW_CHART_SCATTER_STRAIGHT);
        if (!chart)
            Fail(QStringLiteral("Документ Excel не сформирован: диаграмма не создается."));
        for (const TXlsxChartSeries &series : spec.Series) {
            if (series.Sheet < 1 || series.Sheet > sheetNames.size())
                Fail(QStringLiteral("В книге нет листа %1 для диаграммы.").arg(series.Sheet));
            const QString &name = sheetNames.at(series.Sheet - 1);
            const QByteArray x = RangeFormula(name, series.XValues);
            const QByteArray y = RangeFormula(name, series.YValues);
            lxw_chart_series *out = chart_add_series(chart, x.constData(), y.constData());
            if (out && !series.Name.isEmpty()) {
                const QByteArray title = series.Name.toUtf8();
                chart_series_set_name(out, title.constData());
            }
        }
        const QByteArray title = spec.Title.toUtf8();
        if (!title.isEmpty())
            chart_title_set_name(chart, title.constData());
        const QByteArray xTitle = spec.XTitle.toUtf8();
        if (!xTitle.isEmpty())
            chart_axis_set_name(chart->x_axis, xTitle.constData());
        const QByteArray yTitle = spec.YTitle.toUtf8();
        if (!yTitle.isEmpty())
            chart_axis_set_name(chart->y_axis, yTitle.constData());
        if (spec.XMinimum)
            chart_axis_set_min(chart->x_axis, *spec.XMinimum);
        if (spec.XMaximum)
            chart_axis_set_max(chart->x_axis, *spec.XMaximum);
        // The spreadsheet refuses a unit of 0.
        if (spec.XMajorUnit && *spec.XMajorUnit > 0)
            chart_axis_set_major_unit(chart->x_axis, *spec.XMajorUnit);
        if (spec.XMinorUnit && *spec.XMinorUnit > 0)
            chart_axis_set_minor_unit(chart->x_axis, *spec.XMinorUnit);
        if (spec.XReversed)
            chart_axis_set_reverse(chart->x_axis);
        // The writer's charts are 480 by 288 pixels before scaling.
        lxw_chart_options options = {};
        // A chart 960 wide gets a scale of 2.0; a size of 0 or less keeps the writer's own.
        options.x_scale = spec.Width > 0 ? spec.Width / 480.0 : 1.0;
        options.y_scale = spec.Height > 0 ? spec.Height / 288.0 : 1.0;
        Check(worksheet_insert_chart_opt(ws, lxw_row_t(spec.Row - 1), lxw_col_t(spec.Col - 1), chart, &options),
              QStringLiteral("диаграмма"));
    }
}

void WriteSheet(lxw_workbook *book, lxw_worksheet *ws, const TXlsxSheet &sheet)
{
    const std::vector<TXlsxFormat> &formats = sheet.FormatTable();
    // One slot for each format id, filled on first use, so cells sharing an id share one writer
    // format and unused formats are not created. The writer's workbook owns the objects.
    std::vector<lxw_format *> made(formats.size(), nullptr);
    const auto formatOf = [&](int id) -> lxw_format * {
        // Id 0 is passed as "no format", which leaves the cell with the book's default style.
        if (id <= 0)
            return nullptr;
        lxw_format *&out = made[std::size_t(id)];
        if (!out) {
            out = workbook_add_format(book);
            FillLxwFormat(out, formats[std::size_t(id)]);
        }
        return out;
    };
    for (int c = 1; c <= sheet.WidthCount(); ++c)
        if (sheet.HasWidth(c))
            Check(worksheet_set_column(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), sheet.ColumnWidth(c), nullptr),
                  QStringLiteral("ширина"));
    // Merged areas first: the writer fills them with blanks, which the cells below then replace.
    for (const TXlsxRange &area : sheet.Merges()) {
        // The area takes the format of its top-left cell. Other cells in it that have a format or
        // value of their own overwrite their part in the cell pass.
        Check(worksheet_merge_range(ws, lxw_row_t(area.Row1 - 1), lxw_col_t(area.Col1 - 1), lxw_row_t(area.Row2 - 1),
                                    lxw_col_t(area.Col2 - 1), "", formatOf(sheet.FormatId(area.Row1, area.Col1))),
              QStringLiteral("объединение ячеек"));
    }
    sheet.ForEachCell([&](int row, int col, const QVariant &value, int id) {
        lxw_format *format = formatOf(id);
        const auto r = lxw_row_t(row - 1);
        const auto c = lxw_col_t(col - 1);
        lxw_error error = LXW_NO_ERROR;
        if (value.typeId() == QMetaType::Double) {
            error = worksheet_write_number(ws, r, c, value.toDouble(), format);
        } else if (value.isValid()) {
            const QByteArray text = value.toString().toUtf8();
            // An empty string becomes a blank cell, which the writer keeps just when it has a
            // format.
            error = text.isEmpty() ? worksheet_write_blank(ws, r, c, format)
                                   : worksheet_write_string(ws, r, c, text.constData(), format);
        } else if (format) {
            // A cell with neither value nor format is not written at all.
            error = worksheet_write_blank(ws, r, c, format);
        }
        Check(error, QStringLiteral("ячейка %1:%2").arg(row).arg(col));
    });
    // The writer wants the 0-based first row below the split. Top row 5 with 2 frozen rows gives 5
    // - 1 + 2 = 6, so rows 1 to 6 stay put and row 7 scrolls.
    if (sheet.FrozenRows() > 0)
        worksheet_freeze_panes(ws, lxw_row_t(sheet.FrozenTopRow() - 1 + sheet.FrozenRows()), 0);
    if (sheet.PrintTitleFirst() > 0)
        Check(worksheet_repeat_rows(ws, lxw_row_t(sheet.PrintTitleFirst() - 1), lxw_row_t(sheet.PrintTitleLast() - 1)),
              QStringLiteral("строки заголовка"));
    worksheet_set_selection(ws, lxw_row_t(sheet.ActiveRow() - 1), lxw_col_t(sheet.ActiveCol() - 1),
                            lxw_row_t(sheet.ActiveRow() - 1), lxw_col_t(sheet.ActiveCol() - 1));

    const TXlsxPageSetup &page = sheet.PageSetup;
    worksheet_set_margins(ws, page.LeftMargin / MmPerInch, page.RightMargin / MmPerInch, page.TopMargin / MmPerInch,
                          page.BottomMargin / MmPerInch);
    const QByteArray header = JoinHeaderFooter(page.LeftHeader, page.CenterHeader, page.RightHeader).toUtf8();
    const QByteArray footer = JoinHeaderFooter(page.LeftFooter, page.CenterFooter, page.RightFooter).toUtf8();
    lxw_header_footer_options headerOptions = {};
    headerOptions.margin = page.HeaderMargin / MmPerInch;
    lxw_header_footer_options footerOptions = {};
    footerOptions.margin = page.FooterMargin / MmPerInch;
    // Excel limits a header or footer to 255 characters with its codes counted, so an overlong
    // text is refused here and ends in an exception.
    Check(worksheet_set_header_opt(ws, header.constData(), &headerOptions), QStringLiteral("верхний колонтитул"));
    Check(worksheet_set_footer_opt(ws, footer.constData(), &footerOptions), QStringLiteral("нижний колонтитул"));
    if (page.Orientation == xl::Landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    worksheet_set_paper(ws, uint8_t(std::clamp(page.PaperSize, 0, 255)));
    // The test is for presence, not value, so an explicit 0 still selects fitting; 0, also used
    // for a missing side, means as many pages as needed. Fitting and zoom exclude each other, and
    // fitting wins.
    if (page.FitToPagesWide || page.FitToPagesTall)
        worksheet_fit_to_pages(ws, uint16_t(std::clamp(page.FitToPagesWide.value_or(0), 0, 32767)),
                               uint16_t(std::clamp(page.FitToPagesTall.value_or(0), 0, 32767)));
    else if (page.Zoom)
        worksheet_set_print_scale(ws, uint16_t(std::clamp(*page.Zoom, 10, 400)));
    if (page.FirstPageNumber > 0)
        worksheet_set_start_page(ws, uint16_t(std::min(page.FirstPageNumber, 65535)));
    if (page.Order == 2)
        worksheet_print_across(ws);
    if (page.CenterHorizontally)
        worksheet_center_horizontally(ws);
    if (page.CenterVertically)
        worksheet_center_vertically(ws);
    // Gridlines remain on screen either way; the setting affects printing alone.
    worksheet_gridlines(ws, page.PrintGridlines ? LXW_SHOW_ALL_GRIDLINES : LXW_SHOW_SCREEN_GRIDLINES);
    if (page.PrintHeadings)
        worksheet_print_row_col_headers(ws);
}

} // namespace

QByteArray TXlsxWorkbook::Bytes() const
{
    // The writer needs a file name; a folder of our own keeps it and its scratch files from other users.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        Fail(QStringLiteral("Документ Excel не сформирован: не создается временная папка (%1).")
                 .arg(scratch.errorString()));
    const QByteArray dir = QFile::encodeName(scratch.path());
    const QByteArray file = QFile::encodeName(scratch.filePath(QStringLiteral("book.xlsx")));
    lxw_workbook_options options = {};
    // The option is a plain char * in the C struct, hence the cast; dir is a named variable so
    // that the pointer outlives the calls below.
    options.tmpdir = const_cast<char *>(dir.constData());
    // Allows the archive or a part in it to exceed 4 GB.
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(file.constData(), &options);
    if (!book)
        Fail(QStringLiteral("Документ Excel не сформирован: книга не создается."));
    // Collected before any sheet is written, because a chart may refer to a later sheet. Names are
    // cut to Excel's limit of 31 characters in the same way as below, or the formulas would point
    // to sheets that do not exist.
    QStringList names;
    for (const auto &sheet : m_sheets)
        names.append(sheet->Name().left(31));
    try {
        for (const auto &sheet : m_sheets) {
            const QByteArray name = sheet->Name().left(31).toUtf8();
            // With a null name the writer makes up its default one, such as Sheet1.
            lxw_worksheet *ws = workbook_add_worksheet(book, name.isEmpty() ? nullptr : name.constData());
            if (!ws)
                Fail(QStringLiteral("Документ Excel не сформирован: лист \"%1\" не создается.").arg(sheet->Name()));
            WriteSheet(book, ws, *sheet);
            WriteCharts(book, ws, *sheet, names);
            // The active sheet is shown even if marked hidden, since Excel cannot open a book on a
            // hidden sheet.
            if (sheet.get() == ActiveSheet()) {
                worksheet_activate(ws);
                worksheet_set_first_sheet(ws);
            } else if (sheet->Hidden()) {
                worksheet_hide(ws);
            }
        }
    } catch (...) {
        // Closing is also what frees the book, so it has to run on failure too. Its result is
        // ignored so that the first error reaches the caller.
        workbook_close(book);
        throw;
    }
    // The file is put together here, not during the calls above, so many write errors surface at
    // this point.
    Check(workbook_close(book), QStringLiteral("запись книги"));
    // Declared after scratch and therefore destroyed before it: the file is closed by the time the
    // folder is removed.
    QFile made(QFile::decodeName(file));
    if (!made.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Документ Excel не сформирован: %1.").arg(made.errorString()));
    return made.readAll();
}

// Builds the whole document first, so a failure in Bytes() happens before the target path is
// touched. Errors of type Exception from the file step are rewrapped with the same message as
// EOfficeError.
void TXlsxWorkbook::SaveAs(const QString &path) const
{
    const QByteArray bytes = Bytes();
    try {
        ReplaceDocumentFile(path, bytes);
    } catch (const EOfficeError &) {
        throw;
    } catch (const Exception &error) {
        throw EOfficeError(error.Message());
    }
}

// ---- Headers and footers

QString JoinHeaderFooter(const QString &left, const QString &center, const QString &right)
{
    // Empty sections leave no code behind: left "A" and right "B" give "&LA&RB", and three empty
    // parts give an empty string.
    QString text;
    if (!left.isEmpty())
        text += QStringLiteral("&L") + left;
    if (!center.isEmpty())
        text += QStringLiteral("&C") + center;
    if (!right.isEmpty())
        text += QStringLiteral("&R") + right;
    return text;
}

// Reverses JoinHeaderFooter. "Title&LA&&L&RPage &P" gives left "A&&L", center "Title" and right
// "Page &P". Section codes match in either case, and a section that appears twice is joined
// together. The three outputs must not be null.
void SplitHeaderFooter(const QString &text, QString *left, QString *center, QString *right)
{
    QString parts[3];
    int current = 1; // text before any section code is centred
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size()) {
            const QChar code = text.at(i + 1).toUpper();
            if (code == u'L' || code == u'C' || code == u'R') {
                current = code == u'L' ? 0 : code == u'C' ? 1 : 2;
                ++i;
                continue;
            }
            // Other codes are copied as a pair, so the second character is not examined again.
            // Without this, the second ampersand of "&&L" would start a left section.
            parts[current] += text.at(i);
            parts[current] += text.at(++i);
            continue;
        }
        parts[current] += text.at(i);
    }
    *left = parts[0];
    *center = parts[1];
    *right = parts[2];
}

// ---- The template's first sheet

namespace {

// Reads one archive member whole. A missing member, an unknown size, more than 64 MiB unpacked or
// a short read all give an empty array, so callers see one kind of failure. The size is tested
// before memory is taken for it.
QByteArray ZipEntry(zip_t *archive, const QString &name)
{
    const QByteArray key = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, key.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size > 64u << 20)
        return {};
    zip_file_t *file = zip_fopen(archive, key.constData(), 0);
    if (!file)
        return {};
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    return read == zip_int64_t(stat.size) ? bytes : QByteArray();
}

// Turns a relationship target into an archive name, which has no leading slash.
// "worksheets/sheet1.xml" under "xl" gives "xl/worksheets/sheet1.xml", and
// "/xl/worksheets/sheet1.xml" gives the same.
QString ResolvePart(const QString &base, const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(base + u'/' + target);
}

// XML booleans may be written as 1 or true. A missing attribute reads as an empty string and so
// counts as false.
bool Truthy(const pugi::xml_attribute &attribute)
{
    const QString value = QString::fromUtf8(attribute.value());
    return value == QStringLiteral("1") || value == QStringLiteral("true");
}

} // namespace

// Finds the first sheet through the workbook part and its relationships, then overlays what that
// sheet states on the defaults of TXlsxPageSetup. Throws EOfficeError if the file or the sheet
// cannot be read.
TXlsxPageSetup ReadTemplatePageSetup(const QString &path)
{
    const auto bad = [&path](const QString &why) -> EOfficeError {
        return EOfficeError(QStringLiteral("Шаблон \"%1\" не читается: %2.").arg(QDir::toNativeSeparators(path), why));
    };
    if (!QFileInfo(path).isFile())
        throw bad(QStringLiteral("файла нет"));
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        throw bad(QStringLiteral("это не книга Excel в формате xlsx/xltx"));
    const QByteArray workbookXml = ZipEntry(archive, QStringLiteral("xl/workbook.xml"));
    const QByteArray relsXml = ZipEntry(archive, QStringLiteral("xl/_rels/workbook.xml.rels"));
    pugi::xml_document workbook;
    pugi::xml_document rels;
    QString sheetPart;
    // An empty or broken part fails to parse and leaves sheetPart empty, which the test after
    // closing the archive reports.
    if (workbook.load_buffer(workbookXml.constData(), std::size_t(workbookXml.size()))
        && rels.load_buffer(relsXml.constData(), std::size_t(relsXml.size()))) {
        // The first sheet element is the first tab; its part can have any file name, so it has to
        // be looked up by relationship id.
        const pugi::xml_node sheet = workbook.child("workbook").child("sheets").child("sheet");
        const char *id = sheet.attribute("r:id").value();
        for (const pugi::xml_node rel : rels.child("Relationships").children("Relationship"))
            if (std::strcmp(rel.attribute("Id").value(), id) == 0 && *id)
                sheetPart = ResolvePart(QStringLiteral("xl"), QString::fromUtf8(rel.attribute("Target").value()));
    }
    const QByteArray sheetXml = sheetPart.isEmpty() ? QByteArray() : ZipEntry(archive, sheetPart);
    // Closed before the next throw, so no path leaks the archive; the XML has already been copied
    // into byte arrays.
    zip_close(archive);
    pugi::xml_document doc;
    if (sheetXml.isEmpty() || !doc.load_buffer(sheetXml.constData(), std::size_t(sheetXml.size())))
        throw bad(QStringLiteral("в книге нет первого листа"));

    TXlsxPageSetup setup;
    const pugi::xml_node ws = doc.child("worksheet");
    if (const pugi::xml_node margins = ws.child("pageMargins")) {
        // Converts inches to millimetres; an attribute that is absent keeps the default already in
        // setup.
        const auto mm = [&margins](const char *name, double fallback) {
            const pugi::xml_attribute a = margins.attribute(name);
            return a ? a.as_double() * MmPerInch : fallback;
        };
        setup.LeftMargin = mm("left", setup.LeftMargin);
        setup.RightMargin = mm("right", setup.RightMargin);
        setup.TopMargin = mm("top", setup.TopMargin);
        setup.BottomMargin = mm("bottom", setup.BottomMargin);
        setup.HeaderMargin = mm("header", setup.HeaderMargin);
        setup.FooterMargin = mm("footer", setup.FooterMargin);
    }
    if (const pugi::xml_node options = ws.child("printOptions")) {
        setup.CenterHorizontally = Truthy(options.attribute("horizontalCentered"));
        setup.CenterVertically = Truthy(options.attribute("verticalCentered"));
        setup.PrintGridlines = Truthy(options.attribute("gridLines"));
        setup.PrintHeadings = Truthy(options.attribute("headings"));
    }
    // The switch for fitting lives in sheetPr, apart from the page counts in pageSetup, so it is
    // read first and decides whether the counts or the scale apply.
    const bool fit = Truthy(ws.child("sheetPr").child("pageSetUpPr").attribute("fitToPage"));
    if (const pugi::xml_node page = ws.child("pageSetup")) {
        setup.Orientation =
            std::strcmp(page.attribute("orientation").value(), "landscape") == 0 ? xl::Landscape : xl::Portrait;
        if (page.attribute("paperSize"))
            setup.PaperSize = page.attribute("paperSize").as_int(xl::PaperA4);
        if (fit) {
            // A missing count means one page, the file format's default, while a stored 0 is kept
            // and means no limit in that direction.
            setup.FitToPagesWide = page.attribute("fitToWidth") ? page.attribute("fitToWidth").as_int(1) : 1;
            setup.FitToPagesTall = page.attribute("fitToHeight") ? page.attribute("fitToHeight").as_int(1) : 1;
        } else if (page.attribute("scale")) {
            setup.Zoom = page.attribute("scale").as_int(100);
        }
        // The stored number counts just when this flag is on; otherwise numbering keeps its
        // default.
        if (Truthy(page.attribute("useFirstPageNumber")))
            setup.FirstPageNumber = page.attribute("firstPageNumber").as_int(0);
        // 2 stands for across and then down, the value WriteSheet tests for.
        setup.Order = std::strcmp(page.attribute("pageOrder").value(), "overThenDown") == 0 ? 2 : 1;
        setup.BlackAndWhite = Truthy(page.attribute("blackAndWhite"));
        setup.Draft = Truthy(page.attribute("draft"));
    } else if (fit) {
        // Fitting is on but no counts are stored, so both take the default of one page.
        setup.FitToPagesWide = 1;
        setup.FitToPagesTall = 1;
    }
    if (const pugi::xml_node headerFooter = ws.child("headerFooter")) {
        // A missing oddHeader reads as empty text and clears the three header parts. The odd-page
        // texts are the ones used.
        SplitHeaderFooter(QString::fromUtf8(headerFooter.child_value("oddHeader")), &setup.LeftHeader,
                          &setup.CenterHeader, &setup.RightHeader);
        SplitHeaderFooter(QString::fromUtf8(headerFooter.child_value("oddFooter")), &setup.LeftFooter,
                          &setup.CenterFooter, &setup.RightFooter);
    }
    return setup;
}
