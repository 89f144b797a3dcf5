#pragma once

// Sets of valid characters of the input lines and the routines on them. The set
// is kept in the stored layout: 32 bytes, one bit per Windows-1251 code, so
// character c is in the set when bit (c mod 8) of byte (c div 8) is 1.

#include <QByteArray>
#include <QChar>
#include <QString>

#include <array>

struct CharSetBytes
{
    std::array<quint8, 32> Bytes{};

    bool Contains(int code) const { return code >= 0 && code < 256 && (Bytes[code >> 3] >> (code & 7)) & 1; }
    // A character without a Windows-1251 code is in no set.
    bool Contains(QChar c) const;
    void Include(int code);
    void Exclude(int code);
    bool IsEmpty() const;
    void Clear() { Bytes.fill(0); }

    // The 32 stored bytes; FromByteArray takes at most 32 and zero-fills the rest.
    QByteArray ToByteArray() const;
    static CharSetBytes FromByteArray(const QByteArray &bytes);

    bool operator==(const CharSetBytes &other) const = default;
};

// The characters of the set in code order. The empty set with showSpecials is
// "ВСЕ СИМВОЛЫ" (no restriction); with showSpecials Tab, carriage return and
// the blank are shown as "<Tab>", "<Enter>" and "<Пробел>", other codes below 33 never.
QString CharSetToText(const CharSetBytes &set, bool showSpecials);
// The set of the characters of the text; control characters and the blank are left out.
CharSetBytes TextToCharSet(const QString &text);
// 1-based position of the first character not in the set, 0 when all are in it.
// The empty set is not special here: callers test it first.
int FindInvalidChar(const QString &text, const CharSetBytes &set);
