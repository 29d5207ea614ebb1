/*
 * Cuts, widens and measures polygons whose edges each remember a kind. The clip overloads reduce
 * their argument to plane equations and pass them to doClipEquation along with the kind for the
 * new edge. getDOD turns the result into whole pixels, widening soft edges on a copy first.
 */
#include <Vantrix/VxImagePolygon.h>

#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxGeometryUtil.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <algorithm>
#include <cmath>

namespace {

// The pixel limits of the image graph's rectangles.
constexpr double kDODMin = -1073741823.0;
// Their difference, 2147483645, still fits a 32-bit int, so getDOD can subtract clamped edges
// without overflow.
constexpr double kDODMax = 1073741822.0;

} // namespace

// The edge facet points at a vertex vector, so it is bound to this object's own vertices and never
// copied from other.
VxImagePolygon::VxImagePolygon(const VxImagePolygon& other) : VxPolygon(), _edges(&vertices())
{
    copyShape(other);
}

VxImagePolygon& VxImagePolygon::operator=(const VxImagePolygon& other)
{
    copyShape(other);
    return *this;
}

void VxImagePolygon::set(const KWRect<double>& r, EdgeType kind)
{
    VxPolygon::set(r);
    for (PosEdge& e : vertices())
        e.kind = kind;
}

void VxImagePolygon::set(const VxPolygon& other, EdgeType kind)
{
    VxPolygon::operator=(other);
    for (PosEdge& e : vertices())
        e.kind = kind;
}

bool VxImagePolygon::clip(const KWPlane<double>& plane, int kind)
{
    return doClipEquation(plane.getEquation(), kind, true);
}

bool VxImagePolygon::clip(const KWVector4<double>& equation, int kind) { return doClipEquation(equation, kind, true); }

bool VxImagePolygon::clip(const VxClipSet& set)
{
    bool changed = false;
    for (int i = 0; i < set.count(); ++i)
        changed |= clip(set.plane(i), set.kind(i));
    return changed;
}

bool VxImagePolygon::clip(const KWRect<double>& r, int kind)
{
    bool changed = false;
    // A point stays where the equation is not negative: for x = 10 and width 30 the first two cuts
    // keep x - 10 >= 0 and 40 - x >= 0.
    changed |= clip(KWVector4<double>(1, 0, 0, -r.x), kind);
    changed |= clip(KWVector4<double>(-1, 0, 0, r.x + r.width), kind);
    changed |= clip(KWVector4<double>(0, 1, 0, -r.y), kind);
    changed |= clip(KWVector4<double>(0, -1, 0, r.y + r.height), kind);
    return changed;
}

bool VxImagePolygon::clip(const VxImagePolygon& other, const KWMatrix44Tmpl<double>& m)
{
    const int n = other.size();
    const KWVector3<double> on = other.getPlane().normal;
    bool changed = false;
    for (int i = 1; i <= n; ++i) {
        const KWVector3<double>& a = other.pos()[i - 1];
        const KWVector3<double>& b = other.pos()[i % n];
        const KWVector3<double>& next = other.pos()[(i + 1) % n];
        KWVector3<double> normal = (b - a).cross(on);
        // The cross product may face either way depending on the winding; the next vertex shows
        // which side is the inside.
        if (normal.dot(next - a) < 0)
            normal = -normal;
        const KWVector4<double> e = m.transform_row(KWVector4<double>(normal.x, normal.y, normal.z, -normal.dot(a)));
        const KWVector3<double> n2(e.x, e.y, e.z);
        const double len2 = n2.length2();
        // An edge of no length, or one whose plane loses its direction under m, defines no cut and
        // is skipped.
        if (len2 < 1e-24)
            continue;
        // Rebuilds a point on the plane from its equation: (0, 2, 0, -6) has squared length 4 and
        // gives (0, 3, 0), where 2 * 3 - 6 = 0.
        changed |= clip(KWPlane<double>(n2 * (-e.w / len2), n2), other.edges()[i - 1]);
    }
    return changed;
}

VxImagePolygon& VxImagePolygon::operator&=(const VxImagePolygon& other)
{
    // Copies first: other may be this polygon.
    const Vertices edges = other.vertices();
    const KWVector3<double> on = other.getPlane().normal;
    const std::size_t n = edges.size();
    for (std::size_t i = 0; i < n; ++i) {
        const KWVector3<double>& a = edges[i].pos;
        const KWVector3<double>& b = edges[(i + 1) % n].pos;
        // Here the side kept follows from the direction of other's cached normal; no vertex is
        // consulted.
        clip(KWPlane<double>(a, (b - a).cross(on)), edges[i].kind);
    }
    return *this;
}

void VxImagePolygon::dilateType(EdgeType kind, double width)
{
    VxChannelT<double> distances;
    distances.reserve(vertices().size());
    for (const PosEdge& e : vertices())
        distances.push_back(e.kind == kind ? width : 0.0);
    dilate(distances);
    // With every edge now hard, a second call for soft edges moves nothing.
    for (PosEdge& e : vertices())
        e.kind = kHardEdge;
}

KWRect<int> VxImagePolygon::getDOD(double width) const
{
    KWRect<double> b;
    if (width > 0) {
        VxImagePolygon wide(*this);
        wide.dilateType(kSoftEdge, width);
        bounds(wide.pos(), b);
    } else {
        bounds(pos(), b);
    }
    if (b.isEmpty())
        return KWRect<int>(0, 0, -1, -1);
    // The small nudge absorbs rounding on the low side: 2.99999999 floors to 3 rather than 2. The
    // high side has none, so it can only round outward.
    const double x0 = std::floor(b.x + 1e-7), y0 = std::floor(b.y + 1e-7);
    const double x1 = std::ceil(b.x + b.width), y1 = std::ceil(b.y + b.height);
    // NaN has to be caught before the clamp, because converting it to int is undefined.
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1))
        return KWRect<int>(0, 0, -1, -1);
    const auto clamp = [](double v) { return static_cast<int>(std::min(std::max(v, kDODMin), kDODMax)); };
    const int ix0 = clamp(x0), iy0 = clamp(y0), ix1 = clamp(x1), iy1 = clamp(y1);
    return KWRect<int>(ix0, iy0, ix1 - ix0, iy1 - iy0);
}
