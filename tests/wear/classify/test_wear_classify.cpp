// The classification dialogs: their computations as tables of cases, the dialogs over fixture files and the
// stored values of a copy of the demonstration database, and the wear page opening them as a user does.

#include "app/object_forms_list.h"
#include "demo_home.h"
#include "framework/controls/my_tree_view.h"
#include "framework/dialogs/form_field_help.h"
#include "framework/field_editor/db_inp_list_box.h"
#include "framework/settings/config.h"
#include "framework/settings/damage_config.h"
#include "other_copy.h"
#include "passport/bridge/form_bridge.h"
#include "passport/main/form_main.h"
#include "passport/main/module_database.h"
#include "passport/main/startup.h"
#include "platform/base/exceptions.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/grid/db_grid.h"
#include "platform/registry/registry.h"
#include "platform/text/cp1251.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "test_support.h"
#include "wear/classify/classify_calc.h"
#include "wear/classify/classify_store.h"
#include "wear/classify/dmg_input_list.h"
#include "wear/classify/form_dmg_extent.h"
#include "wear/classify/form_dmg_sag.h"
#include "wear/page/form_damage.h"
#include "wear/page/wear_services.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

namespace {

// A structure of no demonstration row: the dialogs' own values only.
constexpr qint32 FixtureBridge = 9001;

// Five degrees, each with a number and name, a count of table rows, the rows or a constant wear,
// and the parameter's name. Rows 1 and 2 have the count 0 and a constant, so they are marks of 60
// and 70. Rows 3 to 5 hold intervals X1 X2 Y1 Y2, read by interpolation. Rows 4 and 5 are there
// for the rounding: the value 1 gives 1/3 and 12.345678.
const char *const ExtentFixture = R"(Проверочная таблица
----
Степень повреждения
5
----
1  Первая степень
0
60
Наличие
----
2  Вторая степень
0
70
Наличие
----
3  По таблице
2
0 50 0 20
50 100 20 60
Площадь, %
----
4  Треть
1
0 3 0 1
Площадь, %
----
5  Округление
1
0 100 0 1234.5678
Площадь, %
----
)";

// After the name come the group number and the wear. Rows 2 and 3 share group 2, so they can stand
// together (20 + 30), while row 1 is alone in group 1.
const char *const LightFixture = R"(Проверка групп
----
Состояние
3
----
1  Группа один
1
10
----
2  Группа два, первая
2
20
----
3  Группа два, вторая
2
30
----
)";

// Each kind has its own block: the name, the greatest wear it may give, the count of its degrees,
// then the degrees as in the extent layout. The first kind's marks add up to 130 against its
// maximum of 50, so the cap shows.
const char *const TypeFixture = R"(----
Проверка видов
2
----
Вид повреждения
----
1  Первый вид
50
2
1.1  Первая степень
0
60
Наличие
1.2  Вторая степень
0
70
Наличие
----
Вид повреждения
----
2  Второй вид
100
1
2.1  По таблице
1
0 100 0 40
Доля, %
)";

const char *const FootFixture = R"(Проверка тротуаров
----
Виды повреждений
1
1
----
По размеру участка
----
1  По площади
1
----
1.1  Выбоины
0
2.5
----
По параметру
----
2  По параметру
1
----
2.1  Бордюры
1
0 100 0 30
Длина, %
)";

// One mark of 20. Marked, it brings the reducing factor from 1 to 0.8.
const char *const ProtectFixture = R"(Проверка ограждения
----
Степень повреждения
1
----
1  Наезды
0
20
Наличие
----
)";

// Span types 186 (the camber and the zero sag give 0) and 187 (they give 7 and 3); with L = 30 m the limits of
// rows 3 to 5 are 10, 20 and 30 mm.
const char *const SagFixture = R"(Проверка прогибов
L/f 186 187
5
-1    0  7
0     0  3
3000 10 10
1500 20 20
1000 30 30
)";

// The dialog of a class over a fixture text, its context on the fixture structure.
template<class T>
std::unique_ptr<T> MakeDialog(const QString &folder, const char *text, TDmgDialogContext context = {})
{
    // The name is the same for each dialog of a folder, so a second call overwrites the text of
    // the first. The computations stand this because a dialog has its table once SetDmgFileName
    // returns; the file viewer test makes one dialog only.
    const QString path = QDir(folder).filePath(QStringLiteral("fixture.dmg"));
    QFile file(path);
    // A null result is how the caller learns that the fixture could not be written, hence the
    // QVERIFY on the dialog in the tests.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    // The literals are UTF-8 with plain line feeds; the file gets Windows-1251 with CRLF line
    // ends, the form the fileErrors texts use too.
    file.write(Cp1251Encode(QString::fromUtf8(text).replace(u'\n', QStringLiteral("\r\n"))));
    // Closed before the dialog reads it, so that the buffered text is on the disk.
    file.close();
    // A context that brings its own database is taken whole, its key included. Tests that read
    // stored rows back pass one, since they need to know the key; the others get the fixture
    // structure as a whole, element 100.
    if (!context.Db) {
        context.Db = ModuleDatabase()->DbVelmarod();
        context.Key = {FixtureBridge, -1, 100};
    }
    // The dialog is owned from here on, so an exception out of SetDmgFileName frees it on the way
    // to the test.
    auto dialog = std::make_unique<T>(context);
    dialog->SetDmgFileName(path);
    return dialog;
}

// Shows the dialog as the page does (the values load) without a modal loop.
void Show(QDialog *dialog)
{
    // A non-modal show, so control comes back to the test, which then types values and clicks
    // buttons itself.
    dialog->show();
    // Runs the events the show has posted before the test looks at sizes, buttons or values.
    QCoreApplication::processEvents();
}

// Runs the action and gives the text of the exception it threw, or an empty string if it threw
// none. This catches what comes straight out of a call; errors raised inside the grids' and
// buttons' handlers arrive in m_errors instead.
QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        return ExceptionMessage(e);
    }
    return {};
}

} // namespace

// One running application serves the whole class: initTestCase starts it on a fresh demonstration
// home and cleanupTestCase ends it. Qt Test runs the slots in the order they are declared, and the
// database is not restored between them, so a test that changes bridge 1 affects those after it.
// Tests of the dialogs alone write under FixtureBridge, whose rows cleanup removes.
class TestWearClassify : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_home = nullptr;
    // Holds the fixture and spoiled files; the folder goes away with the test object.
    QTemporaryDir m_files;
    // Must be reset before the home folder is deleted, as it works with the database kept there.
    std::unique_ptr<TVelmarodRun> m_run;
    // Messages of exceptions that reached the application's handler, such as those from a cell
    // edit or a button click. Emptied before each test, so a count of 1 means an error of that
    // test.
    QStringList m_errors;

    static TDatabase *Db() { return ModuleDatabase()->DbVelmarod(); }
    TFormMain *Main() const { return m_run->Main(); }
    static TFormDamage *Form() { return FormDamage(); }
    static QVariant Value(const QString &sql, const QVariantList &params = {})
    {
        return Db()->SelectValue(sql, params);
    }
    // Goes to the structure and turns its page control to the wear page. False means that the main
    // window did not show the structure, its pages were not built, or the page could not be made
    // current.
    bool OpenWear(qint32 bridge)
    {
        Main()->GotoBridge(bridge);
        TFormBridge *bridgeForm = FormBridge();
        if (Main()->GetViewKind() != lcBridge || !bridgeForm->PagesBuilt())
            return false;
        // The position is looked up through the tab itself, so a change in the order of the pages
        // does not matter here.
        const int index = bridgeForm->PagesBridge->indexOf(Form()->TabDamage);
        return bridgeForm->PagesBridge->SetActivePageIndex(index);
    }
    // Walks the tree depth first and gives the first node whose object has this element and part,
    // or null. A part of -1 stands for the structure itself; spans and supports have their own
    // numbers.
    static QTreeWidgetItem *FindNode(qint16 element, qint16 bldSup)
    {
        QTreeWidgetItem *found = nullptr;
        // Held in a std::function because the lambda calls itself, which it could not do through
        // an auto variable of its own initializer.
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
            auto *object = qobject_cast<TDamage_Any *>(NodeObject(item));
            // Nodes whose object is of another class, or that have no object, give null here; they
            // are passed over, but their children are still walked.
            if (object && object->Element() == element && object->BldSup() == bldSup)
                found = item;
            // The test of found ends the loops on all levels at the first match.
            for (int i = 0; i < item->childCount() && !found; ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < Form()->TreeDmgElements->topLevelItemCount() && !found; ++i)
            walk(Form()->TreeDmgElements->topLevelItem(i));
        return found;
    }
    // Makes the node current and then asks the form which element it took, so a selection the form
    // did not follow counts as a failure. The part is not compared.
    static bool Select(qint16 element, qint16 bldSup)
    {
        QTreeWidgetItem *node = FindNode(element, bldSup);
        if (!node)
            return false;
        Form()->TreeDmgElements->setCurrentItem(node);
        return Form()->GetSelectedElement() == element;
    }
    // The wear field's tool of the selected element: its classification dialog.
    static QString OpenClassification()
    {
        // The page's own messages about a missing or spoiled file come out as exceptions, and this
        // turns them into text. An empty result therefore means that no error left the call, not
        // that a dialog was shown; the tests check that in their modal runners.
        return ErrorOf([] { Form()->ElementFieldTools(Form()->DBInpElementDamage, nullptr, 9004); });
    }
    // A snapshot of the three wear tables, for comparing the state before and after. The sorting
    // gives equal contents an equal order, so the lists can be compared directly.
    static QList<QVariantList> WearTables()
    {
        QList<QVariantList> rows;
        rows += Db()->SelectRows(QStringLiteral("SELECT * FROM DmgParam ORDER BY 1, 2, 3, 4"));
        rows += Db()->SelectRows(QStringLiteral("SELECT * FROM DmgExtra ORDER BY 1, 2, 3, 4"));
        rows += Db()->SelectRows(QStringLiteral("SELECT * FROM DmgData ORDER BY 1, 2, 3"));
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The forms are registered before the run starts, so that they are known when the
        // application opens them.
        RegisterVelmarodObjectForms();
        m_home = new QTemporaryDir;
        QVERIFY(!MakeDemoHome(m_home->path()).isEmpty());
        m_run = std::make_unique<TVelmarodRun>();
        QVERIFY(m_run->Start());
        // The start finishes in the event loop: the tests need a current node in the tree, so this
        // waits for one, for five seconds at most.
        QVERIFY(QTest::qWaitFor([this] { return Main()->Tree->currentItem() != nullptr; }, 5000));
        GetConfig()->SetAutoPost(true);
        // This setting does not cover the classification dialogs: cancelAsks expects their
        // question although it is off.
        GetConfig()->SetConfirmCancel(false);
        // The handler keeps a pointer to this object, so cleanupTestCase has to take it off again.
        SetApplicationExceptionHandler([this](QObject *, const std::exception &e) { m_errors << ExceptionMessage(e); });
    }
    void cleanupTestCase()
    {
        // The order matters: first the hooks that refer to the tests' data go, then the
        // application, then the cached registry, and last the folder they worked in.
        SetApplicationExceptionHandler({});
        SetModalRunner({});
        m_run.reset();
        ResetRegistryCache();
        delete m_home;
    }
    // Errors of the test before must not count in the next one.
    void init() { m_errors.clear(); }
    void cleanup()
    {
        // The runners set by tests capture the locals of those tests by reference; left in place,
        // one could be called after they are gone.
        SetModalRunner({});
        // Runs after failed tests too, so rows left by a test that stopped half way do not reach
        // the next one, which uses the same structure number.
        Db()->ExecSQL(QStringLiteral("DELETE FROM DmgParam WHERE DP_Bridge = ?"), {FixtureBridge});
        Db()->ExecSQL(QStringLiteral("DELETE FROM DmgExtra WHERE DE_Bridge = ?"), {FixtureBridge});
    }

    // ---- The computations ----

    void parameterTable_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<double>("constant");
        QTest::addColumn<int>("p");
        QTest::addColumn<double>("wear");
        // Two intervals that join at 50. A value is placed in its interval by proportion: 25 is
        // half of 0 to 50 and gives 10, while 75 is half of 50 to 100 and gives 20 + 20 = 40.
        const QString two = QStringLiteral("0 50 0 20;50 100 20 60");
        // Without rows the table is a mark: the value 1 gives the constant and 0 gives nothing.
        QTest::newRow("constant at 1") << QString() << 12.5 << 1 << 12.5;
        QTest::newRow("constant at 0") << QString() << 12.5 << 0 << 0.0;
        QTest::newRow("rows at 25") << two << 0.0 << 25 << 10.0;
        QTest::newRow("rows at 50, the first row reaching it") << two << 0.0 << 50 << 20.0;
        QTest::newRow("rows at 75") << two << 0.0 << 75 << 40.0;
        // A value above the last X2 belongs to no interval and gives 0; the wear of the last row
        // is not carried on.
        QTest::newRow("rows beyond the last") << two << 0.0 << 101 << 0.0;
        // This case and the next fix the rounding by their results: one keeps four decimals and
        // the other two, so both have four significant digits. Rounding to a fixed number of
        // decimals would fail one of them.
        QTest::newRow("0.33333 kept as 0.3333") << QStringLiteral("0 3 0 1") << 0.0 << 1 << 0.3333;
        QTest::newRow("12.345678 kept as 12.35") << QStringLiteral("0 100 0 1234.5678") << 0.0 << 1 << 12.35;
    }
    void parameterTable()
    {
        QFETCH(QString, rows);
        QFETCH(double, constant);
        QFETCH(int, p);
        QFETCH(double, wear);
        TParam2Damage table;
        table.Constant = constant;
        // Empty parts are skipped, so an empty string gives a table without rows and the constant
        // comes into play.
        for (const QString &row : rows.split(u';', Qt::SkipEmptyParts)) {
            const QStringList v = row.split(u' ');
            table.Rows.push_back({v[0].toInt(), v[1].toInt(), v[2].toDouble(), v[3].toDouble()});
        }
        // QCOMPARE on doubles allows only a tiny relative difference, so an unrounded 0.33333
        // would not pass for 0.3333.
        QCOMPARE(table.GetDamage(p), wear);
    }

    // The accepted texts are whole numbers from 0 to 100. An empty text is not an error: it gives
    // 0, which is how a user takes a value away.
    void parameterText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("101") << QStringLiteral("101") << -1;
        QTest::newRow("-1") << QStringLiteral("-1") << -1;
        QTest::newRow("5a") << QStringLiteral("5a") << -1;
        QTest::newRow("2.5") << QStringLiteral("2.5") << -1;
        QTest::newRow("empty clears") << QString() << 0;
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("100") << QStringLiteral("100") << 100;
    }
    void parameterText()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        const std::optional<int> parsed = ParseParamText(text);
        // The value -1 can stand for a refusal because it lies outside the accepted range and so
        // cannot be a real result.
        QCOMPARE(parsed.value_or(-1), value);
    }

    // The factor is the shortfall from the norm in percent: 600 of 750 gives 20. It is 0 for an
    // actual value above the norm, and a norm of 0 gives 0 instead of a division by zero. The
    // damage is 100 - (100 - factor) * factorNc, so 20 with 0.92 gives 100 - 73.6 = 26.4.
    void protect_data()
    {
        QTest::addColumn<double>("fact");
        QTest::addColumn<double>("norm");
        QTest::addColumn<double>("factorNc");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("damage");
        QTest::newRow("norm 0 gives factor 0") << 500.0 << 0.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("actual above the norm gives 0") << 900.0 << 750.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("nothing marked: the damage is the factor") << 600.0 << 750.0 << 1.0 << 20.0 << 20.0;
        QTest::newRow("a marked defect reduces") << 600.0 << 750.0 << 0.92 << 20.0 << 26.4;
        QTest::newRow("no barrier at all") << 0.0 << 750.0 << 1.0 << 100.0 << 100.0;
    }
    void protect()
    {
        QFETCH(double, fact);
        QFETCH(double, norm);
        QFETCH(double, factorNc);
        QFETCH(double, factor);
        QFETCH(double, damage);
        // Height and power get the same figures, so both factors must come out equal. The common
        // damage then equals the height's, which shows that the two are not added; protectDialog
        // has the case with the height alone.
        const TProtectResult result = ProtectDamage({fact, norm, fact, norm}, factorNc);
        QCOMPARE(result.HeightFactor, factor);
        QCOMPARE(result.PowerFactor, factor);
        QCOMPARE(result.HeightDamage, damage);
        QCOMPARE(result.Damage, damage);
        // With no marked defects the factor is 1 and changes nothing; a mark of 8 takes 8 percent
        // off and leaves 0.92.
        QCOMPARE(ProtectFactorNc({}), 1.0);
        QCOMPARE(ProtectFactorNc({8.0}), 0.92);
    }

    // The index is the shortfall from the norm as a fraction: 1 - 8800 / 11000 = 0.2, and 1 - 770
    // / 1540 = 0.5. The wear is the index times the length in percent times the rule's
    // coefficient, which the figures give as 5 for the height and 3 for the capacity: 0.2 * 50 * 5
    // = 50 and 0.5 * 40 * 3 = 60.
    void railing_data()
    {
        QTest::addColumn<bool>("height");
        QTest::addColumn<double>("actual");
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("index");
        QTest::addColumn<double>("wear");
        QTest::newRow("height 8800 over 50") << true << 8800.0 << 50 << 0.2 << 50.0;
        QTest::newRow("height above 11000") << true << 11500.0 << 50 << 0.0 << 0.0;
        QTest::newRow("length 150 counts as 100") << true << 8800.0 << 150 << 0.2 << 100.0;
        QTest::newRow("capacity 770 over 40") << false << 770.0 << 40 << 0.5 << 60.0;
        // The formula alone would give 1 * 100 * 3 = 300 here.
        QTest::newRow("wear capped at 100") << false << 0.0 << 100 << 1.0 << 100.0;
    }
    void railing()
    {
        QFETCH(bool, height);
        QFETCH(double, actual);
        QFETCH(int, length);
        QFETCH(double, index);
        QFETCH(double, wear);
        // Both rules go through one function; they differ in their data, so a case picks its rule
        // by a flag.
        const TRailingResult result = RailingDamage(height ? RailingHeightRule : RailingSolidityRule, actual, length);
        QCOMPARE(result.DefectIndex, index);
        QCOMPARE(result.Damage, wear);
        QCOMPARE(RailingRelativeLength(150), 100);
    }

    void beamsMean()
    {
        // The beam without wear counts in the mean: 60 is divided by 4, not by 3. A span with no
        // beams gives 0 instead of dividing by zero.
        QCOMPARE(SpanSagDamage({10, 20, 30, 0}), 15.0);
        QCOMPARE(SpanSagDamage({}), 0.0);
        // Two decimals and a comma, also for a whole number.
        QCOMPARE(DamageFooterText(15), QStringLiteral("15,00"));
        // A beam that is cambered (a negative sag) or straight has no L/f ratio, so the result is
        // empty and must be tested before it is used.
        QVERIFY(!BeamLf(24, -5));
        QVERIFY(!BeamLf(24, 0));
        // The span is in metres and the sag in millimetres: 24000 / 7 = 3428.57, kept to one
        // decimal.
        QCOMPARE(*BeamLf(24, 7), 3428.6);
    }

    void areaDegree()
    {
        // With a constant table the width only has to be there: 30 gives 2.5, and this is
        // multiplied by the length, so 2.5 * 20 = 50. If either size is 0 there is no damaged area
        // and no wear.
        TParam2Damage table;
        table.Constant = 2.5;
        QCOMPARE(AreaDegreeDamage(table, 30, 50), 100.0); // 125 capped
        QCOMPARE(AreaDegreeDamage(table, 30, 20), 50.0);
        QCOMPARE(AreaDegreeDamage(table, 0, 50), 0.0);
        QCOMPARE(AreaDegreeDamage(table, 30, 0), 0.0);
        // The row's number with its dot left out becomes the key its sizes are stored under. Two
        // numbers such as 1.11 and 11.1 would share a key, and fileErrors expects a file with both
        // to be refused.
        QCOMPARE(AreaValueNo(QStringLiteral("1.11")), 111);
    }

    // ---- The dialogs over fixture files ----

    // A typed value gives the degree's wear; a wrong one is refused with the typed text and keeps the old value.
    void extentDialog()
    {
        auto dialog = MakeDialog<TFormDmgExtent>(m_files.path(), ExtentFixture);
        QVERIFY(dialog);
        // The values load as the dialog is shown, so this comes before the first entry.
        Show(dialog.get());
        QCOMPARE(dialog->Rows().size(), std::size_t(5));
        // A degree with no table rows becomes a check row: its value is 0 or 1 and its wear is the
        // constant.
        QVERIFY(dialog->Rows()[0].Check);
        // With no value entered there is nothing to clear; the button comes on with the first
        // value below.
        QVERIFY(!dialog->BtnClear->isEnabled());
        QCOMPARE(dialog->GetDamage(1), 0.0);
        // 75 lies half way through the interval 50 to 100, whose wear runs from 20 to 60, hence
        // 40.
        dialog->EnterValueText(2, QStringLiteral("75"));
        QCOMPARE(dialog->Rows()[2].Damage, 40.0);
        QCOMPARE(dialog->GetDamage(1), 40.0);
        QVERIFY(dialog->BtnOK->isEnabled());
        QVERIFY(dialog->BtnClear->isEnabled());
        for (const QString &text : {QStringLiteral("101"), QStringLiteral("-1"), QStringLiteral("5a")}) {
            QCOMPARE(ErrorOf([&] { dialog->EnterValueText(2, text); }),
                     QStringLiteral("\"%1\" - неправильное значение параметра.\r\n\r\nПараметр должен быть целым "
                                    "числом от 0 до 100%.")
                         .arg(text));
            // Checked after each refusal: the exception must leave the row as it was, not half
            // changed.
            QCOMPARE(dialog->Rows()[2].Value, 75);
        }
        // The same through the grid's cell: the old value stands again.
        dialog->DBGridExtent->item(2, 4)->setText(QStringLiteral("5a"));
        // The cell's handler runs inside the event dispatch, so its exception goes to the
        // application's handler and not to this test.
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(dialog->DBGridExtent->item(2, 4)->text(), QStringLiteral("75"));
        // The row runs from 0 to 1 over 0 to 3, so the value 1 gives a third.
        dialog->EnterValueText(3, QStringLiteral("1"));
        QCOMPARE(dialog->Rows()[3].Damage, 0.3333);
        dialog->EnterValueText(4, QStringLiteral("1"));
        QCOMPARE(dialog->Rows()[4].Damage, 12.35);
        // Two marks of 60 and 70 give 100 at most.
        dialog->EnterValueText(0, QStringLiteral("1"));
        dialog->EnterValueText(1, QStringLiteral("1"));
        // The values entered above still stand too; the sum of the rows is well over 100 and the
        // total is held there.
        QCOMPARE(dialog->GetDamage(1), 100.0);
        dialog->ClearData();
        QCOMPARE(dialog->GetDamage(1), 0.0);
        QCOMPARE(dialog->Rows()[2].Value, 0);
        // Empty text clears a value.
        dialog->EnterValueText(2, QStringLiteral("25"));
        // 25 gives the row a value first, so the zero below can only come from the empty text.
        dialog->EnterValueText(2, QString());
        QCOMPARE(dialog->Rows()[2].Value, 0);
    }

    // Marks combine within one group only.
    void groupRule()
    {
        auto dialog = MakeDialog<TFormDmgExtentLight>(m_files.path(), LightFixture);
        QVERIFY(dialog);
        Show(dialog.get());
        dialog->EnterValueText(0, QStringLiteral("1"));
        QCOMPARE(dialog->GetDamage(1), 10.0);
        // Row 1 belongs to group 2, so marking it takes the mark off row 0 of group 1: the wear is
        // 20, not 30.
        dialog->EnterValueText(1, QStringLiteral("1"));
        QCOMPARE(dialog->Rows()[0].Value, 0);
        QCOMPARE(dialog->GetDamage(1), 20.0);
        // Same group as the mark before it, so both stay and add up to 50.
        dialog->EnterValueText(2, QStringLiteral("1"));
        QCOMPARE(dialog->Rows()[1].Value, 1);
        QCOMPARE(dialog->Rows()[2].Value, 1);
        QCOMPARE(dialog->GetDamage(1), 50.0);
        // A check cell toggled in the grid.
        QTableWidgetItem *check = dialog->DBGridExtent->item(0, 4);
        // Makes sure that a user could tick this cell too, since setCheckState would also work on
        // one without the flag.
        QVERIFY(check->flags() & Qt::ItemIsUserCheckable);
        // A tick in the grid has to follow the same rule as EnterValueText: marking group 1 clears
        // both rows of group 2.
        check->setCheckState(Qt::Checked);
        QCOMPARE(dialog->Rows()[0].Value, 1);
        QCOMPARE(dialog->Rows()[1].Value, 0);
        QCOMPARE(dialog->GetDamage(1), 10.0);
    }

    // At the common screen size and at the dialog's smallest the stretched columns show their whole headings.
    void headingsWhole_data()
    {
        QTest::addColumn<QSize>("size");
        // A size of 1 x 1 is stretched to the window's minimum, so this row tests the smallest
        // size without naming it.
        QTest::newRow("1024 x 768") << QSize(1024, 768);
        QTest::newRow("smallest") << QSize(1, 1);
    }
    void headingsWhole()
    {
        QFETCH(QSize, size);
        const QString heading = QStringLiteral("Вид и степень повреждения элемента сооружения");
        // Swaps in the long heading and leaves the count 5 below it in place, so the file remains
        // readable. The text still has plain line feeds here; MakeDialog turns them into CRLF.
        const QByteArray extent = QByteArray(ExtentFixture).replace("Степень повреждения\n5", heading.toUtf8() + "\n5");
        auto dialog = MakeDialog<TFormDmgExtent>(m_files.path(), extent.constData());
        QVERIFY(dialog);
        Show(dialog.get());
        dialog->resize(size);
        QCoreApplication::processEvents();
        const QHeaderView *header = dialog->DBGridExtent->horizontalHeader();
        // Shows that the swap took effect; otherwise the width would be checked against a heading
        // that is not in the grid.
        QCOMPARE(dialog->DBGridExtent->horizontalHeaderItem(1)->text(), heading);
        QVERIFY2(header->sectionSize(1) >= QFontMetrics(header->font()).horizontalAdvance(heading),
                 qPrintable(QString::number(header->sectionSize(1))));
        // This overwrites the fixture file of the first dialog, which has already read it.
        auto types = MakeDialog<TFormDmgTypeExtent>(m_files.path(), TypeFixture);
        QVERIFY(types);
        Show(types.get());
        types->resize(size);
        QCoreApplication::processEvents();
        const QHeaderView *top = types->DBGridTop->horizontalHeader();
        QVERIFY(top->sectionSize(1) >= QFontMetrics(top->font()).horizontalAdvance(u"Проверка видов"_qs));
    }

    // The wear page's grids show their bold titles whole in the settings' font, at 1024 x 768 and at the window's
    // smallest, on the structure and on the spans.
    void wearGridTitlesWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024 x 768") << QSize(1024, 768);
        QTest::newRow("smallest") << QSize(1, 1);
    }
    void wearGridTitlesWhole()
    {
        QFETCH(QSize, size);
        TAnswerer answerer;
        Main()->resize(size);
        QVERIFY(OpenWear(1));
        // Gathers the different grids that were really looked at. A hidden grid is skipped, so
        // without the count at the end the test could pass having checked nothing.
        QSet<TDBGridEh *> grids;
        // The structure's elements, its spans and its supports.
        for (const auto &[element, part] : {std::pair<qint16, qint16>{1, -1}, {180, -1}, {4000, -1}}) {
            QVERIFY(Select(element, part));
            // The selection changes which grid is shown; the sizes are valid once the layout has
            // run.
            QCoreApplication::processEvents();
            for (TDBGridEh *grid : {Form()->DBGridSubElement, Form()->DBGridBuild, Form()->DBGridSup}) {
                if (!grid->isVisible())
                    continue;
                grids << grid;
                const QHeaderView *header = grid->horizontalHeader();
                // Measured in the header's own font, which must be bold for the widths to mean
                // anything, so that is checked next.
                const QFontMetrics metrics(header->font());
                QVERIFY(header->font().bold());
                for (int i = 0; i < grid->ColumnCount(); ++i) {
                    if (!grid->Column(i)->Visible())
                        continue;
                    const QString title = grid->Column(i)->Title.Caption;
                    QVERIFY2(header->sectionSize(i) >= metrics.horizontalAdvance(title),
                             qPrintable(title + u' ' + QString::number(header->sectionSize(i))));
                }
            }
        }
        // Each of the three grids must have been visible for at least one of the elements.
        QCOMPARE(grids.size(), 3);
    }

    // The current line of the wear input form keeps the rows and the columns the list draws for it as any other
    // line: at 1024 x 768 the levels of the element's wear one a row, and at the window's smallest no year split.
    void wearLevelsLineWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024 x 768") << QSize(1024, 768);
        QTest::newRow("smallest") << QSize(1, 1);
    }
    void wearLevelsLineWhole()
    {
        QFETCH(QSize, size);
        TAnswerer answerer;
        Main()->resize(size);
        QVERIFY(OpenWear(1));
        QVERIFY(Select(100, -1));
        QCoreApplication::processEvents();
        TDBInpListBox *list = Form()->DBInpElementDamage;
        // The line is found by its field, so the test does not depend on the order of the lines.
        const int line = list->IndexOfField(Form()->TblDmgData->FieldByName(QStringLiteral("Actual_Damage")));
        QVERIFY(line >= 0);
        // Puts the editor over the line; what follows compares the editor's rows with those the
        // list would draw itself.
        list->SetCurrentLine(line);
        QCoreApplication::processEvents();
        QCOMPARE(list->CurrentLine(), line);
        const TCustomInpLinesSource *source = list->LinesSource();
        const QString text = source->GetLineText(line);
        // The line must have at least five rows of text, or there would be no layout worth
        // comparing.
        QVERIFY2(text.count(QStringLiteral("\r\n")) >= 4, qPrintable(text));
        // The offset in the line's text at which each drawn row begins.
        QList<int> drawn;
        for (int row = 0; row < source->GetValueRows(line); ++row)
            drawn << source->GetValuePiece(line, row);
        // The editor's rows: where each starts in the line's text, and where each column of it stands.
        QList<int> rows;
        QList<int> columns;
        // The editor's left edge in the list's coordinates, so that its columns can be compared
        // with the list's own tab stops.
        const int left = list->Editor()->viewport()->mapTo(list->viewport(), QPoint(0, 0)).x();
        // Offset of the current block in the line's text. A block does not contain its line end,
        // while the text has two characters there, so a block of 10 characters puts the next one
        // at 12.
        int blockStart = 0;
        for (QTextBlock block = list->Editor()->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            // A block that is too wide is wrapped into several layout lines; each counts as a row
            // of its own.
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine row = layout->lineAt(i);
                rows << blockStart + row.textStart();
                // A column starts at the character after a tab. The x position comes from the
                // layout, so it includes what the tab stop did.
                for (int at = row.textStart(); at < row.textStart() + row.textLength(); ++at)
                    if (at > 0 && block.text()[at - 1] == u'\t')
                        columns << left + qRound(row.cursorToX(at));
            }
            blockStart += int(block.text().size()) + 2;
        }
        // A line taller than the list allows shows its first rows; the editor scrolls to the rest.
        QCOMPARE(rows.mid(0, drawn.size()), drawn);
        // The editor must be tall enough for the rows the list gives the line, or its last row
        // would be cut.
        QVERIFY(source->GetValueRows(line) * list->RowHeight() <= list->Editor()->height());
        // No row starts inside a number.
        for (int start : rows)
            QVERIFY2(start == 0 || !text[start - 1].isDigit() || !text[start].isDigit(),
                     qPrintable(text.mid(start - 2, 4)));
        // The columns stand at the tab stops the list draws them at.
        const int tab = source->TabWidth();
        for (int x : columns)
            QVERIFY2((x - list->DividePos() - 3) % tab == 0, qPrintable(QString::number(x)));
        // At the common size no text line is wrapped, so the rows are the line ends plus one. At
        // the smallest size wrapping is allowed and the number is left open.
        if (size.width() > 1)
            QCOMPARE(rows.size(), int(text.count(QStringLiteral("\r\n"))) + 1);
    }

    // A kind's wear stays within its maximum; the element's is the sum of the kinds.
    void typeExtentDialog()
    {
        auto dialog = MakeDialog<TFormDmgTypeExtent>(m_files.path(), TypeFixture);
        QVERIFY(dialog);
        Show(dialog.get());
        QCOMPARE(dialog->Kinds().size(), std::size_t(2));
        QCOMPARE(dialog->DBGridTop->horizontalHeaderItem(1)->text(), QStringLiteral("Проверка видов"));
        // The two marks of the first kind add up to 60 + 70 = 130, which its maximum brings down
        // to 50.
        dialog->EnterValueText(0, QStringLiteral("1"));
        dialog->EnterValueText(1, QStringLiteral("1"));
        QCOMPARE(dialog->Kinds()[0].Damage, 50.0);
        // EnterValueText works on the rows of the current kind, so from here row 0 is the degree
        // 2.1.
        dialog->SetCurrentKind(1);
        QCOMPARE(dialog->DBGridExtent->rowCount(), 1);
        // Half of the interval 0 to 100 with wear up to 40 gives 20, below the kind's maximum of
        // 100. With the first kind the element has 50 + 20 = 70.
        dialog->EnterValueText(0, QStringLiteral("50"));
        QCOMPARE(dialog->Kinds()[1].Damage, 20.0);
        QCOMPARE(dialog->GetDamage(1), 70.0);
    }

    // Width 30 with a table giving 2.5 and length 50 gives 100 (125 capped); the sizes are stored at the wear
    // row's part and read back from there.
    void footPathDialog()
    {
        TDmgDialogContext context;
        context.Db = Db();
        // A key with a part of its own: the rows must be stored under part 3, and the test looks
        // under -1 to see that nothing went there.
        context.Key = {FixtureBridge, 3, 140};
        auto dialog = MakeDialog<TFormDmgFootPath>(m_files.path(), FootFixture, context);
        QVERIFY(dialog);
        Show(dialog.get());
        QVERIFY(dialog->DBGridExtent1->isVisibleTo(dialog.get()));
        // The last argument picks the column, 0 for the width and 1 for the length. The width
        // alone gives no wear yet.
        dialog->EnterValueText(0, QStringLiteral("30"), 0);
        QCOMPARE(dialog->GetDamage(1), 0.0);
        dialog->EnterValueText(0, QStringLiteral("50"), 1);
        QCOMPARE(dialog->AreaRows()[0].Damage, 100.0);
        // The parameter kinds follow the area kinds in the same numbering, but they are shown in
        // another grid.
        dialog->SetCurrentKind(1);
        QVERIFY(dialog->DBGridExtent->isVisibleTo(dialog.get()));
        // 10 gives a wear of 3 on top of the 100 from the area, and the total stays at 100.
        dialog->EnterValueText(0, QStringLiteral("10"));
        QCOMPARE(dialog->GetDamage(1), 100.0);
        dialog->BtnOK->click();
        QVERIFY(!dialog->isVisible());
        // The row 1.1 has the number 11. Its width is stored under 11 and its length under -11, so
        // one row needs two records.
        QCOMPARE(ReadDmgDialogExtra(Db(), context.Key, 11), 30.0);
        QCOMPARE(ReadDmgDialogExtra(Db(), context.Key, -11), 50.0);
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM DmgExtra WHERE DE_Bridge = ? AND DE_BldSup = -1"),
                       {FixtureBridge})
                     .toInt(),
                 0);
        // Just the parameter row is in DmgParam; the area's sizes are in DmgExtra.
        QCOMPARE(ReadDmgDialogParams(Db(), context.Key), (QList<QPair<QString, int>>{{QStringLiteral("2.1"), 10}}));
        // The wear the page would hold after that save. The reopened dialog works out the same
        // figure, so there is nothing to save and OK is off.
        context.StoredWear = 100;
        auto again = MakeDialog<TFormDmgFootPath>(m_files.path(), FootFixture, context);
        Show(again.get());
        QCOMPARE(again->AreaRows()[0].Width, 30);
        QCOMPARE(again->AreaRows()[0].Length, 50);
        QCOMPARE(again->GetDamage(1), 100.0);
        QVERIFY(!again->BtnOK->isEnabled());
    }

    void protectDialog()
    {
        auto dialog = MakeDialog<TFormDmgProtect>(m_files.path(), ProtectFixture);
        QVERIFY(dialog);
        Show(dialog.get());
        QCOMPARE(dialog->Result().FactorNc, 1.0);
        dialog->EnterInputText(QStringLiteral("ProtectHeightFact"), QStringLiteral("600"));
        dialog->EnterInputText(QStringLiteral("ProtectHeightNorm"), QStringLiteral("750"));
        // (1 - 600 / 750) * 100 = 20. No power was entered, and the height's damage comes through
        // whole, not halved by a mean.
        QCOMPARE(dialog->GetDamage(1), 20.0);
        dialog->EnterValueText(0, QStringLiteral("1"));
        // The mark of 20 gives 1 - 0.2 = 0.8, and the wear becomes 100 - 80 * 0.8 = 36.
        QCOMPARE(dialog->Result().FactorNc, 0.8);
        QCOMPARE(dialog->GetDamage(1), 36.0);
        // The result is also a line of the list, found by its name; the list must show the new
        // figure without being told to.
        const int line = dialog->DBInpProtect->LineOf(QStringLiteral("ProtectDamage"));
        QCOMPARE(dialog->DBInpProtect->ValueText(line), QStringLiteral("36"));
        QCOMPARE(dialog->DBInpProtect->Title(line), QStringLiteral("Износ ограждения, %"));
        // A typed number with a comma.
        dialog->EnterInputText(QStringLiteral("ProtectHeightFact"), QStringLiteral("675,0"));
        QCOMPARE(dialog->Inputs().HeightFact, 675.0);
        QVERIFY(!ErrorOf([&] {
                     dialog->EnterInputText(QStringLiteral("ProtectHeightNorm"), QStringLiteral("x"));
                 }).isEmpty());
        // The refused text leaves the norm entered before.
        QCOMPARE(dialog->Inputs().HeightNorm, 750.0);
    }

    // The camber row, the zero-sag row and the mean of the beams.
    void buildSagDialog()
    {
        TDmgDialogContext context;
        context.Db = Db();
        context.Key = {FixtureBridge, 2, 1220};
        context.SpanLength = 30;
        // The type picks the column of the table. In column 187 the camber row gives 7 and the
        // zero-sag row 3, so the two special rows can be told apart from no wear.
        context.SpanType = 187;
        auto dialog = MakeDialog<TFormDmgBuildSag>(m_files.path(), SagFixture, context);
        QVERIFY(dialog);
        Show(dialog.get());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Износ пролетного строения №2 по признаку \"деформация\""));
        QCOMPARE(dialog->LabelLength->text(), QStringLiteral("Длина пролета L = 30,00м"));
        // The beams are made first: the sags are entered by beam index, and a new dialog has none.
        dialog->SetBeamCount(2);
        dialog->EnterSagText(0, QStringLiteral("-5"));
        dialog->EnterSagText(1, QStringLiteral("0"));
        QCOMPARE(dialog->Beams()[0].Damage, 7.0);
        // The cambered beam has wear but no L/f ratio, so the field stays empty.
        QVERIFY(!dialog->Beams()[0].Lf);
        QCOMPARE(dialog->Beams()[1].Damage, 3.0);
        context.SpanType = 186;
        auto span = MakeDialog<TFormDmgBuildSag>(m_files.path(), SagFixture, context);
        Show(span.get());
        span->SetBeamCount(4);
        QCOMPARE(span->DBGridBeamSag->rowCount(), 4);
        const QStringList sags{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("0")};
        for (int i = 0; i < 4; ++i)
            span->DBGridBeamSag->item(i, 1)->setText(sags[i]);
        // With L = 30 m the sags of 10, 20 and 30 mm meet the limits exactly and give 10, 20 and
        // 30; the straight beam gives 0. The mean of the four is 15.
        QCOMPARE(span->GetDamage(1), 15.0);
        QVERIFY(span->FooterBeams->text().endsWith(QStringLiteral("15,00")));
        // 30000 mm / 10 mm.
        QCOMPARE(*span->Beams()[0].Lf, 3000.0);
        // The count stays within 0..100.
        span->SetBeamCount(101);
        span->SetBeamCount(-1);
        // A typed count out of range is ignored and the four beams stay. This differs from a
        // stored count that is too large, which is cut to 100 further down.
        QCOMPARE(span->Beams().size(), std::size_t(4));
        span->BtnOK->click();
        // Number 0 holds the count of beams and the others the sag by beam number. The fourth beam
        // has no sag and gets no row; the count is what brings it back.
        QCOMPARE(ReadDmgDialogExtras(Db(), context.Key),
                 (QList<QPair<int, double>>{{0, 4}, {1, 10}, {2, 20}, {3, 30}}));
        // Stored rows out of their order read back by value number; a count above 100 is held at 100.
        Db()->ExecSQL(QStringLiteral("DELETE FROM DmgExtra WHERE DE_Bridge = ?"), {FixtureBridge});
        for (const auto &[no, value] : QList<QPair<int, double>>{{3, 30}, {1, 10}, {0, 3}})
            Db()->ExecSQL(QStringLiteral("INSERT INTO DmgExtra VALUES (?, 2, 1220, ?, ?)"), {FixtureBridge, no, value});
        // Three beams with 10, 0 and 30 give 40 / 3 = 13.33.
        context.StoredWear = 13.33;
        auto again = MakeDialog<TFormDmgBuildSag>(m_files.path(), SagFixture, context);
        Show(again.get());
        QCOMPARE(again->Beams().size(), std::size_t(3));
        // Beam 2 has no stored row and reads as a sag of 0.
        QCOMPARE(again->Beams()[1].Sag, 0.0);
        QCOMPARE(again->GetDamage(1), 13.33);
        QVERIFY(!again->BtnOK->isEnabled());
        QCOMPARE(again->UpDownBeamCount->value(), 3);
        // Clears the dialog and removes its beams, but writes nothing: the stored rows are still
        // there for the update below.
        again->ClearData();
        QCOMPARE(again->Beams().size(), std::size_t(0));
        QVERIFY(again->FooterBeams->text().endsWith(QStringLiteral("0,00")));
        Db()->ExecSQL(QStringLiteral("UPDATE DmgExtra SET DE_Value = 250 WHERE DE_Bridge = ? AND DE_ValueNo = 0"),
                      {FixtureBridge});
        auto many = MakeDialog<TFormDmgBuildSag>(m_files.path(), SagFixture, context);
        Show(many.get());
        QCOMPARE(many->Beams().size(), std::size_t(100));
    }

    // A span without its length gets its own message and no dialog, not the spoiled-file one.
    void spanWithoutLength()
    {
        TDmgDialogContext context;
        context.Db = Db();
        context.Key = {FixtureBridge, 4, 1220};
        // The length is left unset on purpose; the type is given, so that the length is the one
        // thing missing.
        context.SpanType = 186;
        TAnswerer answerer;
        bool aborted = false;
        try {
            MakeDialog<TFormDmgBuildSag>(m_files.path(), SagFixture, context);
        } catch (const EAbort &) {
            // EAbort ends the opening without a message of its own, since the user has already
            // been told. Another exception would pass this handler and fail the test.
            aborted = true;
        }
        QVERIFY(aborted);
        // Exactly one message: a second one about the file would mean that the opening went on.
        QCOMPARE(answerer.Asked.size(), 1);
        QVERIFY(answerer.Asked.first().startsWith(QStringLiteral("Не задана длина пролетного строения №4.")));
    }

    void railingDialogs()
    {
        TDmgDialogContext context;
        context.Db = Db();
        context.Key = {FixtureBridge, -1, 153};
        TFormDmgRailingHeight height(context);
        // The folder does not exist, and this must not raise an error: the railing dialogs take
        // their norms from rules in the code, not from a table file.
        height.SetDmgFileName(QStringLiteral("/nowhere/D153.dmg"));
        Show(&height);
        height.EnterInputText(0, QStringLiteral("8800"));
        height.EnterInputText(1, QStringLiteral("150"));
        // The length entered is cut to 100 percent, and the list shows the cut value.
        QCOMPARE(height.RelativeLength(), 100);
        QCOMPARE(height.DBInpDmgData->ValueText(1), QStringLiteral("100"));
        height.EnterInputText(1, QStringLiteral("50"));
        // 1 - 8800 / 11000 = 0.2; times the length 50 and the coefficient 5 this gives 50.
        QCOMPARE(height.Result().DefectIndex, 0.2);
        QCOMPARE(height.GetDamage(1), 50.0);
        QCOMPARE(height.DBInpDmgData->ValueText(2), QStringLiteral("11000"));
        QCOMPARE(height.DBInpDmgData->ValueText(5), QStringLiteral("50"));
        QCOMPARE(height.DBInpDmgData->Title(0), QStringLiteral("Высота перил фактическая"));
        height.BtnOK->click();
        // The height dialog stores its values under 11 and 12, the capacity dialog below under 1
        // and 2.
        QCOMPARE(ReadDmgDialogExtras(Db(), context.Key), (QList<QPair<int, double>>{{11, 8800}, {12, 50}}));
        context.Key.Element = 154;
        TFormDmgRailingSolidity solidity(context);
        Show(&solidity);
        solidity.EnterInputText(0, QStringLiteral("770"));
        solidity.EnterInputText(1, QStringLiteral("40"));
        // 770 is half of the norm 1540 shown in the list; 0.5 * 3 * 40 = 60.
        QCOMPARE(solidity.Result().DefectIndex, 0.5);
        QCOMPARE(solidity.GetDamage(1), 60.0);
        QCOMPARE(solidity.DBInpDmgData->ValueText(2), QStringLiteral("1540"));
        QCOMPARE(solidity.DBInpDmgData->ValueText(4), QStringLiteral("3"));
        solidity.BtnOK->click();
        QCOMPARE(ReadDmgDialogExtras(Db(), context.Key), (QList<QPair<int, double>>{{1, 770}, {2, 40}}));
    }

    // The pop-up of the railing and barrier lists shows the help of the current line's field description.
    void helpOnField()
    {
        TDmgDialogContext context;
        context.Db = Db();
        context.Key = {FixtureBridge, -1, 153};
        TFormDmgRailingHeight height(context);
        Show(&height);
        QAction *item = height.DBInpDmgData->ItemPopEditFormHelpOnField;
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("&Справка по полю..."));
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
        // The help follows the current line, so a line other than the first is chosen here.
        height.DBInpDmgData->setCurrentCell(2, 1);
        QString caption;
        // Takes the place of the modal loop: it reads the caption and closes the window, so that
        // trigger returns.
        SetModalRunner([&](QDialog *dialog) {
            if (auto *help = qobject_cast<TFormFieldHelp *>(dialog))
                caption = help->DBTextFullCaption->text();
            dialog->reject();
            return dialog->result();
        });
        item->trigger();
        QCOMPARE(caption, height.DBInpDmgData->Title(2));
        // If the help window did not open, the caption stays empty; this keeps such a case from
        // passing against an empty title.
        QVERIFY(!caption.isEmpty());
    }

    // A double click on the file's name shows the file, decoded from Windows-1251, read-only.
    void fileViewer()
    {
        auto dialog = MakeDialog<TFormDmgExtent>(m_files.path(), ExtentFixture);
        Show(dialog.get());
        QCOMPARE(dialog->LabelFile->text(), QDir::toNativeSeparators(m_files.filePath(QStringLiteral("fixture.dmg"))));
        QString text;
        bool readOnly = false;
        // The viewer is a modal dialog made inside the double click, so it can be looked at only
        // from here.
        SetModalRunner([&](QDialog *viewer) {
            if (auto *edit = viewer->findChild<QPlainTextEdit *>(QStringLiteral("DmgFileText"))) {
                text = edit->toPlainText();
                readOnly = edit->isReadOnly();
            }
            viewer->reject();
            return viewer->result();
        });
        QTest::mouseDClick(dialog->LabelFile, Qt::LeftButton);
        QVERIFY(readOnly);
        // The Cyrillic text shows that the decoding worked. The editor gives its line ends as
        // single line feeds, although the file has CRLF.
        QVERIFY(text.startsWith(QStringLiteral("Проверочная таблица\n----\nСтепень повреждения\n")));
    }

    // Cancel with changes asks; No keeps the dialog open, Yes closes it.
    void cancelAsks()
    {
        auto dialog = MakeDialog<TFormDmgExtent>(m_files.path(), ExtentFixture);
        Show(dialog.get());
        dialog->EnterValueText(2, QStringLiteral("25"));
        TAnswerer answerer;
        // Used up in order: the first click on Cancel gets No, the second Yes.
        answerer.Answers = {IDNO, IDYES};
        dialog->BtnCancel->click();
        QVERIFY(dialog->isVisible());
        // The recorded question holds the text and the caption, parted by a bar.
        QCOMPARE(answerer.Asked.value(0),
                 QStringLiteral("Изменения будут потеряны!\r\rЗакрыть окно без сохранения изменений?|Отмена "
                                "изменений|123"));
        dialog->BtnCancel->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        // Closing with Yes must drop the entered value and not write it.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM DmgParam WHERE DP_Bridge = ?"), {FixtureBridge}).toInt(),
                 0);
    }

    // The reader's faults come out in the three kinds the page tells apart.
    void fileErrors_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("text");
        QTest::newRow("ends before a count") << "Extent"
                                             << "Заголовок\r\n----\r\nСтепень\r\n";
        QTest::newRow("negative count") << "Extent"
                                        << "Заголовок\r\n----\r\nСтепень\r\n-1\r\n----\r\n";
        // The count is a valid number, but far more than the lines left in the text, so it has to
        // be refused against them.
        QTest::newRow("count beyond the rest") << "Extent"
                                               << "Заголовок\r\n----\r\nСтепень\r\n900000000\r\n----\r\n";
        QTest::newRow("bad number") << "Extent"
                                    << "Заголовок\r\n----\r\nСтепень\r\n1\r\n----\r\n1  Ст\r\n1\r\n0 5x 0 1\r\nП\r\n";
        // An interval of no width would make the proportion divide by zero.
        QTest::newRow("X1 not below X2") << "Extent"
                                         << "Заголовок\r\n----\r\nСтепень\r\n1\r\n----\r\n1  Ст\r\n1\r\n50 50 0 1\r\nП"
                                            "\r\n----\r\n";
        // With the L = 20 m set below, L/f 1000 means a limit of 20 mm and L/f 2000 one of 10 mm,
        // so the limits go down. A good table has the larger L/f first.
        QTest::newRow("sag limits not ascending") << "BuildSag"
                                                  << "З\r\nL/f 186\r\n4\r\n-1 0\r\n0 0\r\n1000 10\r\n2000 20\r\n";
        // The table has a column for type 187 alone, while the context asks for 186.
        QTest::newRow("no such span type") << "BuildSag"
                                           << "З\r\nL/f 187\r\n3\r\n-1 0\r\n0 0\r\n1000 10\r\n";
        // 1.11 and 11.1 both give the number 111 without the dot, so their stored sizes could not
        // be told apart.
        QTest::newRow("area numbers with equal k")
            << "FootPath"
            << "З\r\n-\r\nВ\r\n1\r\n0\r\n-\r\n-\r\n-\r\n1  В\r\n2\r\n-\r\n1.11 А\r\n0\r\n1\r\n11.1 Б\r\n0\r\n1\r\n";
        QTest::newRow("k outside SMALLINT")
            << "FootPath"
            << "З\r\n-\r\nВ\r\n1\r\n0\r\n-\r\n-\r\n-\r\n1  В\r\n1\r\n-\r\n0.0  А\r\n0\r\n1\r\n";
        QTest::newRow("more than 9 area kinds") << "FootPath"
                                                << "З\r\n-\r\nВ\r\n10\r\n0\r\n";
    }
    void fileErrors()
    {
        QFETCH(QString, layout);
        QFETCH(QString, text);
        const QString path = m_files.filePath(QStringLiteral("spoiled.dmg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // These texts already carry CRLF, so they are written without the replacement MakeDialog
        // does.
        file.write(Cp1251Encode(text));
        file.close();
        TDmgDialogContext context;
        context.Db = Db();
        context.Key = {FixtureBridge, 1, 1220};
        // The span dialog needs a length and a type; without the length it would stop with its own
        // message before the file's faults matter.
        context.SpanLength = 20;
        context.SpanType = 186;
        std::unique_ptr<TFormDmgAbstract> dialog;
        if (layout == QLatin1String("Extent"))
            dialog = std::make_unique<TFormDmgExtent>(context);
        else if (layout == QLatin1String("BuildSag"))
            dialog = std::make_unique<TFormDmgBuildSag>(context);
        else
            dialog = std::make_unique<TFormDmgFootPath>(context);
        // Gives the kind of the file error as a number, or -1 if the file was accepted. Exceptions
        // of other types are not caught, so a fault that comes out as something else fails the
        // test.
        const auto kindOf = [&dialog](const QString &file) {
            try {
                dialog->SetDmgFileName(file);
            } catch (const EDmgFileError &error) {
                return int(error.Kind());
            }
            return -1;
        };
        // One dialog takes the three names in turn, so an error must leave it able to try another
        // file.
        QCOMPARE(kindOf(path), int(TDmgFileErrorKind::Malformed));
        // The folder is there and the file is not; in the next check the folder itself is missing.
        // The two are reported differently.
        QCOMPARE(kindOf(m_files.filePath(QStringLiteral("absent.dmg"))), int(TDmgFileErrorKind::FileMissing));
        QCOMPARE(kindOf(m_files.filePath(QStringLiteral("no folder/D1.dmg"))), int(TDmgFileErrorKind::FolderInvalid));
    }

    // A failure while OK writes changes no table and keeps the dialog open.
    void failedSaveChangesNothing()
    {
        TDmgDialogContext context;
        context.Db = Db();
        context.Key = {FixtureBridge, -1, 160};
        // A stored mark keeps a number of its own, here 40. The check row must read it as 1.
        Db()->ExecSQL(QStringLiteral("INSERT INTO DmgParam VALUES (?, -1, 160, '1', 40)"), {FixtureBridge});
        Db()->ExecSQL(QStringLiteral("INSERT INTO DmgExtra VALUES (?, -1, 160, 1, 500)"), {FixtureBridge});
        auto dialog = MakeDialog<TFormDmgProtect>(m_files.path(), ProtectFixture, context);
        Show(dialog.get());
        QCOMPARE(dialog->Rows()[0].Value, 1);
        dialog->EnterInputText(QStringLiteral("ProtectHeightNorm"), QStringLiteral("750"));
        const QList<QVariantList> before = WearTables();
        // Lets the save begin and fails it at the norm, value number 2, so whatever was deleted or
        // written before that has to be taken back. A temporary trigger belongs to this connection
        // and is not kept in the database file.
        Db()->ExecSQL(QStringLiteral("CREATE TEMP TRIGGER FailNorm BEFORE INSERT ON DmgExtra WHEN NEW.DE_ValueNo = 2 "
                                     "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
        dialog->BtnOK->click();
        // Dropped before the checks: a failed check leaves the test at once, and the trigger would
        // stay for the tests after it.
        Db()->ExecSQL(QStringLiteral("DROP TRIGGER FailNorm"));
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(dialog->isVisible());
        QCOMPARE(WearTables(), before);
        // Once the failure is gone the same OK writes.
        dialog->BtnOK->click();
        QVERIFY(!dialog->isVisible());
        // The actual height of 500 read at the start is written again beside the new norm.
        QCOMPARE(ReadDmgDialogExtras(Db(), context.Key), (QList<QPair<int, double>>{{1, 500}, {2, 750}}));
    }

    // ---- The page ----

    // Every dialog over the demonstration's stored values shows the wear the rows hold, OK off.
    void demonstrationValues_data()
    {
        QTest::addColumn<int>("element");
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<double>("wear");
        QTest::newRow("extent") << 100 << -1 << "FormDmgExtent" << 18.0;
        QTest::newRow("extent light") << 111 << -1 << "FormDmgExtentLight" << 35.0;
        QTest::newRow("type extent") << 3100 << 1 << "FormDmgTypeExtent" << 22.0;
        QTest::newRow("footpath") << 140 << -1 << "FormDmgFootPath" << 16.0;
        QTest::newRow("protect") << 160 << -1 << "FormDmgProtect" << 26.4;
        QTest::newRow("build sag") << 1220 << 1 << "FormDmgBuildSag" << 13.75;
        QTest::newRow("railing height") << 153 << -1 << "FormDmgRailingHeight" << 15.0;
        QTest::newRow("railing solidity") << 154 << -1 << "FormDmgRailingSolidity" << 12.0;
    }
    void demonstrationValues()
    {
        QFETCH(int, element);
        QFETCH(int, part);
        QFETCH(QString, objectName);
        QFETCH(double, wear);
        TAnswerer answerer;
        QVERIFY(OpenWear(1));
        QVERIFY(Select(qint16(element), qint16(part)));
        QString shown;
        // This and okEnabled start with values the checks below refuse, so a dialog that did not
        // open cannot pass.
        double shownWear = -1;
        bool okEnabled = true;
        SetModalRunner([&](QDialog *dialog) {
            shown = dialog->objectName();
            // Other windows could reach the runner too; for them the values stay as set above.
            if (auto *classification = dynamic_cast<TFormDmgAbstract *>(dialog)) {
                shownWear = classification->GetDamage(1);
                okEnabled = classification->BtnOK->isEnabled();
            }
            // Rejected, so the demonstration's rows stay as they are for the tests that follow.
            dialog->reject();
            return dialog->result();
        });
        QCOMPARE(OpenClassification(), QString());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        QCOMPARE(shown, objectName);
        QCOMPARE(shownWear, wear);
        QVERIFY(!okEnabled);
    }

    // Every classification dialog of the demonstration at its smallest: each grid's headings, in the bold of a
    // highlighted section, its number column's texts and the dialog's hint are whole.
    void classificationTextsWhole_data() { demonstrationValues_data(); }
    // Runs over the same elements as demonstrationValues.
    void classificationTextsWhole()
    {
        QFETCH(int, element);
        QFETCH(int, part);
        QFETCH(QString, objectName);
        TAnswerer answerer;
        QVERIFY(OpenWear(1));
        QVERIFY(Select(qint16(element), qint16(part)));
        QString shown;
        // The faults are collected and checked after the call: the QVERIFY macros leave a function
        // with a plain return, which a lambda that returns a value does not allow. It also reports
        // the cut texts together.
        QStringList cut;
        QStringList cutLabels;
        int grids = 0;
        SetModalRunner([&](QDialog *dialog) {
            shown = dialog->objectName();
            // The runner replaces the modal loop that would have shown the dialog, so it is shown
            // here; hidden widgets would have no valid sizes.
            dialog->show();
            dialog->resize(1, 1);
            QCoreApplication::processEvents();
            for (QTableWidget *grid : dialog->findChildren<QTableWidget *>()) {
                // Some dialogs have a grid that appears with another kind of damage; while hidden
                // it is not laid out.
                if (!grid->isVisible())
                    continue;
                ++grids;
                const QHeaderView *header = grid->horizontalHeader();
                // A highlighted section is drawn in bold and so needs more room than the plain
                // font would suggest.
                QFont bold = header->font();
                bold.setBold(true);
                const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                // The cast to the base class in the number column's check is needed because
                // sizeHintForColumn is public in QAbstractItemView but protected in the table
                // view.
                for (int column = 0; column < grid->columnCount(); ++column) {
                    if (grid->isColumnHidden(column))
                        continue;
                    const int width = header->sectionSize(column);
                    // A heading may have several lines; the section must hold the widest of them,
                    // so they are measured one by one.
                    for (const QString &heading : grid->horizontalHeaderItem(column)->text().split(u'\n'))
                        if (width < QFontMetrics(bold).horizontalAdvance(heading) + margin)
                            cut << heading;
                    // The numbers unwrapped, as the cells measure them; the field lists wrap their titles by design.
                    if (column == 0 && !qobject_cast<TDmgInputList *>(grid)
                        && width < static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(0))
                        cut << grid->objectName() + QStringLiteral(" numbers");
                }
            }
            // The hints have the height their wrapped text needs.
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                if (label->isVisible() && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
                    cutLabels << label->text().left(20);
            dialog->reject();
            return dialog->result();
        });
        QCOMPARE(OpenClassification(), QString());
        QCOMPARE(shown, objectName);
        // Without a visible grid the lists of cut texts would be empty for the wrong reason.
        QVERIFY(grids > 0);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'|')));
        QVERIFY2(cutLabels.isEmpty(), qPrintable(cutLabels.join(u'|')));
    }

    // OK writes the railing's values with the element's wear and the structure's wear, or nothing: a copy killed
    // right after OK, before the page stored the wear, leaves the values beside the wear they gave.
    void killAfterOkWritesNothing()
    {
        const QString values = QStringLiteral("SELECT * FROM DmgExtra WHERE DE_Bridge = 1 AND DE_BldSup = -1 AND "
                                              "DE_Element = 153 ORDER BY DE_ValueNo");
        const QString wear = QStringLiteral("SELECT DD_InputDamage FROM DmgData WHERE DD_Bridge = 1 AND DD_BldSup = -1 "
                                            "AND DD_Element = 153");
        const QList<QVariantList> before = Db()->SelectRows(values);
        const QVariant beforeWear = Value(wear);
        // The demonstration's own wear. This test must stay before okThenReopen, which changes the
        // same row to 50.
        QCOMPARE(beforeWear.toDouble(), 15.0);
        QProcess copy;
        // The task name is the one main() looks for in the started program; the folder makes both
        // processes work on the same database.
        QVERIFY(StartOtherCopy(copy, QStringLiteral("railing ok"), m_home->filePath(QStringLiteral("copy")),
                               Db()->Folder()));
        // The process ends with no chance to commit or clean up, so what it had not committed must
        // not be seen here.
        copy.kill();
        // The tables are read after the process is really gone; until then it could still hold the
        // database.
        QVERIFY(copy.waitForFinished(60000));
        QCOMPARE(Db()->SelectRows(values), before);
        QCOMPARE(Value(wear), beforeWear);
    }

    // As a user: the railing's values entered and OK; the row holds the wear, and the dialog opened again shows it
    // with OK off.
    void okThenReopen()
    {
        // Changes bridge 1 for good: element 153 goes from 15 to 50 and is not put back. Tests
        // that count on the demonstration's value have to be declared above this one.
        TAnswerer answerer;
        QVERIFY(OpenWear(1));
        QVERIFY(Select(153, -1));
        SetModalRunner([](QDialog *dialog) {
            auto *railing = dynamic_cast<TFormDmgRailingHeight *>(dialog);
            if (!railing)
                return int(QDialog::Rejected);
            railing->EnterInputText(0, QStringLiteral("8800"));
            railing->EnterInputText(1, QStringLiteral("50"));
            // OK closes the dialog with its result, which the runner hands back as the modal loop
            // would; the page then stores the wear.
            railing->BtnOK->click();
            return dialog->result();
        });
        QCOMPARE(OpenClassification(), QString());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        // Read from the table and not from the form, so it shows that the page wrote the wear as
        // well as the dialog's own values.
        QCOMPARE(Value(QStringLiteral("SELECT DD_InputDamage FROM DmgData WHERE DD_Bridge = 1 AND DD_BldSup = -1 AND "
                                      "DD_Element = 153"))
                     .toDouble(),
                 50.0);
        QCOMPARE(ReadDmgDialogExtras(Db(), {1, -1, 153}), (QList<QPair<int, double>>{{11, 8800}, {12, 50}}));
        double wear = -1;
        bool okEnabled = true;
        // A second runner for the second opening: it types nothing, so the figures come from the
        // stored rows alone.
        SetModalRunner([&](QDialog *dialog) {
            auto *railing = dynamic_cast<TFormDmgRailingHeight *>(dialog);
            if (railing) {
                wear = railing->GetDamage(1);
                okEnabled = railing->BtnOK->isEnabled();
            }
            dialog->reject();
            return dialog->result();
        });
        QCOMPARE(OpenClassification(), QString());
        QCOMPARE(wear, 50.0);
        QVERIFY(!okEnabled);
    }

    // The page's messages: a spoiled file with its path, a missing file with its path.
    void pageMessages()
    {
        TAnswerer answerer;
        QTemporaryDir folder;
        // The folder is empty, so the first opening finds no file and the second, after the write
        // below, finds a spoiled one.
        GetConfig()->DamageConfig()->SetFolderDmgFile(folder.path());
        const QString path = QDir(folder.path()).filePath(QStringLiteral("D101.dmg"));
        QVERIFY(OpenWear(1));
        QVERIFY(Select(100, -1));
        // Closes a dialog that opens after all, so a failure shows in the compared text and does
        // not leave the test waiting.
        SetModalRunner([](QDialog *dialog) {
            dialog->reject();
            return dialog->result();
        });
        QCOMPARE(OpenClassification(),
                 QStringLiteral("Не найден файл %1 с классификационной таблицей для ввода износа.\r\n\r\n"
                                "Восстановите удаленный файл, либо введите правильную папку с dmg-файлами на "
                                "вкладке \"Износ\" окна \"Параметры\".")
                     .arg(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text promises three degrees and ends there, so it cannot be read as a table.
        file.write("Caption\r\n----\r\nHeading\r\n3\r\n");
        file.close();
        QCOMPARE(OpenClassification(),
                 QStringLiteral("Испорчен файл с классификационной таблицей для ввода износа текущего элемента "
                                "сооружения.\r\n\r\nНеобходимо восстановить правильный файл %1.")
                     .arg(path));
        StoreBuiltNormChecksums(GetConfig()->DamageConfig());
    }
};

// The other copy of the kill test: the railing dialog of bridge 1 closed with OK, then held until killed before
// the page goes on.
int RunRailingOkCopy()
{
    // Runs in the second process. The return codes 5 and 6 tell a page that did not open from an
    // element that is not in the tree.
    return RunOtherCopyProgram([](TFormMain *main) {
        main->GotoBridge(1);
        TFormBridge *bridgeForm = FormBridge();
        if (!bridgeForm->PagesBuilt()
            || !bridgeForm->PagesBridge->SetActivePageIndex(bridgeForm->PagesBridge->indexOf(FormDamage()->TabDamage)))
            return 5;
        QTreeWidgetItem *node = FormDamage()->FindElementNode(153, -1);
        if (!node)
            return 6;
        FormDamage()->TreeDmgElements->setCurrentItem(node);
        // The runner does not return after OK but waits to be killed. So the dialog has finished
        // its part while the page, which goes on when the runner returns, has not yet stored the
        // wear.
        SetModalRunner([](QDialog *dialog) {
            auto *railing = dynamic_cast<TFormDmgRailingHeight *>(dialog);
            if (!railing)
                return int(QDialog::Rejected);
            railing->EnterInputText(0, QStringLiteral("8800"));
            railing->EnterInputText(1, QStringLiteral("50"));
            railing->BtnOK->click();
            return HoldUntilKilled();
        });
        FormDamage()->ElementFieldTools(FormDamage()->DBInpElementDamage, nullptr, 9004);
        return 0;
    });
}

// The program has its own main because it plays two parts: started plainly it runs the tests, and
// started by the kill test it is the other copy.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Asked before the test object is made, so the other copy runs its one task and no tests.
    if (OtherCopyTaskOfThisRun() == u"railing ok")
        return RunRailingOkCopy();
    TestWearClassify test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wear_classify.moc"
