#pragma once

#include <kernwell/KWDynamicArray.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KernwellExport.h>

#include <cstdint>
#include <vector>

/// Constrained Delaunay triangulation of points in the plane.
///
/// The input is a list of points and a list of segments (pairs of indices into
/// the points) that must appear as edges of the result. Points of equal
/// coordinates are merged (callers hand every segment its own copies of its
/// ends); a segment that crosses another is split at the crossing; a segment
/// that passes through a point is split there. The orientation and in-circle
/// predicates are exact for float input, so the result does not depend on
/// rounding, and the triangles come out in an order that depends only on the
/// input, so that a triangulation repeats from run to run.
///
/// The triangulation covers the convex hull of the points. Each hull edge
/// also forms a ghost triangle with the virtual point at infinity; those are
/// returned too, marked by `isGhost`, with the infinite vertex given as the
/// third point (its coordinates are meaningless). Fewer than three points, or
/// points that all lie on one line, give no triangles and no failure.
class KW_EXPORT KWDelaunay {
public:
    using Point = KWVector2<float>;

    /// A constraint: indices into the points handed to `cdt`.
    struct Segment {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        Segment() = default;
        Segment(std::uint32_t a_, std::uint32_t b_) : a(a_), b(b_) {}
        bool operator==(const Segment& o) const { return a == o.a && b == o.b; }
    };

    /// One triangle of the result, counter-clockwise (positive area in a
    /// y-up frame). A crossing of two constraints adds a point of its own,
    /// which appears in the triangles by its coordinates. A ghost holds its
    /// hull edge in p[0] and p[1], running clockwise around the hull (the
    /// outside on its left), so that p[0], p[1] and the point at infinity
    /// turn counter-clockwise too; p[2] is (0, 0).
    struct Triangle {
        Point p[3];
        bool ghost = false;
        bool isGhost() const { return ghost; }
    };

    KWDelaunay();
    ~KWDelaunay();
    KWDelaunay(const KWDelaunay&) = delete;
    KWDelaunay& operator=(const KWDelaunay&) = delete;

    /// Triangulates the points with the segments as constraints. Segments
    /// whose indices lie outside the points, or whose two ends coincide, are
    /// ignored. The result stays valid until the next call.
    const std::vector<Triangle>& cdt(const KWDynamicArray<Point>& points,
                                     const KWDynamicArray<Segment>& segments);
    /// The same over plain vectors.
    const std::vector<Triangle>& cdt(const std::vector<Point>& points, const std::vector<Segment>& segments);

    /// The result of the last `cdt`.
    const std::vector<Triangle>& triangles() const { return mTriangles; }

private:
    struct Impl;
    Impl* mImpl;
    std::vector<Triangle> mTriangles;
};
