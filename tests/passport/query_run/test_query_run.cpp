// The query-run window on a working database built from the schema, with the system database
// attached: the search text built from the pages' pieces and run, the scopes, the storing of the
// found bridges, the states of the window and the search text typed by hand.

#include "framework/dialogs/form_options.h"
#include "framework/settings/config.h"
#include "passport/navigator/bridge_list_sql.h"
#include "passport/query/form_query_run.h"
#include "passport/query/query_run_host.h"
#include "passport/query/query_run_sql.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sql_cursor.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "test_support.h"
#include "tools/common/new_database.h"
#include <QTabWidget>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <functional>
#include <memory>

namespace {

// Runs the query-run window and its SQL helpers against real SQLite files, so a search text is
// judged both by its wording and by the bridges it finds. A fake host supplies page conditions;
// the window joins them into one text, runs it into its answer dataset and, on a further press of
// the start button, stores the found bridges in list 5. The window's state number separates these
// stages: 0 before a search has run, 2 while found bridges wait to be stored. Databases are
// rebuilt for each test, but the configuration and the modal runner outlive a test, so what a test
// changes there has to be set anew or put back.
constexpr qint32 QueryList = 5;
constexpr qint32 OtherList = 6;

// The working and system databases in a temporary folder. Bridges: 1 and 2 on road 1 "Обход", 3 on
// road 2 "Трасса"; bridge 2 has no obstacle, no state row and design loads -1 (no such dictionary
// row), bridge 3 no region and operation -1. List 5 is the query's, list 6 another one with bridge 3.
struct TQueryDb
{
    // Declared before the databases, so it is destroyed after them: the folder is removed when the
    // files in it are no longer held by these objects.
    QTemporaryDir Dir;
    // The first argument is the name other objects look the database up by: "PSystemDB" is what
    // the field descriptions are given, "Velmarod" what the host's result dataset is given.
    TDatabase System{QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite")};
    TDatabase Db{QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite")};

    // The schema files are made once and copied for every test.
    static const QTemporaryDir &Templates()
    {
        static const QTemporaryDir dir;
        // The initialiser of a function static runs on the first call; later calls skip it and
        // return the same folder. It has to follow dir, which it uses.
        static const bool made = [] {
            CreateDatabaseFile(dir.filePath(QStringLiteral("system.sqlite")),
                               ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/system")), TExistingTarget::Refuse);
            CreateDatabaseFile(dir.filePath(QStringLiteral("velmarod.sqlite")),
                               ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")), TExistingTarget::Refuse);
            return true;
        }();
        Q_UNUSED(made);
        return dir;
    }

    // Both copies are put in place before either database is opened, because opening works on the
    // files that FilePathIn names. The system file goes to a subfolder, the working file to the
    // folder itself.
    TQueryDb()
    {
        const QString systemFolder = Dir.filePath(QStringLiteral("SystemDB"));
        QDir().mkpath(systemFolder);
        QFile::copy(Templates().filePath(QStringLiteral("system.sqlite")), System.FilePathIn(systemFolder));
        QFile::copy(Templates().filePath(QStringLiteral("velmarod.sqlite")), Db.FilePathIn(Dir.path()));
        System.Open(systemFolder);
        // OR REPLACE gives number 901 these names whether or not the schema already fills that
        // row. Bridge rows below refer to it for loads and action.
        System.ExecScript(QStringLiteral("INSERT OR REPLACE INTO Powers (Pwr_No, Pwr_Name) VALUES (901, 'Н-30');"
                                         "INSERT OR REPLACE INTO Actions (Ac_No, Ac_Name) VALUES (901, 'Ремонт');"));
        Db.Open(Dir.path());
        // The expected results all over the tests rest on these numbers. Kilometers 3, 7 and 12
        // make "> 5" find bridges 2 and 3, "< 10" find 1 and 2, and "> 10" find 3. Spans 18 and 42
        // and damages 10 and 30 leave bridge 3 alone above 20. Change a value here and those
        // expectations change with it.
        Db.ExecScript(QStringLiteral(
            "INSERT INTO Region (Reg_No, Reg_Name) VALUES (1, 'Северный');"
            "INSERT INTO Way (Way_No, Way_Code, Way_Name) VALUES (1, 'К-1', 'Обход'), (2, 'К-2', 'Трасса');"
            "INSERT INTO Bridge (Brd_No, Brd_WayNo, Brd_Title) VALUES (1, 1, 'Первый'), (2, 1, 'Второй'),"
            " (3, 2, 'Третий');"
            "INSERT INTO Common (Cm_Bridge, Cm_Name, Cm_Obstacle, Cm_Kilometer, Cm_Region, Cm_ProjectLoads,"
            " Cm_BridgeLength) VALUES (1, 'Мост', 'р. Тихая', 3, 1, 901, 24.5), (2, 'Путепровод', NULL, 7, 1, -1, 30),"
            " (3, 'Мост', 'руч. Сухой', 12, NULL, 901, 12);"
            "INSERT INTO State (St_Bridge, St_Estimation, St_Damage, St_ActionNo) VALUES (1, '3', 10, 901),"
            " (3, '2', 30, -1);"
            "INSERT INTO Building (Bld_No, Bld_Bridge, Bld_Lmax) VALUES (11, 1, 18), (31, 3, 42);"
            "INSERT INTO BrdList (Lst_No, Lst_ObjectType, Lst_Object, Lst_Name) VALUES (5, 1, 1, 'К запросу Q'),"
            " (6, NULL, NULL, 'Другой');"
            "INSERT INTO BrdLItem (List, Bridge) VALUES (6, 3);"));
    }

    QList<qint32> Items(qint32 list)
    {
        QList<qint32> items;
        // Sorted, so a comparison does not depend on the order of inserting, and without DISTINCT,
        // so a bridge stored twice would show twice.
        for (const QVariantList &row :
             Db.SelectRows(QStringLiteral("SELECT Bridge FROM BrdLItem WHERE List = ? ORDER BY Bridge"), {list}))
            items << row.at(0).toInt();
        return items;
    }

    void PutInList(qint32 list, const QList<qint32> &bridges)
    {
        // Adds to what the list holds already: list 6 starts with bridge 3, so putting 1 in it
        // gives 1 and 3.
        for (qint32 bridge : bridges)
            Db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {list, bridge});
    }

    // The bridges a search text finds, in order of their numbers.
    QList<qint32> Found(const QString &sql)
    {
        QList<qint32> found;
        // The text is wrapped as a subquery, so it must be one SELECT without a closing semicolon
        // and must give a column named Brd_No. The outer ORDER BY overrides the order of the text
        // itself.
        for (const QVariantList &row : Db.SelectRows(QStringLiteral("SELECT Brd_No FROM (%1) ORDER BY 1").arg(sql)))
            found << row.at(0).toInt();
        return found;
    }
};

// Tests address columns by position in this list: 1 is Reg_Name and 4 is Cm_Kilometer. The host's
// grid needs this same set, because a layout is copied only between grids of the same columns.
const QStringList GridFields{
    QStringLiteral("RecNo"),         QStringLiteral("Reg_Name"),     QStringLiteral("Way_Name"),
    QStringLiteral("Cm_Name"),       QStringLiteral("Cm_Kilometer"), QStringLiteral("Cm_BridgeLength"),
    QStringLiteral("St_Estimation"), QStringLiteral("Pwr_Name"),     QStringLiteral("St_Damage"),
    QStringLiteral("Ac_Name"),
};

// One filled line of a fake query page: the field text the list box gives it, its kind (0 asks the
// callback) and the comparison with %1 for the final field text.
struct TFakeLine
{
    QString FieldText;
    // Any value but 0 leaves the field text as given, so a line passes without the callback unless
    // it asks for it.
    int Kind = 1;
    // For the field Common.Cm_Kilometer the comparison "%1 < 5" becomes "(Common.Cm_Kilometer <
    // 5)".
    QString Comparison;
};

// The bridge form as the window sees it: pages of fake lines, the query's result list in a grid.
class TFakeHost : public IQueryRunHost
{
public:
    // Indexed by page number, like the other arrays here. An empty list means a page with nothing
    // filled in.
    std::array<QList<TFakeLine>, QueryPageCount> Lines;
    // The order has to match the page numbers, since a built page reports the table at its own
    // index.
    std::array<QString, QueryPageCount> Tables{
        QStringLiteral("Bridge"),   QStringLiteral("Common"), QStringLiteral("Building"), QStringLiteral("Support"),
        QStringLiteral("Document"), QStringLiteral("Defect"), QStringLiteral("State"),    QStringLiteral("BrdObj"),
    };
    // Records the operator the window passed for each page, so a test can see which setting
    // reached which page.
    std::array<QString, QueryPageCount> Operators;
    // A page whose conditions are invalid: its build raises.
    int BadPage = -1;
    // Pages built by the query room's own builder from their descriptions and line texts.
    std::array<const TDBInpTitles *, QueryPageCount> Titles{};
    // Used together with the description of the same page; the position of a text is the position
    // of the field it belongs to.
    std::array<QStringList, QueryPageCount> Texts;
    int Reopened = 0;
    // Keeps each notification in order, so a doubled or absent one fails the comparison as well as
    // a wrong list number.
    QList<qint32> Changed;

    // Dataset, source and grid are declared in this order so that they are destroyed in reverse,
    // the user before what it uses.
    TQuery Result;
    TDataSource Source;
    TDBGridEh Grid;

    TFakeHost()
    {
        // The dataset is tied to the database by name and is not opened here. In this class the
        // opening happens in ReopenQueryResultIfStale.
        Result.SetDatabaseName(QStringLiteral("Velmarod"));
        Result.SetSQL({QStringLiteral("SELECT I.Bridge, C.Cm_Name FROM BrdLItem I JOIN Common C ON (C.Cm_Bridge = "
                                      "I.Bridge) WHERE I.List = :List"),
                       QStringLiteral("ORDER BY"), QStringLiteral("I.Bridge")});
        Result.ParamByName(QStringLiteral("List"))->SetAsInteger(QueryList);
        Source.SetDataSet(&Result);
        Grid.setObjectName(QStringLiteral("DBGridRunQuery"));
        Grid.SetDataSource(&Source);
        for (const QString &field : GridFields)
            Grid.AddColumn(field);
    }
    // Detaches the grid while the source and the dataset are still whole; the members are
    // destroyed after this body.
    ~TFakeHost() override { Grid.SetDataSource(nullptr); }

    QString QueryPageCaption(int page) override
    {
        static const char *captions[] = {"Титул",    "Общие сведения", "Пролетное строение", "Опора",
                                         "Документ", "Дефект",         "Состояние",          "Объект"};
        // The captions are plain char literals holding UTF-8, so they need decoding. The page is
        // not checked and must be 0 to 7.
        return QString::fromUtf8(captions[page]);
    }
    // Gives the conditions of one page by one of three ways: it raises for the bad page, calls the
    // real builder for a page with a description, or joins the fake lines. The result false means
    // that the page sets no condition.
    bool BuildQueryPageSql(int page, const TLineKindCallback &map, const QString &lineOperator,
                           TPageSql &pieces) override
    {
        // Recorded before the exception below, so the operator is known even for a page that
        // fails.
        Operators[page] = lineOperator;
        if (page == BadPage)
            throw Exception(QStringLiteral("Отсутствует закрывающая скобка"), 3);
        // The conditions are built by appending, so the pieces must start empty or an earlier
        // page's text would stay in front.
        pieces = TPageSql();
        // A description takes precedence: fake lines given for the same page are then ignored.
        if (Titles[page])
            // As the query pages do: the case rule comes from the settings.
            return BuildPageSql(Titles[page], Texts[page], {}, map, lineOperator,
                                GetConfig() && GetConfig()->CaseSensitive(), pieces);
        for (const TFakeLine &line : Lines[page]) {
            // Kind and text are copied because the callback changes both by reference. The line
            // itself stays as it was, so building the page a second time starts from the same
            // input.
            FieldTypeCode kind = FieldTypeCode(line.Kind);
            QString fieldText = line.FieldText;
            if (kind == 0)
                map(kind, fieldText);
            // The operator goes before each condition except the first, so two lines with OR give
            // "(a) OR", a line break and "(b)", with no operator left over at the end.
            if (!pieces.Where.isEmpty())
                pieces.Where += u' ' + lineOperator + u'\n';
            pieces.Where += QStringLiteral("(%1)").arg(line.Comparison.arg(fieldText));
        }
        // Leaves before the table name is set, so an unfilled page hands back wholly empty pieces.
        if (pieces.Where.isEmpty())
            return false;
        pieces.TableName = Tables[page];
        return true;
    }
    TDBGridEh *QueryResultGrid() override { return &Grid; }
    TDataSource *QueryResultSource() override { return &Source; }
    QString QueryResultKeyField() override { return QStringLiteral("Bridge"); }
    void ReopenQueryResultIfStale() override
    {
        // Treats the result as stale on each call: closing and opening runs the SELECT again,
        // which brings in the rows stored since.
        ++Reopened;
        Result.Close();
        Result.Open();
    }
    void QueryListChanged(qint32 listNo) override { Changed << listNo; }
};

TPageSql Page(const QString &table, const QString &where, const QString &joins = {}, const QString &from = {})
{
    // The values go in by position: table, conditions, joins, further FROM text.
    return {table, where, joins, from};
}

// Collects the pages as the window does: from the last to the first.
TQueryRunPieces Collect(const QList<std::pair<int, TPageSql>> &pages, bool withComments = false)
{
    TQueryRunPieces pieces;
    // The order matters because a page added later lands in front. With pages 0 and 1, page 1 is
    // added first and page 0 last, and the finished text starts with page 0. The order of the
    // argument list therefore does not matter.
    for (int page = QueryPageCount - 1; page >= 0; --page)
        for (const auto &[number, sql] : pages)
            if (number == page)
                AddPageConditions(pieces, sql, QStringLiteral("Стр. %1").arg(page), withComments);
    return pieces;
}

// Runs the modal dialogs with a script while it lives.
struct TModalScript
{
    explicit TModalScript(TModalRunner runner) { SetModalRunner(std::move(runner)); }
    // Takes the script out again, also when a failed check leaves the test early. The scripts
    // capture locals by reference, so an object of this type must be declared after the locals its
    // script uses.
    ~TModalScript() { SetModalRunner({}); }
};

} // namespace

// Holds the fixture of the tests: one configuration for the whole run, a new database pair for
// each test function or data row. Qt calls init and cleanup around each of them, so tests may
// change rows freely.
class TestQueryRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<TQueryDb> m_db;
    // Receives the messages of exceptions that reach the application handler instead of the test.
    // A search started from inside an event does not throw to the caller, so a test has to look
    // here.
    QStringList m_errors;

    // Valid between initTestCase, which creates the configuration, and cleanupTestCase, which
    // frees it.
    TVelmarodConfig *Config() { return GetConfig(); }

    // A window over the host for the query's list, settings as given.
    std::unique_ptr<TFormQueryRun> MakeForm(TFakeHost &host, bool extendedSearch = true, bool replace = true)
    {
        // Both settings are written each time, before the window exists, because the configuration
        // keeps the values of the previous test.
        Config()->SetExtendedSearch(extendedSearch);
        Config()->SetListActionReplace(replace);
        // The window is given a bare pointer to the host, so the host must outlive it. The tests
        // ensure this by declaring the host before the form.
        auto form = std::make_unique<TFormQueryRun>(&host);
        // Set before the window is shown, since showing it decides from this list which scopes can
        // be chosen.
        form->ListNo = QueryList;
        form->SetQueryName(QStringLiteral("Q"));
        return form;
    }

private Q_SLOTS:
    void initTestCase()
    {
        CreateConfig();
        // The handler captures this object and is therefore taken out in cleanupTestCase, before
        // the object goes.
        SetApplicationExceptionHandler([this](QObject *, const std::exception &e) { m_errors << ExceptionMessage(e); });
    }
    void cleanupTestCase()
    {
        SetApplicationExceptionHandler({});
        FreeConfig();
    }
    void init()
    {
        m_db = std::make_unique<TQueryDb>();
        m_errors.clear();
        // The flags live in the configuration, not in the databases. Without this reset the OR set
        // for page 1 by one test would carry over into those that expect AND.
        for (int page = 0; page < QueryPageCount; ++page)
            Config()->SetFormOR(page, false);
    }
    // Must happen before the next init: there the new pair is built before the assignment would
    // drop the old one, and two databases of the same name would exist side by side.
    void cleanup() { m_db.reset(); }

    // ---- The search text ----

    void noConditionGivesNoText()
    {
        // Without page conditions the builder returns an empty text rather than a search that
        // finds the whole database.
        QVERIFY(BuildQueryRunText(QueryList, {}, Collect({}), false, {}).isEmpty());
        // The window keeps the text it had.
        TFakeHost host;
        auto form = MakeForm(host);
        form->SetSearchSql(QStringLiteral("SELECT 1"));
        // An empty build result must not overwrite the stored text; editedWriteIsRefused meets the
        // same rule from the other side.
        form->BuildQuerySql();
        QCOMPARE(form->SearchSql(), QStringLiteral("SELECT 1"));
    }

    void titleAndCommonPagesAddNoTables()
    {
        const TQueryRunPieces pieces =
            Collect({{0, Page(QStringLiteral("Bridge"), QStringLiteral("(Bridge.Brd_Title = 'Первый')"))},
                     {1, Page(QStringLiteral("Common"), QStringLiteral("(Common.Cm_Kilometer < 10)"))}});
        // The basic text joins Bridge and Common already, so naming them again would join them a
        // second time.
        QVERIFY(pieces.Tables.isEmpty());
        QVERIFY(pieces.TableJoins.isEmpty());
        const QString sql = BuildQueryRunText(QueryList, {}, pieces, false, {});
        // The last basic join is followed directly by WHERE, which shows that no page table
        // slipped in between.
        QVERIFY2(sql.contains(QStringLiteral("A.Ac_No)\nWHERE\n")), qPrintable(sql));
        // The title page comes first, and the pages are combined by AND.
        QVERIFY(sql.endsWith(QStringLiteral("((Bridge.Brd_Title = 'Первый')\n)\nAND\n((Common.Cm_Kilometer < 10)\n)")));
        // Bridges 1 and 2 both lie below kilometer 10; the title condition leaves 1, so the pages
        // do narrow each other.
        QCOMPARE(m_db->Found(sql), QList<qint32>{1});
    }

    void pageTablesAreJoinedToTheBridge()
    {
        const TQueryRunPieces pieces =
            Collect({{2, Page(QStringLiteral("Building"), QStringLiteral("(Building.Bld_Lmax > 20)"))},
                     {6, Page(QStringLiteral("State"), QStringLiteral("(State.St_Damage > 20)"))}});
        // Two pages are filled, but State is part of the basic text, so Building alone is added,
        // together with its link to the bridge.
        QCOMPARE(pieces.Tables, QStringLiteral("Building"));
        QCOMPARE(pieces.TableJoins, QStringLiteral("(Bld_Bridge = Brd_No)"));
        const QString sql = BuildQueryRunText(QueryList, {}, pieces, false, {});
        QVERIFY(sql.contains(QStringLiteral("A.Ac_No), Building\nWHERE")));
        // Bridge 3 has span 42 and damage 30. Bridge 1 fails both conditions with 18 and 10, and
        // bridge 2 has no row in either table.
        QCOMPARE(m_db->Found(sql), QList<qint32>{3});
    }

    void unknownPageTableIsRefused()
    {
        TQueryRunPieces pieces;
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 AddPageConditions(pieces, Page(QStringLiteral("DmgData"), QStringLiteral("(1)")),
                                                   QStringLiteral("Износ"), false));
        // The refusal has to come before anything is added, so that the pieces collected so far
        // stay usable.
        QVERIFY(pieces.Empty());
    }

    void missingDictionaryRowsKeepTheBridge()
    {
        const TQueryRunPieces pieces =
            Collect({{1, Page(QStringLiteral("Common"), QStringLiteral("(Common.Cm_Kilometer > 0)"))}});
        // The sort "2" is a column position, here Brd_No, so rows 0, 1 and 2 below are bridges 1,
        // 2 and 3.
        const QString sql = BuildQueryRunText(QueryList, {}, pieces, false, QStringLiteral("2"));
        QCOMPARE(m_db->Found(sql), (QList<qint32>{1, 2, 3}));
        const QList<QVariantList> rows = m_db->Db.SelectRows(sql);
        QCOMPARE(rows.size(), 3);
        // SourceList, Brd_No, Reg_Name, Way_No, Way_Name, Cm_Kilometer, Cm_Name, ..., Pwr_Name, St_Damage, Ac_Name.
        QCOMPARE(rows[0].at(0).toInt(), QueryList);
        // Name and obstacle are joined into one cell; the next bridge shows what remains when the
        // obstacle is NULL.
        QCOMPARE(rows[0].at(6).toString(), QStringLiteral("Мост ч/з р. Тихая"));
        QCOMPARE(rows[0].at(9).toString(), QStringLiteral("Н-30"));
        QCOMPARE(rows[0].at(11).toString(), QStringLiteral("Ремонт"));
        // No obstacle: the name alone; no loads row and no state row: empty cells, the bridge stays.
        QCOMPARE(rows[1].at(6).toString(), QStringLiteral("Путепровод"));
        QVERIFY(rows[1].at(9).isNull());
        QVERIFY(rows[1].at(11).isNull());
        // Bridge 3 has no region, so its region name is empty while the row itself stays.
        QVERIFY(rows[2].at(2).isNull());
    }

    void scopes_data()
    {
        QTest::addColumn<qint32>("list");
        QTest::addColumn<qint32>("road");
        QTest::addColumn<QString>("scopeText");
        QTest::addColumn<QList<qint32>>("found");
        // -1 stands for no restriction, both for the list and for the road.
        QTest::newRow("whole database") << -1 << -1 << QString() << QList<qint32>{1, 2, 3};
        QTest::newRow("other list") << OtherList << -1 << QStringLiteral("(I.List = 6) AND (Bridge.Brd_No = I.Bridge)")
                                    << QList<qint32>{3};
        QTest::newRow("one road") << -1 << 1 << QStringLiteral("(Way.Way_No = 1)") << QList<qint32>{1, 2};
    }
    void scopes()
    {
        QFETCH(qint32, list);
        QFETCH(qint32, road);
        QFETCH(QString, scopeText);
        QFETCH(QList<qint32>, found);
        // The condition holds for all three bridges, so the scope alone decides what is found.
        const TQueryRunPieces pieces =
            Collect({{1, Page(QStringLiteral("Common"), QStringLiteral("(Common.Cm_Kilometer > 0)"))}});
        const QString sql = BuildQueryRunText(QueryList, {list, road}, pieces, false, {});
        // The list table may appear only with a list scope. Without its condition it would pair
        // each bridge with each list row.
        QCOMPARE(sql.contains(QStringLiteral("BrdLItem I, ")), list != -1);
        if (!scopeText.isEmpty())
            QVERIFY2(sql.contains(scopeText), qPrintable(sql));
        QCOMPARE(m_db->Found(sql), found);
    }

    void commentsHeadTheParts()
    {
        // The list and the road scope are both set here. Bridge 3 is in list 6, on road 2 and has
        // span 42, so a result is left to show that the comments do not disturb the SQL.
        const TQueryRunPieces pieces =
            Collect({{2, Page(QStringLiteral("Building"), QStringLiteral("(Building.Bld_Lmax > 20)"))}}, true);
        const QString sql = BuildQueryRunText(QueryList, {OtherList, 2}, pieces, true, {});
        for (const char *comment : {"/* Связи между таблицами */", "/* Добавочное условие поиска в списке */",
                                    "/* Добавочное условие поиска на одной дороге */", "/* Стр. 2 (Building) */"})
            QVERIFY2(sql.contains(QString::fromUtf8(comment)), comment);
        QCOMPARE(m_db->Found(sql), QList<qint32>{3});
        // Thirty characters reach exactly to the blank after Brd_No, so a SourceList column still
        // standing first would fail the comparison.
        QCOMPARE(StripSourceListColumn(sql).left(30), QStringLiteral("SELECT DISTINCT Bridge.Brd_No "));
    }

    void roadNameComparesWayName()
    {
        // Kind 0 marks a line without a kind of its own. For the two road lookups the function
        // sets kind 1 and a real column of Way, because a lookup field does not exist in the table
        // and could not stand in the SQL.
        FieldTypeCode kind = 0;
        QString field = QStringLiteral("Common.Look_WayName");
        MapWayLookupLine(kind, field);
        QCOMPARE(kind, FieldTypeCode(1));
        QCOMPARE(field, QStringLiteral("Way.Way_Name"));
        kind = 0;
        field = QStringLiteral("Common.Look_WayCode");
        MapWayLookupLine(kind, field);
        QCOMPARE(field, QStringLiteral("Way.Way_Code"));
        kind = 0;
        // A lookup it does not know comes back unchanged in both kind and name.
        field = QStringLiteral("Common.Look_Region");
        MapWayLookupLine(kind, field);
        QCOMPARE(kind, FieldTypeCode(0));
        QCOMPARE(field, QStringLiteral("Common.Look_Region"));

        TFakeHost host;
        // The same mapping through the window: kind 0 makes the host call the callback that the
        // window passes. Road 2 has this name, and bridge 3 is the one on it.
        host.Lines[1] = {{QStringLiteral("Common.Look_WayName"), 0, QStringLiteral("%1 = 'Трасса'")}};
        auto form = MakeForm(host);
        form->FormShow();
        form->BuildQuerySql();
        QVERIFY2(form->SearchSql().contains(QStringLiteral("(Way.Way_Name = 'Трасса')")),
                 qPrintable(form->SearchSql()));
        QVERIFY(!form->SearchSql().contains(QStringLiteral("Look_WayName")));
        QCOMPARE(m_db->Found(form->SearchSql()), QList<qint32>{3});
    }

    void pagesOfTheEditorRun()
    {
        // The general data page as the editor describes it: the road line has no kind of its own.
        m_db->System.ExecScript(QStringLiteral(
            "INSERT INTO \"$TABLES\" (TableNo, TableName) VALUES (2, 'Common');"
            "INSERT INTO \"$FIELDS\" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type)"
            " VALUES (2, 1, 'Cm_Name', '1', 'Название', 0, 'ALPHA 50'),"
            " (2, 2, 'Look_WayName', '2', 'Дорога', 0, 'Ссылочное поле'),"
            " (2, 3, 'Cm_Kilometer', '3', 'Километр', 0, 'KILOMETER');"));
        TDBInpTitles titles;
        titles.SetDbName(QStringLiteral("PSystemDB"));
        titles.SetTableName(QStringLiteral("Common"));
        // Confirms that the descriptions were read from the rows just inserted; otherwise the
        // texts below would have no fields to belong to.
        QCOMPARE(titles.GetCount(), 3);
        TFakeHost host;
        host.Titles[1] = &titles;
        // One text for each described field, in the same order. They are in lower case while the
        // data begins with capitals, so finding bridge 3 depends on the folding checked below by
        // lower(). Bridge 1 is also a "Мост", but fails on road and kilometer.
        host.Texts[1] = {QStringLiteral("мост"), QStringLiteral("трасса"), QStringLiteral("> 10")};
        auto form = MakeForm(host);
        form->FormShow();
        form->BtnStartClick();
        QCOMPARE(form->RunState(), 2);
        QVERIFY2(form->SearchSql().contains(QStringLiteral("lower(Way.Way_Name)")), qPrintable(form->SearchSql()));
        QVERIFY(!form->SearchSql().contains(u'\r'));
        QCOMPARE(form->QueryAnswer->RecordCount(), 1);
        QCOMPARE(form->QueryAnswer->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), 3);
    }

    // With the case setting on, a pattern keeps its letters' case on the connection the answer reads.
    void caseSettingReachesLike_data()
    {
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("found");
        // The two dots stand for the rest of the word, so "Путе.." matches "Путепровод" of bridge
        // 2. The last row differs from the first in the setting alone, and the count falls from 1
        // to 0.
        QTest::newRow("folded, other case") << false << QStringLiteral("ПУТЕ..") << 1;
        QTest::newRow("kept, same case") << true << QStringLiteral("Путе..") << 1;
        QTest::newRow("kept, other case") << true << QStringLiteral("ПУТЕ..") << 0;
    }
    void caseSettingReachesLike()
    {
        QFETCH(bool, caseSensitive);
        QFETCH(QString, pattern);
        QFETCH(int, found);
        m_db->System.ExecScript(QStringLiteral(
            "INSERT INTO \"$TABLES\" (TableNo, TableName) VALUES (2, 'Common');"
            "INSERT INTO \"$FIELDS\" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID, Fld_Type)"
            " VALUES (2, 1, 'Cm_Name', '1', 'Название', 0, 'ALPHA 50');"));
        TDBInpTitles titles;
        titles.SetDbName(QStringLiteral("PSystemDB"));
        titles.SetTableName(QStringLiteral("Common"));
        Config()->SetCaseSensitive(caseSensitive);
        // A failed QCOMPARE returns from the function, so the setting is put back by a guard and
        // not by a last statement. The LIKE mode belongs to the connection and is reset apart from
        // the configuration.
        const auto restore = qScopeGuard([this] {
            Config()->SetCaseSensitive(false);
            m_db->Db.SetCaseSensitiveLike(false);
        });
        TFakeHost host;
        host.Titles[1] = &titles;
        host.Texts[1] = {pattern};
        auto form = MakeForm(host);
        form->FormShow();
        form->BtnStartClick();
        QCOMPARE(form->RunState(), 2);
        QCOMPARE(form->QueryAnswer->RecordCount(), found);
    }

    void pageOperatorFollowsTheSetting()
    {
        TFakeHost host;
        // Kilometers 3 and 12 each meet one of the two lines. Joined by AND they would exclude
        // each other and nothing would be found.
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 < 5")},
                         {QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 10")}};
        Config()->SetFormOR(1, true);
        auto form = MakeForm(host);
        form->BuildQuerySql();
        QCOMPARE(host.Operators[1], QStringLiteral("OR"));
        // The flag is kept for each page separately; setting it for page 1 must not reach page 0.
        QCOMPARE(host.Operators[0], QStringLiteral("AND"));
        QCOMPARE(m_db->Found(form->SearchSql()), (QList<qint32>{1, 3}));
    }

    void sortMarkersOrderTheSearch()
    {
        // The flag true means descending. RecNo is dropped from the sort, since it is not a column
        // the search selects.
        QCOMPARE(QueryRunOrderBy({{QStringLiteral("Cm_Kilometer"), true},
                                  {QStringLiteral("RecNo"), false},
                                  {QStringLiteral("Reg_Name"), false}}),
                 QStringLiteral("Cm_Kilometer DESC, Reg_Name"));
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 0")}};
        auto form = MakeForm(host);
        form->FormShow();
        // Column 4 is Cm_Kilometer, and the up marker gives the descending order: kilometer 12
        // comes first, which is bridge 3.
        form->DBGridAnswer->SetColumnSortMarker(4, smUpEh);
        form->BtnStartClick();
        QCOMPARE(form->RunState(), 2);
        QVERIFY(form->SearchSql().endsWith(QStringLiteral("\nORDER BY\nCm_Kilometer DESC")));
        QCOMPARE(form->QueryAnswer->FieldByName(QStringLiteral("Brd_No"))->AsInteger(), 3);
        // The text holds the current row and, in brackets, the number of rows found.
        QCOMPARE(form->QueryAnswer->FieldByName(QStringLiteral("RecNoAndCount"))->AsString(), QStringLiteral("1 (3)"));
    }

    // The window's grid shows the columns of the bridge column table for the query run, its dataset holds those
    // the search selects, and the search gives QueryRunColumns in their order; a sort by any shown column's name
    // orders the found bridges by it.
    void answerFollowsTheColumnTable()
    {
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 0")}};
        auto form = MakeForm(host);
        form->FormShow();
        form->BtnStartClick();
        QCOMPARE(form->RunState(), 2);
        // The order of the columns is proved here first, because the sorting check below takes a
        // value from a row by its position in QueryRunColumns.
        QCOMPARE(StatementColumnNames(&m_db->Db, form->SearchSql()), QueryRunColumns());

        const QList<TBridgeGridColumn> expected = BridgeListGridColumns(blQueryRun);
        TDBGridEh *grid = form->DBGridAnswer;
        // The grid has one column more than the table describes: RecNo, the row number, stands in
        // front. This is why the loop reads column i + 1.
        QCOMPARE(grid->ColumnCount(), int(expected.size()) + 1);
        QCOMPARE(grid->Column(0)->FieldName(), QStringLiteral("RecNo"));
        QStringList shown;
        for (int i = 0; i < int(expected.size()); ++i) {
            const TColumnEh *column = grid->Column(i + 1);
            QCOMPARE(column->FieldName(), expected.at(i).Field);
            QCOMPARE(column->Title.Caption, expected.at(i).Title);
            QCOMPARE(int(column->Alignment), int(expected.at(i).Alignment));
            QCOMPARE(form->QueryAnswer->FieldByName(column->FieldName())->DisplayLabel(), expected.at(i).Title);
            shown << column->FieldName();
        }
        // Fields of another kind are left out because they do not come from the SELECT.
        QStringList fields;
        for (const TField *field : form->QueryAnswer->Fields())
            if (field->FieldKind() == fkData)
                fields << field->FieldName();
        // Drops the first column, SourceList, which the answer dataset does not hold. Both lists
        // are then sorted, as the order of the fields is not the point here.
        QStringList selected = QueryRunColumns().mid(1);
        fields.sort();
        selected.sort();
        QCOMPARE(fields, selected);

        const TQueryRunPieces pieces =
            Collect({{1, Page(QStringLiteral("Common"), QStringLiteral("(Common.Cm_Kilometer > 0)"))}});
        const QString unsorted = BuildQueryRunText(QueryList, {}, pieces, false, {});
        for (const QString &field : shown) {
            const QString sql = BuildQueryRunText(QueryList, {}, pieces, false, QueryRunOrderBy({{field, true}}));
            QVERIFY2(sql.endsWith(QStringLiteral("\nORDER BY\n") + field + QStringLiteral(" DESC")), qPrintable(sql));
            const qsizetype at = QueryRunColumns().indexOf(field);
            QVariantList values;
            for (const QVariantList &row : m_db->Db.SelectRows(sql))
                values << row.at(at);
            // The expected values come from sorting the same search from outside. Values are
            // compared rather than bridge numbers because equal ones may come in either order:
            // bridges 1 and 2 share the region "Северный".
            QVariantList expectedValues;
            for (const QVariantList &row :
                 m_db->Db.SelectRows(QStringLiteral("SELECT \"%1\" FROM (%2) ORDER BY 1 DESC").arg(field, unsorted)))
                expectedValues << row.at(0);
            // Two empty results would be equal as well, so the count is checked first.
            QCOMPARE(values.size(), 3);
            QCOMPARE(values, expectedValues);
        }
    }

    // ---- The window's states and the storing ----

    void invalidConditionKeepsStateZero()
    {
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 0")}};
        // Page 1 is valid and would find all three bridges, so it is the failure of page 2 that
        // stops the run.
        host.BadPage = 2;
        auto form = MakeForm(host);
        form->FormShow();
        QVERIFY_THROWS_EXCEPTION(Exception, form->BtnStartClick());
        // The exception must leave the window as it was: the grid still shows the query's list,
        // and the button still offers to start.
        QCOMPARE(form->RunState(), 0);
        QCOMPARE(form->DBGridAnswer->DataSource(), &host.Source);
        QCOMPARE(form->BtnStart->text(), QStringLiteral("З&апуск"));
    }

    void scopeRadiosFollowTheLists()
    {
        TFakeHost host;
        auto form = MakeForm(host);
        form->FormShow();
        // The query's list has no bridges yet, so there is no current list to search in, and its
        // radio button is disabled.
        QCOMPARE(form->CurrentListNo(), -1);
        QVERIFY(!form->RadioCurList->isEnabled());
        QVERIFY(form->RadioOtherList->isEnabled());
        QVERIFY(form->RadioWay->isEnabled());
        QVERIFY(form->RadioDataBase->isChecked());
        // Two lists exist in the database but one is offered here; both roads are.
        QCOMPARE(form->DBComboList->count(), 1);
        QCOMPARE(form->DBComboWay->count(), 2);

        m_db->PutInList(QueryList, {1});
        // A new window is made because the choice of scopes is worked out when a window is shown,
        // so the first one would not take in the new row.
        auto second = MakeForm(host);
        second->FormShow();
        QCOMPARE(second->CurrentListNo(), QueryList);
        QVERIFY(second->RadioCurList->isEnabled());
    }

    void saving_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QList<qint32>>("items");
        // The search finds bridges 2 and 3; the list held 1 and 2.
        QTest::newRow("adds, pairs kept once") << false << QList<qint32>{1, 2, 3};
        QTest::newRow("replaces") << true << QList<qint32>{2, 3};
    }
    void saving()
    {
        QFETCH(bool, replace);
        QFETCH(QList<qint32>, items);
        // The search finds 2 and 3, so bridge 2 overlaps. Adding must not store it twice, and
        // replacing must drop 1.
        m_db->PutInList(QueryList, {1, 2});
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 5")}};
        auto form = MakeForm(host, true, replace);
        form->FormShow();
        QCOMPARE(form->RunState(), 0);
        QCOMPARE(form->BtnStart->property("Glyph").toString(), QStringLiteral("START"));
        form->BtnStartClick();
        QCOMPARE(form->RunState(), 2);
        QCOMPARE(form->BtnStart->text(), QStringLiteral("Сохранить"));
        QVERIFY(!form->BtnOptions->isEnabled());
        QCOMPARE(form->DBGridAnswer->DataSource(), form->SourceAnswer);
        // Moves off the first record, so that the check of the current bridge after saving cannot
        // pass just because the reopened list starts at its top.
        form->QueryAnswer->Last();
        const qint32 current = form->QueryAnswer->FieldByName(QStringLiteral("Brd_No"))->AsInteger();
        // The same button in state 2 stores the found bridges instead of searching.
        form->BtnStartClick();
        QVERIFY(form->Saved);
        QCOMPARE(m_db->Items(QueryList), items);
        QCOMPARE(host.Changed, QList<qint32>{QueryList});
        // Extended search: back to the list's contents, on the bridge that was current.
        QCOMPARE(form->RunState(), 0);
        QCOMPARE(form->DBGridAnswer->DataSource(), &host.Source);
        QCOMPARE(host.Result.FieldByName(QStringLiteral("Bridge"))->AsInteger(), current);
        // Replacing has to clear the rows of the query's list alone and leave those of list 6.
        QCOMPARE(m_db->Items(OtherList), QList<qint32>{3});
    }

    void searchInTheListItReplaces()
    {
        m_db->PutInList(QueryList, {1, 2, 3});
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 < 10")}};
        auto form = MakeForm(host, true, true);
        form->FormShow();
        form->RadioCurList->setChecked(true);
        form->BtnStartClick();
        QVERIFY(form->SearchSql().contains(QStringLiteral("(I.List = 5)")));
        // The search reads the very rows that replacing deletes. The found numbers must be taken
        // before the delete; a search run again after it would find nothing and leave the list
        // empty.
        form->BtnStartClick();
        QCOMPARE(m_db->Items(QueryList), (QList<qint32>{1, 2}));
    }

    void withoutExtendedSearchStartsAtOnceAndSavingCloses()
    {
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 5")}};
        auto form = MakeForm(host, false, true);
        // Shown through the real show event, not by calling FormShow, because the search must
        // start by itself here. An exception on that way would end in m_errors, hence the check
        // below.
        form->show();
        QCOMPARE(form->RunState(), 2);
        QVERIFY(m_errors.isEmpty());
        form->BtnStartClick();
        QVERIFY(form->Saved);
        QVERIFY(!form->isVisible());
        // The dialog closes with mrCancel although the list was stored, so a caller has to read
        // Saved and not the result.
        QCOMPARE(form->result(), int(mrCancel));
        QCOMPARE(m_db->Items(QueryList), (QList<qint32>{2, 3}));
    }

    void executeRunsForTheQuery()
    {
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 5")}};
        // Set directly because Execute makes its own window and MakeForm is not involved.
        Config()->SetExtendedSearch(false);
        QString caption;
        QString listName;
        TModalScript script([&](QDialog *dialog) {
            auto *form = qobject_cast<TFormQueryRun *>(dialog);
            caption = form->windowTitle();
            listName = form->LabelNameCurrentList->text();
            // A single click stores the bridges because the search has run by then. With the
            // extended search on, the first click would merely start it.
            form->BtnStart->click();
            return form->result();
        });
        QVERIFY(TFormQueryRun::Execute(&host, nullptr, QueryList, QStringLiteral("Мосты Обхода"),
                                       QStringLiteral("К запросу Мосты Обхода")));
        QCOMPARE(caption, QStringLiteral("Выполнение запроса Мосты Обхода"));
        QCOMPARE(listName, QStringLiteral("К запросу Мосты Обхода"));
        QCOMPARE(m_db->Items(QueryList), (QList<qint32>{2, 3}));
    }

    void closingFromFoundReturnsToTheList()
    {
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 5")}};
        auto form = MakeForm(host);
        form->show();
        form->BtnStartClick();
        QCOMPARE(form->RunState(), 2);
        form->DBGridAnswer->SetColumnSortMarker(1, smDownEh);
        // The first close in state 2 discards the found bridges and goes back to state 0; a second
        // one, further down, closes the window.
        form->BtnClose->click();
        QVERIFY(form->isVisible());
        QCOMPARE(form->RunState(), 0);
        // The window takes the bridge form's layout again.
        QCOMPARE(form->DBGridAnswer->Column(1)->Title.SortMarker, smNoneEh);
        QVERIFY(!form->Saved);
        QVERIFY(m_db->Items(QueryList).isEmpty());
        form->BtnClose->click();
        QVERIFY(!form->isVisible());
    }

    void failedSaveLeavesTheList()
    {
        m_db->PutInList(QueryList, {1});
        // The insert of the second found bridge fails, after the delete and the first insert.
        m_db->Db.ExecScript(QStringLiteral("CREATE TRIGGER FailHalfway BEFORE INSERT ON BrdLItem WHEN NEW.Bridge = 3 "
                                           "BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
        // Delete and inserts form one transaction. The delete of bridge 1 and the insert of 2 are
        // undone when 3 fails, and neither the transaction nor the lock on the table may remain
        // after the exception.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, SaveFoundBridges(&m_db->Db, QueryList, {2, 3}, true));
        QCOMPARE(m_db->Items(QueryList), QList<qint32>{1});
        QVERIFY(!m_db->Db.InTransaction());
        QVERIFY(!m_db->Db.TableLocked(QStringLiteral("BrdLItem")));

        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 5")}};
        auto form = MakeForm(host);
        form->FormShow();
        form->BtnStartClick();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, form->BtnStartClick());
        QVERIFY(!form->Saved);
        // The window stays in state 2 with its result, so the bridges can be stored again without
        // a new search.
        QCOMPARE(form->RunState(), 2);
        QCOMPARE(m_db->Items(QueryList), QList<qint32>{1});
    }

    void savingSkipsMissingBridges()
    {
        // There is no bridge 99; its number is passed over without an error and does not stop
        // bridge 1 from being stored.
        SaveFoundBridges(&m_db->Db, QueryList, {1, 99}, false);
        QCOMPARE(m_db->Items(QueryList), QList<qint32>{1});
    }

    // All the numbers go as one array: a number twice, one already in the list and one of no bridge.
    void savingAddsEachBridgeOnce()
    {
        SaveFoundBridges(&m_db->Db, QueryList, {3, 1, 3, 99, 2}, false);
        QCOMPARE(m_db->Items(QueryList), (QList<qint32>{1, 2, 3}));
        QCOMPARE(m_db->Items(OtherList), QList<qint32>{3});
        // Replacing by an empty result is valid and empties the list.
        SaveFoundBridges(&m_db->Db, QueryList, {}, true);
        QCOMPARE(m_db->Items(QueryList), QList<qint32>{});
    }

    // ---- The SQL dialog and the text typed by hand ----

    void sqlDialogShowsTheTextReadOnly()
    {
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 5")}};
        auto form = MakeForm(host);
        form->FormShow();
        QString shown;
        bool readOnly = false;
        QString caption;
        TModalScript script([&](QDialog *dialog) {
            auto *memo = dialog->findChild<QPlainTextEdit *>(QStringLiteral("MemoSql"));
            shown = memo->toPlainText();
            readOnly = memo->isReadOnly();
            caption = dialog->windowTitle();
            // setPlainText works on a read-only memo too, so the script can leave a text that asks
            // to be run and close with OK. The state afterwards shows whether the window took it
            // up.
            memo->setPlainText(QStringLiteral("RUN\nSELECT 1"));
            return int(mrOk);
        });
        form->BtnSQLClick();
        QVERIFY(readOnly);
        QCOMPARE(caption, QStringLiteral("SQL"));
        QVERIFY2(shown.startsWith(QStringLiteral("SELECT DISTINCT Bridge.Brd_No AS Brd_No")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("/* Связи между таблицами */")));
        // A read-only text is never run.
        QCOMPARE(form->RunState(), 0);

        // After a run the dialog shows the executed text, which is built without comments, and has
        // another caption.
        form->BtnStartClick();
        form->BtnSQLClick();
        QCOMPARE(caption, QStringLiteral("Выполненный запрос"));
        QVERIFY(!shown.contains(QStringLiteral("/*")));
    }

    void gestureMakesTheTextEditable()
    {
        // The full sequence is right with Ctrl, right with Shift, left with both, right with both,
        // then a left double click with Shift. Press returns true just for the step that completes
        // it.
        TSqlEditGesture gesture;
        QVERIFY(!gesture.Press(Qt::RightButton, Qt::ControlModifier, false));
        QVERIFY(!gesture.Press(Qt::RightButton, Qt::ShiftModifier, false));
        // A wrong press starts over.
        QVERIFY(!gesture.Press(Qt::LeftButton, Qt::NoModifier, false));
        QCOMPARE(gesture.Step(), 0);
        QVERIFY(!gesture.Press(Qt::RightButton, Qt::ControlModifier, false));
        QVERIFY(!gesture.Press(Qt::RightButton, Qt::ShiftModifier, false));
        QVERIFY(!gesture.Press(Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, false));
        QVERIFY(!gesture.AtLastStep());
        QVERIFY(!gesture.Press(Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, false));
        QVERIFY(gesture.AtLastStep());
        // The first press of the double click keeps the step; the double click completes it.
        QVERIFY(!gesture.Press(Qt::LeftButton, Qt::ShiftModifier, false));
        QVERIFY(gesture.Press(Qt::LeftButton, Qt::ShiftModifier, true));

        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 5")}};
        auto form = MakeForm(host);
        form->FormShow();
        int dialogs = 0;
        bool readOnly = true;
        TModalScript script([&](QDialog *dialog) {
            ++dialogs;
            readOnly = dialog->findChild<QPlainTextEdit *>(QStringLiteral("MemoSql"))->isReadOnly();
            return int(mrOk);
        });
        form->PnlActionButtonsMouseDown(Qt::RightButton, Qt::ControlModifier, false);
        form->PnlActionButtonsMouseDown(Qt::RightButton, Qt::ShiftModifier, false);
        form->PnlActionButtonsMouseDown(Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, false);
        form->PnlActionButtonsMouseDown(Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, false);
        // Four presses bring the gesture to its last step but open nothing by themselves.
        QCOMPARE(dialogs, 0);
        // At the last step the SQL button opens the text editable too; closing starts the sequence over.
        form->BtnSQLClick();
        QCOMPARE(dialogs, 1);
        QVERIFY(!readOnly);
        QCOMPARE(form->Gesture().Step(), 0);
        // The sequence was reset when the dialog closed, so the same button now opens the text
        // read-only.
        form->BtnSQLClick();
        QVERIFY(readOnly);
        // Repeats the four presses on the window's own gesture: Ctrl for i = 0, Shift for 1, both
        // for 2 and 3, with the left button for 2.
        for (int i = 0; i < 4; ++i)
            QVERIFY(form->Gesture().Press(i == 2 ? Qt::LeftButton : Qt::RightButton,
                                          i == 0   ? Qt::ControlModifier
                                          : i == 1 ? Qt::ShiftModifier
                                                   : Qt::ControlModifier | Qt::ShiftModifier,
                                          false)
                    == false);
        form->PnlActionButtonsMouseDown(Qt::LeftButton, Qt::ShiftModifier, true);
        // Two openings by the SQL button and this one by the double click make three.
        QCOMPARE(dialogs, 3);
        QVERIFY(!readOnly);
    }

    void editedTextRuns()
    {
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 5")}};
        auto form = MakeForm(host);
        form->FormShow();
        TModalScript script([&](QDialog *dialog) {
            // A first line "run", in either case, asks for the rest to be run. The statement names
            // all the columns of a normal search, so the answer dataset finds its fields, with
            // NULL where there is no value.
            dialog->findChild<QPlainTextEdit *>(QStringLiteral("MemoSql"))
                ->setPlainText(QStringLiteral("run\nSELECT 5 SourceList, Brd_No, NULL Reg_Name, NULL Way_No, NULL "
                                              "Way_Name, NULL Cm_Kilometer, 'x' Cm_Name, NULL Cm_BridgeLength, NULL "
                                              "St_Estimation, NULL Pwr_Name, NULL St_Damage, NULL Ac_Name "
                                              "FROM Bridge WHERE Brd_No = 2"));
            return int(mrOk);
        });
        for (int i = 0; i < 4; ++i)
            form->Gesture().Press(i == 2 ? Qt::LeftButton : Qt::RightButton,
                                  i == 0   ? Qt::ControlModifier
                                  : i == 1 ? Qt::ShiftModifier
                                           : Qt::ControlModifier | Qt::ShiftModifier,
                                  false);
        // The gesture stands at its last step, so this click opens the text editable, and the
        // script's text is run straight from the dialog.
        form->BtnSQLClick();
        QCOMPARE(form->RunState(), 2);
        QCOMPARE(form->QueryAnswer->RecordCount(), 1);
        // A result of a typed text is stored like that of a built one.
        form->BtnStartClick();
        QCOMPARE(m_db->Items(QueryList), QList<qint32>{2});
    }

    void freeQueryGuard_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("accepted");
        // Brd_No and SourceList are enough to be accepted; the other columns of a search are not
        // required.
        QTest::newRow("select") << QStringLiteral("SELECT 5 SourceList, Brd_No FROM Bridge") << true;
        QTest::newRow("write") << QStringLiteral("DELETE FROM BrdLItem") << false;
        // RETURNING gives the required columns, so a check of the column names alone would let
        // this delete through.
        QTest::newRow("write returning the columns")
            << QStringLiteral("DELETE FROM Bridge RETURNING 5 SourceList, Brd_No") << false;
        QTest::newRow("two statements") << QStringLiteral(
            "SELECT 5 SourceList, Brd_No FROM Bridge; DELETE FROM BrdLItem")
                                        << false;
        QTest::newRow("no Brd_No") << QStringLiteral("SELECT 5 SourceList, Brd_WayNo FROM Bridge") << false;
        QTest::newRow("no SourceList") << QStringLiteral("SELECT Brd_No FROM Bridge") << false;
        QTest::newRow("attach") << QStringLiteral("ATTACH DATABASE ':memory:' AS Other") << false;
    }
    void freeQueryGuard()
    {
        QFETCH(QString, sql);
        QFETCH(bool, accepted);
        m_db->PutInList(OtherList, {1});
        if (accepted) {
            // There is no check around this call: an exception here fails the test.
            CheckFreeQuery(&m_db->Db, sql);
        } else {
            QVERIFY_THROWS_EXCEPTION(Exception, CheckFreeQuery(&m_db->Db, sql));
        }
        // Refusing is not enough, the statement must not have been executed either. List 6 got
        // bridge 1 above and has to keep both rows, and the three bridges have to be there still.
        QCOMPARE(m_db->Items(OtherList), (QList<qint32>{1, 3}));
        QCOMPARE(m_db->Db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt(), 3);
    }

    void editedWriteIsRefused()
    {
        TFakeHost host;
        host.Lines[1] = {{QStringLiteral("Common.Cm_Kilometer"), 6, QStringLiteral("%1 > 5")}};
        auto form = MakeForm(host);
        form->FormShow();
        TModalScript script([&](QDialog *dialog) {
            dialog->findChild<QPlainTextEdit *>(QStringLiteral("MemoSql"))
                ->setPlainText(QStringLiteral("RUN\nDELETE FROM BrdLItem"));
            return int(mrOk);
        });
        for (int i = 0; i < 4; ++i)
            form->Gesture().Press(i == 2 ? Qt::LeftButton : Qt::RightButton,
                                  i == 0   ? Qt::ControlModifier
                                  : i == 1 ? Qt::ShiftModifier
                                           : Qt::ControlModifier | Qt::ShiftModifier,
                                  false);
        // The exception reaches the caller of the button's handler, and the window stays in state
        // 0.
        QVERIFY_THROWS_EXCEPTION(Exception, form->BtnSQLClick());
        QCOMPARE(form->RunState(), 0);
        QCOMPARE(m_db->Items(OtherList), QList<qint32>{3});
        // The refused text is not run later either when the pages give nothing new.
        host.Lines[1].clear();
        QVERIFY_THROWS_EXCEPTION(Exception, form->BtnStartClick());
        QCOMPARE(m_db->Items(OtherList), QList<qint32>{3});
    }

    // ---- Grid layouts and the rest ----

    void copyGridLayout()
    {
        TFakeHost host;
        auto form = MakeForm(host);
        TDBGridEh &from = host.Grid;
        // Done before the move, while index 1 is still Reg_Name; after it that index belongs to
        // RecNo. The marker below is set after the move for the same reason, on the new first
        // column.
        from.SetColumnVisible(1, false);
        from.MoveColumn(4, 0); // Cm_Kilometer first
        from.SetColumnSortMarker(0, smDownEh);
        TFormQueryRun::CopyGridLayout(&from, form->DBGridAnswer);
        TDBGridEh *to = form->DBGridAnswer;
        for (int i = 0; i < from.ColumnCount(); ++i)
            QCOMPARE(to->Column(i)->FieldName(), from.Column(i)->FieldName());
        QCOMPARE(to->Column(0)->FieldName(), QStringLiteral("Cm_Kilometer"));
        QCOMPARE(to->Column(0)->Title.SortMarker, smDownEh);
        // Looked up by name because the move has shifted the positions.
        QVERIFY(!to->FindColumn(QStringLiteral("Reg_Name"))->Visible());
        QVERIFY(to->FindColumn(QStringLiteral("Way_Name"))->Visible());

        // A grid of other columns is left alone.
        TDBGridEh other;
        other.AddColumn(QStringLiteral("Reg_Name"));
        // A single column does not match the window's set, so order and marker copied before must
        // stay.
        TFormQueryRun::CopyGridLayout(&other, form->DBGridAnswer);
        QCOMPARE(to->Column(0)->FieldName(), QStringLiteral("Cm_Kilometer"));
    }

    void optionsOpenTheSearchPage()
    {
        TFakeHost host;
        auto form = MakeForm(host);
        TAnswerer answerer;
        QStringList pages;
        TModalScript script([&pages](QDialog *dialog) {
            // Another kind of dialog leaves the page list empty and fails the comparison below.
            // The options are closed by reject, so nothing is confirmed from here.
            if (auto *options = qobject_cast<TFormOptions *>(dialog))
                for (int i = 0; i < options->Pages->count(); ++i)
                    pages << options->Pages->tabText(i);
            dialog->reject();
            return dialog->result();
        });
        form->BtnOptionsClick();
        // From this window the options offer the search page alone, not the full set.
        QCOMPARE(pages, QStringList{QStringLiteral("Поиск")});
        QCOMPARE(answerer.Asked.size(), 0);
    }
};

// Creates the application object that the widgets need before the tests run. The moc output is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestQueryRun)
#include "test_query_run.moc"
