#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxChannelT.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <vector>

class VxImagePolygon;
class VxClipSet;
template <class T> class KWMatrix44Tmpl;
template <class T> class KWPlane;

/// A convex region of the image plane with an edge kind per edge, held in
/// two interchangeable forms: its vertices (in boundary order) and its sides
/// (half-planes a·x + b·y + c ≥ 0, side i for the edge from vertex i to
/// vertex i + 1). Either form is derived from the other on demand; a form
/// that is not valid is empty. A region may also be empty or unbounded.
/// A plain value.
class VX_EXPORT VxRegion {
public:
    using Point = KWVector2<double>;
    using Side = KWVector3<double>;

    /// The empty region.
    VxRegion();
    /// A copy; the integer is not used.
    VxRegion(const VxRegion& other, int unused = 0);
    VxRegion& operator=(const VxRegion& other);

    VxRegion(const KWArray<Point>& points, int kind);
    VxRegion(const VxChannelT<Point>& points, int kind);
    VxRegion(const KWRect<int>& r, int kind);
    VxRegion(const KWRect<float>& r, int kind);
    VxRegion(const KWRect<double>& r, int kind);
    void set(const KWArray<Point>& points, int kind);
    void set(const VxChannelT<Point>& points, int kind);
    void set(const KWRect<int>& r, int kind);
    void set(const KWRect<float>& r, int kind);
    void set(const KWRect<double>& r, int kind);
    VxRegion& operator=(const KWRect<double>& r);
    VxRegion& operator=(const VxChannelT<Point>& points);

    // --- Queries -----------------------------------------------------------------
    bool isEmpty() const { return _empty; }
    bool isBounded() const { return !_unbounded; }
    bool haveRect() const { return !_unbounded; }
    bool haveVertices() const { return !_unbounded; }
    bool haveSides() const { return true; }
    bool isFinite() const { return !_unbounded && !_empty; }
    bool isInfinite() const { return _unbounded; }
    bool isAll() const { return _unbounded && _sidesValid && _sides.empty(); }
    bool hasDifferentEdges() const { return _edgesValid; }

    /// The number of vertices (building them if needed), 0 when they cannot be built.
    int numVertices() const;
    /// The number of sides (building them if needed), 0 when they cannot be built.
    int numSides() const;
    /// @throws KWException "vertices not available"
    const std::vector<Point>& vertices() const;
    /// @throws KWException "sides not available"
    const std::vector<Side>& sides() const;
    /// The x/y bounds of the vertices; (0, 0, −1, −1) when empty.
    /// @throws KWException "VxRegion::rect(): unbounded region"
    KWRect<double> rect() const;
    /// The kind of every edge (the region becomes uniform when its listed
    /// kinds are all equal).
    /// @throws KWException "region edge isn't uniform"
    int edge();
    /// The kinds, one per edge (listed from the uniform kind when needed).
    const std::vector<int>& edges();
    /// Whether every vertex of other lies on every side of this region.
    bool contains(const VxRegion& other) const;
    void checkState() const {}

    // --- Editing -------------------------------------------------------------------
    /// Keeps the part with a·x + b·y + c ≥ 0; the new edge gets kind.
    /// @throws KWUnsupportedOperationException "not implemented yet" when the
    ///         vertices cannot be built (an unbounded region).
    void clipThis(const Side& side, int kind);
    /// Clips by (1, 0, −x), (0, −1, y + h), (−1, 0, x + w), (0, 1, −y).
    void clipThis(const KWRect<int>& r, int kind);
    void clipThis(const KWRect<float>& r, int kind);
    void clipThis(const KWRect<double>& r, int kind);
    /// Clips, in order, by the trace in z = 0, (a, b, d), of every plane
    /// (a, b, c, d) of the set, all with kind (the set's kinds are not used).
    void clipThis(const VxClipSet& set, int kind);
    VxRegion clip(const Side& side, int kind) const;
    VxRegion clip(const KWRect<int>& r, int kind) const;
    VxRegion clip(const KWRect<float>& r, int kind) const;
    VxRegion clip(const KWRect<double>& r, int kind) const;
    VxRegion clip(const VxClipSet& set, int kind) const;
    VxRegion& operator&=(const VxRegion& other);
    VxRegion operator&(const VxRegion& other) const;

    /// Maps the region through a matrix that carries the plane z = 0, also
    /// one that puts part of it behind the camera.
    void transformThis(const KWMatrix44Tmpl<double>& m);
    /// transformThis with the planar inverse of m (planarInverseZ, tolerance 0).
    void transformInvThis(const KWMatrix44Tmpl<double>& m);
    /// Moves every side outward by distance.
    void dilate(double distance);
    /// Moves the sides of kind outward by distance.
    void dilate(int kind, double distance);

    void setEmpty();
    void setAll();

    /// The region as an image polygon at z = 0 with its edge kinds.
    /// @throws KWException "vertices not available" or "edges not available".
    void convertToPolygon(VxImagePolygon& polygon) const;
    /// As above, lying in the plane: its cached plane becomes plane and every
    /// vertex's z is taken from it.
    void convertToPolygon(VxImagePolygon& polygon, const KWPlane<double>& plane) const;

    // --- Cache builders (fill invalid forms only) -----------------------------------
    void makeVertices() const;
    void makeSides() const;
    void makeEdges() const;
    void makeAllEdges() const;
    void resetVertices() const;
    void resetSides() const;
    void resetEdges() const;

private:
    void setPoints(const Point* points, int count, int kind);
    void setRectangle(const KWRect<double>& r, int kind);

    mutable std::vector<Point> _vertices;
    mutable bool _verticesValid = true;
    mutable std::vector<Side> _sides;
    mutable bool _sidesValid = false;
    int _kind = 0;
    bool _kindUniform = true;
    mutable std::vector<int> _edges;
    mutable bool _edgesValid = false;
    bool _empty = true;
    bool _unbounded = false;
};

/// The affine matrix that best stands for the perspective matrix m over the
/// points (given in m's input space): the first-order expansion of m at the
/// point where m distorts least.
/// @throws KWIllegalArgumentException "no points specified" for no points.
VX_EXPORT void vxPerspectiveToAffinePre(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                                        const VxChannelT<KWVector3<double>>& points);
VX_EXPORT void vxPerspectiveToAffinePre(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                                        const VxChannelT<KWVector2<double>>& points);
/// The corners (x, y + h), (x + w, y + h), (x + w, y), (x, y).
VX_EXPORT void vxPerspectiveToAffinePre(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                                        const KWRect<double>& r);
/// As the Pre forms with the points given in m's output space (mapped back
/// by m's inverse first).
/// @throws KWDivideByZeroException "vxPerspectiveToAffinePost: failed to invert"
VX_EXPORT void vxPerspectiveToAffinePost(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                                         const VxChannelT<KWVector3<double>>& points);
VX_EXPORT void vxPerspectiveToAffinePost(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                                         const VxChannelT<KWVector2<double>>& points);
VX_EXPORT void vxPerspectiveToAffinePost(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                                         const KWRect<double>& r);
