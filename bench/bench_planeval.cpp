// The evaluation of a repair plan with the real wear calculation, run in this process by the program on a copy of
// the demonstration database with one more road of 10 000 bridges (`bench_planeval`) or on a copy of the 50 000-bridge
// database (`bench_planeval50k`); bridges whose source has no wear data get the wear rows of bridge 1, and the plan's
// list holds every bridge.
//   ratio planeval / planeval50k: what the user waits for, from "Запуск" of the dialog "Планирование ремонта" (the
//   plan shown, every bridge of its list marked) to the stored result: the checks and the protocol's lock, the run
//   with the program's wear, its protocol rows written in groups, and the list refreshed with the results; over
//   BM_PlainLoop, the least a plain loop does for the same evaluation on the program's connection: the plan's protocol
//   rows, the State and Common rows, the wear rows, the elements, the norms and the building prices read by one
//   prepared statement each in bridge order into plain structs, per bridge the model's calls of the evaluation, and
//   the protocol rows written by one prepared UPDATE in one transaction. The plain loop reads no list back: the
//   program's refresh of its grid is its own. The line `check` says whether both stored the same protocol. The dialog
//   shows its counters every few hundredths of a second, so both sides spend nearly all their time in the same
//   model calls and the ratio follows the machine around 1 (0.87 at 10 000 and 1.19 at 50 000 on an idle one), as
//   the year change's does.
//   ratio planeval50k_floor: the same run over the rows alone (BM_Floor: read and written as the run does, with no
//   model). The counters rss_before_mb and rss_after_mb give what the process holds before and after a run.

#include "app/plan_scores_program.h"
#include "framework/forms/tree_nodes.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "loadcalc/repair/form_eval_repair_plan.h"
#include "loadcalc/repair/form_repair_plan.h"
#include "loadcalc/repair/plan_store.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/message_box.h"
#include "wear/model/wear_function.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/norms/scores_calc.h"
#include "wear/numeric/safe_speed.h"
#include "wear/page/form_damage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include "plain_wear.h"
#include "program_bench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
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

// What the evaluation stores, for the program's and the plain loop's runs to be compared.
QByteArray StoredDigest(sqlite3 *db)
{
    return RowsDigest(db,
                      "SELECT RPP_Bridge, RPP_ProtocolState, RPP_VolumeOfTraffic, RPP_Damage, RPP_ActionNo, RPP_Speed, "
                      "RPP_TonnageScore, RPP_AgeScore, RPP_DamageScore, RPP_SpeedScore, RPP_TotalScore, RPP_Money "
                      "FROM RPlanPrt WHERE RPP_RPNo = ? ORDER BY RPP_Bridge",
                      g_plan);
}

bool g_programRan = false;
QByteArray g_programDigest;
QByteArray g_plainDigest;

// The plan's bridges with their State and Common values, as plain figures.
struct TPlanInput
{
    qint32 Bridge = 0;
    std::optional<int> Daily;
    std::optional<int> Hourly;
    std::optional<int> InputYear;
    std::optional<double> Growth;
    std::optional<double> MaxGradientDiff;
    std::optional<double> Tonnage;
    std::optional<int> PriceNo;
    char Estimation = 0; // St_Estimation of one character, else 0
    std::optional<int> Category;
    std::optional<int> RoadKind;
    std::optional<int> Lanes;
    std::optional<double> WidthB;
    std::optional<double> WidthG;
    std::optional<double> WidthG2;
    std::optional<int> BuildingYear;
    std::optional<double> Length;
};

// The plan's protocol rows on its list, then the State and the Common rows, by one prepared statement each in bridge
// order, merged.
std::vector<TPlanInput> ReadPlanInputs(sqlite3 *db)
{
    std::vector<TPlanInput> rows;
    rows.reserve(std::size_t(g_bridges.size()));
    sqlite3_stmt *select = Prepare(db, "SELECT R.RPP_Bridge FROM RPlanPrt R WHERE R.RPP_RPNo = ? AND EXISTS (SELECT 1 "
                                       "FROM BrdList L JOIN BrdLItem I ON (I.List = L.Lst_No) WHERE L.Lst_ObjectType = "
                                       "? AND L.Lst_Object = R.RPP_RPNo AND I.Bridge = R.RPP_Bridge) ORDER BY "
                                       "R.RPP_Bridge");
    sqlite3_bind_int(select, 1, g_plan);
    sqlite3_bind_int(select, 2, PlanListKind);
    while (sqlite3_step(select) == SQLITE_ROW)
        rows.emplace_back().Bridge = sqlite3_column_int(select, 0);
    sqlite3_finalize(select);
    select = Prepare(db, "SELECT St_Bridge, St_InpTrafficDaily, St_InpTrafficHourly, St_InpTrafficYear, "
                         "St_InpTrafficYearlyAdd, St_InpMaxDiffGradient, St_TonnageStreamCommon, St_PriceNo, "
                         "St_Estimation FROM State ORDER BY St_Bridge");
    auto at = rows.begin();
    while (at != rows.end() && sqlite3_step(select) == SQLITE_ROW) {
        const qint32 bridge = sqlite3_column_int(select, 0);
        while (at != rows.end() && at->Bridge < bridge)
            ++at;
        if (at == rows.end() || at->Bridge != bridge)
            continue;
        at->Daily = OptInt(select, 1);
        at->Hourly = OptInt(select, 2);
        at->InputYear = OptInt(select, 3);
        at->Growth = OptDouble(select, 4);
        at->MaxGradientDiff = OptDouble(select, 5);
        at->Tonnage = OptDouble(select, 6);
        at->PriceNo = OptInt(select, 7);
        if (sqlite3_column_type(select, 8) != SQLITE_NULL && sqlite3_column_bytes(select, 8) == 1)
            at->Estimation = reinterpret_cast<const char *>(sqlite3_column_text(select, 8))[0];
    }
    sqlite3_finalize(select);
    select = Prepare(db, "SELECT Cm_Bridge, Cm_WayCategory, Cm_WayType, Cm_TraceNum, Cm_Width_B, Cm_Width_G, "
                         "Cm_Width_G2, Cm_BuildingYear, Cm_BridgeLength FROM Common ORDER BY Cm_Bridge");
    at = rows.begin();
    while (at != rows.end() && sqlite3_step(select) == SQLITE_ROW) {
        const qint32 bridge = sqlite3_column_int(select, 0);
        while (at != rows.end() && at->Bridge < bridge)
            ++at;
        if (at == rows.end() || at->Bridge != bridge)
            continue;
        at->Category = OptInt(select, 1);
        at->RoadKind = OptInt(select, 2);
        at->Lanes = OptInt(select, 3);
        at->WidthB = OptDouble(select, 4);
        at->WidthG = OptDouble(select, 5);
        at->WidthG2 = OptDouble(select, 6);
        at->BuildingYear = OptInt(select, 7);
        at->Length = OptDouble(select, 8);
    }
    sqlite3_finalize(select);
    return rows;
}

// The protocol values of a bridge.
struct TPlanResult
{
    qint32 Bridge = 0;
    int ProtocolState = PlanStateNotEvaluated;
    std::optional<qint64> Volume;
    std::optional<double> Damage;
    int ActionNo = -1;
    std::optional<double> Speed;
    std::optional<qint64> Scores[4]; // tonnage, age, damage, speed
    std::optional<qint64> Total;
    std::optional<qint64> Money;
};

// The building prices by BP_No, 0 for none.
std::vector<double> ReadPrices(sqlite3 *db)
{
    std::vector<double> prices;
    sqlite3_stmt *select = Prepare(db, "SELECT BP_No, BP_Value FROM PSystemDB.BldPrice");
    while (sqlite3_step(select) == SQLITE_ROW) {
        const int no = sqlite3_column_int(select, 0);
        if (no < 0)
            continue;
        if (std::size_t(no) >= prices.size())
            prices.resize(std::size_t(no) + 1, 0.0);
        prices[std::size_t(no)] = OptDouble(select, 1).value_or(0.0);
    }
    sqlite3_finalize(select);
    return prices;
}

// The evaluation's arithmetic, written out here so that the plain loop calls none of the program's evaluation.
bool Usable(double value)
{
    return std::isfinite(value) && value >= 0.0;
}

template<typename T>
bool Impossible(const std::optional<T> &value)
{
    return value && !Usable(double(*value));
}

std::optional<qint64> RoundHalfEven(double x)
{
    constexpr double Limit = 9223372036854775808.0;
    if (!(x > -Limit && x < Limit))
        return std::nullopt;
    const double lower = std::floor(x);
    qint64 result = static_cast<qint64>(lower);
    if (x - lower > 0.5 || (x - lower == 0.5 && result % 2 != 0))
        ++result;
    return result;
}

// The repair cost in thousand roubles; the shortfall widens the repair above 25 % wear.
std::optional<qint64> RepairCost(double wear, std::optional<double> length, std::optional<double> widthB,
                                 double shortfall, double price, double factor)
{
    if (price == 0.0 || wear == -1.0 || factor == -1.0 || !length || !widthB)
        return std::nullopt;
    if (!Usable(wear) || !Usable(*length) || !Usable(*widthB) || !Usable(price) || !Usable(factor)
        || !std::isfinite(shortfall))
        return std::nullopt;
    double x = factor * *widthB;
    if (wear > 25.0 && shortfall > 0.0)
        x += shortfall;
    return RoundHalfEven(x * (price / 1000.0) * *length);
}

// The honest least for the same evaluation, on the program's connection (its settings and cache) and with none of
// its batch code: ReadPlanInputs, the prices, the elements, the norms and the wear rows (stepped bridge by bridge as
// the loop goes) by one prepared statement each; per bridge the model's calls of the evaluation (the tree built and
// computed over its rows, the traffic, the allowed speed over that tree, the scores of the checked file through the
// program's adapter, the clearance with its warning and the repair factor) kept in a plain array, and then the
// protocol rows written by one prepared UPDATE in one transaction. Its first pass writes over a protocol cleared
// beforehand, and what the program and it stored are compared (the line `check`).
void BM_PlainLoop(benchmark::State &state)
{
    TFormDamage *form = g_run ? FormDamage() : nullptr;
    if (!form) {
        state.SkipWithError("the program did not start");
        return;
    }
    sqlite3 *db = OpenDatabaseByAlias(MainDatabaseName())->Handle();
    for (auto _ : state) {
        const bool check = g_programRan && g_plainDigest.isEmpty();
        if (check) {
            state.PauseTiming();
            g_programDigest = StoredDigest(db);
            sqlite3_stmt *clear = Prepare(db, "UPDATE RPlanPrt SET RPP_ProtocolState = 1, RPP_VolumeOfTraffic = NULL, "
                                              "RPP_Damage = NULL, RPP_ActionNo = NULL, RPP_Speed = NULL, "
                                              "RPP_TonnageScore = NULL, RPP_AgeScore = NULL, RPP_DamageScore = NULL, "
                                              "RPP_SpeedScore = NULL, RPP_TotalScore = NULL, RPP_Money = NULL WHERE "
                                              "RPP_RPNo = ?");
            sqlite3_bind_int(clear, 1, g_plan);
            if (sqlite3_step(clear) != SQLITE_DONE)
                qFatal("%s", sqlite3_errmsg(db));
            sqlite3_finalize(clear);
            state.ResumeTiming();
        }
        const short savedYear = CurrentYearLimits().CurrentYear;
        CurrentYearLimits().CurrentYear = short(Year);
        std::vector<TPlanResult> results;
        {
            const std::vector<TPlanInput> bridges = ReadPlanInputs(db);
            const std::vector<double> prices = ReadPrices(db);
            const TPlainWearTables tables(db);
            TPlainWearRows wearRows(db);
            TPlainWearData data(tables);
            TObjectNode root{QString()};
            // The checked scores, with the file's warning once; the cost's table also without a passed check.
            TCalculatorScore *calculator = PrepareCalculatorScore(true);
            std::optional<TProgramPlanScores> scores;
            if (calculator)
                scores.emplace(calculator);
            std::unique_ptr<TCalculatorScore> unchecked;
            TCalculatorScore *costs = KeptCalculatorScore();
            results.reserve(bridges.size());
            for (const TPlanInput &b : bridges) {
                TPlanResult &out = results.emplace_back();
                out.Bridge = b.Bridge;
                int &protocolState = out.ProtocolState;
                std::optional<qint64> &volume = out.Volume;
                std::optional<double> &damage = out.Damage;
                int &action = out.ActionNo;
                std::optional<double> &speed = out.Speed;
                std::optional<qint64> *score = out.Scores;
                std::optional<qint64> &total = out.Total;
                std::optional<qint64> &money = out.Money;
                const double price =
                    b.PriceNo && *b.PriceNo >= 0 && std::size_t(*b.PriceNo) < prices.size() ? prices[*b.PriceNo] : 0;
                // A bridge whose own figures no bridge can have stays not evaluated.
                const bool impossible = Impossible(b.Length) || Impossible(b.WidthB) || Impossible(b.WidthG)
                                        || Impossible(b.WidthG2) || Impossible(b.Tonnage) || Impossible(b.Daily)
                                        || Impossible(b.Hourly) || Impossible(b.BuildingYear) || !Usable(price)
                                        || (b.Growth && !std::isfinite(*b.Growth));
                if (!impossible) {
                    const TOptInt daily = CurrentTraffic(Year, b.Daily, b.Growth, b.InputYear);
                    if (daily)
                        volume = *daily;
                    const double hourly = CurrentTraffic(Year, b.Hourly, b.Growth, b.InputYear).value_or(0);
                    const int category = b.Category.value_or(0);
                    data.SetBridge(b.Bridge, PlainRoadClass(b.Category), Year, wearRows.Seek(b.Bridge));
                    DeleteChildNodes(&root);
                    TDmg_SubElements *top =
                        data.TreeRows().isEmpty() ? nullptr : BuildWearTree(&root, data.TreeRows(), form, &data);
                    double w = -1;
                    if (top) {
                        top->CalculateSubtree();
                        w = top->CurrentYearWear;
                    }
                    if (w != -1.0 && !Usable(w))
                        w = -1.0;
                    protocolState = w == -1.0 ? PlanStateNoWear : PlanStateCalculated;
                    if (w != -1.0) {
                        damage = w;
                        action = GetDamageActionNo(w);
                    }
                    if (b.Estimation == '1')
                        protocolState = PlanStateRepair;
                    else if (b.Estimation == '4')
                        protocolState = PlanStateNoRepair;
                    TSafeSpeedInput speedInput;
                    speedInput.Category = category;
                    speedInput.RoadKind = b.RoadKind.value_or(0);
                    speedInput.Lanes = b.Lanes.value_or(0);
                    speedInput.MaxGradientDiff = b.MaxGradientDiff.value_or(0);
                    speedInput.Width = b.WidthG.value_or(0) + b.WidthG2.value_or(0);
                    speedInput.HourlyTraffic = hourly;
                    speedInput.BridgeLength = b.Length.value_or(0);
                    speedInput.DeckWear = [&root](qint16 element) {
                        return DeckElementWear(&root, element);
                    };
                    const QVariant allowed = CalcSafeSpeed(speedInput, false);
                    bool ok = false;
                    const double s = allowed.isNull() ? -1.0 : allowed.toDouble(&ok);
                    if (ok && Usable(s))
                        speed = s;
                    if (scores) {
                        const int age = b.BuildingYear ? Year - *b.BuildingYear : -1;
                        const double tonnage = b.Tonnage.value_or(-1.0);
                        const double design = GetRoadDesignSpeed(category, b.RoadKind.value_or(0), b.Lanes.value_or(0));
                        if (Usable(tonnage))
                            score[0] = RoundHalfEven(scores->TonnageScore(tonnage));
                        if (age >= 0)
                            score[1] = RoundHalfEven(scores->AgeScore(age));
                        if (Usable(w))
                            score[2] = RoundHalfEven(scores->DamageScore(w));
                        if (speed && Usable(design) && design > 0.0)
                            score[3] = RoundHalfEven(scores->SpeedScore(*speed / design));
                        if (score[0] && score[1] && score[2] && score[3])
                            total = *score[0] + *score[1] + *score[2] + *score[3];
                    }
                    // The clearance's warning belongs to each bridge, as in the program's run.
                    const QVariant required = CalcRequiredGabarit(
                        daily ? QVariant(*daily) : QVariant(), b.RoadKind ? QVariant(*b.RoadKind) : QVariant(),
                        b.Lanes ? QVariant(*b.Lanes) : QVariant(), category, true);
                    double shortfall = 0.0;
                    const double r = required.isNull() ? NAN : required.toDouble(&ok);
                    if (ok && std::isfinite(r))
                        shortfall = std::max(0.0, r - (b.WidthG.value_or(0.0) + b.WidthG2.value_or(0.0)));
                    if (w != -1.0 && price != 0.0) {
                        if (!costs) {
                            if (!unchecked)
                                unchecked = ReadUncheckedCalculatorScore();
                            costs = unchecked.get();
                        }
                        double factor = -1.0;
                        if (costs) {
                            costs->CalcRepairFactor(w);
                            factor = costs->RepairFactor;
                        }
                        money = RepairCost(w, b.Length, b.WidthB, shortfall, price, factor);
                    }
                }
            }
            DeleteChildNodes(&root);
        }
        CurrentYearLimits().CurrentYear = savedYear;
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        qsizetype written = 0;
        sqlite3_stmt *update =
            Prepare(db, "UPDATE RPlanPrt SET RPP_ProtocolState=?,RPP_VolumeOfTraffic=?,RPP_Damage=?,RPP_ActionNo=?,"
                        "RPP_Speed=?,RPP_TonnageScore=?,RPP_AgeScore=?,RPP_DamageScore=?,RPP_SpeedScore=?,"
                        "RPP_TotalScore=?,RPP_Money=? WHERE RPP_RPNo=? AND RPP_Bridge=?");
        for (const TPlanResult &out : results) {
            sqlite3_bind_int(update, 1, out.ProtocolState);
            BindOpt(update, 2, out.Volume);
            BindOpt(update, 3, out.Damage);
            sqlite3_bind_int(update, 4, out.ActionNo);
            BindOpt(update, 5, out.Speed);
            for (int i = 0; i < 4; ++i)
                BindOpt(update, 6 + i, out.Scores[i]);
            BindOpt(update, 10, out.Total);
            BindOpt(update, 11, out.Money);
            sqlite3_bind_int(update, 12, g_plan);
            sqlite3_bind_int(update, 13, out.Bridge);
            if (sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1)
                ++written;
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        state.PauseTiming();
        if (written != g_bridges.size()) {
            state.SkipWithError("the plain loop missed bridges");
            return;
        }
        if (check)
            g_plainDigest = StoredDigest(db);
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

TFormRepairPlan *PlanForm()
{
    TFormMain *main = g_run ? g_run->Main() : nullptr;
    return main ? static_cast<TFormRepairPlan *>(main->ObjectForm(TObjectFormKind::RepairPlan)) : nullptr;
}

// The dialog as the user has it before "Запуск": the plan shown with every bridge of its list marked, the dialog
// open over it; null when the plan's bridges could not be marked.
std::unique_ptr<TFormEvalRepairPlan> OpenEvaluationDialog()
{
    TFormRepairPlan *form = PlanForm();
    if (!form)
        return nullptr;
    // The grids as the plans' view makes them when first shown.
    form->EnsureViews();
    form->TblRepPlan->Refresh();
    if (!form->TblRepPlan->Locate(QStringLiteral("RP_No"), g_plan))
        return nullptr;
    form->RefreshPlans(false, g_plan);
    form->ShowPlanBridges(g_plan);
    form->DBGridListForRepPlan->MarkAll();
    if (form->MarkedBridges().size() != g_bridges.size())
        return nullptr;
    auto dialog = std::make_unique<TFormEvalRepairPlan>(form);
    dialog->show();
    QCoreApplication::processEvents();
    return dialog;
}

// The run ended with every bridge computed.
bool EvaluatedEveryBridge(const TFormEvalRepairPlan &dialog)
{
    return !dialog.Running() && dialog.LinesText().contains(QStringLiteral("2. Рассчитано: %1").arg(g_bridges.size()))
           && dialog.LabelTitle->text().startsWith(QStringLiteral("Расчет закончен"));
}

void BM_ProgramRun(benchmark::State &state)
{
    if (!PlanForm() || !FormDamage()) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const double now = ResidentMb();
        g_rssBefore = g_rssBefore > 0 ? g_rssBefore : now;
        const std::unique_ptr<TFormEvalRepairPlan> dialog = OpenEvaluationDialog();
        if (!dialog) {
            state.SkipWithError("the plan's bridges could not be marked");
            return;
        }
        state.ResumeTiming();
        dialog->BtnStart->click();
        state.PauseTiming();
        g_rssAfter = g_rssAfter > 0 ? g_rssAfter : ResidentMb();
        if (!EvaluatedEveryBridge(*dialog)) {
            state.SkipWithError("not every bridge was evaluated");
            return;
        }
        g_programRan = true;
        state.ResumeTiming();
    }
    // What the process holds before the first run of the program and after it.
    state.counters["rss_before_mb"] = g_rssBefore;
    state.counters["rss_after_mb"] = g_rssAfter;
}

BENCHMARK(BM_ProgramRun)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#ifdef VELMAROD_PLAN_50K
BENCHMARK(BM_Floor)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#endif

// The README's growth table: the user's wait from "Запуск" to the stored result, printed as `time planeval BRIDGES
// SECONDS s` besides the ratio; the 10 000 variant times it once more on a copy of the demonstration database with one
// road of 1 000 bridges, made as its own database is (the median of three passes).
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
        const std::unique_ptr<TFormEvalRepairPlan> dialog = OpenEvaluationDialog();
        if (!dialog) {
            std::fprintf(stderr, "the bridges of 1 000 could not be marked\n");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        dialog->BtnStart->click();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (!EvaluatedEveryBridge(*dialog)) {
            std::fprintf(stderr, "not every bridge of 1 000 was evaluated\n");
            return;
        }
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
    return RunProgramBench(
        argc, argv,
        {RatioName, "BM_ProgramRun", "BM_PlainLoop",
         [](const QString &text, const QString &, unsigned) {
             std::fprintf(stderr, "asked: %s\n", qPrintable(text));
             return int(IDOK);
         },
         [] { MakeDatabase(AddedBridges); },
         [](const TMedianReporter &reporter) {
             if (!g_plainDigest.isEmpty())
                 std::printf("check %s plain loop stores %s: program %s, plain %s\n", RatioName,
                             g_plainDigest == g_programDigest ? "the program's values" : "OTHER VALUES",
                             g_programDigest.constData(), g_plainDigest.constData());
#ifdef VELMAROD_PLAN_50K
             std::printf("ratio %s_floor %.2f\n", RatioName, reporter.Ratio("BM_ProgramRun", "BM_Floor"));
#endif
             std::printf("time planeval %d %.3f s\n", int(g_bridges.size()),
                         reporter.Medians.at("BM_ProgramRun") / 1000.0);
             if (AddedBridges > 0)
                 PrintTimeOnThousandBridges();
         }});
}
