/*
 * Holds the weakening factors of a span structure's beams and joints and moves them to and from a
 * stream. SetBeamCount sizes both vectors, and the other methods go by those sizes. As the stream
 * carries no count, the stored beam count must be set before LoadFromStream. Loaded values are
 * taken as they stand, while the setters round theirs.
 */
#include "coefficients_item.h"

#include <QtEndian>

#include <cmath>

double TCoeffiicientsItem::BeamFactor(int index) const
{
    return index >= 0 && std::size_t(index) < m_beamFactors.size() ? m_beamFactors[std::size_t(index)] : 1.0;
}

double TCoeffiicientsItem::JointFactor(int index) const
{
    return index >= 0 && std::size_t(index) < m_jointFactors.size() ? m_jointFactors[std::size_t(index)] : 1.0;
}

namespace {

void WriteDoubles(QIODevice &stream, const std::vector<double> &values)
{
    QByteArray bytes(qsizetype(values.size() * sizeof(double)), Qt::Uninitialized);
    for (std::size_t i = 0; i < values.size(); ++i)
        qToLittleEndian(values[i], bytes.data() + i * sizeof(double));
    stream.write(bytes);
}

bool ReadDoubles(QIODevice &stream, std::vector<double> &values)
{
    const qint64 size = qint64(values.size() * sizeof(double));
    const QByteArray bytes = stream.read(size);
    if (bytes.size() != size)
        return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = qFromLittleEndian<double>(bytes.constData() + i * sizeof(double));
    return true;
}

} // namespace

void TCoeffiicientsItem::SaveToStream(QIODevice &stream) const
{
    WriteDoubles(stream, m_beamFactors);
    WriteDoubles(stream, m_jointFactors);
}

bool TCoeffiicientsItem::LoadFromStream(QIODevice &stream)
{
    // Read into separate vectors first, so that a stream ending among the joint factors does not
    // leave new beam factors beside old joint factors.
    std::vector<double> beams(m_beamFactors.size());
    std::vector<double> joints(m_jointFactors.size());
    if (!ReadDoubles(stream, beams) || !ReadDoubles(stream, joints))
        return false;
    m_beamFactors = std::move(beams);
    m_jointFactors = std::move(joints);
    return true;
}

void TCoeffiicientsItem::SetBeamCount(std::int32_t n)
{
    if (n == m_beamCount)
        return;
    // A changed count discards the old factors, those of remaining beams too.
    m_beamFactors.clear();
    m_jointFactors.clear();
    m_beamCount = n;
    if (n >= 1) {
        m_beamFactors.assign(std::size_t(n), 1.0);
        // Joints lie between neighbouring beams: 4 beams have 3, a single beam none.
        m_jointFactors.assign(std::size_t(n - 1), 1.0);
    }
}

// For example 0.125 becomes 12.5, then 12, and gives 0.12, while 0.375 becomes 37.5, then 38, and
// gives 0.38.
double TCoeffiicientsItem::RoundFactor(double value)
{
    // nearbyint rounds in the current mode, which the program never changes from to-nearest (halves to even).
    return std::nearbyint(value * 100.0) / 100.0;
}

void TCoeffiicientsItem::SetBeamFactor(int index, double value)
{
    if (index >= 0 && std::size_t(index) < m_beamFactors.size())
        m_beamFactors[std::size_t(index)] = RoundFactor(value);
}

void TCoeffiicientsItem::SetJointFactor(int index, double value)
{
    if (index >= 0 && std::size_t(index) < m_jointFactors.size())
        m_jointFactors[std::size_t(index)] = RoundFactor(value);
}
