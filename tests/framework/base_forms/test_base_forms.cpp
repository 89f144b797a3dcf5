/*
 * Checks the form framework from small text and colour rules up to whole record dialogs. Database
 * tests work on two temporary SQLite files: one describes the fields, the other holds three
 * bridges. A modal runner set by the test plays the user: ShowModal calls it with the dialog, it
 * edits the table and clicks buttons, and its return value comes back as the modal result. The
 * results are then read from the table, from the database and from the recorded questions and
 * errors. Declaration order matters, as tables and dialogs refer to objects declared before them.
 */
#include "framework/controls/help_controls.h"
#include "framework/dialogs/field_tools.h"
#include "framework/dialogs/frm_edit_date.h"
#include "framework/forms/editor_forms.h"
#include "framework/forms/form_any.h"
#include "framework/forms/grid_handlers.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/ui/help.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "test_support.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A working database with a few bridges and the descriptions of their table.
struct TDatabases
{
    // Declared first and so destroyed last: the databases go before the directory that holds their
    // files is removed.
    QTemporaryDir Dir;
    TDatabase SystemDb{QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite")};
    TDatabase WorkDb{QStringLiteral("Velmarod"), QStringLiteral("velmarod.sqlite")};

    // The table gets the database by name, so this object must be alive and its databases open.
    // Tests therefore declare it before their tables.
    void OpenBridges(TTable &table)
    {
        table.SetDatabaseName(QStringLiteral("Velmarod"));
        table.SetTableName(QStringLiteral("Bridge"));
        table.Open();
    }

    TDatabases()
    {
        SystemDb.Open(Dir.path(), true);
        SystemDb.ExecScript(DescriptionTablesDdl());
        SystemDb.ExecScript(QStringLiteral(
            "INSERT INTO \"$TABLES\" VALUES (1, 'Bridge');"
            "INSERT INTO \"$FIELDS\" (Fld_TableNo, Fld_Order, Fld_Name, Fld_Number, Fld_Title, Fld_LookID,"
            " Fld_Type, Fld_IsPrint, Fld_IsFillAlways, Fld_MinValue, Fld_MaxValue) VALUES"
            " (1, 1, 'Brd_Name', '1', 'Название', 0, 'ALPHA 40', 1, 0, 0, 0),"
            " (1, 2, 'Brd_Built', '2', 'Дата постройки', -2, 'DATE 4', 1, 0, 0, 0),"
            " (1, 3, 'Brd_Length', '3', 'Длина', 9, 'NUMBER 8', 1, 0, 0, 0);"));
        WorkDb.Open(Dir.path(), true);
        // Brd_Built, CreateDate and EditDate start out null, which lets a test see whether
        // something wrote them. The names sort in the order 2, 3, 1, unlike the keys, so a sort by
        // name is visible.
        WorkDb.ExecScript(
            QStringLiteral("CREATE TABLE Bridge (Brd_No INTEGER PRIMARY KEY, Brd_Name VARCHAR(40), Brd_Built DATE,"
                           " Brd_Length DOUBLE, CreateDate TIMESTAMP, EditDate TIMESTAMP);"
                           "INSERT INTO Bridge (Brd_No, Brd_Name, Brd_Length) VALUES"
                           " (1, 'Вишнёвый', 12), (2, 'Агатовый', 30), (3, 'Брусничный', 7);"));
    }
};

class TRecordingForm : public TFormAny
{
public:
    // Messages of the exceptions passed to this form, oldest first.
    QStringList Errors;
    void HandleException(const std::exception &error) override { Errors << ExceptionMessage(error); }
};

// The table name leads to the field descriptions, the dataset to the record. The dialog holds just
// the address of the table, so the table must outlive its use there.
void BindDialog(TFormDlgInput &dialog, TTable &table)
{
    dialog.DBTitlesEditForm.SetTableName(QStringLiteral("Bridge"));
    dialog.EditDataSet = &table;
}

// A caller's own handler: counts its calls on the dataset.
void CountPost(TDataSet *dataSet)
{
    // A property not yet set reads as 0, so the first post gives 1.
    dataSet->setProperty("Posts", dataSet->property("Posts").toInt() + 1);
}

// Gives the displayed text of a field for each row, in the present order of the dataset. It goes
// by row index instead of stepping through the records.
QStringList Column(TDataSet &dataSet, const QString &field)
{
    QStringList values;
    for (int row = 0; row < dataSet.DisplayRowCount(); ++row)
        values << dataSet.RowDisplayText(row, dataSet.FieldByName(field));
    return values;
}

} // namespace

class TestBaseForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, so the field tools are in place when the
    // dialog tests trigger them.
    void initTestCase() { InstallFieldTools(); }

    void stateColors_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("color"); // -1: not coloured
        // The numbered and the worded form of a grade must agree: "1 - аварийное" and "аварийное"
        // both give 0xC0C0FF.
        QTest::newRow("estimation 1") << "St_Estimation" << QVariant(QStringLiteral("1 - аварийное")) << 0xC0C0FFll;
        QTest::newRow("estimation а") << "St_Estimation" << QVariant(QStringLiteral("аварийное")) << 0xC0C0FFll;
        QTest::newRow("estimation н") << "St_Estimation" << QVariant(QStringLiteral("неуд.")) << 0xE0E0FFll;
        QTest::newRow("estimation 3") << "St_Estimation" << QVariant(QStringLiteral("3")) << 0xE0FFFFll;
        QTest::newRow("estimation х") << "St_Estimation" << QVariant(QStringLiteral("хорошее")) << 0xE0FFE0ll;
        QTest::newRow("estimation other") << "St_Estimation" << QVariant(QStringLiteral("5")) << -1ll;
        QTest::newRow("estimation empty") << "St_Estimation" << QVariant() << -1ll;
        // The bound of 50 belongs to the lower band: 50.01 gives 0xC0C0FF, while exactly 50 gives
        // 0xE0E0FF.
        QTest::newRow("damage above 50") << "BrdDamage" << QVariant(50.01) << 0xC0C0FFll;
        QTest::newRow("damage 50") << "BrdDamage" << QVariant(50.0) << 0xE0E0FFll;
        QTest::newRow("damage 25") << "BrdDamage" << QVariant(25.0) << 0xE0FFFFll;
        QTest::newRow("damage 7.5") << "BrdDamage" << QVariant(7.5) << 0xE0FFE0ll;
        QTest::newRow("damage null") << "BrdDamage" << QVariant() << -1ll;
        // 80 would be coloured as BrdDamage, so this row shows that the field name decides before
        // the value does.
        QTest::newRow("damage score") << "DamageScore" << QVariant(80.0) << -1ll;
        QTest::newRow("other field") << "Brd_Name" << QVariant(QStringLiteral("1")) << -1ll;
    }

    void stateColors()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(qint64, color);
        const auto found = BridgeStateCellColor(field, value);
        // A missing colour is turned into -1, which no colour in the table uses, so both outcomes
        // fit one column.
        QCOMPARE(found ? qint64(*found) : -1ll, color);
    }

    void fieldToolCaption_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("item");
        // Trailing dots are dropped and the first letter is raised.
        QTest::newRow("dots") << "дата постройки..."
                              << "Дата постройки";
        // Here the dots stand in brackets and stay: the leading blanks go, and "[...]" becomes
        // "...".
        QTest::newRow("bracket dots") << "  материал [...]"
                                      << "Материал ...";
        QTest::newRow("plain") << "  тип опоры"
                               << "Тип опоры";
        // An empty line has no first letter to raise and must come back empty.
        QTest::newRow("empty") << ""
                               << "";
    }

    void fieldToolCaption()
    {
        QFETCH(QString, line);
        QFETCH(QString, item);
        QCOMPARE(FieldToolItemCaption(line), item);
    }

    void helpContextResolution()
    {
        QWidget window;
        window.resize(200, 200);
        auto *panel = new QWidget(&window);
        panel->setGeometry(0, 0, 200, 200);
        // This value is no help number; it hands the request on to the control under the pointer.
        panel->setProperty("HelpContext", HelpContextUnderMouse);
        auto *inner = new QWidget(panel);
        inner->setGeometry(10, 10, 50, 50);
        // Covers the top left 20 by 20 pixels of inner, so the point (40, 40) used below hits
        // inner but misses this widget.
        auto *named = new QWidget(inner);
        named->setGeometry(0, 0, 20, 20);
        named->setProperty("HelpContext", 321);
        auto *plain = new QToolButton(panel);
        plain->setGeometry(100, 100, 50, 50);
        plain->setProperty("Tag", 77);
        // Has no context of its own and overlaps no sibling, so a request from it has to climb to
        // the panel.
        auto *focused = new QWidget(panel);
        focused->setGeometry(160, 0, 30, 30);
        // The window has to be on screen before positions are mapped to global ones and a control
        // is looked up there.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The request climbs to the panel, whose context sends it to the control under the pointer.
        QCOMPARE(ResolveHelpContext(focused, named->mapToGlobal(QPoint(5, 5))), 321);
        // Without a context of its own a tool button's Tag counts.
        QCOMPARE(ResolveHelpContext(focused, plain->mapToGlobal(QPoint(5, 5))), 77);
        // The inner control has none, and above it stands only the panel: no help.
        QCOMPARE(ResolveHelpContext(focused, inner->mapToGlobal(QPoint(40, 40))), 0);
        // A control with its own context answers at once, so the pointer position plays no part.
        QCOMPARE(ResolveHelpContext(named, QPoint()), 321);
    }

    void helpOfTheControlUnderTheMouse_data()
    {
        QTest::addColumn<QString>("request"); // the control the request comes from
        QTest::addColumn<QPoint>("point");    // the mouse, in the window
        QTest::addColumn<int>("expected");
        const QString edit = QStringLiteral("EditTools");
        // Each point is chosen by the geometry in the test: (20, 20) falls in LabelOver, which
        // spans x 10 to 70 and y 10 to 40 above the help panel.
        QTest::newRow("a label over a help panel answers itself") << edit << QPoint(20, 20) << 805;
        QTest::newRow("a tool button over a help panel answers with its Tag") << edit << QPoint(20, 60) << 10062;
        // The point lies right of the label and the button, on the help panel itself. The climb
        // passes PanelTools, which only redirects, and ends at the window's 100.
        QTest::newRow("the help panel alone climbs past itself") << edit << QPoint(90, 95) << 100;
        // RadioTagged is hit here, but its Tag of 1 isn't taken as help as a tool button's would
        // be, so the window answers.
        QTest::newRow("a Tag of another kind is passed over") << edit << QPoint(170, 20) << 100;
        // The climb from the radio button meets Group with 300 and never reaches a redirecting
        // panel, so the empty point doesn't matter.
        QTest::newRow("a control's own Tag is no context") << QStringLiteral("RadioInGroup") << QPoint() << 300;
        QTest::newRow("a tool button's Tag answers a request on it")
            << QStringLiteral("ToolBtnUp") << QPoint() << 10062;
    }
    void helpOfTheControlUnderTheMouse()
    {
        QFETCH(QString, request);
        QFETCH(QPoint, point);
        QFETCH(int, expected);
        QWidget window;
        // The outermost context, reached when nothing below it answers.
        window.setProperty("HelpContext", 100);
        window.resize(300, 200);
        // Returns the widget so that a property can be set in the same statement. The geometry is
        // relative to the widget's parent.
        const auto add = [](QWidget *widget, const char *name, QRect geometry) {
            widget->setObjectName(QLatin1String(name));
            widget->setGeometry(geometry);
            return widget;
        };
        QWidget *tools = add(new QWidget(&window), "PanelTools", {0, 0, 300, 100});
        tools->setProperty("HelpContext", HelpContextUnderMouse);
        // Qt stacks later siblings above earlier ones. The help panel has to be made before the
        // label and the button, or it would cover them and take their points.
        add(new TPanelHelp(tools), "PanelHelp", {0, 0, 100, 100});
        add(new QLabel(QStringLiteral("Уровень"), tools), "LabelOver", {10, 10, 60, 30})
            ->setProperty("HelpContext", 805);
        add(new QToolButton(tools), "ToolBtnUp", {10, 50, 60, 30})->setProperty("Tag", 10062);
        add(new QRadioButton(tools), "RadioTagged", {150, 10, 60, 30})->setProperty("Tag", 1);
        add(new QLineEdit(tools), "EditTools", {150, 50, 60, 30});
        QWidget *group = add(new QWidget(&window), "Group", {0, 100, 300, 100});
        group->setProperty("HelpContext", 300);
        add(new QRadioButton(group), "RadioInGroup", {10, 10, 60, 30})->setProperty("Tag", 2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *control = window.findChild<QWidget *>(request);
        // Stops the test if a row names a control that wasn't built, before the null pointer is
        // used.
        QVERIFY(control);
        QCOMPARE(ResolveHelpContext(control, window.mapToGlobal(point)), expected);
    }

    void menuItemHelpContext()
    {
        TFormAny form;
        auto *popup = new QMenu(&form);
        QAction *copied = popup->addAction(QStringLiteral("Свойства..."));
        copied->setProperty("HelpContext", 5565);
        QAction *verb = popup->addAction(QStringLiteral("Открыть"));
        verb->setProperty("Tag", 1000); // a Tag that marks an item, not its help
        // A separate action outside the menu that shares just its text with the menu's entry. The
        // form must find 5565 through that text.
        QAction item(QStringLiteral("Свойства..."));
        QCOMPARE(form.MenuItemHelpContext(&item), 5565);
        // Its own context now takes precedence over the one found by text.
        item.setProperty("HelpContext", 1039);
        QCOMPARE(form.MenuItemHelpContext(&item), 1039);
        // Unlike a tool button, a menu item's Tag is not read as help, so 1000 must not come back.
        QCOMPARE(form.MenuItemHelpContext(verb), 0);
    }

    void titleClicksSortTheQuery()
    {
        TDatabases db;
        TQuery query;
        query.SetDatabaseName(QStringLiteral("Velmarod"));
        // The statement is a single entry in the list, so whatever sorting adds can be read from
        // index 1 on.
        query.SQL() << QStringLiteral("SELECT Brd_No, Brd_Name, Brd_Length FROM Bridge");
        query.Open();
        TDataSource source;
        source.SetDataSet(&query);
        TFormAny form;
        auto *grid = new TDBGridEh(&form);
        grid->setObjectName(QStringLiteral("DBGridBridge"));
        grid->AddColumn(QStringLiteral("Brd_No"), QStringLiteral("№"));
        grid->AddColumn(QStringLiteral("Brd_Name"), QStringLiteral("Название"));
        grid->AddColumn(QStringLiteral("Brd_Length"), QStringLiteral("Длина"));
        grid->SetDataSource(&source);
        form.BindGrid(grid);
        form.resize(400, 300);
        form.show();
        // Makes a record current that moves when sorted, to show below that the sort follows the
        // record and not the row.
        query.Locate(QStringLiteral("Brd_No"), 3);

        QHeaderView *header = grid->horizontalHeader();
        // Clicks 5 pixels inside the left edge of the section, at half the header's height, on the
        // viewport where the header receives its mouse events.
        const auto clickTitle = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        clickTitle(1);
        QCOMPARE(grid->Column(1)->Title.SortMarker, smDownEh);
        // ORDER BY takes column positions counted from 1, so grid column 1, the second one
        // selected, is written as 2.
        QCOMPARE(query.SQL().mid(1), QStringList({QStringLiteral("ORDER BY"), QStringLiteral("2")}));
        QCOMPARE(Column(query, QStringLiteral("Brd_Name")),
                 QStringList({QStringLiteral("Агатовый"), QStringLiteral("Брусничный"), QStringLiteral("Вишнёвый")}));
        // The same record stays current.
        QCOMPARE(query.FieldByName(QStringLiteral("Brd_No"))->AsInteger(), 3);
        clickTitle(1);
        QCOMPARE(grid->Column(1)->Title.SortMarker, smUpEh);
        QCOMPARE(query.SQL().last(), QStringLiteral("2 DESC"));
        // Names descending are Вишнёвый, Брусничный, Агатовый, which are the keys 1, 3, 2.
        QCOMPARE(Column(query, QStringLiteral("Brd_No")),
                 QStringList({QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")}));
        // The third click leaves the column unsorted again.
        clickTitle(1);
        QCOMPARE(grid->Column(1)->Title.SortMarker, smNoneEh);
        // Both added lines are gone and the original statement stands alone again.
        QCOMPARE(query.SQL().size(), 1);
        QCOMPARE(query.FieldByName(QStringLiteral("Brd_No"))->AsInteger(), 3);
    }

    void recordDialogPostsWithEditDate()
    {
        TDatabases db;
        TTable table;
        db.OpenBridges(table);
        table.Locate(QStringLiteral("Brd_No"), 2);
        TFormDlgInput dialog;
        BindDialog(dialog, table);
        TAnswerer answerer;
        // Takes the place of the modal loop: it acts as the user and returns the result the dialog
        // has set.
        SetModalRunner([&](QDialog *shown) {
            auto *dlg = static_cast<TFormDlgInput *>(shown);
            if (!dlg->BtnOK->isEnabled()) {
                // Nothing edited yet: OK waits for an edit.
                table.Edit();
                table.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Янтарный"));
            }
            // click() does nothing on a disabled button, so the expected mrOk also proves that the
            // edit enabled OK.
            dlg->BtnOK->click();
            return dlg->result();
        });
        QCOMPARE(dialog.ShowModal(), int(mrOk));
        // The runner refers to locals of this test and must not be called once they are gone; an
        // empty function takes it out.
        SetModalRunner({});
        QCOMPARE(table.State(), dsBrowse);
        QVERIFY(answerer.Asked.isEmpty());
        // Read from the database and not from the table, so the value must really have been
        // stored.
        QCOMPARE(db.WorkDb.SelectValue(QStringLiteral("SELECT Brd_Name FROM Bridge WHERE Brd_No = 2")).toString(),
                 QStringLiteral("Янтарный"));
        const QVariant stamp = db.WorkDb.SelectValue(QStringLiteral("SELECT EditDate FROM Bridge WHERE Brd_No = 2"));
        QVERIFY(!stamp.isNull());
        // Changing an existing record stamps the edit date but leaves the creation date null.
        QVERIFY(db.WorkDb.SelectValue(QStringLiteral("SELECT CreateDate FROM Bridge WHERE Brd_No = 2")).isNull());
        table.Close();
    }

    void recordDialogCancel()
    {
        TDatabases db;
        TTable table;
        db.OpenBridges(table);
        TFormDlgInput dialog;
        BindDialog(dialog, table);
        TAnswerer answerer;
        // An unchanged record closes without a question.
        SetModalRunner([&](QDialog *shown) {
            static_cast<TFormDlgInput *>(shown)->BtnCancel->click();
            return shown->result();
        });
        QCOMPARE(dialog.ShowModal(), int(mrCancel));
        QVERIFY(answerer.Asked.isEmpty());
        // A changed one asks; No keeps the dialog, Yes closes it and drops the change.
        answerer.Answers << IDNO << IDYES;
        bool stayedOpen = false;
        SetModalRunner([&](QDialog *shown) {
            auto *dlg = static_cast<TFormDlgInput *>(shown);
            table.Edit();
            table.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Другой"));
            dlg->BtnCancel->click();
            // After No the dialog must still be up and the record still in edit, with the change
            // kept.
            stayedOpen = dlg->isVisible() && table.State() == dsEdit;
            dlg->BtnCancel->click();
            return dlg->result();
        });
        QCOMPARE(dialog.ShowModal(), int(mrCancel));
        SetModalRunner({});
        QVERIFY(stayedOpen);
        QCOMPARE(answerer.Asked.size(), 2);
        // The recorded question joins its text and caption with bars; what follows the second bar
        // is left unchecked.
        QVERIFY(answerer.Asked.first().startsWith(
            QStringLiteral("Изменения будут потеряны!\r\rЗакрыть окно без сохранения изменений?|Отмена изменений|")));
        QCOMPARE(table.State(), dsBrowse);
        // The first record is current after opening, and its stored name is back.
        QCOMPARE(table.FieldByName(QStringLiteral("Brd_Name"))->AsString(), QStringLiteral("Вишнёвый"));
        table.Close();
    }

    void recordDialogKeepsAFailedPost()
    {
        TDatabases db;
        TTable table;
        db.OpenBridges(table);
        // Makes the post fail inside the click on OK, the way a check by the calling form would.
        table.BeforePost = [](TDataSet *) {
            throw Exception(QStringLiteral("Длина не указана"));
        };
        TRecordingForm owner;
        // Owned by the form above, which deletes it, so the test doesn't.
        auto *dialog = new TFormDlgInput(&owner);
        BindDialog(*dialog, table);
        QStringList shown;
        // The exception is thrown inside a button click, so it arrives here and not at the caller
        // of ShowModal.
        SetApplicationExceptionHandler([&](QObject *, const std::exception &e) { shown << ExceptionMessage(e); });
        bool stayedOpen = false;
        SetModalRunner([&](QDialog *dlgWidget) {
            auto *dlg = static_cast<TFormDlgInput *>(dlgWidget);
            table.Edit();
            table.FieldByName(QStringLiteral("Brd_Length"))->SetAsFloat(5);
            dlg->BtnOK->click();
            stayedOpen = dlg->isVisible() && table.State() == dsEdit;
            // With the cause removed, the second OK can post the same edit that the failed attempt
            // left in place.
            table.BeforePost = nullptr;
            dlg->BtnOK->click();
            return dlg->result();
        });
        QCOMPARE(dialog->ShowModal(), int(mrOk));
        SetModalRunner({});
        SetApplicationExceptionHandler({});
        QVERIFY(stayedOpen);
        // One message for two clicks: the second attempt raised nothing.
        QCOMPARE(shown, QStringList({QStringLiteral("Длина не указана")}));
        // The owner form sees the errors of its record dialog.
        dialog->HandleException(Exception(QStringLiteral("ошибка записи")));
        QCOMPARE(owner.Errors, QStringList({QStringLiteral("ошибка записи")}));
        table.Close();
    }

    void recordDialogHandsTheDataSetBack_data()
    {
        QTest::addColumn<bool>("destroyDialog");
        // The two rows separate closing from destroying: closing alone must already release the
        // table, and destroying the dialog afterwards must not disturb it.
        QTest::newRow("closed") << false;
        QTest::newRow("closed and destroyed") << true;
    }

    void recordDialogHandsTheDataSetBack()
    {
        QFETCH(bool, destroyDialog);
        TDatabases db;
        TTable table;
        db.OpenBridges(table);
        // A handler the caller set beforehand; the dialog has to keep it working while shown and
        // leave it in place afterwards.
        table.AfterPost = &CountPost;
        table.Locate(QStringLiteral("Brd_No"), 2);
        auto dialog = std::make_unique<TFormDlgInput>();
        BindDialog(*dialog, table);
        SetModalRunner([&](QDialog *shown) {
            auto *dlg = static_cast<TFormDlgInput *>(shown);
            table.Edit();
            table.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Янтарный"));
            dlg->BtnOK->click();
            return dlg->result();
        });
        QCOMPARE(dialog->ShowModal(), int(mrOk));
        SetModalRunner({});
        // While shown the dialog stamped the edit date, next to the caller's own handler.
        QVERIFY(!db.WorkDb.SelectValue(QStringLiteral("SELECT EditDate FROM Bridge WHERE Brd_No = 2")).isNull());
        QCOMPARE(table.property("Posts").toInt(), 1);
        if (destroyDialog)
            dialog.reset();
        // Afterwards the caller's post reaches only the caller's handler.
        table.Locate(QStringLiteral("Brd_No"), 1);
        table.Edit();
        table.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Рябиновый"));
        table.Post();
        // One post through the dialog and one by the caller make 2; a lost or doubled handler
        // would give another number.
        QCOMPARE(table.property("Posts").toInt(), 2);
        QVERIFY(db.WorkDb.SelectValue(QStringLiteral("SELECT EditDate FROM Bridge WHERE Brd_No = 1")).isNull());
        QCOMPARE(db.WorkDb.SelectValue(QStringLiteral("SELECT Brd_Name FROM Bridge WHERE Brd_No = 1")).toString(),
                 QStringLiteral("Рябиновый"));
        QVERIFY(!table.BeforePost);
        // The dialog's own data source must be detached as well, or the table would keep a link to
        // it.
        QVERIFY(table.DataSources().isEmpty());
        table.Close();
    }

    void recordDialogDestroyedWhileShown()
    {
        TDatabases db;
        TTable table;
        db.OpenBridges(table);
        // Created with new and deleted by hand, because the owner has to go in the middle of the
        // test.
        auto *owner = new TRecordingForm;
        auto *dialog = new TFormDlgInput(owner);
        BindDialog(*dialog, table);
        // The dialog is left up with the record in edit, and its owner form goes.
        SetModalRunner([&](QDialog *) {
            table.Edit();
            table.FieldByName(QStringLiteral("Brd_Name"))->SetAsString(QStringLiteral("Рябиновый"));
            return int(mrCancel);
        });
        dialog->ShowModal();
        SetModalRunner({});
        // The one data source is the dialog's, still attached because the dialog wasn't closed.
        QCOMPARE(table.DataSources().size(), 1);
        // Deleting the form deletes the dialog with it, and the dialog must then let go of the
        // table by itself.
        delete owner;
        QVERIFY(table.DataSources().isEmpty());
        // The unfinished edit belongs to the caller: it is neither posted nor dropped, and the
        // post below still stores it.
        QCOMPARE(table.State(), dsEdit);
        table.Post();
        QVERIFY(db.WorkDb.SelectValue(QStringLiteral("SELECT EditDate FROM Bridge WHERE Brd_No = 1")).isNull());
        QCOMPARE(db.WorkDb.SelectValue(QStringLiteral("SELECT Brd_Name FROM Bridge WHERE Brd_No = 1")).toString(),
                 QStringLiteral("Рябиновый"));
        QVERIFY(!table.BeforePost);
        QVERIFY(!table.AfterPost);
        table.Close();
    }

    // EditDataSet is left unset. ShowModal has to throw a readable error instead of showing a
    // dialog without a record.
    void recordDialogWithoutDataSet()
    {
        TFormDlgInput dialog;
        try {
            dialog.ShowModal();
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("Ошибка настройки формы редактирования"));
        }
    }

    void fieldToolItem()
    {
        TDatabases db;
        TTable table;
        db.OpenBridges(table);
        TFormDlgInput dialog;
        BindDialog(dialog, table);
        TAnswerer answerer;
        SetModalRunner([&](QDialog *shown) {
            auto *dlg = static_cast<TFormDlgInput *>(shown);
            TDBInpListBox *box = dlg->DBInpListBox;
            // A line without a field tool: F4 does nothing, and the open menu shows the item disabled.
            box->SetCurrentLine(0);
            dlg->ItemPopEditFormCaseTable->trigger();
            // No menu is opened here, so its signals are sent by hand; the item takes its text and
            // state from them.
            Q_EMIT dlg->PopEditForm->aboutToShow();
            const bool disabledInMenu = !dlg->ItemPopEditFormCaseTable->isEnabled()
                                        && dlg->ItemPopEditFormCaseTable->text() == QStringLiteral("Изменить поле...")
                                        && !dlg->PopEditForm->defaultAction();
            Q_EMIT dlg->PopEditForm->aboutToHide();
            // Hiding the menu has to enable the item again, because a disabled action ignores its
            // shortcut and a later trigger.
            const bool enabledAfter = dlg->ItemPopEditFormCaseTable->isEnabled();
            // A standard-values line whose group does not exist is reported.
            box->SetCurrentLine(2);
            Q_EMIT dlg->PopEditForm->aboutToShow();
            // On a line with a field tool the item carries the title of the field.
            const bool namedInMenu = dlg->ItemPopEditFormCaseTable->text() == QStringLiteral("Длина");
            Q_EMIT dlg->PopEditForm->aboutToHide();
            // Leads to the one question expected below, which names the 9 from Fld_LookID.
            dlg->ItemPopEditFormCaseTable->trigger();
            dlg->BtnCancel->click();
            // Packs three checks into one result, as QVERIFY can't be used in a lambda that
            // returns a value. Full success is 1 + 2 + 4 = 7; a 5 would mean that the item stayed
            // disabled after the menu closed.
            return (disabledInMenu ? 1 : 0) + (enabledAfter ? 2 : 0) + (namedInMenu ? 4 : 0);
        });
        QCOMPARE(dialog.ShowModal(), 7);
        SetModalRunner({});
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY(answerer.Asked.first().startsWith(
            QStringLiteral("Неверный номер LookID в таблице $Fields (9).|Неверная настройка системной базы данных|")));
        table.Close();
    }

    void dateToolSetsTheField()
    {
        TDatabases db;
        TTable table;
        db.OpenBridges(table);
        TFormDlgInput dialog;
        BindDialog(dialog, table);
        SetModalRunner([&](QDialog *shown) {
            // The runner is entered twice: first for the record dialog, then from inside its
            // trigger() call for the date dialog. The cast tells the two apart.
            if (auto *date = qobject_cast<TFrmEditDate *>(shown)) {
                date->SetDate(QDate(1987, 6, 15));
                return int(mrOk);
            }
            auto *dlg = static_cast<TFormDlgInput *>(shown);
            dlg->DBInpListBox->SetCurrentLine(1);
            dlg->ItemPopEditFormCaseTable->trigger();
            // No field was edited by hand, so OK depends on the date tool having put the record
            // into edit.
            dlg->BtnOK->click();
            return dlg->result();
        });
        QCOMPARE(dialog.ShowModal(), int(mrOk));
        SetModalRunner({});
        // The date is stored as text in year-month-day form, so it can be compared as a string.
        QCOMPARE(db.WorkDb.SelectValue(QStringLiteral("SELECT Brd_Built FROM Bridge WHERE Brd_No = 1")).toString(),
                 QStringLiteral("1987-06-15"));
        table.Close();
    }
};

// The tests create widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestBaseForms)
#include "test_base_forms.moc"
