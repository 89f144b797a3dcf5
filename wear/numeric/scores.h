#pragma once

// The priority-score tables of "Scores.Dat": plain piecewise-linear tables with their Ids, read from the bytes of
// the file.

#include "wear/numeric/interpolation.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class IScores
{
public:
    virtual ~IScores() = default;
    // -1 without a table of the Id.
    virtual double GetScore(std::int32_t id, double x) const = 0;
};

class TScores : public IScores
{
public:
    // Reads the file's bytes; EDatFormatError naming the line when they do not parse.
    explicit TScores(const QByteArray &bytes);

    // The first table of the Id at X limited to the table's range, so never the value of a missing segment.
    double GetScore(std::int32_t id, double x) const override;

    const std::vector<TInterpolation> &Tables() const noexcept { return m_tables; }

private:
    std::vector<TInterpolation> m_tables;
};
