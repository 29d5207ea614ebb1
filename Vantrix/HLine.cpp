/*
 * Keeps a polygon edge as a normalised line and derives crossings and shifted copies from it.
 * setLine() also stores the quadrant of the normal, which dilate() reads to choose the direction
 * of the shift.
 */
#include <Vantrix/HLine.h>

#include <nimbrel/core/NBVec.h>

#include <cfloat>
#include <cmath>

int32_t HLine::quadrantOf(float a, float b)
{
    if (a <= 0.0f && b <= 0.0f)
        return 0;
    if (a > 0.0f && b < 0.0f)
        return 1;
    if (a < 0.0f && b > 0.0f)
        return 2;
    return 3;
}

void HLine::setLine(const NBVec3f& v)
{
    const double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
    // Negated so that a NaN length also ends here.
    if (!(len >= 1e-12)) {
        // A zero-length edge: no constraint rather than a line of NaNs.
        a = 0.0f;
        b = 0.0f;
        c = FLT_MAX;
        quadrant = 0;
        return;
    }
    a = static_cast<float>(v.x / len);
    b = static_cast<float>(v.y / len);
    c = static_cast<float>(v.z / len);
    quadrant = quadrantOf(a, b);
}

bool HLine::intersect(const HLine& o, NBVec2f& out) const
{
    // Cramer's rule. With unit normals det is the sine of the angle between the lines.
    const double det = double(a) * o.b - double(o.a) * b;
    if (std::fabs(det) < 1e-7)
        return false;
    out.x = static_cast<float>((double(b) * o.c - double(o.b) * c) / det);
    out.y = static_cast<float>((double(o.a) * c - double(a) * o.c) / det);
    return true;
}

HLine HLine::dilate(double d) const
{
    HLine r;
    if (d == 0.0) {
        r.a = a;
        r.b = b;
        r.c = c;
        return r;
    }
    if (quadrant == 1 || quadrant == 3)
        d = -d;
    if (std::fabs(b) < 1e-7) {
        r.a = a;
        r.c = static_cast<float>(c - d * a);
        return r;
    }
    if (std::fabs(a) < 1e-7) {
        r.b = b;
        r.c = static_cast<float>(c - d * b);
        return r;
    }
    // Neither a nor b is near 0 here, so k and 1/k are finite. The result is scaled by 1/|b|:
    // (-0.6, -0.8, 2) moved by 1 becomes (-0.75, -1, 3.75).
    const double k = -double(a) / b, q = -double(c) / b, s = b >= 0.0f ? 1.0 : -1.0;
    const double e = d / std::sqrt(1.0 / (k * k) + 1.0);
    r.a = static_cast<float>(-k * s);
    r.b = static_cast<float>(s);
    r.c = static_cast<float>((e * k - (q - e / k)) * s);
    return r;
}
