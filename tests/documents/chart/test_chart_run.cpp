// The durability chart as a user makes it: the program on a copy of the demonstration database, a bridge's
// wear page, an element whose wear changes with time, "График долговечности..." and Start. With the office
// label, LibreOffice reads the document back and makes a PDF of it and, through HTML, a picture of its chart.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "documents/chart/form_dmg_excel_diagram.h"
#include "framework/controls/my_tree_view.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/modal.h"
#include "test_support.h"
#include "wear/model/damage_any.h"
#include "wear/page/form_damage.h"
#include "zip_part.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {} // namespace

// init and cleanup run around each test, giving it a new home folder and a newly started program.
// The handlers for modal dialogs and for opening files are global, so a test sets its own and
// cleanup takes them away.
class TestChartRun : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Declared after the folder it works in, so it is also destroyed before it.
    std::unique_ptr<TVelmarodRun> m_run;

    // Usable only between init and cleanup, while m_run exists.
    TFormMain *Main() const { return m_run->Main(); }

    // The first element of the bridge's wear tree whose chart command is enabled.
    static QTreeWidgetItem *ChartElement(TFormDamage *form)
    {
        // Searches depth first, a parent before its children, and returns null if no element
        // offers the chart. The element found stays the current one in the tree, which the caller
        // needs because the command acts on the current element.
        QTreeWidgetItem *found = nullptr;
        // A std::function and not a plain lambda, because the body calls itself by name.
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
            // Selecting the item is what brings the command's enabled state up to date, so it has
            // to come before the test of that state.
            form->TreeDmgElements->setCurrentItem(item);
            if (form->ActChart->isEnabled()) {
                found = item;
                return;
            }
            // The test of found ends the loops on every level; otherwise the search would go on
            // and move the selection away from the element found.
            for (int i = 0; i < item->childCount() && !found; ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < form->TreeDmgElements->topLevelItemCount() && !found; ++i)
            walk(form->TreeDmgElements->topLevelItem(i));
        return found;
    }

private Q_SLOTS:
    // Done once, before the first start of the program.
    void initTestCase() { RegisterVelmarodObjectForms(); }
    // The demonstration home has to exist before the program starts, since the program works on
    // the copy inside it. The document folder and the chart template are set once the program is
    // up.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // Waits up to five seconds for the tree to get a current item, so the test does not act on
        // a window that is still filling.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
        GetConfig()->SetFolderDoc(m_home->filePath(QStringLiteral("docs")));
        GetConfig()->DamageConfig()->SetDmgDiagramTemplate(QStringLiteral(VELMAROD_CHART_TEMPLATE));
    }
    void cleanup()
    {
        // The handlers hold references to local variables of the finished test, so they go first.
        // The program then ends before its folder is removed.
        SetModalRunner({});
        SetShellOpener({});
        m_run.reset();
        ResetRegistryCache();
        m_home.reset();
    }

    // Drives the program through the same actions as a user, then compares the saved workbook with
    // figures asked directly from the element's calculator.
    void chartOfADemonstrationElement()
    {
        // Collects the messages the program shows; the list must be empty after the chart is made.
        TAnswerer answerer;
        Main()->GotoBridge(1);
        TFormBridge *bridgeForm = FormBridge();
        QCOMPARE(Main()->GetViewKind(), lcBridge);
        // The cast gives null if the wear page is another kind of form, which the next line
        // reports.
        auto *form = dynamic_cast<TFormDamage *>(TFormBridge::WearPage());
        QVERIFY(form);
        QVERIFY(bridgeForm->PagesBridge->SetActivePageIndex(bridgeForm->PagesBridge->indexOf(form->WearSheet())));
        QTreeWidgetItem *element = ChartElement(form);
        QVERIFY(element);
        const QString name = element->text(0);

        QStringList opened;
        // Replaces the desktop's file opening: the path is recorded, no other program starts, and
        // true tells the caller that it worked.
        SetShellOpener([&](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        QString caption;
        // Stands in for the modal loop. The chart dialog is read, started and closed; any other
        // dialog is cancelled, so an unexpected one cannot hang the test.
        SetModalRunner([&](QDialog *dialog) {
            auto *chart = qobject_cast<TFormDmgExcelDiagram *>(dialog);
            if (!chart)
                return int(mrCancel);
            caption = chart->EditDocumentCaption->toPlainText();
            chart->BtnStart->click();
            chart->reject();
            return dialog->result();
        });
        // The whole exchange with the dialog happens within this call, so caption and opened are
        // filled when it returns.
        form->ActChart->trigger();
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(caption, QStringLiteral("График долговечности элемента\n\"%1\"").arg(name));
        // One document opened once; it also makes first() below valid.
        QCOMPARE(opened.size(), 1);
        const QString path = opened.first();
        QVERIFY(QFile::exists(path));

        // The figures are the element's own, year by year over the chart's length.
        auto *calculator = qobject_cast<TDamageCalculator *>(NodeObject(element));
        // Null if the element's object is not a calculator, in which case there are no figures to
        // compare with.
        QVERIFY(calculator);
        QList<double> header;
        QList<TDamageCalculator::TLongevityRow> rows;
        bool hasNorm = false;
        // Must succeed before first() and last() are used, as the rows are filled by it.
        QVERIFY(calculator->GetLongevityData(header, rows, hasNorm));
        const int first = rows.first().Year;
        const int last = rows.last().Year;
        const QByteArray chart = ReadZipPart(path, "xl/charts/chart1.xml");
        QVERIFY(chart.contains(QStringLiteral("<c:min val=\"%1\"/>").arg(first).toUtf8()));
        QVERIFY(chart.contains(QStringLiteral("<c:max val=\"%1\"/>").arg(last).toUtf8()));
        // The step of the axis is a fourteenth of the span in whole years, but at least 1: 56
        // years give 4, while 13 years give 0, raised to 1.
        QVERIFY(chart.contains(QStringLiteral("<c:majorUnit val=\"%1\"/>").arg(qMax(1, (last - first) / 14)).toUtf8()));
        const QByteArray data = ReadZipPart(path, "xl/worksheets/sheet2.xml");
        QVERIFY(data.contains(QStringLiteral("<c r=\"A1\"><v>%1</v></c>").arg(first).toUtf8()));
        // The rows start at A1, so the last year stands in the sheet row whose number equals the
        // count of rows.
        QVERIFY(data.contains(QStringLiteral("<c r=\"A%1\"><v>%2</v></c>").arg(rows.size()).arg(last).toUtf8()));
        // Column C exists only with normative wear, and the header begins at D1 only when there is
        // one; each must be absent otherwise.
        QCOMPARE(data.contains("r=\"C1\""), hasNorm);
        QCOMPARE(data.contains("r=\"D1\""), !header.isEmpty());

#ifdef VELMAROD_WITH_OFFICE
        // Looked up at run time, so a machine without LibreOffice skips the rest, after the
        // workbook itself has been checked.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("soffice is not on the PATH: install libreoffice-calc-nogui (scripts/install-deps) to run this");
        QTemporaryDir out;
        // One conversion per format, each in its own process. Both use a profile inside the
        // temporary folder, which keeps them apart from the user's own LibreOffice settings and
        // running windows.
        for (const QString &format : {QStringLiteral("pdf"), QStringLiteral("html:HTML (StarCalc)")}) {
            QProcess process;
            process.start(soffice,
                          {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("-env:UserInstallation=")
                               + QUrl::fromLocalFile(out.filePath(QStringLiteral("profile"))).toString(),
                           QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), out.path(), path});
            // Up to five minutes, as the first run also has to create the profile.
            QVERIFY(process.waitForFinished(300000));
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
        }
        // Drops only the last suffix, so dots within the document's name stay, as they do in the
        // converted file's name.
        const QString base = out.filePath(QFileInfo(path).completeBaseName());
        QFile pdf(base + QStringLiteral(".pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.readAll().startsWith("%PDF"));
        // The page as HTML carries the chart as a picture: the curves are drawn in colour, nothing else is.
        const QStringList pictures = QDir(out.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
        QCOMPARE(pictures.size(), 1);
        const QImage picture(out.filePath(pictures.first()));
        QVERIFY(!picture.isNull());
        // Counts pixels whose strongest and weakest channels differ by more than 80. Black, white
        // and grey have a difference of 0, so text and grid lines do not count, while a red of
        // (200, 40, 40) has 160 and does.
        int coloured = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue())) > 80)
                    ++coloured;
            }
        // A picture with axes but no curves would stay below this number.
        QVERIFY2(coloured > 200, qPrintable(QString::number(coloured)));
        // Setting this variable to a file path keeps the picture for a look after the temporary
        // folder is gone.
        if (qEnvironmentVariableIsSet("VELMAROD_KEEP_CHART"))
            QFile::copy(out.filePath(pictures.first()), qEnvironmentVariable("VELMAROD_KEEP_CHART"));
#endif
    }
};

// A full widget application, because the test opens the program's real windows.
QTEST_MAIN(TestChartRun)
#include "test_chart_run.moc"
