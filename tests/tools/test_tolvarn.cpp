/*
 * Runs the program that makes an empty working database, and the database builder, as child
 * processes, then looks into the resulting files through SQLite directly. The creating program
 * gets no arguments and puts its database in its working folder, so the tests run it in a
 * temporary folder and check that folder's entries too. The tables expected are read from the
 * schema scripts, and the databases already built are held against the same scripts.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// A run that did not start, crashed or timed out keeps -1 and no error text, so a test can tell it
// from an exit code of the program.
struct TRun
{
    int ExitCode = -1;
    QString Errors;
};

TRun RunTool(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList FolderEntries(const QString &folder)
{
    // Hidden entries are listed so that a leftover work file shows up, and System because Qt
    // leaves out links to missing files without it.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The table names the schema scripts of a folder create.
QStringList SchemaTables(const QString &folder)
{
    // The first group takes a quoted name, the second a bare one: "$TABLES" in quotes gives
    // $TABLES, Bridge gives Bridge. The name has to follow TABLE directly.
    static const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s+(?:\"([^\"]+)\"|(\\w+))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    const QDir dir(folder);
    for (const QString &file : dir.entryList({QStringLiteral("*.sql")}, QDir::Files)) {
        QFile script(dir.filePath(file));
        // One unreadable script empties the whole list, so that the comparison with a database's
        // tables fails instead of running on a part of them.
        if (!script.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(script.readAll());
        for (auto match = create.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            names.append(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
        }
    }
    // Sorted as TDb::Tables sorts, since the two lists are compared item by item. Duplicates stay
    // in, so a table created by two scripts shows as a difference.
    names.sort();
    return names;
}

// One SQLite connection for the life of the object, read-only unless other flags are given. The
// flags used here do not include creation, so a missing file leaves it closed and is not made by
// looking at it.
class TDb
{
public:
    explicit TDb(const QString &path, int flags = SQLITE_OPEN_READONLY)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed
            // all the same.
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        // With extended codes a repeated name reports SQLITE_CONSTRAINT_UNIQUE, which
        // namesAreUnique compares with; otherwise it would be the general SQLITE_CONSTRAINT.
        if (m_db)
            sqlite3_extended_result_codes(m_db, 1);
    }
    ~TDb() { sqlite3_close(m_db); }
    bool IsOpen() const { return m_db != nullptr; }

    // The first column of every row, as text; empty on an error (see LastCode).
    QStringList Column(const QByteArray &sql)
    {
        QStringList values;
        sqlite3_stmt *statement = nullptr;
        m_lastCode = sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr);
        if (m_lastCode != SQLITE_OK)
            return values;
        // A complete read ends with SQLITE_DONE, so that is the last code after success, not
        // SQLITE_OK. A NULL value comes out as an empty string.
        while ((m_lastCode = sqlite3_step(statement)) == SQLITE_ROW)
            values.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        sqlite3_finalize(statement);
        return values;
    }

    int Exec(const QByteArray &sql)
    {
        m_lastCode = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
        return m_lastCode;
    }

    int LastCode() const { return m_lastCode; }

    QStringList Tables()
    {
        // The underscore is escaped because LIKE takes a bare one for any character. This leaves
        // out SQLite's own tables, such as sqlite_sequence, which no script creates.
        QStringList names =
            Column("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        names.sort();
        return names;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_lastCode = SQLITE_OK;
};

const QString SchemaDir = QStringLiteral(VELMAROD_SCHEMA_DIR);
const QString DatabaseName = QStringLiteral("velmarod.sqlite");

// A failed check marks the running test as failed but returns from this helper alone; the calling
// test goes on.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestTolvarn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createsEveryTable();
    void takesTheWearLimitsOfItsYear();
    void refusesWhatIsThere_data();
    void refusesWhatIsThere();
    void namesAreUnique_data();
    void namesAreUnique();
    void builderReplacesOnlyOnSuccess();
    void builtDatabases_data();
    void builtDatabases();
};

void TestTolvarn::createsEveryTable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const TRun run = RunTool(QStringLiteral(TOLVARN_EXE), {}, dir.path());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Errors, QString());
    QCOMPARE(FolderEntries(dir.path()), QStringList{DatabaseName});

    TDb db(dir.filePath(DatabaseName));
    QVERIFY(db.IsOpen());
    const QStringList tables = db.Tables();
    QCOMPARE(tables, SchemaTables(SchemaDir + QStringLiteral("/working")));
    // The comparison above follows the scripts, so a table lost from both script and database
    // would pass it; these names are fixed here.
    for (const char *name : {"BuildAdd", "PassLoad", "Load", "Protocol", "RepPlan", "RPlanPrt", "DmgData", "DmgParam",
                             "DmgExtra", "DmgLock", "ParValue"})
        QVERIFY2(tables.contains(QLatin1String(name)), name);
    QCOMPARE(db.Column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
}

// The wear settings rows of the new database: the year it is made in is the current year and the last start and
// input year, the other limits the program's defaults; no other wear row.
void TestTolvarn::takesTheWearLimitsOfItsYear()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int before = QDate::currentDate().year();
    QCOMPARE(RunTool(QStringLiteral(TOLVARN_EXE), {}, dir.path()).ExitCode, 0);
    const int after = QDate::currentDate().year();

    TDb db(dir.filePath(DatabaseName));
    QVERIFY(db.IsOpen());
    // Each row becomes one text, number and value, which Column can return; a real value keeps its
    // fraction, so 1970 reads "1970.0".
    const QStringList rows = db.Column("SELECT DE_ValueNo || '=' || DE_Value FROM DmgExtra WHERE DE_Bridge = -1 AND "
                                       "DE_BldSup = -1 AND DE_Element = -1 ORDER BY DE_ValueNo");
    // The year can change while the program runs. With 2025 before and 2026 after, a first row
    // "1=2026.0" selects 2026 and any other 2025, and the remaining year rows must then agree with
    // that choice.
    const QString y = QString::number(rows.value(0) == QStringLiteral("1=%1.0").arg(after) ? after : before);
    QCOMPARE(rows, (QStringList{u"1="_qs + y + u".0"_qs, u"2=1970.0"_qs, u"3="_qs + y + u".0"_qs, u"4=1995.0"_qs,
                                u"5="_qs + y + u".0"_qs, u"6=0.0001"_qs, u"7=0.05"_qs, u"8=0.75"_qs, u"9=1.25"_qs}));
    // The nine settings rows were matched above, so a total of nine leaves no room for another.
    QCOMPARE(db.Column("SELECT COUNT(*) FROM DmgExtra"), QStringList{QStringLiteral("9")});
    for (const char *table : {"DmgData", "DmgParam", "DmgLock", "Bridge"})
        QCOMPARE(db.Column(QByteArray("SELECT COUNT(*) FROM ") + table), QStringList{QStringLiteral("0")});
}

void TestTolvarn::refusesWhatIsThere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a database made before") << QStringLiteral("database");
    QTest::newRow("a folder of that name") << QStringLiteral("folder");
    QTest::newRow("a dangling link of that name") << QStringLiteral("link");
}

void TestTolvarn::refusesWhatIsThere()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(DatabaseName);
    if (kind == QLatin1String("database")) {
        QCOMPARE(RunTool(QStringLiteral(TOLVARN_EXE), {}, dir.path()).ExitCode, 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(DatabaseName));
    } else {
        // A check for existence that follows links finds nothing here. Were the database written
        // through the link, "nowhere" would appear as a second entry in the folder.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), target));
    }
    // Empty for the folder and the link, before and after alike; for those two the type checks
    // below show that the entry was left as it was.
    const QByteArray before = ReadFile(target);

    const TRun run = RunTool(QStringLiteral(TOLVARN_EXE), {}, dir.path());
    // Above 0, so that the -1 of a crashed or hung run does not count as a refusal.
    QVERIFY(run.ExitCode > 0);
    QVERIFY2(run.Errors.contains(QStringLiteral("база данных уже существует в этой папке")), qPrintable(run.Errors));
    QCOMPARE(FolderEntries(dir.path()), QStringList{DatabaseName});
    const QFileInfo after(target);
    QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
    QCOMPARE(after.isSymLink(), kind == QLatin1String("link"));
    QCOMPARE(ReadFile(target), before);
}

void TestTolvarn::namesAreUnique_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QByteArray>("insert");
    QTest::newRow("load-passage calculations")
        << QString() << QByteArray("INSERT INTO PassLoad (Pld_Name) VALUES ('A')");
    QTest::newRow("repair plans") << QString() << QByteArray("INSERT INTO RepPlan (RP_Name) VALUES ('A')");
    // A NULL number cannot clash with the first row's, so the refusal of the second insert has to
    // come from the name.
    QTest::newRow("user reports") << QStringLiteral(VELMAROD_SYSTEM_DB)
                                  << QByteArray("INSERT INTO Report (Rpt_No, Rpt_Name) VALUES (NULL, 'A')");
}

void TestTolvarn::namesAreUnique()
{
    QFETCH(QString, database);
    QFETCH(QByteArray, insert);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(DatabaseName);
    // An empty path asks for a database freshly made by the program; otherwise a copy is used, so
    // that the inserted row stays out of the built database.
    if (database.isEmpty())
        QCOMPARE(RunTool(QStringLiteral(TOLVARN_EXE), {}, dir.path()).ExitCode, 0);
    else
        QVERIFY(QFile::copy(database, path));

    TDb db(path, SQLITE_OPEN_READWRITE);
    QVERIFY(db.IsOpen());
    QCOMPARE(db.Exec(insert), SQLITE_OK);
    QCOMPARE(db.Exec(insert), SQLITE_CONSTRAINT_UNIQUE);
}

void TestTolvarn::builderReplacesOnlyOnSuccess()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("schema/system")));
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("system")));
    WriteFile(data.filePath(QStringLiteral("schema/system/10_a.sql")), "CREATE TABLE A (X INTEGER);\n");
    const QString seed = data.filePath(QStringLiteral("system/10_rows.sql"));
    WriteFile(seed, "INSERT INTO A VALUES (1);\n-- the next one fails\nINSERT INTO Missing VALUES (2);\n");

    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString output = out.filePath(QStringLiteral("system.sqlite"));
    // Plain text and not a database, so finding it unchanged proves that the failed build did not
    // touch the output.
    WriteFile(output, "the previous build");
    const QStringList arguments{QStringLiteral("--data"), data.path(), QStringLiteral("system"), output};

    TRun run = RunTool(QStringLiteral(DBBUILD_EXE), arguments, out.path());
    QCOMPARE(run.ExitCode, 3);
    QVERIFY2(run.Errors.contains(QStringLiteral("10_rows.sql, строка 3: no such table: Missing")),
             qPrintable(run.Errors));
    QCOMPARE(ReadFile(output), QByteArray("the previous build"));
    QCOMPARE(FolderEntries(out.path()), QStringList{QStringLiteral("system.sqlite")});

    WriteFile(seed, "INSERT INTO A VALUES (1);\n");
    run = RunTool(QStringLiteral(DBBUILD_EXE), arguments, out.path());
    QCOMPARE(run.ExitCode, 0);
    // The successful build replaces the file under the same name and leaves no work file beside
    // it.
    QCOMPARE(FolderEntries(out.path()), QStringList{QStringLiteral("system.sqlite")});
    TDb db(output);
    QCOMPARE(db.Column("SELECT X FROM A"), QStringList{QStringLiteral("1")});
}

void TestTolvarn::builtDatabases_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QByteArray>("probe");
    QTest::newRow("system database") << QStringLiteral(VELMAROD_SYSTEM_DB) << QStringLiteral("system")
                                     << QByteArray("SELECT COUNT(*) FROM \"$TABLES\", \"$FIELDS\"");
    QTest::newRow("demonstration database")
        << QStringLiteral(VELMAROD_DEMO_DB) << QStringLiteral("working") << QByteArray("SELECT COUNT(*) FROM BrdLItem");
}

void TestTolvarn::builtDatabases()
{
    QFETCH(QString, path);
    QFETCH(QString, schema);
    QFETCH(QByteArray, probe);
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    TDb db(path);
    QVERIFY(db.IsOpen());
    QCOMPARE(db.Tables(), SchemaTables(SchemaDir + u'/' + schema));
    // COUNT gives one row even for empty tables, while a missing table makes the statement fail
    // and the list empty. One value therefore means that the tables named can be read.
    QCOMPARE(db.Column(probe).size(), 1);
}

QTEST_GUILESS_MAIN(TestTolvarn)
#include "test_tolvarn.moc"
