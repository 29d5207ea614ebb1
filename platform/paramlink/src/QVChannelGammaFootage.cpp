/*
 * Defines a channel type whose instances share one impl record and one info record, each built on
 * first use. The two constructors that make a new channel end in setUpRecords, which installs
 * both; the copy constructor leaves its state to QVChannel's.
 */
#include <paramlink/QVChannelGammaFootage.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelGammaFootage::kFactoryID = QVFactoryIDs::kChannelGammaFootage;
const KWUUID QVChannelGammaFootage::kFactoryParentID = QVFactoryIDs::kChannelDouble;

QVChannelFactory* getQVChannelGammaFootage_FactoryBase()
{
    // The same factory object serves every caller; the first constructor passes it on, the second
    // takes its factory from outside.
    return QVChannelFactoryFor<QVChannelGammaFootage>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelGammaFootage::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(0), 0, 0, true);
    return impl;
}

const QVChannelInfo* QVChannelGammaFootage::getSharedInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 3, 0.0001, 0.1, 1, "");
    return info;
}

// Runs in the constructor body, after QVChannel has received the caller's impl and info, so both
// constructors finish by setting up the shared records.
void QVChannelGammaFootage::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelGammaFootage::QVChannelGammaFootage(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                             std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelGammaFootage_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

QVChannelGammaFootage::QVChannelGammaFootage(QVFactory* factory, const KWString& name, std::uint32_t id,
                                             const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

// Does not call setUpRecords, so what the copy holds is decided by QVChannel's copy constructor.
QVChannelGammaFootage::QVChannelGammaFootage(const QVChannelGammaFootage& other, QVChannelFolder* parent)
    : QVChannel(other, parent)
{
}

QVChannelGammaFootage::~QVChannelGammaFootage() = default;

QVChannelBase* QVChannelGammaFootage::clone() const
{
    return new QVChannelGammaFootage(*this, nullptr);
}
