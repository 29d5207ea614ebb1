/*
 * Builds the shader expressions of a flat colour layer and tells whether the layer covers what
 * lies below. computeColor hands the surface to the blend operator, which samples the flat colour,
 * writes the blended result to diffuseColor and records the highlight on its owner before and
 * after its change. In edge mode computeColor then mixes that result with the incoming one along
 * the silhouette. The two recorded highlights are state shared between operator and layer, so the
 * operator has to run before the mix.
 */
#include <Vantrix/Shading/FlatMaterialLayer.h>

#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureEvaluator.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialBlend.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <cmath>

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

Var flatColor(const LayerContext& context, const FlatMaterialLayer& layer)
{
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(context.material, layer.layerID);
    return FlatMaterialLayer::sampleLayerColor(*context.material, u);
}

} // namespace

// The default operator keeps a plain pointer back to this layer, so it is of use only while the
// layer lives.
FlatMaterialLayer::FlatMaterialLayer(std::intptr_t source)
    : VxMaterialLayer(source), blendOperator(new Replace(this))
{
    affectedByBump = false;
}
FlatMaterialLayer::~FlatMaterialLayer() = default;

Var FlatMaterialLayer::sampleLayerColor(const VxLayeredMaterial& material, const VxMaterialLayerUniform& u)
{
    const SamplerAttributes a = attributesOf(material, u.textureMap);
    // This choice is made while the expression is built, not per pixel: with a texture in use the
    // uniform colour is not read at all.
    const Var c = a.used ? sampleTextureMap(u.textureMap, material.jitterAxes, Var(u.textureMapMatrix), a) : Var(u.color);
    const Var I(u.diffuseIntensity);
    // Intensity scales rgb alone, while diffuseAlpha scales all four channels. Colour (1, 0.5, 0,
    // 1) with intensity 0.5 and alpha 0.5 gives (0.25, 0.125, 0, 0.5).
    return c * Tintwork::Vec4(I, I, I, Var(1.0)) * Var(u.diffuseAlpha);
}

void FlatMaterialLayer::Replace::eval(const LayerContext& context, SurfaceProperties& surface)
{
    surface.diffuseColor = flatColor(context, *owner);
    owner->specularBefore = surface.specularAccum;
    surface.specularAccum = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0));
    owner->specularAfter = surface.specularAccum;
}

void FlatMaterialLayer::Over::eval(const LayerContext& context, SurfaceProperties& surface)
{
    const Var c = flatColor(context, *owner);
    const Var rest = 1.0 - Var(c.a);
    // The flat colour is added unscaled because diffuseAlpha is already in its rgb. With c.a at
    // 0.25, three quarters of the lit colour stay.
    surface.diffuseColor = c + rest * surface.diffuseAccum;
    owner->specularBefore = surface.specularAccum;
    surface.specularAccum = surface.specularAccum * rest;
    owner->specularAfter = surface.specularAccum;
}

void FlatMaterialLayer::Multiply::eval(const LayerContext& context, SurfaceProperties& surface)
{
    const Var c = flatColor(context, *owner);
    surface.diffuseColor = VxMaterialBlend::composite(surface.diffuseAccum, c, VxMaterialBlend::Multiply());
    owner->specularBefore = surface.specularAccum;
    surface.specularAccum = Var(c.rgb) * Var(c.a) + surface.specularAccum * (1.0 - Var(c.a));
    owner->specularAfter = surface.specularAccum;
}

void FlatMaterialLayer::Add::eval(const LayerContext& context, SurfaceProperties& surface)
{
    const Var c = flatColor(context, *owner);
    const Var r = VxMaterialBlend::composite(surface.diffuseAccum, c, VxMaterialBlend::Add());
    // Caps alpha alone; rgb stays as the composite returned it.
    surface.diffuseColor = Tintwork::Vec4(Var(r.rgb), Tintwork::min(Var(1.0), Var(r.a)));
    // Equal values before and after make the edge mix return the same highlight, whatever its
    // weight.
    owner->specularBefore = surface.specularAccum;
    owner->specularAfter = surface.specularAccum;
}

void FlatMaterialLayer::computeColor(const LayerContext& context, SurfaceProperties& surface)
{
    if (!blendOperator)
        throw_KWNullPointerException(false);
    // Keeps the lit colour from below for the edge mix.
    const Var lit = surface.diffuseAccum;
    blendOperator->eval(context, surface);
    if (!edgeMode) {
        surface.blendedDiffuseColor = surface.diffuseColor;
        surface.diffuseAccum = surface.diffuseColor;
        return;
    }
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(context.material, layerID);
    const Var F = surface.diffuseColor;
    const Var x = Tintwork::max(Var(0.0), Tintwork::dot(surface.eyeVector, surface.normal));
    // The change of the cosine between neighbouring pixels sets the width of the transition, so
    // the edge stays about equally soft at any distance.
    const Var w = Tintwork::max(Tintwork::abs(Tintwork::dFdx(x)), Tintwork::abs(Tintwork::dFdy(x))) * 1.0;
    const Var t(u.shininess);
    // With t = 0.3 and w = 0.02, f is 0 up to 0.28, 0.5 at 0.3 and 1 from 0.32, so it grows
    // towards the viewer.
    const Var f = Tintwork::smoothstep(t - w, t + w, x);
    Var D;
    Var S;
    if (!invertEdge) {
        D = lit * f + F * (1.0 - f);
        // An operator used in edge mode must have written both highlight fields during this call,
        // or the mix reads values left from before.
        S = specularBefore * f + specularAfter * (1.0 - f);
    } else {
        D = F * f + lit * (1.0 - f);
        S = specularAfter * f + specularBefore * (1.0 - f);
    }
    surface.diffuseColor = D;
    surface.blendedDiffuseColor = D;
    surface.diffuseAccum = D;
    surface.specularAccum = S;
}

void FlatMaterialLayer::isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const
{
    // Either switch can leave the layers below visible, so the flag is left as it was.
    if (edgeMode || onlyWhereOpaque)
        return;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material, layerID);
    double alpha = 0;
    if (!material->get(u.diffuseAlpha, &alpha) || std::fabs(alpha - 1.0) >= 1e-7)
        return;
    // A texture in use counts as opaque only on the evaluator's word; with no evaluator the answer
    // stays no.
    if (material->isSamplerUsed(u.textureMap) && !(evaluator && evaluator->isTextureOpaque(u.textureMap.get())))
        return;
    opaque = true;
}

void FlatMaterialLayer::writeHash(KWHashWriteStream& out)
{
    VxMaterialLayer::writeHash(out);
    out.writeValue("P17FlatMaterialLayer");
    if (blendOperator)
        blendOperator->writeHash(out);
    // Both switches pick branches in computeColor and so change the expression that is built,
    // unlike uniform values such as shininess.
    out.writeValue(edgeMode);
    out.writeValue(invertEdge);
}
