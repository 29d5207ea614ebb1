#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>

QVChannelMaterialLayerMap::QVChannelMaterialLayerMap(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelImageWithOptions(factory, name, id)
{
}

QVChannelMaterialLayerMap::QVChannelMaterialLayerMap(const QVChannelMaterialLayerMap& other, QVChannelFolder* parent)
    : QVChannelImageWithOptions(other, parent)
{
}

QVChannelMaterialLayerMap::~QVChannelMaterialLayerMap() = default;

QVChannelBase* QVChannelMaterialLayerMap::clone() const
{
    return new QVChannelMaterialLayerMap(*this, nullptr);
}
