// The change of the current year as the user runs it: the dialog's "Запуск", which recomputes and writes every
// state record with a wear. Built twice: `bench_year` on a copy of the demonstration database with one more road of
// 10 000 bridges (copies of the demonstration bridges), `bench_year50k` on a copy of the 50 000-bridge database;
// in both, bridges whose source has no wear data get the wear rows of bridge 1. Each pass changes to another year,
// so that every pass writes every record.
//   ratio yearchange / yearchange50k: the dialog's run over a plain loop of the same model calls (each bridge's tree
//   built and computed over its rows, traffic, speed and clearance) over the rows of every bridge read by one
//   prepared SELECT (the norms by one more), with one prepared UPDATE in one transaction through the SQLite C API.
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
#include "wear/forms/form_damage.h"
#include "wear/model/wear_function.h"
#include "wear/model/wear_tree.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

void BM_PlainLoop(benchmark::State &state)
{
    TFormDamage *form = g_run ? FormDamage() : nullptr;
    if (!form) {
        state.SkipWithError("the program did not start");
        return;
    }
    const QByteArray path = QFile::encodeName(DatabaseFile());
    for (auto _ : state) {
        const int year = ++g_year;
        CurrentYearLimits().CurrentYear = short(year);
        sqlite3 *db = nullptr;
        sqlite3_open(path.constData(), &db);
        // The program's own connection reads the bridges' rows while this one writes: the written pages stay in
        // memory until the commit, so that a spill's exclusive lock never refuses those reads.
        sqlite3_exec(db, "PRAGMA cache_spill = OFF", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_exec(db, "ATTACH DATABASE '" VELMAROD_SYSTEM_DB "' AS PSystemDB", nullptr, nullptr, nullptr);
        const QHash<qint16, QList<TDmgNormRow>> norms = ReadNorms(db);
        const std::vector<TPlainBridge> bridges = ReadPlainBridges(db, true);
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db,
                           "UPDATE State SET St_Damage = ?, St_ActionNo = ?, St_CurTrafficDaily = ?, "
                           "St_CurTrafficHourly = ?, St_AllowedSpeed = ?, St_RequiredGabarit = ? WHERE St_Bridge = ?",
                           -1, &update, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        TPlainData data(form, norms);
        TObjectNode root{QString()};
        int worn = 0;
        for (const TPlainBridge &bridge : bridges) {
            const QVariantList &b = bridge.Values;
            data.SetBridge(&bridge);
            DeleteChildNodes(&root);
            TDmg_SubElements *top = bridge.Rows.isEmpty() ? nullptr : BuildWearTree(&root, bridge.Rows, form, &data);
            const TOptDouble growth = b[4].isNull() ? TOptDouble() : TOptDouble(b[4].toDouble());
            const TOptInt inputYear = b[3].isNull() ? TOptInt() : TOptInt(b[3].toInt());
            const TOptInt daily =
                CurrentTraffic(year, b[1].isNull() ? TOptInt() : TOptInt(b[1].toInt()), growth, inputYear);
            const TOptInt hourly =
                CurrentTraffic(year, b[2].isNull() ? TOptInt() : TOptInt(b[2].toInt()), growth, inputYear);
            QVariant damage;
            int action = -1;
            TSafeSpeedInput speed =
                SafeSpeedInputOf(b[6], b[7], b[8], b[5], b[10], b[11], hourly ? QVariant(*hourly) : QVariant(), b[9]);
            if (top) {
                top->CalculateSubtree();
                damage = top->CurrentYearWear;
                action = GetDamageActionNo(top->CurrentYearWear);
                speed.DeckWear = [&root](qint16 element) {
                    return DeckElementWear(&root, element);
                };
                ++worn;
            }
            TReqGabaritInput gabarit;
            gabarit.DailyTraffic = daily ? QVariant(*daily) : QVariant();
            gabarit.RoadKind = b[7];
            gabarit.Lanes = b[8];
            gabarit.Category = b[6].toInt();
            Bind(update, 1, damage);
            sqlite3_bind_int(update, 2, action);
            Bind(update, 3, gabarit.DailyTraffic);
            Bind(update, 4, hourly ? QVariant(*hourly) : QVariant());
            Bind(update, 5, CalcSafeSpeed(speed, false));
            Bind(update, 6, CalcRequiredGabarit(gabarit, false));
            sqlite3_bind_int(update, 7, b[0].toInt());
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        DeleteChildNodes(&root);
        sqlite3_finalize(update);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        sqlite3_close(db);
        state.PauseTiming();
        if (int(bridges.size()) != g_states || worn < g_states) {
            state.SkipWithError("the plain loop missed bridges");
            return;
        }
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
#ifdef VELMAROD_YEAR_50K
             std::printf("ratio %s_floor %.2f\n", RatioName, reporter.Ratio("BM_ChangeCurrentYear", "BM_Floor"));
#endif
             std::printf("time yearchange %d %.3f s\n", Bridges, reporter.Medians.at("BM_ChangeCurrentYear") / 1000.0);
#ifndef VELMAROD_YEAR_50K
             PrintTimeOnThousandBridges();
#endif
         }});
}
