#include <kernwell/KWSingularValues.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <cmath>

void KWSingularValues2x2(double a, double b, double c, double d, double& larger, double& smaller)
{
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d))
        throw KWIllegalArgumentException("singular values of a matrix with a non-finite element");
    // With E = (a + d) / 2, F = (a - d) / 2, G = (c + b) / 2, H = (c - b) / 2:
    // sigma = sqrt(E^2 + H^2) +- sqrt(F^2 + G^2).
    const double e = 0.5 * (a + d), f = 0.5 * (a - d), g = 0.5 * (c + b), h = 0.5 * (c - b);
    const double q = std::hypot(e, h), r = std::hypot(f, g);
    larger = q + r;
    smaller = std::abs(q - r);
}
