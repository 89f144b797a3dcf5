/*
 * Drives the main window's roads list end to end: adding, editing, viewing, deleting and printing
 * roads, with results checked in the database, the list and the navigator tree. Each test gets a
 * fresh demo home and a freshly started application from init(), and cleanup() takes both down.
 * Tests put their roads in by SQL through AddRoad(), bring the browser onto one with ShowRoads(),
 * then run a form action. Modal dialogs are answered by a runner that must be installed before the
 * action, while message questions go to a local TAnswerer that supplies answers in order and
 * records what was asked.
 */
#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/forms/editor_forms.h"
#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/module_tree.h"
#include "passport/navigator/obj_any.h"
#include "passport/roads/form_delete_way.h"
#include "passport/roads/form_way.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/shell/bridge_clipboard.h"
#include "platform/text/format.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "test_support.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Null when the node's level object is not a TPass_Any. The tests call methods on the result
// unchecked, so pass only nodes known to have such a level.
TPass_Any *LevelAt(QTreeWidgetItem *node)
{
    return qobject_cast<TPass_Any *>(LevelOfNode(node));
}

// A null node gives an empty list, so a comparison fails with readable texts instead of a crash.
QStringList ChildTexts(QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// What the deletion dialog showed when OK was pressed, and after.
struct TDeleteRun
{
    // Caption is read before OK is clicked. Label, Log, OkEnabled and CancelText are read after
    // that click and before the dialog is closed.
    QString Caption;
    QString Label;
    QStringList Log;
    // Starts as true so that a dialog which never ran cannot pass for one that disabled its OK
    // button. Where true is the expected result, check Shown first.
    bool OkEnabled = true;
    QString CancelText;
    bool Shown = false;
};

} // namespace

class TestRoads : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // Replaced in init() for each test. Main(), Form(), Bridges() and Db() all depend on a started
    // run, so none of them may be used before init() has finished.
    std::unique_ptr<TVelmarodRun> m_run;

    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    TFormMain *Main() const { return m_run->Main(); }
    // The cast is unchecked: it relies on the form registered for this kind being a TFormWay.
    // Bridges() makes the same assumption for its own kind.
    TFormWay *Form() const { return static_cast<TFormWay *>(Main()->ObjectForm(TObjectFormKind::Way)); }
    TFormBridge *Bridges() const { return static_cast<TFormBridge *>(Main()->ObjectForm(TObjectFormKind::Bridge)); }
    static QVariant Value(const QString &sql, const QVariantList &params = {})
    {
        return Db()->SelectValue(sql, params);
    }
    // A road with `count` bridges, each with its general data, one span structure and its state.
    static qint32 AddRoad(const QString &name, int count)
    {
        // One transaction covers the road and all its bridges, and Commit() comes before the
        // number is returned, so callers get a complete road.
        TTransaction transaction(Db());
        // Numbers run on from the highest one, so a second call straight after the first gives the
        // next number. On an empty table MAX is NULL, the sum is NULL too, and toInt() makes it 0.
        const qint32 way = Value(QStringLiteral("SELECT MAX(Way_No) + 1 FROM Way")).toInt();
        Db()->ExecSQL(QStringLiteral("INSERT INTO Way (Way_No, Way_Name) VALUES (?, ?)"), {way, name});
        for (int i = 1; i <= count; ++i) {
            Db()->ExecSQL(QStringLiteral("INSERT INTO Bridge (Brd_WayNo) VALUES (?)"), {way});
            // Reads back the key of the bridge just inserted. This holds as long as new keys are
            // the highest in the table and nothing else inserts between the two statements.
            const qint32 bridge = Value(QStringLiteral("SELECT MAX(Brd_No) FROM Bridge")).toInt();
            // The loop counter serves as both kilometre and name: the second bridge stands at 2.0
            // and is called "Мост 2". deleteRoad() uses the name of the first one for its
            // clipboard block.
            Db()->ExecSQL(QStringLiteral("INSERT INTO Common (Cm_Bridge, Cm_Kilometer, Cm_Name) VALUES (?, ?, ?)"),
                          {bridge, double(i), QStringLiteral("Мост %1").arg(i)});
            Db()->ExecSQL(QStringLiteral("INSERT INTO Building (Bld_Bridge) VALUES (?)"), {bridge});
            Db()->ExecSQL(QStringLiteral("INSERT INTO State (St_Bridge) VALUES (?)"), {bridge});
        }
        transaction.Commit();
        return way;
    }
    // The browser on the roads list, standing on the road.
    bool ShowRoads(qint32 way)
    {
        // Reaching the road is not enough: the view must be the roads list and its current row
        // this road, since the form actions work on the current row. Callers wrap the call in
        // QVERIFY to stop there if the browser landed elsewhere.
        if (!Main()->GotoWay(way))
            return false;
        return Main()->GetViewKind() == lcWays && Form()->CurrentWayNo() == way;
    }
    QTreeWidgetItem *Ways() const { return FindTopNode(Main()->Tree, 1); }

    // The record dialog answered: the name given (unless null) and OK; its caption and read-only state kept.
    QString m_dialogCaption;
    // Like the caption, written only when the runner meets a record dialog. init() does not reset
    // either, so a value stays until the next such dialog overwrites it.
    bool m_dialogReadOnly = false;
    void AnswerRecordDialog(const QString &name)
    {
        // The runner is called later, when an action opens its dialog, so the name is captured by
        // value. It stays installed until another replaces it or cleanup() removes it.
        SetModalRunner([this, name](QDialog *dialog) {
            auto *input = qobject_cast<TFormDlgInput *>(dialog);
            // An unexpected dialog is cancelled at once, so it cannot hold up the test; the checks
            // that follow then fail.
            if (!input)
                return int(mrCancel);
            m_dialogCaption = input->windowTitle();
            m_dialogReadOnly = input->DBInpListBox->ReadOnly();
            // Null and empty differ here: a null QString leaves the field untouched, which the
            // read-only test needs, while an empty one stores an empty name, which newRoad()
            // needs.
            if (!name.isNull())
                input->EditDataSet->FieldByName(QStringLiteral("Way_Name"))->SetAsString(name);
            input->BtnOK->click();
            return input->result();
        });
    }
    // The deletion dialog answered with OK, then "Закрыть".
    void AnswerDeleteDialog(TDeleteRun &run)
    {
        // The run is captured by reference and filled when the dialog opens, so it has to outlive
        // the action under test.
        SetModalRunner([&run](QDialog *dialog) {
            auto *form = qobject_cast<TFormDeleteWay *>(dialog);
            if (!form)
                return int(mrCancel);
            run.Shown = true;
            run.Caption = form->windowTitle();
            // The deletion is carried out within this click, so the label, log and buttons read
            // next already show its outcome. The dialog stays open until BtnCancel is clicked,
            // whose text is "Закрыть" after success and "&Отмена" after failure.
            form->BtnOK->click();
            run.Label = form->LabelAction->text();
            run.Log = form->Memo1->toPlainText().split(u'\n');
            run.OkEnabled = form->BtnOK->isEnabled();
            run.CancelText = form->BtnCancel->text();
            form->BtnCancel->click();
            return form->result();
        });
    }

private Q_SLOTS:
    // Runs once, before the first init(). The registration serves every run started later, so it
    // is not repeated per test.
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void init()
    {
        m_home = new QTemporaryDir;
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // Start() may return before a tree node is current. The wait keeps events running until
        // one is, for at most five seconds, so navigation does not begin from an empty selection.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
    }
    void cleanup()
    {
        ClipboardBridge()->ClearBridges();
        // The runner may still refer to locals of the finished test, so it is dropped before the
        // application is closed.
        SetModalRunner({});
        // The run ends before the temporary directory is deleted, as it was started on the home
        // made there.
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }

    // A new road takes the next free number; saved without a name it is "Без названия"; the list stands on
    // it and the roads folder, once built, shows its node.
    void newRoad()
    {
        TAnswerer answerer;
        const qint32 way = AddRoad(QStringLiteral("Старая"), 0);
        QVERIFY(ShowRoads(way));
        // The folder must be built before its nodes are counted: an unbuilt one gets no node for a
        // new road, and the count below would not grow by one.
        LevelAt(Ways())->ExpandNode();
        const int nodes = Ways()->childCount();
        // Taken before the insert, so it is the number the form itself has to arrive at.
        const qint32 expected = Value(QStringLiteral("SELECT MAX(Way_No) + 1 FROM Way")).toInt();
        AnswerRecordDialog(QString(u""_qs));
        Form()->ActObjectInsertExecute();
        QCOMPARE(m_dialogCaption, u"Создание новой дороги"_qs);
        QCOMPARE(Value(QStringLiteral("SELECT Way_Name FROM Way WHERE Way_No = ?"), {expected}).toString(),
                 u"Без названия"_qs);
        QVERIFY(!Value(QStringLiteral("SELECT CreateDate FROM Way WHERE Way_No = ?"), {expected}).isNull());
        QCOMPARE(Form()->CurrentWayNo(), expected);
        QCOMPARE(Ways()->childCount(), nodes + 1);
        QTreeWidgetItem *node = FindWayNode(Main()->Tree, expected, false);
        QVERIFY(node);
        QCOMPARE(node->text(0), u"Без названия"_qs);
        QCOMPARE(ChildTexts(node), QStringList{u"Мосты"_qs});
        // Saving an unnamed road must not raise a question. If one is asked, its text becomes the
        // failure message.
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The roads grid is built when the list is first shown, with every road and the counter.
    void gridBuiltWhenShown()
    {
        TAnswerer answerer;
        // These two checks have to precede ShowRoads(), which is what builds the grid.
        QVERIFY(!Form()->ViewsBuilt());
        QVERIFY(!Form()->DBGridWay);
        const qint32 way = AddRoad(QStringLiteral("Новая"), 1);
        QVERIFY(ShowRoads(way));
        QVERIFY(Form()->ViewsBuilt());
        QVERIFY(Form()->DBGridWay->isVisible());
        // Compared with the whole table, so the demo roads count as well as the one added here.
        QCOMPARE(Form()->DBGridWay->DataSet()->DisplayRowCount(),
                 Value(QStringLiteral("SELECT COUNT(*) FROM Way")).toInt());
        QCOMPARE(Form()->DBTextNumsWay->text(), Form()->QueryWay->FieldByName(u"RecNoAndCount"_qs)->AsString());
        QVERIFY(!Form()->DBTextNumsWay->text().isEmpty());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A road made before the folder was built gets no node of its own: the folder's first build shows it.
    void newRoadBeforeTheFolderIsBuilt()
    {
        TAnswerer answerer;
        // The root's record folders go back to their placeholders.
        LevelAt(Main()->Tree->topLevelItem(0))->RebuildChildren();
        QVERIFY(LevelAt(Ways())->HasOnlyPlaceholder());
        AnswerRecordDialog(u"Новая дорога"_qs);
        Form()->ActObjectInsertExecute();
        QVERIFY(LevelAt(Ways())->HasOnlyPlaceholder());
        LevelAt(Ways())->ExpandNode();
        // Exactly one: the first build reads the new road from the database, and a second entry
        // would mean the insert had also added a node.
        QCOMPARE(ChildTexts(Ways()).count(u"Новая дорога"_qs), 1);
    }

    // One rename has to reach four places: the table, the list's current row, the tree node and
    // the bridges form, whose list for a road must be marked stale. The folder is expanded first
    // so that there is a node to rename.
    void editRoad()
    {
        TAnswerer answerer;
        const qint32 way = AddRoad(QStringLiteral("Прежнее имя"), 2);
        QVERIFY(ShowRoads(way));
        LevelAt(Ways())->ExpandNode();
        AnswerRecordDialog(u"Новое имя"_qs);
        Form()->ActObjectEditExecute();
        QCOMPARE(m_dialogCaption, u"Редактирование дороги"_qs);
        QCOMPARE(Value(QStringLiteral("SELECT Way_Name FROM Way WHERE Way_No = ?"), {way}).toString(), u"Новое имя"_qs);
        QVERIFY(!Value(QStringLiteral("SELECT EditDate FROM Way WHERE Way_No = ?"), {way}).isNull());
        QCOMPARE(Form()->CurrentWayNo(), way);
        QCOMPARE(Form()->CurrentWayName(), u"Новое имя"_qs);
        QCOMPARE(FindWayNode(Main()->Tree, way, false)->text(0), u"Новое имя"_qs);
        QVERIFY(Bridges()->IsStale(lcWayBridges));
    }

    // Read-only: edit shows the road without changing it, delete stays disabled.
    void readOnlyShowsTheRoad()
    {
        TAnswerer answerer;
        const qint32 way = AddRoad(QStringLiteral("Только смотреть"), 1);
        QVERIFY(ShowRoads(way));
        Form()->SetReadOnly(true);
        // Called directly so that the delete action's state can be checked at once after the
        // switch to read-only.
        Form()->UpdateActions();
        QVERIFY(!Form()->ActObjectDelete->isEnabled());
        // The null name leaves the field alone, yet OK is still clicked: the dialog must close
        // without leaving the table in an edit state.
        AnswerRecordDialog(QString());
        Form()->ActObjectEditExecute();
        QCOMPARE(m_dialogCaption, u"Просмотр дороги"_qs);
        QVERIFY(m_dialogReadOnly);
        QCOMPARE(Form()->TblWay->State(), dsBrowse);
        QCOMPARE(Value(QStringLiteral("SELECT Way_Name FROM Way WHERE Way_No = ?"), {way}).toString(),
                 u"Только смотреть"_qs);
        // Calls the handler itself, past the disabled action, to show that it also refuses: no
        // question is asked and the road stays.
        Form()->ActObjectDeleteExecute();
        QVERIFY(answerer.Asked.isEmpty());
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Way WHERE Way_No = ?"), {way}).toInt(), 1);
    }

    // "Редактировать..." closed with Cancel or Esc and nothing changed asks nothing; a typed change asks, "Нет"
    // keeps the dialog open and "Да" closes it, the road keeping its name.
    void cancelEditRoad_data()
    {
        // "escape" picks the key or the button for the first attempt to close; "typed" decides
        // whether there is an unsaved change by then.
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("typed");
        QTest::newRow("Cancel") << false << false;
        QTest::newRow("Esc") << true << false;
        QTest::newRow("Cancel after typing") << false << true;
    }

    void cancelEditRoad()
    {
        QFETCH(bool, escape);
        QFETCH(bool, typed);
        TAnswerer answerer;
        // Used in order: the first attempt to close gets "Нет", the second "Да". In the rows
        // without typing no question comes up and both stay unused.
        answerer.Answers << IDNO << IDYES;
        const qint32 way = AddRoad(QStringLiteral("Прежнее имя"), 1);
        QVERIFY(ShowRoads(way));
        bool shown = false;
        bool keptOpen = false;
        SetModalRunner([&](QDialog *dialog) {
            auto *input = qobject_cast<TFormDlgInput *>(dialog);
            if (!input)
                return int(mrCancel);
            shown = true;
            TDBInpListBox *box = input->DBInpListBox;
            // The list box edits its current line, so the name's line has to be chosen before
            // Editor() is asked for the widget that receives the keys.
            box->SetCurrentLine(box->IndexOfField(input->EditDataSet->FieldByName(QStringLiteral("Way_Name"))));
            if (typed)
                QTest::keyClicks(box->Editor(), QStringLiteral(" 2"));
            if (escape)
                QTest::keyClick(box->Editor(), Qt::Key_Escape);
            else
                input->BtnCancel->click();
            // Still visible means "Нет" kept the dialog open. The second Cancel brings the
            // question again, and this time it is answered "Да".
            if (input->isVisible()) {
                keptOpen = true;
                input->BtnCancel->click();
            }
            // A dialog that is open even now returns mrNone rather than a result it has not set.
            return input->isVisible() ? int(mrNone) : input->result();
        });
        Form()->ActObjectEdit->trigger();
        QVERIFY(shown);
        QCOMPARE(keptOpen, typed);
        // TAnswerer records a question as text, caption and flags in hexadecimal, joined by bars.
        // Here 0x3, 0x20 and 0x100 combine to 0x123, so the string ends in "123", just as the
        // deletion question does in deleteRoad().
        const QString lossQuestion =
            QStringLiteral("Изменения будут потеряны!\r\rЗакрыть окно без сохранения изменений?|"
                           "Отмена изменений|%1")
                .arg(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 0, 16);
        QCOMPARE(answerer.Asked, (typed ? QStringList{lossQuestion, lossQuestion} : QStringList{}));
        QCOMPARE(Form()->TblWay->State(), dsBrowse);
        QCOMPARE(Value(QStringLiteral("SELECT Way_Name FROM Way WHERE Way_No = ?"), {way}).toString(),
                 u"Прежнее имя"_qs);
        // AddRoad() leaves EditDate null, so a null here shows that nothing was saved, not even
        // the old name again.
        QVERIFY(Value(QStringLiteral("SELECT EditDate FROM Way WHERE Way_No = ?"), {way}).isNull());
    }

    // The road and its bridges go; the list stands on the next road, the node is gone, the bridge views are
    // stale, and the clipboard loses a bridge block but keeps anything else.
    void deleteRoad_data()
    {
        QTest::addColumn<bool>("bridgeBlock");
        QTest::newRow("a bridge block on the clipboard") << true;
        QTest::newRow("text on the clipboard") << false;
    }
    void deleteRoad()
    {
        QFETCH(bool, bridgeBlock);
        TAnswerer answerer;
        answerer.Answers << IDYES;
        const qint32 way = AddRoad(QStringLiteral("Удаляемая"), 3);
        // Takes the number after the deleted road's, which makes it the row the list should move
        // to. Its own bridge must survive.
        const qint32 next = AddRoad(QStringLiteral("Удаляемая 2"), 1);
        // The bridge numbers are collected now because once the Bridge rows are gone nothing links
        // the road to its dependent rows.
        const QList<qint32> bridges = [way] {
            QList<qint32> ids;
            for (const QVariantList &row :
                 Db()->SelectRows(QStringLiteral("SELECT Brd_No FROM Bridge WHERE Brd_WayNo = ?"), {way}))
                ids << row.at(0).toInt();
            return ids;
        }();
        QCOMPARE(bridges.size(), 3);
        // The total over all roads shows later that exactly three bridges went and no other road
        // lost one.
        const qint64 bridgesBefore = Value(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toLongLong();
        QVERIFY(ShowRoads(way));
        LevelAt(Ways())->ExpandNode();
        // Proves the node existed, without which its absence after the deletion would mean
        // nothing.
        QVERIFY(FindWayNode(Main()->Tree, way, false));
        if (bridgeBlock)
            ClipboardBridge()->CopyBridges({bridges.first()}, -1, way, u"Мост 1"_qs);
        else
            QGuiApplication::clipboard()->setText(u"просто текст"_qs);
        TDeleteRun run;
        AnswerDeleteDialog(run);
        Form()->ActObjectDeleteExecute();

        // value(0) yields an empty string when nothing was asked, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(
            answerer.Asked.value(0),
            u"Внимание! Восстановить данные будет невозможно.\r\rУдалить дорогу Удаляемая?|Удаление дороги|123"_qs);
        QVERIFY(run.Shown);
        QCOMPARE(run.Caption, u"Удаление дороги"_qs);
        QCOMPARE(run.Label, u"Нажмите \"Закрыть\" для закрытия окна"_qs);
        QVERIFY(!run.OkEnabled);
        QCOMPARE(run.CancelText, u"Закрыть"_qs);
        // One general data row per bridge makes three. The road's own row goes last, as the final
        // log line shows.
        QCOMPARE(run.Log.value(0), u" Удаление Общих сведений - 3"_qs);
        QCOMPARE(run.Log.constLast(), u" Удаление Дороги - 1"_qs);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Way WHERE Way_No = ?"), {way}).toInt(), 0);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Bridge")).toLongLong(), bridgesBefore - 3);
        for (qint32 bridge : bridges)
            for (const char *sql : {"SELECT COUNT(*) FROM Common WHERE Cm_Bridge = ?",
                                    "SELECT COUNT(*) FROM Building WHERE Bld_Bridge = ?",
                                    "SELECT COUNT(*) FROM State WHERE St_Bridge = ?"})
                QCOMPARE(Value(QLatin1String(sql), {bridge}).toInt(), 0);
        QVERIFY(!FindWayNode(Main()->Tree, way, false));
        QCOMPARE(Form()->CurrentWayNo(), next);
        QVERIFY(Bridges()->IsStale(lcWayBridges));
        // True for both data rows: the copied block has been cleared, and plain text never was a
        // block. The check after it makes sure that the text itself was left in place.
        QCOMPARE(bool(ClipboardBridge()->GetBridges()), false);
        if (!bridgeBlock)
            QCOMPARE(QGuiApplication::clipboard()->text(), u"просто текст"_qs);
    }

    // "Нет" to the question deletes nothing; a failed run says nothing was deleted and stays ready.
    void deleteRoadRefusedOrFailed()
    {
        TAnswerer answerer;
        answerer.Answers << IDNO;
        const qint32 way = AddRoad(QStringLiteral("Остается"), 2);
        QVERIFY(ShowRoads(way));
        TDeleteRun run;
        AnswerDeleteDialog(run);
        Form()->ActObjectDeleteExecute();
        // The refusal comes before the dialog, so the installed runner is not called and the run
        // keeps its initial values. The same run can therefore serve the second half.
        QVERIFY(!run.Shown);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Bridge WHERE Brd_WayNo = ?"), {way}).toInt(), 2);

        // Makes the deletion fail partway. The trigger fires per deleted row and AddRoad() creates
        // no Support rows, so one for each bridge is added below; without them nothing would be
        // refused.
        Db()->ExecSQL(QStringLiteral("CREATE TRIGGER Refuse BEFORE DELETE ON Support BEGIN SELECT RAISE(ABORT, "
                                     "'отказ'); END"));
        QStringList errors;
        SetApplicationExceptionHandler(
            [&errors](QObject *, const std::exception &e) { errors << QString::fromUtf8(e.what()); });
        // A failed QCOMPARE returns from the test early. The guard still removes the handler,
        // which refers to the local error list.
        const auto restore = qScopeGuard([] { SetApplicationExceptionHandler({}); });
        Db()->ExecSQL(QStringLiteral("INSERT INTO Support (Sup_Bridge) SELECT Brd_No FROM Bridge WHERE Brd_WayNo = ?"),
                      {way});
        answerer.Answers << IDYES;
        AnswerDeleteDialog(run);
        Form()->ActObjectDeleteExecute();
        QVERIFY(run.Shown);
        // The failure reaches the application handler once, besides being reported in the dialog's
        // log.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(run.Log.constLast(), u" Ошибка: ничего не удалено"_qs);
        QVERIFY(run.OkEnabled);
        QCOMPARE(run.CancelText, u"&Отмена"_qs);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Way WHERE Way_No = ?"), {way}).toInt(), 1);
        // General data is the first thing a deletion removes, as deleteRoad() sees in the log, so
        // finding both rows here shows that work done before the failure was rolled back.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM Common C, Bridge B WHERE C.Cm_Bridge = B.Brd_No AND "
                                      "B.Brd_WayNo = ?"),
                       {way})
                     .toInt(),
                 2);
        QCOMPARE(Form()->CurrentWayNo(), way);
    }

    // The roads' total length shows two decimals, as its footer does.
    void totalLengthShowsTwoDecimals()
    {
        const qint32 way = AddRoad(QStringLiteral("Длинная"), 2);
        // Two bridges of 6.25 give 12.5, which must appear with two decimals and not one. The
        // lengths are set before ShowRoads() so that the list reads them.
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET Cm_BridgeLength = 6.25 WHERE Cm_Bridge IN "
                                     "(SELECT Brd_No FROM Bridge WHERE Brd_WayNo = ?)"),
                      {way});
        QVERIFY(ShowRoads(way));
        TField *length = Form()->QueryWay->FieldByName(QStringLiteral("Brds_Length"));
        QCOMPARE(length->DisplayText(), FloatToStrFixed(12.5, 2));
    }

    // The flag is up while the roads list is printed, down afterwards, also when printing fails.
    void printingWayList()
    {
        TAnswerer answerer;
        const qint32 way = AddRoad(QStringLiteral("Печатная"), 1);
        QVERIFY(ShowRoads(way));
        QList<bool> seen;
        // The first callback serves Excel and throws after noting the flag; the second serves HTML
        // and only notes it. The HTML print below thus succeeds and the Excel one fails.
        SetGridPrintDialogs({[&seen](QWidget *, TDBGridEh *, const QString &, int) {
                                 seen << PrintingWayList();
                                 throw Exception(u"сбой печати"_qs);
                             },
                             [&seen](QWidget *, TDBGridEh *, const QString &, int) { seen << PrintingWayList(); },
                             {}});
        const auto restore = qScopeGuard([] { SetGridPrintDialogs({}); });
        QStringList errors;
        SetApplicationExceptionHandler(
            [&errors](QObject *, const std::exception &e) { errors << QString::fromUtf8(e.what()); });
        const auto handler = qScopeGuard([] { SetApplicationExceptionHandler({}); });
        Form()->PopItemWayPrintHtml->trigger();
        // Checked between the two prints, so that a flag left up by the first cannot be mistaken
        // for one raised by the second.
        QVERIFY(!PrintingWayList());
        Form()->PopItemWayPrintExcel->trigger();
        // Both callbacks ran with the flag up. The single error is the Excel exception, which
        // reached the application handler instead of escaping from trigger().
        QCOMPARE(seen, (QList<bool>{true, true}));
        QCOMPARE(errors.size(), 1);
        QVERIFY(!PrintingWayList());
    }

    // The main window's print kind chooses the document, whatever the roads' own popup printed last.
    void printButtonFollowsMainWindowKind_data()
    {
        QTest::addColumn<bool>("excelChosen");
        QTest::newRow("Excel chosen after the popup's HTML") << true;
        QTest::newRow("HTML chosen after the popup's Excel") << false;
    }
    void printButtonFollowsMainWindowKind()
    {
        QFETCH(bool, excelChosen);
        TAnswerer answerer;
        const qint32 way = AddRoad(QStringLiteral("Печатная"), 1);
        QVERIFY(ShowRoads(way));
        QStringList made;
        SetGridPrintDialogs({[&made](QWidget *, TDBGridEh *, const QString &, int) { made << u"Excel"_qs; },
                             [&made](QWidget *, TDBGridEh *, const QString &, int) { made << u"HTML"_qs; },
                             {}});
        // The callbacks write to a local list, so they are removed however the test ends.
        const auto restore = qScopeGuard([] { SetGridPrintDialogs({}); });
        (excelChosen ? Form()->PopItemWayPrintHtml : Form()->PopItemWayPrintExcel)->trigger();
        (excelChosen ? Main()->ItemPrintExcel : Main()->ItemPrintHTML)->trigger();
        const QString chosen = excelChosen ? u"Excel"_qs : u"HTML"_qs;
        // The popup prints one kind first, then the main window's item the other. With Excel
        // chosen the list must read HTML, Excel; a form that repeated its popup's kind would give
        // HTML twice.
        QCOMPARE(made, (QStringList{excelChosen ? u"HTML"_qs : u"Excel"_qs, chosen}));
        // The stored print kind must be the main window's choice, not the one last used in the
        // popup.
        QCOMPARE(int(GetConfig()->CurrentPrintKind()),
                 int(excelChosen ? TVelmarodConfig::cpkExcel : TVelmarodConfig::cpkHtml));
    }
};

// Provides main() with an application object and runs the private slots. The class is declared in
// a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestRoads)
#include "test_roads.moc"
