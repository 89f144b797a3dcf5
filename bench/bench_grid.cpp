// Marking rows of the data grid against opening the table it shows: a table of
// 200 000 rows and 30 columns, opened through TTable, and on the open grid over
// it Ctrl+A, inverting the marks and a Shift+click range from the first row to
// the last.

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

// The tables reach g_db by this name alone, so both sides must use the same one.
const QString Alias = QStringLiteral("Velmarod");
constexpr int Rows = 200000;
constexpr int Columns = 30;

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<TDatabase> g_db;

// Column 0 is the key; the others cycle through integers, doubles and texts.
int KindOf(int column)
{
    // Column 1 is a double, 2 a text, 3 an integer, and so on. The types array and the switch in
    // MakeDatabase both rely on this order.
    return column % 3;
}

// Values come from row and column numbers, not from a random source, so each run measures the same
// data.
void MakeDatabase()
{
    g_dir = std::make_unique<QTemporaryDir>();
    g_db = std::make_unique<TDatabase>(Alias, QStringLiteral("velmarod.sqlite"));
    g_db->Open(g_dir->path(), true);
    QString create = QStringLiteral("CREATE TABLE Data (No INTEGER PRIMARY KEY");
    QString insert = QStringLiteral("INSERT INTO Data VALUES (?");
    static const char *const types[] = {"INTEGER", "DOUBLE", "VARCHAR(40)"};
    for (int c = 1; c < Columns; ++c) {
        create += QStringLiteral(", C%1 %2").arg(c).arg(QLatin1String(types[KindOf(c)]));
        insert += QStringLiteral(", ?");
    }
    g_db->ExecScript(create + u')');
    const QByteArray sql = (insert + u')').toUtf8();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(g_db->Handle(), sql.constData(), -1, &stmt, nullptr);
    const QByteArray letters = QByteArrayLiteral("abcdefghijklmnopqrstuvwxyz0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // One transaction holds all the inserts; otherwise SQLite would commit each of the 200 000
    // rows separately.
    g_db->StartTransaction();
    for (int i = 1; i <= Rows; ++i) {
        sqlite3_bind_int64(stmt, 1, i);
        for (int c = 1; c < Columns; ++c) {
            // About one value in 13 is null: row 1 has it in C12, since 1 + 12 = 13. Parameters
            // count from 1 and the key takes the first, so column c binds at c + 1.
            if ((i + c) % 13 == 0) {
                sqlite3_bind_null(stmt, c + 1);
                continue;
            }
            switch (KindOf(c)) {
            case 0:
                sqlite3_bind_int64(stmt, c + 1, (i * 31 + c) % 100000);
                break;
            case 1:
                sqlite3_bind_double(stmt, c + 1, i * 0.125 + c);
                break;
            default: {
                // Lengths run from 10 to 40, within VARCHAR(40). Row 1, column 2 gets 10 + 9 = 19
                // characters, starting "bdf" because the column number is the step through the
                // letters.
                const int length = 10 + (i * 7 + c) % 31;
                QByteArray text(length, ' ');
                for (int k = 0; k < length; ++k)
                    text[k] = letters[(i + c * k) % letters.size()];
                // SQLite must copy the bytes, as the array is gone before the statement is
                // stepped.
                sqlite3_bind_text(stmt, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        sqlite3_step(stmt);
        // A reset keeps the old bindings, which is why nulls are bound explicitly above.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    g_db->Commit();
}

void OpenTable(TTable &table)
{
    table.SetDatabaseName(Alias);
    table.SetTableName(QStringLiteral("Data"));
    table.Open();
}

void BM_TableOpen(benchmark::State &state)
{
    for (auto _ : state) {
        // A new table for each pass, so its destruction is timed along with the opening.
        TTable table;
        OpenTable(table);
        benchmark::DoNotOptimize(table.RecordCount());
    }
}

void BM_GridMarks(benchmark::State &state)
{
    TTable table;
    OpenTable(table);
    // Declared between table and grid so that destruction runs grid, source, table, and nothing
    // outlives what it points to.
    TDataSource source;
    source.SetDataSet(&table);
    TDBGridEh grid;
    grid.SetMultiSelect(true);
    grid.SetDataSource(&source);
    grid.AddColumnsFromFields();
    grid.resize(800, 600);
    grid.show();
    // Clicks the middle of a cell in viewport coordinates, so the row has to be scrolled into view
    // first.
    const auto clickRow = [&grid](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, grid.CellRect(row, 1).center());
    };
    for (auto _ : state) {
        // Drops the full range left by the previous pass, so that each pass starts alike.
        grid.ClearMarks();
        QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        // After Ctrl+A this takes the marks from all rows to none, and the range below then marks
        // them all again.
        grid.InvertMarks();
        table.First();
        clickRow(0, Qt::NoModifier);
        table.Last();
        // Rows count from 0, so the last is 199 999. Shift extends the range from row 0, clicked
        // just before.
        clickRow(table.RecordCount() - 1, Qt::ShiftModifier);
        benchmark::DoNotOptimize(grid.MarkedCount());
    }
    // Checked after the loop, outside the timing, so it sees the marks of the last pass.
    if (grid.MarkedCount() != Rows)
        state.SkipWithError("the range did not mark every row");
}

BENCHMARK(BM_TableOpen)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMarks)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform already set in the environment is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MakeDatabase();

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio marks200k %.3f\n", reporter.Ratio("BM_GridMarks", "BM_TableOpen"));
    // The database closes before its folder is removed.
    g_db.reset();
    g_dir.reset();
    return 0;
}
