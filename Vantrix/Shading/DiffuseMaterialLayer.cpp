/*
 * Builds the shading expressions for a diffuse layer, writing into the surface properties that the
 * layers share. setBlendMode installs an operator object, and computeColor later runs it through
 * computeDiffuseColor to merge the layer's colour into diffuseColor. The lights and the
 * environment are then applied to that merged colour, so the blend has to come before the
 * lighting. The mask comes earlier still, because operators read layerMask through inputs.
 * isOpaque and writeHash describe the same configuration without building any shading.
 */
#include <Vantrix/Shading/DiffuseMaterialLayer.h>

#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureEvaluator.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxMaterialBlend.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxLightProperties.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <cmath>

namespace {

// Has to equal the highest ColorOperator value. A mode above it is stored by setBlendMode but gets
// no operator of its own.
constexpr std::int32_t kDiffuseLastOperator = 8;

} // namespace

DiffuseMaterialLayer::DiffuseMaterialLayer(std::intptr_t source)
    : VxMaterialLayer(source), blendOperator(new VxMaterialLayerOperator())
{
}
DiffuseMaterialLayer::~DiffuseMaterialLayer() = default;

void DiffuseMaterialLayer::setBlendMode(std::int32_t mode)
{
    if (mode == blendMode)
        return;
    blendMode = mode;
    // An unknown mode leaves colorOperator and blendOperator alone: after mode 3, setting 12 makes
    // getBlendMode return 12 while the add operator keeps running.
    if (mode < 0 || mode > kDiffuseLastOperator)
        return;
    colorOperator = static_cast<ColorOperator>(mode);
    switch (colorOperator) {
    // With a null operator computeDiffuseColor throws, so a layer switched back to mode 0 cannot
    // be shaded, unlike a new one.
    case ColorOperator::None: blendOperator = KWPtr<VxMaterialLayerOperator>(); break;
    // The operators hold a plain pointer to this layer and read its switches at eval time, so they
    // must not be run after the layer is gone.
    case ColorOperator::ReplaceDiffuseColor: blendOperator = KWPtr<VxMaterialLayerOperator>(new ReplaceDiffuseColor(this)); break;
    case ColorOperator::OverDiffuseColor: blendOperator = KWPtr<VxMaterialLayerOperator>(new OverDiffuseColor(this)); break;
    case ColorOperator::AddDiffuseColor: blendOperator = KWPtr<VxMaterialLayerOperator>(new AddDiffuseColor(this)); break;
    case ColorOperator::OverUnderDiffuseColor:
        blendOperator = KWPtr<VxMaterialLayerOperator>(new OverUnderDiffuseColor(this));
        break;
    case ColorOperator::MultiplyDiffuseColor:
        blendOperator = KWPtr<VxMaterialLayerOperator>(new MultiplyDiffuseColor(this));
        break;
    case ColorOperator::SimpleMultiplyDiffuseColor:
        blendOperator = KWPtr<VxMaterialLayerOperator>(new SimpleMultiplyDiffuseColor(this));
        break;
    case ColorOperator::OverWhiteMultiplyDiffuseColor:
        blendOperator = KWPtr<VxMaterialLayerOperator>(new OverWhiteMultiplyDiffuseColor(this));
        break;
    case ColorOperator::OverBlackScreenDiffuseColor:
        blendOperator = KWPtr<VxMaterialLayerOperator>(new OverBlackScreenDiffuseColor(this));
        break;
    }
}

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

Var vec4Of(double v) { return Tintwork::Vec4(Var(v), Var(v), Var(v), Var(v)); }

} // namespace

// Reads layerMask as it stands, so computeColor has to fold in the mask map before an operator
// runs.
void DiffuseMaterialLayer::BlendOperator::inputs(const LayerContext& context, const SurfaceProperties& surface, Var& c,
                                                 Var& k, Var& m) const
{
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(context.material, layer->layerID);
    c = sampleLayerColor(*context.material, u, layer->colorAdjust, layer->colorMix);
    k = Var(u.diffuseAlpha);
    m = surface.layerMask;
}

void DiffuseMaterialLayer::ReplaceDiffuseColor::eval(const LayerContext& context, SurfaceProperties& surface)
{
    Var c, k, m;
    inputs(context, surface, c, k, m);
    surface.diffuseColor = c * k;
}

void DiffuseMaterialLayer::OverDiffuseColor::eval(const LayerContext& context, SurfaceProperties& surface)
{
    Var c, k, m;
    inputs(context, surface, c, k, m);
    const Var cm = c * m;
    // The colour is treated as premultiplied: k scales all four components, and the surface keeps
    // what k·cm.a leaves. With cm.a 0.5 and k 0.5, three quarters of the old colour remains.
    surface.diffuseColor = cm * k + (1.0 - k * Var(cm.a)) * surface.diffuseColor;
}

void DiffuseMaterialLayer::AddDiffuseColor::eval(const LayerContext& context, SurfaceProperties& surface)
{
    Var c, k, m;
    inputs(context, surface, c, k, m);
    const Var s = c * m * k;
    const Var D(surface.diffuseColor);
    // The colour sum is not clamped and may exceed 1. Alpha takes the maximum instead, so 0.4 and
    // 0.7 give 0.7, not 1.1.
    surface.diffuseColor = Tintwork::Vec4(Var(D.rgb) + Var(s.rgb), Tintwork::max(Var(D.a), Var(s.a)));
}

void DiffuseMaterialLayer::OverUnderDiffuseColor::eval(const LayerContext& context, SurfaceProperties& surface)
{
    Var c, k, m;
    inputs(context, surface, c, k, m);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(context.material, layer->layerID);
    const Var s = c * m * k;
    const Var D(surface.diffuseColor);
    // The layer fills just the part D leaves uncovered; where D.a is 1 this is D itself.
    const Var under = s * (1.0 - Var(D.a)) + D;
    const Var over = s + D * (1.0 - Var(s.a));
    surface.diffuseColor = Tintwork::mix(under, over, Var(u.over));
    // At "over" 0 the layer lies beneath and the specular term is untouched; with s.a 0.5 and both
    // factors 1 it is halved.
    surface.specularAccum = surface.specularAccum * (1.0 - Var(s.a) * Var(u.over) * Var(u.occlusion));
}

void DiffuseMaterialLayer::MultiplyDiffuseColor::eval(const LayerContext& context, SurfaceProperties& surface)
{
    Var c, k, m;
    inputs(context, surface, c, k, m);
    surface.diffuseColor = VxMaterialBlend::composite(surface.diffuseColor, c * m * k, VxMaterialBlend::Multiply());
}

void DiffuseMaterialLayer::SimpleMultiplyDiffuseColor::eval(const LayerContext& context, SurfaceProperties& surface)
{
    Var c, k, m;
    inputs(context, surface, c, k, m);
    const Var cm = c * m;
    const Var white = Tintwork::Vec3(Var(1.0), Var(1.0), Var(1.0));
    // k fades the colour factor alone: at k 0 the rgb factor is white, yet alpha is still
    // multiplied by cm.a.
    surface.diffuseColor = surface.diffuseColor * Tintwork::Vec4(Tintwork::mix(white, Var(cm.rgb), k), Var(cm.a));
}

void DiffuseMaterialLayer::OverWhiteMultiplyDiffuseColor::eval(const LayerContext& context, SurfaceProperties& surface)
{
    Var c, k, m;
    inputs(context, surface, c, k, m);
    const Var s = c * k;
    const Var rest = 1.0 - Var(s.a);
    // The factor's alpha is s.a + (1 - s.a) = 1, so the surface's alpha is unchanged. A colour of
    // 0.2 with alpha 0.5 gives the factor 0.7.
    surface.diffuseColor = surface.diffuseColor * (s + Tintwork::Vec4(rest, rest, rest, rest));
}

void DiffuseMaterialLayer::OverBlackScreenDiffuseColor::eval(const LayerContext& context, SurfaceProperties& surface)
{
    Var c, k, m;
    inputs(context, surface, c, k, m);
    const Var s = c * k * m;
    const Var D(surface.diffuseColor);
    const Var black = Tintwork::Vec4(Var(0.0), Var(0.0), Var(0.0), Var(1.0));
    // Laying s over opaque black keeps s.rgb and makes alpha 1; the scale by D.a then keeps the
    // layer from brightening where the surface is transparent.
    const Var t = (s + (1.0 - Var(s.a)) * black) * Var(D.a);
    // Screen brightens without passing 1 for inputs from 0 to 1: 0.5 with 0.5 gives 1 - 0.5 · 0.5
    // = 0.75. Alpha goes through the same formula.
    surface.diffuseColor = vec4Of(1.0) - (vec4Of(1.0) - D) * (vec4Of(1.0) - t);
}

Var& DiffuseMaterialLayer::computeDiffuseColor(const LayerContext& context, SurfaceProperties& surface)
{
    if (!blendOperator)
        throw_KWNullPointerException(false);
    blendOperator->eval(context, surface);
    surface.blendedDiffuseColor = surface.diffuseColor;
    return surface.blendedDiffuseColor;
}

void DiffuseMaterialLayer::computeColor(const LayerContext& context, SurfaceProperties& surface)
{
    VxLayeredMaterial& material = *context.material;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, layerID);
    if (masked) {
        const Var mask =
            sampleTextureMap(u.maskMap, material.jitterAxes, Var(u.textureMapMatrix), attributesOf(material, u.maskMap));
        // The dot product weighs the map's channels into one number; multiplying keeps the mask
        // already on the surface in effect.
        surface.layerMask = surface.layerMask * Tintwork::dot(mask, Var(u.maskAmount));
    }
    computeDiffuseColor(context, surface);
    surface.envIntensity = separateEnvResponse ? Var(u.envIntensity) : Var(u.diffuseIntensity);

    const Var D(surface.diffuseColor);
    Var ambient = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0));
    Var diffuse = Tintwork::Vec4(Var(0.0), Var(0.0), Var(0.0), Var(0.0));
    for (const VxLight& light : context.lights) {
        if (!light.enabled)
            continue;
        VxLightInfo& info = VxLightInfo::get(light);
        if (light.type == VxLight::kAmbient) {
            // Ambient light has no direction, so it bypasses getDiffuse and is kept in its own
            // sum.
            ambient = ambient + Var(Var(info.ambient).rgb) * Var(D.rgb) * Var(u.diffuseIntensity);
            continue;
        }
        if (light.type == VxLight::kUnset)
            continue;
        VxLightProperties properties(light, info, surface, context.shadows);
        diffuse = diffuse + getDiffuse(u, properties, surface);
    }
    diffuse = diffuse + Tintwork::Vec4(Var(D.rgb) * material.sampleDiffEnvironment(surface), Var(0.0));
    // Both sums are assigned, not added to what is there: D already contains the colour beneath,
    // so keeping the earlier lighting would count it twice.
    surface.ambientAccum = ambient;
    // The light terms carry alpha 0, so the opacity is taken from the blended colour here.
    surface.diffuseAccum = Tintwork::Vec4(Var(diffuse.rgb), Var(D.a));
    if (coversSpecular) {
        const Var c = sampleLayerColor(material, u, colorAdjust, colorMix);
        surface.specularAccum = surface.specularAccum * (1.0 - surface.layerMask * Var(c.a));
    }
}

Tintwork::VarT<Tintwork::Node> DiffuseMaterialLayer::getDiffuse(const VxMaterialLayerUniform& u, VxLightProperties& light,
                                                                const SurfaceProperties& surface) const
{
    using Var = Tintwork::VarT<Tintwork::Node>;
    const Var att = light.getAttenuation();
    const Var col = light.getLightColor();
    const Var N = surface.normal;
    const Var L = light.lightDirection;
    const Var NL = Tintwork::dot(N, L);
    Var f = Tintwork::max(Var(0.0), NL);
    if (orenNayar) {
        const Var r(u.roughness);
        const Var s2 = r * r;
        const Var V = surface.eyeVector;
        const Var NV = Tintwork::dot(N, V);
        // At roughness 0, A is 1 and B is 0, which leaves plain Lambert. At roughness 1 they are
        // about 0.62 and 0.41.
        const Var A = 1.0 - 0.5 * s2 / (s2 + 0.33);
        const Var B = 0.45 * s2 / (s2 + 0.09);
        const Var ca = Tintwork::min(NL, NV);
        const Var cb = Tintwork::max(NL, NV);
        // The root is the product of the two angles' sines. Dividing by the larger cosine turns
        // one sine into a tangent; a positive "soften" keeps the divisor above zero at grazing
        // angles.
        const Var g = Tintwork::sqrt((1.0 - ca * ca) * (1.0 - cb * cb)) / (Var(u.soften) + cb);
        // The azimuths of the view and the light about the normal; one along
        // the normal has none (its projection is zero), and counts as 0.
        auto azimuth = [&N](const Var& v, const Var& nv) {
            const Var p = v - N * nv;
            return p * (1.0 / Tintwork::max(Tintwork::length(p), Var(1e-6)));
        };
        const Var cosPhi = Tintwork::dot(azimuth(V, NV), azimuth(L, NL));
        // The last factor offsets the darkening by A: at roughness 1, viewed and lit head-on,
        // 0.624 · 1.61 is about 1.
        const Var term = (A + B * g * Tintwork::max(Var(0.0), cosPhi)) * (1.0 + 0.61 * r);
        f = f * term;
    }
    const Var D(surface.diffuseColor);
    return Tintwork::Vec4(Var(D.rgb) * Var(u.diffuseIntensity) * col * f * att, Var(0.0));
}

void DiffuseMaterialLayer::isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const
{
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material, layerID);
    // The value in force: a builder may set "diffuseAlpha" again after the
    // layer's own set-up (a faded gradient diffuse does).
    const Tintwork::Value* inForce = material->getInForce(u.diffuseAlpha);
    if (!inForce)
        return;
    double alpha[16] = {};
    inForce->get(Tintwork::TypeFloat, alpha);
    const bool alphaIsOne = std::fabs(alpha[0] - 1.0) < 1e-7;
    const VxMaterialSamplerInfo* info = material->getSamplerInfo(u.textureMap.get());
    // A layer with no texture in use counts as opaque here, but a used texture without an
    // evaluator to vouch for it does not.
    const bool textureOpaque =
        !(info && info->attributes.used) || (evaluator && evaluator->isTextureOpaque(u.textureMap.get()));
    // This mode multiplies the alpha beneath, so it can lose opacity but not create it.
    if (blendMode == static_cast<std::int32_t>(ColorOperator::SimpleMultiplyDiffuseColor)) {
        if (!(alphaIsOne && textureOpaque))
            opaque = false;
        return;
    }
    // A translucent layer leaves the flag alone, since what lies beneath may already be opaque.
    if (onlyWhereOpaque || !alphaIsOne)
        return;
    if (textureOpaque && !masked)
        opaque = true;
}

void DiffuseMaterialLayer::writeHash(KWHashWriteStream& out)
{
    VxMaterialLayer::writeHash(out);
    out.writeValue("P20DiffuseMaterialLayer");
    // The mode and switches decide which expressions are built, so a new switch that changes them
    // belongs in the hash too.
    out.writeValue(blendMode);
    out.writeValue(orenNayar);
    out.writeValue(colorAdjust);
    out.writeValue(coversSpecular);
    out.writeValue(masked);
    out.writeValue(colorMix);
}
