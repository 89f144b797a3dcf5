#pragma once

// The longitudinal position of an axle train that gives the largest mid-span bending moment of a simple span.

#include <vector>

struct TAxleEntry
{
    // From axle 1 of the pattern to the axle after this entry's one; the last entry holds the period.
    double Distance = 0;
    // This entry's axle; only the ratios matter.
    double Load = 0;
};

struct TAxlePosition
{
    double X = 0;
    double Load = 0;
};

class TGetXPosition
{
public:
    // A periodic train repeats its pattern without end behind the last axle; one with a period that is not above 0
    // is searched as a single pattern, since it would never leave the span.
    TGetXPosition(double spanLength, bool periodic, int axleCount, std::vector<TAxleEntry> axles);

    // Axle I (1-based) for the current FirstAxleX; the front axle is 1, the others follow towards the left support.
    TAxlePosition GetAxle(int i) const;
    // The best FirstAxleX, which is also left in FirstAxleX; the first of equal maxima wins. 0 without axles.
    double FindMaxMomentPosition();

    double SpanLength = 0;
    double FirstAxleX = 0;
    bool Periodic = false;
    int AxleCount = 0;
    std::vector<TAxleEntry> Axles;
};
