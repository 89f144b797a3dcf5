#pragma once

// The allowed speed of a bridge: the smallest of the limits by the wear of the deck elements, by the largest
// difference of gradients and by traffic, carriageway width and length, each capped at the road's design
// speed; the tables come from the checked "SafeSpeed.Dat".

#include "wear/numeric/safe_speed.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QTreeWidgetItem;

// The deck elements whose wear limits the speed, in the order they are read.
inline constexpr qint16 SpeedDeckElements[] = {100, 110, 120, 130, 160};

// The tables of the last passed check of "SafeSpeed.Dat", made on first need; ENormFileError when they cannot be.
std::shared_ptr<ISafeSpeed> GetSafeSpeedTables();
void ReleaseSafeSpeedTables();
// SetMaxSpeed(MaxSpeed) and the tables' value; ENormFileError as above.
double GetSpeedByWear(std::int32_t id, double maxSpeed, double wear);
double GetSpeed2D(int kind, double maxSpeed, double rangeArg, double colArg, double rowArg);

struct TSafeSpeedInput
{
    int Category = 0;
    int RoadKind = 0;
    int Lanes = 0;
    double MaxGradientDiff = 0.0;
    double Width = 0.0; // Cm_Width_G + Cm_Width_G2
    double HourlyTraffic = 0.0;
    double BridgeLength = 0.0;
    // The current-year wear of a deck element; none when the structure has no such element.
    std::function<std::optional<double>(qint16 element)> DeckWear;
};

// The bridge's values as the passport keeps them (Cm_WayCategory, Cm_WayType, Cm_TraceNum, St_InpMaxDiffGradient,
// Cm_Width_G and Cm_Width_G2, St_CurTrafficHourly, Cm_BridgeLength); an empty one reads as 0.
TSafeSpeedInput SafeSpeedInputOf(const QVariant &category, const QVariant &roadKind, const QVariant &lanes,
                                 const QVariant &maxGradientDiff, const QVariant &width, const QVariant &width2,
                                 const QVariant &hourlyTraffic, const QVariant &bridgeLength);

// The current-year wear of a deck element in a structure's wear tree (the node of element 1): the child of the
// deck node (element 2) with the element's object; none when either is missing.
std::optional<double> DeckElementWear(const QTreeWidgetItem *structureNode, qint16 element);

// Null when the file fails its check (with the warning, when asked), when its tables cannot be made (reported
// once per batch) or when no limit is above 0 and below 1000.
QVariant CalcSafeSpeed(const TSafeSpeedInput &input, bool showMessage);
// The same with the deck's wear from a structure's wear tree (DeckElementWear); null: no deck element limits it.
QVariant CalcSafeSpeed(TSafeSpeedInput input, const QTreeWidgetItem *structureNode, bool showMessage);
