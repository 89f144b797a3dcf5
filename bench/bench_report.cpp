// A user report over all bridges as the user runs it: the program runs in this process on a copy of the
// demonstration database grown to a few thousand bridges (whole copies of demonstration bridges) and runs the
// demonstration report "Длина мостов по дорогам" (every bridge with its road, kilometre, name and length, with
// totals) from its level: the statement prepared and checked on the report connection, the stored values bound, the
// result read into the grid with its columns and footers laid out. Against the same statement prepared and stepped
// through the SQLite C API, each column of each row read.

#include "documents/reports/form_report.h"
#include "documents/reports/report_result.h"
#include "passport/main/form_main.h"
#include "passport/main/object_forms.h"
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "tools/common/scale_database.h"

#include "program_bench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int Bridges = 5000;
constexpr qint32 Report = 4;

QString g_sql;

void MakeDatabase()
{
    MakeBenchHome();
    TDatabase db(QStringLiteral("ReportBench"), QStringLiteral("velmarod.sqlite"));
    db.Open(g_demo);
    const int roads = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
    db.StartTransaction();
    AddScaleBridges(db, {Bridges, roads + 10, 1000});
    db.Commit();
    db.Close();
    TDatabase system(QStringLiteral("ReportBenchSystem"), QStringLiteral("system.sqlite"));
    system.Open(g_home->filePath(QStringLiteral("SystemDB")));
    g_sql = system.SelectValue(QStringLiteral("SELECT Rpt_SQL FROM Report WHERE Rpt_No = ?"), {Report}).toString();
    system.Close();
    if (g_sql.isEmpty())
        qFatal("no report");
}

TFormReport *Form()
{
    return static_cast<TFormReport *>(g_run->Main()->ObjectForm(TObjectFormKind::Report));
}

void BM_UserRunsReport(benchmark::State &state)
{
    if (!g_run) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        if (!Form()->RunReport(Report) || Form()->QueryResult->RecordCount() != Bridges) {
            state.SkipWithError("the report did not give every bridge");
            return;
        }
    }
}

void BM_CApiSteps(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(DatabaseFile());
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = g_sql.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        int rows = 0;
        qint64 sink = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    sink += sqlite3_column_int64(stmt, c);
                    break;
                case SQLITE_FLOAT:
                    sink += qint64(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    sink += sqlite3_column_bytes(stmt, c);
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                }
            }
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(sink);
        if (rows != Bridges) {
            state.SkipWithError("the statement did not give every bridge");
            break;
        }
    }
    sqlite3_close(db);
}

BENCHMARK(BM_UserRunsReport)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunProgramBench(argc, argv,
                           {"report", "BM_UserRunsReport", "BM_CApiSteps",
                            [](const QString &, const QString &, unsigned) { return IDOK; }, MakeDatabase});
}
