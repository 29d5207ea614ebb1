/*
 * Blends a node's animated position with a world point, one coordinate per call. The constructor
 * creates the four channels in the root folder, and a copy finds its own there by ID. solveNode
 * returns its input until addCurveNodesToChannels has recorded a transform node. The calls for X,
 * Y and Z each compute the whole point and return one component of it.
 */
#include "QVMoveToBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>

#include <algorithm>

namespace {

constexpr std::uint64_t kMoveToFolderFlagOff = 0x10;
constexpr std::uint64_t kMoveToComponentFlag = 0x20000;

} // namespace

QVMoveToBehavior::QVMoveToBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVCameraBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _position = new QVChannelPosition3D(QVLocalizedString("Move To Behavior Position"), root, kPositionID, 0);
    _position->resetFlag(kMoveToFolderFlagOff, false);
    _position->saveStateAsDefault();
    for (QVChannel* c : {static_cast<QVChannel*>(&_position->getX()), static_cast<QVChannel*>(&_position->getY()),
                         static_cast<QVChannel*>(&_position->getZ())}) {
        c->setFlag(kMoveToComponentFlag);
        c->saveStateAsDefault();
    }
    _influence = new QVChannelDouble(1.0, QVLocalizedString("Move To Behavior Influence"), root, kInfluenceID, 0);
    _influence->setMin(0);
    _influence->setMax(1);
    _influence->setCoarseStep(0.01);
    _direction = new QVChannelEnum(0, QVLocalizedString("Move To Behavior Direction Enum"),
                                   QVLocalizedString("Move To Behavior Direction Label"), root, kDirectionID, 0);
    _direction->setTags(std::vector<std::int32_t>{0, 1});
    _speed = new QVChannelEnum(0, QVLocalizedString("Camera Behavior Speed Enum"),
                               QVLocalizedString("Camera Behavior Speed Label"), root, kSpeedID, 0);
    _speed->setTags(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5});
}

QVMoveToBehavior::QVMoveToBehavior(const QVMoveToBehavior& source, std::uint32_t copyFlags)
    : QVCameraBehavior(source, copyFlags)
{
    bindChannels();
}

QVMoveToBehavior::~QVMoveToBehavior() = default;

// Looks the channels up in this object's own root folder, so a copy does not share the pointers of
// its source. The IDs have to stay the ones the constructor used.
void QVMoveToBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _position = dynamic_cast<QVChannelPosition3D*>(root->getChildWithID(kPositionID));
    _influence = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kInfluenceID));
    _direction = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kDirectionID));
    _speed = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpeedID));
}

QVMoveToBehavior& QVMoveToBehavior::operator=(const QVBehavior& other)
{
    QVCameraBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVMoveToBehavior&>(other);
    _position->assign(source._position);
    _influence->assign(source._influence);
    _direction->assign(source._direction);
    _speed->assign(source._speed);
    return *this;
}

unsigned QVMoveToBehavior::addCurveNodesToChannels(QVSceneNode* node)
{
    const unsigned count = addTransRotCurveNodesToChannels(node, true, false);
    // Null for a node that is no transform node, which makes solveNode pass its input through.
    // Neither the copy constructor nor operator= carries this pointer over, so a copy has to be
    // attached itself.
    _node = dynamic_cast<QVTransformNode*>(node);
    return count;
}

double QVMoveToBehavior::solveNode(unsigned index, const CMTime& t, double, double input)
{
    if (index > 2 || !isActive() || !_node)
        return input;
    const Progress pr = getProgress(t);
    const double p = pr.p;
    // Clamped for the easing only. The raw p is still needed below to tell whether the time lies
    // outside the span.
    const double c = p < 0 ? 0.0 : std::min(p, 1.0);
    const double e = calcEaseInEaseOut(intAtZero(_speed), c);
    const double amount = _influence->getValueAsDouble(t) * e;
    const bool back = intAtZero(_direction) == 1;
    double d = amount;
    // d is the share of the way from the animated position to the target. Going back with
    // influence 0.25 and e = 1 gives d = 1 - 0.25 = 0.75, so the node stops three quarters of the
    // way towards the target.
    if (back) {
        d = 1.0 - amount;
        if (d < 1e-7)
            d = 0;
    }
    if ((back && d > 1) || (!back && d < 1e-7))
        return input;
    double delta = 0;
    // The delta applies on the side where the node rests near the target: after the end when
    // moving towards it, before the start when moving back.
    if (d != p && ((back && p < 1e-7) || (!back && p > 1)))
        delta = getInputDelta(int(index), pr.reference, input);
    const KWMatrix44Tmpl<double> M = getParentMatrix(_node, pr.sceneTime);
    const KWVector3<double> P(_position->getX().getValueAsDouble(pr.sceneTime),
                              _position->getY().getValueAsDouble(pr.sceneTime),
                              _position->getZ().getValueAsDouble(pr.sceneTime));
    KWVector3<double> R = P;
    // With C.x = 100, P.x = 500 and d = 0.75, R.x becomes 400. At d = 1 the node's own values have
    // no weight and are not read.
    if (d < 1) {
        std::vector<double> v(3);
        getCurrentValuesOfAffectedChannels(t, v);
        const KWVector3<double> C = applyPoint(M, KWVector3<double>(v[0], v[1], v[2]));
        R = C + (P - C) * d;
    }
    const KWVector3<double> out = applyPoint(inverseOrSame(M), R);
    return delta + out[int(index)];
}
