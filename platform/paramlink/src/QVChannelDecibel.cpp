/*
 * Builds double-valued channels whose info record carries the text "dB". The two records are
 * created once and shared, and every constructor except the copy constructor attaches them through
 * setUpRecords. One constructor takes its factory from the caller, while the others that build
 * from scratch look up the class's own.
 */
#include <paramlink/QVChannelDecibel.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelDecibel::kFactoryID = QVFactoryIDs::kChannelDecibel;
// The parent is named by identifier only: the constructors below initialise QVChannel directly, so
// this class does not derive from QVChannelDouble.
const KWUUID QVChannelDecibel::kFactoryParentID = QVFactoryIDs::kChannelDouble;

QVChannelFactory* getQVChannelDecibel_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelDecibel>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelDecibel::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelDecibel::getSharedInfo()
{
    // This record is separate from the one QVChannelDouble holds, so changing these numbers leaves
    // plain double channels as they are.
    static const QVChannelInfo* const info = new QVChannelInfo(0, 4, 1, 0.1, 1, "dB");
    return info;
}

void QVChannelDecibel::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelDecibel::QVChannelDecibel(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                   std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelDecibel_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
    const double value = defaultValue;
    setDefaultValue(value);
    setInitialValue(value, false);
}

// Sets neither a default nor an initial value; both are left to the base class.
QVChannelDecibel::QVChannelDecibel(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                   const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelDecibel_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

QVChannelDecibel::QVChannelDecibel(QVFactory* factory, const KWString& name, std::uint32_t id,
                                   const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

// setUpRecords is not called here: a copy relies on the QVChannel copy constructor for its records
// and values.
QVChannelDecibel::QVChannelDecibel(const QVChannelDecibel& other, QVChannelFolder* parent) : QVChannel(other, parent) {}

QVChannelDecibel::~QVChannelDecibel() = default;

QVChannelBase* QVChannelDecibel::clone() const
{
    return new QVChannelDecibel(*this, nullptr);
}
