/*
 * Checks the dataset helper routines against a real SQLite file, plus an in-memory table where no
 * file is needed. The Qt Test runner builds a new database in a temporary folder ahead of a test
 * row and tears it down afterwards, so rows can't see one another's data. Most tests pair a _data
 * slot, which lists inputs and expected results, with a slot of the same name that creates the
 * schema, calls the helper and compares dataset state, stored rows or captured messages. Message
 * boxes are answered by a callback that records them, so no test waits for a user.
 */
#include "framework/routines/data_utils.h"
#include "framework/settings/without_prompt.h"
#include "platform/ui/message_box.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Alias that ties the pieces together: init() creates the database under it, and tables and
// queries are pointed at that database by this name rather than by a pointer.
const QString Work = QStringLiteral("Work");

// One captured message box call. The answerer installed in init() appends these, and the save test
// compares both parts.
struct TMessage
{
    QString Text;
    QString Caption;
};

} // namespace

class TestDataUtils : public QObject
{
    Q_OBJECT

private:
    // Holds the folder of the database file, so it has to outlive m_db. The declaration order
    // gives that on destruction too, since members are destroyed in reverse order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDatabase> m_db;
    // Filled by the answerer and emptied in init(), so a count taken in a test covers the current
    // row only.
    QList<TMessage> m_messages;

    // Binds a table to the test database and opens it. The SQL table must exist by then, which is
    // why the tests run their CREATE statements first.
    void OpenTable(TTable &table, const QString &name)
    {
        table.SetDatabaseName(Work);
        table.SetTableName(name);
        table.Open();
    }
    // Returns the first column of the result in the order the query gives. Reading goes through
    // the database and not through an open dataset, so the tests compare what was really stored.
    // The query must select at least one column.
    QVariantList Column(const QString &sql) const
    {
        QVariantList values;
        for (const QVariantList &row : m_db->SelectRows(sql))
            values << row.at(0);
        return values;
    }

private Q_SLOTS:
    // Runs once before the tests and sends QStandardPaths to its test locations, which keeps the
    // user's own settings and data folders out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test calls this before each data row, not just once per test function. That is why the
    // tests can create a table T again and again without dropping it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // On failure QVERIFY returns from init() at once, so no database is created in a folder
        // that doesn't exist.
        QVERIFY(m_dir->isValid());
        m_db = std::make_unique<TDatabase>(Work, QStringLiteral("work.sqlite"));
        m_db->Open(m_dir->path(), true);
        m_messages.clear();
        // The callback captures this and answers IDOK without showing anything. It ignores the
        // flags argument, so tests can check text and caption but not the buttons or icon.
        SetMessageBoxAnswerer([this](const QString &text, const QString &caption, unsigned) {
            m_messages << TMessage{text, caption};
            return int(IDOK);
        });
    }

    void cleanup()
    {
        // Replaced by an empty callback first, because the installed one points into this object.
        // The database then goes before the folder that contains its file.
        SetMessageBoxAnswerer({});
        m_db.reset();
        m_dir.reset();
    }

    // Both rows end in an exception; what differs is whether the edit was already posted. Only an
    // edit still open may be cancelled, so the expected cancel counts are 1 and 0.
    void cancelUnpostedCancelsAnEditLeftOpen_data()
    {
        QTest::addColumn<bool>("posted");
        QTest::newRow("an exception before the post: the edit is cancelled") << false;
        QTest::newRow("posted, then an exception: nothing is cancelled") << true;
    }

    void cancelUnpostedCancelsAnEditLeftOpen()
    {
        QFETCH(bool, posted);
        m_db->ExecSQL(QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY, Name VARCHAR(10))"));
        m_db->ExecSQL(QStringLiteral("INSERT INTO T VALUES (1, 'old')"));
        TTable table;
        OpenTable(table, QStringLiteral("T"));
        int cancels = 0;
        // Records the flag at the moment of posting. Comparing the whole list also checks the
        // number of posts: one entry when posted, none when the exception comes first.
        QList<bool> silentAtPost;
        table.AfterCancel.Set(this, [&cancels](TDataSet *) { ++cancels; });
        table.BeforePost.Set(this, [&silentAtPost](TDataSet *) { silentAtPost << SilentPost; });
        try {
            // The guard lives inside the try block, so its destructor runs during unwinding,
            // before the handler is entered. By the time of the checks below the edit must be
            // closed. Declared outside the block, it would still be alive there.
            const TCancelUnposted unposted(&table);
            table.Edit();
            table.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("new"));
            if (posted)
                PostWithoutPrompt(&table);
            throw std::runtime_error("stop");
        } catch (const std::runtime_error &) {
        }
        QVERIFY(!table.Editing());
        QCOMPARE(cancels, posted ? 0 : 1);
        QCOMPARE(silentAtPost, posted ? QList<bool>{true} : QList<bool>{});
        // The flag was true inside BeforePost and has to be back to false here, otherwise later
        // posts would run silently as well.
        QVERIFY(!SilentPost);
        QCOMPARE(Column(QStringLiteral("SELECT Name FROM T")),
                 QVariantList{posted ? QStringLiteral("new") : QStringLiteral("old")});
    }

    // The next number is the largest key plus one, but never below 1: keys 3, 41, 7 give 42, while
    // -5 and -2 give 1 and not -1.
    void nextTableId_data()
    {
        QTest::addColumn<QString>("ddl");
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QVariantList>("keys");
        QTest::addColumn<int>("expected");
        const QString plain = QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY, Name VARCHAR(10))");
        QTest::newRow("empty table") << plain << QStringLiteral("T") << QVariantList{} << 1;
        QTest::newRow("largest key 41") << plain << QStringLiteral("T") << QVariantList{3, 41, 7} << 42;
        QTest::newRow("all keys negative") << plain << QStringLiteral("T") << QVariantList{-5, -2} << 1;
        // In the DDL a doubled quote stands for one quote inside the name, while the table name is
        // handed over in its raw form. The helper therefore has to do its own quoting of both the
        // table and the key column. Keys 9 and 2 then give 10.
        QTest::newRow("names that need quoting")
            << QStringLiteral("CREATE TABLE \"Мосты \"\"старые\"\"\" (\"Key \"\"No\"\"\" INTEGER, Name VARCHAR(10))")
            << QStringLiteral("Мосты \"старые\"") << QVariantList{9, 2} << 10;
    }
    void nextTableId()
    {
        QFETCH(QString, ddl);
        QFETCH(QString, tableName);
        QFETCH(QVariantList, keys);
        QFETCH(int, expected);
        m_db->ExecScript(ddl);
        TTable table;
        OpenTable(table, tableName);
        // Keys go in through field 0, the first column, so the same loop serves both schemas
        // whatever the key column is called.
        for (const QVariant &key : keys) {
            table.Append();
            table.Field(0)->SetValue(key);
            table.Post();
        }
        QCOMPARE(NextTableId(&table), expected);
        table.Close();
        // This table has only its database and table names set and is never opened. The same
        // answer is expected, so the helper must not depend on an open dataset or its loaded rows.
        TTable closed;
        closed.SetDatabaseName(Work);
        closed.SetTableName(tableName);
        QCOMPARE(NextTableId(&closed), expected);
    }

    // The state picks the field: insert stamps CreateDate, edit stamps EditDate, browse neither.
    // The column type matters too, as the DATE row expects no stamp even in edit state.
    void stampEditDate_data()
    {
        QTest::addColumn<QString>("editType");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("createStamped");
        QTest::addColumn<bool>("editStamped");
        const QString ts = QStringLiteral("TIMESTAMP");
        QTest::newRow("insert stamps CreateDate only") << ts << int(dsInsert) << false << true << false;
        QTest::newRow("edit stamps EditDate only") << ts << int(dsEdit) << false << false << true;
        QTest::newRow("a DATE EditDate is not stamped")
            << QStringLiteral("DATE") << int(dsEdit) << false << false << false;
        QTest::newRow("read-only fields are stamped") << ts << int(dsInsert) << true << true << false;
        QTest::newRow("browse stamps nothing") << ts << int(dsBrowse) << false << false << false;
    }
    void stampEditDate()
    {
        QFETCH(QString, editType);
        QFETCH(int, state);
        QFETCH(bool, readOnly);
        QFETCH(bool, createStamped);
        QFETCH(bool, editStamped);
        // The type of EditDate is filled in per row. The existing record gets only a key, so both
        // dates start as NULL and any value found later comes from the helper.
        m_db->ExecScript(QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY, CreateDate TIMESTAMP, EditDate %1);"
                                        "INSERT INTO T (No) VALUES (1);")
                             .arg(editType));
        TTable table;
        OpenTable(table, QStringLiteral("T"));
        TField *create = table.FieldByName(QStringLiteral("CreateDate"));
        TField *edit = table.FieldByName(QStringLiteral("EditDate"));
        create->SetReadOnly(readOnly);
        edit->SetReadOnly(readOnly);
        if (state == dsInsert)
            table.Insert();
        else if (state == dsEdit)
            table.Edit();
        // The two clock readings bracket the call, so the test needs no fixed time.
        const TDateTime before = Now();
        StampEditDate(&table);
        const TDateTime after = Now();
        // Stored to the second.
        const TDateTime second = 1.0 / 86400;
        // TDateTime counts in days, so 1/86400 is one second. The lower bound is moved back by
        // that much because the fraction may be lost: a call at 12:00:05.7 can store 12:00:05.0,
        // which is below before but above 12:00:04.7.
        auto stamped = [&](TField *field) {
            return !field->IsNull() && field->AsDateTime() > before - second && field->AsDateTime() <= after;
        };
        QCOMPARE(stamped(create), createStamped);
        QCOMPARE(stamped(edit), editStamped);
        // Stamping may get past the read-only flag, but the flag must read the same afterwards as
        // it did before the call.
        QCOMPARE(create->ReadOnly(), readOnly);
        QCOMPARE(edit->ReadOnly(), readOnly);
        if (table.State() != dsBrowse)
            table.Cancel();
    }

    // The expected state shows whether the helper wrote at all: dsBrowse means it found the value
    // equal and never began an edit, dsEdit means it did. Equality is by value, so 5.0 matches the
    // integer 5 and an empty text matches NULL.
    void assignFieldValue_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("state");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("same text stays in browse") << QStringLiteral("Name") << QVariant(QStringLiteral("мост"))
                                                   << false << int(dsBrowse) << QVariant(QStringLiteral("мост"));
        QTest::newRow("same number of another type stays in browse")
            << QStringLiteral("Cnt") << QVariant(5.0) << false << int(dsBrowse) << QVariant(5);
        QTest::newRow("empty text is NULL: stays in browse")
            << QStringLiteral("Note") << QVariant(QString()) << false << int(dsBrowse) << QVariant();
        QTest::newRow("changed text puts it in edit") << QStringLiteral("Name") << QVariant(QStringLiteral("мосты"))
                                                      << false << int(dsEdit) << QVariant(QStringLiteral("мосты"));
        // Unlike a lookup field in assignLookupKey, a plain read-only field does take the new
        // value; its flag must still be set at the end.
        QTest::newRow("read-only field is assigned and stays read-only")
            << QStringLiteral("Cnt") << QVariant(6) << true << int(dsEdit) << QVariant(6);
    }
    void assignFieldValue()
    {
        QFETCH(QString, fieldName);
        QFETCH(QVariant, value);
        QFETCH(bool, readOnly);
        QFETCH(int, state);
        QFETCH(QVariant, expected);
        m_db->ExecScript(QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY, Name VARCHAR(10), Cnt INTEGER, "
                                        "Note VARCHAR(10)); INSERT INTO T VALUES (1, 'мост', 5, NULL);"));
        TTable table;
        OpenTable(table, QStringLiteral("T"));
        TField *field = table.FieldByName(fieldName);
        field->SetReadOnly(readOnly);
        // The table is in browse state here, and the helper is expected to start the edit by
        // itself. It doesn't post, so a changed value is still pending when the state is checked.
        AssignFieldValue(field, value);
        QCOMPARE(int(table.State()), state);
        QCOMPARE(field->Value(), expected);
        QCOMPARE(field->ReadOnly(), readOnly);
    }

    // Assigning a key through a lookup field must change the key field behind it and also the text
    // shown. The same key leaves the table in browse, and a read-only lookup field blocks the
    // change altogether.
    void assignLookupKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("shown");
        QTest::newRow("same key stays in browse") << 1 << false << int(dsBrowse) << QStringLiteral("Первый");
        QTest::newRow("another key edits and the lookup follows")
            << 2 << false << int(dsEdit) << QStringLiteral("Второй");
        QTest::newRow("read-only lookup field is left alone") << 2 << true << int(dsBrowse) << QStringLiteral("Первый");
    }
    void assignLookupKey()
    {
        QFETCH(int, key);
        QFETCH(bool, readOnly);
        QFETCH(int, state);
        QFETCH(QString, shown);
        m_db->ExecScript(QStringLiteral("CREATE TABLE Region (Reg_No INTEGER PRIMARY KEY, Reg_Name VARCHAR(20));"
                                        "INSERT INTO Region VALUES (1, 'Первый'), (2, 'Второй');"
                                        "CREATE TABLE Bridge (Brd_No INTEGER PRIMARY KEY, Brd_Region INTEGER);"
                                        "INSERT INTO Bridge VALUES (10, 1);"));
        // Declared before bridges so that it is destroyed after it, since the lookup field keeps a
        // pointer to this table.
        TTable regions;
        OpenTable(regions, QStringLiteral("Region"));
        TTable bridges;
        bridges.SetDatabaseName(Work);
        bridges.SetTableName(QStringLiteral("Bridge"));
        // Fields are added by hand before opening because RegionName is no column of Bridge; it
        // exists only as a lookup field. AddField takes over the object and returns a pointer that
        // is used for the set-up below.
        bridges.AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_No")));
        bridges.AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_Region")));
        auto *region = bridges.AddField(std::make_unique<TStringField>(QStringLiteral("RegionName"), 20, fkLookup));
        // The value of Brd_Region is searched for in Reg_No, and Reg_Name of the row found is
        // shown. Bridge 10 has region 1 and so shows "Первый"; key 2 has to turn that into
        // "Второй".
        region->KeyFields = QStringLiteral("Brd_Region");
        region->LookupDataSet = &regions;
        region->LookupKeyFields = QStringLiteral("Reg_No");
        region->LookupResultField = QStringLiteral("Reg_Name");
        region->SetReadOnly(readOnly);
        bridges.Open();
        // With automatic calculation off, the lookup text must still follow the new key. The last
        // check makes sure the helper leaves the switch off, as it found it.
        bridges.AutoCalcFields = false;
        AssignLookupKey(region, key);
        QCOMPARE(int(bridges.State()), state);
        QCOMPARE(region->AsString(), shown);
        QCOMPARE(bridges.AutoCalcFields, false);
    }

    // The written column tells a real trim from a call that has nothing to do, in which case the
    // field must not be assigned. Blanks between words are kept. CR LF pairs are removed at both
    // ends, but an LF without its CR stays and also ends the trimming there.
    void trimFieldText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("written");
        QTest::newRow("blanks and tabs on both sides") << QStringLiteral("  мост\t ") << QStringLiteral("мост") << true;
        QTest::newRow("CR LF pairs") << QStringLiteral("\r\nмост\r\n") << QStringLiteral("мост") << true;
        QTest::newRow("blanks inside stay, nothing written") << QStringLiteral("a b") << QStringLiteral("a b") << false;
        QTest::newRow("a lone LF stops the trim") << QStringLiteral("\nмост") << QStringLiteral("\nмост") << false;
        QTest::newRow("NULL stays NULL") << QString() << QString() << false;
    }
    void trimFieldText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, written);
        m_db->ExecScript(QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY, Name VARCHAR(20));"));
        // A null QString is bound as an invalid QVariant, which stores SQL NULL. This keeps the
        // NULL row distinct from one with an empty text.
        m_db->ExecSQL(QStringLiteral("INSERT INTO T VALUES (1, ?)"), {text.isNull() ? QVariant() : QVariant(text)});
        TTable table;
        OpenTable(table, QStringLiteral("T"));
        TField *name = table.FieldByName(QStringLiteral("Name"));
        int changes = 0;
        // Counts assignments to the field. Comparing the text alone couldn't reveal a needless
        // write of the same value.
        name->OnChange.Set(&table, [&](TField *) { ++changes; });
        table.Edit();
        TrimFieldText(name);
        QCOMPARE(changes, written ? 1 : 0);
        QCOMPARE(name->AsString(), expected);
        QCOMPARE(name->IsNull(), text.isNull());
    }

    void openTableLockedAndUnlock()
    {
        m_db->ExecScript(QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY); INSERT INTO T VALUES (1);"));
        // A second database object on the same file plays the part of another user, so that the
        // lock of one can be seen to shut out the other.
        TDatabase other(QStringLiteral("Other"), QStringLiteral("work.sqlite"));
        other.Open(m_dir->path());
        TTable mine;
        mine.SetDatabaseName(Work);
        mine.SetTableName(QStringLiteral("T"));
        TTable theirs;
        theirs.SetDatabaseName(QStringLiteral("Other"));
        theirs.SetTableName(QStringLiteral("T"));

        OpenTableLocked(&mine);
        QVERIFY(mine.Active());
        QVERIFY(m_db->TableLocked(QStringLiteral("T")));
        // While mine holds the lock, a second locked open must raise an error instead of opening
        // the table unlocked.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, OpenTableLocked(&theirs));

        // Already open: refreshed, still locked.
        m_db->ExecSQL(QStringLiteral("INSERT INTO T VALUES (2)"));
        // The row was added through the connection that holds the lock, so the insert goes
        // through. The count of 2 proves that calling the helper on an open table reads the data
        // again.
        OpenTableLocked(&mine);
        QCOMPARE(mine.RecordCount(), 2);
        QVERIFY(m_db->TableLocked(QStringLiteral("T")));

        UnlockTableQuietly(&mine);
        QVERIFY(!m_db->TableLocked(QStringLiteral("T")));
        // Succeeds only because the lock was released just above; the same call failed before.
        OpenTableLocked(&theirs);
        QVERIFY(other.TableLocked(QStringLiteral("T")));

        // Unlocking has to stay quiet in two awkward cases: the database has been closed in the
        // meantime, or the alias doesn't exist. There is no value to compare, since an exception
        // escaping from either call would fail the test.
        other.Close();
        UnlockTableQuietly(&theirs);
        TTable unknown;
        unknown.SetDatabaseName(QStringLiteral("NoSuchAlias"));
        unknown.SetTableName(QStringLiteral("T"));
        UnlockTableQuietly(&unknown);
    }

    // Errors are expected for a table or query whose database is closed. The message names a table
    // by its table name but a query by its object name. The memory and none rows also run with the
    // database closed, so their silence isn't owed to an open connection.
    void saveDataSetChanges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        QTest::newRow("table on an open database is silent") << QStringLiteral("table") << true << QString();
        QTest::newRow("query on an open database is silent") << QStringLiteral("query") << true << QString();
        QTest::newRow("table on a closed database")
            << QStringLiteral("table") << false << QStringLiteral("Ошибка сохранения таблицы \"Bridge\".");
        QTest::newRow("query on a closed database")
            << QStringLiteral("query") << false << QStringLiteral("Ошибка сохранения запроса \"QueryBridges\".");
        QTest::newRow("in-memory table is silent") << QStringLiteral("memory") << false << QString();
        QTest::newRow("no dataset is silent") << QStringLiteral("none") << false << QString();
    }
    void saveDataSetChanges()
    {
        QFETCH(QString, kind);
        QFETCH(bool, connected);
        QFETCH(QString, message);
        TTable table;
        table.SetTableName(QStringLiteral("Bridge"));
        TQuery query;
        query.setObjectName(QStringLiteral("QueryBridges"));
        TMemTable memory;
        TDataSet *dataSet = nullptr;
        if (kind == QLatin1String("table"))
            dataSet = &table;
        else if (kind == QLatin1String("query"))
            dataSet = &query;
        else if (kind == QLatin1String("memory"))
            dataSet = &memory;
        // The "none" row keeps the pointer null to check that the helper accepts a missing
        // dataset.
        if (dataSet)
            dataSet->SetDatabaseName(Work);
        if (!connected)
            m_db->Close();
        SaveDataSetChanges(dataSet);
        if (message.isEmpty()) {
            QCOMPARE(m_messages.size(), 0);
        } else {
            // Exactly one box is expected, so a failure reported twice would be noticed as well.
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(m_messages.at(0).Text, message);
            QCOMPARE(m_messages.at(0).Caption, QStringLiteral("Ошибка сохранения"));
        }
    }

    // Values are bound in list order, also for named placeholders: 7 goes to :No and the text to
    // :Name. Each statement inserts one row with key 7, which the test then reads back.
    void execSqlText_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("stored");
        QTest::newRow("positional values") << QStringLiteral("INSERT INTO T (No, Name) VALUES (?, ?)")
                                           << QVariantList{7, QStringLiteral("мост")} << QStringLiteral("мост");
        QTest::newRow("named values") << QStringLiteral("INSERT INTO T (No, Name) VALUES (:No, :Name)")
                                      << QVariantList{7, QStringLiteral("Ъ")} << QStringLiteral("Ъ");
        // Pasted into the statement, the apostrophe would end the literal and the rest would be
        // read as SQL. As a bound value the text has to come back character for character.
        const QString hostile = QStringLiteral("x'); DROP TABLE T; --\"");
        QTest::newRow("quotes in a value stay in the value")
            << QStringLiteral("INSERT INTO T (No, Name) VALUES (?, ?)") << QVariantList{7, hostile} << hostile;
        QTest::newRow("no parameters") << QStringLiteral("INSERT INTO T (No, Name) VALUES (7, 'мост')")
                                       << QVariantList{} << QStringLiteral("мост");
    }
    void execSqlText()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QString, stored);
        m_db->ExecScript(QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY, Name VARCHAR(40));"));
        TTable table;
        OpenTable(table, QStringLiteral("T"));
        // An empty list selects the overload without parameters, so both forms of the helper are
        // covered. The result is the number of rows changed.
        const int changed = params.isEmpty() ? ExecSqlText(sql, &table, Work) : ExecSqlText(sql, params, &table, Work);
        QCOMPARE(changed, 1);
        QCOMPARE(m_db->SelectValue(QStringLiteral("SELECT Name FROM T WHERE No = 7")).toString(), stored);
        QCOMPARE(m_messages.size(), 0);
    }

    // Errors must reach the caller as EDatabaseError. The first statement names a table that
    // doesn't exist; the second is valid SQL, so there the unknown alias is what fails.
    void execSqlTextPassesErrors()
    {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ExecSqlText(QStringLiteral("DELETE FROM Missing"), nullptr, Work));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 ExecSqlText(QStringLiteral("SELECT 1"), nullptr, QStringLiteral("NoSuchAlias")));
    }

    // The view decides whether the statement runs. Deleting key 2 from three rows leaves 2, and
    // the view must show 2 as well. A view without a current record stops everything, while
    // passing no view at all doesn't.
    void execSqlAndRefresh_data()
    {
        QTest::addColumn<bool>("viewEmpty");
        QTest::addColumn<bool>("withView");
        QTest::addColumn<int>("rowsLeft");
        QTest::addColumn<int>("viewRows");
        QTest::newRow("runs and refreshes the view") << false << true << 2 << 2;
        QTest::newRow("view without a record: nothing runs") << true << true << 3 << 0;
        // The -1 is never compared, because the row count of the view is checked only when a view
        // was passed.
        QTest::newRow("no view: runs") << false << false << 2 << -1;
    }
    void execSqlAndRefresh()
    {
        QFETCH(bool, viewEmpty);
        QFETCH(bool, withView);
        QFETCH(int, rowsLeft);
        QFETCH(int, viewRows);
        m_db->ExecScript(QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY); INSERT INTO T VALUES (1), (2), (3);"
                                        "CREATE TABLE E (No INTEGER PRIMARY KEY);"));
        TTable view;
        // The empty view is opened on E before a row is added there. It goes on showing 0 records,
        // and a count of 1 afterwards would mean that it had been refreshed although nothing was
        // to run.
        OpenTable(view, viewEmpty ? QStringLiteral("E") : QStringLiteral("T"));
        if (viewEmpty)
            m_db->ExecSQL(QStringLiteral("INSERT INTO E VALUES (5)")); // behind the view's back: it shows none
        TQuery query;
        query.SetDatabaseName(Work);
        ExecSqlAndRefresh(&query, withView ? &view : nullptr, QStringLiteral("DELETE FROM T WHERE No = :No"), {2});
        QCOMPARE(m_db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), rowsLeft);
        if (withView)
            QCOMPARE(view.RecordCount(), viewRows);
    }

    // The move runs in delete mode, so rows matching the query leave the destination. Src holds 2
    // and 4, which takes T from 1, 2, 3, 4 down to 1 and 3 with a count of 2. With :Min bound to 2
    // only key 4 matches, leaving 1, 2, 3.
    void copyQueryToTable_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("mappings");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QVariantList>("left");
        QTest::newRow("first fields by default")
            << QStringLiteral("T") << QStringList{} << QStringLiteral("SELECT Src_No FROM Src") << QVariantList{} << 2
            << QVariantList{1, 3};
        QTest::newRow("bound value in the query")
            << QStringLiteral("T") << QStringList{} << QStringLiteral("SELECT Src_No FROM Src WHERE Src_No > :Min")
            << QVariantList{2} << 1 << QVariantList{1, 2, 3};
        // One list entry carries two mappings separated by CR LF, and both must be used. The query
        // yields (1, 20) and (2, 20), leaving (1, 10). Matching on List alone would hit that row
        // too.
        QTest::newRow("two fields mapped in one text of lines")
            << QStringLiteral("Item") << QStringList{QStringLiteral("List=List\r\nBridge=Bridge")}
            << QStringLiteral("SELECT List, Bridge FROM Item WHERE Bridge = 20") << QVariantList{} << 2
            << QVariantList{10};
        // Src still has two rows here, so the count of 0 comes from the destination being empty
        // and not from an empty query.
        QTest::newRow("empty destination is skipped")
            << QStringLiteral("Empty") << QStringList{} << QStringLiteral("SELECT Src_No FROM Src") << QVariantList{}
            << 0 << QVariantList{};
    }
    void copyQueryToTable()
    {
        QFETCH(QString, destination);
        QFETCH(QStringList, mappings);
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(int, expected);
        QFETCH(QVariantList, left);
        m_db->ExecScript(
            QStringLiteral("CREATE TABLE T (No INTEGER PRIMARY KEY); INSERT INTO T VALUES (1), (2), (3), (4);"
                           "CREATE TABLE Src (Src_No INTEGER); INSERT INTO Src VALUES (2), (4);"
                           "CREATE TABLE Item (List INTEGER, Bridge INTEGER, PRIMARY KEY (List, Bridge));"
                           "INSERT INTO Item VALUES (1, 10), (1, 20), (2, 20);"
                           "CREATE TABLE Empty (No INTEGER PRIMARY KEY);"));
        TTable table;
        OpenTable(table, destination);
        TQuery query;
        query.SetDatabaseName(Work);
        TBatchMove move;
        move.Mode = batDelete;
        const int count = params.isEmpty() ? CopyQueryToTable(&move, &query, &table, mappings, sql)
                                           : CopyQueryToTable(&move, &query, &table, mappings, sql, params);
        QCOMPARE(count, expected);
        // Item is checked by Bridge because List is 1 in both (1, 10) and (1, 20) and couldn't
        // show which one survived. ORDER BY 1 sorts by that column, so the comparison doesn't hang
        // on storage order.
        const QString firstColumn =
            destination == QLatin1String("Item") ? QStringLiteral("Bridge") : QStringLiteral("No");
        QCOMPARE(Column(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(firstColumn, destination)), left);
    }

    // The field holds 10, 20, 30 while the expected numbers are 2 and 3, so a result taken from
    // the data instead of the position would fail. Numbering starts at 1: First() and then Next()
    // lands on record 2.
    void getRecordSeqNo()
    {
        TMemTable memory;
        memory.AddFieldDef(QStringLiteral("No"), ftInteger);
        memory.Open();
        for (int i = 1; i <= 3; ++i) {
            memory.Append();
            memory.Field(0)->SetAsInteger(i * 10);
            memory.Post();
        }
        memory.First();
        memory.Next();
        QCOMPARE(GetRecordSeqNo(&memory), 2);
        memory.Last();
        QCOMPARE(GetRecordSeqNo(&memory), 3);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDataUtils)
#include "test_data_utils.moc"
