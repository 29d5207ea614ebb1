/*
 * Defines a channel kind for seeds, whose range covers the unsigned 32-bit integers. Both creating
 * constructors call setUpRecords once the base is built, while copies rely on the copy constructor
 * of QVChannel.
 */
#include <paramlink/QVChannelSeed.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelSeed::kFactoryID = QVFactoryIDs::kChannelSeed;
// Registered under the unsigned integer kind, although the C++ base is QVChannel itself.
const KWUUID QVChannelSeed::kFactoryParentID = QVFactoryIDs::kChannelUint32;

QVChannelFactory* getQVChannelSeed_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelSeed>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed, so
// that channels in static storage may use them until the process ends.
const QVChannelImpl* QVChannelSeed::getSharedImpl()
{
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveEnum(0), 0, 0, true);
    return impl;
}

const QVChannelInfo* QVChannelSeed::getSharedInfo()
{
    // 4294967295 is 2^32 - 1, the largest value a 32-bit unsigned integer can hold.
    static const QVChannelInfo* const info = new QVChannelInfo(0, 4294967295, 1, 1, 1, "");
    return info;
}

// Must run in the body of every constructor that builds a fresh channel, after QVChannel has
// received the caller's own impl and info. A new constructor needs this call too.
void QVChannelSeed::setUpRecords()
{
    setupInfo(getSharedInfo());
    setupImpl(getSharedImpl());
}

QVChannelSeed::QVChannelSeed(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                             const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(getQVChannelSeed_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpRecords();
}

QVChannelSeed::QVChannelSeed(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl,
                             const QVChannelInfo* info)
    : QVChannel(factory, name, id, impl, info)
{
    setUpRecords();
}

QVChannelSeed::QVChannelSeed(const QVChannelSeed& other, QVChannelFolder* parent) : QVChannel(other, parent) {}

QVChannelSeed::~QVChannelSeed() = default;

QVChannelBase* QVChannelSeed::clone() const
{
    // Copying with a null parent leaves the caller to own the result and place it in a folder.
    return new QVChannelSeed(*this, nullptr);
}
