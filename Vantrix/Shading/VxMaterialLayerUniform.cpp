#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <Vantrix/Shading/VxMaterialLayer.h>

#include <kernwell/KWException.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

Tintwork::Uniform mluMake(const char* name, std::int32_t id, Tintwork::Shape shape)
{
    const std::string full = std::string(name) + "_" + std::to_string(id);
    return Tintwork::Uniform(VxString(full.c_str()), Tintwork::TypeFloat, shape, Tintwork::ParameterDomain::material);
}

} // namespace

VxMaterialLayerUniform::VxMaterialLayerUniform(std::int32_t layerID)
    : id(layerID), color(mluMake("color", layerID, Tintwork::ShapeVec4)),
      diffuseIntensity(mluMake("diffuseIntensity", layerID, Tintwork::ShapeScalar)),
      diffuseAlpha(mluMake("diffuseAlpha", layerID, Tintwork::ShapeScalar)),
      specularIntensity(mluMake("specularIntensity", layerID, Tintwork::ShapeScalar)),
      shininess(mluMake("shininess", layerID, Tintwork::ShapeScalar)),
      fresnelExponent(mluMake("fresnelExponent", layerID, Tintwork::ShapeScalar)),
      faceForeground(mluMake("faceForeground", layerID, Tintwork::ShapeScalar)),
      edgeForeground(mluMake("edgeForeground", layerID, Tintwork::ShapeScalar))
{
}

const VxMaterialLayerUniform& VxMaterialLayerUniform::forID(std::int32_t layerID)
{
    // Records live as long as the process (never torn down: their uniforms
    // would go back to the shading library's pool after it is gone); their
    // addresses never change.
    static auto* mutex = new std::mutex();
    static auto* records = new std::map<std::int32_t, std::unique_ptr<VxMaterialLayerUniform>>();
    std::lock_guard<std::mutex> lock(*mutex);
    std::unique_ptr<VxMaterialLayerUniform>& record = (*records)[layerID];
    if (!record)
        record = std::make_unique<VxMaterialLayerUniform>(layerID);
    return *record;
}

const VxMaterialLayerUniform& VxMaterialLayerUniform::get(VxLayeredMaterial*, const KWPtr<VxMaterialLayer>& layer)
{
    if (!layer)
        throw_KWNullPointerException(false);
    return forID(layer->getID());
}
