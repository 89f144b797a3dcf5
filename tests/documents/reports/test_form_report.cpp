// The report form on the program started over a copy of the demonstration database: a report made in the editor
// with a road parameter, run from the tree, its value changed in the value dialog (a change runs it again, OK without
// one runs nothing), a bridge reached from a result row; the editor's refusals of writing SQL, typed or read from a
// report file, with both database files unchanged; Escape stopping a long run.
#include "app/object_forms_list.h"
#include "demo_home.h"
#include "documents/reports/form_report.h"
#include "documents/reports/form_report_edit.h"
#include "documents/reports/form_report_param_edit.h"
#include "documents/reports/report_file.h"
#include "documents/reports/report_result.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/fields/my_fields.h"
#include "framework/settings/config.h"
#include "passport/main/form_main.h"
#include "passport/main/object_forms.h"
#include "passport/main/startup.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

namespace {

// The cast gives null for a level of another class, and callers that go straight on with the
// result rely on the node being a passport level.
TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

// Hashes the whole file, so two equal results mean the same bytes, not just the same rows. A file
// that cannot be opened gives an empty array.
QByteArray Checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The tests lean on its columns: Brd_No ties a result row to its bridge, and Cm_Kilometer must
// show as a kilometre. The name after the colon is the one looked up as Prm_Name and stored as
// RP_ParamName.
const QString RoadReportSql = QStringLiteral("SELECT B.Brd_No, C.Cm_Kilometer, C.Cm_Name\r\n"
                                             "FROM Bridge B JOIN Common C ON C.Cm_Bridge = B.Brd_No\r\n"
                                             "WHERE B.Brd_WayNo = :Road\r\n"
                                             "ORDER BY\r\n"
                                             "C.Cm_Kilometer");

} // namespace

// Unlike a fixture that starts the program in init, each test here calls Start itself. This leaves
// room to write rows into the database files first, through connections that are closed again
// before the program opens them.
class TestFormReport : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // The folder of the working database copy, as MakeDemoHome returned it; an empty string means
    // that the copy failed, and init stops on it.
    QString m_demo;
    // Owned by hand. It is null whenever no program is running, so cleanup may delete it without
    // asking even after writingSqlRefused has already closed the program.
    TVelmarodRun *m_run = nullptr;

    TFormMain *Main() const { return m_run->Main(); }
    // The cast is unchecked: it holds as long as the Report kind is registered with TFormReport,
    // which initTestCase sees to before the first Start.
    TFormReport *Form() const { return static_cast<TFormReport *>(Main()->ObjectForm(TObjectFormKind::Report)); }
    TPass_Any *Current() const { return qobject_cast<TPass_Any *>(Main()->GetCurrentLevel()); }
    // Reports and their parameter definitions (Report, RptParam) are kept in this database; the
    // bridges and the values given to the parameters (ParValue) are in the working one. A check of
    // a report often needs both.
    TDatabase *System() const { return OpenDatabaseByAlias(QStringLiteral("PSystemDB")); }
    TDatabase *Working() const { return OpenDatabaseByAlias(QStringLiteral("Velmarod")); }
    QString SystemFile() const { return m_home->filePath(QStringLiteral("SystemDB/system.sqlite")); }
    QString WorkingFile() const { return m_demo + QStringLiteral("/velmarod.sqlite"); }

    void Start()
    {
        m_run = new TVelmarodRun;
        QVERIFY(m_run->Start());
        // The tree gets its current item while events are handled, so the wait lets them run for
        // up to five seconds before a test touches the tree.
        QVERIFY(QTest::qWaitFor([&] { return Main()->Tree->currentItem() != nullptr; }, 5000));
    }
    QTreeWidgetItem *ShowReports()
    {
        QTreeWidgetItem *folder = FindTopNode(Main()->Tree, 4);
        if (!folder)
            return nullptr;
        // The folder is expanded first, so its report nodes are there for FindChild.
        // ApplyPendingChange then carries out the change of the current item at once, and callers
        // can use the form without waiting for the event loop.
        LevelAt(folder)->ExpandNode();
        Main()->Tree->setCurrentItem(folder);
        Main()->ApplyPendingChange();
        return folder;
    }
    // Goes down from the list into the report.
    bool RunFromTree(qint32 report)
    {
        // NextLevel goes down into whatever row the list stands on, so the report has to be
        // located first. True means that both sides agree: the tree's level is a report, and the
        // form shows the number asked for.
        QTreeWidgetItem *folder = ShowReports();
        if (!folder || !Form()->ReportList()->Locate(QStringLiteral("Rpt_No"), report))
            return false;
        Main()->NextLevel();
        return Current() && Current()->LevelCode() == lcReport && Form()->ShownReport() == report;
    }
    // A new report made in the editor: the SQL typed, the parameter given its type, OK.
    qint32 MakeRoadReport()
    {
        // Stays -1 if the editor never opens, which the caller's check for a positive number
        // catches.
        qint32 made = -1;
        SetModalRunner([&](QDialog *dialog) {
            auto *editor = qobject_cast<TFormReportEdit *>(dialog);
            if (!editor)
                return int(mrCancel);
            editor->EditDataSet->FieldByName(QStringLiteral("Rpt_Name"))
                ->SetAsString(QStringLiteral("Мосты по дороге"));
            editor->EditDataSet->FieldByName(QStringLiteral("Rpt_IncludeRecNo"))->SetAsInteger(1);
            editor->DBMemoSQL->setPlainText(RoadReportSql);
            // The order is needed: ApplySql reads the statement and puts its parameter Road into
            // MemTblParams, and only then can the type be set there. The complaint about the
            // missing type is expected on this first pass; another message is logged and the run
            // goes on.
            try {
                editor->ApplySql();
            } catch (const Exception &e) {
                // The new parameter has no type yet.
                if (e.Message() != QStringLiteral("Необходимо задать тип параметра: Road"))
                    qWarning() << e.Message();
            }
            TMemTable *params = editor->MemTblParams;
            if (params->Locate(QStringLiteral("Prm_Name"), QStringLiteral("Road"))) {
                params->Edit();
                // The same 101 must come back from RptParam in roadReport, and valueOfEachKind
                // uses it for a road picked from a list.
                params->FieldByName(QStringLiteral("Prm_FieldType"))->SetAsInteger(101);
                params->FieldByName(QStringLiteral("Prm_Title"))->SetAsString(QStringLiteral("Дорога"));
                params->Post();
            }
            // Taken while the record is still open in the editor, before the dialog is closed.
            made = editor->EditDataSet->FieldByName(QStringLiteral("Rpt_No"))->AsInteger();
            // OK can be refused, in which case result() is not mrOk, so the dialog's own result is
            // returned and not a fixed value.
            editor->done(mrOk);
            return editor->result();
        });
        // Takes the runner away on every way out of the function; it refers to `made`, which is
        // gone after the return.
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        Form()->ActObjectInsert->trigger();
        return made;
    }
    // The value dialog answered with the road (an unchanged value when `road` is the stored one).
    void SetRoad(const QVariant &road)
    {
        SetModalRunner([&](QDialog *dialog) {
            auto *edit = qobject_cast<TFormReportParamEdit *>(dialog);
            if (!edit)
                return int(mrCancel);
            // For a parameter chosen from a list the key is what counts, so the road's number goes
            // straight into the key field and the list itself is not opened.
            edit->MemoryParamValue->FieldByName(QStringLiteral("PV_LookInt"))->SetValue(road);
            edit->done(mrOk);
            return edit->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        Form()->EditParamValue();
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
        // The stop check is process-wide and the one from escapeStopsRun refers to a local
        // counter, so it is dropped first. The program then goes before the registry cache and the
        // directory whose files it works on.
        SetReportStopCheck({});
        delete m_run;
        m_run = nullptr;
        ResetRegistryCache();
        delete m_home;
    }

    // A report made with a road parameter runs from the tree; a changed value runs it again, OK without a change
    // runs nothing; a result row leads to its bridge.
    void roadReport()
    {
        // Stands before Start, so a message that comes up while the program is starting is
        // recorded as well.
        TAnswerer answerer;
        Start();
        QVERIFY(ShowReports());
        const qint32 report = MakeRoadReport();
        QVERIFY(report > 0);
        QCOMPARE(System()
                     ->SelectValue(QStringLiteral("SELECT RP_ParamType FROM RptParam WHERE RP_Report = ? AND "
                                                  "RP_ParamName = 'Road'"),
                                   {report})
                     .toInt(),
                 101);
        // The test never fills Rpt_Fields; a value there shows that the editor worked out the list
        // of fields from the SQL when it saved.
        QVERIFY(!System()
                     ->SelectValue(QStringLiteral("SELECT Rpt_Fields FROM Report WHERE Rpt_No = ?"), {report})
                     .isNull());
        QVERIFY(FindTopNode(Main()->Tree, 4) && LevelAt(FindTopNode(Main()->Tree, 4))->FindChild(report));

        QVERIFY(RunFromTree(report));
        TReportResult *result = Form()->QueryResult;
        // No value yet: road 0 has no bridges.
        QCOMPARE(result->RecordCount(), 0);
        int opens = 0;
        // Attached after the first run, so the counter starts from 0 and grows by one with each
        // later opening of the result.
        result->AfterOpen.Set(this, [&opens](TDataSet *) { ++opens; });

        // The road with the most bridges, so that the result has the second row which the jump to
        // a bridge needs further down.
        const qint32 road = Working()
                                ->SelectValue(QStringLiteral("SELECT Brd_WayNo FROM Bridge GROUP BY Brd_WayNo "
                                                             "ORDER BY COUNT(*) DESC LIMIT 1"))
                                .toInt();
        const int bridges =
            Working()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge WHERE Brd_WayNo = ?"), {road}).toInt();
        QVERIFY(bridges > 1);
        SetRoad(road);
        QCOMPARE(opens, 1);
        QCOMPARE(result->RecordCount(), bridges);
        QCOMPARE(Working()
                     ->SelectValue(QStringLiteral("SELECT PV_IntegerValue FROM ParValue WHERE PV_Report = ? AND "
                                                  "PV_ParamName = 'Road'"),
                                   {report})
                     .toInt(),
                 road);
        // The parameter stores the road's number, but the value grid must show the road's name
        // looked up from Way.
        QCOMPARE(
            Form()->ValueText(),
            Working()->SelectValue(QStringLiteral("SELECT Way_Name FROM Way WHERE Way_No = ?"), {road}).toString());
        // The same value again: nothing runs.
        SetRoad(road);
        QCOMPARE(opens, 1);
        // The value column's ellipsis button sits on the value cell and opens the value dialog.
        Form()->PagesReport->setCurrentWidget(Form()->TabParams);
        // The button gets its place while events are handled after the tab is changed, hence the
        // retrying check.
        QTRY_VERIFY(Form()->BtnParamValue->isVisible());
        TDBGridEh *params = Form()->DBGridParams;
        // RecNo counts from 1 and grid rows from 0, so record 1 is row 0. Column 2 is the value
        // column, and the middle of the button must lie inside its cell.
        QVERIFY(params->CellRect(Form()->QueryParValue->RecNo() - 1, 2)
                    .contains(Form()->BtnParamValue->geometry().center()));
        int dialogs = 0;
        // Counts the value dialogs and cancels each, so the click is proved to open exactly one
        // while `opens` stays at 1.
        SetModalRunner([&dialogs](QDialog *dialog) {
            dialogs += qobject_cast<TFormReportParamEdit *>(dialog) ? 1 : 0;
            return int(mrCancel);
        });
        Form()->BtnParamValue->click();
        SetModalRunner({});
        QCOMPARE(dialogs, 1);
        QCOMPARE(opens, 1);
        Form()->PagesReport->setCurrentWidget(Form()->TabResult);
        // The first column counts the rows, the kilometre shows as one.
        QCOMPARE(Form()->DBGridResult->Column(0)->FieldName(), QStringLiteral("RecNo"));
        // A kilometre is written with a plus sign, 12.5 as 12+500, so the sign tells it from a
        // plain number.
        QVERIFY(result->FieldByName(QStringLiteral("Cm_Kilometer"))->DisplayText().contains(u'+'));

        // To the bridge of the second row.
        QVERIFY(Form()->BridgeField());
        // The second row is used because a jump that ignored the current row and took the first
        // would otherwise go unnoticed.
        result->First();
        result->Next();
        // Read before the jump, since afterwards the form no longer has to stand on this row.
        const qint32 bridge = Form()->BridgeField()->AsInteger();
        // Brings the menu items up to date with the current row, as opening the menu would;
        // without it the check of isEnabled would look at an older state.
        Form()->PrepareEditMenu();
        QVERIFY(Form()->PopItemRptResultGotoBridge->isEnabled());
        answerer.Answers = {IDYES};
        Form()->PopItemRptResultGotoBridgeClick();
        QVERIFY(answerer.Asked.last().startsWith(QStringLiteral("Перейти к просмотру паспорта текущего моста?")));
        QVERIFY(Current());
        QCOMPARE(int(Current()->LevelCode()), int(lcBridge));
        QCOMPARE(Current()->Id(), bridge);
    }

    // A double click on a value cell of the demonstration's road-section report, given to the window as the mouse
    // gives it (press, release, press, release; the second press makes the double click), opens the value dialog
    // of that parameter once, on the current row and on one the first press makes current; the dialog stands on
    // the value line, Cancel with nothing typed closes it without a question, and a value typed there and OK run
    // the report again with it.
    void valueDoubleClick_data()
    {
        QTest::addColumn<QString>("param");
        QTest::newRow("current row") << QStringLiteral("KmFrom");
        QTest::newRow("another row") << QStringLiteral("KmTo");
    }

    void valueDoubleClick()
    {
        QFETCH(QString, param);
        TAnswerer answerer;
        Start();
        // A report of the demonstration database with the three parameters KmFrom, KmTo and Road;
        // other tests here use it by the same number.
        const qint32 report = 3;
        QVERIFY(RunFromTree(report));
        TReportResult *result = Form()->QueryResult;
        int opens = 0;
        result->AfterOpen.Set(this, [&opens](TDataSet *) { ++opens; });
        // The clicks are sent to the native window, which has to be on the screen before it can
        // pass them on to the grid.
        Main()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main()));
        Form()->PagesReport->setCurrentWidget(Form()->TabParams);
        TDBGridEh *params = Form()->DBGridParams;
        TDataSet *values = Form()->QueryParValue;
        // The row of the parameter is found first, then the dataset is put back on KmFrom. So in
        // the KmTo case the click falls on a row that is not current, and its first press has to
        // move there.
        QVERIFY(values->Locate(QStringLiteral("PV_ParamName"), param));
        const int row = values->RecNo() - 1;
        QVERIFY(values->Locate(QStringLiteral("PV_ParamName"), QStringLiteral("KmFrom")));
        QTRY_VERIFY(Form()->BtnParamValue->isVisible());
        const QRect cell = params->CellRect(row, 2);
        // Events for a window take coordinates of that window, so the point is mapped from the
        // grid's viewport to the main form.
        QVERIFY(cell.isValid());
        // On the value's text, left of where the ellipsis button stands on the current row.
        const QPoint pos = params->viewport()->mapTo(Main(), QPoint(cell.left() + 10, cell.center().y()));

        // These are shared by both double clicks: `opened` collects the parameter of each dialog,
        // `onValueLine` turns false for good at the first dialog that stands elsewhere, and
        // `typeValue` switches the runner from Cancel to typing.
        QStringList opened;
        bool onValueLine = true;
        bool typeValue = false;
        SetModalRunner([&](QDialog *dialog) {
            auto *edit = qobject_cast<TFormReportParamEdit *>(dialog);
            if (!edit)
                return int(mrCancel);
            opened << edit->MemoryParamValue->FieldByName(QStringLiteral("PV_Name"))->AsString();
            TDBInpListBox *box = edit->DBInpListBox;
            onValueLine = onValueLine && box->GetCurrentField() == edit->ValueField;
            if (!typeValue) {
                edit->BtnCancel->click();
                return edit->result();
            }
            // Selecting the old text makes the typed text replace it instead of being added to it.
            // 12+500 means 12 kilometres and 500 metres, which must be stored as 12.5.
            box->Editor()->selectAll();
            QTest::keyClicks(box->Editor(), QStringLiteral("12+500"));
            edit->BtnOK->click();
            return edit->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        QTest::mouseDClick(Main()->windowHandle(), Qt::LeftButton, {}, pos);
        // Comparing the whole list checks two things at once: the dialog opened for the right
        // parameter, and it opened once and not again for the second press.
        QCOMPARE(opened, QStringList{param});
        QVERIFY(onValueLine);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(opens, 0);

        typeValue = true;
        // By now the row is current in both cases, so the KmTo case covers the double click on a
        // current row as well.
        QTest::mouseDClick(Main()->windowHandle(), Qt::LeftButton, {}, pos);
        QCOMPARE(opened, (QStringList{param, param}));
        QVERIFY(onValueLine);
        QCOMPARE(opens, 1);
        QCOMPARE(Working()
                     ->SelectValue(QStringLiteral("SELECT PV_FloatValue FROM ParValue WHERE PV_Report = ? AND "
                                                  "PV_ParamName = ?"),
                                   {report, param})
                     .toDouble(),
                 12.5);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A statement that could write is refused in the editor, typed or read from a report file, and neither database
    // file changes.
    void writingSqlRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("fromFile");
        const QStringList statements = {
            QStringLiteral("DELETE FROM Bridge"),
            QStringLiteral("REPLACE INTO Way (Way_No, Way_Name) VALUES (1, 'x')"),
            QStringLiteral("CREATE INDEX Tmp ON Way (Way_Name)"),
            QStringLiteral("ATTACH DATABASE 'other.sqlite' AS o"),
            QStringLiteral("PRAGMA query_only=0"),
            QStringLiteral("VACUUM"),
            QStringLiteral("BEGIN"),
            QStringLiteral("SELECT 1; REPLACE INTO Way (Way_No) VALUES (1)"),
            QStringLiteral("WITH w AS (SELECT 1) REPLACE INTO Way (Way_No) SELECT * FROM w"),
        };
        for (const QString &sql : statements) {
            QTest::newRow(qPrintable(QStringLiteral("typed: ") + sql)) << sql << false;
            QTest::newRow(qPrintable(QStringLiteral("file: ") + sql)) << sql << true;
        }
    }

    void writingSqlRefused()
    {
        QFETCH(QString, sql);
        QFETCH(bool, fromFile);
        TAnswerer answerer;
        Start();
        QVERIFY(ShowReports());
        const QString file = m_home->filePath(QStringLiteral("Чужой.rep"));
        if (fromFile) {
            TReportFileData data;
            data.Sql = sql;
            WriteReportFile(file, data);
        }
        // Taken after the start, so whatever the program writes while starting is already included
        // and does not count as a change.
        const QByteArray system = Checksum(SystemFile());
        const QByteArray working = Checksum(WorkingFile());
        const int reports = System()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Report")).toInt();
        bool stayedOpen = false;
        SetModalRunner([&](QDialog *dialog) {
            auto *editor = qobject_cast<TFormReportEdit *>(dialog);
            if (!editor)
                return int(mrCancel);
            // With a name given, an empty one cannot be the cause of the refusal, which leaves the
            // SQL.
            editor->EditDataSet->FieldByName(QStringLiteral("Rpt_Name"))->SetAsString(QStringLiteral("Пишущий"));
            if (fromFile) {
                // The refusal may come as early as the loading. The exception is dropped here
                // because the verdict rests on what OK does below.
                try {
                    editor->LoadFromFile(file);
                } catch (const std::exception &) {
                }
            } else {
                editor->DBMemoSQL->setPlainText(sql);
            }
            editor->done(mrOk);
            // Read between the two calls: after the refused OK the dialog must be without an OK
            // result and the record must still be open for editing. The Cancel that follows would
            // wipe out both signs.
            stayedOpen = editor->result() != mrOk && editor->EditDataSet->Editing();
            // Queued just before the Cancel, so it answers the question about the unsaved changes
            // and is not used up by the message of the refusal.
            answerer.Answers = {IDYES};
            editor->done(mrCancel);
            return editor->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        Form()->ActObjectInsert->trigger();
        QVERIFY(stayedOpen);
        QCOMPARE(System()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Report")).toInt(), reports);
        // The program is closed before the files are hashed, so anything it still had to write
        // would be on disk by then. Setting the pointer to null keeps cleanup from deleting the
        // program a second time.
        delete m_run;
        m_run = nullptr;
        QCOMPARE(Checksum(SystemFile()), system);
        QCOMPARE(Checksum(WorkingFile()), working);
    }

    // A report whose SQL the engine refuses says why in Russian, with the name or the text near the error kept.
    void sqlErrorsInRussian_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("says");
        // Each row pairs a statement with the text that must follow the common opening of the
        // message. The name at fault has to survive the translation: Cm_Nam, for instance, is
        // Cm_Name with the last letter missing, and the message must show it as typed.
        QTest::newRow("syntax error") << QStringLiteral("SELECT Brd_No, FROM Bridge")
                                      << QStringLiteral("Синтаксическая ошибка рядом с \"FROM\"");
        QTest::newRow("no such column") << QStringLiteral("SELECT Cm_Nam FROM Common")
                                        << QStringLiteral("Нет такого столбца: Cm_Nam");
        QTest::newRow("no such table") << QStringLiteral("SELECT * FROM Bridges")
                                       << QStringLiteral("Нет такой таблицы: Bridges");
        QTest::newRow("no such function")
            << QStringLiteral("SELECT readfile('velmarod.sqlite')") << QStringLiteral("Нет такой функции: readfile");
        QTest::newRow("not authorized") << QStringLiteral("SELECT * FROM pragma_table_info('Bridge')")
                                        << QStringLiteral("Нет доступа: такая операция не разрешена");
    }
    void sqlErrorsInRussian()
    {
        QFETCH(QString, sql);
        QFETCH(QString, says);
        {
            // Lives in a block of its own, so this connection is closed before the program opens
            // the same file. The alias differs from the ones the program uses.
            TDatabase system(QStringLiteral("Seed"), QStringLiteral("system.sqlite"));
            system.Open(m_home->filePath(QStringLiteral("SystemDB")));
            system.ExecSQL(QStringLiteral("INSERT INTO Report (Rpt_No, Rpt_Name, Rpt_SQL) VALUES (51, 'Ошибка', ?)"),
                           {sql});
        }
        TAnswerer answerer;
        // The row must be in the file by now, because the program builds its list of reports from
        // the database.
        Start();
        // Going down into the report, as the tree's own handlers do: its failure goes to the program's handler.
        Guard(Main(), [this] { RunFromTree(51); });
        QCOMPARE(answerer.Asked.size(), 1);
        // The recorded entry carries more after a vertical bar; the section before the first bar
        // is the message text.
        QCOMPARE(answerer.Asked[0].section(u'|', 0, 0), QStringLiteral("Ошибка в операторе SQL: ") + says);
    }

    // The form's widgets are made when its list is first shown: the list grid, in the browser's panel, counts the
    // reports, and the result grid takes the stored row lines.
    void viewsMadeWhenShown()
    {
        TAnswerer answerer;
        Start();
        // Must be checked before ShowReports, which is what makes the widgets; until then their
        // pointers are null.
        QVERIFY(!Form()->ViewsBuilt());
        QVERIFY(!Form()->DBGridReports && !Form()->PagesReport && !Form()->PanelDBGridReports);
        // Stored before the widgets exist, so the 2 row lines found at the end can only have been
        // read from the settings when the result grid was made.
        GetConfig()->SetReportResultGridRowLines(2);
        QVERIFY(ShowReports());
        QVERIFY(Form()->ViewsBuilt());
        TDBGridEh *grid = Form()->DBGridReports;
        QVERIFY(grid);
        QCOMPARE(grid->parentWidget(), Form()->GetRightPanel());
        QVERIFY(grid->isVisible());
        QVERIFY(Form()->PanelDBGridReports->isVisible());
        const int reports = System()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Report")).toInt();
        QVERIFY(reports > 0);
        QCOMPARE(grid->Column(1)->FieldName(), QStringLiteral("Rpt_Name"));
        QCOMPARE(grid->Column(0)->FooterText(), QString::number(reports));
        QCOMPARE(Form()->DBGridResult->RowLines(), 2);
        QVERIFY(answerer.Asked.isEmpty());
    }

    // A report goes with its parameter rows in one transaction; its node goes from the tree.
    void deleteReport()
    {
        TAnswerer answerer;
        Start();
        QTreeWidgetItem *folder = ShowReports();
        QVERIFY(folder);
        QVERIFY(LevelAt(folder)->FindChild(3));
        QVERIFY(Form()->ReportList()->Locate(QStringLiteral("Rpt_No"), 3));
        // Makes sure there are parameter rows to lose; without them the later count of 0 would
        // prove nothing.
        QCOMPARE(System()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM RptParam WHERE RP_Report = 3")).toInt(), 3);
        answerer.Answers = {IDYES};
        Form()->ActObjectDelete->trigger();
        // value(0) gives an empty string when nothing was asked, so a missing question fails the
        // check instead of reading outside the list.
        QVERIFY(answerer.Asked.value(0).contains(QStringLiteral("отчет \"Мосты на участке дороги\"?")));
        QVERIFY(System()->SelectValue(QStringLiteral("SELECT 1 FROM Report WHERE Rpt_No = 3")).isNull());
        QCOMPARE(System()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM RptParam WHERE RP_Report = 3")).toInt(), 0);
        QVERIFY(!LevelAt(folder)->FindChild(3));
        // After the deletion the list must stand on another report and not on none.
        QVERIFY(Form()->CurrentReport() > 0);
    }

    // A report saved to a file reads back into a new report named after the file, with its parameters and lists;
    // a file whose SQL is refused, read into an existing report, leaves that report as it was once cancelled.
    void reportFiles()
    {
        TAnswerer answerer;
        Start();
        QVERIFY(ShowReports());
        const QString file = m_home->filePath(QStringLiteral("Участок.rep"));
        // Puts the report's own row first and its parameters after it, sorted by name, so that two
        // reports can be compared as one list. The report number is left out, since it has to
        // differ.
        const auto rows = [this](qint32 report) {
            return System()->SelectRows(QStringLiteral("SELECT Rpt_Name, Rpt_SQL, Rpt_Columns, Rpt_Fields FROM Report "
                                                       "WHERE Rpt_No = ?"),
                                        {report})
                   + System()->SelectRows(QStringLiteral("SELECT RP_ParamName, RP_ParamCaption, RP_ParamType FROM "
                                                         "RptParam WHERE RP_Report = ? ORDER BY RP_ParamName"),
                                          {report});
        };
        // One runner serves all three openings of the editor; the action set before each trigger
        // decides whether it saves or loads.
        QString action;
        SetModalRunner([&](QDialog *dialog) {
            auto *editor = qobject_cast<TFormReportEdit *>(dialog);
            if (!editor)
                return int(mrCancel);
            try {
                if (action == QLatin1String("save"))
                    editor->SaveToFile(file);
                else
                    editor->LoadFromFile(file);
            } catch (const std::exception &) {
            }
            answerer.Answers = {IDYES};
            // After a load OK is tried, after a save the editor is cancelled. If OK is refused, as
            // with the bad file, the next lines cancel it, so the editor does not stay open and
            // the queued Yes answers the question about unsaved changes.
            editor->done(action == QLatin1String("load") ? mrOk : mrCancel);
            if (editor->isVisible() || editor->result() != mrOk)
                editor->done(mrCancel);
            return editor->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });

        QVERIFY(Form()->ReportList()->Locate(QStringLiteral("Rpt_No"), 3));
        const QList<QVariantList> original = rows(3);
        action = QStringLiteral("save");
        Form()->ActObjectEdit->trigger();
        QVERIFY(QFile::exists(file));

        action = QStringLiteral("load");
        Form()->ActObjectInsert->trigger();
        const qint32 made =
            System()->SelectValue(QStringLiteral("SELECT Rpt_No FROM Report WHERE Rpt_Name = 'Участок'")).toInt();
        QVERIFY(made > 3);
        QList<QVariantList> copy = rows(made);
        QCOMPARE(copy.size(), original.size());
        // The name is the one column meant to differ, since the new report is called after the
        // file. With the original name put in, the rest must match exactly, the parameters
        // included.
        copy[0][0] = original[0][0];
        QCOMPARE(copy, original);

        // The same file with just its SQL replaced. It is now loaded into report 3, an existing
        // one, where a refused load could do damage that a new report would not show.
        TReportFileData bad = ReadReportFile(file);
        bad.Sql = QStringLiteral("REPLACE INTO Way (Way_No) VALUES (1)");
        WriteReportFile(file, bad);
        QVERIFY(Form()->ReportList()->Locate(QStringLiteral("Rpt_No"), 3));
        Form()->ActObjectEdit->trigger();
        QCOMPARE(rows(3), original);
    }

    // The stored lists lay the result out: record numbers counted in the footer, a column of width 0 left out,
    // a sum, the kilometre field, and the order clause's markers (a column by its number descending, one by name).
    void resultLayout()
    {
        {
            TDatabase system(QStringLiteral("Seed"), QStringLiteral("system.sqlite"));
            system.Open(m_home->filePath(QStringLiteral("SystemDB")));
            const TReportFieldList fields = {{QStringLiteral("Brd_No"), 3},
                                             {QStringLiteral("Cm_Kilometer"), 6},
                                             {QStringLiteral("Cm_Name"), 1},
                                             {QStringLiteral("Cm_BridgeLength"), 6}};
            // The two numbers after the title are the width and the footer. Brd_No with width 0
            // gets no column; footer 1 on Cm_Name becomes a count and 2 on Cm_BridgeLength a sum.
            const TReportColumnList columns = {{QStringLiteral("Brd_No"), QStringLiteral("Номер"), 0, 0, 3},
                                               {QStringLiteral("Cm_Kilometer"), QStringLiteral("Км"), 10, 0, 6},
                                               {QStringLiteral("Cm_Name"), QStringLiteral("Сооружение"), 30, 1, 1},
                                               {QStringLiteral("Cm_BridgeLength"), QStringLiteral("Длина"), 10, 2, 6}};
            system.ExecSQL(QStringLiteral("INSERT INTO Report (Rpt_No, Rpt_Name, Rpt_IncludeRecNo, Rpt_IncludeFooter, "
                                          "Rpt_ChangeOrder, Rpt_AutoFitColWidths, Rpt_SQL, Rpt_Columns, Rpt_Fields) "
                                          "VALUES (50, 'Раскладка', 1, 1, 1, 2, ?, ?, ?)"),
                           {QStringLiteral("SELECT B.Brd_No, C.Cm_Kilometer, C.Cm_Name, C.Cm_BridgeLength\r\n"
                                           "FROM Bridge B JOIN Common C ON C.Cm_Bridge = B.Brd_No\r\n"
                                           "ORDER BY\r\n2 DESC, Cm_Name"),
                            ColumnListBlob(columns), FieldListBlob(fields)});
            // A stored value of a report that is gone goes when the database opens.
            TDatabase working(QStringLiteral("SeedWorking"), QStringLiteral("velmarod.sqlite"));
            // The second connection seeds the working database; both close at the end of the
            // block, ahead of Start.
            working.Open(m_demo);
            working.ExecSQL(QStringLiteral("INSERT INTO ParValue (PV_Report, PV_ParamName, PV_ValueType) "
                                           "VALUES (77, 'Gone', 3)"));
        }
        TAnswerer answerer;
        Start();
        QVERIFY(Working()->SelectValue(QStringLiteral("SELECT 1 FROM ParValue WHERE PV_Report = 77")).isNull());
        QVERIFY(RunFromTree(50));
        TDBGridEh *grid = Form()->DBGridResult;
        QStringList names;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            names << grid->Column(i)->FieldName();
        // Record numbers take column 0 and Brd_No is left out, so the kilometre, the name and the
        // length stand at 1, 2 and 3, the indexes used in the checks below.
        QCOMPARE(names, (QStringList{QStringLiteral("RecNo"), QStringLiteral("Cm_Kilometer"), QStringLiteral("Cm_Name"),
                                     QStringLiteral("Cm_BridgeLength")}));
        QCOMPARE(grid->FooterRowCount(), 1);
        QCOMPARE(grid->Column(0)->Footer.ValueType, fvtCount);
        QCOMPARE(grid->Column(2)->Footer.ValueType, fvtCount);
        QCOMPARE(grid->Column(3)->Footer.ValueType, fvtSum);
        QCOMPARE(grid->Column(1)->Title.Caption, QStringLiteral("Км"));
        // The clause says "2 DESC", and 2 is the second column of the SELECT, Cm_Kilometer.
        // Descending shows as smUpEh, and the ascending Cm_Name as smDownEh.
        QCOMPARE(grid->Column(1)->Title.SortMarker, smUpEh);
        QCOMPARE(grid->Column(2)->Title.SortMarker, smDownEh);
        QCOMPARE(grid->Column(3)->Title.SortMarker, smNoneEh);
        QVERIFY(grid->Column(1)->Title.TitleButton);
        const int bridges = Working()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toInt();
        // The result joins bridges with Common, so its size equals the number of bridges as long
        // as each bridge has one Common row, which the demonstration data is counted on to have.
        QCOMPARE(Form()->QueryResult->RecordCount(), bridges);
        QCOMPARE(grid->Column(0)->FooterText(), QString::number(bridges));
        // The bridge number stays a field of the result though its column is not shown.
        QVERIFY(Form()->BridgeField());
        QCOMPARE(Form()->BridgeField()->FieldName(), QStringLiteral("Brd_No"));
        // Lengths show two decimals with the thousands grouped.
        TField *length = Form()->QueryResult->FieldByName(QStringLiteral("Cm_BridgeLength"));
        QCOMPARE(length->DisplayText(), ReportFloatText(length->AsFloat()));

        // Rows made three lines high are stored and kept by the next run and the next settings.
        grid->SetRowLines(3);
        QCOMPARE(GetConfig()->ReportResultGridRowLines(), 3);
        // Both a new run and a fresh application of the settings set up the grid again, and
        // neither may bring back the earlier height.
        QVERIFY(Form()->RunReport(50));
        Form()->ApplySettings();
        QCOMPARE(grid->RowLines(), 3);
    }

    // The stored values follow the parameters at each run: a parameter gone loses its value row, one whose type
    // changed loses its value; a run whose values are in line writes nothing.
    void valuesFollowParameters()
    {
        TAnswerer answerer;
        Start();
        QVERIFY(RunFromTree(3));
        QVERIFY(Form()->QueryResult->RecordCount() > 0);
        // Taken after a first run, which may still bring the stored values into line. The second
        // run finds nothing to correct and must leave the file the same to the byte.
        const QByteArray before = Checksum(WorkingFile());
        QVERIFY(Form()->RunReport(3));
        QCOMPARE(Checksum(WorkingFile()), before);

        // The definitions are changed directly in the database, behind the form, so it is the next
        // run that has to notice: KmFrom is gone, and KmTo has another type.
        System()->ExecSQL(QStringLiteral("DELETE FROM RptParam WHERE RP_Report = 3 AND RP_ParamName = 'KmFrom'"));
        System()->ExecSQL(
            QStringLiteral("UPDATE RptParam SET RP_ParamType = 6 WHERE RP_Report = 3 AND RP_ParamName = 'KmTo'"));
        QVERIFY(Form()->RunReport(3));
        const QList<QVariantList> rows = Working()->SelectRows(
            QStringLiteral("SELECT PV_ParamName, PV_ValueType, PV_FloatValue, PV_IntegerValue FROM ParValue "
                           "WHERE PV_Report = 3 ORDER BY PV_ParamName"));
        QCOMPARE(rows.size(), 2);
        // Sorted by name, KmTo comes first now that KmFrom is gone. Its row is kept with the new
        // type 6 but without a value, while Road, which was not touched, still has its 1.
        QCOMPARE(rows[0].value(0).toString(), QStringLiteral("KmTo"));
        QCOMPARE(rows[0].value(1).toInt(), 6);
        QVERIFY(rows[0].value(2).isNull());
        QCOMPARE(rows[1].value(0).toString(), QStringLiteral("Road"));
        QCOMPARE(rows[1].value(3).toInt(), 1);
        QCOMPARE(Form()->QueryParValue->RecordCount(), 2);
    }

    // A stored value of each kind of parameter shows in the value grid as its kind says, and the value dialog edits
    // it with its kind's tool: the line's caption marks the date dialog and the list, a list keeps its key, a
    // kilometre is edited as one. A type the program does not know shows as bad and gets no value line.
    void valueOfEachKind_data()
    {
        // `type` and `value` go into the database, with `column` naming the field of ParValue that
        // holds the value. The rest is expected: the text in the grid, the mark after the caption
        // and the key field. A road, type 101 with the value 4, shows the road's name, has the
        // caption "Значение [...]" and keeps its key in PV_LookInt.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("key");
        QTest::newRow("string") << 1 << QStringLiteral("PV_CharValue") << QVariant(QStringLiteral("Мост"))
                                << QStringLiteral("Мост") << QString() << QString();
        QTest::newRow("integer") << 3 << QStringLiteral("PV_IntegerValue") << QVariant(42) << QStringLiteral("42")
                                 << QString() << QString();
        // Stores the same moment as the next row does; here the time must be left out of the shown
        // text.
        QTest::newRow("date") << 9 << QStringLiteral("PV_DateTimeValue")
                              << QVariant(QStringLiteral("2020-05-17 10:30:00")) << QStringLiteral("17.05.2020")
                              << QStringLiteral(" ...") << QString();
        QTest::newRow("date and time") << 11 << QStringLiteral("PV_DateTimeValue")
                                       << QVariant(QStringLiteral("2020-05-17 10:30:00"))
                                       << QStringLiteral("17.05.2020 10:30:00") << QStringLiteral(" ...") << QString();
        QTest::newRow("kilometre") << 100 << QStringLiteral("PV_FloatValue") << QVariant(12.5)
                                   << QStringLiteral("12+500") << QString() << QString();
        QTest::newRow("road") << 101 << QStringLiteral("PV_IntegerValue") << QVariant(4)
                              << QStringLiteral("78К-012 «Северогорск - Каменный Брод»") << QStringLiteral(" [...]")
                              << QStringLiteral("PV_LookInt");
        QTest::newRow("bridge state") << 201 << QStringLiteral("PV_CharValue") << QVariant(QStringLiteral("6"))
                                      << QStringLiteral("Аварийное") << QStringLiteral(" [...]")
                                      << QStringLiteral("PV_LookChar");
        QTest::newRow("yes or no") << 301 << QStringLiteral("PV_IntegerValue") << QVariant(2) << QStringLiteral("Нет")
                                   << QStringLiteral(" [...]") << QStringLiteral("PV_LookInt");
        QTest::newRow("wear input") << 312 << QStringLiteral("PV_IntegerValue") << QVariant(2)
                                    << QStringLiteral("Ручной ввод") << QStringLiteral(" [...]")
                                    << QStringLiteral("PV_LookInt");
        QTest::newRow("unknown string key") << 202 << QStringLiteral("PV_CharValue") << QVariant(QStringLiteral("6"))
                                            << QStringLiteral("*** BAD PARAM TYPE ***") << QString() << QString();
    }

    void valueOfEachKind()
    {
        QFETCH(int, type);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(QString, mark);
        QFETCH(QString, key);
        {
            TDatabase system(QStringLiteral("Seed"), QStringLiteral("system.sqlite"));
            system.Open(m_home->filePath(QStringLiteral("SystemDB")));
            // The statement does not use the parameter P, so the run gives the same rows whatever
            // value is stored, even for the unknown type.
            system.ExecSQL(
                QStringLiteral("INSERT INTO Report (Rpt_No, Rpt_Name, Rpt_IncludeRecNo, Rpt_IncludeFooter, "
                               "Rpt_ChangeOrder, Rpt_AutoFitColWidths, Rpt_SQL, Rpt_Columns, Rpt_Fields) "
                               "VALUES (51, 'Вид параметра', 0, 0, 0, 1, 'SELECT Brd_No FROM Bridge', ?, ?)"),
                {ColumnListBlob({{QStringLiteral("Brd_No"), QStringLiteral("Номер"), 8, 0, 3}}),
                 FieldListBlob({{QStringLiteral("Brd_No"), 3}})});
            system.ExecSQL(QStringLiteral("INSERT INTO RptParam (RP_Report, RP_ParamName, RP_ParamCaption, "
                                          "RP_ParamType) VALUES (51, 'P', 'Значение вида', ?)"),
                           {type});
            TDatabase working(QStringLiteral("SeedWorking"), QStringLiteral("velmarod.sqlite"));
            working.Open(m_demo);
            // A column name cannot be bound as a parameter, so it is put into the text; it comes
            // from the data rows above. The stored value type equals the parameter's type, since a
            // value whose type differs would be dropped at the run.
            working.ExecSQL(QStringLiteral("INSERT INTO ParValue (PV_Report, PV_ParamName, PV_ValueType, %1) "
                                           "VALUES (51, 'P', ?, ?)")
                                .arg(column),
                            {type, value});
        }
        TAnswerer answerer;
        Start();
        QVERIFY(RunFromTree(51));
        QVERIFY(Form()->QueryParValue->Locate(QStringLiteral("PV_ParamName"), QStringLiteral("P")));
        QCOMPARE(Form()->ValueText(), text);

        // Everything to be checked is copied out while the dialog is open. Afterwards `valueField`
        // is merely compared with null and never followed.
        bool shown = false;
        TField *valueField = nullptr;
        QString caption;
        QString keyField;
        bool kilometre = false;
        SetModalRunner([&](QDialog *dialog) {
            auto *edit = qobject_cast<TFormReportParamEdit *>(dialog);
            if (!edit)
                return int(mrCancel);
            shown = true;
            valueField = edit->ValueField;
            caption = edit->DBInpListBox->CurrentLineCaption();
            keyField = valueField ? valueField->KeyFields : QString();
            kilometre = dynamic_cast<TKmField *>(valueField) != nullptr;
            edit->done(mrCancel);
            return edit->result();
        });
        const auto restore = qScopeGuard([] { SetModalRunner({}); });
        Form()->EditParamValue();
        QVERIFY(shown);
        // Type 202 is the unknown one: it has no value field, so its key name stays empty and the
        // caption is not checked.
        QCOMPARE(valueField != nullptr, type != 202);
        if (valueField)
            QCOMPARE(caption, QStringLiteral("Значение") + mark);
        QCOMPARE(keyField, key);
        QCOMPARE(kilometre, type == 100);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Escape (the stop check) ends a long statement with its message; the result stays closed.
    void escapeStopsRun()
    {
        TAnswerer answerer;
        Start();
        int asked = 0;
        // Answers false at the first call and true at the second, so the statement is allowed to
        // go on once before it is stopped.
        SetReportStopCheck([&asked] { return ++asked >= 2; });
        TReportResult result;
        // The recursion has no end condition and max(x) needs all its rows, so the statement can
        // neither finish nor give a first row by itself; the stop check is the one way out.
        result.SetStatement(Form()->Connection(),
                            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                           "SELECT max(x) AS Brd_No FROM c"),
                            {});
        try {
            result.Open();
            // Reached just when Open returns without an exception; QFAIL then leaves the test
            // function at once.
            QFAIL("the run was not stopped");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), ReportStoppedText());
        }
        QVERIFY(!result.Active());
        // Exactly two calls: the check was asked again after the first refusal to stop, and no
        // more once it had said yes.
        QCOMPARE(asked, 2);
    }
};

QTEST_MAIN(TestFormReport)
#include "test_form_report.moc"
