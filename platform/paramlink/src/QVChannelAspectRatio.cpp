/*
 * A single-number channel for a ratio, with a slider from 0 to 3. The curve and slider records are
 * built once, on first request, and setUpRecords hands them to a channel during construction.
 * Copies go through the base copy constructor instead.
 */
#include <paramlink/QVChannelAspectRatio.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelAspectRatio::kFactoryID = QVFactoryIDs::kChannelAspectRatio;
const KWUUID QVChannelAspectRatio::kFactoryParentID = QVFactoryIDs::kChannelDouble;

QVChannelFactory* getQVChannelAspectRatio_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelAspectRatio>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelAspectRatio::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(1), 1, 0, true);
    return impl;
}

const QVChannelInfo* QVChannelAspectRatio::getSharedInfo()
{
    // The display factor is 1, so the number is shown as stored: 1.5 stays 1.5. Because the record
    // is shared, a change to these figures affects all channels that use it.
    static const QVChannelInfo* const info = new QVChannelInfo(0, 3, 0.0001, 0.1, 1, "");
    return info;
}

void QVChannelAspectRatio::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

// Takes no default value and sets none itself, so the starting value comes from the base and the
// records installed here.
QVChannelAspectRatio::QVChannelAspectRatio(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                           std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelAspectRatio_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

// The caller supplies the factory, so the channel carries that identity rather than the one this
// class registers; no parent is taken.
QVChannelAspectRatio::QVChannelAspectRatio(QVFactory* factory, const KWString& name, std::uint32_t id,
                                           const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

QVChannelAspectRatio::QVChannelAspectRatio(const QVChannelAspectRatio& other, QVChannelFolder* parent)
    : QVChannel(other, parent)
{
}

QVChannelAspectRatio::~QVChannelAspectRatio() = default;

QVChannelBase* QVChannelAspectRatio::clone() const
{
    return new QVChannelAspectRatio(*this, nullptr);
}
