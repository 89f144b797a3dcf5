// What a user reads of database errors: the kind a handler switches on, the table, and a Russian
// text; a working database that cannot be written or whose locks fail; a batch copy that replaces its destination.

#include "db_fixture.h"
#include "failing_locks.h"
#include "full_disk.h"
#include "platform/db/lock_wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <sqlite3.h>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when the line has at least one Cyrillic letter and no Latin one. Digits, spaces and quotes
// do not matter, but an empty line fails. "Обход 5" passes and "Обход Way" does not, so callers
// hand over just the first line of a message, before names of tables and columns appear.
bool Russian(const QString &line)
{
    // Ё and ё lie outside the А-я range of Unicode, so they are listed apart. Being static, both
    // patterns are built once, on the first call.
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return line.contains(cyrillic) && !line.contains(latin);
}

// Gives the permissions back, so that the temporary folder can be removed.
struct TModeGuard
{
    QString Path;
    // The mode to put back, not the one the test sets.
    mode_t Mode;
    // Runs on an early return from a failed check as well, which is why the mode is restored here
    // and not at the end of the test.
    ~TModeGuard() { ::chmod(QFile::encodeName(Path).constData(), Mode); }
};

// QVERIFY returns from the function it stands in. A chmod that fails is recorded as a failure, but
// the calling test goes on to its next line.
void ChangeMode(const QString &path, mode_t mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

// A string field whose stored form cannot be made for one value: a source that fails half-way.
class TFailingField : public TStringField
{
public:
    using TStringField::TStringField;
    // The comparison is case-sensitive: "лесной" of bridge 3 fails, while "Лесной" of bridge 4
    // would pass. Other values go through the base class unchanged.
    QVariant ToStored(const QVariant &value) const override
    {
        if (value.toString() == S("лесной"))
            DatabaseError(TDbErrorKind::InvalidValue, value.toString());
        return TStringField::ToStored(value);
    }
};

QStringList TempColumns(TDatabase &db)
{
    QStringList names;
    // Each row of table_info is cid, name, type and so on, so index 1 is the name.
    for (const QVariantList &col : db.SelectRows(QStringLiteral("PRAGMA temp.table_info(\"Temp\")")))
        names << col.at(1).toString();
    return names;
}

// One string for each row, its cells joined with a bar and the rows ordered by the first column,
// for example "2|Пески|20". SELECT * takes the columns as they stand, so a column too many or too
// few also shows in the comparison.
QStringList TempRows(TDatabase &db)
{
    QStringList rows;
    for (const QVariantList &row : db.SelectRows(QStringLiteral("SELECT * FROM temp.\"Temp\" ORDER BY 1"))) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

// Qt Test calls the _data slot of a pair first and then the test once for each row it added. In
// most pairs the "what" column picks the scenario. Each run makes its own temporary database, so
// what one row breaks does not reach the next.
class TestDbErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends the writable QStandardPaths locations to test folders before the first test, so the
    // settings and data of the user who runs it are left alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void conditions_data();
    void conditions();
    void readOnlyDatabase_data();
    void readOnlyDatabase();
    void fileFailures_data();
    void fileFailures();
    void engineMessagesInRussian_data();
    void engineMessagesInRussian();
    void failingLocks_data();
    void failingLocks();
    void batchCopyReplaces_data();
    void batchCopyReplaces();
    void batchCopyFailureKeepsTable_data();
    void batchCopyFailureKeepsTable();
};

// An empty table is a demand: the error must name no table. An empty detail only means that
// nothing more is looked for in the message.
void TestDbErrors::conditions_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("detail");
    // Kinds travel as int, which a Qt Test column takes without registering the enum as a
    // metatype.
    const int sql = int(TDbErrorKind::SqlError);
    QTest::newRow("unique index") << S("unique") << int(TDbErrorKind::UniqueIndex) << QString() << S("Way.Way_Name");
    // SQLite words a duplicate primary key and a duplicate in a unique index alike, as a failed
    // UNIQUE constraint. This row and the one before it check that the two still end as different
    // kinds.
    QTest::newRow("key violation") << S("key") << int(TDbErrorKind::KeyViolation) << QString() << S("Way.Way_No");
    QTest::newRow("not null") << S("notnull") << int(TDbErrorKind::RequiredField) << QString() << S("Way.Way_Name");
    // SQLite's text for a broken foreign key names neither table nor column, so there is no detail
    // to expect.
    QTest::newRow("foreign key") << S("foreign") << int(TDbErrorKind::KeyViolation) << QString() << QString();
    QTest::newRow("check constraint") << S("check") << int(TDbErrorKind::InvalidValue) << QString() << QString();
    QTest::newRow("datatype mismatch") << S("mismatch") << int(TDbErrorKind::InvalidValue) << QString() << QString();
    QTest::newRow("busy") << S("busy") << int(TDbErrorKind::TableBusy) << QString() << QString();
    QTest::newRow("write on a query-only connection")
        << S("queryonly") << int(TDbErrorKind::ReadOnlyDatabase) << QString() << QString();
    QTest::newRow("not a database") << S("notdb") << int(TDbErrorKind::NotADatabase) << QString() << S("sub");
    QTest::newRow("folder missing") << S("nofolder") << int(TDbErrorKind::NotADatabase) << QString() << S("nowhere");
    QTest::newRow("file missing") << S("nofile") << int(TDbErrorKind::NotADatabase) << QString()
                                  << S("velmarod.sqlite");
    QTest::newRow("unknown alias") << S("unknown") << int(TDbErrorKind::NotADatabase) << QString() << S("Nowhere");
    QTest::newRow("alias not open") << S("notopen") << int(TDbErrorKind::NotADatabase) << QString() << S("Closed");
    QTest::newRow("statement on a closed database")
        << S("closed") << int(TDbErrorKind::NotADatabase) << QString() << QString();
    QTest::newRow("no active transaction") << S("notransaction") << int(TDbErrorKind::Other) << QString() << QString();
    QTest::newRow("syntax error") << S("syntax") << sql << QString() << S("SELEC");
    QTest::newRow("unknown table in a statement") << S("nosuchtable") << sql << QString() << S("Missing");
    QTest::newRow("record not found") << S("notfound") << int(TDbErrorKind::RecordNotFound) << S("Way") << QString();
    QTest::newRow("record locked by another program")
        << S("recordlocked") << int(TDbErrorKind::RecordLocked) << S("Way") << QString();
    QTest::newRow("table locked by another program")
        << S("tablelocked") << int(TDbErrorKind::FileLocked) << S("Way") << QString();
    QTest::newRow("already edited in another window")
        << S("twice") << int(TDbErrorKind::AlreadyEditing) << S("Way") << QString();
    QTest::newRow("batch move into a missing table")
        << S("movemissing") << int(TDbErrorKind::TableMissing) << S("Nope") << QString();
    // For the two mapping errors the table is the destination and the detail is the column that is
    // absent from it or from the mappings.
    QTest::newRow("batch move to a missing column")
        << S("movecolumn") << int(TDbErrorKind::FieldMissing) << S("Way") << S("Nope");
    QTest::newRow("batch update without its key mapped")
        << S("movekey") << int(TDbErrorKind::FieldMissing) << S("Way") << S("Way_No");
}

// Sets up objects for all the scenarios, lets the lambda run the one named by the row, and checks
// the caught error in one place. A scenario that raises nothing reaches QFAIL.
void TestDbErrors::conditions()
{
    QFETCH(QString, what);
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QString, detail);
    TFixture fx;
    // Uses the same file name as the fixture but starts closed. The lock and busy rows open it on
    // the fixture's folder to act as another program, and the "closed" row depends on its never
    // having been opened.
    TDatabase second(QStringLiteral("Second"), QStringLiteral("velmarod.sqlite"));
    // Two separate owners for record locks. They are never opened: the lock calls below just need
    // two different addresses.
    TMemTable editor, otherEditor;
    TQuery source;
    source.SetDatabaseName(Alias);
    source.SQL() << QStringLiteral("SELECT Way_No, Way_Name FROM Way");
    TTable dest;
    dest.SetDatabaseName(Alias);
    dest.SetTableName(QStringLiteral("Way"));
    // Wired once for the three batch move rows. Mode keeps its default except in "movekey", which
    // sets it.
    TBatchMove move;
    move.Source = &source;
    move.Destination = &dest;
    // A QVERIFY that fails in here leaves only the lambda, after which the test also reports "no
    // error".
    auto provoke = [&] {
        if (what == QLatin1String("unique")) {
            fx.Db.ExecSQL(QStringLiteral("INSERT INTO Way VALUES (9, ?)"), {S("Обход")});
        } else if (what == QLatin1String("key")) {
            fx.Db.ExecSQL(QStringLiteral("INSERT INTO Way VALUES (1, ?)"), {S("Новая")});
        } else if (what == QLatin1String("notnull")) {
            fx.Db.ExecSQL(QStringLiteral("INSERT INTO Way (Way_No) VALUES (9)"));
        } else if (what == QLatin1String("foreign")) {
            fx.Db.ExecScript(QStringLiteral("PRAGMA foreign_keys=ON;"
                                            "CREATE TABLE Part (P_Way INTEGER REFERENCES Way (Way_No));"
                                            "INSERT INTO Part VALUES (7);"));
        } else if (what == QLatin1String("check")) {
            fx.Db.ExecScript(QStringLiteral("CREATE TABLE Span (S_Len DOUBLE CHECK (S_Len > 0));"
                                            "INSERT INTO Span VALUES (0);"));
        } else if (what == QLatin1String("mismatch")) {
            // SQLite would store the text in an ordinary INTEGER column. Only an integer primary
            // key, which is the rowid itself, refuses a value that cannot become an integer.
            fx.Db.ExecSQL(QStringLiteral("INSERT INTO Way VALUES ('один', 'Новая')"));
        } else if (what == QLatin1String("busy")) {
            second.Open(fx.Dir.path());
            second.StartTransaction();
            // No waiting: the other writer holds the database for as long as the test likes.
            sqlite3_busy_timeout(fx.Db.Handle(), 0);
            // The error is expected from the start of the transaction, before any statement, so
            // both starts must take the write lock at once. With a deferred BEGIN the two would
            // not meet here.
            fx.Db.StartTransaction();
        } else if (what == QLatin1String("queryonly")) {
            fx.Db.SetQueryOnly(true);
            fx.Db.ExecSQL(QStringLiteral("DELETE FROM Way"));
        } else if (what == QLatin1String("notdb")) {
            QDir(fx.Dir.path()).mkdir(QStringLiteral("sub"));
            QFile file(fx.Dir.filePath(QStringLiteral("sub/velmarod.sqlite")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content matters: SQLite takes an empty file for a new, empty database, whereas
            // 4096 bytes without its header are refused as not a database.
            file.write(QByteArray(4096, 'x'));
            file.close();
            second.Open(fx.Dir.filePath(QStringLiteral("sub")));
        } else if (what == QLatin1String("nofolder")) {
            second.Open(fx.Dir.filePath(QStringLiteral("nowhere")));
        } else if (what == QLatin1String("nofile")) {
            // Here the folder exists and the file does not. Open is called without its second
            // argument, so it must report the missing file and not create one.
            QDir(fx.Dir.path()).mkdir(QStringLiteral("empty"));
            second.Open(fx.Dir.filePath(QStringLiteral("empty")));
        } else if (what == QLatin1String("unknown")) {
            OpenDatabaseByAlias(QStringLiteral("Nowhere"));
        } else if (what == QLatin1String("notopen")) {
            // This alias has a database object that was never opened, while "Nowhere" in the case
            // before has no object at all. Both give the same kind, and the detail tells which
            // alias was meant.
            TDatabase closed(QStringLiteral("Closed"), QStringLiteral("velmarod.sqlite"));
            OpenDatabaseByAlias(QStringLiteral("Closed"));
        } else if (what == QLatin1String("closed")) {
            // The statement needs no table, so the closed connection is all that can make it fail.
            second.ExecSQL(QStringLiteral("SELECT 1"));
        } else if (what == QLatin1String("notransaction")) {
            fx.Db.Commit();
        } else if (what == QLatin1String("syntax")) {
            fx.Db.ExecSQL(QStringLiteral("SELEC 1"));
        } else if (what == QLatin1String("nosuchtable")) {
            fx.Db.SelectRows(QStringLiteral("SELECT * FROM Missing"));
        } else if (what == QLatin1String("notfound")) {
            RaiseRecordNotFound(QStringLiteral("Way"));
        } else if (what == QLatin1String("recordlocked")) {
            second.Open(fx.Dir.path());
            second.LockTable(QStringLiteral("Way"));
            // The other connection holds the whole table, and that must also refuse a lock on the
            // single record 1.
            fx.Db.LockRecord(&editor, QStringLiteral("Way"), QStringLiteral("1"));
        } else if (what == QLatin1String("tablelocked")) {
            second.Open(fx.Dir.path());
            second.LockTable(QStringLiteral("Way"));
            fx.Db.LockTable(QStringLiteral("Way"));
        } else if (what == QLatin1String("twice")) {
            fx.Db.LockRecord(&editor, QStringLiteral("Way"), QStringLiteral("1"));
            // Both requests come through one database, so this is a clash between two editors of
            // the same program and must not be reported as another user's lock.
            fx.Db.LockRecord(&otherEditor, QStringLiteral("Way"), QStringLiteral("1"));
        } else if (what == QLatin1String("movemissing")) {
            dest.SetTableName(QStringLiteral("Nope"));
            move.Execute();
        } else if (what == QLatin1String("movecolumn")) {
            // A mapping reads destination=source, and a bare name serves for both. "Nope=Way_Name"
            // therefore asks for a column Nope in Way.
            move.Mappings = QStringList{QStringLiteral("Way_No"), QStringLiteral("Nope=Way_Name")};
            move.Execute();
        } else if (what == QLatin1String("movekey")) {
            move.Mode = batUpdate;
            // An update finds its rows by the key, so leaving Way_No out of the mappings has to be
            // refused even though the table has that column.
            move.Mappings = QStringList{QStringLiteral("Way_Name")};
            move.Execute();
        }
    };
    try {
        provoke();
        QFAIL("no error");
    } catch (const EDatabaseError &e) {
        QCOMPARE(int(e.Kind()), kind);
        const QString message = e.Message();
        // Only the first line has to be free of Latin letters. Lines after it may carry column
        // names, paths and the table.
        QVERIFY2(Russian(message.section(u'\n', 0, 0)), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("Table: ")), qPrintable(message));
        QCOMPARE(e.TableName(), table);
        // The table comes last in the message, on a line of its own, so the check is on the ending
        // and not merely on the name occurring somewhere.
        if (!table.isEmpty())
            QVERIFY2(message.endsWith(S("\nТаблица: ") + table), qPrintable(message));
        if (!detail.isEmpty())
            QVERIFY2(message.contains(detail), qPrintable(message));
        // An SQL error keeps the engine's own words in SqliteMessage, while the message for the
        // user holds them as SqliteMessageText renders them.
        if (e.Kind() == TDbErrorKind::SqlError) {
            QVERIFY(!e.SqliteMessage().isEmpty());
            QVERIFY2(message.contains(SqliteMessageText(e.SqliteMessage())), qPrintable(message));
        }
    }
}

void TestDbErrors::readOnlyDatabase_data()
{
    QTest::addColumn<QString>("what");
    // The file itself stays writable in this row. SQLite still cannot write, because it has to
    // create its journal beside the database.
    QTest::newRow("read-only folder") << S("folder");
    QTest::newRow("read-only file") << S("file");
    QTest::newRow("new file in a read-only folder") << S("create");
}

// The database is built while everything is writable, then the permissions are taken away and it
// is opened again. An existing file must open for reading and refuse writes; a new one must fail
// without leaving a file behind.
void TestDbErrors::readOnlyDatabase()
{
    QFETCH(QString, what);
    if (::geteuid() == 0)
        QSKIP("root writes whatever the permissions say");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(folder);
    {
        // The block ends the builder before the permissions change, so db below is the one that
        // meets them. The true in Open lets it create the missing file.
        TDatabase builder(QStringLiteral("Builder"), QStringLiteral("velmarod.sqlite"));
        builder.Open(folder, true);
        builder.ExecScript(QStringLiteral("CREATE TABLE Way (Way_No INTEGER PRIMARY KEY, Way_Name VARCHAR(20));"
                                          "INSERT INTO Way VALUES (1, 'Обход');"));
    }
    const QString file = QDir(folder).filePath(QStringLiteral("velmarod.sqlite"));
    const bool onFile = what == QLatin1String("file");
    // Must come after dir: locals are destroyed in reverse order, so the permissions are back
    // before the temporary folder is removed. The guard holds 0644 for the file or 0755 for the
    // folder.
    TModeGuard guard{onFile ? file : folder, onFile ? mode_t(0644) : mode_t(0755)};
    // 0555 keeps the execute bit, without which the folder could not be entered and even reading
    // would fail.
    ChangeMode(guard.Path, onFile ? 0444 : 0555);
    TDatabase db(Alias,
                 what == QLatin1String("create") ? QStringLiteral("new.sqlite") : QStringLiteral("velmarod.sqlite"));
    if (what == QLatin1String("create")) {
        QCOMPARE(KindOf([&] { db.Open(folder, true); }), TDbErrorKind::ReadOnlyDatabase);
        QVERIFY(!db.Connected());
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("new.sqlite"))));
        return;
    }
    db.Open(folder);
    QVERIFY(db.ReadOnly());
    QCOMPARE(db.SelectValue(QStringLiteral("SELECT Way_Name FROM Way")).toString(), S("Обход"));
    // A write through a dataset, as the forms make it, says why it is refused.
    TTable ways;
    ways.SetDatabaseName(Alias);
    ways.SetTableName(QStringLiteral("Way"));
    ways.Open();
    // Edit is expected to succeed on a read-only file; the refusal comes at Post, where the row is
    // written.
    ways.Edit();
    ways.FieldByName(QStringLiteral("Way_Name"))->SetAsString(S("Новая"));
    try {
        ways.Post();
        QFAIL("the write was taken");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Kind(), TDbErrorKind::ReadOnlyDatabase);
        QVERIFY2(e.Message().startsWith(DbErrorText(TDbErrorKind::ReadOnlyDatabase)), qPrintable(e.Message()));
    }
    // Ends the edit that the refused Post leaves behind, before the plain statement is tried.
    ways.Cancel();
    QCOMPARE(KindOf([&] { db.ExecSQL(QStringLiteral("DELETE FROM Way")); }), TDbErrorKind::ReadOnlyDatabase);
    QCOMPARE(db.SelectValue(QStringLiteral("SELECT Way_Name FROM Way")).toString(), S("Обход"));
    db.Close();
    // Read-only belongs to the open connection, not to the object, so closing must clear it.
    QVERIFY(!db.ReadOnly());
}

// The failure column is the SQLite result code that the test disk is told to return.
void TestDbErrors::fileFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("full disk on a write")
        << S("write") << SQLITE_FULL << int(TDbErrorKind::DiskFull) << S("На диске нет места: изменения не записаны");
    QTest::newRow("full disk at the commit")
        << S("commit") << SQLITE_FULL << int(TDbErrorKind::DiskFull) << S("На диске нет места: изменения не записаны");
    QTest::newRow("full disk in a dataset's post")
        << S("post") << SQLITE_FULL << int(TDbErrorKind::DiskFull) << S("На диске нет места: изменения не записаны");
    QTest::newRow("disk error on a write") << S("write") << SQLITE_IOERR_WRITE << int(TDbErrorKind::DiskError)
                                           << S("Ошибка чтения или записи на диске: изменения не записаны");
    // SQLITE_OK because nothing is injected here: the error comes from bytes really overwritten in
    // the file.
    QTest::newRow("damaged file") << S("damaged") << SQLITE_OK << int(TDbErrorKind::NotADatabase)
                                  << S("Файл базы данных поврежден: изменения не записаны");
}

// A write the disk refuses, or a damaged file, is said in Russian with what happened, and nothing of it stays.
void TestDbErrors::fileFailures()
{
    QFETCH(QString, what);
    QFETCH(int, failure);
    QFETCH(int, kind);
    QFETCH(QString, says);
    // Declared before the fixture, so it is in place when the database opens and is still there
    // when the database goes.
    TFullDisk disk;
    TFixture fx;
    // Folds the names into one string in sorted order, so a single comparison shows whether any
    // row changed.
    const QString ways =
        QStringLiteral("SELECT group_concat(Way_Name, '|') FROM (SELECT Way_Name FROM Way ORDER BY 1)");
    QString before = fx.Db.SelectValue(ways).toString();
    TTable table;
    table.SetDatabaseName(Alias);
    table.SetTableName(QStringLiteral("Way"));
    if (what == QLatin1String("damaged")) {
        // Pages of a table of its own, overwritten past the first page: the schema reads, the table does not.
        fx.Db.ExecScript(QStringLiteral("CREATE TABLE Big (B TEXT);"
                                        "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 400)"
                                        " INSERT INTO Big SELECT printf('%0500d', I) FROM N;"));
        // Closed before the bytes are changed and opened again after, so that SQLite reads the
        // damaged pages and not copies in its cache.
        fx.Db.Close();
        QFile file(fx.Dir.filePath(QStringLiteral("velmarod.sqlite")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // Starts at byte 12288, so the first three pages stay whole, and steps by 4096, SQLite's
        // default page size, to hit the start of each page after them.
        for (qint64 at = 4096 * 3; at < size; at += 4096) {
            file.seek(at);
            // The header of a b-tree page is at its start, and 0xff is no valid page type, so
            // SQLite reports corruption as soon as it reads such a page.
            file.write(QByteArray(64, '\xff'));
        }
        file.close();
        fx.Db.Open(fx.Dir.path());
        before = fx.Db.SelectValue(ways).toString();
    } else if (what == QLatin1String("post")) {
        // Opened before the failure is armed, so that only Post can meet it.
        table.Open();
    }
    try {
        if (what == QLatin1String("write")) {
            disk.SetFailure(failure);
            fx.Db.ExecSQL(QStringLiteral("UPDATE Way SET Way_Name = Way_Name || '!'"));
        } else if (what == QLatin1String("commit")) {
            TTransaction transaction(&fx.Db);
            fx.Db.ExecSQL(QStringLiteral("UPDATE Way SET Way_Name = Way_Name || '!'"));
            // Armed after the update has gone through, so the error has to come from the commit.
            // The transaction object is then destroyed on the way to the handler, with its work
            // not committed.
            disk.SetFailure(failure);
            transaction.Commit();
        } else if (what == QLatin1String("post")) {
            table.Edit();
            table.FieldByName(QStringLiteral("Way_Name"))->SetAsString(S("Новая"));
            disk.SetFailure(failure);
            table.Post();
        } else if (what == QLatin1String("damaged")) {
            fx.Db.ExecSQL(QStringLiteral("UPDATE Big SET B = 'x'"));
        }
        QFAIL("no error");
    } catch (const EDatabaseError &e) {
        QCOMPARE(int(e.Kind()), kind);
        const QString message = e.Message();
        QVERIFY2(message.startsWith(says), qPrintable(message));
        QVERIFY2(Russian(message.section(u'\n', 0, 0)), qPrintable(message));
        // The engine's English text must not leak into the message. As every string contains the
        // empty one, this also fails if SqliteMessage is empty.
        QVERIFY2(!message.contains(e.SqliteMessage()), qPrintable(message));
    }
    if (table.Active() && table.Editing())
        table.Cancel();
    // Lifted before the checks below, since the last of them writes.
    disk.SetFull(false);
    // The transaction went back: the connection takes the next one, and the rows are those of before.
    QVERIFY(!fx.Db.InTransaction());
    // Asks SQLite as well as the wrapper. After a full disk or an I/O error SQLite may roll back
    // by itself, so the two could disagree. Nonzero means that no transaction is open.
    QVERIFY(sqlite3_get_autocommit(fx.Db.Handle()));
    QCOMPARE(fx.Db.SelectValue(ways).toString(), before);
    // Sets the name to itself: it proves that a write works again and counts one row, with the
    // data left as it was.
    QCOMPARE(fx.Db.ExecSQL(QStringLiteral("UPDATE Way SET Way_Name = Way_Name WHERE Way_No = 1")), 1);
}

// A null "says" means that the engine's text is expected word for word; the test tells it by
// isNull.
void TestDbErrors::engineMessagesInRussian_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("says");
    QTest::newRow("syntax error") << S("SELECT Way_No, FROM Way") << S("Синтаксическая ошибка рядом с \"FROM\"");
    QTest::newRow("no such column") << S("SELECT Way_Nam FROM Way") << S("Нет такого столбца: Way_Nam");
    QTest::newRow("no such table") << S("SELECT * FROM Wya") << S("Нет такой таблицы: Wya");
    // readfile belongs to the sqlite3 command-line shell, not to the library, so the function is
    // unknown here.
    QTest::newRow("no such function") << S("SELECT readfile('x')") << S("Нет такой функции: readfile");
    QTest::newRow("wrong number of arguments")
        << S("SELECT substr() FROM Way") << S("Неверное число аргументов функции substr()");
    QTest::newRow("ambiguous column") << S("SELECT Way_No FROM Way, Way AS W")
                                      << S("Столбец Way_No есть в нескольких таблицах: укажите таблицу");
    QTest::newRow("unknown column of an insert")
        << S("INSERT INTO Way (Way_Nam) VALUES (1)") << S("В таблице Way нет столбца Way_Nam");
    QTest::newRow("compound of other widths")
        << S("SELECT 1 UNION SELECT 1, 2") << S("Запросы слева и справа от UNION выбирают разное число столбцов");
    QTest::newRow("incomplete statement") << S("SELECT * FROM") << S("Оператор SQL не закончен");
    QTest::newRow("a rare text stays as it is") << S("SELECT 1 ORDER BY 5") << QString();
}

// SQLite's common words about a refused statement are Russian, the name it quotes kept as it stands.
void TestDbErrors::engineMessagesInRussian()
{
    QFETCH(QString, sql);
    QFETCH(QString, says);
    TFixture fx;
    // These statements fail while SQLite compiles them, so even the INSERT never runs.
    try {
        fx.Db.ExecSQL(sql);
        QFAIL("no error");
    } catch (const EDatabaseError &e) {
        QCOMPARE(e.Kind(), TDbErrorKind::SqlError);
        QCOMPARE(e.Message(), DbErrorText(TDbErrorKind::SqlError) + u'\n' + SqliteMessageText(e.SqliteMessage()));
        // Everything after the first line break, that is, the message without the general heading
        // for SQL errors.
        QCOMPARE(e.Message().section(u'\n', 1), says.isNull() ? e.SqliteMessage() : says);
    }
}

// With everyLock false SQLite's own locks go on working. atOpen says whether the failure starts
// before the copy opens or after. The last two columns are the kinds expected from an edit and
// from a table lock.
void TestDbErrors::failingLocks_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("everyLock");
    QTest::addColumn<bool>("atOpen");
    QTest::addColumn<int>("editKind");
    QTest::addColumn<int>("tableKind");
    const int readOnly = int(TDbErrorKind::ReadOnlyDatabase);
    const int failed = int(TDbErrorKind::LockFailed);
    QTest::newRow("no locks on the mount (ENOLCK), at the open") << ENOLCK << false << true << readOnly << readOnly;
    QTest::newRow("lock calls refused (EINVAL), at the open") << EINVAL << false << true << readOnly << readOnly;
    QTest::newRow("no locks any more (ENOLCK), at an edit") << ENOLCK << false << false << failed << failed;
    // EAGAIN is what fcntl gives when someone else holds the lock, so the copy must open writable
    // and report the record or the table as taken.
    QTest::newRow("a conflict (EAGAIN) is another user")
        << EAGAIN << false << true << int(TDbErrorKind::RecordLocked) << int(TDbErrorKind::FileLocked);
    // SQLite's locks fail too: it answers "busy" or an I/O error before it reads anything.
    QTest::newRow("no locks for SQLite either (ENOLCK)") << ENOLCK << true << true << failed << 0;
    QTest::newRow("lock calls of SQLite refused too (EINVAL)") << EINVAL << true << true << failed << 0;
}

// Only a conflict is another user. A copy whose locks fail at the open opens read only, saying why, or, where
// SQLite cannot read the file for it, is not opened, saying why; one whose locks fail later refuses the edit
// saying that the locks do not work.
void TestDbErrors::failingLocks()
{
    QFETCH(int, error);
    QFETCH(bool, everyLock);
    QFETCH(bool, atOpen);
    QFETCH(int, editKind);
    QFETCH(int, tableKind);
    TFixture fx;
    const QString folder = fx.Dir.path();
    // Optional so that the failure can begin before or after the open and be ended by reset in the
    // middle of the test.
    std::optional<TFailingLocks> failing;
    // A second database on the fixture's file. The fixture's own connection was opened before any
    // failure and later reads what the file really holds.
    TDatabase copy(S("Copy"), S("velmarod.sqlite"));
    if (atOpen)
        failing.emplace(folder, error, everyLock);
    if (everyLock) {
        QString message;
        try {
            copy.Open(folder);
            QFAIL("the database opened");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Kind(), TDbErrorKind::LockFailed);
            message = e.Message();
        }
        QVERIFY2(message.startsWith(S("Базу данных нельзя открыть: блокировки не работают в файловой системе папки "
                                      "\"%1\" (код ошибки %2).")
                                        .arg(QDir(folder).absolutePath())
                                        .arg(error)),
                 qPrintable(message));
        QVERIFY(!copy.Connected());
        // With the locks back, the same object must open normally and be writable, so the failed
        // attempt may leave nothing behind in it.
        failing.reset();
        copy.Open(folder);
        QVERIFY(!copy.ReadOnly());
        return;
    }
    copy.Open(folder);
    if (!atOpen)
        failing.emplace(folder, error);
    const bool readOnly = editKind == int(TDbErrorKind::ReadOnlyDatabase);
    QCOMPARE(copy.ReadOnly(), readOnly);
    if (readOnly) {
        const QString reason = copy.ReadOnlyReason();
        QVERIFY2(reason.startsWith(S("База данных открыта только для чтения: блокировки записей не работают в "
                                     "файловой системе папки \"%1\" (код ошибки %2)")
                                       .arg(QDir(folder).absolutePath())
                                       .arg(error)),
                 qPrintable(reason));
        // A plain write is refused with the same reason, not as a read-only file.
        try {
            copy.ExecSQL(S("INSERT INTO Way (Way_Name) VALUES ('Другая')"));
            QFAIL("the insert was written");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Kind(), TDbErrorKind::ReadOnlyDatabase);
            // First lines are compared because the message may carry further lines after the
            // reason.
            QCOMPARE(e.Message().section(u'\n', 0, 0), reason.section(u'\n', 0, 0));
        }
    } else {
        QVERIFY(copy.ReadOnlyReason().isEmpty());
    }

    TTable ways;
    ways.SetDatabaseName(copy.AliasName());
    ways.SetTableName(QStringLiteral("Way"));
    ways.Open();
    QString message;
    try {
        // Edit takes the record lock, so the refusal comes here and not at Post, unlike the
        // read-only file tested above.
        ways.Edit();
        QFAIL("the edit started");
    } catch (const EDatabaseError &e) {
        QCOMPARE(int(e.Kind()), editKind);
        message = e.Message();
    }
    // A refused edit must leave the table browsing, or the Edit further down would start from the
    // wrong state.
    QCOMPARE(ways.State(), dsBrowse);
    if (readOnly)
        QVERIFY2(message.startsWith(copy.ReadOnlyReason()), qPrintable(message));
    if (editKind == int(TDbErrorKind::LockFailed))
        QVERIFY2(message.startsWith(DbErrorText(TDbErrorKind::LockFailed))
                     && message.contains(S("(код ошибки %1)").arg(error)),
                 qPrintable(message));
    // The table lock of a deletion, waited for only while another user holds it.
    QCOMPARE(int(KindOf([&] { LockTableWaiting(&copy, QStringLiteral("Way"), 0); })), tableKind);
    // A lock that could not be taken must not stay noted as held.
    QVERIFY(!copy.TableLocked(QStringLiteral("Way")));
    if (readOnly)
        QCOMPARE(KindOf([&] { copy.ExecSQL(S("UPDATE Way SET Way_Name = 'Другая' WHERE Way_No = 2")); }),
                 TDbErrorKind::ReadOnlyDatabase);

    failing.reset();
    // A copy that opened read only stays so until it is opened again. One that opened writable
    // must edit without reopening as soon as the locks work.
    if (!readOnly) {
        ways.Edit();
        ways.FieldByName(QStringLiteral("Way_Name"))->SetAsString(S("Новая"));
        ways.Post();
    }
    // Counted through the fixture's connection, so it reflects the file. Both names remain if
    // nothing was written, giving 2; the edit renames one of them to "Новая", giving 1.
    QCOMPARE(fx.Db.SelectValue(S("SELECT COUNT(*) FROM Way WHERE Way_Name IN ('Москва - Рига', 'Обход')")).toInt(),
             readOnly ? 2 : 1);
}

// The old X_Text is NOT NULL and has no counterpart in the source, so a copy that kept the old
// table and merely inserted into it would fail. In the overlapping row the shared Brd_No makes
// such a mistake harder to notice.
void TestDbErrors::batchCopyReplaces_data()
{
    QTest::addColumn<QString>("oldTable");
    QTest::addColumn<bool>("destinationOpen");
    QTest::newRow("absent") << QString() << false;
    QTest::newRow("other columns") << S("X_No INTEGER PRIMARY KEY, X_Text TEXT NOT NULL") << false;
    QTest::newRow("other columns, the destination open") << S("X_No INTEGER PRIMARY KEY, X_Text TEXT NOT NULL") << true;
    QTest::newRow("overlapping columns") << S("Brd_No INTEGER PRIMARY KEY, X_Text TEXT NOT NULL") << false;
}

void TestDbErrors::batchCopyReplaces()
{
    QFETCH(QString, oldTable);
    QFETCH(bool, destinationOpen);
    TFixture fx;
    // The old row has the number 1, which the source below leaves out, so it would show among the
    // results if it survived.
    if (!oldTable.isEmpty())
        fx.Db.ExecScript(
            QStringLiteral("CREATE TEMP TABLE Temp (%1); INSERT INTO temp.Temp VALUES (1, 'старое');").arg(oldTable));
    TQuery source;
    source.SetDatabaseName(Alias);
    source.SQL() << QStringLiteral("SELECT Brd_No, Brd_Name, Brd_Km FROM Bridge WHERE Brd_No > 1 ORDER BY Brd_No");
    TTable dest;
    dest.SetDatabaseName(Alias);
    // The tilde marks a temporary table: what is copied to "~Temp" is read back from temp.Temp.
    dest.SetTableName(QStringLiteral("~Temp"));
    if (destinationOpen)
        dest.Open();
    TBatchMove move;
    move.Source = &source;
    move.Destination = &dest;
    move.Mode = batCopy;
    move.Execute();
    QCOMPARE(move.MovedCount(), 3);
    QVERIFY(!fx.Db.InTransaction());
    QCOMPARE(TempColumns(fx.Db), L({"Brd_No", "Brd_Name", "Brd_Km"}));
    QCOMPARE(TempRows(fx.Db), L({"2|Пески|20", "3|лесной|3", "4|Лесной|4"}));
    // The copy must leave the destination open or closed as it found it. When it was open on the
    // old columns, the checks after this one see whether its fields were rebuilt.
    QCOMPARE(dest.Active(), destinationOpen);
    if (!destinationOpen)
        dest.Open();
    QCOMPARE(dest.FieldCount(), 3);
    QCOMPARE(dest.FieldByName(QStringLiteral("Brd_Name"))->DataType(), ftString);
    // The size of 10 and the float type below show that the new table is declared from the
    // source's fields and not just filled with untyped values.
    QCOMPARE(dest.FieldByName(QStringLiteral("Brd_Name"))->Size(), 10);
    QCOMPARE(dest.FieldByName(QStringLiteral("Brd_Km"))->DataType(), ftFloat);
    QCOMPARE(Column(dest, QStringLiteral("Brd_Name")), L({"Пески", "лесной", "Лесной"}));
}

void TestDbErrors::batchCopyFailureKeepsTable_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a source row that cannot be read") << S("row");
    QTest::newRow("a mapping to a missing source field") << S("mapping");
}

// Makes a copy fail over an existing temporary table and checks that its columns and both rows are
// still there. SQLite undoes CREATE and DROP TABLE on a rollback like other writes, so a
// transaction around the whole copy can give the old table back.
void TestDbErrors::batchCopyFailureKeepsTable()
{
    QFETCH(QString, what);
    TFixture fx;
    fx.Db.ExecScript(QStringLiteral("CREATE TEMP TABLE Temp (X_No INTEGER PRIMARY KEY, X_Text TEXT NOT NULL);"
                                    "INSERT INTO temp.Temp VALUES (1, 'старое'), (2, 'другое');"));
    TQuery source;
    source.SetDatabaseName(Alias);
    source.SQL() << QStringLiteral("SELECT Brd_No, Brd_Name FROM Bridge ORDER BY Brd_No");
    TBatchMove move;
    if (what == QLatin1String("row")) {
        // Rows 1 and 2 are written before row 3 fails.
        source.AddField(std::make_unique<TIntegerField>(QStringLiteral("Brd_No")));
        source.AddField(std::make_unique<TFailingField>(QStringLiteral("Brd_Name"), 10));
    } else {
        // X_No has a proper source, X_Text asks for a field that the query does not select.
        move.Mappings = L({"X_No=Brd_No", "X_Text=Brd_Nope"});
    }
    TTable dest;
    dest.SetDatabaseName(Alias);
    dest.SetTableName(QStringLiteral("~Temp"));
    move.Source = &source;
    move.Destination = &dest;
    move.Mode = batCopy;
    // The kind of the error is left open; what matters is the state checked afterwards.
    QVERIFY(int(KindOf([&] { move.Execute(); })) >= 0);
    QVERIFY(!fx.Db.InTransaction());
    // The test never opened the source, so the move did, and it has to close it again on the
    // failing path too.
    QVERIFY(!source.Active());
    QCOMPARE(TempColumns(fx.Db), L({"X_No", "X_Text"}));
    QCOMPARE(TempRows(fx.Db), L({"1|старое", "2|другое"}));
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file, and it must follow the class.
QTEST_GUILESS_MAIN(TestDbErrors)
#include "test_db_errors.moc"
