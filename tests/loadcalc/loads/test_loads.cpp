/*
 * Checks the load calculation in stages, from parsing number lists to writing the moment table.
 * Parsed lists become vehicle axles, axles and lane or crowd strips become point and distributed
 * forces in a TLoad, and sets of loads fill a matrix of moments that is then logged. The axle
 * train search decides where along the span a load stands, and the placement across the
 * carriageway is checked through OffsetY. Most expected numbers are worked out in the test itself
 * or written as formulas in the data rows, so a changed coefficient shows up as a mismatch. The
 * helpers at the top read forces back out of a TLoad and stand in for the user at message boxes.
 */
#include "loadcalc/loads/float_list.h"
#include "loadcalc/loads/get_x_position.h"
#include "loadcalc/loads/load.h"
#include "loadcalc/loads/load_record.h"
#include "loadcalc/loads/loads.h"
#include "loadcalc/loads/powers.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/message_box.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Copies the numbers, so the result stays valid when the list passed in is a temporary, as in
// parse(). Begin and end come from two separate calls, which works only while list.Values() refers
// to the same container both times.
QList<double> Values(const TFloatList &list)
{
    return QList<double>(list.Values().begin(), list.Values().end());
}

QList<double> Repeat(double value, int count)
{
    return QList<double>(count, value);
}

// The tolerance is relative to b when |b| is above 1 and absolute below that, so the expected
// value belongs in b. With the default, b = 100 allows a difference of 1e-7, while b = 0.25 or b =
// 0 allows 1e-9.
bool Near(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance * std::max(1.0, std::abs(b));
}

// G 8 m between safety strips, carriageway edge 1 m inside the outermost flange.
TCarriagewayData Way(double spanLength, double g = 8.0, int lanes = 2)
{
    TCarriagewayData way;
    // B is the sum T1 + C1 + G + C2 + T2 of the fields below: for g = 8 it is 1 + 0.5 + 8 + 0.5 +
    // 1 = 11. Change the 3.0 together with those widths.
    way.B = g + 3.0;
    way.T1 = 1.0;
    way.C1 = 0.5;
    way.G = g;
    way.C2 = 0.5;
    way.T2 = 1.0;
    way.SpanLength = spanLength;
    way.SafetyStripe = 1.0;
    // This stays at 1.5 whatever g is. The expected OffsetY values in the tests are measured from
    // it, for example 1.5 + 8 - 3 = 6.5 for one lane at the right edge.
    way.YWay = 1.5;
    way.StripeCount = lanes;
    return way;
}

// Collects one field from the forces that are a T, in item order, and skips the others. A TDivided
// is also a TPower, so &TPower::Y returns point and distributed forces together. T is deduced from
// the class that declares the member, so naming an inherited field through TDivided does not
// filter; laneIntensities casts by itself for that reason.
template<class T>
QList<double> Column(const TLoad &load, double T::*member)
{
    QList<double> out;
    for (int i = 0; i < load.Count(); ++i)
        if (const auto *power = dynamic_cast<const T *>(load.Items(i)))
            out << power->*member;
    return out;
}

// Counts the distributed forces when the flag is true and all the remaining items when it is
// false. Comparing the cast result with the flag gives a bool that adds 0 or 1.
int CountOf(const TLoad &load, bool distributed)
{
    int count = 0;
    for (int i = 0; i < load.Count(); ++i)
        count += (dynamic_cast<const TDivided *>(load.Items(i)) != nullptr) == distributed;
    return count;
}

// Answers every message box with OK and keeps what it showed.
struct TMessageLog
{
    TMessageLog()
    {
        // The lambda keeps a pointer to this object, so the log must stay where it was created for
        // as long as the answerer is installed. Each entry is stored as caption, a bar, then text,
        // which is the form of the messages in crowd_data.
        SetMessageBoxAnswerer([this](const QString &text, const QString &caption, unsigned) {
            Texts << caption + u'|' + text;
            return int(IDOK);
        });
    }
    // Removes the answerer, because it would otherwise write into a destroyed log at the next
    // message box.
    ~TMessageLog() { SetMessageBoxAnswerer({}); }
    QStringList Texts;
};

} // namespace

// Qt Test runs the private slots in order of declaration. A slot named like a test plus _data only
// fills that test's table, and the test then runs once for each row. Names and types in QFETCH
// must match those given to addColumn, or the test aborts at run time.
class TestLoads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void parseErrors_data();
    void parseErrors();
    void parseFieldNamesItsLine();
    void listValues();

    void axlesOfAPattern_data();
    void axlesOfAPattern();
    void axleTrainSearch_data();
    void axleTrainSearch();
    void periodicSearchFindsTheLargestMoment_data();
    void periodicSearchFindsTheLargestMoment();
    void forceFormulas_data();
    void forceFormulas();

    void vehicleAxles();
    void vehiclePlacedForMaxMoment_data();
    void vehiclePlacedForMaxMoment();
    void vehiclePlacedAcross_data();
    void vehiclePlacedAcross();
    void vehicleFromRecord();

    void heavyWheeledLoad_data();
    void heavyWheeledLoad();
    void singlePlacements_data();
    void singlePlacements();
    void laneLoads_data();
    void laneLoads();
    void laneIntensities_data();
    void laneIntensities();
    void columnLoads_data();
    void columnLoads();
    void codeWithoutLoads();
    void crowd_data();
    void crowd();

    void momentMatrix();
    void logTable_data();
    void logTable();
};

// ---- Number lists ----

void TestLoads::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("comma and point") << S("12,5+12.5") << QList<double>{12.5, 12.5};
    QTest::newRow("asterisk") << S("5*3") << Repeat(5, 3);
    QTest::newRow("latin x with blanks") << S("5 x 3") << Repeat(5, 3);
    QTest::newRow("latin capital X") << S("5X3") << Repeat(5, 3);
    // This row and the next use the Cyrillic letter that looks like a Latin x. Retyped in Latin
    // they would merely repeat the two rows above, and the Cyrillic case would go untested.
    QTest::newRow("cyrillic capital") << S("5Х3") << Repeat(5, 3);
    QTest::newRow("cyrillic small") << S("5х3") << Repeat(5, 3);
    QTest::newRow("number, sign, count") << S("10+12.5*2") << QList<double>{10, 12.5, 12.5};
    QTest::newRow("count 1 twice") << S("60*1+60*1") << QList<double>{60, 60};
    // The limit of 100 repeats holds for one number with its count. Two groups of 60 pass and give
    // 120 values, while 1*101 in parseErrors_data is refused.
    QTest::newRow("limit per group, not per list") << S("1*60+1*60") << Repeat(1, 120);
    QTest::newRow("count 100") << S("2*100") << Repeat(2, 100);
    QTest::newRow("count 0 adds nothing") << S("7*0+3") << QList<double>{3};
    // CR followed by LF counts as blank space here. A CR on its own is an invalid character, as a
    // row of parseErrors_data shows.
    QTest::newRow("blanks, tabs, CR LF") << S(" 1 \t+\r\n2 * 2\r\n ") << QList<double>{1, 2, 2};
    // Digits may be absent on one side of the decimal separator, but not on both: a lone "." is an
    // error.
    QTest::newRow("leading and trailing separator") << S(".5+5,") << QList<double>{0.5, 5};
    QTest::newRow("empty") << QString() << QList<double>{};
    QTest::newRow("blanks only") << S(" \t") << QList<double>{};
}

void TestLoads::parse()
{
    QFETCH(QString, text);
    QFETCH(QList<double>, values);
    QCOMPARE(Values(TFloatList(text)), values);
}

void TestLoads::parseErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("errorPos");
    QTest::addColumn<int>("errorLength");
    // Positions count from 1. Where something is absent the error has length 0 and points just
    // past the end of the text, so the two characters "5*" give position 3 and trailing blanks
    // move it further on.
    QTest::newRow("missing count") << S("5*") << S("После знака повтора отсутствует количество повторов числа 5.") << 3
                                   << 0;
    // The message quotes the number as it was typed, with its comma. The text has 9 characters,
    // hence position 10.
    QTest::newRow("missing count keeps the number's text")
        << S("1+12,5 x ") << S("После знака повтора отсутствует количество повторов числа 12,5.") << 10 << 0;
    QTest::newRow("number missing at the end") << S("5+") << S("Отсутствует число после знака \"+\".") << 3 << 0;
    QTest::newRow("number missing after blanks") << S("5+  ") << S("Отсутствует число после знака \"+\".") << 5 << 0;
    QTest::newRow("other separator") << S("5;6")
                                     << S("Найден недопустимый символ \";\".\rДля разделения чисел используется "
                                          "символ \"+\".")
                                     << 2 << 1;
    QTest::newRow("exponent") << S("1.5e3")
                              << S("Найден недопустимый символ \"e\".\rДля разделения чисел используется символ "
                                   "\"+\".")
                              << 4 << 1;
    QTest::newRow("lone CR is no blank") << S("5\r6")
                                         << S("Найден недопустимый символ \"\r\".\rДля разделения чисел "
                                              "используется символ \"+\".")
                                         << 2 << 1;
    QTest::newRow("sign") << S("5+-3") << S("Недопустимый символ \"-\" вместо числа.") << 3 << 1;
    QTest::newRow("lone separator") << S(".") << S("Недопустимый символ \".\" вместо числа.") << 1 << 1;
    // A bad count marks the whole group from the number on, not just the count: "1*101" starts at
    // 1 and is 5 long.
    QTest::newRow("count 101") << S("1*101") << S("101 - недопустимое количество осей.") << 1 << 5;
    // The group "2 * 0150" starts at the fourth character and takes 8 with its inner blanks. The
    // leading zero is marked too, but the message drops it.
    QTest::newRow("count spans from the number")
        << S("3+ 2 * 0150") << S("150 - недопустимое количество осей.") << 4 << 8;
    // This count does not fit a 32-bit integer, yet the message must still quote all 11 digits.
    // The marked length is 1 + 1 + 11 = 13.
    QTest::newRow("count beyond any integer")
        << S("2*99999999999") << S("99999999999 - недопустимое количество осей.") << 1 << 13;
}

void TestLoads::parseErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, errorPos);
    QFETCH(int, errorLength);
    try {
        TFloatList list(text);
        QFAIL("no error");
    } catch (const EBadFloatList &e) {
        QCOMPARE(e.Message(), message);
        QCOMPARE(e.ErrorPos, errorPos);
        QCOMPARE(e.ErrorLength, errorLength);
        // The list was built from text alone, so the error has no editor to refer to.
        QVERIFY(!e.Editor);
    }
}

void TestLoads::parseFieldNamesItsLine()
{
    QCOMPARE(Values(ParseFloatListField(nullptr, 4, S("1+2"))), (QList<double>{1, 2}));
    try {
        // The same text gives the same position as in parseErrors. The field variant adds the line
        // index passed in and extends the message with a request to correct or delete the data.
        ParseFloatListField(nullptr, 4, S("5+"));
        QFAIL("no error");
    } catch (const EBadFloatList &e) {
        QCOMPARE(e.LineIndex, 4);
        QCOMPARE(e.ErrorPos, 3);
        QCOMPARE(e.Message(), S("Отсутствует число после знака \"+\".\r\rДля сохранения данных необходимо исправить "
                                "или удалить неверные данные"));
    }
}

void TestLoads::listValues()
{
    TFloatList list;
    QCOMPARE(list.Sum(), 0.0);
    QCOMPARE(list.MaxValue(), 0.0);
    QCOMPARE(list.GetValue(0), 0.0);
    list.Add(-3);
    list.Add(-1.5);
    QCOMPARE(list.Sum(), -4.5);
    // The maximum starts from 0, so a list with only negative numbers yields 0 and not -1.5.
    QCOMPARE(list.MaxValue(), 0.0);
    QCOMPARE(list.GetValue(1), -1.5);
    // An index outside the list reads as 0 instead of failing. Vehicles with more axles than list
    // entries depend on this, see vehicleAxles.
    QCOMPARE(list.GetValue(2), 0.0);
    QCOMPARE(list.GetValue(-1), 0.0);
    list.Add(2.5);
    QCOMPARE(list.MaxValue(), 2.5);
}

// ---- Axle train ----

void TestLoads::axlesOfAPattern_data()
{
    QTest::addColumn<int>("axle");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("load");
    // Cumulative distances 6, 7.6 and the period 17.6, axle 1 at 20 m.
    QTest::newRow("front axle") << 1 << 20.0 << 6.0;
    // An entry's distance leads from axle 1 to the following axle, while its load belongs to its
    // own axle. Axle 2 therefore takes the distance of the first entry and the load of the second:
    // 20 - 6 = 14 m with load 12.
    QTest::newRow("second") << 2 << 14.0 << 12.0;
    QTest::newRow("third") << 3 << 12.4 << 12.0;
    // After the three axles the pattern repeats one period further back: 20 - 17.6 = 2.4 m, again
    // with the load of axle 1.
    QTest::newRow("next period") << 4 << 2.4 << 6.0;
    // This is -5.2 m. GetAxle does not clip positions to the span, so a caller has to drop axles
    // that stand outside it.
    QTest::newRow("beyond the support") << 6 << 20 - 17.6 - 7.6 << 12.0;
    // Axles are numbered from 1, and number 0 yields zeros.
    QTest::newRow("no axle 0") << 0 << 0.0 << 0.0;
}

void TestLoads::axlesOfAPattern()
{
    QFETCH(int, axle);
    QFETCH(double, x);
    QFETCH(double, load);
    TGetXPosition train(30, true, 3, {{6.0, 6}, {7.6, 12}, {17.6, 12}});
    train.FirstAxleX = 20;
    const TAxlePosition position = train.GetAxle(axle);
    QVERIFY(Near(position.X, x));
    QCOMPARE(position.Load, load);
}

void TestLoads::axleTrainSearch_data()
{
    QTest::addColumn<double>("spanLength");
    QTest::addColumn<bool>("periodic");
    QTest::addColumn<QList<double>>("distances");
    QTest::addColumn<QList<double>>("loads");
    QTest::addColumn<double>("position");
    // Axle 1 at mid-span gives 2.5 + 1.5, axle 2 at mid-span 1.5 + 2.5: the first stays.
    QTest::newRow("equal sums keep the first") << 10.0 << false << QList<double>{2, 0} << QList<double>{1, 1} << 5.0;
    // With axle 1 at 5 m the sum is 2.5 + 3 · 1.5 = 7. With axle 2 at 5 m, axle 1 stands at 7 m
    // and the sum is 1.5 + 3 · 2.5 = 9, so 7 wins.
    QTest::newRow("heavier second axle") << 10.0 << false << QList<double>{2, 0} << QList<double>{1, 3} << 7.0;
    QTest::newRow("single axle") << 10.0 << false << QList<double>{0} << QList<double>{4} << 5.0;
    // Axles at 9, 5 and 1 beat 5 and 1.
    QTest::newRow("periodic single axle") << 10.0 << true << QList<double>{4} << QList<double>{1} << 9.0;
    // With a period of 0 the repeated axles would all stand on one spot. The expected answer is
    // that of a single axle at mid-span, 10 / 2 = 5.
    QTest::newRow("periodic with period 0") << 10.0 << true << QList<double>{0} << QList<double>{1} << 5.0;
    QTest::newRow("no axles") << 10.0 << true << QList<double>{} << QList<double>{} << 0.0;
}

void TestLoads::axleTrainSearch()
{
    QFETCH(double, spanLength);
    QFETCH(bool, periodic);
    QFETCH(QList<double>, distances);
    QFETCH(QList<double>, loads);
    QFETCH(double, position);
    std::vector<TAxleEntry> axles;
    for (qsizetype i = 0; i < distances.size(); ++i)
        axles.push_back({distances[i], loads[i]});
    TGetXPosition search(spanLength, periodic, int(axles.size()), axles);
    QCOMPARE(search.FindMaxMomentPosition(), position);
    // The search must also leave its result in FirstAxleX, because GetAxle places the axles from
    // that field.
    QCOMPARE(search.FirstAxleX, position);
}

void TestLoads::periodicSearchFindsTheLargestMoment_data()
{
    QTest::addColumn<double>("spanLength");
    QTest::addColumn<QList<double>>("spacings");
    QTest::addColumn<QList<double>>("loads");
    // These are gaps between neighbouring axles, and the test adds them up into the cumulative
    // distances the search takes. The last gap leads to the next group, so the periods are 49.6
    // and 56.
    const QList<double> n18Spacings{6.0, 10.0, 6.0, 10.0, 6.0, 1.6, 10.0};
    const QList<double> n18Loads{29.43, 58.86, 29.43, 58.86, 29.43, 58.86, 58.86};
    const QList<double> n10Spacings{4, 8, 4, 8, 4, 8, 4, 4, 4, 8};
    const QList<double> n10Loads{14.715, 34.335, 14.715, 34.335, 14.715, 34.335, 17.1675, 46.5975, 14.715, 34.335};
    // The spans run from 3 m, which is shorter than all the gaps except 1.6, to 80 m, which is
    // longer than either period and holds axles of more than one group.
    for (double l : {3.0, 12.0, 33.0, 80.0}) {
        QTest::addRow("18-type column, L %g", l) << l << n18Spacings << n18Loads;
        QTest::addRow("10-type column, L %g", l) << l << n10Spacings << n10Loads;
    }
}

// The moment is piecewise linear in the position with its peaks where an axle stands at mid-span, so no position of
// a fine scan may beat the search.
void TestLoads::periodicSearchFindsTheLargestMoment()
{
    QFETCH(double, spanLength);
    QFETCH(QList<double>, spacings);
    QFETCH(QList<double>, loads);
    std::vector<TAxleEntry> axles;
    double distance = 0;
    for (qsizetype i = 0; i < spacings.size(); ++i) {
        distance += spacings[i];
        axles.push_back({distance, loads[i]});
    }
    // The last cumulative distance already contains the gap to the next group, so it is the length
    // of one period.
    const double period = distance;
    // Recomputes the moment without GetAxle, so an error there cannot hide an error in the search.
    // Each axle on the span adds its load times half the distance to the nearer support.
    auto moment = [&](double firstX) {
        double sum = 0;
        // Runs until the first axle of a group lies more than a period behind the support at 0.
        // Groups that no longer reach the span add nothing, because of the check on x.
        for (int q = 0; q * period <= firstX + period; ++q)
            for (qsizetype i = 0; i < loads.size(); ++i) {
                const double x = firstX - q * period - (i == 0 ? 0.0 : axles[std::size_t(i - 1)].Distance);
                if (x > 0 && x < spanLength)
                    sum += loads[i] * 0.5 * std::min(x, spanLength - x);
            }
        return sum;
    };
    TGetXPosition search(spanLength, true, int(axles.size()), axles);
    const double best = moment(search.FindMaxMomentPosition());
    double scanned = 0;
    // Once the first axle has passed the far support the train covers the whole span, and the
    // moment repeats with the period. Going two periods beyond the span therefore covers every
    // distinct arrangement, in steps of 1 cm.
    for (double x = 0; x <= spanLength + 2 * period; x += 0.01)
        scanned = std::max(scanned, moment(x));
    // The check is one-sided: the scan can step over a peak and come out slightly lower, but it
    // must not come out higher. The 1e-9 absorbs rounding.
    QVERIFY2(best >= scanned - 1e-9, qPrintable(QStringLiteral("%1 < %2").arg(best).arg(scanned)));
}

void TestLoads::forceFormulas_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("spanLength");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("offsetX");
    QTest::newRow("part of the span, K 1") << 1 << 10.0 << 4.0 << 0.0;
    // For an even K the series term of a force centred on the span comes out as 0, because the
    // sine takes opposite signs on the two halves. The odd values of K give the terms that differ
    // from 0.
    QTest::newRow("part of the span, K 4") << 4 << 10.0 << 4.0 << 0.0;
    QTest::newRow("nearly whole span, K 3") << 3 << 12.0 << 11.5 << 0.0;
    QTest::newRow("offset does not move it") << 5 << 18.0 << 5.0 << 3.0;
    // A negative length, or one not below the span, means that the whole span is loaded. The last
    // three rows cover -1, exactly the span, and more than the span.
    QTest::newRow("whole span by -1, K 1") << 1 << 10.0 << -1.0 << 0.0;
    QTest::newRow("whole span by L, K 2") << 2 << 10.0 << 10.0 << 0.0;
    QTest::newRow("longer than the span, K 7") << 7 << 6.0 << 8.0 << 0.0;
}

// A distributed force against the same intensity cut into many point forces.
void TestLoads::forceFormulas()
{
    QFETCH(int, k);
    QFETCH(double, spanLength);
    QFETCH(double, length);
    QFETCH(double, offsetX);
    const double q = 2.5;
    const double a = 1.6;
    // The first argument is the loaded length, where TPower takes a position along the span.
    const TDivided divided(length, 0.3, q);
    const bool whole = !(length >= 0 && length < spanLength);
    const double c = whole ? spanLength : length;
    const int pieces = 20000;
    double moment = 0;
    double term = 0;
    for (int i = 0; i < pieces; ++i) {
        // Each piece is a point force in the middle of its slice, and the slices are centred on
        // the span. With L = 10 and c = 4 they run from 3 to 7 m and are 0.2 mm long. They get
        // offset 0 below, while the distributed force gets offsetX, which proves that the offset
        // has no effect on it.
        const TPower piece((spanLength - c) / 2 + c * (i + 0.5) / pieces, 0.3, q * c / pieces);
        moment += piece.GetMoment(spanLength, 0);
        term += piece.GetSeriesTerm(k, spanLength, a, 0);
    }
    QVERIFY(Near(divided.GetMoment(spanLength, offsetX), moment, 1e-6));
    QVERIFY(std::abs(divided.GetSeriesTerm(k, spanLength, a, offsetX) - term) < 1e-6);
    // The closed form for a centred load of length c: with q = 2.5, L = 10 and c = 4 it is 2.5 · 4
    // · 16 / 8 = 20. With c = L it becomes the familiar q · L² / 8.
    QVERIFY(Near(divided.GetMoment(spanLength, offsetX), q * c * (2 * spanLength - c) / 8));

    // A point force: the moment follows the influence line and OffsetX moves it.
    const TPower power(2.0, 0.0, 3.0);
    // The offset moves the force from 2 to 5 m, which is mid-span, so the moment is 3 · 0.5 · 5 =
    // 7.5. In the next check it lands at 11 m, off the span, and gives 0.
    QCOMPARE(power.GetMoment(10, 3), 3 * 0.5 * 5);
    QCOMPARE(power.GetMoment(10, 9), 0.0);
    QVERIFY(Near(power.GetSeriesTerm(k, spanLength, a, offsetX),
                 2 * 3.0 / (spanLength * a) * std::sin(k * M_PI * (2.0 + offsetX) / spanLength)));
}

// ---- The vehicle ----

void TestLoads::vehicleAxles()
{
    TMovingLoad vehicle(1.1, 1.2);
    // Set before AddAxles, because the wheel lines are centred in this width: a track of 1.8 gives
    // (2.5 - 1.8) / 2 = 0.35 and 2.15. The third axle has track 0, so both its wheels fall on
    // 1.25.
    vehicle.Width = 2.5;
    // The third axle has no load, distance or track in the lists: they count as 0.
    vehicle.AddAxles(3, TFloatList(S("10+12")), TFloatList(S("4+1.5")), TFloatList(S("1.8+2")));
    QCOMPARE(vehicle.MaxTrack, 2.0);
    QCOMPARE(vehicle.Count(), 6);
    // Each wheel carries half the axle load, multiplied by both constructor factors and 9.81: 10 /
    // 2 · 1.1 · 1.2 · 9.81 = 64.746.
    const double p1 = 10.0 / 2 * 1.1 * 1.2 * 9.81;
    const double p2 = 12.0 / 2 * 1.1 * 1.2 * 9.81;
    // Distances are gaps that AddAxles sums up, 4 + 1.5 = 5.5, unlike the cumulative distances of
    // TGetXPosition. Each axle adds its two wheels one after the other.
    QCOMPARE(Column(vehicle, &TPower::X), (QList<double>{0, 0, 4, 4, 5.5, 5.5}));
    QCOMPARE(Column(vehicle, &TPower::Y), (QList<double>{0.35, 2.15, 0.25, 2.25, 1.25, 1.25}));
    QCOMPARE(Column(vehicle, &TPower::Value), (QList<double>{p1, p1, p2, p2, 0, 0}));
}

void TestLoads::vehiclePlacedForMaxMoment_data()
{
    QTest::addColumn<QString>("loads");
    QTest::addColumn<double>("offsetX");
    // Forces at 0 and 2 m; the search runs from the last one.
    QTest::newRow("equal axles: last axle at mid-span") << S("1+1") << 3.0;
    QTest::newRow("heavier last axle") << S("1+3") << 3.0;
    // With offset 5 the first axle stands at mid-span and the last at 7 m, giving 3 · 2.5 + 1.5 =
    // 9. With offset 3 the sum is 3 · 1.5 + 2.5 = 7. On a tie the last axle stays at mid-span, as
    // in the first row.
    QTest::newRow("heavier first axle") << S("3+1") << 5.0;
}

void TestLoads::vehiclePlacedForMaxMoment()
{
    QFETCH(QString, loads);
    QFETCH(double, offsetX);
    TMovingLoad vehicle(1, 1);
    vehicle.Width = 2.5;
    vehicle.AddAxles(2, TFloatList(loads), TFloatList(S("2")), TFloatList(S("1.9*2")));
    vehicle.PlaceForMaxMoment(10);
    QCOMPARE(vehicle.OffsetX, offsetX);

    // A load without forces has nothing to place, so its offset must remain as it was.
    TLoad empty;
    empty.OffsetX = 7;
    empty.PlaceForMaxMoment(10);
    QCOMPARE(empty.OffsetX, 7.0);
}

void TestLoads::vehiclePlacedAcross_data()
{
    QTest::addColumn<double>("safetyStripe");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("placement");
    QTest::addColumn<double>("offsetY");
    // G 8, YWay 1, track 1.9.
    QTest::newRow("centred") << 1.0 << 2.5 << 1 << 3.75;
    // The wheel line lies (2.5 - 1.9) / 2 = 0.3 inside the vehicle and has to reach 1 + 1 = 2, so
    // the offset is 1.7. On the right, the line at 2.2 has to reach 1 + 8 - 1 = 8, which gives
    // 5.8.
    QTest::newRow("left wheel line on the band") << 1.0 << 2.5 << 2 << 1.7;
    QTest::newRow("right wheel line on the band") << 1.0 << 2.5 << 3 << 5.8;
    // The wheel line alone would give 1.5 - 0.8 = 0.7, with the vehicle's side off the
    // carriageway. The 0.5 m clearance wins: 1 + 0.5 = 1.5. In the next row the far side stops at
    // 9 - 0.5 = 8.5, so the offset is 5.
    QTest::newRow("left kept 0.5 m from the edge") << 0.5 << 3.5 << 2 << 1.5;
    QTest::newRow("right kept 0.5 m from the edge") << 0.5 << 3.5 << 3 << 5.0;
    QTest::newRow("other placement changes nothing") << 1.0 << 2.5 << 4 << -7.0;
}

void TestLoads::vehiclePlacedAcross()
{
    QFETCH(double, safetyStripe);
    QFETCH(double, width);
    QFETCH(int, placement);
    QFETCH(double, offsetY);
    TMovingLoad vehicle(1, 1);
    vehicle.Width = width;
    vehicle.AddAxles(1, TFloatList(S("10")), TFloatList(), TFloatList(S("1.9")));
    vehicle.OffsetY = -7;
    TCarriagewayData way;
    way.G = 8;
    way.YWay = 1;
    way.SafetyStripe = safetyStripe;
    vehicle.PlaceAcross(placement, way);
    QVERIFY(Near(vehicle.OffsetY, offsetY));
}

void TestLoads::vehicleFromRecord()
{
    // Declared first so that it is destroyed last: the folder goes only after the query and the
    // database are gone.
    QTemporaryDir dir;
    TDatabase db(QStringLiteral("LoadsTest"), QStringLiteral("loads.sqlite"));
    db.Open(dir.path(), true);
    db.ExecScript(S("CREATE TABLE Load (Load_No INTEGER PRIMARY KEY, Load_NumberAxes SMALLINT,"
                    " Load_DistanceOfAxes VARCHAR(100), Load_LoadOfAxes VARCHAR(100), Load_WheelsTrack VARCHAR(100),"
                    " Load_Width DOUBLE, Load_SafetyFactor DOUBLE, Load_DynamicFactor DOUBLE);"
                    "INSERT INTO Load VALUES (1, 3, '1,4 + 3', '6 + 10*2', '1.9*3', 2.5, 1.1, 1.3),"
                    " (2, 2, '4', '8+8', '1.9;2', 2.5, 1, 1);"));
    TQuery query;
    query.SetDatabaseName(QStringLiteral("LoadsTest"));
    query.SQL() << QStringLiteral("SELECT * FROM Load ORDER BY Load_No");
    query.Open();

    const TLoadRecord record = ReadLoadRecord(query);
    QCOMPARE(record.Load_NumberAxes, 3);
    QCOMPARE(record.Load_LoadOfAxes, S("6 + 10*2"));
    QCOMPARE(record.Load_DynamicFactor, 1.3);
    const auto vehicle = CreateMovingLoad(record);
    QCOMPARE(vehicle->Count(), 6);
    QCOMPARE(Column(*vehicle, &TPower::X), (QList<double>{0, 0, 1.4, 1.4, 4.4, 4.4}));
    QCOMPARE(vehicle->Width, 2.5);
    QCOMPARE(vehicle->MaxTrack, 1.9);
    // Item 4 is the first wheel of the third axle, 4.4 m along the span. Its moment is 70.1415 ·
    // 0.5 · 4.4, with the safety and dynamic factors of the record inside the wheel force.
    QVERIFY(Near(vehicle->Items(4)->GetMoment(10, 0), 10.0 / 2 * 1.1 * 1.3 * 9.81 * 0.5 * 4.4));

    query.Next();
    try {
        // The loads and distances of this record parse, and the track "1.9;2" fails at its fourth
        // character. The error must carry the line number given for the track, which is 3.
        CreateMovingLoad(ReadLoadRecord(query), TLoadRecordLines{nullptr, 1, 2, 3});
        QFAIL("no error");
    } catch (const EBadFloatList &e) {
        QCOMPARE(e.LineIndex, 3);
        QCOMPARE(e.ErrorPos, 4);
        QCOMPARE(e.ErrorLength, 1);
    }
}

// ---- Normative loads ----

void TestLoads::heavyWheeledLoad_data()
{
    QTest::addColumn<double>("spanLength");
    QTest::addColumn<double>("wheel");
    QTest::addColumn<QList<double>>("axles");
    // Four axles stand 1.2 m apart with one at mid-span, and those off the span are left out. At L
    // 1 the neighbours of the axle at 0.5 would be at 1.7 and -0.7, so one remains. At L 3 the
    // fourth would be at -0.9.
    QTest::newRow("L 1: factor 1.3, axles inside only") << 1.0 << 98.1 * 1.3 << QList<double>{0.5};
    QTest::newRow("L 3: factor 1.2") << 3.0 << 117.72 << QList<double>{2.7, 1.5, 0.3};
    QTest::newRow("L 5: factor 1.1") << 5.0 << 107.91 << QList<double>{3.7, 2.5, 1.3, 0.1};
    QTest::newRow("L 24: factor 1.1") << 24.0 << 107.91 << QList<double>{13.2, 12, 10.8, 9.6};
}

void TestLoads::heavyWheeledLoad()
{
    QFETCH(double, spanLength);
    QFETCH(double, wheel);
    QFETCH(QList<double>, axles);
    // The last argument decides how the code is read: code 2 means this wheeled load with 2, but
    // the Н-30 columns with 1 in columnLoads.
    TDesignedLoads loads(2, Way(spanLength), 1.0, 4, 2);
    QCOMPARE(loads.Count(), 3);
    QCOMPARE(loads.RowCount(), 3);
    const TLoad &load = *loads.GetLoad(0);
    QCOMPARE(load.Width, 3.5);
    QCOMPARE(load.Count(), 2 * int(axles.size()));
    for (int i = 0; i < load.Count(); ++i) {
        const auto &power = dynamic_cast<const TPower &>(*load.Items(i));
        QVERIFY(Near(power.Value, wheel));
        // Items come in pairs, one pair per axle, so i / 2 is the axle. Within a pair the wheel
        // lines alternate between 0.4 and 3.1, a track of 2.7 centred in the width of 3.5.
        QVERIFY(Near(power.X, axles[i / 2]));
        QCOMPARE(power.Y, i % 2 ? 3.1 : 0.4);
    }
}

void TestLoads::singlePlacements_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("width");
    QTest::addColumn<QList<double>>("offsets");
    QTest::addColumn<QString>("placementText");
    // G 8, YWay 1.5, safety band 1.
    const QString band = S("на край полосы безопасности");
    const QString rim = S("0.25м от ограждения до края обода");
    // Offsets are listed as centred, left, right. On the band it is the vehicle's side that stands
    // at the limit: 1.5 + 1 = 2.5 on the left and 1.5 + 8 - 1 - 3.5 = 5 on the right. The 0.25 m
    // rows use 0.25 in place of the band, giving 1.75 and 5.75.
    QTest::newRow("1: НК-80 on the band") << 1 << S("НК-80") << 3.5 << QList<double>{3.75, 2.5, 5.0} << band;
    QTest::newRow("3: НК-80 0.25 m") << 3 << S("НК-80") << 3.5 << QList<double>{3.75, 1.75, 5.75} << rim;
    QTest::newRow("4: НГ-60 0.25 m") << 4 << S("НГ-60") << 3.3 << QList<double>{3.85, 1.75, 5.95} << rim;
    QTest::newRow("6: НГ-30 0.25 m") << 6 << S("НГ-30") << 3.0 << QList<double>{4.0, 1.75, 6.25} << rim;
    QTest::newRow("8: НГ-60 on the band") << 8 << S("НГ-60") << 3.3 << QList<double>{3.85, 2.5, 5.2} << band;
    QTest::newRow("10: НГ-60 0.25 m") << 10 << S("НГ-60") << 3.3 << QList<double>{3.85, 1.75, 5.95} << rim;
}

void TestLoads::singlePlacements()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(double, width);
    QFETCH(QList<double>, offsets);
    QFETCH(QString, placementText);
    TDesignedLoads loads(code, Way(20), 1.25, 4, 0);
    QCOMPARE(loads.Factor, 1.25);
    QCOMPARE(loads.CrowdRows, 0);
    QCOMPARE(loads.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(loads.GetLoad(i)->Width, width);
        QVERIFY(Near(loads.GetLoad(i)->OffsetY, offsets[i]));
    }
    QCOMPARE(loads.Title, S("\tИзгибающие моменты от одиночной нагрузки ") + name
                              + S(" (кН·м):\r\n\r\n1. установка на ось проезжей части\r\n2. смещение влево (")
                              + placementText + S(")\r\n3. смещение вправо (") + placementText + S(")\r\n"));
    // The other two vehicles rest on two distributed strips instead of wheels, so their moment is
    // twice the closed form from forceFormulas. For НГ-60 that is 2 · 64.9 · 5 · 35 / 8 =
    // 2839.375. The set's Factor of 1.25 does not enter this moment.
    if (name != S("НК-80")) {
        const TLoad &load = *loads.GetLoad(0);
        QCOMPARE(CountOf(load, true), 2);
        const double q = name == S("НГ-60") ? 59 * 1.1 : 36.8 * 1.1;
        const double c = name == S("НГ-60") ? 5.0 : 4.0;
        QVERIFY(Near(load.GetMidspanMoment(20), 2 * q * c * (40 - c) / 8));
    }
}

void TestLoads::laneLoads_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("spanLength");
    QTest::addColumn<int>("axles");
    QTest::addColumn<double>("wheel");
    QTest::addColumn<double>("laneIntensity");
    const double a11 = 4.905 * 11;
    // Up to 3 m a single axle is used, and from 3.1 m two. The axle factor falls evenly to 1.2 at
    // 30 m, and the dynamic factor 1 + (45 - L) / 135 falls to 1 at 45 m. The lane strips take a
    // constant 1.2 instead of the falling axle factor.
    QTest::newRow("А11 L 3: one axle") << 1 << 3.0 << 1 << (1.2 + 27 * 0.3 / 30) * (1 + 42.0 / 135) * a11
                                       << 1.2 * (1 + 42.0 / 135) * 0.49 * 11;
    QTest::newRow("А11 L 3.1: two axles")
        << 1 << 3.1 << 2 << (1.2 + 26.9 * 0.3 / 30) * (1 + 41.9 / 135) * a11 << 1.2 * (1 + 41.9 / 135) * 0.49 * 11;
    QTest::newRow("А11 L 20") << 1 << 20.0 << 2 << 83.1307 << 7.66578;
    QTest::newRow("А11 L 30: tandem 1.2")
        << 1 << 30.0 << 2 << 1.2 * (1 + 15.0 / 135) * a11 << 1.2 * (1 + 15.0 / 135) * 0.49 * 11;
    QTest::newRow("А11 L 45: dynamic 1.0") << 1 << 45.0 << 2 << 1.2 * a11 << 1.2 * 0.49 * 11;
    QTest::newRow("А11 L 60: dynamic stays 1.0") << 1 << 60.0 << 2 << 1.2 * a11 << 1.2 * 0.49 * 11;
    QTest::newRow("А8 L 45") << 8 << 45.0 << 2 << 47.088 << 4.704;
}

void TestLoads::laneLoads()
{
    QFETCH(int, code);
    QFETCH(double, spanLength);
    QFETCH(int, axles);
    QFETCH(double, wheel);
    QFETCH(double, laneIntensity);
    // Three lanes on a width of 11.5. The first three loads use all of them and count as
    // CrowdRows, to be combined with loaded sidewalks; the last two use one lane fewer, hence the
    // widths 3 · 3 = 9 and 2 · 3 = 6.
    TDesignedLoads loads(code, Way(spanLength, 11.5, 3), 1.0, 6, 1);
    QCOMPARE(loads.Count(), 5);
    QCOMPARE(loads.RowCount(), 5);
    QCOMPARE(loads.CrowdRows, 3);
    const TLoad &centred = *loads.GetLoad(0);
    QCOMPARE(centred.Width, 9.0);
    QCOMPARE(loads.GetLoad(3)->Width, 6.0);
    QCOMPARE(CountOf(centred, false), 3 * 2 * axles);
    QCOMPARE(CountOf(centred, true), 3 * 2);
    const QList<double> values = Column(centred, &TPower::Value);
    for (int i = 0; i < centred.Count(); ++i) {
        const auto &power = dynamic_cast<const TPower &>(*centred.Items(i));
        if (dynamic_cast<const TDivided *>(&power)) {
            // A distributed force keeps its length in X, so here the strip covers the whole span.
            QCOMPARE(power.X, spanLength);
            // One lane has the full strip intensity and the others 0.6 of it. The wheel forces are
            // not reduced, so the branch below accepts just one value.
            QVERIFY(Near(power.Value, laneIntensity, 1e-5) || Near(power.Value, 0.6 * laneIntensity, 1e-5));
        } else {
            QVERIFY(Near(power.Value, wheel, 1e-5));
            QVERIFY(power.X == spanLength / 2 || power.X == spanLength / 2 + 1.5);
        }
    }
    QCOMPARE(Column(centred, &TPower::Y).first(), 0.55);
    // The wheel lines of a lane lie (3 - 1.9) / 2 = 0.55 from its sides. The last line belongs to
    // the third lane, two lanes of 3 m further on: 0.55 + 6 + 1.9 = 8.45.
    QVERIFY(Near(Column(centred, &TPower::Y).last(), 0.55 + 6.0 + 1.9));
    const QString sign = code == 1 ? S("А11") : S("А8");
    QCOMPARE(loads.Title, S("\tИзгибающие моменты от автомобильной нагрузки ") + sign
                              + S(" (кН·м)\r\n\r\n\tКоличество колонн автомобилей = 3 (при загруженных тротуарах):\r\n"
                                  "1. установка на ось проезжей части\r\n"
                                  "2. смещение влево (на край полосы безопасности)\r\n"
                                  "3. смещение вправо (на край полосы безопасности)\r\n"
                                  "\tКоличество колонн автомобилей = 2 (при незагруженных тротуарах):\r\n"
                                  "4. смещение влево (на край проезжей части)\r\n"
                                  "5. смещение вправо (на край проезжей части)\r\n"));
}

void TestLoads::laneIntensities_data()
{
    QTest::addColumn<int>("lanes");
    QTest::addColumn<int>("placement");
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<double>("offsetY");
    // G 8, YWay 1.5, safety band 1; one share per lane.
    QTest::newRow("one lane, placement 5 full") << 1 << 5 << QList<double>{1.0} << 6.5;
    QTest::newRow("one lane, placement 3 full") << 1 << 3 << QList<double>{1.0} << 5.5;
    QTest::newRow("two lanes, centred") << 2 << 1 << QList<double>{1.0, 0.6} << 2.5;
    QTest::newRow("two lanes, left on the band") << 2 << 2 << QList<double>{1.0, 0.6} << 2.5;
    // The full intensity goes to the lane on the side the load is shifted to, so for a shift to
    // the right the last lane has it. The offset cannot show the difference: two lanes take 6 m,
    // exactly what remains between the bands, and the first three placements all give 2.5.
    QTest::newRow("two lanes, right on the band") << 2 << 3 << QList<double>{0.6, 1.0} << 2.5;
    // Placements 4 and 5 use one lane fewer, so three lanes give two shares.
    QTest::newRow("three lanes, left at the edge") << 3 << 4 << QList<double>{1.0, 0.6} << 1.5;
    QTest::newRow("three lanes, right at the edge") << 3 << 5 << QList<double>{0.6, 1.0} << 3.5;
}

void TestLoads::laneIntensities()
{
    QFETCH(int, lanes);
    QFETCH(int, placement);
    QFETCH(QList<double>, shares);
    QFETCH(double, offsetY);
    const TCarriagewayData way = Way(40, 8.0, lanes);
    TDesignedLoads loads(1, way, 1.0, 6, 1);
    const TLoad &load = *loads.GetLoad(placement - 1);
    QVERIFY(Near(load.OffsetY, offsetY));
    const double q = 1.2 * (1 + 5.0 / 135) * 0.49 * 11;
    QList<double> intensities;
    for (int i = 0; i < load.Count(); ++i)
        if (const auto *divided = dynamic_cast<const TDivided *>(load.Items(i)))
            intensities << divided->Value / q;
    // Each lane contributes two strips that follow each other in the list, hence the pairs 2j and
    // 2j + 1 below.
    QCOMPARE(intensities.size(), 2 * shares.size());
    for (qsizetype j = 0; j < shares.size(); ++j) {
        QVERIFY(Near(intensities[2 * j], shares[j]));
        QVERIFY(Near(intensities[2 * j + 1], shares[j]));
    }
}

void TestLoads::columnLoads_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("spanLength");
    QTest::addColumn<double>("g");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QList<double>>("wheels");
    QTest::addColumn<QString>("name");
    // Wheel forces before any factor. The test divides each force by the expected factor and looks
    // the result up here. Н-8 and Н-13 share the list of Н-10 and differ by a type factor of 0.8
    // or 1.3.
    const QList<double> n30{29.43, 58.86};
    const QList<double> n18{29.43, 58.86};
    const QList<double> n10{14.715, 34.335, 17.1675, 46.5975};
    // factor: dynamic × 1.4 × column reduction × type factor.
    QTest::newRow("Н-10 narrower than 2.7: no column") << 5 << 20.0 << 2.69 << 0 << 0.0 << n10 << S("Н-10");
    // The reduction for several columns does not apply yet at 25 m, but it does in the Н-18 row at
    // 26 m. The dynamic factor is 1 + 0.3 · (45 - L) / 40, here 1.15, and remains 1 beyond 45 m.
    QTest::newRow("Н-10 4 columns at L 25: no reduction") << 5 << 25.0 << 11.5 << 4 << 1.15 * 1.4 << n10 << S("Н-10");
    QTest::newRow("Н-10 4 columns at L 30: 0.7")
        << 5 << 30.0 << 11.5 << 4 << (1 + 0.3 * 15 / 40) * 1.4 * 0.7 << n10 << S("Н-10");
    QTest::newRow("Н-8 2 columns at L 5") << 6 << 5.0 << 6.0 << 2 << 1.3 * 1.4 * 0.8 << n10 << S("Н-8");
    QTest::newRow("Н-13 3 columns at L 45: 0.8") << 4 << 45.0 << 8.4 << 3 << 1.0 * 1.4 * 0.8 * 1.3 << n10 << S("Н-13");
    QTest::newRow("Н-18 2 columns at L 26: 0.9")
        << 3 << 26.0 << 6.0 << 2 << (1 + 0.3 * 19 / 40) * 1.4 * 0.9 << n18 << S("Н-18");
    // 5.9 is exactly what two wide columns need, 2.9 + 3.0, so the limit itself must still give
    // two.
    QTest::newRow("Н-18 by code 10") << 10 << 12.0 << 5.9 << 2 << (1 + 0.3 * 33 / 40) * 1.4 << n18 << S("Н-18");
    QTest::newRow("Н-30 3 columns at L 33: 0.8")
        << 2 << 33.0 << 11.5 << 3 << (1 + 0.3 * 12 / 40) * 1.4 * 0.8 << n30 << S("Н-30");
    QTest::newRow("Н-30 1 column at L 60") << 2 << 60.0 << 3.0 << 1 << 1.4 << n30 << S("Н-30");
}

void TestLoads::columnLoads()
{
    QFETCH(int, code);
    QFETCH(double, spanLength);
    QFETCH(double, g);
    QFETCH(int, columns);
    QFETCH(double, factor);
    QFETCH(QList<double>, wheels);
    QFETCH(QString, name);
    TCarriagewayData way = Way(spanLength, g);
    TDesignedLoads loads(code, way, 1.0, 5, 1);
    QCOMPARE(loads.Count(), 3);
    QCOMPARE(loads.CrowdRows, 3);
    const bool wide = name == S("Н-18") || name == S("Н-30");
    const double width = wide ? 2.9 + 3.0 * (columns - 1) : 2.7 + 2.8 * (columns - 1);
    // Same order as in the title checked below: centred, at the left edge, at the right edge.
    const QList<double> offsets{(g - width) / 2 + way.YWay, way.YWay, way.YWay + g - width};
    for (int i = 0; i < 3; ++i) {
        const TLoad &load = *loads.GetLoad(i);
        QVERIFY(Near(load.Width, width));
        QVERIFY(Near(load.OffsetY, offsets[i]));
        if (columns == 0) {
            QCOMPARE(load.Count(), 0);
            QCOMPARE(load.GetMidspanMoment(spanLength), 0.0);
            continue;
        }
        QVERIFY(load.Count() > 0);
        // Collects the distinct wheel lines. The set compares doubles exactly, so all wheels of a
        // line must carry the identical Y for the count of two lines per column to hold.
        std::set<double> lines;
        for (int f = 0; f < load.Count(); ++f) {
            const auto &power = dynamic_cast<const TPower &>(*load.Items(f));
            QVERIFY(power.X > 0 && power.X < spanLength);
            lines.insert(power.Y);
            const double wheel = power.Value / factor;
            QVERIFY2(std::any_of(wheels.begin(), wheels.end(), [&](double w) { return Near(wheel, w); }),
                     qPrintable(QString::number(wheel)));
        }
        QCOMPARE(int(lines.size()), 2 * columns);
        // The first line lies 0.5 m inside the width, and the last is the far wheel of the last
        // column. For four narrow columns that is 0.5 + 2.8 · 3 + 1.7 = 10.6.
        QVERIFY(Near(*lines.rbegin(), 0.5 + (wide ? 3.0 : 2.8) * (columns - 1) + (wide ? 1.9 : 1.7)));
    }
    QCOMPARE(loads.Title, S("\tИзгибающие моменты от автомобильной нагрузки ") + name
                              + S(" (кН·м)\r\n\r\n\tКоличество колонн автомобилей = ") + QString::number(columns)
                              + S(":\r\n1. установка на ось проезжей части\r\n"
                                  "2. смещение влево (на край проезжей части)\r\n"
                                  "3. смещение вправо (на край проезжей части)\r\n"));
}

void TestLoads::codeWithoutLoads()
{
    // With kind 1 the other tests use the codes 1 to 6, 8 and 10. The ones tried here are gaps or
    // lie outside, and must end in an exception instead of an empty set of loads.
    for (int kind : {1, 2})
        for (int code : {0, 7, 9, 11}) {
            try {
                TDesignedLoads loads(code, Way(20), 1.0, 4, kind);
                QFAIL("no error");
            } catch (const Exception &e) {
                QCOMPARE(e.Message(), S("Этого не бывает"));
            }
        }
}

void TestLoads::crowd_data()
{
    QTest::addColumn<double>("spanLength");
    QTest::addColumn<double>("yWay");
    QTest::addColumn<double>("flangesWidth");
    QTest::addColumn<double>("intensity");
    QTest::addColumn<QString>("message");
    // Sidewalks 1 m, safety strips 0.5 m, G 8.
    QTest::newRow("L 20") << 20.0 << 1.5 << 11.0 << 4.2336 << QString();
    // On a long span the intensity stops at its lower bound: 1.96 · 1.2 = 2.352.
    QTest::newRow("L 200: not below 1.96") << 200.0 << 1.5 << 11.0 << 2.352 << QString();
    // The sidewalk middles fall on 1 - 1 = 0 and 1 + 8 + 1 = 10, exactly the limits. Standing on
    // the limit still counts as supported.
    QTest::newRow("middles on the outer flange edges") << 20.0 << 1.0 << 10.0 << 4.2336 << QString();
    // The left middle is at 0.75 - 0.5 - 0.5 = -0.25, so the message reports 0,250 m. In the next
    // row the right one is at 1.5 + 8 + 1 = 10.5 against a width of 10, which makes 0,500 m.
    QTest::newRow("left middle in the air")
        << 20.0 << 0.75 << 11.0 << 0.0
        << S("Внимание|Середина левого тротуара висит в воздухе!\rНе хватает 0,250м.\r\rРасчет не выполнен.");
    QTest::newRow("right middle in the air")
        << 20.0 << 1.5 << 10.0 << 0.0
        << S("Внимание|Середина правого тротуара висит в воздухе!\rНе хватает 0,500м.\r\rРасчет не выполнен.");
}

void TestLoads::crowd()
{
    QFETCH(double, spanLength);
    QFETCH(double, yWay);
    QFETCH(double, flangesWidth);
    QFETCH(double, intensity);
    QFETCH(QString, message);
    TCarriagewayData way = Way(spanLength);
    way.YWay = yWay;
    // Must exist before the crowd loads are built, because their constructor shows the message box
    // itself before it throws EAbort.
    TMessageLog log;
    if (!message.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(EAbort, TCrowdLoads(4, way, flangesWidth));
        QCOMPARE(log.Texts, QStringList{message});
        return;
    }
    TCrowdLoads crowd(4, way, flangesWidth);
    QVERIFY(log.Texts.isEmpty());
    QCOMPARE(crowd.Count(), 3);
    QCOMPARE(crowd.RowCount(), 3);
    // From the carriageway edge outwards: the 0.5 m safety strip, then half of the 1 m sidewalk.
    // The three loads are left, right and both sidewalks.
    const QList<double> left{yWay - 0.5 - 0.5};
    const QList<double> right{yWay + 8 + 0.5 + 0.5};
    QCOMPARE(Column(*crowd.GetLoad(0), &TPower::Y), left);
    QCOMPARE(Column(*crowd.GetLoad(1), &TPower::Y), right);
    QCOMPARE(Column(*crowd.GetLoad(2), &TPower::Y), left + right);
    // The length of -1 stands for the whole span, as in forceFormulas.
    QCOMPARE(Column(*crowd.GetLoad(2), &TPower::X), (QList<double>{-1, -1}));
    for (double value : Column(*crowd.GetLoad(2), &TPower::Value))
        QVERIFY(Near(value, intensity));
    QVERIFY(crowd.Title.startsWith(S("\tИзгибающие моменты от временной нагрузки на тротуарах (кН·м):\r\n\r\n")));
}

// ---- Moment matrix and log ----

void TestLoads::momentMatrix()
{
    TLoads loads(2);
    QVERIFY(loads.GetMomentRow(0).empty());
    loads.SetRowCount(3);
    // Three rows for the loads plus one at index 3 for the maxima, each as long as the constructor
    // argument. Any other index gives an empty row, not an error, so a caller must check before
    // using element 0.
    QCOMPARE(loads.GetMomentRow(3).size(), std::size_t(2));
    QVERIFY(loads.GetMomentRow(4).empty());
    QVERIFY(loads.GetMomentRow(-1).empty());
    QVERIFY(!loads.GetLoad(0));
    const double rows[3][2] = {{-5, 2}, {-1, 2}, {-3, 1}};
    for (int i = 0; i < 3; ++i)
        std::copy(std::begin(rows[i]), std::end(rows[i]), loads.GetMomentRow(i).begin());
    // No loads were created, so the calculation must keep the rows filled in by hand and only work
    // out the maximum row. A null device means no log is written.
    loads.CalcAndLogMoments(nullptr);
    // Signed maximum from 0: negative moments leave it at 0.
    QCOMPARE(loads.GetMomentRow(3)[0], 0.0);
    QCOMPARE(loads.GetMomentRow(3)[1], 2.0);

    TLoads crowd(2);
    crowd.SetRowCount(1);
    crowd.GetMomentRow(0)[0] = 0.5;
    crowd.GetMomentRow(0)[1] = 0.25;
    crowd.CalcAndLogMoments(nullptr);
    // Limits the crowd moments to the first two rows: -5 + 0.5 = -4.5 and 2 + 0.25 = 2.25, while
    // the third row keeps its -3.
    loads.CrowdRows = 2;
    loads.AddCrowdMoments(crowd);
    QCOMPARE(loads.GetMomentRow(0)[0], -4.5);
    QCOMPARE(loads.GetMomentRow(1)[1], 2.25);
    QCOMPARE(loads.GetMomentRow(2)[0], -3.0);
}

void TestLoads::logTable_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("text");
    // The table is the matrix turned over: a line per matrix column, a table column per load, and
    // the signed maximum last. Numbers have two decimals and a comma.
    const QString table = S("\tЗаголовок\r\n\r\n"
                            "\t1\t2\tмаксимум\r\n\r\n"
                            "Б-1:\t-12,35\t3,00\t3,00\r\n"
                            "Б-2:\t4,50\t10,25\t10,25\r\n"
                            "Б-3:\t1,00\t-2,00\t1,00\r\n"
                            "--------------------------------\r\n");
    // The sums add up each load's moments: -12.35 + 4.5 + 1 = -6.85. Max is the largest single
    // moment regardless of sign, so -12.35 counts as 12,35 and beats 10,25, although the maximum
    // column for the same line shows 3,00.
    QTest::newRow("factor 1") << 1.0 << true << table + S("Сумма:\t-6,85\t11,25\tMax=12,35\r\n\r\n");
    // A factor other than 1 is written out with its product, 12.35 · 1.2 = 14.82. The moments in
    // the table remain without it.
    QTest::newRow("factor 1.2") << 1.2 << true << table + S("Сумма:\t-6,85\t11,25\tMax=12,35·1,200 = 14,82\r\n\r\n");
    QTest::newRow("closed file") << 1.0 << false << QString();
}

void TestLoads::logTable()
{
    QFETCH(double, factor);
    QFETCH(bool, open);
    QFETCH(QString, text);
    TLoads loads(3);
    loads.Title = S("\tЗаголовок\r\n");
    loads.Factor = factor;
    loads.SetRowCount(2);
    const double rows[2][3] = {{-12.35, 4.5, 1}, {3, 10.25, -2}};
    for (int i = 0; i < 2; ++i)
        std::copy(std::begin(rows[i]), std::end(rows[i]), loads.GetMomentRow(i).begin());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Left closed in one row, where nothing may be written. The last check runs in that case too,
    // so the maxima must be computed whether or not there is a log.
    if (open)
        buffer.open(QIODevice::WriteOnly);
    loads.CalcAndLogMoments(&buffer);
    QCOMPARE(QString::fromUtf8(bytes), text);
    QCOMPARE(loads.GetMomentRow(2)[2], 1.0);
}

// Starts the tests with a QCoreApplication and no GUI, so message boxes have to be answered by
// code, as TMessageLog does. The moc include after it is required because a class with Q_OBJECT is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLoads)
#include "test_loads.moc"
