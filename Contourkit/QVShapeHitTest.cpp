// Hit tests of a shape through GL selection on the current context, and the
// pick drawing of its curve segments.
#include <Contourkit/QVShape.h>
#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>

#include <rasterine/GL.h>
#include <rasterine/PickRecorder.h>
#include <rasterine/RSTesselator.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>
#include <rasterine/GLConstants.h>

namespace {

// Answers whether a window point touches a shape by redrawing the shape's geometry into a tiny GL
// pick volume and seeing whether anything is recorded. hitCheck chooses between a band test along
// the contour and a test of the filled area; both read the bounds and contour under the shape's
// lock and set up projection through HitPick. The filled test tessellates the contour, and
// vertices created at crossings pass through one shared static list between the tessellator
// callbacks. The two curve drawing methods walk the on-screen contour instead, one tagging each
// segment with pick names and the other blending it in a given colour.
constexpr double kHitEps = 0.0000001;
constexpr unsigned kHitProjection = Rasterine::GLenums::kProjection;
constexpr unsigned kHitModelView = Rasterine::GLenums::kModelview;
constexpr unsigned kHitViewport = Rasterine::GLenums::kViewport;
constexpr unsigned kHitPolygon = Rasterine::GLenums::kPolygon;
constexpr unsigned kHitLines = Rasterine::GLenums::kLines;
constexpr unsigned kHitWindingNonZero = 100131;
constexpr unsigned kHitCurrentBit = Rasterine::GLenums::kCurrentBit;
constexpr unsigned kHitColorBufferBit = Rasterine::GLenums::kColorBufferBit;
constexpr unsigned kHitBlend = Rasterine::GLenums::kBlend;

// The vertices the hit tests' tessellator makes where edges cross; only the
// thread of the current GL context uses them.
std::vector<KWVector3<double>>& tessellationVertices()
{
    static std::vector<KWVector3<double>> vertices;
    return vertices;
}

// The pick volume of a size × size region around (x, y) in window units, with
// window coordinates as the drawing's; restored by ~HitPick.
class HitPick {
public:
    // The pick matrix must be multiplied in before the ortho: GL applies the last one first, so
    // vertices are projected and then narrowed to the pick region. With an 800 by 600 viewport the
    // ortho spans 0 to 800 and 0 to 600. The modelview matrix is left as it stands and still
    // applies to whatever is drawn.
    HitPick(Rasterine::GL& gl, double x, double y, double size) : _gl(gl)
    {
        gl.getIntegerv(kHitViewport, _viewport);
        gl.matrixMode(kHitProjection);
        gl.pushMatrix();
        gl.loadIdentity();
        Rasterine::PickRecorder::pickMatrix(gl, x, y, size, size, _viewport);
        gl.ortho(0, _viewport[2], 0, _viewport[3], -1000, 1000);
        gl.matrixMode(kHitModelView);
    }
    // Pops the one projection matrix pushed by the constructor, so pushes in between must be
    // balanced. Modelview is the selected mode afterwards, whatever it was before. The GL object
    // is held by reference and has to outlive this one.
    ~HitPick()
    {
        _gl.matrixMode(kHitProjection);
        _gl.popMatrix();
        _gl.matrixMode(kHitModelView);
    }
    // A copy would pop the projection stack a second time.
    HitPick(const HitPick&) = delete;
    HitPick& operator=(const HitPick&) = delete;

private:
    Rasterine::GL& _gl;
    int _viewport[4] = {0, 0, 0, 0};
};

} // namespace

// Turns a curve parameter into a 32-bit pick name as fixed point with 24 fraction bits: 0.5 gives
// 8388608. Only the low 32 bits are kept, so names repeat every 256 in t, and 256 itself gives 0,
// as do infinities and NaN. Negative values wrap: -0.5 gives 4286578688.
unsigned QVShape::pickName(double t)
{
    // Through 64 bits: from t = 256 on the product no longer fits 32 bits.
    if (!std::isfinite(t))
        return 0;
    const double v = std::trunc(t * 16777216.0);
    // Just under 2^63, because casting a double outside the range of int64 is undefined.
    const double limit = 9.2e18;
    const std::int64_t n = static_cast<std::int64_t>(std::fmax(-limit, std::fmin(limit, v)));
    return static_cast<unsigned>(static_cast<std::uint64_t>(n) & 0xFFFFFFFFu);
}

// Only an open contour with an enabled stroke folder is tested along its line. A closed contour,
// or one without a stroke, is tested as an area.
bool QVShape::hitCheck(const QVShapeRenderState& state, double x, double y)
{
    const bool stroked = _strokeFolder && _strokeFolder->isEnabled();
    if (stroked && _closed->getValueAsInt(state.time) == 0)
        return pointOnStroke(state, x, y);
    return pointInShape(state, x, y);
}

bool QVShape::pointOnStroke(const QVShapeRenderState& state, double x, double y)
{
    std::unique_lock<KWRecursiveMutex> lock(_lock);
    QVShapeRenderParams& P = getCurrentRenderParams(state);
    KWRect<double> B;
    // For a brush stroke without fill, this method's hold on the lock is released around the
    // bounds call. The lock is recursive, so a caller that already holds it on this thread keeps
    // it held. P is a reference used across that gap.
    if (P.brushStroke && P.fillEnabled == 0) {
        lock.unlock();
        getShapeBounds(&B, state, &P);
        lock.lock();
    } else {
        getShapeBounds(&B, state, &P);
    }
    if (B.width == 0 || B.height == 0)
        return false;
    const QVShapeContour* C = getContour(state, P);
    if (!C || C->size() == 0)
        return false;
    // Cheap rejection before any GL work, with a margin of 2 around the bounds. Written as a
    // negation so that a NaN coordinate is rejected too.
    if (!(B.x - 2 < x && x < B.x + B.width + 2 && B.y - 2 < y && y < B.y + B.height + 2))
        return false;
    // The offset goes onto both the pick centre and the contour points, so their relative position
    // is unchanged; the bounds test above works without it.
    const double ox = _recentreX, oy = _recentreY;
    Rasterine::GL gl;
    Rasterine::PickRecorder picker(512);
    bool hit = false;
    {
        HitPick pick(gl, x + ox, y + oy, 2);
        // Each segment gets its own recording, and the loop stops at the first one that hits.
        for (std::size_t i = 1; i < C->size() && !hit; ++i) {
            const double dx = C->xs[i] - C->xs[i - 1], dy = C->ys[i] - C->ys[i - 1];
            const double len = std::sqrt(dx * dx + dy * dy);
            // A segment of no length has no band.
            if (!(len >= kHitEps))
                continue;
            // (-dy, dx) is perpendicular to the segment and as long as it, so dividing by len
            // makes the offset half the stroke width plus 2. For a segment from (0, 0) to (10, 0)
            // with width 6, d is 0.5 and the band runs from y = -5 to 5.
            const double d = (P.strokeWidth * 0.5 + 2) / len;
            picker.begin(gl);
            gl.begin(kHitPolygon);
            gl.vertex2d(C->xs[i - 1] + ox - d * dy, C->ys[i - 1] + oy + d * dx);
            gl.vertex2d(C->xs[i] + ox - d * dy, C->ys[i] + oy + d * dx);
            gl.vertex2d(C->xs[i] + ox + d * dy, C->ys[i] + oy - d * dx);
            gl.vertex2d(C->xs[i - 1] + ox + d * dy, C->ys[i - 1] + oy - d * dx);
            gl.end();
            hit = !picker.end(gl).empty();
        }
    }
    return hit;
}

// Records one drawing of the whole area and reports a hit if anything falls within the 5 unit pick
// region, so a point slightly outside the edge can still count. Missing or empty contours,
// contours marked dirty and bounds with almost no width or height give false.
bool QVShape::pointInShape(const QVShapeRenderState& state, double x, double y)
{
    std::unique_lock<KWRecursiveMutex> lock(_lock);
    QVShapeRenderParams& P = getCurrentRenderParams(state);
    KWRect<double> B;
    if (P.brushStroke && P.fillEnabled == 0) {
        lock.unlock();
        getShapeBounds(&B, state, &P);
        lock.lock();
    } else {
        getShapeBounds(&B, state, &P);
    }
    if (std::fabs(B.width) < kHitEps || std::fabs(B.height) < kHitEps)
        return false;
    const QVShapeContour* C = getContour(state, P);
    if (!C || C->size() == 0 || P.contourDirty)
        return false;
    const double ox = _recentreX, oy = _recentreY;
    Rasterine::GL gl;
    Rasterine::PickRecorder picker(512);
    std::vector<Rasterine::PickRecorder::Hit> hits;
    {
        HitPick pick(gl, x + ox, y + oy, 5);
        picker.begin(gl);
        picker.loadName(gl, 1);
        KWRect<double> cb;
        for (std::size_t i = 0; i < C->size(); ++i)
            cb |= KWVector2<double>(C->xs[i], C->ys[i]);
        // A flat contour would make the scaling below divide by almost zero, so the bounds
        // rectangle is drawn in its place.
        if (std::fabs(cb.width) < kHitEps || std::fabs(cb.height) < kHitEps) {
            gl.rectd(B.x, B.y, B.x + B.width, B.y + B.height);
        } else {
            // The contour scaled about its centre to the drawn bounds, so
            // that an outline or a feather counts as inside.
            const double cx = cb.x + cb.width / 2, cy = cb.y + cb.height / 2;
            std::vector<KWVector2<double>> points;
            points.reserve(C->size() + 16);
            for (std::size_t j = 0; j < C->size(); ++j)
                points.emplace_back(cx + (C->xs[j] - cx) * B.width / cb.width + ox,
                                    cy + (C->ys[j] - cy) * B.height / cb.height + oy);
            const std::size_t original = points.size();
            RSTesselator tess;
            tess.setWindingRule(kHitWindingNonZero);
            tess.setTrianglesOnly(true);
            tess.setNormal(0, 0, 1);
            tess.setBeginCallback([&](unsigned mode) { gl.begin(mode); });
            // The sign of the index tells the source: zero and up is a contour point, below zero a
            // vertex made by the combine callback.
            tess.setVertexCallback([&](int i) {
                if (i < 0) {
                    const KWVector3<double> v = shapeTesselationVertex(i);
                    const double xyz[3] = {v.x, v.y, v.z};
                    gl.vertex3dv(xyz);
                } else if (static_cast<std::size_t>(i) < points.size()) {
                    const double xyz[3] = {points[static_cast<std::size_t>(i)].x,
                                           points[static_cast<std::size_t>(i)].y, 0};
                    gl.vertex3dv(xyz);
                }
            });
            tess.setEdgeFlagCallback([&](bool boundary) { shapeTesselationEdgeCallback(gl, boundary); });
            tess.setEndCallback([&] { shapeTesselationEndCallback(gl); });
            tess.setCombineCallback(&QVShape::shapeTesselationCallback);
            tess.beginPolygon();
            tess.beginContour();
            for (std::size_t j = 0; j < original; ++j)
                tess.addVertex(points[j].x, points[j].y, 0, static_cast<int>(j));
            gl.edgeFlag(0);
            tess.endContour();
            tess.endPolygon();
        }
        // Must be read while the pick projection is still in place, hence inside this block.
        hits = picker.end(gl);
    }
    return !hits.empty();
}

// Stores a crossing vertex and returns its place as a negative index, -1 for the first, which
// cannot collide with contour indices starting at 0.
int QVShape::shapeTesselationCallback(double x, double y, double z)
{
    std::vector<KWVector3<double>>& kept = tessellationVertices();
    kept.emplace_back(x, y, z);
    return -static_cast<int>(kept.size());
}

// Reverses that numbering: -1 reads element 0. An index that is not negative or lies beyond the
// list gives the origin.
KWVector3<double> QVShape::shapeTesselationVertex(int data)
{
    const std::vector<KWVector3<double>>& kept = tessellationVertices();
    // Widened before negation, since negating the smallest int would overflow.
    if (data >= 0 || static_cast<std::size_t>(-static_cast<long long>(data)) > kept.size())
        return KWVector3<double>(0, 0, 0);
    return kept[static_cast<std::size_t>(-static_cast<long long>(data)) - 1];
}

// Ignores the boundary flag and marks all edges as interior.
void QVShape::shapeTesselationEdgeCallback(Rasterine::GL& gl, bool) { gl.edgeFlag(0); }

// Empties the shared list as the primitive ends, so negative indices are valid only until then and
// numbering restarts at -1.
void QVShape::shapeTesselationEndCallback(Rasterine::GL& gl)
{
    tessellationVertices().clear();
    gl.end();
}

std::size_t QVShape::shapeTesselationVertexCount() { return tessellationVertices().size(); }

void QVShape::drawCurvePick(const QVShapeRenderState& state, const KWMatrix44Tmpl<double>& matrix, unsigned)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    QVShapeRenderParams& P = getCurrentRenderParams(state);
    const QVShapeContour* O = getOSCContour(state, P, &matrix);
    if (!O || O->xs.empty() || O->ys.empty() || O->params.empty())
        return;
    // The shortest of the three arrays limits the loops, so each index is valid in all of them.
    const std::size_t n = std::min({O->xs.size(), O->ys.size(), O->params.size()});
    if (n < 2)
        return;
    Rasterine::GL gl;
    const auto point = [&](std::size_t i) {
        const KWVector4<double> p = matrix.transform(KWVector4<double>(O->xs[i], O->ys[i], 0, 1));
        gl.vertex3d(p.x, p.y, p.z);
    };
    // Names go on before begin, since GL does not allow name stack calls between begin and end;
    // that is why each segment is its own primitive. The end point's name lies below the start
    // point's, and three pops balance the three pushes.
    const auto segment = [&](std::size_t a, std::size_t b) {
        gl.pushName(pickName(O->params[b]));
        gl.pushName(pickName(O->params[a]));
        gl.pushName(4);
        gl.begin(kHitLines);
        point(a);
        point(b);
        gl.end();
        gl.popName();
        gl.popName();
        gl.popName();
    };
    for (std::size_t l = 1; l < n; ++l)
        segment(l - 1, l);
    if (P.closed != 0)
        segment(n - 1, 0);
}

void QVShape::drawCurveOSC(const QVShapeRenderState& state, const KWMatrix44Tmpl<double>& matrix, unsigned,
                           const double* rgba, bool)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    QVShapeRenderParams& P = getCurrentRenderParams(state);
    // Runs before the contour is fetched, under the same lock.
    validateChannels(state, P, false, true);
    const QVShapeContour* O = getOSCContour(state, P, &matrix);
    if (!O || O->xs.empty() || O->ys.empty() || O->params.empty() || !rgba)
        return;
    const std::size_t n = std::min({O->xs.size(), O->ys.size(), O->params.size()});
    // x' = (m00 x + m01 y + m03) / w, y' = (m10 x + m11 y + m13) / w,
    // w = m30 x + m31 y + m33.
    const auto mapped = [&](std::size_t i, double& x, double& y) {
        const double u = O->xs[i], v = O->ys[i];
        const double w = matrix(3, 0) * u + matrix(3, 1) * v + matrix(3, 3);
        x = (matrix(0, 0) * u + matrix(0, 1) * v + matrix(0, 3)) / w;
        y = (matrix(1, 0) * u + matrix(1, 1) * v + matrix(1, 3)) / w;
    };
    Rasterine::GL gl;
    // Saves the current colour and the blend state, so popAttrib at the end gives the caller back
    // its own settings, whatever the disable just before it did.
    gl.pushAttrib(kHitCurrentBit | kHitColorBufferBit);
    gl.enable(kHitBlend);
    gl.color4d(rgba[0], rgba[1], rgba[2], rgba[3]);
    gl.matrixMode(kHitModelView);
    gl.pushMatrix();
    gl.begin(kHitLines);
    // A closed contour has one more segment than an open one. With n = 4, closed runs k to 3 and
    // the modulo joins point 3 to point 0; open stops after joining 2 to 3.
    const std::size_t last = P.closed != 0 ? n : (n >= 1 ? n - 1 : 0);
    for (std::size_t k = 0; k < last; ++k) {
        double x0, y0, x1, y1;
        mapped(k, x0, y0);
        mapped((k + 1) % n, x1, y1);
        gl.color4d(rgba[0], rgba[1], rgba[2], rgba[3]);
        gl.vertex2d(x0, y0);
        gl.vertex2d(x1, y1);
    }
    gl.end();
    gl.popMatrix();
    gl.disable(kHitBlend);
    gl.popAttrib();
}
