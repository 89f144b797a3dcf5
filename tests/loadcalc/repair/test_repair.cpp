/*
 * Checks the repair plan's number masks, its rounding, cost and score arithmetic, and the
 * evaluation of one bridge and of a whole run. The arithmetic and formatting functions are called
 * directly, mostly from data tables. The evaluation tests pass EvaluatePlanBridge or
 * RunPlanEvaluation an ordinary bridge from Bridge() and a TFakeWear, which answers with preset
 * figures and records how it was called, so that both the result and the calls can be compared.
 * The current year lives in CurrentYearLimits(), outside the tests, so each evaluation test
 * creates a TYearRestore before anything else.
 */
#include "framework/settings/config.h"
#include "loadcalc/repair/plan_columns.h"
#include "loadcalc/repair/plan_eval.h"
#include "platform/base/exceptions.h"
#include "platform/text/format.h"

#include <QTest>

#include <optional>

namespace {

using TOptMoney = std::optional<qint64>;

// Table 5 flat at 0.4 from 20 to 30 % wear; the scores are plain functions of their inputs so that a test can see
// which input reached which score and how it was rounded.
class TFakeScores : public IPlanScores
{
public:
    double AgeScore(int years) override { return years / 4.0; }
    double DamageScore(double wear) override { return wear / 10.0; }
    double TonnageScore(double tonnage) override { return tonnage; }
    double SpeedScore(double ratio) override { return ratio * 10.0; }
};

// Stands in for the wear data: the public values at the top are the answers a test sets
// beforehand, the lists and the counter below are what it reads afterwards. The lists keep call
// order, so their length also shows how many times a method was called.
class TFakeWear : public IPlanWear
{
public:
    // Exactly 25 is the last wear at which the width shortfall is not yet charged, and it lies
    // inside the 20 to 30 range that has a repair factor. A test that changes nothing therefore
    // gets a plain cost.
    double Wear = 25.0;
    QVariant Speed = 60.0;
    QVariant Gabarit;
    // False makes Scores() return null, the case of a damaged scores file.
    bool ScoresPass = true;
    // The bridge whose wear raises.
    qint32 FailingBridge = -1;

    // The current year at the moment of each wear query, which shows whether the run had already
    // switched it to the planning year.
    QList<int> YearsSeen;
    QList<bool> ScoreMessages;
    QList<bool> GabaritMessages;
    QList<double> SpeedHourly;
    int Resets = 0;

    double BridgeWear(qint32 bridge, const QVariant &) override
    {
        // Recorded before the possible throw, so the call for the failing bridge leaves its year
        // in the list too.
        YearsSeen.append(CurrentYearLimits().CurrentYear);
        if (bridge == FailingBridge)
            throw Exception(QStringLiteral("Нет доступа к данным износа"));
        return Wear;
    }
    // The step lies at 25: wear 25 gives action 3 and 25.1 gives action 4.
    int DamageActionNo(double wear) override { return wear <= 25.0 ? 3 : 4; }
    QVariant SafeSpeed(const TPlanSpeedInput &input) override
    {
        SpeedHourly.append(input.HourlyTraffic.toDouble());
        return Speed;
    }
    QVariant RequiredGabarit(const QVariant &, const QVariant &, const QVariant &, int, bool showMessage) override
    {
        GabaritMessages.append(showMessage);
        return Gabarit;
    }
    // The pointer leads to a member of this object, so it is valid only while the fake lives and
    // must not be deleted by whoever receives it.
    IPlanScores *Scores(bool showMessage) override
    {
        ScoreMessages.append(showMessage);
        return ScoresPass ? &m_scores : nullptr;
    }
    // -1 means that there is no factor for this wear, for example at 40, and the cost must then
    // stay empty.
    double RepairFactor(double wear) override { return wear >= 20.0 && wear <= 30.0 ? 0.4 : -1.0; }
    void ResetBridge() override { ++Resets; }

private:
    TFakeScores m_scores;
};

// The run tests set the current year to 2024, so a switch to this year and the return from it are
// both visible.
constexpr int PlanYear = 2027;

// Category 1 (design speed 150 km/h), 20 m long, 10 m wide, carriageway 8 + 2 m, price 185 000 per square metre.
TPlanBridgeInput Bridge(qint32 no)
{
    // Each call builds a fresh input, so a test may spoil one field without touching other
    // bridges.
    TPlanBridgeInput input;
    input.Bridge = no;
    input.InpTrafficDaily = 1000;
    input.InpTrafficHourly = 90;
    // The traffic was counted in the planning year itself, so there are no years of growth to add
    // and the daily 1000 must come back unchanged as VolumeOfTraffic.
    input.InpTrafficYear = PlanYear;
    input.TonnageStreamCommon = 7.6;
    input.BuildPrice = 185000.0;
    // Estimate 3 leaves the state to the wear: 3 with wear data, 2 without. Estimates 1 and 4
    // would override it with 4 and 5.
    input.Estimation = QStringLiteral("3");
    input.WayCategory = 1;
    input.WayType = 1;
    input.TraceNum = 4;
    input.WidthB = 10.0;
    input.WidthG = 8.0;
    input.WidthG2 = 2.0;
    input.BuildingYear = 2001;
    input.BridgeLength = 20.0;
    return input;
}

// Puts the current year back when the test function ends. The destructor also runs when a failed
// QCOMPARE returns early or an exception passes through, so one failing test cannot leave its year
// to the next.
struct TYearRestore
{
    // Read at construction, so the object must be declared before the test changes the year;
    // otherwise it would save the changed value.
    short Saved = CurrentYearLimits().CurrentYear;
    ~TYearRestore() { CurrentYearLimits().CurrentYear = Saved; }
};

} // namespace

// Needed for addColumn and QFETCH to carry an optional amount. It has to stand outside any
// namespace and ahead of the first use of the type in a test table.
Q_DECLARE_METATYPE(TOptMoney)

class TestRepair : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The grids' number masks, with the settings' separators (',' decimal, no-break space for thousands).
    void FormatsByMask_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("text");
        // The no-break space of the thousands written as "_".
        const auto t = [](const char *text) {
            return QString::fromUtf8(text).replace(u'_', QChar(0x00A0));
        };
        // The 0 in the last place makes both decimals compulsory, although the place before it is
        // only a #.
        QTest::newRow("length: two decimals") << 12.5 << QStringLiteral("0.#0") << QStringLiteral("12,50");
        QTest::newRow("length: rounded") << 7.126 << QStringLiteral("0.#0") << QStringLiteral("7,13");
        QTest::newRow("length: below one") << 0.3 << QStringLiteral("0.#0") << QStringLiteral("0,30");
        QTest::newRow("wear: thousands grouped") << 1234.5 << QStringLiteral("#,##0.#0") << t("1_234,50");
        QTest::newRow("wear: zero") << 0.0 << QStringLiteral("#,##0.#0") << QStringLiteral("0,00");
        QTest::newRow("cost: whole thousands") << 14800.0 << QStringLiteral("#,#") << t("14_800");
        QTest::newRow("cost: millions") << 1234567.4 << QStringLiteral("#,#") << t("1_234_567");
        // Display rounds a half away from zero, unlike RoundHalfEven, which would turn 20350.5
        // into 20350. The two rules must not be swapped for each other.
        QTest::newRow("cost: half rounds away") << 20350.5 << QStringLiteral("#,#") << t("20_351");
        // The mask has no 0, so no digit is compulsory and a zero cost becomes an empty text. The
        // wear mask above has compulsory digits and shows 0,00.
        QTest::newRow("cost: zero shows nothing") << 0.0 << QStringLiteral("#,#") << QString();
        QTest::newRow("cost: negative") << -1500.0 << QStringLiteral("#,#") << t("-1_500");
        QTest::newRow("optional decimals dropped") << 2.5 << QStringLiteral("0.##") << QStringLiteral("2,5");
    }
    void FormatsByMask()
    {
        QFETCH(double, value);
        QFETCH(QString, mask);
        QFETCH(QString, text);
        QCOMPARE(FormatFloatMask(value, mask), text);
    }

    // A masked column goes to a spreadsheet as numbers in the format that shows them as the mask does.
    void SheetFormatOfMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("format");
        // A # to the left of a compulsory decimal has to become 0, because a second decimal cannot
        // be shown without the first: 0.#0 turns into 0.00. A # with no 0 after it, as in 0.## or
        // 0.0#, remains optional and is kept.
        QTest::newRow("length") << QStringLiteral("0.#0") << QStringLiteral("0.00");
        QTest::newRow("wear") << QStringLiteral("#,##0.#0") << QStringLiteral("#,##0.00");
        QTest::newRow("cost") << QStringLiteral("#,#") << QStringLiteral("#,#");
        QTest::newRow("optional decimals") << QStringLiteral("0.##") << QStringLiteral("0.##");
        QTest::newRow("one required, one optional") << QStringLiteral("0.0#") << QStringLiteral("0.0#");
    }
    void SheetFormatOfMask()
    {
        QFETCH(QString, mask);
        QFETCH(QString, format);
        QCOMPARE(TMaskFloatField(QStringLiteral("RPP_Money"), mask).DisplayFormat(), format);
    }

    // A half goes to the even neighbour, on both sides of zero. The result is optional because a
    // double may have no qint64 counterpart; such values must give an empty result, since
    // converting them to an integer directly is undefined behaviour in C++.
    void RoundsHalfToEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<TOptMoney>("rounded");
        QTest::newRow("0.5 goes down to 0") << 0.5 << TOptMoney(0);
        QTest::newRow("1.5 goes up to 2") << 1.5 << TOptMoney(2);
        QTest::newRow("2.5 goes down to 2") << 2.5 << TOptMoney(2);
        QTest::newRow("2.4999 is 2") << 2.4999 << TOptMoney(2);
        QTest::newRow("2.5001 is 3") << 2.5001 << TOptMoney(3);
        QTest::newRow("-1.5 is -2") << -1.5 << TOptMoney(-2);
        QTest::newRow("-2.5 is -2") << -2.5 << TOptMoney(-2);
        QTest::newRow("-1 stays") << -1.0 << TOptMoney(-1);
        QTest::newRow("NaN has no whole number") << qQNaN() << TOptMoney();
        QTest::newRow("infinity has none") << qInf() << TOptMoney();
        QTest::newRow("minus infinity has none") << -qInf() << TOptMoney();
        QTest::newRow("beyond 64 bits has none") << 1e19 << TOptMoney();
        // This is 2^63 - 1024. The next double up is 2^63 itself, which no longer fits, so this
        // row and the one before it enclose the upper limit.
        QTest::newRow("the largest below 2^63 is kept") << 9223372036854774784.0 << TOptMoney(9223372036854774784LL);
    }
    void RoundsHalfToEven()
    {
        QFETCH(double, value);
        QFETCH(TOptMoney, rounded);
        QCOMPARE(RoundHalfEven(value), rounded);
    }

    // The cost is in thousands: length * width * price * factor, plus length * shortfall * price
    // without the factor once the wear is above 25, all divided by 1000 and rounded half to even.
    // An input that is missing, not finite or negative gives an empty cost and not a zero one.
    void PricesTheRepair_data()
    {
        QTest::addColumn<double>("wear");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("shortfall");
        QTest::addColumn<double>("factor");
        QTest::addColumn<TOptMoney>("money");
        // 20 * 10 * 185000 * 0.4 = 14 800 000, that is 14800 thousand. The 1.5 m shortfall is
        // passed in but must not count at exactly 25.
        QTest::newRow("wear 25 does not add the shortfall")
            << 25.0 << 20.0 << 185000.0 << 1.5 << 0.4 << TOptMoney(14800);
        // The repair part stays 14800 and the widening adds 20 * 1.5 * 185000 = 5 550 000, that is
        // 5550 thousand at the full price, together 20350. With the factor applied to the widening
        // as well, the sum would be only 17020.
        QTest::newRow("wear 25.1 adds the shortfall") << 25.1 << 20.0 << 185000.0 << 1.5 << 0.4 << TOptMoney(20350);
        QTest::newRow("no shortfall above 25") << 30.0 << 20.0 << 185000.0 << 0.0 << 0.4 << TOptMoney(14800);
        QTest::newRow("price 0 leaves it empty") << 25.0 << 20.0 << 0.0 << 1.5 << 0.4 << TOptMoney();
        QTest::newRow("no wear data leaves it empty") << -1.0 << 20.0 << 185000.0 << 1.5 << 0.4 << TOptMoney();
        QTest::newRow("no factor leaves it empty") << 40.0 << 20.0 << 185000.0 << 1.5 << -1.0 << TOptMoney();
        // 2.5 * 10 * 1000 * 0.1 = 2500, that is 2.5 thousand, and the even neighbour is 2.
        QTest::newRow("a half thousand goes to the even one") << 25.0 << 2.5 << 1000.0 << 0.0 << 0.1 << TOptMoney(2);
        QTest::newRow("NaN length: no cost") << 25.0 << qQNaN() << 185000.0 << 0.0 << 0.4 << TOptMoney();
        QTest::newRow("infinite length: no cost") << 25.0 << qInf() << 185000.0 << 0.0 << 0.4 << TOptMoney();
        QTest::newRow("negative length: no cost") << 25.0 << -20.0 << 185000.0 << 0.0 << 0.4 << TOptMoney();
        QTest::newRow("NaN wear: no cost") << qQNaN() << 20.0 << 185000.0 << 0.0 << 0.4 << TOptMoney();
        QTest::newRow("negative wear: no cost") << -5.0 << 20.0 << 185000.0 << 0.0 << 0.4 << TOptMoney();
        QTest::newRow("negative price: no cost") << 25.0 << 20.0 << -185000.0 << 0.0 << 0.4 << TOptMoney();
        QTest::newRow("infinite price: no cost") << 25.0 << 20.0 << qInf() << 0.0 << 0.4 << TOptMoney();
        QTest::newRow("negative factor: no cost") << 25.0 << 20.0 << 185000.0 << 0.0 << -0.4 << TOptMoney();
        // The wear is 30 here because at 25 or less the shortfall takes no part in the cost.
        QTest::newRow("NaN shortfall: no cost") << 30.0 << 20.0 << 185000.0 << qQNaN() << 0.4 << TOptMoney();
        // The product is still a finite double, so a check for infinity alone would let it
        // through; it is the 64-bit limit that leaves it empty.
        QTest::newRow("a cost beyond 64 bits: none") << 25.0 << 1e300 << 185000.0 << 0.0 << 0.4 << TOptMoney();
    }
    void PricesTheRepair()
    {
        QFETCH(double, wear);
        QFETCH(double, length);
        QFETCH(double, price);
        QFETCH(double, shortfall);
        QFETCH(double, factor);
        QFETCH(TOptMoney, money);
        // The width is fixed at 10 m for every row; other widths are tried in
        // CostWantsLengthAndWidth.
        QCOMPARE(CalcRepairCost(wear, length, 10.0, shortfall, price, factor), money);
    }

    // Length and width are optional arguments, and the table above, with its plain double columns,
    // cannot express a missing one. A missing value, a negative one and NaN all end in an empty
    // cost.
    void CostWantsLengthAndWidth()
    {
        QCOMPARE(CalcRepairCost(25.0, std::nullopt, 10.0, 0.0, 185000.0, 0.4), TOptMoney());
        QCOMPARE(CalcRepairCost(25.0, 20.0, std::nullopt, 0.0, 185000.0, 0.4), TOptMoney());
        QCOMPARE(CalcRepairCost(25.0, 20.0, -10.0, 0.0, 185000.0, 0.4), TOptMoney());
        QCOMPARE(CalcRepairCost(25.0, 20.0, qQNaN(), 0.0, 185000.0, 0.4), TOptMoney());
    }

    // Each raw score is rounded half to even on its own and the total is the sum of the rounded
    // ones. The inputs are chosen to land on halves, so rounding halves up would give 7 + 3 + 8 +
    // 8 = 26 instead of 24.
    void ScoresAndTotal()
    {
        TFakeScores scores;
        // Age 26 / 4 = 6.5 -> 6, wear 25 / 10 = 2.5 -> 2, tonnage 7.5 -> 8, speed 60 / 80 * 10 = 7.5 -> 8.
        const TPlanScores all = CalcPlanScores(scores, 26, 25.0, 7.5, 60.0, 80.0);
        QCOMPARE(all.Age, std::optional<qint64>(6));
        QCOMPARE(all.Damage, std::optional<qint64>(2));
        QCOMPARE(all.Tonnage, std::optional<qint64>(8));
        QCOMPARE(all.Speed, std::optional<qint64>(8));
        QCOMPARE(TotalScore(all), std::optional<qint64>(24));

        // A negative input stands for no data and must give an empty score, not a negative or zero
        // one. With no scores there is no total either.
        const TPlanScores none = CalcPlanScores(scores, -1, -1.0, -1.0, -1.0, 80.0);
        QVERIFY(!none.Age && !none.Damage && !none.Tonnage && !none.Speed);
        QCOMPARE(TotalScore(none), std::optional<qint64>());

        // Zero is a real value, for instance a bridge built in the planning year. It scores 0, and
        // a total of 0 must remain distinct from an empty total.
        const TPlanScores zero = CalcPlanScores(scores, 0, 0.0, 0.0, 0.0, 80.0);
        QCOMPARE(TotalScore(zero), std::optional<qint64>(0));
    }

    // An empty text means that the year is accepted. The current year itself is still allowed, and
    // the message names it as the lowest permitted year.
    void RefusesAYearBeforeTheCurrent()
    {
        QCOMPARE(PlanningYearError(2026, 2026), QString());
        QCOMPARE(PlanningYearError(2027, 2026), QString());
        QCOMPARE(PlanningYearError(2025, 2026), QStringLiteral("Год планирования должен быть больше или равен 2026."));
    }

    // Every row starts from the same bridge and changes its estimate, wear, building year, scores
    // file or price. State 2 means no wear data, 3 calculated, 4 repair and 5 no repair, as
    // CountsTheStates shows by name; action -1 means that there is none.
    void EvaluatesOneBridge_data()
    {
        QTest::addColumn<QString>("estimation");
        QTest::addColumn<double>("wear");
        QTest::addColumn<QVariant>("buildingYear");
        QTest::addColumn<bool>("scoresPass");
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("actionNo");
        QTest::addColumn<bool>("hasAge");
        QTest::addColumn<bool>("hasDamageScore");
        QTest::addColumn<bool>("hasTotal");
        QTest::addColumn<TOptMoney>("money");
        QTest::newRow("wear gives state 3") << QStringLiteral("3") << 25.0 << QVariant(2001) << true << 185000.0 << 3
                                            << 3 << true << true << true << TOptMoney(14800);
        QTest::newRow("no wear gives state 2") << QStringLiteral("3") << -1.0 << QVariant(2001) << true << 185000.0 << 2
                                               << -1 << true << false << false << TOptMoney();
        // The estimate decides the state even without wear data, but it supplies no wear: action,
        // damage score, total and cost stay empty.
        QTest::newRow("estimate 1 gives 4 without wear")
            << QStringLiteral("1") << -1.0 << QVariant(2001) << true << 185000.0 << 4 << -1 << true << false << false
            << TOptMoney();
        QTest::newRow("estimate 4 gives 5") << QStringLiteral("4") << 25.0 << QVariant(2001) << true << 185000.0 << 5
                                            << 3 << true << true << true << TOptMoney(14800);
        // The estimate is compared as a whole, so 12 must not be taken for 1 because of its first
        // character.
        QTest::newRow("estimate 12 keeps the wear's state")
            << QStringLiteral("12") << 25.0 << QVariant(2001) << true << 185000.0 << 3 << 3 << true << true << true
            << TOptMoney(14800);
        // One missing score is enough to empty the total, since a partial sum would rank the
        // bridge too low. The cost does not depend on the scores and is still written.
        QTest::newRow("no building year: no age nor total, cost written")
            << QStringLiteral("3") << 25.0 << QVariant() << true << 185000.0 << 3 << 3 << false << true << false
            << TOptMoney(14800);
        // The action is still 3, because it comes from DamageActionNo on the wear interface and
        // not from the scores object, which is null here.
        QTest::newRow("damaged scores file: scores and total empty, cost written")
            << QStringLiteral("3") << 25.0 << QVariant(2001) << false << 185000.0 << 3 << 3 << false << false << false
            << TOptMoney(14800);
        // Unusable wear is treated as absent, and the bridge still gets a state, an age score and
        // its traffic. Unusable figures of the bridge itself are handled more strictly: they leave
        // it not evaluated.
        QTest::newRow("NaN wear counts as no wear data")
            << QStringLiteral("3") << qQNaN() << QVariant(2001) << true << 185000.0 << 2 << -1 << true << false << false
            << TOptMoney();
        QTest::newRow("infinite wear counts as no wear data")
            << QStringLiteral("3") << qInf() << QVariant(2001) << true << 185000.0 << 2 << -1 << true << false << false
            << TOptMoney();
        QTest::newRow("negative wear counts as no wear data")
            << QStringLiteral("3") << -7.0 << QVariant(2001) << true << 185000.0 << 2 << -1 << true << false << false
            << TOptMoney();
        // A zero price empties only the cost, while the state remains 3. A negative or NaN price
        // makes the whole bridge not evaluated.
        QTest::newRow("price 0: cost empty") << QStringLiteral("3") << 25.0 << QVariant(2001) << true << 0.0 << 3 << 3
                                             << true << true << true << TOptMoney();
    }
    void EvaluatesOneBridge()
    {
        QFETCH(QString, estimation);
        QFETCH(double, wear);
        QFETCH(QVariant, buildingYear);
        QFETCH(bool, scoresPass);
        QFETCH(double, price);
        QFETCH(int, state);
        QFETCH(int, actionNo);
        QFETCH(bool, hasAge);
        QFETCH(bool, hasDamageScore);
        QFETCH(bool, hasTotal);
        QFETCH(TOptMoney, money);

        TYearRestore restore;
        TFakeWear fake;
        fake.Wear = wear;
        fake.ScoresPass = scoresPass;
        TPlanBridgeInput input = Bridge(7);
        input.Estimation = estimation;
        input.BuildingYear = buildingYear;
        input.BuildPrice = price;

        const TPlanBridgeResult result = EvaluatePlanBridge(input, PlanYear, true, fake);
        QCOMPARE(result.ProtocolState, state);
        QCOMPARE(result.ActionNo, actionNo);
        // NaN already fails the comparison with zero; the finite check is needed for infinity,
        // which would pass it.
        QCOMPARE(result.Damage.has_value(), wear >= 0.0 && qIsFinite(wear));
        QCOMPARE(result.VolumeOfTraffic, std::optional<qint32>(1000));
        QCOMPARE(result.Speed, std::optional<double>(60.0));
        QCOMPARE(result.Scores.Age.has_value(), hasAge);
        QCOMPARE(result.Scores.Damage.has_value(), hasDamageScore);
        QCOMPARE(result.Scores.Speed.has_value(), scoresPass);
        QCOMPARE(result.Scores.Tonnage.has_value(), scoresPass);
        QCOMPARE(result.TotalScore.has_value(), hasTotal);
        QCOMPARE(result.Money, money);
        // Comparing the whole list checks two things: the hourly figure 90 was passed on, not the
        // daily 1000, and the speed was asked for just once.
        QCOMPARE(fake.SpeedHourly, QList<double>{90.0});
        QCOMPARE(fake.Resets, 1);
    }

    // A bridge whose own figures no bridge can have is left not evaluated: no cost, action or score from them.
    void ImpossibleFiguresLeaveTheBridgeNotEvaluated_data()
    {
        // Each row spoils a single figure of an otherwise valid bridge, so a failure points to the
        // check for that figure.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("NaN length") << QStringLiteral("length") << QVariant(qQNaN());
        QTest::newRow("infinite length") << QStringLiteral("length") << QVariant(qInf());
        QTest::newRow("negative length") << QStringLiteral("length") << QVariant(-20.0);
        QTest::newRow("negative width") << QStringLiteral("widthB") << QVariant(-10.0);
        QTest::newRow("infinite carriageway") << QStringLiteral("widthG") << QVariant(qInf());
        QTest::newRow("negative sidewalk width") << QStringLiteral("widthG2") << QVariant(-2.0);
        QTest::newRow("negative tonnage") << QStringLiteral("tonnage") << QVariant(-7.6);
        QTest::newRow("negative traffic") << QStringLiteral("traffic") << QVariant(-1000);
        QTest::newRow("infinite traffic growth") << QStringLiteral("growth") << QVariant(qInf());
        QTest::newRow("negative price") << QStringLiteral("price") << QVariant(-185000.0);
        QTest::newRow("NaN price") << QStringLiteral("price") << QVariant(qQNaN());
    }
    void ImpossibleFiguresLeaveTheBridgeNotEvaluated()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        TYearRestore restore;
        TFakeWear fake;
        TPlanBridgeInput input = Bridge(7);
        // The names must match those in the table. Anything unmatched falls through to the price,
        // so a new row with a new name needs its own branch here or it would silently test the
        // price. The price is also the one field converted to double, the others taking the
        // QVariant as it is.
        if (field == QLatin1String("length"))
            input.BridgeLength = value;
        else if (field == QLatin1String("widthB"))
            input.WidthB = value;
        else if (field == QLatin1String("widthG"))
            input.WidthG = value;
        else if (field == QLatin1String("widthG2"))
            input.WidthG2 = value;
        else if (field == QLatin1String("tonnage"))
            input.TonnageStreamCommon = value;
        else if (field == QLatin1String("traffic"))
            input.InpTrafficDaily = value;
        else if (field == QLatin1String("growth"))
            input.InpTrafficYearlyAdd = value;
        else
            input.BuildPrice = value.toDouble();

        const TPlanBridgeResult result = EvaluatePlanBridge(input, PlanYear, true, fake);
        QCOMPARE(result.ProtocolState, PlanStateNotEvaluated);
        QCOMPARE(result.ActionNo, -1);
        QVERIFY(!result.Money && !result.TotalScore && !result.Damage);
        QVERIFY(!result.Scores.Age && !result.Scores.Damage && !result.Scores.Tonnage && !result.Scores.Speed);
        // The run's file warning still comes with its first bridge.
        QCOMPARE(fake.ScoreMessages, QList<bool>{true});
    }

    // Follows the shortfall from the required width to the cost. The bridge offers 8 + 2 = 10 m
    // and 11.5 m are required, so 1.5 m are missing; at wear 25 they cost nothing, at 25.1 they
    // add 5550 to the 14800.
    void ShortfallWidensAbove25()
    {
        TYearRestore restore;
        TFakeWear fake;
        fake.Gabarit = 11.5; // 1.5 m more than 8 + 2
        fake.Wear = 25.0;
        QCOMPARE(EvaluatePlanBridge(Bridge(1), PlanYear, true, fake).Money, TOptMoney(14800));
        fake.Wear = 25.1;
        QCOMPARE(EvaluatePlanBridge(Bridge(1), PlanYear, true, fake).Money, TOptMoney(20350));
        // The difference is 9 - 10 = -1 and must count as zero. Used as it is, it would take 20 *
        // 1 * 185000 = 3700 thousand off the cost and leave 11100.
        fake.Gabarit = 9.0; // narrower than the carriageway: no shortfall
        QCOMPARE(EvaluatePlanBridge(Bridge(1), PlanYear, true, fake).Money, TOptMoney(14800));
    }

    // The run evaluates with the planning year as the current year and puts the old one back at
    // the end. The scores file is shared by the run, so its warning is allowed for the first
    // bridge only, whereas width messages are allowed for each bridge.
    void RunWarnsOnceAndRestoresTheYear()
    {
        TYearRestore restore;
        CurrentYearLimits().CurrentYear = 2024;
        TFakeWear fake;
        QList<qint32> posted;
        const TPlanRunCounters counters = RunPlanEvaluation(
            {Bridge(1), Bridge(2), Bridge(3)}, PlanYear, fake,
            [&](const TPlanBridgeInput &input, const TPlanBridgeResult &) { posted.append(input.Bridge); });
        QCOMPARE(posted, (QList<qint32>{1, 2, 3}));
        QCOMPARE(counters.Calculated, 3);
        QCOMPARE(counters.OfState(PlanStateCalculated), 3);
        QCOMPARE(fake.YearsSeen, (QList<int>{PlanYear, PlanYear, PlanYear}));
        QCOMPARE(fake.ScoreMessages, (QList<bool>{true, false, false}));
        QCOMPARE(fake.GabaritMessages, (QList<bool>{true, true, true}));
        QCOMPARE(fake.Resets, 3);
        // The cast is needed because QCOMPARE wants both sides to have the same type and the year
        // is stored as a short.
        QCOMPARE(CurrentYearLimits().CurrentYear, short(2024));
    }

    // The last argument is asked whether to go on and receives the counters so far. With two
    // bridges done, 2 < 2 is false and the run ends: the second result is already posted and the
    // third bridge is not started.
    void StopEndsAfterTheCurrentBridge()
    {
        TYearRestore restore;
        TFakeWear fake;
        QList<qint32> posted;
        const TPlanRunCounters counters = RunPlanEvaluation(
            {Bridge(1), Bridge(2), Bridge(3)}, PlanYear, fake,
            [&](const TPlanBridgeInput &input, const TPlanBridgeResult &) { posted.append(input.Bridge); },
            [](const TPlanRunCounters &done) { return done.Calculated < 2; });
        QCOMPARE(posted, (QList<qint32>{1, 2}));
        QCOMPARE(counters.Calculated, 2);
    }

    // The exception reaches the caller, but the first bridge, posted before it, stays posted. The
    // failing bridge posts nothing and the third is not reached.
    void FailureHalfwayWritesNothingOfItsBridge()
    {
        TYearRestore restore;
        CurrentYearLimits().CurrentYear = 2024;
        TFakeWear fake;
        fake.FailingBridge = 2;
        QList<qint32> posted;
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 RunPlanEvaluation({Bridge(1), Bridge(2), Bridge(3)}, PlanYear, fake,
                                                   [&](const TPlanBridgeInput &input, const TPlanBridgeResult &) {
                                                       posted.append(input.Bridge);
                                                   }));
        QCOMPARE(posted, QList<qint32>{1});
        // Two resets for two bridges started: the one that failed is reset as well, so nothing of
        // it is carried over into a later run.
        QCOMPARE(fake.Resets, 2);
        // The year must be restored on the way out of an exception too, not just after a complete
        // run.
        QCOMPARE(CurrentYearLimits().CurrentYear, short(2024));
    }

    // No bridge has wear data, so the estimate alone separates them: bridges 1 and 4 keep estimate
    // 3 and count as no wear, estimate 1 counts as repair and estimate 4 as no repair. Every
    // bridge falls under exactly one state, 2 + 1 + 1 = 4.
    void CountsTheStates()
    {
        TYearRestore restore;
        TFakeWear fake;
        fake.Wear = -1.0;
        TPlanBridgeInput repair = Bridge(2);
        repair.Estimation = QStringLiteral("1");
        TPlanBridgeInput fine = Bridge(3);
        fine.Estimation = QStringLiteral("4");
        const TPlanRunCounters counters = RunPlanEvaluation({Bridge(1), repair, fine, Bridge(4)}, PlanYear, fake,
                                                            [](const TPlanBridgeInput &, const TPlanBridgeResult &) {});
        QCOMPARE(counters.OfState(PlanStateNoWear), 2);
        QCOMPARE(counters.OfState(PlanStateRepair), 1);
        QCOMPARE(counters.OfState(PlanStateNoRepair), 1);
        QCOMPARE(counters.OfState(PlanStateCalculated), 0);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRepair)
#include "test_repair.moc"
