/*
 * Checks conversions between values and text: cp1251 bytes, Format directives, numbers, day-count
 * dates and kilometre marks such as 234+056. Where a slot has a partner ending in _data, the
 * partner fills a table and the slot runs once per row, reading the columns by name through
 * QFETCH. Expected texts use the decimal comma of the default settings; tests that need another
 * separator change the program-wide settings through a guard that puts them back. Refused input is
 * checked by the message of the EConvertError, and for the Try functions also by the output
 * variable keeping its old value.
 */
#include "platform/base/exceptions.h"
#include "platform/text/cp1251.h"
#include "platform/text/format.h"
#include "platform/text/kilometre.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// The message of the EConvertError `f` raises, or a marker when it raises none.
template<typename F>
QString ConvertErrorOf(F f)
{
    // Only EConvertError is caught. Any other exception leaves this function and fails the test,
    // so a wrong exception type can't pass for the expected message.
    try {
        f();
    } catch (const EConvertError &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Puts the program-wide settings back even when a check fails half-way.
class TSettingsGuard
{
public:
    // The copy is taken in the initializer list, before the body changes the separator. Taken
    // afterwards, it would hold the changed value and the destructor would restore nothing.
    explicit TSettingsGuard(QChar decimalSeparator)
        : m_saved(FormatSettings())
    {
        FormatSettings().DecimalSeparator = decimalSeparator;
    }
    // Writes back the whole settings object, so a change to another field made while the guard
    // lives is undone too.
    ~TSettingsGuard() { FormatSettings() = m_saved; }

private:
    TFormatSettings m_saved;
};

// "_" stands for the default thousands separator, the no-break space.
QString Grouped(const char *text)
{
    // Each underscore is replaced, so an expected text can't hold a real one. Writing it this way
    // keeps the no-break space visible in the rows, where it would look like a plain blank.
    return QString::fromUtf8(text).replace(u'_', QChar(0x00A0));
}

} // namespace

// QtTest runs the private slots as tests, in the order they are declared. A slot ending in _data
// is not a test of its own: it runs ahead of the slot with the same name, so the two names must be
// kept in step.
class TestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cp1251Alphabet();
    void cp1251ByteRoundTrip();
    void cp1251Encode_data();
    void cp1251Encode();

    void format_data();
    void format();
    void formatErrors_data();
    void formatErrors();

    void floatToStr_data();
    void floatToStr();
    void floatToStrFixed_data();
    void floatToStrFixed();
    void strToFloat_data();
    void strToFloat();
    void strToInt_data();
    void strToInt();
    void qtLocaleIgnored();

    void encodeDecodeTime_data();
    void encodeDecodeTime();
    void encodeErrors_data();
    void encodeErrors();
    void decodeDateTime_data();
    void decodeDateTime();
    void qDateTimeConversion_data();
    void qDateTimeConversion();
    void nowAndDate();

    void parseKilometre_data();
    void parseKilometre();
    void formatKilometre_data();
    void formatKilometre();
    void kilometreLikeFixedText_data();
    void kilometreLikeFixedText();
    void kilometreError();
};

void TestText::cp1251Alphabet()
{
    // А..я are one run from 0xC0; Ё, ё and № sit apart.
    for (int i = 0; i < 64; ++i) {
        // Covers U+0410 to U+044F: at i = 63 the letter is я, U+044F, and its byte is 0xFF.
        const QChar letter(char16_t(0x0410 + i));
        QCOMPARE(Cp1251Byte(letter), 0xC0 + i);
        QCOMPARE(Cp1251Char(uchar(0xC0 + i)), letter);
    }
    const QString text = QStringLiteral("Ёё№ АБВ абв яЯ");
    // A hex escape goes on for as long as hex digits follow it. Here a backslash, a blank or the
    // closing quote comes after each one; a letter such as A would be swallowed into the escape.
    const QByteArray bytes("\xA8\xB8\xB9 \xC0\xC1\xC2 \xE0\xE1\xE2 \xFF\xDF");
    QCOMPARE(Cp1251Encode(text), bytes);
    QCOMPARE(Cp1251Decode(bytes), text);
}

void TestText::cp1251ByteRoundTrip()
{
    // Every byte, the unassigned 0x98 included, comes back as it was.
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        // The view is given its length of 1 explicitly, so byte 0 counts as one byte of data and
        // not as the end of a string.
        QCOMPARE(Cp1251Encode(Cp1251Decode(QByteArrayView(&byte, 1))), QByteArray(1, byte));
        QCOMPARE(Cp1251Byte(Cp1251Char(uchar(b))), b);
    }
    // Byte 0x98 stands for no character in cp1251, so it is paired with the control character of
    // the same number. That pairing is what lets it survive the round trip.
    QCOMPARE(Cp1251Char(0x98), QChar(char16_t(0x0098)));
}

void TestText::cp1251Encode_data()
{
    // A character without a cp1251 byte is expected to become a question mark, not an error. Such
    // text can't be had back by decoding.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("Km 5+100") << QByteArray("Km 5+100");
    QTest::newRow("punctuation of the upper half") << QStringLiteral("«—€»") << QByteArray("\xAB\x97\x88\xBB");
    QTest::newRow("Ukrainian letters") << QStringLiteral("ЇїІіЄєҐґ") << QByteArray("\xAF\xBF\xB2\xB3\xAA\xBA\xA5\xB4");
    // é is U+00E9, and byte 0xE9 is й in cp1251. Code that simply kept the low byte of the
    // character would write a wrong letter here.
    QTest::newRow("Latin-1 letter outside") << QStringLiteral("é") << QByteArray("?");
    QTest::newRow("CJK outside") << QStringLiteral("a中b") << QByteArray("a?b");
    // The character takes two UTF-16 units, a surrogate pair. Encoding unit by unit would give two
    // question marks.
    QTest::newRow("astral character is one ?") << QString::fromUtf8("x\xF0\x9F\x98\x80y") << QByteArray("x?y");
    QTest::newRow("U+0098 is the unassigned byte") << QString(QChar(char16_t(0x0098))) << QByteArray("\x98");
    // U+0098 is the one exception among these controls: U+0081 can't map to byte 0x81, because
    // that byte already belongs to the letter Ѓ.
    QTest::newRow("other C1 controls outside") << QString(QChar(char16_t(0x0081))) << QByteArray("?");
}

void TestText::cp1251Encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp1251Encode(text), bytes);
}

void TestText::format_data()
{
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");
    // The type held in each QVariant matters: 42 is an integer and 2.5 a floating point value, and
    // a directive refuses the wrong kind, as formatErrors_data shows. A row for %f therefore needs
    // 1234.0 and not 1234.
    auto row = [](const char *name, const char *fmt, QVariantList args, QString expected) {
        QTest::newRow(name) << QString::fromUtf8(fmt) << args << expected;
    };
    row("d", "%d", {42}, QStringLiteral("42"));
    row("d negative", "%d", {-42}, QStringLiteral("-42"));
    // The value is beyond 32 bits, so cutting it to an int would show.
    row("d 64-bit", "%d", {qint64(5000000000)}, QStringLiteral("5000000000"));
    row("width pads left", "[%5d]", {42}, QStringLiteral("[   42]"));
    row("left justify", "[%-5d]", {42}, QStringLiteral("[42   ]"));
    // For integers the precision is the least number of digits, filled up with zeros, while the
    // width pads with blanks. With 5, precision 2 gives 05 and width 2 then has nothing to add.
    row("2.2d zero-pads", "%2.2d", {5}, QStringLiteral("05"));
    row("3.3d zero-pads", "%3.3d", {7}, QStringLiteral("007"));
    // The sign is not counted among the digits: -7 with precision 3 has three digits after the
    // minus.
    row("precision after sign", "%.3d", {-7}, QStringLiteral("-007"));
    // The int is read as its unsigned 32-bit pattern, so -1 becomes 2^32 - 1. The hexadecimal row
    // for -1 below shows the same pattern as eight F.
    row("u of negative", "%u", {-1}, QStringLiteral("4294967295"));
    row("x upper case", "%x", {255}, QStringLiteral("FF"));
    row("8.8x", "%8.8x", {0x1A2B}, QStringLiteral("00001A2B"));
    row("x of negative", "%x", {-1}, QStringLiteral("FFFFFFFF"));
    row("f two decimals", "%f", {2.5}, QStringLiteral("2,50"));
    row("f precision", "%.3f", {3.14159}, QStringLiteral("3,142"));
    // C's printf would round this exact half to the even -2; here halves go away from zero.
    row("f half away from zero", "%.0f", {-2.5}, QStringLiteral("-3"));
    // The double nearest to 2.675 lies slightly below it, and Format rounds that stored value,
    // hence 2,67. FloatToStrFixed gives 2,68 for the same number, so the two can't be swapped for
    // each other.
    row("f binary value", "%.2f", {2.675}, QStringLiteral("2,67"));
    // The value rounds to zero, and a zero result must not keep the minus sign.
    row("f no negative zero", "%f", {-0.001}, QStringLiteral("0,00"));
    // Without a precision, %e shows 15 significant digits, one before the separator and 14 after
    // it, and an exponent of at least three digits.
    row("e", "%e", {1234.5}, QStringLiteral("1,23450000000000E+003"));
    // For %e the precision counts significant digits, not decimals: 3 leaves 1,23.
    row("e precision", "%.3e", {-0.00012345}, QStringLiteral("-1,23E-004"));
    row("g", "%g", {0.1}, QStringLiteral("0,1"));
    row("g exponent", "%g", {1e20}, QStringLiteral("1E20"));
    // Three significant digits can't write the four integer digits of 1234, so the result changes
    // to the exponent form.
    row("g precision", "%.3g", {1234.0}, QStringLiteral("1,23E3"));
    row("n thousands", "%n", {1234567.891}, Grouped("1_234_567,89"));
    row("n no decimals", "%.0n", {-1234.0}, Grouped("-1_234"));
    row("m as n", "%m", {1234.5}, Grouped("1_234,50"));
    row("s", "%s", {QStringLiteral("мост")}, QStringLiteral("мост"));
    row("s widths", "[%5s|%-5s]", {QStringLiteral("ab"), QStringLiteral("cd")}, QStringLiteral("[   ab|cd   ]"));
    row("s precision cuts", "%.2s", {QStringLiteral("abcdef")}, QStringLiteral("ab"));
    row("s of QChar", "%s", {QChar(u'Ж')}, QStringLiteral("Ж"));
    // An index also moves the position for the directives after it. %1: takes b, %0: takes a, and
    // the plain %s goes on with argument 1, which is b again.
    row("index then onwards", "%1:s %0:s %s", {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("b a b"));
    row("star width", "[%*d]", {5, 42}, QStringLiteral("[   42]"));
    // Stars take their numbers from the arguments ahead of the value: 6 is the width, 3 the
    // precision and 7 the value. 7 becomes 007, and the minus puts the three padding blanks on the
    // right.
    row("star width and precision", "[%-*.*d]", {6, 3, 7}, QStringLiteral("[007   ]"));
    // 2.25 is stored exactly, so this is a true half: away from zero gives 2,3, where rounding to
    // even would give 2,2.
    row("star precision of float", "%.*f", {1, 2.25}, QStringLiteral("2,3"));
    row("percent", "100%%", {}, QStringLiteral("100%"));
    row("upper-case types", "%D %S", {1, QStringLiteral("x")}, QStringLiteral("1 x"));
    // A pointer shows two hex digits per byte, so the expected length follows the platform: 16
    // zeros where pointers have 8 bytes.
    row("pointer", "%p", {QVariant::fromValue<void *>(nullptr)}, QString(int(sizeof(void *)) * 2, u'0'));
    row("Cyrillic text around", "Мост %d из %d", {3, 10}, QStringLiteral("Мост 3 из 10"));
}

void TestText::format()
{
    QFETCH(QString, fmt);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    QCOMPARE(Format(fmt, args), expected);
}

void TestText::formatErrors_data()
{
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QVariantList>("args");
    QTest::newRow("missing argument") << QStringLiteral("%d %d") << QVariantList{1};
    QTest::newRow("string for d") << QStringLiteral("%d") << QVariantList{QStringLiteral("5")};
    QTest::newRow("float for d") << QStringLiteral("%d") << QVariantList{2.5};
    QTest::newRow("bool for d") << QStringLiteral("%d") << QVariantList{true};
    // Integers are not widened to floating point, nor turned into text in the next row. Callers
    // must convert the argument themselves.
    QTest::newRow("integer for f") << QStringLiteral("%f") << QVariantList{5};
    QTest::newRow("integer for s") << QStringLiteral("%s") << QVariantList{5};
    QTest::newRow("unknown type") << QStringLiteral("%q") << QVariantList{1};
    QTest::newRow("trailing percent") << QStringLiteral("abc%") << QVariantList{};
    QTest::newRow("directive cut short") << QStringLiteral("%5") << QVariantList{1};
    // Indexes count from 0, so with two arguments 1 is the last valid one.
    QTest::newRow("index past the end") << QStringLiteral("%2:d") << QVariantList{1, 2};
    QTest::newRow("star takes a string") << QStringLiteral("%*d") << QVariantList{QStringLiteral("x"), 1};
}

void TestText::formatErrors()
{
    QFETCH(QString, fmt);
    QFETCH(QVariantList, args);
    // The message quotes the whole format text, not just the failing directive. It is filled by a
    // single arg() call, so a place marker inside the format text itself, such as the %2 of
    // "%2:d", stays as it is.
    QCOMPARE(ConvertErrorOf([&] { Format(fmt, args); }),
             QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
}

void TestText::floatToStr_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");
    const QChar comma(u',');
    QTest::newRow("zero") << 0.0 << comma << QStringLiteral("0");
    // A negative zero compares equal to zero but carries a sign bit, which must not show up as
    // "-0".
    QTest::newRow("negative zero") << -0.0 << comma << QStringLiteral("0");
    QTest::newRow("one third") << 1.0 / 3 << comma << QStringLiteral("0,333333333333333");
    QTest::newRow("two thirds rounds") << 2.0 / 3 << comma << QStringLiteral("0,666666666666667");
    // The sum is 0.30000000000000004 as a double. Rounding to 15 significant digits removes the
    // tail.
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << comma << QStringLiteral("0,3");
    QTest::newRow("2.5") << 2.5 << comma << QStringLiteral("2,5");
    QTest::newRow("-2.5") << -2.5 << comma << QStringLiteral("-2,5");
    QTest::newRow("100") << 100.0 << comma << QStringLiteral("100");
    QTest::newRow("15 digits stay fixed") << 999999999999999.0 << comma << QStringLiteral("999999999999999");
    // The fixed form ends at 15 integer digits. 1e15 has 16 and goes over to the exponent form,
    // which has no plus sign and no padding, unlike %e.
    QTest::newRow("1e15") << 1e15 << comma << QStringLiteral("1E15");
    QTest::newRow("1e20") << 1e20 << comma << QStringLiteral("1E20");
    QTest::newRow("rounded exponent form") << 123456789012345678.0 << comma << QStringLiteral("1,23456789012346E17");
    QTest::newRow("0.0001 fixed") << 0.0001 << comma << QStringLiteral("0,0001");
    // On the small side the change comes between 0.0001, still fixed, and 0.00001.
    QTest::newRow("0.00001 exponent") << 0.00001 << comma << QStringLiteral("1E-5");
    QTest::newRow("1.5e-5") << 1.5e-5 << comma << QStringLiteral("1,5E-5");
    QTest::newRow("tiny negative") << -1e-300 << comma << QStringLiteral("-1E-300");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << comma << QStringLiteral("NAN");
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << comma << QStringLiteral("-INF");
    QTest::newRow("dot separator") << 2.5 << QChar(u'.') << QStringLiteral("2.5");
    QTest::newRow("dot separator exponent") << 1.5e-5 << QChar(u'.') << QStringLiteral("1.5E-5");
}

void TestText::floatToStr()
{
    QFETCH(double, value);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this line and
    // the separator would be back before the check.
    const TSettingsGuard guard(separator);
    QCOMPARE(FloatToStr(value), expected);
}

void TestText::floatToStrFixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");
    const QChar comma(u',');
    // The value is first rounded to 15 significant digits, which turns the stored 2.67499... into
    // 2.675, and then to two decimals, with the half going away from zero.
    QTest::newRow("15 digits first") << 2.675 << 2 << comma << QStringLiteral("2,68");
    QTest::newRow("0.125") << 0.125 << 2 << comma << QStringLiteral("0,13");
    QTest::newRow("no decimals") << 0.5 << 0 << comma << QStringLiteral("1");
    QTest::newRow("pads zeros") << 12.0 << 3 << comma << QStringLiteral("12,000");
    QTest::newRow("negative") << -1.25 << 3 << comma << QStringLiteral("-1,250");
    QTest::newRow("rounds to zero without sign") << -0.0004 << 3 << comma << QStringLiteral("0,000");
    // The carry runs through all the nines and adds an integer digit, so the text gets longer than
    // the input suggests.
    QTest::newRow("carry into integer") << 999.9996 << 3 << comma << QStringLiteral("1000,000");
    QTest::newRow("no thousands separator") << 1234567.891 << 3 << comma << QStringLiteral("1234567,891");
    // 1e16 has 17 integer digits, more than the 15 that are kept, so the exponent form is used and
    // the asked two decimals are dropped.
    QTest::newRow("past the precision") << 1e16 << 2 << comma << QStringLiteral("1E16");
    QTest::newRow("dot separator") << 1.5 << 2 << QChar(u'.') << QStringLiteral("1.50");
}

void TestText::floatToStrFixed()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    const TSettingsGuard guard(separator);
    QCOMPARE(FloatToStrFixed(value, digits), expected);
}

void TestText::strToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    // Both separators are accepted whatever the settings say, but only one of them per number;
    // "1,2.3" below is refused.
    QTest::newRow("comma") << QStringLiteral("2,5") << true << 2.5;
    QTest::newRow("dot") << QStringLiteral("2.5") << true << 2.5;
    QTest::newRow("nearest double") << QStringLiteral("0,1") << true << 0.1;
    QTest::newRow("blanks and sign") << QStringLiteral("  -2,5 ") << true << -2.5;
    QTest::newRow("plus and exponent") << QStringLiteral("+1e3") << true << 1000.0;
    QTest::newRow("signed exponent") << QStringLiteral("1,5E-3") << true << 0.0015;
    QTest::newRow("no integer digits") << QStringLiteral(".5") << true << 0.5;
    QTest::newRow("no fraction digits") << QStringLiteral("5.") << true << 5.0;
    // Too small a number is accepted as zero, while too large a one, 1e400 below, is refused and
    // not turned into infinity.
    QTest::newRow("underflow is zero") << QStringLiteral("1e-400") << true << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("blanks only") << QStringLiteral("   ") << false << 0.0;
    QTest::newRow("separator only") << QStringLiteral(",") << false << 0.0;
    QTest::newRow("two separators") << QStringLiteral("1,2.3") << false << 0.0;
    QTest::newRow("thousands group") << QStringLiteral("1 000") << false << 0.0;
    QTest::newRow("exponent without digits") << QStringLiteral("1e") << false << 0.0;
    QTest::newRow("exponent alone") << QStringLiteral("e5") << false << 0.0;
    QTest::newRow("two signs") << QStringLiteral("--1") << false << 0.0;
    QTest::newRow("overflow") << QStringLiteral("1e400") << false << 0.0;
    QTest::newRow("inf") << QStringLiteral("INF") << false << 0.0;
    QTest::newRow("trailing letter") << QStringLiteral("1,5x") << false << 0.0;
    // This is the Arabic-Indic three. Unicode classes it as a digit, so a test by QChar::isDigit
    // would let it in.
    QTest::newRow("non-ASCII digit") << QStringLiteral("٣") << false << 0.0;
}

void TestText::strToFloat()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // -99 is not among the expected values, so it shows whether a failed parse left the output
    // variable alone.
    double parsed = -99;
    QCOMPARE(TryStrToFloat(text, parsed), ok);
    if (ok) {
        // Compared with ==, since QCOMPARE on doubles allows a small relative difference and would
        // hide an error in the last bit. Seventeen digits are enough to tell any two doubles apart
        // in the failure text.
        QVERIFY2(parsed == value, qPrintable(QString::number(parsed, 'g', 17)));
        QVERIFY(StrToFloat(text) == value);
    } else {
        QCOMPARE(parsed, -99.0);
        QCOMPARE(ConvertErrorOf([&] { StrToFloat(text); }),
                 QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
}

void TestText::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QStringLiteral("42") << true << 42;
    QTest::newRow("leading blanks and sign") << QStringLiteral("  -17") << true << -17;
    // Blanks are allowed in front only. TryStrToFloat differs here: it takes them on both sides.
    QTest::newRow("trailing blank") << QStringLiteral("42 ") << false << 0;
    QTest::newRow("trailing blank after hex") << QStringLiteral("$1f ") << false << 0;
    QTest::newRow("blank after sign") << QStringLiteral("- 5") << false << 0;
    QTest::newRow("plus") << QStringLiteral("+5") << true << 5;
    QTest::newRow("hex") << QStringLiteral("$1f") << true << 31;
    // Hex digits fill the 32-bit pattern, so eight F mean -1 and not an overflow. A ninth
    // significant digit, further down, no longer fits.
    QTest::newRow("hex all bits") << QStringLiteral("$FFFFFFFF") << true << -1;
    QTest::newRow("negative hex") << QStringLiteral("-$10") << true << -16;
    QTest::newRow("largest") << QStringLiteral("2147483647") << true << 2147483647;
    // Written as a subtraction because 2147483648 doesn't fit an int, and the minus would be
    // applied to that literal only afterwards.
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << true << int(-2147483647 - 1);
    QTest::newRow("past largest") << QStringLiteral("2147483648") << false << 0;
    QTest::newRow("past smallest") << QStringLiteral("-2147483649") << false << 0;
    QTest::newRow("nine hex digits") << QStringLiteral("$123456789") << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("dollar alone") << QStringLiteral("$") << false << 0;
    QTest::newRow("fraction") << QStringLiteral("1.5") << false << 0;
    QTest::newRow("letter") << QStringLiteral("12a") << false << 0;
    QTest::newRow("inner blank") << QStringLiteral("1 2") << false << 0;
}

void TestText::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    qint32 parsed = -99;
    QCOMPARE(TryStrToInt(text, parsed), ok);
    if (ok) {
        QCOMPARE(parsed, value);
        QCOMPARE(StrToInt(text), value);
    } else {
        QCOMPARE(parsed, -99);
        QCOMPARE(ConvertErrorOf([&] { StrToInt(text); }),
                 QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

void TestText::qtLocaleIgnored()
{
    // Neither Qt's default locale nor the process locale may reach the conversions.
    const QLocale saved;
    // The two locales swap the roles of comma and dot: English writes 1,234.5 and German 1.234,5.
    // Whichever way a conversion leaned on the locale, one of the two rounds would show it.
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
        QLocale::setDefault(locale);
        QCOMPARE(FloatToStr(1234.5), QStringLiteral("1234,5"));
        QCOMPARE(Format(QStringLiteral("%.1f|%d"), {1234.5, 1234}), QStringLiteral("1234,5|1234"));
        QCOMPARE(StrToFloat(QStringLiteral("1.5")), 1.5);
        QCOMPARE(StrToFloat(QStringLiteral("1,5")), 1.5);
        QCOMPARE(DateToStr(EncodeDate(2024, 3, 1)), QStringLiteral("01.03.2024"));
    }
    QLocale::setDefault(saved);
}

void TestText::encodeDecodeTime_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("msec");
    QTest::newRow("midnight") << 0 << 0 << 0 << 0;
    QTest::newRow("noon") << 12 << 0 << 0 << 0;
    QTest::newRow("one millisecond") << 0 << 0 << 0 << 1;
    QTest::newRow("last millisecond") << 23 << 59 << 59 << 999;
    QTest::newRow("odd time") << 9 << 5 << 3 << 407;
}

void TestText::encodeDecodeTime()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, msec);
    // A time is a fraction of a day, and one millisecond is about 1.2e-8. Added to a day number
    // such as 45351 the fraction loses some low bits, so cutting instead of rounding could turn
    // 407 ms into 406.
    const TDateTime time = EncodeTime(hour, minute, second, msec);
    // On a later day, too: the whole value is rounded, not just its fraction.
    for (const TDateTime value : {time, 45351 + time}) {
        // Starting at -1, which no valid part can be, shows a part that DecodeTime failed to
        // write.
        int h = -1, m = -1, s = -1, ms = -1;
        DecodeTime(value, h, m, s, ms);
        QCOMPARE(QList<int>({h, m, s, ms}), QList<int>({hour, minute, second, msec}));
    }
}

void TestText::encodeErrors_data()
{
    // Rows for a time carry four numbers and rows for a date three. The flag must agree with that,
    // as encodeErrors reads a fourth element whenever isDate is false.
    QTest::addColumn<QList<int>>("args");
    QTest::addColumn<bool>("isDate");
    QTest::newRow("hour 24") << QList<int>{24, 0, 0, 0} << false;
    QTest::newRow("negative hour") << QList<int>{-1, 0, 0, 0} << false;
    QTest::newRow("minute 60") << QList<int>{0, 60, 0, 0} << false;
    QTest::newRow("second 60") << QList<int>{0, 0, 60, 0} << false;
    QTest::newRow("msec 1000") << QList<int>{0, 0, 0, 1000} << false;
    QTest::newRow("29 February of a common year") << QList<int>{2023, 2, 29} << true;
    QTest::newRow("month 13") << QList<int>{2024, 13, 1} << true;
    QTest::newRow("day 0") << QList<int>{2024, 1, 0} << true;
    // Years 0 and 10000 are refused, the neighbours of the four-digit range.
    QTest::newRow("year 0") << QList<int>{0, 1, 1} << true;
    QTest::newRow("year 10000") << QList<int>{10000, 1, 1} << true;
}

void TestText::encodeErrors()
{
    QFETCH(QList<int>, args);
    QFETCH(bool, isDate);
    if (isDate)
        QCOMPARE(ConvertErrorOf([&] { EncodeDate(args[0], args[1], args[2]); }),
                 QStringLiteral("Invalid argument to date encode"));
    else
        QCOMPARE(ConvertErrorOf([&] { EncodeTime(args[0], args[1], args[2], args[3]); }),
                 QStringLiteral("Invalid argument to time encode"));
}

void TestText::decodeDateTime_data()
{
    // The value counts days from 30.12.1899, with the time of day as its fraction.
    QTest::addColumn<double>("value");
    QTest::addColumn<QList<int>>("decoded"); // year, month, day, hour, minute, second, msec
    QTest::addColumn<QString>("dateText");
    QTest::addColumn<QString>("dateTimeText");
    QTest::newRow("base date") << 0.0 << QList<int>{1899, 12, 30, 0, 0, 0, 0} << QStringLiteral("30.12.1899")
                               << QStringLiteral("30.12.1899");
    QTest::newRow("25 hours") << 1 + EncodeTime(1, 0, 0, 0) << QList<int>{1899, 12, 31, 1, 0, 0, 0}
                              << QStringLiteral("31.12.1899") << QStringLiteral("31.12.1899 01:00:00");
    // The value is less than a microsecond short of midnight. Rounded to the millisecond it
    // reaches 24:00, which must carry into the date: DecodeDate and DecodeTime have to round
    // alike, or the result would be 30.12. at 00:00.
    QTest::newRow("a hair before midnight") << 0.99999999999 << QList<int>{1899, 12, 31, 0, 0, 0, 0}
                                            << QStringLiteral("31.12.1899") << QStringLiteral("31.12.1899");
    // The whole part and the fraction are taken separately, and the fraction counts forward even
    // below zero: -1 is 29.12.1899 and 0.25 is 06:00. Taking the floor, -2, and 0.75 would give
    // 28.12. at 18:00. As a result such values don't sort in time order.
    QTest::newRow("before the base date") << -1.25 << QList<int>{1899, 12, 29, 6, 0, 0, 0}
                                          << QStringLiteral("29.12.1899") << QStringLiteral("29.12.1899 06:00:00");
    QTest::newRow("leap day") << EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250)
                              << QList<int>{2024, 2, 29, 13, 45, 30, 250} << QStringLiteral("29.02.2024")
                              << QStringLiteral("29.02.2024 13:45:30");
    // The text shows whole seconds and leaves out a time of 00:00:00. The 400 ms come back from
    // DecodeTime but don't appear in the text.
    QTest::newRow("milliseconds alone are no time")
        << EncodeDate(2024, 3, 1) + EncodeTime(0, 0, 0, 400) << QList<int>{2024, 3, 1, 0, 0, 0, 400}
        << QStringLiteral("01.03.2024") << QStringLiteral("01.03.2024");
    // Ten million days is some 27,000 years. An out-of-range value raises nothing: the parts come
    // back as zeros and the texts empty.
    QTest::newRow("outside the years") << 1e7 << QList<int>{0, 0, 0, 0, 0, 0, 0} << QString() << QString();
}

void TestText::decodeDateTime()
{
    QFETCH(double, value);
    QFETCH(QList<int>, decoded);
    QFETCH(QString, dateText);
    QFETCH(QString, dateTimeText);
    QList<int> parts(7, -1);
    DecodeDate(value, parts[0], parts[1], parts[2]);
    DecodeTime(value, parts[3], parts[4], parts[5], parts[6]);
    QCOMPARE(parts, decoded);
    QCOMPARE(DateToStr(value), dateText);
    QCOMPARE(DateTimeToStr(value), dateTimeText);
}

void TestText::qDateTimeConversion_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<double>("value");
    QTest::newRow("base") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("leap day afternoon") << QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 250))
                                        << EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250);
    QTest::newRow("before the base date") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
}

void TestText::qDateTimeConversion()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(double, value);
    QCOMPARE(QDateTimeToDateTime(dateTime), value);
    QCOMPARE(DateTimeToQDateTime(value), dateTime);
}

void TestText::nowAndDate()
{
    // Date() is read before Now(). Should midnight pass between the two calls, now lies a day
    // later, which the >= at the end allows.
    const TDateTime today = Date();
    QCOMPARE(today, std::floor(today));
    const QDateTime now = DateTimeToQDateTime(Now());
    // A minute of slack covers a slow machine, yet a mistake of a time zone, an hour or more,
    // still fails.
    QVERIFY(std::llabs(now.msecsTo(QDateTime::currentDateTime())) < 60000);
    QVERIFY(now.date() >= DateTimeToQDateTime(today).date());
}

void TestText::parseKilometre_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    // The text doubles as the row name. The last column is the mark as FormatKilometre writes it
    // back, which differs from the input where metres were left short.
    auto good = [](const char *text, double value, const char *shown) {
        QTest::newRow(text) << QString::fromUtf8(text) << true << value << QString::fromUtf8(shown);
    };
    auto bad = [](const char *name, const QString &text) {
        QTest::newRow(name) << text << false << 0.0 << QString();
    };
    good("234", 234.0, "234+000");
    // Digits after a plus are a count of metres, so 56 is 0.056 km. After a dot or comma they are
    // a decimal fraction: "234.5" is 500 metres, while "234+5" is 5.
    good("234+56", 234.056, "234+056");
    good("234+5", 234.005, "234+005");
    good("234+", 234.0, "234+000");
    good("234+056", 234.056, "234+056");
    good("234.5", 234.5, "234+500");
    good("234,5", 234.5, "234+500");
    // Decimals past the third are cut, not rounded: 0.56789 gives 567 metres and not 568.
    good("234,56789", 234.567, "234+567");
    good("+56", 0.056, "0+056");
    good("0+500", 0.5, "0+500");
    good("1234567+891", 1234567.891, "1234567+891");
    bad("two separators", QStringLiteral("1+2+3"));
    bad("letter", QStringLiteral("12a"));
    bad("minus", QStringLiteral("-5"));
    bad("leading blank", QStringLiteral(" 5"));
    bad("trailing blank", QStringLiteral("5 "));
    // More than three digits after the plus are refused, unlike surplus decimals after a comma:
    // 1234 metres can't belong to one kilometre.
    bad("four metre digits", QStringLiteral("234+1234"));
    bad("mixed separators", QStringLiteral("1,2.3"));
    bad("exponent", QStringLiteral("5e3"));
    bad("non-ASCII digits", QStringLiteral("١٢"));
    bad("empty", QString());
}

void TestText::parseKilometre()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QFETCH(QString, shown);
    double parsed = -99;
    QCOMPARE(TryParseKilometreText(text, parsed), ok);
    if (!ok) {
        QCOMPARE(parsed, -99.0);
        QCOMPARE(ConvertErrorOf([&] { ParseKilometreText(text); }), KilometreErrorText(text));
        return;
    }
    // Compared exactly, so the parser must arrive at the same double as the literal in the row.
    QVERIFY2(parsed == value, qPrintable(QString::number(parsed, 'g', 17)));
    QCOMPARE(FormatKilometre(parsed), shown);
}

void TestText::formatKilometre_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");
    const QChar comma(u',');
    QTest::newRow("234.056") << 234.056 << comma << QStringLiteral("234+056");
    QTest::newRow("0.5") << 0.5 << comma << QStringLiteral("0+500");
    QTest::newRow("12") << 12.0 << comma << QStringLiteral("12+000");
    // The minus applies to the whole mark: -1.25 is one kilometre and 250 metres below zero, so
    // the metres show no sign of their own.
    QTest::newRow("negative") << -1.25 << comma << QStringLiteral("-1+250");
    QTest::newRow("just below a metre rounds up") << 234.0559999999 << comma << QStringLiteral("234+056");
    // Rounded to the metre this is 100000 km. Kilometres and metres must come from the same
    // rounded number, or the metres could read 1000.
    QTest::newRow("carry into kilometres") << 99999.9999 << comma << QStringLiteral("100000+000");
    QTest::newRow("beyond 10 digits") << 12345678901.5 << comma << QStringLiteral("12345678901+500");
    QTest::newRow("dot separator") << 234.056 << QChar(u'.') << QStringLiteral("234+056");
}

void TestText::formatKilometre()
{
    QFETCH(double, value);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    const TSettingsGuard guard(separator);
    QCOMPARE(FormatKilometre(value), expected);
}

void TestText::kilometreLikeFixedText_data()
{
    QTest::addColumn<double>("value");
    // Many of the values lie on or beside a half metre, where two ways of rounding part first, or
    // carry into the kilometres, as 0.9995 does. Negative values that round to zero check that the
    // sign is dropped alike.
    for (const double value : {0.0, -0.0, 0.0004999999999, 0.0005, -0.0004, -0.0005, 1.0004999999996, 1.0005, 0.9995,
                               9.9995, 123456.78949999, 123456.7895, 999999.9995, 999999999.9996, 5e-12, -987654.3215,
                               0.1 + 0.2, 1e-3, 12345678.123456})
        QTest::newRow(qPrintable(QString::number(value, 'g', 17))) << value;
}

void TestText::kilometreLikeFixedText()
{
    QFETCH(double, value);
    QString fixed = FloatToStrFixed(value, 3, 10);
    // Needs a separator in the text, which three decimals give for these values. A number that
    // falls into a form like 1E16 would have none, and indexOf would return -1.
    fixed[fixed.indexOf(DecimalSeparator())] = u'+';
    QCOMPARE(FormatKilometre(value), fixed);
}

void TestText::kilometreError()
{
    const QString message = KilometreErrorText(QStringLiteral("12a"));
    QCOMPARE(message,
             QStringLiteral("\"12a\" - неправильное значения километра.\rПример правильного значения: 234+56."));
    // The lines are parted by a carriage return alone; ShowMessageBox is what turns it into a line
    // feed for display.
    QVERIFY(!message.contains(u'\n'));
    // Callers catch the base class.
    try {
        ParseKilometreText(QStringLiteral("12a"));
        QFAIL("no exception");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), message);
    }
}

QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
