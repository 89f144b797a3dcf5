// The first look at "Все мосты" (list 0, every bridge of the database) on the 50 000-bridge database (built by
// `make bench`) and on one of 200 000 bridges made here the same way: the program started on the lists and the
// level opened until its grid stands, against the level's own statement stepped through the SQLite C API on a
// fresh connection with the program's settings. The user waits for the first open of a new process, with no
// row memory kept from an earlier read and SQLite's page cache empty, so every timed pass, the program's and
// the baseline's, runs in a child process of its own (this program started again with `--first-open` or
// `--first-step`), the baseline's just before the program's in each iteration, so both meet the machine's load
// alike; the database file itself stays in the system's cache, as after any earlier run. The level
// is timed besides on databases of 1 000 and 10 000 bridges, without a baseline, for the time lines
// `time allbridges BRIDGES SECONDS s`.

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
#include <QProcess>
#include <QTemporaryDir>

#include "median_reporter.h"
#include "offscreen_messages.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<TVelmarodRun> g_run;
std::unique_ptr<QTemporaryDir> g_folders; // the databases of 1 000, 10 000 and 200 000 bridges made here
QString g_folder200k;
QByteArray g_levelSql; // the level's statement, as the program's form holds it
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

// The level of all bridges opened from the lists until its grid stands; the seconds of the opening, or a
// negative number with the failure in `failure`.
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
    return seconds;
}

// The child's side of a pass: one first open, printed as `seconds S rows N`.
int FirstOpen(const QString &folder, int bridges)
{
    if (!Start(folder)) {
        std::fprintf(stderr, "the lists of %s were not reached\n", qPrintable(folder));
        return 1;
    }
    std::string failure;
    int rows = 0;
    const double seconds = OpenAllBridges(bridges, failure, &rows);
    if (seconds < 0) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    std::printf("seconds %.6f rows %d\n", seconds, rows);
    return 0;
}

// The baseline's child: the connections the program makes (the system database and the working one, which
// attaches it, each configured as the program's), and the level's statement for list 0 stepped, every column
// read by its declared kind (a column without one, by the kind of its first value, as the dataset does).
int FirstStep(const QString &folder, const QByteArray &sql)
{
    TDatabase system(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"));
    TDatabase work(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"));
    QElapsedTimer timer;
    double seconds = 0;
    int rows = 0;
    try {
        system.Open(BuildPath("SystemDB"));
        work.Open(folder);
        sqlite3 *db = work.Handle();
        timer.start();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
        sqlite3_bind_int(stmt, sqlite3_bind_parameter_index(stmt, ":List"), 0);
        const int columns = sqlite3_column_count(stmt);
        std::vector<int> kinds(std::size_t(columns), SQLITE_TEXT);
        for (int c = 0; c < columns; ++c)
            if (const char *decl = sqlite3_column_decltype(stmt, c)) {
                const QByteArray type = QByteArray(decl).toUpper();
                kinds[std::size_t(c)] = type.contains("INT") || type.contains("BOOL") ? SQLITE_INTEGER
                                        : type.contains("CHAR") || type.contains("TEXT") || type.contains("DATE")
                                            ? SQLITE_TEXT
                                            : SQLITE_FLOAT;
            } else {
                kinds[std::size_t(c)] = -1; // the first row tells
            }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (rows++ == 0)
                for (int c = 0; c < columns; ++c)
                    if (kinds[std::size_t(c)] < 0)
                        kinds[std::size_t(c)] = sqlite3_column_type(stmt, c);
            for (int c = 0; c < columns; ++c) {
                switch (kinds[std::size_t(c)]) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
                    break;
                default:
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, c));
                    break;
                }
            }
        }
        sqlite3_finalize(stmt);
        seconds = double(timer.nsecsElapsed()) / 1e9;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("seconds %.6f rows %d\n", seconds, rows);
    return 0;
}

// One pass in a child process; the seconds it printed, or a negative number with the failure in `failure`.
double ChildPass(const QStringList &arguments, int bridges, std::string &failure)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        failure = "the child pass failed: " + child.readAllStandardError().trimmed().toStdString();
        child.kill();
        child.waitForFinished();
        return -1;
    }
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() < 4 || words.at(0) != "seconds" || words.at(3).toInt() < bridges) {
        failure = "the child pass read too few rows";
        return -1;
    }
    return words.at(1).toDouble();
}

double ProgramPass(const QString &folder, int bridges, std::string &failure)
{
    return ChildPass({QStringLiteral("--first-open"), folder, QString::number(bridges)}, bridges, failure);
}

double StepPass(const QString &folder, int bridges, std::string &failure)
{
    return ChildPass({QStringLiteral("--first-step"), folder, QString::fromUtf8(g_levelSql)}, bridges, failure);
}

// The baseline's passes, each run just before the program's pass of the same iteration, so both meet the
// machine's load alike; the ratios are of the medians.
std::map<int, std::vector<double>> g_steps;
std::map<int, std::vector<double>> g_opens;

double Median(std::vector<double> seconds)
{
    if (seconds.empty())
        return 0;
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

void TimePasses(benchmark::State &state, const QString &folder, int bridges)
{
    if (folder.isEmpty() || g_levelSql.isEmpty()) {
        state.SkipWithError("no database of that size (make bench builds the 50 000 one)");
        return;
    }
    for (auto _ : state) {
        static std::string failure;
        const double step = StepPass(folder, bridges, failure);
        const double seconds = step < 0 ? -1 : ProgramPass(folder, bridges, failure);
        if (seconds < 0) {
            state.SkipWithError(failure.c_str());
            return;
        }
        g_steps[bridges].push_back(step);
        g_opens[bridges].push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["step_ms"] = Median(g_steps[bridges]) * 1000;
}

QString Folder50k()
{
    return g_levelSql.isEmpty() ? QString() : BuildPath("Scale50k");
}

void BM_AllBridgesLevel(benchmark::State &state)
{
    TimePasses(state, Folder50k(), 50000);
}

void BM_AllBridgesLevel200k(benchmark::State &state)
{
    TimePasses(state, g_folder200k, 200000);
}

BENCHMARK(BM_AllBridgesLevel)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllBridgesLevel200k)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

double Ratio(int bridges)
{
    const double step = Median(g_steps[bridges]);
    return step > 0 ? Median(g_opens[bridges]) / step : 0.0;
}

// A copy of the demonstration database with its bridges copied to `bridges` as `dbbuild scale` does to 50 000
// (a road per 500 bridges, one road of a fifth of them); its folder, or an empty string.
QString MakeScaleFolder(int bridges)
{
    const QString folder = g_folders->filePath(QString::number(bridges));
    QDir().mkpath(folder);
    const QDir demo(BuildPath("Demo"));
    for (const QString &name : demo.entryList(QDir::Files))
        QFile::copy(demo.filePath(name), QDir(folder).filePath(name));
    try {
        TDatabase db(QStringLiteral("ScaleGrowth"), QStringLiteral("velmarod.sqlite"));
        db.Open(folder);
        const int roads = db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
        db.StartTransaction();
        AddScaleBridges(db, {bridges, qMax(roads + 1, bridges / 500), bridges / 5});
        db.Commit();
        db.Close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "the database of %d bridges was not made: %s\n", bridges, e.what());
        return {};
    }
    return folder;
}

// The README's growth table: the user's wait for the first open, printed as `time allbridges BRIDGES SECONDS s`,
// on databases of 1 000 and 10 000 bridges (the median of five passes), then the 50 000 and 200 000 medians.
void PrintTimes(double seconds50k, double seconds200k)
{
    for (const int bridges : {1000, 10000}) {
        const QString folder = MakeScaleFolder(bridges);
        if (folder.isEmpty())
            return;
        std::vector<double> seconds;
        for (int pass = 0; pass < 5; ++pass) {
            std::string failure;
            seconds.push_back(ProgramPass(folder, bridges, failure));
            if (seconds.back() < 0) {
                std::fprintf(stderr, "%s\n", failure.c_str());
                return;
            }
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("time allbridges %d %.3f s\n", bridges, seconds[2]);
    }
    std::printf("time allbridges 50000 %.3f s\n", seconds50k);
    if (seconds200k > 0)
        std::printf("time allbridges 200000 %.3f s\n", seconds200k);
}

} // namespace

int main(int argc, char **argv)
{
    UseQuietOffscreenPlatform();
    const bool child = argc >= 4 && (qstrcmp(argv[1], "--first-open") == 0 || qstrcmp(argv[1], "--first-step") == 0);
    if (child && qstrcmp(argv[1], "--first-open") == 0)
        ConfigureHeap(); // as the program does before anything else
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    SetMessageBoxAnswerer([](const QString &text, const QString &, unsigned) {
        g_asked << text;
        return IDOK;
    });
    RegisterVelmarodObjectForms();
    if (child) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const int result = qstrcmp(argv[1], "--first-open") == 0 ? FirstOpen(folder, std::atoi(argv[3]))
                                                                 : FirstStep(folder, QByteArray(argv[3]));
        std::fflush(stdout);
        // The run's windows and connections are left to the exit: the pass is over. Its settings home goes.
        if (g_home)
            g_home->remove();
        std::_Exit(result);
    }

    // The level's statement, from the program's own form on the 50 000-bridge database.
    if (QFile::exists(BuildPath("Scale50k/velmarod.sqlite")) && Start(BuildPath("Scale50k")))
        g_levelSql = BridgeForm()->QueryListBridges->SQL().join(u'\n').toUtf8();
    g_run.reset();
    g_folders = std::make_unique<QTemporaryDir>();
    if (!g_levelSql.isEmpty())
        g_folder200k = MakeScaleFolder(200000);

    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ratio allbridges50k %.2f\n", Ratio(50000));
    std::printf("ratio allbridges200k %.2f\n", Ratio(200000));
    if (!g_levelSql.isEmpty())
        PrintTimes(Median(g_opens[50000]), Median(g_opens[200000]));
    g_folders.reset();
    SetMessageBoxAnswerer({});
    return 0;
}
