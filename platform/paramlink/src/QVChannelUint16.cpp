/*
 * Provides an integer channel whose shared info record spans 0 to 65535. The constructors other
 * than the copy constructor pass their arguments to QVChannel and then call setUpRecords, which
 * hands over one impl and one info record common to the class. A constructor given a default value
 * applies it after that, as both the default and the initial value.
 */
#include <paramlink/QVChannelUint16.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveInt.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelUint16::kFactoryID = QVFactoryIDs::kChannelUint16;
// The factory parent is the 32-bit unsigned channel, although the C++ base class is QVChannel; the
// two hierarchies differ here.
const KWUUID QVChannelUint16::kFactoryParentID = QVFactoryIDs::kChannelUint32;

QVChannelFactory* getQVChannelUint16_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelUint16>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelUint16::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveInt(0), 0, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelUint16::getSharedInfo()
{
    // The upper bound 65535 is 2^16 - 1, the largest unsigned 16-bit value.
    static const QVChannelInfo* const info = new QVChannelInfo(0, 65535, 1, 1, 1, "");
    return info;
}

void QVChannelUint16::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelUint16::QVChannelUint16(int defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelUint16_FactoryBase(), name, parent, id, flags, impl, info)
{
    // The records go in before the values are set, so the two calls below work on a channel that
    // already has them.
    setUpRecords();
    // Every 32-bit integer is exactly representable as a double.
    const double value = static_cast<double>(defaultValue);
    setDefaultValue(value);
    setInitialValue(value, false);
}

QVChannelUint16::QVChannelUint16(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                 const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelUint16_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

QVChannelUint16::QVChannelUint16(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl,
                                 const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

// Does not call setUpRecords: the base copy constructor alone carries over what the copy needs.
QVChannelUint16::QVChannelUint16(const QVChannelUint16& other, QVChannelFolder* parent) : QVChannel(other, parent) {}

QVChannelUint16::~QVChannelUint16() = default;

QVChannelBase* QVChannelUint16::clone() const
{
    return new QVChannelUint16(*this, nullptr);
}
