#include <kernwell/KWMath.h>

#include <cmath>
#include <utility>

namespace KWMath {

int quadratic(double a, double b, double c, double* t1, double* t2, double tolerance)
{
    if (std::fabs(a) <= tolerance) {
        if (b == 0)
            return 0;
        if (t1)
            *t1 = -c / b;
        return 1;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0 || std::isnan(disc))
        return 0;
    if (disc == 0) {
        if (t1)
            *t1 = -b / (2 * a);
        return 1;
    }
    // q has the sign of b, so b + sign(b)·√disc never cancels; the other root
    // follows from the product of the roots, c / a.
    const double root = std::sqrt(disc);
    const double q = -0.5 * (b + (b < 0 ? -root : root));
    double r1 = q / a;
    double r2 = q != 0 ? c / q : -r1;
    if (r2 < r1)
        std::swap(r1, r2);
    if (t1)
        *t1 = r1;
    if (t2)
        *t2 = r2;
    return 2;
}

} // namespace KWMath
