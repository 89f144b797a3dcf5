/*
 * Tests the passage calculation from its rules up to the running program: how a raw result becomes
 * a stored one, how a vehicle's lists are checked, the database writes, the form with its batch
 * dialog, and the date filter. A typical test starts the program over a fresh demonstration
 * database, inserts a calculation with its bridges and protocol rows, makes its node current,
 * drives the form and reads the tables back with SQL. Dialogs are answered by a function given to
 * SetModalRunner, and SetBridgeCalculation can replace the calculation of a bridge; both outlast
 * the call that sets them, so cleanup clears them. The same executable also plays the second copy
 * of the program, which lets the tests meet locks held by another process.
 */
#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_page_control.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/settings/config.h"
#include "framework/settings/without_prompt.h"
#include "full_disk.h"
#include "loadcalc/loads/float_list.h"
#include "loadcalc/passage/form_calc_bridges.h"
#include "loadcalc/passage/form_pass_load.h"
#include "loadcalc/passage/form_pass_load_filter.h"
#include "loadcalc/passage/passage_data.h"
#include "loadcalc/passage/passage_rules.h"
#include "loadcalc/span/bridge_passage.h"
#include "other_copy.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "passport/navigator/record_nodes.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidgetItem>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Reads straight from the database, past the form's datasets, so a test checks what was written
// and not what a grid still shows.
QVariant Stored(TDatabase *db, const QString &sql, const QVariantList &params = {})
{
    return db->SelectValue(sql, params);
}

// The table's name is joined into the SQL as it stands, so it must be a name the test itself
// writes. A qualified name such as temp.Writes works too.
int Count(TDatabase *db, const QString &table)
{
    return db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

} // namespace

// Qt Test calls init and cleanup around each test and around each row of a test with a _data slot.
// A test may therefore change the demonstration data freely; nothing it writes reaches the next
// one.
class TestPassage : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // What MakeDemoHome gave for this test's directory, empty when it failed. Handed to
    // StartOtherCopy, so that the second process works on the same data as this one.
    QString m_demo;
    // The running program. Start fills it and cleanup ends it; viewsBuiltWhenShown ends it earlier
    // to start a second run over the same data.
    std::unique_ptr<TVelmarodRun> m_run;

    // Asked for at each call and not kept, because a test can end its run and start another.
    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    // Follows m_run without a check, so it may be called only between Start and the end of the
    // run.
    TFormMain *Main() const { return m_run->Main(); }
    // The cast is unchecked: it relies on the form kept under PassLoad being a TFormPassLoad.
    TFormPassLoad *Form() const { return static_cast<TFormPassLoad *>(Main()->ObjectForm(TObjectFormKind::PassLoad)); }
    void Start()
    {
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // The tree may get its current item only through the event loop, so events are processed
        // for up to five seconds until it has one. The tests move about the tree and need it to be
        // settled first.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
    }
    // The calculation's node made current: level 17 on its page of bridges.
    void ShowCalculation(qint32 pldNo)
    {
        // The folder whose view is the list of calculations, lcPassLoads. It is made current
        // before the calculation's own node is looked up. A change of the current node stays
        // pending until ApplyPendingChange, which is why that call follows both setCurrentItem
        // calls.
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, 3, 1);
        QVERIFY(folder);
        Main()->Tree->setCurrentItem(folder);
        Main()->ApplyPendingChange();
        QTreeWidgetItem *node = FindPassLoadNode(Main()->Tree, pldNo, true);
        QVERIFY(node);
        Main()->Tree->setCurrentItem(node);
        Main()->ApplyPendingChange();
        // A check that fails here returns from this helper alone, not from the test. Callers
        // therefore ask QTest::currentTestFailed() before they use the form.
        QCOMPARE(int(Main()->GetViewKind()), int(lcPassLoad));
        Form()->PagesPassLoad->setCurrentWidget(Form()->TabBridges);
        QCOMPARE(Form()->ShownPassLoad(), pldNo);
    }
    // A calculation over the first `bridges` bridges of the database, every protocol row "not calculated".
    qint32 MakeCalculation(int bridges)
    {
        // InsertPassLoad also makes the calculation's Load row, under the same number, and its
        // bridge list, a BrdList row with Lst_ObjectType 2 whose Lst_Object is the calculation.
        // The statements below only look these up and fill them.
        const qint32 pldNo = InsertPassLoad(Db(), {QStringLiteral("Проверка"), QStringLiteral("2026-01-15"), {}});
        const qint32 list =
            Stored(Db(), QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 2 AND Lst_Object = ?"),
                   {pldNo})
                .toInt();
        // The ORDER BY makes the choice repeatable: the lowest bridge numbers are taken. A count
        // of 0 leaves the list empty, and the count of the Bridge table takes them all.
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) SELECT ?, Brd_No FROM Bridge "
                                     "ORDER BY Brd_No LIMIT ?"),
                      {list, bridges});
        // The rows are drawn from the list just filled, so list and protocol name the same
        // bridges: with 3 bridges there are three items and three rows in state 1.
        Db()->ExecSQL(QStringLiteral("INSERT INTO Protocol (Prt_PldNo, Prt_Bridge, Prt_State) "
                                     "SELECT ?, Bridge, 1 FROM BrdLItem WHERE List = ?"),
                      {pldNo, list});
        // A vehicle that passes CheckVehicleFields: three loads, one distance fewer, and as many
        // tracks as loads.
        Db()->ExecSQL(QStringLiteral("UPDATE Load SET Load_LoadOfAxes = '10+12+12', Load_DistanceOfAxes = '3.5+1.4', "
                                     "Load_WheelsTrack = '2+2+2', Load_NumberAxes = 3 WHERE Load_No = ?"),
                      {pldNo});
        // The rows above were written past the form, so it has to be told that its calculations
        // changed before a test shows the new one.
        Form()->MarkPassLoadsChanged();
        return pldNo;
    }
    // The batch's dialog answered by starting the run and closing when it ends; `ran`, when given, sees the
    // finished dialog.
    static void RunBatchesToTheEnd(const std::function<void(TFormCalcBridges *)> &ran = {})
    {
        // The function is captured by value because the runner outlives this call: it stays in
        // place until another replaces it or cleanup clears it. What `ran` itself refers to must
        // still live until the batch is started.
        SetModalRunner([ran](QDialog *dialog) {
            auto *batch = qobject_cast<TFormCalcBridges *>(dialog);
            // A dialog of another kind is cancelled, so an unexpected one cannot leave the test
            // waiting for a user.
            if (!batch)
                return int(mrCancel);
            // The batch runs inside this click, which returns when the run has ended. The counters
            // can therefore be read right after it.
            batch->BtnStart->click();
            if (ran)
                ran(batch);
            // Closed only after `ran`, which has to see the dialog while it is still open.
            batch->done(mrCancel);
            return int(mrCancel);
        });
    }
    // States met in these tests: 1 not calculated, 2 forbidden, 5 no source data, 6 allowed only
    // by the axis, 7 allowed.
    int StateCount(qint32 pldNo, int state)
    {
        return Stored(Db(), QStringLiteral("SELECT COUNT(*) FROM Protocol WHERE Prt_PldNo = ? AND Prt_State = ?"),
                      {pldNo, state})
            .toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once, before the first run, because Form() asks the main form for a form by its
        // kind.
        RegisterVelmarodObjectForms();
        ProgramDisk();
    }
    void init()
    {
        // A directory of its own for each test and row; QTemporaryDir removes it with its contents
        // when it is deleted in cleanup.
        m_home = new QTemporaryDir;
        m_demo = MakeDemoHome(m_home->path());
        QVERIFY(!m_demo.isEmpty());
    }
    void cleanup()
    {
        // Runs after a failed test as well. The hooks go first because they may refer to local
        // variables of the test that has just ended. The run is ended before its directory is
        // deleted, since its database lies in there.
        SetModalRunner({});
        TFormPassLoad::SetBridgeCalculation({});
        SetShellOpener({});
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }

    // ---- The storing rule ----

    void storedResult_data()
    {
        // State 0 is a finished calculation whose verdict the two factors decide; other states
        // pass through unchanged. A risky factor of at most 0.95 gives 7; failing that, an axis
        // factor of at most 0.95 gives 6; failing both, 2.
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("risky");
        QTest::addColumn<double>("axis");
        QTest::addColumn<int>("stored");
        // Whether the stored result carries the two factors or leaves both null.
        QTest::addColumn<bool>("factors");
        // The limit itself still counts as allowed. The axis factor does not matter once the risky
        // one is within it.
        QTest::newRow("risky exactly 0.95 allows") << 0 << 0.95 << 0.5 << 7 << true;
        // 0.951 is past the limit for the risky position, so the axis factor decides, and 0.95 is
        // just enough for it.
        QTest::newRow("risky above, axis exactly 0.95: only by the axis") << 0 << 0.951 << 0.95 << 6 << true;
        QTest::newRow("both above forbid") << 0 << 1.2 << 1.1 << 2 << true;
        // The factors given are within the limit, yet the state stays 1: they are weighed only for
        // state 0.
        QTest::newRow("1 kept, no factors") << 1 << 0.5 << 0.5 << 1 << false;
        QTest::newRow("3 kept with factors") << 3 << 0.5 << 0.5 << 3 << true;
        QTest::newRow("5 kept, no factors") << 5 << 0.5 << 0.5 << 5 << false;
    }
    void storedResult()
    {
        QFETCH(int, state);
        QFETCH(double, risky);
        QFETCH(double, axis);
        QFETCH(int, stored);
        QFETCH(bool, factors);
        const TStoredResult result = StoredCalcResult(state, risky, axis);
        QCOMPARE(result.State, stored);
        // Both factors must be present or absent together.
        QCOMPARE(!result.Risky.isNull(), factors);
        QCOMPARE(!result.Axis.isNull(), factors);
        // The stored factor is compared with the rounded one, so that a row of three decimals or
        // fewer and a longer one would be judged alike.
        if (factors)
            QCOMPARE(result.Risky.toDouble(), StoredFactor(risky));
    }

    // The factor stored is the value of its three-decimal text; read back the same, it is no change.
    void storedFactor()
    {
        // 0.12345 becomes "0.123" and is cut to 0.123, while 0.9996 becomes "1.000" and is rounded
        // up to 1.
        QCOMPARE(StoredFactor(0.12345), 0.123);
        QCOMPARE(StoredFactor(0.9996), 1.0);
        // The factors round to 0.812 and 0.700, and the first is within 0.95, so the state is 7.
        // Comparing the unrounded values with the stored row would report a change at each
        // recalculation.
        const TStoredResult result = StoredCalcResult(0, 0.81234, 0.70004);
        QVERIFY(SameStoredResult(result, 7, 0.812, 0.7));
        // One thousandth in one factor is enough to count as a change.
        QVERIFY(!SameStoredResult(result, 7, 0.813, 0.7));
        // Empty variants stand for factors that are NULL in the row. A differing state is a change
        // too.
        QVERIFY(!SameStoredResult(result, 1, {}, {}));
        // State 5 drops the factors 2 and 2 it was given, so it equals a row that has none.
        QVERIFY(SameStoredResult(StoredCalcResult(5, 2, 2), 5, {}, {}));
    }

    // ---- The vehicle ----

    void vehicleLists_data()
    {
        // Lists are given as the user types them, joined by "+". In the rows with an error the
        // stored width is left empty, because the test returns before comparing it.
        QTest::addColumn<QString>("loads");
        QTest::addColumn<QString>("distances");
        QTest::addColumn<QString>("tracks");
        QTest::addColumn<QVariant>("width");
        // The LineIndex expected in the exception: 5 for the loads, 6 for the distances, 7 for the
        // tracks, and -1 when the fields are accepted.
        QTest::addColumn<int>("errorLine");
        QTest::addColumn<QVariant>("storedWidth");
        QTest::newRow("three loads, two distances, three tracks post") << "10+12+12"
                                                                       << "3.5+1.4"
                                                                       << "2+2+2" << QVariant() << -1 << QVariant(2.0);
        // Three axles have two gaps between them, so a third distance cannot belong to the
        // vehicle.
        QTest::newRow("three distances refused on line 6") << "10+12+12"
                                                           << "3.5+1.4+1"
                                                           << "2+2+2" << QVariant() << 6 << QVariant();
        QTest::newRow("two tracks refused on line 7") << "10+12+12"
                                                      << "3.5+1.4"
                                                      << "2+2" << QVariant() << 7 << QVariant();
        QTest::newRow("four tracks refused on line 7") << "10+12+12"
                                                       << "3.5+1.4"
                                                       << "2+2+2+2" << QVariant() << 7 << QVariant();
        // The largest of 2, 2.4 and 2.2 becomes the width, whatever its place in the list.
        QTest::newRow("empty width takes the largest track") << "10+12+12"
                                                             << "3.5+1.4"
                                                             << "2+2.4+2.2" << QVariant() << -1 << QVariant(2.4);
        // A vehicle cannot be narrower than its widest track, so 1.5 gives way to 2.4.
        QTest::newRow("smaller width raised") << "10+12+12"
                                              << "3.5+1.4"
                                              << "2+2.4+2.2" << QVariant(1.5) << -1 << QVariant(2.4);
        QTest::newRow("larger width kept") << "10+12+12"
                                           << "3.5+1.4"
                                           << "2+2+2" << QVariant(3.0) << -1 << QVariant(3.0);
        // The load text cannot be read at all, so it is reported under its own line, although the
        // other two lists are empty.
        QTest::newRow("bad load text on line 5") << "10+;"
                                                 << ""
                                                 << "" << QVariant() << 5 << QVariant();
    }
    void vehicleLists()
    {
        QFETCH(QString, loads);
        QFETCH(QString, distances);
        QFETCH(QString, tracks);
        QFETCH(QVariant, width);
        QFETCH(int, errorLine);
        QFETCH(QVariant, storedWidth);
        // The loads get a space on either side, which the check has to strip: the accepted text is
        // compared below with the one without spaces. The number of axles, the full mass and the
        // length are left out here, as the check works them out.
        TVehicleFields fields{u' ' + loads + u' ', distances, tracks, {}, {}, {}, width};
        // Stays -1 when nothing is thrown, which is the value the accepted rows expect.
        int line = -1;
        QString message;
        try {
            CheckVehicleFields(fields);
        } catch (const EBadFloatList &error) {
            line = error.LineIndex;
            message = error.Message();
        }
        QCOMPARE(line, errorLine);
        // The beginning of the message depends on the list that is wrong; the ending checked below
        // is common to all three.
        if (line == 6)
            QVERIFY(message.startsWith(QStringLiteral("Количество расстояний между осями должно быть на одно меньше")));
        if (line == 7)
            QVERIFY(message.startsWith(QStringLiteral("Количество введенных размеров в поле \"Колея колес\"")));
        if (line >= 0) {
            QVERIFY(message.endsWith(QStringLiteral("необходимо исправить или удалить неверные данные")));
            // When the loads cannot be read, nothing derived from them may be filled in.
            if (line == 5)
                QVERIFY(fields.NumberAxes.isNull() && fields.FullMass.isNull());
            return;
        }
        QCOMPARE(fields.LoadOfAxes, loads);
        // The accepted rows share their loads and distances, so these values are fixed: 3 loads, a
        // mass of 10 + 12 + 12 = 34, and a length of 3.5 + 1.4 = 4.9. Only the width differs from
        // row to row.
        QCOMPARE(fields.NumberAxes.toInt(), 3);
        QCOMPARE(fields.FullMass.toDouble(), 34.0);
        QCOMPARE(fields.Length.toDouble(), 4.9);
        QCOMPARE(fields.Width.toDouble(), storedWidth.toDouble());
    }

    // ---- The writes ----

    // A failure inside a create, a rename or a delete leaves every table as it was.
    void failureChangesNothing_data()
    {
        // The text is what follows the trigger's name in CREATE TRIGGER. RAISE(ABORT) undoes only
        // the statement that failed; rows written by earlier statements of the same operation
        // disappear only if the operation rolls its transaction back, and that is what the rows
        // test.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("create: the Load row fails") << "create"
                                                    << "BEFORE INSERT ON Load BEGIN SELECT RAISE(ABORT, 'x'); END";
        QTest::newRow("create: the list fails") << "create"
                                                << "BEFORE INSERT ON BrdList BEGIN SELECT RAISE(ABORT, 'x'); END";
        QTest::newRow("rename: the list fails") << "rename"
                                                << "BEFORE UPDATE ON BrdList BEGIN SELECT RAISE(ABORT, 'x'); END";
        QTest::newRow("delete: the calculation row fails")
            << "delete"
            << "BEFORE DELETE ON PassLoad BEGIN SELECT RAISE(ABORT, 'x'); END";
        QTest::newRow("delete: the protocol fails") << "delete"
                                                    << "BEFORE DELETE ON Protocol BEGIN SELECT RAISE(ABORT, 'x'); END";
    }
    void failureChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, trigger);
        Start();
        TDatabase *db = Db();
        // The tables in which a calculation has rows: itself, its vehicle, its bridge list, the
        // items of that list and its protocol.
        const QStringList tables{QStringLiteral("PassLoad"), QStringLiteral("Load"), QStringLiteral("BrdList"),
                                 QStringLiteral("BrdLItem"), QStringLiteral("Protocol")};
        // Makes one sorted text of each table, so that two states can be compared as string lists.
        // Names are taken from PassLoad and BrdList because a rename changes them; for the others
        // the keys suffice to show an added or lost row. A list item reads like '5-12', list and
        // bridge. quote() turns NULL into text, which group_concat would otherwise pass over.
        const auto snapshot = [&] {
            QStringList rows;
            for (const QString &table : tables)
                rows << db->SelectValue(QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT quote(%1) AS r "
                                                       "FROM %2 ORDER BY 1)")
                                            .arg(table == QStringLiteral("PassLoad")  ? QStringLiteral("Pld_Name")
                                                 : table == QStringLiteral("Load")    ? QStringLiteral("Load_No")
                                                 : table == QStringLiteral("BrdList") ? QStringLiteral("Lst_Name")
                                                 : table == QStringLiteral("BrdLItem")
                                                     ? QStringLiteral("List || '-' || Bridge")
                                                     : QStringLiteral("Prt_PldNo || '-' || Prt_Bridge"),
                                                 table))
                            .toString();
            return rows;
        };
        // Made after the program has opened the database, and before the first snapshot.
        db->ExecSQL(QStringLiteral("CREATE TRIGGER Failing ") + trigger);
        const QStringList before = snapshot();
        bool failed = false;
        try {
            if (operation == u"create")
                InsertPassLoad(db, {QStringLiteral("Новый"), {}, {}});
            else if (operation == u"rename")
                UpdatePassLoad(db, 1, {QStringLiteral("Переименованный"), QStringLiteral("2025-11-20"), {}});
            else
                DeletePassLoads(db, {1, 2});
        } catch (const EDatabaseError &) {
            failed = true;
        }
        // Without this check an operation that never touched the trigger's table would look like
        // one that had been undone properly.
        QVERIFY(failed);
        QCOMPARE(snapshot(), before);
        db->ExecSQL(QStringLiteral("DROP TRIGGER Failing"));
        // The rollback must also have ended the transaction: one left open would go on holding its
        // locks and take in the writes that follow.
        QVERIFY(!db->InTransaction());
    }

    // Without a failure the three writes do all their rows.
    void writes()
    {
        Start();
        TDatabase *db = Db();
        // The list's name is a single line made from the calculation's name, so the carriage
        // return and the line feed each become a space. That is why two spaces are expected below.
        const qint32 pldNo = InsertPassLoad(db, {QStringLiteral("Новый\r\nрасчет"), {}, {}});
        QCOMPARE(Stored(db, QStringLiteral("SELECT Lst_Name FROM BrdList WHERE Lst_ObjectType = 2 AND Lst_Object = ?"),
                        {pldNo})
                     .toString(),
                 QStringLiteral("К расчету Новый  расчет"));
        // The vehicle has the calculation's number and starts with a safety factor of 1.
        QCOMPARE(Stored(db, QStringLiteral("SELECT Load_SafetyFactor FROM Load WHERE Load_No = ?"), {pldNo}).toInt(),
                 1);
        // A rename carries over to the name of the calculation's list.
        UpdatePassLoad(db, pldNo, {QStringLiteral("Другой"), {}, {}});
        QCOMPARE(Stored(db, QStringLiteral("SELECT Lst_Name FROM BrdList WHERE Lst_ObjectType = 2 AND Lst_Object = ?"),
                        {pldNo})
                     .toString(),
                 QStringLiteral("К расчету Другой"));
        const int items = Count(db, QStringLiteral("BrdLItem"));
        // Calculation 1 has seven bridges in its list and the new one has none, so exactly seven
        // items must go.
        DeletePassLoads(db, {1, pldNo});
        QCOMPARE(Count(db, QStringLiteral("BrdLItem")), items - 7);
        QCOMPARE(Stored(db, QStringLiteral("SELECT COUNT(*) FROM Protocol WHERE Prt_PldNo = 1")).toInt(), 0);
        QCOMPARE(Stored(db, QStringLiteral("SELECT COUNT(*) FROM Load WHERE Load_No IN (1, ?)"), {pldNo}).toInt(), 0);
        // The demonstration holds two calculations. One was added and two deleted, so one is left.
        QCOMPARE(Count(db, QStringLiteral("PassLoad")), 1);
    }

    // ---- The calculations of the form ----

    // While another copy runs a batch over a calculation, this copy can neither change its vehicle nor run a batch
    // of it nor delete it, and writes nothing; killing that copy frees the vehicle.
    void otherCopyBatch()
    {
        TAnswerer answerer;
        Start();
        const qint32 pldNo = MakeCalculation(3);
        TOtherCopyProcess other;
        // "batch" makes the other process open the batch dialog over this calculation and stay
        // there without starting the run. It gets a folder of its own but the same demonstration
        // data, so both copies meet in one database.
        QVERIFY(StartOtherCopy(other, QStringLiteral("batch %1").arg(pldNo), m_home->filePath(QStringLiteral("other")),
                               m_demo));
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        // Gives the kind of the database error the action ended with. An action that succeeds
        // gives Other, which none of the comparisons below expects, so a lock that was not
        // respected shows up as a failure.
        const auto failure = [](const std::function<void()> &action) {
            try {
                action();
            } catch (const EDatabaseError &e) {
                return e.Kind();
            }
            return TDbErrorKind::Other;
        };
        // The batch of the other copy holds the vehicle's row, and editing needs that same lock.
        // The refusal must leave the table out of its editing state.
        QCOMPARE(failure([form] { form->TblLoad->Edit(); }), TDbErrorKind::RecordLocked);
        QVERIFY(!form->TblLoad->Editing());
        bool shown = false;
        // Takes note of any dialog, because the batch has to be refused before its window opens
        // and not only when the user presses the start button.
        SetModalRunner([&shown](QDialog *) {
            shown = true;
            return int(mrCancel);
        });
        QCOMPARE(failure([form] { form->CalcAllBridges(); }), TDbErrorKind::RecordLocked);
        QVERIFY(!shown);
        // The refused batch changed no result, and the check after this one shows that it left no
        // transaction behind.
        QCOMPARE(StateCount(pldNo, 1), 3);
        QVERIFY(!Db()->InTransaction());
        // Deletion reports the conflict as FileLocked, unlike the edit and the batch, which report
        // RecordLocked. The vehicle's row must still be there afterwards.
        QCOMPARE(failure([pldNo] { DeletePassLoads(Db(), {pldNo}); }), TDbErrorKind::FileLocked);
        QCOMPARE(Stored(Db(), QStringLiteral("SELECT COUNT(*) FROM Load WHERE Load_No = ?"), {pldNo}).toInt(), 1);
        // The dialog waiting for its start holds no write: the State row of a bridge outside the list is saved.
        const qint32 outside = Stored(Db(), QStringLiteral("SELECT MAX(St_Bridge) FROM State")).toInt();
        // The list took the three lowest bridge numbers, so the highest one with a State row is
        // not among them. The result is the number of rows changed: 1 says that the write got
        // through.
        QCOMPARE(Db()->ExecSQL(QStringLiteral("UPDATE State SET St_Estimation = '3' WHERE St_Bridge = ?"), {outside}),
                 1);
        // Nor can the calculation's list change under the batch: both refusals name the calculation.
        const qint32 list =
            Stored(Db(), QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 2 AND Lst_Object = ?"),
                   {pldNo})
                .toInt();
        // Gives the text of the error, or an empty string when the action went through; the empty
        // string then fails the search for the calculation's name.
        const auto refusal = [](const std::function<void()> &action) {
            try {
                action();
            } catch (const EDatabaseError &e) {
                return e.Message();
            }
            return QString();
        };
        // Deleting the calculation is refused in the same words.
        for (const QString &message : {refusal([&] { Main()->AddBridgeToList(list, outside, pldNo, 2); }),
                                       refusal([&] { Main()->RemoveBridgesFromList(list, 2, {1}, pldNo); }),
                                       refusal([pldNo] { DeletePassLoads(Db(), {pldNo}); })}) {
            // The user has to learn which calculation is in use, so the message carries its name
            // and not that of the locked table.
            QVERIFY2(message.contains(QStringLiteral("Расчет \"Проверка\"")) && !message.contains(u"Load"),
                     qPrintable(message));
        }
        QCOMPARE(Stored(Db(), QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {list}).toInt(), 3);
        QCOMPARE(Stored(Db(), QStringLiteral("SELECT COUNT(*) FROM Protocol WHERE Prt_PldNo = ?"), {pldNo}).toInt(), 3);

        // A killed process gets no chance to release anything itself; its locks go when the
        // process does. The wait is therefore needed before the edit is tried again.
        other.kill();
        QVERIFY(other.waitForFinished(60000));
        form->TblLoad->Edit();
        QVERIFY(form->TblLoad->Editing());
        form->TblLoad->FieldByName(QStringLiteral("Load_Name"))->SetAsString(QStringLiteral("Свободная"));
        PostWithoutPrompt(form->TblLoad);
        // Read back from the table to show that the vehicle can be both edited and stored again.
        QCOMPARE(Stored(Db(), QStringLiteral("SELECT Load_Name FROM Load WHERE Load_No = ?"), {pldNo}).toString(),
                 QStringLiteral("Свободная"));
    }

    // A copy killed with its finished batch's dialog still open leaves every result of the run stored.
    void killedAfterTheRun()
    {
        Start();
        // The results are cleared first, so what is found later can only come from the other
        // copy's run.
        Db()->ExecSQL(QStringLiteral("UPDATE Protocol SET Prt_State = 1, Prt_AxisPosFactor = NULL, "
                                     "Prt_RiskyPosFactor = NULL WHERE Prt_PldNo = 1"));
        TOtherCopyProcess other;
        // With "run" the other process starts its batch, and reaches the point where it waits to
        // be killed only when the click on the start button has returned.
        QVERIFY(StartOtherCopy(other, QStringLiteral("run 1"), m_home->filePath(QStringLiteral("other")), m_demo));
        other.kill();
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(StateCount(1, 1), 0);
        // Calculation 1 contains one bridge without source data, bridge 3, and its finished state
        // is 5. That no row is left in state 1 shows that the run reached all of them.
        QCOMPARE(StateCount(1, 5), 1);
    }

    // A bridge whose data another copy holds past the busy timeout keeps its result and counts as not calculated.
    void busyBridgeKeepsItsResult()
    {
        Start();
        const qint32 pldNo = MakeCalculation(3);
        // State 6 with its factors is an earlier result that cannot be mistaken for the new one,
        // which will be 7.
        Db()->ExecSQL(QStringLiteral("UPDATE Protocol SET Prt_State = 6, Prt_AxisPosFactor = '0.9', "
                                     "Prt_RiskyPosFactor = '0.97' WHERE Prt_PldNo = ?"),
                      {pldNo});
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        form->QueryBridges->First();
        const qint32 busy = form->CurrentBridge();
        // Throws the error that a busy table gives, which saves a second process and the wait for
        // the timeout. The other bridges get factors within 0.95 and so end in state 7.
        TFormPassLoad::SetBridgeCalculation([busy](int bridge, TBridgePassageForm &) {
            if (bridge == busy)
                DatabaseError(TDbErrorKind::TableBusy, {}, QStringLiteral("Building"));
            return TPassageResult{0, 0.5, 0.4};
        });
        // The starting -1 tells a dialog that never opened from one that counted nothing.
        int notCalculated = -1;
        int busyCount = -1;
        RunBatchesToTheEnd([&](TFormCalcBridges *batch) {
            notCalculated = batch->NotCalculated();
            busyCount = batch->Busy();
        });
        form->CalcAllBridges();
        // The busy bridge appears in both counters: those found busy are a part of those not
        // calculated.
        QCOMPARE(notCalculated, 1);
        QCOMPARE(busyCount, 1);
        QCOMPARE(Stored(Db(), QStringLiteral("SELECT Prt_State FROM Protocol WHERE Prt_PldNo = ? AND Prt_Bridge = ?"),
                        {pldNo, busy})
                     .toInt(),
                 6);
        // The batch went on past the busy bridge and stored the two others.
        QCOMPARE(StateCount(pldNo, 7), 2);
    }

    // The batch's reads hold the database only briefly: another copy's write gets in while the batch runs, and no
    // read is left held when it ends.
    void otherCopyWritesDuringTheBatch()
    {
        Start();
        // All bridges of the database are taken, so that the run is long enough for another
        // process to write in the middle of it.
        const qint32 pldNo = MakeCalculation(Count(Db(), QStringLiteral("Bridge")));
        const int bridges = StateCount(pldNo, 1);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TOtherCopyProcess other;
        // With "write" the other process waits for the word "go" on its input before it saves a
        // State row.
        QVERIFY(StartOtherCopy(other, QStringLiteral("write"), m_home->filePath(QStringLiteral("other")), m_demo));
        int calculated = 0;
        QString answer;
        // Each bridge reads its spans and, until the other copy has answered, takes a while: its write falls
        // inside the run.
        TFormPassLoad::SetBridgeCalculation([&](int bridge, TBridgePassageForm &) {
            // A real read, so the batch has the kind of statement that would keep the other copy
            // from writing if it were left open.
            Db()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Building WHERE Bld_Bridge = ?"), {bridge});
            // Sent at the third bridge, when the run is well under way and has already read and
            // calculated two.
            if (++calculated == 3)
                other.write("go\n");
            // The run's own event processing may have read the answer already.
            if (answer.isEmpty() && (other.canReadLine() || other.waitForReadyRead(0)) && other.canReadLine())
                answer = QString::fromUtf8(other.readLine().trimmed());
            // The pause lasts only until the answer is there. If it never comes, the run still
            // ends after its last bridge and the comparison with "written" fails, so the test
            // cannot hang here.
            if (answer.isEmpty())
                QThread::msleep(50);
            return TPassageResult{0, 0.5, 0.4};
        });
        RunBatchesToTheEnd();
        Form()->QueryBridges->First();
        Form()->CalcAllBridges();
        QCOMPARE(calculated, bridges);
        QCOMPARE(answer, QStringLiteral("written"));
        QCOMPARE(StateCount(pldNo, 7), bridges);
        // A query left unfinished by the batch would keep its read transaction open after the
        // dialog has closed.
        QVERIFY(!Db()->InReadTransaction());
    }

    // A disk that fills up during "Рассчитать все" stops the batch with a Russian message; the dialog ends its
    // progress and says what was and was not stored, and the results not written keep the ones they had.
    void batchOnAFullDisk()
    {
        TAnswerer answerer;
        Start();
        const qint32 pldNo = MakeCalculation(10);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        form->QueryBridges->First();
        // The disk becomes full while a bridge is being calculated, so the batch has started
        // properly and meets the error only when it comes to write.
        TFormPassLoad::SetBridgeCalculation([](int, TBridgePassageForm &) {
            ProgramDisk().SetFull(true);
            return TPassageResult{0, 0.5, 0.4};
        });
        bool barHidden = false;
        QString result;
        RunBatchesToTheEnd([&](TFormCalcBridges *batch) {
            // Space is given back before the dialog is examined and closed, so the checks that
            // follow are not made on a full disk.
            ProgramDisk().SetFull(false);
            barHidden = batch->ProgressBar->isHidden();
            result = batch->LabelResult->isHidden() ? QString() : batch->LabelResult->text();
            QVERIFY(!batch->Running());
        });
        form->CalcAllBridges();
        // Repeated for the case that the runner was never called: the disk is shared by the whole
        // process, and the next test must find room on it.
        ProgramDisk().SetFull(false);
        // TAnswerer keeps each message it was shown, with the text and the title separated by "|".
        // One message for the whole batch is expected, not one for each bridge.
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked[0].startsWith(DbErrorText(TDbErrorKind::DiskFull)), qPrintable(answerer.Asked[0]));
        QVERIFY(barHidden);
        QVERIFY2(result.startsWith(QStringLiteral("Расчет прерван из-за ошибки: проверено сооружений ")),
                 qPrintable(result));
        QVERIFY2(result.endsWith(QStringLiteral(" из 10. Результаты, которые удалось записать в базу данных, "
                                                "сохранены; у остальных сооружений остались прежние результаты.")),
                 qPrintable(result));
        // The first write already failed, so all ten rows keep the state they had.
        QCOMPARE(StateCount(pldNo, 1), 10);
        QVERIFY(!Db()->InTransaction());
        QVERIFY(!form->TblLoad->Editing());
    }

    // A batch started on the fifth of ten bridges calculates six, stores them and leaves the others.
    void batchFromTheFifth()
    {
        Start();
        const qint32 pldNo = MakeCalculation(10);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        QCOMPARE(form->QueryBridges->RecordCount(), 10);
        form->QueryBridges->First();
        // Four steps from the first row make the fifth current. The batch goes from the current
        // row to the end, which leaves 10 - 4 = 6 bridges.
        form->QueryBridges->MoveBy(4);
        QList<int> calculated;
        TFormPassLoad::SetBridgeCalculation([&calculated](int bridge, TBridgePassageForm &passage) {
            calculated << bridge;
            // The batch has to hand the vehicle over together with the bridge. Throwing for a
            // missing one keeps that bridge from getting a result, and the count of state 7 below
            // would fall short.
            if (!passage.Vehicle)
                throw Exception(QStringLiteral("no vehicle"));
            return TPassageResult{0, 0.5, 0.4};
        });
        int total = -1;
        RunBatchesToTheEnd([&total](TFormCalcBridges *batch) { total = batch->Total; });
        form->CalcAllBridges();
        QCOMPARE(total, 6);
        QCOMPARE(calculated.size(), 6);
        QCOMPARE(StateCount(pldNo, 7), 6);
        // The four rows before the starting one were not touched.
        QCOMPARE(StateCount(pldNo, 1), 4);
        QVERIFY(!Db()->InTransaction());
        // The vehicle is free again.
        QVERIFY(!form->TblLoad->Editing());
    }

    // Closing the dialog while the batch runs is seen after the first bridge: "Прекратить расчет?" answered yes
    // ends the run there with its counters shown, and the other bridges keep what they had.
    void closingDuringTheRunStopsIt()
    {
        TAnswerer answerer;
        // Answers are given in the order in which the questions come; this one is for the question
        // about stopping the run.
        answerer.Answers << IDYES;
        Start();
        const qint32 pldNo = MakeCalculation(10);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        form->QueryBridges->First();
        int calculated = 0;
        TFormPassLoad::SetBridgeCalculation([&calculated](int, TBridgePassageForm &) {
            ++calculated;
            return TPassageResult{0, 0.5, 0.4};
        });
        int checked = -1;
        QString shown;
        int progress = -1;
        // RunBatchesToTheEnd would close the dialog only after the run, so this test needs a
        // runner of its own.
        SetModalRunner([&](QDialog *dialog) {
            auto *batch = qobject_cast<TFormCalcBridges *>(dialog);
            if (!batch)
                return int(mrCancel);
            // Queued, so the close waits until events are processed, and that happens within the
            // run that the click below starts. Called directly, it would close the dialog before
            // the batch had begun.
            QMetaObject::invokeMethod(
                batch, [batch] { batch->done(mrCancel); }, Qt::QueuedConnection);
            batch->BtnStart->click();
            checked = batch->Checked();
            shown = batch->LabelChecked->text();
            progress = batch->ProgressBar->value();
            // Now the run is over and closing asks nothing, which is why a single question is
            // expected below.
            batch->done(mrCancel);
            return int(mrCancel);
        });
        form->CalcAllBridges();
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked[0].startsWith(QStringLiteral("Прекратить расчет?|")), qPrintable(answerer.Asked[0]));
        // The event is seen between two bridges: the first is finished and stored, the second is
        // not begun.
        QCOMPARE(calculated, 1);
        QCOMPARE(checked, 1);
        QCOMPARE(shown, QStringLiteral("1"));
        QCOMPARE(progress, 1);
        QCOMPARE(StateCount(pldNo, 7), 1);
        QCOMPARE(StateCount(pldNo, 1), 9);
    }

    // F9 on the last bridge stores its result and leaves the list at its end; Shift+Ctrl+F9 offers the log.
    void calcOneOnTheLast()
    {
        Start();
        const qint32 pldNo = MakeCalculation(4);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        // There is no row after this one to move on to, so the place in the list after the
        // calculation is worth checking.
        form->QueryBridges->Last();
        const qint32 last = form->CurrentBridge();
        // 0.97 is past the limit of 0.95 and 0.9 is within it, so the stored state is 6.
        TFormPassLoad::SetBridgeCalculation([](int, TBridgePassageForm &) { return TPassageResult{0, 0.97, 0.9}; });
        TAnswerer answers;
        // No to the question whether to show the log, so that nothing is opened.
        answers.Answers << IDNO;
        form->CalcWithPrintLogFile->trigger();
        QCOMPARE(form->CurrentBridge(), last);
        QCOMPARE(form->QueryBridges->RecNo(), form->QueryBridges->RecordCount());
        QCOMPARE(Stored(Db(), QStringLiteral("SELECT Prt_State FROM Protocol WHERE Prt_PldNo = ? AND Prt_Bridge = ?"),
                        {pldNo, last})
                     .toInt(),
                 6);
        QCOMPARE(answers.Asked.size(), 1);
        QVERIFY(answers.Asked.first().contains(QStringLiteral("Результат расчета: только по оси.")));
        // The axis factor comes first, then the risky one, both with three decimals and a comma.
        QVERIFY(answers.Asked.first().contains(QStringLiteral("Коэффициенты загружения: 0,900 / 0,970")));
        QVERIFY(answers.Asked.first().contains(QStringLiteral("Показать протокол расчета?")));
        // The same result again writes nothing.
        Db()->ExecSQL(QStringLiteral("CREATE TEMP TABLE Writes (n INTEGER)"));
        // Reading the row back could not tell an identical write from none, so the updates
        // themselves are counted. Table and trigger are temporary, because in SQLite a trigger of
        // the main database could not write to a temporary table.
        Db()->ExecSQL(QStringLiteral("CREATE TEMP TRIGGER Counted AFTER UPDATE ON main.Protocol BEGIN INSERT INTO "
                                     "Writes VALUES (1); END"));
        // The same state and factors as the calculation above has just stored, so no UPDATE may
        // follow.
        form->StoreCalcResult(0, false, 0.97, 0.9);
        QCOMPARE(Count(Db(), QStringLiteral("temp.Writes")), 0);
        // A risky factor of 0.5 turns the state from 6 to 7, and that takes exactly one update.
        form->StoreCalcResult(0, false, 0.5, 0.9);
        QCOMPARE(Count(Db(), QStringLiteral("temp.Writes")), 1);
    }

    // A listed bridge is named with its obstacle, in the grid and on the clipboard; its factors have the program's
    // decimal separator.
    void bridgesNamedWithTheirObstacle()
    {
        Start();
        ShowCalculation(1);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        // The tests below read the fields of the current record, so the bridge is looked up by
        // number and not taken from its place in the sorted list.
        QVERIFY(form->QueryBridges->Locate(QStringLiteral("Bridge"), 1));
        QCOMPARE(form->QueryBridges->FieldByName(QStringLiteral("Cm_Name"))->AsString(),
                 QStringLiteral("Мост ч/з р. Вязьма Лесная"));
        QCOMPARE(form->QueryBridges->FieldByName(QStringLiteral("Factors"))->AsString(), QStringLiteral("0,920/0,920"));
        QString text;
        form->GetBridgesText(1, text);
        QVERIFY2(text.startsWith(QStringLiteral("Мост ч/з р. Вязьма Лесная на км ")), qPrintable(text));
    }

    // The real calculation over the demonstration's heavy vehicle gives the results the demonstration holds: the
    // bridges with data a state with their factors, the bridge without data "нет исходных данных". So it does
    // after a passport was shown, whose span structures are those of its own bridge.
    void demonstrationBatch_data()
    {
        // The bridge whose passport is shown before the calculation, or -1 for none.
        QTest::addColumn<qint32>("passport");
        // Whether another process holds the Building table during the run; the results must be the
        // same in spite of it.
        QTest::addColumn<bool>("spansHeld");
        QTest::newRow("no passport shown") << -1 << false;
        QTest::newRow("after the passport of bridge 3") << 3 << false;
        QTest::newRow("another copy holding the span table") << -1 << true;
    }
    void demonstrationBatch()
    {
        QFETCH(qint32, passport);
        QFETCH(bool, spansHeld);
        Start();
        // Declared outside the condition so that the process, and with it the lock, lasts until
        // the end of the test. The number in "spans 0" plays no part, since that task returns
        // before reading it.
        TOtherCopyProcess other;
        if (spansHeld)
            QVERIFY(
                StartOtherCopy(other, QStringLiteral("spans 0"), m_home->filePath(QStringLiteral("other")), m_demo));
        if (passport >= 0) {
            QVERIFY(Main()->GotoBridge(passport));
            QCOMPARE(int(Main()->GetViewKind()), int(lcBridge));
        }
        // One entry for each bridge: number, state, axis factor, risky factor. COALESCE is needed
        // because || with a NULL gives NULL, and group_concat would then drop the bridges without
        // factors.
        const QString stored = Stored(Db(), QStringLiteral("SELECT group_concat(Prt_Bridge || ':' || Prt_State || ':' "
                                                           "|| COALESCE(Prt_AxisPosFactor, '') || ':' || "
                                                           "COALESCE(Prt_RiskyPosFactor, ''), ' ') FROM Protocol "
                                                           "WHERE Prt_PldNo = 1"))
                                   .toString();
        // Wiped, so that the final comparison can succeed only if the run brings all of it back.
        Db()->ExecSQL(QStringLiteral("UPDATE Protocol SET Prt_State = 1, Prt_AxisPosFactor = NULL, "
                                     "Prt_RiskyPosFactor = NULL WHERE Prt_PldNo = 1"));
        ShowCalculation(1);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        form->QueryBridges->First();
        // No replacement is set with SetBridgeCalculation, so the program's own calculation runs.
        RunBatchesToTheEnd();
        form->CalcAllBridges();
        QCOMPARE(StateCount(1, 5), 1);
        QCOMPARE(StateCount(1, 1), 0);
        const QString calculated =
            Stored(Db(), QStringLiteral("SELECT group_concat(Prt_Bridge || ':' || Prt_State || ':' || "
                                        "COALESCE(Prt_AxisPosFactor, '') || ':' || "
                                        "COALESCE(Prt_RiskyPosFactor, ''), ' ') FROM Protocol "
                                        "WHERE Prt_PldNo = 1"))
                .toString();
        QCOMPARE(calculated, stored);
        // The literal guards against both readings agreeing on wrong data. Bridge 5 shows the rule
        // at work: 0.953 is past 0.95 but 0.932 is not, giving 6. Bridge 6 is past it with both,
        // giving 2, and bridge 3 has a state and no factors.
        QCOMPARE(calculated, QStringLiteral("1:7:0.92:0.92 3:5:: 5:6:0.932:0.953 6:2:0.996:1.118 12:7:0.827:0.871 "
                                            "13:7:0.936:0.936 28:6:0.93:0.979"));
    }

    // Every bridge of the demonstration database in one batch with each demonstration vehicle: the stored
    // protocol and the unrounded factors the calculation gave are those recorded here.
    void everyDemonstrationBridge_data()
    {
        // The number of the demonstration's Load row whose figures are used.
        QTest::addColumn<qint32>("vehicle");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("factors");
        // The two texts belong together: bridge 28 gives 0.92967… and 0.97932…, which are stored
        // as 0.93 and 0.979 with state 6, since only the second is past 0.95. The 0 after the
        // bridge in the second text is the raw state, before the factors are weighed.
        QTest::newRow("the heavy tractor")
            << 1
            << QStringLiteral("1:7:0.92:0.92 5:6:0.932:0.953 6:2:0.996:1.118 12:7:0.827:0.871 13:7:0.936:0.936 "
                              "28:6:0.93:0.979")
            << QStringLiteral("1:0:0.91983393806207414:0.91983393806207414 "
                              "5:0:0.93180478170231273:0.95321552059001735 6:0:0.99562236412839655:1.1177445269124267 "
                              "12:0:0.82740489729135813:0.87053064910880806 "
                              "13:0:0.93598389255307357:0.93598389255307357 "
                              "28:0:0.92967484198920258:0.97932041367782241");
        // The largest risky factor here is 0.942, on bridge 6, so all the bridges listed are
        // allowed.
        QTest::newRow("the lorry")
            << 2
            << QStringLiteral("1:7:0.785:0.785 5:7:0.867:0.878 6:7:0.876:0.942 12:7:0.735:0.765 13:7:0.844:0.844 "
                              "28:7:0.794:0.828")
            << QStringLiteral("1:0:0.78478164581145726:0.78478164581145726 "
                              "5:0:0.86740844112853388:0.87795368092016013 "
                              "6:0:0.87613856543965463:0.94159213644704765 12:0:0.7353711184659939:0.76513952035749866 "
                              "13:0:0.84363090600732293:0.84363090600732293 "
                              "28:0:0.79360461101005797:0.82824961199895142");
    }
    void everyDemonstrationBridge()
    {
        QFETCH(qint32, vehicle);
        QFETCH(QString, stored);
        QFETCH(QString, factors);
        Start();
        const qint32 pldNo = MakeCalculation(Count(Db(), QStringLiteral("Bridge")));
        // Copies the demonstration vehicle's figures over those MakeCalculation wrote. The new
        // calculation thus has that vehicle together with all bridges of the database, while the
        // demonstration's own calculation stays as it was.
        Db()->ExecSQL(QStringLiteral("UPDATE Load SET (Load_NumberAxes, Load_DistanceOfAxes, Load_LoadOfAxes, "
                                     "Load_WheelsTrack, Load_Length, Load_Width, Load_SafetyFactor, "
                                     "Load_DynamicFactor) = (SELECT Load_NumberAxes, Load_DistanceOfAxes, "
                                     "Load_LoadOfAxes, Load_WheelsTrack, Load_Length, Load_Width, Load_SafetyFactor, "
                                     "Load_DynamicFactor FROM Load WHERE Load_No = ?) WHERE Load_No = ?"),
                      {vehicle, pldNo});
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        // The bridges without data ("нет исходных данных") are left out of the factors.
        QMap<int, QString> calculated;
        int bridges = 0;
        // Wraps the real calculation and passes its result on unchanged, so the batch stores what
        // it would store without the test while the raw factors are noted on the way.
        TFormPassLoad::SetBridgeCalculation([&](int bridge, TBridgePassageForm &form) {
            const TPassageResult result = CalcBridgePassage(bridge, form);
            ++bridges;
            // Seventeen significant digits identify a double exactly, so even a change in the last
            // bits is noticed that three stored decimals would hide.
            if (result.State != PassageNoData)
                calculated.insert(bridge, QStringLiteral("%1:%2:%3:%4")
                                              .arg(bridge)
                                              .arg(result.State)
                                              .arg(result.AxisFactor, 0, 'g', 17)
                                              .arg(result.RiskyFactor, 0, 'g', 17));
            return result;
        });
        Form()->QueryBridges->First();
        RunBatchesToTheEnd();
        Form()->CalcAllBridges();
        QCOMPARE(bridges, Count(Db(), QStringLiteral("Bridge")));
        // QMap gives its values in order of the bridge number, so the text does not depend on the
        // order in which the batch went through the list.
        QCOMPARE(QStringList(calculated.values()).join(u' '), factors);
        // The inner query fixes the order of the entries. Rows in state 5 are left out, and so no
        // NULL factor can drop a row here.
        QCOMPARE(Stored(Db(),
                        QStringLiteral("SELECT group_concat(Prt_Bridge || ':' || Prt_State || ':' || "
                                       "Prt_AxisPosFactor || ':' || Prt_RiskyPosFactor, ' ') FROM (SELECT * "
                                       "FROM Protocol WHERE Prt_PldNo = ? AND Prt_State <> 5 ORDER BY Prt_Bridge)"),
                        {pldNo})
                     .toString(),
                 stored);
        // Whatever gave no factors must be stored as having no source data; together with the text
        // above this accounts for all bridges.
        QCOMPARE(StateCount(pldNo, 5), bridges - int(calculated.size()));
        QCOMPARE(Stored(Db(),
                        QStringLiteral("SELECT COUNT(*) FROM Protocol WHERE Prt_PldNo = ? AND Prt_State = 5 "
                                       "AND Prt_AxisPosFactor IS NULL AND Prt_RiskyPosFactor IS NULL"),
                        {pldNo})
                     .toInt(),
                 bridges - int(calculated.size()));
    }

    // Bridges added to the shown calculation's list appear on its page with a protocol row "not calculated".
    void addedBridgesShown()
    {
        Start();
        const qint32 pldNo = MakeCalculation(2);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        const qint32 list =
            Stored(Db(), QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 2 AND Lst_Object = ?"),
                   {pldNo})
                .toInt();
        // Goes through the main form and not through SQL, as adding by that way is what must also
        // make the protocol row.
        QVERIFY(Main()->AddBridgeToList(list, 28, pldNo, 2));
        // The open query does not see the new row by itself; the refresh has the page read its
        // list again.
        Main()->RefreshListViews(list, false);
        QCOMPARE(Form()->QueryBridges->RecordCount(), 3);
        QVERIFY(Form()->QueryBridges->Locate(QStringLiteral("Bridge"), 28));
        QCOMPARE(Form()->QueryBridges->FieldByName(QStringLiteral("PS_Name"))->AsString(),
                 QStringLiteral("расчет не выполнен"));
    }

    // The calculation's list is the source of its bridges on the clipboard, which takes the marked ones only; its
    // "Удалить..." takes the marked bridges and their protocol rows out of it.
    void bridgesOutOfTheList()
    {
        TAnswerer answers;
        Start();
        const qint32 pldNo = MakeCalculation(4);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        const qint32 list =
            Stored(Db(), QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 2 AND Lst_Object = ?"),
                   {pldNo})
                .toInt();
        // The Edit menu of the page holds the bridge commands of lists, the vehicle's page the editor's.
        const auto actions = [](QMenu *menu) {
            // Separators are left out. The comparison is of the action objects themselves, so two
            // menus with equal texts but different commands would not pass.
            QList<QAction *> list;
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    list << action;
            return list;
        };
        QCOMPARE(actions(Main()->MenuEdit()), actions(Main()->PopupAnyListBridgeEdit()));
        QCOMPARE(Main()->MenuEdit()->menuAction()->property("HelpContext").toInt(), 1014);
        QCOMPARE(Main()->MenuEdit()->menuAction()->statusTip(), QStringLiteral("Команды перемещения мостов"));
        // The Edit menu follows the page: on the vehicle's page it holds the commands of the field
        // editor. The switch back further down is needed because the rest of the test works on the
        // page of bridges.
        form->PagesPassLoad->setCurrentWidget(form->TabLoad);
        QCOMPARE(actions(Main()->MenuEdit()), actions(Main()->PopupAnyInpEdit()));
        QCOMPARE(Main()->MenuEdit()->menuAction()->property("HelpContext").toInt(), 1012);
        QCOMPARE(Main()->MenuForm()->menuAction()->property("HelpContext").toInt(), 1021);
        form->PagesPassLoad->setCurrentWidget(form->TabBridges);
        qint32 source = 0;
        qint32 road = 0;
        // The two variables receive their values from the call; the first must name the
        // calculation's list.
        form->GetBridgeSource(source, road);
        QCOMPARE(source, list);
        QCOMPARE(road, -1);
        form->QueryBridges->First();
        // A current row is not enough: with nothing marked neither copying nor cutting is offered.
        QVERIFY(!form->CanClipboardOp(coCopy));
        QVERIFY(!form->CanClipboardOp(coCut));
        // With no bridge marked the command explains what is missing and leaves the list as it is,
        // instead of taking the current row.
        form->ItemBridgesDelete->trigger();
        QCOMPARE(answers.Asked.size(), 1);
        QVERIFY(answers.Asked.first().startsWith(QStringLiteral("Необходимо пометить удаляемые из списка мосты.|")));
        QCOMPARE(form->QueryBridges->RecordCount(), 4);

        const qint32 first = form->CurrentBridge();
        form->DBGridBridges->SetCurrentRowMarked(true);
        form->QueryBridges->Next();
        const qint32 second = form->CurrentBridge();
        form->DBGridBridges->SetCurrentRowMarked(true);
        QVERIFY(form->CanClipboardOp(coCopy));
        QVERIFY(form->CanClipboardOp(coCut));
        // Forgets the earlier message, so that the size and the first entry below belong to the
        // new question.
        answers.Asked.clear();
        answers.Answers << IDYES;
        form->ItemBridgesDelete->trigger();
        QCOMPARE(answers.Asked.size(), 1);
        QCOMPARE(answers.Asked.first(),
                 QStringLiteral("Удалить из текущего списка 2 моста?|Удаление мостов из списка|123"));
        QCOMPARE(form->QueryBridges->RecordCount(), 2);
        QVERIFY(!form->QueryBridges->Locate(QStringLiteral("Bridge"), first));
        // Both bridges are looked for in the table as well, because the grid's query alone would
        // not prove that the rows are gone.
        QCOMPARE(Stored(Db(), QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ? AND Bridge IN (?, ?)"),
                        {list, first, second})
                     .toInt(),
                 0);
        // Of four protocol rows two must go along with their bridges; one left behind would belong
        // to no item of the list.
        QCOMPARE(Stored(Db(), QStringLiteral("SELECT COUNT(*) FROM Protocol WHERE Prt_PldNo = ?"), {pldNo}).toInt(), 2);
    }

    // Deleting calculations takes the marked ones; with none marked it says so and deletes nothing.
    void deletesMarkedCalculations()
    {
        TAnswerer answers;
        Start();
        const qint32 pldNo = MakeCalculation(1);
        // The same folder that ShowCalculation passes through. Here it stays current, because
        // marking is done in the list of calculations.
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, 3, 1);
        QVERIFY(folder);
        Main()->Tree->setCurrentItem(folder);
        Main()->ApplyPendingChange();
        TFormPassLoad *form = Form();
        QCOMPARE(int(Main()->GetViewKind()), int(lcPassLoads));
        // Reads the list again, so that the calculation MakeCalculation has just inserted is in
        // it.
        form->ReopenPassLoads(pldNo);
        const int before = Count(Db(), QStringLiteral("PassLoad"));
        bool aborted = false;
        try {
            // EAbort ends the command without a message of its own; the one shown before it is the
            // only one the user sees.
            form->DeleteCalculations();
        } catch (const EAbort &) {
            aborted = true;
        }
        QVERIFY(aborted);
        QCOMPARE(answers.Asked.size(), 1);
        QVERIFY(answers.Asked.first().startsWith(
            QStringLiteral("Необходимо пометить удаляемые из базы данных расчеты.|Удаление расчетов")));
        QCOMPARE(Count(Db(), QStringLiteral("PassLoad")), before);
        // Made current first, since it is the current row that gets the mark.
        QVERIFY(form->QueryPassLoad->Locate(QStringLiteral("Pld_No"), pldNo));
        form->DBGridPassLoad->SetCurrentRowMarked(true);
        answers.Asked.clear();
        answers.Answers << IDYES;
        form->DeleteCalculations();
        QCOMPARE(Count(Db(), QStringLiteral("PassLoad")), before - 1);
        // A query that finds no row gives a null value.
        QVERIFY(Stored(Db(), QStringLiteral("SELECT 1 FROM PassLoad WHERE Pld_No = ?"), {pldNo}).isNull());
    }

    // Every column title of both grids sorts its list.
    void sortsByEveryTitle()
    {
        Start();
        const qint32 pldNo = MakeCalculation(3);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        // Opens the list of calculations too, so that both grids have an open dataset when their
        // titles are clicked.
        form->ReopenPassLoads(pldNo);
        for (TDBGridEh *grid : {form->DBGridPassLoad, form->DBGridBridges}) {
            for (int i = 0; i < grid->ColumnCount(); ++i) {
                // The second click sorts by a column that is already the sorted one, which is a
                // case of its own.
                for (int click = 0; click < 2; ++click) {
                    QString failure;
                    // Caught so that the failure can name the column. A title whose field cannot
                    // be sorted by would make the query fail when it is opened again.
                    try {
                        form->DBGridEHTitleBtnClick(grid, i, grid->Column(i));
                    } catch (const std::exception &e) {
                        failure = ExceptionMessage(e);
                    }
                    QVERIFY2(failure.isEmpty(), qPrintable(grid->Column(i)->FieldName() + u' ' + failure));
                    // A sort that failed halfway could leave the query closed and the grid empty.
                    QVERIFY(grid->DataSet()->Active());
                }
            }
        }
        QCOMPARE(form->QueryBridges->RecordCount(), 3);
    }

    // The start leaves the form's widgets and the vehicle's table alone; its level shown, the grids show their rows
    // and a sort the user chose in an earlier run orders the list again.
    void viewsBuiltWhenShown()
    {
        Start();
        // These checks have to come before ShowCalculation, which is what builds the views.
        QVERIFY(!Form()->ViewsBuilt());
        QVERIFY(!Form()->DBGridPassLoad && !Form()->PagesPassLoad);
        QVERIFY(!Form()->TblLoad->Active());
        const qint32 pldNo = MakeCalculation(3);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        TFormPassLoad *form = Form();
        QVERIFY(form->ViewsBuilt());
        QCOMPARE(form->DBGridBridges->model()->rowCount(), 3);
        QCOMPARE(form->DBInpLoad->DataSource(), form->SourceLoad);
        TColumnEh *date = form->DBGridPassLoad->FindColumn(QStringLiteral("Pld_Date"));
        QVERIFY(date);
        // The click handler wants the column's index as well, so the column found by its field is
        // looked up by position.
        for (int i = 0; i < form->DBGridPassLoad->ColumnCount(); ++i)
            if (form->DBGridPassLoad->Column(i) == date)
                form->DBGridEHTitleBtnClick(form->DBGridPassLoad, i, date);
        const TSortMarker marker = date->Title.SortMarker;
        QVERIFY(marker != smNoneEh);
        // std::as_const picks the constant form of SQL(), which only reads the text. The sorted
        // statement is kept to compare it with that of the second run.
        const QStringList sorted = std::as_const(*form->QueryPassLoad).SQL();
        // The settings are stored before the run ends; they are how the chosen sort gets into the
        // next one, which starts over the same home directory.
        GetConfig()->Save();
        m_run.reset();

        Start();
        QVERIFY(!Form()->ViewsBuilt());
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        // The form of the first run went with it, so the pointer has to be fetched anew.
        form = Form();
        // Both the marker in the title and the statement must come back: one without the other
        // would show an order that the rows do not have.
        QCOMPARE(form->DBGridPassLoad->FindColumn(QStringLiteral("Pld_Date"))->Title.SortMarker, marker);
        QCOMPARE(std::as_const(*form->QueryPassLoad).SQL(), sorted);
        QCOMPARE(form->DBGridPassLoad->model()->rowCount(), form->QueryPassLoad->RecordCount());
    }

    // "Перейти к Расчету" from a calculation's list shows the calculation with the bridge current.
    void gotoOwnerFromTheList()
    {
        Start();
        // List 5 belongs to calculation 1, as the end of the test shows.
        QTreeWidgetItem *list = FindListNode(Main()->Tree, 5, true);
        QVERIFY(list);
        Main()->Tree->setCurrentItem(list);
        Main()->ApplyPendingChange();
        TFormBridge *bridges = FormBridge();
        QCOMPARE(int(Main()->GetViewKind()), int(lcList));
        // Sets the current bridge within the list, before the view moves away to the table of
        // lists.
        QVERIFY(bridges->QueryListBridges->Locate(QStringLiteral("Brd_No"), 12));
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, 2, 2);
        Main()->Tree->setCurrentItem(folder);
        Main()->ApplyPendingChange();
        // The command works from the current row of the table of lists, so list 5 is made current
        // there.
        QVERIFY(bridges->QueryBrdLst->Locate(QStringLiteral("Lst_No"), 5));
        bridges->PopItemGotoOwnerClick();
        Main()->ApplyPendingChange();
        QCOMPARE(int(Main()->GetViewKind()), int(lcPassLoad));
        QCOMPARE(Form()->ShownPassLoad(), 1);
        QVERIFY(Form()->IsBridgeListView());
    }

    // Bridges pasted into a calculation made after the lists were first read go into its list, with their
    // protocol rows; one bridge as several.
    void pasteIntoANewCalculation_data()
    {
        QTest::addColumn<bool>("one");
        QTest::newRow("the list's bridges") << false;
        QTest::newRow("one bridge") << true;
    }
    void pasteIntoANewCalculation()
    {
        QFETCH(bool, one);
        Start();
        TAnswerer answerer;
        answerer.Answers = {IDYES};
        // The lists are read: a list is shown and its bridges copied.
        QTreeWidgetItem *list = FindListNode(Main()->Tree, 5, true);
        QVERIFY(list);
        Main()->Tree->setCurrentItem(list);
        Main()->ApplyPendingChange();
        QCOMPARE(int(Main()->GetViewKind()), int(lcList));
        // Either the first row alone is marked or all are selected, so the copy takes one bridge
        // or the whole list.
        if (one)
            FormBridge()->GetBridgeGrid()->MarkRow(0, true);
        else
            Main()->ItemEditBrdSelectAction(0);
        Main()->ItemEditBrdCopyClick();
        QVERIFY(ClipboardBridge()->GetBridges().has_value());
        // Kept for the comparison at the end, so the expected list is what was really on the
        // clipboard.
        const QList<qint32> copied = ClipboardBridge()->GetBridges()->Bridges;
        // Makes sure that the two rows of data really test different cases: the list must have
        // more than one bridge.
        QCOMPARE(copied.size() == 1, one);
        // The bridge form's table of lists is read, as its list commands read it.
        int kind = -1;
        qint32 id = 5;
        QString name;
        qint32 listNo = -1;
        // Looking up list 5 makes the form read its table of lists now, before the new calculation
        // exists. The paste below then has to find a list which that earlier reading could not
        // contain.
        FormBridge()->LocateBridgeList(kind, id, name, listNo);
        QCOMPARE(listNo, 5);
        // With no bridges to begin with, whatever the list holds afterwards was put there by the
        // paste.
        const qint32 pldNo = MakeCalculation(0);
        ShowCalculation(pldNo);
        if (QTest::currentTestFailed())
            return;
        Guard(Main(), [this] { Main()->ItemEditBrdPasteClick(); });
        QCOMPARE(answerer.Asked.size(), 1);
        // The question must speak of the current list, which shows that the calculation's list was
        // recognised as the target.
        QVERIFY2(answerer.Asked.first().contains(QStringLiteral("в текущий список?")),
                 qPrintable(answerer.Asked.first()));
        const auto bridges = [](qint32 listNo) {
            return Stored(Db(),
                          QStringLiteral("SELECT group_concat(Bridge) FROM (SELECT Bridge FROM BrdLItem WHERE List = "
                                         "? ORDER BY Bridge)"),
                          {listNo})
                .toString();
        };
        const qint32 made =
            Stored(Db(), QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 2 AND Lst_Object = ?"),
                   {pldNo})
                .toInt();
        QStringList expected;
        for (qint32 bridge : copied)
            expected << QString::number(bridge);
        // Sorted as numbers to match the query's order; as text "12" would come before "3".
        std::sort(expected.begin(), expected.end(),
                  [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        QCOMPARE(bridges(made), expected.join(u','));
        // As many protocol rows as bridges, all waiting to be calculated, must come with the
        // pasted items.
        QCOMPARE(StateCount(pldNo, 1), int(copied.size()));
        // The calculation's page shows them.
        QCOMPARE(Form()->QueryBridges->RecordCount(), int(copied.size()));
        // Emptied so that the bridges do not stay on the clipboard for the tests that follow.
        ClipboardBridge()->ClearBridges();
    }

    // ---- The date filter ----

    // A range from 01.02.2026 to 01.01.2026 is stored in order and lists the calculations of January.
    void dateFilterSwapsTheDates()
    {
        Start();
        TDatabase *db = Db();
        // One calculation inside the range and one without a date, which a filter by dates must
        // leave out, as it must the demonstration's own.
        InsertPassLoad(db, {QStringLiteral("Январский"), QStringLiteral("2026-01-10"), {}});
        InsertPassLoad(db, {QStringLiteral("Без даты"), {}, {}});
        SetModalRunner([](QDialog *dialog) {
            auto *filter = qobject_cast<TFormPassLoadFilter *>(dialog);
            if (!filter)
                return int(mrCancel);
            filter->RBtnRange->setChecked(true);
            // The start is later than the end, on purpose.
            filter->EditFrom->setText(QStringLiteral("01.02.2026"));
            filter->EditTo->setText(QStringLiteral("01.01.2026"));
            filter->BtnOK->click();
            return filter->result();
        });
        Form()->FilterCalculations();
        const TVelmarodConfig *config = GetConfig();
        // 2 is the setting for a range of dates. The two dates that follow are stored with the
        // earlier one first.
        QCOMPARE(config->PassLoadDateFilter(), 2);
        QCOMPARE(DateTimeToQDateTime(config->PassLoadDateFrom()).date(), QDate(2026, 1, 1));
        QCOMPARE(DateTimeToQDateTime(config->PassLoadDateTo()).date(), QDate(2026, 2, 1));
        QVERIFY(Form()->FilterOn());
        // The list has to be read again for the filter to take effect on the query.
        Form()->ReopenPassLoads();
        QCOMPARE(Form()->QueryPassLoad->RecordCount(), 1);
        QCOMPARE(Form()->CurrentPassLoadName(), QStringLiteral("Январский"));
    }

    // An empty start date keeps the dialog open with its message.
    void dateFilterNeedsBothDates()
    {
        Start();
        TAnswerer answers;
        bool stayed = false;
        SetModalRunner([&stayed](QDialog *dialog) {
            auto *filter = qobject_cast<TFormPassLoadFilter *>(dialog);
            if (!filter)
                return int(mrCancel);
            filter->RBtnRange->setChecked(true);
            filter->EditFrom->clear();
            filter->EditTo->setText(QStringLiteral("01.01.2026"));
            filter->BtnOK->click();
            // Read before the dialog is closed by the test: still visible means that OK refused to
            // finish.
            stayed = filter->isVisible();
            filter->done(mrCancel);
            return filter->result();
        });
        Form()->FilterCalculations();
        QVERIFY(stayed);
        // Takes the text and the title and leaves off the rest of the entry.
        QCOMPARE(answers.Asked.value(0).section(u'|', 0, 1),
                 QStringLiteral("Это поле не может быть пустым.|Ошибка в задании даты"));
        // The refused input must not have reached the settings: the filter is still off.
        QCOMPARE(GetConfig()->PassLoadDateFilter(), 0);
    }
};

namespace {

// The other copy of otherCopyBatch and otherCopyWritesDuringTheBatch: the program started over the test's database, a
// batch begun over the calculation (its vehicle held) and held in its progress dialog.
int RunOtherCopy(const QString &task)
{
    // "write": told "go", a State row saved as another copy's passport would.
    if (task == u"write")
        return SaveStateWhenTold();
    return RunOtherCopyProgram([&](TFormMain *main) {
        // "spans": the span table held, as a deletion of bridges holds it.
        if (task.startsWith(u"spans")) {
            // Only the table's lock is wanted here, so no calculation is shown and the process
            // waits at once until it is killed.
            ModuleDatabase()->DbVelmarod()->LockTable(QStringLiteral("Building"));
            return HoldUntilKilled();
        }
        // The number is the second word of the task: "batch 12" gives 12.
        const qint32 pldNo = task.section(u' ', 1).toInt();
        QTreeWidgetItem *folder = FindSubNode(main->Tree, 3, 1);
        // The steps return different codes, 5, 6 and 7, so the exit code tells how far the other
        // copy came.
        if (!folder)
            return 5;
        main->Tree->setCurrentItem(folder);
        main->ApplyPendingChange();
        QTreeWidgetItem *node = FindPassLoadNode(main->Tree, pldNo, true);
        if (!node)
            return 6;
        main->Tree->setCurrentItem(node);
        main->ApplyPendingChange();
        auto *form = static_cast<TFormPassLoad *>(main->ObjectForm(TObjectFormKind::PassLoad));
        form->PagesPassLoad->setCurrentWidget(form->TabBridges);
        if (form->ShownPassLoad() != pldNo)
            return 7;
        // "run": the batch runs to its end and its dialog waits for "Закрыть" when the copy is killed.
        const bool run = task.startsWith(u"run");
        // This dialog is where the copy stays. std::exit is reached only if the waiting ends, so
        // control does not go back to CalcAllBridges and the vehicle remains held.
        SetModalRunner([run](QDialog *dialog) {
            if (auto *batch = qobject_cast<TFormCalcBridges *>(dialog)) {
                if (run)
                    batch->BtnStart->click();
                std::exit(HoldUntilKilled());
            }
            return int(mrCancel);
        });
        // A batch starts at the current bridge, so the first one is chosen to cover the whole
        // list.
        if (run)
            form->QueryBridges->First();
        form->CalcAllBridges();
        // Reached only when CalcAllBridges returned without opening the batch dialog, since that
        // dialog does not give control back.
        return 8;
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Made before the roles part, because both the tests and the other copy run the program with
    // its windows.
    QApplication app(argc, argv);
    // Gives a code only in a process that was started as the other copy. It has to be asked before
    // the tests: otherwise the second process would run them itself instead of playing its part.
    if (const std::optional<int> copy = RunAsOtherCopy(RunOtherCopy))
        return *copy;
    TestPassage test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_passage.moc"
