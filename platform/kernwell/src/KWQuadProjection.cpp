#include <kernwell/KWQuadProjection.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <cmath>
#include <utility>

namespace {

// Solves the 8×8 system a·h = b by elimination with partial pivoting; false
// when it is singular.
bool qpSolve(double a[8][9], double h[8])
{
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12)
            return false;
        if (pivot != c)
            for (int k = 0; k < 9; ++k)
                std::swap(a[c][k], a[pivot][k]);
        for (int r = 0; r < 8; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c] / a[c][c];
            if (f == 0)
                continue;
            for (int k = c; k < 9; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 8; ++r)
        h[r] = a[r][8] / a[r][r];
    return true;
}

} // namespace

template <class T>
bool KWComputeQuadToQuadProjectionMatrix(const KWVector2<T> source[4], const KWVector2<T> destination[4],
                                         KWMatrix44Tmpl<T>& out)
{
    out.setIdentity();
    // u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), v = (h3 x + h4 y + h5) / (...)
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = source[i].x, y = source[i].y;
        const double u = destination[i].x, v = destination[i].y;
        double* r0 = a[2 * i];
        double* r1 = a[2 * i + 1];
        r0[0] = x, r0[1] = y, r0[2] = 1, r0[6] = -u * x, r0[7] = -u * y, r0[8] = u;
        r1[3] = x, r1[4] = y, r1[5] = 1, r1[6] = -v * x, r1[7] = -v * y, r1[8] = v;
    }
    double h[8];
    if (!qpSolve(a, h))
        return false;
    for (double v : h)
        if (!std::isfinite(v))
            return false;
    out(0, 0) = T(h[0]), out(0, 1) = T(h[1]), out(0, 2) = T(0), out(0, 3) = T(h[2]);
    out(1, 0) = T(h[3]), out(1, 1) = T(h[4]), out(1, 2) = T(0), out(1, 3) = T(h[5]);
    out(2, 0) = T(0), out(2, 1) = T(0), out(2, 2) = T(1), out(2, 3) = T(0);
    out(3, 0) = T(h[6]), out(3, 1) = T(h[7]), out(3, 2) = T(0), out(3, 3) = T(1);
    return true;
}

template KW_EXPORT bool KWComputeQuadToQuadProjectionMatrix<double>(const KWVector2<double>[4],
                                                                    const KWVector2<double>[4],
                                                                    KWMatrix44Tmpl<double>&);
template KW_EXPORT bool KWComputeQuadToQuadProjectionMatrix<float>(const KWVector2<float>[4], const KWVector2<float>[4],
                                                                   KWMatrix44Tmpl<float>&);
