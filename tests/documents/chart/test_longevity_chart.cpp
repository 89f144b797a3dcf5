// The durability chart as a spreadsheet: the workbook's sheets, figures and chart axis read back from the
// saved file, and the dialog's start with a missing template, without figures and with them.

#include "documents/chart/form_dmg_excel_diagram.h"
#include "documents/chart/longevity_chart.h"
#include "framework/dialogs/form_options.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "platform/office/xlsx_workbook.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/modal.h"
#include "test_support.h"
#include "zip_part.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Rows from `first` for `length` years after it: actual wear rising, normative a little faster.
TLongevityChartData Figures(int first, int length, bool norm, bool levels = true)
{
    // Both ends are included, so a length of 56 gives 57 rows. Row r holds the year first + r, the
    // wear 0.8 * r and, with norm, 1.1 * r.
    TLongevityChartData data;
    for (int r = 0; r <= length; ++r) {
        QVariantList row{first + r, 0.8 * r};
        if (norm)
            row << 1.1 * r;
        data.Rows << row;
    }
    // Three wear levels and the calculation year, here the middle of the span in whole years: 1970
    // with 56 years gives 1998, 2000 with 5 years gives 2002. Without levels the header stays
    // empty.
    if (levels)
        data.Header = {20, 40, 60, double(first + length / 2)};
    return data;
}

int Count(const QByteArray &text, const char *what)
{
    // A plain count of occurrences. Callers pass the tag with its closing bracket, so longer tags
    // with the same beginning are not counted.
    return int(text.count(what));
}

} // namespace

// Every test gets its own folder and its own configuration from init. Tests of the workbook call
// the export directly through Save; those of the dialog go through the modal runner.
class TestLongevityChart : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    // Exports with the real template to one fixed name in the test's folder and returns the path
    // for reading back.
    QString Save(const TLongevityChartData &data, const QString &title = QStringLiteral("График"))
    {
        const QString path = m_dir->filePath(QStringLiteral("chart.xlsx"));
        // Removes the file of an earlier call, so a failed export cannot be mistaken for a good
        // one.
        QFile::remove(path);
        ExportLongevityChart(title, data, QStringLiteral(VELMAROD_CHART_TEMPLATE), path);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Paired with FreeConfig in cleanup. The dialog takes its document folder and template
        // from this configuration, so both are set before any test opens it.
        TVelmarodConfig *config = CreateConfig();
        config->SetFolderDoc(m_dir->filePath(QStringLiteral("docs")));
        config->DamageConfig()->SetDmgDiagramTemplate(QStringLiteral(VELMAROD_CHART_TEMPLATE));
    }
    // The handlers refer to the test's local variables and go first; the folder goes last, after
    // the configuration that points into it.
    void cleanup()
    {
        SetModalRunner({});
        SetShellOpener({});
        FreeConfig();
        m_dir.reset();
    }

    // The cases sit around the whole division by 14: 13 / 14 is 0 and is raised to 1, 14 / 14 is
    // 1, 28 / 14 is 2, 56 / 14 is 4 and 200 / 14 is cut to 14.
    void axisUnit_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("unit");
        QTest::newRow("the default length from 1970") << 1970 << 2026 << 4;
        QTest::newRow("the shortest length") << 2000 << 2005 << 1;
        QTest::newRow("13 years") << 2000 << 2013 << 1;
        QTest::newRow("14 years") << 2000 << 2014 << 1;
        QTest::newRow("28 years") << 2000 << 2028 << 2;
        QTest::newRow("the longest length") << 1900 << 2100 << 14;
    }

    void axisUnit()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, unit);
        QCOMPARE(LongevityAxisUnit(first, last), unit);
    }

    // The default length from 1970: both sheets, the figures hidden, the axis 1970 to 2026 by 4 years.
    void workbookOfTheDefaultLength()
    {
        const QString path = Save(Figures(1970, 56, true), QStringLiteral("График долговечности элемента\n\"Плита\""));
        const QByteArray workbook = ReadZipPart(path, "xl/workbook.xml");
        // Checks three things at once: the chart's sheet comes first, the figures' sheet follows
        // directly, and the hidden state belongs to the second, since [^>]* cannot leave the tag.
        const QRegularExpression sheets(QStringLiteral("<sheet name=\"График\"[^>]*/>\\s*<sheet name=\"Исходные "
                                                       "данные\"[^>]*state=\"hidden\""));
        QVERIFY2(sheets.match(QString::fromUtf8(workbook)).hasMatch(), workbook.constData());
        const QByteArray chart = ReadZipPart(path, "xl/charts/chart1.xml");
        QVERIFY(chart.contains("<c:scatterChart>"));
        QVERIFY(chart.contains("<c:min val=\"1970\"/>"));
        QVERIFY(chart.contains("<c:max val=\"2026\"/>"));
        QVERIFY(chart.contains("<c:majorUnit val=\"4\"/>"));
        QVERIFY(chart.contains("<c:minorUnit val=\"4\"/>"));
        // Actual, normative, U1 to U3 and the calculation year.
        QCOMPARE(Count(chart, "<c:ser>"), 6);
        // 56 years after the first one make 57 rows, so each series has to end at row 57.
        QVERIFY(chart.contains("'Исходные данные'!$A$1:$A$57"));
        QVERIFY(chart.contains("'Исходные данные'!$C$1:$C$57"));
        QVERIFY(chart.contains("Плита"));
        // The chart on the first sheet, with the template's page: landscape.
        const QByteArray first = ReadZipPart(path, "xl/worksheets/sheet1.xml");
        QVERIFY(first.contains("<drawing "));
        QVERIFY(first.contains("orientation=\"landscape\""));
        // The chart fills the landscape page: it reaches far past the writer's default of 8 columns by 15 rows.
        const QByteArray drawing = ReadZipPart(path, "xl/drawings/drawing1.xml");
        // The "to" corner is the lower right one, and its columns and rows are counted from 0.
        const QRegularExpressionMatch to =
            QRegularExpression(QStringLiteral("<xdr:to><xdr:col>(\\d+)</xdr:col>.*<xdr:row>(\\d+)</xdr:row>"))
                .match(QString::fromUtf8(drawing));
        QVERIFY2(to.hasMatch(), drawing.constData());
        QVERIFY2(to.captured(1).toInt() >= 13 && to.captured(2).toInt() >= 28, drawing.constData());
        // The figures: the rows from A1, the header from D1.
        const QByteArray data = ReadZipPart(path, "xl/worksheets/sheet2.xml");
        // The header takes one cell per value from D1 on, so its fourth value, the year 1970 + 28
        // = 1998, stands in G1.
        QVERIFY(data.contains("<c r=\"A1\"><v>1970</v></c>"));
        QVERIFY(data.contains("<c r=\"A57\"><v>2026</v></c>"));
        QVERIFY(data.contains("<c r=\"D1\"><v>20</v></c>"));
        QVERIFY(data.contains("<c r=\"G1\"><v>1998</v></c>"));
    }

    // 5 years divided by 14 give 0, which must not become the step of the axis. The range ends at
    // row 6, both end years being included.
    void shortestLengthHasUnitOne()
    {
        const QByteArray chart = ReadZipPart(Save(Figures(2000, 5, true)), "xl/charts/chart1.xml");
        QVERIFY(chart.contains("<c:majorUnit val=\"1\"/>"));
        QVERIFY(chart.contains("'Исходные данные'!$B$1:$B$6"));
    }

    // Rows of two columns (the normative wear 0 in every year): no third column and no normative line; no
    // levels: the actual wear alone.
    void twoColumns_data()
    {
        // With levels there are five series: actual wear, three levels and the calculation year.
        // Without them only the actual wear is left.
        QTest::addColumn<bool>("levels");
        QTest::addColumn<int>("series");
        QTest::newRow("with levels") << true << 5;
        QTest::newRow("without levels") << false << 1;
    }

    void twoColumns()
    {
        QFETCH(bool, levels);
        QFETCH(int, series);
        const QString path = Save(Figures(1990, 56, false, levels));
        const QByteArray chart = ReadZipPart(path, "xl/charts/chart1.xml");
        QCOMPARE(Count(chart, "<c:ser>"), series);
        // No series may refer to column C, and below no cell of that column may be written either.
        QVERIFY(!chart.contains("$C$"));
        const QByteArray data = ReadZipPart(path, "xl/worksheets/sheet2.xml");
        QVERIFY(!data.contains("r=\"C"));
        // The header keeps its place at D1 even though column C is empty, so the ranges of the
        // levels do not depend on the normative wear.
        QCOMPARE(data.contains("r=\"D1\""), levels);
    }

    // A missing template: the message, then the options on the chart's page with the template box focused.
    void missingTemplateOpensTheOptions()
    {
        // A path in the test's own new folder, where no such file has been made.
        GetConfig()->DamageConfig()->SetDmgDiagramTemplate(m_dir->filePath(QStringLiteral("нет.xltx")));
        TAnswerer answerer;
        // Counts the runs of the chart dialog and also the calls of its data source. The final
        // value of 1 therefore shows that the template is checked before any figures are asked
        // for.
        int asked = 0;
        QList<int> pages;
        QString focused;
        // Called twice, the second time from within the first: the click on Start opens the
        // options while the chart dialog is still being handled.
        SetModalRunner([&](QDialog *dialog) {
            if (auto *options = qobject_cast<TFormOptions *>(dialog)) {
                pages << options->PageTag(options->Pages->currentWidget());
                // Without an active window hasFocus() stays false, so the widget that the dialog
                // would focus on activation is accepted too.
                if (QWidget *focus = options->BoundControl(opLongevity, "DmgDiagramTemplate"))
                    focused = focus->hasFocus() || options->focusWidget() == focus ? QStringLiteral("template")
                                                                                   : QStringLiteral("other");
                options->reject();
                return dialog->result();
            }
            ++asked;
            auto *chart = qobject_cast<TFormDmgExcelDiagram *>(dialog);
            chart->SetDataSource([&](TLongevityChartData &) {
                ++asked;
                return false;
            });
            chart->BtnStart->click();
            chart->reject();
            return dialog->result();
        });
        TFormDmgExcelDiagram dialog;
        ExecModal(&dialog);
        QCOMPARE(asked, 1);
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Введите в окне \"Параметры\" правильный шаблон "
                                                            "создаваемого документа.|Ошибка в задании шаблона|40")});
        QCOMPARE(pages, QList<int>{opLongevity});
        QCOMPARE(focused, QStringLiteral("template"));
    }

    // A data source that returns false means there is nothing to draw. The dialog then shows one
    // message, makes no document and closes as cancelled.
    void wearThatDoesNotChangeClosesTheDialog()
    {
        TAnswerer answerer;
        TFormDmgExcelDiagram dialog;
        dialog.SetDataSource([](TLongevityChartData &) { return false; });
        // The runner does not close the dialog itself, so the result compared below is the one
        // that Start has left.
        SetModalRunner([](QDialog *d) {
            static_cast<TFormDmgExcelDiagram *>(d)->BtnStart->click();
            return d->result();
        });
        QCOMPARE(ExecModal(&dialog), int(mrCancel));
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Износ текущего элемента не изменяется от времени|Нельзя "
                                                            "построить график долговечности|40")});
        QVERIFY(dialog.DocumentFile().isEmpty());
    }

    // Start makes the document where the .xlsx documents go and hands it to the desktop.
    void startMakesTheDocument()
    {
        // Stays empty in a successful run, which is checked after the dialog has ended.
        TAnswerer answerer;
        QStringList opened;
        SetShellOpener([&](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        TFormDmgExcelDiagram dialog;
        // A caption of two lines with a Windows line break, to see what becomes of it in the file
        // name and in the chart.
        dialog.SetDocumentCaption(QStringLiteral("График долговечности элемента\r\n\"Плита\""));
        dialog.SetDataSource([](TLongevityChartData &data) {
            data = Figures(1970, 56, true);
            return true;
        });
        // The click does all the work before it returns; reject() then ends the dialog as a user
        // would close it.
        SetModalRunner([](QDialog *d) {
            static_cast<TFormDmgExcelDiagram *>(d)->BtnStart->click();
            d->reject();
            return d->result();
        });
        ExecModal(&dialog);
        QVERIFY(answerer.Asked.isEmpty());
        // The file is named after the caption, with the line break turned into a single space and
        // the quotation marks kept.
        const QString expected = QDir(m_dir->filePath(QStringLiteral("docs")))
                                     .filePath(QStringLiteral("График долговечности элемента \"Плита\".xlsx"));
        QCOMPARE(dialog.DocumentFile(), expected);
        // The desktop must get the very path the dialog reports, and get it once.
        QCOMPARE(opened, QStringList{expected});
        QVERIFY(dialog.LabelAction->text().startsWith(QStringLiteral("График долговечности успешно сформирован.")));
        const QByteArray chart = ReadZipPart(expected, "xl/charts/chart1.xml");
        QVERIFY(chart.contains("График долговечности элемента"));
        // The carriage return of the caption must not reach the chart's title; only the line feed
        // may remain to part the lines.
        QVERIFY(!chart.contains("\r"));
    }
};

// Needs the full widget application, since the dialogs are real ones even though no modal loop
// runs.
QTEST_MAIN(TestLongevityChart)
#include "test_longevity_chart.moc"
