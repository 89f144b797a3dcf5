// Opening the passport of a bridge from its road's bridge list: the program
// runs in this process on a copy of the demonstration database, stands on the
// road's "Мосты" node, puts the grid on a bridge and goes down as Enter does,
// until the passport is shown and every one of its pages is laid out. The
// same on a copy with one more road of 10 000 bridges.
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
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "median_reporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

bool Exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QStringList Columns(sqlite3 *db, const QString &table)
{
    QStringList columns;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("PRAGMA table_info(%1)").arg(table).toUtf8().constData(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    return columns;
}

// Copies the rows of `table` of bridge ?1 to bridge ?2; `own` is the table's own counter, left to SQLite,
// `set` gives columns their new values (parameters ?2 and up).
sqlite3_stmt *PrepareCopy(sqlite3 *db, const QString &table, const QString &bridgeColumn, const QString &own,
                          const std::map<QString, QString> &set)
{
    QStringList targets;
    QStringList values;
    for (const QString &column : Columns(db, table)) {
        if (column == own)
            continue;
        targets << column;
        const auto value = set.find(column);
        values << (value != set.end() ? value->second : column);
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 = ?1")
                            .arg(table, targets.join(u','), values.join(u','), bridgeColumn);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
    return stmt;
}

// A road of 10 000 bridges, each a copy of a demonstration bridge with all its passport rows
// (general data, state, span structures, supports, documents, defects), at kilometres of its own.
qint32 AddLargeRoad(const QString &database)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(database).constData(), &db) != SQLITE_OK)
        qFatal("no database %s", qPrintable(database));
    Exec(db, "BEGIN");
    const auto single = [db](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        const qint64 value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        return value;
    };
    const qint32 way = qint32(single("SELECT MAX(Way_No) + 1 FROM Way"));
    const qint64 firstBridge = single("SELECT MAX(Brd_No) + 1 FROM Bridge");
    QList<qint64> sources;
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT B.Brd_No FROM Bridge B JOIN Common C ON (C.Cm_Bridge = B.Brd_No) "
                           "JOIN State S ON (S.St_Bridge = B.Brd_No) ORDER BY B.Brd_No",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            sources << sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    if (sources.isEmpty())
        qFatal("no demonstration bridges");
    sqlite3_stmt *road = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Way (Way_No, Way_Code, Way_Name) VALUES (?, 'Т-1', 'Т-1 «Испытательная»')", -1,
                       &road, nullptr);
    sqlite3_bind_int(road, 1, way);
    sqlite3_step(road);
    sqlite3_finalize(road);

    const QString bridge = QStringLiteral("?2");
    std::vector<sqlite3_stmt *> copies{
        PrepareCopy(db, QStringLiteral("Bridge"), QStringLiteral("Brd_No"), QString(),
                    {{QStringLiteral("Brd_No"), bridge}, {QStringLiteral("Brd_WayNo"), QStringLiteral("?3")}}),
        PrepareCopy(db, QStringLiteral("Common"), QStringLiteral("Cm_Bridge"), QString(),
                    {{QStringLiteral("Cm_Bridge"), bridge}, {QStringLiteral("Cm_Kilometer"), QStringLiteral("?4")}}),
        PrepareCopy(db, QStringLiteral("State"), QStringLiteral("St_Bridge"), QString(),
                    {{QStringLiteral("St_Bridge"), bridge}}),
        PrepareCopy(db, QStringLiteral("Building"), QStringLiteral("Bld_Bridge"), QStringLiteral("Bld_No"),
                    {{QStringLiteral("Bld_Bridge"), bridge}}),
        PrepareCopy(db, QStringLiteral("Support"), QStringLiteral("Sup_Bridge"), QStringLiteral("Sup_No"),
                    {{QStringLiteral("Sup_Bridge"), bridge}}),
        PrepareCopy(db, QStringLiteral("Document"), QStringLiteral("Doc_Bridge"), QStringLiteral("Doc_No"),
                    {{QStringLiteral("Doc_Bridge"), bridge}}),
        PrepareCopy(db, QStringLiteral("Defect"), QStringLiteral("Def_BrdNo"), QStringLiteral("Def_No"),
                    {{QStringLiteral("Def_BrdNo"), bridge}}),
    };
    for (int i = 0; i < Bridges; ++i) {
        for (sqlite3_stmt *copy : copies) {
            const int count = sqlite3_bind_parameter_count(copy);
            sqlite3_bind_int64(copy, 1, sources[i % sources.size()]);
            sqlite3_bind_int64(copy, 2, firstBridge + i);
            if (count >= 3)
                sqlite3_bind_int(copy, 3, way);
            if (count >= 4)
                sqlite3_bind_double(copy, 4, 0.125 * (i + 1));
            if (sqlite3_step(copy) != SQLITE_DONE)
                qFatal("copy: %s", sqlite3_errmsg(db));
            sqlite3_reset(copy);
        }
    }
    for (sqlite3_stmt *copy : copies)
        sqlite3_finalize(copy);
    if (!Exec(db, "COMMIT"))
        qFatal("commit: %s", sqlite3_errmsg(db));
    sqlite3_close(db);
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
TFormMain *StartOn(int fixture)
{
    if (g_runFixture == fixture && g_run)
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

QtMessageHandler g_qtMessages = nullptr;

// The offscreen platform says it keeps no size hints whenever a window's hints change; the rest goes through.
void QuietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    g_qtMessages(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_qtMessages = qInstallMessageHandler(QuietMessages);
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
    std::printf("ratio passport %.2f\n", reporter.Ratio("BM_OpenPassport/bridges10000", "BM_OpenPassport/demo"));
    SetMessageBoxAnswerer({});
    return 0;
}
