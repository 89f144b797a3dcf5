// The start of Velmarod on the demonstration database against a bare Qt main
// window: each program is started as a process and timed until its event loop
// answers on the instance socket, which it does only once its window is shown.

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

void BM_VelmarodStart(benchmark::State &state)
{
    for (auto _ : state)
        if (!StartUntilReady(ProgramPath("../app/Velmarod"), QStringLiteral("TFormMain"), SApplicationTitle()))
            state.SkipWithError("Velmarod did not start");
}

void BM_BareWindowStart(benchmark::State &state)
{
    for (auto _ : state)
        if (!StartUntilReady(ProgramPath("bench_bare_window"), QStringLiteral("TBareWindow"),
                             QStringLiteral("Bare window")))
            state.SkipWithError("the bare window did not start");
}

// The bare window with one menu title: no goal, it shows the share of the start that
// any window with text pays for the font set-up.
void BM_TextWindowStart(benchmark::State &state)
{
    for (auto _ : state)
        if (!StartUntilReady(ProgramPath("bench_bare_window"), QStringLiteral("TBareWindow"),
                             QStringLiteral("Bare window"), {QStringLiteral("--menu")}))
            state.SkipWithError("the bare window with a menu did not start");
}

BENCHMARK(BM_VelmarodStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWindowStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A settings home of its own that opens the demonstration database built beside the program;
    // the started programs inherit it (and find the same instance socket as this process).
    QTemporaryDir home;
    qputenv("VELMAROD_HOME", QFile::encodeName(home.path()));
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    const QString demo = QDir(ProgramPath("../Demo")).absolutePath();
    QFile settings(home.filePath(QStringLiteral("HKEY_CURRENT_USER.reg")));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velmarod\\2.0\\State]\n"
                   "\"FolderDatabase\"=\""
                   + demo.toUtf8() + "\"\n");
    settings.close();

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("ratio startup %.2f\n", reporter.Ratio("BM_VelmarodStart", "BM_BareWindowStart"));
    std::printf("a window with one menu title starts in %.2f times the bare window (the font set-up)\n",
                reporter.Ratio("BM_TextWindowStart", "BM_BareWindowStart"));
    return 0;
}
