/*
 * Tests the grid helpers against a real SQLite database in a temporary folder: rewriting a query's
 * sort clause from column markers, collecting marked rows, reading maxima and footer sums,
 * painting state cells, and turning a grid into an HTML document or file. Before each test a new
 * chain is built from database to query to data source to grid, and afterwards it is taken down
 * from the other end. A test normally inserts its rows first, then opens the query through the
 * grid helper, sets up columns, calls the helper and compares the result with exact text or
 * values. Many checks also cover side effects: the current record, the marks, the busy cursor and
 * the disabled controls must be left as the test states.
 */
#include "framework/grid_tools/grid_html.h"
#include "framework/grid_tools/grid_utils.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/text/cp1251.h"
#include "platform/ui/image_list.h"
#include "platform/ui/wait_cursor.h"

#include "test_support.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The database is created under this name and the queries select it by the same name, so both
// sides must use this constant.
const QString Work = QStringLiteral("Work");

// Runs the call and returns the kind of the database error it throws. Other exception types pass
// through to the test framework. When nothing is thrown the result is -1, so a comparison with an
// expected kind such as SqlError fails instead of passing unnoticed.
TDbErrorKind KindOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EDatabaseError &e) {
        return e.Kind();
    }
    return TDbErrorKind(-1);
}

// One row for Seed. The rows are written as brace lists, so the order of the fields matters: {10,
// name, {}, {}, 9} leaves road and region empty and sets Length to 9. The Note column has no field
// here because Seed gives every row the same note.
struct TBridge
{
    int Id;
    QString Name;
    QString Way;
    QString Region;
    double Length;
};

// Lines of a document that hold a group row.
QStringList GroupRows(const QString &document)
{
    // The document ends its lines with CR LF and puts a group row on a single line. Ordinary
    // records open with a bare <tr> on its own line, and spanning titles use th cells, so this
    // prefix picks out the group rows alone, in document order.
    QStringList rows;
    for (const QString &line : document.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QStringLiteral("<tr><td colspan=")))
            rows << line;
    }
    return rows;
}

// Builds the expected group row. The colspan is the number of columns still written after the
// group columns are taken out, and the text must be given already escaped and with its prefix or
// suffix.
QString GroupRow(int colspan, bool shaded, const QString &text)
{
    // The shade and the text go in through one two-argument arg call, which fills %2 and %3 in a
    // single pass, so a percent sign inside the shade or text is not taken for a placeholder.
    return QStringLiteral("<tr><td colspan=%1%2><p align=center><b>%3</b></p></td></tr>")
        .arg(colspan)
        .arg(shaded ? QStringLiteral(" bgColor=#f0f0f0") : QString(), text);
}

// The fixed beginning of a document, up to and including the opening table tag. The caption
// follows it and depends on the title, so it is not part of this constant.
const QString Head =
    QStringLiteral("<html>\r\n"
                   "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\r\n"
                   "<meta name=\"generator\" content=\"Velmarod\">\r\n"
                   "<title>Документ Velmarod</title>\r\n"
                   "<body lang=RU>\r\n"
                   "<table border=1 cellPadding=2 cellSpacing=0 frame=box rules=all width=\"100%\" id=TABLE1 "
                   "style=\"WIDTH: 100%\">\r\n");

} // namespace

// The members are rebuilt for each test, so a test may drop tables, replace the SQL or add fields
// without affecting the next one.
class TestGridUtils : public QObject
{
    Q_OBJECT

private:
    // The order of declaration follows the dependencies: the database file lies in the folder, the
    // query uses the database, the source points to the query and the grid to the source. Members
    // are destroyed in reverse order, which agrees with cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TQuery> m_query;
    std::unique_ptr<TDataSource> m_source;
    std::unique_ptr<TDBGridEh> m_grid;

    // Inserts the rows directly through the database, not through the query. An already open query
    // does not show them until it is read again, so tests call this before opening. Id is the
    // primary key, so the ids in one test must differ.
    void Seed(const QList<TBridge> &bridges)
    {
        for (const TBridge &b : bridges) {
            m_db->ExecSQL(QStringLiteral("INSERT INTO Bridges (Id, Name, Way_Name, Reg_Name, Len, Note)"
                                         " VALUES (?, ?, ?, ?, ?, ?)"),
                          {b.Id, b.Name, b.Way, b.Region, b.Length, QStringLiteral("примечание")});
        }
    }
    // The query over the bridges in key order, shown by a grid with the given columns.
    void OpenGrid(const QStringList &fields)
    {
        m_query->SQL() = QStringList{QStringLiteral("SELECT Id, Name, Way_Name, Reg_Name, Len, Note"),
                                     QStringLiteral("FROM Bridges"), QStringLiteral("ORDER BY"), QStringLiteral("Id")};
        m_query->Open();
        // The field name is also passed as the caption, which is why documents show titles such as
        // <th>Name</th> unless a test sets another caption.
        for (const QString &field : fields)
            m_grid->AddColumn(field, field);
    }
    // Gives the first column bound to the field, or nullptr when there is none. The tests use the
    // result without checking it, so the column must have been added before.
    TColumnEh *Column(const QString &fieldName) const { return FindGridColumn(m_grid.get(), fieldName); }
    // The document with the title used throughout, ungrouped unless asked. Tests that need another
    // title call GridHtmlDocument themselves.
    QString Document(bool byWay = false, bool byRegion = false) const
    {
        return GridHtmlDocument(m_grid.get(), QStringLiteral("Мосты"), byWay, byRegion);
    }

private Q_SLOTS:
    // Makes Qt's standard locations point to test folders, so that a test run does not touch the
    // settings or data of the user who starts it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test calls this before each test function and again before each data row, so every row
    // begins with empty tables.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // A failed check in init() makes Qt skip the test function, so no test runs without its
        // folder.
        QVERIFY(m_dir->isValid());
        m_db = std::make_unique<TDatabase>(Work, QStringLiteral("work.sqlite"));
        m_db->Open(m_dir->path(), true);
        // Bridges holds the rows the grid shows; Kinds exists for the lookup field and for the
        // join that repeats the name Id. The column types matter to the helpers: Note is a memo,
        // Len a float and Id an integer.
        m_db->ExecScript(QStringLiteral("CREATE TABLE Bridges (Id INTEGER PRIMARY KEY, Name VARCHAR(60),"
                                        " Way_Name VARCHAR(40), Reg_Name VARCHAR(40), Len DOUBLE, Note TEXT);"
                                        "CREATE TABLE Kinds (Id INTEGER PRIMARY KEY, Kind VARCHAR(20));"));
        m_query = std::make_unique<TQuery>();
        m_query->SetDatabaseName(Work);
        m_source = std::make_unique<TDataSource>();
        m_source->SetDataSet(m_query.get());
        m_grid = std::make_unique<TDBGridEh>();
        m_grid->SetDataSource(m_source.get());
    }

    // Releases the objects from the grid down, so that none of them is left pointing to something
    // already destroyed. The folder goes last, after the database that has its file open there has
    // been released.
    void cleanup()
    {
        m_grid.reset();
        m_source.reset();
        m_query.reset();
        m_db.reset();
        m_dir.reset();
    }

    // ---- Sort clause ----

    void queryHasOrderBy_data()
    {
        // A clause counts only when the second-last line is ORDER BY and nothing else, in upper or
        // lower case. One trailing empty line is enough to move it out of that place, and a clause
        // written together with its list on one line is not recognized.
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<bool>("expected");
        QTest::newRow("upper case") << QStringList{QStringLiteral("SELECT 1"), QStringLiteral("ORDER BY"),
                                                   QStringLiteral("Name")}
                                    << true;
        QTest::newRow("lower case") << QStringList{QStringLiteral("SELECT 1"), QStringLiteral("order by"),
                                                   QStringLiteral("Name")}
                                    << true;
        QTest::newRow("two lines only") << QStringList{QStringLiteral("ORDER BY"), QStringLiteral("Name")} << true;
        QTest::newRow("clause on one line")
            << QStringList{QStringLiteral("SELECT 1"), QStringLiteral("ORDER BY Name")} << false;
        QTest::newRow("one line") << QStringList{QStringLiteral("ORDER BY")} << false;
        QTest::newRow("not the second-last line")
            << QStringList{QStringLiteral("ORDER BY"), QStringLiteral("Name"), QStringLiteral("")} << false;
    }
    void queryHasOrderBy()
    {
        QFETCH(QStringList, sql);
        QFETCH(bool, expected);
        // The rule is checked on a plain list of lines and then on the same text held by a query.
        // The query is never opened, so these texts need not be statements the database would
        // accept.
        QCOMPARE(QueryHasOrderBy(sql), expected);
        m_query->SetSQL(sql);
        QCOMPARE(QueryHasOrderBy(m_query.get()), expected);
    }

    void replaceOrderBy_data()
    {
        // Trailing blank lines are dropped first, then the clause is looked for. An empty list
        // removes the clause, and any other list replaces the last line or is appended with a new
        // ORDER BY.
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("expected");
        const QString select = QStringLiteral("SELECT * FROM Bridges");
        const QString orderBy = QStringLiteral("ORDER BY");
        // Of five lines the last two are blank and go, leaving three. The second-last is now ORDER
        // BY, and since the list is empty both clause lines go too, so only the SELECT remains.
        QTest::newRow("markers cleared: clause and trailing blank lines go")
            << QStringList{select, orderBy, QStringLiteral("Way_Name"), QString(), QStringLiteral(" \t")} << QString()
            << QStringList{select};
        // Only the line with the list is replaced; the keyword line stays as it was written, here
        // in lower case.
        QTest::newRow("lower-case clause is replaced")
            << QStringList{select, QStringLiteral("order by"), QStringLiteral("Way_Name")}
            << QStringLiteral("Name DESC")
            << QStringList{select, QStringLiteral("order by"), QStringLiteral("Name DESC")};
        QTest::newRow("same list keeps the text")
            << QStringList{select, orderBy, QStringLiteral("Name")} << QStringLiteral("Name")
            << QStringList{select, orderBy, QStringLiteral("Name")};
        // A line holding just a line break counts as blank. Without dropping it, the new clause
        // would be placed after an empty line.
        QTest::newRow("clause appended after blank lines are dropped")
            << QStringList{select, QStringLiteral("\r\n")} << QStringLiteral("Name")
            << QStringList{select, orderBy, QStringLiteral("Name")};
        QTest::newRow("nothing to sort, no clause")
            << QStringList{select, QString()} << QString() << QStringList{select};
        // Text made up of blank lines shrinks to an empty list, so the search for a second-last
        // line must cope with fewer than two lines.
        QTest::newRow("all blank") << QStringList{QString(), QStringLiteral("  ")} << QString() << QStringList{};
    }
    void replaceOrderBy()
    {
        QFETCH(QStringList, sql);
        QFETCH(QString, list);
        QFETCH(QStringList, expected);
        // ReplaceOrderBy edits the lines in place, so it gets a copy and the fetched text stays
        // unchanged for the query below.
        QStringList lines = sql;
        ReplaceOrderBy(lines, list);
        QCOMPARE(lines, expected);
        m_query->SetSQL(sql);
        ReplaceOrderBy(m_query.get(), list);
        // as_const selects the read-only SQL(), so the comparison does not ask for the editable
        // text. The query must still be closed afterwards: replacing the clause does not open it.
        QCOMPARE(std::as_const(*m_query).SQL(), expected);
        QVERIFY(!m_query->Active());
    }

    void buildOrderByList_data()
    {
        // The numbers in the expected lists are places in the SELECT of the test below: Id 1, Name
        // 2, Way_Name 3, Len 4, Note 5 and the quoted alias 6. Way_Name+ and Len- therefore give
        // "3, 4 DESC", while the unmarked Id adds nothing.
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("expected");
        // "Field+" ascending, "Field-" descending, "~" a hidden column.
        QTest::newRow("ascending then descending")
            << QStringList{QStringLiteral("Id"), QStringLiteral("Way_Name+"), QStringLiteral("Len-")}
            << QStringLiteral("3, 4 DESC");
        // The grid's column order ranks the sort keys: Len stands first in the grid and so comes
        // first in the list, although its place in the SELECT is after Name.
        QTest::newRow("column order, not marking order")
            << QStringList{QStringLiteral("Len-"), QStringLiteral("Name+")} << QStringLiteral("4 DESC, 2");
        // Kind and Twice do not come from the SELECT and have no place to sort by, and a memo is
        // left out although it has one. Name, the last of the four columns, is the only one that
        // remains.
        QTest::newRow("lookup, calculated and memo columns add nothing")
            << QStringList{QStringLiteral("Kind+"), QStringLiteral("Twice-"), QStringLiteral("Note+"),
                           QStringLiteral("Name-")}
            << QStringLiteral("2 DESC");
        QTest::newRow("hidden and unbound columns add nothing")
            << QStringList{QStringLiteral("~Name+"), QStringLiteral("Missing+")} << QString();
        QTest::newRow("no markers") << QStringList{QStringLiteral("Name"), QStringLiteral("Len")} << QString();
        // The alias contains a blank and Cyrillic letters, so it could not stand in a clause
        // without quoting. Its number, 6, avoids that.
        QTest::newRow("a name that is no plain identifier sorts by its position")
            << QStringList{QStringLiteral("Длина моста-")} << QStringLiteral("6 DESC");
    }
    void buildOrderByList()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, expected);
        // The lookup field needs an open dataset to refer to. Kinds stays empty, because the sort
        // list depends on the kinds of the fields and not on their values.
        TQuery kinds;
        kinds.SetDatabaseName(Work);
        kinds.SQL() << QStringLiteral("SELECT Id, Kind FROM Kinds");
        kinds.Open();
        // The two extra fields are added before the query opens. The query takes ownership of
        // them, and the plain pointers kept here are only used to set them up and fill them.
        auto *twice = m_query->AddField(std::make_unique<TFloatField>(QStringLiteral("Twice"), 0, fkCalculated));
        m_query->OnCalcFields.Set(m_query.get(), [twice](TDataSet *ds) {
            twice->SetAsFloat(ds->FieldByName(QStringLiteral("Len"))->AsFloat() * 2);
        });
        auto *kind = m_query->AddField(std::make_unique<TStringField>(QStringLiteral("Kind"), 20, fkLookup));
        kind->KeyFields = QStringLiteral("Id");
        kind->LookupDataSet = &kinds;
        kind->LookupKeyFields = QStringLiteral("Id");
        kind->LookupResultField = QStringLiteral("Kind");
        m_query->SQL() << QStringLiteral("SELECT Id, Name, Way_Name, Len, Note, Len AS \"Длина моста\" FROM Bridges");
        m_query->Open();
        for (QString columnText : columns) {
            const bool hidden = columnText.startsWith(u'~');
            // Reads the last character unconditionally, so a column entry in the data must not be
            // empty.
            const QChar last = columnText.back();
            // The marker names run against intuition: smDownEh means ascending and smUpEh means
            // descending. The same holds in the other sort tests.
            const TSortMarker marker = last == u'+' ? smDownEh : last == u'-' ? smUpEh : smNoneEh;
            // Removes both matches in one call, the leading tilde and a single trailing sign, so
            // "~Name+" becomes "Name". The sign and the tilde must be read before this line.
            columnText.remove(QRegularExpression(QStringLiteral("^~|[+-]$")));
            TColumnEh *column = m_grid->AddColumn(columnText);
            column->Title.SortMarker = marker;
            column->SetVisible(!hidden);
        }
        QCOMPARE(BuildOrderByList(m_grid->Columns()), expected);
    }

    void sortGridQueryBeforeOpening()
    {
        // The list forms sort before they open: the query has no fields yet.
        TColumnEh *name = m_grid->AddColumn(QStringLiteral("Name"));
        // Name is marked descending and stands first in the grid but second in the SELECT. The
        // expected "2 DESC, 1" therefore shows numbers taken from the SELECT and an order taken
        // from the grid.
        name->Title.SortMarker = smUpEh;
        m_grid->AddColumn(QStringLiteral("Id"))->Title.SortMarker = smDownEh;
        // The empty last line hides the clause from a plain look at the second-last line.
        // SortGridQuery must drop it and replace the old list, not append a second ORDER BY.
        m_query->SQL() << QStringLiteral("SELECT Id, Name FROM Bridges") << QStringLiteral("ORDER BY")
                       << QStringLiteral("Id") << QString();
        SortGridQuery(m_grid.get());
        QCOMPARE(m_query->SQL(), (QStringList{QStringLiteral("SELECT Id, Name FROM Bridges"),
                                              QStringLiteral("ORDER BY"), QStringLiteral("2 DESC, 1")}));
        // Names in descending order put the second row first, so record 2 being current after
        // opening proves that the database accepted the clause and applied it.
        Seed({{1, QStringLiteral("А"), {}, {}, 1}, {2, QStringLiteral("Б"), {}, {}, 2}});
        m_query->Open();
        QCOMPARE(m_query->FieldByName(QStringLiteral("Id"))->AsInteger(), 2);

        // Once opened and closed, a memo column is known as one.
        m_query->Close();
        // Opening and closing once gives the query its fields, which tells the helper that Note is
        // a memo. The column then adds nothing, the sort list is empty and the statement stays
        // without a clause.
        m_query->SQL() = QStringList{QStringLiteral("SELECT Id, Note FROM Bridges")};
        m_query->Open();
        m_query->Close();
        // Clears the earlier columns together with their markers; otherwise Name and Id would
        // still take part in the sort.
        m_grid->ClearColumns();
        m_grid->AddColumn(QStringLiteral("Note"))->Title.SortMarker = smDownEh;
        SortGridQuery(m_grid.get());
        QCOMPARE(m_query->SQL(), QStringList{QStringLiteral("SELECT Id, Note FROM Bridges")});
    }

    // A click on a title sorts an open query again and returns to the record the user was on.
    // Descending names give the ids 20, 10, 30, so record 20 moves from the second place to the
    // first.
    void resortQuery()
    {
        Seed({{10, QStringLiteral("Б"), {}, {}, 1},
              {20, QStringLiteral("В"), {}, {}, 2},
              {30, QStringLiteral("А"), {}, {}, 3}});
        OpenGrid({QStringLiteral("Id"), QStringLiteral("Name")});
        m_grid->SetMultiSelect(true);
        // One row is marked beforehand so that the zero at the end shows the re-sort dropping the
        // mark, and not merely that there was none.
        m_grid->MarkRow(0, true);
        QVERIFY(m_query->Locate(QStringLiteral("Id"), 20));
        Column(QStringLiteral("Name"))->Title.SortMarker = smUpEh;

        // The arguments name the clicked column by its index, here 1 for Name, and then the key
        // value and key field used to find the record again after reopening.
        ResortQuery(1, m_grid.get(), m_query.get(), 20, QStringLiteral("Id"));

        QCOMPARE(m_query->SQL().mid(2), (QStringList{QStringLiteral("ORDER BY"), QStringLiteral("2 DESC")}));
        QVERIFY(m_query->Active());
        QCOMPARE(m_query->FieldByName(QStringLiteral("Id"))->AsInteger(), 20);
        // Id 20 at record 1 shows that the position was restored by key. Restoring the old record
        // number 2 would have landed on id 10.
        QCOMPARE(m_query->RecNo(), 1);
        m_query->First();
        QCOMPARE(m_query->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("В"));
        QCOMPARE(m_grid->MarkedCount(), 0);
        // The busy cursor and the disabled controls are both balanced again. Leaving either behind
        // would keep the wait cursor showing or leave the grid unaware of later changes.
        QCOMPARE(BusyCursorCount(), 0);
        QVERIFY(!m_query->ControlsDisabled());
    }

    void resortQueryIgnoresCalculatedColumns()
    {
        // The calculated field has to exist before OpenGrid opens the query, so that column 0 is
        // bound to it.
        auto *twice = m_query->AddField(std::make_unique<TFloatField>(QStringLiteral("Twice"), 0, fkCalculated));
        m_query->OnCalcFields.Set(m_query.get(), [twice](TDataSet *ds) {
            twice->SetAsFloat(ds->FieldByName(QStringLiteral("Len"))->AsFloat() * 2);
        });
        OpenGrid({QStringLiteral("Twice"), QStringLiteral("Name")});
        // Name carries a marker on purpose. If one of the calls below did sort, the list would
        // change from "Id" to "2" and the comparison would notice.
        Column(QStringLiteral("Name"))->Title.SortMarker = smDownEh;
        const QStringList before = m_query->SQL();
        // Column 0 is calculated and index 7 is past the last column. Both calls must return
        // without an exception and without touching the text.
        ResortQuery(0, m_grid.get(), m_query.get(), {}, QString());
        ResortQuery(7, m_grid.get(), m_query.get(), {}, QString());
        QCOMPARE(std::as_const(*m_query).SQL(), before);
    }

    void resortQueryFailureRestores()
    {
        OpenGrid({QStringLiteral("Name")});
        Column(QStringLiteral("Name"))->Title.SortMarker = smDownEh;
        // With the table gone, neither the sorted text nor the previous one can be opened, so the
        // attempt to go back fails as well.
        m_db->ExecScript(QStringLiteral("DROP TABLE Bridges"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ResortQuery(0, m_grid.get(), m_query.get(), 1, QStringLiteral("Id")));
        // The same balance is required when the call leaves by an exception. The marker stays on
        // the column, since setting it is the caller's part.
        QCOMPARE(BusyCursorCount(), 0);
        QVERIFY(!m_query->ControlsDisabled());
        QCOMPARE(Column(QStringLiteral("Name"))->Title.SortMarker, smDownEh);
        // The text it had before the sort, which cannot open either now.
        QCOMPARE(m_query->SQL().constLast(), QStringLiteral("Id"));
        QVERIFY(!m_query->Active());
    }

    void resortQuerySortsByPosition_data()
    {
        // The marker travels as an int and is cast back in the test, because a data column needs a
        // type known to Qt's meta-type system.
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<int>("marker");
        QTest::addColumn<QList<int>>("ids"); // empty: the sort is refused
        const QString from = QStringLiteral("FROM Bridges b JOIN Kinds k ON k.Id = b.Id");
        // Id exists in both Bridges and Kinds, so a bare name could be ambiguous. Sorting by place
        // 1 needs no table prefix, and descending order gives 30, 20, 10.
        QTest::newRow("a name two joined tables share")
            << QStringList{QStringLiteral("SELECT b.Id, b.Name, k.Kind"), from} << QStringLiteral("Id") << int(smUpEh)
            << QList<int>{30, 20, 10};
        // The field is named after the expression itself. The lengths 9, 1 and 5 double to 18, 2
        // and 10 for the ids 10, 20 and 30, so ascending order is 20, 30, 10.
        QTest::newRow("an expression column")
            << QStringList{QStringLiteral("SELECT Id, Name, Len * 2"), QStringLiteral("FROM Bridges")}
            << QStringLiteral("Len * 2") << int(smDownEh) << QList<int>{20, 30, 10};
        QTest::newRow("an expression column descending")
            << QStringList{QStringLiteral("SELECT Id, Name, Len * 2"), QStringLiteral("FROM Bridges")}
            << QStringLiteral("Len * 2") << int(smUpEh) << QList<int>{10, 30, 20};
        // Lines added after the semicolon are no longer part of the statement, so the database
        // reports an error. The row expects that error and the old text to come back.
        QTest::newRow("a statement closed by a semicolon takes no sort clause")
            << QStringList{QStringLiteral("SELECT Id, Name, Len"), QStringLiteral("FROM Bridges;")}
            << QStringLiteral("Len") << int(smDownEh) << QList<int>{};
    }
    void resortQuerySortsByPosition()
    {
        QFETCH(QStringList, sql);
        QFETCH(QString, fieldName);
        QFETCH(int, marker);
        QFETCH(QList<int>, ids);
        Seed({{10, QStringLiteral("Б"), {}, {}, 9},
              {20, QStringLiteral("В"), {}, {}, 1},
              {30, QStringLiteral("А"), {}, {}, 5}});
        // The join keeps only bridges that have a kind with the same id, so all three ids need a
        // row here.
        m_db->ExecScript(QStringLiteral("INSERT INTO Kinds VALUES (10, 'балка'), (20, 'арка'), (30, 'рама')"));
        m_query->SetSQL(sql);
        m_query->Open();
        m_grid->AddColumn(QStringLiteral("Id"));
        m_grid->AddColumn(QStringLiteral("Name"));
        // Id already has a column. Adding it twice would leave Column() returning the first one,
        // and the test would run with a spare duplicate.
        if (fieldName != QStringLiteral("Id"))
            m_grid->AddColumn(fieldName);
        TColumnEh *column = Column(fieldName);
        column->Title.SortMarker = TSortMarker(marker);
        // Starts on record 30, so that finding it again afterwards differs from simply standing on
        // the first record. In the three sorted orders it comes first, second and second.
        QVERIFY(m_query->Locate(QStringLiteral("Id"), 30));

        if (ids.isEmpty()) {
            QCOMPARE(
                KindOf([&] { ResortQuery(column->Index(), m_grid.get(), m_query.get(), 30, QStringLiteral("Id")); }),
                TDbErrorKind::SqlError);
            // The list is back as it was, on the same record, and answers the next click.
            QCOMPARE(std::as_const(*m_query).SQL(), sql);
            QVERIFY(m_query->Active());
            QCOMPARE(m_query->FieldByName(QStringLiteral("Id"))->AsInteger(), 30);
            // The reopened query must have its fields bound to the columns again; a column without
            // a field could not be sorted at the second attempt.
            QVERIFY(column->Field());
            QCOMPARE(
                KindOf([&] { ResortQuery(column->Index(), m_grid.get(), m_query.get(), 30, QStringLiteral("Id")); }),
                TDbErrorKind::SqlError);
            QVERIFY(m_query->Active());
        } else {
            QVERIFY_THROWS_NO_EXCEPTION(
                ResortQuery(column->Index(), m_grid.get(), m_query.get(), 30, QStringLiteral("Id")));
            // The current record is checked before the loop, because walking through the query for
            // the ids moves it.
            QCOMPARE(m_query->FieldByName(QStringLiteral("Id"))->AsInteger(), 30);
            QList<int> got;
            for (m_query->First(); !m_query->Eof(); m_query->Next())
                got << m_query->FieldByName(QStringLiteral("Id"))->AsInteger();
            QCOMPARE(got, ids);
        }
        // Checked after both branches, so a refused sort has to restore the cursor and the
        // controls just like a successful one.
        QCOMPARE(BusyCursorCount(), 0);
        QVERIFY(!m_query->ControlsDisabled());
    }

    // ---- Marked rows, columns, footers ----

    void markedIds()
    {
        // The ids are chosen to differ from row indexes and record numbers, so mixing up any of
        // these would show in the results.
        Seed({{12, QStringLiteral("а"), {}, {}, 1},
              {15, QStringLiteral("б"), {}, {}, 2},
              {40, QStringLiteral("в"), {}, {}, 3},
              {41, QStringLiteral("г"), {}, {}, 4}});
        OpenGrid({QStringLiteral("Id"), QStringLiteral("Name")});
        m_grid->SetMultiSelect(true);
        m_query->SetRecNo(2);

        // Without marks both helpers give an empty result, even though a record is current, and
        // the query stays on record 2.
        QCOMPARE(GetMarkedIds(m_grid.get()), QList<qint32>{});
        QCOMPARE(GetMarkedIdList(m_grid.get()), QString());
        QCOMPARE(m_query->RecNo(), 2);

        // Rows are counted from 0 while record numbers start at 1. Marking rows 2, 0 and 3 gives
        // the ids 40, 12 and 41, in the order of marking and not in the order of the rows.
        m_grid->MarkRow(2, true);
        m_grid->MarkRow(0, true);
        m_grid->MarkRow(3, true);
        QCOMPARE(GetMarkedIds(m_grid.get()), (QList<qint32>{40, 12, 41}));
        QCOMPARE(m_query->RecNo(), 2);
        m_grid->MarkRow(3, false);
        QCOMPARE(GetMarkedIdList(m_grid.get()), QStringLiteral("40,12"));
        // The two helpers differ here: GetMarkedIds left the query on record 2, but after
        // GetMarkedIdList it stands on id 12, the last one in the list. Code that depends on the
        // current record must not swap one for the other.
        QCOMPARE(m_query->FieldByName(QStringLiteral("Id"))->AsInteger(), 12);
        // With marks present the function shows no message and returns their number.
        QCOMPARE(RequireMarkedRows(m_grid.get(), 1), 2);
    }

    // The count a command checks and the ids it then acts on are the same marks.
    void markedIdsAgreeWithTheCount_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<QList<qint32>>("ids");
        // Marks belong to records, not to row places. They were set in the order 40, 12, 15, and
        // when 15 is deleted the other two remain in that order.
        QTest::newRow("refreshed") << false << QList<qint32>{40, 12};
        // Closing and opening again drops the marks, including those of records that still exist.
        QTest::newRow("reopened") << true << QList<qint32>{};
    }
    void markedIdsAgreeWithTheCount()
    {
        QFETCH(bool, reopen);
        QFETCH(QList<qint32>, ids);
        Seed({{12, QStringLiteral("а"), {}, {}, 1},
              {15, QStringLiteral("б"), {}, {}, 2},
              {40, QStringLiteral("в"), {}, {}, 3}});
        OpenGrid({QStringLiteral("Id"), QStringLiteral("Name")});
        m_grid->SetMultiSelect(true);
        for (int row : {2, 0, 1})
            m_grid->MarkRow(row, true);
        // The row is deleted behind the query's back, so the query and the grid learn of it only
        // by the refresh or the reopening.
        m_db->ExecSQL(QStringLiteral("DELETE FROM Bridges WHERE Id = 15"));
        // While the controls are disabled the grid is not told of the single steps. It has to
        // settle its marks when they are enabled again, which is the case in which the count and
        // the ids could drift apart.
        m_query->DisableControls();
        if (reopen) {
            m_query->Close();
            m_query->Open();
        } else {
            m_query->Refresh();
        }
        m_query->EnableControls();
        QCOMPARE(GetMarkedIds(m_grid.get()), ids);
        // Kind 0 has no message of its own, so the abort comes without a question and no answerer
        // is needed here.
        if (ids.isEmpty())
            QVERIFY_THROWS_EXCEPTION(EAbort, RequireMarkedRows(m_grid.get(), 0));
        else
            QCOMPARE(RequireMarkedRows(m_grid.get(), 1), int(ids.size()));
    }

    void requireMarkedRows_data()
    {
        // The expected text joins the message, the title and a number with bars. The kind selects
        // message and title; kinds outside 1 to 5 show nothing but abort all the same.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("asked");
        QTest::newRow("1") << 1
                           << QStringLiteral("Необходимо пометить удаляемые из базы данных мосты.|Удаление мостов|40");
        QTest::newRow("2") << 2
                           << QStringLiteral("Необходимо пометить удаляемые из списка мосты.|Удаление из списка|40");
        QTest::newRow("3") << 3
                           << QStringLiteral(
                                  "Необходимо пометить удаляемые из базы данных расчеты.|Удаление расчетов|40");
        QTest::newRow("4") << 4
                           << QStringLiteral("Необходимо пометить удаляемые из базы данных планы ремонта.|"
                                             "Удаление планов ремонта|40");
        QTest::newRow("5") << 5
                           << QStringLiteral(
                                  "Необходимо пометить рассчитываемые мосты.|Планирование ремонтных работ|40");
        QTest::newRow("unlisted kind") << 6 << QString();
        QTest::newRow("kind 0") << 0 << QString();
    }
    void requireMarkedRows()
    {
        QFETCH(int, kind);
        QFETCH(QString, asked);
        // One record exists and is current but not marked. The current record must not stand in
        // for a mark.
        Seed({{1, QStringLiteral("а"), {}, {}, 1}});
        OpenGrid({QStringLiteral("Name")});
        // The answerer has to exist before the call, since the message shown during the call is
        // read back from it.
        TAnswerer answerer;
        QVERIFY_THROWS_EXCEPTION(EAbort, RequireMarkedRows(m_grid.get(), kind));
        // Compares the whole list, so one message too many fails as much as a missing one.
        QCOMPARE(answerer.Asked, asked.isEmpty() ? QStringList{} : QStringList{asked});
    }

    void findGridColumn()
    {
        // Len has two columns, and the search must give the one at index 1, the first of them.
        // Names are compared with regard to case, and a null grid gives nullptr just like an
        // unknown field.
        OpenGrid({QStringLiteral("Name"), QStringLiteral("Len"), QStringLiteral("Len")});
        QCOMPARE(FindGridColumn(m_grid.get(), QStringLiteral("Len")), m_grid->Column(1));
        QCOMPARE(FindGridColumn(m_grid.get(), QStringLiteral("len")), nullptr);
        QCOMPARE(FindGridColumn(m_grid.get(), QStringLiteral("Missing")), nullptr);
        QCOMPARE(FindGridColumn(nullptr, QStringLiteral("Len")), nullptr);
    }

    void maxFieldValue_data()
    {
        // The result does not go below 0, so -5 and -1 give 0. A caller cannot tell that from an
        // empty dataset, a field that is not a float or a missing field, which give 0 too.
        QTest::addColumn<QList<double>>("lengths");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        QTest::newRow("largest") << QList<double>{-5, 12.5, 3} << QStringLiteral("Len") << 12.5;
        QTest::newRow("all negative give 0") << QList<double>{-5, -1} << QStringLiteral("Len") << 0.0;
        QTest::newRow("empty dataset") << QList<double>{} << QStringLiteral("Len") << 0.0;
        QTest::newRow("not a float field") << QList<double>{7} << QStringLiteral("Id") << 0.0;
        QTest::newRow("missing field") << QList<double>{7} << QStringLiteral("Missing") << 0.0;
    }
    void maxFieldValue()
    {
        QFETCH(QList<double>, lengths);
        QFETCH(QString, field);
        QFETCH(double, expected);
        QList<TBridge> bridges;
        // The ids start at 100 and count up, only to keep the primary keys different.
        for (int i = 0; i < lengths.size(); ++i)
            bridges << TBridge{100 + i, QStringLiteral("м"), {}, {}, lengths.at(i)};
        Seed(bridges);
        // The grid has a column for Name alone, so the maximum must come from the dataset's field
        // and not from a grid column.
        OpenGrid({QStringLiteral("Name")});
        // Moves away from the first record, so that the final check can tell a restored position
        // from one left at the start.
        if (!lengths.isEmpty())
            m_query->Last();
        const int recNo = m_query->RecNo();
        QCOMPARE(MaxFieldValue(m_grid.get(), field), expected);
        QCOMPARE(m_query->RecNo(), recNo);
    }

    void footerSum_data()
    {
        // The sum 10.2 + 3.1455 is 13.3455 and comes back as 13.35, rounded to two places. Static
        // text is read with a decimal comma, so "12,345" gives 12.35, and text that is no number
        // gives 0.
        QTest::addColumn<int>("valueType");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        QTest::newRow("computed sum, rounded") << int(fvtSum) << QString() << QStringLiteral("Len") << 13.35;
        QTest::newRow("static text read as a number")
            << int(fvtStaticText) << QStringLiteral("12,345") << QStringLiteral("Len") << 12.35;
        QTest::newRow("static text that is no number")
            << int(fvtStaticText) << QStringLiteral("Итого") << QStringLiteral("Len") << 0.0;
        QTest::newRow("no footer") << int(fvtNon) << QString() << QStringLiteral("Len") << 0.0;
        // The query has an Id field, but the grid has no column for it, and a footer belongs to a
        // column.
        QTest::newRow("no column of that field") << int(fvtSum) << QString() << QStringLiteral("Id") << 0.0;
    }
    void footerSum()
    {
        QFETCH(int, valueType);
        QFETCH(QString, value);
        QFETCH(QString, field);
        QFETCH(double, expected);
        Seed({{1, QStringLiteral("а"), {}, {}, 10.2}, {2, QStringLiteral("б"), {}, {}, 3.1455}});
        OpenGrid({QStringLiteral("Name"), QStringLiteral("Len")});
        // The grid gets a footer row before the column's footer is set up; the value under test is
        // the one this footer holds.
        m_grid->SetFooterRowCount(1);
        TColumnEh *len = Column(QStringLiteral("Len"));
        len->Footer.ValueType = TFooterValueType(valueType);
        len->Footer.Value = value;
        QCOMPARE(GetFooterSum(m_grid.get(), field), expected);
    }

    // ---- HTML document ----

    void emptyDataset()
    {
        // Compares the whole document once, so that the fixed parts and their order are pinned
        // down. The other tests look only at the fragment they are about. Without records the
        // table body remains, empty, and there is no tfoot.
        OpenGrid({QStringLiteral("Name"), QStringLiteral("Len")});
        Column(QStringLiteral("Len"))->Title.Caption = QStringLiteral("Длина, м");
        QCOMPARE(Document(),
                 Head
                     + QStringLiteral("<caption valign=top><font face=Arial><big>Мосты</big></font></caption>\r\n"
                                      "<thead bgColor=#f0f0f0>\r\n"
                                      "<tr>\r\n"
                                      "<th>Name</th>\r\n"
                                      "<th>Длина, м</th>\r\n"
                                      "</tr>\r\n"
                                      "</thead>\r\n"
                                      "<tbody>\r\n"
                                      "</tbody>\r\n"
                                      "</table>\r\n"
                                      "</body>\r\n"
                                      "</html>\r\n"));
    }

    void rows()
    {
        // The second bridge has no name and must give &nbsp;, because browsers may draw an empty
        // cell without its border. Numbers are written with a decimal comma, 12.5 as "12,5", and
        // each column's alignment becomes the align of its paragraphs.
        Seed({{1, QStringLiteral("Мост через р. Ока"), {}, {}, 12.5}, {2, QString(), {}, {}, 3}});
        OpenGrid({QStringLiteral("Name"), QStringLiteral("Len"), QStringLiteral("Id")});
        Column(QStringLiteral("Len"))->Alignment = taRightJustify;
        Column(QStringLiteral("Id"))->Alignment = taCenter;
        const QString document = Document();
        QVERIFY2(document.contains(QStringLiteral("<tbody>\r\n<tr>\r\n"
                                                  "<td valign=top><p align=left>Мост через р. Ока</p></td>\r\n"
                                                  "<td valign=top><p align=right>12,5</p></td>\r\n"
                                                  "<td valign=top><p align=center>1</p></td>\r\n"
                                                  "</tr>\r\n<tr>\r\n"
                                                  "<td valign=top><p align=left>&nbsp;</p></td>\r\n"
                                                  "<td valign=top><p align=right>3</p></td>\r\n"
                                                  "<td valign=top><p align=center>2</p></td>\r\n"
                                                  "</tr>\r\n</tbody>\r\n")),
                 qPrintable(document));
    }

    void storedTextIsEscaped()
    {
        // The stored name holds each of the special characters and a line break, which becomes
        // <br>. The title, a caption, a road name and a footer text carry some too, since each is
        // written at a different place in the document.
        Seed({{1, QStringLiteral("Мост <Северный> & \"Южный\"\r\nпролет 2"), QStringLiteral("М-7 <Волга>"), {}, 1}});
        OpenGrid({QStringLiteral("Way_Name"), QStringLiteral("Name")});
        Column(QStringLiteral("Name"))->Title.Caption = QStringLiteral("Название <моста>");
        m_grid->SetFooterRowCount(1);
        Column(QStringLiteral("Name"))->Footer.ValueType = fvtStaticText;
        Column(QStringLiteral("Name"))->Footer.Value = QStringLiteral("Итого & <всего>");
        // Grouping by road makes the road name appear in a group row, where it gets the prefix
        // "а/д ".
        const QString document = GridHtmlDocument(m_grid.get(), QStringLiteral("Мосты <А&Б>"), true, false);
        QVERIFY(document.contains(QStringLiteral("<big>Мосты &lt;А&amp;Б&gt;</big>")));
        QVERIFY(document.contains(QStringLiteral("<th>Название &lt;моста&gt;</th>")));
        QVERIFY(document.contains(
            QStringLiteral("<p align=left>Мост &lt;Северный&gt; &amp; &quot;Южный&quot;<br>пролет 2</p>")));
        QVERIFY(document.contains(GroupRow(1, true, QStringLiteral("а/д М-7 &lt;Волга&gt;"))));
        QVERIFY(document.contains(QStringLiteral("<th><p align=left>Итого &amp; &lt;всего&gt;</p></th>")));
        // Looks for leftovers as well: an escaped ampersand is followed by a letter, so "& " can
        // only come from one that was not escaped.
        for (const QString &raw : {QStringLiteral("<Северный>"), QStringLiteral("<Волга>"), QStringLiteral("<моста>"),
                                   QStringLiteral("<всего>"), QStringLiteral("& ")})
            QVERIFY2(!document.contains(raw), qPrintable(raw));
    }

    void controlCharactersBecomeBlanks()
    {
        // The hexadecimal escapes end where a character is no hex digit; the Cyrillic letters
        // after them do that. A Latin letter from a to f in that place would be swallowed by the
        // escape. Tabs are kept, CR LF becomes <br>, and the other control characters turn into
        // blanks.
        Seed({{1, QStringLiteral("Мост\x01Северный\x1F\tпролет\r\n2\x7F"), QStringLiteral("М-7\x0B"), {}, 1}});
        OpenGrid({QStringLiteral("Way_Name"), QStringLiteral("Name")});
        Column(QStringLiteral("Name"))->Title.Caption = QStringLiteral("Название\x0Cмоста");
        const QString document = GridHtmlDocument(m_grid.get(), QStringLiteral("Мосты\x1B"), true, false);
        QVERIFY(document.contains(QStringLiteral("<p align=left>Мост Северный \tпролет<br>2 </p>")));
        QVERIFY(document.contains(QStringLiteral("<th>Название моста</th>")));
        QVERIFY(document.contains(QStringLiteral("<big>Мосты </big>")));
        QVERIFY(document.contains(GroupRow(1, true, QStringLiteral("а/д М-7 "))));
        for (const QChar c : document) {
            // Covers 0x00 to 0x1F and 0x7F to 0x9F. Tab, CR and LF are let through by the check
            // below, because the document itself uses CR LF to end its lines.
            const bool control = c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
            QVERIFY2(!control || c == u'\t' || c == u'\r' || c == u'\n', qPrintable(QString::number(c.unicode())));
        }
    }

    void twoLevelTitles_data()
    {
        // A bar in a caption separates the upper title from the lower. Neighbours with the same
        // upper title share one cell with a colspan, a caption without a bar spans both rows, and
        // an upper title over a single column gets no colspan.
        QTest::addColumn<bool>("hiddenInSpan");
        QTest::addColumn<QString>("titles");
        QTest::newRow("adjacent columns share the upper cell")
            << false
            << QStringLiteral("<tr>\r\n<th rowspan=2>Мост</th>\r\n<th colspan=3>Размеры</th>\r\n"
                              "<th>Габарит</th>\r\n</tr>\r\n"
                              "<tr>\r\n<th>Длина</th>\r\n<th>Ширина</th>\r\n<th>Высота</th>\r\n<th>Г-8</th>\r\n"
                              "</tr>\r\n</thead>\r\n");
        // Hiding the middle column lowers the colspan from 3 to 2 and removes its lower title, but
        // the columns on both sides still count as neighbours.
        QTest::newRow("a hidden column inside the span is not counted")
            << true
            << QStringLiteral("<tr>\r\n<th rowspan=2>Мост</th>\r\n<th colspan=2>Размеры</th>\r\n"
                              "<th>Габарит</th>\r\n</tr>\r\n"
                              "<tr>\r\n<th>Длина</th>\r\n<th>Высота</th>\r\n<th>Г-8</th>\r\n</tr>\r\n</thead>\r\n");
    }
    void twoLevelTitles()
    {
        QFETCH(bool, hiddenInSpan);
        QFETCH(QString, titles);
        // Opens the query without columns, because the captions here must be given when each
        // column is added.
        OpenGrid({});
        m_grid->AddColumn(QStringLiteral("Name"), QStringLiteral("Мост"));
        m_grid->AddColumn(QStringLiteral("Len"), QStringLiteral("Размеры|Длина"));
        m_grid->AddColumn(QStringLiteral("Id"), QStringLiteral("Размеры|Ширина"))->SetVisible(!hiddenInSpan);
        m_grid->AddColumn(QStringLiteral("Len"), QStringLiteral("Размеры|Высота"));
        m_grid->AddColumn(QStringLiteral("Note"), QStringLiteral("Габарит|Г-8"));
        const QString document = Document();
        QVERIFY2(document.contains(QStringLiteral("<thead bgColor=#f0f0f0>\r\n") + titles), qPrintable(document));
    }

    void regionGroupText_data()
    {
        // Only the last letter decides: a small й brings the word "район" after the name. An empty
        // region still gets a group row, with &nbsp; as its text.
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("text");
        QTest::newRow("small й gets район") << QStringLiteral("Ленинский") << QStringLiteral("Ленинский район");
        QTest::newRow("capital Й does not") << QStringLiteral("ЛЕНИНСКИЙ") << QStringLiteral("ЛЕНИНСКИЙ");
        QTest::newRow("other letter") << QStringLiteral("Центр") << QStringLiteral("Центр");
        QTest::newRow("empty region") << QString() << QStringLiteral("&nbsp;");
    }
    void regionGroupText()
    {
        QFETCH(QString, region);
        QFETCH(QString, text);
        // Both rows share the region, so a single group row is expected above them and not one for
        // each record.
        Seed({{1, QStringLiteral("а"), {}, region, 1}, {2, QStringLiteral("б"), {}, region, 2}});
        OpenGrid({QStringLiteral("Reg_Name"), QStringLiteral("Name"), QStringLiteral("Len")});
        // A single grouping has shaded rows; the group column is not written.
        QCOMPARE(GroupRows(Document(false, true)), QStringList{GroupRow(2, true, text)});
        // The region must not appear a second time as an ordinary column, which is also why the
        // group row spans 2 of the 3 columns.
        QVERIFY(!Document(false, true).contains(QStringLiteral("<th>Reg_Name</th>")));
        // Asking for road groups has no effect here, as the grid has no column for the road.
        QVERIFY(GroupRows(Document(true, false)).isEmpty());
    }

    void bothGroupings_data()
    {
        // Whichever group column comes first in the grid forms the outer, shaded level. A new
        // outer group repeats the inner row even if its text is unchanged: with the road outside,
        // "Центр" appears again under М-2.
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("groups");
        const QString way = QStringLiteral("Way_Name");
        const QString region = QStringLiteral("Reg_Name");
        const QString name = QStringLiteral("Name");
        QTest::newRow("road first: roads shaded, region repeats under each road")
            << QStringList{way, region, name}
            << QStringList{GroupRow(1, true, QStringLiteral("а/д М-1")), GroupRow(1, false, QStringLiteral("Центр")),
                           GroupRow(1, true, QStringLiteral("а/д М-2")), GroupRow(1, false, QStringLiteral("Центр")),
                           GroupRow(1, false, QStringLiteral("Ленинский район"))};
        // Name stands between the two group columns, so only their relative order counts. Records
        // 1 to 3 lie in "Центр" with roads М-1 and М-2; record 4 starts the other region, and М-2
        // is written again.
        QTest::newRow("region first: regions shaded, road repeats under each region")
            << QStringList{region, name, way}
            << QStringList{GroupRow(1, true, QStringLiteral("Центр")), GroupRow(1, false, QStringLiteral("а/д М-1")),
                           GroupRow(1, false, QStringLiteral("а/д М-2")),
                           GroupRow(1, true, QStringLiteral("Ленинский район")),
                           GroupRow(1, false, QStringLiteral("а/д М-2"))};
    }
    void bothGroupings()
    {
        QFETCH(QStringList, columns);
        QFETCH(QStringList, groups);
        Seed({{1, QStringLiteral("а"), QStringLiteral("М-1"), QStringLiteral("Центр"), 1},
              {2, QStringLiteral("б"), QStringLiteral("М-1"), QStringLiteral("Центр"), 1},
              {3, QStringLiteral("в"), QStringLiteral("М-2"), QStringLiteral("Центр"), 1},
              {4, QStringLiteral("г"), QStringLiteral("М-2"), QStringLiteral("Ленинский"), 1}});
        OpenGrid(columns);
        const QString document = Document(true, true);
        QCOMPARE(GroupRows(document), groups);
        // Four records with one remaining column give four cells, so no record is lost and neither
        // group column is written as a cell.
        QCOMPARE(document.count(QStringLiteral("<td valign=top>")), 4);
    }

    void groupingNeedsAVisibleColumn()
    {
        // The road column is hidden and the region has no column at all, so both requested
        // groupings drop out. The hidden column is not written as a cell either, which leaves one
        // cell for the one record.
        Seed({{1, QStringLiteral("а"), QStringLiteral("М-1"), QStringLiteral("Центр"), 1}});
        OpenGrid({QStringLiteral("Way_Name"), QStringLiteral("Name")});
        Column(QStringLiteral("Way_Name"))->SetVisible(false);
        const QString document = Document(true, true);
        QVERIFY(GroupRows(document).isEmpty());
        QCOMPARE(document.count(QStringLiteral("<td valign=top>")), 1);
    }

    void pictureColumnsAreSkipped()
    {
        Seed({{1, QStringLiteral("а"), {}, {}, 1}});
        OpenGrid({QStringLiteral("Id"), QStringLiteral("Name")});
        TImageList images(16, 16);
        // Having an image list is what marks the column as a picture column. It is left out of the
        // titles and the rows, so its numbers do not appear as text.
        Column(QStringLiteral("Id"))->ImageList = &images;
        const QString document = Document();
        QVERIFY(!document.contains(QStringLiteral("<th>Id</th>")));
        QCOMPARE(document.count(QStringLiteral("<td valign=top>")), 1);
    }

    // A state cell: the row's brush, the highlight when selected or marked, and the state's picture 1 pixel from
    // the left and centred in height, unless the cell is not a number or its picture is not in the list.
    void drawStateCell_data()
    {
        // The picture and the highlight are independent: a cell that is no number is still
        // highlighted when selected, and a missing picture still gets its background. The number 9
        // maps to index 8, while the list holds two pictures.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("highlight");
        QTest::newRow("picture") << QStringLiteral("2") << 0 << true << false;
        QTest::newRow("selected") << QStringLiteral("2") << int(gdSelected) << true << true;
        QTest::newRow("marked") << QStringLiteral("2") << int(gdMarked) << true << true;
        QTest::newRow("no picture for the number") << QStringLiteral("9") << 0 << false << false;
        QTest::newRow("not a number") << QStringLiteral("б") << int(gdSelected) << false << true;
    }
    void drawStateCell()
    {
        QFETCH(QString, name);
        QFETCH(int, state);
        QFETCH(bool, picture);
        QFETCH(bool, highlight);
        Seed({{1, name, {}, {}, 1}});
        OpenGrid({QStringLiteral("Id"), QStringLiteral("Name")});
        TImageList images(16, 16);
        // Red gets index 0 and green index 1. The cell value 2 maps to index 1, so green also
        // proves that the mapping function was applied.
        for (const QColor &color : {QColor(Qt::red), QColor(Qt::green)}) {
            QPixmap pixmap(16, 16);
            pixmap.fill(color);
            images.Add(pixmap);
        }
        TColumnEh *column = Column(QStringLiteral("Name"));
        column->ImageList = &images;
        // In a cell 24 wide and 30 high, a picture of 16 by 16 covers x from 1 to 16 and, since
        // (30 - 16) / 2 is 7, y from 7 to 22. The pixels checked below are two opposite corners
        // and points just outside each side.
        QImage cell(24, 30, QImage::Format_RGB32);
        // Black serves as the mark of an unpainted pixel for the first call.
        cell.fill(Qt::black);
        QPainter painter(&cell);
        const auto image = [](int value) {
            return value - 1;
        };
        // The Id column has no image list, so the helper returns false and paints nothing, leaving
        // the cell to the grid's ordinary drawing.
        QVERIFY(!DrawStateCell(m_grid.get(), &painter, cell.rect(), 0, Column(QStringLiteral("Id")), state, &images,
                               image));
        QCOMPARE(cell.pixelColor(0, 0), QColor(Qt::black));
        QVERIFY(DrawStateCell(m_grid.get(), &painter, cell.rect(), 0, column, state, &images, image));
        // Ends the painting before the pixels are read from the image.
        painter.end();
        const QColor brush = m_grid->palette().color(highlight ? QPalette::Highlight : QPalette::Base);
        QCOMPARE(cell.pixelColor(0, 0), brush);
        QCOMPARE(cell.pixelColor(0, 15), brush);
        QCOMPARE(cell.pixelColor(10, 6), brush);
        QCOMPARE(cell.pixelColor(1, 7), picture ? QColor(Qt::green) : brush);
        QCOMPARE(cell.pixelColor(16, 22), picture ? QColor(Qt::green) : brush);
        QCOMPARE(cell.pixelColor(17, 15), brush);
        QCOMPARE(cell.pixelColor(10, 23), brush);
    }

    void footer_data()
    {
        // A count in the first column alone is not worth a footer, and a sum without a footer row
        // gives none either.
        QTest::addColumn<int>("footerRows");
        QTest::addColumn<bool>("withSum");
        QTest::addColumn<QString>("footer");
        QTest::newRow("only a count in the first column: no tfoot") << 1 << false << QString();
        QTest::newRow("no footer row: no tfoot") << 0 << true << QString();
        // With a sum, 2.5 + 3 gives "5,5" under Len. The count in the first column is left as an
        // empty paragraph, while Name, which has no footer value, gets &nbsp;.
        QTest::newRow("a sum: cells inside a row")
            << 1 << true
            << QStringLiteral("</tbody>\r\n<tfoot bgColor=#f0f0f0>\r\n<tr>\r\n<th><p align=left></p></th>\r\n"
                              "<th><p align=left>&nbsp;</p></th>\r\n<th><p align=right>5,5</p></th>\r\n"
                              "</tr>\r\n</tfoot>\r\n</table>\r\n");
    }
    void footer()
    {
        QFETCH(int, footerRows);
        QFETCH(bool, withSum);
        QFETCH(QString, footer);
        Seed({{1, QStringLiteral("а"), {}, {}, 2.5}, {2, QStringLiteral("б"), {}, {}, 3}});
        OpenGrid({QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Len")});
        m_grid->SetFooterRowCount(footerRows);
        Column(QStringLiteral("Id"))->Footer.ValueType = fvtCount;
        Column(QStringLiteral("Len"))->Alignment = taRightJustify;
        if (withSum)
            Column(QStringLiteral("Len"))->Footer.ValueType = fvtSum;
        const QString document = Document();
        if (footer.isEmpty())
            QVERIFY(!document.contains(QStringLiteral("<tfoot")));
        else
            QVERIFY2(document.contains(footer), qPrintable(document));
    }

    void exportWritesWindows1251()
    {
        // The quotation marks exist in the Windows-1251 code page and the star does not, so one
        // name covers both ways of writing a character.
        Seed({{1, QStringLiteral("Мост ★ «Северный»"), {}, {}, 1}});
        OpenGrid({QStringLiteral("Name")});
        const QString fileName = m_dir->filePath(QStringLiteral("мосты.htm"));
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The file exists already, so the export must replace its contents. The checks of the
        // first and last bytes would fail if any old text were left around the document.
        old.write("an older and longer document that is replaced");
        old.close();

        ExportGridToHtml(m_grid.get(), fileName, QStringLiteral("Мосты"), false, false);

        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("<html>\r\n<meta http-equiv"));
        QVERIFY(bytes.endsWith("</html>\r\n"));
        // "Документ" in the code page; a star it lacks as a character reference.
        QVERIFY(bytes.contains("<title>\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 Velmarod</title>"));
        QVERIFY(bytes.contains("&#9733;"));
        // The file must hold the same document that GridHtmlDocument returns, apart from the star,
        // whose code 0x2605 is 9733 in decimal.
        QString expected = Document();
        expected.replace(QChar(0x2605), QStringLiteral("&#9733;"));
        QCOMPARE(Cp1251Decode(bytes), expected);
    }

    void exportToABadPath_data()
    {
        // Three different causes lead to one and the same message. The folder and the protected
        // file are created for every row, so the listing compared below is the same in each.
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing folder") << QStringLiteral("нет/мосты.htm");
        QTest::newRow("a folder of that name") << QStringLiteral("папка");
        QTest::newRow("a write-protected file") << QStringLiteral("только чтение.htm");
    }
    void exportToABadPath()
    {
        QFETCH(QString, relative);
        OpenGrid({QStringLiteral("Name")});
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("папка")));
        QFile protectedFile(m_dir->filePath(QStringLiteral("только чтение.htm")));
        QVERIFY(protectedFile.open(QIODevice::WriteOnly));
        protectedFile.write("old");
        protectedFile.close();
        QVERIFY(protectedFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QString fileName = m_dir->filePath(relative);
        // Taken before the export and compared afterwards, so that a failed export cannot leave a
        // half-written or temporary file behind.
        const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        try {
            ExportGridToHtml(m_grid.get(), fileName, QStringLiteral("Мосты"), false, false);
            // Reached only when no exception came; QFAIL records the failure and returns from the
            // test.
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("Не удается создать файл %1.\r\n\r\nНеверный путь или имя файла, "
                                                 "либо файл занят другим приложением")
                                      .arg(fileName));
        }
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(QDir(m_dir->filePath(QStringLiteral("папка"))).isEmpty());
        // The protected file must keep its old text and stay without write permission, so the
        // export may neither replace it nor change its permissions to get through.
        QVERIFY(protectedFile.open(QIODevice::ReadOnly));
        QCOMPARE(protectedFile.readAll(), QByteArray("old"));
        QCOMPARE(protectedFile.permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
    }

    // Another user may plant a link where the document goes, to have it overwrite a file of ours.
    void exportRefusesALink_data()
    {
        // The link can be the file itself or a folder on the way to it; both must be refused,
        // although each leads to an existing, writable file.
        QTest::addColumn<bool>("folderLink");
        QTest::newRow("a link in the file's place") << false;
        QTest::newRow("a link in the folder's place") << true;
    }
    void exportRefusesALink()
    {
        QFETCH(bool, folderLink);
        OpenGrid({QStringLiteral("Name")});
        const QString victim = m_dir->filePath(QStringLiteral("victim.htm"));
        QFile target(victim);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("keep");
        target.close();
        QString fileName = m_dir->filePath(QStringLiteral("мосты.htm"));
        if (folderLink) {
            // Links back to the temporary folder itself, so link/victim.htm names the file created
            // above by way of a linked folder.
            QVERIFY(QFile::link(m_dir->path(), m_dir->filePath(QStringLiteral("link"))));
            fileName = m_dir->filePath(QStringLiteral("link/victim.htm"));
        } else {
            QVERIFY(QFile::link(victim, fileName));
        }
        try {
            ExportGridToHtml(m_grid.get(), fileName, QStringLiteral("Мосты"), false, false);
            QFAIL("no error");
        } catch (const Exception &e) {
            // The message must speak of a link and contain the requested path, which tells this
            // case apart from the general message about a bad path.
            QVERIFY2(e.Message().contains(QStringLiteral("ссылка")) && e.Message().contains(fileName),
                     qPrintable(e.Message()));
        }
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("keep"));
        // In the first row the link must still be a link and not have been replaced by an ordinary
        // file. In the second the file name itself is no link, so the folder flag satisfies the
        // check.
        QVERIFY(QFileInfo(fileName).isSymLink() || folderLink);
    }
};

// Supplies main() and the application object that the grid and the pixmaps need. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestGridUtils)
#include "test_grid_utils.moc"
