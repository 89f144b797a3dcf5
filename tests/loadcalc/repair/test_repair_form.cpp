// The repair plans in the program started on a copy of the demonstration database: the plan record and its
// owned list, the protocol, the sum-up, the tree levels, and the writes that change no table when they fail.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_page_control.h"
#include "framework/controls/my_tree_view.h"
#include "framework/settings/config.h"
#include "framework/settings/without_prompt.h"
#include "full_disk.h"
#include "loadcalc/repair/form_eval_repair_plan.h"
#include "loadcalc/repair/form_repair_plan.h"
#include "loadcalc/repair/levels_repair_plan.h"
#include "loadcalc/repair/plan_store.h"
#include "other_copy.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/level_position.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/ui/image_list.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidgetItem>
#include <QtTest>

#include <optional>

namespace {

// Runs the whole program on a fresh copy of the demonstration database for each test and checks
// the repair plans from two sides: through the form, the tree and the store functions, and by
// reading the tables with SQL. Test plans are mostly written straight into the tables through
// Db(), so a test that then uses the form's table has to refresh it first. Message boxes are
// answered Yes and kept as text, which lets the tests compare what the user would have been asked.
// The same executable also serves as a second copy of the program: main() first looks whether it
// was started for that role, and only otherwise runs the tests.
TDatabase *Db()
{
    return ModuleDatabase()->DbVelmarod();
}

// The tests also use this to ask whether a row exists: "SELECT 1 ..." gives a null value when no
// row matches, so the callers check isNull() instead of counting.
QVariant Value(const QString &sql, const QVariantList &params = {})
{
    return Db()->SelectValue(sql, params);
}

// Everything the tables hold, for a comparison before and after a failed write.
QString TablesText()
{
    // The text covers the four tables a plan spreads over. Each query has an ORDER BY, so equal
    // contents give equal text whatever order the rows are stored in.
    QStringList text;
    for (const char *sql : {"SELECT * FROM RepPlan ORDER BY RP_No", "SELECT * FROM RPlanPrt ORDER BY 1, 2",
                            "SELECT * FROM BrdList ORDER BY Lst_No", "SELECT * FROM BrdLItem ORDER BY 1, 2"}) {
        for (const QVariantList &row : Db()->SelectRows(QLatin1String(sql))) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells << cell.toString();
            text << cells.join(u'|');
        }
    }
    // One line per row, cells divided by a bar. Values are compared as text, so a null and an
    // empty text look the same here.
    return text.join(u'\n');
}

// Wear for every bridge but the failing one; the scores follow the inputs.
class TFakeScores : public IPlanScores
{
public:
    // Simple linear scores that are easy to work out by hand: 20 years give 2, a wear of 20 gives
    // 4, a speed ratio of 0.5 gives 2.5.
    double AgeScore(int years) override { return years / 10.0; }
    double DamageScore(double wear) override { return wear / 5.0; }
    double TonnageScore(double tonnage) override { return tonnage / 10.0; }
    double SpeedScore(double ratio) override { return 5.0 * ratio; }
};

// A wear source with fixed answers that also records how the run called it. The run gets it by
// reference, so a test can set the failing bridge or the pause beforehand and read the two lists
// afterwards.
class TFakeWear : public IPlanWear
{
public:
    // The default -1 is no bridge the tests pass, so nothing fails unless a test sets this.
    qint32 FailingBridge = -1;
    // The current year in force at each BridgeWear call, the failing call included.
    QList<int> YearsSeen;
    QList<qint32> BridgesSeen;
    int Pause = 0; // ms per bridge
    double BridgeWear(qint32 bridge, const QVariant &) override
    {
        if (Pause > 0)
            QThread::msleep(Pause);
        // The year is read inside the call because the run changes the in-memory current year to
        // the planning year only while it works. Read after the run, it would be the old one
        // again.
        YearsSeen << CurrentYearLimits().CurrentYear;
        BridgesSeen << bridge;
        // The throw comes after both lists are filled, so the failing bridge is recorded too: with
        // three bridges and the third failing, the lists hold three entries while two rows are
        // stored.
        if (bridge == FailingBridge)
            throw Exception(QStringLiteral("сбой износа"));
        return 20.0;
    }
    int DamageActionNo(double) override { return 3; }
    // This 60 ends up in RPP_Speed. MakePlan leaves that column unset, so the tests count rows
    // with RPP_Speed = 60 to find those written by a run.
    QVariant SafeSpeed(const TPlanSpeedInput &) override { return 60.0; }
    // A null value: this wear source never asks for a gabarit.
    QVariant RequiredGabarit(const QVariant &, const QVariant &, const QVariant &, int, bool) override { return {}; }
    // The pointer leads into this object, so the wear source has to live as long as anything that
    // uses its scores.
    IPlanScores *Scores(bool) override { return &m_scores; }
    double RepairFactor(double) override { return 0.4; }
    void ResetBridge() override {}

private:
    TFakeScores m_scores;
};

} // namespace

// QtTest calls init() and cleanup() around every test function and every data row, so each of them
// gets its own home directory, database copy and running program. Nothing a test writes to its
// tables reaches the next one.
class TestRepairForm : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // What MakeDemoHome returned for this test's database. StartOtherCopy gets it as well, so that
    // the second process works on the same data.
    QString m_demo;
    // The running program. Main() and Form() go through it, so they can be used only between its
    // creation in init() and its reset in cleanup().
    std::unique_ptr<TVelmarodRun> m_run;
    // Every message box since the last clear(), as "text|caption" in the order shown. Tests clear
    // it just before the action they watch.
    QStringList m_asked;

    // Ask again after a restart: viewsWaitForTheirLevel replaces m_run, and pointers taken from
    // the earlier program are then no longer valid.
    TFormMain *Main() const { return m_run->Main(); }
    TFormRepairPlan *Form() const
    {
        // The cast relies on the form registered for this kind being a TFormRepairPlan; init()
        // checks that there is one.
        return static_cast<TFormRepairPlan *>(Main()->ObjectForm(TObjectFormKind::RepairPlan));
    }
    // A plan with its list and, for the given bridges, protocol rows in state 3 with results.
    static qint32 MakePlan(const QString &name, int year, const QList<qint32> &bridges)
    {
        // The rows go in by SQL, past TblRepPlan, so the form knows nothing of the plan until its
        // table is refreshed or its plans are read again.
        Db()->ExecSQL(QStringLiteral("INSERT INTO RepPlan (RP_Name, RP_EvalYear, RP_Money) VALUES (?, ?, 100)"),
                      {name, year});
        // The number has to be taken before the next INSERT, which replaces the last row id with
        // the list's own.
        const qint32 plan = qint32(Db()->LastInsertRowId());
        // Type 3 together with the plan's number is what ties a list to its plan; the tests find
        // the list again by this pair.
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (3, ?, ?)"),
                      {plan, PlanListName(name)});
        const qint32 list = qint32(Db()->LastInsertRowId());
        for (qint32 bridge : bridges) {
            // A list item and a protocol row go in for each bridge. The money of 10 in state 3 is
            // what nameKeepsYearResets later looks for to tell kept results from reset ones.
            Db()->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {list, bridge});
            Db()->ExecSQL(QStringLiteral("INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState, RPP_Money, "
                                         "RPP_TotalScore) VALUES (?, ?, 3, 10, 5)"),
                          {plan, bridge});
        }
        return plan;
    }
    // Gives the lowest-numbered bridges that have a State row, in ascending order. Repeated calls
    // agree, so SomeBridges(1) is the first bridge of SomeBridges(2). A smaller database would
    // give fewer than asked, which is why tests that index up to the fourth bridge check the size
    // first.
    static QList<qint32> SomeBridges(int count)
    {
        QList<qint32> bridges;
        for (const QVariantList &row : Db()->SelectRows(
                 QStringLiteral("SELECT S.St_Bridge FROM State S JOIN Bridge B ON (B.Brd_No = S.St_Bridge) "
                                "ORDER BY 1 LIMIT ?"),
                 {count}))
            bridges << row.at(0).toInt();
        return bridges;
    }
    // Edits through the form's own table and not by SQL, so that the rename of the list and the
    // reset of the protocol happen as they do for the user. A plan that is not found fails the
    // test but returns from this helper only.
    void EditPlan(qint32 plan, const char *field, const QVariant &value)
    {
        TTable *table = Form()->TblRepPlan;
        table->Refresh();
        QVERIFY(table->Locate(QStringLiteral("RP_No"), plan));
        table->Edit();
        table->FieldByName(QLatin1String(field))->SetValue(value);
        // When the write fails, Post throws and the table stays in its edit state, so the caller
        // has to cancel before going on.
        table->Post();
    }
    // Turns a throw into a result the checks can use. Only exceptions derived from std::exception
    // are caught; Exception, which TFakeWear throws, is one of them.
    static bool Fails(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const std::exception &) {
            return true;
        }
        return false;
    }
    // Finds the plans' folder by its place in the tree. The cast gives null when the level at that
    // node is of another kind, so tests check the result before working with it.
    TPass_Any *PlansFolder() const { return qobject_cast<TPass_Any *>(LevelOfNode(FindSubNode(Main()->Tree, 3, 3))); }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once for the process and before the first init(), because the program started there
        // must already be able to make the repair plan form.
        RegisterVelmarodObjectForms();
        // Called for its effect alone, before any program opens its database; runOnAFullDisk later
        // switches the same object to full and back.
        ProgramDisk();
    }
    void init()
    {
        m_home = new QTemporaryDir;
        m_demo = MakeDemoHome(m_home->path());
        QVERIFY(!m_demo.isEmpty());
        m_asked.clear();
        // Set before the program starts, so that a message box shown during the start is answered
        // as well and does not wait for a user. Every question gets Yes.
        SetMessageBoxAnswerer([this](const QString &text, const QString &caption, unsigned) {
            m_asked << text + u'|' + caption;
            return int(IDYES);
        });
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // The tree's current node may be set only after Start() has returned, from the event loop.
        // qWaitFor processes events for up to five seconds until it is there.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
        QVERIFY(Form());
    }
    // The order matters: first the edit in progress is dropped, then the program ends, and only
    // then do the message answers, the registry cache and the directory it was using go.
    void cleanup()
    {
        SetModalRunner({});
        // A failed test can leave the plan record half edited. It is cancelled here, while the
        // answerer is still set for a question the cancel may ask, so that the program does not
        // close on pending changes.
        if (Form() && Form()->TblRepPlan->Active() && Form()->HasPendingChanges())
            Form()->TblRepPlan->Cancel();
        m_run.reset();
        SetMessageBoxAnswerer({});
        // The cache belongs to the process and not to one program run. Without this reset the next
        // test could read settings remembered from this one.
        ResetRegistryCache();
        // Deleting the QTemporaryDir removes the directory with the database copy, so the program
        // must have ended by now.
        delete m_home;
    }

    // The sum-up in the query's order: what fits is paid, the rest (and every bridge without cost) marked.
    void sumUpMarks_data()
    {
        QTest::addColumn<QList<double>>("costs"); // NaN: no cost
        QTest::addColumn<double>("budget");
        QTest::addColumn<QList<qint32>>("marked");
        const double none = qQNaN();
        // Traced: 60 is paid and leaves 40, 50 does not fit and is marked, 30 still fits and
        // brings the sum to 90. The pass goes on after a bridge that does not fit. The bridges are
        // numbered from 1, so the 50 is bridge 2.
        QTest::newRow("60 50 30 within 100 marks the 50") << QList<double>{60, 50, 30} << 100.0 << QList<qint32>{2};
        QTest::newRow("no cost is always marked") << QList<double>{none, 10} << 100.0 << QList<qint32>{1};
        // If -50 were subtracted like a cost, 150 would be left and 120 would fit. The negative
        // row is marked and the budget stays 100, so 120 is marked too.
        QTest::newRow("a negative cost is marked and frees nothing")
            << QList<double>{-50, 120} << 100.0 << QList<qint32>{1, 2};
        QTest::newRow("an infinite cost is marked") << QList<double>{-qInf(), 10} << 100.0 << QList<qint32>{1};
        // The limit is inclusive: 40 + 60 is exactly 100, and nothing is marked.
        QTest::newRow("exactly the budget fits") << QList<double>{40, 60} << 100.0 << QList<qint32>{};
        QTest::newRow("nothing fits") << QList<double>{101, 200} << 100.0 << QList<qint32>{1, 2};
    }
    void sumUpMarks()
    {
        QFETCH(QList<double>, costs);
        QFETCH(double, budget);
        QFETCH(QList<qint32>, marked);
        QList<TSumUpRow> rows;
        for (int i = 0; i < costs.size(); ++i) {
            TSumUpRow row;
            row.Bridge = i + 1;
            // A cost that is not a number leaves Money unset, which is how a bridge without a cost
            // reaches the sum-up.
            if (!qIsNaN(costs.at(i)))
                row.Money = costs.at(i);
            rows << row;
        }
        QCOMPARE(SumUpMarkedBridges(rows, budget), marked);
    }

    // Ascending total score, the rows without a total last, ties by bridge number.
    void sumUpOrder()
    {
        const QList<qint32> bridges = SomeBridges(4);
        QCOMPARE(bridges.size(), 4);
        const qint32 plan = MakePlan(QStringLiteral("Порядок"), 2030, bridges);
        // Traced by index: the 3 at index 2 comes first, the two sevens at 1 and 3 follow in
        // bridge order, and the null at 0 ends the list. SQLite by itself sorts nulls first in
        // ascending order, so the query has to put them last explicitly.
        const QList<QVariant> totals{QVariant(), 7, 3, 7};
        for (int i = 0; i < 4; ++i)
            Db()->ExecSQL(
                QStringLiteral("UPDATE RPlanPrt SET RPP_TotalScore = ? WHERE RPP_RPNo = ? AND RPP_Bridge = ?"),
                {totals.at(i), plan, bridges.at(i)});
        QList<qint32> order;
        for (const TSumUpRow &row : ReadSumUpRows(Db(), plan))
            order << row.Bridge;
        QCOMPARE(order, (QList<qint32>{bridges.at(2), bridges.at(1), bridges.at(3), bridges.at(0)}));
    }

    // Protocol rows that do not match the list (a bridge without its State row) give no sum-up and no message.
    void sumUpMismatchIsSilent()
    {
        const QList<qint32> bridges = SomeBridges(3);
        const qint32 plan = MakePlan(QStringLiteral("Несовпадение"), 2030, bridges);
        // The list and the protocol keep three rows each; only the State row behind the second
        // bridge goes. The count of 3 checked below shows that the grid still lists that bridge.
        Db()->ExecSQL(QStringLiteral("DELETE FROM State WHERE St_Bridge = ?"), {bridges.at(1)});
        TTable *table = Form()->TblRepPlan;
        table->Refresh();
        QVERIFY(table->Locate(QStringLiteral("RP_No"), plan));
        Form()->RefreshPlans(false, plan);
        Form()->ShowPlanBridges(plan);
        QCOMPARE(Form()->QueryList->RecordCount(), 3);
        // Only what SumUpClick asks from here on may count.
        m_asked.clear();
        bool aborted = false;
        try {
            Form()->SumUpClick();
        } catch (const EAbort &) {
            // EAbort is the exception that ends an action without a message. The test requires it,
            // since the silent end is the behaviour being checked.
            aborted = true;
        }
        QVERIFY(aborted);
        // The one box is the question before the sum-up, and it was answered Yes. So the sum-up
        // stopped because of the rows and not because the user declined.
        QCOMPARE(m_asked.size(), 1);
        QVERIFY2(m_asked.first().endsWith(QStringLiteral("Пометить мосты для удаления из списка?|Подведение итога")),
                 qPrintable(m_asked.first()));
        QCOMPARE(Form()->DBGridListForRepPlan->MarkedCount(), 0);
    }

    // "&Удалить..." of the plan's bridges is the bridge form's: nothing marked asks for marks, a removal takes the
    // bridge and its protocol row out of the list, Shift+Ctrl deletes it from the database after two questions.
    void removePlanBridges_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("shiftCtrl");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("inList");
        QTest::addColumn<bool>("inDatabase");
        // The expected texts are "text|caption", the form in which m_asked keeps them. Here the
        // bridge is the current row but not marked, and being current is not enough for a removal.
        QTest::newRow("nothing marked: the bridges to remove are asked for")
            << false << false
            << QStringList{QStringLiteral("Необходимо пометить удаляемые из списка мосты.|Удаление из списка")} << true
            << true;
        QTest::newRow("marked: out of the list")
            << true << false
            << QStringList{QStringLiteral("Удалить из текущего списка 1 мост?|Удаление мостов из списка")} << false
            << true;
        // Both questions of the deletion from the database begin with this warning and share the
        // caption, so they are put together from the same pieces.
        const QString warning = QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ");
        const QString caption = QStringLiteral("|Удаление мостов из базы данных");
        QTest::newRow("Shift+Ctrl: from the database")
            << true << true
            << QStringList{warning + QStringLiteral("из базы данных отмеченные в списке мосты?") + caption,
                           warning + QStringLiteral("из базы данных 1 мост?") + caption}
            << false << false;
    }
    void removePlanBridges()
    {
        QFETCH(bool, marked);
        QFETCH(bool, shiftCtrl);
        QFETCH(QStringList, asked);
        QFETCH(bool, inList);
        QFETCH(bool, inDatabase);
        const QList<qint32> bridges = SomeBridges(2);
        const qint32 plan = MakePlan(QStringLiteral("Удаляемые"), 2030, bridges);
        TPass_Any *folder = PlansFolder();
        QVERIFY(folder);
        // The folder's child nodes are made when it is opened, so FindChild could not find the
        // plan before this.
        folder->ExpandNode();
        QTreeWidgetItem *node = folder->FindChild(plan);
        QVERIFY(node);
        Main()->Tree->setCurrentItem(node);
        // Carries out the change of view at once. Without it the switch would still be pending
        // when GetViewKind() is checked.
        Main()->ApplyPendingChange();
        QCOMPARE(int(Main()->GetViewKind()), int(lcRepairPlan));
        Form()->ShowPlanBridges(plan);
        // The second bridge becomes the current row, and it is the one whose rows are looked up at
        // the end.
        QVERIFY(Form()->QueryList->Locate(QStringLiteral("Bridge"), bridges.at(1)));
        if (marked)
            Form()->DBGridListForRepPlan->SetCurrentRowMarked(true);
        // The key is pressed and left down, since the deletion is chosen by the keys held while
        // the command runs.
        if (shiftCtrl)
            QTest::keyPress(Form()->DBGridListForRepPlan, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
        // Releases the key on every way out. A failed QCOMPARE returns early, and a key still held
        // would turn the removals of later tests into deletions from the database.
        const auto release = qScopeGuard([&] {
            if (shiftCtrl)
                QTest::keyRelease(Form()->DBGridListForRepPlan, Qt::Key_Control);
        });
        m_asked.clear();
        // A command that stops without doing its work may end with EAbort. That is no failure
        // here; the questions and the tables below decide.
        try {
            Form()->DeleteBridgesClick();
        } catch (const EAbort &) {
        }
        QCOMPARE(m_asked, asked);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_Bridge = ?"),
                       {plan, bridges.at(1)})
                     .toInt(),
                 inList ? 1 : 0);
        // The row in Bridge tells the two removals apart: it stays when the bridge only leaves the
        // list and goes with Shift+Ctrl.
        QCOMPARE(!Value(QStringLiteral("SELECT 1 FROM Bridge WHERE Brd_No = ?"), {bridges.at(1)}).isNull(), inDatabase);
        // The grid's query has to follow the change too: of the plan's two bridges one is left
        // after a removal.
        QCOMPARE(Form()->QueryList->RecordCount(), inList ? 2 : 1);
    }

    // A long evaluation lets another copy's write in between its groups of results, and still writes every row.
    void otherCopyWritesDuringARun()
    {
        // With the pause of 4 ms set below, a thousand bridges take at least four seconds.
        constexpr int Count = 1000;
        const qint32 plan = MakePlan(QStringLiteral("Тысяча"), CurrentYearLimits().CurrentYear + 1, {});
        const qint32 list =
            Value(QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 3 AND Lst_Object = ?"), {plan})
                .toInt();
        // The list items are made in one statement: the recursion starts at 100001 and adds one
        // while the number is below 101000, so the last is 101000 and there are exactly Count
        // rows.
        Db()->ExecSQL(QStringLiteral("WITH RECURSIVE N(b) AS (SELECT 100001 UNION ALL SELECT b + 1 FROM N WHERE b < ?) "
                                     "INSERT INTO BrdLItem (List, Bridge) SELECT ?, b FROM N"),
                      {100000 + Count, list});
        // State 1 is what a protocol row has before its evaluation, so the state 3 counted at the
        // end can come only from this run.
        Db()->ExecSQL(QStringLiteral("INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState) "
                                     "SELECT ?, Bridge, 1 FROM BrdLItem WHERE List = ?"),
                      {plan, list});
        QList<qint32> bridges;
        for (int i = 1; i <= Count; ++i)
            bridges << 100000 + i;
        TOtherCopyProcess other;
        // The second process gets a home directory of its own but the same database, so the two
        // meet only in the data.
        QVERIFY(StartOtherCopy(other, QStringLiteral("write"), m_home->filePath(QStringLiteral("other")), m_demo));
        TFakeWear wear;
        // Each bridge takes a while, so that the run lasts longer than the other copy's busy timeout.
        wear.Pause = 4;
        QString answer;
        EvaluatePlanList(
            Db(), plan, bridges, CurrentYearLimits().CurrentYear + 1, wear, [](const QVariant &) { return 185000.0; },
            [&](const TPlanRunCounters &done) {
                // The word is sent only after 20 bridges, so the other copy's write is sure to
                // start while the run is under way.
                if (done.Calculated == 20)
                    other.write("go\n");
                // A wait of 0 ms only looks whether something has arrived, so the run is not held
                // up. The answer is taken once, when a whole line is there.
                if (answer.isEmpty() && other.waitForReadyRead(0) && other.canReadLine())
                    answer = QString::fromUtf8(other.readLine().trimmed());
                return true;
            });
        // The answer is read only inside the progress callback. It would still be empty if the
        // other copy had managed to write only after the run ended.
        QCOMPARE(answer, QStringLiteral("written"));
        QCOMPARE(
            Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_ProtocolState = 3"), {plan})
                .toInt(),
            Count);
        // The other copy's own change must also survive the run: its State row still holds the
        // saved value.
        QCOMPARE(Value(QStringLiteral("SELECT St_Estimation FROM State WHERE St_Bridge = ?"), {SomeBridges(1).at(0)})
                     .toString(),
                 QStringLiteral("3"));
    }

    // A name change renames the owned list and keeps the protocol; a planning year change resets it.
    void nameKeepsYearResets()
    {
        const QList<qint32> bridges = SomeBridges(2);
        const qint32 plan = MakePlan(QStringLiteral("План А"), 2030, bridges);
        // Each of the two line break characters becomes one space, which explains the two spaces
        // in the expected list name.
        EditPlan(plan, "RP_Name", QStringLiteral("План\r\nБ"));
        QCOMPARE(
            Value(QStringLiteral("SELECT Lst_Name FROM BrdList WHERE Lst_ObjectType = 3 AND Lst_Object = ?"), {plan})
                .toString(),
            QStringLiteral("К плану План  Б"));
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_ProtocolState = 3 "
                                      "AND RPP_Money = 10"),
                       {plan})
                     .toInt(),
                 2);
        // The reset keeps the rows: both bridges still have one, back in state 1 with the money
        // and the total emptied.
        EditPlan(plan, "RP_EvalYear", 2031);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_ProtocolState = 1 "
                                      "AND RPP_Money IS NULL AND RPP_TotalScore IS NULL"),
                       {plan})
                     .toInt(),
                 2);
    }

    // A failure inside the create, the rename, the reset or the deletion leaves every table as it was.
    void failuresChangeNoTable_data()
    {
        // The column holds the event and the table, which are put into the CREATE TRIGGER text
        // below.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("operation"); // 0 create, 1 rename, 2 reset, 3 delete
        QTest::newRow("create: the list fails") << QStringLiteral("BEFORE INSERT ON BrdList") << 0;
        QTest::newRow("rename: the list fails") << QStringLiteral("BEFORE UPDATE ON BrdList") << 1;
        QTest::newRow("reset: the protocol fails") << QStringLiteral("BEFORE UPDATE ON RPlanPrt") << 2;
        // The deletion is made to fail at two different tables, the plan's own and the list
        // items', so that either failure has to take back whatever was deleted before it.
        QTest::newRow("delete: the plan row fails") << QStringLiteral("BEFORE DELETE ON RepPlan") << 3;
        QTest::newRow("delete: the list items fail") << QStringLiteral("BEFORE DELETE ON BrdLItem") << 3;
    }
    void failuresChangeNoTable()
    {
        QFETCH(QString, trigger);
        QFETCH(int, operation);
        const qint32 plan = MakePlan(QStringLiteral("Неизменный"), 2030, SomeBridges(2));
        // ABORT in SQLite undoes only the statement that failed and leaves earlier ones of the
        // transaction standing. Unchanged tables therefore show that the program rolled the whole
        // operation back. The trigger is made after MakePlan, whose own inserts it could stop.
        Db()->ExecSQL(
            QStringLiteral("CREATE TRIGGER Injected %1 BEGIN SELECT RAISE(ABORT, 'injected'); END").arg(trigger));
        const QString before = TablesText();
        TTable *table = Form()->TblRepPlan;
        table->Refresh();
        switch (operation) {
        case 0:
            QVERIFY(Fails([table] {
                table->Insert();
                table->FieldByName(QStringLiteral("RP_Name"))->SetAsString(QStringLiteral("Новый"));
                table->FieldByName(QStringLiteral("RP_EvalYear"))->SetAsInteger(2030);
                table->Post();
            }));
            // After the failed save the table is still inserting, so the user's entries are kept
            // for another try.
            QCOMPARE(table->State(), dsInsert);
            break;
        case 1:
            QVERIFY(Fails([this, plan] { EditPlan(plan, "RP_Name", QStringLiteral("Другое")); }));
            break;
        case 2:
            QVERIFY(Fails([this, plan] { EditPlan(plan, "RP_EvalYear", 2040); }));
            break;
        default:
            // This case calls the store function directly and does not edit through the form's
            // table.
            QVERIFY(Fails([plan] { DeletePlans(Db(), {plan}); }));
            break;
        }
        // A failed save leaves the record in edit or insert state. It is cancelled before the
        // comparison, with an answerer that says Yes to a question about dropping the changes.
        if (table->State() != dsBrowse) {
            SetMessageBoxAnswerer([](const QString &, const QString &, unsigned) { return int(IDYES); });
            table->Cancel();
        }
        QCOMPARE(TablesText(), before);
    }

    // Deleting plans takes their protocols, lists and list items.
    void deletesPlansWhole()
    {
        const qint32 plan = MakePlan(QStringLiteral("Удаляемый"), 2030, SomeBridges(2));
        // The kept plan holds the first bridge of the deleted one. A deletion that went by bridge
        // and not by plan would take its protocol row too, and the last check would find 0.
        const qint32 kept = MakePlan(QStringLiteral("Оставшийся"), 2030, SomeBridges(1));
        DeletePlans(Db(), {plan});
        QVERIFY(Value(QStringLiteral("SELECT 1 FROM RepPlan WHERE RP_No = ?"), {plan}).isNull());
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ?"), {plan}).toInt(), 0);
        QCOMPARE(
            Value(QStringLiteral("SELECT COUNT(*) FROM BrdList WHERE Lst_ObjectType = 3 AND Lst_Object = ?"), {plan})
                .toInt(),
            0);
        // The deleted list's number can no longer be looked up, so the check searches the whole
        // table for items whose list is gone.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List NOT IN (SELECT Lst_No FROM BrdList)"))
                     .toInt(),
                 0);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ?"), {kept}).toInt(), 1);
    }

    // A planning year equal to the wear module's current year is accepted, one less refused with the message;
    // an accepted run write-locks the protocol until its end.
    void planningYearRule_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the current year") << 0 << true;
        QTest::newRow("a year later") << 1 << true;
        QTest::newRow("a year before") << -1 << false;
    }
    void planningYearRule()
    {
        QFETCH(int, offset);
        QFETCH(bool, accepted);
        const int current = CurrentYearLimits().CurrentYear;
        const QList<qint32> bridges = SomeBridges(1);
        const qint32 plan = MakePlan(QStringLiteral("Годовой"), current + offset, bridges);
        TTable *table = Form()->TblRepPlan;
        table->Refresh();
        QVERIFY(table->Locate(QStringLiteral("RP_No"), plan));
        m_asked.clear();
        // StartEvaluation checks the year, tells the user when it refuses, and returns whether the
        // run has begun.
        QCOMPARE(Form()->StartEvaluation(bridges), accepted);
        if (accepted) {
            QVERIFY(Db()->TableLocked(QStringLiteral("RPlanPrt")));
            // A run that was accepted keeps its lock until this call, so each accepted
            // StartEvaluation needs one.
            Form()->EndEvaluation(-1);
            QVERIFY(!Db()->TableLocked(QStringLiteral("RPlanPrt")));
            QVERIFY(m_asked.isEmpty());
        } else {
            QCOMPARE(m_asked,
                     QStringList{QStringLiteral("Год планирования должен быть больше или равен %1.|Расчет не выполнен")
                                     .arg(current)});
        }
        // Without bridges no run begins, whatever the planning year is.
        QCOMPARE(Form()->StartEvaluation({}), false);
    }

    // The plans and the plan's bridges can be marked; a run refused for its year leaves the dialog ready to start.
    void refusedRunCanStartAgain()
    {
        // The grids as the plans' view makes them when first shown.
        Form()->EnsureViews();
        QVERIFY(Form()->DBGridRepairPlan->MultiSelect());
        QVERIFY(Form()->DBGridListForRepPlan->MultiSelect());
        const int current = CurrentYearLimits().CurrentYear;
        const qint32 plan = MakePlan(QStringLiteral("Прошлогодний"), current - 1, SomeBridges(2));
        TTable *table = Form()->TblRepPlan;
        table->Refresh();
        QVERIFY(table->Locate(QStringLiteral("RP_No"), plan));
        Form()->ShowPlanBridges(plan);
        // The dialog evaluates the marked bridges, so they are marked before it is opened.
        Form()->DBGridListForRepPlan->MarkAll();
        QCOMPARE(Form()->MarkedBridges().size(), 2);
        // The dialog takes the plan from the form's current record, which is why the table was
        // moved to the plan first; the title shows that plan's year.
        TFormEvalRepairPlan dialog(Form());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Планирование ремонта на %1 год").arg(current - 1));
        dialog.BtnStartClick();
        QVERIFY(dialog.BtnStart->isEnabled());
        QVERIFY(!dialog.Running());
        // MakePlan put both rows in state 3. Finding them so again shows that the refused run did
        // not reset them before it checked the year.
        QCOMPARE(
            Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_ProtocolState = 3"), {plan})
                .toInt(),
            2);
        QVERIFY(!Db()->TableLocked(QStringLiteral("RPlanPrt")));
    }

    // A full disk stops the run with a Russian message: the dialog ends its progress and says what was and was not
    // stored, and the protocol keeps what it had.
    void runOnAFullDisk()
    {
        // Next year's plan passes the year rule, so the full disk is the only thing that can stop
        // this run.
        const qint32 plan =
            MakePlan(QStringLiteral("На полном диске"), CurrentYearLimits().CurrentYear + 1, SomeBridges(3));
        Form()->EnsureViews();
        TTable *table = Form()->TblRepPlan;
        table->Refresh();
        QVERIFY(table->Locate(QStringLiteral("RP_No"), plan));
        Form()->RefreshPlans(false, plan);
        Form()->ShowPlanBridges(plan);
        Form()->DBGridListForRepPlan->MarkAll();
        QCOMPARE(Form()->MarkedBridges().size(), 3);
        const QString before = TablesText();
        TFormEvalRepairPlan dialog(Form());
        m_asked.clear();
        // The disk is full only during the click. The checks and the closing of the program work
        // with an ordinary disk again.
        ProgramDisk().SetFull(true);
        dialog.BtnStart->click();
        ProgramDisk().SetFull(false);
        // One box and no more: the error must not be reported once by the run and again by the
        // dialog. On a failure the output shows the boxes together with the dialog's title.
        QVERIFY2(m_asked.size() == 1, qPrintable(m_asked.join(u'\n') + dialog.LabelTitle->text()));
        QVERIFY2(m_asked.first().startsWith(DbErrorText(TDbErrorKind::DiskFull)), qPrintable(m_asked.first()));
        QVERIFY(dialog.ProgressBar->isHidden());
        // Only the beginning and the end of the title are compared. How many bridges were
        // calculated before the first write failed is left open, as this can differ from the
        // number stored.
        const QString title = dialog.LabelTitle->text();
        QVERIFY2(title.startsWith(QStringLiteral("Расчет прерван из-за ошибки: рассчитано сооружений ")),
                 qPrintable(title));
        QVERIFY2(title.endsWith(QStringLiteral(" из 3. Результаты, записанные в базу данных до ошибки, сохранены; у "
                                               "остальных сооружений остались прежние результаты.")),
                 qPrintable(title));
        // No group of results could be written, so the earlier ones from MakePlan are all still
        // there.
        QCOMPARE(TablesText(), before);
        QVERIFY(!dialog.Running());
        // A transaction or a lock left over after the error would block the next run, so both must
        // be gone.
        QVERIFY(!Db()->InTransaction());
        QVERIFY(!Db()->TableLocked(QStringLiteral("RPlanPrt")));
    }

    // The run writes every bridge's protocol row; a failing bridge ends it with the rows before it kept, and the
    // in-memory current year is the one before the run either way.
    void runWritesTheProtocol()
    {
        const short year = CurrentYearLimits().CurrentYear;
        const QList<qint32> bridges = SomeBridges(3);
        const qint32 plan = MakePlan(QStringLiteral("Расчетный"), year + 1, bridges);
        // The rows start without results, so a row in state 3 with money afterwards was written by
        // this run and not by MakePlan.
        Db()->ExecSQL(QStringLiteral("UPDATE RPlanPrt SET RPP_ProtocolState = 1, RPP_Money = NULL WHERE RPP_RPNo = ?"),
                      {plan});
        Form()->ShowPlanBridges(plan);
        TFakeWear wear;
        // The last of the three bridges fails, so there are two finished rows before it that have
        // to be kept.
        wear.FailingBridge = bridges.at(2);
        QVERIFY(Fails(
            [&] { EvaluatePlanList(Db(), plan, bridges, year + 1, wear, [](const QVariant &) { return 185000.0; }); }));
        // The run failed with an exception, and the year it had changed must be set back on that
        // way out as well.
        QCOMPARE(CurrentYearLimits().CurrentYear, year);
        // Three entries for two stored rows: the fake wear notes the year before it throws.
        QCOMPARE(wear.YearsSeen, (QList<int>{year + 1, year + 1, year + 1}));
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_ProtocolState = 3 "
                                      "AND RPP_Money IS NOT NULL AND RPP_Speed = 60"),
                       {plan})
                     .toInt(),
                 2);
        // The failing bridge keeps the state it had before the run, so it does not pass for
        // evaluated.
        QCOMPARE(Value(QStringLiteral("SELECT RPP_ProtocolState FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_Bridge = ?"),
                       {plan, bridges.at(2)})
                     .toInt(),
                 1);
        QVERIFY(!Db()->InTransaction());
    }

    // The demonstration plan holds what the program's own evaluation gives for its fixed planning year: a fresh
    // run over its bridges changes no stored figure. Its bridges are named with their obstacles.
    void demonstrationPlanIsTheProgramsResult()
    {
        // Every column of the plan's protocol rows as text, in bridge order. It is read before the
        // columns are emptied and again after the run.
        const auto protocol = [] {
            QStringList rows;
            for (const QVariantList &row : Db()->SelectRows(QStringLiteral("SELECT * FROM RPlanPrt WHERE RPP_RPNo = 1 "
                                                                           "ORDER BY RPP_Bridge"))) {
                QStringList cells;
                for (const QVariant &cell : row)
                    cells << cell.toString();
                rows << cells.join(u'|');
            }
            return rows.join(u'\n');
        };
        // The year passed to the run below has to be the one stored with the plan. This check
        // fails first if the demonstration data gets another year.
        QCOMPARE(Value(QStringLiteral("SELECT RP_EvalYear FROM RepPlan WHERE RP_No = 1")).toInt(), 2027);
        const QString stored = protocol();
        Form()->ShowPlanBridges(1);
        QVERIFY(Form()->QueryList->Locate(QStringLiteral("Bridge"), 1));
        QCOMPARE(Form()->QueryList->FieldByName(QStringLiteral("Cm_Name"))->AsString(),
                 QStringLiteral("Мост ч/з р. Вязьма Лесная"));
        QList<qint32> bridges;
        for (const QVariantList &row :
             Db()->SelectRows(QStringLiteral("SELECT RPP_Bridge FROM RPlanPrt WHERE RPP_RPNo = 1 ORDER BY 1")))
            bridges << row.at(0).toInt();
        QCOMPARE(bridges.size(), 6);
        // The results are emptied first. Otherwise a run that wrote nothing would leave the old
        // figures and pass the comparison.
        Db()->ExecSQL(QStringLiteral("UPDATE RPlanPrt SET RPP_ProtocolState = 1, RPP_Money = NULL, RPP_Damage = NULL, "
                                     "RPP_TotalScore = NULL WHERE RPP_RPNo = 1"));
        // The program's own wear and building prices, as the evaluation dialog runs them.
        const std::unique_ptr<IPlanWear> wear = CreatePlanWear();
        // The other tests give a fixed price of 185000; here the building price is looked up by
        // its number in the bridge module, because the stored figures rest on the real prices.
        const TPlanRunCounters counters = EvaluatePlanList(Db(), 1, bridges, 2027, *wear, [](const QVariant &priceNo) {
            return FormBridge()->Module->GetBuildPrice(priceNo.toInt());
        });
        QCOMPARE(counters.Calculated, 6);
        QCOMPARE(protocol(), stored);
    }

    // The run goes in the asked order, each bridge once; a bridge not on the plan's list is left out.
    void runGoesInTheAskedOrder()
    {
        const QList<qint32> bridges = SomeBridges(4);
        QCOMPARE(bridges.size(), 4);
        // Only the first three bridges go on the plan's list; the fourth is asked for below
        // without being on it.
        const qint32 plan =
            MakePlan(QStringLiteral("По порядку"), CurrentYearLimits().CurrentYear + 1, bridges.mid(0, 3));
        TFakeWear wear;
        const TPlanRunCounters counters =
            EvaluatePlanList(Db(), plan, {bridges.at(2), bridges.at(0), bridges.at(3), bridges.at(2), bridges.at(1)},
                             CurrentYearLimits().CurrentYear + 1, wear, [](const QVariant &) { return 185000.0; });
        // Traced by index: asked for are 2, 0, 3, 2, 1. Bridge 3 is not on the list and the second
        // 2 is a repeat, so 2, 0, 1 remain and three are calculated. Sorting by number would give
        // 0, 1, 2 and fail here.
        QCOMPARE(wear.BridgesSeen, (QList<qint32>{bridges.at(2), bridges.at(0), bridges.at(1)}));
        QCOMPARE(counters.Calculated, 3);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_Speed = 60"), {plan})
                     .toInt(),
                 3);
        QVERIFY(!Db()->InTransaction());
    }

    // While another copy evaluates a plan, this copy's evaluation of it is refused with the locked message, changes
    // no row and leaves the dialog ready to start; killing that copy frees the protocol for this one's run.
    void otherCopyEvaluating()
    {
        const QList<qint32> bridges = SomeBridges(2);
        const qint32 plan = MakePlan(QStringLiteral("Общий"), CurrentYearLimits().CurrentYear + 1, bridges);
        // The rows are put back to state 1, so the last check can tell by the state whether this
        // copy's run was carried out.
        Db()->ExecSQL(QStringLiteral("UPDATE RPlanPrt SET RPP_ProtocolState = 1, RPP_Money = NULL, "
                                     "RPP_TotalScore = NULL WHERE RPP_RPNo = ?"),
                      {plan});
        TOtherCopyProcess other;
        // The task text is taken apart again in RunOtherCopy. The checks below need the other copy
        // to hold its lock by the time this call returns.
        QVERIFY(StartOtherCopy(other, QStringLiteral("evaluate %1").arg(plan),
                               m_home->filePath(QStringLiteral("other")), m_demo));
        Form()->EnsureViews();
        TTable *table = Form()->TblRepPlan;
        table->Refresh();
        QVERIFY(table->Locate(QStringLiteral("RP_No"), plan));
        Form()->RefreshPlans(false, plan);
        Form()->ShowPlanBridges(plan);
        Form()->DBGridListForRepPlan->MarkAll();
        // Taken after the other copy has begun, so the comparisons below cover only what this copy
        // does.
        const QString before = TablesText();
        TFormEvalRepairPlan dialog(Form());
        m_asked.clear();
        dialog.BtnStart->click();
        QCOMPARE(m_asked.size(), 1);
        // The refusal names the plan, not its protocol table.
        QVERIFY2(m_asked.first().startsWith(DbErrorText(TDbErrorKind::FileLocked))
                     && m_asked.first().contains(QStringLiteral("План ремонта \"Общий\""))
                     && !m_asked.first().contains(QStringLiteral("RPlanPrt")),
                 qPrintable(m_asked.first()));
        QCOMPARE(TablesText(), before);
        // The other copy still holds the protocol at this moment, so TableLocked tells only of a
        // lock held by this copy's own connection.
        QVERIFY(!Db()->TableLocked(QStringLiteral("RPlanPrt")));
        QVERIFY(dialog.BtnStart->isEnabled());
        QVERIFY(dialog.BtnOptions->isEnabled());
        QVERIFY(!dialog.Running());
        // A new planning year, which would reset the protocol, waits for that run too.
        QVERIFY(Fails([this, plan] { EditPlan(plan, "RP_EvalYear", CurrentYearLimits().CurrentYear + 2); }));
        // The refused save leaves the record in edit state. It is dropped without a question, so
        // the box list stays as it is.
        if (table->State() != dsBrowse)
            CancelWithoutPrompt(table);
        QCOMPARE(TablesText(), before);

        // The process is killed and not asked to close, so it cannot give up its lock itself; the
        // lock has to go with the process.
        other.kill();
        QVERIFY(other.waitForFinished(60000));
        Form()->DBGridListForRepPlan->MarkAll();
        m_asked.clear();
        // The same dialog is used again: after the refusal it must be able to run without being
        // reopened.
        dialog.BtnStart->click();
        QCOMPARE(m_asked, QStringList());
        // No row is left in state 1, so this copy's run reached both bridges.
        QCOMPARE(
            Value(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_ProtocolState = 1"), {plan})
                .toInt(),
            0);
        QVERIFY(!Db()->TableLocked(QStringLiteral("RPlanPrt")));
    }

    // While another copy evaluates a plan, the plan's list takes no bridge in or out here and the plan is not
    // deleted: the refusals name the plan, not its protocol table, and change no row.
    void otherCopyHoldsThePlanList()
    {
        const QList<qint32> bridges = SomeBridges(2);
        const qint32 plan = MakePlan(QStringLiteral("Общий"), CurrentYearLimits().CurrentYear + 1, bridges);
        TOtherCopyProcess other;
        QVERIFY(StartOtherCopy(other, QStringLiteral("evaluate %1").arg(plan),
                               m_home->filePath(QStringLiteral("other")), m_demo));
        const QString before = TablesText();
        const qint32 list =
            Value(QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 3 AND Lst_Object = ?"), {plan})
                .toInt();
        // The highest bridge number. The plan holds the two lowest from SomeBridges, so this
        // bridge is not yet on its list and adding it would be a real change.
        const qint32 outside = Value(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        // The three ways to change the plan's list or the plan are tried one after another under
        // the same lock. Each must be refused with the same kind of message.
        for (const std::function<void()> &change : std::initializer_list<std::function<void()>>{
                 [&] { Main()->AddBridgeToList(list, outside, plan, 3); },
                 [&] { Main()->RemoveBridgesFromList(list, 3, {bridges.at(0)}, plan); },
                 [&] {
                     DeletePlans(Db(), {plan});
                 }}) {
            QString message;
            // The message starts empty. A change that goes through leaves it so, and the check for
            // the plan's name then fails.
            try {
                change();
            } catch (const EDatabaseError &e) {
                message = e.Message();
            }
            QVERIFY2(message.contains(QStringLiteral("План ремонта \"Общий\"")) && !message.contains(u"RPlanPrt"),
                     qPrintable(message));
        }
        QCOMPARE(TablesText(), before);
    }

    // On a plan the Edit menu holds the editor's commands on the page "План" and the bridge commands on the page
    // "Список мостов", each with its help; the page "План" has its properties and the F11 and F12 keys; both
    // state columns draw the states' pictures and the numbers are shown by their masks.
    void planPagesMenus()
    {
        const QList<qint32> bridges = SomeBridges(2);
        const qint32 plan = MakePlan(QStringLiteral("Меню"), 2030, bridges);
        // The two values are chosen for their masks: 14800 needs its thousands divided, and 25.1
        // needs a second decimal.
        Db()->ExecSQL(QStringLiteral("UPDATE RPlanPrt SET RPP_Money = 14800, RPP_Damage = 25.1 WHERE RPP_RPNo = ?"),
                      {plan});
        TPass_Any *folder = PlansFolder();
        QVERIFY(folder);
        folder->ExpandNode();
        QTreeWidgetItem *node = folder->FindChild(plan);
        QVERIFY(node);
        Main()->Tree->setCurrentItem(node);
        Main()->ApplyPendingChange();
        QCOMPARE(int(Main()->GetViewKind()), int(lcRepairPlan));
        TFormRepairPlan *form = Form();
        // Separators are left out, so only the commands and their order are compared.
        const auto actions = [](QMenu *menu) {
            QList<QAction *> list;
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    list << action;
            return list;
        };
        form->PageRepairPlan->setCurrentWidget(form->TabPlan);
        QMenu *edit = Main()->MenuEdit();
        // The lists hold pointers, so the Edit menu has to show the very same actions as the
        // editor's popup menu, not others with equal texts.
        QCOMPARE(actions(edit), actions(Main()->PopupAnyInpEdit()));
        QVERIFY(edit->menuAction()->isEnabled());
        QCOMPARE(edit->menuAction()->property("HelpContext").toInt(), 1012);
        QCOMPARE(Main()->MenuForm()->menuAction()->property("HelpContext").toInt(), 1021);
        QVERIFY(Main()->MenuForm()->actions().contains(form->ActProperty));
        QCOMPARE(form->ActProperty->text(), QStringLiteral("Сво&йства..."));
        QCOMPARE(form->ActFormEdit->shortcut(), QKeySequence(Qt::Key_F12));
        QCOMPARE(form->ActFormCheck->shortcut(), QKeySequence(Qt::Key_F11));
        // The two keys are added to the page itself and not to the form menu, so they are visible
        // actions of the page "План" without being menu commands.
        for (QAction *key : {form->ActFormEdit, form->ActFormCheck}) {
            QVERIFY(key->isVisible());
            QVERIFY(form->TabPlan->actions().contains(key));
            QVERIFY(!Main()->MenuForm()->actions().contains(key));
        }

        form->PageRepairPlan->setCurrentWidget(form->TabBridges);
        // The same menu object is checked again: its contents, its help and its hint have to
        // change with the page.
        QCOMPARE(actions(edit), actions(Main()->PopupAnyListBridgeEdit()));
        QCOMPARE(edit->menuAction()->statusTip(), QStringLiteral("Команды перемещения мостов"));
        QCOMPARE(edit->menuAction()->property("HelpContext").toInt(), 1014);
        QVERIFY(Main()->MenuForm()->actions().contains(form->ActEvaluate));

        for (TDBGridEh *grid : {form->DBGridRepairPlan, form->DBGridListForRepPlan}) {
            // The state column is recognised by its image list and not by its position, which
            // differs between the grids.
            TColumnEh *state = nullptr;
            for (int i = 0; i < grid->ColumnCount(); ++i)
                if (grid->Column(i)->ImageList)
                    state = grid->Column(i);
            QVERIFY(state);
            QCOMPARE(state->ImageList, form->ImageRepPlanState);
            // The bridge list's pictures stand in its picture column, which the settings place and size.
            const bool pictures = GetConfig()->ShowPicture();
            QCOMPARE(state->Width(), grid == form->DBGridRepairPlan ? 20 : pictures ? 28 : 1);
            QCOMPARE(state->ImageList->Count(), 5);
        }
        // The list may be filled only after the page has been shown, so the check is repeated
        // until the rows are there or the time runs out.
        QTRY_COMPARE(form->QueryList->RecordCount(), 2);
        // The thousands are divided by a no-break space, U+00A0. An ordinary space in the expected
        // text would not match.
        const QString nbsp(QChar(0x00A0));
        QCOMPARE(form->QueryList->FieldByName(QStringLiteral("RPP_Money"))->DisplayText(),
                 QStringLiteral("14") + nbsp + QStringLiteral("800"));
        QCOMPARE(form->QueryList->FieldByName(QStringLiteral("RPP_Damage"))->DisplayText(), QStringLiteral("25,10"));
    }

    // Every column title of both grids sorts its list, and the sort stays after the database opens again.
    void sortsByEveryTitle()
    {
        const qint32 plan = MakePlan(QStringLiteral("Сортируемый"), 2030, SomeBridges(3));
        TFormRepairPlan *form = Form();
        form->EnsureViews();
        form->RefreshPlans(false, plan);
        // The demonstration plan and the new one: sorting fewer than two rows would show nothing.
        QVERIFY(form->QueryRepairPlan->RecordCount() >= 2);
        form->ShowPlanBridges(plan);
        QCOMPARE(form->QueryList->RecordCount(), 3);
        for (TDBGridEh *grid : {form->DBGridRepairPlan, form->DBGridListForRepPlan}) {
            for (int i = 0; i < grid->ColumnCount(); ++i) {
                // Each title is clicked twice, so that the column is sorted in both directions.
                for (int click = 0; click < 2; ++click) {
                    QString failure;
                    try {
                        // A title whose column cannot be used for sorting would throw here. The
                        // text is kept so that the failure names the column.
                        form->DBGridEHTitleBtnClick(grid, i, grid->Column(i));
                    } catch (const std::exception &e) {
                        failure = ExceptionMessage(e);
                    }
                    QVERIFY2(failure.isEmpty(), qPrintable(grid->Column(i)->FieldName() + u' ' + failure));
                    QVERIFY(grid->DataSet()->Active());
                }
            }
        }
        form->DBGridEHTitleBtnClick(form->DBGridRepairPlan, 1, form->DBGridRepairPlan->Column(1));
        // The form is told of the closing and the opening directly, without the program really
        // changing its database.
        form->DatabaseClosed();
        form->DatabaseOpened();
        form->RefreshPlans(false, plan);
        QVERIFY(form->QueryRepairPlan->Active());
        QCOMPARE(form->QueryRepairPlan->FieldByName(QStringLiteral("RP_No"))->AsInteger(), plan);
    }

    // The form's widgets wait for the first show of its level, unless a stored sort of its grid orders the plans:
    // then the start makes them with the database, and the plans (the tree's too) come in that order.
    void viewsWaitForTheirLevel_data()
    {
        QTest::addColumn<bool>("storedSort");
        QTest::newRow("no stored sort") << false;
        QTest::newRow("names sorted down") << true;
    }
    void viewsWaitForTheirLevel()
    {
        QFETCH(bool, storedSort);
        // These names are meant for the two ends of the alphabet, so the first and the last plan
        // differ even beside the demonstration plan. The expected names are still read from the
        // table.
        MakePlan(QStringLiteral("Ааа первый"), 2030, {});
        MakePlan(QStringLiteral("Яяя последний"), 2030, {});
        const QString first = Value(QStringLiteral("SELECT MIN(RP_Name) FROM RepPlan")).toString();
        const QString last = Value(QStringLiteral("SELECT MAX(RP_Name) FROM RepPlan")).toString();
        const int count = Value(QStringLiteral("SELECT COUNT(*) FROM RepPlan")).toInt();
        // The program has started, but the plans' level was not shown yet, so the grid does not
        // even exist.
        QVERIFY(!Form()->ViewsBuilt());
        QVERIFY(!Form()->DBGridRepairPlan);
        if (storedSort) {
            // Showing the plans' folder builds the grid, which is needed before its titles can be
            // clicked.
            Main()->Tree->setCurrentItem(PlansFolder()->Node());
            Main()->ApplyPendingChange();
            TDBGridEh *grid = Form()->DBGridRepairPlan;
            // The first click sorts the names up, the second down, and the second order is the one
            // to be stored.
            for (int click = 0; click < 2; ++click)
                Form()->DBGridEHTitleBtnClick(grid, 1, grid->Column(1));
            // The old program is ended explicitly, because the assignment on the next line creates
            // the new run before it destroys the old one. The home directory stays, so the second
            // start finds the stored sort.
            m_run->Finish();
            m_run = std::make_unique<TVelmarodRun>();
            QVERIFY(m_run->Start());
            QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
        }
        // Taken only now: after a restart this is the new program's form.
        TFormRepairPlan *form = Form();
        QCOMPARE(form->ViewsBuilt(), storedSort);
        TPass_Any *folder = PlansFolder();
        QVERIFY(folder);
        folder->ExpandNode();
        QCOMPARE(folder->Node()->childCount(), count);
        // The tree has to follow the grid's stored order, although the grid itself has not been
        // shown in this run.
        QCOMPARE(folder->Node()->child(0)->text(0), storedSort ? last : first);

        Main()->Tree->setCurrentItem(folder->Node());
        Main()->ApplyPendingChange();
        QCOMPARE(int(Main()->GetViewKind()), int(lcRepairPlans));
        QVERIFY(form->ViewsBuilt());
        TDBGridEh *grid = form->DBGridRepairPlan;
        QVERIFY(!grid->isHidden());
        QCOMPARE(grid->DataSet(), form->QueryRepairPlan);
        QCOMPARE(grid->Column(1)->FieldName(), QStringLiteral("RP_Name"));
        // The marker smUpEh is the one that goes with names sorted down here.
        QCOMPARE(int(grid->Column(1)->Title.SortMarker), int(storedSort ? smUpEh : smNoneEh));
        QCOMPARE(form->QueryRepairPlan->RecordCount(), count);
        form->DataSetFirst->trigger();
        QCOMPARE(form->QueryRepairPlan->FieldByName(QStringLiteral("RP_Name"))->AsString(), storedSort ? last : first);
        // The counter shows the record's number and, in brackets, the number of plans.
        QCOMPARE(form->DBTextNums->text(), QStringLiteral("1 (%1)").arg(count));

        // The plan's page edits the plan record under the field titles (the table read the plans made here).
        form->TblRepPlan->Refresh();
        Main()->Tree->setCurrentItem(folder->Node()->child(0));
        Main()->ApplyPendingChange();
        QCOMPARE(int(Main()->GetViewKind()), int(lcRepairPlan));
        QVERIFY(form->DBInpRepairPlan->LineCount() > 0);
        QVERIFY(!form->DBInpRepairPlan->CurrentLineCaption().isEmpty());
        QCOMPARE(form->TblRepPlan->FieldByName(QStringLiteral("RP_Name"))->AsString(), storedSort ? last : first);
    }

    // On the plans the tool panel's record buttons move through the plans, its counter following.
    void plansRecordButtons()
    {
        MakePlan(QStringLiteral("Первый для перехода"), 2030, {});
        MakePlan(QStringLiteral("Второй для перехода"), 2030, {});
        TPass_Any *folder = PlansFolder();
        QVERIFY(folder);
        Main()->Tree->setCurrentItem(folder->Node());
        Main()->ApplyPendingChange();
        QCOMPARE(int(Main()->GetViewKind()), int(lcRepairPlans));
        TFormRepairPlan *form = Form();
        const int count = form->QueryRepairPlan->RecordCount();
        // The two plans made here and the demonstration plan, so that the first, the second and
        // the last record are different ones.
        QVERIFY(count >= 3);
        form->DataSetFirst->trigger();
        QCOMPARE(form->QueryRepairPlan->RecNo(), 1);
        form->DataSetNext->trigger();
        QCOMPARE(form->QueryRepairPlan->RecNo(), 2);
        QCOMPARE(form->DBTextNums->text(), QStringLiteral("2 (%1)").arg(count));
        form->DataSetLast->trigger();
        QCOMPARE(form->QueryRepairPlan->RecNo(), count);
    }

    // A new plan in a folder that was never opened: the plans are built first, the new node is current and
    // reads "Новый план ремонта", the bridge page is hidden; its first save gives it its number and list.
    void newPlanInNeverOpenedFolder()
    {
        MakePlan(QStringLiteral("Существующий"), 2030, {});
        TPass_Any *folder = PlansFolder();
        QVERIFY(folder);
        // Makes sure that the folder has not been opened: it has only its placeholder and no plan
        // nodes yet.
        QVERIFY(folder->HasOnlyPlaceholder());
        folder->MakeCurrent();
        Main()->Navigator()->Activate();
        Form()->CreatePlanClick();
        auto *level = qobject_cast<TPass__RepairPlan_Calculation *>(Main()->Navigator()->Current());
        QVERIFY(level);
        // A plan has the number -1 until its first save, and its node is found in the folder under
        // that number.
        QCOMPARE(level->Id(), -1);
        QVERIFY(folder->FindChild(-1));
        // At least one existing plan beside the new one: the placeholder was replaced by the real
        // nodes before the new node was added.
        QVERIFY(folder->Node()->childCount() >= 2);
        QCOMPARE(level->Node()->text(0), QStringLiteral("Новый план ремонта"));
        QCOMPARE(level->GetObjectTitle(), QStringLiteral("Новый план ремонта"));
        QVERIFY(Form()->PlanInserting());
        // Page 1 is the list of bridges. The list is made together with the plan's row, so there
        // is nothing to show before the save.
        QVERIFY(!Form()->PageRepairPlan->isTabVisible(1));
        QCOMPARE(Form()->PageRepairPlan->currentWidget(), Form()->TabPlan);

        TTable *table = Form()->TblRepPlan;
        table->FieldByName(QStringLiteral("RP_Name"))->SetAsString(QStringLiteral("Свежий план"));
        table->FieldByName(QStringLiteral("RP_EvalYear"))->SetAsInteger(2030);
        Form()->CommitChanges();
        // The level that was current during the insert gets the new number itself, so the same
        // pointer can still be used.
        QVERIFY(level->Id() > 0);
        QCOMPARE(level->Node()->text(0), QStringLiteral("Свежий план"));
        QCOMPARE(Value(QStringLiteral("SELECT Lst_Name FROM BrdList WHERE Lst_ObjectType = 3 AND Lst_Object = ?"),
                       {level->Id()})
                     .toString(),
                 QStringLiteral("К плану Свежий план"));
        QVERIFY(Form()->PageRepairPlan->isTabVisible(1));
    }

    // A plan's position keeps its page in word 6, the bridge in word 7 and the grid column (or the editor line) in
    // word 8; a position stored with the page in the word after the plan's row key still restores.
    void planPositionWords_data()
    {
        QTest::addColumn<QList<qint32>>("words");
        QTest::addColumn<bool>("bridgePage");
        QTest::addColumn<qint32>("bridge"); // the bridge page's row, or the plan page's editor line
        // Traced: word 6 is 1 for the bridge page, word 7 is bridge 3 and word 8 is column 2. In
        // the earlier layout below, bridge 5 stands in word 4 and the page in word 5.
        QTest::newRow("bridge page") << QList<qint32>{3, 3, 3, 1, 3, 0, 1, 3, 2} << true << 3;
        QTest::newRow("earlier bridge page") << QList<qint32>{3, 3, 3, 1, 5, 1, 0, 0, 2} << true << 5;
        QTest::newRow("plan page") << QList<qint32>{3, 3, 3, 1, -1, 0, 0, -1, 2} << false << 2;
        QTest::newRow("earlier plan page") << QList<qint32>{3, 3, 3, 1, 2, 0, 0, 0, 0} << false << 2;
    }
    void planPositionWords()
    {
        QFETCH(QList<qint32>, words);
        QFETCH(bool, bridgePage);
        QFETCH(qint32, bridge);
        TPass_Any *folder = PlansFolder();
        QVERIFY(folder);
        folder->ExpandNode();
        QTreeWidgetItem *node = folder->FindChild(1);
        QVERIFY(node);
        Main()->Tree->setCurrentItem(node);
        Main()->ApplyPendingChange();
        auto *level = qobject_cast<TPass_Any *>(LevelOfNode(node));
        QVERIFY(level);
        // Every data row has to supply a value for each word, as the loop reads WordCount of them;
        // that is nine, up to word 8.
        TLevelPosition stored;
        for (int i = 0; i < TLevelPosition::WordCount; ++i)
            stored.Words[std::size_t(i)] = words.at(i);
        level->RestorePosition(stored);
        TFormRepairPlan *form = Form();
        QCOMPARE(form->PageRepairPlan->currentWidget() == form->TabBridges, bridgePage);
        if (bridgePage)
            QCOMPARE(form->QueryList->FieldByName(QStringLiteral("Bridge"))->AsInteger(), bridge);
        else
            QCOMPARE(form->DBInpRepairPlan->CurrentLine(), bridge);

        TLevelPosition saved;
        // Saving uses the present layout whichever one was restored: the page goes to word 6, and
        // word 5, where the earlier layout had it, is 0.
        level->SavePosition(saved);
        QCOMPARE(saved.StopDepth(), 3);
        QCOMPARE(saved.Words[6], bridgePage ? 1 : 0);
        QCOMPARE(saved.Words[7], bridgePage ? bridge : -1);
        QCOMPARE(saved.Words[8], bridgePage ? form->DBGridListForRepPlan->SelectedIndex() : bridge);
        QCOMPARE(saved.Words[5], 0);
    }

    // Going down to a plan another copy deleted meanwhile tells so and rebuilds the plans' nodes.
    void deletedPlanRebuildsTheFolder()
    {
        const qint32 plan = MakePlan(QStringLiteral("Ушедший"), 2030, {});
        TPass_Any *folder = PlansFolder();
        QVERIFY(folder);
        folder->ExpandNode();
        QVERIFY(folder->FindChild(plan));
        // The row is deleted by SQL behind the form's back, as another copy would do it. The tree
        // still shows the node.
        Db()->ExecSQL(QStringLiteral("DELETE FROM RepPlan WHERE RP_No = ?"), {plan});
        TLevelCode code = lcRepairPlan;
        qint32 id = plan;
        try {
            // The step down checks the plan again instead of trusting the node, and the error text
            // uses the name passed in here.
            folder->GetNextLevel(code, id, QStringLiteral("Ушедший"));
            QFAIL("no error");
        } catch (const EBadNextLevel &error) {
            QCOMPARE(error.Message(), QStringLiteral("Расчет \"Ушедший\" был удален"));
            // The error carries the level of the plans' folder, the one to go back to, and not the
            // level of the deleted plan.
            QCOMPARE(error.LevelCode(), qint32(lcRepairPlans));
        }
        QVERIFY(Form()->PlanListChanged());
        // The old nodes are dropped first and then built again from the table; expanding an
        // already filled folder would not remove the deleted plan.
        folder->RebuildChildren();
        folder->ExpandNode();
        QVERIFY(!folder->FindChild(plan));
    }
};

namespace {

// The other copy of otherCopyEvaluating: the program started over the test's database, the plan's evaluation
// begun (its protocol locked) and held.
int RunOtherCopy(const QString &task)
{
    // "write": told "go", a State row saved as another copy's passport would.
    if (task == u"write")
        return SaveStateWhenTold();
    // The codes 5 and 6 tell the step that failed: the plan was not found, or its evaluation was
    // refused.
    return RunOtherCopyProgram([&](TFormMain *main) {
        auto *form = static_cast<TFormRepairPlan *>(main->ObjectForm(TObjectFormKind::RepairPlan));
        // The task is "evaluate" and the plan's number divided by a space, so for "evaluate 12"
        // the second part gives 12.
        const qint32 plan = task.section(u' ', 1).toInt();
        form->TblRepPlan->Refresh();
        if (!form->TblRepPlan->Locate(QStringLiteral("RP_No"), plan))
            return 5;
        // All bridges of the plan's protocol are taken, in bridge order.
        QList<qint32> bridges;
        for (const QVariantList &row : ModuleDatabase()->DbVelmarod()->SelectRows(
                 QStringLiteral("SELECT RPP_Bridge FROM RPlanPrt WHERE RPP_RPNo = ? ORDER BY 1"), {plan}))
            bridges << row.at(0).toInt();
        if (!form->StartEvaluation(bridges))
            return 6;
        // The evaluation is deliberately left open: its lock is held until the test kills this
        // process, and EndEvaluation is not called.
        return HoldUntilKilled();
    });
}

} // namespace

// The process has two roles. QApplication is made first, since both the tests and the second copy
// of the program work with widgets.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // This has to come before the tests: a process started as the other copy does its task and
    // returns the code from it. An empty result means an ordinary start, and the tests run.
    if (const std::optional<int> copy = RunAsOtherCopy(RunOtherCopy))
        return *copy;
    TestRepairForm test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_repair_form.moc"
