#include <Talvex/Channels/QVChannelEnumRetime.h>

#include <Talvex/Application/Factories/QVChannelEnumRetime_Factory.h>

QVChannelEnumRetime::QVChannelEnumRetime(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelEnumRetime::QVChannelEnumRetime(const KWString& items, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags)
    : QVChannelEnum(items, QVChannelEnumRetime_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelEnumRetime::QVChannelEnumRetime(const QVChannelEnumRetime& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelEnumRetime::~QVChannelEnumRetime() = default;

QVChannelBase* QVChannelEnumRetime::clone() const
{
    return new QVChannelEnumRetime(*this, nullptr);
}
