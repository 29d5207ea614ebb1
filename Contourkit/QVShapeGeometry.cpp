// The geometry of a shape: its contours, re-parametrised and rounded
// outlines, their caches, the signed area, winding, convexity and
// self-intersection, and points along the outline.
#include <Contourkit/QVShape.h>

#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPercentOverRange.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelUint32.h>

#include <kernwell/KWAlgorithm.h>
#include <kernwell/KWCurveFit.h>
#include <kernwell/KWVector3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

using Vec = KWVector2<double>;
using Matrix = KWMatrix44Tmpl<double>;

// An absolute tolerance, not scaled to the size of the shape; coordinates, curve parameters,
// matrix scales and w are all held against it. Added before a floor, it also makes a quotient that
// falls just short of a half, such as 50.49999999, round up like an exact half.
constexpr double kGeometryEpsilon = 1e-7;
constexpr double kSuperEllipseAngleStep = 0.03490658503988659; // 2 degrees
// One curve parameter unit per quarter turn: 90 degrees are 45 sweep steps of 2 degrees, and 45
// times 1/45 is 1. Changing the angle step means changing this value with it.
constexpr double kSuperEllipseParameterStep = 1.0 / 45.0;
// Upper limit of 1048576 on the samples made for one outline. It turns a tiny or zero spacing into
// a bounded amount of work and memory instead of a loop that hardly ends.
constexpr std::size_t kSampleBudget = std::size_t(1) << 20;

// Maps a point of the plane z = 0 and divides by w. A w of 0 gives infinite or NaN coordinates; in
// the rectangle walks these reach the side lengths, and walkSides then stops at its test for a
// finite total.
Vec mapHomogeneous(const Matrix& m, const Vec& p)
{
    const double x = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3);
    const double y = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3);
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 3);
    return {x / w, y / w};
}

// The lists keep the latest hit or insert at the front, so dropping from the back removes the
// least recently used entry. The entry is destroyed with it, and raw pointers handed out for it
// end there.
template <class List>
void trimCache(List& list, std::size_t limit)
{
    while (list.size() > limit)
        list.pop_back();
}

// The shape-space length of `distance` render units along x and along y
// under the inverse V of a scale-and-shear matrix.
double inverseSpan(const Matrix& v, double distance)
{
    // Sends the points (distance, 0) and (0, distance) through the inverse and keeps the smaller
    // result, so the axis with the larger scale decides. With scales 2 and 4 and a distance of 2
    // the spans are 1 and 0.5, and 0.5 is returned.
    const double ax = std::fabs((v(0, 3) + distance * v(0, 0)) / (v(3, 3) + distance * v(3, 0)));
    const double ay = std::fabs((v(1, 3) + distance * v(1, 1)) / (v(3, 3) + distance * v(3, 1)));
    return std::min(ax, ay);
}

} // namespace

// ---- Matrices and steps ------------------------------------------------------------------------

void QVShape::scaleShearMatrix(const QVShapeRenderParams& p, bool replaceTiny, Matrix& m) const
{
    m = Matrix();
    // The shear angles pre-multiplied into the identity.
    m.leftShear(p.shearX, p.shearY);
    // With replaceTiny a scale of 0 becomes 1e-7, which keeps the matrix invertible for callers
    // that need a step from it. The sign survives, so a mirrored shape stays mirrored: -1e-9
    // becomes -1e-7. Without replaceTiny a zero scale stays and the matrix may have no inverse.
    auto scaled = [replaceTiny](double s) {
        if (replaceTiny && std::fabs(s) < kGeometryEpsilon)
            return s < 0 ? -kGeometryEpsilon : kGeometryEpsilon;
        return s;
    };
    if (p.scaleX != 1.0) {
        const double s = scaled(p.scaleX);
        // Scaling a whole row multiplies from the left, so a point is sheared first and scaled
        // afterwards. Scaling the column instead would swap that order and give another outline
        // whenever both are set.
        for (int c = 0; c < 4; ++c)
            m(0, c) *= s;
    }
    if (p.scaleY != 1.0) {
        const double s = scaled(p.scaleY);
        for (int c = 0; c < 4; ++c)
            m(1, c) *= s;
    }
}

// Finds how far apart samples may lie in shape space so that they are at most about 2 units apart
// once scaled. A scale of 4 on x gives 2 / 4 = 0.5; a scale of 0.5 on both axes gives 4, which the
// cap brings back to 2.
double QVShape::getSamplingStep(const QVShapeRenderParams& p) const
{
    Matrix m;
    scaleShearMatrix(p, true, m);
    Matrix v;
    if (!v.invert(m, 0))
        return 2.0;
    const double step = std::min(2.0, inverseSpan(v, 2.0));
    // Zero, infinite and NaN steps fall back to 2, so the result is above 0 and at most 2, and
    // callers can divide by it.
    return step > 0 && std::isfinite(step) ? step : 2.0;
}

// The space in which outlines are measured and walked. With preserveScale the shape's own scale
// and shear are left out and just the caller's matrix counts. Otherwise the scale is taken as it
// is, even 0, so the result need not have an inverse; finishWalk tests for that.
Matrix QVShape::getSamplingMatrix(const QVShapeRenderParams& p, const Matrix* matrix) const
{
    if (p.preserveScale)
        return matrix ? *matrix : Matrix();
    Matrix s;
    scaleShearMatrix(p, false, s);
    if (matrix)
        s.rightMult(*matrix);
    return s;
}

// ---- Caches ----------------------------------------------------------------------------------------

bool QVShape::timeMatches(const QVShapeContour& contour, const QVShapeRenderState& state, bool animated) const
{
    // An outline that is not animated is the same at each time, so an entry built for any time
    // fits. An animated one needs exactly the same time; there is no tolerance between
    // neighbouring frames.
    return !animated || CMTimeCompare(contour.time, state.time) == 0;
}

std::size_t QVShape::getContourCacheSize() const
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    return _contours.size();
}

std::size_t QVShape::getReparametrizedCacheSize() const
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    return _reparametrized.size();
}

std::size_t QVShape::getRoundnessCacheSize() const
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    return _rounded.size();
}

// Expects the caller to hold _lock, since it reorders or empties the list. The key is time (if
// animated), matrix and parameter set, with a null matrix stored and compared as the default
// matrix, so null and an explicit identity share an entry.
const QVShapeContour* QVShape::getCachedContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                                const Matrix* matrix)
{
    const Matrix key = matrix ? *matrix : Matrix();
    // A dirty flag drops the entries for all times, matrices and parameter sets, not just the one
    // asked for. The flag stays set here; updateContour clears it once a new contour exists.
    if (params.contourDirty) {
        _contours.clear();
        return nullptr;
    }
    const bool animated = isShapeContourAnimated();
    for (auto it = _contours.begin(); it != _contours.end(); ++it) {
        const QVShapeContour& c = **it;
        if (timeMatches(c, state, animated) && c.matrix == key && c.paramSetSelector == state.alternateSet) {
            // Splicing relinks the list node without copying the contour, so pointers to it stay
            // valid while it becomes the last candidate for trimming.
            _contours.splice(_contours.begin(), _contours, it);
            return _contours.front().get();
        }
    }
    return nullptr;
}

// The returned contour belongs to the cache. It lives until the list is cleared or enough other
// contours push it out, so code that goes on using the pointer should hold the recursive _lock
// around the call and the use, as calculateBounds does.
const QVShapeContour* QVShape::getContour(const QVShapeRenderState& state, QVShapeRenderParams& params)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    if (const QVShapeContour* hit = getCachedContour(state, params, nullptr))
        return hit;
    return updateContour(state, params, nullptr);
}

const QVShapeContour* QVShape::getRenderContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                                const Matrix* matrix)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    if (const QVShapeContour* hit = getCachedContour(state, params, matrix))
        return hit;
    return updateContour(state, params, matrix);
}

const QVShapeContour* QVShape::getOSCContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                             const Matrix* matrix)
{
    return getRenderContour(state, params, matrix);
}

void QVShape::update(const QVShapeRenderState& state, QVShapeRenderParams& params, bool /*flag*/)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    getContour(state, params);
}

KWRect<double> QVShape::calculateBounds(const QVShapeRenderState& state)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    QVShapeRenderParams& params = getCurrentRenderParams(state);
    const QVShapeContour* contour = getContour(state, params);
    KWRect<double> bounds;
    for (std::size_t i = 0; i < contour->size(); ++i)
        bounds |= Vec(contour->xs[i], contour->ys[i]);
    // The lookup hands out a const contour, but the entry itself is owned by this shape and not
    // const. Writing the bounds into it keeps the cached entry in step with the returned
    // rectangle, and the lock covers the write.
    const_cast<QVShapeContour*>(contour)->bounds = bounds;
    params.contourDirty = false;
    return bounds;
}

// ---- Control polygon and contours ----------------------------------------------------------------

std::vector<Vec> QVShape::controlPolygon(const QVShapeRenderState& state, const QVShapeRenderParams& params) const
{
    // Lists the points in path order: input handle, vertex, output handle. Tangents are offsets
    // from their vertex, hence the additions. If just one of the two is non-zero both handles are
    // still listed, so the vertex then appears twice; four vertices with tangents give 12 points.
    std::vector<Vec> points;
    // For a B-spline the vertices alone form the control polygon, so stored tangents are left out
    // even when they are not zero.
    const bool tangents = params.interpolation != kBSpline;
    for (std::size_t i : _curve->getEnabledVerticesList(state.time)) {
        Vec p, in, out;
        _curve->getVertexValue(i, state.time, p.x, p.y);
        _curve->getInputTangent(i, state.time, in.x, in.y);
        _curve->getOutputTangent(i, state.time, out.x, out.y);
        const bool hasTangent = std::fabs(in.x) >= kGeometryEpsilon || std::fabs(in.y) >= kGeometryEpsilon ||
                                std::fabs(out.x) >= kGeometryEpsilon || std::fabs(out.y) >= kGeometryEpsilon;
        if (tangents && hasTangent)
            points.push_back(p + in);
        points.push_back(p);
        if (tangents && hasTangent)
            points.push_back(p + out);
    }
    return points;
}

// Writes the four vertices left, top, right, bottom with handles of kKappa times the radius. For
// radii 10 and 5 they are (-10, 0), (0, 5), (10, 0) and (0, -5). Vertices are added just up to
// four and then overwritten, so a curve can be reused from call to call; one that already has more
// than four keeps the surplus, so pass an empty curve or one filled here.
void QVShape::setKappaCurve(QVChannelShape& curve, const CMTime& t, double rx, double ry) const
{
    while (curve.getNumberOfVertices() < 4)
        curve.appendVertex(t, 0, 0);
    const double k = kKappa;
    const double points[4][6] = {{-rx, 0, 0, -k * ry, 0, k * ry},
                                 {0, ry, -k * rx, 0, k * rx, 0},
                                 {rx, 0, 0, k * ry, 0, -k * ry},
                                 {0, -ry, k * rx, 0, -k * rx, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        curve.setVertexValue(i, t, points[i][0], points[i][1]);
        curve.setInputTangent(i, t, points[i][2], points[i][3]);
        curve.setOutputTangent(i, t, points[i][4], points[i][5]);
    }
    curve.setCurveKind(QVChannelCurve::kKindBezier);
    curve.closeCurve();
}

void QVShape::buildEllipseContour(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                                  QVShapeContour& contour, const Matrix* matrix)
{
    const double rx = params.ellipseRadiusX;
    const double ry = params.ellipseRadiusY;
    const double curvature = params.ellipseCurvature;
    // Low curvature is drawn as the bounding rectangle of the ellipse. The path starts at the
    // middle of the left side, which gives the corners the parameters 1 to 4;
    // getRectangleFromCircleReparametrizedContour numbers its sides the same way, and
    // getWriteOnEffect compares the two scales.
    if (curvature < 0.01) {
        const double corners[5][2] = {{-rx, 0}, {-rx, ry}, {rx, ry}, {rx, -ry}, {-rx, -ry}};
        for (int i = 0; i < 5; ++i)
            contour.append(i, corners[i][0], corners[i][1]);
        return;
    }
    if (curvature > 0.99) {
        // Made on the first near-circular contour and then kept. Later calls find its four
        // vertices and just overwrite them.
        if (!_auxiliaryCurve)
            _auxiliaryCurve = std::make_unique<QVChannelShape>(KWString(""), nullptr, 0, 0);
        setKappaCurve(*_auxiliaryCurve, state.time, rx, ry);
        const Matrix* m = matrix && !matrix->isIdentity() ? matrix : nullptr;
        _auxiliaryCurve->getCurve(state.time, QVChannelCurve::kKindBezier, true, m, contour.params, contour.xs,
                                  contour.ys);
        return;
    }
    // The super-ellipse sweep; samples closer than the minimum spacing are
    // left out (the spacing has neither the tiny-scale replacement nor the
    // cap of the sampling step).
    double spacing = 0;
    {
        Matrix m;
        scaleShearMatrix(params, false, m);
        Matrix v;
        // If the matrix has no inverse the spacing stays 0, and then just samples that coincide
        // exactly with the one before are left out.
        if (v.invert(m, 0)) {
            spacing = inverseSpan(v, 2.0);
            if (!std::isfinite(spacing))
                spacing = 0;
        }
    }
    double parameter = 0;
    bool first = true;
    // The parameter advances even for a sample that is left out, so it stays tied to the angle and
    // not to the number of samples kept. The first point is written as exactly (-rx, 0); testing
    // `first` before the distance also avoids reading back() of an empty list.
    auto visit = [&](double angle) {
        Vec p = first ? Vec(-rx, 0) : KWAlgorithm::superEllipse(angle, rx, ry, curvature);
        if (first || (p - Vec(contour.xs.back(), contour.ys.back())).length() > spacing)
            contour.append(parameter, p.x, p.y);
        first = false;
        parameter += kSuperEllipseParameterStep;
    };
    // The upper half, from the left end over the top towards the right. Angles are computed from k
    // rather than added up, so rounding errors do not build up along the sweep.
    for (int k = 0;; ++k) {
        const double angle = M_PI - k * kSuperEllipseAngleStep;
        if (!(angle > 0))
            break;
        visit(angle);
    }
    // The lower half, from 2π, which is the right end again, back down to π at the left end. Both
    // halves run in the same direction round the outline, so the parameter goes on from about 2 to
    // about 4.
    for (int k = 0;; ++k) {
        const double angle = 2 * M_PI - k * kSuperEllipseAngleStep;
        if (!(angle >= M_PI))
            break;
        visit(angle);
    }
}

// Turns sampled points into vertices with tangents. With 7 fitted points the vertices are points
// 0, 3 and 6; points 2 and 4 become the input and output tangents of vertex 3, stored as offsets
// from it. Fewer than five points skip the fit and are read in the same pattern. The list is taken
// by value because the fit replaces it.
void QVShape::appendFittedCurve(QVChannelCurve& curve, const CMTime& t, std::vector<Vec> points)
{
    // The fitted list runs vertex, control, control, vertex, …: every third
    // point is a vertex, the controls around it its tangents.
    if (points.size() >= 5)
        points = KWCurveFit::FitCurve(points, 0.1);
    const std::size_t n = points.size();
    for (std::size_t k = 0; k < n; k += 3) {
        const QVVertex2D v = curve.appendVertex(t, points[k].x, points[k].y);
        const std::size_t index = static_cast<std::size_t>(curve.getVertexIndex(v));
        if (k > 0)
            curve.setInputTangent(index, t, points[k - 1].x - points[k].x, points[k - 1].y - points[k].y);
        if (k + 1 < n)
            curve.setOutputTangent(index, t, points[k + 1].x - points[k].x, points[k + 1].y - points[k].y);
    }
}

// Builds a contour unconditionally and makes it the front entry; the callers look in the cache
// first and hold _lock. On return the contour flag in params is clear, so the next request with
// the same key is a hit.
const QVShapeContour* QVShape::updateContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                             const Matrix* matrix)
{
    auto contour = std::make_unique<QVShapeContour>(state.time);
    const std::int32_t kind = getInterpolation();
    const double rx = params.ellipseRadiusX;
    const double ry = params.ellipseRadiusY;
    if (kind == kEllipse) {
        buildEllipseContour(state, params, *contour, matrix);
        contour->convex = true;
        contour->selfIntersecting = false;
    } else if (kind == kRectangle) {
        // For a rectangle the two radius values are the full width and height, hence the halves,
        // while an ellipse uses them as half extents. A value of 10 on x spans -5 to 5 here and
        // -10 to 10 in an ellipse. The four corners have no closing sample, and the matrix does
        // not change them.
        const double corners[4][2] = {{-rx / 2, ry / 2}, {rx / 2, ry / 2}, {rx / 2, -ry / 2}, {-rx / 2, -ry / 2}};
        for (int i = 0; i < 4; ++i)
            contour->append(i, corners[i][0], corners[i][1]);
        contour->convex = true;
        contour->selfIntersecting = false;
    } else {
        // The control polygon has to be stored before the two checks below, since both read
        // contour.points and not the sampled curve.
        contour->points = controlPolygon(state, params);
        const Matrix* m = matrix && !matrix->isIdentity() ? matrix : nullptr;
        _curve->getCurve(state.time, getCurveKind(), params.closed != 0, m, contour->params, contour->xs,
                         contour->ys);
        checkConvexity(state, params, *contour);
        checkSelfIntersection(state, params, *contour);
    }
    // With reverse false the check just measures and leaves the curve alone. The flag comes out
    // true for a negative or zero signed area and also for open paths. The rectangle's corner
    // order above gives a negative area, so an untransformed rectangle is true.
    contour->counterClockwise = !checkWindingOrder(state, params, matrix, false);
    contour->recomputeBounds();
    contour->matrix = matrix ? *matrix : Matrix();
    contour->paramSetSelector = state.alternateSet;
    _contours.push_front(std::move(contour));
    trimCache(_contours, kContourCacheSize);
    params.contourDirty = false;
    return _contours.front().get();
}

// ---- Re-parametrised contours -------------------------------------------------------------------

const QVShapeReparametrizedContour* QVShape::getReparametrizedContour(const QVShapeRenderState& state,
                                                                      QVShapeRenderParams& params,
                                                                      const Matrix* matrix)
{
    // A dirty flag skips the search altogether; updateReparametrizedContour then empties the list
    // before it builds. On an ordinary miss the other entries are kept and the new one joins them.
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    if (!params.reparametrizedDirty) {
        // A contour is sampled (and measured) under its matrix: one made under
        // another matrix has another length and other samples.
        const bool animated = isShapeContourAnimated();
        const Matrix wanted = matrix ? *matrix : Matrix();
        for (auto it = _reparametrized.begin(); it != _reparametrized.end(); ++it) {
            const QVShapeReparametrizedContour& c = **it;
            if (timeMatches(c, state, animated) && c.paramSetSelector == state.alternateSet &&
                c.matrix == wanted) {
                _reparametrized.splice(_reparametrized.begin(), _reparametrized, it);
                return _reparametrized.front().get();
            }
        }
    }
    updateReparametrizedContour(state, params, matrix);
    return _reparametrized.front().get();
}

// `lock` adds a lock for the length of this call; the inner lookup takes the recursive mutex in
// either case. The returned pointer outlives both, so a caller that reads the samples afterwards
// should already hold _lock. `length`, when given, receives the length under the sampling matrix.
const QVShapeReparametrizedContour* QVShape::getReparametrizedContourForOutlines(const QVShapeRenderState& state,
                                                                                 QVShapeRenderParams& params,
                                                                                 double* length, bool lock,
                                                                                 const Matrix* matrix)
{
    std::unique_lock<KWRecursiveMutex> guard(_lock, std::defer_lock);
    if (lock)
        guard.lock();
    const QVShapeReparametrizedContour* contour = getReparametrizedContour(state, params, matrix);
    if (length)
        *length = contour ? contour->length : 0;
    return contour;
}

double QVShape::getReparametrizedContourLength(const QVShapeRenderState& state, bool lock, const Matrix* matrix)
{
    const QVShapeRenderState copy = state;
    double length = 0;
    const QVShapeReparametrizedContour* contour =
        getReparametrizedContourForOutlines(copy, getCurrentRenderParams(copy), &length, lock, matrix);
    return contour ? length : 0;
}

// Each kind of shape fills the samples in its own way; the steps after the branches are shared and
// their order matters. Snapping needs the curve parameters of the raw samples, rounding replaces
// those parameters by arc lengths, and the natural table interpolates whatever samples are final.
void QVShape::updateReparametrizedContour(const QVShapeRenderState& state, QVShapeRenderParams& params,
                                          const Matrix* matrix)
{
    if (params.reparametrizedDirty)
        _reparametrized.clear();
    const Matrix sampling = getSamplingMatrix(params, matrix);
    const double step = getSamplingStep(params);
    auto contour = std::make_unique<QVShapeReparametrizedContour>(state.time);
    const std::int32_t kind = getInterpolation();
    const bool identity = !matrix || matrix->isIdentity();

    // Resamples the contour's path at N equal steps of arc length.
    auto resample = [&](QVShapeReparametrizedContour& c, double spacing) {
        const double length = c.position->getLength(state.time, &sampling);
        c.length = std::isfinite(length) ? length : 0;
        if (!std::isfinite(length) || !(length > 0)) {
            c.length = 0;
            return;
        }
        double n = std::floor(length / spacing + 0.5 + kGeometryEpsilon);
        if (!std::isfinite(n) || n > static_cast<double>(kSampleBudget))
            n = static_cast<double>(kSampleBudget);
        if (n < 1)
            n = 1;
        c.position->getPositionsReparametrizedWithRange(state.time, static_cast<std::size_t>(n), c.xs, c.ys,
                                                        c.params, &sampling);
    };

    if (kind == kEllipse && params.ellipseCurvature < 0.01) {
        getRectangleFromCircleReparametrizedContour(state, params, *contour, step, sampling, matrix);
    } else if (kind == kEllipse) {
        // The contour is taken without the matrix because the matrix already enters through
        // `sampling` when the path is measured. Applying it here too would count it twice.
        const QVShapeContour* c = getContour(state, params);
        QVChannelShape temporary(KWString(""), nullptr, 0, 0);
        temporary.setCurveKind(QVChannelCurve::kKindBezier);
        if (params.ellipseCurvature > 0.99) {
            setKappaCurve(temporary, state.time, params.ellipseRadiusX, params.ellipseRadiusY);
        } else {
            std::vector<Vec> points;
            for (std::size_t i = 0; i < c->size(); ++i)
                points.emplace_back(c->xs[i], c->ys[i]);
            appendFittedCurve(temporary, state.time, std::move(points));
        }
        temporary.closeCurve();
        contour->position->generatePathFromShape(temporary, true, state.time, QVChannelCurve::kKindBezier);
        // The length is measured under the sampling matrix, so a fixed 2.0 is a distance in that
        // space. The shape-space step, which already has the scale divided out, is not used for
        // ellipses.
        resample(*contour, 2.0);
        contour->convex = true;
        contour->selfIntersecting = false;
        // The untransformed ellipse runs left, top, right, bottom, whose signed area is negative,
        // so the answer is known. A matrix that mirrors one axis turns the sign round, so then it
        // has to be measured.
        contour->counterClockwise = identity ? true : !checkWindingOrder(state, params, matrix, false);
    } else if (kind == kRectangle) {
        getRectangleReparametrizedContour(state, params, *contour, step, sampling, matrix);
    } else {
        contour->position->generatePathFromShape(*_curve, params.closed != 0, state.time, getCurveKind());
        resample(*contour, step);
        contour->points = controlPolygon(state, params);
        contour->counterClockwise = !checkWindingOrder(state, params, matrix, false);
        checkConvexity(state, params, *contour);
        checkSelfIntersection(state, params, *contour);
    }
    contour->paramSetSelector = state.alternateSet;
    contour->matrix = matrix ? *matrix : Matrix();
    // The box is taken before rounding. Rounding replaces samples by averages of samples, and
    // these cannot leave the box, so it still encloses a rounded outline but may be larger than
    // necessary.
    contour->recomputeBounds();
    snapToControlPoints(state, params, *contour);
    // Ellipses are not rounded. sampledContour relies on this when it gives an ellipse its plain
    // contour, and convertGeometricShapeToBezier resets the roundness for the same reason.
    if (params.roundness > 0 && kind != kEllipse)
        roundContour(params, *contour, step);
    if (params.strokeNatural)
        buildNaturalTable(*contour);
    _reparametrized.push_front(std::move(contour));
    trimCache(_reparametrized, kReparametrizedCacheSize);
    params.reparametrizedDirty = false;
}

// Equal steps of arc length usually miss the vertices. This moves the sample nearest in parameter
// onto each enabled vertex so that corners stay sharp. It is left out with any roundness other
// than 0, so snapping and rounding do not both act on one contour.
void QVShape::snapToControlPoints(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                                  QVShapeReparametrizedContour& c) const
{
    if (!_strokeFolder->isEnabled() || _strokeMode->getValueAsInt(state.time) != 0 || isGeometricShape())
        return;
    const std::int32_t interpolation = getInterpolation();
    if (interpolation == 3 || interpolation == kBSpline || params.roundness != 0)
        return;
    const std::vector<std::size_t> enabled = _curve->getEnabledVerticesList(state.time);
    if (enabled.empty())
        return;
    std::size_t i = 0;
    const std::size_t n = c.params.size();
    for (std::size_t vertex : enabled) {
        double x = 0, y = 0;
        _curve->getVertexValue(vertex, state.time, x, y);
        const double u = _curve->getVertexParametricValue(vertex, state.time);
        // Samples and vertices both run in rising parameter order, so i moves on from vertex to
        // vertex instead of restarting. With sample parameters 0, 0.4, 0.9, 1.4 and a vertex at 1,
        // i stops at 1.4, and the step back below picks 0.9 because it is nearer. That sample then
        // takes the vertex's position and the parameter 1.
        while (i < n && c.params[i] < u)
            ++i;
        if (i >= n)
            continue;
        if (std::fabs(c.params[i] - u) < kGeometryEpsilon)
            continue;
        if (i > 0 && std::fabs(c.params[i - 1] - u) < std::fabs(c.params[i] - u))
            --i;
        c.xs[i] = x;
        c.ys[i] = y;
        c.params[i] = u;
    }
}

// Tabulates the outline at equal steps of 0.05 in the curve parameter instead of equal arc length.
// After the first sample come 0.05, 0.1 and so on, each interpolated between the two samples
// around it: between parameters 0 and 0.08 the value 0.05 lies at a fraction of 0.625.
void QVShape::buildNaturalTable(QVShapeReparametrizedContour& c) const
{
    c.naturalParams.clear();
    c.naturalXs.clear();
    c.naturalYs.clear();
    const std::size_t n = c.params.size();
    if (n == 0)
        return;
    c.naturalParams.push_back(c.params[0]);
    c.naturalXs.push_back(c.xs[0]);
    c.naturalYs.push_back(c.ys[0]);
    std::size_t k = 1;
    double e = 0.05 * static_cast<double>(k);
    for (std::size_t i = 1; i < n; ++i) {
        // A while and not an if, because one gap between samples can hold several multiples of
        // 0.05. The multiple is recomputed from k each time so that repeated addition does not
        // drift away from the sample parameters.
        while (e <= c.params[i]) {
            if (std::fabs(c.params[i] - e) < kGeometryEpsilon) {
                c.naturalParams.push_back(e);
                c.naturalXs.push_back(c.xs[i]);
                c.naturalYs.push_back(c.ys[i]);
            } else {
                const double span = c.params[i] - c.params[i - 1];
                const double f = span != 0 ? (e - c.params[i - 1]) / span : 0;
                c.naturalParams.push_back(e);
                c.naturalXs.push_back(c.xs[i - 1] + f * (c.xs[i] - c.xs[i - 1]));
                c.naturalYs.push_back(c.ys[i - 1] + f * (c.ys[i] - c.ys[i - 1]));
            }
            ++k;
            e = 0.05 * static_cast<double>(k);
        }
    }
}

// Rectangle walks: samples every `step` of arc length around a loop of
// sides, continuing across corners. Sides shorter than 1e-7 hold no
// sample. The walk ends with the closing sample (the first one again, at
// the end parameter): the step that lands on the start, or one appended.
namespace {

// One straight side in the sampled space, with its length kept so that the walk need not compute
// it again. A point at fraction f of the side has the parameter firstParameter + f *
// parameterSpan.
struct WalkSide {
    Vec a, b;
    double length;
    double firstParameter;
    double parameterSpan;
};

// For a 10 by 5 rectangle and a step of 4 the total is 30, with samples at 0, 4, … 28 and then the
// closing one, 9 in all. The sample at 12 lies 2 into the second side of length 5, so its
// parameter is 1 + 0.4 = 1.4.
void walkSides(QVShapeReparametrizedContour& contour, const std::vector<WalkSide>& sides, double step,
               double endParameter)
{
    double total = 0;
    for (const WalkSide& side : sides)
        total += side.length;
    // Sides that are all empty or have coordinates that are not finite leave the contour without
    // samples. The later calls to front() rely on getting past this point and adding the first
    // corner.
    if (!std::isfinite(total) || !(total > 0))
        return;
    // Dividing the total by the budget less one leaves room for the first sample, so the count
    // including the closing one stays within the budget. The negated comparison also catches a NaN
    // step.
    if (!(step > 0) || total / step > static_cast<double>(kSampleBudget - 1))
        step = total / static_cast<double>(kSampleBudget - 1);
    std::size_t side = 0;
    double sideStart = 0;
    for (std::size_t k = 0;; ++k) {
        const double d = static_cast<double>(k) * step;
        // When the total is a multiple of the step, such as 30 with step 5, the last step lands on
        // the start. It becomes the closing sample, so the start is not written twice with
        // different parameters.
        if (k > 0 && std::fabs(d - total) < kGeometryEpsilon) {
            contour.append(endParameter, contour.xs.front(), contour.ys.front());
            return;
        }
        if (d > total)
            break;
        // A distance that falls on a corner stays on the side that ends there; that side's end
        // parameter equals the next side's first, so the result is the same. Skipping sides
        // shorter than the tolerance also keeps the division by s.length away from 0.
        while (side < sides.size() &&
               (sides[side].length < kGeometryEpsilon || d > sideStart + sides[side].length + kGeometryEpsilon)) {
            sideStart += sides[side].length;
            ++side;
        }
        if (k == 0) {
            // The walk starts at the first corner, with its parameter, even
            // when the sides from it are empty.
            contour.append(sides.front().firstParameter, sides.front().a.x, sides.front().a.y);
            continue;
        }
        if (side >= sides.size())
            break;
        const WalkSide& s = sides[side];
        // The tolerance above can leave the distance slightly past the end of the side, so it is
        // clamped. At f = 1 the stored end point is used directly, which keeps corners free of
        // interpolation error.
        const double local = std::clamp(d - sideStart, 0.0, s.length);
        const double f = local / s.length;
        const Vec p = f >= 1 ? s.b : s.a + (s.b - s.a) * f;
        contour.append(s.firstParameter + f * s.parameterSpan, p.x, p.y);
    }
    contour.append(endParameter, contour.xs.front(), contour.ys.front());
}

// The sides were laid out in the sampled space, so the samples have to go back through the inverse
// of the same matrix to become shape coordinates. contour.length is not converted and stays a
// length in the sampled space. Without an inverse the samples stay as walked.
void finishWalk(QVShapeReparametrizedContour& contour, const Matrix& sampling)
{
    if (sampling.isIdentity())
        return;
    Matrix inverse;
    if (!inverse.invert(sampling, 0))
        return;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const Vec p = mapHomogeneous(inverse, Vec(contour.xs[i], contour.ys[i]));
        contour.xs[i] = p.x;
        contour.ys[i] = p.y;
    }
}

} // namespace

QVShapeReparametrizedContour& QVShape::getRectangleReparametrizedContour(const QVShapeRenderState& state,
                                                                         QVShapeRenderParams& params,
                                                                         QVShapeReparametrizedContour& contour,
                                                                         double step, const Matrix& sampling,
                                                                         const Matrix* matrix)
{
    const double w = params.ellipseRadiusX;
    const double h = params.ellipseRadiusY;
    // The corners are mapped before the walk so that the steps are equal in the sampled space.
    // Under unequal scales, equal steps in shape space would end up denser on some sides than on
    // others.
    const Vec p[4] = {mapHomogeneous(sampling, Vec(-w / 2, h / 2)), mapHomogeneous(sampling, Vec(w / 2, h / 2)),
                      mapHomogeneous(sampling, Vec(w / 2, -h / 2)), mapHomogeneous(sampling, Vec(-w / 2, -h / 2))};
    std::vector<WalkSide> sides;
    contour.length = 0;
    for (int s = 0; s < 4; ++s) {
        const Vec& a = p[s];
        const Vec& b = p[(s + 1) % 4];
        const double length = (b - a).length();
        sides.push_back({a, b, length, static_cast<double>(s), 1.0});
        contour.length += length;
    }
    walkSides(contour, sides, step, 4.0);
    finishWalk(contour, sampling);
    contour.convex = true;
    contour.selfIntersecting = false;
    contour.counterClockwise =
        !matrix || matrix->isIdentity() ? true : !checkWindingOrder(state, params, matrix, false);
    return contour;
}

QVShapeReparametrizedContour& QVShape::getRectangleFromCircleReparametrizedContour(
    const QVShapeRenderState& state, QVShapeRenderParams& params, QVShapeReparametrizedContour& contour, double step,
    const Matrix& sampling, const Matrix* matrix)
{
    const double rx = params.ellipseRadiusX;
    const double ry = params.ellipseRadiusY;
    const Vec p[4] = {mapHomogeneous(sampling, Vec(-rx, ry)), mapHomogeneous(sampling, Vec(rx, ry)),
                      mapHomogeneous(sampling, Vec(rx, -ry)), mapHomogeneous(sampling, Vec(-rx, -ry))};
    // The walk starts in the middle of the left side, so that side is split in two. Each half
    // still spans a whole parameter unit, which puts the corners at 1, 2, 3 and 4 and the end at
    // 5.
    const Vec m = (p[3] + p[0]) / 2.0;
    std::vector<WalkSide> sides;
    sides.push_back({m, p[0], (p[0] - m).length(), 0.0, 1.0});
    for (int s = 0; s < 3; ++s)
        sides.push_back({p[s], p[s + 1], (p[s + 1] - p[s]).length(), 1.0 + s, 1.0});
    sides.push_back({p[3], m, (m - p[3]).length(), 4.0, 1.0});
    contour.length = 0;
    for (const WalkSide& side : sides)
        contour.length += side.length;
    walkSides(contour, sides, step, 5.0);
    finishWalk(contour, sampling);
    contour.convex = true;
    contour.selfIntersecting = false;
    contour.counterClockwise =
        !matrix || matrix->isIdentity() ? true : !checkWindingOrder(state, params, matrix, false);
    return contour;
}

// ---- Rounding ---------------------------------------------------------------------------------------

void QVShape::roundContour(const QVShapeRenderParams& params, QVShapeReparametrizedContour& c, double step) const
{
    // Rounds by a moving average: each new point is the mean of 2W neighbouring samples, thinned
    // to a stride, and the polyline of the means is sampled again at equal distances. Afterwards
    // c.params holds arc lengths and no longer curve parameters.
    const std::size_t n = c.size();
    if (n == 0)
        return;
    const double radius = static_cast<double>(params.roundness);
    // W is the radius in samples, doubled: radius 10 with step 2 gives W = 10, a window of 20
    // samples. If W rounds to 0 the contour is left exactly as it was, parameters included.
    const double wReal = std::floor(2 * radius / step + 0.5 + kGeometryEpsilon);
    if (!(wReal >= 1))
        return;
    const auto w = static_cast<std::size_t>(std::min(wReal, static_cast<double>(kSampleBudget)));
    const double window = 2.0 * static_cast<double>(w);
    const double f = std::min(static_cast<double>(w) / 2.0, static_cast<double>(params.roundnessDetail));
    double h = f;
    {
        Matrix m;
        scaleShearMatrix(params, false, m);
        Matrix v;
        if (v.invert(m, 0)) {
            const double hx = std::fabs((v(0, 0) * f + v(0, 3)) / (v(3, 3) + v(3, 0) * f));
            const double hy = std::fabs((v(1, 1) * f + v(1, 3)) / (v(3, 3) + v(3, 1) * f));
            h = std::min(hx, hy);
        }
    }
    // Used in two ways below: first as the number of samples from one mean to the next, then as
    // the distance between the final samples. A large scale makes h small and so refines both; a
    // scale below 1 leaves f in force.
    double interval = std::min(f, h);
    const bool closed = params.closed != 0;

    // Window means by prefix sums (the same means as summing each window).
    std::vector<double> sx(n + 1, 0.0), sy(n + 1, 0.0);
    // Each term is divided by the window size here, so a difference of two sums is already a mean.
    // The cost then depends on n alone, however wide the window is.
    for (std::size_t i = 0; i < n; ++i) {
        sx[i + 1] = sx[i] + c.xs[i] / window;
        sy[i + 1] = sy[i] + c.ys[i] / window;
    }
    auto rangeSum = [&](const std::vector<double>& s, std::size_t from, std::size_t count) {
        // Samples from..from+count−1, cyclic.
        double total = 0;
        // A window can be longer than the whole outline, so complete rounds are counted first.
        // With n = 5, from = 4 and count = 12 there are two rounds plus samples 4 and 0; the last
        // branch adds the part that wraps past the end.
        const std::size_t cycles = count / n;
        total += static_cast<double>(cycles) * s[n];
        std::size_t rest = count % n;
        std::size_t start = from % n;
        if (start + rest <= n) {
            total += s[start + rest] - s[start];
        } else {
            total += s[n] - s[start] + s[start + rest - n];
        }
        return total;
    };
    // An open path has nothing beyond its ends, so the end samples are repeated to fill the
    // window. With n = 10, W = 3 and i = 1 the range is -2 to 3: two copies of sample 0 plus
    // samples 0 to 3, again six values. Near an end the copies keep the mean close to it.
    auto openSum = [&](const std::vector<double>& s, const std::vector<double>& v, std::ptrdiff_t from,
                       std::ptrdiff_t to) {
        // Samples from..to inclusive, each index clamped to 0..n−1.
        const auto last = static_cast<std::ptrdiff_t>(n) - 1;
        double total = 0;
        if (from < 0) {
            const std::ptrdiff_t below = std::min(to, std::ptrdiff_t(-1)) - from + 1;
            total += static_cast<double>(below) * v[0] / window;
            from = 0;
        }
        if (to > last) {
            const std::ptrdiff_t above = to - std::max(from, last + 1) + 1;
            if (above > 0)
                total += static_cast<double>(above) * v[n - 1] / window;
            to = last;
        }
        if (from <= to)
            total += s[static_cast<std::size_t>(to) + 1] - s[static_cast<std::size_t>(from)];
        return total;
    };

    std::vector<Vec> means;
    double counter = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Lets through one sample per stride: an interval of 3 takes samples 2, 5, 8 and so on,
        // and an interval of 1 or less takes them all. A fraction rounds the stride up, so 2.5
        // also gives 3.
        if (counter < interval - 1) {
            counter += 1;
            continue;
        }
        Vec q;
        if (closed) {
            // Offsets −W … W − 1 around W + i: samples i … i + 2W − 1.
            q.x = rangeSum(sx, i, 2 * w);
            q.y = rangeSum(sy, i, 2 * w);
        } else {
            const auto ii = static_cast<std::ptrdiff_t>(i);
            const auto ww = static_cast<std::ptrdiff_t>(w);
            q.x = openSum(sx, c.xs, ii - ww, ii + ww - 1);
            q.y = openSum(sy, c.ys, ii - ww, ii + ww - 1);
        }
        means.push_back(q);
        counter = 0;
    }
    // Repeating the first mean adds the leg from the last mean back to the start, so both the
    // length and the resampling cover the complete loop.
    if (closed && !means.empty())
        means.push_back(means.front());
    std::vector<double> cumulative(means.size(), 0.0);
    for (std::size_t k = 1; k < means.size(); ++k)
        cumulative[k] = cumulative[k - 1] + (means[k] - means[k - 1]).length();
    const double length = cumulative.empty() ? 0 : cumulative.back();
    c.length = length;
    c.params.clear();
    c.xs.clear();
    c.ys.clear();
    // The sample lists are already cleared at this point, so an outline that shrinks to one point
    // ends without samples. Users of the contour have to allow for a size of 0.
    if (!(length > 0) || !std::isfinite(length))
        return;
    // The resampling interval stays above 0 and within the sample budget.
    interval = std::max(interval, length / static_cast<double>(kSampleBudget));
    if (!(interval > 0))
        return;
    // k just moves forward because the targets rise. For means at distances 0, 3 and 7 and an
    // interval of 2, target 4 lies between the last two at a fraction of 0.25. The loop stops
    // before the full length, so the last mean itself is not written.
    std::size_t k = 0;
    for (std::size_t j = 0;; ++j) {
        const double target = static_cast<double>(j) * interval;
        if (!(target < length))
            break;
        while (k < cumulative.size() && cumulative[k] < target)
            ++k;
        if (k >= cumulative.size())
            break;
        // Besides an exact hit, k == 0 has to take this branch, because the interpolation below
        // reads entry k - 1.
        if (std::fabs(target - cumulative[k]) < kGeometryEpsilon || k == 0) {
            c.append(cumulative[k], means[k].x, means[k].y);
        } else {
            const double span = cumulative[k] - cumulative[k - 1];
            const double f2 = span > 0 ? (target - cumulative[k - 1]) / span : 0;
            const Vec p = means[k - 1] + (means[k] - means[k - 1]) * f2;
            c.append(target, p.x, p.y);
        }
    }
}

const QVShapeContour* QVShape::getRenderContourWithRoundness(const QVShapeRenderState& state,
                                                             QVShapeRenderParams& params, const Matrix* /*matrix*/)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    if (params.roundedDirty) {
        _rounded.clear();
    } else {
        // Every entry is built without a matrix, so the lookup ignores it.
        const bool animated = isShapeContourAnimated();
        for (auto it = _rounded.begin(); it != _rounded.end(); ++it) {
            const QVShapeContour& c = **it;
            if (timeMatches(c, state, animated) && c.paramSetSelector == state.alternateSet) {
                _rounded.splice(_rounded.begin(), _rounded, it);
                return _rounded.front().get();
            }
        }
    }
    // The samples may come from an entry built for another time when the outline is not animated,
    // so time and parameter set are copied from that entry and not from the state.
    const QVShapeReparametrizedContour* r = getReparametrizedContour(state, params, nullptr);
    auto rounded = std::make_unique<QVShapeContour>(r->time);
    rounded->bounds = r->bounds;
    rounded->matrix = Matrix();
    rounded->paramSetSelector = r->paramSetSelector;
    rounded->convex = r->convex;
    rounded->selfIntersecting = r->selfIntersecting;
    // A vertical piece gets DBL_MAX, so two vertical pieces in a row compare as equal and merge,
    // with no division by zero.
    auto slope = [](double ax, double ay, double bx, double by) {
        return std::fabs(bx - ax) < kGeometryEpsilon ? DBL_MAX : (by - ay) / (bx - ax);
    };
    for (std::size_t i = 0; i < r->size(); ++i) {
        const double x = r->xs[i], y = r->ys[i], u = r->params[i];
        const std::size_t m = rounded->size();
        if (m >= 2) {
            const double ax = rounded->xs[m - 2], ay = rounded->ys[m - 2];
            const double bx = rounded->xs[m - 1], by = rounded->ys[m - 1];
            // While the slope stays the same, the last point is moved on instead of a new one
            // being added: (0, 0), (1, 1), (2, 2) leaves (0, 0) and (2, 2). The parameter moves
            // with the point so that position and parameter still belong together.
            if (std::fabs(slope(ax, ay, bx, by) - slope(bx, by, x, y)) < kGeometryEpsilon) {
                rounded->xs[m - 1] = x;
                rounded->ys[m - 1] = y;
                rounded->params[m - 1] = u;
                continue;
            }
        }
        rounded->append(u, x, y);
    }
    rounded->counterClockwise = !checkWindingOrder(state, params, nullptr, false);
    _rounded.push_front(std::move(rounded));
    trimCache(_rounded, kRoundnessCacheSize);
    params.roundedDirty = false;
    return _rounded.front().get();
}

// ---- Geometric shapes and samples ------------------------------------------------------------------

namespace {

// Must follow the same rule as updateReparametrizedContour: where no rounding takes place, the
// plain contour is the outline to sample. Both results are cache pointers, and the callers hold
// _lock while they read them.
const QVShapeContour* sampledContour(QVShape& shape, const QVShapeRenderState& state, QVShapeRenderParams& params)
{
    if (shape.getInterpolation() == QVShape::kEllipse || params.roundness == 0)
        return shape.getContour(state, params);
    return shape.getRenderContourWithRoundness(state, params, nullptr);
}

} // namespace

void QVShape::getSamples(const QVShapeRenderState& state, std::vector<double>& xs, std::vector<double>& ys)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const QVShapeRenderState copy = state;
    const QVShapeContour* contour = sampledContour(*this, copy, getCurrentRenderParams(copy));
    // The samples are copied out while the lock is held, so the caller's vectors do not depend on
    // how long the cache entry lives.
    xs = contour->xs;
    ys = contour->ys;
}

// The outline is placed in the plane z = 0 and transformed point by point. Old contents of the
// three vectors are dropped, and the results keep the order of the contour's samples.
void QVShape::getTransformedSamples(const QVShapeRenderState& state, std::vector<double>& xs,
                                    std::vector<double>& ys, std::vector<double>& zs, Matrix matrix)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    const QVShapeRenderState copy = state;
    const QVShapeContour* contour = sampledContour(*this, copy, getCurrentRenderParams(copy));
    xs.clear();
    ys.clear();
    zs.clear();
    const std::size_t n = contour->size();
    xs.reserve(n);
    ys.reserve(n);
    zs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const KWVector3<double> p = matrix.transform(KWVector3<double>(contour->xs[i], contour->ys[i], 0));
        xs.push_back(p.x);
        ys.push_back(p.y);
        zs.push_back(p.z);
    }
}

void QVShape::convertGeometricShapeToBezier(const QVShapeRenderState& state)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    QVShapeRenderParams& params = getCurrentRenderParams(state);
    // Validation comes first, since the kind, the radii and the curvature read below are taken
    // from the validated parameters. Any other kind returns before the vertices are deleted.
    validateChannels(state, params, false, true);
    const std::int32_t kind = getInterpolation();
    if (kind != kEllipse && kind != kRectangle)
        return;
    // The contour before anything changes (the fit follows its samples).
    const QVShapeContour before = *getContour(state, params);
    // Copied into locals because params is a reference to shared state, and the calls below change
    // the channels it is derived from.
    const double rx = params.ellipseRadiusX;
    const double ry = params.ellipseRadiusY;
    const double curvature = params.ellipseCurvature;
    _curve->deleteAllVertices();
    const CMTime& t = state.time;
    if (kind == kEllipse) {
        setInterpolation(kBezier);
        _interpolation->setDefaultValue(kBezier);
        // An ellipse ignores its roundness, but a Bézier outline does not. A value left over from
        // the ellipse would start to round the converted shape. The rectangle branch keeps its
        // value, since rectangles are rounded before and after alike.
        _roundness->reset();
        if (curvature < 0.01) {
            const double corners[4][2] = {{-rx, ry}, {rx, ry}, {rx, -ry}, {-rx, -ry}};
            for (const auto& c : corners)
                _curve->appendVertex(t, c[0], c[1]);
        } else if (curvature > 0.99) {
            setKappaCurve(*_curve, t, rx, ry);
        } else {
            std::vector<Vec> points;
            for (std::size_t i = 0; i < before.size(); ++i)
                points.emplace_back(before.xs[i], before.ys[i]);
            appendFittedCurve(*_curve, t, std::move(points));
        }
    } else {
        setInterpolation(kLinear);
        _interpolation->setDefaultValue(kLinear);
        const double corners[4][2] = {{-rx / 2, ry / 2}, {rx / 2, ry / 2}, {rx / 2, -ry / 2}, {-rx / 2, -ry / 2}};
        for (const auto& c : corners)
            _curve->appendVertex(t, c[0], c[1]);
    }
    setDirty(true, false);
    closeCurve(t);
    finishCurve(t, false);
}

// Both axes are written under one lock, so code that also takes _lock does not see a new x with an
// old y. The shape is marked dirty after the values are in, so that what is rebuilt uses them.
void QVShape::setGeometricShapeRadius(const CMTime& t, double x, double y)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    _ellipseRadius->getX().setValue(t, x);
    _ellipseRadius->getY().setValue(t, y);
    setDirty(true, true);
}

void QVShape::setEllipseCurvature(const CMTime& t, double curvature)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    _ellipseCurvature->setValue(t, curvature);
    setDirty(true, true);
}

void QVShape::setRectangleRoundness(const CMTime& t, double roundness)
{
    std::lock_guard<KWRecursiveMutex> lock(_lock);
    _roundness->setValue(t, roundness);
    setDirty(true, true);
}

// ---- Area, winding, convexity, self-intersection -------------------------------------------------

double QVShape::calculatePolygonArea(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                                     const Matrix* matrix) const
{
    // Takes the signed area of the control polygon, not of the curve, because the caller needs
    // just the sign. For an ellipse with radii 10 and 5 the four axis points give -100, which is
    // not the ellipse's area but has the right direction.
    std::vector<Vec> points;
    const std::int32_t kind = getInterpolation();
    const double rx = params.ellipseRadiusX;
    const double ry = params.ellipseRadiusY;
    if (kind == kEllipse) {
        points = {{-rx, 0}, {0, ry}, {rx, 0}, {0, -ry}};
    } else if (kind == kRectangle) {
        points = {{-rx / 2, ry / 2}, {rx / 2, ry / 2}, {rx / 2, -ry / 2}, {-rx / 2, -ry / 2}};
    } else {
        points = controlPolygon(state, params);
    }
    if (points.size() < 3)
        return 0;
    std::vector<double> xs(points.size()), ys(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        double x = points[i].x, y = points[i].y, w = 1;
        if (matrix) {
            const Matrix& m = *matrix;
            const double px = x, py = y;
            x = m(0, 0) * px + m(0, 1) * py + m(0, 3);
            y = m(1, 0) * px + m(1, 1) * py + m(1, 3);
            w = m(3, 0) * px + m(3, 1) * py + m(3, 3);
        }
        // A point whose w is not positive has no usable projection. The function then gives up on
        // the area and answers 1, which checkWindingOrder reads as a positive area.
        if (!(w > 0))
            return 1;
        // A positive w below the tolerance is not divided by, which keeps the coordinates from
        // growing without bound.
        if (std::fabs(w) >= kGeometryEpsilon) {
            x /= w;
            y /= w;
        }
        xs[i] = x;
        ys[i] = y;
    }
    double area = 0;
    for (std::size_t j = 0; j < xs.size(); ++j) {
        const std::size_t k = (j + 1) % xs.size();
        area += 0.5 * (xs[j] * ys[k] - xs[k] * ys[j]);
    }
    return area;
}

// Answers whether the signed area is positive; open paths and curves of one or two vertices answer
// false without measuring. Geometric shapes pass the vertex test because their outline does not
// come from _curve. With reverse set, a positive area also turns the curve round, and the result
// then tells that it was turned.
bool QVShape::checkWindingOrder(const QVShapeRenderState& state, const QVShapeRenderParams& params,
                                const Matrix* matrix, bool reverse)
{
    if (params.closed == 0)
        return false;
    if (_curve->getNumberOfVertices() <= 2 && !isGeometricShape())
        return false;
    const double area = calculatePolygonArea(state, params, matrix);
    if (area > 0 && reverse) {
        _curve->reverseWindingOrder();
        setDirty(true, true);
        return true;
    }
    return area > 0;
}

bool QVShape::checkConvexity(const QVShapeRenderState& /*state*/, const QVShapeRenderParams& params,
                             QVShapeContour& contour) const
{
    contour.convex = true;
    if (isGeometricShape())
        return true;
    const std::vector<Vec>& p = contour.points;
    const std::size_t n = p.size();
    // Just a closed, finished outline of at least three control points can count as convex. While
    // it is still being drawn the answer is false, whatever the points look like.
    if (params.closed != 0 && _drawingCompleted->getValueAsInt(kCMTimeZero) != 0 && n >= 3) {
        for (std::size_t k = 1; k <= n; ++k) {
            const std::size_t b = k % n;
            const Vec& a = p[(b + n - 1) % n];
            const Vec& c = p[(b + 1) % n];
            const Vec& v = p[b];
            // Each corner has to turn the same way, in the direction of the rectangle's corner
            // order. At (1, 1) between (-1, 1) and (1, -1) the product is 4; in the opposite order
            // it is -4 and the contour is marked not convex. Points in line and doubled points
            // give 0, which fails as well.
            if (!((a.x - v.x) * (c.y - v.y) - (a.y - v.y) * (c.x - v.x) > 0)) {
                contour.convex = false;
                return false;
            }
        }
        return true;
    }
    contour.convex = false;
    return false;
}

bool QVShape::checkSelfIntersection(const QVShapeRenderState& /*state*/, const QVShapeRenderParams& /*params*/,
                                    QVShapeContour& contour) const
{
    contour.selfIntersecting = false;
    // Three points cannot cross themselves, so the test starts at four. It looks at the control
    // polygon, so handles count as corners too.
    if (contour.points.size() < 4 || isGeometricShape())
        return false;
    contour.selfIntersecting = !KWAlgorithm::isSimplePolygon(contour.points);
    return contour.selfIntersecting;
}

// ---- Points along the outline ---------------------------------------------------------------------

void QVShape::getReparametrizedPointOnContour(const QVShapeRenderState& state, double u, double* x, double* y,
                                              double* normalX, double* normalY, bool lock, const Matrix* matrix,
                                              bool keepClosingSample)
{
    std::unique_lock<KWRecursiveMutex> guard(_lock, std::defer_lock);
    if (lock)
        guard.lock();
    const QVShapeRenderState copy = state;
    QVShapeRenderParams& params = getCurrentRenderParams(copy);
    // A shape asked before anything validated it: its geometry first.
    if (params.time == kCMTimeNegativeInfinity)
        validateChannels(copy, params, false, true);
    const QVShapeReparametrizedContour* c = getReparametrizedContour(copy, params, matrix);
    const std::size_t n = c ? c->size() : 0;
    // Each output pointer may be null. The normal is the direction turned by 90 degrees: direction
    // (1, 0) gives (0, 1). If the direction is too short to normalise, the caller's normal values
    // are left as they were.
    auto write = [&](const Vec& p, const Vec& d, bool normal) {
        if (x)
            *x = p.x;
        if (y)
            *y = p.y;
        if (!normal)
            return;
        const double len = d.length();
        if (len >= kGeometryEpsilon) {
            if (normalX)
                *normalX = -d.y / len;
            if (normalY)
                *normalY = d.x / len;
        }
    };
    auto sample = [c](std::size_t i) { return Vec(c->xs[i], c->ys[i]); };
    if (c && c->length > 0 && n >= 2) {
        const double length = c->length;
        if (params.closed != 0) {
            // A closed outline has no ends, so the position wraps: 1.25 becomes 0.25, -0.25
            // becomes 0.75, and 1 becomes 0.
            double v = std::fmod(u, 1.0);
            if (v < 0)
                v += 1;
            // The closing sample repeats the first one, so counting it would add a segment of no
            // length. With 5 samples, the last one closing, count is 4 and v = 0.3 gives b = 1.2:
            // a fifth of the way from sample 1 to sample 2.
            std::size_t count = n;
            if (!keepClosingSample && (sample(0) - sample(n - 1)).length() <= 0.001)
                count = n - 1;
            if (count == 0)
                count = 1;
            const double b = v * static_cast<double>(count);
            std::size_t i = static_cast<std::size_t>(b);
            // For a tiny negative u the addition above can round to exactly 1, which would put i
            // one past the last sample.
            if (i > count - 1)
                i = count - 1;
            std::size_t j = (i + 1) % count;
            // If the next sample coincides with this one the direction would be zero and no normal
            // could be written, so the one after it is used.
            if (std::fabs(c->xs[i] - c->xs[j]) < kGeometryEpsilon && std::fabs(c->ys[i] - c->ys[j]) < kGeometryEpsilon)
                j = (i + 2) % count;
            const Vec d = sample(j) - sample(i);
            write(sample(i) + d * std::fmod(b, 1.0), d, true);
            return;
        }
        // Past the end of an open outline the point runs on along the last segment. With u = 1.5
        // and a length of 100 it lies 50 beyond the last sample.
        if (u > 1) {
            Vec d = sample(n - 1) - sample(n - 2);
            const double len = d.length();
            const Vec unit = len > 0 ? d / len : Vec();
            write(sample(n - 1) + unit * ((u - 1) * length), d, true);
            return;
        }
        // Before the start the first segment is extended backwards. Since u is negative the
        // product already points the right way: u = -0.1 and a length of 100 give 10 before the
        // first sample.
        if (u < 0) {
            Vec d = sample(1) - sample(0);
            const double len = d.length();
            const Vec unit = len > 0 ? d / len : Vec();
            write(sample(0) + unit * (u * length), d, true);
            return;
        }
        // An open outline of n samples has n - 1 segments: with 11 samples u = 0.25 gives b = 2.5,
        // halfway between samples 2 and 3. At u = 1 there is no sample after the last, so that
        // case takes its direction from the segment before.
        const double b = u * static_cast<double>(n - 1);
        const std::size_t i = std::min(static_cast<std::size_t>(b), n - 1);
        if (i == n - 1) {
            write(sample(n - 1), sample(n - 1) - sample(n - 2), true);
            return;
        }
        const Vec d = sample(i + 1) - sample(i);
        write(sample(i) + d * std::fmod(b, 1.0), d, true);
        return;
    }
    // An outline without length, such as one whose points coincide, still gets a position: the
    // first point of the plain contour, with a zero normal. If that contour is empty too, the
    // outputs are not written.
    const QVShapeContour* r = getRenderContour(copy, params, matrix);
    if (r && r->size() > 0) {
        write(Vec(r->xs[0], r->ys[0]), Vec(), false);
        if (normalX)
            *normalX = 0;
        if (normalY)
            *normalY = 0;
    }
}

// ---- Write-on ---------------------------------------------------------------------------------

bool QVShape::isWriteOnEffectEnabled(const QVShapeRenderParams* params) const
{
    if (!params || params->drawOutline == 0)
        return false;
    // On a closed outline a span of 1 or more covers everything, wherever it starts, so 0.2 to 1.2
    // counts as no effect. This test comes first and so overrules behaviors and keyframes.
    if (params->closed != 0) {
        const double span = std::fabs(params->strokeOut - params->strokeIn);
        if (span > 1 || std::fabs(span - 1) < kGeometryEpsilon)
            return false;
    }
    if (hasWriteOnBehavior())
        return true;
    if (std::fabs(params->strokeIn) >= kGeometryEpsilon || std::fabs(params->strokeOut - 1) >= kGeometryEpsilon ||
        std::fabs(params->strokeOffset) >= kGeometryEpsilon)
        return true;
    // Keyframes count even at a frame where the values happen to be 0, 1 and 0, so an animated
    // open path does not switch between two ways of drawing midway.
    return _strokeIn->getNumberOfKeyframes() > 0 || _strokeOut->getNumberOfKeyframes() > 0 ||
           _strokeOffset->getNumberOfKeyframes() > 0;
}

// Builds the visible part of the outline in params.writeOnX, writeOnY and writeOnParams and hands
// out pointers to them. The vectors belong to params and the next call refills them, so a caller
// has to use or copy them first.
void QVShape::getWriteOnEffect(const QVShapeRenderState& state, QVShapeRenderParams& params, const Matrix* /*matrix*/,
                               int* startIndex, int* lastIndex, std::vector<double>** xs, std::vector<double>** ys,
                               std::vector<double>** parameters)
{
    auto finish = [&] {
        if (startIndex)
            *startIndex = 0;
        if (lastIndex)
            *lastIndex = static_cast<int>(params.writeOnX.size()) - 1;
        if (xs)
            *xs = &params.writeOnX;
        if (ys)
            *ys = &params.writeOnY;
        if (parameters)
            *parameters = &params.writeOnParams;
    };
    // An empty or inverted range sets just the two indices, both to 0. The three vector pointers
    // are not written, so callers must not read them in this case.
    if (params.strokeIn >= params.strokeOut || std::fabs(params.strokeIn - params.strokeOut) < kGeometryEpsilon) {
        if (startIndex)
            *startIndex = 0;
        if (lastIndex)
            *lastIndex = 0;
        return;
    }
    // Fetched before the rounded contour on purpose: this call leaves reparametrizedDirty clear,
    // so the lookup inside getRenderContourWithRoundness does not empty the cache that cu, cx and
    // cy refer into.
    const QVShapeReparametrizedContour* r = getReparametrizedContour(state, params);
    const std::vector<double>& cu = params.strokeNatural ? r->naturalParams : r->params;
    const std::vector<double>& cx = params.strokeNatural ? r->naturalXs : r->xs;
    const std::vector<double>& cy = params.strokeNatural ? r->naturalYs : r->ys;
    const QVShapeContour* base =
        params.roundness != 0 ? getRenderContourWithRoundness(state, params, nullptr) : getContour(state, params);
    if (cu.empty()) {
        finish();
        return;
    }
    const bool closed = params.closed != 0;
    double fs = params.strokeIn + params.strokeOffset;
    double fe = params.strokeOut + params.strokeOffset;
    if (closed) {
        // The start wraps into 0 up to but not including 1, while an end of exactly 1 is kept, or
        // a range that stops at the seam would collapse. In 0.2, out 0.6 and offset 0.7 give 0.9
        // and 0.3, an end before the start, which the two passes below handle.
        if (fs < 0 || fs >= 1)
            fs -= std::floor(fs);
        if (fe <= 0 || fe > 1)
            fe -= std::floor(fe);
        if (std::fabs(params.strokeOut - params.strokeIn) > 1 - kGeometryEpsilon) {
            fs = 0;
            fe = 1;
        }
    } else {
        fs = std::clamp(fs, 0.0, 1.0);
        fe = std::clamp(fe, 0.0, 1.0);
    }
    params.writeOnParams.clear();
    params.writeOnX.clear();
    params.writeOnY.clear();
    const std::int32_t kind = getInterpolation();
    const double curvature = _ellipseCurvature->getValueAsDouble(state.time);
    // Decides how resampled points and contour points are mixed. Straight-sided outlines need one
    // sample at each end with the corners between; smooth curves take three samples at each end
    // with contour points between; rounded outlines and ellipses of middle curvature use the
    // resampled points alone.
    const bool polygonal = kind == kLinear || kind == kRectangle || (kind == kEllipse && curvature < 0.01);
    const bool nearCircular = kind == kEllipse && curvature > 0.99;
    const bool chosenOnly = (kind == kEllipse && !polygonal && !nearCircular) || params.roundness != 0;
    const std::size_t n = cu.size();

    std::vector<double> pu, px, py; // one pass
    auto append = [&](double u, double x, double y) {
        if (!px.empty() && std::fabs(px.back() - x) < kGeometryEpsilon && std::fabs(py.back() - y) < kGeometryEpsilon)
            return;
        pu.push_back(u);
        px.push_back(x);
        py.push_back(y);
    };
    auto appendBaseBetween = [&](double from, double to, bool inclusive) {
        for (std::size_t k = 0; k < base->size(); ++k) {
            const double u = base->params[k];
            if ((inclusive && u >= from && u <= to) || (!inclusive && u > from && u < to))
                append(u, base->xs[k], base->ys[k]);
        }
    };
    // Handles one stretch without a wrap. It collects points in the local lists, tidies the ends
    // and then adds them to the output. With 100 samples, 0.25 to 0.5 selects samples 25 to 50; a
    // stretch that starts and ends on the same sample adds nothing.
    auto runPass = [&](double from, double to, bool wrap, bool firstOfWrap) {
        pu.clear();
        px.clear();
        py.clear();
        std::size_t is = static_cast<std::size_t>(std::floor(from * static_cast<double>(n) + 0.5 + kGeometryEpsilon));
        std::size_t ie = firstOfWrap ? n
                                     : static_cast<std::size_t>(std::floor(to * static_cast<double>(n) + 0.5 +
                                                                           kGeometryEpsilon));
        is = std::min(is, n - 1);
        ie = std::min(ie, n - 1);
        if (is == ie)
            return;
        const bool toEnd = std::fabs(to - 1) < kGeometryEpsilon || firstOfWrap;
        if (chosenOnly) {
            for (std::size_t i = is; i <= ie; ++i)
                append(cu[i], cx[i], cy[i]);
        } else {
            const double us = cu[is];
            double ue = cu[ie];
            // The next whole parameter above the last sample, for example 4 when the last one is
            // at 3.97. It lets the tail take the last sample and gives the end point of a closed
            // outline its parameter.
            if (toEnd)
                ue = std::ceil(cu[n - 1] + kGeometryEpsilon);
            const std::size_t headCount = polygonal ? 1 : 3;
            std::size_t i = is;
            for (std::size_t h = 0; h < headCount && i <= ie; ++h, ++i)
                append(cu[i], cx[i], cy[i]);
            const double lastHead = pu.empty() ? us : pu.back();
            // True if the stretch contains a whole parameter, which on a rectangle is a corner.
            // From 0.6 to 2.3 the contour points from 1 to 2 are put in; within a single side
            // there are none to add.
            const bool crosses = ue - us >= 1 || std::floor(us) != std::floor(ue);
            if (polygonal) {
                if (crosses)
                    appendBaseBetween(std::ceil(us), std::floor(cu[ie]), true);
            } else {
                // The last three samples form the tail, but it does not start before the head
                // ends. For samples 10 to 30 the head is 10 to 12 and the tail 28 to 30, and
                // contour points strictly between the parameters of 12 and 28 fill the gap.
                const std::size_t endFirst = ie >= 2 ? std::max(i, ie - 2) : i;
                appendBaseBetween(lastHead, endFirst <= ie ? cu[endFirst] : ue, false);
                i = endFirst;
            }
            const double lastMiddle = pu.empty() ? us : pu.back();
            // Samples at or before the last parameter already written are skipped; otherwise the
            // line would run back on itself where contour points and samples overlap.
            for (std::size_t k = polygonal ? ie : i; k <= ie; ++k) {
                if (cu[k] > lastMiddle && cu[k] <= ue)
                    append(cu[k], cx[k], cy[k]);
            }
            if (toEnd && base->size() > 0) {
                // The curve's end takes the last place.
                const std::size_t endSample = closed ? 0 : base->size() - 1;
                append(closed ? ue : base->params[endSample], base->xs[endSample], base->ys[endSample]);
            }
        }
        // Tidying.
        if (pu.size() > 2) {
            // A stretch from the very start begins exactly at the contour's first point. The
            // second pass of a wrap is excluded, since its start is the seam that the first pass
            // has already reached.
            if (std::fabs(from) < kGeometryEpsilon && !wrap && base->size() > 0) {
                if (std::fabs(px.front() - base->xs[0]) >= 1e-5 || std::fabs(py.front() - base->ys[0]) >= 1e-5) {
                    pu.insert(pu.begin(), base->params[0]);
                    px.insert(px.begin(), base->xs[0]);
                    py.insert(py.begin(), base->ys[0]);
                }
                // A head of several chosen samples may have stepped over the
                // contour's second point; outside an ellipse it goes back in.
                if (kind != kEllipse && base->size() > 1 && pu.size() > 1 &&
                    (std::fabs(px[1] - base->xs[1]) >= 1e-5 || std::fabs(py[1] - base->ys[1]) >= 1e-5) &&
                    base->params[1] > pu[0] && base->params[1] < pu[1]) {
                    pu.insert(pu.begin() + 1, base->params[1]);
                    px.insert(px.begin() + 1, base->xs[1]);
                    py.insert(py.begin() + 1, base->ys[1]);
                }
            }
            const std::size_t m = pu.size();
            // Removes a doubled last point and then a doubled first one, because an end segment of
            // almost no length has no reliable direction. The limit of 1e-5 is wider than the one
            // in append, so this catches near twins that append let through.
            if (std::fabs(px[m - 1] - px[m - 2]) < 1e-5 && std::fabs(py[m - 1] - py[m - 2]) < 1e-5) {
                pu.pop_back();
                px.pop_back();
                py.pop_back();
            }
            if (pu.size() > 1 && std::fabs(px[0] - px[1]) < 1e-5 && std::fabs(py[0] - py[1]) < 1e-5) {
                pu.erase(pu.begin());
                px.erase(px.begin());
                py.erase(py.begin());
            }
        }
        // The second pass of a wrap joins the first without repeating the
        // seam's sample.
        std::size_t from0 = 0;
        if (!px.empty() && !params.writeOnX.empty() &&
            std::fabs(px.front() - params.writeOnX.back()) < kGeometryEpsilon &&
            std::fabs(py.front() - params.writeOnY.back()) < kGeometryEpsilon)
            from0 = 1;
        const auto skip = static_cast<std::ptrdiff_t>(from0);
        params.writeOnParams.insert(params.writeOnParams.end(), pu.begin() + skip, pu.end());
        params.writeOnX.insert(params.writeOnX.end(), px.begin() + skip, px.end());
        params.writeOnY.insert(params.writeOnY.end(), py.begin() + skip, py.end());
    };
    // The first pass runs from the start to the seam and the second from the seam to the end, in
    // this order, so the output stays one continuous line. For 0.9 to 0.3 these are 0.9 to 1 and 0
    // to 0.3.
    if (closed && fe < fs) {
        runPass(fs, 1.0, false, true);
        runPass(0.0, fe, true, false);
    } else {
        runPass(fs, fe, false, false);
    }
    finish();
}
