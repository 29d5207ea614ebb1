#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Shapes/PTTriangle.h>
#include <Talvex/Shapes/QVQuadraticPath.h>

#include <kernwell/KWDelaunay.h>
#include <kernwell/KWDynamicArray.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

/// Closed outlines of straight and quadratic segments and, once
/// tessellated, the triangles that draw them at any scale.
///
/// The text framework derives its glyph from this class: it adds one path
/// per contour (holes are ordinary paths, the even-odd rule makes them
/// holes), calls `tesselate` once and draws `triangles()` with its curve
/// shader. After `tesselate` the list holds
/// - kind 0 (inside) and 3 (outside, within the bounds frame) triangles,
/// - kind 1 and 2 curve triangles whose `curveMatrix` maps start → (0, 0),
///   control → (1/2, 0), end → (1, 1), `shadingKind` 3,
/// - triangles along the outline with `shadingKind` 1 or 2 (a curve's matrix)
///   or 4 (a straight edge's line matrix), for the fade; all others carry
///   `shadingKind` 0 or 3.
///
/// A shape is built, queried and tessellated by one thread at a time;
/// different shapes may tessellate on different threads at once.
class QV_EXPORT QVVectorShape {
public:
    using Paths = std::vector<QVQuadraticPath*>;
    using Triangles = std::list<PTTriangle*>;
    using LineRecord = QVQuadraticSegment;

    QVVectorShape();
    /// Deletes the paths (with their segments) and the triangles.
    virtual ~QVVectorShape();
    QVVectorShape(const QVVectorShape&) = delete;
    QVVectorShape& operator=(const QVVectorShape&) = delete;

    virtual Paths::iterator begin();
    virtual Paths::iterator end();

    /// Appends a closed path; the shape takes ownership. A path belongs to
    /// one shape only.
    void addPath(QVQuadraticPath* path);
    const Paths& paths() const { return _paths; }

    /// Triangulates the outlines into `triangles()` and sets the tessellated
    /// flag. Does nothing when already tessellated or when the paths hold no
    /// segment.
    /// @throws KWAssertionException "no intersection" when rounding defeats
    ///         the fringe construction; the triangles and the working arrays
    ///         are emptied first, so the shape holds nothing partial and a
    ///         later call starts afresh.
    void tesselate();
    bool isTessellated() const { return _tessellated; }

    /// The tolerance of the containment tests of the interior test and the
    /// triangulation; may be changed before `tesselate`.
    double epsilon = 1e-4;

    const Triangles& triangles() const { return _triangles; }
    double boundsX() const { return _boundsX; }
    double boundsY() const { return _boundsY; }
    /// −1 until `tesselate` has framed the outline.
    double boundsWidth() const { return _boundsWidth; }
    double boundsHeight() const { return _boundsHeight; }

    /// The triangulation input and the records kept beside it; they stay
    /// filled after `tesselate`.
    const KWDynamicArray<KWVector2<float>>& points() const { return *_points; }
    const KWDynamicArray<KWDelaunay::Segment>& segments() const { return *_segments; }
    const KWDynamicArray<PTTriangle>& curveTriangles() const { return *_curveTriangles; }
    /// Every straight outline edge and the three edges of every curve
    /// triangle.
    const KWDynamicArray<LineRecord>& constraintEdges() const { return *_constraintEdges; }
    /// The straight outline edges only.
    const KWDynamicArray<LineRecord>& outlineEdges() const { return *_outlineEdges; }

    /// Whether point lies on a straight segment or coincides with the start
    /// or end of a quadratic one.
    bool isOnOutline(const KWVector2<float>& point) const;
    /// The even-odd rule over the paths, with a vertical ray towards −y.
    bool isInteriorPoint(const KWVector2<float>& point) const;
    /// Whether triangle equals one of the curve triangles.
    bool isCurveTriangle(const PTTriangle& triangle) const;
    /// The first output triangle other than `triangle` with the edge a–b
    /// that is no curve triangle; null when none.
    PTTriangle* findAdjacentTriangle(const PTTriangle* triangle, const KWVector2<float>& a,
                                     const KWVector2<float>& b, int& iA, int& iB, int& iC);
    /// Cuts the neighbour of `triangle` across a–b (no curve triangle) at p
    /// on that edge into (third, a, p), inserted before position, and
    /// (third, p, b), so that no T-junction remains. Nothing happens without
    /// such a neighbour.
    void subdivideAdjacentTriangle(const PTTriangle* triangle, const KWVector2<float>& a, const KWVector2<float>& b,
                                   const KWVector2<float>& p, Triangles::iterator position);
    /// For a triangle with an edge on the bounds frame, the first curve
    /// triangle touching its third vertex; null otherwise.
    const PTTriangle* isBoundaryTriangle(const PTTriangle& triangle) const;

    /// Samples the outline once: 2 points per straight segment, 9 per
    /// quadratic (t = 0, 1/8, …, 1), each (x, y, 0).
    void compileOutlines();
    bool hasCompiledOutline() const { return _compiledCounts != nullptr; }
    const std::vector<std::int64_t>& compiledCounts() const { return *_compiledCounts; }
    const std::vector<KWVector3<double>>& compiledPoints() const { return *_compiledPoints; }

protected:
    /// The stages of `tesselate`, each over the state the previous one left.
    /// Collects points, segments, curve triangles and edges from the paths
    /// and frames them; false when no point was collected.
    bool collectConstraints();
    /// Triangulates the collected points and classifies the triangles into
    /// the output list.
    void triangulate(KWDelaunay& delaunay);
    /// Gives the triangles along the outline their fade matrices.
    void addFringes();

    Triangles _triangles;
    std::unique_ptr<KWDynamicArray<KWVector2<float>>> _points;
    std::unique_ptr<KWDynamicArray<KWDelaunay::Segment>> _segments;
    std::unique_ptr<KWDynamicArray<PTTriangle>> _curveTriangles;
    std::unique_ptr<KWDynamicArray<LineRecord>> _constraintEdges;
    std::unique_ptr<KWDynamicArray<LineRecord>> _outlineEdges;

private:
    using WorkingPaths = std::list<QVQuadraticPath*>;

    void fixTriangleOverlaps(QVQuadraticSegment& segment, QVQuadraticPath& path, WorkingPaths& paths, int depth);
    void appendStraightEdge(const KWVector2<float>& s, const KWVector2<float>& e, std::uint32_t& n);
    void classify(PTTriangle* triangle);
    bool fringeStraightEdge(Triangles::iterator position);
    bool fringeCurveEdge(Triangles::iterator& position);
    void fringeSmoothJunction(PTTriangle& triangle);
    void resetWorkingState();
    void growBox(const KWVector2<float>& p);

    Paths _paths;
    double _boundsX = 0;
    double _boundsY = 0;
    double _boundsWidth = -1;
    double _boundsHeight = -1;
    bool _tessellated = false;

    std::unique_ptr<std::vector<std::int64_t>> _compiledCounts;
    std::unique_ptr<std::vector<KWVector3<double>>> _compiledPoints;

    // The running box of the collected points.
    bool _boxEmpty = true;
    float _minX = 0, _minY = 0, _maxX = 0, _maxY = 0;
};
