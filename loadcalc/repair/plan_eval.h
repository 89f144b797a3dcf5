#pragma once

// The evaluation of a repair plan for its planning year: per bridge the daily traffic, the wear and the repair
// action, the allowed speed, the four priority scores and their total, and the repair cost. The bridge's results
// are handed to the caller's post only when the whole bridge was computed, so a failure leaves its row as it was.
// GUI thread only (the in-memory current year of the wear module is changed for the time of a bridge).

#include "loadcalc/repair/plan_wear.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// To the nearest whole number, a half to the even neighbour; empty for NaN, an infinity or a value beyond 64 bits.
std::optional<qint64> RoundHalfEven(double x);

// The repair cost in thousand roubles; price in roubles per square metre (0: none), factor the repair factor of
// the wear (-1: none). Empty without a price, without wear data (-1), without a factor, length or width, and for
// any input that is not a finite number of at least 0. The clearance shortfall widens the repair only above 25 %
// wear.
std::optional<qint64> CalcRepairCost(double wear, std::optional<double> length, std::optional<double> widthB,
                                     double shortfall, double price, double factor);

struct TPlanScores
{
    std::optional<qint64> Tonnage;
    std::optional<qint64> Age;
    std::optional<qint64> Damage;
    std::optional<qint64> Speed;
};

// The four scores; an input below 0 (or a design speed not above 0) leaves its score empty.
TPlanScores CalcPlanScores(IPlanScores &scores, int age, double wear, double tonnage, double speed, double design);

// The sum when all four scores are set.
std::optional<qint64> TotalScore(const TPlanScores &scores);

// The protocol states the evaluation gives; a bridge whose own figures are impossible (a negative or infinite
// length, width, traffic, tonnage, building year or price) stays not evaluated.
inline constexpr int PlanStateNotEvaluated = 1;
inline constexpr int PlanStateNoWear = 2;
inline constexpr int PlanStateCalculated = 3;
inline constexpr int PlanStateRepair = 4;
inline constexpr int PlanStateNoRepair = 5;

// The refusal of a planning year below the wear module's current year; empty when the year may be planned.
QString PlanningYearError(int year, int currentYear);

// One bridge of the plan's list, its fields as the list holds them (Null for empty).
struct TPlanBridgeInput
{
    qint32 Bridge = 0;
    QVariant InpTrafficDaily;     // St_InpTrafficDaily
    QVariant InpTrafficHourly;    // St_InpTrafficHourly
    QVariant InpTrafficYear;      // St_InpTrafficYear
    QVariant InpTrafficYearlyAdd; // St_InpTrafficYearlyAdd
    QVariant InpMaxDiffGradient;  // St_InpMaxDiffGradient
    QVariant TonnageStreamCommon; // St_TonnageStreamCommon
    double BuildPrice = 0.0;      // the price of St_PriceNo in roubles per square metre, 0 without one
    QString Estimation;           // St_Estimation
    QVariant WayCategory;         // Cm_WayCategory
    QVariant WayType;             // Cm_WayType
    QVariant TraceNum;            // Cm_TraceNum
    QVariant WidthB;              // Cm_Width_B
    QVariant WidthG;              // Cm_Width_G
    QVariant WidthG2;             // Cm_Width_G2
    QVariant BuildingYear;        // Cm_BuildingYear
    QVariant BridgeLength;        // Cm_BridgeLength
};

// The RPlanPrt values of one bridge.
struct TPlanBridgeResult
{
    int ProtocolState = PlanStateNoWear;
    std::optional<qint32> VolumeOfTraffic;
    std::optional<double> Damage;
    int ActionNo = -1;
    std::optional<double> Speed;
    TPlanScores Scores;
    std::optional<qint64> TotalScore;
    std::optional<qint64> Money;
};

// One bridge for the planning year; `first` shows the scores file's warning (once per run), the clearance's
// warnings are shown for every bridge. The in-memory
// current year is the planning year while the wear is asked and is given back, and the wear page reset, on every
// exit.
TPlanBridgeResult EvaluatePlanBridge(const TPlanBridgeInput &input, int year, bool first, IPlanWear &wear);

// What a run has done: the bridges done and the count of each state 2 to 5.
struct TPlanRunCounters
{
    int Calculated = 0;
    int States[4] = {0, 0, 0, 0};
    int OfState(int state) const { return state >= 2 && state <= 5 ? States[state - 2] : 0; }
};

// Writes one bridge's results (the caller's protocol row).
using TPlanPost = std::function<void(const TPlanBridgeInput &input, const TPlanBridgeResult &result)>;
// After each bridge, with what was done; false ends the run.
using TPlanStep = std::function<bool(const TPlanRunCounters &counters)>;

// The bridges in turn, each posted when it was computed; an error ends the run with the bridges before it posted
// and raises.
TPlanRunCounters RunPlanEvaluation(const QList<TPlanBridgeInput> &bridges, int year, IPlanWear &wear,
                                   const TPlanPost &post, const TPlanStep &step = {});

// The next bridge of a run, valid until the next call; null when none is left.
using TPlanSource = std::function<const TPlanBridgeInput *()>;
// As RunPlanEvaluation, the bridges read one by one as the run goes.
TPlanRunCounters RunPlanEvaluationFrom(const TPlanSource &next, int year, IPlanWear &wear, const TPlanPost &post,
                                       const TPlanStep &step = {});
