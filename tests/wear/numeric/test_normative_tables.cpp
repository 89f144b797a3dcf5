/*
 * Checks the readers of three normative data files, the lookups on their tables, and the rounding
 * and design speed helpers. Lookup tests build a table object from intact fixture bytes and
 * compare one result with a value worked out by hand from the fixture lines. Tests of damaged
 * input change one line, or cut the file there, and expect the constructor to throw an error that
 * names the right line. They share AddSpoiledColumns and CheckSpoiled, so each reader adds only
 * its own rows.
 */
#include "normative_fixtures.h"
#include "wear/numeric/dat_reader.h"
#include "wear/numeric/interpolation.h"
#include "wear/numeric/req_gabarit.h"
#include "wear/numeric/safe_speed.h"
#include "wear/numeric/scores.h"

#include <QtTest>

#include <memory>

// Bodies stand outside the class, so a new test must also be declared among these slots, or Qt
// Test does not run it.
class TestNormativeTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundSpeed_data();
    void roundSpeed();
    void designSpeed_data();
    void designSpeed();
    void interpolateExtendsTheFirstSegment();
    void speedByWear_data();
    void speedByWear();
    void speed2D_data();
    void speed2D();
    void digitsAboveFiveCountAsFive();
    void safeSpeedSpoiled_data();
    void safeSpeedSpoiled();
    void gabaritKey_data();
    void gabaritKey();
    void gabaritLookup_data();
    void gabaritLookup();
    void gabaritSpoiled_data();
    void gabaritSpoiled();
    void scores_data();
    void scores();
    void scoresSpoiled_data();
    void scoresSpoiled();
};

void TestNormativeTables::roundSpeed_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    QTest::newRow("63.44 to one decimal") << 1 << 63.44 << 63.4;
    // A half in the last kept place goes up: 63.45 becomes 63.5, and with no decimals 63.5 becomes
    // 64.
    QTest::newRow("63.45 to one decimal") << 1 << 63.45 << 63.5;
    QTest::newRow("a fraction below 0.001 is cut") << 1 << 60.0004 << 60.0;
    QTest::newRow("no decimals") << 0 << 63.5 << 64.0;
    // Lookups report failure through special values, which must pass through rounding unchanged.
    QTest::newRow("a special value stays") << 1 << -10.0 << -10.0;
}

void TestNormativeTables::roundSpeed()
{
    QFETCH(int, digits);
    QFETCH(double, x);
    QFETCH(double, expected);
    // QCOMPARE allows a tiny relative difference between doubles, so decimals such as 63.4 need
    // not match to the last bit.
    QCOMPARE(RoundSpeed(digits, x), expected);
}

void TestNormativeTables::designSpeed_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("lanes");
    QTest::addColumn<double>("expected");
    // In category 1 the step from 120 to 150 depends on the kind: kind 3 reaches it at 3 lanes,
    // kind 1 at 6. The paired rows stand on both sides of each limit.
    QTest::newRow("1, kind 3, 3 lanes") << 1 << 3 << 3 << 150.0;
    QTest::newRow("1, kind 3, 2 lanes") << 1 << 3 << 2 << 120.0;
    QTest::newRow("1, kind 1, 6 lanes") << 1 << 1 << 6 << 150.0;
    QTest::newRow("1, kind 1, 5 lanes") << 1 << 1 << 5 << 120.0;
    QTest::newRow("2") << 2 << 1 << 2 << 120.0;
    QTest::newRow("3") << 3 << 1 << 2 << 100.0;
    QTest::newRow("4") << 4 << 1 << 2 << 80.0;
    // Category 5 and the numbers 7 and 0, which have no speed of their own, all get 60, so an
    // unknown category is not an error.
    QTest::newRow("5") << 5 << 1 << 2 << 60.0;
    QTest::newRow("7") << 7 << 1 << 2 << 60.0;
    QTest::newRow("0") << 0 << 1 << 2 << 60.0;
}

void TestNormativeTables::designSpeed()
{
    QFETCH(int, category);
    QFETCH(int, kind);
    QFETCH(int, lanes);
    QFETCH(double, expected);
    QCOMPARE(GetRoadDesignSpeed(category, kind, lanes), expected);
}

void TestNormativeTables::interpolateExtendsTheFirstSegment()
{
    // A segment is x1, x2, y1, y2. Below the table the first one is extended: its slope is 0.1, so
    // x = 0 gives 1 - 10 * 0.1 = 0. At 30 the second gives 2 + 10 * 0.2 = 4. Past the last end, as
    // in a table without segments, the answer is NoSegmentValue.
    const TInterpolation table(1, {{10, 20, 1, 2}, {20, 40, 2, 6}});
    QCOMPARE(table.Interpolate(0), 0.0);
    QCOMPARE(table.Interpolate(30), 4.0);
    QCOMPARE(table.Interpolate(40), 6.0);
    QCOMPARE(table.Interpolate(40.5), NoSegmentValue);
    QCOMPARE(TInterpolation(2, {}).Interpolate(1), NoSegmentValue);
}

void TestNormativeTables::speedByWear_data()
{
    QTest::addColumn<double>("designSpeed");
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("wear");
    QTest::addColumn<double>("expected");
    QTest::newRow("fractions of the design speed") << 120.0 << 100 << 60.0 << 90.0;
    // Wear is limited to 0..100 before the lookup, so 150 reads the cell -0.5 at 100, which is 60
    // for D = 120.
    QTest::newRow("wear 150 reads at 100") << 120.0 << 100 << 150.0 << 60.0;
    QTest::newRow("wear -5 reads at 0") << 120.0 << 100 << -5.0 << 120.0;
    // Plain speeds are capped at the design speed, so 200 in table 110 yields 120.
    QTest::newRow("200 under 120 gives 120") << 120.0 << 110 << 50.0 << 120.0;
    QTest::newRow("cell -0.8 gives 0.8 D") << 120.0 << 120 << 50.0 << 96.0;
    // Table 130 starts at wear 50. Extended down to 0 at 1.2 per unit it gives 60 + 50 * 1.2 =
    // 120, and the cap brings that to 60.
    QTest::newRow("a segment extended past D gives D") << 60.0 << 130 << 0.0 << 60.0;
    QTest::newRow("inside the segment") << 60.0 << 130 << 75.0 << 30.0;
    // The limit is 0..100 and not the end of the table, so 12 stays beyond the last segment, which
    // ends at 10.
    QTest::newRow("gradient beyond its table") << 120.0 << GradientTableId << 12.0 << NoSegmentValue;
    QTest::newRow("gradient") << 120.0 << GradientTableId << 5.0 << 90.0;
    // A missing table has its own result, distinct from a value outside an existing table.
    QTest::newRow("no table of the Id") << 120.0 << 160 << 5.0 << NoTableValue;
}

void TestNormativeTables::speedByWear()
{
    QFETCH(double, designSpeed);
    QFETCH(int, id);
    QFETCH(double, wear);
    QFETCH(double, expected);
    TSafeSpeed tables(DatBytes(SafeSpeedLines));
    // The design speed must be set before the lookup: it turns negative cells into speeds and caps
    // the result.
    tables.SetMaxSpeed(designSpeed);
    QCOMPARE(tables.GetSpeedByWear(id, wear), expected);
}

void TestNormativeTables::speed2D_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("designSpeed");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("traffic");
    QTest::addColumn<double>("expected");
    // Category 7 reads the first table: at width 8 and 500 vehicles an hour, 55 and 35 give 45.
    QTest::newRow("category 7: first table") << 7 << 60.0 << 100.0 << 8.0 << 500.0 << 45.0;
    // The first factor applies below length 50 and the second above 150, both limits excluded: 45
    // * 1.1 = 49.5 here, and 45 * 0.9 = 40.5 for length 150.1.
    QTest::newRow("length 49.9: short factor") << 7 << 60.0 << 49.9 << 8.0 << 500.0 << 49.5;
    QTest::newRow("length 50: no factor") << 7 << 60.0 << 50.0 << 8.0 << 500.0 << 45.0;
    QTest::newRow("length 150: no factor") << 7 << 60.0 << 150.0 << 8.0 << 500.0 << 45.0;
    QTest::newRow("length 150.1: long factor") << 7 << 60.0 << 150.1 << 8.0 << 500.0 << 40.5;
    // The cap comes after the factor: 60 * 1.1 = 66 is cut to 60.
    QTest::newRow("short factor capped at D") << 7 << 60.0 << 10.0 << 6.0 << 0.0 << 60.0;
    QTest::newRow("width below the table") << 7 << 60.0 << 100.0 << 5.9 << 500.0 << WidthBelowTableValue;
    QTest::newRow("traffic below the table") << 7 << 60.0 << 100.0 << 8.0 << -1.0 << TrafficBelowTableValue;
    // Traffic above the last header is not extrapolated: the row for 1000 is read, and width 8
    // lies halfway between 40 and 30.
    QTest::newRow("traffic above the last header reads the last row") << 7 << 60.0 << 100.0 << 8.0 << 5000.0 << 35.0;
    // Width, unlike traffic, is extrapolated from the last two columns: 50 at 10 and 40 at 14 fall
    // by 2.5 per unit, so 18 gives 30.
    QTest::newRow("beyond the last width column") << 7 << 60.0 << 100.0 << 18.0 << 0.0 << 30.0;
    // Category 3 reads the second table. Its "2 3" leaves one row of speeds under the header,
    // which loads without error but gives 0 on lookup.
    QTest::newRow("a one-row table gives 0") << 3 << 60.0 << 100.0 << 8.0 << 0.0 << 0.0;
    QTest::newRow("category 1: last table") << 1 << 120.0 << 100.0 << 6.0 << 0.0 << 120.0;
    // Width 10 and traffic 1000 hit the cell -0.7 exactly, and 0.7 * 120 = 84.
    QTest::newRow("category 1 with fractions") << 1 << 120.0 << 100.0 << 10.0 << 1000.0 << 84.0;
}

void TestNormativeTables::speed2D()
{
    QFETCH(int, kind);
    QFETCH(double, designSpeed);
    QFETCH(double, length);
    QFETCH(double, width);
    QFETCH(double, traffic);
    QFETCH(double, expected);
    TSafeSpeed tables(DatBytes(SafeSpeedLines));
    tables.SetMaxSpeed(designSpeed);
    QCOMPARE(tables.GetSpeed2D(kind, length, width, traffic), expected);
}

void TestNormativeTables::digitsAboveFiveCountAsFive()
{
    QCOMPARE(TSafeSpeed(DatBytes(SafeSpeedLines)).Digits(), 1);
    // Too many digits are reduced to 5 without an error, whereas a negative number is rejected as
    // a format error.
    QCOMPARE(TSafeSpeed(SpoiledBytes(SafeSpeedLines, 4, QStringLiteral("9"))).Digits(), 5);
}

namespace {

// CheckSpoiled fetches these columns by name and type, so both places must change together.
void AddSpoiledColumns()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("errorLine");
}

// The constructor must do all the checking, since no lookup follows. The error has to give the
// line both as a number and at the start of its text; if the text differs, the whole message is
// printed.
template<class TTable>
void CheckSpoiled(const QStringList &lines)
{
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(int, errorLine);
    try {
        TTable table(SpoiledBytes(lines, line, text));
        QFAIL("the spoiled file was read");
    } catch (const EDatFormatError &e) {
        QCOMPARE(e.Line(), errorLine);
        QVERIFY2(e.Message().startsWith(QStringLiteral("строка %1: ").arg(errorLine)), qPrintable(e.Message()));
    }
}

} // namespace

void TestNormativeTables::safeSpeedSpoiled_data()
{
    AddSpoiledColumns();
    QTest::newRow("negative table count") << 3 << QStringLiteral("-1") << 3;
    // A count that the rest of the file cannot satisfy is reported on the line of the count, not
    // where the lines run out.
    QTest::newRow("more tables than lines") << 3 << QStringLiteral("100") << 3;
    QTest::newRow("count not a number") << 3 << QStringLiteral("пять") << 3;
    QTest::newRow("negative digits") << 4 << QStringLiteral("-1") << 4;
    QTest::newRow("negative segment count") << 7 << QStringLiteral("-2") << 7;
    QTest::newRow("more segments than lines") << 7 << QStringLiteral("2000") << 7;
    // A segment of zero length would make the slope divide by zero, so x1 must be below x2.
    QTest::newRow("x1 equal to x2") << 8 << QStringLiteral("0 0 -1 -1") << 8;
    // The previous segment ends at 20, so a start at 10 would leave two answers between 10 and 20.
    QTest::newRow("segments overlap") << 9 << QStringLiteral("10 100 -1 -0.5") << 9;
    QTest::newRow("comma decimal") << 9 << QStringLiteral("20 100 -1 -0,5") << 9;
    QTest::newRow("not finite") << 9 << QStringLiteral("20 100 -1 nan") << 9;
    QTest::newRow("three numbers of four") << 13 << QStringLiteral("0 100 200") << 13;
    // The header row is included in the count, so one row means no speeds at all. Two columns are
    // refused as well, as they leave one width and nothing to interpolate between.
    QTest::newRow("one row") << 29 << QStringLiteral("1 4") << 29;
    QTest::newRow("two columns") << 29 << QStringLiteral("3 2") << 29;
    QTest::newRow("more rows than lines") << 29 << QStringLiteral("300 4") << 29;
    QTest::newRow("width headers not ascending") << 30 << QStringLiteral("0 6 6 14") << 30;
    // The row above already has traffic 0, so a second 0 breaks the strictly ascending order.
    QTest::newRow("traffic headers not ascending") << 32 << QStringLiteral("0 40 30 20") << 32;
    QTest::newRow("a row too short") << 31 << QStringLiteral("0 60 50") << 31;
    QTest::newRow("factor not a number") << 33 << QStringLiteral("x") << 33;
    QTest::newRow("the file ends early") << 49 << QString() << 49;
}

void TestNormativeTables::safeSpeedSpoiled()
{
    CheckSpoiled<TSafeSpeed>(SafeSpeedLines);
}

void TestNormativeTables::gabaritKey_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("lanes");
    QTest::addColumn<int>("keyKind");
    QTest::addColumn<int>("keyLanes");
    // In category 1 kind 2 separates 4 lanes from 6 and kind 3 separates 2 from 3, while kind 1
    // and an unknown kind lead to kind 1 with 4 lanes.
    QTest::newRow("(1, 1, 2)") << 1 << 1 << 2 << 1 << 4;
    QTest::newRow("(1, 2, 5) seeks (1, 2, 6)") << 1 << 2 << 5 << 2 << 6;
    QTest::newRow("(1, 2, 4) seeks (1, 2, 4)") << 1 << 2 << 4 << 2 << 4;
    QTest::newRow("(1, 3, 3)") << 1 << 3 << 3 << 3 << 3;
    QTest::newRow("(1, 3, 2)") << 1 << 3 << 2 << 3 << 2;
    QTest::newRow("(1, 7, 9)") << 1 << 7 << 9 << 1 << 4;
    // In categories 2 and 3 the given lanes do not count: kind 3 leads to 1 lane, and kinds 1 and
    // 2 to kind 1 with 2 lanes.
    QTest::newRow("(2, 1, 6)") << 2 << 1 << 6 << 1 << 2;
    QTest::newRow("(3, 3, 6)") << 3 << 3 << 6 << 3 << 1;
    QTest::newRow("(2, 2, 6)") << 2 << 2 << 6 << 1 << 2;
    // Categories 4 and 5 have one key each, whatever the kind and lanes: (4, 1, 2) and (5, 1, 1).
    QTest::newRow("(4, 3, 7) seeks (4, 1, 2)") << 4 << 3 << 7 << 1 << 2;
    QTest::newRow("(5, 2, 4)") << 5 << 2 << 4 << 1 << 1;
    QTest::newRow("category 0 unchanged") << 0 << 5 << 3 << 5 << 3;
}

void TestNormativeTables::gabaritKey()
{
    QFETCH(int, type);
    QFETCH(int, kind);
    QFETCH(int, lanes);
    QFETCH(int, keyKind);
    QFETCH(int, keyLanes);
    // The category itself is not changed by normalizing, so the expected key takes it straight
    // from the input.
    const TReqGabaritKey expected{type, keyKind, keyLanes};
    QVERIFY(TReqGabarit::NormalizeKey(type, kind, lanes) == expected);
}

void TestNormativeTables::gabaritLookup_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("lanes");
    QTest::addColumn<int>("traffic");
    QTest::addColumn<double>("expected"); // -1: no variant, -2: no row
    QTest::newRow("5 lanes read the 6-lane variant") << 1 << 2 << 5 << 100 << 11.5;
    // Upper bounds are included: 5000 still belongs to the first row and 5001 starts the second.
    QTest::newRow("traffic equal to an upper bound takes that row") << 1 << 2 << 6 << 5000 << 11.5;
    QTest::newRow("one above it the next row") << 1 << 2 << 6 << 5001 << 15.25;
    QTest::newRow("above every row") << 1 << 2 << 6 << 20001 << -2.0;
    QTest::newRow("4 lanes") << 1 << 2 << 4 << 20001 << 14.0;
    // The input becomes (4, 1, 2), which two variants share. The first gives 8 and the repeated
    // one would give 99.
    QTest::newRow("category 4, first variant of the key") << 4 << 3 << 7 << 500 << 8.0;
    QTest::newRow("category 0 finds none") << 0 << 5 << 3 << 100 << -1.0;
    QTest::newRow("category 5 absent") << 5 << 1 << 1 << 100 << -1.0;
}

void TestNormativeTables::gabaritLookup()
{
    QFETCH(int, type);
    QFETCH(int, kind);
    QFETCH(int, lanes);
    QFETCH(int, traffic);
    QFETCH(double, expected);
    const TReqGabarit tables(DatBytes(ReqGabaritLines));
    // The variant with the repeated key is kept in the list, although a lookup by key stops at the
    // earlier one.
    QCOMPARE(tables.Variants().size(), std::size_t(4));
    const TReqGabaritVariant *variant = tables.FindVariant(type, kind, lanes);
    // A missing variant is a null pointer and must be handled before Lookup is called.
    if (expected == -1.0) {
        QVERIFY(variant == nullptr);
        return;
    }
    QVERIFY(variant != nullptr);
    const std::optional<double> gabarit = variant->Lookup(traffic);
    // A variant without a row for the traffic returns an empty optional, which is mapped to the -2
    // of the data table.
    QCOMPARE(gabarit.value_or(-2.0), expected);
}

void TestNormativeTables::gabaritSpoiled_data()
{
    AddSpoiledColumns();
    QTest::newRow("negative variant count") << 7 << QStringLiteral("-4") << 7;
    QTest::newRow("more variants than lines") << 7 << QStringLiteral("9") << 7;
    QTest::newRow("type not a number") << 9 << QStringLiteral("I") << 9;
    QTest::newRow("negative row count") << 12 << QStringLiteral("-1") << 12;
    QTest::newRow("more rows than lines") << 12 << QStringLiteral("30") << 12;
    QTest::newRow("from above to") << 13 << QStringLiteral("6000 5000 11.5") << 13;
    QTest::newRow("upper bounds not ascending") << 14 << QStringLiteral("5001 5000 15.25") << 14;
    // Traffic bounds must be whole numbers; the clearance in the same row may have a fraction.
    QTest::newRow("real bound") << 14 << QStringLiteral("5001 20000.5 15.25") << 14;
    QTest::newRow("missing clearance") << 20 << QStringLiteral("0 1000") << 20;
    QTest::newRow("rows not backed by lines") << 33 << QString() << 32;
}

void TestNormativeTables::gabaritSpoiled()
{
    CheckSpoiled<TReqGabarit>(ReqGabaritLines);
}

void TestNormativeTables::scores_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // Outside the table the score is held at the nearest end, not extended along the slope as in
    // TInterpolation.
    QTest::newRow("below the table: its start") << 1 << -5.0 << 1.0;
    // Halfway from 1 to 3 gives 2. The repeated table of Id 1 would give 5.
    QTest::newRow("first segment") << 1 << 50.0 << 2.0;
    QTest::newRow("second segment") << 1 << 150.0 << 4.0;
    QTest::newRow("above the table: its end") << 1 << 500.0 << 5.0;
    // The table starts at 10 with score 5; extending its slope down to 0 would give 6.
    QTest::newRow("a later start clamps up") << 2 << 0.0 << 5.0;
    QTest::newRow("age beyond the table") << 2 << 60.0 << 1.0;
    // At 30 half of the way from 10 to 50 is covered, so the score has dropped from 5 to 3.
    QTest::newRow("age inside") << 2 << 30.0 << 3.0;
    QTest::newRow("no table of the Id") << 9 << 1.0 << -1.0;
}

void TestNormativeTables::scores()
{
    QFETCH(int, id);
    QFETCH(double, x);
    QFETCH(double, expected);
    const TScores tables(DatBytes(ScoresLines));
    QCOMPARE(tables.GetScore(id, x), expected);
}

void TestNormativeTables::scoresSpoiled_data()
{
    AddSpoiledColumns();
    QTest::newRow("negative table count") << 4 << QStringLiteral("-3") << 4;
    QTest::newRow("more tables than lines") << 4 << QStringLiteral("7") << 4;
    QTest::newRow("negative segment count") << 7 << QStringLiteral("-2") << 7;
    QTest::newRow("x1 above x2") << 9 << QStringLiteral("200 100 3 5") << 9;
    QTest::newRow("segments overlap") << 9 << QStringLiteral("50 200 3 5") << 9;
    QTest::newRow("segments not backed by lines") << 17 << QString() << 16;
}

void TestNormativeTables::scoresSpoiled()
{
    CheckSpoiled<TScores>(ScoresLines);
}

QTEST_GUILESS_MAIN(TestNormativeTables)
#include "test_normative_tables.moc"
