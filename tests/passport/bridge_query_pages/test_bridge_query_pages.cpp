/*
 * Drives the bridge query pages inside a started copy of the program and checks what ends up in
 * its SQLite file, on the editor lines and in the messages asked. For every test a demo home is
 * made in a temporary folder, rows are seeded into its database, and only then is the program
 * started, so the tree and forms read the seeded rows. A test goes to the query's tree node, which
 * builds and shows the pages, puts text on condition lines, and then posts, runs or leaves the
 * query. Modal dialogs are answered by a script that must be installed before the call that opens
 * them. What was saved is read back through a separate database object, so text that is merely
 * typed is told apart from text that is stored.
 */
#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/form_edit_lookup_field.h"
#include "framework/dialogs/frm_edit_date.h"
#include "framework/forms/editor_forms.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/dialogs/defect_show.h"
#include "passport/main/form_main.h"
#include "passport/main/form_statistic.h"
#include "passport/main/startup.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/module_tree.h"
#include "passport/query/condition_dialogs.h"
#include "passport/query/form_query_run.h"
#include "passport/query/query_inp_list_box.h"
#include "platform/base/app_title.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/modal.h"
#include "program_doubles.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The name is used again when checking the caption of the run dialog, which is a fixed prefix
// followed by this text.
const QString QueryName = QStringLiteral("Запрос страниц");

// Keys of the seeded rows, filled by Seed; -1 marks a key that has not been set.
struct TFixture
{
    qint32 Way = -1;
    // Named alike; only the first has a span structure in the searched range.
    qint32 Bridges[3] = {-1, -1, -1};
    // The query whose conditions the tests type; GoToQuery shows it unless told another key.
    qint32 Query = -1;
    // The list tied to Query by Lst_ObjectType 1 and Lst_Object. A run that saves writes here, and
    // Items reads it back.
    qint32 ResultList = -1;
    // Has a list of its own but no conditions, so its pages must show empty lines when the tests
    // switch to it.
    qint32 OtherQuery = -1;
};

// Writes the rows straight into the database in the given folder and returns their keys. It has to
// run before the program starts, because the tests look for the seeded query in the tree the
// program loads.
TFixture Seed(const QString &folder)
{
    TFixture fx;
    TDatabase db(QStringLiteral("Seed"), QStringLiteral("velmarod.sqlite"));
    db.Open(folder);
    // Runs a query that gives one number. MAX over an empty table is NULL, which toInt turns into
    // 0.
    const auto last = [&db](const char *sql) {
        return db.SelectValue(QLatin1String(sql)).toInt();
    };
    // The road number is chosen before the insert and passed in, while the other keys are assigned
    // on insert and read back afterwards.
    fx.Way = last("SELECT MAX(Way_No) + 1 FROM Way");
    db.ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (?, 'Испытательная')"), {fx.Way});
    // Spans and names are paired by index so that neither condition is enough alone:
    // "Проверочный.." fits the first and second bridge, 20 to 40 fits the first and third (30 and
    // 30, not 100), and both together leave just the first.
    const double spans[3] = {30, 100, 30};
    const char *names[3] = {"Проверочный мост 1", "Проверочный мост 2", "Другой мост"};
    // A bridge is spread over four tables joined by its key. The kilometre is the index plus one,
    // so the three stand at 1, 2 and 3 on the same road.
    for (int i = 0; i < 3; ++i) {
        db.ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_WayNo) VALUES (?)"), {fx.Way});
        // Reading the largest key finds the new row because nothing else writes to the table
        // between the insert and this select. It also makes the three keys ascend, which
        // RoadBridges relies on.
        fx.Bridges[i] = last("SELECT MAX(Brd_No) FROM Bridge");
        db.ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name, Cm_Obstacle) "
                                  "VALUES (?, ?, ?, 'ручей')"),
                   {fx.Bridges[i], double(i + 1), QString::fromUtf8(names[i])});
        db.ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge) VALUES (?)"), {fx.Bridges[i]});
        db.ExecSQL(QStringLiteral("INSERT INTO Building (Bld_Bridge, Bld_Lmax) VALUES (?, ?)"),
                   {fx.Bridges[i], spans[i]});
    }
    db.ExecSQL(QStringLiteral("INSERT INTO BrdQry (Name) VALUES (?)"), {QueryName});
    fx.Query = last("SELECT MAX(Qry_No) FROM BrdQry");
    // The list is linked to its query by key; its name follows the same "К запросу " pattern that
    // newQueryFindsAndKeepsItsBridges expects of a list made by the program.
    db.ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (1, ?, ?)"),
               {fx.Query, QStringLiteral("К запросу ") + QueryName});
    fx.ResultList = last("SELECT MAX(Lst_No) FROM BrdList");
    db.ExecSQL(QStringLiteral("INSERT INTO BrdQry (Name) VALUES ('Второй запрос')"));
    fx.OtherQuery = last("SELECT MAX(Qry_No) FROM BrdQry");
    db.ExecSQL(QStringLiteral("INSERT INTO BrdList (Lst_ObjectType, Lst_Object, Lst_Name) VALUES (1, ?, ?)"),
               {fx.OtherQuery, QStringLiteral("К запросу Второй запрос")});
    // A bridge the search does not find stands in the list before the run.
    db.ExecSQL(QStringLiteral("INSERT INTO BrdLItem (List, Bridge) VALUES (?, ?)"), {fx.ResultList, fx.Bridges[1]});
    return fx;
}

// Runs the modal dialogs with a script while it lives.
struct TModalScript
{
    // The destructor sets an empty runner and not the previous one, so a script created while
    // another lives does not hand control back to it. Keep a script in a block of its own when a
    // later dialog needs different answers.
    explicit TModalScript(TModalRunner runner) { SetModalRunner(std::move(runner)); }
    ~TModalScript() { SetModalRunner({}); }
};

// The line of the field on the page's editor; -1 without one.
int LineOf(TDBQueryInpListBox *editor, const QString &field)
{
    const TCustomInpTitles *titles = editor->InpTitles();
    // The null check sits in the loop condition, so an editor without titles falls through to -1
    // like a field that is not found.
    for (int i = 0; titles && i < titles->GetCount(); ++i)
        if (titles->GetFieldName(i) == field)
            return i;
    return -1;
}

// Puts a condition on a line as if it had been typed, without saving it. A failed QVERIFY2 returns
// from this helper alone: the failure is recorded, but the calling test goes on with its next
// statement.
void SetLine(TDBQueryInpListBox *editor, const QString &field, const QString &text)
{
    const int line = LineOf(editor, field);
    QVERIFY2(line >= 0, qPrintable(field));
    // The edit opened here stays open on purpose. PostQueryPages, CommitChanges or leaving the
    // query is what stores the text, and the tests of pending changes depend on that.
    editor->LinesSource()->BeginEdit();
    editor->LinesSource()->SetLineText(line, text);
    // The text was set on the source behind the editor's back, so the editor has to load it again;
    // otherwise it could still hold the old text.
    editor->ReloadEditor();
}

} // namespace

// Qt Test calls init and cleanup around every test and every data row, so each starts from its own
// database and program. A slot ending in _data fills the table for the slot of the same name.
class TestBridgeQueryPages : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // Folder that holds the demo database, inside m_home; the checks open the file from here.
    QString m_demo;
    TFixture m_fx;
    // Owned here and deleted in cleanup before m_home, since the running program works on files in
    // that folder.
    TVelmarodRun *m_run = nullptr;

    // Usable only after init has started the program. The cast is unchecked and relies on the form
    // registered for the Bridge kind being a TFormBridge.
    TFormBridge *Form() { return static_cast<TFormBridge *>(m_run->Main()->ObjectForm(TObjectFormKind::Bridge)); }
    // The order matters: QCOMPARE compares lists item by item, and these keys ascend just as Items
    // sorts them.
    QList<qint32> RoadBridges() const { return {m_fx.Bridges[0], m_fx.Bridges[1], m_fx.Bridges[2]}; }
    // Gives the stored value of one condition column of the seeded query; null means that nothing
    // is stored for that page.
    QVariant StoredConditions(const char *field)
    {
        // Opening the file separately from the form shows what was really written, not the row the
        // form still has in edit.
        TDatabase db(QStringLiteral("Check"), QStringLiteral("velmarod.sqlite"));
        db.Open(m_demo);
        // A column name cannot be a bound parameter, so it is put into the text of the statement,
        // while the key is bound. Pass only column names written out in the tests.
        return db.SelectValue(QStringLiteral("SELECT %1 FROM BrdQry WHERE Qry_No = ?").arg(QLatin1String(field)),
                              {m_fx.Query});
    }
    // Runs the query shown with the search started at once, saving what it finds in place of the list.
    int RunAndSave()
    {
        // Both settings stay as they are set here after the return;
        // newQueryFindsAndKeepsItsBridges counts on replace still being on for its second search.
        GetConfig()->SetExtendedSearch(false);
        GetConfig()->SetListActionReplace(true);
        int runs = 0;
        TModalScript script([&](QDialog *dialog) {
            auto *run = qobject_cast<TFormQueryRun *>(dialog);
            // Any other dialog is cancelled and not counted, so a return value of 1 means that the
            // run dialog opened exactly once.
            if (!run)
                return int(mrCancel);
            ++runs;
            run->BtnStart->click();
            // The result is read after the click, so the script hands back whatever the dialog
            // itself decided on Start.
            return run->result();
        });
        Form()->RunShownQuery();
        return runs;
    }
    // Reads the seeded list's bridges in ascending order. The keys come back as one text, for
    // example "5,7", which becomes 5 and 7; an empty list gives NULL, then an empty text, and
    // SkipEmptyParts keeps that from turning into a single 0.
    QList<qint32> Items()
    {
        QList<qint32> items;
        TDatabase db(QStringLiteral("Check"), QStringLiteral("velmarod.sqlite"));
        db.Open(m_demo);
        const QString sql = QStringLiteral("SELECT group_concat(Bridge) FROM (SELECT Bridge FROM BrdLItem WHERE List = "
                                           "? ORDER BY Bridge)");
        for (const QString &item : db.SelectValue(sql, {m_fx.ResultList}).toString().split(u',', Qt::SkipEmptyParts))
            items << item.toInt();
        return items;
    }
    // Shows a query through its tree node. The default of -1 stands for the seeded query, because
    // a default argument cannot name a member.
    void GoToQuery(qint32 query = -1)
    {
        TFormMain *main = m_run->Main();
        QTreeWidgetItem *node = FindQueryNode(main->Tree, query == -1 ? m_fx.Query : query, true);
        QVERIFY(node);
        main->Tree->setCurrentItem(node);
        // Carries out the change of node now, so the view kind can be checked on the next line
        // without waiting for the event loop.
        main->ApplyPendingChange();
        QCOMPARE(int(main->GetViewKind()), int(lcQuery));
    }

private Q_SLOTS:
    // Done once for the whole run, before init starts the first main window, as Form asks that
    // window for the registered bridge form.
    void initTestCase() { RegisterVelmarodObjectForms(); }
    // The order is fixed: folder, demo database, seeded rows, program. A failed check in here ends
    // init, and Qt Test then skips the test itself.
    void init()
    {
        m_home = new QTemporaryDir;
        m_demo = MakeDemoHome(m_home->path());
        QVERIFY(!m_demo.isEmpty());
        m_fx = Seed(m_demo);
        m_run = new TVelmarodRun;
        QVERIFY(m_run->Start());
        // Start-up selects a node of its own. Waiting for it, up to 5 seconds, keeps that
        // selection from arriving later and overriding the node a test has chosen.
        QVERIFY(QTest::qWaitFor([&] { return m_run->Main()->Tree->currentItem() != nullptr; }, 5000));
    }
    void cleanup()
    {
        // The program goes first, then the cached registry values, then the folder, which
        // QTemporaryDir removes from disk when deleted.
        delete m_run;
        // init may stop before it makes a new program; with null here the next cleanup deletes
        // nothing instead of the same object twice.
        m_run = nullptr;
        ResetRegistryCache();
        delete m_home;
    }

    // The pages are created on first showing a query, so the check before GoToQuery must find
    // none.
    void pagesAreBuiltWhenTheQueryIsShown()
    {
        TFormBridge *form = Form();
        QVERIFY(!form->QueryPagesBuilt());
        GoToQuery();
        QVERIFY(form->QueryPagesBuilt());
        QStringList captions;
        for (int i = 0; i < form->PagesBrdQuery->count(); ++i)
            captions << form->PagesBrdQuery->tabText(i);
        // The order of captions fixes the page numbers used throughout the tests: 0 is "Титул", 1
        // "Общие сведения", 2 "Пролетное строение" and 7 "Объект".
        QCOMPARE(captions,
                 QStringLiteral("Титул|Общие сведения|Пролетное строение|Опора|Документ|Дефект|Состояние|Объект")
                     .split(u'|'));
        QCOMPARE(form->QueryPageEditor(1)->DataField(), QStringLiteral("Qry_Common"));
        QCOMPARE(form->QueryPageEditor(7)->DataField(), QStringLiteral("Qry_Object"));
        QVERIFY(LineOf(form->QueryPageEditor(2), QStringLiteral("Bld_Lmax")) >= 0);
        QCOMPARE(form->QueryPageCaption(2), QStringLiteral("Пролетное строение"));
    }

    // Takes conditions through the whole path: typed, stored, cleared, read back, run and saved.
    // The list starts with the second bridge and must end with the first alone, which shows both
    // the search and the replacing.
    void storedConditionsRunAndFillTheList()
    {
        // Collects the messages the program asks. The check at the end that none was asked catches
        // an unexpected question or error box that would otherwise pass unseen.
        TAnswerer answerer;
        TFormBridge *form = Form();
        GoToQuery();
        SetLine(form->QueryPageEditor(1), QStringLiteral("Cm_Name"), QStringLiteral("Проверочный.."));
        SetLine(form->QueryPageEditor(2), QStringLiteral("Bld_Lmax"), QStringLiteral(">= 20 AND <= 40"));
        form->PostQueryPages();
        {
            TDatabase db(QStringLiteral("Check"), QStringLiteral("velmarod.sqlite"));
            db.Open(m_demo);
            QVERIFY(!db.SelectValue(QStringLiteral("SELECT Qry_Building FROM BrdQry WHERE Qry_No = ?"), {m_fx.Query})
                         .isNull());
        }
        // The stored conditions come back on the pages.
        form->ClearQueryPages();
        // Clearing empties the lines in an open edit; cancelling drops that edit and brings the
        // stored text back, so the old condition must reappear.
        form->CancelQueryPages();
        QCOMPARE(form->QueryPageEditor(2)->LinesSource()->GetLineText(
                     LineOf(form->QueryPageEditor(2), QStringLiteral("Bld_Lmax"))),
                 QStringLiteral(">= 20 AND <= 40"));
        // Starts from the last page so that a move is visible. Page 0 has no condition and page 1
        // holds Cm_Name, so the first filled page is 1.
        form->PagesBrdQuery->setCurrentIndex(7);
        form->ShowFirstFilledQueryPage();
        QCOMPARE(form->PagesBrdQuery->currentIndex(), 1);

        GetConfig()->SetExtendedSearch(false);
        GetConfig()->SetListActionReplace(true);
        QString caption;
        int runs = 0;
        // Does the work of RunAndSave by hand because the window title has to be caught while the
        // dialog exists.
        TModalScript script([&](QDialog *dialog) {
            auto *run = qobject_cast<TFormQueryRun *>(dialog);
            if (!run)
                return int(mrCancel);
            ++runs;
            caption = run->windowTitle();
            run->BtnStart->click();
            return run->result();
        });
        form->RunShownQuery();
        QCOMPARE(runs, 1);
        QCOMPARE(caption, QStringLiteral("Выполнение запроса ") + QueryName);
        // The second bridge fits the name but has a span of 100, the third has a span of 30 but
        // another name, so one key remains. The second was in the list beforehand, so its absence
        // proves that the list was replaced and not added to.
        QCOMPARE(Items(), QList<qint32>{m_fx.Bridges[0]});
        // The result view shows the saved list.
        QCOMPARE(form->QueryQryBridgesList->RecordCount(), 1);
        QCOMPARE(form->QueryQryBridgesList->FieldByName(QStringLiteral("Bridge"))->AsInteger(), m_fx.Bridges[0]);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Conditions typed and not saved go with the query when another query is shown.
    void anotherQueryKeepsTheConditionsTyped()
    {
        TAnswerer answerer;
        TFormBridge *form = Form();
        GoToQuery();
        SetLine(form->QueryPageEditor(2), QStringLiteral("Bld_Lmax"), QStringLiteral("> 50"));
        // Going to the other query stores the first one's row, as GoToQuery back to it shows
        // below. The same editors serve both queries, so a line left over from the first would be
        // seen here.
        GoToQuery(m_fx.OtherQuery);
        // The line number belongs to the page and not to the query, so it is still good after
        // going back.
        const int line = LineOf(form->QueryPageEditor(2), QStringLiteral("Bld_Lmax"));
        QVERIFY(form->QueryPageEditor(2)->LinesSource()->GetLineText(line).isEmpty());
        GoToQuery();
        QCOMPARE(form->QueryPageEditor(2)->LinesSource()->GetLineText(line), QStringLiteral("> 50"));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The general data page leads with the road's name and code: lines of their own, which pick from the roads
    // and find the bridges of the road, typed or picked.
    void roadNameFindsTheRoadsBridges_data()
    {
        // An empty "typed" means that the road is picked in the dialog; "stored" is the text
        // expected on the line in either case.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // A picked name is put on the line in quotes, while a typed pattern stays as it was typed.
        QTest::newRow("picked") << QString() << QStringLiteral("\"Испытательная\"");
        QTest::newRow("typed pattern") << QStringLiteral("испытат..") << QStringLiteral("испытат..");
    }
    void roadNameFindsTheRoadsBridges()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TAnswerer answerer;
        TFormBridge *form = Form();
        GoToQuery();
        // The menu action used below works on the page in front, so the page is chosen before the
        // line.
        form->PagesBrdQuery->setCurrentIndex(bpCommon);
        TDBQueryInpListBox *common = form->QueryPageEditor(bpCommon);
        const int line = LineOf(common, QStringLiteral("Look_WayName"));
        QCOMPARE(line, 0);
        QCOMPARE(LineOf(common, QStringLiteral("Look_WayCode")), 1);
        QCOMPARE(common->InpTitles()->GetTitle(line), QStringLiteral("Автомобильная дорога"));
        QVERIFY(!common->LinesSource()->IsLineReadOnly(line));
        // The passport's own lines follow, and so do their lookups.
        QVERIFY(LineOf(common, QStringLiteral("Look_Region")) > 1);
        common->SetCurrentLine(line);
        if (typed.isEmpty()) {
            QString caption;
            QStringList roads;
            // Answers the road picker: it keeps the label and all the names for the checks after
            // the dialog, then picks the seeded road. Unless exactly one item has that name it
            // cancels, and the later comparison of the line fails.
            TModalScript script([&](QDialog *dialog) {
                auto *picker = qobject_cast<TFormEditLookupField *>(dialog);
                if (!picker)
                    return int(mrCancel);
                caption = picker->LblFieldName->text();
                for (int i = 0; i < picker->DBLookupListBox->count(); ++i)
                    roads << picker->DBLookupListBox->item(i)->text();
                const QList<QListWidgetItem *> road =
                    picker->DBLookupListBox->findItems(QStringLiteral("Испытательная"), Qt::MatchExactly);
                if (road.size() != 1)
                    return int(mrCancel);
                picker->DBLookupListBox->setCurrentItem(road.first());
                picker->done(mrOk);
                return picker->result();
            });
            QVERIFY(common->HasFieldTools());
            // Triggers the menu action and not the editor's method, so the link from menu item to
            // field tool is tested too.
            NamedChild<QAction>(form, "PopItemBrdQueryCaseTable")->trigger();
            QCOMPARE(caption, QStringLiteral("Автомобильная дорога"));
            // This road is not one of the seeded rows, so finding it shows that the picker offers
            // the database's other roads as well.
            QVERIFY2(roads.contains(QStringLiteral("Р-417 «Северный тракт»")), qPrintable(roads.join(u'|')));
        } else {
            SetLine(common, QStringLiteral("Look_WayName"), typed);
        }
        // Moves the text from the line's editor into the lines source, which is what the next
        // check reads.
        common->PostCurrentLine();
        QCOMPARE(common->LinesSource()->GetLineText(line), stored);
        // The line is stored with the page and read back onto its line.
        form->PostQueryPages();
        QVERIFY(!StoredConditions("Qry_Common").isNull());
        form->ClearQueryPages();
        form->CancelQueryPages();
        QCOMPARE(common->LinesSource()->GetLineText(line), stored);
        QCOMPARE(RunAndSave(), 1);
        // No span or name is asked for, so all three bridges of the road are expected. The typed
        // pattern starts with a small letter while the road's name has a capital, so the match
        // must ignore case.
        QCOMPARE(Items(), RoadBridges());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Alt+X asks to end the program from a condition being typed in the query editor, as from the passport's
    // editors; "Продолжить" keeps the program and the text typed.
    void exitKeyFromTheQueryEditor()
    {
        TAnswerer answerer;
        TFormBridge *form = Form();
        GoToQuery();
        TFormMain *main = m_run->Main();
        main->show();
        main->activateWindow();
        // Focus and key events go to the active window, so nothing may be typed before the window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(main));
        form->PagesBrdQuery->setCurrentIndex(1);
        TDBQueryInpListBox *editor = form->QueryPageEditor(1);
        editor->SetCurrentLine(LineOf(editor, QStringLiteral("Cm_Name")));
        QWidget *typing = editor->Editor();
        typing->setFocus();
        // Focus may arrive only after some events are handled, hence the retrying comparison.
        QTRY_COMPARE(QApplication::focusWidget(), typing);
        QTest::keyClicks(typing, QStringLiteral("Most"));
        QStringList asked;
        TModalScript script([&](QDialog *dialog) {
            // Recording the class of each dialog lets one comparison prove both that a single
            // dialog opened and which one it was.
            asked << QString::fromLatin1(dialog->metaObject()->className());
            auto *exit = qobject_cast<TFormStatistic *>(dialog);
            if (!exit)
                return int(mrCancel);
            exit->BtnContinue->click();
            return exit->result();
        });
        // The dialog is opened and answered while this call runs, so the script has to be in place
        // before it and the results are ready right after it.
        QTest::keyClick(typing, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(asked, QStringList{QStringLiteral("TFormStatistic")});
        QVERIFY(main->isVisible());
        // Exactly "Most" shows that the key with Alt was taken as a command and left no letter in
        // the text.
        QCOMPARE(editor->Editor()->toPlainText(), QStringLiteral("Most"));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // View 8 fills the Edit menu with the editor's commands and the Form menu with the query page's; the field
    // tool item follows the current line in the menu and works again outside it.
    void queryViewMenus()
    {
        TAnswerer answerer;
        TFormBridge *form = Form();
        GoToQuery();
        TFormMain *main = m_run->Main();
        QCOMPARE(main->MenuEdit()->menuAction()->property("HelpContext").toInt(), 1015);
        QCOMPARE(main->MenuForm()->menuAction()->property("HelpContext").toInt(), 1022);
        // contains compares pointers, so the main menu must hold the very same actions as the
        // popup. A change of state or caption in one is then seen in the other.
        for (QAction *item : main->PopupAnyInpEdit()->actions())
            QVERIFY(main->MenuEdit()->actions().contains(item));
        QVERIFY(main->MenuEdit()->menuAction()->isEnabled());
        for (QAction *item : NamedChild<QMenu>(form, "PopupBrdQuery")->actions())
            QVERIFY(main->MenuForm()->actions().contains(item));
        QVERIFY(main->MenuForm()->menuAction()->isEnabled());

        form->PagesBrdQuery->setCurrentIndex(0);
        TDBQueryInpListBox *title = form->QueryPageEditor(0);
        QCOMPARE(form->GetActiveEditor(), title);
        // The date line has a field tool and the Brd_Title line further down has none; the two
        // show both states of the one menu item.
        title->SetCurrentLine(LineOf(title, QStringLiteral("Brd_MakeDate")));
        form->PrepareEditMenu();
        QVERIFY(NamedChild<QAction>(form, "PopItemBrdQueryCaseTable")->isEnabled());
        QCOMPARE(NamedChild<QAction>(form, "PopItemBrdQueryCaseTable")->text(),
                 FieldToolItemCaption(title->CurrentLineCaption()));
        QCOMPARE(main->MenuForm()->defaultAction(), NamedChild<QAction>(form, "PopItemBrdQueryCaseTable"));
        title->SetCurrentLine(LineOf(title, QStringLiteral("Brd_Title")));
        form->PrepareEditMenu();
        QVERIFY(!NamedChild<QAction>(form, "PopItemBrdQueryCaseTable")->isEnabled());
        QCOMPARE(NamedChild<QAction>(form, "PopItemBrdQueryCaseTable")->text(), QStringLiteral("Изменить поле..."));
        // The current line is still Brd_Title, which has no tool, yet the item must be enabled
        // again. PrepareEditMenu disables it for the time the menu is used, and this call undoes
        // that.
        form->RestoreEditMenu();
        QVERIFY(NamedChild<QAction>(form, "PopItemBrdQueryCaseTable")->isEnabled());
        // Another view takes its own menus again.
        QTreeWidgetItem *node = FindQueryNode(main->Tree, m_fx.Query, true);
        main->Tree->setCurrentItem(node->parent());
        main->ApplyPendingChange();
        QVERIFY(!main->MenuForm()->actions().contains(NamedChild<QAction>(form, "PopItemBrdQueryCaseTable")));
        // Once another view is shown there is no active query editor, so callers of
        // GetActiveEditor have to allow for null.
        QCOMPARE(form->GetActiveEditor(), nullptr);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Conditions typed and not yet saved go with the browser's commit like the passport's edits: saved, or
    // with AutoPost off offered first; No and Cancel abort with their answer and leave the row as it was typed.
    void browserCommitsTheQueryRow_data()
    {
        QTest::addColumn<bool>("autoPost");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        // The answer of 0 is a filler: with AutoPost on nothing is asked, and 0 is also what the
        // test expects when no abort is thrown.
        QTest::newRow("auto post") << true << 0 << true;
        QTest::newRow("asked, yes") << false << int(IDYES) << true;
        QTest::newRow("asked, no") << false << int(IDNO) << false;
        QTest::newRow("asked, cancel") << false << int(IDCANCEL) << false;
    }
    void browserCommitsTheQueryRow()
    {
        QFETCH(bool, autoPost);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        TAnswerer answerer;
        GetConfig()->SetAutoPost(autoPost);
        TFormBridge *form = Form();
        GoToQuery();
        QVERIFY(!form->HasPendingChanges());
        QVERIFY(!NamedChild<QAction>(form, "PopItemBrdQueryPost")->isEnabled());
        TDBQueryInpListBox *spans = form->QueryPageEditor(2);
        SetLine(spans, QStringLiteral("Bld_Lmax"), QStringLiteral("> 50"));
        QVERIFY(form->HasPendingChanges());
        QVERIFY(NamedChild<QAction>(form, "PopItemBrdQueryPost")->isEnabled());
        QVERIFY(NamedChild<QAction>(form, "PopItemBrdQueryCancel")->isEnabled());
        // An answer is queued only when a question is due; the count of messages below then checks
        // that AutoPost really kept silent.
        if (!autoPost)
            answerer.Answers = {answer};
        int aborted = 0;
        // A refused commit comes out as EAbort whose HelpContext carries the button chosen. If
        // nothing is thrown, aborted stays 0, so IDNO and IDCANCEL can be told from success and
        // from each other.
        try {
            form->CommitChanges();
        } catch (const EAbort &abort) {
            aborted = abort.HelpContext();
        }
        QCOMPARE(aborted, saved ? 0 : answer);
        QCOMPARE(answerer.Asked.size(), autoPost ? 0 : 1);
        if (!autoPost)
            QCOMPARE(answerer.Asked.first().section(u'|', 0, 1),
                     QStringLiteral("Сохранить сделанные в форме изменения?|Сохранение изменений"));
        QCOMPARE(!StoredConditions("Qry_Building").isNull(), saved);
        // After a refusal the row stays in edit with its text, so the user can go on typing; after
        // a save nothing is pending.
        QCOMPARE(form->HasPendingChanges(), !saved);
        const int line = LineOf(spans, QStringLiteral("Bld_Lmax"));
        QCOMPARE(spans->LinesSource()->GetLineText(line), QStringLiteral("> 50"));
        if (!saved) {
            // The browser's discard.
            form->CancelChanges();
            QVERIFY(!form->HasPendingChanges());
            QVERIFY(spans->LinesSource()->GetLineText(line).isEmpty());
            // Still the one question from the commit: discarding does not ask again.
            QCOMPARE(answerer.Asked.size(), 1);
        }
        QVERIFY(!NamedChild<QAction>(form, "PopItemBrdQueryPost")->isEnabled());
    }

    // Leaving the query for another node, or closing the program, saves what was typed.
    void leavingTheQuerySavesItsRow_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("another node") << false;
        QTest::newRow("closing") << true;
    }
    void leavingTheQuerySavesItsRow()
    {
        QFETCH(bool, close);
        TAnswerer answerer;
        TFormBridge *form = Form();
        GoToQuery();
        SetLine(form->QueryPageEditor(2), QStringLiteral("Bld_Lmax"), QStringLiteral("> 50"));
        TFormMain *main = m_run->Main();
        if (close) {
            // Closing the program may open dialogs of its own, and these are answered so that the
            // test cannot hang on them.
            PressOkWherePossible();
            // A failed QVERIFY returns from the test at once, so the runner is reset by a guard
            // that also works on that way out.
            const auto restore = qScopeGuard([] { SetModalRunner({}); });
            QVERIFY(main->close());
        } else {
            // The parent of a query node is the node of all queries, which shows a different view
            // and so makes the form give up the query's row.
            main->Tree->setCurrentItem(FindQueryNode(main->Tree, m_fx.Query, true)->parent());
            main->ApplyPendingChange();
            QCOMPARE(int(main->GetViewKind()), int(lcQueries));
        }
        QVERIFY(!StoredConditions("Qry_Building").isNull());
        QVERIFY(!form->HasPendingChanges());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A new query as a user makes it: its list appears under "Списки"; a road pattern and a span range find
    // the road's bridges with such a span; the list holds exactly those, and searching again in the list
    // with replace keeps them.
    void newQueryFindsAndKeepsItsBridges()
    {
        TAnswerer answerer;
        TFormBridge *form = Form();
        TFormMain *main = m_run->Main();
        main->Tree->setCurrentItem(FindQueryNode(main->Tree, m_fx.Query, true)->parent());
        main->ApplyPendingChange();
        QCOMPARE(int(main->GetViewKind()), int(lcQueries));
        const QString name = QStringLiteral("Мосты дороги");
        {
            // The block ends this script before the searches below install theirs. It fills the
            // dialog's dataset directly, as typing the name would, and accepts.
            TModalScript script([&](QDialog *dialog) {
                auto *record = qobject_cast<TFormDlgInput *>(dialog);
                if (!record)
                    return int(mrCancel);
                record->EditDataSet->FieldByName(QStringLiteral("Name"))->SetAsString(name);
                record->done(mrOk);
                return record->result();
            });
            form->PopItemQueryInsertClick();
        }
        TDatabase db(QStringLiteral("Check"), QStringLiteral("velmarod.sqlite"));
        db.Open(m_demo);
        // The program assigned these keys itself, so the query is found by its name and the list
        // by its link to the query.
        const qint32 query = db.SelectValue(QStringLiteral("SELECT Qry_No FROM BrdQry WHERE Name = ?"), {name}).toInt();
        const qint32 list =
            db.SelectValue(QStringLiteral("SELECT Lst_No FROM BrdList WHERE Lst_ObjectType = 1 AND Lst_Object = ?"),
                           {query})
                .toInt();
        QTreeWidgetItem *listNode = FindListNode(main->Tree, list, true);
        // Both pointers are used on the next lines, so a missing node must stop the test here.
        QVERIFY(listNode && listNode->parent());
        QCOMPARE(listNode->text(0), QStringLiteral("К запросу ") + name);
        QCOMPARE(listNode->parent()->text(0), QStringLiteral("Списки"));

        main->Tree->setCurrentItem(FindQueryNode(main->Tree, query, true));
        main->ApplyPendingChange();
        QCOMPARE(int(main->GetViewKind()), int(lcQuery));
        SetLine(form->QueryPageEditor(bpCommon), QStringLiteral("Look_WayName"), QStringLiteral("испытат.."));
        SetLine(form->QueryPageEditor(bpBuilding), QStringLiteral("Bld_Lmax"), QStringLiteral(">= 20 AND <= 40"));
        form->PostQueryPages();
        QCOMPARE(RunAndSave(), 1);
        // Items reads the seeded list, so the new list needs its own reader. It asks the database
        // afresh on each call and can be used before and after the second search.
        const auto items = [&db, list] {
            QList<qint32> found;
            for (const QVariantList &row :
                 db.SelectRows(QStringLiteral("SELECT Bridge FROM BrdLItem WHERE List = ? ORDER BY Bridge"), {list}))
                found << row.value(0).toInt();
            return found;
        };
        // Both are on the road and have a span of 30, within 20 to 40; the second bridge is on the
        // road too, but its 100 is too long.
        const QList<qint32> expected{m_fx.Bridges[0], m_fx.Bridges[2]};
        QCOMPARE(items(), expected);
        QCOMPARE(form->QueryQryBridgesList->RecordCount(), 2);

        // The second search is set up by hand in the dialog, so the dialog has to offer its
        // choices and not just start.
        GetConfig()->SetExtendedSearch(true);
        int runs = 0;
        {
            TModalScript script([&](QDialog *dialog) {
                auto *run = qobject_cast<TFormQueryRun *>(dialog);
                if (!run)
                    return int(mrCancel);
                ++runs;
                if (!run->RadioCurList->isEnabled())
                    return int(mrCancel);
                run->RadioCurList->setChecked(true);
                run->BtnStart->click();
                run->BtnStart->click();
                return int(mrCancel);
            });
            form->RunShownQuery();
        }
        QCOMPARE(runs, 1);
        // The search reads from the same list that replacing rewrites. If the rows were removed
        // before being read, the list would come out empty here.
        QCOMPARE(items(), expected);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A query with no conditions is refused before the run dialog opens: the script counts no
    // dialog, one message is shown, and the list keeps the bridge it was seeded with.
    void runWithoutConditionsTellsSo()
    {
        TAnswerer answerer;
        TFormBridge *form = Form();
        GoToQuery();
        int runs = 0;
        TModalScript script([&](QDialog *) {
            ++runs;
            return int(mrCancel);
        });
        form->RunShownQuery();
        QCOMPARE(runs, 0);
        QCOMPARE(answerer.Asked, QStringList{QStringLiteral("Необходимо ввести условие поиска.|Запрос пуст|40")});
        QCOMPARE(Items(), QList<qint32>{m_fx.Bridges[1]});
    }

    // The unclosed bracket is on page 2 while page 0 is in front. The run must stop with one
    // message, open no dialog and bring the faulty page forward.
    void badConditionPointsAtItsPage()
    {
        TAnswerer answerer;
        TFormBridge *form = Form();
        GoToQuery();
        SetLine(form->QueryPageEditor(2), QStringLiteral("Bld_Lmax"), QStringLiteral("(> 20"));
        form->PagesBrdQuery->setCurrentIndex(0);
        int runs = 0;
        TModalScript script([&](QDialog *) {
            ++runs;
            return int(mrCancel);
        });
        form->RunShownQuery();
        QCOMPARE(runs, 0);
        QCOMPARE(form->PagesBrdQuery->currentIndex(), 2);
        QCOMPARE(answerer.Asked.size(), 1);
        // Just the end is compared, that is, the title and what follows it, as the message before
        // it describes the error found.
        QVERIFY2(answerer.Asked.first().endsWith(QStringLiteral(".|Ошибка в запросе|30")),
                 qPrintable(answerer.Asked.first()));
    }

    // The type word depends on the kind and, in one case, on the caption: kind 6 gives "число с
    // дробной частью" for "Длина" but "Км + м" for "Километр". Kinds 2 and 3 share one word, and
    // kind 0 falls back to that of a string.
    void typeWordOfTheConditionDialog_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("word");
        QTest::newRow("string") << 1 << "Имя"
                                << "строка";
        QTest::newRow("small integer") << 2 << "Год"
                                       << "целое число";
        QTest::newRow("integer") << 3 << "Год"
                                 << "целое число";
        QTest::newRow("float") << 6 << "Длина"
                               << "число с дробной частью";
        QTest::newRow("kilometre") << 6 << "Километр"
                                   << "Км + м";
        QTest::newRow("date") << 9 << "Дата"
                              << "дата";
        QTest::newRow("date and time") << 11 << "Дата"
                                       << "дата и время";
        QTest::newRow("memo") << 16 << "Примечание"
                              << "текст";
        QTest::newRow("undetermined") << 0 << "Дорога"
                                      << "строка";
    }
    void typeWordOfTheConditionDialog()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, word);
        QCOMPARE(TFormBridge::QueryLineTypeName(kind, caption), word);
    }

    // The date dialog and the condition dialog fill the current line.
    void dialogsFillTheCurrentLine()
    {
        TFormBridge *form = Form();
        GoToQuery();
        TDBQueryInpListBox *title = form->QueryPageEditor(0);
        form->PagesBrdQuery->setCurrentIndex(0);
        const int dateLine = LineOf(title, QStringLiteral("Brd_MakeDate"));
        QVERIFY(dateLine >= 0);
        title->SetCurrentLine(dateLine);
        {
            // Sets 17 May 2020 and accepts; the line is then expected to hold the day first, as
            // 17.05.2020.
            TModalScript script([](QDialog *dialog) {
                auto *date = qobject_cast<TFrmEditDate *>(dialog);
                if (!date)
                    return int(mrCancel);
                date->SetDate(QDate(2020, 5, 17));
                return int(mrOk);
            });
            title->CallFieldTools();
        }
        title->PostCurrentLine();
        QCOMPARE(title->LinesSource()->GetLineText(dateLine), QStringLiteral("17.05.2020"));

        TDBQueryInpListBox *spans = form->QueryPageEditor(2);
        form->PagesBrdQuery->setCurrentIndex(2);
        const int line = LineOf(spans, QStringLiteral("Bld_Lmax"));
        spans->SetCurrentLine(line);
        QString label;
        {
            // Chooses "greater" and 25, which the dialog must turn into the condition "> 25". The
            // label is copied out because the check follows after the dialog has closed.
            TModalScript script([&](QDialog *dialog) {
                auto *number = qobject_cast<TFormMakeNumberCondition *>(dialog);
                if (!number)
                    return int(mrCancel);
                label = number->LabelFieldTitle->text();
                number->RadioGreater->setChecked(true);
                number->EditNumber->setText(QStringLiteral("25"));
                number->done(mrOk);
                return number->result();
            });
            form->MakeQueryCondition();
        }
        spans->PostCurrentLine();
        // The label joins the line's title and the type word of QueryLineTypeName with " / ".
        QCOMPARE(label, QStringLiteral("Наибольший пролет, м (авт) / число с дробной частью"));
        QCOMPARE(spans->LinesSource()->GetLineText(line), QStringLiteral("> 25"));
    }

    void operatorsAndClearOnTheCurrentLine()
    {
        TFormBridge *form = Form();
        GoToQuery();
        TDBQueryInpListBox *editor = form->QueryPageEditor(2);
        form->PagesBrdQuery->setCurrentIndex(2);
        const int line = LineOf(editor, QStringLiteral("Bld_Lmax"));
        editor->SetCurrentLine(line);
        form->InsertQueryOperator(QStringLiteral(">="));
        editor->PostCurrentLine();
        // Trimmed, because the spaces put around an inserted operator do not matter to this check.
        QCOMPARE(editor->LinesSource()->GetLineText(line).trimmed(), QStringLiteral(">="));
        form->ClearQueryPage();
        QVERIFY(editor->LinesSource()->GetLineText(line).isEmpty());
        form->ShowQueryResultGrid(false);
        QVERIFY(!form->QueryResultGridShown());
        form->ShowQueryResultGrid(true);
        QVERIFY(form->QueryResultGridShown());
    }

    // The query pages take the editor settings as the passport pages do.
    void queryEditorsFollowTheEditorSettings_data()
    {
        QTest::addColumn<bool>("wantEnter");
        QTest::newRow("Enter breaks lines") << true;
        QTest::newRow("Enter goes on") << false;
    }
    void queryEditorsFollowTheEditorSettings()
    {
        QFETCH(bool, wantEnter);
        TFormBridge *form = Form();
        GoToQuery();
        GetConfig()->SetWantEnter(wantEnter);
        // The editors already exist by now, so a change in the configuration reaches them only
        // when the settings are applied.
        m_run->Main()->ApplySettings();
        // Query pages and passport pages are numbered alike, so each query editor is compared with
        // the passport editor of the same index.
        for (int page = 0; page < QueryPageCount; ++page) {
            QVERIFY2(form->QueryPageEditor(page)->WantReturns() == wantEnter, QByteArray::number(page));
            QCOMPARE(form->QueryPageEditor(page)->font(), form->PageEditor(page)->font());
        }
    }

    // The catalogue of the defect page's code line starts at the code the line holds.
    void defectCatalogueStartsAtTheLinesCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("code");
        // The depth of the code decides the sheet: three parts open the types, two the elements,
        // and an empty line the sections at "1.". In the second row the operator and the quotes
        // have to be stripped before the code is looked up.
        QTest::newRow("a type's code") << "1.3.1." << int(TFormDefectShow::SheetType) << "1.3.1.";
        QTest::newRow("an element's code, quoted") << "= \"1.3.\"" << int(TFormDefectShow::SheetElement) << "1.3.";
        QTest::newRow("no code: the first section") << "" << int(TFormDefectShow::SheetSection) << "1.";
    }
    void defectCatalogueStartsAtTheLinesCode()
    {
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(QString, code);
        TFormBridge *form = Form();
        GoToQuery();
        form->PagesBrdQuery->setCurrentIndex(bpDefect);
        TDBQueryInpListBox *editor = form->QueryPageEditor(bpDefect);
        SetLine(editor, QStringLiteral("Def_Code"), text);
        editor->SetCurrentLine(LineOf(editor, QStringLiteral("Def_Code")));
        QVERIFY(editor->Editor()->isVisible());
        // Stays at -1 if the catalogue never opens, so that case fails and is not taken for a
        // sheet.
        int shownPage = -1;
        QString shownCode;
        TModalScript script([&](QDialog *dialog) {
            if (auto *show = qobject_cast<TFormDefectShow *>(dialog)) {
                shownPage = show->ActivePage();
                // A sheet may have no current row; the code then stays empty and the comparison
                // below reports it.
                if (const TSectionRow *row = show->CurrentRow(shownPage))
                    shownCode = row->Code;
            }
            // Cancels, since this test only looks at where the catalogue opened and must not
            // change the line.
            return int(mrCancel);
        });
        form->QueryDefectCatalogue(false);
        QCOMPARE(shownPage, page);
        QCOMPARE(shownCode, code);
    }

    // Read-only: the stored conditions are shown, and neither a key, the operators, the condition dialogs,
    // the field tools nor the clear commands change them.
    void readOnlyQueryPages()
    {
        TAnswerer answerer;
        TFormBridge *form = Form();
        GoToQuery();
        SetLine(form->QueryPageEditor(2), QStringLiteral("Bld_Lmax"), QStringLiteral("> 50"));
        // Stored before read-only is switched on, so there is a real condition that the attempts
        // below could damage.
        form->PostQueryPages();
        const QVariant stored = StoredConditions("Qry_Building");
        QVERIFY(!stored.isNull());
        // Taken now whatever it is, even null, to compare with after the catalogue has been
        // accepted.
        const QVariant defects = StoredConditions("Qry_Defect");

        GetConfig()->SetReadOnly(true);
        m_run->Main()->ApplySettings();
        QVERIFY(form->ReadOnly());
        int dialogs = 0;
        // The script would change the condition and accept it, so a dialog opened by mistake shows
        // up in the count and could also alter the line.
        TModalScript script([&](QDialog *dialog) {
            ++dialogs;
            if (auto *condition = qobject_cast<TFormMakeNumberCondition *>(dialog))
                condition->EditNumber->setText(QStringLiteral("7"));
            return int(mrOk);
        });
        for (int page = 0; page < QueryPageCount; ++page) {
            const QByteArray where = QByteArray::number(page);
            form->PagesBrdQuery->setCurrentIndex(page);
            TDBQueryInpListBox *editor = form->QueryPageEditor(page);
            QVERIFY2(editor->ReadOnly(), where);
            // Tries every way of changing a line on each enabled line of each page. Checking for
            // an open edit after each line lets the failure message name the page and line at
            // fault.
            for (int line = 0; line < editor->LineCount(); ++line) {
                if (editor->IsLineDisabled(line))
                    continue;
                editor->SetCurrentLine(line);
                QVERIFY2(!editor->IsEditorWritable(), where + ' ' + QByteArray::number(line));
                QTest::keyClicks(editor->Editor(), QStringLiteral("7"));
                form->InsertQueryOperator(QStringLiteral(">="));
                form->MakeQueryCondition();
                editor->CallFieldTools();
                editor->PostCurrentLine();
                QVERIFY2(!form->QueryPagesEditing(), where + ' ' + QByteArray::number(line));
            }
            form->ClearQueryPage();
            QVERIFY2(!form->QueryPagesEditing(), where);
        }
        form->ClearQueryPages();
        QVERIFY(!form->QueryPagesEditing());
        QCOMPARE(dialogs, 0);
        // The defect code's catalogue opens for a look only.
        bool okEnabled = true;
        // Takes over from the script above, whose count has already been checked. It moves to
        // another sheet and returns OK although the button is disabled, so even an accepted choice
        // must leave the code line alone.
        TModalScript catalogue([&](QDialog *dialog) {
            if (auto *show = qobject_cast<TFormDefectShow *>(dialog)) {
                okEnabled = show->BtnOK->isEnabled();
                show->PageControl->setCurrentIndex(TFormDefectShow::SheetElement);
            }
            return int(mrOk);
        });
        form->PagesBrdQuery->setCurrentIndex(bpDefect);
        form->QueryDefectCatalogue(true);
        QVERIFY(!okEnabled);
        QVERIFY(!form->QueryPagesEditing());
        QCOMPARE(StoredConditions("Qry_Defect"), defects);
        QCOMPARE(form->QueryPageEditor(2)->LinesSource()->GetLineText(
                     LineOf(form->QueryPageEditor(2), QStringLiteral("Bld_Lmax"))),
                 QStringLiteral("> 50"));
        QVERIFY(!NamedChild<QAction>(form, "PopItemBrdQueryPost")->isEnabled());
        // Leaving a query stores a pending row, so this is the last chance for a stray change to
        // reach the database; the column must still equal the value saved at the start.
        GoToQuery(m_fx.OtherQuery);
        QCOMPARE(StoredConditions("Qry_Building"), stored);
    }
};

// The application object has to exist before any widget. Test mode moves the standard paths to
// test locations, so it is switched on before the tests start the program and keeps them off the
// user's own settings folders.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    SetApplicationTitle(SApplicationTitle());
    QStandardPaths::setTestModeEnabled(true);
    TestBridgeQueryPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_bridge_query_pages.moc"
