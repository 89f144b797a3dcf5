/*
 * Checks the entered beam and deck data and computes the values derived from them. CheckBeamSizes
 * and CheckLimitMomentData report the first problem as a result to show, while the calculations
 * raise an exception on a zero divisor or a result that is not finite. CalcDerivedValues runs the
 * whole chain: reduced section, torsion, joints, weights and lastly sidewalks, which need the new
 * beam weight. The section outline from BeamSectionPolygon is shared by the area, inertia, torsion
 * and weight calculations, so a change to its vertices reaches them all.
 */
#include "loadcalc/adddata/add_data_values.h"

#include "framework/routines/utils.h"
#include "loadcalc/section/polygon.h"
#include "platform/base/exceptions.h"

#include <algorithm>
#include <cmath>

namespace {

// The divisors the derived values need; C++ would go on with an infinity where a message is due.
void RequireNonZero(double value, const QString &what)
{
    // NaN and infinity are stopped here as well, before they spread through later terms.
    if (value == 0 || !std::isfinite(value))
        throw Exception(
            QStringLiteral("Расчет невозможен: равен нулю параметр «%1». Исправьте дополнительные данные.").arg(what));
}

// Returns its argument so that it can wrap an expression just before rounding.
double RequireFinite(double value, const QString &what)
{
    if (!std::isfinite(value))
        throw Exception(QStringLiteral("Расчет невозможен: значение поля \"%1\" не определено. "
                                       "Проверьте размеры и характеристики балки.")
                            .arg(what));
    return value;
}

bool HasSwell(const TBuildAddValues &v)
{
    // One nonzero size is enough; CheckBeamSizes is what insists on both.
    return v.Add_UpperRibSwellWidth != 0 || v.Add_UpperRibSwellHeight != 0;
}

// The swell's offsets: E the fall of the flange underside over its width, G the change of the rib's
// half-thickness over its height.
void SwellOffsets(const TBuildAddValues &v, double &e, double &g)
{
    e = g = 0;
    // Zero offsets leave the plain outline. Leaving early also spares a beam without a swell the
    // divisor checks below, so a flange as wide as its rib is allowed.
    if (!HasSwell(v))
        return;
    const double a = v.Add_FlangeWidth, bwT = v.Add_RibThicknessUp, bwB = v.Add_RibThicknessDown;
    const double tR = v.Add_RootSlabThickness, tE = v.Add_ConsoleSlabThickness;
    const double ribHeight = v.Look_BeamHeight - v.Add_BracketFullHeight - tR;
    RequireNonZero(a - bwT, QStringLiteral("разность ширины полки и толщины ребра вверху"));
    RequireNonZero(ribHeight, QStringLiteral("высота ребра под полкой"));
    // The underside falls tR - tE over an overhang of (a - bwT) / 2. With a = 1.6, bwT = 0.2, a
    // fall of 0.07 and a swell 0.1 wide, e = 2 * 0.1 * 0.07 / 1.4 = 0.01.
    e = 2 * v.Add_UpperRibSwellWidth * (tR - tE) / (a - bwT);
    // Negative for a rib that narrows downwards: widths 0.2 and 0.16, a swell 0.1 high and a rib
    // height of 1 give -0.002, which is added to the half-thickness.
    g = -(bwT - bwB) / 2 * v.Add_UpperRibSwellHeight / ribHeight;
}

double ModularRatio(const TBuildAddValues &v)
{
    // The modulus divides, and every reinforcement area is multiplied by the ratio.
    RequireNonZero(v.Add_Eb, QStringLiteral("модуль упругости бетона"));
    return v.Add_Es / v.Add_Eb;
}

double WeightFactor(const TBuildAddValues &v)
{
    RequireNonZero(v.Add_ConcreteUnitWeight, QStringLiteral("удельный вес бетона"));
    // Blends the two unit weights 0.03 to 0.97 and raises the sum by 1.1: with 78.5 and 25 it is
    // 1.1 * (2.355 + 24.25) = 29.2655.
    return 1.1 * (0.03 * v.Add_ArmatureUnitWeight / v.Add_ConcreteUnitWeight + 0.97) * v.Add_ConcreteUnitWeight;
}

TAddDataCheck Failure(const QString &message, const QString &caption, const QString &page, int line)
{
    return {message, caption, page, line};
}

} // namespace

double SafetyBandWidth(double g)
{
    // Tested from the widest down, with each limit belonging to the wider band: 10 gives 1.5, just
    // below it gives 1.0.
    if (g >= 11.5)
        return 2.0;
    if (g >= 10)
        return 1.5;
    if (g >= 6)
        return 1.0;
    return 0.5;
}

TBuildAddCalcFields CalcBuildAddFields(const TBuildAddValues &v)
{
    TBuildAddCalcFields c;
    c.Calc_Gb = 0.4 * v.Add_Eb;
    // Set before the roadway's start and width, which both read it. A width of 8 gives a band of 1
    // and a roadway of 8 - 2 = 6.
    c.Calc_SafetyBand = SafetyBandWidth(v.Bld_Width_G);
    // What remains of the full thickness after the other layers. It can turn out negative, which
    // CheckBeamSizes refuses.
    c.Calc_AsphaltThickness =
        v.Bld_PavmClothesThickness - v.Add_ProtLayerThickness - v.Add_WaterIsolThickness - v.Add_AlgnLayerThickness;
    c.Calc_StartRoadway = v.Bld_Width_C1 + v.Bld_Width_T1 + c.Calc_SafetyBand - DeckOverhang(v);
    c.Calc_RoadwayWidth = v.Bld_Width_G - 2 * c.Calc_SafetyBand;
    c.Calc_PavementWidth = v.Bld_PavmClothesThickness;
    c.Calc_AddLayerPower = v.Look_BldAddLayerThickness * 1.5 * v.Add_AsphaltUnitWeight;
    // Asphalt carries the factor 1.5 and the other three layers 1.3. Only this field is rounded
    // here.
    c.Calc_PavementPower = RoundToDecimals(4, c.Calc_AsphaltThickness * 1.5 * v.Add_AsphaltUnitWeight
                                                  + 1.3
                                                        * (v.Add_ProtLayerThickness * v.Add_ProtLayerUnitWeight
                                                           + v.Add_WaterIsolThickness * v.Add_WaterIsolUnitWeight
                                                           + v.Add_AlgnLayerThickness * v.Add_AlgnLayerUnitWeight));
    return c;
}

// Stops at the first failed test, so the order decides which message is seen. The result carries
// the page and line to correct; a default one means no problem.
TAddDataCheck CheckBeamSizes(const TBuildAddValues &v)
{
    const QString caption = QStringLiteral("Ошибка в размерах балки");
    auto fail = [&caption](const char *message, int line, const QString &page = SAddPageSizes) {
        return Failure(QString::fromUtf8(message), caption, page, line);
    };
    const double a = v.Add_FlangeWidth, bwT = v.Add_RibThicknessUp, bwB = v.Add_RibThicknessDown;
    const double tR = v.Add_RootSlabThickness, tE = v.Add_ConsoleSlabThickness;
    const double hs = v.Add_UpperRibSwellHeight, s = v.Add_UpperRibSwellWidth;
    const double tb = v.Add_BracketThickness, hbl = v.Add_BracketLowrPartHeight, hb = v.Add_BracketFullHeight;
    const double h = v.Look_BeamHeight;
    if (a < bwT)
        return fail("Ширина полки балки меньше толщины ребра балки вверху.", 1);
    if (tE == 0)
        return fail("Необходимо ввести толщину полки.", 6);
    if (bwB == 0)
        return fail("Необходимо ввести толщину ребра балки.", 3);
    if (bwB > bwT)
        return fail("Толщина ребра балки вверху меньше чем внизу.", 3);
    if (tE > tR)
        return fail("Толщина полки на конце консоли больше толщины в корне консоли.", 7);
    // The bracket may reach up to the root of the slab but not into it.
    if (hb > h - tR)
        return fail("Слишком высокий вут.", 17);
    // Slab, swell and bracket must fit in the height: with h = 1.2, tR = 0.18 and hb = 0.3 the
    // swell may be at most 0.72 high.
    if (hs + tR > h - hb)
        return fail("Слишком высокое утолщение вверху ребра.", 12);
    if (hbl > hb)
        return fail("Полная высота вута меньше нижней части вута.", 17);
    // A thickness of 0 means no bracket, so there is nothing to compare.
    if (tb > 0 && bwB > tb)
        return fail("Толщина вута меньше толщины ребра балки внизу.", 15);
    if (a < 2 * s + bwT)
        return fail("Слишком широкое утолщение вверху ребра.", 13);
    if (bwT > a)
        return fail("Толщина ребра балки больше ширины полки.", 3);
    // The swell needs both sizes or neither.
    if ((hs != 0) != (s != 0))
        return fail("Введен только один размер утолщения вверху ребра.", 12);
    // Counts the sizes entered: none or all three pass, one or two do not.
    const int bracketSizes = (tb != 0) + (hb != 0) + (hbl != 0);
    if (bracketSizes != 0 && bracketSizes != 3)
        return fail("Введены не все размеры вута.", 15);
    if (h < tE + v.Look_DiaphragmHeight)
        return fail("Слишком большая высота диафрагмы (вводится в форме \"Пролетные строения\").", 9);
    // Computed afresh from the same values, and the one failure that points to the cover page
    // instead of the sizes page.
    if (CalcBuildAddFields(v).Calc_AsphaltThickness < 0)
        return fail("Надо исправить данные, чтобы вычисленная полная толщина покрытия была >= 0.", 2, SAddPageCover);
    return {};
}

// Zero stands for a value not entered. These four go into LimitMomentSection, and CheckBeamSizes
// does not look at them.
TAddDataCheck CheckLimitMomentData(const TBuildAddValues &v)
{
    const QString caption = QStringLiteral("Расчет предельного момента");
    auto fail = [&caption](const char *message, const QString &page, int line) {
        return Failure(QString::fromUtf8(message), caption, page, line);
    };
    if (v.Add_RibArmatureAreaLower == 0)
        return fail("Отсутствуют данные о площади нижней рабочей арматуре ребра балки.", SAddPageArmature, 1);
    if (v.Add_RibArmatureFixLower == 0)
        return fail("Отсутствуют данные о привязке нижней рабочей арматуре ребра балки.", SAddPageArmature, 2);
    if (v.Add_Rb == 0)
        return fail("Отсутствуют данные о расчетном сопротивлении бетона.", SAddPagePhysics, 3);
    if (v.Add_Rs == 0)
        return fail("Отсутствуют данные о расчетном сопротивлении арматуры.", SAddPagePhysics, 7);
    return {};
}

TLimitMomentSection LimitMomentSection(const TBuildAddValues &v)
{
    TLimitMomentSection s;
    s.H = v.Look_BeamHeight;
    s.B = v.Add_FlangeWidth;
    s.TRoot = v.Add_RootSlabThickness;
    s.TEnd = v.Add_ConsoleSlabThickness;
    s.BwTop = v.Add_RibThicknessUp;
    s.BwBot = v.Add_RibThicknessDown;
    s.S = v.Add_UpperRibSwellWidth;
    s.Hs = v.Add_UpperRibSwellHeight;
    s.Hb = v.Add_BracketFullHeight;
    s.Rb = v.Add_Rb;
    s.Rs = v.Add_Rs;
    // Scaled to fit the section's own dimensions: an area of 12.5 becomes 0.00125, and on the next
    // line a distance of 5 becomes 0.05.
    s.As = v.Add_RibArmatureAreaLower * 0.0001;
    s.AsDistance = v.Add_RibArmatureFixLower * 0.01;
    return s;
}

double LimitMomentField(double momentMNm)
{
    // From MN·m to kN·m with one decimal: 0.65432 becomes 654.3.
    return RoundToDecimals(1, momentMNm * 1000);
}

// Lists 14 vertices as x, y pairs, counter-clockwise from the top right corner. The beam's axis is
// x = 0, and y = 0 is the underside at the flange tip, so the top is at tE and the bottom at -(h -
// tE). Without a swell or bracket some vertices coincide or lie on the bottom edge and add no
// area. Their number and order must stay, because CalcTorsionInertia takes a slice by position.
QList<double> BeamSectionPolygon(const TBuildAddValues &v)
{
    double e, g;
    SwellOffsets(v, e, g);
    const double a2 = v.Add_FlangeWidth / 2, bwT2 = v.Add_RibThicknessUp / 2, bwB2 = v.Add_RibThicknessDown / 2;
    const double tb2 = v.Add_BracketThickness / 2, s = v.Add_UpperRibSwellWidth, hs = v.Add_UpperRibSwellHeight;
    const double tE = v.Add_ConsoleSlabThickness, fall = v.Add_RootSlabThickness - tE;
    const double h = v.Look_BeamHeight, hb = v.Add_BracketFullHeight, hbl = v.Add_BracketLowrPartHeight;
    return {a2,          tE,
            -a2,         tE,
            -a2,         0,
            -(bwT2 + s), -fall + e,
            -(bwT2 + g), -fall - hs,
            -bwB2,       -(h - tE - hb),
            -tb2,        -(h - tE - hbl),
            -tb2,        -(h - tE),
            tb2,         -(h - tE),
            tb2,         -(h - tE - hbl),
            bwB2,        -(h - tE - hb),
            bwT2 + g,    -fall - hs,
            bwT2 + s,    -fall + e,
            a2,          0};
}

void CalcReducedSection(const TBuildAddValues &v, TBuildAddDerived &d)
{
    const QList<double> polygon = BeamSectionPolygon(v);
    const TPolygonProperties p = PolygonProperties(polygon);
    const double ns = ModularRatio(v);
    d.ConcreteArea = p.Area;
    // Turns the outline's upward y into a depth below the top, the measure used for all that
    // follows.
    d.ConcreteCentroid = v.Add_ConsoleSlabThickness - p.Y;
    d.ConcreteInertia = p.Ix;
    struct TLayer
    {
        double Area, Depth;
    };
    // The rib's reinforcement is placed from the bottom, hence the subtraction from the height;
    // both slab layers are placed from the top.
    const TLayer layers[] = {
        {v.Add_RibArmatureAreaLower * 0.0001, v.Look_BeamHeight - v.Add_RibArmatureFixLower * 0.01},
        {v.Add_SlabArmatureAreaUpper * 0.0001, v.Add_SlabArmatureFixUpper * 0.01},
        {v.Add_SlabArmatureAreaLower * 0.0001, v.Add_SlabArmatureFixLower * 0.01},
    };
    // The first pass sums areas and moments about the top, with reinforcement multiplied by the
    // modular ratio.
    double area = d.ConcreteArea, moment = d.ConcreteArea * d.ConcreteCentroid;
    for (const TLayer &layer : layers) {
        area += ns * layer.Area;
        moment += ns * layer.Area * layer.Depth;
    }
    RequireNonZero(area, QStringLiteral("площадь сечения балки"));
    const double zc = moment / area;
    // The second pass needs the common centroid, so it cannot join the first. Each part adds its
    // area times the squared distance to it.
    double inertia = d.ConcreteInertia + d.ConcreteArea * std::pow(d.ConcreteCentroid - zc, 2);
    for (const TLayer &layer : layers)
        inertia += ns * layer.Area * std::pow(layer.Depth - zc, 2);
    // Rounded only here, so the inertia is computed from the unrounded centroid.
    d.Add_A = RoundToDecimals(7, RequireFinite(area, QStringLiteral("Add_A")));
    d.Add_Zc = RoundToDecimals(7, RequireFinite(zc, QStringLiteral("Add_Zc")));
    d.Add_Jz = RoundToDecimals(7, RequireFinite(inertia, QStringLiteral("Add_Jz")));
}

double CalcTorsionInertia(const TBuildAddValues &v)
{
    const double a = v.Add_FlangeWidth, bwT = v.Add_RibThicknessUp;
    const double tR = v.Add_RootSlabThickness, tE = v.Add_ConsoleSlabThickness;
    const double below = v.Look_BeamHeight - tE;
    RequireNonZero(a, QStringLiteral("ширина полки балки"));
    RequireNonZero(below, QStringLiteral("высота балки под полкой"));
    const QList<double> polygon = BeamSectionPolygon(v);
    // The part below the flange: vertices 4 to 13 of the section.
    const double ribArea = PolygonArea(std::span<const double>(polygon).subspan(6, 20));
    // The flange becomes a rectangle of equal area: with a = 1.6, bwT = 0.2, tE = 0.11 and tR =
    // 0.18 its thickness is (0.022 + 0.203) / 1.6, about 0.141.
    const double flange = RectTorsionConstant(a, (tE * bwT + (tE + tR) * (a - bwT) / 2) / a);
    // The rib is likewise a rectangle as high as the part below the flange, with its mean width.
    const double rib = RectTorsionConstant(below, ribArea / below);
    return RoundToDecimals(7, RequireFinite(1.2 * (flange + rib), QStringLiteral("Add_Jk")));
}

// Called with the diaphragm's sizes for a joint with diaphragms and with zeros for the slab alone.
double JointInertia(const TBuildAddValues &v, double dh, double dt)
{
    const double tR = v.Add_RootSlabThickness, tE = v.Add_ConsoleSlabThickness;
    const double l = v.Add_CalculationBay;
    RequireNonZero(l, QStringLiteral("расчетный пролет"));
    const double ns = ModularRatio(v);
    // Fewer than two diaphragms have no inner ones.
    const double inner = std::max(0, v.Look_DiaphragmCount - 2);
    // The slab is taken at its mean thickness, so the diaphragm loses half the thickening: 0.8
    // becomes 0.765 for a difference of 0.07. Zero must stay zero and not turn negative.
    if (dh > 0)
        dh -= (tR - tE) / 2;
    const double d = (tE + tR) / 2;
    // Levels are measured up from the diaphragm's bottom edge, or from the slab's when there is no
    // diaphragm.
    const double al = l * d, f = dh + d / 2;
    const double cd = inner * dh * dt, yc = dh / 2;
    // Both cross layers are placed from the top of the slab, at dh + d.
    const double ao = l * ns * v.Add_CrossArmatureAreaLowr * 0.0001, yo = dh + d - v.Add_CrossArmatureFixLower * 0.01;
    const double at = l * ns * v.Add_CrossArmatureAreaUppr * 0.0001, yt = dh + d - v.Add_CrossArmatureFixUpper * 0.01;
    const double total = al + cd + ao + at;
    RequireNonZero(total, QStringLiteral("площадь сечения стыка"));
    const double hc = (al * f + cd * yc + ao * yo + at * yt) / total;
    // The first term counts the whole area again at the slab's mid-plane; kept so that stored values stay
    // comparable.
    const double j =
        (total * std::pow(f - hc, 2) + l * d * d * d / 12 + al * std::pow(f - hc, 2) + inner * dt * dh * dh * dh / 12
         + cd * std::pow(yc - hc, 2) + ao * std::pow(yo - hc, 2) + at * std::pow(yt - hc, 2))
        / l;
    return RequireFinite(j, QStringLiteral("Add_Jx"));
}

double CalcBeamWeight(const TBuildAddValues &v)
{
    // The result is per unit of length: an area of 0.4 at the factor 29.2655 gives 11.7062.
    const double ac = PolygonArea(BeamSectionPolygon(v));
    return RoundToDecimals(4, RequireFinite(WeightFactor(v) * ac, QStringLiteral("Add_BeamWeight")));
}

double CalcDiaphragmWeight(const TBuildAddValues &v)
{
    // Below three there are no inner diaphragms, the same rule as in JointInertia. Otherwise the
    // count plays no part, and the result is the weight of one diaphragm.
    if (v.Look_DiaphragmCount < 3)
        return 0;
    double e, g;
    SwellOffsets(v, e, g);
    const double a2 = v.Add_FlangeWidth / 2, bwT2 = v.Add_RibThicknessUp / 2, s = v.Add_UpperRibSwellWidth;
    const double fall = v.Add_RootSlabThickness - v.Add_ConsoleSlabThickness, hs = v.Add_UpperRibSwellHeight;
    const double dh = v.Look_DiaphragmHeight;
    // Outlines the space on one side of the rib, from the flange's underside down to the
    // diaphragm's bottom; the factor 2 below adds the other side.
    const double polygon[] = {a2, 0, bwT2 + s, -fall + e, bwT2 + g, -fall - hs, bwT2, -dh, a2, -dh};
    const double ad = PolygonArea(polygon);
    return RoundToDecimals(
        4, RequireFinite(WeightFactor(v) * v.Look_DiaphragmThickness * 2 * ad, QStringLiteral("Add_DiaphragmWeight")));
}

double DeckOverhang(const TBuildAddValues &v)
{
    // A deck 12 wide on 7 beams of 1.6 leaves (12 - 11.2) / 2 = 0.4 on each side. Flanges wider in
    // total than the deck give a negative value.
    return (v.Bld_Width_B - v.Look_BldMainBeamCount * v.Add_FlangeWidth) / 2;
}

// Reads the beam weight from v, so it must already be the current one.
void CalcSidewalks(const TBuildAddValues &v, TBuildAddDerived &d, bool &sidewalkError)
{
    const double o = DeckOverhang(v), a = v.Add_FlangeWidth;
    const TBuildAddCalcFields c = CalcBuildAddFields(v);
    const double pavement = c.Calc_PavementPower - c.Calc_AddLayerPower;
    auto weight = [&](double sidewalk) {
        // The part of the outer flange and overhang that the sidewalk leaves free: 1.6 - 1.5 + 0.4
        // = 0.5. A sidewalk reaching further makes it negative, and then nothing is subtracted.
        const double e = a - sidewalk + o;
        return RoundToDecimals(4, 0.25 * v.Add_BeamWeight + 1.25 * a * pavement - (e > 0 ? e * pavement : 0));
    };
    const double left = v.Bld_Width_T1 + v.Bld_Width_C1, right = v.Bld_Width_T2 + v.Bld_Width_C2;
    // The sidewalk's middle less the overhang: 1.5 / 2 - 0.4 = 0.35.
    d.Add_FootFixationLeft = RoundToDecimals(3, left / 2 - o);
    d.Add_FootFixationRight = RoundToDecimals(3, right / 2 - o);
    // Assigned on every call, so the caller need not clear it. When it is set, the left weight is
    // 0 and the other values are still computed.
    sidewalkError = left < o;
    d.Add_FootWeightLeft = sidewalkError ? 0 : weight(left);
    d.Add_FootWeightRight = weight(right);
}

TBuildAddDerived CalcDerivedValues(const TBuildAddValues &v, bool &sidewalkError)
{
    TBuildAddDerived d;
    CalcReducedSection(v, d);
    d.Add_Jk = CalcTorsionInertia(v);
    d.Add_Jx = RoundToDecimals(7, JointInertia(v, v.Look_DiaphragmHeight, v.Look_DiaphragmThickness));
    // The mean of the joint with diaphragms and the joint without; it uses the Add_Jx already
    // rounded above.
    d.Add_Jxk = RoundToDecimals(7, (d.Add_Jx + JointInertia(v, 0, 0)) / 2);
    d.Add_BeamWeight = CalcBeamWeight(v);
    d.Add_DiaphragmWeight = CalcDiaphragmWeight(v);
    // The input is constant and may hold an older beam weight, so the sidewalks are given a copy
    // with the one just computed.
    TBuildAddValues withWeight = v;
    withWeight.Add_BeamWeight = d.Add_BeamWeight;
    CalcSidewalks(withWeight, d, sidewalkError);
    return d;
}
