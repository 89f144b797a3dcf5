#pragma once

// The benchmarks that run the program in this process: a copy of the demonstration home in a temporary folder,
// the program started on the database the benchmark made there, and its one ratio printed after the runs. The
// program that includes it defines VELMAROD_DEMO_DIR and VELMAROD_SYSTEM_DB.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "passport/main/startup.h"
#include "platform/base/app_title.h"
#include "platform/db/database.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "tools/common/scale_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "median_reporter.h"
#include "offscreen_messages.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<TVelmarodRun> g_run; // null when the program did not start: the benchmarks skip
QString g_demo;                      // the program's database folder

// What a batch's first run found resident and left resident, for its counters.
[[maybe_unused]] double g_rssBefore = 0;
[[maybe_unused]] double g_rssAfter = 0;

// The memory this process holds in its pages now, in megabytes.
inline double ResidentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

inline QString DatabaseFile()
{
    return QDir(g_demo).filePath(QStringLiteral("velmarod.sqlite"));
}

// The database folder named by VELMAROD_BENCH_SCALE_DIR, where a benchmark of the 50 000-bridge database times
// the same path on another one (scripts/bench-growth); empty when unset.
inline QString OtherScaleFolder()
{
    return qEnvironmentVariable("VELMAROD_BENCH_SCALE_DIR");
}

// A fresh copy of the demonstration home (its working database that of `folder` when given), its database folder
// in g_demo.
inline void MakeBenchHome(const QString &folder = {})
{
    g_home = std::make_unique<QTemporaryDir>();
    g_demo = folder.isEmpty() ? MakeDemoHome(g_home->path()) : MakeDemoHome(g_home->path(), folder);
    if (g_demo.isEmpty())
        qFatal("no demonstration home");
}

// One more road of `bridges` copies of the database's bridges, in the caller's transaction; returns how many
// bridges there were before.
inline int AddRoadOfBridges(TDatabase &db, int bridges)
{
    const int before = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
    const int roads = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
    AddScaleBridges(db, {before + bridges, roads + 1, bridges});
    return before;
}

struct TProgramBench
{
    const char *RatioName;
    const char *Measured; // the benchmark of the ratio's numerator
    const char *Baseline; // and of its denominator
    TMessageBoxAnswerer Answerer;
    std::function<void()> MakeDatabase; // makes the home and its database before the program starts
    std::function<void(const TMedianReporter &)> After = {}; // more lines after the ratio, the program still running
};

// The program started on the benchmark's database, the benchmarks run and "ratio NAME VALUE" printed.
inline int RunProgramBench(int argc, char **argv, const TProgramBench &bench)
{
    UseQuietOffscreenPlatform();
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    SetMessageBoxAnswerer(bench.Answerer);
    RegisterVelmarodObjectForms();
    bench.MakeDatabase();
    g_run = std::make_unique<TVelmarodRun>();
    if (!g_run->Start())
        g_run.reset();
    else
        QCoreApplication::processEvents();

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio %s %.2f\n", bench.RatioName, reporter.Ratio(bench.Measured, bench.Baseline));
    if (bench.After)
        bench.After(reporter);
    g_run.reset();
    SetMessageBoxAnswerer({});
    g_home.reset();
    return 0;
}

} // namespace
