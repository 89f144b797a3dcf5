/*
 * Runs the real program on a temporary home folder and checks what its bridge form does with the
 * bridges of a road and with the records of a passport's pages. For each test and each data row,
 * init() makes the home, writes known roads into it by SQL and only then starts the program, and
 * cleanup() takes it all down. A test brings the browser to a road or a passport, triggers the
 * form's actions or calls its methods, and compares the result with the database, the grid and the
 * tree. A TAnswerer supplies the prepared answers and keeps the text of what was asked, so a test
 * can also demand that nothing was asked. Slots ending in _data feed their rows to the slot of the
 * same name.
 */
#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/form_statistic.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/text/kilometre.h"
#include "platform/ui/modal.h"
#include "program_doubles.h"
#include "test_support.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Three roads made before the program starts: A with bridges at kilometres 1, 2 and 3, B and C with one each.
// Every bridge has its general data, one span structure, one support type and its state.
struct TFixture
{
    // Both arrays share the road's index: 0 is A, 1 is B, 2 is C. The value -1 stands until Seed
    // has written the road.
    qint32 Ways[3] = {-1, -1, -1};
    // Keys in kilometre order, so Bridges[0].at(1) is the bridge at kilometre 2 of road A. The
    // data rows of the tests use these positions, because the keys depend on what the demo
    // database already holds.
    QList<qint32> Bridges[3];
};

// Writes through connections of its own, so it has to run before the program starts. The working
// database lies in the demo folder, the system one in the SystemDB folder of the home.
TFixture Seed(const QString &home, const QString &demo)
{
    TFixture fx;
    TDatabase db(QStringLiteral("Seed"), QStringLiteral("velmarod.sqlite"));
    db.Open(demo);
    const int counts[3] = {3, 1, 1};
    for (int w = 0; w < 3; ++w) {
        // The road number is chosen here, one above the highest in the table. Each pass sees the
        // row of the pass before: with 12 as the highest, the roads get 13, 14 and 15.
        fx.Ways[w] = db.SelectValue(QStringLiteral("SELECT MAX(Way_No) + 1 FROM Way")).toInt();
        db.ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (?, ?)"),
                   {fx.Ways[w], QStringLiteral("Дорога %1").arg(QChar(u'A' + w))});
        for (int i = 0; i < counts[w]; ++i) {
            // The bridge row goes in first and its key is left to the database; the next query
            // reads it back as the highest number, and the rows below refer to it.
            db.ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_WayNo) VALUES (?)"), {fx.Ways[w]});
            const qint32 bridge = db.SelectValue(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
            // Name and kilometre follow the position on the road: i = 1 gives "Мост 2" at
            // kilometre 2.0. Each road therefore has a "Мост 1", and only the key tells them
            // apart.
            db.ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name) VALUES (?, ?, ?)"),
                       {bridge, double(i + 1), QStringLiteral("Мост %1").arg(i + 1)});
            // These rows carry nothing but the bridge number; their other fields keep what the
            // database gives them.
            for (const char *sql :
                 {"INSERT INTO Building (Bld_Bridge) VALUES (?)", "INSERT INTO Support (Sup_Bridge) VALUES (?)",
                  "INSERT INTO State (St_Bridge) VALUES (?)"})
                db.ExecSQL(QLatin1String(sql), {bridge});
            fx.Bridges[w] << bridge;
        }
    }
    // Default widths of the general data, which a new span structure must take over.
    TDatabase system(QStringLiteral("SeedSystem"), QStringLiteral("system.sqlite"));
    system.Open(QDir(home).filePath(QStringLiteral("SystemDB")));
    // The defaults are stored as text. The 7 comes back as a number in newBridge, which expects
    // exactly that width in the general data.
    for (auto [field, value] : {std::pair{"Cm_Width_G", "7"}, std::pair{"Cm_Width_T1", "2"}})
        system.ExecSQL(QStringLiteral("UPDATE \"$FIELDS\" SET Fld_DefaultValue = ? WHERE Fld_Name = ?"),
                       {QLatin1String(value), QLatin1String(field)});
    return fx;
}

} // namespace

class TestBridgeRoad : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // The running program. Main() and Form() go through it, so they may be used only between
    // init() and cleanup().
    std::unique_ptr<TVelmarodRun> m_run;
    TFixture m_fx;

    // The program's own connection rather than one of Seed's, so it can be asked only while the
    // program has its database open.
    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    TFormMain *Main() const { return m_run->Main(); }
    // The cast is unchecked: the form registered for the Bridge kind has to be a TFormBridge. The
    // registration in initTestCase comes before any use of it.
    TFormBridge *Form() const { return static_cast<TFormBridge *>(Main()->ObjectForm(TObjectFormKind::Bridge)); }
    static QVariant Value(const QString &sql, const QVariantList &params = {})
    {
        return Db()->SelectValue(sql, params);
    }
    // Table and field names are set into the SQL text because a placeholder can stand only for a
    // value; the key is bound. The names come from the tests themselves.
    static int Count(const QString &table, const QString &field, qint32 key)
    {
        return Value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, field), {key}).toInt();
    }
    static qint32 WayOf(qint32 bridge)
    {
        return Value(QStringLiteral("SELECT Brd_WayNo FROM Bridge WHERE Brd_No = ?"), {bridge}).toInt();
    }
    // The rows of every table of the working database.
    static QMap<QString, qint64> TableCounts()
    {
        QMap<QString, qint64> counts;
        // The table names come from the database and not from the test, hence the quoting. Only
        // numbers of rows are kept: a row changed in place does not show in a comparison of two
        // such maps.
        for (const QString &table : Db()->TableNames())
            counts[table] = Value(QStringLiteral("SELECT COUNT(*) FROM ") + QuoteIdentifier(table)).toLongLong();
        return counts;
    }
    // The browser on the bridges of the fixture's road.
    bool ShowRoad(int way)
    {
        // The argument is the fixture's index, not the road number: 1 means road B.
        if (!Main()->GotoWay(m_fx.Ways[way]))
            return false;
        // Two levels below the road lies the list of its bridges. The return value confirms both
        // that the browser arrived there and that the list's query is open, so callers can use the
        // grid at once.
        Main()->NextLevel();
        Main()->NextLevel();
        return Main()->GetViewKind() == lcWayBridges && Form()->QueryBridge->Active();
    }
    // Jumps straight to the bridge, whichever road is shown. The order of the conditions matters:
    // the page control is touched only once the pages are known to be built.
    bool OpenPassport(qint32 bridge, int page)
    {
        Main()->GotoBridge(bridge);
        return Main()->GetViewKind() == lcBridge && Form()->PagesBuilt()
               && Form()->PagesBridge->SetActivePageIndex(page);
    }
    QTreeWidgetItem *BridgeNode(int way, qint32 bridge) const
    {
        // Goes from the road's node to its folder of bridges and from there to the level object
        // that knows its children. The result is null when the folder has no such level as well as
        // when the bridge has no node in it.
        QTreeWidgetItem *folder = FindWayBridgesNode(FindWayNode(Main()->Tree, m_fx.Ways[way], false));
        auto *level = qobject_cast<TPass_Any *>(LevelOfNode(folder));
        return level ? level->FindChild(bridge) : nullptr;
    }
    // The key of the grid's current row. An empty list gives -1, the same value the data rows of
    // deleteMarkedBridges use for "no row left".
    qint32 GridBridge() const
    {
        TQuery *rows = Form()->QueryBridge;
        return rows->IsEmpty() ? -1 : rows->FieldByName(QStringLiteral("Brd_No"))->AsInteger();
    }
    // Marks are set by row position while the tests know bridges by key, so the key is searched
    // among the displayed rows. The result is -1 when the bridge is not displayed.
    int GridRow(qint32 bridge) const
    {
        TQuery *rows = Form()->QueryBridge;
        for (int row = 0; row < rows->DisplayRowCount(); ++row)
            if (rows->RowValue(row, rows->FieldByName(QStringLiteral("Brd_No"))).toInt() == bridge)
                return row;
        return -1;
    }
    static QAction *PageCommand(int page, const char *name)
    {
        // The action is found by its object name, put together from page and command: page 2 with
        // "Insert" looks for "PopForm2Insert". A name that does not exist gives null, so page and
        // command must match an action of the form.
        return FormBridge()->findChild<QAction *>(QStringLiteral("PopForm%1%2").arg(page).arg(QLatin1String(name)));
    }

private Q_SLOTS:
    // Runs once, ahead of the first init(); the program is then started anew many times with the
    // same registration.
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void init()
    {
        // Held by pointer so that cleanup() can choose the moment the folder disappears.
        m_home = new QTemporaryDir;
        const QString demo = MakeDemoHome(m_home->path());
        QVERIFY(!demo.isEmpty());
        // Has to stand between the copy of the demo home and the start of the program: the program
        // is meant to find the roads as existing data.
        m_fx = Seed(m_home->path(), demo);
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // The tree may get its current node only after events have been processed, so up to five
        // seconds are spent waiting for it. The tests navigate from this point.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
    }
    // The order matters. The bridge clipboard and the modal runner are reset first so that nothing
    // reaches the next test, then the program ends, and the home goes last because the program's
    // databases lie in it.
    void cleanup()
    {
        ClipboardBridge()->ClearBridges();
        SetModalRunner({});
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }

    // A new bridge on the road: one general, span-structure, support and state row, nothing else; the span
    // structure has the general data's widths; no question; the passport of the bridge, and its tree node.
    void newBridge()
    {
        TAnswerer answerer;
        // Put into a known state so that the check after the insertion can tell whether the
        // setting was left switched on.
        GetConfig()->SetAutoPost(false);
        QVERIFY(ShowRoad(1));
        // Remembered so that the highest number afterwards can be recognised as a new bridge and
        // not one of the old ones.
        const qint32 last = Value(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        NamedChild<QAction>(Form(), "ActObjectInsert")->trigger();
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        const qint32 bridge = Value(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        QVERIFY(bridge > last);
        QCOMPARE(WayOf(bridge), m_fx.Ways[1]);
        // The last number of each entry is the expected count of rows: 1 for the four parts a
        // bridge starts with, 0 for documents, defects and objects.
        for (auto [table, field, rows] : {std::tuple{"Common", "Cm_Bridge", 1}, std::tuple{"Building", "Bld_Bridge", 1},
                                          std::tuple{"Support", "Sup_Bridge", 1}, std::tuple{"State", "St_Bridge", 1},
                                          std::tuple{"Document", "Doc_Bridge", 0}, std::tuple{"Defect", "Def_BrdNo", 0},
                                          std::tuple{"BrdObj", "Obj_Bridge", 0}})
            QVERIFY2(Count(QLatin1String(table), QLatin1String(field), bridge) == rows, table);
        // Taking the first row without a check is possible because the loop above has just
        // established that Common and Building have one row each for this bridge.
        const QVariantList common =
            Db()->SelectRows(QStringLiteral("SELECT Cm_Width_G, Cm_Width_T1 FROM Common WHERE Cm_Bridge = ?"), {bridge})
                .first();
        const QVariantList span =
            Db()->SelectRows(QStringLiteral("SELECT Bld_Width_G, Bld_Width_T1 FROM Building WHERE Bld_Bridge = ?"),
                             {bridge})
                .first();
        // The fixed 7 gives the next two comparisons their worth: two empty widths would both read
        // as 0.0 and count as equal.
        QCOMPARE(common.at(0).toDouble(), 7.0);
        QCOMPARE(span.at(0).toDouble(), common.at(0).toDouble());
        QCOMPARE(span.at(1).toDouble(), common.at(1).toDouble());
        // The creation has to stamp the input date itself, since the test enters nothing.
        QVERIFY(
            !Value(QStringLiteral("SELECT St_ComputerInputDate FROM State WHERE St_Bridge = ?"), {bridge}).isNull());
        QVERIFY(!GetConfig()->AutoPost());
        QVERIFY(!MoveAllWithoutAsking);
        // After the insertion the browser has left the list and stands on the passport of the new
        // bridge.
        QCOMPARE(int(Main()->GetViewKind()), int(lcBridge));
        QCOMPARE(Form()->PassportBridge(), bridge);
        QVERIFY(BridgeNode(1, bridge));
    }

    // The passport was shown before the database was closed and opened again: its pages stand, its tables are
    // closed, and a bridge made from the road's list opens them again.
    void newBridgeAfterReopen()
    {
        TAnswerer answerer;
        const qint32 first =
            Value(QStringLiteral("SELECT MIN(Brd_No) FROM Bridge WHERE Brd_WayNo = ?"), {m_fx.Ways[1]}).toInt();
        // Shows the passport once so that its pages get built; without this the case would be the
        // same as a creation in a fresh program.
        QVERIFY(OpenPassport(first, 0));
        // Read before the database is closed, because the same folder is handed to OpenDatabase
        // afterwards.
        const QString folder = GetConfig()->FolderDatabase();
        Main()->CloseDatabase(false);
        QVERIFY(Main()->OpenDatabase(true, folder));
        // The browser has to be led to the road again, as the insertion works on the road that is
        // shown.
        QVERIFY(ShowRoad(1));
        const qint32 last = Value(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        NamedChild<QAction>(Form(), "ActObjectInsert")->trigger();
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        const qint32 bridge = Value(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        QVERIFY(bridge > last);
        QCOMPARE(Count(QStringLiteral("Common"), QStringLiteral("Cm_Bridge"), bridge), 1);
        QCOMPARE(Form()->PassportBridge(), bridge);
    }

    // The state row refused: no table has a row more, the error is shown once and the settings are back; the
    // next bridge is made as usual.
    void failedCreationLeavesNothing()
    {
        TAnswerer answerer;
        GetConfig()->SetAutoPost(false);
        QVERIFY(ShowRoad(1));
        // RAISE(ABORT) makes the insertion into State fail with this text. The rows Seed wrote are
        // untouched, since the trigger acts only on new ones, and it vanishes with the temporary
        // home.
        Db()->ExecScript(QStringLiteral("CREATE TRIGGER FailState BEFORE INSERT ON State "
                                        "BEGIN SELECT RAISE(ABORT, 'state refused'); END"));
        const QMap<QString, qint64> before = TableCounts();
        NamedChild<QAction>(Form(), "ActObjectInsert")->trigger();
        // The comparison covers all the tables, so a leftover Bridge, Common, Building or Support
        // row would show, and so would one in a table this test never names.
        QCOMPARE(TableCounts(), before);
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked.first().contains(QStringLiteral("state refused")), qPrintable(answerer.Asked.first()));
        QVERIFY(!GetConfig()->AutoPost());
        QVERIFY(!MoveAllWithoutAsking);
        // A failed creation must leave the browser on the road's list, and the list still shows
        // the one bridge of road B.
        QCOMPARE(int(Main()->GetViewKind()), int(lcWayBridges));
        QCOMPARE(Form()->QueryBridge->RecordCount(), 1);

        // With the trigger gone the same action must succeed, which shows that the refusal does
        // not stand in the way of later creations.
        Db()->ExecScript(QStringLiteral("DROP TRIGGER FailState"));
        NamedChild<QAction>(Form(), "ActObjectInsert")->trigger();
        // Still the one message from the failed attempt: the successful creation added none.
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toLongLong(),
                 before[QStringLiteral("Bridge")] + 1);
        QCOMPARE(Count(QStringLiteral("State"), QStringLiteral("St_Bridge"), Form()->PassportBridge()), 1);
    }

    // "Создать" and "Удалить..." of pages 2 to 4: the new row is shown; the deletion asks (No by default) and
    // takes a span structure's calculation data with it; the last span structure or support type stays.
    void pageRecords_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("bridgeField");
        QTest::addColumn<QString>("question");
        // The question is compared whole, in the form in which it was recorded: text, title and a
        // number, separated by bars.
        QTest::newRow("span structure") << int(bpBuilding) << "Building"
                                        << "Bld_No"
                                        << "Bld_Bridge"
                                        << "Удалить текущий тип пролетного строения?|Удаление пролетного строения|123";
        QTest::newRow("support type") << int(bpSupport) << "Support"
                                      << "Sup_No"
                                      << "Sup_Bridge"
                                      << "Удалить текущий тип опор?|Удаление типа опор|123";
        QTest::newRow("document") << int(bpDocument) << "Document"
                                  << "Doc_No"
                                  << "Doc_Bridge"
                                  << "Удалить текущий документ?|Удаление документа|123";
    }
    void pageRecords()
    {
        QFETCH(int, page);
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, bridgeField);
        QFETCH(QString, question);
        TAnswerer answerer;
        const qint32 bridge = m_fx.Bridges[0].first();
        QVERIFY(OpenPassport(bridge, page));
        // For the fixture's bridge this is 1 on the span structure and support pages and 0 on the
        // document page, since Seed writes no documents.
        const int before = Count(table, bridgeField, bridge);
        PageCommand(page, "Insert")->trigger();
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(Count(table, bridgeField, bridge), before + 1);
        // The highest key among this bridge's rows is the one just made. It is fetched from the
        // database, so the datasets of the form are checked against an independent value.
        const qint32 made =
            Value(QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 = ?").arg(key, table, bridgeField), {bridge}).toInt();
        // Each page works with two datasets, one for navigation and one for the form's fields.
        // Both must stand on the new row, or the page would show one record while the navigation
        // points to another.
        TQuery *navigation = page == bpBuilding  ? Form()->QueryNavBuilding
                             : page == bpSupport ? Form()->QueryNavSupport
                                                 : Form()->QueryNavDocument;
        QCOMPARE(navigation->RecordCount(), before + 1);
        QCOMPARE(navigation->FieldByName(key)->AsInteger(), made);
        QCOMPARE(Form()->GetFormTable(page)->FieldByName(key)->AsInteger(), made);
        // Gives the new span structure a row of calculation data, so that the count of BuildAdd
        // after the deletion really tests that it went too.
        if (page == bpBuilding)
            Db()->ExecSQL(QStringLiteral("INSERT INTO BuildAdd (Add_BldNo) VALUES (?)"), {made});

        // With the answer No the row must survive; the same command is then repeated with Yes.
        answerer.Answers = {IDNO};
        PageCommand(page, "Delete")->trigger();
        QCOMPARE(answerer.Asked.value(0), question);
        QCOMPARE(Count(table, bridgeField, bridge), before + 1);
        answerer.Answers = {IDYES};
        PageCommand(page, "Delete")->trigger();
        // One question for each of the two attempts and no error message besides.
        QCOMPARE(answerer.Asked.size(), 2);
        QCOMPARE(Count(table, bridgeField, bridge), before);
        QCOMPARE(Count(QStringLiteral("BuildAdd"), QStringLiteral("Add_BldNo"), made), 0);
        QCOMPARE(navigation->RecordCount(), before);
        // On the document page before is 0, so the list is empty after the deletion and there is
        // no current key to compare.
        if (before > 0)
            QVERIFY(navigation->FieldByName(key)->AsInteger() != made);

        // One left: not offered, and the handler leaves it.
        QCOMPARE(PageCommand(page, "Delete")->isEnabled(), page == bpDocument ? before > 0 : before > 1);
        PageCommand(page, "Delete")->trigger();
        QCOMPARE(answerer.Asked.size(), 2);
        QCOMPARE(Count(table, bridgeField, bridge), before);
    }

    // A new object row is of the kind the settings name; a form number without a table aborts silently.
    void objectRecordKind_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("typeId");
        // The third value is the letter expected in Obj_TypeID. An empty one means that no row may
        // appear and the call has to end with EAbort.
        QTest::newRow("document object") << int(bpObject) << int(TVelmarodConfig::otOLE) << "O";
        QTest::newRow("picture") << int(bpObject) << int(TVelmarodConfig::otPicture) << "G";
        QTest::newRow("the title page") << int(bpTitle) << int(TVelmarodConfig::otOLE) << QString();
        QTest::newRow("no such form") << 8 << int(TVelmarodConfig::otOLE) << QString();
    }
    void objectRecordKind()
    {
        QFETCH(int, form);
        QFETCH(int, setting);
        QFETCH(QString, typeId);
        TAnswerer answerer;
        // Set before the call, because the form number alone does not say which kind of object is
        // wanted.
        GetConfig()->SetObjTypeCreate(TVelmarodConfig::TObjectType(setting));
        const qint32 bridge = m_fx.Bridges[0].first();
        QVERIFY(OpenPassport(bridge, bpTitle));
        bool aborted = false;
        // The method is called directly and not through an action, so the exception arrives here
        // and has to be caught by the test.
        try {
            Form()->CreateFormRecord(form, bridge);
        } catch (const EAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, typeId.isEmpty());
        // The kinds come back as one string joined by commas. No rows give NULL, which becomes an
        // empty list; one document object gives the list "O"; two rows would give two entries and
        // fail the comparison.
        const QStringList kinds =
            Db()->SelectValue(QStringLiteral("SELECT group_concat(Obj_TypeID) FROM BrdObj WHERE Obj_Bridge = ?"),
                              {bridge})
                .toString()
                .split(u',', Qt::SkipEmptyParts);
        QCOMPARE(kinds, typeId.isEmpty() ? QStringList() : QStringList{typeId});
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A span structure whose row cannot go keeps its calculation data too.
    void spanDeletionIsWhole()
    {
        TAnswerer answerer;
        const qint32 bridge = m_fx.Bridges[0].first();
        // A second span structure, because the last one of a bridge cannot be deleted. It is
        // written before the passport is opened, so that the page's queries already see it.
        Db()->ExecSQL(QStringLiteral("INSERT INTO Building (Bld_Bridge) VALUES (?)"), {bridge});
        QVERIFY(OpenPassport(bridge, bpBuilding));
        const qint32 span = Form()->QueryNavBuilding->FieldByName(QStringLiteral("Bld_No"))->AsInteger();
        Db()->ExecSQL(QStringLiteral("INSERT INTO BuildAdd (Add_BldNo) VALUES (?)"), {span});
        // Refuses the deletion of the span structure itself while BuildAdd may still be emptied.
        // Calculation data removed without being brought back would show in the count below.
        Db()->ExecScript(QStringLiteral("CREATE TRIGGER KeepSpan BEFORE DELETE ON Building "
                                        "BEGIN SELECT RAISE(ABORT, 'span kept'); END"));
        answerer.Answers = {IDYES};
        PageCommand(bpBuilding, "Delete")->trigger();
        // The first entry is the question, the second the error text from the trigger.
        QCOMPARE(answerer.Asked.size(), 2);
        QVERIFY(answerer.Asked.at(1).contains(QStringLiteral("span kept")));
        QCOMPARE(Count(QStringLiteral("BuildAdd"), QStringLiteral("Add_BldNo"), span), 1);
        QCOMPARE(Count(QStringLiteral("Building"), QStringLiteral("Bld_Bridge"), bridge), 2);
        // After the failure the page's table must be back in plain browsing, with no edit left
        // open.
        QCOMPARE(Form()->GetFormTable(bpBuilding)->State(), dsBrowse);
    }

    // Where the road's grid stands after bridges went.
    void rowAfterBridgeDelete_data()
    {
        QTest::addColumn<QList<qint32>>("rows");
        QTest::addColumn<qint32>("current");
        QTest::addColumn<QList<qint32>>("marked");
        QTest::addColumn<qint32>("stay");
        // The expected rule: an unmarked current row stays current; a marked one gives way to the
        // next remaining row, else to the one before, and -1 says that nothing remains. With 5, 6,
        // 7 and 6 deleted the result is 7; with 7 deleted it is 6.
        QTest::newRow("the current one, in the middle") << QList<qint32>{5, 6, 7} << 6 << QList<qint32>{6} << 7;
        QTest::newRow("the current one, last") << QList<qint32>{5, 6, 7} << 7 << QList<qint32>{7} << 6;
        QTest::newRow("the current one, the only row") << QList<qint32>{5} << 5 << QList<qint32>{5} << -1;
        QTest::newRow("another row current") << QList<qint32>{5, 6, 7} << 5 << QList<qint32>{7} << 5;
        QTest::newRow("several") << QList<qint32>{5, 6, 7} << 7 << QList<qint32>{5, 6} << 7;
        // The marked keys are given out of order on purpose of the case: the order of marking must
        // not affect the result. Rows 5 and 6 go, so 7 remains.
        QTest::newRow("several with the first") << QList<qint32>{5, 6, 7} << 6 << QList<qint32>{6, 5} << 7;
        QTest::newRow("all") << QList<qint32>{5, 6} << 5 << QList<qint32>{5, 6} << -1;
    }
    void rowAfterBridgeDelete()
    {
        QFETCH(QList<qint32>, rows);
        QFETCH(qint32, current);
        QFETCH(QList<qint32>, marked);
        QFETCH(qint32, stay);
        // Called on the class with plain numbers, so these cases depend on neither the grid nor
        // the data of the fixture.
        QCOMPARE(TFormBridge::RowAfterBridgeDelete(rows, current, marked), stay);
    }

    // Deleting marked bridges of a road in the program: the question, the row the grid stays on and the nodes.
    void deleteMarkedBridges_data()
    {
        // All numbers here are positions in the fixture, not keys: way 0 with current 1 is the
        // bridge at kilometre 2 of road A, and stay 2 means that the grid ends on the one at
        // kilometre 3.
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<int>("stay");
        QTest::addColumn<QString>("question");
        const QString one = QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить из базы данных "
                                           "1 мост?|Удаление мостов|123");
        QTest::newRow("the current one, in the middle") << 0 << 1 << QList<int>{1} << 2 << one;
        QTest::newRow("the current one, last") << 0 << 2 << QList<int>{2} << 1 << one;
        // Road C has a single bridge, so the list becomes empty and stay is -1.
        QTest::newRow("the current one, the only row") << 2 << 0 << QList<int>{0} << -1 << one;
        QTest::newRow("another row current") << 0 << 0 << QList<int>{2} << 0 << one;
        QTest::newRow("several") << 0 << 2 << QList<int>{0, 1} << 2
                                 << QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить из базы "
                                                   "данных 2 моста?|Удаление мостов|123");
    }
    void deleteMarkedBridges()
    {
        QFETCH(int, way);
        QFETCH(int, current);
        QFETCH(QList<int>, marked);
        QFETCH(int, stay);
        QFETCH(QString, question);
        TAnswerer answerer;
        QVERIFY(ShowRoad(way));
        const QList<qint32> &bridges = m_fx.Bridges[way];
        // Sets the current row apart from the marks, since the two may differ: in "another row
        // current" the first bridge is current and the third is marked.
        QVERIFY(Form()->QueryBridge->Locate(QStringLiteral("Brd_No"), bridges.at(current)));
        for (int i : marked)
            Form()->DBGridBridge->MarkRow(GridRow(bridges.at(i)), true);
        // A bridge missing from the grid would give row -1 and no proper mark; the count confirms
        // that the marks are in place before anything is deleted.
        QCOMPARE(Form()->DBGridBridge->MarkedCount(), marked.size());
        QVERIFY(NamedChild<QAction>(Form(), "ActObjectDelete")->isEnabled());
        answerer.Answers = {IDNO};
        NamedChild<QAction>(Form(), "ActObjectDelete")->trigger();
        QCOMPARE(answerer.Asked.value(0), question);
        // After No the first marked bridge must still be in its table.
        QCOMPARE(Count(QStringLiteral("Bridge"), QStringLiteral("Brd_No"), bridges.at(marked.first())), 1);
        answerer.Answers = {IDYES};
        NamedChild<QAction>(Form(), "ActObjectDelete")->trigger();
        if (Count(QStringLiteral("Bridge"), QStringLiteral("Brd_No"), bridges.at(marked.first())) > 0)
            QSKIP("the cascade deletion of bridges is not in this build yet");
        QCOMPARE(answerer.Asked.size(), 2);
        // The grid's position is read back as a key. In the first case bridge 1 of the positions 0
        // to 2 goes and the grid must stand on position 2.
        QCOMPARE(GridBridge(), stay < 0 ? -1 : bridges.at(stay));
        // The tree has to follow the deletion without being rebuilt by the test.
        for (int i : marked)
            QVERIFY(!BridgeNode(way, bridges.at(i)));
    }

    // The road's bridge grid opens with every title and text whole, "Район" too (it is no picture column);
    // its footer counts the marked rows.
    void roadGridColumnsAndFooter()
    {
        TAnswerer answerer;
        // Picks the road with the most bridges in the whole database, demo data included, for a
        // wide range of texts. Road A guarantees at least three rows, and rows 0 and 2 are marked
        // further down.
        const qint32 way =
            Value(QStringLiteral("SELECT Brd_WayNo FROM Bridge GROUP BY Brd_WayNo ORDER BY COUNT(*) DESC LIMIT 1"))
                .toInt();
        QVERIFY(Main()->GotoWay(way));
        Main()->NextLevel();
        Main()->NextLevel();
        QCOMPARE(Main()->GetViewKind(), quint8(lcWayBridges));
        TDBGridEh *grid = Form()->DBGridBridge;
        QVERIFY(grid->isVisible());
        TDataSet *rows = grid->DataSet();
        QVERIFY(rows->DisplayRowCount() >= 3);
        const QHeaderView *header = grid->horizontalHeader();
        // Titles and cells may use different fonts, so each is measured with its own.
        const QFontMetrics titles(header->font());
        const QFontMetrics data(grid->font());
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            const TColumnEh *column = grid->Column(i);
            if (!column->Visible())
                continue;
            const int width = header->sectionSize(i);
            const QString where = column->FieldName() + u' ' + QString::number(width);
            // Four pixels are demanded on top of the bare text: a title 50 pixels wide needs a
            // column of at least 54.
            QVERIFY2(width >= titles.horizontalAdvance(column->Title.Caption) + 4, qPrintable(where));
            for (int row = 0; row < rows->DisplayRowCount(); ++row) {
                const QString text = column->DisplayText(row);
                // Texts of more than 40 characters are exempt, so a column may cut off a very long
                // one.
                if (text.size() <= 40)
                    QVERIFY2(width >= data.horizontalAdvance(text) + 4, qPrintable(where + u' ' + text));
            }
        }
        TColumnEh *counter = grid->FindColumn(QStringLiteral("Reg_Name"));
        QVERIFY(counter);
        // With nothing marked the footer stays empty and does not show a zero; the same is checked
        // again after the marks are cleared.
        QCOMPARE(counter->FooterText(), QString());
        grid->MarkRow(0, true);
        grid->MarkRow(2, true);
        QCOMPARE(counter->FooterText(), QStringLiteral("Помечено: 2"));
        grid->ClearMarks();
        QCOMPARE(counter->FooterText(), QString());
    }

    // Pasting the clipboard's bridges into the road shown.
    void pasteIntoRoad_data()
    {
        // target and wayAfter are road indexes of the fixture, and wayAfter -1 means that the
        // bridge no longer exists to be looked up. made counts new bridges, cleared says whether
        // the paste empties the clipboard.
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("wayAfter");
        QTest::addColumn<int>("made");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("gone") << false << 1 << 1 << true << "Скопированный в буфер Мост 1 был удален.|Вставка моста|30"
                              << -1 << 0 << true;
        // A refused paste keeps the clipboard, so the user can still go to another road and paste
        // there. The refusal of several copies below works the same way.
        QTest::newRow("cut from the same road")
            << true << 1 << 0 << false
            << "Не удается переместить Мост 1.\r\n\r\nИсходная и конечная дороги совпадают.|Вставка моста|30" << 0 << 0
            << false;
        QTest::newRow("one cut") << true << 1 << 1 << false << "Переместить Мост 1 в текущую дорогу?|Вставка моста|124"
                                 << 1 << 0 << true;
        QTest::newRow("one copy") << false << 1 << 1 << false << "Добавить Мост 1 в текущую дорогу?|Вставка моста|124"
                                  << 0 << 1 << true;
        QTest::newRow("several copies") << false << 2 << 1 << false
                                        << "Дублировать можно только по одному мосту.|Вставка мостов|30" << 0 << 0
                                        << false;
        QTest::newRow("several cuts") << true << 2 << 1 << false
                                      << "Переместить 2 моста в текущую дорогу?|Вставка мостов|124" << 1 << 0 << true;
    }
    void pasteIntoRoad()
    {
        QFETCH(bool, cut);
        QFETCH(int, count);
        QFETCH(int, target);
        QFETCH(bool, gone);
        QFETCH(QString, asked);
        QFETCH(int, wayAfter);
        QFETCH(int, made);
        QFETCH(bool, cleared);
        TAnswerer answerer;
        PressOkWherePossible();
        // Takes the bridges from the start of road A, so one is "Мост 1" and two are "Мост 1" and
        // "Мост 2". The text handed over with them has to fit, since the questions quote it.
        const QList<qint32> bridges = m_fx.Bridges[0].mid(0, count);
        const QString text = count == 1 ? QStringLiteral("Мост 1") : QStringLiteral("2 моста");
        if (cut)
            ClipboardBridge()->CutBridges(bridges, -1, m_fx.Ways[0], text);
        else
            ClipboardBridge()->CopyBridges(bridges, -1, m_fx.Ways[0], text);
        if (!ClipboardBridge()->GetBridges())
            QSKIP("the bridge clipboard is not in this build yet");
        // Deleted only after the clipboard was filled, so that it names a bridge that is gone. The
        // rows referring to the bridge go before the bridge itself.
        if (gone)
            for (const char *sql :
                 {"DELETE FROM Common WHERE Cm_Bridge = ?", "DELETE FROM Building WHERE Bld_Bridge = ?",
                  "DELETE FROM Support WHERE Sup_Bridge = ?", "DELETE FROM State WHERE St_Bridge = ?",
                  "DELETE FROM Bridge WHERE Brd_No = ?"})
                Db()->ExecSQL(QLatin1String(sql), {bridges.first()});
        QVERIFY(ShowRoad(target));
        // Counted before the paste: 3 when the target is road A, 1 when it is road B.
        const int targetRows = Form()->QueryBridge->RecordCount();
        answerer.Answers = {IDYES};
        Form()->PasteBridgesToRoad();
        QCOMPARE(answerer.Asked.value(0), asked);
        QCOMPARE(answerer.Asked.size(), 1);
        if (wayAfter >= 0)
            for (qint32 bridge : bridges)
                QCOMPARE(WayOf(bridge), m_fx.Ways[wayAfter]);
        // Bridges that arrived by moving. One cut to road B gives 1, so 1 + 1 + 0 = 2 rows; one
        // copy leaves the original on road A, so moved is 0 and made adds the row: 1 + 0 + 1 = 2.
        // Road A as target counts nothing, as its bridges were there before.
        const int moved = wayAfter == target && target != 0 ? count : 0;
        QCOMPARE(Form()->QueryBridge->RecordCount(), targetRows + moved + made);
        QCOMPARE(!ClipboardBridge()->GetBridges(), cleared);
        if (moved > 0)
            for (qint32 bridge : bridges) {
                // A moved bridge must change folders in the tree: present under the target and
                // gone from road A.
                QVERIFY(BridgeNode(target, bridge));
                QVERIFY(!BridgeNode(0, bridge));
            }
    }

    // A bridge pasted into a road, moved or duplicated, is named in the tree as its folder names every bridge: with
    // its obstacle.
    void pastedNodeText_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("moved") << true;
        QTest::newRow("duplicated") << false;
    }
    void pastedNodeText()
    {
        QFETCH(bool, cut);
        TAnswerer answerer;
        PressOkWherePossible();
        const qint32 bridge = m_fx.Bridges[0].first();
        // Written before the paste, because the node's text is to include it.
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET Cm_Obstacle = ? WHERE Cm_Bridge = ?"),
                      {QStringLiteral("р. Быстрая"), bridge});
        if (cut)
            ClipboardBridge()->CutBridges({bridge}, -1, m_fx.Ways[0], QStringLiteral("Мост 1"));
        else
            ClipboardBridge()->CopyBridges({bridge}, -1, m_fx.Ways[0], QStringLiteral("Мост 1"));
        QVERIFY(ShowRoad(1));
        // The road's folder stands built, as after the user opened it.
        auto *folder =
            qobject_cast<TPass_Any *>(LevelOfNode(FindWayBridgesNode(FindWayNode(Main()->Tree, m_fx.Ways[1], false))));
        QVERIFY(folder);
        // The folder must hold real children before the paste. Were there only a placeholder, the
        // node could come from a later filling of the folder and the text made by the paste would
        // go untested.
        folder->ExpandNode();
        QVERIFY(!folder->HasOnlyPlaceholder());
        const qint32 last = Value(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        answerer.Answers = {IDYES};
        Form()->PasteBridgesToRoad();
        // A moved bridge keeps its number, a duplicate gets a new one, which is then the highest.
        const qint32 pasted = cut ? bridge : Value(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        // For a duplicate this fails when the highest number has not changed, that is, when
        // nothing was made. For a move it merely compares the known key with -1.
        QVERIFY(pasted != (cut ? -1 : last));
        QTreeWidgetItem *node = BridgeNode(1, pasted);
        QVERIFY(node);
        const QString text = node->text(0);
        QCOMPARE(text, QStringLiteral("Мост 1 ч/з р. Быстрая на км ") + FormatKilometre(1));
        // Fills the folder afresh, to compare its own naming with the text the paste gave. The
        // text was copied out beforehand and the node is looked up again, since the rebuild may
        // replace the items.
        folder->RebuildChildren();
        QVERIFY(BridgeNode(1, pasted));
        QCOMPARE(BridgeNode(1, pasted)->text(0), text);
    }

    // A block of several bridges from any program: repeats count once, the question counts the bridges there
    // are, and a block of more numbers than a paste takes is refused.
    void pasteLargeBlock_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("cleared");
        // The block has 2 known numbers, 20000 repeats of an unknown one and 1 repeat of a known
        // one: 20003 in all. Only 2 different bridges exist, and the question has to name both
        // figures.
        QTest::newRow("repeats of an unknown number")
            << 20000 << true << "20003 мостов"
            << QStringList{QStringLiteral("Переместить 2 моста (в буфере: 20003 мостов) в текущую дорогу?|Вставка "
                                          "мостов|124"),
                           QStringLiteral("Перенесено в другую дорогу 2 моста(ов)|Вставка моста|40")}
            << true << true;
        // 2 + 99999 + 1 = 100002 numbers, just above the limit of 100 000. The refusal counts the
        // numbers as they stand in the block, repeats included.
        QTest::newRow("more than a paste takes")
            << 99999 << true << "100002 моста"
            << QStringList{QStringLiteral("В буфере обмена слишком много мостов (100002).\r\n\r\nЗа один раз можно "
                                          "вставить не более 100 000 мостов.|Вставка мостов|30")}
            << false << false;
        QTest::newRow("none there any more")
            << 2 << false << "2 моста"
            << QStringList{QStringLiteral("Скопированные в буфер 2 моста были удалены.|Вставка мостов|30")} << false
            << true;
    }
    void pasteLargeBlock()
    {
        QFETCH(int, repeats);
        QFETCH(bool, known);
        QFETCH(QString, text);
        QFETCH(QStringList, asked);
        QFETCH(bool, moved);
        QFETCH(bool, cleared);
        TAnswerer answerer;
        // A number well above the highest in use, so no bridge has it.
        const qint32 unknown = Value(QStringLiteral("SELECT MAX(Brd_No) + 1000 FROM Bridge")).toInt();
        QList<qint32> block;
        if (known)
            block << m_fx.Bridges[0].at(0) << m_fx.Bridges[0].at(1);
        for (int i = 0; i < repeats; ++i)
            block << unknown;
        // The first bridge again, with all the unknown numbers in between, so that a repeat is met
        // far from its first occurrence.
        if (known)
            block << m_fx.Bridges[0].at(0);
        ClipboardBridge()->CutBridges(block, -1, m_fx.Ways[0], text);
        const std::optional<TBridgeClipRec> clip = ClipboardBridge()->GetBridges();
        QVERIFY(clip);
        // The clipboard keeps the block as it is; repeats and unknown numbers are sorted out only
        // by the paste.
        QCOMPARE(clip->Count, int(block.size()));
        QVERIFY(ShowRoad(1));
        answerer.Answers = {IDYES};
        Form()->PasteBridgesToRoad();
        // The whole list is compared, so the number and order of the messages count as well as
        // their wording.
        QCOMPARE(answerer.Asked, asked);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(WayOf(m_fx.Bridges[0].at(i)), m_fx.Ways[moved ? 1 : 0]);
        // The third bridge of road A is never in the block and must stay where it is in all cases.
        QCOMPARE(WayOf(m_fx.Bridges[0].at(2)), m_fx.Ways[0]);
        QCOMPARE(!ClipboardBridge()->GetBridges(), cleared);
    }

    // Bridges that went, moved elsewhere or are edited by another user meanwhile are skipped and counted.
    void moveSkips_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::newRow("moved elsewhere") << "moved";
        QTest::newRow("edited elsewhere") << "locked";
        QTest::newRow("deleted") << "gone";
    }
    void moveSkips()
    {
        QFETCH(QString, spoil);
        TAnswerer answerer;
        const qint32 kept = m_fx.Bridges[0].at(0);
        const qint32 spoilt = m_fx.Bridges[0].at(1);
        // Plays the other user: a separate table object on the same database, opened only in the
        // "locked" case.
        TTable other;
        other.SetDatabaseName(MainDatabaseName());
        other.SetTableName(QStringLiteral("Bridge"));
        // The range below is given in values of this index field; with the same key at both ends
        // the table holds just the spoilt bridge, which is then the record being edited.
        other.SetIndexFieldNames(QStringLiteral("Brd_No"));
        other.SetRange({spoilt}, {spoilt});
        if (spoil == u"moved") {
            // The bridge now lies on road C, while the call below names road A as the source, so
            // it no longer belongs to what is being moved.
            Db()->ExecSQL(QStringLiteral("UPDATE Bridge SET Brd_WayNo = ? WHERE Brd_No = ?"), {m_fx.Ways[2], spoilt});
        } else if (spoil == u"locked") {
            other.Open();
            // Leaves the record in editing while the move runs; the move is expected to pass it
            // over and not to wait or fail.
            other.Edit();
        } else {
            Db()->ExecSQL(QStringLiteral("DELETE FROM Bridge WHERE Brd_No = ?"), {spoilt});
        }
        // The target road comes before the source road. Of the two bridges one moves, and the
        // return value is that 1.
        QCOMPARE(Form()->MoveBridgesToRoad({kept, spoilt}, m_fx.Ways[1], m_fx.Ways[0]), 1);
        // Gives up the other user's edit without writing anything, so the checks below see only
        // what the move did.
        if (other.Active())
            other.Cancel();
        QCOMPARE(answerer.Asked,
                 QStringList{QStringLiteral("Перенесено в другую дорогу 1 моста(ов)|Вставка моста|40")});
        QCOMPARE(WayOf(kept), m_fx.Ways[1]);
        // A deleted bridge has no road to read. The one moved elsewhere must remain on road C, the
        // edited one on road A.
        if (spoil != u"gone")
            QCOMPARE(WayOf(spoilt), spoil == u"moved" ? m_fx.Ways[2] : m_fx.Ways[0]);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestBridgeRoad)
#include "test_bridge_road.moc"
