#pragma once

#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/KernwellExport.h>
#include <kernwell/KernwellFwd.h>

#include <vector>

/// A plane of T held as a point on it and a normal (not necessarily of unit
/// length). Its equation is (normal, −normal · point): a point x lies on the
/// positive side when normal · (x − point) > 0. A new plane is all zeros.
/// A plain value; the members are instantiated for double and float.
template <class T>
class KWPlane {
public:
    KWVector3<T> point;
    KWVector3<T> normal;

    constexpr KWPlane() = default;
    constexpr KWPlane(const KWVector3<T>& point_, const KWVector3<T>& normal_) : point(point_), normal(normal_) {}

    /// Sets the plane from the equation a·x + b·y + c·z + d = 0: the normal
    /// becomes (a, b, c) unchanged and the point −d·(a, b, c)/|(a, b, c)|².
    /// Returns false, leaving the plane unchanged, when |(a, b, c)|² is below
    /// 1e-24 (or not a number).
    bool setImplicit(const KWVector4<T>& equation);

    /// The equation (normal, −normal · point).
    KWVector4<T> getEquation() const
    {
        return KWVector4<T>(normal.x, normal.y, normal.z, -normal.dot(point));
    }

    /// normal · (x − point): the signed distance of x scaled by |normal|.
    T evaluate(const KWVector3<T>& x) const { return normal.dot(x - point); }

    /// The point common to this plane, p2 and p3: this plane meets p2 in a
    /// line and that line meets p3. Returns false, leaving out unwritten,
    /// when this plane and p2 are parallel or the line is parallel to p3
    /// (angles whose sine is below 1e-12 count as parallel).
    bool intersect(const KWPlane& p2, const KWPlane& p3, KWVector3<T>& out) const;

    /// Equal when the normals are exactly equal and normal · point is exactly
    /// equal for both.
    bool operator==(const KWPlane& p) const { return normal == p.normal && normal.dot(point) == p.normal.dot(p.point); }
    bool operator!=(const KWPlane& p) const { return !(*this == p); }
};

extern template class KW_EXPORT KWPlane<double>;
extern template class KW_EXPORT KWPlane<float>;

/// What a plane equation (a, b, c, d), read as the half-space
/// a·x + b·y + c·z + d ≥ 0, keeps.
enum KWPlaneKind : int {
    kKWPlaneKeepsAll = 0,  ///< no normal and d ≥ 0: nothing is clipped
    kKWPlaneKeepsNone = 1, ///< no normal and d < 0 (or not a number): everything is clipped
    kKWPlaneProper = 2,    ///< a real plane
};

/// Classifies a plane equation: 0 when (a, b, c) has a squared length below
/// 1e-24 and d ≥ 0, 1 when it has and d < 0 or the equation is not a number,
/// 2 for a proper plane.
template <class T>
KW_EXPORT int KWPlaneType(const KWVector4<T>& equation);

/// How a new half-space relates to an existing one, both given as plane
/// equations read as a·x + b·y + c·z + d ≥ 0 (the codes of KWComparePlanes).
/// Normals are compared after normalisation; planes within 1e-7 count as
/// parallel or equal.
enum KWPlaneRelation : int {
    kKWPlanesEqual = 0,           ///< the same half-space
    kKWPlanesDisjoint = 1,        ///< opposite normals, no common point
    kKWPlaneNewInsideOld = 2,     ///< same normal, the new one lies strictly inside the old one
    kKWPlaneOldInsideNew = 3,     ///< same normal, the old one lies strictly inside the new one
    kKWPlaneOldKeepsAll = 4,      ///< the old equation keeps the whole space: the new one lies inside it
    kKWPlaneNewKeepsAllOrOldNone = 5, ///< the new equation keeps the whole space or the old one keeps nothing: the old one lies inside the new one
    kKWPlanesSlab = 6,            ///< opposite normals that overlap (a slab, or the common plane): neither holds the other
    kKWPlaneNewKeepsNone = 7,     ///< the new equation keeps nothing: no common point
    kKWPlanesCrossing = 8,        ///< normals not parallel: neither holds the other
};

/// Compares the half-space newPlane with oldPlane: a KWPlaneRelation code
/// from 0 to 8. Read by the clip sets as: 1 and 7, no common point; 2 and 4,
/// the new half-space lies within the old one; 6 and 8, neither lies within
/// the other; 0, 3 and 5, the old half-space lies within the new one (or they
/// are equal). The tests run in the order 7 (new keeps nothing), 5 (new
/// keeps all, or old keeps nothing), 4 (old keeps all), then the proper
/// planes. An equation with a NaN component keeps nothing.
template <class T>
KW_EXPORT int KWComparePlanes(const KWVector4<T>& newPlane, const KWVector4<T>& oldPlane);

/// The plane of `in` mapped by the point transform m: its equation taken as a
/// row vector times m⁻¹ (inverted with tolerance 0), set with setImplicit.
/// Returns false, leaving out unchanged, when m has no inverse or the image
/// has no normal (m sends the plane to infinity). in and out may be the same
/// plane.
template <class T>
KW_EXPORT bool transformPlane(const KWMatrix44Tmpl<T>& m, const KWPlane<T>& in, KWPlane<T>& out);

/// The line of equal depth of the planes a and b (equations (a, b, c, d)) as
/// seen along z: the points (x, y) at which both planes have the same z. It
/// is returned as the equation of the vertical plane through that line,
/// (cb·a.x − ca·b.x, cb·a.y − ca·b.y, 0, cb·a.w − ca·b.w) with ca = a.z and
/// cb = b.z; all zero when the planes are parallel along z.
template <class T>
KW_EXPORT KWVector4<T> zIntersection(const KWVector4<T>& a, const KWVector4<T>& b);

/// Whether the point lies on the kept side of the plane, normal · (p − point)
/// ≥ 0.
template <class T>
KW_EXPORT bool KWClipPointToPlane(const KWPlane<T>& plane, const KWVector3<T>& p);

/// Cuts the edges of the closed outline points[0..count) (lying in z = 0) at
/// the plane. Edge i runs from point i to point i + 1 (the last back to the
/// first). segments receives 2·count points and visible count entries: an
/// edge wholly on the kept side (normal · (p − point) ≥ 0) is kept whole and
/// visible, one wholly on the other side keeps its end points and is not
/// visible, one that crosses the plane is shortened to its kept part and is
/// visible.
template <class T>
KW_EXPORT void KWClipLinesToPlane2D(const KWPlane<T>& plane, const KWVector2<T>* points, int count,
                                    std::vector<KWVector2<T>>& segments, std::vector<bool>& visible);

/// As KWClipLinesToPlane2D for a closed outline of 3D points.
template <class T>
KW_EXPORT void KWClipLinesToPlane3D(const KWPlane<T>& plane, const KWVector3<T>* points, int count,
                                    std::vector<KWVector3<T>>& segments, std::vector<bool>& visible);

namespace KWMath {
/// Whether a and b are the same plane within tol: their normals, each of unit
/// length, and their distances from the origin along them differ by at most
/// tol per component, with either orientation (a plane and its flipped copy
/// are the same plane). Two planes without normal are equal when their
/// points are within tol; a plane without normal equals no proper plane.
template <class T>
KW_EXPORT bool equal(const KWPlane<T>& a, const KWPlane<T>& b, T tol);
} // namespace KWMath
