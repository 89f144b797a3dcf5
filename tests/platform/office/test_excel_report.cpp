/*
 * Runs the spreadsheet report against a small template package built in a temporary folder, then
 * checks the result either through the report's in-memory sheet or by unpacking the written bytes
 * and reading their XML. The template is written once before the tests and shared by them, while
 * each report is created afresh inside its own test. Address and column name helpers are tested
 * directly, without a report. The failure tests cover unreadable templates, refused saves and
 * cells beyond the format, and check the exception as well as what is left on disk or in the
 * object.
 */
#include "office_fixture.h"
#include "platform/office/excel_report.h"
#include "platform/office/private_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <pugixml.hpp>
#include <zip.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A template package whose first sheet carries the page setup (the sheet XML's page elements).
bool WriteTemplate(const QString &path, const QByteArray &pageXml)
{
    // Sheet A comes first in the workbook but is tied to rId7, while sheet1.xml belongs to sheet
    // B. A reader that guesses the file name instead of following the relationships picks the
    // wrong sheet. The rId7 target is also absolute ("/xl/...") where rId1 is relative to xl/, so
    // both forms of path have to resolve.
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    const QByteArray workbook =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId7\"/><sheet name=\"B\" sheetId=\"2\" "
        "r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"x\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId7\" Type=\"x\" Target=\"/xl/worksheets/first.xml\"/></Relationships>";
    const QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + pageXml + "</worksheet>";
    // The decoy sheet has margins of 3 inches on each side. If it were read in place of the first
    // sheet, the margins would come out as 76.2 mm and match none of the expected values.
    const QByteArray other = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<pageMargins left=\"3\" right=\"3\" top=\"3\" bottom=\"3\" header=\"3\" footer=\"3\"/>"
                             "</worksheet>";
    return OfficeFixture::WriteZip(path, {{"[Content_Types].xml", types},
                                          {"xl/workbook.xml", workbook},
                                          {"xl/_rels/workbook.xml.rels", rels},
                                          {"xl/worksheets/first.xml", sheet},
                                          {"xl/worksheets/sheet1.xml", other}});
}

// Takes one named entry out of a package held in memory. An archive that does not open and a name
// that is not in it both give an empty array, so a caller sees a failed comparison rather than an
// error of its own.
QByteArray Entry(const QByteArray &package, const char *name)
{
    zip_error_t error;
    // The zero tells libzip not to free the buffer: the bytes stay owned by package, which
    // therefore has to outlive the archive.
    zip_source_t *source = zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // A successful open hands the source over to the archive, and zip_close releases it. When
        // the open fails the source still belongs to the caller and is freed here; for a source
        // that was never created this call does nothing.
        zip_source_free(source);
        return {};
    }
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        zip_file_t *file = zip_fopen(archive, name, 0);
        bytes.resize(qsizetype(stat.size));
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
    }
    zip_close(archive);
    return bytes;
}

// load_buffer copies the bytes, so the argument may be a temporary, as it is in most calls. The
// parse result is not checked: on broken or empty XML the lookups give null nodes whose values are
// empty strings, and the comparison in the test fails.
pugi::xml_document Parse(const QByteArray &xml)
{
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), size_t(xml.size()));
    return doc;
}

} // namespace

// Qt Test calls initTestCase before the other slots and runs a slot once per row of the slot with
// the same name plus _data. The tests share m_dir, so each file name used in it has to stay
// distinct from the others.
class TestExcelReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void ColumnName_data();
    void ColumnName();
    void ColumnNameRefused_data();
    void ColumnNameRefused();
    void AreaLists();
    void LongAreaListInPieces();
    void SuperscriptWhateverTheCells();
    void PageSetupClamps();
    void ColumnWidths();
    void AutoFitFromText();
    void MergesJoinAndMoveWithInsertedRows();
    void SheetXml();
    void TemplatePageSetup();
    void BadTemplateNamed_data();
    void BadTemplateNamed();
    void SaveRefusesLink();
    void SaveFailureNamesCause_data();
    void SaveFailureNamesCause();
    void CellOutsideTheFormat();
    void ChartOverHiddenDataGrowsWithInsertedRows();

private:
    // The folder and everything in it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_template;
};

void TestExcelReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_template = m_dir.filePath(QStringLiteral("t.xltx"));
    // Margins in the file are in inches and the report works in millimetres. The values differ
    // from side to side so that a swapped pair shows up. gridLines is written as "true" and
    // horizontalCentered as "1" because XML allows both spellings of a boolean.
    QVERIFY(WriteTemplate(
        m_template, "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>"
                    "<printOptions horizontalCentered=\"1\" gridLines=\"true\"/>"
                    "<pageMargins left=\"1\" right=\"0.5\" top=\"0.25\" bottom=\"2\" header=\"0.1\" footer=\"0.2\"/>"
                    "<pageSetup paperSize=\"8\" orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\" "
                    "firstPageNumber=\"5\" useFirstPageNumber=\"1\" pageOrder=\"overThenDown\"/>"
                    "<headerFooter><oddHeader>&amp;CШапка &amp;&amp; титул</oddHeader>"
                    "<oddFooter>&amp;LСлева&amp;RСтр. &amp;P</oddFooter></headerFooter>"));
}

// Column names count in base 26 without a zero digit, so the risky places are the changes of
// length: 26 is Z and 27 is AA, 702 = 26*26 + 26 is ZZ and 703 is AAA. The last column is 24*676 +
// 6*26 + 4 = 16384, which reads X, F, D.
void TestExcelReport::ColumnName_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 1 << "A";
    QTest::newRow("last single letter") << 26 << "Z";
    QTest::newRow("first two letters") << 27 << "AA";
    QTest::newRow("52") << 52 << "AZ";
    QTest::newRow("53") << 53 << "BA";
    QTest::newRow("old last column") << 256 << "IV";
    QTest::newRow("old limit passed") << 257 << "IW";
    QTest::newRow("last two letters") << 702 << "ZZ";
    QTest::newRow("first three letters") << 703 << "AAA";
    QTest::newRow("format's last column") << 16384 << "XFD";
}

void TestExcelReport::ColumnName()
{
    QFETCH(int, col);
    QFETCH(QString, name);
    QCOMPARE(ExcelColumnName(col), name);
}

// One number on each side of the valid range 1 to 16384. Zero is refused with the same message as
// a number that is too large.
void TestExcelReport::ColumnNameRefused_data()
{
    QTest::addColumn<int>("col");
    QTest::newRow("past the format") << 16385;
    QTest::newRow("zero") << 0;
}

void TestExcelReport::ColumnNameRefused()
{
    QFETCH(int, col);
    try {
        ExcelColumnName(col);
        QFAIL("no exception");
    } catch (const EOfficeError &error) {
        QCOMPARE(error.Message(), QStringLiteral("Номер колонки превышает 16384."));
    }
}

// Addresses name the column first, but the arguments and TXlsxRange put the row first: B3:D3 is
// {3, 2, 3, 4}.
void TestExcelReport::AreaLists()
{
    QCOMPARE(RowAreaAddress(5, 1, 28), QStringLiteral("A5:AB5"));
    QCOMPARE(RowsAreaList({3, 7}, 2, 4), QStringLiteral("B3:D3,B7:D7"));
    QCOMPARE(RowsAreaList({}, 2, 4), QString());
    QCOMPARE(ColumnsAreaList({1, 27}, 2, 3), QStringLiteral("A2:A3,AA2:AA3"));
    // A lone cell becomes an area of one cell, and an area given from its bottom right corner
    // comes back with the corners in order, top left first.
    const std::vector<TXlsxRange> areas = ParseAreaList(QStringLiteral("B3:D3,C9,XFD1048576:A1"));
    QCOMPARE(areas.size(), std::size_t(3));
    QCOMPARE(areas[0], (TXlsxRange{3, 2, 3, 4}));
    QCOMPARE(areas[1], (TXlsxRange{9, 3, 9, 3}));
    QCOMPARE(areas[2], (TXlsxRange{1, 1, XlsxMaxRows, XlsxMaxColumns}));
    // One malformed part fails the whole list, even though A1 before it is good.
    QVERIFY_THROWS_EXCEPTION(EOfficeError, ParseAreaList(QStringLiteral("A1,7B")));
}

// Checks that a list too long for one piece is split without losing an area, and that ApplyToAreas
// still reaches the whole of it.
void TestExcelReport::LongAreaListInPieces()
{
    TArrayOfInteger rows;
    // Rows 10 to 89 all have two digits, so each area such as A10:C10 takes 7 characters and the
    // list has 80*7 + 79 = 639. A piece of 32 areas is 32*7 + 31 = 255 characters, exactly the
    // limit, so an off-by-one in the cut shows here. Two full pieces hold 64 areas, hence at least
    // three pieces.
    for (int row = 10; row < 10 + 80; ++row)
        rows.append(row);
    const QString list = RowsAreaList(rows, 1, 3);
    QVERIFY(list.size() >= 600);
    const QStringList pieces = SplitAreaList(list);
    QVERIFY(pieces.size() >= 3);
    // Cut at commas, the last part of the list first: joined back from the end they give the list again.
    QStringList reversed = pieces;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(reversed.join(u','), list);
    for (const QString &piece : pieces) {
        QVERIFY2(piece.size() <= 255, qPrintable(piece));
        QVERIFY(!piece.startsWith(u',') && !piece.endsWith(u','));
    }
    QVERIFY(pieces.first().endsWith(QStringLiteral("A89:C89")));

    TExcelReport report;
    report.Create(m_template);
    report.FontBold = true;
    report.ApplyToAreas(list, 1 | 2, fm::FontBold);
    // One merge per row area proves that none was dropped or joined with its neighbour at a cut.
    // Row 89 is the last in the list and row 90 lies just below it.
    QCOMPARE(report.ActiveSheet()->Merges().size(), std::size_t(80));
    QVERIFY(report.ActiveSheet()->Format(89, 3).FontBold);
    QVERIFY(!report.ActiveSheet()->Format(90, 1).FontBold);
}

void TestExcelReport::SuperscriptWhateverTheCells()
{
    TExcelReport report;
    report.Create(m_template);
    report.FontSuperscript = true;
    report.FormatRange(1, 1, 1, 2, fm::FontSuperscript);
    report.FontSuperscript = false;
    // B1 is superscript and C1 is not; the mask writes the current value to both.
    report.FormatRange(1, 3, 1, 2, fm::FontSuperscript);
    QVERIFY(report.ActiveSheet()->Format(1, 1).FontSuperscript);
    QVERIFY(!report.ActiveSheet()->Format(1, 2).FontSuperscript);
    QVERIFY(!report.ActiveSheet()->Format(1, 3).FontSuperscript);
    report.FontSuperscript = true;
    report.FormatRange(1, 1, 1, 3, fm::FontSuperscript);
    QVERIFY(report.ActiveSheet()->Format(1, 3).FontSuperscript);
    // Parts outside the mask stay.
    QVERIFY(!report.ActiveSheet()->Format(1, 3).FontBold);
}

// Zero is not a valid value for these three settings, and SetPageSetup replaces it with a default.
// The template has order 2 and paper size 8, so reading back 1 and 9 shows that the defaults were
// applied and the old values were not simply kept.
void TestExcelReport::PageSetupClamps()
{
    TExcelReport report;
    report.Create(m_template);
    TExcelPageSetup setup;
    report.GetPageSetup(setup);
    setup.Order = 0;
    setup.Orientation = 0;
    setup.PaperSize = 0;
    setup.LeftMargin = 10;
    report.SetPageSetup(setup);
    report.GetPageSetup(setup);
    QCOMPARE(setup.Order, 1);
    QCOMPARE(setup.Orientation, 1);
    QCOMPARE(setup.PaperSize, 9);
    // The output numbers its sheet files itself: the first sheet is sheet1.xml here, although the
    // template stores it as first.xml.
    const pugi::xml_document sheet = Parse(Entry(report.Workbook()->Bytes(), "xl/worksheets/sheet1.xml"));
    const pugi::xml_node margins = sheet.child("worksheet").child("pageMargins");
    // 10 mm are 28.35 points, 0.3937 inches in the file.
    QVERIFY(qAbs(margins.attribute("left").as_double() * 72 - 28.35) < 0.01);
    QCOMPARE(QByteArray(sheet.child("worksheet").child("pageSetup").attribute("paperSize").value()), QByteArray("9"));
}

void TestExcelReport::ColumnWidths()
{
    TExcelReport report;
    report.Create(m_template);
    // The number of widths has to match the number of columns; five columns with four widths are
    // refused.
    QVERIFY_THROWS_EXCEPTION(Exception, report.SetColumnsWidth(1, 5, {1, 2, 3, 4}));
    // A width of -1 sets nothing for its column, which then reports 8, the same as an untouched
    // column in the auto-fit test.
    report.SetColumnsWidth(1, 3, {12, -1, 30});
    TArrayOfInteger widths;
    report.GetColumnsWidth(1, 3, widths);
    QCOMPARE(widths, (TArrayOfInteger{12, 8, 30}));
}

void TestExcelReport::AutoFitFromText()
{
    TExcelReport report;
    report.Create(m_template);
    report.SetCellValue(1, 1, QStringLiteral("короткий"));
    report.SetCellValue(2, 1, QStringLiteral("строка\nочень длинная вторая строка"));
    report.SetCellValue(1, 2, QString(60, u'x'));
    report.MergeCells(1, 2, 1, 3);
    report.SetCellValue(1, 4, 12.5);
    report.AutoFitColumns(1, 5);
    TArrayOfInteger widths;
    report.GetColumnsWidth(1, 5, widths);
    // The longest line, not the whole text; merged cells do not count; an empty column keeps its width.
    QCOMPARE(widths[0], 28);
    QCOMPARE(widths[1], 8);
    QCOMPARE(widths[3], 5);
    QCOMPARE(widths[4], 8);
}

void TestExcelReport::MergesJoinAndMoveWithInsertedRows()
{
    TExcelReport report;
    report.Create(m_template);
    report.MergeCells(2, 1, 2, 3);
    // The corners are given in reverse, so this is B2:C3. It meets A2:C2 from the line above, and
    // the two become A2:C3.
    report.MergeCells(3, 3, 2, 2); // overlaps: one area over both
    report.MergeCells(7, 1, 7, 1); // a single cell is no area
    report.MergeCells(8, 1, 9, 1);
    QCOMPARE(report.ActiveSheet()->Merges().size(), std::size_t(2));
    QCOMPARE(report.ActiveSheet()->Merges()[0], (TXlsxRange{2, 1, 3, 3}));
    report.SetCellValue(8, 1, QStringLiteral("x"));
    report.SetPrintTitleRows(1, 3);
    // Two rows go in before row 3. What contains row 3 grows: the merge 2 to 3 becomes 2 to 5, and
    // the title rows 1 to 3 become 1 to 5. What lies wholly below moves: the merge 8 to 9 becomes
    // 10 to 11, and its text goes from row 8 to row 10.
    report.InsertRows(3, 2);
    QCOMPARE(report.ActiveSheet()->Merges()[0], (TXlsxRange{2, 1, 5, 3}));
    QCOMPARE(report.ActiveSheet()->Merges()[1], (TXlsxRange{10, 1, 11, 1}));
    QCOMPARE(report.ActiveSheet()->Text(10, 1), QStringLiteral("x"));
    QCOMPARE(report.ActiveSheet()->PrintTitleLast(), 5);
}

// Saves a report with most features in use and reads the parts of the package back, because a
// wrong element or a missing relation between parts would not show in the in-memory sheet.
void TestExcelReport::SheetXml()
{
    TExcelReport report;
    report.Create(m_template);
    report.PutArray({{QStringLiteral("Заголовок"), QVariant()}, {QStringLiteral("a<&\""), 3}}, 1, 1, true, true);
    report.MergeCells(1, 1, 1, 2);
    report.InteriorColorIndex = 35;
    report.InteriorPattern = xl::Solid;
    report.FontBold = true;
    report.FormatRange(2, 1, 2, 2, fm::InteriorColorIndex | fm::InteriorPattern | fm::FontBold);
    // The rows are given in reverse; the defined name checked below still has to read $1:$2.
    report.SetPrintTitleRows(2, 1);
    report.FreezeHeaderRows(1, 2);
    // The array fills rows 1 and 2, so the current row is the first one after it.
    QCOMPARE(report.CurrentRow, 3);
    report.AddSheet(QStringLiteral("Данные"), true);
    const QString path = m_dir.filePath(QStringLiteral("book.xlsx"));
    report.SaveAs(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray package = file.readAll();
    const pugi::xml_document sheet = Parse(Entry(package, "xl/worksheets/sheet1.xml"));
    const pugi::xml_node ws = sheet.child("worksheet");
    QCOMPARE(QByteArray(ws.child("mergeCells").child("mergeCell").attribute("ref").value()), QByteArray("A1:B1"));
    const pugi::xml_node pane = ws.child("sheetViews").child("sheetView").child("pane");
    QCOMPARE(QByteArray(pane.attribute("state").value()), QByteArray("frozen"));
    QCOMPARE(QByteArray(pane.attribute("ySplit").value()), QByteArray("2"));
    QCOMPARE(QByteArray(pane.attribute("topLeftCell").value()), QByteArray("A3"));
    // Cells belong inside sheetData and its rows; none may stand directly under the worksheet
    // element.
    QCOMPARE(QByteArray(ws.child("c").attribute("r").value()), QByteArray());
    QCOMPARE(QByteArray(ws.child("sheetData")
                            .child("row")
                            .next_sibling("row")
                            .child("c")
                            .next_sibling("c")
                            .child("v")
                            .text()
                            .get()),
             QByteArray("3"));
    const pugi::xml_document workbook = Parse(Entry(package, "xl/workbook.xml"));
    const pugi::xml_node name = workbook.child("workbook").child("definedNames").child("definedName");
    QCOMPARE(QByteArray(name.attribute("name").value()), QByteArray("_xlnm.Print_Titles"));
    // Only the end of the reference is compared, so the check does not depend on how the sheet
    // name before the exclamation mark is written.
    QVERIFY(QByteArray(name.text().get()).endsWith("!$1:$2"));
    const pugi::xml_node second = workbook.child("workbook").child("sheets").child("sheet").next_sibling("sheet");
    QCOMPARE(QByteArray(second.attribute("state").value()), QByteArray("hidden"));
    // The template's footer, landscape page and fitting came along.
    QCOMPARE(QByteArray(ws.child("pageSetup").attribute("orientation").value()), QByteArray("landscape"));
    QCOMPARE(QByteArray(ws.child("pageSetup").attribute("fitToHeight").value()), QByteArray("0"));
    QCOMPARE(QString::fromUtf8(ws.child("headerFooter").child_value("oddFooter")), QStringLiteral("&LСлева&RСтр. &P"));
    // The shared strings keep the text as it is, escaped by the XML.
    QVERIFY(Entry(package, "xl/sharedStrings.xml").contains("a&lt;&amp;\""));
    const pugi::xml_document styles = Parse(Entry(package, "xl/styles.xml"));
    // Colour index 35 has to come out as an explicit RGB fill in the styles part.
    QVERIFY(styles.select_node("//fgColor[@rgb='FFCCFFCC']"));
}

void TestExcelReport::TemplatePageSetup()
{
    // Reading goes through the workbook's relationships to first.xml. One inch is 25.4 mm, so the
    // top margin of 0.25 becomes 6.35 and the bottom margin of 2 becomes 50.8.
    const TXlsxPageSetup setup = ReadTemplatePageSetup(m_template);
    QCOMPARE(setup.LeftMargin, 25.4);
    QCOMPARE(setup.RightMargin, 12.7);
    QCOMPARE(setup.TopMargin, 6.35);
    QCOMPARE(setup.BottomMargin, 50.8);
    QCOMPARE(setup.HeaderMargin, 2.54);
    QCOMPARE(setup.FooterMargin, 5.08);
    QCOMPARE(setup.Orientation, xl::Landscape);
    QCOMPARE(setup.PaperSize, 8);
    QCOMPARE(setup.FitToPagesWide, std::optional<int>(1));
    // Zero pages tall is a value in its own right and must not be confused with a missing one,
    // which the optional would hold as empty.
    QCOMPARE(setup.FitToPagesTall, std::optional<int>(0));
    QCOMPARE(setup.FirstPageNumber, 5);
    QCOMPARE(setup.Order, 2);
    QVERIFY(setup.CenterHorizontally);
    QVERIFY(!setup.CenterVertically);
    QVERIFY(setup.PrintGridlines);
    // The header is split into its left, centre and right parts and the section codes are taken
    // off, but codes inside a part, such as && and &P, are kept as written.
    QCOMPARE(setup.CenterHeader, QStringLiteral("Шапка && титул"));
    QCOMPARE(setup.LeftFooter, QStringLiteral("Слева"));
    QCOMPARE(setup.RightFooter, QStringLiteral("Стр. &P"));
}

void TestExcelReport::BadTemplateNamed_data()
{
    // The missing file and the empty file both have no bytes, so the second column is what tells
    // them apart: it decides whether the file is created at all.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("write");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("binary workbook") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 old binary", 20) << true;
    QTest::newRow("empty file") << QByteArray() << true;
}

void TestExcelReport::BadTemplateNamed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, write);
    const QString path = m_dir.filePath(QStringLiteral("Документ Velmarod.xlt"));
    // The rows share one path, so a file left by an earlier row has to go before the missing case
    // can be tested.
    QFile::remove(path);
    if (write) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TExcelReport report;
    try {
        report.Create(path);
        QFAIL("no exception");
    } catch (const EOfficeError &error) {
        QVERIFY2(error.Message().contains(QDir::toNativeSeparators(path)), qPrintable(error.Message()));
    }
    // A failed Create must not leave the report looking as if it had a workbook open.
    QVERIFY(!report.Connected);
}

void TestExcelReport::SaveRefusesLink()
{
    const QString victim = m_dir.filePath(QStringLiteral("victim.txt"));
    QFile target(victim);
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    const QString path = m_dir.filePath(QStringLiteral("linked.xlsx"));
    // The link stands where the document should go. Saving through it would overwrite the file it
    // points to, so the save is refused and the target keeps its content.
    QVERIFY(QFile::link(victim, path));
    TExcelReport report;
    report.Create(m_template);
    report.SetCellValue(1, 1, 1);
    QVERIFY_THROWS_EXCEPTION(EOfficeError, report.SaveAs(path));
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("keep"));
}

void TestExcelReport::SaveFailureNamesCause_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("cause");
    QTest::newRow("no space") << QStringLiteral("full") << QStringLiteral("на диске нет места");
    // %1 stands for the folder and is filled in by the test, since the temporary path is not known
    // here.
    QTest::newRow("no permission") << QStringLiteral("closed") << QStringLiteral("нет права записи в папку \"%1\"");
    QTest::newRow("folder missing") << QStringLiteral("missing") << QStringLiteral("папка \"%1\" не найдена");
}

// A spreadsheet the disk does not take names the cause; the document that stood there stays whole, and no
// temporary file is left.
void TestExcelReport::SaveFailureNamesCause()
{
    QFETCH(QString, what);
    QFETCH(QString, cause);
    // Each row gets a folder of its own, because the test changes permissions and compares the
    // complete list of files.
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Документы"));
    QVERIFY(QDir().mkpath(folder));
    const QString old = folder + QStringLiteral("/Список.xlsx");
    QFile previous(old);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("old");
    previous.close();
    // Runs on every way out, including a failed check. The guard is declared after dir and so runs
    // before dir is destroyed, which gives the folder its write permission back in time for the
    // removal. The fault has to be reset too, or later saves in this process would fail. In the
    // missing case folder names a directory that does not exist, and chmod changes nothing.
    const auto restore = qScopeGuard([&folder] {
        SetWriteFaultForTest(0);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    });
    QString path = old;
    if (what == QLatin1String("full")) {
        SetWriteFaultForTest(ENOSPC);
    } else if (what == QLatin1String("closed")) {
        // Root writes wherever it likes: the refusal is the system's all the same.
        if (::geteuid() == 0)
            SetWriteFaultForTest(EACCES);
        else
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    } else {
        folder = dir.filePath(QStringLiteral("Нет такой"));
        path = folder + QStringLiteral("/Список.xlsx");
    }
    TExcelReport report;
    report.Create(m_template);
    report.SetCellValue(1, 1, 1);
    try {
        report.SaveAs(path);
        QFAIL("the document was written");
    } catch (const EOfficeError &e) {
        // A cause without a placeholder is used as it is, since arg() on such a string prints a
        // warning. Both parts go into one arg() call, so a percent sign inside the path is not
        // taken for a placeholder.
        QCOMPARE(e.Message(), QStringLiteral("Документ \"%1\" не записан: %2.")
                                  .arg(QDir::toNativeSeparators(path),
                                       (cause.contains(u'%') ? cause.arg(QDir::toNativeSeparators(folder)) : cause)));
    }
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), QByteArray("old"));
    // The folder is taken from the old document, since folder may have been pointed at the missing
    // one. Hidden files are listed as well, so a temporary file whose name starts with a dot would
    // be found.
    QCOMPARE(QDir(QFileInfo(old).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Список.xlsx")});
}

// The last row and the last column are still accepted, and one step beyond either is refused. The
// array starts on the last row, so its first value fits and its second does not.
void TestExcelReport::CellOutsideTheFormat()
{
    TExcelReport report;
    report.Create(m_template);
    report.SetCellValue(XlsxMaxRows, 1, QStringLiteral("последняя строка"));
    report.SetCellValue(1, XlsxMaxColumns, QStringLiteral("последний столбец"));
    QVERIFY_THROWS_EXCEPTION(EOfficeError, report.SetCellValue(XlsxMaxRows + 1, 1, 1));
    QVERIFY_THROWS_EXCEPTION(EOfficeError, report.SetCellValue(1, XlsxMaxColumns + 1, 1));
    QVERIFY_THROWS_EXCEPTION(EOfficeError, report.PutArray({{1}, {2}}, XlsxMaxRows, 1, false, false));
}

// The durability chart's shape: data on a hidden second sheet, rows inserted inside the series, the x axis set.
void TestExcelReport::ChartOverHiddenDataGrowsWithInsertedRows()
{
    TExcelReport report;
    report.Create(m_template);
    const int data = report.AddSheet(QStringLiteral("Исходные данные"), true);
    TXlsxChart chart;
    chart.Title = QStringLiteral("Износ моста");
    chart.XMinimum = 2000;
    chart.XMaximum = 2050;
    chart.XMajorUnit = 0; // left to the spreadsheet
    // The series takes its x values from A1:A3 and its y values from B1:B3 of the data sheet,
    // named by the number AddSheet returned.
    chart.Series.push_back({QStringLiteral("Фактический"), data, {1, 1, 3, 1}, {1, 2, 3, 2}});
    // AddSheet leaves the first sheet active, so the chart lands there and not on the data sheet.
    report.ActiveSheet()->Charts.push_back(chart);
    report.ActivateSheet(data);
    report.PutArray({{2000, 0}, {2010, 10}, {2050, 60}}, 1, 1, false, false);
    // Four rows go in before row 2, inside the series, so its end moves from row 3 to row 7. The
    // chart sits on another sheet than the inserted rows, so the shift has to reach series on
    // every sheet that refer to this one.
    report.InsertRows(2, 4);
    report.ActivateSheet(1);
    QCOMPARE(report.ActiveSheet()->Charts[0].Series[0].YValues, (TXlsxRange{1, 2, 7, 2}));
    const QByteArray package = report.Workbook()->Bytes();
    const QByteArray xml = Entry(package, "xl/charts/chart1.xml");
    // The sheet name contains a space and therefore has to be quoted in the reference.
    QVERIFY(xml.contains("'Исходные данные'!$B$1:$B$7"));
    QVERIFY(xml.contains("<c:scatterChart>"));
    QVERIFY(xml.contains("<c:max val=\"2050\"/>"));
    QVERIFY(!xml.contains("<c:majorUnit"));
    QVERIFY(Entry(package, "xl/workbook.xml").contains("state=\"hidden\""));
}

// Provides a main function with a core application only, so the tests run without a display. The
// moc file is included afterwards because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestExcelReport)
#include "test_excel_report.moc"
