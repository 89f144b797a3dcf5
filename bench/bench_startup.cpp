// The start of Velmarod on the demonstration database against a Qt main window
// with one menu title (the font set-up every window with text pays), and on the
// 50 000-bridge database against the demonstration: each program is started as
// a process and timed until its event loop answers on the instance socket, which
// it does only once its window is shown.

#include "framework/settings/config.h"
#include "platform/base/app_title.h"
#include "platform/shell/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "median_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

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

// Settings homes that open the demonstration and the 50 000-bridge database; the started programs
// inherit the one set (and find the same instance socket as this process).
QTemporaryDir *g_homes[2] = {};

bool MakeHome(QTemporaryDir *home, const QString &database)
{
    QFile settings(home->filePath(QStringLiteral("HKEY_CURRENT_USER.reg")));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    settings.write("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velmarod\\2.0\\State]\n"
                   "\"FolderDatabase\"=\""
                   + database.toUtf8() + "\"\n");
    return true;
}

void UseHome(int home)
{
    qputenv("VELMAROD_HOME", QFile::encodeName(g_homes[home]->path()));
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

void BM_VelmarodStart50k(benchmark::State &state)
{
    if (!QFile::exists(QDir(ProgramPath("../Scale50k")).filePath(QStringLiteral("velmarod.sqlite")))) {
        state.SkipWithError("no 50 000-bridge database (make bench builds it)");
        return;
    }
    VelmarodStart(state, 1);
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
BENCHMARK(BM_BareWindowStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWindowStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir demoHome;
    QTemporaryDir scaleHome;
    g_homes[0] = &demoHome;
    g_homes[1] = &scaleHome;
    qputenv("TMPDIR", QFile::encodeName(demoHome.path()));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    if (!MakeHome(&demoHome, QDir(ProgramPath("../Demo")).absolutePath())
        || !MakeHome(&scaleHome, QDir(ProgramPath("../Scale50k")).absolutePath()))
        return 1;
    UseHome(0);

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("ratio startup %.2f\n", reporter.Ratio("BM_VelmarodStart", "BM_TextWindowStart"));
    std::printf("ratio startup50k %.2f\n", reporter.Ratio("BM_VelmarodStart50k", "BM_VelmarodStart"));
    std::printf("the start takes %.2f times the bare window without text; a window with one menu title %.2f\n",
                reporter.Ratio("BM_VelmarodStart", "BM_BareWindowStart"),
                reporter.Ratio("BM_TextWindowStart", "BM_BareWindowStart"));
    return 0;
}
