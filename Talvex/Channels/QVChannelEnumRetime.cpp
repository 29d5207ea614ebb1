#include <Talvex/Channels/QVChannelEnumRetime.h>

QVChannelEnumRetime::QVChannelEnumRetime(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelEnumRetime::QVChannelEnumRetime(const QVChannelEnumRetime& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelEnumRetime::~QVChannelEnumRetime() = default;
