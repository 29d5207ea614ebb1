/*
 * Keeps a 3x3 projective matrix, row by row in _h, and carries points and pixel rectangles through
 * it. GetDOD maps a rectangle forward, while the two ROI functions invert a copy of the matrix and
 * map backwards. Grid-preserving matrices take an exact path that ignores the filter width; the
 * others map corner points and round outwards. The horizon is where w falls to zero: GetDOD and
 * GetROI answer infinite when a corner lies beyond it, and GetROIBeforeHorizon cuts that part away
 * instead.
 */
#include <nimbrel/region/NBTransform.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

NBTransform::NBTransform() { LoadIdentity(); }

NBTransform* NBTransform::MakeFrom3x3(const double* h)
{
    auto* t = new NBTransform;
    std::memcpy(t->_h, h, sizeof t->_h);
    return t;
}

void NBTransform::SetH(const double* h) { std::memcpy(_h, h, sizeof _h); }

void NBTransform::LoadIdentity()
{
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(_h, id, sizeof _h);
}

// Drops the z row and column of the 4x4 matrix by picking indices 0, 1 and 3. The x offset _h[2]
// thus comes from m[12], and the perspective term _h[6] from m[3].
void NBTransform::LoadMatrixd(const double* m)
{
    // Element (row r, column c) of a column-major matrix is m[c * 4 + r].
    const int rc[3] = {0, 1, 3};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            _h[r * 3 + c] = m[rc[c] * 4 + rc[r]];
}

void NBTransform::LoadMatrixf(const float* m)
{
    double d[16];
    for (int i = 0; i < 16; ++i)
        d[i] = static_cast<double>(m[i]);
    LoadMatrixd(d);
}

void NBTransform::GetMatrixd(double* m) const
{
    const int rc[3] = {0, 1, 3};
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0;
    // z passes through unchanged, and LoadMatrixd skips this entry, so loading the result back
    // restores _h.
    m[2 * 4 + 2] = 1.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[rc[c] * 4 + rc[r]] = _h[r * 3 + c];
}

// Divides the adjugate by the determinant. On failure it returns false and leaves the matrix as it
// was. For a scale by 2, c00 is 2 and det is 4, so the first entry becomes 0.5.
bool NBTransform::Invert2D()
{
    const double* a = _h;
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (!std::isfinite(det) || std::fabs(det) < 1e-300)
        return false;
    const double inv[9] = {
        c00 / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
        c01 / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
        c02 / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det,
    };
    // a points into _h, so the whole inverse has to be finished before it is copied over.
    std::memcpy(_h, inv, sizeof _h);
    return true;
}

// Multiplies this matrix by inner on the right, so the combined map applies inner first. The
// product is built in p because _h is still being read, and inner may be this same object.
void NBTransform::Concat(const NBTransform& inner)
{
    double p[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p[r * 3 + c] = _h[r * 3] * inner._h[c] + _h[r * 3 + 1] * inner._h[3 + c] + _h[r * 3 + 2] * inner._h[6 + c];
    std::memcpy(_h, p, sizeof _h);
}

// Returns w so that the caller can tell whether the point lies in front of the horizon. The
// outputs are written even when w is zero or negative, so they mean something only after w has
// been checked.
double NBTransform::Map(double x, double y, double* ox, double* oy) const
{
    const double u = _h[0] * x + _h[1] * y + _h[2];
    const double v = _h[3] * x + _h[4] * y + _h[5];
    const double w = _h[6] * x + _h[7] * y + _h[8];
    *ox = u / w;
    *oy = v / w;
    return w;
}

// Compares entries, not effect: a matrix with 2 all along the diagonal maps points like the
// identity but returns false.
bool NBTransform::IsIdentity2D() const
{
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        if (std::fabs(_h[i] - id[i]) > 1e-12)
            return false;
    return true;
}

namespace {

bool nbNearInteger(double v, double* n)
{
    *n = std::nearbyint(v);
    // The 1e9 bound keeps the rounded value within int for the casts in IsIntegerTranslation. A
    // NaN fails the comparison.
    return std::fabs(v - *n) <= 1e-9 && std::fabs(*n) < 1e9;
}

} // namespace

// Either pointer may be null, and neither target is written when the answer is false.
bool NBTransform::IsIntegerTranslation(int* dx, int* dy) const
{
    double tx, ty;
    if (std::fabs(_h[0] - 1) > 1e-12 || std::fabs(_h[1]) > 1e-12 || std::fabs(_h[3]) > 1e-12 ||
        std::fabs(_h[4] - 1) > 1e-12 || std::fabs(_h[6]) > 1e-12 || std::fabs(_h[7]) > 1e-12 ||
        std::fabs(_h[8] - 1) > 1e-12 || !nbNearInteger(_h[2], &tx) || !nbNearInteger(_h[5], &ty))
        return false;
    if (dx)
        *dx = static_cast<int>(tx);
    if (dy)
        *dy = static_cast<int>(ty);
    return true;
}

bool NBTransform::IsGridPreserving() const
{
    double n;
    if (std::fabs(_h[6]) > 1e-12 || std::fabs(_h[7]) > 1e-12 || std::fabs(_h[8] - 1) > 1e-12)
        return false;
    for (int i : {0, 1, 3, 4})
        if (!nbNearInteger(_h[i], &n) || std::fabs(n) > 1)
            return false;
    // One non-zero entry per row and column.
    const bool straight = _h[1] == 0.0 && _h[3] == 0.0 && _h[0] != 0.0 && _h[4] != 0.0;
    // Here x and y swap places, as in a quarter turn; straight covers the identity, mirrorings and
    // the half turn.
    const bool turned = _h[0] == 0.0 && _h[4] == 0.0 && _h[1] != 0.0 && _h[3] != 0.0;
    if (!straight && !turned)
        return false;
    // Pixel squares land on pixel squares: the offsets are whole.
    return nbNearInteger(_h[2], &n) && nbNearInteger(_h[5], &n);
}

double NBTransformUtils::MinW() { return 1e-6; }

namespace {

// Bounds of the four corners of [x0, x1] x [y0, y1] through t; false when a
// corner lies behind the horizon.
bool nbMapBounds(const NBTransform& t, double x0, double y0, double x1, double y1, double minW, double* b)
{
    // Four corners are enough: w is linear, so if it reaches minW at the corners it does so
    // throughout the rectangle, and the image then lies within the hull of the mapped corners.
    b[0] = b[1] = std::numeric_limits<double>::infinity();
    b[2] = b[3] = -std::numeric_limits<double>::infinity();
    const double xs[2] = {x0, x1};
    const double ys[2] = {y0, y1};
    for (double x : xs)
        for (double y : ys) {
            double ox, oy;
            if (t.Map(x, y, &ox, &oy) < minW)
                return false;
            b[0] = std::min(b[0], ox);
            b[1] = std::min(b[1], oy);
            b[2] = std::max(b[2], ox);
            b[3] = std::max(b[3], oy);
        }
    return true;
}

// Bounds through t of the part of [x0, x1] x [y0, y1] in front of the
// horizon, for sample points: where a point's pixel square (half a pixel
// each way) reaches the horizon its footprint has no end, so points with w
// below that margin (and below minW) are left out; the rest map to finite
// places. False when nothing is left.
bool nbMapBoundsBeforeHorizon(const NBTransform& t, double x0, double y0, double x1, double y1, double minW,
                              double* b)
{
    const double* h = t.H();
    // Half a pixel each way changes w by at most this second term. With h[6] = 0.02 and h[7] = 0
    // it is 0.01, which outweighs a minW of 1e-6.
    const double cut = std::max(minW, 0.5 * (std::fabs(h[6]) + std::fabs(h[7])));
    const auto w = [&](double x, double y) { return h[6] * x + h[7] * y + h[8]; };
    // The rectangle cut by the half-plane w >= cut (one Sutherland-Hodgman step).
    const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Each of the four sides adds at most two points, so eight slots are enough.
    double kept[8][2];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const double* p = corners[i];
        const double* q = corners[(i + 1) % 4];
        const double wp = w(p[0], p[1]) - cut, wq = w(q[0], q[1]) - cut;
        if (wp >= 0) {
            kept[n][0] = p[0];
            kept[n][1] = p[1];
            ++n;
        }
        if ((wp >= 0) != (wq >= 0)) {
            // The signs differ, so the divisor can't be zero. With wp = 3 and wq = -1, s is 0.75,
            // three quarters of the way from p to q.
            const double s = wp / (wp - wq);
            kept[n][0] = p[0] + s * (q[0] - p[0]);
            kept[n][1] = p[1] + s * (q[1] - p[1]);
            ++n;
        }
    }
    if (n == 0)
        return false;
    b[0] = b[1] = std::numeric_limits<double>::infinity();
    b[2] = b[3] = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        double ox, oy;
        // On the cut line w equals cut up to rounding: keep it there.
        if (!(t.Map(kept[i][0], kept[i][1], &ox, &oy) > 0.5 * cut) || !std::isfinite(ox) || !std::isfinite(oy))
            return false;
        b[0] = std::min(b[0], ox);
        b[1] = std::min(b[1], oy);
        b[2] = std::max(b[2], ox);
        b[3] = std::max(b[3], oy);
    }
    return true;
}

int nbEdge(double v)
{
    // Clamps before the cast, because converting a double outside the range of int is undefined.
    return static_cast<int>(std::clamp(v, -static_cast<double>(kNBRectLimit), static_cast<double>(kNBRectLimit)));
}

// Uses a huge finite value for an unbounded edge, since infinity times a zero matrix entry would
// give NaN in Map.
double nbLimitEdge(int e)
{
    return e <= -kNBRectLimit ? -1e300 : e >= kNBRectLimit ? 1e300 : static_cast<double>(e);
}

} // namespace

NBRect NBTransformUtils::GetDOD(const NBTransform& forward, NBRect r, double halfWidth, double minW)
{
    if (NBRectIsNull(r))
        return NBRectNull();
    if (NBRectIsUnbounded(r))
        return NBRectInfinite();
    if (forward.IsGridPreserving()) {
        double b[4];
        // The bottom row is 0, 0, 1 here, so w stays near 1 and the result is not tested. This
        // relies on minW being below 1.
        nbMapBounds(forward, r.x0, r.y0, r.x1, r.y1, minW, b);
        return NBRectMake4i(nbEdge(std::nearbyint(b[0])), nbEdge(std::nearbyint(b[1])), nbEdge(std::nearbyint(b[2])),
                            nbEdge(std::nearbyint(b[3])));
    }
    double b[4];
    // halfWidth is measured in source pixels, so the rectangle is widened before mapping; the ROI
    // functions, which map back to the source, widen afterwards.
    if (!nbMapBounds(forward, r.x0 - halfWidth, r.y0 - halfWidth, r.x1 + halfWidth, r.y1 + halfWidth, minW, b))
        return NBRectInfinite();
    // Stops rounding noise from adding a row or column: a lower edge of 2.99999999 floors to 3
    // instead of 2, and an upper edge of 7.00000001 gives 7 instead of 8.
    const double eps = 1e-7;
    return NBRectMake4i(nbEdge(std::floor(b[0] + eps)), nbEdge(std::floor(b[1] + eps)), nbEdge(std::ceil(b[2] - eps)),
                        nbEdge(std::ceil(b[3] - eps)));
}

NBRect NBTransformUtils::GetROIBeforeHorizon(const NBTransform& forward, NBRect r, double halfWidth, double minW)
{
    if (NBRectIsNull(r) || NBRectIsUnbounded(r))
        return GetROI(forward, r, halfWidth, minW);
    NBTransform inverse;
    inverse.SetH(forward.H());
    if (!inverse.Invert2D())
        return NBRectNull();
    double b[4];
    // Maps pixel centres, so a rectangle one pixel wide shrinks to a single column of points. If
    // no point is left before the horizon, nothing needs to be read and the result is null.
    if (!nbMapBoundsBeforeHorizon(inverse, r.x0 + 0.5, r.y0 + 0.5, r.x1 - 0.5, r.y1 - 0.5, minW, b))
        return NBRectNull();
    const double eps = 1e-7;
    // Turns the range of centres back into edges: with halfWidth 0.5, centres from 4.5 to 7.5 need
    // pixels 4 up to, but not including, 8.
    return NBRectMake4i(nbEdge(std::floor(b[0] - halfWidth + eps)), nbEdge(std::floor(b[1] - halfWidth + eps)),
                        nbEdge(std::ceil(b[2] + halfWidth - eps)), nbEdge(std::ceil(b[3] + halfWidth - eps)));
}

NBRect NBTransformUtils::GetROI(const NBTransform& forward, NBRect r, double halfWidth, double minW)
{
    if (NBRectIsNull(r))
        return NBRectNull();
    NBTransform inverse;
    inverse.SetH(forward.H());
    // Tested before the unbounded case, so a matrix that can't be inverted gives null even for an
    // infinite rectangle.
    if (!inverse.Invert2D())
        return NBRectNull();
    if (NBRectIsUnbounded(r))
        return NBRectInfinite();
    if (inverse.IsGridPreserving()) {
        double b[4];
        nbMapBounds(inverse, r.x0, r.y0, r.x1, r.y1, minW, b);
        return NBRectMake4i(nbEdge(std::nearbyint(b[0])), nbEdge(std::nearbyint(b[1])), nbEdge(std::nearbyint(b[2])),
                            nbEdge(std::nearbyint(b[3])));
    }
    // Sample points are pixel centres; a filter reaches halfWidth around each.
    double b[4];
    const double cx0 = nbLimitEdge(r.x0) + 0.5, cy0 = nbLimitEdge(r.y0) + 0.5;
    const double cx1 = nbLimitEdge(r.x1) - 0.5, cy1 = nbLimitEdge(r.y1) - 0.5;
    // With a corner behind the horizon the corner bounds say nothing about the area needed, so the
    // answer widens to infinite.
    if (!nbMapBounds(inverse, cx0, cy0, cx1, cy1, minW, b))
        return NBRectInfinite();
    const double eps = 1e-7;
    return NBRectMake4i(nbEdge(std::floor(b[0] - halfWidth + eps)), nbEdge(std::floor(b[1] - halfWidth + eps)),
                        nbEdge(std::ceil(b[2] + halfWidth - eps)), nbEdge(std::ceil(b[3] + halfWidth - eps)));
}
