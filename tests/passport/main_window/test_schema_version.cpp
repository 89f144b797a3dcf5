#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "passport/database/form_create_database.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/main/working_schema.h"
#include "platform/db/database.h"
#include "platform/db/schema_version.h"
#include "platform/registry/registry.h"
#include "test_support.h"
#include "tools/common/new_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>

#include <unistd.h>

namespace {

const QString DatabaseFile = QStringLiteral("velmarod.sqlite");

// A look at a database file from a connection of its own, closed on return.
template<typename F>
auto Look(const QString &folder, F &&body)
{
    TDatabase db(QStringLiteral("Look"), DatabaseFile);
    db.Open(folder);
    return body(db);
}

int Stamp(const QString &folder)
{
    return Look(folder, [](TDatabase &db) { return SchemaVersion(db); });
}

void SetStamp(const QString &folder, int version)
{
    Look(folder,
         [version](TDatabase &db) { return db.ExecSQL(QStringLiteral("PRAGMA user_version = %1").arg(version)); });
}

// The bridges as numbers and names: what an upgrade must keep.
QStringList Bridges(const QString &folder)
{
    return Look(folder, [](TDatabase &db) {
        QStringList rows;
        for (const QVariantList &row : db.SelectRows(QStringLiteral("SELECT Brd_No, Brd_Title FROM Bridge ORDER BY 1")))
            rows << row.at(0).toString() + u' ' + row.at(1).toString();
        return rows;
    });
}

QByteArray FileHash(const QString &folder)
{
    QFile file(QDir(folder).filePath(DatabaseFile));
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// A made-up version two above the program's: a column added to the bridges, then filled from their numbers;
// the second step needs the first, so they must run in their order. `failing` makes the second fail after its write.
TSchemaVersions TwoSteps(bool failing)
{
    TSchemaVersions versions = WorkingSchemaVersions();
    const int current = versions.Current;
    versions.Current = current + 2;
    // Registered out of order on purpose.
    versions.Steps.append({current + 1, [failing](TDatabase &db) {
                               db.ExecSQL(QStringLiteral("UPDATE Bridge SET Brd_Trial = Brd_No + 1"));
                               if (failing)
                                   throw Exception(QStringLiteral("шаг не удался"));
                           }});
    versions.Steps.append({current, [](TDatabase &db) {
                               db.ExecSQL(QStringLiteral("ALTER TABLE Bridge ADD COLUMN Brd_Trial INTEGER"));
                           }});
    return versions;
}

} // namespace

// The version of a working database's tables: stamped where databases are made, checked and brought up where the
// program opens them, on copies of the demonstration database.
class TestSchemaVersion : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    QString m_demo;

    bool StartRun(TVelmarodRun &run)
    {
        if (!run.Start())
            return false;
        return QTest::qWaitFor([&] { return run.Main()->Tree->currentItem() != nullptr; }, 5000);
    }

private Q_SLOTS:
    void initTestCase() { RegisterVelmarodObjectForms(); }

    void init()
    {
        m_home = new QTemporaryDir;
        m_demo = MakeDemoHome(m_home->path());
        QVERIFY(!m_demo.isEmpty());
    }
    void cleanup()
    {
        ResetRegistryCache();
        delete m_home;
    }

    // Every database made from the working schema carries its version: the demonstration's, one of "Создать"
    // (tolvarn) and one made by the builders' routine as the tests' fixtures are.
    void madeDatabasesCarryTheStamp()
    {
        QVERIFY(WorkingSchemaVersion() > 0);
        // Every older version, the unstamped 0 included, has its step up.
        const TSchemaVersions versions = WorkingSchemaVersions();
        QCOMPARE(versions.Current, WorkingSchemaVersion());
        for (int version = 0; version < versions.Current; ++version)
            QVERIFY2(std::any_of(versions.Steps.cbegin(), versions.Steps.cend(),
                                 [version](const TSchemaStep &step) { return step.From == version; }),
                     qPrintable(QString::number(version)));
        QCOMPARE(Stamp(QStringLiteral(VELMAROD_DEMO_DIR)), WorkingSchemaVersion());

        const QString created = m_home->filePath(QStringLiteral("Created"));
        QCOMPARE(CreateWorkingDatabaseFolder(created, QStringLiteral(VELMAROD_TOLVARN), DatabaseFile, 30000).Result,
                 TCreateDatabaseResult::Created);
        QCOMPARE(Stamp(created), WorkingSchemaVersion());

        const QString fixture = m_home->filePath(QStringLiteral("Fixture"));
        QVERIFY(QDir().mkpath(fixture));
        QVERIFY(CreateDatabaseFile(QDir(fixture).filePath(DatabaseFile),
                                   ReadSqlFolder(QStringLiteral(VELMAROD_SCHEMA_DIR "/working")),
                                   TExistingTarget::Refuse));
        QCOMPARE(Stamp(fixture), WorkingSchemaVersion());

        // The benchmarks' database, when it was built.
        const QString scale = QStringLiteral(VELMAROD_SCALE_DIR);
        if (QFile::exists(QDir(scale).filePath(DatabaseFile)))
            QCOMPARE(Stamp(scale), WorkingSchemaVersion());
    }

    // A database of a newer or an unknown version is refused at the start and at "Открыть", with both versions
    // named; nothing is opened and the file is not touched.
    void newerOrUnknownVersionIsRefused_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("says");
        QTest::newRow("newer") << WorkingSchemaVersion() + 1 << QStringLiteral("новее");
        QTest::newRow("unknown") << -3 << QStringLiteral("Неизвестная");
    }
    void newerOrUnknownVersionIsRefused()
    {
        QFETCH(int, version);
        QFETCH(QString, says);
        SetStamp(m_demo, version);
        const QByteArray before = FileHash(m_demo);

        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        QVERIFY(!run.Main()->IsDatabaseOpen());
        QCOMPARE(answerer.Asked.size(), 1);
        const QString expected =
            QStringLiteral("База данных %1 не открыта.\n").arg(QDir(m_demo).filePath(DatabaseFile));
        const QString &asked = answerer.Asked.first();
        QVERIFY2(asked.startsWith(expected), qPrintable(asked));
        QVERIFY2(asked.contains(says), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("версия базы данных %1").arg(version), Qt::CaseInsensitive),
                 qPrintable(asked));
        QVERIFY2(asked.contains(QRegularExpression(QStringLiteral("верси(и|ей) %1\\b").arg(WorkingSchemaVersion()))),
                 qPrintable(asked));
        QVERIFY2(asked.endsWith(QStringLiteral("|Ошибка открытия базы данных|10")), qPrintable(asked));

        QVERIFY_THROWS_EXCEPTION(ESchemaVersion, run.Main()->OpenDatabase(false, m_demo));
        QVERIFY(!run.Main()->IsDatabaseOpen());
        QVERIFY(!ModuleDatabase()->DbVelmarod()->Connected());
        QCOMPARE(FileHash(m_demo), before);
        QCOMPARE(Stamp(m_demo), version);
    }

    // A database made before the stamp has today's tables: it opens without a word, is stamped and keeps its rows.
    // While another connection writes it, it opens unstamped, and the next opening stamps it.
    void unstampedDatabaseIsStamped_data()
    {
        QTest::addColumn<bool>("otherWriting");
        QTest::newRow("free") << false;
        QTest::newRow("another connection writing") << true;
    }
    void unstampedDatabaseIsStamped()
    {
        QFETCH(bool, otherWriting);
        SetStamp(m_demo, 0);
        const QStringList bridges = Bridges(m_demo);
        QVERIFY(!bridges.isEmpty());
        TDatabase other(QStringLiteral("Other"), DatabaseFile);
        other.Open(m_demo);
        if (otherWriting)
            other.StartTransaction();
        {
            TAnswerer answerer;
            TVelmarodRun run;
            QVERIFY(StartRun(run));
            QVERIFY(run.Main()->IsDatabaseOpen());
            QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
            QCOMPARE(SchemaVersion(*ModuleDatabase()->DbVelmarod()), otherWriting ? 0 : WorkingSchemaVersion());
            if (otherWriting) {
                other.Rollback();
                run.Main()->CloseDatabase(true);
                QVERIFY(run.Main()->OpenDatabase(false, m_demo));
            }
        }
        other.Close();
        QCOMPARE(Stamp(m_demo), WorkingSchemaVersion());
        QCOMPARE(Bridges(m_demo), bridges);
    }

    // Opening an older database runs its steps in their order with the new stamp, once; a step that fails leaves
    // the database as it was and unopened, and the message names both versions and the cause.
    void olderDatabaseIsBroughtUp_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("steps") << false;
        QTest::newRow("failing step") << true;
    }
    void olderDatabaseIsBroughtUp()
    {
        QFETCH(bool, failing);
        const QStringList bridges = Bridges(m_demo);
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        QVERIFY(main->IsDatabaseOpen());
        main->CloseDatabase(true);
        ModuleDatabase()->SetSchemaVersions(TwoSteps(failing));
        const int current = WorkingSchemaVersion();

        if (failing) {
            try {
                main->OpenDatabase(false, m_demo);
                QFAIL("the database opened");
            } catch (const ESchemaVersion &e) {
                const QString message = e.Message();
                QVERIFY2(message.contains(
                             QStringLiteral("с версии %1 до версии %2: шаг не удался").arg(current).arg(current + 2)),
                         qPrintable(message));
            }
            QVERIFY(!main->IsDatabaseOpen());
            QCOMPARE(Stamp(m_demo), current);
            QVERIFY(!Look(m_demo, [](TDatabase &db) {
                         return db.ColumnNames(QStringLiteral("Bridge"));
                     }).contains(QStringLiteral("Brd_Trial")));
        } else {
            QVERIFY(main->OpenDatabase(false, m_demo));
            QCOMPARE(SchemaVersion(*ModuleDatabase()->DbVelmarod()), current + 2);
            QCOMPARE(ModuleDatabase()->DbVelmarod()->SelectValue(
                         QStringLiteral("SELECT COUNT(*) FROM Bridge WHERE Brd_Trial IS NOT Brd_No + 1")),
                     QVariant(0));
            // Brought up once: a second opening runs no step (the column would be added twice).
            main->CloseDatabase(true);
            QVERIFY(main->OpenDatabase(false, m_demo));
            QCOMPARE(Stamp(m_demo), current + 2);
        }
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(Bridges(m_demo), bridges);
    }

    // A database that cannot be written is not changed: with only the stamp missing it opens read only as it is,
    // one that needs a step is refused naming both versions.
    void readOnlyOlderDatabase_data()
    {
        QTest::addColumn<bool>("needsStep");
        QTest::newRow("stamp only") << false;
        QTest::newRow("needs a step") << true;
    }
    void readOnlyOlderDatabase()
    {
        QFETCH(bool, needsStep);
        if (::geteuid() == 0)
            QSKIP("root writes whatever the permissions say");
        if (!needsStep)
            SetStamp(m_demo, 0);
        const int stamp = Stamp(m_demo);
        QFile folder(m_demo);
        const QFileDevice::Permissions permissions = folder.permissions();
        QVERIFY(folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        auto restore = qScopeGuard([&] { folder.setPermissions(permissions); });

        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        if (needsStep) {
            main->CloseDatabase(true);
            ModuleDatabase()->SetSchemaVersions(TwoSteps(false));
            try {
                main->OpenDatabase(false, m_demo);
                QFAIL("the database opened");
            } catch (const ESchemaVersion &e) {
                QVERIFY2(e.Message().contains(QStringLiteral("версии %1 нужно обновить до версии %2")
                                                  .arg(stamp)
                                                  .arg(WorkingSchemaVersion() + 2)),
                         qPrintable(e.Message()));
            }
            QVERIFY(!main->IsDatabaseOpen());
        } else {
            QVERIFY(main->IsDatabaseOpen());
            QVERIFY(ModuleDatabase()->DataReadOnly());
            QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        }
        restore.dismiss();
        folder.setPermissions(permissions);
        QCOMPARE(Stamp(m_demo), stamp);
    }
};

QTEST_MAIN(TestSchemaVersion)
#include "test_schema_version.moc"
