/*
 * Runs the level tree against an in-memory world instead of a database and checks what the
 * navigator does to nodes, grids, combo and browser. The fixture fills the world, builds the root
 * from it and then hands the tree to TLevels. From there a test moves by expanding, going down or
 * restoring a position, and each fake level reads its rows from the world again on every call. All
 * fake levels reach that world through one global pointer, so only one fixture may exist at a
 * time. A test that changes the world has to rebuild a level before its nodes show the change.
 */
#include "fake_browser.h"
#include "framework/forms/form_any_obj.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/obj_any.h"
#include "platform/ui/message_box.h"
#include "test_support.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

#include <map>
#include <set>
#include <vector>

namespace {

// The browser side that levels talk to. What a test checks is the state kept here and the order of
// entries in Calls.
class TLevelBrowser : public TFakeBrowser<ILevelBrowser>
{
public:
    TLevels *Navigator() const override { return Levels; }
    bool ApplyingChange() const override { return Applying; }
    // The flag is logged as well as stored, because a test that looks only at the final value
    // could not tell that it was raised and dropped again.
    void SetApplyingChange(bool applying) override
    {
        Applying = applying;
        Calls << QStringLiteral("ApplyingChange %1").arg(applying);
    }
    // Not owned. It is null while the fixture builds the tree and again while the tree is cleared,
    // so Navigator() returns null at both times.
    TLevels *Levels = nullptr;
    bool Applying = false;
};

using TLevelForm = TIdleForm;

// One row of a level's grid and at the same time one child node. Ids are unique only within a
// parent: 1 is a folder under the root and also a folder under road 10.
struct TChild
{
    qint32 Id;
    QString Text;
    TLevelCode Code;
};

// What the fake database holds: the children of each level by (code, id), and the rows that vanished.
struct TWorld
{
    // The code is part of the key because ids repeat between levels: (lcWayBridges, 1) and
    // (lcQueries, 1) have different children. A level without an entry has no children.
    std::map<std::pair<int, qint32>, std::vector<TChild>> Children;
    // A deleted row stays in Children, so the grid still offers it and only the attempt to enter
    // it fails. The set holds bare ids, so an id put here counts as deleted at whatever level it
    // occurs.
    std::set<qint32> Deleted;
};
// Set by the fixture's constructor and cleared by its destructor. Rows() and GetNextLevel()
// dereference it without a check, so they may run only while a fixture lives.
TWorld *g_world = nullptr;

// A level whose children and grid rows come from the world; its grid rows are its children's ids.
class TFakeLevel : public TPass_Any
{
    Q_OBJECT
public:
    TFakeLevel(TFormAnyObj *form, qint32 id, TLevelCode code)
        : TPass_Any(form, id)
        , m_code(code)
    {}

    // Two images per level, plain and selected: with selected 0 or 1, level code 1 gives 2 and 3.
    int GetImageIndex(int selected) override { return 2 * int(m_code) + selected; }
    void CreateFixedChildren() override {}
    // Drops the old nodes first, then makes one node and one level per row. Node pointers taken
    // before the call are dead after it, so tests search for a child again after a rebuild.
    void RebuildChildren() override
    {
        ++Builds;
        DeleteChildNodes(Node());
        for (const TChild &child : Rows()) {
            auto *node = new TObjectNode(Node(), child.Text);
            Create<TFakeLevel>(Form(), child.Id, node, child.Code);
            // The placeholder marks the new level as not yet built. Without it
            // HasOnlyPlaceholder() could not tell an unvisited level from an empty one.
            AddPlaceholder(node);
        }
    }
    TLevelCode LevelCode() const override { return m_code; }
    QString GetObjectTitle() override { return Title; }
    // With lcNone on entry the grid's current row decides the child; with another code the caller
    // has already chosen childId and the grid row moves to it. On return childCode is the child's
    // level, or lcNone if there is none to enter.
    void GetNextLevel(TLevelCode &childCode, qint32 &childId, const QString &) override
    {
        const std::vector<TChild> rows = Rows();
        if (childCode == lcNone) {
            // CurrentRow starts at -1, so a level whose row was not set ends here. Both outputs
            // keep their entry values, and childCode lcNone tells the caller to stay.
            if (CurrentRow < 0 || CurrentRow >= int(rows.size())) {
                ShowMessageBox(QStringLiteral("Нет строки"), QStringLiteral("Информация"), MB_OK);
                return;
            }
            childId = rows[std::size_t(CurrentRow)].Id;
        } else {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].Id == childId)
                    CurrentRow = int(i);
        }
        // Checked before childCode is written, so a vanished record leaves by exception and not as
        // an ordinary "no child". The exception carries the code of this level, the one whose rows
        // are out of date.
        if (g_world->Deleted.count(childId))
            throw EBadNextLevel(QStringLiteral("Запись была удалена"), m_code);
        // Cleared before the search, so an id that is not among the rows comes back as lcNone and
        // not as the code passed in.
        childCode = lcNone;
        for (const TChild &row : rows)
            if (row.Id == childId)
                childCode = row.Code;
    }
    // Writes the id of the current row, not its index, so the position stays valid when rows are
    // reordered. Without a current row it writes -1.
    void SavePosition(TLevelPosition &position) override
    {
        const std::vector<TChild> rows = Rows();
        const bool hasRow = CurrentRow >= 0 && CurrentRow < int(rows.size());
        position.WriteRow(Depth(), hasRow ? rows[std::size_t(CurrentRow)].Id : -1, GridColumn);
    }
    // Only records what it was given and leaves CurrentRow alone, so a test can see which word
    // reached which level.
    void RestorePosition(const TLevelPosition &position) override
    {
        // Word 0 is the depth where the path stops, so the row of depth d is in word d + 1: the
        // roads folder at depth 1 reads word 2.
        Restored = position.Words[std::size_t(Depth() + 1)];
        GridColumn = position.Words[8];
    }

    // Returns a copy read from the world at each call, so a change made by a test is seen at once.
    // Looking up an unknown key adds an empty entry, which still means no children.
    std::vector<TChild> Rows() const { return g_world->Children[{int(m_code), Id()}]; }

    int Builds = 0;
    int CurrentRow = -1;
    int GridColumn = 0;
    // Stays 0 until RestorePosition() runs, which is how a test proves that a refused position did
    // not reach the level.
    qint32 Restored = 0;
    QString Title;

private:
    TLevelCode m_code;
};

// The tree of the tests: the root with its folders in the level combo, as the main window sets them up.
struct TNavigatorFixture
{
    TWorld World;
    TLevelBrowser Browser;
    TLevelForm *Form;
    TFakeLevel *Root;
    // Declared after Browser and therefore destroyed before it, so the browser it was given
    // outlives it.
    std::unique_ptr<TLevels> Levels;

    TNavigatorFixture()
    {
        // Has to come before the root is built, because RebuildChildren() reads its rows through
        // this pointer.
        g_world = &World;
        // The key id -1 is the id given to the root below. The children's codes and ids are in
        // turn the keys of the next entries, which gives the path root, 1, 10, 1, 100.
        World.Children[{lcDatabase, -1}] = {{1, QStringLiteral("Дороги"), lcWays},
                                            {2, QStringLiteral("Мосты"), lcBridges},
                                            {3, QStringLiteral("Задачи"), lcTasks},
                                            {4, QStringLiteral("Отчеты"), lcReports}};
        World.Children[{lcWays, 1}] = {{10, QStringLiteral("Северная"), lcWay}, {11, QStringLiteral("Южная"), lcWay}};
        World.Children[{lcWay, 10}] = {{1, QStringLiteral("Мосты"), lcWayBridges}};
        World.Children[{lcWayBridges, 1}] = {{100, QStringLiteral("Вишнёвый"), lcBridge}};
        World.Children[{lcBridges, 2}] = {{1, QStringLiteral("Запросы"), lcQueries},
                                          {2, QStringLiteral("Списки"), lcLists}};
        World.Children[{lcQueries, 1}] = {{7, QStringLiteral("Длинные"), lcQuery}};
        Form = new TLevelForm(&Browser);
        auto *node = new TObjectNode(QStringLiteral("База данных"));
        Browser.Tree->addTopLevelItem(node);
        Root = TObj_Any::Create<TFakeLevel>(Form, -1, node, lcDatabase);
        // Only the root is built here. Its four folders keep their placeholders until a test
        // visits them.
        Root->RebuildChildren();
        Browser.Combo->AddItem(node->text(0), Root);
        // The combo starts with five entries, the root and its folders. Record levels enter it
        // only through UpdateLevelCombo(), and the counts in the combo test rest on this.
        for (int i = 0; i < node->childCount(); ++i)
            Browser.Combo->AddItem(node->child(i)->text(0), Level(node->child(i)));
        Levels = std::make_unique<TLevels>(&Browser, Root);
        Browser.Levels = Levels.get();
    }
    ~TNavigatorFixture()
    {
        // Detached first, so whatever runs while the tree is cleared finds no navigator. The world
        // pointer goes last, as levels may still be alive until the tree is empty.
        Browser.Levels = nullptr;
        Browser.Tree->clear();
        g_world = nullptr;
    }
    static TFakeLevel *Level(QTreeWidgetItem *node) { return qobject_cast<TFakeLevel *>(LevelOfNode(node)); }
    // May rebuild the children of the given level if the id is not found at first, so a call can
    // raise Builds and replace nodes.
    TFakeLevel *Child(TFakeLevel *level, qint32 id) { return Level(level->FindOrBuildChild(id)); }
    TFakeLevel *Ways() { return Child(Root, 1); }
    // Renders each entry as text:indent. Equal texts can then be told apart: the bridges folder of
    // a road has indent 30, the one under the root 10.
    QStringList ComboEntries() const
    {
        QStringList entries;
        for (int i = 0; i < Browser.Combo->count(); ++i) {
            const auto *level = qobject_cast<TPass_Any *>(Browser.Combo->ItemObject(i));
            entries << QStringLiteral("%1:%2").arg(Browser.Combo->itemText(i)).arg(level->GetDepthIndent());
        }
        return entries;
    }
};

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void traits_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("indent");
        QTest::addColumn<bool>("itemLevel");
        QTest::addColumn<bool>("canGoDown");
        // Indexed by level code, so the order of the rows must follow TLevelCode. A new level
        // needs a row at its own place, otherwise the missing rows at the end have a null class
        // name.
        const struct
        {
            const char *ClassName;
            int Indent;
            bool Item;
            bool Down;
        } rows[LevelCodeCount] = {
            {"TPass_Database", 0, false, true},
            {"TPass_Ways", 10, false, true},
            {"TPass__Ways_Way", 20, true, true},
            {"TPass__Ways_Way_Bridges", 30, true, true},
            {"TPass_Bridge", 40, true, true},
            {"TPass__Bridge_Object", 50, true, false},
            {"TPass_Bridges", 10, false, true},
            {"TPass__Bridges_Queries", 20, false, true},
            {"TPass__Bridges_Queries_Query", 30, true, false},
            {"TPass__Bridges_Lists", 20, false, true},
            {"TPass__Bridges_Lists_List", 30, true, true},
            {"TPass__Bridges_Regions", 20, false, true},
            {"TPass__Bridges_Regions_Region", 30, true, true},
            {"TPass__Bridges_Owners", 20, false, true},
            {"TPass__Bridges_Owners_Owner", 30, true, true},
            {"TPass_Tasks", 10, false, true},
            {"TPass__Task_PassLoad", 20, false, true},
            {"TPass__PassLoad_Calculation", 30, true, false},
            {"TPass__Task_RepairPlans", 20, false, true},
            {"TPass__RepairPlan_Calculation", 30, true, false},
            {"TPass_Reports", 10, false, true},
            {"TPass_Reports_Report", 20, true, false},
        };
        for (int code = 0; code < LevelCodeCount; ++code)
            QTest::newRow(rows[code].ClassName) << code << QString::fromLatin1(rows[code].ClassName)
                                                << rows[code].Indent << rows[code].Item << rows[code].Down;
    }
    void traits()
    {
        QFETCH(int, code);
        QFETCH(int, indent);
        const TLevelTraits &traits = LevelTraits(TLevelCode(code));
        // Proves that the entry found under a code is that code's own, which a shifted table would
        // break.
        QCOMPARE(int(traits.Code), code);
        QTEST(QString::fromLatin1(traits.ClassName), "className");
        QCOMPARE(LevelIndent(TLevelCode(code)), indent);
        QTEST(traits.ItemLevel, "itemLevel");
        QTEST(traits.CanGoDown, "canGoDown");
        // Each class derives from its parent level's: one step, 10 pixels.
        if (code != lcDatabase)
            QCOMPARE(LevelIndent(traits.Parent) + 10, indent);
    }

    void childrenAreBuiltOnce()
    {
        TNavigatorFixture f;
        TFakeLevel *ways = f.Ways();
        // The folder's node was made by the root's build, so nothing has been read for it yet and
        // Builds is still 0.
        QVERIFY(ways->HasOnlyPlaceholder());
        ways->ExpandNode();
        QCOMPARE(ways->Builds, 1);
        QCOMPARE(ways->Node()->childCount(), 2);
        QVERIFY(ways->Node()->isExpanded());
        ways->ExpandNode();
        QCOMPARE(ways->Builds, 1);
        // A miss makes the level read its rows once more before it gives up, in case the record is
        // new. This raises Builds to 2 and replaces the nodes.
        QVERIFY(!ways->FindOrBuildChild(99));
        QCOMPARE(ways->Builds, 2);
        QVERIFY(ways->FindChild(11));
        ways->RenameChild(11, QStringLiteral("Южная трасса"));
        QCOMPARE(ways->FindChild(11)->text(0), QStringLiteral("Южная трасса"));
        // QPointer turns null when its object is destroyed, so the check below shows that deleting
        // the node frees the level too.
        QPointer<TFakeLevel> road = f.Level(ways->FindChild(11));
        ways->DeleteChild(11);
        QVERIFY(road.isNull());
        QVERIFY(!ways->FindChild(11));
    }

    // A child is found by its id however the children changed since the last search: rebuilt in another order,
    // one gone, one put in front.
    void childIsFoundAfterItsSiblingsChanged()
    {
        TNavigatorFixture f;
        f.World.Children[{lcWays, 1}] = {{10, QStringLiteral("Северная"), lcWay},
                                         {11, QStringLiteral("Южная"), lcWay},
                                         {12, QStringLiteral("Западная"), lcWay}};
        TFakeLevel *ways = f.Ways();
        ways->ExpandNode();
        for (qint32 id : {10, 11, 12})
            QCOMPARE(f.Level(ways->FindChild(id))->Id(), id);
        // Id 12 moves from position 2 to 0, id 10 from 0 to 1, and 11 is gone. A position
        // remembered from the searches above would now give the wrong child.
        f.World.Children[{lcWays, 1}] = {{12, QStringLiteral("Западная"), lcWay},
                                         {10, QStringLiteral("Северная"), lcWay}};
        ways->RebuildChildren();
        QCOMPARE(ways->FindChild(12)->text(0), QStringLiteral("Западная"));
        QCOMPARE(ways->FindChild(10)->text(0), QStringLiteral("Северная"));
        QVERIFY(!ways->FindChild(11));
        auto *front = new TObjectNode(QStringLiteral("Восточная"));
        // Put in by hand and not in the world, so every sibling shifts by one without a rebuild. A
        // RebuildChildren() here would remove it again.
        ways->Node()->insertChild(0, front);
        TObj_Any::Create<TFakeLevel>(f.Form, 13, front, lcWay);
        QCOMPARE(ways->FindChild(13), front);
        QCOMPARE(ways->FindChild(10)->text(0), QStringLiteral("Северная"));
        ways->DeleteChild(12);
        QVERIFY(!ways->FindChild(12));
        QCOMPARE(ways->FindChild(10)->text(0), QStringLiteral("Северная"));
    }

    void resetToPlaceholders()
    {
        TNavigatorFixture f;
        // Builds a record folder, a folder of folders and one folder inside it, so that the reset
        // has each case to deal with. Folder 3 is left unbuilt on purpose.
        f.Ways()->ExpandNode();
        TFakeLevel *bridges = f.Child(f.Root, 2);
        bridges->ExpandNode();
        f.Child(bridges, 1)->ExpandNode();
        f.Root->ResetToPlaceholders();
        // Record children collapse to a placeholder...
        QVERIFY(f.Ways()->HasOnlyPlaceholder());
        QVERIFY(!f.Ways()->Node()->isExpanded());
        // ...fixed folders stay, with their records collapsed.
        QCOMPARE(bridges->Node()->childCount(), 2);
        QVERIFY(f.Level(bridges->FindChild(1))->HasOnlyPlaceholder());
        QVERIFY(f.Level(bridges->FindChild(2))->HasOnlyPlaceholder());
        // A node that was never built stops there.
        QVERIFY(f.Child(f.Root, 3)->HasOnlyPlaceholder());
    }

    void goDownActivatesTheChild()
    {
        TNavigatorFixture f;
        TFakeLevel *ways = f.Ways();
        f.Levels->SetCurrent(ways, false);
        // Must exist before GoDown(), since it collects the message box that GetNextLevel() shows
        // when there is no row.
        TAnswerer answers;
        QVERIFY(!f.Levels->GoDown(0)); // no current row: an information box, the level stays
        QCOMPARE(answers.Asked.size(), 1);
        QCOMPARE(f.Levels->Current(), ways);
        // Row 1 of the roads is id 11, the road expected below.
        ways->CurrentRow = 1;
        QVERIFY(f.Levels->GoDown(0));
        auto *road = qobject_cast<TFakeLevel *>(f.Levels->Current());
        QCOMPARE(road->Id(), 11);
        // Entering the road may have logged calls already; after clearing, the list holds those of
        // Activate() alone.
        f.Browser.Calls.clear();
        f.Levels->Activate();
        // The order matters: the applying flag is raised and dropped again before the level's
        // query is reopened.
        QCOMPARE(f.Browser.Calls, QStringList({u"SetViewKind 2"_qs, u"UpdateLevelButtons"_qs, u"ApplyingChange 1"_qs,
                                               u"ApplyingChange 0"_qs, u"ReopenLevelQuery"_qs}));
        QCOMPARE(f.Browser.Tree->currentItem(), road->Node());
        QVERIFY(f.Levels->GoUp());
        QCOMPARE(f.Levels->Current(), ways);
        // The root has no parent, so going up from it is refused.
        f.Levels->SetCurrent(f.Root, false);
        QVERIFY(!f.Levels->GoUp());
    }

    void vanishedRecordRebuildsTheSelectedNode()
    {
        TNavigatorFixture f;
        TFakeLevel *ways = f.Ways();
        ways->ExpandNode();
        f.Browser.Tree->setCurrentItem(ways->Node());
        f.Levels->SetCurrent(ways, false);
        ways->CurrentRow = 0;
        // The row stays among the children, so GoDown() finds it as current and fails only when it
        // tries to enter it.
        f.World.Deleted.insert(10);
        // The exception still reaches the caller, but by then the level has been rebuilt, from 1
        // to 2 builds, and is open with the current level unchanged.
        QVERIFY_THROWS_EXCEPTION(EBadNextLevel, f.Levels->GoDown(0));
        QCOMPARE(ways->Builds, 2);
        QVERIFY(ways->Node()->isExpanded());
        QCOMPARE(f.Levels->Current(), ways);
    }

    void levelComboFollowsThePath()
    {
        TNavigatorFixture f;
        TFakeLevel *road = f.Child(f.Ways(), 10);
        TFakeLevel *bridge = f.Child(f.Child(road, 1), 100);
        bridge->UpdateLevelCombo();
        // The levels on the path stand right after their folder, each 10 deeper than its parent,
        // and the other folders follow. The last level of the path is selected, here index 4.
        QCOMPARE(f.ComboEntries(), QStringList({u"База данных:0"_qs, u"Дороги:10"_qs, u"Северная:20"_qs, u"Мосты:30"_qs,
                                                u"Вишнёвый:40"_qs, u"Мосты:10"_qs, u"Задачи:10"_qs, u"Отчеты:10"_qs}));
        QCOMPARE(f.Browser.Combo->currentIndex(), 4);
        // Another path replaces the record entries; a freed level takes its entry with it.
        f.Child(f.Ways(), 11)->UpdateLevelCombo();
        QCOMPARE(f.Browser.Combo->count(), 6);
        QCOMPARE(f.Browser.Combo->currentText(), QStringLiteral("Южная"));
        f.Ways()->DeleteChild(11);
        QCOMPARE(f.Browser.Combo->count(), 5);
    }

    void titlesAreCut()
    {
        const QString title(100, u'ж');
        // The limit of 40 includes the three points, so 37 characters of the title remain. A title
        // within the limit is returned unchanged.
        QCOMPARE(CutLevelTitle(title, 40), title.left(37) + QStringLiteral("..."));
        QCOMPARE(CutLevelTitle(QStringLiteral("Южная"), 40), QStringLiteral("Южная"));
    }

    void positionIsWrittenAndReadBack()
    {
        TNavigatorFixture f;
        TFakeLevel *ways = f.Ways();
        f.Root->CurrentRow = 0;
        ways->CurrentRow = 1;
        ways->GridColumn = 3;
        const TLevelPosition position = CollectLevelPosition(ways);
        // Stop depth 1, row id 1 at the root, row id 11 at the roads, zeros for the depths not
        // reached, and grid column 3 in the last word.
        QCOMPARE(position.Words, (std::array<qint32, 9>{1, 1, 11, 0, 0, 0, 0, 0, 3}));
        const QByteArray stored = position.ToBytes();
        // Nine words of four bytes each.
        QCOMPARE(stored.size(), 36);
        QCOMPARE(TLevelPosition::FromBytes(stored), std::optional(position));
        QVERIFY(CollectLevelPosition(nullptr).IsEmpty());

        f.Root->ResetToPlaceholders();
        // Set to another value, so that the 3 checked below can only come from the stored bytes.
        ways->GridColumn = 0;
        QVERIFY(RestoreStoredPosition(f.Root, stored));
        QCOMPARE(f.Browser.Tree->currentItem(), ways->Node());
        QCOMPARE(ways->Restored, 11);
        QCOMPARE(ways->GridColumn, 3);
    }

    void deepPositionStopsAtAMissingNode()
    {
        TNavigatorFixture f;
        TFakeLevel *road = f.Child(f.Ways(), 10);
        TFakeLevel *folder = f.Child(road, 1);
        folder->CurrentRow = 0;
        // The grids above show the rows of the path.
        folder->SyncPath(false, -1, QString());
        QCOMPARE(LastSyncedLevel(), folder);
        TLevelPosition position = CollectLevelPosition(folder);
        QCOMPARE(position.Words, (std::array<qint32, 9>{3, 1, 10, 1, 100, 0, 0, 0, 0}));
        QVERIFY(RestoreLevelPosition(f.Root, position));
        QCOMPARE(folder->Restored, 100);
        // Word 2 is the row of the roads folder, and no road has id 12, so the path breaks below
        // that folder and the call reports failure.
        position.Words[2] = 12; // the road is gone
        QVERIFY(!RestoreLevelPosition(f.Root, position));
    }

    void storedPositionOutOfShape_data()
    {
        QTest::addColumn<QByteArray>("stored");
        TLevelPosition position;
        position.Words = {1, 1, 11, 0, 0, 0, 0, 0, 0};
        // Serialised before the words are changed below, so the length cases differ from a good
        // position in size only.
        const QByteArray good = position.ToBytes();
        QTest::newRow("35 bytes") << good.left(35);
        QTest::newRow("40 bytes") << good + QByteArray(4, '\0');
        position.Words[0] = 6;
        QTest::newRow("stop depth 6") << position.ToBytes();
        position.Words[0] = -1;
        QTest::newRow("stop depth -1") << position.ToBytes();
        QTest::newRow("nothing selected") << TLevelPosition().ToBytes();
    }
    void storedPositionOutOfShape()
    {
        QFETCH(QByteArray, stored);
        TNavigatorFixture f;
        QVERIFY(!RestoreStoredPosition(f.Root, stored));
        // A refused position must not move the selection into the tree; nothing selected or the
        // root selected are both accepted.
        QVERIFY(!f.Browser.Tree->currentItem() || f.Browser.Tree->currentItem() == f.Root->Node());
        QVERIFY(f.Ways()->HasOnlyPlaceholder());
        QCOMPARE(f.Ways()->Restored, 0);
    }
};

// The tests create a tree and a combo, which need a QApplication, so the variant without a user
// interface would not do.
QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"
