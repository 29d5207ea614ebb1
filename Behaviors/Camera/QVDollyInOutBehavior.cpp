/*
 * Shifts a camera along its own viewing axis by an eased share of a distance.
 * addCurveNodesToChannels puts nodes into the three position channels and remembers the camera;
 * solveNode then runs once per axis, works out the whole offset vector and hands back the
 * component for its index. Until a camera has been remembered, the incoming value passes through
 * unchanged.
 */
#include "QVDollyInOutBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCamera.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

QVDollyInOutBehavior::QVDollyInOutBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVCameraBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _distance = new QVChannelDouble(0.0, QVLocalizedString("Dolly In/Out Behavior Distance"), root, kDistanceID, 0);
    _distance->setMin(-100000);
    _distance->setMax(100000);
    _distance->setSliderMin(-10000);
    _distance->setSliderMax(10000);
    _speed = new QVChannelEnum(0, QVLocalizedString("Camera Behavior Speed Enum"),
                               QVLocalizedString("Camera Behavior Speed Label"), root, kSpeedID, 0);
    _speed->setTags(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5});
}

QVDollyInOutBehavior::QVDollyInOutBehavior(const QVDollyInOutBehavior& source, std::uint32_t copyFlags)
    : QVCameraBehavior(source, copyFlags)
{
    // The members start out null in a copy, so they are looked up by ID among the copy's own
    // channels. The camera stays null until nodes are added.
    bindChannels();
}

QVDollyInOutBehavior::~QVDollyInOutBehavior() = default;

void QVDollyInOutBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _distance = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDistanceID));
    _speed = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpeedID));
}

QVDollyInOutBehavior& QVDollyInOutBehavior::operator=(const QVBehavior& other)
{
    QVCameraBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVDollyInOutBehavior&>(other);
    _distance->assign(source._distance);
    _speed->assign(source._speed);
    return *this;
}

unsigned QVDollyInOutBehavior::addCurveNodesToChannels(QVSceneNode* node)
{
    // Position only, so the node indices are 0 to 2, which solveNode relies on when it indexes its
    // three-element vector.
    const unsigned count = addTransRotCurveNodesToChannels(node, true, false);
    _camera = dynamic_cast<QVCamera*>(node);
    return count;
}

double QVDollyInOutBehavior::solveNode(unsigned index, const CMTime& t, double, double input)
{
    if (index > 2 || !isActive() || !_camera)
        return input;
    const Progress pr = getProgress(t);
    if (pr.p < 1e-7)
        return input;
    const double distance = _distance->getValueAsDouble(pr.sceneTime);
    if (distance > -1e-7 && distance < 1e-7)
        return input;
    // Past the last frame the fraction stays at 1, so the camera holds the full offset.
    const double c = pr.p > 0.9999999 ? 1.0 : pr.p;
    const double e = calcEaseInEaseOut(intAtZero(_speed), c);
    std::vector<double> v(3);
    getCurrentValuesOfAffectedChannels(t, v);
    const KWQuat<double> q = getRotationBeforeThisAsQuat(_camera, t);
    // With distance 500, an eased fraction of 0.5 and no rotation, the offset is (0, 0, -250), so
    // a Z of 1000 becomes 750.
    const KWVector3<double> moved = rotate(q, KWVector3<double>(0, 0, -distance * e));
    return v[index] + moved[int(index)];
}
