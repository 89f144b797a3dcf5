#pragma once

// The line reader of the normative data files: numbers separated by blanks at the start of a line, anything after
// them skipped, reals with "." whatever the locale. Every fault raises EDatFormatError with the line it is on, so
// a spoiled file gives no table at all rather than half of one.

#include "wear/numeric/interpolation.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <span>
#include <vector>

class EDatFormatError : public std::exception
{
public:
    // Line: 1-based; the line after the last one for a file that ends too early.
    EDatFormatError(std::int32_t line, QString reason);

    std::int32_t Line() const noexcept { return m_line; }
    const QString &Reason() const noexcept { return m_reason; }
    // "строка N: reason"
    QString Message() const;
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    std::int32_t m_line;
    QString m_reason;
    QByteArray m_utf8;
};

class TDatReader
{
public:
    // Lines end with LF, an optional CR before it is dropped; the bytes are kept by the reader's owner.
    explicit TDatReader(const QByteArray &bytes);

    // The 1-based number of the next line.
    std::int32_t LineNo() const noexcept { return m_next + 1; }
    std::int32_t Remaining() const noexcept { return std::int32_t(m_lines.size()) - m_next; }

    void Skip(std::int32_t count = 1);
    std::int32_t ReadInt();
    double ReadReal();
    // The first Count numbers of the next line.
    std::vector<std::int32_t> ReadInts(std::int32_t count);
    std::vector<double> ReadReals(std::int32_t count);
    // One line of integers followed by reals.
    void ReadRow(std::span<std::int32_t> ints, std::span<double> reals);
    // A count of items that take at least LinesPerItem lines each: non-negative and backed by the lines left,
    // checked before anything is allocated for them.
    std::int32_t ReadCount(const char *what, std::int32_t linesPerItem);

    [[noreturn]] void Fail(const QString &reason, std::int32_t line = 0) const;

private:
    QList<QByteArrayView> NextTokens(std::int32_t count, const char *kind);

    QList<QByteArrayView> m_lines;
    std::int32_t m_next = 0;
};

// Count lines of "x1 x2 y1 y2": each segment with x1 < x2, each starting at or after the end of the one before.
TArrayOfInterpolationRec ReadSegments(TDatReader &reader, std::int32_t count);
