// Building the bridges folder of one road with 10 000 bridges, and of one with
// 50 000 (the tree query read row by row into bridge nodes, whose level objects
// and texts are made when first asked for, as the folder's rebuild does) against
// the same SELECT stepped with the SQLite C API. The folder must grow as its
// query does: both ratios alike.

#include "framework/routines/utils.h"
#include "passport/bridge/levels_bridge.h"
#include "passport/main/startup.h"
#include "passport/navigator/module_tree.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

// The two roads and their bridges.
constexpr int Road = 7;
constexpr int Bridges = 10000;
constexpr int LargeRoad = 8;
constexpr int LargeBridges = 50000;

int RoadBridges(int road)
{
    return road == LargeRoad ? LargeBridges : Bridges;
}

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<TDatabase> g_db;
std::unique_ptr<TModuleTree> g_module;

void MakeDatabase()
{
    g_dir = std::make_unique<QTemporaryDir>();
    g_db = std::make_unique<TDatabase>(MainDatabaseName(), QStringLiteral("velmarod.sqlite"));
    g_db->Open(g_dir->path(), true);
    QFile schema(QStringLiteral(VELMAROD_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("no schema");
    g_db->ExecScript(QString::fromUtf8(schema.readAll()));
    g_db->StartTransaction();
    int number = 0;
    for (const int road : {Road, LargeRoad}) {
        const int count = RoadBridges(road);
        for (int i = 1; i <= count; ++i) {
            ++number;
            g_db->ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No, Brd_WayNo) VALUES (?, ?)"), {number, road});
            g_db->ExecSQL(QStringLiteral(
                              "INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name, Cm_Obstacle) VALUES (?, ?, ?, ?)"),
                          {number, (i * 7919 % count) * 0.137, QStringLiteral("Мост через реку номер %1").arg(i),
                           QStringLiteral("р. Река %1").arg(i % 500)});
        }
    }
    g_db->Commit();
    g_module = std::make_unique<TModuleTree>();
    g_module->PrepareTreeQueries();
}

void BM_TreeFolder(benchmark::State &state)
{
    const int road = int(state.range(0));
    QTreeWidget tree;
    auto *node = new TObjectNode(QStringLiteral("Мосты"));
    tree.addTopLevelItem(node);
    auto *folder = TObj_Any::Create<TPass__Ways_Way_Bridges>(nullptr, 1, node);
    TQuery *query = g_module->QueryBridgeTree;
    for (auto _ : state) {
        // The last pass's nodes go untimed: a folder is built once, when it is first opened.
        state.PauseTiming();
        DeleteChildNodes(node);
        AddPlaceholder(node);
        state.ResumeTiming();
        DeleteChildNodes(node);
        query->ParamByName(QStringLiteral("Way_No"))->SetAsInteger(road);
        query->Open();
        // The folder's own rebuild from here on, without the progress window.
        folder->AddBridgeRows(query, nullptr, RoadBridges(road) + 1);
        benchmark::DoNotOptimize(node->childCount());
    }
}

void BM_CApiTreeSelect(benchmark::State &state)
{
    const int road = int(state.range(0));
    const QByteArray sql = std::as_const(*g_module->QueryBridgeTree)
                               .SQL()
                               .join(u'\n')
                               .replace(QStringLiteral(":Way_No"), QStringLiteral("?"))
                               .toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(g_db->Handle(), sql.constData(), -1, &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, road);
        qint64 sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            sum += sqlite3_column_int(stmt, 0);
            benchmark::DoNotOptimize(sqlite3_column_double(stmt, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_TreeFolder)->Arg(Road)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiTreeSelect)->Arg(Road)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFolder)->Arg(LargeRoad)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiTreeSelect)->Arg(LargeRoad)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The heap as the program sets it.
    ConfigureHeap();
    QApplication app(argc, argv);
    MakeDatabase();

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio tree %.2f\n", reporter.Ratio("BM_TreeFolder/7", "BM_CApiTreeSelect/7"));
    std::printf("ratio tree50k %.2f\n", reporter.Ratio("BM_TreeFolder/8", "BM_CApiTreeSelect/8"));
    g_module.reset();
    g_db.reset();
    g_dir.reset();
    return 0;
}
