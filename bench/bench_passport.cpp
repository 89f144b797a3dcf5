// Opening the passport of a bridge from its road's bridge list: the program
// runs in this process on a copy of the demonstration database, stands on the
// road's "Мосты" node, puts the grid on a bridge and goes down as Enter does,
// until the passport is shown and every one of its pages is laid out. The
// same on a copy with one more road of 10 000 bridges, each a whole copy of a
// demonstration bridge with every row that hangs on it. Baseline of `passport`:
// the same path on the demonstration database.
//
// `passport` times the user's whole path in a program just started (untimed):
// the first passport opened (the passport's pages built), the return to the
// road's list until its grid stands, a second passport and the return again.
// `passport_ms` is the demonstration's open of one more passport in a running
// program, the return untimed.
//
// Each run opens another bridge: the passport tables skip their range when
// they stand on the bridge already, so the same bridge would measure a
// shortcut a user moving along the list never gets.
//
// The pages are laid out by activating each in turn (unchecked, as no edit is
// pending): a page hidden in the tab widget gets neither its geometry nor its
// resize event before it is shown, so polishing it alone would leave its
// editor without its lines' geometry.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/startup.h"
#include "passport/navigator/level_codes.h"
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
#include <QFileInfo>
#include <QTemporaryDir>

#include "median_reporter.h"
#include "offscreen_messages.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int Bridges = 10000;

enum TFixture
{
    fxDemo,
    fx10000
};

struct THome
{
    QTemporaryDir Dir;
    QString Database;
    qint32 Way = -1;
};

std::unique_ptr<THome> g_homes[2];
std::unique_ptr<TVelmarodRun> g_run;
int g_runFixture = -1;
QStringList g_asked;

// A road of 10 000 bridges, each a whole copy of a demonstration bridge (general data, state, span structures
// with their additional data, supports, documents, defects, objects with their stored documents, wear), at
// kilometres of its own; its number.
qint32 AddLargeRoad(const QString &database)
{
    TDatabase db(QStringLiteral("PassportTemplate"), QFileInfo(database).fileName());
    db.Open(QFileInfo(database).absolutePath());
    const int bridges = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
    const int roads = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
    db.StartTransaction();
    AddScaleBridges(db, {bridges + Bridges, roads + 1, Bridges});
    db.Commit();
    const qint32 way = db.SelectValue(QStringLiteral("SELECT MAX(Way_No) FROM Way")).toInt();
    db.Close();
    return way;
}

// The demonstration road with the most bridges.
qint32 BusiestRoad(const QString &database)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT Brd_WayNo FROM Bridge GROUP BY Brd_WayNo ORDER BY COUNT(*) DESC LIMIT 1", -1, &stmt,
                       nullptr);
    const qint32 way = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return way;
}

void MakeHomes()
{
    for (int fixture : {fxDemo, fx10000}) {
        auto home = std::make_unique<THome>();
        const QString demo = MakeDemoHome(home->Dir.path());
        if (demo.isEmpty())
            qFatal("no demonstration home");
        home->Database = QDir(demo).filePath(QStringLiteral("velmarod.sqlite"));
        home->Way = fixture == fxDemo ? BusiestRoad(home->Database) : AddLargeRoad(home->Database);
        g_homes[fixture] = std::move(home);
    }
}

TFormBridge *BridgeForm(TFormMain *main)
{
    return static_cast<TFormBridge *>(main->ObjectForm(TObjectFormKind::Bridge));
}

quint8 CurrentLevelCode(TFormMain *main)
{
    auto *level = qobject_cast<TPass_Any *>(main->GetCurrentLevel());
    return level ? quint8(level->LevelCode()) : quint8(lcNone);
}

// The program on the fixture's home, standing on its road's "Мосты"; the run of the other fixture ends first.
TFormMain *StartOn(int fixture, bool fresh = false)
{
    if (g_runFixture == fixture && g_run && !fresh)
        return g_run->Main();
    g_run.reset();
    g_runFixture = -1;
    qputenv("VELMAROD_HOME", QFile::encodeName(g_homes[fixture]->Dir.path()));
    ResetRegistryCache();
    auto run = std::make_unique<TVelmarodRun>();
    if (!run->Start())
        return nullptr;
    TFormMain *main = run->Main();
    QCoreApplication::processEvents();
    if (!main->GotoWay(g_homes[fixture]->Way))
        return nullptr;
    // The road, then its bridges folder.
    main->NextLevel();
    main->NextLevel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (CurrentLevelCode(main) != lcWayBridges || main->GetViewKind() != lcWayBridges)
        return nullptr;
    g_run = std::move(run);
    g_runFixture = fixture;
    return main;
}

// Every page shown once, so each has its geometry and its editor its resize; true when all stand laid out.
bool LayOutPages(TFormBridge *form)
{
    TMyPageControl *pages = form->PagesBridge;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!pages->isVisible() || pages->size().isEmpty())
        return false;
    const int opened = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
        if (i == opened)
            continue;
        pages->setCurrentIndex(i);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    for (int i = 0; i < pages->count(); ++i) {
        const QWidget *page = pages->widget(i);
        if (page->size().isEmpty() || page->testAttribute(Qt::WA_PendingResizeEvent))
            return false;
        // A page without rows hides its editor.
        if (const QWidget *editor = form->PageEditor(page->property("Tag").toInt());
            editor && editor->isVisibleTo(page)
            && (editor->size().isEmpty() || editor->testAttribute(Qt::WA_PendingResizeEvent)))
            return false;
    }
    return true;
}

void BM_OpenPassport(benchmark::State &state, int fixture)
{
    TFormMain *main = StartOn(fixture);
    if (!main) {
        state.SkipWithError("the road's bridges were not reached");
        return;
    }
    TFormBridge *form = BridgeForm(main);
    TQuery *grid = form->QueryBridge;
    const int rows = grid->RecordCount();
    if (rows < 2) {
        state.SkipWithError("the road has too few bridges");
        return;
    }
    g_asked.clear();
    // A stride prime to any road length here walks the whole list before a bridge comes again.
    static int step = 0;
    for (auto _ : state) {
        grid->SetRecNo(1 + int((qint64(++step) * 7919) % rows));
        QElapsedTimer timer;
        timer.start();
        main->NextLevel();
        const bool laidOut = CurrentLevelCode(main) == lcBridge && main->GetViewKind() == lcBridge && LayOutPages(form);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!laidOut || !g_asked.isEmpty()) {
            static std::string message;
            message = g_asked.isEmpty() ? std::string("the passport was not laid out") : g_asked.first().toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        // Back up, untimed, on the page a passport opens with.
        form->PagesBridge->setCurrentIndex(0);
        main->PrevLevel();
        if (CurrentLevelCode(main) != lcWayBridges) {
            state.SkipWithError("the way up did not reach the road's bridges");
            return;
        }
    }
    state.counters["rows"] = rows;
}

// Back from the passport to the road's list, until its grid stands.
bool ReturnToList(TFormMain *main, TFormBridge *form)
{
    main->PrevLevel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return CurrentLevelCode(main) == lcWayBridges && form->DBGridBridge->isVisible();
}

void BM_PassportPath(benchmark::State &state, int fixture)
{
    static int step = 0;
    int rows = 0;
    g_asked.clear();
    for (auto _ : state) {
        state.PauseTiming();
        TFormMain *main = StartOn(fixture, true);
        TFormBridge *form = main ? BridgeForm(main) : nullptr;
        rows = form ? form->QueryBridge->RecordCount() : 0;
        state.ResumeTiming();
        if (rows < 2) {
            state.SkipWithError("the road's bridges were not reached");
            return;
        }
        bool done = true;
        for (int pass = 0; pass < 2 && done; ++pass) {
            form->QueryBridge->SetRecNo(1 + int((qint64(++step) * 7919) % rows));
            main->NextLevel();
            done = CurrentLevelCode(main) == lcBridge && main->GetViewKind() == lcBridge && LayOutPages(form);
            form->PagesBridge->setCurrentIndex(0);
            done = done && ReturnToList(main, form);
        }
        if (!done || !g_asked.isEmpty()) {
            static std::string message;
            message = g_asked.isEmpty() ? std::string("the passport and the way back were not laid out")
                                        : g_asked.first().toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
    }
    state.counters["rows"] = rows;
    state.counters["sqlite_mb"] = SqliteMemoryPeakMb();
}

BENCHMARK_CAPTURE(BM_PassportPath, demo, fxDemo)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PassportPath, bridges10000, fx10000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenPassport, demo, fxDemo)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenPassport, bridges10000, fx10000)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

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
    MakeHomes();

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    g_run.reset();
    std::printf("passport_ms %.1f\n", reporter.Medians["BM_OpenPassport/demo"]);
    std::printf("ratio passport %.2f\n", reporter.Ratio("BM_PassportPath/bridges10000", "BM_PassportPath/demo"));
    SetMessageBoxAnswerer({});
    return 0;
}
