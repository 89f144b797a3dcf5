#pragma once

// Number, date and format routines (Format, FloatToStr, StrToFloat, EncodeTime,
// ...), each with the exact rules stated at it, since stored values and shown
// texts depend on them. The decimal separator comes from FormatSettings()
// (Russian "," by default), never from the process locale, so results are the
// same under any LANG/LC_ALL.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <initializer_list>

struct TFormatSettings
{
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = QChar(0x00A0); // no-break space, as the Russian locale gives
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
};

// Program-wide settings; tests may change them and must put them back.
TFormatSettings &FormatSettings();
inline QChar DecimalSeparator()
{
    return FormatSettings().DecimalSeparator;
}

// Format(fmt, {args}) with the run-time library's directives:
//   "%" [index ":"] ["-"] [width] ["." precision] type, type one of d u e f g n m p s x, and "%%".
// width and precision may be "*" (taken from the next argument). Integer
// arguments are qint32/qint64/uint/bool-free QVariants, floats are double,
// strings QString or QChar, %p a void*. The index counts from 0 and later
// directives go on from it ("%1:s %0:s"). %d with a precision pads with zeros
// ("%2.2d" of 5 is "05"); %u and %x show a negative argument as its 32-bit (or
// 64-bit for qint64) two's complement, %x in upper case.
// %f/%n/%m default to 2 decimals and round the binary value (18 digits, as the
// library does: "%.2f" of 2.675 is "2,67"); %n and %m group thousands with
// ThousandSeparator, %m shows no currency sign. %g defaults to 15 significant
// digits (the form of FloatToStr), %e to 15 digits of mantissa in "d.ddd...E+ddd"
// form. A directive whose argument is missing or of the wrong kind, or an unknown
// directive, raises EConvertError "Format '<fmt>' invalid or incompatible with argument".
QString Format(const QString &fmt, std::initializer_list<QVariant> args);
QString Format(const QString &fmt, const QVariantList &args);

// General float text: up to 15 significant digits, shortest form, the decimal
// separator of FormatSettings(); exponent form ("1,5E-5", "1E15") below 1e-4 and
// from 1e15. NaN and infinities read "NAN", "INF", "-INF".
QString FloatToStr(double value);
// The same with a separator of the caller's choice ("." for texts read by other programs).
QString FloatToStr(double value, QChar decimalSeparator);
// Fixed notation with `digits` decimals (run-time ffFixed with 15-digit precision:
// the value is rounded to `precision` significant digits first, so 2.675 gives
// "2,68"; halves round away from zero). No thousands separator. An integer part
// longer than the precision gives the FloatToStr form instead.
QString FloatToStrFixed(double value, int digits);
QString FloatToStrFixed(double value, int digits, int precision);

// Accepts "," and "." as decimal separator, optional sign, optional exponent,
// surrounding blanks. Raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(const QString &text);
bool TryStrToFloat(const QString &text, double &value);
// Decimal integer (leading blanks, optional sign, nothing after the digits; "$1F" hexadecimal as the
// run-time library allows, up to "$FFFFFFFF" which is -1). Out of the 32-bit range
// fails. Raises EConvertError "'<text>' is not a valid integer value".
// The Try forms leave `value` alone when the text does not convert.
qint32 StrToInt(const QString &text);
bool TryStrToInt(const QString &text, qint32 &value);

// Date-time values as the program stores them: days since 1899-12-30 with the
// time of day as the fraction (the registry keeps them as 8-byte doubles).
using TDateTime = double;

// Raise EConvertError "Invalid argument to time encode" / "... date encode" when an
// argument is out of range (hour 0..23, year 1..9999, a day the month has).
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDate(int year, int month, int day);
// The whole value is rounded to the millisecond first, so a time a hair before
// midnight is 00:00:00.000 of the next day for both. Before 30.12.1899 the
// fraction still counts forward from midnight (-1.25 is 29.12.1899 06:00).
// A value outside the years 1..9999 decodes to zeros.
void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec);
void DecodeDate(TDateTime value, int &year, int &month, int &day);

// Local wall-clock time: only date() and time() are used, no time zone arithmetic.
// An invalid QDateTime gives 0; a value outside the years 1..9999 an invalid QDateTime.
TDateTime QDateTimeToDateTime(const QDateTime &value);
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime Now();
TDateTime Date(); // today, no time part

// ShortDateFormat ("dd.MM.yyyy") and "dd.MM.yyyy hh:mm:ss"; the time is left out
// when it is 00:00:00. Empty for a value outside the years 1..9999.
QString DateToStr(TDateTime value);
QString DateTimeToStr(TDateTime value);
