/*
 * Drives the passport main window with fake object forms and tree levels, so that selection,
 * committing, printing, hints and help can be checked without a database. TMainFixture fills
 * g_children, registers the form factories, creates the settings and only then the window, which
 * makes its forms through those factories and its tree through BuildRoot. The fakes append what
 * they are asked to g_log, and the tests move the tree selection or trigger an action and compare
 * the log or the window's state. The log, the rows, the factories and the settings are shared by
 * the whole process, so the fixture resets them around each window.
 */
#include "framework/controls/my_combo_box.h"
#include "framework/controls/my_tree_view.h"
#include "framework/forms/form_any_obj.h"
#include "framework/settings/config.h"
#include "passport/main/form_main.h"
#include "passport/main/object_forms.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/exceptions.h"
#include "platform/ui/help.h"
#include "platform/ui/modal.h"
#include "test_support.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QtTest>

#include <map>
#include <memory>
#include <vector>

namespace {

// Lines stand in the order the calls came. Tests clear it after the set-up, so that a comparison
// sees only the step under test, and it outlives the fixture, so that lines written by destructors
// can still be compared.
QStringList g_log;

// One row of a level. An Id is unique only among the rows of one parent: 1 is both the roads
// folder under the root and the bridges level under road 10.
struct TChild
{
    qint32 Id;
    QString Text;
    // The level this row opens. Together with Id it is the key under which that level's own rows
    // are found in g_children.
    TLevelCode Code;
};
// The children of each level by (code, id).
std::map<std::pair<int, qint32>, std::vector<TChild>> g_children;

// A form that docks a widget for each view it serves and records what the browser asks of it.
class TFakeForm : public TFormAnyObj
{
public:
    TFakeForm(IObjectBrowser *browser, TObjectFormKind kind, const QString &name)
        : TFormAnyObj(browser)
        , m_kind(kind)
        , m_name(name)
    {}
    // Logged so that the order in which the window frees its forms can be compared after the
    // window is gone.
    ~TFakeForm() override { g_log << QStringLiteral("free ") + m_name; }

    void GetBridgesText(int, QString &) override {}
    // Goes through the whole table of views and docks a bare widget, under the object name the
    // table gives, for each view of this form's kind. The name is all such a widget has in common
    // with a real control.
    void AttachToBrowser() override
    {
        g_log << QStringLiteral("attach ") + m_name;
        for (int code = 0; code < LevelCodeCount; ++code) {
            const TViewKindEntry &entry = ViewKindEntry(TLevelCode(code));
            if (entry.Form != m_kind)
                continue;
            for (auto [name, panel] : {std::pair{entry.RightComponent, GetRightPanel()},
                                       std::pair{entry.RightToolsPanel, GetRightToolsPanel()}}) {
                // An empty name means the view has nothing on that side. Several views may name
                // the same component, and the lookup in the panel keeps it from being docked a
                // second time.
                if (!*name || panel->findChild<QWidget *>(QLatin1String(name)))
                    continue;
                auto *widget = new QWidget;
                // The lookup above goes by this name, so without it a later view naming the same
                // component would get another widget.
                widget->setObjectName(QLatin1String(name));
                MoveToBrowser(widget, panel);
            }
            // A pages view shows the tool panel of its active page.
            if (*entry.RightComponent && !*entry.RightToolsPanel) {
                auto *page = new QWidget;
                page->setObjectName(QStringLiteral("PanelPage%1").arg(code));
                MoveToBrowser(page, GetRightToolsPanel());
                // The cast is unchecked and holds because the browser here is the main window. The
                // getter keeps a plain pointer to the page, so the page has to live as long as the
                // getter can be called.
                static_cast<TFormAnyOpen *>(Browser())->SetViewGetter(quint8(code), {}, [page] { return page; });
            }
        }
    }
    void DetachFromBrowser() override { g_log << QStringLiteral("detach ") + m_name; }
    void DatabaseOpened() override { g_log << QStringLiteral("opened ") + m_name; }
    void DatabaseClosed() override { g_log << QStringLiteral("closed ") + m_name; }
    // A refusal is an exception, not a result, so it cuts short whatever the window was about to
    // do after the commit.
    void CommitChanges() override
    {
        if (Refuse)
            throw EAbort();
    }
    quint8 GetPrintKinds() override { return PrintKinds; }
    void Print() override { g_log << QStringLiteral("print ") + m_name; }

    // While true, CommitChanges throws. A test may clear it again to let the same form commit.
    bool Refuse = false;
    // The kinds offered for printing, as a mask. Tests call UpdateLevelButtons after changing it,
    // so that the print button takes up the new value.
    quint8 PrintKinds = pkNone;

private:
    TObjectFormKind m_kind;
    QString m_name;
};

// A level whose rows come from g_children by its own code and id, so this one class serves the
// root, the folders, the roads and the bridges alike. It is a QObject with Q_OBJECT inside a .cpp,
// which is why the moc output is included at the end.
class TFakeLevel : public TPass_Any
{
    Q_OBJECT
public:
    TFakeLevel(TFormAnyObj *form, qint32 id, TLevelCode code)
        : TPass_Any(form, id)
        , m_code(code)
    {}

    int GetImageIndex(int) override { return 0; }
    void CreateFixedChildren() override {}
    // Old nodes go first, so a second call replaces the rows instead of doubling them. Each new
    // node gets a placeholder and not its own rows, which fills the tree one level at a time.
    // Whether a form serves the row's code is not checked here.
    void RebuildChildren() override
    {
        DeleteChildNodes(Node());
        for (const TChild &child : Rows()) {
            auto *node = new TObjectNode(Node(), child.Text);
            Create<TFakeLevel>(Form(), child.Id, node, child.Code);
            AddPlaceholder(node);
        }
    }
    TLevelCode LevelCode() const override { return m_code; }
    QString GetLevelCaption() override { return Node() ? Node()->text(0) : QString(); }
    // Works in two modes, chosen by childCode on entry. With lcNone it reports the child of the
    // current row: at the root, CurrentRow 1 gives id 2 and lcBridges. With another code it is
    // told the id and moves CurrentRow to that row. Both modes end by looking up the code that
    // belongs to the id.
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &) override
    {
        const std::vector<TChild> rows = Rows();
        // With no rows, or a current row past the last one, it returns with childCode still
        // lcNone, which tells the caller that there is nothing below.
        if (childCode == lcNone) {
            if (CurrentRow >= int(rows.size()))
                return;
            childId = rows[std::size_t(CurrentRow)].Id;
        } else {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].Id == childId)
                    CurrentRow = int(i);
        }
        // The code passed in only chose the mode. Clearing it here makes an id without a row come
        // back as lcNone and not as the caller's code.
        childCode = lcNone;
        for (const TChild &row : rows)
            if (row.Id == childId)
                childCode = row.Code;
    }
    // The code is written as a number: the bridges folder, code 6 and id 2, gives "current 6 2".
    void AfterActivate() override { g_log << QStringLiteral("current %1 %2").arg(int(m_code)).arg(Id()); }
    void SavePosition(TLevelPosition &position) override { position.WriteRow(Depth(), -1, 0); }
    void RestorePosition(const TLevelPosition &) override {}

    // Returns a copy, so callers may keep it while the map changes. The subscript adds an empty
    // entry for an unknown level, which therefore simply has no rows.
    std::vector<TChild> Rows() const { return g_children[{int(m_code), Id()}]; }
    // An index into Rows(), not an id. It starts at the first row and moves only when GetNextLevel
    // locates a child.
    int CurrentRow = 0;

private:
    TLevelCode m_code;
};

// The root has id -1, the key under which the fixture stores the three folders. Its children are
// built at once, so the folders are there as soon as the tree has its root.
TPass_Any *BuildRoot(TFormAnyObj *form, TMyTreeView *tree)
{
    auto *node = new TObjectNode(QStringLiteral("База данных"));
    tree->addTopLevelItem(node);
    auto *root = TObj_Any::Create<TFakeLevel>(form, -1, node, lcDatabase);
    root->RebuildChildren();
    return root;
}

class TTestMain : public TFormMain
{
public:
    // The road that BridgeWayNo reports for whatever bridge it is asked about; -1 stands for a
    // bridge that is not found.
    qint32 WayOfBridge = -1;

protected:
    qint32 BridgeWayNo(qint32) override { return WayOfBridge; }
};

// The kind and the name are captured by value, because the factory is called long after this
// function has returned. Only the contents form gets a function that builds the tree.
void RegisterFakeForm(TObjectFormKind kind, const QString &name)
{
    TObjectFormFactory factory{
        kind,
        [kind, name](IObjectBrowser *browser) -> TFormAnyObj * { return new TFakeForm(browser, kind, name); },
        {}};
    if (kind == TObjectFormKind::DatabaseContents)
        factory.CreateTreeRoot = BuildRoot;
    RegisterObjectForm(factory);
}

// The main window over the contents, roads and bridge forms (the tasks form is absent).
struct TMainFixture
{
    std::unique_ptr<TTestMain> Main;

    // The delay is in seconds, and 0 applies a selection at once.
    explicit TMainFixture(int delay = 0)
    {
        g_log.clear();
        g_children.clear();
        // Each row's code and id are the key of the next list, which makes one path down: root -1,
        // roads folder 1, road 10, its bridges 1, bridge 100. The tasks row is there although no
        // form for it is registered below.
        g_children[{lcDatabase, -1}] = {{1, QStringLiteral("Дороги"), lcWays},
                                        {2, QStringLiteral("Мосты"), lcBridges},
                                        {3, QStringLiteral("Задачи"), lcTasks}};
        g_children[{lcWays, 1}] = {{10, QStringLiteral("Северная"), lcWay}};
        g_children[{lcWay, 10}] = {{1, QStringLiteral("Мосты"), lcWayBridges}};
        g_children[{lcWayBridges, 1}] = {{100, QStringLiteral("Вишнёвый"), lcBridge}};
        ClearObjectFormFactories();
        // Registered in another order than the window attaches them, so formsInCreationOrder shows
        // that the order does not come from the registration.
        RegisterFakeForm(TObjectFormKind::Bridge, QStringLiteral("bridge"));
        RegisterFakeForm(TObjectFormKind::DatabaseContents, QStringLiteral("contents"));
        RegisterFakeForm(TObjectFormKind::Way, QStringLiteral("roads"));
        // The settings have to exist, with the delay already in them, before the window is made.
        CreateConfig();
        GetConfig()->SetDelayTime(delay);
        Main = std::make_unique<TTestMain>();
        // Called directly, so the start-up work is done while the window itself stays hidden;
        // tests that need it visible call show() themselves.
        Main->FormShow({});
    }
    ~TMainFixture()
    {
        // Reset by hand, because a member would otherwise be destroyed only after this body, when
        // the settings and factories are already gone.
        Main.reset();
        FreeConfig();
        ClearObjectFormFactories();
    }
    QTreeWidgetItem *RootNode() const { return Main->Tree->topLevelItem(0); }
    // Counts the nodes really in the tree: 0 is the roads folder and 1 the bridges folder, the
    // tasks folder having been left out.
    QTreeWidgetItem *Folder(int index) const { return RootNode()->child(index); }
    TPass_Any *Current() const { return qobject_cast<TPass_Any *>(Main->GetCurrentLevel()); }
    // The unchecked cast is right only for the three kinds the fixture registers, since those
    // forms are all TFakeForm.
    TFakeForm *Form(TObjectFormKind kind) const { return static_cast<TFakeForm *>(Main->ObjectForm(kind)); }
};

} // namespace

// QtTest takes the rows of a test from the slot of the same name ending in _data and runs the test
// once for each row. Each run makes a fixture of its own, so no test relies on what another one
// left.
class TestBrowser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before the first test, so locations asked of QStandardPaths are test ones from the
    // start and not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void formsInCreationOrder()
    {
        {
            TMainFixture fixture;
            // Only the first three lines are compared, as the start-up may log more after the
            // forms are attached.
            QCOMPARE(g_log.mid(0, 3), (QStringList{QStringLiteral("attach contents"), QStringLiteral("attach roads"),
                                                   QStringLiteral("attach bridge")}));
            g_log.clear();
            fixture.Main->CloseDatabase(true);
            QCOMPARE(g_log, (QStringList{QStringLiteral("closed contents"), QStringLiteral("closed roads"),
                                         QStringLiteral("closed bridge")}));
            // Cleared as the last step inside the block, so the comparison after it sees only what
            // the fixture's destruction logs.
            g_log.clear();
        }
        // Detached in creation order, freed in the reverse order.
        QCOMPARE(g_log, (QStringList{QStringLiteral("detach contents"), QStringLiteral("detach roads"),
                                     QStringLiteral("detach bridge"), QStringLiteral("free bridge"),
                                     QStringLiteral("free roads"), QStringLiteral("free contents")}));
    }

    void absentFormKeepsItsLevelsOutOfTheTree()
    {
        TMainFixture fixture;
        QStringList folders;
        for (int i = 0; i < fixture.RootNode()->childCount(); ++i)
            folders << fixture.Folder(i)->text(0);
        QCOMPARE(folders, (QStringList{QStringLiteral("Дороги"), QStringLiteral("Мосты")}));
        QVERIFY(!fixture.Main->LevelHasForm(lcTasks));
        // Three entries: as many as the root and the two folders that stayed.
        QCOMPARE(fixture.Main->MyComboBox->count(), 3);
    }

    void delayedSelection_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("ticks");
        QTest::newRow("delay 0: at once") << 0 << 0 << 0;
        // The timer runs at half the delay, 1 s giving 500 ms, and the change is applied on the
        // second tick, so a full delay passes after the selection.
        QTest::newRow("delay 1 s: on the second tick") << 1 << 500 << 2;
    }
    // Ticks are given by calling the timer's slot, so no real time has to pass. Before each tick
    // the old level must still be current and the tool panel disabled; after the last one the new
    // level is current and the panel enabled again.
    void delayedSelection()
    {
        QFETCH(int, delay);
        QFETCH(int, ticks);
        TMainFixture fixture(delay);
        QTEST(fixture.Main->TimerChangeData->interval(), "interval");
        fixture.Main->Tree->setCurrentItem(fixture.Folder(0));
        for (int tick = 0; tick < ticks; ++tick) {
            QCOMPARE(fixture.Current()->LevelCode(), lcDatabase);
            QVERIFY(fixture.Main->PendingChange());
            QVERIFY(!fixture.Main->PanelToolsWidget->isEnabled());
            fixture.Main->TimerChangeDataTimer();
        }
        QCOMPARE(fixture.Current()->LevelCode(), lcWays);
        QCOMPARE(fixture.Main->GetViewKind(), quint8(lcWays));
        QVERIFY(!fixture.Main->HasPendingChange());
        QVERIFY(fixture.Main->PanelToolsWidget->isEnabled());
    }

    // A new selection starts the count anew. One tick follows the roads folder and one the bridges
    // folder, two in all, yet the root is still current; only the second tick after the last move
    // applies it. The roads folder is never activated, so the log holds a single line.
    void fastMovesApplyOnlyTheLast()
    {
        TMainFixture fixture(1);
        g_log.clear();
        fixture.Main->Tree->setCurrentItem(fixture.Folder(0));
        fixture.Main->TimerChangeDataTimer();
        fixture.Main->Tree->setCurrentItem(fixture.Folder(1));
        fixture.Main->TimerChangeDataTimer();
        QCOMPARE(fixture.Current()->LevelCode(), lcDatabase);
        fixture.Main->TimerChangeDataTimer();
        QCOMPARE(g_log, QStringList{QStringLiteral("current 6 2")});
    }

    void refusedCommitKeepsTheNode()
    {
        TMainFixture fixture;
        fixture.Main->Tree->setCurrentItem(fixture.Folder(0));
        QCOMPARE(fixture.Current()->LevelCode(), lcWays);
        fixture.Form(TObjectFormKind::Way)->Refuse = true;
        // Leaving the folder asks its form to commit. The refusal must not come out of
        // setCurrentItem, and both the tree selection and the current level go back to the folder.
        fixture.Main->Tree->setCurrentItem(fixture.RootNode());
        QCOMPARE(fixture.Main->Tree->currentItem(), fixture.Folder(0));
        QCOMPARE(fixture.Current()->LevelCode(), lcWays);
    }

    void refusedCommitShowsNoExitDialog()
    {
        TMainFixture fixture;
        QStringList dialogs;
        // Takes the place of running a dialog: the title is noted and Cancel is the answer. The
        // guard below removes it before the list it refers to goes out of scope.
        SetModalRunner([&](QDialog *dialog) {
            dialogs << dialog->windowTitle();
            return int(mrCancel);
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        fixture.Main->show();
        fixture.Form(TObjectFormKind::DatabaseContents)->Refuse = true;
        // The refusal has to stop the closing before the question is put, so close() reports false
        // and no title has been noted.
        QVERIFY(!fixture.Main->close());
        QVERIFY(fixture.Main->isVisible());
        QVERIFY(dialogs.isEmpty());
        // Once the form lets go, the exit dialog asks.
        fixture.Form(TObjectFormKind::DatabaseContents)->Refuse = false;
        fixture.Main->close();
        QCOMPARE(dialogs, QStringList{QStringLiteral("Выход из Velmarod")});
    }

    void gotoBridge_data()
    {
        QTest::addColumn<qint32>("wayOfBridge");
        QTest::addColumn<int>("code");
        QTest::addColumn<qint32>("id");
        // The start is the roads folder with id 1, and with no road for the bridge the test
        // expects to be there still.
        QTest::newRow("no such bridge: nothing changes") << -1 << int(lcWays) << 1;
        QTest::newRow("a bridge of road 10: its passport") << 10 << int(lcBridge) << 100;
    }
    void gotoBridge()
    {
        TMainFixture fixture(1);
        fixture.Main->Tree->setCurrentItem(fixture.Folder(0));
        // Ends the delay at once, so the jump starts from a settled roads folder and not from a
        // pending change.
        fixture.Main->ApplyPendingChange();
        QFETCH(qint32, wayOfBridge);
        fixture.Main->WayOfBridge = wayOfBridge;
        // With road 10 the window has to go down through the road and its bridges level to bridge
        // 100. The fixture has a delay of 1 s, yet the jump must leave nothing pending.
        fixture.Main->GotoBridge(100);
        QTEST(int(fixture.Current()->LevelCode()), "code");
        QTEST(fixture.Current()->Id(), "id");
        QCOMPARE(LevelOfNode(fixture.Main->Tree->currentItem()), fixture.Current());
        QVERIFY(!fixture.Main->HasPendingChange());
    }

    // The print button offers the kinds of the current view: Word alone, or HTML and Excel with the stored
    // choice; choosing Word never becomes the stored choice.
    void printKinds_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("viewKinds");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("hint");
        // Excel is the stored choice but this view has only Word, so the button shows Word while
        // the setting stays Excel.
        QTest::newRow("Word only") << int(TAnyConfig::cpkExcel) << int(pkWord) << QStringLiteral("W")
                                   << QStringLiteral("Microsoft Word");
        QTest::newRow("HTML stored") << int(TAnyConfig::cpkHtml) << int(pkHtmlExcel) << QStringLiteral("HE")
                                     << QStringLiteral("Документ HTML");
        QTest::newRow("Excel stored") << int(TAnyConfig::cpkExcel) << int(pkHtmlExcel) << QStringLiteral("HE")
                                      << QStringLiteral("Microsoft Excel");
        QTest::newRow("nothing to print")
            << int(TAnyConfig::cpkHtml) << int(pkNone) << QStringLiteral("") << QStringLiteral("Печать");
    }
    void printKinds()
    {
        QFETCH(int, stored);
        QFETCH(int, viewKinds);
        TMainFixture fixture;
        GetConfig()->SetCurrentPrintKind(TAnyConfig::TCurrentPrintKind(stored));
        // The root is current after the start, so it is the contents form that the print button
        // asks.
        fixture.Form(TObjectFormKind::DatabaseContents)->PrintKinds = quint8(viewKinds);
        TFormMain *main = fixture.Main.get();
        main->UpdateLevelButtons();
        QString shown;
        // Letters are collected in the order HTML, Word, Excel, which is why two kinds read "HE".
        // With nothing to print the items are not looked at; the disabled button is the check
        // then.
        for (auto [item, letter] : {std::pair{main->ItemPrintHTML, u'H'}, std::pair{main->ItemPrintWord, u'W'},
                                    std::pair{main->ItemPrintExcel, u'E'}})
            if (item->isVisible() && viewKinds != pkNone)
                shown += letter;
        QTEST(shown, "shown");
        QTEST(main->ActPrint->toolTip(), "hint");
        QCOMPARE(main->ActPrint->isEnabled(), viewKinds != pkNone);
        QCOMPARE(int(GetConfig()->CurrentPrintKind()), stored);
        g_log.clear();
        // Triggering a disabled action does nothing, so with nothing to print the log must stay
        // empty.
        main->ActPrint->trigger();
        QCOMPARE(g_log, viewKinds != pkNone ? QStringList{QStringLiteral("print contents")} : QStringList{});
    }

    // Choosing an item makes it the button's kind and prints at once.
    void printItemChoosesAndPrints()
    {
        TMainFixture fixture;
        GetConfig()->SetCurrentPrintKind(TAnyConfig::cpkHtml);
        fixture.Form(TObjectFormKind::DatabaseContents)->PrintKinds = pkHtmlExcel;
        TFormMain *main = fixture.Main.get();
        main->UpdateLevelButtons();
        g_log.clear();
        main->ItemPrintExcel->trigger();
        QCOMPARE(GetConfig()->CurrentPrintKind(), TAnyConfig::cpkExcel);
        QCOMPARE(main->PopupMenuPrint->defaultAction(), main->ItemPrintExcel);
        QCOMPARE(g_log, QStringList{QStringLiteral("print contents")});
    }

    // The tree popup follows the selected node: the first node has no level above, an expanded node offers to
    // collapse, a node without children offers nothing.
    void treePopupFollowsTheNode()
    {
        TMainFixture fixture;
        TFormMain *main = fixture.Main.get();
        main->Tree->setCurrentItem(fixture.RootNode());
        fixture.RootNode()->setExpanded(true);
        main->PopupMenuTreePopup();
        QVERIFY(!main->ItemTreePrevLevel->isEnabled());
        QCOMPARE(main->ItemTreeExpandCollapse->text(), QStringLiteral("Свернуть"));
        QVERIFY(main->ItemTreeExpandCollapse->isEnabled());
        QCOMPARE(main->PopupMenuTree->defaultAction(), main->ItemTreeExpandCollapse);

        // The second folder in the tree is the bridges folder, as the tasks folder has no form
        // here.
        QTreeWidgetItem *tasks = fixture.Folder(1);
        main->Tree->setCurrentItem(tasks);
        // Takes the placeholder away too. While it is there the node counts as having something to
        // expand.
        DeleteChildNodes(tasks);
        main->PopupMenuTreePopup();
        QVERIFY(main->ItemTreePrevLevel->isEnabled());
        QCOMPARE(main->ItemTreeExpandCollapse->text(), QStringLiteral("Развернуть"));
        QVERIFY(!main->ItemTreeExpandCollapse->isEnabled());
        QCOMPARE(main->ItemTreeExpandCollapse->statusTip(), QStringLiteral("Узел не содержит вложенных объектов"));
        QVERIFY(!main->PopupMenuTree->defaultAction());
    }

    // The level buttons keep their own hints while the levels enable and disable them; the long part shows in the
    // status bar while the mouse is over the button.
    void levelButtonHints()
    {
        TMainFixture fixture;
        TFormMain *main = fixture.Main.get();
        main->show();
        // Going down and back up makes the levels enable and disable the buttons before the hints
        // are compared, so a hint lost on the way would show.
        main->Tree->setCurrentItem(fixture.Folder(0));
        main->Tree->setCurrentItem(fixture.RootNode());
        QVERIFY(!main->ToolBtnLevelUp->isEnabled());
        main->Tree->setCurrentItem(fixture.Folder(0));
        QCOMPARE(fixture.Current()->LevelCode(), lcWays);
        QVERIFY(main->ToolBtnLevelUp->isEnabled());
        const struct
        {
            QToolButton *Button;
            QString Short, Long;
        } buttons[] = {
            {main->ToolBtnLevelUp, QStringLiteral("Предыдущий уровень"),
             QStringLiteral("Переход на один уроверь вверх")},
            {main->ToolBtnLevelDown, QStringLiteral("Следующий уровень"),
             QStringLiteral("Переход на один уроверь вниз")},
        };
        for (const auto &button : buttons) {
            QCOMPARE(button.Button->toolTip(), button.Short);
            QCOMPARE(button.Button->statusTip(), button.Long);
            // Emptied first, so a message left from the previous button cannot satisfy the
            // comparison.
            main->StatusBar->clearMessage();
            // The event is sent straight to the button, which spares the test from moving the real
            // pointer.
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button.Button->mapToGlobal(QPointF(2, 2)));
            QCoreApplication::sendEvent(button.Button, &enter);
            QCOMPARE(main->StatusBar->currentMessage(), button.Long);
        }
    }

    // The status bar is the one the editors and the picture viewer report to: five panels; a double click in
    // panel 0 asks for help, beyond 384 pixels flips the resource display, in between does nothing.
    void statusBarPanels_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("action");
        QTest::newRow("panel 0") << 10 << int(TStatusBarClick::Help);
        QTest::newRow("between") << 300 << int(TStatusBarClick::None);
        QTest::newRow("beyond 384") << 385 << int(TStatusBarClick::ToggleResource);
    }
    void statusBarPanels()
    {
        QFETCH(int, x);
        TMainFixture fixture;
        // A cast across to the interface from a plain QObject found by name. It gives null if the
        // object does not implement the interface, and the next line catches that.
        auto *panels =
            dynamic_cast<TInpStatusPanels *>(fixture.Main->findChild<QObject *>(QStringLiteral("StatusBar")));
        QVERIFY(panels);
        QCOMPARE(panels->PanelCount(), 5);
        panels->SetPanelText(1, QStringLiteral("3:7"));
        QCOMPARE(fixture.Main->StatusBar->Panel(1)->text(), QStringLiteral("3:7"));
        QCOMPARE(fixture.Main->StatusBar->Panel(4), fixture.Main->StatusPanelResource);
        QTEST(int(StatusBarDblClickAction(x, fixture.Main->StatusBar->Panel(0)->width())), "action");
    }

    // The resource panel follows the setting at each idle moment; turned off, it loses its text and bevel.
    void idleResourcePanel()
    {
        TMainFixture fixture;
        QLabel *panel = fixture.Main->StatusPanelResource;
        GetConfig()->SetShowResource(true);
        fixture.Main->AppOnIdle();
        // Only the beginning is compared; what follows it is left open.
        QVERIFY2(panel->text().startsWith(QStringLiteral("Система: 0 и 0% ")), qPrintable(panel->text()));
        QVERIFY(panel->frameShape() != QFrame::NoFrame);
        GetConfig()->SetShowResource(false);
        fixture.Main->AppOnIdle();
        QVERIFY(panel->text().isEmpty());
        QCOMPARE(panel->frameShape(), QFrame::NoFrame);
    }

    // F1 in the window shows the help of the focused control, from the set its context belongs to.
    void f1ShowsTheHelpOfTheControl_data()
    {
        QTest::addColumn<int>("context");
        // 49999 and 50000 lie on the two sides of the border between two help sets.
        QTest::newRow("the program's own") << 49999;
        QTest::newRow("wear") << 50000;
        QTest::newRow("repair planning") << 65500;
    }
    void f1ShowsTheHelpOfTheControl()
    {
        QFETCH(int, context);
        TMainFixture fixture;
        QList<std::pair<THelpKind, int>> shown;
        SetHelpHandler([&](THelpKind kind, int shownContext) { shown.append({kind, shownContext}); });
        const auto restore = qScopeGuard([] { SetHelpHandler({}); });
        fixture.Main->show();
        // A widget gets the keyboard focus only in an active window, so the test has to wait
        // before setting it.
        QVERIFY(QTest::qWaitForWindowActive(fixture.Main.get()));
        auto *edit = new QLineEdit(fixture.Main->PanelRightWidget);
        edit->setProperty("HelpContext", context);
        edit->show();
        edit->setFocus();
        // The key goes to the window and not to the edit, so the window itself has to find the
        // focused control and its HelpContext.
        QTest::keyClick(fixture.Main.get(), Qt::Key_F1);
        QCOMPARE(shown, (QList<std::pair<THelpKind, int>>{{THelpKind::Popup, context}}));
        shown.clear();
        fixture.Main->ActHelpCall->trigger();
        QCOMPARE(shown, (QList<std::pair<THelpKind, int>>{{THelpKind::Contents, 0}}));
    }
};

QTEST_MAIN(TestBrowser)
#include "test_browser.moc"
