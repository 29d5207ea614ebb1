// The keyframe selection of the timeline and its two keyframe drags: a
// plain drag moves the selected keyframes by whole frames, a squeeze scales
// their times about the start of their object. Also the object-marker drag,
// which the base view does.
#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVTVRootDrag.h>
#include <Talvex/UI/state/QVTimeMarker.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVCurve.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

/// The offset of the object a keyframe's channel belongs to (zero without one).
CMTime objectOffsetOf(const QVChannel* channel)
{
    const QVChannelObjectRootBase* root = channel ? channel->getChannelRoot() : nullptr;
    return root ? root->getTimeOffset() : kCMTimeZero;
}

/// The keyframes still there, each at its object's offset plus its local
/// time; those gone drop out.
void refreshDraggingKeyframes(QVTimelineKeyframeTimes& keyframes)
{
    QVTimelineKeyframeTimes refreshed;
    for (const auto& [key, time] : keyframes) {
        CMTime local = kCMTimeZero;
        double value = 0;
        if (key.channel && key.channel->getKeyframe(key.keyframe, local, value))
            refreshed.emplace(key, KW_CMTimeSaferAdd(objectOffsetOf(key.channel), local));
    }
    keyframes.swap(refreshed);
}

/// One keyframe of a drag step: its channel, its local time now, its time in
/// the timeline when the selection was last refreshed.
struct KeyframeStep {
    QVChannel* channel = nullptr;
    CMTime local = kCMTimeZero;
    CMTime timeline = kCMTimeZero;
};

/// The selection's keyframes, those at the front of the movement first (by
/// local time, descending when the pointer moves right), so that no two pass
/// over one another.
std::vector<KeyframeStep> keyframeSteps(const QVTimelineKeyframeTimes& keyframes, bool movingRight)
{
    std::vector<KeyframeStep> steps;
    for (const auto& [key, time] : keyframes) {
        CMTime local = kCMTimeZero;
        double value = 0;
        if (key.channel && key.channel->getKeyframe(key.keyframe, local, value))
            steps.push_back({key.channel, local, time});
    }
    std::stable_sort(steps.begin(), steps.end(), [movingRight](const KeyframeStep& a, const KeyframeStep& b) {
        const int order = CMTimeCompare(a.local, b.local);
        return movingRight ? order > 0 : order < 0;
    });
    return steps;
}

/// Moves one keyframe to a local time (the nearest frame unless subframe
/// keyframes are allowed); nothing when it is there already.
void moveKeyframeTo(const KeyframeStep& step, CMTime target, const CMTime& fd, bool subframe)
{
    if (!subframe)
        target = QVNearestFrame(target, fd);
    if (CMTimeCompare(target, step.local) == 0)
        return;
    QVCurve* curve = step.channel->getCurve();
    if (!curve)
        return;
    step.channel->willBeModified(1);
    curve->moveValue(step.local, target);
}

bool subframeKeyframing()
{
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences && preferences->getAllowSubframeKeyframing();
}

} // namespace

void QVTimelineView::updateDraggingKeyframes(QVTimelineKeyframeTimes* underClick, const ui::Event& e)
{
    QVTimelineKeyframeTimes clicked = underClick ? *underClick : QVTimelineKeyframeTimes();
    if (e.modifierFlags & ui::kShiftKeyMask) {
        refreshDraggingKeyframes(_draggingKeyframes);
        for (const auto& entry : clicked)
            _draggingKeyframes.insert(entry);
    } else if (e.modifierFlags & ui::kCommandKeyMask) {
        if (clicked.empty())
            return;
        // A toggle: what was selected goes from both maps.
        for (auto it = clicked.begin(); it != clicked.end();) {
            if (_draggingKeyframes.erase(it->first) != 0)
                it = clicked.erase(it);
            else
                ++it;
        }
        refreshDraggingKeyframes(_draggingKeyframes);
        for (const auto& entry : clicked)
            _draggingKeyframes.insert(entry);
    } else if (!clicked.empty() && _draggingKeyframes.count(clicked.begin()->first) != 0) {
        // A press on the selection keeps it, and takes in the rest clicked.
        refreshDraggingKeyframes(_draggingKeyframes);
        for (const auto& entry : clicked)
            _draggingKeyframes.insert(entry);
    } else {
        _draggingKeyframes = std::move(clicked);
    }
    if (underClick)
        *underClick = QVTimelineKeyframeTimes();
}

bool QVTimelineView::isKeyframeSelected(const QVChannel* channel, const CMTime& localTime) const
{
    for (const auto& [key, time] : _draggingKeyframes) {
        if (key.channel != channel)
            continue;
        CMTime local = kCMTimeZero;
        double value = 0;
        if (key.channel->getKeyframe(key.keyframe, local, value) && CMTimeCompare(local, localTime) == 0)
            return true;
    }
    return false;
}

void QVTimelineView::clearDraggingKeyframes() { _draggingKeyframes.clear(); }

void QVTimelineView::dragKeyframes(ui::Point location, std::uint32_t flags)
{
    QVScene* scene = currentScene();
    if (!scene)
        return;
    const CMTime fd = scene->getFrameDuration();
    // The whole delta since the press, to the nearest frame.
    CMTime delta = QVFloorToFrame(
        KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(), location.x - _startingLocation.x),
                          CMTimeMultiplyByFloat64(fd, 0.5)),
        fd);
    if (isSnapping()) {
        // The keyframe nearest to a snap takes the delta that lands it there;
        // all keyframes move by it.
        CMTime nearest = kCMTimePositiveInfinity;
        bool snapped = false;
        CMTime snappedAt = kCMTimeZero;
        for (const auto& [key, time] : _draggingKeyframes)
            if (checkSnap(time, delta, 0, &nearest, &delta)) {
                snapped = true;
                snappedAt = KW_CMTimeSaferAdd(time, delta);
            }
        setSnapped(snapped, snappedAt);
    }
    if (CMTimeCompare(delta, kCMTimeZero) == 0)
        return;
    const std::vector<KeyframeStep> steps =
        keyframeSteps(_draggingKeyframes, _currentLocation.x - _lastLocation.x > 0);
    if (!steps.empty())
        openGestureCapture();
    const bool subframe = subframeKeyframing();
    for (const KeyframeStep& step : steps) {
        const CMTime target =
            KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(step.timeline, objectOffsetOf(step.channel)), delta);
        moveKeyframeTo(step, target, fd, subframe);
    }
    if (!steps.empty() || flags == 0x8) {
        if (QVDocument* document = scene->getDocument())
            document->postNotification(flags);
        _viewRectCacheNeedsRedraw = true;
    }
}

void QVTimelineView::dragSqueezeKeyframes(ui::Point location, std::uint32_t flags)
{
    QVScene* scene = currentScene();
    if (!scene)
        return;
    const CMTime fd = scene->getFrameDuration();
    const CMTime spp = getSecondsPerPixel();
    const CMTime now = CMTimeMultiplyByFloat64(spp, location.x);
    const CMTime press = CMTimeMultiplyByFloat64(spp, _startingLocation.x);
    const std::vector<KeyframeStep> steps =
        keyframeSteps(_draggingKeyframes, _currentLocation.x - _lastLocation.x > 0);
    if (!steps.empty())
        openGestureCapture();
    const bool subframe = subframeKeyframing();
    for (const KeyframeStep& step : steps) {
        const CMTime offset = objectOffsetOf(step.channel);
        const double from = CMTimeGetSeconds(KW_CMTimeSaferSubtract(press, offset));
        // A press at the object's very start has nothing to scale about: the
        // keyframes stay.
        if (from == 0 || !std::isfinite(from))
            continue;
        const double ratio = CMTimeGetSeconds(KW_CMTimeSaferSubtract(now, offset)) / from;
        if (!std::isfinite(ratio))
            continue;
        moveKeyframeTo(step, CMTimeMultiplyByFloat64(KW_CMTimeSaferSubtract(step.timeline, offset), ratio), fd,
                       subframe);
    }
    if (QVDocument* document = scene->getDocument())
        document->postNotification(flags);
    _viewRectCacheNeedsRedraw = true;
}

void QVTimelineView::dragMarker(const ui::Event* e, ui::Point location, std::uint32_t flags)
{
    if (!_draggingMarkerRoot)
        return;
    KWTimeRange extent = _draggingMarkerRoot->getTimeExtent();
    markerDrag(e, _draggingMarkerRoot, &extent, _draggingMarkerRoot->getTimeOffset(), _startingLocation, location,
               _draggingMarkerRect, static_cast<int>(_moving), flags);
    if (flags == 0x400)
        clearMarkerDragging();
    else if (markerDraggedOut() && markerDragging() && !_markerDragSession)
        startMarkerDragOut(e, location);
}
