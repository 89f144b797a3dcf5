#pragma once

// Number, date and format routines with the semantics of the original program's
// run-time library (Format, FloatToStr, StrToFloat, EncodeTime, ...). The decimal
// separator comes from FormatSettings() (Russian "," by default), never from the
// process locale, so results are the same under any LANG/LC_ALL.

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
inline QChar DecimalSeparator() { return FormatSettings().DecimalSeparator; }

// Format(fmt, {args}) with the run-time library's directives:
//   "%" [index ":"] ["-"] [width] ["." precision] type, type one of d u e f g n m p s x, and "%%".
// width and precision may be "*" (taken from the next argument). Integer
// arguments are qint32/qint64/uint/bool-free QVariants, floats are double,
// strings QString. %d with a precision pads with zeros ("%2.2d" of 5 is "05").
// %f/%n/%m default to 2 decimals, %g to 15 significant digits, %e to 15 digits
// of mantissa in "d.ddd...E+ddd" form. A directive whose argument is missing or
// of the wrong kind raises EConvertError "Format '<fmt>' invalid or incompatible with argument".
QString Format(const QString &fmt, std::initializer_list<QVariant> args);
QString Format(const QString &fmt, const QVariantList &args);

// General float text: up to 15 significant digits, shortest form, the decimal
// separator of FormatSettings(); exponent form "1,5E-5" below 1e-5 and from 1e15.
QString FloatToStr(double value);
// Fixed notation with `digits` decimals (run-time ffFixed with 15-digit precision).
QString FloatToStrFixed(double value, int digits);

// Accepts "," and "." as decimal separator, optional sign, optional exponent,
// surrounding blanks. Raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(const QString &text);
bool TryStrToFloat(const QString &text, double &value);
// Decimal integer (optional sign, surrounding blanks; "$1F" hexadecimal as the
// run-time library allows). Raises EConvertError "'<text>' is not a valid integer value".
qint32 StrToInt(const QString &text);
bool TryStrToInt(const QString &text, qint32 &value);

// Date-time values as the original stores them: days since 1899-12-30 with the
// time of day as the fraction (the registry keeps them as 8-byte doubles).
using TDateTime = double;

// Raises EConvertError when an argument is out of range (hour 0..23 etc.).
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDate(int year, int month, int day);
// Time of day of `value`, rounded to the millisecond.
void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec);
void DecodeDate(TDateTime value, int &year, int &month, int &day);

TDateTime QDateTimeToDateTime(const QDateTime &value);
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime Now();
TDateTime Date(); // today, no time part

// "dd.MM.yyyy" and "dd.MM.yyyy hh:mm:ss".
QString DateToStr(TDateTime value);
QString DateTimeToStr(TDateTime value);
