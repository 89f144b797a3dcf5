#pragma once

// One variant of weakening coefficients of a span structure: a factor per beam and per longitudinal joint
// (1.0 is unweakened). Its stream layout (the beam factors, then the joint factors, raw doubles, no count) is part
// of the stored Coeffiicients field.

#include <QIODevice>

#include <cstdint>
#include <memory>
#include <vector>

class TCoeffiicientsItem
{
public:
    TCoeffiicientsItem() = default;
    virtual ~TCoeffiicientsItem() = default;

    std::int32_t BeamCount() const noexcept { return m_beamCount; }
    // The factor of beam or joint Index (0-based); 1.0 for a missing one.
    double BeamFactor(int index) const;
    double JointFactor(int index) const;
    const std::vector<double> &BeamFactors() const noexcept { return m_beamFactors; }
    const std::vector<double> &JointFactors() const noexcept { return m_jointFactors; }

    // Writes BeamCount doubles of beam factors and BeamCount - 1 of joint factors, little-endian.
    virtual void SaveToStream(QIODevice &stream) const;
    // Reads the same; false, with the factors untouched, when the stream holds fewer bytes.
    virtual bool LoadFromStream(QIODevice &stream);

    // Nothing when N is the count; else N factors of each kind, all 1.0 (none for N < 1).
    void SetBeamCount(std::int32_t n);
    // Value rounded to hundredths, halves to even; nothing for a missing index.
    void SetBeamFactor(int index, double value);
    void SetJointFactor(int index, double value);

    // Value rounded to hundredths, halves to even (the rule of the two setters).
    static double RoundFactor(double value);

private:
    std::int32_t m_beamCount = 0;
    std::vector<double> m_beamFactors;
    std::vector<double> m_jointFactors;
};

// The variants of one span structure, in their stored order.
using TCoeffiicientsList = std::vector<std::unique_ptr<TCoeffiicientsItem>>;
