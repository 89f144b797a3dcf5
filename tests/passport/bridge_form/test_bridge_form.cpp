#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/settings/config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/obj_any.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/registry/registry.h"
#include "test_support.h"

#include <QAction>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

class TestBridgeForm : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    std::unique_ptr<TVelmarodRun> m_run;

    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    TFormMain *Main() const { return m_run->Main(); }
    TFormBridge *Form() const { return static_cast<TFormBridge *>(Main()->ObjectForm(TObjectFormKind::Bridge)); }
    // The passport of the bridge shown, on the page.
    bool OpenPassport(qint32 bridge, int page = 0)
    {
        Main()->GotoBridge(bridge);
        if (Main()->GetViewKind() != lcBridge || !Form()->PagesBuilt())
            return false;
        return Form()->PagesBridge->SetActivePageIndex(page);
    }
    static QVariant Value(const QString &sql, const QVariantList &params) { return Db()->SelectValue(sql, params); }
    // A demonstration bridge with exactly one span structure.
    static qint32 OneSpanBridge()
    {
        return Value(QStringLiteral("SELECT Bld_Bridge FROM Building GROUP BY Bld_Bridge HAVING COUNT(*) = 1 "
                                    "ORDER BY Bld_Bridge LIMIT 1"),
                     {})
            .toInt();
    }
    static qint32 AddSpanStructure(qint32 bridge)
    {
        Db()->ExecSQL(QStringLiteral("INSERT INTO Building (Bld_Bridge) VALUES (?)"), {bridge});
        return Value(QStringLiteral("SELECT MAX(Bld_No) FROM Building"), {}).toInt();
    }

private Q_SLOTS:
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void init()
    {
        m_home = new QTemporaryDir;
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
    }
    void cleanup()
    {
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }

    // A bridge keeps one span structure: "Удалить..." needs a second.
    void deleteSpanStructure_data()
    {
        QTest::addColumn<int>("spans");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << true;
    }
    void deleteSpanStructure()
    {
        QFETCH(int, spans);
        QFETCH(bool, enabled);
        TAnswerer answerer;
        const qint32 bridge = OneSpanBridge();
        for (int i = 1; i < spans; ++i)
            AddSpanStructure(bridge);
        QVERIFY(OpenPassport(bridge, bpBuilding));
        auto *remove = Form()->findChild<QAction *>(QStringLiteral("PopForm2Delete"));
        QVERIFY(remove);
        QCOMPARE(remove->isEnabled(), enabled);
        QCOMPARE(Form()->QueryNavBuilding->RecordCount(), spans);
        QCOMPARE(Form()->DBTextRecNoBuilding->text(), QStringLiteral("Тип пролетного строения № 1"));
    }

    // Every page opens on its first line that takes a value, never on a heading.
    void pagesOpenOnAValueLine()
    {
        TAnswerer answerer;
        QVERIFY(OpenPassport(OneSpanBridge()));
        for (int page = 0; page < 8; ++page) {
            TDBInpListBox *editor = Form()->PageEditor(page);
            QVERIFY(editor);
            if (editor->isHidden())
                continue;
            QVERIFY2(editor->CurrentLine() >= 0 && !editor->IsLineDisabled(editor->CurrentLine()),
                     qPrintable(QString::number(page)));
            for (int line = 0; line < editor->CurrentLine(); ++line)
                QVERIFY(editor->IsLineDisabled(line));
        }
        QVERIFY(Form()->PageEditor(bpCommon)->IsLineDisabled(0));
    }

    // Saving all pages with AutoPost off asks; No and Cancel abort with their answer and write nothing, Yes
    // writes the row with its edit date.
    void saveAllPages_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(IDYES);
        QTest::newRow("no") << int(IDNO);
        QTest::newRow("cancel") << int(IDCANCEL);
    }
    void saveAllPages()
    {
        QFETCH(int, answer);
        TAnswerer answerer;
        GetConfig()->SetAutoPost(false);
        const qint32 bridge = OneSpanBridge();
        QVERIFY(OpenPassport(bridge, bpCommon));
        const QString before =
            Value(QStringLiteral("SELECT Cm_Name FROM Common WHERE Cm_Bridge = ?"), {bridge}).toString();
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET EditDate = NULL WHERE Cm_Bridge = ?"), {bridge});
        Form()->RefreshPage(bpCommon);
        TTable *common = Form()->GetFormTable(bpCommon);
        common->Edit();
        common->FieldByName(QStringLiteral("Cm_Name"))->SetAsString(QStringLiteral("Новый мост"));
        QVERIFY(Form()->HasPendingChanges());
        answerer.Answers = {answer};
        int aborted = 0;
        try {
            Form()->CommitChanges();
        } catch (const EAbort &abort) {
            aborted = abort.HelpContext();
        }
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
        common->Edit();
        common->FieldByName(QStringLiteral("Cm_Obstacle"))->SetAsString(QStringLiteral("овраг"));
        QTabBar *tabs = Form()->PagesBridge->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(bpState).center());
        QCOMPARE(Form()->GetPageTag(), int(bpState));
        QCOMPARE(Value(QStringLiteral("SELECT Cm_Obstacle FROM Common WHERE Cm_Bridge = ?"), {bridge}).toString(),
                 QStringLiteral("овраг"));
        QVERIFY(!Form()->HasPendingChanges());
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
        const QString text = editor->LinesSource()->GetLineText(line);
        editor->InsertEditorText(QStringLiteral("600000"), false);
        QVERIFY(!Form()->PagesBridge->SetActivePageIndex(bpTitle));
        QCOMPARE(Form()->GetPageTag(), int(bpState));
        QCOMPARE(editor->CurrentLine(), line);
        QCOMPARE(editor->GetEditorText(), QStringLiteral("600000"));
        QVERIFY2(answerer.Asked.join(u'\n').contains(QStringLiteral("500000")), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(Value(QStringLiteral("SELECT St_InpTrafficDaily FROM State WHERE St_Bridge = ?"), {bridge}), stored);
        // The window closes on a line that can be posted.
        editor->InsertEditorText(text, false);
        Form()->CancelChanges();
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
        Db()->ExecSQL(QStringLiteral("DELETE FROM Building WHERE Bld_No = ?"), {second});
        Form()->RefreshPage(bpBuilding);
        QCOMPARE(Form()->QueryNavBuilding->RecordCount(), 1);
        const qint32 left = Form()->QueryNavBuilding->FieldByName(QStringLiteral("Bld_No"))->AsInteger();
        QCOMPARE(Form()->GetFormTable(bpBuilding)->FieldByName(QStringLiteral("Bld_No"))->AsInteger(), left);
        QVERIFY(!Form()->findChild<QAction *>(QStringLiteral("PopForm2Delete"))->isEnabled());
    }
};

QTEST_MAIN(TestBridgeForm)
#include "test_bridge_form.moc"
