#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxChannelT.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxPolygon.h>

#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <cstdint>

template <class T> class KWMatrix44Tmpl;
template <class T> class KWRay3;
template <class T> struct KWMatrix44Parameters;
template <class T> class KWQuat;

// Free functions over 2-D outlines, polygon facets and 4x4 matrices. All are
// stateless and reentrant.

using VxOutline2D = VxChannelT<KWVector2<double>>;

/// Where a polygon lies relative to a plane.
enum VxPolyOrder : int32_t {
    kVxPositiveSide = -1, ///< every vertex on the positive side (none negative)
    kVxNegativeSide = 1,  ///< every vertex on the negative side (none positive)
    kVxCoplanar = 2,      ///< every vertex on the plane
    kVxSpanning = 3,      ///< vertices on both sides
};

// --- Facet helpers -----------------------------------------------------------

/// The axis to drop when projecting a polygon with this normal to 2-D: the
/// component of largest magnitude (x over y on a tie; z only when strictly
/// larger than the x/y winner).
VX_EXPORT int vxDominantAxis(const KWVector3<double>& normal);
/// Drops one coordinate of every vertex: axis 0 gives (y, z), 1 (x, z), 2 (x, y).
VX_EXPORT void elim(const VxPolygon::PosFacet& facet, VxOutline2D& out, int axis);
/// The x/y bounds of the vertices (empty for none).
VX_EXPORT void bounds(const VxPolygon::PosFacet& facet, KWRect<double>& out);
/// dst gets as many vertices as src, each position m applied to the src
/// position as a point; dst keeps the kinds of the vertices it already had.
VX_EXPORT void transform(const KWMatrix44Tmpl<double>& m, const VxPolygon::PosFacet& src, VxPolygon::PosFacet& dst);
/// The homogeneous images m·(x, y, z, 1).
VX_EXPORT void transform(const KWMatrix44Tmpl<double>& m, const VxPolygon::PosFacet& src,
                         VxChannelT<KWVector4<double>>& out);
/// Componentwise minimum and maximum; false for an empty channel.
VX_EXPORT bool minmax(const VxChannelT<KWVector4<double>>& points, KWVector4<double>& min, KWVector4<double>& max);
/// One vertex per element at (X/W, Y/W, Z/W); existing vertices keep their kinds.
VX_EXPORT void perspectiveDivide(const VxChannelT<KWVector4<double>>& points, VxPolygon::PosFacet& facet);
/// Resizes the vertices to the channel's length and sets every edge kind.
VX_EXPORT void copy(const VxChannelT<int>& kinds, VxImagePolygon::EdgeFacet& edges);
/// Transforms the polygon homogeneously; true when the smallest and largest
/// W are non-zero with the same sign. Divides by W regardless, then
/// recomputes the plane.
VX_EXPORT bool transform(const KWMatrix44Tmpl<double>& m, VxPolygon& polygon);

// --- Orientation and convexity of 2-D outlines -------------------------------

/// Half the sum over the edges of (x1 − x0)(y1 + y0); positive for a
/// clockwise outline with y up.
VX_EXPORT double signed_area(const VxOutline2D& outline);
VX_EXPORT bool is_clockwise(const VxOutline2D& outline);
/// Reverses the outline when its signed area is negative.
VX_EXPORT void make_clockwise(VxOutline2D& outline);
VX_EXPORT void reverse(VxOutline2D& outline);
/// Convex when every turn has one sign and the turns add up to one whole
/// turn; an empty outline is not convex.
/// @throws KWAssertionException "fabs(omega - wind*M_2PI) < 0.01" when the
///         turning angles are not a whole number of turns.
VX_EXPORT bool vxIsConvex(const VxOutline2D& outline);

// --- Intersection and overlap ------------------------------------------------

/// result ← the convex outline clipper ∩ subject (Sutherland–Hodgman).
/// False for fewer than two points in either outline or an empty result.
/// @throws KWException "zero winding number" for a clipper without winding.
VX_EXPORT bool vxPolygonIntersect(const VxOutline2D& clipper, const VxOutline2D& subject, VxOutline2D& result);
/// Whether the two convex outlines overlap; an outline without winding
/// (a zero-area sliver) overlaps nothing.
VX_EXPORT bool vxDoPolygonsOverlap(const VxOutline2D& a, const VxOutline2D& b);
/// As above on the x/y projections of two polygons.
VX_EXPORT bool vxDoPolygonsOverlap(const VxPolygon* a, const VxPolygon* b);
/// Whether two image polygons overlap, their soft edges widened by tol.
VX_EXPORT bool vxImagePolygonsOverlap(const VxImagePolygon& p, const VxImagePolygon& q, double tol);
/// Diagnostic: intersects two fixed outlines and prints the result.
VX_EXPORT void testPolygonIntersect();

// --- Splitting and clipping a facet by a plane ----------------------------------

/// Splits the facet by the plane equation into index lists of its negative
/// and positive parts (entries ≥ 0 are vertex indices, −1 and −2 stand for
/// split points 1 and 2). Returns whether both parts have three entries or
/// more; order receives where the facet lies. Without force only a spanning
/// facet is split.
VX_EXPORT bool vxPolygonPlaneSplit(const VxPolygon::PosFacet& facet, const KWVector4<double>& plane,
                                   KWVector3<double>& split1, KWVector3<double>& split2, VxChannelT<int>& negative,
                                   VxChannelT<int>& positive, bool force, VxPolyOrder& order, double tolerance);
/// Keeps the part of an image polygon on the positive side of the plane; the
/// new edge along the plane gets kind. Returns whether it changed.
VX_EXPORT bool vxPolygonPlaneClip(VxPolygon::PosFacet& facet, VxImagePolygon::EdgeFacet& edges,
                                  const KWVector4<double>& plane, int kind);
/// Removes one of every two cyclically consecutive entries whose points lie
/// within tolerance of each other.
VX_EXPORT void removeDuplicatePoints(VxChannelT<int>& list, const VxPolygon::PosFacet& facet,
                                     const KWVector3<double>& split1, const KWVector3<double>& split2,
                                     double tolerance);

// --- Measuring -------------------------------------------------------------------

/// The smallest-width box of the x/y projection whose sides follow an edge.
VX_EXPORT void vxPolygonDimensions(const VxPolygon& polygon, KWVector2<double>& centre, KWVector2<double>& axis,
                                   double& length, double& width);
/// The number of edges of the facet that the ray's line meets, with the ray
/// parameters of the first (t0) and last (t1) of them; a single edge
/// replaces the ray (t0 = 0, t1 = 1).
VX_EXPORT int vxClipLineToPolygon(KWRay3<double>& ray, const VxPolygon::PosFacet& facet, double& t0, double& t1);
/// (n, −n · point) with n the normal normalised (unless shorter than the
/// single-precision 1e-7).
VX_EXPORT KWVector4<double> VxPlaneEquation(const KWVector3<double>& normal, const KWVector3<double>& point);
/// The plane onto which the matrix maps space (for a flattening matrix);
/// false when the images of the axes span no plane.
VX_EXPORT bool vxFindMatrixPlane(const KWMatrix44Tmpl<double>& m, KWVector4<double>& plane);

// --- Matrices ----------------------------------------------------------------------

/// Per-axis scale that makes one object unit one pixel at the point under
/// the projection P.
VX_EXPORT KWVector3<double> vxCalcUnitScaleForProjection(const KWVector3<double>& point,
                                                         const KWMatrix44Tmpl<double>& object,
                                                         const KWMatrix44Tmpl<double>& projection);
/// Clips the polygon by the four sides of the rectangle carried back through
/// m (as row vectors), new edges of kind 0; true when any clip changed it.
VX_EXPORT bool vxTransformAndClip(const KWRect<double>& r, const KWMatrix44Tmpl<double>& m, VxImagePolygon& p);
VX_EXPORT bool vxTransformAndClip(const KWRect<double>& r, const KWMatrix44Tmpl<double>& m, VxPolygon& p);
/// result ← the bounds of the rectangle result clipped that way; false
/// exactly when the new result equals r.
VX_EXPORT bool vxTransformAndClip(const KWRect<double>& r, const KWMatrix44Tmpl<double>& m, KWRect<double>& result);
/// out ← m⁻¹ · (projection along dir onto the plane carried by m). False when
/// m has no inverse (out untouched) or dir runs parallel to the plane.
VX_EXPORT bool planarInverse(KWMatrix44Tmpl<double>& out, const KWVector4<double>& plane,
                             const KWMatrix44Tmpl<double>& m, const KWVector3<double>& dir, double* det = nullptr);
/// planarInverse of m with its third row and column made the identity's,
/// the plane z = 0 and the direction (0, 0, 1).
VX_EXPORT bool inverse2D(KWMatrix44Tmpl<double>& out, const KWMatrix44Tmpl<double>& m, double* det = nullptr);

/// Decomposes m (KWMatrix44Tmpl::getTransformation, the Euler angles in
/// params.rotationOrder) after repairing it in place so that degenerate
/// matrices decompose too: each of the first three rows of the upper-left
/// 3x3 that lies (within 1e-7) in the plane of the other two gets the unit
/// normal of that plane added, provided the other two span one; a matrix whose
/// determinant is then still within 1e-7 of 0 becomes the identity. Returns
/// the decomposition's answer; never throws for a valid rotation order.
VX_EXPORT bool vxSafeGetTransformation(KWMatrix44Tmpl<double>& m, KWMatrix44Parameters<double>& params);
/// As above, with the rotation also returned as a quaternion.
VX_EXPORT bool vxSafeGetTransformation(KWMatrix44Tmpl<double>& m, KWMatrix44Parameters<double>& params,
                                       KWQuat<double>& q);
