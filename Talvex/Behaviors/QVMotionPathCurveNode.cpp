/*
 * Turns an evaluation time into the moved value of one coordinate of an object's position.
 * solveNode maps the time into the behaviour's own range, getLength measures the chosen path
 * there, getPositionOnPath converts speed, loops and ping-pong into a distance along it, and
 * getPosition finds the point at that distance and picks the coordinate. A path without length
 * ends the chain early, so the later steps may divide by the length. Settings are read from the
 * behaviour's channels on every call; the node itself holds the axis and an evaluator for ellipses
 * and waves.
 */
#include <Talvex/Behaviors/QVMotionPathCurveNode.h>

#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVCurveNodeParam.h>
#include <paramlink/QVSplinePath.h>

#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWMath.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <cmtime/CMTimeHelpers.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kEpsilon = 1e-7;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
// Path parameters become CMTime values in steps of 1/262144, so whole parameters, where the
// control points lie, stay exact.
constexpr CMTimeScale kParameterScale = 262144;

double seconds(const CMTime& t) { return CMTimeGetSeconds(t); }

// Whole within 1e-7 of its floor.
bool isWhole(double v) { return std::fabs(v - std::floor(v)) < kEpsilon; }

// The share of an open outline for v = offset + travelled share: its
// fraction, except that a whole v other than 0 is the end.
double openOutlineShare(double v)
{
    if (std::fabs(v) < kEpsilon) {
        return 0;
    }
    // 1 and 2 both give 1, while 1.25 gives 0.25. Without this case an object arriving at the end
    // of an open outline would jump back to its start, since fmod(1, 1) is 0.
    if (isWhole(v)) {
        return 1;
    }
    return std::fmod(v, 1.0);
}

} // namespace

// The channel's ID selects the coordinate: 1 is X, 2 is Y, and any other value, including the 0
// stored for a null channel, is handled as Z.
QVMotionPathCurveNode::QVMotionPathCurveNode(QVBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _axis(channel ? channel->getID() : 0)
{
}

QVMotionPathCurveNode::QVMotionPathCurveNode(const QVMotionPathCurveNode& other)
    : QVBehaviorCurveNode(other.getBehavior(), other.getChannel()), _axis(other._axis)
{
}

QVMotionPathCurveNode::~QVMotionPathCurveNode() = default;

// The clone is a separate heap object to which this node keeps no pointer; it refers to the same
// behaviour and channel.
QVCurveNode* QVMotionPathCurveNode::cloneNode() const { return new QVMotionPathCurveNode(*this); }

// Fills a run of samples by calling the single-time version at outputStart, outputStart +
// outputStep and so on. input[i] is read before output[i] is written, so both may be the same
// buffer.
void QVMotionPathCurveNode::solveNode(QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(t, 0.0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

double QVMotionPathCurveNode::solveNode(const CMTime& time, double /*evalArg*/, double input)
{
    auto* behavior = dynamic_cast<QVMotionPathBehavior*>(getBehavior());
    // Whatever keeps the behaviour from acting passes the input through, leaving the object where
    // it was. The null test has to come first, as the others use the pointer. The helpers called
    // further down rely on this check and cast statically.
    if (!behavior || behavior->isEvalCyclic() || !behavior->isEnabledAndUseBehaviors() ||
        !behavior->getOwnerScene()) {
        return input;
    }
    const KWTimeRange extent = behavior->getTimeExtent();
    const CMTime rootOffset = behavior->getRootChannel()->getTimeOffset();
    const std::vector<QVChannelBase*> affected = behavior->getAffectedChannels();
    const CMTime channelOffset = affected.empty() ? kCMTimeZero : affected.front()->getTimeOffset();
    // The root offset is added and later taken off again, so t amounts to time − extent.start +
    // channelOffset. With a start of 2 s, no channel offset and time 5 s, t is 3 s.
    CMTime t = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(rootOffset, extent.start), time);
    t = KW_CMTimeSaferAdd(t, channelOffset);
    t = KW_CMTimeSaferSubtract(t, rootOffset);

    const CMTime fd = behavior->getFrameDuration();
    const std::int32_t n = behavior->getEndFrameOffsetChannel().getValueAsInt(kCMTimeZero);
    // With 100 frames and an End Frame Offset of 1, t stays at frame 99 from there on. The lower
    // clamp comes second, so an offset longer than the behaviour gives 0 rather than a negative
    // time.
    const CMTime last = KW_CMTimeSaferSubtract(extent.duration, KW_CMTimeMultiplyTruncating(fd, n));
    if (CMTimeCompare(t, last) >= 0) {
        t = last;
    }
    if (CMTimeCompare(t, kCMTimeZero) < 0) {
        t = kCMTimeZero;
    }
    const double length = getLength(t);
    // Written as a negated >= so that a NaN length is caught too, which a plain < would let
    // through.
    if (!(std::fabs(length) >= kEpsilon)) {
        return input;
    }
    const double d = getPositionOnPath(time, t, length);
    return getPosition(d, time, t, input, length);
}

// Measures the path at behaviour time t, as radii and sizes may be animated; the splines are
// measured at time 0. Pixel aspect is left out for the ellipse and the rectangle, because
// getPosition uses just the ratio of distance to length for them.
double QVMotionPathCurveNode::getLength(const CMTime& t)
{
    auto* behavior = static_cast<QVMotionPathBehavior*>(getBehavior());
    switch (behavior->getPathShapeChannel().getValueAsInt(kCMTimeZero)) {
        case QVMotionPathBehavior::kShapeOpenSpline:
        case QVMotionPathBehavior::kShapeClosedSpline:
            return behavior->getPositionChannel()->getLength(kCMTimeZero);
        case QVMotionPathBehavior::kShapeEllipse:
            return _evaluator.findLengthOfEllipse(
                std::fabs(behavior->getCircleRadiusChannel().getX().getValueAsDouble(t)),
                std::fabs(behavior->getCircleRadiusChannel().getY().getValueAsDouble(t)), 0, 0);
        case QVMotionPathBehavior::kShapeRectangle:
            return 2 * std::fabs(behavior->getRectSizeChannel().getX().getValueAsDouble(t)) +
                   2 * std::fabs(behavior->getRectSizeChannel().getY().getValueAsDouble(t));
        case QVMotionPathBehavior::kShapeWave: {
            const double ex = behavior->getWaveEndChannel().getX().getValueAsDouble(t);
            const double ey = behavior->getWaveEndChannel().getY().getValueAsDouble(t);
            // The straight span of the Wave End vector, not the length of the oscillating curve;
            // getPosition also needs it to build the unit normal.
            return std::sqrt(ex * ex + ey * ey);
        }
        case QVMotionPathBehavior::kShapeOutline: {
            const QVRotoshape* shape = behavior->getReferencedShape();
            // Without a shape the length is 0, which makes solveNode return its input.
            return shape ? shape->getContourLength(t) : 0.0;
        }
        default:
            return 0;
    }
}

// Folds the elapsed seconds `e` into one of `loops` passes over the frames 0 to lastFrame. With
// 101 frames and two loops, frame 30 becomes 60, and frame 80 becomes 160 mod 100 = 60.
double QVMotionPathCurveNode::loopTime(double e, double fd, double duration, std::uint32_t loops, bool pingPong)
{
    if (!(fd > 0)) {
        return e;
    }
    const double frames = e / fd;
    const double total = duration / fd;
    const double lastFrame = total - 1;
    // The last frame is handled apart because fmod would wrap it to 0 and put a repeating object
    // back at the start instead of the end. A duration of one frame makes lastFrame 0 and also
    // leaves here, before it is used as a divisor.
    if (frames >= lastFrame || std::fabs(frames - lastFrame) < kEpsilon) {
        return pingPong ? 0.0 : e;
    }
    double r = std::fmod(frames * loops, lastFrame);
    if (pingPong) {
        const double c = std::floor(frames * loops / lastFrame);
        // Odd passes run backwards: frame 80 of the example lies in pass 1, so its 60 becomes 40.
        // At frame 50 the remainder is 0 and pass 1 begins, which gives 100, the far end, without
        // a jump.
        if (!isWhole(c / 2)) {
            r = lastFrame - r;
        }
    }
    return r * fd;
}

double QVMotionPathCurveNode::speedFraction(std::uint32_t speed, bool legacy, double e, double span, double fd)
{
    if (!(span > 0)) {
        // A behaviour of one frame or less has arrived at once (dividing by
        // the span would give no position at all).
        return 1;
    }
    // x passes 1 when e exceeds the span, as on the final frame step with an End Frame Offset of
    // 0. The result may then leave the range 0 to 1, and getPositionOnPath clamps it.
    const double x = e / span;
    double f = 0;
    switch (speed) {
        case QVMotionPathBehavior::kSpeedConstant:
        // Natural speed equals constant speed in time. It differs in getPosition, where the share
        // is taken as a curve parameter instead of an arc length.
        case QVMotionPathBehavior::kSpeedNatural:
            f = x;
            break;
        case QVMotionPathBehavior::kSpeedEaseIn:
            if (legacy) {
                // Equals 1 − cos(x·π/2): x = 0, 0.5 and 1 give 0, 0.293 and 1.
                f = std::cos((x + 2) * kHalfPi) + 1;
            } else {
                KWMath::easeInOut(x, 1, 0, 0, 1, &f, nullptr);
            }
            break;
        case QVMotionPathBehavior::kSpeedEaseOut:
            if (legacy) {
                f = std::sin(x * kHalfPi);
            } else {
                KWMath::easeInOut(x, 0, 1, 0, 1, &f, nullptr);
            }
            break;
        case QVMotionPathBehavior::kSpeedEaseInOut:
            if (legacy) {
                // Slow at both ends: x = 0.25 gives 0.146 and x = 0.5 gives 0.5.
                f = (std::cos((x + 1) * kPi) + 1) * 0.5;
            } else {
                KWMath::easeInOut(x, 0.5, 0.5, 0, 1, &f, nullptr);
            }
            break;
        case QVMotionPathBehavior::kSpeedAccelerate: {
            const double ef = fd > 0 ? e / fd : e;
            const double df = fd > 0 ? span / fd : span;
            // The square of x, as the frame duration cancels out; half the span gives 0.25.
            f = ef * ef * (1 / (df * df));
            break;
        }
        case QVMotionPathBehavior::kSpeedDecelerate: {
            const double rf = fd > 0 ? (span - e) / fd : span - e;
            const double df = fd > 0 ? span / fd : span;
            // Equals 1 − (1 − x)², so half the span gives 0.75.
            f = 1 - std::min(1.0, rf * rf * (1 / (df * df)));
            break;
        }
        default:
            f = 0;
            break;
    }
    return f;
}

double QVMotionPathCurveNode::getPositionOnPath(const CMTime& time, const CMTime& t, double length)
{
    auto* behavior = static_cast<QVMotionPathBehavior*>(getBehavior());
    const std::uint32_t speed = behavior->getSpeedChannel().getValueAsUint(kCMTimeZero);
    if (speed == QVMotionPathBehavior::kSpeedCustom) {
        // The custom curve is read at the incoming time, not at the clamped t, and sets the
        // distance alone: loops, ping-pong and the clamp below do not apply to it.
        return behavior->getCustomSpeedChannel().getValueAsDouble(time) * length;
    }
    const std::uint32_t mode = behavior->getFrequencyModeChannel().getValueAsUint(kCMTimeZero);
    const std::uint32_t loops = behavior->getFrequencyChannel().getValueAsUint(kCMTimeZero);
    const bool pingPong = behavior->getEndConditionChannel().getValueAsInt(kCMTimeZero) == 1;
    const bool legacy = behavior->getLegacyEasingChannel().getValueAsInt(kCMTimeZero) != 0;

    const QVScene* scene = behavior->getOwnerScene();
    const double fd = scene ? seconds(scene->getSettings().getFrameDuration()) : 0.0;
    const double duration = seconds(behavior->getTimeExtent().duration);
    double e = seconds(t);
    // The frequency mode decides whether loops are formed before or after easing. Take 101 frames,
    // two loops, acceleration and frame 25. Looping first gives frame 50 and a share of 0.25, so
    // each pass accelerates anew. With mode 1 the share is 0.0625, that is frame 6.25, which loops
    // to 12.5 and a share of 0.125: the acceleration spreads over all passes.
    if (mode != 1) {
        e = loopTime(e, fd, duration, loops, pingPong);
    }
    const double span = duration - fd;
    double f = speedFraction(speed, legacy, e, span, fd);
    f = std::clamp(f, 0.0, 1.0);
    // Without a positive span there is nothing to divide by, and f keeps the 1 from speedFraction.
    if (mode == 1 && span > 0) {
        e = span * f;
        e = loopTime(e, fd, duration, loops, pingPong);
        f = e / span;
    }
    return f * length;
}

double QVMotionPathCurveNode::getPosition(double distance, const CMTime& time, const CMTime& t, double input,
                                          double length)
{
    auto* behavior = static_cast<QVMotionPathBehavior*>(getBehavior());
    const QVScene* scene = behavior->getOwnerScene();
    const double aspect = scene ? scene->getPixelAspectRatio() : 1.0;
    // Horizontal extents of the ellipse and the rectangle are multiplied by this: a width of 90 at
    // a pixel aspect of 0.9 becomes 100.
    const double a = aspect != 0 ? 1 / aspect : 1.0;
    const bool reverse = behavior->getPathDirectionChannel().getValueAsInt(kCMTimeZero) == 1;
    const bool natural = behavior->getSpeedChannel().getValueAsUint(kCMTimeZero) == QVMotionPathBehavior::kSpeedNatural;
    double x = 0;
    double y = 0;

    switch (behavior->getPathShapeChannel().getValueAsInt(kCMTimeZero)) {
        case QVMotionPathBehavior::kShapeOpenSpline:
        case QVMotionPathBehavior::kShapeClosedSpline: {
            const QVChannelPosition3D& path = *behavior->getPositionChannel();
            double d = reverse ? length - distance : distance;
            double parameter = 0;
            // Natural speed spends equal time between neighbouring control points, however far
            // apart they are: a range of 4 and a share of 0.5 give parameter 2. Path Type 1 takes
            // the arc-length branch even then.
            if (natural && behavior->getPathTypeChannel().getValueAsInt(kCMTimeZero) != 1) {
                parameter = path.getParametricRange() * (d / length);
            } else {
                // The parameter at arc length d (the point itself is read
                // below, after the time conversions).
                d = std::clamp(d, 0.0, length);
                parameter = path.getSplinePath()->getParameterAtLength(d);
            }
            // The control points are keys, so the parameter has to be turned into a time, with the
            // channel offsets applied, before the curves can be read.
            CMTime p = CMTimeMakeWithSeconds(parameter, kParameterScale);
            const std::vector<QVChannelBase*> affected = behavior->getAffectedChannels();
            if (!affected.empty()) {
                p = KW_CMTimeSaferSubtract(p, affected.front()->getTimeOffset());
                p = KW_CMTimeSaferAdd(p, behavior->getRootChannel()->getTimeOffset());
                p = affected.front()->localToGlobalTime(p);
            }
            const QVChannelDouble& component =
                _axis == 1 ? path.getX() : (_axis == 2 ? path.getY() : path.getZ());
            return component.getCurveValue(p) + input;
        }
        case QVMotionPathBehavior::kShapeEllipse: {
            const double ra = behavior->getCircleRadiusChannel().getX().getValueAsDouble(t) * a;
            const double rb = behavior->getCircleRadiusChannel().getY().getValueAsDouble(t);
            const double o = behavior->getOffsetChannel().getValueAsDouble(t);
            // A full turn wraps to 0, which is the same point on a closed path. The Offset shifts
            // the starting point by a share of the path.
            double u = std::fmod(distance / length + o, 1.0);
            if (reverse) {
                u = 1 - u;
            }
            if (natural) {
                // The object's own position lies on the ellipse, not at its centre: u = 0 gives
                // (0, 0), u = 0.25 gives (ra, rb), and the centre is (ra, 0).
                x = ra - ra * std::cos(2 * kPi * u);
                y = rb * std::sin(2 * kPi * u);
            } else {
                double px = 0;
                double py = 0;
                // The evaluator gets the radii without sign, so a negative radius is put back
                // afterwards by mirroring the point about the centre.
                _evaluator.findPointOnEllipse(u, std::fabs(ra), std::fabs(rb), 0, 0, px, py);
                if (ra < 0) {
                    px = -px;
                }
                if (rb < 0) {
                    py = -py;
                }
                x = ra + px;
                y = py;
            }
            break;
        }
        case QVMotionPathBehavior::kShapeRectangle: {
            const double sx = behavior->getRectSizeChannel().getX().getValueAsDouble(t);
            const double sy = behavior->getRectSizeChannel().getY().getValueAsDouble(t);
            const double w = std::fabs(sx) * a;
            const double h = std::fabs(sy);
            const double o = behavior->getOffsetChannel().getValueAsDouble(t);
            // Rebuilt from the aspect-corrected width, since rectanglePoint expects q in the same
            // units as w and h, and `length` lacks that correction.
            const double perimeter = 2 * h + 2 * w;
            const double u = std::fmod(distance / length + o, 1.0);
            const double q = reverse ? (1 - u) * perimeter : u * perimeter;
            rectanglePoint(q, w, h, x, y);
            if (sx < 0) {
                x = -x;
            }
            if (sy < 0) {
                y = -y;
            }
            break;
        }
        case QVMotionPathBehavior::kShapeWave: {
            const double ex = behavior->getWaveEndChannel().getX().getValueAsDouble(t);
            const double ey = behavior->getWaveEndChannel().getY().getValueAsDouble(t);
            const double amplitude = behavior->getWaveAmplitudeChannel().getValueAsDouble(t);
            const double frequency = behavior->getWaveFrequencyChannel().getValueAsDouble(t);
            const double phase = behavior->getWavePhaseChannel().getValueAsDouble(t);
            const double damping = behavior->getWaveDampingChannel().getValueAsDouble(t);
            double u = std::fabs(length) < kEpsilon ? 0.0 : distance / length;
            if (reverse) {
                u = 1 - u;
            }
            // The Wave End direction turned by 90 degrees, as a unit vector: (3, 4) with length 5
            // gives (−0.8, 0.6). `across` is therefore a true distance, while `along` is a share
            // of the end vector.
            const double nx = length > 0 ? -ey / length : 0.0;
            const double ny = length > 0 ? ex / length : 0.0;
            double along = 0;
            double across = 0;
            if (natural) {
                // The sign of the damping chooses the end from which the wave decays. A damping of
                // 2 leaves a factor of 0.368 halfway and 0.135 at the end; −2 starts at 0.135 and
                // reaches full amplitude at the end.
                const double v = damping < 0 ? 1 - u : u;
                along = u;
                across = std::sin(phase + frequency * u * 2 * kPi) * amplitude * std::exp(-v * std::fabs(damping));
            } else {
                const CMTime fd = behavior->getFrameDuration();
                const int frames = CMTimeCompare(fd, kCMTimeZero) > 0
                                       ? static_cast<int>(KW_CMTimeDivideTruncating(behavior->getTimeExtent().duration, fd))
                                       : 0;
                _evaluator.findPointOnSineWave(u, amplitude, frequency, phase, damping, ex, ey, frames, along, across);
            }
            x = along * ex + nx * across;
            y = along * ey + ny * across;
            break;
        }
        case QVMotionPathBehavior::kShapeOutline:
            return getOutlinePosition(distance, time, t, input, length);
        default:
            return 0;
    }
    if (_axis == 1) {
        return x + input;
    }
    if (_axis == 2) {
        return y + input;
    }
    // The flat shapes leave Z alone, unlike the splines, which add their own Z curve.
    return input;
}

// Walks the outline from the middle of the side at x = 0, first towards positive y. With w = 4 and
// h = 2, q = 1 gives (0, 1), 5 gives (4, 1), 7 gives (4, −1), 11 gives (0, −1), and 12 is back at
// (0, 0).
void QVMotionPathCurveNode::rectanglePoint(double q, double w, double h, double& x, double& y)
{
    const double hh = h / 2;
    if (q <= hh) {
        x = 0;
        y = q;
    } else if (q <= w + hh) {
        x = q - hh;
        y = hh;
    } else if (q <= w + 1.5 * h) {
        x = w;
        y = hh - (q - w - hh);
    } else if (q <= 2 * w + 1.5 * h) {
        x = w - (q - w - 1.5 * h);
        y = -hh;
    } else {
        x = 0;
        y = q - (2 * w + 1.5 * h) - hh;
    }
}

void QVMotionPathCurveNode::outlinePointAtParameter(QVRotoshape& shape, const CMTime& t, double parameter,
                                                    double& x, double& y)
{
    // The shape's outline at a curve parameter: parameter i is vertex i.
    shape.getOutlinePointAtParameter(t, parameter, x, y);
}

double QVMotionPathCurveNode::outlineParametricRange(QVRotoshape& shape, const CMTime& t)
{
    return shape.getOutlineParametricRange(t);
}

double QVMotionPathCurveNode::getOutlinePosition(double distance, const CMTime& time, const CMTime& t, double input,
                                                 double length)
{
    auto* behavior = static_cast<QVMotionPathBehavior*>(getBehavior());
    QVRotoshape* shape = behavior->getReferencedShape();
    if (!shape) {
        return 0;
    }
    const double o = behavior->getOffsetChannel().getValueAsDouble(t);
    const double u = distance / length;
    const bool reverse = behavior->getPathDirectionChannel().getValueAsInt(kCMTimeZero) == 1;
    const bool natural = behavior->getSpeedChannel().getValueAsUint(kCMTimeZero) == QVMotionPathBehavior::kSpeedNatural;
    const std::int32_t mode = shape->getInterpolationModeChannel().getValueAsInt(t);
    const bool closed = shape->getClosedChannel().getValueAsInt(t) != 0;
    double x0 = 0;
    double y0 = 0;
    double x = 0;
    double y = 0;
    // Interpolation modes 2 and 3 are placed by contour share even at natural speed.
    if (natural && mode != 2 && mode != 3) {
        const double range = outlineParametricRange(*shape, t);
        double parameter = 0;
        if (!closed) {
            // An open outline must keep its end apart from its start, so the share goes through
            // openOutlineShare; a closed one may simply wrap.
            const double w = openOutlineShare(o + u);
            parameter = reverse ? range * (1 - w) : range * w;
        } else if (range > 0) {
            parameter = reverse ? range * (1 - std::fmod(u + o, 1.0)) : std::fmod(o * range + u * range, range);
        }
        outlinePointAtParameter(*shape, t, 0, x0, y0);
        outlinePointAtParameter(*shape, t, parameter, x, y);
    } else {
        // The reference point is the outline's start regardless of offset and direction, so a
        // shifted or reversed path begins away from the object's own position.
        shape->getPointOnContour(t, 0, x0, y0);
        double w = closed ? std::fmod(u + o, 1.0) : openOutlineShare(u + o);
        if (reverse) {
            w = 1 - w;
        }
        shape->getPointOnContour(t, w, x, y);
    }

    if (behavior->getTransformChannel().getValueAsInt(kCMTimeZero) == 0) {
        // Relative: the outline moves the object as if its start were where
        // the object stands.
        if (_axis == 1) {
            return x - x0 + input;
        }
        if (_axis == 2) {
            return y - y0 + input;
        }
        return input;
    }

    // Absolute: the object goes onto the outline as the canvas shows it.
    CMTime tt = time;
    if (CMTimeCompare(tt, kCMTimeZero) >= 0) {
        const KWTimeRange extent = behavior->getTimeExtent();
        // Past the end of the behaviour the transforms stay those of its last frame. tt is
        // compared with extent.start directly, as it is not relative to the behaviour like t.
        const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration),
                                                   behavior->getFrameDuration());
        if (CMTimeCompare(tt, last) > 0) {
            tt = last;
        }
        if (CMTimeCompare(tt, extent.start) < 0) {
            tt = extent.start;
        }
    }
    const QVRenderState state(tt);
    KWMatrix44Tmpl<double> shapeMatrix;
    shape->getTransformMatrix(&shapeMatrix, state);
    KWMatrix44Tmpl<double> parentInverse;
    QVSceneNode* object = behavior->getOwner();
    if (auto* owner = dynamic_cast<QVTransformNode*>(object ? object->getParent() : nullptr)) {
        owner->getInvTransformMatrix(&parentInverse, state);
    }
    // The point goes from the shape's space through its transform and then into the space of the
    // object's parent, in which the object's position is expressed.
    const KWVector3<double> p = shapeMatrix.transform(KWVector3<double>(x, y, 0));
    const KWVector3<double> q = parentInverse.transform(p);
    // The input is not added here: the outline replaces the position, Z included.
    return _axis == 1 ? q.x : (_axis == 2 ? q.y : q.z);
}
