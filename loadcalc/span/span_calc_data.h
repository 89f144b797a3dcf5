#pragma once

// The calculation data of one span structure, built afresh for each span structure: filled by ReadSpanCalcData
// from its records, or by the additional-data form for the dead-load moments.

#include "loadcalc/loads/load.h"

#include <cstdint>
#include <vector>

class TCoeffiicientsItem;

struct TSpanCalcData
{
    std::int32_t BeamCount = 0;      // n
    std::int32_t DiaphragmCount = 0; // k
    double SpanLength = 0.0;         // L, m
    double FlangeWidth = 0.0;        // a, m
    double DiaphragmArm = 0.0;       // c, m
    double Fci = 0.0;                // reduced diaphragm reinforcement per metre of span
    double Jy = 0.0;
    double Jk = 0.0;
    double Jx = 0.0;
    double Jxk = 0.0;
    double Ea = 0.0; // kPa
    double Eb = 0.0; // kPa
    double Gb = 0.0; // 0.4 Eb
    std::int32_t MM = 30;
    std::int32_t NN = 0; // 2n
    TCarriagewayData Carriageway;
    double ClearWidth = 0.0;
    std::vector<double> DeadMoments; // kN·m, one per beam
    double MaxDeadMoment = 0.0;
    const TCoeffiicientsItem *Variant = nullptr; // borrowed from the variant collection; none: unweakened
    double LimitMoment = 0.0;                    // kN·m, 0 or less: none
    std::int32_t DesignLoads = 0;
    double FlangesWidth = 0.0; // n·a, for the crowd check
};
