/*
 * Defines a 2D shear channel whose components are treated as angles: it is a QVChannel2D that
 * falls back to the shared angle records. Other constructors delegate to the one taking a factory,
 * where that choice is made.
 */
#include <paramlink/QVChannelShear.h>

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelShear::kFactoryID = QVFactoryIDs::kChannelShear;
const KWUUID QVChannelShear::kFactoryParentID = QVFactoryIDs::kChannel2D;

QVChannelFactory* getQVChannelShear_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelShear>::getInstance();
}

QVChannelShear::QVChannelShear(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                               std::uint32_t components, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelShear(getQVChannelShear_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// Impl and info are chosen one by one, so passing just a custom info still leaves the shared angle
// impl in use. The component count goes to the base unchanged.
QVChannelShear::QVChannelShear(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                               const QVChannelInfo* info)
    : QVChannel2D(factory, name, parent, id, flags, components, impl ? impl : QVChannelAngle::getSharedImpl(),
                  info ? info : QVChannelAngle::getSharedInfo())
{
}

QVChannelShear::QVChannelShear(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelShear(factory, name, nullptr, id, 0)
{
}

QVChannelShear::QVChannelShear(const QVChannelShear& other, QVChannelFolder* parent) : QVChannel2D(other, parent) {}

QVChannelShear::~QVChannelShear() = default;

// Gives the caller an owned copy that belongs to no folder.
QVChannelBase* QVChannelShear::clone() const { return new QVChannelShear(*this, nullptr); }
