/*
 * Accelerates other objects towards the object that carries the behaviour, which getTransformNode
 * supplies as the centre, so there is no target channel to resolve. The single-state accumForces
 * goes through the two calcAttraction overloads, while the array one reads the settings itself and
 * calls BHAttractionForce directly. A change to how settings are read therefore has to be made on
 * both paths to keep them in agreement.
 */
#include "QVAttractorBehavior.h"

#include "BHAttractionChannels.h"
#include "BHAttractionLaw.h"

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <typeinfo>

namespace {
// Matched to the fields of BHAttractionIDs by position. The numbers belong to this family alone:
// 400 is the strength here but the target channel in QVAttractedToBehavior, so the two tables
// cannot be exchanged.
constexpr BHAttractionIDs kArIDs{QVAttractorBehavior::kStrengthID,        QVAttractorBehavior::kAttenuationID,
                                 QVAttractorBehavior::kCutoffID,          QVAttractorBehavior::kDragID,
                                 QVAttractorBehavior::kAttenuationTypeID, QVAttractorBehavior::kActiveAxesID};
} // namespace

QVAttractorBehavior::QVAttractorBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTransitiveBehavior(factory, name, objectID)
{
    BHMakeAttractionChannels(getRootChannel(), kArIDs, _strength, _attenuationType, _attenuation, _cutoff, _drag,
                             _activeAxes);
    getScopeChannel()->setDefaultValue(1);
    // Changing the default does not by itself set the current value, so the reset follows it. The
    // copying constructor does neither and leaves the scope as the base class made it.
    getScopeChannel()->reset();
}

QVAttractorBehavior::QVAttractorBehavior(QVAttractorBehavior& source, std::uint32_t copyFlags)
    : QVTransitiveBehavior(source, copyFlags)
{
    findChannels();
}

void QVAttractorBehavior::findChannels()
{
    QVChannelFolder* root = getRootChannel();
    _strength = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStrengthID));
    _attenuationType = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kAttenuationTypeID));
    _attenuation = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kAttenuationID));
    _cutoff = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kCutoffID));
    _drag = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDragID));
    _activeAxes = dynamic_cast<QVChannelBool3D*>(root->getChildWithID(kActiveAxesID));
    // Guarantees that all six pointers are set once construction succeeds; the force methods read
    // them on each call without a test.
    if (!_strength || !_attenuationType || !_attenuation || !_cutoff || !_drag || !_activeAxes)
        throw std::bad_cast();
}

QVAttractorBehavior::~QVAttractorBehavior() = default;

QVBehavior& QVAttractorBehavior::operator=(const QVBehavior& other)
{
    QVTransitiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVAttractorBehavior&>(other);
    if (&source == this)
        return *this;
    // Copies channel contents, not pointers, so that neither behaviour ends up using channels
    // under the other's root.
    static_cast<QVChannelBase&>(*_strength) = *source._strength;
    static_cast<QVChannelBase&>(*_attenuationType) = *source._attenuationType;
    static_cast<QVChannelBase&>(*_attenuation) = *source._attenuation;
    static_cast<QVChannelBase&>(*_cutoff) = *source._cutoff;
    static_cast<QVChannelBase&>(*_drag) = *source._drag;
    return *this;
}

// A variant that wants both changes must call this before makeRepel. This one writes fixed values
// (scale 0.1, default 30) and would undo a negation, whereas makeRepel negates what it finds and
// turns that 30 into −30.
void QVAttractorBehavior::makeDrift() { BHMakeDrift(_strength, _attenuationType, _attenuation, _cutoff, _drag); }

void QVAttractorBehavior::makeRepel() { BHMakeRepel(_strength, _cutoff); }

void QVAttractorBehavior::getMaskVector(KWVector3<double>* mask, unsigned int* count) const
{
    _activeAxes->getValue(kCMTimeZero, *mask);
    // The count is optional; the force methods here pass no pointer and use the mask alone.
    if (count)
        *count = unsigned(std::abs(mask->x) >= 1e-7) + unsigned(std::abs(mask->y) >= 1e-7) +
                 unsigned(std::abs(mask->z) >= 1e-7);
}

// A negative strength reverses the result: masked offset (300, 400, 0), length 500, strength −300,
// attenuation 1 and type 0 give a factor of −0.6 and the force (−180, −240, 0), away from the
// carrier.
void QVAttractorBehavior::calcAttraction(const CMTime& t, const KWVector3<double>& target,
                                         const KWVector3<double>& position, KWVector3<double>* out) const
{
    KWVector3<double> mask;
    getMaskVector(&mask);
    *out = BHAttractionForce(target, position, mask, _strength->getValueAsDouble(t), _cutoff->getValueAsDouble(t),
                             int(_attenuationType->getValueAsDouble(t)), _attenuation->getValueAsDouble(t),
                             kNearThreshold);
}

void QVAttractorBehavior::calcAttraction(QVSimulationState* state, QVTransformNode* node,
                                         KWVector3<double>* out) const
{
    KWVector3<double> where;
    state->getNodePosition(state->time, getTransformNode(), node, &where);
    calcAttraction(state->time, where, state->position, out);
}

void QVAttractorBehavior::accumForces(QVSimulationState* state, QVTransformNode* node)
{
    KWVector3<double> f;
    calcAttraction(state, node, &f);
    const double k = _drag->getValueAsDouble(state->time);
    // The drag opposes the velocity on all three axes, including those the mask turns off for the
    // attraction: with drag 4.5, a velocity of 10 along Z adds −45 there.
    state->force.x += f.x - k * state->velocity.x;
    state->force.y += f.y - k * state->velocity.y;
    state->force.z += f.z - k * state->velocity.z;
}

void QVAttractorBehavior::accumForces(QVSimStateArray* array, QVTransformNode* node)
{
    KWVector3<double> centre;
    QVSimulationState::GetNodePosition(array->time, getTransformNode(), node, &centre);
    const CMTime& t = array->time;
    const double k = _drag->getValueAsDouble(t);
    // The settings once for the whole array; the law per body.
    KWVector3<double> mask;
    getMaskVector(&mask);
    const double strength = _strength->getValueAsDouble(t);
    const double cutoff = _cutoff->getValueAsDouble(t);
    // The conversion cuts off the fraction, so a value of 0.9 still selects type 0, the constant
    // magnitude.
    const int type = int(_attenuationType->getValueAsDouble(t));
    const double attenuation = _attenuation->getValueAsDouble(t);
    for (QVSimStateElement& e : array->elements) {
        // Each element is measured from its own position against the shared centre, so some may
        // lie within the cutoff and others beyond it in the same pass.
        const KWVector3<double> f =
            BHAttractionForce(centre, e.position, mask, strength, cutoff, type, attenuation, kNearThreshold);
        e.force.x += f.x - k * e.velocity.x;
        e.force.y += f.y - k * e.velocity.y;
        e.force.z += f.z - k * e.velocity.z;
    }
}
