/*
 * Computes a bridge's values for one year in a fixed order, because the speed needs the hourly
 * traffic and the wear, and the clearance needs the daily traffic.
 */
#include "wear/numeric/bridge_year.h"

#include "wear/numeric/traffic.h"

TBridgeYearValues CalcBridgeYearValues(const TBridgeYearInput &input, int year, IBridgeYearCalc &calc)
{
    TBridgeYearValues values;
    values.DailyTraffic = CurrentTraffic(year, input.InpTrafficDaily, input.InpTrafficYearlyAdd, input.InpTrafficYear);
    values.HourlyTraffic =
        CurrentTraffic(year, input.InpTrafficHourly, input.InpTrafficYearlyAdd, input.InpTrafficYear);
    values.Wear = calc.Wear(input);
    // Without wear data the action keeps its default of -1.
    if (values.Wear != -1.0)
        values.ActionNo = calc.ActionNo(values.Wear);
    values.AllowedSpeed = calc.AllowedSpeed(input, values.HourlyTraffic, values.Wear);
    values.RequiredGabarit = calc.RequiredGabarit(input, values.DailyTraffic);
    return values;
}
