#pragma once

#include <Vantrix/VxPolygon.h>

#include <kernwell/KWRect.h>

#include <cstdint>

template <class T> class KWMatrix44Tmpl;

/// A VxPolygon whose edges carry a kind, so that the renderer knows which
/// edges are drawn soft (anti-aliased) and which hard: crops, layer outlines
/// and domains of definition.
///
/// Copying an image polygon copies only its vertices (with kinds) and its
/// plane: a copy has plane identifier −1 and all cleared, and assignment
/// leaves the target's identifier, all flag and boundaries as they were.
class VxClipSet;

class VX_EXPORT VxImagePolygon : public VxPolygon {
public:
    /// Edge kinds: 0 soft (widened by the domain of definition and by the
    /// overlap tolerance), 1 hard. Other values are carried unchanged and
    /// count as hard.
    enum EdgeType : int32_t { kSoftEdge = 0, kHardEdge = 1 };

    /// Access to the edge kinds of a vertex vector.
    class VX_EXPORT EdgeFacet {
    public:
        explicit EdgeFacet(Vertices* v) : _v(v) {}
        EdgeFacet(const EdgeFacet&) = delete;
        EdgeFacet& operator=(const EdgeFacet&) = delete;

        int size() const { return static_cast<int>(_v->size()); }
        int32_t& operator[](int i) { return (*_v)[static_cast<std::size_t>(i)].kind; }
        int32_t operator[](int i) const { return (*_v)[static_cast<std::size_t>(i)].kind; }
        void resize(int n) { _v->resize(static_cast<std::size_t>(n)); }

    private:
        Vertices* _v;
    };

    VxImagePolygon() : _edges(&vertices()) {}
    VxImagePolygon(const VxImagePolygon& other);
    VxImagePolygon& operator=(const VxImagePolygon& other);
    ~VxImagePolygon() override = default;

    EdgeFacet& edges() { return _edges; }
    const EdgeFacet& edges() const { return _edges; }

    /// set of VxPolygon, then every edge gets kind.
    void set(const KWRect<double>& r, EdgeType kind);
    /// Assignment as VxPolygon (identifier, plane, vertices, all flag and
    /// boundaries), then every edge gets kind.
    void set(const VxPolygon& other, EdgeType kind);

    /// Keeps the part on the positive side; the edge along the cut gets kind.
    bool clip(const KWPlane<double>& plane, int kind);
    bool clip(const KWVector4<double>& equation, int kind);
    /// Cuts by (1, 0, 0, −x), (−1, 0, 0, x + w), (0, 1, 0, −y),
    /// (0, −1, 0, y + h) in that order; true when any cut changed it.
    bool clip(const KWRect<double>& r, int kind);
    /// Cuts by every plane of the set in order, each with the kind the set
    /// stores beside it; a set without planes changes nothing and returns
    /// false. True when any cut changed the polygon.
    bool clip(const VxClipSet& set);
    /// Keeps the part inside other: each edge i−1 → i of other gives the
    /// plane of the edge perpendicular to other's cached plane, facing
    /// other's next vertex, carried by m as a row vector; the cut gets the
    /// kind of that edge. True when any cut changed this polygon.
    bool clip(const VxImagePolygon& other, const KWMatrix44Tmpl<double>& m);
    /// Keeps the part inside other, whose cached plane must be current.
    VxImagePolygon& operator&=(const VxImagePolygon& other);

    /// Edges of kind move outward by width, the others stay; then every edge
    /// gets kind 1.
    void dilateType(EdgeType kind, double width);
    /// The integer pixel rectangle that covers the polygon, widened first by
    /// dilateType(0, width) when width > 0. Coordinates are clamped to
    /// −1073741823 … 1073741822; no vertices or NaN bounds give
    /// (0, 0, −1, −1).
    KWRect<int> getDOD(double width) const;

private:
    EdgeFacet _edges;
};
