#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

#include <kernwell/KWColorSpaceCache.h>

QVMaterialSubstanceLayer::QVMaterialSubstanceLayer(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVMaterialLayerBase(factory, name, id)
{
}

QVMaterialSubstanceLayer::QVMaterialSubstanceLayer(const QVMaterialSubstanceLayer& other, QVChannelFolder* parent)
    : QVMaterialLayerBase(other, parent)
{
}

QVMaterialSubstanceLayer::~QVMaterialSubstanceLayer() = default;

QVChannelBase* QVMaterialSubstanceLayer::clone() const
{
    return new QVMaterialSubstanceLayer(*this, nullptr);
}

void QVMaterialSubstanceLayer::makeShadingChannels() {}

std::int32_t QVMaterialSubstanceLayer::getSubstanceType() const
{
    return kPlastic;
}

void QVMaterialSubstanceLayer::setSubstanceType(std::int32_t) {}

std::uint32_t QVMaterialSubstanceLayer::getGenericColorType() const
{
    return 0;
}

std::uint32_t QVMaterialSubstanceLayer::getPlasticColorType() const
{
    return 0;
}

void QVMaterialSubstanceLayer::setPlasticColorType(std::uint32_t) {}

void QVMaterialSubstanceLayer::setGenericColorType(std::uint32_t) {}

QVChannelBase* QVMaterialSubstanceLayer::colorChannel() const
{
    return nullptr;
}

QVChannelBase* QVMaterialSubstanceLayer::alphaChannel() const
{
    return nullptr;
}

QVChannelBase* QVMaterialSubstanceLayer::brightnessChannel() const
{
    return nullptr;
}

KWColor QVMaterialSubstanceLayer::getColor(const CMTime&) const
{
    return KWColor(0.8f, 0.8f, 0.8f, 1.0f, KWColorSpaceCache::sRGB());
}

double QVMaterialSubstanceLayer::getSpecularShininess() const
{
    return getSubstanceType() == kConcrete ? 0.5 : 0.75;
}

double QVMaterialSubstanceLayer::getSpecularIntensity() const
{
    return 1.0;
}

void QVMaterialSubstanceLayer::appendLayersToLayeredMaterial(LayeredMaterialInfo&) const {}

bool QVMaterialSubstanceLayer::blocksMaterialsBelow() const
{
    const std::int32_t type = getSubstanceType();
    return type != kMetal && type != kFlat && type != kGeneric;
}
