// "Рассчитать все" of a load-passage calculation over 1 000 bridges as the user runs it: the program runs in
// this process on a copy of the demonstration database with copied bridges (each a whole copy of a
// demonstration bridge whose span structures all have their additional data), stands on the calculation's page
// of bridges on the first one and runs the batch in its progress dialog. Against the same calculation in a plain
// loop: CalcBridgePassage over the same bridges with the same vehicle, its reads prepared once for the loop as a
// batch keeps them, each result written by one prepared UPDATE through the SQLite C API on the layer's
// connection, in one transaction (`passload`). Against the floor (`passload_floor`): the grillage calculation
// alone, CalcSpanPassage over every span of the same bridges, each span's records and the bridge's state factors
// read into memory before the pass, untimed. Each pass starts with every protocol row "not calculated", reset
// untimed.

#include "framework/controls/my_page_control.h"
#include "framework/controls/my_tree_view.h"
#include "loadcalc/loads/load_record.h"
#include "loadcalc/passage/form_calc_bridges.h"
#include "loadcalc/passage/form_pass_load.h"
#include "loadcalc/passage/passage_data.h"
#include "loadcalc/passage/passage_rules.h"
#include "loadcalc/span/bridge_passage.h"
#include "loadcalc/span/calc_log.h"
#include "loadcalc/span/span_passage.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/record_nodes.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

#include <QDialog>
#include <QPushButton>
#include <QTreeWidgetItem>

#include "program_bench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The setup aborts unless exactly this many bridges qualify, and every benchmark checks its own
// count against it, so no pass can look fast by doing less work.
constexpr int Bridges = 1000;

// Stays -1 until MakeDatabase stores the calculation's number; the protocol reset, the count and
// the tree lookup all select by it.
qint32 g_pldNo = -1;
// Filled once by MakeDatabase in ascending bridge number; the plain loop and the floor both walk
// this list, so they take the same bridges in the same order.
QList<int> g_bridges;

// The running program's own connection, so it needs g_run to have started; MakeDatabase runs on a
// separate connection of its own.
TDatabase *Db()
{
    return ModuleDatabase()->DbVelmarod();
}

// Dereferences g_run without a check, so callers test it first; the cast relies on the PassLoad
// kind being served by a TFormPassLoad.
TFormPassLoad *Form()
{
    return static_cast<TFormPassLoad *>(g_run->Main()->ObjectForm(TObjectFormKind::PassLoad));
}

// The copies whose span structures all have their data, in a calculation with the heavy vehicle.
void MakeDatabase()
{
    MakeBenchHome();
    TDatabase db(QStringLiteral("PassageTemplate"), QStringLiteral("velmarod.sqlite"));
    db.Open(g_demo);
    // One transaction around all the inserts spares a separate commit for each of the thousands of
    // rows.
    db.StartTransaction();
    // Far more copies are made than the 1 000 needed, because the query below drops those with
    // incomplete spans. The returned number is that query's lower bound: only bridges numbered
    // above it are taken.
    const int bridges = AddRoadOfBridges(db, 12000);
    // The doubled NOT EXISTS reads as "no span lacks a BuildAdd row": a bridge with two spans, one
    // of them without data, drops out. A bridge with no spans would pass that test too, hence the
    // separate EXISTS before it. The order makes LIMIT pick the lowest numbers.
    const QList<QVariantList> rows =
        db.SelectRows(QStringLiteral("SELECT B.Brd_No FROM Bridge B WHERE B.Brd_No > ? "
                                     "AND EXISTS (SELECT 1 FROM Building S WHERE S.Bld_Bridge = B.Brd_No) "
                                     "AND NOT EXISTS (SELECT 1 FROM Building S WHERE S.Bld_Bridge = B.Brd_No "
                                     "AND NOT EXISTS (SELECT 1 FROM BuildAdd A WHERE A.Add_BldNo = S.Bld_No)) "
                                     "ORDER BY B.Brd_No LIMIT ?"),
                      {bridges, Bridges});
    for (const QVariantList &row : rows)
        g_bridges << row.value(0).toInt();
    if (g_bridges.size() != Bridges)
        qFatal("only %d bridges with data", int(g_bridges.size()));
    // This number is the key in several tables: Lst_Object under list type 2, Prt_PldNo in the
    // protocol and Load_No for the vehicle.
    g_pldNo = InsertPassLoad(&db, {QStringLiteral("Проверка скорости"), QStringLiteral("2026-01-15"), {}});
    const qint32 list =
        db.SelectValue(QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 2 AND Lst_Object = ?"),
                       {g_pldNo})
            .toInt();
    // Every bridge needs its Protocol row in advance, since the plain loop stores results by
    // UPDATE, which creates no rows, and Calculated counts only rows that exist.
    for (int bridge : std::as_const(g_bridges)) {
        db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {list, bridge});
        db.ExecSQL(QStringLiteral("INSERT INTO Protocol (Prt_PldNo, Prt_Bridge, Prt_State) VALUES (?, ?, 1)"),
                   {g_pldNo, bridge});
    }
    // Four axles take four loads, four tracks and three distances between them: 3.6+1.4+1.4 puts
    // the last axle 6.4 behind the first. BenchVehicle repeats these figures by hand, so change
    // both together or the benchmarks will calculate different vehicles.
    db.ExecSQL(QStringLiteral("UPDATE Load SET Load_LoadOfAxes = '12+14+14+14', Load_DistanceOfAxes = '3.6+1.4+1.4', "
                              "Load_WheelsTrack = '2.1+2.1+2.1+2.1', Load_NumberAxes = 4, Load_Width = 2.5, "
                              "Load_SafetyFactor = 1.1, Load_DynamicFactor = 1.3 WHERE Load_No = ?"),
               {g_pldNo});
    db.Commit();
    db.Close();
}

// Brings the rows back to the state MakeDatabase inserted, so that results left by an earlier pass
// cannot satisfy the next pass's count.
void ResetProtocol()
{
    Db()->ExecSQL(QStringLiteral("UPDATE Protocol SET Prt_State = 1, Prt_RiskyPosFactor = NULL, "
                                 "Prt_AxisPosFactor = NULL WHERE Prt_PldNo = ?"),
                  {g_pldNo});
}

// Counts rows that have left state 1, whatever the verdict on the bridge: an unfavourable result
// counts as calculated too.
int Calculated()
{
    return Db()
        ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Protocol WHERE Prt_PldNo = ? AND Prt_State <> 1"), {g_pldNo})
        .toInt();
}

// Walks the tree from the folder to the calculation's node. Each selection is applied at once with
// ApplyPendingChange before the next step relies on it. Fails if a node is not found or the page
// does not list exactly the expected number of bridges.
bool ShowCalculation()
{
    TFormMain *main = g_run->Main();
    QTreeWidgetItem *folder = FindSubNode(main->Tree, 3, 1);
    if (!folder)
        return false;
    main->Tree->setCurrentItem(folder);
    main->ApplyPendingChange();
    QTreeWidgetItem *node = FindPassLoadNode(main->Tree, g_pldNo, true);
    if (!node)
        return false;
    main->Tree->setCurrentItem(node);
    main->ApplyPendingChange();
    Form()->PagesPassLoad->setCurrentWidget(Form()->TabBridges);
    return Form()->QueryBridges->RecordCount() == Bridges;
}

void BM_UserCalculatesAll(benchmark::State &state)
{
    // The order matters: ShowCalculation uses g_run, so it may run only once g_run is known to be
    // set.
    if (!g_run || !ShowCalculation()) {
        state.SkipWithError("the calculation's bridges were not reached");
        return;
    }
    // Plays the user's part when CalcAllBridges opens its dialog: press start, then close. The
    // batch has to finish within the click, because the dialog is closed on the next line.
    SetModalRunner([](QDialog *dialog) {
        auto *batch = qobject_cast<TFormCalcBridges *>(dialog);
        // Another dialog is answered with Cancel, so the run does not wait for a user who is not
        // there.
        if (!batch)
            return int(mrCancel);
        batch->BtnStart->click();
        batch->done(mrCancel);
        return int(mrCancel);
    });
    for (auto _ : state) {
        state.PauseTiming();
        // The reset writes to the table directly, behind the form's open dataset; reopening makes
        // the form read the cleared rows, and First puts it back on the first bridge.
        ResetProtocol();
        Form()->ReopenBridges();
        Form()->QueryBridges->First();
        state.ResumeTiming();
        Form()->CalcAllBridges();
        state.PauseTiming();
        if (Calculated() != Bridges) {
            state.SkipWithError("not every bridge was calculated");
            return;
        }
        // The library stops the timer itself when the loop ends and expects it to be running, so
        // each pause is matched by a resume.
        state.ResumeTiming();
    }
    SetModalRunner({});
}

// The calculation's vehicle, as MakeDatabase stores it.
TLoadRecord BenchVehicle()
{
    TLoadRecord record;
    record.Load_NumberAxes = 4;
    record.Load_LoadOfAxes = QStringLiteral("12+14+14+14");
    record.Load_DistanceOfAxes = QStringLiteral("3.6+1.4+1.4");
    record.Load_WheelsTrack = QStringLiteral("2.1+2.1+2.1+2.1");
    record.Load_Width = 2.5;
    record.Load_SafetyFactor = 1.1;
    record.Load_DynamicFactor = 1.3;
    return record;
}

void BM_PlainLoop(benchmark::State &state)
{
    if (!g_run) {
        state.SkipWithError("the program did not start");
        return;
    }
    const TLoadRecord record = BenchVehicle();
    sqlite3 *db = Db()->Handle();
    for (auto _ : state) {
        state.PauseTiming();
        ResetProtocol();
        state.ResumeTiming();
        // Made once per pass inside the timed part; each form holds only a raw pointer to it, so
        // it must outlive the bridge loop.
        const std::unique_ptr<TMovingLoad> vehicle = CreateMovingLoad(record);
        // Declared outside the bridge loop so that what it prepares for the first bridge serves
        // the rest.
        TBridgePassageReads reads;
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db,
                           "UPDATE Protocol SET Prt_State = ?, Prt_RiskyPosFactor = ?, Prt_AxisPosFactor = ? "
                           "WHERE Prt_PldNo = ? AND Prt_Bridge = ?",
                           -1, &update, nullptr);
        // Takes the write lock before the first calculation and lets all the updates share one
        // commit.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int bridge : std::as_const(g_bridges)) {
            TBridgePassageForm form;
            form.Vehicle = vehicle.get();
            form.Reads = &reads;
            form.StateFactors = reads.ReadStateFactors(bridge);
            // This value stands if the calculation throws: the row is still written, as not
            // calculated, and the loop goes on to the next bridge.
            TPassageResult result{psNotCalculated, 0, 0};
            try {
                result = CalcBridgePassage(bridge, form);
            } catch (...) {
            }
            const TStoredResult stored = StoredCalcResult(result.State, result.RiskyFactor, result.AxisFactor);
            sqlite3_bind_int(update, 1, stored.State);
            // The risky factor decides for both columns: they are stored together or are both
            // NULL.
            if (stored.Risky.isNull()) {
                sqlite3_bind_null(update, 2);
                sqlite3_bind_null(update, 3);
            } else {
                sqlite3_bind_double(update, 2, stored.Risky.toDouble());
                sqlite3_bind_double(update, 3, stored.Axis.toDouble());
            }
            sqlite3_bind_int(update, 4, g_pldNo);
            sqlite3_bind_int(update, 5, bridge);
            sqlite3_step(update);
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            sqlite3_reset(update);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(update);
        state.PauseTiming();
        if (Calculated() != Bridges) {
            state.SkipWithError("not every bridge was calculated");
            return;
        }
        state.ResumeTiming();
    }
}

// One bridge's inputs in memory: each span's Building and BuildAdd records by field name, and its state factors.
struct TBridgeInputs
{
    // Building comes first and BuildAdd second; both have the same type, so the compiler would not
    // notice a swap.
    std::vector<std::pair<TRecordValues, TRecordValues>> Spans;
    TStateFactors Factors;
};

// Copies the row the dataset stands on now, so it must be called before the dataset moves.
TRecordValues RecordValues(const TDataSet &dataSet)
{
    TRecordValues values;
    for (const TField *field : dataSet.Fields())
        values.insert(field->FieldName(), field->Value());
    return values;
}

// Repeats the joining of span results here instead of calling CalcBridgePassage, so the timed loop
// touches no database.
void BM_GrillageFloor(benchmark::State &state)
{
    if (!g_run) {
        state.SkipWithError("the program did not start");
        return;
    }
    std::vector<TBridgeInputs> inputs;
    {
        // The inner block destroys the reads, with their datasets, before timing starts.
        TBridgePassageReads reads;
        for (int bridge : std::as_const(g_bridges)) {
            TBridgeInputs bridgeInputs;
            bridgeInputs.Factors = reads.ReadStateFactors(bridge);
            reads.ReadSpans(bridge);
            for (reads.Building().First(); !reads.Building().Eof(); reads.Building().Next()) {
                // Puts BuildAdd on the current span's row; MakeDatabase chose only bridges where
                // one exists, so a miss means broken setup and aborts.
                if (!reads.BuildAdd().Locate(QStringLiteral("Add_BldNo"),
                                             reads.Building().FieldByName(QStringLiteral("Bld_No"))->Value()))
                    qFatal("a span without its data");
                bridgeInputs.Spans.emplace_back(RecordValues(reads.Building()), RecordValues(reads.BuildAdd()));
            }
            inputs.push_back(std::move(bridgeInputs));
        }
    }
    const TLoadRecord record = BenchVehicle();
    for (auto _ : state) {
        const std::unique_ptr<TMovingLoad> vehicle = CreateMovingLoad(record);
        int calculated = 0;
        for (const TBridgeInputs &bridge : inputs) {
            TPassageResult result;
            TCalcLog log;
            for (const auto &[building, buildAdd] : bridge.Spans) {
                TPassageResult span;
                try {
                    span = CalcSpanPassage(*vehicle, building, buildAdd, bridge.Factors, log);
                } catch (...) {
                    span.State = PassageNotPerformed;
                }
                if (span.State == PassageNotPerformed) {
                    // One span that could not be calculated voids the whole bridge: maxima
                    // gathered so far are dropped and later spans are skipped.
                    result = TPassageResult{PassageNotPerformed, 0.0, 0.0};
                    break;
                }
                // Each factor keeps its own maximum, possibly from different spans: risky 0.8 and
                // 1.1 with axis 0.9 and 0.7 give 1.1 and 0.9.
                result.RiskyFactor = std::max(result.RiskyFactor, span.RiskyFactor);
                result.AxisFactor = std::max(result.AxisFactor, span.AxisFactor);
                // These states mark the bridge without ending it; the remaining spans still count
                // towards the maxima, and the last such state stays.
                if (span.State == PassageTooNarrow || span.State == PassageNoData)
                    result.State = span.State;
            }
            // Nothing else reads the result, so without this the compiler could drop the work that
            // produces it.
            benchmark::DoNotOptimize(result);
            calculated += bridge.Spans.empty() ? 0 : 1;
        }
        if (calculated != Bridges) {
            state.SkipWithError("not every bridge was calculated");
            return;
        }
    }
}

// Five repetitions of a single pass, reported only as aggregates; the ratios come from their
// medians.
BENCHMARK(BM_UserCalculatesAll)
    ->Repetitions(5)
    ->Iterations(1)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Repetitions(5)->Iterations(1)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrillageFloor)->Repetitions(5)->Iterations(1)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunProgramBench(argc, argv,
                           {"passload", "BM_UserCalculatesAll", "BM_PlainLoop",
                            [](const QString &, const QString &, unsigned) { return IDYES; }, MakeDatabase,
                            [](const TMedianReporter &reporter) {
                                const auto floor = reporter.Medians.find("BM_GrillageFloor");
                                const auto batch = reporter.Medians.find("BM_UserCalculatesAll");
                                // Prints 0.00 when either median is absent, for example when a
                                // filter left that benchmark out, or when the floor is zero.
                                // Otherwise 1500 ms over 500 ms prints 3.00.
                                std::printf("ratio passload_floor %.2f\n", floor != reporter.Medians.end()
                                                                                   && batch != reporter.Medians.end()
                                                                                   && floor->second > 0
                                                                               ? batch->second / floor->second
                                                                               : 0.0);
                            }});
}
