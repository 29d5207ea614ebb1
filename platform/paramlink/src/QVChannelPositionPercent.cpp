/*
 * Specialises the two-component position channel by giving it a shared implementation record and a
 * shared info record whenever the caller passes none. Apart from these and its own factory
 * identity, it relies on the base class.
 */
#include <paramlink/QVChannelPositionPercent.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelPositionPercent::kFactoryID = QVFactoryIDs::kChannelPositionPercent;
const KWUUID QVChannelPositionPercent::kFactoryParentID = QVFactoryIDs::kChannelPosition;

QVChannelFactory* getQVChannelPositionPercent_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelPositionPercent>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed.
const QVChannelImpl* QVChannelPositionPercent::getSharedImpl()
{
    // Initialising a function-local static is thread-safe, so concurrent first calls get the same
    // pointer.
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(0.5), 0.5, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelPositionPercent::getSharedInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 1, 0.01, 0.0001, 100, "%");
    return info;
}

// Each record is replaced separately, so a caller can pass its own info and still get the shared
// implementation, or the reverse.
QVChannelPositionPercent::QVChannelPositionPercent(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                                   std::uint64_t flags, std::uint32_t components,
                                                   const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelPosition(getQVChannelPositionPercent_FactoryBase(), name, parent, id, flags, components,
                        impl ? impl : getSharedImpl(), info ? info : getSharedInfo())
{
}

QVChannelPositionPercent::QVChannelPositionPercent(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelPosition(factory, name, nullptr, id, 0, 2, getSharedImpl(), getSharedInfo())
{
}

QVChannelPositionPercent::QVChannelPositionPercent(const QVChannelPositionPercent& other, QVChannelFolder* parent)
    : QVChannelPosition(other, parent)
{
}

QVChannelPositionPercent::~QVChannelPositionPercent() = default;

// Needed although nothing is added to the copy: the inherited clone would create a plain
// QVChannelPosition.
QVChannelBase* QVChannelPositionPercent::clone() const { return new QVChannelPositionPercent(*this, nullptr); }
