#include <handlewick/HKAnimationPath.h>

#include "HKGizmoDrawing.h"

#include <ui/Event.h>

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
