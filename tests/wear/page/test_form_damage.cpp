// The wear page in the program started on a copy of the demonstration database, over a small wear
// fixture of its own: the tree, the grids, the input list's rules, the structure lock between two
// program copies and a recalculation that fails half way.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "passport/navigator/module_tree.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/ui/modal.h"
#include "program_doubles.h"
#include "test_support.h"
#include "wear/page/form_damage.h"
#include "wear/page/wear_services.h"
#include "wear_page_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

// The fixture gives wear rows to bridge 1 alone. Bridge 2 gets a wear value and an action number
// in its state record but no wear rows, so a test can see whether the page clears what the state
// still holds.
constexpr qint32 Bridge = 1;
constexpr qint32 EmptyBridge = 2;

// InputMethod is a bit set over the DI_No codes 1, 2 and 4: 3 allows the table and manual input, 6
// allows manual input and nested elements, and 187 and 188 allow one method each. Element 100 has
// norm levels with L and To while 110 has the levels U1 to U3 alone, which puts it on another norm
// level. Several tests rest on these differences, so changing a row here can empty a test of its
// meaning.
const char *const SystemFixture = R"sql(
DELETE FROM "$DmgElem";
DELETE FROM "$DmgNorm";
DELETE FROM "$DmgForm";
DELETE FROM "$DmgInp";
INSERT INTO "$DmgInp" (DI_No, DI_Name) VALUES (1, 'По таблице классификации'), (2, 'Ручной ввод'),
    (4, 'По вложенным элементам');
INSERT INTO "$DmgForm" (DF_No, DF_Name) VALUES (1, 'Extent');
INSERT INTO "$DmgElem" (ID, Owner, InputMethod, Name, DmgFile, DmgForm, Recommendation, DmgClass, DmgFactor) VALUES
    (1, NULL, 4, 'Сооружение в целом', NULL, NULL, NULL, 2, NULL),
    (2, 1, 4, 'Мостовое полотно', NULL, NULL, NULL, 2, NULL),
    (100, 2, 3, 'Покрытие', 'D100', 1, NULL, 1, NULL),
    (101, 100, 1, 'Асфальтобетонное', 'D101', 1, NULL, 1, NULL),
    (105, 2, 2, 'Водоотвод', NULL, NULL, NULL, 10, NULL),
    (110, 2, 3, 'Гидроизоляция', 'D110', 1, NULL, 1, NULL),
    (180, 1, 4, 'Пролетные строения', NULL, NULL, NULL, 180, NULL),
    (185, 180, 6, 'Пролетное строение', NULL, NULL, NULL, 2, NULL),
    (186, 185, 6, 'Балочное', NULL, NULL, NULL, NULL, NULL),
    (187, 185, 1, 'Плитное', 'D187', 1, NULL, NULL, NULL),
    (188, 185, 4, 'Рамное', NULL, NULL, NULL, 2, NULL),
    (4000, 1, 6, 'Опоры', NULL, NULL, NULL, 4000, NULL),
    (4001, 4000, 6, 'Опора', NULL, NULL, NULL, 2, NULL);
INSERT INTO "$DmgNorm" (Elem, WayCategory, U1, U2, U3, L, "To") VALUES
    (100, NULL, 10, 40, 70, 0.01, 5),
    (110, NULL, 10, 40, 70, NULL, NULL);
)sql";

// Bridge 1: the deck with three elements, two spans and two supports, entered out of their order.
const char *const WorkingFixture = R"sql(
DELETE FROM DmgData;
DELETE FROM DmgParam;
DELETE FROM DmgLock;
DELETE FROM DmgExtra WHERE DE_Bridge <> -1;
UPDATE Common SET Cm_WayCategory = 3, Cm_BuildingYear = 1980, Cm_InspectionDate = '2020-06-01'
    WHERE Cm_Bridge = 1;
UPDATE State SET St_Damage = 12.5, St_ActionNo = 3 WHERE St_Bridge IN (1, 2);
INSERT INTO DmgData (DD_Bridge, DD_BldSup, DD_Element, DD_SubElement, DD_StartYear, DD_InputYear, DD_InputMethod,
    DD_InputDamage, DD_Factor, DD_ChangeOfDamage) VALUES
    (1, -1, 1, 0, NULL, NULL, 4, NULL, NULL, -1),
    (1, -1, 2, 0, NULL, NULL, 4, NULL, 0.5, -1),
    (1, -1, 100, 0, 1980, 2020, 1, 30, 0.5, 1),
    (1, -1, 105, 0, NULL, 2020, 2, 20, 0.3, 2),
    (1, -1, 110, 0, 1990, 2020, 2, 25, 0.2, 1),
    (1, -1, 180, 0, NULL, NULL, 4, NULL, 0.3, -1),
    (1, 2, 185, 186, NULL, 2019, 2, 10, 0.5, 2),
    (1, 1, 185, 186, NULL, 2018, 2, 15, 0.5, 2),
    (1, -1, 4000, 0, NULL, NULL, 4, NULL, 0.2, -1),
    (1, 2, 4001, 0, NULL, 2019, 2, 8, 0.5, 2),
    (1, 1, 4001, 0, NULL, 2019, 2, 6, 0.5, 2);
INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) VALUES
    (1, 2, 185, 1, 18), (1, 1, 185, 1, 12), (1, 2, 4001, 1, 1.5), (1, 1, 4001, 1, 1.0);
)sql";

void RunScript(const QString &alias, const QString &file, const QString &folder, const char *script)
{
    // The script runs over a connection of its own under its own alias, closed again at the end,
    // so the program later opens the file itself and finds the rows already there. The script text
    // is decoded as UTF-8 because the element names are Cyrillic.
    TDatabase db(alias, file);
    db.Open(folder);
    db.ExecScript(QString::fromUtf8(script));
    db.Close();
}

// The other program copy of the lock test: holds the bridge's lock row in edit until killed.
int RunLockHolder(const QString &folder)
{
    TDatabase db(QStringLiteral("Other"), QStringLiteral("velmarod.sqlite"));
    db.Open(folder);
    // The row may already be there, and a plain INSERT might then fail on it. With OR IGNORE the
    // table has a row for the bridge in both cases, and an edit needs a row to stand on.
    db.ExecSQL(QStringLiteral("INSERT OR IGNORE INTO DmgLock (Bridge) VALUES (?)"), {Bridge});
    TTable lock;
    lock.SetDatabaseName(QStringLiteral("Other"));
    lock.SetTableName(QStringLiteral("DmgLock"));
    lock.Open();
    // Leaving here prints nothing, so the waiting test reads no "locked" line and fails at that
    // check instead of going on without a lock.
    if (!lock.Locate(QStringLiteral("Bridge"), Bridge))
        return 2;
    // The edit is neither posted nor cancelled in this function. The lock lasts as long as the
    // process stays in the read below.
    lock.Edit();
    // The test waits for this line before it tries its own edit, so it must come after the edit
    // has begun. std::endl flushes the stream, and without that the text could stay in the buffer
    // of the pipe while both processes wait.
    std::cout << "locked" << std::endl;
    std::string line;
    // This blocks because the test writes nothing and leaves the input open. If the input were
    // closed, the read would return and the process would end with 0, giving up the lock early.
    std::getline(std::cin, line);
    return 0;
}

// A classification dialog that only reads its file.
class TFileOnlyDialog : public IDmgDialog
{
public:
    // The existence check stands in for reading the file. The short text thrown here is not what
    // the user should see: missingDmgFile expects the page to turn the FileMissing kind into a
    // message of its own with the full path.
    void SetDmgFileName(const QString &path) override
    {
        if (!QFileInfo::exists(path))
            throw EDmgFileError(TDmgFileErrorKind::FileMissing, QStringLiteral("Файл не найден"));
    }
    QDialog *Dialog() override { return &m_dialog; }
    double GetDamage(int) override { return 0; }

private:
    // The dialog lives inside this object, so the pointer that Dialog() returns is good only as
    // long as the object itself.
    QDialog m_dialog;
};

// The characteristic dialog that picks the code given.
class TChooseServices : public IWearServices
{
public:
    // This value is handed back as the chosen characteristic. A test sets it to an element code of
    // the system fixture before it runs the tool: 187, 101 or 188.
    qint16 Code = 0;
    bool ChooseCharacteristic(TFormDamage *, qint16, qint16, qint16 &chosen) override
    {
        // The choice goes back through the reference parameter, and the returned true says that
        // the user picked something.
        chosen = Code;
        return true;
    }
};

// The characteristic dialog that picks the code given, and the nested elements made or not, counted.
class TNestedServices : public TChooseServices
{
public:
    // This is the answer the page gets. Even when it is true, no nested rows are written, so a
    // test sees what the page does with the answer and not the nested elements themselves.
    bool Made = false;
    // Counted so that a test can tell one request for the nested elements from none or from a
    // repeated one.
    int Calls = 0;
    bool CreateNestedElements(TFormDamage *, qint16) override
    {
        ++Calls;
        return Made;
    }
};

} // namespace

// Drives the wear page as a user would and checks the result in the database. Qt Test calls init
// before each test function and each of its data rows, so every case starts with newly filled
// databases and a newly started program, and cleanup ends it. A typical test opens the page with
// OpenWear, picks a node with Select, edits TblDmgData and then posts, cancels or runs a field
// tool. A TAnswerer made before these steps records the messages as text, caption and a number
// joined by "|". WearRows before and after shows whether anything was stored.
class TestFormDamage : public TWearPageFixture
{
    Q_OBJECT
    static bool Select(qint16 element, qint16 bldSup = -1)
    {
        // The part is -1 for elements of the structure as a whole, and otherwise the number of a
        // span or support. Elements 185 and 4001 stand in the tree once per part, so the code
        // alone does not name one node.
        QTreeWidgetItem *node = FindNode(element, bldSup);
        if (!node)
            return false;
        // Selecting the node is what moves the page to the element. The check after it asks the
        // page rather than the tree, so a selection the page did not follow counts as a failure.
        Form()->TreeDmgElements->setCurrentItem(node);
        return Form()->GetSelectedElement() == element;
    }
    // Reads from the current row of the table, so it gives the fields of the selected element.
    // Call it after Select.
    static TField *Field(const char *name) { return Form()->TblDmgData->FieldByName(QLatin1String(name)); }
    // The user's post of the row: the message of a refusal, empty when it was posted.
    static QString UserPost()
    {
        try {
            Form()->DBInpElementDamage->PostData();
        } catch (const EAbort &) {
            // A silent abort comes back as a fixed word, apart from errors with a text of their
            // own. It stands for a refusal the user was already told about or chose, as when the
            // answer to a question was No.
            return QStringLiteral("abort");
        } catch (const std::exception &e) {
            return ExceptionMessage(e);
        }
        return {};
    }
    static QStringList Texts(const TAnswerer &answerer)
    {
        // Keeps the part before the first bar, in the order of asking. Callers take value(0),
        // which is an empty string when nothing was asked, so a missing question fails the
        // comparison instead of reading past the end of the list.
        QStringList texts;
        for (const QString &asked : answerer.Asked)
            texts << asked.section(u'|', 0, 0);
        return texts;
    }
    static QList<QVariantList> WearRows()
    {
        // All columns are read, the calculated ones included, and the order is set by the key
        // columns, so two results can be compared whole. Take the first one after the page has
        // loaded, unless the load itself is under test, because loading stores calculated wear.
        return Db()->SelectRows(QStringLiteral("SELECT * FROM DmgData ORDER BY DD_Bridge, DD_BldSup, DD_Element"));
    }

private Q_SLOTS:
    // Qt Test runs this once, before the first init, so the object forms are registered before the
    // program is first started.
    void initTestCase() { RegisterVelmarodObjectForms(); }
    void init()
    {
        // The order of the steps matters: the home with its database copies comes first, then the
        // fixture rows, then the program. Rows written after the start could be missed by what the
        // program reads when it opens.
        QVERIFY(MakeHome());
        RunScript(QStringLiteral("FixtureSystem"), QStringLiteral("system.sqlite"),
                  m_home->filePath(QStringLiteral("SystemDB")), SystemFixture);
        // The spans and supports in this script are entered with number 2 before number 1, and the
        // latest input year is 2020. Road category 3, the stored wear 12.5 and the action number 3
        // are known starting values that later checks compare against.
        RunScript(QStringLiteral("FixtureWorking"), QStringLiteral("velmarod.sqlite"), m_demo, WorkingFixture);
        QVERIFY(StartProgram());
    }
    void cleanup()
    {
        // The doubles given to SetWearServices are locals of the test functions and are gone by
        // the time this runs, so the pointer is taken back before the program is stopped. The
        // dialog maker of missingDmgFile is likewise replaced by an empty one, and Qt Test calls
        // this after a failed test too.
        SetWearServices(nullptr);
        RegisterDmgDialogClass(QStringLiteral("TFormDmgExtent"), {});
        StopProgram();
    }

    // The element tree stands under the navigation tree only while the wear tab shows: on the tasks it goes.
    void treeOnlyWithTheWearTab()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        // isHidden tells whether the widget itself was hidden, whatever its parents do. isVisible
        // would also be false when a window or page above it is not shown.
        QVERIFY(!Form()->SplitterTree->isHidden());
        Main()->Tree->setCurrentItem(FindTopNode(Main()->Tree, 3));
        // Choosing the node leaves a change pending. It is applied here at once, so the view is
        // already the tasks when the next line asks for it.
        Main()->ApplyPendingChange();
        QCOMPARE(int(Main()->GetViewKind()), int(lcTasks));
        QVERIFY(Form()->SplitterTree->isHidden());
        QVERIFY(OpenWear(Bridge));
        QVERIFY(!Form()->SplitterTree->isHidden());
    }

    // The page makes its widgets and opens its tables on first need, not at start with the database.
    void pageBuiltOnFirstShow()
    {
        TAnswerer answerer;
        // Searches all widgets of the application by object name, so a widget is found wherever it
        // hangs and even if the form does not yet hold a pointer to it.
        const auto exists = [](const char *name) {
            const QWidgetList widgets = QApplication::allWidgets();
            return std::any_of(widgets.begin(), widgets.end(),
                               [name](const QWidget *w) { return w->objectName() == QLatin1String(name); });
        };
        auto *form = dynamic_cast<TFormDamage *>(TFormBridge::WearPage());
        QVERIFY(form);
        // The working database is already open at this point, which shows that opening it did not
        // build the page.
        QVERIFY(ModuleDatabase()->DbVelmarod());
        QVERIFY(!form->Built());
        for (const char *name : {"TreeDmgElements", "DBGridSubElement", "DBGridBuild", "DBInpElementDamage"})
            QVERIFY2(!exists(name), name);
        QVERIFY(!form->TblDmgElem);
        QVERIFY(!form->TblDmgData);
        // Showing a bridge reads and stores its wear, which needs the page.
        Main()->GotoBridge(Bridge);
        // The steps of opening the page are taken one by one here and not through OpenWear, so
        // that the state between them can be checked.
        TFormBridge *bridgeForm = FormBridge();
        QCOMPARE(Main()->GetViewKind(), lcBridge);
        QVERIFY(bridgeForm->PagesBuilt());
        // The position is looked up from the sheet itself and then compared with the constant, so
        // a sheet inserted at another place in the page control is noticed.
        const int index = bridgeForm->PagesBridge->indexOf(form->WearSheet());
        QCOMPARE(index, TFormBridge::WearPagePosition);
        QVERIFY(bridgeForm->PagesBridge->SetActivePageIndex(index));
        QVERIFY(form->Built());
        for (const char *name : {"TreeDmgElements", "DBGridSubElement", "DBGridBuild", "DBInpElementDamage"})
            QVERIFY2(exists(name), name);
        for (TTable *table : {form->TblDmgElem, form->TblDmgInp, form->TblYesOrNo, form->TblDmgNorm, form->TblDmgData,
                              form->TblDmgExtra, form->TblDmgLock})
            QVERIFY(table->Active());
        QCOMPARE(form->CurrentBridge(), Bridge);
        QCOMPARE(form->StackDamage->currentWidget(), form->PanelDamage);
        QVERIFY(form->SplitterTree->isVisible());
        QVERIFY(Select(180));
        QCOMPARE(form->ShownGrid(), form->DBGridBuild);
        // The two records are the spans 1 and 2 of the fixture.
        QCOMPARE(form->ShownGrid()->DataSource()->DataSet()->RecordCount(), 2);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The wear tables hold rows of every bridge: opening the database reads none of them, and the page
    // reads those of the bridge it shows only.
    void databaseOpenReadsNoWearRows()
    {
        TAnswerer answerer;
        QVERIFY(!Form()->TblDmgParam->Active());
        // The table may be closed, or open without rows. Both mean that nothing was read before a
        // bridge was shown.
        QVERIFY(!Form()->TblDmgExtra->Active() || Form()->TblDmgExtra->RecordCount() == 0);
        QVERIFY(!Form()->TblDmgData->Active() || Form()->TblDmgData->RecordCount() == 0);
        // This row of bridge 2 goes in before the page opens, so reading the table without regard
        // to the bridge would give more rows than the count below.
        Db()->ExecSQL(QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) "
                                     "VALUES (?, 1, 185, 1, 7)"),
                      {EmptyBridge});
        QVERIFY(OpenWear(Bridge));
        // Compared with a count taken from the database and not with the four rows of the fixture,
        // because the page keeps values of its own in this table, such as the calculation year.
        QCOMPARE(Form()->TblDmgExtra->RecordCount(),
                 Value(QStringLiteral("SELECT COUNT(*) FROM DmgExtra WHERE DE_Bridge = ?"), {Bridge}).toInt());
        // Span 2 holds 18 and span 1 holds 12, so a mix-up of the parts would show as well.
        QCOMPARE(Form()->ReadExtraValue(Bridge, 2, 185, 1), 18.0);
        // Another bridge's value is read from its own rows.
        QCOMPARE(Form()->ReadExtraValue(EmptyBridge, 1, 185, 1), 7.0);
        QVERIFY(!Form()->TblDmgParam->Active());
    }

    // A bridge without wear rows: the page says so, the tree hides, the wear of the state is cleared and
    // only the create command is on.
    void noWearRows()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(EmptyBridge));
        QCOMPARE(Form()->StackDamage->currentWidget(), Form()->LabelNoData);
        QCOMPARE(Form()->LabelNoData->text(), QStringLiteral("Н е т   д а н н ы х   о б   и з н о с е"));
        QVERIFY(!Form()->SplitterTree->isVisible());
        // The fixture put 12.5 and 3 into this state record, so the null here and the -1 below
        // were written while the page was opened.
        QVERIFY(Value(QStringLiteral("SELECT St_Damage FROM State WHERE St_Bridge = ?"), {EmptyBridge}).isNull());
        QCOMPARE(Value(QStringLiteral("SELECT St_ActionNo FROM State WHERE St_Bridge = ?"), {EmptyBridge}).toInt(), -1);
        QVERIFY(Form()->ActCreate->isEnabled());
        QVERIFY(!Form()->ActDelete->isEnabled());
        QVERIFY(!Form()->ActExtraData->isEnabled());
        QVERIFY(!Form()->ActPrevElement->isEnabled());
        QVERIFY(!Form()->ActNextElement->isEnabled());
        // The creation asks for the element set; cancelled, it makes nothing.
        SetModalRunner([](QDialog *dialog) {
            // The runner takes the place of the modal loop: it closes the dialog as a user's
            // Cancel would and returns the result. Without it the creation would wait for someone
            // to close the dialog.
            dialog->reject();
            return dialog->result();
        });
        Form()->ActCreate->trigger();
        // The second part of a recorded message is its caption. The loop allows other messages but
        // none under this caption.
        for (const QString &asked : std::as_const(answerer.Asked))
            QVERIFY(asked.section(u'|', 1, 1) != QStringLiteral("Требуется доработка"));
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM DmgData WHERE DD_Bridge = ?"), {EmptyBridge}).toInt(), 0);
        // A cancelled creation must not leave the structure locked, as that would keep other
        // program copies from editing it.
        QVERIFY(!Form()->StructureLocked());
    }

    // The spans and supports stand in the tree and their grids by number, whatever the rows' order.
    void partsOrderedByNumber_data()
    {
        // Each row names the group node and the code of the parts below it, so both kinds of part
        // go through the same checks. For the spans these are 180 and 185.
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("element");
        QTest::newRow("spans") << 180 << 185;
        QTest::newRow("supports") << 4000 << 4001;
    }
    void partsOrderedByNumber()
    {
        QFETCH(int, group);
        QFETCH(int, element);
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QCOMPARE(Form()->StackDamage->currentWidget(), Form()->PanelDamage);
        QTreeWidgetItem *node = FindNode(qint16(group), -1);
        QVERIFY(node);
        QList<int> parts;
        for (int i = 0; i < node->childCount(); ++i) {
            // Each tree node carries its calculation object, and the element code and part number
            // are read from that object and not from the node's caption.
            auto *child = qobject_cast<TDamage_Any *>(NodeObject(node->child(i)));
            QCOMPARE(int(child->Element()), element);
            parts << child->BldSup();
        }
        // The fixture enters part 2 before part 1, so a tree filled in the order of entry would
        // give 2, 1 here.
        QCOMPARE(parts, QList<int>({1, 2}));
        QVERIFY(Select(qint16(group)));
        TDataSet *grid = Form()->ShownGrid()->DataSource()->DataSet();
        // The two grids name their number column differently: BldNo for spans and SupNo for
        // supports.
        const QString key = group == 180 ? QStringLiteral("BldNo") : QStringLiteral("SupNo");
        QCOMPARE(grid->RowValue(0, grid->FieldByName(key)).toInt(), 1);
        QCOMPARE(grid->RowValue(1, grid->FieldByName(key)).toInt(), 2);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The supports group lists its supports only when its wear comes from them.
    void supportsGrid_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("grid");
        QTest::newRow("from the supports") << 4 << true;
        QTest::newRow("manual") << 2 << false;
    }
    void supportsGrid()
    {
        QFETCH(int, method);
        QFETCH(bool, grid);
        TAnswerer answerer;
        // The other columns follow the method, as in the fixture: method 4 has no entered wear or
        // year and -1 as its change, while method 2 gets a wear of 5, the year 2020 and 2. The
        // update comes before OpenWear so that the page loads this state.
        Db()->ExecSQL(QStringLiteral("UPDATE DmgData SET DD_InputMethod = ?, DD_InputDamage = ?, DD_InputYear = ?, "
                                     "DD_ChangeOfDamage = ? WHERE DD_Bridge = ? AND DD_Element = 4000"),
                      {method, method == 4 ? QVariant() : QVariant(5.0), method == 4 ? QVariant() : QVariant(2020),
                       method == 4 ? -1 : 2, Bridge});
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(4000));
        QCOMPARE(Form()->ShownGrid() == Form()->DBGridSup, grid);
        // The check before this one would also pass in the manual case if some other grid were
        // shown. Here the manual row must show no grid at all.
        QCOMPARE(Form()->ShownGrid() != nullptr, grid);
        QCOMPARE(!Form()->PanelGrids->isHidden(), grid);
    }

    // A later input year of one element becomes the calculation year of the structure and the whole tree is
    // computed again for it.
    void laterInputYearRecalculates()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        // The calculation year is kept as an extra value of the root element: element 1, part -1,
        // value number 1.
        const QString calcYear =
            QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = ? AND DE_BldSup = -1 AND DE_Element = 1 "
                           "AND DE_ValueNo = 1");
        // 2020 is the latest input year among the fixture's rows of the bridge.
        QCOMPARE(Form()->CalcYear(), 2020);
        const QString rootWear = QStringLiteral(
            "SELECT DD_CalcDamage FROM DmgData WHERE DD_Bridge = ? AND DD_BldSup = -1 AND DD_Element = ?");
        // The query takes the element as its second parameter, so the same text reads the deck,
        // element 2, here and the root, element 1, further down.
        const double deckBefore = Value(rootWear, {Bridge, 2}).toDouble();
        const QString stateWear = QStringLiteral("SELECT St_Damage FROM State WHERE St_Bridge = ?");
        const QVariant stateBefore = Value(stateWear, {Bridge});
        // Opening the page has already calculated and stored the wear. Without a stored value
        // here, the later check for a change would say little.
        QVERIFY(!stateBefore.isNull());
        QVERIFY(Select(100));
        Form()->TblDmgData->Edit();
        Field("DD_InputYear")->SetAsInteger(2024);
        // The row is still in edit: the page already counts the year just typed, before it is
        // posted. The stored year is checked separately after the post.
        QCOMPARE(Form()->CalcYear(), 2024);
        QCOMPARE(UserPost(), QString());
        QCOMPARE(Value(calcYear, {Bridge}).toInt(), 2024);
        // Element 100 under the deck is now calculated to 2024 instead of 2020, so the deck's
        // combined wear has to move too.
        QVERIFY(Value(rootWear, {Bridge, 2}).toDouble() != deckBefore);
        QVERIFY(!Value(rootWear, {Bridge, 1}).isNull());
        QVERIFY(Value(stateWear, {Bridge}) != stateBefore);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // After the user's post recalculates the tree, the row's calculated lines show the element again.
    void postShowsCalculatedLines_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("year");
        // The two rows take different ways through the post. 2024 is later than the calculation
        // year 2020 and moves it, while the start year 1985 leaves it alone and changes the result
        // of this element.
        QTest::newRow("later input year") << QStringLiteral("DD_InputYear") << 2024;
        QTest::newRow("other start year") << QStringLiteral("DD_StartYear") << 1985;
    }
    void postShowsCalculatedLines()
    {
        QFETCH(QString, field);
        QFETCH(int, year);
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(100));
        Form()->TblDmgData->Edit();
        Form()->TblDmgData->FieldByName(field)->SetAsInteger(year);
        QCOMPARE(UserPost(), QString());
        QVERIFY(!Form()->TblDmgData->Editing());
        const TDamageCalculator *node = Form()->GetSelectedNode();
        // Keeps the comparisons from passing merely because both sides are empty, which is what a
        // recalculation that lost the lines could give.
        QVERIFY(!node->GetActualSummaryText().isEmpty());
        QCOMPARE(Field("Actual_Damage")->AsString(), node->GetActualSummaryText());
        QCOMPARE(Field("Norm_Damage")->AsString(), node->GetNormSummaryText());
        QCOMPARE(Field("Look_Element")->AsString(), QStringLiteral("Покрытие"));
    }

    // Rows deleted elsewhere take their nodes with them at the next refresh; the main parts stay.
    void refreshDropsVanishedNodes()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(FindNode(185, 2));
        // The statement goes straight to the database, so the page learns of it only by the
        // refresh. The spans lose their rows while the supports group loses its own row but keeps
        // its supports.
        Db()->ExecSQL(QStringLiteral("DELETE FROM DmgData WHERE DD_Bridge = ? AND DD_Element IN (185, 4000)"),
                      {Bridge});
        Form()->RefreshDamage(true);
        QVERIFY(!FindNode(185, 2));
        QVERIFY(!FindNode(185, 1));
        // Node 180 has no spans left and node 4000 has no row of its own, yet both remain as main
        // parts of the structure.
        QVERIFY(FindNode(180, -1));
        QVERIFY(FindNode(4000, -1));
        QVERIFY(FindNode(4001, 1));
        QVERIFY(!Form()->StructureLocked());
    }

    // A refresh after another copy moved the calculation year stores the wear of the new year, as a fresh
    // load of the bridge would.
    void refreshTakesNewCalcYear()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QCOMPARE(Form()->CalcYear(), 2020);
        // The year changes in the database behind the page, so the page still holds 2020 until the
        // refresh reads the rows again.
        Db()->ExecSQL(QStringLiteral("UPDATE DmgData SET DD_InputYear = 2024 WHERE DD_Bridge = ? AND DD_Element = 100"),
                      {Bridge});
        Form()->RefreshDamage(true);
        QCOMPARE(Form()->CalcYear(), 2024);
        const QList<QVariantList> refreshed = WearRows();
        // The bridge is dropped first so that setting the same number again loads it from the
        // start. If the refresh had left any wear of the old year stored, this load would change
        // rows and the comparison would fail.
        Form()->ResetBridge();
        Form()->SetBridge(Bridge);
        QCOMPARE(WearRows(), refreshed);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The selected node whose rows went elsewhere leaves the tree at the refresh; the page goes on.
    void refreshDropsSelectedNode()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(185, 2));
        Db()->ExecSQL(QStringLiteral("DELETE FROM DmgData WHERE DD_Bridge = ? AND DD_BldSup = 2 AND DD_Element = 185"),
                      {Bridge});
        Form()->RefreshDamage(true);
        QVERIFY(!FindNode(185, 2));
        // With the selected node gone, the page must still have a node to show, because its fields
        // and grids follow the selection.
        QVERIFY(Form()->GetSelectedNode());
        QVERIFY(Select(185, 1));
        QVERIFY(!Form()->StructureLocked());
    }

    // Cancelling a method change away from the nested elements shows their list again.
    void cancelRestoresNestedList_data()
    {
        QTest::addColumn<int>("element");
        QTest::addColumn<QString>("grid");
        QTest::newRow("deck") << 2 << QStringLiteral("DBGridSubElement");
        QTest::newRow("supports") << 4000 << QStringLiteral("DBGridSup");
    }
    void cancelRestoresNestedList()
    {
        QFETCH(int, element);
        QFETCH(QString, grid);
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(qint16(element)));
        QVERIFY(Form()->ShownGrid());
        QCOMPARE(Form()->ShownGrid()->objectName(), grid);
        QTreeWidgetItem *node = FindNode(qint16(element), -1);
        // The node is opened on purpose so that the end of the test can check that the cancel
        // gives back its open state as well as its list.
        node->setExpanded(true);
        Form()->TblDmgData->Edit();
        Field("DD_InputMethod")->SetAsInteger(2);
        // The list goes as soon as the field changes, before any post, so the cancel has something
        // to bring back.
        QVERIFY(!Form()->ShownGrid());
        Form()->TblDmgData->Cancel();
        QCOMPARE(Field("DD_InputMethod")->AsInteger(), 4);
        QVERIFY(Form()->ShownGrid());
        QCOMPARE(Form()->ShownGrid()->objectName(), grid);
        QVERIFY(!Form()->PanelGrids->isHidden());
        // A node without its indicator offers the user nothing to click on to open it, even if its
        // children are still there.
        QVERIFY(node->childIndicatorPolicy() != QTreeWidgetItem::DontShowIndicator);
        QVERIFY(node->isExpanded());
        QVERIFY(!Form()->StructureLocked());
    }

    // A loop over other bridges gives the shown bridge back with its own calculation year and road class.
    void bridgeLoopRestoresBridge()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QCOMPARE(Form()->CalcYear(), 2020);
        // Road category 3 of the fixture falls into class 2.
        QCOMPARE(Form()->RoadCategoryClass(), 2);
        Form()->BeginBridgeLoop();
        Form()->PrepareBridge(EmptyBridge, 1);
        // All wear rows of bridge 2 were deleted by the fixture, so there is no input year to take
        // a calculation year from, and -1 stands for none.
        QCOMPARE(Form()->CalcYear(), -1);
        QCOMPARE(Form()->RoadCategoryClass(), 1);
        // Ending the loop returns the kind of view that was shown before it, here the bridge.
        QCOMPARE(int(Form()->EndBridgeLoop()), int(lcBridge));
        QCOMPARE(Form()->CurrentBridge(), Bridge);
        QCOMPARE(Form()->CalcYear(), 2020);
        QCOMPARE(Form()->RoadCategoryClass(), 2);
    }

    // A refresh gives up a method change away from the nested elements: their list shows again.
    void refreshDropsPendingMethodChange()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(2));
        Form()->TblDmgData->Edit();
        Field("DD_InputMethod")->SetAsInteger(2);
        QVERIFY(!Form()->ShownGrid());
        // The row is still in edit with its unposted method when the refresh starts, so the
        // refresh has to end the edit before it reads the rows again.
        Form()->RefreshDamage(true);
        QVERIFY(!Form()->TblDmgData->Editing());
        // 4 is the stored method of the deck. The typed 2 is gone.
        QCOMPARE(Field("DD_InputMethod")->AsInteger(), 4);
        QCOMPARE(Form()->ShownGrid(), Form()->DBGridSubElement);
        QVERIFY(!Form()->PanelGrids->isHidden());
        // A new change and its cancel go as the first one would.
        Form()->TblDmgData->Edit();
        Field("DD_InputMethod")->SetAsInteger(2);
        Form()->TblDmgData->Cancel();
        QCOMPARE(Form()->ShownGrid(), Form()->DBGridSubElement);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QVERIFY(!Form()->StructureLocked());
    }

    // A read-only run shows the wear it computes and stores none of it.
    void readOnlyStoresNothing()
    {
        TAnswerer answerer;
        // The setting is made and applied before the page opens, because it is opening a bridge
        // that calculates and stores its wear.
        GetConfig()->SetReadOnly(true);
        Main()->ApplySettings();
        const QList<QVariantList> before = WearRows();
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Form()->ReadOnly());
        // Shows that the wear was really calculated. Without this, unchanged rows could just as
        // well mean that nothing was done.
        QVERIFY(!Form()->GetSelectedNode()->GetActualSummaryText().isEmpty());
        QCOMPARE(WearRows(), before);
        // 12.5 is the value from the fixture, which a normal opening of the page would replace.
        QCOMPARE(Value(QStringLiteral("SELECT St_Damage FROM State WHERE St_Bridge = ?"), {Bridge}).toDouble(), 12.5);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // A lock row another copy left behind is no lock.
    void leftoverLockRowIsNoLock()
    {
        TAnswerer answerer;
        // The row is there but no program holds it in edit. It is the edit that makes the lock and
        // not the presence of the row.
        Db()->ExecSQL(QStringLiteral("INSERT INTO DmgLock (Bridge) VALUES (?)"), {Bridge});
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(100));
        Form()->TblDmgData->Edit();
        QVERIFY(Form()->StructureLocked());
        Form()->TblDmgData->Cancel();
        QVERIFY(!Form()->StructureLocked());
        // Giving up the lock also removes the row, the leftover one included, so the table does
        // not fill with old rows.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM DmgLock WHERE Bridge = ?"), {Bridge}).toInt(), 0);
    }

    // A road category outside 1 to 5 is told once the wear is loaded.
    void badRoadCategory_data()
    {
        QTest::addColumn<QVariant>("category");
        QTest::addColumn<bool>("told");
        QTest::newRow("none") << QVariant() << true;
        QTest::newRow("six") << QVariant(6) << true;
        QTest::newRow("three") << QVariant(3) << false;
    }
    void badRoadCategory()
    {
        QFETCH(QVariant, category);
        QFETCH(bool, told);
        TAnswerer answerer;
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET Cm_WayCategory = ? WHERE Cm_Bridge = ?"), {category, Bridge});
        QVERIFY(OpenWear(Bridge));
        // The expected text has the recorded form: message, caption and a number, joined by bars.
        const QString message = QStringLiteral("Необходимо в форме \"Общие сведения\" ввести правильную категорию "
                                               "дороги.|Неверная категория дороги|40");
        // This works both ways: categories outside the range must bring the message, and category
        // 3 must not.
        QCOMPARE(answerer.Asked.contains(message), told);
        // A class of -1 stands for no usable category, and 3 gives class 2.
        QCOMPARE(Form()->RoadCategoryClass(), told ? -1 : 2);
    }

    // A changed input method asks before the entered wear is given up; only Yes posts, and the wear goes.
    void methodSwitchAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(IDYES);
        QTest::newRow("no") << int(IDNO);
    }
    void methodSwitchAsks()
    {
        QFETCH(int, answer);
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(100));
        Form()->TblDmgData->Edit();
        Field("DD_InputMethod")->SetAsInteger(2);
        // The answer is set just before the post, after the page has loaded, so it goes to the
        // question of the post.
        answerer.Answers = {answer};
        const QString refused = UserPost();
        QCOMPARE(Texts(answerer).value(0), QStringLiteral("Изменился способ ввода износа элемента.\r\nТекущие данные "
                                                          "об износе будут потеряны.\r\n\r\nСохранить изменения?"));
        // Read from the database and not from the table's row, because after a No that row still
        // holds the unposted method 2.
        const QVariantList row = Db()->SelectRows(QStringLiteral("SELECT DD_InputMethod, DD_InputDamage FROM DmgData "
                                                                 "WHERE DD_Bridge = ? AND DD_BldSup = -1 AND "
                                                                 "DD_Element = 100"),
                                                  {Bridge})
                                     .value(0);
        if (answer == IDYES) {
            QCOMPARE(refused, QString());
            QCOMPARE(row.value(0).toInt(), 2);
            // A null would read as 0 here too. What matters is that the 30 entered by the table is
            // gone.
            QCOMPARE(row.value(1).toDouble(), 0.0);
        } else {
            QCOMPARE(refused, QStringLiteral("abort"));
            // After a No the user is still in the row with the change pending and can go on or
            // cancel it. The database keeps method 1 and a wear of 30.
            QVERIFY(Form()->TblDmgData->Editing());
            QCOMPARE(row.value(0).toInt(), 1);
            QCOMPARE(row.value(1).toDouble(), 30.0);
        }
    }

    // The field tools that refuse say why and change nothing.
    void fieldToolRefusals_data()
    {
        QTest::addColumn<int>("element");
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("caption");
        // The third value is the number of the field tool: 9002 changes the characteristic or
        // type, 9003 the input method and 9004 the wear. The fourth says whether the row is put in
        // edit first, since two of the refusals come from an edit that is already open.
        QTest::newRow("support type") << 4001 << 1 << 9002 << false << QStringLiteral("Изменение типа опоры");
        QTest::newRow("wear while editing") << 100 << -1 << 9004 << true << QStringLiteral("Изменение износа");
        QTest::newRow("second method change")
            << 100 << -1 << 9003 << true << QStringLiteral("Изменение способа ввода износа");
    }
    void fieldToolRefusals()
    {
        QFETCH(int, element);
        QFETCH(int, part);
        QFETCH(int, tool);
        QFETCH(bool, editing);
        QFETCH(QString, caption);
        TAnswerer answerer;
        Db()->ExecSQL(
            QStringLiteral("UPDATE DmgData SET DD_InputMethod = 4, DD_ChangeOfDamage = -1 WHERE DD_Bridge = ? "
                           "AND DD_Element = 4000"),
            {Bridge});
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(qint16(element), qint16(part)));
        // Taken after the page has loaded, because loading stores the calculated wear and would
        // otherwise show up as a change.
        const QList<QVariantList> before = WearRows();
        if (editing) {
            Form()->TblDmgData->Edit();
            // A method change already begun makes the next one wait for the post.
            if (tool == 9003)
                Field("DD_InputMethod")->SetAsInteger(2);
        }
        Form()->ElementFieldTools(Form()->DBInpElementDamage, nullptr, tool);
        // One message and no more: a refusal followed by a second question would fail here.
        QCOMPARE(answerer.Asked.size(), 1);
        QCOMPARE(answerer.Asked.value(0).section(u'|', 1, 1), caption);
        QCOMPARE(WearRows(), before);
    }

    // A characteristic that does not allow the current method switches it to its first allowed one.
    void characteristicSwitchesMethod()
    {
        TAnswerer answerer;
        TChooseServices services;
        // Characteristic 187 allows method 1 alone, while span 1 is stored with 186 and method 2.
        // The old method is not allowed any more, so the first allowed one, 1, must take its
        // place.
        services.Code = 187;
        SetWearServices(&services);
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(185, 1));
        // The tool stores the choice itself. The test therefore reads the database without a
        // UserPost and expects the lock to be gone.
        Form()->ElementFieldTools(Form()->DBInpElementDamage, nullptr, 9002);
        const QVariantList row = Db()->SelectRows(QStringLiteral("SELECT DD_SubElement, DD_InputMethod FROM DmgData "
                                                                 "WHERE DD_Bridge = ? AND DD_BldSup = 1 AND "
                                                                 "DD_Element = 185"),
                                                  {Bridge})
                                     .value(0);
        QCOMPARE(row.value(0).toInt(), 187);
        QCOMPARE(row.value(1).toInt(), 1);
        QVERIFY(!Form()->StructureLocked());
    }

    // A characteristic read from another classification table gives up the parameters of the old one.
    void otherTableDropsParameters_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("subElement");
        QTest::addColumn<int>("left");
        // A Yes stores the code 101 and leaves no parameter or extra rows. A No keeps sub-element
        // 0 and the one row inserted into each table.
        QTest::newRow("yes") << int(IDYES) << 101 << 0;
        QTest::newRow("no") << int(IDNO) << 0 << 1;
    }
    void otherTableDropsParameters()
    {
        QFETCH(int, answer);
        QFETCH(int, subElement);
        QFETCH(int, left);
        TAnswerer answerer;
        answerer.Answers = {answer};
        TChooseServices services;
        // Element 100 uses file D100 and its characteristic 101 uses D101, so the choice moves to
        // another classification table.
        services.Code = 101;
        SetWearServices(&services);
        // One parameter and one extra value are entered for the element before the page opens. The
        // fixture has none for element 100, so without them the Yes case would have nothing to
        // drop.
        Db()->ExecSQL(QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, "
                                     "DP_ParamValue) VALUES (?, -1, 100, '1', 2)"),
                      {Bridge});
        Db()->ExecSQL(QStringLiteral("INSERT INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, DE_ValueNo, DE_Value) "
                                     "VALUES (?, -1, 100, 1, 5)"),
                      {Bridge});
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(100));
        try {
            Form()->ElementFieldTools(Form()->DBInpElementDamage, nullptr, 9002);
        } catch (const EAbort &) {
        }
        QCOMPARE(Texts(answerer).value(0), QStringLiteral("Изменилась используемая классификационная таблица.\r\n"
                                                          "Текущие данные об износе будут потеряны.\r\n\r\n"
                                                          "Сохранить изменения?"));
        QCOMPARE(Value(QStringLiteral("SELECT DD_SubElement FROM DmgData WHERE DD_Bridge = ? AND DD_BldSup = -1 AND "
                                      "DD_Element = 100"),
                       {Bridge})
                     .toInt(),
                 subElement);
        QCOMPARE(
            Value(QStringLiteral("SELECT COUNT(*) FROM DmgParam WHERE DP_Bridge = ? AND DP_Element = 100"), {Bridge})
                .toInt(),
            left);
        QCOMPARE(
            Value(QStringLiteral("SELECT COUNT(*) FROM DmgExtra WHERE DE_Bridge = ? AND DE_Element = 100"), {Bridge})
                .toInt(),
            left);
        QVERIFY(!Form()->StructureLocked());
    }

    // A characteristic whose wear comes only from nested elements takes them when they are made; when they
    // cannot be, nothing changes.
    void characteristicFromNested_data()
    {
        QTest::addColumn<bool>("made");
        QTest::newRow("made") << true;
        QTest::newRow("not made") << false;
    }
    void characteristicFromNested()
    {
        QFETCH(bool, made);
        TAnswerer answerer;
        TNestedServices services;
        // Characteristic 188 allows method 4 alone, so the page cannot take it without the nested
        // elements.
        services.Code = 188;
        services.Made = made;
        SetWearServices(&services);
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(185, 1));
        const QList<QVariantList> before = WearRows();
        Form()->ElementFieldTools(Form()->DBInpElementDamage, nullptr, 9002);
        QCOMPARE(services.Calls, 1);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QVERIFY(!Form()->TblDmgData->Editing());
        QVERIFY(!Form()->StructureLocked());
        const QVariantList row = Db()->SelectRows(QStringLiteral("SELECT DD_SubElement, DD_InputMethod FROM DmgData "
                                                                 "WHERE DD_Bridge = ? AND DD_BldSup = 1 AND "
                                                                 "DD_Element = 185"),
                                                  {Bridge})
                                     .value(0);
        if (made) {
            QCOMPARE(row, QVariantList({188, 4}));
            return;
        }
        // The refusal is checked in three places: the stored rows, the current row of the table
        // and the calculation object of the tree node. If one kept 188 while the others went back,
        // the page would show or later store a mixture.
        QCOMPARE(WearRows(), before);
        QCOMPARE(Field("DD_SubElement")->AsInteger(), 186);
        QCOMPARE(Field("DD_InputMethod")->AsInteger(), 2);
        QCOMPARE(int(Form()->GetSelectedNode()->SubElement()), 186);
    }

    // The years are checked before the user's post; a refusal leaves the row in edit on the year's line.
    void yearMessages_data()
    {
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        // Each case breaks one rule alone. Here 2021 lies within the limits but after the input
        // year 2020. In the next, 1850 is before 2020 but below 1900, and in the last, 2030 is
        // after 1980 but above 2026.
        QTest::newRow("start after input") << QVariant(2021) << QVariant(2020)
                                           << QStringLiteral("Год начала износа не может быть больше года ввода "
                                                             "износа")
                                           << QStringLiteral("DD_StartYear");
        QTest::newRow("start below the limit")
            << QVariant(1850) << QVariant(2020)
            << QStringLiteral("Значение поля \"Год начала износа\" (1850) меньше допустимого (1900).\r\n\r\nДля "
                              "сохранения измените неверное значение или параметры проверки на вкладке \"Износ\" окна "
                              "\"Параметры\".")
            << QStringLiteral("DD_StartYear");
        QTest::newRow("input above the limit")
            << QVariant(1980) << QVariant(2030)
            << QStringLiteral("Значение поля \"Год ввода износа\" (2030) больше допустимого (2026).\r\n\r\nДля "
                              "сохранения измените неверное значение или параметры проверки на вкладке \"Износ\" окна "
                              "\"Параметры\".")
            << QStringLiteral("DD_InputYear");
    }
    void yearMessages()
    {
        QFETCH(QVariant, start);
        QFETCH(QVariant, input);
        QFETCH(QString, message);
        QFETCH(QString, line);
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(100));
        Form()->TblDmgData->Edit();
        Field("DD_StartYear")->SetValue(start);
        Field("DD_InputYear")->SetValue(input);
        // The post ends as a silent abort because the message has already been shown. Its text is
        // therefore looked for in the recorded messages.
        QCOMPARE(UserPost(), QStringLiteral("abort"));
        QCOMPARE(answerer.Asked.value(0), message + QStringLiteral("|Недопустимые исходные данные|10"));
        QVERIFY(Form()->TblDmgData->Editing());
        // The input list must stand on the line of the year at fault, so the user can correct it
        // right away.
        QCOMPARE(Form()->DBInpElementDamage->GetCurrentField(), Field(line.toLatin1().constData()));
    }

    // With the norm levels only, an initial wear clears the run-in period and the reverse.
    void initialWearExcludesRunIn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cleared");
        QTest::newRow("initial wear") << QStringLiteral("DD_Uo") << QStringLiteral("DD_To");
        QTest::newRow("run-in period") << QStringLiteral("DD_To") << QStringLiteral("DD_Uo");
    }
    void initialWearExcludesRunIn()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cleared);
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(110));
        // The norm row of element 110 has U1 to U3 but neither L nor To. The exclusion is tested
        // on this level, so the check guards against a changed fixture.
        QCOMPARE(int(Form()->GetSelectedNode()->NormLevel), 2);
        Form()->TblDmgData->Edit();
        // The order counts. The field to be cleared gets 3 first, and setting the other one to 4
        // must then bring it to 0. In the opposite order the rule would clear the field the test
        // means to keep.
        Form()->TblDmgData->FieldByName(cleared)->SetAsFloat(3);
        Form()->TblDmgData->FieldByName(typed)->SetAsFloat(4);
        QCOMPARE(Form()->TblDmgData->FieldByName(cleared)->AsFloat(), 0.0);
        QCOMPARE(Form()->TblDmgData->FieldByName(typed)->AsFloat(), 4.0);
    }

    // A manual element without wear posts without any question about its years.
    void manualZeroPostsUnchecked()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(105));
        Form()->TblDmgData->Edit();
        Field("DD_InputYear")->Clear();
        // This stores the row by itself, as the next check shows. It must go through although the
        // input year was just cleared, because there is no wear the year could belong to.
        Form()->SetInputDamage(0);
        QVERIFY(!Form()->TblDmgData->Editing());
        // A second edit changes the note alone and goes through the user's post, the way on which
        // the years are checked.
        Form()->TblDmgData->Edit();
        Field("DD_Note")->SetAsString(QStringLiteral("без износа"));
        QCOMPARE(UserPost(), QString());
        // The fixture had a wear of 20 and the year 2020 here. With a wear of 0, the empty year
        // must not bring a message.
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        const QVariantList row = Db()->SelectRows(QStringLiteral("SELECT DD_InputDamage, DD_InputYear, DD_Note FROM "
                                                                 "DmgData WHERE DD_Bridge = ? AND DD_Element = 105"),
                                                  {Bridge})
                                     .value(0);
        QCOMPARE(row.value(0).toDouble(), 0.0);
        QVERIFY(row.value(1).isNull());
        QCOMPARE(row.value(2).toString(), QStringLiteral("без износа"));
    }

    // A classification file that is not there is named by its full path.
    void missingDmgFile()
    {
        TAnswerer answerer;
        // A new temporary folder is empty, so the classification file cannot be found in it by
        // chance.
        QTemporaryDir folder;
        GetConfig()->DamageConfig()->SetFolderDmgFile(folder.path());
        // The class name belongs to the form name Extent, which is form 1 of the fixture and the
        // one element 100 names. With this maker the page works with the file-only dialog, and
        // cleanup takes it off again.
        RegisterDmgDialogClass(QStringLiteral("TFormDmgExtent"),
                               [](TFormDamage *, qint16) { return std::make_unique<TFileOnlyDialog>(); });
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(100));
        QString message;
        try {
            Form()->ElementFieldTools(Form()->DBInpElementDamage, nullptr, 9004);
        } catch (const std::exception &e) {
            message = ExceptionMessage(e);
        }
        // The path is put together from the configured folder, the element's file name D100 and
        // the extension dmg.
        QCOMPARE(message, QStringLiteral("Не найден файл %1 с классификационной таблицей для ввода износа.\r\n\r\n"
                                         "Восстановите удаленный файл, либо введите правильную папку с dmg-файлами на "
                                         "вкладке \"Износ\" окна \"Параметры\".")
                              .arg(QDir(folder.path()).filePath(QStringLiteral("D100.dmg"))));
    }

    // While another copy edits the structure's wear, this one cannot start an edit; killing that copy frees it.
    void secondCopyCannotEdit()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(100));
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is this same test program. The variable makes main act as the lock holder on
        // the same database folder, and it is set in the child's environment only.
        env.insert(QStringLiteral("VELMAROD_TEST_WEAR_LOCK"), m_demo);
        other.setProcessEnvironment(env);
        other.start(QCoreApplication::applicationFilePath(), {});
        // The wait ends when the holder has printed its line, which it does after its edit has
        // begun. Without it this program could start its own edit first and get the lock.
        QVERIFY(other.waitForReadyRead(60000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));
        // Starts with a kind other than the one expected, so an edit that raises nothing fails the
        // comparison below.
        TDbErrorKind kind = TDbErrorKind::Other;
        try {
            Form()->TblDmgData->Edit();
        } catch (const EDatabaseError &e) {
            kind = e.Kind();
        }
        QCOMPARE(kind, TDbErrorKind::RecordLocked);
        QVERIFY(!Form()->TblDmgData->Editing());
        // The process is killed and not asked to end, so it has no chance to give the lock back
        // itself. The lock must go with the process.
        other.kill();
        // The edit below has to wait until the process is really gone, because until then its lock
        // may still be held.
        QVERIFY(other.waitForFinished(60000));
        Form()->TblDmgData->Edit();
        QVERIFY(Form()->StructureLocked());
        Form()->TblDmgData->Cancel();
        QVERIFY(!Form()->StructureLocked());
    }

    // A recalculation with storing that fails half way leaves the wear rows and the state record as they were.
    void failedRecalculationLeavesData()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        // The entered wear of element 105 goes from 20 to 60 behind the page, so the recalculation
        // has new values to store. With unchanged input, unchanged rows would prove nothing.
        Db()->ExecSQL(QStringLiteral("UPDATE DmgData SET DD_InputDamage = 60 WHERE DD_Bridge = ? AND DD_Element = 105"),
                      {Bridge});
        // The trigger refuses each update of the state record. In SQLite, RAISE(ABORT) undoes the
        // failing statement but keeps the earlier ones of the same transaction, so the wear rows
        // go back only if the page rolls its transaction back.
        Db()->ExecScript(QStringLiteral("CREATE TRIGGER StateRefused BEFORE UPDATE ON State BEGIN SELECT "
                                        "RAISE(ABORT, 'refused'); END;"));
        // Taken after the change to 60 and before the refresh, so it holds exactly the state the
        // failed recalculation must leave behind.
        const QList<QVariantList> before = WearRows();
        const QVariantList state =
            Db()->SelectRows(QStringLiteral("SELECT St_Damage, St_ActionNo FROM State WHERE St_Bridge = ?"), {Bridge})
                .value(0);
        bool failed = false;
        try {
            Form()->RefreshDamage(false);
        } catch (const std::exception &) {
            failed = true;
        }
        // The error has to reach the caller. A refresh that swallowed it would leave the user
        // believing the wear was stored.
        QVERIFY(failed);
        QCOMPARE(WearRows(), before);
        QCOMPARE(
            Db()->SelectRows(QStringLiteral("SELECT St_Damage, St_ActionNo FROM State WHERE St_Bridge = ?"), {Bridge})
                .value(0),
            state);
        QVERIFY(!Form()->StructureLocked());
    }

    // The user's change of a year and the recalculation it causes are stored together: when the state record
    // refuses the new wear, the row keeps its old year as well, and nothing is left open.
    void postStoredWithRecalculation()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        QVERIFY(Select(100));
        const QString stateSql = QStringLiteral("SELECT St_Damage, St_ActionNo FROM State WHERE St_Bridge = ?");
        const QVariantList state = Db()->SelectRows(stateSql, {Bridge}).value(0);
        const QList<QVariantList> before = WearRows();
        Db()->ExecScript(QStringLiteral("CREATE TRIGGER StateRefused BEFORE UPDATE ON State BEGIN SELECT "
                                        "RAISE(ABORT, 'refused'); END;"));
        Form()->TblDmgData->Edit();
        Field("DD_StartYear")->SetAsInteger(1985);
        const QString refused = UserPost();
        // The refusal must carry an error text. "abort" would mean that the post was stopped by a
        // check or a question, before anything was written.
        QVERIFY(!refused.isEmpty() && refused != u"abort");
        QCOMPARE(WearRows(), before);
        QCOMPARE(Db()->SelectRows(stateSql, {Bridge}).value(0), state);
        QVERIFY(!Db()->InTransaction());
        // Unlike a year refused by the checks, a failed store ends the edit, and the row shows the
        // stored start year 1980 again.
        QVERIFY(!Form()->TblDmgData->Editing());
        QCOMPARE(Field("DD_StartYear")->AsInteger(), 1980);
        QVERIFY(!Form()->StructureLocked());

        // Once the state record takes writes again, the same change is stored with its new wear.
        Db()->ExecScript(QStringLiteral("DROP TRIGGER StateRefused;"));
        Form()->TblDmgData->Edit();
        Field("DD_StartYear")->SetAsInteger(1985);
        QCOMPARE(UserPost(), QString());
        QVERIFY(!Db()->InTransaction());
        QCOMPARE(Value(QStringLiteral("SELECT DD_StartYear FROM DmgData WHERE DD_Bridge = ? AND DD_BldSup = -1 AND "
                                      "DD_Element = 100"),
                       {Bridge})
                     .toInt(),
                 1985);
        // Shows that the first attempt failed because of the trigger and that the page stayed
        // usable: the same change now gives the state record a new wear.
        QVERIFY(Db()->SelectRows(stateSql, {Bridge}).value(0) != state);
    }

    // The page's tool buttons keep their pictures once the menus' pictures are applied: captions would not fit.
    void toolButtonsShowPictures()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear(Bridge));
        const QList<QToolButton *> buttons = Form()->PanelBrdDmg->findChildren<QToolButton *>();
        // Without this the loop below would pass on an empty list, for example if the buttons had
        // moved to another panel.
        QVERIFY(!buttons.isEmpty());
        for (const QToolButton *button : buttons)
            QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
    }

    // The free routines of the page.
    void captions_data()
    {
        // These last tests call free functions and need no page, but init still fills the
        // databases and starts the program for each of their rows.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << QStringLiteral("Рекомендации") << 2020 << QStringLiteral("Рекомендации (2020)");
        // A year already in the caption is replaced, so 2020 becomes 2024 and the caption does not
        // end up with two years.
        QTest::newRow("replaced") << QStringLiteral("Рекомендации (2020)") << 2024
                                  << QStringLiteral("Рекомендации (2024)");
    }
    void captions()
    {
        QFETCH(QString, caption);
        QFETCH(int, year);
        QFETCH(QString, expected);
        QCOMPARE(CaptionWithYear(caption, year), expected);
        // Adding the mark twice must leave one mark, so a caption can be marked again on each
        // update without growing.
        QCOMPARE(CaptionWithTool(CaptionWithTool(expected, true), true), expected + QStringLiteral("[...]"));
        QCOMPARE(CaptionWithTool(expected + QStringLiteral("[...]"), false), expected);
    }
    void inputMethods_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("first");
        // 3 is 1 + 2, so the filter names both codes, and the first allowed method is the lowest
        // bit set. 6 is 2 + 4 and therefore gives 2.
        QTest::newRow("table and manual") << 3 << QStringLiteral("DI_No = 1 OR DI_No = 2") << 1;
        QTest::newRow("manual and nested") << 6 << QStringLiteral("DI_No = 2 OR DI_No = 4") << 2;
        // No bits give an empty filter and the method 0, which is none of the codes.
        QTest::newRow("none") << 0 << QString() << 0;
    }
    void inputMethods()
    {
        QFETCH(int, bits);
        QFETCH(QString, filter);
        QFETCH(int, first);
        QCOMPARE(InputMethodFilterText(bits), filter);
        QCOMPARE(FirstAllowedInputMethod(bits), first);
    }
    void roadCategoryClass_data()
    {
        QTest::addColumn<QVariant>("category");
        QTest::addColumn<int>("expected");
        // Categories 1 and 2 make class 1, and 3 to 5 make class 2. Values outside that range and
        // null give -1.
        QTest::newRow("1") << QVariant(1) << 1;
        QTest::newRow("2") << QVariant(2) << 1;
        QTest::newRow("3") << QVariant(3) << 2;
        QTest::newRow("5") << QVariant(5) << 2;
        QTest::newRow("0") << QVariant(0) << -1;
        QTest::newRow("null") << QVariant() << -1;
    }
    void roadCategoryClass()
    {
        QFETCH(QVariant, category);
        QFETCH(int, expected);
        QCOMPARE(RoadCategoryClassOf(category), expected);
    }
    void elementFullName()
    {
        // Each code leads to its owner and its name: 1860 stands under 186, 186 under 185 and 185
        // under 180. The owner 180 has no entry, so a climb can also end at an unknown code.
        const QHash<int, std::pair<qint16, QString>> rows = {
            {185, {180, QStringLiteral("Пролетное строение")}},
            {186, {185, QStringLiteral("Балочное")}},
            {1860, {186, QStringLiteral("Разрезное")}},
        };
        const auto row = [&rows](qint16 code) -> std::optional<std::pair<qint16, QString>> {
            // An unknown code gives no row, and value() alone would hide this behind an owner 0
            // and an empty name.
            if (!rows.contains(code))
                return std::nullopt;
            return rows.value(code);
        };
        // The name is built by climbing from 1860 over 186 until 185 is reached, whose own name is
        // left out. The parts are written from the top down, and those after the first begin with
        // a small letter.
        QCOMPARE(ElementFullName(185, 1860, row), QStringLiteral("Балочное, разрезное"));
        // Start and end are the same code, so there is no step to name and the result is empty.
        QCOMPARE(ElementFullName(185, 185, row), QString());
        // Code 1 is not on the way up, so the climb goes on past 185 and ends at 180, which has no
        // row. The name of 185 is therefore included.
        QCOMPARE(ElementFullName(1, 1860, row), QStringLiteral("Пролетное строение, балочное, разрезное"));
    }
};

int main(int argc, char **argv)
{
    // The variable decides which role this process plays. It is checked first because a process
    // may have just one application object, and the lock holder makes a different one.
    const QString lockFolder = qEnvironmentVariable("VELMAROD_TEST_WEAR_LOCK");
    if (!lockFolder.isEmpty()) {
        // The lock holder shows no window, so the application object without a user interface is
        // enough for it.
        QCoreApplication app(argc, argv);
        try {
            return RunLockHolder(lockFolder);
        } catch (const std::exception &e) {
            // An error is written to the error stream, apart from the "locked" line that the test
            // reads from the standard output. Exit code 1 means an error, while 2 from
            // RunLockHolder means the lock row was not found.
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    // Widgets need a QApplication, so it must exist before any test starts the program.
    QApplication app(argc, argv);
    TestFormDamage test;
    // Qt Test returns the number of failed tests, so the exit code is 0 only when nothing failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_form_damage.moc"
