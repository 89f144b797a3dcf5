#include "app/object_forms_list.h"
#include "demo_home.h"
#include "failing_locks.h"
#include "framework/controls/my_tree_view.h"
#include "framework/forms/form_any_obj.h"
#include "framework/routines/required_seams.h"
#include "framework/settings/config.h"
#include "other_copy.h"
#include "passport/database/form_database_contents.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/object_forms.h"
#include "passport/main/startup.h"
#include "passport/navigator/database_id.h"
#include "passport/navigator/levels_database.h"
#include "platform/base/app_title.h"
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <iostream>

namespace {

// A folder form of the root: docks the two widgets of its view and nothing more.
class TFolderForm : public TFormAnyObj
{
public:
    TFolderForm(IObjectBrowser *browser, TLevelCode code)
        : TFormAnyObj(browser)
        , m_code(code)
    {}
    void GetBridgesText(int, QString &) override {}
    void AttachToBrowser() override
    {
        const TViewKindEntry &entry = ViewKindEntry(m_code);
        for (auto [name, panel] : {std::pair{entry.RightComponent, GetRightPanel()},
                                   std::pair{entry.RightToolsPanel, GetRightToolsPanel()}}) {
            auto *widget = new QWidget;
            widget->setObjectName(QLatin1String(name));
            MoveToBrowser(widget, panel);
        }
    }
    void DetachFromBrowser() override {}
    void DatabaseOpened() override {}
    void DatabaseClosed() override {}

private:
    TLevelCode m_code;
};

template<TLevelCode Code>
class TFolderLevel : public TPass_Any
{
public:
    TFolderLevel(TFormAnyObj *form, qint32 id)
        : TPass_Any(form, id)
    {}
    int GetImageIndex(int) override { return 0; }
    void CreateFixedChildren() override {}
    void RebuildChildren() override {}
    TLevelCode LevelCode() const override { return Code; }
    void GetNextLevel(TLevelCode &childCode, qint32 &, const QString &) override { childCode = lcNone; }
    void SavePosition(TLevelPosition &position) override { position.WriteRow(Depth(), -1, 0); }
    void RestorePosition(const TLevelPosition &) override {}

    static TPass_Any *Make(TFormAnyObj *form, qint32 id, TObjectNode *node)
    {
        return TObj_Any::Create<TFolderLevel>(form, id, node);
    }
};

const QString CloseQuestion = QStringLiteral("Закрыть текущую базу данных?");

} // namespace

// The program's start on a copy of the demonstration database, in this process: the real contents form, with
// the roads and tasks folders served by small forms so that the list has rows.
class TestDemoStart : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    QString m_demo;

    TFormDatabaseContents *Contents(TVelmarodRun &run) const
    {
        return static_cast<TFormDatabaseContents *>(run.Main()->ObjectForm(TObjectFormKind::DatabaseContents));
    }
    // Starts and waits for the first show to have run.
    bool StartRun(TVelmarodRun &run, const QStringList &arguments = {})
    {
        if (!run.Start(arguments))
            return false;
        return QTest::qWaitFor([&] { return run.Main()->Tree->currentItem() != nullptr; }, 5000);
    }
    QByteArray DatabaseIdBytes() const
    {
        QFile file(QDir(m_demo).filePath(DatabaseIdFileName()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterVelmarodObjectForms();
        // The program fills every seam its commands call.
        QCOMPARE(MissingRequiredSeams(), QStringList());
        RegisterObjectForm({TObjectFormKind::Way,
                            [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFolderForm(browser, lcWays); },
                            {}});
        RegisterObjectForm({TObjectFormKind::Tasks,
                            [](IObjectBrowser *browser) -> TFormAnyObj * { return new TFolderForm(browser, lcTasks); },
                            {}});
        RegisterLevelClass(lcWays, &TFolderLevel<lcWays>::Make);
        RegisterLevelClass(lcTasks, &TFolderLevel<lcTasks>::Make);
    }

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

    // The last database opens without a word: the root selected, its list shown, the Object menu and the info
    // line with the folder and the number of its DATABASE.ID. Closing it hides the panels.
    void demonstrationDatabaseOpensAndCloses()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QVERIFY(main->IsDatabaseOpen());
        QCOMPARE(main->Tree->currentItem()->text(0), QStringLiteral("База данных"));
        QCOMPARE(main->GetViewKind(), quint8(lcDatabase));
        QVERIFY(Contents(run)->DBGridDatabase->isVisible());
        QVERIFY(Contents(run)->PanelDBGridDatabase->isVisible());
        QCOMPARE(main->MenuObject()->title(), QStringLiteral("&Объект"));
        QVERIFY(Contents(run)->PopItemDatabaseNextLevel->isVisible());
        QVERIFY(Contents(run)->PopItemDatabaseLine1->isVisible());
        const QByteArray id = DatabaseIdBytes();
        QCOMPARE(main->PanelInfoTree->text(),
                 QStringLiteral("  ") + m_demo + QStringLiteral(" - ") + QString::fromLatin1(id.left(8)));
        QCOMPARE(main->GetDatabaseNumber(), id.left(8).toUInt(nullptr, 16));
        // The defect catalogue waits for its first use: the start builds no dialog it does not show.
        QVERIFY(!main->findChild<QWidget *>(QStringLiteral("FormDefectShow")));

        Contents(run)->PopItemDatabaseCloseClick();
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY(answerer.Asked.first().startsWith(CloseQuestion));
        QVERIFY(!main->IsDatabaseOpen());
        QCOMPARE(main->MenuObject()->title(), QStringLiteral("&База данных"));
        // The menu of no database offers no level below.
        QVERIFY(!Contents(run)->PopItemDatabaseNextLevel->isVisible());
        QVERIFY(!Contents(run)->PopItemDatabaseLine1->isVisible());
        for (QWidget *panel : {main->PanelLeft, main->PanelRightWidget, main->PanelToolsWidget})
            QVERIFY2(panel->isHidden(), qPrintable(panel->objectName()));
        QVERIFY(main->PanelInfoTree->text().isEmpty());
        QCOMPARE(DatabaseIdBytes(), id);
    }

    // The row of the database's list at the end of a run is the current row of the next one.
    void nextStartReturnsToTheStoredRow()
    {
        TAnswerer answerer;
        {
            TVelmarodRun run;
            QVERIFY(StartRun(run));
            QCOMPARE(Contents(run)->CurrentFolderRow(), 1);
            QVERIFY(Contents(run)->LocateFolderRow(3));
            run.Finish();
        }
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        QCOMPARE(run.Main()->Tree->currentItem()->text(0), QStringLiteral("База данных"));
        QCOMPARE(Contents(run)->CurrentFolderRow(), 3);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Without its number file the database is warned about once and gets a new file; the next start reads it.
    void missingNumberFileIsMadeOnce()
    {
        QVERIFY(QFile::remove(QDir(m_demo).filePath(DatabaseIdFileName())));
        TAnswerer answerer;
        quint32 number = 0;
        {
            TVelmarodRun run;
            QVERIFY(StartRun(run));
            QCOMPARE(answerer.Asked.size(), 1);
            QVERIFY2(answerer.Asked.first().startsWith(
                         QStringLiteral("В папке с базой данных отсутствует файл \"DATABASE.ID\".")),
                     qPrintable(answerer.Asked.first()));
            number = run.Main()->GetDatabaseNumber();
            QVERIFY(number != 0);
            const QByteArray id = DatabaseIdBytes();
            QCOMPARE(id.left(8), QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')).toUpper().toLatin1());
            QVERIFY(!id.endsWith('\n') && !id.endsWith('\r'));
            QVERIFY(id.contains(" - "));
            run.Finish();
        }
        answerer.Asked.clear();
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(run.Main()->GetDatabaseNumber(), number);
    }

    // A bridge goes into a list with the protocol row of its owner, both or neither; removing it takes only
    // that owner's rows.
    void bridgeListsKeepTheirProtocolRows_data()
    {
        QTest::addColumn<int>("ownerKind");
        QTest::addColumn<QString>("protocol");
        QTest::newRow("load passage") << 2
                                      << QStringLiteral("SELECT COUNT(*) FROM Protocol WHERE Prt_PldNo = ? AND "
                                                        "Prt_Bridge = ? AND Prt_State = 1");
        QTest::newRow("repair plan") << 3
                                     << QStringLiteral("SELECT COUNT(*) FROM RPlanPrt WHERE RPP_RPNo = ? AND "
                                                       "RPP_Bridge = ? AND RPP_ProtocolState = 1");
    }
    void bridgeListsKeepTheirProtocolRows()
    {
        QFETCH(int, ownerKind);
        QFETCH(QString, protocol);
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        const QList<QVariantList> bridges = db->SelectRows(QStringLiteral("SELECT Brd_No FROM Bridge LIMIT 3"));
        QCOMPARE(bridges.size(), 3);
        const qint32 first = bridges[0][0].toInt();
        const qint32 second = bridges[1][0].toInt();
        const qint32 third = bridges[2][0].toInt();
        const auto inList = [db](qint32 bridge) {
            return db
                ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdLItem WHERE List = 900 AND Bridge = ?"), {bridge})
                .toInt();
        };
        const auto protocolRows = [&](qint32 owner, qint32 bridge) {
            return db->SelectValue(protocol, {owner, bridge}).toInt();
        };

        QVERIFY(main->AddBridgeToList(900, first, 7, ownerKind));
        QVERIFY(main->AddBridgeToList(900, second, 7, ownerKind));
        QCOMPARE(inList(first), 1);
        QCOMPARE(protocolRows(7, first), 1);
        // A list row that is there already: refused, nothing added.
        QVERIFY(!main->AddBridgeToList(900, first, 7, ownerKind));
        // A protocol row that is there already: the list row is taken back too.
        QVERIFY(main->AddBridgeToList(901, third, 7, ownerKind));
        QVERIFY(!main->AddBridgeToList(900, third, 7, ownerKind));
        QCOMPARE(inList(third), 0);
        // Another owner's row of the same bridge stays when the bridges leave the list.
        QVERIFY(main->AddBridgeToList(902, first, 8, ownerKind));
        main->RemoveBridgesFromList(900, ownerKind, {first, second}, 7);
        QCOMPARE(inList(first) + inList(second), 0);
        QCOMPARE(protocolRows(7, first) + protocolRows(7, second), 0);
        QCOMPARE(protocolRows(8, first), 1);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A start with a bridge the program cannot show says so: a number without a bridge, or any number while no
    // working database is open.
    void unreachableStartBridgeIsReported_data()
    {
        QTest::addColumn<bool>("database");
        QTest::addColumn<bool>("existing");
        QTest::newRow("no such bridge") << true << false;
        QTest::newRow("no working database") << false << true;
    }
    void unreachableStartBridgeIsReported()
    {
        QFETCH(bool, database);
        QFETCH(bool, existing);
        qint32 bridge = 987654;
        if (existing) {
            TDatabase db(QStringLiteral("Seed"), QStringLiteral("velmarod.sqlite"));
            db.Open(m_demo);
            bridge = db.SelectValue(QStringLiteral("SELECT MIN(Brd_No) FROM Bridge")).toInt();
        }
        if (!database) {
            const QDir home(m_home->path());
            TVelmarodConfig *config = CreateConfig();
            config->SetFolderSystemDB(home.filePath(QStringLiteral("SystemDB")));
            config->SetFolderFormDB(home.filePath(QStringLiteral("FormDB")));
            config->SetFolderDatabase(QString());
            config->Save();
            FreeConfig();
            ResetRegistryCache();
        }
        TAnswerer answerer;
        TVelmarodRun run;
        const bool started = StartRun(run, {QString::number(bridge)});
        QVERIFY2(started, qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Ошибка в параметрах запуска.|Запуск Velmarod|0")});
        QCOMPARE(run.Main()->IsDatabaseOpen(), database);
    }

    // A working database another copy keeps busy past the wait is said to be busy at the start, not left
    // silently closed as if it were missing.
    void busyDatabaseAtTheStartIsReported()
    {
        TOtherCopyProcess other;
        QVERIFY(StartOtherCopy(other, QStringLiteral("hold"), m_home->filePath(QStringLiteral("other")), m_demo));
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        QVERIFY(!run.Main()->IsDatabaseOpen());
        QCOMPARE(answerer.Asked.size(), 1);
        const QString busy = QStringLiteral("База данных занята другим пользователем. Повторите попытку позже.");
        QVERIFY2(answerer.Asked.first().startsWith(busy), qPrintable(answerer.Asked.first()));
        QVERIFY2(answerer.Asked.first().endsWith(QStringLiteral("|Ошибка открытия базы данных|10")),
                 qPrintable(answerer.Asked.first()));
    }

    // A working database on a file system whose locks fail opens read only, said once at the open; a command that
    // would write is refused for the same reason and the data stay as they were. Where SQLite's locks fail too,
    // it cannot read the file: the start says that the locks do not work there.
    void databaseWithoutLocksOpensReadOnly_data()
    {
        QTest::addColumn<bool>("everyLock");
        QTest::newRow("the program's locks fail") << false;
        QTest::newRow("SQLite's locks fail too") << true;
    }
    void databaseWithoutLocksOpensReadOnly()
    {
        QFETCH(bool, everyLock);
        const TFailingLocks failing(m_demo, ENOLCK, everyLock);
        TAnswerer answerer;
        if (everyLock) {
            TVelmarodRun run;
            QVERIFY(StartRun(run));
            QVERIFY(!run.Main()->IsDatabaseOpen());
            QCOMPARE(answerer.Asked.size(), 1);
            const QString refused = QStringLiteral("Базу данных нельзя открыть: блокировки не работают в файловой "
                                                   "системе папки \"%1\" (код ошибки %2).")
                                        .arg(m_demo)
                                        .arg(ENOLCK);
            QVERIFY2(answerer.Asked.first().startsWith(refused), qPrintable(answerer.Asked.first()));
            QVERIFY2(answerer.Asked.first().endsWith(QStringLiteral("|Ошибка открытия базы данных|10")),
                     qPrintable(answerer.Asked.first()));
            return;
        }
        TVelmarodRun run;
        QVERIFY(StartRun(run));
        TFormMain *main = run.Main();
        QVERIFY(main->IsDatabaseOpen());
        TDatabase *db = ModuleDatabase()->DbVelmarod();
        QVERIFY(db->ReadOnly());
        const QString reason = QStringLiteral("База данных открыта только для чтения: блокировки записей не работают в "
                                              "файловой системе папки \"%1\" (код ошибки %2)")
                                   .arg(m_demo)
                                   .arg(ENOLCK);
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked.first().startsWith(reason), qPrintable(answerer.Asked.first()));
        QCOMPARE(answerer.Asked.first(), db->ReadOnlyReason() + QStringLiteral("|Предупреждение|")
                                             + QString::number(MB_OK | MB_ICONWARNING, 16));

        const qint32 bridge = db->SelectValue(QStringLiteral("SELECT MIN(Brd_No) FROM Bridge")).toInt();
        const QString inLists = QStringLiteral("SELECT COUNT(*) FROM BrdLItem");
        const int before = db->SelectValue(inLists).toInt();
        QString refusal;
        try {
            main->AddBridgeToList(900, bridge, 7, 2);
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.Kind(), TDbErrorKind::ReadOnlyDatabase);
            refusal = e.Message();
        }
        QVERIFY2(refusal.startsWith(db->ReadOnlyReason()), qPrintable(refusal));
        QCOMPARE(db->SelectValue(inLists).toInt(), before);
        QCOMPARE(answerer.Asked.size(), 1);
    }

    // A start argument that is not a bridge number says so and nothing else.
    void badArgumentIsReported()
    {
        TAnswerer answerer;
        TVelmarodRun run;
        QVERIFY(StartRun(run, {QStringLiteral("x")}));
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Ошибка в параметрах запуска.|Запуск Velmarod|0")});
        QVERIFY(run.Main()->IsDatabaseOpen());
    }
};

namespace {

// The other copy: the program over the test's working database, holding it for writing as a copy in the middle
// of a long write does, until it is killed.
int RunOtherCopy(const QString &task)
{
    if (task != QLatin1String("hold"))
        return 9;
    return RunOtherCopyProgram([](TFormMain *) {
        ModuleDatabase()->DbVelmarod()->ExecSQL(QStringLiteral("BEGIN EXCLUSIVE"));
        return HoldUntilKilled();
    });
}

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    QStandardPaths::setTestModeEnabled(true);
    if (const std::optional<int> copy = RunAsOtherCopy(RunOtherCopy))
        return *copy;
    TestDemoStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_demo_start.moc"
