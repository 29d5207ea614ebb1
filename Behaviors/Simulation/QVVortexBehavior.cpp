/*
 * Starts bodies on circular orbits round the object that carries the behaviour. Both
 * accumInitialValues() overloads find the centre, mask each body's offset to it, ask
 * CalcThrowDirection() for a unit vector across that offset and the base class for the pull, then
 * pass both to BHAddOrbitVelocity(). CalcThrowDirection() depends only on its arguments, so other
 * behaviours can use it without an instance. Fewer than two active axes, or a body on the centre,
 * means no start velocity.
 */
#include "QVVortexBehavior.h"

#include "BHVortexChannels.h"

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulatedObject.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <kernwell/KWRandom.h>

#include <cmath>
#include <numbers>
#include <typeinfo>

namespace {

// The single-precision 1e-7, below which a length is not divided by.
constexpr double kVxTiny = double(1e-7f);

KWVector3<double> vxCross(const KWVector3<double>& a, const KWVector3<double>& b)
{
    return KWVector3<double>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double vxDot(const KWVector3<double>& a, const KWVector3<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double vxLength(const KWVector3<double>& a) { return std::sqrt(vxDot(a, a)); }

// Returns a vector shorter than 1e-7 unchanged, so a zero vector stays zero and callers need no
// check of their own.
KWVector3<double> vxNormalised(const KWVector3<double>& a)
{
    const double l = vxLength(a);
    if (l > -kVxTiny && l < kVxTiny)
        return a;
    return KWVector3<double>(a.x / l, a.y / l, a.z / l);
}

// An index above 2 gives the zero vector, so callers reduce theirs modulo 3.
KWVector3<double> vxAxis(unsigned int i)
{
    return KWVector3<double>(i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0);
}

KWVector3<double> vxMasked(const KWVector3<double>& d, const KWVector3<double>& mask)
{
    return KWVector3<double>(d.x * mask.x, d.y * mask.y, d.z * mask.z);
}

} // namespace

QVVortexBehavior::QVVortexBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAttractorBehavior(factory, name, objectID)
{
    BHMakeVortexChannels(*this, kPoleAxisID, kSeedID, kDirectionID, _poleAxis, _seed, _direction);
    // The new default is set before reset(), which then brings the channel to it.
    getScopeChannel()->setDefaultValue(1);
    getScopeChannel()->reset();
}

QVVortexBehavior::QVVortexBehavior(QVVortexBehavior& source, std::uint32_t copyFlags)
    : QVAttractorBehavior(source, copyFlags)
{
    // Found by ID under this object's own root; the source's pointers would lead to the source's
    // channels. If one is missing or has another type, construction fails with std::bad_cast.
    QVChannelFolder* root = getRootChannel();
    _poleAxis = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kPoleAxisID));
    _seed = dynamic_cast<QVChannelSeed*>(root->getChildWithID(kSeedID));
    _direction = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kDirectionID));
    if (!_poleAxis || !_seed || !_direction)
        throw std::bad_cast();
}

QVVortexBehavior::~QVVortexBehavior() = default;

QVBehavior& QVVortexBehavior::operator=(const QVBehavior& other)
{
    QVAttractorBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVVortexBehavior&>(other);
    if (&source != this)
        _direction->assign(source._direction);
    return *this;
}

bool QVVortexBehavior::isRebuildUIChannel(QVChannelBase* channel)
{
    // The null test guards getParent(). Channels other than the pole axis and the single axis
    // switches are left to the base class.
    if (channel && (channel == _poleAxis || channel->getParent() == getActiveAxesChannel()))
        return true;
    return QVAttractorBehavior::isRebuildUIChannel(channel);
}

void QVVortexBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    // The base runs first, so the vortex helper has the last word on a flag that both set.
    QVAttractorBehavior::updateHiddenFlags(behaviors);
    BHUpdateVortexHiddenFlags<QVVortexBehavior>(behaviors);
}

KWVector3<double> QVVortexBehavior::CalcThrowDirection(KWVector3<double>& d, KWVector3<double>& mask, unsigned int n,
                                                       unsigned int pole, unsigned int keyWord,
                                                       unsigned int blockValue)
{
    KWVector3<double> r;
    if (n == 2) {
        // Marks the switched-off axis, which is the normal of the plane the two active axes span.
        // The pole axis plays no part in this case.
        const auto off = [](double m) { return m > -1e-7 && m < 1e-7 ? 1.0 : 0.0; };
        // For d = (3, 4, 0) and mask (1, 1, 0) this is d × Z = (4, -3, 0), normalised below to
        // (0.8, -0.6, 0). As d points from the body to the centre, the body circles
        // counter-clockwise seen from +Z.
        r = vxCross(d, KWVector3<double>(off(mask.x), off(mask.y), off(mask.z)));
    } else if (pole == 3) {
        unsigned int a = 0;
        if (d.y > d.x)
            a = d.z > d.x ? 0 : 2;
        else
            a = d.z > d.y ? 1 : 2;
        const KWVector3<double> p = vxNormalised(vxCross(vxAxis(a), d));
        // Dividing by the largest 32-bit value maps a 32-bit hash to 0 to 2π. The same key word
        // and block value give the same angle again, so a body keeps its plane from run to run.
        const double phi = double(KWRandom::hashTEA(keyWord, blockValue)) / 4294967295.0 * 2.0 * std::numbers::pi;
        const KWVector3<double> axis = vxNormalised(d);
        // A quaternion for the turn by phi about d, written out below as a matrix applied to p.
        // Turning about d keeps p at right angles to d.
        const double sh = std::sin(phi / 2);
        const double x = axis.x * sh, y = axis.y * sh, z = axis.z * sh, w = std::cos(phi / 2);
        const double norm = x * x + y * y + z * z + w * w;
        // Scaling by 2 / norm corrects a quaternion that is not quite of unit length; a norm of 0
        // would make the matrix the identity.
        const double s = norm > 0.0 ? 2.0 / norm : 0.0;
        r = KWVector3<double>((1 - s * (y * y + z * z)) * p.x + s * (x * y - w * z) * p.y + s * (x * z + w * y) * p.z,
                              s * (x * y + w * z) * p.x + (1 - s * (x * x + z * z)) * p.y + s * (y * z - w * x) * p.z,
                              s * (x * z - w * y) * p.x + s * (y * z + w * x) * p.y + (1 - s * (x * x + y * y)) * p.z);
    } else {
        // c is the normal of the plane through d and the pole axis, so the orbit's plane contains
        // that axis.
        KWVector3<double> c = vxCross(d, vxAxis(pole % 3));
        // The squared length must exceed 1e-4, that is |c| above 0.01. Below that, d runs along
        // the pole axis or is very short, and the two span no usable plane.
        if (vxDot(c, c) > 1e-4) {
            // Gives c the same sense for bodies on opposite sides. With pole 1, d = (5, 0, 0)
            // leads to (0, -1, 0) and d = (-5, 0, 0) to (0, 1, 0), so both circle the same way;
            // without the flip both would get (0, -1, 0) and circle against each other.
            if (vxDot(c, vxAxis((pole + 1) % 3)) < 0)
                c = KWVector3<double>(-c.x, -c.y, -c.z);
            r = vxCross(d, c);
        } else {
            // With d along the pole axis, another coordinate axis lies square to it: pole 1 gives
            // (-1, 0, 0).
            const KWVector3<double> e = vxAxis((pole + 2) % 3);
            r = KWVector3<double>(-e.x, -e.y, -e.z);
        }
    }
    return vxNormalised(r);
}

void QVVortexBehavior::accumInitialValues(QVSimulationState* state, QVTransformNode* node)
{
    KWVector3<double> centre;
    state->getNodePosition(state->time, getTransformNode(), node, &centre);
    KWVector3<double> mask;
    unsigned int n = 0;
    getMaskVector(&mask, &n);
    if (n < 2)
        return;
    KWVector3<double> d = vxMasked(KWVector3<double>(centre.x - state->position.x, centre.y - state->position.y,
                                                     centre.z - state->position.z),
                                   mask);
    const double length = vxLength(d);
    // A body on the centre, as seen in the active axes, has no line to be thrown across.
    if (length > -1e-7 && length < 1e-7)
        return;
    const unsigned int pole = unsigned(_poleAxis->getValueAsInt(kCMTimeZero));
    // The block value is 0 for a single body; the array overload passes object IDs.
    const KWVector3<double> u = CalcThrowDirection(d, mask, n, pole, _seed->getValueAsUint(kCMTimeZero), 0u);
    KWVector3<double> f;
    calcAttraction(state, node, &f);
    BHAddOrbitVelocity(state->velocity, u, length, f, _direction->getValueAsInt(kCMTimeZero) != 0);
}

void QVVortexBehavior::accumInitialValues(QVSimStateArray* array, int count, QVTransformNode* node)
{
    if (count <= 0 || array->elements.empty())
        return;
    KWVector3<double> centre;
    // The centre is looked up once and serves every body in the array.
    QVSimulationState::GetNodePosition(array->time, getTransformNode(), node, &centre);
    KWVector3<double> mask;
    unsigned int n = 0;
    getMaskVector(&mask, &n);
    if (n < 2)
        return;
    const unsigned int pole = unsigned(_poleAxis->getValueAsInt(kCMTimeZero));
    const std::uint32_t seed = _seed->getValueAsUint(array->time);
    const bool add = _direction->getValueAsInt(kCMTimeZero) != 0;
    const std::size_t size = array->elements.size();
    // Picks the last count elements, or all when count reaches the size: 5 elements and count 2
    // start at index 3.
    const std::size_t first = std::size_t(count) >= size ? 0 : size - std::size_t(count);
    for (std::size_t i = size; i-- > first;) {
        QVSimStateElement& e = array->elements[i];
        KWVector3<double> d = vxMasked(
            KWVector3<double>(centre.x - e.position.x, centre.y - e.position.y, centre.z - e.position.z), mask);
        const double length = vxLength(d);
        // Skips this body alone; the rest of the array still gets its velocities.
        if (length > -1e-7 && length < 1e-7)
            continue;
        // The ID separates the bodies' planes under pole axis 3; elements without an object share
        // 0.
        const std::uint32_t body = e.userObject ? e.userObject->getID() : 0u;
        const KWVector3<double> u = CalcThrowDirection(d, mask, n, pole, seed, body);
        KWVector3<double> f;
        calcAttraction(array->time, centre, e.position, &f);
        BHAddOrbitVelocity(e.velocity, u, length, f, add);
    }
}
