/*
 * Tries the train with one axle after another over mid-span and keeps the trial with the largest
 * sum of load times moment ordinate. The constructor settles the axle count and whether the
 * pattern repeats; GetAxle then derives positions from FirstAxleX, which the search moves for each
 * trial and finally sets to the winner.
 */
#include "loadcalc/loads/get_x_position.h"

#include "framework/routines/utils.h"

#include <cmath>
#include <utility>

TGetXPosition::TGetXPosition(double spanLength, bool periodic, int axleCount, std::vector<TAxleEntry> axles)
    : SpanLength(spanLength)
    , Periodic(periodic)
    , AxleCount(axleCount)
    , Axles(std::move(axles))
{
    if (AxleCount < 0 || AxleCount > int(Axles.size()))
        AxleCount = int(Axles.size());
    // The negated comparison also rejects a NaN period.
    if (Periodic
        && (AxleCount == 0 || !(Axles[std::size_t(AxleCount - 1)].Distance > 0)
            || !std::isfinite(Axles[std::size_t(AxleCount - 1)].Distance)))
        Periodic = false;
}

TAxlePosition TGetXPosition::GetAxle(int i) const
{
    if (AxleCount <= 0 || i < 1)
        return {};
    // With distances 6, 7.6 and 17.6, axle 5 has q = 1 and r = 1, so it stands 23.6 behind the
    // front axle.
    const int q = (i - 1) / AxleCount;
    const int r = (i - 1) % AxleCount;
    const double d = r == 0 ? 0.0 : Axles[std::size_t(r - 1)].Distance;
    const double period = Axles[std::size_t(AxleCount - 1)].Distance;
    return {FirstAxleX - (q * period + d), Axles[std::size_t(r)].Load};
}

double TGetXPosition::FindMaxMomentPosition()
{
    if (AxleCount <= 0)
        return 0;
    const double l = SpanLength;
    // The last axle of the pattern; for one axle that is axle 1 itself.
    const double lastAxle = AxleCount > 1 ? Axles[std::size_t(AxleCount - 2)].Distance : 0.0;
    FirstAxleX = l / 2;
    double bestSum = 0;
    double bestPosition = 0;
    for (int i = 1;; ++i) {
        // A repeating train is tried further until its first whole pattern has passed the right
        // support.
        if (i > AxleCount && !(Periodic && l + lastAxle > FirstAxleX))
            break;
        // FirstAxleX - X is axle i's distance behind the front, so this puts axle i at l / 2.
        FirstAxleX = l / 2 + FirstAxleX - GetAxle(i).X;
        double sum = 0;
        for (int j = 1;; ++j) {
            const TAxlePosition axle = GetAxle(j);
            sum += axle.Load * MidspanMomentOrdinate(axle.X, l);
            // NaN stops too: the train must leave the span.
            if (!(axle.X >= 0) || (!Periodic && j == AxleCount))
                break;
        }
        if (sum > bestSum) {
            bestSum = sum;
            bestPosition = FirstAxleX;
        }
    }
    FirstAxleX = bestPosition;
    return bestPosition;
}
