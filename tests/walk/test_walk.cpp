// An engineer's working day in the program, in this process: every step goes through the command a user would
// choose (a form's action, a page's record, a dialog's widgets), the dialogs answered through the message-box and
// modal seams, and the database is read back with SQL after each step. The steps run in order on one run of the
// program and one settings home in a temporary folder; the last one starts the program again in that home.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "documents/excel/excel_print.h"
#include "documents/html/html_print.h"
#include "documents/print/form_print_brd.h"
#include "documents/reports/form_report.h"
#include "documents/reports/form_report_edit.h"
#include "documents/reports/form_report_param_edit.h"
#include "documents/reports/report_result.h"
#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/browse_folder.h"
#include "framework/dialogs/form_options.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/editor_forms.h"
#include "framework/settings/config.h"
#include "loadcalc/adddata_dialog/form_add_build.h"
#include "loadcalc/passage/form_calc_bridges.h"
#include "loadcalc/passage/form_pass_load.h"
#include "loadcalc/repair/form_eval_repair_plan.h"
#include "loadcalc/repair/form_repair_plan.h"
#include "loadcalc/repair/plan_store.h"
#include "passport/bridge/form_bridge.h"
#include "passport/database/form_create_database.h"
#include "passport/database/form_database_contents.h"
#include "passport/database/form_list_export.h"
#include "passport/dialogs/defect_show.h"
#include "passport/dialogs/object_type.h"
#include "passport/dialogs/radio_group.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "passport/navigator/record_nodes.h"
#include "passport/query/form_query_run.h"
#include "passport/query/query_inp_list_box.h"
#include "passport/reference/form_reference.h"
#include "passport/roads/form_way.h"
#include "platform/base/app_title.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/office/docx_document.h"
#include "platform/office/office_renderer.h"
#include "platform/registry/registry.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/application.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "program_doubles.h"
#include "test_support.h"
#include "wear/classify/form_dmg_sag.h"
#include "wear/dialogs/dmg_dialogs.h"
#include "wear/dialogs/year_change.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/page/form_damage.h"
#include "zip_part.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Narrows what LevelOfNode gives for a tree node to the navigator's base class. The cast gives
// null for a null level or one of another class, and the steps call methods on the result at once,
// so they first verify that the node itself was found.
TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

// A dialog no step expects is noted and cancelled, so that nothing waits for a user.
QStringList &UnexpectedDialogs()
{
    // Built at first use and shared by the cancelling runner, which adds to it, and init(), which
    // empties it before a step.
    static QStringList dialogs;
    return dialogs;
}
// Installs the runner that is in force whenever no script is. It doesn't show or run the dialog:
// it notes it and returns mrCancel straight away, so the command that opened the dialog goes on as
// if the user had cancelled.
void CancelUnexpectedDialogs()
{
    SetModalRunner([](QDialog *dialog) {
        // An entry is the dialog's class name, a space and its window title, enough to tell which
        // command opened it.
        UnexpectedDialogs() << QString::fromLatin1(dialog->metaObject()->className()) + u' ' + dialog->windowTitle();
        return int(mrCancel);
    });
}

// Runs the modal dialogs with a script while it lives.
struct TModalScript
{
    // Takes the place of whatever runner is set and does not remember it. The script must stay in
    // scope until the command that opens the dialog has returned, which is why the steps put both
    // in one block.
    explicit TModalScript(TModalRunner runner) { SetModalRunner(std::move(runner)); }
    // Puts back the cancelling runner, not the one that was set before. Scripts therefore must not
    // be nested: after the inner one ends, the outer block would have its dialogs cancelled.
    ~TModalScript() { CancelUnexpectedDialogs(); }
};

// A record dialog answered: each named field given its value, then OK.
TModalRunner FillRecord(const QList<std::pair<QString, QVariant>> &values, QStringList *captions = nullptr)
{
    // The values are captured by copy, so a list written in the call may be a temporary. The
    // captions are kept as a pointer, and the list behind it has to outlive the script.
    return [values, captions](QDialog *dialog) {
        auto *record = qobject_cast<TFormDlgInput *>(dialog);
        // A dialog of another kind is cancelled, not filled. The row is then missing, and the
        // step's SQL check after the command reports it.
        if (!record)
            return int(mrCancel);
        // The title is appended, so one list can gather the captions of several dialogs in the
        // order they came.
        if (captions)
            *captions << record->windowTitle();
        // The values go into the dialog's data set, not into its edit controls, and in the order
        // of the list.
        for (const auto &[field, value] : values)
            record->EditDataSet->FieldByName(field)->SetValue(value);
        // The click runs the dialog's own OK handling. What is returned is the result that
        // handling left behind, not a fixed mrOk.
        record->BtnOK->click();
        return record->result();
    };
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and this class depends on it: a
// step works on the rows, keys and open database left by the steps before it. A step can't be run
// alone, and moving one changes what the later ones find. A failed step does not stop the next
// ones, so after a first failure the later failures may only be its consequences.
class TestWalk : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // The running program. It is held by pointer because restart() has to end it and make a second
    // one in the same test; between the two it is null, and Main() can't be used.
    std::unique_ptr<TVelmarodRun> m_run;
    // Stands in for the user at message boxes: Answers holds the replies to give, Asked collects
    // the texts that were asked. It is made before the first start and destroyed after the
    // program, so questions at either end are covered too.
    std::unique_ptr<TAnswerer> m_answerer;
    // The addresses the program wanted the desktop to open, collected over the whole run; init()
    // does not empty it.
    QList<QUrl> m_opened;

    // What the day made, found again after the restart.
    QString m_folder;
    // The year the working database was made in: its current year.
    int m_year = 0;
    // Set when the second database is made, and needed again after the restart to check the list
    // of databases to reopen.
    QString m_secondFolder;
    // This and the other keys below stay -1 until the step that creates the row has read its key
    // back.
    qint32 m_way = -1;
    qint32 m_region = -1;
    qint32 m_owner = -1;
    // The bridge that OpenPage() and FillPage() work on. A step that wants to fill another
    // passport has to change this member for that time, as queryIntoList() does.
    qint32 m_bridge = -1;
    // The full path of the picture file; the picture object is expected to store exactly this
    // text.
    QString m_picture;
    // The allowed speed last read from the bridge's state. speedAndClearance() sets it and
    // currentYear() replaces it, because the change of year recomputes it; restart() compares with
    // the later value.
    double m_speed = 0;
    qint32 m_query = -1;
    qint32 m_passLoad = -1;
    // The protocol state that loadPassage() got for the bridge. Several results are acceptable
    // there, so the one obtained is kept and must be the same after the restart.
    int m_passState = 0;
    qint32 m_report = -1;
    qint32 m_plan = -1;
    // The second bridge, at kilometre 31.2. It lies outside the query's 10 to 20, so its absence
    // from the list, the printed documents and the export shows that they hold the query's bridges
    // and not the whole road.
    qint32 m_otherBridge = -1;
    // The list that belongs to the query. The calculation, the repair plan, the printed lists and
    // the export all take their bridge from it, so a failure in queryIntoList() spreads to them.
    qint32 m_list = -1;
    // The required clearance, kept and replaced in the same two steps as m_speed.
    double m_gabarit = 0;

    // Asked for anew at each call and not stored, because the steps create, switch and reopen
    // databases. It needs a running program: after the run has ended ModuleDatabase() is null, as
    // restart() verifies.
    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    // Reads one value from the open working database, with the parameters bound to the question
    // marks in order. When no row matches, the steps rely on the value turning into 0 or an empty
    // text, which their checks then reject.
    static QVariant Value(const QString &sql, const QVariantList &params = {})
    {
        return Db()->SelectValue(sql, params);
    }
    TFormMain *Main() const { return m_run->Main(); }
    // The cast is unchecked, so the class and the kind have to belong together. The short
    // functions below keep these pairs in one place, and as they ask the main form each time, they
    // also give the new forms after a restart.
    template<typename T>
    T *FormOf(TObjectFormKind kind) const
    {
        return static_cast<T *>(Main()->ObjectForm(kind));
    }
    TFormDatabaseContents *Contents() const { return FormOf<TFormDatabaseContents>(TObjectFormKind::DatabaseContents); }
    TFormWay *Ways() const { return FormOf<TFormWay>(TObjectFormKind::Way); }
    TFormBridge *Bridges() const { return FormOf<TFormBridge>(TObjectFormKind::Bridge); }
    // Regions and organisations are two forms of one class; the kind alone tells them apart.
    TFormReference *Regions() const { return FormOf<TFormReference>(TObjectFormKind::Regions); }
    TFormReference *Owners() const { return FormOf<TFormReference>(TObjectFormKind::Owners); }

    // No message box was asked since the last look.
    void NothingAsked() { QVERIFY2(m_answerer->Asked.isEmpty(), qPrintable(m_answerer->Asked.join(u'\n'))); }
    // Makes a node current the way a click does and then carries out the page change that the tree
    // has put off. Without the second call the steps couldn't check the view kind or use the
    // page's commands on their next line.
    void Select(QTreeWidgetItem *node)
    {
        // A node that was not found fails here, instead of clearing the tree's current item and
        // leaving the old page shown.
        QVERIFY(node);
        Main()->Tree->setCurrentItem(node);
        Main()->ApplyPendingChange();
    }
    // A folder of the root's top folder `top`, built and shown.
    void ShowSubFolder(qint32 top, qint32 sub)
    {
        // Folders are addressed by two numbers. The steps use 2 and 1 for the queries, 2 and 3 for
        // the regions, 2 and 4 for the organisations, and 3 and 1 for the calculations.
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, top, sub);
        QVERIFY(folder);
        LevelAt(folder)->ExpandNode();
        Select(folder);
    }
    // Starts a run and waits until the navigator has a current item. It returns a result instead
    // of verifying by itself, so that the caller's own check ends the step and can print the
    // messages asked during the start.
    bool StartProgram()
    {
        // The new run is built before the assignment destroys an old one. A caller that starts
        // again must therefore end and release the former run first, or two would exist at once.
        m_run = std::make_unique<TVelmarodRun>();
        if (!m_run->Start())
            return false;
        // The wait handles events while it polls, so work the start has left to the event loop
        // gets done. After five seconds without a current item the start counts as failed.
        return QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000);
    }
    // Creates a working database from the root level under `name` in the home's "Базы" folder.
    void CreateDatabase(const QString &name)
    {
        // The create command belongs to the page of the root level, so that level is shown first,
        // whatever page the step before left open.
        Select(Main()->Tree->topLevelItem(0));
        TModalScript script([name](QDialog *dialog) {
            auto *form = qobject_cast<TFormCreateDatabase *>(dialog);
            if (!form)
                return int(mrCancel);
            // Just the folder's name is typed; the callers check that the database ends up under
            // the "Базы" folder.
            form->EditFolder->setText(name);
            form->BtnOK->click();
            return form->result();
        });
        // The dialog is opened, answered and closed within this call, while the script above still
        // lives.
        Contents()->PopItemDatabaseCreate->trigger();
    }

    // The passport of the bridge shown on the page with that tag.
    bool OpenPage(int page)
    {
        // Goes to the bridge only when another view or another bridge is shown, so pages can be
        // changed within one passport without opening it again.
        if (Main()->GetViewKind() != lcBridge || Bridges()->PassportBridge() != m_bridge)
            Main()->GotoBridge(m_bridge);
        // The order matters: the page is activated only after the view is known to be a bridge and
        // its pages are built. The argument is a page's tag, such as bpState, and not its position
        // among the tabs.
        return Main()->GetViewKind() == lcBridge && Bridges()->PagesBuilt() && Bridges()->ActivatePage(page);
    }
    // Values typed into a passport page; leaving the page posts them.
    void FillPage(int page, const QList<std::pair<QString, QVariant>> &values)
    {
        QVERIFY(OpenPage(page));
        TTable *table = Bridges()->GetFormTable(page);
        // One edit covers all the values, so they are posted together as one change of the record,
        // and what the program computes on a post sees all of them.
        table->Edit();
        for (const auto &[field, value] : values)
            table->FieldByName(field)->SetValue(value);
        // A click on another page's tab, as the user leaves the page.
        const int target = page == bpTitle ? bpCommon : bpTitle;
        // The title page is left for the general data page and any other page for the title page,
        // so the click below always leads away from the page just filled.
        QTabBar *tabs = Bridges()->PagesBridge->tabBar();
        // The tab is looked for by the tag on its page, since a tab's position need not equal the
        // tag. The click goes to the centre of the tab, through the same mouse handling as a
        // user's.
        for (int i = 0; i < Bridges()->PagesBridge->count(); ++i)
            if (Bridges()->PagesBridge->widget(i)->property("Tag").toInt() == target)
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        // A page that refuses to be left would keep its tag here, which separates a refused change
        // of page from a post that did not happen.
        QCOMPARE(Bridges()->GetPageTag(), target);
        // Nothing may be left unposted once the page is left. On failure the number of the table's
        // state is printed, to show whether it was still being edited.
        QVERIFY2(!Bridges()->HasPendingChanges(), qPrintable(QString::number(int(table->State()))));
    }
    QVariantList Row(const QString &sql, const QVariantList &params = {}) const
    {
        // With no matching row this gives an empty list and not an error, so a comparison with the
        // expected row fails as an ordinary mismatch.
        return Db()->SelectRows(sql, params).value(0);
    }
    // Finds a page's menu command by its object name, built from the page's tag and the command:
    // page 7 with "Insert" would give "PopForm7Insert". A name that doesn't exist gives null, and
    // the callers trigger the result directly, so a renamed action shows up here.
    static QAction *PageCommand(int page, const char *name)
    {
        return FormBridge()->findChild<QAction *>(QStringLiteral("PopForm%1%2").arg(page).arg(QLatin1String(name)));
    }

    // One row of the demonstration database, the copy in the home, by its column names.
    QMap<QString, QVariant> DemoRow(const QString &table, const QString &where) const
    {
        // A separate connection with its own alias, local to this call, so reading the
        // demonstration data does not disturb the working database the program has open.
        TDatabase demo(QStringLiteral("WalkDemo"), QStringLiteral("velmarod.sqlite"));
        demo.Open(m_home->filePath(QStringLiteral("Demo")));
        // Names and values are matched by position below, so these names must come in the order in
        // which SELECT * returns the columns.
        const QStringList columns = demo.ColumnNames(table);
        // The table and the condition are pasted into the SQL as text. That suits the fixed
        // conditions and numbers of these steps; texts from elsewhere would need bound parameters.
        const QVariantList row =
            demo.SelectRows(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where)).value(0);
        QMap<QString, QVariant> values;
        // The loop stops at the shorter of the two lists. When no row matches, the map stays
        // empty, and loadPassage() tests for that.
        for (int i = 0; i < columns.size() && i < row.size(); ++i)
            values.insert(columns[i], row[i]);
        return values;
    }

    // A part of a zip package (.docx, .xlsx) as its text.
    static QString ZipPart(const QString &path, const char *name) { return QString::fromUtf8(ReadZipPart(path, name)); }

private Q_SLOTS:
    // Prepares the settings home, the seams and the first run. The settings are written, saved and
    // released before the program starts, since the program reads them as it starts; what is set
    // after the start goes into the running program's own configuration.
    void initTestCase()
    {
        // Qt's standard folders now lead to its test locations, away from the real settings and
        // documents of whoever runs the test.
        QStandardPaths::setTestModeEnabled(true);
        RegisterVelmarodObjectForms();
        // The folder and everything in it is deleted when this object goes, so it has to outlive
        // the program that keeps its databases there.
        m_home = std::make_unique<QTemporaryDir>();
        // An empty result means that the home could not be made.
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        // The day begins with no working database open.
        const QDir home(m_home->path());
        // This configuration exists just to write the settings and is freed below; GetConfig()
        // after the start gives a different one.
        TVelmarodConfig *config = CreateConfig();
        config->SetFolderSystemDB(home.filePath(QStringLiteral("SystemDB")));
        config->SetFolderFormDB(home.filePath(QStringLiteral("FormDB")));
        StoreBuiltNormChecksums(config->DamageConfig());
        // With no folder to open and an empty list to reopen, the program starts without a
        // database. The empty list also lets restart() name its first two entries exactly.
        config->SetFolderDatabase(QString());
        config->Reopen()->SetText(QString());
        config->Save();
        FreeConfig();
        // Drops what was cached while the settings were written, so that the program reads them
        // from the store. restart() does the same between its two runs.
        ResetRegistryCache();
        SetDatabaseToolPath(QStringLiteral(VELMAROD_TOLVARN));
        QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("Базы"))));
        // Replaces the folder dialog: the "Базы" folder is always the one chosen, and true stands
        // for OK.
        SetFolderChooser([this](const QString &, QString &path) {
            path = m_home->filePath(QStringLiteral("Базы"));
            return true;
        });
        // Notes each address and reports success, so no browser or office program opens during the
        // test while the program believes its document is shown.
        SetShellOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
        // Needed before the start: a question asked while starting gets an answerer, and its text
        // appears in the message of the check below if the start fails.
        m_answerer = std::make_unique<TAnswerer>();
        CancelUnexpectedDialogs();
        QVERIFY2(StartProgram(), qPrintable(m_answerer->Asked.join(u'\n')));
        QVERIFY(!Main()->IsDatabaseOpen());
        // Can be asked for only now that the program runs. The folders set here are inside the
        // home, which is what lets documents() check where its files were written.
        TVelmarodConfig *running = GetConfig();
        running->SetFolderDot(QStringLiteral(VELMAROD_TEMPLATE_DIR));
        running->SetFolderDoc(m_home->filePath(QStringLiteral("Документы")));
        running->ExcelProperty()->SetTemplate(QStringLiteral(VELMAROD_EXCEL_TEMPLATE));
        // With automatic posting on, FillPage() can leave a page and find its record stored
        // without a question being asked.
        running->SetAutoPost(true);
        NothingAsked();
    }
    // Each step begins with nothing asked yet.
    void init()
    {
        // Answers still waiting are not removed here, so a step should use up the ones it queues
        // or clear them itself.
        m_answerer->Asked.clear();
        UnexpectedDialogs().clear();
    }
    // Takes things down in the opposite order of their making. The folder chooser and the opener
    // hold a pointer to this object and are removed first; the program ends while the answerer
    // still exists, and the home is deleted last, when the databases in it are closed.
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
        // Both paths are compared in cleaned form, so a trailing or doubled separator makes no
        // difference.
        QCOMPARE(QDir::cleanPath(Db()->Folder()), m_folder);
        QCOMPARE(GetConfig()->FolderDatabase(), m_folder);
        QVERIFY(Main()->GetDatabaseNumber() != 0);
        QVERIFY(QFileInfo::exists(QDir(m_folder).filePath(QStringLiteral("DATABASE.ID"))));
        // Each of the tables has to exist as well as be empty. The name is the failure message, so
        // it's clear which table held rows.
        for (const char *table : {"Way", "Bridge", "Common", "State", "Defect"})
            QVERIFY2(Value(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt() == 0, table);
        // The built-in rows: no region, no organisation, the list of every bridge.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Region")).toInt(), 1);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Owner")).toInt(), 1);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM BrdList WHERE Lst_No = 0")).toInt(), 1);
        // The wear limits of the year it was made in: that year is current and its wear data are accepted.
        m_year = QDate::currentDate().year();
        // The year is taken from the clock once, just above. Later steps reckon from the stored
        // year, so their expected traffic and year limits belong to the database and not to the
        // moment of the check.
        QCOMPARE(FormDamage()->GetCurrentYear(), m_year);
        // The limits for the year of building and for the year of inspection both end at the
        // current year, so wearData() may enter an inspection of this year.
        QCOMPARE(CurrentYearLimits().StartYearMax, m_year);
        QCOMPARE(CurrentYearLimits().InputYearMax, m_year);
    }

    // A road from the roads list, a region and an organisation from their folders, each through its record dialog.
    void roadRegionOwner()
    {
        // The top folders are numbered: 1 is the roads, 2 and 3 hold the subfolders that
        // ShowSubFolder() reaches, and 4 is the user reports.
        Select(FindTopNode(Main()->Tree, 1));
        QCOMPARE(int(Main()->GetViewKind()), int(lcWays));
        QStringList captions;
        {
            TModalScript script(FillRecord({{QStringLiteral("Way_Name"), QStringLiteral("Северный обход")},
                                            {QStringLiteral("Way_Code"), QStringLiteral("Р-21")}},
                                           &captions));
            Ways()->ActObjectInsertExecute();
        }
        // The key was given by the program, so it is found by the road's name. A missing row would
        // turn into 0 and fail the next check.
        m_way = Value(QStringLiteral("SELECT Way_No FROM Way WHERE Way_Name = ?"), {QStringLiteral("Северный обход")})
                    .toInt();
        QVERIFY(m_way > 0);
        QCOMPARE(Value(QStringLiteral("SELECT Way_Code FROM Way WHERE Way_No = ?"), {m_way}).toString(),
                 QStringLiteral("Р-21"));
        // The list must stand on the new road and not on the one that was current before the
        // insert.
        QCOMPARE(Ways()->CurrentWayNo(), m_way);

        ShowSubFolder(2, 3);
        {
            TModalScript script(FillRecord({{QStringLiteral("Reg_Name"), QStringLiteral("Приозерный")}}, &captions));
            Regions()->ActObjectInsert->trigger();
        }
        // The key is taken from the list's current record. The check of the name therefore also
        // proves that the new region became the current one.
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
        // The captions of the three dialogs, in the order of the inserts. A dialog that did not
        // open would leave its entry out and make the comparison fail.
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("Создание новой дороги"), QStringLiteral("Создание нового района"),
                              QStringLiteral("Создание новой эксплуатирующей организации")}));
        NothingAsked();
    }
    // "Создать" of the road's bridges: the bridge with its general data, span structure, support and state; the
    // passport's pages filled and posted as the user leaves them.
    void bridgeAndPassport()
    {
        QVERIFY(Main()->GotoWay(m_way));
        // Going down two levels from where GotoWay() lands leads to the road's bridges, which the
        // view kind confirms.
        Main()->NextLevel();
        Main()->NextLevel();
        QCOMPARE(int(Main()->GetViewKind()), int(lcWayBridges));
        // No script is set, so a dialog here would be cancelled: a bridge is created at once,
        // without a record dialog.
        NamedChild<QAction>(Bridges(), "ActObjectInsert")->trigger();
        NothingAsked();
        // The database had no bridges until now, so the largest key is that of the new one.
        m_bridge = Value(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
        QVERIFY(m_bridge > 0);
        QCOMPARE(Value(QStringLiteral("SELECT Brd_WayNo FROM Bridge WHERE Brd_No = ?"), {m_bridge}).toInt(), m_way);
        // The insert also moves the program to the new bridge's passport, without a further
        // command.
        QCOMPARE(int(Main()->GetViewKind()), int(lcBridge));
        QCOMPARE(Bridges()->PassportBridge(), m_bridge);
        // Each entry completes one query. The first gives "SELECT COUNT(*) FROM Common WHERE
        // Cm_Bridge = ?", and exactly one row is expected: the related records come with the
        // bridge and are not doubled.
        for (const char *table : {"Common WHERE Cm_Bridge", "Building WHERE Bld_Bridge", "Support WHERE Sup_Bridge",
                                  "State WHERE St_Bridge"})
            QVERIFY2(Value(QStringLiteral("SELECT COUNT(*) FROM %1 = ?").arg(QLatin1String(table)), {m_bridge}).toInt()
                         == 1,
                     table);

        FillPage(bpTitle, {{QStringLiteral("Brd_Title"), QStringLiteral("Паспорт моста через р. Луговую")},
                           {QStringLiteral("Brd_MakeFirm"), QStringLiteral("Мостоотряд-7")}});
        // Later steps depend on these figures. Kilometre 12.345 falls within the query's 10 to 20
        // and is printed as 12+345; road type 1, category 2 and two lanes are what the required
        // clearance is checked against.
        FillPage(bpCommon, {{QStringLiteral("Cm_Name"), QStringLiteral("Мост через р. Луговую")},
                            {QStringLiteral("Cm_Kilometer"), 12.345},
                            {QStringLiteral("Cm_Obstacle"), QStringLiteral("р. Луговая")},
                            {QStringLiteral("Cm_Region"), m_region},
                            {QStringLiteral("Cm_Owner"), m_owner},
                            {QStringLiteral("Cm_WayCategory"), 2},
                            {QStringLiteral("Cm_WayType"), 1},
                            {QStringLiteral("Cm_TraceNum"), 2},
                            {QStringLiteral("Cm_BridgeLength"), 44.5},
                            {QStringLiteral("Cm_Width_G"), 8.0},
                            {QStringLiteral("Cm_BuildingYear"), 1975},
                            {QStringLiteral("Cm_InspectionDate"), QDate::currentDate()}});
        // The scheme "21x2" means two spans of 21, so the largest span expected below is 21. The
        // year 1975 comes back in wearData() as the start year of the elements.
        FillPage(bpBuilding, {{QStringLiteral("Bld_NumsBuildings"), QStringLiteral("1-2")},
                              {QStringLiteral("Bld_BuildingCircuit"), QStringLiteral("21x2")},
                              {QStringLiteral("Bld_MakeYear"), 1975}});
        FillPage(bpSupport, {{QStringLiteral("Sup_Note"), QStringLiteral("Опоры на свайном основании")}});
        // The traffic is that of the year 2000 with 4 % growth a year. The program derives the
        // current traffic from it when the record is posted.
        FillPage(bpState, {{QStringLiteral("St_InpTrafficDaily"), 13838},
                           {QStringLiteral("St_InpTrafficHourly"), 1176},
                           {QStringLiteral("St_InpTrafficYear"), 2000},
                           {QStringLiteral("St_InpTrafficYearlyAdd"), 4.0},
                           {QStringLiteral("St_InpMaxDiffGradient"), 30.0},
                           // The building price of the repair plan's cost.
                           {QStringLiteral("St_PriceNo"), 1}});
        NothingAsked();

        QCOMPARE(Row(QStringLiteral("SELECT Brd_Title, Brd_MakeFirm FROM Bridge WHERE Brd_No = ?"), {m_bridge}),
                 (QVariantList{QStringLiteral("Паспорт моста через р. Луговую"), QStringLiteral("Мостоотряд-7")}));
        QCOMPARE(Row(QStringLiteral("SELECT Cm_Name, Cm_Kilometer, Cm_Region, Cm_Owner, Cm_TraceNum FROM Common "
                                    "WHERE Cm_Bridge = ?"),
                     {m_bridge}),
                 (QVariantList{QStringLiteral("Мост через р. Луговую"), 12.345, m_region, m_owner, 2}));
        // The page never sets this date, so a value in it shows that the post itself marks the
        // record as edited.
        QVERIFY(!Value(QStringLiteral("SELECT EditDate FROM Common WHERE Cm_Bridge = ?"), {m_bridge}).isNull());
        // The largest span is read from the scheme.
        QCOMPARE(Row(QStringLiteral("SELECT Bld_Lmax, Bld_MakeYear FROM Building WHERE Bld_Bridge = ?"), {m_bridge}),
                 (QVariantList{21.0, 1975}));
        QCOMPARE(Value(QStringLiteral("SELECT Sup_Note FROM Support WHERE Sup_Bridge = ?"), {m_bridge}).toString(),
                 QStringLiteral("Опоры на свайном основании"));
        QCOMPARE(Value(QStringLiteral("SELECT St_InpTrafficDaily FROM State WHERE St_Bridge = ?"), {m_bridge}).toInt(),
                 13838);
        // The current traffic is grown from the input year's to the database's current year, the year it was
        // made in: 4 % a year.
        const double growth = std::pow(1.04, m_year - 2000);
        // Worked through for 2025: 1.04 to the power 25 is about 2.66584, so 13838 a day becomes
        // 36889.84 and is stored as 36890, and 1176 an hour becomes 3135.02 and is stored as 3135.
        // Rounding has to follow std::nearbyint, as the stored figures are whole numbers.
        QCOMPARE(Row(QStringLiteral("SELECT St_CurTrafficDaily, St_CurTrafficHourly FROM State WHERE St_Bridge = ?"),
                     {m_bridge}),
                 (QVariantList{qint32(std::nearbyint(13838 * growth)), qint32(std::nearbyint(1176 * growth))}));
    }

    // "Создать" of the defects page opens the catalogue; a description chosen there becomes the bridge's defect
    // with its parameters. A picture object is linked to a file through the file choice.
    void defectsAndPicture()
    {
        QVERIFY(OpenPage(bpDefect));
        QString shownCaption;
        {
            TModalScript script([&](QDialog *dialog) {
                auto *catalogue = qobject_cast<TFormDefectShow *>(dialog);
                if (!catalogue)
                    return int(mrCancel);
                shownCaption = catalogue->windowTitle();
                // The entry is found by its code, which does not depend on how the catalogue's
                // tree is laid out or opened. OK then takes the entry it stands on.
                catalogue->PositionOnCode(QStringLiteral("1.1.1.2."));
                catalogue->BtnOK->click();
                return catalogue->result();
            });
            PageCommand(bpDefect, "Insert")->trigger();
        }
        NothingAsked();
        const QList<QVariantList> defects = Db()->SelectRows(
            QStringLiteral("SELECT Def_No, Def_Code, Def_Description FROM Defect WHERE Def_BrdNo = ?"), {m_bridge});
        QCOMPARE(defects.size(), 1);
        QCOMPARE(defects[0][1].toString(), QStringLiteral("1.1.1.2."));
        QCOMPARE(defects[0][2].toString(), QStringLiteral("Колейность покрытия глубиной более 2 см"));
        // Joins each parameter's name to its unit: L in м and H in см give "Lм;Hсм". The
        // parameters come from the catalogue's description; the step itself enters none.
        QCOMPARE(Value(QStringLiteral("SELECT group_concat(DefPar_Param || DefPar_Dim, ';') FROM DefParam WHERE "
                                      "DefPar_Defect = ?"),
                       {defects[0][0]})
                     .toString(),
                 QStringLiteral("Lм;Hсм"));
        // The bridge has a single defect, so the page's current record is the one just made.
        FillPage(bpDefect, {{QStringLiteral("Def_Localization"), QStringLiteral("Пролет 1, полоса наката")}});
        QCOMPARE(
            Value(QStringLiteral("SELECT Def_Localization FROM Defect WHERE Def_BrdNo = ?"), {m_bridge}).toString(),
            QStringLiteral("Пролет 1, полоса наката"));

        // A picture object, linked to a file of the home.
        QVERIFY(OpenPage(bpObject));
        {
            TModalScript script([](QDialog *dialog) {
                auto *kind = qobject_cast<TFormObjectType *>(dialog);
                if (!kind)
                    return int(mrCancel);
                // The script stands in for running the dialog, so the dialog is not shown unless
                // the script does it. Whatever the dialog sets up on being shown happens here,
                // before the choice is made, and can't overwrite it.
                kind->show();
                // The first choice gives an object of type 'G', by which the query below finds it.
                kind->RadioGroupType->SetItemIndex(0);
                kind->BtnOK->click();
                return kind->result();
            });
            PageCommand(bpObject, "Insert")->trigger();
        }
        NothingAsked();
        const qint32 object =
            Value(QStringLiteral("SELECT MAX(Obj_No) FROM BrdObj WHERE Obj_Bridge = ? AND Obj_TypeID = 'G'"),
                  {m_bridge})
                .toInt();
        QVERIFY(object > 0);
        // A small real picture is drawn, so the link leads to a file that can be loaded; Qt picks
        // the PNG format from the file's extension.
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        m_picture = m_home->filePath(QStringLiteral("фасад.png"));
        QVERIFY(image.save(m_picture));
        // NextLevel() goes into the object the navigator's query stands on, so it is first moved
        // to the new one.
        QVERIFY(Bridges()->QueryNavBrdObj->Locate(QStringLiteral("Obj_No"), object));
        Bridges()->NextLevel();
        QCOMPARE(int(Main()->GetViewKind()), int(lcBridgeObject));
        {
            TModalScript script([this](QDialog *dialog) {
                auto *files = qobject_cast<QFileDialog *>(dialog);
                if (!files)
                    return int(QDialog::Rejected);
                files->selectFile(m_picture);
                // accept() is protected in QFileDialog, but as a slot it can be called by name
                // through the meta-object.
                QMetaObject::invokeMethod(files, "accept");
                return dialog->result();
            });
            Bridges()->BtnLinkImageClick();
        }
        // Linking changes the object's record, and this command posts it; the path is looked for
        // in the database only after that.
        Bridges()->PopItemImageOLEPostClick();
        NothingAsked();
        QCOMPARE(Value(QStringLiteral("SELECT Obj_Source FROM BrdObj WHERE Obj_No = ?"), {object}).toString(),
                 m_picture);
    }
    // The wear page: "Создать" makes the structure's element set, inspected this year; the railing's
    // classification dialog, reached from its wear field, gives the element its wear; the page's post recomputes
    // the bridge's wear.
    void wearData()
    {
        QVERIFY(OpenPage(bpTitle));
        TFormDamage *wear = FormDamage();
        // The page belongs to the wear form but sits among the bridge's tabs, so it is found there
        // by its widget and not by a tag.
        QVERIFY(Bridges()->PagesBridge->SetActivePageIndex(Bridges()->PagesBridge->indexOf(wear->TabDamage)));
        {
            TModalScript script([](QDialog *dialog) {
                auto *set = qobject_cast<TFormCreateDmgElements *>(dialog);
                if (!set)
                    return int(mrCancel);
                set->BtnOK->click();
                return set->result();
            });
            // Triggering a disabled action does nothing and reports nothing. Without this check
            // the step would go on to a puzzling failure about missing elements.
            QVERIFY(wear->ActCreate->isEnabled());
            wear->ActCreate->trigger();
        }
        NothingAsked();
        const QList<QVariantList> elements = Db()->SelectRows(
            QStringLiteral("SELECT DD_Element FROM DmgData WHERE DD_Bridge = ? ORDER BY DD_Element"), {m_bridge});
        QVERIFY2(elements.size() > 10, qPrintable(QString::number(elements.size())));
        // The smallest and the largest inspection year are equal, so every element was entered for
        // the current year. The latest start year is 1975, from the passport and not from the day
        // the set was made.
        QCOMPARE(Row(QStringLiteral("SELECT MIN(DD_InputYear), MAX(DD_InputYear), MAX(DD_StartYear) FROM DmgData "
                                    "WHERE DD_Bridge = ?"),
                     {m_bridge}),
                 (QVariantList{m_year, m_year, 1975}));
        // Element 153 is the railing. The -1 beside it is the same one the rows carry in
        // DD_BldSup, where the other kinds of element would name a span or support.
        QVERIFY(wear->FindElementNode(153, -1));

        // The railing: its height found lower than the norm on half its length.
        wear->TreeDmgElements->setCurrentItem(wear->FindElementNode(153, -1));
        QCOMPARE(wear->GetSelectedElement(), 153);
        {
            TModalScript script([](QDialog *dialog) {
                // dynamic_cast works on any class with virtual functions, whether or not the
                // dialog has a meta-object of its own, which qobject_cast would need.
                auto *railing = dynamic_cast<TFormDmgRailingHeight *>(dialog);
                if (!railing)
                    return int(mrCancel);
                // The two inputs are numbered from 0. They are stored as the extra values 11 and
                // 12 of the element, which the query below reads back as "11=8800.0 12=50.0".
                railing->EnterInputText(0, QStringLiteral("8800"));
                railing->EnterInputText(1, QStringLiteral("50"));
                railing->BtnOK->click();
                return dialog->result();
            });
            wear->ElementFieldTools(wear->DBInpElementDamage, nullptr, 9004);
        }
        NothingAsked();
        QCOMPARE(Value(QStringLiteral("SELECT DD_InputDamage FROM DmgData WHERE DD_Bridge = ? AND DD_BldSup = -1 AND "
                                      "DD_Element = 153"),
                       {m_bridge})
                     .toDouble(),
                 50.0);
        // SQLite writes a real number into text with its decimal point, hence "8800.0" where
        // "8800" was typed.
        QCOMPARE(Value(QStringLiteral("SELECT group_concat(DE_ValueNo || '=' || DE_Value, ' ') FROM DmgExtra WHERE "
                                      "DE_Bridge = ? AND DE_BldSup = -1 AND DE_Element = 153"),
                       {m_bridge})
                     .toString(),
                 QStringLiteral("11=8800.0 12=50.0"));
        // The bridge's wear is stored in its state.
        QVERIFY(!Value(QStringLiteral("SELECT St_Damage FROM State WHERE St_Bridge = ?"), {m_bridge}).isNull());
        NothingAsked();
    }
    // "Состояние": the post of the state record computes the allowed speed from the wear and the required
    // clearance from the traffic, road and lanes; the page shows both.
    void speedAndClearance()
    {
        // The note itself is of no interest: changing any field of the state makes leaving the
        // page post the record, and the post is what computes both values. The wear was entered
        // after the last post of this page.
        FillPage(bpState, {{QStringLiteral("St_Note"), QStringLiteral("Осмотр 2001 г.")}});
        NothingAsked();
        const QVariantList state =
            Row(QStringLiteral("SELECT St_AllowedSpeed, St_RequiredGabarit, St_CurTrafficDaily FROM State WHERE "
                               "St_Bridge = ?"),
                {m_bridge});
        QVERIFY2(!state[0].isNull() && state[0].toDouble() > 0, qPrintable(state[0].toString()));
        // The arguments are the stored current traffic, then road type 1, category 2 and two lanes
        // from the general data page. The expected value comes from the program's own function, so
        // this proves that the right inputs reach it and not that its figures are right.
        QCOMPARE(state[1], CalcRequiredGabarit(state[2], 1, 2, 2, false));
        QVERIFY(!state[1].isNull());
        // Both are kept as read; restart() compares with them unless currentYear() has replaced
        // them by then.
        m_speed = state[0].toDouble();
        m_gabarit = state[1].toDouble();
        // The page shows the stored values on their lines.
        QVERIFY(OpenPage(bpState));
        TDBInpListBox *editor = Bridges()->PageEditor(bpState);
        TTable *table = Bridges()->GetFormTable(bpState);
        for (const char *name : {"St_AllowedSpeed", "St_RequiredGabarit"}) {
            TField *field = table->FieldByName(QLatin1String(name));
            // The line is looked up by its field, so a change in the order of the page's lines
            // doesn't matter. A negative answer means the field has no line on the page.
            const int line = editor->IndexOfField(field);
            QVERIFY2(line >= 0, name);
            // The line has to show the field's formatted text, not the raw number, and the text
            // must not be empty.
            QCOMPARE(editor->LinesSource()->GetLineText(line), field->DisplayText());
            QVERIFY2(!field->DisplayText().isEmpty(), name);
        }
    }
    // A query by form made in the queries folder, its condition typed on the general data page, run with the
    // search started at once; the bridges found are saved into the query's list.
    void queryIntoList()
    {
        // A second bridge of the road, beyond the kilometres the query asks for.
        QVERIFY(Main()->GotoWay(m_way));
        Main()->NextLevel();
        Main()->NextLevel();
        NamedChild<QAction>(Bridges(), "ActObjectInsert")->trigger();
        // The insert has opened the new bridge's passport, so its key can be taken from the page.
        m_otherBridge = Bridges()->PassportBridge();
        QVERIFY(m_otherBridge > m_bridge);
        // FillPage() works on m_bridge, so the two keys change places while the second passport is
        // filled. Without the exchange these values would overwrite the first bridge's name and
        // kilometre.
        std::swap(m_bridge, m_otherBridge);
        FillPage(bpCommon,
                 {{QStringLiteral("Cm_Name"), QStringLiteral("Путепровод")}, {QStringLiteral("Cm_Kilometer"), 31.2}});
        // Must follow before anything else uses m_bridge. It is reached even when a check inside
        // FillPage() fails, since a failed check leaves just the function it stands in.
        std::swap(m_bridge, m_otherBridge);
        QCOMPARE(
            Value(QStringLiteral("SELECT Cm_Kilometer FROM Common WHERE Cm_Bridge = ?"), {m_otherBridge}).toDouble(),
            31.2);

        ShowSubFolder(2, 1);
        QCOMPARE(int(Main()->GetViewKind()), int(lcQueries));
        const QString name = QStringLiteral("Мосты 10-20 км");
        {
            TModalScript script(FillRecord({{QStringLiteral("Name"), name}}));
            NamedChild<QAction>(Bridges(), "PopItemQueryInsert")->trigger();
        }
        NothingAsked();
        m_query = Value(QStringLiteral("SELECT Qry_No FROM BrdQry WHERE Name = ?"), {name}).toInt();
        QVERIFY(m_query > 0);
        // Creating a query also creates its list. Lists are tied to their owner by a type and a
        // key: type 1 is a query, 2 a calculation and 3 a repair plan.
        m_list =
            Value(QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 1 AND Lst_Object = ?"), {m_query})
                .toInt();
        QVERIFY(m_list > 0);
        QCOMPARE(Value(QStringLiteral("SELECT Lst_Name FROM BrdList WHERE Lst_No = ?"), {m_list}).toString(),
                 QStringLiteral("К запросу ") + name);

        Select(FindQueryNode(Main()->Tree, m_query, true));
        QCOMPARE(int(Main()->GetViewKind()), int(lcQuery));
        // The query has its own editors, one for each passport page, whose lines take conditions
        // and not values.
        TDBQueryInpListBox *editor = Bridges()->QueryPageEditor(bpCommon);
        QVERIFY(editor);
        const TCustomInpTitles *titles = editor->InpTitles();
        // Stays -1 when the titles are missing or none of them belongs to the field, and the check
        // after the loop then fails.
        int line = -1;
        for (int i = 0; titles && i < titles->GetCount(); ++i)
            if (titles->GetFieldName(i) == QStringLiteral("Cm_Kilometer"))
                line = i;
        QVERIFY(line >= 0);
        // The line is changed between starting the edit and reloading the editor, so the editor
        // shows the new text before the pages are posted.
        editor->LinesSource()->BeginEdit();
        // The two halves are applied to the same field: 12.345 meets both, 31.2 meets the first
        // and fails the second.
        editor->LinesSource()->SetLineText(line, QStringLiteral(">= 10 AND <= 20"));
        editor->ReloadEditor();
        // Writes the conditions into the query's record. The run takes place on the stored query,
        // so this has to come first.
        Bridges()->PostQueryPages();
        QVERIFY(Value(QStringLiteral("SELECT Qry_Common FROM BrdQry WHERE Qry_No = ?"), {m_query})
                    .toString()
                    .contains(QStringLiteral(">= 10 AND <= 20")));

        // Both search options are set here, so the result does not depend on what the settings
        // happened to hold.
        GetConfig()->SetExtendedSearch(false);
        GetConfig()->SetListActionReplace(true);
        // Counts the dialogs, so a command that opened none, or opened a second one, is noticed
        // even if the list came out right.
        int runs = 0;
        {
            TModalScript script([&runs](QDialog *dialog) {
                auto *run = qobject_cast<TFormQueryRun *>(dialog);
                if (!run)
                    return int(mrCancel);
                ++runs;
                run->BtnStart->click();
                return run->result();
            });
            Bridges()->findChild<QAction *>(QStringLiteral("PopItemBrdQueryRun"))->trigger();
        }
        QCOMPARE(runs, 1);
        NothingAsked();
        // The joined keys must equal the single key. A second bridge in the list would add a comma
        // and its number, and an empty list would give an empty text.
        QCOMPARE(Value(QStringLiteral("SELECT group_concat(Bridge) FROM BrdLItem WHERE List = ?"), {m_list}).toString(),
                 QString::number(m_bridge));
    }
    // The span structure's calculation data through its dialog (the span page's field tool), the figures of a
    // demonstration span of the same kind typed in and the dead load with its moments calculated by the dialog;
    // a calculation in the tasks folder with its vehicle; the query's list copied and pasted into the
    // calculation's bridges; "Рассчитать все" writes the bridge's real result into the protocol.
    void loadPassage()
    {
        // BuildAdd holds calculation data for some spans; the lowest numbered of them is taken, so
        // the span is sure to have the data read further down.
        const QMap<QString, QVariant> span =
            DemoRow(QStringLiteral("Building"), QStringLiteral("Bld_No = (SELECT MIN(Add_BldNo) FROM BuildAdd)"));
        QVERIFY(!span.isEmpty());
        QList<std::pair<QString, QVariant>> spanValues;
        for (const char *name : {"Bld_StaticSystem",
                                 "Bld_MainPartMaterial",
                                 "Bld_Width_B",
                                 "Bld_Width_T1",
                                 "Bld_Width_C1",
                                 "Bld_Width_G",
                                 "Bld_Width_C",
                                 "Bld_Width_G2",
                                 "Bld_Width_C2",
                                 "Bld_Width_T2",
                                 "Bld_ProjectLoads",
                                 "Bld_CrossUnionMethod",
                                 "Bld_CrossScheme",
                                 "Bld_PavementSlabThickness",
                                 "Bld_PavmClothesThickness",
                                 "Bld_MainBeamCount",
                                 "Bld_MainBeamHeightSpan",
                                 "Bld_MainBeamHeightSupport",
                                 "Bld_EdgeThickness",
                                 "Bld_CrossBeamCount",
                                 "Bld_CrossBeamHeight",
                                 "Bld_CrossBeamThickness"})
            // What the page derives itself (the full width) is not typed.
            if (!Bridges()->GetFormTable(bpBuilding)->FieldByName(QLatin1String(name))->ReadOnly())
                spanValues.append({QLatin1String(name), span.value(QLatin1String(name))});
        // The calculation dialog starts from the span's own record, so these figures have to be
        // posted before it is opened.
        FillPage(bpBuilding, spanValues);
        QVERIFY(OpenPage(bpBuilding));
        const qint32 bldNo =
            Value(QStringLiteral("SELECT Bld_No FROM Building WHERE Bld_Bridge = ?"), {m_bridge}).toInt();
        // The calculation data of the very span whose dimensions were just copied, so the two sets
        // of figures fit together.
        const QMap<QString, QVariant> add =
            DemoRow(QStringLiteral("BuildAdd"),
                    QStringLiteral("Add_BldNo = %1").arg(span.value(QStringLiteral("Bld_No")).toInt()));
        // The two questions of the creation, then the dead load's and its moments'.
        m_answerer->Answers = {IDYES, IDYES, IDYES, IDYES};
        bool shown = false;
        QList<double> moments;
        {
            // The script works in two stages: it enters the demonstration figures into the
            // dialog's table, then lets the dialog calculate from them and save.
            TModalScript script([&](QDialog *dialog) {
                auto *form = qobject_cast<TFormAddBuild *>(dialog);
                if (!form)
                    return int(mrCancel);
                shown = true;
                TTable *table = form->TblBuildAdd;
                table->Edit();
                // Copies the calculation fields by name. The span's key is left out so that the
                // row stays with this bridge's span and not the demonstration one; nulls and
                // read-only fields are passed over. "Coeffiicients" is spelled as the column is.
                for (auto it = add.begin(); it != add.end(); ++it)
                    if ((it.key().startsWith(QStringLiteral("Add_")) || it.key() == QStringLiteral("Coeffiicients"))
                        && it.key() != QStringLiteral("Add_BldNo") && !it.value().isNull()
                        && !table->FieldByName(it.key())->ReadOnly())
                        table->FieldByName(it.key())->SetValue(it.value());
                // The section, the dead load and the beams' moments are the dialog's own calculation over what
                // was typed.
                form->BtnCalcLoad->click();
                // Copied while the dialog still exists and before saving, as the moments are
                // checked after it has closed.
                moments = form->DeadLoadBuffer();
                form->BtnSave->click();
                // The data are already saved, so closing with cancel does not lose them; the check
                // of Add_Rb below confirms it.
                form->done(mrCancel);
                return form->result();
            });
            Guard(Bridges(), [this] { Bridges()->OpenAdditionalData(); });
        }
        QVERIFY(shown);
        // All four queued answers must have been used, two at the creation and two at the
        // calculation. The message leaves out the first two questions, so the ones about the load
        // are seen at once.
        QVERIFY2(m_answerer->Asked.size() == 4, qPrintable(m_answerer->Asked.mid(2).join(u'\n')));
        QVERIFY(m_answerer->Asked.at(2).startsWith(QStringLiteral("Пересчитать величину постоянной нагрузки?")));
        QVERIFY(m_answerer->Asked.at(3).startsWith(QStringLiteral("Величина постоянной нагрузки была изменена.")));
        QVERIFY(!moments.isEmpty());
        // all_of is true for an empty list, so the check that there are moments at all has to
        // stand before it.
        QVERIFY(std::all_of(moments.begin(), moments.end(), [](double moment) { return moment > 0.0; }));
        // The expected questions have been checked one by one; the list is emptied so that the
        // next look finds only new ones.
        m_answerer->Asked.clear();
        NothingAsked();
        // The span's record carries a mark that calculation data exist for it.
        QCOMPARE(Value(QStringLiteral("SELECT Bld_AddInfo FROM Building WHERE Bld_No = ?"), {bldNo}).toInt(), 1);
        QCOMPARE(Value(QStringLiteral("SELECT Add_Rb FROM BuildAdd WHERE Add_BldNo = ?"), {bldNo}),
                 add.value(QStringLiteral("Add_Rb")));

        // The calculation and its vehicle.
        ShowSubFolder(3, 1);
        QCOMPARE(int(Main()->GetViewKind()), int(lcPassLoads));
        TFormPassLoad *passLoad = FormOf<TFormPassLoad>(TObjectFormKind::PassLoad);
        {
            TModalScript script(FillRecord({{QStringLiteral("Pld_Name"), QStringLiteral("Трансформатор 54 т")}}));
            passLoad->ActObjectInsert->trigger();
        }
        NothingAsked();
        m_passLoad = Value(QStringLiteral("SELECT Pld_No FROM PassLoad WHERE Pld_Name = ?"),
                           {QStringLiteral("Трансформатор 54 т")})
                         .toInt();
        QVERIFY(m_passLoad > 0);
        // The calculation gets its own list on creation, of type 2, and the pasted bridges go into
        // that one.
        const qint32 calcList =
            Value(QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 2 AND Lst_Object = ?"),
                  {m_passLoad})
                .toInt();
        QVERIFY(calcList > 0);
        Select(FindPassLoadNode(Main()->Tree, m_passLoad, true));
        QCOMPARE(int(Main()->GetViewKind()), int(lcPassLoad));
        QCOMPARE(passLoad->ShownPassLoad(), m_passLoad);
        passLoad->PagesPassLoad->setCurrentWidget(passLoad->TabLoad);
        // The vehicle's figures are also taken from the demonstration database, so the step
        // calculates with a realistic load and not an invented one.
        const QMap<QString, QVariant> vehicle = DemoRow(QStringLiteral("Load"), QStringLiteral("Load_No = 1"));
        passLoad->TblLoad->Edit();
        for (const char *name :
             {"Load_FullMass", "Load_NumberAxes", "Load_DistanceOfAxes", "Load_LoadOfAxes", "Load_WheelsTrack",
              "Load_Length", "Load_Width", "Load_Height", "Load_SafetyFactor", "Load_DynamicFactor"})
            passLoad->TblLoad->FieldByName(QLatin1String(name))->SetValue(vehicle.value(QLatin1String(name)));
        passLoad->ItemLoadPost->trigger();
        NothingAsked();
        // The vehicle has the same key as its calculation, which is why Load_No is compared with
        // m_passLoad.
        QCOMPARE(Value(QStringLiteral("SELECT Load_LoadOfAxes FROM Load WHERE Load_No = ?"), {m_passLoad}),
                 vehicle.value(QStringLiteral("Load_LoadOfAxes")));

        // The query's bridges copied from its list into the calculation's.
        Select(FindListNode(Main()->Tree, m_list, true));
        QCOMPARE(int(Main()->GetViewKind()), int(lcList));
        // Copying takes the bridges that are marked, so the select command has to come first.
        Guard(Main(), [this] {
            Main()->ItemEditBrdSelectAction(0);
            Main()->ItemEditBrdCopyClick();
        });
        // Pasting goes into the list of the page that is shown. The calculation and its bridges
        // tab are therefore made current before the paste, and the query's list is left as it was.
        Select(FindPassLoadNode(Main()->Tree, m_passLoad, true));
        passLoad->PagesPassLoad->setCurrentWidget(passLoad->TabBridges);
        m_answerer->Answers = {IDYES};
        Guard(Main(), [this] { Main()->ItemEditBrdPasteClick(); });
        QCOMPARE(m_answerer->Asked.size(), 1);
        QVERIFY(m_answerer->Asked.first().contains(QStringLiteral("в текущий список?")));
        m_answerer->Asked.clear();
        NothingAsked();
        QCOMPARE(
            Value(QStringLiteral("SELECT group_concat(Bridge) FROM BrdLItem WHERE List = ?"), {calcList}).toString(),
            QString::number(m_bridge));
        // The paste also prepares a protocol row for each pair of calculation and bridge. It
        // starts in state 1, and the calculation below has to move it on.
        QCOMPARE(Value(QStringLiteral("SELECT Prt_State FROM Protocol WHERE Prt_PldNo = ? AND Prt_Bridge = ?"),
                       {m_passLoad, m_bridge})
                     .toInt(),
                 1);
        QCOMPARE(passLoad->QueryBridges->RecordCount(), 1);

        passLoad->QueryBridges->First();
        {
            TModalScript script([](QDialog *dialog) {
                auto *batch = qobject_cast<TFormCalcBridges *>(dialog);
                if (!batch)
                    return int(mrCancel);
                // The protocol is read as soon as the command returns, so the whole batch is done
                // within this click before the dialog is closed.
                batch->BtnStart->click();
                batch->done(mrCancel);
                return int(mrCancel);
            });
            passLoad->ItemCalcAll->trigger();
        }
        // A real result: forbidden, axis only or allowed, with both factors.
        NothingAsked();
        const QVariantList protocol =
            Row(QStringLiteral("SELECT Prt_State, Prt_AxisPosFactor, Prt_RiskyPosFactor FROM Protocol WHERE Prt_PldNo "
                               "= ? AND Prt_Bridge = ?"),
                {m_passLoad, m_bridge});
        const int state = protocol.value(0).toInt();
        m_passState = state;
        // Any of the three results will do, as the step checks that a calculation took place and
        // not which verdict it gave. A row left in state 1 would fail.
        QVERIFY2(state == 2 || state == 6 || state == 7, qPrintable(QString::number(state)));
        QVERIFY(protocol.value(1).toDouble() > 0.0);
        QVERIFY(protocol.value(2).toDouble() > 0.0);
    }
    // A repair plan made in its folder (name, year, money on its page), the query's bridges pasted into its
    // list; "Оценить" evaluates the marked bridges into the plan's protocol and "Подвести итог" sums it up.
    void repairPlan()
    {
        // Folder 3 and 3 holds the repair plans; it is kept in hand here because the plan's own
        // node is looked up below it later.
        QTreeWidgetItem *folder = FindSubNode(Main()->Tree, 3, 3);
        QVERIFY(folder);
        LevelAt(folder)->ExpandNode();
        Select(folder);
        QCOMPARE(int(Main()->GetViewKind()), int(lcRepairPlans));
        TFormRepairPlan *plans = FormOf<TFormRepairPlan>(TObjectFormKind::RepairPlan);
        m_answerer->Answers = {IDYES};
        Guard(plans, [plans] { plans->CreatePlanClick(); });
        Main()->ApplyPendingChange();
        // An entry of Asked joins the text, the caption and a number with bars. It is compared
        // whole here; other checks look at the beginning or a part, where the rest varies.
        QCOMPARE(m_answerer->Asked.value(0), QStringLiteral("Создать новый план ремонта?|Создание плана ремонта|123"));
        m_answerer->Asked.clear();
        // The plan is still a record being inserted at this point. It gets into the database with
        // CommitChanges(), so its key can't be queried earlier.
        QVERIFY(plans->PlanInserting());
        auto *table = plans->TblRepPlan;
        // The year after the database's current one.
        const QString name = QStringLiteral("Ремонт %1").arg(m_year + 1);
        // The page's table is filled directly; the amount of 5000 comes back in the text of the
        // summary at the end of the step.
        table->FieldByName(QStringLiteral("RP_Name"))->SetAsString(name);
        table->FieldByName(QStringLiteral("RP_EvalYear"))->SetAsInteger(m_year + 1);
        table->FieldByName(QStringLiteral("RP_Money"))->SetAsFloat(5000);
        Guard(plans, [plans] { plans->CommitChanges(); });
        NothingAsked();
        m_plan = Value(QStringLiteral("SELECT RP_No FROM RepPlan WHERE RP_Name = ?"), {name}).toInt();
        QVERIFY(m_plan > 0);
        const qint32 planList =
            Value(QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 3 AND Lst_Object = ?"), {m_plan})
                .toInt();
        QVERIFY(planList > 0);

        // The list is copied again, so the step does not rely on what loadPassage() left in the
        // clipboard.
        Select(FindListNode(Main()->Tree, m_list, true));
        Guard(Main(), [this] {
            Main()->ItemEditBrdSelectAction(0);
            Main()->ItemEditBrdCopyClick();
        });
        // The plan is found by its key among the children of its folder. The folder's node is
        // fetched afresh, after the other pages have been visited.
        QTreeWidgetItem *planNode = LevelAt(FindSubNode(Main()->Tree, 3, 3))->FindChild(m_plan);
        QVERIFY(planNode);
        Select(planNode);
        QCOMPARE(int(Main()->GetViewKind()), int(lcRepairPlan));
        plans->PageRepairPlan->setCurrentWidget(plans->TabBridges);
        m_answerer->Answers = {IDYES};
        Guard(Main(), [this] { Main()->ItemEditBrdPasteClick(); });
        QCOMPARE(m_answerer->Asked.size(), 1);
        m_answerer->Asked.clear();
        NothingAsked();
        QCOMPARE(
            Value(QStringLiteral("SELECT group_concat(Bridge) FROM BrdLItem WHERE List = ?"), {planList}).toString(),
            QString::number(m_bridge));
        // As with the calculation, the paste adds a protocol row in state 1, waiting to be
        // evaluated.
        QCOMPARE(Value(QStringLiteral("SELECT RPP_ProtocolState FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_Bridge = ?"),
                       {m_plan, m_bridge})
                     .toInt(),
                 1);

        // The evaluation covers the marked bridges, so they are marked on the plan's own page
        // before the command.
        Main()->ItemEditBrdSelectAction(0);
        {
            TModalScript script([](QDialog *dialog) {
                auto *eval = qobject_cast<TFormEvalRepairPlan *>(dialog);
                if (!eval)
                    return int(mrCancel);
                eval->show();
                eval->BtnStart->click();
                eval->done(mrCancel);
                return int(mrCancel);
            });
            plans->ActEvaluate->trigger();
        }
        NothingAsked();
        // Evaluated (state 3), with a cost.
        const QVariantList evaluated = Row(
            QStringLiteral("SELECT RPP_ProtocolState, RPP_Money FROM RPlanPrt WHERE RPP_RPNo = ? AND RPP_Bridge = ?"),
            {m_plan, m_bridge});
        QCOMPARE(evaluated.value(0).toInt(), 3);
        QVERIFY2(!evaluated.value(1).isNull() && evaluated.value(1).toDouble() > 0.0,
                 qPrintable(evaluated.value(1).toString()));

        // The summary is itself a question. No is answered, as only its text is of interest here.
        m_answerer->Answers = {IDNO};
        plans->ActSumUp->trigger();
        QCOMPARE(m_answerer->Asked.size(), 1);
        QVERIFY2(m_answerer->Asked.first().startsWith(QStringLiteral("Выделяемые средства: 5000 тыс.руб.")),
                 qPrintable(m_answerer->Asked.first()));
        m_answerer->Asked.clear();
    }

    // The passport printed into the templates (the documents made, their text read from the .docx), the query's
    // list exported to a spreadsheet and to HTML through the list's print command.
    void documents()
    {
        // A path where nothing exists, so an office program installed on the machine plays no part
        // and the outcome is the same everywhere.
        TOfficeRenderer::SetOfficeProgram(m_home->filePath(QStringLiteral("no-such-soffice")));
        GetConfig()->SetPrintForms(255);
        QVERIFY(OpenPage(bpTitle));
        QStringList paths;
        {
            TModalScript script([&paths](QDialog *dialog) {
                auto *print = qobject_cast<TFormPrintBrd *>(dialog);
                if (!print)
                    return int(mrCancel);
                print->BtnStart->click();
                // The forms are asked for after printing, and each gives the path of its document,
                // so whatever was printed is opened and read below.
                for (int form : print->ListedForms())
                    paths << TFormPrintBrd::DocumentPath(form);
                print->BtnClose->click();
                print->BtnClose->click();
                return print->result();
            });
            Bridges()->PrintPassport(true);
        }
        NothingAsked();
        QVERIFY(paths.size() > 1);
        QString passport;
        // The texts of all the documents are joined, so each expected text may stand in any of
        // them. It has to be unbroken in the XML to be found: formatting that divides it would
        // hide it.
        for (const QString &path : paths) {
            QVERIFY2(QFileInfo(path).absolutePath().startsWith(m_home->path()), qPrintable(path));
            passport += QString::fromUtf8(TDocxDocument::Open(path)->PartXml(QStringLiteral("word/document.xml")));
        }
        // One text from each source: the general data, the road, the catalogue's defect, and the
        // kilometre 12.345 written as 12 km plus 345 m.
        for (const QString &text : {QStringLiteral("Мост через р. Луговую"), QStringLiteral("Северный обход"),
                                    QStringLiteral("Колейность покрытия"), QStringLiteral("12+345")})
            QVERIFY2(passport.contains(text), qPrintable(text));

        // The list of the query: a spreadsheet of the documents folder, shown by the desktop.
        Select(FindListNode(Main()->Tree, m_list, true));
        QCOMPARE(int(Main()->GetViewKind()), int(lcList));
        // The print command is the same for both kinds; this setting decides whether the
        // spreadsheet or the HTML dialog opens.
        GetConfig()->SetCurrentPrintKind(TVelmarodConfig::cpkExcel);
        QString workbook;
        {
            TModalScript script([&workbook](QDialog *dialog) {
                auto *print = qobject_cast<TFormExcelPrint *>(dialog);
                if (!print)
                    return int(mrCancel);
                print->show();
                print->BtnStart->click();
                // Asked for before the dialog is closed, as it is the dialog that knows the file's
                // name.
                workbook = print->DocumentFile();
                print->BtnClose->click();
                return print->result();
            });
            Bridges()->Print();
        }
        NothingAsked();
        QVERIFY(QFileInfo(workbook).absolutePath().startsWith(m_home->path()));
        // The opener replaced in initTestCase() has noted the file, which shows that the program
        // handed it to the desktop.
        QVERIFY(m_opened.contains(QUrl::fromLocalFile(workbook)));
        // An .xlsx file keeps its cell texts in this shared part, so the sheet itself need not be
        // read.
        const QString strings = ZipPart(workbook, "xl/sharedStrings.xml");
        QVERIFY2(strings.contains(QStringLiteral("Мост через р. Луговую")), qPrintable(strings.left(2000)));
        QVERIFY(!strings.contains(QStringLiteral("Путепровод")));

        // The same list as HTML, read while our window shows it.
        GetConfig()->SetCurrentPrintKind(TVelmarodConfig::cpkHtml);
        GetConfig()->SetHtmlSetFileName(false);
        // Inside the home, so the check below can tell that the setting was followed.
        GetConfig()->SetFolderHtml(m_home->filePath(QStringLiteral("HTML")));
        QString html;
        QString htmlFile;
        {
            TModalScript script([&](QDialog *dialog) {
                auto *print = qobject_cast<TFormHtmlPrint *>(dialog);
                if (!print)
                    return int(mrCancel);
                print->show();
                print->BtnStart->click();
                htmlFile = print->DocumentFile();
                QFile file(htmlFile);
                if (file.open(QIODevice::ReadOnly)) {
                    const QByteArray bytes = file.readAll();
                    // The decoder follows the encoding the page itself declares, so the check
                    // doesn't fix one; UTF-8 is used when Qt has no decoder for what was declared.
                    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
                    html = decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
                }
                print->BtnClose->click();
                return print->result();
            });
            Bridges()->Print();
        }
        NothingAsked();
        QVERIFY2(htmlFile.startsWith(m_home->filePath(QStringLiteral("HTML"))), qPrintable(htmlFile));
        QVERIFY2(html.contains(QStringLiteral("Мост через р. Луговую")), qPrintable(html.left(2000)));
        QVERIFY(html.contains(QStringLiteral("Северный обход")));
        QVERIFY(!html.contains(QStringLiteral("Путепровод")));
    }

    // A user report made in the report editor (its SQL with a road parameter), run from the tree with the road
    // chosen: the day's two bridges of the road.
    void userReport()
    {
        // The reports sit directly in a top folder, so there is no subfolder to look up.
        QTreeWidgetItem *folder = FindTopNode(Main()->Tree, 4);
        QVERIFY(folder);
        LevelAt(folder)->ExpandNode();
        Select(folder);
        TFormReport *reports = FormOf<TFormReport>(TObjectFormKind::Report);
        qint32 report = -1;
        {
            TModalScript script([&report](QDialog *dialog) {
                auto *editor = qobject_cast<TFormReportEdit *>(dialog);
                if (!editor)
                    return int(mrCancel);
                editor->EditDataSet->FieldByName(QStringLiteral("Rpt_Name"))
                    ->SetAsString(QStringLiteral("Мосты дороги за день"));
                editor->DBMemoSQL->setPlainText(QStringLiteral(
                    "SELECT B.Brd_No, C.Cm_Kilometer, C.Cm_Name\r\nFROM Bridge B JOIN Common C ON "
                    "C.Cm_Bridge = B.Brd_No\r\nWHERE B.Brd_WayNo = :Road\r\nORDER BY\r\nC.Cm_Kilometer"));
                // Applying the SQL fills the table of parameters from the names in it, here Road,
                // and then stops at the missing type. The exception is expected and the parameter
                // is completed by hand below.
                try {
                    editor->ApplySql();
                } catch (const Exception &) {
                    // The new parameter has no type yet.
                }
                TMemTable *params = editor->MemTblParams;
                // Without the parameter the edit is skipped; the value looked for at the end of
                // the step would then be missing.
                if (params->Locate(QStringLiteral("Prm_Name"), QStringLiteral("Road"))) {
                    params->Edit();
                    params->FieldByName(QStringLiteral("Prm_FieldType"))->SetAsInteger(101);
                    params->FieldByName(QStringLiteral("Prm_Title"))->SetAsString(QStringLiteral("Дорога"));
                    params->Post();
                }
                // Read while the editor and its record are still there; the lambda hands it out by
                // reference.
                report = editor->EditDataSet->FieldByName(QStringLiteral("Rpt_No"))->AsInteger();
                editor->done(mrOk);
                return editor->result();
            });
            reports->ActObjectInsert->trigger();
        }
        NothingAsked();
        QVERIFY(report > 0);
        m_report = report;
        // The report's definition is kept in the system database, so Value(), which reads the
        // working one, can't be used. The value given to the parameter is stored in the working
        // database, as the last check shows.
        TDatabase *system = OpenDatabaseByAlias(QStringLiteral("PSystemDB"));
        QCOMPARE(
            system->SelectValue(QStringLiteral("SELECT Rpt_Name FROM Report WHERE Rpt_No = ?"), {report}).toString(),
            QStringLiteral("Мосты дороги за день"));
        // Positions the list on the new report, so that NextLevel() enters this one.
        QVERIFY(reports->ReportList()->Locate(QStringLiteral("Rpt_No"), report));
        Main()->NextLevel();
        QCOMPARE(reports->ShownReport(), report);
        {
            TModalScript script([this](QDialog *dialog) {
                auto *edit = qobject_cast<TFormReportParamEdit *>(dialog);
                if (!edit)
                    return int(mrCancel);
                edit->MemoryParamValue->FieldByName(QStringLiteral("PV_LookInt"))->SetValue(m_way);
                edit->done(mrOk);
                return edit->result();
            });
            // Closing the parameter dialog with OK runs the report, so the result can be read
            // straight after.
            reports->EditParamValue();
        }
        NothingAsked();
        TReportResult *result = reports->QueryResult;
        // Both bridges of the road are expected. The SQL sorts by kilometre, so 12.345 comes
        // before 31.2 and the first record is the bridge over the river.
        QCOMPARE(result->RecordCount(), 2);
        result->First();
        QCOMPARE(result->FieldByName(QStringLiteral("Cm_Name"))->AsString(), QStringLiteral("Мост через р. Луговую"));
        QCOMPARE(Value(QStringLiteral("SELECT PV_IntegerValue FROM ParValue WHERE PV_Report = ? AND PV_ParamName = "
                                      "'Road'"),
                       {report})
                     .toInt(),
                 m_way);
    }
    // A second working database made by tolvarn from the root; the first opened again from "Переоткрыть"; the
    // query's list exported into the second through the list's export menu.
    void exportIntoSecondDatabase()
    {
        // The new database becomes the open one in place of the first, which the count of no
        // bridges confirms.
        CreateDatabase(QStringLiteral("Вторая"));
        m_secondFolder = QDir(m_home->filePath(QStringLiteral("Базы"))).filePath(QStringLiteral("Вторая"));
        QCOMPARE(QDir::cleanPath(Db()->Folder()), m_secondFolder);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt(), 0);
        // An answer is held ready in case reopening asks something. Whether it does is not
        // checked, so both lists are emptied afterwards.
        m_answerer->Answers = {IDYES};
        // The menu is filled from the list of recent databases, which has just changed, so it is
        // rebuilt before its actions are searched.
        Contents()->RebuildReopenMenu();
        QAction *reopen = nullptr;
        // An action may show the path with either kind of separator, so both forms are tried.
        for (QAction *action : Contents()->PopItemDatabaseReopen->actions())
            if (action->text().contains(QDir::toNativeSeparators(m_folder)) || action->text().contains(m_folder))
                reopen = action;
        QVERIFY(reopen);
        reopen->trigger();
        m_answerer->Answers.clear();
        m_answerer->Asked.clear();
        NothingAsked();
        QCOMPARE(QDir::cleanPath(Db()->Folder()), m_folder);
        // Two bridges show that this is the day's database and not the new empty one.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt(), 2);

        Select(FindListNode(Main()->Tree, m_list, true));
        QCOMPARE(int(Main()->GetViewKind()), int(lcList));
        // The export menu fills itself when it is about to be shown. The signal is sent by hand,
        // since nothing pops the menu up here.
        Q_EMIT NamedChild<QMenu>(Bridges(), "MenuExport")->aboutToShow();
        QAction *target = nullptr;
        for (QAction *action : NamedChild<QMenu>(Bridges(), "MenuExport")->actions())
            if (action->text().contains(m_secondFolder))
                target = action;
        QVERIFY(target);
        QString caption;
        {
            TModalScript script([&caption](QDialog *dialog) {
                auto *form = qobject_cast<TFormListExport *>(dialog);
                if (!form)
                    return int(mrCancel);
                caption = form->windowTitle();
                form->BtnOK->click();
                return form->result();
            });
            target->trigger();
        }
        NothingAsked();
        // The caption carries the list's name, itself made of "К запросу " and the query's name.
        QCOMPARE(caption, QStringLiteral("Экспорт списка мостов К запросу Мосты 10-20 км"));
        // Opened on a connection of its own, so the first database stays the one the program works
        // with.
        TDatabase second(QStringLiteral("WalkSecond"), QStringLiteral("velmarod.sqlite"));
        second.Open(m_secondFolder);
        // One bridge and not two: the export follows the list, not the road.
        QCOMPARE(second.SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt(), 1);
        // These joins give a row only if the road, region and organisation came along and the
        // bridge's references lead to them in the new database. A lost reference gives no row, and
        // the comparison fails.
        QCOMPARE(second
                     .SelectRows(QStringLiteral("SELECT Cm_Name, Way_Name, Reg_Name, Own_Name FROM Bridge JOIN Common "
                                                "ON Cm_Bridge = Brd_No JOIN Way ON Way_No = Brd_WayNo JOIN Region ON "
                                                "Reg_No = Cm_Region JOIN Owner ON Own_No = Cm_Owner"))
                     .value(0),
                 (QVariantList{QStringLiteral("Мост через р. Луговую"), QStringLiteral("Северный обход"),
                               QStringLiteral("Приозерный"), QStringLiteral("ДРСУ-3")}));
        QCOMPARE(second.SelectValue(QStringLiteral("SELECT Def_Code FROM Defect")).toString(),
                 QStringLiteral("1.1.1.2."));
        QCOMPARE(second.SelectValue(QStringLiteral("SELECT COUNT(*) FROM BrdObj")).toInt(), 1);
        QVERIFY(second.SelectValue(QStringLiteral("SELECT COUNT(*) FROM DmgData")).toInt() > 10);
        // The source is as it was.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt(), 2);
    }

    // The current year changed on the wear page of "Параметры" to the next one: the change dialog recomputes every
    // bridge's traffic, speed and clearance for the new year.
    void currentYear()
    {
        // Read before the change, so the step can show that the figure started from the old year.
        const int before =
            Value(QStringLiteral("SELECT St_CurTrafficDaily FROM State WHERE St_Bridge = ?"), {m_bridge}).toInt();
        TFormDamage *wear = FormDamage();
        QCOMPARE(wear->GetCurrentYear(), m_year);
        const int next = m_year + 1;
        int shownYear = 0;
        {
            // The runner is called for both dialogs, the options and then the change of year, and
            // tells them apart by their class. The second one is opened by accepting the first.
            TModalScript script([&shownYear, next](QDialog *dialog) {
                if (auto *options = qobject_cast<TFormOptions *>(dialog)) {
                    options->show();
                    // The tab is found by its title without the ampersand that marks its shortcut
                    // letter.
                    for (int i = 0; i < options->Pages->count(); ++i)
                        if (options->Pages->tabText(i).remove(u'&') == QStringLiteral("Износ"))
                            options->Pages->setCurrentIndex(i);
                    // When there is no field for the year the dialog is cancelled; shownYear then
                    // stays 0 and the comparison after the block fails.
                    if (!options->SpinCurrentYear)
                        return int(mrCancel);
                    // The year shown is noted before it is changed, to prove that the page offered
                    // the database's current one.
                    shownYear = options->SpinCurrentYear->value();
                    options->SpinCurrentYear->setValue(next);
                    options->accept();
                    return options->result();
                }
                auto *change = qobject_cast<TFormDmgChangeCurYear *>(dialog);
                if (!change)
                    return int(mrCancel);
                change->show();
                change->BtnStart->click();
                return change->result();
            });
            Guard(Main(), [this] { Main()->ItemViewOptionsClick(); });
        }
        QCOMPARE(shownYear, m_year);
        NothingAsked();
        QCOMPARE(wear->GetCurrentYear(), next);
        // The current year is itself a row of DmgExtra, with -1 for bridge, support and element,
        // and value number 1.
        QCOMPARE(Value(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = -1 AND DE_BldSup = -1 AND "
                                      "DE_Element = -1 AND DE_ValueNo = 1"))
                     .toInt(),
                 next);
        const QVariantList state = Row(QStringLiteral("SELECT St_CurTrafficDaily, St_AllowedSpeed, St_RequiredGabarit "
                                                      "FROM State WHERE St_Bridge = ?"),
                                       {m_bridge});
        // One more year of 4 % growth from the input year 2000.
        QCOMPARE(before, qint32(std::nearbyint(13838 * std::pow(1.04, m_year - 2000))));
        // The traffic has to be computed again from the input year, not grown from the rounded
        // figure. From 2025 to 2026 the first way gives 38365.44, stored as 38365, while 36890
        // times 1.04 would give 38365.6 and be rounded to 38366.
        QCOMPARE(state[0].toInt(), qint32(std::nearbyint(13838 * std::pow(1.04, next - 2000))));
        QVERIFY(!state[1].isNull());
        QCOMPARE(state[2], CalcRequiredGabarit(state[0], 1, 2, 2, false));
        // Replaces what speedAndClearance() kept, so that restart() expects the values of the new
        // year.
        m_speed = state[1].toDouble();
        m_gabarit = state[2].toDouble();
    }

    // Every form and both databases closed as the program ends; a new start in the same settings home opens the
    // working database again and finds the day's work.
    void restart()
    {
        // Noted before the program ends; the next run is expected to open on the same kind of
        // view.
        const qint32 lastView = Main()->GetViewKind();
        // The program is ended properly before it is destroyed, since what it saves on closing is
        // what the second run is tested on.
        m_run->Finish();
        m_run.reset();
        QVERIFY(!ModuleDatabase());
        // Without this the second run could read settings from memory, and the test wouldn't show
        // that they were saved.
        ResetRegistryCache();
        QVERIFY2(StartProgram(), qPrintable(m_answerer->Asked.join(u'\n')));
        NothingAsked();
        QVERIFY(Main()->IsDatabaseOpen());
        QCOMPARE(QDir::cleanPath(Db()->Folder()), m_folder);
        QCOMPARE(int(Main()->GetViewKind()), int(lastView));
        // The last opened comes first: the second database was created, then the first was
        // reopened and moved ahead of it.
        QCOMPARE(GetConfig()->Reopen()->Strings().mid(0, 2), (QStringList{m_folder, m_secondFolder}));
        QCOMPARE(Value(QStringLiteral("SELECT Way_Name FROM Way WHERE Way_No = ?"), {m_way}).toString(),
                 QStringLiteral("Северный обход"));
        QCOMPARE(Value(QStringLiteral("SELECT Reg_Name FROM Region WHERE Reg_No = ?"), {m_region}).toString(),
                 QStringLiteral("Приозерный"));
        QCOMPARE(Value(QStringLiteral("SELECT Own_Name FROM Owner WHERE Own_No = ?"), {m_owner}).toString(),
                 QStringLiteral("ДРСУ-3"));
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt(), 2);
        QCOMPARE(
            Row(QStringLiteral("SELECT Cm_Name, Cm_Kilometer, Cm_Region, Cm_Owner FROM Common WHERE Cm_Bridge = ?"),
                {m_bridge}),
            (QVariantList{QStringLiteral("Мост через р. Луговую"), 12.345, m_region, m_owner}));
        QCOMPARE(
            Value(QStringLiteral("SELECT Def_Localization FROM Defect WHERE Def_BrdNo = ?"), {m_bridge}).toString(),
            QStringLiteral("Пролет 1, полоса наката"));
        QCOMPARE(Value(QStringLiteral("SELECT Obj_Source FROM BrdObj WHERE Obj_Bridge = ?"), {m_bridge}).toString(),
                 m_picture);
        QCOMPARE(Value(QStringLiteral("SELECT DD_InputDamage FROM DmgData WHERE DD_Bridge = ? AND DD_Element = 153"),
                       {m_bridge})
                     .toDouble(),
                 50.0);
        // Compared with the values kept after the change of year, not with those of the first
        // calculation.
        QCOMPARE(Row(QStringLiteral("SELECT St_AllowedSpeed, St_RequiredGabarit FROM State WHERE St_Bridge = ?"),
                     {m_bridge}),
                 (QVariantList{m_speed, m_gabarit}));
        QCOMPARE(Value(QStringLiteral("SELECT group_concat(Bridge) FROM BrdLItem WHERE List = ?"), {m_list}).toString(),
                 QString::number(m_bridge));
        QCOMPARE(Value(QStringLiteral("SELECT Prt_State FROM Protocol WHERE Prt_PldNo = ? AND Prt_Bridge = ?"),
                       {m_passLoad, m_bridge})
                     .toInt(),
                 m_passState);
        QCOMPARE(FormDamage()->GetCurrentYear(), m_year + 1);
        // The report has to be found in the system database opened by the new run, which shows
        // that the report editor stored it for good.
        QVERIFY(OpenDatabaseByAlias(QStringLiteral("PSystemDB"))
                    ->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Report WHERE Rpt_No = ?"), {m_report})
                    .toInt()
                == 1);
        // The passport opens on the bridge as it was left.
        Main()->GotoBridge(m_bridge);
        QCOMPARE(int(Main()->GetViewKind()), int(lcBridge));
        QCOMPARE(Bridges()->GetFormTable(bpCommon)->FieldByName(QStringLiteral("Cm_Name"))->AsString(),
                 QStringLiteral("Мост через р. Луговую"));
        NothingAsked();
    }
};

// Written out instead of using Qt's ready-made main, because the steps need the program's own
// application class and title. The value returned is 0 when every check passed.
int main(int argc, char **argv)
{
    // Has to exist before the test object and any window are made, and to outlive them.
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    TestWalk test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_walk.moc"
