/*
 * Parses the score tables block after block in the constructor, then answers each query with a
 * linear search by Id.
 */
#include "wear/numeric/scores.h"

#include "wear/numeric/dat_reader.h"

#include <algorithm>

TScores::TScores(const QByteArray &bytes)
{
    TDatReader reader(bytes);
    reader.Skip(3);
    // A block holds at least its title, Id and count.
    const std::int32_t count = reader.ReadCount("число таблиц", 3);
    // ReadCount comes first, so the reservation is made for the number of blocks the loop reads.
    m_tables.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        reader.Skip();
        const std::int32_t id = reader.ReadInt();
        const std::int32_t segments = reader.ReadCount("число отрезков", 1);
        m_tables.emplace_back(id, ReadSegments(reader, segments));
    }
}

double TScores::GetScore(std::int32_t id, double x) const
{
    const auto table =
        std::find_if(m_tables.begin(), m_tables.end(), [id](const TInterpolation &t) { return t.Id() == id; });
    if (table == m_tables.end())
        return -1.0;
    // A table without segments has no range to limit X to, so X goes on unchanged.
    if (table->Count() > 0)
        x = std::clamp(x, table->GetMinX(), table->GetMaxX());
    return table->Interpolate(x);
}
