// The small passport dialogs on a working database built from the schema:
// adding a road's bridges to a list, duplicating a bridge, the object kind and
// the support kind.

#include "fake_browser.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "passport/dialogs/add_brd_to_list.h"
#include "passport/dialogs/double_bridge.h"
#include "passport/dialogs/object_type.h"
#include "passport/dialogs/radio_group.h"
#include "passport/dialogs/support_kind.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/modal.h"
#include "test_support.h"
#include "tools/common/new_database.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A working database in a temporary folder, made from the schema scripts.
struct TWorkingDb
{
    // Declared before Db, so it is destroyed after it: the folder goes away only once the database
    // object is gone.
    QTemporaryDir Dir;
    TDatabase Db{QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite")};

    // The path comes from the database object itself, so the file written here is the one that
    // Open then looks for in the same folder.
    TWorkingDb()
    {
        CreateDatabaseFile(Db.FilePathIn(Dir.path()), ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")),
                           TExistingTarget::Refuse);
        Db.Open(Dir.path());
    }

    // The caller picks the road number, so a test can name a road by a literal; the code is
    // derived from it, road 2 becoming "К-2".
    void AddRoad(qint32 road, const QString &name)
    {
        Db.ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Code, Way_Name) VALUES (?, ?, ?)"),
                   {road, QStringLiteral("К-%1").arg(road), name});
    }

    // A bridge with its general and state rows, stamped as exported from database 77.
    qint32 AddBridge(qint32 road, const QString &name, double kilometre = 1.0)
    {
        Db.ExecSQL(
            QStringLiteral("INSERT INTO Bridge (Brd_WayNo, Brd_Title, CreatorBase, CreatorKey) VALUES (?, ?, 77, 1)"),
            {road, name});
        // Read before the next insert, because the Common and State rows below replace the last
        // row id with their own.
        const qint32 bridge = qint32(Db.LastInsertRowId());
        // The length is fixed at 24.5 for every bridge made here; bridgeGridSortsByTitle relies on
        // it when it expects the text "24,50".
        Db.ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Name, Cm_Obstacle, Cm_Kilometer, Cm_Region,"
                                  " Cm_BridgeLength, CreatorBase) VALUES (?, ?, 'р. Тихая', ?, 0, 24.5, 77)"),
                   {bridge, name, kilometre});
        Db.ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge, St_Estimation, CreatorBase) VALUES (?, '3', 77)"),
                   {bridge});
        return bridge;
    }

    // Writes the row directly, past the browser, so a list prepared this way leaves nothing in the
    // browser's Calls.
    void PutInList(qint32 list, qint32 bridge)
    {
        Db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {list, bridge});
    }

    // Reads one value as an integer, so it also serves for plain columns such as Brd_WayNo. A null
    // value comes out as 0.
    int Count(const QString &sql, const QVariantList &params = {}) { return Db.SelectValue(sql, params).toInt(); }
};

// A browser that files a bridge into the list as the real one does, and fails for the bridges named.
class TListBrowser : public TFakeBrowser<>
{
public:
    explicit TListBrowser(TDatabase *db)
        : Db(db)
    {}
    // The base class records the call before the refusal is decided, so a refused bridge still
    // appears in Calls, while BrdLItem gains no row for it.
    bool AddBridgeToList(qint32 listNo, qint32 bridgeNo, qint32 ownerId, int ownerKind) override
    {
        TFakeBrowser<>::AddBridgeToList(listNo, bridgeNo, ownerId, ownerKind);
        if (Failing.contains(bridgeNo))
            return false;
        Db->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {listNo, bridgeNo});
        return true;
    }
    // Borrowed, not owned: the tests declare the working database before the browser so that it
    // outlives it.
    TDatabase *Db;
    // Bridge numbers for which AddBridgeToList returns false. Empty by default, so bridges are
    // accepted unless a test adds them here.
    QSet<qint32> Failing;
};

// The rows of each table that belong to a bridge.
const QList<std::pair<const char *, const char *>> BridgeTables{
    {"Bridge", "SELECT COUNT(*) FROM Bridge WHERE Brd_No = ?"},
    {"Common", "SELECT COUNT(*) FROM Common WHERE Cm_Bridge = ?"},
    {"Building", "SELECT COUNT(*) FROM Building WHERE Bld_Bridge = ?"},
    {"BuildAdd", "SELECT COUNT(*) FROM BuildAdd A JOIN Building B ON A.Add_BldNo = B.Bld_No WHERE B.Bld_Bridge = ?"},
    {"Support", "SELECT COUNT(*) FROM Support WHERE Sup_Bridge = ?"},
    {"Document", "SELECT COUNT(*) FROM Document WHERE Doc_Bridge = ?"},
    {"Defect", "SELECT COUNT(*) FROM Defect WHERE Def_BrdNo = ?"},
    {"DefParam", "SELECT COUNT(*) FROM DefParam P JOIN Defect D ON P.DefPar_Defect = D.Def_No WHERE D.Def_BrdNo = ?"},
    {"State", "SELECT COUNT(*) FROM State WHERE St_Bridge = ?"},
    {"BrdObj", "SELECT COUNT(*) FROM BrdObj WHERE Obj_Bridge = ?"},
    {"BrdOle", "SELECT COUNT(*) FROM BrdOle O JOIN BrdObj B ON O.Ole_No = B.Obj_No WHERE B.Obj_Bridge = ?"},
    {"DmgData", "SELECT COUNT(*) FROM DmgData WHERE DD_Bridge = ?"},
    {"DmgParam", "SELECT COUNT(*) FROM DmgParam WHERE DP_Bridge = ?"},
    {"DmgExtra", "SELECT COUNT(*) FROM DmgExtra WHERE DE_Bridge = ?"},
};

// Every table's rows, for "nothing changed".
QMap<QString, int> AllCounts(TWorkingDb &w)
{
    // Table names are read from the database rather than from BridgeTables, so a stray row in a
    // table that BridgeTables doesn't mention also shows up as a difference.
    QMap<QString, int> counts;
    for (const QString &table : w.Db.TableNames())
        counts[table] = w.Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QuoteIdentifier(table)));
    return counts;
}

// Counts the rows of one bridge, table by table. BuildAdd, DefParam and BrdOle have no bridge
// column in these queries and are reached through their parent, so a child hung on a wrong
// bridge's parent is counted for that other bridge.
QMap<QString, int> BridgeCounts(TWorkingDb &w, qint32 bridge)
{
    QMap<QString, int> counts;
    for (const auto &[table, sql] : BridgeTables)
        counts[QLatin1String(table)] = w.Count(QLatin1String(sql), {bridge});
    return counts;
}

// A bridge with rows in every table that hangs on it.
qint32 AddFullBridge(TWorkingDb &w, qint32 road)
{
    // Resulting counts: two rows each in Building, Support, Defect, BrdObj and DmgData, three in
    // DefParam, and one in each of the other tables of BridgeTables. The uneven numbers let a test
    // tell the tables and parents apart.
    const qint32 bridge = w.AddBridge(road, QStringLiteral("Мост через Тихую"), 12.345);
    TDatabase &db = w.Db;
    for (int i = 0; i < 2; ++i) {
        db.ExecSQL(QStringLiteral("INSERT INTO Building (Bld_Bridge, Bld_NumsBuildings, Bld_Lmax, CreatorBase,"
                                  " CreatorKey, DoubleMasterNo) VALUES (?, ?, 18.0, 77, 5, 3)"),
                   {bridge, QString::number(i + 1)});
        // Only the second building gets an additional row, so a copy that attaches it to the first
        // building is noticed. It must follow the Building insert directly, since it takes its
        // parent from the last row id.
        if (i == 1)
            db.ExecSQL(
                QStringLiteral("INSERT INTO BuildAdd (Add_BldNo, Add_BuildingType, CreatorBase) VALUES (?, 'Б', 77)"),
                {db.LastInsertRowId()});
        db.ExecSQL(QStringLiteral("INSERT INTO Support (Sup_Bridge, Sup_NumsSupports, CreatorBase) VALUES (?, ?, 77)"),
                   {bridge, QString::number(i + 1)});
        db.ExecSQL(QStringLiteral("INSERT INTO Defect (Def_BrdNo, Def_Description, Def_CategSafety, CreatorBase)"
                                  " VALUES (?, ?, '2', 77)"),
                   {bridge, QStringLiteral("Трещина %1").arg(i)});
        // Kept in a variable because each DefParam insert below changes the last row id, and the
        // second defect needs its number twice.
        const qint64 defect = db.LastInsertRowId();
        // The first defect gets one parameter (value 10) and the second gets two (10 and 11),
        // three in all; duplicate() checks this 1 and 2 split on the copy.
        for (int p = 0; p <= i; ++p)
            db.ExecSQL(QStringLiteral("INSERT INTO DefParam (DefPar_Defect, DefPar_Param, DefPar_Value, CreatorBase)"
                                      " VALUES (?, 'L', ?, 77)"),
                       {defect, QString::number(p + 10)});
        db.ExecSQL(
            QStringLiteral("INSERT INTO BrdObj (Obj_Bridge, Obj_Name, Obj_TypeID, CreatorBase) VALUES (?, ?, ?, 77)"),
            {bridge, QStringLiteral("Объект %1").arg(i), i == 0 ? QStringLiteral("G") : QStringLiteral("O")});
        // Ole_No takes the number of the object just inserted, so the stored document shares its
        // object's key. Only the second object, of type "O", has one.
        if (i == 1)
            db.ExecSQL(QStringLiteral("INSERT INTO BrdOle (Ole_No, Ole_Data, CreatorBase) VALUES (?, ?, 77)"),
                       {db.LastInsertRowId(), QByteArray("\xD0\xCF\x11\xE0 document", 13)});
        // The damage tables are filled without a CreatorBase, unlike the others, which is why
        // duplicate() doesn't look for stamps in them.
        db.ExecSQL(QStringLiteral(
                       "INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element, DD_InputDamage) VALUES (?, ?, 3, 12.5)"),
                   {bridge, i + 1});
    }
    db.ExecSQL(QStringLiteral("INSERT INTO Document (Doc_Bridge, Doc_Title, CreatorBase) VALUES (?, 'Проект', 77)"),
               {bridge});
    db.ExecSQL(
        QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo) VALUES (?, 1, 3, 'A1')"),
        {bridge});
    db.ExecSQL(
        QStringLiteral(
            "INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) VALUES (?, 1, 3, 1, 4.0)"),
        {bridge});
    return bridge;
}

// Runs the next modal dialog through `runner`, then restores the modal loop.
struct TModalScript
{
    explicit TModalScript(TModalRunner runner) { SetModalRunner(std::move(runner)); }
    // Sets an empty runner instead of the one that was there before. When two scripts overlap in
    // one scope, the later one is in force, and after it is destroyed the earlier one doesn't come
    // back.
    ~TModalScript() { SetModalRunner({}); }
};

// The answerer keeps a message as text, caption and a number joined by "|"; this is the middle
// part in the list dialog's expected messages.
const QString AddCaption = QStringLiteral("Добавление мостов к списку");

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name, which runs once per row. Each test that needs data makes its own
// database, but the configuration is shared by the whole run, so a test that depends on a setting
// must set it first.
class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before CreateConfig, so that standard paths looked up from then on point to Qt's
        // test locations and not to the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        CreateConfig();
    }
    // Runs once after the last test, so the configuration stays alive for all of them.
    void cleanupTestCase() { FreeConfig(); }

    // ---- Adding bridges to a list ----

    void addOnFullListRaises()
    {
        TWorkingDb w;
        w.AddRoad(1, QStringLiteral("Алтай"));
        w.AddRoad(2, QStringLiteral("Байкал"));
        // A road without a single bridge must not count as having something to add, so the list is
        // still full with it present.
        w.AddRoad(3, QStringLiteral("Без мостов"));
        // Three bridges on roads 1, 2 and 1, each put into list 5 as soon as it is made, leave
        // nothing outside the list.
        for (const qint32 road : {1, 2, 1})
            w.PutInList(5, w.AddBridge(road, QStringLiteral("Мост")));
        TListBrowser browser(&w.Db);
        bool shown = false;
        // Not expected to run. If the dialog does open, the flag records it and the cancel result
        // lets Execute return instead of waiting for a user.
        TModalScript script([&](QDialog *) {
            shown = true;
            return int(mrCancel);
        });
        // Stays empty if nothing is thrown, so the comparison below fails in that case too.
        QString raised;
        try {
            TFormAddBrdToList::Execute(&browser, nullptr, 5, 2, 40);
        } catch (const Exception &error) {
            raised = error.Message();
        }
        QCOMPARE(raised, QStringLiteral("Все мосты уже находятся в этом списке"));
        QVERIFY(!shown);
        // The refusal comes before the browser is asked to add anything.
        QVERIFY(browser.Calls.isEmpty());
    }

    void addLastBridgeCloses_data()
    {
        // Tag 0 finishes with the button for the current bridge and tag 1 with the button for all.
        // The number in "outside" leaves, after the first add, exactly one bridge for tag 0 and
        // three for tag 1.
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("outside");
        QTest::newRow("the current bridge") << 0 << 1;
        QTest::newRow("every bridge of the road") << 1 << 3;
    }
    void addLastBridgeCloses()
    {
        QFETCH(int, tag);
        QFETCH(int, outside);
        TWorkingDb w;
        w.AddRoad(1, QStringLiteral("Алтай"));
        w.AddRoad(2, QStringLiteral("Байкал"));
        w.AddRoad(3, QStringLiteral("Вятка"));
        // The only bridges of roads 1 and 2 are already in list 4, so the road box must offer road
        // 3 alone.
        w.PutInList(4, w.AddBridge(1, QStringLiteral("Первый")));
        w.PutInList(4, w.AddBridge(2, QStringLiteral("Второй")));
        w.PutInList(7, w.AddBridge(3, QStringLiteral("В другом списке")));
        QList<qint32> left;
        for (int i = 0; i < outside; ++i)
            left << w.AddBridge(3, QStringLiteral("Мост %1").arg(i), i);
        // The one bridge of road 3 in the list of another owner stays outside list 4 too.
        const int offered = outside + 1;
        TListBrowser browser(&w.Db);
        TAnswerer answerer;
        int rowsShown = -1;
        QStringList roadsShown;
        bool openAfterFirst = false;
        // Plays the user while Execute is waiting. It collects what the dialog shows into locals,
        // because the checks run after Execute has returned.
        TModalScript script([&](QDialog *shown) {
            auto *dialog = static_cast<TFormAddBrdToList *>(shown);
            for (int i = 0; i < dialog->DBLookupWay->count(); ++i)
                roadsShown << dialog->DBLookupWay->itemText(i);
            // Taken before the first add, which would lower the count by one.
            rowsShown = dialog->QueryBridge->RecordCount();
            // One bridge first: the road keeps the rest, the dialog stays.
            dialog->BtnAddClick(0);
            // With bridges left on the road, the dialog must be open still and must not have
            // announced that all are in the list.
            openAfterFirst = dialog->isVisible() && answerer.Asked.isEmpty();
            (tag == 0 ? dialog->BtnAdd : dialog->BtnAddAll)->click();
            // Passes on whatever result the dialog set for itself, so the script doesn't decide
            // the outcome.
            return dialog->result();
        });
        QVERIFY(TFormAddBrdToList::Execute(&browser, nullptr, 4, 2, 40));
        QCOMPARE(roadsShown, QStringList{QStringLiteral("Вятка")});
        QCOMPARE(rowsShown, offered);
        QVERIFY(openAfterFirst);
        // Exactly one message in the whole run: the first add, which left bridges over, must not
        // add a second one.
        QCOMPARE(answerer.Asked,
                 QStringList{QStringLiteral("Все мосты помещены в список.|") + AddCaption + QStringLiteral("|40")});
        // The two bridges put in beforehand plus those offered: 2 + 2 = 4 in the first row, 2 + 4
        // = 6 in the second.
        QCOMPARE(w.Count(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = 4")), 2 + offered);
        // Adding all still goes through the browser once per bridge, so the calls match the
        // offered bridges one to one.
        QCOMPARE(browser.Calls.size(), offered);
        // The recorded call ends with owner id and then owner kind, the reverse of Execute's last
        // two arguments, 2 and 40.
        QVERIFY(browser.Calls.first().endsWith(QStringLiteral(" 40 2")));
    }

    void addGoesToNeighbour_data()
    {
        // Both columns are positions in the bridges list, counted from 0.
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("expected");
        QTest::newRow("middle row: the next") << 1 << 2;
        QTest::newRow("last row: the previous") << 2 << 1;
    }
    void addGoesToNeighbour()
    {
        QFETCH(int, current);
        QFETCH(int, expected);
        TWorkingDb w;
        w.AddRoad(1, QStringLiteral("Алтай"));
        QList<qint32> bridges;
        // Title and kilometre both rise with i, so row i of the grid holds bridges.at(i).
        for (int i = 0; i < 3; ++i)
            bridges << w.AddBridge(1, QStringLiteral("Мост %1").arg(i), i);
        TListBrowser browser(&w.Db);
        TFormAddBrdToList dialog(&browser);
        // The dialog is used without Execute here, so the test itself must give it the list before
        // it moves to a row.
        dialog.SetList(4);
        dialog.SetListOwner(3, 9);
        // Record numbers start at 1: position 1, the middle bridge, is record 2.
        dialog.QueryBridge->SetRecNo(current + 1);
        dialog.BtnAddClick(0);
        QVERIFY(dialog.BridgesAdded());
        // SetListOwner(3, 9) gives kind 3 and id 9, which the browser receives as id first, hence
        // "9 3".
        QCOMPARE(browser.Calls, QStringList{QStringLiteral("AddBridgeToList 4 %1 9 3").arg(bridges.at(current))});
        QCOMPARE(dialog.QueryBridge->RecordCount(), 2);
        // From bridges 0, 1 and 2, adding 1 leaves the cursor on 2; adding 2, with no row after
        // it, leaves it on 1.
        QCOMPARE(dialog.QueryBridge->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), bridges.at(expected));
        // The footer of the first column shows the number of bridges left and must follow the add.
        QCOMPARE(dialog.DBGridBridge->Column(0)->FooterText(), QStringLiteral("2"));
    }

    void bridgeGridSortsByTitle()
    {
        TWorkingDb w;
        w.AddRoad(1, QStringLiteral("Алтай"));
        QList<qint32> bridges;
        // Inserted out of alphabetical order, so that a grid in insertion order fails the first
        // comparison.
        for (const char *name : {"Бобровый", "Аистов", "Вязовый"})
            bridges << w.AddBridge(1, QString::fromUtf8(name));
        TListBrowser browser(&w.Db);
        TFormAddBrdToList dialog(&browser);
        dialog.SetList(4);
        TDBGridEh *grid = dialog.DBGridBridge;
        // Lists the bridge numbers in the order the grid displays them, from the top row down.
        const auto order = [&] {
            QList<qint32> shown;
            for (int row = 0; row < dialog.QueryBridge->DisplayRowCount(); ++row)
                shown << dialog.QueryBridge->RowValue(row, dialog.QueryBridge->FieldByName(QStringLiteral("Brd_No")))
                             .toInt();
            return shown;
        };
        // Before any click the rows are already sorted by title: Аистов, Бобровый, Вязовый.
        QCOMPARE(order(), (QList<qint32>{bridges.at(1), bridges.at(0), bridges.at(2)}));
        dialog.QueryBridge->Locate(QStringLiteral("Brd_No"), bridges.at(0));
        // Two clicks on "Сооружение": ascending, then descending; the current bridge stays current.
        for (int click = 0; click < 2; ++click)
            grid->OnTitleBtnClick(grid, 2, grid->Column(2));
        // The second click has reversed the order to Вязовый, Бобровый, Аистов.
        QCOMPARE(order(), (QList<qint32>{bridges.at(2), bridges.at(0), bridges.at(1)}));
        QCOMPARE(dialog.QueryBridge->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), bridges.at(0));
        // The stored 24.5 is displayed with two decimals and a comma.
        QCOMPARE(
            dialog.QueryBridge->RowDisplayText(0, dialog.QueryBridge->FieldByName(QStringLiteral("Cm_BridgeLength"))),
            QStringLiteral("24,50"));
    }

    void roadWithNothingOutsideNotOffered()
    {
        TWorkingDb w;
        w.AddRoad(1, QStringLiteral("Алтай"));
        w.AddRoad(2, QStringLiteral("Байкал"));
        w.AddRoad(3, QStringLiteral("Вятка"));
        w.AddRoad(4, QStringLiteral("Пустая"));
        // Road 1 has its only bridge in list 6 and road 4 has no bridges, two different reasons
        // for a road to be missing from the box. Roads 2 and 3 remain.
        w.PutInList(6, w.AddBridge(1, QStringLiteral("В списке")));
        w.AddBridge(2, QStringLiteral("Байкальский"));
        w.AddBridge(3, QStringLiteral("Вятский"));
        w.AddBridge(3, QStringLiteral("Вятский второй"));
        TListBrowser browser(&w.Db);
        TFormAddBrdToList dialog(&browser);
        dialog.SetList(6);
        QCOMPARE(dialog.DBLookupWay->count(), 2);
        // The first road on offer is chosen at once, and its bridges are loaded without a user's
        // choice.
        QCOMPARE(dialog.DBLookupWay->currentText(), QStringLiteral("Байкал"));
        QCOMPARE(dialog.QueryBridge->RecordCount(), 1);
        // The chosen road empties: it leaves the box and the next road is shown.
        dialog.BtnAddClick(1);
        QCOMPARE(dialog.DBLookupWay->count(), 1);
        QCOMPARE(dialog.DBLookupWay->currentText(), QStringLiteral("Вятка"));
        // The grid follows the box to the new road, which has two bridges outside the list.
        QCOMPARE(dialog.QueryBridge->RecordCount(), 2);
        QVERIFY(dialog.BtnAdd->isEnabled());
    }

    void dropDownRows_data()
    {
        // The number of visible rows follows the number of roads but stays between 2 and 12: 1
        // gives 2, 5 gives 5 and 30 gives 12.
        QTest::addColumn<int>("roads");
        QTest::addColumn<int>("rows");
        QTest::newRow("one road: 2") << 1 << 2;
        QTest::newRow("two roads: 2") << 2 << 2;
        QTest::newRow("five roads: 5") << 5 << 5;
        QTest::newRow("thirty roads: 12") << 30 << 12;
    }
    void dropDownRows()
    {
        QFETCH(int, roads);
        QFETCH(int, rows);
        TWorkingDb w;
        for (int road = 1; road <= roads; ++road) {
            // The number is padded to two digits, as in "Дорога 01", so the names sort in the same
            // order as the numbers.
            w.AddRoad(road, QStringLiteral("Дорога %1").arg(road, 2, 10, QLatin1Char('0')));
            // Without a bridge outside the list the road would not be offered, and the count below
            // would fall short.
            w.AddBridge(road, QStringLiteral("Мост"));
        }
        TListBrowser browser(&w.Db);
        TFormAddBrdToList dialog(&browser);
        dialog.SetList(3);
        QCOMPARE(dialog.DBLookupWay->count(), roads);
        QCOMPARE(dialog.DBLookupWay->maxVisibleItems(), rows);
        // The static helper, given the limit of 12, must agree with what the dialog applied to its
        // box.
        QCOMPARE(TFormAddBrdToList::FitRoadDropDown(roads, 12), rows);
    }

    void addFailuresCounted_data()
    {
        // The two rows also cover the Russian plural: "1 мост" but "3 моста".
        QTest::addColumn<int>("failing");
        QTest::addColumn<QString>("message");
        QTest::newRow("one of three") << 1 << QStringLiteral("Не удалось поместить в список 1 мост из 3.");
        QTest::newRow("all three") << 3 << QStringLiteral("Не удалось поместить в список 3 моста из 3.");
    }
    void addFailuresCounted()
    {
        QFETCH(int, failing);
        QFETCH(QString, message);
        TWorkingDb w;
        w.AddRoad(1, QStringLiteral("Алтай"));
        TListBrowser browser(&w.Db);
        for (int i = 0; i < 3; ++i) {
            const qint32 bridge = w.AddBridge(1, QStringLiteral("Мост %1").arg(i), i);
            // The first bridges made are the ones refused: with 1, only "Мост 0" fails and the
            // other two are stored.
            if (i < failing)
                browser.Failing.insert(bridge);
        }
        TAnswerer answerer;
        TFormAddBrdToList dialog(&browser);
        dialog.SetList(4);
        // Shown without a modal loop, so that isVisible at the end tells whether the dialog closed
        // itself.
        dialog.show();
        dialog.BtnAddAll->click();
        QCOMPARE(answerer.Asked, QStringList{message + u'|' + AddCaption + QStringLiteral("|30")});
        QCOMPARE(dialog.FailedCount(), failing);
        // Holds in both rows, including the one where all three bridges were refused and none was
        // stored.
        QVERIFY(dialog.BridgesAdded());
        QVERIFY(dialog.isVisible());
        // Refused bridges stay on offer, and the dialog stays open for them.
        QCOMPARE(dialog.QueryBridge->RecordCount(), failing);
        QCOMPARE(w.Count(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = 4")), 3 - failing);
    }

    // ---- Duplicating a bridge ----

    void duplicate_data()
    {
        // Switches documents, defects, objects and wear on or off together; the remaining tables
        // are copied in both rows.
        QTest::addColumn<bool>("optional");
        QTest::newRow("every form") << true;
        QTest::newRow("fixed forms only") << false;
    }
    void duplicate()
    {
        QFETCH(bool, optional);
        TWorkingDb w;
        w.AddRoad(1, QStringLiteral("Алтай"));
        w.AddRoad(2, QStringLiteral("Байкал"));
        const qint32 source = AddFullBridge(w, 1);
        // Serves twice: the source must still have these counts afterwards, and the copy must
        // match them except for forms left out.
        const QMap<QString, int> before = BridgeCounts(w, source);
        TDuplicateForms forms;
        forms.Documents = forms.Defects = forms.Objects = forms.Wear = optional;
        QList<int> steps;
        const qint32 copy =
            DuplicateBridgeRows(&w.Db, source, 2, forms, [&](int step, const QString &) { steps << step; });
        QVERIFY(copy > source);
        // The callback must run the full number of times even when the optional forms are off, so
        // a progress bar driven by it always reaches its end.
        QCOMPARE(steps.size(), DuplicateStepCount);
        QCOMPARE(steps.last(), DuplicateStepCount);
        QCOMPARE(BridgeCounts(w, source), before);
        QMap<QString, int> expected = before;
        // Child tables are zeroed along with their parents: without defects there can be no
        // DefParam rows for the copy, and without objects no BrdOle rows.
        if (!optional) {
            for (const char *table :
                 {"Document", "Defect", "DefParam", "BrdObj", "BrdOle", "DmgData", "DmgParam", "DmgExtra"})
                expected[QLatin1String(table)] = 0;
        }
        QCOMPARE(BridgeCounts(w, copy), expected);
        // The copy goes to the road asked for, 2, while the source stays on road 1.
        QCOMPARE(w.Count(QStringLiteral("SELECT Brd_WayNo FROM Bridge WHERE Brd_No = ?"), {copy}), 2);
        QCOMPARE(w.Count(QStringLiteral("SELECT Brd_WayNo FROM Bridge WHERE Brd_No = ?"), {source}), 1);
        QCOMPARE(w.Db.SelectValue(QStringLiteral("SELECT Cm_Name FROM Common WHERE Cm_Bridge = ?"), {copy}).toString(),
                 QStringLiteral("Мост через Тихую"));
        // Each child hangs on its own parent's copy, with the same content.
        QCOMPARE(w.Db.SelectRows(QStringLiteral("SELECT B.Bld_NumsBuildings, A.Add_BuildingType FROM BuildAdd A"
                                                " JOIN Building B ON A.Add_BldNo = B.Bld_No WHERE B.Bld_Bridge = ?"),
                                 {copy}),
                 (QList<QVariantList>{{QStringLiteral("2"), QStringLiteral("Б")}}));
        if (optional) {
            // Grouped by defect, so three parameters all hung on one copied defect would fail
            // although the total is right.
            QCOMPARE(w.Db.SelectRows(QStringLiteral("SELECT D.Def_Description, COUNT(*) FROM DefParam P JOIN Defect D"
                                                    " ON P.DefPar_Defect = D.Def_No WHERE D.Def_BrdNo = ?"
                                                    " GROUP BY D.Def_No ORDER BY D.Def_No"),
                                     {copy}),
                     (QList<QVariantList>{{QStringLiteral("Трещина 0"), 1}, {QStringLiteral("Трещина 1"), 2}}));
            // The document must arrive byte for byte, under the number of the copied object and
            // not of the source's.
            QCOMPARE(
                w.Db.SelectValue(QStringLiteral("SELECT O.Ole_Data FROM BrdOle O JOIN BrdObj B ON O.Ole_No = B.Obj_No"
                                                " WHERE B.Obj_Bridge = ?"),
                                 {copy})
                    .toByteArray(),
                QByteArray("\xD0\xCF\x11\xE0 document", 13));
        }
        // No copy carries the source's creator stamp or the scratch number.
        for (const char *table : {"Bridge", "Common", "Building", "BuildAdd", "Support", "Document", "Defect",
                                  "DefParam", "State", "BrdObj", "BrdOle"}) {
            // Counts stamped rows in the whole table. Only the source and its copy exist, so a
            // total equal to the source's rows means the copy has none: Building holds four rows,
            // two of them stamped.
            const int stamped = w.Count(
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CreatorBase IS NOT NULL").arg(QLatin1String(table)));
            const int sourceRows = before.value(QLatin1String(table));
            QVERIFY2(stamped == sourceRows, table);
        }
        // The source's two buildings keep their number 3, and the two copies must hold null.
        QCOMPARE(w.Count(QStringLiteral("SELECT COUNT(*) FROM Building WHERE DoubleMasterNo IS NOT NULL")), 2);
        // The copy receives a creation date of its own, though AddFullBridge sets none on the
        // source.
        QVERIFY(!w.Db.SelectValue(QStringLiteral("SELECT CreateDate FROM Bridge WHERE Brd_No = ?"), {copy}).isNull());
    }

    void duplicateFailureLeavesNothing_data()
    {
        // Names the table whose insert is refused, from the bridge itself to the wear data, so the
        // copying breaks off after different amounts of work.
        QTest::addColumn<QString>("table");
        QTest::newRow("the bridge") << QStringLiteral("Bridge");
        QTest::newRow("a defect's parameters") << QStringLiteral("DefParam");
        QTest::newRow("a stored document") << QStringLiteral("BrdOle");
        QTest::newRow("the wear data, last") << QStringLiteral("DmgExtra");
    }
    void duplicateFailureLeavesNothing()
    {
        QFETCH(QString, table);
        TWorkingDb w;
        w.AddRoad(1, QStringLiteral("Алтай"));
        w.AddRoad(2, QStringLiteral("Байкал"));
        const qint32 source = AddFullBridge(w, 1);
        // Made after the source is filled, since the trigger would refuse those inserts as well.
        // In SQLite, ABORT undoes only the failing statement, so rows inserted earlier by the
        // copying disappear only if the copying rolls them back itself.
        w.Db.ExecSQL(
            QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(QuoteIdentifier(table)));
        const QMap<QString, int> before = AllCounts(w);
        // Every optional form goes, so that each table is reached.
        TVelmarodConfig *config = GetConfig();
        // The settings are shared by the whole run, so all four are set here instead of relying on
        // what another test left.
        config->SetCopyForm4(true);
        config->SetCopyForm5(true);
        config->SetCopyForm7(true);
        config->DamageConfig()->SetCopyDmgData(true);
        TAnswerer answerer;
        TModalScript script([&](QDialog *shown) {
            auto *dialog = static_cast<TFormDoubleBridge *>(shown);
            dialog->BtnOK->click();
            return dialog->result();
        });
        // A failed copy gives -1, the same result as a cancelled dialog; the message is what tells
        // them apart.
        QCOMPARE(TFormDoubleBridge::Execute(nullptr, source, 2), -1);
        QCOMPARE(AllCounts(w), before);
        // One message reaches the user, and it carries the database's own text, here the word from
        // the trigger.
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked.first().contains(QStringLiteral("refused")), qPrintable(answerer.Asked.first()));
        QVERIFY(answerer.Asked.first().endsWith(QStringLiteral("|Дублирование моста|10")));
        // Without the trigger the same run goes through.
        w.Db.ExecSQL(QStringLiteral("DROP TRIGGER Refuse"));
        // Starts at -1, a value that can't be mistaken for the finished count if the script
        // doesn't run.
        int progress = -1;
        // Replaces the runner of the first script, which is still in scope.
        TModalScript again([&](QDialog *shown) {
            auto *dialog = static_cast<TFormDoubleBridge *>(shown);
            dialog->BtnOK->click();
            // Read inside the script, while the dialog is certain to exist; only the number is
            // used after Execute returns.
            progress = dialog->ProgressBar->value();
            return dialog->result();
        });
        const qint32 copy = TFormDoubleBridge::Execute(nullptr, source, 2);
        QVERIFY(copy > source);
        QCOMPARE(progress, DuplicateStepCount);
        // The source and one copy: the failed attempt before left no bridge behind.
        QCOMPARE(w.Count(QStringLiteral("SELECT COUNT(*) FROM Bridge")), 2);
    }

    void duplicateCancelled()
    {
        TWorkingDb w;
        w.AddRoad(1, QStringLiteral("Алтай"));
        const qint32 source = AddFullBridge(w, 1);
        const QMap<QString, int> before = AllCounts(w);
        TModalScript script([](QDialog *shown) {
            static_cast<TFormDoubleBridge *>(shown)->BtnCancel->click();
            return shown->result();
        });
        // The target is the source's own road, and cancelling must leave every table's row count
        // as it was.
        QCOMPARE(TFormDoubleBridge::Execute(nullptr, source, 1), -1);
        QCOMPARE(AllCounts(w), before);
    }

    void duplicateItems_data()
    {
        // The four settings are set in opposite pairs, forms 4 and 7 to this value, form 5 and the
        // damage data to its opposite, so an item tied to a setting of the other pair is noticed.
        QTest::addColumn<bool>("on");
        QTest::newRow("settings on") << true;
        QTest::newRow("settings off") << false;
    }
    void duplicateItems()
    {
        QFETCH(bool, on);
        TVelmarodConfig *config = GetConfig();
        config->SetCopyForm4(on);
        config->SetCopyForm5(!on);
        config->SetCopyForm7(on);
        config->DamageConfig()->SetCopyDmgData(!on);
        // Created after the settings are written, because its initial ticks are expected to
        // reflect them.
        TFormDoubleBridge dialog;
        QCOMPARE(dialog.CheckListForms->count(), 9);
        QCOMPARE(dialog.ProgressBar->maximum(), 12);
        // Items 4, 5, 7 and 8 are the optional ones. The others are ticked whatever the settings
        // say, and the user can't change them.
        const QList<bool> fixed{true, true, true, true, false, false, true, false, false};
        const QList<bool> checked{true, true, true, true, on, !on, true, on, !on};
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(TFormDoubleBridge::ItemFixed(i), fixed.at(i));
            QCOMPARE(bool(dialog.CheckListForms->item(i)->flags() & Qt::ItemIsUserCheckable), !fixed.at(i));
            QCOMPARE(dialog.ItemChecked(i), checked.at(i));
        }
        // The ticks must come out as the matching flags, which DuplicateBridgeRows takes to decide
        // what to copy.
        const TDuplicateForms forms = dialog.CheckedForms();
        QCOMPARE(forms.Documents, on);
        QCOMPARE(forms.Defects, !on);
        QCOMPARE(forms.Objects, on);
        QCOMPARE(forms.Wear, !on);
    }

    // ---- Object kind and support kind ----

    void objectTypeKeepsLastOk_data()
    {
        // "stored" and "after" are values of the setting, while "shown" and "chosen" are positions
        // of the radio buttons, counted from 0.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("after");
        QTest::newRow("picture, OLE confirmed")
            << int(TVelmarodConfig::otPicture) << 0 << 1 << true << int(TVelmarodConfig::otOLE);
        QTest::newRow("OLE, picture confirmed")
            << int(TVelmarodConfig::otOLE) << 1 << 0 << true << int(TVelmarodConfig::otPicture);
        // Choosing a button alone must not change the setting; only OK stores it.
        QTest::newRow("OLE, picture cancelled")
            << int(TVelmarodConfig::otOLE) << 1 << 0 << false << int(TVelmarodConfig::otOLE);
    }
    void objectTypeKeepsLastOk()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(int, chosen);
        QFETCH(bool, ok);
        QFETCH(int, after);
        GetConfig()->SetObjTypeCreate(TVelmarodConfig::TObjectType(stored));
        TFormObjectType dialog;
        // Differs from -1, which ItemIndex gives when nothing is selected, so a script that didn't
        // run can be told from an empty group.
        int seen = -2;
        TModalScript script([&](QDialog *) {
            // Read before the click below, so it is the kind the dialog offered by itself.
            seen = dialog.RadioGroupType->ItemIndex();
            dialog.RadioGroupType->Button(chosen)->click();
            (ok ? dialog.BtnOK : dialog.BtnCancel)->click();
            return dialog.result();
        });
        QCOMPARE(ExecModal(&dialog), ok ? int(mrOk) : int(mrCancel));
        QCOMPARE(seen, shown);
        QCOMPARE(int(GetConfig()->ObjTypeCreate()), after);
        // Shown again, it offers the kind the setting now holds.
        TModalScript again([&](QDialog *) {
            seen = dialog.RadioGroupType->ItemIndex();
            return int(mrCancel);
        });
        ExecModal(&dialog);
        // The setting's value is one more than the button's position. In the cancelled row the
        // picture button, 0, was left pressed, yet the dialog must come back with OLE, 1.
        QCOMPARE(seen, after - 1);
    }

    void supportKind()
    {
        TFormSupportKind dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Выберите вид опоры"));
        QCOMPARE(dialog.RadioGroupKind->title(), QStringLiteral(" Вид опоры: "));
        QCOMPARE(dialog.RadioGroupKind->Count(), 2);
        // The trailing spaces in the button texts, like the spaces around the title above, are
        // part of the comparison.
        QCOMPARE(dialog.RadioGroupKind->Button(0)->text(), QStringLiteral("Береговая "));
        QCOMPARE(dialog.RadioGroupKind->Button(1)->text(), QStringLiteral("Промежуточная "));
        // The first kind is selected from the start, so confirming without a choice still gives
        // one.
        QCOMPARE(dialog.RadioGroupKind->ItemIndex(), 0);
        dialog.RadioGroupKind->SetItemIndex(1);
        QCOMPARE(dialog.RadioGroupKind->ItemIndex(), 1);
        // An index of -1 clears the selection, and ItemIndex then reports -1 in turn.
        dialog.RadioGroupKind->SetItemIndex(-1);
        QCOMPARE(dialog.RadioGroupKind->ItemIndex(), -1);
    }
};

// Supplies main with the application object that the widgets need. The moc file has to be included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
