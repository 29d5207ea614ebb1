/*
 * Provides an integer channel whose shared info record spans 0 to 4294967295. The constructors
 * other than the copy constructor pass their arguments to QVChannel and then call setUpRecords,
 * which hands over the records common to the class. Three of them take a default value, as int,
 * double or unsigned, and each converts it to double before setting it as both default and initial
 * value.
 */
#include <paramlink/QVChannelUint32.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveInt.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelUint32::kFactoryID = QVFactoryIDs::kChannelUint32;
const KWUUID QVChannelUint32::kFactoryParentID = QVFactoryIDs::kChannel;

QVChannelFactory* getQVChannelUint32_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelUint32>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelUint32::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveInt(0), 0, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelUint32::getSharedInfo()
{
    // The upper bound 4294967295 is 2^32 - 1; it does not fit a 32-bit int, so the literal takes a
    // wider type.
    static const QVChannelInfo* const info = new QVChannelInfo(0, 4294967295, 1, 1, 1, "");
    return info;
}

void QVChannelUint32::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

// The type of the argument picks the overload: 5 comes here, 5.0 goes to the double one and 5u to
// the unsigned one. A negative default is converted by value, so -1 is passed on as -1.0 and not
// wrapped to 4294967295.
QVChannelUint32::QVChannelUint32(int defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelUint32_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    // Every 32-bit integer is exactly representable as a double.
    const double value = static_cast<double>(defaultValue);
    setDefaultValue(value);
    setInitialValue(value, false);
}

// No rounding happens here: 2.5 is handed to the setters as 2.5.
QVChannelUint32::QVChannelUint32(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelUint32_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    const double value = defaultValue;
    setDefaultValue(value);
    setInitialValue(value, false);
}

QVChannelUint32::QVChannelUint32(std::uint32_t defaultValue, const KWString& name, QVChannelFolder* parent,
                                 std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl,
                                 const QVChannelInfo* info)
    : QVChannel(getQVChannelUint32_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    // Every 32-bit integer is exactly representable as a double.
    const double value = static_cast<double>(defaultValue);
    setDefaultValue(value);
    setInitialValue(value, false);
}

QVChannelUint32::QVChannelUint32(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                 const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelUint32_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

// Takes the factory from the caller instead of using the class's own, and sets neither parent nor
// flags.
QVChannelUint32::QVChannelUint32(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl,
                                 const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

QVChannelUint32::QVChannelUint32(const QVChannelUint32& other, QVChannelFolder* parent) : QVChannel(other, parent) {}

QVChannelUint32::~QVChannelUint32() = default;

QVChannelBase* QVChannelUint32::clone() const
{
    return new QVChannelUint32(*this, nullptr);
}
