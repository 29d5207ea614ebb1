#include <Talvex/Channels/QVChannelEnumDimension.h>

#include <Talvex/Application/Factories/QVChannelEnumDimension_Factory.h>

QVChannelFactory* getQVChannelEnumDimension_FactoryBase()
{
    return QVChannelEnumDimension_Factory::getInstance();
}

QVChannelEnumDimension::QVChannelEnumDimension(const KWString& items, const KWString& name, QVChannelFolder* parent,
                                               std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl)
    : QVChannelEnum(items, QVChannelEnumDimension_Factory::getInstance(), name, parent, id, flags, impl)
{
    setFactory(QVChannelEnumDimension_Factory::getInstance());
}

QVChannelEnumDimension::QVChannelEnumDimension(int defaultItem, const KWString& items, const KWString& name,
                                               QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                               const QVChannelImpl* impl)
    : QVChannelEnum(defaultItem, items, name, parent, id, flags, impl)
{
    setFactory(QVChannelEnumDimension_Factory::getInstance());
}

QVChannelEnumDimension::QVChannelEnumDimension(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelEnumDimension::QVChannelEnumDimension(const QVChannelEnumDimension& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelEnumDimension::~QVChannelEnumDimension() = default;
