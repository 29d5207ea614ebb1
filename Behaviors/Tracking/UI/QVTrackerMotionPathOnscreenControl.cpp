/*
 * Draws and edits the keyframe paths of a point tracker by delegating to one child control per
 * track. The index in _paths doubles as the track index, which is how drawing, hit testing and key
 * handling pair the two. _paths owns the children, while _selectedPaths and _currentSelectedPaths
 * only point into it, so all three are emptied together on a rebuild. A press chooses the paths
 * and opens an undo capture if something will move, drags either move the selection or sweep a
 * rectangle, and the release closes the capture. draw rebuilds the children when the number of
 * tracks has changed.
 */
#include "QVTrackerMotionPathOnscreenControl.h"

#include "QVTrackerAnimationPathOnscreenControl.h"
#include "detail/QVTrackingGL.h"

#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Tracking/QVChannelTrackFolder.h>
#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWVector2.h>
#include <paramlink/QVChannelEnum.h>

#include <ui/Event.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr std::uint32_t kPathShiftMask = 0x20000;

// True when the track's folder has flag bit 0x2 set. Such tracks are neither drawn nor hit, and
// key events are not passed to their paths. A null track gives false, so hitCheck and draw test
// for null separately.
bool pathTrackIgnoresKeys(QVTrack* track)
{
    return track && track->getFolder() && (track->getFolder()->getFlags() & 0x2) != 0;
}

} // namespace

QVTrackerMotionPathOnscreenControl::QVTrackerMotionPathOnscreenControl(HKHostDelegate* host,
                                                                       HKViewDelegate* view,
                                                                       HKObjectDelegate* object,
                                                                       QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    _drawInFilmSpace = true;
    buildPaths();
}

QVTrackerMotionPathOnscreenControl::~QVTrackerMotionPathOnscreenControl() = default;

QVClassicTracker* QVTrackerMotionPathOnscreenControl::getTracker() const
{
    QVBehavior* behavior = _objDelegate ? dynamic_cast<QVBehavior*>(_objDelegate->getObjectManipulator()) : nullptr;
    if (auto* tb = dynamic_cast<QVTrackerBehavior*>(behavior)) {
        // A tracker behaviour has a point tracker to show only at method 1. Any other method, or a
        // missing method channel, ends in null here without trying the other behaviour types.
        if (tb->getMethodChannel() && tb->getMethodChannel()->getValueAsInt(kCMTimeZero) == 1)
            return tb->getTracewiseTracker();
        return nullptr;
    }
    if (auto* mmp = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
        return mmp->getOwnTracker();
    if (auto* shape = dynamic_cast<QVShapeTrackPointsBehavior*>(behavior))
        return shape->getOwnTracker();
    return nullptr;
}

void QVTrackerMotionPathOnscreenControl::buildPaths()
{
    // The two selection lists hold plain pointers to the controls destroyed here, so they have to
    // be emptied in the same step or they would dangle. This happens even when no tracker is
    // found, leaving no paths.
    _paths.clear();
    _selectedPaths.clear();
    _currentSelectedPaths.clear();
    QVClassicTracker* tracker = getTracker();
    if (!tracker)
        return;
    for (int i = 0; i < tracker->getNumberOfTracks(); ++i) {
        // Paths are appended in track order with no gaps, which keeps _paths[i] matched to
        // getTrack(i). Skipping a track here would shift every later pair.
        _paths.push_back(std::make_unique<QVTrackerAnimationPathOnscreenControl>(
            _delegate, _viewDelegate, _objDelegate, tracker->getTrackResultChan(tracker->getTrack(i)), this));
        _paths.back()->setAllowsSweepSelection(true);
    }
}

void QVTrackerMotionPathOnscreenControl::refreshNumberOfTracks()
{
    // Without a tracker the existing paths stay as they are.
    if (getTracker())
        buildPaths();
}

void QVTrackerMotionPathOnscreenControl::getLocalToWorld(KWMatrix44Tmpl<double>& m) const
{
    QVClassicTracker* tracker = getTracker();
    QVRenderState* state = _delegate ? _delegate->renderState() : nullptr;
    // m is written only when the tracker's source is a transform node and the host has a render
    // state. Callers must therefore pass a matrix that already holds a usable value.
    if (auto* node = tracker ? dynamic_cast<QVTransformNode*>(tracker->getTrackerSource()) : nullptr; node && state)
        node->getTransformMatrix(&m, *state);
}

void QVTrackerMotionPathOnscreenControl::getWorldToLocal(KWMatrix44Tmpl<double>& m) const
{
    QVClassicTracker* tracker = getTracker();
    QVRenderState* state = _delegate ? _delegate->renderState() : nullptr;
    if (auto* node = tracker ? dynamic_cast<QVTransformNode*>(tracker->getTrackerSource()) : nullptr; node && state)
        node->getInvTransformMatrix(&m, *state);
}

bool QVTrackerMotionPathOnscreenControl::sourceToFilm(double x, double y, double& fx, double& fy) const
{
    KWMatrix44Tmpl<double> local, toFilm;
    getLocalToWorld(local);
    if (_viewDelegate)
        _viewDelegate->getWorldToFilm(toFilm);
    // The product takes a source point to world space first and then to film space. filmToSource
    // hands the same product to fromPlane, so the two conversions stay inverse to each other as
    // long as both build it alike.
    const KWVector2<double> p = qvtrackinggl::through(toFilm * local, x, y);
    fx = p.x;
    fy = p.y;
    return true;
}

bool QVTrackerMotionPathOnscreenControl::filmToSource(double fx, double fy, double& x, double& y) const
{
    KWMatrix44Tmpl<double> local, toFilm;
    getLocalToWorld(local);
    if (_viewDelegate)
        _viewDelegate->getWorldToFilm(toFilm);
    // Unlike sourceToFilm, which answers true every time, this passes on fromPlane's answer, so
    // callers should check it before using x and y.
    return qvtrackinggl::fromPlane(toFilm * local, fx, fy, x, y);
}

bool QVTrackerMotionPathOnscreenControl::filmPoint(const ui::Event& e, double& x, double& y)
{
    // Without a host delegate x and y keep their old values. mouseDragged gives up in that case.
    if (!_delegate)
        return false;
    const KWVector2<float> f = _delegate->filmCoords2DForEvent(&e);
    x = f.x;
    y = f.y;
    return true;
}

std::int32_t QVTrackerMotionPathOnscreenControl::hitCheck(const ui::Event& e)
{
    QVClassicTracker* tracker = getTracker();
    if (!tracker)
        return _activePart = 0;
    _currentSelectedPaths.clear();
    // Only the paths the drawing pass shows can be hit.
    for (std::size_t i = 0; i < _paths.size(); ++i) {
        // The track is fetched by the path's index. With track 0 disabled and paths 1 and 2 both
        // under the pointer, the loop skips 0 and answers 1, as the lowest index wins.
        QVTrack* track = tracker->getTrack(static_cast<int>(i));
        if (!track || pathTrackIgnoresKeys(track) || !tracker->isTrackEnabled(track))
            continue;
        if (_paths[i]->hitCheck(e) != 0) {
            // At most one path is ever recorded, since the loop returns at once. The list is how
            // mouseDown and mouseDragged learn which path was hit.
            _currentSelectedPaths.push_back(_paths[i].get());
            return _activePart = static_cast<std::int32_t>(i);
        }
    }
    return _activePart = -1;
}

void QVTrackerMotionPathOnscreenControl::draw()
{
    QVClassicTracker* tracker = getTracker();
    if (!tracker || !dynamic_cast<QVBehavior*>(_objDelegate ? _objDelegate->getObjectManipulator() : nullptr))
        return;
    // Held from the count check through the last path drawn, so another thread that takes this
    // mutex to change the tracks cannot do so between the comparison and the use of their indices.
    std::lock_guard<KWMutex> lock(tracker->getMutex());
    // Only a changed count triggers a rebuild, which also drops the current path selection. It has
    // to come before the loop, which relies on one path per track.
    if (static_cast<std::size_t>(tracker->getNumberOfTracks()) != _paths.size())
        refreshNumberOfTracks();
    for (std::size_t i = 0; i < _paths.size(); ++i) {
        QVTrack* track = tracker->getTrack(static_cast<int>(i));
        if (!track || pathTrackIgnoresKeys(track) || !tracker->isTrackEnabled(track))
            continue;
        // Read on every pass, so a new track colour shows at the next draw without rebuilding the
        // paths.
        const KWColor c = tracker->getTrackColor(track);
        _paths[i]->setPathColor(c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
        _paths[i]->setPathBrush(&TXGlyphMotionPathOSCBrushes::gTrackerPathOutlineBrush);
        _paths[i]->setSamplingResolution(1);
        // Results change with every analysed frame and every undo: sample
        // them again on each pass.
        _paths[i]->setDirty(true);
        _paths[i]->drawWithVertices(true);
    }
    // The sweep's rectangle, drawn by the primary path.
    if (_selecting && !_selectedPaths.empty())
        _selectedPaths.front()->drawSelectionRect(_pressX, _pressY, _sweepX, _sweepY);
}

void QVTrackerMotionPathOnscreenControl::clearSelectedPaths()
{
    // Each path's own keyframe selection is cleared as well; emptying the list alone would leave
    // keyframes marked on paths that are no longer selected.
    for (QVTrackerAnimationPathOnscreenControl* p : _selectedPaths)
        p->clearSelection();
    _selectedPaths.clear();
}

void QVTrackerMotionPathOnscreenControl::mouseDown(const ui::Event& e)
{
    hitCheck(e);
    const bool shift = (e.modifierFlags & kPathShiftMask) != 0;
    QVTrackerAnimationPathOnscreenControl* hit = _currentSelectedPaths.empty() ? nullptr : _currentSelectedPaths[0];
    if (!hit) {
        clearSelectedPaths();
    } else {
        // The front of the list is the primary path. With A and B selected in that order, a plain
        // click on B gives B, A; a Shift-click on B leaves A; a plain click on an unselected C
        // leaves just C; a Shift-click on C gives C, A, B.
        const auto at = std::find(_selectedPaths.begin(), _selectedPaths.end(), hit);
        if (shift) {
            if (at != _selectedPaths.end()) {
                hit->clearSelection();
                _selectedPaths.erase(at);
            } else {
                _selectedPaths.insert(_selectedPaths.begin(), hit);
            }
        } else if (at == _selectedPaths.end()) {
            clearSelectedPaths();
            _selectedPaths.insert(_selectedPaths.begin(), hit);
        } else {
            _selectedPaths.erase(at);
            _selectedPaths.insert(_selectedPaths.begin(), hit);
        }
        // The keyframe under the pointer joins the primary path's selection.
        if (!_selectedPaths.empty() && _selectedPaths.front() == hit)
            hit->selectKeyframeAtPart(hit->getActivePart(), shift);
    }
    // The press point is the fixed origin for both kinds of drag. After a press at (100, 50), a
    // drag to (110, 45) passes (10, -5) to moveSelectionBy, the whole offset since the press and
    // not the step since the last event. A sweep uses the same point as one corner of its
    // rectangle.
    filmPoint(e, _pressX, _pressY);
    bool moving = false;
    // Every selected path is started, not only the one that was hit, because a drag moves them
    // all. One path that reports a move is enough to set moving.
    for (QVTrackerAnimationPathOnscreenControl* p : _selectedPaths) {
        p->beginSelectionMove();
        moving = moving || p->isMovingSelection();
    }
    // The capture makes the drag a single undoable change. It is opened only if a path will move,
    // and mouseUp closes it on the same kind of test, so a click on empty canvas opens none.
    if (moving && _delegate)
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Tracker Set Position")));
    // The hit result is dropped once it has been used, so it cannot be mistaken for the hit of a
    // later event.
    _currentSelectedPaths.clear();
    _startDrag = true;
}

void QVTrackerMotionPathOnscreenControl::mouseDragged(const ui::Event& e)
{
    // Runs for the first drag event after a press only; later events skip the hit test.
    if (_startDrag) {
        hitCheck(e);
        if ((e.modifierFlags & kPathShiftMask) && !_currentSelectedPaths.empty() &&
            std::find(_selectedPaths.begin(), _selectedPaths.end(), _currentSelectedPaths[0]) == _selectedPaths.end())
            _selectedPaths.insert(_selectedPaths.begin(), _currentSelectedPaths[0]);
        _currentSelectedPaths.clear();
        _startDrag = false;
    }
    double x = 0.0, y = 0.0;
    if (!filmPoint(e, x, y))
        return;
    // _selecting keeps a sweep a sweep. Once the rectangle catches keyframes _selectedPaths is no
    // longer empty, and without the flag the next drag event would start moving them.
    if (_selectedPaths.empty() || _selecting) {
        // A sweep over every path: the keyframes inside the rectangle.
        _selecting = true;
        _sweepX = x;
        _sweepY = y;
        // The list is rebuilt from nothing on each event, so a path leaves it again when the
        // rectangle shrinks away from its keyframes. The paths end up in track order, and the
        // first one caught is the primary path that draws the rectangle.
        _selectedPaths.clear();
        for (const auto& p : _paths)
            if (p->selectKeyframesInRect(_pressX, _pressY, x, y) != 0)
                _selectedPaths.push_back(p.get());
        return;
    }
    // Every selected path moves its selected keyframes by the pointer's
    // film offset since the press: the paths move together.
    for (QVTrackerAnimationPathOnscreenControl* p : _selectedPaths)
        p->moveSelectionBy(x - _pressX, y - _pressY);
    // Reports a change still in progress; mouseUp sends the final notice.
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void QVTrackerMotionPathOnscreenControl::mouseUp(const ui::Event&)
{
    bool moved = false;
    for (const auto& p : _paths) {
        // The state is read before endSelectionMove, since ending the move comes next and the
        // answer decides whether a capture is closed. All paths are ended, not just the selected
        // ones.
        moved = moved || p->isMovingSelection();
        p->endSelectionMove();
    }
    if (moved && _delegate) {
        // The capture is closed before the change is announced as done. A click that moved nothing
        // skips both calls.
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
    _startDrag = false;
    _selecting = false;
}

bool QVTrackerMotionPathOnscreenControl::keyDownOSC(const ui::Event& e)
{
    QVClassicTracker* tracker = getTracker();
    if (!tracker || _paths.empty())
        return false;
    bool answer = false;
    for (std::size_t i = 0; i < _paths.size(); ++i)
        if (!pathTrackIgnoresKeys(tracker->getTrack(static_cast<int>(i))))
            answer = _paths[i]->keyDownOSC(e);
    return answer;
}

bool QVTrackerMotionPathOnscreenControl::keyUpOSC(const ui::Event& e)
{
    QVClassicTracker* tracker = getTracker();
    if (!tracker || _paths.empty())
        return false;
    bool answer = false;
    for (std::size_t i = 0; i < _paths.size(); ++i)
        if (!pathTrackIgnoresKeys(tracker->getTrack(static_cast<int>(i))))
            answer = _paths[i]->keyUpOSC(e);
    return answer;
}

bool QVTrackerMotionPathOnscreenControl::deleteSelection()
{
    bool any = false;
    for (const auto& p : _paths)
        any = p->deleteSelectedKeyframes() || any;
    if (any && _delegate)
        _delegate->notifyChangeDone();
    return any;
}

HKOnScreenControl* QVTrackerMotionPathOnscreenControl::getAssociatedOSC()
{
    // The pointer stays owned by _paths and is valid only until the next rebuild.
    return _paths.empty() ? nullptr : _paths.front().get();
}
