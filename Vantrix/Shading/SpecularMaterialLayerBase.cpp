/*
 * Supplies the highlight shapes shared by the specular layers: isotropic and anisotropic forms of
 * Ward and Blinn-Phong, a Phong form and a Fresnel factor. Each builds a scalar expression from
 * one light's directions and the surface's normal and eye vector, and leaves colour and
 * attenuation to the caller. The anisotropic forms also read the grain frame, which must be set on
 * the surface beforehand.
 */
#include <Vantrix/Shading/SpecularMaterialLayerBase.h>

#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLightProperties.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWHashWriteStream.h>

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

constexpr double kWardFourPi = 12.566370614359172;

Var wardSquare(const Var& x) { return x * x; }

/// sqrt(max(0, max(0, N·Ls) / N·V)): the Ward visibility term.
Var wardVisibility(const Var& N, const Var& Ls, const Var& V)
{
    // The inner max drops lights behind the surface; the outer one keeps the root real when the
    // normal faces away from the eye.
    return Tintwork::sqrt(
        Tintwork::max(Var(0.0), Tintwork::max(Var(0.0), Tintwork::dot(N, Ls)) / Tintwork::dot(N, V)));
}

} // namespace

SpecularMaterialLayerBase::SpecularMaterialLayerBase(std::intptr_t source) : VxMaterialLayer(source) {}
SpecularMaterialLayerBase::~SpecularMaterialLayerBase() = default;

void SpecularMaterialLayerBase::writeHash(KWHashWriteStream& out)
{
    VxMaterialLayer::writeHash(out);
    if (glossinessOperator)
        glossinessOperator->writeHash(out);
    if (reflectivityOperator)
        reflectivityOperator->writeHash(out);
    // These settings choose between expressions, so layers that differ in them hash different
    // input.
    out.writeValue(anisotropicModel);
    out.writeValue(cylindricalPerGlyph);
    out.writeValue(shininessUsesIntensity);
}

Var SpecularMaterialLayerBase::isoPhongShader(VxLightProperties& lp, const Var& n)
{
    // The light direction points towards the light, while reflect expects the incoming ray, hence
    // the minus.
    const Var R = Tintwork::reflect(-lp.lightDirection, lp.surface.normal);
    const Var d = Tintwork::dot(R, lp.surface.eyeVector);
    // The absolute value keeps the base of pow from being negative, even on the side that cond
    // discards.
    return Tintwork::cond(d > Var(0.0), Tintwork::pow(Tintwork::abs(d), n / 4.0), Var(0.0));
}

Var SpecularMaterialLayerBase::isoBlinnPhongShader(VxLightProperties& lp, const Var& n)
{
    const Var H = Tintwork::normalize(lp.lightDirection + lp.surface.eyeVector);
    const Var d = Tintwork::dot(lp.surface.normal, H);
    return Tintwork::cond(d > Var(0.0), Tintwork::pow(Tintwork::abs(d), n), Var(0.0));
}

Var SpecularMaterialLayerBase::isoWardShader(VxLightProperties& lp, const Var& a)
{
    const Var N = lp.surface.normal;
    const Var V = lp.surface.eyeVector;
    const Var Ls = lp.specularLightDirection;
    const Var H = Tintwork::normalize(V + Ls);
    // The light's angular size widens the lobe in the normalisation only, so a larger light gives
    // a dimmer peak of the same shape.
    const Var aw = a + 0.5 * lp.lightAngle();
    const Var k = 1.0 / a;
    const Var q = wardVisibility(N, Ls, V);
    const Var norm = 1.0 / (kWardFourPi * aw * aw);
    const Var NH = Tintwork::dot(N, H);
    // Equals exp(-k² tan²) of the angle between N and H, so the peak is 1 at NH = 1. With a = 0.5
    // and NH² = 0.8 the exponent is -5 + 4 = -1, about 0.37.
    const Var e = Tintwork::exp(-(k * k) / (NH * NH) + k * k);
    return Tintwork::min(0.2 * q * norm * e, Var(1.0));
}

Var SpecularMaterialLayerBase::anisoWardShader(VxLightProperties& lp, const Var& roughness)
{
    const SurfaceProperties& sp = lp.surface;
    const Var N = sp.normal;
    const Var V = sp.eyeVector;
    const Var Ls = lp.specularLightDirection;
    const Var H = Tintwork::normalize(V + Ls);
    const Var ax(roughness.x);
    const Var ay(roughness.y);
    const Var ix = 1.0 / ax;
    const Var iy = 1.0 / ay;
    const Var m = Tintwork::max(ix, iy);
    // Rises from 0 at an alignment of 0.6 to 1 at 0.99. As it does, both inverse roughnesses move
    // to the larger one and the lobe turns isotropic, since the grain frame is unreliable there.
    const Var s = Tintwork::smoothstep(Var(0.6), Var(0.99), sp.anisoNormalAlignment);
    const Var ix2 = Tintwork::mix(ix, m, s);
    const Var iy2 = Tintwork::mix(iy, m, s);
    const Var q = wardVisibility(N, Ls, V);
    const Var NH = Tintwork::dot(N, H);
    if (!sp.hasLeanMoments) {
        const Var norm = 1.0 / (kWardFourPi * ax * ay);
        const Var ea = Tintwork::exp(-2.0 *
                                     (wardSquare(Tintwork::dot(H, sp.anisoTangent) * ix2) +
                                      wardSquare(Tintwork::dot(H, sp.anisoBitangent) * iy2)) /
                                     (1.0 + NH));
        const Var ei = Tintwork::exp(-(m * m) / (NH * NH) + m * m);
        const Var e = Tintwork::mix(ea, ei, s);
        return Tintwork::min(0.2 * q * norm * Tintwork::max(Var(0.0), e), Var(1.0));
    }
    const Var mu(sp.leanMoment1);
    const Var M(sp.leanMoment2);
    // Second moment minus squared mean gives the variance of the slopes; the roughness is added to
    // it. M holds xx, yy and xy in that order.
    const Var sxx = Var(M.x) + ax - wardSquare(Var(mu.x));
    const Var syy = Var(M.y) + ay - wardSquare(Var(mu.y));
    const Var sxy = Var(M.z) - Var(mu.x) * Var(mu.y);
    const Var det = sxx * syy - sxy * sxy;
    const Var N0 = sp.geometricNormal;
    // Removes the part of the tangent along the geometric normal, so that T, B and N0 form a
    // right-angled frame.
    const Var T = Tintwork::normalize(sp.anisoTangent - Tintwork::dot(sp.anisoTangent, N0) * N0);
    const Var B = Tintwork::cross(N0, T);
    const Var h = Tintwork::normalize(Tintwork::Vec3(Tintwork::dot(H, T), Tintwork::dot(H, B), Tintwork::dot(H, N0)));
    // Dividing by z turns the half vector into a slope, measured from the mean slope of the
    // moments.
    const Var dx = Var(h.x) / Var(h.z) - Var(mu.x);
    const Var dy = Var(h.y) / Var(h.z) - Var(mu.y);
    // The squared distance under the inverse of the 2 by 2 covariance matrix, written out;
    // dividing by det completes the inverse.
    const Var r = (dx * dx * syy + dy * dy * sxx - 2.0 * dx * dy * sxy) / det;
    const Var degenerate = det <= Var(0.0);
    const Var e = Tintwork::cond(degenerate, Var(0.0), Tintwork::exp(-2.0 * r / (1.0 + NH)));
    const Var norm = 1.0 / (kWardFourPi * Tintwork::sqrt(det));
    // A spread that is no spread has no highlight (its normalisation is not
    // a number there).
    return Tintwork::cond(degenerate, Var(0.0), Tintwork::min(0.2 * q * norm * Tintwork::max(Var(0.0), e), Var(1.0)));
}

Var SpecularMaterialLayerBase::anisoBlinnPhongShader(VxLightProperties& lp, const Var& exponents)
{
    const SurfaceProperties& sp = lp.surface;
    const Var N = sp.normal;
    const Var L = lp.lightDirection;
    const Var H = Tintwork::normalize(sp.eyeVector + L);
    const Var nu(exponents.x);
    const Var nv(exponents.y);
    const Var NH = Tintwork::dot(N, H);
    // Blends the exponents by the direction in which H leans: if it leans wholly along the
    // tangent, the squared dot equals 1 - NH² and x is nu.
    const Var x = (nu * wardSquare(Tintwork::dot(H, sp.anisoTangent)) + nv * wardSquare(Tintwork::dot(H, sp.anisoBitangent))) /
                  (1.0 - NH * NH);
    // Where the grain nears the normal, the mean of both exponents takes over.
    const Var x2 = Tintwork::mix(Tintwork::max(Var(0.0), x), (nu + nv) / 2.0,
                                 Tintwork::smoothstep(Var(0.6), Var(0.99), sp.anisoNormalAlignment));
    return Tintwork::pow(Tintwork::abs(NH), x2) * Tintwork::max(Var(0.0), Tintwork::dot(N, L));
}

Var SpecularMaterialLayerBase::simpleFresnel(const SurfaceProperties& sp, const Var& lightVector)
{
    const Var Ln = Tintwork::normalize(lightVector);
    const Var H = Tintwork::normalize(sp.eyeVector + Ln);
    // Schlick's fifth power: an eye-to-half cosine of 0.5 gives 0.03125, and 1 gives 0. The second
    // factor removes lights behind the surface.
    return Tintwork::pow(1.0 - Tintwork::max(Var(0.0), Tintwork::dot(sp.eyeVector, H)), Var(5.0)) *
           Tintwork::max(Var(0.0), Tintwork::dot(sp.normal, Ln));
}
