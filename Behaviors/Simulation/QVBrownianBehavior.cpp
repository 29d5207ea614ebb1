/*
 * Adds a wandering force to one simulated object or to each element of an array. Both accumForces
 * overloads return early while the behaviour is inactive, read the channels at the state's time,
 * convert that time with noiseTime and hand the values to brAdd, which calls Noise once per axis.
 * Between calls nothing is kept but the channels themselves. Their shared records are defined by
 * BR_RECORD, and each instance() makes its record on first use.
 */
#include "QVBrownianBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulatedObject.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWRandom.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVCurveDouble.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <typeinfo>

namespace {

constexpr double kBrMax = std::numeric_limits<double>::max();

// Made when the bundle loads, before any behaviour of it exists.
const bool brRecordsMade = (QVBrownianBehavior::QVBrownianBehavior_magnitudeChanImpl::instance(),
                            QVBrownianBehavior::QVBrownianBehavior_frequencyChanImpl::instance(),
                            QVBrownianBehavior::QVBrownianBehavior_amplitudeStepChanImpl::instance(),
                            QVBrownianBehavior::QVBrownianBehavior_magnitudeChanInfo::instance(),
                            QVBrownianBehavior::QVBrownianBehavior_frequencyChanInfo::instance(),
                            QVBrownianBehavior::QVBrownianBehavior_amplitudeStepChanInfo::instance(),
                            QVBrownianBehavior::QVBrownianBehavior_dragChanInfo::instance(), true);

struct BrAxes {
    double x, y, z;
};

// (m · n − D · v) · a per axis; the three seeds s, ~s and s + 511.
void brAdd(KWVector3<double>& force, const KWVector3<double>& velocity, double x, double f, double p,
           std::uint32_t s, double m, double drag, const KWVector3<double>& on)
{
    // Each axis needs its own seed: with a single one the three noises would be equal, and the
    // object would be driven along a diagonal. The unsigned addition wraps, so a large seed is no
    // problem.
    const double nx = QVBrownianBehavior::Noise(x, f, p, s);
    const double ny = QVBrownianBehavior::Noise(x, f, p, ~s);
    const double nz = QVBrownianBehavior::Noise(x, f, p, s + 511u);
    // The drag sits inside the bracket, so a switched-off axis, with factor 0, gets neither noise
    // nor drag. With magnitude 15, noise 0.4, drag 2 and velocity 1, an active axis gains 6 - 2 =
    // 4. The result is added, which keeps forces already gathered in the same state.
    force.x += (m * nx - drag * velocity.x) * on.x;
    force.y += (m * ny - drag * velocity.y) * on.y;
    force.z += (m * nz - drag * velocity.z) * on.z;
}

} // namespace

// Defines the constructor and instance() of one record class; the trailing arguments go to the
// base, since the two kinds of record take different ones. The local static is initialised once
// even if threads race for it. It holds a plain pointer that is not deleted, so no destructor runs
// at exit while a channel may still refer to the record.
#define BR_RECORD(Class, Base, order, ...)                                                                            \
    QVBrownianBehavior::Class::Class() : Base(__VA_ARGS__), KWSingleton(order) {}                                     \
    const QVBrownianBehavior::Class* QVBrownianBehavior::Class::instance()                                            \
    {                                                                                                                 \
        static const auto* const made = new Class();                                                                  \
        return made;                                                                                                  \
    }

// The starting value is given twice, in the curve and as a number, and the two must agree.
BR_RECORD(QVBrownianBehavior_magnitudeChanImpl, QVChannelImpl, 50, new QVCurveDouble(15.0), 15.0, 0u, true, -kBrMax,
          kBrMax)
BR_RECORD(QVBrownianBehavior_frequencyChanImpl, QVChannelImpl, 50, new QVCurveDouble(1.0), 1.0, 0u, true, 0.01, kBrMax)
BR_RECORD(QVBrownianBehavior_amplitudeStepChanImpl, QVChannelImpl, 50, new QVCurveDouble(0.5), 0.5, 0u, true, 0.0, 1.0)
BR_RECORD(QVBrownianBehavior_magnitudeChanInfo, QVChannelInfo, 100, 0.0, 50.0, 1.0, 0.01, 1.0, KWString())
BR_RECORD(QVBrownianBehavior_frequencyChanInfo, QVChannelInfo, 100, 0.0, 2.0, 1.0, 0.01, 1.0, KWString())
BR_RECORD(QVBrownianBehavior_amplitudeStepChanInfo, QVChannelInfo, 100, 0.0, 1.0, 1.0, 0.01, 1.0, KWString())
BR_RECORD(QVBrownianBehavior_dragChanInfo, QVChannelInfo, 100, 0.0, 10.0, 1.0, 0.01, 1.0, KWString())

#undef BR_RECORD

QVBrownianBehavior::QVBrownianBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    (void)brRecordsMade;
    QVChannelFolder* root = getRootChannel();
    _magnitude = new QVChannelDouble(QVLocalizedString("Brownian Behavior Magnitude"), root, kMagnitudeID, 0,
                                     QVBrownianBehavior_magnitudeChanImpl::instance(),
                                     QVBrownianBehavior_magnitudeChanInfo::instance());
    _frequency = new QVChannelDouble(QVLocalizedString("Wriggle Behavior Frequency"), root, kFrequencyID, 0,
                                     QVBrownianBehavior_frequencyChanImpl::instance(),
                                     QVBrownianBehavior_frequencyChanInfo::instance());
    _noisiness = new QVChannelDouble(QVLocalizedString("Wriggle Behavior Noisiness"), root, kNoisinessID, 0,
                                     QVBrownianBehavior_amplitudeStepChanImpl::instance(),
                                     QVBrownianBehavior_amplitudeStepChanInfo::instance());
    // Drag alone passes no shared Impl record, only the one for its Info.
    _drag = new QVChannelDouble(QVLocalizedString("Brownian Behavior Drag"), root, kDragID, 0, nullptr,
                                QVBrownianBehavior_dragChanInfo::instance());
    // X and Y start active and Z inactive, so by default the force stays in the XY plane.
    _activeAxes = new QVChannelBool3D(true, true, false, QVLocalizedString("Brownian Behavior Active Axes"), root,
                                      kActiveAxesID, 0);
    _seed = new QVChannelSeed(QVLocalizedString("Brownian Behavior Seed"), root, kSeedID, 0);
    // The seed defaults to the instance ID, so that behaviours with different IDs do not start out
    // with the same motion.
    _seed->setDefaultValue(double(getInstanceID()));
    _seed->reset();
}

QVBrownianBehavior::QVBrownianBehavior(QVBrownianBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
    // The base copy must already have created the channels; they are looked up by ID, and a
    // missing one throws. The seed is not derived again from the new instance's ID, as it is in
    // the other constructor.
    QVChannelFolder* root = getRootChannel();
    _magnitude = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kMagnitudeID));
    _frequency = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kFrequencyID));
    _noisiness = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kNoisinessID));
    _drag = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDragID));
    _activeAxes = dynamic_cast<QVChannelBool3D*>(root->getChildWithID(kActiveAxesID));
    _seed = dynamic_cast<QVChannelSeed*>(root->getChildWithID(kSeedID));
    if (!_magnitude || !_frequency || !_noisiness || !_drag || !_activeAxes || !_seed)
        throw std::bad_cast();
}

QVBrownianBehavior::~QVBrownianBehavior() = default;

QVBehavior& QVBrownianBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVBrownianBehavior&>(other);
    if (&source == this)
        return *this;
    _magnitude->assign(source._magnitude);
    _frequency->assign(source._frequency);
    _noisiness->assign(source._noisiness);
    _drag->assign(source._drag);
    _activeAxes->assign(source._activeAxes);
    _seed->assign(source._seed);
    return *this;
}

// Sums ten layers of noise, each at twice the frequency of the one before and p times its
// amplitude. With f = 1 the frequencies run from 1 to 512. With p = 0.5 the amplitudes add up to
// just under 2, with p = 1 to 10, and with p = 0 only the first layer counts.
double QVBrownianBehavior::Noise(double x, double f, double p, std::uint32_t s)
{
    double total = 0.0;
    double a = 1.0;
    double g = f;
    for (std::uint32_t i = 0; i < 10; ++i) {
        const double u = x * g;
        // The lattice index wraps modulo 2^32 rather than overflowing.
        const std::uint32_t n = KWRandom::latticeIndex(u);
        // An infinite u minus its own truncation would be NaN and spoil the whole sum, so the
        // fraction falls back to 0.
        const double fraction = std::isfinite(u) ? u - std::trunc(u) : 0.0;
        // The cosine eases the blend from one lattice value to the next: fractions 0, 0.25 and 0.5
        // give weights 0, about 0.146 and 0.5. Its slope is zero at both ends, so the force has no
        // kinks at lattice points.
        const double w = (1.0 - std::cos(std::numbers::pi * fraction)) / 2.0;
        // The octave number goes into the hash, so the layers do not merely repeat one lattice at
        // different scales. Adding 1 while n is still unsigned lets the neighbour's index wrap.
        total += a * ((1.0 - w) * KWRandom::hashTEALattice(std::int32_t(n), i, s) +
                      w * KWRandom::hashTEALattice(std::int32_t(n + 1u), i, s));
        g *= 2.0;
        a *= p;
    }
    return total;
}

double QVBrownianBehavior::noiseTime(const CMTime& t) const
{
    // Noise time runs at twice the speed of the shifted time: 3 seconds with no offset gives 6, so
    // at frequency 1 the first octave passes two lattice points per second.
    const CMTime shifted = KW_CMTimeSaferAdd(t, getRootChannel()->getTimeOffset());
    return 2.0 * CMTimeGetSeconds(shifted);
}

void QVBrownianBehavior::accumForces(QVSimulationState* state, QVTransformNode* node)
{
    const CMTime& t = state->time;
    if (!isActiveAtTime(t, false, true, true))
        return;
    // Mixing in the node's ID makes nodes with different IDs wander differently under one seed. A
    // null node leaves the plain seed.
    std::uint32_t s = _seed->getValueAsUint(t);
    if (node)
        s ^= node->getInstanceID();
    KWVector3<double> on;
    _activeAxes->getValue(t, on);
    brAdd(state->force, state->velocity, noiseTime(t), _frequency->getValueAsDouble(t),
          _noisiness->getValueAsDouble(t), s, _magnitude->getValueAsDouble(t), _drag->getValueAsDouble(t), on);
}

void QVBrownianBehavior::accumForces(QVSimStateArray* array, QVTransformNode*)
{
    const CMTime& t = array->time;
    if (!isActiveAtTime(t, true, true, true))
        return;
    // All elements share the array's time, so the channels are read once, ahead of the loop; only
    // the seed differs from one element to the next.
    const double x = noiseTime(t);
    const std::uint32_t seed = _seed->getValueAsUint(t);
    const double f = _frequency->getValueAsDouble(t);
    const double p = _noisiness->getValueAsDouble(t);
    const double drag = _drag->getValueAsDouble(t);
    KWVector3<double> on;
    _activeAxes->getValue(t, on);
    if (array->elements.empty())
        return;
    const double m = _magnitude->getValueAsDouble(t);
    for (QVSimStateElement& e : array->elements) {
        // Elements without a body use 0, which leaves the seed unchanged: they all get the same
        // noise and differ only through drag on their own velocities.
        const std::uint32_t body = e.userObject ? e.userObject->getID() : 0u;
        brAdd(e.force, e.velocity, x, f, p, seed ^ body, m, drag, on);
    }
}
