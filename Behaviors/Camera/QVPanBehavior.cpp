/*
 * Adds an eased angle to one rotation channel of a node and leaves the other two as they come in.
 * The channels are created by the constructor or, in a copy, found again by ID in bindChannels.
 * solveNode is called per rotation axis and keeps no state between calls, so its result follows
 * from the channels, the time and the input alone.
 */
#include "QVPanBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCamera.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>

namespace {

constexpr double kPanPi = 3.141592653589793;

} // namespace

QVPanBehavior::QVPanBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVCameraBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _start = new QVChannelAngle(0.0, QVLocalizedString("Pan Behavior Angle Start"), root, kAngleStartID, 0);
    // The default end angle is pi / 6, that is 30 degrees; channel angles are in radians.
    _end = new QVChannelAngle(0.5235987755982988, QVLocalizedString("Pan Behavior Angle End"), root, kAngleEndID, 0);
    for (QVChannelAngle* a : {_start, _end}) {
        // These bound the slider to half a turn either way. No setMin or setMax is called on the
        // angles here.
        a->setSliderMin(-kPanPi);
        a->setSliderMax(kPanPi);
    }
    _speed = new QVChannelEnum(0, QVLocalizedString("Camera Behavior Speed Enum"),
                               QVLocalizedString("Camera Behavior Speed Label"), root, kSpeedID, 0);
    _speed->setTags(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5});
    _axis = new QVChannelEnum(1, QVLocalizedString("Pan Behavior Axis Enum"), QVLocalizedString("Pan Behavior Axis Label"),
                              root, kAxisID, 0);
}

QVPanBehavior::QVPanBehavior(const QVPanBehavior& source, std::uint32_t copyFlags) : QVCameraBehavior(source, copyFlags)
{
    bindChannels();
}

QVPanBehavior::~QVPanBehavior() = default;

void QVPanBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _start = dynamic_cast<QVChannelAngle*>(root->getChildWithID(kAngleStartID));
    _end = dynamic_cast<QVChannelAngle*>(root->getChildWithID(kAngleEndID));
    _speed = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpeedID));
    _axis = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kAxisID));
}

QVPanBehavior& QVPanBehavior::operator=(const QVBehavior& other)
{
    QVCameraBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVPanBehavior&>(other);
    _start->assign(source._start);
    _end->assign(source._end);
    _speed->assign(source._speed);
    _axis->assign(source._axis);
    return *this;
}

unsigned QVPanBehavior::addCurveNodesToChannels(QVSceneNode* node)
{
    const unsigned count = addTransRotCurveNodesToChannels(node, false, true);
    _camera = dynamic_cast<QVCamera*>(node);
    return count;
}

double QVPanBehavior::solveNode(unsigned index, const CMTime& t, double, double input)
{
    if (index > 2 || !isActive())
        return input;
    const Progress pr = getProgress(t);
    if (pr.p < 0)
        return input;
    // Past the end the share stays that of p = 1, so the offset is held while the incoming
    // rotation can still move beneath it.
    const double e = calcEaseInEaseOut(intAtZero(_speed), std::min(pr.p, 1.0));
    const double start = _start->getValueAsDouble(pr.sceneTime);
    const double end = _end->getValueAsDouble(pr.sceneTime);
    // The axis value is compared with the node index directly, so the enum's entries must keep the
    // order X, Y, Z. The default 1 is Y.
    if (intAtZero(_axis) != int(index))
        return input;
    // Equals input + start + e * (end - start). With start 0, end 0.5236 and e = 0.5 it adds
    // 0.2618, or 15 degrees; at e = 0 it already adds the whole start angle.
    return input - (e * (start - end) - start);
}
