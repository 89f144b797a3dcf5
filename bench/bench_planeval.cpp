// The evaluation of a repair plan over 1 000 generated bridges (each with a span structure and its additional
// data), the wear given by a fixed stand-in, against the same functions in a plain loop.
//   ratio planeval: the program's run (the plan's bridge list read by its query, the bridges evaluated and their
//                   protocol rows written in groups) over a plain loop of EvaluatePlanBridge with one prepared
//                   UPDATE in one transaction over rows read by a plain SELECT.

#include "median_reporter.h"

#include "loadcalc/repair/plan_store.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int Bridges = 1000;
constexpr qint32 Plan = 1;
constexpr int Year = 2030;

class TFixedScores : public IPlanScores
{
public:
    double AgeScore(int years) override { return years / 10.0; }
    double DamageScore(double wear) override { return wear / 5.0; }
    double TonnageScore(double tonnage) override { return tonnage / 4.0; }
    double SpeedScore(double ratio) override { return 10.0 * ratio; }
};

// The wear of a bridge follows its number; speed and clearance are fixed.
class TFixedWear : public IPlanWear
{
public:
    double BridgeWear(qint32 bridge, const QVariant &) override { return bridge % 7 == 0 ? -1.0 : 5.0 + bridge % 40; }
    int DamageActionNo(double wear) override { return wear <= 25 ? 3 : 4; }
    QVariant SafeSpeed(const TPlanSpeedInput &) override { return 60.0; }
    QVariant RequiredGabarit(const QVariant &, const QVariant &, const QVariant &, int, bool) override { return 11.5; }
    IPlanScores *Scores(bool) override { return &m_scores; }
    double RepairFactor(double wear) override { return wear > 25 ? 0.55 : 0.4; }
    void ResetBridge() override {}

private:
    TFixedScores m_scores;
};

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<TDatabase> g_system;
std::unique_ptr<TDatabase> g_db;

QString ReadText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void MakeDatabases()
{
    g_dir = std::make_unique<QTemporaryDir>();
    g_system = std::make_unique<TDatabase>(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"));
    g_system->Open(g_dir->path(), true);
    g_system->ExecScript(QStringLiteral("CREATE TABLE Actions (Ac_No SMALLINT PRIMARY KEY, Ac_Name VARCHAR(30));"
                                        "CREATE TABLE Powers (Pwr_No SMALLINT PRIMARY KEY, Pwr_Name VARCHAR(30));"
                                        "CREATE TABLE RPState (RP_No SMALLINT PRIMARY KEY, RP_Name VARCHAR(30));"
                                        "INSERT INTO Actions VALUES (3, 'Ремонт'), (4, 'Капремонт');"
                                        "INSERT INTO Powers VALUES (1, 'А11, НК-80');"
                                        "INSERT INTO RPState VALUES (1, 'Не рассчитан'), (2, 'Нет данных'), "
                                        "(3, 'Приоритет вычислен'), (4, 'Необходим ремонт'), (5, 'Не требуется');"));
    g_db = std::make_unique<TDatabase>(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
    g_db->Open(g_dir->path(), true);
    for (const QString &name : QDir(QStringLiteral(VELMAROD_SCHEMA_DIR)).entryList({QStringLiteral("*.sql")}))
        g_db->ExecScript(ReadText(QStringLiteral(VELMAROD_SCHEMA_DIR "/") + name));
    TTransaction transaction(g_db.get());
    g_db->ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (1, 'Дорога')"));
    g_db->ExecSQL(
        QStringLiteral("INSERT INTO RepPlan (RP_No, RP_Name, RP_EvalYear, RP_Money) VALUES (1, 'План', ?, 1e6)"),
        {Year});
    g_db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Object, Lst_Name) "
                                 "VALUES (1, 3, 1, 'К плану План')"));
    for (int b = 1; b <= Bridges; ++b) {
        g_db->ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No, Brd_WayNo, Brd_Title) VALUES (?, 1, 'Мост')"), {b});
        g_db->ExecSQL(
            QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Name, Cm_Kilometer, Cm_WayCategory, Cm_WayType, "
                           "Cm_TraceNum, Cm_BridgeLength, Cm_Width_B, Cm_Width_G, Cm_Width_G2, "
                           "Cm_BuildingYear, Cm_ProjectLoads) VALUES (?, 'Мост', ?, 3, 1, 2, ?, 12, 10, 0, ?, 1)"),
            {b, b * 0.5, 18.0 + b % 30, 1960 + b % 50});
        g_db->ExecSQL(
            QStringLiteral("INSERT INTO State (St_Bridge, St_Estimation, St_TonnageStreamCommon, "
                           "St_InpTrafficDaily, St_InpTrafficHourly, St_InpTrafficYear, St_InpTrafficYearlyAdd, "
                           "St_InpMaxDiffGradient, St_PriceNo) VALUES (?, '3', 30, 4000, 400, 2020, 2.5, 10, 1)"),
            {b});
        g_db->ExecSQL(
            QStringLiteral("INSERT INTO Building (Bld_Bridge, Bld_NumsBuildings, Bld_Lmax) VALUES (?, '1', 18)"), {b});
        g_db->ExecSQL(QStringLiteral("INSERT INTO BuildAdd (Add_BldNo, Add_BuildingType, Add_CalculationBay, "
                                     "Add_StripeCount) VALUES (?, '1', 17.4, 2)"),
                      {b});
        g_db->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (1, ?)"), {b});
        g_db->ExecSQL(QStringLiteral("INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState) VALUES (1, ?, 1)"),
                      {b});
    }
    transaction.Commit();
}

QList<qint32> AllBridges()
{
    QList<qint32> bridges;
    for (int b = 1; b <= Bridges; ++b)
        bridges << b;
    return bridges;
}

void BM_PlainLoop(benchmark::State &state)
{
    TFixedWear wear;
    sqlite3 *db = g_db->Handle();
    for (auto _ : state) {
        const QList<QVariantList> rows = g_db->SelectRows(
            QStringLiteral("SELECT S.St_Bridge, S.St_InpTrafficDaily, S.St_InpTrafficHourly, S.St_InpTrafficYear, "
                           "S.St_InpTrafficYearlyAdd, S.St_InpMaxDiffGradient, S.St_TonnageStreamCommon, "
                           "S.St_Estimation, C.Cm_WayCategory, C.Cm_WayType, C.Cm_TraceNum, C.Cm_Width_B, "
                           "C.Cm_Width_G, C.Cm_Width_G2, C.Cm_BuildingYear, C.Cm_BridgeLength "
                           "FROM RPlanPrt R JOIN State S ON (S.St_Bridge = R.RPP_Bridge) "
                           "JOIN Common C ON (C.Cm_Bridge = R.RPP_Bridge) WHERE R.RPP_RPNo = ?"),
            {Plan});
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return;
        }
        sqlite3_stmt *update = nullptr;
        const int prepared = sqlite3_prepare_v2(
            db,
            "UPDATE RPlanPrt SET RPP_ProtocolState=?,RPP_VolumeOfTraffic=?,RPP_Damage=?,RPP_ActionNo=?,"
            "RPP_Speed=?,RPP_TonnageScore=?,RPP_AgeScore=?,RPP_DamageScore=?,RPP_SpeedScore=?,"
            "RPP_TotalScore=?,RPP_Money=? WHERE RPP_RPNo=? AND RPP_Bridge=?",
            -1, &update, nullptr);
        if (prepared != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return;
        }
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
            input.BuildPrice = 185000.0;
            const TPlanBridgeResult r = EvaluatePlanBridge(input, Year, false, wear);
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
            sqlite3_bind_int(update, 12, Plan);
            sqlite3_bind_int(update, 13, input.Bridge);
            if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(db) != 1) {
                state.SkipWithError("a protocol row was not written");
                break;
            }
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
}

void BM_ProgramRun(benchmark::State &state)
{
    TFixedWear wear;
    const QList<qint32> bridges = AllBridges();
    for (auto _ : state) {
        const TPlanRunCounters counters =
            EvaluatePlanList(g_db.get(), Plan, bridges, Year, wear, [](const QVariant &) { return 185000.0; }, {});
        if (counters.Calculated != Bridges)
            state.SkipWithError("not every bridge was evaluated");
    }
}

} // namespace

BENCHMARK(BM_PlainLoop)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramRun)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetMessageBoxAnswerer([](const QString &, const QString &, unsigned) { return int(IDOK); });
    MakeDatabases();
    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("ratio planeval %.2f\n", reporter.Ratio("BM_ProgramRun", "BM_PlainLoop"));
    g_db.reset();
    g_system.reset();
    return 0;
}
