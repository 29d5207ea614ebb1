/*
 * Samples, draws and edits the path one track's result position takes over time.
 * getAnimationSamples pairs the keys of x and y into path points and records the handles of those
 * keys; the indexes given to the move and delete methods point into that list, so sampling has to
 * come first. Samples are in source space and applyObjectTransform takes them to film space, while
 * a drag runs the other way through the owner's filmToSource.
 */
#include "QVTrackerAnimationPathOnscreenControl.h"

#include "QVTrackerMotionPathOnscreenControl.h"

#include <Talvex/Viewer/HKViewDelegate.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>

const HKOutlineBrush TXGlyphMotionPathOSCBrushes::gTrackerPathOutlineBrush{1.0f, 2.0f, "playerOSCWhite",
                                                                             "playerOSCBlack"};

QVTrackerAnimationPathOnscreenControl::QVTrackerAnimationPathOnscreenControl(
    HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelPosition3D* result,
    QVTrackerMotionPathOnscreenControl* owner)
    : HKAnimationPath(host, view, object, result), _result(result), _owner(owner)
{
}

QVTrackerAnimationPathOnscreenControl::~QVTrackerAnimationPathOnscreenControl() = default;

bool QVTrackerAnimationPathOnscreenControl::getAnimationSamples(std::vector<KWVector3<double>>& samples,
                                                                std::vector<KWVector3<double>>& keyframes)
{
    samples.clear();
    keyframes.clear();
    // Cleared with the two outputs, because handle i has to belong to keyframe i.
    _keyHandles.clear();
    if (!_result)
        return false;
    // A tracked result holds a key per analysed frame: the path runs
    // through the keys of x with the y of the same time.
    const QVChannelDouble& xs = _result->getX();
    const QVChannelDouble& ys = _result->getY();
    for (std::uint64_t handle : xs.getKeyframes()) {
        CMTime t = kCMTimeZero;
        double x = 0.0;
        if (!xs.getKeyframe(handle, t, x))
            continue;
        double y = 0.0;
        CMTime ty = kCMTimeZero;
        // A handle of the x curve says nothing about the y curve, so y's key is looked up by time.
        // An x key with no y key at that time is skipped and gets neither a point nor a handle.
        if (const std::uint64_t hy = ys.getKeyframe(t); !hy || !ys.getKeyframe(hy, ty, y))
            continue;
        // Where frames were left out between two tracked keys, the path
        // follows the curves there at the sampling resolution.
        const CMTime fd = _viewDelegate ? _viewDelegate->getFrameDuration() : kCMTimeZero;
        // The first key has no gap before it, and without a positive frame duration no step can be
        // formed; then the keys alone make the path.
        if (!samples.empty() && CMTimeGetSeconds(fd) > 0) {
            const int perFrame = samplingResolution();
            // With 25 frames a second and 4 samples per frame the step is 0.01 s: between keys at
            // 0 and 0.04 s, points are added at 0.01, 0.02 and 0.03, and the key itself follows
            // below. The cap on the total ends only the filling-in, so later keys are still added.
            for (int k = 1; samples.size() < 100000; ++k) {
                const CMTime at = CMTimeAdd(_lastKeyTime, CMTimeMultiplyByFloat64(fd, double(k) / perFrame));
                // Stop half a step before the key.
                if (CMTimeGetSeconds(CMTimeSubtract(t, at)) < CMTimeGetSeconds(fd) / perFrame * 0.5)
                    break;
                samples.emplace_back(xs.getValueAsDouble(at), ys.getValueAsDouble(at), 0.0);
            }
        }
        samples.emplace_back(x, y, 0.0);
        keyframes.emplace_back(x, y, 0.0);
        _keyHandles.push_back(handle);
        // Moves on only for keys that were kept, so a gap that contains a skipped key is filled
        // from the last kept one.
        _lastKeyTime = t;
    }
    return !samples.empty();
}

void QVTrackerAnimationPathOnscreenControl::drawPath()
{
    // The path's own brush is put back after the draw, otherwise drawWithVertices would go on
    // using the plain one.
    const HKOutlineBrush& own = pathBrush();
    setPathBrush(&gHKLineBrush);
    HKMotionPathBase::draw();
    setPathBrush(&own);
}

void QVTrackerAnimationPathOnscreenControl::drawWithVertices(bool vertices)
{
    // Refreshed before the count, which is of the updated points; fewer than two make no line.
    update();
    if (pathPoints().size() < 2)
        return;
    if (vertices)
        HKAnimationPath::draw();
    else
        HKMotionPathBase::draw();
}

void QVTrackerAnimationPathOnscreenControl::drawSelectionRect(double x0, double y0, double x1, double y1)
{
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    gl.color4f(0.85f, 0.85f, 0.85f, 0.9f);
    gl.lineWidth(1.0f);
    gl.begin(GLenums::kLineLoop);
    gl.vertex2d(x0, y0);
    gl.vertex2d(x1, y0);
    gl.vertex2d(x1, y1);
    gl.vertex2d(x0, y1);
    gl.end();
}

void QVTrackerAnimationPathOnscreenControl::applyObjectTransform(double* x, double* y, double* z)
{
    // Without an owner, or when its transform fails, all three coordinates stay as they came in.
    double fx = *x, fy = *y;
    if (_owner && _owner->sourceToFilm(*x, *y, fx, fy)) {
        *x = fx;
        *y = fy;
        *z = 0.0;
    }
}

void QVTrackerAnimationPathOnscreenControl::beginKeyframeMove(int index)
{
    // The starts are reset only when the number of keyframes has changed, so beginning the move of
    // several keys in turn keeps the starts already taken.
    if (_starts.size() != _keyframes.size())
        _starts.assign(_keyframes.size(), KeyStart{});
    if (index < 0 || index >= static_cast<int>(_keyHandles.size()) ||
        index >= static_cast<int>(_starts.size()) || !_result)
        return;
    KeyStart& s = _starts[static_cast<std::size_t>(index)];
    double v = 0.0;
    // The time is noted because moveKeyframe writes by time, not by handle. A handle that no
    // longer resolves leaves the start invalid, and the move then does nothing.
    s.valid = _result->getX().getKeyframe(_keyHandles[static_cast<std::size_t>(index)], s.time, v);
    s.filmX = _keyframes[static_cast<std::size_t>(index)].x;
    s.filmY = _keyframes[static_cast<std::size_t>(index)].y;
}

void QVTrackerAnimationPathOnscreenControl::moveKeyframe(int index, double dx, double dy)
{
    if (index < 0 || index >= static_cast<int>(_starts.size()) || !_result || !_owner)
        return;
    // dx and dy count from the start of the drag, not from the last call: from film x 100, a dx of
    // 10 and then 15 ends at 115, not 125.
    const KeyStart& s = _starts[static_cast<std::size_t>(index)];
    double x = 0.0, y = 0.0;
    if (!s.valid || !_owner->filmToSource(s.filmX + dx, s.filmY + dy, x, y))
        return;
    // Both keys of the tracked frame (local time), as user edits.
    _result->getX().setValueAndIgnoreRecordOption(s.time, x, true);
    _result->getY().setValueAndIgnoreRecordOption(s.time, y, true);
}

// Nothing is left to finish, as each moveKeyframe call has already written its values to the
// channels.
void QVTrackerAnimationPathOnscreenControl::endKeyframeMove(int) {}

bool QVTrackerAnimationPathOnscreenControl::deleteSelectedKeyframes()
{
    if (!_result || _selectedKeys.empty())
        return false;
    // All times are read before anything is removed, so no handle is looked up on a curve that has
    // already changed.
    std::vector<CMTime> times;
    for (int index : _selectedKeys) {
        CMTime t = kCMTimeZero;
        double v = 0.0;
        if (index >= 0 && index < static_cast<int>(_keyHandles.size()) &&
            _result->getX().getKeyframe(_keyHandles[static_cast<std::size_t>(index)], t, v))
            times.push_back(t);
    }
    for (const CMTime& t : times) {
        _result->getX().getCurve()->removeValue(t);
        _result->getY().getCurve()->removeValue(t);
    }
    // The selection holds indexes, which would name other keyframes once some are gone.
    _selectedKeys.clear();
    setDirty(true);
    return !times.empty();
}
