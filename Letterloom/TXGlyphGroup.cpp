/*
 * Computes the plane a glyph's transform puts it in and compares such planes, so that glyphs can
 * be gathered into groups.
 */
#include <Letterloom/TXGlyphGroup.h>

#include <cmath>

TXGlyphGroup::TXGlyphGroup(const KWVector4<double>& p, std::uint32_t firstGlyph, const KWMatrix44Tmpl<double>* t)
    : plane(p)
{
    if (t)
        transform = *t;
    glyphs.reserve(16);
    glyphs.push_back(firstGlyph);
}

KWVector4<double> TXGlyphGroup::planeOf(const KWMatrix44Tmpl<double>& T)
{
    // The glyph's origin and axes, with the perspective divide at the
    // origin.
    const double w = std::abs(T(3, 3)) > 1e-300 ? T(3, 3) : 1.0;
    const double ox = T(0, 3) / w, oy = T(1, 3) / w, oz = T(2, 3) / w;
    const double ax = T(0, 0), ay = T(1, 0), az = T(2, 0);
    const double bx = T(0, 1), by = T(1, 1), bz = T(2, 1);
    double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Written as a negation so that a NaN length is caught too, along with zero and infinity.
    if (!(length > 0.0) || !std::isfinite(length))
        return KWVector4<double>(0.0, 0.0, 0.0, 0.0);
    nx /= length, ny /= length, nz /= length;
    // An unrotated glyph moved to z = 5 gives (0, 0, 1, 5); mirrored in x it gives (0, 0, -1, -5).
    return KWVector4<double>(nx, ny, nz, nx * ox + ny * oy + nz * oz);
}

bool TXGlyphGroup::samePlane(const KWVector4<double>& a, const KWVector4<double>& b)
{
    return std::abs(a.x - b.x) <= kPlaneTolerance && std::abs(a.y - b.y) <= kPlaneTolerance &&
           std::abs(a.z - b.z) <= kPlaneTolerance && std::abs(a.w - b.w) <= kPlaneTolerance;
}
