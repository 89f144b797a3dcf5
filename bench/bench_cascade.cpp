// Deleting 1 000 of the 10 000 bridges of a road as the user does: the program
// runs in this process on a copy of the demonstration database with one more
// road of 10 000 bridges (each a whole copy of a demonstration bridge: its span
// structures with their additional data, supports, documents, defects, objects
// with their stored documents, state and wear), stands on the road's bridge
// list with the road's tree folder built, every tenth bridge marked, and runs
// the grid's delete command: the cascade, the list read again and the tree
// nodes removed. Against the same DELETE statements run in one transaction
// through the SQLite C API on a connection of the layer's settings. Each pass
// starts from a copy of the same template file, made untimed.

#include "framework/controls/my_tree_view.h"
#include "framework/routines/utils.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/navigator/level_codes.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include "program_bench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

constexpr int Bridges = 10000;
constexpr int Deleted = 1000;

QString g_template; // the file each pass starts from
qint32 g_way = -1;
QList<qint32> g_ids;
QStringList g_asked;

// The demonstration database with the large road, kept as the template; the road and the bridges deleted.
void MakeTemplate()
{
    MakeBenchHome();
    {
        TDatabase db(QStringLiteral("CascadeTemplate"), QStringLiteral("velmarod.sqlite"));
        db.Open(g_demo);
        db.StartTransaction();
        AddRoadOfBridges(db, Bridges);
        db.Commit();
        g_way = db.SelectValue(QStringLiteral("SELECT MAX(Way_No) FROM Way")).toInt();
        const QList<QVariantList> rows =
            db.SelectRows(QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_WayNo = ? ORDER BY Brd_No"), {g_way});
        // Every tenth bridge, as marked rows spread over the road's list would be.
        for (int i = Bridges / Deleted - 1; i < rows.size(); i += Bridges / Deleted)
            g_ids << rows.at(i).value(0).toInt();
        db.Close();
    }
    g_template = g_home->filePath(QStringLiteral("template.sqlite"));
    if (!QFile::copy(DatabaseFile(), g_template) || g_ids.size() != Deleted)
        qFatal("no template");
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

QTreeWidgetItem *RoadFolder()
{
    return FindWayBridgesNode(FindWayNode(g_run->Main()->Tree, g_way, true));
}

bool Fail(const char *step)
{
    std::fprintf(stderr, "the preparation stopped at: %s\n", step);
    return false;
}

// The program on a fresh copy of the template, on the road's bridge list with its folder built and the
// bridges marked.
bool Prepare()
{
    TFormMain *main = g_run->Main();
    main->CloseDatabase(true);
    QFile::remove(DatabaseFile());
    if (!QFile::copy(g_template, DatabaseFile()) || !main->OpenDatabase(true, g_demo))
        return Fail("open");
    if (!main->GotoWay(g_way))
        return Fail("road");
    main->NextLevel();
    main->NextLevel();
    if (CurrentLevelCode() != lcWayBridges)
        return Fail("list");
    QTreeWidgetItem *folder = RoadFolder();
    auto *level = qobject_cast<TPass_Any *>(LevelOfNode(folder));
    if (!level)
        return Fail("folder");
    // Built anew: the nodes of the last pass's copy may still stand.
    DeleteChildNodes(folder);
    AddPlaceholder(folder);
    level->ExpandNode();
    if (folder->childCount() != Bridges)
        return Fail("nodes");
    TFormBridge *form = BridgeForm();
    TQuery *rows = form->QueryBridge;
    const TField *key = rows->FieldByName(QStringLiteral("Brd_No"));
    const QSet<qint32> marked(g_ids.cbegin(), g_ids.cend());
    for (int row = 0; row < rows->DisplayRowCount(); ++row)
        if (marked.contains(rows->RowValue(row, key).toInt()))
            form->DBGridBridge->MarkRow(row, true);
    return rows->RecordCount() == Bridges;
}

void BM_UserDeletesBridges(benchmark::State &state)
{
    if (!g_run) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!Prepare()) {
            state.SkipWithError("the road's marked bridges were not reached");
            return;
        }
        g_asked.clear();
        state.ResumeTiming();
        BridgeForm()->PopItemBridgeDeleteClick();
        state.PauseTiming();
        if (g_asked.size() != 1 || BridgeForm()->QueryBridge->RecordCount() != Bridges - Deleted
            || RoadFolder()->childCount() != Bridges - Deleted) {
            state.SkipWithError("the bridges were not deleted from the list and the tree");
            return;
        }
        state.ResumeTiming();
    }
}

void BM_CApiDeletes(benchmark::State &state)
{
    QStringList numbers;
    for (qint32 id : std::as_const(g_ids))
        numbers << QString::number(id);
    const QString list = numbers.join(u',');
    const char *statements[] = {
        "DELETE FROM Common WHERE Cm_Bridge IN (%1)",
        "DELETE FROM BuildAdd WHERE Add_BldNo IN (SELECT Add_BldNo FROM BuildAdd, Building"
        " WHERE Add_BldNo = Bld_No AND Bld_Bridge IN (%1))",
        "DELETE FROM Building WHERE Bld_Bridge IN (%1)",
        "DELETE FROM Support WHERE Sup_Bridge IN (%1)",
        "DELETE FROM Document WHERE Doc_Bridge IN (%1)",
        "DELETE FROM DefParam WHERE DefPar_No IN (SELECT DefPar_No FROM Defect, DefParam"
        " WHERE Def_No = DefPar_Defect AND Def_BrdNo IN (%1))",
        "DELETE FROM Defect WHERE Def_BrdNo IN (%1)",
        "DELETE FROM State WHERE St_Bridge IN (%1)",
        "DELETE FROM BrdOle WHERE Ole_No IN (SELECT Ole_No FROM BrdObj, BrdOle"
        " WHERE Ole_No = Obj_No AND Obj_Bridge IN (%1))",
        "DELETE FROM BrdObj WHERE Obj_Bridge IN (%1)",
        "DELETE FROM BrdLItem WHERE Bridge IN (%1)",
        "DELETE FROM Protocol WHERE Prt_Bridge IN (%1)",
        "DELETE FROM RPlanPrt WHERE RPP_Bridge IN (%1)",
        "DELETE FROM DmgData WHERE DD_Bridge IN (%1)",
        "DELETE FROM DmgParam WHERE DP_Bridge IN (%1)",
        "DELETE FROM DmgExtra WHERE DE_Bridge IN (%1)",
        "DELETE FROM DmgLock WHERE Bridge IN (%1)",
        "DELETE FROM Bridge WHERE Brd_No IN (%1)",
    };
    QList<QByteArray> sql;
    for (const char *statement : statements)
        sql << QLatin1String(statement).arg(list).toUtf8();
    const QString path = g_home->filePath(QStringLiteral("plain.sqlite"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        if (!QFile::copy(g_template, path))
            qFatal("cannot copy the template");
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // The settings the layer gives its connections.
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA foreign_keys=OFF;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const QByteArray &statement : std::as_const(sql))
            if (sqlite3_exec(db, statement.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                qFatal("%s", sqlite3_errmsg(db));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_UserDeletesBridges)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CApiDeletes)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The delete's question is answered Yes; anything else asked fails the pass.
    return RunProgramBench(argc, argv,
                           {"cascade", "BM_UserDeletesBridges", "BM_CApiDeletes",
                            [](const QString &text, const QString &, unsigned) {
                                g_asked << text;
                                return IDYES;
                            },
                            MakeTemplate});
}
