/*
 * Starts the real program on a temporary demo database and checks the region and organisation
 * lists, their tree nodes and dialogs, and the folders of tasks and reports. Seed writes known
 * rows before the program opens the database; Start then launches it, and the Show helpers expand
 * and select tree nodes so that forms build their views. Changes come through actions, the
 * program's own connection or a second one that plays another copy, and results are read back from
 * the tree, the form's query and the tables. Fake forms log the calls they get, and a TAnswerer
 * collects the message boxes. A view's grid must not be touched before its level has been shown.
 */
#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/editor_forms.h"
#include "framework/forms/form_any_obj.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/database/levels_tasks.h"
#include "passport/main/form_any_open.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/object_forms.h"
#include "passport/main/startup.h"
#include "passport/navigator/form_make_tree_progress.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/record_nodes.h"
#include "passport/reference/form_reference.h"
#include "passport/reference/levels_reference.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/text/kilometre.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "test_support.h"

#include <QAction>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The expected captions in the data tables spell the region and organisation names out again, so a
// change here has to be made there too.
const QString WayName = QStringLiteral("Испытательная");
const QString RegionName = QStringLiteral("Тестовый");
const QString EmptyRegionName = QStringLiteral("Пустой");
const QString OwnerName = QStringLiteral("Мостотрест");

// Keys of the rows written by Seed. They stay at -1 until then, which matches no inserted row.
struct TFixture
{
    qint32 Way = -1;
    qint32 Region = -1;
    qint32 EmptyRegion = -1;
    qint32 Owner = -1;
    // In order of insertion and of kilometre: index 0 is "Мост 1" and index 2 is "Мост 3". The
    // sixth bridge is kept apart in Spare.
    QList<qint32> Bridges;
    // A bridge of the road in no region of the test.
    qint32 Spare = -1;
};

// Works over a connection of its own that ends with the function, so the rows are in place before
// the program opens the same database. Keys are computed instead of fixed because the demo tables
// already hold rows.
TFixture Seed(const QString &folder)
{
    TFixture fx;
    TDatabase db(QStringLiteral("Seed"), QStringLiteral("velmarod.sqlite"));
    db.Open(folder);
    const auto next = [&db](const char *sql) {
        return db.SelectValue(QLatin1String(sql)).toInt();
    };
    // One above the highest key, so the insert cannot collide with demo rows. On an empty table
    // MAX gives NULL and the result would be 0; the region list leaves out number 0, so the seed
    // counts on tables that have rows.
    fx.Way = next("SELECT MAX(Way_No) + 1 FROM Way");
    db.ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (?, ?)"), {fx.Way, WayName});
    fx.Region = next("SELECT MAX(Reg_No) + 1 FROM Region");
    // No Common row ever points here from Seed, so this region is listed with a bridge count of 0.
    // The delete and filter tests depend on that.
    fx.EmptyRegion = fx.Region + 1;
    db.ExecSQL(QStringLiteral("INSERT INTO Region (Reg_No, Reg_Name) VALUES (?, ?), (?, ?)"),
               {fx.Region, RegionName, fx.EmptyRegion, EmptyRegionName});
    fx.Owner = next("SELECT MAX(Own_No) + 1 FROM Owner");
    db.ExecSQL(QStringLiteral("INSERT INTO Owner (Own_No, Own_Name) VALUES (?, ?)"), {fx.Owner, OwnerName});
    for (int i = 1; i <= 6; ++i) {
        db.ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_WayNo) VALUES (?)"), {fx.Way});
        // The insert leaves the key to the database, and the highest key is read back as the new
        // one. This holds as long as new keys grow and nothing else inserts in between.
        const qint32 bridge = next("SELECT MAX(Brd_No) FROM Bridge");
        // The sixth bridge gets region 0 and a NULL owner, so the test's region and organisation
        // have exactly five bridges each, while the road has six.
        const bool spare = i == 6;
        // The tree text of a bridge is put together from these values: i = 1 gives "Мост 1 ч/з
        // ручей на км", the kilometre 1, and then the road's name.
        db.ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name, Cm_Obstacle, Cm_Region, "
                                  "Cm_Owner) VALUES (?, ?, ?, 'ручей', ?, ?)"),
                   {bridge, double(i), QStringLiteral("Мост %1").arg(i), spare ? 0 : fx.Region,
                    spare ? QVariant() : QVariant(fx.Owner)});
        // The fifth bridge has no state row at all: it is in the lists all the same.
        if (i != 5)
            db.ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge) VALUES (?)"), {bridge});
        if (spare)
            fx.Spare = bridge;
        else
            fx.Bridges << bridge;
    }
    // What the fake report form lists.
    db.ExecScript(QStringLiteral("CREATE TABLE TestReports (Rpt_No INTEGER PRIMARY KEY, Rpt_Name VARCHAR(50));"
                                 "INSERT INTO TestReports VALUES (1, 'Ведомость'), (2, 'Сводка');"));
    return fx;
}

// Null when the node's level is not a TPass_Any.
TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

// A null node gives an empty list, so a missing folder shows up as a failed comparison with its
// texts printed and not as a crash.
QStringList ChildTexts(QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// The connection of the running program itself, so it can be used only after Start. Tests that
// need to act as another copy of the program open a TDatabase of their own.
TDatabase *Db()
{
    return ModuleDatabase()->DbVelmarod();
}

// ---- Fake forms of the tasks, the load passage and the reports ----

// A form that docks empty widgets under the names the browser looks for.
class TFakeForm : public TFormAnyObj
{
public:
    // The widgets are made once, here, and later only move between the form and the browser.
    // Components start as children of the form, panels as children of ContainerForPanels, where
    // detaching puts them back.
    TFakeForm(IObjectBrowser *browser, QStringList components, QStringList panels)
        : TFormAnyObj(browser)
    {
        for (const QString &name : components)
            m_components << MakeWidget(name, this);
        for (const QString &name : panels)
            m_panels << MakeWidget(name, ContainerForPanels);
    }
    void GetBridgesText(int, QString &text) override { text.clear(); }
    void AttachToBrowser() override
    {
        for (QWidget *w : std::as_const(m_components))
            MoveToBrowser(w, GetRightPanel());
        for (QWidget *w : std::as_const(m_panels))
            MoveToBrowser(w, GetRightToolsPanel());
    }
    // Mirrors AttachToBrowser list by list. A derived form that docks a further widget has to
    // return it in its own override, as TFakePassLoad does with PageTools.
    void DetachFromBrowser() override
    {
        for (QWidget *w : std::as_const(m_components))
            MoveFromBrowser(w);
        for (QWidget *w : std::as_const(m_panels))
            MoveFromBrowser(w, ContainerForPanels);
    }
    void DatabaseOpened() override {}
    // Finds the queries through the parent chain. MakeList parents its queries to the form, so
    // derived forms need no override to have their lists closed.
    void DatabaseClosed() override
    {
        for (TQuery *query : findChildren<TQuery *>())
            query->Close();
    }

protected:
    // The object name is what the browser finds the widget by. The widget starts hidden, so it
    // does not appear in the form before it is docked.
    static QWidget *MakeWidget(const QString &name, QWidget *parent)
    {
        auto *widget = new QWidget(parent);
        widget->setObjectName(name);
        widget->hide();
        return widget;
    }
    // The query is returned closed, since no database need be open while the form is constructed.
    // The derived forms open it when the list is first asked for.
    TQuery *MakeList(const QString &sql)
    {
        auto *query = new TQuery(this);
        query->SetDatabaseName(MainDatabaseName());
        query->SetSQL({sql});
        return query;
    }

private:
    QList<QWidget *> m_components;
    QList<QWidget *> m_panels;
};

// Keeps in memory the rows that the tasks folder pushes into its form, so a test can compare them
// with the tree without any table behind them.
class TFakeTasks : public TFakeForm, public IFolderListForm
{
public:
    explicit TFakeTasks(IObjectBrowser *browser)
        : TFakeForm(browser, {QStringLiteral("DBGridTasks")}, {QStringLiteral("PanelDBGridTasks")})
    {}
    // The current number goes with the rows; otherwise it would name a row that is no longer
    // there.
    void ClearFolderRows() override
    {
        Rows.clear();
        Current = -1;
    }
    void AddFolderRow(qint32 no, const QString &name) override { Rows << std::pair{no, name}; }
    // A number that is not found leaves the current row as it was and returns false.
    bool LocateFolderRow(qint32 no) override
    {
        for (const auto &row : std::as_const(Rows))
            if (row.first == no) {
                Current = no;
                return true;
            }
        return false;
    }
    qint32 CurrentFolderRow() const override { return Current; }
    QList<std::pair<qint32, QString>> Rows;
    qint32 Current = -1;
};

// Reads calculations and Load rows from the real tables, but only logs the request to show a
// calculation's bridges. Tests read the log in Shown to tell whether a calculation was entered.
class TFakePassLoad : public TFakeForm, public IPassLoadLevelForm
{
public:
    explicit TFakePassLoad(IObjectBrowser *browser)
        : TFakeForm(browser, {QStringLiteral("DBGridPassLoad"), QStringLiteral("PagesPassLoad")},
                    {QStringLiteral("PanelDBGridPassLoad")})
    {
        List = MakeList(QStringLiteral("SELECT Pld_No, Pld_Name FROM PassLoad ORDER BY Pld_Name"));
        PageTools = MakeWidget(QStringLiteral("PanelPagesPassLoad"), ContainerForPanels);
    }
    // A calculation's view shows the tool panel of its page, which the form gives the browser.
    void AttachToBrowser() override
    {
        TFakeForm::AttachToBrowser();
        MoveToBrowser(PageTools, GetRightToolsPanel());
        // The form knows its browser only through the interface, while SetViewGetter belongs to
        // TFormAnyOpen, hence the cast. With another kind of browser the getter is simply not set.
        if (auto *browser = dynamic_cast<TFormAnyOpen *>(Browser())) {
            // The browser keeps the lambda, which may be called after the widget is gone. The
            // QPointer then turns null and the getter returns null instead of a dangling pointer.
            QPointer<QWidget> tools(PageTools);
            browser->SetViewGetter(lcPassLoad, {}, [tools]() -> QWidget * { return tools; });
        }
    }
    void DetachFromBrowser() override
    {
        TFakeForm::DetachFromBrowser();
        // PageTools is not among the panels given to the base constructor, so the base class does
        // not bring it back.
        MoveFromBrowser(PageTools, ContainerForPanels);
    }
    QWidget *PageTools = nullptr;
    TQuery *PassLoadList() override { return List; }
    // Changed starts as true, so the first call opens the list. Later calls leave it alone until
    // MarkPassLoadsChanged is called or the list has been closed; a row deleted directly in the
    // table does not by itself cause a reread.
    void ReopenPassLoadsIfChanged() override
    {
        if (Changed || !List->Active()) {
            List->Close();
            List->Open();
            Changed = false;
        }
    }
    void MarkPassLoadsChanged() override { Changed = true; }
    // SELECT 1 yields a null value when no row matches, so null means that the load is missing.
    bool LoadRowExists(qint32 pldNo) override
    {
        return !Db()->SelectValue(QStringLiteral("SELECT 1 FROM Load WHERE Load_No = ?"), {pldNo}).isNull();
    }
    void InsertLoadRow(qint32 pldNo) override
    {
        Db()->ExecSQL(QStringLiteral("INSERT INTO Load (Load_No) VALUES (?)"), {pldNo});
    }
    void ShowCalculationBridges(qint32 pldNo) override { Shown << pldNo; }
    TQuery *List = nullptr;
    bool Changed = true;
    QList<qint32> Shown;
};

// Lists the TestReports table made by Seed and logs each run in Ran, so a test can check which
// report was started and how many times.
class TFakeReports : public TFakeForm, public IReportLevelForm
{
public:
    explicit TFakeReports(IObjectBrowser *browser)
        : TFakeForm(browser, {QStringLiteral("DBGridReports"), QStringLiteral("PagesReport")},
                    {QStringLiteral("PanelDBGridReports"), QStringLiteral("PanelPagesReport")})
    {
        List = MakeList(QStringLiteral("SELECT Rpt_No, Rpt_Name FROM TestReports ORDER BY Rpt_Name"));
    }
    // Rereads before returning when the list is marked stale or closed, so the caller always gets
    // an open query. The form keeps ownership of it.
    TQuery *ReportList() override
    {
        if (Stale || !List->Active()) {
            List->Close();
            List->Open();
            Stale = false;
        }
        return List;
    }
    void MarkReportsStale() override { Stale = true; }
    // The number is logged even when the run fails. A deleted report has no row, its name comes
    // back empty and the result is false; a row with an empty name would count as missing too.
    bool RunReport(qint32 rptNo) override
    {
        Ran << rptNo;
        return !ReportName(rptNo).isEmpty();
    }
    QString ReportName(qint32 rptNo) override
    {
        return Db()
            ->SelectValue(QStringLiteral("SELECT Rpt_Name FROM TestReports WHERE Rpt_No = ?"), {rptNo})
            .toString();
    }
    TQuery *List = nullptr;
    bool Stale = true;
    QList<qint32> Ran;
};

} // namespace

// QtTest calls initTestCase once, and init and cleanup around every test function and every row of
// its data table. No test therefore sees the rows or settings of another.
class TestReference : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // The folder of the prepared database, empty if the preparation failed. Tests open it again
    // for a second connection.
    QString m_demo;
    TFixture m_fx;
    // Owned by the test. It is null until Start, because some tests check only statements or texts
    // and never launch the program.
    TVelmarodRun *m_run = nullptr;

    TFormMain *Main() const { return m_run->Main(); }
    // The static cast relies on the form registered for this kind being a TFormReference; nothing
    // checks it at run time.
    TFormReference *Regions() const
    {
        return static_cast<TFormReference *>(Main()->ObjectForm(TObjectFormKind::Regions));
    }
    TFormReference *Owners() const
    {
        return static_cast<TFormReference *>(Main()->ObjectForm(TObjectFormKind::Owners));
    }
    TPass_Any *Current() const { return qobject_cast<TPass_Any *>(Main()->GetCurrentLevel()); }
    // ApplyPendingChange follows each selection made in these tests, so the checks after it see
    // the new level at once and need not wait for the event loop. The QVERIFY leaves only this
    // helper when it fails, not the calling test.
    void Select(QTreeWidgetItem *node)
    {
        QVERIFY(node);
        Main()->Tree->setCurrentItem(node);
        Main()->ApplyPendingChange();
    }
    // The folder "Районы" (3) or "Эксплуатирующие организации" (4), built and shown.
    QTreeWidgetItem *ShowFolder(qint32 sub)
    {
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, 2, sub);
        if (!folder)
            return nullptr;
        // Expanding comes before selecting: it builds the record nodes that ShowRecord and many
        // tests look up with FindChild right afterwards.
        LevelAt(folder)->ExpandNode();
        Main()->Tree->setCurrentItem(folder);
        Main()->ApplyPendingChange();
        return folder;
    }
    // Goes by way of the folder, because the record's node exists only once the folder has been
    // expanded. Returns null when the folder or the record is missing.
    QTreeWidgetItem *ShowRecord(qint32 sub, qint32 id)
    {
        QTreeWidgetItem *folder = ShowFolder(sub);
        QTreeWidgetItem *node = folder ? LevelAt(folder)->FindChild(id) : nullptr;
        if (!node)
            return nullptr;
        Main()->Tree->setCurrentItem(node);
        Main()->ApplyPendingChange();
        return node;
    }
    // Kept out of init so that a test can first write more rows, or do without the program. The
    // tree may get its current node after Start has returned, hence the wait of up to five
    // seconds.
    void Start()
    {
        m_run = new TVelmarodRun;
        QVERIFY(m_run->Start());
        QVERIFY(QTest::qWaitFor([&] { return Main()->Tree->currentItem() != nullptr; }, 5000));
    }

private Q_SLOTS:
    // What is registered are creators, not forms. Every started program therefore gets new fakes
    // with empty logs, although the registration happens once for the whole run.
    void initTestCase()
    {
        RegisterVelmarodObjectForms();
        RegisterObjectForm({TObjectFormKind::Tasks,
                            [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFakeTasks(browser); },
                            {}});
        RegisterObjectForm({TObjectFormKind::PassLoad,
                            [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFakePassLoad(browser); },
                            {}});
        RegisterObjectForm({TObjectFormKind::Report,
                            [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFakeReports(browser); },
                            {}});
    }
    // A new home for every test and data row: changed bridges, deleted regions and stored settings
    // disappear with it.
    void init()
    {
        m_home = new QTemporaryDir;
        m_demo = MakeDemoHome(m_home->path());
        QVERIFY(!m_demo.isEmpty());
        m_fx = Seed(m_demo);
    }
    // The program goes first, since it holds the database in the home folder open. The registry
    // cache is reset so that the next test does not read this one's settings, and only then is the
    // folder removed. Deleting a null m_run is harmless, which covers tests that never started the
    // program.
    void cleanup()
    {
        delete m_run;
        m_run = nullptr;
        ResetRegistryCache();
        delete m_home;
    }

    // ---- The statements ----

    void listStatementWithFilter()
    {
        // The LEFT JOIN keeps regions without bridges, and COUNT(Cm_Bridge) gives 0 for them
        // because it skips NULL. Number 0 is excluded: it is what a bridge without a region
        // carries in Cm_Region.
        const QStringList plain{
            QStringLiteral("SELECT Reg_No, Reg_Name, Reg_Center, COUNT(Cm_Bridge) Brd_Count, SUM(Cm_BridgeLength) "
                           "SumLength"),
            QStringLiteral("FROM Region LEFT JOIN Common ON (Reg_No = Cm_Region)"),
            QStringLiteral("WHERE Reg_No > 0"),
            QStringLiteral("GROUP BY Reg_No, Reg_Name, Reg_Center"),
            QStringLiteral("ORDER BY"),
            QStringLiteral("Reg_Name")};
        QCOMPARE(ReferenceListSql(TReferenceTraits::Regions(), false), plain);
        QStringList filtered = plain;
        // Index 4 is the place of ORDER BY, so the new line lands between GROUP BY and ORDER BY,
        // the only place where SQL accepts HAVING.
        filtered.insert(4, QStringLiteral("HAVING COUNT(Cm_Bridge) > 0"));
        QCOMPARE(ReferenceListSql(TReferenceTraits::Regions(), true), filtered);
        QCOMPARE(ReferenceListSql(TReferenceTraits::Owners(), false).at(1),
                 QStringLiteral("FROM Owner LEFT JOIN Common ON (Own_No = Cm_Owner)"));
    }

    // ---- The tree ----

    // The folders of "Мосты" and the root come with their forms: regions and organisations under the bridges,
    // the tasks with the load passage, the reports.
    void fixedFolders()
    {
        Start();
        QCOMPARE(ChildTexts(FindTopNode(Main()->Tree, 2)),
                 (QStringList{QStringLiteral("Запросы"), QStringLiteral("Списки"), QStringLiteral("Районы"),
                              QStringLiteral("Эксплуатирующие организации")}));
        QTreeWidgetItem *tasks = FindTopNode(Main()->Tree, 3);
        QVERIFY(tasks);
        QCOMPARE(tasks->text(0), QStringLiteral("Задачи"));
        // The repair plans' form is the program's own.
        QCOMPARE(ChildTexts(tasks),
                 (QStringList{QStringLiteral("Пропуск нагрузки"), QStringLiteral("Планирование ремонта")}));
        // The cast is right because initTestCase registered the fake for this kind. The same holds
        // for the other fakes fetched this way.
        auto *taskForm = static_cast<TFakeTasks *>(Main()->ObjectForm(TObjectFormKind::Tasks));
        // One row for each of the two folders under the tasks node, with the form standing on the
        // first, number 1.
        QCOMPARE(taskForm->Rows.size(), 2);
        QCOMPARE(taskForm->CurrentFolderRow(), 1);
        QCOMPARE(FindTopNode(Main()->Tree, 4)->text(0), QStringLiteral("Отчеты"));
        QCOMPARE(LevelAt(tasks)->GetLevelCaption(), QStringLiteral("Список прикладных задач"));
        QCOMPARE(LevelAt(FindSubNode(Main()->Tree, 3, 1))->GetLevelCaption(),
                 QStringLiteral("Расчеты на пропуск нагрузки"));
        QCOMPARE(LevelAt(FindTopNode(Main()->Tree, 4))->GetLevelCaption(), QStringLiteral("Список отчетов"));
    }

    // A region's bridges under its node, captioned with the region in brackets; the same for an organisation.
    void recordBridgesInTree_data()
    {
        // The number in sub is that of the folder under the bridges node, as ShowFolder takes it.
        // The suffix begins with a space because it is appended directly to the bridge's caption.
        QTest::addColumn<qint32>("sub");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("region") << 3 << QStringLiteral("Мосты из района \"Тестовый\"")
                                << QStringLiteral(" (Тестовый район)");
        QTest::newRow("owner") << 4 << QStringLiteral("Мосты, эксплуатирующиеся \"Мостотрест\"")
                               << QStringLiteral(" (Мостотрест)");
    }
    void recordBridgesInTree()
    {
        QFETCH(qint32, sub);
        QFETCH(QString, caption);
        QFETCH(QString, suffix);
        // Created before Start, so boxes raised while the program starts are collected too. Each
        // entry of Asked reads as text, caption and the flags in hexadecimal, joined by vertical
        // bars.
        TAnswerer answerer;
        Start();
        const qint32 id = sub == 3 ? m_fx.Region : m_fx.Owner;
        QTreeWidgetItem *node = ShowRecord(sub, id);
        QVERIFY(node);
        TPass_Any *record = LevelAt(node);
        QCOMPARE(record->GetLevelCaption(), caption);
        QCOMPARE(int(Main()->GetViewKind()), sub == 3 ? int(lcRegion) : int(lcOwner));
        TFormReference *form = sub == 3 ? Regions() : Owners();
        // The bridge without a state row is listed as the tree shows it.
        QCOMPARE(form->QueryBridges->RecordCount(), 5);
        record->ExpandNode();
        QCOMPARE(node->childCount(), 5);
        QCOMPARE(node->child(0)->text(0),
                 QStringLiteral("Мост 1 ч/з ручей на км %1 а/д %2").arg(FormatKilometre(1), WayName));
        // Goes down from the record to the bridge on which the form's bridge list stands. That is
        // why the level's id has to equal Brd_No of the query's current row.
        Main()->NextLevel();
        TPass_Any *bridge = Current();
        QVERIFY(bridge && bridge->LevelCode() == lcBridge);
        QCOMPARE(bridge->Id(), form->QueryBridges->FieldByName(QStringLiteral("Brd_No"))->AsInteger());
        QVERIFY(bridge->GetLevelCaption().endsWith(suffix));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The captions and suffixes of a nameless region and of one named over two lines.
    void regionTexts()
    {
        QCOMPARE(RegionNodeText(QString()), QStringLiteral("Район без имени"));
        QCOMPARE(RegionTitle(QString()), QStringLiteral("Район без имени"));
        // CR and LF are replaced one by one, so a single line break turns into two spaces in the
        // node. The title below keeps the break as it is stored.
        QCOMPARE(RegionNodeText(QStringLiteral("Верхний\r\nБор")), QStringLiteral("Верхний  Бор"));
        QCOMPARE(RegionTitle(QStringLiteral("Верхний\r\nБор")), QStringLiteral("Верхний\r\nБор район"));
        QCOMPARE(OwnerNodeText(QString()), QStringLiteral("Эксплуатирующая организация без имени"));
    }

    void namelessRegionCaption()
    {
        TAnswerer answerer;
        Start();
        // Done before ShowRecord expands the folder, so the region nodes are built from the row
        // that already has no name.
        Db()->ExecSQL(QStringLiteral("UPDATE Region SET Reg_Name = NULL WHERE Reg_No = ?"), {m_fx.Region});
        QTreeWidgetItem *node = ShowRecord(3, m_fx.Region);
        QVERIFY(node);
        QCOMPARE(node->text(0), QStringLiteral("Район без имени"));
        QCOMPARE(LevelAt(node)->GetLevelCaption(), QStringLiteral("Мосты из района без имени"));
        QCOMPARE(LevelAt(node)->GetChildBridgeSuffix(), QStringLiteral(" (Район без имени)"));
    }

    // 51 regions are built under the progress window, 50 without it.
    void regionsProgressWindow_data()
    {
        QTest::addColumn<int>("regions");
        QTest::addColumn<bool>("shown");
        QTest::newRow("50") << 50 << false;
        QTest::newRow("51") << 51 << true;
    }
    void regionsProgressWindow()
    {
        QFETCH(int, regions);
        QFETCH(bool, shown);
        {
            TDatabase db(QStringLiteral("Seed"), QStringLiteral("velmarod.sqlite"));
            db.Open(m_demo);
            const int have = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Region WHERE Reg_No > 0")).toInt();
            QVERIFY(have <= regions);
            // Fills up to the wanted number, counting what the list will show. With 12 regions
            // already there and 50 wanted, i runs from 12 to 49 and adds 38. The check above fails
            // the test if the demo data alone exceeds the number.
            for (int i = have; i < regions; ++i)
                db.ExecSQL(QStringLiteral("INSERT INTO Region (Reg_Name) VALUES (?)"),
                           {QStringLiteral("Район %1").arg(i)});
        }
        TAnswerer answerer;
        Start();
        // The counter runs on through the whole test process, so only the difference across the
        // expansion says whether this folder opened the window.
        const int made = TFormMakeTreeProgress::LastRecord().Made;
        QTreeWidgetItem *folder = ShowFolder(3);
        QVERIFY(folder);
        QCOMPARE(folder->childCount(), regions);
        QCOMPARE(TFormMakeTreeProgress::LastRecord().Made - made, shown ? 1 : 0);
        if (shown) {
            // The window advances one step per region and has to reach the end: 51 steps planned
            // and 51 done.
            QCOMPARE(TFormMakeTreeProgress::LastRecord().Maximum, 51);
            QCOMPARE(TFormMakeTreeProgress::LastRecord().Value, 51);
        }
    }

    // Calculations and reports are built without the progress window, however many there are.
    void calculationsNeverShowProgress()
    {
        {
            TDatabase db(QStringLiteral("Seed"), QStringLiteral("velmarod.sqlite"));
            db.Open(m_demo);
            for (int i = 0; i < 60; ++i)
                db.ExecSQL(QStringLiteral("INSERT INTO PassLoad (Pld_Name) VALUES (?)"),
                           {QStringLiteral("Расчет %1").arg(i, 2, 10, QLatin1Char('0'))});
            // Numbers 3 to 59 make 57 reports, and with the two from Seed the folder has 59, above
            // the 50 that regions may reach without a window.
            for (int i = 3; i < 60; ++i)
                db.ExecSQL(QStringLiteral("INSERT INTO TestReports (Rpt_No, Rpt_Name) VALUES (?, ?)"),
                           {i, QStringLiteral("Отчет %1").arg(i)});
        }
        TAnswerer answerer;
        Start();
        const int made = TFormMakeTreeProgress::LastRecord().Made;
        QTreeWidgetItem *calculations = FindSubNode(Main()->Tree, 3, 1);
        LevelAt(calculations)->ExpandNode();
        // At least, not exactly: the demo database may bring calculations of its own.
        QVERIFY(calculations->childCount() >= 60);
        QTreeWidgetItem *reports = FindTopNode(Main()->Tree, 4);
        LevelAt(reports)->ExpandNode();
        QCOMPARE(reports->childCount(), 59);
        QCOMPARE(TFormMakeTreeProgress::LastRecord().Made, made);
    }

    // ---- The bridges text ----

    void bridgesText_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        const QString third = QStringLiteral("Мост 3 ч/з ручей на км %1 а/д %2").arg(FormatKilometre(3), WayName);
        QTest::newRow("region, 1") << false << 1 << third + QStringLiteral(" (Тестовый район)");
        // Several bridges are given as a number with the Russian plural, "3 моста" but "5 мостов".
        // A single bridge is described in full instead.
        QTest::newRow("region, 3") << false << 3 << QStringLiteral("3 моста (Тестовый район)");
        QTest::newRow("region, 5") << false << 5 << QStringLiteral("5 мостов (Тестовый район)");
        QTest::newRow("owner, 1") << true << 1 << third + QStringLiteral(" (Мостотрест)");
        QTest::newRow("owner, 5") << true << 5 << QStringLiteral("5 мостов (Мостотрест)");
    }
    void bridgesText()
    {
        QFETCH(bool, owner);
        QFETCH(int, count);
        QFETCH(QString, text);
        TAnswerer answerer;
        Start();
        QVERIFY(ShowRecord(owner ? 4 : 3, owner ? m_fx.Owner : m_fx.Region));
        TFormReference *form = owner ? Owners() : Regions();
        QVERIFY(form->IsBridgeListView());
        QCOMPARE(form->GetBridgeGrid(), form->DBGridBridges);
        QVERIFY(!form->CanClipboardOp(coCopy));
        // Rows 3, 1, 2, 4, 5 are marked, the first of them the one described alone.
        const QList<int> order{2, 0, 1, 3, 4};
        // Rows are counted from zero: a count of 3 marks rows 2, 0 and 1. The single marked row is
        // the third and not the first, so a text taken from the top of the grid would not match.
        for (int i = 0; i < count; ++i)
            form->DBGridBridges->MarkRow(order.at(i), true);
        QVERIFY(form->CanClipboardOp(coCopy));
        QVERIFY(!form->CanClipboardOp(coCut));
        QVERIFY(!form->CanClipboardOp(coPaste));
        QString shown;
        form->GetBridgesText(count, shown);
        QCOMPARE(shown, text);
        // With one row marked, the current bridge is that row's: index 2 is "Мост 3".
        if (count == 1)
            QCOMPARE(form->CurrentBridge(), m_fx.Bridges.at(2));
    }

    // ---- Deleting ----

    // A region that got its first bridge from another copy of the program after the list was read stays, with
    // the refusal; without bridges it goes with its node.
    void deleteRefusedForLateBridge()
    {
        TAnswerer answerer;
        Start();
        QTreeWidgetItem *folder = ShowFolder(3);
        QVERIFY(folder);
        TFormReference *form = Regions();
        QVERIFY(form->LocateRecord(m_fx.EmptyRegion));
        QCOMPARE(form->QueryList->FieldByName(QStringLiteral("Brd_Count"))->AsInteger(), 0);
        QVERIFY(form->ActObjectDelete->isEnabled());
        {
            // The second connection plays another copy of the program. The form's list was read
            // earlier and still says 0 bridges, so the delete passes its first check and reaches
            // the question. The block ends the connection before the action is triggered.
            TDatabase other(QStringLiteral("Other"), QStringLiteral("velmarod.sqlite"));
            other.Open(m_demo);
            other.ExecSQL(QStringLiteral("UPDATE Common SET Cm_Region = ? WHERE Cm_Bridge = ?"),
                          {m_fx.EmptyRegion, m_fx.Spare});
        }
        // One answer for two boxes: Yes goes to the question, and the refusal that follows has
        // only an OK button.
        answerer.Answers = {IDYES};
        form->ActObjectDelete->trigger();
        const QString caption = QStringLiteral("Удаление района");
        // The order matters: the refusal after the question shows that the bridges are counted
        // again in the database once the user has agreed.
        QCOMPARE(answerer.Asked,
                 (QStringList{QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить текущий "
                                             "район?|%1|%2")
                                  .arg(caption)
                                  .arg(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 0, 16),
                              QStringLiteral("Нельзя удалить район, который содержит мосты.|%1|%2")
                                  .arg(caption)
                                  .arg(MB_OK | MB_ICONWARNING, 0, 16)}));
        QVERIFY(form->RecordExists(m_fx.EmptyRegion));
        QVERIFY(LevelAt(folder)->FindChild(m_fx.EmptyRegion));
        // The list read again shows the bridge, and the refusal comes before the question.
        QCOMPARE(form->CurrentRecord(), m_fx.EmptyRegion);
        QCOMPARE(form->QueryList->FieldByName(QStringLiteral("Brd_Count"))->AsInteger(), 1);
        // Asked accumulates, so it is emptied before each trigger to make the size count that
        // trigger alone.
        answerer.Asked.clear();
        form->ActObjectDelete->trigger();
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY(answerer.Asked.first().startsWith(QStringLiteral("Нельзя удалить район")));

        // Without the bridge it goes.
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET Cm_Region = 0 WHERE Cm_Bridge = ?"), {m_fx.Spare});
        // The update went past the form, whose list still shows one bridge and would refuse again.
        // Rereading brings the count back to 0 and stays on the region to be deleted.
        form->ReopenList(m_fx.EmptyRegion);
        answerer.Asked.clear();
        answerer.Answers = {IDYES};
        form->ActObjectDelete->trigger();
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY(!form->RecordExists(m_fx.EmptyRegion));
        // The folder is looked up anew by its number, so the check does not depend on the old node
        // surviving the delete.
        QVERIFY(!LevelAt(FindSubNode(Main()->Tree, 2, 3))->FindChild(m_fx.EmptyRegion));
        QVERIFY(form->CurrentRecord() >= 0);
        QVERIFY(form->CurrentRecord() != m_fx.EmptyRegion);
    }

    // The question answered No deletes nothing; an organisation with bridges is refused at once.
    void deleteOwner()
    {
        TAnswerer answerer;
        Start();
        QVERIFY(ShowFolder(4));
        TFormReference *form = Owners();
        QVERIFY(form->LocateRecord(m_fx.Owner));
        // No answer is prepared. The list already shows five bridges for this organisation, so the
        // refusal is the only box.
        form->ActObjectDelete->trigger();
        QCOMPARE(answerer.Asked,
                 QStringList{QStringLiteral("Нельзя удалить эксплуатирующую организацию, которая содержит мосты.|"
                                            "Удаление эксплуатирующей организации|%1")
                                 .arg(MB_OK | MB_ICONWARNING, 0, 16)});
        QVERIFY(form->RecordExists(m_fx.Owner));
    }

    // The grids come when their level is first shown, sorted as stored: the region list sorted by name downwards
    // in one run is read, in the tree and in the grid, in that order in the next.
    void viewsBuiltWhenShown()
    {
        TAnswerer answerer;
        Start();
        // Both grid pointers are null until the level is shown, so code that uses DBGridList or
        // DBGridBridges has to come after ShowFolder or ShowRecord.
        for (TFormReference *form : {Regions(), Owners()}) {
            QVERIFY(!form->ViewsBuilt());
            QVERIFY(!form->DBGridList);
            QVERIFY(!form->DBGridBridges);
        }
        QVERIFY(ShowFolder(3));
        QVERIFY(Regions()->ViewsBuilt());
        QVERIFY(Regions()->DBGridList->isVisible());
        QVERIFY(!Owners()->ViewsBuilt());
        // The marker smUpEh means descending order, as the DESC in the statement for the expected
        // rows shows.
        Regions()->DBGridList->FindColumn(QStringLiteral("Reg_Name"))->Title.SortMarker = smUpEh;
        // The next start shows the database.
        Select(Main()->Tree->topLevelItem(0));
        // Finish ends the run in the regular way so that the sorting is stored. The home folder
        // stays, and the second Start reads the stored order from it.
        m_run->Finish();
        delete m_run;
        m_run = nullptr;
        Start();
        // The first run left the tree on its first node, not on the regions. The grid is therefore
        // still missing here, and the order checked next in the tree can come only from the stored
        // settings.
        QVERIFY(!Regions()->ViewsBuilt());

        QList<qint32> expected;
        // The demo regions are not known to the test, so the expected order is asked from the
        // database, leaving out number 0 as the list does.
        for (const QVariantList &row :
             Db()->SelectRows(QStringLiteral("SELECT Reg_No FROM Region WHERE Reg_No > 0 ORDER BY Reg_Name DESC")))
            expected << row.at(0).toInt();
        QVERIFY(expected.size() >= 2);
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, 2, 3);
        QVERIFY(folder);
        // Expanded without being selected, so the nodes are built while the grid does not exist
        // yet.
        LevelAt(folder)->ExpandNode();
        QList<qint32> nodes;
        for (int i = 0; i < folder->childCount(); ++i)
            nodes << LevelAt(folder->child(i))->Id();
        QCOMPARE(nodes, expected);

        QVERIFY(ShowFolder(3));
        TDBGridEh *grid = Regions()->DBGridList;
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->FindColumn(QStringLiteral("Reg_Name"))->Title.SortMarker, smUpEh);
        TDataSet *rows = grid->DataSet();
        QCOMPARE(rows->DisplayRowCount(), int(expected.size()));
        QList<qint32> shown;
        // The walk through the data set gives the order the grid displays, which has to agree with
        // the nodes built before it existed.
        for (rows->First(); !rows->Eof(); rows->Next())
            shown << rows->FieldByName(QStringLiteral("Reg_No"))->AsInteger();
        QCOMPARE(shown, expected);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The list of regions and of organisations shows every title and every name and address whole.
    void listTextsWhole_data()
    {
        QTest::addColumn<int>("sub");
        QTest::newRow("regions") << 3;
        QTest::newRow("organisations") << 4;
    }
    void listTextsWhole()
    {
        QFETCH(int, sub);
        TAnswerer answerer;
        Start();
        // Column widths depend on the room available, so the window gets a fixed size to make the
        // result the same from run to run.
        Main()->resize(1024, 768);
        QVERIFY(ShowFolder(sub));
        TDBGridEh *grid = (sub == 3 ? Regions() : Owners())->DBGridList;
        QVERIFY(grid->isVisible());
        TDataSet *rows = grid->DataSet();
        // Without rows the loops below would check nothing and the test would pass.
        QVERIFY(rows->DisplayRowCount() >= 2);
        const QHeaderView *header = grid->horizontalHeader();
        // Texts are measured in the grid's own font, and each needs 4 pixels more than its width.
        // A text of 100 pixels requires a column of at least 104.
        const QFontMetrics data(grid->font());
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            const TColumnEh *column = grid->Column(i);
            const int width = header->sectionSize(i);
            for (int row = 0; row < rows->DisplayRowCount(); ++row) {
                const QString text = column->DisplayText(row);
                QVERIFY2(width >= data.horizontalAdvance(text) + 4,
                         qPrintable(column->FieldName() + u' ' + QString::number(width) + u' ' + text));
            }
        }
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // ---- Record dialogs ----

    // A new region takes the next free number and gets its node; an edit renames the node; in read-only mode
    // the dialog only shows the record.
    void recordDialogs()
    {
        TAnswerer answerer;
        Start();
        QTreeWidgetItem *folder = ShowFolder(3);
        QVERIFY(folder);
        TFormReference *form = Regions();
        QStringList captions;
        QString typed;
        // Called in place of running a dialog modally, so triggering an action returns only after
        // this function has closed the dialog. What it does depends on typed at that moment, so
        // each step sets typed before it triggers the action. Dialogs of other classes are
        // cancelled.
        SetModalRunner([&](QDialog *dialog) {
            auto *record = qobject_cast<TFormDlgInput *>(dialog);
            if (!record)
                return int(mrCancel);
            captions << record->windowTitle();
            if (typed.isEmpty()) {
                record->done(mrCancel);
                return record->result();
            }
            record->EditDataSet->FieldByName(QStringLiteral("Reg_Name"))->SetAsString(typed);
            record->done(mrOk);
            return record->result();
        });
        // The runner holds references to captions and typed. The guard is declared after them and
        // so is destroyed first, removing the runner while they still exist, also when a failed
        // check leaves the test early.
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        // Read before the insert, since afterwards the same statement would give the number after
        // the new one.
        const qint32 next = Db()->SelectValue(QStringLiteral("SELECT MAX(Reg_No) + 1 FROM Region")).toInt();
        typed = QStringLiteral("Новый");
        form->ActObjectInsert->trigger();
        QCOMPARE(captions, QStringList{QStringLiteral("Создание нового района")});
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT Reg_Name FROM Region WHERE Reg_No = ?"), {next}).toString(),
                 typed);
        QCOMPARE(form->CurrentRecord(), next);
        QTreeWidgetItem *node = LevelAt(folder)->FindChild(next);
        QVERIFY(node);
        QCOMPARE(node->text(0), typed);

        QVERIFY(form->LocateRecord(m_fx.Region));
        typed = QStringLiteral("Переименованный");
        form->ActObjectEdit->trigger();
        QCOMPARE(captions.last(), QStringLiteral("Редактирование района"));
        QCOMPARE(LevelAt(folder)->FindChild(m_fx.Region)->text(0), typed);
        QCOMPARE(form->CurrentName(), typed);

        form->SetReadOnly(true);
        // An empty text makes the runner cancel, so the dialog is only opened and its caption
        // noted. The name has to remain the one given in the previous step.
        typed.clear();
        form->ActObjectEdit->trigger();
        QCOMPARE(captions.last(), QStringLiteral("Просмотр района"));
        QCOMPARE(form->CurrentName(), QStringLiteral("Переименованный"));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // "Редактировать..." of a region or an organisation closed with Cancel or Esc and nothing changed asks
    // nothing; a typed change asks, "Нет" keeps the dialog open and "Да" closes it, the name kept.
    void cancelEditRecord_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("typed");
        // Three rows for each kind of record, six in all. The kind serves only to name the rows.
        for (const bool owner : {false, true}) {
            const char *kind = owner ? "organisation" : "region";
            QTest::addRow("%s, Cancel", kind) << owner << false << false;
            QTest::addRow("%s, Esc", kind) << owner << true << false;
            QTest::addRow("%s, Cancel after typing", kind) << owner << false << true;
        }
    }

    void cancelEditRecord()
    {
        QFETCH(bool, owner);
        QFETCH(bool, escape);
        QFETCH(bool, typed);
        TAnswerer answerer;
        // Used up in this order: No for the first press of Cancel, Yes for the second. In the rows
        // without typing no question comes and both answers stay unused.
        answerer.Answers << IDNO << IDYES;
        Start();
        QVERIFY(ShowFolder(owner ? 4 : 3));
        TFormReference *form = owner ? Owners() : Regions();
        const qint32 key = owner ? m_fx.Owner : m_fx.Region;
        QVERIFY(form->LocateRecord(key));
        const QString table = owner ? QStringLiteral("Owner") : QStringLiteral("Region");
        const QString nameField = owner ? QStringLiteral("Own_Name") : QStringLiteral("Reg_Name");
        // Placeholders can stand only for values, so the table and column names are put into the
        // text and just the key is bound.
        const QString nameSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                    .arg(nameField, table, owner ? QStringLiteral("Own_No") : QStringLiteral("Reg_No"));
        const QString name = Db()->SelectValue(nameSql, {key}).toString();
        bool shown = false;
        bool keptOpen = false;
        SetModalRunner([&](QDialog *dialog) {
            auto *input = qobject_cast<TFormDlgInput *>(dialog);
            if (!input)
                return int(mrCancel);
            shown = true;
            TDBInpListBox *box = input->DBInpListBox;
            // The line is found through the field and made current, so that the keys sent below
            // reach the editor of the name whatever the order of the lines.
            box->SetCurrentLine(box->IndexOfField(input->EditDataSet->FieldByName(nameField)));
            // No Enter follows, so the text is still in the editor when Cancel comes, and it has
            // to count as a change all the same.
            if (typed)
                QTest::keyClicks(box->Editor(), QStringLiteral(" 2"));
            if (escape)
                QTest::keyClick(box->Editor(), Qt::Key_Escape);
            else
                input->BtnCancel->click();
            // Still visible after the first attempt means that the question came and was answered
            // No. The second press gets Yes and closes the dialog.
            if (input->isVisible()) {
                keptOpen = true;
                input->BtnCancel->click();
            }
            // If the dialog is open even now, mrNone is returned, since it has no result to
            // report.
            return input->isVisible() ? int(mrNone) : input->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        form->ActObjectEdit->trigger();
        QVERIFY(shown);
        QCOMPARE(keptOpen, typed);
        const QString lossQuestion =
            QStringLiteral("Изменения будут потеряны!\r\rЗакрыть окно без сохранения изменений?|"
                           "Отмена изменений|%1")
                .arg(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 0, 16);
        QCOMPARE(answerer.Asked, (typed ? QStringList{lossQuestion, lossQuestion} : QStringList{}));
        // The cancelled edit must not leave the record set in an editing state, and the two checks
        // below make sure the name is unchanged in both the table and the list.
        QCOMPARE(form->TblRecord->State(), dsBrowse);
        QCOMPARE(Db()->SelectValue(nameSql, {key}).toString(), name);
        QCOMPARE(form->CurrentName(), name);
    }

    // ---- Printing and the map ----

    // The HTML items print the view's grid with its list kind, the spreadsheet items the same grid; the flag of
    // the regions list stands only while that list prints. The map item shows only with the map program set.
    void printAndMap_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<int>("listKind");
        QTest::addColumn<int>("bridgesKind");
        QTest::newRow("regions") << false << 10 << 11;
        QTest::newRow("owners") << true << 20 << 21;
    }
    void printAndMap()
    {
        QFETCH(bool, owner);
        QFETCH(int, listKind);
        QFETCH(int, bridgesKind);
        TAnswerer answerer;
        Start();
        TFormReference *form = owner ? Owners() : Regions();
        QStringList printed;
        // The first callback serves the spreadsheet items, the second the HTML items. The flag is
        // read inside them because it stands only while the list prints; after the trigger has
        // returned it is already cleared.
        SetGridPrintDialogs(
            {[&](QWidget *, TDBGridEh *grid, const QString &, int) {
                 printed << QStringLiteral("excel %1 %2").arg(grid->objectName()).arg(form->PrintingRegionList);
             },
             [&](QWidget *, TDBGridEh *grid, const QString &, int kind) {
                 printed
                     << QStringLiteral("html %1 %2 %3").arg(grid->objectName()).arg(kind).arg(form->PrintingRegionList);
             },
             {}});
        // The callbacks refer to local variables, so they are removed before those go out of
        // scope.
        const auto restore = qScopeGuard([] { SetGridPrintDialogs({}); });
        QVERIFY(ShowFolder(owner ? 4 : 3));
        QCOMPARE(form->GetPrintKinds(), quint8(pkHtmlExcel));
        form->PopItemListPrintHtml->trigger();
        form->PopItemListPrintExcel->trigger();
        QVERIFY(ShowRecord(owner ? 4 : 3, owner ? m_fx.Owner : m_fx.Region));
        form->PopItemBridgesPrintHtml->trigger();
        // The names can be read only now: the bridges grid was made when ShowRecord displayed the
        // record.
        const QString list = form->DBGridList->objectName();
        const QString bridges = form->DBGridBridges->objectName();
        const int flag = owner ? 0 : 1;
        // For regions this expects the HTML print of the list with kind 10 and flag 1, the
        // spreadsheet print of the same grid with flag 1, and the bridges with kind 11 and flag 0.
        // For organisations the kinds are 20 and 21 and the flag is 0 throughout.
        QCOMPARE(printed, (QStringList{QStringLiteral("html %1 %2 %3").arg(list).arg(listKind).arg(flag),
                                       QStringLiteral("excel %1 %2").arg(list).arg(flag),
                                       QStringLiteral("html %1 %2 0").arg(bridges).arg(bridgesKind)}));
        QVERIFY(!form->PrintingRegionList);

        // The item's visibility is brought up to date by ApplySettings, so the call follows each
        // change of the setting.
        GetConfig()->SetTrivolyEXE(QString());
        form->ApplySettings();
        QVERIFY(!form->PopItemBridgesGotoMap->isVisible());
        // The test creates no such program: a path that is set is enough for the item to show.
        GetConfig()->SetTrivolyEXE(QStringLiteral("/opt/map/map"));
        form->ApplySettings();
        QVERIFY(form->PopItemBridgesGotoMap->isVisible());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // ---- The filter ----

    void filter()
    {
        TAnswerer answerer;
        Start();
        QTreeWidgetItem *folder = ShowFolder(3);
        QVERIFY(folder);
        TFormReference *form = Regions();
        const QStringList plain = std::as_const(*form->QueryList).SQL();
        // The form stands on the very region the filter is about to hide, so switching the filter
        // on has to cope with losing the current row.
        QVERIFY(form->LocateRecord(m_fx.EmptyRegion));
        const int all = form->QueryList->RecordCount();
        form->PopItemFilter->trigger();
        QVERIFY(form->FilterOn());
        QVERIFY(GetConfig()->FilterRegion());
        QVERIFY(std::as_const(*form->QueryList).SQL().contains(QStringLiteral("HAVING COUNT(Cm_Bridge) > 0")));
        QVERIFY(!form->QueryList->Locate(QStringLiteral("Reg_No"), m_fx.EmptyRegion));
        QVERIFY(form->QueryList->Locate(QStringLiteral("Reg_No"), m_fx.Region));
        QVERIFY(form->QueryList->RecordCount() < all);
        QVERIFY(!LevelAt(folder)->FindChild(m_fx.EmptyRegion));
        QVERIFY(LevelAt(folder)->FindChild(m_fx.Region));
        // With the filter on, each listed region has bridges and so could not be deleted, and a
        // new region, having none, would not appear in the list.
        QVERIFY(!form->ActObjectInsert->isEnabled());
        QVERIFY(!form->ActObjectDelete->isEnabled());
        // Edit with no region to stand on asks for the filter to go.
        form->PopItemFilter->trigger();
        QVERIFY(!form->FilterOn());
        QVERIFY(!GetConfig()->FilterRegion());
        QCOMPARE(std::as_const(*form->QueryList).SQL(), plain);
        QCOMPARE(form->QueryList->RecordCount(), all);
        QVERIFY(LevelAt(folder)->FindChild(m_fx.EmptyRegion));
        QVERIFY(form->ActObjectInsert->isEnabled());
        QVERIFY(answerer.Asked.isEmpty());
    }

    // ---- The tasks and the reports ----

    // Going down to a calculation whose load is gone makes its Load row only when the database may be written;
    // the message comes either way.
    void calculationWithoutLoad_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable") << false;
        QTest::newRow("read-only") << true;
    }
    void calculationWithoutLoad()
    {
        QFETCH(bool, readOnly);
        qint32 calculation = -1;
        {
            TDatabase db(QStringLiteral("Seed"), QStringLiteral("velmarod.sqlite"));
            db.Open(m_demo);
            // The name holds a line break to check the flattening in the node and the caption. The
            // row is written over a separate connection before the program starts, so it is there
            // in the read-only case as well.
            db.ExecSQL(QStringLiteral("INSERT INTO PassLoad (Pld_Name) VALUES (?)"),
                       {QStringLiteral("Ааа первый\r\nрасчет")});
            calculation = qint32(db.LastInsertRowId());
            // A Load row may already carry the same number; without this delete the calculation
            // would count as having its load.
            db.ExecSQL(QStringLiteral("DELETE FROM Load WHERE Load_No = ?"), {calculation});
        }
        TAnswerer answerer;
        Start();
        auto *form = static_cast<TFakePassLoad *>(Main()->ObjectForm(TObjectFormKind::PassLoad));
        // Through the settings too: a form applies them again when its view is first shown.
        GetConfig()->SetReadOnly(readOnly);
        form->SetReadOnly(readOnly);
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, 3, 1);
        LevelAt(folder)->ExpandNode();
        Select(folder);
        QCOMPARE(int(Main()->GetViewKind()), int(lcPassLoads));
        // NextLevel goes into the row on which the list stands, so the list is positioned first.
        QVERIFY(form->List->Locate(QStringLiteral("Pld_No"), calculation));
        Main()->NextLevel();
        TPass_Any *level = Current();
        QVERIFY(level && level->LevelCode() == lcPassLoad);
        QCOMPARE(level->Id(), calculation);
        QCOMPARE(level->Node()->text(0), QStringLiteral("Ааа первый  расчет"));
        QCOMPARE(level->GetLevelCaption(), QStringLiteral("Расчет на пропуск нагрузки - Ааа первый  расчет"));
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Нагрузка к расчету была удалена\rПридется создавать "
                                                            "нагрузку повторно.|Переход к просмотру расчета|%1")
                                                 .arg(MB_OK | MB_ICONINFORMATION, 0, 16)});
        // The row has to exist exactly when writing was allowed: made anew in the writable case,
        // still missing in the read-only one.
        QCOMPARE(form->LoadRowExists(calculation), !readOnly);
        QCOMPARE(form->Shown, QList<qint32>{calculation});
        QCOMPARE(FindPassLoadNode(Main()->Tree, calculation, false), level->Node());
        // Only the node is renamed. The table keeps the old name, so the new text cannot have come
        // from a reread.
        RenamePassLoadNode(Main()->Tree, calculation, QStringLiteral("Новое имя"));
        QCOMPARE(level->Node()->text(0), QStringLiteral("Новое имя"));
    }

    // A calculation deleted meanwhile says so by its name and rebuilds the folder.
    void calculationDeleted()
    {
        TAnswerer answerer;
        Start();
        auto *form = static_cast<TFakePassLoad *>(Main()->ObjectForm(TObjectFormKind::PassLoad));
        Db()->ExecSQL(QStringLiteral("INSERT INTO PassLoad (Pld_Name) VALUES ('Ааа ушедший')"));
        const qint32 gone = qint32(Db()->LastInsertRowId());
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, 3, 1);
        LevelAt(folder)->ExpandNode();
        Select(folder);
        QVERIFY(LevelAt(folder)->FindChild(gone));
        QVERIFY(form->List->Locate(QStringLiteral("Pld_No"), gone));
        // Deleted after the node was built and the list positioned, so both still show the
        // calculation. The message can name it although its row is gone.
        Db()->ExecSQL(QStringLiteral("DELETE FROM PassLoad WHERE Pld_No = ?"), {gone});
        try {
            Main()->NextLevel();
            // Reached only if NextLevel returned without throwing; QFAIL then ends the test.
            QFAIL("no failure for a deleted calculation");
        } catch (const EBadNextLevel &error) {
            QCOMPARE(error.Message(), QStringLiteral("Расчет \"Ааа ушедший\" был удален"));
            // The exception carries the level of the folder, not that of the calculation which
            // could not be entered.
            QCOMPARE(error.LevelCode(), qint32(lcPassLoads));
        }
        QVERIFY(!LevelAt(folder)->FindChild(gone));
        QVERIFY(form->Shown.isEmpty());
    }

    // Going down into a report runs it; one deleted meanwhile says so by its name and its node goes.
    void reports()
    {
        TAnswerer answerer;
        Start();
        auto *form = static_cast<TFakeReports *>(Main()->ObjectForm(TObjectFormKind::Report));
        QTreeWidgetItem *folder = FindTopNode(Main()->Tree, 4);
        LevelAt(folder)->ExpandNode();
        Select(folder);
        QCOMPARE(int(Main()->GetViewKind()), int(lcReports));
        QCOMPARE(ChildTexts(folder), (QStringList{QStringLiteral("Ведомость"), QStringLiteral("Сводка")}));
        // Report 1 is "Ведомость". Entering it has to run it exactly once, which the log in Ran
        // confirms.
        QVERIFY(form->List->Locate(QStringLiteral("Rpt_No"), 1));
        Main()->NextLevel();
        TPass_Any *report = Current();
        QVERIFY(report && report->LevelCode() == lcReport);
        QCOMPARE(report->GetLevelCaption(), QStringLiteral("Отчет \"Ведомость\""));
        QCOMPARE(form->Ran, QList<qint32>{1});

        Select(folder);
        QVERIFY(form->List->Locate(QStringLiteral("Rpt_No"), 2));
        // The list still stands on report 2 while its row is gone. ReportName now returns an empty
        // text for it, and RunReport returns false.
        Db()->ExecSQL(QStringLiteral("DELETE FROM TestReports WHERE Rpt_No = 2"));
        try {
            Main()->NextLevel();
            QFAIL("no failure for a deleted report");
        } catch (const EBadNextLevel &error) {
            QCOMPARE(error.Message(), QStringLiteral("Отчет \"Сводка\" был удален"));
            QCOMPARE(error.LevelCode(), qint32(lcReports));
        }
        QCOMPARE(ChildTexts(folder), QStringList{QStringLiteral("Ведомость")});
        // Number 7 is not in the table, so the node is made from the arguments alone. It comes
        // after the existing one, its line break turned into two spaces.
        AddReportNode(Main()->Tree, 7, QStringLiteral("Новый\r\nотчет"));
        QCOMPARE(ChildTexts(folder), (QStringList{QStringLiteral("Ведомость"), QStringLiteral("Новый  отчет")}));
        QVERIFY(answerer.Asked.isEmpty());
    }
};

// Supplies main with the application object that widgets need. The class with Q_OBJECT is declared
// in a .cpp file, so its generated moc code has to be included after it; without that the program
// would not link.
QTEST_MAIN(TestReference)
#include "test_reference.moc"
