/*
 * Parses the clearance tables and answers queries in two steps: FindVariant maps a road to a
 * normalised key and returns the matching variant, then Lookup finds the clearance for a traffic
 * value in it. The constructor accepts only strictly rising upper bounds within a variant, and the
 * first-match search in Lookup depends on that order.
 */
#include "wear/numeric/req_gabarit.h"

#include "wear/numeric/dat_reader.h"

TReqGabaritVariant::TReqGabaritVariant(int type, int kind, int lanes, TArrayOfTraffic2GabaritRec rows)
    : m_type(type)
    , m_kind(kind)
    , m_lanes(lanes)
    , m_rows(std::move(rows))
{}

std::optional<double> TReqGabaritVariant::Lookup(std::int32_t traffic) const noexcept
{
    // With upper bounds 1000 and 3000, traffic of 1000 takes the first row and 1001 the second,
    // even if the second row's lower bound is higher than 1001. A variant without rows gives no
    // value.
    for (const TTraffic2GabaritRec &row : m_rows) {
        if (row.TrafficTo >= traffic)
            return row.Gabarit;
    }
    return std::nullopt;
}

TReqGabarit::TReqGabarit(const QByteArray &bytes)
{
    TDatReader reader(bytes);
    reader.Skip(6);
    // A block holds at least its title, Type, Kind, Lanes and count.
    const std::int32_t count = reader.ReadCount("число вариантов", 5);
    m_variants.reserve(std::size_t(count));
    for (std::int32_t v = 0; v < count; ++v) {
        reader.Skip();
        const int type = reader.ReadInt();
        const int kind = reader.ReadInt();
        const int lanes = reader.ReadInt();
        const std::int32_t rowCount = reader.ReadCount("число строк", 1);
        TArrayOfTraffic2GabaritRec rows;
        rows.reserve(std::size_t(rowCount));
        for (std::int32_t r = 0; r < rowCount; ++r) {
            // Taken before ReadRow moves on, so that a failure below names the row itself and not
            // the line after it.
            const std::int32_t line = reader.LineNo();
            std::int32_t bounds[2] = {};
            double gabarit = 0.0;
            reader.ReadRow(bounds, std::span<double>(&gabarit, 1));
            if (bounds[0] > bounds[1])
                reader.Fail(QStringLiteral("нижняя граница интенсивности (%1) больше верхней (%2)")
                                .arg(bounds[0])
                                .arg(bounds[1]),
                            line);
            // Equal upper bounds are refused too, since Lookup could never reach the second row.
            // Gaps and overlaps in the lower bounds pass.
            if (!rows.empty() && bounds[1] <= rows.back().TrafficTo)
                reader.Fail(QStringLiteral("верхние границы интенсивности должны возрастать"), line);
            rows.push_back({bounds[0], bounds[1], gabarit});
        }
        m_variants.emplace_back(type, kind, lanes, std::move(rows));
    }
}

// Folds the inputs onto a smaller set of keys: (1, 2, 5) becomes (1, 2, 6), (1, 3, 4) becomes (1,
// 3, 3), and (2, 1, 4) becomes (2, 1, 2). Types outside 1 to 5 pass unchanged and match only a
// variant stored under exactly that key.
TReqGabaritKey TReqGabarit::NormalizeKey(int type, int kind, int lanes) noexcept
{
    switch (type) {
    case 1:
        if (kind == 2)
            return {1, 2, lanes <= 4 ? 4 : 6};
        if (kind == 3)
            return {1, 3, lanes > 2 ? 3 : 2};
        return {1, 1, 4};
    case 2:
    case 3:
        if (kind == 3)
            return {type, 3, 1};
        return {type, 1, 2};
    case 4:
        return {4, 1, 2};
    case 5:
        return {5, 1, 1};
    default:
        return {type, kind, lanes};
    }
}

// The result points into m_variants, so the caller does not own it and must not use it after this
// object is gone.
const TReqGabaritVariant *TReqGabarit::FindVariant(int type, int kind, int lanes) const noexcept
{
    const TReqGabaritKey key = NormalizeKey(type, kind, lanes);
    for (const TReqGabaritVariant &variant : m_variants) {
        if (variant.Type() == key.Type && variant.Kind() == key.Kind && variant.Lanes() == key.Lanes)
            return &variant;
    }
    return nullptr;
}
