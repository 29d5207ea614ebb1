#include <Talvex/Channels/QVChannelEnumLayer.h>

#include <Talvex/Application/Factories/QVChannelEnumLayer_Factory.h>

QVChannelFactory* getQVChannelEnumLayer_FactoryBase()
{
    return QVChannelEnumLayer_Factory::getInstance();
}

QVChannelEnumLayer::QVChannelEnumLayer(const KWString& items, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl,
                                       const QVChannelInfo* info)
    : QVChannelEnum(items, QVChannelEnumLayer_Factory::getInstance(), name, parent, id, flags, impl, info)
{
    setFactory(QVChannelEnumLayer_Factory::getInstance());
}

QVChannelEnumLayer::QVChannelEnumLayer(int defaultItem, const KWString& items, const KWString& name,
                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                       const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelEnum(defaultItem, items, name, parent, id, flags, impl, info)
{
    setFactory(QVChannelEnumLayer_Factory::getInstance());
}

QVChannelEnumLayer::QVChannelEnumLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelEnumLayer::QVChannelEnumLayer(const QVChannelEnumLayer& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelEnumLayer::~QVChannelEnumLayer() = default;
