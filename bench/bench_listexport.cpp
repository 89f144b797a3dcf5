// Exporting a list of bridges into an empty working database: `listexport` a list of 5 000 bridges (a copy of
// the demonstration database with one more road of 5 000 bridges, each a whole copy of a demonstration bridge
// with all its rows), `listexport50k` the list of all 50 000 bridges of the database of `make bench`; each
// list stamped beforehand. Baseline: the export's own statements (recorded once, untimed) run through the
// SQLite C API on connections of the layer's settings into the same empty target, indexes and all: its joins
// find the bridges by their creator stamps through the target's index, and a working database keeps its indexes.
// Each pass starts from a fresh copy of the empty target, made untimed. Lists of 1 000 and 10 000 bridges (made as the
// 5 000 one) are exported too, without a baseline, for the time lines `time listexport BRIDGES SECONDS s`.

#include "passport/database/list_export.h"
#include "passport/database/list_export_log.h"
#include "platform/db/database.h"
#include "platform/db/page_cache.h"
#include "tools/common/new_database.h"
#include "tools/common/scale_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr int Bridges = 5000;
constexpr qint32 ListNo = 77;
constexpr quint32 SourceNumber = 0x12345678;

struct TStatement
{
    bool OnTarget;
    QByteArray Sql;
    QVariantList Params;
};

// One list to export: its source, the empty targets each pass copies and the statements of its export.
struct TFixture
{
    QString Name;
    std::unique_ptr<TDatabase> Source;
    QString Empty;  // the empty target of the export
    QString Target; // the target's folder
    QList<TStatement> Statements;
    int Bridges = 0;
};

std::unique_ptr<QTemporaryDir> g_dir;
// The ratios' lists of 5 000 and 50 000 bridges, then the lists of 1 000 and 10 000 of the README's growth table.
std::unique_ptr<TFixture> g_fixtures[4];

QString TargetFile(const TFixture &fx)
{
    return QDir(fx.Target).filePath(QStringLiteral("velmarod.sqlite"));
}

void FreshTarget(const TFixture &fx, const QString &empty)
{
    QFile::remove(TargetFile(fx));
    if (!QFile::copy(empty, TargetFile(fx)))
        qFatal("cannot copy the empty target");
}

int TargetBridges(const TFixture &fx)
{
    TDatabase db(QStringLiteral("BenchCheck"), QStringLiteral("velmarod.sqlite"));
    db.Open(fx.Target);
    return db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
}

// The source made (untimed) by `fill`, which returns the number of bridges in list ListNo.
template<class F>
std::unique_ptr<TFixture> Prepare(const QString &name, const QString &database, F &&fill)
{
    auto fx = std::make_unique<TFixture>();
    fx->Name = name;
    const QString folder = g_dir->filePath(name);
    const QString source = folder + QStringLiteral("/source");
    fx->Target = folder + QStringLiteral("/target");
    QDir().mkpath(source);
    QDir().mkpath(fx->Target);
    if (!QFile::copy(database, source + QStringLiteral("/velmarod.sqlite")))
        qFatal("no source database %s", qPrintable(database));
    fx->Empty = folder + QStringLiteral("/empty.sqlite");
    CreateDatabaseFile(fx->Empty, ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")),
                       TExistingTarget::Refuse);

    fx->Source = std::make_unique<TDatabase>(QStringLiteral("BenchSource") + name, QStringLiteral("velmarod.sqlite"));
    fx->Source->Open(source);
    fx->Source->StartTransaction();
    fx->Bridges = fill(*fx->Source);
    fx->Source->Commit();
    // The first export stamps the source; the passes then find every stamp made.
    FreshTarget(*fx, fx->Empty);
    const int first = ExportBridgeList(fx->Source.get(), SourceNumber, ListNo, fx->Target);
    TFixture *raw = fx.get();
    SetListExportLog([raw](bool onTarget, const QString &sql, const QVariantList &params) {
        raw->Statements.append({onTarget, sql.toUtf8(), params});
    });
    FreshTarget(*fx, fx->Empty);
    const int second = ExportBridgeList(fx->Source.get(), SourceNumber, ListNo, fx->Target);
    SetListExportLog({});
    if (first != fx->Bridges || second != fx->Bridges || TargetBridges(*fx) != fx->Bridges)
        qFatal("the export did not carry the list of %s", qPrintable(name));
    return fx;
}

void PrepareAll()
{
    g_dir = std::make_unique<QTemporaryDir>();
    // The demonstration database with one more road of `added` bridges, the list holding that road.
    const auto oneMoreRoad = [](int added) {
        return [added](TDatabase &db) {
            const int bridges = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
            const int roads = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
            AddScaleBridges(db, {bridges + added, roads + 1, added});
            const qint32 way = db.SelectValue(QStringLiteral("SELECT MAX(Way_No) FROM Way")).toInt();
            db.ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Name) "
                                      "VALUES (?, -1, 'Большой')"),
                       {ListNo});
            return db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) "
                                             "SELECT ?, Brd_No FROM Bridge WHERE Brd_WayNo = ?"),
                              {ListNo, way});
        };
    };
    // VELMAROD_BENCH_SCALE_DIR (scripts/bench-growth): the list of every bridge of that database instead, alone.
    const QString other = qEnvironmentVariable("VELMAROD_BENCH_SCALE_DIR");
    const QString demo = QStringLiteral(VELMAROD_DEMO_DIR "/velmarod.sqlite");
    if (other.isEmpty()) {
        g_fixtures[0] = Prepare(QStringLiteral("listexport"), demo, oneMoreRoad(Bridges));
        g_fixtures[2] = Prepare(QStringLiteral("listexport1k"), demo, oneMoreRoad(1000));
        g_fixtures[3] = Prepare(QStringLiteral("listexport10k"), demo, oneMoreRoad(10000));
    }
    const QString scale = other.isEmpty() ? QStringLiteral(VELMAROD_SCALE_DIR "/velmarod.sqlite")
                                          : QDir(other).filePath(QStringLiteral("velmarod.sqlite"));
    if (!QFile::exists(scale))
        return;
    g_fixtures[1] = Prepare(QStringLiteral("listexport50k"), scale, [](TDatabase &db) {
        db.ExecSQL(
            QStringLiteral("INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Name) VALUES (?, -1, 'Все пятьдесят')"),
            {ListNo});
        return db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) SELECT ?, Brd_No FROM Bridge"), {ListNo});
    });
}

void Bind(sqlite3_stmt *statement, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &value = params.at(i);
        if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        }
    }
}

sqlite3 *OpenPlain(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    // The settings the layer gives its connections.
    const qint64 cache = PageCache::Megabytes();
    const QByteArray pragmas = QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA foreign_keys=OFF; "
                                              "PRAGMA cache_size=%1; PRAGMA mmap_size=%2;")
                                   .arg(-cache * 1024)
                                   .arg(cache * 1024 * 1024)
                                   .toUtf8();
    sqlite3_exec(db, pragmas.constData(), nullptr, nullptr, nullptr);
    return db;
}

void BM_ExportList(benchmark::State &state, int which)
{
    TFixture *fx = g_fixtures[which].get();
    if (!fx) {
        state.SkipWithError("no 50 000-bridge database (make bench builds it)");
        return;
    }
    ResetSqliteMemoryPeak();
    for (auto _ : state) {
        state.PauseTiming();
        FreshTarget(*fx, fx->Empty);
        state.ResumeTiming();
        const int exported = ExportBridgeList(fx->Source.get(), SourceNumber, ListNo, fx->Target);
        state.PauseTiming();
        if (exported != fx->Bridges || TargetBridges(*fx) != fx->Bridges) {
            state.SkipWithError("the list did not arrive");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["sqlite_mb"] = SqliteMemoryPeakMb();
}

void BM_CApiStatements(benchmark::State &state, int which)
{
    TFixture *fx = g_fixtures[which].get();
    if (!fx) {
        state.SkipWithError("no 50 000-bridge database (make bench builds it)");
        return;
    }
    ResetSqliteMemoryPeak();
    // The source stays open between the passes, as the program's working database does.
    sqlite3 *source = OpenPlain(fx->Source->FilePath());
    const auto closeSource = qScopeGuard([source] { sqlite3_close(source); });
    for (auto _ : state) {
        state.PauseTiming();
        FreshTarget(*fx, fx->Empty);
        sqlite3 *target = OpenPlain(TargetFile(*fx));
        state.ResumeTiming();
        sqlite3_exec(source, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bool sourceOpen = true;
        for (const TStatement &s : std::as_const(fx->Statements)) {
            if (s.OnTarget && sourceOpen) {
                sqlite3_exec(source, "COMMIT", nullptr, nullptr, nullptr);
                sourceOpen = false;
            }
            sqlite3 *db = s.OnTarget ? target : source;
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, s.Sql.constData(), int(s.Sql.size()), &statement, nullptr) != SQLITE_OK)
                qFatal("%s", sqlite3_errmsg(db));
            Bind(statement, s.Params);
            while (sqlite3_step(statement) == SQLITE_ROW) {
            }
            if (sqlite3_finalize(statement) != SQLITE_OK)
                qFatal("%s", sqlite3_errmsg(db));
        }
        state.PauseTiming();
        sqlite3_close(target);
        if (TargetBridges(*fx) != fx->Bridges) {
            state.SkipWithError("the statements did not carry the list");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["sqlite_mb"] = SqliteMemoryPeakMb();
}

BENCHMARK_CAPTURE(BM_ExportList, bridges5000, 0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CApiStatements, bridges5000, 0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportList, bridges50000, 1)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CApiStatements, bridges50000, 1)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportList, bridges1000, 2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportList, bridges10000, 3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PrepareAll();
    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("ratio listexport %.2f\n",
                reporter.Ratio("BM_ExportList/bridges5000", "BM_CApiStatements/bridges5000"));
    std::printf("ratio listexport50k %.2f\n",
                reporter.Ratio("BM_ExportList/bridges50000", "BM_CApiStatements/bridges50000"));
    // The user's wait for the export, for the README's growth table.
    for (const auto &[which, name] : {std::pair{2, "bridges1000"}, {3, "bridges10000"}, {1, "bridges50000"}})
        if (g_fixtures[which])
            std::printf("time listexport %d %.3f s\n", g_fixtures[which]->Bridges,
                        reporter.Medians[std::string("BM_ExportList/") + name] / 1000.0);
    for (auto &fx : g_fixtures)
        fx.reset();
    g_dir.reset();
    return 0;
}
