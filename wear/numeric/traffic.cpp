/*
 * Compounds a counted traffic year by year up to the current year.
 */
#include "wear/numeric/traffic.h"

#include <cmath>

std::optional<qint32> CurrentTraffic(int currentYear, std::optional<qint32> inputTraffic, std::optional<double> growth,
                                     std::optional<qint32> inputYear)
{
    int years = inputYear.value_or(0) > 0 ? currentYear - *inputYear : -1;
    if (years < 0 || !inputTraffic)
        return std::nullopt;
    const double rate = growth.value_or(0);
    if (!(rate > 0 && years > 0 && years < 100))
        return inputTraffic;
    double value = *inputTraffic;
    // Growth also ends once the value reaches a million. 1000 at 10 percent over 2 years becomes
    // 1100, then 1210.
    while (value < 1000000 && years > 0) {
        value *= 1 + rate / 100;
        --years;
    }
    // Halves go to the even neighbour, as the default rounding mode does.
    return qint32(std::nearbyint(value));
}
