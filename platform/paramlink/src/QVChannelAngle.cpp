/*
 * A single-number channel for angles, kept in radians and displayed in degrees. Its curve and
 * slider records are created on first use and shared by the channels of this class. Constructors
 * other than the copy constructor install those records after the base is built, and one of them
 * then sets a starting value.
 */
#include <paramlink/QVChannelAngle.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveAngle.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelAngle::kFactoryID = QVFactoryIDs::kChannelAngle;
// The factory tree places this class under the double channel, although its C++ base is QVChannel;
// the two hierarchies must not be assumed to match.
const KWUUID QVChannelAngle::kFactoryParentID = QVFactoryIDs::kChannelDouble;

QVChannelFactory* getQVChannelAngle_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelAngle>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelAngle::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveAngle(0), 0, 1, true);
    return impl;
}

// Slider: the single-precision range; steps 1° and 0.01°; shown in degrees.
const QVChannelInfo* QVChannelAngle::getSharedInfo()
{
    // The last number converts radians for display: a stored 1.5707963 times 57.29577951308232
    // shows as 90°. The limits and both steps are in radians too, so one degree is written as
    // 0.017453292519943295.
    static const QVChannelInfo* const info =
        new QVChannelInfo(-3.4028234663852886e38, 3.4028234663852886e38, 0.017453292519943295, 0.00017453292519943296,
                          57.29577951308232, "\u00B0");
    return info;
}

void QVChannelAngle::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

// The default is given in radians, so 90° is passed as about 1.5708. It is stored both as the
// default and as the initial value.
QVChannelAngle::QVChannelAngle(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelAngle_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    const double value = defaultValue;
    setDefaultValue(value);
    setInitialValue(value, false);
}

QVChannelAngle::QVChannelAngle(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                               const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelAngle_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

QVChannelAngle::QVChannelAngle(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl,
                               const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

// The shared records are not installed again here; copying is left wholly to the base.
QVChannelAngle::QVChannelAngle(const QVChannelAngle& other, QVChannelFolder* parent) : QVChannel(other, parent) {}

QVChannelAngle::~QVChannelAngle() = default;

QVChannelBase* QVChannelAngle::clone() const
{
    return new QVChannelAngle(*this, nullptr);
}
