#include "platform/text/kilometre.h"

#include "platform/base/exceptions.h"
#include "platform/text/format.h"

#include <QLocale>

QString FormatKilometre(double value)
{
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
