#pragma once

// The wear page's durability chart: the documents' chart dialog fed with the selected element's figures.

#include "documents/chart/longevity_chart.h"

class TDamageCalculator;

// The element's figures as plain values: year, actual wear and, when the norms give one, normative wear per
// row; U1, U2, U3 and the calculation year when the element has levels. False when there is nothing to draw.
bool LongevityChartData(const TDamageCalculator &element, TLongevityChartData &data);

// Makes "&График долговечности..." of the wear page open the chart dialog.
void InstallLongevityChart();
