// The bridge form's lists in the browser: the bridge clipboard, the lists of queries and of calculations kept
// with their owners, pasting into lists and removing from them, the go-to commands and the deletion questions.

#include "bridge_browser_fixture.h"
#include "other_copy.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace {

// The bridges of the kill test: more than a paste writes in a blink, so the other copy is stopped among them.
constexpr int ManyBridges = 1000;
// The row of the other copy's paste at which it says it is writing and stops.
constexpr int RowOfTheKill = ManyBridges / 2;
// This one name serves both sides of the kill test: SeedManyBridges gives it to the seeded list,
// and the test and the other copy each hand it to the clipboard as the text of the thousand
// bridges.
inline const QString ManyListName = QStringLiteral("Тысяча мостов");
// The name goes into the RepPlan row and is later looked for in the refusal text, which shows that
// the refusal names the plan and not just its list or table.
inline const QString PlanName = QStringLiteral("План проверки");

// The keys of what SeedManyBridges has made. The paste test takes List as its source and the move
// test takes Way; -1 stands in both until they are filled.
struct TManyBridges
{
    qint32 Way = -1;
    qint32 List = -1;
};

// A road of ManyBridges bridges with their general and state rows and a list of them all.
TManyBridges SeedManyBridges(TDatabase *db)
{
    // Each bridge takes four inserts, so a thousand of them make 4000, and 4002 with the road and
    // the list. Under one transaction SQLite commits them once; outside it each insert would be a
    // commit of its own.
    TTransaction transaction(db);
    // The road's number is chosen here as one past the highest, unlike the list and the bridges,
    // whose numbers the database gives out and which are read back after the insert.
    const qint32 way = db->SelectValue(QStringLiteral("SELECT MAX(Way_No) + 1 FROM Way")).toInt();
    db->ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (?, 'Тысячная')"), {way});
    db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_Name) VALUES (?)"), {ManyListName});
    // The highest number is the row just inserted, because keys grow and no other connection can
    // write while this transaction holds SQLite's write lock. Read it before inserting another row
    // into the same table. The bridge number below is found in the same way.
    const qint32 list = db->SelectValue(QStringLiteral("SELECT MAX(Lst_No) FROM BrdList")).toInt();
    for (int i = 0; i < ManyBridges; ++i) {
        db->ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_WayNo) VALUES (?)"), {way});
        const qint32 bridge = db->SelectValue(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        // The loop counter serves as the kilometre, so the bridges stand at 0 to 999 and no two
        // share a place on the road.
        db->ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name) VALUES (?, ?, 'Мост')"),
                    {bridge, double(i)});
        db->ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge) VALUES (?)"), {bridge});
        db->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {list, bridge});
    }
    // The commit has to come before the keys are returned: the other copy is a separate process
    // with its own connection and sees committed rows only.
    transaction.Commit();
    return {way, list};
}

// The list's bridges as the database has them, in rising order of number. The order lets a result
// be compared directly with another list built in that order, as the held plan test does. A list
// without rows gives an empty result.
QList<qint32> ListBridges(TDatabase *db, qint32 list)
{
    QList<qint32> bridges;
    for (const QVariantList &row :
         db->SelectRows(QStringLiteral("SELECT Bridge FROM BrdLItem WHERE List = ? ORDER BY Bridge"), {list}))
        bridges << row.at(0).toInt();
    return bridges;
}

// Counts the road's bridges in the Bridge table and not in the form's dataset, so the answer does
// not depend on whether a view has been refreshed since the change.
int RoadCount(TDatabase *db, qint32 way)
{
    return db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge WHERE Brd_WayNo = ?"), {way}).toInt();
}

// Counts rows, not distinct bridges: a bridge entered twice would count twice. A check such as 2 +
// ManyBridges therefore also catches a paste that repeats a bridge already in the list.
int ListCount(TDatabase *db, qint32 list)
{
    return db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {list}).toInt();
}

} // namespace

// The tests drive the bridge form through its commands and check up to three places: the rows in
// the database, the form's own dataset and the questions put to the user. TAnswerer supplies the
// replies and records each question as its text, caption and flags joined by a bar, so an exact
// comparison of Asked also fails on an unexpected extra message.
class TestBridgeLists : public TBridgeBrowserFixture
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once, before the first test, so the forms are registered ahead of the
    // first StartFixture.
    void initTestCase() { RegisterVelmarodObjectForms(); }
    // Qt Test runs init and cleanup around every row of a data table, not just around every test
    // function. Each row therefore starts its own fixture, and the tests count on that when they
    // expect the list and the road to begin with two bridges.
    void init() { StartFixture(); }
    void cleanup() { StopFixture(); }

    // Which bridge clipboard commands a view offers, by its marks, what the clipboard holds and where from.
    void clipboardOps_data()
    {
        // Here ops lists the expected commands in the order cut, copy, paste, separated by blanks.
        // A source other than "road" or "list" leaves the clipboard cleared.
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("listZero");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("ops");
        QTest::newRow("road, nothing marked or held") << int(lcWayBridges) << false << false << "" << false << "";
        QTest::newRow("road, bridges of a road")
            << int(lcWayBridges) << false << true << "road" << false << "cut copy paste";
        // The road view takes bridges that came from a road but not those of a list, though the
        // query view below does offer paste for the same clipboard. Cut and copy depend on the
        // marks and not on what is held.
        QTest::newRow("road, bridges of a list") << int(lcWayBridges) << false << true << "list" << false << "cut copy";
        // Read-only mode takes away paste alone: with a mark set, cut and copy are still offered.
        QTest::newRow("road, read-only") << int(lcWayBridges) << false << true << "road" << true << "cut copy";
        QTest::newRow("query, bridges of a list")
            << int(lcQuery) << false << true << "list" << false << "cut copy paste";
        QTest::newRow("list, bridges of a road") << int(lcList) << false << true << "road" << false << "cut copy paste";
        // List 0 holds every bridge, so there is nothing to add to it or take out of it: of the
        // three commands only copy is left, even with a mark set and a road's bridge on the
        // clipboard.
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
        // The value is set on every row, false included, so that a row does not lean on what an
        // earlier one left in the configuration. It is applied before the view is opened and the
        // commands are looked at.
        GetConfig()->SetReadOnly(readOnly);
        main->ApplySettings();
        // List 0 and an ordinary list share the view code lcList, and GoToView is told only the
        // code. List 0 is therefore picked by its node in the tree, and the view is then checked
        // to be the expected one.
        if (listZero) {
            Select(main, FindListNode(main->Tree, 0, true));
            QCOMPARE(int(main->GetViewKind()), view);
        } else {
            GoToView(main, view);
        }
        TFormBridge *form = Bridges(*m_run);
        if (marked)
            MarkBridges(form->GetBridgeGrid(), {m_fx.Bridges[0]});
        // The system clipboard belongs to the whole session and outlives a test row, so it is
        // emptied before this row's bridges are put on it.
        QGuiApplication::clipboard()->clear();
        // After the bridges come the source list and the source road, with -1 for the one that
        // does not apply. The two branches hold the same bridge and the same text, so only its
        // origin can make the difference in the offered commands.
        if (source == u"road")
            ClipboardBridge()->CopyBridges({m_fx.Bridges[1]}, -1, m_fx.Way, QStringLiteral("Мост 2"));
        else if (source == u"list")
            ClipboardBridge()->CopyBridges({m_fx.Bridges[1]}, m_fx.List, -1, QStringLiteral("Мост 2"));
        // Gathers the commands in a fixed order so that one string comparison covers all three.
        // With paste refused, for example, the result is "cut copy".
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
        // The marks are indexes into the fixture's bridges. The pair is marked as 1, 0 on purpose:
        // a clipboard filled in the order of the grid or of the numbers would come out as 0, 1 and
        // fail. The kind and text of the last row are not looked at, as the test returns before it
        // reaches them.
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
        // The user's own text goes onto the clipboard first, so that a copy without marks can be
        // seen to leave it there.
        QGuiApplication::clipboard()->setText(userText);
        GoToView(main, lcWayBridges);
        TFormBridge *form = Bridges(*m_run);
        QAction *item = main->EditItem(cut ? TBrowserEditItem::BrdCut : TBrowserEditItem::BrdCopy);
        QVERIFY(main->MenuEdit()->actions().contains(item));
        QList<qint32> bridges;
        for (int mark : marks)
            bridges << m_fx.Bridges[mark];
        MarkBridges(form->DBGridBridge, bridges);
        // The two events play the menu being opened and closed. The enabled state is checked after
        // the first, and the command is triggered between them, as it would be by a click in the
        // open menu.
        TMenuLoopEvent enter(true);
        QApplication::sendEvent(main, &enter);
        QCOMPARE(item->isEnabled(), !bridges.isEmpty());
        item->trigger();
        TMenuLoopEvent exit(false);
        QApplication::sendEvent(main, &exit);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));

        // GetBridges gives an empty optional when the clipboard holds no bridges. That is the
        // expected result without marks, where the user's text must still be readable.
        const std::optional<TBridgeClipRec> block = ClipboardBridge()->GetBridges();
        if (bridges.isEmpty()) {
            QVERIFY(!block);
            QCOMPARE(QGuiApplication::clipboard()->text(), userText);
            return;
        }
        QVERIFY(block);
        QCOMPARE(int(block->Kind), kind);
        // Single carries the bridge's number only when exactly one was taken. For the row with
        // marks 1, 0 it is -1, and the two numbers are found in Bridges alone.
        QCOMPARE(block->Single, bridges.size() == 1 ? bridges.front() : -1);
        QCOMPARE(block->SourceList, -1);
        QCOMPARE(block->SourceRoad, m_fx.Way);
        QCOMPARE(block->Bridges, bridges);
        QCOMPARE(ClipboardBridge()->Text(), text);
    }

    // A new query gets its own list "К запросу " + its name; when that name is taken the query goes again.
    void queryCreatedWithItsList_data()
    {
        // The second name is made to collide: "К запросу " followed by "Дубль" is exactly the name
        // that the test gives to a list of another owner before the query is created.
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
        // The runner takes the user's place in modal dialogs. It fills in the name and confirms
        // the record dialog, and answers any other dialog with cancel, so that an unexpected one
        // cannot leave the test waiting for input.
        SetModalRunner([name](QDialog *dialog) {
            auto *record = qobject_cast<TFormDlgInput *>(dialog);
            if (!record)
                return int(mrCancel);
            record->EditDataSet->FieldByName(QStringLiteral("Name"))->SetAsString(name);
            record->done(mrOk);
            return record->result();
        });
        // A failing QCOMPARE or QVERIFY returns from the test function at once. The guard takes
        // the runner away on that path too, so it does not answer the dialogs of later tests.
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        CurrentLevel(main)->ExpandNode();
        form->PopItemQueryInsertClick();
        // The query is looked up by name in the database, and a null value means there is no such
        // row. This one value decides whether the query was created, whatever the form shows.
        const QVariant qryNo = db->SelectValue(QStringLiteral("SELECT Qry_No FROM BrdQry WHERE Name = ?"), {name});
        QCOMPARE(!qryNo.isNull(), created);
        const QString listName = QStringLiteral("К запросу ") + name;
        if (created) {
            QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
            // Kind and owner are joined in SQL so that one comparison checks both: for a query
            // numbered 12 the list must give "1 12", where 1 is the kind of a list owned by a
            // query.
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
            // Exactly one list of that name may remain, the one inserted at the start. A count of
            // 2 would mean that the refused creation had left its list behind.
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
        // The entries are deleted before the list itself, so that no entry is left pointing at a
        // list that is gone.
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
        // The question is the same on both rows: it speaks of the query's list even when that list
        // no longer exists.
        QCOMPARE(answerer.Asked,
                 QStringList{QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить запрос "
                                            "\"%1\" и принадлежащий ему список?|Удаление запроса|123")
                                 .arg(QueryName)});
        QVERIFY(db->SelectValue(QStringLiteral("SELECT 1 FROM BrdQry WHERE Qry_No = ?"), {m_fx.Query}).isNull());
        QVERIFY(db->SelectValue(QStringLiteral("SELECT 1 FROM BrdList WHERE Lst_No = ?"), {m_fx.ResultList}).isNull());
        // The entries are counted apart from the list row, since deleting the list alone would
        // leave its bridges behind under a number that no longer names a list.
        QCOMPARE(
            db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {m_fx.ResultList}).toInt(),
            0);
        // The form's dataset has to lose the query as well, so deleting the row in the database
        // without refreshing the view would fail here.
        QVERIFY(!form->QueryBrdQry->Locate(QStringLiteral("Qry_No"), m_fx.Query));
    }

    // Bridges cut from a load-passage calculation's list leave its protocol with it.
    void cutFromCalculationList()
    {
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        db->ExecSQL(QStringLiteral("INSERT INTO PassLoad (Pld_Name) VALUES ('Расчет проверки')"));
        const qint32 calculation = db->SelectValue(QStringLiteral("SELECT MAX(Pld_No) FROM PassLoad")).toInt();
        // Kind 2 marks the list as owned by a calculation, and Lst_Object holds that calculation's
        // number. This pair is the only link from the list to the protocol rows that the cut has
        // to remove.
        db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (2, ?, ?)"),
                    {calculation, QStringLiteral("К расчету проверки")});
        const qint32 source = db->SelectValue(QStringLiteral("SELECT MAX(Lst_No) FROM BrdList")).toInt();
        // The bridge has to be one that the current list lacks. Otherwise the paste would have
        // nothing to add, and the move could not be seen in the target list.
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
        // The source list held this one bridge, so any row left under its number means the cut was
        // not finished. The calculation's protocol is checked the same way below.
        QVERIFY(db->SelectValue(QStringLiteral("SELECT 1 FROM BrdLItem WHERE List = ?"), {source}).isNull());
        QVERIFY(db->SelectValue(QStringLiteral("SELECT 1 FROM Protocol WHERE Prt_PldNo = ?"), {calculation}).isNull());
        // A finished cut empties the bridge clipboard, since its bridges have left the source
        // named there. A refused one keeps it, as cutIntoItsOwnList shows.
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
        // The list that stands in the way has a different kind of owner, 3 and not 1, so the clash
        // is over the name alone, across all kinds of lists.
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
        // The fixture's list carries the bare name of the query, without the prefix, so after a
        // refusal that bare name is expected. A successful rename gives the list the prefix as
        // well: "К запросу Новое имя".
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
        // Three calculations are set up, each with a list of its own: one dated in 2020, one in
        // 2024 and one whose date is stored as NULL. The numbers of the lists are kept in this
        // order for the marks below.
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
        // Gives one character per list, in the order they were made: plus if the form's dataset
        // has the list, minus if not. The range over 2020 gives "+--", as only the first
        // calculation's date falls in it, and the filter for missing dates gives "--+".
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
        // Dropping the filter must bring all three back, which shows that the earlier filters did
        // not add up.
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
        // The first three rows use the prefixes of the three kinds of owners. The fourth differs
        // from the plan prefix only in the last letter of its second word and must pass. The fifth
        // repeats the refused first name with an owner and is accepted, so the refusal depends on
        // the kind as well as on the name.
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
        // The record is written through the table and not through the dialog, so the rule is
        // tested where the record is posted and holds for any code that uses this table.
        TTable *lists = form->TblBrdList;
        lists->Append();
        lists->FieldByName(QStringLiteral("Lst_ObjectType"))->SetAsInteger(kind);
        // Only an owned list gets an owner number. The 7 is just a filler: the test makes no plan
        // for it, and the name check looks at the kind.
        if (kind != -1)
            lists->FieldByName(QStringLiteral("Lst_Object"))->SetAsInteger(7);
        lists->FieldByName(QStringLiteral("Lst_Name"))->SetAsString(name);
        QString error;
        // A refusal arrives as an exception from Post, with the appended record still being
        // edited. Cancel drops that record, so the table does not keep an unfinished insert. When
        // Post succeeds, the error text stays empty, and that is what is compared.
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
        // The first reply is for the refusal message; the second is there in case closing the
        // dialog asks something. For the same reason only the first question is compared below.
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
            // The line and the visibility are read between the two calls of done, while the dialog
            // is still open after its refusal. Once the cancel below has closed it, they would say
            // nothing about the refusal.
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
        // Back in browse state, the table has no half-made record left over from the cancelled
        // insert.
        QCOMPARE(form->TblBrdList->State(), dsBrowse);
    }

    // List 0 holds every bridge: its count and length show "***", and it cannot be deleted. Other lists show
    // their length with two decimals.
    void listZeroStays()
    {
        TAnswerer answerer;
        // The lengths are set before the view is opened, so that its totals are worked out from
        // them. Each of the two bridges gets 6.25, which makes 12.5 for the list, shown with two
        // decimals.
        ModuleDatabase()->DbVelmarod()->ExecSQL(
            QStringLiteral("UPDATE Common SET Cm_BridgeLength = 6.25 WHERE Cm_Bridge IN (?, ?)"),
            {m_fx.Bridges[0], m_fx.Bridges[1]});
        GoToView(m_run->Main(), lcLists);
        TFormBridge *form = Bridges(*m_run);
        TQuery *lists = form->QueryBrdLst;
        // Finds the list's row among the displayed ones and gives the cell's text as the user sees
        // it, since "***" is what is displayed and not a stored number. A list that is not shown
        // gives "none", so the comparison fails with a readable value.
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
        // List 0 is refused with a plain message and no confirmation, so the single recorded text
        // also shows that the user was never asked whether to delete it.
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
        // Two of the five bridges are in the list already and three are not, so the question
        // speaks of 5 while the report says that 3 of 5 were added.
        QList<qint32> bridges{m_fx.Bridges[0], m_fx.Bridges[1]};
        const QList<QVariantList> others = db->SelectRows(
            QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_No NOT IN (?, ?) ORDER BY Brd_No LIMIT 3"),
            {m_fx.Bridges[0], m_fx.Bridges[1]});
        // Makes sure that the fixture has three more bridges to offer. With fewer, the numbers in
        // the expected messages would be wrong for a reason that has nothing to do with pasting.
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
        // The view ends up on a pasted bridge: index 2 is the first of the three that the list
        // lacked, after the two it already had.
        QCOMPARE(form->QueryListBridges->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), bridges.at(2));
    }

    // What a paste into a list refuses, and the paste whose bridges are all there already.
    void pasteIntoListRefused_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QStringList>("asked");
        // One bridge that is already there is refused at once, without a question. Several of
        // them, in the third row, are first confirmed and only then reported as all present.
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
        // Two replies are ready, but a row uses only as many as it has questions. The comparison
        // of Asked shows whether the confirmation came before the refusal or not at all.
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
        // Only source 2 comes from a list; the others name the road and leave the list at -1. For
        // the cut from a road the bridge is one that the list lacks, so the refusal cannot be due
        // to the bridge being there already.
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
        // The fixture already has a list owned by a query and one of the user. Lists of a
        // calculation and of a repair plan are made below, each with an owner of its own.
        qint32 listNo = kind == 1 ? m_fx.ResultList : m_fx.List;
        if (kind == 2 || kind == 3) {
            db->ExecSQL(kind == 2 ? QStringLiteral("INSERT INTO PassLoad (Pld_Name) VALUES ('Владелец')")
                                  : QStringLiteral("INSERT INTO RepPlan (RP_Name) VALUES ('Владелец')"));
            // SQLite keeps the last row number per connection and not per table, so it has to be
            // read before the next insert. One statement thus serves both owner tables.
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
        // The caption follows the list on which the dataset stands, so the item is updated after
        // Locate and before its text is read.
        form->UpdateGotoOwnerItem();
        QCOMPARE(NamedChild<QAction>(form, "PopItemListBridgesGotoQuery")->text(), caption);
        QCOMPARE(NamedChild<QAction>(form, "PopItemListBridgesGotoQuery")->isEnabled(), kind != -1);
        // Only the query's item is followed to its target. For the other kinds the test ends with
        // the caption and the enabled state.
        if (kind != 1)
            return;
        NamedChild<QAction>(form, "PopItemListBridgesGotoQuery")->trigger();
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
        // The jump takes its bridge from the current row of the list, so the row is set before the
        // command is triggered. The road's dataset must then stand on the same number.
        QVERIFY(form->QueryListBridges->Locate(QStringLiteral("Brd_No"), m_fx.Bridges[1]));
        NamedChild<QAction>(form, "PopItemGotoWay")->trigger();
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
        // The query's result calls the bridge's number Bridge, while the list's dataset calls it
        // Brd_No. The same number is looked up under the first name and checked under the second.
        QVERIFY(form->QueryQryBridgesList->Locate(QStringLiteral("Bridge"), m_fx.Bridges[1]));
        NamedChild<QAction>(form, "PopItemGotoList")->trigger();
        QCOMPARE(int(main->GetViewKind()), int(lcList));
        // The level must be the list that belongs to the query, not the user's list, which opens
        // in the same kind of view.
        QCOMPARE(CurrentLevel(main)->Id(), m_fx.ResultList);
        QCOMPARE(form->QueryListBridges->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), m_fx.Bridges[1]);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A bridge without a design load, a required action or an obstacle is in every bridge list, by its name.
    void bareBridgeInEveryList_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("obstacle");
        // Three views with two kinds of obstacle make six rows, so a failure names both the view
        // and the data that broke it.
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
        // A null QString is bound as SQL NULL and any other as its text, so the two rows for each
        // view store different data. All changes are made before the view is opened, so its query
        // reads them.
        db->ExecSQL(QStringLiteral("UPDATE Common SET Cm_ProjectLoads = NULL, Cm_Obstacle = ? WHERE Cm_Bridge = ?"),
                    {obstacle.isNull() ? QVariant() : QVariant(obstacle), bare});
        db->ExecSQL(QStringLiteral("UPDATE State SET St_ActionNo = NULL WHERE St_Bridge = ?"), {bare});
        // The other bridge names a load and an action that the system database does not hold.
        db->ExecSQL(QStringLiteral("UPDATE Common SET Cm_ProjectLoads = -7 WHERE Cm_Bridge = ?"), {m_fx.Bridges[0]});
        db->ExecSQL(QStringLiteral("UPDATE State SET St_ActionNo = -7 WHERE St_Bridge = ?"), {m_fx.Bridges[0]});
        TFormMain *main = m_run->Main();
        GoToView(main, view);
        // The view code leads to the dataset behind the view, so the same checks run on all three.
        // Its first field holds the bridge's number, whatever that field is called in the view.
        TQuery *rows = Bridges(*m_run)->FindView(TLevelCode(view))->Query;
        QVERIFY(rows->Locate(rows->Fields().at(0)->FieldName(), bare));
        QCOMPARE(rows->FieldByName(QStringLiteral("Cm_Name"))->AsString(), QStringLiteral("Мост 2"));
        // The names must be null while the row is still there. A query that joined loads or
        // actions strictly would lose the bridge at the Locate above, which is the failure this
        // test is for.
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
        // The check on the source comes before any confirmation: the one recorded text is the
        // refusal, though no reply was prepared.
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Нельзя вставить Мост 1.\r\nИсходный и конечный списки "
                                                            "совпадают.|Добавление мостов в список|40")});
        QCOMPARE(ModuleDatabase()
                     ->DbVelmarod()
                     ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ?"), {m_fx.List})
                     .toInt(),
                 2);
        // The refused cut stays on the clipboard, so the bridges can still be pasted into another
        // list.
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
        // Both questions for deletion from the database start with this warning and share the
        // caption. They differ in the middle: the first speaks of the marked bridges and the
        // second gives their number.
        const QString warning = QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить ");
        const QString caption = QStringLiteral("|Удаление мостов из базы данных|133");
        QTest::newRow("Shift+Ctrl: from the database")
            << true << true
            << QStringList{warning + QStringLiteral("из базы данных отмеченные в списке мосты?") + caption,
                           warning + QStringLiteral("из базы данных 1 мост?") + caption}
            << false << false;
        // Without marks nothing is removed, not even the bridge under the cursor, and the user
        // gets a message in place of a question.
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
        // The key press sets the application's modifier state as if the keys were held down. It
        // has to come before the command, which is triggered as an action and so carries no
        // modifiers of its own.
        if (shiftCtrl)
            QTest::keyPress(form->DBGridListBridges, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
        // The release runs even when a check below fails and returns early. Otherwise Ctrl would
        // still count as held in the following rows, and a removal from the list could become a
        // deletion from the database.
        const auto release = qScopeGuard([&] {
            if (shiftCtrl)
                QTest::keyRelease(form->DBGridListBridges, Qt::Key_Control);
        });
        // Confirms that the simulated state arrived as intended, so that a wrong question further
        // down is not the fault of the key handling.
        QCOMPARE(bool(QGuiApplication::keyboardModifiers() & Qt::ControlModifier), shiftCtrl);
        NamedChild<QAction>(form, "PopItemListBridgesDelete")->trigger();
        QCOMPARE(answerer.Asked, asked);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        QCOMPARE(db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = ? AND Bridge = ?"),
                                 {m_fx.List, m_fx.Bridges[1]})
                     .toInt(),
                 inList ? 1 : 0);
        QCOMPARE(!db->SelectValue(QStringLiteral("SELECT 1 FROM Bridge WHERE Brd_No = ?"), {m_fx.Bridges[1]}).isNull(),
                 inDatabase);
        // The bridge that was not marked must still stand in a list, which catches a removal that
        // goes beyond the marks.
        QVERIFY(
            !db->SelectValue(QStringLiteral("SELECT 1 FROM BrdLItem WHERE Bridge = ?"), {m_fx.Bridges[0]}).isNull());
    }

    // A deletion question offers Yes, No and Cancel, No the default; Cancel deletes nothing.
    void deletionQuestionsOfferCancel_data()
    {
        // The page is -1 for views without pages. Each question is given without its flags, as
        // they are the same for all rows and are added in the test. The names in braces inside the
        // counting queries are filled in by Expand.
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
        // There must be something to lose: with a count of 0 before the command, an unchanged
        // count afterwards would prove nothing.
        QVERIFY(before > 0);
        TAnswerer answerer;
        answerer.Answers = {IDCANCEL};
        // Each view has its own way to its deletion. For the query and the list the row is located
        // first, and for bridges of a list the mark decides which are meant.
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
            NamedChild<QAction>(form, "PopItemListBridgesDelete")->trigger();
            break;
        // The defect and the object share the passport view, so the page tells them apart: 5 is
        // the defects' page and 7, the only other value here, the objects'.
        default:
            if (page == 5)
                form->BtnDeleteDefectClick();
            else
                form->BtnDeleteBrdObjClick();
        }
        // The flags are recorded in hexadecimal. With the Windows values, 3 for the three buttons,
        // 20 for the question icon and 100 for the second button as default, they make 123. Cancel
        // was the reply, so the count below must be unchanged.
        QCOMPARE(answerer.Asked,
                 QStringList{question + u'|' + QString::number(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 16)});
        QCOMPARE(db->SelectValue(Expand(kept)).toInt(), before);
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
        // Setting the folder twice enters the target among the recent databases and then makes the
        // first one the open database again. In the other order the target would be left open.
        GetConfig()->SetFolderDatabase(target);
        GetConfig()->SetFolderDatabase(open);
        TFormBridge *form = Bridges(*m_run);
        form->BuildExportMenu(NamedChild<QMenu>(form, "MenuExport"));
        const QList<QAction *> items = NamedChild<QMenu>(form, "MenuExport")->actions();
        // Both folders have just been set, yet only one item is expected: the open database is not
        // offered as a target for its own export.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->text(), QStringLiteral("&1 ") + target);
        QStringList shown;
        // The runner notes what the dialog shows and rejects it, so nothing is exported. Each
        // dialog adds three texts, so the comparison below also proves that exactly one was
        // opened. A missing label gives a null text and no crash.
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

    // While another copy evaluates a repair plan, a paste into its list and a cut out of it are refused with the
    // lock message naming the plan before the first row: no list changes and the clipboard keeps the bridges.
    void pasteRefusedByAHeldOwner_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("copy into the plan's list") << false;
        QTest::newRow("cut out of the plan's list") << true;
    }
    void pasteRefusedByAHeldOwner()
    {
        QFETCH(bool, cut);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        db->ExecSQL(QStringLiteral("INSERT INTO RepPlan (RP_Name) VALUES (?)"), {PlanName});
        const qint32 plan = db->SelectValue(QStringLiteral("SELECT MAX(RP_No) FROM RepPlan")).toInt();
        db->ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (3, ?, ?)"),
                    {plan, QStringLiteral("К плану проверки")});
        const qint32 planList = db->SelectValue(QStringLiteral("SELECT MAX(Lst_No) FROM BrdList")).toInt();
        // The plan gets bridges that the user's list lacks. In both directions the paste would
        // then have rows to add, and only the lock can stop it.
        const QList<QVariantList> others = db->SelectRows(
            QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_No NOT IN (?, ?) ORDER BY Brd_No LIMIT 2"),
            {m_fx.Bridges[0], m_fx.Bridges[1]});
        QList<qint32> planBridges;
        for (const QVariantList &row : others) {
            planBridges << row.at(0).toInt();
            db->ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"),
                        {planList, planBridges.last()});
            db->ExecSQL(
                QStringLiteral("INSERT INTO RPlanPrt (RPP_RPNo, RPP_Bridge, RPP_ProtocolState) VALUES (?, ?, 1)"),
                {plan, planBridges.last()});
        }
        TOtherCopyProcess other;
        // The other copy is started after the plan, its list and its protocol rows are stored,
        // because from then on it holds the protocol table.
        QVERIFY(StartOtherCopy(other, QStringLiteral("plan"), m_home->filePath(QStringLiteral("other")), m_demo));
        TAnswerer answerer;
        answerer.Answers = {IDYES};
        GoToView(m_run->Main(), lcList);
        TFormBridge *form = Bridges(*m_run);
        // The copy takes the user's two bridges to the plan's list, and the cut takes the plan's
        // two to the user's list. Either way the list with an owner is touched, once as target and
        // once as source.
        const QList<qint32> bridges = cut ? planBridges : QList<qint32>{m_fx.Bridges[0], m_fx.Bridges[1]};
        ClipboardBridge()->PutBridges(cut, bridges, cut ? planList : m_fx.List, -1, QStringLiteral("2 моста"));
        QString refusal;
        // The refusal leaves the paste as an exception. If none came, the text would stay empty
        // and the check for the plan's name would fail.
        try {
            // The plan's page pastes into the plan's list through the bridge form, as here.
            if (cut)
                form->PasteBridges();
            else
                form->PasteBridgesToList(planList, nullptr);
        } catch (const EDatabaseError &error) {
            refusal = error.Message();
        }
        QVERIFY2(refusal.contains(QStringLiteral("План ремонта \"%1\"").arg(PlanName)), qPrintable(refusal));
        // One question only: the user confirms the paste first, and the refusal itself comes as
        // the exception and not as a second message.
        QCOMPARE(answerer.Asked.size(), 1);
        // The database is read while the other copy still holds its lock. Both lists and the
        // plan's protocol must be as they were seeded, so no row was written before the refusal.
        QCOMPARE(ListBridges(db, planList), planBridges);
        QCOMPARE(ListCount(db, m_fx.List), 2);
        QCOMPARE(db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ?"), {plan}).toInt(),
                 2);
        // The clipboard must keep its bridges, its kind and its text, so that the same paste can
        // be tried again once the plan is free.
        const std::optional<TBridgeClipRec> kept = ClipboardBridge()->GetBridges();
        QVERIFY(kept);
        QCOMPARE(kept->IsCut(), cut);
        QCOMPARE(kept->Bridges, bridges);
        QCOMPARE(ClipboardBridge()->Text(), QStringLiteral("2 моста"));
    }

    // Another copy killed (SIGKILL) in the middle of its paste of a thousand bridges into a list leaves the list
    // with none of them, and a cut leaves each bridge in exactly one of the two lists; the same paste here then
    // takes all of them (and the cut empties its source).
    void killedInTheMiddleOfAPaste_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("copy") << false;
        QTest::newRow("cut") << true;
    }
    void killedInTheMiddleOfAPaste()
    {
        QFETCH(bool, cut);
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        const qint32 source = SeedManyBridges(db).List;
        const QList<qint32> many = ListBridges(db, source);
        QCOMPARE(many.size(), ManyBridges);
        {
            TOtherCopyProcess other;
            // The task is passed as words, for example "paste cut 5 3" for source list 5 and
            // target list 3. RunOtherCopy takes it apart in the same order.
            QVERIFY(StartOtherCopy(
                other, QStringLiteral("paste %1 %2 %3").arg(cut ? u"cut" : u"copy").arg(source).arg(m_fx.List),
                m_home->filePath(QStringLiteral("other")), m_demo));
            // The kill gives the process no chance to commit, roll back or clean up. Waiting for
            // its end matters as much: the checks below must not read while it still holds the
            // database.
            other.kill();
            QVERIFY(other.waitForFinished(60000));
        }
        const QList<qint32> target = ListBridges(db, m_fx.List);
        const QSet<qint32> inTarget(target.cbegin(), target.cend());
        int pasted = 0;
        // Counts how many of the thousand arrived, whatever else the target holds. Only 0 or 1000
        // will do: a number between them, such as 500, would mean that part of the paste had been
        // kept.
        for (qint32 bridge : many)
            pasted += inTarget.contains(bridge) ? 1 : 0;
        QVERIFY2(pasted == 0 || pasted == ManyBridges,
                 qPrintable(QStringLiteral("%1 of %2").arg(pasted).arg(ManyBridges)));
        // A cut's bridge stands in one list: the one it left or the one it went to.
        QCOMPARE(ListCount(db, source), cut ? ManyBridges - pasted : ManyBridges);
        // The two bridges that the list had before must be there in either case, so it holds 2 or
        // 1002.
        QCOMPARE(ListCount(db, m_fx.List), 2 + pasted);

        TAnswerer answerer;
        answerer.Answers = {IDYES};
        GoToView(m_run->Main(), lcList);
        TFormBridge *form = Bridges(*m_run);
        // The same paste is repeated in this process, which also shows that the killed one left no
        // lock behind. With nothing pasted before, the list goes from 2 to 1002 bridges.
        ClipboardBridge()->PutBridges(cut, many, source, -1, ManyListName);
        form->PasteBridges();
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(ListCount(db, m_fx.List), 2 + ManyBridges);
        QCOMPARE(ListCount(db, source), cut ? 0 : ManyBridges);
        QCOMPARE(form->QueryListBridges->RecordCount(), 2 + ManyBridges);
        // A cut is used up by its paste, while a copy stays on the clipboard and can be pasted
        // again.
        QCOMPARE(bool(ClipboardBridge()->GetBridges()), !cut);
    }

    // The same for a cut of a thousand bridges pasted into another road: after the kill every one of them is on the
    // road it came from, or every one on the other; the same move here then takes all of them.
    void killedInTheMiddleOfAMove()
    {
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        const qint32 source = SeedManyBridges(db).Way;
        {
            TOtherCopyProcess other;
            QVERIFY(StartOtherCopy(other, QStringLiteral("move %1 %2").arg(source).arg(m_fx.Way),
                                   m_home->filePath(QStringLiteral("other")), m_demo));
            other.kill();
            QVERIFY(other.waitForFinished(60000));
        }
        // The target road starts with the fixture's two bridges, so they are taken off to get the
        // number moved. The source road must then hold the rest of the thousand.
        const int moved = RoadCount(db, m_fx.Way) - 2;
        QVERIFY2(moved == 0 || moved == ManyBridges,
                 qPrintable(QStringLiteral("%1 of %2").arg(moved).arg(ManyBridges)));
        QCOMPARE(RoadCount(db, source), ManyBridges - moved);

        TAnswerer answerer;
        answerer.Answers = {IDYES};
        GoToView(m_run->Main(), lcWayBridges);
        TFormBridge *form = Bridges(*m_run);
        QList<qint32> many;
        // The bridges are read again from the source road after the kill, so the clipboard holds
        // what is really there and not what was seeded.
        for (const QVariantList &row :
             db->SelectRows(QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_WayNo = ? ORDER BY Brd_No"), {source}))
            many << row.at(0).toInt();
        ClipboardBridge()->PutBridges(true, many, -1, source, QStringLiteral("1000 мостов"));
        form->PasteBridges();
        QCOMPARE(answerer.Asked,
                 QStringList{QStringLiteral("Переместить 1000 мостов в текущую дорогу?|Вставка мостов|124")});
        QCOMPARE(RoadCount(db, m_fx.Way), 2 + ManyBridges);
        QCOMPARE(RoadCount(db, source), 0);
        QCOMPARE(form->QueryBridge->RecordCount(), 2 + ManyBridges);
        QVERIFY(!ClipboardBridge()->GetBridges());
    }
};

namespace {

// The row counter of the other copy's paste: at RowOfTheKill it says it is writing and waits to be killed.
void CountPastedRow(sqlite3_context *context, int, sqlite3_value **)
{
    // The counter lives as long as the process, which does a single paste, so it needs no reset.
    // The trigger made in RunOtherCopy calls this function once for each row written.
    static int rows = 0;
    if (++rows == RowOfTheKill) {
        // The flush in endl is needed: the function never returns from here, so a buffered line
        // would never reach the waiting test. It sleeps inside the paste's own statement, so row
        // 500 of 1000 is written while the paste is still unfinished.
        std::cout << "locked" << std::endl;
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // For the rows before the stop the result is of no interest; the trigger selects it and drops
    // it.
    sqlite3_result_null(context);
}

// The other copy: the program over the test's database. "plan" holds the plan's protocol table as its evaluation
// does; "paste copy|cut SOURCE TARGET" pastes the source list's bridges into the target list, and "move SOURCE
// TARGET" the source road's into the target road, through the browser's paste command, watched row by row on its
// own connection, until it is killed among them.
int RunOtherCopy(const QString &task)
{
    // The codes returned tell the failures apart: 5 when the wanted view was not reached, 6 when
    // the row function could not be registered, 7 when the paste ended without a kill, and 9 for a
    // task that could not be read.
    return RunOtherCopyProgram([&task](TFormMain *main) {
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        if (task == u"plan") {
            db->LockTable(QStringLiteral("RPlanPrt"));
            return HoldUntilKilled();
        }
        const QStringList words = task.split(u' ');
        // "move SOURCE TARGET": the source road's bridges cut and pasted into the target road, watched as they move.
        if (words.size() == 3 && words.at(0) == u"move") {
            const qint32 source = words.at(1).toInt();
            // The road is selected first, then two steps lead down to its bridges. The view is
            // checked afterwards, because the paste command works on whichever view is current.
            if (!main->GotoWay(words.at(2).toInt()))
                return 5;
            main->NextLevel();
            main->NextLevel();
            if (main->GetViewKind() != lcWayBridges)
                return 5;
            QList<qint32> bridges;
            for (const QVariantList &row :
                 db->SelectRows(QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_WayNo = ?"), {source}))
                bridges << row.at(0).toInt();
            ClipboardBridge()->PutBridges(true, bridges, -1, source, QStringLiteral("1000 мостов"));
        } else {
            if (words.size() != 4 || words.at(0) != u"paste")
                return 9;
            const bool cut = words.at(1) == u"cut";
            const qint32 source = words.at(2).toInt();
            // The target list has to be the current one, since the paste goes there. Selecting the
            // node alone leaves the change pending, so it is applied at once before the view is
            // checked.
            main->Tree->setCurrentItem(FindListNode(main->Tree, words.at(3).toInt(), true));
            main->ApplyPendingChange();
            if (main->GetViewKind() != lcList)
                return 5;
            QList<qint32> bridges;
            for (const QVariantList &row :
                 db->SelectRows(QStringLiteral("SELECT Bridge FROM BrdLItem WHERE List = ?"), {source}))
                bridges << row.at(0).toInt();
            ClipboardBridge()->PutBridges(cut, bridges, source, -1, ManyListName);
        }
        // SQLite registers functions per connection, so this goes onto the very handle through
        // which the program will paste. Another connection to the same database does not know the
        // function.
        if (sqlite3_create_function_v2(db->Handle(), "velmarod_test_row", 0, SQLITE_UTF8, nullptr, CountPastedRow,
                                       nullptr, nullptr, nullptr)
            != SQLITE_OK)
            return 6;
        const bool move = words.at(0) == u"move";
        // A temporary trigger belongs to this connection and is not stored in the database file,
        // so the test's own paste later is not counted or stopped. Moving a bridge to another road
        // updates its Bridge row, while pasting into a list inserts into BrdLItem, hence the two
        // events.
        db->ExecSQL(
            QStringLiteral("CREATE TEMP TRIGGER PastedRow AFTER %1 BEGIN SELECT velmarod_test_row(); END")
                .arg(move ? QStringLiteral("UPDATE ON main.Bridge") : QStringLiteral("INSERT ON main.BrdLItem")));
        // The paste goes through the Edit menu's command, so what gets killed is the program's
        // real path. Control comes back from it only if fewer than RowOfTheKill rows were written,
        // and the code below reports that.
        main->EditItem(TBrowserEditItem::BrdPaste)->trigger();
        return 7;
    });
}

} // namespace

int main(int argc, char **argv)
{
    // The same executable plays both parts. A run that was given a task becomes the other copy and
    // never starts the tests; its exit code is the one from RunOtherCopy, or 1 if there is none.
    // Test mode is set before the program runs, so Qt's standard paths lead to the test locations
    // and not to the user's own files.
    if (!OtherCopyTaskOfThisRun().isEmpty()) {
        TApplication app(argc, argv);
        SetApplicationTitle(SApplicationTitle());
        QStandardPaths::setTestModeEnabled(true);
        return RunAsOtherCopy(RunOtherCopy).value_or(1);
    }
    return RunBridgeBrowserTest<TestBridgeLists>(argc, argv);
}

#include "test_bridge_lists.moc"
