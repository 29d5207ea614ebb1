#include <kernwell/KWMath.h>

#include <cmath>

namespace KWMath {

void easeInOut(double x, double easeIn, double easeOut, double start, double end, double* value, double* slope)
{
    // The slope is given on [0, 1], one-sided at the ends (the speed at
    // which the curve leaves 0 and arrives at 1), and is 0 outside.
    const bool inside = x >= 0 && x <= 1;
    if (!(x > 0)) { // also NaN
        x = 0;
    } else if (x >= 1) {
        x = 1;
    }
    double a = easeIn > 0 ? easeIn : 0;
    double b = easeOut > 0 ? easeOut : 0;
    if (!std::isfinite(a) || !std::isfinite(b)) {
        // An infinite share takes the whole range.
        const bool ia = !std::isfinite(a);
        const bool ib = !std::isfinite(b);
        a = ia ? (ib ? 0.5 : 1) : 0;
        b = ib ? (ia ? 0.5 : 1) : 0;
    }
    if (a + b > 1) {
        const double sum = a + b;
        a /= sum;
        b /= sum;
    }
    // Peak speed so that the covered distance over [0, 1] is 1.
    const double peak = 2 / (2 - a - b);
    double g;
    double dg;
    if (x == 0) {
        g = 0;
        dg = a > 0 ? 0 : peak;
    } else if (x == 1) {
        g = 1;
        dg = b > 0 ? 0 : peak;
    } else if (x < a) {
        g = peak * x * x / (2 * a);
        dg = peak * x / a;
    } else if (x <= 1 - b) {
        g = peak * (a / 2 + (x - a));
        dg = peak;
    } else {
        const double r = 1 - x;
        g = 1 - peak * r * r / (2 * b);
        dg = peak * r / b;
    }
    // Rounding must not carry the value past the ends.
    if (g < 0) {
        g = 0;
    } else if (g > 1) {
        g = 1;
    }
    if (value) {
        *value = (x == 1) ? end : start + (end - start) * g;
    }
    if (slope) {
        *slope = inside ? (end - start) * dg : 0;
    }
}

} // namespace KWMath
