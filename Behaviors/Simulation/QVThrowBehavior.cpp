/*
 * Adds a velocity to the simulation state in accumInitialValues and subtracts it in accumForces
 * once BHIsEndOfSpan reports the end. Both take it from calcThrowVelocity, which reads either the
 * velocity channel or the distance channel divided by the span, so the two steps cancel while the
 * channels and span are unchanged. The HUD methods convert between an on-screen velocity and
 * whichever channel the increment type selects. Two further channels are stored and copied here
 * but play no part in the motion.
 */
#include "QVThrowBehavior.h"

#include "BHSpanEnd.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>

#include <typeinfo>

namespace {

// The constructor and bindChannels must agree on these ids, since a copied behaviour finds its
// channels by them alone.
constexpr std::uint32_t kThrowIncrementTypeID = 401;
constexpr std::uint32_t kThrowVelocityID = 400;
constexpr std::uint32_t kThrowDistanceID = 402;
constexpr std::uint32_t kThrowHudScaleID = 403;
constexpr std::uint32_t kThrowDimensionTypeID = 404;
/// Keeps a channel out of the inspector.
constexpr std::uint64_t kThrowNotInInspector = 0x400000;

// Reads the x, y and z subchannels at one time and packs them into a vector.
KWVector3<double> throwValue(const QVChannel3D& channel, const CMTime& t)
{
    return KWVector3<double>(channel.getX().getValueAsDouble(t), channel.getY().getValueAsDouble(t),
                             channel.getZ().getValueAsDouble(t));
}

} // namespace

QVThrowBehavior::QVThrowBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _incrementType = new QVChannelEnum(0, QVLocalizedString("Throw Behavior Increment Type Enum"),
                                       QVLocalizedString("Throw Behavior Increment Type"), root, kThrowIncrementTypeID, 0);
    _velocity = new QVChannel3D(QVLocalizedString("Throw Behavior Throw Velocity"), root, kThrowVelocityID, 0);
    _distance = new QVChannel3D(QVLocalizedString("Throw Behavior Throw Distance"), root, kThrowDistanceID, 0);
    // This channel and the next are created hidden, so updateHiddenFlags does not deal with them.
    _hudScale = new QVChannelDouble(0.0, KWString("HUD Scale (Hidden)"), root, kThrowHudScaleID, kQVChannelFlagHidden);
    _dimensionType = new QVChannelEnum(0, KWString("Throw Dimension Type Enum (Hidden)"),
                                       KWString("Throw Dimension Type Enum (Hidden)"), root, kThrowDimensionTypeID,
                                       kQVChannelFlagHidden);
    // calcThrowVelocity reads the velocity and distance at time zero, so a throw has one constant
    // value for its whole span.
    _velocity->setKeyframable(false, false);
    _distance->setKeyframable(false, false);
    _hudScale->setKeyframable(false, false);
    _dimensionType->setKeyframable(false, false);
}

QVThrowBehavior::QVThrowBehavior(QVThrowBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
    bindChannels();
}

QVThrowBehavior::~QVThrowBehavior() = default;

// Runs after the base copy constructor, which must already have put the channels in the root
// folder; the members then refer to this object's children and not the source's.
void QVThrowBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _incrementType = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kThrowIncrementTypeID));
    _velocity = dynamic_cast<QVChannel3D*>(root->getChildWithID(kThrowVelocityID));
    _distance = dynamic_cast<QVChannel3D*>(root->getChildWithID(kThrowDistanceID));
    _hudScale = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kThrowHudScaleID));
    _dimensionType = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kThrowDimensionTypeID));
}

QVBehavior& QVThrowBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVThrowBehavior&>(other);
    _incrementType->assign(source._incrementType);
    _velocity->assign(source._velocity);
    _distance->assign(source._distance);
    _hudScale->assign(source._hudScale);
    _dimensionType->assign(source._dimensionType);
    return *this;
}

bool QVThrowBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel == _incrementType; }

// The first pass finds out whether every throw in the list has the same increment type as this
// one; the second applies the result to each. A shared type shows only the channel it uses,
// velocity for 0 and distance otherwise. A mixed list shows both channels on every throw, so
// neither kind loses its editable value.
void QVThrowBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    const int mode = _incrementType->getValueAsInt(kCMTimeZero);
    bool uniform = true;
    for (QVBehavior* behavior : behaviors)
        if (auto* t = dynamic_cast<QVThrowBehavior*>(behavior); t && t->_incrementType->getValueAsInt(kCMTimeZero) != mode)
            uniform = false;
    for (QVBehavior* behavior : behaviors) {
        auto* t = dynamic_cast<QVThrowBehavior*>(behavior);
        if (!t)
            continue;
        if (uniform && mode != 0) {
            t->_velocity->setFlag(kThrowNotInInspector, true);
            t->_distance->resetFlag(kThrowNotInInspector, true);
        } else if (uniform) {
            t->_velocity->resetFlag(kThrowNotInInspector, true);
            t->_distance->setFlag(kThrowNotInInspector, true);
        } else {
            t->_velocity->resetFlag(kThrowNotInInspector, true);
            t->_distance->resetFlag(kThrowNotInInspector, true);
        }
    }
}

// A distance of (100, 50, 0) over a span of 2 seconds gives a velocity of (50, 25, 0). A span of
// zero or less gives the zero vector, which avoids the division and makes the throw do nothing.
void QVThrowBehavior::calcThrowVelocity(KWVector3<double>& out) const
{
    if (_incrementType->getValueAsInt(kCMTimeZero) == 0) {
        out = throwValue(*_velocity, kCMTimeZero);
        return;
    }
    const double span = BHSpanSeconds(*this);
    out = span <= 0 ? KWVector3<double>() : throwValue(*_distance, kCMTimeZero) / span;
}

void QVThrowBehavior::accumInitialValues(QVSimulationState* state, QVTransformNode*)
{
    KWVector3<double> v;
    calcThrowVelocity(v);
    state->velocity += v;
}

void QVThrowBehavior::accumForces(QVSimulationState* state, QVTransformNode*)
{
    if (!BHIsEndOfSpan(*this, *state))
        return;
    // Only the throw's own share is removed. Velocity from other behaviours or forces remains, so
    // the object does not necessarily stop here.
    KWVector3<double> v;
    calcThrowVelocity(v);
    state->velocity = state->velocity - v;
}

// Follows calcThrowVelocity, except that the distance is read at t, the time at which
// setHUDVelocities writes it. In rate mode t is not used.
void QVThrowBehavior::getHUDVelocities(const CMTime& t, KWVector3<double>& out) const
{
    if (_incrementType->getValueAsInt(kCMTimeZero) == 0) {
        out = throwValue(*_velocity, kCMTimeZero);
        return;
    }
    const double span = BHSpanSeconds(*this);
    out = span <= 0 ? KWVector3<double>() : throwValue(*_distance, t) / span;
}

void QVThrowBehavior::setHUDVelocities(const CMTime& t, const KWVector3<double>& v)
{
    if (_incrementType->getValueAsInt(kCMTimeZero) == 0) {
        _velocity->getX().setValue(kCMTimeZero, v.x);
        _velocity->getY().setValue(kCMTimeZero, v.y);
        _velocity->getZ().setValue(kCMTimeZero, v.z);
        return;
    }
    // The HUD works in velocities, so the distance stored is velocity times span: 50 over 2
    // seconds is stored as 100, which getHUDVelocities divides back to 50.
    const double span = BHSpanSeconds(*this);
    _distance->getX().setValue(t, v.x * span);
    _distance->getY().setValue(t, v.y * span);
    _distance->getZ().setValue(t, v.z * span);
}

// Only records the mode for the HUD. calcThrowVelocity does not look at it, so a z component still
// moves the object when the mode is 2D.
void QVThrowBehavior::set3DMode(bool on) { _dimensionType->setValue(kCMTimeZero, on ? 1.0 : 0.0); }
