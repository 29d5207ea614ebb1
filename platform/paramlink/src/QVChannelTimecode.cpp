/*
 * Defines a channel that keeps a timecode as a floating-point number and can report it as whole
 * frames. Fresh channels apply the shared records after the base is built, and one constructor
 * then sets a starting value on top. getFrameCount evaluates the channel at a time and passes the
 * result through wholeFrames, which maps any double to a valid 32-bit count.
 */
#include <paramlink/QVChannelTimecode.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

#include <cmath>
#include <limits>

const KWUUID QVChannelTimecode::kFactoryID = QVFactoryIDs::kChannelTimecode;
// The kind's registered parent is the double kind, while the C++ base is QVChannel.
const KWUUID QVChannelTimecode::kFactoryParentID = QVFactoryIDs::kChannelDouble;

QVChannelFactory* getQVChannelTimecode_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelTimecode>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelTimecode::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelTimecode::getSharedInfo()
{
    // The bounds are those of a signed 32-bit integer, the same limits that wholeFrames clamps to.
    static const QVChannelInfo* const info = new QVChannelInfo(-2147483648.0, 2147483647.0, 1, 1, 1, "");
    return info;
}

void QVChannelTimecode::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelTimecode::QVChannelTimecode(double defaultValue, const KWString& name, QVChannelFolder* parent,
                                     std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl,
                                     const QVChannelInfo* info)
    : QVChannel(getQVChannelTimecode_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    // Set after setUpRecords, so that applying the shared records cannot come after the caller's
    // value. Default and initial value are given the same number.
    setDefaultValue(defaultValue);
    setInitialValue(defaultValue, false);
}

QVChannelTimecode::QVChannelTimecode(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                     std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelTimecode_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

QVChannelTimecode::QVChannelTimecode(QVFactory* factory, const KWString& name, std::uint32_t id,
                                     const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

// Does not call setUpRecords; the base copy constructor deals with the source's records.
QVChannelTimecode::QVChannelTimecode(const QVChannelTimecode& other, QVChannelFolder* parent)
    : QVChannel(other, parent)
{
}

QVChannelTimecode::~QVChannelTimecode() = default;

QVChannelBase* QVChannelTimecode::clone() const
{
    return new QVChannelTimecode(*this, nullptr);
}

// Drops the fraction towards zero and clamps: 29.97 gives 29, -1.5 gives -1 and 3e9 gives
// 2147483647.
std::int32_t QVChannelTimecode::wholeFrames(double value)
{
    // NaN fails both comparisons below and would reach the cast, where converting it to an integer
    // is undefined.
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    // Clamping has to come before the cast, since converting a double outside the integer's range
    // is undefined. A double holds both limits exactly, so the comparisons involve no rounding.
    if (value <= lo)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= hi)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(value));
}

std::int32_t QVChannelTimecode::getFrameCount(const CMTime& t, double evalArg) const
{
    // A value between keyframes may be fractional; 12.9 counts as 12 frames, not 13.
    return wholeFrames(getValueAsDouble(t, evalArg));
}
