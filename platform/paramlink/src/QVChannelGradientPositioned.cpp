#include <paramlink/QVChannelGradientPositioned.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelGradientPositioned::kFactoryID = QVFactoryIDs::kChannelGradientPositioned;
const KWUUID QVChannelGradientPositioned::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelGradientPositioned_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelGradientPositioned>::getInstance();
}

QVChannelGradientPositioned::QVChannelGradientPositioned(const KWString& name, QVChannelFolder* parent,
                                                         std::uint32_t id, std::uint64_t flags)
    : QVCompoundChannel(getQVChannelGradientPositioned_FactoryBase(), name, parent, id, flags)
{
}

QVChannelGradientPositioned::QVChannelGradientPositioned(QVFactory* factory, const KWString& name,
                                                         QVChannelFolder* parent, std::uint32_t id,
                                                         std::uint64_t flags)
    : QVCompoundChannel(factory, name, parent, id, flags)
{
}

QVChannelGradientPositioned::QVChannelGradientPositioned(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id)
{
}

QVChannelGradientPositioned::QVChannelGradientPositioned(const QVChannelGradientPositioned& other,
                                                         QVChannelFolder* parent)
    : QVCompoundChannel(other, parent)
{
}

QVChannelGradientPositioned::~QVChannelGradientPositioned() = default;

bool QVChannelGradientPositioned::copy(const QVChannelBase* other, bool copyID)
{
    return QVCompoundChannel::copy(other, copyID);
}

QVChannelBase* QVChannelGradientPositioned::clone() const
{
    return new QVChannelGradientPositioned(*this, nullptr);
}

bool QVChannelGradientPositioned::parseEnd(KWSerializerReadStream& stream)
{
    return QVCompoundChannel::parseEnd(stream);
}
