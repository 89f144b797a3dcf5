/*
 * Turns numbers into text by a grid's number mask and draws the small pictures of the protocol
 * states. The mask is read by two functions that have to agree: one builds the text a grid field
 * displays, the other rewrites the mask for a spreadsheet. The field class sends only non-null
 * display text through the mask, so an editor gets the plain number. The functions keep no state
 * of their own, but the separators come from the global format settings at each call.
 */
#include "loadcalc/repair/plan_columns.h"

#include "platform/text/format.h"

#include <QPainter>

#include <cmath>

// The absolute value is rounded first, then trimmed, padded and grouped as text. 1234.5 with
// "#,##0.#0" gives the digits 1234 and 50, shown as 1234 grouped after the 1, then the decimal
// separator and 50.
QString FormatFloatMask(double value, const QString &mask)
{
    const int point = mask.indexOf(u'.');
    const QString whole = point < 0 ? mask : mask.left(point);
    const QString fraction = point < 0 ? QString() : mask.mid(point + 1);
    int decimals = 0;
    int requiredDecimals = 0;
    for (const QChar c : fraction) {
        if (c != u'0' && c != u'#')
            break;
        ++decimals;
        // Keeps the position of the last '0', so ".#0" requires two decimals and ".0#" one.
        if (c == u'0')
            requiredDecimals = decimals;
    }
    const int requiredDigits = int(whole.count(u'0'));
    const bool grouped = whole.contains(u',');

    const QString fixed = FloatToStrFixed(std::fabs(value), decimals);
    const int separator = fixed.indexOf(DecimalSeparator());
    QString digits = separator < 0 ? fixed : fixed.left(separator);
    QString decimalsText = separator < 0 ? QString() : fixed.mid(separator + 1);
    while (decimalsText.size() > requiredDecimals && decimalsText.endsWith(u'0'))
        decimalsText.chop(1);
    if (digits == u"0" && requiredDigits == 0)
        digits.clear();
    while (digits.size() < requiredDigits)
        digits.prepend(u'0');
    // Working from the right keeps the remaining positions valid: 1234567 gets separators at 4,
    // then at 1.
    if (grouped)
        for (int at = int(digits.size()) - 3; at > 0; at -= 3)
            digits.insert(at, FormatSettings().ThousandSeparator);
    QString text = digits;
    if (!decimalsText.isEmpty())
        text += DecimalSeparator() + decimalsText;
    // The sign depends on the rounded text: -0.001 with "0.#0" shows 0.00 without a minus.
    const bool significant = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c > u'0' && c <= u'9'; });
    if (value < 0 && significant)
        text.prepend(u'-');
    return text;
}

QString SheetNumberFormat(const QString &mask)
{
    const qsizetype point = mask.indexOf(u'.');
    if (point < 0)
        return mask;
    // The mask shows every decimal up to its last '0'; the sheet's '0' is that, its '#' one shown when it counts.
    QString fraction = mask.mid(point + 1);
    // Without a '0' this is -1, and the loop changes nothing.
    const qsizetype required = fraction.lastIndexOf(u'0');
    for (qsizetype i = 0; i <= required; ++i)
        if (fraction[i] == u'#')
            fraction[i] = u'0';
    return mask.left(point + 1) + fraction;
}

QString TMaskFloatField::GetText(bool displayText) const
{
    if (!displayText || IsNull())
        return TFloatField::GetText(displayText);
    return FormatFloatMask(AsFloat(), m_mask);
}

// Not evaluated, no wear data, priority computed, repair required, no repair required.
QPixmap PlanStatePicture(int index)
{
    static const QColor colours[] = {QColor(150, 150, 150), QColor(90, 120, 200), QColor(235, 185, 20),
                                     QColor(210, 40, 40), QColor(40, 165, 60)};
    QPixmap pixmap(PlanStateImageSize, PlanStateImageSize);
    pixmap.fill(Qt::transparent);
    // An unknown state gives a fully transparent picture of the usual size.
    if (index < 0 || index >= int(std::size(colours)))
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colours[index]);
    painter.drawRoundedRect(QRectF(2.5, 2.5, 13, 13), 3, 3);
    return pixmap;
}
