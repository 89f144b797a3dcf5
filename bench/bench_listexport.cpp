// Exporting a list of 5 000 bridges into an empty working database: a copy of the demonstration database
// with one more road of 5 000 bridges (each a whole copy of a demonstration bridge with all its rows) in a
// list of their own, stamped beforehand. Against the export's own statements (recorded once, untimed) run
// through the SQLite C API on connections of the layer's settings. Each pass starts from a fresh copy of the
// empty target, made untimed.

#include "passport/database/list_export.h"
#include "passport/database/list_export_log.h"
#include "platform/db/database.h"
#include "tools/common/new_database.h"
#include "tools/common/scale_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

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

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<TDatabase> g_source;
QString g_empty;  // the empty target each pass copies
QString g_target; // the target's folder
QList<TStatement> g_statements;

QString TargetFile()
{
    return QDir(g_target).filePath(QStringLiteral("velmarod.sqlite"));
}

void FreshTarget()
{
    QFile::remove(TargetFile());
    if (!QFile::copy(g_empty, TargetFile()))
        qFatal("cannot copy the empty target");
}

int TargetBridges()
{
    TDatabase db(QStringLiteral("BenchCheck"), QStringLiteral("velmarod.sqlite"));
    db.Open(g_target);
    return db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
}

void Prepare()
{
    g_dir = std::make_unique<QTemporaryDir>();
    const QString source = g_dir->filePath(QStringLiteral("source"));
    g_target = g_dir->filePath(QStringLiteral("target"));
    QDir().mkpath(source);
    QDir().mkpath(g_target);
    if (!QFile::copy(QStringLiteral(VELMAROD_DEMO_DIR "/velmarod.sqlite"), source + QStringLiteral("/velmarod.sqlite")))
        qFatal("no demonstration database");
    g_empty = g_dir->filePath(QStringLiteral("empty.sqlite"));
    CreateDatabaseFile(g_empty, ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")), TExistingTarget::Refuse);

    g_source = std::make_unique<TDatabase>(QStringLiteral("BenchSource"), QStringLiteral("velmarod.sqlite"));
    g_source->Open(source);
    const int bridges = g_source->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
    const int roads = g_source->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
    g_source->StartTransaction();
    AddScaleBridges(*g_source, {bridges + Bridges, roads + 1, Bridges});
    const qint32 way = g_source->SelectValue(QStringLiteral("SELECT MAX(Way_No) FROM Way")).toInt();
    g_source->ExecSQL(
        QStringLiteral("INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Name) VALUES (?, -1, 'Большой')"), {ListNo});
    g_source->ExecSQL(
        QStringLiteral("INSERT INTO BrdLItem (List, Bridge) SELECT ?, Brd_No FROM Bridge WHERE Brd_WayNo = ?"),
        {ListNo, way});
    g_source->Commit();
    // The first export stamps the source; the passes then find every stamp made.
    FreshTarget();
    SetListExportLog([](bool onTarget, const QString &sql, const QVariantList &params) {
        g_statements.append({onTarget, sql.toUtf8(), params});
    });
    const int first = ExportBridgeList(g_source.get(), SourceNumber, ListNo, g_target);
    SetListExportLog({});
    g_statements.clear();
    SetListExportLog([](bool onTarget, const QString &sql, const QVariantList &params) {
        g_statements.append({onTarget, sql.toUtf8(), params});
    });
    FreshTarget();
    const int second = ExportBridgeList(g_source.get(), SourceNumber, ListNo, g_target);
    SetListExportLog({});
    if (first != Bridges || second != Bridges || TargetBridges() != Bridges)
        qFatal("the export did not carry the list");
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
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA foreign_keys=OFF;", nullptr, nullptr, nullptr);
    return db;
}

void BM_ExportList(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        FreshTarget();
        state.ResumeTiming();
        const int exported = ExportBridgeList(g_source.get(), SourceNumber, ListNo, g_target);
        state.PauseTiming();
        if (exported != Bridges || TargetBridges() != Bridges) {
            state.SkipWithError("the list did not arrive");
            return;
        }
        state.ResumeTiming();
    }
}

void BM_CApiStatements(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        FreshTarget();
        sqlite3 *source = OpenPlain(g_source->FilePath());
        sqlite3 *target = OpenPlain(TargetFile());
        state.ResumeTiming();
        sqlite3_exec(source, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bool sourceOpen = true;
        for (const TStatement &s : std::as_const(g_statements)) {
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
        sqlite3_close(source);
        if (TargetBridges() != Bridges) {
            state.SkipWithError("the statements did not carry the list");
            return;
        }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ExportList)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiStatements)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Prepare();
    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("ratio listexport %.2f\n", reporter.Ratio("BM_ExportList", "BM_CApiStatements"));
    g_source.reset();
    g_dir.reset();
    return 0;
}
