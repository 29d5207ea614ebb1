/*
 * Implements a channel whose values are fractions shown as percentages, 1 standing for 100%.
 * Constructors that build from scratch run setUpRecords, which hands the channel one info and one
 * impl record shared by the whole class. Copies, and so clones, rely on the copy constructor of
 * the base class instead.
 */
#include <paramlink/QVChannelPercent.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurvePercent.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelPercent::kFactoryID = QVFactoryIDs::kChannelPercent;
const KWUUID QVChannelPercent::kFactoryParentID = QVFactoryIDs::kChannelDouble;

QVChannelFactory* getQVChannelPercent_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelPercent>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelPercent::getSharedImpl()
{
    // This form of the QVChannelImpl constructor leaves the hard limits at the largest doubles
    // either way, so the record itself does not confine values to 0 through 1.
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurvePercent(0), 0, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelPercent::getSharedInfo()
{
    // The slider runs from 0 to 1 and is shown times 100: a stored 0.25 reads as 25%, the coarse
    // step of 0.01 is 1% and the fine step of 0.0001 is 0.01%.
    static const QVChannelInfo* const info = new QVChannelInfo(0, 1, 0.01, 0.0001, 100, "%");
    return info;
}

void QVChannelPercent::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelPercent::QVChannelPercent(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                   std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelPercent_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    const double value = defaultValue;
    // Comes after setUpRecords: the shared impl carries a default of 0, and the caller's default
    // has to follow it.
    setDefaultValue(value);
    setInitialValue(value, false);
}

QVChannelPercent::QVChannelPercent(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                   const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelPercent_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

QVChannelPercent::QVChannelPercent(QVFactory* factory, const KWString& name, std::uint32_t id,
                                   const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

QVChannelPercent::QVChannelPercent(const QVChannelPercent& other, QVChannelFolder* parent) : QVChannel(other, parent) {}

QVChannelPercent::~QVChannelPercent() = default;

QVChannelBase* QVChannelPercent::clone() const
{
    return new QVChannelPercent(*this, nullptr);
}
