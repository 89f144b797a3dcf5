#pragma once

// Plane properties of a polygon and the torsion constant of a rectangle, for the section of a span
// structure's beam. A polygon is x0, y0, x1, y1, ... (an odd last value is ignored), closed implicitly;
// counter-clockwise vertices give a positive area.

#include <span>

struct TPolygonProperties
{
    double X = 0; // centroid
    double Y = 0;
    double Area = 0;
    double Ix = 0; // about the centroidal axis parallel to x
    double Iy = 0; // about the centroidal axis parallel to y
    double Ixy = 0;
    double Imax = 0; // principal moments
    double Imin = 0;
    double Angle = 0; // of the principal axis, radians
};

// Fewer than three vertices or a zero area give a zero centroid (no division by the area).
TPolygonProperties PolygonProperties(std::span<const double> vertices);
// The same with every result optional.
void PolygonProperties(std::span<const double> vertices, double *x, double *y = nullptr, double *area = nullptr,
                       double *ix = nullptr, double *iy = nullptr, double *ixy = nullptr, double *imax = nullptr,
                       double *imin = nullptr, double *angle = nullptr);
double PolygonArea(std::span<const double> vertices);

// Torsion constant of a rectangle with sides a and b; 0 when either is 0.
double RectTorsionConstant(double a, double b);
