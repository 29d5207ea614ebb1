#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxBoundingRectangle.h>
#include <Vantrix/VxChannelT.h>
#include <Vantrix/VxString.h>

#include <kernwell/KWPlane.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <cstdint>
#include <iosfwd>
#include <vector>

/// The renderer's planar polygon in 3-D: the outline of a layer, a crop, a
/// region of interest or an extent. Treated as convex throughout: clipping
/// keeps one contiguous run of vertices and containment counts one crossing.
///
/// Every vertex record carries, beside its position, the kind of the edge
/// that starts at it (see VxImagePolygon), so that every insertion, removal
/// and reordering of vertices carries the kinds along. The facets are
/// handles onto the polygon's own vertex vector; a copy gets facets onto its
/// own vector.
class VX_EXPORT VxPolygon {
public:
    /// One vertex: its position and the kind of the edge from it to the next
    /// vertex.
    struct PosEdge {
        KWVector3<double> pos;
        int32_t kind = 0;

        PosEdge() = default;
        PosEdge(const KWVector3<double>& p, int32_t k = 0) : pos(p), kind(k) {}
    };
    using Vertices = std::vector<PosEdge>;

    /// Access to the positions of a vertex vector.
    class VX_EXPORT PosFacet {
    public:
        explicit PosFacet(Vertices* v) : _v(v) {}
        PosFacet(const PosFacet&) = delete;
        PosFacet& operator=(const PosFacet&) = delete;

        int size() const { return static_cast<int>(_v->size()); }
        bool empty() const { return _v->empty(); }
        KWVector3<double>& operator[](int i) { return (*_v)[static_cast<std::size_t>(i)].pos; }
        const KWVector3<double>& operator[](int i) const { return (*_v)[static_cast<std::size_t>(i)].pos; }
        /// Grows with zero positions of kind 0, or shrinks from the end.
        void resize(int n) { _v->resize(static_cast<std::size_t>(n)); }
        void append(const KWVector3<double>& p, int32_t kind = 0) { _v->emplace_back(p, kind); }
        void clear() { _v->clear(); }
        Vertices& vertices() { return *_v; }
        const Vertices& vertices() const { return *_v; }

    private:
        Vertices* _v;
    };

    // Making and dropping an empty polygon allocates and frees nothing; both
    // are inline, as agents make and drop crop polygons on every pull.
    VxPolygon() : _pos(&_vertices) {}
    VxPolygon(const VxPolygon& other);
    VxPolygon& operator=(const VxPolygon& other);
    virtual ~VxPolygon() = default;

    /// The plane cache: with all set, returned unchanged; with no vertices the
    /// zero plane; otherwise the first vertex and the sum over i of
    /// (v[i+2] − v[i+1]) × (v[i+1] − v[i]), normalised unless its length is
    /// below the single-precision 1e-7.
    virtual const KWPlane<double>& computePlane();
    /// 0 for a planar polygon (and for fewer than three vertices); otherwise
    /// the sum of |n · (v − c)| / |v − c| over the vertices, c their mean.
    virtual double howPlanar() const;
    /// The equation (normal, −normal · point) of the cached plane.
    virtual KWVector4<double> getPlaneEq() const;
    /// howPlanar below the single-precision 1e-5.
    virtual bool seemsPlanar() const;
    /// Equal non-negative plane identifiers, or seemsCoplanar.
    virtual bool isCoplanar(const VxPolygon& other) const;
    /// The cached planes are equal within 1e-10 (KWMath::equal).
    virtual bool seemsCoplanar(const VxPolygon& other) const;
    /// vxIsConvex of the projection that drops the cached normal's largest axis.
    virtual bool isConvex() const;
    /// The x/y winding sum is ≤ 0 (also for no vertices).
    virtual bool isClockwise() const;
    /// "VxPolygon([x,y,z],[x,y,z],...)".
    virtual VxString repr() const;

    void init() {}

    // --- State ---------------------------------------------------------------
    bool isEmpty() const { return _vertices.empty() && !_all; }
    bool isBounded() const { return !_all; }
    bool isFinite() const { return !_vertices.empty() && !_all; }
    bool isInfinite() const { return _all; }
    bool isAll() const { return _all; }
    void setEmpty();
    void setAll();

    int getPlaneID() const { return _planeID; }
    void setPlaneID(int id) { _planeID = id; }
    const KWPlane<double>& getPlane() const { return _plane; }
    void setPlane(const KWPlane<double>& p) { _plane = p; }

    PosFacet& pos() { return _pos; }
    const PosFacet& pos() const { return _pos; }
    int size() const { return static_cast<int>(_vertices.size()); }
    const Vertices& vertices() const { return _vertices; }
    Vertices& vertices() { return _vertices; }
    void append(const KWVector3<double>& p, int32_t kind = 0) { _vertices.emplace_back(p, kind); }

    void setBoundaryWorldSpace(const VxChannelT<KWVector3<double>>& b) { _boundaryWorld = b; }
    void setBoundaryEyeSpace(const VxChannelT<KWVector3<double>>& b) { _boundaryEye = b; }
    const VxChannelT<KWVector3<double>>& getBoundaryWorldSpace() const { return _boundaryWorld; }
    const VxChannelT<KWVector3<double>>& getBoundaryEyeSpace() const { return _boundaryEye; }
    /// out ← the x/y bounds of the vertices (empty for none), its flags cleared.
    void getBoundary(VxBoundingRectangle<double>& out) const;

    // --- Queries ---------------------------------------------------------------
    /// Whether the x/y projection contains the point (a vertex and a point on
    /// a horizontal edge after its start count as inside).
    bool contains(const KWVector2<double>& p) const;
    /// contains of the four corners (x, y), (x + w, y), (x, y + h), (x + w, y + h).
    bool contains(const KWRect<double>& r) const;

    // --- Editing ---------------------------------------------------------------
    /// Four vertices at z = 0: (x, y), (x, y + h), (x + w, y + h), (x + w, y);
    /// none for a negative width or height. Plane identifier, all flag and
    /// plane cache stay.
    void set(const KWRect<double>& r);
    /// Keeps the part where normal · (x − point) ≥ 0; returns whether the
    /// polygon changed. The plane is clipped as its equation (normal,
    /// −normal · point), so a normal too short to be a plane keeps
    /// everything or nothing by the sign of the offset.
    bool clip(const KWPlane<double>& plane);
    /// Keeps the part where a·x + b·y + c·z + d ≥ 0; an equation that keeps
    /// everything changes nothing, one that keeps nothing removes every vertex.
    bool clip(const KWVector4<double>& equation);
    /// Moves every edge outward by distance (inward when negative).
    void dilate(double distance);
    /// Moves edge i (vertex i to vertex i + 1) outward by distances[i];
    /// missing entries count as 0. Sharp corners moving outward are
    /// bevelled; edges that collapse are removed.
    /// @throws KWException "edges must not be parallel (1)" or "(2)".
    void dilate(const VxChannelT<double>& distances);
    /// Sets the plane cache from the equation and moves every vertex along
    /// dir onto it; removes every vertex when the equation has no normal or
    /// dir runs parallel to the plane.
    void projectToPlane(const KWVector4<double>& equation, const KWVector3<double>& dir);

protected:
    /// The clip of one plane; the edge along the cut gets cutKind, the new
    /// vertex the kind of the edge it lies on (when imageKinds) or 0.
    bool doClip(const KWPlane<double>& plane, int32_t cutKind, bool imageKinds);
    bool doClipEquation(const KWVector4<double>& equation, int32_t cutKind, bool imageKinds);
    /// Copies the vertices and the plane only.
    void copyShape(const VxPolygon& other);

private:
    int32_t _planeID = -1;
    KWPlane<double> _plane;
    Vertices _vertices;
    PosFacet _pos;
    bool _all = false;
    VxChannelT<KWVector3<double>> _boundaryWorld;
    VxChannelT<KWVector3<double>> _boundaryEye;
};

/// Writes nothing; returns the stream.
VX_EXPORT std::ostream& operator<<(std::ostream& os, const VxPolygon::PosFacet& facet);
