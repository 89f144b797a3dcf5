// An engineer's working day in the program, in this process: every step goes through the command a user would
// choose (a form's action, a page's record, a dialog's widgets), the dialogs answered through the message-box and
// modal seams, and the database is read back with SQL after each step. The steps run in order on one run of the
// program and one settings home in a temporary folder; the last one starts the program again in that home.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/browse_folder.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/editor_forms.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/database/form_create_database.h"
#include "passport/database/form_database_contents.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "passport/reference/form_reference.h"
#include "passport/roads/form_way.h"
#include "platform/base/app_title.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/application.h"
#include "platform/ui/modal.h"
#include "program_doubles.h"
#include "test_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

// Runs the modal dialogs with a script while it lives.
struct TModalScript
{
    explicit TModalScript(TModalRunner runner) { SetModalRunner(std::move(runner)); }
    ~TModalScript() { SetModalRunner({}); }
};

// A record dialog answered: each named field given its value, then OK.
TModalRunner FillRecord(const QList<std::pair<QString, QVariant>> &values, QStringList *captions = nullptr)
{
    return [values, captions](QDialog *dialog) {
        auto *record = qobject_cast<TFormDlgInput *>(dialog);
        if (!record)
            return int(mrCancel);
        if (captions)
            *captions << record->windowTitle();
        for (const auto &[field, value] : values)
            record->EditDataSet->FieldByName(field)->SetValue(value);
        record->BtnOK->click();
        return record->result();
    };
}

} // namespace

class TestWalk : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TVelmarodRun> m_run;
    std::unique_ptr<TAnswerer> m_answerer;
    QList<QUrl> m_opened;

    // What the day made, found again after the restart.
    QString m_folder;
    QString m_secondFolder;
    qint32 m_way = -1;
    qint32 m_region = -1;
    qint32 m_owner = -1;
    qint32 m_bridge = -1;

    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    static QVariant Value(const QString &sql, const QVariantList &params = {})
    {
        return Db()->SelectValue(sql, params);
    }
    TFormMain *Main() const { return m_run->Main(); }
    template<typename T>
    T *FormOf(TObjectFormKind kind) const
    {
        return static_cast<T *>(Main()->ObjectForm(kind));
    }
    TFormDatabaseContents *Contents() const { return FormOf<TFormDatabaseContents>(TObjectFormKind::DatabaseContents); }
    TFormWay *Ways() const { return FormOf<TFormWay>(TObjectFormKind::Way); }
    TFormBridge *Bridges() const { return FormOf<TFormBridge>(TObjectFormKind::Bridge); }
    TFormReference *Regions() const { return FormOf<TFormReference>(TObjectFormKind::Regions); }
    TFormReference *Owners() const { return FormOf<TFormReference>(TObjectFormKind::Owners); }

    // No message box was asked since the last look.
    void NothingAsked() { QVERIFY2(m_answerer->Asked.isEmpty(), qPrintable(m_answerer->Asked.join(u'\n'))); }
    void Select(QTreeWidgetItem *node)
    {
        QVERIFY(node);
        Main()->Tree->setCurrentItem(node);
        Main()->ApplyPendingChange();
    }
    // A folder of the root's top folder `top`, built and shown.
    void ShowSubFolder(qint32 top, qint32 sub)
    {
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, top, sub);
        QVERIFY(folder);
        LevelAt(folder)->ExpandNode();
        Select(folder);
    }
    bool StartProgram()
    {
        m_run = std::make_unique<TVelmarodRun>();
        if (!m_run->Start())
            return false;
        return QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000);
    }
    // Creates a working database from the root level under `name` in the home's "Базы" folder.
    void CreateDatabase(const QString &name)
    {
        Select(Main()->Tree->topLevelItem(0));
        TModalScript script([name](QDialog *dialog) {
            auto *form = qobject_cast<TFormCreateDatabase *>(dialog);
            if (!form)
                return int(mrCancel);
            form->EditFolder->setText(name);
            form->BtnOK->click();
            return form->result();
        });
        Contents()->PopItemDatabaseCreate->trigger();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        RegisterVelmarodObjectForms();
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        // The day begins with no working database open.
        const QDir home(m_home->path());
        TVelmarodConfig *config = CreateConfig();
        config->SetFolderSystemDB(home.filePath(QStringLiteral("SystemDB")));
        config->SetFolderFormDB(home.filePath(QStringLiteral("FormDB")));
        StoreBuiltNormChecksums(config->DamageConfig());
        config->SetFolderDatabase(QString());
        config->Reopen()->SetText(QString());
        config->Save();
        FreeConfig();
        ResetRegistryCache();
        SetDatabaseToolPath(QStringLiteral(VELMAROD_TOLVARN));
        QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("Базы"))));
        SetFolderChooser([this](const QString &, QString &path) {
            path = m_home->filePath(QStringLiteral("Базы"));
            return true;
        });
        SetShellOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
        m_answerer = std::make_unique<TAnswerer>();
        QVERIFY2(StartProgram(), qPrintable(m_answerer->Asked.join(u'\n')));
        QVERIFY(!Main()->IsDatabaseOpen());
        TVelmarodConfig *running = GetConfig();
        running->SetFolderDot(QStringLiteral(VELMAROD_TEMPLATE_DIR));
        running->SetFolderDoc(m_home->filePath(QStringLiteral("Документы")));
        running->ExcelProperty()->SetTemplate(QStringLiteral(VELMAROD_EXCEL_TEMPLATE));
        running->SetAutoPost(true);
        NothingAsked();
    }
    void cleanupTestCase()
    {
        SetModalRunner({});
        SetShellOpener({});
        SetFolderChooser({});
        SetDatabaseToolPath({});
        m_run.reset();
        m_answerer.reset();
        ResetRegistryCache();
        m_home.reset();
    }

    // "Создать" of the root: tolvarn makes the tables of a new database, which opens with its number.
    void createWorkingDatabase()
    {
        CreateDatabase(QStringLiteral("Рабочая"));
        m_folder = QDir(m_home->filePath(QStringLiteral("Базы"))).filePath(QStringLiteral("Рабочая"));
        NothingAsked();
        QVERIFY(Main()->IsDatabaseOpen());
        QCOMPARE(QDir::cleanPath(Db()->Folder()), m_folder);
        QCOMPARE(GetConfig()->FolderDatabase(), m_folder);
        QVERIFY(Main()->GetDatabaseNumber() != 0);
        QVERIFY(QFileInfo::exists(QDir(m_folder).filePath(QStringLiteral("DATABASE.ID"))));
        for (const char *table : {"Way", "Bridge", "Common", "State", "Defect"})
            QVERIFY2(Value(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt() == 0, table);
        // The built-in rows: no region, no organisation, the list of every bridge.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Region")).toInt(), 1);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Owner")).toInt(), 1);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM BrdList WHERE Lst_No = 0")).toInt(), 1);
    }

    // A road from the roads list, a region and an organisation from their folders, each through its record dialog.
    void roadRegionOwner()
    {
        Select(FindTopNode(Main()->Tree, 1));
        QCOMPARE(int(Main()->GetViewKind()), int(lcWays));
        QStringList captions;
        {
            TModalScript script(FillRecord({{QStringLiteral("Way_Name"), QStringLiteral("Северный обход")},
                                            {QStringLiteral("Way_Code"), QStringLiteral("Р-21")}},
                                           &captions));
            Ways()->ActObjectInsertExecute();
        }
        m_way = Value(QStringLiteral("SELECT Way_No FROM Way WHERE Way_Name = ?"), {QStringLiteral("Северный обход")})
                    .toInt();
        QVERIFY(m_way > 0);
        QCOMPARE(Value(QStringLiteral("SELECT Way_Code FROM Way WHERE Way_No = ?"), {m_way}).toString(),
                 QStringLiteral("Р-21"));
        QCOMPARE(Ways()->CurrentWayNo(), m_way);

        ShowSubFolder(2, 3);
        {
            TModalScript script(FillRecord({{QStringLiteral("Reg_Name"), QStringLiteral("Приозерный")}}, &captions));
            Regions()->ActObjectInsert->trigger();
        }
        m_region = Regions()->CurrentRecord();
        QCOMPARE(Value(QStringLiteral("SELECT Reg_Name FROM Region WHERE Reg_No = ?"), {m_region}).toString(),
                 QStringLiteral("Приозерный"));
        ShowSubFolder(2, 4);
        {
            TModalScript script(FillRecord({{QStringLiteral("Own_Name"), QStringLiteral("ДРСУ-3")}}, &captions));
            Owners()->ActObjectInsert->trigger();
        }
        m_owner = Owners()->CurrentRecord();
        QCOMPARE(Value(QStringLiteral("SELECT Own_Name FROM Owner WHERE Own_No = ?"), {m_owner}).toString(),
                 QStringLiteral("ДРСУ-3"));
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("Создание новой дороги"), QStringLiteral("Создание нового района"),
                              QStringLiteral("Создание новой эксплуатирующей организации")}));
        NothingAsked();
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    TestWalk test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_walk.moc"
