#pragma once

// Windows-1251, the single-byte Cyrillic code page of the stored byte layouts
// (grid layouts, report files, damage and normative data files). One fixed
// table, independent of the Qt build's codecs.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Characters the code page cannot hold become '?'.
QByteArray Cp1251Encode(QStringView text);
QString Cp1251Decode(QByteArrayView bytes);

// The code page byte of `c`, or -1 when it has none.
int Cp1251Byte(QChar c);
QChar Cp1251Char(unsigned char byte);
