/*
 * Drives the bridge passport program from outside and checks its tree of levels against rows read
 * straight from the database. The text helpers are tested by themselves first; the other tests
 * start the program on a fresh demonstration home, add rows by SQL where the demonstration has
 * none, and move about by expanding nodes, selecting them or calling the main form's navigation.
 * What the tree and the grids then hold is compared with the result of a separate query, a row
 * count or a known text. The order matters: rows go in before the folder that reads them is built,
 * and a new selection counts once the pending change is applied. Messages the program shows are
 * collected on the way, and many tests end by checking that there were none.
 */
#include "app/object_forms_list.h"
#include "demo_home.h"
#include "documents/reports/form_report.h"
#include "framework/controls/db_document_container.h"
#include "framework/controls/my_tree_view.h"
#include "framework/controls/scroll_image.h"
#include "framework/grid_tools/grid_utils.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/levels_bridge.h"
#include "passport/database/form_database_contents.h"
#include "passport/dialogs/add_brd_to_list.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/form_make_tree_progress.h"
#include "passport/navigator/level_position.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "passport/roads/form_way.h"
#include "platform/base/app_title.h"
#include "platform/db/database.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/text/format.h"
#include "platform/text/kilometre.h"
#include "platform/ui/application.h"
#include "platform/ui/modal.h"
#include "test_support.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Asking for a node's level is not a passive look: a bridge node has none until LevelOfNode()
// makes it, and later calls return the same one. The result is null when the node's level is not a
// TPass_Any, so a caller in doubt checks it before use.
TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

// Takes the direct children in tree order and goes no deeper. A null node gives an empty list, so
// a comparison fails with a readable difference instead of a crash.
QStringList ChildTexts(QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

} // namespace

// The private slots are what Qt Test runs, a slot ending in _data supplying the rows for the slot
// of the same name. The helpers stand above the slots section so that they are not run as tests.
// The class keeps just the home directory between calls; each test owns its own run and answerer
// as locals, which are gone before cleanup() starts.
class TestTree : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;

    // A run counts as started when its tree has a current item, not when Start() returns. The wait
    // keeps the event loop turning for up to 5 seconds and ends as soon as the item is there.
    // False covers both a failed start and a wait that ran out, and callers give up on it through
    // QVERIFY.
    bool StartRun(TVelmarodRun &run)
    {
        if (!run.Start())
            return false;
        return QTest::qWaitFor([&] { return run.Main()->Tree->currentItem() != nullptr; }, 5000);
    }
    // The connection the program itself works on, so rows written here are seen by its queries
    // without a second connection. It is looked up at each call rather than kept, since some tests
    // close the database and open another.
    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    // The cast is unchecked: it rests on the form registered for the Bridge kind being a
    // TFormBridge. The registration in initTestCase() has to come first.
    static TFormBridge *Bridges(TVelmarodRun &run)
    {
        return static_cast<TFormBridge *>(run.Main()->ObjectForm(TObjectFormKind::Bridge));
    }
    // A road with `count` bridges at kilometres 1, 2, ...; its number.
    static qint32 AddRoad(const QString &name, int count)
    {
        // One transaction spans the road and its bridges, which makes 1 + 3 * count inserts, 301
        // for the road of a hundred bridges. Nothing stays unless Commit() at the end is reached.
        TTransaction transaction(Db());
        // The road's number is chosen here and written explicitly, one above the highest in use,
        // while a bridge's number is left to the database and read back.
        const qint32 way = Db()->SelectValue(QStringLiteral("SELECT MAX(Way_No) + 1 FROM Way")).toInt();
        Db()->ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (?, ?)"), {way, name});
        for (int i = 1; i <= count; ++i) {
            // The insert leaves out Brd_No, so the number has to be read back as the new maximum
            // before the dependent rows can name it. That read must follow directly, before
            // another bridge is added.
            Db()->ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_WayNo) VALUES (?)"), {way});
            const qint32 bridge = Db()->SelectValue(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
            // The tree's rows come from Bridge joined with Common, so a bridge without this row
            // would be missing from its road's folder. The kilometre is bound as a double: bridge
            // 3 stands at 3.0 under the name "Мост 3", which makes kilometre order the order of
            // creation.
            Db()->ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name, Cm_Obstacle) "
                                         "VALUES (?, ?, ?, 'ручей')"),
                          {bridge, double(i), QStringLiteral("Мост %1").arg(i)});
            Db()->ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge) VALUES (?)"), {bridge});
        }
        transaction.Commit();
        return way;
    }
    // The road's "Мосты" node, built and expanded.
    static QTreeWidgetItem *ExpandedWayBridges(TFormMain *main, qint32 way)
    {
        // Top node 1 is the roads folder. It is expanded first so that a road just added by SQL
        // has its node when it is looked for; the same holds one level down, where the bridges
        // folder is expanded before it is returned. Null comes back when the road or its folder is
        // not found, and callers check for it.
        LevelAt(FindTopNode(main->Tree, 1))->ExpandNode();
        QTreeWidgetItem *bridges = FindWayBridgesNode(FindWayNode(main->Tree, way, true));
        if (bridges)
            LevelAt(bridges)->ExpandNode();
        return bridges;
    }

    // Selects, from the root down, the first node of every level code (every object of a bridge, for both
    // kinds of object) and shows every page of the page controls of its view; the codes never reached.
    static QString ShowEveryView(TFormMain *main, const std::function<void()> &atEachPage = {})
    {
        // Level codes already shown. The walk is breadth first, so each code is shown on the node
        // nearest the root, and later nodes of that code are neither shown nor expanded. This
        // keeps the walk short in a database with many roads and bridges.
        QSet<int> seen;
        QList<QTreeWidgetItem *> queue{main->Tree->topLevelItem(0)};
        while (!queue.isEmpty()) {
            QTreeWidgetItem *node = queue.takeFirst();
            TPass_Any *level = LevelAt(node);
            // Bridge objects are exempt from the once-per-code rule, because a picture and a
            // stored document share one level code but have different views.
            if (!level || (seen.contains(level->LevelCode()) && level->LevelCode() != lcBridgeObject))
                continue;
            seen.insert(level->LevelCode());
            // Selecting the node leaves the change of view pending; applying it at once makes the
            // right panel show this node before its page controls are looked up.
            main->Tree->setCurrentItem(node);
            main->ApplyPendingChange();
            for (QTabWidget *pages : main->PanelRight()->findChildren<QTabWidget *>()) {
                // The search goes through all descendants of the panel, including page controls of
                // views not on show now. Turning the pages of those would test nothing the user
                // sees.
                if (!pages->isVisible())
                    continue;
                for (int i = 0; i < pages->count(); ++i) {
                    pages->setCurrentIndex(i);
                    if (atEachPage)
                        atEachPage();
                }
                // Each page control goes back to its first page, so that the view is left as it
                // was opened and a later visit starts from there.
                pages->setCurrentIndex(0);
            }
            // One more call with the first pages showing. For a view without page controls this is
            // the only call, so no view goes by unchecked.
            if (atEachPage)
                atEachPage();
            // An object is the end of its branch: it is shown but not expanded.
            if (level->LevelCode() == lcBridgeObject)
                continue;
            // Children exist only after expansion, so the count in the next loop has to be read
            // after this call, not before.
            level->ExpandNode();
            for (int i = 0; i < node->childCount(); ++i)
                queue << node->child(i);
        }
        // Relies on the codes from lcDatabase to lcReport running without gaps; a new code between
        // them has to be reachable in the test database or it is reported here. Nothing missing
        // gives an empty string, which is why callers compare with QString() and see the missing
        // codes in the failure text.
        QStringList missing;
        for (int code = lcDatabase; code <= lcReport; ++code)
            if (!seen.contains(code))
                missing << QString::number(code);
        return missing.join(u' ');
    }

private Q_SLOTS:
    // Runs once for the whole process, while the home directory is made anew for each test and
    // each of its data rows. Without the registration the main form has no classes to make its
    // object forms from.
    void initTestCase() { RegisterVelmarodObjectForms(); }

    void init()
    {
        // A new directory before every test and data row, so rows inserted by one test can't reach
        // another. MakeDemoHome() answers with an empty string on failure, and the test is then
        // not run.
        m_home = new QTemporaryDir;
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
    }
    void cleanup()
    {
        // The cache lives longer than a run, so it is dropped here to keep settings read in this
        // home out of the next one. Deleting the QTemporaryDir removes the directory with its
        // databases; the run, a local of the test, has ended by then.
        ResetRegistryCache();
        delete m_home;
    }

    // ---- Texts ----

    void bridgeText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("text");
        // The road is joined on with "а/д" only when one is given, as the rows with an empty road
        // show.
        QTest::newRow("named, with its road") << "Мост ч/з р. Ока"
                                              << "Р-417"
                                              << "Мост ч/з р. Ока на км 12+300 а/д Р-417";
        QTest::newRow("no name, in a list") << ""
                                            << "Р-417"
                                            << "сооружение на км 12+300 а/д Р-417";
        QTest::newRow("no name, under its road") << ""
                                                 << ""
                                                 << "сооружение на км 12+300";
        // Carriage return and line feed are replaced one by one, so "\r\n" leaves two blanks in
        // the expected text, not one.
        QTest::newRow("line breaks as blanks") << "Мост\r\nновый"
                                               << ""
                                               << "Мост  новый на км 12+300";
    }
    void bridgeText()
    {
        QFETCH(QString, name);
        QFETCH(QString, way);
        QFETCH(QString, text);
        // The kilometre is the same for all rows: 12.3 is kilometre 12 and 300 metres, written
        // "12+300".
        QCOMPARE(BridgeText(name, FormatKilometre(12.3), way), text);
    }

    void syncTreeOrder_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("result");
        // The three rules of the merge show in these rows together: a column stays only if the
        // tree's own order has it too, the sequence and direction come from the list, and the
        // spelling comes from the tree's order.
        QTest::newRow("descending name kept") << "Cm_Name DESC"
                                              << "Cm_Name DESC";
        QTest::newRow("region name dropped") << "Reg_Name, Cm_Kilometer DESC"
                                             << "Cm_Kilometer DESC";
        // An item without a direction becomes ASC. The name stays before the kilometre although
        // the tree's own order has them the other way round, so the user's sequence wins.
        QTest::newRow("case of the names ignored") << "cm_name, CM_KILOMETER"
                                                   << "Cm_Name ASC, Cm_Kilometer ASC";
        QTest::newRow("nothing in common") << "Reg_Name, St_Damage DESC"
                                           << "";
    }
    void syncTreeOrder()
    {
        QFETCH(QString, list);
        QFETCH(QString, result);
        // The second argument plays the tree query's own order and so names the columns that may
        // stay. For "Reg_Name, Cm_Kilometer DESC" the region is not among them and falls out,
        // leaving "Cm_Kilometer DESC".
        QCOMPARE(SyncTreeOrderLine(SplitOrderItems(list), QStringLiteral("Cm_Kilometer ASC, Cm_Name ASC")), result);
    }

    void objectNodeCaption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("caption");
        QTest::newRow("short") << "Фасад"
                               << "JPEG" << 30 << "Фасад (JPEG)";
        // The size limits the whole caption. The type with its blank and brackets takes 7 of the
        // 20 characters and the dots 3, which leaves 10 for the name: "Вид с верх".
        QTest::newRow("cut, type whole") << "Вид с верхового фасада на опору"
                                         << "JPEG" << 20 << "Вид с верх... (JPEG)";
        // Without a name and a type the caption is a fixed text, with no empty brackets behind it.
        QTest::newRow("no name") << ""
                                 << "" << 30 << "Объект без имени";
        // The type is never cut. Here it takes 32 characters with its blank and brackets against a
        // size of 10, so the name shrinks to nothing but the dots and the caption comes to 35,
        // longer than the size asked for.
        QTest::newRow("type longer than the size")
            << "Схема"
            << "Документ текстового редактора" << 10 << "... (Документ текстового редактора)";
    }
    void objectNodeCaption()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(int, size);
        QFETCH(QString, caption);
        QCOMPARE(ObjectNodeCaption(name, type, size), caption);
    }

    void objectImages_data()
    {
        QTest::addColumn<QString>("typeId");
        QTest::addColumn<int>("image");
        QTest::addColumn<int>("selected");
        QTest::newRow("picture") << "G" << 12 << 13;
        QTest::newRow("document") << "O" << 18 << 19;
        // An unknown type has no picture, which is -1 for both states. The row below shows that
        // the whole text is compared: "GO" is not taken for a picture because of its first letter.
        QTest::newRow("other") << "X" << -1 << -1;
        QTest::newRow("two characters") << "GO" << -1 << -1;
    }
    void objectImages()
    {
        QFETCH(QString, typeId);
        QFETCH(int, image);
        QFETCH(int, selected);
        // The level is made by itself, without a running program: its pictures follow from the
        // kind alone. Index 0 asks for the normal picture and 1 for the selected one.
        TPass__Bridge_Object object(nullptr, 1);
        object.SetObjectKind(ObjectKindOfTypeId(typeId));
        QCOMPARE(object.GetImageIndex(0), image);
        QCOMPARE(object.GetImageIndex(1), selected);
    }

    // ---- The program on the demonstration database ----

    // "Дороги" holds every road; a road's "Мосты" its bridges in kilometre order, as the tree query reads them;
    // sorting the grid by name descending and rebuilding orders them by name descending.
    void roadsAndTheirBridges()
    {
        // Declared before the run, here and in the tests below, because locals are destroyed in
        // reverse order: the answerer is then still in place for whatever the program asks while
        // it closes. Each message it meets is kept in Asked, whose text becomes the failure
        // message.
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        // The window stays high enough for the bridge form's views below its bars and info line.
        QVERIFY(main->minimumHeight() > 305 + main->GetExtraHeight());
        QTreeWidgetItem *ways = FindTopNode(main->Tree, 1);
        QVERIFY(ways);
        QCOMPARE(ways->text(0), QStringLiteral("Дороги"));
        LevelAt(ways)->ExpandNode();
        // Counts the Way table by itself, without joining the bridges, so a road that has none
        // must have its node as well.
        QCOMPARE(ways->childCount(), Db()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt());

        QTreeWidgetItem *bridges = ExpandedWayBridges(main, 1);
        QVERIFY(bridges);
        // A second query of the test's own, so that the tree is not compared with the query that
        // built it. It joins name and obstacle as the nodes show them and sorts by kilometre, then
        // by that joined name.
        TQuery expected;
        expected.SetDatabaseName(MainDatabaseName());
        expected.SetSQL({QStringLiteral("SELECT C.Cm_Name || ' ч/з ' || C.Cm_Obstacle AS Name, C.Cm_Kilometer FROM "
                                        "Bridge B, Common C WHERE B.Brd_WayNo = 1 AND B.Brd_No = C.Cm_Bridge "
                                        "ORDER BY C.Cm_Kilometer, Name")});
        expected.Open();
        QStringList texts;
        // The road is left empty because these nodes already stand under it. The texts go through
        // the same cut to TreeNodeSize() as the nodes, otherwise long names would differ.
        for (expected.First(); !expected.Eof(); expected.Next())
            texts << CutLevelTitle(BridgeText(expected.Fields().at(0)->AsString(),
                                              FormatKilometre(expected.Fields().at(1)->AsFloat()), QString()),
                                   TreeNodeSize());
        // With a single bridge any order would pass, so the comparison would prove nothing.
        QVERIFY(texts.size() > 1);
        QCOMPARE(ChildTexts(bridges), texts);

        TFormBridge *form = Bridges(run);
        // Does what a click on a column title leads to: the marker is set, the order is built from
        // the grid's columns and put into the grid's query. smUpEh stands for descending here, as
        // the check of the tree query's last line shows. The tree takes the order over only when
        // the folder is rebuilt.
        form->DBGridBridge->FindColumn(QStringLiteral("Cm_Name"))->Title.SortMarker = smUpEh;
        ReplaceOrderBy(form->QueryBridge, BuildOrderByList(form->DBGridBridge->Columns()));
        LevelAt(bridges)->RebuildChildren();
        // By name only: bridges of one name keep no particular order among themselves.
        const QStringList descending = ChildTexts(bridges);
        QCOMPARE(descending.size(), texts.size());
        // Compares the part before the kilometre. A text cut so short that " на км " is gone is
        // taken whole, since left(-1) returns the full string.
        const auto name = [](const QString &text) {
            return text.left(text.indexOf(QStringLiteral(" на км ")));
        };
        // With ">" as the comparison, is_sorted accepts a descending list in which equal names
        // stand side by side. A list of equal names would pass too, which the next check rules out
        // by asking for a first name greater than the last.
        QVERIFY(std::is_sorted(descending.cbegin(), descending.cend(),
                               [&](const QString &a, const QString &b) { return name(a) > name(b); }));
        QVERIFY(name(descending.first()) > name(descending.last()));
        // The query keeps its order in the last line of its SQL. Reading it shows that the sorting
        // came from the database and not from moving nodes about. The const overload of SQL() is
        // chosen so that the text is read without touching the query.
        QCOMPARE(std::as_const(*ModuleTree()->QueryBridgeTree).SQL().constLast(), QStringLiteral("Cm_Name DESC"));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The way to a bridge by its number ends on its node with the passport's caption.
    void gotoBridgeEndsOnItsNode()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        const qint32 bridge = Db()->SelectValue(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        // GotoBridge() finishes its change of level before it returns, so no pending change has to
        // be applied. The checks below then look at one state from four sides: level, tree
        // selection, info line and node text.
        main->GotoBridge(bridge);
        auto *current = qobject_cast<TPass_Any *>(main->GetCurrentLevel());
        QVERIFY(current);
        QCOMPARE(current->LevelCode(), lcBridge);
        QCOMPARE(current->Id(), bridge);
        QCOMPARE(main->Tree->currentItem(), current->Node());
        QVERIFY2(main->PanelInfo->text().contains(QStringLiteral(" на км ")), qPrintable(main->PanelInfo->text()));
        QVERIFY(current->Node()->text(0).contains(QStringLiteral(" на км ")));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A bridge's objects: a picture shows its file, a stored document its bytes untouched; a document
    // without its stored row gets one, except in read-only mode. The passport's caption comes from its data.
    void bridgeObjects_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable") << false;
        QTest::newRow("read only") << true;
    }
    void bridgeObjects()
    {
        QFETCH(bool, readOnly);
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        // Looks for a bridge that has both kinds of object, so one passport serves for the picture
        // and the document. The check for an empty result must come before first(), which needs at
        // least one row.
        const QList<QVariantList> bridges = Db()->SelectRows(
            QStringLiteral("SELECT Obj_Bridge FROM BrdObj GROUP BY Obj_Bridge HAVING COUNT(DISTINCT Obj_TypeID) = 2"));
        QVERIFY(!bridges.isEmpty());
        const qint32 bridge = bridges.first().first().toInt();
        const QVariantList picture =
            Db()->SelectRows(
                    QStringLiteral("SELECT Obj_No, Obj_Source FROM BrdObj WHERE Obj_Bridge = ? AND Obj_TypeID = 'G'"),
                    {bridge})
                .first();
        // The join leaves out documents without a stored row, so this one surely has bytes to
        // compare. They are read now, before the program has opened the document.
        const QVariantList document =
            Db()->SelectRows(
                    QStringLiteral("SELECT O.Obj_No, L.Ole_Data FROM BrdObj O JOIN BrdOle L ON (L.Ole_No = O.Obj_No) "
                                   "WHERE O.Obj_Bridge = ? AND O.Obj_TypeID = 'O'"),
                    {bridge})
                .first();
        const qint32 documentNo = document[0].toInt();
        const QByteArray stored = document[1].toByteArray();
        // A document whose stored row went missing.
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdObj (Obj_Bridge, Obj_TypeID, Obj_Name) VALUES (?, 'O', 'Пустой')"),
                      {bridge});
        const qint32 bare = Db()->SelectValue(QStringLiteral("SELECT MAX(Obj_No) FROM BrdObj")).toInt();
        // The setting is changed in the configuration of the running program and takes effect
        // through ApplySettings(). The test's own insert above is done before that, and the bridge
        // is opened after it.
        GetConfig()->SetReadOnly(readOnly);
        main->ApplySettings();

        main->GotoBridge(bridge);
        TFormBridge *form = Bridges(run);
        const QVariantList common =
            Db()->SelectRows(QStringLiteral("SELECT Cm_Name, Cm_Obstacle FROM Common WHERE Cm_Bridge = ?"), {bridge})
                .first();
        QCOMPARE(form->PassportCaption().Name, common[0].toString());
        QCOMPARE(form->PassportCaption().Obstacle, common[1].toString());
        auto *level = qobject_cast<TPass_Any *>(main->GetCurrentLevel());
        QVERIFY(level && level->LevelCode() == lcBridge);
        // The object nodes are built here; FindChild() in the lambda below finds them by number
        // among the children.
        level->ExpandNode();
        // Shows one object the way a click does and makes sure the current level is really that
        // object. It uses the bridge's level, so the node is found whichever object was open
        // before. The lambda returns nothing because the Qt Test macros leave it with a plain
        // return; a check that fails here still marks the test as failed.
        const auto open = [&](qint32 objNo) {
            QTreeWidgetItem *node = level->FindChild(objNo);
            QVERIFY(node);
            main->Tree->setCurrentItem(node);
            main->ApplyPendingChange();
            QCOMPARE(qobject_cast<TPass_Any *>(main->GetCurrentLevel())->Id(), objNo);
        };
        open(picture[0].toInt());
        QCOMPARE(main->GetViewKind(), quint8(lcBridgeObject));
        // The image keeps the name as it is stored in the object's row, while SoftFileName() gives
        // the same name resolved against the data folder, where the file is read from.
        QCOMPARE(NamedChild<TScrollImage>(form, "ScrollImage")->FileName(), picture[1].toString());
        QCOMPARE(NamedChild<TScrollImage>(form, "ScrollImage")->SoftFileName(),
                 QDir(ModuleDatabase()->GetDataPath()).filePath(picture[1].toString()));
        QVERIFY(NamedChild<TScrollImage>(form, "ScrollImage")->isVisible());

        // Back up from the object to its bridge before the next one is opened, so each object is
        // left in the regular way.
        main->PrevLevel();
        open(documentNo);
        QVERIFY(NamedChild<TDBDocumentContainer>(form, "OleContainer")->isVisible());
        QVERIFY(NamedChild<TDBDocumentContainer>(form, "OleContainer")->HasObject());
        // The document is left before its row is read again: a write made on leaving would then
        // show up as changed bytes. Opening a document just to look at it must not alter it.
        main->PrevLevel();
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT Ole_Data FROM BrdOle WHERE Ole_No = ?"), {documentNo})
                     .toByteArray(),
                 stored);

        open(bare);
        // The container is empty in both modes; what differs is the table. Opening the document
        // adds its one missing row when writing is allowed, and in read-only mode the count stays
        // 0.
        QVERIFY(!NamedChild<TDBDocumentContainer>(form, "OleContainer")->HasObject());
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdOle WHERE Ole_No = ?"), {bare}).toInt(),
                 readOnly ? 0 : 1);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Adding a road's bridges to a load-passage calculation's list files each with its protocol row in state 1,
    // under the list's name in the dialog's caption.
    void addBridgesToACalculationList()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        // The lists read before the new one is added, as when another window added it.
        Bridges(run)->OpenListTables();
        // Type 2 and object 7 are what AddBridgesToList() is called with below, and 7 comes back
        // as Prt_PldNo in the protocol rows. The name is what the dialog's caption must show.
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (2, 7, ?)"),
                      {QStringLiteral("Расчет 7")});
        const qint32 listNo = Db()->SelectValue(QStringLiteral("SELECT MAX(Lst_No) FROM BrdList")).toInt();
        // The table was opened before the insert and still holds its old rows; without the refresh
        // the new list would not be among them.
        Bridges(run)->TblBrdList->Refresh();
        QString caption;
        // Stands in for the user: the dialog is not run but handed to this function, which notes
        // its title, presses one button and accepts. It has to be set before the call that opens
        // the dialog, as nobody is there to close a real one.
        SetModalRunner([&](QDialog *dialog) {
            caption = dialog->windowTitle();
            // "Добавить все" for the first road offered.
            static_cast<TFormAddBrdToList *>(dialog)->BtnAddClick(1);
            return int(QDialog::Accepted);
        });
        // The runner holds a reference to the local caption, so it must be gone when the test is
        // left, also when a check below returns early.
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        QCOMPARE(Bridges(run)->AddBridgesToList(main, 2, 7), listNo);
        QCOMPARE(caption, QStringLiteral("Добавление мостов к списку (Расчет 7)"));
        // The dialog decides how many bridges it offers, so the number is read from the table
        // instead of being fixed. It must be above zero, or the comparison with the protocol rows
        // would hold for an empty list.
        const int added =
            Db()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {listNo}).toInt();
        QVERIFY(added > 0);
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Protocol P JOIN BrdLItem I ON (I.Bridge = "
                                                  "P.Prt_Bridge) WHERE I.List = ? AND P.Prt_PldNo = 7 AND "
                                                  "P.Prt_State = 1"),
                                   {listNo})
                     .toInt(),
                 added);
        // The list's row was held only while the dialog ran.
        QCOMPARE(Bridges(run)->TblBrdList->State(), dsBrowse);
    }

    // A road of 21 bridges is built under the progress window, to its end; one of 20 without it.
    void progressWindowAboveTwentyBridges_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");
        // The two rows stand on either side of the limit: 20 is the largest road built without the
        // window.
        QTest::newRow("21 bridges") << 21 << true;
        QTest::newRow("20 bridges") << 20 << false;
    }
    void progressWindowAboveTwentyBridges()
    {
        QFETCH(int, count);
        QFETCH(bool, shown);
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        const qint32 way = AddRoad(QStringLiteral("Испытательная"), count);
        // Made counts the windows of the whole process, so a test compares the difference from
        // here and not the number itself. The road's rows are already in, and the folder is
        // expanded after this line.
        const int made = TFormMakeTreeProgress::LastRecord().Made;
        QTreeWidgetItem *bridges = ExpandedWayBridges(run.Main(), way);
        QVERIFY(bridges);
        QCOMPARE(bridges->childCount(), count);
        QCOMPARE(TFormMakeTreeProgress::LastRecord().Made - made, shown ? 1 : 0);
        if (shown) {
            // The number of bridges ends the caption and the last value equals it, so the bar went
            // to its end. The record is read only when a window was made, since otherwise it would
            // belong to an earlier build.
            QVERIFY(TFormMakeTreeProgress::LastRecord().Caption.endsWith(QStringLiteral(" - 21")));
            QCOMPARE(TFormMakeTreeProgress::LastRecord().Value, 21);
        }
    }

    // A bridge deleted behind the list's back is reported on the way down, and the road's bridges are rebuilt.
    void goingDownPastADeletedBridge()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        const qint32 way = AddRoad(QStringLiteral("Испытательная"), 3);
        QVERIFY(main->GotoWay(way));
        // Two steps down from where GotoWay() stops is the road's bridges folder; a third would
        // enter the bridge on which the grid stands.
        main->NextLevel();
        main->NextLevel();
        auto *folder = qobject_cast<TPass_Any *>(main->GetCurrentLevel());
        QVERIFY(folder && folder->LevelCode() == lcWayBridges);
        TQuery *grid = Bridges(run)->QueryBridge;
        // NextLevel() follows the grid's current row, so this is the bridge it will try to enter.
        // The row is deleted by SQL, past the grid, whose query still holds it.
        const qint32 gone = grid->FieldByName(QStringLiteral("Brd_No"))->AsInteger();
        Db()->ExecSQL(QStringLiteral("DELETE FROM Bridge WHERE Brd_No = ?"), {gone});
        try {
            main->NextLevel();
            // Reached only when nothing was thrown. QFAIL ends the test at this point, so the
            // counts below are checked only after the exception.
            QFAIL("no failure for a deleted bridge");
        } catch (const EBadNextLevel &error) {
            QCOMPARE(error.Message(), QStringLiteral("Мост был удален"));
            QCOMPARE(error.LevelCode(), qint32(lcWayBridges));
        }
        // Of three bridges two are left, and the one missing is the deleted one. The folder was
        // rebuilt in place: its level is the same object as before the failure.
        QCOMPARE(folder->Node()->childCount(), 2);
        QVERIFY(!folder->FindChild(gone));
    }

    // A database closed from its root and opened again shows the bridges it holds now, in the tree and in the
    // road's list, whichever levels were built before.
    void reopenedDatabaseShowsItsBridgesNow()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        // Noted while the database is open, because the same folder is needed to open it again
        // after closing.
        const QString folder = GetConfig()->FolderDatabase();
        const qint32 way = AddRoad(QStringLiteral("Испытательная"), 2);
        QVERIFY(main->GotoWay(way));
        main->NextLevel();
        main->NextLevel();
        main->NextLevel();
        auto *bridge = qobject_cast<TPass_Any *>(main->GetCurrentLevel());
        QVERIFY(bridge && bridge->LevelCode() == lcBridge);
        QTreeWidgetItem *bridges = FindWayBridgesNode(FindWayNode(main->Tree, way, false));
        QVERIFY(bridges);
        // Going down built the bridge's node alone; expanded, the folder holds both.
        LevelAt(bridges)->ExpandNode();
        QCOMPARE(bridges->childCount(), 2);
        // Completing the folder must not replace the level that is on show: the node made on the
        // way down is kept and the others are added around it.
        QCOMPARE(main->GetCurrentLevel(), bridge);
        // The database is closed from its root view, so the root has to be selected and its view
        // shown before the menu item is called.
        main->Tree->setCurrentItem(main->Tree->topLevelItem(0));
        main->ApplyPendingChange();
        QCOMPARE(main->GetViewKind(), quint8(lcDatabase));
        auto *contents = static_cast<TFormDatabaseContents *>(main->ObjectForm(TObjectFormKind::DatabaseContents));
        contents->PopItemDatabaseCloseClick();
        QVERIFY(!main->IsDatabaseOpen());
        QVERIFY(main->OpenDatabase(false, folder));
        // Added after the database was opened again, so a folder or a grid kept from before the
        // closing would still show two bridges.
        Db()->ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_WayNo) VALUES (?)"), {way});
        const qint32 added = Db()->SelectValue(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        Db()->ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name) VALUES (?, 9, 'Новый')"),
                      {added});
        Db()->ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge) VALUES (?)"), {added});
        // The folder's node is looked up again; the pointer taken before the closing belongs to
        // the old tree contents and is not used any more.
        bridges = ExpandedWayBridges(main, way);
        QVERIFY(bridges);
        QCOMPARE(bridges->childCount(), 3);
        QVERIFY(main->GotoWay(way));
        main->NextLevel();
        main->NextLevel();
        // The road's list reads its rows through another query than the tree, so it is checked
        // separately for the third bridge.
        QCOMPARE(Bridges(run)->QueryBridge->RecordCount(), 3);
        // Unlike in the other tests one message is expected here, and exactly one: a second would
        // mean a question too many during closing and opening.
        QVERIFY2(answerer.Asked.size() == 1, qPrintable(answerer.Asked.join(u'\n')));
    }

    // The roads list counts and sums every bridge of the database: opening it does not read the list, the roads
    // folder does. A road's length is its bridges' sum rounded to the column's two digits, without the noise
    // of adding binary fractions.
    void roadsListReadWhenNeeded()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        auto *form = static_cast<TFormWay *>(run.Main()->ObjectForm(TObjectFormKind::Way));
        // The form exists at this point but its query has not been opened; expanding the roads
        // folder below is what opens it.
        QVERIFY(!form->QueryWay->Active());
        const qint32 way = AddRoad(QStringLiteral("Дорога ста мостов"), 100);
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET Cm_BridgeLength = 0.1 "
                                     "WHERE Cm_Bridge IN (SELECT Brd_No FROM Bridge WHERE Brd_WayNo = ?)"),
                      {way});
        LevelAt(FindTopNode(run.Main()->Tree, 1))->ExpandNode();
        QVERIFY(form->QueryWay->Active());
        // The new road is found because its rows were written before the query first read them.
        // The fields checked below belong to the row LocateWay() stops on.
        QVERIFY(form->LocateWay(way));
        QCOMPARE(form->QueryWay->FieldByName(QStringLiteral("Brd_Count"))->AsInteger(), 100);
        // A hundred times 0.1 is 10 exactly, shown with the column's two decimals.
        QCOMPARE(form->QueryWay->FieldByName(QStringLiteral("Brds_Length"))->DisplayText(), FloatToStrFixed(10, 2));
        QCOMPARE(form->QueryWay->FieldByName(QStringLiteral("Brds_Length"))->AsFloat(), 10.0);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // List 0 is every bridge once, a bridge in two lists included; another list its members only, in the tree
    // and in the list's grid alike.
    void listBridgesOnce_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("all bridges") << true;
        QTest::newRow("one list") << false;
    }
    void listBridgesOnce()
    {
        QFETCH(bool, all);
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Name) VALUES (-1, 'Второй список')"));
        const qint32 second = Db()->SelectValue(QStringLiteral("SELECT MAX(Lst_No) FROM BrdList")).toInt();
        const QList<QVariantList> members =
            Db()->SelectRows(QStringLiteral("SELECT Brd_No FROM Bridge ORDER BY Brd_No LIMIT 3"));
        QCOMPARE(members.size(), 3);
        // Puts each of the three bridges into both lists. OR IGNORE passes over a pair that is
        // already there, so it doesn't matter whether the demonstration had them in list 0.
        for (const QVariantList &member : members)
            for (const qint32 list : {0, second})
                Db()->ExecSQL(QStringLiteral("INSERT OR IGNORE INTO BrdLItem (List, Bridge) VALUES (?, ?)"),
                              {list, member.value(0)});
        const qint32 listNo = all ? 0 : second;
        // The joins make the count follow the rows a list can show: bridge 0 and bridges without a
        // road or a Common row don't count. The other list has exactly the three members added
        // above.
        const int expected =
            all ? Db()->SelectValue(
                          QStringLiteral("SELECT COUNT(*) FROM Bridge B JOIN Way W ON (W.Way_No = B.Brd_WayNo) "
                                         "JOIN Common C ON (C.Cm_Bridge = B.Brd_No) WHERE B.Brd_No <> 0"))
                      .toInt()
                : 3;
        QTreeWidgetItem *list = FindListNode(run.Main()->Tree, listNo, true);
        QVERIFY(list);
        LevelAt(list)->ExpandNode();
        QCOMPARE(list->childCount(), expected);
        // The number of children alone would not show a bridge standing twice in place of another.
        // As many different numbers as nodes means that each stands there once.
        QSet<qint32> seen;
        for (int i = 0; i < list->childCount(); ++i)
            seen.insert(LevelAt(list->child(i))->Id());
        QCOMPARE(seen.size(), expected);

        TFormBridge *form = Bridges(run);
        form->ShowListBridges(listNo);
        QCOMPARE(form->QueryListBridges->RecordCount(), expected);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A stored position on a bridge under "Все мосты" builds that bridge's node alone; the list is built whole,
    // in the order of a plain rebuild, when it is shown again or expanded by the user, the bridge's node and
    // level staying (and with them the selection when the user expands).
    void positionUnderAListBuildsOnlyItsBridge_data()
    {
        QTest::addColumn<bool>("goUp");
        QTest::newRow("back to the list") << true;
        QTest::newRow("list expanded") << false;
    }
    void positionUnderAListBuildsOnlyItsBridge()
    {
        QFETCH(bool, goUp);
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        const qint32 bridge =
            Db()->SelectValue(
                    QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_No <> 0 ORDER BY Brd_No DESC LIMIT 1"))
                .toInt();
        TLevelPosition position;
        // The position is made by hand as the start would restore it; the bridge's number is the
        // fifth word.
        position.Words = {4, 2, 2, 0, bridge, -1, 0, 0, 0};
        QVERIFY(main->GotoPosition(position));
        QTreeWidgetItem *list = FindListNode(main->Tree, 0, false);
        QVERIFY(list);
        QCOMPARE(list->childCount(), 1);
        QVERIFY(LevelAt(list)->IsPartlyBuilt());
        // A guarded pointer: it becomes null if the level is deleted. The later check of it
        // therefore shows that completing the list kept this very level and did not make a new one
        // for the same bridge.
        QPointer<TPass_Any> shown = qobject_cast<TPass_Any *>(main->GetCurrentLevel());
        QVERIFY(shown);
        QCOMPARE(shown->Id(), bridge);
        QCOMPARE(main->Tree->currentItem(), shown->Node());
        // Neither the list's bridges nor the roads with their sums were read for the passport.
        TFormBridge *form = Bridges(run);
        QVERIFY(!form->QueryListBridges->Active());
        QVERIFY(!form->GetFormWay()->QueryWay->Active());

        if (goUp) {
            // Going up shows the list, which opens the grid's query and completes the folder. The
            // grid must stand on the bridge just left, not on its first row.
            main->PrevLevel();
            QCOMPARE(main->GetCurrentLevel(), LevelOfNode(list));
            QCOMPARE(form->QueryListBridges->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), bridge);
        } else {
            // Collapsed first because expanding an already expanded node does nothing in Qt, and
            // the folder is completed in answer to the expansion.
            list->setExpanded(false);
            list->setExpanded(true);
            QCOMPARE(main->GetCurrentLevel(), shown.data());
            QCOMPARE(main->Tree->currentItem(), shown->Node());
        }
        QVERIFY(shown);
        QVERIFY(!LevelAt(list)->IsPartlyBuilt());
        QCOMPARE(shown->Node()->parent(), list);
        const QStringList completed = ChildTexts(list);
        QVERIFY(completed.size() > 1);
        // The selection moves to the folder itself before the rebuild, so that it does not rest on
        // one of the nodes being rebuilt. The texts from before and after must be equal, in order
        // too.
        main->Tree->setCurrentItem(list);
        main->ApplyPendingChange();
        LevelAt(list)->RebuildChildren();
        QCOMPARE(completed, ChildTexts(list));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Back from a bridge's passport under "Все мосты" (the position the start restores), the list's grid holds
    // the list's rows in its order and stands on that bridge, and the folder holds every bridge in the order and
    // with the texts its tree query reads: in the grid's own order and with the grid sorted by name descending,
    // two bridges alike in road, name and kilometre and one without a kilometre among them.
    void backToAListBuildsItAsItsTreeQuery_data()
    {
        QTest::addColumn<bool>("byName");
        QTest::newRow("the grid's order") << false;
        QTest::newRow("grid sorted by name") << true;
    }
    void backToAListBuildsItAsItsTreeQuery()
    {
        QFETCH(bool, byName);
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        TFormBridge *form = Bridges(run);
        const qint32 way = AddRoad(QStringLiteral("Дорога двойников"), 3);
        const QList<QVariantList> added =
            Db()->SelectRows(QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_WayNo = ? ORDER BY Brd_No"), {way});
        QCOMPARE(added.size(), 3);
        // The first two bridges get the same road, name and kilometre, so nothing but their
        // numbers can tell them apart in the order. The third loses its kilometre, to show where
        // an empty one is sorted.
        Db()->ExecSQL(
            QStringLiteral("UPDATE Common SET Cm_Kilometer = 1.5, Cm_Name = 'Двойник' WHERE Cm_Bridge IN (?, ?)"),
            {added.at(0).value(0), added.at(1).value(0)});
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET Cm_Kilometer = NULL WHERE Cm_Bridge = ?"),
                      {added.at(2).value(0)});
        if (byName) {
            // The user sorts the grid once it is shown.
            form->EnsureViews();
            form->DBGridListBridges->FindColumn(QStringLiteral("Cm_Name"))->Title.SortMarker = smUpEh;
            ReplaceOrderBy(form->QueryListBridges, BuildOrderByList(form->DBGridListBridges->Columns()));
        }
        // The second of the twins: the grid has to return to this one and not to the first row
        // that looks the same.
        const qint32 bridge = added.at(1).value(0).toInt();
        TLevelPosition position;
        position.Words = {4, 2, 2, 0, bridge, -1, 0, 0, 0};
        QVERIFY(main->GotoPosition(position));
        QTreeWidgetItem *list = FindListNode(main->Tree, 0, false);
        QVERIFY(list);
        // Taken after the position was reached, so only the window of the way back is counted.
        const int made = TFormMakeTreeProgress::LastRecord().Made;

        main->PrevLevel();
        QCOMPARE(main->GetCurrentLevel(), LevelOfNode(list));
        QCOMPARE(main->Tree->currentItem(), list);
        QVERIFY(form->DBGridListBridges->isVisible());
        TQuery *grid = form->QueryListBridges;
        QCOMPARE(grid->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), bridge);
        // Runs the grid's own SQL once more for list 0 in a separate query. A grid filled in
        // another way than by reading this query must still have the same rows in the same order.
        TQuery listRows;
        listRows.SetDatabaseName(MainDatabaseName());
        listRows.SetSQL(std::as_const(*grid).SQL());
        listRows.ParamByName(QStringLiteral("List"))->SetAsInteger(0);
        listRows.Open();
        QList<qint32> expectedGrid;
        for (listRows.First(); !listRows.Eof(); listRows.Next())
            expectedGrid << listRows.FieldByName(QStringLiteral("Brd_No"))->AsInteger();
        QList<qint32> gridRows;
        for (int row = 0; row < grid->RecordCount(); ++row)
            gridRows << grid->RowValue(row, grid->FieldByName(QStringLiteral("Brd_No"))).toInt();
        QCOMPARE(gridRows, expectedGrid);

        TQuery *tree = ModuleTree()->QueryListBridgesTree;
        // The last SQL line tells whether the grid's sorting reached the tree query: it begins
        // with the name, descending, exactly when the user sorted by it.
        const QString order = std::as_const(*tree).SQL().constLast();
        QCOMPARE(order.startsWith(QStringLiteral("Cm_Name DESC")), byName);
        // This is the program's own tree query, borrowed to read what the folder should hold. It
        // is closed before the parameter is set and closed again after the loop.
        tree->Close();
        tree->ParamByName(QStringLiteral("List"))->SetAsInteger(0);
        tree->Open();
        QList<qint32> expectedIds;
        QStringList expectedTexts;
        for (tree->First(); !tree->Eof(); tree->Next()) {
            const TField *km = tree->FieldByName(QStringLiteral("Cm_Kilometer"));
            expectedIds << tree->FieldByName(QStringLiteral("Brd_No"))->AsInteger();
            // A missing kilometre is passed on as an empty text; formatting it as a number would
            // turn it into kilometre 0. The road's name is given here, as bridges of different
            // roads stand together in this list.
            expectedTexts << CutLevelTitle(BridgeText(tree->FieldByName(QStringLiteral("Cm_Name"))->AsString(),
                                                      km->IsNull() ? QString() : FormatKilometre(km->AsFloat()),
                                                      tree->FieldByName(QStringLiteral("Way_Name"))->AsString()),
                                           TreeNodeSize());
        }
        tree->Close();
        QList<qint32> ids;
        for (int i = 0; i < list->childCount(); ++i)
            ids << LevelAt(list->child(i))->Id();
        QCOMPARE(ids, expectedIds);
        QCOMPARE(ChildTexts(list), expectedTexts);
        // The twins by their numbers, the bridge without a kilometre first of its road in kilometre order.
        QVERIFY(ids.indexOf(added.at(0).value(0).toInt()) < ids.indexOf(bridge));
        // In ascending order NULL comes before 1.5, so the third bridge stands directly before the
        // first twin. Sorted by name it can be elsewhere, hence the condition.
        if (!byName)
            QCOMPARE(ids.indexOf(added.at(2).value(0).toInt()) + 1, ids.indexOf(added.at(0).value(0).toInt()));
        QCOMPARE(TFormMakeTreeProgress::LastRecord().Made - made, 1);
        QCOMPARE(TFormMakeTreeProgress::LastRecord().Maximum, int(expectedIds.size()));
        QCOMPARE(TFormMakeTreeProgress::LastRecord().Value, int(expectedIds.size()));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A folder's bridge nodes stand with their pictures and texts but make their levels only when asked for (a
    // folder of thousands would make one per bridge): found by number without one, the level made is the
    // bridge's on the bridge form, once, and the selected node shows its passport; a node renamed before it was
    // shown says so once, and shows the new name.
    void bridgeNodesMakeTheirLevelsWhenAsked()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        QTreeWidgetItem *bridges = ExpandedWayBridges(main, 1);
        QVERIFY(bridges);
        // Three nodes at least are needed: the second is opened, the first must stay without a
        // level, and the last is renamed before it was ever shown.
        QVERIFY(bridges->childCount() > 2);
        for (int i = 0; i < bridges->childCount(); ++i) {
            // NodeObject() looks without making anything, in contrast to LevelAt(). A node with no
            // level must still be known as one that can have it and carry its picture numbers
            // itself.
            QVERIFY(!NodeObject(bridges->child(i)));
            QVERIFY(IsObjectNode(bridges->child(i)));
            QCOMPARE(bridges->child(i)->data(0, NodeImageRole).toInt(), TPass_Bridge::NodeImage);
            QCOMPARE(bridges->child(i)->data(0, NodeSelectedImageRole).toInt(), TPass_Bridge::NodeSelectedImage);
            QVERIFY(!bridges->child(i)->icon(0).isNull());
        }
        QTreeWidgetItem *node = bridges->child(1);
        qint32 id = -1;
        // Reads the number from the node alone. The check after FindChild() shows that neither
        // this nor the search has made a level on the way.
        QVERIFY(LevelIdOfNode(node, id));
        QCOMPARE(LevelAt(bridges)->FindChild(id), node);
        QVERIFY(!NodeObject(node));

        TPass_Any *level = LevelAt(node);
        QVERIFY(level);
        QCOMPARE(level->LevelCode(), lcBridge);
        QCOMPARE(level->Id(), id);
        QCOMPARE(level->Form(), static_cast<TFormAnyObj *>(Bridges(run)));
        // A second request returns the first level, and the neighbour checked next still has none:
        // levels are made one by one, not for the whole folder.
        QCOMPARE(LevelAt(node), level);
        QVERIFY(!NodeObject(bridges->child(0)));
        main->Tree->setCurrentItem(node);
        main->ApplyPendingChange();
        QCOMPARE(main->GetCurrentLevel(), level);
        QCOMPARE(Bridges(run)->PassportBridge(), id);

        QTreeWidgetItem *last = bridges->child(bridges->childCount() - 1);
        // Counts the model's change signals. The same text is set twice and may be signalled once,
        // since a repeated setText() with nothing new should not make the view repaint.
        QSignalSpy changed(main->Tree->model(), &QAbstractItemModel::dataChanged);
        last->setText(0, QStringLiteral("Мост с новым именем"));
        last->setText(0, QStringLiteral("Мост с новым именем"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(last->text(0), QStringLiteral("Мост с новым именем"));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Every view of the browser shown, with every page of its page controls, and every report, in one working
    // database and then in another: each form closes what it opened (a report's parameter lookup lists too), so
    // switching between the two shows no message.
    void switchingDatabasesAfterEveryView()
    {
        const QString first = QDir(m_home->path()).filePath(QStringLiteral("Demo"));
        const QString second = QDir(m_home->path()).filePath(QStringLiteral("Второй"));
        QVERIFY(QDir().mkpath(second + QStringLiteral("/Pictures")));
        // Copied before the program starts, while no database file is open.
        for (const QString &name : QDir(first).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(first).filePath(name), QDir(second).filePath(name)));
        for (const QString &name : QDir(first + QStringLiteral("/Pictures")).entryList(QDir::Files))
            QVERIFY(
                QFile::copy(first + QStringLiteral("/Pictures/") + name, second + QStringLiteral("/Pictures/") + name));
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        // The run begins in the first folder, so the first round shows its views and then opens
        // the second, and the next round does the same on the way back. The saved query is added
        // in each round because each folder has its own tables.
        for (const QString &folder : {second, first}) {
            // A saved query with its list, which the demonstration has none of.
            Db()->ExecSQL(QStringLiteral("INSERT INTO BrdQry (Name) VALUES ('Запрос смены базы')"));
            Db()->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) "
                                         "SELECT 1, MAX(Qry_No), 'Запрос смены базы' FROM BrdQry"));
            QCOMPARE(ShowEveryView(main), QString());
            // "Мосты дороги" takes a road from the working database's list of roads.
            QTreeWidgetItem *reports = FindTopNode(main->Tree, 4);
            QVERIFY(reports);
            LevelAt(reports)->ExpandNode();
            for (int i = 0; i < reports->childCount(); ++i) {
                main->Tree->setCurrentItem(reports->child(i));
                main->ApplyPendingChange();
            }
            // The lookup table must be open at this moment, otherwise the switch below would have
            // nothing to close and would prove little.
            const TTable *roads = FormReport()->findChild<TTable *>(QStringLiteral("TblLookup101"));
            QVERIFY(roads && roads->Active());
            QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
            QVERIFY(main->OpenDatabase(false, folder));
            QCOMPARE(GetConfig()->FolderDatabase(), folder);
            QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        }
    }

    // Every list shown at 1024 × 768 has its column titles and texts whole: the lower part of a two-level
    // title, texts up to the width of 40 average letters.
    void everyListTextsWhole()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        main->resize(1024, 768);
        // A saved query with its list, which the demonstration has none of.
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdQry (Name) VALUES ('Запрос для ширины')"));
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) "
                                     "SELECT 1, MAX(Qry_No), 'Запрос для ширины' FROM BrdQry"));
        // A set, because the same column is checked several times: first pages are seen twice, and
        // one grid may serve more than one view.
        QSet<QString> cut;
        const auto check = [&] {
            for (TDBGridEh *grid : main->PanelRight()->findChildren<TDBGridEh *>()) {
                // The passport's wear page is no list view.
                if (!grid->isVisible() || !grid->horizontalHeader()->isVisible() || grid->AutoFitColWidths()
                    || grid->objectName() == QLatin1String("DBGridSubElement"))
                    continue;
                const QFontMetrics title(grid->horizontalHeader()->font());
                const QFontMetrics data(grid->font());
                TDataSet *rows = grid->DataSet();
                // Looks at no more than the first 50 rows, which keeps the walk through all views
                // quick. A closed query counts as having none, and then only the titles are
                // checked.
                const int rowCount = rows && rows->Active() ? std::min(rows->DisplayRowCount(), 50) : 0;
                for (int i = 0; i < grid->ColumnCount(); ++i) {
                    const TColumnEh *column = grid->Column(i);
                    // A column with an image list draws pictures, so the width of its text says
                    // nothing.
                    if (!column->Visible() || column->ImageList)
                        continue;
                    const int width = grid->horizontalHeader()->sectionSize(i);
                    // In a title of two levels the parts are joined by "|" and the last one stands
                    // directly above the column: of "Длина|полная" it is "полная" that has to fit.
                    const QString shown = column->Title.Caption.section(u'|', -1).trimmed();
                    QStringList texts;
                    if (title.horizontalAdvance(shown) + 4 > width)
                        texts << shown;
                    for (int row = 0; row < rowCount; ++row) {
                        const QString text = column->DisplayText(row);
                        const int advance = data.horizontalAdvance(text);
                        // Text needs 4 pixels beyond its own width, the same as the titles. With
                        // an average letter of 7 pixels the limit is 280: a text of 270 in a
                        // column of 250 is reported, one of 300 is let through as too long to ask
                        // for.
                        if (advance + 4 > width && advance <= data.averageCharWidth() * 40)
                            texts << text;
                    }
                    for (const QString &text : texts)
                        cut << grid->objectName() + u' ' + column->FieldName() + u' ' + QString::number(width) + u' '
                                   + text;
                }
            }
        };
        QCOMPARE(ShowEveryView(main, check), QString());
        // A set has no fixed order; sorted, the failure text is the same from run to run.
        QStringList sorted = cut.values();
        sorted.sort();
        QVERIFY2(sorted.isEmpty(), qPrintable(sorted.join(u'\n')));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // 51 saved queries are built under the progress window, whose bar reaches its end.
    void fiftyOneQueries()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        for (int i = 1; i <= 51; ++i)
            Db()->ExecSQL(QStringLiteral("INSERT INTO BrdQry (Name) VALUES (?)"), {QStringLiteral("Запрос %1").arg(i)});
        // The queries are inserted before the folder is expanded, as it reads them at that moment.
        // The check for exactly 51 children holds because the demonstration has no saved queries
        // of its own.
        QTreeWidgetItem *queries = FindSubNode(run.Main()->Tree, 2, 1);
        QVERIFY(queries);
        const int made = TFormMakeTreeProgress::LastRecord().Made;
        LevelAt(queries)->ExpandNode();
        QCOMPARE(queries->childCount(), 51);
        QCOMPARE(TFormMakeTreeProgress::LastRecord().Made - made, 1);
        QCOMPARE(TFormMakeTreeProgress::LastRecord().Maximum, 51);
        QCOMPARE(TFormMakeTreeProgress::LastRecord().Value, 51);
    }
};

int main(int argc, char **argv)
{
    // The application object has to exist before any widget is made, and the test object lives no
    // longer than it.
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    // Sends the standard Qt locations to test directories, so a run does not write among the
    // user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    TestTree test;
    // The exit code is zero when no test failed, which is what a test runner goes by.
    return QTest::qExec(&test, argc, argv);
}

#include "test_tree.moc"
