/*
 * Holds a load's forces, sums their mid-span moments and moves the load as a whole through OffsetX
 * and OffsetY, leaving the forces' own coordinates alone. A vehicle needs its Width first, then
 * AddAxles, which also records MaxTrack; PlaceAcross uses both. PlaceForMaxMoment works on the
 * forces added by then.
 */
#include "loadcalc/loads/load.h"

#include "loadcalc/loads/get_x_position.h"

#include <utility>

namespace {

// Tonnes to kN.
constexpr double Gravity = 9.81;

// A force that is not a TPower counts as 0 at X 0 in the search.
double ForceX(const TAnyPower *power)
{
    const auto *concentrated = dynamic_cast<const TPower *>(power);
    return concentrated ? concentrated->X : 0.0;
}

double ForceValue(const TAnyPower *power)
{
    const auto *concentrated = dynamic_cast<const TPower *>(power);
    return concentrated ? concentrated->Value : 0.0;
}

} // namespace

TAnyPower *TLoad::Add(std::unique_ptr<TAnyPower> power)
{
    m_items.push_back(std::move(power));
    return m_items.back().get();
}

double TLoad::GetMidspanMoment(double spanLength) const
{
    double moment = 0;
    for (const auto &power : m_items)
        moment += power->GetMoment(spanLength, OffsetX);
    return moment;
}

void TLoad::PlaceForMaxMoment(double spanLength)
{
    if (m_items.empty())
        return;
    // The train runs from the last force, the one farthest from the first axle.
    const int n = Count();
    const double lastX = ForceX(Items(n - 1));
    std::vector<TAxleEntry> axles(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Reading backwards needs forces stored in order of rising X. Forces at 0, 0, 3, 3 give
        // distances 0, 3, 3; the last entry stays 0, as this train has no period.
        axles[std::size_t(k)].Load = ForceValue(Items(n - 1 - k));
        axles[std::size_t(k)].Distance = k + 1 < n ? lastX - ForceX(Items(n - 2 - k)) : 0.0;
    }
    TGetXPosition search(spanLength, false, n, std::move(axles));
    OffsetX = search.FindMaxMomentPosition() - lastX;
}

TMovingLoad::TMovingLoad(double safetyFactor, double dynamicFactor)
    : SafetyFactor(safetyFactor)
    , DynamicFactor(dynamicFactor)
{}

void TMovingLoad::AddAxles(int axleCount, TFloatList loads, TFloatList distances, TFloatList tracks)
{
    MaxTrack = tracks.MaxValue();
    double x = 0;
    for (int i = 0; i < axleCount; ++i) {
        if (i > 0)
            x += distances.GetValue(i - 1);
        // Half an axle load per wheel: 10 t with both factors 1 gives 49.05 kN.
        const double force = loads.GetValue(i) / 2 * SafetyFactor * DynamicFactor * Gravity;
        const double track = tracks.GetValue(i);
        Add(std::make_unique<TPower>(x, Width / 2 - track / 2, force));
        Add(std::make_unique<TPower>(x, Width / 2 + track / 2, force));
    }
}

void TMovingLoad::PlaceAcross(int placement, const TCarriagewayData &spanData)
{
    const double g = spanData.G;
    const double yWay = spanData.YWay;
    const double stripe = spanData.SafetyStripe;
    double y = 0;
    switch (placement) {
    case 1:
        y = (g - Width) / 2 + yWay;
        break;
    case 2:
        // Puts the left wheel line of the largest track on the edge of the safety strip, but keeps
        // the load's edge at least 0.5 from the carriageway edge: Width 2.5, MaxTrack 1.9 and a
        // strip of 0.5 give 0.2, raised to 0.5.
        y = yWay + stripe - (Width - MaxTrack) / 2;
        if (y - yWay < 0.5)
            y = yWay + 0.5;
        break;
    case 3: {
        y = g + yWay - stripe - Width + (Width - MaxTrack) / 2;
        const double r = yWay + g - (Width + y);
        if (r < 0.5)
            y = y - (0.5 - r);
        break;
    }
    default:
        return;
    }
    OffsetY = y;
}
