#pragma once

#include <QByteArrayView>

#include <cstdint>

// One whole token of a data file as a number: an optional '+', the C form whatever the locale, nothing after it.
// Reals refuse "0x", "inf" and "nan".
bool ParseTokenInt(QByteArrayView token, std::int32_t &value);
bool ParseTokenReal(QByteArrayView token, double &value);
