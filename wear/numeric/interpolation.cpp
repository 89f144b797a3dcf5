/*
 * Evaluates piecewise-linear tables and holds the one maximum speed they share. Interpolate reads
 * segment ends through the virtual GetY1 and GetY2, so a speed table passes both ends through
 * ApplyMaxSpeedRule before interpolating, and a new maximum takes effect at the next call without
 * rebuilding a table. The maximum starts at 0, which makes every speed cell read as 0 until
 * SetMaxSpeed is called.
 */
#include "wear/numeric/interpolation.h"

#include <cmath>
#include <stdexcept>

namespace {

double g_maxSpeed = 0.0;

} // namespace

double GetMaxSpeed() noexcept
{
    return g_maxSpeed;
}

void SetMaxSpeed(double value) noexcept
{
    g_maxSpeed = value;
}

double ApplyMaxSpeedRule(double value) noexcept
{
    // With a maximum of 120, a cell of 150 gives 120, 90 stays 90 and -0.5 gives 60.
    if (value >= 0.0)
        return value < g_maxSpeed ? value : g_maxSpeed;
    return -value * g_maxSpeed;
}

double RoundSpeed(int digits, double x) noexcept
{
    const double whole = std::trunc(x);
    if (x - whole < 0.001)
        return whole;
    const double scale = std::pow(10.0, digits);
    // A decimal half may be stored slightly too low: 1.005 times 100 falls just under 100.5, and
    // the added 1e-7 lifts it over, so two digits give 1.01 and not 1.
    return std::round((x + 1e-7) * scale) / scale;
}

TInterpolation::TInterpolation(std::int32_t id, TArrayOfInterpolationRec segments)
    : m_id(id)
    , m_segments(std::move(segments))
{}

double TInterpolation::GetY1(std::int32_t row) const
{
    return m_segments.at(std::size_t(row)).Y1;
}

double TInterpolation::GetY2(std::int32_t row) const
{
    return m_segments.at(std::size_t(row)).Y2;
}

double TInterpolation::GetX1(std::int32_t row) const
{
    return m_segments.at(std::size_t(row)).X1;
}

double TInterpolation::GetX2(std::int32_t row) const
{
    return m_segments.at(std::size_t(row)).X2;
}

double TInterpolation::GetMinX() const noexcept
{
    return m_segments.empty() ? 0.0 : m_segments.front().X1;
}

double TInterpolation::GetMaxX() const noexcept
{
    return m_segments.empty() ? 0.0 : m_segments.back().X2;
}

double TInterpolation::Interpolate(double x) const
{
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TInterpolationRec &s = m_segments[std::size_t(i)];
        // In a gap the later segment is extended back: with segments 0..10 and 20..30, x = 15 uses
        // the second with x - X1 = -5.
        if (s.X2 >= x) {
            const double y1 = GetY1(i);
            const double y2 = GetY2(i);
            return y1 + (x - s.X1) * (y2 - y1) / (s.X2 - s.X1);
        }
    }
    return NoSegmentValue;
}

// Capping the ends differs from capping the result: with a maximum of 100, ends 80 and 120 give 90
// at the midpoint, not 100.
double TSpeedInterpolation::GetY1(std::int32_t row) const
{
    return ApplyMaxSpeedRule(TInterpolation::GetY1(row));
}

double TSpeedInterpolation::GetY2(std::int32_t row) const
{
    return ApplyMaxSpeedRule(TInterpolation::GetY2(row));
}

double TFlatInterpolation::BilinearValue(double rowArg, double colArg) const
{
    const std::int32_t rows = GetRowCount();
    const std::int32_t cols = GetColCount();
    if (rows < 2 || cols < 3)
        return 0.0;
    std::int32_t i = 1;
    while (i < rows - 1 && GetValue(i + 1, 0) < rowArg)
        ++i;
    if (i == rows - 1)
        return 0.0;
    std::int32_t j = 1;
    while (j < cols - 1 && GetValue(0, j + 1) < colArg)
        ++j;
    // Steps back to the last pair so that j + 1 stays a valid column; cols >= 3 keeps j at 1 or
    // more.
    if (j == cols - 1)
        --j;
    const double c1 = GetValue(0, j);
    const double c2 = GetValue(0, j + 1);
    const auto inRow = [&](std::int32_t r) {
        const double v1 = GetValue(r, j);
        const double v2 = GetValue(r, j + 1);
        return v1 + (colArg - c1) * (v2 - v1) / (c2 - c1);
    };
    const double r1 = GetValue(i, 0);
    const double r2 = GetValue(i + 1, 0);
    const double a = inRow(i);
    const double b = inRow(i + 1);
    return a + (rowArg - r1) * (b - a) / (r2 - r1);
}
