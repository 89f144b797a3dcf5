// The options dialog offscreen: every bound control against its setting (OK stores, Cancel keeps all but the
// active page), a single page, the wear-limit rows and their nine "DmgExtra" rows, the building prices in one
// transaction, and the main window's rules on "Только &чтение" and the current year.

#include "framework/dialogs/form_options.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "framework/settings/excel_property.h"
#include "framework/settings/s_reg.h"
#include "framework/settings/tcolor.h"
#include "platform/db/database.h"
#include "platform/ui/help.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs each modal dialog through `body`, then presses OK or Cancel.
struct TRunner
{
    // One runner at a time: the constructor replaces the current one and the destructor sets none,
    // without restoring an earlier one. Tests that open several dialogs therefore keep each runner
    // in its own scope. The body often captures locals by reference, so those must outlive the
    // runner.
    explicit TRunner(std::function<void(TFormOptions *)> body, bool ok = true)
    {
        SetModalRunner([body, ok](QDialog *dialog) {
            // The cast gives null for any other kind of dialog and the body does not check it. A
            // test that opens a second kind, such as the colour dialog, has to set its own runner.
            auto *options = qobject_cast<TFormOptions *>(dialog);
            body(options);
            // A failing QVERIFY inside the body returns from the body only, so the dialog is still
            // closed here and the test goes on to its end.
            if (ok)
                options->accept();
            else
                options->reject();
            // The dialog's own result is returned and not the button pressed, since accept() may
            // leave the dialog unaccepted when storing fails, as the price test expects.
            return dialog->result();
        });
    }
    ~TRunner() { SetModalRunner({}); }
};

// Stands in for the wear page and records what the dialog asks of it. Tests set Year and Locked
// before the dialog opens and read Changed and Recalcs after it closes.
class TFakeWearPage : public IOptionsWearPage
{
public:
    int Year = 2010;
    bool Locked = false;
    QList<int> Changed;
    int Recalcs = 0;
    int CurrentYear() override { return Year; }
    void ChangeCurrentYear(int year) override
    {
        Changed << year;
        // The limits take over the new year, which the dialog then writes as the first of the nine
        // rows. Year itself is left alone, so the next dialog opens with the old year again.
        CurrentYearLimits().CurrentYear = short(year);
    }
    void RecalcCurrentTree() override { ++Recalcs; }
    bool CurrentYearLocked() override { return Locked; }
};

// Finds the object that holds a setting of the page table. Any name but "excel" and "damage" leads
// to the main configuration.
QObject *Owner(const QString &owner)
{
    if (owner == QLatin1String("excel"))
        return GetConfig()->ExcelProperty();
    if (owner == QLatin1String("damage"))
        return GetConfig()->DamageConfig();
    return GetConfig();
}

// Puts `value` into a bound control as a user would.
void SetControl(QWidget *control, const QVariant &value)
{
    if (auto *radio = qobject_cast<QRadioButton *>(control)) {
        if (value.toBool()) {
            radio->setChecked(true);
            return;
        }
        // A checked radio button cannot be cleared by clicking it, so "false" means choosing
        // another one. Only buttons with the same parent are tried, as these exclude each other;
        // with several, the last one found ends up chosen.
        for (QRadioButton *other : radio->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
            if (other != radio)
                other->setChecked(true);
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        check->setChecked(value.toBool());
    } else if (auto *slider = qobject_cast<QSlider *>(control)) {
        slider->setValue(value.toInt());
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        spin->setValue(value.toInt());
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(value.toString());
    }
}

// The four-part key allows one value per number, so saving twice must replace a row and not add a
// second one.
void CreateLimitTable(TDatabase &db)
{
    db.ExecScript(QStringLiteral("CREATE TABLE DmgExtra (DE_Bridge INTEGER NOT NULL, DE_BldSup SMALLINT NOT NULL,"
                                 " DE_Element SMALLINT NOT NULL, DE_ValueNo SMALLINT NOT NULL, DE_Value DOUBLE,"
                                 " PRIMARY KEY (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo));"));
}

// Returns the rows under the key -1, -1, -1 in the order of their numbers. Missing rows leave no
// gap, so an empty list means that nothing was stored.
QList<double> LimitValues(TDatabase &db)
{
    QList<double> values;
    for (const QVariantList &row : db.SelectRows(
             QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = -1 AND DE_BldSup = -1 AND DE_Element = -1"
                            " ORDER BY DE_ValueNo")))
        values << row.value(0).toDouble();
    return values;
}

} // namespace

// QtTest calls init() and cleanup() around each test and each data row, so every row starts with a
// new folder, configuration and pair of databases. Tests prepare settings, install a runner that
// acts as the user, open the dialog and then look at the configuration or the tables.
class TestOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pageTable_data();
    void pageTable();
    void singlePageChangesOnlyItsSettings();
    void pageOfLastCloseShownFirst();
    void limitRows_data();
    void limitRows();
    void deviationStoredAsFactors();
    void dmgFolderLosesTrailingSeparator_data();
    void dmgFolderLosesTrailingSeparator();
    void okWritesTheNineLimitRows();
    void failedLimitWriteKeepsLimits();
    void yearChangeGoesThroughTheWearPage();
    void searchConditions();
    void callerRules_data();
    void callerRules();
    void enablingFollowsChoices();
    void previewMenu();
    void previewColoursOfEachElement_data();
    void previewColoursOfEachElement();
    void previewCaptionsStayWhole();
    void boxLines();
    void prices_data();
    void prices();
    void limitHelpAndPriceCaption();

private:
    // Declared first and so destroyed last: the databases have their files in this folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDatabase> m_work;
    std::unique_ptr<TDatabase> m_system;
};

void TestOptions::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The home folder has to be set before the cache is dropped and the configuration created, or
    // these would work with the settings of an earlier test.
    qputenv("VELMAROD_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
    ResetRegistryCache();
    CreateConfig();
    // The limits are shared by the whole process and outlive the databases, so a test that changed
    // them would otherwise affect the next one.
    CurrentYearLimits() = DefaultCurrentYearLimits();
    m_work = std::make_unique<TDatabase>(MainDatabaseName(), QStringLiteral("velmarod.sqlite"));
    m_work->Open(m_dir->path(), true);
    // OK on a dialog with the wear page writes to this table, so it is needed even by tests that
    // never look at it.
    CreateLimitTable(*m_work);
    m_system = std::make_unique<TDatabase>(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"));
    m_system->Open(m_dir->path(), true);
    // The row numbered -1 is there to be left out: the price grid must show only the other two,
    // and its value must stay 0.
    m_system->ExecScript(QStringLiteral(
        "CREATE TABLE BldPrice (BP_No SMALLINT NOT NULL PRIMARY KEY, BP_Name VARCHAR(60), BP_Value DOUBLE);"
        "INSERT INTO BldPrice VALUES (-1, 'Служебная', 0);"
        "INSERT INTO BldPrice VALUES (1, 'Мост', 1000.5);"
        "INSERT INTO BldPrice VALUES (2, 'Путепровод', 2000);"));
}

void TestOptions::cleanup()
{
    // QtTest runs this after a failed test too. The fake wear page is a local of its test and is
    // gone by now, so the pointer to it must be cleared.
    SetModalRunner({});
    SetOptionsWearPage(nullptr);
    // Both databases are closed before the folder goes, since some platforms refuse to delete a
    // file that is still open.
    m_system.reset();
    m_work.reset();
    DestroyConfig();
    m_dir.reset();
}

void TestOptions::pageTable_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");

    // "before" and "after" differ in every row. With equal values a control bound to nothing would
    // pass.
    const auto row = [](const char *name, int page, const char *owner, const char *property, QVariant before,
                        QVariant after) {
        QTest::newRow(name) << page << QString::fromLatin1(owner) << QString::fromLatin1(property) << before << after;
    };
    row("DelayTime", opGeneral, "config", "DelayTime", 1, 4);
    row("TreeNodeSize", opGeneral, "config", "TreeNodeSize", 40, 120);
    // The one value that is not stored as set: 80 comes back as 79, while the 120 of the row above
    // is stored unchanged. The expectation in pageTable() has a special case for it.
    row("TreeNodeSize 80 stored as 79", opGeneral, "config", "TreeNodeSize", 40, 80);
    row("UseColorBridgeStateView", opGeneral, "config", "UseColorBridgeStateView", false, true);
    row("BoldTreeNode", opGeneral, "config", "BoldTreeNode", true, false);
    row("ReadOnly", opEdit, "config", "ReadOnly", false, true);
    row("WantEnter", opEdit, "config", "WantEnter", false, true);
    // Run in both directions, so that choosing and leaving the automatic way are each stored.
    row("AutoPost automatic", opEdit, "config", "AutoPost", false, true);
    row("AutoPost confirm", opEdit, "config", "AutoPost", true, false);
    row("ConfirmCancel", opEdit, "config", "ConfirmCancel", true, false);
    row("ValidInput", opEdit, "config", "ValidInput", false, true);
    row("ValidPost", opEdit, "config", "ValidPost", true, false);
    row("CaseSensitive", opSearch, "config", "CaseSensitive", false, true);
    row("ExtendedSearch", opSearch, "config", "ExtendedSearch", true, false);
    row("ListActionReplace", opSearch, "config", "ListActionReplace", true, false);
    row("DefectSheetStyle", opPassport, "config", "DefectSheetStyle", 0, 1);
    row("CloseDocument", opPassport, "config", "CloseDocument", false, true);
    row("NumPages", opPassport, "config", "NumPages", true, false);
    row("HtmlDelete", opHtml, "config", "HtmlDelete", false, true);
    row("HtmlSetFileName", opHtml, "config", "HtmlSetFileName", false, true);
    row("HtmlGroupByWay", opHtml, "config", "HtmlGroupByWay", false, true);
    row("HtmlGroupByRegion", opHtml, "config", "HtmlGroupByRegion", true, false);
    row("Template", opExcel, "excel", "Template", QStringLiteral("/a.xltx"), QStringLiteral("/b.xltx"));
    row("AsTemplate", opExcel, "excel", "AsTemplate", true, false);
    row("Landscape", opExcel, "excel", "Landscape", false, true);
    row("WidthOnePage", opExcel, "excel", "WidthOnePage", false, true);
    row("CaptionBold", opExcel, "excel", "CaptionBold", false, true);
    row("CaptionItalic", opExcel, "excel", "CaptionItalic", true, false);
    row("CaptionFill", opExcel, "excel", "CaptionFill", false, true);
    row("GroupByRegion", opExcel, "excel", "GroupByRegion", false, true);
    row("GroupByWay", opExcel, "excel", "GroupByWay", true, false);
    row("FolderReports", opReport, "config", "FolderReports", QStringLiteral("/r1"), QStringLiteral("/r2"));
    row("DmgDiagramTemplate", opLongevity, "damage", "DmgDiagramTemplate", QStringLiteral("/c1.xltx"),
        QStringLiteral("/c2.xltx"));
    row("DmgDiagramLength", opLongevity, "damage", "DmgDiagramLength", 20, 150);
}

void TestOptions::pageTable()
{
    QFETCH(int, page);
    QFETCH(QString, owner);
    QFETCH(QString, property);
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);
    const QByteArray name = property.toLatin1();

    // Cancel comes first, then OK. Each pass sets the starting value again, so neither depends on
    // the other.
    for (const bool ok : {false, true}) {
        // setProperty() returns true only for a property the class declares and a value it can
        // convert, so a misspelt name in the table fails here.
        QVERIFY(Owner(owner)->setProperty(name.constData(), before));
        // Starting from the general page means that for rows of other pages the page number
        // checked at the end must have been stored by this dialog.
        GetConfig()->SetActivePageIndexOption(opGeneral);
        QVariant shown;
        TRunner runner(
            [&](TFormOptions *dialog) {
                QWidget *control = dialog->BoundControl(page, name.constData());
                QVERIFY(control);
                // The state has to be read before SetControl() changes it. For sliders, spin boxes
                // and line edits "shown" stays invalid, and the check further down is skipped.
                if (auto *check = qobject_cast<QAbstractButton *>(control))
                    shown = check->isChecked();
                dialog->Pages->setCurrentWidget(dialog->Page(page));
                SetControl(control, after);
            },
            ok);
        TFormOptions dialog;
        ExecModal(&dialog);
        const QVariant stored = Owner(owner)->property(name.constData());
        const QVariant expected =
            ok ? (property == QLatin1String("TreeNodeSize") && after.toInt() == 80 ? 79 : after) : before;
        // Compared as text, because the property may hold another number type than the table's
        // int.
        QCOMPARE(stored.toString(), expected.toString());
        if (shown.isValid())
            QCOMPARE(shown.toBool(), before.toBool());
        // Checked in both passes: the active page is remembered on Cancel too.
        QCOMPARE(GetConfig()->ActivePageIndexOption(), page);
    }
}

void TestOptions::singlePageChangesOnlyItsSettings()
{
    GetConfig()->SetDelayTime(1);
    GetConfig()->ExcelProperty()->SetCaptionBold(false);
    TRunner runner([](TFormOptions *dialog) {
        // The other pages are not in the dialog at all, so looking up one of them or its controls
        // gives null instead of a hidden widget.
        QCOMPARE(dialog->Pages->count(), 1);
        QVERIFY(dialog->Page(opGeneral) == nullptr);
        QVERIFY(dialog->BoundControl(opGeneral, "DelayTime") == nullptr);
        SetControl(dialog->BoundControl(opExcel, "CaptionBold"), true);
    });
    TFormOptions dialog;
    // Has to come before ExecModal(), as the runner's body already expects a single page.
    dialog.ShowSinglePage(opExcel);
    ExecModal(&dialog);
    QCOMPARE(GetConfig()->DelayTime(), 1);
    QCOMPARE(GetConfig()->ExcelProperty()->CaptionBold(), true);
    // The stored number is the page constant and not the tab's position, which is 0 for the only
    // tab of this dialog.
    QCOMPARE(GetConfig()->ActivePageIndexOption(), int(opExcel));
    // Nothing of the wear page is stored by a dialog without it.
    QCOMPARE(LimitValues(*m_work).size(), 0);
}

void TestOptions::pageOfLastCloseShownFirst()
{
    const auto shownPage = [] {
        int tag = -1;
        // Closed with Cancel, which is enough to read the page. The tag starts at -1, so a runner
        // that was never called cannot pass for a page.
        TRunner runner([&tag](TFormOptions *dialog) { tag = dialog->PageTag(dialog->Pages->currentWidget()); }, false);
        TFormOptions dialog;
        ExecModal(&dialog);
        return tag;
    };
    GetConfig()->SetActivePageIndexOption(opWear);
    QCOMPARE(shownPage(), int(opWear));
    // No page has the number 42, so the dialog must fall back to the general page and not open
    // without one.
    GetConfig()->SetActivePageIndexOption(42);
    QCOMPARE(shownPage(), int(opGeneral));
}

void TestOptions::limitRows_data()
{
    QTest::addColumn<int>("recNo");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("postedMin");
    QTest::addColumn<double>("postedMax");
    // Start years are held between 1900 and 2100: 1850 is raised to the lower end and 2200 brought
    // down to the upper.
    QTest::newRow("start years clamped") << 1 << 1850.0 << 2200.0 << 1900.0 << 2100.0;
    // When the minimum exceeds the maximum the two change places, so 2000 and 1990 become 1990 and
    // 2000.
    QTest::newRow("start years exchanged") << 1 << 2000.0 << 1990.0 << 1990.0 << 2000.0;
    QTest::newRow("input years rounded") << 2 << 1995.4 << 2001.6 << 1995.0 << 2002.0;
    // The index is held between 0.0001 and 0.1, so 0.00005 is raised and 0.5 lowered.
    QTest::newRow("index clamped") << 3 << 0.00005 << 0.5 << 0.0001 << 0.1;
    // Two significant digits are kept, not two decimals: 0.0567 gives 0.057 and 0.0123 gives
    // 0.012. Then the pair is exchanged.
    QTest::newRow("index two digits, exchanged") << 3 << 0.0567 << 0.0123 << 0.012 << 0.057;
    // Percentages are held between 0 and 99. The two are distances down and up from 1, not ends of
    // one range, so 99 and 0 is a valid pair and must not be exchanged.
    QTest::newRow("deviation clamped, not exchanged") << 4 << 120.0 << -5.0 << 99.0 << 0.0;
    QTest::newRow("deviation rounded") << 4 << 25.4 << 10.6 << 25.0 << 11.0;
}

void TestOptions::limitRows()
{
    QFETCH(int, recNo);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, postedMin);
    QFETCH(double, postedMax);
    // Row numbers start at 1 here, while the grid and the array of rows count from 0: row 4 is
    // grid row 3.
    const TLimitRow posted = PostLimitRow(recNo, {min, max});
    QCOMPARE(posted.Min, postedMin);
    QCOMPARE(posted.Max, postedMax);
}

void TestOptions::deviationStoredAsFactors()
{
    // 120 is first cut to 99 percent. The factors are then 1 - 0.99 = 0.01 and 1 + 0.99 = 1.99.
    const TLimitRow posted = PostLimitRow(4, {120, 120});
    // The index row is passed in without posting, so the clamping of 0.00001 to 0.0001 and of 0.7
    // to 0.1 is done by LimitsFromRows() itself.
    const TCurrentYearLimits limits =
        LimitsFromRows(2020, {TLimitRow{1970, 2000}, TLimitRow{1995, 2000}, TLimitRow{0.00001, 0.7}, posted});
    QCOMPARE(limits.DeviationMin, 0.01);
    QCOMPARE(limits.DeviationMax, 1.99);
    QCOMPARE(limits.WearFuncIndexMin, 0.0001);
    QCOMPARE(limits.WearFuncIndexMax, 0.1);
    // The grid shows the stored factors as percentages again.
    const auto rows = LimitRowsFromLimits(limits);
    QCOMPARE(rows[3].Min, 99.0);
    QCOMPARE(rows[3].Max, 99.0);
}

void TestOptions::dmgFolderLosesTrailingSeparator_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("slash") << "/data/dmg/"
                           << "/data/dmg";
    QTest::newRow("backslash") << "C:\\dmg\\"
                               << "C:\\dmg";
    QTest::newRow("none") << "/data/dmg"
                          << "/data/dmg";
    // Only the last separator goes, so "/data//" keeps one of its two.
    QTest::newRow("only one") << "/data//"
                              << "/data/";
}

void TestOptions::dmgFolderLosesTrailingSeparator()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // The runner presses OK by default, so the folder is stored when the dialog closes.
    TRunner runner([&](TFormOptions *dialog) { dialog->EditDmgFolder->setText(typed); });
    TFormOptions dialog;
    dialog.ShowSinglePage(opWear);
    ExecModal(&dialog);
    QCOMPARE(GetConfig()->DamageConfig()->FolderDmgFile(), stored);
}

void TestOptions::okWritesTheNineLimitRows()
{
    // One row there with another value, the others missing.
    m_work->ExecSQL(QStringLiteral("INSERT INTO DmgExtra VALUES (-1, -1, -1, 2, 1960)"));
    TRunner runner([](TFormOptions *dialog) {
        QTableWidget *grid = dialog->GridLimits;
        QCOMPARE(grid->rowCount(), 4);
        // The grid shows 1970 although the table holds 1960: it is filled from the limits in
        // memory, not read from the database.
        QCOMPARE(grid->item(0, 1)->data(Qt::EditRole).toDouble(), 1970.0);
        // Each setData() posts its row at once, so the value can already differ from the one just
        // set.
        grid->item(0, 1)->setData(Qt::EditRole, 1850.0);
        grid->item(0, 2)->setData(Qt::EditRole, 2200.0);
        grid->item(2, 1)->setData(Qt::EditRole, 0.00005);
        grid->item(3, 2)->setData(Qt::EditRole, 120.0);
        // Posting a row already normalised it.
        QCOMPARE(grid->item(0, 1)->data(Qt::EditRole).toDouble(), 1900.0);
    });
    TFormOptions dialog;
    dialog.ShowSinglePage(opWear);
    ExecModal(&dialog);
    // The year 2002, the untouched 1995 and 2002 and the 0.05 come from the defaults. 1850 and
    // 2200 became 1900 and 2100, 0.00005 became 0.0001, the default deviation of 25 percent is
    // stored as 0.75, and 120 became 99 percent and so 1.99. The 1960 already in the table had to
    // be replaced.
    const QList<double> expected{2002, 1900, 2100, 1995, 2002, 0.0001, 0.05, 0.75, 1.99};
    QCOMPARE(LimitValues(*m_work), expected);
    QCOMPARE(CurrentYearLimits().StartYearMin, 1900);
    QCOMPARE(CurrentYearLimits().DeviationMax, 1.99);
    // Reading back must give the same limits, which shows that loading and saving number the
    // values alike.
    LoadCurrentYearLimits();
    QCOMPARE(CurrentYearLimits().StartYearMax, 2100);
}

void TestOptions::failedLimitWriteKeepsLimits()
{
    // The sixth row cannot be written: none of the nine is, and the limits of the run stay.
    m_work->ExecScript(QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON DmgExtra WHEN NEW.DE_ValueNo = 6"
                                      " BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    TCurrentYearLimits changed = DefaultCurrentYearLimits();
    changed.StartYearMin = 1980;
    // RAISE(ABORT) undoes only the statement that fired it, so rows written before the sixth
    // vanish only if the save rolls back its transaction.
    QVERIFY_THROWS_EXCEPTION(std::exception, SaveCurrentYearLimits(changed));
    QCOMPARE(LimitValues(*m_work).size(), 0);
    // The limits in memory must not change before the rows are stored, or the run and the database
    // would disagree after a failure.
    QVERIFY(CurrentYearLimits() == DefaultCurrentYearLimits());
}

void TestOptions::yearChangeGoesThroughTheWearPage()
{
    TFakeWearPage wear;
    SetOptionsWearPage(&wear);
    // Unchanged year, changed norm levels: the tree of the structure shown is recomputed.
    GetConfig()->DamageConfig()->SetShowNormLevels(false);
    {
        // The block ends the runner before the next one is set; otherwise its destructor would
        // remove the later runner.
        TRunner runner([](TFormOptions *dialog) {
            QCOMPARE(dialog->SpinCurrentYear->value(), 2010);
            dialog->CheckShowNormLevels->setChecked(true);
        });
        TFormOptions dialog;
        ExecModal(&dialog);
    }
    // The spin box was left at the 2010 the fake reported, so no change of year may be passed on.
    QCOMPARE(wear.Changed, QList<int>());
    QCOMPARE(wear.Recalcs, 1);
    QCOMPARE(GetConfig()->DamageConfig()->ShowNormLevels(), true);
    // A changed year goes to the wear page, and the nine rows hold the year it left.
    {
        TRunner runner([](TFormOptions *dialog) { dialog->SpinCurrentYear->setValue(2024); });
        TFormOptions dialog;
        ExecModal(&dialog);
    }
    QCOMPARE(wear.Changed, QList<int>{2024});
    // Still 1: changing the year does not ask for a separate recalculation, and the norm levels
    // did not change this time.
    QCOMPARE(wear.Recalcs, 1);
    // The value is 2024 only if the wear page is told first and the rows are written after it,
    // since the fake sets the year in the limits.
    QCOMPARE(LimitValues(*m_work).value(0), 2024.0);
    // Cancel changes no year.
    {
        // The fake still reports 2010, so 2030 would count as a change if the dialog were
        // accepted.
        TRunner runner([](TFormOptions *dialog) { dialog->SpinCurrentYear->setValue(2030); }, false);
        TFormOptions dialog;
        ExecModal(&dialog);
    }
    QCOMPARE(wear.Changed, QList<int>{2024});
    QCOMPARE(LimitValues(*m_work).value(0), 2024.0);
}

void TestOptions::searchConditions()
{
    // Only condition 2 starts as OR; the other seven are AND.
    for (int i = 0; i < 8; ++i)
        GetConfig()->SetFormOR(i, i == 2);
    TRunner runner([](TFormOptions *dialog) {
        QTableWidget *grid = dialog->GridSearch;
        QCOMPARE(grid->rowCount(), 8);
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("OR"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("AND"));
        QCOMPARE(grid->item(6, 0)->text(), QStringLiteral("6. Состояние сооружения"));
        // The signal is sent directly in place of a mouse. A double click flips a condition: 2
        // goes from OR to AND and 5 from AND to OR, so afterwards 5 is the only OR.
        Q_EMIT grid->cellDoubleClicked(2, 1);
        Q_EMIT grid->cellDoubleClicked(5, 1);
    });
    TFormOptions dialog;
    dialog.ShowSinglePage(opSearch);
    ExecModal(&dialog);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(GetConfig()->FormOR(i), i == 5);
}

void TestOptions::callerRules_data()
{
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("locked");
    QTest::newRow("nothing edited") << false << false;
    QTest::newRow("pending changes of the view") << true << false;
    QTest::newRow("passport or wear data in edit") << false << true;
    QTest::newRow("both") << true << true;
}

void TestOptions::callerRules()
{
    QFETCH(bool, pending);
    QFETCH(bool, locked);
    TFakeWearPage wear;
    wear.Locked = locked;
    SetOptionsWearPage(&wear);
    TRunner runner(
        [&](TFormOptions *dialog) {
            // The two flags act apart: pending changes block only the read-only box, while a
            // locked year blocks the year and the norm levels. The row with both set shows that
            // neither hides the other.
            QCOMPARE(dialog->CheckReadOnly->isEnabled(), !pending);
            QCOMPARE(dialog->SpinCurrentYear->isEnabled(), !locked);
            QCOMPARE(dialog->CheckShowNormLevels->isEnabled(), !locked);
            QCOMPARE(dialog->Pages->count(), OptionsPageCount);
        },
        false);
    // The call builds its own dialog, which still goes through the runner, and it returns false
    // because the runner presses Cancel.
    QCOMPARE(ShowOptionsDialog(nullptr, pending), false);
}

void TestOptions::enablingFollowsChoices()
{
    TRunner runner(
        [](TFormOptions *dialog) {
            QVERIFY(!dialog->CheckShowResource->isEnabled());
            QVERIFY(!dialog->CheckShowResource->isChecked());
            QVERIFY(dialog->CheckByCommand->isChecked());
            // If the box is already clear this sends no signal, so the dependent box must also
            // have been disabled when the dialog was filled.
            dialog->CheckHtmlDelete->setChecked(false);
            QVERIFY(!dialog->CheckHtmlUseRecycleBin->isEnabled());
            dialog->CheckHtmlDelete->setChecked(true);
            QVERIFY(dialog->CheckHtmlUseRecycleBin->isEnabled());
            dialog->CheckHtmlSetFileName->setChecked(false);
            QVERIFY(!dialog->CheckHtmlOverwritePrompt->isEnabled());
            // Choosing the template disables the page layout controls and choosing RadioChange
            // enables them again. Both ways are tried, as a rule that only ever disables would
            // pass the first half.
            dialog->RadioAsTemplate->setChecked(true);
            QVERIFY(!dialog->RadioLandscape->isEnabled());
            QVERIFY(!dialog->CheckWidthOnePage->isEnabled());
            dialog->RadioChange->setChecked(true);
            QVERIFY(dialog->RadioLandscape->isEnabled());
            QVERIFY(dialog->CheckWidthOnePage->isEnabled());
        },
        false);
    TFormOptions dialog;
    ExecModal(&dialog);
}

void TestOptions::previewMenu()
{
    // Any value other than the built-in 0x000000 will do; it lets the reset at the end be seen.
    GetConfig()->SetColor(1, 0x0000FF);
    TRunner runner([](TFormOptions *dialog) {
        const auto texts = [dialog](const QPoint &pos) {
            // The caller owns the menu it gets, so it is freed here after its texts are read.
            std::unique_ptr<QMenu> menu(dialog->CreatePreviewMenu(pos));
            QStringList items;
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    items << action->text();
            return items;
        };
        // visualItemRect() gives viewport coordinates, which are also what the menu is asked with.
        // Row 2 is an ordinary line, so it has a symbol colour to offer.
        const QRect line = dialog->PreviewBox->visualItemRect(dialog->PreviewBox->item(2, 0));
        QCOMPARE(texts(line.center()),
                 (QStringList{QStringLiteral("Шрифт (Arial - 12)..."), QStringLiteral("Цвет символов..."),
                              QStringLiteral("Цвет фона..."), QStringLiteral("С&брос")}));
        // Below every line only the background is offered.
        QCOMPARE(texts(QPoint(5, dialog->PreviewBox->viewport()->height() - 3)),
                 (QStringList{QStringLiteral("Шрифт (Arial - 12)..."), QStringLiteral("Цвет фона..."),
                              QStringLiteral("С&брос")}));
        // The reset changes the dialog only; it reaches the configuration through the OK that
        // follows.
        dialog->ResetPreview();
    });
    TFormOptions dialog;
    dialog.ShowSinglePage(opForm);
    ExecModal(&dialog);
    // The reset restored the built-in title colour.
    QCOMPARE(GetConfig()->Color(1), TColor(0x000000));
}

void TestOptions::previewColoursOfEachElement_data()
{
    // The preview's rows: 0 the current line, 1 the subtitle, 2 and 3 ordinary lines; column 0 the caption.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("fontIndex");
    QTest::addColumn<int>("backIndex");
    // The indexes come in pairs: a font colour has an odd number and its background the next even
    // one. Setting 11 belongs to none of these elements and only has to stay unchanged.
    QTest::newRow("current line caption: ColorBrightFont, ColorBrightBack") << 0 << 0 << 7 << 8;
    QTest::newRow("current line value: ColorEditFont, ColorEditBack") << 0 << 1 << 9 << 10;
    QTest::newRow("subtitle: ColorDisabledFont, ColorDisabledBack") << 1 << 0 << 5 << 6;
    QTest::newRow("line caption: ColorTitleFont, ColorTitleBack") << 2 << 0 << 1 << 2;
    QTest::newRow("line value: ColorDataFont, ColorDataBack") << 3 << 1 << 3 << 4;
}

void TestOptions::previewColoursOfEachElement()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, fontIndex);
    QFETCH(int, backIndex);
    // Eleven colours that tell the settings apart.
    const auto stored = [](int index) {
        // Gives greys from 0x101010 to 0xB0B0B0. Their three bytes are equal, so a mix-up of red
        // and blue cannot disturb the lookup below.
        return TColor(0x101010 * index);
    };
    for (int i = 1; i <= 11; ++i)
        GetConfig()->SetColor(i, stored(i));
    // Not a grey, so it cannot be mistaken for any of the stored colours.
    const TColor picked = 0x123456;
    QList<int> shown;
    bool menuOffered = false;
    // Set without TRunner because a second modal dialog opens inside the first: the menu command
    // brings up the colour dialog, and this same function is called again for it.
    SetModalRunner([&](QDialog *dialog) {
        if (auto *colours = qobject_cast<QColorDialog *>(dialog)) {
            colours->setCurrentColor(TColorToQColor(picked));
            colours->accept();
            return dialog->result();
        }
        auto *options = qobject_cast<TFormOptions *>(dialog);
        const QTableWidgetItem *item = options->PreviewBox->item(row, column);
        // The setting whose colour the element is drawn in.
        const auto settingOf = [&stored](const QColor &colour) {
            for (int i = 1; i <= 11; ++i)
                if (TColorToQColor(stored(i)).rgb() == colour.rgb())
                    return i;
            // 0 is no setting's number, so a colour that matches none of them makes the comparison
            // fail.
            return 0;
        };
        // Taken before the new colour is picked, as that would change the background being looked
        // up.
        shown = {settingOf(item->foreground().color()), settingOf(item->background().color())};
        // "Цвет фона..." of that element picks a colour for its background setting.
        std::unique_ptr<QMenu> menu(options->CreatePreviewMenu(options->PreviewBox->visualItemRect(item).center()));
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("Цвет фона...")) {
                // Tells a missing menu command apart from one that ran but stored the wrong
                // colour.
                menuOffered = true;
                action->trigger();
            }
        options->accept();
        return dialog->result();
    });
    TFormOptions dialog;
    dialog.ShowSinglePage(opForm);
    ExecModal(&dialog);
    // No TRunner clears this one, and it refers to locals of this method, so it is removed before
    // the checks that may return early.
    SetModalRunner({});
    QVERIFY(menuOffered);
    // The element is drawn in its own pair of colours.
    QCOMPARE(shown, (QList<int>{fontIndex, backIndex}));
    // The picked colour went to that setting, and to no other.
    for (int i = 1; i <= 11; ++i)
        QCOMPARE(GetConfig()->Color(i), i == backIndex ? picked : stored(i));
}

void TestOptions::previewCaptionsStayWhole()
{
    // A large editor font: the preview's captions and lines still show their whole text.
    GetConfig()->EditorFont()->SetSize(20);
    bool checked = false;
    TRunner runner([&checked](TFormOptions *dialog) {
        QTableWidget *box = dialog->PreviewBox;
        for (int row = 0; row < box->rowCount(); ++row) {
            const QTableWidgetItem *caption = box->item(row, 0);
            const QFontMetrics metrics(caption->font());
            // A caption that spans several columns may be wider than the first, so its width is
            // not measured against that column alone.
            if (box->columnSpan(row, 0) == 1)
                QVERIFY(box->columnWidth(0) >= metrics.horizontalAdvance(caption->text()));
            QVERIFY(box->rowHeight(row) >= metrics.height());
        }
        // Set only when the body reaches its end; without it a runner that was never called would
        // leave the test green.
        checked = true;
    });
    TFormOptions dialog;
    dialog.ShowSinglePage(opForm);
    ExecModal(&dialog);
    QVERIFY(checked);
}

void TestOptions::boxLines()
{
    // The value cells of the field-list boxes: a folder line and a document name of each box.
    const auto cell = [](QTableWidget *box, const QString &key) -> QTableWidgetItem * {
        // Value cells carry the name of their setting in the role after Qt::UserRole, so a line is
        // found by name and not by its place. The callers use the result unchecked, so the name
        // must exist in the box.
        for (int row = 0; row < box->rowCount(); ++row)
            if (QTableWidgetItem *item = box->item(row, 1); item && item->data(Qt::UserRole + 1).toString() == key)
                return item;
        return nullptr;
    };
    for (const bool ok : {false, true}) {
        // All four values are set again in both passes, so the OK pass does not start from what
        // the Cancel pass left.
        GetConfig()->SetFolderHtml(QStringLiteral("/html"));
        GetConfig()->SetOwnerBridges(QStringLiteral("Мосты"));
        GetConfig()->SetFolderDoc(QStringLiteral("/doc"));
        // Document names are numbered, and the number becomes part of the cell's name: form 5 is
        // found as "BrdForm5".
        GetConfig()->SetBrdForm(5, QStringLiteral("Дефекты"));
        TRunner runner(
            [&](TFormOptions *dialog) {
                QCOMPARE(cell(dialog->HtmlBox, QStringLiteral("FolderHtml"))->text(), QStringLiteral("/html"));
                cell(dialog->HtmlBox, QStringLiteral("FolderHtml"))->setText(QStringLiteral("/html2"));
                cell(dialog->HtmlBox, QStringLiteral("OwnerBridges"))->setText(QStringLiteral("Мосты 2"));
                QCOMPARE(cell(dialog->PassportBox, QStringLiteral("BrdForm5"))->text(), QStringLiteral("Дефекты"));
                cell(dialog->PassportBox, QStringLiteral("FolderDoc"))->setText(QStringLiteral("/doc2"));
                cell(dialog->PassportBox, QStringLiteral("BrdForm5"))->setText(QStringLiteral("Дефекты 2"));
            },
            ok);
        TFormOptions dialog;
        ExecModal(&dialog);
        QCOMPARE(GetConfig()->FolderHtml(), ok ? QStringLiteral("/html2") : QStringLiteral("/html"));
        QCOMPARE(GetConfig()->OwnerBridges(), ok ? QStringLiteral("Мосты 2") : QStringLiteral("Мосты"));
        QCOMPARE(GetConfig()->FolderDoc(), ok ? QStringLiteral("/doc2") : QStringLiteral("/doc"));
        QCOMPARE(GetConfig()->BrdForm(5), ok ? QStringLiteral("Дефекты 2") : QStringLiteral("Дефекты"));
    }
}

void TestOptions::prices_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("failSecond");
    QTest::addColumn<bool>("leaveRows");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::newRow("cancel keeps both") << false << false << false << 1000.5 << 2000.0;
    QTest::newRow("ok writes both") << true << false << false << 1500.0 << 2500.0;
    // The first price is written before the second is refused, so the 1000.5 shows that both
    // belong to one transaction.
    QTest::newRow("failure on the second writes neither") << true << true << false << 1000.5 << 2000.0;
    // Leaving a row stores it at once, so its 1500 survives Cancel. The second row is still being
    // edited when the dialog closes and keeps 2000.
    QTest::newRow("cancel keeps the row that was left") << false << false << true << 1500.0 << 2000.0;
}

void TestOptions::prices()
{
    QFETCH(bool, ok);
    QFETCH(bool, failSecond);
    QFETCH(bool, leaveRows);
    QFETCH(double, first);
    QFETCH(double, second);
    if (failSecond)
        m_system->ExecScript(QStringLiteral("CREATE TRIGGER Refuse BEFORE UPDATE ON BldPrice WHEN NEW.BP_No = 2"
                                            " BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    QStringList errors;
    TRunner runner(
        [&](TFormOptions *dialog) {
            QTableWidget *grid = dialog->GridPrices;
            // Three rows are in the table; the one numbered -1 is not offered for editing.
            QCOMPARE(grid->rowCount(), 2);
            QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("Мост"));
            if (leaveRows)
                grid->setCurrentCell(0, 1);
            grid->item(0, 1)->setData(Qt::EditRole, 1500.0);
            // Moving the current cell to the next row is what posts the first one. Without the
            // move a changed value stays in the dialog until OK.
            if (leaveRows)
                grid->setCurrentCell(1, 1);
            grid->item(1, 1)->setData(Qt::EditRole, 2500.0);
        },
        ok);
    // A failed write is reported in a message box, which would wait for a user. This answers it
    // and keeps the text to be counted.
    SetMessageBoxAnswerer([&errors](const QString &text, const QString &, unsigned) {
        errors << text;
        return IDOK;
    });
    TFormOptions dialog;
    const int result = ExecModal(&dialog);
    // Removed before the comparisons, since it writes to a local list and a failing one returns at
    // once.
    SetMessageBoxAnswerer({});
    // A refused write must leave the dialog unaccepted even though OK was pressed.
    QCOMPARE(result == QDialog::Accepted, ok && !failSecond);
    QCOMPARE(errors.size(), failSecond ? 1 : 0);
    const QList<QVariantList> rows =
        m_system->SelectRows(QStringLiteral("SELECT BP_Value FROM BldPrice ORDER BY BP_No"));
    // Sorted by number, the row -1 comes first, so the two prices are at positions 1 and 2.
    QCOMPARE(rows.value(0).value(0).toDouble(), 0.0);
    QCOMPARE(rows.value(1).value(0).toDouble(), first);
    QCOMPARE(rows.value(2).value(0).toDouble(), second);
}

void TestOptions::limitHelpAndPriceCaption()
{
    QList<int> topics;
    SetHelpHandler([&topics](THelpKind kind, int context) {
        if (kind == THelpKind::Topic)
            topics << context;
    });
    // Clears the handler on every way out, including a failed comparison, because it holds a
    // reference to the local list.
    const auto restore = qScopeGuard([] { SetHelpHandler({}); });
    TRunner runner(
        [&](TFormOptions *dialog) {
            QTableWidget *grid = dialog->GridLimits;
            // The topic follows the current row: 60131 plus the row index, so rows 0, 2 and 3 give
            // 60131, 60133 and 60134.
            for (int row : {0, 2, 3}) {
                grid->setCurrentCell(row, 1);
                QTest::keyClick(grid, Qt::Key_F1, Qt::ControlModifier);
            }
            // The caption's "&" marks its mnemonic, which leads to the price grid.
            auto *caption = dialog->findChild<QLabel *>(QStringLiteral("LabelPrices"));
            QVERIFY(caption);
            QCOMPARE(caption->text(), QStringLiteral("&Цены на строительство 1 кв. м:"));
            // Qt gives a label's mnemonic an effect only through its buddy, so the text alone
            // would not prove that the key reaches the grid.
            QCOMPARE(caption->buddy(), dialog->GridPrices);
        },
        false);
    TFormOptions dialog;
    ExecModal(&dialog);
    QCOMPARE(topics, (QList<int>{60131, 60133, 60134}));
}

QTEST_MAIN(TestOptions)
#include "test_options.moc"
