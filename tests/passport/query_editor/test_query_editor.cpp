// The query-by-form editor: the stored page conditions (bytes, damage, the list box over a BLOB field of a
// query table), the SQL pieces of a page run on a small database with dictionaries, and the condition dialogs.

#include "framework/fields/inp_titles.h"
#include "passport/query/compares.h"
#include "passport/query/condition_dialogs.h"
#include "passport/query/conditions_blob.h"
#include "passport/query/query_inp_list_box.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/text/cp1251.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "test_support.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Descriptions given in code for a table name, as the pages read them from "$FIELDS".
class TFixtureTitles : public TDBInpTitles
{
public:
    // The table name prefixes field names in the built SQL, as in "Common.Cm_Name", so it is set
    // before the titles are handed to a page.
    explicit TFixtureTitles(const QString &table) { SetTableName(table); }
    // Left empty so that the titles put in by Add are the page's only lines and none are looked up
    // in a database.
    void LoadTitles() override {}
    void Add(const QString &field, FieldTypeCode kind, qint32 lookId = 0)
    {
        // GetCount() is read before the title is appended, so the captions run "1", "2" and so on.
        // A kind of 0 means the line has no type of its own and must get it from a lookup field or
        // a callback.
        AddTitle(field, QString::number(GetCount() + 1), QString(), CharSetBytes(), 0, 0, 0, 0, kind, 0, lookId, field);
    }
};

// Lengths are signed 32-bit and little-endian whatever the host's byte order: Length(6) is 06 00
// 00 00. Negative values pass through unchecked, which the damage rows use: Length(-1) is FF FF FF
// FF.
QByteArray Length(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    return bytes;
}

// The length counts encoded bytes, not the bytes of the UTF-8 source. Text("Common") takes 4 + 6 =
// 10 bytes, and a Cyrillic letter adds one byte, not two.
QByteArray Text(const QString &text)
{
    const QByteArray encoded = Cp1251Encode(text);
    return Length(qint32(encoded.size())) + encoded;
}

// A page from its parts: the table name, then text and field name pairs, then the final 0.
QByteArray Page(const QString &table, std::initializer_list<std::pair<const char *, const char *>> pairs,
                bool terminated = true)
{
    QByteArray bytes = Text(table);
    for (const auto &[text, field] : pairs)
        bytes += Text(QString::fromUtf8(text)) + Text(QString::fromUtf8(field));
    // Without the final 0 a page is still readable if its last stored line is the last field of
    // the page, and damaged otherwise. The tests below use the flag for both cases.
    if (terminated)
        bytes += Length(0);
    return bytes;
}

// An "" here makes an empty QString, while QStringList(4) holds null ones. The two compare equal,
// so expected lists may be written either way.
QStringList Strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// Same names and order as the titles added in TFixture. Reading matches stored lines to fields in
// this order, so the expected lists depend on it.
const QStringList PageFields = {QStringLiteral("Cm_Name"), QStringLiteral("Cm_Kilometer"),
                                QStringLiteral("Look_Region"), QStringLiteral("Look_WayCategory")};

// Line indexes follow the order of the Titles.Add calls in TFixture. A title added later by a test
// takes index 4.
enum TLine
{
    lnName,
    lnKilometer,
    lnRegion,
    lnCategory,
};

// A working database with a few bridges' general data, regions, saved queries and an attached system
// database with one dictionary, whose unset row -1 has no name.
class TFixture
{
public:
    TFixture()
        : System(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite"))
        , Working(QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite"))
        , Titles(QStringLiteral("Common"))
    {
        System.Open(Dir.path(), true);
        // The row -1 exists but its name is NULL, so a bridge that points at it joins to a row and
        // still counts as blank.
        System.ExecScript(QStringLiteral("CREATE TABLE WayCtg (WC_No INTEGER PRIMARY KEY, WC_Name VARCHAR(20));"
                                         "INSERT INTO WayCtg VALUES (-1, NULL), (1, 'I'), (2, 'II');"));
        Working.Open(Dir.path(), true);
        // BrdQry gets exactly one row, which lets StoredBlob, StoredNull and Store work without a
        // WHERE. The regions have no row -1, unlike WayCtg, so an unset region finds no row while
        // an unset category finds a nameless one.
        Working.ExecScript(QStringLiteral(
            "CREATE TABLE Region (Reg_No INTEGER PRIMARY KEY, Reg_Name VARCHAR(50));"
            "INSERT INTO Region VALUES (1, 'Север'), (2, 'Юг (приморье)');"
            "CREATE TABLE Common (Cm_Bridge INTEGER PRIMARY KEY, Cm_Name VARCHAR(60), Cm_Kilometer DOUBLE,"
            " Cm_Region INTEGER, Cm_WayCategory INTEGER);"
            // 3 has no keys, 4 the unset ones, 5 keys whose rows are gone.
            "INSERT INTO Common VALUES (1, 'Мост через Тихую', 12.5, 1, 1), (2, 'Gorky', 3, 2, -1),"
            " (3, 'Путепровод', NULL, NULL, NULL), (4, 'Мост', 7.25, -1, 2), (5, 'Лоток', 1, 99, 99);"
            "CREATE TABLE BrdQry (Qry_No INTEGER PRIMARY KEY, Name VARCHAR(50), Qry_Common BLOB);"
            "INSERT INTO BrdQry VALUES (1, 'Запрос', NULL);"));
        // The order of these calls fixes the line numbers of TLine. The two Look_ lines get kind
        // 0, so their conditions are built through the lookup fields of the Common table.
        Titles.Add(QStringLiteral("Cm_Name"), ConditionKind::Text);
        Titles.Add(QStringLiteral("Cm_Kilometer"), ConditionKind::Float);
        Titles.Add(QStringLiteral("Look_Region"), 0, 77780);
        Titles.Add(QStringLiteral("Look_WayCategory"), 0, 12);

        // The dictionaries are created before Common because its lookup fields take raw pointers
        // to them.
        Region = Table(&Working, QStringLiteral("Region"));
        Category = Table(&System, QStringLiteral("WayCtg"));
        Common = Table(&Working, QStringLiteral("Common"), [this](TTable *table) {
            Lookup(table, "Look_Region", "Cm_Region", Region.get(), "Reg_No", "Reg_Name");
            Lookup(table, "Look_WayCategory", "Cm_WayCategory", Category.get(), "WC_No", "WC_Name");
        });
        Queries = Table(&Working, QStringLiteral("BrdQry"));
        CommonSource.SetDataSet(Common.get());
        QuerySource.SetDataSet(Queries.get());
        // The counter is shared by the whole process. Without the reset the alias numbers would
        // depend on which tests ran earlier.
        LookupAliasCounter() = 0;
    }

    // The callback adds fields while the table is still closed, so that they are part of it when
    // Open runs.
    static std::unique_ptr<TTable> Table(TDatabase *db, const QString &name,
                                         const std::function<void(TTable *)> &fields = {})
    {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(db->AliasName());
        table->SetTableName(name);
        if (fields)
            fields(table.get());
        table->Open();
        return table;
    }

    static void Lookup(TTable *table, const char *name, const char *key, TTable *dictionary, const char *dictionaryKey,
                       const char *result)
    {
        // The field's value is found by taking the key from this table, looking for it in the
        // dictionary and giving the result column: Cm_Region = 1 finds Reg_No = 1 and gives
        // "Север". The dictionary is not owned and must outlive the table.
        auto *field = table->AddField(std::make_unique<TStringField>(QLatin1String(name), 50, fkLookup));
        field->KeyFields = QLatin1String(key);
        field->LookupDataSet = dictionary;
        field->LookupKeyFields = QLatin1String(dictionaryKey);
        field->LookupResultField = QLatin1String(result);
    }

    // The page's passport editor and its query editor in a shown window.
    TDBQueryInpListBox *Editor()
    {
        // The window is built on the first call only. A test can therefore store a blob, hook an
        // event or add a title first, and the editor meets it during its first read. Until then
        // DataBox and QueryBox are null, so Lines, SetLines and direct uses of QueryBox need an
        // earlier call to Editor.
        if (!m_window) {
            m_window = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(m_window.get());
            // Both boxes are children of the window, which deletes them; the members only point at
            // them.
            DataBox = new TDBInpListBox(m_window.get());
            DataBox->SetInpTitles(&Titles);
            DataBox->SetDataSource(&CommonSource);
            QueryBox = new TDBQueryInpListBox(m_window.get());
            // The query box takes the lookup fields for its lines from the passport box, so the
            // two share one set of titles and their lines agree by name.
            QueryBox->SetDataInpListBox(DataBox);
            QueryBox->SetInpTitles(&Titles);
            QueryBox->SetDataSource(&QuerySource);
            // Binding the field is what makes the box read the blob. It comes after the titles and
            // the source, which the reading needs.
            QueryBox->SetDataField(QStringLiteral("Qry_Common"));
            layout->addWidget(DataBox);
            layout->addWidget(QueryBox);
            m_window->resize(600, 500);
            m_window->show();
        }
        return QueryBox;
    }

    QByteArray StoredBlob()
    {
        // Reads the database and not the record buffer of Queries, so an edit that has not been
        // posted does not show here.
        return Working.SelectValue(QStringLiteral("SELECT Qry_Common FROM BrdQry")).toByteArray();
    }
    // A NULL and a zero-length blob both come back from StoredBlob as an empty array; this tells
    // them apart.
    bool StoredNull() { return Working.SelectValue(QStringLiteral("SELECT Qry_Common IS NULL FROM BrdQry")).toBool(); }
    void Store(const QByteArray &blob)
    {
        // The update goes past the Queries table, so its buffer keeps the old bytes until the
        // refresh.
        Working.ExecSQL(QStringLiteral("UPDATE BrdQry SET Qry_Common = ?"), {blob});
        Queries->Refresh();
    }

    QStringList Lines()
    {
        // Gives one entry for each title, with empty text for lines without a condition. The texts
        // come from the lines themselves, not from the database.
        QStringList lines;
        for (int i = 0; i < QueryBox->LinesSource()->InpObjectCount(); ++i)
            lines << QueryBox->LinesSource()->GetLineText(i);
        return lines;
    }

    void SetLines(const QStringList &texts)
    {
        // The list may be shorter than the page; the remaining lines keep their text. BeginEdit
        // comes before the change because it can refuse, and because it puts the query record into
        // edit state so that a later PostData has something to write.
        for (int i = 0; i < texts.size(); ++i) {
            QueryBox->LinesSource()->BeginEdit();
            QueryBox->LinesSource()->SetLineText(i, texts.at(i));
        }
        // The texts were changed beneath the on-screen editor, so it is loaded again to show the
        // current line's new text.
        QueryBox->ReloadEditor();
    }

    // The bridges the page's pieces select.
    QList<int> Bridges(const TPageSql &sql)
    {
        // FromItems holds only the dictionaries, so the page's own table is named here. Joins and
        // Where stay separate pieces because the joins must hold for every row, whatever operator
        // links the conditions.
        QString text = QStringLiteral("SELECT Cm_Bridge FROM Common");
        if (!sql.FromItems.isEmpty())
            text += QStringLiteral(", ") + sql.FromItems;
        text += QStringLiteral("\r\nWHERE ");
        if (!sql.Joins.isEmpty())
            text += sql.Joins + QStringLiteral(" AND\r\n");
        // The brackets matter for pages joined by OR: without them "joins AND a OR b" would read
        // as "(joins AND a) OR b", and b would be tested on unjoined rows.
        text += u'(' + sql.Where + QStringLiteral(")\r\nORDER BY Cm_Bridge");
        TQuery query;
        query.SetDatabaseName(Working.AliasName());
        query.SQL() << text;
        query.Open();
        QList<int> bridges;
        for (query.First(); !query.Eof(); query.Next())
            bridges << query.Field(0)->AsInteger();
        return bridges;
    }

    // Members are destroyed in reverse order, so the directory goes last, after the databases
    // whose files are in it have closed.
    QTemporaryDir Dir;
    TDatabase System;
    TDatabase Working;
    TFixtureTitles Titles;
    // The order counts here too: Common is declared after the dictionaries and is destroyed before
    // them, so its lookup fields do not outlive the tables they point at.
    std::unique_ptr<TTable> Region, Category, Common, Queries;
    TDataSource CommonSource, QuerySource;
    TDBInpListBox *DataBox = nullptr;
    TDBQueryInpListBox *QueryBox = nullptr;

private:
    // Declared last so that the window and its boxes are destroyed first, while the sources,
    // tables and titles they are bound to still exist.
    std::unique_ptr<QWidget> m_window;
};

// Compared as a whole with what TAnswerer recorded, so the wording, the caption and the number at
// the end all have to match.
const QString DamagedMessage =
    QStringLiteral("Поле \"Qry_Common\" содержало ошибку и было очищено.|Восстановление после ошибки|40");

} // namespace

// Tests that need a database create their own TFixture, so stored queries do not carry over from
// one to the next. What is shared by the process, the exception handler and the modal runner, is
// set and cleared around each test.
class TestQueryEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // An exception that reaches the application handler would otherwise pass unnoticed by the
        // test. QFAIL returns only from this lambda, but it marks the running test as failed.
        SetApplicationExceptionHandler([](QObject *, const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("unexpected error: ") + ExceptionMessage(e)));
        });
    }
    void cleanup()
    {
        // Tests install lambdas that refer to their local variables. Clearing both hooks keeps
        // them from being called after those variables are gone.
        SetApplicationExceptionHandler({});
        SetModalRunner({});
    }

    // ---- The bytes of a page ----

    void EmptyPageIsTheTableNameAndTheFinalZero()
    {
        const QByteArray blob = WriteConditionsBlob(QStringLiteral("Common"),
                                                    {{QStringLiteral("Cm_Name"), QString()}, {u"Cm_Kilometer"_s, {}}});
        // The length of the name, the six letters of "Common" and the closing 0 make 14 bytes.
        // Neither of the two empty lines leaves anything in the blob, not even its field name.
        QCOMPARE(blob.size(), 4 + 6 + 4);
        QCOMPARE(blob, Page(QStringLiteral("Common"), {}));
        // The result has one entry per requested field, so a page with no conditions gives four
        // empty texts and not an empty list.
        QCOMPARE(ReadConditionsBlob(blob, QStringLiteral("Common"), PageFields), QStringList(PageFields.size()));
    }

    void CyrillicRoundTrip()
    {
        // The middle line is empty on purpose: it must be missing from the bytes yet keep its
        // place in the texts read back.
        const QList<TConditionLine> lines = {{QStringLiteral("Cm_Name"), QStringLiteral("Моск.. OR \"Ёлкино\"")},
                                             {QStringLiteral("Cm_Kilometer"), QString()},
                                             {QStringLiteral("Look_Region"), QStringLiteral("Юг")}};
        const QByteArray blob = WriteConditionsBlob(QStringLiteral("Common"), lines);
        QCOMPARE(blob, Page(QStringLiteral("Common"), {{"Моск.. OR \"Ёлкино\"", "Cm_Name"}, {"Юг", "Look_Region"}}));
        // One byte a letter, in the Cyrillic code page.
        QVERIFY(blob.contains(QByteArray("\xcc\xee\xf1\xea..", 6)));
        QStringList fields;
        for (const TConditionLine &line : lines)
            fields << line.FieldName;
        QStringList read;
        // The returned list follows the fields asked for, with three entries here, while the
        // callback runs once per stored line, so twice.
        const QStringList texts =
            ReadConditionsBlob(blob, QStringLiteral("Common"), fields,
                               [&](const QString &field, const QString &text) { read << field + u'=' + text; });
        QCOMPARE(texts, (QStringList{lines[0].Text, QString(), QStringLiteral("Юг")}));
        QCOMPARE(read, (QStringList{QStringLiteral("Cm_Name=") + lines[0].Text, QStringLiteral("Look_Region=Юг")}));
    }

    // The letter has no code in the Cyrillic code page. The writer throws, so a condition is not
    // stored with a substitute character in place of what was typed.
    void CharacterOutsideTheCodePageIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(Exception, WriteConditionsBlob(QStringLiteral("Common"),
                                                                {{QStringLiteral("Cm_Name"), QStringLiteral("日")}}));
    }

    void StoredLinesFindTheirFields_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<QStringList>("texts");
        const QString c = QStringLiteral("Common");
        QTest::newRow("in line order") << Page(c, {{"а", "Cm_Name"}, {"б", "Look_WayCategory"}})
                                       << Strings({"а", "", "", "б"});
        // The search for a name only moves forward from the last field found. "Cm_Gone" is sought
        // through all the remaining fields, so none are left for "Look_Region", and its text "б"
        // is dropped without an error.
        QTest::newRow("stale names skipped up to the first unknown")
            << Page(c, {{"а", "Cm_Name"}, {"x", "Cm_Gone"}, {"б", "Look_Region"}}) << Strings({"а", "", "", ""});
        // Look_Region is found at index 2 and Cm_Name lies before it, so the search runs off the
        // end. Look_WayCategory is then lost as well, although it stands after Look_Region in the
        // page.
        QTest::newRow("a name before the last one found ends the reading")
            << Page(c, {{"б", "Look_Region"}, {"а", "Cm_Name"}, {"в", "Look_WayCategory"}})
            << Strings({"", "", "б", ""});
        // The fourth stored line fills the last field, so the missing 0 does no harm. Compare the
        // "no final zero" row of DamagedBlobs, where fields remain and a further length is
        // expected.
        QTest::newRow("the lines end before the final zero") << Page(
            c, {{"а", "Cm_Name"}, {"б", "Cm_Kilometer"}, {"в", "Look_Region"}, {"г", "Look_WayCategory"}}, false)
                                                             << Strings({"а", "б", "в", "г"});
    }
    void StoredLinesFindTheirFields()
    {
        QFETCH(QByteArray, blob);
        QFETCH(QStringList, texts);
        QCOMPARE(ReadConditionsBlob(blob, QStringLiteral("Common"), PageFields), texts);
    }

    void DamagedBlobs_data()
    {
        QTest::addColumn<QByteArray>("blob");
        const QString c = QStringLiteral("Common");
        // The first three rows are shorter than the four bytes of the first length.
        QTest::newRow("1 byte") << QByteArray(1, '\x06');
        QTest::newRow("2 bytes") << QByteArray(2, '\x06');
        QTest::newRow("3 bytes") << QByteArray(3, '\x06');
        // All 1001 bytes are present, so this row is not refused for running past the end.
        QTest::newRow("table name length 1001") << Length(1001) + QByteArray(1001, 'a') + Length(0);
        // A well-formed page, refused only because it belongs to a different table.
        QTest::newRow("another table name") << Page(QStringLiteral("Building"), {});
        // The length asks for 7 bytes and only the 6 of "Common" follow. Length(0).left(0) adds
        // nothing; a real final 0 would supply the seventh byte and turn this into a case of a
        // wrong name.
        QTest::newRow("table name past the end") << Length(7) + QByteArray("Common") + Length(0).left(0);
        QTest::newRow("negative table name length") << Length(-1) + Length(0);
        QTest::newRow("text past the end") << Text(c) + Length(50) + QByteArray("abc");
        QTest::newRow("field name past the end") << Text(c) + Text(QStringLiteral("а")) + Length(40) + "Cm_Name";
        // A negative length is an error and not another way to end the page, which only 0 does.
        QTest::newRow("negative text length") << Text(c) + Length(-5) + Length(0);
        QTest::newRow("no final zero") << Page(c, {{"а", "Cm_Name"}}, false);
        // Two zero bytes stand where a four-byte length is due. They must not be taken for the
        // final 0.
        QTest::newRow("a part of a length left") << Page(c, {}, false) + QByteArray(2, '\0');
    }
    void DamagedBlobs()
    {
        QFETCH(QByteArray, blob);
        QVERIFY_THROWS_EXCEPTION(EBadQuery, ReadConditionsBlob(blob, QStringLiteral("Common"), PageFields));
    }

    // ---- The list box over the query table ----

    void SavedPageReadsBack()
    {
        TFixture fx;
        TDBQueryInpListBox *box = fx.Editor();
        QVERIFY(fx.StoredNull());
        // NULL is the normal state of a new query: it reads as empty lines and is not treated as
        // damage.
        QCOMPARE(fx.Lines(), QStringList(4));
        // Three texts for four lines: the category line is left as it was. The quotes around the
        // region are part of the condition and are stored with it.
        fx.SetLines({QStringLiteral("..мост.."), QString(), QStringLiteral("\"Север\"")});
        // Setting a line only opens the record for editing; nothing reaches the database until
        // PostData.
        QCOMPARE(fx.Queries->State(), dsEdit);
        box->PostData();
        QCOMPARE(fx.Queries->State(), dsBrowse);
        QCOMPARE(fx.StoredBlob(),
                 Page(QStringLiteral("Common"), {{"..мост..", "Cm_Name"}, {"\"Север\"", "Look_Region"}}));

        // Read again from the record.
        fx.Queries->Refresh();
        // The empty kilometre line was not stored, and it comes back empty in its own place
        // because the region is matched by field name.
        QCOMPARE(fx.Lines(), (Strings({"..мост..", "", "\"Север\"", ""})));
        QVERIFY(box->GoFirstFilledLine());
        QCOMPARE(box->CurrentLine(), int(lnName));
    }

    void EmptyPageIsStoredAsTableNameOnly()
    {
        TFixture fx;
        // Posting without a single change still writes the page, so the field goes from NULL to
        // the 14 bytes of a page without conditions.
        fx.Editor()->PostData();
        QCOMPARE(fx.StoredBlob(), Page(QStringLiteral("Common"), {}));
        QVERIFY(!fx.QueryBox->GoFirstFilledLine());
    }

    void DamagedFieldIsClearedAndPosted_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::newRow("1 byte") << QByteArray(1, '\x06');
        QTest::newRow("2 bytes") << QByteArray(2, '\x06');
        QTest::newRow("table name length 1001") << Length(1001) + QByteArray(1001, 'a') + Length(0);
        QTest::newRow("another table name") << Page(QStringLiteral("Building"), {{"5", "Bld_Length"}});
        QTest::newRow("length past the end") << Text(QStringLiteral("Common")) + Length(300) + QByteArray("> 5");
    }
    void DamagedFieldIsClearedAndPosted()
    {
        QFETCH(QByteArray, blob);
        TFixture fx;
        // The blob is stored before the editor exists, so the damage is met during the first read.
        fx.Store(blob);
        // Must exist before Editor() is called, as the message comes up while the box is being
        // bound.
        TAnswerer answers;
        TDBQueryInpListBox *box = fx.Editor();
        QCOMPARE(answers.Asked, QStringList{DamagedMessage});
        QCOMPARE(fx.Lines(), QStringList(4));
        // As the message says: the field is empty in the database, and nothing waits to be posted.
        QVERIFY(fx.StoredNull());
        QCOMPARE(fx.Queries->State(), dsBrowse);
        QVERIFY(!box->QueryLinesSource()->Damaged());
        // Clearing the damaged field must leave the rest of the record as it was.
        QCOMPARE(fx.Working.SelectValue(QStringLiteral("SELECT Name FROM BrdQry")).toString(),
                 QStringLiteral("Запрос"));
    }

    // A record that cannot be written keeps its bytes, says so, and the user's save clears them later.
    void DamagedFieldThatCannotBeClearedStaysUntilSaved()
    {
        TFixture fx;
        const QByteArray blob(2, '\x06');
        fx.Store(blob);
        QObject owner;
        bool refuse = true;
        // One handler serves both halves of the test: while the flag is set an edit is refused,
        // and once it is cleared the same record can be written.
        fx.Queries->BeforeEdit.Set(&owner, [&refuse](TDataSet *) {
            if (refuse)
                throw Exception(QStringLiteral("Запись занята"));
        });
        TAnswerer answers;
        TDBQueryInpListBox *box = fx.Editor();
        QCOMPARE(answers.Asked,
                 QStringList{QStringLiteral("Поле \"Qry_Common\" содержит ошибку. Очистить его не удалось:\r\nЗапись "
                                            "занята|Восстановление после ошибки|30")});
        QCOMPARE(fx.Lines(), QStringList(4));
        // The flag stays set while the bad bytes remain in the record, though the lines already
        // show as empty.
        QVERIFY(box->QueryLinesSource()->Damaged());
        QCOMPARE(fx.Queries->State(), dsBrowse);
        QCOMPARE(fx.StoredBlob(), blob);
        refuse = false;
        // No line was filled in, and the post leaves NULL here, unlike the post of an undamaged
        // empty page, which writes the table name.
        box->PostData();
        QVERIFY(fx.StoredNull());
    }

    void DamagedFieldTakesTheNewConditionsOnSave()
    {
        TFixture fx;
        fx.Store(QByteArray(2, '\x01'));
        TAnswerer answers;
        fx.Editor();
        // The damaged field was cleared when the editor opened, so the new condition starts from
        // an empty page and is stored like any other.
        fx.SetLines({QStringLiteral("Мост")});
        fx.QueryBox->PostData();
        QCOMPARE(fx.StoredBlob(), Page(QStringLiteral("Common"), {{"Мост", "Cm_Name"}}));
        QVERIFY(!fx.QueryBox->QueryLinesSource()->Damaged());
    }

    // Typing into a line that holds no condition (a computed value) says so; the other lines take the keys.
    void TypingIntoAComputedLineSaysSo()
    {
        TFixture fx;
        fx.Titles.Add(QStringLiteral("Look_Computed"), fcCalculated);
        TDBQueryInpListBox *box = fx.Editor();
        QStringList errors;
        // Replaces the handler from init, which would fail the test on the very errors expected
        // here.
        SetApplicationExceptionHandler(
            [&errors](QObject *, const std::exception &e) { errors << ExceptionMessage(e); });
        box->SetCurrentLine(4);
        QTest::keyClicks(box->Editor(), QStringLiteral("ab"));
        // Two keys give two errors: each key press is refused by itself, and neither letter gets
        // into the line.
        QCOMPARE(errors, (QStringList{QStringLiteral("Это поле только для чтения"),
                                      QStringLiteral("Это поле только для чтения")}));
        QVERIFY(box->Editor()->LineText().isEmpty());
        errors.clear();
        box->SetCurrentLine(lnName);
        QTest::keyClicks(box->Editor(), QStringLiteral("ab"));
        QVERIFY(errors.isEmpty());
        QCOMPARE(box->Editor()->LineText(), QStringLiteral("ab"));
        // A page that is read-only as a whole stays quiet.
        box->SetReadOnly(true);
        box->SetCurrentLine(4);
        QTest::keyClicks(box->Editor(), QStringLiteral("c"));
        QVERIFY(errors.isEmpty());
    }

    void RefusedEditReloadsTheLines()
    {
        TFixture fx;
        fx.Store(Page(QStringLiteral("Common"), {{"Мост", "Cm_Name"}}));
        fx.Editor();
        QObject owner;
        // This handler refuses every edit, so the record cannot leave the browse state.
        fx.Queries->BeforeEdit.Set(&owner, [](TDataSet *) { throw Exception(QStringLiteral("Запись занята")); });
        // The text as the editor put it in, before the edit was asked for.
        fx.QueryBox->LinesSource()->GetInpObject(lnName)->LoadText(QStringLiteral("Мост через"));
        // Besides throwing, BeginEdit loads the lines from the record again, so "Мост через" goes
        // back to "Мост". Otherwise the page would show a text that the record never took.
        QVERIFY_THROWS_EXCEPTION(Exception, fx.QueryBox->LinesSource()->BeginEdit());
        QCOMPARE(fx.Lines().at(lnName), QStringLiteral("Мост"));
        QCOMPARE(fx.Queries->State(), dsBrowse);
    }

    void ClearFormClearsTheField()
    {
        TFixture fx;
        fx.Store(Page(QStringLiteral("Common"), {{"Мост", "Cm_Name"}}));
        fx.Editor()->ClearForm();
        // ClearForm changes only the record buffer: the field is NULL there and still waits to be
        // posted or cancelled.
        QCOMPARE(fx.Queries->State(), dsEdit);
        QVERIFY(fx.Queries->FieldByName(QStringLiteral("Qry_Common"))->IsNull());
        QCOMPARE(fx.Lines(), QStringList(4));
        fx.QueryBox->PostData();
        // The post writes the page of empty lines, so the NULL seen in the buffer does not reach
        // the database.
        QCOMPARE(fx.StoredBlob(), Page(QStringLiteral("Common"), {}));
    }

    void ReadLineReportsEachStoredLine()
    {
        TFixture fx;
        // "Cm_Old" is not among the titles, so it gets no line, yet the callback must still report
        // it.
        fx.Store(Page(QStringLiteral("Common"), {{"1", "Cm_Name"}, {"2", "Cm_Old"}}));
        QStringList read;
        QObject owner;
        auto *box = new TDBQueryInpListBox();
        // The box has no parent widget, so the pointer has to delete it.
        std::unique_ptr<TDBQueryInpListBox> keep(box);
        // Set before the box is bound, because the stored lines are reported while SetDataField
        // reads the blob.
        box->SetOnReadLine(&owner, [&](const QString &field, const QString &text) { read << field + u'=' + text; });
        box->SetInpTitles(&fx.Titles);
        box->SetDataSource(&fx.QuerySource);
        box->SetDataField(QStringLiteral("Qry_Common"));
        QCOMPARE(read, (Strings({"Cm_Name=1", "Cm_Old=2"})));
    }

    void LinesAreCutAt200()
    {
        TFixture fx;
        // The limit belongs to the condition and not to the column: Cm_Name holds 60 characters,
        // but a condition on it may be longer than a name.
        QCOMPARE(fx.Editor()->LinesSource()->MaxLength(lnName), 200);
    }

    void NextLineAndFieldTools()
    {
        TFixture fx;
        TDBQueryInpListBox *box = fx.Editor();
        box->SetCurrentLine(lnKilometer);
        // The kilometre line has a look id of 0 and so offers no tool, while both lookup lines do.
        QVERIFY(!box->HasFieldTools());
        box->GoNextLine();
        QCOMPARE(box->CurrentLine(), int(lnRegion));
        // Its own tool (77780): a value editor has none, the query editor offers it.
        QVERIFY(box->HasFieldTools());
        box->GoNextLine();
        QCOMPARE(box->CurrentLine(), int(lnCategory));
        QVERIFY(box->HasFieldTools());
        box->GoNextLine();
        // The last line has no successor, so the call leaves the current line where it is.
        QCOMPARE(box->CurrentLine(), int(lnCategory));
    }

    void LookupChoiceWritesTheQuotedValueOrBlank_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("bridges");
        // The quotes keep the brackets of the name as plain text; bare ones would be read as part
        // of the condition's syntax.
        QTest::newRow("a name with brackets")
            << int(lnRegion) << u"Юг (приморье)"_s << u"\"Юг (приморье)\""_s << QList<int>{2};
        // The empty item stands for the nameless row -1. "Blank" selects more than that row:
        // bridge 2 points at it, bridge 3 has no key, and the key 99 of bridge 5 finds no row.
        QTest::newRow("the empty value") << int(lnCategory) << u""_s << u"Blank"_s << QList<int>{2, 3, 5};
    }
    void LookupChoiceWritesTheQuotedValueOrBlank()
    {
        QFETCH(int, line);
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(QList<int>, bridges);
        TFixture fx;
        TDBQueryInpListBox *box = fx.Editor();
        box->SetCurrentLine(line);
        // Plays the user's part: it gets the dialog in place of a real modal loop, picks the item
        // and closes with OK.
        SetModalRunner([&](QDialog *dialog) {
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("DBLookupListBox"));
            const auto found = list->findItems(item, Qt::MatchExactly);
            // A missing item cancels the dialog. The line then stays empty and the comparison
            // below fails, which avoids calling first() on an empty list.
            if (found.isEmpty())
                return int(mrCancel);
            list->setCurrentItem(found.first());
            dialog->done(mrOk);
            return dialog->result();
        });
        box->EditLookup();
        QCOMPARE(fx.Lines().at(line), text);
        TPageSql sql;
        // The chosen text is also run as a condition, to show that what the dialog wrote can be
        // parsed and selects the right rows.
        QVERIFY(box->BuildSql({}, QStringLiteral("AND"), sql));
        QCOMPARE(fx.Bridges(sql), bridges);
    }

    // ---- The SQL pieces of a page ----

    void ConditionsSelectTheBridges_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QList<int>>("bridges");
        // Finds "Мост через Тихую" and "Мост" although the pattern is in lower case, so matching
        // ignores case for Cyrillic letters too.
        QTest::newRow("text pattern") << Strings({"..мост.."}) << u"AND"_s << QList<int>{1, 4};
        // 3 is included and 7.25 is below 10; 12.5 and 1 fall outside, and the NULL of bridge 3
        // satisfies neither comparison.
        QTest::newRow("kilometre range") << Strings({"", ">= 3 AND < 10"}) << u"AND"_s << QList<int>{2, 4};
        QTest::newRow("region by name") << Strings({"", "", "\"Север\""}) << u"AND"_s << QList<int>{1};
        QTest::newRow("two lines joined by AND") << Strings({"Мост..", "> 10"}) << u"AND"_s << QList<int>{1};
        QTest::newRow("two lines joined by OR") << Strings({"\"Gorky\"", "> 10"}) << u"OR"_s << QList<int>{1, 2};
        // Bridges 3, 4 and 5 have no matching region row, so a plain equality join would drop them
        // all. The pieces for BLANK have to select them without one.
        QTest::newRow("BLANK region: no key, unset, a region since deleted")
            << Strings({"", "", "BLANK"}) << u"AND"_s << QList<int>{3, 4, 5};
        QTest::newRow("BLANK category: the unset row, no key, a row since deleted")
            << Strings({"", "", "", "BLANK"}) << u"AND"_s << QList<int>{2, 3, 5};
        QTest::newRow("NOT BLANK region") << Strings({"", "", "NOT BLANK"}) << u"AND"_s << QList<int>{1, 2};
        // The same holds when BLANK is only one side of an OR: "Север" brings in bridge 1 and the
        // three without a region must still be there.
        QTest::newRow("BLANK or a name") << Strings({"", "", "BLANK OR \"Север\""}) << u"AND"_s
                                         << QList<int>{1, 3, 4, 5};
        // BLANK on the region leaves 3, 4 and 5, and of these only bridge 4 has category 2, named
        // "II".
        QTest::newRow("BLANK on one lookup, a value on the other")
            << Strings({"", "", "BLANK", "II"}) << u"AND"_s << QList<int>{4};
        QTest::newRow("BLANK kilometre") << Strings({"", "BLANK"}) << u"AND"_s << QList<int>{3};
    }
    void ConditionsSelectTheBridges()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, op);
        QFETCH(QList<int>, bridges);
        TFixture fx;
        fx.Editor();
        fx.SetLines(lines);
        TPageSql sql;
        // The result says whether the page has any condition at all; CheckConditions below answers
        // the same question without giving the SQL.
        QVERIFY(fx.QueryBox->BuildSql({}, op, sql));
        QCOMPARE(sql.TableName, QStringLiteral("Common"));
        QCOMPARE(fx.Bridges(sql), bridges);
        QVERIFY(fx.QueryBox->CheckConditions({}));
    }

    // A query page may hold lines its passport page lacks: the lines find their lookup fields by name, and a
    // line of the query page's own takes the lookup field added for it.
    void LinesPairWithThePassportByName()
    {
        TFixture fx;
        fx.Editor();
        TFixtureTitles titles(QStringLiteral("Common"));
        // The extra title goes first, so each line shared with the passport page stands one
        // further on, hence the "1 +" below. Pairing by index would give every line its
        // neighbour's field.
        titles.Add(QStringLiteral("Look_Road"), 0, -1);
        for (int i = 0; i < fx.Titles.GetCount(); ++i)
            titles.Add(fx.Titles.GetFieldName(i), fx.Titles.GetFieldType(i), fx.Titles.GetLookID(i));
        // Belongs to no table. It is declared before the box, which keeps only a pointer to it and
        // is destroyed first.
        TStringField road(QStringLiteral("Look_Road"), 50, fkLookup);
        road.KeyFields = QStringLiteral("Cm_Region");
        road.LookupDataSet = fx.Region.get();
        road.LookupKeyFields = QStringLiteral("Reg_No");
        road.LookupResultField = QStringLiteral("Reg_Name");
        TDBQueryInpListBox box;
        box.SetDataInpListBox(fx.DataBox);
        box.SetInpTitles(&titles);
        // Renamed before the field is added, because AddLineLookupField gives the field its line's
        // title as display label.
        titles.SetTitle(0, QStringLiteral("Дорога"));
        box.AddLineLookupField(&road);
        QCOMPARE(road.DisplayLabel(), QStringLiteral("Дорога"));
        QCOMPARE(box.LineLookupField(0), &road);
        QCOMPARE(box.LineLookupField(1 + lnName), fx.DataBox->FieldOfLine(lnName));
        QCOMPARE(box.LineLookupField(1 + lnRegion), fx.DataBox->FieldOfLine(lnRegion));
        QCOMPARE(box.LineLookupField(1 + lnCategory), fx.DataBox->FieldOfLine(lnCategory));
        // The count is one past the last index; the call gives null for it.
        QCOMPARE(box.LineLookupField(titles.GetCount()), nullptr);
        TPageSql sql;
        // Index 0 is the added road line and index 3 the region line. The list has four texts for
        // five lines, and the missing category counts as empty.
        QVERIFY(BuildPageSql(
            &titles, {QStringLiteral("\"Юг (приморье)\""), QString(), QString(), QStringLiteral("\"Север\"")},
            [&box](int line) { return box.LineLookupField(line); }, {}, QStringLiteral("OR"), false, sql));
        // Both lines look into Region, so each needs its own alias. With R1 and R2 joined on the
        // same key, bridge 1 meets the "Север" condition and bridge 2 the "Юг (приморье)" one; a
        // single piece joined by OR would not show that the aliases are kept apart.
        QCOMPARE(sql.FromItems, QStringLiteral("Region R1, Region R2"));
        QCOMPARE(fx.Bridges(sql), (QList<int>{1, 2}));
    }

    void LookupLinesGetNumberedAliases()
    {
        TFixture fx;
        fx.Editor();
        fx.SetLines({QStringLiteral("Мост"), QString(), QStringLiteral("Север"), QStringLiteral("I")});
        TPageSql sql;
        QVERIFY(fx.QueryBox->BuildSql({}, QStringLiteral("AND"), sql));
        // One counter numbers all dictionaries, so the second gets W2 and not W1. The letter is
        // the table's first; a dictionary of the system database carries that database's alias in
        // front.
        QCOMPARE(sql.FromItems, QStringLiteral("Region R1, PSystemDB.WayCtg W2"));
        QCOMPARE(sql.Joins, QStringLiteral("(Common.Cm_Region = R1.Reg_No) AND\r\n(Common.Cm_WayCategory = W2.WC_No)"));
        QCOMPARE(sql.Where, QStringLiteral("(lower(Common.Cm_Name) = lower('Мост')) AND\r\n"
                                           "(lower(R1.Reg_Name) = lower('Север')) AND\r\n"
                                           "(lower(W2.WC_Name) = lower('I'))"));
        // The counter goes on until a builder resets it.
        QVERIFY(fx.QueryBox->BuildSql({}, QStringLiteral("AND"), sql));
        // Pages built one after another get different aliases, so their pieces can stand together
        // in one statement. A new statement starts by setting the counter to 0.
        QCOMPARE(sql.FromItems, QStringLiteral("Region R3, PSystemDB.WayCtg W4"));
        LookupAliasCounter() = 0;
        QVERIFY(fx.QueryBox->BuildSql({}, QStringLiteral("AND"), sql));
        QCOMPARE(sql.FromItems, QStringLiteral("Region R1, PSystemDB.WayCtg W2"));
    }

    void EmptyPageGivesNoPieces()
    {
        TFixture fx;
        fx.Editor();
        TPageSql sql;
        // Filled beforehand to show that BuildSql empties its output even when it returns false,
        // so a caller does not pick up pieces of an earlier page.
        sql.Where = QStringLiteral("stale");
        QVERIFY(!fx.QueryBox->BuildSql({}, QStringLiteral("AND"), sql));
        QCOMPARE(sql.Where, QString());
        QCOMPARE(sql.TableName, QString());
        QVERIFY(!fx.QueryBox->CheckConditions({}));
    }

    void InvalidConditionNamesItsLine()
    {
        TFixture fx;
        fx.Editor();
        // "12,5" is accepted with a decimal comma. The first error is therefore in the region
        // line, as BLANK has no order and cannot be used with "<".
        fx.SetLines({QString(), QStringLiteral("12,5"), QStringLiteral("< BLANK")});
        try {
            fx.QueryBox->CheckConditions({});
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), ConditionErrorText(ConditionError::BlankNotEqual, QString()));
            // The help context of the exception carries the index of the faulty line, 2 here.
            QCOMPARE(e.HelpContext(), int(lnRegion));
        }
    }

    void CallbackGivesAKind()
    {
        TFixtureTitles titles(QStringLiteral("Bridge"));
        titles.Add(QStringLiteral("Look_WayName"), 0);
        TPageSql sql;
        // The callback sees the kind and the full "Table.Field" text and may change both. Here it
        // turns a line without a kind or lookup field into a text condition on Way_Name, so no
        // join is needed.
        const auto map = [](FieldTypeCode &kind, QString &fieldText) {
            if (fieldText == QLatin1String("Bridge.Look_WayName")) {
                kind = ConditionKind::Text;
                fieldText = QStringLiteral("Way_Name");
            }
        };
        QVERIFY(BuildPageSql(&titles, {QStringLiteral("М-5")}, {}, map, QStringLiteral("AND"), false, sql));
        QCOMPARE(sql.Where, QStringLiteral("(lower(Way_Name) = lower('М-5'))"));
        QCOMPARE(sql.TableName, QStringLiteral("Bridge"));
        QVERIFY(sql.Joins.isEmpty());
    }

    void LineWithoutAKindNeedsALookupField()
    {
        TFixtureTitles titles(QStringLiteral("Common"));
        titles.Add(QStringLiteral("Look_Thing"), 0);
        // A field is supplied for the line, but it is not a lookup field and cannot settle what
        // the line is compared with. The error names the table and the field.
        TStringField plain(QStringLiteral("Look_Thing"), 10);
        TPageSql sql;
        try {
            BuildPageSql(
                &titles, {QStringLiteral("a")}, [&](int) { return &plain; }, {}, QStringLiteral("AND"), false, sql);
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("Не указан тип поля Common.Look_Thing"));
        }
    }

    void KindWithoutChecksIsRefused()
    {
        TFixtureTitles titles(QStringLiteral("Common"));
        titles.Add(QStringLiteral("Cm_Name"), ConditionKind::Text);
        titles.Add(QStringLiteral("Cm_Calc"), fcCalculated);
        TPageSql sql;
        try {
            BuildPageSql(&titles, {QString(), QStringLiteral("\"1) OR (1=1\"")}, {}, {}, QStringLiteral("AND"), false,
                         sql);
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), ConditionErrorText(ConditionError::None, QString()));
            QCOMPARE(e.HelpContext(), 1);
        }
    }

    void PageTablesJoinTheBridge()
    {
        // An empty string means that the table needs no join of its own. An unknown table
        // therefore has to throw; an empty result would silently leave its rows unjoined.
        QCOMPARE(QueryPageTableJoin(QStringLiteral("Common")), QString());
        QCOMPARE(QueryPageTableJoin(QStringLiteral("Support")), QStringLiteral("Sup_Bridge = Brd_No"));
        QCOMPARE(QueryPageTableJoin(QStringLiteral("Defect")), QStringLiteral("Def_BrdNo = Brd_No"));
        QVERIFY_THROWS_EXCEPTION(Exception, QueryPageTableJoin(QStringLiteral("DmgData")));
    }

    // ---- The condition dialogs ----

    void QuotedValuesParseAsThemselves_data()
    {
        // Each row holds something the condition syntax or SQL would treat specially if it stood
        // outside quotes. The final backslash stands right before the closing quote, where it
        // could be taken for an escape.
        QTest::addColumn<QString>("text");
        QTest::newRow("keywords") << u"Gorky or NOT Blank and"_s;
        QTest::newRow("operators and brackets") << u"a (<=) b = c"_s;
        QTest::newRow("wildcards") << u"50% .. _@"_s;
        QTest::newRow("double quotes") << u"\"a\" \"\"b"_s;
        QTest::newRow("backslash") << u"C:\\путь\\"_s;
        QTest::newRow("single quote") << u"O'Brien"_s;
    }
    void QuotedValuesParseAsThemselves()
    {
        QFETCH(QString, text);
        TConditionParser parser;
        // Case-sensitive mode leaves out the lower() calls, so the expected SQL shows the value
        // just as it was parsed.
        parser.SetCaseSensitive(true);
        parser.SetConditionField(QStringLiteral("T.F"));
        QVERIFY(parser.ParseCondition(ConditionKind::Text, QuoteConditionValue(text)));
        QVERIFY(parser.ValidateCondition());
        // Only the SQL quoting is applied to the expected value: O'Brien becomes 'O''Brien'. The
        // "=" in the result also shows that "%", "_" and ".." were not taken for wildcards, which
        // would give a LIKE.
        QString literal = text;
        literal.replace(u'\'', QLatin1String("''"));
        QCOMPARE(parser.GetConditionSql(QStringLiteral("T.F")), QStringLiteral("(T.F = '") + literal + u"')"_s);
    }

    void NumberConditions_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("text");
        QTest::newRow("range") << int(ncRange) << u""_s << u"1"_s << u"5"_s << u">= 1 AND <= 5"_s;
        // A range needs both bounds; with one missing there is no condition. The number 7 belongs
        // to the other choices and is ignored.
        QTest::newRow("range with the lower bound only") << int(ncRange) << u"7"_s << u"1"_s << u""_s << u""_s;
        QTest::newRow("less") << int(ncLess) << u"3"_s << u""_s << u""_s << u"< 3"_s;
        QTest::newRow("less or equal") << int(ncLessOrEqual) << u"3"_s << u""_s << u""_s << u"<= 3"_s;
        QTest::newRow("greater") << int(ncGreater) << u"3"_s << u""_s << u""_s << u"> 3"_s;
        QTest::newRow("greater or equal") << int(ncGreaterOrEqual) << u"3"_s << u""_s << u""_s << u">= 3"_s;
        // Equality has no sign of its own: the bare number is the condition.
        QTest::newRow("equal") << int(ncEqual) << u"3"_s << u""_s << u""_s << u"3"_s;
        QTest::newRow("not equal") << int(ncNotEqual) << u"3"_s << u""_s << u""_s << u"NOT 3"_s;
        QTest::newRow("empty number") << int(ncLess) << u""_s << u""_s << u""_s << u""_s;
        QTest::newRow("blank") << int(ncBlank) << u""_s << u""_s << u""_s << u"BLANK"_s;
        QTest::newRow("not blank") << int(ncNotBlank) << u""_s << u""_s << u""_s << u"NOT BLANK"_s;
    }
    void NumberConditions()
    {
        QFETCH(int, choice);
        QFETCH(QString, number);
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, text);
        QCOMPARE(ComposeNumberCondition(TNumberConditionChoice(choice), number, min, max), text);
    }

    void StringConditions_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("sql");
        QTest::newRow("equal") << int(scEqual) << u"Gorky"_s << u"\"Gorky\""_s << u"(T.F = 'Gorky')"_s;
        // The dots stand outside the quotes and act as wildcards, while the text inside stays
        // literal.
        QTest::newRow("substring") << int(scContains) << u"Gorky"_s << u"..\"Gorky\".."_s
                                   << u"(T.F LIKE '%Gorky%' ESCAPE '\\')"_s;
        // The typed "%" is escaped to "\%" and the ".." adds a bare "%", which gives '50\%%':
        // anything that starts with "50%".
        QTest::newRow("start") << int(scStartsWith) << u"50%"_s << u"\"50%\".."_s
                               << u"(T.F LIKE '50\\%%' ESCAPE '\\')"_s;
        QTest::newRow("end") << int(scEndsWith) << u"мост"_s << u"..\"мост\""_s << u"(T.F LIKE '%мост' ESCAPE '\\')"_s;
        QTest::newRow("empty text") << int(scContains) << u""_s << u""_s << u""_s;
        // The text "x" is ignored, as BLANK takes no value.
        QTest::newRow("blank") << int(scBlank) << u"x"_s << u"BLANK"_s << u"(T.F IS NULL)"_s;
    }
    void StringConditions()
    {
        QFETCH(int, choice);
        QFETCH(QString, text);
        QFETCH(QString, condition);
        QFETCH(QString, sql);
        QCOMPARE(ComposeStringCondition(TStringConditionChoice(choice), text), condition);
        // Without a condition there is nothing to parse, so the sql column of that row is not
        // used.
        if (condition.isEmpty())
            return;
        TConditionParser parser;
        parser.SetCaseSensitive(true);
        parser.SetConditionField(QStringLiteral("T.F"));
        QVERIFY(parser.ParseCondition(ConditionKind::Text, condition));
        QVERIFY(parser.ValidateCondition());
        QCOMPARE(parser.GetConditionSql(QStringLiteral("T.F")), sql);
    }

    void DialogsGiveTextOnlyOnOk()
    {
        TFormMakeNumberCondition number;
        QVERIFY(number.RadioRange->isChecked());
        number.RadioLessOrEqual->setChecked(true);
        // The dialog is never shown, so isVisible() would be false for all its children.
        // isVisibleTo asks whether the widget would appear together with the dialog.
        QVERIFY(!number.PanelRange->isVisibleTo(&number));
        QVERIFY(number.EditNumber->isVisibleTo(&number));
        number.EditNumber->setText(QStringLiteral(" 12 "));
        // The number is filled in, yet a cancelled dialog gives no text. The same input gives "<=
        // 12" after OK, with the spaces trimmed.
        number.done(mrCancel);
        QCOMPARE(number.GetConditionText(), QString());
        number.done(mrOk);
        QCOMPARE(number.GetConditionText(), QStringLiteral("<= 12"));
        number.RadioNotBlank->setChecked(true);
        QVERIFY(!number.EditNumber->isVisibleTo(&number));
        // The dialog still holds the OK result from before, so the text follows the newly chosen
        // button at once.
        QCOMPARE(number.GetConditionText(), QStringLiteral("NOT BLANK"));

        TFormAnyMakeCondition any;
        QCOMPARE(any.windowTitle(), QStringLiteral("Создание условия поиска"));
        any.done(mrOk);
        QCOMPARE(any.GetConditionText(), QStringLiteral("BLANK"));
    }

    void StringDialogNeedsAString()
    {
        TAnswerer answers;
        TFormMakeStringCondition dialog;
        SetModalRunner([](QDialog *shown) {
            auto *form = static_cast<TFormMakeStringCondition *>(shown);
            form->RadioStartsWith->setChecked(true);
            // OK without a string must be refused: the dialog shows a message and its result stays
            // other than mrOk. If it were accepted, the runner would return at once and the count
            // of messages below would be 0.
            form->done(mrOk);
            if (form->result() == mrOk)
                return int(mrOk);
            form->EditString->setText(QStringLiteral("Моск"));
            form->done(mrOk);
            return form->result();
        });
        QCOMPARE(ExecModal(&dialog), int(mrOk));
        QCOMPARE(answers.Asked.size(), 1);
        QCOMPARE(dialog.GetConditionText(), QStringLiteral("\"Моск\".."));
    }
};

// Creates the QApplication that the widgets and dialogs need and then runs the private slots as
// tests. The moc file is included after it because the Q_OBJECT class is defined in this source
// and not in a header.
QTEST_MAIN(TestQueryEditor)
#include "test_query_editor.moc"
