/*
 * A ratio channel with its own factory identity, whose curve and slider figures equal those of
 * QVChannelAspectRatio. It keeps separate shared records, made on first use, and installs them in
 * its constructors except when copying. One constructor also takes a starting value, which the
 * plain ratio channel does not offer.
 */
#include <paramlink/QVChannelAspectRatioFootage.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelAspectRatioFootage::kFactoryID = QVFactoryIDs::kChannelAspectRatioFootage;
// The factory parent is the plain ratio channel, yet the constructors build directly on QVChannel.
// No code is inherited from QVChannelAspectRatio, so a change made there does not reach this
// class.
const KWUUID QVChannelAspectRatioFootage::kFactoryParentID = QVFactoryIDs::kChannelAspectRatio;

QVChannelFactory* getQVChannelAspectRatioFootage_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelAspectRatioFootage>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelAspectRatioFootage::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(1), 1, 0, true);
    return impl;
}

const QVChannelInfo* QVChannelAspectRatioFootage::getSharedInfo()
{
    // This record is a different object from the plain ratio channel's, so changing the range of 0
    // to 3 in one place leaves the other as it was.
    static const QVChannelInfo* const info = new QVChannelInfo(0, 3, 0.0001, 0.1, 1, "");
    return info;
}

void QVChannelAspectRatioFootage::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelAspectRatioFootage::QVChannelAspectRatioFootage(double defaultValue, const KWString& name,
                                                         QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                                         const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelAspectRatioFootage_FactoryBase(), name, parent, id, flags, impl, info)
{
    // Records go in before the values are set, so the default and initial value are applied to a
    // channel that already has its curve and range records.
    setUpRecords();
    const double value = defaultValue;
    setDefaultValue(value);
    // Setting the default alone would leave the initial value to the base; giving both the same
    // number makes them agree from the start.
    setInitialValue(value, false);
}

QVChannelAspectRatioFootage::QVChannelAspectRatioFootage(const KWString& name, QVChannelFolder* parent,
                                                         std::uint32_t id, std::uint64_t flags,
                                                         const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelAspectRatioFootage_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

QVChannelAspectRatioFootage::QVChannelAspectRatioFootage(QVFactory* factory, const KWString& name, std::uint32_t id,
                                                         const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

QVChannelAspectRatioFootage::QVChannelAspectRatioFootage(const QVChannelAspectRatioFootage& other,
                                                         QVChannelFolder* parent)
    : QVChannel(other, parent)
{
}

QVChannelAspectRatioFootage::~QVChannelAspectRatioFootage() = default;

QVChannelBase* QVChannelAspectRatioFootage::clone() const
{
    // The copy is made through this class's own copy constructor, so it keeps its dynamic type,
    // which the base's compare and allowsAssignment check.
    return new QVChannelAspectRatioFootage(*this, nullptr);
}
