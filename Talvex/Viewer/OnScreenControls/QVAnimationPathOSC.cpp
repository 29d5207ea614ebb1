/*
 * Supplies the kit's animation path with points from an object's position channel and turns
 * keyframe drags back into channel edits. Sampling fills _times, which links a keyframe's index to
 * its time, so it has to run before a move can begin. Beginning a move stores the keyframe's
 * start, each move computes from that start, and ending it drops the start. All moves open at once
 * share one capture of modified channels, counted by _openMoves.
 */
#include <Talvex/Viewer/OnScreenControls/QVAnimationPathOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/detail/QVPlaneMapping.h>

#include <paramlink/QVChannelPosition3D.h>

#include <algorithm>

// The animation-path component's row makes this class under the kit's name.
static const bool QVAnimationPathOSC_canvasClassRegistered = [] {
    QVRegisterCanvasClass("HKAnimationPath", [](QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                                HKViewDelegate* view,
                                                HKObjectDelegate* object) -> std::unique_ptr<QVUIObject> {
        return std::make_unique<QVAnimationPathOSC>(host, view, object, channel);
    });
    return true;
}();

QVAnimationPathOSC::QVAnimationPathOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : HKAnimationPath(host, view, object, channel)
{
    // applyObjectTransform gives film coordinates, so the path has to be drawn in film space.
    _drawInFilmSpace = true;
}

QVAnimationPathOSC::~QVAnimationPathOSC()
{
    // A control destroyed in the middle of a drag still closes the capture it opened on the host.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
}

QVOSCObjectDelegate* QVAnimationPathOSC::delegate() const
{
    // Null when the object delegate is missing or of another type; callers test for it.
    return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
}

// Merges the key times of X, Y and Z. With X keyed at 0 s and 2 s and Y at 0 s and 1 s, the result
// is 0, 1 and 2 s. Sorting comes first because std::unique drops only neighbouring duplicates.
std::vector<CMTime> QVAnimationPathOSC::keyframeTimes(const QVChannelPosition3D& position)
{
    std::vector<CMTime> times;
    for (const QVChannelDouble* c : {&position.getX(), &position.getY(), &position.getZ()})
        for (std::uint64_t handle : c->getKeyframes()) {
            CMTime t = kCMTimeZero;
            double v = 0.0;
            if (c->getKeyframe(handle, t, v))
                times.push_back(t);
        }
    std::sort(times.begin(), times.end(), [](const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) < 0; });
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

bool QVAnimationPathOSC::validate(QVChannelBase*, HKObjectDelegate* object)
{
    auto* d = dynamic_cast<QVOSCObjectDelegate*>(object);
    QVChannelPosition3D* position = d && d->getTransformNode() ? d->getPositionChannel() : nullptr;
    // Two distinct times are the least that make a path; they may come from different coordinates,
    // such as X at 0 s and Y at 1 s.
    return position && keyframeTimes(*position).size() >= 2 && d->shouldDrawAnimationPath();
}

bool QVAnimationPathOSC::parentToFilm(KWMatrix44Tmpl<double>& m)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !d->getTransformNode() || !_viewDelegate)
        return false;
    KWMatrix44Tmpl<double> parent, toFilm;
    d->getParentToWorld(parent);
    _viewDelegate->getWorldToFilm(toFilm);
    // The right-hand factor applies first: parent to world, then world to film.
    m = toFilm * parent;
    return true;
}

bool QVAnimationPathOSC::getAnimationSamples(std::vector<KWVector3<double>>& samples,
                                             std::vector<KWVector3<double>>& keyframes)
{
    samples.clear();
    keyframes.clear();
    QVOSCObjectDelegate* d = delegate();
    QVChannelPosition3D* position = d && d->getTransformNode() ? d->getPositionChannel() : nullptr;
    // Cleared before the checks, so after a failed sampling beginKeyframeMove rejects every index.
    _times.clear();
    if (!position || !d->shouldDrawAnimationPath())
        return false;
    _times = keyframeTimes(*position);
    if (_times.size() < 2)
        return false;
    auto valueAt = [&](const CMTime& t) {
        KWVector3<double> v;
        position->getValue(t, v.x, v.y, v.z);
        return v;
    };
    for (std::size_t k = 0; k < _times.size(); ++k) {
        keyframes.push_back(valueAt(_times[k]));
        if (k + 1 == _times.size())
            break;
        const double a = CMTimeGetSeconds(_times[k]), b = CMTimeGetSeconds(_times[k + 1]);
        for (int s = 0; s < kSamplesPerSegment; ++s) {
            const double t = a + (b - a) * s / kSamplesPerSegment;
            // The first sample of a segment reuses the exact keyframe value, free of the rounding
            // from seconds to a 600000 timescale.
            samples.push_back(s == 0 ? keyframes.back() : valueAt(CMTimeMakeWithSeconds(t, 600000)));
        }
    }
    // The loop leaves out the last keyframe's own point. Three keyframes thus give 2 *
    // kSamplesPerSegment + 1 samples, and keyframe k lies at sample k * kSamplesPerSegment.
    samples.push_back(keyframes.back());
    return true;
}

void QVAnimationPathOSC::applyObjectTransform(double* x, double* y, double* z)
{
    KWMatrix44Tmpl<double> m;
    KWVector2<double> film;
    // A point that cannot be mapped keeps its coordinates unchanged.
    if (!parentToFilm(m) || !qvplanemapping::through(m, *x, *y, *z, film))
        return;
    *x = film.x;
    *y = film.y;
    *z = 0.0;
}

void QVAnimationPathOSC::draw()
{
    // Marked dirty on every draw, so that a changed key, parent or camera isn't drawn from old
    // samples.
    setDirty(true);
    HKAnimationPath::draw();
}

void QVAnimationPathOSC::beginKeyframeMove(int index)
{
    QVOSCObjectDelegate* d = delegate();
    QVChannelPosition3D* position = d ? d->getPositionChannel() : nullptr;
    if (!position || !_delegate || index < 0 || index >= static_cast<int>(_times.size()) ||
        index >= static_cast<int>(_keyframes.size()))
        return;
    // Only the first open move starts the capture and stores the matrix. The matrix then stays
    // fixed for the whole drag, so equal offsets map alike even if the view changes; if there is
    // none, no move opens.
    if (_openMoves == 0) {
        if (!parentToFilm(_startParentToFilm))
            return;
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Animation Path On Screen Control Undo")));
        _capturing = true;
    }
    ++_openMoves;
    if (_starts.size() < _times.size())
        _starts.resize(_times.size());
    KeyStart& s = _starts[static_cast<std::size_t>(index)];
    s.time = _times[static_cast<std::size_t>(index)];
    position->getValue(s.time, s.value.x, s.value.y, s.value.z);
    s.film = KWVector2<double>(_keyframes[static_cast<std::size_t>(index)].x, _keyframes[static_cast<std::size_t>(index)].y);
    s.valid = true;
}

// The offsets count from the start of the drag, not from the last call: a keyframe starting at
// film x 100 and moved by 10, then by 15, ends at 115. The position's z keeps its start value, and
// fromPlane finds the x and y on that plane.
void QVAnimationPathOSC::moveKeyframe(int index, double dx, double dy)
{
    QVOSCObjectDelegate* d = delegate();
    QVChannelPosition3D* position = d ? d->getPositionChannel() : nullptr;
    if (!position || !_capturing || index < 0 || index >= static_cast<int>(_starts.size()))
        return;
    const KeyStart& s = _starts[static_cast<std::size_t>(index)];
    double x = 0.0, y = 0.0;
    if (!s.valid || !qvplanemapping::fromPlane(_startParentToFilm, s.value.z, s.film.x + dx, s.film.y + dy, x, y))
        return;
    // The keyframe stays at its time: both coordinates keyed there as user edits.
    position->getX().setValueAndIgnoreRecordOption(s.time, x, true);
    position->getY().setValueAndIgnoreRecordOption(s.time, y, true);
    d->dirty();
    _delegate->notifyChangeDelta();
}

void QVAnimationPathOSC::endKeyframeMove(int index)
{
    if (index >= 0 && index < static_cast<int>(_starts.size()))
        _starts[static_cast<std::size_t>(index)].valid = false;
    // With two moves open, the first end lowers the count to 1 and returns, and the second closes
    // the capture. Testing for zero first keeps a surplus end from wrapping the count.
    if (_openMoves == 0 || --_openMoves > 0 || !_capturing)
        return;
    // Reset so that the destructor doesn't end the same capture again.
    _capturing = false;
    _delegate->endCaptureModifiedChannels();
    _delegate->notifyChangeDone();
}
