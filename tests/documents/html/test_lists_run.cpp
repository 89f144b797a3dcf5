// The list documents in the program started on a copy of the demonstration database: the road list and the
// all-bridges list as spreadsheets and HTML, through the forms' own print commands and the installed dialogs.
// The office run reads the spreadsheets back with LibreOffice and checks the HTML with tidy.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "documents/excel/excel_print.h"
#include "documents/excel/grid_snapshot.h"
#include "documents/html/html_print.h"
#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/form_options.h"
#include "framework/settings/config.h"
#include "loadcalc/section/limit_moment.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/module_tree.h"
#include "passport/roads/form_way.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/office/private_output.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_open.h"
#include "platform/text/format.h"
#include "platform/ui/modal.h"
#include "test_support.h"
#include "zip_part.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <QtTest>

#include <cerrno>
#include <zip.h>

namespace {

// Where a run by hand keeps its window pictures (unset in CTest).
void Shot(QWidget *widget, const char *name)
{
    const QString folder = qEnvironmentVariable("VELMAROD_TEST_SHOTS");
    if (folder.isEmpty() || !widget)
        return;
    // The widget paints itself into the picture, so this works without a real display. A null
    // widget or an unset folder has already returned above, which lets the tests call Shot
    // unconditionally.
    widget->grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    // On a real display (Xvfb) the whole screen too, as the user sees it.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // The wait runs the event loop, so the windows get time to be painted on the display
        // before the whole screen is taken.
        QTest::qWait(300);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(
                QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral("-screen.png")));
    }
}

// The rows of a CSV text, each a list of its cells; quoted cells may hold commas, quotes and line breaks.
QList<QStringList> CsvRows(const QString &text)
{
    // The list starts with one empty row, so rows.last() is valid from the first character on. The
    // text a,"b,c" followed by a line break gives the row a | b,c and then a last row with one
    // empty cell.
    QList<QStringList> rows{{}};
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: the cell "a""b" becomes a"b. The ++i
            // in the next line steps over the second quote, which would otherwise end the cell.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                cell += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            rows.last() << cell;
            cell.clear();
        } else if (c == u'\n') {
            rows.last() << cell;
            cell.clear();
            // A row ends only at a line break outside quotes. A carriage return there is dropped
            // below, so both kinds of line end give the same rows, while inside quotes both
            // characters stay in the cell.
            rows.append(QStringList());
        } else if (c != u'\r') {
            cell += c;
        }
    }
    // The last cell has no separator behind it, so it is added here. Empty text thus gives one row
    // with one empty cell, not an empty list.
    rows.last() << cell;
    return rows;
}

// Decodes an HTML file by the character set that its own beginning declares, and as UTF-8 when
// that names no usable one. A file that cannot be opened gives an empty text, so a caller needs at
// least one check that something is present besides checks that something is absent.
QString DecodedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
}

} // namespace

// Runs the program anew for each test on its own copy of the demonstration home. A test goes to a
// view with one of the navigation helpers, then passes a print command to ExportExcel or
// ExportHtml, which plays the user in the dialog and returns the file name. Documents handed to
// the desktop end up in m_opened and messages in the test's TAnswerer, so nothing waits for a
// person.
class TestListsRun : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Declared after m_home and so destroyed before it: the program must be gone before the folder
    // it works in is deleted. cleanup keeps the same order explicitly.
    std::unique_ptr<TVelmarodRun> m_run;
    // Filled by ExportExcel's runner for an options dialog: the text of the first tab, then the
    // class name of the focused widget if there is one.
    QStringList m_optionsShown;
    // The addresses given to the shell opener, in order. The opener set in init only records them
    // and reports success, so no outside program starts.
    QList<QUrl> m_opened;

    TFormMain *Main() const { return m_run->Main(); }
    // The form is asked for anew at each call, as m_run and its main form change with every test.
    // The static cast checks nothing: the kind and the class registered for it must agree.
    TFormWay *Ways() const { return static_cast<TFormWay *>(Main()->ObjectForm(TObjectFormKind::Way)); }
    TFormBridge *Bridges() const { return static_cast<TFormBridge *>(Main()->ObjectForm(TObjectFormKind::Bridge)); }
    QString DocFolder() const { return m_home->filePath(QStringLiteral("Документы")); }

    // Selects a tree node as a user would and applies the pending change at once, so that the
    // caller can check the view kind and use the forms in the next line without waiting.
    void Select(QTreeWidgetItem *node)
    {
        QVERIFY(node);
        Main()->Tree->setCurrentItem(node);
        Main()->ApplyPendingChange();
    }
    void GoToRoads()
    {
        Select(FindTopNode(Main()->Tree, 1));
        QCOMPARE(int(Main()->GetViewKind()), 1);
    }
    void GoToAllBridges()
    {
        // List 0 is the all-bridges list. List 1, used in excelListNumbers, gives view kind 10
        // too, so the kind alone does not tell which list is open.
        Select(FindListNode(Main()->Tree, 0, true));
        QCOMPARE(int(Main()->GetViewKind()), 10);
    }

    // The spreadsheet command of the current view, the dialog started; the made file.
    QString ExportExcel(const std::function<void()> &command, const char *shot, QString *action = nullptr)
    {
        QString file;
        // The runner takes the place of the modal loop: it is called for every dialog that the
        // command opens and its return value is the dialog's result. The whole export is therefore
        // over when command() returns, and the locals captured by reference are filled by then.
        SetModalRunner([&](QDialog *dialog) {
            auto *print = qobject_cast<TFormExcelPrint *>(dialog);
            // An options dialog is only shown and noted. It is no print dialog, so it then leaves
            // through the mrCancel below and its settings are not accepted.
            if (auto *options = qobject_cast<TFormOptions *>(dialog)) {
                options->show();
                m_optionsShown << options->Pages->tabText(0);
                if (QWidget *focused = options->focusWidget())
                    m_optionsShown << QString::fromLatin1(focused->metaObject()->className());
            }
            if (!print)
                return int(mrCancel);
            print->show();
            print->BtnStart->click();
            // Read while the dialog still exists and before it is closed. After a failed export
            // the name is empty, which the tests of failures rely on.
            file = print->DocumentFile();
            if (action)
                *action = print->LabelAction->text();
            Shot(print, shot);
            print->BtnClose->click();
            return print->result();
        });
        command();
        // The runner holds references to this function's locals, so it must be taken out before
        // they go out of scope.
        SetModalRunner({});
        return file;
    }

    // The HTML command of the current view; `during` runs with the dialog at its viewer step.
    QString ExportHtml(const std::function<void()> &command, const std::function<void(TFormHtmlPrint *)> &during,
                       const QString &title = QString())
    {
        QString file;
        // QVERIFY cannot stand directly in this lambda, as on failure it returns without a value
        // and the lambda must return an int. Checks on the open dialog therefore belong in
        // `during`, which returns void.
        SetModalRunner([&](QDialog *dialog) {
            auto *print = qobject_cast<TFormHtmlPrint *>(dialog);
            if (!print)
                return int(mrCancel);
            print->show();
            if (!title.isNull())
                print->EditDocumentCaption->setText(title);
            // The first Start makes the file and brings the dialog to its viewer step. A second
            // click, made by some of the `during` functions, then shows the document.
            print->BtnStart->click();
            // Taken right after the first Start. A name that `during` brings about later, as in
            // htmlRefusesLinkAndAsks, is not returned and must be checked there.
            file = print->DocumentFile();
            if (during)
                during(print);
            print->BtnClose->click();
            return print->result();
        });
        command();
        SetModalRunner({});
        return file;
    }

    int BridgeCount() const
    {
        return ModuleDatabase()->DbVelmarod()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once, before the first program start: standard paths lead to Qt's test locations
        // instead of the user's own, and the object forms are registered for the whole run.
        QStandardPaths::setTestModeEnabled(true);
        RegisterVelmarodObjectForms();
    }
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // The home must be complete before the program starts on it. The settings below come after
        // the start, so that they change the configuration of the running program.
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // The tree gets its current node through the event loop, after Start has returned. The
        // navigation helpers need a filled tree, so up to 5 seconds are allowed for it.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
        TVelmarodConfig *config = GetConfig();
        config->ExcelProperty()->SetTemplate(QStringLiteral(VELMAROD_EXCEL_TEMPLATE));
        config->SetFolderDoc(DocFolder());
        m_opened.clear();
        SetShellOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }
    void cleanup()
    {
        // The hooks go first, since they may capture the test object or a test's locals. Then the
        // program ends, the registry cache is dropped so that the next test does not see this
        // one's settings, and the home folder is deleted last.
        SetShellOpener({});
        TFormHtmlPrint::SetProgramStarter({});
        TFormHtmlPrint::SetFileChooser({});
        m_run.reset();
        ResetRegistryCache();
        m_home.reset();
    }

    // The road list and the all-bridges list from their forms' commands: files of the documents folder, shown by
    // the desktop, with the title merged, the header frozen and repeated and the footer.
    void excelLists()
    {
        TAnswerer answerer;
        GoToRoads();
        QString action;
        const QString roads = ExportExcel([this] { Ways()->PopItemWayPrintExcel->trigger(); }, "excel-roads", &action);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(QFileInfo(roads).absolutePath(), DocFolder());
        QVERIFY(roads.endsWith(QStringLiteral(".xlsx")));
        QVERIFY2(action.startsWith(QStringLiteral("Документ Excel успешно сформирован.")), qPrintable(action));
        QVERIFY(action.contains(QDir::toNativeSeparators(roads)));
        // The time with the program's decimal separator, as every figure.
        QVERIFY2(QRegularExpression(QStringLiteral("время создания: \\d+,\\d{3} сек\\.")).match(action).hasMatch(),
                 qPrintable(action));
        // Compares the whole list, so the document must have been opened exactly once and nothing
        // else with it.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(roads)});

        const QByteArray sheet = ReadZipPart(roads, "xl/worksheets/sheet1.xml");
        // Row 1 holds the title and rows 2 and 3 the two levels of column titles, so three rows
        // are frozen and the first scrolling cell is A4. The repeated print rows $1:$3 checked
        // below must match this count.
        QVERIFY(sheet.contains("<pane ySplit=\"3\" topLeftCell=\"A4\" activePane=\"bottomLeft\" state=\"frozen\"/>"));
        QVERIFY(sheet.contains("<mergeCell ref=\"A1:"));
        // As the template: its margins (20 mm on the left), not fitted by the settings.
        QVERIFY2(sheet.contains("<pageMargins left=\"0.787"), sheet.constData());
        QVERIFY(sheet.contains("Arial Cyr,Italic"));
        QVERIFY(sheet.contains("Документ Velmarod</oddFooter>"));
        QVERIFY(ReadZipPart(roads, "xl/workbook.xml").contains("!$1:$3</definedName>"));

        // A second export of the same title keeps the first file.
        GetConfig()->ExcelProperty()->SetAsTemplate(false);
        GoToAllBridges();
        // Bridges()->Print() has no format of its own and follows the current print kind, so this
        // must be set before the command. The road list's menu item names Excel itself and needs
        // no such step.
        GetConfig()->SetCurrentPrintKind(TVelmarodConfig::cpkExcel);
        const QString all = ExportExcel([this] { Bridges()->Print(); }, "excel-all-bridges");
        QVERIFY(QFileInfo::exists(all));
        const QByteArray allSheet = ReadZipPart(all, "xl/worksheets/sheet1.xml");
        QVERIFY2(allSheet.contains("orientation=\"landscape\"") && allSheet.contains("fitToHeight=\"850\""),
                 allSheet.constData());
        // Spreadsheet programs heed fitToHeight only when this sheet property is on, so the two
        // are checked together.
        QVERIFY(allSheet.contains("<pageSetUpPr fitToPage=\"1\"/>"));
        // The all-bridges list has a row for each road as a group heading. The road list must have
        // no such rows, which is checked further down in its CSV.
        QVERIFY(ReadZipPart(all, "xl/sharedStrings.xml").contains("а/д "));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));

        if (qEnvironmentVariableIsSet("VELMAROD_TEST_SHOTS")) {
            QFile::copy(roads,
                        QDir(qEnvironmentVariable("VELMAROD_TEST_SHOTS")).filePath(QStringLiteral("roads.xlsx")));
            QFile::copy(all, QDir(qEnvironmentVariable("VELMAROD_TEST_SHOTS")).filePath(QStringLiteral("all.xlsx")));
        }

#ifdef VELMAROD_WITH_OFFICE
        // Everything above has already checked the files from inside the archive. From here on
        // LibreOffice must open them, which shows that another program accepts them as a whole.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("soffice is not on the PATH: install libreoffice-calc-nogui (scripts/install-deps) to run this");
        QTemporaryDir out;
        // The CSV options have to agree with how the text is read below: decoded as UTF-8, with
        // commas between the cells and quotes around those that need them.
        for (const QString &format :
             {QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("pdf")}) {
            QProcess process;
            // A profile of its own inside the temporary folder keeps the run apart from the user's
            // settings and from an office already open, which could otherwise take over the
            // command.
            process.start(soffice,
                          {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("-env:UserInstallation=")
                               + QUrl::fromLocalFile(out.filePath(QStringLiteral("profile"))).toString(),
                           QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), out.path(), roads, all});
            QVERIFY(process.waitForFinished(300000));
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
        }
        // The converter names its output after the source with only the last extension replaced,
        // hence completeBaseName. A missing output reads as empty, so the checks for "%PDF" fail
        // on it.
        const auto read = [&out](const QString &xlsx, const char *extension) {
            QFile file(out.filePath(QFileInfo(xlsx).completeBaseName() + QLatin1String(extension)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QVERIFY(read(roads, ".pdf").startsWith("%PDF"));
        QVERIFY(read(all, ".pdf").startsWith("%PDF"));
        // Titled with the view's caption, not the main window's.
        const QString title = QStringLiteral("Все дороги");
        const QStringList roadLines = QString::fromUtf8(read(roads, ".csv")).split(u'\n');
        QVERIFY2(roadLines.value(0).contains(title), qPrintable(roadLines.value(0)));
        QVERIFY2(roadLines.value(1).contains(QStringLiteral("Дорога"))
                     && roadLines.value(1).contains(QStringLiteral("Мосты")),
                 qPrintable(roadLines.value(1)));
        QVERIFY2(roadLines.value(2).contains(QStringLiteral("Код"))
                     && roadLines.value(2).contains(QStringLiteral("Название")),
                 qPrintable(roadLines.value(2)));
        QVERIFY(!roadLines.join(u'\n').contains(QStringLiteral("а/д ")));

        const QString allCsv = QString::fromUtf8(read(all, ".csv"));
        const QStringList allLines = allCsv.split(u'\n');
        // Region rows are the outer groups (their column stands left of the road's), road rows below them.
        int regionRow = -1;
        int roadRow = -1;
        QList<int> numbers;
        for (int i = 2; i < allLines.size(); ++i) {
            // The search starts at index 2, behind the title and the single header row of the
            // bridge list. Only the first region row and the first road row are kept.
            if (regionRow < 0 && allLines[i].contains(QStringLiteral(" район")))
                regionRow = i;
            if (roadRow < 0 && allLines[i].startsWith(QStringLiteral("а/д ")))
                roadRow = i;
            // Group rows do not start with a whole number, so the conversion leaves them out and
            // only the row numbers of the bridges are collected.
            bool number = false;
            const int recNo = allLines[i].section(u',', 0, 0).toInt(&number);
            if (number)
                numbers << recNo;
        }
        // The first road heading must directly follow the first region heading, which proves the
        // nesting. The first condition also catches the case of neither being found, where both
        // would still be -1.
        QVERIFY2(regionRow >= 2 && roadRow == regionRow + 1, qPrintable(allCsv.left(2000)));
        // Every bridge once: the row numbers run 1 .. the bridge count.
        std::sort(numbers.begin(), numbers.end());
        // The sorted list is compared with the full sequence, so a lost and a repeated bridge both
        // show. For three bridges only 1, 2, 3 passes; 1, 3 and 1, 2, 2, 3 do not.
        QList<int> expected;
        for (int n = 1; n <= BridgeCount(); ++n)
            expected << n;
        QCOMPARE(numbers, expected);
#endif
    }

    // The lists' own grids show lengths and wear with two decimals and give them to the sheet as numbers in that
    // form; LibreOffice adds them up. Each row: the view, the titles of the columns, the header row of the titles.
    void excelListNumbers_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("titleRow");
        const QStringList bridgeFields{QStringLiteral("Cm_BridgeLength"), QStringLiteral("St_Damage")};
        const QStringList bridgeTitles{QStringLiteral("Длина, м"), QStringLiteral("Износ, %")};
        // The last value is the row of the titles in the sheet, counted from 1. Bridge lists have
        // the title and one header row, hence 2. The roads have a group row above their titles,
        // hence 3.
        QTest::newRow("all bridges") << "all" << bridgeFields << bridgeTitles << 2;
        QTest::newRow("a road's bridges") << "road" << bridgeFields << bridgeTitles << 2;
        QTest::newRow("a list's bridges") << "list" << bridgeFields << bridgeTitles << 2;
        QTest::newRow("the roads") << "roads" << QStringList{QStringLiteral("Brds_Length")}
                                   << QStringList{QStringLiteral("Длина, м")} << 3;
    }
    void excelListNumbers()
    {
        QFETCH(QString, view);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, titles);
        QFETCH(int, titleRow);
        TAnswerer answerer;
        // Stays null for the three bridge views, which share one grid and the Print command above.
        // Only the road view sets its own grid and its own menu command.
        TDBGridEh *grid = nullptr;
        std::function<void()> command = [this] {
            Bridges()->Print();
        };
        if (view == u"all") {
            GoToAllBridges();
        } else if (view == u"road") {
            Select(FindWayBridgesNode(FindWayNode(Main()->Tree, 1, true)));
            QCOMPARE(int(Main()->GetViewKind()), 3);
        } else if (view == u"list") {
            Select(FindListNode(Main()->Tree, 1, true));
            QCOMPARE(int(Main()->GetViewKind()), 10);
        } else {
            GoToRoads();
            grid = Ways()->DBGridWay;
            command = [this] {
                Ways()->PopItemWayPrintExcel->trigger();
            };
        }
        if (!grid)
            grid = Bridges()->GetBridgeGrid();
        // With a single record a sum would equal its only value and prove little, so more than one
        // is required.
        QVERIFY(grid && grid->DataSet() && grid->DataSet()->RecordCount() > 1);

        // The grid's texts, its figures as the snapshot takes them, and what a sum must give.
        const TGridSnapshot snapshot = SnapshotGrid(grid);
        QList<double> sums;
        QList<int> counts;
        QList<int> texts;
        for (const QString &name : fields) {
            const TField *field = grid->DataSet()->FieldByName(name);
            // The same index is used for the grid and for the snapshot, so the snapshot must keep
            // the grid's columns in their order, hidden ones included if there are any.
            int column = -1;
            for (int i = 0; i < grid->ColumnCount(); ++i)
                if (grid->Column(i)->FieldName() == name)
                    column = i;
            QVERIFY(column >= 0);
            QCOMPARE(snapshot.Columns[std::size_t(column)].NumberFormat, QStringLiteral("0.00"));
            double sum = 0;
            int count = 0;
            for (int row = 0; row < grid->DataSet()->DisplayRowCount(); ++row) {
                // An empty value is neither summed nor counted. The sheet's COUNT passes over
                // empty cells in the same way, so the two counts can be compared.
                const QVariant value = grid->DataSet()->RowValue(row, field);
                if (value.isNull())
                    continue;
                // Two things are held apart here: the grid shows the rounded text, while the
                // snapshot carries the unrounded number. A length of 12.3 is shown as 12.30 but
                // goes to the sheet as the number 12.3.
                QCOMPARE(grid->Column(column)->DisplayText(row), FloatToStrFixed(value.toDouble(), 2));
                QCOMPARE(snapshot.Values[std::size_t(row)].value(column), QVariant(value.toDouble()));
                sum += value.toDouble();
                ++count;
            }
            QVERIFY2(count > 0, qPrintable(name));
            sums << sum;
            counts << count;
            // A footer text in this column lands below the figures and is counted by COUNTA but
            // not by COUNT. It is noted as 1 here and added to the expected count later.
            texts << (grid->FooterRowCount() == 1 && !grid->Column(column)->FooterText().isEmpty() ? 1 : 0);
        }

        GetConfig()->SetCurrentPrintKind(TVelmarodConfig::cpkExcel);
        const QString file = ExportExcel(command, "excel-list-numbers");
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(ReadZipPart(file, "xl/styles.xml").contains("formatCode=\"0.00\""));

#ifdef VELMAROD_WITH_OFFICE
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("soffice is not on the PATH: install libreoffice-calc-nogui (scripts/install-deps) to run this");
        // Right of the title, for each column found by its title: the sum, the count of numbers and of all
        // values below the titles.
        QByteArray cells;
        // With titleRow 2 the data range is $A$3:$Z$65000 and the title range $A$2:$Z$2. MATCH
        // finds the column by its exact title in the second, and INDEX with row 0 takes that whole
        // column of the first.
        const QByteArray data = QByteArray("$A$") + QByteArray::number(titleRow + 1) + ":$Z$65000";
        const QByteArray heads =
            QByteArray("$A$") + QByteArray::number(titleRow) + ":$Z$" + QByteArray::number(titleRow);
        int at = 0;
        for (const QString &title : titles)
            for (const char *function : {"SUM", "COUNT", "COUNTA"}) {
                // The formulas go to AA1, AB1 and so on, three for each title: AA to AC for the
                // first, AD to AF for the second. They stand right of column Z and so outside the
                // ranges they read, which avoids a circular reference.
                const QByteArray ref = QByteArray("A") + char('A' + at++) + "1";
                cells += "<c r=\"" + ref + "\"><f>" + function + "(INDEX(" + data + ",0,MATCH(\"" + title.toUtf8()
                         + "\"," + heads + ",0)))</f></c>";
            }
        QByteArray sheet = ReadZipPart(file, "xl/worksheets/sheet1.xml");
        // The first row end belongs to the title row. Cells in a row must stand in column order,
        // so the new ones go in at its end.
        const qsizetype end = sheet.indexOf("</row>");
        QVERIFY(end > 0);
        sheet.insert(end, cells);
        int error = 0;
        zip_t *archive = zip_open(QFile::encodeName(file).constData(), 0, &error);
        QVERIFY(archive);
        // The last argument 0 leaves the buffer with the caller, and libzip reads it only in
        // zip_close. The byte array must therefore stay alive and unchanged until then.
        zip_source_t *source = zip_source_buffer(archive, sheet.constData(), zip_uint64_t(sheet.size()), 0);
        // Replaces the existing sheet under the same name; without the flag libzip refuses a
        // second entry of that name.
        QVERIFY(zip_file_add(archive, "xl/worksheets/sheet1.xml", source, ZIP_FL_OVERWRITE) >= 0);
        QCOMPARE(zip_close(archive), 0);

        QTemporaryDir out;
        QProcess process;
        process.start(soffice,
                      {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                       QStringLiteral("-env:UserInstallation=")
                           + QUrl::fromLocalFile(out.filePath(QStringLiteral("profile"))).toString(),
                       QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                       QStringLiteral("--outdir"), out.path(), file});
        QVERIFY(process.waitForFinished(300000));
        QCOMPARE(process.exitCode(), 0);
        QFile csv(out.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Parsed properly instead of split at commas, because titles such as "Длина, м" contain a
        // comma and come quoted.
        const QList<QStringList> rows = CsvRows(QString::fromUtf8(csv.readAll()));
        QVERIFY(rows.size() > titleRow);
        const QStringList &first = rows.at(0);
        // Columns A to Z take the indexes 0 to 25, so the formulas begin at 26. Two titles need 32
        // cells in the first row, one title needs 29.
        QVERIFY2(first.size() >= 26 + 3 * titles.size(), qPrintable(first.join(u',')));
        static const QRegularExpression twoDecimals(QStringLiteral("^-?\\d+\\.\\d\\d$"));
        for (qsizetype t = 0; t < titles.size(); ++t) {
            // Sum, count of numbers and count of all values of title t: indexes 26 to 28 for the
            // first, 29 to 31 for the second.
            const QStringList figures = first.mid(26 + 3 * t, 3);
            // The sum is compared with a tolerance, as it has passed through decimal text and
            // another program's arithmetic.
            QVERIFY2(qAbs(figures.at(0).toDouble() - sums.at(t)) < 1e-4,
                     qPrintable(titles.at(t) + u' ' + figures.join(u' ')));
            QCOMPARE(figures.at(1).toInt(), counts.at(t));
            // No figure of the column is a text.
            QCOMPARE(figures.at(2).toInt(), counts.at(t) + texts.at(t));
            // Each shown with two decimals, as in the grid.
            const qsizetype column = rows.at(titleRow - 1).indexOf(titles.at(t));
            QVERIFY(column >= 0);
            int shown = 0;
            // titleRow counts from 1 and the list from 0, so this index is already the first row
            // below the titles.
            for (qsizetype row = titleRow; row < rows.size(); ++row)
                if (twoDecimals.match(rows.at(row).value(column)).hasMatch())
                    ++shown;
            QCOMPARE(shown, counts.at(t));
        }
#endif
    }

    // A spreadsheet that the full disk does not take: the message names the cause, the dialog says the document was
    // not made, and the documents folder holds nothing of it.
    void excelOnAFullDisk()
    {
        TAnswerer answerer;
        GoToRoads();
        SetWriteFaultForTest(ENOSPC);
        // The guard takes the fault away even when a failed check leaves the test early; otherwise
        // the later tests would fail to write too.
        const auto restore = qScopeGuard([] { SetWriteFaultForTest(0); });
        QString action;
        const QString made =
            ExportExcel([this] { Ways()->PopItemWayPrintExcel->trigger(); }, "excel-full-disk", &action);
        QVERIFY(made.isEmpty());
        QCOMPARE(action, QStringLiteral("Не удалось создать документ Excel."));
        QCOMPARE(answerer.Asked.size(), 1);
        // The message text is the part of the recorded entry before the first "|".
        const QString text = answerer.Asked[0].section(u'|', 0, 0);
        QVERIFY2(text.startsWith(QStringLiteral("Документ \"") + QDir::toNativeSeparators(DocFolder()))
                     && text.endsWith(QStringLiteral("\" не записан: на диске нет места.")),
                 qPrintable(text));
        // Hidden files are listed too, so that a half-written temporary file left behind would be
        // noticed.
        QVERIFY(QDir(DocFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

    // A missing template (the old binary one too) names the file and changes nothing.
    void excelBadTemplate()
    {
        TAnswerer answerer;
        const QString old = m_home->filePath(QStringLiteral("Документ Velmarod.xlt"));
        // The file really exists under the configured path, so the refusal in this test comes from
        // what the template is and not from its absence.
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
        file.close();
        GetConfig()->ExcelProperty()->SetTemplate(old);
        GoToRoads();
        const QString made = ExportExcel([this] { Ways()->PopItemWayPrintExcel->trigger(); }, "excel-bad-template");
        QVERIFY(made.isEmpty());
        // The message, then the options on their page "Документ Excel" with the template field focused.
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(m_optionsShown, (QStringList{QStringLiteral("Документ Excel"), QStringLiteral("QLineEdit")}));
        QVERIFY2(answerer.Asked[0].contains(QStringLiteral("правильный шаблон")) && answerer.Asked[0].contains(old),
                 qPrintable(answerer.Asked[0]));
        // Either the documents folder was never made or it is empty; both mean that nothing was
        // written.
        QVERIFY(!QDir(DocFolder()).exists() || QDir(DocFolder()).isEmpty());
    }

    // The road list with HtmlSetFileName off goes unasked to the HTML folder under its caption, without road
    // rows; our window shows it and goes with the dialog; HtmlDelete removes the file at close.
    void htmlRoadList()
    {
        TAnswerer answerer;
        TVelmarodConfig *config = GetConfig();
        config->SetHtmlSetFileName(false);
        // The expected path and the permission check below are built on the default folder, so the
        // test first makes sure that the configuration uses it.
        QCOMPARE(config->FolderHtml(), DefaultHtmlFolder());
        GoToRoads();
        // Becomes null by itself when the window is deleted, so its end can be checked after the
        // dialog is gone.
        QPointer<THtmlViewer> viewer;
        // The title holds the characters that HTML must escape and two control characters. It is
        // typed into the dialog's caption field only; the file name still comes from the list's
        // caption in the configuration.
        const QString title = QStringLiteral("Дороги <&\"> \x01\x1f конец");
        const QString file = ExportHtml(
            [this] { Ways()->PopItemWayPrintHtml->trigger(); },
            [&](TFormHtmlPrint *print) {
                QVERIFY(print->PnlExport->isVisible());
                QCOMPARE(print->windowTitle(), QStringLiteral("Документ ") + print->DocumentFile());
                QVERIFY(print->SetCurrentViewer(TFormHtmlPrint::vwOwnWindow));
                print->BtnStart->click();
                viewer = print->Viewer();
                QVERIFY(viewer && viewer->isVisible());
                QVERIFY(viewer->Browser->toPlainText().contains(QStringLiteral("Дороги <&\">")));
                Shot(print, "html-dialog");
                Shot(viewer, "html-viewer");
                if (qEnvironmentVariableIsSet("VELMAROD_TEST_SHOTS"))
                    QFile::copy(
                        print->DocumentFile(),
                        QDir(qEnvironmentVariable("VELMAROD_TEST_SHOTS")).filePath(QStringLiteral("roads.htm")));
                // Another viewer, opened from the list's popup, closes ours first.
                QVERIFY(print->SetCurrentViewer(TFormHtmlPrint::vwBrowser));
                QVERIFY(print->PopupViewer);
                QCOMPARE(print->PopupViewer->defaultAction(), print->ItemViewerOpen);
                QCOMPARE(print->ItemViewerOpen->text(), QStringLiteral("&Открыть"));
                print->ItemViewerOpen->trigger();
                QVERIFY(!print->Viewer());
            },
            title);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(file, QDir(DefaultHtmlFolder()).filePath(config->GetListCaption(1) + QStringLiteral(".htm")));
        // One entry only: the program's own window did not go through the shell opener, the
        // browser choice did.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        // The window may be deleted later through the event loop, so the check is repeated for a
        // while instead of made once.
        QTRY_VERIFY(viewer.isNull());
        const QString html = DecodedFile(file);
        QVERIFY(html.contains(QStringLiteral("Дороги &lt;&amp;&quot;&gt;")));
        QVERIFY(!html.contains(QStringLiteral("а/д ")));
        // The folder must not be readable by the group, nor readable or writable by others.
        QCOMPARE(QFileInfo(DefaultHtmlFolder()).permissions()
                     & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
                 QFile::Permissions());
#ifdef VELMAROD_WITH_OFFICE
        const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
        if (tidy.isEmpty())
            QSKIP("tidy is not on the PATH: install tidy (scripts/install-deps) to run this");
        QProcess check;
        check.start(tidy, {QStringLiteral("-q"), QStringLiteral("-e"), file});
        QVERIFY(check.waitForFinished(60000));
        // tidy ends with 1 for warnings and 2 for errors, so warnings are let through.
        QVERIFY2(check.exitCode() < 2, check.readAllStandardError().constData());
#endif

        // A title with an extension keeps it; with HtmlDelete the file shown outside goes at program end.
        config->SetWays(QStringLiteral("Дороги.html"));
        config->SetHtmlDelete(true);
        const QString kept = ExportHtml([this] { Ways()->PopItemWayPrintHtml->trigger(); },
                                        [](TFormHtmlPrint *print) {
                                            QVERIFY(print->SetCurrentViewer(TFormHtmlPrint::vwBrowser));
                                            print->BtnStart->click();
                                        });
        QCOMPARE(QFileInfo(kept).fileName(), QStringLiteral("Дороги.html"));
        QVERIFY(QFileInfo::exists(kept));
        // Called directly, so that the deletion can be checked while the program still runs.
        // Closing the dialog has left the file in place, as a browser might still be reading it.
        DeleteHtmlFilesShownOutside();
        QVERIFY(!QFileInfo::exists(kept));
        // Shown only in our window, it goes when the dialog closes.
        const QString own = ExportHtml([this] { Ways()->PopItemWayPrintHtml->trigger(); },
                                       [](TFormHtmlPrint *print) { print->BtnStart->click(); });
        // Without this the next check would prove nothing, as an empty name does not exist either.
        QVERIFY(!own.isEmpty());
        QVERIFY(!QFileInfo::exists(own));
    }

    // The document's title is in sight whole from its first letter.
    void htmlTitleWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("road's bridges") << QStringLiteral("Мосты на а/д Р-417 «Северный тракт»");
        QTest::newRow("window title") << QStringLiteral("Velmarod - Сооружения на автомобильных дорогах");
    }
    void htmlTitleWhole()
    {
        QFETCH(QString, title);
        TFormHtmlPrint print;
        print.SetDocumentCaption(title);
        print.show();
        QLineEdit *edit = print.EditDocumentCaption;
        // Asks the style for the area it leaves to the text, as the edit field itself does when
        // painting, so the result holds for whatever style and font the test runs with.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect text = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
        const int needed = edit->fontMetrics().horizontalAdvance(title);
        // Two more pixels on either side are taken off the area, and the whole title must fit into
        // the rest.
        QVERIFY2(text.width() - 2 * 2 >= needed, qPrintable(QStringLiteral("%1 < %2").arg(text.width()).arg(needed)));
        // With the cursor at the start the field shows the text from its first letter and not from
        // its end.
        QCOMPARE(edit->cursorPosition(), 0);
    }

    // A link planted in the folder's place is refused; the dialog stays and asks for a name at the next Start.
    // The file of a title gets ".htm" unless the title ends in an extension; a point inside the words is none.
    void htmlDocumentName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << QStringLiteral("Дороги") << QStringLiteral("Дороги.htm");
        QTest::newRow("html kept") << QStringLiteral("Дороги.html") << QStringLiteral("Дороги.html");
        QTest::newRow("txt kept") << QStringLiteral("Отчет.TXT") << QStringLiteral("Отчет.TXT");
        QTest::newRow("abbreviation") << QStringLiteral("Мосты через р. Волга")
                                      << QStringLiteral("Мосты через р. Волга.htm");
        QTest::newRow("number") << QStringLiteral("Мосты на км 12.5") << QStringLiteral("Мосты на км 12.5.htm");
        QTest::newRow("word after a point") << QStringLiteral("Ул.Ленина") << QStringLiteral("Ул.Ленина.htm");
        QTest::newRow("slash") << QStringLiteral("Мосты на а/д М-5") << QStringLiteral("Мосты на а_д М-5.htm");
    }
    void htmlDocumentName()
    {
        QFETCH(QString, title);
        QFETCH(QString, file);
        // Only the path is worked out, no document is made. The slash row shows that a "/" in a
        // title becomes "_" and so does not lead into a subfolder.
        QCOMPARE(HtmlDocumentPath(m_home->path(), title), QDir(m_home->path()).filePath(file));
    }

    void htmlRefusesLinkAndAsks()
    {
        TAnswerer answerer;
        const QString target = m_home->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
        const QString link = m_home->filePath(QStringLiteral("html-link"));
        QVERIFY(QFile::link(target, link));
        GetConfig()->SetFolderHtml(link);
        GoToRoads();
        QStringList asked;
        // Stands in for the file dialog: it records the offered folder and name and answers with a
        // path in the home folder, away from the link.
        TFormHtmlPrint::SetFileChooser([&](const QString &, const QString &folder, const QString &name, bool) {
            asked << folder + u'|' + name;
            return m_home->filePath(QStringLiteral("chosen.htm"));
        });
        ExportHtml([this] { Ways()->PopItemWayPrintHtml->trigger(); },
                   [&](TFormHtmlPrint *print) {
                       // ExportHtml has already clicked Start once, and that attempt failed on the
                       // link. The second click below must ask for a name and then make the
                       // document there.
                       QVERIFY(print->DocumentFile().isEmpty());
                       QVERIFY(print->AskFileName());
                       QVERIFY(print->isVisible());
                       print->BtnStart->click();
                       QCOMPARE(print->DocumentFile(), m_home->filePath(QStringLiteral("chosen.htm")));
                   });
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked[0].startsWith(QStringLiteral("Ошибка создания файла")), qPrintable(answerer.Asked[0]));
        QVERIFY(answerer.Asked[0].contains(QStringLiteral("ссылка")));
        // Nothing was written through the link into the folder it points to.
        QVERIFY(QDir(target).isEmpty());
        // The chooser was asked once, and it was offered the refused folder and the plain list
        // caption without an extension.
        QCOMPARE(asked, QStringList{link + u'|' + GetConfig()->GetListCaption(1)});
    }

    // The limit-moment protocol opens at the viewer step.
    void protocolAtViewerStep()
    {
        // The protocol must be on disk before the dialog is called, since here the dialog shows an
        // existing file instead of making one.
        WritePrivateFile(LimitMomentProtocolFolder(), QStringLiteral("Protocol.htm"),
                         QByteArray("<html><body><p>Предельный момент</p></body></html>\n"));
        const auto &show = InstalledGridPrintDialogs().HtmlFile;
        QVERIFY(show);
        QString caption;
        bool atViewer = false;
        bool shown = false;
        SetModalRunner([&](QDialog *dialog) {
            auto *print = qobject_cast<TFormHtmlPrint *>(dialog);
            if (!print)
                return int(mrCancel);
            caption = print->windowTitle();
            // The runner does not show this dialog, so isVisible() would be false for all its
            // parts. isVisibleTo tells whether they would be seen once the dialog is shown: the
            // viewer panel yes, the caption field no.
            atViewer = print->PnlExport->isVisibleTo(print) && !print->EditDocumentCaption->isVisibleTo(print);
            // A single click is enough here: the dialog is at the viewer step from the beginning,
            // so Start shows the file at once.
            print->BtnStart->click();
            shown = print->Viewer()
                    && print->Viewer()->Browser->toPlainText().contains(QStringLiteral("Предельный момент"));
            print->BtnClose->click();
            return print->result();
        });
        show(Main(), LimitMomentProtocolFile());
        SetModalRunner({});
        // The results are checked only after the runner has been removed, so a failed check cannot
        // leave it behind with references to this test's locals.
        QCOMPARE(caption, QStringLiteral("Документ ") + LimitMomentProtocolFile());
        QVERIFY(atViewer);
        QVERIFY(shown);
    }
};

QTEST_MAIN(TestListsRun)
#include "test_lists_run.moc"
