#pragma once

// The allowed-speed tables of "SafeSpeed.Dat": speed by the wear of an element (and by the difference of
// gradients, Id 7000), and three two-dimensional tables by carriageway width and hourly traffic, read from the
// bytes of the file. Every result is capped at the maximum speed (the road's design speed) before its rounding.

#include "wear/numeric/interpolation.h"
#include "wear/numeric/matrix.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr std::int32_t GradientTableId = 7000;
inline constexpr double NoTableValue = -1.0;
inline constexpr double WidthBelowTableValue = -101.0;
inline constexpr double TrafficBelowTableValue = -102.0;
inline constexpr int MaxSpeedDigits = 5;

// The design speed of a road in km/h.
double GetRoadDesignSpeed(int category, int roadKind, int lanes) noexcept;

class ISafeSpeed
{
public:
    virtual ~ISafeSpeed() = default;
    virtual double GetMaxSpeed() const = 0;
    virtual void SetMaxSpeed(double value) = 0;
    // NoTableValue without a table of the Id; wear limited to 0..100.
    virtual double GetSpeedByWear(std::int32_t id, double wear) const = 0;
    // Kind 1 reads the table of category 1, kinds 2 to 4 the table of categories 2 to 4, any other the first.
    virtual double GetSpeed2D(int kind, double rangeArg, double colArg, double rowArg) const = 0;
};

class TSafeSpeedFlatInterp : public TFlatInterpolation
{
public:
    TSafeSpeedFlatInterp(TMatrix cells, double shortFactor, double longFactor);

    // Headers as read, data cells through the maximum-speed rule.
    double GetValue(std::int32_t row, std::int32_t col) const override;
    std::int32_t GetRowCount() const override { return m_cells.Rows(); }
    std::int32_t GetColCount() const override { return m_cells.Cols(); }
    double ShortFactor() const noexcept { return m_shortFactor; }
    double LongFactor() const noexcept { return m_longFactor; }

    // WidthBelowTableValue, TrafficBelowTableValue, or the bilinear value at RowArg limited to the last row header
    // times the factor of a bridge shorter than 50 m or longer than 150 m.
    double GetSpeed(double rangeArg, double colArg, double rowArg) const;

private:
    TMatrix m_cells;
    double m_shortFactor;
    double m_longFactor;
};

class TSafeSpeed : public ISafeSpeed
{
public:
    // Reads the file's bytes; EDatFormatError naming the line when they do not parse.
    explicit TSafeSpeed(const QByteArray &bytes);

    static int TableIndexForKind(int kind) noexcept;

    double GetMaxSpeed() const override;
    void SetMaxSpeed(double value) override;
    double GetSpeedByWear(std::int32_t id, double wear) const override;
    double GetSpeed2D(int kind, double rangeArg, double colArg, double rowArg) const override;

    int Digits() const noexcept { return m_digits; }
    const std::vector<TSpeedInterpolation> &WearTables() const noexcept { return m_wearTables; }
    const TSafeSpeedFlatInterp &FlatTable(int index) const { return *m_flatTables.at(std::size_t(index)); }

private:
    double Finish(double value) const;

    int m_digits = 0;
    std::vector<TSpeedInterpolation> m_wearTables;
    std::array<std::unique_ptr<TSafeSpeedFlatInterp>, 3> m_flatTables;
};
