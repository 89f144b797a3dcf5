// A query by form over 50 000 bridges as the query run makes it: the condition texts of three lines (a name
// pattern with an alternative, a kilometre range, a building year) parsed, checked and written as SQL, and
// the query opened through the dataset layer with all its rows read. Against the same statement prepared
// and stepped through the SQLite C API on the same connection, its columns read.

#include "passport/query/compares.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int Bridges = 50000;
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
std::unique_ptr<TDatabase> g_db;
int g_expected = -1; // the rows the query finds, counted by SQLite itself

void MakeDatabase()
{
    g_dir = std::make_unique<QTemporaryDir>();
    g_db = std::make_unique<TDatabase>(Alias, QStringLiteral("velmarod.sqlite"));
    g_db->Open(g_dir->path(), true);
    QFile schema(QStringLiteral(VELMAROD_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("no schema");
    g_db->ExecScript(QString::fromUtf8(schema.readAll()));
    const QString names[] = {
        QStringLiteral("Мост через реку Москва %1"),
        QStringLiteral("Путепровод над дорогой %1"),
        QStringLiteral("Московский путепровод %1"),
        QStringLiteral("мост через овраг %1"),
        QStringLiteral("Эстакада %1"),
        QStringLiteral("Труба под насыпью %1"),
        QStringLiteral("МОСКВОРЕЦКИЙ МОСТ %1"),
    };
    g_db->StartTransaction();
    for (int i = 1; i <= Bridges; ++i) {
        g_db->ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No, Brd_WayNo) VALUES (?, ?)"), {i, i % 100 + 1});
        g_db->ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name, Cm_BuildingYear)"
                                     " VALUES (?, ?, ?, ?)"),
                      {i, (i * 7919 % Bridges) * 0.0137, names[i % 7].arg(i), 1900 + i * 31 % 120});
    }
    g_db->Commit();
}

// The statement of the query run for the lines: the joins, then each line's condition.
QString QueryByFormSql()
{
    TConditionParser parser;
    QString sql = QStringLiteral("SELECT Brd_No, Cm_Name, Cm_Kilometer, Cm_BuildingYear FROM Bridge, Common"
                                 " WHERE (Cm_Bridge = Brd_No)");
    for (const TLine &line : Lines) {
        const QString field = QString::fromLatin1(line.Field);
        parser.SetConditionField(field);
        if (!parser.ParseCondition(line.Kind, QString::fromUtf8(line.Condition)) || !parser.ValidateCondition())
            qFatal("the condition of %s is refused: %s", line.Field, qPrintable(parser.ErrorText()));
        sql += QStringLiteral(" AND ") + parser.GetConditionSql(field);
    }
    return sql + QStringLiteral(" ORDER BY Brd_No");
}

int StepRows(const QByteArray &sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(g_db->Handle(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(g_db->Handle()));
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
        benchmark::DoNotOptimize(sqlite3_column_double(stmt, 2));
        benchmark::DoNotOptimize(sqlite3_column_int(stmt, 3));
    }
    sqlite3_finalize(stmt);
    return rows;
}

void BM_QueryByForm(benchmark::State &state)
{
    for (auto _ : state) {
        TQuery query;
        query.SetDatabaseName(Alias);
        query.SQL() << QueryByFormSql();
        query.Open();
        const int rows = query.RecordCount();
        if (rows != g_expected) {
            state.SkipWithError("the query by form found other rows than SQLite");
            return;
        }
    }
}

void BM_CApiQuery(benchmark::State &state)
{
    const QByteArray sql = QueryByFormSql().toUtf8();
    for (auto _ : state)
        if (StepRows(sql) != g_expected) {
            state.SkipWithError("the statement found other rows");
            return;
        }
}

BENCHMARK(BM_QueryByForm)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiQuery)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MakeDatabase();
    g_expected = StepRows(QueryByFormSql().toUtf8());
    // A query that finds almost nothing or almost everything would measure something else.
    if (g_expected < Bridges / 20 || g_expected > Bridges / 2)
        qFatal("the conditions found %d of %d bridges", g_expected, Bridges);

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio qbf %.2f\n", reporter.Ratio("BM_QueryByForm", "BM_CApiQuery"));
    g_db.reset();
    g_dir.reset();
    return 0;
}
