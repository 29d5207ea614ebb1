#include <Talvex/Channels/QVChannelEnumLayer.h>

QVChannelEnumLayer::QVChannelEnumLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelEnumLayer::QVChannelEnumLayer(const QVChannelEnumLayer& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelEnumLayer::~QVChannelEnumLayer() = default;
