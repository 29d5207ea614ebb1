/*
 * Shows the keyframes of an animated motion path as pickable squares and turns presses and drags
 * on them into keyframe edits. buildPathSamples refreshes the positions that drawing, picking and
 * selecting share, and a keyframe's index in that list identifies it throughout. Edits leave
 * through the begin, move and end hooks, driven by the mouse for one keyframe or by the selection
 * calls for several.
 */
#include <handlewick/HKAnimationPath.h>

#include "HKGizmoDrawing.h"

#include <ui/Event.h>

#include <algorithm>
#include <cmath>

HKAnimationPath::HKAnimationPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase* channel)
    : HKMotionPathBase(host, view, object, channel)
{
}

HKAnimationPath::~HKAnimationPath() = default;

bool HKAnimationPath::getAnimationSamples(std::vector<KWVector3<double>>& samples,
                                          std::vector<KWVector3<double>>& keyframes)
{
    samples.clear();
    keyframes.clear();
    return false;
}

void HKAnimationPath::beginKeyframeMove(int) {}
void HKAnimationPath::moveKeyframe(int, double, double) {}
void HKAnimationPath::endKeyframeMove(int) {}

bool HKAnimationPath::buildPathSamples(std::vector<KWVector3<double>>& samples)
{
    std::vector<KWVector3<double>> keys;
    if (!getAnimationSamples(samples, keys))
        samples.clear(), keys.clear();
    const KWVector3<double> offset = calculateOwnerOffset();
    _keyframes.clear();
    // Keyframes take the object's transform first and the owner's offset after it; the samples go
    // back as the subclass gave them.
    for (KWVector3<double> p : keys) {
        applyObjectTransform(&p.x, &p.y, &p.z);
        _keyframes.push_back(p + offset);
    }
    return false;
}

void HKAnimationPath::draw()
{
    HKMotionPathBase::draw();
    // The keyframes as small squares, three points across in the view.
    const double half = 3.0 * HKGetBackingScaleFactor() * HKGizmo::filmPerPixel(HKDrawingSpaceOf(_viewDelegate));
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < _keyframes.size(); ++i) {
        // Index 2 is drawn as kKeyframePartBase + 2; mouseDown subtracts the base to find it
        // again.
        const std::int32_t part = kKeyframePartBase + static_cast<std::int32_t>(i);
        loadName(static_cast<unsigned>(part));
        HKGizmo::colour(white, _activePart == part);
        HKGizmo::square(_keyframes[i].x, _keyframes[i].y, half);
    }
    loadName(0);
}

void HKAnimationPath::mouseDown(const ui::Event& e)
{
    const int index = _activePart - kKeyframePartBase;
    // A running drag is tested first, so a second press can't overwrite its press point.
    if (_moving >= 0 || index < 0 || index >= static_cast<int>(_keyframes.size()) ||
        !filmPointOfEvent(e, _pressX, _pressY))
        return;
    _moving = index;
    beginKeyframeMove(index);
}

void HKAnimationPath::mouseDragged(const ui::Event& e)
{
    double x = 0, y = 0;
    if (_moving < 0 || !filmPointOfEvent(e, x, y))
        return;
    // The hook gets the whole distance from the press, not the step since the last drag: pressed
    // at x 10, drags to 12 and 15 give 2, then 5.
    moveKeyframe(_moving, x - _pressX, y - _pressY);
    setDirty(true);
}

void HKAnimationPath::mouseUp(const ui::Event&)
{
    if (_moving < 0)
        return;
    const int index = _moving;
    _moving = -1;
    endKeyframeMove(index);
    setDirty(true);
}

void HKAnimationPath::selectKeyframeAtPart(std::int32_t part, bool extend)
{
    const int index = part - kKeyframePartBase;
    if (index < 0 || index >= static_cast<int>(_keyframes.size()))
        return;
    const auto at = std::find(_selectedKeys.begin(), _selectedKeys.end(), index);
    if (extend) {
        if (at != _selectedKeys.end())
            _selectedKeys.erase(at);
        else
            _selectedKeys.push_back(index);
    } else if (at == _selectedKeys.end()) {
        // Reached only for an unselected keyframe: a plain click on a selected one keeps the whole
        // group.
        _selectedKeys.assign(1, index);
    }
}

std::size_t HKAnimationPath::selectKeyframesInRect(double x0, double y0, double x1, double y1)
{
    // The old selection goes even when sweeping isn't allowed. Corners may come in any order, and
    // keyframes on the edge count as inside.
    _selectedKeys.clear();
    if (!allowsSweepSelection())
        return 0;
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    const double bottom = std::min(y0, y1), top = std::max(y0, y1);
    for (std::size_t i = 0; i < _keyframes.size(); ++i) {
        const KWVector3<double>& k = _keyframes[i];
        if (k.x >= left && k.x <= right && k.y >= bottom && k.y <= top)
            _selectedKeys.push_back(static_cast<int>(i));
    }
    return _selectedKeys.size();
}

void HKAnimationPath::beginSelectionMove()
{
    if (_movingSelection || _selectedKeys.empty())
        return;
    _movingSelection = true;
    // Begin and end walk the same list, so their calls pair up as long as the selection stays
    // unchanged in between.
    for (int index : _selectedKeys)
        beginKeyframeMove(index);
}

void HKAnimationPath::moveSelectionBy(double dx, double dy)
{
    if (!_movingSelection || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    for (int index : _selectedKeys)
        moveKeyframe(index, dx, dy);
    setDirty(true);
}

void HKAnimationPath::endSelectionMove()
{
    if (!_movingSelection)
        return;
    _movingSelection = false;
    for (int index : _selectedKeys)
        endKeyframeMove(index);
    setDirty(true);
}
