#include "KWColorPrimaries.h"

namespace {

double determinant(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

} // namespace

KWVector3<double> KWLuminanceFromPrimaries(const KWColorPrimaries& p)
{
    // Columns are the XYZ of each primary at Y = 1; the scale S of each column
    // that maps (1, 1, 1) to the white point is the primary's luminance.
    const double xs[3] = {p.rx, p.gx, p.bx};
    const double ys[3] = {p.ry, p.gy, p.by};
    double m[3][3];
    for (int c = 0; c < 3; ++c) {
        m[0][c] = xs[c] / ys[c];
        m[1][c] = 1.0;
        m[2][c] = (1.0 - xs[c] - ys[c]) / ys[c];
    }
    const double white[3] = {kKWD65x / kKWD65y, 1.0, (1.0 - kKWD65x - kKWD65y) / kKWD65y};
    // Cramer's rule: the matrices are tiny and well conditioned.
    const double det = determinant(m);
    double s[3];
    for (int c = 0; c < 3; ++c) {
        double mc[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                mc[r][k] = k == c ? white[r] : m[r][k];
        }
        s[c] = determinant(mc) / det;
    }
    return KWVector3<double>(s[0], s[1], s[2]);
}
