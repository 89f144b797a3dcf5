// The program on the 50 000-bridge database (built by `make bench`), run in this
// process: opening the "Все мосты" level (list 0, every bridge of the database)
// from the lists, until its grid stands laid out, against the plain join of the
// level's columns stepped through the SQLite C API on the same connection. Each
// pass opens the level's query anew, as the first visit does. The level is timed besides on databases of 1 000 and
// 10 000 bridges, without a baseline, for the time lines `time allbridges BRIDGES SECONDS s`.

#include "app/object_forms_list.h"
#include "framework/controls/my_tree_view.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/level_codes.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/app_title.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "tools/common/scale_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "median_reporter.h"
#include "offscreen_messages.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<TVelmarodRun> g_run;
std::unique_ptr<QTemporaryDir> g_folders; // the smaller databases of the growth table
QStringList g_asked;

QString BuildPath(const char *relative)
{
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
        .absoluteFilePath(QLatin1String(relative));
}

TFormBridge *BridgeForm()
{
    return static_cast<TFormBridge *>(g_run->Main()->ObjectForm(TObjectFormKind::Bridge));
}

quint8 CurrentLevelCode()
{
    auto *level = qobject_cast<TPass_Any *>(g_run->Main()->GetCurrentLevel());
    return level ? quint8(level->LevelCode()) : quint8(lcNone);
}

// The program on the database of `folder`, standing on "Мосты" / "Списки" with the list of all bridges current.
bool Start(const QString &folder)
{
    g_home = std::make_unique<QTemporaryDir>();
    qputenv("VELMAROD_HOME", QFile::encodeName(g_home->path()));
    ResetRegistryCache();
    QDir(g_home->path()).mkpath(QStringLiteral("FormDB"));
    TVelmarodConfig *config = CreateConfig();
    config->SetFolderSystemDB(BuildPath("SystemDB"));
    config->SetFolderFormDB(QDir(g_home->path()).filePath(QStringLiteral("FormDB")));
    config->SetFolderDatabase(folder);
    config->Save();
    FreeConfig();
    ResetRegistryCache();
    g_run = std::make_unique<TVelmarodRun>();
    if (!g_run->Start())
        return false;
    TFormMain *main = g_run->Main();
    QCoreApplication::processEvents();
    if (!main->IsDatabaseOpen())
        return false;
    main->Tree->setCurrentItem(FindSubNode(main->Tree, 2, 2));
    main->ApplyPendingChange();
    if (CurrentLevelCode() != lcLists)
        return false;
    return BridgeForm()->QueryBrdLst->Locate(QStringLiteral("Lst_No"), 0);
}

// The level of all bridges opened from the lists until its grid stands, then the way back up, untimed; the seconds
// of the opening, or a negative number with the failure in `failure`.
double OpenAllBridges(int bridges, std::string &failure, int *rows = nullptr)
{
    TFormMain *main = g_run->Main();
    TFormBridge *form = BridgeForm();
    QElapsedTimer timer;
    timer.start();
    main->NextLevel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const bool shown = CurrentLevelCode() == lcList && form->DBGridListBridges->isVisible();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (rows)
        *rows = form->QueryListBridges->RecordCount();
    if (!shown || !g_asked.isEmpty() || form->QueryListBridges->RecordCount() < bridges) {
        failure =
            g_asked.isEmpty() ? std::string("the level of all bridges was not shown") : g_asked.first().toStdString();
        return -1;
    }
    // Back up, untimed; the next visit reads the level again.
    main->PrevLevel();
    form->QueryListBridges->Close();
    if (CurrentLevelCode() != lcLists || !form->QueryBrdLst->Locate(QStringLiteral("Lst_No"), 0)) {
        failure = "the way up did not reach the lists";
        return -1;
    }
    return seconds;
}

void BM_AllBridgesLevel(benchmark::State &state)
{
    if (!g_run) {
        state.SkipWithError("the lists of the 50 000-bridge database were not reached (make bench builds it)");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        static std::string failure;
        const double seconds = OpenAllBridges(50000, failure, &rows);
        if (seconds < 0) {
            state.SkipWithError(failure.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["rows"] = rows;
    state.counters["sqlite_mb"] = SqliteMemoryPeakMb();
}

// The level's statement without its list condition: the plain join of its columns in its order.
QByteArray PlainJoin()
{
    QStringList lines;
    for (const QString &line : std::as_const(*BridgeForm()->QueryListBridges).SQL())
        if (line != QLatin1String("WHERE") && !line.contains(QLatin1String(":List")))
            lines << line;
    return lines.join(u'\n').toUtf8();
}

void BM_CApiAllBridges(benchmark::State &state)
{
    if (!g_run) {
        state.SkipWithError("no program run");
        return;
    }
    sqlite3 *db = ModuleDatabase()->DbVelmarod()->Handle();
    const QByteArray sql = PlainJoin();
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return;
        }
        const int columns = sqlite3_column_count(stmt);
        rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
            }
        }
        sqlite3_finalize(stmt);
    }
    state.counters["rows"] = rows;
}

BENCHMARK(BM_AllBridgesLevel)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiAllBridges)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The README's growth table: the user's wait for the level, printed as `time allbridges BRIDGES SECONDS s`, on
// copies of the demonstration database with its bridges copied to 1 000 and to 10 000 as `dbbuild scale` does to
// 50 000 (a road per 500 bridges, one road of a fifth of them; the median of five visits), then on the 50 000 one.
void PrintTimes(double seconds50k)
{
    g_folders = std::make_unique<QTemporaryDir>();
    for (const int bridges : {1000, 10000}) {
        g_run.reset();
        const QString folder = g_folders->filePath(QString::number(bridges));
        QDir().mkpath(folder);
        const QDir demo(BuildPath("Demo"));
        for (const QString &name : demo.entryList(QDir::Files))
            QFile::copy(demo.filePath(name), QDir(folder).filePath(name));
        {
            TDatabase db(QStringLiteral("ScaleGrowth"), QStringLiteral("velmarod.sqlite"));
            db.Open(folder);
            const int roads = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
            db.StartTransaction();
            AddScaleBridges(db, {bridges, qMax(roads + 1, bridges / 500), bridges / 5});
            db.Commit();
            db.Close();
        }
        if (!Start(folder)) {
            std::fprintf(stderr, "the lists of %d bridges were not reached\n", bridges);
            return;
        }
        std::vector<double> seconds;
        for (int pass = 0; pass < 5; ++pass) {
            std::string failure;
            seconds.push_back(OpenAllBridges(bridges, failure));
            if (seconds.back() < 0) {
                std::fprintf(stderr, "%s\n", failure.c_str());
                return;
            }
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("time allbridges %d %.3f s\n", bridges, seconds[2]);
    }
    std::printf("time allbridges 50000 %.3f s\n", seconds50k);
}

} // namespace

int main(int argc, char **argv)
{
    UseQuietOffscreenPlatform();
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    SetMessageBoxAnswerer([](const QString &text, const QString &, unsigned) {
        g_asked << text;
        return IDOK;
    });
    RegisterVelmarodObjectForms();
    if (!QFile::exists(BuildPath("Scale50k/velmarod.sqlite")) || !Start(BuildPath("Scale50k")))
        g_run.reset();

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio allbridges50k %.2f\n", reporter.Ratio("BM_AllBridgesLevel", "BM_CApiAllBridges"));
    if (g_run)
        PrintTimes(reporter.Medians["BM_AllBridgesLevel"] / 1000.0);
    g_run.reset();
    g_folders.reset();
    SetMessageBoxAnswerer({});
    return 0;
}
