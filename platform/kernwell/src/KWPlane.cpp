#include <kernwell/KWPlane.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <cmath>

namespace {

// A squared normal length below this gives no plane.
constexpr double kPlaneNormalTolerance2 = 1e-24;
// Two directions whose angle has a sine below this count as parallel.
constexpr double kPlaneParallelSine = 1e-12;

} // namespace

template <class T>
bool KWPlane<T>::setImplicit(const KWVector4<T>& e)
{
    const KWVector3<T> n(e.x, e.y, e.z);
    const T len2 = n.length2();
    if (!(len2 >= static_cast<T>(kPlaneNormalTolerance2)))
        return false;
    normal = n;
    point = n * (-e.w / len2);
    return true;
}

template <class T>
bool KWPlane<T>::intersect(const KWPlane& p2, const KWPlane& p3, KWVector3<T>& out) const
{
    // The line of this plane and p2 runs along n1 × n2; it meets p3 unless
    // n3 is perpendicular to it. With h = n · point for each plane, the
    // common point is (h1 (n2 × n3) + h2 (n3 × n1) + h3 (n1 × n2)) / det.
    const KWVector3<T>& n1 = normal;
    const KWVector3<T>& n2 = p2.normal;
    const KWVector3<T>& n3 = p3.normal;
    const KWVector3<T> d = n1.cross(n2);
    // Compared squared, so that no square root is taken.
    const T l1 = n1.length2(), l2 = n2.length2(), l3 = n3.length2();
    const T eps2 = static_cast<T>(kPlaneParallelSine * kPlaneParallelSine);
    if (!(d.length2() > eps2 * l1 * l2))
        return false;
    const T det = n3.dot(d);
    if (!(det * det > eps2 * l1 * l2 * l3))
        return false;
    const T h1 = n1.dot(point), h2 = n2.dot(p2.point), h3 = n3.dot(p3.point);
    out = (n2.cross(n3) * h1 + n3.cross(n1) * h2 + d * h3) / det;
    return true;
}

template class KWPlane<double>;
template class KWPlane<float>;

template <class T>
int KWPlaneType(const KWVector4<T>& e)
{
    const T len2 = e.x * e.x + e.y * e.y + e.z * e.z;
    if (len2 >= static_cast<T>(kPlaneNormalTolerance2))
        return kKWPlaneProper;
    if (e.w >= 0 && len2 == len2)
        return kKWPlaneKeepsAll;
    return kKWPlaneKeepsNone;
}

template <class T>
int KWComparePlanes(const KWVector4<T>& e, const KWVector4<T>& o)
{
    const int newType = KWPlaneType(e);
    const int oldType = KWPlaneType(o);
    if (newType == kKWPlaneKeepsNone)
        return kKWPlaneNewKeepsNone;
    if (newType == kKWPlaneKeepsAll || oldType == kKWPlaneKeepsNone)
        return kKWPlaneNewKeepsAllOrOldNone;
    if (oldType == kKWPlaneKeepsAll)
        return kKWPlaneOldKeepsAll;

    // Both proper: compare the unit normals and the offsets along them.
    const T tol = static_cast<T>(1.0000000116860974e-7);
    KWVector3<T> ne(e.x, e.y, e.z), no(o.x, o.y, o.z);
    const T le = ne.length(), lo = no.length();
    ne = ne * (1 / le);
    no = no * (1 / lo);
    const T de = e.w / le, dd = o.w / lo;
    const T c = ne.dot(no);
    if (c >= 1 - tol) {
        // Same direction: the half-space with the smaller offset is the smaller one.
        if (std::fabs(de - dd) <= tol)
            return kKWPlanesEqual;
        return de < dd ? kKWPlaneNewInsideOld : kKWPlaneOldInsideNew;
    }
    if (c <= -1 + tol) {
        // Opposite directions: −de ≤ n·x ≤ dd is empty when de + dd < 0.
        return de + dd < -tol ? kKWPlanesDisjoint : kKWPlanesSlab;
    }
    return kKWPlanesCrossing;
}

template <class T>
bool transformPlane(const KWMatrix44Tmpl<T>& m, const KWPlane<T>& in, KWPlane<T>& out)
{
    KWMatrix44Tmpl<T> inv;
    if (!inv.invert(m, 0))
        return false;
    return out.setImplicit(inv.transform_row(in.getEquation()));
}

template <class T>
KWVector4<T> zIntersection(const KWVector4<T>& a, const KWVector4<T>& b)
{
    // z_a(x, y) = −(a.x x + a.y y + a.w)/a.z, likewise for b; multiplying
    // z_a = z_b by a.z·b.z leaves a linear equation in x and y.
    const T ca = a.z, cb = b.z;
    return KWVector4<T>(cb * a.x - ca * b.x, cb * a.y - ca * b.y, 0, cb * a.w - ca * b.w);
}

template <class T>
bool KWClipPointToPlane(const KWPlane<T>& plane, const KWVector3<T>& p)
{
    return plane.evaluate(p) >= 0;
}

namespace {

// Writes the part of the edge a→b on the kept side of the plane (whose
// values at a and b are da and db) into s0, s1; returns whether any of it is
// kept. An edge wholly outside keeps its end points.
template <class V, class T>
bool clipEdgeToPlane(const V& a, const V& b, T da, T db, V& s0, V& s1)
{
    s0 = a;
    s1 = b;
    const bool ina = da >= 0, inb = db >= 0;
    if (ina && inb)
        return true;
    if (!ina && !inb)
        return false;
    const T t = da / (da - db);
    const V cut = a + (b - a) * t;
    if (ina)
        s1 = cut;
    else
        s0 = cut;
    return true;
}

template <class V, class T, class Lift>
void clipLinesToPlane(const KWPlane<T>& plane, const V* points, int count, std::vector<V>& segments,
                      std::vector<bool>& visible, Lift lift)
{
    segments.assign(2 * static_cast<size_t>(count > 0 ? count : 0), V());
    visible.assign(static_cast<size_t>(count > 0 ? count : 0), false);
    for (int i = 0; i < count; ++i) {
        const V& a = points[i];
        const V& b = points[(i + 1) % count];
        visible[i] = clipEdgeToPlane(a, b, plane.evaluate(lift(a)), plane.evaluate(lift(b)), segments[2 * i],
                                     segments[2 * i + 1]);
    }
}

} // namespace

template <class T>
void KWClipLinesToPlane2D(const KWPlane<T>& plane, const KWVector2<T>* points, int count,
                          std::vector<KWVector2<T>>& segments, std::vector<bool>& visible)
{
    clipLinesToPlane(plane, points, count, segments, visible,
                     [](const KWVector2<T>& p) { return KWVector3<T>(p.x, p.y, 0); });
}

template <class T>
void KWClipLinesToPlane3D(const KWPlane<T>& plane, const KWVector3<T>* points, int count,
                          std::vector<KWVector3<T>>& segments, std::vector<bool>& visible)
{
    clipLinesToPlane(plane, points, count, segments, visible, [](const KWVector3<T>& p) { return p; });
}

namespace KWMath {

template <class T>
bool equal(const KWPlane<T>& a, const KWPlane<T>& b, T tol)
{
    const T la = a.normal.length(), lb = b.normal.length();
    const bool za = !(la * la >= static_cast<T>(kPlaneNormalTolerance2));
    const bool zb = !(lb * lb >= static_cast<T>(kPlaneNormalTolerance2));
    if (za || zb) {
        if (!(za && zb))
            return false;
        const KWVector3<T> d = a.point - b.point;
        return std::abs(d.x) <= tol && std::abs(d.y) <= tol && std::abs(d.z) <= tol;
    }
    const KWVector3<T> na = a.normal / la, nb = b.normal / lb;
    const T da = na.dot(a.point), db = nb.dot(b.point);
    auto close = [tol](const KWVector3<T>& u, const KWVector3<T>& v, T du, T dv) {
        return std::abs(u.x - v.x) <= tol && std::abs(u.y - v.y) <= tol && std::abs(u.z - v.z) <= tol &&
               std::abs(du - dv) <= tol;
    };
    return close(na, nb, da, db) || close(na, -nb, da, -db);
}

} // namespace KWMath

#define KW_PLANE_FUNCTIONS(T)                                                                                     \
    template KW_EXPORT int KWPlaneType<T>(const KWVector4<T>&);                                                  \
    template KW_EXPORT int KWComparePlanes<T>(const KWVector4<T>&, const KWVector4<T>&);                         \
    template KW_EXPORT bool transformPlane<T>(const KWMatrix44Tmpl<T>&, const KWPlane<T>&, KWPlane<T>&);         \
    template KW_EXPORT KWVector4<T> zIntersection<T>(const KWVector4<T>&, const KWVector4<T>&);                  \
    template KW_EXPORT bool KWClipPointToPlane<T>(const KWPlane<T>&, const KWVector3<T>&);                       \
    template KW_EXPORT void KWClipLinesToPlane2D<T>(const KWPlane<T>&, const KWVector2<T>*, int,                 \
                                                    std::vector<KWVector2<T>>&, std::vector<bool>&);             \
    template KW_EXPORT void KWClipLinesToPlane3D<T>(const KWPlane<T>&, const KWVector3<T>*, int,                 \
                                                    std::vector<KWVector3<T>>&, std::vector<bool>&);             \
    template KW_EXPORT bool KWMath::equal<T>(const KWPlane<T>&, const KWPlane<T>&, T);

KW_PLANE_FUNCTIONS(double)
KW_PLANE_FUNCTIONS(float)
