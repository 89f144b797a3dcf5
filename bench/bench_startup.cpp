// The start of Velmarod on the demonstration database against a Qt main window
// with one menu title (the font set-up every window with text pays), and on the
// 50 000-bridge database with a stored position (a bridge's passport under
// "Все мосты") against the fresh start on that database: each program is started
// as a process and timed until its event loop answers on the instance socket,
// which it does only once its window is shown (and its stored position is restored).
// The start on a stored position leaves the list of "Все мосты" unread until the
// user goes back to it, so `startup50k` times that start with the first return to
// the list (Backspace) against a fresh start followed by opening "Все мосты" from
// the lists: each a process of this program started again with `--to-list` or
// `--open-list`, timed until it says the list's grid stands.

#include "app/object_forms_list.h"
#include "framework/controls/my_tree_view.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/startup.h"
#include "passport/navigator/level_codes.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/app_title.h"
#include "platform/db/dataset.h"
#include "platform/shell/single_instance.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include "median_reporter.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

QString ProgramPath(const char *relative)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QString::fromLatin1(relative));
}

// Starts the program and waits until it answers as the running copy; then ends it.
bool StartUntilReady(const QString &program, const QString &className, const QString &caption,
                     const QStringList &arguments = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return false;
    QElapsedTimer waited;
    waited.start();
    bool ready = false;
    while (!ready && waited.elapsed() < 30000 && process.state() == QProcess::Running) {
        ready = ActivateAppWindow(className, caption, 2000);
        if (!ready)
            QThread::usleep(500);
    }
    process.kill();
    process.waitForFinished(10000);
    return ready;
}

// Settings homes that open the demonstration, the 50 000-bridge database, and that database with a stored
// position; the started programs inherit the one set (and find the same instance socket as this process).
QTemporaryDir *g_homes[3] = {};

bool MakeHome(QTemporaryDir *home, const QString &database, const QByteArray &position = {})
{
    QFile settings(home->filePath(QStringLiteral("HKEY_CURRENT_USER.reg")));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velmarod\\2.0\\State]\n"
                      "\"FolderDatabase\"=\""
                      + database.toUtf8() + "\"\n";
    if (!position.isEmpty()) {
        QByteArray hex;
        for (char byte : position)
            hex += (hex.isEmpty() ? "" : ",") + QByteArray::number(quint8(byte), 16).rightJustified(2, '0');
        text += "\"CurObjectInfoVariant\"=hex:" + hex + "\n";
    }
    settings.write(text);
    return true;
}

// The position the program stores for the passport of a bridge in the middle of "Все мосты": the bridges
// folder (2), its lists (2), the list of all bridges (0), the bridge; no object row, the first page.
QByteArray AllBridgesPassportPosition(const QString &database)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT Brd_No FROM Bridge ORDER BY Brd_No LIMIT 1 OFFSET (SELECT COUNT(*) / 2 FROM Bridge)",
                       -1, &stmt, nullptr);
    const qint32 bridge = stmt && sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    const qint32 words[9] = {4, 2, 2, 0, bridge, -1, 0, 0, 0};
    QByteArray bytes(sizeof(words), '\0');
    for (int i = 0; i < 9; ++i)
        qToLittleEndian<qint32>(words[i], bytes.data() + 4 * i);
    return bytes;
}

void UseHome(int home)
{
    qputenv("VELMAROD_HOME", QFile::encodeName(g_homes[home]->path()));
}

// The child's side: the program run in this process on the settings home, then either the way back from the
// restored passport to its list (`--to-list`) or, from the fresh start, "Мосты" / "Списки" and the list of all
// bridges opened (`--open-list`); "ready" is printed once the list's grid stands with every bridge.
int ListChild(const char *kind)
{
    ConfigureHeap(); // as the program does before anything else
    int argc = 1;
    char name[] = "bench_startup";
    char *argv[] = {name, nullptr};
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    QStringList asked;
    SetMessageBoxAnswerer([&asked](const QString &text, const QString &, unsigned) {
        asked << text;
        return IDOK;
    });
    RegisterVelmarodObjectForms();
    TVelmarodRun run;
    if (!run.Start())
        return 1;
    QCoreApplication::processEvents();
    TFormMain *main = run.Main();
    auto *form = static_cast<TFormBridge *>(main->ObjectForm(TObjectFormKind::Bridge));
    auto level = [main] {
        auto *current = qobject_cast<TPass_Any *>(main->GetCurrentLevel());
        return current ? current->LevelCode() : lcNone;
    };
    if (qstrcmp(kind, "--to-list") == 0) {
        if (level() != lcBridge)
            return 2;
        main->PrevLevel();
    } else {
        main->Tree->setCurrentItem(FindSubNode(main->Tree, 2, 2));
        main->ApplyPendingChange();
        if (level() != lcLists || !form->QueryBrdLst->Locate(QStringLiteral("Lst_No"), 0))
            return 2;
        main->NextLevel();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (level() != lcList || !form->DBGridListBridges->isVisible() || form->QueryListBridges->RecordCount() < 50000
        || !asked.isEmpty())
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    // The run's windows and connections are left to the exit: the pass is over.
    std::_Exit(0);
}

// A child started on the settings home and timed until it prints "ready".
bool ListChildUntilReady(const char *kind)
{
    QProcess process;
    QStringList arguments{QLatin1String(kind)};
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForStarted(10000))
        return false;
    while (process.state() == QProcess::Running && !process.canReadLine() && timer.elapsed() < 120000)
        process.waitForReadyRead(100);
    const bool ready = process.canReadLine() && process.readLine().trimmed() == "ready";
    process.waitForFinished(10000);
    return ready;
}

void VelmarodStart(benchmark::State &state, int home)
{
    UseHome(home);
    for (auto _ : state)
        if (!StartUntilReady(ProgramPath("../app/Velmarod"), QStringLiteral("TFormMain"), SApplicationTitle()))
            state.SkipWithError("Velmarod did not start");
}

void BM_VelmarodStart(benchmark::State &state)
{
    VelmarodStart(state, 0);
}

bool HasScaleDatabase(benchmark::State &state)
{
    if (QFile::exists(QDir(ProgramPath("../Scale50k")).filePath(QStringLiteral("velmarod.sqlite"))))
        return true;
    state.SkipWithError("no 50 000-bridge database (make bench builds it)");
    return false;
}

void BM_VelmarodStart50k(benchmark::State &state)
{
    if (HasScaleDatabase(state))
        VelmarodStart(state, 1);
}

void BM_VelmarodStart50kPosition(benchmark::State &state)
{
    if (HasScaleDatabase(state))
        VelmarodStart(state, 2);
}

// The start on the stored position and the first return to the list, against the fresh start and the list
// opened; each pass is timed from the process's start until the list's grid stands.
void ListPasses(benchmark::State &state, int home, const char *kind)
{
    if (!HasScaleDatabase(state))
        return;
    UseHome(home);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!ListChildUntilReady(kind)) {
            state.SkipWithError("the list of all bridges did not stand");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    UseHome(0);
}

void BM_PositionStartToList50k(benchmark::State &state)
{
    ListPasses(state, 2, "--to-list");
}

void BM_FreshStartOpenList50k(benchmark::State &state)
{
    ListPasses(state, 1, "--open-list");
}

void BM_BareWindowStart(benchmark::State &state)
{
    for (auto _ : state)
        if (!StartUntilReady(ProgramPath("bench_bare_window"), QStringLiteral("TBareWindow"),
                             QStringLiteral("Bare window")))
            state.SkipWithError("the bare window did not start");
}

// The bare window with one menu title: the baseline of the goal; over the bare window it
// shows the share of the start that any window with text pays for the font set-up.
void BM_TextWindowStart(benchmark::State &state)
{
    for (auto _ : state)
        if (!StartUntilReady(ProgramPath("bench_bare_window"), QStringLiteral("TBareWindow"),
                             QStringLiteral("Bare window"), {QStringLiteral("--menu")}))
            state.SkipWithError("the bare window with a menu did not start");
}

BENCHMARK(BM_VelmarodStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelmarodStart50k)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelmarodStart50kPosition)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionStartToList50k)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshStartOpenList50k)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWindowStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && (qstrcmp(argv[1], "--to-list") == 0 || qstrcmp(argv[1], "--open-list") == 0))
        return ListChild(argv[1]);
    QTemporaryDir demoHome;
    QTemporaryDir scaleHome;
    QTemporaryDir positionHome;
    g_homes[0] = &demoHome;
    g_homes[1] = &scaleHome;
    g_homes[2] = &positionHome;
    qputenv("TMPDIR", QFile::encodeName(demoHome.path()));
    QCoreApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    if (!MakeHome(&demoHome, QDir(ProgramPath("../Demo")).absolutePath())
        || !MakeHome(&scaleHome, QDir(ProgramPath("../Scale50k")).absolutePath())
        || !MakeHome(&positionHome, QDir(ProgramPath("../Scale50k")).absolutePath(),
                     AllBridgesPassportPosition(ProgramPath("../Scale50k/velmarod.sqlite"))))
        return 1;
    UseHome(0);

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("ratio startup %.2f\n", reporter.Ratio("BM_VelmarodStart", "BM_TextWindowStart"));
    std::printf("ratio startup50k %.2f\n", reporter.Ratio("BM_PositionStartToList50k", "BM_FreshStartOpenList50k"));
    std::printf("the start on the stored position takes %.2f times the fresh start, both until the window answers\n",
                reporter.Ratio("BM_VelmarodStart50kPosition", "BM_VelmarodStart50k"));
    std::printf("the fresh start on 50 000 bridges takes %.2f times the start on the demonstration\n",
                reporter.Ratio("BM_VelmarodStart50k", "BM_VelmarodStart"));
    std::printf("the start takes %.2f times the bare window without text; a window with one menu title %.2f\n",
                reporter.Ratio("BM_VelmarodStart", "BM_BareWindowStart"),
                reporter.Ratio("BM_TextWindowStart", "BM_BareWindowStart"));
    return 0;
}
