/*
 * Formats and parses numbers, dates and printf-like templates by fixed rules that do not follow
 * the system locale. A floating-point value is first turned into a string of decimal digits with
 * an exponent, then rounded and laid out as general, fixed or exponent text. TFormatter walks a
 * template, takes arguments in turn and uses those same layouts. Dates are day counts in a double,
 * split into whole days and milliseconds before decoding. Separators and the short date format
 * come from one shared settings object, so changing it affects later calls everywhere.
 */
#include "platform/text/format.h"

#include "platform/base/exceptions.h"

#include <QLocale>
#include <QMetaType>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// Digits the library keeps for %f, %n and %m: the stored binary value shows through.
constexpr int kFormatPrecision = 18;
constexpr int kMaxPrecision = 18;

// A finite number as significant decimal digits: value = 0.digits * 10^exponent.
struct TDecimal
{
    bool negative = false;
    QByteArray digits; // no trailing zeros; empty for zero
    // Where the decimal point stands relative to the digits: 1234.5 is "12345" with 4, and 0.005
    // is "5" with -2.
    int exponent = 0;
};

void StripTrailingZeros(TDecimal &d)
{
    qsizetype n = d.digits.size();
    while (n > 0 && d.digits[n - 1] == '0')
        --n;
    d.digits.truncate(n);
    // Zero gets one form whatever its exponent was. The sign is kept, so the layouts must test for
    // empty digits before they write a minus.
    if (d.digits.isEmpty())
        d.exponent = 0;
}

// Correctly rounded to `precision` significant digits.
TDecimal ToDecimal(double value, int precision)
{
    TDecimal d;
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    char buf[64];
    // `precision` must be at least 1, since one digit stands before the point and precision - 1
    // follow it. With at most 18 digits the text fits the buffer easily.
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
    const char *p = buf;
    for (; p != res.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits.append(*p);
    }
    int exp10 = 0;
    // std::from_chars accepts a minus but not a plus, so the "+" of "1.2345e+03" is skipped.
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp10);
    // Scientific notation has one digit before the point and TDecimal has none, so 1.2345e+03
    // becomes exponent 4.
    d.exponent = exp10 + 1;
    StripTrailingZeros(d);
    return d;
}

// Keeps `count` significant digits, halves away from zero, as the library rounds its digit buffer.
void RoundDigits(TDecimal &d, qsizetype count)
{
    if (count >= d.digits.size())
        return;
    // The first digit lies more than one place below the last one kept: 0.004 to one decimal gives
    // a count of -1 and becomes zero. A count of 0 must go on, because 0.05 to one decimal still
    // rounds up to 0.1.
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[count] >= '5';
    d.digits.truncate(count);
    if (up) {
        // A carry turns trailing nines into zeros, which are simply dropped. When nothing is left
        // the number grows by one place: 9.996 to two decimals keeps "999", then becomes "1" with
        // exponent 2, shown as 10.00.
        while (!d.digits.isEmpty() && d.digits.back() == '9')
            d.digits.chop(1);
        if (d.digits.isEmpty()) {
            d.digits = "1";
            ++d.exponent;
        } else {
            ++d.digits.back();
        }
    }
    StripTrailingZeros(d);
}

QString NonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString ExponentDigits(int exponent, int minDigits)
{
    return QString::number(std::abs(exponent)).rightJustified(minDigits, u'0');
}

QChar Digit(const TDecimal &d, qsizetype pos)
{
    // Positions outside the digits read as 0. The layouts rely on this for stripped trailing zeros
    // and for the zeros between the point and the first digit.
    return (pos >= 0 && pos < d.digits.size()) ? QChar(QLatin1Char(d.digits[pos])) : QChar(u'0');
}

// Shortest text: fixed unless the exponent is beyond the precision or the value is below 1e-4.
QString GeneralText(const TDecimal &d, int precision, int minExponentDigits, QChar sep = DecimalSeparator())
{
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    QString s;
    if (d.negative)
        s += u'-';
    // With precision 15, 1e14 has exponent 15 and stays fixed, while 1e15 becomes "1E15". At the
    // small end 0.0001 has exponent -3 and stays fixed; 0.00001 becomes "1E-5".
    if (d.exponent > precision || d.exponent < -3) {
        s += Digit(d, 0);
        if (d.digits.size() > 1) {
            s += sep;
            s += QLatin1String(d.digits.mid(1));
        }
        s += u'E';
        if (d.exponent - 1 < 0)
            s += u'-';
        s += ExponentDigits(d.exponent - 1, minExponentDigits);
        return s;
    }
    if (d.exponent <= 0) {
        s += u'0';
        s += sep;
        // Zeros between the point and the first digit: 0.0012 is "12" with exponent -2, so two are
        // added.
        s += QString(-d.exponent, u'0');
        s += QLatin1String(d.digits);
        return s;
    }
    for (int i = 0; i < d.exponent; ++i)
        s += Digit(d, i);
    if (d.digits.size() > d.exponent) {
        s += sep;
        s += QLatin1String(d.digits.mid(d.exponent));
    }
    return s;
}

QString GeneralFloat(double value, int precision, int minExponentDigits, QChar sep = DecimalSeparator())
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    return GeneralText(ToDecimal(value, precision), precision, minExponentDigits, sep);
}

// Fixed notation; the library falls back to the general form when the integer
// part has more digits than the precision.
QString FixedFloat(double value, int precision, int decimals, bool thousands)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    TDecimal d = ToDecimal(value, precision);
    // More integer digits than the precision holds would have to be filled with made-up zeros.
    if (d.exponent > precision)
        return GeneralText(d, precision, 0);
    // The count covers integer digits plus decimals: 1234.567 to two decimals keeps 4 + 2 digits,
    // "123457".
    RoundDigits(d, d.exponent + decimals);
    QString s;
    // Tested after rounding, so -0.004 to two decimals gives "0.00" without a minus.
    if (d.negative && !d.digits.isEmpty())
        s += u'-';
    if (d.exponent <= 0) {
        s += u'0';
    } else {
        const QChar thousandSep = FormatSettings().ThousandSeparator;
        for (int i = 0; i < d.exponent; ++i) {
            // A separator goes before a digit when the number of integer digits still to come,
            // this one included, is a multiple of three. For 1234567 that happens at i = 1 and i =
            // 4.
            if (thousands && i > 0 && (d.exponent - i) % 3 == 0)
                s += thousandSep;
            s += Digit(d, i);
        }
    }
    if (decimals > 0) {
        s += DecimalSeparator();
        // The index may start below zero: 0.05 has exponent -1, so the first decimal reads
        // position -1 as 0 and the second reads the 5.
        for (int k = 0; k < decimals; ++k)
            s += Digit(d, qsizetype(d.exponent) + k);
    }
    return s;
}

// "d.ddd...E+ddd" with exactly `precision` mantissa digits.
QString ExponentFloat(double value, int precision)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    const TDecimal d = ToDecimal(value, precision);
    QString s;
    if (d.negative && !d.digits.isEmpty())
        s += u'-';
    s += Digit(d, 0);
    if (precision > 1) {
        s += DecimalSeparator();
        for (int i = 1; i < precision; ++i)
            s += Digit(d, i);
    }
    // Zero is stored with exponent 0, which would otherwise be shown as -1.
    const int exponent = d.digits.isEmpty() ? 0 : d.exponent - 1;
    s += u'E';
    s += exponent < 0 ? u'-' : u'+';
    s += ExponentDigits(exponent, 3);
    return s;
}

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

[[noreturn]] void FormatError(const QString &fmt)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
}

struct TIntArg
{
    bool negative = false;
    // Kept apart from the sign so that the whole signed and unsigned 64-bit ranges fit.
    quint64 magnitude = 0;
    bool wide = false; // 64-bit argument; narrower ones behave as 32-bit

    // Two's complement bits, as %u and %x show a negative argument.
    quint64 Bits() const
    {
        // For a 32-bit -1 the negation sets all 64 bits and the cast keeps the low 32, so %x shows
        // FFFFFFFF.
        const quint64 bits = negative ? quint64(0) - magnitude : magnitude;
        return wide ? bits : quint64(quint32(bits));
    }
};

std::optional<TIntArg> IntArg(const QVariant &v)
{
    TIntArg a;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        const qint64 x = v.toLongLong();
        a.negative = x < 0;
        // Negating as unsigned avoids the overflow that the smallest 64-bit value would cause,
        // since its magnitude does not fit a qint64.
        a.magnitude = a.negative ? quint64(0) - quint64(x) : quint64(x);
        break;
    }
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        a.magnitude = v.toULongLong();
        break;
    default:
        return std::nullopt;
    }
    // Measured rather than taken from the type id, because long has 4 or 8 bytes depending on the
    // platform.
    a.wide = v.metaType().sizeOf() > 4;
    return a;
}

std::optional<double> FloatArg(const QVariant &v)
{
    const int id = v.metaType().id();
    // Integers are not converted: %f with an int argument raises the format error.
    if (id == QMetaType::Double || id == QMetaType::Float)
        return v.toDouble();
    return std::nullopt;
}

std::optional<QString> StringArg(const QVariant &v)
{
    const int id = v.metaType().id();
    if (id == QMetaType::QString)
        return v.toString();
    if (id == QMetaType::QChar)
        return QString(v.toChar());
    return std::nullopt;
}

QString MinDigits(QString digits, int precision)
{
    // For integers the precision is a minimum number of digits: 42 with precision 5 becomes
    // "00042", and longer numbers are not cut.
    return precision > digits.size() ? digits.rightJustified(precision, u'0') : digits;
}

// Reads the template once from left to right. It keeps references to the template and the
// arguments, so both must outlive it, and m_pos is not reset, so one object serves one Run().
class TFormatter
{
public:
    TFormatter(const QString &fmt, const QVariantList &args)
        : m_fmt(fmt)
        , m_args(args)
    {}

    QString Run()
    {
        QString out;
        out.reserve(m_fmt.size() + 16);
        while (m_pos < m_fmt.size()) {
            const QChar c = m_fmt[m_pos++];
            if (c != u'%') {
                out += c;
                continue;
            }
            if (Peek() == u'%') {
                ++m_pos;
                out += u'%';
                continue;
            }
            out += Directive();
        }
        return out;
    }

private:
    // Past the end this gives a null character, which matches none of the characters tested for,
    // so callers need no bounds check of their own.
    QChar Peek() const { return m_pos < m_fmt.size() ? m_fmt[m_pos] : QChar(); }

    const QVariant &NextArg()
    {
        // The index can come from the template, and through "*" even be negative, so both ends are
        // checked.
        if (m_argIndex < 0 || m_argIndex >= m_args.size())
            FormatError(m_fmt);
        return m_args[m_argIndex++];
    }

    // A number, "*" (the next argument) or nothing.
    std::optional<int> NumberOrStar()
    {
        if (Peek() == u'*') {
            ++m_pos;
            const auto a = IntArg(NextArg());
            // The limit makes the negation below fit an int; it refuses -2147483648.
            if (!a || a->magnitude > 0x7FFFFFFF)
                FormatError(m_fmt);
            return a->negative ? -int(a->magnitude) : int(a->magnitude);
        }
        if (!IsAsciiDigit(Peek()))
            return std::nullopt;
        qint64 n = 0;
        while (IsAsciiDigit(Peek())) {
            n = n * 10 + (Peek().unicode() - '0');
            // Checked after every digit, so a long run of digits cannot overflow n.
            if (n > 0xFFFFFF)
                FormatError(m_fmt);
            ++m_pos;
        }
        return int(n);
    }

    QString Directive()
    {
        // A leading number is an argument index if ":" follows and the width otherwise: "%1:8d"
        // takes argument 1 with width 8, "%8d" is just a width. An index also moves the sequence,
        // so a plain directive after it takes argument 2.
        std::optional<int> first = NumberOrStar();
        if (first && Peek() == u':') {
            ++m_pos;
            m_argIndex = *first;
            first.reset();
        }
        bool left = false;
        if (!first) {
            if (Peek() == u'-') {
                left = true;
                ++m_pos;
            }
            first = NumberOrStar();
        }
        int width = first.value_or(0);
        // A negative width can come from "*" and means left-justified, as a "-" flag does.
        if (width < 0) {
            left = true;
            width = -width;
        }
        int precision = -1;
        if (Peek() == u'.') {
            ++m_pos;
            // A point with no number means precision 0, and a negative "*" is raised to 0. The
            // value -1 is left to mean that no precision was given, for which Convert() picks a
            // default.
            precision = std::max(NumberOrStar().value_or(0), 0);
        }
        if (m_pos >= m_fmt.size())
            FormatError(m_fmt);
        const char16_t type = m_fmt[m_pos++].toLower().unicode();
        const QString text = Convert(type, precision);
        // The width is a minimum; longer text is kept whole.
        if (text.size() >= width)
            return text;
        return left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
    }

    QString Convert(char16_t type, int precision)
    {
        switch (type) {
        case u'd':
        case u'u':
        case u'x': {
            const auto a = IntArg(NextArg());
            if (!a)
                FormatError(m_fmt);
            if (type == u'x')
                return MinDigits(QString::number(a->Bits(), 16).toUpper(), precision);
            if (type == u'u')
                return MinDigits(QString::number(a->Bits()), precision);
            const QString digits = MinDigits(QString::number(a->magnitude), precision);
            // The sign is added after the zeros, so -42 with precision 5 is "-00042".
            return a->negative ? u'-' + digits : digits;
        }
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm': {
            const auto x = FloatArg(NextArg());
            if (!x)
                FormatError(m_fmt);
            if (type == u'e')
                return ExponentFloat(*x, std::clamp(precision < 0 ? 15 : precision, 1, kMaxPrecision));
            if (type == u'g')
                return GeneralFloat(*x, std::clamp(precision < 0 ? 15 : precision, 1, kMaxPrecision), 0);
            // %n and %m give the same text: thousands separators and two decimals by default. %f
            // differs by leaving the separators out.
            return FixedFloat(*x, kFormatPrecision, precision < 0 ? 2 : precision, type != u'f');
        }
        case u'p': {
            const QVariant &v = NextArg();
            if (v.metaType().id() != QMetaType::VoidStar)
                FormatError(m_fmt);
            const auto address = reinterpret_cast<quintptr>(v.value<void *>());
            return QString::number(address, 16).toUpper().rightJustified(int(sizeof(void *)) * 2, u'0');
        }
        case u's': {
            const auto s = StringArg(NextArg());
            if (!s)
                FormatError(m_fmt);
            // For strings the precision is a maximum length.
            return precision >= 0 ? s->left(precision) : *s;
        }
        default:
            FormatError(m_fmt);
        }
    }

    const QString &m_fmt;
    const QVariantList &m_args;
    qsizetype m_pos = 0;
    qsizetype m_argIndex = 0;
};

QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

// Accepts blanks around the number and either "," or "." as the decimal separator, whatever
// FormatSettings() holds. `value` is written only on success.
bool ParseFloat(QStringView text, double &value)
{
    const QStringView s = TrimBlanks(text);
    std::string ascii; // in the form std::from_chars reads: no '+', '.' as separator
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    // Decimal magnitude, to tell an overflow from an underflow.
    qsizetype intDigits = 0;
    qsizetype leadingFractionZeros = 0;
    bool nonZero = false;
    int mantissaDigits = 0;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i, ++mantissaDigits) {
        ascii += char(s[i].unicode());
        // Leading zeros do not count towards the magnitude: "00120" has three integer digits.
        if (s[i] != u'0' || nonZero) {
            nonZero = true;
            ++intDigits;
        }
    }
    if (i < s.size() && (s[i] == u',' || s[i] == u'.')) {
        ascii += '.';
        for (++i; i < s.size() && IsAsciiDigit(s[i]); ++i, ++mantissaDigits) {
            ascii += char(s[i].unicode());
            if (s[i] != u'0')
                nonZero = true;
            else if (!nonZero)
                ++leadingFractionZeros;
        }
    }
    // ",5" and "5," are accepted; a lone separator or "e5" is not.
    if (mantissaDigits == 0)
        return false;
    qint64 exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ascii += 'e';
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            negativeExponent = s[i] == u'-';
            if (negativeExponent)
                ascii += '-';
            ++i;
        }
        const qsizetype start = i;
        for (; i < s.size() && IsAsciiDigit(s[i]); ++i) {
            ascii += char(s[i].unicode());
            // The cap keeps a very long exponent from overflowing while leaving it far outside the
            // range of a double.
            exponent = std::min<qint64>(exponent * 10 + (s[i].unicode() - '0'), 1000000000);
        }
        if (i == start)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }
    // Text left over is refused, so grouped digits such as "1 234" or "1,234,5" fail.
    if (i != s.size())
        return false;
    double result = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    if (res.ptr != ascii.data() + ascii.size())
        return false;
    if (res.ec == std::errc::result_out_of_range) {
        // std::from_chars reports the same error at both ends of the range. "1e400" gives 400 + 1,
        // an overflow that is refused; "0.001e-400" gives -400 - 2 and is read as zero.
        const qint64 magnitude = exponent + (intDigits > 0 ? intDigits : -leadingFractionZeros);
        if (magnitude > 0)
            return false;
        result = 0; // too small to hold: zero, as the library reads it
    } else if (res.ec != std::errc()) {
        return false;
    }
    value = negative ? -result : result;
    return true;
}

bool ParseInt(QStringView text, qint32 &value)
{
    // Leading blanks only: anything after the digits, a blank too, is refused.
    QStringView s = text;
    while (!s.isEmpty() && s.front() == u' ')
        s = s.sliced(1);
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    quint64 magnitude = 0;
    if (i < s.size() && s[i] == u'$') {
        // Hexadecimal covers all 32 bits: "$FFFFFFFF" is -1.
        ++i;
        // Eight digits fill 32 bits; leading zeros count towards the limit too.
        if (i == s.size() || s.size() - i > 8)
            return false;
        for (; i < s.size(); ++i) {
            const char16_t u = s[i].unicode();
            int digit = -1;
            if (u >= '0' && u <= '9')
                digit = u - '0';
            else if (u >= 'a' && u <= 'f')
                digit = u - 'a' + 10;
            else if (u >= 'A' && u <= 'F')
                digit = u - 'A' + 10;
            if (digit < 0)
                return false;
            magnitude = magnitude * 16 + quint64(digit);
        }
        // Unsigned arithmetic wraps, so "-$1" gives the bits FFFFFFFF, which is -1.
        const quint32 bits = negative ? quint32(0) - quint32(magnitude) : quint32(magnitude);
        value = qint32(bits);
        return true;
    }
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i) {
        if (!IsAsciiDigit(s[i]))
            return false;
        magnitude = magnitude * 10 + (s[i].unicode() - '0');
        // Stops a long number before the 64-bit magnitude can overflow. The bound here is that of
        // negative numbers; the test after the loop applies the one for the actual sign.
        if (magnitude > 0x80000000ULL)
            return false;
    }
    if (magnitude > (negative ? 0x80000000ULL : 0x7FFFFFFFULL))
        return false;
    // Negated in 64 bits, because 2147483648 itself does not fit a qint32.
    value = negative ? qint32(-qint64(magnitude)) : qint32(magnitude);
    return true;
}

constexpr qint64 kMsecsPerDay = 86400000;

// The whole value rounded to the millisecond: day number and time of day, as the
// library splits it (the time of day of a negative value counts forward from midnight).
bool SplitDateTime(TDateTime value, qint64 &day, qint64 &msec)
{
    // Far beyond year 9999 either way: nothing sensible to decode.
    if (!std::isfinite(value) || std::fabs(value) > 1e8)
        return false;
    // Rounding the whole value rather than the time part lets a carry reach the day: 0.9999999999
    // becomes day 1 at midnight instead of day 0 with a time of 24:00.
    const qint64 total = std::llround(value * double(kMsecsPerDay));
    // Division truncates towards zero and the time uses the absolute value, so -2.5 is day -2 at
    // 12:00.
    day = total / kMsecsPerDay;
    msec = std::llabs(total) % kMsecsPerDay;
    return true;
}

QDate BaseDate()
{
    // Day 0 of the date values; 1 January 1900 is therefore day 2.
    return QDate(1899, 12, 30);
}

QDate DateOf(TDateTime value)
{
    qint64 day = 0;
    qint64 msec = 0;
    if (!SplitDateTime(value, day, msec))
        return QDate();
    const QDate date = BaseDate().addDays(day);
    // Matches the years EncodeDate() accepts. Callers get an invalid date for anything else and
    // must test for it.
    if (date.year() < 1 || date.year() > 9999)
        return QDate();
    return date;
}

} // namespace

TFormatSettings &FormatSettings()
{
    // Created on first use and handed out by reference, so what a caller changes stays in force
    // for the whole process.
    static TFormatSettings settings;
    return settings;
}

QString Format(const QString &fmt, std::initializer_list<QVariant> args)
{
    return Format(fmt, QVariantList(args));
}

QString Format(const QString &fmt, const QVariantList &args)
{
    return TFormatter(fmt, args).Run();
}

QString FloatToStr(double value)
{
    return GeneralFloat(value, 15, 0);
}

QString FloatToStr(double value, QChar decimalSeparator)
{
    return GeneralFloat(value, 15, 0, decimalSeparator);
}

QString FloatToStrFixed(double value, int digits)
{
    return FloatToStrFixed(value, digits, 15);
}

QString FloatToStrFixed(double value, int digits, int precision)
{
    // Out-of-range arguments are clamped, not refused: negative `digits` gives no decimals, and
    // the precision is kept between 1 and 18.
    return FixedFloat(value, std::clamp(precision, 1, kMaxPrecision), std::max(digits, 0), false);
}

double StrToFloat(const QString &text)
{
    double value = 0;
    if (!ParseFloat(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

bool TryStrToFloat(const QString &text, double &value)
{
    return ParseFloat(text, value);
}

qint32 StrToInt(const QString &text)
{
    qint32 value = 0;
    if (!ParseInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

bool TryStrToInt(const QString &text, qint32 &value)
{
    return ParseInt(text, value);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    // Counts whole milliseconds first and divides once, so rounding happens in a single step:
    // 06:00 is 21600000 / 86400000 = 0.25.
    return double(((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec) / double(kMsecsPerDay);
}

TDateTime EncodeDate(int year, int month, int day)
{
    // The year is tested separately because QDate also accepts negative years.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return double(BaseDate().daysTo(QDate(year, month, day)));
}

void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec)
{
    qint64 day = 0;
    qint64 ms = 0;
    // A value that cannot be split reads as midnight; no error is raised.
    if (!SplitDateTime(value, day, ms))
        ms = 0;
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    const QDate date = DateOf(value);
    if (!date.isValid()) {
        // Zeros mark a value without a valid date, since no real date has month 0.
        year = month = day = 0;
        return;
    }
    year = date.year();
    month = date.month();
    day = date.day();
}

TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    const QDate date = value.date();
    if (!date.isValid())
        return 0;
    const double days = double(BaseDate().daysTo(date));
    const double time = double(value.time().msecsSinceStartOfDay()) / double(kMsecsPerDay);
    // Before the base date the time of day still counts forward: -1.25 is 29.12.1899 06:00.
    return days >= 0 ? days + time : days - time;
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    const QDate date = DateOf(value);
    if (!date.isValid())
        return QDateTime();
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    // Both halves round through SplitDateTime(), so the date and the time agree when a value
    // rounds up to the next midnight.
    DecodeTime(value, hour, minute, second, msec);
    return QDateTime(date, QTime(hour, minute, second, msec));
}

TDateTime Now()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return double(BaseDate().daysTo(QDate::currentDate()));
}

QString DateToStr(TDateTime value)
{
    const QDate date = DateOf(value);
    if (!date.isValid())
        return QString();
    // The C locale keeps any day or month names in the format independent of the system language.
    return QLocale::c().toString(date, FormatSettings().ShortDateFormat);
}

QString DateTimeToStr(TDateTime value)
{
    QString text = DateToStr(value);
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    DecodeTime(value, hour, minute, second, msec);
    // At midnight the date stands alone. Milliseconds are not looked at, so a time of 00:00:00.500
    // is left out too.
    if (text.isEmpty() || (hour == 0 && minute == 0 && second == 0))
        return text;
    return text
           + QStringLiteral(" %1:%2:%3")
                 .arg(hour, 2, 10, QLatin1Char('0'))
                 .arg(minute, 2, 10, QLatin1Char('0'))
                 .arg(second, 2, 10, QLatin1Char('0'));
}
