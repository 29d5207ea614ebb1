/*
 * Turns a cubic Bézier segment into a short run of quadratics. ConvertCubicToQuads() first sorts
 * out degenerate, straight and already quadratic input, then cuts the curve at its inflections, or
 * at the middle when there are none, and replaces each piece by two quadratics.
 */
#include <Vantrix/CubicToQuads.h>

#include <kernwell/KWMath.h>

#include <algorithm>
#include <cmath>

namespace {

using V2 = KWVector2<double>;

QuadBezier quad(const V2& a, const V2& b, const V2& c)
{
    QuadBezier q;
    q.c[0] = a;
    q.c[1] = b;
    q.c[2] = c;
    return q;
}

double cross(const V2& u, const V2& v) { return u.x * v.y - u.y * v.x; }

// Compares twice the triangle's area with a fixed bound, so the result depends on the scale of the
// coordinates.
bool collinear(const V2& a, const V2& b, const V2& c)
{
    return std::fabs((a.x - c.x) * (a.y - b.y) - (a.x - b.x) * (a.y - c.y)) < 1e-7;
}

} // namespace

void SplitToQuadratics(const V2& P0, const V2& P1, const V2& P2, const V2& P3, QuadBezier& q1, QuadBezier& q2)
{
    // M lies on the cubic at t = 0.5 and halfway between A and B, so the two quadratics join with
    // a common tangent. For (0,0), (0,4), (4,4), (4,0): A = (0,3), B = (4,3), M = (2,3).
    const V2 A = (P0 + P1 * 3.0) / 4.0;
    const V2 B = (P3 + P2 * 3.0) / 4.0;
    const V2 M = (A + B) / 2.0;
    q1 = quad(P0, A, M);
    q2 = quad(M, B, P3);
}

void CubicTo4Quads(const V2& P0, const V2& P1, const V2& P2, const V2& P3, double t, QuadBezier& q1, QuadBezier& q2,
                   QuadBezier& q3, QuadBezier& q4)
{
    const double s = 1 - t;
    // De Casteljau's construction: P0, L1, L2, S and S, R1, R2, P3 are the two halves.
    const V2 L1 = P0 * s + P1 * t, Q = P1 * s + P2 * t, R2 = P2 * s + P3 * t;
    const V2 L2 = L1 * s + Q * t, R1 = Q * s + R2 * t;
    const V2 S = L2 * s + R1 * t;
    SplitToQuadratics(P0, L1, L2, S, q1, q2);
    SplitToQuadratics(S, R1, R2, P3, q3, q4);
}

void CubicTo6Quads(const V2& P0, const V2& P1, const V2& P2, const V2& P3, double a, double b, QuadBezier& q1,
                   QuadBezier& q2, QuadBezier& q3, QuadBezier& q4, QuadBezier& q5, QuadBezier& q6)
{
    const double t1 = std::min(a, b), t2 = std::max(a, b);
    const double s = 1 - t1;
    const V2 L1 = P0 * s + P1 * t1, Q = P1 * s + P2 * t1, R2 = P2 * s + P3 * t1;
    const V2 L2 = L1 * s + Q * t1, R1 = Q * s + R2 * t1;
    const V2 S = L2 * s + R1 * t1;
    SplitToQuadratics(P0, L1, L2, S, q1, q2);
    // t2 is rescaled to the remaining piece: cuts at 0.25 and 0.75 give 0.5 / 0.75 = 2/3.
    CubicTo4Quads(S, R1, R2, P3, (t2 - t1) / (1 - t1), q3, q4, q5, q6);
}

int GetRootsForCubic(const V2& P0, const V2& P1, const V2& P2, const V2& P3, double& t1, double& t2)
{
    // Inflections are where first and second derivative are parallel: cross(B,C)·t² + cross(A,C)·t
    // + cross(A,B) = 0.
    const V2 A = P1 - P0, B = P2 - P1 * 2.0 + P0, C = P3 - P2 * 3.0 + P1 * 3.0 - P0;
    int n = KWMath::quadratic(cross(B, C), cross(A, C), cross(A, B), &t1, &t2, 0);
    if (n == 2 && (t2 <= 0 || t2 >= 1))
        n = 1;
    if (n < 1)
        return n;
    // A surviving second root moves into t1: roots -0.5 and 0.4 end as n = 1, t1 = 0.4.
    if (t1 <= 0 || t1 >= 1) {
        n = n - 1;
        if (n == 1)
            t1 = t2;
    }
    return n;
}

int ConvertCubicToQuads(const V2& P0, const V2& P1, const V2& P2, const V2& P3, std::vector<QuadBezier>& quads)
{
    quads.clear();
    if (P0 == P3 && (P1 == P2 || P0 == P1 || P0 == P2 || collinear(P0, P1, P2)))
        return 0;
    if (collinear(P0, P1, P2) && collinear(P1, P2, P3))
        return 1;
    // With no cubic term the curve is a raised quadratic, whose middle control point is (3·P1 -
    // P0) / 2.
    if ((P3 - P2 * 3.0 + P1 * 3.0 - P0).length2() < 1e-7) {
        quads.push_back(quad(P0, (P1 * 3.0 - P0) / 2.0, P3));
        return 2;
    }
    double t1 = 0, t2 = 0;
    const int n = GetRootsForCubic(P0, P1, P2, P3, t1, t2);
    quads.resize(n == 2 ? 6 : 4);
    if (n == 2)
        CubicTo6Quads(P0, P1, P2, P3, t1, t2, quads[0], quads[1], quads[2], quads[3], quads[4], quads[5]);
    else
        CubicTo4Quads(P0, P1, P2, P3, n == 1 ? t1 : 0.5, quads[0], quads[1], quads[2], quads[3]);
    return 2;
}
