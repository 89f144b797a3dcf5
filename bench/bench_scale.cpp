// The program on the 50 000-bridge database (built by `make bench`), run in this
// process: opening the "Все мосты" level (list 0, every bridge of the database)
// from the lists, until its grid stands laid out, against the plain join of the
// level's columns stepped through the SQLite C API on the same connection. Each
// pass opens the level's query anew, as the first visit does.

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

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "median_reporter.h"
#include "offscreen_messages.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<TVelmarodRun> g_run;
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

// The program on the large database, standing on "Мосты" / "Списки" with the list of all bridges current.
bool Start()
{
    g_home = std::make_unique<QTemporaryDir>();
    qputenv("VELMAROD_HOME", QFile::encodeName(g_home->path()));
    ResetRegistryCache();
    QDir(g_home->path()).mkpath(QStringLiteral("FormDB"));
    TVelmarodConfig *config = CreateConfig();
    config->SetFolderSystemDB(BuildPath("SystemDB"));
    config->SetFolderFormDB(QDir(g_home->path()).filePath(QStringLiteral("FormDB")));
    config->SetFolderDatabase(BuildPath("Scale50k"));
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

void BM_AllBridgesLevel(benchmark::State &state)
{
    if (!g_run) {
        state.SkipWithError("the lists of the 50 000-bridge database were not reached (make bench builds it)");
        return;
    }
    TFormMain *main = g_run->Main();
    TFormBridge *form = BridgeForm();
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        main->NextLevel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const bool shown = CurrentLevelCode() == lcList && form->DBGridListBridges->isVisible();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        rows = form->QueryListBridges->RecordCount();
        if (!shown || !g_asked.isEmpty() || rows < 50000) {
            static std::string message;
            message = g_asked.isEmpty() ? std::string("the level of all bridges was not shown")
                                        : g_asked.first().toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        // Back up, untimed; the next visit reads the level again.
        main->PrevLevel();
        form->QueryListBridges->Close();
        if (CurrentLevelCode() != lcLists || !form->QueryBrdLst->Locate(QStringLiteral("Lst_No"), 0)) {
            state.SkipWithError("the way up did not reach the lists");
            return;
        }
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
    if (!QFile::exists(BuildPath("Scale50k/velmarod.sqlite")) || !Start())
        g_run.reset();

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    g_run.reset();
    std::printf("ratio allbridges50k %.2f\n", reporter.Ratio("BM_AllBridgesLevel", "BM_CApiAllBridges"));
    SetMessageBoxAnswerer({});
    return 0;
}
