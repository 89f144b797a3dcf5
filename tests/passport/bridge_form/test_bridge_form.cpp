/*
 * Runs the bridge passport inside the started program, on a demonstration database made anew for
 * each test row, and checks what the form shows, asks and stores. The tests go to a bridge through
 * the main window, change a record by keystrokes, commands or its dataset, and read the result
 * back by SQL. A TAnswerer gives the prepared answers and records the questions, while a modal
 * runner stands in for the user in dialogs, so both must be set before the command that asks. For
 * the test of two copies the executable starts itself again, and main() turns that process into a
 * short writer steered by environment variables.
 */
#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/db_document_container.h"
#include "framework/controls/my_page_control.h"
#include "framework/controls/my_tree_view.h"
#include "framework/controls/scroll_image.h"
#include "framework/dialogs/form_field_help.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/settings/config.h"
#include "full_disk.h"
#include "passport/bridge/form_bridge.h"
#include "passport/dialogs/defect_show.h"
#include "passport/main/app_exceptions.h"
#include "passport/main/form_main.h"
#include "passport/main/form_statistic.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/levels.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/shell/document_blob.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/help.h"
#include "platform/ui/modal.h"
#include "program_doubles.h"
#include "test_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <cstdio>

namespace {

// The other copy of the program in the two-copies test: writes one value of the general data of a bridge
// through its own dataset, with the record lock, as the passport page does.
int RunOtherCopy(const QString &folder, const QString &file)
{
    // The alias only has to differ from other databases of this process. What makes it the same
    // data is the folder and the file name, both handed over by the test.
    TDatabase db(QStringLiteral("Other"), file);
    db.Open(folder);
    TTable common;
    common.SetDatabaseName(QStringLiteral("Other"));
    common.SetTableName(QStringLiteral("Common"));
    common.Open();
    // Leaves with 2 for a bridge that is not there; main() gives 1 for an exception. The test
    // takes 0 alone as a stored value.
    if (!common.Locate(QStringLiteral("Cm_Bridge"), qEnvironmentVariableIntValue("VELMAROD_TEST_OTHER_BRIDGE")))
        return 2;
    common.Edit();
    common.FieldByName(qEnvironmentVariable("VELMAROD_TEST_OTHER_FIELD"))
        ->SetAsString(qEnvironmentVariable("VELMAROD_TEST_OTHER_VALUE"));
    common.Post();
    return 0;
}

} // namespace

// Qt calls init() and cleanup() around each data row, so a test may delete rows, change settings
// or leave the clipboard filled without disturbing the next one.
class TestBridgeForm : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // Has to end before the folder of m_home is deleted, as the running program works on the
    // database in it; cleanup() keeps that order.
    std::unique_ptr<TVelmarodRun> m_run;

    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    TFormMain *Main() const { return m_run->Main(); }
    // The cast is not checked: it relies on the registration in initTestCase() having tied this
    // kind to TFormBridge.
    TFormBridge *Form() const { return static_cast<TFormBridge *>(Main()->ObjectForm(TObjectFormKind::Bridge)); }
    // The passport of the bridge shown, on the page.
    bool OpenPassport(qint32 bridge, int page = 0)
    {
        // Three things can fail here: the program does not arrive at the bridge view, the pages
        // are not built, or the page shown before refuses to be left. Each gives false, so callers
        // wrap the call in QVERIFY.
        Main()->GotoBridge(bridge);
        if (Main()->GetViewKind() != lcBridge || !Form()->PagesBuilt())
            return false;
        return Form()->PagesBridge->SetActivePageIndex(TabOf(page));
    }
    // The tab that shows passport page `page` (its Tag); a lent page may stand between them.
    int TabOf(int page) const
    {
        // Compares tags and not positions. With one lent page standing before it, passport page 3
        // would be at tab 4. Gives -1 when no tab carries the tag.
        for (int i = 0; i < Form()->PagesBridge->count(); ++i)
            if (Form()->PagesBridge->widget(i)->property("Tag").toInt() == page)
                return i;
        return -1;
    }
    static QVariant Value(const QString &sql, const QVariantList &params) { return Db()->SelectValue(sql, params); }
    // A column name cannot be bound as a parameter, so it is put into the text, while the bridge
    // number is bound. The result is text, and NULL reads as an empty string.
    static QString CommonText(const char *field, qint32 bridge)
    {
        return Value(QStringLiteral("SELECT %1 FROM Common WHERE Cm_Bridge = ?").arg(QLatin1String(field)), {bridge})
            .toString();
    }
    // Another copy of the program stores the value; true when it did.
    static bool OtherCopyWrites(qint32 bridge, const QString &field, const QString &value)
    {
        // A real second process rather than a second connection, so the two copies share nothing
        // but the files.
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable with the folder is also the switch: main() acts as the other copy as soon
        // as it is not empty.
        env.insert(QStringLiteral("VELMAROD_TEST_OTHER_COPY"), Db()->Folder());
        env.insert(QStringLiteral("VELMAROD_TEST_OTHER_FILE"), Db()->FileName());
        env.insert(QStringLiteral("VELMAROD_TEST_OTHER_BRIDGE"), QString::number(bridge));
        env.insert(QStringLiteral("VELMAROD_TEST_OTHER_FIELD"), field);
        env.insert(QStringLiteral("VELMAROD_TEST_OTHER_VALUE"), value);
        other.setProcessEnvironment(env);
        other.start(QCoreApplication::applicationFilePath(), {});
        // Waits a minute at most, so a copy that hangs on a lock fails the test instead of
        // stopping the run.
        if (!other.waitForFinished(60000))
            return false;
        // The child prints its exception to the error stream. Passing it on puts the cause next to
        // the failed check.
        if (other.exitCode() != 0)
            qWarning("%s", other.readAllStandardError().constData());
        // A crash is no success either, so the way the process ended is looked at along with its
        // code.
        return other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0;
    }
    // A demonstration bridge with exactly one span structure.
    static qint32 OneSpanBridge()
    {
        // Takes the lowest number of those that qualify, so each run works on the same bridge.
        // Many tests use it simply as a bridge whose pages are known to have a span structure.
        return Value(QStringLiteral("SELECT Bld_Bridge FROM Building GROUP BY Bld_Bridge HAVING COUNT(*) = 1 "
                                    "ORDER BY Bld_Bridge LIMIT 1"),
                     {})
            .toInt();
    }
    static qint32 AddSpanStructure(qint32 bridge)
    {
        // The number is left to the database and read back as the largest one, which is the new
        // row as long as the numbers grow.
        Db()->ExecSQL(QStringLiteral("INSERT INTO Building (Bld_Bridge) VALUES (?)"), {bridge});
        return Value(QStringLiteral("SELECT MAX(Bld_No) FROM Building"), {}).toInt();
    }
    // The line of the field in the page's editor, made current with the focus in its editor.
    int FocusLine(int page, const QString &fieldName)
    {
        // The list has one editor that serves the current line, so the line is set before the
        // focus. The window is activated first, because a widget gets the keyboard focus only in
        // an active window.
        TDBInpListBox *editor = Form()->PageEditor(page);
        const int line = editor->IndexOfField(Form()->GetFormTable(page)->FieldByName(fieldName));
        editor->SetCurrentLine(line);
        Main()->activateWindow();
        editor->Editor()->setFocus();
        return line;
    }

    static qint32 AddObject(qint32 bridge, const char *typeId, const QString &name, const QString &source)
    {
        // Type "G" makes a picture and "O" a stored document, which the form later tells apart as
        // the kinds 1 and 2. An empty source is stored as NULL, as an object without a link.
        Db()->ExecSQL(QStringLiteral("INSERT INTO BrdObj (Obj_Bridge, Obj_TypeID, Obj_Name, Obj_Source) "
                                     "VALUES (?, ?, ?, ?)"),
                      {bridge, QString::fromLatin1(typeId), name, source.isEmpty() ? QVariant() : QVariant(source)});
        return Value(QStringLiteral("SELECT MAX(Obj_No) FROM BrdObj"), {}).toInt();
    }
    // View 5 on the object, entered from the objects page.
    bool EnterObject(qint32 bridge, qint32 object)
    {
        // The navigation query decides which object is entered, so it is placed on the row before
        // NextLevel(). Each step is checked, and a row that is not found ends in false.
        if (!OpenPassport(bridge, bpObject) || !Form()->QueryNavBrdObj->Locate(QStringLiteral("Obj_No"), object))
            return false;
        Form()->NextLevel();
        return Main()->GetViewKind() == lcBridgeObject;
    }
    static QString PictureFile(const QString &folder, const char *name)
    {
        // A small but real image, so the picture view has something to load. The suffix of the
        // name decides the format, and a failed save gives an empty name.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString fileName = folder + u'/' + QLatin1String(name);
        return image.save(fileName) ? fileName : QString();
    }
    static QString TextFile(const QString &folder, const char *name, const QByteArray &bytes)
    {
        QFile file(folder + u'/' + QLatin1String(name));
        // A short write counts as a failure and gives an empty name. The file is closed when the
        // function returns, so the caller finds its contents complete.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return file.fileName();
    }
    // The clipboard holding one file, as a file manager leaves it; an empty name empties the clipboard.
    static void ClipboardFile(const QString &fileName)
    {
        if (fileName.isEmpty()) {
            QGuiApplication::clipboard()->clear();
            return;
        }
        // The clipboard takes over the object, so it is not deleted here. The file is given as an
        // address in a list, the form in which copied files are offered.
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(fileName)});
        QGuiApplication::clipboard()->setMimeData(data);
    }
    bool PasteButtonOn() const
    {
        // The tool panel stands in the browser's window.
        auto *button = Main()->findChild<QToolButton *>(QStringLiteral("ToolBtnPasteOLE"));
        // Besides being enabled, the button found in the main window must be the one the form
        // holds, so a second button of the same name would not pass.
        return button && button == Form()->ToolBtnPasteOLE && button->isEnabled();
    }
    // NULL and an empty string both come back as an empty string, so this does not tell a missing
    // link from an emptied one.
    static QString ObjectText(const char *field, qint32 object)
    {
        return Value(QStringLiteral("SELECT %1 FROM BrdObj WHERE Obj_No = ?").arg(QLatin1String(field)), {object})
            .toString();
    }

    // The menus a right click on the editor opens, as the mouse gives it: press, release and the context
    // menu event; each is closed again (a standard menu then goes, so only its address is kept).
    static QList<const QWidget *> RightClickMenus(TInpEdit *editor)
    {
        // Collects the popups in the order they come up. A menu may run its own event loop inside
        // the click, and then nothing after the click is reached before it closes. The timer keeps
        // firing in that loop, notes the menu and closes it.
        QList<const QWidget *> shown;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&shown] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                shown << popup;
                popup->close();
            }
        });
        poll.start();
        QWidget *viewport = editor->viewport();
        const QPoint pos = viewport->rect().center();
        QTest::mousePress(viewport, Qt::RightButton, {}, pos);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, pos);
        // The position is given twice, relative to the widget and on the screen. The event is sent
        // and not posted, so it has been handled by the time the call returns.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
        QCoreApplication::sendEvent(viewport, &menuEvent);
        // A click that opened nothing leaves the list empty.
        (void)QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 2000);
        // The pointers may already be dead, so callers may compare them but not follow them.
        return shown;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to precede the first init(): the program started there looks up its object forms by
        // kind, and Form() relies on the bridge's.
        RegisterVelmarodObjectForms();
        // The result is dropped, as the call is made for its effect ahead of the first start of
        // the program. savingOnAFullDisk() later switches this disk to full and back.
        ProgramDisk();
    }
    void init()
    {
        // A folder for each run, so what one test stores is not seen by the next.
        m_home = new QTemporaryDir;
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // The start goes on in the event loop after Start() returns. The tests begin from the
        // tree's current node, so they wait for it, five seconds at most.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
    }
    void cleanup()
    {
        // Goes first: the runner set by a test refers to local variables of that test, which are
        // gone by now, so no dialog may reach it while the program closes.
        SetModalRunner({});
        QGuiApplication::clipboard()->clear();
        // The program ends before its folder is removed. The registry cache is dropped in between,
        // so that the next start does not see values of this home.
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }

    // A bridge keeps one span structure: "Удалить..." needs a second.
    void deleteSpanStructure_data()
    {
        QTest::addColumn<int>("spans");
        QTest::addColumn<bool>("enabled");
        // With one structure the command must be off, with two it must be on. The count is the
        // only difference between the two rows.
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << true;
    }
    void deleteSpanStructure()
    {
        QFETCH(int, spans);
        QFETCH(bool, enabled);
        TAnswerer answerer;
        const qint32 bridge = OneSpanBridge();
        // The bridge starts with one structure, so the loop adds none for 1 and one for 2. This
        // happens before the passport opens, so its queries already read the added row.
        for (int i = 1; i < spans; ++i)
            AddSpanStructure(bridge);
        QVERIFY(OpenPassport(bridge, bpBuilding));
        // The action's name holds the number of the page, here 2 for the span structures.
        // readOnlyPassport() builds such names for all pages.
        auto *remove = Form()->findChild<QAction *>(QStringLiteral("PopForm2Delete"));
        QVERIFY(remove);
        QCOMPARE(remove->isEnabled(), enabled);
        QCOMPARE(Form()->QueryNavBuilding->RecordCount(), spans);
        QCOMPARE(NamedChild<QLabel>(Form(), "DBTextRecNoBuilding")->text(),
                 QStringLiteral("Тип пролетного строения № 1"));
    }

    // Every page's editor stands at its divider of 300, the title page shown first too.
    void pagesOpenAtTheirDivider()
    {
        TAnswerer answerer;
        // The divider can stand at 300 only in an editor with room for it, so the window is made
        // large first and the width is checked before the position.
        Main()->resize(1280, 800);
        QVERIFY(OpenPassport(OneSpanBridge()));
        for (int page = 0; page < 8; ++page) {
            QVERIFY(Form()->PagesBridge->SetActivePageIndex(TabOf(page)));
            TDBInpListBox *editor = Form()->PageEditor(page);
            // Lets the layout of the page just shown take place, as the width is not final before
            // that.
            QTest::qWait(20);
            QVERIFY(editor->width() > 400);
            QCOMPARE(editor->DividePos(), 300);
        }
    }

    // The running-number label at the right end of a page's tool panel shows its whole text, down to the
    // window's smallest size.
    void recordLabelsShowWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800 x 600 or the minimum") << QSize(800, 600);
        QTest::newRow("1024 x 768") << QSize(1024, 768);
        QTest::newRow("1280 x 800") << QSize(1280, 800);
    }
    void recordLabelsShowWhole()
    {
        QFETCH(QSize, size);
        TAnswerer answerer;
        const qint32 bridge = OneSpanBridge();
        QVERIFY(OpenPassport(bridge));
        // Each direction is raised to the window's minimum where the wanted size is below it. With
        // a minimum of 900 x 500, the size 800 x 600 becomes 900 x 600.
        Main()->resize(size.expandedTo(Main()->minimumSize()));
        QTest::qWait(20);
        for (int page : {bpBuilding, bpSupport, bpDocument, bpObject}) {
            QVERIFY(Form()->PagesBridge->SetActivePageIndex(TabOf(page)));
            QTest::qWait(20);
            // The four pages whose tool panel numbers its records; the other pages have no such
            // label here.
            QLabel *label = page == bpBuilding   ? NamedChild<QLabel>(Form(), "DBTextRecNoBuilding")
                            : page == bpSupport  ? NamedChild<QLabel>(Form(), "DBTextRecNoSupport")
                            : page == bpDocument ? NamedChild<QLabel>(Form(), "DBTextRecNoDocument")
                                                 : NamedChild<QLabel>(Form(), "DBTextRecNoBrdObj");
            QVERIFY(label);
            if (page == bpBuilding || page == bpSupport)
                QVERIFY(label->isVisible()); // a bridge keeps one of each
            // The label may be hidden on the pages for documents and objects, as a bridge need not
            // have either, and then there is nothing to measure.
            if (!label->isVisible())
                continue;
            // The width the text takes in the label's own font. If it exceeds the inner width of
            // the label, the end of the text is cut off.
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(needed <= label->contentsRect().width(), qPrintable(QStringLiteral("%1: %2 > %3 at %4 x %5")
                                                                             .arg(label->text())
                                                                             .arg(needed)
                                                                             .arg(label->contentsRect().width())
                                                                             .arg(Main()->width())
                                                                             .arg(Main()->height())));
            // The label stays inside its panel, and the browser's tool bar beside it keeps its buttons.
            QVERIFY(label->geometry().right() < label->parentWidget()->width());
            auto *toolBar = Main()->findChild<QToolBar *>(QStringLiteral("ToolBarStandard"));
            QVERIFY(toolBar);
            // Below its size hint a tool bar starts to hide buttons, so a label that took its room
            // would show up here.
            QVERIFY(toolBar->width() >= toolBar->sizeHint().width());
        }
    }

    // Two copies on one record. When this copy starts editing a record the other copy changed since it was read,
    // every line shows the stored values before the keystroke is taken and the user is told once; a keystroke in
    // a line the other copy changed is not applied to the text that is gone. What is saved keeps the other
    // copy's change.
    void twoCopiesOneRecord_data()
    {
        QTest::addColumn<QString>("otherField");
        // The first row puts the other copy's change under the cursor, the second beside it. Only
        // in the first must the keystroke be dropped.
        QTest::newRow("the line being typed in") << QStringLiteral("Cm_NearestPoint");
        QTest::newRow("another line") << QStringLiteral("Cm_Obstacle");
    }
    void twoCopiesOneRecord()
    {
        QFETCH(QString, otherField);
        TAnswerer answerer;
        // With AutoPost the commit at the end does not ask, so the message about the changed
        // record stays the only entry in Asked.
        GetConfig()->SetAutoPost(true);
        const qint32 bridge = 1;
        // Sets both fields to known texts, so the expected results can be written out exactly and
        // do not depend on the demonstration data.
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET Cm_NearestPoint = ?, Cm_Obstacle = ? WHERE Cm_Bridge = ?"),
                      {QStringLiteral("с. Медведково TEST"), QStringLiteral("р. Вязьма"), bridge});
        QVERIFY(OpenPassport(bridge, bpCommon));
        TDBInpListBox *editor = Form()->PageEditor(bpCommon);
        TTable *common = Form()->GetFormTable(bpCommon);
        const int obstacleLine = editor->IndexOfField(common->FieldByName(QStringLiteral("Cm_Obstacle")));
        const int line = FocusLine(bpCommon, QStringLiteral("Cm_NearestPoint"));
        QCOMPARE(editor->Editor()->LineText(), QStringLiteral("с. Медведково TEST"));

        const QString otherValue =
            otherField == u"Cm_Obstacle" ? QStringLiteral("р. Вязьма B") : QStringLiteral("с. Медведково TEST B");
        QVERIFY(OtherCopyWrites(bridge, otherField, otherValue));
        // Makes sure the other copy's value is in the file and visible to this connection before
        // the form is judged by it.
        QCOMPARE(CommonText(otherField.toLatin1().constData(), bridge), otherValue);
        QCOMPARE(editor->Editor()->LineText(), QStringLiteral("с. Медведково TEST")); // not looked at yet

        // The first keystroke is what starts the edit, and that is where the form finds the record
        // changed. The cursor is put at the end so that the blank lands behind the text.
        editor->Editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->Editor(), QStringLiteral(" "));
        const QString told = QStringLiteral("Запись изменена другим пользователем. Показаны новые данные.");
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked.first().startsWith(told), qPrintable(answerer.Asked.first()));
        // Both the display and the dataset are checked, as a line could show the new value while
        // the record to be saved still held the old one.
        QCOMPARE(editor->LinesSource()->GetLineText(obstacleLine),
                 common->FieldByName(QStringLiteral("Cm_Obstacle"))->AsString());
        QCOMPARE(common->FieldByName(otherField)->AsString(), otherValue);
        QCOMPARE(editor->CurrentLine(), line);
        const bool sameLine = otherField == u"Cm_NearestPoint";
        // On the same line the blank is dropped and the text ends in "TEST B". On the other line
        // it is taken, so the text ends in "TEST " with the blank.
        QCOMPARE(editor->Editor()->LineText(), sameLine ? otherValue : QStringLiteral("с. Медведково TEST "));
        QCOMPARE(editor->LinesSource()->GetLineText(otherField == u"Cm_Obstacle" ? obstacleLine : line), otherValue);

        editor->Editor()->moveCursor(QTextCursor::End);
        // The blank was lost in the first case and is typed again, giving "TEST B A". In the
        // second it is already there, so "A" alone gives "TEST A".
        QTest::keyClicks(editor->Editor(), sameLine ? QStringLiteral(" A") : QStringLiteral("A"));
        Form()->CommitChanges();
        QVERIFY(!Form()->HasPendingChanges());
        // Still one message: the rest of the edit and its saving do not tell the user again.
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(CommonText("Cm_NearestPoint", bridge),
                 sameLine ? QStringLiteral("с. Медведково TEST B A") : QStringLiteral("с. Медведково TEST A"));
        // A save that wrote back the whole record as first read would put the old value over the
        // other copy's change here.
        QCOMPARE(CommonText("Cm_Obstacle", bridge), sameLine ? QStringLiteral("р. Вязьма") : otherValue);
    }

    // The position on the road is kilometre text in the passport as in the bridge lists: shown as 8+440, typed
    // as 8+450 and stored as 8.45; Down and Enter leave the line as on any other.
    void kilometreLine_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Down") << int(Qt::Key_Down);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void kilometreLine()
    {
        QFETCH(int, key);
        TAnswerer answerer;
        GetConfig()->SetAutoPost(true);
        const qint32 bridge = 1;
        // The rest depends on this starting value of the demonstration bridge, so it is checked
        // first and a change in the data fails here.
        QCOMPARE(Value(QStringLiteral("SELECT Cm_Kilometer FROM Common WHERE Cm_Bridge = ?"), {bridge}).toDouble(),
                 8.44);
        QVERIFY(OpenPassport(bridge, bpCommon));
        TDBInpListBox *editor = Form()->PageEditor(bpCommon);
        const int line = FocusLine(bpCommon, QStringLiteral("Cm_Kilometer"));
        // 8.44 km is split into 8 whole kilometres and 440 metres. The list and the editor over it
        // must agree on that text.
        QCOMPARE(editor->LinesSource()->GetLineText(line), QStringLiteral("8+440"));
        QCOMPARE(editor->Editor()->LineText(), QStringLiteral("8+440"));
        // Selecting the whole text lets the typed one replace it instead of being added at the
        // cursor.
        editor->Editor()->selectAll();
        QTest::keyClicks(editor->Editor(), QStringLiteral("8+450"));
        QTest::keyClick(editor->Editor(), Qt::Key(key));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        // Asks for a later line and not for the very next one, as a heading in between would be
        // passed over.
        QVERIFY(editor->CurrentLine() > line);
        QCOMPARE(editor->LinesSource()->GetLineText(line), QStringLiteral("8+450"));
        Form()->CommitChanges();
        // 8+450 is stored as 8 + 450 / 1000 = 8.45, a plain number, while the line goes on showing
        // the kilometre text.
        QCOMPARE(Value(QStringLiteral("SELECT Cm_Kilometer FROM Common WHERE Cm_Bridge = ?"), {bridge}).toDouble(),
                 8.45);
        QCOMPARE(editor->LinesSource()->GetLineText(line), QStringLiteral("8+450"));
    }

    // Every page opens on its first line that takes a value, never on a heading.
    void pagesOpenOnAValueLine()
    {
        TAnswerer answerer;
        QVERIFY(OpenPassport(OneSpanBridge()));
        for (int page = 0; page < 8; ++page) {
            TDBInpListBox *editor = Form()->PageEditor(page);
            QVERIFY(editor);
            // A page without a record hides its editor, so it has no current line to check.
            if (editor->isHidden())
                continue;
            QVERIFY2(editor->CurrentLine() >= 0 && !editor->IsLineDisabled(editor->CurrentLine()),
                     qPrintable(QString::number(page)));
            // Each line before the current one has to be disabled. Together with the check above,
            // this makes the current line the first one that takes a value.
            for (int line = 0; line < editor->CurrentLine(); ++line)
                QVERIFY(editor->IsLineDisabled(line));
        }
        // The general data does begin with a heading. Without that, the loop could pass on pages
        // that have no heading to skip.
        QVERIFY(Form()->PageEditor(bpCommon)->IsLineDisabled(0));
    }

    // A right click on a passport line shows the main window's editor commands, brought up to the line's
    // editor; the editors of a dialog keep their standard menu.
    void passportLineRightClick()
    {
        TAnswerer answerer;
        QVERIFY(OpenPassport(OneSpanBridge(), bpCommon));
        FocusLine(bpCommon, QStringLiteral("Cm_Name"));
        TInpEdit *editor = Form()->PageEditor(bpCommon)->Editor();
        // The copy command needs a selection, and selecting all of an empty line would give none.
        QVERIFY(!editor->toPlainText().isEmpty());
        editor->selectAll();
        const QList<const QWidget *> menus = RightClickMenus(editor);
        // Exactly one: the form's menu must take the place of the editor's standard menu and not
        // come in addition to it.
        QCOMPARE(menus.size(), 1);
        // Compared by address: a standard menu is gone once closed.
        QVERIFY(menus.first() == static_cast<const QWidget *>(Main()->PopupAnyInpEdit()));
        // Shows that opening the menu brought its commands up to date with the selection made
        // above.
        QVERIFY(Main()->EditItem(TBrowserEditItem::InpCopy)->isEnabled());

        QList<const QWidget *> dialogMenus;
        bool helpShown = false;
        // Stands in for the user while a dialog would wait. It gets the dialog, works in it and
        // closes it. Other dialogs are simply rejected, so none is left open.
        SetModalRunner([&](QDialog *dialog) {
            auto *help = qobject_cast<TFormFieldHelp *>(dialog);
            if (help) {
                helpShown = true;
                // The editor to be clicked stands on this tab, and a page that is not shown could
                // not receive the click.
                help->PageControl->setCurrentWidget(help->TabSheetSetup);
                dialogMenus = RightClickMenus(help->DBInpListBoxSetup->Editor());
            }
            dialog->reject();
            return dialog->result();
        });
        QTest::keyClick(editor, Qt::Key_F1, Qt::ControlModifier);
        // Without this a dialog that did not appear would only show as a wrong number of menus.
        QVERIFY(helpShown);
        QCOMPARE(dialogMenus.size(), 1);
        QVERIFY(dialogMenus.first() != static_cast<const QWidget *>(Main()->PopupAnyInpEdit()));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Ctrl+F1 on each line of the field help's "Настройка" page shows that line's help as a pop-up.
    void fieldHelpSetupLinesHaveHelp()
    {
        TAnswerer answerer;
        QVERIFY(OpenPassport(OneSpanBridge(), bpCommon));
        FocusLine(bpCommon, QStringLiteral("Cm_Name"));
        QList<std::pair<THelpKind, int>> requests;
        // Takes the place of the help display and keeps the requests. The handler refers to a
        // local list, so the guard removes it on each way out of the test.
        SetHelpHandler([&requests](THelpKind kind, int context) { requests << std::pair{kind, context}; });
        const auto restore = qScopeGuard([] { SetHelpHandler({}); });
        QStringList silent;
        int lines = 0;
        SetModalRunner([&](QDialog *dialog) {
            auto *help = qobject_cast<TFormFieldHelp *>(dialog);
            if (help) {
                help->PageControl->setCurrentWidget(help->TabSheetSetup);
                TDBInpListBox *setup = help->DBInpListBoxSetup;
                // Stays 0 if the help dialog does not come, and the check after the dialog turns
                // that into a failure.
                lines = setup->LineCount();
                for (int line = 0; line < lines; ++line) {
                    // Headings take no focus and have no help of their own, so they are not
                    // counted as silent.
                    if (setup->IsLineDisabled(line))
                        continue;
                    setup->SetCurrentLine(line);
                    const qsizetype before = requests.size();
                    QTest::keyClick(setup->Editor(), Qt::Key_F1, Qt::ControlModifier);
                    // A line passes only with exactly one new request, of the pop-up kind and with
                    // a positive number. The captions of the others are collected, so one run
                    // names all the lines without help.
                    if (requests.size() != before + 1 || requests.last().first != THelpKind::Popup
                        || requests.last().second <= 0)
                        silent << setup->CurrentLineCaption();
                }
            }
            dialog->reject();
            return dialog->result();
        });
        QTest::keyClick(Form()->PageEditor(bpCommon)->Editor(), Qt::Key_F1, Qt::ControlModifier);
        QVERIFY(lines > 0);
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(u'\n')));
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Saving all pages with AutoPost off asks; No and Cancel abort with their answer and write nothing, Yes
    // writes the row with its edit date.
    void saveAllPages_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("page");
        QTest::newRow("yes") << int(IDYES) << int(bpCommon);
        QTest::newRow("no") << int(IDNO) << int(bpCommon);
        QTest::newRow("cancel") << int(IDCANCEL) << int(bpCommon);
        // The general data's editor is not built yet; its table's edit is saved all the same.
        QTest::newRow("yes, another page shown") << int(IDYES) << int(bpTitle);
    }
    void saveAllPages()
    {
        QFETCH(int, answer);
        QFETCH(int, page);
        TAnswerer answerer;
        GetConfig()->SetAutoPost(false);
        const qint32 bridge = OneSpanBridge();
        QVERIFY(OpenPassport(bridge, page));
        // States what the rows differ in: the editor of the general data exists only when its page
        // is the one opened. In the last row the edit is therefore known to the dataset alone.
        QCOMPARE(Form()->PagesBridge->findChild<TDBInpListBox *>(QStringLiteral("DBInpCommon")) != nullptr,
                 page == bpCommon);
        const QString before =
            Value(QStringLiteral("SELECT Cm_Name FROM Common WHERE Cm_Bridge = ?"), {bridge}).toString();
        // Emptied so that a date found after the save can only come from that save, and a refused
        // save can be told by its absence.
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET EditDate = NULL WHERE Cm_Bridge = ?"), {bridge});
        // The update above went past the form. Without reading the page again, the edit would
        // start on a record that differs from the stored one.
        Form()->RefreshPage(bpCommon);
        TTable *common = Form()->GetFormTable(bpCommon);
        common->Edit();
        common->FieldByName(QStringLiteral("Cm_Name"))->SetAsString(QStringLiteral("Новый мост"));
        QVERIFY(Form()->HasPendingChanges());
        answerer.Answers = {answer};
        // An abort carries the user's answer as its help context; 0 means that no abort came. A
        // caller can so tell No from Cancel.
        int aborted = 0;
        try {
            Form()->CommitChanges();
        } catch (const EAbort &abort) {
            aborted = abort.HelpContext();
        }
        // value(0) gives an empty text when nothing was asked, so the comparison fails instead of
        // reading past the list. The first two parts are the question and the caption.
        QCOMPARE(answerer.Asked.value(0).section(u'|', 0, 1),
                 QStringLiteral("Сохранить сделанные во всех формах изменения?|Сохранение изменений"));
        const QVariantList row =
            Db()->SelectRows(QStringLiteral("SELECT Cm_Name, EditDate FROM Common WHERE Cm_Bridge = ?"), {bridge})
                .first();
        if (answer == IDYES) {
            QCOMPARE(aborted, 0);
            QCOMPARE(row[0].toString(), QStringLiteral("Новый мост"));
            QVERIFY(!row[1].isNull());
            QVERIFY(!Form()->HasPendingChanges());
        } else {
            // Both refusals abort the save, but each with its own answer, and the row keeps its
            // name and its empty date.
            QCOMPARE(aborted, answer);
            QCOMPARE(row[0].toString(), before);
            QVERIFY(row[1].isNull());
        }
    }

    // A tab click leaves the page only after its record was posted.
    void leavingAPagePostsIt()
    {
        TAnswerer answerer;
        GetConfig()->SetAutoPost(true);
        const qint32 bridge = OneSpanBridge();
        QVERIFY(OpenPassport(bridge, bpCommon));
        TTable *common = Form()->GetFormTable(bpCommon);
        // The edit is made in the dataset, not in the line, so it is the change of page that has
        // to notice and post it.
        common->Edit();
        common->FieldByName(QStringLiteral("Cm_Obstacle"))->SetAsString(QStringLiteral("овраг"));
        QTabBar *tabs = Form()->PagesBridge->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(bpState).center());
        // The page is asked for by its tag, so the check does not depend on where the tab stands.
        QCOMPARE(Form()->GetPageTag(), int(bpState));
        QCOMPARE(Value(QStringLiteral("SELECT Cm_Obstacle FROM Common WHERE Cm_Bridge = ?"), {bridge}).toString(),
                 QStringLiteral("овраг"));
        QVERIFY(!Form()->HasPendingChanges());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Saving the passport on a full disk says so in Russian and keeps the edit on its page; nothing is written, and
    // the same save goes through once there is room again.
    void savingOnAFullDisk()
    {
        TAnswerer answerer;
        GetConfig()->SetAutoPost(true);
        const qint32 bridge = OneSpanBridge();
        QVERIFY(OpenPassport(bridge, bpCommon));
        const QString obstacle = QStringLiteral("SELECT Cm_Obstacle FROM Common WHERE Cm_Bridge = ?");
        const QVariant before = Value(obstacle, {bridge});
        TTable *common = Form()->GetFormTable(bpCommon);
        common->Edit();
        common->FieldByName(QStringLiteral("Cm_Obstacle"))->SetAsString(QStringLiteral("овраг"));
        // The disk is full only while the command runs. The checks after it read the database, and
        // the second attempt needs the room.
        ProgramDisk().SetFull(true);
        NamedChild<QAction>(Form(), "PopupBridgePost")->trigger();
        ProgramDisk().SetFull(false);
        QCOMPARE(answerer.Asked.size(), 1);
        // The message must be the program's own text for a full disk and not hold the English
        // wording of the database library.
        QVERIFY2(answerer.Asked[0].startsWith(DbErrorText(TDbErrorKind::DiskFull)), qPrintable(answerer.Asked[0]));
        QVERIFY2(!answerer.Asked[0].contains(QStringLiteral("disk")), qPrintable(answerer.Asked[0]));
        // A transaction left open by the failed save would block the next one and keep the lock on
        // the file.
        QVERIFY(!Db()->InTransaction());
        QCOMPARE(Value(obstacle, {bridge}), before);
        // The dataset is still in edit with the new text, so the user loses nothing and the same
        // command can be given again.
        QVERIFY(common->Editing());
        QCOMPARE(common->FieldByName(QStringLiteral("Cm_Obstacle"))->AsString(), QStringLiteral("овраг"));
        NamedChild<QAction>(Form(), "PopupBridgePost")->trigger();
        // The count stays at one: the second save went through without a further message.
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(Value(obstacle, {bridge}).toString(), QStringLiteral("овраг"));
    }

    // The defects page's editor stands in a splitter beside the list: a tab click posts its record all the same.
    void leavingTheDefectsPagePostsIt()
    {
        TAnswerer answerer;
        GetConfig()->SetAutoPost(true);
        // Any bridge with a defect will do, and the lowest number makes it the same one each time.
        const qint32 bridge = Value(QStringLiteral("SELECT MIN(Def_BrdNo) FROM Defect"), {}).toInt();
        QVERIFY(OpenPassport(bridge, bpDefect));
        TTable *defects = Form()->GetFormTable(bpDefect);
        // The number is kept now, since the dataset may stand elsewhere once the page has been
        // left.
        const qint32 defect = defects->FieldByName(QStringLiteral("Def_No"))->AsInteger();
        defects->Edit();
        defects->FieldByName(QStringLiteral("Def_Localization"))->SetAsString(QStringLiteral("у опоры 2"));
        QTabBar *tabs = Form()->PagesBridge->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TabOf(bpState)).center());
        QCOMPARE(Form()->GetPageTag(), int(bpState));
        QCOMPARE(Value(QStringLiteral("SELECT Def_Localization FROM Defect WHERE Def_No = ?"), {defect}).toString(),
                 QStringLiteral("у опоры 2"));
        QVERIFY(!Form()->HasPendingChanges());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // "Создать" through the catalogue makes the row as every new passport row is made: an unset material is -1.
    void newDefectTakesTheRecordsDefaults()
    {
        TAnswerer answerer;
        GetConfig()->SetAutoPost(true);
        const qint32 bridge = Value(QStringLiteral("SELECT MIN(Def_BrdNo) FROM Defect"), {}).toInt();
        // The highest number before the command, so the new row can be found afterwards as the one
        // above it.
        const qint32 last = Value(QStringLiteral("SELECT MAX(Def_No) FROM Defect"), {}).toInt();
        QVERIFY(OpenPassport(bridge, bpDefect));
        // Chooses the sheet with the elements and accepts. Other dialogs are cancelled, so one
        // that is not expected cannot hold up the test.
        SetModalRunner([](QDialog *dialog) {
            if (auto *show = qobject_cast<TFormDefectShow *>(dialog)) {
                show->PageControl->setCurrentIndex(TFormDefectShow::SheetElement);
                show->done(mrOk);
                return show->result();
            }
            return int(mrCancel);
        });
        Form()->AddDefectFromCatalogue(true, QStringLiteral("1.1."));
        const QList<QVariantList> rows =
            Db()->SelectRows(QStringLiteral("SELECT Def_BrdNo, Def_Code, Def_Material, CreateDate IS NOT NULL "
                                            "FROM Defect WHERE Def_No > ?"),
                             {last});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(0).toInt(), bridge);
        QCOMPARE(rows[0].value(1).toString(), QStringLiteral("1.1."));
        // Looked at apart from the value, so a NULL left in the field is told clearly from a wrong
        // number.
        QVERIFY(!rows[0].value(2).isNull());
        QCOMPARE(rows[0].value(2).toInt(), -1);
        QVERIFY(rows[0].value(3).toBool());
        // The row was posted by the command itself and does not wait for the user's first save.
        QVERIFY(!Form()->GetFormTable(bpDefect)->Editing());
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A value out of its range is refused with the range message; the page, the line and the database stay.
    void valueOutOfRangeKeepsThePage()
    {
        TAnswerer answerer;
        GetConfig()->SetAutoPost(true);
        const qint32 bridge = OneSpanBridge();
        QVERIFY(OpenPassport(bridge, bpState));
        const QVariant stored =
            Value(QStringLiteral("SELECT St_InpTrafficDaily FROM State WHERE St_Bridge = ?"), {bridge});
        TDBInpListBox *editor = Form()->PageEditor(bpState);
        const int line =
            editor->IndexOfField(Form()->GetFormTable(bpState)->FieldByName(QStringLiteral("St_InpTrafficDaily")));
        QVERIFY(line >= 0);
        editor->SetCurrentLine(line);
        // Keeps the valid text of the line, which is put back at the end.
        const QString text = editor->LinesSource()->GetLineText(line);
        editor->InsertEditorText(QStringLiteral("600000"), false);
        // Leaving the page posts its record. 600000 is above the limit of 500000, so the post is
        // refused and the change of page with it.
        QVERIFY(!Form()->PagesBridge->SetActivePageIndex(bpTitle));
        QCOMPARE(Form()->GetPageTag(), int(bpState));
        QCOMPARE(editor->CurrentLine(), line);
        // The refused text stays in the editor for the user to correct, instead of being replaced
        // by the stored value.
        QCOMPARE(editor->GetEditorText(), QStringLiteral("600000"));
        QVERIFY2(answerer.Asked.join(u'\n').contains(QStringLiteral("500000")), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(Value(QStringLiteral("SELECT St_InpTrafficDaily FROM State WHERE St_Bridge = ?"), {bridge}), stored);
        // The window closes on a line that can be posted.
        editor->InsertEditorText(text, false);
        // Drops what is left of the edit, so closing the program in cleanup() does not stop at a
        // question.
        Form()->CancelChanges();
    }

    // Closing the window on a refused value: the save question as usual; No discards the edit and closes, Cancel
    // keeps the window and the text, Yes shows the refusal and keeps them. Nothing more is posted or shown while
    // the window goes.
    void closingOnARefusedValue_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("no") << int(IDNO) << true;
        // Cancel and Yes both keep the window, for different reasons: Cancel because the user said
        // so, Yes because the value cannot be saved.
        QTest::newRow("cancel") << int(IDCANCEL) << false;
        QTest::newRow("yes") << int(IDYES) << false;
    }
    void closingOnARefusedValue()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        TAnswerer answerer;
        GetConfig()->SetAutoPost(false);
        const qint32 bridge = OneSpanBridge();
        QVERIFY(OpenPassport(bridge, bpState));
        const QString sql = QStringLiteral("SELECT St_InpTrafficDaily FROM State WHERE St_Bridge = ?");
        const QVariant stored = Value(sql, {bridge});
        const int line = FocusLine(bpState, QStringLiteral("St_InpTrafficDaily"));
        TDBInpListBox *editor = Form()->PageEditor(bpState);
        // The case is about an editor that still holds the focus while the window closes, so the
        // focus has to be there before the keys are sent.
        QVERIFY(QTest::qWaitFor([editor] { return editor->Editor()->hasFocus(); }, 2000));
        editor->Editor()->selectAll();
        QTest::keyClicks(editor->Editor(), QStringLiteral("600000"));
        QVERIFY(Form()->HasPendingChanges());
        PressOkWherePossible();
        answerer.Answers = {answer};
        // close() tells whether the window accepted to close, so its result is the user's answer
        // carried to the end.
        QCOMPARE(Main()->close(), closes);
        const QString question = QStringLiteral("Сохранить сделанные во всех формах изменения?|Сохранение изменений");
        QCOMPARE(answerer.Asked.value(0).section(u'|', 0, 1), question);
        // Yes brings a second message, the refusal that names the limit. The other answers end
        // with the question.
        QCOMPARE(answerer.Asked.size(), answer == IDYES ? 2 : 1);
        if (answer == IDYES)
            QVERIFY(answerer.Asked.at(1).contains(QStringLiteral("500000")));
        QCOMPARE(editor->CurrentLine(), line);
        // After No the line shows the stored value again. In the other cases the typed text is
        // still there.
        QCOMPARE(editor->Editor()->toPlainText(),
                 answer == IDNO ? editor->LinesSource()->GetLineText(line) : QStringLiteral("600000"));
        QCOMPARE(Form()->HasPendingChanges(), !closes);
        // The window goes with whatever is left: the editor's line is not posted again.
        const int asked = int(answerer.Asked.size());
        // Ends the program in each case, also where close() was refused. An editor that posted its
        // line once more on losing the focus would add a message or change the stored value.
        m_run->Finish();
        QCOMPARE(int(answerer.Asked.size()), asked);
        QCOMPARE(Value(sql, {bridge}), stored);
    }

    // With AutoPost off, another tree node asks to save every page: Yes posts and moves, No and Cancel keep the
    // node and the edit.
    void treeNodeChangeAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(IDYES);
        QTest::newRow("no") << int(IDNO);
        QTest::newRow("cancel") << int(IDCANCEL);
    }
    void treeNodeChangeAsks()
    {
        QFETCH(int, answer);
        TAnswerer answerer;
        GetConfig()->SetAutoPost(false);
        const qint32 bridge = OneSpanBridge();
        QVERIFY(OpenPassport(bridge, bpCommon));
        QTreeWidgetItem *node = Main()->Tree->currentItem();
        // The test moves to the parent, so the bridge's node must have one. Here it is the level
        // with the bridges of the road.
        QVERIFY(node && node->parent());
        const QString sql = QStringLiteral("SELECT Cm_Obstacle FROM Common WHERE Cm_Bridge = ?");
        const QString before = Value(sql, {bridge}).toString();
        TTable *common = Form()->GetFormTable(bpCommon);
        common->Edit();
        common->FieldByName(QStringLiteral("Cm_Obstacle"))->SetAsString(QStringLiteral("балка"));
        answerer.Answers = {answer};
        Main()->Tree->setCurrentItem(node->parent());
        // Choosing a node only marks the change. This call carries it out at once, so the test
        // need not wait for the event loop to do it.
        Main()->ApplyPendingChange();
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(answerer.Asked.first().section(u'|', 0, 1),
                 QStringLiteral("Сохранить сделанные во всех формах изменения?|Сохранение изменений"));
        if (answer == IDYES) {
            QCOMPARE(Main()->Tree->currentItem(), node->parent());
            QCOMPARE(int(Main()->GetViewKind()), int(lcWayBridges));
            QCOMPARE(Value(sql, {bridge}).toString(), QStringLiteral("балка"));
        } else {
            // The tree had already moved its mark to the parent, so a refusal has to bring it back
            // to the bridge.
            QCOMPARE(Main()->Tree->currentItem(), node);
            QCOMPARE(int(Main()->GetViewKind()), int(lcBridge));
            QCOMPARE(Value(sql, {bridge}).toString(), before);
            QVERIFY(Form()->HasPendingChanges());
            // The edit was kept on purpose; it is dropped here so the end of the program asks
            // nothing.
            Form()->CancelChanges();
        }
    }

    // Read-only: no line of any page takes a key, and no command of the form changes data, the field tools
    // included.
    void readOnlyPassport()
    {
        TAnswerer answerer;
        GetConfig()->SetReadOnly(true);
        Main()->ApplySettings();
        const qint32 bridge = OneSpanBridge();
        // With a second structure the delete command would be enabled in a writable passport, so
        // finding it off is owed to the read-only setting.
        AddSpanStructure(bridge);
        QVERIFY(OpenPassport(bridge));
        QVERIFY(Form()->ReadOnly());
        PressOkWherePossible();
        // A table counts as untouched when it is in browse or closed. The form is asked as well,
        // since text in an editor can be pending before its table is in edit.
        const auto nothingEdited = [this] {
            for (TTable *table : Form()->Module->PassportTables())
                if (table->State() != dsBrowse && table->State() != dsInactive)
                    return false;
            return !Form()->HasPendingChanges();
        };
        for (int page = 0; page < 8; ++page) {
            QVERIFY(Form()->PagesBridge->SetActivePageIndex(TabOf(page)));
            const QByteArray where = QByteArray::number(page);
            TDBInpListBox *editor = Form()->PageEditor(page);
            QVERIFY2(editor->ReadOnly(), where);
            // The names are put together from the page and the command, such as "PopForm2Delete".
            // A page that lacks a command gives no action and is passed over.
            for (const char *name : {"Post", "Cancel", "Insert", "Delete", "Clone"})
                if (auto *item =
                        Form()->findChild<QAction *>(QStringLiteral("PopForm%1%2").arg(page).arg(QLatin1String(name))))
                    QVERIFY2(!item->isEnabled(), where + ' ' + name);
            if (editor->isHidden())
                continue;
            for (int line = 0; line < editor->LineCount(); ++line) {
                if (editor->IsLineDisabled(line))
                    continue;
                // Each line is tried in turn by a key and by its field tool, as the tools can set
                // a value without going through the keyboard.
                editor->SetCurrentLine(line);
                QVERIFY2(!editor->IsEditorWritable(), where + ' ' + QByteArray::number(line));
                QTest::keyClicks(editor->Editor(), QStringLiteral("7"));
                editor->CallFieldTools();
                QVERIFY2(nothingEdited(), where + ' ' + QByteArray::number(line));
            }
        }
        // The form's own save and cancel commands stand apart from those of the pages and are off
        // as well.
        QVERIFY(!NamedChild<QAction>(Form(), "PopupBridgePost")->isEnabled());
        QVERIFY(!NamedChild<QAction>(Form(), "PopupBridgeCancel")->isEnabled());
    }

    // A support row deleted by another user while its page was being edited: posting the edit tells that the
    // form went, and the pages are read again without it.
    void postingADeletedSupport()
    {
        TAnswerer answerer;
        GetConfig()->SetAutoPost(true);
        const qint32 bridge = OneSpanBridge();
        // Two supports are added, so at least one stays after the deletion whatever the
        // demonstration bridge has.
        Db()->ExecSQL(QStringLiteral("INSERT INTO Support (Sup_Bridge) VALUES (?)"), {bridge});
        Db()->ExecSQL(QStringLiteral("INSERT INTO Support (Sup_Bridge) VALUES (?)"), {bridge});
        QVERIFY(OpenPassport(bridge, bpSupport));
        const int supports = Form()->QueryNavSupport->RecordCount();
        QVERIFY(supports >= 2);
        TTable *support = Form()->GetFormTable(bpSupport);
        // The support now shown is the one to vanish. Its number is kept, because its row cannot
        // be asked later.
        const qint32 gone = support->FieldByName(QStringLiteral("Sup_No"))->AsInteger();
        support->Edit();
        support->FieldByName(QStringLiteral("Sup_Note"))->SetAsString(QStringLiteral("трещины"));
        {
            // A connection of its own, as another user would have. The block closes it before the
            // form posts, so no lock of it is in the way.
            TDatabase other(QStringLiteral("Other"), QStringLiteral("velmarod.sqlite"));
            other.Open(Db()->Folder());
            other.ExecSQL(QStringLiteral("DELETE FROM Support WHERE Sup_No = ?"), {gone});
        }
        TMainHost host(Main());
        try {
            Form()->PostAllPages();
            // A post that succeeds would mean the edit of a row that no longer exists was silently
            // lost.
            QFAIL("the edit of a deleted row was posted");
        } catch (const EDatabaseError &error) {
            QCOMPARE(error.Kind(), TDbErrorKind::RecordDeleted);
            // Hands the error to the handler the program uses for exceptions, since a test that
            // catches it itself would otherwise miss the message and the new reading of the pages.
            AppOnException(&host, Main(), error);
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
        QCOMPARE(answerer.Asked.constLast().section(u'|', 0, 0), QStringLiteral("Редактируемая форма была удалена"));
        QCOMPARE(int(Main()->GetViewKind()), int(lcBridge));
        // One support less, and the missing number is not found, so the navigation was read again
        // after the message.
        QCOMPARE(Form()->QueryNavSupport->RecordCount(), supports - 1);
        QVERIFY(!Form()->QueryNavSupport->Locate(QStringLiteral("Sup_No"), gone));
        QVERIFY(!Form()->HasPendingChanges());
    }

    // Moving among the objects posts the stored document's pending edit first, but not again while it is being
    // saved.
    void objectMovePostsTheDocument_data()
    {
        QTest::addColumn<bool>("whileSaving");
        QTest::newRow("edit pending") << false;
        // In this row the move comes from inside the post. If the move then posted once more, the
        // counter would reach 2.
        QTest::newRow("being saved") << true;
    }
    void objectMovePostsTheDocument()
    {
        QFETCH(bool, whileSaving);
        TAnswerer answerer;
        GetConfig()->SetAutoPost(true);
        const qint32 bridge = OneSpanBridge();
        QList<qint32> objects;
        // Two documents, so there is a next row to move to from the first one.
        for (const char *name : {"Акт", "Схема"}) {
            Db()->ExecSQL(QStringLiteral("INSERT INTO BrdObj (Obj_Bridge, Obj_TypeID, Obj_Name) VALUES (?, 'O', ?)"),
                          {bridge, QString::fromUtf8(name)});
            objects << Value(QStringLiteral("SELECT MAX(Obj_No) FROM BrdObj"), {}).toInt();
        }
        QVERIFY(OpenPassport(bridge, bpObject));
        TQuery *navigation = Form()->QueryNavBrdObj;
        QVERIFY(navigation->Locate(QStringLiteral("Obj_No"), objects.first()));
        // The kind 2 is that of a stored document, so its row is opened in TblBrdOLE.
        Form()->OpenBridgeObject(objects.first(), 2);
        TTable *document = Form()->TblBrdOLE;
        document->Edit();
        document->FieldByName(QStringLiteral("Ole_Data"))->SetAsString(QStringLiteral("данные"));
        int posts = 0;
        // Runs ahead of each post of the document. It counts the posts and, in the second case,
        // moves the navigation while the post is still under way.
        document->BeforePost.Set(this, [&posts, whileSaving, navigation](TDataSet *) {
            ++posts;
            if (whileSaving)
                navigation->Next();
        });
        if (whileSaving)
            Form()->PostOleRow();
        else
            navigation->Next();
        // The handler refers to a local counter and must not outlive it.
        document->BeforePost.Clear();
        QCOMPARE(posts, 1);
        QCOMPARE(document->State(), dsBrowse);
        // The move itself went through in both cases; the post did not hold it back.
        QVERIFY(navigation->FieldByName(QStringLiteral("Obj_No"))->AsInteger() != objects.first());
        // The text is stored under the first object although the navigation already stands on the
        // other one.
        QCOMPARE(Value(QStringLiteral("SELECT Ole_Data FROM BrdOle WHERE Ole_No = ?"), {objects.first()}).toString(),
                 QStringLiteral("данные"));
    }

    // "Далее" and "Назад" in view 5 show the neighbour by its kind and make its node the navigator's level; a
    // document without its stored row gets one.
    void objectViewMovesAmongObjects()
    {
        TAnswerer answerer;
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        const qint32 bridge = OneSpanBridge();
        // Leaves the bridge with just the two objects made here, so it is known which one is the
        // neighbour and where the row ends.
        Db()->ExecSQL(QStringLiteral("DELETE FROM BrdObj WHERE Obj_Bridge = ?"), {bridge});
        const QString picture = PictureFile(files.path(), "a.png");
        // The names begin with А and Б, so the order is the same whether the objects are sorted by
        // name or by number.
        const qint32 first = AddObject(bridge, "G", QStringLiteral("А-рисунок"), picture);
        const qint32 second = AddObject(bridge, "O", QStringLiteral("Б-документ"), QString());
        QVERIFY(EnterObject(bridge, first));
        QCOMPARE(Form()->GetObjectKind(), 1);
        QCOMPARE(NamedChild<TScrollImage>(Form(), "ScrollImage")->FileName(), picture);
        TLevels *navigator = Main()->Navigator();
        // The navigator's level and the form must point to the same object, or the tree would name
        // one object while the form shows another.
        QCOMPARE(navigator->Current()->Id(), first);
        Form()->MoveObject(true);
        QCOMPARE(Form()->GetObjectKind(), 2);
        QCOMPARE(navigator->Current()->Id(), second);
        QCOMPARE(navigator->Current()->LevelCode(), lcBridgeObject);
        // The second object was added without a row in BrdOle. Showing it has made exactly one,
        // which a later document can be written to.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM BrdOle WHERE Ole_No = ?"), {second}).toInt(), 1);
        // The second object is the last one, so a further step forward stays on it.
        Form()->MoveObject(true);
        QCOMPARE(navigator->Current()->Id(), second);
        Form()->MoveObject(false);
        QCOMPARE(navigator->Current()->Id(), first);
        QCOMPARE(Form()->GetObjectKind(), 1);
        QCOMPARE(Main()->Tree->currentItem(), navigator->Current()->Node());
        QVERIFY(answerer.Asked.isEmpty());
    }

    // Linking a picture: over a link the replacement is asked first; the same file then asks nothing more and
    // changes nothing, another one needs the second question too.
    void pictureLink_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("sameFile");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("changed");
        QTest::newRow("no link yet: nothing asked") << false << false << QList<int>{} << 0 << true;
        QTest::newRow("the same file: nothing more asked") << true << true << QList<int>{IDYES} << 1 << false;
        QTest::newRow("replace refused") << true << false << QList<int>{IDNO} << 1 << false;
        QTest::newRow("replace confirmed twice") << true << false << QList<int>{IDYES, IDYES} << 2 << true;
        QTest::newRow("second question refused") << true << false << QList<int>{IDYES, IDNO} << 2 << false;
    }
    void pictureLink()
    {
        QFETCH(bool, linked);
        QFETCH(bool, sameFile);
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(bool, changed);
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        const QString old = PictureFile(files.path(), "old.png");
        // In the row with the same file the user picks the picture that is already linked, which
        // must not count as a change.
        const QString chosen = sameFile ? old : PictureFile(files.path(), "new.png");
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "G", QStringLiteral("Фасад"), linked ? old : QString());
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        // Clears what was asked on the way to the object, so the count below covers the link
        // command alone.
        answerer.Asked.clear();
        answerer.Answers = answers;
        // Recognises the file dialog by its title and rejects other dialogs. The accept is called
        // by name through the meta-object system, as it is a protected member of QFileDialog.
        SetModalRunner([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files || files->windowTitle() != QStringLiteral("Связать рисунок с графическим файлом"))
                return int(QDialog::Rejected);
            files->selectFile(chosen);
            QMetaObject::invokeMethod(files, "accept");
            return dialog->result();
        });
        Form()->BtnLinkImageClick();
        // An answer too many in the list would go unnoticed, so the number of questions is
        // compared and not just the result.
        QCOMPARE(answerer.Asked.size(), questions);
        if (questions > 0)
            QVERIFY(answerer.Asked.first().startsWith(QStringLiteral("Заменить существующую ссылку на графический "
                                                                     "файл?|Вставка связи с графическим файлом|")));
        // Saves what the command left behind. The picture shown and the path in the row are then
        // both checked, since they could differ.
        Form()->PopItemImageOLEPostClick();
        QCOMPARE(NamedChild<TScrollImage>(Form(), "ScrollImage")->FileName(),
                 changed ? chosen : (linked ? old : QString()));
        QCOMPARE(ObjectText("Obj_Source", object), changed ? chosen : (linked ? old : QString()));
    }

    // "Открыть в редакторе" hands the found file to the desktop; the link's removal asks first.
    void pictureOpenAndUnlink()
    {
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        const QString picture = PictureFile(files.path(), "p.png");
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "G", QStringLiteral("Опора"), picture);
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        QList<QUrl> opened;
        // Replaces the call to the desktop, so no outside program starts. Returning true reports
        // the file as opened.
        SetShellOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        const auto restore = qScopeGuard([] { SetShellOpener({}); });
        QVERIFY(NamedChild<QAction>(Form(), "PopItemImageGotoEditor")->isEnabled());
        Form()->PopItemImageGotoEditorClick();
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(picture)});
        // Asked twice with different answers on the same picture: No must leave it in place for
        // the second attempt.
        answerer.Answers = {IDNO};
        Form()->PopItemImageDeleteClick();
        QCOMPARE(NamedChild<TScrollImage>(Form(), "ScrollImage")->FileName(), picture);
        answerer.Answers = {IDYES};
        Form()->PopItemImageDeleteClick();
        QVERIFY(NamedChild<TScrollImage>(Form(), "ScrollImage")->FileName().isEmpty());
        Form()->PopItemImageOLEPostClick();
        // The removed link may be stored as NULL or as an empty text; both mean that there is
        // none.
        QVERIFY(Value(QStringLiteral("SELECT Obj_Source FROM BrdObj WHERE Obj_No = ?"), {object}).isNull()
                || ObjectText("Obj_Source", object).isEmpty());
    }

    // The stored document's save: asked unless AutoPost; on Yes the row, its type and its link are written.
    void documentSaveQuestion_data()
    {
        QTest::addColumn<bool>("autoPost");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        // The answer of this row is not used, as no question is expected.
        QTest::newRow("AutoPost: not asked") << true << 0 << true;
        QTest::newRow("asked, Yes") << false << int(IDYES) << true;
        QTest::newRow("asked, No") << false << int(IDNO) << false;
        QTest::newRow("asked, Cancel") << false << int(IDCANCEL) << false;
    }
    void documentSaveQuestion()
    {
        QFETCH(bool, autoPost);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        const QString source = TextFile(files.path(), "act.txt", "акт осмотра");
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "O", QStringLiteral("Акт"), QString());
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        // The setting under test comes only after the object has been entered, so the way there
        // runs without questions in each row.
        GetConfig()->SetAutoPost(autoPost);
        answerer.Asked.clear();
        // Linking changes the document but does not store it. The dataset stays in edit, which is
        // what the save question is about.
        QVERIFY(Form()->LinkOleTo(source));
        QVERIFY(Form()->TblBrdOLE->Editing());
        if (!autoPost)
            answerer.Answers = {answer};
        bool aborted = false;
        try {
            Form()->PopItemImageOLEPostClick();
        } catch (const EAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, !saved);
        // The third part is the flags of the message box in hexadecimal, so the buttons and the
        // icon are checked along with the text.
        if (!autoPost)
            QCOMPARE(answerer.Asked,
                     QStringList{QStringLiteral("Сохранить сделанные в OLE-объекте изменения?|Сохранение изменений|%1")
                                     .arg(MB_YESNOCANCEL | MB_ICONQUESTION, 0, 16)});
        // A refused save leaves the edit open, so the user can still save or cancel it later.
        QCOMPARE(Form()->TblBrdOLE->Editing(), !saved);
        QCOMPARE(ObjectText("Obj_Source", object), saved ? source : QString());
        // The type is made from the suffix of the file: act.txt becomes "Документ TXT".
        QCOMPARE(ObjectText("Obj_Type", object), saved ? QStringLiteral("Документ TXT") : QString());
        // The row holds data even for a linked document. Without data LENGTH gives NULL or 0, and
        // both read as false here.
        QCOMPARE(Value(QStringLiteral("SELECT LENGTH(Ole_Data) > 0 FROM BrdOle WHERE Ole_No = ?"), {object}).toBool(),
                 saved);
    }

    // The cancel of a document's change asks with ConfirmCancel; only Yes takes the old contents back.
    void documentCancelQuestion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("not confirmed: cancelled") << false << 0 << true;
        QTest::newRow("asked, Yes") << true << int(IDYES) << true;
        QTest::newRow("asked, No") << true << int(IDNO) << false;
    }
    void documentCancelQuestion()
    {
        QFETCH(bool, confirm);
        QFETCH(int, answer);
        QFETCH(bool, cancelled);
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        const QString source = TextFile(files.path(), "plan.txt", "план");
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "O", QStringLiteral("План"), QString());
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        // Turned on after the object is entered, so only the cancel command below can be affected
        // by it.
        GetConfig()->SetConfirmCancel(confirm);
        QVERIFY(Form()->LinkOleTo(source));
        // Linking is only the preparation; the count of questions begins with the cancel.
        answerer.Asked.clear();
        answerer.Answers = {answer};
        Form()->PopItemImageOLECancelClick();
        QCOMPARE(answerer.Asked.size(), confirm ? 1 : 0);
        if (confirm)
            QVERIFY(answerer.Asked.first().startsWith(
                QStringLiteral("Вернуть старое содержимое OLE-объекта?|Отмена изменений|")));
        // Nothing was stored before the link, so the old contents are an empty document. After the
        // cancel there is no edit, no object and no link.
        QCOMPARE(Form()->TblBrdOLE->Editing(), !cancelled);
        QCOMPARE(NamedChild<TDBDocumentContainer>(Form(), "OleContainer")->HasObject(), !cancelled);
        QCOMPARE(Form()->OleLink().isEmpty(), cancelled);
    }

    // Opening a linked document opens its file; a file found nowhere is named and nothing opens.
    void linkedDocumentOpens_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("file present") << true;
        QTest::newRow("file gone") << false;
    }
    void linkedDocumentOpens()
    {
        QFETCH(bool, present);
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        const QString source = TextFile(files.path(), "scheme.txt", "схема");
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "O", QStringLiteral("Схема"), QString());
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        QVERIFY(Form()->LinkOleTo(source));
        Form()->PopItemImageOLEPostClick();
        QCOMPARE(ObjectText("Obj_Source", object), source);
        if (!present)
            QVERIFY(QFile::remove(source));
        QList<QUrl> opened;
        SetShellOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        const auto restore = qScopeGuard([] { SetShellOpener({}); });
        answerer.Asked.clear();
        // Verb 0 is the one that opens the document. For a linked one that is its file and not a
        // copy from the database.
        Form()->RunOleVerb(0);
        QCOMPARE(opened, present ? QList<QUrl>{QUrl::fromLocalFile(source)} : QList<QUrl>{});
        // The message names the path and the document's type, and nothing was handed to the
        // desktop.
        QCOMPARE(answerer.Asked,
                 present ? QStringList{}
                         : QStringList{QStringLiteral("Не могу найти файл \"%1\" со связанным OLE-объектом "
                                                      "\"Документ TXT\".|Неверная операция с OLE-объектом|%2")
                                           .arg(QDir::toNativeSeparators(source))
                                           .arg(MB_OK | MB_ICONERROR, 0, 16)});
    }

    // Clearing and inserting over a document ask first; No leaves it as it was.
    void documentReplaceQuestions_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No keeps it") << int(IDNO);
        QTest::newRow("Cancel keeps it") << int(IDCANCEL);
        QTest::newRow("Yes clears it") << int(IDYES);
    }
    void documentReplaceQuestions()
    {
        QFETCH(int, answer);
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        const QString source = TextFile(files.path(), "note.txt", "записка");
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "O", QStringLiteral("Записка"), QString());
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        QVERIFY(Form()->LinkOleTo(source));
        // The document is saved first, so the question is about a stored one and not about an edit
        // under way.
        Form()->PopItemImageOLEPostClick();
        answerer.Asked.clear();
        answerer.Answers = {answer};
        Form()->DeleteOLEObject();
        QCOMPARE(answerer.Asked.size(), 1);
        // The second button is the default, so a hasty Enter does not delete the document.
        QCOMPARE(answerer.Asked.first(), QStringLiteral("Удалить текущий OLE-объект?|Удаление объекта|%1")
                                             .arg(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 0, 16));
        QCOMPARE(NamedChild<TDBDocumentContainer>(Form(), "OleContainer")->HasObject(), answer != IDYES);
        answerer.Asked.clear();
        // The second half depends on the first. Where the document was kept, linking asks and No
        // ends it before a file is chosen. Where it was cleared, the file dialog opens without a
        // question.
        answerer.Answers = {IDNO};
        int choices = 0;
        // Counts the dialogs that open and rejects them, as only their appearance matters here.
        SetModalRunner([&choices](QDialog *) {
            ++choices;
            return int(QDialog::Rejected);
        });
        Form()->BtnLinkOLEClick();
        QCOMPARE(choices, answer == IDYES ? 1 : 0);
        QCOMPARE(answerer.Asked.size(), answer == IDYES ? 0 : 1);
    }

    // Paste puts the clipboard's file in as an embedded document; over a document it asks first, and a
    // paste over a linked one ends the link.
    void documentPaste_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("no document: nothing asked") << false << 0 << true;
        QTest::newRow("over a linked document, No keeps it") << true << int(IDNO) << false;
        QTest::newRow("over a linked document, Yes: the link goes") << true << int(IDYES) << true;
    }
    void documentPaste()
    {
        QFETCH(bool, present);
        QFETCH(int, answer);
        QFETCH(bool, pasted);
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        const QString old = TextFile(files.path(), "old.txt", "старый");
        // Only the suffix matters for the type that is stored later; the contents need not be a
        // complete document.
        const QString copied = TextFile(files.path(), "copied.pdf", "%PDF-1.4 копия");
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "O", QStringLiteral("Ведомость"), QString());
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        // The document under the paste is linked and saved, so it can be seen whether the paste
        // also removes the stored path.
        if (present) {
            QVERIFY(Form()->LinkOleTo(old));
            Form()->PopItemImageOLEPostClick();
        }
        ClipboardFile(copied);
        answerer.Asked.clear();
        answerer.Answers = {answer};
        Form()->ItemEditOlePasteClick();
        QCOMPARE(answerer.Asked.size(), present ? 1 : 0);
        if (present)
            QVERIFY(answerer.Asked.first().startsWith(
                QStringLiteral("Заменить существующий OLE-объект?|Вставка OLE-объекта|%1")
                    .arg(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0, 16)));
        QCOMPARE(Form()->TblBrdOLE->Editing(), pasted);
        // After a paste the contents are embedded and the link is empty. Only a refused paste over
        // the linked document keeps the old path.
        QCOMPARE(Form()->OleLink(), pasted || !present ? QString() : old);
        // In the refused case there is nothing in edit, and the save must leave the row as it was.
        Form()->PopItemImageOLEPostClick();
        QCOMPARE(ObjectText("Obj_Source", object), pasted || !present ? QString() : old);
        QCOMPARE(ObjectText("Obj_Type", object),
                 pasted ? QStringLiteral("Документ PDF") : QStringLiteral("Документ TXT"));
        // The stored bytes are decoded and asked for their file name, which shows whose contents
        // are in the row rather than just that there are some.
        const auto stored = DecodeDocumentBlob(
            Value(QStringLiteral("SELECT Ole_Data FROM BrdOle WHERE Ole_No = ?"), {object}).toByteArray());
        QVERIFY(stored);
        QCOMPARE(stored->Name, pasted ? QStringLiteral("copied.pdf") : QStringLiteral("old.txt"));
    }

    // Paste special links to the clipboard's file (its path into Obj_Source) or embeds it; a path longer than
    // Obj_Source is refused with a message and nothing changes.
    void documentPasteSpecial_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("longPath");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("linked") << QStringLiteral("RadioLink") << false << true << true;
        QTest::newRow("embedded") << QStringLiteral("RadioEmbed") << false << false << true;
        QTest::newRow("a link too long for Obj_Source") << QStringLiteral("RadioLink") << true << false << false;
        QTest::newRow("cancelled") << QStringLiteral("") << false << false << false;
    }
    void documentPasteSpecial()
    {
        QFETCH(QString, choice);
        QFETCH(bool, longPath);
        QFETCH(bool, linked);
        QFETCH(bool, pasted);
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        QString folder = files.path();
        // Two folders of 70 letters make 2 x 71 = 142 characters with their separators, more than
        // the 128 that Obj_Source takes. A single name of that length could fail on the file
        // system, as these letters need two bytes each.
        if (longPath) {
            folder += u'/' + QString(70, u'д') + u'/' + QString(70, u'д');
            QVERIFY(QDir().mkpath(folder));
        }
        const QString copied = TextFile(folder, "plan.txt", "план");
        QVERIFY(!copied.isEmpty());
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "O", QStringLiteral("План"), QString());
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        ClipboardFile(copied);
        int dialogs = 0;
        // Answers the paste dialog alone. It marks the button named by the row, or rejects the
        // dialog where the row names none.
        SetModalRunner([&](QDialog *dialog) {
            if (dialog->objectName() != QLatin1String("FormPasteSpecial"))
                return int(QDialog::Rejected);
            ++dialogs;
            if (choice.isEmpty())
                return int(QDialog::Rejected);
            dialog->findChild<QRadioButton *>(choice)->setChecked(true);
            dialog->accept();
            return dialog->result();
        });
        answerer.Asked.clear();
        Form()->ItemEditOleSpecialPasteClick();
        QCOMPARE(dialogs, 1);
        // The long path is told in one message; the other rows ask nothing, as there is no
        // document yet to replace.
        QCOMPARE(answerer.Asked.size(), longPath ? 1 : 0);
        if (longPath)
            QVERIFY(answerer.Asked.first().contains(QStringLiteral("длиннее 128 знаков")));
        // The refused link must not even start an edit, or leaving the object would save an empty
        // change.
        QCOMPARE(Form()->TblBrdOLE->Editing(), pasted);
        QCOMPARE(NamedChild<TDBDocumentContainer>(Form(), "OleContainer")->HasObject(), pasted);
        Form()->PopItemImageOLEPostClick();
        // An embedded document leaves the path empty although its contents came from the same
        // file.
        QCOMPARE(ObjectText("Obj_Source", object), linked ? copied : QString());
        QCOMPARE(Value(QStringLiteral("SELECT LENGTH(Ole_Data) > 0 FROM BrdOle WHERE Ole_No = ?"), {object}).toBool(),
                 pasted);
    }

    // Undo takes back the document's last change with its link; back at the stored row the edit ends, with
    // no step left the edit is cancelled (asked with ConfirmCancel).
    void documentUndo_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("editing");
        QTest::newRow("a link undone: the row as stored") << QStringLiteral("link") << false;
        QTest::newRow("a paste over a link undone: the link back") << QStringLiteral("paste") << false;
        QTest::newRow("two changes: the first stays") << QStringLiteral("twice") << true;
    }
    void documentUndo()
    {
        QFETCH(QString, change);
        QFETCH(bool, editing);
        GetConfig()->SetAutoPost(true);
        // The last undo of a series ends in a cancel, which would otherwise ask.
        GetConfig()->SetConfirmCancel(false);
        QTemporaryDir files;
        const QString first = TextFile(files.path(), "first.txt", "первый");
        const QString second = TextFile(files.path(), "second.txt", "второй");
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "O", QStringLiteral("Акт"), QString());
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        // Only this row begins with a saved link, so that there is something for the undo to bring
        // back.
        if (change == QLatin1String("paste")) {
            QVERIFY(Form()->LinkOleTo(first));
            Form()->PopItemImageOLEPostClick();
        }
        // The contents before the changes under test. None of them is saved, so the row has to
        // equal this at the end.
        const QByteArray stored =
            Value(QStringLiteral("SELECT Ole_Data FROM BrdOle WHERE Ole_No = ?"), {object}).toByteArray();
        if (change == QLatin1String("link")) {
            QVERIFY(Form()->LinkOleTo(first));
        } else {
            // Here the link is the first of two unsaved changes and the paste the second, so one
            // undo must stop halfway.
            if (change == QLatin1String("twice"))
                QVERIFY(Form()->LinkOleTo(first));
            ClipboardFile(second);
            // A document is already there in both rows that paste, so the question about replacing
            // it is answered with Yes.
            answerer.Answers = {IDYES};
            Form()->ItemEditOlePasteClick();
            QCOMPARE(NamedChild<TDBDocumentContainer>(Form(), "OleContainer")->DocumentName(),
                     QStringLiteral("second.txt"));
        }
        QVERIFY(NamedChild<QAction>(Form(), "ItemEditOleUndo")->isEnabled());
        Form()->ItemEditOleUndoClick();
        // After one undo, "link" and "paste" are back at the stored row and the edit ends. "twice"
        // still holds the unsaved link and stays in edit.
        QCOMPARE(Form()->TblBrdOLE->Editing(), editing);
        QCOMPARE(Form()->OleLink(), change == QLatin1String("link") ? QString() : first);
        QCOMPARE(NamedChild<TDBDocumentContainer>(Form(), "OleContainer")->DocumentName(),
                 change == QLatin1String("link") ? QString() : QStringLiteral("first.txt"));
        // In "twice" the command stays enabled without a step left, as it then serves to cancel
        // the edit.
        QCOMPARE(NamedChild<QAction>(Form(), "ItemEditOleUndo")->isEnabled(), editing);
        if (editing) {
            // No step left: the next undo cancels the edit.
            Form()->ItemEditOleUndoClick();
            QVERIFY(!Form()->TblBrdOLE->Editing());
            QVERIFY(!NamedChild<TDBDocumentContainer>(Form(), "OleContainer")->HasObject());
            QVERIFY(Form()->OleLink().isEmpty());
        }
        QCOMPARE(Value(QStringLiteral("SELECT Ole_Data FROM BrdOle WHERE Ole_No = ?"), {object}).toByteArray(), stored);
    }

    // The paste button follows the clipboard when the program is activated, when the document's view is
    // entered and after a paste, link or delete; it stays as it was until then.
    void pasteButtonFollowsClipboard_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("activation") << QStringLiteral("activation");
        QTest::newRow("the view entered") << QStringLiteral("view");
        QTest::newRow("a delete") << QStringLiteral("delete");
        QTest::newRow("a link") << QStringLiteral("link");
        QTest::newRow("a paste") << QStringLiteral("paste");
    }
    void pasteButtonFollowsClipboard()
    {
        QFETCH(QString, event);
        GetConfig()->SetAutoPost(true);
        QTemporaryDir files;
        const QString note = TextFile(files.path(), "note.txt", "записка");
        const QString other = TextFile(files.path(), "other.txt", "другой");
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "O", QStringLiteral("Записка"), QString());
        TAnswerer answerer;
        QVERIFY(EnterObject(bridge, object));
        // The clipboard was emptied after the test before, so the button starts off and a later
        // change can be seen.
        QVERIFY(!PasteButtonOn());
        // The Edit menu lends the document's commands in its view.
        for (QAction *action :
             {NamedChild<QAction>(Form(), "ItemEditOleUndo"), NamedChild<QAction>(Form(), "ItemEditOlePaste"),
              NamedChild<QAction>(Form(), "ItemEditOleSpecialPaste")})
            QVERIFY(Main()->MenuEdit()->actions().contains(action));
        // Gives the delete, the link and the paste a stored document to work on.
        QVERIFY(Form()->LinkOleTo(note));
        Form()->PopItemImageOLEPostClick();
        ClipboardFile(other);
        // The clipboard already holds a file, but none of the listed events has come since, so the
        // button has not looked at it yet.
        QVERIFY(!PasteButtonOn());
        // Meant for the rows that ask before they touch the document; the answer lets them go
        // through.
        answerer.Answers = {IDYES};
        if (event == QLatin1String("activation")) {
            Main()->AppActivated();
        } else if (event == QLatin1String("view")) {
            QVERIFY(EnterObject(bridge, object));
        } else if (event == QLatin1String("delete")) {
            Form()->DeleteOLEObject();
        } else if (event == QLatin1String("link")) {
            QVERIFY(Form()->LinkOleTo(note));
        } else {
            Form()->ItemEditOlePasteClick();
        }
        QVERIFY(PasteButtonOn());
        // The second paste command is renewed along with the button, as both depend on the same
        // contents.
        QVERIFY(NamedChild<QAction>(Form(), "ItemEditOleSpecialPaste")->isEnabled());
        // The opposite direction: an empty clipboard turns the commands off again, once more only
        // after the activation.
        ClipboardFile(QString());
        Main()->AppActivated();
        QVERIFY(!PasteButtonOn());
        QVERIFY(!NamedChild<QAction>(Form(), "ItemEditOlePaste")->isEnabled());
    }

    // An object renamed on its page and left by a click on its own node: the post names that node after the
    // object, and the bridge's title stays on the bridge's node.
    void renamedObjectKeepsItsNode()
    {
        GetConfig()->SetAutoPost(true);
        TAnswerer answerer;
        const qint32 bridge = OneSpanBridge();
        const qint32 object = AddObject(bridge, "G", QStringLiteral("Фасад"), QString());
        QVERIFY(OpenPassport(bridge, bpObject));
        QVERIFY(Form()->QueryNavBrdObj->Locate(QStringLiteral("Obj_No"), object));
        QTreeWidgetItem *bridgeNode = Main()->Tree->currentItem();
        // Kept to show later that the new name was not given to the node that was current during
        // the post.
        const QString bridgeTitle = bridgeNode->text(0);
        auto *bridgeLevel = qobject_cast<TPass_Any *>(LevelOfNode(bridgeNode));
        QVERIFY(bridgeLevel);
        // The object's node may not have been built yet, as the tree makes children when they are
        // needed, so it is asked for by number.
        QTreeWidgetItem *objectNode = bridgeLevel->FindOrBuildChild(object);
        QVERIFY(objectNode);
        TTable *objects = Form()->GetFormTable(bpObject);
        // The page's table must have followed the navigation query, or the rename would hit
        // another object.
        QCOMPARE(objects->FieldByName(QStringLiteral("Obj_No"))->AsInteger(), object);
        objects->Edit();
        objects->FieldByName(QStringLiteral("Obj_Name"))->SetAsString(QStringLiteral("Опора 1"));
        // Leaves the page by the node of the very object that is in edit. The post and the change
        // of view then both concern this node.
        Main()->Tree->setCurrentItem(objectNode);
        Main()->ApplyPendingChange();
        QCOMPARE(ObjectText("Obj_Name", object), QStringLiteral("Опора 1"));
        QCOMPARE(Main()->GetViewKind(), quint8(lcBridgeObject));
        QCOMPARE(bridgeNode->text(0), bridgeTitle);
        // No type is set on the row: the caption is the name alone.
        QVERIFY(ObjectText("Obj_Type", object).isEmpty());
        QCOMPARE(objectNode->text(0), QStringLiteral("Опора 1"));
    }

    // The span structure shown vanished under another user: the page is read again once and stands on a row
    // that is still there.
    void refreshAfterTheRowVanished()
    {
        TAnswerer answerer;
        const qint32 bridge = OneSpanBridge();
        const qint32 second = AddSpanStructure(bridge);
        QVERIFY(OpenPassport(bridge, bpBuilding));
        QVERIFY(Form()->QueryNavBuilding->Locate(QStringLiteral("Bld_No"), second));
        QCOMPARE(Form()->GetFormTable(bpBuilding)->FieldByName(QStringLiteral("Bld_No"))->AsInteger(), second);
        // Deleted by SQL past the form, whose navigation still counts two rows and stands on the
        // missing one.
        Db()->ExecSQL(QStringLiteral("DELETE FROM Building WHERE Bld_No = ?"), {second});
        Form()->RefreshPage(bpBuilding);
        QCOMPARE(Form()->QueryNavBuilding->RecordCount(), 1);
        const qint32 left = Form()->QueryNavBuilding->FieldByName(QStringLiteral("Bld_No"))->AsInteger();
        // The table and the navigation query must agree on the row that is left, otherwise the
        // page would show one record and number another.
        QCOMPARE(Form()->GetFormTable(bpBuilding)->FieldByName(QStringLiteral("Bld_No"))->AsInteger(), left);
        // With one structure left, the delete command has to be off again.
        QVERIFY(!Form()->findChild<QAction *>(QStringLiteral("PopForm2Delete"))->isEnabled());
    }

    // The passport tables and the bridge lists stay closed while the start shows neither; the first passport opens
    // the passport tables on its bridge and builds the editor of its page only, and a database opened again leaves
    // the tables closed until the next one.
    void passportTablesOpenOnFirstUse()
    {
        TAnswerer answerer;
        // Counts the open tables among those of the passport, so one number tells none from all.
        const auto openTables = [this] {
            int open = 0;
            for (TTable *table : Form()->Module->PassportTables())
                open += table->Active() ? 1 : 0;
            return open;
        };
        QCOMPARE(openTables(), 0);
        QVERIFY(!Form()->TblBrdList->Active());
        const qint32 bridge = OneSpanBridge();
        QVERIFY(OpenPassport(bridge));
        // Eight tables for eight pages: they open together, although only one page is shown.
        QCOMPARE(openTables(), 8);
        // Only the page shown has its editor; another page's is built when it is shown.
        QStringList built;
        for (const char *name : {"DBInpTitle", "DBInpCommon", "DBInpBuilding", "DBInpSupport", "DBInpDocument",
                                 "DBInpDefect", "DBInpState", "DBInpBrdObj"})
            if (Form()->PagesBridge->findChild<TDBInpListBox *>(QLatin1String(name)))
                built << QLatin1String(name);
        QCOMPARE(built, QStringList{QStringLiteral("DBInpTitle")});
        QVERIFY(Form()->PagesBridge->SetActivePageIndex(TabOf(bpState)));
        QVERIFY(Form()->PagesBridge->findChild<TDBInpListBox *>(QStringLiteral("DBInpState"))->isVisible());
        // The general data was not shown, but its table stands on the same bridge, so a page shown
        // later has its record ready.
        QCOMPARE(Form()->GetFormTable(bpCommon)->FieldByName(QStringLiteral("Cm_Bridge"))->AsInteger(), bridge);
        // The folder is read before the database is closed, as it is needed to open the same one
        // again.
        const QString folder = GetConfig()->FolderDatabase();
        Main()->CloseDatabase(false);
        QCOMPARE(openTables(), 0);
        QVERIFY(Main()->OpenDatabase(true, folder));
        // Opening the database alone leaves the tables closed; they open with the passport after
        // it.
        QCOMPARE(openTables(), 0);
        QVERIFY(OpenPassport(bridge));
        QCOMPARE(openTables(), 8);
    }
};

int main(int argc, char **argv)
{
    // Asked before an application object exists, as the two roles need different ones: the other
    // copy runs without windows and gets by with QCoreApplication.
    const QString otherCopy = qEnvironmentVariable("VELMAROD_TEST_OTHER_COPY");
    if (!otherCopy.isEmpty()) {
        QCoreApplication app(argc, argv);
        try {
            return RunOtherCopy(otherCopy, qEnvironmentVariable("VELMAROD_TEST_OTHER_FILE"));
        } catch (const std::exception &e) {
            // OtherCopyWrites() reads this stream when the code is not 0 and passes the text on as
            // a warning.
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    QApplication app(argc, argv);
    TestBridgeForm test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_bridge_form.moc"
