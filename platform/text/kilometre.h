#pragma once

// Kilometre texts: a position on a road in kilometres, metres as thousandths,
// shown as whole kilometres, "+" and exactly three digits of metres (234+056).

#include <QString>

// 234.056 -> "234+056", 0.5 -> "0+500", 12 -> "12+000", -1.25 -> "-1+250".
// Fixed 3 decimals at 10 significant digits, the first decimal separator made "+";
// a value with more than 10 digits of kilometres is still shown in this form.
QString FormatKilometre(double value);

// Parses kilometre input: digits with at most one separator; "+" is followed by
// metres (padded on the left: "234+56" is 234.056), "," or "." by a decimal
// fraction of a kilometre ("234,5" is 234.500, cut after three decimals).
// More than three digits of metres after "+" ("234+1234") is refused.
// The empty text is not handled here (callers store NULL) and is refused.
// Raises EConvertError (an Exception) with KilometreErrorText(text) on bad input.
double ParseKilometreText(const QString &text);
bool TryParseKilometreText(const QString &text, double &value);

// "\"<text>\" - неправильное значения километра.\rПример правильного значения: 234+56."
QString KilometreErrorText(const QString &text);
