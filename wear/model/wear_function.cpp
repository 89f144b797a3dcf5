#include "wear/model/wear_function.h"

#include "framework/routines/utils.h"

#include <climits>
#include <cmath>

namespace {

// ln 2: from this exponent on the function has doubled past 100 %.
constexpr double FullWearExponent = 0.69314718056;

} // namespace

double WearFunctionValue(double t, double uo, double to, double lambda)
{
    if (t < to)
        return 0;
    if (t == to)
        return uo;
    const double x = (t - to) * lambda;
    if (x >= FullWearExponent)
        return 100;
    const double u = (std::exp(x) - 1) * 100 + uo;
    if (!std::isfinite(u))
        return 0;
    if (u > 100)
        return 100;
    return RoundToDecimals(2, u);
}

int WearLevelAge(double to, double uo, double level, double lambda, double minIndex)
{
    if (!(lambda >= minIndex) || lambda <= 0)
        return -1;
    const double argument = (level - uo) / 100 + 1;
    if (!(argument > 0))
        return -1;
    const double age = to + std::log(argument) / lambda;
    if (!std::isfinite(age))
        return -1;
    return RoundYear(age);
}

int RoundYear(double year)
{
    if (!std::isfinite(year))
        return 0;
    // Far outside any calendar; keeps the conversion defined.
    if (year >= 1e6)
        return 1000000;
    if (year <= -1e6)
        return -1000000;
    // The default rounding mode is to nearest, halves to even.
    return static_cast<int>(std::nearbyint(year));
}

int GetDamageActionNo(double wear)
{
    if (wear <= 2.5)
        return 1;
    if (wear <= 7.5)
        return 2;
    if (wear <= 25)
        return 3;
    if (wear <= 50)
        return 4;
    return 5;
}
