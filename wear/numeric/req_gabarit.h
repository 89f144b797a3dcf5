#pragma once

// The required-clearance tables of "ReqGabarit.Dat": per road category, kind and number of lanes, the clearance
// by daily traffic, read from the bytes of the file.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

struct TTraffic2GabaritRec
{
    std::int32_t TrafficFrom = 0;
    std::int32_t TrafficTo = 0;
    double Gabarit = 0.0;
};

using TArrayOfTraffic2GabaritRec = std::vector<TTraffic2GabaritRec>;

struct TReqGabaritKey
{
    int Type = 0;
    int Kind = 0;
    int Lanes = 0;
    bool operator==(const TReqGabaritKey &) const = default;
};

class TReqGabaritVariant
{
public:
    TReqGabaritVariant(int type, int kind, int lanes, TArrayOfTraffic2GabaritRec rows);

    int Type() const noexcept { return m_type; }
    int Kind() const noexcept { return m_kind; }
    int Lanes() const noexcept { return m_lanes; }
    const TArrayOfTraffic2GabaritRec &Rows() const noexcept { return m_rows; }

    // The clearance of the first row whose upper bound is at least Traffic (the lower bounds are not consulted);
    // none when the traffic is above every row.
    std::optional<double> Lookup(std::int32_t traffic) const noexcept;

private:
    int m_type;
    int m_kind;
    int m_lanes;
    TArrayOfTraffic2GabaritRec m_rows;
};

class TReqGabarit
{
public:
    // Reads the file's bytes; EDatFormatError naming the line when they do not parse.
    explicit TReqGabarit(const QByteArray &bytes);

    // The variant a road of the category, kind and lanes is read from.
    static TReqGabaritKey NormalizeKey(int type, int kind, int lanes) noexcept;
    // The first variant of the normalised key in file order; null when there is none.
    const TReqGabaritVariant *FindVariant(int type, int kind, int lanes) const noexcept;

    const std::vector<TReqGabaritVariant> &Variants() const noexcept { return m_variants; }

private:
    std::vector<TReqGabaritVariant> m_variants;
};
