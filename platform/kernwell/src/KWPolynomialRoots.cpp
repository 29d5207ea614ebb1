#include <kernwell/KWPolynomialRoots.h>

#include <kernwell/KWMath.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Horner evaluation of the polynomial with coefficients c[0] (highest) ..
// c[degree], and of its derivative.
void evaluate(const double* c, int degree, double x, double& f, double& df)
{
    f = c[0];
    df = 0;
    for (int i = 1; i <= degree; ++i) {
        df = df * x + f;
        f = f * x + c[i];
    }
}

// A few Newton steps, each kept only while it lowers the residual: the closed
// forms lose digits near multiple roots and when coefficients differ widely.
double polish(const double* c, int degree, double x)
{
    double f, df;
    evaluate(c, degree, x, f, df);
    for (int step = 0; step < 4 && f != 0 && df != 0; ++step) {
        const double next = x - f / df;
        if (!std::isfinite(next))
            break;
        double nf, ndf;
        evaluate(c, degree, next, nf, ndf);
        if (!(std::fabs(nf) < std::fabs(f)))
            break;
        x = next;
        f = nf;
        df = ndf;
    }
    return x;
}

// Appends x unless a listed root lies within 1e-7 (relative beyond 1): the
// closed forms split a multiple root into neighbours about √ε apart.
void addDistinct(double x, int* count, double* roots)
{
    for (int i = 0; i < *count; ++i)
        if (std::fabs(roots[i] - x) <= 1e-7 * std::max(1.0, std::fabs(x)))
            return;
    roots[(*count)++] = x;
}

} // namespace

void solveLinear(double a, double b, int* count, double* roots)
{
    *count = 0;
    if (a == 0 || !std::isfinite(a) || !std::isfinite(b))
        return;
    roots[0] = -b / a;
    *count = 1;
}

void solveQuadratic(double a, double b, double c, int* count, double* roots)
{
    if (a == 0) {
        solveLinear(b, c, count, roots);
        return;
    }
    *count = KWMath::quadratic(a, b, c, &roots[0], &roots[1], 0);
}

void solveCubic(double a, double b, double c, double d, int* count, double* roots)
{
    if (a == 0) {
        solveQuadratic(b, c, d, count, roots);
        return;
    }
    *count = 0;
    const double coeffs[4] = {a, b, c, d};
    // x³ + B x² + C x + D; x = y − B/3 gives y³ + p y + q.
    const double B = b / a, C = c / a, D = d / a;
    if (!std::isfinite(B) || !std::isfinite(C) || !std::isfinite(D))
        return;
    const double shift = B / 3;
    const double p = C - B * B / 3;
    const double q = 2 * B * B * B / 27 - B * C / 3 + D;
    const double half = q / 2, third = p / 3;
    const double disc = half * half + third * third * third;
    double found[3];
    int n = 0;
    if (p == 0 && q == 0) {
        found[n++] = -shift;
    } else if (disc > 0) {
        // One real root (Cardano), the cube roots taken so they never cancel.
        const double s = std::sqrt(disc);
        const double u = std::cbrt(-half + (half > 0 ? -s : s));
        const double y = u - (u != 0 ? third / u : 0);
        found[n++] = y - shift;
    } else {
        // Three real roots (trigonometric form); p < 0 here.
        const double r = std::sqrt(-third);
        double cosArg = -half / (r * r * r);
        cosArg = std::clamp(cosArg, -1.0, 1.0);
        const double phi = std::acos(cosArg) / 3;
        for (int k = 0; k < 3; ++k)
            found[n++] = 2 * r * std::cos(phi - 2 * std::numbers::pi * k / 3) - shift;
    }
    for (int i = 0; i < n; ++i)
        addDistinct(polish(coeffs, 3, found[i]), count, roots);
}

void solveQuartic(double a, double b, double c, double d, double e, int* count, double* roots)
{
    if (a == 0) {
        solveCubic(b, c, d, e, count, roots);
        return;
    }
    *count = 0;
    const double coeffs[5] = {a, b, c, d, e};
    const double B = b / a, C = c / a, D = d / a, E = e / a;
    if (!std::isfinite(B) || !std::isfinite(C) || !std::isfinite(D) || !std::isfinite(E))
        return;
    // x = y − B/4 gives y⁴ + p y² + q y + r.
    const double shift = B / 4;
    const double B2 = B * B;
    const double p = C - 3 * B2 / 8;
    const double q = D - B * C / 2 + B2 * B / 8;
    const double r = E - B * D / 4 + B2 * C / 16 - 3 * B2 * B2 / 256;
    double found[4];
    int n = 0;
    auto addQuadratic = [&](double qa, double qb, double qc) {
        double t1 = 0, t2 = 0;
        const int k = KWMath::quadratic(qa, qb, qc, &t1, &t2, 0);
        if (k >= 1)
            found[n++] = t1;
        if (k == 2)
            found[n++] = t2;
    };
    if (q == 0) {
        // Biquadratic: y² = z with z² + p z + r = 0.
        double z[2];
        const int k = KWMath::quadratic(1, p, r, &z[0], &z[1], 0);
        for (int i = 0; i < k; ++i) {
            if (z[i] > 0) {
                found[n++] = std::sqrt(z[i]);
                found[n++] = -std::sqrt(z[i]);
            } else if (z[i] == 0) {
                found[n++] = 0;
            }
        }
    } else {
        // (y² + p/2 + m)² = 2m·(y − q/(4m))² for the positive root m of the
        // resolvent 8m³ + 8p m² + (2p² − 8r) m − q² (it is −q² < 0 at m = 0).
        int k = 0;
        double ms[4];
        solveCubic(8, 8 * p, 2 * p * p - 8 * r, -q * q, &k, ms);
        double m = 0;
        for (int i = 0; i < k; ++i)
            m = std::max(m, ms[i]);
        if (m > 0) {
            const double s = std::sqrt(2 * m);
            const double t = q / (2 * s);
            addQuadratic(1, -s, p / 2 + m + t);
            addQuadratic(1, s, p / 2 + m - t);
        }
    }
    for (int i = 0; i < n; ++i)
        addDistinct(polish(coeffs, 4, found[i] - shift), count, roots);
}
