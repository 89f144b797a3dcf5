// Creating, editing and deleting wear data as a user does, in the program started on a copy of the
// demonstration database with its own classifier: the structure's element set, spans and supports with
// their dialogs, pedestals switched on and off, deletion, and failures injected half way that change no
// table.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/check_box_95.h"
#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/form_edit_lookup_field.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/field_editor/inp_lines_source.h"
#include "framework/forms/tree_nodes.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "full_disk.h"
#include "passport/bridge/form_bridge.h"
#include "passport/bridge/module_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/registry/registry.h"
#include "platform/text/format.h"
#include "platform/ui/modal.h"
#include "program_doubles.h"
#include "test_support.h"
#include "wear/dialogs/dmg_dialogs.h"
#include "wear/dialogs/manual_input.h"
#include "wear/dialogs/regulation.h"
#include "wear/dialogs/wear_commands.h"
#include "wear/dialogs/year_change.h"
#include "wear/model/wear_function.h"
#include "wear/norms/req_gabarit_calc.h"
#include "wear/norms/safe_speed_calc.h"
#include "wear/page/form_damage.h"
#include "wear/page/wear_advice.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>

namespace {

// A demonstration bridge without wear data: built 1980, inspected 2021, road category 2.
constexpr qint32 Bridge = 8;

using TRows = QList<QVariantList>;

} // namespace

// Each test drives the running program through its own forms and actions, then compares the stored
// rows with expected values or with a snapshot taken before. A modal dialog is handled by
// installing a script first and triggering the action second, because the trigger does not return
// until the dialog has closed. Creation builds on itself: a span or a support needs the group node
// that CreateStructure makes. The checks inside the static helpers and the scripts leave just the
// helper or lambda when they fail, so the calling test goes on with its next line.
class TestWearCreate : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // Main() dereferences this without a check, so it may be used between init() and cleanup() but
    // not outside them. It has to be reset before the temporary folder is deleted, because the
    // program works on the database inside that folder.
    std::unique_ptr<TVelmarodRun> m_run;

    // The database is asked for on each call and not kept in a member, because init() starts a new
    // program run for each test and a kept pointer would belong to the run before.
    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    TFormMain *Main() const { return m_run->Main(); }
    static TFormDamage *Form() { return FormDamage(); }
    // The statement must hold exactly one placeholder, which is bound to the constant Bridge.
    // Tests that look at another bridge call SelectRows themselves.
    static TRows Rows(const QString &sql) { return Db()->SelectRows(sql, {Bridge}); }
    // Every wear row and value of the bridge.
    static TRows Tables()
    {
        // ORDER BY takes column positions of SELECT *, which gives two snapshots the same row
        // order, so that QCOMPARE on the lists reports changed data and not a changed order. The
        // rows of the three tables are joined into one list, so an added or lost row in one of
        // them shows as well.
        TRows rows = Rows(QStringLiteral("SELECT * FROM DmgData WHERE DD_Bridge = ? ORDER BY 2, 3"));
        rows << Rows(QStringLiteral("SELECT * FROM DmgParam WHERE DP_Bridge = ? ORDER BY 2, 3, 4"));
        rows << Rows(QStringLiteral("SELECT * FROM DmgExtra WHERE DE_Bridge = ? ORDER BY 2, 3, 4"));
        return rows;
    }
    // Reports a failed step as false instead of checking it here, so that the caller's QVERIFY
    // stops the test itself. The view must be the bridge view with its pages built before page 10
    // is activated.
    bool OpenWear()
    {
        Main()->GotoBridge(Bridge);
        TFormBridge *bridgeForm = FormBridge();
        if (Main()->GetViewKind() != lcBridge || !bridgeForm->PagesBuilt())
            return false;
        return bridgeForm->ActivatePage(10);
    }
    // The default -1 is for nodes that belong to no single span or support, such as 180, 4000 or
    // 5000; a part of a span or support needs its number, as in Select(1220, 1). The selected
    // element is read back from the form, so true means that the form followed the tree and not
    // merely that the node exists.
    static bool Select(qint16 element, qint16 bldSup = -1)
    {
        QTreeWidgetItem *node = Form()->FindElementNode(element, bldSup);
        if (!node)
            return false;
        Form()->TreeDmgElements->setCurrentItem(node);
        return Form()->GetSelectedElement() == element;
    }
    // The dialogs shown are handed to the script, which closes them.
    static void Script(std::function<void(QDialog *)> script)
    {
        // The runner is called for nested dialogs too: when a script opens a picker from inside a
        // dialog, the same script is entered again with the picker. Scripts that do so first find
        // out by qobject_cast which dialog they were given. The runner stays installed until it is
        // replaced or cleared, so locals captured by reference must outlive the action that is
        // triggered.
        SetModalRunner([script](QDialog *dialog) {
            script(dialog);
            // A script that returned early, for instance on a failed check, or that left its
            // dialog open on purpose is ended here; otherwise the dialog would stay open after its
            // modal call. What a script wants to know about an open dialog it must therefore read
            // before it returns.
            if (dialog->isVisible())
                dialog->reject();
            return dialog->result();
        });
    }
    // Types the text into the field's line as a user does and leaves the line.
    static void TypeInto(TFormAnyDmgExtra *dialog, const char *field, const QString &text)
    {
        TDBInpListBox *list = dialog->DBInpListBox;
        // The text goes into whatever line is current, so the move is checked before anything is
        // typed. A field without a line would otherwise let the text land in the line of another
        // field.
        list->GoToField(dialog->FieldByName(QLatin1String(field)));
        QCOMPARE(list->GetCurrentField(), dialog->FieldByName(QLatin1String(field)));
        list->InsertEditorText(text, false);
        // Leaving the line hands the text to the field. Values computed from it can be read right
        // after this call, as supportWithPedestals does with the price.
        list->PostCurrentLine();
    }
    // Chooses the entry of the lookup list by its text.
    static void Pick(TFormEditLookupField *picker, const QString &text)
    {
        const QList<QListWidgetItem *> found = picker->DBLookupListBox->findItems(text, Qt::MatchExactly);
        // The entry must be found exactly once. On a failure the helper returns before the click,
        // the picker is closed by the Script's reject, and the field keeps its value.
        QCOMPARE(found.size(), 1);
        picker->DBLookupListBox->setCurrentItem(found.first());
        QVERIFY(picker->BtnOK->isEnabled());
        picker->BtnOK->click();
    }
    // The structure's element set made with the dialog's choices as they stand.
    void CreateStructure()
    {
        // The dialog is accepted without a change, so the set that results depends on the bridge's
        // general data and on what the dialog offers. The script goes in before the trigger,
        // because the dialog opens and closes inside trigger().
        Script([](QDialog *dialog) {
            auto *set = qobject_cast<TFormCreateDmgElements *>(dialog);
            QVERIFY(set);
            QVERIFY(set->BtnOK->isEnabled());
            set->BtnOK->click();
        });
        QVERIFY(Form()->ActCreate->isEnabled());
        Form()->ActCreate->trigger();
    }
    // A new span of the length, with the other values the dialog offers.
    static void CreateSpan(double length)
    {
        // Node 180 comes with the structure's set, so CreateStructure must have run. The number is
        // left as the dialog offers it: the first call makes span 1 and the second span 2, which
        // later queries rely on.
        QVERIFY(Select(180));
        Script([length](QDialog *dialog) {
            auto *span = qobject_cast<TFormDmgCreateBuild *>(dialog);
            QVERIFY(span);
            TypeInto(span, "DmgBldLength", QString::number(length));
            span->BtnOK->click();
        });
        Form()->ActCreate->trigger();
    }
    static void CreateSupport(qint16 type, double height, int method)
    {
        QVERIFY(Select(4000));
        Script([=](QDialog *dialog) {
            auto *support = qobject_cast<TFormDmgCreateSupport *>(dialog);
            QVERIFY(support);
            support->SetType(type);
            TypeInto(support, "DmgSupExtra", QString::number(height));
            support->SetInputMethod(method);
            support->BtnOK->click();
        });
        Form()->ActCreate->trigger();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered once for the whole run, before the first init() starts the program; the forms
        // that the tests reach through the main window depend on it.
        RegisterVelmarodObjectForms();
        // Called before the program is started for the first time. yearChangeOnFullDisk uses it
        // later to make the disk full and to give the room back.
        ProgramDisk();
    }
    // Runs before each test function and also before each of its data rows. Triggers, changed
    // years and new wear rows of one row therefore vanish with its copy of the database and cannot
    // reach the next.
    void init()
    {
        m_home = new QTemporaryDir;
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // Start() returning true is not enough: the tree gets its current item while events are
        // processed, so the test waits up to 5 seconds for it before it navigates.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
        GetConfig()->SetConfirmCancel(false);
        // The creation tests compare complete lists of rows, which holds only when the bridge
        // starts without wear data. Should the demonstration database ever give this bridge wear,
        // the tests stop here and not at a puzzling difference later.
        QVERIFY(Rows(QStringLiteral("SELECT COUNT(*) FROM DmgData WHERE DD_Bridge = ?")).value(0).value(0).toInt()
                == 0);
    }
    void cleanup()
    {
        // The order matters. The runner goes first, because its script may refer to locals of the
        // finished test and must not be called while the program closes. The program ends next,
        // then the registry cache is emptied so that the next run does not start from this one's
        // values, and the folder with the database is removed last.
        SetModalRunner({});
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }

    // The structure's set: the main parts and the deck by the general data, the nested groups of method 4
    // without wear or years, the others from the building and inspection years.
    void createStructure()
    {
        // The answerer takes the place of the user at message boxes: it records the text of each
        // one in Asked and replies from Answers in order. An empty Asked after a command thus
        // means that the command had nothing to say.
        TAnswerer answerer;
        QVERIFY(OpenWear());
        CreateStructure();
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        const TRows rows = Rows(QStringLiteral("SELECT DD_Element, DD_SubElement, DD_InputMethod, DD_InputDamage, "
                                               "DD_ChangeOfDamage, DD_StartYear, DD_InputYear FROM DmgData WHERE "
                                               "DD_Bridge = ? ORDER BY DD_Element"));
        QList<int> elements;
        for (const QVariantList &row : rows)
            elements << row[0].toInt();
        // The list is compared as a whole, so a missing element, an extra one and a duplicate all
        // fail here, before the single rows are looked at.
        QCOMPARE(elements, (QList<int>{1,   2,   100, 110, 111, 112, 120, 130,  135,  136, 140,
                                       150, 153, 154, 155, 160, 170, 180, 3000, 4000, 5000}));
        // Gives an empty list for an element that has no row. The value() calls below then yield 0
        // and the comparison fails with readable figures, where indexing would run out of the
        // list.
        const auto row = [&rows](int element) {
            for (const QVariantList &r : rows)
                if (r[0].toInt() == element)
                    return r;
            return QVariantList();
        };
        // "Тротуары повышенные", "Металлические ..." of the general data.
        QCOMPARE(row(140).value(1).toInt(), 141);
        QCOMPARE(row(150).value(1).toInt(), 151);
        // The columns follow the SELECT: element, characteristic, input method, entered wear,
        // change of wear, start year, input year. Group 180 has method 4 and so null wear and null
        // years.
        QCOMPARE(row(180), (QVariantList{180, 0, 4, QVariant(), -1, QVariant(), QVariant()}));
        // An element with its own wear, for comparison: method 1 starts at wear 0.0, with the
        // building year 1980 as the start year and the inspection year 2021 as the input year.
        QCOMPARE(row(100), (QVariantList{100, 102, 1, 0.0, 1, 1980, 2021}));
        QCOMPARE(row(5000).value(1).toInt(), 5005);
        QVERIFY(Form()->FindElementNode(180, -1));
        // StructureLocked and InTransaction are checked at the end of many tests: a command has to
        // give back its lock on the structure and close its transaction, or the next command and
        // other copies of the program would be shut out.
        QVERIFY(!Form()->StructureLocked());
        QVERIFY(!Db()->InTransaction());
    }

    // Spans: the dialog offers number rows + 1 and the defaults; the factors are L / ΣL to 5 decimals and
    // every bearing-part group gets 1 / groups.
    void createSpans()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear());
        CreateStructure();
        QVERIFY(Select(180));
        TSpanData offered;
        Script([&offered](QDialog *dialog) {
            auto *span = qobject_cast<TFormDmgCreateBuild *>(dialog);
            QVERIFY(span);
            // The values are copied before OK is clicked, so they are what the dialog offered and
            // not what was written.
            offered = span->Values();
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Создание данных об износе пролетного строения"));
            span->BtnOK->click();
        });
        Form()->ActCreate->trigger();
        // In order: number 1, type 186, input method 2, length 11.36, beam height 1.0, slab width
        // 12.0 and width of the consoles 2.0. The last four are the values stored in DmgExtra
        // under the numbers 1 to 4.
        QCOMPARE(offered, (TSpanData{1, 186, 2, 11.36, 1.0, 12.0, 2.0}));
        CreateSpan(20.0);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        // The lengths add up to 11.36 + 20 = 31.36, so the factors are 11.36 / 31.36 = 0.36224 and
        // 20 / 31.36 = 0.63776. Making the second span has to rewrite the factor of the first.
        // With two groups of bearing parts each of their rows gets 1 / 2 = 0.5.
        QCOMPARE(Rows(QStringLiteral("SELECT DD_BldSup, DD_Element, DD_SubElement, DD_InputMethod, DD_Factor FROM "
                                     "DmgData WHERE DD_Bridge = ? AND DD_Element IN (185, 3001, 3100, 3200) ORDER BY "
                                     "DD_BldSup, DD_Element")),
                 (TRows{{1, 185, 186, 2, 0.36224},
                        {1, 3001, 0, 4, 0.5},
                        {1, 3100, 3101, 1, 0.5},
                        {1, 3200, 3201, 1, 0.5},
                        {2, 185, 186, 2, 0.63776},
                        {2, 3001, 0, 4, 0.5},
                        {2, 3100, 3101, 1, 0.5},
                        {2, 3200, 3201, 1, 0.5}}));
        // DE_ValueNo 1 is the length and differs between the spans; 2 to 4 are the beam height,
        // the slab width and the console width, which the second dialog took over from the first
        // span.
        QCOMPARE(Rows(QStringLiteral("SELECT DE_BldSup, DE_ValueNo, DE_Value FROM DmgExtra WHERE DE_Bridge = ? AND "
                                     "DE_Element = 185 ORDER BY 1, 2")),
                 (TRows{{1, 1, 11.36},
                        {1, 2, 1.0},
                        {1, 3, 12.0},
                        {1, 4, 2.0},
                        {2, 1, 20.0},
                        {2, 2, 1.0},
                        {2, 3, 12.0},
                        {2, 4, 2.0}}));
        QVERIFY(Form()->FindElementNode(185, 2));
        QVERIFY(Form()->FindElementNode(3001, 2));
        QCOMPARE(Form()->FindElementNode(3001, 2)->text(0), QStringLiteral("Опорные части в пролете 2"));
        // The values made become the next span's defaults.
        QCOMPARE(GetConfig()->DamageConfig()->DmgCreateBldLength(), 20.0);
        QVERIFY(!Form()->StructureLocked());
    }

    // A slab no wider than its consoles is refused and the dialog stays open; a taken number likewise; nothing
    // is written.
    void spanRefused_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<double>("slab");
        QTest::addColumn<QString>("message");
        // The consoles keep the offered width of 2.0, so this row tests the border itself: a slab
        // of equal width is refused too. Number 2 is free here, because the test has made span 1,
        // so the width is the one thing wrong.
        QTest::newRow("slab 2.0 with consoles 2.0")
            << 2 << 2.0 << QStringLiteral("Ширина плиты должна быть больше ширины консолей плиты.");
        // Number 1 belongs to the span that the test creates first. The slab of 12.0 is wide
        // enough, so the number is what gets refused.
        QTest::newRow("number taken") << 1 << 12.0
                                      << QStringLiteral("Пролетное строение с таким номером уже существует.\r\n"
                                                        "Необходимо изменить номер пролетного строения.");
        QTest::newRow("number 0") << 0 << 12.0
                                  << QStringLiteral("Номер пролетного строения должен быть > 0.\r\nНеобходимо ввести "
                                                    "правильный номер пролетного строения.");
    }
    void spanRefused()
    {
        QFETCH(int, number);
        QFETCH(double, slab);
        QFETCH(QString, message);
        TAnswerer answerer;
        QVERIFY(OpenWear());
        CreateStructure();
        CreateSpan(11.36);
        // Taken after the structure and the first span are made, so the comparison at the end
        // covers the refused span alone.
        const TRows before = Tables();
        QVERIFY(Select(180));
        bool stayedOpen = false;
        Script([&](QDialog *dialog) {
            auto *span = qobject_cast<TFormDmgCreateBuild *>(dialog);
            TypeInto(span, "DmgBldNo", QString::number(number));
            TypeInto(span, "DmgSlabWidth", QString::number(slab));
            span->BtnOK->click();
            // Read inside the script, because the Script rejects a dialog that is still visible
            // once the script returns. A result of 0 together with a visible dialog means that OK
            // neither accepted nor closed it.
            stayedOpen = span->isVisible() && span->result() == 0;
        });
        Form()->ActCreate->trigger();
        QVERIFY(stayedOpen);
        // An entry of Asked has the form text|caption|number. The first section is the message
        // text; value(0) keeps the test from reading past an empty list when nothing was asked.
        QCOMPARE(answerer.Asked.value(0).section(u'|', 0, 0), message);
        QCOMPARE(Tables(), before);
        QVERIFY(!Form()->StructureLocked());
        QVERIFY(!Db()->InTransaction());
    }

    // A support 4040 of height 6 costs 5 (at 5 it costs 4); its values are stored; with method 4 it gets its
    // parts with the pedestal, which the pedestals flag then takes off and brings back.
    void supportWithPedestals()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear());
        CreateStructure();
        QVERIFY(Select(4000));
        double priceAt5 = 0;
        Script([&priceAt5](QDialog *dialog) {
            auto *support = qobject_cast<TFormDmgCreateSupport *>(dialog);
            support->SetType(4040);
            TypeInto(support, "DmgSupExtra", QStringLiteral("5"));
            // The price has to be read between the two heights, since the next line typed
            // recomputes it. Height 5 gives 4.0 here, and height 6 gives the 5.0 that is found in
            // the stored values below.
            priceAt5 = support->FieldByName(QStringLiteral("DmgSupPriceFactor"))->AsFloat();
            TypeInto(support, "DmgSupExtra", QStringLiteral("6"));
            support->SetInputMethod(4);
            support->BtnOK->click();
        });
        Form()->ActCreate->trigger();
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(priceAt5, 4.0);
        // Value 1 is the price computed for height 6, value 2 the height itself. Values 5 to 8 are
        // the shares of the support's parts, 0.4 + 0.3 + 0.1 + 0.2 = 1, the last one being the
        // pedestals' share.
        QCOMPARE(Rows(QStringLiteral("SELECT DE_ValueNo, DE_Value FROM DmgExtra WHERE DE_Bridge = ? AND DE_BldSup = 1 "
                                     "AND DE_Element = 4001 ORDER BY 1")),
                 (TRows{{1, 5.0}, {2, 6.0}, {3, 1.0}, {4, 1.0}, {5, 0.4}, {6, 0.3}, {7, 0.1}, {8, 0.2}}));
        // Kept as one statement because it is run in three states: after creation, with the
        // pedestals off and with them on again. Element 4720 is the pedestal, the one row of this
        // range that comes and goes.
        const QString parts = QStringLiteral("SELECT DD_Element, DD_SubElement FROM DmgData WHERE DD_Bridge = ? AND "
                                             "DD_BldSup = 1 AND DD_Element BETWEEN 4679 AND 4720 ORDER BY 1");
        QCOMPARE(Rows(parts), (TRows{{4679, 4680}, {4690, 0}, {4700, 0}, {4710, 0}, {4720, 0}}));
        QCOMPARE(Rows(QStringLiteral("SELECT DD_Factor FROM DmgData WHERE DD_Bridge = ? AND DD_Element = 4001")),
                 (TRows{{1.0}}));

        // Pedestals off: only the pedestal's data go, the cross bar takes its share without them.
        QVERIFY(Select(4000));
        // Reopens the support and sets the flag as a user would, through the line's picker. The
        // script is entered twice: first for the support dialog, whose CallFieldTools opens the
        // picker, then for the picker, where it chooses "Да" for flag 1 or "Нет" for 2. The flag
        // is checked after the picker has closed and before OK.
        const auto pedestals = [](int flag) {
            Script([flag](QDialog *dialog) {
                if (auto *picker = qobject_cast<TFormEditLookupField *>(dialog))
                    return Pick(picker, flag == 1 ? QStringLiteral("Да") : QStringLiteral("Нет"));
                auto *support = qobject_cast<TFormDmgCreateSupport *>(dialog);
                QVERIFY(support);
                support->DBInpListBox->GoToField(support->FieldByName(QStringLiteral("PedestalsNeed")));
                support->DBInpListBox->CallFieldTools();
                QCOMPARE(support->FieldByName(QStringLiteral("PedestalsNeedNo"))->AsInteger(), flag);
                support->BtnOK->click();
            });
            QVERIFY(Form()->ActExtraData->isEnabled());
            Form()->ActExtraData->trigger();
        };
        pedestals(2);
        QCOMPARE(Rows(parts), (TRows{{4679, 4680}, {4690, 0}, {4700, 0}, {4710, 0}}));
        QCOMPARE(Rows(QStringLiteral("SELECT DD_Factor FROM DmgData WHERE DD_Bridge = ? AND DD_Element = 4690")),
                 (TRows{{0.5}}));
        // The tree is checked as well as the table, because a node left behind would lead to an
        // element that has no row any more.
        QVERIFY(!Form()->FindElementNode(4720, 1));
        // On again: exactly one pedestal element.
        QVERIFY(Select(4000));
        pedestals(1);
        QCOMPARE(Rows(parts), (TRows{{4679, 4680}, {4690, 0}, {4700, 0}, {4710, 0}, {4720, 0}}));
        QVERIFY(Form()->FindElementNode(4720, 1));
        // The same values again write nothing.
        const TRows before = Tables();
        QVERIFY(Select(4000));
        Script([](QDialog *dialog) { qobject_cast<TFormDmgCreateSupport *>(dialog)->BtnOK->click(); });
        Form()->ActExtraData->trigger();
        QCOMPARE(Tables(), before);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // The support's lines follow its type and pedestals: the extra value's line and caption, the price typed or
    // computed, the closet-wall, leanto and pedestal shares, frames offered to intermediate supports only.
    void supportLines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("spanType");
        QTest::addColumn<int>("pedestals");
        QTest::addColumn<QString>("extraCaption"); // empty: the line is off and the value 0
        QTest::addColumn<bool>("priceTyped");
        QTest::addColumn<double>("price");
        // Shares stand in the order cross bar, the two wall shares, pedestals. In each row they
        // add up to 1, and a part that is switched off has 0.0: the two middle ones for
        // intermediate supports, the last one without pedestals.
        QTest::addColumn<bool>("wallsOn");
        QTest::addColumn<bool>("pedestalOn");
        QTest::addColumn<int>("spanTypeAfter");
        QTest::addColumn<QList<double>>("shares");
        QTest::addColumn<int>("spanTypesOffered");
        const QString height = QStringLiteral("Высота опоры, м");
        const QString length = QStringLiteral("Длина пролета, м");
        // The two massive types have no extra value to compute a price from, so their price line
        // is open for typing and the 4.0 the dialog had worked out at opening stays. For the other
        // types the price follows from the type and the height or length: 6 gives 5.0 for 4040 but
        // 0.5 for 4020.
        QTest::newRow("massive abutment") << 4015 << 1 << 1 << QString() << true << 4.0 << true << true << 1
                                          << QList<double>{0.4, 0.3, 0.1, 0.2} << 3;
        QTest::newRow("trestle abutment without pedestals") << 4040 << 2 << 2 << height << false << 5.0 << true << false
                                                            << 2 << QList<double>{0.58, 0.32, 0.1, 0.0} << 3;
        QTest::newRow("pile abutment: a span length")
            << 4020 << 3 << 1 << length << false << 0.5 << true << true << 3 << QList<double>{0.5, 0.3, 0.1, 0.1} << 3;
        // Frames, span type 4, are not offered to an abutment. Switching an opened support with
        // frames to type 4030 must therefore turn the span type into 1; for 4150 further down the
        // same 4 is kept.
        QTest::newRow("frames on an abutment become beams")
            << 4030 << 4 << 1 << length << false << 1.5 << true << true << 1 << QList<double>{0.4, 0.3, 0.1, 0.2} << 3;
        QTest::newRow("column support without pedestals") << 4130 << 2 << 2 << height << false << 4.0 << false << false
                                                          << 2 << QList<double>{1.0, 0.0, 0.0, 0.0} << 4;
        QTest::newRow("frames on an intermediate support") << 4150 << 4 << 1 << height << false << 10.0 << false << true
                                                           << 4 << QList<double>{0.7, 0.0, 0.0, 0.3} << 4;
        QTest::newRow("pile intermediate: no extra") << 4120 << 1 << 1 << QString() << false << 1.0 << false << true
                                                     << 1 << QList<double>{0.6, 0.0, 0.0, 0.4} << 4;
        QTest::newRow("massive intermediate: price typed") << 4115 << 1 << 2 << QString() << true << 4.0 << false
                                                           << false << 1 << QList<double>{1.0, 0.0, 0.0, 0.0} << 4;
    }
    void supportLines()
    {
        QFETCH(int, type);
        QFETCH(int, spanType);
        QFETCH(int, pedestals);
        QFETCH(QString, extraCaption);
        QFETCH(bool, priceTyped);
        QFETCH(double, price);
        QFETCH(bool, wallsOn);
        QFETCH(bool, pedestalOn);
        QFETCH(int, spanTypeAfter);
        QFETCH(QList<double>, shares);
        QFETCH(int, spanTypesOffered);
        TAnswerer answerer;
        // Values are changed but OK is not clicked, so the reject at the end of the Script may ask
        // whether to drop the changes. The yes lets the dialog close; otherwise ShowModal would
        // not come to its end.
        answerer.Answers = {IDYES};
        // Opened as a column support of height 6 (price 4), then changed as the row says.
        const TSupportData opened{1, 4130, 2, 6.0, 3.0, spanType, 1, {}};
        // The count starts at -1 so that a picker that was never opened cannot be taken for one
        // without entries.
        int offered = -1;
        // A failed check inside the script leaves the lambda alone. Set as the script's last step,
        // this flag shows that the whole list of checks was reached.
        bool checked = false;
        Script([&](QDialog *dialog) {
            if (auto *picker = qobject_cast<TFormEditLookupField *>(dialog)) {
                offered = picker->DBLookupListBox->count();
                return;
            }
            auto *support = qobject_cast<TFormDmgCreateSupport *>(dialog);
            QVERIFY(support);
            TDBInpListBox *list = support->DBInpListBox;
            const auto field = [support](const char *name) {
                return support->FieldByName(QLatin1String(name));
            };
            // A line counts as on when the field has a line in the list and that line is not
            // disabled. A field that has no line at all gives a negative index and counts as off.
            const auto on = [&](const char *name) {
                const int line = list->IndexOfField(field(name));
                return line >= 0 && !list->IsLineDisabled(line);
            };
            // The type is set before the pedestals, as the captions, price and shares checked
            // below must fit both together: type 4040 has the shares 0.58, 0.32, 0.1 and 0.0 when
            // pedestals are off.
            support->SetType(qint16(type));
            field("PedestalsNeedNo")->SetAsInteger(pedestals);
            QCOMPARE(on("DmgSupExtra"), !extraCaption.isEmpty());
            if (extraCaption.isEmpty())
                QCOMPARE(field("DmgSupExtra")->AsFloat(), 0.0);
            else
                QCOMPARE(list->InpTitles()->GetTitle(list->IndexOfField(field("DmgSupExtra"))), extraCaption);
            QCOMPARE(!field("DmgSupPriceFactor")->ReadOnly(), priceTyped);
            QCOMPARE(field("DmgSupPriceFactor")->AsFloat(), price);
            QCOMPARE(on("ClosetWallsFactor"), wallsOn);
            QCOMPARE(on("LeantoesFactor"), wallsOn);
            QCOMPARE(on("PedestalsFactor"), pedestalOn);
            QVERIFY(on("CrossBarFactor"));
            QCOMPARE(field("BuildingsTypeNo")->AsInteger(), spanTypeAfter);
            const TSupportData values = support->Values();
            QCOMPARE(QList<double>(values.Shares.begin(), values.Shares.end()), shares);
            // The shares are the dialog's own.
            list->GoToField(field("CrossBarFactor"));
            QVERIFY(list->DBLinesSource()->IsLineReadOnly(list->CurrentLine()));
            list->GoToField(field("BuildingsType"));
            // Opens the picker of span types. The script is entered again for it, counts the
            // entries and returns without a choice, and the Script closes the picker before this
            // call comes back.
            list->CallFieldTools();
            QCOMPARE(offered, spanTypesOffered);
            checked = true;
        });
        // The dialog is built directly, without the wear page. The place of the write function is
        // left empty, which is enough here because the script does not click OK and the dialog
        // must not end as accepted.
        TFormDmgCreateSupport dialog(&ProgramWearServices()->Catalog(nullptr), opened, false, {}, Main());
        QVERIFY(dialog.ShowModal() != QDialog::Accepted);
        QVERIFY(checked);
    }

    // The characteristics of an element stand under the element's own node, which takes no choice.
    void characteristicTreeUnderItsElement()
    {
        const TDmgCatalog &catalog = ProgramWearServices()->Catalog(nullptr);
        TFormSelectSubElement dialog(&catalog, Main());
        dialog.SetElement(185);
        QCOMPARE(dialog.TreeSubElements->topLevelItemCount(), 1);
        QTreeWidgetItem *top = dialog.TreeSubElements->topLevelItem(0);
        QCOMPARE(top->text(0), catalog.Find(185)->Name);
        QVERIFY(top->childCount() > 0);
        // The dialog opens on the element's own node, which is a heading and no characteristic. OK
        // stays disabled on it, so a user cannot leave the dialog with the element in place of one
        // of its characteristics.
        QCOMPARE(dialog.TreeSubElements->currentItem(), top);
        QVERIFY(!dialog.BtnOK->isEnabled());
    }

    // The type line opens the characteristic dialog: the type shows its full name and takes an input method it
    // allows; the method line offers only those; OK hands the values to the write.
    void spanTypeAndMethodByTools()
    {
        TAnswerer answerer;
        const TSpanData opened{3, 186, 1, 11.36, 1.0, 12.0, 2.0};
        // An optional tells a write that did not happen from one with default values. It is filled
        // by the write function given to the dialog below.
        std::optional<TSpanData> written;
        QStringList offered;
        Script([&](QDialog *dialog) {
            // Three dialogs pass through this script: the characteristic tree, the lookup list of
            // input methods and, around both, the span dialog itself. The inner ones are
            // recognised first and return, so the rest of the script runs once, for the span.
            if (auto *choice = qobject_cast<TFormSelectSubElement *>(dialog)) {
                // The types stand below the element's own node, so the search has to go down the
                // tree; without MatchRecursive it would look at the top level alone and find
                // nothing.
                const QList<QTreeWidgetItem *> found = choice->TreeSubElements->findItems(
                    QStringLiteral("Железобетонное плитное"), Qt::MatchExactly | Qt::MatchRecursive);
                QCOMPARE(found.size(), 1);
                choice->TreeSubElements->setCurrentItem(found.first());
                choice->BtnOK->click();
                return;
            }
            if (auto *picker = qobject_cast<TFormEditLookupField *>(dialog)) {
                for (int i = 0; i < picker->DBLookupListBox->count(); ++i)
                    offered << picker->DBLookupListBox->item(i)->text();
                return Pick(picker, QStringLiteral("По вложенным элементам"));
            }
            auto *span = qobject_cast<TFormDmgCreateBuild *>(dialog);
            QVERIFY(span);
            TDBInpListBox *list = span->DBInpListBox;
            const auto lineText = [&](const char *name) {
                return list->DBLinesSource()->GetLineText(list->IndexOfField(span->FieldByName(QLatin1String(name))));
            };
            QCOMPARE(lineText("DmgBldType"), QStringLiteral("Железобетонное балочное разрезное"));
            QCOMPARE(lineText("DmgBldInputMethod"), QStringLiteral("По таблице классификации"));
            list->GoToField(span->FieldByName(QStringLiteral("DmgBldType")));
            list->CallFieldTools();
            // The chosen type reaches the field at once, before OK. The dialog was opened with
            // type 186 and method 1, and 188 does not take method 1, so the next check expects the
            // method to have moved to 2 without any action by the user.
            QCOMPARE(span->Type(), qint16(188));
            QCOMPARE(lineText("DmgBldType"), QStringLiteral("Железобетонное плитное"));
            // The classification table is not allowed for the new type.
            QCOMPARE(span->InputMethod(), 2);
            QCOMPARE(lineText("DmgBldInputMethod"), QStringLiteral("Ручной ввод"));
            list->GoToField(span->FieldByName(QStringLiteral("DmgBldInputMethod")));
            list->CallFieldTools();
            QCOMPARE(lineText("DmgBldInputMethod"), QStringLiteral("По вложенным элементам"));
            // Typed with a decimal comma; the beam height handed to the write below is 1.25.
            TypeInto(span, "DmgBeamHeight", QStringLiteral("1,25"));
            span->BtnOK->click();
        });
        TFormDmgCreateBuild dialog(
            &ProgramWearServices()->Catalog(nullptr), opened, true,
            [&written](const TSpanData &data) {
                // Stands in for the page's write and leaves the database alone. Answering Written
                // tells the dialog that its values were taken, so it may close as accepted.
                written = data;
                return TPartOutcome::Written;
            },
            Main());
        QCOMPARE(dialog.ShowModal(), int(QDialog::Accepted));
        QCOMPARE(offered, (QStringList{QStringLiteral("Ручной ввод"), QStringLiteral("По вложенным элементам")}));
        QVERIFY(written);
        // Three values differ from the opened ones: type 186 became 188, method 1 became first 2
        // and then 4, and the beam height 1.0 became 1.25. Number, length, slab and consoles must
        // arrive as they were.
        QCOMPARE(*written, (TSpanData{3, 188, 4, 11.36, 1.25, 12.0, 2.0}));
        QCOMPARE(dialog.Values(), *written);
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
    }

    // Cancel asks before typed values are lost, and closes at once when nothing was changed.
    void spanCancel_data()
    {
        QTest::addColumn<QString>("length"); // typed into the length line; empty: nothing typed
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("closed");
        // The prepared answer is no, although no question is expected: if the dialog did ask, it
        // would stay open and the row would fail on that too.
        QTest::newRow("nothing changed") << QString() << int(IDNO) << 0 << true;
        QTest::newRow("changed, closed on yes") << QStringLiteral("15") << int(IDYES) << 1 << true;
        QTest::newRow("changed, kept on no") << QStringLiteral("15") << int(IDNO) << 1 << false;
    }
    void spanCancel()
    {
        QFETCH(QString, length);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(bool, closed);
        TAnswerer answerer;
        // The second answer lets the test's own close go.
        answerer.Answers = {answer, IDYES};
        bool open = true;
        bool wrote = false;
        QStringList asked;
        Script([&](QDialog *dialog) {
            auto *span = qobject_cast<TFormDmgCreateBuild *>(dialog);
            QVERIFY(span);
            if (!length.isEmpty())
                TypeInto(span, "DmgBldLength", length);
            span->BtnCancel->click();
            open = span->isVisible();
            // Copied before the script returns, because the Script's own reject may add a second
            // question, which would spoil the count of the one the Cancel button caused.
            asked = answerer.Asked;
        });
        TFormDmgCreateBuild dialog(
            &ProgramWearServices()->Catalog(nullptr), TSpanData{1, 186, 2, 11.36, 1.0, 12.0, 2.0}, false,
            [&wrote](const TSpanData &) {
                wrote = true;
                return TPartOutcome::Written;
            },
            Main());
        dialog.ShowModal();
        QCOMPARE(int(asked.size()), questions);
        if (questions > 0)
            QCOMPARE(asked.first(),
                     QStringLiteral("Изменения будут потеряны!\r\rЗакрыть окно без сохранения изменений?|Отмена "
                                    "изменений|123"));
        QCOMPARE(!open, closed);
        QVERIFY(!wrote);
    }

    // A span edited through its dialog from the page: renumbered with a new length, its rows and values move.
    void spanEdited()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear());
        CreateStructure();
        CreateSpan(11.36);
        QVERIFY(Select(180));
        // The group node 180 is selected and not the span's node, so the command works on the span
        // in the group's grid. There is one span here, which leaves no doubt about which it is.
        Script([](QDialog *dialog) {
            auto *span = qobject_cast<TFormDmgCreateBuild *>(dialog);
            QVERIFY(span);
            QVERIFY(span->EditsExisting());
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Редактирование данных пролетного строения"));
            TypeInto(span, "DmgBldNo", QStringLiteral("4"));
            TypeInto(span, "DmgBldLength", QStringLiteral("15.5"));
            span->BtnOK->click();
        });
        QVERIFY(Form()->ActExtraData->isEnabled());
        Form()->ActExtraData->trigger();
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        // The query does not filter by number, so rows left under the old number 1 would appear as
        // extra lines. The span's own row and its three bearing-part rows have to move together.
        QCOMPARE(Rows(QStringLiteral("SELECT DD_BldSup, DD_Element FROM DmgData WHERE DD_Bridge = ? AND DD_Element IN "
                                     "(185, 3001, 3100, 3200) ORDER BY 1, 2")),
                 (TRows{{4, 185}, {4, 3001}, {4, 3100}, {4, 3200}}));
        // The length alone was typed anew, so value 1 becomes 15.5 and the other three must
        // survive the move to number 4 unchanged.
        QCOMPARE(Rows(QStringLiteral("SELECT DE_BldSup, DE_ValueNo, DE_Value FROM DmgExtra WHERE DE_Bridge = ? AND "
                                     "DE_Element = 185 ORDER BY 1, 2")),
                 (TRows{{4, 1, 15.5}, {4, 2, 1.0}, {4, 3, 12.0}, {4, 4, 2.0}}));
        // The tree has to follow the new number too: a node under 4 and none left under 1.
        QVERIFY(Form()->FindElementNode(185, 4));
        QVERIFY(!Form()->FindElementNode(185, 1));
        QVERIFY(!Form()->StructureLocked());
    }

    // Deleting a span takes its data and its bearing parts; the other span takes the whole length.
    void deleteSpan()
    {
        TAnswerer answerer;
        QVERIFY(OpenWear());
        CreateStructure();
        CreateSpan(11.36);
        CreateSpan(20.0);
        QVERIFY(Select(180));
        // The deletion takes the span on which the group's grid stands. With two spans present the
        // row is chosen explicitly, and the question below has to name number 1.
        Form()->LocateGridRow(TDmgGrid::Buildings, 1);
        // Must be set before the trigger, since the question is asked and answered inside it.
        answerer.Answers = {IDYES};
        Form()->ActDelete->trigger();
        QCOMPARE(
            answerer.Asked.value(0),
            QStringLiteral("Внимание! Восстановить данные будет невозможно.\r\rУдалить данные об износе пролетного "
                           "строения №1 и его опорных частей?|Удаление данных об износе|123"));
        // The remaining span had the factor 0.63776 beside the deleted one; now it is 20 / 20 =
        // 1.0. Its bearing parts go from 1 / 2 to 1 / 1. The deleted span's rows would show up as
        // lines with number 1.
        QCOMPARE(Rows(QStringLiteral("SELECT DD_BldSup, DD_Element, DD_Factor FROM DmgData WHERE DD_Bridge = ? AND "
                                     "DD_Element IN (185, 3001) ORDER BY 1, 2")),
                 (TRows{{2, 185, 1.0}, {2, 3001, 1.0}}));
        QCOMPARE(Rows(QStringLiteral("SELECT COUNT(*) FROM DmgExtra WHERE DE_Bridge = ? AND DE_BldSup = 1")),
                 (TRows{{0}}));
        QVERIFY(!Form()->FindElementNode(185, 1));
        QVERIFY(!Form()->FindElementNode(3001, 1));
        // After the deletion the grid must stand on the span that is left, so that the next
        // command has a valid row to work on.
        QCOMPARE(Form()->GridRowKey(TDmgGrid::Buildings), 2);
        QVERIFY(!Form()->StructureLocked());
    }

    // A failure half way through a set or a deletion leaves every table as it was.
    void failureChangesNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("command");
        // The first column is the part of a CREATE TRIGGER statement that tells which write is
        // refused; the second picks the command that is run against it. Each trigger hits one kind
        // of row, so the command's other writes get through and have to be undone.
        QTest::newRow("mid-set") << QStringLiteral("BEFORE INSERT ON DmgData WHEN NEW.DD_Element = 150")
                                 << QStringLiteral("structure");
        QTest::newRow("mid-span") << QStringLiteral("BEFORE INSERT ON DmgData WHEN NEW.DD_Element = 3200")
                                  << QStringLiteral("span");
        QTest::newRow("mid-deletion") << QStringLiteral("BEFORE DELETE ON DmgExtra") << QStringLiteral("delete");
        QTest::newRow("mid-deletion of all")
            << QStringLiteral("BEFORE DELETE ON DmgParam") << QStringLiteral("delete all");
    }
    void failureChangesNothing()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, command);
        TAnswerer answerer;
        QVERIFY(OpenWear());
        // For the set itself the bridge must still be without wear; the other commands need a
        // structure and span 1 to work on.
        if (command != u"structure") {
            CreateStructure();
            CreateSpan(11.36);
        }
        // A delete trigger fires for rows that are really deleted. This parameter row of the
        // span's element 3100 makes sure that the deletion of all data has something to remove
        // from DmgParam, or the trigger would not fire and the command would succeed.
        Db()->ExecSQL(QStringLiteral("INSERT INTO DmgParam (DP_Bridge, DP_BldSup, DP_Element, DP_ParamNo, "
                                     "DP_ParamValue) VALUES (?, 1, 3100, '1', 5)"),
                      {Bridge});
        const TRows before = Tables();
        Db()->ExecScript(
            QStringLiteral("CREATE TRIGGER Refused %1 BEGIN SELECT RAISE(ABORT, 'refused'); END;").arg(trigger));
        // Remembers how many messages came before the command, so that just those of the command
        // itself are searched for the refusal.
        const qsizetype told = answerer.Asked.size();
        bool failed = false;
        // The failure may reach the test in two ways: as an exception thrown out of the call, or
        // as a message from the program's handler. Either counts as failed, and what matters is
        // the state of the tables afterwards.
        try {
            if (command == u"structure") {
                CreateStructure();
            } else if (command == u"span") {
                CreateSpan(7);
            } else {
                // The selected node decides what is deleted: the group 180 gives up one span with
                // its bearing parts, the top element 1 the whole of the bridge's wear data.
                QVERIFY(command == u"delete" ? Select(180) : Select(1));
                answerer.Answers = {IDYES};
                Form()->ActDelete->trigger();
            }
        } catch (const std::exception &) {
            failed = true;
        }
        // The command's failure is told by the program's handler.
        failed = failed || std::any_of(answerer.Asked.begin() + told, answerer.Asked.end(), [](const QString &asked) {
                     return asked.contains(u"refused");
                 });
        QVERIFY2(failed, qPrintable(answerer.Asked.join(u'\n')));
        // The snapshot includes the parameter row added above and, for the later commands, the
        // structure and the span. Equality thus means a complete rollback and not merely an
        // absence of new rows.
        QCOMPARE(Tables(), before);
        QVERIFY(!Db()->InTransaction());
        QVERIFY(!Form()->StructureLocked());
    }

    // A demonstration element's recommendations: its group's text for the zone of its wear, and "-//-" for the
    // current year in the same zone; the help tells how its wear comes about.
    void recommendationOfElement()
    {
        TAnswerer answerer;
        // Takes the first worn element with input method 1, whichever bridge it is on; the ORDER
        // BY keeps the choice the same from run to run. The constant Bridge has no wear rows and
        // would not serve here.
        const QVariantList row = Db()->SelectRows(QStringLiteral("SELECT DD_Bridge, DD_BldSup, DD_Element FROM "
                                                                 "DmgData WHERE DD_InputMethod = 1 AND DD_InputDamage "
                                                                 "> 0 ORDER BY DD_Bridge, DD_Element LIMIT 1"))
                                     .value(0);
        QVERIFY(!row.isEmpty());
        Main()->GotoBridge(row[0].toInt());
        QVERIFY(FormBridge()->ActivatePage(10));
        QVERIFY(Select(qint16(row[2].toInt()), qint16(row[1].toInt())));
        const TDamageCalculator *node = Form()->GetSelectedNode();
        // The zone is found by comparing the wear with the node's limits U1 to U3, so an element
        // without a norm level would be of no use here.
        QVERIFY(node->NormLevel != 0);
        const double calc = Form()->TblDmgData->FieldByName(QStringLiteral("DD_CalcDamage"))->AsFloat();
        const int zone = WearZone(calc, node->U1, node->U2, node->U3);
        TDatabase *system = OpenDatabaseByAlias(QStringLiteral("PSystemDB"));
        // The text is looked up for the characteristic when the row has one and for the element
        // itself when DD_SubElement is 0, and then for the zone of its calculated wear.
        const qint16 sub = qint16(Form()->TblDmgData->FieldByName(QStringLiteral("DD_SubElement"))->AsInteger());
        const QString expected = system
                                     ->SelectValue(QStringLiteral("SELECT DR_Recommendation FROM \"$DmgRcmm\", "
                                                                  "\"$DmgElem\" WHERE ID = ? AND DR_No = "
                                                                  "Recommendation AND DR_Zone = ?"),
                                                   {sub != 0 ? sub : row[2].toInt(), zone})
                                     .toString();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(Form()->TblDmgData->FieldByName(QStringLiteral("Calc_Recommendation"))->AsString(), expected);
        const QString current = Form()->TblDmgData->FieldByName(QStringLiteral("Cur_Recommendation"))->AsString();
        // Which branch applies depends on the data and on the current year. Wear that has stayed
        // in the same zone gives the ditto mark; wear that has moved to another zone must give a
        // text of its own.
        if (WearZone(node->CurrentYearWear, node->U1, node->U2, node->U3) == zone)
            QCOMPARE(current, QStringLiteral("-//-"));
        else
            QVERIFY(!current.isEmpty() && current != u"-//-");
        // Emptied so that the first entry below is the help text and not something said while the
        // page was opened. The help's text is the first section of the entry and its caption the
        // second.
        answerer.Asked.clear();
        Form()->PopInputHelpOnElement->trigger();
        QVERIFY(answerer.Asked.value(0).contains(QStringLiteral("Редактируемые поля:")));
        QVERIFY(answerer.Asked.value(0).section(u'|', 1, 1).startsWith(QStringLiteral("Справка по элементу \"")));
    }

    // ---- Manual input and regulation factors ----

    // A demonstration element of manual input: the dialog offers the model's levels, starts on "Другой" with the
    // stored wear, and the typed text takes either decimal character; a text that is no number keeps it open.
    void manualInput_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("messages");
        QTest::addColumn<double>("stored");
        // The typed wear is kept to two decimals, so 12,345 is stored as 12.35, although the
        // program's separator is a point.
        QTest::newRow("12,345 under a point") << QStringList{QStringLiteral("12,345")} << 0 << 12.35;
        // Wear is limited to 100, so 150 is stored as 100 without a message. An empty box in the
        // next row counts as 0, also without one.
        QTest::newRow("150") << QStringList{QStringLiteral("150")} << 0 << 100.0;
        QTest::newRow("empty box") << QStringList{QString()} << 0 << 0.0;
        // The first text gives one message and leaves the dialog open; the second is then typed
        // into the same dialog and accepted.
        QTest::newRow("not a number, then 7.5") << QStringList{QStringLiteral("5a"), QStringLiteral("7.5")} << 1 << 7.5;
    }
    void manualInput()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, messages);
        QFETCH(double, stored);
        const QChar separator = FormatSettings().DecimalSeparator;
        FormatSettings().DecimalSeparator = u'.';
        // The separator is a setting of the whole process. The guard puts the old one back even
        // when a failed check leaves the test early, so that later tests read numbers as before.
        const auto restore = qScopeGuard([separator] { FormatSettings().DecimalSeparator = separator; });
        TAnswerer answerer;
        const QVariantList row = Db()->SelectRows(QStringLiteral("SELECT DD_Bridge, DD_BldSup, DD_Element, "
                                                                 "DD_InputDamage FROM DmgData WHERE DD_InputMethod = "
                                                                 "2 AND DD_InputDamage > 0 ORDER BY DD_Bridge, "
                                                                 "DD_Element LIMIT 1"))
                                     .value(0);
        QVERIFY(!row.isEmpty());
        Main()->GotoBridge(row[0].toInt());
        QVERIFY(FormBridge()->ActivatePage(10));
        QVERIFY(Select(qint16(row[2].toInt()), qint16(row[1].toInt())));
        const TDamageCalculator *node = Form()->GetSelectedNode();
        bool shown = false;
        Script([&](QDialog *dialog) {
            auto *manual = qobject_cast<TFormDmgManualInput *>(dialog);
            QVERIFY(manual);
            shown = true;
            QVERIFY(manual->Buttons[6]->isChecked());
            QCOMPARE(manual->EditOther->text(), FloatToStr(row[3].toDouble()));
            // The model's levels are offered when it has them, the others stay disabled.
            QCOMPARE(manual->Buttons[0]->isEnabled(), node->NormLevel > 1);
            QCOMPARE(manual->Buttons[3]->isEnabled(), node->NormLevel == 3);
            if (node->NormLevel > 1)
                QCOMPARE(manual->LevelValue(1), ManualLevelValue(node->U1));
            // Each text is typed and confirmed in the same dialog. A refused one leaves it open
            // for the next, and after the last it has to be closed, which is why no click on
            // Cancel follows.
            for (const QString &text : typed) {
                manual->EditOther->setText(text);
                manual->BtnOK->click();
            }
            QVERIFY(!manual->isVisible());
        });
        Form()->ShowManualInput();
        // The other checks sit inside the script and would be skipped in silence if the dialog did
        // not open at all.
        QVERIFY(shown);
        QCOMPARE(answerer.Asked.size(), messages);
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT DD_InputDamage FROM DmgData WHERE DD_Bridge = ? AND "
                                                  "DD_BldSup = ? AND DD_Element = ?"),
                                   {row[0], row[1], row[2]})
                     .toDouble(),
                 stored);
    }

    // A level of the model chosen by its button gives its kept value.
    void manualInputLevel()
    {
        TFormDmgManualInput dialog;
        dialog.SetLevelValue(2, 33.333);
        dialog.SetLevelValue(7, 5);
        // Just levels 2 and 7 were given a value, so the first button stays disabled. Buttons
        // count from 0 and levels from 1: Buttons[1] is level 2.
        QVERIFY(!dialog.Buttons[0]->isEnabled());
        QVERIFY(dialog.Buttons[1]->isEnabled());
        dialog.Buttons[1]->setChecked(true);
        QCOMPARE(dialog.SelectedLevel(), 2);
        // The level was set to 33.333 and comes back as 33.33, rounded to two decimals like typed
        // wear.
        QCOMPARE(dialog.GetSelectedDamage(), 33.33);
        QVERIFY(!dialog.EditOther->isVisible() || dialog.EditOther->isHidden());
    }

    // The demonstration bridge's regulation structure (cones, a dam, fortification and aprons): the dialog reads
    // the lengths and the factors of the rows, a new cone length gives the cone and dam factors, OK stores the
    // lengths at the row's part and the factors of the cone and dam rows only.
    void regulationFactors()
    {
        TAnswerer answerer;
        // MIN over no rows gives null, which toInt turns into 0, so the check that follows also
        // catches a database without such a structure.
        const qint32 bridge = Db()->SelectValue(QStringLiteral("SELECT MIN(DD_Bridge) FROM DmgData WHERE DD_Element "
                                                               "= 5000 AND DD_SubElement = 5048"))
                                  .toInt();
        QVERIFY(bridge > 0);
        Main()->GotoBridge(bridge);
        QVERIFY(FormBridge()->ActivatePage(10));
        QVERIFY(Select(5000));
        QVERIFY(Form()->ActExtraData->isEnabled());
        // Reads the factors of the structure's rows in one range of elements, more of them than
        // the dialog is expected to change. The rows that must stay as they were are thereby
        // compared too.
        const auto factors = [bridge] {
            return Db()->SelectRows(QStringLiteral("SELECT DD_Element, DD_Factor FROM DmgData WHERE DD_Bridge = ? "
                                                   "AND DD_Element BETWEEN 5360 AND 5920 ORDER BY DD_Element"),
                                    {bridge});
        };
        const TRows before = factors();
        TRegulationData shown;
        Script([&](QDialog *dialog) {
            auto *regulation = qobject_cast<TFormDlgRegulationFactors *>(dialog);
            QVERIFY(regulation);
            QVERIFY(regulation->BtnCancel->isEnabled());
            // Copied before the record is edited, so these are the values the dialog read from the
            // database: 30 and 70 for the lengths.
            shown = regulation->Values();
            TMemTable *record = regulation->MemTblRegFactors;
            record->Edit();
            record->FieldByName(QStringLiteral("ConeBaseLength"))->SetAsFloat(40);
            regulation->BtnOK->click();
        });
        Form()->ActExtraData->trigger();
        QVERIFY2(answerer.Asked.isEmpty(), qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(shown.ConeBaseLength, 30.0);
        QCOMPARE(shown.DamBaseLength, 70.0);
        QCOMPARE(shown.FortificationFactor, 0.2);
        // Rest 1 - (0.2 + 0.1) = 0.7; share R2(40 / 110) = 0.36; cones R2(0.252) = 0.25, dam 0.45.
        QCOMPARE(shown.ApronFactor, 0.1);
        // Number 11 is the length of the cones and 12 that of the dam, both stored with -1 as the
        // part. Value 1 of the same element is compared with itself, which makes sure that the row
        // is still there without fixing its figure.
        QCOMPARE(Db()->SelectRows(QStringLiteral("SELECT DE_BldSup, DE_ValueNo, DE_Value FROM DmgExtra WHERE "
                                                 "DE_Bridge = ? AND DE_Element = 5000 ORDER BY DE_ValueNo"),
                                  {bridge}),
                 (TRows{{-1, 1,
                         Db()->SelectValue(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = ? "
                                                          "AND DE_Element = 5000 AND DE_ValueNo = 1"),
                                           {bridge})},
                        {-1, 11, 40.0},
                        {-1, 12, 70.0}}));
        // The expectation starts from the rows read before the dialog and changes the cones and
        // the dam only. Had the write touched a fortification or apron row, the comparison would
        // fail on it.
        TRows expected = before;
        for (QVariantList &row : expected) {
            const TRegulationRole role = RegulationRoleOf(qint16(row[0].toInt()));
            if (role == TRegulationRole::Cone)
                row[1] = 0.25;
            else if (role == TRegulationRole::Dam)
                row[1] = 0.45;
        }
        QCOMPARE(factors(), expected);
        QVERIFY(!Db()->InTransaction());
        QVERIFY(!Form()->StructureLocked());

        // Cancel writes nothing.
        const TRows stored = factors();
        Script([](QDialog *dialog) {
            auto *regulation = qobject_cast<TFormDlgRegulationFactors *>(dialog);
            QVERIFY(regulation);
            regulation->MemTblRegFactors->Edit();
            regulation->MemTblRegFactors->FieldByName(QStringLiteral("DamBaseLength"))->SetAsFloat(10);
            regulation->BtnCancel->click();
        });
        // Cancelling after a change may raise the question about lost values; the yes lets the
        // dialog close.
        answerer.Answers = {IDYES};
        Form()->ActExtraData->trigger();
        QCOMPARE(factors(), stored);
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = ? AND DE_Element "
                                                  "= 5000 AND DE_ValueNo = 12"),
                                   {bridge})
                     .toDouble(),
                 70.0);
    }

    // A failure half way through the regulation OK changes no table.
    void regulationFailureChangesNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        // Refuses the dam's length, value 12, while the cones' length with number 11 is allowed
        // through. The second row lets both lengths be stored and refuses the factor of the dam's
        // element 5450.
        QTest::newRow("lengths") << QStringLiteral("BEFORE INSERT ON DmgExtra WHEN NEW.DE_ValueNo = 12");
        QTest::newRow("dam factor") << QStringLiteral("BEFORE UPDATE ON DmgData WHEN NEW.DD_Element = 5450");
    }
    void regulationFailureChangesNothing()
    {
        QFETCH(QString, trigger);
        TAnswerer answerer;
        const qint32 bridge = Db()->SelectValue(QStringLiteral("SELECT MIN(DD_Bridge) FROM DmgData WHERE DD_Element "
                                                               "= 5000 AND DD_SubElement = 5048"))
                                  .toInt();
        Main()->GotoBridge(bridge);
        QVERIFY(FormBridge()->ActivatePage(10));
        QVERIFY(Select(5000));
        // Both tables the dialog writes to are read, the factors in DmgData and the lengths in
        // DmgExtra, since a rollback that covered one of them alone would leave lengths and
        // factors that do not belong together.
        const auto tables = [bridge] {
            TRows rows =
                Db()->SelectRows(QStringLiteral("SELECT * FROM DmgData WHERE DD_Bridge = ? ORDER BY 2, 3"), {bridge});
            rows << Db()->SelectRows(QStringLiteral("SELECT * FROM DmgExtra WHERE DE_Bridge = ? ORDER BY 2, 3, 4"),
                                     {bridge});
            return rows;
        };
        const TRows before = tables();
        Db()->ExecScript(
            QStringLiteral("CREATE TRIGGER Refused %1 BEGIN SELECT RAISE(ABORT, 'refused'); END;").arg(trigger));
        Script([](QDialog *dialog) {
            auto *regulation = qobject_cast<TFormDlgRegulationFactors *>(dialog);
            QVERIFY(regulation);
            regulation->MemTblRegFactors->Edit();
            // The value differs from the stored length of 30, so OK has something to write and the
            // trigger gets its chance to refuse.
            regulation->MemTblRegFactors->FieldByName(QStringLiteral("ConeBaseLength"))->SetAsFloat(55);
            regulation->BtnOK->click();
        });
        bool failed = false;
        try {
            Form()->ActExtraData->trigger();
        } catch (const std::exception &) {
            failed = true;
        }
        failed = failed || std::any_of(answerer.Asked.begin(), answerer.Asked.end(), [](const QString &asked) {
                     return asked.contains(u"refused");
                 });
        QVERIFY2(failed, qPrintable(answerer.Asked.join(u'\n')));
        QCOMPARE(tables(), before);
        QVERIFY(!Db()->InTransaction());
        QVERIFY(!Form()->StructureLocked());
    }

    // Right after a regulation structure's nested elements are made, the lengths are asked without Cancel: Esc
    // and Cancel leave the dialog open, OK stores them.
    void regulationAfterCreation()
    {
        TAnswerer answerer;
        const qint32 bridge = Db()->SelectValue(QStringLiteral("SELECT MIN(DD_Bridge) FROM DmgData WHERE DD_Element "
                                                               "= 5000 AND DD_SubElement = 5048"))
                                  .toInt();
        Main()->GotoBridge(bridge);
        QVERIFY(FormBridge()->ActivatePage(10));
        QVERIFY(Select(5000));
        bool stayedOpen = false;
        Script([&](QDialog *dialog) {
            auto *regulation = qobject_cast<TFormDlgRegulationFactors *>(dialog);
            QVERIFY(regulation);
            QVERIFY(!regulation->BtnCancel->isEnabled());
            QVERIFY(regulation->BtnOK->isEnabled());
            // Closing is tried in two ways, by a direct reject and by the Esc key, before the
            // dialog is looked at. It must still be open, because the new elements would otherwise
            // be left without the lengths that their factors are computed from.
            regulation->reject();
            QTest::keyClick(regulation, Qt::Key_Escape);
            stayedOpen = regulation->isVisible();
            regulation->MemTblRegFactors->FieldByName(QStringLiteral("ConeBaseLength"))->SetAsFloat(37.7);
            regulation->BtnOK->click();
        });
        // CreateNestedElements is called directly here and not through one of the page's commands,
        // so the test opens and ends the wear update around it itself.
        Form()->BeginWearUpdate();
        QVERIFY(ProgramWearServices()->CreateNestedElements(Form(), 5000));
        Form()->EndWearUpdate();
        QVERIFY(stayedOpen);
        // The one message is the announcement that more data are needed. The refused attempts to
        // close the dialog must not add any.
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY(answerer.Asked.first().startsWith(QStringLiteral("Сейчас потребуется ввести дополнительные данные")));
        // 37.7 and 70: share R2(37.7 / 107.7) = 0.35, cones R2(0.35 * 0.7) = 0.25 (0.245 with the bias), dam 0.45.
        QCOMPARE(Db()->SelectRows(QStringLiteral("SELECT DD_Element, DD_Factor FROM DmgData WHERE DD_Bridge = ? AND "
                                                 "DD_Element IN (5430, 5440, 5450) ORDER BY DD_Element"),
                                  {bridge}),
                 (TRows{{5430, 0.25}, {5440, 0.25}, {5450, 0.45}}));
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = ? AND DE_Element "
                                                  "= 5000 AND DE_ValueNo = 11"),
                                   {bridge})
                     .toDouble(),
                 37.7);
        QVERIFY(!Db()->InTransaction());
    }

    // ---- The change of the current year ----

    // Every State row with a wear gets the new year's traffic; wear and class come from wear rows (none: empty and
    // -1); a State row without a wear is left as it is; the stored year follows.
    void yearChange_data()
    {
        QTest::addColumn<QVariant>("stateWear");
        // The bridge has no wear rows, so this wear has nothing behind it. The change must replace
        // it by null and set the class to -1.
        QTest::newRow("state wear without wear rows") << QVariant(12.5);
        QTest::newRow("no state wear") << QVariant();
    }
    void yearChange()
    {
        QFETCH(QVariant, stateWear);
        TAnswerer answerer;
        // Class 3 and an empty current traffic are planted so that both outcomes show: a processed
        // row loses the 3 and gains a traffic figure, while a row without wear keeps both as they
        // are.
        Db()->ExecSQL(QStringLiteral("UPDATE State SET St_Damage = ?, St_ActionNo = 3, St_InpTrafficDaily = 1000, "
                                     "St_InpTrafficYear = 2020, St_InpTrafficYearlyAdd = 10, St_CurTrafficDaily = NULL "
                                     "WHERE St_Bridge = ?"),
                      {stateWear, Bridge});
        const QString stateOf = QStringLiteral("SELECT * FROM State WHERE St_Bridge = ?");
        const TRows before = Db()->SelectRows(stateOf, {Bridge});
        // A second bridge, one that does have wear rows, shows in the same run that wear is really
        // computed and not just emptied.
        const qint32 worn = Db()->SelectValue(QStringLiteral("SELECT MIN(DD_Bridge) FROM DmgData")).toInt();
        QVERIFY(ChangeCurrentYearOfDatabase(Form(), 2030));
        QCOMPARE(int(CurrentYearLimits().CurrentYear), 2030);
        if (stateWear.isNull()) {
            QCOMPARE(Db()->SelectRows(stateOf, {Bridge}), before);
        } else {
            const QVariantList state = Db()->SelectRows(QStringLiteral("SELECT St_Damage, St_ActionNo, "
                                                                       "St_CurTrafficDaily FROM State WHERE St_Bridge "
                                                                       "= ?"),
                                                        {Bridge})
                                           .value(0);
            QVERIFY(state.value(0).isNull());
            QCOMPARE(state.value(1).toInt(), -1);
            // The expected figure comes from the program's own traffic function with the planted
            // inputs: 1000 a day in 2020, growing by 10 a year, asked for 2030.
            QCOMPARE(state.value(2).toInt(), CurrentTraffic(2030, 1000, 10.0, 2020).value());
        }
        const QVariantList wornState =
            Db()->SelectRows(QStringLiteral("SELECT St_Damage, St_ActionNo FROM State WHERE St_Bridge = ?"), {worn})
                .value(0);
        QVERIFY(!wornState.value(0).isNull());
        // Wear and class are stored in separate columns, so the class is checked against the wear
        // that stands beside it in the same row.
        QCOMPARE(wornState.value(1).toInt(), GetDamageActionNo(wornState.value(0).toDouble()));
        // The current year is kept in DmgExtra in a row that belongs to no bridge: bridge, part
        // and element are -1 and the value number is 1. Other tests read and write the same row.
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = -1 AND DE_BldSup = "
                                                  "-1 AND DE_Element = -1 AND DE_ValueNo = 1"))
                     .toInt(),
                 2030);
        QVERIFY(!Db()->InTransaction());
    }

    // The change as the user runs it, with its dialog's start button.
    void RunYearChange(int year)
    {
        // QTest runs slots without parameters as tests, so this one, which takes the year, is left
        // for the tests to call. The script clicks Start and leaves it to the Script to close the
        // dialog if it is still open.
        Script([](QDialog *dialog) {
            auto *change = qobject_cast<TFormDmgChangeCurYear *>(dialog);
            QVERIFY(change);
            change->show();
            change->BtnStart->click();
        });
        Form()->ChangeCurrentYear(year);
        // Cleared at once, since a later dialog of the same test would otherwise be handed to a
        // script that expects the year dialog.
        SetModalRunner({});
    }

    // The road's grid shows the wear stored for the new year.
    void yearChangeShowsInTheRoadsGrid()
    {
        TAnswerer answerer;
        const qint32 worn = 1;
        // The road is taken from the bridge's own row, and two steps down from it lead to the list
        // of the road's bridges. The view kind is checked so that the grid read below is that
        // list.
        QVERIFY(Main()->GotoWay(
            Db()->SelectValue(QStringLiteral("SELECT Brd_WayNo FROM Bridge WHERE Brd_No = ?"), {worn}).toInt()));
        Main()->NextLevel();
        Main()->NextLevel();
        QCOMPARE(int(Main()->GetViewKind()), int(lcWayBridges));
        TQuery *grid = FormBridge()->QueryBridge;
        QVERIFY(grid->Locate(QStringLiteral("Brd_No"), worn));
        const double before = grid->FieldByName(QStringLiteral("St_Damage"))->AsFloat();
        RunYearChange(2045);
        QCOMPARE(Form()->GetCurrentYear(), 2045);
        const double stored =
            Db()->SelectValue(QStringLiteral("SELECT St_Damage FROM State WHERE St_Bridge = ?"), {worn}).toDouble();
        // The wear has to have grown with the later year. Without this check the comparison of
        // grid and table could also pass when nothing was recalculated.
        QVERIFY(stored > before);
        QCOMPARE(int(Main()->GetViewKind()), int(lcWayBridges));
        // The change may have reloaded the grid and moved its current row, so the bridge is looked
        // up again before its field is read.
        QVERIFY(grid->Locate(QStringLiteral("Brd_No"), worn));
        QCOMPARE(grid->FieldByName(QStringLiteral("St_Damage"))->AsFloat(), stored);
    }

    // The wear page keeps its element: the input form shows the row of the node the tree has selected.
    void yearChangeKeepsTheElement()
    {
        TAnswerer answerer;
        Main()->GotoBridge(1);
        QVERIFY(FormBridge()->PagesBuilt() && FormBridge()->ActivatePage(10));
        // Element 1220 of part 1 is a nested element and not the top node on which a rebuilt tree
        // could come to stand by itself, so keeping it means that the selection was really
        // restored.
        QVERIFY(Select(1220, 1));
        QCOMPARE(Form()->TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger(), 1220);
        RunYearChange(2045);
        QCOMPARE(Form()->GetCurrentYear(), 2045);
        QCOMPARE(Form()->GetSelectedElement(), 1220);
        QCOMPARE(Form()->GetSelectedNode()->BldSup(), qint16(1));
        // The tree and the input table are checked separately, by element and by part. If they
        // disagreed, the user would see one element selected and edit the row of another.
        QCOMPARE(Form()->TblDmgData->FieldByName(QStringLiteral("DD_Element"))->AsInteger(), 1220);
        QCOMPARE(Form()->TblDmgData->FieldByName(QStringLiteral("DD_BldSup"))->AsInteger(), 1);
    }

    // On a full disk the change writes nothing: the message says so in Russian, and the dialog ends its progress,
    // says that the wear and the year did not change, and may be started again.
    void yearChangeOnFullDisk()
    {
        TAnswerer answerer;
        const QString stateOf = QStringLiteral("SELECT * FROM State ORDER BY St_Bridge");
        const TRows before = Db()->SelectRows(stateOf);
        const QVariant storedYear =
            Db()->SelectValue(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = -1 "
                                             "AND DE_BldSup = -1 AND DE_Element = -1"));
        const int year = Form()->GetCurrentYear();
        QString info;
        // Both flags start with the value that would be wrong, so a script that never ran cannot
        // pass the checks below.
        bool barShown = true;
        bool startEnabled = false;
        Script([&](QDialog *dialog) {
            auto *change = qobject_cast<TFormDmgChangeCurYear *>(dialog);
            QVERIFY(change);
            change->show();
            // The disk is full during the click alone. The snapshots before it and the comparisons
            // after it work on a disk with room.
            ProgramDisk().SetFull(true);
            change->BtnStart->click();
            ProgramDisk().SetFull(false);
            // The labels, the progress bar and the button are read while the dialog is still open,
            // as the test is about what the user sees after the failure.
            info = change->LabelInfo1->text() + u'\n' + change->LabelInfo2->text();
            barShown = change->ProgressBar->isVisible();
            startEnabled = change->BtnStart->isEnabled();
            QVERIFY(change->isVisible());
            change->BtnCancel->click();
        });
        Form()->ChangeCurrentYear(2045);
        SetModalRunner({});
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY2(answerer.Asked[0].startsWith(DbErrorText(TDbErrorKind::DiskFull)), qPrintable(answerer.Asked[0]));
        // The English wording of the database's own error must not show through in the message.
        QVERIFY2(!answerer.Asked[0].contains(QStringLiteral("full")), qPrintable(answerer.Asked[0]));
        QVERIFY(!barShown);
        QVERIFY(startEnabled);
        QCOMPARE(info,
                 QStringLiteral("Пересчет износа сооружений на 2045 год не выполнен из-за ошибки: износ сооружений "
                                "и текущий год не изменены.\nНажмите кнопку [Запуск], чтобы повторить пересчет, "
                                "или кнопку [Отмена]."));
        // The year is held in the form, in the shared limits and in the database. All three must
        // still show the old one, or pages would compute for a year that the stored wear does not
        // belong to.
        QCOMPARE(Form()->GetCurrentYear(), year);
        QCOMPARE(int(CurrentYearLimits().CurrentYear), year);
        QVERIFY(!Db()->InTransaction());
        QCOMPARE(Db()->SelectRows(stateOf), before);
        QCOMPARE(Db()->SelectValue(QStringLiteral("SELECT DE_Value FROM DmgExtra WHERE DE_Bridge = -1 AND DE_BldSup = "
                                                  "-1 AND DE_Element = -1")),
                 storedYear);
        // With room on the disk again the same dialog runs the change.
        RunYearChange(2045);
        QCOMPARE(Form()->GetCurrentYear(), 2045);
    }

    // The change reads norms, classes and rows once per loop or bridge: every worn bridge gets the wear its own
    // page computes for the new year, whatever the road class of the bridges before it.
    void yearChangeMatchesThePage()
    {
        TAnswerer answerer;
        QVERIFY(ChangeCurrentYearOfDatabase(Form(), 2031));
        const TRows worn = Db()->SelectRows(QStringLiteral("SELECT St_Bridge, St_Damage FROM State WHERE St_Bridge IN "
                                                           "(SELECT DD_Bridge FROM DmgData) ORDER BY St_Bridge"));
        // The comparison is worth something only over several bridges in a row, because an error
        // in what is kept between them would show from the second one on.
        QVERIFY(worn.size() >= 10);
        for (const QVariantList &row : worn) {
            // Each bridge is opened on its page, which reads its own data and builds its own tree.
            // The wear of the top element 1 is the wear of the bridge and must equal what the
            // change stored.
            Main()->GotoBridge(row[0].toInt());
            QVERIFY(FormBridge()->ActivatePage(10));
            QVERIFY(Select(1));
            const TDamageCalculator *root = Form()->GetSelectedNode();
            QVERIFY(root);
            QCOMPARE(row[1].toDouble(), root->CurrentYearWear);
        }
    }

    // Speed and clearance follow the year for every State row with a wear, each from its own bridge's Common and State
    // rows and wear tree at the new year's traffic, while another bridge is shown.
    void yearChangeSpeedAndClearance()
    {
        TAnswerer answerer;
        // Puts bridge 8 on the page, so a calculation that took data from the bridge shown and not
        // from the one in turn would give wrong figures below.
        QVERIFY(OpenWear());
        // Stale values that the change must replace, and a traffic that grows with the year.
        Db()->ExecSQL(QStringLiteral("UPDATE State SET St_AllowedSpeed = 999, St_RequiredGabarit = 999, "
                                     "St_InpTrafficDaily = 3000, St_InpTrafficHourly = 300, St_InpTrafficYear = 2020, "
                                     "St_InpTrafficYearlyAdd = 5"));
        QVERIFY(ChangeCurrentYearOfDatabase(Form(), 2035));
        // The columns are used by position below: 0 to 5 come from State, 6 to 11 from Common. The
        // outer join keeps a State row whose bridge has no Common row, with nulls in the last six.
        const TRows rows = Db()->SelectRows(QStringLiteral(
            "SELECT St_Bridge, St_AllowedSpeed, St_RequiredGabarit, St_CurTrafficDaily, St_CurTrafficHourly, "
            "St_InpMaxDiffGradient, Cm_WayCategory, Cm_WayType, Cm_TraceNum, Cm_BridgeLength, Cm_Width_G, "
            "Cm_Width_G2 FROM State LEFT JOIN Common ON Cm_Bridge = St_Bridge WHERE St_Damage IS NOT NULL ORDER BY "
            "St_Bridge"));
        QVERIFY(rows.size() > 2);
        // The calculation of many bridges has to stand between BeginBridgeLoop and EndBridgeLoop,
        // as the other direct calls of CalcBridgeDamage in these tests do. A check that fails in
        // between leaves the test before the loop is ended.
        Form()->BeginBridgeLoop();
        TObjectNode root{QString()};
        int worn = 0;
        for (const QVariantList &r : rows) {
            const QByteArray bridge = r[0].toByteArray();
            QCOMPARE(r[3].toInt(), CurrentTraffic(2035, 3000, 5.0, 2020).value());
            QCOMPARE(r[4].toInt(), CurrentTraffic(2035, 300, 5.0, 2020).value());
            const double wear = CalcBridgeDamage(Form(), &root, r[0].toInt(), r[6]);
            TSafeSpeedInput speed = SafeSpeedInputOf(r[6], r[7], r[8], r[5], r[10], r[11], r[4], r[9]);
            // A wear of -1 means that the bridge has none to compute. The speed is then worked out
            // without the wear of the deck, so no DeckWear function is given.
            if (wear != -1) {
                ++worn;
                // The function reads the tree under root, which holds the bridge just computed. It
                // must be used before the next turn of the loop fills root with another bridge.
                speed.DeckWear = [&root](qint16 element) {
                    return DeckElementWear(&root, element);
                };
            }
            const QVariant expectedSpeed = CalcSafeSpeed(speed, false);
            TReqGabaritInput gabarit;
            gabarit.DailyTraffic = r[3];
            gabarit.RoadKind = r[7];
            gabarit.Lanes = r[8];
            gabarit.Category = r[6].toInt();
            const QVariant expectedGabarit = CalcRequiredGabarit(gabarit, false);
            // A null would turn into 0 in the comparison below, so it is ruled out first; the
            // bridge's number is printed to tell which one failed.
            QVERIFY2(!expectedSpeed.isNull() && !expectedGabarit.isNull(), bridge.constData());
            QVERIFY2(qFuzzyCompare(r[1].toDouble(), expectedSpeed.toDouble()), bridge.constData());
            QVERIFY2(qFuzzyCompare(r[2].toDouble(), expectedGabarit.toDouble()), bridge.constData());
        }
        DeleteChildNodes(&root);
        Form()->EndBridgeLoop();
        // At least two bridges must have gone through the branch with deck wear, or the test would
        // have compared speeds that do not depend on wear.
        QVERIFY(worn > 1);
        QVERIFY(answerer.Asked.isEmpty());
    }

    // Another copy changed the stored current year: a wear update of this copy takes that year and stores the wear
    // computed for it, never for the year it read at the start.
    void wearUpdateTakesStoredYear()
    {
        TAnswerer answerer;
        const qint32 worn = Db()->SelectValue(QStringLiteral("SELECT MIN(DD_Bridge) FROM DmgData")).toInt();
        Main()->GotoBridge(worn);
        QVERIFY(FormBridge()->PagesBuilt() && FormBridge()->ActivatePage(10));
        QTreeWidgetItem *top = Form()->TreeDmgElements->topLevelItem(0);
        QVERIFY(top);
        const short year = CurrentYearLimits().CurrentYear;
        // Eight years later, so that the wear for the two years is clearly different; the check
        // with qFuzzyCompare below makes sure of it.
        const short newYear = short(year + 8);
        {
            // A second connection to the same file plays the other copy. Its block ends before the
            // recalculation, so the connection is gone by the time this copy writes.
            TDatabase other(QStringLiteral("OtherCopy"), QStringLiteral("velmarod.sqlite"));
            other.Open(Db()->Folder());
            // Replaces the row of the current year or makes it when the database has none yet.
            // Nothing tells the first connection about it.
            other.ExecSQL(QStringLiteral("INSERT OR REPLACE INTO DmgExtra (DE_Bridge, DE_BldSup, DE_Element, "
                                         "DE_ValueNo, DE_Value) VALUES (-1, -1, -1, 1, ?)"),
                          {newYear});
        }
        // The wear update under test. The year in memory is still the old one when it starts and
        // has to be the stored one when it is done.
        Form()->RecalcSelected(top);
        QCOMPARE(CurrentYearLimits().CurrentYear, newYear);
        const QVariant category =
            Db()->SelectValue(QStringLiteral("SELECT Cm_WayCategory FROM Common WHERE Cm_Bridge = ?"), {worn});
        // Computes the bridge's wear for any year apart from the page. The shared current year is
        // set for the length of the call and put back on return, so both years can be tried
        // without disturbing the checks that follow.
        const auto wearOf = [&](short at) {
            const QScopedValueRollback atYear(CurrentYearLimits().CurrentYear, at);
            Form()->BeginBridgeLoop();
            TObjectNode root{QString()};
            const double wear = CalcBridgeDamage(Form(), &root, worn, category);
            DeleteChildNodes(&root);
            Form()->EndBridgeLoop();
            return wear;
        };
        const double expected = wearOf(newYear);
        QVERIFY(expected > 0);
        // If both years gave the same wear, the comparison with the stored figure could not tell
        // which of them the update had used.
        QVERIFY(!qFuzzyCompare(expected, wearOf(year)));
        const double stored =
            Db()->SelectValue(QStringLiteral("SELECT St_Damage FROM State WHERE St_Bridge = ?"), {worn}).toDouble();
        QVERIFY2(qFuzzyCompare(stored, expected), qPrintable(QStringLiteral("%1 %2").arg(stored).arg(expected)));
        QVERIFY(!Db()->InTransaction());
    }

    // A stop, a failure half way or a State record another copy edits keep State, the stored year and the year
    // in memory as they were.
    void yearChangeWritesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << QStringLiteral("cancel");
        QTest::newRow("failure mid-write") << QStringLiteral("failure");
        QTest::newRow("record edited by another copy") << QStringLiteral("other copy");
    }
    void yearChangeWritesNothing()
    {
        QFETCH(QString, how);
        TAnswerer answerer;
        // The page reads the stored year when it is first needed.
        QVERIFY(Form());
        const short year = CurrentYearLimits().CurrentYear;
        const QString tables = QStringLiteral("SELECT * FROM State ORDER BY St_Bridge");
        const TRows before = Db()->SelectRows(tables);
        const TRows extra = Db()->SelectRows(QStringLiteral("SELECT * FROM DmgExtra WHERE DE_Bridge = -1"));
        QProcess other;
        if (how == u"failure")
            Db()->ExecScript(QStringLiteral("CREATE TRIGGER Refused BEFORE UPDATE ON State WHEN OLD.St_Bridge = 12 "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        if (how == u"other copy") {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELMAROD_TEST_STATE_LOCK"), Db()->Folder());
            other.setProcessEnvironment(env);
            // Starts this same test program a second time. The variable set above makes main()
            // take the part of the other copy, with the folder of this database.
            other.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(other.waitForReadyRead(60000));
            // The line is written after the record has been locked, so the change cannot start too
            // early and slip past the lock.
            QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));
        }
        bool written = true;
        QString failure;
        try {
            // The function is the progress report of the change and returns whether to go on. For
            // "cancel" it says no once three bridges are done, in the other two cases it lets the
            // change run until it fails by itself.
            written = ChangeCurrentYearOfDatabase(Form(), 2031,
                                                  [&how](int done, int) { return how != u"cancel" || done < 3; });
        } catch (const std::exception &e) {
            failure = ExceptionMessage(e);
        }
        // The holder waits for input and would not end on its own. It is stopped before the rows
        // are compared, and its end is awaited so that no process is left with the database when
        // the folder is removed.
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(60000);
        }
        // The two ways of not finishing are told differently: a stop by the user returns false
        // without an exception, a refused write or a locked record throws.
        if (how == u"cancel")
            QVERIFY(!written);
        else
            QVERIFY(!failure.isEmpty());
        QCOMPARE(Db()->SelectRows(tables), before);
        QCOMPARE(Db()->SelectRows(QStringLiteral("SELECT * FROM DmgExtra WHERE DE_Bridge = -1")), extra);
        QCOMPARE(CurrentYearLimits().CurrentYear, year);
        QVERIFY(!Db()->InTransaction());
    }

    // The page's tables are not read again for each bridge: a bridge more in the change costs the read of its wear
    // rows and the write of its state record, two statements (norms read once per element aside).
    void yearChangeStatementsPerBridge()
    {
        TAnswerer answerer;
        QVERIFY(Form());
        const auto statementsOfChange = [](int year) {
            int statements = 0;
            // SQLite calls this function for the statements that run on the connection, whichever
            // part of the program sends them, so reads hidden inside forms and tables are counted
            // too.
            sqlite3_trace_v2(
                Db()->Handle(), SQLITE_TRACE_STMT,
                [](unsigned, void *counter, void *, void *) {
                    ++*static_cast<int *>(counter);
                    return 0;
                },
                &statements);
            const bool written = ChangeCurrentYearOfDatabase(Form(), year);
            // The trace points to a local counter and must be taken off before the function
            // returns.
            sqlite3_trace_v2(Db()->Handle(), 0, nullptr, nullptr);
            return written ? statements : -1;
        };
        const QString worn = QStringLiteral("SELECT COUNT(*) FROM State WHERE St_Damage IS NOT NULL");
        const int all = Db()->SelectValue(worn).toInt();
        const int withAll = statementsOfChange(2033);
        // Takes half of the bridges out of the change, since a State row without wear is skipped.
        // The other data stay, so the difference between the two counts is the cost of the bridges
        // left out.
        Db()->ExecSQL(QStringLiteral("UPDATE State SET St_Damage = NULL WHERE St_Bridge IN (SELECT St_Bridge FROM "
                                     "State WHERE St_Damage IS NOT NULL ORDER BY St_Bridge LIMIT ?)"),
                      {all / 2});
        const int fewer = all - Db()->SelectValue(worn).toInt();
        QVERIFY(fewer >= 5);
        const int withFewer = statementsOfChange(2034);
        QVERIFY(withAll > 0 && withFewer > 0);
        // An example: with 10 bridges fewer the difference must stay below 30. Two statements a
        // bridge make 20 and leave some room for norms read once per element; a third statement
        // for each bridge would reach 30 and fail.
        QVERIFY2(
            withAll - withFewer < 3 * fewer,
            qPrintable(QStringLiteral("%1 statements more for %2 bridges more").arg(withAll - withFewer).arg(fewer)));
    }

    // While the change writes, State is held whole by one lock: another copy can start no edit of a State record,
    // not even of one the change leaves alone, and is let in again once the change is written.
    void yearChangeHoldsStateWhole()
    {
        TAnswerer answerer;
        QVERIFY(Form());
        // Without a wear the constant bridge is one the change passes over. A lock on single
        // changed records would leave it free, so the probe on it can tell the two ways of locking
        // apart.
        Db()->ExecSQL(QStringLiteral("UPDATE State SET St_Damage = NULL WHERE St_Bridge = ?"), {Bridge});
        const qint32 written =
            Db()->SelectValue(QStringLiteral("SELECT MIN(St_Bridge) FROM State WHERE St_Damage IS NOT NULL")).toInt();
        TDatabase other(QStringLiteral("OtherCopy"), QStringLiteral("velmarod.sqlite"));
        other.Open(Db()->Folder());
        const auto *owner = reinterpret_cast<const TDataSet *>(&other);
        const QString untouched = QString::number(Bridge);
        struct TProbe
        {
            std::function<void()> Run;
        } probe;
        QList<TDbErrorKind> refused;
        // Tries to lock the untouched record from the second connection and gives it back at once
        // if that works. A refusal is noted by its kind, so an error of another sort would not
        // pass for a lock.
        probe.Run = [&] {
            try {
                other.LockRecord(owner, QStringLiteral("State"), untouched);
                other.UnlockRecord(owner, QStringLiteral("State"), untouched);
            } catch (const EDatabaseError &e) {
                refused << e.Kind();
            }
        };
        // Makes the probe callable from SQL. The trigger below can then run it in the middle of
        // the change's own writing, a moment the test could not otherwise reach.
        sqlite3_create_function(
            Db()->Handle(), "StateWriteProbe", 0, SQLITE_UTF8, &probe,
            [](sqlite3_context *context, int, sqlite3_value **) {
                static_cast<TProbe *>(sqlite3_user_data(context))->Run();
                sqlite3_result_null(context);
            },
            nullptr, nullptr);
        // A temporary trigger belongs to this connection and adds nothing to the database file
        // that the other copy reads. It fires for one bridge, so one refusal is expected in the
        // list.
        Db()->ExecScript(QStringLiteral("CREATE TEMP TRIGGER StateWriteProbe AFTER UPDATE ON main.State WHEN "
                                        "NEW.St_Bridge = %1 BEGIN SELECT StateWriteProbe(); END;")
                             .arg(written));
        // The trigger is dropped before the function it calls is removed. The guard is declared
        // after the probe and therefore runs while the probe still exists, also when a check
        // fails.
        const auto drop = qScopeGuard([] {
            Db()->ExecScript(QStringLiteral("DROP TRIGGER temp.StateWriteProbe"));
            sqlite3_create_function(Db()->Handle(), "StateWriteProbe", 0, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                    nullptr);
        });
        QVERIFY(ChangeCurrentYearOfDatabase(Form(), 2032));
        QCOMPARE(refused, QList<TDbErrorKind>{TDbErrorKind::RecordLocked});
        // Called outside any try block: a lock that outlived the change would throw here and fail
        // the test.
        other.LockRecord(owner, QStringLiteral("State"), untouched);
        other.UnlockRecord(owner, QStringLiteral("State"), untouched);
    }

    // The bridge data are checked before anything is made; the general data show the field to mend.
    void checksBeforeCreation_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("message");
        // The first column is pasted into an UPDATE of the bridge's Common row. Here the
        // inspection in 2005 lies before the building year 2010; the other two rows spoil a single
        // field each.
        QTest::newRow("inspection before building")
            << QStringLiteral("Cm_BuildingYear = 2010, Cm_InspectionDate = '2005-05-01'")
            << QStringLiteral("Необходимо исправить неверные данные:\r\n\"Год постройки\" оказался больше \"Даты "
                              "текущего обследования\".");
        QTest::newRow("no building year")
            << QStringLiteral("Cm_BuildingYear = NULL")
            << QStringLiteral("Необходимо заполнить поле \"Год постройки\", значение которого будет использоваться для "
                              "полей \"Год начала износа\" в процессе создания элементов.");
        QTest::newRow("no category") << QStringLiteral("Cm_WayCategory = 9")
                                     << QStringLiteral("Необходимо в форме \"Общие сведения\" ввести правильную "
                                                       "категорию дороги.");
    }
    void checksBeforeCreation()
    {
        QFETCH(QString, set);
        QFETCH(QString, message);
        TAnswerer answerer;
        // Done before the bridge is opened, so the forms read the spoiled data from the start.
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET %1 WHERE Cm_Bridge = ?").arg(set), {Bridge});
        QVERIFY(OpenWear());
        answerer.Asked.clear();
        // Reaching any dialog is the failure here: the checks have to speak before the user is
        // asked for anything.
        Script([](QDialog *) { QFAIL("no dialog before the checks pass"); });
        Form()->ActCreate->trigger();
        QCOMPARE(answerer.Asked.value(0), message + QStringLiteral("|Нельзя создать данные об износе|10"));
        // The page with tag 1 must have come to the front in place of the wear page, so that the
        // user stands where the field can be mended.
        QCOMPARE(FormBridge()->GetPageTag(), 1);
        QCOMPARE(Rows(QStringLiteral("SELECT COUNT(*) FROM DmgData WHERE DD_Bridge = ?")), (TRows{{0}}));
    }

    // A span or a support made after the structure is checked against the bridge data as the structure was: a
    // building year outside the start-year limits is told and nothing is made.
    void checksBeforePartCreation_data()
    {
        QTest::addColumn<int>("group");
        QTest::newRow("span") << 180;
        QTest::newRow("support") << 4000;
    }
    void checksBeforePartCreation()
    {
        QFETCH(int, group);
        TAnswerer answerer;
        QVERIFY(OpenWear());
        CreateStructure();
        // The structure was made with the valid year 1980, so the check at its creation has
        // already passed. The year is spoiled afterwards, and the part's own check has to find it.
        Db()->ExecSQL(QStringLiteral("UPDATE Common SET Cm_BuildingYear = 1700 WHERE Cm_Bridge = ?"), {Bridge});
        // The bridge is opened anew because the row was changed behind the forms' backs; the wear
        // page and the node have to be chosen again as well.
        Main()->GotoBridge(Bridge);
        QVERIFY(FormBridge()->ActivatePage(10));
        QVERIFY(Select(qint16(group)));
        const TRows before = Tables();
        answerer.Asked.clear();
        Script([](QDialog *) { QFAIL("no dialog before the checks pass"); });
        Form()->ActCreate->trigger();
        QVERIFY2(answerer.Asked.value(0).startsWith(QStringLiteral("Значение поля \"Год постройки\" (1700) нельзя")),
                 qPrintable(answerer.Asked.join(u'\n')));
        QVERIFY(answerer.Asked.value(0).endsWith(QStringLiteral("|Нельзя создать данные об износе|10")));
        QCOMPARE(FormBridge()->GetPageTag(), 1);
        QCOMPARE(Tables(), before);
    }
};

// The other program copy of the year change: holds State record 12 (a bridge with wear) in edit until killed.
int RunStateLockHolder(const QString &folder)
{
    // The table below finds its database by this name, so the two must agree, and the database has
    // to outlive the table.
    TDatabase db(QStringLiteral("Other"), QStringLiteral("velmarod.sqlite"));
    db.Open(folder);
    TTable state;
    state.SetDatabaseName(QStringLiteral("Other"));
    state.SetTableName(QStringLiteral("State"));
    state.Open();
    // Leaving here without the word "locked" lets the waiting test fail on its first read and not
    // on a misleading result of the change.
    if (!state.Locate(QStringLiteral("St_Bridge"), 12))
        return 2;
    // Putting the record into edit takes the lock on it. No value is changed or posted, so the
    // holder leaves the data as they are.
    state.Edit();
    // The line has to be flushed, which endl does: the test waits on the other end of the pipe and
    // would not see a line kept in the buffer.
    std::cout << "locked" << std::endl;
    std::string line;
    // Waits on its input to keep the table in edit and the lock held. The test sends nothing and
    // ends the process itself; if the input is closed, the holder returns on its own.
    std::getline(std::cin, line);
    return 0;
}

// The program has two parts. With the variable set it is the other copy that holds a lock,
// otherwise it runs the tests; yearChangeWritesNothing starts the first part from within the
// second.
int main(int argc, char **argv)
{
    const QString lockFolder = qEnvironmentVariable("VELMAROD_TEST_STATE_LOCK");
    if (!lockFolder.isEmpty()) {
        // The lock holder shows no window, so the application object without a user interface is
        // enough.
        QCoreApplication app(argc, argv);
        try {
            return RunStateLockHolder(lockFolder);
        } catch (const std::exception &e) {
            // An error is printed and turned into an exit code, as no test framework is there to
            // report it; the waiting test notices that the expected line does not come.
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    QApplication app(argc, argv);
    TestWearCreate test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_wear_create.moc"
