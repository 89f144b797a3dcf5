#include "loadcalc/adddata/add_data_values.h"

double SafetyBandWidth(double g)
{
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
    return {};
}

TAddDataCheck CheckBeamSizes(const TBuildAddValues &v)
{
    return {};
}

TAddDataCheck CheckLimitMomentData(const TBuildAddValues &v)
{
    return {};
}

TLimitMomentSection LimitMomentSection(const TBuildAddValues &v)
{
    return {};
}

double LimitMomentField(double momentMNm)
{
    return 0;
}

QList<double> BeamSectionPolygon(const TBuildAddValues &v)
{
    return {};
}

void CalcReducedSection(const TBuildAddValues &v, TBuildAddDerived &d) {}

double CalcTorsionInertia(const TBuildAddValues &v)
{
    return 0;
}

double JointInertia(const TBuildAddValues &v, double dh, double dt)
{
    return 0;
}

double CalcBeamWeight(const TBuildAddValues &v)
{
    return 0;
}

double CalcDiaphragmWeight(const TBuildAddValues &v)
{
    return 0;
}

double DeckOverhang(const TBuildAddValues &v)
{
    return 0;
}

void CalcSidewalks(const TBuildAddValues &v, TBuildAddDerived &d, bool &sidewalkError)
{
    sidewalkError = false;
}

TBuildAddDerived CalcDerivedValues(const TBuildAddValues &v, bool &sidewalkError)
{
    sidewalkError = false;
    return {};
}
