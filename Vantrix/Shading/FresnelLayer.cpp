/*
 * Shades a second, coat-like surface and blends it over the ambient, diffuse and specular
 * accumulations. computeColor sums the lights into three separate terms, adds the environment to
 * diffuse and specular, and derives one blend amount from the viewing angle that all three share.
 * The optional glossiness operator acts before the lights, the reflectivity operator after them.
 */
#include <Vantrix/Shading/FresnelLayer.h>

#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/Shading/LayerContext.h>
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

using Var = Tintwork::VarT<Tintwork::Node>;

bool fresnelIsOne(const Tintwork::Value* value)
{
    // Looks at the first element alone; an absent or empty value counts as not one.
    return value && value->exists() && std::fabs(value->elementAsDouble(0) - 1.0) < 0.0000001;
}

} // namespace

FresnelLayer::FresnelLayer(std::intptr_t source) : SpecularMaterialLayerBase(source) {}
FresnelLayer::~FresnelLayer() = default;

void FresnelLayer::isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator*) const
{
    const VxMaterialLayerUniform& u = VxMaterialLayerUniform::forID(layerID);
    if (fresnelIsOne(material->get(u.faceForeground)) && fresnelIsOne(material->get(u.edgeForeground)))
        opaque = true;
}

void FresnelLayer::computeColor(const LayerContext& context, SurfaceProperties& sp)
{
    VxLayeredMaterial& material = *context.material;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, layerID);
    Var X(u.shininess);
    // The operator may rewrite the shininess here, before the roughness and the environment lookup
    // take it up.
    if (glossinessOperator)
        glossinessOperator->eval(context, X);
    const Var r = 1.0 - X;
    const Var zero = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0));
    Var ambient = zero;
    Var diffuse = zero;
    Var specular = zero;
    const Var N = sp.normal;
    for (const VxLight& light : context.lights) {
        if (!light.enabled)
            continue;
        VxLightInfo& info = VxLightInfo::get(light);
        // Ambient lights have no direction, so they feed the ambient sum alone and skip the
        // shading below.
        if (light.type == VxLight::kAmbient) {
            ambient = ambient + Var(Var(info.ambient).rgb);
            continue;
        }
        if (light.type == VxLight::kUnset)
            continue;
        VxLightProperties lp(light, info, sp, context.shadows);
        const Var lc = lp.getAttenuation() * lp.getLightColor();
        diffuse = diffuse + Tintwork::max(Var(0.0), Tintwork::dot(N, lp.lightDirection)) * lc;
        // Shininess 0.4 gives roughness 0.3. Shininess 1 would give 0, by which isoWardShader
        // would divide, hence the lower bound.
        const Var a = Tintwork::min(Tintwork::max(Var(0.01), r * 0.5), Var(0.99));
        specular = specular + Tintwork::max(Var(0.0), isoWardShader(lp, a)) * lc;
    }
    {
        // Works on a copy, so that the white colours and full intensity set for the lookup do not
        // reach the real surface.
        SurfaceProperties coat = sp;
        coat.envIntensity = Var(1.0);
        coat.envShininess = X;
        coat.specularColor = Var(1.0);
        coat.diffuseColor = Tintwork::Vec4(Var(1.0), Var(1.0), Var(1.0), Var(1.0));
        diffuse = diffuse + material.sampleDiffEnvironment(coat);
        specular = specular + material.sampleSpecEnvironment(coat, false);
    }
    // The absolute value makes both sides of a surface behave alike: 1 seen head on, 0 at a
    // grazing angle.
    const Var facing = Tintwork::clamp(Tintwork::abs(Tintwork::dot(N, Tintwork::normalize(sp.position))), Var(0.0),
                                       Var(1.0));
    const Var f = vxPowZeroIsOne(1.0 - facing, Var(u.fresnelExponent));
    // A face value of 0.2, an edge value of 1 and f = 0.25 give m = 0.4.
    const Var m = Tintwork::mix(Var(u.faceForeground), Var(u.edgeForeground), f);
    if (reflectivityOperator)
        reflectivityOperator->eval(context, specular);

    const Var c(Var(u.color).rgb);
    const Var alpha(u.diffuseAlpha);
    // The nested mixes multiply their weights: m = 0.5 and alpha = 0.5 move each accumulation a
    // quarter of the way to the coat.
    sp.ambientAccum =
        Tintwork::mix(sp.ambientAccum, Tintwork::mix(sp.ambientAccum, c * ambient * Var(u.diffuseIntensity), m), alpha);
    sp.diffuseAccum = Tintwork::mix(
        sp.diffuseAccum,
        Tintwork::mix(sp.diffuseAccum, Tintwork::Vec4(c * diffuse * Var(u.diffuseIntensity), Var(1.0)), m), alpha);
    sp.specularAccum = Tintwork::mix(
        sp.specularAccum, Tintwork::mix(sp.specularAccum, c * specular * Var(u.specularIntensity), m), alpha);
}

void FresnelLayer::writeHash(KWHashWriteStream& out)
{
    SpecularMaterialLayerBase::writeHash(out);
    out.writeValue(kindName().c_str());
}
