/*
 * Defines a 3D scale channel on top of QVChannel3D, using the records of the 2D scale channel as
 * its fallback. One constructor also takes starting factors and applies them once the components
 * exist. The others pass their arguments along until the factory-taking constructor calls the
 * base.
 */
#include <paramlink/QVChannelScale3D.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelScale3D::kFactoryID = QVFactoryIDs::kChannelScale3D;
const KWUUID QVChannelScale3D::kFactoryParentID = QVFactoryIDs::kChannel3D;

QVChannelFactory* getQVChannelScale3D_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelScale3D>::getInstance();
}

QVChannelScale3D::QVChannelScale3D(double x, double y, double z, const KWString& name, QVChannelFolder* parent,
                                   std::uint32_t id, std::uint64_t flags)
    : QVChannelScale3D(name, parent, id, flags)
{
    // The shared records know nothing of x, y and z, so the factors are set on this object, both
    // as defaults and as initial values. Delegation has finished by now, so getX, getY and getZ
    // refer to built components.
    setDefaultValue(x, y, z);
    getX().setInitialValue(x);
    getY().setInitialValue(y);
    getZ().setInitialValue(z);
}

QVChannelScale3D::QVChannelScale3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                   std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                                   const QVChannelInfo* info)
    : QVChannelScale3D(getQVChannelScale3D_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// Null records fall back to those of QVChannelScale, so a change to them there affects both kinds.
QVChannelScale3D::QVChannelScale3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                   std::uint32_t id, std::uint64_t flags, std::uint32_t components,
                                   const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel3D(factory, name, parent, id, flags, components,
                  impl ? impl : QVChannelScale::getSharedComponentImpl(),
                  info ? info : QVChannelScale::getSharedComponentInfo())
{
}

QVChannelScale3D::QVChannelScale3D(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelScale3D(factory, name, nullptr, id, 0)
{
}

// The base copy does all the work, as this class has no state of its own to copy.
QVChannelScale3D::QVChannelScale3D(const QVChannelScale3D& other, QVChannelFolder* parent)
    : QVChannel3D(other, parent)
{
}

QVChannelScale3D::~QVChannelScale3D() = default;

QVChannelBase* QVChannelScale3D::clone() const { return new QVChannelScale3D(*this, nullptr); }
