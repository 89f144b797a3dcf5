#pragma once

// The two binary fields of the additional calculation data (BuildAdd): FixedData, the dead-load mid-span
// moments of the beams, and Coeffiicients, the variants of beam and joint coefficients. Both little-endian:
//   FixedData:    int32 n, n doubles (kN·m); empty when n < 1.
//   Coeffiicients: int32 V, int32 n, then V times (n beam doubles, n - 1 joint doubles); empty without a
//                  variant.
// A field is read only when its length is exactly what its counts say; anything else is refused, and no
// byte past the end is ever read.

#include <QByteArray>
#include <QList>

// One variant of weakening coefficients: n beams and n - 1 joints.
struct TCoefficientVariant
{
    QList<double> Beams;
    QList<double> Joints;

    bool operator==(const TCoefficientVariant &) const = default;
};

enum class TBlobRead
{
    Ok,
    Empty,        // empty or shorter than its counts
    CountChanged, // stored beam count differs from the span structure's
    Damaged,      // counts readable, length not what they say
};

// The pure readers: `values` / `variants` are filled only on Ok.
TBlobRead DecodeFixedData(const QByteArray &field, int beamCount, QList<double> &values);
TBlobRead DecodeCoefficientVariants(const QByteArray &field, int beamCount, QList<TCoefficientVariant> &variants);

// True and the n moments in `buffer` when the field holds them for `beamCount` beams. Unless quiet, a
// changed beam count shows "Изменилось количество балок..." (the moments are recalculated by the caller).
bool ReadFixedData(const QByteArray &field, int beamCount, bool quiet, QList<double> &buffer);
// The stored variants; empty for an empty field. A changed beam count sets `changed`, shows its message
// and gives none. A damaged field raises Exception (the caller shows it and drops the variants).
QList<TCoefficientVariant> ReadCoefficientVariants(const QByteArray &field, int beamCount, bool &changed);

// The writers of both layouts (an empty field for n < 1 or no variant). Every variant must hold
// beamCount beams and beamCount - 1 joints; a variant of another shape raises Exception.
QByteArray WriteFixedData(const QList<double> &buffer);
QByteArray WriteCoefficientVariants(const QList<TCoefficientVariant> &variants, int beamCount);
