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

namespace {

const QString WayName = QStringLiteral("Испытательная");
const QString QueryName = QStringLiteral("Запрос проверки");
const QString ListName = QStringLiteral("Список проверки");
// A region of the demonstration database with bridges.
constexpr qint32 DemoRegion = 1;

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

TFixture Seed(const QString &folder, const QString &picture)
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
bool OtherConnectionRenames(qint32 bridge, const QString &name)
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

TPass_Any *CurrentLevel(TFormMain *main)
{
    return qobject_cast<TPass_Any *>(main->GetCurrentLevel());
}

// The passport page with the tag becomes the active one; false when there is none.
bool ShowPage(TFormBridge *form, int tag)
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
void MarkBridges(TDBGridEh *grid, const QList<qint32> &bridges)
{
    TDataSet *rows = grid->DataSet();
    for (qint32 bridge : bridges)
        for (int row = 0; row < rows->DisplayRowCount(); ++row)
            if (rows->RowValue(row, rows->Fields().at(0)).toInt() == bridge)
                grid->MarkRow(row, true);
}

} // namespace

class TestBridgeBrowser : public QObject
{
    Q_OBJECT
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

private Q_SLOTS:
    void initTestCase() { RegisterVelmarodObjectForms(); }

    void init()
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
    void cleanup()
    {
        delete m_run;
        m_run = nullptr;
        ResetRegistryCache();
        delete m_home;
    }

    // What the form answers the browser's print button, the bridge clipboard and "add to list" in each view.
    void answersByView_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("printKinds");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("bridges of a road") << int(lcWayBridges) << int(pkHtmlExcel) << "-1 {way}"
                                           << "abort";
        QTest::newRow("passport") << int(lcBridge) << int(pkWord) << "abort"
                                  << "abort";
        QTest::newRow("object") << int(lcBridgeObject) << int(pkNone) << "abort"
                                << "abort";
        QTest::newRow("bridges folder") << int(lcBridges) << int(pkNone) << "abort"
                                        << "abort";
        QTest::newRow("saved queries") << int(lcQueries) << int(pkHtmlExcel) << "abort"
                                       << "abort";
        QTest::newRow("query") << int(lcQuery) << int(pkNone) << "{result} -1"
                               << "1 {query}";
        QTest::newRow("lists") << int(lcLists) << int(pkHtmlExcel) << "abort"
                               << "abort";
        QTest::newRow("bridges of a list") << int(lcList) << int(pkHtmlExcel) << "{list} -1"
                                           << "-1 {list}";
    }
    void answersByView()
    {
        QFETCH(int, view);
        QFETCH(int, printKinds);
        QFETCH(QString, source);
        QFETCH(QString, target);
        TAnswerer answerer;
        GoToView(m_run->Main(), view);
        TFormBridge *form = Bridges(*m_run);
        QCOMPARE(int(form->GetPrintKinds()), printKinds);
        QCOMPARE(PairOrAbort([form](qint32 &list, qint32 &road) { form->GetBridgeSource(list, road); }),
                 Expand(source));
        QCOMPARE(PairOrAbort([form](qint32 &kind, qint32 &id) {
                     int k = 0;
                     form->GetAddToListTarget(k, id);
                     kind = k;
                 }),
                 Expand(target));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A list's document is titled with the browser's caption of its view, whichever kind is printed.
    void documentTitleIsTheViewCaption_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("excel");
        QTest::addColumn<QString>("title");
        QTest::newRow("roads, Excel") << int(lcWays) << true << "Все дороги";
        QTest::newRow("bridges of a road, Excel")
            << int(lcWayBridges) << true << QStringLiteral("Мосты на а/д ") + WayName;
        QTest::newRow("bridges of a road, HTML")
            << int(lcWayBridges) << false << QStringLiteral("Мосты на а/д ") + WayName;
        QTest::newRow("saved queries, Excel") << int(lcQueries) << true << "Запросы на поиск мостов";
        QTest::newRow("lists, HTML") << int(lcLists) << false << "Списки мостов";
        QTest::newRow("bridges of a list, Excel")
            << int(lcList) << true << QStringLiteral("Мосты из списка ") + ListName;
        QTest::newRow("regions, HTML") << int(lcRegions) << false << "Районы";
        QTest::newRow("bridges of a region, Excel")
            << int(lcRegion) << true << QStringLiteral("Мосты из района \"Северогорский район\"");
    }
    void documentTitleIsTheViewCaption()
    {
        QFETCH(int, view);
        QFETCH(bool, excel);
        QFETCH(QString, title);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GoToView(main, view);
        GetConfig()->SetCurrentPrintKind(excel ? TVelmarodConfig::cpkExcel : TVelmarodConfig::cpkHtml);
        QStringList printed;
        SetGridPrintDialogs(
            {[&printed](QWidget *, TDBGridEh *, const QString &caption, int) { printed << u"Excel "_qs + caption; },
             [&printed](QWidget *, TDBGridEh *, const QString &caption, int) { printed << u"HTML "_qs + caption; },
             {}});
        const auto restore = qScopeGuard([] { SetGridPrintDialogs({}); });
        main->ActPrint->trigger();
        QCOMPARE(printed, QStringList{(excel ? u"Excel "_qs : u"HTML "_qs) + title});
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A right click in the right panel where the control has no menu of its own shows the view's popup.
    void browserPopupByView_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("popup");
        QTest::newRow("bridges of a road") << int(lcWayBridges) << "PopupDBGridBridge";
        QTest::newRow("passport") << int(lcBridge) << "PopupPagesBridge";
        QTest::newRow("object") << int(lcBridgeObject) << "PopupLevels";
        QTest::newRow("bridges folder") << int(lcBridges) << "PopupDBGridBridges";
        QTest::newRow("saved queries") << int(lcQueries) << "PopupDBGridQuery";
        QTest::newRow("query") << int(lcQuery) << "PopupLevels";
        QTest::newRow("lists") << int(lcLists) << "PopupDBGridList";
        QTest::newRow("bridges of a list") << int(lcList) << "PopupDBGridListBridges";
    }
    void browserPopupByView()
    {
        QFETCH(int, view);
        QFETCH(QString, popup);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GoToView(main, view);
        TFormBridge *form = Bridges(*m_run);
        QMenu *menu = form->BrowserPopupMenu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), popup);
        QWidget *panel = main->PanelRight();
        QContextMenuEvent click(QContextMenuEvent::Mouse, panel->rect().center(),
                                panel->mapToGlobal(panel->rect().center()));
        QApplication::sendEvent(panel, &click);
        QVERIFY(menu->isVisible());
        menu->close();
    }

    // The road's bridge grid: printing, the map and deleting need a bridge on the road; deleting also a form
    // that is not read-only.
    void roadGridItems_data()
    {
        QTest::addColumn<bool>("bridges");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("bridges") << true << false;
        QTest::newRow("bridges, read-only") << true << true;
        QTest::newRow("no bridge") << false << false;
    }
    void roadGridItems()
    {
        QFETCH(bool, bridges);
        QFETCH(bool, readOnly);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        GetConfig()->SetTrivolyEXE(QStringLiteral("/bin/true"));
        GetConfig()->SetReadOnly(readOnly);
        main->ApplySettings();
        GoToView(main, lcWayBridges);
        if (!bridges) {
            // The fixture's bridges go to another road.
            TDatabase *db = ModuleDatabase()->DbVelmarod();
            db->ExecSQL(QStringLiteral("UPDATE Bridge SET Brd_WayNo = (SELECT MIN(Way_No) FROM Way WHERE Way_No <> ?) "
                                       "WHERE Brd_WayNo = ?"),
                        {m_fx.Way, m_fx.Way});
            form->ReopenBridges();
            QVERIFY(form->QueryBridge->IsEmpty());
        }
        for (QAction *item : {form->PopItemBridgePrintHtml, form->PopItemBridgePrintExcel, form->ActGotoMap}) {
            QVERIFY(form->PopupDBGridBridge->actions().contains(item));
            QVERIFY2(item->isEnabled() == bridges, qPrintable(item->text()));
        }
        QCOMPARE(form->ActObjectDelete->isEnabled(), bridges && !readOnly);
    }

    // The text that goes with bridges on the clipboard: one bridge (the first marked row, else the current one)
    // by name, kilometre and road; several by their count and where they come from.
    void bridgesText_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("markSecond");
        QTest::addColumn<QString>("text");
        const QString one = QStringLiteral("Мост 1 ч/з ручей на км %1 а/д ").arg(FormatKilometre(1)) + WayName;
        const QString two = QStringLiteral("Мост 2 ч/з ручей на км %1 а/д ").arg(FormatKilometre(2)) + WayName;
        QTest::newRow("road, current row") << int(lcWayBridges) << 1 << false << one;
        QTest::newRow("road, marked row") << int(lcWayBridges) << 1 << true << two;
        QTest::newRow("road, two") << int(lcWayBridges) << 2 << false << QStringLiteral("2 моста на а/д ") + WayName;
        QTest::newRow("query, marked row") << int(lcQuery) << 1 << true << two;
        QTest::newRow("query, five") << int(lcQuery) << 5 << false
                                     << QStringLiteral("5 мостов из списка запроса \"") + QueryName + u'"';
        QTest::newRow("list, current row") << int(lcList) << 1 << false << one;
        QTest::newRow("list, twenty one")
            << int(lcList) << 21 << false << QStringLiteral("21 мост из списка \"") + ListName + u'"';
    }
    void bridgesText()
    {
        QFETCH(int, view);
        QFETCH(int, count);
        QFETCH(bool, markSecond);
        QFETCH(QString, text);
        GoToView(m_run->Main(), view);
        TFormBridge *form = Bridges(*m_run);
        TDBGridEh *grid = form->GetBridgeGrid();
        QVERIFY(grid);
        if (markSecond) {
            TDataSet *rows = grid->DataSet();
            for (int row = 0; row < rows->DisplayRowCount(); ++row)
                if (rows->RowValue(row, rows->Fields().at(0)).toInt() == m_fx.Bridges[1])
                    grid->MarkRow(row, true);
            QCOMPARE(grid->MarkedCount(), 1);
        }
        QString result;
        form->GetBridgesText(count, result);
        QCOMPARE(result, text);
    }

    // Without a map program the map command is not shown; with one, the command starts it with the bridge of
    // the view as its one argument.
    void mapCommand_data()
    {
        QTest::addColumn<bool>("program");
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("bridge");
        QTest::newRow("no program") << false << int(lcBridge) << 0;
        QTest::newRow("road's bridges") << true << int(lcWayBridges) << 1;
        QTest::newRow("passport") << true << int(lcBridge) << 0;
        QTest::newRow("bridges of a list") << true << int(lcList) << 1;
    }
    void mapCommand()
    {
        QFETCH(bool, program);
        QFETCH(int, view);
        QFETCH(int, bridge);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        const QDir home(m_home->path());
        const QString script = home.filePath(QStringLiteral("map.sh"));
        if (program) {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n"
                       "dir=$(dirname \"$0\")\n"
                       "printf '%s\\n' \"$@\" > \"$dir/args.part\" && mv \"$dir/args.part\" \"$dir/args.txt\"\n");
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        GetConfig()->SetTrivolyEXE(program ? script : QString());
        main->ApplySettings();
        QVERIFY(form->PopupDBGridBridge->actions().contains(form->ActGotoMap));
        QVERIFY(form->PopupDBGridListBridges->actions().contains(form->ActGotoMap));
        QCOMPARE(form->ActGotoMap->isVisible(), program);
        if (!program)
            return;
        GoToView(main, view);
        if (view != lcBridge) {
            TQuery *rows = view == lcWayBridges ? form->QueryBridge : form->QueryListBridges;
            QVERIFY(rows->Locate(QStringLiteral("Brd_No"), m_fx.Bridges[bridge]));
        }
        form->UpdateGotoMap();
        QVERIFY(form->ActGotoMap->isEnabled());
        answerer.Answers = {IDYES};
        form->ActGotoMap->trigger();
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY(answerer.Asked.first().startsWith(QStringLiteral("Показать текущий мост на электронной карте?|")));
        const QString args = home.filePath(QStringLiteral("args.txt"));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(args); }, 10000));
        QFile written(args);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), QString::number(m_fx.Bridges[bridge]) + u'\n');
    }

    // A record that another user deleted: the message the user reads and the level the browser is left on.
    void vanishedRecord_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("page");
        // What the second connection deletes: "row" the row being edited, "bridge" the whole bridge,
        // "way" the road of the list.
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("level");
        const QString record = QStringLiteral("Редактируемая запись была удалена другим пользователем");
        const QString form = QStringLiteral("Редактируемая форма была удалена");
        QTest::newRow("road's bridges: a bridge") << int(lcWayBridges) << -1 << "row"
                                                  << "Мост был удален" << int(lcWayBridges);
        QTest::newRow("road's bridges: the road") << int(lcWayBridges) << -1 << "way"
                                                  << "Эта дорога была удалена" << int(lcWays);
        QTest::newRow("passport page 0") << int(lcBridge) << 0 << "row" << record << int(lcWayBridges);
        QTest::newRow("passport page 1") << int(lcBridge) << 1 << "row" << record << int(lcWayBridges);
        QTest::newRow("passport page 2") << int(lcBridge) << 2 << "row" << form << int(lcBridge);
        QTest::newRow("passport page 3") << int(lcBridge) << 3 << "row" << form << int(lcBridge);
        QTest::newRow("passport page 4") << int(lcBridge) << 4 << "row" << form << int(lcBridge);
        QTest::newRow("passport page 5") << int(lcBridge) << 5 << "row" << form << int(lcBridge);
        QTest::newRow("passport page 6") << int(lcBridge) << 6 << "row" << record << int(lcBridge);
        QTest::newRow("passport page 7") << int(lcBridge) << 7 << "row" << form << int(lcBridge);
        QTest::newRow("passport page 3, bridge gone") << int(lcBridge) << 3 << "bridge" << record << int(lcWayBridges);
        QTest::newRow("object") << int(lcBridgeObject) << 7 << "row"
                                << "{node} был удален" << int(lcBridge);
        QTest::newRow("query") << int(lcQuery) << -1 << "row"
                               << "Этот запрос был удален" << int(lcQueries);
    }
    void vanishedRecord()
    {
        QFETCH(int, view);
        QFETCH(int, page);
        QFETCH(QString, deleted);
        QFETCH(QString, message);
        QFETCH(int, level);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        GoToView(main, view);
        message.replace(QLatin1String("{node}"), main->Tree->currentItem()->text(0));

        // The table the user edits and the key of its row.
        struct TEdited
        {
            const char *Table;
            const char *Key;
        };
        static const TEdited pages[] = {{"Bridge", "Brd_No"},   {"Common", "Cm_Bridge"}, {"Building", "Bld_No"},
                                        {"Support", "Sup_No"},  {"Document", "Doc_No"},  {"Defect", "Def_No"},
                                        {"State", "St_Bridge"}, {"BrdObj", "Obj_No"}};
        std::unique_ptr<TTable> own;
        TDataSet *edited = nullptr;
        TEdited what{"Bridge", "Brd_No"};
        qint32 key = m_fx.Bridges[0];
        if (view == lcBridge || view == lcBridgeObject) {
            if (view == lcBridge)
                QVERIFY(ShowPage(form, page));
            edited = form->Module->PassportTables().at(page);
            what = pages[page];
            key = edited->FieldByName(QLatin1String(what.Key))->AsInteger();
        } else {
            // The row of a list view as a table of the program holds it.
            if (view == lcQuery)
                what = {"BrdQry", "Qry_No"}, key = m_fx.Query;
            else if (deleted == u"way")
                what = {"Way", "Way_No"}, key = m_fx.Way;
            own = std::make_unique<TTable>();
            own->SetDatabaseName(MainDatabaseName());
            own->SetTableName(QLatin1String(what.Table));
            own->Open();
            QVERIFY(own->Locate(QLatin1String(what.Key), key));
            edited = own.get();
        }
        {
            TDatabase other(QStringLiteral("Other"), QStringLiteral("velmarod.sqlite"));
            other.Open(m_demo);
            if (deleted == u"bridge") {
                for (const char *table : {"Bridge WHERE Brd_No", "Common WHERE Cm_Bridge", "Building WHERE Bld_Bridge",
                                          "Support WHERE Sup_Bridge", "Document WHERE Doc_Bridge",
                                          "Defect WHERE Def_BrdNo", "State WHERE St_Bridge", "BrdObj WHERE Obj_Bridge"})
                    other.ExecSQL(QStringLiteral("DELETE FROM %1 = ?").arg(QLatin1String(table)), {m_fx.Bridges[0]});
            } else {
                other.ExecSQL(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                  .arg(QLatin1String(what.Table), QLatin1String(what.Key)),
                              {key});
            }
        }
        TMainHost host(main);
        try {
            edited->Edit();
            QFAIL("the edit of a deleted row went through");
        } catch (const EDatabaseError &error) {
            QCOMPARE(error.Kind(), TDbErrorKind::RecordDeleted);
            AppOnException(&host, main, error);
        }
        QVERIFY(!answerer.Asked.isEmpty());
        QCOMPARE(answerer.Asked.constLast().section(u'|', 0, 0), message);
        TPass_Any *current = CurrentLevel(main);
        QVERIFY(current);
        QCOMPARE(int(current->LevelCode()), level);
        QCOMPARE(int(main->GetViewKind()), level);
        QCOMPARE(main->Tree->currentItem(), current->Node());
        // The tree no longer offers what went.
        if (view == lcBridgeObject)
            QVERIFY(!current->FindChild(m_fx.Object));
        if (level == lcWayBridges && view == lcBridge)
            QVERIFY(!current->FindChild(m_fx.Bridges[0]));
        if (level == lcBridge)
            QCOMPARE(form->PassportBridge(), m_fx.Bridges[0]);
    }

    // A click on another road's node shows that road: the view, the info line and the level box follow the
    // node at once without a delay, and after it with one.
    void clickOnNodeShowsIt_data()
    {
        QTest::addColumn<int>("delay");
        QTest::newRow("no delay") << 0;
        QTest::newRow("one second") << 1;
    }
    void clickOnNodeShowsIt()
    {
        QFETCH(int, delay);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GetConfig()->SetDelayTime(delay);
        main->ApplySettings();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QTreeWidgetItem *shown = FindWayNode(main->Tree, m_fx.Way, true);
        QVERIFY(shown);
        Select(main, shown);
        QTreeWidgetItem *roads = shown->parent();
        QTreeWidgetItem *other = roads->child(roads->indexOfChild(shown) == 0 ? 1 : 0);
        QVERIFY(other && other != shown);
        main->Tree->scrollToItem(other);
        const QRect rect = main->Tree->visualItemRect(other);
        QVERIFY(rect.isValid());

        QTest::mouseClick(main->Tree->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(main->Tree->currentItem(), other);
        QVERIFY(other->isSelected());
        QVERIFY(QTest::qWaitFor([&] { return CurrentLevel(main) && CurrentLevel(main)->Node() == other; }, 3000));
        QCOMPARE(int(main->GetViewKind()), int(lcWay));
        QCOMPARE(main->LevelCombo()->currentText(), other->text(0));
        QCOMPARE(main->PanelInfo->text(), QStringLiteral("  ") + CurrentLevel(main)->GetLevelCaption());
        QVERIFY(main->PanelInfo->text().endsWith(other->text(0)));
        QVERIFY(!main->HasPendingChange());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The next start opens where this one ended: the passport on its page, row and editor line; the grids of
    // the bridge levels on their row and column.
    void positionSurvivesRestart_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("delay");
        QTest::newRow("passport, supports page") << int(lcBridge) << 3 << 0;
        QTest::newRow("passport, general data") << int(lcBridge) << 1 << 0;
        QTest::newRow("passport, supports page, a delay") << int(lcBridge) << 3 << 1;
        QTest::newRow("road's bridges") << int(lcWayBridges) << -1 << 0;
        QTest::newRow("road's bridges, a delay") << int(lcWayBridges) << -1 << 1;
        QTest::newRow("saved queries") << int(lcQueries) << -1 << 0;
        QTest::newRow("lists") << int(lcLists) << -1 << 0;
        QTest::newRow("bridges of a list") << int(lcList) << -1 << 0;
        QTest::newRow("query, general data page") << int(lcQuery) << 1 << 0;
    }
    void positionSurvivesRestart()
    {
        QFETCH(int, view);
        QFETCH(int, page);
        QFETCH(int, delay);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        qint32 support = -1;
        if (view == lcBridge && page == 3) {
            // A second support, which the position must name.
            TDatabase *db = ModuleDatabase()->DbVelmarod();
            db->ExecSQL(QStringLiteral("INSERT INTO Support (Sup_Bridge) VALUES (?)"), {m_fx.Bridges[0]});
            support = db->SelectValue(QStringLiteral("SELECT MAX(Sup_No) FROM Support")).toInt();
        }
        GoToView(main, view);
        int line = -1;
        qint32 row = -1;
        TDBGridEh *grid = nullptr;
        if (view == lcBridge || view == lcQuery) {
            if (support != -1)
                form->ReopenSupports(support);
            if (view == lcQuery)
                form->PagesBrdQuery->setCurrentIndex(page);
            else
                QVERIFY(ShowPage(form, page));
            if (support != -1)
                QCOMPARE(form->QueryNavSupport->FieldByName(QStringLiteral("Sup_No"))->AsInteger(), support);
            TInpListBox *editor = form->GetActiveEditor();
            QVERIFY(editor);
            for (int i = editor->LineCount() - 1; i > 0 && line < 0; --i)
                if (!editor->IsLineDisabled(i))
                    line = i;
            QVERIFY(line > 0);
            editor->SetCurrentLine(line);
        } else {
            grid = view == lcWayBridges ? form->DBGridBridge
                   : view == lcQueries  ? form->DBGridQueryList
                   : view == lcLists    ? form->DBGridListList
                                        : form->DBGridListBridges;
            TDataSet *rows = grid->DataSet();
            const QString key = rows->Fields().at(0)->FieldName();
            row = view == lcQueries ? m_fx.Query : view == lcLists ? m_fx.List : m_fx.Bridges[1];
            QVERIFY(rows->Locate(key, row));
            grid->SetSelectedIndex(2);
            QCOMPARE(grid->SelectedIndex(), 2);
        }
        QTreeWidgetItem *node = main->Tree->currentItem();
        const QString nodeText = node->text(0);
        // The next start with the selection delay of the settings.
        GetConfig()->SetDelayTime(delay);
        m_run->Finish();
        delete m_run;
        m_run = new TVelmarodRun;
        QVERIFY(StartRun(*m_run));

        main = m_run->Main();
        form = Bridges(*m_run);
        QCOMPARE(int(main->GetViewKind()), view);
        QCOMPARE(main->Tree->currentItem()->text(0), nodeText);
        if (view == lcBridge) {
            QCOMPARE(CurrentLevel(main)->Id(), m_fx.Bridges[0]);
            QCOMPARE(form->GetPageTag(), page);
            if (support != -1)
                QCOMPARE(form->QueryNavSupport->FieldByName(QStringLiteral("Sup_No"))->AsInteger(), support);
            QCOMPARE(form->GetActiveEditor()->CurrentLine(), line);
        } else if (view == lcQuery) {
            QCOMPARE(form->PagesBrdQuery->currentIndex(), page);
            QVERIFY(form->GetActiveEditor());
            QCOMPARE(form->GetActiveEditor()->CurrentLine(), line);
        } else {
            grid = view == lcWayBridges ? form->DBGridBridge
                   : view == lcQueries  ? form->DBGridQueryList
                   : view == lcLists    ? form->DBGridListList
                                        : form->DBGridListBridges;
            TDataSet *rows = grid->DataSet();
            QCOMPARE(rows->Fields().at(0)->AsInteger(), row);
            QCOMPARE(grid->SelectedIndex(), 2);
        }
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Back from a passport to its road's bridges, an unchanged list is refreshed, not opened again; a change
    // written meanwhile by another copy still shows.
    void backToUnchangedListKeepsItsRows()
    {
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        main->GotoBridge(m_fx.Bridges[0]);
        QCOMPARE(int(main->GetViewKind()), int(lcBridge));
        int opened = 0;
        form->QueryBridge->AfterOpen.Set(form, [&opened](TDataSet *) { ++opened; });
        const auto unhook = qScopeGuard([form] { form->QueryBridge->AfterOpen = nullptr; });
        // As a passport's own refresh leaves the bridge lists.
        form->MarkBridgeViewsStale();
        main->PrevLevel();
        QCOMPARE(int(main->GetViewKind()), int(lcWayBridges));
        QCOMPARE(opened, 0);
        QCOMPARE(form->QueryBridge->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), m_fx.Bridges[0]);

        QVERIFY(OtherConnectionRenames(m_fx.Bridges[0], QStringLiteral("Переименованный")));
        main->NextLevel();
        QCOMPARE(int(main->GetViewKind()), int(lcBridge));
        form->MarkBridgeViewsStale();
        main->PrevLevel();
        QCOMPARE(opened, 0);
        QCOMPARE(form->QueryBridge->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), m_fx.Bridges[0]);
        QVERIFY(form->QueryBridge->FieldByName(QStringLiteral("Cm_Name"))
                    ->AsString()
                    .startsWith(QStringLiteral("Переименованный")));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Going up from an object to its bridge shows the passport's objects page, whatever page it showed before.
    void upFromObjectShowsObjectsPage()
    {
        const int ObjectsPage = 7;
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        main->GotoBridge(m_fx.Bridges[0]);
        QVERIFY(ShowPage(form, 2));
        GoToView(main, lcBridgeObject);
        main->PrevLevel();
        QCOMPARE(int(main->GetViewKind()), int(lcBridge));
        QCOMPARE(CurrentLevel(main)->Id(), m_fx.Bridges[0]);
        QCOMPARE(form->GetPageTag(), int(ObjectsPage));
        // The page-change handling ran: the objects page's tools are the ones shown.
        QCOMPARE(form->GetPageToolPanel(), form->PageToolPanel(ObjectsPage));
        QVERIFY(form->GetPageToolPanel()->isVisible());
        for (int other = 0; other < ObjectsPage; ++other)
            if (QWidget *panel = form->PageToolPanel(other))
                QVERIFY(!panel->isVisible());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // An object's caption is its stored name (or "Объект без имени"), a dash and the bridge's caption: not
    // the node's text, which is cut and carries the type.
    void objectCaption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        const QString longName = QStringLiteral("Фасад со стороны реки ").repeated(6).trimmed();
        QTest::newRow("with a type") << QStringLiteral("Фасад") << QStringLiteral("Фасад");
        QTest::newRow("no name") << QString() << QStringLiteral("Объект без имени");
        QTest::newRow("long name") << longName << longName;
    }
    void objectCaption()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        ModuleDatabase()->DbVelmarod()->ExecSQL(
            QStringLiteral("UPDATE BrdObj SET Obj_Name = ?, Obj_Type = 'Рисунок' WHERE Obj_No = ?"),
            {name.isEmpty() ? QVariant() : QVariant(name), m_fx.Object});
        GoToView(main, lcBridgeObject);
        TPass_Any *object = CurrentLevel(main);
        QVERIFY(object->Node()->text(0).endsWith(QStringLiteral(" (Рисунок)")));
        const QString bridge = object->ParentPass()->GetLevelCaption();
        QVERIFY(!bridge.isEmpty());
        QCOMPARE(object->GetLevelCaption(), caption + u'-' + bridge);
        QCOMPARE(main->PanelInfo->text(), QStringLiteral("  ") + caption + u'-' + bridge);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A request to go to a bridge the walk cannot reach leaves the browser where it is, without a word.
    void unreachableBridgeRequest_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("no such bridge") << QString();
        QTest::newRow("its road is gone") << QStringLiteral("UPDATE Bridge SET Brd_WayNo = 987654 WHERE Brd_No = ?");
        QTest::newRow("no general data") << QStringLiteral("DELETE FROM Common WHERE Cm_Bridge = ?");
    }
    void unreachableBridgeRequest()
    {
        QFETCH(QString, change);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        const qint32 bridge = change.isEmpty() ? 987654 : m_fx.Bridges[1];
        if (!change.isEmpty())
            ModuleDatabase()->DbVelmarod()->ExecSQL(change, {bridge});
        GoToView(main, lcLists);
        QTreeWidgetItem *node = main->Tree->currentItem();
        main->RequestGotoBridge(bridge);
        main->GotoBridge(bridge);
        QCOMPARE(main->Tree->currentItem(), node);
        QCOMPARE(CurrentLevel(main)->Node(), node);
        QCOMPARE(int(main->GetViewKind()), int(lcLists));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Another copy moved the passport's bridge to another road: the save that reads the move puts the
    // bridge's node under the new road, and the passport stays shown there.
    void bridgeMovedByAnotherCopy()
    {
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        const qint32 road =
            db->SelectValue(QStringLiteral("SELECT MIN(Way_No) FROM Way WHERE Way_No <> ?"), {m_fx.Way}).toInt();
        main->GotoBridge(m_fx.Bridges[0]);
        QCOMPARE(CurrentLevel(main)->Id(), m_fx.Bridges[0]);
        QVERIFY(ShowPage(form, 0));
        TPass_Any *oldBridges = CurrentLevel(main)->ParentPass();
        QCOMPARE(oldBridges->ParentPass()->Id(), m_fx.Way);
        // The way there built the bridge's node alone; expanded, the road's folder holds its other bridges.
        oldBridges->ExpandNode();
        QCOMPARE(main->Tree->currentItem(), CurrentLevel(main)->Node());
        {
            TDatabase other(QStringLiteral("Other"), QStringLiteral("velmarod.sqlite"));
            other.Open(m_demo);
            other.ExecSQL(QStringLiteral("UPDATE Bridge SET Brd_WayNo = ? WHERE Brd_No = ?"), {road, m_fx.Bridges[0]});
        }
        GetConfig()->SetAutoPost(true);
        TTable *bridges = form->Module->TblBridge;
        bridges->Edit();
        QCOMPARE(bridges->FieldByName(QStringLiteral("Brd_WayNo"))->AsInteger(), road);
        main->CommitCurrentForm();
        QVERIFY(!bridges->Editing());

        QTRY_VERIFY(CurrentLevel(main)->ParentPass() != oldBridges);
        TPass_Any *bridge = CurrentLevel(main);
        QCOMPARE(int(bridge->LevelCode()), int(lcBridge));
        QCOMPARE(bridge->Id(), m_fx.Bridges[0]);
        QCOMPARE(bridge->ParentPass()->ParentPass()->Id(), road);
        QCOMPARE(main->Tree->currentItem(), bridge->Node());
        QCOMPARE(int(main->GetViewKind()), int(lcBridge));
        QVERIFY(!oldBridges->FindChild(m_fx.Bridges[0]));
        QVERIFY(oldBridges->FindChild(m_fx.Bridges[1]));
        QCOMPARE(form->PassportBridge(), m_fx.Bridges[0]);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Which bridge clipboard commands a view offers, by its marks, what the clipboard holds and where from.
    void clipboardOps_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("listZero");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("ops");
        QTest::newRow("road, nothing marked or held") << int(lcWayBridges) << false << false << "" << false << "";
        QTest::newRow("road, bridges of a road")
            << int(lcWayBridges) << false << true << "road" << false << "cut copy paste";
        QTest::newRow("road, bridges of a list") << int(lcWayBridges) << false << true << "list" << false << "cut copy";
        QTest::newRow("road, read-only") << int(lcWayBridges) << false << true << "road" << true << "cut copy";
        QTest::newRow("query, bridges of a list")
            << int(lcQuery) << false << true << "list" << false << "cut copy paste";
        QTest::newRow("list, bridges of a road") << int(lcList) << false << true << "road" << false << "cut copy paste";
        QTest::newRow("list 0") << int(lcList) << true << true << "road" << false << "copy";
        QTest::newRow("passport") << int(lcBridge) << false << false << "road" << false << "";
    }
    void clipboardOps()
    {
        QFETCH(int, view);
        QFETCH(bool, listZero);
        QFETCH(bool, marked);
        QFETCH(QString, source);
        QFETCH(bool, readOnly);
        QFETCH(QString, ops);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GetConfig()->SetReadOnly(readOnly);
        main->ApplySettings();
        if (listZero) {
            Select(main, FindListNode(main->Tree, 0, true));
            QCOMPARE(int(main->GetViewKind()), view);
        } else {
            GoToView(main, view);
        }
        TFormBridge *form = Bridges(*m_run);
        if (marked)
            MarkBridges(form->GetBridgeGrid(), {m_fx.Bridges[0]});
        QGuiApplication::clipboard()->clear();
        if (source == u"road")
            ClipboardBridge()->CopyBridges({m_fx.Bridges[1]}, -1, m_fx.Way, QStringLiteral("Мост 2"));
        else if (source == u"list")
            ClipboardBridge()->CopyBridges({m_fx.Bridges[1]}, m_fx.List, -1, QStringLiteral("Мост 2"));
        QStringList offered;
        for (auto [op, name] : {std::pair{coCut, "cut"}, std::pair{coCopy, "copy"}, std::pair{coPaste, "paste"}})
            if (form->CanClipboardOp(op))
                offered << QLatin1String(name);
        QCOMPARE(offered.join(u' '), ops);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The Edit menu's cut and copy of the road's bridges put the marked bridges, in marking order, with the
    // road and the form's text of them on the clipboard; without marks the user's clipboard stays as it was.
    void copyRoadBridges_data()
    {
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("one copied") << QList<int>{0} << false << int(bckCopyOne)
                                    << QStringLiteral("Мост 1 ч/з ручей на км %1 а/д ").arg(FormatKilometre(1))
                                           + WayName;
        QTest::newRow("two cut") << QList<int>{1, 0} << true << int(bckCutSeveral)
                                 << QStringLiteral("2 моста на а/д ") + WayName;
        QTest::newRow("nothing marked") << QList<int>{} << false << 0 << QString();
    }
    void copyRoadBridges()
    {
        QFETCH(QList<int>, marks);
        QFETCH(bool, cut);
        QFETCH(int, kind);
        QFETCH(QString, text);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        const QString userText = QStringLiteral("заметка пользователя");
        QGuiApplication::clipboard()->setText(userText);
        GoToView(main, lcWayBridges);
        TFormBridge *form = Bridges(*m_run);
        QAction *item = main->EditItem(cut ? TBrowserEditItem::BrdCut : TBrowserEditItem::BrdCopy);
        QVERIFY(main->MenuEdit()->actions().contains(item));
        QList<qint32> bridges;
        for (int mark : marks)
            bridges << m_fx.Bridges[mark];
        MarkBridges(form->DBGridBridge, bridges);
        TMenuLoopEvent enter(true);
        QApplication::sendEvent(main, &enter);
        QCOMPARE(item->isEnabled(), !bridges.isEmpty());
        item->trigger();
        TMenuLoopEvent exit(false);
        QApplication::sendEvent(main, &exit);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));

        const std::optional<TBridgeClipRec> block = ClipboardBridge()->GetBridges();
        if (bridges.isEmpty()) {
            QVERIFY(!block);
            QCOMPARE(QGuiApplication::clipboard()->text(), userText);
            return;
        }
        QVERIFY(block);
        QCOMPARE(int(block->Kind), kind);
        QCOMPARE(block->Single, bridges.size() == 1 ? bridges.front() : -1);
        QCOMPARE(block->SourceList, -1);
        QCOMPARE(block->SourceRoad, m_fx.Way);
        QCOMPARE(block->Bridges, bridges);
        QCOMPARE(ClipboardBridge()->Text(), text);
    }

    // A new query gets its own list "К запросу " + its name; when that name is taken the query goes again.
    void queryCreatedWithItsList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("created");
        QTest::newRow("free name") << QStringLiteral("Новый запрос") << true;
        QTest::newRow("list name taken") << QStringLiteral("Дубль") << false;
    }
    void queryCreatedWithItsList()
    {
        QFETCH(QString, name);
        QFETCH(bool, created);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        // A list of another owner already carries the name the new query's list would get.
        db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (3, 1, ?)"),
                    {QStringLiteral("К запросу Дубль")});
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GoToView(main, lcQueries);
        TFormBridge *form = Bridges(*m_run);
        SetModalRunner([name](QDialog *dialog) {
            auto *record = qobject_cast<TFormDlgInput *>(dialog);
            if (!record)
                return int(mrCancel);
            record->EditDataSet->FieldByName(QStringLiteral("Name"))->SetAsString(name);
            record->done(mrOk);
            return record->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        CurrentLevel(main)->ExpandNode();
        form->PopItemQueryInsertClick();
        const QVariant qryNo = db->SelectValue(QStringLiteral("SELECT Qry_No FROM BrdQry WHERE Name = ?"), {name});
        QCOMPARE(!qryNo.isNull(), created);
        const QString listName = QStringLiteral("К запросу ") + name;
        if (created) {
            QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
            QCOMPARE(db->SelectValue(QStringLiteral("SELECT Lst_ObjectType || ' ' || Lst_Object FROM BrdList "
                                                    "WHERE Lst_Name = ?"),
                                     {listName})
                         .toString(),
                     QStringLiteral("1 %1").arg(qryNo.toInt()));
            QCOMPARE(form->QueryBrdQry->FieldByName(QStringLiteral("Qry_No"))->AsInteger(), qryNo.toInt());
            QVERIFY(FindQueryNode(main->Tree, qryNo.toInt(), false));
        } else {
            QCOMPARE(answerer.Asked,
                     QStringList{QStringLiteral("Нельзя создать принадлежащий объекту список.\nСписок \"%1\" уже "
                                                "существует.|Ошибка создания объекта|10")
                                     .arg(listName)});
            QCOMPARE(
                db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdList WHERE Lst_Name = ?"), {listName}).toInt(),
                1);
        }
    }

    // A query goes with its list and the list's bridges; a query whose list went is deleted all the same.
    void queryDeletedWithItsList_data()
    {
        QTest::addColumn<bool>("listGone");
        QTest::newRow("with its list") << false;
        QTest::newRow("its list gone") << true;
    }
    void queryDeletedWithItsList()
    {
        QFETCH(bool, listGone);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        if (listGone) {
            db->ExecSQL(QStringLiteral("DELETE FROM BrdLItem WHERE List = ?"), {m_fx.ResultList});
            db->ExecSQL(QStringLiteral("DELETE FROM BrdList WHERE Lst_No = ?"), {m_fx.ResultList});
        }
        TAnswerer answerer;
        answerer.Answers = {IDYES};
        GoToView(m_run->Main(), lcQueries);
        TFormBridge *form = Bridges(*m_run);
        QVERIFY(form->QueryBrdQry->Locate(QStringLiteral("Qry_No"), m_fx.Query));
        form->PopItemQueryDeleteClick();
        QCOMPARE(answerer.Asked,
                 QStringList{QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить запрос "
                                            "\"%1\" и принадлежащий ему список?|Удаление запроса|123")
                                 .arg(QueryName)});
        QVERIFY(db->SelectValue(QStringLiteral("SELECT 1 FROM BrdQry WHERE Qry_No = ?"), {m_fx.Query}).isNull());
        QVERIFY(db->SelectValue(QStringLiteral("SELECT 1 FROM BrdList WHERE Lst_No = ?"), {m_fx.ResultList}).isNull());
        QCOMPARE(
            db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {m_fx.ResultList}).toInt(),
            0);
        QVERIFY(!form->QueryBrdQry->Locate(QStringLiteral("Qry_No"), m_fx.Query));
    }

    // Bridges cut from a load-passage calculation's list leave its protocol with it.
    void cutFromCalculationList()
    {
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        db->ExecSQL(QStringLiteral("INSERT INTO PassLoad (Pld_Name) VALUES ('Расчет проверки')"));
        const qint32 calculation = db->SelectValue(QStringLiteral("SELECT MAX(Pld_No) FROM PassLoad")).toInt();
        db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (2, ?, ?)"),
                    {calculation, QStringLiteral("К расчету проверки")});
        const qint32 source = db->SelectValue(QStringLiteral("SELECT MAX(Lst_No) FROM BrdList")).toInt();
        const qint32 bridge = db->SelectValue(QStringLiteral("SELECT MIN(Brd_No) FROM Bridge WHERE Brd_No NOT IN "
                                                             "(SELECT Bridge FROM BrdLItem WHERE List = ?)"),
                                              {m_fx.List})
                                  .toInt();
        db->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {source, bridge});
        db->ExecSQL(QStringLiteral("INSERT INTO Protocol (Prt_PldNo, Prt_Bridge, Prt_State) VALUES (?, ?, 1)"),
                    {calculation, bridge});
        TAnswerer answerer;
        answerer.Answers = {IDYES};
        GoToView(m_run->Main(), lcList);
        ClipboardBridge()->CutBridges({bridge}, source, -1, QStringLiteral("Мост"));
        Bridges(*m_run)->PasteBridges();
        QCOMPARE(answerer.Asked,
                 QStringList{QStringLiteral("Переместить Мост в текущий список?|Вставка в список|124")});
        QVERIFY(!db->SelectValue(QStringLiteral("SELECT 1 FROM BrdLItem WHERE List = ? AND Bridge = ?"),
                                 {m_fx.List, bridge})
                     .isNull());
        QVERIFY(db->SelectValue(QStringLiteral("SELECT 1 FROM BrdLItem WHERE List = ?"), {source}).isNull());
        QVERIFY(db->SelectValue(QStringLiteral("SELECT 1 FROM Protocol WHERE Prt_PldNo = ?"), {calculation}).isNull());
        QVERIFY(!ClipboardBridge()->GetBridges());
    }

    // A renamed query renames its list; a taken list name keeps the query's old name.
    void queryRenamedWithItsList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("free name") << QStringLiteral("Новое имя") << true;
        QTest::newRow("list name taken") << QStringLiteral("Дубль") << false;
    }
    void queryRenamedWithItsList()
    {
        QFETCH(QString, name);
        QFETCH(bool, renamed);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (3, 1, ?)"),
                    {QStringLiteral("К запросу Дубль")});
        TAnswerer answerer;
        GoToView(m_run->Main(), lcQueries);
        TFormBridge *form = Bridges(*m_run);
        QVERIFY(form->QueryBrdQry->Locate(QStringLiteral("Qry_No"), m_fx.Query));
        SetModalRunner([name](QDialog *dialog) {
            auto *record = qobject_cast<TFormDlgInput *>(dialog);
            if (!record)
                return int(mrCancel);
            record->EditDataSet->FieldByName(QStringLiteral("Name"))->SetAsString(name);
            record->done(mrOk);
            return record->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        form->PopItemQueryEditClick();
        QCOMPARE(db->SelectValue(QStringLiteral("SELECT Name FROM BrdQry WHERE Qry_No = ?"), {m_fx.Query}).toString(),
                 renamed ? name : QueryName);
        QCOMPARE(db->SelectValue(QStringLiteral("SELECT Lst_Name FROM BrdList WHERE Lst_No = ?"), {m_fx.ResultList})
                     .toString(),
                 renamed ? QStringLiteral("К запросу ") + name : QueryName);
        if (renamed)
            QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        else
            QCOMPARE(answerer.Asked,
                     QStringList{QStringLiteral("Нельзя изменить имя принадлежащего объекту списка.\nСписок "
                                                "\"К запросу Дубль\" уже существует.|Ошибка изменения имени "
                                                "объекта|10")});
    }

    // The date filter of the calculations' lists keeps to its owners' dates, given as bound values.
    void ownedListFilter()
    {
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        QList<qint32> lists;
        for (auto [name, date] : {std::pair{"Расчет 2020", "2020-05-01"}, std::pair{"Расчет 2024", "2024-05-01"},
                                  std::pair{"Расчет без даты", ""}}) {
            db->ExecSQL(QStringLiteral("INSERT INTO PassLoad (Pld_Name, Pld_Date) VALUES (?, ?)"),
                        {QString::fromUtf8(name), *date ? QVariant(QLatin1String(date)) : QVariant()});
            const qint32 owner = db->SelectValue(QStringLiteral("SELECT MAX(Pld_No) FROM PassLoad")).toInt();
            db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (2, ?, ?)"),
                        {owner, QStringLiteral("К расчету ") + QString::fromUtf8(name)});
            lists << db->SelectValue(QStringLiteral("SELECT MAX(Lst_No) FROM BrdList")).toInt();
        }
        TAnswerer answerer;
        GoToView(m_run->Main(), lcLists);
        TFormBridge *form = Bridges(*m_run);
        const auto shown = [form, &lists] {
            QString marks;
            for (qint32 list : lists)
                marks += form->QueryBrdLst->Locate(QStringLiteral("Lst_No"), list) ? u'+' : u'-';
            return marks;
        };
        QCOMPARE(shown(), QStringLiteral("+++"));
        form->SetOwnedListFilter(2, TFormBridge::TOwnedListFilter::Range, QDate(2020, 1, 1), QDate(2020, 12, 31));
        QCOMPARE(shown(), QStringLiteral("+--"));
        form->SetOwnedListFilter(2, TFormBridge::TOwnedListFilter::NoDate);
        QCOMPARE(shown(), QStringLiteral("--+"));
        form->SetOwnedListFilter(2, TFormBridge::TOwnedListFilter::None);
        QCOMPARE(shown(), QStringLiteral("+++"));
        QVERIFY(form->QueryBrdLst->Locate(QStringLiteral("Lst_No"), m_fx.List));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A user list may not be named like an owned one; the owners' lists are.
    void ownedListPrefixes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("user, plan prefix") << -1 << QStringLiteral("К плану ремонта на лето") << true;
        QTest::newRow("user, query prefix") << -1 << QStringLiteral("К запросу чужому") << true;
        QTest::newRow("user, calculation prefix") << -1 << QStringLiteral("К расчету А-11") << true;
        QTest::newRow("user, other name") << -1 << QStringLiteral("К планам на лето") << false;
        QTest::newRow("repair plan's list") << 3 << QStringLiteral("К плану ремонта на лето") << false;
    }
    void ownedListPrefixes()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        TAnswerer answerer;
        GoToView(m_run->Main(), lcLists);
        TFormBridge *form = Bridges(*m_run);
        form->OpenListTables();
        TTable *lists = form->TblBrdList;
        lists->Append();
        lists->FieldByName(QStringLiteral("Lst_ObjectType"))->SetAsInteger(kind);
        if (kind != -1)
            lists->FieldByName(QStringLiteral("Lst_Object"))->SetAsInteger(7);
        lists->FieldByName(QStringLiteral("Lst_Name"))->SetAsString(name);
        QString error;
        try {
            lists->Post();
        } catch (const Exception &e) {
            error = e.Message();
            lists->Cancel();
        }
        QCOMPARE(error, refused ? QStringLiteral("Измените название списка") : QString());
        QCOMPARE(ModuleDatabase()
                     ->DbVelmarod()
                     ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdList WHERE Lst_Name = ?"), {name})
                     .toInt(),
                 refused ? 0 : 1);
    }

    // The list's record dialog refuses an owned prefix: it stays open on the name line, nothing is stored.
    void listDialogRefusesOwnedPrefix()
    {
        TAnswerer answerer;
        answerer.Answers = {IDOK, IDYES};
        GoToView(m_run->Main(), lcLists);
        TFormBridge *form = Bridges(*m_run);
        int lineAfterRefusal = -1;
        bool openAfterRefusal = false;
        SetModalRunner([&](QDialog *dialog) {
            auto *record = qobject_cast<TFormDlgInput *>(dialog);
            if (!record)
                return int(mrCancel);
            record->DBInpListBox->SetCurrentLine(1);
            record->EditDataSet->FieldByName(QStringLiteral("Lst_Name"))->SetAsString(QStringLiteral("К плану лета"));
            record->done(mrOk);
            lineAfterRefusal = record->DBInpListBox->CurrentLine();
            openAfterRefusal = record->isVisible();
            record->done(mrCancel);
            return record->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        form->PopItemListInsertClick();
        QCOMPARE(lineAfterRefusal, 0);
        QVERIFY(openAfterRefusal);
        QVERIFY(!answerer.Asked.isEmpty());
        QVERIFY2(answerer.Asked.first().startsWith(QStringLiteral("Измените название списка|")),
                 qPrintable(answerer.Asked.join(u'\n')));
        QVERIFY(ModuleDatabase()
                    ->DbVelmarod()
                    ->SelectValue(QStringLiteral("SELECT 1 FROM BrdList WHERE Lst_Name = 'К плану лета'"))
                    .isNull());
        QCOMPARE(form->TblBrdList->State(), dsBrowse);
    }

    // List 0 holds every bridge: its count and length show "***", and it cannot be deleted. Other lists show
    // their length with two decimals.
    void listZeroStays()
    {
        TAnswerer answerer;
        ModuleDatabase()->DbVelmarod()->ExecSQL(
            QStringLiteral("UPDATE Common SET Cm_BridgeLength = 6.25 WHERE Cm_Bridge IN (?, ?)"),
            {m_fx.Bridges[0], m_fx.Bridges[1]});
        GoToView(m_run->Main(), lcLists);
        TFormBridge *form = Bridges(*m_run);
        TQuery *lists = form->QueryBrdLst;
        const auto cell = [lists](qint32 listNo, const char *field) {
            for (int row = 0; row < lists->DisplayRowCount(); ++row)
                if (lists->RowValue(row, lists->FieldByName(QStringLiteral("Lst_No"))).toInt() == listNo)
                    return lists->RowDisplayText(row, lists->FieldByName(QLatin1String(field)));
            return QStringLiteral("none");
        };
        QCOMPARE(cell(0, "Brd_Count"), QStringLiteral("***"));
        QCOMPARE(cell(0, "SumLength"), QStringLiteral("***"));
        QCOMPARE(cell(m_fx.List, "Brd_Count"), QStringLiteral("2"));
        QCOMPARE(cell(m_fx.List, "SumLength"), FloatToStrFixed(12.5, 2));
        QVERIFY(lists->Locate(QStringLiteral("Lst_No"), 0));
        form->PopItemListDeleteClick();
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Список Все мосты нельзя удалить!|Удаление списка|40")});
        QVERIFY(!ModuleDatabase()
                     ->DbVelmarod()
                     ->SelectValue(QStringLiteral("SELECT 1 FROM BrdList WHERE Lst_No = 0"))
                     .isNull());
    }

    // Pasting into a list adds the bridges it lacks and tells how many of them it took.
    void pasteIntoList()
    {
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        QList<qint32> bridges{m_fx.Bridges[0], m_fx.Bridges[1]};
        const QList<QVariantList> others = db->SelectRows(
            QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_No NOT IN (?, ?) ORDER BY Brd_No LIMIT 3"),
            {m_fx.Bridges[0], m_fx.Bridges[1]});
        QCOMPARE(others.size(), 3);
        for (const QVariantList &row : others)
            bridges << row.at(0).toInt();
        TAnswerer answerer;
        answerer.Answers = {IDYES, IDOK};
        GoToView(m_run->Main(), lcList);
        TFormBridge *form = Bridges(*m_run);
        const QString text = QStringLiteral("5 мостов");
        ClipboardBridge()->CopyBridges(bridges, -1, -1, text);
        form->PasteBridges();
        QCOMPARE(answerer.Asked,
                 (QStringList{QStringLiteral("Добавить 5 мостов в текущий список?|Вставка в список|124"),
                              QStringLiteral("Удалось добавить 3 моста из 5.|Вставка мостов|40")}));
        QCOMPARE(db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {m_fx.List}).toInt(),
                 5);
        QCOMPARE(form->QueryListBridges->RecordCount(), 5);
        QCOMPARE(form->QueryListBridges->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), bridges.at(2));
    }

    // What a paste into a list refuses, and the paste whose bridges are all there already.
    void pasteIntoListRefused_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("one already there")
            << 0 << false << QStringList{QStringLiteral("Мост уже есть в текущем списке.|Вставка не выполнена|40")};
        QTest::newRow("cut from a road") << 1 << true
                                         << QStringList{QStringLiteral("Нельзя переместить мосты из дороги в список."
                                                                       "\r\nМожно только скопировать.|Вставка не "
                                                                       "выполнена|40")};
        QTest::newRow("all there already")
            << 2 << false
            << QStringList{QStringLiteral("Добавить Мост в текущий список?|Вставка в список|124"),
                           QStringLiteral("Все добавляемые мосты уже есть в текущем списке.|Вставка мостов|40")};
        QTest::newRow("deleted meanwhile")
            << 3 << false << QStringList{QStringLiteral("Скопированный в буфер Мост был удален.|Вставка мостов|30")};
    }
    void pasteIntoListRefused()
    {
        QFETCH(int, source);
        QFETCH(bool, cut);
        QFETCH(QStringList, asked);
        TAnswerer answerer;
        answerer.Answers = {IDYES, IDOK};
        GoToView(m_run->Main(), lcList);
        const QString text = QStringLiteral("Мост");
        // 0: one bridge of the list from the road, 1: another road's bridge, 2: the list's two from another list, 3: a
        // bridge no longer there.
        const qint32 other = ModuleDatabase()
                                 ->DbVelmarod()
                                 ->SelectValue(QStringLiteral("SELECT MIN(Brd_No) FROM Bridge WHERE Brd_No NOT IN "
                                                              "(SELECT Bridge FROM BrdLItem WHERE List = ?)"),
                                               {m_fx.List})
                                 .toInt();
        const QList<qint32> bridges = source == 2   ? QList<qint32>{m_fx.Bridges[0], m_fx.Bridges[1]}
                                      : source == 1 ? QList<qint32>{other}
                                      : source == 3 ? QList<qint32>{999999}
                                                    : QList<qint32>{m_fx.Bridges[0]};
        ClipboardBridge()->PutBridges(cut, bridges, source == 2 ? m_fx.ResultList : -1, source == 2 ? -1 : m_fx.Way,
                                      text);
        Bridges(*m_run)->PasteBridges();
        QCOMPARE(answerer.Asked, asked);
        QCOMPARE(ModuleDatabase()
                     ->DbVelmarod()
                     ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {m_fx.List})
                     .toInt(),
                 2);
    }

    // "Перейти к" names the owner of the current list; a list of the user has none.
    void gotoOwnerItem_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("user") << -1 << QStringLiteral("Нельзя перейти");
        QTest::newRow("query") << 1 << QStringLiteral("Перейти к &Запросу");
        QTest::newRow("calculation") << 2 << QStringLiteral("Перейти к &Расчету");
        QTest::newRow("repair plan") << 3 << QStringLiteral("Перейти к &Плану ремонта");
    }
    void gotoOwnerItem()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        qint32 listNo = kind == 1 ? m_fx.ResultList : m_fx.List;
        if (kind == 2 || kind == 3) {
            db->ExecSQL(kind == 2 ? QStringLiteral("INSERT INTO PassLoad (Pld_Name) VALUES ('Владелец')")
                                  : QStringLiteral("INSERT INTO RepPlan (RP_Name) VALUES ('Владелец')"));
            const qint32 owner = db->SelectValue(QStringLiteral("SELECT last_insert_rowid()")).toInt();
            db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (?, ?, ?)"),
                        {kind, owner, QStringLiteral("Список владельца")});
            listNo = db->SelectValue(QStringLiteral("SELECT MAX(Lst_No) FROM BrdList")).toInt();
        }
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GoToView(main, lcLists);
        TFormBridge *form = Bridges(*m_run);
        QVERIFY(form->QueryBrdLst->Locate(QStringLiteral("Lst_No"), listNo));
        form->UpdateGotoOwnerItem();
        QCOMPARE(form->PopItemListBridgesGotoQuery->text(), caption);
        QCOMPARE(form->PopItemListBridgesGotoQuery->isEnabled(), kind != -1);
        if (kind != 1)
            return;
        form->PopItemListBridgesGotoQuery->trigger();
        QCOMPARE(int(main->GetViewKind()), int(lcQuery));
        QCOMPARE(CurrentLevel(main)->Id(), m_fx.Query);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // "Перейти к Дороге" shows the road's bridges on the list's current bridge.
    void gotoWayBridge()
    {
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GoToView(main, lcList);
        TFormBridge *form = Bridges(*m_run);
        QVERIFY(form->QueryListBridges->Locate(QStringLiteral("Brd_No"), m_fx.Bridges[1]));
        form->PopItemGotoWay->trigger();
        QCOMPARE(int(main->GetViewKind()), int(lcWayBridges));
        QCOMPARE(form->QueryBridge->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), m_fx.Bridges[1]);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // "Перейти на Список" shows the query's own list on the result's current bridge.
    void gotoListBridge()
    {
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GoToView(main, lcQuery);
        TFormBridge *form = Bridges(*m_run);
        QVERIFY(form->QueryQryBridgesList->Locate(QStringLiteral("Bridge"), m_fx.Bridges[1]));
        form->PopItemGotoList->trigger();
        QCOMPARE(int(main->GetViewKind()), int(lcList));
        QCOMPARE(CurrentLevel(main)->Id(), m_fx.ResultList);
        QCOMPARE(form->QueryListBridges->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), m_fx.Bridges[1]);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A bridge without a design load, a required action or an obstacle is in every bridge list, by its name.
    void bareBridgeInEveryList_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("obstacle");
        for (const auto &[view, name] :
             {std::pair{int(lcWayBridges), "road"}, std::pair{int(lcQuery), "query"}, std::pair{int(lcList), "list"}}) {
            QTest::addRow("%s, no obstacle", name) << view << QString();
            QTest::addRow("%s, empty obstacle", name) << view << QStringLiteral("");
        }
    }
    void bareBridgeInEveryList()
    {
        QFETCH(int, view);
        QFETCH(QString, obstacle);
        TAnswerer answerer;
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        const qint32 bare = m_fx.Bridges[1];
        db->ExecSQL(QStringLiteral("UPDATE Common SET Cm_ProjectLoads = NULL, Cm_Obstacle = ? WHERE Cm_Bridge = ?"),
                    {obstacle.isNull() ? QVariant() : QVariant(obstacle), bare});
        db->ExecSQL(QStringLiteral("UPDATE State SET St_ActionNo = NULL WHERE St_Bridge = ?"), {bare});
        // The other bridge names a load and an action that the system database does not hold.
        db->ExecSQL(QStringLiteral("UPDATE Common SET Cm_ProjectLoads = -7 WHERE Cm_Bridge = ?"), {m_fx.Bridges[0]});
        db->ExecSQL(QStringLiteral("UPDATE State SET St_ActionNo = -7 WHERE St_Bridge = ?"), {m_fx.Bridges[0]});
        TFormMain *main = m_run->Main();
        GoToView(main, view);
        TQuery *rows = Bridges(*m_run)->FindView(TLevelCode(view))->Query;
        QVERIFY(rows->Locate(rows->Fields().at(0)->FieldName(), bare));
        QCOMPARE(rows->FieldByName(QStringLiteral("Cm_Name"))->AsString(), QStringLiteral("Мост 2"));
        QVERIFY(rows->FieldByName(QStringLiteral("Pwr_Name"))->IsNull());
        QVERIFY(rows->FieldByName(QStringLiteral("Ac_Name"))->IsNull());
        QVERIFY(rows->Locate(rows->Fields().at(0)->FieldName(), m_fx.Bridges[0]));
        QCOMPARE(rows->FieldByName(QStringLiteral("Cm_Name"))->AsString(), QStringLiteral("Мост 1 ч/з ручей"));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A cut of a list's bridges pasted into the same list changes nothing.
    void cutIntoItsOwnList()
    {
        TAnswerer answerer;
        GoToView(m_run->Main(), lcList);
        TFormBridge *form = Bridges(*m_run);
        const QString text = QStringLiteral("Мост 1");
        ClipboardBridge()->CutBridges({m_fx.Bridges[0]}, m_fx.List, -1, text);
        form->PasteBridges();
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Нельзя вставить Мост 1.\r\nИсходный и конечный списки "
                                                            "совпадают.|Добавление мостов в список|40")});
        QCOMPARE(ModuleDatabase()
                     ->DbVelmarod()
                     ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {m_fx.List})
                     .toInt(),
                 2);
        QVERIFY(ClipboardBridge()->GetBridges());
    }

    // Removing marked bridges takes them out of the list; with Shift and Ctrl held, after two questions, out of
    // the database.
    void removeListBridges_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("shiftCtrl");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("inList");
        QTest::addColumn<bool>("inDatabase");
        QTest::newRow("from the list") << true << false
                                       << QStringList{QStringLiteral("Удалить из текущего списка 1 мост?|Удаление "
                                                                     "мостов из списка|123")}
                                       << false << true;
        const QString warning = QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ");
        const QString caption = QStringLiteral("|Удаление мостов из базы данных|133");
        QTest::newRow("Shift+Ctrl: from the database")
            << true << true
            << QStringList{warning + QStringLiteral("из базы данных отмеченные в списке мосты?") + caption,
                           warning + QStringLiteral("из базы данных 1 мост?") + caption}
            << false << false;
        QTest::newRow("nothing marked: the bridges to remove are asked for")
            << false << false
            << QStringList{QStringLiteral("Необходимо пометить удаляемые из списка мосты.|Удаление из списка|40")}
            << true << true;
    }
    void removeListBridges()
    {
        QFETCH(bool, marked);
        QFETCH(bool, shiftCtrl);
        QFETCH(QStringList, asked);
        QFETCH(bool, inList);
        QFETCH(bool, inDatabase);
        TAnswerer answerer;
        answerer.Answers = {IDYES, IDYES};
        GoToView(m_run->Main(), lcList);
        TFormBridge *form = Bridges(*m_run);
        if (marked)
            MarkBridges(form->DBGridListBridges, {m_fx.Bridges[1]});
        if (shiftCtrl)
            QTest::keyPress(form->DBGridListBridges, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
        const auto release = qScopeGuard([&] {
            if (shiftCtrl)
                QTest::keyRelease(form->DBGridListBridges, Qt::Key_Control);
        });
        QCOMPARE(bool(QGuiApplication::keyboardModifiers() & Qt::ControlModifier), shiftCtrl);
        form->PopItemListBridgesDelete->trigger();
        QCOMPARE(answerer.Asked, asked);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        QCOMPARE(db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ? AND Bridge = ?"),
                                 {m_fx.List, m_fx.Bridges[1]})
                     .toInt(),
                 inList ? 1 : 0);
        QCOMPARE(!db->SelectValue(QStringLiteral("SELECT 1 FROM Bridge WHERE Brd_No = ?"), {m_fx.Bridges[1]}).isNull(),
                 inDatabase);
        QVERIFY(
            !db->SelectValue(QStringLiteral("SELECT 1 FROM BrdLItem WHERE Bridge = ?"), {m_fx.Bridges[0]}).isNull());
    }

    // A deletion question offers Yes, No and Cancel, No the default; Cancel deletes nothing.
    void deletionQuestionsOfferCancel_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("kept");
        const QString warning = QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ");
        QTest::newRow("a saved query") << int(lcQueries) << -1
                                       << warning
                                              + QStringLiteral("запрос \"%1\" и принадлежащий ему список?|"
                                                               "Удаление запроса")
                                                    .arg(QueryName)
                                       << "SELECT COUNT(*) FROM BrdQry WHERE Qry_No = {query}";
        QTest::newRow("a list") << int(lcLists) << -1
                                << warning + QStringLiteral("список %1?|Удаление списка").arg(ListName)
                                << "SELECT COUNT(*) FROM BrdList WHERE Lst_No = {list}";
        QTest::newRow("bridges of a list")
            << int(lcList) << -1 << "Удалить из текущего списка 1 мост?|Удаление мостов из списка"
            << "SELECT COUNT(*) FROM BrdLItem WHERE List = {list}";
        QTest::newRow("a defect") << int(lcBridge) << 5 << "Удалить текущий дефект?|Удаление дефекта"
                                  << "SELECT COUNT(*) FROM Defect WHERE Def_BrdNo = {bridge}";
        QTest::newRow("an object") << int(lcBridge) << 7 << "Удалить текущий объект?|Удаление объекта"
                                   << "SELECT COUNT(*) FROM BrdObj WHERE Obj_Bridge = {bridge}";
    }
    void deletionQuestionsOfferCancel()
    {
        QFETCH(int, view);
        QFETCH(int, page);
        QFETCH(QString, question);
        QFETCH(QString, kept);
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        GoToView(main, view);
        if (page >= 0)
            QVERIFY(ShowPage(form, page));
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        const int before = db->SelectValue(Expand(kept)).toInt();
        QVERIFY(before > 0);
        TAnswerer answerer;
        answerer.Answers = {IDCANCEL};
        switch (view) {
        case lcQueries:
            QVERIFY(form->QueryBrdQry->Locate(QStringLiteral("Qry_No"), m_fx.Query));
            form->PopItemQueryDeleteClick();
            break;
        case lcLists:
            QVERIFY(form->QueryBrdLst->Locate(QStringLiteral("Lst_No"), m_fx.List));
            form->PopItemListDeleteClick();
            break;
        case lcList:
            MarkBridges(form->DBGridListBridges, {m_fx.Bridges[1]});
            form->PopItemListBridgesDelete->trigger();
            break;
        default:
            if (page == 5)
                form->BtnDeleteDefectClick();
            else
                form->BtnDeleteBrdObjClick();
        }
        QCOMPARE(answerer.Asked,
                 QStringList{question + u'|' + QString::number(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 16)});
        QCOMPARE(db->SelectValue(Expand(kept)).toInt(), before);
    }

    // A picture stored relative is the one beside the working database, not one of the same name where the
    // program happens to run; showing it writes nothing.
    void relativePictureBesideTheDatabase()
    {
        TAnswerer answerer;
        const QString relative = QStringLiteral("Pictures/facade.png");
        QVERIFY(QDir(m_demo).mkpath(QStringLiteral("Pictures")));
        QImage own(6, 3, QImage::Format_RGB32);
        own.fill(Qt::blue);
        QVERIFY(own.save(QDir(m_demo).filePath(relative)));
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("Pictures")));
        QImage stranger(2, 2, QImage::Format_RGB32);
        stranger.fill(Qt::red);
        QVERIFY(stranger.save(QDir(m_home->path()).filePath(relative)));
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_home->path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(working); });
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        db->ExecSQL(QStringLiteral("UPDATE BrdObj SET Obj_Source = ? WHERE Obj_No = ?"), {relative, m_fx.Object});

        TFormMain *main = m_run->Main();
        GoToView(main, lcBridgeObject);
        QCOMPARE(main->GetViewKind(), quint8(lcBridgeObject));
        TFormBridge *form = Bridges(*m_run);
        QCOMPARE(form->ScrollImage->FileName(), relative);
        QCOMPARE(form->ScrollImage->SoftFileName(), QDir(m_demo).filePath(relative));
        QCOMPARE(form->ScrollImage->Picture().size(), QSize(6, 3));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(
            db->SelectValue(QStringLiteral("SELECT Obj_Source FROM BrdObj WHERE Obj_No = ?"), {m_fx.Object}).toString(),
            relative);
    }

    // The export submenu of a list names the recent databases after the open one; an item opens the export of
    // the shown list into that database.
    void exportMenuOpensTheListExport()
    {
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GoToView(main, lcList);
        const QString target = QDir(m_home->path()).filePath(QStringLiteral("Другая"));
        const QString open = GetConfig()->FolderDatabase();
        GetConfig()->SetFolderDatabase(target);
        GetConfig()->SetFolderDatabase(open);
        TFormBridge *form = Bridges(*m_run);
        form->BuildExportMenu(form->MenuExport);
        const QList<QAction *> items = form->MenuExport->actions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->text(), QStringLiteral("&1 ") + target);
        QStringList shown;
        SetModalRunner([&](QDialog *dialog) {
            const auto *label = dialog->findChild<QLabel *>(QStringLiteral("LabelExportFolder"));
            shown << dialog->objectName() << dialog->windowTitle() << (label ? label->text() : QString());
            dialog->reject();
            return dialog->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        items.first()->trigger();
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("FormListExport"), QStringLiteral("Экспорт списка мостов ") + ListName,
                              QStringLiteral("Экспорт в папку ") + target}));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    QStandardPaths::setTestModeEnabled(true);
    TestBridgeBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_bridge_browser.moc"
