/*
 * Adds a layer's glow to the surface's running emission sum, taking the colour from the emission
 * map if one is in use and from the uniform colour otherwise. No lights or normals enter into it.
 */
#include <Vantrix/Shading/EmissiveMaterialLayer.h>

#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWHashWriteStream.h>

EmissiveMaterialLayer::EmissiveMaterialLayer(std::intptr_t source) : VxMaterialLayer(source) { affectedByBump = false; }
EmissiveMaterialLayer::~EmissiveMaterialLayer() = default;

void EmissiveMaterialLayer::computeColor(const LayerContext& context, SurfaceProperties& surface)
{
    using Var = Tintwork::VarT<Tintwork::Node>;
    VxLayeredMaterial& material = *context.material;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, layerID);
    const SamplerAttributes a = attributesOf(material, u.emissionMap);
    // The plain colour gets alpha 1, so its opacity comes from "emissionAlpha" alone; a map brings
    // its own alpha.
    const Var e = a.used ? sampleTextureMap(u.emissionMap, material.jitterAxes, Var(u.emissionMapMatrix), a)
                         : Tintwork::Vec4(Var(Var(u.emissionColor).rgb), Var(1.0));
    const Var E(u.emissionIntensity);
    // Adding lets several glowing layers accumulate: colour 0.5 at intensity 2 contributes 1.0.
    // Intensity does not affect alpha.
    surface.emissionAccum = surface.emissionAccum + e * Tintwork::Vec4(E, E, E, Var(u.emissionAlpha));
}

void EmissiveMaterialLayer::writeHash(KWHashWriteStream& out)
{
    VxMaterialLayer::writeHash(out);
    out.writeValue("P21EmissiveMaterialLayer");
}
