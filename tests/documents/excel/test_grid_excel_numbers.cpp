// A list grid over a dataset goes to the spreadsheet with its numbers and dates as number cells in the grid's
// form and its texts as text cells; read back by LibreOffice (the "office" build of this test), a sum over a
// number column adds the figures up.

#include "documents/excel/grid_excel.h"
#include "documents/excel/grid_snapshot.h"
#include "framework/fields/fixed2_field.h"
#include "framework/fields/my_fields.h"
#include "framework/settings/excel_property.h"
#include "office_fixture.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/office/excel_report.h"
#include "platform/text/format.h"
#include "platform/text/kilometre.h"
#include "zip_part.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <zip.h>

// Takes records through the whole path, from an in-memory table over a data source and a grid to a
// snapshot and then a sheet, and checks what kind of cell each field type ends up as. initTestCase
// does all of this once and leaves the result in m_report, which the tests depend on. Cells reads
// the first record back from that report. The office build also saves it, adds formulas to the
// file and lets LibreOffice compute them, which shows whether another program sees the figures as
// numbers.
class TestGridExcelNumbers : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The order of these members matters: they are destroyed in reverse, so the grid goes before
    // the source it points to, and the source before its table.
    TMemTable m_table;
    TDataSource m_source;
    TDBGridEh m_grid;
    TExcelReport m_report;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_table.AddField(std::make_unique<TStringField>(QStringLiteral("Brd_Name"), 40));
        m_table.AddField(std::make_unique<TFloatField>(QStringLiteral("Brd_Length")));
        m_table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_Year")));
        m_table.AddField(std::make_unique<TDateField>(QStringLiteral("Brd_Date")));
        m_table.AddField(std::make_unique<TKmField>(QStringLiteral("Cm_Kilometer")));
        m_table.AddField(std::make_unique<TFixed2Field>(QStringLiteral("Cm_BridgeLength")));
        m_table.Open();
        // The figures are picked for the sums checked later: 10.5 + 20 = 30.5 for the lengths and
        // 47.6 + 1234.5 = 1282.1 for the two-decimal field.
        const struct
        {
            const char *Name;
            double Length;
            int Year;
            double Fixed;
        } rows[] = {{"Мост 1", 10.5, 1990, 47.6}, {"Мост 2", 20, 2001, 1234.5}};
        for (const auto &row : rows) {
            m_table.Append();
            m_table.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QString::fromUtf8(row.Name));
            m_table.FieldByName(QStringLiteral("Brd_Length"))->SetAsFloat(row.Length);
            m_table.FieldByName(QStringLiteral("Brd_Year"))->SetAsInteger(row.Year);
            m_table.FieldByName(QStringLiteral("Brd_Date"))->SetAsDateTime(EncodeDate(row.Year, 5, 17));
            // The kilometre field gets the same number as the length, so one value, 10.5, is seen
            // as a number in column 2 and as formatted text in column 5.
            m_table.FieldByName(QStringLiteral("Cm_Kilometer"))->SetAsFloat(row.Length);
            m_table.FieldByName(QStringLiteral("Cm_BridgeLength"))->SetAsFloat(row.Fixed);
            m_table.Post();
        }
        m_table.First();
        m_source.SetDataSet(&m_table);
        // This order fixes the sheet columns A to F. The column numbers in Cells and the ranges in
        // the formulas depend on it, so a new field belongs at the end.
        for (const char *field : {"Brd_Name", "Brd_Length", "Brd_Year", "Brd_Date", "Cm_Kilometer", "Cm_BridgeLength"})
            m_grid.AddColumn(QLatin1String(field), QLatin1String(field));
        m_grid.SetDataSource(&m_source);

        const QString path = m_dir.filePath(QStringLiteral("t.xltx"));
        const QByteArray workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                    "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        const QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"x\" Target=\"worksheets/sheet1.xml\"/>"
                                "</Relationships>";
        QVERIFY(OfficeFixture::WriteZip(
            path, {{"xl/workbook.xml", workbook},
                   {"xl/_rels/workbook.xml.rels", rels},
                   {"xl/worksheets/sheet1.xml",
                    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"></worksheet>"}}));
        m_report.Create(path);
        const TExcelProperty settings;
        // No group columns are passed, so the records follow directly below title and header, in
        // rows 3 and 4, where both tests look for them.
        ExportGridToExcel(SnapshotGrid(&m_grid), m_report, settings, QStringLiteral("Мосты"), {}, {});
    }

    // Row 3 is the first record: its cells, their kind and their number format.
    void Cells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::newRow("a string column is text") << 1 << QVariant(QStringLiteral("Мост 1")) << QStringLiteral("@");
        QTest::newRow("a float is a number") << 2 << QVariant(10.5) << QStringLiteral("General");
        // The expected value is written as a double because the type is compared too; the format
        // "0" is what makes it show without decimals.
        QTest::newRow("an integer is a whole number") << 3 << QVariant(1990.0) << QStringLiteral("0");
        // The cell holds a plain number, and only the format turns it into 17.05.1990 on screen.
        QTest::newRow("a date is its day number")
            << 4 << QVariant(EncodeDate(1990, 5, 17)) << QStringLiteral("dd.mm.yyyy");
        // The value is a string although the format is General, so here the cell's kind, not its
        // format, makes it text.
        QTest::newRow("a kilometre stays the text the grid shows")
            << 5 << QVariant(FormatKilometre(10.5)) << QStringLiteral("General");
        QTest::newRow("two decimals are a number shown so") << 6 << QVariant(47.6) << QStringLiteral("0.00");
    }
    void Cells()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        const TXlsxSheet *sheet = m_report.ActiveSheet();
        // QVariant counts an int and a double of equal value as equal, so comparing values alone
        // would not notice a cell of the wrong kind.
        QCOMPARE(sheet->Value(3, column).typeId(), value.typeId());
        QCOMPARE(sheet->Value(3, column), value);
        QCOMPARE(sheet->Format(3, column).NumberFormat, format);
    }

#ifdef VELMAROD_WITH_OFFICE
    // LibreOffice computes a sum over the length column of the saved document.
    void SumInLibreOffice()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("soffice is not on the PATH: install libreoffice-calc-nogui (scripts/install-deps) to run this");
        const QString path = m_dir.filePath(QStringLiteral("Мосты.xlsx"));
        m_report.SaveAs(path);
        // A sum and a count of numbers below the rows, written into the saved sheet as formulas.
        QByteArray sheet = ReadZipPart(path, "xl/worksheets/sheet1.xml");
        // Without this tag the replacement below would change nothing, and the test would fail
        // only later, on the missing sums.
        QVERIFY(sheet.contains("</sheetData>"));
        // Rows must be in ascending order within the sheet data, so row 9 goes in last, well below
        // the records. The formulas carry no stored result, which leaves the figures to
        // LibreOffice. COUNT takes in numbers only, so it tells number cells from text cells.
        sheet.replace("</sheetData>", "<row r=\"9\"><c r=\"B9\"><f>SUM(B3:B4)</f></c><c r=\"C9\"><f>COUNT(A3:D4)</f>"
                                      "</c><c r=\"D9\"><f>SUM(F3:F4)</f></c></row></sheetData>");
        int error = 0;
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), 0, &error);
        QVERIFY(archive);
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it and reads it when the archive is closed, so the sheet data must stay unchanged until
        // then.
        zip_source_t *source = zip_source_buffer(archive, sheet.constData(), zip_uint64_t(sheet.size()), 0);
        // The part already exists in the archive, and without the overwrite flag adding a second
        // one under the same name would fail.
        QVERIFY(zip_file_add(archive, "xl/worksheets/sheet1.xml", source, ZIP_FL_OVERWRITE) >= 0);
        // Closing is what writes the change to disk, so it has to succeed before LibreOffice opens
        // the file.
        QCOMPARE(zip_close(archive), 0);

        QTemporaryDir out;
        QProcess process;
        // A profile of its own keeps this run apart from the user's settings and from a
        // LibreOffice that is already open, which could otherwise take over the call. The output
        // is named after the input, hence the csv name read below.
        process.start(soffice,
                      {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                       QStringLiteral("-env:UserInstallation=")
                           + QUrl::fromLocalFile(out.filePath(QStringLiteral("profile"))).toString(),
                       QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                       QStringLiteral("--outdir"), out.path(), path});
        // The limit is in milliseconds, five minutes in all, since a first start also has to build
        // the new profile.
        QVERIFY(process.waitForFinished(300000));
        QCOMPARE(process.exitCode(), 0);
        QFile csv(out.filePath(QStringLiteral("Мосты.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QVERIFY(lines.size() >= 9);
        // Sheet row 9 is index 8 of the lines. A9 is empty, so the line begins with a comma and
        // index 1 is column B; trimming removes only white space and keeps that comma. Splitting
        // at commas is enough because this row holds nothing but numbers.
        const QList<QByteArray> sums = lines.at(8).trimmed().split(',');
        QVERIFY2(sums.size() >= 4, lines.at(8).constData());
        QCOMPARE(sums.at(1).toDouble(), 30.5);
        // Lengths, years and dates of both rows are numbers; the names are not.
        QCOMPARE(sums.at(2).toInt(), 6);
        // Two decimals add up as the figures they show.
        QCOMPARE(sums.at(3).toDouble(), 1282.1);
    }
#endif
};

// Unlike the snapshot tests this one needs the full application object, which is created before
// the test object and so before its grid member.
QTEST_MAIN(TestGridExcelNumbers)
#include "test_grid_excel_numbers.moc"
