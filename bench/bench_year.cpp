// The change of the current year as the user runs it: the dialog's "Запуск", which recomputes and writes every
// state record with a wear. Built twice: `bench_year` on a copy of the demonstration database with one more road of
// 10 000 bridges (copies of the demonstration bridges), `bench_year50k` on a copy of the 50 000-bridge database;
// in both, bridges whose source has no wear data get the wear rows of bridge 1. Each pass changes to another year,
// so that every pass writes every record.
//   ratio yearchange / yearchange50k: the dialog's run over BM_PlainLoop, the least a plain loop does for the same
//   work on the program's connection: the State, Common and wear rows, the elements and the norms read by one
//   prepared statement each in bridge order into plain structs, the model's calls per bridge, and one prepared UPDATE
//   in one transaction. The line `check` says whether the plain loop stored what the program stores for a year.
//   Both spend nearly all their time in the same model calls, so the ratio stands near 1. On a shared machine it
//   swings below 0.9 and above 1.2 from run to run, with the machine rather than the work: there the same passes of
//   the program alone take from 20 to 30 s of CPU on the 50 000 bridges.
//   ratio yearchange50k_floor: the same run over the rows alone (BM_Floor: read and written as the run does, with no
//   model). The counters rss_before_mb and rss_after_mb give what the process holds before and after a run.

#include "framework/forms/tree_nodes.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "platform/db/database.h"
#include "platform/ui/message_box.h"
#include "wear/dialogs/year_change.h"
#include "wear/model/wear_function.h"
#include "wear/model/wear_tree.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/page/form_damage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "plain_wear.h"
#include "program_bench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

#ifdef VELMAROD_YEAR_50K
constexpr int AddedBridges = 0;
constexpr const char *RatioName = "yearchange50k";
#else
constexpr int AddedBridges = 10000;
constexpr const char *RatioName = "yearchange";
#endif
int Bridges = 0; // the bridges with wear rows

int g_year = 2030;
int g_states = 0;
int g_programYear = 0; // the year of the program's last run
QByteArray g_programDigest;
QByteArray g_plainDigest;

void MakeDatabase()
{
    MakeBenchHome(AddedBridges == 0 ? OtherScaleFolder() : QString());
    TDatabase db(QStringLiteral("YearTemplate"), QStringLiteral("velmarod.sqlite"));
    db.Open(g_demo);
    db.StartTransaction();
    if (AddedBridges > 0)
        AddRoadOfBridges(db, AddedBridges);
    GiveEveryBridgeTheFirstBridgesWear(db, true);
    db.Commit();
    g_states = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM State WHERE St_Damage IS NOT NULL")).toInt();
    Bridges = db.SelectValue(QStringLiteral("SELECT COUNT(DISTINCT DD_Bridge) FROM DmgData")).toInt();
    if (Bridges < AddedBridges || Bridges < 1000)
        qFatal("the bridges lack wear data");
    db.Close();
}

// Every state record written for the year: its wear and its traffic.
bool Written(TDatabase *db, int year)
{
    return db->SelectValue(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = -1 AND DE_BldSup = -1 AND "
                                          "DE_Element = -1 AND DE_ValueNo = 1"))
                   .toInt()
               == year
           && db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM State WHERE St_Damage IS NOT NULL")).toInt()
                  >= g_states;
}

void BM_ChangeCurrentYear(benchmark::State &state)
{
    TFormDamage *form = g_run ? FormDamage() : nullptr;
    if (!form) {
        state.SkipWithError("the program did not start");
        return;
    }
    TDatabase *db = OpenDatabaseByAlias(MainDatabaseName());
    for (auto _ : state) {
        state.PauseTiming();
        const double now = ResidentMb();
        g_rssBefore = g_rssBefore > 0 ? g_rssBefore : now;
        state.ResumeTiming();
        const int year = ++g_year;
        {
            TFormDmgChangeCurYear dialog(form, year);
            dialog.show();
            dialog.BtnStartClick();
            if (dialog.result() != QDialog::Accepted) {
                state.SkipWithError("the change stopped");
                return;
            }
        }
        state.PauseTiming();
        g_rssAfter = g_rssAfter > 0 ? g_rssAfter : ResidentMb();
        g_programYear = year;
        if (!Written(db, year)) {
            state.SkipWithError("the state records were not written");
            return;
        }
        state.ResumeTiming();
    }
    // What the process holds before the first run of the program and after it, the dialog closed.
    state.counters["rss_before_mb"] = g_rssBefore;
    state.counters["rss_after_mb"] = g_rssAfter;
}

// The State rows the change writes, with the Common values it reads, as plain figures.
struct TYearInput
{
    qint32 Bridge = 0;
    std::optional<int> Daily;
    std::optional<int> Hourly;
    std::optional<int> InputYear;
    std::optional<double> Growth;
    std::optional<double> MaxGradientDiff;
    std::optional<int> Category;
    std::optional<int> RoadKind;
    std::optional<int> Lanes;
    std::optional<double> Length;
    std::optional<double> Width;
    std::optional<double> Width2;
};

// The State rows with a wear and then every Common row, by one prepared statement each in bridge order, merged.
std::vector<TYearInput> ReadYearInputs(sqlite3 *db)
{
    std::vector<TYearInput> rows;
    rows.reserve(std::size_t(g_states));
    sqlite3_stmt *select = Prepare(db, "SELECT St_Bridge, St_InpTrafficDaily, St_InpTrafficHourly, St_InpTrafficYear, "
                                       "St_InpTrafficYearlyAdd, St_InpMaxDiffGradient FROM State WHERE St_Damage IS "
                                       "NOT NULL ORDER BY St_Bridge");
    while (sqlite3_step(select) == SQLITE_ROW) {
        TYearInput &row = rows.emplace_back();
        row.Bridge = sqlite3_column_int(select, 0);
        row.Daily = OptInt(select, 1);
        row.Hourly = OptInt(select, 2);
        row.InputYear = OptInt(select, 3);
        row.Growth = OptDouble(select, 4);
        row.MaxGradientDiff = OptDouble(select, 5);
    }
    sqlite3_finalize(select);
    select = Prepare(db, "SELECT Cm_Bridge, Cm_WayCategory, Cm_WayType, Cm_TraceNum, Cm_BridgeLength, Cm_Width_G, "
                         "Cm_Width_G2 FROM Common ORDER BY Cm_Bridge");
    auto at = rows.begin();
    while (at != rows.end() && sqlite3_step(select) == SQLITE_ROW) {
        const qint32 bridge = sqlite3_column_int(select, 0);
        while (at != rows.end() && at->Bridge < bridge)
            ++at;
        if (at == rows.end() || at->Bridge != bridge)
            continue;
        at->Category = OptInt(select, 1);
        at->RoadKind = OptInt(select, 2);
        at->Lanes = OptInt(select, 3);
        at->Length = OptDouble(select, 4);
        at->Width = OptDouble(select, 5);
        at->Width2 = OptDouble(select, 6);
    }
    sqlite3_finalize(select);
    return rows;
}

// What the change stores of a bridge.
struct TYearResult
{
    qint32 Bridge = 0;
    std::optional<double> Damage;
    int ActionNo = -1;
    std::optional<qint64> Daily;
    std::optional<qint64> Hourly;
    TPlainNumber AllowedSpeed;
    TPlainNumber RequiredGabarit;
};

// What the change stores, for the program's and the plain loop's runs of one year to be compared.
QByteArray StoredDigest(sqlite3 *db)
{
    return RowsDigest(db, "SELECT St_Bridge, St_Damage, St_ActionNo, St_CurTrafficDaily, St_CurTrafficHourly, "
                          "St_AllowedSpeed, St_RequiredGabarit FROM State ORDER BY St_Bridge");
}

// The honest least for the same work, on the program's connection (its settings and cache) and with none of its
// batch code: the State rows, the Common rows, the wear rows, the elements and the norms by one prepared statement
// each in bridge order, every column read once by its declared type into plain structs, the wear rows stepped
// bridge by bridge as the loop goes; per bridge the model calls of the change (its tree built and computed over its
// rows, the traffic, the allowed speed and the clearance) kept in a plain array, and then the State rows and the stored
// year written by one prepared UPDATE each in one transaction. Its first pass stores the year of the program's last one
// over results cleared beforehand, and what both stored is compared (the line `check`).
void BM_PlainLoop(benchmark::State &state)
{
    TFormDamage *form = g_run ? FormDamage() : nullptr;
    if (!form) {
        state.SkipWithError("the program did not start");
        return;
    }
    sqlite3 *db = OpenDatabaseByAlias(MainDatabaseName())->Handle();
    for (auto _ : state) {
        const bool check = g_programYear != 0 && g_plainDigest.isEmpty();
        if (check) {
            state.PauseTiming();
            g_programDigest = StoredDigest(db);
            if (sqlite3_exec(db,
                             "UPDATE State SET St_Damage = -1, St_ActionNo = 0, St_CurTrafficDaily = NULL, "
                             "St_CurTrafficHourly = NULL, St_AllowedSpeed = NULL, St_RequiredGabarit = NULL WHERE "
                             "St_Damage IS NOT NULL",
                             nullptr, nullptr, nullptr)
                != SQLITE_OK)
                qFatal("%s", sqlite3_errmsg(db));
            state.ResumeTiming();
        }
        const int year = check ? g_programYear : ++g_year;
        CurrentYearLimits().CurrentYear = short(year);
        std::vector<TYearResult> results;
        {
            const std::vector<TYearInput> bridges = ReadYearInputs(db);
            const TPlainWearTables tables(db);
            TPlainWearRows wearRows(db);
            TPlainWearData data(tables);
            TObjectNode root{QString()};
            results.reserve(bridges.size());
            for (const TYearInput &b : bridges) {
                data.SetBridge(b.Bridge, PlainRoadClass(b.Category), year, wearRows.Seek(b.Bridge));
                DeleteChildNodes(&root);
                TDmg_SubElements *top =
                    data.TreeRows().isEmpty() ? nullptr : BuildWearTree(&root, data.TreeRows(), form, &data);
                double wear = -1;
                if (top) {
                    top->CalculateSubtree();
                    wear = top->CurrentYearWear;
                }
                const TOptInt daily = CurrentTraffic(year, b.Daily, b.Growth, b.InputYear);
                const TOptInt hourly = CurrentTraffic(year, b.Hourly, b.Growth, b.InputYear);
                TSafeSpeedInput speed;
                speed.Category = b.Category.value_or(0);
                speed.RoadKind = b.RoadKind.value_or(0);
                speed.Lanes = b.Lanes.value_or(0);
                speed.MaxGradientDiff = b.MaxGradientDiff.value_or(0);
                speed.Width = b.Width.value_or(0) + b.Width2.value_or(0);
                speed.HourlyTraffic = hourly.value_or(0);
                speed.BridgeLength = b.Length.value_or(0);
                if (wear != -1)
                    speed.DeckWear = [&root](qint16 element) {
                        return DeckElementWear(&root, element);
                    };
                TReqGabaritInput gabarit;
                gabarit.DailyTraffic = daily ? QVariant(*daily) : QVariant();
                gabarit.RoadKind = b.RoadKind ? QVariant(*b.RoadKind) : QVariant();
                gabarit.Lanes = b.Lanes ? QVariant(*b.Lanes) : QVariant();
                gabarit.Category = b.Category.value_or(0);
                TYearResult &result = results.emplace_back();
                result.Bridge = b.Bridge;
                if (wear != -1) {
                    result.Damage = wear;
                    result.ActionNo = GetDamageActionNo(wear);
                }
                if (daily)
                    result.Daily = *daily;
                if (hourly)
                    result.Hourly = *hourly;
                result.AllowedSpeed = TPlainNumber::Of(CalcSafeSpeed(speed, false));
                result.RequiredGabarit = TPlainNumber::Of(CalcRequiredGabarit(gabarit, false));
            }
            DeleteChildNodes(&root);
        }
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        int written = 0;
        sqlite3_stmt *update = Prepare(db, "UPDATE State SET St_Damage = ?, St_ActionNo = ?, St_CurTrafficDaily = ?, "
                                           "St_CurTrafficHourly = ?, St_AllowedSpeed = ?, St_RequiredGabarit = ? "
                                           "WHERE St_Bridge = ?");
        for (const TYearResult &result : results) {
            BindOpt(update, 1, result.Damage);
            sqlite3_bind_int(update, 2, result.ActionNo);
            BindOpt(update, 3, result.Daily);
            BindOpt(update, 4, result.Hourly);
            result.AllowedSpeed.Bind(update, 5);
            result.RequiredGabarit.Bind(update, 6);
            sqlite3_bind_int(update, 7, result.Bridge);
            if (sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1)
                ++written;
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        update = Prepare(db, "INSERT OR REPLACE INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, "
                             "DE_Value) VALUES (-1, -1, -1, 1, ?)");
        sqlite3_bind_int(update, 1, year);
        sqlite3_step(update);
        sqlite3_finalize(update);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        state.PauseTiming();
        if (written != g_states) {
            state.SkipWithError("the plain loop missed bridges");
            return;
        }
        if (check)
            g_plainDigest = StoredDigest(db);
        state.ResumeTiming();
    }
}

#ifdef VELMAROD_YEAR_50K
// The floor: the same rows read and written with no model on the program's connection (its cache and settings), the
// State rows with their road data by one prepared statement, the elements, norms and wear rows (in bridge order) by one
// each, and the State rows written by one prepared UPDATE in one transaction with the stored year; each bridge gets its
// structure row's stored wear and the new year's traffic as plain figures.
void BM_Floor(benchmark::State &state)
{
    if (!g_run || !FormDamage()) {
        state.SkipWithError("the program did not start");
        return;
    }
    sqlite3 *db = OpenDatabaseByAlias(MainDatabaseName())->Handle();
    for (auto _ : state) {
        const int year = ++g_year;
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        struct TStateRow
        {
            qint32 Bridge = 0;
            std::optional<double> Values[11];
        };
        std::vector<TStateRow> rows;
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT St_Bridge, St_InpTrafficDaily, St_InpTrafficHourly, St_InpTrafficYear, "
                           "St_InpTrafficYearlyAdd, St_InpMaxDiffGradient, Cm_WayCategory, Cm_WayType, Cm_TraceNum, "
                           "Cm_BridgeLength, Cm_Width_G, Cm_Width_G2 FROM State LEFT JOIN Common ON Cm_Bridge = "
                           "St_Bridge WHERE St_Damage IS NOT NULL ORDER BY St_Bridge",
                           -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            TStateRow &row = rows.emplace_back();
            row.Bridge = sqlite3_column_int(select, 0);
            for (int c = 0; c < 11; ++c)
                row.Values[c] = OptDouble(select, c + 1);
        }
        sqlite3_finalize(select);
        const std::vector<TFloorWear> wear = ReadFloorWear(db);
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db,
                           "UPDATE State SET St_Damage = ?, St_ActionNo = ?, St_CurTrafficDaily = ?, "
                           "St_CurTrafficHourly = ?, St_AllowedSpeed = ?, St_RequiredGabarit = ? WHERE St_Bridge = ?",
                           -1, &update, nullptr);
        auto at = wear.cbegin();
        int written = 0;
        for (const TStateRow &row : rows) {
            while (at != wear.cend() && at->Bridge < row.Bridge)
                ++at;
            // A bridge with wear rows keeps a wear, as the run gives it.
            std::optional<double> damage;
            if (at != wear.cend() && at->Bridge == row.Bridge)
                damage = at->Wear.value_or(0);
            const auto bindOpt = [update](int i, const std::optional<double> &value) {
                if (value)
                    sqlite3_bind_double(update, i, *value);
                else
                    sqlite3_bind_null(update, i);
            };
            bindOpt(1, damage);
            sqlite3_bind_int(update, 2, damage ? 1 : -1);
            bindOpt(3, row.Values[0] ? std::optional<double>(*row.Values[0] + year) : std::nullopt);
            bindOpt(4, row.Values[1] ? std::optional<double>(*row.Values[1] + year) : std::nullopt);
            bindOpt(5, row.Values[9]);
            bindOpt(6, row.Values[10]);
            sqlite3_bind_int(update, 7, row.Bridge);
            if (sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1)
                ++written;
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) "
                           "VALUES (-1, -1, -1, 1, ?)",
                           -1, &update, nullptr);
        sqlite3_bind_int(update, 1, year);
        sqlite3_step(update);
        sqlite3_finalize(update);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        state.PauseTiming();
        if (written != g_states || wear.size() < std::size_t(g_states)) {
            state.SkipWithError("the floor missed bridges");
            return;
        }
        state.ResumeTiming();
    }
}
#endif

BENCHMARK(BM_ChangeCurrentYear)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#ifdef VELMAROD_YEAR_50K
BENCHMARK(BM_Floor)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#endif

#ifndef VELMAROD_YEAR_50K
// The README's growth table: the user's wait for the dialog's run, printed as `time yearchange BRIDGES SECONDS s`
// besides the ratio; the 10 000 variant times it once more on a copy of the demonstration database with one road of
// 1 000 bridges, made as its own database is (the median of three passes).
void PrintTimeOnThousandBridges()
{
    g_run.reset();
    g_home = std::make_unique<QTemporaryDir>();
    g_demo = MakeDemoHome(g_home->path());
    int bridges = 0;
    {
        TDatabase db(QStringLiteral("YearThousand"), QStringLiteral("velmarod.sqlite"));
        db.Open(g_demo);
        const int demo = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
        const int roads = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
        db.StartTransaction();
        AddScaleBridges(db, {demo + 1000, roads + 1, 1000});
        GiveEveryBridgeTheFirstBridgesWear(db, true);
        db.Commit();
        bridges = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
        g_states = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM State WHERE St_Damage IS NOT NULL")).toInt();
        db.Close();
    }
    g_run = std::make_unique<TVelmarodRun>();
    TFormDamage *form = g_run->Start() ? FormDamage() : nullptr;
    if (!form) {
        std::fprintf(stderr, "the program did not start on 1 000 bridges\n");
        return;
    }
    QCoreApplication::processEvents();
    std::vector<double> seconds;
    for (int pass = 0; pass < 3; ++pass) {
        const int year = ++g_year;
        QElapsedTimer timer;
        timer.start();
        TFormDmgChangeCurYear dialog(form, year);
        dialog.show();
        dialog.BtnStartClick();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (dialog.result() != QDialog::Accepted || !Written(OpenDatabaseByAlias(MainDatabaseName()), year)) {
            std::fprintf(stderr, "the change on 1 000 bridges did not write every record\n");
            return;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("time yearchange %d %.3f s\n", bridges, seconds[1]);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    // The heap as the program sets it, so that what a run gives back is what the program's would.
    ConfigureHeap();
    // Nothing is asked: an answer would stop the change.
    return RunProgramBench(
        argc, argv,
        {RatioName, "BM_ChangeCurrentYear", "BM_PlainLoop",
         [](const QString &text, const QString &, unsigned) {
             std::fprintf(stderr, "asked: %s\n", qPrintable(text));
             return IDCANCEL;
         },
         MakeDatabase,
         [](const TMedianReporter &reporter) {
             if (!g_plainDigest.isEmpty())
                 std::printf("check %s plain loop stores %s: program %s, plain %s\n", RatioName,
                             g_plainDigest == g_programDigest ? "the program's values" : "OTHER VALUES",
                             g_programDigest.constData(), g_plainDigest.constData());
#ifdef VELMAROD_YEAR_50K
             std::printf("ratio %s_floor %.2f\n", RatioName, reporter.Ratio("BM_ChangeCurrentYear", "BM_Floor"));
#endif
             std::printf("time yearchange %d %.3f s\n", Bridges, reporter.Medians.at("BM_ChangeCurrentYear") / 1000.0);
#ifndef VELMAROD_YEAR_50K
             PrintTimeOnThousandBridges();
#endif
         }});
}
