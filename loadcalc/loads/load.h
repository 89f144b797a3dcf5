#pragma once

// One placement of a load on a span structure: its forces, and the user's vehicle built from axle lists.

#include "loadcalc/loads/float_list.h"
#include "loadcalc/loads/powers.h"

#include <memory>
#include <vector>

// The cross-section of one span structure as the load sets need it (m). YWay is the carriageway's left edge from
// the left edge of the outermost beam flange.
struct TCarriagewayData
{
    double B = 0;
    double T1 = 0;
    double C1 = 0;
    double G = 0;
    double C2 = 0;
    double T2 = 0;
    double SpanLength = 0;
    double SafetyStripe = 0;
    double YWay = 0;
    int StripeCount = 0;
};

// Owns its forces. Y of a force is measured from the load's left edge, which lies OffsetY from the outermost
// flange's left edge; OffsetX shifts every force along the span.
class TLoad
{
public:
    TLoad() = default;
    virtual ~TLoad() = default;
    TLoad(const TLoad &) = delete;
    TLoad &operator=(const TLoad &) = delete;

    // Takes the force and returns it.
    TAnyPower *Add(std::unique_ptr<TAnyPower> power);
    int Count() const noexcept { return int(m_items.size()); }
    TAnyPower *Items(int index) const { return m_items.at(std::size_t(index)).get(); }

    double GetMidspanMoment(double spanLength) const;
    // Sets OffsetX so that the forces, taken as one train, give the largest mid-span moment.
    void PlaceForMaxMoment(double spanLength);

    double Width = 0;
    double OffsetX = 0;
    double OffsetY = 0;

private:
    std::vector<std::unique_ptr<TAnyPower>> m_items;
};

// The user's vehicle: two wheels per axle, axle loads in tonnes.
class TMovingLoad : public TLoad
{
public:
    TMovingLoad(double safetyFactor, double dynamicFactor);

    // Set Width first. Values missing from the lists count as 0.
    void AddAxles(int axleCount, TFloatList loads, TFloatList distances, TFloatList tracks);
    // 1 centred on the carriageway, 2 left and 3 right wheel line on the safety band; others change nothing.
    void PlaceAcross(int placement, const TCarriagewayData &spanData);

    double MaxTrack = 0;
    double SafetyFactor = 0;
    double DynamicFactor = 0;
};
