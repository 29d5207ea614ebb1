/*
 * Works as a matched pair of velocity changes: accumInitialValues adds axis times speed, and
 * accumForces subtracts the same product once BHIsEndOfSpan reports the end. Both get the axis
 * from calcAxis and the speed from calcRotSpeed, which read the channels at time zero, so the two
 * results cancel as long as the channels and the span stay the same. The HUD methods read and
 * write those same channels, and updateHiddenFlags decides which of them the inspector shows.
 */
#include "QVSpinBehavior.h"

#include "BHSpanEnd.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelEnum.h>

#include <cmath>
#include <typeinfo>

namespace {

// The constructor creates the channels under these ids and bindChannels finds them again by the
// same ids, so each must stay unique within the root folder.
constexpr std::uint32_t kSpinIncrementTypeID = 401;
constexpr std::uint32_t kSpinAngularVelocityID = 400;
constexpr std::uint32_t kSpinFinalAngleID = 402;
constexpr std::uint32_t kSpinAxisPresetID = 403;
constexpr std::uint32_t kSpinLatitudeID = 404;
constexpr std::uint32_t kSpinLongitudeID = 405;
constexpr std::uint64_t kSpinNotInInspector = 0x400000;

// The flag means hidden, so showing a channel clears it and hiding sets it.
void spinShow(QVChannelBase* channel, bool show)
{
    if (show)
        channel->resetFlag(kSpinNotInInspector, true);
    else
        channel->setFlag(kSpinNotInInspector, true);
}

} // namespace

QVSpinBehavior::QVSpinBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _incrementType = new QVChannelEnum(0, QVLocalizedString("Spin Behavior Increment Type Enum"),
                                       QVLocalizedString("Spin Behavior Increment Type"), root, kSpinIncrementTypeID, 0);
    _angularVelocity =
        new QVChannelAngle(0.0, QVLocalizedString("Spin Behavior Agular Velocity"), root, kSpinAngularVelocityID, 0);
    _finalAngle = new QVChannelAngle(0.0, QVLocalizedString("Spin Behavior Final Angle"), root, kSpinFinalAngleID, 0);
    // Preset 2 is the z axis, so a new behaviour turns its object in the xy plane.
    _axisPreset = new QVChannelEnum(2, QVLocalizedString("Sping Behavior Axis Preset Enum"),
                                    QVLocalizedString("Sping Behavior Axis Preset"), root, kSpinAxisPresetID, 0);
    _latitude = new QVChannelAngle(0.0, QVLocalizedString("Spin Behavior Axis Latitude"), root, kSpinLatitudeID, 0);
    _longitude = new QVChannelAngle(0.0, QVLocalizedString("Spin Behavior Axis Longitude"), root, kSpinLongitudeID, 0);
    // The simulation reads these angles at time zero only, so keyframes on them would have no
    // effect on the spin.
    for (QVChannelAngle* angle : {_angularVelocity, _finalAngle, _latitude, _longitude})
        angle->setKeyframable(false, false);
}

QVSpinBehavior::QVSpinBehavior(QVSpinBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
    bindChannels();
}

QVSpinBehavior::~QVSpinBehavior() = default;

// Points the members at this object's own children after a copy. The base copy constructor has to
// run first, as it is what leaves the channels in the root folder.
void QVSpinBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _incrementType = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpinIncrementTypeID));
    _angularVelocity = dynamic_cast<QVChannelAngle*>(root->getChildWithID(kSpinAngularVelocityID));
    _finalAngle = dynamic_cast<QVChannelAngle*>(root->getChildWithID(kSpinFinalAngleID));
    _axisPreset = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpinAxisPresetID));
    _latitude = dynamic_cast<QVChannelAngle*>(root->getChildWithID(kSpinLatitudeID));
    _longitude = dynamic_cast<QVChannelAngle*>(root->getChildWithID(kSpinLongitudeID));
}

QVBehavior& QVSpinBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVSpinBehavior&>(other);
    _incrementType->assign(source._incrementType);
    _angularVelocity->assign(source._angularVelocity);
    _finalAngle->assign(source._finalAngle);
    _axisPreset->assign(source._axisPreset);
    _latitude->assign(source._latitude);
    _longitude->assign(source._longitude);
    return *this;
}

// These are the two channels whose values updateHiddenFlags uses to choose what is visible.
bool QVSpinBehavior::isRebuildUIChannel(QVChannelBase* channel)
{
    return channel == _incrementType || channel == _axisPreset;
}

// Needs two passes, because the visibility of each channel depends on the whole list. If one spin
// uses a rate and another a final angle, both channels are shown on both. Latitude and longitude
// appear on every spin in the list as soon as one of them has the custom preset 3. Behaviours of
// other types are skipped.
void QVSpinBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    const int mode = _incrementType->getValueAsInt(kCMTimeZero);
    bool uniform = true;
    bool custom = false;
    for (QVBehavior* behavior : behaviors)
        if (auto* s = dynamic_cast<QVSpinBehavior*>(behavior)) {
            if (s->_incrementType->getValueAsInt(kCMTimeZero) != mode)
                uniform = false;
            if (s->_axisPreset->getValueAsInt(kCMTimeZero) == 3)
                custom = true;
        }
    for (QVBehavior* behavior : behaviors) {
        auto* s = dynamic_cast<QVSpinBehavior*>(behavior);
        if (!s)
            continue;
        spinShow(s->_angularVelocity, !uniform || mode == 0);
        spinShow(s->_finalAngle, !uniform || mode != 0);
        spinShow(s->_latitude, custom);
        spinShow(s->_longitude, custom);
    }
}

// In rate mode the channel is the speed itself. Otherwise the final angle is spread evenly over
// the span: an angle of π over 2 seconds gives π/2 per second.
double QVSpinBehavior::calcRotSpeed() const
{
    if (_incrementType->getValueAsInt(kCMTimeZero) == 0)
        return _angularVelocity->getValueAsDouble(kCMTimeZero);
    const double span = BHSpanSeconds(*this);
    // An empty span has no time to turn in; returning 0 also avoids dividing by zero.
    if (span <= 0)
        return 0.0;
    return _finalAngle->getValueAsDouble(kCMTimeZero) / span;
}

void QVSpinBehavior::calcAxis(KWVector3<double>& out) const
{
    switch (_axisPreset->getValueAsInt(kCMTimeZero)) {
    case 0:
        out = KWVector3<double>(1, 0, 0);
        break;
    case 1:
        out = KWVector3<double>(0, 1, 0);
        break;
    case 2:
        out = KWVector3<double>(0, 0, 1);
        break;
    case 3: {
        // Latitude rises from the xz plane towards +y, and longitude runs from +z towards +x. Both
        // at 0 give (0, 0, 1); latitude 0 with longitude π/2 gives (1, 0, 0). The result has unit
        // length, so the speed is not scaled by it.
        const double lat = _latitude->getValueAsDouble(kCMTimeZero);
        const double lon = _longitude->getValueAsDouble(kCMTimeZero);
        out = KWVector3<double>(std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat));
        break;
    }
    default:
        break;
    }
}

KWVector3<double> QVSpinBehavior::axis() const
{
    KWVector3<double> a;
    calcAxis(a);
    return a;
}

void QVSpinBehavior::accumInitialValues(QVSimulationState* state, QVTransformNode*)
{
    const KWVector3<double> w = axis() * calcRotSpeed();
    state->rotationalVelocity += w;
    state->angularVelocity += w;
}

void QVSpinBehavior::accumForces(QVSimulationState* state, QVTransformNode*)
{
    if (!BHIsEndOfSpan(*this, *state))
        return;
    // Recomputed rather than remembered from accumInitialValues. Subtracting it, instead of
    // zeroing the velocities, leaves the rotation that other behaviours gave the object.
    const KWVector3<double> w = axis() * calcRotSpeed();
    state->rotationalVelocity = state->rotationalVelocity - w;
    state->angularVelocity = state->angularVelocity - w;
}

bool QVSpinBehavior::affectsX() const { return false; }
bool QVSpinBehavior::affectsY() const { return false; }
bool QVSpinBehavior::affectsZ() const { return false; }
bool QVSpinBehavior::affectsRot() const { return true; }

// The value is the raw channel of the current mode: a speed in rate mode, but the total angle
// otherwise, not the angle divided by the span. setHUDAngularVelocity takes it in the same form.
void QVSpinBehavior::getHUDAngularVelocity(KWVector3<double>& axisOut, double& value) const
{
    calcAxis(axisOut);
    value = isRateIncrement() ? _angularVelocity->getValueAsDouble(kCMTimeZero)
                              : _finalAngle->getValueAsDouble(kCMTimeZero);
}

void QVSpinBehavior::setHUDAngularVelocity(const KWVector3<double>& axisIn, double value)
{
    KWVector3<double> v = axisIn;
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero axis stays undivided, which avoids 0/0 and NaN angles.
    if (!(length > -1e-7 && length < 1e-7))
        v = v / length;
    // Presets 0 to 2 cover only the positive unit axes. The axis (-1, 0, 0), for example, needs
    // preset 3, with latitude 0 and longitude -π/2.
    if (!(v.x == 1.0 || v.y == 1.0 || v.z == 1.0))
        _axisPreset->setValue(kCMTimeZero, 3.0);
    // The inverse of case 3 in calcAxis. An axis of (3, 0, 3) is normalised to about (0.707, 0,
    // 0.707), giving latitude 0 and longitude π/4. At the poles x and z vanish and longitude has
    // no meaning, so it is fixed at 0.
    const double lat = std::asin(v.y);
    const double lon = std::fabs(std::cos(lat)) < 1e-7 ? 0.0 : std::atan2(v.x, v.z);
    _latitude->setValue(kCMTimeZero, lat);
    _longitude->setValue(kCMTimeZero, lon);
    if (isRateIncrement())
        _angularVelocity->setValue(kCMTimeZero, value);
    else
        _finalAngle->setValue(kCMTimeZero, value);
}

bool QVSpinBehavior::isRateIncrement() const { return _incrementType->getValueAsInt(kCMTimeZero) == 0; }
