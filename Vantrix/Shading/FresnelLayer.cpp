#include <Vantrix/Shading/FresnelLayer.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <cmath>

namespace {

bool fresnelIsOne(const Tintwork::Value* value)
{
    return value && value->exists() && std::fabs(value->elementAsDouble(0) - 1.0) < 0.0000001;
}

} // namespace

FresnelLayer::FresnelLayer(std::int32_t source) : VxMaterialLayer(source) {}
FresnelLayer::~FresnelLayer() = default;

bool FresnelLayer::isOpaque(const VxLayeredMaterial& material) const
{
    const VxMaterialLayerUniform& u = VxMaterialLayerUniform::forID(id);
    return fresnelIsOne(material.get(u.faceForeground)) && fresnelIsOne(material.get(u.edgeForeground));
}
