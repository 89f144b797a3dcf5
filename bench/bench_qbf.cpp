// A query by form over 50 000 bridges as the user runs and saves it: the condition texts of three lines of the
// general data page (a name pattern with an alternative, a kilometre range, a building year) parsed, checked
// and written into the query run's own SELECT DISTINCT of 12 columns with its joins (roads, regions, state,
// the system dictionaries), the query opened through the dataset layer with all its rows read, then
// "Сохранить": the found bridges' numbers gathered and saved into the query's list, and that list read again
// with the statement the bridge form shows a query's result with, as the window does before the user sees it.
// Baseline: the same statements prepared and stepped through the SQLite C API on the same connection with their
// columns read, the numbers stored by one prepared INSERT OR IGNORE stepped per bridge in one transaction between
// them. The query and its save are timed besides on 1 000 and 10 000 bridges, without a baseline, for
// `time qbf BRIDGES SECONDS s`.

#include "passport/navigator/bridge_list_sql.h"
#include "passport/query/compares.h"
#include "passport/query/query_inp_list_box.h"
#include "passport/query/query_run_sql.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "tools/common/new_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Bridges = 50000;
int g_bridges = Bridges; // of the ratio's database: VELMAROD_BENCH_BRIDGES (scripts/bench-growth) when set
constexpr qint32 ListNo = 5;
constexpr qint32 QueryNo = 3; // the saved query that owns the list
const QString Alias = QStringLiteral("Velmarod");

struct TLine
{
    quint8 Kind;
    const char *Field;
    const char *Condition;
};

const TLine Lines[] = {
    {ConditionKind::Text, "Common.Cm_Name", "моск.. OR ..мост через.."},
    {ConditionKind::Float, "Common.Cm_Kilometer", "> 100+5 AND < 400"},
    {ConditionKind::SmallInt, "Common.Cm_BuildingYear", ">= 1960"},
};

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<TDatabase> g_system;
std::unique_ptr<TDatabase> g_db;
int g_expected = -1; // the rows the query finds, counted by SQLite itself

void MakeSystemDatabase()
{
    g_dir = std::make_unique<QTemporaryDir>();
    const QString systemFolder = g_dir->filePath(QStringLiteral("SystemDB"));
    QDir().mkpath(systemFolder);
    g_system = std::make_unique<TDatabase>(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"));
    CreateDatabaseFile(g_system->FilePathIn(systemFolder), ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/system")),
                       TExistingTarget::Refuse);
    g_system->Open(systemFolder);
    g_system->ExecScript(QStringLiteral("INSERT OR REPLACE INTO Powers (Pwr_No, Pwr_Name) VALUES (901, 'Н-30');"
                                        "INSERT OR REPLACE INTO Actions (Ac_No, Ac_Name) VALUES (901, 'Ремонт');"));
}

// The working database of `bridges` bridges in a folder of its own; the kilometres spread over the same range
// whatever the count, so that the query finds the same share.
void MakeDatabase(int bridges)
{
    const QString folder = g_dir->filePath(QString::number(bridges));
    QDir().mkpath(folder);
    g_db = std::make_unique<TDatabase>(Alias, QStringLiteral("velmarod.sqlite"));
    CreateDatabaseFile(g_db->FilePathIn(folder), ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")),
                       TExistingTarget::Refuse);
    g_db->Open(folder);
    g_db->ExecScript(QStringLiteral("INSERT INTO Region (Reg_No, Reg_Name) VALUES (1, 'Северный'), (2, 'Южный');"
                                    "INSERT INTO BrdQry (Qry_No, Name) VALUES (3, 'Мосты через реки');"
                                    "INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Object, Lst_Name) "
                                    "VALUES (5, 1, 3, 'Найденные');"));
    const QString names[] = {
        QStringLiteral("Мост через реку Москва %1"),
        QStringLiteral("Путепровод над дорогой %1"),
        QStringLiteral("Московский путепровод %1"),
        QStringLiteral("мост через овраг %1"),
        QStringLiteral("Эстакада %1"),
        QStringLiteral("Труба под насыпью %1"),
        QStringLiteral("МОСКВОРЕЦКИЙ МОСТ %1"),
    };
    const double kilometre = 0.0137 * (double(Bridges) / double(bridges));
    g_db->StartTransaction();
    for (int way = 1; way <= 100; ++way)
        g_db->ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Code, Way_Name) VALUES (?, ?, ?)"),
                      {way, QStringLiteral("М-%1").arg(way), QStringLiteral("Дорога %1").arg(way)});
    for (int i = 1; i <= bridges; ++i) {
        g_db->ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No, Brd_WayNo) VALUES (?, ?)"), {i, i % 100 + 1});
        g_db->ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name, Cm_BuildingYear,"
                                     " Cm_Region, Cm_ProjectLoads, Cm_BridgeLength) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {i, (i * 7919 % bridges) * kilometre, names[i % 7].arg(i), 1900 + i * 31 % 120, i % 3,
                       i % 2 ? 901 : -1, 6.0 + i % 90});
        if (i % 5 != 0)
            g_db->ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge, St_Estimation, St_Damage, St_ActionNo)"
                                         " VALUES (?, ?, ?, ?)"),
                          {i, QString::number(1 + i % 5), i % 60, i % 4 ? 901 : -1});
    }
    g_db->Commit();
}

// The statement of the query run for the lines: each line's condition on the general data page, the page
// put into the run's own text over every bridge.
QString QueryByFormSql()
{
    TConditionParser parser;
    QStringList conditions;
    for (const TLine &line : Lines) {
        const QString field = QString::fromLatin1(line.Field);
        parser.SetConditionField(field);
        if (!parser.ParseCondition(line.Kind, QString::fromUtf8(line.Condition)) || !parser.ValidateCondition())
            qFatal("the condition of %s is refused: %s", line.Field, qPrintable(parser.ErrorText()));
        conditions << parser.GetConditionSql(field);
    }
    TPageSql page;
    page.TableName = QStringLiteral("Common");
    page.Where = conditions.join(QStringLiteral(" AND\r\n"));
    TQueryRunPieces pieces;
    AddPageConditions(pieces, page, QStringLiteral("Общие"), false);
    return BuildQueryRunText(ListNo, TQueryScope{}, pieces, false, QString());
}

// The statement stepped with its columns read, its parameters (if any) the query's number; the numbers of the
// bridges found, in their order (the first column, or `numberColumn`).
QList<qint32> StepRows(const QByteArray &sql, int numberColumn = 1)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(g_db->Handle(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(g_db->Handle()));
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i)
        sqlite3_bind_int(stmt, i, QueryNo);
    const int columns = sqlite3_column_count(stmt);
    QList<qint32> found;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        found << sqlite3_column_int(stmt, numberColumn);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
        }
    }
    sqlite3_finalize(stmt);
    return found;
}

// The rows the query finds, counted by SQLite itself.
void CountExpected(int bridges)
{
    g_expected = int(StepRows(QueryByFormSql().toUtf8()).size());
    // A query that finds almost nothing or almost everything would measure something else.
    if (g_expected < bridges / 20 || g_expected > bridges / 2)
        qFatal("the conditions found %d of %d bridges", g_expected, bridges);
}

int ListItems()
{
    return g_db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {ListNo}).toInt();
}

// The user's query and its "Сохранить"; the failure, or nothing.
const char *QueryAndSave(benchmark::State *state)
{
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SetSQL(QueryByFormSql().split(u'\n'));
    query.Open();
    if (query.RecordCount() != g_expected)
        return "the query by form found other rows than SQLite";
    // "Сохранить": the numbers as the query run gathers them, then stored in place of the list's.
    QList<qint32> bridges;
    QSet<qint32> seen;
    const TField *number = query.FieldByName(QStringLiteral("Brd_No"));
    const int rows = query.DisplayRowCount();
    bridges.reserve(rows);
    seen.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QVariant value = query.RowValue(row, number);
        if (!value.isNull() && !seen.contains(value.toInt())) {
            seen.insert(value.toInt());
            bridges << value.toInt();
        }
    }
    query.Close();
    SaveFoundBridges(g_db.get(), ListNo, bridges, true);
    // The window shows the query's list as it now stands.
    TQuery result;
    result.SetDatabaseName(Alias);
    result.SetSQL(QueryResultSql());
    result.ParamByName(QStringLiteral("Query"))->SetAsInteger(QueryNo);
    result.Open();
    const int shown = result.RecordCount();
    if (state)
        state->PauseTiming();
    const bool saved = ListItems() == g_expected && shown == g_expected;
    if (state)
        state->ResumeTiming();
    return saved ? nullptr : "the save stored other bridges";
}

// The query's list as the window reads it again, through the C API.
QByteArray QueryResultText()
{
    return QueryResultSql().join(u'\n').replace(QStringLiteral(":Query"), QStringLiteral("?")).toUtf8();
}

void BM_QueryByForm(benchmark::State &state)
{
    ResetSqliteMemoryPeak();
    for (auto _ : state) {
        if (const char *failure = QueryAndSave(&state)) {
            state.SkipWithError(failure);
            return;
        }
    }
    state.counters["sqlite_mb"] = SqliteMemoryPeakMb();
}

void BM_CApiQuery(benchmark::State &state)
{
    const QByteArray sql = QueryByFormSql().toUtf8();
    const QByteArray result = QueryResultText();
    sqlite3 *db = g_db->Handle();
    for (auto _ : state) {
        const QList<qint32> found = StepRows(sql);
        if (found.size() != g_expected) {
            state.SkipWithError("the statement found other rows");
            return;
        }
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *clear = nullptr;
        sqlite3_prepare_v2(db, "DELETE FROM BrdLItem WHERE List = ?", -1, &clear, nullptr);
        sqlite3_bind_int(clear, 1, ListNo);
        sqlite3_step(clear);
        sqlite3_finalize(clear);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO BrdLItem (List, Bridge) VALUES (?, ?)", -1, &insert, nullptr);
        for (qint32 bridge : found) {
            sqlite3_bind_int(insert, 1, ListNo);
            sqlite3_bind_int(insert, 2, bridge);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const QList<qint32> shown = StepRows(result, 0);
        state.PauseTiming();
        const bool saved = ListItems() == g_expected && shown.size() == g_expected;
        state.ResumeTiming();
        if (!saved) {
            state.SkipWithError("the statements stored other bridges");
            return;
        }
    }
}

BENCHMARK(BM_QueryByForm)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiQuery)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The README's growth table: the user's wait for the query and its save, printed as `time qbf BRIDGES SECONDS s`, on
// databases of 1 000 and 10 000 bridges made as the 50 000 one (the median of five passes), then on the 50 000 one.
void PrintTimes(double seconds50k)
{
    for (const int bridges : {1000, 10000}) {
        g_db.reset();
        MakeDatabase(bridges);
        CountExpected(bridges);
        std::vector<double> seconds;
        for (int pass = 0; pass < 5; ++pass) {
            QElapsedTimer timer;
            timer.start();
            if (const char *failure = QueryAndSave(nullptr))
                qFatal("%s", failure);
            seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("time qbf %d %.3f s\n", bridges, seconds[2]);
    }
    std::printf("time qbf %d %.3f s\n", g_bridges, seconds50k);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const int other = qEnvironmentVariableIntValue("VELMAROD_BENCH_BRIDGES"); other > 0)
        g_bridges = other;
    MakeSystemDatabase();
    MakeDatabase(g_bridges);
    CountExpected(g_bridges);

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio qbf %.2f\n", reporter.Ratio("BM_QueryByForm", "BM_CApiQuery"));
    PrintTimes(reporter.Medians["BM_QueryByForm"] / 1000.0);
    g_db.reset();
    g_system.reset();
    g_dir.reset();
    return 0;
}
