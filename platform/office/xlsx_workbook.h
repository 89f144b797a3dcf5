#pragma once

// A spreadsheet workbook held in memory and saved as .xlsx: sheets of cells with their formats, merged areas,
// column widths, frozen rows, print titles and page setup, hidden sheets. Formats carry the spreadsheet's own
// codes (colour indexes of the 56-colour palette, alignment and line-style constants), so a writer that sets
// them as the spreadsheet program expects needs no translation. Rows and columns are 1-based. Not thread-safe;
// one owner.

#include "platform/office/office_error.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// The format limits of the file.
inline constexpr int XlsxMaxRows = 1048576;
inline constexpr int XlsxMaxColumns = 16384;

// Codes of the spreadsheet's object model the formats keep.
namespace xl {
inline constexpr int Automatic = -4105;
inline constexpr int None = -4142;
inline constexpr int Continuous = 1;
inline constexpr int Thin = 2;
inline constexpr int Medium = -4138;
inline constexpr int Thick = 4;
inline constexpr int Hairline = 1;
inline constexpr int General = 1;
inline constexpr int Left = -4131;
inline constexpr int Center = -4108;
inline constexpr int Right = -4152;
inline constexpr int Top = -4160;
inline constexpr int Bottom = -4107;
inline constexpr int Justify = -4130;
inline constexpr int Horizontal = -4128;
inline constexpr int Upward = -4171;
inline constexpr int Downward = -4170;
inline constexpr int Vertical = -4166;
inline constexpr int UnderlineSingle = 2;
inline constexpr int UnderlineDouble = -4119;
inline constexpr int Solid = 1;
inline constexpr int Portrait = 1;
inline constexpr int Landscape = 2;
inline constexpr int PaperA4 = 9;
} // namespace xl

// The RGB of a palette colour index 1..56 (0xRRGGBB); -1 for automatic or an index outside the palette.
int XlsxPaletteColor(int colorIndex);

struct TXlsxFormat
{
    bool Borders = false;
    int BorderLineStyle = xl::Continuous;
    int BorderWeight = xl::Thin;
    int BorderColorIndex = xl::Automatic;
    QString FontName = QStringLiteral("Arial");
    int FontSize = 10;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontStrikethrough = false;
    bool FontSubscript = false;
    bool FontSuperscript = false;
    int FontUnderline = xl::None;
    int FontColorIndex = xl::Automatic;
    int HorizontalAlignment = xl::General;
    int VerticalAlignment = xl::Bottom;
    int Orientation = xl::Horizontal;
    bool WrapText = false;
    bool ShrinkToFit = false;
    int InteriorColorIndex = xl::Automatic;
    int InteriorPattern = xl::None;
    int InteriorPatternColorIndex = xl::Automatic;
    QString NumberFormat = QStringLiteral("General");

    bool operator==(const TXlsxFormat &other) const = default;
};
size_t qHash(const TXlsxFormat &format, size_t seed = 0);

// The page setup of a sheet, lengths in millimetres. Fit and zoom are unset when not used.
struct TXlsxPageSetup
{
    bool BlackAndWhite = false;
    double BottomMargin = 25.0;
    QString CenterFooter;
    QString CenterHeader;
    bool CenterHorizontally = false;
    bool CenterVertically = false;
    bool Draft = false;
    int FirstPageNumber = 0; // 0: numbering continues
    std::optional<int> FitToPagesTall;
    std::optional<int> FitToPagesWide;
    double FooterMargin = 13.0;
    double HeaderMargin = 13.0;
    QString LeftFooter;
    QString LeftHeader;
    double LeftMargin = 19.0;
    int Order = 1; // 1 down then over, 2 over then down
    int Orientation = xl::Portrait;
    int PaperSize = xl::PaperA4;
    bool PrintGridlines = false;
    bool PrintHeadings = false;
    QString RightFooter;
    QString RightHeader;
    double RightMargin = 19.0;
    double TopMargin = 25.0;
    std::optional<int> Zoom; // percent; unset with fitting
};

// A rectangle of cells, corners in order.
struct TXlsxRange
{
    int Row1 = 1;
    int Col1 = 1;
    int Row2 = 1;
    int Col2 = 1;

    static TXlsxRange Ordered(int row1, int col1, int row2, int col2);
    bool Contains(int row, int col) const noexcept { return row >= Row1 && row <= Row2 && col >= Col1 && col <= Col2; }
    bool Intersects(const TXlsxRange &other) const noexcept
    {
        return Row1 <= other.Row2 && other.Row1 <= Row2 && Col1 <= other.Col2 && other.Col1 <= Col2;
    }
    bool operator==(const TXlsxRange &other) const = default;
};

// A line chart of x/y series (a scatter chart with straight lines) placed on a sheet at a cell. Series refer to
// cells of any sheet of the workbook by its index; rows inserted into that sheet widen or move them.
struct TXlsxChartSeries
{
    QString Name;
    int Sheet = 1;
    TXlsxRange XValues;
    TXlsxRange YValues;
};

struct TXlsxChart
{
    QString Title;
    QString XTitle;
    QString YTitle;
    int Row = 1;
    int Col = 1;
    // The chart's size in pixels (96 to the inch); 0 leaves the writer's default.
    int Width = 0;
    int Height = 0;
    std::optional<double> XMinimum;
    std::optional<double> XMaximum;
    std::optional<double> XMajorUnit;
    std::optional<double> XMinorUnit;
    bool XReversed = false;
    std::vector<TXlsxChartSeries> Series;
};

class TXlsxSheet
{
public:
    explicit TXlsxSheet(const QString &name);

    QString Name() const { return m_name; }
    bool Hidden() const noexcept { return m_hidden; }
    void SetHidden(bool hidden) noexcept { m_hidden = hidden; }

    // A value is empty (invalid QVariant), a number (any numeric QVariant) or a text (anything else, as its
    // text). Raises EOfficeError outside the format's limits.
    void SetValue(int row, int col, const QVariant &value);
    QVariant Value(int row, int col) const;
    QString Text(int row, int col) const;

    const TXlsxFormat &Format(int row, int col) const;
    void SetFormat(int row, int col, const TXlsxFormat &format);
    // Changes the format of every cell of range with change(format); cells without one start from the default.
    template<typename Change>
    void ChangeFormat(const TXlsxRange &range, Change change);

    // Merges the range; merged areas it overlaps become part of it. A single cell is not merged.
    void Merge(const TXlsxRange &range);
    const std::vector<TXlsxRange> &Merges() const noexcept { return m_merges; }
    // The merged area holding the cell, if any.
    std::optional<TXlsxRange> MergeAt(int row, int col) const;

    // Count empty rows before row; cells, merges, frozen and title rows below move down.
    void InsertRows(int row, int count);

    // Characters; unset is the default width.
    double ColumnWidth(int col) const;
    void SetColumnWidth(int col, double width);
    // The widths that fit the longest line of every unmerged cell of the columns, by the characters and font.
    void AutoFitColumns(int firstCol, int lastCol);

    // Rows 1 .. rows stay on screen (0: none).
    int FrozenRows() const noexcept { return m_frozenRows; }
    int FrozenTopRow() const noexcept { return m_frozenTop; }
    void FreezeRows(int topRow, int rows);
    // Rows repeated on every printed page (0, 0: none).
    int PrintTitleFirst() const noexcept { return m_titleFirst; }
    int PrintTitleLast() const noexcept { return m_titleLast; }
    void SetPrintTitleRows(int first, int last);
    int ActiveRow() const noexcept { return m_activeRow; }
    int ActiveCol() const noexcept { return m_activeCol; }
    void SetActiveCell(int row, int col);

    TXlsxPageSetup PageSetup;
    std::vector<TXlsxChart> Charts;

    // The last row and column holding a value or a format; 0 when none.
    int LastRow() const;
    int LastColumn() const;

    // For writers: the distinct formats (0 the default), a cell's format among them, every stored cell in row
    // order as f(row, col, value, formatId), and the columns given a width.
    const std::vector<TXlsxFormat> &FormatTable() const noexcept { return m_formats; }
    int FormatId(int row, int col) const { return FormatIdOf(row, col); }
    template<typename F>
    void ForEachCell(F f) const
    {
        for (std::size_t r = 0; r < m_rows.size(); ++r)
            for (std::size_t c = 0; c < m_rows[r].size(); ++c)
                f(int(r) + 1, int(c) + 1, m_rows[r][c].Value, m_rows[r][c].FormatId);
    }
    int WidthCount() const noexcept { return int(m_widths.size()); }
    bool HasWidth(int col) const { return col >= 1 && col <= WidthCount() && m_widths[std::size_t(col - 1)] >= 0; }

private:
    struct TCell
    {
        QVariant Value;
        int FormatId = 0;
    };
    TCell *CellFor(int row, int col);
    const TCell *FindCell(int row, int col) const;
    int FormatIdOf(int row, int col) const;
    void SetFormatId(int row, int col, int id);
    int Intern(const TXlsxFormat &format);

    QString m_name;
    bool m_hidden = false;
    std::vector<std::vector<TCell>> m_rows; // m_rows[row - 1][col - 1]
    std::vector<TXlsxFormat> m_formats{TXlsxFormat()};
    QHash<TXlsxFormat, int> m_formatIds{{TXlsxFormat(), 0}};
    std::vector<TXlsxRange> m_merges;
    std::vector<double> m_widths; // < 0: default
    int m_frozenRows = 0;
    int m_frozenTop = 1;
    int m_titleFirst = 0;
    int m_titleLast = 0;
    int m_activeRow = 1;
    int m_activeCol = 1;
};

template<typename Change>
void TXlsxSheet::ChangeFormat(const TXlsxRange &range, Change change)
{
    // One change per distinct format of the range, not per cell.
    QHash<int, int> changed;
    for (int row = range.Row1; row <= range.Row2; ++row) {
        for (int col = range.Col1; col <= range.Col2; ++col) {
            const int from = FormatIdOf(row, col);
            auto found = changed.constFind(from);
            if (found == changed.constEnd()) {
                TXlsxFormat format = m_formats[std::size_t(from)];
                change(format);
                found = changed.insert(from, Intern(format));
            }
            SetFormatId(row, col, *found);
        }
    }
}

class TXlsxWorkbook
{
public:
    TXlsxWorkbook();
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook &) = delete;
    TXlsxWorkbook &operator=(const TXlsxWorkbook &) = delete;

    TXlsxSheet *AddSheet(const QString &name);
    int SheetCount() const noexcept { return int(m_sheets.size()); }
    // 1-based.
    TXlsxSheet *Sheet(int index) const;
    TXlsxSheet *ActiveSheet() const;
    void SetActiveSheet(int index);
    // InsertRows on the sheet, with every chart series over it widened or moved as the rows require.
    void InsertRows(int sheet, int row, int count);

    // The .xlsx bytes. Raises EOfficeError when the writer refuses the workbook.
    QByteArray Bytes() const;
    // Writes the workbook to `path` through a temporary file renamed over it; a link in the place of the file
    // or of its folder is refused. Raises EOfficeError naming the path.
    void SaveAs(const QString &path) const;

private:
    std::vector<std::unique_ptr<TXlsxSheet>> m_sheets;
    int m_active = 1;
};

// The page setup of the first sheet of a spreadsheet package (.xltx, .xlsx): margins, orientation, paper,
// fitting, zoom, centring, grid lines and headings, order, first page number, header and footer. Raises
// EOfficeError naming the file when it is missing, not a zip package (a binary .xlt), or has no first sheet.
TXlsxPageSetup ReadTemplatePageSetup(const QString &path);

// "&L..&C..&R.." of a header or footer and back; "&&" is a literal ampersand kept as it is.
QString JoinHeaderFooter(const QString &left, const QString &center, const QString &right);
void SplitHeaderFooter(const QString &text, QString *left, QString *center, QString *right);
