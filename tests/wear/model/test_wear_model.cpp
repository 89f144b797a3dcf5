/*
 * Checks the wear model against hand-computed numbers, from the bare exponential formula up to
 * whole trees of elements. The tests that need a tree fill an in-memory fake with rows, element
 * classes and norms, create calculators on tree nodes, run a calculation from a leaf or the root,
 * and compare the public fields, summary texts or recorded writes. The fake has to be filled
 * before a node is created, because the norms are already looked up at that point. Each test
 * builds its own data, so none depends on what another has left behind.
 */
#include "fake_wear_data.h"
#include "wear/model/damage_any.h"
#include "wear/model/sorting.h"
#include "wear/model/wear_function.h"
#include "wear/model/wear_summary_line.h"
#include "wear/model/wear_tree.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr qint16 Leaf = 111;

// A tree of wear nodes over the fake: the root node owns the others.
struct TTree
{
    // Declared before Root on purpose: members are destroyed in reverse order, so the nodes, whose
    // calculators were given a pointer to Data, go first while Data is still alive.
    TFakeWearData Data;
    std::unique_ptr<TObjectNode> Root;

    // Puts a calculator of type T on a new node and returns it for the test to inspect. The tree
    // owns the node, so the caller must not delete anything.
    template<class T>
    T *Add(TObjectNode *parent, qint16 element, qint16 bldSup = -1)
    {
        TObjectNode *node = nullptr;
        if (parent) {
            node = new TObjectNode(parent, QString::number(element));
        } else {
            // Without a parent the node becomes the new Root, and a former root would be destroyed
            // with its children. The root therefore has to be added once and first.
            Root = std::make_unique<TObjectNode>(QString::number(element));
            node = Root.get();
        }
        return TDamage_Any::Create<T>(nullptr, node, element, bldSup, 0, &Data);
    }
};

// Builds a norm row in one of two useful shapes: with `l` and `to` it carries a normative rate and
// onset, without them only the wear levels. An empty wayCategory makes the row apply to every road
// class.
TDmgNormRow Norm(qint16 elem, std::optional<int> wayCategory, std::optional<double> u1, std::optional<double> l,
                 std::optional<int> to)
{
    TDmgNormRow norm;
    norm.Elem = elem;
    norm.WayCategory = wayCategory;
    norm.U1 = u1;
    // U2 and U3 are fixed at 30 and 60 and exist only together with U1, so tests can rely on 30 %
    // being the second level.
    norm.U2 = u1 ? std::optional<double>(30) : std::nullopt;
    norm.U3 = u1 ? std::optional<double>(60) : std::nullopt;
    norm.L = l;
    norm.To = to;
    return norm;
}

// A leaf of the wear function: started in 2000, `wear` entered for 2020.
TDmgDataRow &AddFunctionRow(TFakeWearData &data, qint16 element, double wear, qint16 bldSup = -1)
{
    TDmgDataRow &row = data.AddRow(bldSup, element, 1);
    row.StartYear = 2000;
    row.InputYear = 2020;
    row.InputDamage = wear;
    // Class 1 selects calculation by the wear function; the manual leaves in these tests are
    // entered with class 10 instead. Without this entry the row alone would not decide the method.
    data.Classes.insert(element, 1);
    // Returned by reference so that a test can override single fields, as the finite-result test
    // does with StartYear.
    return row;
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once for each row, so
// the two names have to stay in step.
class TestWearModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wearFunctionValue_data();
    void wearFunctionValue();
    void levelAge_data();
    void levelAge();
    void deriveWearFunction_data();
    void deriveWearFunction();
    void workedExampleReachesItsInputWear();
    void maximumOfChildren_data();
    void maximumOfChildren();
    void compositeYearSearch_data();
    void compositeYearSearch();
    void normLookup_data();
    void normLookup();
    void summaryOrder_data();
    void summaryOrder();
    void levelTwoLeafTexts();
    void storeWritesOnlyChanges();
    void unknownClassIsManual();
    void longevityData_data();
    void longevityData();
    void buildTreeFromRows();
    void damageActionNo_data();
    void damageActionNo();
    void sortListOrdersEveryPermutation();
    void badInputsGiveFiniteResults_data();
    void badInputsGiveFiniteResults();
};

void TestWearModel::wearFunctionValue_data()
{
    // The column names are looked up as strings by QFETCH, so they must match the variable names
    // and types in the test slot exactly.
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("uo");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("lambda");
    QTest::addColumn<double>("expected");
    QTest::newRow("before the onset") << 1999.0 << 5.0 << 2000.0 << 0.01 << 0.0;
    QTest::newRow("at the onset the initial wear") << 2000.0 << 1.6 << 2000.0 << 0.01 << 1.6;
    // The curve is Uo + 100·(exp(λ·(t − To)) − 1). Here the exponent is 0.01·15 = 0.15, and
    // exp(0.15) − 1 = 0.16183, which gives 16.18 after rounding to two decimals.
    QTest::newRow("normative wear at age 20") << 2020.0 << 0.0 << 2005.0 << 0.01 << 16.18;
    QTest::newRow("exponent ln 2 gives 100") << 2001.0 << 0.0 << 2000.0 << 0.69314718056 << 100.0;
    // exp(0.6931) − 1 gives 99.99, and adding Uo = 5 would make 104.99, so this row reaches the
    // upper limit through the sum and not through the exponent.
    QTest::newRow("just below ln 2 with Uo caps at 100") << 2001.0 << 5.0 << 2000.0 << 0.6931 << 100.0;
    // Rounding to 2 decimals would change these: the onset gives Uo as it is.
    QTest::newRow("at the onset Uo unrounded") << 2000.0 << 1.2345 << 2000.0 << 0.01 << 1.2345;
    // Only the exponent can tell the threshold from the cap: with Uo below 0 the sum stays under 100.
    QTest::newRow("exponent ln 2 gives 100 whatever Uo") << 2001.0 << -5.0 << 2000.0 << 0.69314718056 << 100.0;
    QTest::newRow("just below ln 2 without Uo") << 2001.0 << 0.0 << 2000.0 << 0.6931 << 99.99;
}

void TestWearModel::wearFunctionValue()
{
    QFETCH(double, t);
    QFETCH(double, uo);
    QFETCH(double, to);
    QFETCH(double, lambda);
    QFETCH(double, expected);
    // QCOMPARE on doubles tolerates only a tiny relative difference, so the expected values must
    // be the rounded results, not approximations of them.
    QCOMPARE(WearFunctionValue(t, uo, to, lambda), expected);
}

void TestWearModel::levelAge_data()
{
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("uo");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("lambda");
    QTest::addColumn<int>("expected");
    // The age is the curve solved for time: ln(1 + (30 − 1.6)/100)/0.0125 = 0.24998/0.0125 =
    // 19.998, rounded to the whole year 20.
    QTest::newRow("30 % at 19.998 is age 20") << 0.0 << 1.6 << 30.0 << 0.0125 << 20;
    QTest::newRow("rate below the minimum index") << 0.0 << 0.0 << 30.0 << 0.00009 << -1;
    // The logarithm would need 1 − 150/100 = −0.5, which has no real result, so the answer is −1
    // instead of a NaN turned into an integer.
    QTest::newRow("unreachable level") << 0.0 << 0.0 << -150.0 << 0.01 << -1;
    // The level equals Uo, so the age is To itself, 0.5. Rounding half to even gives 0, where
    // rounding half up would give 1.
    QTest::newRow("half year to even") << 0.5 << 0.0 << 0.0 << 0.01 << 0;
}

void TestWearModel::levelAge()
{
    QFETCH(double, to);
    QFETCH(double, uo);
    QFETCH(double, level);
    QFETCH(double, lambda);
    QFETCH(int, expected);
    QCOMPARE(WearLevelAge(to, uo, level, lambda, 0.0001), expected);
}

void TestWearModel::deriveWearFunction_data()
{
    QTest::addColumn<double>("wear");
    QTest::addColumn<bool>("withRate");
    QTest::addColumn<double>("lambda");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("uo");
    QTest::addColumn<double>("normInputWear");
    // The norm gives 16.18 at age 20. To reach 30 from age 0 the rate would have to be ln(1.3)/20
    // = 0.0131, but it is capped at 1.25 times the normative 0.01. At 0.0125 the curve yields
    // 28.40, and the remaining 1.6 becomes the initial wear Uo.
    QTest::newRow("more than the norm, rate capped") << 30.0 << true << 0.0125 << 0.0 << 1.6 << 16.18;
    // Here the normative rate suffices and only the onset moves earlier than the normative 5: 20 −
    // ln(1.2)/0.01 = 20 − 18.232 = 1.768.
    QTest::newRow("more than the norm, later onset") << 20.0 << true << 0.01 << 1.768 << 0.0 << 16.18;
    QTest::newRow("exactly the norm") << 16.18 << true << 0.01 << 5.0 << 0.0 << 16.18;
    // Below the norm the onset stays at 5 and the rate drops: ln(1.15)/15 = 0.0093175.
    QTest::newRow("less than the norm") << 15.0 << true << 0.0093175 << 5.0 << 0.0 << 16.18;
    // Keeping the onset at 5 would need ln(1.1)/15 = 0.00635, under the floor of 0.75 times the
    // norm. The rate stops at 0.0075 and the onset moves later: 20 − ln(1.1)/0.0075 = 7.292.
    QTest::newRow("far less, the least rate") << 10.0 << true << 0.0075 << 7.292 << 0.0 << 16.18;
    // Without a normative rate there is nothing to cap against: the rate is ln(1.3)/20 = 0.013118
    // from age 0, and −1 marks the absent normative wear.
    QTest::newRow("levels only, from the entered onset") << 30.0 << false << 0.013118 << 0.0 << 0.0 << -1.0;
}

void TestWearModel::deriveWearFunction()
{
    QFETCH(double, wear);
    QFETCH(bool, withRate);
    QFETCH(double, lambda);
    QFETCH(double, to);
    QFETCH(double, uo);
    QFETCH(double, normInputWear);
    TTree tree;
    AddFunctionRow(tree.Data, Leaf, wear);
    tree.Data.Norms = {withRate ? Norm(Leaf, std::nullopt, 10, 0.01, 5) : Norm(Leaf, std::nullopt, 10, {}, {})};
    auto *leaf = tree.Add<TDmg_DmgFileElement>(nullptr, Leaf);
    leaf->CalculateSubtree();
    QVERIFY(leaf->Complete);
    // Level 3 means that both wear levels and a usable rate were found, level 2 only the wear
    // levels.
    QCOMPARE(int(leaf->NormLevel), withRate ? 3 : 2);
    QCOMPARE(leaf->Lambda, lambda);
    QCOMPARE(leaf->To, to);
    QCOMPARE(leaf->Uo, uo);
    QCOMPARE(leaf->NormInputWear, normInputWear);
}

void TestWearModel::workedExampleReachesItsInputWear()
{
    TTree tree;
    AddFunctionRow(tree.Data, Leaf, 30);
    tree.Data.Norms = {Norm(Leaf, std::nullopt, 10, 0.01, 5)};
    auto *leaf = tree.Add<TDmg_DmgFileElement>(nullptr, Leaf);
    leaf->CalculateSubtree();
    // U2 is 30 %: the input wear of 2020, so the actual function reaches it at age 20.
    QCOMPARE(leaf->YearU2, 2020);
    QCOMPARE(leaf->GetYearOfWear(30, false), 2020);
    QCOMPARE(leaf->CalcYearWear, 30.0);
    // To is an age, not a calendar year, so the start year 2000 is added before asking for the
    // wear. At the onset the curve returns Uo unchanged. The second argument picks the actual
    // function when false and the normative one when true.
    QCOMPARE(leaf->GetWearAt(2000 + leaf->To, false), leaf->Uo);
    QCOMPARE(leaf->GetWearAt(2020, true), 16.18);
}

void TestWearModel::maximumOfChildren_data()
{
    QTest::addColumn<qint16>("element");
    QTest::addColumn<QList<double>>("factors");
    QTest::addColumn<double>("expected");
    QTest::newRow("185 with even factors") << qint16(185) << QList<double>{1, 1, 1} << 35.0;
    // Element 185 takes the worst child, 35, and ignores the factors.
    QTest::newRow("185 whatever the factors") << qint16(185) << QList<double>{0.5, 0.1, 0.4} << 35.0;
    // Any other code tested here sums wear times factor: 20·0.5 + 35·0.1 + 0·0.4 = 13.5.
    QTest::newRow("other codes weigh their children") << qint16(2) << QList<double>{0.5, 0.1, 0.4} << 13.5;
}

void TestWearModel::maximumOfChildren()
{
    QFETCH(qint16, element);
    QFETCH(QList<double>, factors);
    QFETCH(double, expected);
    TTree tree;
    tree.Data.AddRow(-1, element, 4);
    tree.Data.Classes.insert(element, 2);
    const QList<double> wears{20, 35, 0};
    for (int i = 0; i < 3; ++i) {
        TDmgDataRow &row = tree.Data.AddRow(-1, qint16(1221 + i), 2);
        row.InputYear = 2015;
        row.InputDamage = wears[i];
        row.Factor = factors[i];
        tree.Data.Classes.insert(qint16(1221 + i), 10);
    }
    auto *composite = tree.Add<TDmg_SubElements>(nullptr, element);
    for (int i = 0; i < 3; ++i)
        tree.Add<TDmg_DmgFileElement>(tree.Root.get(), qint16(1221 + i));
    composite->CalculateSubtree();
    QCOMPARE(composite->GetCalcMethod(), 2);
    QCOMPARE(composite->CalcYearWear, expected);
    // The children are manual and their wear does not grow with the years, so the wear at the
    // input year and at the current year must agree.
    QCOMPARE(composite->CurrentYearWear, expected);
}

// A composite has no curve of its own to solve, so the year of a level is searched for. The result
// doubles as a status: 9999 when the level is not reached by 2100, and 0 when there is no wear or
// the level is already exceeded at the first year.
void TestWearModel::compositeYearSearch_data()
{
    QTest::addColumn<double>("manualWear");
    QTest::addColumn<int>("manualYear");
    QTest::addColumn<bool>("functionChild");
    QTest::addColumn<int>("expected");
    QTest::newRow("never reached by 2100") << 5.0 << 2010 << false << 9999;
    QTest::newRow("no wear at all") << 0.0 << 2010 << false << 0;
    QTest::newRow("exceeded at the first year") << 50.0 << 1980 << true << 0;
    // The manual child adds 0 and the function leaf reaches its entered 30 % in 2020, so the sum
    // meets U2 in that same year.
    QTest::newRow("reached on the curve") << 0.0 << 2010 << true << 2020;
}

void TestWearModel::compositeYearSearch()
{
    QFETCH(double, manualWear);
    QFETCH(int, manualYear);
    QFETCH(bool, functionChild);
    QFETCH(int, expected);
    TTree tree;
    tree.Data.AddRow(-1, 2, 4);
    tree.Data.Classes.insert(2, 2);
    tree.Data.Norms = {Norm(2, std::nullopt, 10, {}, {}), Norm(Leaf, std::nullopt, 10, 0.01, 5)};
    TDmgDataRow &manual = tree.Data.AddRow(-1, 1221, 2);
    manual.InputYear = manualYear;
    manual.InputDamage = manualWear;
    tree.Data.Classes.insert(1221, 10);
    if (functionChild)
        AddFunctionRow(tree.Data, Leaf, 30);
    auto *composite = tree.Add<TDmg_SubElements>(nullptr, 2);
    tree.Add<TDmg_DmgFileElement>(tree.Root.get(), 1221);
    if (functionChild)
        tree.Add<TDmg_DmgFileElement>(tree.Root.get(), Leaf);
    composite->CalculateSubtree();
    // The search for U2, 30 %.
    QCOMPARE(composite->YearU2, expected);
    const QString text = composite->GetActualSummaryText();
    // Year 0 is a marker and must not appear as a year in the text. Lines are joined by "\r\n", so
    // a printed 0 would be followed by "\r" or stand at the very end; both places are checked.
    QVERIFY2(!text.contains(QStringLiteral("\t0\r")) && !text.endsWith(QStringLiteral("\t0")), qPrintable(text));
}

void TestWearModel::normLookup_data()
{
    QTest::addColumn<QList<TDmgNormRow>>("rows");
    QTest::addColumn<int>("roadClass");
    QTest::addColumn<int>("normLevel");
    QTest::addColumn<bool>("byCategory");
    QTest::addColumn<double>("u1");
    QTest::newRow("one row for every class")
        << QList<TDmgNormRow>{Norm(Leaf, std::nullopt, 10, 0.01, 5)} << 2 << 3 << false << 10.0;
    QTest::newRow("the row of the class")
        << QList<TDmgNormRow>{Norm(Leaf, 1, 10, 0.01, 5), Norm(Leaf, 2, 12, {}, {})} << 2 << 2 << true << 12.0;
    QTest::newRow("the class row whatever the order")
        << QList<TDmgNormRow>{Norm(Leaf, 2, 12, {}, {}), Norm(Leaf, 1, 10, 0.01, 5)} << 2 << 2 << true << 12.0;
    // Level 0 says that norms exist for the element but none for road class 2. The next row, where
    // the element has no norms at all, gives level 1, so the two cases stay distinguishable.
    QTest::newRow("no row of the class") << QList<TDmgNormRow>{Norm(Leaf, 1, 10, 0.01, 5)} << 2 << 0 << true << 0.0;
    QTest::newRow("no norms") << QList<TDmgNormRow>{Norm(5, std::nullopt, 10, 0.01, 5)} << 1 << 1 << false << 0.0;
    // The levels of the row still count, hence U1 = 10, but the rate is dropped and the result is
    // level 2 as if no rate were given.
    QTest::newRow("a rate below 0.0001 is none")
        << QList<TDmgNormRow>{Norm(Leaf, std::nullopt, 10, 0.00009, 5)} << 1 << 2 << false << 10.0;
}

void TestWearModel::normLookup()
{
    QFETCH(QList<TDmgNormRow>, rows);
    QFETCH(int, roadClass);
    QFETCH(int, normLevel);
    QFETCH(bool, byCategory);
    QFETCH(double, u1);
    TTree tree;
    tree.Data.RoadClass = roadClass;
    // Norms and road class must be in place before the leaf is added: NormLevel is checked below
    // without any calculation having run.
    tree.Data.Norms = rows;
    AddFunctionRow(tree.Data, Leaf, 30);
    auto *leaf = tree.Add<TDmg_DmgFileElement>(nullptr, Leaf);
    QCOMPARE(int(leaf->NormLevel), normLevel);
    QCOMPARE(leaf->NormsByCategory, byCategory);
    QCOMPARE(leaf->U1, u1);
    // Only norms chosen by road class are forgotten here. A row that applies to every class stays
    // valid when the class changes, so its level is kept.
    leaf->ResetCategoryNorms();
    QCOMPARE(int(leaf->NormLevel), byCategory ? 0 : normLevel);
}

void TestWearModel::summaryOrder_data()
{
    QTest::addColumn<QList<TWearSummaryLine>>("lines");
    QTest::addColumn<QString>("expected");
    QTest::newRow("equal values and years by level") << QList<TWearSummaryLine>{{6, 30, 2026}, {4, 30, 2026}}
                                                     << QStringLiteral("30%\tВВОДИМЫЙ\t2026\r\n30%\tТЕКУЩИЙ\t2026");
    QTest::newRow("equal values by year") << QList<TWearSummaryLine>{{4, 30, 2026}, {5, 30, 2020}}
                                          << QStringLiteral("30%\tРАССЧИТАННЫЙ\t2020\r\n30%\tВВОДИМЫЙ\t2026");
    // Lines are ordered by value, then year, then level. A year of −1 means unknown and cannot be
    // compared, so the two 30 % lines fall back to levels 4 and 5, and the unknown year is left
    // out of the text.
    QTest::newRow("a missing year orders by level")
        << QList<TWearSummaryLine>{{5, 30, -1}, {4, 30, 2026}, {1, 10, 2030}}
        << QStringLiteral("10%\tНезначительный\t2030\r\n30%\tВВОДИМЫЙ\t2026\r\n30%\tРАССЧИТАННЫЙ");
    QTest::newRow("year 0 not printed") << QList<TWearSummaryLine>{{4, 20, 0}} << QStringLiteral("20%\tВВОДИМЫЙ");
}

void TestWearModel::summaryOrder()
{
    QFETCH(QList<TWearSummaryLine>, lines);
    QFETCH(QString, expected);
    QCOMPARE(SummaryText(lines), expected);
}

void TestWearModel::levelTwoLeafTexts()
{
    TTree tree;
    AddFunctionRow(tree.Data, Leaf, 30);
    tree.Data.Norms = {Norm(Leaf, std::nullopt, 10, {}, {})};
    auto *leaf = tree.Add<TDmg_DmgFileElement>(nullptr, Leaf);
    leaf->CalculateSubtree();
    const QString actual = leaf->GetActualSummaryText();
    QVERIFY2(actual.contains(QStringLiteral("\tНезначительный")), qPrintable(actual));
    QVERIFY2(actual.contains(QStringLiteral("\tПредельный")), qPrintable(actual));
    QCOMPARE(leaf->GetNormSummaryText(), QStringLiteral("не нормируется"));

    // A value of exactly -1 adds no line: the manual leaf has no calculated levels.
    QList<TWearSummaryLine> lines;
    AddSummaryLine(lines, 5, 2020, -1, 0);
    // This line is added, but the year 1990 against the final argument 2000 is stored as −1, the
    // mark of a missing year.
    AddSummaryLine(lines, 1, 1990, 10, 2000);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().Year, qint16(-1));
}

void TestWearModel::storeWritesOnlyChanges()
{
    TTree tree;
    for (qint16 element : {1, 2}) {
        tree.Data.AddRow(-1, element, 4);
        tree.Data.Classes.insert(element, 2);
    }
    AddFunctionRow(tree.Data, Leaf, 30);
    tree.Data.Norms = {Norm(Leaf, std::nullopt, 10, 0.01, 5)};
    auto *root = tree.Add<TDmg_SubElements>(nullptr, 1);
    auto *deck = tree.Add<TDmg_SubElements>(tree.Root.get(), 2);
    auto *leaf = tree.Add<TDmg_DmgFileElement>(deck->Node(), Leaf);
    // A database that takes no writes is computed up to the root and nothing is stored.
    leaf->RecalcWithParents(false);
    QVERIFY(root->CurrentYearWear > 30);
    QCOMPARE(tree.Data.Writes.size(), 0);
    QVERIFY(tree.Data.StateDamage.isEmpty());
    QVERIFY(tree.Data.ExtraValues.isEmpty());
    // From the leaf up: the leaf, the deck and the structure are stored.
    leaf->RecalcWithParents(true);
    QCOMPARE(tree.Data.Writes.size(), 3);
    QVERIFY(root->CurrentYearWear > 30);
    QCOMPARE(tree.Data.StateDamage, QList<double>{root->CurrentYearWear});
    QCOMPARE(tree.Data.ExtraValues, (QList<std::pair<qint16, double>>{{2, deck->CurrentYearWear}}));
    const TDmgDataRow stored = *tree.Data.LocateDmgData({1, -1, Leaf});
    QCOMPARE(stored.Lambda, std::optional<double>(0.0125));
    QCOMPARE(stored.CalcDamage, std::optional<double>(30.0));
    QCOMPARE(tree.Data.LocateDmgData({1, -1, 1})->CalcDamage, std::optional<double>(root->CalcYearWear));
    // Nothing changed: a second pass writes no row.
    root->RecalcWithParents(true);
    QCOMPARE(tree.Data.Writes.size(), 3);
    // Without storing nothing is written at all.
    tree.Data.Rows[2].InputDamage = 40;
    root->CalculateSubtree();
    QCOMPARE(tree.Data.Writes.size(), 3);
    QVERIFY(root->CurrentYearWear > 40);
}

void TestWearModel::unknownClassIsManual()
{
    TTree tree;
    TDmgDataRow &row = tree.Data.AddRow(-1, 175, 2);
    row.InputYear = 2015;
    row.InputDamage = 12;
    tree.Data.Classes.insert(175, 7);
    auto *leaf = tree.Add<TDmg_DmgFileElement>(nullptr, 175);
    leaf->CalculateSubtree();
    // The second calculation is deliberate: the error about class 7 must be reported once, not on
    // each pass.
    leaf->CalculateSubtree();
    QCOMPARE(tree.Data.Errors, QStringList{QStringLiteral("Неверный класс элемента 7")});
    QCOMPARE(leaf->GetCalcMethod(), 1);
    QCOMPARE(leaf->CurrentYearWear, 12.0);
    QCOMPARE(leaf->GetYearOfWear(10, false), -1);
}

void TestWearModel::longevityData_data()
{
    QTest::addColumn<bool>("withRate");
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("hasNorm");
    QTest::addColumn<int>("headerSize");
    QTest::addColumn<int>("length");
    QTest::newRow("function with the norms") << true << 1 << true << true << 4 << 10;
    QTest::newRow("function with the levels only") << false << 1 << true << false << 4 << 10;
    QTest::newRow("manual wear draws nothing") << true << 10 << false << false << 0 << 10;
    // Five years show nothing of the norms, which start at age 5.
    QTest::newRow("a normative column of zeros is cut") << true << 1 << true << false << 4 << 5;
}

void TestWearModel::longevityData()
{
    QFETCH(bool, withRate);
    QFETCH(int, method);
    QFETCH(bool, drawn);
    QFETCH(bool, hasNorm);
    QFETCH(int, headerSize);
    QFETCH(int, length);
    TTree tree;
    tree.Data.DiagramLength = length;
    AddFunctionRow(tree.Data, Leaf, 30);
    // Replaces the class 1 set by AddFunctionRow, so it has to come after that call.
    tree.Data.Classes.insert(Leaf, method);
    tree.Data.Norms = {withRate ? Norm(Leaf, std::nullopt, 10, 0.01, 5) : Norm(Leaf, std::nullopt, 10, {}, {})};
    auto *leaf = tree.Add<TDmg_DmgFileElement>(nullptr, Leaf);
    leaf->CalculateSubtree();
    QList<double> header;
    QList<TDamageCalculator::TLongevityRow> rows;
    // The output flag starts with the opposite of the expected value, so the test fails if
    // GetLongevityData leaves it untouched, even when there is nothing to draw.
    bool norm = !hasNorm;
    QCOMPARE(leaf->GetLongevityData(header, rows, norm), drawn);
    QCOMPARE(norm, hasNorm);
    QCOMPARE(header.size(), headerSize);
    if (!drawn)
        return;
    // The header holds the three wear levels followed by the input year.
    QCOMPARE(header, (QList<double>{10, 30, 60, 2020}));
    // Both ends are included: a length of 10 gives 11 rows, for 2000 to 2010.
    QCOMPARE(rows.size(), tree.Data.DiagramLength + 1);
    QCOMPARE(rows.first().Year, 2000);
    QCOMPARE(rows.first().Actual, leaf->Uo);
    QCOMPARE(rows.last().Year, 2000 + tree.Data.DiagramLength);
    QCOMPARE(rows.last().Norm.has_value(), hasNorm);
    // In 2010 the normative curve is 5 years past its onset: 100·(exp(0.05) − 1) = 5.13.
    if (hasNorm)
        QCOMPARE(*rows.last().Norm, 5.13);
}

void TestWearModel::buildTreeFromRows()
{
    TFakeWearData data;
    auto row = [](qint16 element, std::optional<qint16> owner, qint16 bldSup, qint16 sub, int dmgClass,
                  const char *name) {
        return TDmgTreeRow{element, owner, bldSup, sub, dmgClass, QString::fromUtf8(name)};
    };
    // In no useful order: the tree orders the children itself.
    const QList<TDmgTreeRow> rows{
        row(1220, 1211, 2, 0, 1, "Главные балки"),      row(185, 180, 2, 186, 2, "Пролетное строение"),
        row(180, 1, -1, 0, 180, "Пролетные строения"),  row(1211, 186, 2, 0, 2, "Несущая способность"),
        row(185, 180, 1, 187, 2, "Пролетное строение"), row(2, 1, -1, 0, 2, "Мостовое полотно"),
        row(1, std::nullopt, -1, 0, 2, "Сооружение"),   row(1220, 1211, 1, 0, 1, "Не в дереве"),
    };
    TObjectNode root(QString{});
    // The passed node itself becomes the structure, the row without an owner, and takes its name.
    // The other rows are hung below it by owner code and span number.
    TDmg_SubElements *top = BuildWearTree(&root, rows, nullptr, &data);
    QVERIFY(top);
    QCOMPARE(root.text(0), QStringLiteral("Сооружение"));
    QCOMPARE(root.childCount(), 2);
    QCOMPARE(root.child(0)->text(0), QStringLiteral("Мостовое полотно"));
    QTreeWidgetItem *spans = root.child(1);
    // The class of a row chooses the calculator type: 180 gives TDmg_Buildings, 2 gives
    // TDmg_SubElements and 1 gives TDmg_DmgFileElement.
    QVERIFY(qobject_cast<TDmg_Buildings *>(NodeObject(spans)));
    QCOMPARE(spans->childCount(), 2);
    // The names in the rows are identical; the span number is appended to tell the spans apart,
    // and it also sets their order.
    QCOMPARE(spans->child(0)->text(0), QStringLiteral("Пролетное строение 1"));
    QCOMPARE(spans->child(1)->text(0), QStringLiteral("Пролетное строение 2"));
    // Span 1 is of another type, so the criterion of type 186 stands only below span 2.
    QCOMPARE(spans->child(0)->childCount(), 0);
    QTreeWidgetItem *criterion = spans->child(1)->child(0);
    QVERIFY(qobject_cast<TDmg_SubElements *>(NodeObject(criterion)));
    QCOMPARE(criterion->childCount(), 1);
    QVERIFY(qobject_cast<TDmg_DmgFileElement *>(NodeObject(criterion->child(0))));
    QCOMPARE(qobject_cast<TDamage_Any *>(NodeObject(criterion->child(0)))->BldSup(), qint16(2));
    // The first six rows leave out the row of element 1, the only one without an owner. With no
    // structure to start from, the result is null.
    QVERIFY(!BuildWearTree(&root, rows.mid(0, 6), nullptr, &data));
}

void TestWearModel::damageActionNo_data()
{
    QTest::addColumn<double>("wear");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << 0.0 << 1;
    // Each upper bound belongs to the lower number: 2.5 is still 1 and 2.51 is already 2. The same
    // holds at 7.5, 25 and 50.
    QTest::newRow("2.5") << 2.5 << 1;
    QTest::newRow("2.51") << 2.51 << 2;
    QTest::newRow("7.5") << 7.5 << 2;
    QTest::newRow("25") << 25.0 << 3;
    QTest::newRow("50") << 50.0 << 4;
    QTest::newRow("50.01") << 50.01 << 5;
}

void TestWearModel::damageActionNo()
{
    QFETCH(double, wear);
    QFETCH(int, expected);
    QCOMPARE(GetDamageActionNo(wear), expected);
}

void TestWearModel::sortListOrdersEveryPermutation()
{
    QList<int> items{5, 1, 4, 1, 3, 9, 2, 6};
    QList<int> expected = items;
    std::sort(expected.begin(), expected.end());
    bool paramPassed = true;
    do {
        QList<int> sorted = items;
        // SortList sees no data, only indexes: one callback compares two positions and the other
        // swaps them. The bounds are inclusive, hence size − 1. The closing 7 is a caller's
        // parameter handed to the callbacks and has nothing to do with the last index, which also
        // happens to be 7.
        SortList(
            0, int(sorted.size()) - 1,
            [&](int a, int b, qint16 param) {
                paramPassed = paramPassed && param == 7;
                return sorted[a] < sorted[b] ? -1 : sorted[a] > sorted[b] ? 1 : 0;
            },
            [&sorted](int a, int b, qint16) { sorted.swapItemsAt(a, b); }, 7);
        QCOMPARE(sorted, expected);
    } while (std::next_permutation(items.begin(), items.end()));
    QVERIFY(paramPassed);
}

void TestWearModel::badInputsGiveFiniteResults_data()
{
    QTest::addColumn<double>("wear");
    QTest::addColumn<int>("startYear");
    QTest::addColumn<bool>("withRate");
    // With −150 the logarithm would be taken of −0.5, which gives NaN without a guard.
    QTest::newRow("minus 150 %") << -150.0 << 2000 << true;
    QTest::newRow("minus 150 %, levels only") << -150.0 << 2000 << false;
    // Starting in the input year makes the age 0, by which a rate derived from ln(1.3)/age would
    // be divided.
    QTest::newRow("age 0") << 30.0 << 2020 << true;
    QTest::newRow("age 0, levels only") << 30.0 << 2020 << false;
    QTest::newRow("zero wear") << 0.0 << 2000 << true;
    QTest::newRow("full wear") << 100.0 << 2000 << true;
}

void TestWearModel::badInputsGiveFiniteResults()
{
    QFETCH(double, wear);
    QFETCH(int, startYear);
    QFETCH(bool, withRate);
    TTree tree;
    tree.Data.AddRow(-1, 1, 4);
    tree.Data.Classes.insert(1, 2);
    AddFunctionRow(tree.Data, Leaf, wear).StartYear = startYear;
    tree.Data.Norms = {withRate ? Norm(Leaf, std::nullopt, 10, 0.01, 5) : Norm(Leaf, std::nullopt, 10, {}, {}),
                       Norm(1, std::nullopt, 10, {}, {})};
    auto *root = tree.Add<TDmg_SubElements>(nullptr, 1);
    auto *leaf = tree.Add<TDmg_DmgFileElement>(tree.Root.get(), Leaf);
    root->RecalcWithParents(true);
    // The parent is checked as well as the leaf, since one NaN or infinity in a child would spread
    // through the sum to every element above it.
    for (const TDamageCalculator *node : QList<const TDamageCalculator *>{root, leaf}) {
        for (double value : {node->Lambda, node->Uo, node->To, node->CalcYearWear, node->CurrentYearWear,
                             node->NormCalcYearWear, node->NormCurrentYearWear})
            QVERIFY(std::isfinite(value));
        QVERIFY(!node->GetActualSummaryText().contains(u"nan", Qt::CaseInsensitive));
        QVERIFY(!node->GetNormSummaryText().contains(u"inf", Qt::CaseInsensitive));
        QList<double> header;
        QList<TDamageCalculator::TLongevityRow> rows;
        bool hasNorm = false;
        node->GetLongevityData(header, rows, hasNorm);
        for (const auto &row : rows)
            QVERIFY(std::isfinite(row.Actual) && (!row.Norm || std::isfinite(*row.Norm)));
    }
}

// Supplies main and runs the slots. The .moc include that follows is required because the Q_OBJECT
// class is defined in a .cpp file; without it the meta-object code would be missing at link time.
QTEST_MAIN(TestWearModel)
#include "test_wear_model.moc"
