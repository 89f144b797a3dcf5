// The spreadsheet layout of list grids, from grid snapshots made in code: headers, groups, texts, footer, widths,
// the sheet's limits, the view and the page; and the document's file name.

// The tables below are long lists of Russian texts: plain literals read as UTF-8 keep them readable.
#undef QT_NO_CAST_FROM_ASCII

#include "documents/excel/excel_print.h"
#include "documents/excel/grid_excel.h"
#include "framework/settings/excel_property.h"
#include "office_fixture.h"
#include "platform/base/exceptions.h"
#include "platform/office/excel_report.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks the sheet that ExportGridToExcel builds from a snapshot, and the path that
// ExcelDocumentPath picks for a title. Snapshots are put together in memory by Grid and Col, so no
// dataset or grid control takes part. initTestCase writes a minimal template into a temporary
// folder; each layout test creates its own report from it, exports, and reads the active sheet
// back, so no sheet is carried from one test to the next. The tests share just the template path
// and that folder, where DocumentPath also creates files. The metatype declaration lets a snapshot
// travel as a column of test data.
Q_DECLARE_METATYPE(TGridSnapshot)

namespace {

// Visible and Pictures keep the defaults of TGridSnapshotColumn; a test that needs other values
// sets them on the finished grid.
TGridSnapshotColumn Col(const QString &title, const QString &field, TFieldType type = ftString,
                        const QString &footer = QString())
{
    TGridSnapshotColumn column;
    column.Title = title;
    column.FieldName = field;
    column.DataType = type;
    column.Footer = footer;
    return column;
}

// The number of footer rows is given apart from the footer texts of the columns, so a case with a
// footer has to supply both.
TGridSnapshot Grid(std::vector<TGridSnapshotColumn> columns, std::vector<QStringList> rows, int footerRows = 0)
{
    TGridSnapshot grid;
    grid.Columns = std::move(columns);
    grid.Rows = std::move(rows);
    grid.FooterRowCount = footerRows;
    return grid;
}

// The built-in sheet of a template without page elements.
bool WriteTemplate(const QString &path, const QByteArray &page = QByteArray())
{
    // The parts form a chain: the r:id of the sheet has to match the Id in the relationships part,
    // whose Target, taken relative to xl/, names the sheet part. Renaming one link means renaming
    // its counterpart too.
    const QByteArray workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"x\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    return OfficeFixture::WriteZip(
        path,
        {{"xl/workbook.xml", workbook},
         {"xl/_rels/workbook.xml.rels", rels},
         {"xl/worksheets/sheet1.xml",
          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + page + "</worksheet>"}});
}

} // namespace

class TestGridExcel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Filled by initTestCase, which Qt Test runs before the test functions. The file lies in m_dir
    // and is removed with it.
    QString m_template;

    // Creates the report from the template before exporting, so a test passes in a
    // default-constructed one. The title is fixed because Layout expects it in A1, and the
    // progress handler is left empty. A null settings pointer selects default settings.
    TGridExcelResult Export(const TGridSnapshot &grid, TExcelReport &report, const std::vector<int> &groups,
                            int maxRows = 0, const TExcelProperty *settings = nullptr)
    {
        TExcelProperty defaults;
        report.Create(m_template);
        return ExportGridToExcel(grid, report, settings ? *settings : defaults, QStringLiteral("Список"), {}, groups,
                                 maxRows);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When a check in initTestCase fails, Qt Test does not run the test functions, so none of
        // them starts without its template.
        QVERIFY(m_dir.isValid());
        m_template = m_dir.filePath(QStringLiteral("t.xltx"));
        // The file format holds margins in inches, while PageSetup reads them back in millimetres:
        // left 1 becomes 25.4 and top 0.5 becomes 12.7. The portrait orientation is what the "as
        // the template" case expects although its settings ask for landscape.
        QVERIFY(WriteTemplate(m_template, "<pageMargins left=\"1\" right=\"1\" top=\"0.5\" bottom=\"0.5\" "
                                          "header=\"0.2\" footer=\"0.2\"/><pageSetup orientation=\"portrait\"/>"));
    }

    // The cells ("A3=text", "A3=" for empty) and merged areas each grid gives.
    void Layout_data()
    {
        QTest::addColumn<TGridSnapshot>("grid");
        QTest::addColumn<bool>("byWay");
        QTest::addColumn<bool>("byRegion");
        QTest::addColumn<int>("maxRows");
        // Cells and merges are samples, not the whole sheet: what a case leaves out is not
        // compared, and an empty merges list checks nothing.
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("merges");
        QTest::addColumn<int>("cutRows");

        const auto roads = Grid(
            {Col("Дорога", "Way_Name"), Col("Район", "Reg_Name"), Col("Мост", "Name"), Col("Длина", "Len", ftFloat)},
            {{"М-1", "Северный", "Мост 1", "10"},
             {"М-1", "Северный", "Мост 2", "20"},
             {"М-1", "Центр", "Мост 3", "30"},
             {"М-2", "Центр", "Мост 4", "40"}});
        // Row 1 is the title and row 2 the header, so groups start at row 3. Both group columns
        // leave the table, which moves the bridge to A and the length to B. "Центр" stands in row
        // 7 and again in row 10: a new road starts its regions afresh even when the region's name
        // has not changed. "Северный" gets the word "район" added, "Центр" does not.
        QTest::newRow("road rows over region rows, the region again under a new road")
            << roads << true << true << 0
            << QStringList{"A2=Мост",  "B2=Длина",  "A3=а/д М-1", "A4=Северный район", "A5=Мост 1",  "B6=20",
                           "A7=Центр", "A8=Мост 3", "A9=а/д М-2", "A10=Центр",         "A11=Мост 4", "A12="}
            << QStringList{"A1:B1", "A3:B3", "A4:B4", "A7:B7", "A9:B9", "A10:B10"} << 0;
        // Without road rows the road stays a normal column, so the table is three columns wide and
        // the region row is merged over A to C. The second bridge takes row 5, which puts the next
        // region in row 6.
        QTest::newRow("the road list: no road rows, the road a column")
            << roads << false << true << 0
            << QStringList{"A2=Дорога", "B2=Мост", "A3=Северный район", "A4=М-1", "B4=Мост 1", "A6=Центр"}
            << QStringList{"A1:C1", "A3:C3"} << 0;
        // The ending has to be recognised in capitals too, or the word "район" would be missing.
        // A1:A1 is a placeholder that Layout skips: a table one column wide has nothing to merge.
        QTest::newRow("a region ending in a capital Й")
            << Grid({Col("Район", "Reg_Name"), Col("Мост", "Name")}, {{"ЗАРЕЧНЫЙ", "Мост"}}) << true << true << 0
            << QStringList{"A3=ЗАРЕЧНЫЙ район", "A4=Мост"} << QStringList{"A1:A1"} << 0;
        // The bar splits a title into an upper and a lower part. Neighbours with the same upper
        // part share one merged cell, so the covered B2 reads as empty, while "Длина" has no lower
        // part and is merged downwards. The second header row moves the first record to row 4.
        QTest::newRow("two-level titles: one upper cell over its lowers, a plain title over both rows")
            << Grid(
                   {Col("Габарит|Ширина", "W"), Col("Габарит|Высота", "H"), Col("Длина", "L"), Col("Опоры|Число", "N")},
                   {{"1", "2", "3", "4"}})
            << true << true << 0 << QStringList{"A2=Габарит", "B2=",      "A3=Ширина", "B3=Высота", "C2=Длина",
                                                "C3=",        "D2=Опоры", "D3=Число",  "A4=1"}
            << QStringList{"A1:D1", "A2:B2", "C2:C3"} << 0;
        // The expected text is 709 characters and three dots, 712 in all, out of the 1000 given.
        QTest::newRow("a long memo is cut, line ends become line feeds")
            << Grid({Col("Описание", "Note", ftMemo)}, {{QString(1000, u'ж')}, {"одна\r\nдве"}}) << true << true << 0
            << QStringList{"A3=" + QString(709, u'ж') + "...", "A4=одна\nдве"} << QStringList{} << 0;
        QTest::newRow("hidden and picture columns stay out") <<
            [] {
                // The record still has a value for each of the three columns, so leaving out the
                // first two must not shift the values: the third one has to land in A, under its
                // own title.
                auto grid =
                    Grid({Col("Картинка", "Pic"), Col("Скрытый", "Hid"), Col("Мост", "Name")}, {{"", "x", "Мост"}});
                grid.Columns[0].Pictures = true;
                grid.Columns[1].Visible = false;
                return grid;
            }() << true << true << 0 << QStringList{"A2=Мост", "A3=Мост", "B2="}
                                                             << QStringList{} << 0;
        // The single record is in row 3, so the footer is row 4. The first column's footer text is
        // expected not to appear, even though it is set.
        QTest::newRow("a footer from the second column on")
            << Grid({Col("Мост", "Name", ftString, "итого"), Col("Длина", "Len", ftFloat, "30")}, {{"a", "10"}}, 1)
            << true << true << 0 << QStringList{"A4=", "B4=30"} << QStringList{"A1:B1"} << 0;
        // The same first-column text as above, but with nothing to show from the second column on,
        // so row 4 stays empty.
        QTest::newRow("no footer when only the first column has one")
            << Grid({Col("Мост", "Name", ftString, "итого"), Col("Длина", "Len", ftFloat)}, {{"a", "10"}}, 1) << true
            << true << 0 << QStringList{"A4=", "B4="} << QStringList{"A1:B1"} << 0;
        // With a limit of 6, the title, header, first road and its two bridges fill rows 1 to 5.
        // Row 6 is still within the limit but stays empty, since a road row there would have no
        // bridge below it. The count of 2 equals the records "c" and "d".
        QTest::newRow("rows past the sheet's end are counted, with their group rows")
            << Grid({Col("Дорога", "Way_Name"), Col("Мост", "Name")},
                    {{"М-1", "a"}, {"М-1", "b"}, {"М-2", "c"}, {"М-2", "d"}})
            << true << true << 6 << QStringList{"A3=а/д М-1", "A4=a", "A5=b", "A6=", "A7="} << QStringList{} << 2;
    }
    void Layout()
    {
        QFETCH(TGridSnapshot, grid);
        QFETCH(bool, byWay);
        QFETCH(bool, byRegion);
        QFETCH(int, maxRows);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, merges);
        QFETCH(int, cutRows);
        TExcelReport report;
        const TGridExcelResult result = Export(grid, report, GridGroupColumns(grid, byWay, byRegion), maxRows);
        const TXlsxSheet *sheet = report.ActiveSheet();
        QCOMPARE(sheet->Text(1, 1), QStringLiteral("Список"));
        for (const QString &cell : cells) {
            // Splits at the first equals sign, so the expected text may itself contain one. For
            // "A3=" the rest is an empty string, which makes the comparison a check that the cell
            // is blank.
            const qsizetype equals = cell.indexOf(u'=');
            const TXlsxRange at = ParseAreaList(cell.left(equals)).front();
            QCOMPARE(sheet->Text(at.Row1, at.Col1), cell.mid(equals + 1));
        }
        QStringList made;
        // RowAreaAddress takes a single row, so an area over several rows gets its last row number
        // put in afterwards: C2:C3 first comes out as C2:C2, and the pattern keeps the column
        // letters and replaces the final 2 by 3. The digits after \1 are read as plain text
        // because the pattern has just one capture group.
        for (const TXlsxRange &area : sheet->Merges())
            made << RowAreaAddress(area.Row1, area.Col1, area.Col2)
                        .replace(QRegularExpression(QStringLiteral(":([A-Z]+)\\d+$")),
                                 QStringLiteral(":\\1") + QString::number(area.Row2));
        // Checks that the expected areas are present, not that there are no others; on failure the
        // message lists the areas that were made.
        for (const QString &merge : merges)
            if (merge != QStringLiteral("A1:A1"))
                QVERIFY2(made.contains(merge), qPrintable(made.join(u' ')));
        QCOMPARE(result.CutRows, cutRows);
    }

    void CaptionAndColumnFormats()
    {
        const auto grid = Grid({Col("Дорога", "Way_Name"), Col("Мост", "Name"), Col("Длина", "Len", ftFloat),
                                Col("Год", "Year", ftSmallint)},
                               {{"М-1", "a", "1,5", "1990"}});
        TExcelReport report;
        // The road becomes a group row, leaving "Мост", "Длина" and "Год" as columns 1 to 3. Rows
        // 1 to 4 are title, header, group row and record. The character count below takes the
        // group row as written, "а/д М-1" with 7 characters, which brings the total to 27.
        const TGridExcelResult result = Export(grid, report, GridGroupColumns(grid, true, true));
        const TXlsxSheet *sheet = report.ActiveSheet();
        QCOMPARE(result.Columns, 3);
        QCOMPARE(result.LastRow, 4);
        // Header: bold, filled light green, centred; not italic by default.
        QVERIFY(sheet->Format(2, 1).FontBold);
        QVERIFY(!sheet->Format(2, 1).FontItalic);
        QCOMPARE(sheet->Format(2, 3).InteriorColorIndex, 35);
        QCOMPARE(sheet->Format(2, 3).HorizontalAlignment, xl::Center);
        QVERIFY(sheet->Format(2, 3).Borders);
        // The top group row has the caption format over all columns.
        QVERIFY(sheet->Format(3, 1).FontBold);
        QCOMPARE(sheet->Format(3, 1).VerticalAlignment, xl::Center);
        // Numbers right and top, texts as text and top; borders on the data; wrapped below the title.
        QCOMPARE(sheet->Format(4, 2).HorizontalAlignment, xl::Right);
        QCOMPARE(sheet->Format(4, 3).VerticalAlignment, xl::Top);
        // "@" is the spreadsheet's text format, which keeps a text made of digits from being taken
        // as a number.
        QCOMPARE(sheet->Format(4, 1).NumberFormat, QStringLiteral("@"));
        QVERIFY(sheet->Format(4, 1).Borders);
        QVERIFY(sheet->Format(4, 1).WrapText);
        QVERIFY(!sheet->Format(1, 1).WrapText);
        // The header stays on screen and on every page.
        QCOMPARE(sheet->FrozenRows(), 2);
        QCOMPARE(sheet->PrintTitleFirst(), 1);
        QCOMPARE(sheet->PrintTitleLast(), 2);
        // The header characters, the group row and the cells (not the title).
        QCOMPARE(result.Characters, qint64(4 + 5 + 3 + 7 + 1 + 3 + 4));
    }

    // The long name, 90 characters, has to stop at exactly 40, while the two-letter column stays
    // narrow, which shows that 40 is an upper limit and not a fixed width.
    void WidthsCappedAt40()
    {
        const auto grid = Grid({Col("Название", "Name"), Col("Кратко", "Short")}, {{QString(90, u'ш'), "ab"}});
        TExcelReport report;
        Export(grid, report, {});
        QCOMPARE(report.ActiveSheet()->ColumnWidth(1), 40.0);
        QVERIFY(report.ActiveSheet()->ColumnWidth(2) < 10);
    }

    void PageSetup_data()
    {
        QTest::addColumn<bool>("asTemplate");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("onePage");
        // Landscape and one page are both asked for here, so the case fails if either setting gets
        // past the as-template switch.
        QTest::newRow("as the template") << true << true << true;
        QTest::newRow("one page wide, landscape") << false << true << true;
        QTest::newRow("portrait, no fitting") << false << false << false;
    }
    void PageSetup()
    {
        QFETCH(bool, asTemplate);
        QFETCH(bool, landscape);
        QFETCH(bool, onePage);
        TExcelProperty settings;
        settings.SetAsTemplate(asTemplate);
        settings.SetLandscape(landscape);
        settings.SetWidthOnePage(onePage);
        TExcelReport report;
        Export(Grid({Col("Мост", "Name")}, {{"a"}}), report, {}, 0, &settings);
        const TXlsxPageSetup &page = report.ActiveSheet()->PageSetup;
        QCOMPARE(page.RightFooter, QStringLiteral("&\"Arial Cyr,Italic\"Документ Velmarod"));
        // The template's margins always; orientation and fitting from the settings when not as the template.
        QCOMPARE(page.LeftMargin, 25.4);
        QCOMPARE(page.TopMargin, 12.7);
        QCOMPARE(page.Orientation, asTemplate ? xl::Portrait : landscape ? xl::Landscape : xl::Portrait);
        // FitToPagesWide is optional, and having no value stands for no fitting; it is expected
        // only when the template is not followed and one page is asked for.
        QCOMPARE(page.FitToPagesWide.has_value(), !asTemplate && onePage);
        if (page.FitToPagesWide) {
            QCOMPARE(*page.FitToPagesWide, 1);
            QCOMPARE(*page.FitToPagesTall, 850);
        }
    }

    void StepsAndStop()
    {
        QStringList steps;
        TExcelReport report;
        report.Create(m_template);
        const auto grid = Grid({Col("Дорога", "Way_Name"), Col("Мост", "Name")}, {{"М-1", "a"}});
        // The group column is given directly as index 0, the road, without GridGroupColumns. The
        // handler appends to a local list by reference, which works because the list outlives the
        // call.
        ExportGridToExcel(grid, report, TExcelProperty(), QString(), [&steps](const QString &text) { steps << text; },
                          {0});
        // The exact count means that adding or dropping a progress step in the exporter has to be
        // matched here.
        QCOMPARE(steps.size(), 6);
        QCOMPARE(steps.first(), QStringLiteral("Создание заголовков..."));
        QVERIFY(steps.contains(QStringLiteral("Группировка данных...")));
        // A progress handler that throws stops the layout there.
        TExcelReport stopped;
        stopped.Create(m_template);
        QVERIFY_THROWS_EXCEPTION(EAbort, ExportGridToExcel(grid, stopped, TExcelProperty(), QString(),
                                                           [](const QString &) { Abort(); }, {}));
        // The handler throws on its first call, and a last row of 0 means that no row had been
        // written by then.
        QCOMPARE(stopped.ActiveSheet()->LastRow(), 0);
    }

    // The grid has a record but its only column is hidden, so the export must fail with
    // EOfficeError for want of columns, not of rows.
    void NoColumnRefused()
    {
        auto grid = Grid({Col("Мост", "Name")}, {{"a"}});
        grid.Columns[0].Visible = false;
        TExcelReport report;
        report.Create(m_template);
        QVERIFY_THROWS_EXCEPTION(EOfficeError, ExportGridToExcel(grid, report, TExcelProperty(), QString(), {}, {}));
    }

    void DocumentPath_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Дороги"
                               << "Дороги.xlsx";
        // DocumentPath creates the plain name and the one with (2), so the numbering, which starts
        // at 2, has to go on to 3.
        QTest::newRow("taken twice") << "Занято"
                                     << "Занято (3).xlsx";
        // The ending is recognised whatever its case and comes back in lower case, instead of
        // giving "Мосты.XLSX.xlsx".
        QTest::newRow("extension kept once") << "Мосты.XLSX"
                                             << "Мосты.xlsx";
        QTest::newRow("old extension") << "Мосты.xls"
                                       << "Мосты.xlsx";
        // The slash would split the name into a folder and a file; it and the tab each become one
        // underscore.
        QTest::newRow("slash and control") << "а/д\tМ-1"
                                           << "а_д_М-1.xlsx";
        QTest::newRow("empty") << "  "
                               << "Документ.xlsx";
        // Two dots would name the parent folder, so they get the same fallback name as a blank
        // title.
        QTest::newRow("parent") << ".."
                                << "Документ.xlsx";
    }
    void DocumentPath()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        // Runs again for each data row; opening for writing simply empties a file that is already
        // there. Two pairs of rows expect the same name in this one folder, which works only as
        // long as ExcelDocumentPath returns a path without creating the file.
        for (const QString &taken : {QStringLiteral("Занято.xlsx"), QStringLiteral("Занято (2).xlsx")}) {
            QFile file(m_dir.filePath(taken));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(ExcelDocumentPath(m_dir.path(), title), m_dir.filePath(name));
    }
};

// Runs with a core application only, so the code under test, column widths included, has to work
// without a GUI application.
QTEST_GUILESS_MAIN(TestGridExcel)
#include "test_grid_excel.moc"
