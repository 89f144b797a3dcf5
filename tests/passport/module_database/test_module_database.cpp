/*
 * Runs the database module against real SQLite files in a fresh temporary directory for each test.
 * The setup builds a system and a working database, leaves the form folder empty and points the
 * configuration at the folders, which must happen before a module is constructed because its
 * constructor connects from those settings. Tests then drive the module directly, through a
 * recording browser, or with table choosers and a modal runner that answer in the user's place.
 * Results are checked on the module's connection, on a second connection or on the files
 * themselves.
 */
#include "passport/main/module_database.h"

#include "framework/settings/config.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/ui/modal.h"
#include "platform/ui/wait_cursor.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

// Builds the file through a local connection, so the module under test later opens it on its own.
// The second argument to Open asks for a new file; openings of existing files leave it out.
void MakeDatabase(const QString &folder, const QString &fileName, const QString &script)
{
    QDir().mkpath(folder);
    TDatabase builder(QStringLiteral("Builder"), fileName);
    builder.Open(folder, true);
    builder.ExecScript(script);
}

// Counts the packing runs.
class TCountingModule : public TModuleDatabase
{
public:
    // Rises once per packing run, not per table: three chosen tables still give 1, a refused or
    // cancelled selection 0.
    int Vacuums = 0;

protected:
    void PackWorkingDatabase() override
    {
        // Counted before the inherited call, so a run that throws is counted too. The inherited
        // call still does the real packing, which packTables checks by the free pages.
        ++Vacuums;
        TModuleDatabase::PackWorkingDatabase();
    }
};

// Stands in for the window that owns the open database. It records the order of the calls and
// really closes and reopens the working connection, so packing meets the same connection states as
// with a real browser. The module is borrowed, not owned.
class TFakeBrowser : public IDatabaseBrowser
{
public:
    explicit TFakeBrowser(TModuleDatabase *module)
        : m_module(module)
    {}
    QStringList Calls;
    void RefreshCurrentObject() override { Calls << QStringLiteral("refresh"); }
    void CloseDatabase(bool full) override
    {
        // The flag is written as a number, so a call with false is recorded as "close 0".
        Calls << QStringLiteral("close %1").arg(full);
        m_module->DbVelmarod()->Close();
    }
    bool OpenDatabase(bool silent, const QString &folder) override
    {
        // The folder is appended after arg(), so a percent sign in the path cannot be taken for a
        // place marker.
        Calls << QStringLiteral("open %1 ").arg(silent) + folder;
        // An error from the opening passes through to the caller; true is returned only when
        // nothing was thrown.
        m_module->OpenDataFolder(folder);
        return true;
    }

private:
    TModuleDatabase *m_module;
};

} // namespace

class TestModuleDatabase : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_system, m_form, m_work;

    // The table name is joined into the text because SQL cannot bind identifiers; pass only
    // literal names. The qint64 result matches the type QCOMPARE is given on the other side.
    qint64 Count(TDatabase *db, const QString &table) const
    {
        return db->SelectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

private Q_SLOTS:
    // Moves the QStandardPaths locations to test ones, away from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The home changes with every test, so the registry cache is dropped after this and before
        // the configuration is created.
        qputenv("VELMAROD_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
        ResetRegistryCache();
        m_system = m_dir->filePath(QStringLiteral("SystemDB"));
        m_form = m_dir->filePath(QStringLiteral("FormDB"));
        m_work = m_dir->filePath(QStringLiteral("work"));
        // The single row, 1, is what openDataFolderAndDataPath reads back through the working
        // connection.
        MakeDatabase(
            m_system, QStringLiteral("system.sqlite"),
            QStringLiteral("CREATE TABLE Powers (Pow_No INTEGER PRIMARY KEY); INSERT INTO Powers VALUES (1);"));
        // Left without a file on purpose: moduleCreate checks that connecting makes formdb.sqlite
        // here.
        QDir().mkpath(m_form);
        MakeDatabase(m_work, QStringLiteral("velmarod.sqlite"),
                     QStringLiteral("CREATE TABLE Bridge (Brd_No INTEGER PRIMARY KEY, Brd_Name VARCHAR(200));"
                                    "CREATE TABLE Common (Com_No INTEGER PRIMARY KEY);"
                                    "CREATE TABLE Way (Way_No INTEGER PRIMARY KEY);"));
        TVelmarodConfig *config = CreateConfig();
        config->SetFolderSystemDB(m_system);
        config->SetFolderFormDB(m_form);
    }

    void cleanup()
    {
        // The runner set by choosePackTables captures that test's locals by reference, so it must
        // not outlive the test.
        SetModalRunner({});
        FreeConfig();
        ResetRegistryCache();
        m_dir.reset();
    }

    // An empty system folder is simply skipped and the form database still connects. A folder that
    // is set but cannot be connected leaves the form database unconnected as well, and neither
    // case throws.
    void moduleCreate_data()
    {
        QTest::addColumn<QString>("systemFolder");
        QTest::addColumn<bool>("systemConnected");
        QTest::addColumn<bool>("formConnected");
        QTest::newRow("both folders: both connected, buffer file made") << QStringLiteral("SystemDB") << true << true;
        QTest::newRow("empty FolderSystemDB: unconnected, silent") << QString() << false << true;
        QTest::newRow("missing system folder: unconnected, silent") << QStringLiteral("nowhere") << false << false;
        QTest::newRow("system folder without its file: nothing made") << QStringLiteral("FormDB") << false << false;
    }
    void moduleCreate()
    {
        QFETCH(QString, systemFolder);
        QFETCH(bool, systemConnected);
        QFETCH(bool, formConnected);
        // Empty is passed on as empty, since filePath() of an empty name would give the temporary
        // directory itself.
        GetConfig()->SetFolderSystemDB(systemFolder.isEmpty() ? QString() : m_dir->filePath(systemFolder));
        TModuleDatabase module;
        QCOMPARE(ModuleDatabase(), &module);
        QCOMPARE(module.DbSystemTables()->Connected(), systemConnected);
        QCOMPARE(module.DbFormEdit()->Connected(), formConnected);
        QCOMPARE(QFileInfo::exists(m_form + QStringLiteral("/formdb.sqlite")), formConnected);
        // A failed connection must not leave an empty system.sqlite behind, as SQLite creates
        // missing files by default.
        QCOMPARE(QFileInfo::exists(m_form + QStringLiteral("/system.sqlite")), false);
        QVERIFY(!module.DbVelmarod()->Connected());
        QCOMPARE(module.DbVelmarod()->AliasName(), QStringLiteral("Velmarod"));
    }

    void connectDatabaseErrorsPropagate()
    {
        TModuleDatabase module;
        module.OpenDataFolder(m_work);
        // An empty folder leaves the open connection alone here, whereas OpenDataFolder with an
        // empty folder closes it.
        module.ConnectDatabase(module.DbVelmarod(), QString());
        QVERIFY(module.DbVelmarod()->Connected());
        try {
            module.ConnectDatabase(module.DbVelmarod(), m_dir->filePath(QStringLiteral("nowhere")));
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Kind(), TDbErrorKind::NotADatabase);
        }
        // The failed attempt does not fall back to the database that was open before it.
        QVERIFY(!module.DbVelmarod()->Connected());
    }

    void openDataFolderAndDataPath()
    {
        TModuleDatabase module;
        QCOMPARE(module.GetDataPath(), QString());
        module.OpenDataFolder(m_work);
        QVERIFY(module.DbVelmarod()->Connected());
        QCOMPARE(module.GetDataPath(), m_work);
        // The system database is reached through the working connection.
        QCOMPARE(module.DbVelmarod()->SelectValue(QStringLiteral("SELECT Pow_No FROM PSystemDB.Powers")).toInt(), 1);
        module.DbVelmarod()->Close();
        // The path is that of the last folder opened: neither closing nor an empty folder clears
        // it.
        QCOMPARE(module.GetDataPath(), m_work);
        module.OpenDataFolder(QString());
        QVERIFY(!module.DbVelmarod()->Connected());
        QCOMPARE(module.GetDataPath(), m_work);
    }

    void commitAndRollback_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::addColumn<qint64>("rows");
        QTest::newRow("commit keeps the writes") << true << qint64(2);
        QTest::newRow("rollback undoes the writes") << false << qint64(0);
    }
    void commitAndRollback()
    {
        QFETCH(bool, commit);
        QFETCH(qint64, rows);
        TModuleDatabase module;
        module.OpenDataFolder(m_work);
        TDatabase *db = module.DbVelmarod();
        module.StartTransaction();
        db->ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_No) VALUES (1), (2)"));
        if (commit)
            module.Commit();
        else
            module.Rollback();
        QVERIFY(!db->InTransaction());
        QCOMPARE(Count(db, QStringLiteral("Bridge")), rows);
        // A second connection sees only committed rows, so this proves the outcome reached the
        // file: 2 after a commit, 0 after a rollback.
        TDatabase other(QStringLiteral("Check"), QStringLiteral("velmarod.sqlite"));
        other.Open(m_work);
        QCOMPARE(Count(&other, QStringLiteral("Bridge")), rows);
        // Without a transaction, and without a database, both do nothing.
        module.Commit();
        module.Rollback();
        db->Close();
        module.Commit();
        module.Rollback();
    }

    void packCancelledChangesNothing()
    {
        TCountingModule module;
        TFakeBrowser browser(&module);
        module.SetBrowser(&browser);
        module.OpenDataFolder(m_work);
        // An open dataset on the working connection; if packing closed the connection before
        // asking, it would not stay active.
        TTable bridges;
        bridges.SetDatabaseName(QStringLiteral("Velmarod"));
        bridges.SetTableName(QStringLiteral("Bridge"));
        bridges.Open();
        QStringList offered;
        // An empty selection is how the chooser reports a cancel.
        module.SetPackTableChooser([&](const QStringList &tables) {
            offered = tables;
            return QStringList();
        });
        module.PackTables();
        // Powers is not offered, although the working connection can reach it through PSystemDB.
        QCOMPARE(offered, (QStringList{QStringLiteral("Bridge"), QStringLiteral("Common"), QStringLiteral("Way")}));
        QCOMPARE(module.Vacuums, 0);
        QCOMPARE(browser.Calls, QStringList());
        QVERIFY(module.DbVelmarod()->Connected());
        QVERIFY(bridges.Active());
    }

    void packTables_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("withBrowser");
        QTest::addColumn<QString>("failingTable");
        const QStringList three{QStringLiteral("Bridge"), QStringLiteral("Common"), QStringLiteral("Way")};
        // The bad name stands second to show that the whole selection is checked before any
        // packing: with Bridge valid and Nope unknown, the count stays 0.
        const QStringList unknownSecond{QStringLiteral("Bridge"), QStringLiteral("Nope"), QStringLiteral("Way")};
        QTest::newRow("three tables through the browser") << three << true << QString();
        QTest::newRow("three tables without a browser") << three << false << QString();
        QTest::newRow("unknown second table through the browser") << unknownSecond << true << QStringLiteral("Nope");
        QTest::newRow("unknown second table without a browser") << unknownSecond << false << QStringLiteral("Nope");
        QTest::newRow("a system table is not the working database's")
            << QStringList{QStringLiteral("Powers")} << false << QStringLiteral("Powers");
    }
    void packTables()
    {
        QFETCH(QStringList, chosen);
        QFETCH(bool, withBrowser);
        QFETCH(QString, failingTable);
        TCountingModule module;
        TFakeBrowser browser(&module);
        if (withBrowser)
            module.SetBrowser(&browser);
        module.OpenDataFolder(m_work);
        TDatabase *db = module.DbVelmarod();
        // Free pages for the packing to remove.
        module.StartTransaction();
        // 200 rows of 150 two-byte letters make about 60,000 bytes of text. Deleting numbers 10
        // and up then frees whole pages and leaves rows 0 to 9.
        for (int i = 0; i < 200; ++i)
            db->ExecSQL(QStringLiteral("INSERT INTO Bridge VALUES (?, ?)"), {i, QString(150, u'м')});
        module.Commit();
        db->ExecSQL(QStringLiteral("DELETE FROM Bridge WHERE Brd_No >= 10"));
        const qint64 freeBefore = db->SelectValue(QStringLiteral("PRAGMA freelist_count")).toLongLong();
        // Without free pages at the start, the later check for an empty free list would prove
        // nothing.
        QVERIFY(freeBefore > 0);
        // The offered list is ignored, which lets names through that the dialog could never
        // return.
        module.SetPackTableChooser([&](const QStringList &) { return chosen; });

        // Stays empty when nothing is thrown, so one comparison serves both the good and the
        // failing rows.
        QString error;
        try {
            module.PackTables();
        } catch (const EDatabaseError &e) {
            error = e.TableName();
            QVERIFY(e.Message().contains(failingTable));
        }
        QCOMPARE(error, failingTable);
        QCOMPARE(module.Vacuums, failingTable.isEmpty() ? 1 : 0);
        // The same three calls are expected when a table is refused: the browser must get its
        // database back after an error too.
        if (withBrowser)
            QCOMPARE(browser.Calls, (QStringList{QStringLiteral("refresh"), QStringLiteral("close 0"),
                                                 QStringLiteral("open 0 ") + m_work}));
        QVERIFY(db->Connected());
        QCOMPARE(module.GetDataPath(), m_work);
        QCOMPARE(BusyCursorCount(), 0);
        // The free list is empty exactly when the packing ran; a refused selection leaves the free
        // pages in place.
        QCOMPARE(db->SelectValue(QStringLiteral("PRAGMA freelist_count")).toLongLong() == 0, failingTable.isEmpty());
        QCOMPARE(Count(db, QStringLiteral("Bridge")), qint64(10));
    }

    // The table dialog, answered through the modal seam: the ticked tables on OK, none on Cancel.
    void choosePackTables_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("chosen");
        const QStringList two{QStringLiteral("Bridge"), QStringLiteral("Way")};
        QTest::newRow("OK with two ticked") << two << true << two;
        QTest::newRow("OK with none ticked") << QStringList() << true << QStringList();
        QTest::newRow("Cancel with two ticked") << two << false << QStringList();
    }
    void choosePackTables()
    {
        QFETCH(QStringList, ticked);
        QFETCH(bool, ok);
        QFETCH(QStringList, chosen);
        QStringList offered;
        // Runs in place of the modal loop. Without the expected widgets it returns early, offered
        // stays empty and the last comparison fails. The cast gives both returns the same type,
        // which the lambda needs.
        SetModalRunner([&](QDialog *dialog) {
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("ListTables"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            if (!list || !buttons)
                return int(mrNone);
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem *item = list->item(i);
                offered << item->text();
                if (ticked.contains(item->text()))
                    item->setCheckState(Qt::Checked);
            }
            // Clicking the real button sends the answer through the dialog's own handling, so the
            // result is read only afterwards.
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return dialog->result();
        });
        const QStringList three{QStringLiteral("Bridge"), QStringLiteral("Common"), QStringLiteral("Way")};
        QCOMPARE(ChoosePackTables(three), chosen);
        QCOMPARE(offered, three);
    }

    // The setting or the database's own state makes the data read only; the setting keeps the user's choice.
    void dataReadOnly_data()
    {
        // The path is relative to the working folder: "." is the folder itself, empty changes no
        // permissions.
        QTest::addColumn<bool>("setting");
        QTest::addColumn<QString>("readOnlyPath");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable database, setting off") << false << QString() << false;
        QTest::newRow("setting on") << true << QString() << true;
        QTest::newRow("read-only folder") << false << QStringLiteral(".") << true;
        QTest::newRow("read-only file") << false << QStringLiteral("velmarod.sqlite") << true;
    }
    void dataReadOnly()
    {
        QFETCH(bool, setting);
        QFETCH(QString, readOnlyPath);
        QFETCH(bool, readOnly);
        // Root ignores permission bits, so the read-only rows could not be reproduced.
        if (!readOnlyPath.isEmpty() && ::geteuid() == 0)
            QSKIP("root writes whatever the permissions say");
        GetConfig()->SetReadOnly(setting);
        TModuleDatabase module;
        QCOMPARE(module.DataReadOnly(), setting); // no working database yet
        QFile target(QDir(m_work).filePath(readOnlyPath));
        const QFileDevice::Permissions permissions = target.permissions();
        // The execute bits stay because a folder without them cannot be entered. A read-only
        // folder is enough to block writing, since SQLite has to create its journal beside the
        // file.
        if (!readOnlyPath.isEmpty())
            QVERIFY(target.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ExeOwner
                                          | QFileDevice::ExeUser));
        module.OpenDataFolder(m_work);
        const bool answer = module.DataReadOnly();
        // Restored before the comparison, because a failing QCOMPARE leaves the function and the
        // folder would stay read only.
        target.setPermissions(permissions);
        QCOMPARE(answer, readOnly);
        QCOMPARE(GetConfig()->ReadOnly(), setting);
        module.DbVelmarod()->Close();
        // Once closed, the database's own state no longer counts and the answer is the setting
        // again.
        QCOMPARE(module.DataReadOnly(), setting);
    }

    void packWithoutWorkingDatabaseDoesNothing()
    {
        TCountingModule module;
        bool asked = false;
        // Answers with a valid table, so a missing check for an open database would show as a
        // packing attempt.
        module.SetPackTableChooser([&](const QStringList &) {
            asked = true;
            return QStringList{QStringLiteral("Bridge")};
        });
        module.PackTables();
        QVERIFY(!asked);
        QCOMPARE(module.Vacuums, 0);
    }
};

// With Qt Widgets this starts a QApplication, which the table dialog needs.
QTEST_MAIN(TestModuleDatabase)
#include "test_module_database.moc"
