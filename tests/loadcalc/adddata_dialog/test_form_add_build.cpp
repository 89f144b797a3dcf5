/*
 * Drives the dialog for the additional data of a span structure through its real widgets, and
 * checks the widgets, the messages asked and the row left in the database. A fresh demonstration
 * home and application run are set up before each test and taken down after it, so a row changed
 * by one test is not seen by the next. Most tests go through RunDialog(), which installs a modal
 * runner: Execute() then hands the shown dialog to the test's lambda instead of waiting for a
 * user. A TAnswerer made beforehand supplies the replies queued in Answers and records the
 * messages in Asked. What was stored is compared after RunDialog() returns, when the dialog is
 * closed.
 */
#include "app/object_forms_list.h"
#include "demo_home.h"
#include "documents/html/html_print.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/routines/data_utils.h"
#include "framework/settings/config.h"
#include "loadcalc/adddata/add_data_blobs.h"
#include "loadcalc/adddata_dialog/form_add_build.h"
#include "loadcalc/section/limit_moment.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/office/private_output.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/modal.h"
#include "test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// Span structures of the demonstration database: one with stored data and a variant, one with data and
// none, one without data (the first of its bridge).
constexpr qint32 SpanWithVariant = 16;
constexpr qint32 SpanWithData = 1;
constexpr qint32 SpanWithoutData = 25;

// An entry of Asked holds the message text, then a bar, then further details; only the part before
// the first bar is compared. The tests pass Asked.value(0), which is an empty string when nothing
// was asked, so a missing message shows up as a failed comparison and not as an index error. An
// expected text must not itself contain a bar.
QString MessageOf(const QString &asked)
{
    return asked.section(u'|', 0, 0);
}

} // namespace

// One object serves all tests and all their data rows, so whatever a test needs fresh must be made
// in init() and dropped in cleanup(). The run works on files inside the temporary home, which is
// why the home is made before the run and removed after it.
class TestFormAddBuild : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    std::unique_ptr<TVelmarodRun> m_run;

    // Asks the module database again at each call instead of keeping a pointer, since every init()
    // starts a new run. It is usable only between Start() in init() and the reset of the run in
    // cleanup().
    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    static QVariant Value(const QString &sql, const QVariantList &params) { return Db()->SelectValue(sql, params); }
    TFormMain *Main() const { return m_run->Main(); }
    // The cast is unchecked: it relies on the form kind to fix the class, and on the forms having
    // been registered in initTestCase().
    TFormBridge *BridgeForm() const { return static_cast<TFormBridge *>(Main()->ObjectForm(TObjectFormKind::Bridge)); }
    // Runs `body` while the dialog over the span structure is shown, then closes it (dropping changes).
    static void RunDialog(qint32 bldNo, const std::function<void(TFormAddBuild *)> &body)
    {
        // The form lives on this stack frame and outlives Execute(). Whatever it asks while
        // opening is recorded before the body starts, so a body interested only in its own
        // messages clears Asked first.
        TFormAddBuild form;
        form.FindOrCreateData(bldNo);
        // The runner is called for each modal dialog, including one opened from inside the body,
        // so it has to tell them apart by type. It holds the body by reference, which is valid
        // only because the runner is removed before this function returns.
        SetModalRunner([&body](QDialog *dialog) {
            // The protocol opens in the HTML dialog at its viewer step; from there it goes to the desktop's browser.
            if (auto *html = qobject_cast<TFormHtmlPrint *>(dialog)) {
                // Choosing the browser as the viewer and pressing the start button sends the
                // document to the shell opener, which the tests concerned replace with a lambda
                // that records the address.
                html->SetCurrentViewer(TFormHtmlPrint::vwBrowser);
                html->BtnStart->click();
                html->done(mrCancel);
                return html->result();
            }
            // A dialog that is not the HTML one is taken to be the form under test and is not
            // checked for null. A body that opens a third kind of dialog needs a branch of its own
            // above.
            auto *form = qobject_cast<TFormAddBuild *>(dialog);
            // A failed QVERIFY or QCOMPARE inside the body returns from the body only. The dialog
            // is still closed below, and the calling test goes on after RunDialog() with whatever
            // the body had filled in by then.
            body(form);
            // The body may have closed the dialog itself, as deleting the data or an accepted
            // close does; it must not be closed twice.
            if (form->isVisible()) {
                // A pending edit is cancelled first because closing with one asks whether the
                // changes may be lost. That question would use up an answer and add an entry to
                // Asked, upsetting tests that count the messages.
                if (form->TblBuildAdd->Editing())
                    form->TblBuildAdd->Cancel();
                form->done(mrCancel);
            }
            return form->result();
        });
        form.Execute();
        // Removes the runner together with its reference to the body. An exception leaving
        // Execute() skips this line; cleanup() clears the runner again for that case.
        SetModalRunner({});
    }
    // Catches only EAbort, the quiet exception that ends an action once the user has been told
    // why. Any other exception passes through, so a real error is not mistaken for a refusal.
    static bool Aborted(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const EAbort &) {
            return true;
        }
        return false;
    }
    static QString CurrentLineField(TDBInpListBox *editor)
    {
        // A line may have no field behind it; the empty name returned then fails the comparison
        // with the expected field instead of dereferencing null.
        const TField *field = editor->GetLineField(editor->CurrentLine());
        return field ? field->FieldName() : QString();
    }

private Q_SLOTS:
    // Registration is done once for the whole run of the tests, ahead of the first init(), because
    // the application started there looks its object forms up by kind.
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void init()
    {
        // A new directory for every data row gives each one an untouched copy of the demonstration
        // data, so the rows can update or delete records and still run in any order.
        m_home = new QTemporaryDir;
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // The return of Start() is not taken as the end of the startup: the event loop is run
        // until the tree has a current item, for five seconds at most.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
    }
    void cleanup()
    {
        // The order matters. The runner goes first, as a test that failed halfway may have left
        // one that refers to its dead local variables. The application goes next, while its files
        // still exist. The registry cache is then emptied so that the next run does not read
        // settings of this home, and the directory is deleted last.
        SetModalRunner({});
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }

    // The span page opens the dialog over its span structure; a span without data asks twice first, and the
    // passport remembers whether data were left behind.
    void openedFromTheSpanPage_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("shown");
        // Expected value of Bld_AddInfo: 1 when a row of additional data is left behind and 2 when
        // there is none. The row count checked at the end is derived from it.
        QTest::addColumn<int>("addInfo");
        QTest::newRow("stored data") << SpanWithData << QList<int>{} << false << true << 1;
        // The second question is refused, so no dialog appears and the call ends with EAbort.
        QTest::newRow("creation refused") << SpanWithoutData << QList<int>{IDYES, IDNO} << false << false << 2;
        QTest::newRow("created and saved") << SpanWithoutData << QList<int>{IDYES, IDYES} << true << true << 1;
        // The third Yes answers the question about losing changes. A record just created is still
        // in edit, so closing without saving must ask, and after the Yes neither the row nor the
        // mark in the passport may remain.
        QTest::newRow("created, closed unsaved")
            << SpanWithoutData << QList<int>{IDYES, IDYES, IDYES} << false << true << 2;
    }
    void openedFromTheSpanPage()
    {
        QFETCH(int, span);
        QFETCH(QList<int>, answers);
        QFETCH(bool, save);
        QFETCH(bool, shown);
        QFETCH(int, addInfo);
        TAnswerer answerer;
        answerer.Answers = answers;
        // The test goes to the bridge and never picks a span on the page, so it works only for a
        // span that the page stands on by itself, such as the first of its bridge. The comparison
        // of shownSpan below catches a wrong choice.
        const qint32 bridge = Value(QStringLiteral("SELECT Bld_Bridge FROM Building WHERE Bld_No = ?"), {span}).toInt();
        Main()->GotoBridge(bridge);
        QVERIFY(BridgeForm()->PagesBuilt());
        QVERIFY(BridgeForm()->PagesBridge->SetActivePageIndex(bpBuilding));
        bool wasShown = false;
        qint32 shownSpan = 0;
        QString title;
        // The page creates the dialog here, so RunDialog() cannot be used. This lambda returns a
        // result code, and QCOMPARE expands to a plain return that would not fit in it; the values
        // are therefore copied out and compared once the dialog has gone.
        SetModalRunner([&](QDialog *dialog) {
            auto *form = qobject_cast<TFormAddBuild *>(dialog);
            if (!form)
                return int(mrCancel);
            wasShown = true;
            shownSpan = form->TblBuildAdd->FieldByName(QStringLiteral("Add_BldNo"))->AsInteger();
            title = form->windowTitle();
            if (save)
                form->BtnSave->click();
            // After a save there is nothing in edit and closing asks nothing. For a created and
            // unsaved record this call takes the third answer.
            form->done(mrCancel);
            return form->result();
        });
        // Not showing the dialog and leaving by EAbort must go together: the refusal has to stop
        // the caller as well, not just skip the window.
        const bool aborted = Aborted([this] { BridgeForm()->OpenAdditionalData(); });
        QCOMPARE(wasShown, shown);
        QCOMPARE(aborted, !shown);
        if (shown) {
            QCOMPARE(shownSpan, span);
            QCOMPARE(title, QStringLiteral("Дополнительные данные"));
        }
        QCOMPARE(Value(QStringLiteral("SELECT Bld_AddInfo FROM Building WHERE Bld_No = ?"), {span}).toInt(), addInfo);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM BuildAdd WHERE Add_BldNo = ?"), {span}).toInt(),
                 addInfo == 1 ? 1 : 0);
        // An answer left in the queue means that an expected question was never asked. The failure
        // text lists the messages that were.
        QVERIFY2(answerer.Answers.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Each check shows its message and puts its page's editor on the line of the value to mend.
    void checksFocusTheirLine_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("message");
        // This is the Tag property of the expected page, not its index in the tab widget;
        // EditorOfTag() and PageIndexOfTag() translate it.
        QTest::addColumn<int>("tag");
        // The expected line is not always the field the row changes. Making the end of the console
        // too thick, for instance, leads to the line of the root thickness.
        QTest::addColumn<QString>("lineField");
        QTest::newRow("flange narrower than the rib")
            << "Add_FlangeWidth" << 0.1 << "Ширина полки балки меньше толщины ребра балки вверху." << 2
            << "Add_FlangeWidth";
        QTest::newRow("no flange thickness") << "Add_ConsoleSlabThickness" << 0.0 << "Необходимо ввести толщину полки."
                                             << 2 << "Add_ConsoleSlabThickness";
        QTest::newRow("flange end thicker than the root")
            << "Add_ConsoleSlabThickness" << 0.5 << "Толщина полки на конце консоли больше толщины в корне консоли."
            << 2 << "Add_RootSlabThickness";
        QTest::newRow("bracket too high")
            << "Add_BracketFullHeight" << 1.2 << "Слишком высокий вут." << 2 << "Add_BracketFullHeight";
        QTest::newRow("only one swell size")
            << "Add_UpperRibSwellWidth" << 0.0 << "Введен только один размер утолщения вверху ребра." << 2
            << "Add_UpperRibSwellHeight";
        // The wrong value is entered in one field and shows in another: a protective layer of 0.5
        // leaves less than nothing for the asphalt, and the editor goes to the line of the
        // calculated thickness on page 5.
        QTest::newRow("negative asphalt")
            << "Add_ProtLayerThickness" << 0.5
            << "Надо исправить данные, чтобы вычисленная полная толщина покрытия была >= 0." << 5
            << "Calc_AsphaltThickness";
    }
    void checksFocusTheirLine()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(QString, message);
        QFETCH(int, tag);
        QFETCH(QString, lineField);
        TAnswerer answerer;
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            form->TblBuildAdd->Edit();
            form->TblBuildAdd->FieldByName(field)->SetAsFloat(value);
            // Drops whatever was asked while the dialog opened, so that entry 0 is the first
            // message of the check itself.
            answerer.Asked.clear();
            // The check first shows its message and then raises EAbort, which is what keeps a save
            // from going on to the post.
            QVERIFY(Aborted([form] { form->CheckDataClick(true); }));
            QCOMPARE(MessageOf(answerer.Asked.value(0)), message);
            QCOMPARE(form->PagesAddBuild->currentWidget()->property("Tag").toInt(), tag);
            QCOMPARE(CurrentLineField(form->EditorOfTag(tag)), lineField);
            // Saving runs the same checks and keeps the record in edit.
            QVERIFY(Aborted([form] { form->SaveClick(); }));
            QVERIFY(form->TblBuildAdd->Editing());
        });
    }

    // "Контроль данных" from a page's editor checks the value just typed on its line, not the one it replaces.
    void checkTakesTheLineBeingTyped_data()
    {
        // The text is typed with a decimal comma, the separator in the demonstration settings.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("flange narrower than the rib") << "0,1"
                                                      << "Ширина полки балки меньше толщины ребра балки вверху.";
        QTest::newRow("a valid width") << "1,7"
                                       << "Все поля содержат допустимые значения.";
    }
    void checkTakesTheLineBeingTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TAnswerer answerer;
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            QVERIFY(form->PagesAddBuild->SetActivePageIndex(form->PageIndexOfTag(2)));
            TDBInpListBox *editor = form->DBInpListBoxSizes;
            editor->SetCurrentLine(1);
            // Guards the line number used above: if the lines of this page are reordered, the test
            // stops here instead of typing into another field.
            QCOMPARE(CurrentLineField(editor), QStringLiteral("Add_FlangeWidth"));
            // Selecting everything makes the typed text replace the old value. Neither Enter nor a
            // change of line follows, so at this point the new value exists only in the cell
            // editor.
            editor->Editor()->selectAll();
            QTest::keyClicks(editor->Editor(), typed);
            answerer.Asked.clear();
            // Triggering the action directly does not move the keyboard focus, so the editor gets
            // no focus loss that would commit the text. The check has to take the value over
            // itself.
            form->ItemCheckData->trigger();
            QCOMPARE(MessageOf(answerer.Asked.value(0)), message);
            QCOMPARE(form->TblBuildAdd->FieldByName(QStringLiteral("Add_FlangeWidth"))->AsFloat(),
                     typed.replace(u',', u'.').toDouble());
        });
    }

    // The limit moment names the missing value and its line, in the order As, a_s, Rb, Rs.
    void limitMomentMissingData_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tag");
        QTest::newRow("As") << "Add_RibArmatureAreaLower"
                            << "Отсутствуют данные о площади нижней рабочей арматуре ребра балки." << 3;
        QTest::newRow("a_s") << "Add_RibArmatureFixLower"
                             << "Отсутствуют данные о привязке нижней рабочей арматуре ребра балки." << 3;
        QTest::newRow("Rb") << "Add_Rb"
                            << "Отсутствуют данные о расчетном сопротивлении бетона." << 6;
        QTest::newRow("Rs") << "Add_Rs"
                            << "Отсутствуют данные о расчетном сопротивлении арматуры." << 6;
    }
    void limitMomentMissingData()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        QFETCH(int, tag);
        TAnswerer answerer;
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            form->TblBuildAdd->Edit();
            // Zero counts as missing. Only this one field is cleared and the others keep their
            // stored values, so each row gets past the checks that come before its own.
            form->TblBuildAdd->FieldByName(field)->SetAsFloat(0);
            answerer.Answers = {IDYES};
            answerer.Asked.clear();
            QVERIFY(Aborted([form] { form->CalcLimitMomentClick(); }));
            // Entry 0 is the question that the queued Yes answers; the message about the missing
            // value comes second, at index 1.
            QCOMPARE(MessageOf(answerer.Asked.value(1)), message);
            QCOMPARE(form->PagesAddBuild->currentWidget()->property("Tag").toInt(), tag);
            QCOMPARE(CurrentLineField(form->EditorOfTag(tag)), field);
        });
    }

    // "Контроль данных" fills the derived values left empty and reports success; "Рассчитать нагрузку" puts back
    // the ones that differ and offers the moments; the limit moment is computed with its protocol.
    void derivedValues_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("field");
        // A negative start stands for an empty field, because a double column cannot carry null;
        // any other number is assigned as it is.
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("lastMessage");
        QTest::newRow("check fills an empty value") << "check"
                                                    << "Add_Jz" << -1.0 << "Все поля содержат допустимые значения.";
        QTest::newRow("load puts back a changed weight")
            << "load"
            << "Add_BeamWeight" << 1.0 << "Величина постоянной нагрузки была изменена.\r\rПересчитать моменты?";
        QTest::newRow("limit moment") << "limit"
                                      << "Add_LimitMoment" << -1.0 << "Показать протокол расчета предельного момента?";
    }
    void derivedValues()
    {
        QFETCH(QString, action);
        QFETCH(QString, field);
        QFETCH(double, start);
        QFETCH(QString, lastMessage);
        TAnswerer answerer;
        // The expected result is the value stored in the demonstration data, read before the
        // dialog changes anything. The calculation has to reproduce it from the other fields. The
        // column name is joined into the text because SQL parameters can stand only for values.
        const double stored =
            Value(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM BuildAdd WHERE Add_BldNo = ?"),
                  {SpanWithData})
                .toDouble();
        // A stored value that is empty or zero would make the later comparison prove nothing.
        QVERIFY(stored > 0);
        // The protocol goes to a double of the desktop's opener, never to a real browser.
        QUrl opened;
        // Declared after the address it protects, so it is destroyed first: the opener that refers
        // to the address is removed before the address goes out of scope, also when a failed check
        // leaves the test early.
        const auto noOpener = qScopeGuard([] { SetShellOpener({}); });
        SetShellOpener([&opened](const QUrl &url) {
            opened = url;
            return true;
        });
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            form->TblBuildAdd->Edit();
            TField *target = form->TblBuildAdd->FieldByName(field);
            if (start < 0)
                AssignFieldValue(target, QVariant());
            else
                AssignFieldValue(target, start);
            answerer.Answers = {IDYES, IDNO};
            answerer.Asked.clear();
            if (action == QLatin1String("check"))
                form->CheckDataClick(true);
            else if (action == QLatin1String("load"))
                form->CalcLoadClick();
            else
                form->CalcLimitMomentClick();
            // QCOMPARE allows doubles a small relative difference, so a recalculated value need
            // not equal the stored one to the last bit.
            QCOMPARE(target->AsFloat(), stored);
            QCOMPARE(MessageOf(answerer.Asked.last()), lastMessage);
        });
        // Only the limit moment has a protocol. For the other two actions the opener must not have
        // been called at all.
        if (action == QLatin1String("limit")) {
            QVERIFY(QFileInfo::exists(LimitMomentProtocolFile()));
            QCOMPARE(opened, QUrl::fromLocalFile(LimitMomentProtocolFile()));
        } else {
            QVERIFY(opened.isEmpty());
        }
    }

    // The protocol goes into the folder of the HTML documents the settings name, made when missing; a link in the
    // folder's place is refused as for every HTML document, and nothing is written where it points.
    void limitMomentProtocolInHtmlFolder_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("the settings' folder") << false;
        QTest::newRow("a link in its place") << true;
    }
    void limitMomentProtocolInHtmlFolder()
    {
        QFETCH(bool, link);
        TAnswerer answerer;
        // The folder does not exist yet in the first row, so the calculation has to make it. Its
        // name has Cyrillic letters and a space, which the path and the address built from it must
        // both survive.
        const QString folder = m_home->filePath(QStringLiteral("Документы HTML"));
        const QString elsewhere = m_home->filePath(QStringLiteral("elsewhere"));
        if (link) {
            QVERIFY(QDir().mkpath(elsewhere));
            // The target is a real, empty directory, so writing through the link would succeed if
            // it were not refused, and the file would show up there.
            QVERIFY(QFile::link(elsewhere, folder));
        }
        GetConfig()->SetFolderHtml(folder);
        QUrl opened;
        const auto noOpener = qScopeGuard([] { SetShellOpener({}); });
        SetShellOpener([&opened](const QUrl &url) {
            opened = url;
            return true;
        });
        bool refused = false;
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            form->TblBuildAdd->Edit();
            answerer.Answers = {IDYES, IDYES};
            // Caught inside the body, so that the exception does not skip the closing of the
            // dialog and the removal of the runner in RunDialog().
            try {
                form->CalcLimitMomentClick();
            } catch (const Exception &error) {
                refused = error.Message().contains(QStringLiteral("ссылка"));
            }
        });
        const QString protocol = QDir(folder).filePath(QStringLiteral("Protocol.htm"));
        if (link) {
            QVERIFY(refused);
            // Checks the effect as well as the message: the refusal has to come before the first
            // file is created.
            QVERIFY(QDir(elsewhere).isEmpty());
            QVERIFY(opened.isEmpty());
            return;
        }
        QCOMPARE(LimitMomentProtocolFile(), protocol);
        QCOMPARE(opened, QUrl::fromLocalFile(protocol));
        QFile file(protocol);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The search runs over raw bytes, so it passes only if the protocol is written in the same
        // encoding as the literal here.
        QVERIFY(file.readAll().contains("Расчет предельного момента"));
        // The default folder must stay without a protocol; a copy there would mean that the
        // setting was followed only in part.
        QVERIFY(!QFileInfo::exists(QDir(DefaultHtmlFolder()).filePath(QStringLiteral("Protocol.htm"))));
    }

    // The dead-load buffer is read only within its beams.
    void deadLoadBufferRange()
    {
        TAnswerer answerer;
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            const int n = int(form->DeadLoadBuffer().size());
            QCOMPARE(n, 9);
            QCOMPARE(form->DeadLoadMoment(n - 1), form->DeadLoadBuffer().last());
            // With 9 beams the valid indexes run from 0 to 8, so -1 and 9 are the nearest ones
            // outside at either end. QFAIL returns from the lambda and throws nothing, so the
            // handler below cannot swallow it.
            for (int index : {-1, n}) {
                try {
                    form->DeadLoadMoment(index);
                    QFAIL("no error");
                } catch (const Exception &e) {
                    QCOMPARE(e.Message(), QStringLiteral("Выход за диапазон"));
                }
            }
        });
    }

    // "Сохранить" writes the record with its edit date; closing drops the change after the question, or stays.
    void saveAndCancel_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("closeAnswer");
        // The resistance expected in the database afterwards: 15.5 is the demonstration value and
        // 20 the one entered in the dialog.
        QTest::addColumn<double>("stored");
        QTest::newRow("saved") << true << int(IDYES) << 20.0;
        QTest::newRow("dropped on closing") << false << int(IDYES) << 15.5;
        QTest::newRow("closing refused") << false << int(IDNO) << 15.5;
    }
    void saveAndCancel()
    {
        QFETCH(bool, save);
        QFETCH(int, closeAnswer);
        QFETCH(double, stored);
        TAnswerer answerer;
        // With the date emptied beforehand, any date found later was written by this save, and an
        // unsaved change must leave the field null.
        Db()->ExecSQL(QStringLiteral("UPDATE BuildAdd SET EditDate = NULL WHERE Add_BldNo = ?"), {SpanWithData});
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            form->TblBuildAdd->Edit();
            form->TblBuildAdd->FieldByName(QStringLiteral("Add_Rb"))->SetAsFloat(20);
            QVERIFY(form->BtnSave->isEnabled());
            if (save) {
                form->BtnSave->click();
                QVERIFY(!form->TblBuildAdd->Editing());
                QVERIFY(!form->BtnSave->isEnabled());
                return;
            }
            answerer.Answers = {closeAnswer};
            answerer.Asked.clear();
            // With No the dialog stays open with its edit, and RunDialog() then cancels and closes
            // it without a further question. With Yes the dialog is already closed when the body
            // returns.
            form->done(mrCancel);
            QCOMPARE(MessageOf(answerer.Asked.value(0)),
                     QStringLiteral("Изменения будут потеряны!\r\rЗакрыть окно без сохранения изменений?"));
            QCOMPARE(form->TblBuildAdd->Editing(), closeAnswer != IDYES);
        });
        const QVariantList row =
            Db()->SelectRows(QStringLiteral("SELECT Add_Rb, EditDate FROM BuildAdd WHERE Add_BldNo = ?"),
                             {SpanWithData})
                .first();
        QCOMPARE(row[0].toDouble(), stored);
        QCOMPARE(row[1].isNull(), !save);
    }

    // "Удалить..." asks; Yes deletes the data and closes the dialog.
    void deleteData_data()
    {
        QTest::addColumn<int>("answer");
        // Expected number of rows left. It also tells whether the dialog stays open: 1 means that
        // the deletion was refused and the window is still there.
        QTest::addColumn<int>("rows");
        QTest::newRow("yes") << int(IDYES) << 0;
        QTest::newRow("no") << int(IDNO) << 1;
    }
    void deleteData()
    {
        QFETCH(int, answer);
        QFETCH(int, rows);
        TAnswerer answerer;
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            answerer.Answers = {answer};
            form->BtnDeleteData->click();
            QCOMPARE(MessageOf(answerer.Asked.value(0)), QStringLiteral("Удалить данные о дополнительных данных?"));
            // Read inside the body, before RunDialog() closes the dialog in any case.
            QCOMPARE(form->isVisible(), rows == 1);
        });
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM BuildAdd WHERE Add_BldNo = ?"), {SpanWithData}).toInt(),
                 rows);
    }

    // Variants and dead-load moments are written as the blobs lay them out and read back as they were;
    // a span without variants stores an empty field.
    void blobsWrittenAndReadBack_data()
    {
        QTest::addColumn<bool>("withVariant");
        QTest::newRow("a variant") << true;
        QTest::newRow("no variant") << false;
    }
    void blobsWrittenAndReadBack()
    {
        QFETCH(bool, withVariant);
        TAnswerer answerer;
        QList<TCoefficientVariant> written;
        QList<double> moments;
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            QVERIFY(form->Variants().isEmpty());
            // The hidden flag is tested and not the visibility, because a widget on a page that is
            // not in front is never visible, whether or not it was hidden on its own account.
            QVERIFY(!form->LabelNoDefects->isHidden());
            if (withVariant) {
                form->CreateVariantClick();
                form->MemTblBeamRigidity->Edit();
                // The variant keeps two decimals: 0.856 is expected back as 0.86, both in the
                // dialog and after reading the blob.
                form->MemTblBeamRigidity->FieldByName(QStringLiteral("BeamRigidity"))->SetAsFloat(0.856);
                form->MemTblBeamRigidity->Post();
            }
            answerer.Answers = {IDYES};
            form->CalcMoments(true);
            // The record is put in edit explicitly so that there is something to save even in the
            // row that changes no coefficient.
            form->TblBuildAdd->Edit();
            form->BtnSave->click();
            // Both lists are copied out while the form exists, to be compared with the stored
            // fields and then with a second dialog.
            written = form->Variants();
            moments = form->DeadLoadBuffer();
        });
        QCOMPARE(written.size(), withVariant ? 1 : 0);
        if (withVariant)
            QCOMPARE(written.first().Beams.first(), 0.86);
        const QVariantList row = Db()->SelectRows(QStringLiteral("SELECT Coeffiicients, FixedData FROM BuildAdd "
                                                                 "WHERE Add_BldNo = ?"),
                                                  {SpanWithData})
                                     .first();
        QCOMPARE(row[0].toByteArray().isEmpty(), !withVariant);
        QList<double> stored;
        // The decoder is given the number of beams to expect, since a field whose length does not
        // match that number is refused as damaged.
        QCOMPARE(DecodeFixedData(row[1].toByteArray(), int(moments.size()), stored), TBlobRead::Ok);
        QCOMPARE(stored, moments);
        // Rules out a pass in which a buffer of zeros is written and read back.
        QVERIFY(moments.first() > 0);
        // The second dialog is a new form that knows only what was stored, so equal lists here
        // show that the writer and the reader agree on the layout.
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            QCOMPARE(form->Variants(), written);
            QCOMPARE(form->DeadLoadBuffer(), moments);
            QCOMPARE(form->LabelNoDefects->isHidden(), withVariant);
        });
    }

    // A post with a moment or coefficient that the readers would refuse as damaged names the field and the row,
    // and writes nothing: the record stays in edit.
    void postRefusesBadValues_data()
    {
        // The name serves twice: it selects the memory table to change and is also the name of the
        // field within it.
        QTest::addColumn<QString>("grid");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("message");
        const QString fixed = QStringLiteral("Сведения о постоянной нагрузке (поле FixedData) не сохранены: ");
        const QString coefficients = QStringLiteral("Данные о дефектах (поле Coeffiicients) не сохранены: ");
        QTest::newRow("negative moment") << QStringLiteral("Moment") << -5.0
                                         << fixed + QStringLiteral("момент балки Б-1 отрицателен.");
        QTest::newRow("infinite moment") << QStringLiteral("Moment") << qInf()
                                         << fixed + QStringLiteral("момент балки Б-1 не является числом.");
        QTest::newRow("negative beam coefficient")
            << QStringLiteral("BeamRigidity") << -0.5
            << coefficients + QStringLiteral("коэффициент балки Б-1 варианта 1 отрицателен.");
        QTest::newRow("negative joint coefficient")
            << QStringLiteral("JointRigidity") << -0.3
            << coefficients + QStringLiteral("коэффициент стыка Б1-Б2 варианта 1 отрицателен.");
    }
    void postRefusesBadValues()
    {
        QFETCH(QString, grid);
        QFETCH(double, value);
        QFETCH(QString, message);
        // Both blobs and the edit date are joined into one string, so a single comparison shows
        // that nothing was written. The date needs COALESCE because joining a null would turn the
        // whole result into null, and two nulls would compare equal whatever the blobs held.
        const QString sql = QStringLiteral("SELECT hex(Coeffiicients) || '/' || hex(FixedData) || '/' || "
                                           "COALESCE(EditDate, '') FROM BuildAdd WHERE Add_BldNo = ?");
        const QString before = Value(sql, {SpanWithVariant}).toString();
        TAnswerer answerer;
        RunDialog(SpanWithVariant, [&](TFormAddBuild *form) {
            QVERIFY(!form->Variants().isEmpty());
            TMemTable *table = grid == QLatin1String("Moment")         ? form->MemFixedData
                               : grid == QLatin1String("BeamRigidity") ? form->MemTblBeamRigidity
                                                                       : form->MemTblJointRigidity;
            // The messages name beam Б-1, joint Б1-Б2 and variant 1, so the value has to go into
            // the first row.
            table->First();
            table->Edit();
            table->FieldByName(grid)->SetAsFloat(value);
            // The memory table takes the bad value without complaint; the refusal comes only when
            // the main record is posted.
            table->Post();
            form->TblBuildAdd->Edit();
            QVERIFY(Aborted([form] { form->SaveClick(); }));
            QVERIFY(form->TblBuildAdd->Editing());
        });
        // Counts the messages of the whole session, so opening and closing the dialog must have
        // asked nothing either.
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(MessageOf(answerer.Asked.first()), message);
        QCOMPARE(Value(sql, {SpanWithVariant}).toString(), before);
    }

    // "Создать" selects a variant of all 1.0 instead of making another.
    void creatingAVariantSelectsAnAllOnesOne()
    {
        TAnswerer answerer;
        RunDialog(SpanWithVariant, [&](TFormAddBuild *form) {
            // The stored variant is not all ones; this is why the first creation below adds a
            // second variant instead of selecting this one.
            QCOMPARE(form->Variants().size(), 1);
            form->CreateVariantClick();
            QCOMPARE(form->Variants().size(), 2);
            QCOMPARE(form->MemTblCoeffiicientsVariants->RecNo(), 2);
            // Going back to the first variant makes the next call show its effect: the count stays
            // at 2 while the current record moves from 1 to 2, onto the variant of all ones.
            form->MemTblCoeffiicientsVariants->First();
            form->CreateVariantClick();
            QCOMPARE(form->Variants().size(), 2);
            QCOMPARE(form->MemTblCoeffiicientsVariants->RecNo(), 2);
            QCOMPARE(form->MemTblCoeffiicientsVariants->FieldByName(QStringLiteral("RecNoAndCount"))->AsString(),
                     QStringLiteral("2 (2)"));
            // Deletes the current variant, number 2, and the next call removes the remaining one,
            // which brings the dialog to its state without defects.
            form->DeleteVariantClick();
            QCOMPARE(form->Variants().size(), 1);
            form->DeleteVariantClick();
            QVERIFY(form->Variants().isEmpty());
            QVERIFY(!form->LabelNoDefects->isHidden());
            QVERIFY(form->BtnDelete->isHidden());
            // The panel around the grids is hidden and not the grid itself, so the flag has to be
            // read from the parent.
            QVERIFY(form->GridVariants->parentWidget()->isHidden());
            // Only the grids and "Удалить" go; the navigation and "Создать" stay.
            for (QPushButton *button :
                 {form->BtnFirst, form->BtnPrior, form->BtnNext, form->BtnLast, form->BtnCreate}) {
                QVERIFY2(!button->isHidden(), qPrintable(button->text()));
                // With no variants there is nowhere to move, so the four navigation buttons are
                // disabled and only creation remains enabled.
                QCOMPARE(button->isEnabled(), button == form->BtnCreate);
            }
        });
    }

    // A coefficient cell is edited with the pick list of coefficients; the value typed goes into the variant.
    void coefficientCellsOfferThePickList()
    {
        TAnswerer answerer;
        RunDialog(SpanWithVariant, [&](TFormAddBuild *form) {
            form->PagesAddBuild->setCurrentWidget(form->findChild<QWidget *>(QStringLiteral("TabAddDefects")));
            TDBGridEh *grid = form->GridBeamRigidity;
            // Row 1 is the second beam, matching index 1 in the list of beam coefficients checked
            // below; column 1 is the coefficient.
            const QModelIndex cell = grid->model()->index(1, 1);
            grid->setCurrentIndex(cell);
            grid->edit(cell);
            // Qt places the editor of a cell inside the viewport of the view, so the list is
            // searched for there.
            auto *combo = grid->viewport()->findChild<QComboBox *>();
            QVERIFY(combo);
            QCOMPARE(combo->count(), 16);
            QCOMPARE(combo->itemText(1), QStringLiteral("0,95"));
            // Changes only the editor. Entry 3 is the third after the first one: with "0,95" at
            // entry 1 and steps of 0.05 it stands for 0.85.
            combo->setCurrentIndex(3);
            // Moving on takes the value typed, as the class library's grid does.
            grid->setCurrentIndex(grid->model()->index(2, 1));
            // Posts the row if it is still in edit, since the variant takes the coefficient from
            // the posted row.
            form->MemTblBeamRigidity->CheckBrowseMode();
            QCOMPARE(form->Variants().first().Beams.value(1), 0.85);
            QVERIFY(form->TblBuildAdd->Editing());
        });
    }

    // A changed beam count drops the variants with their message and recalculates the moments on opening;
    // a changed span says so and recalculates them too.
    void passportChangedSinceEntry_data()
    {
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("message");
        // Expected length of the moment buffer. The stored variants were made for 9 beams, so any
        // other number also means that they must be gone.
        QTest::addColumn<int>("beams");
        QTest::newRow("beam count") << "Bld_MainBeamCount = 10"
                                    << "Изменилось количество балок.\r\rНеобходимо опять ввести данные о дефектах и "
                                       "изгибающих моментах от постоянной нагрузки"
                                    << 10;
        QTest::newRow("span") << "Bld_Lmax = 18"
                              << "Изменился расчетный пролет.\r\rУсилия от постоянной нагрузки будут пересчитаны "
                                 "автоматически"
                              << 9;
    }
    void passportChangedSinceEntry()
    {
        QFETCH(QString, update);
        QFETCH(QString, message);
        QFETCH(int, beams);
        TAnswerer answerer;
        // The passport is changed directly in the database while the additional data stay as they
        // were, which leaves the two out of step when the dialog opens.
        Db()->ExecSQL(QStringLiteral("UPDATE Building SET ") + update + QStringLiteral(" WHERE Bld_No = ?"),
                      {SpanWithVariant});
        RunDialog(SpanWithVariant, [&](TFormAddBuild *form) {
            // Asked is not cleared here: the message comes while the dialog opens, before this
            // body runs.
            QVERIFY2(answerer.Asked.size() >= 1, "no message");
            QCOMPARE(MessageOf(answerer.Asked.first()), message);
            QCOMPARE(form->Variants().isEmpty(), beams != 9);
            QCOMPARE(form->DeadLoadBuffer().size(), beams);
            QVERIFY(form->DeadLoadBuffer().first() > 0);
            QVERIFY(form->TblBuildAdd->Editing());
            // The span used for the calculation must have been taken over from the passport, so
            // the second row expects 18. In the first row the two values agree from the start.
            QCOMPARE(
                form->TblBuildAdd->FieldByName(QStringLiteral("Add_CalculationBay"))->AsFloat(),
                Value(QStringLiteral("SELECT Bld_Lmax FROM Building WHERE Bld_No = ?"), {SpanWithVariant}).toDouble());
        });
    }

    // A damaged blob is never taken for data: unreadable variants are reported and dropped, unreadable moments
    // reported and recalculated, and either leaves the record to be saved again. The message names the field.
    void damagedBlobsOnOpening_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("offset"); // of the double replaced by `value`; -1: the last byte cut off
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("message");
        // Variants left after opening. Damage to the moments must not cost the stored variant, so
        // those rows expect 1.
        QTest::addColumn<int>("variants");
        const QString variantsTail = QStringLiteral(" Введите варианты коэффициентов заново.");
        const QString momentsTail =
            QStringLiteral("\r\rУсилия от постоянной нагрузки будут пересчитаны автоматически.");
        QTest::newRow("variants one byte short")
            << "Coeffiicients" << -1 << 0.0
            << QStringLiteral(
                   "Данные о дефектах (поле Coeffiicients) повреждены: длина поля не соответствует количеству балок.")
                   + variantsTail
            << 0;
        // In this field 8 bytes come before the first coefficient, so beam Б-1 is at offset 8 and
        // beam Б-2 at 16.
        QTest::newRow("a negative beam coefficient")
            << "Coeffiicients" << 8 << -0.5
            << QStringLiteral(
                   "Данные о дефектах (поле Coeffiicients) повреждены: коэффициент балки Б-1 варианта 1 отрицателен.")
                   + variantsTail
            << 0;
        QTest::newRow("a coefficient not a number")
            << "Coeffiicients" << 16 << qQNaN()
            << QStringLiteral(
                   "Данные о дефектах (поле Coeffiicients) повреждены: коэффициент балки Б-2 варианта 1 не является "
                   "числом.")
                   + variantsTail
            << 0;
        QTest::newRow("moments one byte short")
            << "FixedData" << -1 << 0.0
            << QStringLiteral(
                   "Сведения о постоянной нагрузке (поле FixedData) повреждены: длина поля не соответствует количеству "
                   "балок.")
                   + momentsTail
            << 1;
        // Here only 4 bytes come before the first moment, which puts beam Б-1 at offset 4 and beam
        // Б-2 at 12.
        QTest::newRow("a moment not a number")
            << "FixedData" << 4 << qQNaN()
            << QStringLiteral(
                   "Сведения о постоянной нагрузке (поле FixedData) повреждены: момент балки Б-1 не является числом.")
                   + momentsTail
            << 1;
        QTest::newRow("a negative moment")
            << "FixedData" << 12 << -100.0
            << QStringLiteral(
                   "Сведения о постоянной нагрузке (поле FixedData) повреждены: момент балки Б-2 отрицателен.")
                   + momentsTail
            << 1;
    }
    void damagedBlobsOnOpening()
    {
        QFETCH(QString, field);
        QFETCH(int, offset);
        QFETCH(double, value);
        QFETCH(QString, message);
        QFETCH(int, variants);
        TAnswerer answerer;
        const QString select = QStringLiteral("SELECT %1 FROM BuildAdd WHERE Add_BldNo = ?").arg(field);
        const QByteArray blob = Value(select, {SpanWithVariant}).toByteArray();
        // The furthest replacement starts at byte 16 and covers 8 bytes, ending at 24. In a
        // shorter blob it would change the length, and the length check would answer instead of
        // the value check.
        QVERIFY(blob.size() > 24);
        QByteArray damaged = blob;
        if (offset < 0) {
            damaged.chop(1);
        } else {
            char bytes[8];
            // The blobs keep their doubles in little-endian order, so the bytes are converted
            // explicitly and do not depend on the machine. Eight bytes replace eight, so the
            // length stays right and only the value is wrong.
            qToLittleEndian(value, bytes);
            damaged.replace(offset, 8, QByteArray(bytes, 8));
        }
        Db()->ExecSQL(QStringLiteral("UPDATE BuildAdd SET %1 = ? WHERE Add_BldNo = ?").arg(field),
                      {damaged, SpanWithVariant});
        RunDialog(SpanWithVariant, [&](TFormAddBuild *form) {
            // Exactly one message: damage to one field must not make the other be reported too.
            QCOMPARE(answerer.Asked.size(), 1);
            QCOMPARE(MessageOf(answerer.Asked.first()), message);
            QCOMPARE(form->Variants().size(), variants);
            QCOMPARE(form->LabelNoDefects->isHidden(), variants > 0);
            QCOMPARE(form->DeadLoadBuffer().size(), 9);
            // The moments must be usable in every row, whether they were read from an intact field
            // or recalculated after a damaged one.
            for (double moment : form->DeadLoadBuffer())
                QVERIFY(std::isfinite(moment) && moment > 0);
            QVERIFY(form->TblBuildAdd->Editing());
        });
        // Closing unsaved leaves the stored blob as it was.
        QCOMPARE(Value(select, {SpanWithVariant}).toByteArray(), damaged);
    }

    // Sidewalk blocks outside the beams or beyond their sidewalk stop the moment calculation with zeros.
    void sidewalksOutOfPlace_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<QString>("message");
        // An empty name means that no particular line is to be checked: the message about hanging
        // sidewalks does not belong to one side.
        QTest::addColumn<QString>("lineField");
        QTest::newRow("in the air") << -0.1 << 1.0 << "Тротуары висят в воздухе!\r\rРасчет не выполнен." << QString();
        QTest::newRow("beyond the left sidewalk")
            << 5.0 << 1.0 << "Центр тяжести тротуаров не должен выходить за пределы тротуаров!\r\rРасчет не выполнен."
            << "Add_FootFixationLeft";
        QTest::newRow("beyond the right sidewalk")
            << 1.0 << 5.0 << "Центр тяжести тротуаров не должен выходить за пределы тротуаров!\r\rРасчет не выполнен."
            << "Add_FootFixationRight";
    }
    void sidewalksOutOfPlace()
    {
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(QString, message);
        QFETCH(QString, lineField);
        TAnswerer answerer;
        RunDialog(SpanWithData, [&](TFormAddBuild *form) {
            // The buffer must start with something in it, or the zeros found later would not show
            // that the refused calculation cleared it.
            QVERIFY(form->DeadLoadBuffer().first() != 0);
            form->TblBuildAdd->Edit();
            form->TblBuildAdd->FieldByName(QStringLiteral("Add_FootFixationLeft"))->SetAsFloat(left);
            form->TblBuildAdd->FieldByName(QStringLiteral("Add_FootFixationRight"))->SetAsFloat(right);
            answerer.Asked.clear();
            // Unlike the checks of the input, this refusal does not raise EAbort; the call returns
            // normally and leaves the zeros behind.
            form->CalcMoments(true);
            QCOMPARE(MessageOf(answerer.Asked.value(0)), message);
            QCOMPARE(answerer.Asked.size(), 1);
            for (double m : form->DeadLoadBuffer())
                QCOMPARE(m, 0.0);
            if (!lineField.isEmpty())
                QCOMPARE(CurrentLineField(form->DBInpListBoxFixed), lineField);
        });
    }

    // The grillage shares the dead load among the beams: the moments add up to the static moment, and a load
    // symmetric across the span gives mirrored moments.
    void deadLoadMomentsAddUpToStatics_data()
    {
        // The number includes the two at the ends of the span, so 2 means no inner diaphragm and 5
        // means three.
        QTest::addColumn<int>("diaphragms");
        QTest::addColumn<double>("rightSidewalk");
        QTest::newRow("symmetric, no inner diaphragm") << 2 << 3.0;
        QTest::newRow("symmetric, three inner diaphragms") << 5 << 3.0;
        QTest::newRow("heavier right sidewalk") << 2 << 6.0;
    }
    void deadLoadMomentsAddUpToStatics()
    {
        QFETCH(int, diaphragms);
        QFETCH(double, rightSidewalk);
        // The calculation is called directly with values made here, without the dialog or the
        // database. The widths fit together: five flanges of 1.8 make 9, the same as the full
        // width, which is also 7 + 1 + 1.
        TBuildAddValues v;
        v.Look_BldMainBeamCount = 5;
        v.Add_FlangeWidth = 1.8;
        v.Add_CalculationBay = 21;
        v.Look_DiaphragmCount = diaphragms;
        v.Bld_Width_B = 9;
        v.Bld_Width_T1 = 1;
        v.Bld_Width_T2 = 1;
        v.Bld_Width_G = 7;
        v.Bld_PavmClothesThickness = 0.1;
        v.Add_AsphaltUnitWeight = 22.6;
        v.Add_BeamWeight = 14;
        v.Add_DiaphragmWeight = diaphragms > 2 ? 2.5 : 0;
        v.Add_FootWeightLeft = 3;
        v.Add_FootFixationLeft = 0.5;
        v.Add_FootWeightRight = rightSidewalk;
        v.Add_FootFixationRight = 0.5;
        v.Add_ConsoleSlabThickness = 0.15;
        v.Add_Es = 1.96e8;
        v.Add_Eb = 3.25e7;
        v.Look_DiaphragmHeight = 0.87;
        const double span = v.Add_CalculationBay;
        QCOMPARE(CheckSidewalkFixations(v).Failed(), false);
        const TDeadLoadGrillage grillage = DeadLoadGrillage(v, 0.09, 0.004, 0.0006, 0.0005, 8, 5);
        // Five beams have four gaps between them, and each inner diaphragm adds a force per gap.
        // Two diaphragms therefore give 5 + 2 + 5 = 12 forces, and five give 12 + 3 * 4 = 24.
        QCOMPARE(grillage.Forces.size(), 5 + 2 + 5 + (diaphragms - 2) * 4);
        const QList<double> moments = SolveDeadLoadGrillage(grillage);
        QCOMPARE(moments.size(), 5);
        double statics = 0;
        // Midspan moment of a simple beam. A concentrated force counts with half its distance to
        // the nearer support, so on a span of 21 a force at 7 or at 14 gives 3.5 times its size; a
        // uniform load gives 21 * 21 / 8 = 55.125 times its intensity.
        for (const TDeadLoadItem &f : grillage.Forces)
            statics += f.Concentrated ? f.Intensity * std::min(f.X, span - f.X) / 2 : f.Intensity * span * span / 8;
        double sum = 0;
        for (double m : moments)
            sum += m;
        // The tolerance is relative to the total, as the solver's rounding error grows with the
        // size of the loads.
        QVERIFY2(std::abs(sum - statics) < 1e-9 * statics, qPrintable(QStringLiteral("%1 %2").arg(sum).arg(statics)));
        const bool symmetric = rightSidewalk == v.Add_FootWeightLeft;
        // Compared as two booleans so that it works both ways: equal sidewalks must give equal
        // edge moments, and a heavier one must give different moments.
        QCOMPARE(std::abs(moments[0] - moments[4]) < 1e-9 * statics, symmetric);
        if (!symmetric)
            QVERIFY(moments[4] > moments[0]);
    }

    // The coefficient pick list follows the decimal separator of the settings.
    // At its opening size, which fits a 1024 x 768 screen, and at its smallest, the dialog shows every page
    // caption whole, and the dead-load grid its titles, moments and sum without scrolling.
    void textsWholeAtCommonSizes_data()
    {
        QTest::addColumn<bool>("smallest");
        QTest::newRow("opening size") << false;
        QTest::newRow("smallest size") << true;
    }
    void textsWholeAtCommonSizes()
    {
        QFETCH(bool, smallest);
        TAnswerer answerer;
        RunDialog(SpanWithData, [smallest](TFormAddBuild *form) {
            QVERIFY(form->width() <= 1024 && form->height() <= 768);
            if (smallest)
                form->resize(form->minimumSizeHint());
            // Brings the page with the dead-load grid to the front, since the grid gets its final
            // size only once it is shown.
            form->PagesAddBuild->setCurrentIndex(5);
            // Lets the event loop carry out the resize and the page change; before that the
            // rectangles read below would be those of the old layout.
            QTest::qWait(50);
            const QTabBar *tabs = form->PagesAddBuild->tabBar();
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect tab = tabs->tabRect(i);
                // The right edge of every tab has to lie inside the bar, otherwise the bar would
                // scroll and cut off the last captions. The next check makes sure that no caption
                // was shortened to fit.
                QVERIFY2(tab.right() < tabs->width(), qPrintable(tabs->tabText(i)));
                QVERIFY2(tab.width() > tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)),
                         qPrintable(tabs->tabText(i)));
            }
            TDBGridEh *grid = form->GridFixedData;
            QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
            const QHeaderView *header = grid->horizontalHeader();
            for (int i = 0; i < grid->ColumnCount(); ++i) {
                const TColumnEh *column = grid->Column(i);
                const int width = header->sectionSize(i);
                // Collects everything a column shows, its title, its footer with the sum and each
                // row, because any of them may be the widest.
                QStringList texts{column->Title.Caption, column->FooterText()};
                for (int row = 0; row < grid->DataSet()->DisplayRowCount(); ++row)
                    texts << column->DisplayText(row);
                // Each text must fit with four pixels to spare, measured in the grid's own font.
                for (const QString &text : texts)
                    QVERIFY2(width >= grid->fontMetrics().horizontalAdvance(text) + 4,
                             qPrintable(QStringLiteral("%1: %2").arg(width).arg(text)));
            }
        });
    }

    void pickListUsesTheSeparator()
    {
        // The function is static, so no dialog is needed. The entries are separated by line feeds,
        // and one more at the end would add an empty entry and break both the count of 16 and the
        // check of the last item.
        const QStringList picks = TFormAddBuild::CoefficientPickList().split(u'\n');
        QCOMPARE(picks.size(), 16);
        QCOMPARE(picks.value(1), QStringLiteral("0,95"));
        QCOMPARE(picks.last(), QStringLiteral("0"));
    }
};

// Supplies main() with a full widget application, which the dialogs need. The include after it
// brings in the meta-object code of the class, which is declared in this source file and not in a
// header.
QTEST_MAIN(TestFormAddBuild)
#include "test_form_add_build.moc"
