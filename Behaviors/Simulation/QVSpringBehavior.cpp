/*
 * Adds a spring force to the simulation state, computed afresh on each accumForces call from the
 * object's position, the target's position and the channel values at the state's time. The target
 * comes from a node reference channel, which getReferencedNode also exposes. Nothing is kept
 * between calls; the members are only pointers to channels in the root folder, created by one
 * constructor and looked up by id in the other.
 */
#include "QVSpringBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelDouble.h>

#include <cmath>
#include <typeinfo>

namespace {
// Below this distance the direction is not divided by it: the float 1e-7.
constexpr double kSpringTinyDistance = double(1e-7f);
} // namespace

QVSpringBehavior::QVSpringBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _target = new QVChanTransformNodeRef(QVLocalizedString("Spring Behavior Attracted To Object"), root, kTargetID, 0);
    _springConstant =
        new QVChannelDouble(0.1, QVLocalizedString("Spring Behavior Spring Constant"), root, kSpringConstantID, 0);
    _relaxedLength =
        new QVChannelDouble(10.0, QVLocalizedString("Spring Behavior Relaxed Length"), root, kRelaxedLengthID, 0);
    _repel = new QVChannelBool(false, QVLocalizedString("Spring Behavior Repel"), root, kRepelID, 0);
    _activeAxes = new QVChannelBool3D(true, true, false, QVLocalizedString("Spring Behavior Active Axes"), root,
                                      kActiveAxesID, 0);
    _target->setAllowsCyclicDependencies(true);
}

QVSpringBehavior::QVSpringBehavior(QVSpringBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
    QVChannelFolder* root = getRootChannel();
    _target = dynamic_cast<QVChanTransformNodeRef*>(root->getChildWithID(kTargetID));
    _springConstant = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kSpringConstantID));
    _relaxedLength = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRelaxedLengthID));
    _repel = dynamic_cast<QVChannelBool*>(root->getChildWithID(kRepelID));
    _activeAxes = dynamic_cast<QVChannelBool3D*>(root->getChildWithID(kActiveAxesID));
    // All five are used later without a check, so a copy lacking any of them is refused here.
    if (!_target || !_springConstant || !_relaxedLength || !_repel || !_activeAxes)
        throw std::bad_cast();
    // Set again so that a copy has the same setting as a newly made spring.
    _target->setAllowsCyclicDependencies(true);
}

QVSpringBehavior::~QVSpringBehavior() = default;

QVBehavior& QVSpringBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVSpringBehavior&>(other);
    if (&source == this)
        return *this;
    // The cast selects the assignment operator declared by QVChanSceneNodeRef. It assigns to the
    // channel object, so _target still points to this behaviour's own child.
    static_cast<QVChanSceneNodeRef&>(*_target) = *source._target;
    _springConstant->assign(source._springConstant);
    _relaxedLength->assign(source._relaxedLength);
    _repel->assign(source._repel);
    _activeAxes->assign(source._activeAxes);
    return *this;
}

QVTransformNode* QVSpringBehavior::getReferencedNode() { return _target->getTransformNode(); }

void QVSpringBehavior::accumForces(QVSimulationState* state, QVTransformNode* node)
{
    QVTransformNode* target = _target->getTransformNode();
    // Without a target there is nothing to pull towards, and the state is left untouched.
    if (!target)
        return;
    const CMTime& t = state->time;
    KWVector3<double> p;
    state->getNodePosition(t, target, node, &p);
    // The offset points from the target to the object, which is why the force below carries a
    // minus sign. Both positions must be in the same space for the subtraction to hold.
    const double dx = state->position.x - p.x;
    const double dy = state->position.y - p.y;
    const double dz = state->position.z - p.z;
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double stretch = r - _relaxedLength->getValueAsDouble(t);
    if (stretch < 0.0 && _repel->getValueAsDouble(t) == 0.0)
        return;
    // With k 0.1, L 10 and an offset of (30, 40, 0), r is 50, the stretch 40 and m 4, so the force
    // is (-2.4, -3.2, 0). With Repel on and an offset of (4, 0, 0), m is -0.6 and the force +0.6
    // along x, away from the target.
    const double m = _springConstant->getValueAsDouble(t) * stretch;
    // When the two positions coincide, dividing by 1 gives a zero force instead of 0/0.
    const double divisor = r < kSpringTinyDistance ? 1.0 : r;
    KWVector3<double> on;
    _activeAxes->getValue(t, on);
    state->force.x += -m * dx / divisor * on.x;
    state->force.y += -m * dy / divisor * on.y;
    state->force.z += -m * dz / divisor * on.z;
}
