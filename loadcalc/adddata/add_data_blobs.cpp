/*
 * Converts the two binary fields to lists of doubles and back, and words the messages about them.
 * The Decode functions judge a field without any display; ReadFixedData and
 * ReadCoefficientVariants wrap them and turn the outcome into a message box, a flag or an
 * exception. The writers produce the layout the decoders expect, with counts first. One value
 * test, BadValue, serves both the decoders and the checks made before saving, so what those checks
 * pass is not refused on reading.
 */
#include "loadcalc/adddata/add_data_blobs.h"

#include "platform/base/exceptions.h"
#include "platform/ui/message_box.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Byte by byte, after the callers' length checks: the optimiser takes an unaligned load on an empty array's
// data for a read past its end.
quint64 ReadLittleEndian(const QByteArray &field, qsizetype offset, int size)
{
    quint64 value = 0;
    // Starts at the highest byte: 02 01 00 00 gives 0, 0, 1 and then 256 + 2 = 258.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(field.at(offset + i));
    return value;
}

qint32 ReadInt32(const QByteArray &field, qsizetype offset)
{
    // Through the unsigned type the top bit becomes the sign, so FF FF FF FF is -1 and the
    // callers' range tests can catch it.
    return qint32(quint32(ReadLittleEndian(field, offset, 4)));
}

double ReadDouble(const QByteArray &field, qsizetype offset)
{
    const quint64 bits = ReadLittleEndian(field, offset, 8);
    double value;
    // Copies the bits as they are, so a stored NaN or infinity arrives unchanged and has to be
    // tested by the caller.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void AppendInt32(QByteArray &out, qint32 value)
{
    char bytes[4];
    // Fixes the byte order whatever the host's, to match ReadLittleEndian.
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void AppendDouble(QByteArray &out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 8);
}

QString SBeamCountChanged()
{
    return QStringLiteral("Изменилось количество балок.\r\r");
}

QString SLengthMismatch()
{
    return QStringLiteral("длина поля не соответствует количеству балок");
}

// Moments and coefficients are finite and not negative; anything else is damage, never a value to compute with.
QString BadValue(double value)
{
    // Must come first: a NaN is not less than 0 and would pass the second test. Zero is accepted.
    if (!std::isfinite(value))
        return QStringLiteral("не является числом");
    if (value < 0.0)
        return QStringLiteral("отрицателен");
    return {};
}

// Hands back Damaged so that a decoder can note the reason and leave in one statement; the reason
// is dropped when no place for it is given.
TBlobRead Refuse(QString *problem, const QString &text)
{
    if (problem)
        *problem = text;
    return TBlobRead::Damaged;
}

} // namespace

TBlobRead DecodeFixedData(const QByteArray &field, int beamCount, QList<double> &values, QString *problem)
{
    // One to three bytes cannot hold the count and are treated like no field at all.
    if (field.size() < 4)
        return TBlobRead::Empty;
    const qint32 n = ReadInt32(field, 0);
    // Compared before the length, so a field saved for 3 beams and read for 4 is reported as
    // changed even if its length is wrong too.
    if (n != beamCount)
        return TBlobRead::CountChanged;
    // In 64 bits, so a huge count cannot wrap the expected length.
    if (n < 1 || field.size() != 4 + 8 * qint64(n))
        return Refuse(problem, SLengthMismatch());
    // Collected apart, so a bad value halfway leaves the caller's list untouched.
    QList<double> read;
    read.reserve(n);
    for (qint32 i = 0; i < n; ++i) {
        const double value = ReadDouble(field, 4 + 8 * qsizetype(i));
        // Beams are numbered from 1 in messages, hence i + 1.
        if (const QString bad = BadValue(value); !bad.isEmpty())
            return Refuse(problem, QStringLiteral("момент балки Б-%1 %2").arg(i + 1).arg(bad));
        read.append(value);
    }
    values = std::move(read);
    return TBlobRead::Ok;
}

TBlobRead DecodeCoefficientVariants(const QByteArray &field, int beamCount, QList<TCoefficientVariant> &variants,
                                    QString *problem)
{
    // Both counts must be present before either is read.
    if (field.size() < 8)
        return TBlobRead::Empty;
    const qint32 v = ReadInt32(field, 0);
    const qint32 n = ReadInt32(field, 4);
    if (n != beamCount)
        return TBlobRead::CountChanged;
    // Each variant takes 2n - 1 doubles: for 2 variants of 3 beams the field must have 8 + 8 * 2 *
    // 5 = 88 bytes. A count of 0 variants with exactly 8 bytes is valid and gives an empty list.
    if (v < 0 || n < 1 || field.size() != 8 + 8 * qint64(v) * (2 * qint64(n) - 1))
        return Refuse(problem, SLengthMismatch());
    QList<TCoefficientVariant> read;
    read.reserve(v);
    // Runs on through both inner loops and is never reset: with 3 beams the second variant starts
    // at 8 + 40 = 48.
    qsizetype offset = 8;
    for (qint32 k = 0; k < v; ++k) {
        TCoefficientVariant item;
        item.Beams.reserve(n);
        item.Joints.reserve(n - 1);
        for (qint32 i = 0; i < n; ++i, offset += 8) {
            const double value = ReadDouble(field, offset);
            if (const QString bad = BadValue(value); !bad.isEmpty())
                return Refuse(problem,
                              QStringLiteral("коэффициент балки Б-%1 варианта %2 %3").arg(i + 1).arg(k + 1).arg(bad));
            item.Beams.append(value);
        }
        // Joint i lies between beams i and i + 1, so there is one fewer; a single beam has none.
        for (qint32 i = 0; i + 1 < n; ++i, offset += 8) {
            const double value = ReadDouble(field, offset);
            if (const QString bad = BadValue(value); !bad.isEmpty())
                return Refuse(problem, QStringLiteral("коэффициент стыка Б%1-Б%2 варианта %3 %4")
                                           .arg(i + 1)
                                           .arg(i + 2)
                                           .arg(k + 1)
                                           .arg(bad));
            item.Joints.append(value);
        }
        read.append(std::move(item));
    }
    variants = std::move(read);
    return TBlobRead::Ok;
}

// Uses the wording of DecodeFixedData. WriteFixedData does not test values itself, so this check
// belongs before it.
QString BadFixedDataValue(const QList<double> &moments)
{
    for (qsizetype i = 0; i < moments.size(); ++i)
        if (const QString bad = BadValue(moments.at(i)); !bad.isEmpty())
            return QStringLiteral("момент балки Б-%1 %2").arg(i + 1).arg(bad);
    return {};
}

QString BadCoefficientValue(const QList<TCoefficientVariant> &variants)
{
    // Goes in storage order, beams before joints within a variant, so the value named is the one
    // the decoder would stop at.
    for (qsizetype k = 0; k < variants.size(); ++k) {
        const TCoefficientVariant &item = variants.at(k);
        for (qsizetype i = 0; i < item.Beams.size(); ++i)
            if (const QString bad = BadValue(item.Beams.at(i)); !bad.isEmpty())
                return QStringLiteral("коэффициент балки Б-%1 варианта %2 %3").arg(i + 1).arg(k + 1).arg(bad);
        for (qsizetype i = 0; i < item.Joints.size(); ++i)
            if (const QString bad = BadValue(item.Joints.at(i)); !bad.isEmpty())
                return QStringLiteral("коэффициент стыка Б%1-Б%2 варианта %3 %4")
                    .arg(i + 1)
                    .arg(i + 2)
                    .arg(k + 1)
                    .arg(bad);
    }
    return {};
}

QString FixedDataRefusedText(const QString &problem)
{
    // The text adds the final full stop, so the problem is passed without one.
    return QStringLiteral("Сведения о постоянной нагрузке (поле FixedData) не сохранены: %1.").arg(problem);
}

QString CoefficientsRefusedText(const QString &problem)
{
    return QStringLiteral("Данные о дефектах (поле Coeffiicients) не сохранены: %1.").arg(problem);
}

QString FixedDataDamagedText(const QString &problem)
{
    return QStringLiteral("Сведения о постоянной нагрузке (поле FixedData) повреждены: %1.").arg(problem);
}

QString CoefficientsDamagedText(const QString &problem)
{
    return QStringLiteral("Данные о дефектах (поле Coeffiicients) повреждены: %1.").arg(problem);
}

// Any outcome but Ok gives false and leaves the buffer with what it held before. The quiet flag
// silences the messages only; the result is the same.
bool ReadFixedData(const QByteArray &field, int beamCount, bool quiet, QList<double> &buffer)
{
    QList<double> values;
    QString problem;
    switch (DecodeFixedData(field, beamCount, values, &problem)) {
    case TBlobRead::Ok:
        buffer = std::move(values);
        return true;
    case TBlobRead::CountChanged:
        if (!quiet)
            ShowMessageBox(SBeamCountChanged()
                               + QStringLiteral("Усилия от постоянной нагрузки будут пересчитаны автоматически."),
                           QStringLiteral("Внимание"), MB_OK | MB_ICONERROR);
        return false;
    case TBlobRead::Damaged:
        // Damaged moments are recalculated by the caller, but not without a word.
        if (!quiet)
            ShowMessageBox(FixedDataDamagedText(problem)
                               + QStringLiteral("\r\rУсилия от постоянной нагрузки будут пересчитаны автоматически."),
                           QStringLiteral("Внимание"), MB_OK | MB_ICONERROR);
        return false;
    // A field never filled is an ordinary case, so it gets no message even when not quiet.
    case TBlobRead::Empty:
        return false;
    }
    return false;
}

// The flag is set on a changed count and otherwise left alone, so the caller must clear it first.
QList<TCoefficientVariant> ReadCoefficientVariants(const QByteArray &field, int beamCount, bool &changed)
{
    QList<TCoefficientVariant> variants;
    QString problem;
    switch (DecodeCoefficientVariants(field, beamCount, variants, &problem)) {
    case TBlobRead::Ok:
        return variants;
    case TBlobRead::Empty:
        return {};
    case TBlobRead::CountChanged:
        changed = true;
        ShowMessageBox(SBeamCountChanged()
                           + QStringLiteral("Необходимо опять ввести данные о дефектах и изгибающих моментах от "
                                            "постоянной нагрузки"),
                       QStringLiteral("Внимание"), MB_OK | MB_ICONERROR);
        return {};
    // Damaged is the outcome that leaves the switch and reaches the throw below.
    case TBlobRead::Damaged:
        break;
    }
    throw EDamagedBlob(CoefficientsDamagedText(problem) + QStringLiteral(" Введите варианты коэффициентов заново."));
}

QByteArray WriteFixedData(const QList<double> &buffer)
{
    // No moments give an empty field rather than a count of 0, which would read back as a changed
    // beam count for any real structure.
    QByteArray out;
    if (buffer.isEmpty())
        return out;
    // Two moments make 4 + 16 = 20 bytes, the exact length the decoder demands.
    out.reserve(4 + 8 * buffer.size());
    AppendInt32(out, qint32(buffer.size()));
    for (double value : buffer)
        AppendDouble(out, value);
    return out;
}

QByteArray WriteCoefficientVariants(const QList<TCoefficientVariant> &variants, int beamCount)
{
    QByteArray out;
    if (variants.isEmpty() || beamCount < 1)
        return out;
    // The field stores one beam count for all variants, so one of another shape would shift every
    // value after it. All are checked before anything is written.
    for (const TCoefficientVariant &item : variants)
        if (item.Beams.size() != beamCount || item.Joints.size() != beamCount - 1)
            throw Exception(
                QStringLiteral("Вариант коэффициентов не соответствует количеству балок (%1).").arg(beamCount));
    out.reserve(8 + 8 * variants.size() * (2 * beamCount - 1));
    AppendInt32(out, qint32(variants.size()));
    AppendInt32(out, beamCount);
    // Beams first, then joints, in the order DecodeCoefficientVariants reads them.
    for (const TCoefficientVariant &item : variants) {
        for (double value : item.Beams)
            AppendDouble(out, value);
        for (double value : item.Joints)
            AppendDouble(out, value);
    }
    return out;
}
