// How the bridge form answers the browser in each view: print kinds, popups, titles and captions, the
// navigation between views, the position kept over a restart and what another copy changed meanwhile.

#include "bridge_browser_fixture.h"
#include "passport/navigator/bridge_list_sql.h"

#include <cmath>

// Drives a running copy of the program through its main form and compares what the bridge form and
// the browser show with what the user should see. Tests that have a _data partner run once for
// each of its rows, and the row says which view to open and what to expect there. They reach a
// view with GoToView() or GotoBridge(), act on the form, tree or database, then read back level,
// captions, grids or menus. The fixture shares the state: m_run is the running copy, m_fx holds
// the keys of its rows, m_demo and m_home are the folders. A TAnswerer records the questions and
// messages raised, so an empty Asked means that the program stayed silent. Tests that restart the
// program replace m_run and must fetch their forms anew.
class TestBridgeBrowser : public TBridgeBrowserFixture
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once, ahead of the first init(), so the object forms are registered
    // before a run is started.
    void initTestCase() { RegisterVelmarodObjectForms(); }
    // Called before each data row, not only before each test function, so a row does not work in
    // the run that the row before it used.
    void init() { StartFixture(); }
    // Called after each row, also when a check has failed and left the test early. A test that
    // restarts the program therefore has to leave its new run in m_run.
    void cleanup() { StopFixture(); }

    // What the form answers the browser's print button, the bridge clipboard and "add to list" in each view.
    void answersByView_data()
    {
        // Enum values travel as int. QFETCH in the test body has to name the same type as the
        // column, or the fetch fails at run time.
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("printKinds");
        // Both texts are a pair of numbers in the order of the call's output arguments, or "abort"
        // when the call is to give no pair. Names in braces are replaced by Expand(). For example
        // "-1 {way}" as a source means no list, and the fixture's road.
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
        // The two columns name different things here: the source is the list holding the query's
        // result, while the target is the query itself, with 1 as its kind. For a list, source and
        // target name the same list.
        QTest::newRow("query") << int(lcQuery) << int(pkNone) << "{result} -1"
                               << "1 {query}";
        QTest::newRow("lists") << int(lcLists) << int(pkHtmlExcel) << "abort"
                               << "abort";
        QTest::newRow("bridges of a list") << int(lcList) << int(pkHtmlExcel) << "{list} -1"
                                           << "-1 {list}";
    }
    // Opens the view, then puts the form's three answers beside the row's expectations. Both pair
    // calls go through PairOrAbort(), which turns a pair or a refusal into text that can be
    // compared.
    void answersByView()
    {
        QFETCH(int, view);
        QFETCH(int, printKinds);
        QFETCH(QString, source);
        QFETCH(QString, target);
        // Made before the walk to the view, so that a question raised on the way is recorded too
        // and fails the last check.
        TAnswerer answerer;
        GoToView(m_run->Main(), view);
        TFormBridge *form = Bridges(*m_run);
        QCOMPARE(int(form->GetPrintKinds()), printKinds);
        QCOMPARE(PairOrAbort([form](qint32 &list, qint32 &road) { form->GetBridgeSource(list, road); }),
                 Expand(source));
        // The kind goes through a local and is copied out only when the call returns normally. If
        // the call throws, kind is left as PairOrAbort() set it.
        QCOMPARE(PairOrAbort([form](qint32 &kind, qint32 &id) {
                     int k = 0;
                     form->GetAddToListTarget(k, id);
                     kind = k;
                 }),
                 Expand(target));
        // The recorded texts are joined into the failure message, so the log shows what was asked
        // and not just that something was.
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A list's document is titled with the browser's caption of its view, whichever kind is printed.
    void documentTitleIsTheViewCaption_data()
    {
        QTest::addColumn<int>("view");
        // Selects both the print kind put into the settings and the dialog that has to be called.
        QTest::addColumn<bool>("excel");
        QTest::addColumn<QString>("title");
        QTest::newRow("roads, Excel") << int(lcWays) << true << "Все дороги";
        // Titles with a road or list in them are built from the fixture's own names, so they stay
        // right when those names change.
        QTest::newRow("bridges of a road, Excel")
            << int(lcWayBridges) << true << QStringLiteral("Мосты на а/д ") + WayName;
        QTest::newRow("bridges of a road, HTML")
            << int(lcWayBridges) << false << QStringLiteral("Мосты на а/д ") + WayName;
        QTest::newRow("saved queries, Excel") << int(lcQueries) << true << "Запросы на поиск мостов";
        QTest::newRow("lists, HTML") << int(lcLists) << false << "Списки мостов";
        QTest::newRow("bridges of a list, Excel")
            << int(lcList) << true << QStringLiteral("Мосты из списка ") + ListName;
        QTest::newRow("regions, HTML") << int(lcRegions) << false << "Районы";
        // The quotation marks around the region are part of the caption. This name is written out
        // here and has to match a region of the test database.
        QTest::newRow("bridges of a region, Excel")
            << int(lcRegion) << true << QStringLiteral("Мосты из района \"Северогорский район\"");
    }
    // Swaps the grid print dialogs for recorders, triggers the print action and looks at which
    // recorder was called and with what caption. No dialog opens and no document is made.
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
        // The first function stands for Excel, the second for HTML, the third is left empty. Each
        // writes its kind and caption into printed, which it holds by reference.
        SetGridPrintDialogs(
            {[&printed](QWidget *, TDBGridEh *, const QString &caption, int) { printed << u"Excel "_qs + caption; },
             [&printed](QWidget *, TDBGridEh *, const QString &caption, int) { printed << u"HTML "_qs + caption; },
             {}});
        // Takes the recorders out again, also when a check below returns early. Otherwise a later
        // print would write into a list that no longer exists. The guard is declared after the
        // list, so it runs before the list is destroyed.
        const auto restore = qScopeGuard([] { SetGridPrintDialogs({}); });
        main->ActPrint->trigger();
        // Comparing the whole list also proves that just one dialog was called. For the first row
        // it must be exactly "Excel Все дороги".
        QCOMPARE(printed, QStringList{(excel ? u"Excel "_qs : u"HTML "_qs) + title});
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A right click in the right panel where the control has no menu of its own shows the view's popup.
    void browserPopupByView_data()
    {
        // The popup is identified by its object name. The object view and the query view have no
        // popup of their own here: both expect PopupLevels.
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
    // Asks the form which menu belongs to the view, then sends a real context menu event to the
    // right panel and checks that this same menu opened.
    void browserPopupByView()
    {
        QFETCH(int, view);
        QFETCH(QString, popup);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GoToView(main, view);
        TFormBridge *form = Bridges(*m_run);
        QMenu *menu = form->BrowserPopupMenu();
        // The name is read from the pointer next, so a null menu has to end the test here.
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), popup);
        QWidget *panel = main->PanelRight();
        // The event needs the point twice, in the panel's coordinates and on the screen. Both are
        // derived from the same centre and so describe one place.
        QContextMenuEvent click(QContextMenuEvent::Mouse, panel->rect().center(),
                                panel->mapToGlobal(panel->rect().center()));
        // sendEvent() delivers the event before it returns, so the menu can be checked at once,
        // without waiting for the event loop.
        QApplication::sendEvent(panel, &click);
        QVERIFY(menu->isVisible());
        // An open popup would take the mouse and keyboard, so it is closed before the fixture is
        // torn down.
        menu->close();
    }

    // The road's bridge grid: printing, the map and deleting need a bridge on the road; deleting also a form
    // that is not read-only.
    void roadGridItems_data()
    {
        // Together the flags give the expected states. With bridges and read-only set, printing
        // and the map stay enabled and only deleting is off.
        QTest::addColumn<bool>("bridges");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("bridges") << true << false;
        QTest::newRow("bridges, read-only") << true << true;
        QTest::newRow("no bridge") << false << false;
    }
    // Prepares settings and rows first, then reads the enabled state of each menu item. Nothing is
    // triggered, so no print, map or deletion takes place.
    void roadGridItems()
    {
        QFETCH(bool, bridges);
        QFETCH(bool, readOnly);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        // The map command is shown only when a map program is set. Its enabled state is all this
        // test reads; the program is not started.
        GetConfig()->SetTrivolyEXE(QStringLiteral("/bin/true"));
        GetConfig()->SetReadOnly(readOnly);
        // The settings are applied before the view is opened, so the view is entered with the
        // read-only flag already in force.
        main->ApplySettings();
        GoToView(main, lcWayBridges);
        if (!bridges) {
            // The fixture's bridges go to another road.
            TDatabase *db = ModuleDatabase()->DbVelmarod();
            // The road's key is bound twice: once to keep this road out of the search for the
            // smallest other road number, once to pick the bridges to move. The bridges stay in
            // the table and only leave this road.
            db->ExecSQL(QStringLiteral("UPDATE Bridge SET Brd_WayNo = (SELECT MIN(Way_No) FROM Way WHERE Way_No <> ?) "
                                       "WHERE Brd_WayNo = ?"),
                        {m_fx.Way, m_fx.Way});
            // The update went straight to the database, past the form's open query. Reopening
            // makes the form see the empty road, and the next check confirms that the premise
            // holds.
            form->ReopenBridges();
            QVERIFY(form->QueryBridge->IsEmpty());
        }
        for (QAction *item :
             {NamedChild<QAction>(form, "PopItemBridgePrintHtml"), NamedChild<QAction>(form, "PopItemBridgePrintExcel"),
              NamedChild<QAction>(form, "ActGotoMap")}) {
            // Ties the action to the menu, so that the enabled state checked next belongs to an
            // item the user finds in this popup.
            QVERIFY(NamedChild<QMenu>(form, "PopupDBGridBridge")->actions().contains(item));
            // The read-only flag is left out on purpose of the comparison: these three depend on
            // the bridges alone. The item's text in the message tells which one of the loop
            // failed.
            QVERIFY2(item->isEnabled() == bridges, qPrintable(item->text()));
        }
        // True for the first row only. One row fails it by the read-only flag, the other by having
        // no bridge.
        QCOMPARE(form->ActObjectDelete->isEnabled(), bridges && !readOnly);
    }

    // The text that goes with bridges on the clipboard: one bridge (the first marked row, else the current one)
    // by name, kilometre and road; several by their count and where they come from.
    void bridgesText_data()
    {
        QTest::addColumn<int>("view");
        // The number handed to GetBridgesText(), not a number of rows in the view. The list is
        // asked about 21 bridges although the fixture puts only two into it.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("markSecond");
        QTest::addColumn<QString>("text");
        // The kilometre goes through FormatKilometre(), so the expected text follows the program's
        // own number format.
        const QString one = QStringLiteral("Мост 1 ч/з ручей на км %1 а/д ").arg(FormatKilometre(1)) + WayName;
        const QString two = QStringLiteral("Мост 2 ч/з ручей на км %1 а/д ").arg(FormatKilometre(2)) + WayName;
        QTest::newRow("road, current row") << int(lcWayBridges) << 1 << false << one;
        QTest::newRow("road, marked row") << int(lcWayBridges) << 1 << true << two;
        QTest::newRow("road, two") << int(lcWayBridges) << 2 << false << QStringLiteral("2 моста на а/д ") + WayName;
        QTest::newRow("query, marked row") << int(lcQuery) << 1 << true << two;
        // The counts cover the three Russian plural forms: "2 моста", "5 мостов" and "21 мост".
        // The last takes the singular because 21 ends in 1 and is not 11.
        QTest::newRow("query, five") << int(lcQuery) << 5 << false
                                     << QStringLiteral("5 мостов из списка запроса \"") + QueryName + u'"';
        QTest::newRow("list, current row") << int(lcList) << 1 << false << one;
        QTest::newRow("list, twenty one")
            << int(lcList) << 21 << false << QStringLiteral("21 мост из списка \"") + ListName + u'"';
    }
    // Optionally marks the second bridge's row, then asks for the text. GetBridgeGrid() returns
    // the grid of the view shown, so one body serves the road, the query and the list.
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
            // Rows are compared by the first field, which is the bridge's key. Reading them by
            // index with RowValue() avoids a Locate(), which would make the second bridge the
            // current row and hide whether the mark was used.
            TDataSet *rows = grid->DataSet();
            for (int row = 0; row < rows->DisplayRowCount(); ++row)
                if (rows->RowValue(row, rows->Fields().at(0)).toInt() == m_fx.Bridges[1])
                    grid->MarkRow(row, true);
            // Proves that the bridge was found in the grid, and only once. Without it a failed
            // search would show up later as a puzzling text.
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
        // An index into m_fx.Bridges, not a key. The grid views use 1, the second bridge, which
        // has to be selected first; the passport uses 0, the bridge that GoToView() opens.
        QTest::addColumn<int>("bridge");
        // Only the flag counts in this row: the body returns after the visibility check, before
        // view and bridge are used.
        QTest::newRow("no program") << false << int(lcBridge) << 0;
        QTest::newRow("road's bridges") << true << int(lcWayBridges) << 1;
        QTest::newRow("passport") << true << int(lcBridge) << 0;
        QTest::newRow("bridges of a list") << true << int(lcList) << 1;
    }
    // Gives the program a small shell script as its map program. The script writes down its
    // arguments, and the test reads them back from the file.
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
            // The script prints each argument on a line of its own into args.part and then renames
            // that file to args.txt. A rename shows the file complete or not at all, so waiting
            // for args.txt to exist is enough.
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n"
                       "dir=$(dirname \"$0\")\n"
                       "printf '%s\\n' \"$@\" > \"$dir/args.part\" && mv \"$dir/args.part\" \"$dir/args.txt\"\n");
            // Closing writes out the buffered text. It also has to happen before the start, since
            // Linux refuses to execute a file that is still open for writing.
            file.close();
            // Without the execute permission the script could not be started as a program.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        GetConfig()->SetTrivolyEXE(program ? script : QString());
        // The command's visibility is checked right below, so the new program path has to be
        // applied first.
        main->ApplySettings();
        // Both grid popups hold the same action object, so the one visibility check after this
        // covers both menus.
        QVERIFY(
            NamedChild<QMenu>(form, "PopupDBGridBridge")->actions().contains(NamedChild<QAction>(form, "ActGotoMap")));
        QVERIFY(NamedChild<QMenu>(form, "PopupDBGridListBridges")
                    ->actions()
                    .contains(NamedChild<QAction>(form, "ActGotoMap")));
        QCOMPARE(NamedChild<QAction>(form, "ActGotoMap")->isVisible(), program);
        if (!program)
            return;
        GoToView(main, view);
        // The passport already stands on its bridge. In the grid views the current row decides, so
        // the wanted bridge is located in the query behind the grid shown.
        if (view != lcBridge) {
            TQuery *rows = view == lcWayBridges ? form->QueryBridge : form->QueryListBridges;
            QVERIFY(rows->Locate(QStringLiteral("Brd_No"), m_fx.Bridges[bridge]));
        }
        // Brings the command up to date with the row just located, before its state is read.
        form->UpdateGotoMap();
        QVERIFY(NamedChild<QAction>(form, "ActGotoMap")->isEnabled());
        // The question comes up inside trigger(), so the answer has to be waiting beforehand.
        answerer.Answers = {IDYES};
        NamedChild<QAction>(form, "ActGotoMap")->trigger();
        QCOMPARE(answerer.Asked.size(), 1);
        // An entry of Asked starts with the message text, closed by a bar. With the bar included
        // the whole text has to match, while what follows it is left open.
        QVERIFY(answerer.Asked.first().startsWith(QStringLiteral("Показать текущий мост на электронной карте?|")));
        const QString args = home.filePath(QStringLiteral("args.txt"));
        // The script runs as a process of its own and may finish after trigger() has returned, so
        // its file is awaited for up to ten seconds.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(args); }, 10000));
        QFile written(args);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // With key 17 the file must read "17" and one line break. A second argument would add a
        // line and fail the comparison.
        QCOMPARE(QString::fromUtf8(written.readAll()), QString::number(m_fx.Bridges[bridge]) + u'\n');
    }

    // A record that another user deleted: the message the user reads and the level the browser is left on.
    void vanishedRecord_data()
    {
        QTest::addColumn<int>("view");
        // For the passport this is both the page shown and the index of the table edited. The
        // object view uses 7 for the table alone, and -1 marks the views that have no page.
        QTest::addColumn<int>("page");
        // What the second connection deletes: "row" the row being edited, "bridge" the whole bridge,
        // "way" the road of the list.
        QTest::addColumn<QString>("deleted");
        // "{node}" is replaced in the test by the text of the tree node shown, which is known only
        // at run time.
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
        // On this page and the next ones the bridge itself remains, so the browser stays on the
        // passport. Only the loss of the row on page 0 or 1 sends it up to the road's bridges.
        QTest::newRow("passport page 2") << int(lcBridge) << 2 << "row" << form << int(lcBridge);
        QTest::newRow("passport page 3") << int(lcBridge) << 3 << "row" << form << int(lcBridge);
        QTest::newRow("passport page 4") << int(lcBridge) << 4 << "row" << form << int(lcBridge);
        QTest::newRow("passport page 5") << int(lcBridge) << 5 << "row" << form << int(lcBridge);
        QTest::newRow("passport page 6") << int(lcBridge) << 6 << "row" << record << int(lcBridge);
        QTest::newRow("passport page 7") << int(lcBridge) << 7 << "row" << form << int(lcBridge);
        // The same page as in an earlier row, but with the whole bridge deleted. Both the message
        // and the level differ from the case where only the support is gone.
        QTest::newRow("passport page 3, bridge gone") << int(lcBridge) << 3 << "bridge" << record << int(lcWayBridges);
        QTest::newRow("object") << int(lcBridgeObject) << 7 << "row"
                                << "{node} был удален" << int(lcBridge);
        QTest::newRow("query") << int(lcQuery) << -1 << "row"
                               << "Этот запрос был удален" << int(lcQueries);
    }
    // Puts the program on a row, deletes that row through a second connection, then starts an
    // edit. The error that results goes to the program's own handler, whose message and new
    // position are checked.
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
        // Read now, while the node still exists. The handler may take it out of the tree.
        message.replace(QLatin1String("{node}"), main->Tree->currentItem()->text(0));

        // The table the user edits and the key of its row.
        struct TEdited
        {
            // Name of the table as SQL and TTable use it.
            const char *Table;
            // Column that identifies the row in that table. For Common and State it is the
            // bridge's number, for the other tables the row's own.
            const char *Key;
        };
        // Indexed by page, in step with PassportTables(). If the two orders differ, the test
        // deletes from one table and edits another.
        static const TEdited pages[] = {{"Bridge", "Brd_No"},   {"Common", "Cm_Bridge"}, {"Building", "Bld_No"},
                                        {"Support", "Sup_No"},  {"Document", "Doc_No"},  {"Defect", "Def_No"},
                                        {"State", "St_Bridge"}, {"BrdObj", "Obj_No"}};
        // Owns the table opened for a list view and keeps it alive until the end of the test. The
        // pointer after it only refers to a table, either this one or one of the form's module.
        std::unique_ptr<TTable> own;
        TDataSet *edited = nullptr;
        // These defaults serve the deleted bridge in the road's list. The other cases replace both
        // table and key.
        TEdited what{"Bridge", "Brd_No"};
        qint32 key = m_fx.Bridges[0];
        if (view == lcBridge || view == lcBridgeObject) {
            if (view == lcBridge)
                QVERIFY(ShowPage(form, page));
            edited = form->Module->PassportTables().at(page);
            what = pages[page];
            // Taken from the row on which the form's table stands, so the deletion hits exactly
            // the row that is edited later.
            key = edited->FieldByName(QLatin1String(what.Key))->AsInteger();
        } else {
            // The row of a list view as a table of the program holds it.
            if (view == lcQuery)
                what = {"BrdQry", "Qry_No"}, key = m_fx.Query;
            else if (deleted == u"way")
                what = {"Way", "Way_No"}, key = m_fx.Way;
            // The table is opened and placed on the row before the deletion. Afterwards the row
            // could not be located any more, and there would be nothing to edit.
            own = std::make_unique<TTable>();
            own->SetDatabaseName(MainDatabaseName());
            own->SetTableName(QLatin1String(what.Table));
            own->Open();
            QVERIFY(own->Locate(QLatin1String(what.Key), key));
            edited = own.get();
        }
        {
            // A connection of its own to the same database, so the program's connection learns
            // nothing of the deletion. The block ends its life before the edit begins.
            TDatabase other(QStringLiteral("Other"), QStringLiteral("velmarod.sqlite"));
            other.Open(m_demo);
            if (deleted == u"bridge") {
                // Each text carries its table and the column holding the bridge's number, so the
                // statement becomes for example "DELETE FROM Support WHERE Sup_Bridge = ?". The
                // dependent rows are named one by one, so nothing relies on the database to
                // cascade.
                for (const char *table : {"Bridge WHERE Brd_No", "Common WHERE Cm_Bridge", "Building WHERE Bld_Bridge",
                                          "Support WHERE Sup_Bridge", "Document WHERE Doc_Bridge",
                                          "Defect WHERE Def_BrdNo", "State WHERE St_Bridge", "BrdObj WHERE Obj_Bridge"})
                    other.ExecSQL(QStringLiteral("DELETE FROM %1 = ?").arg(QLatin1String(table)), {m_fx.Bridges[0]});
            } else {
                // Table and column names cannot be bound as parameters, so they are put into the
                // text from the fixed names above. Only the key is bound.
                other.ExecSQL(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                  .arg(QLatin1String(what.Table), QLatin1String(what.Key)),
                              {key});
            }
        }
        TMainHost host(main);
        try {
            // This is where the loss has to be noticed. If Edit() returns, the next line fails the
            // test.
            edited->Edit();
            QFAIL("the edit of a deleted row went through");
        } catch (const EDatabaseError &error) {
            // Checked before the handler is called, so that some other database error cannot pass
            // for a deleted row.
            QCOMPARE(error.Kind(), TDbErrorKind::RecordDeleted);
            // Inside a test the exception would not reach the application's handler by itself, so
            // it is handed over directly. The handler shows the message and moves the browser.
            AppOnException(&host, main, error);
        }
        QVERIFY(!answerer.Asked.isEmpty());
        // Takes the last message only and cuts it at the first bar, which leaves the text that the
        // user reads.
        QCOMPARE(answerer.Asked.constLast().section(u'|', 0, 0), message);
        TPass_Any *current = CurrentLevel(main);
        QVERIFY(current);
        // The level object, the view kind and the tree's current node are checked one after
        // another, since each could be left behind on the old position.
        QCOMPARE(int(current->LevelCode()), level);
        QCOMPARE(int(main->GetViewKind()), level);
        QCOMPARE(main->Tree->currentItem(), current->Node());
        // The tree no longer offers what went.
        if (view == lcBridgeObject)
            QVERIFY(!current->FindChild(m_fx.Object));
        // Holds for pages 0 and 1 and for the deleted bridge. On page 1 only the row in Common
        // went, yet the bridge's node must leave the tree as well.
        if (level == lcWayBridges && view == lcBridge)
            QVERIFY(!current->FindChild(m_fx.Bridges[0]));
        // The passport that stays, or to which the object view falls back, must still be that of
        // the same bridge.
        if (level == lcBridge)
            QCOMPARE(form->PassportBridge(), m_fx.Bridges[0]);
    }

    // A click on another road's node shows that road: the view, the info line and the level box follow the
    // node at once without a delay, and after it with one.
    void clickOnNodeShowsIt_data()
    {
        // In seconds, as the row names say; it becomes the selection delay of the settings.
        QTest::addColumn<int>("delay");
        QTest::newRow("no delay") << 0;
        QTest::newRow("one second") << 1;
    }
    // Selects one road, then clicks with the mouse on a neighbouring node. The tree must react at
    // once, the view within the waiting time.
    void clickOnNodeShowsIt()
    {
        QFETCH(int, delay);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        GetConfig()->SetDelayTime(delay);
        main->ApplySettings();
        main->activateWindow();
        // The node's rectangle and the click need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QTreeWidgetItem *shown = FindWayNode(main->Tree, m_fx.Way, true);
        QVERIFY(shown);
        Select(main, shown);
        QTreeWidgetItem *roads = shown->parent();
        // Takes the second child if the road shown is the first, otherwise the first child. With a
        // single road child(1) is null, and the next check ends the test.
        QTreeWidgetItem *other = roads->child(roads->indexOfChild(shown) == 0 ? 1 : 0);
        QVERIFY(other && other != shown);
        // Scrolled into view first, because a click can only hit a node inside the visible part of
        // the tree.
        main->Tree->scrollToItem(other);
        const QRect rect = main->Tree->visualItemRect(other);
        QVERIFY(rect.isValid());

        // The rectangle is in the coordinates of the viewport, so the click goes there and not to
        // the tree widget itself.
        QTest::mouseClick(main->Tree->viewport(), Qt::LeftButton, {}, rect.center());
        // Tree and selection follow the click directly in both rows; the delay concerns only the
        // view.
        QCOMPARE(main->Tree->currentItem(), other);
        QVERIFY(other->isSelected());
        // Three seconds leave room for the delay of one second. The level may be null for a moment
        // during the change, so it is tested before its node is read.
        QVERIFY(QTest::qWaitFor([&] { return CurrentLevel(main) && CurrentLevel(main)->Node() == other; }, 3000));
        QCOMPARE(int(main->GetViewKind()), int(lcWay));
        QCOMPARE(main->LevelCombo()->currentText(), other->text(0));
        QCOMPARE(main->PanelInfo->text(), QStringLiteral("  ") + CurrentLevel(main)->GetLevelCaption());
        QVERIFY(main->PanelInfo->text().endsWith(other->text(0)));
        // No delayed change may be left over that would switch the view again later.
        QVERIFY(!main->HasPendingChange());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The next start opens where this one ended: the passport on its page, row and editor line; the grids of
    // the bridge levels on their row and column.
    void positionSurvivesRestart_data()
    {
        QTest::addColumn<int>("view");
        // For the passport the page tag, for the query an index in PagesBrdQuery, and -1 for the
        // grid views.
        QTest::addColumn<int>("page");
        // Set just before the run ends, so that it applies to the next start and not to the walk
        // in this run.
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
    // Moves the program to a position that differs from the one a fresh view would have, restarts
    // it and compares. After the restart the test does no navigation of its own.
    void positionSurvivesRestart()
    {
        QFETCH(int, view);
        QFETCH(int, page);
        QFETCH(int, delay);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        // Stays -1 unless the supports page is tested, and so switches the support steps on and
        // off.
        qint32 support = -1;
        if (view == lcBridge && page == 3) {
            // A second support, which the position must name.
            TDatabase *db = ModuleDatabase()->DbVelmarod();
            // Inserted before the passport is opened. MAX(Sup_No) then reads back the key of the
            // new row, which is the one with the highest number.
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
                   : view == lcQueries  ? NamedChild<TDBGridEh>(form, "DBGridQueryList")
                   : view == lcLists    ? NamedChild<TDBGridEh>(form, "DBGridListList")
                                        : form->DBGridListBridges;
            TDataSet *rows = grid->DataSet();
            // The first field of each of these lists is its key, so one Locate() serves all four
            // grids.
            const QString key = rows->Fields().at(0)->FieldName();
            // For the bridge grids the second bridge is used, because a newly opened list would
            // stand on the first anyway.
            row = view == lcQueries ? m_fx.Query : view == lcLists ? m_fx.List : m_fx.Bridges[1];
            QVERIFY(rows->Locate(key, row));
            grid->SetSelectedIndex(2);
            // Makes sure that the grid took the column. Otherwise the comparison after the restart
            // would say nothing.
            QCOMPARE(grid->SelectedIndex(), 2);
        }
        QTreeWidgetItem *node = main->Tree->currentItem();
        // The text is copied because the node itself belongs to the run that is about to be
        // deleted.
        const QString nodeText = node->text(0);
        // The next start with the selection delay of the settings.
        GetConfig()->SetDelayTime(delay);
        // The old run is finished and deleted before the next one is made. The pointers main,
        // form, grid and node refer to the old run and must not be used after this.
        m_run->Finish();
        delete m_run;
        // Stored in m_run again, so that cleanup() ends the new run and not the deleted one.
        m_run = new TVelmarodRun;
        QVERIFY(StartRun(*m_run));

        main = m_run->Main();
        form = Bridges(*m_run);
        // From here on only what the start itself has opened is compared.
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
            // The editor exists only if the page was built at the start, so it is tested before
            // its line is read.
            QVERIFY(form->GetActiveEditor());
            QCOMPARE(form->GetActiveEditor()->CurrentLine(), line);
        } else {
            grid = view == lcWayBridges ? form->DBGridBridge
                   : view == lcQueries  ? NamedChild<TDBGridEh>(form, "DBGridQueryList")
                   : view == lcLists    ? NamedChild<TDBGridEh>(form, "DBGridListList")
                                        : form->DBGridListBridges;
            TDataSet *rows = grid->DataSet();
            QCOMPARE(rows->Fields().at(0)->AsInteger(), row);
            QCOMPARE(grid->SelectedIndex(), 2);
        }
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The start shows no view of the bridge form, which builds none of its widgets then; the first of its views
    // shown builds them: the grid shows its rows, the passport its pages.
    void viewsBuiltWhenFirstShown_data()
    {
        QTest::addColumn<int>("view");
        QTest::newRow("road's bridges") << int(lcWayBridges);
        QTest::newRow("bridges of a list") << int(lcList);
        QTest::newRow("passport") << int(lcBridge);
    }
    // Looks at the widget pointers before and after the first view is shown. They have to be null
    // before, because an early build could not be told from the result alone.
    void viewsBuiltWhenFirstShown()
    {
        QFETCH(int, view);
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        QVERIFY(!form->ViewsBuilt());
        QVERIFY(!form->DBGridBridge && !form->PagesBridge);
        GoToView(main, view);
        QVERIFY(form->ViewsBuilt());
        // The passport has no bridge grid, so it is checked by its pages and its editor, and the
        // grid part is skipped.
        if (view == lcBridge) {
            QVERIFY(form->PagesBridge->isVisible());
            QCOMPARE(form->GetPageTag(), 0);
            QVERIFY(form->GetActiveEditor());
            return;
        }
        TDBGridEh *grid = form->GetBridgeGrid();
        QVERIFY(grid && grid->isVisible());
        // The road and the list each hold the fixture's two bridges, and the first of them is the
        // current row.
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->DataSet()->Fields().at(0)->AsInteger(), m_fx.Bridges[0]);
    }

    // A column hidden in the road's bridges stays hidden after a restart that does not show them: the grid made
    // when they are next shown takes the stored layout.
    void gridBuiltLaterTakesItsStoredLayout()
    {
        TFormMain *main = m_run->Main();
        GoToView(main, lcWayBridges);
        TDBGridEh *grid = Bridges(*m_run)->DBGridBridge;
        // Index of the column to hide. It has to start out visible, which the next check confirms,
        // or its absence later would prove nothing.
        const int column = 2;
        QVERIFY(grid->ColumnVisible(column));
        grid->SetColumnVisible(column, false);
        // The run has to end on a view outside the bridge form. Had it ended on the road's
        // bridges, the next start would build the grid at once and the later case would not be
        // tested.
        GoToView(main, lcWays);
        m_run->Finish();
        delete m_run;
        m_run = new TVelmarodRun;
        QVERIFY(StartRun(*m_run));

        main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        QCOMPARE(int(main->GetViewKind()), int(lcWays));
        // Confirms the premise after the restart: the grid is not there yet, so the layout can
        // only be applied when it is made.
        QVERIFY(!form->ViewsBuilt());
        GoToView(main, lcWayBridges);
        QVERIFY(!form->DBGridBridge->ColumnVisible(column));
        // The neighbour must still be visible, which shows that the stored layout was not shifted
        // by one column.
        QVERIFY(form->DBGridBridge->ColumnVisible(column + 1));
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
        // Hooked in only after the walk to the passport, so the opening of the list on the way
        // there is not counted.
        form->QueryBridge->AfterOpen.Set(form, [&opened](TDataSet *) { ++opened; });
        // The hook refers to a local counter, so it has to go before the function ends, also when
        // a check fails early.
        const auto unhook = qScopeGuard([form] { form->QueryBridge->AfterOpen = nullptr; });
        // As a passport's own refresh leaves the bridge lists.
        form->MarkBridgeViewsStale();
        main->PrevLevel();
        QCOMPARE(int(main->GetViewKind()), int(lcWayBridges));
        // Marked stale, the list may still only be refreshed. The next line checks that it also
        // stayed on the bridge it came from.
        QCOMPARE(opened, 0);
        QCOMPARE(form->QueryBridge->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), m_fx.Bridges[0]);

        // Changes the name through another connection, so that the program can learn of it only by
        // reading again.
        QVERIFY(OtherConnectionRenames(m_fx.Bridges[0], QStringLiteral("Переименованный")));
        main->NextLevel();
        QCOMPARE(int(main->GetViewKind()), int(lcBridge));
        form->MarkBridgeViewsStale();
        main->PrevLevel();
        // Still no opening, yet the new name must be there: the refresh itself has to fetch
        // changed values.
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
        // Also the place of the table BrdObj among the passport's tables, as used for the deleted
        // records.
        const int ObjectsPage = 7;
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        TFormBridge *form = Bridges(*m_run);
        main->GotoBridge(m_fx.Bridges[0]);
        // Shown first so that page 7 at the end comes from going up and was not there already.
        QVERIFY(ShowPage(form, 2));
        GoToView(main, lcBridgeObject);
        main->PrevLevel();
        QCOMPARE(int(main->GetViewKind()), int(lcBridge));
        QCOMPARE(CurrentLevel(main)->Id(), m_fx.Bridges[0]);
        QCOMPARE(form->GetPageTag(), int(ObjectsPage));
        // The page-change handling ran: the objects page's tools are the ones shown.
        QCOMPARE(form->GetPageToolPanel(), form->PageToolPanel(ObjectsPage));
        QVERIFY(form->GetPageToolPanel()->isVisible());
        // A page may have no tool panel, in which case the pointer is null and the page is
        // skipped. Any other panel that exists must be hidden.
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
        // Six times 22 characters less the space trimmed at the end, so 131 in all. That is long
        // enough to tell the full caption from the shortened text of the node.
        const QString longName = QStringLiteral("Фасад со стороны реки ").repeated(6).trimmed();
        QTest::newRow("with a type") << QStringLiteral("Фасад") << QStringLiteral("Фасад");
        QTest::newRow("no name") << QString() << QStringLiteral("Объект без имени");
        QTest::newRow("long name") << longName << longName;
    }
    // Writes name and type to the database before the object is opened, so that node and caption
    // are both built from the new values.
    void objectCaption()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        // An empty name is stored as NULL, by way of an invalid QVariant. The type is set in all
        // rows, so the node's text has something that the caption must leave out.
        ModuleDatabase()->DbVelmarod()->ExecSQL(
            QStringLiteral("UPDATE BrdObj SET Obj_Name = ?, Obj_Type = 'Рисунок' WHERE Obj_No = ?"),
            {name.isEmpty() ? QVariant() : QVariant(name), m_fx.Object});
        GoToView(main, lcBridgeObject);
        TPass_Any *object = CurrentLevel(main);
        // Shows that the node does carry the type. Only then does its absence from the caption
        // mean something.
        QVERIFY(object->Node()->text(0).endsWith(QStringLiteral(" (Рисунок)")));
        const QString bridge = object->ParentPass()->GetLevelCaption();
        QVERIFY(!bridge.isEmpty());
        // The bridge's part comes from the parent level's own caption, so only the object's part
        // and the dash are fixed here.
        QCOMPARE(object->GetLevelCaption(), caption + u'-' + bridge);
        QCOMPARE(main->PanelInfo->text(), QStringLiteral("  ") + caption + u'-' + bridge);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A request to go to a bridge the walk cannot reach leaves the browser where it is, without a word.
    void unreachableBridgeRequest_data()
    {
        // A statement run before the request, with the bridge's key as its parameter. Without a
        // statement the database stays as it is and a bridge number that does not exist is asked
        // for.
        QTest::addColumn<QString>("change");
        QTest::newRow("no such bridge") << QString();
        QTest::newRow("its road is gone") << QStringLiteral("UPDATE Bridge SET Brd_WayNo = 987654 WHERE Brd_No = ?");
        QTest::newRow("no general data") << QStringLiteral("DELETE FROM Common WHERE Cm_Bridge = ?");
    }
    // Notes the node on which the browser stands, asks for the bridge and checks that node, level
    // and view are the same as before.
    void unreachableBridgeRequest()
    {
        QFETCH(QString, change);
        TAnswerer answerer;
        TFormMain *main = m_run->Main();
        // The number 987654 is expected to be free in both tables: here as a bridge, in one of the
        // statements as a road. The other two rows use the second bridge, which exists but cannot
        // be reached.
        const qint32 bridge = change.isEmpty() ? 987654 : m_fx.Bridges[1];
        if (!change.isEmpty())
            ModuleDatabase()->DbVelmarod()->ExecSQL(change, {bridge});
        // The lists have nothing to do with the bridge asked for, so even a walk that stops
        // halfway would show as a change.
        GoToView(main, lcLists);
        QTreeWidgetItem *node = main->Tree->currentItem();
        // Both ways of asking are tried one after the other; neither may move the browser or raise
        // a message.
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
        // The smallest road number other than the fixture's serves as the new road.
        const qint32 road =
            db->SelectValue(QStringLiteral("SELECT MIN(Way_No) FROM Way WHERE Way_No <> ?"), {m_fx.Way}).toInt();
        main->GotoBridge(m_fx.Bridges[0]);
        QCOMPARE(CurrentLevel(main)->Id(), m_fx.Bridges[0]);
        QVERIFY(ShowPage(form, 0));
        // The folder that holds the bridges, not the road. The road is its parent, which is why
        // the road's key is read one level higher.
        TPass_Any *oldBridges = CurrentLevel(main)->ParentPass();
        QCOMPARE(oldBridges->ParentPass()->Id(), m_fx.Way);
        // The way there built the bridge's node alone; expanded, the road's folder holds its other bridges.
        oldBridges->ExpandNode();
        // Expanding the folder must not move the browser away from the passport.
        QCOMPARE(main->Tree->currentItem(), CurrentLevel(main)->Node());
        {
            TDatabase other(QStringLiteral("Other"), QStringLiteral("velmarod.sqlite"));
            other.Open(m_demo);
            other.ExecSQL(QStringLiteral("UPDATE Bridge SET Brd_WayNo = ? WHERE Brd_No = ?"), {road, m_fx.Bridges[0]});
        }
        // With this on, the commit below is to save without asking, which the empty Asked at the
        // end confirms.
        GetConfig()->SetAutoPost(true);
        TTable *bridges = form->Module->TblBridge;
        bridges->Edit();
        // Beginning the edit has read the row anew, so the field already holds the other copy's
        // road before anything is saved.
        QCOMPARE(bridges->FieldByName(QStringLiteral("Brd_WayNo"))->AsInteger(), road);
        main->CommitCurrentForm();
        QVERIFY(!bridges->Editing());

        // The node may be moved only after the commit has returned, so the condition is polled
        // while events are handled.
        QTRY_VERIFY(CurrentLevel(main)->ParentPass() != oldBridges);
        TPass_Any *bridge = CurrentLevel(main);
        QCOMPARE(int(bridge->LevelCode()), int(lcBridge));
        QCOMPARE(bridge->Id(), m_fx.Bridges[0]);
        QCOMPARE(bridge->ParentPass()->ParentPass()->Id(), road);
        QCOMPARE(main->Tree->currentItem(), bridge->Node());
        QCOMPARE(int(main->GetViewKind()), int(lcBridge));
        // Only the moved bridge may leave the old folder. The second one can be checked because
        // the folder was expanded earlier.
        QVERIFY(!oldBridges->FindChild(m_fx.Bridges[0]));
        QVERIFY(oldBridges->FindChild(m_fx.Bridges[1]));
        QCOMPARE(form->PassportBridge(), m_fx.Bridges[0]);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Each bridge list's grid shows the columns of the bridge column table for it, in its order, with their titles
    // and alignments; its dataset holds the columns the table selects for it under the same titles, and shows
    // lengths and wear with two decimals.
    void bridgeListsFollowTheColumnTable_data()
    {
        QTest::addColumn<int>("view");
        // Picks the part of the column table that belongs to the view. The query's result and the
        // bridges of a list share blLists.
        QTest::addColumn<int>("list");
        QTest::newRow("bridges of a road") << int(lcWayBridges) << int(blRoad);
        QTest::newRow("query result") << int(lcQuery) << int(blLists);
        QTest::newRow("bridges of a list") << int(lcList) << int(blLists);
        QTest::newRow("bridges of a region") << int(lcRegion) << int(blRegion);
        QTest::newRow("bridges of an organisation") << int(lcOwner) << int(blOwner);
    }
    // Compares three things with the column table: the grid's columns in order, the dataset's
    // fields as a set, and the display of two number columns.
    void bridgeListsFollowTheColumnTable()
    {
        QFETCH(int, view);
        QFETCH(int, list);
        TAnswerer answerer;
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        // Both values have one decimal, so the two-decimal format shows: 12.5 has to appear with
        // 50 behind the separator and 7.1 with 10. They are written before the view opens and
        // reads them.
        for (qint32 bridge : m_fx.Bridges) {
            db->ExecSQL(QStringLiteral("UPDATE Common SET Cm_BridgeLength = 12.5 WHERE Cm_Bridge = ?"), {bridge});
            db->ExecSQL(QStringLiteral("UPDATE State SET St_Damage = 7.1 WHERE St_Bridge = ?"), {bridge});
        }
        TFormMain *main = m_run->Main();
        GoToView(main, view);
        // Regions and organisations have object forms of their own. The common base type lets the
        // rest of the test treat all three alike.
        TFormAnyObj *form = view == lcRegion  ? main->ObjectForm(TObjectFormKind::Regions)
                            : view == lcOwner ? main->ObjectForm(TObjectFormKind::Owners)
                                              : main->ObjectForm(TObjectFormKind::Bridge);
        TDBGridEh *grid = form->GetBridgeGrid();
        QVERIFY(grid && grid->DataSet() && grid->DataSet()->Active());
        TDataSet *rows = grid->DataSet();
        QVERIFY(rows->RecordCount() > 0);

        const QList<TBridgeGridColumn> expected = BridgeListGridColumns(TBridgeList(list));
        // The grid has one column more than the table, the RecNo column in front. That is why the
        // loop compares column i + 1 with entry i.
        QCOMPARE(grid->ColumnCount(), int(expected.size()) + 1);
        QCOMPARE(grid->Column(0)->FieldName(), QStringLiteral("RecNo"));
        for (int i = 0; i < int(expected.size()); ++i) {
            const TColumnEh *column = grid->Column(i + 1);
            QCOMPARE(column->FieldName(), expected.at(i).Field);
            QCOMPARE(column->Title.Caption, expected.at(i).Title);
            QCOMPARE(int(column->Alignment), int(expected.at(i).Alignment));
            QCOMPARE(rows->FieldByName(column->FieldName())->DisplayLabel(), expected.at(i).Title);
        }
        QStringList fields;
        // Only fields read from the database are collected. Other kinds, such as calculated
        // fields, are not among the columns selected.
        for (const TField *field : rows->Fields())
            if (field->FieldKind() == fkData)
                fields << field->FieldName();
        QStringList selected = BridgeListColumnNames(TBridgeList(list));
        // The key comes first in the dataset but is not part of the names from the column table,
        // so it is added. Both lists are then sorted, because only their content matters here, not
        // their order.
        selected.prepend(rows->Fields().at(0)->FieldName());
        fields.sort();
        selected.sort();
        QCOMPARE(fields, selected);

        for (const QString &name : {QStringLiteral("Cm_BridgeLength"), QStringLiteral("St_Damage")}) {
            const TField *field = rows->FieldByName(name);
            const TColumnEh *column = grid->FindColumn(name);
            QVERIFY(column);
            QCOMPARE(field->DisplayFormat(), QStringLiteral("0.00"));
            // Values with one decimal, which show two.
            int oneDecimal = 0;
            for (int row = 0; row < rows->DisplayRowCount(); ++row) {
                const QVariant value = rows->RowValue(row, field);
                if (value.isNull())
                    continue;
                QCOMPARE(column->DisplayText(row), FloatToStrFixed(value.toDouble(), 2));
                const double tenths = value.toDouble() * 10;
                // Counts values with exactly one decimal. For 7.1, tenths is 71, a whole number,
                // and 1 away from 70, so it counts. For 12 the distance is 0, and 12.25 gives
                // 122.5, which is not whole. The small tolerance absorbs rounding in the
                // multiplication.
                if (std::abs(tenths - std::round(tenths)) < 1e-6
                    && std::abs(tenths - std::round(tenths / 10) * 10) > 0.5)
                    ++oneDecimal;
            }
            // At least one such value must have been seen, or the format would have been compared
            // only on values that prove little.
            QVERIFY2(oneDecimal > 0, qPrintable(name));
        }
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A picture stored relative is the one beside the working database, not one of the same name where the
    // program happens to run; showing it writes nothing.
    void relativePictureBesideTheDatabase()
    {
        TAnswerer answerer;
        const QString relative = QStringLiteral("Pictures/facade.png");
        QVERIFY(QDir(m_demo).mkpath(QStringLiteral("Pictures")));
        // The two pictures differ in size, 6 by 3 against 2 by 2, so the size alone tells which
        // file was loaded.
        QImage own(6, 3, QImage::Format_RGB32);
        own.fill(Qt::blue);
        QVERIFY(own.save(QDir(m_demo).filePath(relative)));
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("Pictures")));
        QImage stranger(2, 2, QImage::Format_RGB32);
        stranger.fill(Qt::red);
        QVERIFY(stranger.save(QDir(m_home->path()).filePath(relative)));
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_home->path()));
        // The current folder belongs to the whole process, so it is set back even after a failed
        // check. Otherwise later tests would run in this one's folder.
        const auto back = qScopeGuard([&] { QDir::setCurrent(working); });
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        db->ExecSQL(QStringLiteral("UPDATE BrdObj SET Obj_Source = ? WHERE Obj_No = ?"), {relative, m_fx.Object});

        TFormMain *main = m_run->Main();
        GoToView(main, lcBridgeObject);
        QCOMPARE(main->GetViewKind(), quint8(lcBridgeObject));
        TFormBridge *form = Bridges(*m_run);
        // The control keeps the stored relative name and, separately, the full path it resolved.
        // The two are checked apart, because only the relative one may reach the database.
        QCOMPARE(NamedChild<TScrollImage>(form, "ScrollImage")->FileName(), relative);
        QCOMPARE(NamedChild<TScrollImage>(form, "ScrollImage")->SoftFileName(), QDir(m_demo).filePath(relative));
        QCOMPARE(NamedChild<TScrollImage>(form, "ScrollImage")->Picture().size(), QSize(6, 3));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        // Read again from the database, to show that the full path was not written back in place
        // of the relative one.
        QCOMPARE(
            db->SelectValue(QStringLiteral("SELECT Obj_Source FROM BrdObj WHERE Obj_No = ?"), {m_fx.Object}).toString(),
            relative);
    }
};

// The test class is declared in a source file and uses Q_OBJECT, so the moc output has to be
// included at the end of this same file. The runner's result becomes the exit code.
int main(int argc, char **argv)
{
    return RunBridgeBrowserTest<TestBridgeBrowser>(argc, argv);
}

#include "test_bridge_browser.moc"
