/*
 * Tests the base class of object forms, and the grid, tree and data set helpers around it, against
 * the fake browser. Two small form classes cover the two ways of using the base: one overrides
 * attaching and detaching itself, the other only declares its parts. Tests that need data create
 * the temporary databases before the browser, the form or the query, so that these are destroyed
 * while the databases still exist. A slot whose name ends in _data supplies the rows for the slot
 * of the same name without that ending.
 */
#include "fake_browser.h"
#include "framework/forms/form_any_obj.h"
#include "framework/forms/tree_nodes.h"
#include "framework/settings/config.h"
#include "framework/settings/grids_columns.h"
#include "platform/db/database.h"
#include "platform/grid/db_grid.h"
#include "platform/ui/image_list.h"
#include "test_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A form with one grid and one tool panel, recording the browser's calls.
class TFakeObjForm : public TFormAnyObj
{
public:
    explicit TFakeObjForm(IObjectBrowser *browser)
        : TFormAnyObj(browser)
    {
        // The grid starts as a child of the form and the panel as a child of ContainerForPanels.
        // DetachFromBrowser() has to bring them back to these same parents, which
        // attachOpenCloseDetach checks.
        Grid = new TDBGridEh(this);
        // The tests look the grid up by this name, through findChild() on the browser and through
        // FindGrid() on the registered grids.
        Grid->setObjectName(QStringLiteral("DBGridFake"));
        Panel = new QWidget(ContainerForPanels);
        Panel->setObjectName(QStringLiteral("PanelDBGridFake"));
    }
    void GetBridgesText(int count, QString &text) override { text = QString::number(count); }
    void AttachToBrowser() override
    {
        Log << QStringLiteral("attach");
        MoveToBrowser(Grid, GetRightPanel());
        MoveToBrowser(Panel, GetRightToolsPanel());
    }
    void DetachFromBrowser() override
    {
        Log << QStringLiteral("detach");
        // Without a second argument the grid returns to the form itself; the panel has to name its
        // container.
        MoveFromBrowser(Grid);
        MoveFromBrowser(Panel, ContainerForPanels);
    }
    void DatabaseOpened() override { Log << QStringLiteral("opened"); }
    void DatabaseClosed() override { Log << QStringLiteral("closed"); }
    // Counted from 0, this is the second described field of Bridge, Brd_Name, and it equals the
    // line that handleException expects the dialog to move to.
    int GetNameLineIndex() override { return 1; }

    TDBGridEh *Grid;
    QWidget *Panel;
    QStringList Log;
};

// A form that declares its parts and leaves attaching, detaching and closing to the base.
class TDeclaringForm : public TFormAnyObj
{
public:
    explicit TDeclaringForm(IObjectBrowser *browser)
        : TFormAnyObj(browser)
    {
        Grid = new TDBGridEh(this);
        // The null between the two actions takes no place in the layout: declaredPartsMoveAndClose
        // counts two buttons, the label and the stretch, 4 items in all.
        Panel = NewToolPanel(QStringLiteral("PanelDeclared"), {ActObjectPrevLevel, nullptr, ActObjectNextLevel});
        Label = new QLabel(Panel);
        // The label goes in before the closing stretch, at index 2, although the panel was already
        // complete when it was added.
        AddToToolPanel(Panel, Label);
        Query = new TQuery(this);
        Query->SetDatabaseName(QStringLiteral("Velmarod"));
        Query->SetSQL({QStringLiteral("SELECT Brd_No FROM Bridge")});
        Table = new TTable(this);
        Table->SetDatabaseName(QStringLiteral("Velmarod"));
        Table->SetTableName(QStringLiteral("Bridge"));
        // Only the grid needs declaring as a view. The base also docks and returns the panel made
        // by NewToolPanel(), as declaredPartsMoveAndClose checks.
        DeclareViews({Grid});
        DeclareDataSets({Query, Table});
    }
    void DatabaseOpened() override {}
    // PrintKind() is read at the moment of printing, so the list shows which kind each menu item
    // or command passed on.
    void Print() override { Printed << PrintKind(); }

    TDBGridEh *Grid;
    QWidget *Panel;
    QLabel *Label;
    TQuery *Query;
    TTable *Table;
    QList<int> Printed;
};

// A node object that counts its rebuilds and builds two plain children.
class TCountingObject : public TNodeObject
{
public:
    void RebuildChildren() override
    {
        ++Builds;
        // Clearing first keeps the number of children at two however often the node is rebuilt,
        // and also removes the placeholder of a node that was not built before.
        DeleteChildNodes(Node());
        new QTreeWidgetItem(Node(), QStringList{QStringLiteral("один")});
        new QTreeWidgetItem(Node(), QStringList{QStringLiteral("два")});
    }
    int Builds = 0;
};

// A working database with a bridge table (unique names) and its descriptions.
struct TDatabases
{
    // Must stay the first member. Members are destroyed in reverse order, so both databases go
    // before the directory that holds their files is removed; Windows refuses to delete files that
    // are still open.
    QTemporaryDir Dir;
    TDatabase SystemDb{QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite")};
    TDatabase WorkDb{QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite")};

    TDatabases()
    {
        SystemDb.Open(Dir.path(), true);
        SystemDb.ExecScript(DescriptionTablesDdl());
        // The descriptions must name the same table and fields as the CREATE TABLE statement
        // below.
        SystemDb.ExecScript(QStringLiteral(
            "INSERT INTO \"$TABLES\" VALUES (1, 'Bridge');"
            "INSERT INTO \"$FIELDS\" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID,"
            " Fld_Type, Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue) VALUES"
            " (1, 1, 'Brd_No', '1', 'Номер', 0, 'NUMBER 8', 1, 0, 0, 0),"
            " (1, 2, 'Brd_Name', '2', 'Название', 0, 'ALPHA 40', 1, 0, 0, 0);"));
        WorkDb.Open(Dir.path(), true);
        // Several tests depend on these rows. The highest key, 7, makes 8 the next fresh one, and
        // the gaps between 1, 5 and 7 keep a neighbouring key from being confused with the current
        // key plus or minus one.
        WorkDb.ExecScript(
            QStringLiteral("CREATE TABLE Bridge (Brd_No INTEGER PRIMARY KEY, Brd_Name VARCHAR(40));"
                           "CREATE UNIQUE INDEX BridgeName ON Bridge (Brd_Name);"
                           "INSERT INTO Bridge VALUES (1, 'Вишнёвый'), (5, 'Агатовый'), (7, 'Брусничный');"));
    }
};

} // namespace

// Each slot builds the browser, form, databases or configuration it needs and releases them at its
// end, so the tests do not depend on the order in which they run.
class TestFormAnyObj : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attachOpenCloseDetach()
    {
        TFakeBrowser<> browser;
        // The browser becomes the parent of the form and deletes it on leaving the scope, which is
        // why the form is made with new and not deleted here.
        auto *form = new TFakeObjForm(&browser);
        QCOMPARE(form->parent(), &browser);
        TFormAnyObj *base = form;
        base->AttachToBrowser();
        QCOMPARE(form->Grid->parentWidget(), browser.Right);
        QCOMPARE(form->Panel->parentWidget(), browser.ToolsRight);
        QCOMPARE(browser.findChild<TDBGridEh *>(QStringLiteral("DBGridFake")), form->Grid);
        base->DatabaseOpened();
        base->DatabaseClosed();
        base->DetachFromBrowser();
        QCOMPARE(form->Grid->parentWidget(), form);
        QCOMPARE(form->Panel->parentWidget(), form->ContainerForPanels);
        QCOMPARE(form->Log, QStringList({u"attach"_qs, u"opened"_qs, u"closed"_qs, u"detach"_qs}));
        QCOMPARE(form->GetDatabaseNumber(), 0x1234ABCDu);
    }

    void declaredPartsMoveAndClose()
    {
        // Declared before the browser so that it outlives it: the browser's destructor deletes the
        // form together with its query and tables.
        TDatabases databases;
        TFakeBrowser<> browser;
        auto *form = new TDeclaringForm(&browser);
        QCOMPARE(form->Panel->parentWidget(), form->ContainerForPanels);
        QVERIFY(form->Panel->isHidden());
        // The buttons, then the label, then the stretch.
        auto *layout = static_cast<QHBoxLayout *>(form->Panel->layout());
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->indexOf(form->Label), 2);
        QVERIFY(layout->itemAt(3)->spacerItem());
        TFormAnyObj *base = form;
        base->AttachToBrowser();
        QCOMPARE(form->Grid->parentWidget(), browser.Right);
        QCOMPARE(form->Panel->parentWidget(), browser.ToolsRight);
        // A table made later is declared when made.
        auto *late = new TTable(form);
        late->SetDatabaseName(QStringLiteral("Velmarod"));
        late->SetTableName(QStringLiteral("Bridge"));
        // A second call adds to the earlier declaration instead of replacing it, as all three data
        // sets are found closed below. The null entry is passed over.
        form->DeclareDataSets({late, nullptr});
        // Prepared explicitly because DatabaseClosed() has two things to undo for a query: closing
        // it and releasing the prepared statement. Each is checked on its own.
        form->Query->Prepare();
        // The list type is spelled out because TQuery and TTable pointers differ, so the element
        // type could not be deduced from the braces.
        for (TDataSet *dataSet : std::initializer_list<TDataSet *>{form->Query, form->Table, late})
            dataSet->Open();
        base->DatabaseClosed();
        QVERIFY(!form->Query->Active());
        QVERIFY(!form->Query->Prepared());
        QVERIFY(!form->Table->Active());
        QVERIFY(!late->Active());
        base->DetachFromBrowser();
        QCOMPARE(form->Grid->parentWidget(), form);
        QCOMPARE(form->Panel->parentWidget(), form->ContainerForPanels);
    }

    void standardPopupItems()
    {
        TFakeBrowser<> browser;
        // A local form is possible although the browser is its parent: being declared later, it is
        // destroyed first and removes itself from the browser's children. With the declarations
        // the other way round, the browser would delete an object on the stack.
        TDeclaringForm form(&browser);
        bool edited = false;
        // Two commands are given and the insert command is left out, so one form shows both cases.
        // The delete command has texts but an empty handler, and is not triggered here.
        form.SetRecordCommands({
            .Edit = {QStringLiteral("Правка"), QStringLiteral("Правка записи"),
                     [&edited] {
                         edited = true;
                     }},
            .Delete = {QStringLiteral("Удалить"), QStringLiteral("Удаление записи"), {}},
        });
        QCOMPARE(form.ActObjectEdit->text(), u"Правка"_qs);
        QCOMPARE(form.ActObjectEdit->statusTip(), u"Правка записи"_qs);
        QCOMPARE(form.ActObjectDelete->shortcut(), QKeySequence(Qt::Key_F8));
        // A command not given keeps the base's texts.
        QCOMPARE(form.ActObjectInsert->text(), u"Созд&ать..."_qs);
        QVERIFY(form.ActObjectInsert->shortcut().isEmpty());
        form.ActObjectEdit->trigger();
        QVERIFY(edited);

        // By default the popup begins with the two level actions and a separator, and the given
        // actions follow from index 3. Moving to the next level becomes the default action.
        QMenu *popup = form.NewObjectPopup(QStringLiteral("PopupRecords"), {form.ActObjectEdit, form.ActObjectDelete});
        QCOMPARE(popup->objectName(), u"PopupRecords"_qs);
        QCOMPARE(popup->parent(), &form);
        QList<QAction *> items = popup->actions();
        QCOMPARE(items.size(), 5);
        QCOMPARE(items[0], form.ActObjectPrevLevel);
        QCOMPARE(items[1], form.ActObjectNextLevel);
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items.mid(3), QList<QAction *>({form.ActObjectEdit, form.ActObjectDelete}));
        QCOMPARE(popup->defaultAction(), form.ActObjectNextLevel);
        // With false and no actions, the next-level item, the separator and the default action all
        // drop out, and one item remains.
        QMenu *levels = form.NewObjectPopup(QStringLiteral("PopupLevels"), {}, false);
        QCOMPARE(levels->actions(), QList<QAction *>({form.ActObjectPrevLevel}));
        QCOMPARE(levels->defaultAction(), nullptr);

        // The print items are appended after the 5 already there, at indexes 5 to 7, and also
        // returned, so that a caller can reach them without counting positions.
        const TFormAnyObj::TPrintItems print = form.AddPrintItems(popup, QStringLiteral("Печать записей"));
        items = popup->actions();
        QCOMPARE(items.mid(5), QList<QAction *>({print.Separator, print.Html, print.Excel}));
        QVERIFY(print.Separator->isSeparator());
        QCOMPARE(print.Html->text(), u"Документ &HTML..."_qs);
        QCOMPARE(print.Excel->text(), u"Документ Microsoft &Excel..."_qs);
        QCOMPARE(print.Excel->statusTip(), u"Печать записей"_qs);
        // Each item prints its own kind; the browser's print command, with no settings, HTML.
        print.Excel->trigger();
        print.Html->trigger();
        form.ActObjectPrint->trigger();
        QCOMPARE(form.Printed,
                 QList<int>({TVelmarodConfig::cpkExcel, TVelmarodConfig::cpkHtml, TVelmarodConfig::cpkHtml}));
        QList<int> kinds;
        // A handler passed as the third argument takes the place of Print(): the kind goes to the
        // lambda, and Printed stays at its 3 entries.
        const TFormAnyObj::TPrintItems own = form.AddPrintItems(levels, {}, [&kinds](int kind) { kinds << kind; });
        own.Excel->trigger();
        QCOMPARE(kinds, QList<int>({TVelmarodConfig::cpkExcel}));
        QCOMPARE(form.Printed.size(), 3);
    }

    void gridsAreRegisteredWhileTheFormLives()
    {
        CreateConfig();
        // The guard is declared before the browser, so it runs after the browser and its form are
        // gone. It also runs when a failed check returns from the test early, which keeps the
        // configuration from leaking into the next test.
        const auto free = qScopeGuard([] { FreeConfig(); });
        TFakeBrowser<> browser;
        auto *form = new TFakeObjForm(&browser);
        form->RegisterGrid(form->Grid);
        QVERIFY(IsGridRegistered(form->Grid));
        QCOMPARE(GlobalGridsColumns()->FindGrid(QStringLiteral("DBGridFake")), form->Grid);
        // A grid that is only the form's child dies after the form's own members.
        auto *child = new TDBGridEh(form);
        child->setObjectName(QStringLiteral("DBGridChild"));
        form->RegisterGrid(child);
        delete form;
        // Zero shows that deleting the form took both registrations out of the global list,
        // leaving no pointer there to a destroyed grid.
        QCOMPARE(GlobalGridsColumns()->Count(), 0);
    }

    void actionsAndReadOnly()
    {
        TFakeBrowser<> browser;
        TFakeObjForm form(&browser);
        // Adding an action to the base's list, or removing one, means changing this number.
        QCOMPARE(form.ActionListAnyObj.size(), 13);
        QCOMPARE(form.ActObjectEdit->shortcut(), QKeySequence(Qt::Key_F4));
        QCOMPARE(form.ActObjectEdit->property("HelpContext").toInt(), 5049);
        QCOMPARE(form.ActObjectNextLevel->statusTip(), QStringLiteral("Переход к просмотру вложенного объекта"));
        QVERIFY(form.ActObjectInsert->isEnabled());
        form.SetReadOnly(true);
        QVERIFY(!form.ActObjectInsert->isEnabled());
        form.ActObjectPrevLevel->trigger();
        form.ActObjectNextLevel->trigger();
        // The result tells whether the key was used. Return moves to the next level through the
        // first function, while KeyDownPrevLevel() turns it down and records nothing. Two
        // triggered actions and two accepted keys therefore make the four entries expected below.
        QVERIFY(form.KeyDownNextPrevLevel(Qt::Key_Return));
        QVERIFY(form.KeyDownPrevLevel(Qt::Key_Backspace));
        QVERIFY(!form.KeyDownPrevLevel(Qt::Key_Return));
        QCOMPARE(browser.Calls, QStringList({u"PrevLevel"_qs, u"NextLevel"_qs, u"NextLevel"_qs, u"PrevLevel"_qs}));
        // Starting from 5 shows that the base really writes both outputs, 0 and -1, and does not
        // leave them as they were.
        qint32 a = 5, b = 5;
        form.GetBridgeSource(a, b);
        QCOMPARE(a, 0);
        QCOMPARE(b, -1);
        int kind = 0;
        // The form does not override this function, so the call reaches the base, which throws
        // instead of returning a target.
        QVERIFY_THROWS_EXCEPTION(EAbort, form.GetAddToListTarget(kind, a));
    }

    void activateViewCutsMenus()
    {
        TFakeBrowser<> browser;
        TFakeObjForm form(&browser);
        // The form lends two items to the top of "&Объект" and fills the Edit and Form menus.
        browser.Object->insertAction(browser.Object->actions().first(), form.ActObjectEdit);
        // Inserted before the item just added, so the menu now holds 4 actions with the browser's
        // own two at the bottom.
        browser.Object->insertAction(browser.Object->actions().first(), form.ActObjectInsert);
        browser.Edit->addAction(form.ActObjectPrint);
        browser.Form->addAction(QStringLiteral("Правка формы"));
        // The object menu is cut from the top down to ObjectMenuCount() items: of 4 actions the
        // first two go, and the browser's own first item leads again. The Edit and Form menus are
        // emptied completely.
        form.ActivateView(3);
        QCOMPARE(browser.Object->actions().size(), 2);
        QCOMPARE(browser.Object->actions().first()->text(), QStringLiteral("Обновить"));
        QVERIFY(form.ActObjectEdit); // lent actions stay the form's
        QVERIFY(browser.Edit->actions().isEmpty());
        QVERIFY(!browser.Edit->menuAction()->isEnabled());
        QCOMPARE(browser.Edit->menuAction()->property("HelpContext").toInt(), 1010);
        QVERIFY(browser.Form->actions().isEmpty());
        QCOMPARE(browser.Form->menuAction()->property("HelpContext").toInt(), 1020);
    }

    void footerAndRowHeight_data()
    {
        QTest::addColumn<int>("marked");
        QTest::addColumn<QString>("footer");
        // With nothing marked the text is empty, not a footer that shows a zero.
        QTest::newRow("none marked: nothing") << 0 << QString();
        QTest::newRow("three marked") << 3 << QStringLiteral("Помечено: 3");
    }
    void footerAndRowHeight()
    {
        QFETCH(int, marked);
        QTEST(SelectCountFooterText(marked), "footer");
        QCOMPARE(ObjGridRowHeight(25), 26);
        QCOMPARE(ObjGridRowHeight(30), 0);
    }

    // The picture column is one whose cells are pictures; a grid without one keeps its second column as
    // it was made, with either setting.
    void pictureColumnOnlyWhereThereIsOne_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<bool>("showPicture");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("pictures shown") << true << true << QStringList{u"No"_qs, u"Name"_qs} << QList<int>{28, 120};
        // Hiding does not remove the picture column. It moves behind the name and shrinks from 28
        // to 1, so the grid still has both fields.
        QTest::newRow("pictures hidden") << true << false << QStringList{u"Name"_qs, u"No"_qs} << QList<int>{120, 1};
        for (bool show : {true, false})
            QTest::addRow("no picture column, pictures %s", show ? "shown" : "hidden")
                << false << show << QStringList{u"RecNo"_qs, u"Reg_Name"_qs, u"Cm_Name"_qs} << QList<int>{50, 140, 220};
    }
    void pictureColumnOnlyWhereThereIsOne()
    {
        QFETCH(bool, pictures);
        QFETCH(bool, showPicture);
        CreateConfig();
        const auto free = qScopeGuard([] { FreeConfig(); });
        // Has to come before SetupGrid(), whose result depends on this setting.
        GetConfig()->SetShowPicture(showPicture);
        TFakeBrowser<> browser;
        auto *form = new TFakeObjForm(&browser);
        TImageList images(24, 24);
        if (pictures) {
            // The image list is what makes this a picture column; the columns in the other branch
            // have none, and so must come out of SetupGrid() unchanged.
            form->Grid->AddColumn(u"No"_qs, QString(), 28)->ImageList = &images;
            form->Grid->AddColumn(u"Name"_qs, u"Название"_qs, 120);
        } else {
            form->Grid->AddColumn(u"RecNo"_qs, u"№ п/п"_qs, 50);
            form->Grid->AddColumn(u"Reg_Name"_qs, u"Район"_qs, 140);
            form->Grid->AddColumn(u"Cm_Name"_qs, u"Сооружение"_qs, 220);
        }
        form->SetupGrid(form->Grid);
        QStringList fields;
        QList<int> widths;
        for (int i = 0; i < form->Grid->ColumnCount(); ++i) {
            fields << form->Grid->Column(i)->FieldName();
            widths << form->Grid->Column(i)->Width();
        }
        QTEST(fields, "fields");
        QTEST(widths, "widths");
        // Deleted by hand because the image list is declared after the browser and would be
        // destroyed first, while a column of the browser's form still pointed to it.
        delete form;
    }

    void treeNodesOwnTheirObjects()
    {
        auto *node = new TObjectNode(QStringLiteral("узел"));
        // QPointer turns null when its object is destroyed, so it can show that deleting the node
        // also deleted the object it had been given.
        QPointer<TCountingObject> object = new TCountingObject;
        node->SetObject(object);
        QCOMPARE(NodeObject(node), object.data());
        delete node;
        QVERIFY(object.isNull());

        TObjectNode kept(QStringLiteral("узел"));
        kept.SetObject(new TCountingObject);
        // The opposite order: an object deleted first must clear the node's pointer, or the node
        // would delete it a second time at the end of the scope.
        delete kept.Object();
        QVERIFY(!kept.Object());
    }

    void refreshSelectedNode()
    {
        TFakeBrowser<> browser;
        auto *node = new TObjectNode(QStringLiteral("Дороги"));
        auto *object = new TCountingObject;
        node->SetObject(object);
        browser.Tree->addTopLevelItem(node);
        // The placeholder marks a node whose children have not been built, so the first refresh
        // leaves it alone. The direct RebuildChildren() call then replaces it with two real
        // children.
        AddPlaceholder(node);
        browser.Tree->setCurrentItem(node);
        RefreshSelectedNode(browser.Tree);
        QCOMPARE(object->Builds, 0); // never built: nothing to rebuild
        object->RebuildChildren();
        node->setExpanded(true);
        RefreshSelectedNode(browser.Tree);
        // One build comes from the direct call and one from the second refresh. The node has to
        // end up expanded even though all its children were deleted and made again in between.
        QCOMPARE(object->Builds, 2);
        QCOMPARE(node->childCount(), 2);
        QVERIFY(node->isExpanded());
    }

    void handleException_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line"); // -1: where it was
        QTest::addColumn<int>("key");
        QTest::newRow("unique name") << int(TDbErrorKind::UniqueIndex)
                                     << QStringLiteral("Необходимо ввести уникальное название ") << 1 << 0;
        // With keys 1, 5 and 7 in the table, the fresh key is 8. In the other rows the key field
        // stays unfilled and reads as 0.
        QTest::newRow("key violation: a fresh key")
            << int(TDbErrorKind::KeyViolation) << QStringLiteral("Попробуйте сохранить еще раз") << 1 << 8;
        QTest::newRow("other errors pass unchanged")
            << int(TDbErrorKind::TableBusy) << QStringLiteral("занято") << -1 << 0;
    }
    void handleException()
    {
        QFETCH(int, kind);
        QFETCH(int, line);
        TDatabases databases;
        TFakeBrowser<> browser;
        TFakeObjForm form(&browser);
        TFormDlgInput *dialog = form.CreateRecordDialog(QStringLiteral("Bridge"));
        QVERIFY(dialog->EditDataSet->Active());
        QCOMPARE(dialog->parent(), &form);
        dialog->EditDataSet->Insert();
        // This name already belongs to key 5, but the record is not posted: the error is made by
        // hand below, so each kind can be tried on the same dialog.
        dialog->EditDataSet->FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Агатовый"));
        dialog->show();
        // HandleException() receives only the error and not the dialog, so the dialog is made the
        // active window first. The check that follows matters because activation may not take
        // effect on every platform.
        QApplication::setActiveWindow(dialog);
        QCOMPARE(QApplication::activeWindow(), dialog);

        const int before = dialog->DBInpListBox->CurrentLine();
        EDatabaseError error(TDbErrorKind(kind), QStringLiteral("занято"));
        // The handler rewrites the message inside the error it is given, which is why the text is
        // read back from the same object. A busy table keeps the original text.
        form.HandleException(error);
        QTEST(error.Message(), "message");
        QCOMPARE(dialog->DBInpListBox->CurrentLine(), line == -1 ? before : line);
        QTEST(dialog->EditDataSet->Field(0)->AsInteger(), "key");
        // The inserted record is still pending; cancelling drops it before the dialog is deleted.
        dialog->EditDataSet->Cancel();
        delete dialog;
    }

    void deletedRecordClosesTheDialog()
    {
        TDatabases databases;
        TFakeBrowser<> browser;
        TFakeObjForm form(&browser);
        TFormDlgInput *dialog = form.CreateRecordDialog(QStringLiteral("Bridge"));
        // Editing has to be under way here, so that the browse state at the end proves that the
        // handler ended it.
        dialog->EditDataSet->Edit();
        dialog->show();
        QApplication::setActiveWindow(dialog);
        EDatabaseError error(TDbErrorKind::RecordDeleted, QStringLiteral("удалена"));
        form.HandleException(error);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->EditDataSet->State(), dsBrowse);
    }

    void neighbourKey_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("neighbour");
        // The keys in order are 1, 5 and 7. From 1 the next is 5; 7 has no next, so the previous,
        // again 5, is taken. The filter in the last row leaves a single record, and -1 stands for
        // no neighbour.
        QTest::newRow("first: the next") << 1 << u"Brd_No > 0"_qs << 5;
        QTest::newRow("last: the previous") << 7 << u"Brd_No > 0"_qs << 5;
        QTest::newRow("alone: none") << 5 << u"Brd_No = 5"_qs << -1;
    }
    void neighbourKey()
    {
        QFETCH(int, current);
        QFETCH(QString, where);
        QFETCH(int, neighbour);
        TDatabases databases;
        TQuery query;
        query.SetDatabaseName(QStringLiteral("Velmarod"));
        // The condition is joined to the first line of the query. The ordering is essential:
        // without it the database may return the rows in any order, and next and previous would
        // have no fixed meaning.
        query.SetSQL({QStringLiteral("SELECT Brd_No, Brd_Name FROM Bridge WHERE ") + where, QStringLiteral("ORDER BY"),
                      QStringLiteral("Brd_No")});
        query.Open();
        QVERIFY(query.Locate(QStringLiteral("Brd_No"), current));
        QCOMPARE(NeighbourKey(&query), neighbour);
        // Finding the neighbour must leave the query on the record it started from.
        QCOMPARE(query.Field(0)->AsInteger(), current);
        // Moves to the same record that NeighbourKey() names. A lone record has nowhere to go, so
        // the query stays on it and the expected value falls back to the current key.
        StepOffCurrentRecord(&query);
        QCOMPARE(query.Field(0)->AsInteger(), neighbour == -1 ? current : neighbour);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestFormAnyObj)
#include "test_form_any_obj.moc"
