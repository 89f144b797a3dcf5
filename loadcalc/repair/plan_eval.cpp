#include "loadcalc/repair/plan_eval.h"

#include "framework/settings/config.h"
#include "platform/db/optional_value.h"
#include "wear/numeric/bridge_year.h"
#include "wear/numeric/safe_speed.h"

#include <cmath>

namespace {

// Above this wear the repair takes the clearance shortfall into its width.
constexpr double ShortfallWear = 25.0;

std::optional<qint64> RoundedScore(double value)
{
    return RoundHalfEven(value);
}

// A measure, a price or a count can be neither NaN, nor infinite, nor negative.
bool Usable(double value)
{
    return std::isfinite(value) && value >= 0.0;
}

// A value the list holds that is a number but not a usable one; empty and unreadable values are the callers' rule.
bool Impossible(const QVariant &value)
{
    const std::optional<double> d = OptDouble(value);
    return d && !Usable(*d);
}

// The bridge's own figures that no bridge can have; such a bridge is not evaluated (state 1), for its scores and
// cost would rest on them.
bool ImpossibleInput(const TPlanBridgeInput &input)
{
    const std::optional<double> growth = OptDouble(input.InpTrafficYearlyAdd);
    return Impossible(input.BridgeLength) || Impossible(input.WidthB) || Impossible(input.WidthG)
           || Impossible(input.WidthG2) || Impossible(input.TonnageStreamCommon) || Impossible(input.InpTrafficDaily)
           || Impossible(input.InpTrafficHourly) || Impossible(input.BuildingYear) || !Usable(input.BuildPrice)
           || (growth && !std::isfinite(*growth));
}

// The planning year stands as the in-memory current year while one bridge is asked, and the wear page forgets the
// bridge however the bridge ends.
class TPlanYearScope
{
public:
    TPlanYearScope(int year, IPlanWear &wear)
        : m_saved(CurrentYearLimits().CurrentYear)
        , m_wear(wear)
    {
        CurrentYearLimits().CurrentYear = static_cast<short>(year);
    }
    ~TPlanYearScope()
    {
        CurrentYearLimits().CurrentYear = m_saved;
        try {
            m_wear.ResetBridge();
        } catch (...) {
            // The reset only drops a cache; the bridge's own error, if any, is the one to report.
        }
    }
    TPlanYearScope(const TPlanYearScope &) = delete;
    TPlanYearScope &operator=(const TPlanYearScope &) = delete;

private:
    short m_saved;
    IPlanWear &m_wear;
};

TBridgeYearInput YearInputOf(const TPlanBridgeInput &input)
{
    TBridgeYearInput year;
    year.Bridge = input.Bridge;
    year.InpTrafficDaily = OptInt(input.InpTrafficDaily);
    year.InpTrafficHourly = OptInt(input.InpTrafficHourly);
    year.InpTrafficYear = OptInt(input.InpTrafficYear);
    year.InpTrafficYearlyAdd = OptDouble(input.InpTrafficYearlyAdd);
    year.InpMaxDiffGradient = input.InpMaxDiffGradient;
    year.WayCategory = input.WayCategory;
    year.WayType = input.WayType;
    year.TraceNum = input.TraceNum;
    year.WidthG = input.WidthG;
    year.WidthG2 = input.WidthG2;
    year.BridgeLength = input.BridgeLength;
    return year;
}

// The year values through the plan's view of the wear module; the clearance's warning belongs to each bridge, its
// traffic being its own.
class TPlanYearCalc : public IBridgeYearCalc
{
public:
    TPlanYearCalc(IPlanWear &wear, bool first)
        : m_wear(wear)
        , m_first(first)
    {}
    // The checked scores, asked just before the clearance: the file's warning of the run comes before the
    // clearance's warning of its first bridge.
    IPlanScores *Scores() const noexcept { return m_scores; }
    double Wear(const TBridgeYearInput &input) override
    {
        const double wear = m_wear.BridgeWear(input.Bridge, input.WayCategory);
        // A wear that is no percentage counts as no wear data: no action, no wear score, no cost.
        return wear != -1.0 && !Usable(wear) ? -1.0 : wear;
    }
    int ActionNo(double wear) override { return m_wear.DamageActionNo(wear); }
    QVariant AllowedSpeed(const TBridgeYearInput &input, std::optional<qint32> hourlyTraffic, double) override
    {
        const double hourly = hourlyTraffic.value_or(0);
        return m_wear.SafeSpeed({input.WayCategory, input.WayType, input.TraceNum, input.InpMaxDiffGradient,
                                 input.WidthG, input.WidthG2, QVariant(hourly), input.BridgeLength});
    }
    QVariant RequiredGabarit(const TBridgeYearInput &input, std::optional<qint32> dailyTraffic) override
    {
        m_scores = m_wear.Scores(m_first);
        return m_wear.RequiredGabarit(VariantOf(dailyTraffic), input.WayType, input.TraceNum, input.WayCategory.toInt(),
                                      true);
    }

private:
    IPlanWear &m_wear;
    bool m_first;
    IPlanScores *m_scores = nullptr;
};

} // namespace

std::optional<qint64> RoundHalfEven(double x)
{
    // 2^63: every whole double below it (and down to -2^63) converts to qint64 exactly; NaN fails both tests.
    constexpr double Limit = 9223372036854775808.0;
    if (!(x > -Limit && x < Limit))
        return std::nullopt;
    const double lower = std::floor(x);
    const double diff = x - lower;
    qint64 result = static_cast<qint64>(lower);
    if (diff > 0.5 || (diff == 0.5 && result % 2 != 0))
        ++result;
    return result;
}

std::optional<qint64> CalcRepairCost(double wear, std::optional<double> length, std::optional<double> widthB,
                                     double shortfall, double price, double factor)
{
    if (price == 0.0 || wear == -1.0 || factor == -1.0 || !length || !widthB)
        return std::nullopt;
    if (!Usable(wear) || !Usable(*length) || !Usable(*widthB) || !Usable(price) || !Usable(factor)
        || !std::isfinite(shortfall))
        return std::nullopt;
    double x = factor * *widthB;
    if (wear > ShortfallWear && shortfall > 0.0)
        x += shortfall;
    return RoundHalfEven(x * (price / 1000.0) * *length);
}

TPlanScores CalcPlanScores(IPlanScores &scores, int age, double wear, double tonnage, double speed, double design)
{
    TPlanScores result;
    if (age >= 0)
        result.Age = RoundedScore(scores.AgeScore(age));
    if (Usable(wear))
        result.Damage = RoundedScore(scores.DamageScore(wear));
    if (Usable(tonnage))
        result.Tonnage = RoundedScore(scores.TonnageScore(tonnage));
    if (Usable(speed) && Usable(design) && design > 0.0)
        result.Speed = RoundedScore(scores.SpeedScore(speed / design));
    return result;
}

std::optional<qint64> TotalScore(const TPlanScores &scores)
{
    if (!scores.Tonnage || !scores.Age || !scores.Damage || !scores.Speed)
        return std::nullopt;
    return *scores.Tonnage + *scores.Age + *scores.Damage + *scores.Speed;
}

QString PlanningYearError(int year, int currentYear)
{
    if (year >= currentYear)
        return {};
    return QStringLiteral("Год планирования должен быть больше или равен %1.").arg(currentYear);
}

TPlanBridgeResult EvaluatePlanBridge(const TPlanBridgeInput &input, int year, bool first, IPlanWear &wear)
{
    TPlanBridgeResult result;
    if (ImpossibleInput(input)) {
        // Left as not evaluated, every result empty; the file warning of the run is still given with its first
        // bridge.
        result.ProtocolState = PlanStateNotEvaluated;
        if (first)
            wear.Scores(true);
        return result;
    }
    const int category = input.WayCategory.toInt();

    TPlanYearScope yearScope(year, wear);
    TPlanYearCalc calc(wear, first);
    const TBridgeYearValues values = CalcBridgeYearValues(YearInputOf(input), year, calc);
    result.VolumeOfTraffic = values.DailyTraffic;
    const double w = values.Wear;
    if (w == -1.0) {
        result.ProtocolState = PlanStateNoWear;
        result.ActionNo = -1;
    } else {
        result.ProtocolState = PlanStateCalculated;
        result.Damage = w;
        result.ActionNo = values.ActionNo;
    }
    if (input.Estimation == QLatin1String("1"))
        result.ProtocolState = PlanStateRepair;
    else if (input.Estimation == QLatin1String("4"))
        result.ProtocolState = PlanStateNoRepair;

    result.Speed = OptDouble(values.AllowedSpeed);
    if (result.Speed && !Usable(*result.Speed))
        result.Speed.reset();

    const std::optional<qint32> buildingYear = OptInt(input.BuildingYear);
    const int age = buildingYear ? year - *buildingYear : -1;
    const double tonnage = OptDouble(input.TonnageStreamCommon).value_or(-1.0);
    const double design = GetRoadDesignSpeed(category, input.WayType.toInt(), input.TraceNum.toInt());
    // A file that fails its check leaves the scores and the total empty; the cost is still written.
    if (IPlanScores *scores = calc.Scores()) {
        result.Scores = CalcPlanScores(*scores, age, w, tonnage, result.Speed.value_or(-1.0), design);
        result.TotalScore = TotalScore(result.Scores);
    }

    double shortfall = 0.0;
    if (const std::optional<double> r = OptDouble(values.RequiredGabarit); r && std::isfinite(*r)) {
        shortfall = *r - (OptDouble(input.WidthG).value_or(0.0) + OptDouble(input.WidthG2).value_or(0.0));
        if (shortfall < 0.0)
            shortfall = 0.0;
    }
    if (w != -1.0 && input.BuildPrice != 0.0) {
        result.Money = CalcRepairCost(w, OptDouble(input.BridgeLength), OptDouble(input.WidthB), shortfall,
                                      input.BuildPrice, wear.RepairFactor(w));
    }
    return result;
}

TPlanRunCounters RunPlanEvaluation(const QList<TPlanBridgeInput> &bridges, int year, IPlanWear &wear,
                                   const TPlanPost &post, const TPlanStep &step)
{
    qsizetype at = 0;
    return RunPlanEvaluationFrom(
        [&]() -> const TPlanBridgeInput * { return at < bridges.size() ? &bridges.at(at++) : nullptr; }, year, wear,
        post, step);
}

TPlanRunCounters RunPlanEvaluationFrom(const TPlanSource &next, int year, IPlanWear &wear, const TPlanPost &post,
                                       const TPlanStep &step)
{
    TPlanRunCounters counters;
    bool first = true;
    while (const TPlanBridgeInput *input = next()) {
        const TPlanBridgeResult result = EvaluatePlanBridge(*input, year, first, wear);
        first = false;
        post(*input, result);
        ++counters.Calculated;
        if (result.ProtocolState >= 2 && result.ProtocolState <= 5)
            ++counters.States[result.ProtocolState - 2];
        if (step && !step(counters))
            break;
    }
    return counters;
}
