/*
 * Pushes an object towards the velocity of a wind, with one coefficient per axis. The constructor
 * makes four channels under the root; a copy finds its own again through bindChannels(), and
 * accumForces() reads the first two at the state's time. The other two are hidden and hold
 * settings of the HUD.
 */
#include "QVWindBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <kernwell/KWSerializerReadStream.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>

#include <typeinfo>

QVWindBehavior::QVWindBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _coefficient = new QVChannel3D(QVLocalizedString("Wind Behavior Coefficient"), root, kCoefficientID, 0);
    // Each default is set before reset(), which brings the component to it.
    for (QVChannelDouble* c : {&_coefficient->getX(), &_coefficient->getY(), &_coefficient->getZ()}) {
        c->setDefaultValue(1.0);
        c->reset();
    }
    _coefficient->getX().setSliderMax(5.0);
    _coefficient->getY().setSliderMax(5.0);
    _windVelocity = new QVChannel3D(QVLocalizedString("Wind Behavior Wind Velocity"), root, kWindVelocityID, 0);
    _hudScale = new QVChannelDouble(0.0, KWString("HUD Scale (Hidden)"), root, kHudScaleID, kQVChannelFlagHidden);
    _dimensionType = new QVChannelEnum(0, KWString("Wind Dimension Type Enum (Hidden)"),
                                       KWString("Wind Dimension Type Enum (Hidden)"), root, kDimensionTypeID,
                                       kQVChannelFlagHidden);
    // The hidden settings take no keyframes: they hold one value for all times, which set3DMode()
    // writes at time zero.
    _hudScale->setKeyframable(false, false);
    _dimensionType->setKeyframable(false, false);
}

QVWindBehavior::QVWindBehavior(QVWindBehavior& source, std::uint32_t copyFlags) : QVReflexiveBehavior(source, copyFlags)
{
    bindChannels();
}

QVWindBehavior::~QVWindBehavior() = default;

// Needs the base copy constructor to have run, since it searches this object's own root. A null
// from any cast, for a missing channel or a wrong type, ends in std::bad_cast, so the pointers are
// not null afterwards.
void QVWindBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _coefficient = dynamic_cast<QVChannel3D*>(root->getChildWithID(kCoefficientID));
    _windVelocity = dynamic_cast<QVChannel3D*>(root->getChildWithID(kWindVelocityID));
    _hudScale = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kHudScaleID));
    _dimensionType = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kDimensionTypeID));
    if (!_coefficient || !_windVelocity || !_hudScale || !_dimensionType)
        throw std::bad_cast();
}

QVBehavior& QVWindBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVWindBehavior&>(other);
    if (&source == this)
        return *this;
    // The channels are assigned, not the pointers, so each behaviour keeps its own.
    _coefficient->assign(source._coefficient);
    _windVelocity->assign(source._windVelocity);
    _hudScale->assign(source._hudScale);
    _dimensionType->assign(source._dimensionType);
    return *this;
}

bool QVWindBehavior::parseBegin(KWSerializerReadStream& stream)
{
    QVReflexiveBehavior::parseBegin(stream);
    if (stream.getMajorVersion() <= 2) {
        // The constructor set Z to 1, which would make files of these formats push along Z.
        // Default and value both change, so a later reset gives 0 too.
        _coefficient->getZ().setDefaultValue(0.0);
        _coefficient->getZ().reset();
    }
    return true;
}

void QVWindBehavior::accumForces(QVSimulationState* state, QVTransformNode*)
{
    double cx = 0, cy = 0, cz = 0, wx = 0, wy = 0, wz = 0;
    _coefficient->getValue(state->time, cx, cy, cz);
    _windVelocity->getValue(state->time, wx, wy, wz);
    // Subtracts from the force already gathered, so contributions add up. With c = 1, v = 2 and w
    // = 5 the force grows by 3; at v = w nothing is added.
    state->force.x -= cx * (state->velocity.x - wx);
    state->force.y -= cy * (state->velocity.y - wy);
    state->force.z -= cz * (state->velocity.z - wz);
}

void QVWindBehavior::set3DMode(bool on) { _dimensionType->setValue(kCMTimeZero, on ? 1.0 : 0.0); }
