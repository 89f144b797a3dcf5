/*
 * Evaluates point loads and strip loads centred at mid-span. The strip formulas are the point
 * formulas integrated over the strip's length, so sign and scale must change in both classes
 * together.
 */
#include "loadcalc/loads/powers.h"

#include "framework/routines/utils.h"

#include <cmath>
#include <numbers>

namespace {

bool CoversPart(double c, double spanLength)
{
    return spanLength > c && c >= 0;
}

} // namespace

double TPower::GetMoment(double spanLength, double offsetX) const
{
    return Value * MidspanMomentOrdinate(X + offsetX, spanLength);
}

double TPower::GetSeriesTerm(int k, double spanLength, double flangeWidth, double offsetX) const
{
    const double x = X + offsetX;
    return 2 * Value / (spanLength * flangeWidth) * std::sin(k * std::numbers::pi * x / spanLength);
}

double TDivided::GetMoment(double spanLength, double offsetX) const
{
    const double l = spanLength;
    const double c = X;
    // The influence line is straight from the strip's end to its peak l / 4, so the mean ordinate
    // is half their sum.
    if (CoversPart(c, l))
        return Value * c / 2 * (MidspanMomentOrdinate((l - c) / 2, l) + l / 4);
    return Value * l * l / 8;
}

double TDivided::GetSeriesTerm(int k, double spanLength, double flangeWidth, double offsetX) const
{
    const double l = spanLength;
    const double c = X;
    const double kPi = k * std::numbers::pi;
    const double factor = 2 * Value / (kPi * flangeWidth);
    if (CoversPart(c, l))
        return factor * (std::cos(kPi * (l - c) / (2 * l)) - std::cos(kPi * (l + c) / (2 * l)));
    // 2 for odd k, 0 for even k.
    return factor * (1 - std::cos(kPi));
}
