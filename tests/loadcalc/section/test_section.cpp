/*
 * Tests the limit bending moment of a reinforced concrete T section, the HTML protocol printed
 * along with it, and the torsion and polygon helpers. Expected values come from hand formulas or
 * from CompressedZone, which integrates SectionWidth numerically and so doesn't share the
 * closed-form zone formulas. The section tests start from FlangeSection, change a few fields, run
 * CalcLimitMoment with a line list, and then compare the moment and the Russian protocol lines. Qt
 * Test runs each private slot, taking rows from the slot with the _data suffix where there is one.
 * The file tests point the program's home variable at a temporary folder and restore it through
 * scope guards.
 */
#include "framework/routines/utils.h"
#include "loadcalc/section/limit_moment.h"
#include "loadcalc/section/polygon.h"
#include "platform/base/exceptions.h"
#include "platform/shell/shell_open.h"
#include "platform/text/format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// The flange example: h 1, b 1.4, t 0.15, bw 0.2, Rb 15.5, Rs 265, As 0.002, a_s 0.05.
TLimitMomentSection FlangeSection()
{
    // Fields not assigned here, such as S, Hs and Hb, keep the type's own defaults; tests that
    // need a swell set S and Hs themselves.
    TLimitMomentSection s;
    s.H = 1;
    s.B = 1.4;
    s.TRoot = s.TEnd = 0.15;
    s.BwTop = s.BwBot = 0.2;
    s.Rb = 15.5;
    s.Rs = 265;
    s.As = 0.002;
    s.AsDistance = 0.05;
    return s;
}

// Width of the section at depth d, integrated numerically: an independent check of the zone polygons.
double SectionWidth(const TLimitMomentSection &s, double d)
{
    // e is how far the flange's sloping underside rises over the swell's width S, so the swell
    // starts at depth TRoot - e. With S 0.1, B 1.4, BwTop 0.2 and a taper from 0.25 to 0.15, e =
    // 0.2 * 0.1 / 1.2 = 0.01667. Without a swell the division is skipped, so B may then equal
    // BwTop.
    const double e = (s.S != 0 || s.Hs != 0) ? 2 * s.S * (s.TRoot - s.TEnd) / (s.B - s.BwTop) : 0;
    // g is the rib's change of width on one side over the swell's height, negative when the rib
    // narrows downwards. For Hs 0.1, BwBot 0.18, BwTop 0.2 and 0.75 of rib, g = -0.00133, so the
    // width at the swell's foot is 0.19733.
    const double g = (s.S != 0 || s.Hs != 0) ? s.Hs * (s.BwBot - s.BwTop) / 2 / (s.H - s.Hb - s.TRoot) : 0;
    auto lerp = [](double w1, double w2, double top, double height, double at) {
        return w1 + (w2 - w1) * (at - top) / height;
    };
    // The order of these tests matters: a zone of zero height is already caught by the test before
    // it, so lerp isn't reached with height 0. With TRoot equal to TEnd and no swell, for example,
    // depths go straight from the constant width B to the rib.
    if (d <= s.TEnd)
        return s.B;
    if (d <= s.TRoot - e)
        return lerp(s.B, s.BwTop + 2 * s.S, s.TEnd, s.TRoot - s.TEnd - e, d);
    if (d <= s.TRoot + s.Hs)
        return lerp(s.BwTop + 2 * s.S, s.BwTop + 2 * g, s.TRoot - e, s.Hs + e, d);
    return lerp(s.BwTop + 2 * g, s.BwBot, s.TRoot + s.Hs, s.H - s.TRoot - s.Hs - s.Hb, d);
}

// Depth of the compressed zone and its centroid for the area ab: bisection over the integrals of the
// width, each piece between zone boundaries by two-point Gauss (exact for linear widths).
std::pair<double, double> CompressedZone(const TLimitMomentSection &s, double ab)
{
    // The same e as in SectionWidth; the two must agree, because the Gauss rule is exact only if
    // no kink of the width lies inside a piece.
    const double e = (s.S != 0 || s.Hs != 0) ? 2 * s.S * (s.TRoot - s.TEnd) / (s.B - s.BwTop) : 0;
    const double breaks[] = {0, s.TEnd, s.TRoot - e, s.TRoot + s.Hs, s.H - s.Hb};
    // Returns the area above depth x and, when moment isn't null, its first moment about the top
    // face. Nothing below H - Hb is counted, since the last boundary stops there.
    auto integrate = [&](double x, double *moment) {
        double area = 0, first = 0;
        for (int i = 0; i + 1 < 5 && breaks[i] < x; ++i) {
            const double p = breaks[i], q = std::min(breaks[i + 1], x);
            // Skips empty zones, such as the taper and swell of a plain T, where two boundaries
            // coincide.
            if (q <= p)
                continue;
            const double mid = (p + q) / 2, half = (q - p) / 2 / std::sqrt(3.0);
            // The two points lie at mid ± half, each weighted by half the piece's length. Width
            // times depth is quadratic at most and the rule is exact up to cubics, so the first
            // moment is exact as well as the area.
            for (double d : {mid - half, mid + half}) {
                const double w = SectionWidth(s, d) * (q - p) / 2;
                area += w;
                first += w * d;
            }
        }
        if (moment)
            *moment = first;
        return area;
    };
    double lo = 0, hi = s.H;
    // Area grows with depth while widths are positive, so bisection applies. Sixty halvings shrink
    // the bracket by 2^60, far below the tolerances used in the tests.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (integrate(mid, nullptr) < ab ? lo : hi) = mid;
    }
    double first;
    // The area is integrated again at the final depth so that it matches its first moment. ab must
    // be above zero: otherwise lo stays 0 and the centroid becomes 0/0.
    const double area = integrate(lo, &first);
    return {lo, first / area};
}

// Builds the lines before the calculation. The dimensions passed in must open one nested list of
// their own, because two lists are closed after them: that one and the one opened here.
QStringList Header(const QStringList &dimensions)
{
    QStringList lines{
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta name=\"generator\" content=\"Velmarod\">"),
        QStringLiteral("<meta charset=\"utf-8\">"),
        QStringLiteral("<title>Протокол расчета предельного момента</title>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body lang=RU>"),
        QStringLiteral("<font size=4 face=Arial><p align=center>Расчет предельного момента</font><font size=4></p>"
                       "<u>Исходные данные:</u></font>"),
        QStringLiteral("<ul>"),
    };
    lines << dimensions;
    lines << QStringLiteral("</ul>") << QStringLiteral("</ul>")
          << QStringLiteral("<font size=4><u>Расчет по прочности нормального сечения (СНиП 2.05.03-84):</u></font>")
          << QStringLiteral("<ul>");
    return lines;
}

// Closes the list that Header leaves open. zeroDivisor also uses these three lines to check that
// the protocol is finished after an error.
QStringList Footer()
{
    return {QStringLiteral("</ul>"), QStringLiteral("</body>"), QStringLiteral("</html>")};
}

} // namespace

class TestSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots and switches QStandardPaths to its test locations, which
    // keeps the user's own settings and data out of the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void torsion_data();
    void torsion();
    void polygonArea_data();
    void polygonArea();
    void polygonProperties();

    void flangeProtocol();
    void flangeBranches_data();
    void flangeBranches();
    void lowerZones_data();
    void lowerZones();
    void overReinforced();
    void zeroDivisor_data();
    void zeroDivisor();

    void protocolFile();
    void protocolFileReplacesLink();
};

void TestSection::torsion_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("expected");
    // For a square the side ratio is 1, so the divisor is 2.466225 + 1.556075 + 3 = 7.0223 and the
    // numerator is 0.2^4 = 0.0016. In the next row the ratio is 0.5, which gives the factors 0.25
    // and 0.5, and the numerator is 0.4 * 0.2^3 = 0.0032.
    QTest::newRow("square 0.2") << 0.2 << 0.2 << 0.0016 / 7.0223;
    QTest::newRow("sides in either order") << 0.4 << 0.2 << 0.0032 / (2.466225 * 0.25 + 1.556075 * 0.5 + 3);
    QTest::newRow("zero side") << 0.0 << 0.2 << 0.0;
}

void TestSection::torsion()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, expected);
    // Both orders are tried because the constant must not depend on which side is longer. QCOMPARE
    // is relative for doubles, so the zero side row demands exactly 0.
    QCOMPARE(RectTorsionConstant(a, b), expected);
    QCOMPARE(RectTorsionConstant(b, a), expected);
}

void TestSection::polygonArea_data()
{
    // Vertices are a flat list of x, y pairs without repeating the first point. The area is
    // signed: positive counter-clockwise, negative clockwise.
    QTest::addColumn<std::vector<double>>("vertices");
    QTest::addColumn<double>("area");
    QTest::newRow("counter-clockwise") << std::vector<double>{0, 0, 2, 0, 2, 1, 0, 1} << 2.0;
    QTest::newRow("clockwise") << std::vector<double>{0, 0, 0, 1, 2, 1, 2, 0} << -2.0;
    QTest::newRow("odd count ignores the last") << std::vector<double>{0, 0, 1, 0, 0, 1, 7} << 0.5;
    QTest::newRow("two vertices") << std::vector<double>{0, 0, 1, 1} << 0.0;
}

void TestSection::polygonArea()
{
    QFETCH(std::vector<double>, vertices);
    QFETCH(double, area);
    QCOMPARE(PolygonArea(vertices), area);
    // The full property calculation must keep the same sign and the same handling of odd or too
    // short lists as PolygonArea.
    QCOMPARE(PolygonProperties(vertices).Area, area);
}

void TestSection::polygonProperties()
{
    // A 2 x 1 rectangle with its corner at (1, 1): bh³/12 about the centroid, no product; and a right
    // triangle, whose product of inertia is -b²h²/72 about its centroid.
    const std::vector<double> rect{1, 1, 3, 1, 3, 2, 1, 2};
    double x, y, area, ix, iy, ixy, imax, imin, angle;
    PolygonProperties(rect, &x, &y, &area, &ix, &iy, &ixy, &imax, &imin, &angle);
    QCOMPARE(x, 2.0);
    QCOMPARE(y, 1.5);
    QCOMPARE(area, 2.0);
    // Absolute tolerances are used for the moments because a relative comparison would fail on the
    // tiniest rounding residue where zero is expected, as for ixy.
    QVERIFY(std::abs(ix - 2.0 / 12) < 1e-12);
    QVERIFY(std::abs(iy - 8.0 / 12) < 1e-12);
    QVERIFY(std::abs(ixy) < 1e-12);
    QCOMPARE(imax, iy);
    QCOMPARE(imin, ix);
    // Here ixy is about zero and imax equals iy, so the tangent formula used for the triangle
    // below would be 0/0. The expected angle for this case is a right angle.
    QCOMPARE(angle, M_PI / 2);

    // With b 3 and h 6 the centroidal values are Ix 18, Iy 4.5 and Ixy -4.5.
    const TPolygonProperties t = PolygonProperties(std::vector<double>{0, 0, 3, 0, 0, 6});
    QCOMPARE(t.X, 1.0);
    QCOMPARE(t.Y, 2.0);
    QVERIFY(std::abs(t.Ix - 3.0 * 216 / 36) < 1e-12);
    QVERIFY(std::abs(t.Iy - 27.0 * 6 / 36) < 1e-12);
    QVERIFY(std::abs(t.Ixy + 9.0 * 36 / 72) < 1e-12);
    // The sum of the moments doesn't change when the axes turn, so Imax + Imin must equal Ix + Iy,
    // here 22.5.
    QVERIFY(std::abs(t.Imax + t.Imin - t.Ix - t.Iy) < 1e-12);
    QVERIFY(std::abs(std::tan(t.Angle) - t.Ixy / (t.Iy - t.Imax)) < 1e-12);
}

void TestSection::flangeProtocol()
{
    QStringList lines;
    // Ab = 265 * 0.002 / 15.5 = 0.034194 and x = 0.034194 / 1.4 = 0.024424, inside the 0.15
    // flange. The product is about 497.03 kNm, yet exactly 0.497 MNm is expected, so the result is
    // rounded. The width limit 0.2 + 12 * 0.15 = 2 exceeds 1.4, so no reduced width is printed.
    QCOMPARE(CalcLimitMoment(FlangeSection(), &lines), 0.497);
    QStringList expected = Header({
        QStringLiteral("R<sub>b</sub> = 15,5МПа, R<sub>s</sub> = 265МПа, A<sub>s</sub> = 0,002м<sup>2</sup>, "
                       "a<sub>s</sub> = 0,05м<br>"),
        QStringLiteral("Размеры балки:<br>"),
        QStringLiteral("<ul>"),
        QStringLiteral("высота: h = 1м<br>"),
        QStringLiteral("толщина ребра: 0,2м<br>"),
        QStringLiteral("ширина полки: b = 1,4м<br>"),
        QStringLiteral("толщина полки: 0,15м<br>"),
    });
    expected << QStringLiteral("Рабочая высота сечения: h<sub>o</sub> = h - a<sub>s</sub> = 0,95м<br>")
             << QStringLiteral("Площадь сжатой зоны бетона: A<sub>b</sub> = R<sub>s</sub>*A<sub>s</sub>/R<sub>b</sub> "
                               "= 0,034194м<sup>2</sup><br>")
             << QStringLiteral("Сжатая зона в пределах полки: x = A<sub>b</sub>/b = 0,024424м<br>")
             << QStringLiteral("Предельный момент: M = R<sub>b</sub>*A<sub>b</sub>*(h<sub>o</sub> - 0.5*x) = "
                               "15500*0,034194*(0,95 - 0.5*0,024424) = 497кНм");
    expected << Footer();
    QCOMPARE(lines, expected);
}

// The reduced flange (hf, bf) and the cut of the cantilever's end, by the lines they print.
void TestSection::flangeBranches_data()
{
    // Lines holds what must appear between the effective depth and the compressed area. It is left
    // empty for the swell rows, whose lines flangeBranches computes, and for the narrow flange,
    // where 2.6 exceeds 1.4 and nothing is printed.
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("root");
    QTest::addColumn<double>("swellWidth");
    QTest::addColumn<double>("swellHeight");
    QTest::addColumn<QStringList>("lines");
    // t_root = t_end: hf = t_end, bf = 0.2 + 12 * 0.15.
    QTest::newRow("equal thickness") << 3.0 << 0.15 << 0.0 << 0.0
                                     << QStringList{
                                            QStringLiteral("Ширина полки балки, вводимая в расчет: b = 2м<br>")};
    // hf = 0.2, bf = 2.6; t_end + 0.1 * 0.4 / 2.8.
    QTest::newRow("tapered flange, end cut")
        << 3.0 << 0.25 << 0.0 << 0.0
        << QStringList{QStringLiteral("Ширина полки балки, вводимая в расчет: b = 2,6м<br>"),
                       QStringLiteral("Толщина полки балки на конце консоли: 0,16429м<br>")};
    // E = 0.2 * 0.1 / 2.8, J = (E + 0.1) / 0.1 >= 3 is false: hf from the half flange's area.
    QTest::newRow("flat swell") << 3.0 << 0.25 << 0.1 << 0.1 << QStringList();
    // J = (E + 0.4) / 0.1 >= 3: hf = (t_root + t_end - E) / 2, bf = 0.2 + 0.2 + 12 hf.
    QTest::newRow("steep swell") << 3.0 << 0.25 << 0.1 << 0.4 << QStringList();
    QTest::newRow("narrow flange, nothing cut") << 1.4 << 0.25 << 0.0 << 0.0 << QStringList();
}

void TestSection::flangeBranches()
{
    QFETCH(double, width);
    QFETCH(double, root);
    QFETCH(double, swellWidth);
    QFETCH(double, swellHeight);
    QFETCH(QStringList, lines);
    TLimitMomentSection s = FlangeSection();
    s.B = width;
    s.TRoot = root;
    s.S = swellWidth;
    s.Hs = swellHeight;
    // Works out the expected width for the swell rows, choosing the branch by the swell's
    // steepness: its height e + Hs over its width S.
    if (swellWidth != 0) {
        const double e = 2 * s.S * (s.TRoot - s.TEnd) / (s.B - s.BwTop);
        double bf;
        if ((e + s.Hs) / s.S >= 3) {
            // A steep swell counts as part of the rib, and the flange thickness is the mean of
            // TEnd and TRoot - e. For the steep row, e = 0.00714 and bf = 0.4 + 12 * 0.392857 / 2
            // = 2.757143.
            bf = RoundToDecimals(6, s.BwTop + 2 * s.S + 12 * (s.TRoot + s.TEnd - e) / 2);
        } else {
            // Rectangle over the whole overhang, the taper's triangle, and the swell below it.
            const double over = (s.B - s.BwTop) / 2;
            const double q = over * s.TEnd + (over - s.S) * (s.TRoot - e - s.TEnd) / 2 + s.S * (s.TRoot - e - s.TEnd)
                             + s.S * (e + s.Hs) / 2;
            // Dividing q by the overhang gives the mean thickness, which is then multiplied by 12.
            // For the flat row, q = 0.285 over 1.4, so bf = 0.2 + 12 * 0.203571 = 2.642857.
            bf = RoundToDecimals(6, s.BwTop + 12 * 2 * q / (s.B - s.BwTop));
        }
        // The second line is the taper's thickness where the narrowed flange now ends,
        // interpolated from TEnd by the width cut off. For the flat row it is 0.15 + 0.1 *
        // 0.357143 / 2.8 = 0.16276.
        lines << Format(QStringLiteral("Ширина полки балки, вводимая в расчет: b = %gм<br>"), {bf})
              << Format(QStringLiteral("Толщина полки балки на конце консоли: %gм<br>"),
                        {RoundToDecimals(5, s.TEnd + (s.TRoot - s.TEnd) * (s.B - bf) / (s.B - s.BwTop))});
    }
    QStringList protocol;
    const double m = CalcLimitMoment(s, &protocol);
    QVERIFY(std::isfinite(m) && m > 0);
    const qsizetype start = protocol.indexOf(QStringLiteral("Рабочая высота сечения: h<sub>o</sub> = h - "
                                                            "a<sub>s</sub> = 0,95м<br>"));
    QVERIFY(start > 0);
    // The expected lines must follow the depth line directly, and the area line must come right
    // after them. An empty list therefore proves that no flange line was printed.
    QCOMPARE(protocol.mid(start + 1, lines.size()), lines);
    QVERIFY(protocol.at(start + 1 + lines.size()).startsWith(QStringLiteral("Площадь сжатой зоны бетона")));
}

// The three lower zones against a numerical integration of the section's width.
void TestSection::lowerZones_data()
{
    // Areas are picked to fall inside one zone. With the swell, the flange and taper hold 0.285
    // and the swell ends at about 0.3198, so 0.3 lands in the swell and 0.36 below it. The depth
    // for 0.36 is about 0.556, still under the limit of 0.584 at which the reinforcement would be
    // cut.
    QTest::addColumn<double>("root");
    QTest::addColumn<double>("swellWidth");
    QTest::addColumn<double>("swellHeight");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("area");
    QTest::addColumn<QString>("line");
    QTest::newRow("taper") << 0.25 << 0.0 << 0.0 << 0.18 << 0.22
                           << QStringLiteral("пересекает полку ниже ее толщины на конце консоли");
    QTest::newRow("swell") << 0.25 << 0.1 << 0.1 << 0.18 << 0.3
                           << QStringLiteral("пересекает ребро балки по верхнему утолщению");
    QTest::newRow("rib below the swell") << 0.25 << 0.1 << 0.1 << 0.18 << 0.36
                                         << QStringLiteral("пересекает ребро балки ниже верхнего утолщения");
    QTest::newRow("rib of a plain T") << 0.15 << 0.0 << 0.0 << 0.18 << 0.25
                                      << QStringLiteral("пересекает ребро балки: x");
    // Not a valid beam, but the tool runs without the size checks: the width grows downwards.
    QTest::newRow("rib widening downwards")
        << 0.15 << 0.0 << 0.0 << 0.3 << 0.25 << QStringLiteral("пересекает ребро балки: x");
}

void TestSection::lowerZones()
{
    QFETCH(double, root);
    QFETCH(double, swellWidth);
    QFETCH(double, swellHeight);
    QFETCH(double, bottom);
    QFETCH(double, area);
    QFETCH(QString, line);
    TLimitMomentSection s = FlangeSection();
    s.TRoot = root;
    s.S = swellWidth;
    s.Hs = swellHeight;
    s.BwBot = bottom;
    // Inverts Ab = Rs * As / Rb so that the calculation arrives at the compressed area the row
    // asks for.
    s.As = area * s.Rb / s.Rs;
    QStringList protocol;
    const double m = CalcLimitMoment(s, &protocol);
    // The phrase must occur exactly once, which shows that the intended zone's branch ran.
    QVERIFY2(protocol.filter(line).size() == 1, qPrintable(protocol.join(u'\n')));
    const auto [x, hbc] = CompressedZone(s, RoundToDecimals(6, area));
    const QString xLine = protocol.filter(QStringLiteral("x = ")).value(0);
    // Takes the text after the first "x = ", drops the five characters of the unit and line break,
    // and turns the decimal comma into a point. If no line matched, value(0) gives an empty
    // string, which parses as 0 and fails the check instead of crashing.
    const double shown = xLine.section(QStringLiteral("x = "), 1).chopped(5).replace(u',', u'.').toDouble();
    QVERIFY2(std::abs(shown - x) < 1.5e-6, qPrintable(xLine + QStringLiteral(" / ") + QString::number(x, 'g', 10)));
    // 0.95 is the effective depth H - AsDistance, and hbc is the depth of the compressed area's
    // centroid, so their difference is the lever arm. MPa times m² times m gives MNm.
    QVERIFY2(std::abs(m - s.Rb * RoundToDecimals(6, area) * (0.95 - hbc)) < 1e-4, qPrintable(QString::number(m)));
    const QStringList hbcLines = protocol.filter(QStringLiteral("h<sub>bc</sub> = "));
    // The count is checked first because the next statement indexes the list.
    QCOMPARE(hbcLines.size(), 1);
    const double shownHbc = hbcLines[0].section(QStringLiteral("= "), 1).chopped(5).replace(u',', u'.').toDouble();
    QVERIFY2(std::abs(shownHbc - hbc) < 1.5e-6, qPrintable(hbcLines[0] + QStringLiteral(" / ") + QString::number(hbc)));
}

// Covers more steel than the concrete can balance: 0.02 m² would need a compressed area of 0.3419.
// The limiting depth is 0.5844, which allows only 0.045 + 0.2 * 0.4344 = 0.131878, so the steel
// used in the calculation drops to 0.007714.
void TestSection::overReinforced()
{
    TLimitMomentSection s = FlangeSection();
    s.B = 0.3;
    s.As = 0.02;
    QStringList protocol;
    const double m = CalcLimitMoment(s, &protocol);
    const double omega = 0.85 - 0.008 * 15.5;
    const double xlim = omega / (1 + 265.0 / 500 * (1 - omega / 1.1)) * 0.95;
    const double alim = RoundToDecimals(6, 0.3 * 0.15 + 0.2 * (xlim - 0.15));
    const double as = RoundToDecimals(6, alim * 15.5 / 265);
    QVERIFY2(protocol.contains(Format(QStringLiteral("Высота сжатой зоны бетона превосходит допустимую.<br>"
                                                     "Используемая в расчете площадь арматуры: A<sub>s</sub> = "
                                                     "%gм<sup>2</sup><br>"),
                                      {as})),
             qPrintable(protocol.join(u'\n')));
    // Centroid of two rectangles: the flange, 0.3 * 0.15 centred at 0.075, and the rib part, whose
    // depth is its area over 0.2, so half of it is the area over 0.4. The result is about 0.2675
    // and the moment about 1.395 MNm.
    const double hbc = (0.045 * 0.075 + (alim - 0.045) * (0.15 + (alim - 0.045) / 0.4)) / alim;
    QVERIFY(std::abs(m - 15.5 * alim * (0.95 - hbc)) < 1e-4);
}

void TestSection::zeroDivisor_data()
{
    // Each row stores a function that spoils a good section. The lambdas are wrapped in
    // std::function because Qt Test requires a value's type to match its column.
    QTest::addColumn<std::function<void(TLimitMomentSection &)>>("change");
    QTest::addColumn<QString>("named");
    QTest::newRow("Rb") << std::function([](TLimitMomentSection &s) { s.Rb = 0; }) << QStringLiteral("Rb");
    // Makes B - BwTop zero, the divisor of e in SectionWidth. The swell has to be non-zero for
    // that term to matter.
    QTest::newRow("flange as wide as the rib with a swell") << std::function([](TLimitMomentSection &s) {
        s.B = s.BwTop;
        s.S = s.Hs = 0.05;
    }) << QStringLiteral("ширина полки b равна толщине ребра");
    // Here 1 - 0.75 - 0.25 leaves no rib, so the divisor of g is zero while the flange is still
    // wider than the rib.
    QTest::newRow("no rib below the flange with a swell") << std::function([](TLimitMomentSection &s) {
        s.TRoot = s.TEnd = 0.25;
        s.Hb = 0.75;
        s.S = s.Hs = 0.05;
    }) << QStringLiteral("высота ребра под полкой");
}

void TestSection::zeroDivisor()
{
    QFETCH(std::function<void(TLimitMomentSection &)>, change);
    QFETCH(QString, named);
    TLimitMomentSection s = FlangeSection();
    change(s);
    QStringList protocol;
    try {
        CalcLimitMoment(s, &protocol);
        // Reached only if nothing was thrown; QFAIL then records the failure and leaves the test.
        QFAIL("no error");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(named), qPrintable(e.Message()));
    }
    QCOMPARE(protocol.mid(protocol.size() - 3), Footer());
}

void TestSection::protocolFile()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray saved = qgetenv("VELMAROD_HOME");
    // A guard is used because a failing QVERIFY returns early. Being declared after home, it
    // restores the variable before the temporary folder is deleted.
    const auto restore = qScopeGuard([&saved] { qputenv("VELMAROD_HOME", saved); });
    qputenv("VELMAROD_HOME", QFile::encodeName(home.path()));
    // The list overload supplies the reference text, so the file must hold the same lines in
    // UTF-8, joined by newlines and with one more at the end.
    QStringList expected;
    CalcLimitMoment(FlangeSection(), &expected);
    QCOMPARE(CalcLimitMoment(true, FlangeSection()), 0.497);
    const QString path = LimitMomentProtocolFile();
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(home.path()).filePath(QStringLiteral("html")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), expected.join(u'\n') + u'\n');
    // The folder must not be readable by the group or by others.
    QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());

    // After an error the file is still complete.
    TLimitMomentSection bad = FlangeSection();
    bad.Rb = 0;
    QVERIFY_THROWS_EXCEPTION(Exception, CalcLimitMoment(true, bad));
    // Closed before reopening because an open QFile refuses a second open; the new handle then
    // reads what the failed calculation wrote.
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().endsWith("</ul>\n</body>\n</html>\n"));

    QUrl opened;
    // Declared after opened, so the opener is cleared before the QUrl that its lambda refers to is
    // destroyed. Replacing the opener also keeps the test from launching a browser.
    const auto noOpener = qScopeGuard([] { SetShellOpener({}); });
    SetShellOpener([&opened](const QUrl &url) {
        opened = url;
        return true;
    });
    QVERIFY(ShowLimitMomentProtocol());
    QCOMPARE(opened, QUrl::fromLocalFile(path));
}

void TestSection::protocolFileReplacesLink()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray saved = qgetenv("VELMAROD_HOME");
    const auto restore = qScopeGuard([&saved] { qputenv("VELMAROD_HOME", saved); });
    qputenv("VELMAROD_HOME", QFile::encodeName(home.path()));
    // Must come after the home variable is set. The link below can be created only if the folder
    // already exists in the fresh home.
    const QString folder = LimitMomentProtocolFolder();
    const QString victim = home.filePath(QStringLiteral("victim.txt"));
    QFile target(victim);
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    QVERIFY(QFile::link(victim, folder + QStringLiteral("/Protocol.htm")));
    CalcLimitMoment(true, FlangeSection());
    // The calculation must put a regular file in the link's place; writing through the link would
    // have changed the text "keep" in its target.
    QVERIFY(!QFileInfo(folder + QStringLiteral("/Protocol.htm")).isSymLink());
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("keep"));

    // A link in the folder's place is refused.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QFile::link(home.path(), folder));
    QVERIFY_THROWS_EXCEPTION(Exception, CalcLimitMoment(true, FlangeSection()));
}

// QCoreApplication is enough because no window is shown. The moc include after it is needed since
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSection)
#include "test_section.moc"
