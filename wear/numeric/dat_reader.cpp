/*
 * Reads a text table of numbers line by line and stops at the first bad line with an
 * EDatFormatError that names it. The constructor splits the bytes into lines, NextTokens cuts one
 * line into tokens and moves on, and the typed readers convert them. ReadCount and ReadSegments
 * build on these and also check that the numbers make sense. Each read uses up a whole line, so
 * the calls must follow the layout of the file.
 */
#include "wear/numeric/dat_reader.h"
#include "wear/numeric/number_tokens.h"

#include <algorithm>
#include <charconv>
#include <cmath>

// Message() reads the line and the reason, so m_utf8 has to be initialized after both.
EDatFormatError::EDatFormatError(std::int32_t line, QString reason)
    : m_line(line)
    , m_reason(std::move(reason))
    , m_utf8(Message().toUtf8())
{}

QString EDatFormatError::Message() const
{
    return QStringLiteral("строка %1: %2").arg(m_line).arg(m_reason);
}

// The lines are views into the given bytes, which must outlive the reader and stay unchanged.
TDatReader::TDatReader(const QByteArray &bytes)
{
    const QByteArrayView all(bytes);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        QByteArrayView line = all.sliced(start, end - start);
        // Both line endings are taken: "1 2\r\n3\n" gives the lines "1 2" and "3". The last line
        // break adds no empty line, but blank lines in between are kept, so the line numbers match
        // the file.
        if (line.endsWith('\r'))
            line.chop(1);
        m_lines.append(line);
        start = end + 1;
    }
}

void TDatReader::Fail(const QString &reason, std::int32_t line) const
{
    // A line of 0 or less means the current one. Readers that have already moved on pass the
    // number they saved.
    throw EDatFormatError(line > 0 ? line : LineNo(), reason);
}

void TDatReader::Skip(std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (Remaining() <= 0)
            Fail(QStringLiteral("файл кончился раньше, чем ожидалось"));
        ++m_next;
    }
}

QList<QByteArrayView> TDatReader::NextTokens(std::int32_t count, const char *kind)
{
    if (Remaining() <= 0)
        Fail(QStringLiteral("файл кончился раньше, чем ожидалось"));
    const QByteArrayView line = m_lines[m_next];
    QList<QByteArrayView> tokens;
    qsizetype i = 0;
    // Stops once Count tokens are found and ignores the rest of the line, so "3 4 note" read for
    // two numbers gives 3 and 4.
    while (tokens.size() < count) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // No token starts here, so the line has ended too early.
        if (start == i)
            Fail(QStringLiteral("ожидалось чисел: %1 (%2), найдено: %3")
                     .arg(count)
                     .arg(QString::fromUtf8(kind))
                     .arg(tokens.size()));
        tokens.append(line.sliced(start, i - start));
    }
    // Moves on only after success, so the failure above still names this line.
    ++m_next;
    return tokens;
}

bool ParseTokenInt(QByteArrayView token, std::int32_t &value)
{
    const char *first = token.data();
    const char *last = first + token.size();
    // std::from_chars takes no leading plus, so it is stepped over: "+5" reads as 5.
    if (first != last && *first == '+')
        ++first;
    const auto result = std::from_chars(first, last, value);
    // The whole token must be used up. "12.5" stops at the point and is refused as an integer, and
    // a value too large for 32 bits fails through the error code.
    return result.ec == std::errc() && result.ptr == last;
}

bool ParseTokenReal(QByteArrayView token, double &value)
{
    const char *first = token.data();
    const char *last = first + token.size();
    if (first != last && *first == '+')
        ++first;
    // from_chars reads the C form whatever the locale; it does not take "0x", and the check below rejects
    // "inf" and "nan".
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

namespace {

// The token as ASCII: the files are Windows-1251, which this room does not decode.
QString Shown(QByteArrayView token)
{
    QString text;
    // At most 40 bytes are shown, which keeps the message short when the token is long.
    for (const char c : token.first(std::min<qsizetype>(token.size(), 40)))
        text.append(static_cast<unsigned char>(c) < 0x80 ? QChar::fromLatin1(c) : u'?');
    return text;
}

} // namespace

std::vector<std::int32_t> TDatReader::ReadInts(std::int32_t count)
{
    // Saved first, because NextTokens moves to the next line before the tokens are converted.
    const std::int32_t line = LineNo();
    const QList<QByteArrayView> tokens = NextTokens(count, "целых");
    std::vector<std::int32_t> values(std::size_t(tokens.size()));
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!ParseTokenInt(tokens[i], values[std::size_t(i)]))
            Fail(QStringLiteral("\"%1\" не целое число").arg(Shown(tokens[i])), line);
    }
    return values;
}

std::vector<double> TDatReader::ReadReals(std::int32_t count)
{
    const std::int32_t line = LineNo();
    const QList<QByteArrayView> tokens = NextTokens(count, "вещественных");
    std::vector<double> values(std::size_t(tokens.size()));
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!ParseTokenReal(tokens[i], values[std::size_t(i)]))
            Fail(QStringLiteral("\"%1\" не число").arg(Shown(tokens[i])), line);
    }
    return values;
}

void TDatReader::ReadRow(std::span<std::int32_t> ints, std::span<double> reals)
{
    const std::int32_t line = LineNo();
    // One line holds the integers first and the reals after them. If a token is bad, the values
    // before it have already been written to the caller's spans.
    const QList<QByteArrayView> tokens = NextTokens(std::int32_t(ints.size() + reals.size()), "в строке");
    for (std::size_t i = 0; i < ints.size(); ++i) {
        if (!ParseTokenInt(tokens[qsizetype(i)], ints[i]))
            Fail(QStringLiteral("\"%1\" не целое число").arg(Shown(tokens[qsizetype(i)])), line);
    }
    for (std::size_t i = 0; i < reals.size(); ++i) {
        const QByteArrayView token = tokens[qsizetype(ints.size() + i)];
        if (!ParseTokenReal(token, reals[i]))
            Fail(QStringLiteral("\"%1\" не число").arg(Shown(token)), line);
    }
}

std::int32_t TDatReader::ReadInt()
{
    return ReadInts(1).front();
}

double TDatReader::ReadReal()
{
    return ReadReals(1).front();
}

std::int32_t TDatReader::ReadCount(const char *what, std::int32_t linesPerItem)
{
    const std::int32_t line = LineNo();
    const std::int32_t count = ReadInt();
    if (count < 0)
        Fail(QStringLiteral("%1 не может быть отрицательным (%2)").arg(QString::fromUtf8(what)).arg(count), line);
    // The count's own line is already used up, so only the lines after it are compared: 3 items of
    // 2 lines need 6. The product is taken in 64 bits because a huge count would overflow 32.
    // Checking here stops callers from reserving memory for rows that cannot exist.
    if (std::int64_t(count) * linesPerItem > Remaining())
        Fail(QStringLiteral("%1 = %2, но в файле осталось строк: %3")
                 .arg(QString::fromUtf8(what))
                 .arg(count)
                 .arg(Remaining()),
             line);
    return count;
}

TArrayOfInterpolationRec ReadSegments(TDatReader &reader, std::int32_t count)
{
    TArrayOfInterpolationRec segments;
    // Count must not be negative, since the cast would turn it into a huge size.
    segments.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t line = reader.LineNo();
        const std::vector<double> v = reader.ReadReals(4);
        const TInterpolationRec s{v[0], v[1], v[2], v[3]};
        // Written as a negation, so anything but a strictly rising segment fails, one of zero
        // length included.
        if (!(s.X1 < s.X2))
            reader.Fail(QStringLiteral("начало отрезка (%1) должно быть меньше его конца (%2)").arg(s.X1).arg(s.X2),
                        line);
        // Segments must come in ascending order. After 0 to 10, a segment from 10 or from 12 is
        // accepted, while one from 8 fails as an overlap; gaps are allowed.
        if (!segments.empty() && s.X1 < segments.back().X2)
            reader.Fail(QStringLiteral("отрезок начинается (%1) раньше конца предыдущего (%2)")
                            .arg(s.X1)
                            .arg(segments.back().X2),
                        line);
        segments.push_back(s);
    }
    return segments;
}
