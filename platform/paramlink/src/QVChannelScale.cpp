/*
 * Defines a 2D scale channel, which is a QVChannel2D whose components use scale records unless the
 * caller supplies others. The constructors funnel into one that fills in missing records before
 * calling the base. The 3D scale channel borrows the same two records.
 */
#include <paramlink/QVChannelScale.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelScale::kFactoryID = QVFactoryIDs::kChannelScale;
const KWUUID QVChannelScale::kFactoryParentID = QVFactoryIDs::kChannel2D;

QVChannelFactory* getQVChannelScale_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelScale>::getInstance();
}

// Shared records: made once by whichever thread asks first, never freed.
const QVChannelImpl* QVChannelScale::getSharedComponentImpl()
{
    // The curve is built with 1, the neutral factor for a scale.
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(1), 1, 1, true);
    return impl;
}

const QVChannelInfo* QVChannelScale::getSharedComponentInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 4, 0.01, 0.0001, 100, "%");
    return info;
}

QVChannelScale::QVChannelScale(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                               std::uint32_t components, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelScale(getQVChannelScale_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

// The substitution happens in the base initialiser because QVChannel2D takes the records as
// constructor arguments. Impl and info are tested separately, so a caller may replace one and keep
// the shared other.
QVChannelScale::QVChannelScale(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                               const QVChannelInfo* info)
    : QVChannel2D(factory, name, parent, id, flags, components, impl ? impl : getSharedComponentImpl(),
                  info ? info : getSharedComponentInfo())
{
}

// Builds a channel with no parent and no flags, for use with a factory chosen by the caller.
QVChannelScale::QVChannelScale(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelScale(factory, name, nullptr, id, 0)
{
}

QVChannelScale::QVChannelScale(const QVChannelScale& other, QVChannelFolder* parent) : QVChannel2D(other, parent) {}

QVChannelScale::~QVChannelScale() = default;

QVChannelBase* QVChannelScale::clone() const
{
    // The new channel starts outside any folder, and the caller owns it.
    return new QVChannelScale(*this, nullptr);
}
