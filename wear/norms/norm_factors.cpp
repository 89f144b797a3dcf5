/*
 * Computes the normative factor of an element code from fixed tables chosen by span lengths or
 * width, from a formula over the span's sizes, or from a value entered for the support.
 * GetNormFactor tries the code families in turn and asks the two callbacks only when a code needs
 * them. The lookups mark an unknown code differently, some with -1 and some with 0, so
 * GetNormFactor tests the code before it calls one that answers 0. NormFactorChanged then takes -1
 * as nothing to store.
 */
#include "wear/norms/norm_factors.h"

#include "framework/routines/utils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace {

bool In(qint16 element, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), element) != codes.end();
}

double Rounded3(double x)
{
    return RoundToDecimals(3, x);
}

// The position of a code here is its column in MainTable, so the two must change together.
constexpr std::array<int, 5> MainParts = {2, 180, 3000, 4000, 5000};
constexpr double MainTable[6][5] = {
    {0.20, 0.45, 0.01, 0.25, 0.09}, {0.20, 0.40, 0.02, 0.30, 0.08}, {0.15, 0.40, 0.02, 0.35, 0.08},
    {0.15, 0.38, 0.02, 0.40, 0.05}, {0.13, 0.36, 0.01, 0.45, 0.05}, {0.10, 0.35, 0.01, 0.49, 0.05},
};
constexpr double DeckTable[3][8] = {
    {0.10, 0.10, 0.12, 0.04, 0.20, 0.07, 0.04, 0.33},
    {0.12, 0.10, 0.08, 0.05, 0.19, 0.07, 0.04, 0.35},
    {0.14, 0.10, 0.05, 0.06, 0.17, 0.07, 0.04, 0.37},
};
constexpr double Table111And112[4][2] = {{0.4, 0.6}, {0.5, 0.5}, {0.6, 0.4}, {0.7, 0.3}};
constexpr std::array<int, 6> SixColumnGroups = {1000, 1010, 1020, 1030, 1100, 1110};
constexpr double SixColumnTable[3][6] = {
    {0.20, 0.15, 0.15, 0.30, 0.10, 0.10},
    {0.15, 0.18, 0.12, 0.35, 0.10, 0.10},
    {0.10, 0.20, 0.10, 0.40, 0.10, 0.10},
};
constexpr std::array<int, 5> FiveColumnGroups = {1040, 1050, 1060, 1120, 1130};
constexpr double FiveColumnTable[3][5] = {
    {0.15, 0.25, 0.35, 0.05, 0.20},
    {0.10, 0.20, 0.45, 0.05, 0.20},
    {0.05, 0.15, 0.55, 0.05, 0.20},
};
constexpr std::array<int, 8> SupportTypes = {4410, 4510, 4610, 4680, 4750, 4790, 4870, 4950};
// The column is the index of the type in SupportTypes, the row the part number less 1. Type 4750
// with part 4 gives 4770, with part 3 the negative entry -5.
constexpr int SupportParts[4][8] = {
    {4420, 4520, 4620, 4690, 4760, 4800, 4880, 4951},
    {4430, 4530, 4630, 4700, -1, -2, -3, -4},
    {4440, 4540, 4640, 4710, -5, -6, -7, -8},
    {4450, 4550, 4650, 4720, 4770, 4810, 4890, 4952},
};

int WidthRow(double width)
{
    // Both bounds belong to the narrower row: 8.0 is still row 0 and 11.5 still row 1.
    if (width <= 8.0)
        return 0;
    if (width <= 11.5)
        return 1;
    return 2;
}

// The group and column of a support sub-element: the group's base is the code without its last digit.
template<std::size_t N>
int ColumnIn(const std::array<int, N> &groups, qint16 element, int columns)
{
    // Code 1054 splits into base 1050 and digit 4, which is column 3 counted from 0. A last digit
    // of 0, or one past the table's width, gives -1.
    const int base = element - element % 10;
    const int column = element % 10;
    if (column < 1 || column > columns)
        return -1;
    if (std::find(groups.begin(), groups.end(), base) == groups.end())
        return -1;
    return column - 1;
}

} // namespace

double NormFactorOfMainPart(qint16 element, double totalLength, double maxLength)
{
    const auto column = std::find(MainParts.begin(), MainParts.end(), element);
    if (column == MainParts.end())
        return -1.0;
    // Rounding first keeps the tiny error of a summed length from crossing a bound: 100.0000001
    // counts as 100.
    const double s = Rounded3(totalLength);
    const double m = Rounded3(maxLength);
    int row = 0;
    // Up to a total of 25 the largest span plays no part. A total of 150 with a largest span of 60
    // gives row 4, where element 4000 has 0.45.
    if (s <= 25.0)
        row = 0;
    else if (s <= 100.0)
        row = m <= 20.0 ? 1 : 2;
    else
        row = m <= 30.0 ? 3 : m <= 80.0 ? 4 : 5;
    return MainTable[row][column - MainParts.begin()];
}

double NormFactorOfDeckElement(qint16 element, double totalLength)
{
    if (element < 100 || element > 170 || element % 10 != 0)
        return 0.0;
    const double s = Rounded3(totalLength);
    const int row = s <= 25.0 ? 0 : s <= 100.0 ? 1 : 2;
    // Element 130 is column 3, so a total length of 80 gives 0.05.
    return DeckTable[row][(element - 100) / 10];
}

double NormFactorOf111And112(qint16 element, double totalLength)
{
    if (element != 111 && element != 112)
        return 0.0;
    const double s = Rounded3(totalLength);
    const int row = s <= 25.0 ? 0 : s <= 100.0 ? 1 : s <= 200.0 ? 2 : 3;
    return Table111And112[row][element - 111];
}

double NormFactorOfSupportElement(qint16 element, double width)
{
    const int row = WidthRow(width);
    // The two group lists share no base, so the order of the attempts does not matter. Digit 6 is
    // valid only in the first list: 1016 has a factor, 1046 has none.
    if (const int column = ColumnIn(SixColumnGroups, element, 6); column >= 0)
        return SixColumnTable[row][column];
    if (const int column = ColumnIn(FiveColumnGroups, element, 5); column >= 0)
        return FiveColumnTable[row][column];
    return -1.0;
}

double WidthShare(double wide, double narrow, double width)
{
    if (width <= 8.0)
        return narrow;
    if (width >= 11.5)
        return wide;
    // With wide 0.3, narrow 0.5 and a width of 9.75 this is 0.5 + 1.75 * (-0.2) / 3.5 = 0.4.
    return RoundToDecimals(2, narrow + (width - 8.0) * (wide - narrow) / (11.5 - 8.0));
}

bool IsSpanElement(qint16 element)
{
    return In(element, {1215, 1336, 1410, 1560, 1680, 1790, 1910, 1220, 1230, 1337, 1342, 1420, 1450,
                        1570, 1600, 1690, 1800, 1920, 1225, 1338, 1430, 1580, 1700, 1810, 1930, 1228,
                        1445, 1229, 1447, 1341, 1595, 1715, 1720, 1825, 1950, 1830, 1990});
}

double NormFactorOfSpanElement(qint16 element, const TSpanSizes &span, double width)
{
    const double l = span.L;
    const double h = span.H;
    const double b = span.B;
    const double c = span.C;
    // Zero sizes, as GetNormFactor passes for a span without data, end here, which also keeps the
    // divisions by l and b below defined.
    if (l < 0.01 || h < 0.01 || b < 0.01 || c < 0.01 || b < c + 0.001)
        return 0.0;
    // L 20, H 2, B 10 and C 2 give d = 0.2 and r = 0.2, which leaves 0.6 for the third share. The
    // cap of 0.9 keeps g from going negative.
    const double d = std::min(RoundToDecimals(2, 2.0 * h / l), 0.9);
    double r = RoundToDecimals(2, c / b);
    // r gives way when the two shares exceed 1, so that 1 - r - d does not fall below 0: with d =
    // 0.9 an r of 0.3 becomes 0.1.
    if (1.0 - r - d < 0.0)
        r = 1.0 - d;
    // The part left beside d is either used whole or split by sevenths: g = 0.7 gives 0.1 to 1229
    // and 1447, and 0.6 to 1228 and 1445.
    const double g = 0.9 - d;
    double result = 0.0;
    if (In(element, {1215, 1336, 1410, 1560, 1680, 1790, 1910}))
        result = r;
    else if (In(element, {1220, 1230, 1337, 1342, 1420, 1450, 1570, 1600, 1690, 1800, 1920}))
        result = d;
    else if (In(element, {1225, 1338, 1430, 1580, 1700, 1810, 1930}))
        result = 1.0 - r - d;
    else if (In(element, {1228, 1445}))
        result = g - RoundToDecimals(2, g / 7.0);
    else if (In(element, {1229, 1447}))
        result = RoundToDecimals(2, g / 7.0);
    else if (In(element, {1341, 1595}))
        result = g;
    else if (element == 1715)
        result = WidthShare(0.3, 0.5, width);
    else if (element == 1720)
        result = WidthShare(0.6, 0.4, width);
    else if (In(element, {1825, 1950}))
        result = WidthShare(0.25, 0.45, width);
    else if (In(element, {1830, 1990}))
        result = WidthShare(0.7, 0.5, width);
    // The subtractions can leave a residue of either sign where the share is really 0.
    return std::fabs(result) < 0.00001 ? 0.0 : result;
}

qint16 SupportPartElement(qint16 supportType, int partNo)
{
    const auto column = std::find(SupportTypes.begin(), SupportTypes.end(), supportType);
    if (column == SupportTypes.end() || partNo < 1 || partNo > 4)
        return -1;
    return qint16(SupportParts[partNo - 1][column - SupportTypes.begin()]);
}

int SupportPartValueNo(qint16 element)
{
    // The inverse of SupportPartElement: the row that holds the code gives the value number, so
    // 4710 in the third row gives 7.
    for (int part = 0; part < 4; ++part) {
        for (const int code : SupportParts[part]) {
            if (code == element)
                return 5 + part;
        }
    }
    return 0;
}

double GetNormFactor(qint16 bldSup, qint16 element, const TNormFactorInputs &inputs)
{
    if (In(element, {2, 180, 3000, 4000, 5000}))
        return NormFactorOfMainPart(element, inputs.TotalLength, inputs.MaxLength);
    if (element >= 100 && element <= 170 && element % 10 == 0)
        return NormFactorOfDeckElement(element, inputs.TotalLength);
    if (element == 111 || element == 112)
        return NormFactorOf111And112(element, inputs.TotalLength);
    // The exact comparison holds because -1.0 is returned as that very literal and neither table
    // contains it.
    if (const double support = NormFactorOfSupportElement(element, inputs.Width); support != -1.0)
        return support;
    if (IsSpanElement(element)) {
        // A missing callback and a missing span both turn into zero sizes. The result is then 0
        // and not -1, so it counts as a known factor and can replace a stored one.
        const std::optional<TSpanSizes> span = inputs.SpanSizes ? inputs.SpanSizes(bldSup) : std::nullopt;
        return NormFactorOfSpanElement(element, span.value_or(TSpanSizes{}), inputs.Width);
    }
    if (const int valueNo = SupportPartValueNo(element); valueNo != 0) {
        const std::optional<double> value = inputs.SupportValue ? inputs.SupportValue(bldSup, valueNo) : std::nullopt;
        return value.value_or(0.0);
    }
    return -1.0;
}

bool NormFactorChanged(double normFactor, double stored)
{
    return normFactor != -1.0 && std::fabs(normFactor - stored) > 0.00001;
}
