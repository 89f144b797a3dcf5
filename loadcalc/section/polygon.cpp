/*
 * Computes area, centroid, moments of inertia and principal axes of a polygon by summing over its
 * edges, and the torsion constant of a rectangle. Vertices are a flat list of x, y pairs, closed
 * from last to first automatically; fewer than three give the default result. Clockwise order
 * makes the area and the moments negative but leaves the centroid unchanged.
 */
#include "loadcalc/section/polygon.h"

#include <cmath>
#include <numbers>

TPolygonProperties PolygonProperties(std::span<const double> vertices)
{
    TPolygonProperties p;
    const size_t m = vertices.size() / 2;
    if (m < 3)
        return p;
    double a = 0, sx = 0, sy = 0, ix = 0, iy = 0, ixy = 0;
    for (size_t i = 0; i < m; ++i) {
        const size_t j = (i + 1) % m;
        const double x0 = vertices[2 * i], y0 = vertices[2 * i + 1];
        const double x1 = vertices[2 * j], y1 = vertices[2 * j + 1];
        const double c = x0 * y1 - x1 * y0;
        a += c;
        sx += (x0 + x1) * c;
        sy += (y0 + y1) * c;
        ix += (y0 * y0 + y0 * y1 + y1 * y1) * c;
        iy += (x0 * x0 + x0 * x1 + x1 * x1) * c;
        ixy += (x0 * y1 + 2 * x0 * y0 + 2 * x1 * y1 + x1 * y0) * c;
    }
    p.Area = a / 2;
    // A zero area has no centroid, so X and Y keep their defaults.
    if (p.Area != 0) {
        p.X = sx / 6 / p.Area;
        p.Y = sy / 6 / p.Area;
    }
    // Moves the moments from the origin to the centroid. A 2 by 1 rectangle with a corner at the
    // origin gives Ix = 8/12 - 2 * 0.25 = 1/6.
    p.Ix = ix / 12 - p.Area * p.Y * p.Y;
    p.Iy = iy / 12 - p.Area * p.X * p.X;
    p.Ixy = ixy / 24 - p.Area * p.X * p.Y;
    const double half = (p.Ix - p.Iy) / 2;
    const double r = std::sqrt(p.Ixy * p.Ixy + half * half);
    p.Imax = (p.Ix + p.Iy) / 2 + r;
    p.Imin = (p.Ix + p.Iy) / 2 - r;
    // Here the atan divisor would be zero, so the right angle is set directly; when Ix equals
    // Imax, Angle keeps its default.
    if (p.Iy == p.Imax && p.Ix < p.Imax)
        p.Angle = std::numbers::pi / 2;
    else if (p.Ix != p.Imax)
        p.Angle = std::atan(p.Ixy / (p.Iy - p.Imax));
    return p;
}

void PolygonProperties(std::span<const double> vertices, double *x, double *y, double *area, double *ix, double *iy,
                       double *ixy, double *imax, double *imin, double *angle)
{
    const TPolygonProperties p = PolygonProperties(vertices);
    for (auto [out, value] : {std::pair{x, p.X},
                              {y, p.Y},
                              {area, p.Area},
                              {ix, p.Ix},
                              {iy, p.Iy},
                              {ixy, p.Ixy},
                              {imax, p.Imax},
                              {imin, p.Imin},
                              {angle, p.Angle}})
        if (out)
            *out = value;
}

double PolygonArea(std::span<const double> vertices)
{
    const size_t m = vertices.size() / 2;
    if (m < 3)
        return 0;
    double a = 0;
    for (size_t i = 0; i < m; ++i) {
        const size_t j = (i + 1) % m;
        a += vertices[2 * i] * vertices[2 * j + 1] - vertices[2 * j] * vertices[2 * i + 1];
    }
    return a / 2;
}

double RectTorsionConstant(double a, double b)
{
    if (a == 0 || b == 0)
        return 0;
    const double t = std::min(a, b);
    const double d = std::max(a, b);
    const double q = t / d;
    // Symmetric in a and b. A thin strip tends to t³d/3, and a square of side t gives about 0.1424
    // t⁴.
    return t * t * t * d / (2.466225 * q * q + 1.556075 * q + 3);
}
