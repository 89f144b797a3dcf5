#pragma once

// The dead loads of one span structure as the grillage takes them: lateral positions from the left edge
// of the outermost flange, distributed loads over the whole span, point loads at a distance along it.

#include "loadcalc/adddata/add_data_values.h"

#include <QList>

struct TDeadLoadItem
{
    bool Concentrated = false; // a point load at X, else distributed over the span
    double Y = 0;              // across the span structure, m
    double X = 0;              // along the span, m (point loads)
    double Intensity = 0;      // kN/m, or kN for a point load

    bool operator==(const TDeadLoadItem &) const = default;
};

inline const QString SPageDeadLoad = QStringLiteral("Постоянная нагрузка");

// The sidewalk blocks must sit on the flanges and within their sidewalks (caption "Расчет усилий от
// постоянной нагрузки"); the first failure, with the line of SPageDeadLoad for the second rule.
TAddDataCheck CheckSidewalkFixations(const TBuildAddValues &v);

// Beams, sidewalk blocks, the pavement over the part of each flange panel within the carriageway, and
// the inner diaphragms at every inner joint (none with fewer than three diaphragms).
QList<TDeadLoadItem> DeadLoadItems(const TBuildAddValues &v);
