#include <Vantrix/Shading/FresnelLayer.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <kernwell/KWException.h>

#include <cmath>

namespace {

bool fresnelIsOne(const Tintwork::Value* value)
{
    return value && value->exists() && std::fabs(value->elementAsDouble(0) - 1.0) < 0.0000001;
}

} // namespace

FresnelLayer::FresnelLayer(std::intptr_t source) : VxMaterialLayer(source) {}
FresnelLayer::~FresnelLayer() = default;

void FresnelLayer::isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator*) const
{
    const VxMaterialLayerUniform& u = VxMaterialLayerUniform::forID(layerID);
    if (fresnelIsOne(material->get(u.faceForeground)) && fresnelIsOne(material->get(u.edgeForeground)))
        opaque = true;
}

void FresnelLayer::computeColor(const LayerContext&, SurfaceProperties&)
{
    throw KWUnsupportedOperationException("not implemented yet");
}
