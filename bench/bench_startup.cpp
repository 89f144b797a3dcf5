// The start of Velmarod on the demonstration database against a Qt main window
// with one menu title (the font set-up every window with text pays), and on the
// 50 000-bridge database with a stored position (a bridge's passport under
// "Все мосты") against the fresh start on that database: each program is started
// as a process and timed until its event loop answers on the instance socket,
// which it does only once its window is shown (and its stored position is restored).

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
#include <QtEndian>

#include "median_reporter.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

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
BENCHMARK(BM_BareWindowStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextWindowStart)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir demoHome;
    QTemporaryDir scaleHome;
    QTemporaryDir positionHome;
    g_homes[0] = &demoHome;
    g_homes[1] = &scaleHome;
    g_homes[2] = &positionHome;
    qputenv("TMPDIR", QFile::encodeName(demoHome.path()));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    std::printf("ratio startup50k %.2f\n", reporter.Ratio("BM_VelmarodStart50kPosition", "BM_VelmarodStart50k"));
    std::printf("the fresh start on 50 000 bridges takes %.2f times the start on the demonstration\n",
                reporter.Ratio("BM_VelmarodStart50k", "BM_VelmarodStart"));
    std::printf("the start takes %.2f times the bare window without text; a window with one menu title %.2f\n",
                reporter.Ratio("BM_VelmarodStart", "BM_BareWindowStart"),
                reporter.Ratio("BM_TextWindowStart", "BM_BareWindowStart"));
    return 0;
}
