/*
 * Implements the channel that holds a double. Its constructors accept a double default, an int
 * default or none, and hand the factory, name and caller's records to QVChannel before
 * setUpRecords applies the shared pair. A given default also becomes the initial value.
 */
#include <paramlink/QVChannelDouble.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelDouble::kFactoryID = QVFactoryIDs::kChannelDouble;
const KWUUID QVChannelDouble::kFactoryParentID = QVFactoryIDs::kChannel;

QVChannelFactory* getQVChannelDouble_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelDouble>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelDouble::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelDouble::getSharedInfo()
{
    // One record serves every object that setUpRecords prepares, so a change to these numbers
    // reaches all of them.
    static const QVChannelInfo* const info = new QVChannelInfo(0, 100, 1, 0.01, 1, "");
    return info;
}

void QVChannelDouble::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelDouble::QVChannelDouble(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelDouble_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    const double value = defaultValue;
    setDefaultValue(value);
    setInitialValue(value, false);
}

// Lets an integer literal such as 5 pick an exact match and be stored as 5.0. With both overloads
// present, an unsigned or long argument converts equally well to int and to double, so such a call
// is ambiguous until the caller casts.
QVChannelDouble::QVChannelDouble(int defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelDouble_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    // Every 32-bit integer is exactly representable as a double.
    const double value = static_cast<double>(defaultValue);
    setDefaultValue(value);
    setInitialValue(value, false);
}

QVChannelDouble::QVChannelDouble(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                 const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelDouble_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

// Accepts no parent or flags, and uses the factory it is given instead of looking one up.
QVChannelDouble::QVChannelDouble(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl,
                                 const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

// The base copy constructor has to carry over records and values, since setUpRecords does not run
// for copies.
QVChannelDouble::QVChannelDouble(const QVChannelDouble& other, QVChannelFolder* parent) : QVChannel(other, parent) {}

QVChannelDouble::~QVChannelDouble() = default;

QVChannelBase* QVChannelDouble::clone() const
{
    return new QVChannelDouble(*this, nullptr);
}
