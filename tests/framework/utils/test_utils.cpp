/*
 * Checks a set of general routines: rounding and number text, string clean-up, strings and words
 * in streams, drive and folder lookup, and small helpers for widgets, help and the cursor. Most
 * tests are tables, where a slot ending in _data fills the rows and the slot without that ending
 * runs once for each row. The drive table, the message box answerer, the help handler and the
 * application hint are program-wide state. Tests that set them put them back, mostly before the
 * checks, since a failed check leaves the function at once.
 */
#include "framework/routines/utils.h"
#include "platform/base/exceptions.h"
#include "platform/text/cp1251.h"
#include "platform/text/format.h"
#include "platform/ui/message_box.h"

#include <QBuffer>
#include <QFile>
#include <QFrame>
#include <QTemporaryDir>
#include <QWhatsThis>
#include <QtTest>

#include <functional>
#include <map>

namespace {

QByteArray LongLength(qint32 length)
{
    QByteArray bytes;
    // Writes the low byte first whatever the byte order of the machine: 300 becomes 2C 01 00 00.
    // The unsigned cast gives a negative length its plain 32 bits, so -5 becomes FB FF FF FF.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((quint32(length) >> shift) & 0xFF));
    return bytes;
}

// Reads `bytes` as one stream string; the error message when it fails.
QString ReadString(const QByteArray &bytes, bool shortLen, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        // On success the error text is left untouched, so the caller must pass in an empty string
        // to tell success from failure.
        return ReadStreamString(buffer, shortLen);
    } catch (const Exception &e) {
        *error = e.Message();
        return {};
    }
}

// A child passed in must already have its parent, because `parent` is used only when the widget is
// created here. The parent owns the result. The order of calls sets the order of the children, on
// which the controlAtScreenPoint rows depend.
QWidget *AddChild(QWidget *parent, const char *name, QRect geometry, QWidget *child = nullptr)
{
    if (!child)
        child = new QWidget(parent);
    child->setObjectName(QString::fromLatin1(name));
    child->setGeometry(geometry);
    return child;
}

} // namespace

class TestUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programWideVariables();
    void unfinishedNotice();
    void abortWithCode();

    void roundToDecimals_data();
    void roundToDecimals();
    void roundToSignificant_data();
    void roundToSignificant();
    void compareSignificant_data();
    void compareSignificant();
    void formatFixedTrimmed_data();
    void formatFixedTrimmed();
    void floatToDotText_data();
    void floatToDotText();
    void normalizeDecimalText_data();
    void normalizeDecimalText();
    void hexToInt_data();
    void hexToInt();
    void pluralNoun_data();
    void pluralNoun();
    void textRoutines_data();
    void textRoutines();
    void trimBlanksInPlace_data();
    void trimBlanksInPlace();
    void midspanMomentOrdinate_data();
    void midspanMomentOrdinate();
    void intArrayToText();

    void readStreamString_data();
    void readStreamString();
    void writeStreamString_data();
    void writeStreamString();
    void streamWord();

    void getDriveLetters();
    void findFileOnDrives_data();
    void findFileOnDrives();
    void getAppRootFolderOf_data();
    void getAppRootFolderOf();
    void freeListAndItems();

    void helpContexts();
    void contextHelpMode();
    void controlAtScreenPoint_data();
    void controlAtScreenPoint();
    void controlShowingAndRedraw();
    void cursorPoints();
    void memoryStatus();
};

void TestUtils::programWideVariables()
{
    QCOMPARE(MainDatabaseName(), QStringLiteral("Velmarod"));
}

void TestUtils::unfinishedNotice()
{
    QString text, caption;
    unsigned flags = 0;
    SetMessageBoxAnswerer([&](const QString &t, const QString &c, unsigned f) {
        text = t;
        caption = c;
        flags = f;
        return int(IDOK);
    });
    ShowUnfinishedNotice();
    // Removed before the checks, because the lambda refers to the locals above and a failed check
    // would return with it still in place.
    SetMessageBoxAnswerer({});
    QCOMPARE(text, QStringLiteral("Срочно доделать..."));
    QCOMPARE(caption, QStringLiteral("Требуется доработка"));
    QCOMPARE(flags, unsigned(MB_OK | MB_ICONINFORMATION));
}

void TestUtils::abortWithCode()
{
    for (const int code : {int(IDNO), int(IDCANCEL)}) {
        try {
            AbortWithCode(code);
            // Reached only when AbortWithCode returns. The code travels in the help context of the
            // EAbort, which is where the handler looks for it.
            QFAIL("no abort");
        } catch (const EAbort &e) {
            QCOMPARE(e.HelpContext(), code);
        }
    }
}

void TestUtils::roundToDecimals_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // 2.675 is stored slightly below its written value, so plain rounding would give 2.67. A small
    // positive bias added first lifts it over the half.
    QTest::newRow("bias pushes a stored half up") << 2 << 2.675 << 2.68;
    QTest::newRow("1.005 to 1.01") << 2 << 1.005 << 1.01;
    QTest::newRow("below the half") << 2 << 2.674 << 2.67;
    QTest::newRow("whole number") << 0 << 2.5 << 3.0;
    // The bias is added upwards, not away from zero, so -2.5 ends just above the half and rounds
    // to -2.
    QTest::newRow("negative half moves up") << 0 << -2.5 << -2.0;
    // At 2 to the power 51 neighbouring doubles are 0.5 apart, so the small bias vanishes in the
    // addition. The exact half then goes to the even neighbour: down to ...248 here, up to ...250
    // in the next row.
    QTest::newRow("half to even, bias lost, even below") << 0 << 2251799813685248.5 << 2251799813685248.0;
    QTest::newRow("half to even, bias lost, even above") << 0 << 2251799813685249.5 << 2251799813685250.0;
    // Plain rounding would give 0.123456789. The expected value is 0.0000001 higher, so at nine
    // digits the bias shows in the result itself.
    QTest::newRow("nine digits carry the bias") << 9 << 0.1234567891 << 0.123456889;
    // Asking for 12 digits gives the same value as asking for 9, as the count is capped there.
    QTest::newRow("digits above 9 kept at 9") << 12 << 0.1234567891 << 0.123456889;
}

void TestUtils::roundToDecimals()
{
    QFETCH(int, digits);
    QFETCH(double, x);
    QFETCH(double, expected);
    // Exact: a fuzzy compare would hide a wrong neighbour of a large value.
    const double actual = RoundToDecimals(digits, x);
    // Seventeen significant digits tell any two doubles apart, so the failure text shows even a
    // difference in the last bit.
    QVERIFY2(actual == expected, qPrintable(QString::number(actual, 'g', 17)));
}

void TestUtils::roundToSignificant_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // Three digits stand before the point, which leaves one of the four for the decimals: 123.456
    // becomes 123.5.
    QTest::newRow("123.456 to 4") << 4 << 123.456 << 123.5;
    QTest::newRow("0.0123 to 4 keeps") << 4 << 0.0123 << 0.0123;
    // Zeros after the point do not count as significant: the two digits kept are the 1 and the 2.
    QTest::newRow("0.012345 to 2") << 2 << 0.012345 << 0.012;
    QTest::newRow("one") << 3 << 1.0 << 1.0;
    // Rounding works on decimals alone. Two significant digits do not turn 12345 into 12000.
    QTest::newRow("integer digits stay") << 2 << 12345.0 << 12345.0;
    QTest::newRow("zero unchanged") << 3 << 0.0 << 0.0;
    // Negative numbers come back as they are, so a caller that needs them rounded has to pass the
    // magnitude and restore the sign.
    QTest::newRow("negative unchanged") << 3 << -123.456 << -123.456;
    QTest::newRow("too small to scale unchanged") << 3 << 1e-30 << 1e-30;
    // Asking for more digits than a double holds must leave the value exact, not overflow the
    // scaling.
    QTest::newRow("more digits than a double") << 30 << 0.5 << 0.5;
}

void TestUtils::roundToSignificant()
{
    QFETCH(int, n);
    QFETCH(double, x);
    QFETCH(double, expected);
    // Exact: a fuzzy compare would hide a wrong neighbour of a large value.
    const double actual = RoundToSignificant(n, x);
    QVERIFY2(actual == expected, qPrintable(QString::number(actual, 'g', 17)));
}

void TestUtils::compareSignificant_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("expected");
    // Both values round to 123.5 at the four digits the test passes, so they count as equal
    // although they differ by 0.005.
    QTest::newRow("equal after rounding") << 123.456 << 123.461 << 0;
    QTest::newRow("below") << 123.4 << 123.5 << -1;
    QTest::newRow("above") << 0.0124 << 0.0123 << 1;
}

void TestUtils::compareSignificant()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(int, expected);
    QCOMPARE(CompareSignificant(4, a, b), expected);
}

void TestUtils::formatFixedTrimmed_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fraction") << 4 << 2.5 << QStringLiteral("2,5");
    QTest::newRow("whole number") << 4 << 3.0 << QStringLiteral("3");
    // Trimming zeros must stop at the separator, otherwise 100 would shrink to 1.
    QTest::newRow("zeros before the point stay") << 4 << 100.0 << QStringLiteral("100");
    // The digits after the fifth decimal are 67, so 0.12345 goes up to 0.12346.
    QTest::newRow("rounded to digits") << 5 << 0.1234567 << QStringLiteral("0,12346");
    QTest::newRow("negative") << 4 << -1.25 << QStringLiteral("-1,25");
}

void TestUtils::formatFixedTrimmed()
{
    QFETCH(int, digits);
    QFETCH(double, x);
    QFETCH(QString, expected);
    QCOMPARE(FormatFixedTrimmed(digits, x), expected);
}

void TestUtils::floatToDotText_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");
    // Magnitudes under 0.0001 become plain "0", without a minus sign in the next row. The limit
    // itself is still written out.
    QTest::newRow("below 1e-4") << 0.00009 << QStringLiteral("0");
    QTest::newRow("negative below 1e-4") << -0.00005 << QStringLiteral("0");
    QTest::newRow("1e-4") << 0.0001 << QStringLiteral("0.0001");
    QTest::newRow("fraction") << -123.456 << QStringLiteral("-123.456");
    QTest::newRow("shortest round trip") << 0.1 << QStringLiteral("0.1");
    QTest::newRow("large whole number") << 1e6 << QStringLiteral("1000000");
    // The sum is stored as about 0.30000000000000004; cutting to 15 significant digits hides that
    // error.
    QTest::newRow("15 significant digits") << 0.1 + 0.2 << QStringLiteral("0.3");
    QTest::newRow("a third") << 1.0 / 3 << QStringLiteral("0.333333333333333");
    // Six digits stand before the point, so nine remain after it, and the ninth goes up from 5 to
    // 6.
    QTest::newRow("rounded at the 15th digit") << 123456.789012345678 << QStringLiteral("123456.789012346");
    // 1e15 needs 16 digits, one more than the plain form holds. The exponent has no plus sign and
    // no padding. The largest 15-digit whole number, two rows below, is still written plainly.
    QTest::newRow("1e15 in exponent form") << 1e15 << QStringLiteral("1E15");
    QTest::newRow("large with a fraction of digits") << -1.5e20 << QStringLiteral("-1.5E20");
    QTest::newRow("just below 1e15") << 999999999999999.0 << QStringLiteral("999999999999999");
}

void TestUtils::floatToDotText()
{
    QFETCH(double, x);
    QFETCH(QString, expected);
    // The program's separator is a comma, so the points expected in the rows have to come from
    // FloatToDotText itself. Without this check the test could pass merely because the separator
    // was already a point.
    QCOMPARE(DecimalSeparator(), QChar(u','));
    QCOMPARE(FloatToDotText(x), expected);
}

void TestUtils::normalizeDecimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected");
    QTest::newRow("point becomes comma") << QStringLiteral("12.5") << true << QStringLiteral("12,5");
    QTest::newRow("comma stays") << QStringLiteral("12,5") << true << QStringLiteral("12,5");
    QTest::newRow("leading separator") << QStringLiteral(".5") << true << QStringLiteral(",5");
    QTest::newRow("digits only") << QStringLiteral("123") << true << QStringLiteral("123");
    // Empty text counts as valid, so a caller that needs a number must test for it separately.
    QTest::newRow("empty") << QString() << true << QString();
    QTest::newRow("sign") << QStringLiteral("-1.5") << false << QStringLiteral("-1.5");
    // Rejected text must come back unchanged: the point here is not turned into a comma before the
    // second separator is noticed.
    QTest::newRow("second separator") << QStringLiteral("1,2.3") << false << QStringLiteral("1,2.3");
    QTest::newRow("letter") << QStringLiteral("1.5a") << false << QStringLiteral("1.5a");
    QTest::newRow("blank") << QStringLiteral("1 5") << false << QStringLiteral("1 5");
}

void TestUtils::normalizeDecimalText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, expected);
    // The routine edits its argument. QFETCH made `text` a local copy, so the next line sees the
    // edited text and the table row stays as it was.
    QCOMPARE(NormalizeDecimalText(text), valid);
    QCOMPARE(text, expected);
}

void TestUtils::hexToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("1F") << QStringLiteral("1F") << 31;
    QTest::newRow("lower case") << QStringLiteral("1f") << 31;
    QTest::newRow("eight digits") << QStringLiteral("7FFFFFFF") << 0x7FFFFFFF;
    // Eight digits fill all 32 bits and the result is signed, so the top bit makes this -1.
    QTest::newRow("all bits") << QStringLiteral("FFFFFFFF") << -1;
    QTest::newRow("empty") << QString() << 0;
    // More than eight digits are refused by length, even when leading zeros would keep the value
    // at 1. Bad text gives 0, with no other sign of the error.
    QTest::newRow("nine digits") << QStringLiteral("000000001") << 0;
    QTest::newRow("not a hex digit") << QStringLiteral("1G") << 0;
    QTest::newRow("blank") << QStringLiteral(" 1") << 0;
}

void TestUtils::hexToInt()
{
    QFETCH(QString, text);
    QFETCH(qint32, expected);
    QCOMPARE(HexToInt(text), expected);
}

void TestUtils::pluralNoun_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QString>("expected");
    // The last digit decides, so 21 and 101 go with 1. The sign is ignored, as -1 shows.
    QTest::newRow("one") << QList<int>{1, 21, 101, -1} << QStringLiteral("мост");
    QTest::newRow("two to four") << QList<int>{2, 3, 4, 22, 1034} << QStringLiteral("моста");
    // 11 to 14 take this form although they end in 1 to 4, and so do 111 and 112: the last two
    // digits must be looked at before the last one.
    QTest::newRow("many") << QList<int>{0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 111, 112}
                          << QStringLiteral("мостов");
}

void TestUtils::pluralNoun()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QString, expected);
    for (const int n : numbers)
        QCOMPARE(PluralNoun(QStringLiteral("мост"), n), expected);
}

void TestUtils::textRoutines_data()
{
    // Holds a routine's name, which the test looks up in its own map. A name missing from that map
    // makes at() throw.
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString lb = QStringLiteral("LineBreaksToBlanks");
    const QString db = QStringLiteral("DeleteBlanks");
    const QString tl = QStringLiteral("TrimLeadingBlanks");
    const QString tt = QStringLiteral("TrimTrailingBlanks");
    const QString vt = QStringLiteral("ConvertCrLfToVT");
    // The CR LF pair becomes two blanks, one for each character, so the length does not change.
    // The lone LF and the CR at the end stay.
    QTest::newRow("breaks: pair and tab, lone LF kept")
        << lb << QStringLiteral("a\r\nb\tc\nd\r") << QStringLiteral("a  b c\nd\r");
    QTest::newRow("delete blanks") << db << QStringLiteral(" a b\tc ") << QStringLiteral("ab\tc");
    QTest::newRow("leading: CR LF blank") << tl << QStringLiteral("\r\n a") << QStringLiteral("a");
    // CR and LF count as blank only as a pair; either one alone stops the trimming, here and at
    // the other end of the text.
    QTest::newRow("leading: lone LF stops") << tl << QStringLiteral("\na") << QStringLiteral("\na");
    QTest::newRow("leading: lone CR stops") << tl << QStringLiteral(" \ra") << QStringLiteral("\ra");
    QTest::newRow("leading: blanks only") << tl << QStringLiteral(" \t\r\n ") << QString();
    QTest::newRow("trailing: tab and CR LF") << tt << QStringLiteral("a b\t\r\n ") << QStringLiteral("a b");
    QTest::newRow("trailing: lone CR stops") << tt << QStringLiteral("a\r ") << QStringLiteral("a\r");
    // Text of nothing but blanks is left alone here, whereas TrimLeadingBlanks empties it.
    QTest::newRow("trailing: blanks only unchanged") << tt << QStringLiteral("   ") << QStringLiteral("   ");
    // The pair shrinks to the single character 11, while a lone LF is kept.
    QTest::newRow("vertical tab") << vt << QStringLiteral("a\r\nb\nc")
                                  << (QStringLiteral("a") + QChar(11) + QStringLiteral("b\nc"));
}

void TestUtils::textRoutines()
{
    static const std::map<QString, std::function<QString(const QString &)>> routines = {
        {QStringLiteral("LineBreaksToBlanks"), LineBreaksToBlanks},
        {QStringLiteral("DeleteBlanks"), DeleteBlanks},
        {QStringLiteral("TrimLeadingBlanks"), TrimLeadingBlanks},
        {QStringLiteral("TrimTrailingBlanks"), TrimTrailingBlanks},
        {QStringLiteral("ConvertCrLfToVT"), ConvertCrLfToVT},
    };
    QFETCH(QString, routine);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(routines.at(routine)(text), expected);
}

void TestUtils::trimBlanksInPlace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("changed");
    QTest::newRow("both ends") << QStringLiteral(" \ta b\r\n") << QStringLiteral("a b") << true;
    QTest::newRow("nothing to trim") << QStringLiteral("a b") << QStringLiteral("a b") << false;
    // Blanks alone are emptied here, unlike with TrimTrailingBlanks, and that counts as a change.
    QTest::newRow("blanks only") << QStringLiteral("  ") << QString() << true;
}

void TestUtils::trimBlanksInPlace()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, changed);
    QCOMPARE(TrimBlanksInPlace(text), changed);
    QCOMPARE(text, expected);
}

void TestUtils::midspanMomentOrdinate_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // The span is 10, passed by the test. The ordinate rises as half the distance from the nearer
    // support, so it peaks at 10 / 4 = 2.5, and x = 9 gives (10 - 9) / 2 = 0.5.
    QTest::newRow("mid-span") << 5.0 << 2.5;
    QTest::newRow("left half") << 2.0 << 1.0;
    QTest::newRow("right half") << 9.0 << 0.5;
    QTest::newRow("support") << 0.0 << 0.0;
    QTest::newRow("other support") << 10.0 << 0.0;
    // Beyond the support the result is held at 0; the formula of the right half would give -1.
    QTest::newRow("outside") << 12.0 << 0.0;
}

void TestUtils::midspanMomentOrdinate()
{
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(MidspanMomentOrdinate(x, 10.0), expected);
}

void TestUtils::intArrayToText()
{
    QCOMPARE(IntArrayToText({}), QString());
    QCOMPARE(IntArrayToText({12, 15, 40}), QStringLiteral("12,15,40"));
    QCOMPARE(IntArrayToText({-1}), QStringLiteral("-1"));
}

void TestUtils::readStreamString_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shortLen");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("fails");
    // Windows-1251 uses one byte for each Cyrillic letter, so the length 4 below is right in both
    // bytes and letters.
    const QByteArray cyrillic = Cp1251Encode(u"Мост");
    QTest::newRow("Cyrillic bytes") << LongLength(4) + cyrillic << false << QStringLiteral("Мост") << false;
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \x escape. The size 4 is the length byte plus three letters.
    QTest::newRow("short form") << QByteArray("\x03"
                                              "abc",
                                              4)
                                << true << QStringLiteral("abc") << false;
    // The largest length accepted. The next row supplies its full 100001 bytes, so it fails by the
    // limit and not for want of data.
    QTest::newRow("length 100000 reads") << LongLength(100000) + QByteArray(100000, 'x') << false
                                         << QString(100000, u'x') << false;
    QTest::newRow("length 100001 fails") << LongLength(100001) + QByteArray(100001, 'x') << false << QString() << true;
    QTest::newRow("zero length") << LongLength(0) << false << QString() << false;
    // A negative length reads as empty text and is not an error.
    QTest::newRow("negative length") << LongLength(-5) << false << QString() << false;
    QTest::newRow("text cut short") << LongLength(10) + QByteArray("abc") << false << QString() << true;
    // Two of the four length bytes. The size is given because the zero byte would otherwise end
    // the array after the first.
    QTest::newRow("length cut short") << QByteArray("\x05\x00", 2) << false << QString() << true;
    QTest::newRow("empty stream") << QByteArray() << true << QString() << true;
}

void TestUtils::readStreamString()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shortLen);
    QFETCH(QString, expected);
    QFETCH(bool, fails);
    QString error;
    QCOMPARE(ReadString(bytes, shortLen, &error), expected);
    // A length over the limit, text cut short and a missing length end in the same message, so
    // callers cannot tell them apart by it.
    QCOMPARE(error, fails ? QStringLiteral("Не могу прочитать данные") : QString());
}

void TestUtils::writeStreamString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortLen");
    QTest::addColumn<QByteArray>("expected");
    // A one-byte length can state at most 255, so the last 45 of the 300 letters are dropped
    // without an error.
    QTest::newRow("short form cut to 255")
        << QString(300, u'a') << true << QByteArray(1, char(255)) + QByteArray(255, 'a');
    QTest::newRow("long form") << QString(300, u'a') << false << LongLength(300) + QByteArray(300, 'a');
    QTest::newRow("Cyrillic bytes") << QStringLiteral("Мост") << true << QByteArray(1, 4) + Cp1251Encode(u"Мост");
    // Empty text still writes its four length bytes, so that a reader finds a length of 0.
    QTest::newRow("empty") << QString() << false << LongLength(0);
}

void TestUtils::writeStreamString()
{
    QFETCH(QString, text);
    QFETCH(bool, shortLen);
    QFETCH(QByteArray, expected);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteStreamString(buffer, text, shortLen);
    QCOMPARE(buffer.data(), expected);
}

void TestUtils::streamWord()
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    WriteStreamWord(buffer, 0x1234);
    WriteStreamWord(buffer, 0xFFFE);
    // Words are stored low byte first: 0x1234 gives 34 12.
    QCOMPARE(buffer.data(), QByteArray("\x34\x12\xFE\xFF", 4));
    // Writing and reading share one position in the buffer, which now stands at the end.
    buffer.seek(0);
    QCOMPARE(ReadStreamWord(buffer), quint16(0x1234));
    QCOMPARE(ReadStreamWord(buffer), quint16(0xFFFE));
    // Both words have been read, so a third read meets the end of the stream and must throw, not
    // return 0.
    QVERIFY_THROWS_EXCEPTION(Exception, ReadStreamWord(buffer));
}

void TestUtils::getDriveLetters()
{
    // Expects an empty drive table, which holds as long as the other drive tests clear theirs.
    QCOMPARE(GetDriveLetters({DRIVE_FIXED}), QString());
    // The letters are out of order and one is lower case; the results must come back sorted and in
    // capitals.
    SetDriveTable({{u'e', DRIVE_CDROM, QStringLiteral("/e")},
                   {u'C', DRIVE_FIXED, QStringLiteral("/c")},
                   {u'A', DRIVE_REMOVABLE, QStringLiteral("/a")},
                   {u'D', DRIVE_FIXED, QStringLiteral("/d")}});
    QCOMPARE(GetDriveLetters({DRIVE_FIXED}), QStringLiteral("CD"));
    QCOMPARE(GetDriveLetters({DRIVE_CDROM, DRIVE_FIXED}), QStringLiteral("CDE"));
    QCOMPARE(GetDriveLetters({DRIVE_REMOTE}), QString());
    SetDriveTable({});
}

void TestUtils::findFileOnDrives_data()
{
    // Paths relative to the test folder; "" for no file found.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("on its own drive") << QStringLiteral("C:\\data\\z.txt") << QStringLiteral("c/data/z.txt");
    // The folder of drive C has no such file, so the same path is tried on the other drives and
    // found on D.
    QTest::newRow("on another drive") << QStringLiteral("C:\\data\\x.txt") << QStringLiteral("d/data/x.txt");
    QTest::newRow("lower-case letter") << QStringLiteral("c:\\data\\x.txt") << QStringLiteral("d/data/x.txt");
    QTest::newRow("letter not in the table") << QStringLiteral("Q:\\data\\x.txt") << QStringLiteral("d/data/x.txt");
    // Both C and D hold this file. C wins although D stands before it in the table, so candidates
    // go by letter and not by table order.
    QTest::newRow("first candidate wins") << QStringLiteral("Q:\\data\\both.txt") << QStringLiteral("c/data/both.txt");
    // A removable drive is looked at when the name itself gives its letter; the next row shows
    // that it is left out of the search for other names.
    QTest::newRow("removable drive as given") << QStringLiteral("E:\\data\\y.txt") << QStringLiteral("e/data/y.txt");
    QTest::newRow("removable drive not searched") << QStringLiteral("C:\\data\\y.txt") << QString();
    QTest::newRow("folder is no file") << QStringLiteral("C:\\data") << QString();
    QTest::newRow("nowhere") << QStringLiteral("C:\\data\\none.txt") << QString();
    QTest::newRow("empty name") << QString() << QString();
}

void TestUtils::findFileOnDrives()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *file : {"c/data/z.txt", "d/data/x.txt", "e/data/y.txt", "c/data/both.txt", "d/data/both.txt"}) {
        const QString path = dir.filePath(QString::fromLatin1(file));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        // An empty file is enough, as only its presence matters. It is closed when `f` goes out of
        // scope at the end of the pass.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The root of D ends in a slash and the others do not; the path found must have a single slash
    // in both cases. The folder for F is not created, so the search also meets a drive with
    // nothing behind it.
    SetDriveTable({{u'E', DRIVE_REMOVABLE, dir.filePath(QStringLiteral("e"))},
                   {u'D', DRIVE_CDROM, dir.filePath(QStringLiteral("d")) + u'/'},
                   {u'C', DRIVE_FIXED, dir.filePath(QStringLiteral("c"))},
                   {u'F', DRIVE_REMOTE, dir.filePath(QStringLiteral("f"))}});
    const QString found = FindFileOnDrives(fileName);
    SetDriveTable({});
    // An empty expectation is compared as an empty string, because filePath would turn it into the
    // path of the test folder.
    QCOMPARE(found, expected.isEmpty() ? QString() : dir.filePath(expected));
}

void TestUtils::getAppRootFolderOf_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder above") << QStringLiteral("/opt/velmarod/bin") << QStringLiteral("/opt/velmarod/");
    // A slash at the end does not count as one more level: the answer is still the folder above
    // bin.
    QTest::newRow("trailing slash") << QStringLiteral("/opt/velmarod/bin/") << QStringLiteral("/opt/velmarod/");
    QTest::newRow("below the root") << QStringLiteral("/bin") << QStringLiteral("/");
    // Nothing lies above the root, so it is its own answer. Results end in a slash, ready for a
    // file name to be appended.
    QTest::newRow("the root") << QStringLiteral("/") << QStringLiteral("/");
}

void TestUtils::getAppRootFolderOf()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, expected);
    QCOMPARE(GetAppRootFolderOf(programFolder), expected);
}

void TestUtils::freeListAndItems()
{
    int alive = 0;
    // Counts its living objects through a reference, so the test can see that the items were
    // really deleted and not just dropped from the list.
    struct TCounted
    {
        int &count;
        explicit TCounted(int &c)
            : count(c)
        {
            ++count;
        }
        ~TCounted() { --count; }
    };
    // On the heap because FreeListAndItems deletes the list as well as its items.
    auto *list = new QList<TCounted *>{new TCounted(alive), new TCounted(alive)};
    FreeListItems(*list);
    QCOMPARE(alive, 0);
    QVERIFY(list->isEmpty());
    // FreeListItems leaves the list itself usable, so it can be filled again.
    list->append(new TCounted(alive));
    FreeListAndItems(list);
    QCOMPARE(alive, 0);
    // The call also sets the caller's pointer to null, so the deleted list cannot be reached
    // through it.
    QCOMPARE(list, nullptr);
}

void TestUtils::helpContexts()
{
    QWidget top;
    QWidget *both = AddChild(&top, "both", {0, 0, 10, 10});
    // With both properties set, HelpContext takes precedence over Tag: 120 is expected, not 5.
    both->setProperty("HelpContext", 120);
    both->setProperty("Tag", 5);
    QWidget *tagOnly = AddChild(&top, "tagOnly", {0, 0, 10, 10});
    tagOnly->setProperty("Tag", 7);
    QWidget *none = AddChild(&top, "none", {0, 0, 10, 10});
    QWidget *hidden = AddChild(&top, "hidden", {0, 0, 10, 10});
    hidden->setProperty("HelpContext", 9);
    // The window is not shown in this test, so none of its children is visible on screen. Help
    // must still come for `both` and `tagOnly`, which means a control is skipped for being hidden
    // itself, not for sitting in an unshown window.
    hidden->hide();

    QCOMPARE(GetHelpContextOf(both), 120);
    QCOMPARE(GetHelpContextOf(tagOnly), 7);
    QCOMPARE(GetHelpContextOf(none), 0);
    QCOMPARE(GetHelpContextOf(nullptr), 0);

    QList<int> shown;
    SetControlHelpHandler([&](int context, QWidget *) { shown.append(context); });
    for (QWidget *w : {both, tagOnly, none, hidden})
        ShowControlHelp(w);
    SetControlHelpHandler({});
    ShowControlHelp(both); // no handler: nothing
    // `none` has context 0 and `hidden` is hidden, so neither reaches the handler.
    QCOMPARE(shown, (QList<int>{120, 7}));
}

void TestUtils::contextHelpMode()
{
    QWidget window;
    StartContextHelpMode(&window);
    // Stored first so that the mode can be left before the check; a failure would otherwise leave
    // the program in it for the tests that follow.
    const bool entered = QWhatsThis::inWhatsThisMode();
    QWhatsThis::leaveWhatsThisMode();
    QVERIFY(entered);
    QCOMPARE(ApplicationHint(),
             QStringLiteral("Подведите курсор к интересующему объекту и нажмите левую кнопку мышки"));
    SetApplicationHint(QString());
}

void TestUtils::controlAtScreenPoint_data()
{
    // Points in the coordinates of the top widget; "" for no control.
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("expected");
    // The point lies in `panel` and in its child `inner`, which spans 10 to 29 both ways. The
    // search goes down to the innermost control.
    QTest::newRow("deepest child") << QPoint(15, 15) << QStringLiteral("inner");
    QTest::newRow("child without children") << QPoint(50, 50) << QStringLiteral("panel");
    // The bevel covers this point and comes earlier among the children, yet it must not hide the
    // control that shares its area.
    QTest::newRow("bevel skipped") << QPoint(60, 130) << QStringLiteral("underBevel");
    QTest::newRow("bevel itself not returned") << QPoint(10, 190) << QStringLiteral("top");
    // `first` and `second` both cover this point. The earlier child is taken, although Qt draws
    // the later one on top, so QWidget::childAt would give a different answer.
    QTest::newRow("first child in order wins") << QPoint(150, 20) << QStringLiteral("first");
    QTest::newRow("hidden child passed over") << QPoint(150, 60) << QStringLiteral("top");
    QTest::newRow("transparent child passed over") << QPoint(150, 80) << QStringLiteral("top");
    // The top widget is 200 wide, so x = 250 lies outside it and the result is null.
    QTest::newRow("outside the start") << QPoint(250, 10) << QString();
}

void TestUtils::controlAtScreenPoint()
{
    QFETCH(QPoint, point);
    QFETCH(QString, expected);
    QWidget top;
    top.setObjectName(QStringLiteral("top"));
    // Placed away from the screen corner so that screen and widget coordinates differ and a
    // missing conversion shows up.
    top.setGeometry(40, 30, 200, 200);
    QWidget *panel = AddChild(&top, "panel", {0, 0, 100, 100});
    AddChild(panel, "inner", {10, 10, 20, 20});
    // Created with its parent here, because AddChild does not set one on a widget it is given.
    auto *bevel = new QFrame(&top);
    AddChild(&top, "bevel", {0, 100, 200, 100}, bevel);
    bevel->setProperty("Bevel", true);
    AddChild(&top, "underBevel", {50, 120, 50, 50});
    AddChild(&top, "first", {140, 0, 40, 40});
    AddChild(&top, "second", {120, 10, 60, 40});
    AddChild(&top, "hidden", {140, 50, 40, 20})->hide();
    AddChild(&top, "transparent", {140, 70, 40, 20})->setAttribute(Qt::WA_TransparentForMouseEvents);
    top.show();

    QWidget *found = ControlAtScreenPoint(&top, top.mapToGlobal(point));
    QCOMPARE(found ? found->objectName() : QString(), expected);

    top.hide();
    // A hidden start widget gives null even for points that found a control a moment ago.
    QCOMPARE(ControlAtScreenPoint(&top, top.mapToGlobal(point)), nullptr);
}

void TestUtils::controlShowingAndRedraw()
{
    QWidget top;
    QWidget *parent = AddChild(&top, "parent", {0, 0, 50, 50});
    QWidget *child = AddChild(parent, "child", {0, 0, 10, 10});
    // The child was not hidden itself; what counts is whether its whole chain of parents is on
    // screen. Hiding `parent` below has the same effect.
    QVERIFY(!IsControlShowing(child)); // the window is not shown yet
    top.show();
    QVERIFY(IsControlShowing(child));
    parent->hide();
    QVERIFY(!IsControlShowing(child));
    QVERIFY(!IsControlShowing(nullptr));

    SetRedraw(&top, false);
    QVERIFY(!top.updatesEnabled());
    SetRedraw(&top, true);
    QVERIFY(top.updatesEnabled());
}

void TestUtils::cursorPoints()
{
    QWidget top;
    top.setGeometry(40, 30, 200, 200);
    QWidget *upDown = AddChild(&top, "upDown", {20, 10, 17, 30});
    top.show();

    // One pixel inside the top left corner of `upDown`, which stands at (20, 10).
    const QPoint corner = top.mapToGlobal(QPoint(21, 11));
    // The y goes in the upper 16 bits and the x in the lower: a corner at (61, 41) packs to 41 *
    // 65536 + 61 = 2687037.
    QCOMPARE(UpDownScreenPoint(upDown, 1), qint32((corner.y() << 16) | corner.x()));
    QCOMPARE(UpDownScreenPoint(upDown, 0), 0);
    // Half the width is a whole-number division, 17 / 2 = 8, and one more pixel is taken off, so x
    // is 27. The y is 10 + 15 = 25, with nothing taken off.
    QCOMPARE(CenterCursorOnControl(upDown), top.mapToGlobal(QPoint(20 + 17 / 2 - 1, 10 + 15)));
}

void TestUtils::memoryStatus()
{
    // The figures depend on the machine and the moment, so only the form is checked. The anchors
    // refuse text before or after it.
    static const QRegularExpression form(QStringLiteral("^Память: \\d+ и \\d+$"));
    QVERIFY2(form.match(FormatMemoryStatus()).hasMatch(), qPrintable(FormatMemoryStatus()));
}

QTEST_MAIN(TestUtils)
#include "test_utils.moc"
