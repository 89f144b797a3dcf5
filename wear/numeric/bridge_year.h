#pragma once

// The values of a bridge that follow the current year, as the year change writes them to State and the plan
// evaluation to its protocol: the wear and its repair action, the daily and hourly traffic of the year, the allowed
// speed and the required clearance. The wear, the speed and the clearance come from the caller's calculator (the
// wear module's, or the plan's interface to it), so that the order and the inputs of the steps are one for both.

#include <QVariant>

#include <optional>

// The bridge's State and Common values, none or Null for empty.
struct TBridgeYearInput
{
    qint32 Bridge = 0;
    std::optional<qint32> InpTrafficDaily;     // St_InpTrafficDaily
    std::optional<qint32> InpTrafficHourly;    // St_InpTrafficHourly
    std::optional<qint32> InpTrafficYear;      // St_InpTrafficYear
    std::optional<double> InpTrafficYearlyAdd; // St_InpTrafficYearlyAdd
    QVariant InpMaxDiffGradient;               // St_InpMaxDiffGradient
    QVariant WayCategory;                      // Cm_WayCategory
    QVariant WayType;                          // Cm_WayType
    QVariant TraceNum;                         // Cm_TraceNum
    QVariant WidthG;                           // Cm_Width_G
    QVariant WidthG2;                          // Cm_Width_G2
    QVariant BridgeLength;                     // Cm_BridgeLength
};

struct TBridgeYearValues
{
    double Wear = -1.0; // -1 without wear data
    int ActionNo = -1;  // -1 without wear data
    std::optional<qint32> DailyTraffic;
    std::optional<qint32> HourlyTraffic;
    QVariant AllowedSpeed;    // Null when none can be given
    QVariant RequiredGabarit; // Null when none can be given
};

class IBridgeYearCalc
{
public:
    virtual ~IBridgeYearCalc() = default;
    // The bridge's wear for the in-memory current year; -1 without wear data.
    virtual double Wear(const TBridgeYearInput &input) = 0;
    // The repair action of a wear that is not -1.
    virtual int ActionNo(double wear) = 0;
    // The speed with the year's hourly traffic, over the structure of the last Wear (its wear given).
    virtual QVariant AllowedSpeed(const TBridgeYearInput &input, std::optional<qint32> hourlyTraffic, double wear) = 0;
    virtual QVariant RequiredGabarit(const TBridgeYearInput &input, std::optional<qint32> dailyTraffic) = 0;
};

// The values for `year`, the wear for the in-memory current year (the caller sets it to the year): traffic, wear,
// action, speed, clearance, in that order.
TBridgeYearValues CalcBridgeYearValues(const TBridgeYearInput &input, int year, IBridgeYearCalc &calc);
