/*
 * Turns a span structure's record into the list of dead loads the grillage takes, and checks
 * beforehand that the sidewalk blocks lie on the flanges. Both functions measure from the outer
 * flange edge, so the deck overhang is subtracted from the sidewalk widths.
 */
#include "loadcalc/adddata/dead_load.h"

#include <algorithm>

TAddDataCheck CheckSidewalkFixations(const TBuildAddValues &v)
{
    const QString caption = QStringLiteral("Расчет усилий от постоянной нагрузки");
    const double width = v.Look_BldMainBeamCount * v.Add_FlangeWidth, o = DeckOverhang(v);
    const double left = v.Add_FootFixationLeft, right = v.Add_FootFixationRight;
    if (left < 0 || left >= width || right < 0 || right >= width)
        return {QStringLiteral("Тротуары висят в воздухе!\r\rРасчет не выполнен."), caption, QString(), 0};
    const QString outside = QStringLiteral("Центр тяжести тротуаров не должен выходить за пределы тротуаров!\r\r"
                                           "Расчет не выполнен.");
    if (left > v.Bld_Width_T1 + v.Bld_Width_C1 - o)
        return {outside, caption, SPageDeadLoad, 6};
    if (right > v.Bld_Width_T2 + v.Bld_Width_C2 - o)
        return {outside, caption, SPageDeadLoad, 9};
    return {};
}

QList<TDeadLoadItem> DeadLoadItems(const TBuildAddValues &v)
{
    QList<TDeadLoadItem> items;
    const int n = v.Look_BldMainBeamCount, k = v.Look_DiaphragmCount;
    const double a = v.Add_FlangeWidth, o = DeckOverhang(v), l = v.Add_CalculationBay;
    for (int i = 1; i <= n; ++i)
        items.append({false, (i - 0.5) * a, 0, v.Add_BeamWeight});
    items.append({false, v.Add_FootFixationLeft, 0, v.Add_FootWeightLeft});
    items.append({false, n * a - v.Add_FootFixationRight, 0, v.Add_FootWeightRight});
    const double power = CalcBuildAddFields(v).Calc_PavementPower;
    const double from = v.Bld_Width_T1 + v.Bld_Width_C1 - o;
    const double to = n * a - (v.Bld_Width_T2 + v.Bld_Width_C2 - o);
    for (int i = 1; i <= n; ++i) {
        // Clips the panel to the carriageway: with a = 2 and from = 0.5 the first panel gives 0.5
        // to 2, so centre 1.25 and width 1.5. A panel wholly under a sidewalk gives w <= 0 and no
        // load.
        const double left = std::max((i - 1) * a, from), right = std::min(i * a, to);
        const double w = right - left;
        if (w > 0)
            items.append({false, (left + right) / 2, 0, w * power});
    }
    // The two end diaphragms are left out: k = 5 and l = 12 give loads at 3, 6 and 9 m.
    if (k > 2)
        for (int j = 1; j < n; ++j)
            for (int m = 1; m <= k - 2; ++m)
                items.append({true, j * a, m * l / (k - 1), v.Add_DiaphragmWeight});
    return items;
}
