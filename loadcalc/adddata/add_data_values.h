#pragma once

// The pure rules of the additional calculation data of a span structure: the safety band, the size checks,
// the missing data of the limit moment, the calculated fields and the derived section values, over a plain
// copy of the record and the passport values it looks up. The form maps its fields in and out; an empty
// field is 0 here.

#include "loadcalc/section/limit_moment.h"

#include <QList>
#include <QString>

struct TBuildAddValues
{
    // BuildAdd: sizes, m
    double Add_FlangeWidth = 0;
    double Add_RibThicknessUp = 0;
    double Add_RibThicknessDown = 0;
    double Add_RootSlabThickness = 0;
    double Add_ConsoleSlabThickness = 0;
    double Add_UpperRibSwellHeight = 0;
    double Add_UpperRibSwellWidth = 0;
    double Add_BracketThickness = 0;
    double Add_BracketLowrPartHeight = 0;
    double Add_BracketFullHeight = 0;
    // physical
    double Add_Eb = 0;
    double Add_Rb = 0;
    double Add_ConcreteUnitWeight = 0;
    double Add_Es = 0;
    double Add_Rs = 0;
    double Add_ArmatureUnitWeight = 0;
    // deck
    double Add_AsphaltUnitWeight = 0;
    double Add_ProtLayerThickness = 0;
    double Add_ProtLayerUnitWeight = 0;
    double Add_WaterIsolThickness = 0;
    double Add_WaterIsolUnitWeight = 0;
    double Add_AlgnLayerThickness = 0;
    double Add_AlgnLayerUnitWeight = 0;
    // reinforcement: areas cm2, positions cm
    double Add_RibArmatureAreaLower = 0;
    double Add_RibArmatureFixLower = 0;
    double Add_SlabArmatureAreaUpper = 0;
    double Add_SlabArmatureFixUpper = 0;
    double Add_SlabArmatureAreaLower = 0;
    double Add_SlabArmatureFixLower = 0;
    double Add_CrossArmatureAreaUppr = 0;
    double Add_CrossArmatureFixUpper = 0;
    double Add_CrossArmatureAreaLowr = 0;
    double Add_CrossArmatureFixLower = 0;
    double Add_DiaphArmatureArea = 0;
    double Add_DiaphArmatureFix = 0;
    // span and dead load
    double Add_CalculationBay = 0;
    double Add_BeamWeight = 0;
    double Add_DiaphragmWeight = 0;
    double Add_FootWeightLeft = 0;
    double Add_FootFixationLeft = 0;
    double Add_FootWeightRight = 0;
    double Add_FootFixationRight = 0;
    double Add_LimitMoment = 0;
    // looked up from the span structure
    double Look_BeamHeight = 0;
    double Look_BldAddLayerThickness = 0;
    int Look_BldMainBeamCount = 0;
    int Look_DiaphragmCount = 0;
    double Look_DiaphragmHeight = 0;
    double Look_DiaphragmThickness = 0;
    // the span structure's widths and pavement
    double Bld_Width_B = 0;
    double Bld_Width_G = 0;
    double Bld_Width_C1 = 0;
    double Bld_Width_T1 = 0;
    double Bld_Width_C2 = 0;
    double Bld_Width_T2 = 0;
    double Bld_PavmClothesThickness = 0;
};

// Safety band of a carriageway of width G, m.
double SafetyBandWidth(double g);

// Calculated (not stored) fields.
struct TBuildAddCalcFields
{
    double Calc_Gb = 0;
    double Calc_SafetyBand = 0;
    double Calc_AsphaltThickness = 0;
    double Calc_StartRoadway = 0;
    double Calc_RoadwayWidth = 0;
    double Calc_PavementWidth = 0;
    double Calc_AddLayerPower = 0;
    double Calc_PavementPower = 0;
};
TBuildAddCalcFields CalcBuildAddFields(const TBuildAddValues &v);

// A failed check: the message, the page of the editor it belongs to and the 1-based line there.
// An empty message means every check passed.
struct TAddDataCheck
{
    QString Message;
    QString Caption;
    QString Page;
    int Line = 0;

    bool Failed() const { return !Message.isEmpty(); }
};

inline const QString SAddPageSizes = QStringLiteral("Размеры");
inline const QString SAddPageArmature = QStringLiteral("Арматура");
inline const QString SAddPagePhysics = QStringLiteral("Физические характеристики");
inline const QString SAddPageCover = QStringLiteral("Ездовое полотно");

// The size checks in their order; the first that fails (caption "Ошибка в размерах балки").
TAddDataCheck CheckBeamSizes(const TBuildAddValues &v);
// The data the limit moment needs, in order As, a_s, Rb, Rs (caption "Расчет предельного момента").
TAddDataCheck CheckLimitMomentData(const TBuildAddValues &v);
// The section handed to CalcLimitMoment (cm2 x 0.0001, cm x 0.01).
TLimitMomentSection LimitMomentSection(const TBuildAddValues &v);
// Add_LimitMoment, kN·m, from the moment in MN·m.
double LimitMomentField(double momentMNm);

// The 14 vertices of one beam's section, y = 0 at depth Add_ConsoleSlabThickness, upwards positive.
QList<double> BeamSectionPolygon(const TBuildAddValues &v);

// The derived fields, each rounded as stored. Zero divisors raise Exception naming the value.
struct TBuildAddDerived
{
    double ConcreteArea = 0;     // Ac of the beam polygon
    double ConcreteCentroid = 0; // zc, depth below the top
    double ConcreteInertia = 0;  // Ic about its centroid
    double Add_A = 0;
    double Add_Zc = 0;
    double Add_Jz = 0;
    double Add_Jk = 0;
    double Add_Jx = 0;
    double Add_Jxk = 0;
    double Add_BeamWeight = 0;
    double Add_DiaphragmWeight = 0;
    double Add_FootFixationLeft = 0;
    double Add_FootFixationRight = 0;
    double Add_FootWeightLeft = 0;
    double Add_FootWeightRight = 0;
};

// Reduced section: Add_A, Add_Zc, Add_Jz (and the concrete's own values).
void CalcReducedSection(const TBuildAddValues &v, TBuildAddDerived &d);
// Add_Jk.
double CalcTorsionInertia(const TBuildAddValues &v);
// Joint inertia per metre for a diaphragm of height dh and thickness dt.
double JointInertia(const TBuildAddValues &v, double dh, double dt);
// Add_BeamWeight and Add_DiaphragmWeight.
double CalcBeamWeight(const TBuildAddValues &v);
double CalcDiaphragmWeight(const TBuildAddValues &v);
// Overhang of the deck beyond the beams, (Bld_Width_B - n·a)/2.
double DeckOverhang(const TBuildAddValues &v);
// Sidewalk blocks from v.Add_BeamWeight; the left one needs T1 + C1 >= the overhang, else `sidewalkError`
// is set (the caller shows SWrongGabarit under "Контроль данных" and aborts) and its weight is 0.
void CalcSidewalks(const TBuildAddValues &v, TBuildAddDerived &d, bool &sidewalkError);
inline const QString SWrongGabarit = QStringLiteral("Поле \"Габарит по ширине\" содержит неверные данные.");

// Every derived value; the sidewalk weights use the beam weight just derived.
TBuildAddDerived CalcDerivedValues(const TBuildAddValues &v, bool &sidewalkError);
