/*
 * Answers a plug-in's questions about the masks on its own scene object: how many there are, their
 * IDs, names, styles, vertices, lengths and points along them, plus one call that writes a mask's
 * colour. Calls that need geometry first have _path turn the ID into a Path record, and the
 * private helpers then work on that record alone. Most calls collect failures in a local error
 * record, write a default result when the lookup fails, and finish through pathReport. The
 * variants taking a plain double wrap it as a frame and forward to the FxTime calls. Nothing is
 * cached between calls except the thread-local strings behind returned text and error
 * descriptions.
 */
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Contourkit/QVShape.h>
#include <Contourkit/QVShapeReparametrizedContour.h>
#include <kernwell/KWAlgorithm.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector4.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using PathMatrix = KWMatrix44Tmpl<double>;
using PathVec2 = KWVector2<double>;

constexpr double kPathPi = 3.14159265358979323846;
/// One degree, as the circle's segment lengths step.
constexpr double kPathDegree = 0.017453292519943295;

constexpr const char* kVertexMethod = "-[QVExtendaPathHandler _vertex:atIndex:ofPath:atTime:error:]";
constexpr const char* kRotoShapeMethod = "-[QVExtendaPathHandler _rotoShape:forPathID:error:]";
constexpr const char* kPathIndexMethod = "-[QVExtendaPathHandler pathIDForIndex:error:]";
constexpr const char* kSegmentMethod = "-[QVExtendaPathHandler _lengthOfSegment:ofPath:atTime:error:]";

FxTime pathFrameTime(double frame)
{
    FxTime t;
    t.frame = frame;
    return t;
}

/// (x, y, 0, 1) through m, divided by w.
FxPoint2D pathPoint(const PathMatrix& m, double x, double y)
{
    const KWVector4<double> q = m.transform(PathVec2(x, y));
    return {q.x / q.w, q.y / q.w};
}

/// (x, y) through the upper-left 2 × 2 part of m.
FxPoint2D pathTangent(const PathMatrix& m, double x, double y)
{
    // A tangent is an offset from its vertex, so the matrix's translation must stay out; with it,
    // a zero tangent would come back as a non-zero one.
    return {m(0, 0) * x + m(0, 1) * y, m(1, 0) * x + m(1, 1) * y};
}

/// The four-component distance of (x, y, 0, 1) and (u, v, 0, 1) through m,
/// without the division.
double pathDistance4(const PathMatrix& m, const PathVec2& a, const PathVec2& b)
{
    // The z difference counts, so a shape tilted out of the plane keeps its full length. An edge
    // 10 long turned 60° about the y axis spans 5 in x and about 8.66 in z and still measures 10
    // here, where pathPlaneDistance on the same x and y gives 5.
    const KWVector4<double> p = m.transform(a), q = m.transform(b);
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z) +
                     (p.w - q.w) * (p.w - q.w));
}

double pathPlaneDistance(const FxPoint2D& a, const FxPoint2D& b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// The X-spline blending functions.
double pathG(double u, double q, double p)
{
    // Runs from 0 at u = 0 to 1 at u = 1 whatever q and p are, since their terms cancel there. The
    // slope at u = 0 is q.
    const double u2 = u * u, u3 = u2 * u, u4 = u3 * u, u5 = u4 * u;
    return q * u + 2 * q * u2 + (10 - 12 * q - p) * u3 + (14 * q + 2 * p - 15) * u4 + (6 - 5 * q - p) * u5;
}
double pathH(double u, double q)
{
    // Continues pathG to negative u: both are 0 with slope q at u = 0, so the pieces join
    // smoothly. It returns to 0 at u = -1.
    const double u2 = u * u, u4 = u2 * u2;
    return q * u + 2 * q * u2 - 2 * q * u4 - q * u4 * u;
}

/// Corner i (0 to 3) of a circle (radii w, h) or rectangle (width w, height h).
PathVec2 pathCorner(bool rectangle, std::uint32_t i, double w, double h)
{
    // With y pointing up both tables run clockwise, the rectangle from its upper left corner and
    // the circle from its leftmost point. The segment code relies on this order. With w = 200 and
    // h = 100, corner 1 is (100, 50) on the rectangle and (0, 100) on the circle.
    static constexpr double kRectangle[4][2] = {{-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}, {-0.5, -0.5}};
    static constexpr double kCircle[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
    if (i > 3)
        return {0.0, 0.0};
    const double(&c)[2] = rectangle ? kRectangle[i] : kCircle[i];
    return {c[0] * w, c[1] * h};
}

} // namespace

/// A mask resolved for one call: its kind, the time its channels are read
/// at, the render state and its transform at that state.
struct QVExtendaPathHandler::Path {
    // Not owned. It is null until _path succeeds, and curve() may only be called after that.
    QVRotoshape* mask = nullptr;
    // The shape's raw interpolation value, not the style constant given to plug-ins;
    // _interpToPathStyle converts it.
    std::int32_t kind = 0;
    CMTime time = kCMTimeZero;
    QVRenderState state;
    PathMatrix m;
    /// W, H and the roundness of a circle or rectangle.
    double w = 0.0, h = 0.0, r = 0.0;

    // These kinds are described by w, h and r instead of outline vertices, so code must test this
    // before it reads curve(). For other kinds w, h and r stay 0.
    bool geometric() const { return kind == QVShape::kEllipse || kind == QVShape::kRectangle; }
    QVChannelCurve& curve() const { return mask->getOutlineChannel(); }
};

std::uint64_t QVExtendaPathHandler::_interpToPathStyle(std::int32_t kind)
{
    // Kinds without a case of their own, 0 and 3 among them, count as linear. That also decides
    // which evaluator _pointAtPercentageOfParameter picks.
    switch (kind) {
    case 1: return kFxPathStyle_Bezier;
    case 2: return kFxPathStyle_XSpline;
    case 4: return kFxPathStyle_Circle;
    case 5: return kFxPathStyle_Rectangle;
    default: return kFxPathStyle_Linear;
    }
}

void QVExtendaPathHandler::_pathErrorWithCode(FxError* error, std::int32_t code, const std::string& message,
                                              const char* method)
{
    if (!error)
        return;
    // The description stays valid until this thread's next failed call.
    thread_local std::string description;
    // The record only borrows this text, so the string has to outlive the call. Copies of the
    // record share the same pointer. A finished text reads, for example, "Invalid path index 7 in
    // -[QVExtendaPathHandler pathIDForIndex:error:]".
    description = message + " in " + method;
    error->code = code;
    error->description = description.c_str();
}

QVElement* QVExtendaPathHandler::_element() const
{
    // Null when there is no plug-in or its scene node is not a QVElement. Callers treat both as an
    // object without masks.
    return _plugin ? dynamic_cast<QVElement*>(_plugin->getPlugInSceneNode()) : nullptr;
}

QVRotoshape* QVExtendaPathHandler::_rotoShape(FxPathID path, FxError* error) const
{
    // Only a mask of the object itself, found by its ID in the object's
    // list: an ID from anywhere else is never taken for a node.
    if (QVElement* element = path ? _element() : nullptr)
        for (auto it = element->masks_begin(); it != element->masks_end(); ++it)
            if (*it && (*it)->getObjectID() == path)
                if (auto* mask = dynamic_cast<QVRotoshape*>(*it))
                    return mask;
    // "0x", at most 16 hex digits and the terminator take 19 bytes, so any 64-bit ID fits. ID 0
    // skips the search and ends here as well.
    char id[32];
    std::snprintf(id, sizeof id, "0x%" PRIx64, static_cast<std::uint64_t>(path));
    _pathErrorWithCode(error, 9, std::string("Invalid Path ID ") + id, kRotoShapeMethod);
    return nullptr;
}

QVRenderState QVExtendaPathHandler::_renderState() const
{
    return _plugin ? _plugin->getParameterHandler().getTempContextRenderState() : QVRenderState();
}

bool QVExtendaPathHandler::_path(Path& path, FxPathID id, FxTime time, FxError* error) const
{
    // On failure the error is already filled in by _rotoShape, and the rest of the record keeps
    // its defaults.
    path.mask = _rotoShape(id, error);
    if (!path.mask)
        return false;
    QVShape& shape = path.mask->getShape();
    path.kind = shape.getInterpolation();
    path.time = _plugin ? _plugin->getParameterHandler().fxTimeToMediaTime(time) : kCMTimeZero;
    // The state comes from the parameter handler's current context and is not derived from the
    // requested time. Channel values therefore follow path.time, while the transform follows this
    // state, which must be set before the matrix is fetched.
    path.state = _renderState();
    path.mask->getTransformMatrix(&path.m, path.state);
    // One channel supplies w and h for both kinds: pathCorner takes them as radii for a circle and
    // as full width and height for a rectangle.
    if (path.geometric()) {
        shape.getEllipseRadiusChannel()->getValue(path.time, path.w, path.h);
        path.r = shape.getEllipseCurvatureChannel()->getValueAsDouble(path.time);
    }
    return true;
}

std::uint32_t QVExtendaPathHandler::_numberOfVertices(const Path& path) const
{
    // Circles and rectangles count their four corners from pathCorner, because their outline
    // channel is not consulted.
    return path.geometric() ? 4u : static_cast<std::uint32_t>(path.curve().getNumberOfVertices());
}

bool QVExtendaPathHandler::_vertex(FxVertex* vertex, std::uint32_t index, const Path& path, FxError* error,
                                   unsigned parts) const
{
    // A null vertex is an error here, unlike the null result pointers of the other calls, which
    // are just skipped.
    if (!vertex) {
        _pathErrorWithCode(error, 5, "nil pointer to vertex structure", kVertexMethod);
        return false;
    }
    if (path.geometric()) {
        // Only position and style are written for these kinds; tangents and weight keep what the
        // caller had in them. An index above 3 gets the shape's centre and still succeeds.
        const PathVec2 c = pathCorner(path.kind == QVShape::kRectangle, index, path.w, path.h);
        vertex->position = pathPoint(path.m, c.x, c.y);
        vertex->style = _interpToPathStyle(path.kind);
        return true;
    }
    const QVChannelCurve& curve = path.curve();
    // An index past the end is not an error: the values stay zero, so the position becomes the
    // transformed origin and the tangents are zero.
    const bool known = index < curve.getNumberOfVertices();
    double x = 0, y = 0;
    // The evaluators ask only for the parts they blend, which spares channel reads. Fields that
    // were not asked for are left untouched, so a caller must not read them.
    if (parts & kPosition) {
        if (known)
            curve.getVertexValue(index, path.time, x, y);
        vertex->position = pathPoint(path.m, x, y);
    }
    if (parts & kInput) {
        x = y = 0;
        if (known)
            curve.getInputTangent(index, path.time, x, y);
        vertex->inputTangent = pathTangent(path.m, x, y);
    }
    if (parts & kOutput) {
        x = y = 0;
        if (known)
            curve.getOutputTangent(index, path.time, x, y);
        vertex->outputTangent = pathTangent(path.m, x, y);
    }
    if (parts & kWeight)
        vertex->weight = known ? curve.getVertexBias(index, path.time) : 0.0;
    vertex->style = _interpToPathStyle(path.kind);
    return true;
}

// --- Evaluations at a fraction of the parameter --------------------------------------------

FxPoint2D QVExtendaPathHandler::_parametricallyEvaluateLinearVertex(std::uint32_t k, const Path& path, double t,
                                                                    FxError* error) const
{
    // The count must not be zero, since it is the divisor below; _pointAtPercentageOfParameter
    // returns earlier for an empty path. The last segment runs back to vertex 0: with n = 4 and k
    // = 3 it joins vertices 3 and 0.
    const std::uint32_t n = _numberOfVertices(path);
    FxVertex a, b;
    if (!_vertex(&a, k % n, path, error, kPosition) || !_vertex(&b, (k + 1) % n, path, error, kPosition))
        return {};
    return {a.position.x + t * (b.position.x - a.position.x), a.position.y + t * (b.position.y - a.position.y)};
}

FxPoint2D QVExtendaPathHandler::_parametricallyEvaluateBezierVertex(std::uint32_t k, const Path& path, double t,
                                                                    FxError* error) const
{
    const std::uint32_t n = _numberOfVertices(path);
    FxVertex a, d;
    if (!_vertex(&a, k % n, path, error, kPosition | kOutput) ||
        !_vertex(&d, (k + 1) % n, path, error, kPosition | kInput))
        return {};
    const double s = 1 - t;
    // The cubic Bernstein weights add up to 1 for every t. At t = 0.5 they are 1/8, 3/8, 3/8 and
    // 1/8.
    const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    // Tangents are stored relative to their vertex, so the control points are sums. Both terms
    // have already been through the matrix.
    const FxPoint2D q1{a.position.x + a.outputTangent.x, a.position.y + a.outputTangent.y};
    const FxPoint2D q2{d.position.x + d.inputTangent.x, d.position.y + d.inputTangent.y};
    return {b0 * a.position.x + b1 * q1.x + b2 * q2.x + b3 * d.position.x,
            b0 * a.position.y + b1 * q1.y + b2 * q2.y + b3 * d.position.y};
}

FxPoint2D QVExtendaPathHandler::_parametricallyEvaluateXSplineVertex(std::uint32_t k, const Path& path, double t,
                                                                     FxError* error) const
{
    const std::uint32_t n = _numberOfVertices(path);
    if (n == 0)
        return {};
    FxVertex v[4];
    // Four successive vertices shape one segment, and the curve runs between the middle two. With
    // zero weights, t = 0 gives vertex k + 1, not k. The sum is formed in 64 bits so that a large
    // k cannot overflow, and paths with fewer than four vertices simply repeat some.
    for (std::uint32_t i = 0; i < 4; ++i)
        if (!_vertex(&v[i], static_cast<std::uint32_t>((std::uint64_t(k) + i) % n), path, error,
                     kPosition | kWeight))
            return {};
    // Only the two middle weights matter. A positive weight widens the reach of the neighbouring
    // blends, which pulls the curve away from the vertex; a negative one sets the slope q instead.
    // Weight 1 gives s1p = 1 and q1 = 0, weight -1 gives s1p = 0 and q1 = 0.5.
    const double s1 = v[1].weight, s2 = v[2].weight;
    const double s1p = std::max(s1, 0.0), s2p = std::max(s2, 0.0);
    const double q1 = s1 < 0 ? -s1 / 2 : 0.0, q2 = s2 < 0 ? -s2 / 2 : 0.0;
    // For t from 0 up to but not including 1 this is -1, so the blends below begin or end at 0 and
    // 1, shifted by the weights.
    const double j = std::floor(t) - 1;
    double a[4];
    {
        const double T = j + 1 + s1p, d = -1 - s1p, u = (t - T) / d;
        // Past its end T the first blend is 0, unless a negative weight lets pathH carry it on
        // with a matching slope. The fourth blend mirrors this before its start.
        a[0] = t <= T ? pathG(u, q1, 2 * d * d) : (s1 < 0 ? pathH(u, q1) : 0.0);
    }
    {
        const double T = j + 2 + s2p, d = -1 - s2p, u = (t - T) / d;
        a[1] = pathG(u, q2, 2 * d * d);
    }
    {
        const double T = j + 1 - s1p, d = 1 + s1p, u = (t - T) / d;
        a[2] = pathG(u, q1, 2 * d * d);
    }
    {
        const double T = j + 2 - s2p, d = 1 + s2p, u = (t - T) / d;
        a[3] = T <= t ? pathG(u, q2, 2 * d * d) : (s2 < 0 ? pathH(u, q2) : 0.0);
    }
    // The blends do not add up to 1 by themselves, so the result is divided by their sum. With
    // zero weights and t = 0.5 they are 0, 0.4375, 0.4375 and 0; dividing by 0.875 gives the
    // midpoint of the middle vertices. A zero or non-finite sum yields a default point instead of
    // a division.
    const double sum = a[0] + a[1] + a[2] + a[3];
    if (sum == 0.0 || !std::isfinite(sum))
        return {};
    FxPoint2D p;
    for (int i = 0; i < 4; ++i) {
        p.x += a[i] * v[i].position.x;
        p.y += a[i] * v[i].position.y;
    }
    return {p.x / sum, p.y / sum};
}

FxPoint2D QVExtendaPathHandler::_parametricallyEvaluateRectangle(std::uint32_t k, const Path& path, double t,
                                                                 FxError*) const
{
    // The rectangle reports no error of its own.
    return _parametricallyEvaluateLinearVertex(k, path, t, nullptr);
}

FxPoint2D QVExtendaPathHandler::_parametricallyEvaluateSuperEllipse(std::uint32_t k, const Path& path, double t,
                                                                    FxError*) const
{
    double angle = 0;
    // Each quarter runs clockwise by falling angle, in the corner order of pathCorner: left, top,
    // right, bottom. Quarter 0 goes from 180° to 90°, so t = 0.5 lies at 135°. Quarter 2 starts at
    // 360° rather than 0° so that its angles stay positive. These ranges match kStart and kEnd in
    // _lengthOfSegment.
    switch (k % 4) {
    case 0: angle = kPathPi / 2 + (1 - t) * kPathPi / 2; break;
    case 1: angle = (1 - t) * kPathPi / 2; break;
    case 2: angle = 2 * kPathPi - t * kPathPi / 2; break;
    default: angle = 3 * kPathPi / 2 - t * kPathPi / 2; break;
    }
    // The lower bound keeps a roundness of zero from reaching superEllipse.
    const PathVec2 p = KWAlgorithm::superEllipse(angle, path.w, path.h, std::max(path.r, 1e-6));
    return pathPoint(path.m, p.x, p.y);
}

FxPoint2D QVExtendaPathHandler::_pointAtPercentageOfParameter(double fraction, const Path& path,
                                                              FxError* error) const
{
    const std::uint32_t n = _numberOfVertices(path);
    const double e = n * fraction;
    // An empty path or a fraction that is infinite or not a number gives a default point without
    // an error.
    if (n == 0 || !std::isfinite(e))
        return {};
    // Segment k at t; a fraction of 1 (or beyond) wraps to the path's start
    // instead of reading past the last vertex.
    const double whole = std::floor(e);
    // The whole part selects the segment and the rest is the position within it. With four
    // vertices a fraction of 0.6 gives e = 2.4, so k = 2 and t = 0.4.
    const double t = e - whole;
    // Wrapping while still a double keeps the value in range for the cast below. fmod keeps the
    // sign, hence the correction: with n = 4 a fraction of -0.1 gives whole = -1, which becomes
    // segment 3 at t = 0.6.
    double wrapped = std::fmod(whole, double(n));
    if (wrapped < 0)
        wrapped += n;
    const auto k = static_cast<std::uint32_t>(wrapped);
    switch (_interpToPathStyle(path.kind)) {
    case kFxPathStyle_Bezier: return _parametricallyEvaluateBezierVertex(k, path, t, error);
    case kFxPathStyle_XSpline: return _parametricallyEvaluateXSplineVertex(k, path, t, error);
    case kFxPathStyle_Circle: return _parametricallyEvaluateSuperEllipse(k, path, t, error);
    case kFxPathStyle_Rectangle: return _parametricallyEvaluateRectangle(k, path, t, error);
    default: return _parametricallyEvaluateLinearVertex(k, path, t, error);
    }
}

// --- Segment lengths ---------------------------------------------------------------------------

double QVExtendaPathHandler::_lengthOfSegment(std::uint32_t segment, const Path& path, FxError* error) const
{
    // Segment numbers above 3 wrap round for rectangles and circles, whereas the outline kinds
    // further down reject a number past the end with error 11.
    if (path.kind == QVShape::kRectangle)
        return pathDistance4(path.m, pathCorner(true, segment % 4, path.w, path.h),
                             pathCorner(true, (segment + 1) % 4, path.w, path.h));
    if (path.kind == QVShape::kEllipse) {
        const std::uint32_t q = segment % 4;
        const PathVec2 from = pathCorner(false, q, path.w, path.h);
        const PathVec2 to = pathCorner(false, (q + 1) % 4, path.w, path.h);
        // At such low roundness the curve is measured as two straight sides through the corner of
        // its bounding box. With an identity matrix and radii 30 and 20 a quarter is 30 + 20 = 50
        // long.
        if (path.r < 0.01) {
            static constexpr double kCorner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
            const PathVec2 corner(kCorner[q][0] * path.w, kCorner[q][1] * path.h);
            return pathDistance4(path.m, from, corner) + pathDistance4(path.m, corner, to);
        }
        static constexpr double kStart[4] = {kPathPi, kPathPi / 2, 2 * kPathPi, 3 * kPathPi / 2};
        static constexpr double kEnd[4] = {kPathPi / 2, 0, 3 * kPathPi / 2, kPathPi};
        double length = 0;
        PathVec2 previous = from;
        // The walk starts one degree in, because the quarter's first corner is already in
        // previous, and the closing chord ends exactly on the next corner. Should rounding allow a
        // step at the end angle itself, it only adds a chord of almost no length.
        for (double angle = kStart[q] - kPathDegree; angle > kEnd[q]; angle -= kPathDegree) {
            const PathVec2 p = KWAlgorithm::superEllipse(angle, path.w, path.h, path.r);
            length += pathDistance4(path.m, previous, p);
            previous = p;
        }
        return length + pathDistance4(path.m, previous, to);
    }

    const QVChannelCurve& curve = path.curve();
    const std::size_t n = curve.getNumberOfVertices();
    // This also catches an outline without vertices, so the reads below have valid indices.
    if (segment >= n) {
        _pathErrorWithCode(error, 11, "Invalid segment index " + std::to_string(segment), kSegmentMethod);
        return 0.0;
    }
    // The segment after the last vertex leads back to the first: with five vertices, segment 4
    // joins vertices 4 and 0.
    const std::size_t next = segment + 1 < n ? segment + 1 : 0;
    PathVec2 a, d, out, in;
    curve.getVertexValue(segment, path.time, a.x, a.y);
    curve.getVertexValue(next, path.time, d.x, d.y);
    curve.getOutputTangent(segment, path.time, out.x, out.y);
    curve.getInputTangent(next, path.time, in.x, in.y);
    switch (path.kind) {
    case 0: return pathDistance4(path.m, a, d);
    case 1: {
        const double start = curve.getVertexParametricValue(segment, path.time);
        const double end = curve.getVertexParametricValue(next, path.time);
        std::vector<PathVec2> points;
        KWAlgorithm::BezierSubdivide(a, a + out, d + in, d, 6, start, end - start, &path.m, points);
        double length = 0;
        // The curve's length is the sum of the chords between the subdivided points, measured
        // after projection.
        for (std::size_t i = 1; i < points.size(); ++i)
            length += pathPlaneDistance(pathPoint(path.m, points[i - 1].x, points[i - 1].y),
                                        pathPoint(path.m, points[i].x, points[i].y));
        // Closes the gap between the last subdivided point and the end vertex; it adds nothing if
        // they coincide.
        if (!points.empty())
            length += pathPlaneDistance(pathPoint(path.m, points.back().x, points.back().y),
                                        pathPoint(path.m, d.x, d.y));
        return length;
    }
    case 2:
    case 3: {
        // The contour is built and sampled at the render state's time, not at path.time.
        const CMTime t = path.state.getTime();
        QVShapeReparametrizedContour contour(t);
        const bool open = !curve.isClosed();
        contour.getPosition()->generatePathFromShape(curve, !open, t, path.mask->getShape().getCurveKind());
        std::vector<double> xs, ys, parameters;
        contour.getPosition()->getPositionsReparametrizedWithRange(t, 1000, xs, ys, parameters, &path.m);
        std::size_t first = 0;
        // Sample parameters count in vertices, so segment s covers s to s + 1. Samples are
        // expected in rising order.
        while (first < parameters.size() && parameters[first] < double(segment))
            ++first;
        if (first == parameters.size())
            return 0.0;
        double length = 0;
        // Starting one sample early includes the chord that crosses into the segment, and the last
        // chord may cross out of it. For segment 1 with samples at 0.8, 1.1, 1.6 and 2.2, first is
        // 1 and all three chords are added. More samples make the overlap at both ends smaller.
        for (std::size_t i = first > 0 ? first - 1 : 0; i + 1 < parameters.size() && parameters[i] < segment + 1.0;
             ++i)
            length += pathPlaneDistance(pathPoint(path.m, xs[i], ys[i]), pathPoint(path.m, xs[i + 1], ys[i + 1]));
        return length;
    }
    default: return 0.0;
    }
}

// --- The calls ---------------------------------------------------------------------------------
// Each call works on an error record of its own, so that it knows whether
// it failed when the plug-in passes none, and hands it on when one is given.

namespace {

bool pathReport(FxError* error, const FxError& own)
{
    // The caller's record is written only on failure, so after a success it still holds whatever
    // it held before. Callers should go by the return value.
    if (error && own.code != 0)
        *error = own;
    return own.code == 0;
}

} // namespace

std::uint32_t QVExtendaPathHandler::numberOfPathsAtFxTime(FxTime)
{
    QVElement* element = _element();
    // The count does not depend on the time; without an object it is 0.
    return element ? element->numberOfMasks() : 0u;
}
std::uint32_t QVExtendaPathHandler::numberOfPathsAtTime(double time)
{
    return numberOfPathsAtFxTime(pathFrameTime(time));
}

bool QVExtendaPathHandler::pathID(FxPathID* path, std::uint32_t index, FxError* error)
{
    FxError own{};
    FxPathID found = 0;
    // Without an object no error is recorded and the ID stays 0, which is why the return value
    // also tests found.
    if (QVElement* element = _element()) {
        auto it = element->masks_begin();
        // The walk stops at the end of the list, so an index that is too large ends in the error
        // below and never steps past the end.
        for (std::uint32_t i = 0; i < index && it != element->masks_end(); ++i)
            ++it;
        if (it != element->masks_end() && *it)
            found = (*it)->getObjectID();
        else
            _pathErrorWithCode(&own, 10, "Invalid path index " + std::to_string(index), kPathIndexMethod);
    }
    if (path)
        *path = found;
    return pathReport(error, own) && found != 0;
}
FxPathID QVExtendaPathHandler::pathIDForIndex(std::uint32_t index, FxError* error)
{
    FxPathID found = 0;
    pathID(&found, index, error);
    return found;
}

bool QVExtendaPathHandler::name(const char** name, FxPathID path, FxError* error)
{
    // The text stays valid until this thread's next name query.
    thread_local std::string text;
    FxError own{};
    // Cleared first, so a failed lookup hands out an empty string and not the name from an earlier
    // query.
    text.clear();
    if (QVRotoshape* mask = _rotoShape(path, &own))
        text = mask->getName().toUTF8();
    if (name)
        *name = text.c_str();
    return pathReport(error, own);
}
const char* QVExtendaPathHandler::nameOfPath(FxPathID path, FxError* error)
{
    const char* text = nullptr;
    // Here failure gives a null pointer, not the empty string that name() writes.
    return name(&text, path, error) ? text : nullptr;
}

bool QVExtendaPathHandler::isPathOpen(FxPathID path, bool* open, FxTime, FxError* error)
{
    FxError own{};
    bool result = false;
    // Geometric shapes always count as closed, and their outline channel is not asked. The time
    // plays no part.
    if (QVRotoshape* mask = _rotoShape(path, &own))
        result = !mask->getShape().isGeometricShape() && !mask->getOutlineChannel().isClosed();
    if (open)
        *open = result;
    return pathReport(error, own);
}
bool QVExtendaPathHandler::isPathOpenAtTime(FxPathID path, double time, FxError* error)
{
    bool open = false;
    isPathOpen(path, &open, pathFrameTime(time), error);
    // False means closed or failed; only the error record tells the two apart. The same holds for
    // isPathInvertedAtTime.
    return open;
}

bool QVExtendaPathHandler::isPathInverted(FxPathID path, bool* inverted, FxTime, FxError* error)
{
    FxError own{};
    bool result = false;
    // The setting is read at time zero whatever time is passed, so it does not vary over the
    // path's animation.
    if (QVRotoshape* mask = _rotoShape(path, &own))
        result = mask->getShape().getInvertMaskChannel()->getValueAsInt(kCMTimeZero) != 0;
    if (inverted)
        *inverted = result;
    return pathReport(error, own);
}
bool QVExtendaPathHandler::isPathInvertedAtTime(FxPathID path, double time, FxError* error)
{
    bool inverted = false;
    isPathInverted(path, &inverted, pathFrameTime(time), error);
    return inverted;
}

bool QVExtendaPathHandler::style(std::uint64_t* style, FxPathID path, FxError* error)
{
    FxError own{};
    std::uint64_t result = kFxPathStyle_Linear;
    if (QVRotoshape* mask = _rotoShape(path, &own))
        result = _interpToPathStyle(mask->getShape().getInterpolation());
    if (style)
        *style = result;
    return pathReport(error, own);
}
std::uint64_t QVExtendaPathHandler::styleOfPath(FxPathID path, FxError* error)
{
    std::uint64_t result = kFxPathStyle_Linear;
    style(&result, path, error);
    return result;
}

bool QVExtendaPathHandler::lengthOfPath(double* length, FxPathID path, FxTime time, FxError* error)
{
    FxError own{};
    Path p;
    double result = 0.0;
    // Resolving the path fills in the state and matrix that the contour length is measured with.
    // If it fails, the caller receives 0.
    if (_path(p, path, time, &own))
        result = p.mask->getReparametrizedContourLength(p.state, false, &p.m);
    if (length)
        *length = result;
    return pathReport(error, own);
}
double QVExtendaPathHandler::lengthOfPathAtTime(FxPathID path, double time, FxError* error)
{
    double length = 0.0;
    lengthOfPath(&length, path, pathFrameTime(time), error);
    return length;
}

bool QVExtendaPathHandler::lengthOfSegment(double* length, std::uint32_t segment, FxPathID path, FxTime time,
                                           FxError* error)
{
    FxError own{};
    Path p;
    double result = 0.0;
    if (_path(p, path, time, &own))
        result = _lengthOfSegment(segment, p, &own);
    if (length)
        *length = result;
    return pathReport(error, own);
}
double QVExtendaPathHandler::lengthOfSegmentAtTime(std::uint32_t segment, FxPathID path, double time,
                                                   FxError* error)
{
    double length = 0.0;
    lengthOfSegment(&length, segment, path, pathFrameTime(time), error);
    return length;
}

bool QVExtendaPathHandler::numberOfVertices(std::uint32_t* count, FxPathID path, FxTime time, FxError* error)
{
    FxError own{};
    Path p;
    std::uint32_t result = 0;
    if (_path(p, path, time, &own))
        result = _numberOfVertices(p);
    if (count)
        *count = result;
    return pathReport(error, own);
}
std::uint32_t QVExtendaPathHandler::numberOfVerticesInPathAtTime(FxPathID path, double time, FxError* error)
{
    std::uint32_t count = 0;
    numberOfVertices(&count, path, pathFrameTime(time), error);
    return count;
}

bool QVExtendaPathHandler::vertex(FxVertex* vertex, std::uint32_t index, FxPathID path, FxTime time,
                                  FxError* error)
{
    FxError own{};
    Path p;
    // The boolean from _vertex can be dropped because its failure is recorded in own. If the path
    // is not found, the caller's vertex is left as it was.
    if (_path(p, path, time, &own))
        _vertex(vertex, index, p, &own);
    return pathReport(error, own);
}
bool QVExtendaPathHandler::vertexAtTime(FxVertex* vertex, std::uint32_t index, FxPathID path, double time,
                                        FxError* error)
{
    // The parameter hides the method of the same name, so the call needs this->.
    return this->vertex(vertex, index, path, pathFrameTime(time), error);
}

bool QVExtendaPathHandler::pointAtPercentageOfDistance(FxPoint2D* point, double fraction, FxPathID path,
                                                       FxTime time, FxError* error)
{
    FxError own{};
    Path p;
    FxPoint2D result;
    if (_path(p, path, time, &own)) {
        double x = 0, y = 0;
        // The point comes back in the mask's own space and needs the path's matrix before it is
        // handed out. Here the fraction is one of distance along the contour, while
        // pointAtPercentageOfParameter gives each segment an equal share whatever its length.
        p.mask->getReparametrizedPointOnContour(p.state, fraction, &x, &y, nullptr, nullptr, true, nullptr, true);
        result = pathPoint(p.m, x, y);
    }
    if (point)
        *point = result;
    return pathReport(error, own);
}
FxPoint2D QVExtendaPathHandler::pointAtPercentageOfDistanceAtTime(double fraction, FxPathID path, double time,
                                                                  FxError* error)
{
    FxPoint2D point;
    pointAtPercentageOfDistance(&point, fraction, path, pathFrameTime(time), error);
    return point;
}

bool QVExtendaPathHandler::pointAtPercentageOfParameter(FxPoint2D* point, double fraction, FxPathID path,
                                                        FxTime time, FxError* error)
{
    FxError own{};
    Path p;
    FxPoint2D result;
    if (_path(p, path, time, &own))
        result = _pointAtPercentageOfParameter(fraction, p, &own);
    // Ensures that a failed evaluation hands out a default point.
    if (own.code != 0)
        result = {};
    if (point)
        *point = result;
    return pathReport(error, own);
}
FxPoint2D QVExtendaPathHandler::pointAtPercentageOfParameterAtTime(double fraction, FxPathID path, double time,
                                                                   FxError* error)
{
    FxPoint2D point;
    pointAtPercentageOfParameter(&point, fraction, path, pathFrameTime(time), error);
    return point;
}

bool QVExtendaPathHandler::blendMode(std::uint32_t* mode, FxPathID path, FxError* error)
{
    FxError own{};
    std::uint32_t result = 0;
    if (QVRotoshape* mask = _rotoShape(path, &own)) {
        const std::int32_t value = mask->getShape().getMaskBlendModeChannel()->getValueAsInt(kCMTimeZero);
        // Only 1 to 3 are passed on; any other channel value, such as 5, is reported as 0.
        result = value >= 1 && value <= 3 ? static_cast<std::uint32_t>(value) : 0u;
    }
    if (mode)
        *mode = result;
    return pathReport(error, own);
}
std::uint32_t QVExtendaPathHandler::blendModeOfPath(FxPathID path, FxError* error)
{
    std::uint32_t mode = 0;
    blendMode(&mode, path, error);
    return mode;
}

bool QVExtendaPathHandler::setPathToColor(FxPathID path, std::uint32_t color, FxError* error)
{
    FxError own{};
    // A double holds every 32-bit value exactly, so the packed colour survives the conversion. It
    // is set at time zero.
    if (QVRotoshape* mask = _rotoShape(path, &own))
        if (auto* channel = dynamic_cast<QVChannel*>(mask->getShape().getChannel(QVShape::kMaskColorID)))
            channel->setValueAndIgnoreRecordOption(kCMTimeZero, double(color));
    return pathReport(error, own);
}
bool QVExtendaPathHandler::setPathColor(FxPathID path, std::uint32_t color, FxError* error)
{
    return setPathToColor(path, color, error);
}

bool QVExtendaPathHandler::pathGeometryInfo(FxPathGeometryInfo* info, FxPathID path, FxTime time, FxError* error)
{
    FxError own{};
    Path p;
    if (_path(p, path, time, &own) && info) {
        // Cleared first, so fields that do not belong to the path's kind read as zero. A null info
        // with a valid path is accepted, and an invalid path leaves the structure untouched.
        info->roundness = 0.0;
        info->radius = {};
        info->size = {};
        const std::uint64_t style = _interpToPathStyle(p.kind);
        if (style == kFxPathStyle_Circle) {
            info->roundness = p.r;
            info->radius = {p.w, p.h};
        } else if (style == kFxPathStyle_Rectangle) {
            info->size = {p.w, p.h};
        }
        // Given for every style. Radius and size above are the untransformed channel values, so
        // this matrix is needed to place them.
        info->transform = FxMatrixFromKWMatrix(p.m);
    }
    return pathReport(error, own);
}
