#include <Talvex/Channels/QVChannelEnumDimension.h>

QVChannelEnumDimension::QVChannelEnumDimension(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelEnumDimension::QVChannelEnumDimension(const QVChannelEnumDimension& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelEnumDimension::~QVChannelEnumDimension() = default;
