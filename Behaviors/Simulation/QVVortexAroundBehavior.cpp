/*
 * Gives bodies the start velocity that lets them circle a target node, on top of the pull the base
 * class supplies. Both accumInitialValues() overloads read the attraction settings, mask the
 * offset to the target by the active axes and pass it to vaOrbit(), which works out the pull at
 * that distance, takes a sideways direction from QVVortexBehavior::CalcThrowDirection() and hands
 * both to BHAddOrbitVelocity(). With fewer than two active axes or without a target, velocities
 * stay as they were.
 */
#include "QVVortexAroundBehavior.h"

#include "BHAttractionLaw.h"
#include "BHVortexChannels.h"
#include "QVVortexBehavior.h"

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulatedObject.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>

#include <paramlink/QVChannelDouble.h>

#include <cmath>
#include <typeinfo>

namespace {

// Direction lengths within this distance of zero are not divided by.
constexpr double kVaTiny = double(1e-7f);

// The attraction settings at one time. Type 0 divides the strength by the distance once, any other
// type by its square.
struct VaLaw {
    double strength, cutoff, attenuation;
    int type;
};

// The start velocity of one body at masked offset d (to the target); false
// when it lies outside the band from the near threshold to the cutoff.
bool vaOrbit(const VaLaw& law, KWVector3<double> d, KWVector3<double> mask, unsigned int n, unsigned int pole,
             unsigned int keyWord, unsigned int blockValue, bool add, KWVector3<double>& velocity)
{
    // d is masked already, so this is the distance within the active axes only.
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Lengths equal to either limit still count as inside. Leaving here keeps velocity untouched.
    if (length > law.cutoff || length < QVAttractedToBehavior::kNearThreshold)
        return false;
    // Attenuation below 1 counts as 1, so it can weaken the pull but not strengthen it.
    const double a = law.attenuation >= 1.0 ? law.attenuation : 1.0;
    const double m = law.type == 0 ? length : length * length;
    // k multiplies the whole offset, not a unit vector. With strength 100, attenuation 2 and d =
    // (3, 4, 0), the length is 5: type 0 gives k = 10 and a pull of size 50, other types k = 2 and
    // a pull of size 10.
    const double k = law.strength / (a * m);
    const KWVector3<double> f(k * d.x, k * d.y, k * d.z);
    KWVector3<double> u = QVVortexBehavior::CalcThrowDirection(d, mask, n, pole, keyWord, blockValue);
    const double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    // A direction of zero length stays zero instead of becoming NaN.
    if (!(ul > -kVaTiny && ul < kVaTiny))
        u = KWVector3<double>(u.x / ul, u.y / ul, u.z / ul);
    BHAddOrbitVelocity(velocity, u, length, f, add);
    return true;
}

} // namespace

QVVortexAroundBehavior::QVVortexAroundBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAttractedToBehavior(factory, name, objectID)
{
    BHMakeVortexChannels(*this, kPoleAxisID, kSeedID, kDirectionID, _poleAxis, _seed, _direction);
}

QVVortexAroundBehavior::QVVortexAroundBehavior(QVVortexAroundBehavior& source, std::uint32_t copyFlags)
    : QVAttractedToBehavior(source, copyFlags)
{
    // The copy looks its channels up by ID under its own root, because the source's pointers lead
    // to the source's channels. A missing channel or one of another type casts to null and ends
    // the construction.
    QVChannelFolder* root = getRootChannel();
    _poleAxis = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kPoleAxisID));
    _seed = dynamic_cast<QVChannelSeed*>(root->getChildWithID(kSeedID));
    _direction = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kDirectionID));
    if (!_poleAxis || !_seed || !_direction)
        throw std::bad_cast();
}

QVVortexAroundBehavior::~QVVortexAroundBehavior() = default;

QVBehavior& QVVortexAroundBehavior::operator=(const QVBehavior& other)
{
    QVAttractedToBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVVortexAroundBehavior&>(other);
    // Assigning an object to itself leaves the direction channel alone.
    if (&source != this)
        _direction->assign(source._direction);
    return *this;
}

bool QVVortexAroundBehavior::isRebuildUIChannel(QVChannelBase* channel)
{
    // The null test comes first because getParent() is called on the channel.
    return channel && (channel == _poleAxis || channel->getParent() == getActiveAxesChannel());
}

void QVVortexAroundBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    BHUpdateVortexHiddenFlags<QVVortexAroundBehavior>(behaviors);
}

void QVVortexAroundBehavior::accumInitialValues(QVSimulationState* state, QVTransformNode* node)
{
    const CMTime& t = state->time;
    // Attenuation and type hold stand-by values until the axis and target checks have passed.
    VaLaw law{getStrengthChannel()->getValueAsDouble(t), getCutoffChannel()->getValueAsDouble(t), 1.0, 0};
    KWVector3<double> mask;
    unsigned int n = 0;
    getMaskVector(&mask, &n);
    // A circle needs a plane, and so at least two active axes.
    if (n < 2)
        return;
    QVTransformNode* target = getTargetChannel()->getTransformNode();
    if (!target)
        return;
    KWVector3<double> where;
    state->getNodePosition(t, target, node, &where);
    // With target (10, 5, 7), body (4, 5, 1) and mask (1, 1, 0) the offset is (6, 0, 0): the Z
    // distance counts for nothing.
    const KWVector3<double> d((where.x - state->position.x) * mask.x, (where.y - state->position.y) * mask.y,
                              (where.z - state->position.z) * mask.z);
    law.type = getAttenuationTypeChannel()->getValueAsInt(t);
    law.attenuation = getAttenuationChannel()->getValueAsDouble(t);
    // A single body uses block value 0, so under pole axis 3 its plane depends on the seed alone.
    vaOrbit(law, d, mask, n, unsigned(_poleAxis->getValueAsInt(t)), 0u, _seed->getValueAsUint(kCMTimeZero),
            _direction->getValueAsInt(kCMTimeZero) != 0, state->velocity);
}

void QVVortexAroundBehavior::accumInitialValues(QVSimStateArray* array, int count, QVTransformNode* node)
{
    if (count <= 0 || array->elements.empty())
        return;
    const CMTime& t = array->time;
    VaLaw law{getStrengthChannel()->getValueAsDouble(t), getCutoffChannel()->getValueAsDouble(t),
              getAttenuationChannel()->getValueAsDouble(t), 0};
    KWVector3<double> mask;
    unsigned int n = 0;
    getMaskVector(&mask, &n);
    if (n < 2)
        return;
    QVTransformNode* target = getTargetChannel()->getTransformNode();
    if (!target)
        return;
    KWVector3<double> where;
    QVSimulationState::GetNodePosition(t, target, node, &where);
    const std::uint32_t seed = _seed->getValueAsUint(kCMTimeZero);
    const bool add = _direction->getValueAsInt(kCMTimeZero) != 0;
    const std::size_t size = array->elements.size();
    // Only the last count elements are started. With 10 elements and count 3, first is 7 and the
    // loop visits 9, 8 and 7; a count of 10 or more visits them all.
    const std::size_t first = std::size_t(count) >= size ? 0 : size - std::size_t(count);
    for (std::size_t i = size; i-- > first;) {
        QVSimStateElement& e = array->elements[i];
        const KWVector3<double> d((where.x - e.position.x) * mask.x, (where.y - e.position.y) * mask.y,
                                  (where.z - e.position.z) * mask.z);
        law.type = getAttenuationTypeChannel()->getValueAsInt(t);
        // The object's ID gives each body its own plane under pole axis 3. Elements without an
        // object share the value 0.
        const std::uint32_t body = e.userObject ? e.userObject->getID() : 0u;
        vaOrbit(law, d, mask, n, unsigned(_poleAxis->getValueAsInt(t)), seed, body, add, e.velocity);
    }
}
