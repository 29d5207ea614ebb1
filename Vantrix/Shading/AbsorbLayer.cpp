/*
 * Builds shader expressions that filter the light gathered so far through the layer colour.
 * computeColor forms that colour from texture and uniform, turns the two intensities into
 * exponents, multiplies the accumulated results by the powers and finally lifts the diffuse alpha.
 * It reads and rewrites the shared surface properties, so its effect depends on what was
 * accumulated before it runs.
 */
#include <Vantrix/Shading/AbsorbLayer.h>

#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWHashWriteStream.h>

#include <cmath>
#include <string>

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

/// c to the power e per channel; 1 where e is 0 whatever c (the GPU's
/// pow(0, 0) may give 0).
Var absorption(const Var& c, const Var& e)
{
    const Var one = Tintwork::Vec3(Var(1.0), Var(1.0), Var(1.0));
    return Tintwork::cond(e == Var(0.0), one, Tintwork::pow(c, Tintwork::Vec3(e, e, e)));
}

} // namespace

AbsorbLayer::AbsorbLayer(std::intptr_t source) : VxMaterialLayer(source) { affectedByBump = false; }
AbsorbLayer::~AbsorbLayer() = default;

void AbsorbLayer::isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator*) const
{
    // The flag is only ever raised, so an answer from another layer survives. At alpha 1
    // computeColor mixes the diffuse alpha fully to 1.
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material, layerID);
    double alpha = 0;
    if (material->get(u.diffuseAlpha, &alpha) && std::fabs(alpha - 1.0) < 1e-7)
        opaque = true;
}

void AbsorbLayer::computeColor(const LayerContext& context, SurfaceProperties& sp)
{
    VxLayeredMaterial& material = *context.material;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, layerID);
    Var c = sampleLayerColor(material, u, useExtraTexture, false);
    // The uniform colour fills in where the texture is transparent: at texture alpha 0.25 it
    // contributes three quarters.
    if (material.isSamplerUsed(u.textureMap))
        c = c + (1.0 - Var(c.a)) * Var(u.color);
    if (remapLevels)
        c = Tintwork::clamp(Tintwork::mix(Var(u.specularIntensityBlackLevel), Var(u.specularIntensityWhiteLevel), c),
                            Var(0.0), Var(1.0));
    const Var d(u.diffuseIntensity);
    const Var s(u.specularIntensity);
    // An intensity of 0.5 gives exponent 1, the plain layer colour; 1 gives 1 / 0.001 = 1000, and
    // the cap at 0.999 prevents a division by zero there.
    const Var ed = d / (1.0 - Tintwork::min(d, Var(0.999)));
    const Var es = s / (1.0 - Tintwork::min(s, Var(0.999)));
    const std::string id = std::to_string(layerID);
    const Var rgb(c.rgb);
    const Var a3d = absorption(rgb, ed).setName(VxString("absorption3d_" + id));
    const Var a4d = Tintwork::Vec4(a3d, Var(1.0)).setName(VxString("absorption4d_" + id));
    const Var a3s = absorption(rgb, es).setName(VxString("absorption3s_" + id));
    sp.ambientAccum = sp.ambientAccum * a3d;
    sp.diffuseColor = sp.diffuseColor * a4d;
    sp.diffuseAccum = sp.diffuseAccum * a4d;
    sp.specularAccum = sp.specularAccum * a3s;
    const Var alpha(u.diffuseAlpha);
    // An alpha of 0.4 with a diffuseAlpha of 0.5 becomes 0.7. The absorption colour has alpha 1,
    // so the products above left this channel alone.
    sp.diffuseAccum = Tintwork::Vec4(Var(sp.diffuseAccum.rgb), Tintwork::mix(Var(sp.diffuseAccum.a), Var(1.0), alpha));
    sp.diffuseColor = Tintwork::Vec4(Var(sp.diffuseColor.rgb), Tintwork::mix(Var(sp.diffuseColor.a), Var(1.0), alpha));
}

void AbsorbLayer::writeHash(KWHashWriteStream& out)
{
    VxMaterialLayer::writeHash(out);
    out.writeValue(kindName().c_str());
    out.writeValue(useExtraTexture);
    out.writeValue(remapLevels);
}
