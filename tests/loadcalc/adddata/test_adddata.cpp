/*
 * Exercises the supplementary-data calculations of a beam bridge with Qt Test: entry checks,
 * section and stiffness values, dead loads, and the binary fields that store moments and
 * coefficients. Tests start from a small valid record, change a few fields and compare the result
 * with hand formulas written out beside it. Table-driven tests come in pairs, where the _data slot
 * fills rows that the slot of the same name fetches one at a time. The storage tests write a
 * field, damage its bytes and check both the verdict and that the caller's lists stay untouched.
 * Message boxes are caught by a replaceable answerer, which cleanup resets after each run.
 */
#include "framework/routines/utils.h"
#include "loadcalc/adddata/add_data_blobs.h"
#include "loadcalc/adddata/add_data_values.h"
#include "loadcalc/adddata/dead_load.h"
#include "loadcalc/section/polygon.h"
#include "platform/base/exceptions.h"
#include "platform/ui/message_box.h"

#include <QTest>
#include <cmath>
#include <functional>

using TChange = std::function<void(TBuildAddValues &)>;

namespace {

// A T-beam that passes every size check: flange 1.4 tapering 0.15 to 0.2, rib 0.2 to 0.16 with a swell
// of 0.1 x 0.1 and a bracket 0.3 wide, 0.2 high (0.1 of it vertical), beam 1 m, diaphragms 0.6 m.
TBuildAddValues ValidBeam()
{
    // Many expected results depend on these exact sizes, so changing one can make a row of
    // sizeChecks fail under a different rule or none. The limits are close: root slab 0.2 and
    // bracket 0.2 leave 0.6 of the 1 m beam, and the flange reaches 0.6 beyond the rib on each
    // side.
    TBuildAddValues v;
    v.Add_FlangeWidth = 1.4;
    v.Add_RibThicknessUp = 0.2;
    v.Add_RibThicknessDown = 0.16;
    v.Add_RootSlabThickness = 0.2;
    v.Add_ConsoleSlabThickness = 0.15;
    v.Add_UpperRibSwellHeight = 0.1;
    v.Add_UpperRibSwellWidth = 0.1;
    v.Add_BracketThickness = 0.3;
    v.Add_BracketLowrPartHeight = 0.1;
    v.Add_BracketFullHeight = 0.2;
    v.Look_BeamHeight = 1.0;
    v.Look_DiaphragmHeight = 0.6;
    v.Bld_PavmClothesThickness = 0.1;
    // The three layers add up to 0.08 against a full pavement of 0.1, so 0.02 is left for asphalt.
    // calcFields expects that remainder, and a row of sizeChecks makes it negative by cutting the
    // full thickness to 0.05.
    v.Add_ProtLayerThickness = 0.04;
    v.Add_WaterIsolThickness = 0.01;
    v.Add_AlgnLayerThickness = 0.03;
    return v;
}

// A plain T: flange 1.4 x 0.15, rib 0.2 down to 1 m, no swell, no bracket; concrete 25, steel 78.5.
TBuildAddValues PlainT()
{
    // Constant thicknesses reduce the section to two rectangles, 1.4 x 0.15 and 0.2 x 0.85, with
    // an area of 0.21 + 0.17 = 0.38 that later tests use directly. Fields not set here keep the
    // defaults of the record, and the expected values count on those adding no swell, bracket or
    // reinforcement.
    TBuildAddValues v;
    v.Add_FlangeWidth = 1.4;
    v.Add_RibThicknessUp = v.Add_RibThicknessDown = 0.2;
    v.Add_RootSlabThickness = v.Add_ConsoleSlabThickness = 0.15;
    v.Look_BeamHeight = 1.0;
    v.Add_Eb = 30000;
    v.Add_Es = 200000;
    v.Add_ConcreteUnitWeight = 25;
    v.Add_ArmatureUnitWeight = 78.5;
    v.Add_CalculationBay = 18;
    v.Look_BldMainBeamCount = 5;
    return v;
}

// QByteArray::fromHex skips characters that are not hex digits without reporting them, so a typing
// slip in a literal gives a shorter array and not an error.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a std::function as a table value. The macro has to stand
// at global scope, after the alias it names, which is why it sits outside the unnamed namespace.
Q_DECLARE_METATYPE(TChange)

class TestAddData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot by its name after each test function and each data row, also after a
    // failure. It matters because readersShowTheirMessages installs a lambda that holds a
    // reference to a local list, which must not be called once that function has returned.
    void cleanup() { SetMessageBoxAnswerer({}); }

    void safetyBand_data();
    void safetyBand();
    void calcFields();

    void sizeChecks_data();
    void sizeChecks();
    void limitMomentData_data();
    void limitMomentData();
    void limitMomentOfRecord();

    void sectionPolygon();
    void reducedSection_data();
    void reducedSection();
    void torsion();
    void jointInertia_data();
    void jointInertia();
    void weights_data();
    void weights();
    void sidewalks_data();
    void sidewalks();
    void zeroDivisors_data();
    void zeroDivisors();
    void sidewalkFixations_data();
    void sidewalkFixations();
    void deadLoads_data();
    void deadLoads();

    void fixedDataLayout();
    void blobsRoundTrip_data();
    void blobsRoundTrip();
    void damagedFixedData_data();
    void damagedFixedData();
    void damagedCoefficients_data();
    void damagedCoefficients();
    void readersShowTheirMessages();
    void writerRefusesMisshapenVariant();
};

void TestAddData::safetyBand_data()
{
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("band");
    QTest::newRow("11.5") << 11.5 << 2.0;
    QTest::newRow("below 11.5") << 11.49 << 1.5;
    QTest::newRow("10") << 10.0 << 1.5;
    QTest::newRow("6") << 6.0 << 1.0;
    QTest::newRow("below 6") << 5.99 << 0.5;
}

void TestAddData::safetyBand()
{
    QFETCH(double, g);
    QFETCH(double, band);
    QCOMPARE(SafetyBandWidth(g), band);
}

void TestAddData::calcFields()
{
    // Traced through: Gb is 0.4 of Eb, or 12000. G = 8 falls in the 1.0 safety band, which is
    // taken off both sides to leave a roadway of 6. The five flanges cover 7 of the 7.5 width, so
    // the roadway starts at 0.25 + 0.75 + 1.0 - 0.25 = 1.75.
    TBuildAddValues v = ValidBeam();
    v.Add_Eb = 30000;
    v.Bld_Width_G = 8;
    v.Bld_Width_B = 7.5;
    v.Bld_Width_C1 = 0.25;
    v.Bld_Width_T1 = 0.75;
    v.Look_BldMainBeamCount = 5;
    v.Look_BldAddLayerThickness = 0.02;
    v.Add_AsphaltUnitWeight = 23;
    v.Add_ProtLayerUnitWeight = 24;
    v.Add_WaterIsolUnitWeight = 15;
    v.Add_AlgnLayerUnitWeight = 21;
    const TBuildAddCalcFields c = CalcBuildAddFields(v);
    QCOMPARE(c.Calc_Gb, 12000.0);
    QCOMPARE(c.Calc_SafetyBand, 1.0);
    // The asphalt is what remains of 0.1 after 0.04, 0.01 and 0.03 are taken away. Binary
    // fractions do not give exactly 0.02, hence a tolerance.
    QVERIFY(std::abs(c.Calc_AsphaltThickness - 0.02) < 1e-15);
    QCOMPARE(c.Calc_StartRoadway, 0.25 + 0.75 + 1.0 - (7.5 - 5 * 1.4) / 2);
    QCOMPARE(c.Calc_RoadwayWidth, 6.0);
    QCOMPARE(c.Calc_PavementWidth, 0.1);
    // Asphalt is weighted by 1.5 and the other layers by 1.3. The added layer and the remaining
    // asphalt are both 0.02 thick here, so the 0.69 found for the one also appears as the first
    // term of the pavement power.
    QCOMPARE(c.Calc_AddLayerPower, 0.02 * 1.5 * 23);
    // 0.02·1.5·23 + 1.3·(0.96 + 0.15 + 0.63) = 0.69 + 2.262
    QCOMPARE(c.Calc_PavementPower, 2.952);
}

void TestAddData::sizeChecks_data()
{
    QTest::addColumn<TChange>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("line");
    // Taking the change as a TChange parameter converts each lambda to the column's exact type,
    // which the table needs. The page defaults to the sizes page, so only the valid row and the
    // pavement row name another.
    auto row = [](const char *name, TChange change, const char *message, int line,
                  const QString &page = SAddPageSizes) {
        QTest::newRow(name) << change << QString::fromUtf8(message) << page << line;
    };
    row(
        "valid beam", [](TBuildAddValues &) {}, "", 0, QString());
    row(
        "flange narrower than the rib", [](TBuildAddValues &v) { v.Add_FlangeWidth = 0.1; },
        "Ширина полки балки меньше толщины ребра балки вверху.", 1);
    row(
        "no flange end thickness", [](TBuildAddValues &v) { v.Add_ConsoleSlabThickness = 0; },
        "Необходимо ввести толщину полки.", 6);
    row(
        "no rib bottom", [](TBuildAddValues &v) { v.Add_RibThicknessDown = 0; },
        "Необходимо ввести толщину ребра балки.", 3);
    row(
        "rib wider at the bottom", [](TBuildAddValues &v) { v.Add_RibThicknessDown = 0.25; },
        "Толщина ребра балки вверху меньше чем внизу.", 3);
    row(
        "flange thicker at the end", [](TBuildAddValues &v) { v.Add_ConsoleSlabThickness = 0.25; },
        "Толщина полки на конце консоли больше толщины в корне консоли.", 7);
    // Bracket 0.85 and root slab 0.2 together make 1.05, more than the beam's height of 1.0.
    row(
        "bracket too high", [](TBuildAddValues &v) { v.Add_BracketFullHeight = 0.85; }, "Слишком высокий вут.", 17);
    // Slab 0.2 and swell 0.65 alone would fit into 1.0. It is the bracket of 0.2 at the other end
    // of the rib that brings the sum to 1.05.
    row(
        "swell too high", [](TBuildAddValues &v) { v.Add_UpperRibSwellHeight = 0.65; },
        "Слишком высокое утолщение вверху ребра.", 12);
    row(
        "bracket lower part above its height", [](TBuildAddValues &v) { v.Add_BracketLowrPartHeight = 0.25; },
        "Полная высота вута меньше нижней части вута.", 17);
    row(
        "bracket thinner than the rib", [](TBuildAddValues &v) { v.Add_BracketThickness = 0.15; },
        "Толщина вута меньше толщины ребра балки внизу.", 15);
    // The flange reaches (1.4 - 0.2) / 2 = 0.6 beyond the rib, so a swell 0.65 wide would stick
    // out past its end.
    row(
        "swell too wide", [](TBuildAddValues &v) { v.Add_UpperRibSwellWidth = 0.65; },
        "Слишком широкое утолщение вверху ребра.", 13);
    row(
        "swell height alone", [](TBuildAddValues &v) { v.Add_UpperRibSwellWidth = 0; },
        "Введен только один размер утолщения вверху ребра.", 12);
    // A thickness of 0 is also less than the rib's 0.16, yet the expected message is the one about
    // missing sizes. Zero therefore counts as not entered and must not be reported as a bracket
    // that is too thin.
    row(
        "bracket without thickness", [](TBuildAddValues &v) { v.Add_BracketThickness = 0; },
        "Введены не все размеры вута.", 15);
    row(
        "diaphragm too high", [](TBuildAddValues &v) { v.Look_DiaphragmHeight = 0.9; },
        "Слишком большая высота диафрагмы (вводится в форме \"Пролетные строения\").", 9);
    // The layers need 0.08 and the full pavement is only 0.05, which would leave -0.03 for
    // asphalt. The mistake is corrected on another page, so this row passes SAddPageCover.
    row(
        "layers thicker than the pavement", [](TBuildAddValues &v) { v.Bld_PavmClothesThickness = 0.05; },
        "Надо исправить данные, чтобы вычисленная полная толщина покрытия была >= 0.", 2, SAddPageCover);
    // Both changes break a rule: the flange end 0.25 exceeds the root 0.2, and the rib bottom is
    // missing. Only the missing rib bottom is reported, so reordering the checks changes what the
    // user sees.
    row(
        "the first failing rule wins",
        [](TBuildAddValues &v) {
            v.Add_ConsoleSlabThickness = 0.25;
            v.Add_RibThicknessDown = 0;
        },
        "Необходимо ввести толщину ребра балки.", 3);
    // "rib top > flange width" comes after "flange width < rib top", which always fires first.
    row(
        "rib wider than the flange", [](TBuildAddValues &v) { v.Add_RibThicknessUp = 1.5; },
        "Ширина полки балки меньше толщины ребра балки вверху.", 1);
}

void TestAddData::sizeChecks()
{
    QFETCH(TChange, change);
    QFETCH(QString, message);
    QFETCH(QString, page);
    QFETCH(int, line);
    TBuildAddValues v = ValidBeam();
    // The change is applied to a fresh valid beam, so rows cannot influence each other and an
    // unexpected message points at the one field that the row altered.
    change(v);
    const TAddDataCheck check = CheckBeamSizes(v);
    QCOMPARE(check.Message, message);
    QCOMPARE(check.Failed(), !message.isEmpty());
    QCOMPARE(check.Page, page);
    QCOMPARE(check.Line, line);
    QCOMPARE(check.Caption, message.isEmpty() ? QString() : QStringLiteral("Ошибка в размерах балки"));
}

void TestAddData::limitMomentData_data()
{
    QTest::addColumn<TChange>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("line");
    // Here the lambda is wrapped in TChange by hand, because the stream operator stores the type
    // it is given and that type must equal the column's.
    QTest::newRow("complete") << TChange([](TBuildAddValues &) {}) << QString() << QString() << 0;
    QTest::newRow("no As") << TChange([](TBuildAddValues &v) { v.Add_RibArmatureAreaLower = 0; })
                           << QStringLiteral("Отсутствуют данные о площади нижней рабочей арматуре ребра балки.")
                           << SAddPageArmature << 1;
    QTest::newRow("no a_s") << TChange([](TBuildAddValues &v) { v.Add_RibArmatureFixLower = 0; })
                            << QStringLiteral("Отсутствуют данные о привязке нижней рабочей арматуре ребра балки.")
                            << SAddPageArmature << 2;
    QTest::newRow("no Rb") << TChange([](TBuildAddValues &v) { v.Add_Rb = 0; })
                           << QStringLiteral("Отсутствуют данные о расчетном сопротивлении бетона.") << SAddPagePhysics
                           << 3;
    // With two values missing, the reinforcement area is reported before the steel resistance,
    // although the two belong to different pages. The user is led to one field at a time.
    QTest::newRow("no Rs, no As: As first") << TChange([](TBuildAddValues &v) {
        v.Add_Rs = 0;
        v.Add_RibArmatureAreaLower = 0;
    }) << QStringLiteral("Отсутствуют данные о площади нижней рабочей арматуре ребра балки.")
                                            << SAddPageArmature << 1;
    QTest::newRow("no Rs") << TChange([](TBuildAddValues &v) { v.Add_Rs = 0; })
                           << QStringLiteral("Отсутствуют данные о расчетном сопротивлении арматуры.")
                           << SAddPagePhysics << 7;
}

void TestAddData::limitMomentData()
{
    QFETCH(TChange, change);
    QFETCH(QString, message);
    QFETCH(QString, page);
    QFETCH(int, line);
    TBuildAddValues v = PlainT();
    v.Add_RibArmatureAreaLower = 20;
    v.Add_RibArmatureFixLower = 5;
    v.Add_Rb = 15.5;
    v.Add_Rs = 265;
    // Runs after the four values are filled in, so a row can clear one of them again. Applied
    // earlier, its zero would be overwritten and no check would fail.
    change(v);
    const TAddDataCheck check = CheckLimitMomentData(v);
    QCOMPARE(check.Message, message);
    QCOMPARE(check.Page, page);
    QCOMPARE(check.Line, line);
    if (check.Failed())
        QCOMPARE(check.Caption, QStringLiteral("Расчет предельного момента"));
}

void TestAddData::limitMomentOfRecord()
{
    // The flange example entered as the form holds it: 20 cm² at 5 cm.
    TBuildAddValues v = PlainT();
    v.Add_RibArmatureAreaLower = 20;
    v.Add_RibArmatureFixLower = 5;
    v.Add_Rb = 15.5;
    v.Add_Rs = 265;
    const TLimitMomentSection s = LimitMomentSection(v);
    // The form holds cm² and cm while the calculation takes metres, so 20 becomes 20 / 10000 =
    // 0.002 and 5 becomes 0.05.
    QCOMPARE(s.As, 0.002);
    QCOMPARE(s.AsDistance, 0.05);
    // By the usual rectangular stress block the steel force is 265 · 0.002 = 0.53 and the
    // compressed depth 0.53 / (15.5 · 1.4) = 0.0244, well inside the 0.15 flange. The moment is
    // 0.53 · (0.95 - 0.0122) = 0.4970, shown as 497.0.
    QCOMPARE(LimitMomentField(CalcLimitMoment(s, nullptr)), 497.0);
    // The field value is the moment times 1000, rounded to one decimal: 0.12345 becomes 123.45 and
    // then 123.5.
    QCOMPARE(LimitMomentField(0.12345), 123.5);
}

void TestAddData::sectionPolygon()
{
    // The list holds x and y alternately, so 28 numbers are 14 corners. They run left along the
    // top, down the left side and back up the right. Comparing the size first keeps the index loop
    // below within the list.
    const QList<double> polygon = BeamSectionPolygon(ValidBeam());
    QCOMPARE(polygon.size(), 28);
    // E = 2·0.1·0.05/1.2, G = -(0.04/2)·0.1/0.6; y = 0 at the flange's end thickness.
    const double e = 0.01 / 1.2, g = -0.02 * 0.1 / 0.6;
    // The heights follow from the origin: the top is at 0.15 and the bottom at 0.15 - 1.0 = -0.85.
    // The bracket is vertical up to -0.75 and ends at -0.65. The sloping flange underside would
    // meet the rib at -0.05, but the swell begins 0.1 further out, where it is only 0.05 · 0.5 /
    // 0.6 = 0.0417 deep, which is -0.05 + e.
    const QList<double> expected{0.7,   0.15,  -0.7,    0.15,  -0.7,  0,         -0.2, -0.05 + e, -(0.1 + g), -0.15,
                                 -0.08, -0.65, -0.15,   -0.75, -0.15, -0.85,     0.15, -0.85,     0.15,       -0.75,
                                 0.08,  -0.65, 0.1 + g, -0.15, 0.2,   -0.05 + e, 0.7,  0};
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(polygon[i] - expected[i]) < 1e-15, qPrintable(QString::number(i)));
    QVERIFY(PolygonArea(polygon) > 0);
}

void TestAddData::reducedSection_data()
{
    QTest::addColumn<double>("ribArea");
    QTest::addColumn<double>("slabArea");
    QTest::newRow("concrete alone") << 0.0 << 0.0;
    QTest::newRow("rib and slab reinforcement") << 20.0 << 5.0;
}

// The concrete values are compared unrounded, while the reduced ones are rounded to 7 decimals and
// so are their expected counterparts. In the row without steel the sums collapse to the concrete
// alone, which checks that zero areas are harmless.
void TestAddData::reducedSection()
{
    QFETCH(double, ribArea);
    QFETCH(double, slabArea);
    TBuildAddValues v = PlainT();
    v.Add_RibArmatureAreaLower = ribArea;
    v.Add_RibArmatureFixLower = 5;
    v.Add_SlabArmatureAreaUpper = slabArea;
    v.Add_SlabArmatureFixUpper = 3;
    v.Add_SlabArmatureAreaLower = slabArea;
    v.Add_SlabArmatureFixLower = 12;
    TBuildAddDerived d;
    CalcReducedSection(v, d);
    // Flange 0.21 at 0.075, rib 0.17 at 0.575.
    const double ac = 0.38, zc = (0.21 * 0.075 + 0.17 * 0.575) / 0.38;
    const double ic = 1.4 * std::pow(0.15, 3) / 12 + 0.21 * std::pow(0.075 - zc, 2) + 0.2 * std::pow(0.85, 3) / 12
                      + 0.17 * std::pow(0.575 - zc, 2);
    QVERIFY(std::abs(d.ConcreteArea - ac) < 1e-12);
    QVERIFY(std::abs(d.ConcreteCentroid - zc) < 1e-12);
    QVERIFY(std::abs(d.ConcreteInertia - ic) < 1e-12);
    // Steel counts as concrete enlarged by the ratio of the moduli, 200000 / 30000 = 6.667. In the
    // second row the bars add 6.667 · 0.003 = 0.02 to the area of 0.38, and the centroid moves
    // down from 0.2987 to 0.1267 / 0.4 = 0.3167.
    const double ns = 200000.0 / 30000;
    // Depths are measured from the top of the beam. The rib bars are entered from the bottom, so 5
    // cm becomes 1.0 - 0.05 = 0.95, whereas both slab layers are entered from the top.
    const double areas[] = {ribArea * 1e-4, slabArea * 1e-4, slabArea * 1e-4}, depths[] = {0.95, 0.03, 0.12};
    double a = ac, s = ac * zc;
    for (int i = 0; i < 3; ++i) {
        a += ns * areas[i];
        s += ns * areas[i] * depths[i];
    }
    // The inertia must be taken about the new centroid s / a, so the concrete part is shifted
    // there as well. Bars contribute only area times distance squared, and their own inertia is
    // left out.
    double j = ic + ac * std::pow(zc - s / a, 2);
    for (int i = 0; i < 3; ++i)
        j += ns * areas[i] * std::pow(depths[i] - s / a, 2);
    QCOMPARE(d.Add_A, RoundToDecimals(7, a));
    QCOMPARE(d.Add_Zc, RoundToDecimals(7, s / a));
    QCOMPARE(d.Add_Jz, RoundToDecimals(7, j));
}

// The rib is counted from below the flange, 1.0 - 0.15 = 0.85, so the two rectangles do not
// overlap. Rounding comes last, after the factor 1.2.
void TestAddData::torsion()
{
    // Flange 1.4 x 0.15 and the rib below it 0.85 x 0.2.
    QCOMPARE(CalcTorsionInertia(PlainT()),
             RoundToDecimals(7, 1.2 * (RectTorsionConstant(1.4, 0.15) + RectTorsionConstant(0.85, 0.2))));
}

// The two end diaphragms do not stiffen the joint, so the inner number is the count less two and
// must not fall below zero. One diaphragm with a height of 0.6 has to give the same result as two.
void TestAddData::jointInertia_data()
{
    QTest::addColumn<int>("diaphragms");
    QTest::addColumn<double>("height");
    QTest::newRow("no diaphragm") << 2 << 0.0;
    QTest::newRow("two diaphragms, no inner") << 2 << 0.6;
    QTest::newRow("one diaphragm counts as no inner") << 1 << 0.6;
    QTest::newRow("four diaphragms") << 4 << 0.6;
}

void TestAddData::jointInertia()
{
    QFETCH(int, diaphragms);
    QFETCH(double, height);
    TBuildAddValues v = PlainT();
    v.Add_RootSlabThickness = 0.19;
    v.Look_DiaphragmCount = diaphragms;
    // Slab thickness d is the mean of root 0.19 and end 0.15, or 0.17, and l is the span that the
    // result is divided by to give a value per metre.
    const double dt = 0.15, l = 18, d = 0.17;
    const double j = JointInertia(v, height, dt);
    if (diaphragms <= 2) {
        // The slab alone: its own d³/12 per metre, whatever the diaphragm.
        QVERIFY2(std::abs(j - d * d * d / 12) < 1e-15, qPrintable(QString::number(j)));
        return;
    }
    // Two inner diaphragms of 0.58 under a slab of 0.17 (no reinforcement): the parallel-axis sum,
    // plus the kept term that counts the whole area again at the slab's mid-plane.
    const double dh = 0.58, al = l * d, f = dh + d / 2, cd = 2 * dh * dt, c = dh / 2;
    // Centroid height of slab and inner diaphragms together, measured from the lower edge of the
    // diaphragms: (3.06 · 0.665 + 0.174 · 0.29) / 3.234 = 0.645. The slab dominates because its
    // area runs over the whole 18 m span.
    const double h = (al * f + cd * c) / (al + cd);
    const double sound =
        (l * d * d * d / 12 + al * std::pow(f - h, 2) + 2 * dt * std::pow(dh, 3) / 12 + cd * std::pow(c - h, 2)) / l;
    const double kept = (al + cd) * std::pow(f - h, 2) / l;
    QVERIFY2(std::abs(j - (sound + kept)) < 1e-12, qPrintable(QString::number(j)));

    bool sidewalkError;
    // JointInertia got height and thickness as arguments, whereas CalcDerivedValues reads them
    // from the record, so they have to be set before both ways can be compared.
    v.Look_DiaphragmHeight = height;
    v.Look_DiaphragmThickness = dt;
    const TBuildAddDerived all = CalcDerivedValues(v, sidewalkError);
    QCOMPARE(all.Add_Jx, RoundToDecimals(7, j));
    // Jxk is the mean of the joint's inertia and that of the bare slab, and it starts from Jx as
    // already rounded.
    QCOMPARE(all.Add_Jxk, RoundToDecimals(7, (all.Add_Jx + d * d * d / 12) / 2));
}

void TestAddData::weights_data()
{
    QTest::addColumn<int>("diaphragms");
    QTest::addColumn<double>("diaphragmWeight");
    // The reinforced concrete is taken as 0.03 parts steel and 0.97 parts concrete, then
    // multiplied by 1.1: 1.1 · (2.355 + 24.25) = 29.2655. Times the area 0.38 this gives a beam
    // weight of 11.1209, and for the diaphragm 29.2655 · 0.15 · 2 · 0.36 = 3.1607.
    const double f = 1.1 * (0.03 * 78.5 / 25 + 0.97) * 25;
    QTest::newRow("two diaphragms: none inner, no weight") << 2 << 0.0;
    // Half the flange beyond the rib down to the diaphragm's height: 0.6 x 0.6.
    QTest::newRow("three diaphragms") << 3 << RoundToDecimals(4, f * 0.15 * 2 * 0.36);
}

void TestAddData::weights()
{
    QFETCH(int, diaphragms);
    QFETCH(double, diaphragmWeight);
    TBuildAddValues v = PlainT();
    v.Look_DiaphragmCount = diaphragms;
    v.Look_DiaphragmHeight = 0.6;
    v.Look_DiaphragmThickness = 0.15;
    QCOMPARE(CalcBeamWeight(v), RoundToDecimals(4, 1.1 * (0.03 * 78.5 / 25 + 0.97) * 25 * 0.38));
    QCOMPARE(CalcDiaphragmWeight(v), diaphragmWeight);
}

void TestAddData::sidewalks_data()
{
    QTest::addColumn<double>("left");  // T1 + C1
    QTest::addColumn<double>("right"); // T2 + C2
    QTest::addColumn<bool>("error");
    // The sidewalk widths are measured from the edge of the deck, which lies 0.5 outside the outer
    // flange. A width of 0.4 does not reach the beam at all, and that is the error case.
    QTest::newRow("sidewalks over the outer panels") << 1.0 << 1.5 << false;
    QTest::newRow("sidewalks wider than a panel") << 2.5 << 2.5 << false;
    QTest::newRow("left sidewalk short of the overhang") << 0.4 << 1.0 << true;
}

void TestAddData::sidewalks()
{
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(bool, error);
    // Five beams of 1.4 under a deck of 8: overhang 0.5; pavement power 2 kN/m² over the added layer's 0.5.
    TBuildAddValues v = PlainT();
    v.Bld_Width_B = 8;
    v.Bld_Width_T1 = left;
    v.Bld_Width_T2 = right;
    v.Add_BeamWeight = 10;
    v.Bld_PavmClothesThickness = 0.1;
    v.Add_AsphaltUnitWeight = 20;
    // Chosen so that the added layer weighs 0.5 / 30 · 1.5 · 20 = 0.5. The asphalt of 0.1 weighs
    // 3.0, and the difference p comes to 2.5.
    v.Look_BldAddLayerThickness = 0.5 / 30;
    const TBuildAddCalcFields c = CalcBuildAddFields(v);
    const double p = c.Calc_PavementPower - c.Calc_AddLayerPower;
    QVERIFY(std::abs(p - 2.5) < 1e-12);
    auto weight = [&](double sidewalk) {
        // Width of the outer flange left uncovered by the sidewalk, cut off at zero once the
        // sidewalk passes the whole panel. For 1.0 it is 0.9 and the weight 2.5 + 4.375 - 2.25 =
        // 4.625; for 2.5 it is 0 and the weight 6.875.
        const double e = std::max(0.0, 1.4 - sidewalk + 0.5);
        return RoundToDecimals(4, 2.5 + 1.25 * 1.4 * p - e * p);
    };
    TBuildAddDerived d;
    // Starts as the opposite of the expected flag, so the comparison fails if CalcSidewalks does
    // not write it.
    bool sidewalkError = !error;
    CalcSidewalks(v, d, sidewalkError);
    QCOMPARE(sidewalkError, error);
    QCOMPARE(d.Add_FootFixationLeft, RoundToDecimals(3, left / 2 - 0.5));
    QCOMPARE(d.Add_FootFixationRight, RoundToDecimals(3, right / 2 - 0.5));
    // An error on the left leaves that weight at zero, but the right side is still calculated, and
    // the fixations are filled in for both.
    QCOMPARE(d.Add_FootWeightLeft, error ? 0.0 : weight(left));
    QCOMPARE(d.Add_FootWeightRight, weight(right));
}

// Each row turns one divisor into zero. A beam of 0.15 has no rib below its flange, and a flange
// of 0.2 equals the rib, which leaves nothing to spread the slope of the flange over once a swell
// is present.
void TestAddData::zeroDivisors_data()
{
    QTest::addColumn<TChange>("change");
    QTest::addColumn<QString>("named");
    QTest::newRow("Eb") << TChange([](TBuildAddValues &v) { v.Add_Eb = 0; })
                        << QStringLiteral("модуль упругости бетона");
    QTest::newRow("concrete unit weight")
        << TChange([](TBuildAddValues &v) { v.Add_ConcreteUnitWeight = 0; }) << QStringLiteral("удельный вес бетона");
    QTest::newRow("span") << TChange([](TBuildAddValues &v) { v.Add_CalculationBay = 0; })
                          << QStringLiteral("расчетный пролет");
    QTest::newRow("beam no higher than the flange")
        << TChange([](TBuildAddValues &v) { v.Look_BeamHeight = 0.15; }) << QStringLiteral("высота балки под полкой");
    QTest::newRow("swell on a flange as wide as the rib") << TChange([](TBuildAddValues &v) {
        v.Add_FlangeWidth = 0.2;
        v.Add_UpperRibSwellWidth = v.Add_UpperRibSwellHeight = 0.05;
    }) << QStringLiteral("разность ширины полки и толщины ребра вверху");
}

void TestAddData::zeroDivisors()
{
    QFETCH(TChange, change);
    QFETCH(QString, named);
    TBuildAddValues v = PlainT();
    change(v);
    bool sidewalkError;
    try {
        // CalcDerivedValues has to throw before any quotient reaches the results. The message must
        // name the parameter of this row exactly, so a throw caused by another divisor also fails
        // the test.
        CalcDerivedValues(v, sidewalkError);
        QFAIL("no error");
    } catch (const Exception &e) {
        // One wording for every value, whatever the gender of its name.
        QCOMPARE(
            e.Message(),
            QStringLiteral("Расчет невозможен: равен нулю параметр «%1». Исправьте дополнительные данные.").arg(named));
    }
}

// Five beams of 1.4 under a deck of 8 (overhang 0.5); sidewalks of 1 on the left, 1.75 on the right.
static TBuildAddValues DeckOfFive()
{
    TBuildAddValues v = PlainT();
    v.Bld_Width_B = 8;
    v.Bld_Width_T1 = 0.75;
    v.Bld_Width_C1 = 0.25;
    v.Bld_Width_T2 = 1.5;
    v.Bld_Width_C2 = 0.25;
    v.Add_FootFixationLeft = 0.25;
    v.Add_FootFixationRight = 0.5;
    return v;
}

void TestAddData::sidewalkFixations_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("line");
    const QString air = QStringLiteral("Тротуары висят в воздухе!\r\rРасчет не выполнен.");
    const QString outside =
        QStringLiteral("Центр тяжести тротуаров не должен выходить за пределы тротуаров!\r\rРасчет не выполнен.");
    // Fixations are measured inwards from the edge of the outer flange, 0.5 inside the deck. The
    // left sidewalk therefore ends at 1.0 - 0.5 = 0.5 and the right one at 1.75 - 0.5 = 1.25, and
    // both ends are still allowed.
    QTest::newRow("on the sidewalks") << 0.25 << 0.5 << QString() << 0;
    QTest::newRow("at the edges of the sidewalks") << 0.5 << 1.25 << QString() << 0;
    QTest::newRow("left before the flange") << -0.01 << 0.5 << air << 0;
    // 7.0 is the far edge of the five flanges, 5 · 1.4, and is already refused. It lies beyond the
    // sidewalk too, so this row also fixes that the check for hanging in the air comes first.
    QTest::newRow("right at the far edge") << 0.25 << 7.0 << air << 0;
    QTest::newRow("left beyond its sidewalk") << 0.51 << 0.5 << outside << 6;
    QTest::newRow("right beyond its sidewalk") << 0.25 << 1.26 << outside << 9;
}

void TestAddData::sidewalkFixations()
{
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(QString, message);
    QFETCH(int, line);
    TBuildAddValues v = DeckOfFive();
    v.Add_FootFixationLeft = left;
    v.Add_FootFixationRight = right;
    const TAddDataCheck check = CheckSidewalkFixations(v);
    QCOMPARE(check.Message, message);
    QCOMPARE(check.Line, line);
    QCOMPARE(check.Page, line ? SPageDeadLoad : QString());
}

void TestAddData::deadLoads_data()
{
    QTest::addColumn<double>("rightSidewalk"); // T2 + C2
    QTest::addColumn<int>("diaphragms");
    QTest::addColumn<QList<double>>("pavedWidths");
    // The carriageway runs from 0.5 to 7 - (T2 + C2 - 0.5).
    QTest::newRow("partial outer panels") << 1.75 << 2 << QList<double>{0.9, 1.4, 1.4, 1.4, 0.15};
    // Here the carriageway ends at 7 - 1.4 = 5.6, exactly where the fifth panel begins. No item of
    // zero width may be produced, so the list has four strips.
    QTest::newRow("last panel outside the carriageway") << 1.9 << 2 << QList<double>{0.9, 1.4, 1.4, 1.4};
    QTest::newRow("four diaphragms") << 1.75 << 4 << QList<double>{0.9, 1.4, 1.4, 1.4, 0.15};
}

void TestAddData::deadLoads()
{
    QFETCH(double, rightSidewalk);
    QFETCH(int, diaphragms);
    QFETCH(QList<double>, pavedWidths);
    TBuildAddValues v = DeckOfFive();
    v.Bld_Width_T2 = rightSidewalk - v.Bld_Width_C2;
    v.Look_DiaphragmCount = diaphragms;
    v.Add_BeamWeight = 10;
    v.Add_DiaphragmWeight = 3;
    v.Add_FootWeightLeft = 4;
    v.Add_FootWeightRight = 5;
    v.Bld_PavmClothesThickness = 0.1;
    v.Add_AsphaltUnitWeight = 20;
    const double power = CalcBuildAddFields(v).Calc_PavementPower;
    const QList<TDeadLoadItem> items = DeadLoadItems(v);
    QList<TDeadLoadItem> expected;
    // The order of the items is part of what is checked: beams at the middle of their flanges,
    // then both sidewalks, then the paved strips, then the diaphragms. The right sidewalk is
    // converted to a distance from the left edge, 7 - 0.5 = 6.5.
    for (int i = 0; i < 5; ++i)
        expected.append({false, 0.7 + 1.4 * i, 0, 10});
    expected.append({false, 0.25, 0, 4});
    expected.append({false, 6.5, 0, 5});
    QCOMPARE(items.mid(0, 7), expected);
    const QList<TDeadLoadItem> paved = items.mid(7, pavedWidths.size());
    for (qsizetype i = 0; i < paved.size(); ++i) {
        QVERIFY(!paved[i].Concentrated);
        QVERIFY(std::abs(paved[i].Intensity - pavedWidths[i] * power) < 1e-12);
        // The middle of the paved part of its panel.
        const double from = std::max(1.4 * i, 0.5), to = std::min(1.4 * (i + 1), 7 - (rightSidewalk - 0.5));
        QVERIFY(std::abs(paved[i].Y - (from + to) / 2) < 1e-12);
    }
    const QList<TDeadLoadItem> points = items.mid(7 + pavedWidths.size());
    QCOMPARE(points.size(), diaphragms > 2 ? 4 * (diaphragms - 2) : 0);
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Points are grouped by joint, with the inner diaphragms in order along the span. For four
        // diaphragms, i = 5 means joint 3 and m = 2, so Y is 4.2 and the position along the span 2
        // · 18 / 3 = 12. With two diaphragms the list is empty and the division by zero is not
        // reached.
        const int joint = int(i) / (diaphragms - 2) + 1, m = int(i) % (diaphragms - 2) + 1;
        QCOMPARE(points[i], (TDeadLoadItem{true, joint * 1.4, m * 18.0 / (diaphragms - 1), 3}));
    }
}

void TestAddData::fixedDataLayout()
{
    // Fixes the stored format byte for byte, since saved fields must stay readable: a 4-byte count
    // followed by 8-byte doubles, all with the low byte first.
    QCOMPARE(WriteFixedData({1.0, -2.5}), Hex("02000000"
                                              "000000000000f03f"
                                              "00000000000004c0"));
    // The header holds the variant count and then the beam count. Each variant follows with n beam
    // coefficients and n - 1 joint coefficients, so one variant for two beams takes 8 + 3 · 8 = 32
    // bytes.
    QCOMPARE(WriteCoefficientVariants({{{1.0, 0.5}, {0.25}}}, 2), Hex("01000000"
                                                                      "02000000"
                                                                      "000000000000f03f"
                                                                      "000000000000e03f"
                                                                      "000000000000d03f"));
    // With nothing to store the field is left empty and no zero count is written. The decoders
    // tell the two apart, since an empty field is reported as Empty.
    QCOMPARE(WriteFixedData({}), QByteArray());
    QCOMPARE(WriteCoefficientVariants({}, 3), QByteArray());
}

void TestAddData::blobsRoundTrip_data()
{
    QTest::addColumn<QList<double>>("moments");
    QTest::addColumn<QList<TCoefficientVariant>>("variants");
    // The smallest bridge: a single beam has no joint, so its list of joint coefficients is empty
    // and must come back that way.
    QTest::newRow("one beam") << QList<double>{412.5} << QList<TCoefficientVariant>{{{0.8}, {}}};
    QTest::newRow("three beams, two variants")
        << QList<double>{300.25, 310.5, 300.25}
        << QList<TCoefficientVariant>{{{1, 1, 1}, {1, 1}}, {{0.95, 0.5, 1}, {0.01, 0}}};
    QTest::newRow("no variant") << QList<double>{1, 2} << QList<TCoefficientVariant>{};
}

void TestAddData::blobsRoundTrip()
{
    QFETCH(QList<double>, moments);
    QFETCH(QList<TCoefficientVariant>, variants);
    const int n = int(moments.size());
    QList<double> buffer;
    QVERIFY(ReadFixedData(WriteFixedData(moments), n, true, buffer));
    QCOMPARE(buffer, moments);
    bool changed = false;
    QCOMPARE(ReadCoefficientVariants(WriteCoefficientVariants(variants, n), n, changed), variants);
    QVERIFY(!changed);
}

void TestAddData::damagedFixedData_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("beams");
    QTest::addColumn<int>("result");
    const QByteArray two = WriteFixedData({1, 2});
    QTest::newRow("empty") << QByteArray() << 2 << int(TBlobRead::Empty);
    // Three bytes cannot hold the 4-byte count, so the field is treated like an empty one. From
    // four bytes on, a length that does not fit the count is damage.
    QTest::newRow("shorter than its count") << two.left(3) << 2 << int(TBlobRead::Empty);
    QTest::newRow("one byte short") << two.chopped(1) << 2 << int(TBlobRead::Damaged);
    QTest::newRow("one byte over") << two + '\0' << 2 << int(TBlobRead::Damaged);
    QTest::newRow("count alone") << two.left(4) << 2 << int(TBlobRead::Damaged);
    // The beam count equals the stored count, so the mismatch rule cannot catch this row. The
    // needed length, 4 + 8 · 2147483647, does not fit into 32 bits, so it must be worked out in a
    // wider type and compared with the 12 bytes present before anything is reserved.
    QTest::newRow("huge count") << Hex("ffffff7f0000000000000000") << 0x7fffffff << int(TBlobRead::Damaged);
    QTest::newRow("zero count") << Hex("00000000") << 0 << int(TBlobRead::Damaged);
    QTest::newRow("beam count changed") << two << 3 << int(TBlobRead::CountChanged);
    // The right length, but values no calculation may take.
    QTest::newRow("a moment not a number") << WriteFixedData({1, qQNaN()}) << 2 << int(TBlobRead::Damaged);
    QTest::newRow("an infinite moment") << WriteFixedData({qInf(), 2}) << 2 << int(TBlobRead::Damaged);
    QTest::newRow("a negative moment") << WriteFixedData({1, -0.01}) << 2 << int(TBlobRead::Damaged);
    QTest::newRow("zero moments are read") << WriteFixedData({0, 0}) << 2 << int(TBlobRead::Ok);
}

void TestAddData::damagedFixedData()
{
    QFETCH(QByteArray, field);
    QFETCH(int, beams);
    QFETCH(int, result);
    // The 7 is a marker. Any result other than Ok must leave the caller's list as it was, so a
    // failed read cannot hand over half of the values.
    QList<double> values{7};
    QCOMPARE(int(DecodeFixedData(field, beams, values)), result);
    if (result == int(TBlobRead::Ok))
        return;
    QCOMPARE(values, QList<double>{7});
    QList<double> buffer{7};
    QVERIFY(!ReadFixedData(field, beams, true, buffer));
    QCOMPARE(buffer, QList<double>{7});
}

void TestAddData::damagedCoefficients_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("beams");
    QTest::addColumn<int>("result");
    const QByteArray two = WriteCoefficientVariants({{{1, 0.9}, {0.8}}, {{0.7, 0.6}, {0.5}}}, 2);
    QTest::newRow("empty") << QByteArray() << 2 << int(TBlobRead::Empty);
    QTest::newRow("beam count unreadable") << two.left(7) << 2 << int(TBlobRead::Empty);
    QTest::newRow("one byte short") << two.chopped(1) << 2 << int(TBlobRead::Damaged);
    // A variant for two beams is three doubles, so dropping 24 bytes removes exactly one. The rest
    // is well formed, and only the count of 2 in the header shows that something is missing.
    QTest::newRow("a variant missing") << two.chopped(24) << 2 << int(TBlobRead::Damaged);
    QTest::newRow("one byte over") << two + '\0' << 2 << int(TBlobRead::Damaged);
    QTest::newRow("negative variant count") << Hex("ffffffff02000000") << 2 << int(TBlobRead::Damaged);
    QTest::newRow("huge variant count") << Hex("ffffff7f02000000") + two.mid(8) << 2 << int(TBlobRead::Damaged);
    // Zero beams would mean -1 joints per variant, so the beam count has to be refused before it
    // enters the length calculation.
    QTest::newRow("zero beams") << Hex("0100000000000000") << 0 << int(TBlobRead::Damaged);
    // A header with zero variants is valid and reads as an empty list, unlike the zero count in
    // the moments field, which counts as damage.
    QTest::newRow("no variant stored") << Hex("0000000002000000") << 2 << int(TBlobRead::Ok);
    QTest::newRow("beam count changed") << two << 3 << int(TBlobRead::CountChanged);
    // The first variant is sound and the bad value sits in the second, so a decoder that checked
    // only the first would not pass.
    const auto one = [](QList<double> beams, QList<double> joints) {
        return WriteCoefficientVariants({{{1, 1}, {1}}, {beams, joints}}, 2);
    };
    QTest::newRow("a negative beam coefficient") << one({1, -0.5}, {1}) << 2 << int(TBlobRead::Damaged);
    QTest::newRow("a negative joint coefficient") << one({1, 1}, {-1}) << 2 << int(TBlobRead::Damaged);
    QTest::newRow("a coefficient not a number") << one({qQNaN(), 1}, {1}) << 2 << int(TBlobRead::Damaged);
    QTest::newRow("an infinite coefficient") << one({1, 1}, {qInf()}) << 2 << int(TBlobRead::Damaged);
    QTest::newRow("zero coefficients are read") << one({0, 0}, {0}) << 2 << int(TBlobRead::Ok);
}

void TestAddData::damagedCoefficients()
{
    QFETCH(QByteArray, field);
    QFETCH(int, beams);
    QFETCH(int, result);
    QList<TCoefficientVariant> variants{{{1}, {}}};
    const TBlobRead read = DecodeCoefficientVariants(field, beams, variants);
    QCOMPARE(int(read), result);
    if (read == TBlobRead::Ok)
        QCOMPARE(variants.size(), qsizetype(field.size() > 8 ? 2 : 0));
    else
        QCOMPARE(variants.size(), 1);
}

void TestAddData::readersShowTheirMessages()
{
    QStringList shown;
    // Each message is kept as caption, text and flags joined by bars, with the flags in
    // hexadecimal. Answering IDOK lets the reader go on without anyone at the screen.
    SetMessageBoxAnswerer([&shown](const QString &text, const QString &caption, unsigned flags) {
        shown << caption + u'|' + text + u'|' + QString::number(flags, 16);
        return IDOK;
    });
    QList<double> buffer;
    // The third argument silences the reader: true still returns false for a changed beam count
    // but shows nothing, while false shows the box.
    QVERIFY(!ReadFixedData(WriteFixedData({1, 2}), 3, true, buffer));
    QVERIFY(shown.isEmpty());
    QVERIFY(!ReadFixedData(WriteFixedData({1, 2}), 3, false, buffer));
    QCOMPARE(shown, QStringList{QStringLiteral("Внимание|Изменилось количество балок.\r\rУсилия от постоянной "
                                               "нагрузки будут пересчитаны автоматически.|10")});
    shown.clear();

    bool changed = false;
    const QByteArray two = WriteCoefficientVariants({{{1, 0.9}, {0.8}}}, 2);
    // A changed beam count is not an exception for the coefficients. The reader returns an empty
    // list, sets the flag and tells the user to enter the data again.
    QVERIFY(ReadCoefficientVariants(two, 3, changed).isEmpty());
    QVERIFY(changed);
    QCOMPARE(shown, QStringList{QStringLiteral("Внимание|Изменилось количество балок.\r\rНеобходимо опять ввести "
                                               "данные о дефектах и изгибающих моментах от постоянной нагрузки|10")});
    shown.clear();
    changed = false;
    // Damage is reported by throwing, and the flag must stay false, so a caller can tell a damaged
    // field from one that belongs to another number of beams. An empty field gives neither a
    // message nor a flag.
    QVERIFY_THROWS_EXCEPTION(Exception, ReadCoefficientVariants(two.chopped(8), 2, changed));
    QVERIFY(!changed);
    QVERIFY(ReadCoefficientVariants(QByteArray(), 2, changed).isEmpty());
    QVERIFY(shown.isEmpty());

    // Damaged data are named, field and value, and never taken for data.
    QVERIFY(!ReadFixedData(WriteFixedData({1, qQNaN()}), 2, false, buffer));
    // Beams are named from 1, so the bad value at index 1 is reported as beam 2. Damaged moments
    // lead to a message and not an exception, because they can be calculated again, whereas
    // coefficients have to be entered by the user.
    QCOMPARE(shown, QStringList{QStringLiteral("Внимание|Сведения о постоянной нагрузке (поле FixedData) повреждены: "
                                               "момент балки Б-2 не является числом.\r\rУсилия от постоянной "
                                               "нагрузки будут пересчитаны автоматически.|10")});
    shown.clear();
    QVERIFY(!ReadFixedData(WriteFixedData({1, qQNaN()}), 2, true, buffer));
    QVERIFY(shown.isEmpty());
    try {
        ReadCoefficientVariants(WriteCoefficientVariants({{{1, 1}, {-0.25}}}, 2), 2, changed);
        QFAIL("a negative coefficient was read");
    } catch (const EDamagedBlob &e) {
        QCOMPARE(e.Message(), QStringLiteral("Данные о дефектах (поле Coeffiicients) повреждены: коэффициент стыка "
                                             "Б1-Б2 варианта 1 отрицателен. Введите варианты коэффициентов заново."));
    }
    QVERIFY(!changed);
    QVERIFY(shown.isEmpty());
}

void TestAddData::writerRefusesMisshapenVariant()
{
    // For two beams a variant needs two beam coefficients and one joint coefficient. The first
    // call lacks the joint; the second would suit three beams. Writing either would give a field
    // whose length contradicts its header.
    QVERIFY_THROWS_EXCEPTION(Exception, WriteCoefficientVariants({{{1, 1}, {}}}, 2));
    QVERIFY_THROWS_EXCEPTION(Exception, WriteCoefficientVariants({{{1, 1, 1}, {1, 1}}}, 2));
}

// Runs on a core application without a GUI, so no real message box could be shown. The class with
// Q_OBJECT is defined in a source file and not in a header, which is why the generated moc code is
// included after it.
QTEST_GUILESS_MAIN(TestAddData)
#include "test_adddata.moc"
