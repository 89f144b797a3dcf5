#pragma once

// The two binary fields of the additional calculation data (BuildAdd): FixedData, the dead-load mid-span
// moments of the beams, and Coeffiicients, the variants of beam and joint coefficients. Both little-endian:
//   FixedData:    int32 n, n doubles (kN·m); empty when n < 1.
//   Coeffiicients: int32 V, int32 n, then V times (n beam doubles, n - 1 joint doubles); empty without a
//                  variant.
// A field is read only when its length is exactly what its counts say and every moment and coefficient is a
// finite number not below 0; anything else is refused as damaged, and no byte past the end is ever read.

#include "platform/base/exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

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
    Damaged,      // counts readable, but the length is not what they say or a value is not finite or below 0
};

// A damaged field; the message names the field and the damage.
class EDamagedBlob : public Exception
{
public:
    using Exception::Exception;
};

// The pure readers: `values` / `variants` are filled only on Ok; on Damaged `problem`, when given, says what is
// wrong ("момент балки Б-2 не является числом").
TBlobRead DecodeFixedData(const QByteArray &field, int beamCount, QList<double> &values, QString *problem = nullptr);
TBlobRead DecodeCoefficientVariants(const QByteArray &field, int beamCount, QList<TCoefficientVariant> &variants,
                                    QString *problem = nullptr);

// "Сведения о постоянной нагрузке (поле FixedData) повреждены: <problem>." and its like for Coeffiicients.
QString FixedDataDamagedText(const QString &problem);
QString CoefficientsDamagedText(const QString &problem);

// True and the n moments in `buffer` when the field holds them for `beamCount` beams. Unless quiet, a
// changed beam count shows "Изменилось количество балок..." and a damaged field FixedDataDamagedText (the
// moments are recalculated by the caller).
bool ReadFixedData(const QByteArray &field, int beamCount, bool quiet, QList<double> &buffer);
// The stored variants; empty for an empty field. A changed beam count sets `changed`, shows its message
// and gives none. A damaged field raises EDamagedBlob (the caller shows it and drops the variants).
QList<TCoefficientVariant> ReadCoefficientVariants(const QByteArray &field, int beamCount, bool &changed);

// What a post must refuse, as the readers would: the first moment or coefficient that is not finite or is below
// 0, as "момент балки Б-2 отрицателен" or "коэффициент стыка Б1-Б2 варианта 3 не является числом"; empty when
// every value may be written.
QString BadFixedDataValue(const QList<double> &moments);
QString BadCoefficientValue(const QList<TCoefficientVariant> &variants);
// "Сведения о постоянной нагрузке (поле FixedData) не сохранены: <problem>." and its like for Coeffiicients.
QString FixedDataRefusedText(const QString &problem);
QString CoefficientsRefusedText(const QString &problem);

// The writers of both layouts (an empty field for n < 1 or no variant). Every variant must hold
// beamCount beams and beamCount - 1 joints; a variant of another shape raises Exception.
QByteArray WriteFixedData(const QList<double> &buffer);
QByteArray WriteCoefficientVariants(const QList<TCoefficientVariant> &variants, int beamCount);
