/*
 * Accelerates its object towards a target chosen through a reference channel. Both accumForces
 * overloads find the target's position, run it through calcAttraction into BHAttractionForce, and
 * add the result less drag times velocity to the forces already gathered. The constructors either
 * create the channels or look them up by ID, and the other methods rely on the member pointers
 * that leaves. Settings are read at the simulated time, except the active axes, which are read at
 * time zero.
 */
#include "QVAttractedToBehavior.h"

#include "BHAttractionChannels.h"
#include "BHAttractionLaw.h"

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <typeinfo>

namespace {
// Filled by position, so the order must follow the fields of BHAttractionIDs. They share one
// integer type: a swapped pair would still compile and give two channels each other's ID.
constexpr BHAttractionIDs kAtIDs{QVAttractedToBehavior::kStrengthID,     QVAttractedToBehavior::kAttenuationID,
                                 QVAttractedToBehavior::kCutoffID,       QVAttractedToBehavior::kDragID,
                                 QVAttractedToBehavior::kAttenuationTypeID, QVAttractedToBehavior::kActiveAxesID};
} // namespace

QVAttractedToBehavior::QVAttractedToBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _target = new QVChanTransformNodeRef(QVLocalizedString("Attract Behavior Attracted To Object"), root, kTargetID, 0);
    BHMakeAttractionChannels(root, kAtIDs, _strength, _attenuationType, _attenuation, _cutoff, _drag, _activeAxes);
    // Needed for two objects that target each other, since each then depends on the other.
    _target->setAllowsCyclicDependencies(true);
}

QVAttractedToBehavior::QVAttractedToBehavior(QVAttractedToBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
    // The pointers must lead to this object's own channels, so they are looked up under its own
    // root and not taken from source.
    findChannels();
}

void QVAttractedToBehavior::findChannels()
{
    QVChannelFolder* root = getRootChannel();
    _target = dynamic_cast<QVChanTransformNodeRef*>(root->getChildWithID(kTargetID));
    _strength = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStrengthID));
    _attenuationType = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kAttenuationTypeID));
    _attenuation = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kAttenuationID));
    _cutoff = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kCutoffID));
    _drag = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDragID));
    _activeAxes = dynamic_cast<QVChannelBool3D*>(root->getChildWithID(kActiveAxesID));
    // A failed cast and an absent ID both give null. Throwing on either means that a constructed
    // behaviour has every pointer set, which is why the other methods use them unchecked.
    if (!_target || !_strength || !_attenuationType || !_attenuation || !_cutoff || !_drag || !_activeAxes)
        throw std::bad_cast();
    // The copying constructor does not pass through the first constructor's setup, so the
    // permission is given again here.
    _target->setAllowsCyclicDependencies(true);
}

QVAttractedToBehavior::~QVAttractedToBehavior() = default;

QVBehavior& QVAttractedToBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVAttractedToBehavior&>(other);
    if (&source == this)
        return *this;
    // Assigns through the pointers, so both behaviours keep their own channel objects. The casts
    // select the assignment of the channel base classes.
    static_cast<QVChanSceneNodeRef&>(*_target) = *source._target;
    static_cast<QVChannelBase&>(*_strength) = *source._strength;
    static_cast<QVChannelBase&>(*_attenuationType) = *source._attenuationType;
    static_cast<QVChannelBase&>(*_attenuation) = *source._attenuation;
    static_cast<QVChannelBase&>(*_cutoff) = *source._cutoff;
    static_cast<QVChannelBase&>(*_drag) = *source._drag;
    return *this;
}

void QVAttractedToBehavior::makeDrift() { BHMakeDrift(_strength, _attenuationType, _attenuation, _cutoff, _drag); }

// With the values the constructor sets, strength 300 becomes −300 and scale 0.1 becomes −0.1, so
// the product stays 30. A second call would turn the signs back.
void QVAttractedToBehavior::makeRepel() { BHMakeRepel(_strength, _cutoff); }

QVTransformNode* QVAttractedToBehavior::getReferencedNode() { return _target->getTransformNode(); }

bool QVAttractedToBehavior::canChanRefBeSetTo(const QVChanObjectManipRef* ref, const QVObjectManipulator* object) const
{
    // A null object passes this test and is left to the base class to judge.
    if (object && object == getOwner())
        return false;
    return QVReflexiveBehavior::canChanRefBeSetTo(ref, object);
}

void QVAttractedToBehavior::getMaskVector(KWVector3<double>* mask, unsigned int* count) const
{
    _activeAxes->getValue(kCMTimeZero, *mask);
    // The default axes give the mask (1, 1, 0) and a count of 2.
    if (count)
        *count = unsigned(std::abs(mask->x) >= 1e-7) + unsigned(std::abs(mask->y) >= 1e-7) +
                 unsigned(std::abs(mask->z) >= 1e-7);
}

// For example, offset (300, 400, 50) with Z off is masked to (300, 400, 0), length 500. Strength
// 300 and attenuation 1 then give (180, 240, 0) for type 0, magnitude 300, and (0.36, 0.48, 0) for
// another type, magnitude 0.6.
void QVAttractedToBehavior::calcAttraction(const CMTime& t, const KWVector3<double>& target,
                                           const KWVector3<double>& position, KWVector3<double>* out) const
{
    KWVector3<double> mask;
    getMaskVector(&mask);
    *out = BHAttractionForce(target, position, mask, _strength->getValueAsDouble(t), _cutoff->getValueAsDouble(t),
                             int(_attenuationType->getValueAsDouble(t)), _attenuation->getValueAsDouble(t),
                             kNearThreshold);
}

void QVAttractedToBehavior::calcAttraction(QVSimulationState* state, QVTransformNode* node,
                                           KWVector3<double>* out) const
{
    QVTransformNode* target = _target->getTransformNode();
    if (!target || target == node) {
        *out = KWVector3<double>(0.0, 0.0, 0.0);
        return;
    }
    KWVector3<double> where;
    state->getNodePosition(state->time, target, node, &where);
    calcAttraction(state->time, where, state->position, out);
}

void QVAttractedToBehavior::accumForces(QVSimulationState* state, QVTransformNode* node)
{
    KWVector3<double> f;
    calcAttraction(state, node, &f);
    const double k = _drag->getValueAsDouble(state->time);
    // Adds to the sum, so what other behaviours contributed stays. The drag term stands outside
    // the force law and still slows a body beyond the cutoff.
    state->force.x += f.x - k * state->velocity.x;
    state->force.y += f.y - k * state->velocity.y;
    state->force.z += f.z - k * state->velocity.z;
}

void QVAttractedToBehavior::accumForces(QVSimStateArray* array, QVTransformNode* node)
{
    QVTransformNode* target = _target->getTransformNode();
    if (!target)
        return;
    KWVector3<double> centre;
    // The elements share one time, so the target's position is found once, before the loop.
    QVSimulationState::GetNodePosition(array->time, target, node, &centre);
    const double k = _drag->getValueAsDouble(array->time);
    for (QVSimStateElement& e : array->elements) {
        KWVector3<double> f;
        calcAttraction(array->time, centre, e.position, &f);
        e.force.x += f.x - k * e.velocity.x;
        e.force.y += f.y - k * e.velocity.y;
        e.force.z += f.z - k * e.velocity.z;
    }
}
