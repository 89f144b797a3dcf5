// The evaluation of a repair plan with the real wear calculation, run in this process by the program on a copy of
// the demonstration database with one more road of 10 000 bridges (`bench_planeval`) or on a copy of the 50 000-bridge
// database (`bench_planeval50k`); bridges whose source has no wear data get the wear rows of bridge 1, and the plan's
// list holds every bridge.
//   ratio planeval / planeval50k: the program's run (EvaluatePlanList with the program's wear: the inputs read by
//   its query, each bridge's wear tree built and computed by the wear page, the protocol rows written in groups)
//   over a plain loop of EvaluatePlanBridge over inputs read by one SELECT, whose wear is the same model calls over
//   the rows of every bridge read by one prepared statement, with one prepared UPDATE in one transaction.
//   ratio planeval50k_floor: the same run over the rows alone (BM_Floor: read and written as the run does, with no
//   model). The counters rss_before_mb and rss_after_mb give what the process holds before and after a run.

#include "framework/forms/tree_nodes.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "loadcalc/repair/plan_store.h"
#include "loadcalc/repair/plan_wear.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "platform/db/database.h"
#include "platform/ui/message_box.h"
#include "wear/forms/form_damage.h"
#include "wear/model/wear_function.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/norms/scores_calc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>

#include "plain_wear.h"
#include "program_bench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

#ifdef VELMAROD_PLAN_50K
constexpr int AddedBridges = 0;
constexpr const char *RatioName = "planeval50k";
#else
constexpr int AddedBridges = 10000;
constexpr const char *RatioName = "planeval";
#endif
constexpr int Year = 2040;
constexpr double Price = 185000.0;

qint32 g_plan = 0;
QList<qint32> g_bridges;

void MakeDatabase(int addedBridges)
{
    MakeBenchHome(AddedBridges == 0 ? OtherScaleFolder() : QString());
    TDatabase db(QStringLiteral("PlanTemplate"), QStringLiteral("velmarod.sqlite"));
    db.Open(g_demo);
    db.StartTransaction();
    if (addedBridges > 0)
        AddRoadOfBridges(db, addedBridges);
    GiveEveryBridgeTheFirstBridgesWear(db, false);
    db.ExecSQL(QStringLiteral("INSERT INTO RepPlan (RP_Name, RP_EvalYear, RP_Money) VALUES ('План всех мостов', ?, "
                              "1e9)"),
               {Year});
    g_plan = qint32(db.LastInsertRowId());
    db.ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (?, ?, 'К плану "
                              "План всех мостов')"),
               {PlanListKind, g_plan});
    const qint64 list = db.LastInsertRowId();
    db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) SELECT ?, St_Bridge FROM State"), {list});
    db.ExecSQL(QStringLiteral("INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState) SELECT ?, St_Bridge, 1 "
                              "FROM State"),
               {g_plan});
    db.Commit();
    g_bridges.clear();
    for (const QVariantList &row : db.SelectRows(QStringLiteral("SELECT St_Bridge FROM State ORDER BY St_Bridge")))
        g_bridges << row.value(0).toInt();
    db.Close();
}

class TPlainScores : public IPlanScores
{
public:
    explicit TPlainScores(TCalculatorScore *calculator)
        : m_calculator(calculator)
    {}
    double AgeScore(int years) override
    {
        m_calculator->CalcAgeScore(years);
        return m_calculator->AgeScore;
    }
    double DamageScore(double wear) override
    {
        m_calculator->CalcDamageScore(wear);
        return m_calculator->DamageScore;
    }
    double TonnageScore(double tonnage) override
    {
        m_calculator->CalcTonnageScore(tonnage);
        return m_calculator->TonnageScore;
    }
    double SpeedScore(double ratio) override
    {
        m_calculator->CalcSpeedScore(ratio);
        return m_calculator->SpeedScore;
    }

private:
    TCalculatorScore *m_calculator;
};

// The same model calls as the program's wear, over rows read before the loop.
class TPlainPlanWear : public IPlanWear
{
public:
    TPlainPlanWear(TFormDamage *form, sqlite3 *db)
        : m_form(form)
        , m_norms(ReadNorms(db))
        , m_bridges(ReadPlainBridges(db, false))
        , m_data(form, m_norms)
    {
        for (std::size_t i = 0; i < m_bridges.size(); ++i)
            m_index.insert(m_bridges[i].Values[0].toInt(), i);
    }
    ~TPlainPlanWear() override { DeleteChildNodes(&m_root); }
    double BridgeWear(qint32 bridge, const QVariant &) override
    {
        DeleteChildNodes(&m_root);
        const auto at = m_index.constFind(bridge);
        if (at == m_index.cend())
            return -1;
        const TPlainBridge &plain = m_bridges[*at];
        m_data.SetBridge(&plain);
        TDmg_SubElements *top = plain.Rows.isEmpty() ? nullptr : BuildWearTree(&m_root, plain.Rows, m_form, &m_data);
        if (!top)
            return -1;
        top->CalculateSubtree();
        return top->CurrentYearWear;
    }
    int DamageActionNo(double wear) override { return GetDamageActionNo(wear); }
    QVariant SafeSpeed(const TPlanSpeedInput &input) override
    {
        TSafeSpeedInput speed = SafeSpeedInputOf(input.Category, input.RoadKind, input.Lanes, input.MaxGradientDiff,
                                                 input.Width, input.Width2, input.HourlyTraffic, input.BridgeLength);
        const TObjectNode *structure = &m_root;
        speed.DeckWear = [structure](qint16 element) {
            return DeckElementWear(structure, element);
        };
        return CalcSafeSpeed(speed, false);
    }
    QVariant RequiredGabarit(const QVariant &dailyTraffic, const QVariant &roadKind, const QVariant &lanes,
                             int category, bool showMessage) override
    {
        return CalcRequiredGabarit(dailyTraffic, roadKind, lanes, category, showMessage);
    }
    IPlanScores *Scores(bool showMessage) override
    {
        TCalculatorScore *calculator = PrepareCalculatorScore(showMessage);
        if (!calculator)
            return nullptr;
        m_scores = std::make_unique<TPlainScores>(calculator);
        return m_scores.get();
    }
    double RepairFactor(double wear) override
    {
        TCalculatorScore *calculator = KeptCalculatorScore();
        if (!calculator) {
            if (!m_unchecked)
                m_unchecked = ReadUncheckedCalculatorScore();
            calculator = m_unchecked.get();
        }
        if (!calculator)
            return -1.0;
        calculator->CalcRepairFactor(wear);
        return calculator->RepairFactor;
    }
    void ResetBridge() override { DeleteChildNodes(&m_root); }

private:
    TFormDamage *m_form;
    QHash<qint16, QList<TDmgNormRow>> m_norms;
    std::vector<TPlainBridge> m_bridges;
    QHash<qint32, std::size_t> m_index;
    TPlainData m_data;
    TObjectNode m_root{QString()};
    std::unique_ptr<TPlainScores> m_scores;
    std::unique_ptr<TCalculatorScore> m_unchecked;
};

void BM_PlainLoop(benchmark::State &state)
{
    TFormDamage *form = g_run ? FormDamage() : nullptr;
    if (!form) {
        state.SkipWithError("the program did not start");
        return;
    }
    TDatabase *database = OpenDatabaseByAlias(MainDatabaseName());
    sqlite3 *db = database->Handle();
    for (auto _ : state) {
        TPlainPlanWear wear(form, db);
        const QList<QVariantList> rows = database->SelectRows(
            QStringLiteral("SELECT S.St_Bridge, S.St_InpTrafficDaily, S.St_InpTrafficHourly, S.St_InpTrafficYear, "
                           "S.St_InpTrafficYearlyAdd, S.St_InpMaxDiffGradient, S.St_TonnageStreamCommon, "
                           "S.St_Estimation, C.Cm_WayCategory, C.Cm_WayType, C.Cm_TraceNum, C.Cm_Width_B, "
                           "C.Cm_Width_G, C.Cm_Width_G2, C.Cm_BuildingYear, C.Cm_BridgeLength "
                           "FROM RPlanPrt R JOIN State S ON (S.St_Bridge = R.RPP_Bridge) "
                           "LEFT JOIN Common C ON (C.Cm_Bridge = R.RPP_Bridge) WHERE R.RPP_RPNo = ?"),
            {g_plan});
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return;
        }
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db,
                           "UPDATE RPlanPrt SET RPP_ProtocolState=?,RPP_VolumeOfTraffic=?,RPP_Damage=?,RPP_ActionNo=?,"
                           "RPP_Speed=?,RPP_TonnageScore=?,RPP_AgeScore=?,RPP_DamageScore=?,RPP_SpeedScore=?,"
                           "RPP_TotalScore=?,RPP_Money=? WHERE RPP_RPNo=? AND RPP_Bridge=?",
                           -1, &update, nullptr);
        bool first = true;
        for (const QVariantList &row : rows) {
            TPlanBridgeInput input;
            input.Bridge = row.at(0).toInt();
            input.InpTrafficDaily = row.at(1);
            input.InpTrafficHourly = row.at(2);
            input.InpTrafficYear = row.at(3);
            input.InpTrafficYearlyAdd = row.at(4);
            input.InpMaxDiffGradient = row.at(5);
            input.TonnageStreamCommon = row.at(6);
            input.Estimation = row.at(7).toString();
            input.WayCategory = row.at(8);
            input.WayType = row.at(9);
            input.TraceNum = row.at(10);
            input.WidthB = row.at(11);
            input.WidthG = row.at(12);
            input.WidthG2 = row.at(13);
            input.BuildingYear = row.at(14);
            input.BridgeLength = row.at(15);
            input.BuildPrice = Price;
            const TPlanBridgeResult r = EvaluatePlanBridge(input, Year, first, wear);
            first = false;
            auto opt = [update](int i, const auto &value) {
                if (value)
                    sqlite3_bind_double(update, i, double(*value));
                else
                    sqlite3_bind_null(update, i);
            };
            sqlite3_bind_int(update, 1, r.ProtocolState);
            opt(2, r.VolumeOfTraffic);
            opt(3, r.Damage);
            sqlite3_bind_int(update, 4, r.ActionNo);
            opt(5, r.Speed);
            opt(6, r.Scores.Tonnage);
            opt(7, r.Scores.Age);
            opt(8, r.Scores.Damage);
            opt(9, r.Scores.Speed);
            opt(10, r.TotalScore);
            opt(11, r.Money);
            sqlite3_bind_int(update, 12, g_plan);
            sqlite3_bind_int(update, 13, input.Bridge);
            if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(db) != 1) {
                state.SkipWithError("a protocol row was not written");
                break;
            }
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        if (rows.size() != g_bridges.size())
            state.SkipWithError("the plain loop missed bridges");
        state.ResumeTiming();
    }
}

#ifdef VELMAROD_PLAN_50K
// The floor: the same rows read and written with no model, on the program's connection: the plan's bridges with
// their State and Common values by one prepared statement, the elements, norms and wear rows (in bridge order) by one
// each, and the protocol rows written by one prepared UPDATE in one transaction; each bridge gets its structure row's
// stored wear and its own inputs as plain figures.
void BM_Floor(benchmark::State &state)
{
    if (!g_run || !FormDamage()) {
        state.SkipWithError("the program did not start");
        return;
    }
    sqlite3 *db = OpenDatabaseByAlias(MainDatabaseName())->Handle();
    for (auto _ : state) {
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return;
        }
        struct TInputRow
        {
            qint32 Bridge = 0;
            std::optional<double> Values[15];
            QString Estimation;
        };
        std::vector<TInputRow> rows;
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT R.RPP_Bridge, S.St_InpTrafficDaily, S.St_InpTrafficHourly, S.St_InpTrafficYear, "
                           "S.St_InpTrafficYearlyAdd, S.St_InpMaxDiffGradient, S.St_TonnageStreamCommon, S.St_PriceNo, "
                           "C.Cm_WayCategory, C.Cm_WayType, C.Cm_TraceNum, C.Cm_Width_B, C.Cm_Width_G, C.Cm_Width_G2, "
                           "C.Cm_BuildingYear, C.Cm_BridgeLength, S.St_Estimation FROM RPlanPrt R JOIN State S ON "
                           "(S.St_Bridge = R.RPP_Bridge) LEFT JOIN Common C ON (C.Cm_Bridge = R.RPP_Bridge) WHERE "
                           "R.RPP_RPNo = ? ORDER BY R.RPP_Bridge",
                           -1, &select, nullptr);
        sqlite3_bind_int(select, 1, g_plan);
        while (sqlite3_step(select) == SQLITE_ROW) {
            TInputRow &row = rows.emplace_back();
            row.Bridge = sqlite3_column_int(select, 0);
            for (int c = 0; c < 15; ++c)
                row.Values[c] = OptDouble(select, c + 1);
            row.Estimation = ColumnValue(select, 16).toString();
        }
        sqlite3_finalize(select);
        const std::vector<TFloorWear> wear = ReadFloorWear(db);
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db,
                           "UPDATE RPlanPrt SET RPP_ProtocolState=?,RPP_VolumeOfTraffic=?,RPP_Damage=?,RPP_ActionNo=?,"
                           "RPP_Speed=?,RPP_TonnageScore=?,RPP_AgeScore=?,RPP_DamageScore=?,RPP_SpeedScore=?,"
                           "RPP_TotalScore=?,RPP_Money=? WHERE RPP_RPNo=? AND RPP_Bridge=?",
                           -1, &update, nullptr);
        const auto bindOpt = [update](int i, const std::optional<double> &value) {
            if (value)
                sqlite3_bind_double(update, i, *value);
            else
                sqlite3_bind_null(update, i);
        };
        auto at = wear.cbegin();
        std::size_t written = 0;
        for (const TInputRow &row : rows) {
            while (at != wear.cend() && at->Bridge < row.Bridge)
                ++at;
            std::optional<double> damage;
            if (at != wear.cend() && at->Bridge == row.Bridge)
                damage = at->Wear.value_or(0);
            sqlite3_bind_int(update, 1, row.Estimation == QLatin1String("1") ? 4 : damage ? 3 : 2);
            bindOpt(2, row.Values[0]);
            bindOpt(3, damage);
            sqlite3_bind_int(update, 4, damage ? 1 : -1);
            bindOpt(5, row.Values[4]);
            bindOpt(6, row.Values[5]);
            bindOpt(7, row.Values[13]);
            bindOpt(8, damage);
            bindOpt(9, row.Values[7]);
            bindOpt(10, row.Values[8]);
            bindOpt(11, row.Values[14]);
            sqlite3_bind_int(update, 12, g_plan);
            sqlite3_bind_int(update, 13, row.Bridge);
            if (sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1)
                ++written;
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return;
        }
        state.PauseTiming();
        if (written != std::size_t(g_bridges.size()))
            state.SkipWithError("the floor missed bridges");
        state.ResumeTiming();
    }
}
#endif

// The program's run over the plan's list; false when a bridge was left out.
bool EvaluateByProgram()
{
    TDatabase *database = OpenDatabaseByAlias(MainDatabaseName());
    const std::unique_ptr<IPlanWear> wear = CreatePlanWear();
    const TPlanRunCounters counters =
        EvaluatePlanList(database, g_plan, g_bridges, Year, *wear, [](const QVariant &) { return Price; }, {});
    return counters.Calculated == g_bridges.size();
}

void BM_ProgramRun(benchmark::State &state)
{
    if (!g_run || !FormDamage()) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const double now = ResidentMb();
        g_rssBefore = g_rssBefore > 0 ? g_rssBefore : now;
        state.ResumeTiming();
        if (!EvaluateByProgram())
            state.SkipWithError("not every bridge was evaluated");
        state.PauseTiming();
        g_rssAfter = g_rssAfter > 0 ? g_rssAfter : ResidentMb();
        state.ResumeTiming();
    }
    // What the process holds before the first run of the program and after it.
    state.counters["rss_before_mb"] = g_rssBefore;
    state.counters["rss_after_mb"] = g_rssAfter;
}

BENCHMARK(BM_PlainLoop)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramRun)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#ifdef VELMAROD_PLAN_50K
BENCHMARK(BM_Floor)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#endif

// The README's growth table: the user's wait for the program's run, printed as `time planeval BRIDGES SECONDS s`
// besides the ratio; the 10 000 variant times it once more on a copy of the demonstration database with one road of
// 1 000 bridges, made as its own database is (the median of three passes).
void PrintTimeOnThousandBridges()
{
    g_run.reset();
    MakeDatabase(1000);
    g_run = std::make_unique<TVelmarodRun>();
    if (!g_run->Start() || !FormDamage()) {
        std::fprintf(stderr, "the program did not start on 1 000 bridges\n");
        return;
    }
    QCoreApplication::processEvents();
    std::vector<double> seconds;
    for (int pass = 0; pass < 3; ++pass) {
        QElapsedTimer timer;
        timer.start();
        if (!EvaluateByProgram()) {
            std::fprintf(stderr, "not every bridge of 1 000 was evaluated\n");
            return;
        }
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("time planeval %d %.3f s\n", int(g_bridges.size()), seconds[1]);
}

} // namespace

int main(int argc, char **argv)
{
    // The heap as the program sets it, so that what a run gives back is what the program's would.
    ConfigureHeap();
    // A warning of the scores' file is answered, as the user would, and the run goes on.
    return RunProgramBench(argc, argv,
                           {RatioName, "BM_ProgramRun", "BM_PlainLoop",
                            [](const QString &text, const QString &, unsigned) {
                                std::fprintf(stderr, "asked: %s\n", qPrintable(text));
                                return int(IDOK);
                            },
                            [] { MakeDatabase(AddedBridges); },
                            [](const TMedianReporter &reporter) {
#ifdef VELMAROD_PLAN_50K
                                std::printf("ratio %s_floor %.2f\n", RatioName,
                                            reporter.Ratio("BM_ProgramRun", "BM_Floor"));
#endif
                                std::printf("time planeval %d %.3f s\n", int(g_bridges.size()),
                                            reporter.Medians.at("BM_ProgramRun") / 1000.0);
                                if (AddedBridges > 0)
                                    PrintTimeOnThousandBridges();
                            }});
}
