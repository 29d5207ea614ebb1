/*
 * Builds the shading expressions for how one light reaches one surface point: its directions, its
 * falloff and its shadowed colour. The constructor works out the light vector first, and the later
 * steps measure distance and angle from it. The light's type, softness and shadow switch are
 * tested while the expression is built and so choose its shape, whereas the values of the light
 * info enter it as nodes. Two free functions add a power with a defined zero exponent and box
 * means from a summed-area table.
 */
#include <Vantrix/Shading/VxLightProperties.h>

#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <cmath>

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

Tintwork::External& sampleShadowJitter()
{
    // Built on the first call and kept until the process ends. The arguments are declared in the
    // order in which getLightColor passes them, so the two lists must change together.
    static Tintwork::External* f = [] {
        auto* e = new Tintwork::External();
        KWPtr<Tintwork::Snippet> snippet = VxLightInfo::loadShadowSnippet();
        e->define(snippet, KWString("sampleShadowJitter"), Tintwork::TypeFloat, Tintwork::ShapeScalar);
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeVec3, KWString("shadowCoord"));
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeVec2, KWString("texPerPixel"));
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeSampler2D, KWString("shadowMap"));
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeSampler2D, KWString("noiseMap"));
        return e;
    }();
    return *f;
}

Tintwork::External& sampleCubeShadowJitter()
{
    // Unlike the 2D variant this one is given the projection matrix, because getLightColor passes
    // it a position that has not been projected.
    static Tintwork::External* f = [] {
        auto* e = new Tintwork::External();
        KWPtr<Tintwork::Snippet> snippet = VxLightInfo::loadShadowSnippet();
        e->define(snippet, KWString("sampleCubeShadowJitter"), Tintwork::TypeFloat, Tintwork::ShapeScalar);
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeVec3, KWString("shadowCoord"));
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeVec2, KWString("blurRadius"));
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeMat4, KWString("lightProjectionMatrix"));
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeSamplerCubeShadow, KWString("shadowMap"));
        e->addArgument(Tintwork::TypeFloat, Tintwork::ShapeSampler2D, KWString("noiseMap"));
        return e;
    }();
    return *f;
}

} // namespace

Var vxPowZeroIsOne(const Var& x, const Var& e)
{
    return Tintwork::cond(e == Var(0.0), Var(1.0), Tintwork::pow(x, e));
}

VxLightProperties::VxLightProperties(const VxLight& l, VxLightInfo& info, SurfaceProperties& s, bool withShadows)
    : light(l), lightInfo(info), surface(s), shadows(withShadows)
{
    const Var position(lightInfo.position);
    // With w = 0 the position is itself a direction and the surface point drops out; with w = 1
    // this is the vector from surface to light. It stays unnormalised because lightAngle and
    // getAttenuation need its length.
    lightVector = Var(position.xyz) - surface.position * Var(position.w);
    lightDirection = Tintwork::normalize(lightVector);
    if (std::fabs(light.radius) >= 1e-7) {
        const Var R = reflectedViewDir();
        // acos of a dot rounded past ±1 would be NaN.
        const Var a = Tintwork::clamp(
            Tintwork::acos(Tintwork::clamp(Tintwork::dot(R, lightDirection), Var(-1.0), Var(1.0))), Var(0.0),
            lightAngle());
        Tintwork::Float(a).checkType();
        // R along the light direction: no axis to turn about, and no need to turn.
        const Var c = Tintwork::cross(R, lightDirection);
        const Var len = Tintwork::length(c);
        const Var axis = c * (1.0 / Tintwork::max(len, Var(1e-30)));
        // The axis is at right angles to both directions, so perp points across the light
        // direction on R's side and a positive angle turns towards R. With R 30 degrees away and a
        // light angle of 5, the result lies 5 degrees towards R; with R only 3 degrees away it is
        // R itself.
        const Var perp = Tintwork::cross(lightDirection, axis);
        const Var turned = Tintwork::normalize(Tintwork::cos(a) * lightDirection + Tintwork::sin(a) * perp);
        specularLightDirection = Tintwork::cond(len > Var(0.0), turned, lightDirection);
    } else {
        specularLightDirection = lightDirection;
    }
}

Var VxLightProperties::reflectedViewDir()
{
    // For n = (0, 0, 1) and an eye vector (1, 0, 1) the result points along (-1, 0, 1). The eye
    // vector may have any length but zero, since the last step normalises.
    const Var n = Tintwork::normalize(surface.normal);
    const Var v = surface.eyeVector;
    return Tintwork::normalize(-(v - 2.0 * Tintwork::dot(n, v) * n));
}

Var VxLightProperties::lightAngle()
{
    switch (light.type) {
    case VxLight::kPoint:
    case VxLight::kSpot:
        // A sphere of radius 1 at distance 2 covers asin(0.5), 30 degrees. The clamp holds the
        // ratio at 1 for a surface point inside the sphere, where asin would be undefined.
        return Tintwork::asin(
            Tintwork::clamp(Var(lightInfo.radius) / Tintwork::length(lightVector), Var(0.0), Var(1.0)));
    case VxLight::kDirectional:
        // A directional light has no distance to divide by: its radius is used as the angle
        // itself.
        return Var(lightInfo.radius);
    default:
        return Var(0.0);
    }
}

Var VxLightProperties::getAttenuation()
{
    if (light.type == VxLight::kAmbient || light.type == VxLight::kDirectional)
        return Var(1.0);
    const Var k(lightInfo.attenuation);
    // Distance counts from the start distance on; nearer than that it is 0 and only the constant
    // coefficient acts.
    const Var d = Tintwork::max(Var(0.0), Tintwork::length(lightVector) - Var(lightInfo.attenuationStartDist));
    // Coefficients (1, 0, 0.25) at d = 2 give 1 / (1 + 0 + 1) = 0.5. The floor keeps the division
    // finite when all three coefficients are 0, and the outer minimum then returns 1.
    Var att = Tintwork::min(
        1.0 / Tintwork::max(Var(1e-5), Var(k.x) + Var(k.y) * d + Var(k.z) * d * d), Var(1.0));
    if (light.type == VxLight::kSpot) {
        const Var c = Tintwork::dot(-Var(lightDirection.xyz), Var(lightInfo.spotDirection));
        const Var umbra(lightInfo.spotCosUmbraCutoff);
        const Var penumbra(lightInfo.spotCosPenumbraCutoff);
        // Soft edge, non-zero only between the two cutoffs. These are cosines, so the umbra's is
        // the larger: with umbra 0.9 and penumbra 0.8, c = 0.85 lies halfway and gives 0.5.
        const Var band = (1.0 - Tintwork::step(umbra, c)) * Tintwork::step(penumbra, c) *
                         Tintwork::smoothstep(penumbra, umbra, c);
        // Inside the umbra the light falls off as a power of the cosine. The steps make band and
        // inner exclude each other, so their sum is whichever one applies.
        const Var inner = Tintwork::step(umbra, c) * Tintwork::step(penumbra, c) *
                          vxPowZeroIsOne(c, Var(lightInfo.spotExponent));
        att = att * (Tintwork::max(Var(0.0), band) + Tintwork::max(Var(0.0), inner));
    }
    return att;
}

Var VxLightProperties::getLightColor()
{
    const Var unshadowed(Var(lightInfo.diffuse).xyz);
    Var color = unshadowed;
    const bool shadowKind =
        light.type == VxLight::kDirectional || light.type == VxLight::kPoint || light.type == VxLight::kSpot;
    if (!(shadows && shadowKind && light.castsShadows))
        return unshadowed;
    const Var texel = Tintwork::Vec2(Var(0.001953125), Var(0.001953125));
    const Var shadowPos =
        Var(lightInfo.eyeToShadow) * (VxMaterial::modelViewMatrix() * Var(Tintwork::vertex.gl_Vertex));
    // Only point lights can use a cube map, and pointShadowIn2D sends them to the 2D path too.
    // Both paths dereference the jitter sampler, which must be set by then.
    const bool cube = light.type == VxLight::kPoint && !lightInfo.pointShadowIn2D.get();
    Var s;
    if (cube) {
        s = sampleCubeShadowJitter()(Var(shadowPos.xyz), Var(lightInfo.shadowBlurScale) * texel,
                                     Var(lightInfo.lightProjectionMatrix), Var(lightInfo.shadowCubeMap),
                                     Var(*lightInfo.jitter));
    } else {
        // The 2D map is addressed after the perspective division, so the blur map below is read at
        // the same projected place as the shadow map.
        const Var q = Var(lightInfo.lightProjectionMatrix) * shadowPos;
        const Var proj = q / Var(q.w);
        Var width(lightInfo.shadowBlurScale);
        // The blur map narrows the filter by its square: a value of 0.5 leaves a quarter of the
        // width.
        if (light.shadowSoftness > 0 && !light.uniformSoftness)
            width = width * Tintwork::pow(Var(lightInfo.shadowBlurMap(Var(proj.xy)).x), Var(2.0));
        s = sampleShadowJitter()(Var(proj.xyz), width * texel, Var(lightInfo.shadowMap), Var(*lightInfo.jitter));
    }
    const Var shadowColor(lightInfo.shadowColor);
    // s is 1 in full light and 0 in full shadow. With s = 0.25 and a shadow alpha of 0.8 the
    // amount is 0.6, so 0.4 of the light colour is mixed with 0.6 of the shadow colour.
    const Var amount = (1.0 - s) * Var(shadowColor.a);
    color = (1.0 - amount) * Var(color.rgb) + amount * Var(shadowColor.rgb);
    // This choice is made when the program runs, so objects that do and do not receive shadows can
    // share one program.
    return Tintwork::cond(Var(VxMaterial::perObjectRecvShadows()) <= Var(0.0), unshadowed, color);
}

Var satMapRegion(const Var& p, const Var& t, const Tintwork::Sampler& sampler, double n)
{
    const Var d = n * t;
    const Var A(sampler(p).x);
    const Var B(sampler(Tintwork::Vec2(Var(p.x) + Var(d.x), Var(p.y))).x);
    const Var C(sampler(Tintwork::Vec2(Var(p.x), Var(p.y) + Var(d.y))).x);
    const Var D(sampler(p + d).x);
    // Corner sums 10 and 50 less 20 and 15 leave 25, which for n = 5 is a mean of 1. n must not be
    // 0.
    return (A + D - B - C) / (n * n);
}
