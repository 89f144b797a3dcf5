#include "platform/text/kilometre.h"

#include "platform/base/exceptions.h"
#include "platform/text/format.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace {

// FormatKilometre's text built straight from the digits, for the values that
// take no exponent: a tree folder writes one per bridge. The same digits as
// FloatToStrFixed(value, 3, 10): 10 significant digits, then halves away
// from zero at the metres.
QString ShortKilometre(double value)
{
    char digits[16];
    int count = 0;
    int exponent = 0;
    if (value != 0) {
        char buf[40];
        const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 9);
        const char *p = buf;
        for (; p != res.ptr && *p != 'e'; ++p)
            if (*p != '.')
                digits[count++] = *p;
        int exp10 = 0;
        std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp10);
        exponent = exp10 + 1;
    }
    const auto strip = [&] {
        while (count > 0 && digits[count - 1] == '0')
            --count;
        if (count == 0)
            exponent = 0;
    };
    strip();
    if (const int keep = exponent + 3; keep < count) {
        if (keep < 0) {
            count = 0;
            exponent = 0;
        } else {
            const bool up = digits[keep] >= '5';
            count = keep;
            if (up) {
                while (count > 0 && digits[count - 1] == '9')
                    --count;
                if (count == 0) {
                    digits[count++] = '1';
                    ++exponent;
                } else {
                    ++digits[count - 1];
                }
            }
            strip();
        }
    }
    const auto digit = [&](int pos) {
        return char16_t(pos >= 0 && pos < count ? digits[pos] : '0');
    };
    char16_t out[24];
    int n = 0;
    if (std::signbit(value) && count > 0)
        out[n++] = u'-';
    if (exponent <= 0)
        out[n++] = u'0';
    for (int i = 0; i < exponent; ++i)
        out[n++] = digit(i);
    out[n++] = u'+';
    for (int k = 0; k < 3; ++k)
        out[n++] = digit(exponent + k);
    return QString(reinterpret_cast<const QChar *>(out), n);
}

} // namespace

QString FormatKilometre(double value)
{
    // A separator that may stand before it (a minus, a digit) would be replaced in its place.
    if (const QChar sep = DecimalSeparator();
        std::isfinite(value) && std::fabs(value) < 1e9 && sep != u'-' && !sep.isDigit())
        return ShortKilometre(value);
    QString text = FloatToStrFixed(value, 3, 10);
    if (text.contains(u'E')) {
        // Too many digits for the precision: keep the kilometre form instead of an exponent.
        text = QLocale::c().toString(value, 'f', 3);
        text.replace(u'.', DecimalSeparator());
    }
    const qsizetype sep = text.indexOf(DecimalSeparator());
    if (sep >= 0)
        text[sep] = u'+';
    return text;
}

bool TryParseKilometreText(const QString &text, double &value)
{
    qsizetype sep = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= '0' && c <= '9')
            continue;
        if (sep < 0 && (c == '+' || c == ',' || c == '.')) {
            sep = i;
            continue;
        }
        return false;
    }
    QString number = text;
    if (sep >= 0) {
        QString tail = text.mid(sep + 1);
        if (text[sep] == u'+') {
            // Metres: padded on the left. A fourth digit is a typing error, not something to cut.
            if (tail.size() > 3)
                return false;
            tail = tail.rightJustified(3, u'0');
        } else {
            // A decimal fraction of a kilometre: padded on the right, cut after the metres.
            tail = (tail + QStringLiteral("000")).left(3);
        }
        number = text.left(sep) + u'.' + tail;
    }
    return TryStrToFloat(number, value);
}

double ParseKilometreText(const QString &text)
{
    double value = 0;
    if (!TryParseKilometreText(text, value))
        throw EConvertError(KilometreErrorText(text));
    return value;
}

QString KilometreErrorText(const QString &text)
{
    return u'"' + text + QStringLiteral("\" - неправильное значения километра.\rПример правильного значения: 234+56.");
}
