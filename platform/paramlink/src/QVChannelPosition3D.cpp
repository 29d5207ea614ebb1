#include <paramlink/QVChannelPosition3D.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelPosition3D::kFactoryID = QVFactoryIDs::kChannelPosition3D;
const KWUUID QVChannelPosition3D::kFactoryParentID = QVFactoryIDs::kChannel3D;

QVChannelFactory* getQVChannelPosition3D_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelPosition3D>::getInstance();
}

QVChannelPosition3D::QVChannelPosition3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                         std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                                         const QVChannelInfo* info)
    : QVChannel3D(getQVChannelPosition3D_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

QVChannelPosition3D::QVChannelPosition3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags, std::uint32_t components,
                                         const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel3D(factory, name, parent, id, flags, components, impl, info)
{
}

QVChannelPosition3D::QVChannelPosition3D(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel3D(factory, name, nullptr, id, 0)
{
}

QVChannelPosition3D::QVChannelPosition3D(const QVChannelPosition3D& other, QVChannelFolder* parent)
    : QVChannel3D(other, parent),
      _showsMotionPath(other._showsMotionPath)
{
}

QVChannelPosition3D::~QVChannelPosition3D() = default;

QVChannelBase* QVChannelPosition3D::clone() const
{
    return new QVChannelPosition3D(*this, nullptr);
}

void QVChannelPosition3D::setPosition(const CMTime& t, double x, double y, double z, bool userEdit)
{
    setValue(t, x, y, z, userEdit);
}

void QVChannelPosition3D::offsetPosition(double dx, double dy, double dz, const CMTime& t, bool userEdit)
{
    // The curves' values, not the chain's: an offset moves the animation the
    // behaviours start from.
    const double x = getX().getCurveValue(t);
    const double y = getY().getCurveValue(t);
    const double z = getZ().getCurveValue(t);
    setValue(t, x + dx, y + dy, z + dz, userEdit);
}
