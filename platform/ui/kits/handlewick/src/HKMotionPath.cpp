/*
 * Samples a motion path from its channels and supplies the mapping and drawing helpers for showing
 * it. getShape selects the source: parametric shapes read their size and wave channels, keyframed
 * shapes sample the position curve, and other values ask getShapeSamples. The remaining methods
 * give end directions, constrain drags to an axis, correct for pixel aspect and draw vertices,
 * handles and the control polygon through a matrix.
 */
#include <handlewick/HKMotionPath.h>

#include <handlewick/HKMultiResTexture.h>
#include <handlewick/HKParametricMotionPath.h>
#include <handlewick/HKPicking.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <algorithm>
#include <cmath>

HKMotionPath::HKMotionPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : HKMotionPathBase(host, view, object, channel)
{
}

HKMotionPath::~HKMotionPath() = default;

// The channel getters default to null, which the code below accepts; a subclass overrides just
// those its shape needs.
QVChannelBase* HKMotionPath::getPosition() { return nullptr; }
QVChannelBase* HKMotionPath::getEndPointChan() { return nullptr; }
QVChannelBase* HKMotionPath::getGeometryChan() { return nullptr; }
QVChannelBase* HKMotionPath::getOffsetChan() { return nullptr; }
QVChannelBase* HKMotionPath::getRadiusChan() { return nullptr; }
QVChannelBase* HKMotionPath::getRectSizeChan() { return nullptr; }
QVChannelBase* HKMotionPath::getWaveAmplitudeChan() { return nullptr; }
QVChannelBase* HKMotionPath::getWaveFrequencyChan() { return nullptr; }
QVChannelBase* HKMotionPath::getWavePhaseChan() { return nullptr; }
QVChannelBase* HKMotionPath::getWaveDampingChan() { return nullptr; }
int HKMotionPath::getShape() { return 0; }
bool HKMotionPath::transformPath() { return false; }
QVSceneNode* HKMotionPath::getSceneNode() { return nullptr; }
QVSceneNode* HKMotionPath::getAssociatedSceneNode() { return nullptr; }
QVObjectManipulator* HKMotionPath::getObjectManipulator() { return nullptr; }

int HKMotionPath::getShapeSamples(std::vector<double>&, std::vector<double>&, std::vector<double>&,
                                  std::vector<double>&)
{
    return 0;
}

void HKMotionPath::notify(unsigned) {}

namespace {

double hkValueOf(QVChannelBase* channel)
{
    // The cast yields null for a null channel as well as for one of another type, so an absent
    // parameter reads as 0. Values are taken at time zero, not at the current time.
    auto* c = dynamic_cast<QVChannel*>(channel);
    return c ? c->getValueAsDouble(kCMTimeZero) : 0.0;
}

void hkPairOf(QVChannelBase* channel, double& x, double& y)
{
    // Zeroed first so that both outputs are defined even when the channel is absent or not
    // two-dimensional.
    x = y = 0;
    if (auto* c = dynamic_cast<QVChannel2D*>(channel))
        c->getValue(kCMTimeZero, x, y);
}

/// The span of the keyframes of one component, if it has two or more.
bool hkKeySpan(const QVChannel& channel, CMTime& first, CMTime& last)
{
    const QVCurve* curve = channel.getCurve();
    if (!curve)
        return false;
    const std::vector<QVKeyframe> keys = curve->getKeyframes();
    if (keys.size() < 2)
        return false;
    first = keys.front().time;
    last = keys.back().time;
    // Keys sharing one time span nothing and are refused; the caller would otherwise sample the
    // same instant over and over.
    return CMTimeCompare(first, last) < 0;
}

} // namespace

bool HKMotionPath::buildPathSamples(std::vector<KWVector3<double>>& samples)
{
    samples.clear();
    const int shape = getShape();
    // These shapes are computed from parameters alone and never look at the position channel.
    if (shape == 2 || shape == 3 || shape == 4) {
        HKPathParameters p;
        p.shape = shape;
        double rx = 0, ry = 0;
        hkPairOf(getRadiusChan(), rx, ry);
        p.radiusX = rx, p.radiusY = ry;
        hkPairOf(getRectSizeChan(), p.width, p.height);
        hkPairOf(getEndPointChan(), p.endX, p.endY);
        p.amplitude = hkValueOf(getWaveAmplitudeChan());
        p.frequency = hkValueOf(getWaveFrequencyChan());
        p.phase = hkValueOf(getWavePhaseChan());
        p.damping = hkValueOf(getWaveDampingChan());
        return HKParametricMotionPath::samplesFor(p, samples);
    }
    if (shape == 0 || shape == 1) {
        // The keyframed path: its position between the first and last key.
        auto* position = dynamic_cast<QVChannel3D*>(getPosition());
        // The x component's keys alone set the time range; y and z are evaluated at the same
        // times.
        CMTime first, last;
        if (!position || !hkKeySpan(position->getX(), first, last))
            return false;
        constexpr int kSteps = 128;
        const double t0 = CMTimeGetSeconds(first), t1 = CMTimeGetSeconds(last);
        // Both ends are included, giving 129 samples. With keys at 1 s and 3 s, i = 64 falls on 2
        // s.
        for (int i = 0; i <= kSteps; ++i) {
            const CMTime t = CMTimeMakeWithSeconds(t0 + (t1 - t0) * i / kSteps, 60000);
            samples.emplace_back(position->getX().getCurveValue(t), position->getY().getCurveValue(t),
                                 position->getZ().getCurveValue(t));
        }
        // True marks a closed path: shape 1 is also the one whose control polygon is drawn as a
        // loop.
        return shape == 1;
    }
    std::vector<double> x, y, z, t;
    const int count = getShapeSamples(x, y, z, t);
    if (count <= 0)
        return false;
    // The x list decides how many points there are; missing y or z entries count as 0.
    for (std::size_t i = 0; i < x.size(); ++i)
        samples.emplace_back(x[i], i < y.size() ? y[i] : 0.0, i < z.size() ? z[i] : 0.0);
    // A count above the number of x values is the signal for true: 4 values with a count of 5
    // return true, with a count of 4 false.
    return count > static_cast<int>(x.size());
}

double HKMotionPath::getPixelAspectRatio() { return 1.0; }

void HKMotionPath::convertPoint(double* x, double*, double*)
{
    // Only x is scaled, and a null x is accepted. A zero or non-finite ratio leaves it alone;
    // inverseConvertPoint applies the same test, so the two stay inverse to each other.
    const double p = getPixelAspectRatio();
    if (x && p != 0.0 && std::isfinite(p))
        *x *= p;
}

void HKMotionPath::inverseConvertPoint(double* x, double*, double*)
{
    const double p = getPixelAspectRatio();
    if (x && p != 0.0 && std::isfinite(p))
        *x /= p;
}

KWVector3<double> HKMotionPath::directionAtStartOrEndOfPath(bool atEnd)
{
    // Must come before _points is read, so the direction is taken from the updated path.
    update();
    const std::size_t n = _points.size();
    // Steps away from the chosen end until a point differs in x or y, since repeated points have
    // no direction. Both ends report the direction of travel: a step of (3, 4) gives (0.6, 0.8,
    // 0). If no usable pair exists, the result is +x.
    for (std::size_t k = 1; k < n; ++k) {
        const KWVector3<double>& a = atEnd ? _points[n - 1 - k] : _points[0];
        const KWVector3<double>& b = atEnd ? _points[n - 1] : _points[k];
        const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        if (length > 1e-12 && std::isfinite(length))
            return KWVector3<double>(dx / length, dy / length, 0.0);
    }
    return KWVector3<double>(1.0, 0.0, 0.0);
}

void HKMotionPath::constrainMove(double& dx, double& dy, bool shift)
{
    // Releasing shift drops the lock, so the next constrained move picks its axis afresh.
    if (!shift) {
        _constrainMove = 0;
        return;
    }
    // The first non-zero move fixes the axis, with ties going to horizontal. After (5, -3) locks
    // x, a later (2, 9) still becomes (2, 0) instead of jumping to the other axis.
    if (_constrainMove == 0 && (dx != 0.0 || dy != 0.0))
        _constrainMove = std::fabs(dx) >= std::fabs(dy) ? 1 : 2;
    if (_constrainMove == 1)
        dy = 0.0;
    else if (_constrainMove == 2)
        dx = 0.0;
}

namespace {

bool hkMapPoint(const KWMatrix44Tmpl<double>& m, double x, double y, double z, double& ox, double& oy)
{
    double r[4];
    // Multiplies the matrix by the column vector (x, y, z, 1), so the translation sits in the
    // fourth column.
    for (int i = 0; i < 4; ++i)
        r[i] = m(i, 0) * x + m(i, 1) * y + m(i, 2) * z + m(i, 3);
    if (r[3] != 1.0) {
        // Written as a negated comparison so that NaN is rejected along with values near zero.
        // Otherwise the perspective divide follows: x 10 with r[3] of 2 becomes 5.
        if (!(std::fabs(r[3]) > 1e-12))
            return false;
        r[0] /= r[3];
        r[1] /= r[3];
    }
    ox = r[0];
    oy = r[1];
    return std::isfinite(ox) && std::isfinite(oy);
}

} // namespace

void HKMotionPath::drawVertexInViewCoords(const KWMatrix44Tmpl<double>& M, double x, double y, double z)
{
    double vx = 0, vy = 0;
    // Call this between begin and end. A point that cannot be mapped is dropped, so its neighbours
    // in a line strip are joined directly.
    if (hkMapPoint(M, x, y, z, vx, vy))
        Rasterine::GL().vertex2d(vx, vy);
}

double HKMotionPath::drawingUnitsPerPixel()
{
    HKDrawingSpace* space = HKDrawingSpaceOf(_viewDelegate);
    // Without a space, or outside film space, one drawing unit counts as one pixel.
    if (!space || !_drawInFilmSpace)
        return 1.0;
    double m[16];
    space->filmToViewGLMatrix(m);
    // Measures the film x axis after the transform, which ignores rotation; 4 pixels per unit
    // gives 0.25 units per pixel.
    const double pixelsPerUnit = std::hypot(m[0], m[1]);
    return pixelsPerUnit > 1e-12 && std::isfinite(pixelsPerUnit) ? 1.0 / pixelsPerUnit : 1.0;
}

void HKMotionPath::drawVertexHandleInViewCoords(const KWMatrix44Tmpl<double>& M, double x, double y, double z,
                                                const HKMultiResTexture* texture)
{
    double vx = 0, vy = 0;
    if (!texture || !hkMapPoint(M, x, y, z, vx, vy))
        return;
    const double backing = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    // Keeps the handle the same size on screen at any zoom: a 16-wide texture with backing scale 2
    // and 0.5 units per pixel is drawn 16 units wide, centred on the point.
    const double k = backing * drawingUnitsPerPixel();
    const double w = texture->width() * k, h = texture->height() * k;
    texture->drawInRect(vx - w / 2, vy - h / 2, w, h);
}

void HKMotionPath::drawControlPolygon(const KWMatrix44Tmpl<double>& M, int mode)
{
    const int shape = getShape();
    auto* position = dynamic_cast<QVChannel3D*>(getPosition());
    // Only keyframed shapes have a control polygon, and it stays out of selection passes so that
    // it cannot be picked.
    if (mode != 0 || HKIsSelecting() || (shape != 0 && shape != 1) || !position)
        return;
    const QVCurve* xs = position->getX().getCurve();
    const QVCurve* ys = position->getY().getCurve();
    const QVCurve* zs = position->getZ().getCurve();
    if (!xs || !ys || !zs)
        return;
    const std::vector<QVKeyframe> kx = xs->getKeyframes(), ky = ys->getKeyframes(), kz = zs->getKeyframes();
    // Keys are paired by index, not by time, so the shorter of x and y limits the polygon. Missing
    // z keys count as 0 below.
    const std::size_t n = std::min(kx.size(), ky.size());
    if (n < 2)
        return;
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    // Uses the path colour at 35 percent of its alpha, fainter than the path colour itself.
    gl.color4f(_pathColour[0], _pathColour[1], _pathColour[2], 0.35f * _pathColour[3]);
    gl.lineWidth(HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0f);
    gl.begin(shape == 1 ? GLenums::kLineLoop : GLenums::kLineStrip);
    for (std::size_t i = 0; i < n; ++i)
        drawVertexInViewCoords(M, kx[i].value, ky[i].value, i < kz.size() ? kz[i].value : 0.0);
    gl.end();
}
