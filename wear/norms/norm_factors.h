#pragma once

// The normative significance factors of the wear elements that follow from the structure's geometry: the shares of
// the main parts and the deck elements by the span lengths, of the support sub-elements by the carriageway width,
// of the span sub-elements by the span's sizes, and of the support parts by the values entered for the support.
// Pure functions over the values the wear page reads; the walk that stores them is the page's.

#include <QtGlobal>

#include <functional>
#include <optional>

// A span's sizes (DmgExtra of element 185): length, beam height, slab width, width of the slab consoles.
struct TSpanSizes
{
    double L = 0.0;
    double H = 0.0;
    double B = 0.0;
    double C = 0.0;
};

struct TNormFactorInputs
{
    double TotalLength = 0.0; // S, the sum of the span lengths
    double MaxLength = 0.0;   // M, the largest span length
    double Width = 0.0;       // W, Cm_Width_G + Cm_Width_G2
    // The sizes of a span; none reads as zeros.
    std::function<std::optional<TSpanSizes>(qint16 span)> SpanSizes;
    // A support's value 5 to 8 (the factors of its parts); none reads as 0.
    std::function<std::optional<double>(qint16 support, int valueNo)> SupportValue;
};

// Table 1 (2, 180, 3000, 4000, 5000); -1 for another code. S and M compare rounded to 0.001 m.
double NormFactorOfMainPart(qint16 element, double totalLength, double maxLength);
// Table 2 (100 to 170 in steps of 10); 0 for another code.
double NormFactorOfDeckElement(qint16 element, double totalLength);
// Table 3 (111, 112); 0 for another code.
double NormFactorOf111And112(qint16 element, double totalLength);
// Table 4 (the support sub-elements); -1 for another code.
double NormFactorOfSupportElement(qint16 element, double width);
// Narrow when W <= 8, Wide when W >= 11.5, linear between them rounded to 2 decimals.
double WidthShare(double wide, double narrow, double width);
bool IsSpanElement(qint16 element);
// Algorithm of the span sub-elements from the span's sizes; 0 for another code.
double NormFactorOfSpanElement(qint16 element, const TSpanSizes &span, double width);
// Table 5: the element of part 1 to 4 of a support type; -1 when the type is not in the table.
qint16 SupportPartElement(qint16 supportType, int partNo);
// The support value (5 to 8) that is the factor of a part; 0 for another code.
int SupportPartValueNo(qint16 element);
// The normative factor of the element of the part BldSup; -1 when the element has none.
double GetNormFactor(qint16 bldSup, qint16 element, const TNormFactorInputs &inputs);
// A factor is stored when it is known and differs from the stored one by more than 0.00001.
bool NormFactorChanged(double normFactor, double stored);
