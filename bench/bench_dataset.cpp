// The dataset layer against the SQLite C API: reading a join of 20 000 bridges
// with their general data, posting 1 000 edits one by one, and opening,
// holding and refreshing 200 000 rows of a 30-column table. The open of the
// 200 000 rows is timed as a user meets it, the first read of a new process
// (no row memory kept from an earlier read, SQLite's page cache empty), so its
// passes and the baseline's each run in a child process of their own: this
// program started again with `--first-open` or `--first-step` on the database.

#include "platform/db/database.h"
#include "platform/db/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <memory>
#include <vector>

namespace {

const QString Alias = QStringLiteral("Velmarod");
const QString JoinSql = QStringLiteral(
    "SELECT b.Brd_No, b.Brd_Name, b.Brd_WayNo, b.Brd_Km, c.Cm_Length, c.Cm_Width, c.Cm_Spans, c.Cm_Built,"
    " c.Cm_Checked, c.Cm_River, c.Cm_Material, c.Cm_Load, c.Cm_Note, c.Cm_Closed"
    " FROM Bridge b JOIN Common c ON c.Cm_Bridge = b.Brd_No ORDER BY b.Brd_No");

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<TDatabase> g_db;

void MakeDatabase()
{
    g_dir = std::make_unique<QTemporaryDir>();
    g_db = std::make_unique<TDatabase>(Alias, QStringLiteral("velmarod.sqlite"));
    g_db->Open(g_dir->path(), true);
    g_db->ExecScript(QStringLiteral(
        "CREATE TABLE Bridge (Brd_No INTEGER PRIMARY KEY, Brd_Name VARCHAR(100), Brd_WayNo INTEGER, Brd_Km DOUBLE);"
        "CREATE TABLE Common (Cm_Bridge INTEGER PRIMARY KEY, Cm_Length DOUBLE, Cm_Width DOUBLE, Cm_Spans SMALLINT,"
        " Cm_Built DATE, Cm_Checked TIMESTAMP, Cm_River VARCHAR(60), Cm_Material VARCHAR(30), Cm_Load INTEGER,"
        " Cm_Note TEXT, Cm_Closed BOOLEAN);"));
    g_db->StartTransaction();
    for (int i = 1; i <= 20000; ++i) {
        g_db->ExecSQL(QStringLiteral("INSERT INTO Bridge VALUES (?, ?, ?, ?)"),
                      {i, QStringLiteral("Мост через реку номер %1").arg(i), i % 300, i * 0.137});
        g_db->ExecSQL(QStringLiteral("INSERT INTO Common VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {i, 10.0 + i % 90, 8.5, i % 7 + 1, QStringLiteral("1975-06-01"),
                       QStringLiteral("2001-02-03 04:05:06"), QStringLiteral("Река %1").arg(i % 500),
                       QStringLiteral("железобетон"), 60 + i % 5,
                       i % 3 ? QVariant() : QVariant(QStringLiteral("примечание")), i % 2});
    }
    g_db->Commit();
}

// 30 columns: 10 integers, 8 doubles, 12 texts of 10 to 40 letters; about one cell in 20 is null.
const QString WideSql = QStringLiteral("SELECT * FROM Wide");
constexpr int WideRows = 200000;

void MakeWideTable()
{
    QStringList columns, marks;
    for (int c = 0; c < 30; ++c) {
        const char *type = c < 10 ? "INTEGER" : c < 18 ? "DOUBLE" : "VARCHAR(40)";
        columns << QStringLiteral("C%1 %2").arg(c).arg(QLatin1String(type));
        marks << QStringLiteral("?");
    }
    columns[0] += QStringLiteral(" PRIMARY KEY");
    g_db->ExecSQL(QStringLiteral("CREATE TABLE Wide (%1)").arg(columns.join(QStringLiteral(", "))));
    const QString word = QStringLiteral("мостовойпереходчерезрекуоколодеревни");
    sqlite3_stmt *stmt = nullptr;
    const QByteArray insert = QStringLiteral("INSERT INTO Wide VALUES (%1)").arg(marks.join(u',')).toUtf8();
    sqlite3_prepare_v2(g_db->Handle(), insert.constData(), -1, &stmt, nullptr);
    g_db->StartTransaction();
    for (int r = 1; r <= WideRows; ++r) {
        for (int c = 0; c < 30; ++c) {
            if (c > 0 && (r * 31 + c * 7) % 20 == 0) {
                sqlite3_bind_null(stmt, c + 1);
            } else if (c < 10) {
                sqlite3_bind_int64(stmt, c + 1, c == 0 ? r : qint64(r) * c % 100000);
            } else if (c < 18) {
                sqlite3_bind_double(stmt, c + 1, r * 0.25 + c);
            } else {
                const QByteArray text = word.left(10 + (r + c) % 31).toUtf8();
                sqlite3_bind_text(stmt, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    g_db->Commit();
    sqlite3_finalize(stmt);
}

// The rows' raw size (text bytes plus 8 per number), for the memory figure.
std::size_t RawWideSize()
{
    const QByteArray sql = WideSql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(g_db->Handle(), sql.constData(), -1, &stmt, nullptr);
    std::size_t raw = 0;
    const int n = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                raw += 8;
                break;
            case SQLITE_TEXT:
                raw += std::size_t(sqlite3_column_bytes(stmt, c));
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(stmt);
    return raw;
}

// The baseline: the plain step loop reading every column once by its declared kind (the table's columns are
// known, so no cell's type is asked), on the layer's connection.
void StepWide()
{
    const QByteArray sql = WideSql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(g_db->Handle(), sql.constData(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 10; ++c)
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
        for (int c = 10; c < 18; ++c)
            benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
        for (int c = 18; c < 30; ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, c));
        }
    }
    sqlite3_finalize(stmt);
}

// A child's pass on the database in `folder`: the dataset's open or the baseline, printed as `seconds S`.
int FirstPass(const char *kind, const QString &folder)
{
    g_db = std::make_unique<TDatabase>(Alias, QStringLiteral("velmarod.sqlite"));
    g_db->Open(folder);
    QElapsedTimer timer;
    timer.start();
    if (qstrcmp(kind, "--first-open") == 0) {
        TQuery query;
        query.SetDatabaseName(Alias);
        query.SQL() << WideSql;
        query.Open();
        if (query.RecordCount() != WideRows)
            return 1;
    } else {
        StepWide();
    }
    std::printf("seconds %.6f\n", double(timer.nsecsElapsed()) / 1e9);
    return 0;
}

void FreshPasses(benchmark::State &state, const char *kind)
{
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kind), g_dir->path()});
        if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished();
            state.SkipWithError("the child pass failed");
            return;
        }
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
        if (words.size() != 2 || words.at(0) != "seconds") {
            state.SkipWithError("the child pass printed no time");
            return;
        }
        state.SetIterationTime(words.at(1).toDouble());
    }
}

void BM_FirstStepOpen200k(benchmark::State &state)
{
    FreshPasses(state, "--first-step");
}

void BM_FirstDataSetOpen200k(benchmark::State &state)
{
    FreshPasses(state, "--first-open");
}

void BM_DataSetOpen200k(benchmark::State &state)
{
    for (auto _ : state) {
        TQuery query;
        query.SetDatabaseName(Alias);
        query.SQL() << WideSql;
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
    }
}

void BM_DataSetRefresh200k(benchmark::State &state)
{
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SQL() << WideSql;
    query.Open();
    for (auto _ : state) {
        query.Refresh();
        benchmark::DoNotOptimize(query.RecordCount());
    }
}

// Another connection (another copy of the program) changing one row between the timed parts. Its commit makes
// the layer's connection drop its page cache, so the next read takes the file's pages anew. Each change writes a
// value the row never held (the table's own stay below 100 000): writing the value a row holds changes nothing.
int g_otherValue = 100000;

class TOtherWriter
{
public:
    TOtherWriter()
    {
        if (sqlite3_open(g_db->FilePath().toUtf8().constData(), &m_db) == SQLITE_OK)
            sqlite3_prepare_v2(m_db, "UPDATE Wide SET C1 = ? WHERE C0 = 1", -1, &m_update, nullptr);
    }
    ~TOtherWriter()
    {
        sqlite3_finalize(m_update);
        sqlite3_close(m_db);
    }
    bool Ready() const { return m_update != nullptr; }
    int Value() const { return m_value; }
    void Change()
    {
        m_value = ++g_otherValue;
        sqlite3_bind_int(m_update, 1, m_value);
        if (sqlite3_step(m_update) != SQLITE_DONE)
            qFatal("%s", sqlite3_errmsg(m_db));
        sqlite3_reset(m_update);
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_update = nullptr;
    int m_value = 0;
};

// The baseline of the refresh below: an open after the same change, so both read the file's pages anew.
void BM_DataSetOpenChanged200k(benchmark::State &state)
{
    TOtherWriter other;
    if (!other.Ready()) {
        state.SkipWithError("no second connection");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        other.Change();
        state.ResumeTiming();
        TQuery query;
        query.SetDatabaseName(Alias);
        query.SQL() << WideSql;
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
    }
}

// A refresh after another connection changed one row: the change is seen and the rows read again; the change
// itself goes untimed.
void BM_DataSetRefreshChanged200k(benchmark::State &state)
{
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SQL() << WideSql;
    query.Open();
    TOtherWriter other;
    if (!other.Ready()) {
        state.SkipWithError("no second connection");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        other.Change();
        state.ResumeTiming();
        query.Refresh();
        benchmark::DoNotOptimize(query.RecordCount());
    }
    if (other.Value() > 0
        && (!query.Locate(QStringLiteral("C0"), 1)
            || query.FieldByName(QStringLiteral("C1"))->AsInteger() != other.Value()))
        state.SkipWithError("the refresh did not see the other connection's change");
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The layer's memory growth while the 200 000 rows are open, over their raw size.
double MemoryRatio()
{
    const std::size_t raw = RawWideSize();
    // The memory kept from the benchmarks' closed datasets would fill this open unseen.
    TRowStore::ReleaseSpareMemory();
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SQL() << WideSql;
    query.Open();
    const std::size_t after = HeapInUse();
    return raw ? double(after - before) / double(raw) : 0.0;
}

void BM_DataSetOpen(benchmark::State &state)
{
    for (auto _ : state) {
        TQuery query;
        query.SetDatabaseName(Alias);
        query.SQL() << JoinSql;
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
    }
}

struct TPlainRow
{
    qint64 No;
    QString Name;
    qint64 WayNo;
    double Km, Length, Width;
    qint64 Spans;
    QString Built, Checked, River, Material;
    qint64 Load;
    QString Note;
    qint64 Closed;
};

QString Text(sqlite3_stmt *stmt, int c)
{
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)) : QString();
}

void BM_CApiOpen(benchmark::State &state)
{
    const QByteArray sql = JoinSql.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(g_db->Handle(), sql.constData(), -1, &stmt, nullptr);
        std::vector<TPlainRow> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            TPlainRow row;
            row.No = sqlite3_column_int64(stmt, 0);
            row.Name = Text(stmt, 1);
            row.WayNo = sqlite3_column_int64(stmt, 2);
            row.Km = sqlite3_column_double(stmt, 3);
            row.Length = sqlite3_column_double(stmt, 4);
            row.Width = sqlite3_column_double(stmt, 5);
            row.Spans = sqlite3_column_int64(stmt, 6);
            row.Built = Text(stmt, 7);
            row.Checked = Text(stmt, 8);
            row.River = Text(stmt, 9);
            row.Material = Text(stmt, 10);
            row.Load = sqlite3_column_int64(stmt, 11);
            row.Note = Text(stmt, 12);
            row.Closed = sqlite3_column_int64(stmt, 13);
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(rows.size());
    }
}

// Every pass of both edits writes names never written before: a row updated to the value it holds changes no
// page, so a pass repeating the last one would cost no disk write.
int g_postRound = 0;

void BM_DataSetPost(benchmark::State &state)
{
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(QStringLiteral("Bridge"));
    table.Open();
    TField *name = table.FieldByName(QStringLiteral("Brd_Name"));
    for (auto _ : state) {
        ++g_postRound;
        table.First();
        for (int i = 0; i < 1000; ++i) {
            table.Edit();
            name->SetAsString(QStringLiteral("Мост %1 %2").arg(i).arg(g_postRound));
            table.Post();
            table.Next();
        }
    }
}

// The same edits, each its own statement, on the layer's own connection: both sides write with the same
// journal and sync settings (those TDatabase gives every connection).
void BM_CApiPost(benchmark::State &state)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(g_db->Handle(), "UPDATE Bridge SET Brd_Name = ? WHERE Brd_No = ?", -1, &stmt, nullptr);
    for (auto _ : state) {
        ++g_postRound;
        for (int i = 0; i < 1000; ++i) {
            const QByteArray text = QStringLiteral("Мост %1 %2").arg(i).arg(g_postRound).toUtf8();
            sqlite3_bind_text(stmt, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 2, i + 1);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
    }
    sqlite3_finalize(stmt);
}

BENCHMARK(BM_DataSetOpen)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiOpen)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetPost)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiPost)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStepOpen200k)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstDataSetOpen200k)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetOpen200k)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetRefresh200k)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetOpenChanged200k)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetRefreshChanged200k)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && (qstrcmp(argv[1], "--first-open") == 0 || qstrcmp(argv[1], "--first-step") == 0)) {
        const int result = FirstPass(argv[1], QString::fromLocal8Bit(argv[2]));
        std::fflush(stdout);
        std::_Exit(result); // the pass is over; its memory goes with the process
    }
    MakeDatabase();
    MakeWideTable();

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio open %.2f\n", reporter.Ratio("BM_DataSetOpen", "BM_CApiOpen"));
    std::printf("ratio post %.2f\n", reporter.Ratio("BM_DataSetPost", "BM_CApiPost"));
    std::printf("ratio open200k %.2f\n", reporter.Ratio("BM_FirstDataSetOpen200k", "BM_FirstStepOpen200k"));
    std::printf("ratio mem200k %.2f\n", MemoryRatio());
    std::printf("ratio refresh200k %.2f\n", reporter.Ratio("BM_DataSetRefresh200k", "BM_DataSetOpen200k"));
    std::printf("ratio refresh200k_changed %.2f\n",
                reporter.Ratio("BM_DataSetRefreshChanged200k", "BM_DataSetOpenChanged200k"));
    g_db.reset();
    g_dir.reset();
    return 0;
}
