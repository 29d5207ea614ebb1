#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <cstdint>
#include <vector>

class VxGlyphSource;
class VxOutline;
struct TSPathElement;
namespace roofline {
struct IntPoint;
}

/// Builds the loops of an outline from one glyph of a font: the glyph's path
/// is walked element by element, degenerate segments are simplified, cubics
/// become quadratics, segments that turn too sharply or double back over
/// their predecessor become lines, touching contours are cleaned up (by a
/// local repair, or in clipper mode by polygon clipping), each closed path
/// becomes one loop with smoothed joints, and the outline then finds which
/// loop lies inside which. Everything happens in the constructor.
///
/// Exceptions of the curve code (KWBadIndexException for a curve without a
/// current point, KWAssertionException) leave the constructor; the outline
/// may then hold part of the glyph.
class VX_EXPORT VxGlyphOutline {
public:
    /// One closed path of line and quadratic primitives.
    ///
    /// `points` holds the start point, then for every primitive its control
    /// point (quadratics only) and its end point; the path closes from its
    /// last point back to the start. Paths rebuilt by the clipper clean-up
    /// hold one line per point instead, the last running from the last point
    /// back to the first.
    struct VX_EXPORT Path {
        using Prim = std::int32_t;
        static constexpr Prim kLine = 0;
        static constexpr Prim kQuad = 1;

        KWArray<KWVector2<double>> points;
        KWArray<Prim> prims;
    };

    /// Builds the glyph's loops into `outline` (not owned). `flag` is kept
    /// for the callers that pass it and changes nothing; `clipper` selects
    /// the clipping clean-up and its relaxed curve rules, `attempt` (0 … 9)
    /// how coarsely that clean-up flattens curves and how many small
    /// contours it drops. A glyph without a closed contour leaves the
    /// outline untouched.
    VxGlyphOutline(VxOutline* outline, const VxGlyphSource& font, std::uint16_t glyph, bool flag, bool clipper,
                   int attempt);
    ~VxGlyphOutline();
    VxGlyphOutline(const VxGlyphOutline&) = delete;
    VxGlyphOutline& operator=(const VxGlyphOutline&) = delete;

    /// The finished paths, as the outline's loops were built from them.
    KWArray<Path> paths;

    bool flag() const { return _flag; }
    bool clipperMode() const { return _clipper; }
    int attempt() const { return _attempt; }
    VxOutline* outline() const { return _outline; }
    /// The font's bounding box (x, y, width, height).
    const KWRect<double>& fontBox() const { return _box; }

    /// Feeds one path element to the builder (`info` is the builder).
    static void addPathElement(void* info, const TSPathElement& element);
    /// Empties the current path.
    void openPath();
    /// Starts the current path at p. A path left open before it is dropped.
    void moveToPoint(const KWVector2<double>& p);
    /// Keeps the current path when it has at least 3 points and 2
    /// primitives and empties it.
    void closePath();
    void addLine(const KWVector2<double>& p);
    void addQuadraticCurve(const KWVector2<double>& control, const KWVector2<double>& end);
    void addCubicCurve(const KWVector2<double>& control1, const KWVector2<double>& control2,
                       const KWVector2<double>& end);
    /// The cubic from the current point split at t, each half as two
    /// quadratics; at a and b (three halves, six quadratics); as two
    /// quadratics.
    void cubicTo4Quads(const KWVector2<double>& p0, const KWVector2<double>& p1, const KWVector2<double>& p2,
                       const KWVector2<double>& p3, double t);
    void cubicTo6Quads(const KWVector2<double>& p0, const KWVector2<double>& p1, const KWVector2<double>& p2,
                       const KWVector2<double>& p3, double a, double b);
    void splitToQuadratics(const KWVector2<double>& p0, const KWVector2<double>& p1, const KWVector2<double>& p2,
                           const KWVector2<double>& p3);
    /// Reverses the order of the current path's points and primitives.
    void reverseCurrentPath();
    /// The current path (while the glyph is walked).
    const Path& currentPath() const { return _current; }

    /// Cleans up the finished paths and builds one loop per path.
    void glyphFinished();
    /// Turns every finished path into a loop of the outline, closing it and
    /// smoothing its joints.
    void buildLoops();

    /// Pulls back a joint that another primitive of the path runs exactly
    /// through.
    void cleanupIntersections(Path& path);
    /// Replaces the finished paths by the polygons the clipping library
    /// makes of them (overlaps merged, self-crossings resolved).
    void cleanupWithClipper();
    /// Nudges points that coincide with other points or lie on other edges.
    void cleanupVertexIntersections();

private:
    KWVector2<double>& currentPoint();

    Path _current;
    bool _flag;
    bool _clipper;
    int _attempt;
    VxOutline* _outline;
    KWRect<double> _box;
};

/// One crossing of two primitives of a path: the lower primitive index and
/// the parameter on it, then the higher one and its parameter.
struct IntersectionInfo {
    int first;
    double firstT;
    int second;
    double secondT;
};

/// Twice the signed area of a closed polygon of points scaled by 1000, in
/// the unscaled units (0 for an empty polygon).
VX_EXPORT double polyArea(const std::vector<roofline::IntPoint>& polygon);

/// Moves point i 5 % of the way towards the mean of its two neighbours
/// (taken cyclically).
VX_EXPORT void relax(int i, KWArray<KWVector2<double>>& points);

/// Whether p lies within 0.5 of an edge of the closed polygon, measured
/// perpendicular to the edge and between its ends; the edges that start or
/// end at index `skip` are left out (−1 for none).
VX_EXPORT bool pointOnPolygon(const KWVector2<double>& p, const KWArray<KWVector2<double>>& points, int skip);

/// Moves every point of the outline by a fixed pseudo-random offset of
/// between −1.5 and −0.5 times `amount` times the diagonal of its box on
/// each axis; the same outline and amount always give the same offsets.
VX_EXPORT void jitterOutline(VxOutline* outline, double amount);
