#pragma once

// The load-passage check of one span structure: the user's vehicle over the grillage for every variant of
// weakening coefficients, against the normative design loads and the limit moment. Runs on the main thread,
// one calculation at a time; a log that is not open writes nothing.

#include "coefficients_item.h"
#include "span_calc_data.h"

#include <QString>
#include <QVariantHash>

class TCalcLog;
class TGrillage;
class TMovingLoad;

// State codes of a span or bridge calculation.
enum TPassageState : int
{
    PassageCalculated = 0,
    PassageNotPerformed = 1,
    PassageTooNarrow = 3,
    PassageNoData = 5,
};

// The too-narrow-carriageway factors: one million one hundred eleven thousand one hundred eleven.
inline constexpr double TooNarrowFactor = 1111111.0;

// St_Kg, St_Ks, St_Kp of the bridge's state, each 1.0 when empty.
struct TStateFactors
{
    double Kg = 1.0;
    double Ks = 1.0;
    double Kp = 1.0;
};

struct TPassageResult
{
    int State = PassageCalculated;
    double RiskyFactor = 0.0;
    double AxisFactor = 0.0;
};

// One record's values by field name (a Building record and its BuildAdd record).
using TRecordValues = QVariantHash;

// Fills Span from the records; false, after the message, when the dead-load moments are missing, for another beam
// count or all 0. Damaged moments (a wrong length, a value not finite or below 0) raise ESpanNotCalculable.
bool ReadSpanCalcData(const TRecordValues &building, const TRecordValues &buildAdd, TSpanCalcData &span);

// Reads the span's data and variants from the records, then CalcSpanPassageData. Damaged moments or
// coefficients give state 1 with a log line naming the field.
TPassageResult CalcSpanPassage(TMovingLoad &vehicle, const TRecordValues &building, const TRecordValues &buildAdd,
                               const TStateFactors &stateFactors, TCalcLog &log);

// The check over data already read. A span that cannot be calculated (fewer than two beams, a zero divisor, a force
// outside the flanges, a result that is not a number, neither a normative nor a limit moment) gives state 1 with
// a log line saying why. A system that cannot be solved raises ESingularGrillage naming the variant and why (the
// line is logged too); other errors (the sidewalk check of the crowd) leave the function as they are.
TPassageResult CalcSpanPassageData(TMovingLoad &vehicle, TSpanCalcData &span, const TCoeffiicientsList &variants,
                                   const TStateFactors &stateFactors, TCalcLog &log);

// The largest normative moment of the span's design loads (0 for a code without them), on a grillage built with
// no variant; logs the load tables.
double NormativeMoment(TGrillage &grillage, const TStateFactors &stateFactors, const TSpanCalcData &span,
                       TCalcLog &log);
