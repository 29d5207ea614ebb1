#include <Talvex/Channels/QVChannelBlendMode.h>

#include <Talvex/Application/Factories/QVChannelBlendMode_Factory.h>

QVChannelFactory* getQVChannelBlendMode_FactoryBase()
{
    return QVChannelBlendMode_Factory::getInstance();
}

QVChannelBlendMode::QVChannelBlendMode(const KWString& items, QVFactory* factory, const KWString& name,
                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelEnum(items, factory, name, parent, id, flags)
{
}

QVChannelBlendMode::QVChannelBlendMode(const KWString& items, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint64_t flags)
    : QVChannelEnum(items, QVChannelBlendMode_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelBlendMode::QVChannelBlendMode(int defaultItem, const KWString& items, const KWString& name,
                                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelEnum(defaultItem, items, name, parent, id, flags)
{
    setFactory(QVChannelBlendMode_Factory::getInstance());
}

QVChannelBlendMode::QVChannelBlendMode(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelBlendMode::QVChannelBlendMode(const QVChannelBlendMode& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelBlendMode::~QVChannelBlendMode() = default;

QVChannelBase* QVChannelBlendMode::clone() const
{
    return new QVChannelBlendMode(*this, nullptr);
}
