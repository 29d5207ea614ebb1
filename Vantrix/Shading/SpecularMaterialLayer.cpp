/*
 * Builds the highlight expressions of a specular layer: operators and maps first settle the
 * surface's colour, shininess and intensity, then each enabled directional term and the
 * environment are added to specularAccum. computeColor drives this order, because the light terms
 * read what the earlier steps left in the surface. The anisotropic path also needs the grain frame
 * from setAnisoGrainDirection before the first light. The highlight shapes come from the base
 * class, while lightTerm gives them colour, intensity and attenuation. Settings that choose a
 * model are resolved while the expression is built, so an unsupported one throws then.
 */
#include <Vantrix/Shading/SpecularMaterialLayer.h>

#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxLightProperties.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <ostream>

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

// Gives an empty string for a value outside the enum, so print still writes its label.
const char* specularModelName(std::int32_t v)
{
    switch (v) {
    case SpecularMaterialLayer::Phong: return "Phong";
    case SpecularMaterialLayer::BlinnPhong: return "BlinnPhong";
    case SpecularMaterialLayer::Ward: return "Ward";
    default: return "";
    }
}

const char* anisotropicModelName(std::int32_t v)
{
    switch (v) {
    case SpecularMaterialLayerBase::Linear: return "Linear";
    case SpecularMaterialLayerBase::Cylindrical: return "Cylindrical";
    case SpecularMaterialLayerBase::AnisotropicAngleMap: return "AnisotropicAngleMap";
    case SpecularMaterialLayerBase::Isotropic: return "Isotropic";
    default: return "";
    }
}

const char* colorModelName(std::int32_t v)
{
    switch (v) {
    case VxMaterialLayer::LerpWhiteToDiffuse: return "LerpWhiteToDiffuse";
    case VxMaterialLayer::Solid: return "Solid";
    case VxMaterialLayer::Diffuse: return "Diffuse";
    case VxMaterialLayer::Map: return "Map";
    case VxMaterialLayer::ViewDependent: return "ViewDependent";
    default: return "";
    }
}

Var specularVec3(double x, double y, double z) { return Tintwork::Vec3(Var(x), Var(y), Var(z)); }

/// A 2-D grain direction spread over the three projection planes by the
/// triplanar weights.
Var spreadOverPlanes(const Var& A, const Var& W)
{
    const Var ax(A.x);
    const Var ay(A.y);
    const Var zero(0.0);
    // Each weight selects one plane and leaves that plane's own axis at zero. Weights (0, 0, 1)
    // give (ax, ay, 0), and mixed weights blend the three directions without normalising them,
    // which is left to the caller.
    return Tintwork::Vec3(zero, ay, ax) * Var(W.x) + Tintwork::Vec3(ay, zero, ax) * Var(W.y) +
           Tintwork::Vec3(ax, ay, zero) * Var(W.z);
}

} // namespace

void SpecularMaterialLayer::ReplaceSpecularColor::eval(const LayerContext& context, SurfaceProperties& surface)
{
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(context.material, owner->layerID);
    // Replaces the colour whatever was there, so it has to run before the operators that scale
    // specularColor.
    surface.specularColor = getSurfaceSpecularColor(owner->colorModel, *context.material, u, surface);
}

void SpecularMaterialLayer::ReplaceSpecularAccum::eval(const LayerContext&, SurfaceProperties& surface)
{
    surface.specularAccum = specularVec3(0, 0, 0);
}

void SpecularMaterialLayer::ScaleSpecularAccum::eval(const LayerContext& context, SurfaceProperties& surface)
{
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(context.material, owner->layerID);
    surface.specularAccum = surface.specularAccum * Var(u.blendAmount);
}

void SpecularMaterialLayer::RadialNoiseSpecularAttenuation::eval(const LayerContext& context,
                                                                 SurfaceProperties& surface)
{
    VxLayeredMaterial& material = *context.material;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, owner->layerID);
    const SamplerAttributes a = attributesOf(material, u.extraTextureMap);
    // Without the map the colour passes through unchanged and no sampling is built.
    if (!a.used)
        return;
    const Var n = sampleTextureMap1DRadialNoise(u.extraTextureMap, material.jitterAxes, Var(u.extraTextureMapMatrix), a);
    surface.specularColor = surface.specularColor * Tintwork::Vec3(n, n, n);
}

// Starts with a plain base operator rather than none, since computeColor refuses to run without a
// colour operator.
SpecularMaterialLayer::SpecularMaterialLayer(std::intptr_t source)
    : SpecularMaterialLayerBase(source), colorOperator(new VxMaterialLayerOperator())
{
}
SpecularMaterialLayer::~SpecularMaterialLayer() = default;

void SpecularMaterialLayer::computeNormal(const LayerContext& context, SurfaceProperties& surface)
{
    if (normalOperator)
        normalOperator->eval(context, surface);
}

void SpecularMaterialLayer::computeColor(const LayerContext& context, SurfaceProperties& surface)
{
    VxLayeredMaterial& material = *context.material;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, layerID);
    if (!colorOperator)
        throw_KWNullPointerException(false);
    // Runs first, so that it can clear or scale the highlights of the layers below before this
    // layer adds its own, and set the colour that the light terms multiply by.
    colorOperator->eval(context, surface);

    // With the switch on, the intensity map and its matrix also supply the shininess, in place of
    // the default source.
    const Var S = shininessUsesIntensity
                      ? getSurfaceSpecularShininess(material, u, u.specularIntensityMap, u.specularIntensityMapMatrix)
                      : getSurfaceSpecularShininess(material, u);
    const Var I = getSurfaceSpecularIntensity(material, u);
    surface.specularShininess = S * Var(u.shininess);
    surface.specularIntensity = I * Var(u.specularIntensity);
    if (separateEnvResponse) {
        surface.envShininess = S * Var(u.envShininess);
        surface.envIntensity = I * Var(u.envIntensity);
    } else {
        surface.envShininess = surface.specularShininess;
        surface.envIntensity = surface.specularIntensity;
    }
    // These run after shininess and intensity are written, so they can rewrite them, and before
    // the lights, which read them. The order of the list is the order of effect, and an unset
    // operator is skipped.
    for (const KWPtr<VxMaterialLayerOperator>* op :
         {&glossinessOperator, &reflectivityOperator, &attenuationOperator, &fresnelOperator})
        if (*op)
            (*op)->eval(context, surface);

    // LEAN moments force the anisotropic path even for the Isotropic model, as only
    // anisoWardShader reads them here.
    const bool anisotropic = surface.hasLeanMoments || anisotropicModel != Isotropic;
    if (anisotropic)
        setAnisoGrainDirection(context, u, surface);

    for (const VxLight& light : context.lights) {
        // Ambient lights have no highlight, and lights that are off or of unset type add nothing.
        if (!light.enabled || light.type == VxLight::kAmbient || light.type == VxLight::kUnset)
            continue;
        VxLightProperties properties(light, VxLightInfo::get(light), surface, context.shadows);
        surface.specularAccum = surface.specularAccum + (anisotropic ? getAnisoSpecular(context, properties)
                                                                     : getIsoSpecular(u, properties));
    }
    // The environment is added once, after the loop, and is scaled by the specular colour here;
    // the light terms carry that colour already.
    surface.specularAccum = surface.specularAccum + surface.specularColor * material.sampleSpecEnvironment(surface, anisotropic);

    // Alpha is 1 so that fading towards black also moves the result towards opaque. With
    // diffuseAlpha 0.25, three quarters of the rgb remain and an alpha of 0.6 becomes 0.7.
    const Var black = Tintwork::Vec4(Var(0.0), Var(0.0), Var(0.0), Var(1.0));
    surface.diffuseColor = Tintwork::mix(surface.diffuseColor, black, Var(u.diffuseAlpha));
    surface.diffuseAccum = Tintwork::mix(surface.diffuseAccum, black, Var(u.diffuseAlpha));
}

Var SpecularMaterialLayer::lightTerm(VxLightProperties& lp, const Var& model) const
{
    const SurfaceProperties& sp = lp.surface;
    // A negative model value is cut to zero, so no light can darken the accumulation.
    Var term = (Var(Var(sp.specularColor).rgb) * sp.specularIntensity * lp.getLightColor()) *
               Tintwork::max(Var(0.0), model) * lp.getAttenuation();
    if (fresnel)
        term = term * simpleFresnel(sp, lp.lightDirection);
    return term;
}

Var SpecularMaterialLayer::getIsoSpecular(const VxMaterialLayerUniform&, VxLightProperties& lp)
{
    const Var S = lp.surface.specularShininess;
    switch (specularModel) {
    case Ward:
        // Shininess 0.6 gives roughness 0.2. The bounds keep it off zero, as the Ward shader
        // divides by it.
        return lightTerm(lp, isoWardShader(lp, Tintwork::min(Tintwork::max(Var(0.001), (1.0 - S) * 0.5), Var(0.999))));
    // Shininess 0.8 gives 2^8 = 256, halved to 128 here. The Phong case passes the full 256, which
    // isoPhongShader divides by four to 64.
    case BlinnPhong: return lightTerm(lp, isoBlinnPhongShader(lp, Tintwork::pow(Var(2.0), S * 10.0) * 0.5));
    case Phong: return lightTerm(lp, isoPhongShader(lp, Tintwork::pow(Var(2.0), S * 10.0)));
    default: throw KWUnsupportedOperationException("not implemented yet");
    }
}

Var SpecularMaterialLayer::getAnisoSpecular(const LayerContext&, VxLightProperties& lp)
{
    const Var S = lp.surface.specularShininess;
    const Var g = lp.surface.anisotropy;
    switch (specularModel) {
    case Ward: {
        // Grooviness g moves roughness to one axis, and 0.5 makes both equal. S = 0.5 and g = 0.75
        // give k = 0.25 and base = 0.25, so ax = 0.5 and ay = 0.25.
        const Var k = 2.0 * S * (g - 0.5);
        const Var base = 0.5 * (1.0 - S);
        const Var ax = Tintwork::clamp(Tintwork::max(Var(0.0), k) + base, Var(0.001), Var(0.999));
        const Var ay = Tintwork::clamp(Tintwork::max(Var(0.0), -k) + base, Var(0.001), Var(0.999));
        return lightTerm(lp, anisoWardShader(lp, Tintwork::Vec2(ax, ay)));
    }
    case BlinnPhong: {
        const Var e = Tintwork::pow(Var(2.0), S * 10.0);
        // Splits the exponent between the axes: S = 0.5 gives e = 32, and g = 0.75 then gives nu =
        // 8 and nv = 24. The floor of 2 keeps either axis from going flat when g nears 0 or 1.
        const Var nu = Tintwork::max(Var(2.0), e * (1.0 - g));
        const Var nv = Tintwork::max(Var(2.0), e * g);
        return lightTerm(lp, anisoBlinnPhongShader(lp, Tintwork::Vec2(nu, nv)));
    }
    // Phong ends here too, as it has no anisotropic form; it throws even if LEAN moments alone led
    // to this path.
    default: throw KWUnsupportedOperationException("not implemented yet");
    }
}

void SpecularMaterialLayer::setAnisoGrainDirection(const LayerContext& context, const VxMaterialLayerUniform& u,
                                                   SurfaceProperties& sp)
{
    const Var W = calculateTriplanarNormal();
    const Var N = sp.normal;
    // The isotropic value 0.5 gives both axes the same roughness or exponent in getAnisoSpecular.
    sp.anisotropy = anisotropicModel == Isotropic ? Var(0.5) : Var(u.anisotropicGrooviness);
    switch (anisotropicModel) {
    case Linear: {
        const Var a = Tintwork::normalize(VxMaterial::normalMatrix() *
                                          Tintwork::normalize(spreadOverPlanes(Var(u.anisotropicAxis), W)));
        // Near 1 the grain runs along the normal and the cross products below lose their
        // direction. The shaders use this value to fade to an even highlight there.
        sp.anisoNormalAlignment = Tintwork::abs(Tintwork::dot(a, N));
        sp.anisoBitangent = Tintwork::normalize(Tintwork::cross(a, N));
        // Crossing twice turns the grain into a tangent that lies in the surface, at right angles
        // to both the normal and the bitangent.
        sp.anisoTangent = Tintwork::normalize(Tintwork::cross(N, sp.anisoBitangent));
        break;
    }
    case AnisotropicAngleMap: {
        // The map value is a fraction of a full turn, so 0.25 becomes a right angle.
        const Var theta = getSurfaceSpecularAnisotropicAngle(*context.material, u) * 2.0 * 3.141592653589793;
        const Var s = Tintwork::sin(theta);
        const Var c = Tintwork::cos(theta);
        // The direction starts on the diagonal: angle 0 gives (1, 1) and a quarter turn gives (1,
        // -1). Its length of sqrt(2) is removed by the normalisation.
        const Var a = Tintwork::normalize(spreadOverPlanes(Tintwork::Vec2(s + c, c - s), W));
        sp.anisoBitangent = Tintwork::normalize(Tintwork::cross(a, N));
        sp.anisoTangent = Tintwork::normalize(Tintwork::cross(N, sp.anisoBitangent));
        sp.anisoNormalAlignment = Tintwork::abs(Tintwork::dot(sp.anisoTangent, N));
        break;
    }
    case Cylindrical: {
        // Per glyph, the axis point is taken through the inverse of the placement bounds and then
        // the model-view matrix; otherwise the view matrix alone places it, so one axis serves the
        // whole scene. The axis direction uses the normal matrix in both cases.
        const Var X = cylindricalPerGlyph
                          ? VxMaterial::modelViewMatrix() * Tintwork::inverse(Var(VxMaterial::placementBoundsMatrix()))
                          : Var(VxMaterial::viewMatrix());
        const Var C0((X * Tintwork::Vec4(Var(u.anisotropicPoint), Var(1.0))).xyz);
        const Var A = Tintwork::normalize(VxMaterial::normalMatrix() * Var(u.anisotropicAxis));
        const Var P = sp.position;
        // The nearest point on the axis line. With C0 at the origin, A = (0, 0, 1) and P = (3, 4,
        // 5), it is (0, 0, 5) and R becomes (0.6, 0.8, 0). P must not lie on the axis, where R has
        // no direction.
        const Var foot = C0 + Tintwork::dot(A, P - C0) * A;
        const Var R = Tintwork::normalize(P - foot);
        sp.anisoTangent = R;
        sp.anisoBitangent = Tintwork::normalize(Tintwork::cross(A, R));
        // Zero keeps the shaders' fade to an even highlight switched off.
        sp.anisoNormalAlignment = Var(0.0);
        break;
    }
    case Isotropic: {
        // Switches the tangent from the x to the z axis when the normal nearly equals x, since a
        // tangent along the normal could not be projected into the surface by the LEAN branch.
        const Var nearX = Tintwork::abs(Tintwork::dot(sp.geometricNormal, specularVec3(1, 0, 0))) > Var(0.99);
        sp.anisoTangent = Tintwork::cond(nearX, specularVec3(0, 0, 1), specularVec3(1, 0, 0));
        sp.anisoBitangent = specularVec3(0, 1, 0);
        sp.anisoNormalAlignment = Var(0.0);
        break;
    }
    default: throw KWUnsupportedOperationException("not implemented yet");
    }
}

void SpecularMaterialLayer::writeHash(KWHashWriteStream& out)
{
    SpecularMaterialLayerBase::writeHash(out);
    out.writeValue(kindName().c_str());
    out.writeValue(specularModel);
    out.writeValue(fresnel);
    out.writeValue(colorModel);
    // The glossiness and reflectivity operators are absent from this list because the base has
    // already written them.
    for (const KWPtr<VxMaterialLayerOperator>* op :
         {&colorOperator, &attenuationOperator, &fresnelOperator, &normalOperator})
        if (*op)
            (*op)->writeHash(out);
}

std::ostream& SpecularMaterialLayer::print(std::ostream& out, int indent) const
{
    // Calls VxMaterialLayer directly, so the lines below cover settings of both this class and its
    // base.
    VxMaterialLayer::print(out, indent);
    auto line = [&](const char* label, const char* value) {
        VxImageSource::printIndent(out, indent + 1);
        out << label << value << "\n";
    };
    if (specularModel != Ward)
        line("specularModel: ", specularModelName(specularModel));
    if (fresnel)
        line("fresnel: ", "true");
    if (anisotropicModel != Linear)
        line("anisotropicModel: ", anisotropicModelName(anisotropicModel));
    if (colorModel != LerpWhiteToDiffuse)
        line("colorModel: ", colorModelName(colorModel));
    if (!cylindricalPerGlyph)
        line("cylindricalPerGlyph: ", "false");
    return out;
}
