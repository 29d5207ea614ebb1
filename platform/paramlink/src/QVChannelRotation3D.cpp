/*
 * Stores a 3D rotation as three animatable Euler angles plus the order in which they apply, and
 * converts to and from quaternions. Both conversions use the stored order, so a rotation written
 * as a quaternion reads back in the same convention. Writing also looks at the angles already
 * present at that time and keeps the new ones close to them, which avoids needless full turns in
 * the curves.
 */
#include <paramlink/QVChannelRotation3D.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

#include <cmath>
#include <numbers>

const KWUUID QVChannelRotation3D::kFactoryID = QVFactoryIDs::kChannelRotation3D;
const KWUUID QVChannelRotation3D::kFactoryParentID = QVFactoryIDs::kChannel3D;

QVChannelFactory* getQVChannelRotation3D_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelRotation3D>::getInstance();
}

namespace {

// Replaces an order beyond the last enum value with the default, so the later casts to
// RotationOrder get a value within range.
std::uint32_t validOrder(std::uint32_t order)
{
    return order <= static_cast<std::uint32_t>(kRotationOrderZYX) ? order
                                                                    : QVChannelRotation3D::kDefaultRotationOrder;
}

// The angle equal to `angle` modulo 2π that lies nearest to `near`.
double nearestEquivalent(double angle, double near)
{
    constexpr double kTwoPi = 2 * std::numbers::pi;
    if (!std::isfinite(angle) || !std::isfinite(near))
        return angle;
    // Adds the whole number of turns that brings angle closest to near. For angle 0.1 and near
    // 6.2, 6.1 / 6.283 rounds to 1 and the result is about 6.383. Non-finite input skips this, as
    // it would turn the result into NaN or infinity.
    return angle + kTwoPi * std::round((near - angle) / kTwoPi);
}

} // namespace

QVChannelRotation3D::QVChannelRotation3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                         std::uint64_t flags, std::uint32_t rotationOrder,
                                         const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelRotation3D(getQVChannelRotation3D_FactoryBase(), name, parent, id, flags, rotationOrder, impl, info)
{
}

// A null impl or info is replaced by the shared angle record, each independently of the other.
QVChannelRotation3D::QVChannelRotation3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags, std::uint32_t rotationOrder,
                                         const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel3D(factory, name, parent, id, flags, 3, impl ? impl : QVChannelAngle::getSharedImpl(),
                  info ? info : QVChannelAngle::getSharedInfo()),
      _rotationOrder(validOrder(rotationOrder))
{
}

QVChannelRotation3D::QVChannelRotation3D(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelRotation3D(factory, name, nullptr, id, 0)
{
}

// The order was checked when the source was built, so it is copied as it stands.
QVChannelRotation3D::QVChannelRotation3D(const QVChannelRotation3D& other, QVChannelFolder* parent)
    : QVChannel3D(other, parent), _rotationOrder(other._rotationOrder)
{
}

QVChannelRotation3D::~QVChannelRotation3D() = default;

QVChannelBase* QVChannelRotation3D::clone() const { return new QVChannelRotation3D(*this, nullptr); }

KWVector3<double> QVChannelRotation3D::getValueAsEulerAngles(const CMTime& t, double evalArg) const
{
    double x = 0;
    double y = 0;
    double z = 0;
    getValue(t, x, y, z, evalArg);
    return KWVector3<double>(x, y, z);
}

KWQuat<double> QVChannelRotation3D::getValueAsQuatd(const CMTime& t, double evalArg) const
{
    const KWVector3<double> a = getValueAsEulerAngles(t, evalArg);
    KWQuat<double> q;
    q.setEulerAngles(a.x, a.y, a.z, static_cast<RotationOrder>(_rotationOrder));
    return q;
}

// A quaternion carries no count of turns, so the extracted angles may lie far from the current
// ones. Each axis is shifted by full turns towards its present value, which leaves the rotation
// the same but keeps interpolation from spinning back. The current angles must be read before
// setValue overwrites them.
void QVChannelRotation3D::setValueAsQuatd(const CMTime& t, const KWQuat<double>& q, bool userEdit)
{
    double x = 0;
    double y = 0;
    double z = 0;
    q.getEulerAngles(&x, &y, &z, static_cast<RotationOrder>(_rotationOrder));
    const KWVector3<double> now = getValueAsEulerAngles(t);
    setValue(t, nearestEquivalent(x, now.x), nearestEquivalent(y, now.y), nearestEquivalent(z, now.z), userEdit);
}
