// A 2D affine transformation as PDF writes it, [a b c d e f], acting on row vectors:
// [x y 1] x [[a b 0] [c d 0] [e f 1]].
#pragma once

#include <cmath>

struct PdfMatrix {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;

    // this x other: the transformation that applies this first, then other. "m cm" makes the
    // current matrix m x current, and a form's /Matrix enters the same way.
    constexpr PdfMatrix Then(const PdfMatrix& o) const noexcept
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d,       c * o.a + d * o.c,
                c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
    }

    // Lengths of the images of the unit vectors along x and y: how long the sides of the unit
    // square come out, whatever rotation or shear the matrix holds.
    double XAxisLength() const noexcept { return std::hypot(a, b); }
    double YAxisLength() const noexcept { return std::hypot(c, d); }
};
