#pragma once

// The spreadsheet report writer: a workbook made from a template's first-sheet page setup, written through a
// current format that the callers set field by field and apply with a mask, then saved as .xlsx. Rows and
// columns are 1-based; every rectangle operation puts its corners in order first. No spreadsheet program is
// driven: there are no dialogs to escape, no macros and nothing to quit, and the completion figures go to the
// caller's action line. Not thread-safe; one owner.

#include "platform/office/xlsx_workbook.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

using TArrayOfInteger = QVector<int>;
using TExcelPageSetup = TXlsxPageSetup;

// Bits of the format mask: which parts of the current format ApplyFormat writes.
namespace fm {
inline constexpr quint32 BorderLineStyle = 1;
inline constexpr quint32 BorderWeight = 2;
inline constexpr quint32 BorderColorIndex = 4;
inline constexpr quint32 FontBold = 8;
inline constexpr quint32 FontColorIndex = 16;
inline constexpr quint32 FontItalic = 32;
inline constexpr quint32 FontName = 64;
inline constexpr quint32 FontSize = 128;
inline constexpr quint32 FontStrikethrough = 256;
inline constexpr quint32 FontSubscript = 512;
inline constexpr quint32 FontSuperscript = 1024;
inline constexpr quint32 FontUnderline = 2048;
inline constexpr quint32 HorizontalAlignment = 4096;
inline constexpr quint32 VerticalAlignment = 8192;
inline constexpr quint32 Orientation = 16384;
inline constexpr quint32 WrapText = 32768;
inline constexpr quint32 ShrinkToFit = 65536;
inline constexpr quint32 InteriorColorIndex = 131072;
inline constexpr quint32 InteriorPattern = 262144;
inline constexpr quint32 InteriorPatternColorIndex = 524288;
inline constexpr quint32 NumberFormat = 1048576;
inline constexpr quint32 Borders = BorderLineStyle | BorderWeight | BorderColorIndex;
inline constexpr quint32 Font = FontBold | FontColorIndex | FontItalic | FontName | FontSize | FontStrikethrough
                                | FontSubscript | FontSuperscript | FontUnderline;
} // namespace fm

// Column letters of the A1 notation: 1 "A" .. 26 "Z", 27 "AA" .. 16384 "XFD". Raises EOfficeError
// "Номер колонки превышает 16384." above the format's last column (and for a number below 1).
QString ExcelColumnName(int col);
// "A5:C5".
QString RowAreaAddress(int row, int col1, int col2);
// One RowAreaAddress per row, joined with ","; empty for no rows.
QString RowsAreaList(const TArrayOfInteger &rows, int col1, int col2);
// Per column "B2:B9", joined with ",".
QString ColumnsAreaList(const TArrayOfInteger &cols, int row1, int row2);
// The areas of an A1 area list ("A1:C1,B4"); raises EOfficeError naming a piece that is no address.
std::vector<TXlsxRange> ParseAreaList(const QString &address);
// The pieces ApplyToAreas selects one after another: cut from the end at a comma while 256 or more characters
// remain, the last piece first.
QStringList SplitAreaList(const QString &address);

class TExcelReport
{
public:
    TExcelReport();
    ~TExcelReport();
    TExcelReport(const TExcelReport &) = delete;
    TExcelReport &operator=(const TExcelReport &) = delete;

    // The current format, public for the callers to set before a formatting operation.
    int BorderLineStyle = xl::Continuous;
    int BorderWeight = xl::Thin;
    int BorderColorIndex = xl::Automatic;
    int FontColorIndex = xl::Automatic;
    QString FontName = QStringLiteral("Arial");
    int FontSize = 10;
    int FontUnderline = xl::None;
    int HorizontalAlignment = xl::General;
    int VerticalAlignment = xl::Bottom;
    int Orientation = xl::Horizontal;
    int InteriorColorIndex = xl::Automatic;
    int InteriorPattern = xl::None;
    int InteriorPatternColorIndex = xl::Automatic;
    int CurrentColumn = 1;
    int CurrentRow = 1;
    QString NumberFormat = QStringLiteral("General");
    bool Connected = false;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontStrikethrough = false;
    bool FontSubscript = false;
    bool FontSuperscript = false;
    bool WrapText = false;
    bool ShrinkToFit = false;
    bool Visible = false;

    // A new workbook of one sheet with the page setup of the template's first sheet; Connected then. Raises
    // EOfficeError naming the template when it is missing or unreadable (Connected stays false).
    void Create(const QString &templatePath);
    // Create once more from the same or another template: the workbook made before is dropped.
    void OpenWorkbook(const QString &templatePath);
    // Drops the workbook; Connected false.
    void CloseWorkbook();
    // Saved since the last change (nothing asks to save here; kept for the callers' flow).
    void MarkSaved() noexcept { m_saved = true; }
    bool Saved() const noexcept { return m_saved; }
    void SetVisible(bool value) noexcept { Visible = value; }
    bool IsConnectionLost() const noexcept { return false; }
    // Writes the workbook as .xlsx (EOfficeError naming the file; a link in its place is refused).
    void SaveAs(const QString &fileName);

    TXlsxWorkbook *Workbook() const;
    TXlsxSheet *ActiveSheet() const;
    // Adds a sheet after the others (hidden when asked) and returns its index.
    int AddSheet(const QString &name, bool hidden = false);
    void ActivateSheet(int index);

    void SetCellValue(int row, int col, const QVariant &value);
    // values[r][c] goes to (row + r, col + c). With applyFont the font parts of the current format, with
    // applyBorders its borders, are written over the block.
    void PutArray(const std::vector<std::vector<QVariant>> &values, int row, int col, bool applyFont,
                  bool applyBorders);
    void FormatRange(int row1, int col1, int row2, int col2, quint32 mask);
    void ApplyFormat(const TXlsxRange &range, quint32 mask);
    void MergeCells(int row1, int col1, int row2, int col2);
    void InsertRows(int row, int count);
    void AutoFitColumns(int col, int count);
    void GetColumnsWidth(int first, int last, TArrayOfInteger &widths) const;
    // widths holds last - first + 1 entries (else Exception "В процедуру ExcelReport.SetColumnsWidth переданы
    // неправильные аргументы"); -1 leaves a column as it is.
    void SetColumnsWidth(int first, int last, const TArrayOfInteger &widths);
    void SetPrintTitleRows(int row1, int row2);
    // Rows first .. last stay on screen; CurrentRow becomes last + 1 and that row's CurrentColumn cell active.
    void FreezeHeaderRows(int first, int last);
    void GetPageSetup(TExcelPageSetup &setup) const;
    // An Order or Orientation below 1 is written as 1, a PaperSize below 1 as A4.
    void SetPageSetup(const TExcelPageSetup &setup);
    void ResetFormat();

    // The selection the area operations act on.
    void SelectCells(const QString &address);
    const std::vector<TXlsxRange> &Selection() const noexcept { return m_selection; }
    void MergeSelection();
    void FormatSelection(quint32 mask);
    // Each piece of SplitAreaList selected in turn, then merged (actions bit 1) and formatted (bit 2).
    void ApplyToAreas(const QString &address, int actions, quint32 mask);

private:
    TXlsxSheet *Sheet();
    std::unique_ptr<TXlsxWorkbook> m_book;
    std::vector<TXlsxRange> m_selection;
    bool m_saved = false;
};
