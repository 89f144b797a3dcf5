// The database builder's demonstration database in a folder of the test's own: its pictures land beside
// the database and the rows name them relative to its folder, however long the folder's own path. Its scale
// database of a bridge count given on the command line has the shape of the benchmarks' 50 000 one.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

struct TRun
{
    int ExitCode = -1;
    QString Errors;
};

TRun RunBuilder(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(DBBUILD_EXE), arguments);
    TRun run;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The picture paths of the database's "G" rows.
QStringList PictureSources(const QString &path)
{
    QStringList sources;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Obj_Source FROM BrdObj WHERE Obj_TypeID = 'G' ORDER BY Obj_No", -1,
                               &statement, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                sources << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return sources;
}

// The first column of the first row of `sql`, or -1.
qint64 Value(const QString &path, const char *sql)
{
    qint64 value = -1;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

} // namespace

class TestDbbuildDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picturesBesideTheDatabase_data();
    void picturesBesideTheDatabase();
    void scaleOfAnyBridgeCount_data();
    void scaleOfAnyBridgeCount();
    void wrongBridgeCountRefused_data();
    void wrongBridgeCountRefused();
};

void TestDbbuildDemo::picturesBesideTheDatabase_data()
{
    QTest::addColumn<int>("folderNameSize");
    QTest::newRow("short folder") << 4;
    // The temporary folder in front and "/Pictures/b001_facade.png" behind: beyond the column's 128
    // characters as a whole path, which the rows do not store.
    QTest::newRow("long folder") << 110;
}

void TestDbbuildDemo::picturesBesideTheDatabase()
{
    QFETCH(int, folderNameSize);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString folder = out.filePath(QString(folderNameSize, u'd'));
    const QString database = folder + QStringLiteral("/velmarod.sqlite");
    const TRun run =
        RunBuilder({QStringLiteral("--data"), QStringLiteral(VELMAROD_DATA_DIR), QStringLiteral("demo"), database});

    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(FolderEntries(folder), (QStringList{QStringLiteral("DATABASE.ID"), QStringLiteral("Pictures"),
                                                 QStringLiteral("velmarod.sqlite")}));
    const QStringList sources = PictureSources(database);
    QVERIFY(!sources.isEmpty());
    const QString pictures = QFileInfo(folder).absoluteFilePath() + QStringLiteral("/Pictures");
    QStringList expectedFiles;
    for (const QString &source : sources) {
        // Relative to the database's folder, so that a copy of the folder names its own pictures.
        QVERIFY2(QFileInfo(source).isRelative(), qPrintable(source));
        QCOMPARE(QFileInfo(QDir(folder).filePath(source)).absolutePath(), pictures);
        expectedFiles << QFileInfo(source).fileName();
    }
    expectedFiles.sort();
    // Every file drawn is named by a row, and no name by two.
    QCOMPARE(FolderEntries(pictures), expectedFiles);
}

void TestDbbuildDemo::scaleOfAnyBridgeCount_data()
{
    QTest::addColumn<int>("bridges");
    QTest::addColumn<int>("roads");
    // The demonstration's 6 roads and one more, or a road per 500 bridges when that is more.
    QTest::newRow("1 000") << 1000 << 7;
    QTest::newRow("4 000") << 4000 << 8;
}

void TestDbbuildDemo::scaleOfAnyBridgeCount()
{
    QFETCH(int, bridges);
    QFETCH(int, roads);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString database = out.filePath(QStringLiteral("Scale/velmarod.sqlite"));
    const TRun run = RunBuilder({QStringLiteral("--data"), QStringLiteral(VELMAROD_DATA_DIR), QStringLiteral("scale"),
                                 QStringLiteral("--bridges"), QString::number(bridges), database});

    QVERIFY2(run.ExitCode == 0, qPrintable(run.Errors));
    QCOMPARE(Value(database, "SELECT COUNT(*) FROM Bridge"), qint64(bridges));
    QCOMPARE(Value(database, "SELECT COUNT(*) FROM Way"), qint64(roads));
    // A fifth of them on the one large road.
    QCOMPARE(Value(database, "SELECT COUNT(*) FROM Bridge JOIN Way ON Way_No = Brd_WayNo WHERE Way_Code = 'М-50'"),
             qint64(bridges / 5));
    // Every bridge whole: its general data and state, and the copies of bridges with wear rows have them too.
    QCOMPARE(Value(database, "SELECT COUNT(*) FROM Bridge WHERE Brd_No NOT IN (SELECT Cm_Bridge FROM Common) OR "
                             "Brd_No NOT IN (SELECT St_Bridge FROM State)"),
             qint64(0));
    QVERIFY(Value(database, "SELECT COUNT(DISTINCT DD_Bridge) FROM DmgData") > bridges / 66);
}

void TestDbbuildDemo::wrongBridgeCountRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("count missing") << QStringList{QStringLiteral("scale"), QStringLiteral("--bridges")};
    QTest::newRow("zero") << QStringList{QStringLiteral("scale"), QStringLiteral("--bridges"), QStringLiteral("0")};
    QTest::newRow("not a number") << QStringList{QStringLiteral("scale"), QStringLiteral("--bridges"),
                                                 QStringLiteral("много")};
    QTest::newRow("demonstration") << QStringList{QStringLiteral("demo"), QStringLiteral("--bridges"),
                                                  QStringLiteral("1000")};
}

void TestDbbuildDemo::wrongBridgeCountRefused()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString database = out.filePath(QStringLiteral("velmarod.sqlite"));
    const TRun run = RunBuilder(QStringList{QStringLiteral("--data"), QStringLiteral(VELMAROD_DATA_DIR)} + arguments
                                + QStringList{database});

    QCOMPARE(run.ExitCode, 2);
    QVERIFY(run.Errors.contains(QStringLiteral("--bridges N")));
    QVERIFY(!QFileInfo::exists(database));
}

QTEST_GUILESS_MAIN(TestDbbuildDemo)
#include "test_dbbuild_demo.moc"
