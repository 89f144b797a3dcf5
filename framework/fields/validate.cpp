/*
 * Implements a set of Windows-1251 codes as 256 bits, its conversion to and from readable text,
 * and the search for a character outside it. Unicode characters are first mapped to a code by
 * Cp1251Byte, and the bit operations then work on that code. Going through text keeps only the
 * codes above 32.
 */
#include "framework/fields/validate.h"

#include "platform/text/cp1251.h"

bool CharSetBytes::Contains(QChar c) const
{
    return Contains(Cp1251Byte(c));
}

void CharSetBytes::Include(int code)
{
    // Code 65 sets bit 1 of byte 8, as 65 = 8 * 8 + 1. Codes outside 0..255 are ignored, which
    // keeps the index within the 32 bytes.
    if (code >= 0 && code < 256)
        Bytes[code >> 3] |= quint8(1u << (code & 7));
}

void CharSetBytes::Exclude(int code)
{
    if (code >= 0 && code < 256)
        Bytes[code >> 3] &= quint8(~(1u << (code & 7)));
}

bool CharSetBytes::IsEmpty() const
{
    for (quint8 b : Bytes) {
        if (b)
            return false;
    }
    return true;
}

QByteArray CharSetBytes::ToByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(Bytes.data()), qsizetype(Bytes.size()));
}

CharSetBytes CharSetBytes::FromByteArray(const QByteArray &bytes)
{
    CharSetBytes set;
    for (qsizetype i = 0; i < bytes.size() && i < qsizetype(set.Bytes.size()); ++i)
        set.Bytes[std::size_t(i)] = quint8(bytes[i]);
    return set;
}

QString CharSetToText(const CharSetBytes &set, bool showSpecials)
{
    if (showSpecials && set.IsEmpty())
        return QStringLiteral("ВСЕ СИМВОЛЫ");
    QString text;
    for (int code = 0; code < 256; ++code) {
        if (!set.Contains(code))
            continue;
        if (code > 32) {
            text += Cp1251Char(uchar(code));
        } else if (showSpecials) {
            if (code == '\t')
                text += QStringLiteral("<Tab>");
            else if (code == '\r')
                text += QStringLiteral("<Enter>");
            else if (code == ' ')
                text += QStringLiteral("<Пробел>");
        }
    }
    return text;
}

CharSetBytes TextToCharSet(const QString &text)
{
    CharSetBytes set;
    for (QChar c : text) {
        const int code = Cp1251Byte(c);
        // The text "A b" yields the codes 65 and 98. A set holding Tab or the blank therefore
        // loses them when it is shown as text and read back.
        if (code > 32)
            set.Include(code);
    }
    return set;
}

int FindInvalidChar(const QString &text, const CharSetBytes &set)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // With a set of digits, "12a" returns 3.
        if (!set.Contains(text[i]))
            return int(i + 1);
    }
    return 0;
}
