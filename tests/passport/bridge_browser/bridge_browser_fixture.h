#pragma once

// The fixture of the bridge browser tests: the program started in this process on a copy of the demonstration
// database with a road of two bridges, a query and a list of its own, and the ways to each view of the browser.
// The test that includes it defines VELMAROD_DEMO_DIR and VELMAROD_SYSTEM_DB.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_combo_box.h"
#include "framework/controls/my_tree_view.h"
#include "framework/controls/my_win_msg.h"
#include "framework/controls/scroll_image.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/editor_forms.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/app_exceptions.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/text/format.h"
#include "platform/text/kilometre.h"
#include "platform/ui/application.h"
#include "platform/ui/modal.h"
#include "program_doubles.h"
#include "test_support.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

inline const QString WayName = QStringLiteral("Испытательная");
inline const QString QueryName = QStringLiteral("Запрос проверки");
inline const QString ListName = QStringLiteral("Список проверки");
// A region and an operating organisation of the demonstration database with bridges.
inline constexpr qint32 DemoRegion = 1;
inline constexpr qint32 DemoOwner = 1;

// What the test puts into the demonstration database before the program starts.
struct TFixture
{
    qint32 Way = -1;
    // Two bridges of the road, at kilometres 1 and 2; the first has a row on every passport page.
    qint32 Bridges[2] = {-1, -1};
    qint32 Object = -1;
    qint32 Query = -1;
    qint32 ResultList = -1;
    qint32 List = -1;
};

inline TFixture Seed(const QString &folder, const QString &picture)
{
    TFixture fx;
    TDatabase db(QStringLiteral("Seed"), QStringLiteral("velmarod.sqlite"));
    db.Open(folder);
    const auto last = [&db](const char *sql) {
        return db.SelectValue(QLatin1String(sql)).toInt();
    };
    fx.Way = last("SELECT MAX(Way_No) + 1 FROM Way");
    db.ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (?, ?)"), {fx.Way, WayName});
    for (int i = 0; i < 2; ++i) {
        db.ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_WayNo) VALUES (?)"), {fx.Way});
        fx.Bridges[i] = last("SELECT MAX(Brd_No) FROM Bridge");
        db.ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name, Cm_Obstacle) "
                                  "VALUES (?, ?, ?, 'ручей')"),
                   {fx.Bridges[i], double(i + 1), QStringLiteral("Мост %1").arg(i + 1)});
        db.ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge) VALUES (?)"), {fx.Bridges[i]});
    }
    const qint32 first = fx.Bridges[0];
    db.ExecSQL(QStringLiteral("INSERT INTO Building (Bld_Bridge) VALUES (?)"), {first});
    db.ExecSQL(QStringLiteral("INSERT INTO Support (Sup_Bridge) VALUES (?)"), {first});
    db.ExecSQL(QStringLiteral("INSERT INTO Document (Doc_Bridge, Doc_Title) VALUES (?, 'Акт')"), {first});
    db.ExecSQL(QStringLiteral("INSERT INTO Defect (Def_BrdNo) VALUES (?)"), {first});
    db.ExecSQL(QStringLiteral("INSERT INTO BrdObj (Obj_Bridge, Obj_TypeID, Obj_Name, Obj_Source) "
                              "VALUES (?, 'G', 'Фасад', ?)"),
               {first, picture});
    fx.Object = last("SELECT MAX(Obj_No) FROM BrdObj");
    db.ExecSQL(QStringLiteral("INSERT INTO BrdQry (Name) VALUES (?)"), {QueryName});
    fx.Query = last("SELECT MAX(Qry_No) FROM BrdQry");
    db.ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (1, ?, ?)"),
               {fx.Query, QueryName});
    fx.ResultList = last("SELECT MAX(Lst_No) FROM BrdList");
    db.ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_Name) VALUES (?)"), {ListName});
    fx.List = last("SELECT MAX(Lst_No) FROM BrdList");
    for (qint32 list : {fx.ResultList, fx.List})
        for (qint32 bridge : fx.Bridges)
            db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {list, bridge});
    return fx;
}

// Another copy's write: the name of a bridge changed through a connection of its own.
inline bool OtherConnectionRenames(qint32 bridge, const QString &name)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(ModuleDatabase()->DbVelmarod()->FilePath());
    bool done = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_stmt *stmt = nullptr;
    done =
        done
        && sqlite3_prepare_v2(db, "UPDATE Common SET Cm_Name = ? WHERE Cm_Bridge = ?", -1, &stmt, nullptr) == SQLITE_OK;
    if (done) {
        const QByteArray text = name.toUtf8();
        sqlite3_bind_text(stmt, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, bridge);
        done = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_changes(db) == 1;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return done;
}

inline TPass_Any *CurrentLevel(TFormMain *main)
{
    return qobject_cast<TPass_Any *>(main->GetCurrentLevel());
}

// The passport page with the tag becomes the active one; false when there is none.
inline bool ShowPage(TFormBridge *form, int tag)
{
    TMyPageControl *pages = form->PagesBridge;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->property("Tag").toInt() == tag) {
            pages->setCurrentIndex(i);
            return true;
        }
    return false;
}

// Marks the grid's rows of these bridges, in this order.
inline void MarkBridges(TDBGridEh *grid, const QList<qint32> &bridges)
{
    TDataSet *rows = grid->DataSet();
    for (qint32 bridge : bridges)
        for (int row = 0; row < rows->DisplayRowCount(); ++row)
            if (rows->RowValue(row, rows->Fields().at(0)).toInt() == bridge)
                grid->MarkRow(row, true);
}

class TBridgeBrowserFixture : public QObject
{
protected:
    QTemporaryDir *m_home = nullptr;
    QString m_demo;
    TFixture m_fx;

    bool StartRun(TVelmarodRun &run)
    {
        if (!run.Start())
            return false;
        return QTest::qWaitFor([&] { return run.Main()->Tree->currentItem() != nullptr; }, 5000);
    }
    static TFormBridge *Bridges(TVelmarodRun &run)
    {
        return static_cast<TFormBridge *>(run.Main()->ObjectForm(TObjectFormKind::Bridge));
    }
    static void Select(TFormMain *main, QTreeWidgetItem *node)
    {
        QVERIFY(node);
        main->Tree->setCurrentItem(node);
        main->ApplyPendingChange();
    }
    // The browser on the view, standing on the fixture's first bridge where the view lists bridges.
    void GoToView(TFormMain *main, int view)
    {
        switch (view) {
        case lcWayBridges:
            QVERIFY(main->GotoWay(m_fx.Way));
            main->NextLevel();
            main->NextLevel();
            break;
        case lcBridge:
            main->GotoBridge(m_fx.Bridges[0]);
            break;
        case lcBridgeObject: {
            main->GotoBridge(m_fx.Bridges[0]);
            TPass_Any *bridge = CurrentLevel(main);
            QVERIFY(bridge);
            bridge->ExpandNode();
            Select(main, bridge->FindChild(m_fx.Object));
            break;
        }
        case lcBridges:
            Select(main, FindTopNode(main->Tree, 2));
            break;
        case lcQueries:
            Select(main, FindSubNode(main->Tree, 2, 1));
            break;
        case lcQuery:
            Select(main, FindQueryNode(main->Tree, m_fx.Query, true));
            break;
        case lcLists:
            Select(main, FindSubNode(main->Tree, 2, 2));
            break;
        case lcList:
            Select(main, FindListNode(main->Tree, m_fx.List, true));
            break;
        case lcWays:
            Select(main, FindTopNode(main->Tree, 1));
            break;
        case lcRegions:
        case lcRegion: {
            QTreeWidgetItem *regions = FindSubNode(main->Tree, 2, 3);
            Select(main, regions);
            if (view == lcRegion) {
                auto *level = qobject_cast<TPass_Any *>(LevelOfNode(regions));
                QVERIFY(level);
                level->ExpandNode();
                Select(main, level->FindChild(DemoRegion));
            }
            break;
        }
        case lcOwner: {
            QTreeWidgetItem *owners = FindSubNode(main->Tree, 2, 4);
            Select(main, owners);
            auto *level = qobject_cast<TPass_Any *>(LevelOfNode(owners));
            QVERIFY(level);
            level->ExpandNode();
            Select(main, level->FindChild(DemoOwner));
            break;
        }
        default:
            QFAIL("no way to that view");
        }
        QCOMPARE(int(main->GetViewKind()), view);
        if (TQuery *rows = view == lcWayBridges ? Bridges(*m_run)->QueryBridge
                           : view == lcQuery    ? Bridges(*m_run)->QueryQryBridgesList
                           : view == lcList     ? Bridges(*m_run)->QueryListBridges
                                                : nullptr) {
            QCOMPARE(rows->RecordCount(), 2);
            QVERIFY(rows->Locate(rows->Fields().at(0)->FieldName(), m_fx.Bridges[0]));
        }
    }
    // "kind id" of a call that may abort silently, "abort" when it did.
    template<class F>
    static QString PairOrAbort(F call)
    {
        qint32 a = -3;
        qint32 b = -3;
        try {
            call(a, b);
        } catch (const EAbort &) {
            return QStringLiteral("abort");
        }
        return QStringLiteral("%1 %2").arg(a).arg(b);
    }
    QString Expand(QString text) const
    {
        return text.replace(QLatin1String("{way}"), QString::number(m_fx.Way))
            .replace(QLatin1String("{query}"), QString::number(m_fx.Query))
            .replace(QLatin1String("{result}"), QString::number(m_fx.ResultList))
            .replace(QLatin1String("{list}"), QString::number(m_fx.List))
            .replace(QLatin1String("{bridge}"), QString::number(m_fx.Bridges[0]));
    }

    TVelmarodRun *m_run = nullptr;

    // A fresh home with the fixture's rows and its picture, the program started on it.
    void StartFixture()
    {
        m_home = new QTemporaryDir;
        m_demo = MakeDemoHome(m_home->path());
        QVERIFY(!m_demo.isEmpty());
        const QString picture = QDir(m_home->path()).filePath(QStringLiteral("facade.png"));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QVERIFY(image.save(picture));
        m_fx = Seed(m_demo, picture);
        m_run = new TVelmarodRun;
        QVERIFY(StartRun(*m_run));
    }
    void StopFixture()
    {
        delete m_run;
        m_run = nullptr;
        ResetRegistryCache();
        delete m_home;
        m_home = nullptr;
    }
};

// The test program: the application its forms need, the standard folders kept apart from the user's.
template<class Test>
int RunBridgeBrowserTest(int argc, char **argv)
{
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    QStandardPaths::setTestModeEnabled(true);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
