/*
 * Checks the dataset layer over SQLite from its callers' side: events, navigation, edits, locks,
 * transactions, batch copies and name helpers. Where a test needs a database it builds a TFixture
 * of its own, reaches it from TTable and TQuery through the shared Alias, and compares what the
 * dataset shows with what plain SQL on fx.Db reads back, so that a buffered value can't pass for a
 * stored one. Slots ending in _data give the rows that the slot of the same name runs once each.
 * The fixture is declared before the datasets, so they are destroyed before the database they use.
 */
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/names.h"
#include "platform/db/page_cache.h"

#include "db_fixture.h"

#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every event of the dataset appended to Log as its name.
void Record(TDataSet &ds, QStringList &log)
{
    // Builds a handler for one event. The list is held by reference and the name as a pointer,
    // which is enough for the string literals passed below because they live as long as the
    // program. OnCalcFields and OnFilterRecord are not hooked; the tests that need them set their
    // own.
    auto hook = [&log](const char *name) {
        return [&log, name](TDataSet *) {
            log << QLatin1String(name);
        };
    };
    ds.BeforeOpen.Set(&ds, hook("BeforeOpen"));
    ds.AfterOpen.Set(&ds, hook("AfterOpen"));
    ds.BeforeClose.Set(&ds, hook("BeforeClose"));
    ds.AfterClose.Set(&ds, hook("AfterClose"));
    ds.BeforeScroll.Set(&ds, hook("BeforeScroll"));
    ds.AfterScroll.Set(&ds, hook("AfterScroll"));
    ds.BeforeEdit.Set(&ds, hook("BeforeEdit"));
    ds.AfterEdit.Set(&ds, hook("AfterEdit"));
    ds.BeforeInsert.Set(&ds, hook("BeforeInsert"));
    ds.AfterInsert.Set(&ds, hook("AfterInsert"));
    ds.BeforePost.Set(&ds, hook("BeforePost"));
    ds.AfterPost.Set(&ds, hook("AfterPost"));
    ds.BeforeCancel.Set(&ds, hook("BeforeCancel"));
    ds.AfterCancel.Set(&ds, hook("AfterCancel"));
    ds.BeforeDelete.Set(&ds, hook("BeforeDelete"));
    ds.AfterDelete.Set(&ds, hook("AfterDelete"));
    ds.OnNewRecord.Set(&ds, hook("OnNewRecord"));
}

// A link that records what the data source tells it.
class TLogLink : public TDataLink
{
public:
    // Notifications in the order they came; a test clears it before a step to see that step alone.
    QStringList Log;

protected:
    void ActiveChanged() override { Log << QStringLiteral("Active"); }
    void DataSetChanged() override { Log << QStringLiteral("Changed"); }
    void DataSetScrolled(int) override { Log << QStringLiteral("Scrolled"); }
    // The field may be null, and then the entry is the bare prefix "Record:".
    void RecordChanged(TField *f) override { Log << QStringLiteral("Record:") + (f ? f->FieldName() : QString()); }
    void EditingChanged() override { Log << QStringLiteral("Editing"); }
    void UpdateData() override { Log << QStringLiteral("Update"); }
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared,
// calling a _data slot before its namesake. A new test has to be declared here to run at all.
class TestDb : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eventOrder_data();
    void eventOrder();
    void abortInBeforePostKeepsEdit();
    void textSizeAndEmptyText();
    void calculatedAndLookupFields();
    void locate_data();
    void locate();
    void locateWholeNumberAsTheFieldReads();
    void refreshKeepsRow();
    void bookmarks();
    void masterDetail();
    void queries();
    void statementText_data();
    void statementText();
    void batchMove();
    void transactions();
    void transactionHoldsTheMainFileOnly();
    void readTransactionEndsBeforeAWrite_data();
    void readTransactionEndsBeforeAWrite();
    void readScopeEndsWhatItStarted();
    void textFunctions_data();
    void textFunctions();
    void russianOrder();
    void errors_data();
    void errors();
    void lockHeldByAnotherProcess();
    void memTableAndLinks();
    void throwingFilterKeepsRows_data();
    void throwingFilterKeepsRows();
    void liveQueryWrites_data();
    void liveQueryWrites();
    void batchMoveModes_data();
    void batchMoveModes();
    void batchMoveRows_data();
    void batchMoveRows();
    void readOnlyQueryRefuses_data();
    void readOnlyQueryRefuses();
    void scriptErrorLine_data();
    void scriptErrorLine();
    void lockFileBesideDatabase();
    void pageCacheOfNewConnections();
    void splitNames();
    void splitTableName_data();
    void splitTableName();
    void declTypeOf_data();
    void declTypeOf();
    void columnNames_data();
    void columnNames();
};

void TestDb::eventOrder_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("events");
    // AfterScroll closes the list because opening puts the cursor on a first row; no BeforeScroll
    // comes, as no row is left behind.
    QTest::newRow("open") << S("open") << L({"BeforeOpen", "AfterOpen", "AfterScroll"});
    QTest::newRow("close") << S("close") << L({"BeforeClose", "AfterClose"});
    QTest::newRow("edit and post") << S("post") << L({"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"});
    QTest::newRow("edit and cancel") << S("cancel") << L({"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"});
    // The new row is a move of the cursor too, so the scroll pair wraps around the insert.
    // OnNewRecord comes before AfterInsert, which lets defaults be set before the insert is
    // announced as done.
    QTest::newRow("insert") << S("insert")
                            << L({"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"});
    QTest::newRow("delete") << S("delete") << L({"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"});
    // Moving off a changed row stores it: the edit pair, then the post pair, and only then the
    // scroll pair of Next.
    QTest::newRow("scroll posts a modified edit")
        << S("scroll edited")
        << L({"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"});
    // The first five events come from Append, the cancel pair from First dropping the untouched
    // new row, and the last two from the move of First itself. No post event appears.
    QTest::newRow("scroll cancels an unmodified insert")
        << S("scroll inserted")
        << L({"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
              "AfterCancel", "BeforeScroll", "AfterScroll"});
}

// Runs one action on a table and compares the complete event list, so an additional event fails as
// surely as a missing or misplaced one. The checks inside the branches make sure the action also
// had its effect.
void TestDb::eventOrder()
{
    QFETCH(QString, action);
    QFETCH(QStringList, events);
    TFixture fx;
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(QStringLiteral("Bridge"));
    QStringList log;
    Record(table, log);
    // For actions other than open, the events of opening are cleared away and the log holds the
    // action alone. The open action skips this and opens the table in the last branch.
    if (action != QLatin1String("open")) {
        table.Open();
        log.clear();
    }
    if (action == QLatin1String("close")) {
        table.Close();
    } else if (action == QLatin1String("post") || action == QLatin1String("cancel")
               || action == QLatin1String("scroll edited")) {
        // Three actions share this start: Post stores, Cancel drops and Next stores by moving on.
        // Each must leave the table browsing.
        table.Edit();
        QCOMPARE(table.State(), dsEdit);
        table.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Новое"));
        if (action == QLatin1String("post"))
            table.Post();
        else if (action == QLatin1String("cancel"))
            table.Cancel();
        else
            table.Next();
        QCOMPARE(table.State(), dsBrowse);
        // Read by SQL past the dataset's buffer. After cancel the name must still be the
        // fixture's, after the other two the new one.
        const QString stored =
            fx.Db.SelectValue(QStringLiteral("SELECT Brd_Name FROM Bridge WHERE Brd_No = 1")).toString();
        QCOMPARE(stored, action == QLatin1String("cancel") ? QStringLiteral("Ёлкино") : QStringLiteral("Новое"));
    } else if (action == QLatin1String("insert")) {
        table.Insert();
        QCOMPARE(table.State(), dsInsert);
    } else if (action == QLatin1String("delete")) {
        table.Delete();
        QCOMPARE(table.RecordCount(), 3);
    } else if (action == QLatin1String("scroll inserted")) {
        table.Append();
        table.First();
        // Still four rows: the untouched appended row was dropped and not stored when First moved
        // away.
        QCOMPARE(table.RecordCount(), 4);
    } else {
        table.Open();
        QCOMPARE(table.State(), dsBrowse);
    }
    QCOMPARE(log, events);
}

// An abort raised in BeforePost has to leave Post as EAbort, before anything is written, with the
// dataset still in edit and the typed value in its buffer. The user can then correct the record
// and post again, which the second half does with the handler removed.
void TestDb::abortInBeforePostKeepsEdit()
{
    TFixture fx;
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(QStringLiteral("Bridge"));
    table.BeforePost = [](TDataSet *) {
        Abort();
    };
    table.Open();
    table.Edit();
    table.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("X"));
    QVERIFY_THROWS_EXCEPTION(EAbort, table.Post());
    QCOMPARE(table.State(), dsEdit);
    QCOMPARE(table.FieldByName(QStringLiteral("Brd_Name"))->AsString(), QStringLiteral("X"));
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT Brd_Name FROM Bridge WHERE Brd_No = 1")).toString(),
             QStringLiteral("Ёлкино"));
    // Assigning null takes the handler off, so the same pending edit goes through without being
    // typed again.
    table.BeforePost = nullptr;
    table.Post();
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT Brd_Name FROM Bridge WHERE Brd_No = 1")).toString(),
             QStringLiteral("X"));
}

// Field types and sizes come from the declared column types, and values are fitted to them on
// assignment. Text longer than the size is cut, dates are stored as ISO text, and empty text is
// stored as NULL.
void TestDb::textSizeAndEmptyText()
{
    TFixture fx;
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(QStringLiteral("Bridge"));
    table.Open();
    TField *name = table.FieldByName(QStringLiteral("Brd_Name"));
    QCOMPARE(name->DataType(), ftString);
    QCOMPARE(name->Size(), 10);
    QCOMPARE(table.FieldByName(QStringLiteral("Brd_Note"))->DataType(), ftMemo);
    QCOMPARE(table.FieldByName(QStringLiteral("Brd_Date"))->DataType(), ftDate);
    QCOMPARE(table.FieldByName(QStringLiteral("Brd_Km"))->DataType(), ftFloat);
    QCOMPARE(table.FieldByName(QStringLiteral("Brd_Date"))->AsDateTime(), EncodeDate(2001, 2, 3));
    table.Edit();
    // Fifteen characters go into a field of size 10, and the first ten, "Двенадцать", stay. The
    // size counts characters and not bytes: in UTF-8 those ten letters take twenty bytes. The cut
    // shows at once, before Post.
    name->SetAsString(QStringLiteral("Двенадцать букв"));
    QCOMPARE(name->AsString(), QStringLiteral("Двенадцать"));
    table.FieldByName(QStringLiteral("Brd_Note"))->SetAsString(QString());
    table.FieldByName(QStringLiteral("Brd_Date"))->SetAsDateTime(EncodeDate(2020, 12, 31));
    table.Post();
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT Brd_Name FROM Bridge WHERE Brd_No = 1")).toString(),
             QStringLiteral("Двенадцать"));
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT Brd_Date FROM Bridge WHERE Brd_No = 1")).toString(),
             QStringLiteral("2020-12-31"));
    table.Edit();
    name->SetAsString(QString());
    table.Post();
    // Empty text becomes NULL in the file, and the field reads as null after the post as well, so
    // the buffer and the file agree.
    QVERIFY(fx.Db.SelectValue(QStringLiteral("SELECT Brd_Name IS NULL FROM Bridge WHERE Brd_No = 1")).toBool());
    QVERIFY(name->IsNull());
}

// A lookup field takes its text from another dataset by key, and a calculated field is filled by
// OnCalcFields. Both must follow the fields they depend on during an edit, not only when rows are
// loaded.
void TestDb::calculatedAndLookupFields()
{
    TFixture fx;
    TTable ways;
    ways.SetDatabaseName(Alias);
    ways.SetTableName(QStringLiteral("Way"));
    ways.Open();
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(QStringLiteral("Bridge"));
    // Adding fields by hand replaces the automatic ones: the table then has these fields and no
    // others, which the last check of this test relies on.
    table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_No")));
    table.AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_WayNo")));
    table.AddField(std::make_unique<TFloatField>(QStringLiteral("Brd_Km")));
    auto *way = table.AddField(std::make_unique<TStringField>(QStringLiteral("WayName"), 20, fkLookup));
    // The value of Brd_WayNo in this table is sought in Way_No of ways, and the field shows
    // Way_Name of the row found. The ways table was opened above, before this one loads its rows.
    way->KeyFields = QStringLiteral("Brd_WayNo");
    way->LookupDataSet = &ways;
    way->LookupKeyFields = QStringLiteral("Way_No");
    way->LookupResultField = QStringLiteral("Way_Name");
    auto *twice = table.AddField(std::make_unique<TFloatField>(QStringLiteral("Twice"), 0, fkCalculated));
    QStringList states;
    // Records the dataset's state on each call, so the test can tell that the handler ran in
    // dsCalcFields, the state in which a calculated field is assigned without the table being put
    // into edit.
    table.OnCalcFields.Set(&table, [&](TDataSet *ds) {
        states << QString::number(ds->State());
        ds->FieldByName(QStringLiteral("Twice"))->SetAsFloat(ds->FieldByName(QStringLiteral("Brd_Km"))->AsFloat() * 2);
    });
    table.Open();
    // Three data fields, the lookup and the calculated one make five. The handler ran once for
    // each of the four rows.
    QCOMPARE(table.FieldCount(), 5);
    QCOMPARE(states.size(), 4);
    QVERIFY(states.count(QString::number(dsCalcFields)) == 4);
    QCOMPARE(Column(table, QStringLiteral("WayName")), (L({"Москва - Рига", "Москва - Рига", "Обход", "Обход"})));
    // The first row's Brd_Km is 12.5, so twice that is 25.
    QCOMPARE(twice->AsFloat(), 25.0);
    table.Edit();
    table.FieldByName(QStringLiteral("Brd_WayNo"))->SetAsInteger(2);
    // Changing the key field changes the lookup text at once, without a post.
    QCOMPARE(way->AsString(), QStringLiteral("Обход"));
    table.FieldByName(QStringLiteral("Brd_Km"))->SetAsFloat(1);
    QCOMPARE(twice->AsFloat(), 2.0);
    way->SetAsString(QStringLiteral("Москва - Рига")); // a lookup result sets its key
    // Choosing the text "Москва - Рига" sets Brd_WayNo back from 2 to the key of that way, 1.
    QCOMPARE(table.FieldByName(QStringLiteral("Brd_WayNo"))->AsInteger(), 1);
    table.Post();
    // Rows are counted from 0 here, unlike RecNo, which starts at 1. The stored row must hold the
    // lookup text of the posted key, not the one shown halfway through the edit.
    QCOMPARE(table.RowValue(0, way).toString(), QStringLiteral("Москва - Рига"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, table.FieldByName(QStringLiteral("Brd_Name")));
}

// The rows lean on two names that differ in case only: row 3 is "лесной" and row 4 "Лесной". An
// exact search for "Лесной" must pass row 3 by, while a case-insensitive one must stop there.
void TestDb::locate_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QVariant>("values");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("recNo");
    QTest::newRow("integer") << S("Brd_No") << QVariant(3) << 0 << 3;
    QTest::newRow("exact text is case-sensitive") << S("Brd_Name") << QVariant(QStringLiteral("Лесной")) << 0 << 4;
    QTest::newRow("Cyrillic case-insensitive")
        << S("Brd_Name") << QVariant(QStringLiteral("ЛЕСНОЙ")) << int(loCaseInsensitive) << 3;
    // With the partial key "пес" it is enough that the value begins with it: "Пески" in row 2 fits
    // once case is ignored.
    QTest::newRow("partial key") << S("Brd_Name") << QVariant(QStringLiteral("пес"))
                                 << int(loCaseInsensitive | loPartialKey) << 2;
    // Several fields are separated by semicolons and take a list of values in the same order.
    QTest::newRow("two fields") << S("Brd_WayNo;Brd_Name") << QVariant(QVariantList{2, QStringLiteral("Лесной")}) << 0
                                << 4;
    QTest::newRow("not found stays") << S("Brd_Name") << QVariant(QStringLiteral("Нет")) << 0 << 1;
}

void TestDb::locate()
{
    QFETCH(QString, fields);
    QFETCH(QVariant, values);
    QFETCH(int, options);
    QFETCH(int, recNo);
    TFixture fx;
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SQL() << QStringLiteral("SELECT * FROM Bridge ORDER BY Brd_No");
    query.Open();
    // The cursor starts on row 1 and none of the searches has its match there, so an expected row
    // of 1 stands for "not found": Locate returns false and the cursor does not move.
    QCOMPARE(query.Locate(fields, values, options), recNo != 1);
    QCOMPARE(query.RecNo(), recNo);
}

// A whole number sought in an integer field meets each row as the field reads it: a number past 32 bits cut to
// them, a text that is no number as 0.
void TestDb::locateWholeNumberAsTheFieldReads()
{
    TFixture fx;
    // Way 2 would otherwise be read from rows 3 and 4, way 1 from rows 1 and 2. Text in an integer
    // column is kept by SQLite as text when it can't be converted, so row 2 now holds 'x', which
    // the field reads as 0.
    fx.Db.ExecSQL(QStringLiteral("UPDATE Bridge SET Brd_WayNo = 'x' WHERE Brd_No = 2"));
    // 4294967298 is 2 to the power of 32 plus 2, so cutting it to 32 bits leaves 2.
    fx.Db.ExecSQL(QStringLiteral("UPDATE Bridge SET Brd_WayNo = 4294967298 WHERE Brd_No = 3"));
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SQL() << QStringLiteral("SELECT * FROM Bridge ORDER BY Brd_No");
    query.Open();
    const TField *way = query.FieldByName(QStringLiteral("Brd_WayNo"));
    // Row 3 is found before row 4, though its stored number is not 2. A search comparing stored
    // values instead of field values would stop at row 4.
    QVERIFY(query.Locate(QStringLiteral("Brd_WayNo"), 2));
    QCOMPARE(query.RecNo(), 3);
    QCOMPARE(way->AsInteger(), 2);
    // The match lies above the current row 3, so the search takes in the rows before the cursor as
    // well.
    QVERIFY(query.Locate(QStringLiteral("Brd_WayNo"), 0));
    QCOMPARE(query.RecNo(), 2);
    QCOMPARE(way->AsInteger(), 0);
    QVERIFY(!query.Locate(QStringLiteral("Brd_WayNo"), 5));
    QCOMPARE(query.RecNo(), 2);
}

// Refresh reads the rows again and finds the current one by its key, not by its position.
void TestDb::refreshKeepsRow()
{
    TFixture fx;
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(QStringLiteral("Bridge"));
    table.Open();
    table.Locate(QStringLiteral("Brd_No"), 2);
    // Key 0 sorts before the others, so row 2 moves from second to third place. The insert goes
    // past the table, which learns of it only by Refresh.
    fx.Db.ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No, Brd_Name) VALUES (0, 'Первый')"));
    table.Refresh();
    QCOMPARE(table.RecordCount(), 5);
    QCOMPARE(table.FieldByName(QStringLiteral("Brd_No"))->AsInteger(), 2);
    QCOMPARE(table.RecNo(), 3);
    fx.Db.ExecSQL(QStringLiteral("DELETE FROM Bridge WHERE Brd_No = 2"));
    table.Refresh();
    // When the current row is gone, the cursor stands on the row that followed it: of the keys 0,
    // 1, 3 and 4 that is 3, now in the third place.
    QCOMPARE(table.FieldByName(QStringLiteral("Brd_No"))->AsInteger(), 3);
}

// A bookmark stands for a row by its identity, so it must outlast deletes above it and a refresh.
// The mark is taken on the second row.
void TestDb::bookmarks()
{
    TFixture fx;
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(QStringLiteral("Bridge"));
    table.Open();
    table.Next();
    TBookmark mark = table.GetBookmark();
    table.Last();
    QVERIFY(table.Eof());
    // Bookmarks compare by the order of their rows: the mark on row 2 comes before one on the last
    // row, hence a negative result.
    QVERIFY(table.CompareBookmarks(mark, table.GetBookmark()) < 0);
    table.First();
    table.Delete(); // rows before the mark move it in position, not in identity
    // With the first row deleted, the marked row has moved from second to first place. A mark kept
    // as a position would lead to row 3.
    table.GotoBookmark(mark);
    QCOMPARE(table.FieldByName(QStringLiteral("Brd_No"))->AsInteger(), 2);
    table.Refresh();
    QVERIFY(table.BookmarkValid(mark));
    table.FreeBookmark(mark);
    // Freeing clears the caller's own variable, so the mark is invalid afterwards although its row
    // still exists.
    QVERIFY(!table.BookmarkValid(mark));
}

// The detail table shows only the bridges of the current way, and follows when the way changes.
// The master's Way_No is matched to the leading field of the detail's index, Brd_WayNo, and
// Brd_Name then orders the rows within one way.
void TestDb::masterDetail()
{
    TFixture fx;
    TTable ways;
    ways.SetDatabaseName(Alias);
    ways.SetTableName(QStringLiteral("Way"));
    TDataSource source;
    source.SetDataSet(&ways);
    TTable bridges;
    bridges.SetDatabaseName(Alias);
    bridges.SetTableName(QStringLiteral("Bridge"));
    bridges.SetIndexFieldNames(QStringLiteral("Brd_WayNo;Brd_Name"));
    bridges.SetMasterSource(&source);
    bridges.SetMasterFields(QStringLiteral("Way_No"));
    ways.Open();
    bridges.Open();
    QCOMPARE(Column(bridges, QStringLiteral("Brd_Name")), (L({"Ёлкино", "Пески"})));
    ways.Next();
    // Moving the master is enough; the detail is not reopened by hand. The two names differ only
    // in case, and the lower-case one sorts first.
    QCOMPARE(Column(bridges, QStringLiteral("Brd_Name")), (L({"лесной", "Лесной"})));
    bridges.Append();
    // An appended detail row gets the master's key by itself, so it belongs to way 2 without the
    // caller setting that.
    QCOMPARE(bridges.FieldByName(QStringLiteral("Brd_WayNo"))->AsInteger(), 2);
    bridges.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Новый"));
    bridges.Post();
    // No key was given, so the database assigned the next one after 4, and the dataset read it
    // back.
    QCOMPARE(bridges.FieldByName(QStringLiteral("Brd_No"))->AsInteger(), 5);
    // The range's values follow the index fields: way 2 and names from "м" to "я". "Новый" lies
    // between them, whereas both forms of "лесной" begin with a letter before "м" and fall out.
    bridges.SetRange({2, QStringLiteral("м")}, {2, QStringLiteral("я")});
    QCOMPARE(Column(bridges, QStringLiteral("Brd_Name")), (L({"Новый"})));
    bridges.CancelRange();
    // FindKey takes its values in index order as well, and it needs the range lifted first, since
    // the wanted name lay outside it. The match is exact in case: row 4, not "лесной" of row 3.
    QVERIFY(bridges.FindKey({2, QStringLiteral("Лесной")}));
    QCOMPARE(bridges.FieldByName(QStringLiteral("Brd_No"))->AsInteger(), 4);
}

// Goes through the query's uses in turn: named parameters, a read-only result, a live one that
// writes back, a join, a statement without rows, and a detail query bound to a master.
void TestDb::queries()
{
    TFixture fx;
    TQuery query;
    query.SetDatabaseName(Alias);
    // The statement is spread over three lines of SQL, and the parameter is found in the joined
    // text and named without its colon.
    query.SQL() << QStringLiteral("SELECT Brd_No, Brd_Name FROM Bridge") << QStringLiteral("WHERE Brd_WayNo = :Way")
                << QStringLiteral("ORDER BY Brd_No");
    QCOMPARE(query.ParamNames(), L({"Way"}));
    query.ParamByName(QStringLiteral("Way"))->SetAsInteger(2);
    query.Open();
    QCOMPARE(Column(query, QStringLiteral("Brd_No")), (L({"3", "4"})));
    // Without RequestLive even a query on one table can't be changed, and Edit throws instead of
    // doing nothing.
    QVERIFY(!query.CanModify());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.Edit());
    query.Close();

    // Set while the query is closed; the same text opened again can then be edited, its parameter
    // value still in place.
    query.RequestLive = true;
    query.Open();
    QVERIFY(query.CanModify());
    query.Last();
    query.Edit();
    query.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Озёрный"));
    query.Post();
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT Brd_Name FROM Bridge WHERE Brd_No = 4")).toString(),
             QStringLiteral("Озёрный"));
    query.Close();

    query.SQL().clear();
    query.SQL() << QStringLiteral("SELECT b.Brd_No, w.Way_Name FROM Bridge b JOIN Way w ON w.Way_No = b.Brd_WayNo");
    query.Open();
    QVERIFY(!query.CanModify()); // two tables: read only even when live
    query.Close();

    TQuery update;
    update.SetDatabaseName(Alias);
    update.SQL() << QStringLiteral("UPDATE Bridge SET Brd_Km = :Km WHERE Brd_WayNo = :Way");
    update.ParamByName(QStringLiteral("Km"))->SetAsFloat(7.5);
    update.ParamByName(QStringLiteral("Way"))->SetAsInteger(1);
    update.ExecSQL();
    // Way 1 has two bridges. RowsAffected counts the rows the statement changed.
    QCOMPARE(update.RowsAffected(), 2);
    // Two bridges at 7.5 make 15, and the untouched bridges of way 2 add 7, which gives 22.
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT SUM(Brd_Km) FROM Bridge")).toDouble(), 22.0);

    // A parameter from the master's field of the same name follows the master.
    TTable ways;
    ways.SetDatabaseName(Alias);
    ways.SetTableName(QStringLiteral("Way"));
    TDataSource source;
    source.SetDataSet(&ways);
    TQuery detail;
    detail.SetDatabaseName(Alias);
    detail.SQL() << QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_WayNo = :Way_No ORDER BY Brd_No");
    // The query finds :Way_No in the master's fields by name, so no value is set for it. When ways
    // moves on, the detail runs again with the new key.
    detail.SetDataSource(&source);
    ways.Open();
    detail.Open();
    QCOMPARE(Column(detail, QStringLiteral("Brd_No")), (L({"1", "2"})));
    ways.Next();
    QCOMPARE(Column(detail, QStringLiteral("Brd_No")), (L({"3", "4"})));
}

// One text has to hold exactly one statement. Blanks, comments and stray semicolons may follow it,
// but further SQL is refused as a whole, so that nothing after the first semicolon is silently
// dropped or run.
void TestDb::statementText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected"); // the first value read; empty: refused as an SQL error
    QTest::newRow("one statement") << S("SELECT COUNT(*) FROM Bridge") << S("4");
    QTest::newRow("a closing semicolon") << S("SELECT COUNT(*) FROM Bridge;") << S("4");
    QTest::newRow("blanks, comments and semicolons after it")
        << S("SELECT COUNT(*) FROM Bridge; -- all of them\n /* done */ ;\n") << S("4");
    QTest::newRow("a second statement") << S("SELECT COUNT(*) FROM Bridge; DELETE FROM Bridge") << QString();
    QTest::newRow("a sort clause after the semicolon")
        << S("SELECT Brd_No FROM Bridge;\nORDER BY\n1 DESC") << QString();
    QTest::newRow("single-quoted text") << S("SELECT Brd_No FROM Bridge WHERE Brd_Name = 'Пески'") << S("2");
    // SQLite can be lenient and read a double-quoted word that names no column as text. Here such
    // a word must stay a name, and so be an error.
    QTest::newRow("double quotes name a column, never text")
        << S("SELECT Brd_No FROM Bridge WHERE Brd_Name = \"Пески\"") << QString();
    // Read as text, the quoted expression would be the same constant for each row and the sort
    // would quietly do nothing. An error is expected instead.
    QTest::newRow("a quoted expression is no sort key")
        << S("SELECT Brd_No, Brd_Km * 2 FROM Bridge ORDER BY \"Brd_Km * 2\" DESC") << QString();
}

// Each text goes through both ways in, SelectValue and a query, which must agree on what they
// accept.
void TestDb::statementText()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    TFixture fx;
    TQuery query;
    query.SetDatabaseName(Alias);
    // Split at line ends because the query keeps its SQL as a list of lines; joined again, the
    // lines must mean the same as the whole text.
    query.SQL() = sql.split(u'\n');
    if (expected.isEmpty()) {
        QCOMPARE(KindOf([&] { fx.Db.SelectValue(sql); }), TDbErrorKind::SqlError);
        QCOMPARE(KindOf([&] { query.Open(); }), TDbErrorKind::SqlError);
        QVERIFY(!query.Active());
    } else {
        QCOMPARE(fx.Db.SelectValue(sql).toString(), expected);
        query.Open();
        QCOMPARE(query.Fields().at(0)->AsString(), expected);
    }
    // Still four bridges: in the row with a DELETE after the semicolon, the refusal came before
    // any part could remove rows.
    QCOMPARE(fx.Db.SelectValue(S("SELECT COUNT(*) FROM Bridge")).toInt(), 4);
}

// Takes one destination through append-update, append and delete in turn, each mode starting from
// what the one before it left. The mappings read destination first: "C_No=Brd_No" fills C_No from
// Brd_No.
void TestDb::batchMove()
{
    TFixture fx;
    fx.Db.ExecScript(QStringLiteral("CREATE TABLE Copy (C_No INTEGER PRIMARY KEY, C_Name VARCHAR(30));"
                                    "INSERT INTO Copy VALUES (1, 'старое');"));
    TQuery source;
    source.SetDatabaseName(Alias);
    source.SQL() << QStringLiteral("SELECT Brd_No, Brd_Name FROM Bridge WHERE Brd_No <= 2");
    TTable dest;
    dest.SetDatabaseName(Alias);
    dest.SetTableName(QStringLiteral("Copy"));
    TBatchMove move;
    move.Source = &source;
    move.Destination = &dest;
    move.Mappings = QStringList{QStringLiteral("C_No=Brd_No"), QStringLiteral("C_Name=Brd_Name")};
    move.Mode = batAppendUpdate;
    move.Execute();
    // Bridge 1 overwrites the existing row and bridge 2 is added, and both count as moved.
    QCOMPARE(move.MovedCount(), 2);
    dest.Open();
    QCOMPARE(Column(dest, QStringLiteral("C_Name")), (L({"Ёлкино", "Пески"})));
    // Both keys are in the destination by now, so the first insert already clashes, and the count
    // afterwards must still be two.
    move.Mode = batAppend; // a duplicate key undoes the whole copy
    QCOMPARE(KindOf([&] { move.Execute(); }), TDbErrorKind::KeyViolation);
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Copy")).toInt(), 2);
    move.Mode = batDelete;
    move.Execute();
    // The delete was made through the batch, yet the open destination table shows no rows without
    // a Refresh from the test.
    QCOMPARE(dest.RecordCount(), 0);
}

// Transactions nest: an inner rollback undoes only the inner work, and the outer commit then
// stores the rest. Two ways to begin with and 'a' make three, while 'b' is gone.
void TestDb::transactions()
{
    TFixture fx;
    auto count = [&] {
        return fx.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt();
    };
    fx.Db.StartTransaction();
    fx.Db.ExecSQL(QStringLiteral("INSERT INTO Way VALUES (3, 'a')"));
    fx.Db.StartTransaction();
    fx.Db.ExecSQL(QStringLiteral("INSERT INTO Way VALUES (4, 'b')"));
    QCOMPARE(fx.Db.TransactionLevel(), 2);
    fx.Db.Rollback();
    QCOMPARE(count(), 3);
    fx.Db.Commit();
    QVERIFY(!fx.Db.InTransaction());
    QCOMPARE(count(), 3);
    {
        // Leaving the block without Commit rolls back, so the three ways return. This is what
        // protects a caller whose code throws halfway.
        TTransaction transaction(&fx.Db);
        fx.Db.ExecSQL(QStringLiteral("DELETE FROM Way"));
    }
    QCOMPARE(count(), 3);
}

// A transaction holds the main file for writing from its start, an attached file only once it is written:
// holding both would make every commit go through a super-journal.
void TestDb::transactionHoldsTheMainFileOnly()
{
    TFixture fx;
    // The second database lies in a directory of its own and is attached to the first under its
    // alias, which then serves as the schema name in SQL.
    QDir(fx.Dir.path()).mkdir(QStringLiteral("sys"));
    TDatabase system(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"));
    system.Open(fx.Dir.filePath(QStringLiteral("sys")), true);
    system.ExecScript(QStringLiteral("CREATE TABLE Kind (K_No INTEGER PRIMARY KEY)"));
    fx.Db.AttachAlias(QStringLiteral("PSystemDB"));
    QVERIFY(fx.Db.AttachedAliases().contains(QStringLiteral("PSystemDB")));
    // Another program's connection, which does not wait for a lock.
    const auto othersWrite = [](const QString &path) {
        sqlite3 *other = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE asks for the write lock at once, so its result code tells whether
        // somebody else holds the file for writing. The rollback gives the lock up again, and the
        // probe leaves nothing behind.
        const int rc = sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        return rc;
    };
    fx.Db.StartTransaction();
    // Nothing has been written yet and the main file is already held, while the attached one is
    // still free. Taking the lock at the start means that a busy file is met before any work is
    // done.
    QCOMPARE(othersWrite(fx.Db.FilePath()), SQLITE_BUSY);
    QCOMPARE(othersWrite(system.FilePath()), SQLITE_OK);
    fx.Db.ExecSQL(QStringLiteral("INSERT INTO Way VALUES (3, 'a')"));
    fx.Db.ExecSQL(QStringLiteral("INSERT INTO PSystemDB.Kind VALUES (1)"));
    // The insert into PSystemDB.Kind is the first write to the attached file, and from here until
    // the commit other programs are kept out of that one too.
    QCOMPARE(othersWrite(system.FilePath()), SQLITE_BUSY);
    fx.Db.Commit();
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt(), 3);
    // Read through the other database's own connection, so the row is really committed in its file
    // and not only visible inside fx.Db.
    QCOMPARE(system.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Kind")).toInt(), 1);
    QCOMPARE(othersWrite(system.FilePath()), SQLITE_OK);
    // Rolled back, neither file keeps a change.
    fx.Db.StartTransaction();
    fx.Db.ExecSQL(QStringLiteral("DELETE FROM Way"));
    fx.Db.ExecSQL(QStringLiteral("DELETE FROM PSystemDB.Kind"));
    fx.Db.Rollback();
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt(), 3);
    QCOMPARE(system.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Kind")).toInt(), 1);
}

// Four ways for a read transaction to end. In the first three the write itself must end it; in the
// last EndReadTransactions does so before the write.
void TestDb::readTransactionEndsBeforeAWrite_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("a statement that writes") << S("statement");
    QTest::newRow("a script that writes") << S("script");
    QTest::newRow("a write transaction") << S("transaction");
    QTest::newRow("every database's ended") << S("all");
}

// A read transaction holds the file for reading from its first read until it ends, and a write of this
// connection ends it first: the write is committed at once, and another program's commit gets in again.
void TestDb::readTransactionEndsBeforeAWrite()
{
    QFETCH(QString, write);
    TFixture fx;
    // Another program's connection, which does not wait for a lock.
    const auto othersCommit = [&fx] {
        sqlite3 *other = nullptr;
        sqlite3_open_v2(fx.Db.FilePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        // The update adds 1 to bridge 4 each time it is committed, so the distance read later
        // counts the commits that got in: 4 at first, then 5, then 6.
        sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE Bridge SET Brd_Km = Brd_Km + 1 WHERE Brd_No = 4", nullptr, nullptr,
                     nullptr);
        // Only the commit is judged. A writer may prepare its change beside readers, but to commit
        // it needs them gone. After a refusal the rollback drops the change; after a success it
        // has nothing to undo and its error is ignored.
        const int rc = sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        return rc;
    };
    // Reads through a fresh connection, which can see only what has been committed. A missing row
    // gives an empty text, which fails the comparison.
    const auto othersRead = [&fx] {
        sqlite3 *other = nullptr;
        sqlite3_open_v2(fx.Db.FilePath().toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(other, "SELECT Way_Name FROM Way WHERE Way_No = 2", -1, &stmt, nullptr);
        const QString name = sqlite3_step(stmt) == SQLITE_ROW
                                 ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))
                                 : QString();
        sqlite3_finalize(stmt);
        sqlite3_close(other);
        return name;
    };
    fx.Db.StartReadTransaction();
    QVERIFY(fx.Db.InReadTransaction());
    QCOMPARE(othersCommit(), SQLITE_OK); // a deferred start holds nothing yet
    // This first read takes the shared lock, and already sees the other program's commit made just
    // before it: 4 + 1 = 5.
    QCOMPARE(fx.Db.SelectValue(S("SELECT Brd_Km FROM Bridge WHERE Brd_No = 4")).toDouble(), 5.0);
    QCOMPARE(othersCommit(), SQLITE_BUSY);
    // Still 5: the refused commit left no trace, and the reads of one transaction agree with each
    // other.
    QCOMPARE(fx.Db.SelectValue(S("SELECT Brd_Km FROM Bridge WHERE Brd_No = 4")).toDouble(), 5.0);
    if (write == u"statement") {
        // The single statement reports one changed row, so ending the read transaction first did
        // not disturb its result.
        QCOMPARE(fx.Db.ExecSQL(S("UPDATE Way SET Way_Name = 'Новая' WHERE Way_No = 2")), 1);
    } else if (write == u"script") {
        fx.Db.ExecScript(S("UPDATE Way SET Way_Name = 'Новая' WHERE Way_No = 2"));
    } else if (write == u"transaction") {
        TTransaction transaction(&fx.Db);
        fx.Db.ExecSQL(S("UPDATE Way SET Way_Name = 'Новая' WHERE Way_No = 2"));
        transaction.Commit();
    } else {
        EndReadTransactions();
        fx.Db.ExecSQL(S("UPDATE Way SET Way_Name = 'Новая' WHERE Way_No = 2"));
    }
    QVERIFY(!fx.Db.InReadTransaction());
    // The new name is visible to others at once, which shows that the write was not left waiting
    // inside the former read transaction.
    QCOMPARE(othersRead(), S("Новая"));
    QCOMPARE(othersCommit(), SQLITE_OK);
    QCOMPARE(fx.Db.SelectValue(S("SELECT Brd_Km FROM Bridge WHERE Brd_No = 4")).toDouble(), 6.0);
    // Inside a write transaction there is nothing to start.
    fx.Db.StartTransaction();
    fx.Db.StartReadTransaction();
    QVERIFY(!fx.Db.InReadTransaction());
    fx.Db.Commit();
    QVERIFY(!fx.Db.InTransaction());
}

// A read scope ends the read transaction it started, and only that one.
void TestDb::readScopeEndsWhatItStarted()
{
    TFixture fx;
    {
        const TReadScope outer(&fx.Db);
        QVERIFY(fx.Db.InReadTransaction());
        {
            // The inner scope finds a read transaction running and starts none, so its end must
            // leave the outer one's in place. Functions that read may therefore open a scope
            // without knowing whether their caller has one.
            const TReadScope inner(&fx.Db);
        }
        QVERIFY(fx.Db.InReadTransaction());
    }
    QVERIFY(!fx.Db.InReadTransaction());
    // Inside a write transaction it starts nothing, and the transaction stays.
    fx.Db.StartTransaction();
    {
        const TReadScope reads(&fx.Db);
        QVERIFY(!fx.Db.InReadTransaction());
    }
    QVERIFY(fx.Db.InTransaction());
    fx.Db.Rollback();
    // A write inside ends it early; the scope's end then changes nothing.
    {
        const TReadScope reads(&fx.Db);
        fx.Db.ExecSQL(S("UPDATE Way SET Way_Name = 'Новая' WHERE Way_No = 2"));
        QVERIFY(!fx.Db.InReadTransaction());
    }
    QCOMPARE(fx.Db.SelectValue(S("SELECT Way_Name FROM Way WHERE Way_No = 2")).toString(), S("Новая"));
    // A null database is allowed: the scope does nothing at its start and at its end.
    const TReadScope none(nullptr);
}

// SQLite's own lower, upper and LIKE fold only ASCII letters, so these rows fail if the connection
// lacks functions that know Cyrillic. The rest pin down LIKE itself: without % the pattern must
// cover the whole text, and an escaped % stands for the sign alone.
void TestDb::textFunctions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("result");
    QTest::newRow("lower") << S("lower('ЁЛКА Tree')") << S("ёлка tree");
    QTest::newRow("upper") << S("upper('ёлка tree')") << S("ЁЛКА TREE");
    QTest::newRow("like folds Cyrillic") << S("'Москва' LIKE 'моск%'") << S("1");
    QTest::newRow("like underscore") << S("'Пески' LIKE 'п_ски'") << S("1");
    QTest::newRow("like no match") << S("'Пески' LIKE 'пес'") << S("0");
    QTest::newRow("like escape") << S("'50%' LIKE '50!%' ESCAPE '!'") << S("1");
    QTest::newRow("like escape literal") << S("'500' LIKE '50!%' ESCAPE '!'") << S("0");
}

void TestDb::textFunctions()
{
    QFETCH(QString, expression);
    QFETCH(QString, result);
    TFixture fx;
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT ") + expression).toString(), result);
}

// The collation puts Latin before Cyrillic, compares letters before case, and puts the lower-case
// form first when only case differs, as in "ель", "Ель". The letter ё is its own letter after е:
// were the two equal, "ёж" would come before "ель", as ж precedes л.
void TestDb::russianOrder()
{
    TFixture fx;
    fx.Db.ExecScript(QStringLiteral("CREATE TABLE Names (N VARCHAR(20));"
                                    "INSERT INTO Names VALUES ('ёж'), ('Яма'), ('ель'), ('Ель'), ('жук'), ('Abc'),"
                                    " ('абв'), ('Его');"));
    QStringList names;
    for (const QVariantList &row : fx.Db.SelectRows(QStringLiteral("SELECT N FROM Names ORDER BY N COLLATE RUSSIAN")))
        names << row.at(0).toString();
    QCOMPARE(names, (L({"Abc", "абв", "Его", "ель", "Ель", "ёж", "жук", "Яма"})));
}

// Each row names a situation and the error kind it must be reported as. Callers tell errors apart
// by kind, so two causes must not run together.
void TestDb::errors_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("kind");
    QTest::newRow("unique index") << S("unique") << int(TDbErrorKind::UniqueIndex);
    QTest::newRow("key violation") << S("key") << int(TDbErrorKind::KeyViolation);
    QTest::newRow("record deleted by another user") << S("deleted") << int(TDbErrorKind::RecordDeleted);
    QTest::newRow("already edited in another window") << S("twice") << int(TDbErrorKind::AlreadyEditing);
    QTest::newRow("required field") << S("required") << int(TDbErrorKind::RequiredField);
    QTest::newRow("record not found") << S("notfound") << int(TDbErrorKind::RecordNotFound);
    QTest::newRow("not a database") << S("notdb") << int(TDbErrorKind::NotADatabase);
    QTest::newRow("table busy") << S("busy") << int(TDbErrorKind::TableBusy);
}

// Both tables are opened before the failure is provoked, so they hold rows loaded earlier; the
// deleted row depends on that. Only what happens inside the lambda is turned into a kind.
void TestDb::errors()
{
    QFETCH(QString, what);
    QFETCH(int, kind);
    TFixture fx;
    TTable ways;
    ways.SetDatabaseName(Alias);
    ways.SetTableName(QStringLiteral("Way"));
    ways.Open();
    TTable other;
    other.SetDatabaseName(Alias);
    other.SetTableName(QStringLiteral("Way"));
    other.Open();
    // Not opened yet. The busy case opens it on the fixture's own file as a second connection, the
    // notdb case on a file of junk in a subdirectory.
    TDatabase second(QStringLiteral("Second"), QStringLiteral("velmarod.sqlite"));
    const TDbErrorKind got = KindOf([&] {
        if (what == QLatin1String("unique") || what == QLatin1String("key")) {
            ways.Append();
            // The name "Обход" is taken by way 2 in both cases. With key 9 only the unique index
            // is broken; with key 1 the primary key is broken as well, and that is the kind to be
            // reported.
            ways.FieldByName(QStringLiteral("Way_No"))->SetAsInteger(what == QLatin1String("key") ? 1 : 9);
            ways.FieldByName(QStringLiteral("Way_Name"))->SetAsString(QStringLiteral("Обход"));
            ways.Post();
        } else if (what == QLatin1String("deleted")) {
            // Deleted past the table, which still shows the row from its earlier load and lets the
            // user begin to change it.
            fx.Db.ExecSQL(QStringLiteral("DELETE FROM Way WHERE Way_No = 1"));
            ways.Edit();
            ways.FieldByName(QStringLiteral("Way_Name"))->SetAsString(QStringLiteral("Новая"));
            ways.Post();
        } else if (what == QLatin1String("twice")) {
            // Two datasets of the same process on the same row: the second must learn that the row
            // is being edited in another window, a different kind from a lock held by another
            // program.
            ways.Edit();
            other.Edit();
        } else if (what == QLatin1String("required")) {
            ways.Append();
            ways.Post();
        } else if (what == QLatin1String("notfound")) {
            RaiseRecordNotFound(QStringLiteral("Way"));
        } else if (what == QLatin1String("notdb")) {
            QFile file(fx.Dir.filePath(QStringLiteral("sub/velmarod.sqlite")));
            QDir(fx.Dir.path()).mkdir(QStringLiteral("sub"));
            file.open(QIODevice::WriteOnly);
            // A page of the letter x lacks the header that a SQLite file begins with, so opening
            // must fail and must not take the file for an empty database.
            file.write(QByteArray(4096, 'x'));
            file.close();
            second.Open(fx.Dir.filePath(QStringLiteral("sub")));
        } else if (what == QLatin1String("busy")) {
            second.Open(fx.Dir.path());
            // This transaction holds the file for writing until the test ends, so the post through
            // the fixture's connection can't get in and ends as TableBusy.
            second.StartTransaction();
            second.ExecSQL(QStringLiteral("DELETE FROM Bridge"));
            ways.Edit();
            ways.FieldByName(QStringLiteral("Way_Name"))->SetAsString(QStringLiteral("Новая"));
            ways.Post();
        }
    });
    QCOMPARE(int(got), kind);
    if (what == QLatin1String("unique") || what == QLatin1String("required"))
        QCOMPARE(ways.State(), dsInsert); // the record stays for the user to correct
    if (what == QLatin1String("twice")) {
        ways.Cancel();
        other.Edit(); // released by Cancel
        QCOMPARE(other.State(), dsEdit);
    }
    if (what == QLatin1String("notfound")) {
        try {
            RaiseRecordNotFound();
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.ErrorCode(), 8708);
        }
    }
}

// Locks have to work between programs, so a forked child takes one record lock on Bridge and a
// table lock on Way, and the parent runs into both. Once the child is killed, the parent must get
// them without any cleanup.
void TestDb::lockHeldByAnotherProcess()
{
    TFixture fx;
    int ready[2];
    QVERIFY(pipe(ready) == 0);
    const pid_t child = fork();
    if (child == 0) {
        // The child is another program: its own connection, its own lock file description.
        TDatabase db(QStringLiteral("Child"), QStringLiteral("velmarod.sqlite"));
        db.Open(fx.Dir.path());
        TTable table;
        table.SetDatabaseName(QStringLiteral("Child"));
        table.SetTableName(QStringLiteral("Bridge"));
        table.Open();
        // Edit on the first row takes the lock of bridge 1, and LockTable then takes the whole of
        // Way. The byte is written only after both are held.
        table.Edit();
        db.LockTable(QStringLiteral("Way"));
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        // Keeps the process alive, and its locks with it, until the parent kills it.
        pause();
        // Ends without running destructors or exit handlers, because the child carries copies of
        // the parent's fixture and test program that are not its own to shut down.
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child reports, so the checks below can't run before the locks are there.
    QCOMPARE(read(ready[0], &byte, 1), ssize_t(1));
    TTable bridges;
    bridges.SetDatabaseName(Alias);
    bridges.SetTableName(QStringLiteral("Bridge"));
    bridges.Open();
    QCOMPARE(KindOf([&] { bridges.Edit(); }), TDbErrorKind::RecordLocked);
    QCOMPARE(KindOf([&] { bridges.Delete(); }), TDbErrorKind::RecordLocked);
    // A refused Edit or Delete leaves the table browsing, not half in an edit.
    QCOMPARE(bridges.State(), dsBrowse);
    bridges.Next();
    bridges.Edit(); // another record is free
    bridges.Cancel();
    TTable ways;
    ways.SetDatabaseName(Alias);
    ways.SetTableName(QStringLiteral("Way"));
    ways.Open();
    QCOMPARE(KindOf([&] { ways.Edit(); }), TDbErrorKind::RecordLocked); // the table lock covers every record
    QCOMPARE(KindOf([&] { fx.Db.LockTable(QStringLiteral("Way")); }), TDbErrorKind::FileLocked);
    // Nor can Bridge be locked as a whole, although the child holds just one of its records: a
    // table lock needs all records free.
    QCOMPARE(KindOf([&] { fx.Db.LockTable(QStringLiteral("Bridge")); }), TDbErrorKind::FileLocked);

    // SIGKILL gives the child no chance to unlock. Its locks vanish because the system closes its
    // files, which is how a crashed program's locks go too. Waiting for the child makes sure that
    // this has happened before the parent tries again.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    bridges.First();
    bridges.Edit();
    QCOMPARE(bridges.State(), dsEdit);
    ways.Edit();
    QCOMPARE(ways.State(), dsEdit);
    // Cancel gives up the record lock taken by Edit, and then the table as a whole can be locked
    // and unlocked.
    ways.Cancel();
    fx.Db.LockTable(QStringLiteral("Way"));
    fx.Db.UnlockTable(QStringLiteral("Way"));
}

// Follows the notifications from a dataset through its data source to a link, using an in-memory
// table so that no database is involved. It also covers batching by DisableControls, filtering,
// and emptying the table.
void TestDb::memTableAndLinks()
{
    TMemTable mem;
    mem.AddFieldDef(QStringLiteral("No"), ftInteger);
    mem.AddFieldDef(QStringLiteral("Name"), ftString, 5);
    TDataSource source;
    QStringList states;
    source.OnStateChange.Set(&source, [&](TDataSource *s) { states << QString::number(s->State()); });
    source.SetDataSet(&mem);
    TLogLink link;
    link.SetDataSource(&source);
    mem.Open();
    QCOMPARE(link.Log, L({"Active"}));
    link.Log.clear();
    for (int i = 1; i <= 3; ++i) {
        mem.Append();
        mem.FieldByName(QStringLiteral("No"))->SetAsInteger(i);
        mem.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Запись%1").arg(i));
        mem.Post();
    }
    QCOMPARE(mem.RecordCount(), 3);
    QCOMPARE(mem.GetRecordSeqNo(), 3);
    // "Запись3" is cut to the five characters of the field's size, just as in a table on disk.
    QCOMPARE(mem.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Запис"));
    // One Append and Post as the link sees it: the state changes, the rows change, each assignment
    // names its field, then Update asks the link for pending input before the state returns to
    // browse. Only the first of the three rounds is compared.
    QCOMPARE(link.Log.mid(0, 6), (L({"Editing", "Changed", "Record:No", "Record:Name", "Update", "Editing"})));
    link.Log.clear();
    mem.DisableControls();
    mem.First();
    mem.Next();
    mem.EnableControls();
    // Two moves with controls disabled come out as one Changed and no Scrolled, so a grid redraws
    // once.
    QCOMPARE(link.Log, L({"Changed"}));
    QCOMPARE(mem.RecNo(), 2);
    link.Log.clear();
    // A link can put the dataset into edit on behalf of its control; the state change is all it is
    // told.
    QVERIFY(link.Edit());
    QCOMPARE(link.Log, L({"Editing"}));
    mem.Cancel();
    mem.OnFilterRecord = [](TDataSet *ds) {
        return ds->FieldByName(QStringLiteral("No"))->AsInteger() != 2;
    };
    mem.SetFiltered(true);
    // Filtering hides row 2 without removing it, and turning the filter off brings the count back
    // to three.
    QCOMPARE(mem.RecordCount(), 2);
    mem.SetFiltered(false);
    QCOMPARE(mem.RecordCount(), 3);
    mem.EmptyTable();
    QVERIFY(mem.IsEmpty());
    mem.Close();
    QVERIFY(states.contains(QString::number(dsEdit)));
    // Closing the table reaches the source as its last state change.
    QCOMPARE(states.last(), QString::number(dsInactive));
}

void TestDb::throwingFilterKeepsRows_data()
{
    QTest::addColumn<int>("throwAt");
    QTest::newRow("first row") << 1;
    QTest::newRow("after rows were judged either way") << 3;
    QTest::newRow("last row") << 4;
}

// A filter that throws while it is being switched on must leave the table as it was: unfiltered,
// with its rows, their order and the cursor unchanged. The handler throws on call number throwAt
// and otherwise keeps odd numbers.
void TestDb::throwingFilterKeepsRows()
{
    QFETCH(int, throwAt);
    TMemTable mem;
    mem.AddFieldDef(QStringLiteral("No"), ftInteger);
    mem.Open();
    for (int i = 1; i <= 4; ++i) {
        mem.Append();
        mem.FieldByName(QStringLiteral("No"))->SetAsInteger(i);
        mem.Post();
    }
    // Placed on row 2, which the filter would hide, so a cursor moved by the abandoned filtering
    // would show.
    mem.SetRecNo(2);
    int seen = 0;
    mem.OnFilterRecord.Set(&mem, [&](TDataSet *ds) {
        if (++seen == throwAt)
            throw Exception(QStringLiteral("сбой фильтра"));
        return ds->FieldByName(QStringLiteral("No"))->AsInteger() % 2 == 1;
    });
    QVERIFY_THROWS_EXCEPTION(Exception, mem.SetFiltered(true));
    QVERIFY(!mem.Filtered());
    QCOMPARE(Column(mem, QStringLiteral("No")), (L({"1", "2", "3", "4"})));
    QCOMPARE(mem.RecNo(), 2);
    // From -100 the counter can't reach throwAt in the few calls that follow, so the same handler
    // now judges the rows without throwing.
    seen = -100; // the filter works again: odd rows shown, the others only hidden
    mem.SetFiltered(true);
    QCOMPARE(Column(mem, QStringLiteral("No")), (L({"1", "3"})));
    mem.SetFiltered(false);
    QCOMPARE(mem.RecordCount(), 4);
}

// Way 2 starts with bridges 3 and 4, and the fixture's last key is 4, so a new row receives 5.
void TestDb::liveQueryWrites_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("stored"); // Brd_No:Brd_Name of way 2 afterwards
    QTest::newRow("insert takes the database's key") << S("insert") << L({"3:лесной", "4:Лесной", "5:Новый"});
    QTest::newRow("append takes the database's key") << S("append") << L({"3:лесной", "4:Лесной", "5:Новый"});
    QTest::newRow("delete removes the row by its key") << S("delete") << L({"4:Лесной"});
}

void TestDb::liveQueryWrites()
{
    QFETCH(QString, action);
    QFETCH(QStringList, stored);
    TFixture fx;
    TQuery query;
    query.SetDatabaseName(Alias);
    query.RequestLive = true;
    query.SQL() << QStringLiteral("SELECT Brd_No, Brd_Name, Brd_WayNo FROM Bridge WHERE Brd_WayNo = 2")
                << QStringLiteral("ORDER BY Brd_No");
    query.Open();
    QVERIFY(query.CanModify());
    TField *no = query.FieldByName(QStringLiteral("Brd_No"));
    if (action == QLatin1String("delete")) {
        query.Delete();
        QCOMPARE(query.RecordCount(), 1);
        // The cursor stood on bridge 3; once that is deleted, the next row, 4, becomes the current
        // one.
        QCOMPARE(no->AsInteger(), 4);
    } else {
        if (action == QLatin1String("insert"))
            query.Insert();
        else
            query.Append();
        // The key is left empty on purpose: it is null until Post, when the database assigns it
        // and the query has to read it back.
        QVERIFY(no->IsNull());
        query.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Новый"));
        query.FieldByName(QStringLiteral("Brd_WayNo"))->SetAsInteger(2);
        query.Post();
        QCOMPARE(no->AsInteger(), 5);
        // RecNo counts from 1 and RowValue from 0, hence the subtraction. The key must have
        // reached the stored row as well as the current field.
        QCOMPARE(query.RowValue(query.RecNo() - 1, no).toInt(), 5);
        QCOMPARE(query.RecordCount(), 3);
        query.Refresh(); // the new row's key finds it again
        QCOMPARE(no->AsInteger(), 5);
    }
    QStringList rows;
    for (const QVariantList &row :
         fx.Db.SelectRows(QStringLiteral("SELECT Brd_No, Brd_Name FROM Bridge WHERE Brd_WayNo = 2 ORDER BY Brd_No")))
        rows << row.at(0).toString() + u':' + row.at(1).toString();
    QCOMPARE(rows, stored);
}

// The source gives bridges 1 and 2, while Copy holds keys 1 and 3, so key 1 matches, 2 is new and
// 3 is left alone. An error of -1 stands for a move that raised none.
void TestDb::batchMoveModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("mappings");
    QTest::addColumn<int>("moved");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("nameSize");
    QTest::addColumn<int>("error");
    const QStringList mappings = L({"C_No=Brd_No", "C_Name=Brd_Name"});
    QTest::newRow("update changes matching rows only")
        << int(batUpdate) << S("Copy") << mappings << 1 << L({"1:Ёлкино", "3:другое"}) << 30 << -1;
    // Copy builds the table anew: C_Name had size 30 and gets 10, the size of the source field
    // Brd_Name, and the old row 3 is gone.
    QTest::newRow("copy replaces a table, its columns from the source")
        << int(batCopy) << S("Copy") << mappings << 2 << L({"1:Ёлкино", "2:Пески"}) << 10 << -1;
    QTest::newRow("copy makes a missing table from the source fields")
        << int(batCopy) << S("Fresh") << QStringList() << 2 << L({"1:Ёлкино", "2:Пески"}) << 10 << -1;
    // Key 1 exists already, so the append fails and the old rows remain, "старое" among them.
    QTest::newRow("a failed copy changes nothing")
        << int(batAppend) << S("Copy") << mappings << 0 << L({"1:старое", "3:другое"}) << 30
        << int(TDbErrorKind::KeyViolation);
    QTest::newRow("an append with no column in common is refused")
        << int(batAppend) << S("Copy") << QStringList() << 0 << L({"1:старое", "3:другое"}) << 30
        << int(TDbErrorKind::FieldMissing);
}

void TestDb::batchMoveModes()
{
    QFETCH(int, mode);
    QFETCH(QString, destination);
    QFETCH(QStringList, mappings);
    QFETCH(int, moved);
    QFETCH(QStringList, rows);
    QFETCH(int, nameSize);
    QFETCH(int, error);
    TFixture fx;
    fx.Db.ExecScript(QStringLiteral("CREATE TABLE Copy (C_No INTEGER PRIMARY KEY, C_Name VARCHAR(30));"
                                    "INSERT INTO Copy VALUES (1, 'старое'), (3, 'другое');"));
    TQuery source;
    source.SetDatabaseName(Alias);
    source.SQL() << QStringLiteral("SELECT Brd_No, Brd_Name FROM Bridge WHERE Brd_No <= 2 ORDER BY Brd_No");
    TTable dest;
    dest.SetDatabaseName(Alias);
    dest.SetTableName(destination);
    TBatchMove move;
    move.Source = &source;
    move.Destination = &dest;
    move.Mode = TBatchMode(mode);
    move.Mappings = mappings;
    QCOMPARE(int(KindOf([&] { move.Execute(); })), error);
    // The moved count is compared only for moves that succeed; batchMoveRows checks it for
    // failures as well.
    if (error < 0)
        QCOMPARE(move.MovedCount(), moved);
    QVERIFY(!source.Active()); // opened for the copy only, failed or not
    QStringList stored;
    for (const QVariantList &row : fx.Db.SelectRows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(destination)))
        stored << row.at(0).toString() + u':' + row.at(1).toString();
    QCOMPARE(stored, rows);
    dest.Open();
    QCOMPARE(dest.Field(1)->DataType(), ftString);
    QCOMPARE(dest.Field(1)->Size(), nameSize);
}

// The destination shares only the name Brd_Km with the source, which makes the rows without
// mappings telling. Columns are written as name and type, rows as cells joined by a bar, NULL
// being empty.
void TestDb::batchMoveRows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("mappings");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("moved");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("error");
    const QStringList columns = L({"C_No INTEGER", "C_Name VARCHAR(30)", "Brd_Km DOUBLE"});
    const QStringList before = L({"1|старое|1", "3|Пески|3"});
    const QStringList both = L({"C_No=Brd_No", "C_Name=Brd_Name"});
    const int missing = int(TDbErrorKind::FieldMissing);
    // Only Brd_Km has the same name on both sides, so the names stay NULL, and the database
    // numbers the new rows 4 and 5, following the largest key, 3.
    QTest::newRow("append without mappings takes the fields of the destination's names")
        << int(batAppend) << QStringList() << QString() << 2 << columns
        << L({"1|старое|1", "3|Пески|3", "4||12.5", "5||20"}) << -1;
    QTest::newRow("append by a \"Dest=Source\" mapping and a plain name, blanks trimmed")
        << int(batAppend) << L({" C_Name = Brd_Name ", "Brd_Km"}) << QString() << 2 << columns
        << L({"1|старое|1", "3|Пески|3", "4|Ёлкино|12.5", "5|Пески|20"}) << -1;
    QTest::newRow("update by the primary key changes the rows that exist")
        << int(batUpdate) << both << QString() << 1 << columns << L({"1|Ёлкино|1", "3|Пески|3"}) << -1;
    // With nothing but the key mapped there is no column to change, yet the one matching row is
    // still counted.
    QTest::newRow("update with only the key mapped counts the rows that exist")
        << int(batUpdate) << L({"C_No=Brd_No"}) << QString() << 1 << columns << before << -1;
    QTest::newRow("append-update changes the rows that exist and adds the others")
        << int(batAppendUpdate) << L({"C_No=Brd_No", "C_Name=Brd_Name", "Brd_Km"}) << QString() << 2 << columns
        << L({"1|Ёлкино|12.5", "2|Пески|20", "3|Пески|3"}) << -1;
    // Row 1 exists and stays as it was, and row 2 is added with its key alone. Both count as
    // moved.
    QTest::newRow("append-update with only the key mapped adds the missing rows")
        << int(batAppendUpdate) << L({"C_No=Brd_No"}) << QString() << 2 << columns
        << L({"1|старое|1", "2||", "3|Пески|3"}) << -1;
    QTest::newRow("delete by the primary key removes the rows that exist")
        << int(batDelete) << L({"C_No=Brd_No"}) << QString() << 1 << columns << L({"3|Пески|3"}) << -1;
    // The key fields named replace the primary key. The source's "Пески" matches row 3 by name
    // although its own number is 2, and no row is called "Ёлкино", so one row goes.
    QTest::newRow("delete by named key fields")
        << int(batDelete) << L({"C_Name=Brd_Name"}) << S("C_Name") << 1 << columns << L({"1|старое|1"}) << -1;
    QTest::newRow("copy makes the columns of the mappings, typed as the source fields")
        << int(batCopy) << L({"No=Brd_No", "Brd_Name", "Day=Brd_Date"}) << QString() << 2
        << L({"No INTEGER", "Brd_Name VARCHAR(10)", "Day DATE"}) << L({"1|Ёлкино|2001-02-03", "2|Пески|"}) << -1;
    QTest::newRow("copy without mappings takes every data field")
        << int(batCopy) << QStringList() << QString() << 2
        << L({"Brd_No INTEGER", "Brd_Name VARCHAR(10)", "Brd_Km DOUBLE", "Brd_Date DATE", "Brd_Note TEXT"})
        << L({"1|Ёлкино|12.5|2001-02-03|", "2|Пески|20||"}) << -1;
    QTest::newRow("a mapping to a missing source field")
        << int(batAppend) << L({"C_Name=Brd_Nope"}) << QString() << 0 << columns << before << missing;
    QTest::newRow("a mapping to a missing destination column")
        << int(batAppend) << L({"Nope=Brd_Name"}) << QString() << 0 << columns << before << missing;
    // The rows can't be matched: the key C_No gets no value from the mappings. The move is refused
    // before it writes.
    QTest::newRow("an update without its key mapped")
        << int(batUpdate) << L({"C_Name=Brd_Name"}) << QString() << 0 << columns << before << missing;
    // Here the named key Brd_Km is the one without a mapping; that both other columns are mapped
    // does not help.
    QTest::newRow("a delete by a key field that is not mapped")
        << int(batDelete) << both << S("Brd_Km") << 0 << columns << before << missing;
}

// Every mode and kind of mapping over one destination, so that what a move writes stays as it is.
void TestDb::batchMoveRows()
{
    QFETCH(int, mode);
    QFETCH(QStringList, mappings);
    QFETCH(QString, keys);
    QFETCH(int, moved);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    QFETCH(int, error);
    TFixture fx;
    fx.Db.ExecScript(QStringLiteral("CREATE TABLE Copy (C_No INTEGER PRIMARY KEY, C_Name VARCHAR(30), Brd_Km DOUBLE);"
                                    "INSERT INTO Copy VALUES (1, 'старое', 1), (3, 'Пески', 3);"));
    TQuery source;
    source.SetDatabaseName(Alias);
    source.SQL() << QStringLiteral(
        "SELECT Brd_No, Brd_Name, Brd_Km, Brd_Date, Brd_Note FROM Bridge WHERE Brd_No <= 2 ORDER BY Brd_No");
    TTable dest;
    dest.SetDatabaseName(Alias);
    dest.SetTableName(QStringLiteral("Copy"));
    TBatchMove move;
    move.Source = &source;
    move.Destination = &dest;
    move.Mode = TBatchMode(mode);
    move.Mappings = mappings;
    move.KeyFieldNames = keys;
    QCOMPARE(int(KindOf([&] { move.Execute(); })), error);
    // Checked after failures as well, where the count must be 0.
    QCOMPARE(move.MovedCount(), moved);
    // Whether the move succeeded or was refused, it must not leave a transaction open on the
    // database.
    QVERIFY(!fx.Db.InTransaction());
    QStringList stored;
    // The columns are read from SQLite itself, with the name at index 1 and the declared type at
    // index 2 of each row. For the modes other than copy this shows that the table's structure was
    // not touched.
    for (const QVariantList &col : fx.Db.SelectRows(QStringLiteral("PRAGMA table_info(Copy)")))
        stored << col.at(1).toString() + u' ' + col.at(2).toString();
    QCOMPARE(stored, columns);
    stored.clear();
    for (const QVariantList &row : fx.Db.SelectRows(QStringLiteral("SELECT * FROM Copy ORDER BY 1"))) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        stored << cells.join(u'|');
    }
    QCOMPARE(stored, rows);
}

// The empty result is there because an edit without a row could fail for another reason; the
// read-only refusal has to come first.
void TestDb::readOnlyQueryRefuses_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("where");
    QTest::newRow("edit") << S("edit") << S("Brd_WayNo = 2");
    QTest::newRow("edit of an empty result") << S("edit") << S("Brd_WayNo = 9");
    QTest::newRow("insert") << S("insert") << S("Brd_WayNo = 2");
    QTest::newRow("append") << S("append") << S("Brd_WayNo = 2");
    QTest::newRow("delete") << S("delete") << S("Brd_WayNo = 2");
}

// A query without RequestLive must refuse each change with the read-only error before it fires an
// event, alters its state or touches a row. The log is attached after Open, so it starts empty.
void TestDb::readOnlyQueryRefuses()
{
    QFETCH(QString, action);
    QFETCH(QString, where);
    TFixture fx;
    TQuery query;
    query.SetDatabaseName(Alias);
    query.SQL() << QStringLiteral("SELECT Brd_No, Brd_Name FROM Bridge WHERE ") + where;
    query.Open();
    QStringList log;
    Record(query, log);
    const int count = query.RecordCount();
    QString message;
    try {
        if (action == QLatin1String("edit"))
            query.Edit();
        else if (action == QLatin1String("insert"))
            query.Insert();
        else if (action == QLatin1String("append"))
            query.Append();
        else
            query.Delete();
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Kind(), TDbErrorKind::ReadOnlyDataSet);
        message = e.Message();
    }
    // Had nothing been thrown, the message would still be empty and this comparison would fail.
    QCOMPARE(message, DbErrorText(TDbErrorKind::ReadOnlyDataSet));
    QVERIFY(log.isEmpty()); // refused before any event
    QCOMPARE(query.State(), dsBrowse);
    QCOMPARE(query.RecordCount(), count);
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt(), 4);
}

// Lines count from 1 over the whole script. Which line is reported depends on the failure: the
// start of the statement, past leading comments, or the very place when SQLite can point to it.
void TestDb::scriptErrorLine_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("sqliteMessage");
    QTest::addColumn<int>("ways");
    QTest::newRow("a statement failing as it runs starts after the comments")
        << QByteArray("INSERT INTO Way VALUES (3, 'a');\n-- again\n/* a\n b */ INSERT INTO Way VALUES (4, 'a');\n") << 4
        << S("UNIQUE constraint failed: Way.Way_Name") << 3;
    QTest::newRow("a statement failing to prepare points inside itself")
        << QByteArray("INSERT INTO Way VALUES (3, 'a');\nSELECT Way_No,\n  Absent FROM Way;") << 3
        << S("no such column: Absent") << 3;
    QTest::newRow("a table that is missing gives the statement's start")
        << QByteArray("INSERT INTO Way VALUES (3, 'a');\n\nSELECT *\n  FROM Missing;") << 3
        << S("no such table: Missing") << 3;
    QTest::newRow("a syntax error") << QByteArray("SELECT 1;\n\nSELEC 2;") << 3 << S("near \"SELEC\": syntax error")
                                    << 2;
}

void TestDb::scriptErrorLine()
{
    QFETCH(QByteArray, script);
    QFETCH(int, line);
    QFETCH(QString, sqliteMessage);
    QFETCH(int, ways);
    TFixture fx;
    int errorLine = 0;
    QString message;
    try {
        fx.Db.ExecScript(script, &errorLine);
    } catch (const EDatabaseError &e) {
        // SqliteMessage is SQLite's own wording, compared here in place of the text meant for the
        // user. It stays empty if the script doesn't fail, which the comparison then catches.
        message = e.SqliteMessage();
    }
    QCOMPARE(message, sqliteMessage);
    QCOMPARE(errorLine, line);
    // The statements before the failing one stay done.
    QCOMPARE(fx.Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt(), ways);
}

// The lock file takes the database's name with its extension replaced and lies in the same
// directory, so programs that open one database meet at one lock file. Closing the database leaves
// it in place.
void TestDb::lockFileBesideDatabase()
{
    TFixture fx;
    const QString lock = fx.Dir.filePath(QStringLiteral("velmarod.lock"));
    QCOMPARE(TDatabase::LockFilePath(fx.Db.FilePath()), lock);
    QVERIFY(QFileInfo::exists(lock));
    fx.Db.Close();
    QVERIFY(QFileInfo::exists(lock));
}

void TestDb::pageCacheOfNewConnections()
{
    // The setting belongs to the whole process, so it is put back however the test ends; otherwise
    // later tests would open their databases with 64 megabytes.
    const auto restore = qScopeGuard([] { PageCache::SetMegabytes(PageCache::DefaultMegabytes); });
    {
        TFixture fx;
        // SQLite reads a negative cache_size as KiB instead of pages, so 64 megabytes show up as
        // -65536.
        QCOMPARE(fx.Db.SelectValue(S("PRAGMA cache_size")).toLongLong(), -qint64(PageCache::DefaultMegabytes) * 1024);
    }
    PageCache::SetMegabytes(64);
    // A new fixture, because the size is taken up when a connection opens; the test covers new
    // connections only.
    TFixture fx;
    QCOMPARE(fx.Db.SelectValue(S("PRAGMA cache_size")).toLongLong(), -64 * 1024);
    // Reads go through a map of the whole file whatever the cache, a 200 000-bridge database's 1.5 GB too.
    QVERIFY(fx.Db.SelectValue(S("PRAGMA mmap_size")).toLongLong() >= 2000LL * 1000 * 1000);
    // Below SQLite's own cache is no setting.
    PageCache::SetMegabytes(0);
    QCOMPARE(PageCache::Megabytes(), 2);
}

// Several field types share one declared type, so the way back is not always the way in: a word
// comes back as an integer, a currency as a float, a time as a date and time. A string without a
// size is declared with 255.
void TestDb::declTypeOf_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("decl");
    QTest::addColumn<int>("readBack");
    QTest::addColumn<int>("readSize");
    QTest::newRow("a string keeps its size") << int(ftString) << 25 << S("VARCHAR(25)") << int(ftString) << 25;
    QTest::newRow("a string without a size") << int(ftString) << 0 << S("VARCHAR(255)") << int(ftString) << 255;
    QTest::newRow("smallint") << int(ftSmallint) << 0 << S("SMALLINT") << int(ftSmallint) << 0;
    QTest::newRow("integer") << int(ftInteger) << 0 << S("INTEGER") << int(ftInteger) << 0;
    QTest::newRow("word as an integer") << int(ftWord) << 0 << S("INTEGER") << int(ftInteger) << 0;
    QTest::newRow("autoinc as an integer") << int(ftAutoInc) << 0 << S("INTEGER") << int(ftInteger) << 0;
    QTest::newRow("boolean") << int(ftBoolean) << 0 << S("BOOLEAN") << int(ftBoolean) << 0;
    QTest::newRow("float") << int(ftFloat) << 0 << S("DOUBLE") << int(ftFloat) << 0;
    QTest::newRow("currency as a float") << int(ftCurrency) << 0 << S("DOUBLE") << int(ftFloat) << 0;
    QTest::newRow("bcd as a float") << int(ftBCD) << 0 << S("DOUBLE") << int(ftFloat) << 0;
    QTest::newRow("date") << int(ftDate) << 0 << S("DATE") << int(ftDate) << 0;
    QTest::newRow("date and time") << int(ftDateTime) << 0 << S("TIMESTAMP") << int(ftDateTime) << 0;
    QTest::newRow("time as a date and time") << int(ftTime) << 0 << S("TIMESTAMP") << int(ftDateTime) << 0;
    QTest::newRow("bytes as a blob") << int(ftBytes) << 8 << S("BLOB") << int(ftBlob) << 0;
    QTest::newRow("blob") << int(ftBlob) << 0 << S("BLOB") << int(ftBlob) << 0;
    QTest::newRow("memo as text") << int(ftMemo) << 0 << S("TEXT") << int(ftMemo) << 0;
    QTest::newRow("unknown as text") << int(ftUnknown) << 0 << S("TEXT") << int(ftMemo) << 0;
}

// The declared type a copy gives a column, and what reading that column's type gives back.
void TestDb::declTypeOf()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(QString, decl);
    QFETCH(int, readBack);
    QFETCH(int, readSize);
    QCOMPARE(DeclTypeOf(TFieldType(type), size), decl);
    // Starts at -1 so that a size that was never written is noticed: for types without one, 0 is
    // expected.
    int read = -1;
    QCOMPARE(int(FieldTypeOfDeclType(decl, &read)), readBack);
    QCOMPARE(read, readSize);
}

void TestDb::columnNames_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("key");
    QTest::newRow("a table of the main file") << S("Way") << L({"Way_No", "Way_Name"}) << L({"Way_No"});
    // The key is declared as (It_List, It_Bridge) but expected in the order of the table's
    // columns, so callers must not take it for the order of the key's index.
    QTest::newRow("a key of two columns, in the columns' order")
        << S("Item") << L({"It_Bridge", "It_Note", "It_List"}) << L({"It_Bridge", "It_List"});
    QTest::newRow("a TEMP table") << S("~Scratch") << L({"S_Text"}) << QStringList();
    QTest::newRow("a schema named") << S("main.Way") << L({"Way_No", "Way_Name"}) << L({"Way_No"});
    // A missing table gives empty lists and no error.
    QTest::newRow("no such table") << S("Nope") << QStringList() << QStringList();
}

void TestDb::columnNames()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, key);
    TFixture fx;
    fx.Db.ExecScript(QStringLiteral("CREATE TABLE Item (It_Bridge INTEGER, It_Note TEXT, It_List INTEGER,"
                                    " PRIMARY KEY (It_List, It_Bridge));"
                                    "CREATE TEMP TABLE Scratch (S_Text TEXT);"));
    QCOMPARE(fx.Db.ColumnNames(table), columns);
    // Filled beforehand to show that the list is replaced, not added to. For a table without a
    // key, or one that doesn't exist, it must come back empty.
    QStringList primaryKey{S("stale")};
    QCOMPARE(fx.Db.ColumnNames(table, &primaryKey), columns);
    QCOMPARE(primaryKey, key);
}

void TestDb::splitNames()
{
    // Blanks around a name are trimmed, and parts that are empty or blank are dropped, so a
    // doubled or trailing semicolon yields no empty name.
    QCOMPARE(SplitNames(S(" Brd_No;Brd_Name ;; ; Brd_Km")), L({"Brd_No", "Brd_Name", "Brd_Km"}));
    QCOMPARE(SplitNames(S(" ; ")), QStringList());
}

// The tilde is looked at first and means the temp schema, even if a dot follows: "~a.b" is the
// table "a.b" in temp. Otherwise the text before the first dot is the schema, unless it is empty,
// and a plain name belongs to main.
void TestDb::splitTableName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::newRow("plain") << S("Bridge") << S("main") << S("Bridge");
    QTest::newRow("temp") << S("~Work") << S("temp") << S("Work");
    QTest::newRow("attached") << S("PSystemDB.Report") << S("PSystemDB") << S("Report");
    QTest::newRow("split at the first dot") << S("aux.a.b") << S("aux") << S("a.b");
    QTest::newRow("a leading dot is part of the name") << S(".x") << S("main") << S(".x");
    QTest::newRow("temp before any dot") << S("~a.b") << S("temp") << S("a.b");
}

void TestDb::splitTableName()
{
    QFETCH(QString, name);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    const TTableName split = SplitTableName(name);
    QCOMPARE(split.Schema, schema);
    QCOMPARE(split.Table, table);
}

// The guiless main gives the tests a core application without any window system, so they can run
// on a machine without a display. The .moc file is included after it because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDb)
#include "test_db.moc"
