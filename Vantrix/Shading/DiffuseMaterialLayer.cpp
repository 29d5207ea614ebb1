#include <Vantrix/Shading/DiffuseMaterialLayer.h>

#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureEvaluator.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxLightProperties.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <cmath>

namespace {

constexpr std::int32_t kDiffuseLastOperator = 8;

} // namespace

DiffuseMaterialLayer::DiffuseMaterialLayer(std::intptr_t source) : VxMaterialLayer(source) {}
DiffuseMaterialLayer::~DiffuseMaterialLayer() = default;

void DiffuseMaterialLayer::setBlendMode(std::int32_t mode)
{
    if (mode == blendMode)
        return;
    blendMode = mode;
    if (mode >= 0 && mode <= kDiffuseLastOperator)
        colorOperator = static_cast<ColorOperator>(mode);
}

void DiffuseMaterialLayer::computeColor(const LayerContext&, SurfaceProperties&)
{
    throw KWUnsupportedOperationException("not implemented yet");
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
        const Var A = 1.0 - 0.5 * s2 / (s2 + 0.33);
        const Var B = 0.45 * s2 / (s2 + 0.09);
        const Var ca = Tintwork::min(NL, NV);
        const Var cb = Tintwork::max(NL, NV);
        const Var g = Tintwork::sqrt((1.0 - ca * ca) * (1.0 - cb * cb)) / (Var(u.soften) + cb);
        // The azimuths of the view and the light about the normal; one along
        // the normal has none (its projection is zero), and counts as 0.
        auto azimuth = [&N](const Var& v, const Var& nv) {
            const Var p = v - N * nv;
            return p * (1.0 / Tintwork::max(Tintwork::length(p), Var(1e-6)));
        };
        const Var cosPhi = Tintwork::dot(azimuth(V, NV), azimuth(L, NL));
        const Var term = (A + B * g * Tintwork::max(Var(0.0), cosPhi)) * (1.0 + 0.61 * r);
        f = f * term;
    }
    const Var D(surface.diffuseColor);
    return Tintwork::Vec4(Var(D.rgb) * Var(u.diffuseIntensity) * col * f * att, Var(0.0));
}

void DiffuseMaterialLayer::isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const
{
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material, layerID);
    double alpha = 0;
    if (!material->get(u.diffuseAlpha, &alpha))
        return;
    const bool alphaIsOne = std::fabs(alpha - 1.0) < 1e-7;
    const VxMaterialSamplerInfo* info = material->getSamplerInfo(u.textureMap.get());
    const bool textureOpaque =
        !(info && info->attributes.used) || (evaluator && evaluator->isTextureOpaque(u.textureMap.get()));
    if (blendMode == SimpleMultiplyDiffuseColor) {
        if (!(alphaIsOne && textureOpaque))
            opaque = false;
        return;
    }
    if (onlyWhereOpaque || !alphaIsOne)
        return;
    if (textureOpaque && !masked)
        opaque = true;
}

void DiffuseMaterialLayer::writeHash(KWHashWriteStream& out)
{
    VxMaterialLayer::writeHash(out);
    out.writeValue("P20DiffuseMaterialLayer");
    out.writeValue(blendMode);
    out.writeValue(orenNayar);
    out.writeValue(colorAdjust);
    out.writeValue(coversSpecular);
    out.writeValue(masked);
    out.writeValue(colorMix);
}
