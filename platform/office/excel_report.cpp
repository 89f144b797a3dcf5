/*
 * Builds an Excel workbook in memory from report calls and writes it out on SaveAs. Free functions
 * turn row and column numbers into A1-style addresses, and split and parse lists of such addresses
 * back into ranges. TExcelReport holds one workbook, a selection of ranges on the active sheet and
 * a set of current format values; callers set those values first, then a mask says which of them
 * are copied to the cells. A workbook must be opened before a sheet is touched, otherwise
 * EOfficeError is thrown. The code that edits cells fetches the sheet through Sheet(), which also
 * clears the saved flag.
 */
#include "platform/office/excel_report.h"

#include <QRegularExpression>

#include <algorithm>

QString ExcelColumnName(int col)
{
    if (col < 1 || col > XlsxMaxColumns)
        throw EOfficeError(QStringLiteral("Номер колонки превышает %1.").arg(XlsxMaxColumns));
    QString name;
    // Column letters have no zero digit, hence the n - 1 in both places. For 28: 27 % 26 = 1 gives
    // B, then n = 27 / 26 = 1 gives A, so the name is "AB".
    for (int n = col; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString RowAreaAddress(int row, int col1, int col2)
{
    return QStringLiteral("%1%2:%3%4").arg(ExcelColumnName(col1)).arg(row).arg(ExcelColumnName(col2)).arg(row);
}

QString RowsAreaList(const TArrayOfInteger &rows, int col1, int col2)
{
    QStringList areas;
    areas.reserve(rows.size());
    for (const int row : rows)
        areas.append(RowAreaAddress(row, col1, col2));
    return areas.join(u',');
}

// Each column becomes an area of its own, even when neighbours could share one: columns 2 and 3
// with rows 5 to 9 give "B5:B9,C5:C9".
QString ColumnsAreaList(const TArrayOfInteger &cols, int row1, int row2)
{
    QStringList areas;
    areas.reserve(cols.size());
    for (const int col : cols) {
        const QString letters = ExcelColumnName(col);
        areas.append(QStringLiteral("%1%2:%3%4").arg(letters).arg(row1).arg(letters).arg(row2));
    }
    return areas.join(u',');
}

namespace {

// Reads one address such as "AB12" into row 12, column 28. Only capital Latin letters without "$"
// are accepted, and both parts must be present. On failure row and col keep their former values.
bool ParseCell(QStringView text, int *row, int *col)
{
    qsizetype i = 0;
    int c = 0;
    // At most three letters are taken; a fourth is left in the number part and makes toInt fail.
    while (i < text.size() && text[i] >= u'A' && text[i] <= u'Z' && i < 3) {
        c = c * 26 + (text[i].unicode() - u'A' + 1);
        ++i;
    }
    if (i == 0 || i == text.size() || c > XlsxMaxColumns)
        return false;
    bool ok = false;
    const int r = text.mid(i).toInt(&ok);
    // toInt accepts a leading sign, so the first character after the letters must be checked to be
    // a digit, or "A+5" would pass.
    if (!ok || r < 1 || r > XlsxMaxRows || !text[i].isDigit())
        return false;
    *row = r;
    *col = c;
    return true;
}

} // namespace

// Parses "B2:D4,F6" into ranges. Empty pieces between commas are skipped, so an empty address
// gives an empty list, but a piece of blanks alone throws like any other malformed one.
std::vector<TXlsxRange> ParseAreaList(const QString &address)
{
    std::vector<TXlsxRange> areas;
    for (const QStringView piece : QStringView(address).split(u',', Qt::SkipEmptyParts)) {
        const QStringView area = piece.trimmed();
        const qsizetype colon = area.indexOf(u':');
        int r1 = 0;
        int c1 = 0;
        int r2 = 0;
        int c2 = 0;
        bool ok = ParseCell(colon < 0 ? area : area.left(colon), &r1, &c1);
        if (ok && colon >= 0)
            ok = ParseCell(area.mid(colon + 1), &r2, &c2);
        else {
            // A single cell is a range whose two corners coincide. A failed first corner also
            // comes through here, and is then rejected by the check below.
            r2 = r1;
            c2 = c1;
        }
        if (!ok)
            throw EOfficeError(QStringLiteral("Неверный адрес ячеек \"%1\".").arg(area.toString()));
        areas.push_back(TXlsxRange::Ordered(r1, c1, r2, c2));
    }
    return areas;
}

QStringList SplitAreaList(const QString &address)
{
    // The spreadsheet took at most 255 characters per selection; the pieces keep that shape.
    QStringList pieces;
    QString rest = address;
    while (rest.size() >= 256) {
        // The search starts 255 characters before the end, so the piece cut off behind the comma
        // has at most 254. With 300 characters it starts at index 45; a comma at 50 gives a piece
        // of 249 and leaves 50. Pieces therefore come out from the tail of the list to its front,
        // with the order inside each piece kept.
        const qsizetype comma = rest.indexOf(u',', rest.size() - 255);
        // Without a comma in that stretch the remainder stays whole as the last piece, whatever
        // its length.
        if (comma < 0)
            break;
        pieces.append(rest.mid(comma + 1));
        rest.truncate(comma);
    }
    if (!rest.isEmpty())
        pieces.append(rest);
    return pieces;
}

// ---- TExcelReport

TExcelReport::TExcelReport() = default;
TExcelReport::~TExcelReport() = default;

void TExcelReport::Create(const QString &templatePath)
{
    ResetFormat();
    OpenWorkbook(templatePath);
}

void TExcelReport::OpenWorkbook(const QString &templatePath)
{
    // The template supplies only the page setup; its cells are not copied. Reading it and building
    // the new book come before any member changes, so if either throws, the workbook held so far
    // stays in place.
    const TXlsxPageSetup setup = ReadTemplatePageSetup(templatePath);
    auto book = std::make_unique<TXlsxWorkbook>();
    book->AddSheet(QStringLiteral("Лист1"))->PageSetup = setup;
    m_book = std::move(book);
    m_selection.clear();
    m_saved = false;
    Connected = true;
}

void TExcelReport::CloseWorkbook()
{
    MarkSaved();
    m_book.reset();
    m_selection.clear();
    Connected = false;
}

void TExcelReport::SaveAs(const QString &fileName)
{
    Workbook()->SaveAs(fileName);
    // Reached only when the save did not throw, so a failed save leaves the flag as it was.
    m_saved = true;
}

TXlsxWorkbook *TExcelReport::Workbook() const
{
    if (!m_book)
        throw EOfficeError(QStringLiteral("Книга Excel не создана."));
    return m_book.get();
}

TXlsxSheet *TExcelReport::ActiveSheet() const
{
    return Workbook()->ActiveSheet();
}

// Access for changing the sheet: it drops the saved flag first. Code that only reads uses
// ActiveSheet() instead.
TXlsxSheet *TExcelReport::Sheet()
{
    m_saved = false;
    return ActiveSheet();
}

int TExcelReport::AddSheet(const QString &name, bool hidden)
{
    Workbook()->AddSheet(name)->SetHidden(hidden);
    return Workbook()->SheetCount();
}

void TExcelReport::ActivateSheet(int index)
{
    Workbook()->SetActiveSheet(index);
    // The selection stores bare row and column ranges without their sheet, so keeping it would
    // apply the old areas to the newly active sheet.
    m_selection.clear();
}

void TExcelReport::SetCellValue(int row, int col, const QVariant &value)
{
    Sheet()->SetValue(row, col, value);
}

void TExcelReport::PutArray(const std::vector<std::vector<QVariant>> &values, int row, int col, bool applyFont,
                            bool applyBorders)
{
    if (values.empty())
        return;
    TXlsxSheet *sheet = Sheet();
    std::size_t columns = 0;
    // Lines may differ in length; the longest sets the width of the block.
    for (const auto &line : values)
        columns = std::max(columns, line.size());
    if (columns == 0)
        return;
    // Three lines, the longest of four values, placed at row 5, column 2 cover rows 5 to 7 and
    // columns 2 to 5. The limits are checked before the first write, so a block that does not fit
    // changes no cell.
    const TXlsxRange range{row, col, row + int(values.size()) - 1, col + int(columns) - 1};
    if (range.Row2 > XlsxMaxRows || range.Col2 > XlsxMaxColumns)
        throw EOfficeError(QStringLiteral("Данные не помещаются на лист: строк не больше %1, столбцов не больше %2.")
                               .arg(XlsxMaxRows)
                               .arg(XlsxMaxColumns));
    for (std::size_t r = 0; r < values.size(); ++r)
        for (std::size_t c = 0; c < columns; ++c)
            sheet->SetValue(row + int(r), col + int(c), c < values[r].size() ? values[r][c] : QVariant());
    const quint32 mask = (applyFont ? fm::Font : 0) | (applyBorders ? fm::Borders : 0);
    if (mask)
        ApplyFormat(range, mask);
}

void TExcelReport::FormatRange(int row1, int col1, int row2, int col2, quint32 mask)
{
    ApplyFormat(TXlsxRange::Ordered(row1, col1, row2, col2), mask);
}

// Copies the format members named by the mask into the cells of the range; properties outside the
// mask keep what each cell had. Borders has no member behind it: its bit can only switch borders
// on.
void TExcelReport::ApplyFormat(const TXlsxRange &range, quint32 mask)
{
    const TXlsxRange r = TXlsxRange::Ordered(range.Row1, range.Col1, range.Row2, range.Col2);
    Sheet()->ChangeFormat(r, [this, mask](TXlsxFormat &f) {
        if (mask & fm::Borders)
            f.Borders = true;
        if (mask & fm::BorderLineStyle)
            f.BorderLineStyle = BorderLineStyle;
        if (mask & fm::BorderWeight)
            f.BorderWeight = BorderWeight;
        if (mask & fm::BorderColorIndex)
            f.BorderColorIndex = BorderColorIndex;
        if (mask & fm::FontBold)
            f.FontBold = FontBold;
        if (mask & fm::FontColorIndex)
            f.FontColorIndex = FontColorIndex;
        if (mask & fm::FontItalic)
            f.FontItalic = FontItalic;
        // "Arial Cyr" is written to the cells as "Arial"; the FontName member itself is not
        // changed.
        if (mask & fm::FontName)
            f.FontName = FontName == QStringLiteral("Arial Cyr") ? QStringLiteral("Arial") : FontName;
        if (mask & fm::FontSize)
            f.FontSize = FontSize;
        if (mask & fm::FontStrikethrough)
            f.FontStrikethrough = FontStrikethrough;
        if (mask & fm::FontSubscript)
            f.FontSubscript = FontSubscript;
        if (mask & fm::FontSuperscript)
            f.FontSuperscript = FontSuperscript;
        if (mask & fm::FontUnderline)
            f.FontUnderline = FontUnderline;
        if (mask & fm::HorizontalAlignment)
            f.HorizontalAlignment = HorizontalAlignment;
        if (mask & fm::VerticalAlignment)
            f.VerticalAlignment = VerticalAlignment;
        if (mask & fm::Orientation)
            f.Orientation = Orientation;
        if (mask & fm::WrapText)
            f.WrapText = WrapText;
        if (mask & fm::ShrinkToFit)
            f.ShrinkToFit = ShrinkToFit;
        if (mask & fm::InteriorColorIndex)
            f.InteriorColorIndex = InteriorColorIndex;
        if (mask & fm::InteriorPattern)
            f.InteriorPattern = InteriorPattern;
        if (mask & fm::InteriorPatternColorIndex)
            f.InteriorPatternColorIndex = InteriorPatternColorIndex;
        if (mask & fm::NumberFormat)
            f.NumberFormat = NumberFormat;
    });
}

void TExcelReport::MergeCells(int row1, int col1, int row2, int col2)
{
    Sheet()->Merge(TXlsxRange::Ordered(row1, col1, row2, col2));
}

void TExcelReport::InsertRows(int row, int count)
{
    // Called only to clear the saved flag, since the insertion below goes through the workbook and
    // not through Sheet().
    Sheet();
    // Through the workbook, so the charts over these rows grow with them.
    for (int index = 1; index <= Workbook()->SheetCount(); ++index)
        if (Workbook()->Sheet(index) == ActiveSheet()) {
            // The workbook wants a sheet index, counted from 1, so the loop finds it by comparing
            // sheet pointers.
            Workbook()->InsertRows(index, row, count);
            return;
        }
}

void TExcelReport::AutoFitColumns(int col, int count)
{
    if (count > 0)
        Sheet()->AutoFitColumns(col, col + count - 1);
}

void TExcelReport::GetColumnsWidth(int first, int last, TArrayOfInteger &widths) const
{
    widths.clear();
    // The cast drops any fraction, so a width of 8.43 is returned as 8. widths[0] belongs to
    // column first.
    for (int col = first; col <= last; ++col)
        widths.append(int(ActiveSheet()->ColumnWidth(col)));
}

void TExcelReport::SetColumnsWidth(int first, int last, const TArrayOfInteger &widths)
{
    if (widths.size() != last - first + 1)
        throw Exception(QStringLiteral("В процедуру ExcelReport.SetColumnsWidth переданы неправильные аргументы"));
    TXlsxSheet *sheet = Sheet();
    // A width of -1 leaves its column alone. For columns 3 to 5 exactly three widths are needed,
    // and widths[0] goes to column 3.
    for (int col = first; col <= last; ++col)
        if (widths[col - first] != -1)
            sheet->SetColumnWidth(col, widths[col - first]);
}

void TExcelReport::SetPrintTitleRows(int row1, int row2)
{
    Sheet()->SetPrintTitleRows(row1, row2);
}

void TExcelReport::FreezeHeaderRows(int first, int last)
{
    TXlsxSheet *sheet = Sheet();
    sheet->FreezeRows(first, last - first + 1);
    // The cursor moves to the first row under the header: freezing rows 2 to 4 passes a count of 3
    // and sets CurrentRow to 5.
    CurrentRow = last + 1;
    sheet->SetActiveCell(CurrentRow, CurrentColumn);
}

void TExcelReport::GetPageSetup(TExcelPageSetup &setup) const
{
    setup = ActiveSheet()->PageSetup;
}

void TExcelReport::SetPageSetup(const TExcelPageSetup &setup)
{
    // Works on a copy, so the caller's setup is untouched while order, orientation and paper size
    // below 1, as in a zeroed structure, get usable values.
    TExcelPageSetup page = setup;
    if (page.Order < 1)
        page.Order = 1;
    if (page.Orientation < 1)
        page.Orientation = 1;
    if (page.PaperSize < 1)
        page.PaperSize = xl::PaperA4;
    Sheet()->PageSetup = page;
}

// Resets only the members that later format calls read, plus the cursor and Visible; cells already
// formatted are not affected.
void TExcelReport::ResetFormat()
{
    BorderLineStyle = xl::Continuous;
    BorderWeight = xl::Thin;
    BorderColorIndex = xl::Automatic;
    FontColorIndex = xl::Automatic;
    FontName = QStringLiteral("Arial");
    FontSize = 10;
    FontUnderline = xl::None;
    HorizontalAlignment = xl::General;
    VerticalAlignment = xl::Bottom;
    Orientation = xl::Horizontal;
    InteriorColorIndex = xl::Automatic;
    InteriorPattern = xl::None;
    InteriorPatternColorIndex = xl::Automatic;
    CurrentColumn = 1;
    CurrentRow = 1;
    NumberFormat = QStringLiteral("General");
    FontBold = false;
    FontItalic = false;
    FontStrikethrough = false;
    FontSubscript = false;
    FontSuperscript = false;
    WrapText = false;
    ShrinkToFit = false;
    Visible = false;
}

void TExcelReport::SelectCells(const QString &address)
{
    std::vector<TXlsxRange> areas = ParseAreaList(address);
    // Called for its exception when no workbook is open. The selection is replaced only after this
    // and the parsing succeed, so a bad address leaves the former one.
    ActiveSheet();
    m_selection = std::move(areas);
}

void TExcelReport::MergeSelection()
{
    for (const TXlsxRange &area : m_selection)
        Sheet()->Merge(area);
}

void TExcelReport::FormatSelection(quint32 mask)
{
    for (const TXlsxRange &area : m_selection)
        ApplyFormat(area, mask);
}

// Bit 1 of actions merges and bit 2 formats, so 3 does both, merging first. Each piece replaces
// the selection, which ends on the front part of the address. A malformed area throws when its
// piece is reached, after the pieces before it have been applied.
void TExcelReport::ApplyToAreas(const QString &address, int actions, quint32 mask)
{
    for (const QString &piece : SplitAreaList(address)) {
        SelectCells(piece);
        if (actions & 1)
            MergeSelection();
        if (actions & 2)
            FormatSelection(mask);
    }
}
