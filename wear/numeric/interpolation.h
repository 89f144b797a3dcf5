#pragma once

// Piecewise-linear tables of the normative data: one-dimensional tables of segments, the speed tables that
// read their values through the program-wide maximum speed, and two-dimensional tables with headers.
// Not thread-safe: the maximum speed is one value for the whole program, set before every evaluation.

#include <cstdint>
#include <vector>

// The special values of the tables; none is positive, so none can become a speed or a score.
inline constexpr double NoSegmentValue = -10.0;

// The maximum speed through which the speed tables read their values (the road's design speed).
double GetMaxSpeed() noexcept;
void SetMaxSpeed(double value) noexcept;

// A speed cell: v >= 0 is v capped at the maximum speed; a negative v is the fraction -v of it.
double ApplyMaxSpeedRule(double value) noexcept;

// X rounded to Digits decimals: X truncated toward zero when its fractional part is below 0.001, else the whole
// number nearest to (X + 1e-7) * 10^Digits divided by 10^Digits.
double RoundSpeed(int digits, double x) noexcept;

struct TInterpolationRec
{
    double X1 = 0.0;
    double X2 = 0.0;
    double Y1 = 0.0;
    double Y2 = 0.0;
};

using TArrayOfInterpolationRec = std::vector<TInterpolationRec>;

// Segments in ascending x, each with x1 < x2 (the readers check it, so Interpolate never divides by zero).
class TInterpolation
{
public:
    TInterpolation(std::int32_t id, TArrayOfInterpolationRec segments);
    virtual ~TInterpolation() = default;

    std::int32_t Id() const noexcept { return m_id; }
    std::int32_t Count() const noexcept { return std::int32_t(m_segments.size()); }
    const TArrayOfInterpolationRec &Segments() const noexcept { return m_segments; }

    virtual double GetY1(std::int32_t row) const;
    virtual double GetY2(std::int32_t row) const;
    double GetX1(std::int32_t row) const;
    double GetX2(std::int32_t row) const;
    // x1 of the first segment and x2 of the last; 0 without segments.
    double GetMinX() const noexcept;
    double GetMaxX() const noexcept;

    // The first segment whose x2 >= X, extended below its start when X is before it; NoSegmentValue when there
    // is none.
    double Interpolate(double x) const;

private:
    std::int32_t m_id;
    TArrayOfInterpolationRec m_segments;
};

// A speed table: its values go through the maximum-speed rule.
class TSpeedInterpolation : public TInterpolation
{
public:
    using TInterpolation::TInterpolation;

    double GetY1(std::int32_t row) const override;
    double GetY2(std::int32_t row) const override;
};

// A two-dimensional table: row 0 holds the column headers from column 1 on, column 0 the row headers from row 1
// on. The headers ascend strictly, there are at least two columns of values and one row of them.
class TFlatInterpolation
{
public:
    virtual ~TFlatInterpolation() = default;

    virtual double GetValue(std::int32_t row, std::int32_t col) const = 0;
    virtual std::int32_t GetRowCount() const = 0;
    virtual std::int32_t GetColCount() const = 0;

    // Bilinear between the neighbouring headers; the last pair of columns is extended beyond the last column and
    // the first below the first. 0 when RowArg is beyond the last row header or the table has one row of values.
    double BilinearValue(double rowArg, double colArg) const;
};
