/*
 * Supplies what material layers have in common: hashing, printing, and the expressions that place,
 * sample and combine their textures. A look-up starts from the sampler's attributes in the
 * material, projects the vertex onto one or three planes, applies the texture matrix, samples, and
 * blends the planes by the normal. Colour, specular and noise helpers build on those steps.
 * Attributes are read while the expression is built and decide its shape, so a change to them
 * needs another program; uniforms enter as nodes and can change between draws.
 */
#include <Vantrix/Shading/VxMaterialLayer.h>

#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWColorLuminance.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <ostream>

std::string vxRuntimeTypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as deleter. If it fails, the
    // mangled name is returned: "15VxMaterialLayer" instead of "VxMaterialLayer".
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

VxMaterialLayer::VxMaterialLayer(std::intptr_t source) : sourceID(source) {}
VxMaterialLayer::~VxMaterialLayer() = default;

std::string VxMaterialLayer::kindName() const { return vxRuntimeTypeName(*this); }

// Leaves the flag as it came in, so such a layer neither makes the stack opaque nor takes that
// away.
void VxMaterialLayer::isOpaque(bool&, VxLayeredMaterial*, const VxTextureEvaluator*) const {}

void VxMaterialLayer::computeVertex(const LayerContext&, SurfaceProperties&) {}

void VxMaterialLayer::computeNormal(const LayerContext&, SurfaceProperties&) {}

KWHash128 VxMaterialLayer::getHash()
{
    KWHashWriteStream out;
    writeHash(out);
    return out.getHash();
}

void VxMaterialLayer::writeHash(KWHashWriteStream& out)
{
    // The order of the writes is part of the hash. The layer's ID is not among them; the stack's
    // hash adds it separately.
    out.writeValue(separateEnvResponse);
    out.writeValue(onlyWhereOpaque);
    out.writeValue(unlimitedSamplers);
}

std::ostream& VxMaterialLayer::print(std::ostream& out, int indent) const
{
    VxImageSource::printIndent(out, indent);
    out << kindName() << "\n";
    if (separateEnvResponse) {
        VxImageSource::printIndent(out, indent + 1);
        out << "separateEnvResponse: true\n";
    }
    if (onlyWhereOpaque) {
        VxImageSource::printIndent(out, indent + 1);
        out << "onlyWhereOpaque: true\n";
    }
    return out;
}

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

/// BT.709 RGB to (Y, Cb, Cr), widened to act on vec4 colours (alpha kept).
const KWMatrix44Tmpl<double>& rgbToYCbCr()
{
    static const KWMatrix44Tmpl<double> m = [] {
        const KWMatrix33Tmpl<double> y = KWGetRec709YCbCrMatrix();
        KWMatrix44Tmpl<double> w;
        // Only the upper 3 × 3 part is overwritten. Alpha passes through unchanged because the
        // rest keeps the values of a default-constructed matrix.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                w(r, c) = y(r, c);
        return w;
    }();
    return m;
}

// Inverted from the matrix above rather than written out, so the two cancel up to rounding.
const KWMatrix44Tmpl<double>& yCbCrToRGB()
{
    static const KWMatrix44Tmpl<double> m = [] {
        KWMatrix44Tmpl<double> inverse;
        inverse.invert(rgbToYCbCr(), 0.0);
        return inverse;
    }();
    return m;
}

/// The 90-degree turn about z of the side projections.
KWMatrix44Tmpl<double> quarterTurnZ()
{
    return KWMatrix44Tmpl<double>(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Var mixColor(const Var& c, const VxMaterialLayerUniform& u)
{
    // An amount of 0 keeps the colour and 1 replaces it with the mix colour; alpha is not touched
    // either way.
    return Tintwork::Vec4(Tintwork::mix(Var(c.rgb), Var(u.mixColor), Var(u.mixColorAmount)), Var(c.a));
}

} // namespace

SamplerAttributes VxMaterialLayer::attributesOf(const VxLayeredMaterial& material, const Tintwork::Sampler& sampler)
{
    // A sampler the material has no record of gets default attributes, so callers need no null
    // check.
    const VxMaterialSamplerInfo* info = material.getSamplerInfo(sampler.get());
    return info ? info->attributes : SamplerAttributes();
}

void VxMaterialLayer::texturePlacementVertex(std::int32_t basis, const KWVector3<bool>& jitter, Var& pX, Var& pY,
                                             Var& pZ)
{
    Var p = Tintwork::Vec4(Var(Var(Tintwork::vertex.gl_Vertex).xyz), Var(1.0));
    // Basis 0 and 1 choose a placement matrix; with any other value the vertex stays in its own
    // object coordinates.
    if (basis == 0)
        p = Var(VxMaterial::placementMatrix()) * p;
    else if (basis == 1)
        p = Var(VxMaterial::placementBoundsMatrix()) * p;
    const Var zero(0.0);
    const Var one(1.0);
    // Each projection drops the axis it is named after: the point (1, 2, 3) gives (2, 3), (1, 3)
    // and (1, 2). The w of 1 lets the translation of a texture matrix act.
    pX = Tintwork::Vec4(Var(p.y), Var(p.z), zero, one);
    pY = Tintwork::Vec4(Var(p.x), Var(p.z), zero, one);
    pZ = Tintwork::Vec4(Var(p.x), Var(p.y), zero, one);
    auto jittered = [&](const Tintwork::Uniform& j) {
        const Var v(j);
        // The offset has w = 0, so that adding it leaves the point's w at 1.
        return Tintwork::Vec4(Var(v.x), Var(v.y), zero, zero);
    };
    if (jitter.x)
        pX = pX + jittered(VxMaterial::placementJitterX());
    if (jitter.y)
        pY = pY + jittered(VxMaterial::placementJitterY());
    if (jitter.z)
        pZ = pZ + jittered(VxMaterial::placementJitterZ());
}

Var VxMaterialLayer::clampColorToEdge(Tintwork::WrapMode mode, const Var& color, const Var& size, const Var& u)
{
    if (mode != Tintwork::WrapNone)
        return color;
    const Var hx = Var(size.x) * 0.5;
    const Var hy = Var(size.y) * 0.5;
    // The texture is centred on the origin, so each step tests one edge at half the size. For size
    // (4, 2), x = 2 is already outside while x = -2 is still inside.
    const Var outside = Tintwork::step(hx, Var(u.x)) + Tintwork::step(hy, Var(u.y)) +
                        (1.0 - Tintwork::step(-hx, Var(u.x))) + (1.0 - Tintwork::step(-hy, Var(u.y)));
    // Past a corner two tests succeed and the sum is 2; the step folds that back to 1. Outside,
    // alpha becomes 0 along with the colour.
    return color * (1.0 - Tintwork::step(Var(1.0), outside));
}

Var VxMaterialLayer::calculateTriplanarNormal()
{
    const Var n = Tintwork::abs(Var(Tintwork::vertex.gl_Normal));
    const Var m = Tintwork::max(Tintwork::max(Var(n.x), Var(n.y)), Var(n.z));
    // This is 3n - 2m cut off at 0, so an axis below two thirds of the largest component gets no
    // weight and the blend zones stay narrow. The normal (0.8, 0.6, 0) gives (0.8, 0.2, 0), which
    // already sums to 1.
    const Var w = Tintwork::max(Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0)), n - (Tintwork::Vec3(m, m, m) - n) * 2.0);
    // (A product with the reciprocal: the processor evaluates products of a
    // vector and a scalar, not quotients.)
    return w * (1.0 / Tintwork::max(Var(0.0001), Var(w.x) + Var(w.y) + Var(w.z)));
}

Var VxMaterialLayer::sampleTextureMap(const Tintwork::Sampler& sampler, const KWVector3<bool>& jitter,
                                      const Var& matrix, const SamplerAttributes& a)
{
    // An unbound sampler reads as opaque black.
    Var colour = Tintwork::Vec4(Var(0.0), Var(0.0), Var(0.0), Var(1.0));
    if (!a.used)
        return colour;
    Var pX, pY, pZ;
    texturePlacementVertex(a.placementBasis, jitter, pX, pY, pZ);
    const Var rect(sampler.textureRect);
    const Var size = Tintwork::Vec2(Var(rect.z), Var(rect.w));
    if (!a.triplanar) {
        Var c = pZ;
        // A gradient turned to the side runs along the vertex's z alone: pX.y holds z, and the
        // second coordinate is fixed at 0.
        if (a.gradient && a.rotateSideTexture)
            c = Tintwork::Vec4(Var(pX.y), Var(0.0), Var(0.0), Var(1.0));
        const Var u((matrix * c).xy);
        colour = clampColorToEdge(a.wrapMode, sampler.sample(u), size, u);
    } else {
        // Multiplying on the right turns the point before the texture matrix acts. Only the X and
        // Y projections use it; Z keeps the plain matrix.
        const Var turned = a.rotateSideTexture ? matrix * Tintwork::Mat4(quarterTurnZ()) : matrix;
        const Var uX((turned * pX).xy);
        const Var uY((turned * pY).xy);
        const Var uZ((matrix * pZ).xy);
        // Each projection is cut at its own edges before blending, so a plane that misses the
        // texture adds nothing while the others still count.
        const Var cX = clampColorToEdge(a.wrapMode, sampler.sample(uX), size, uX);
        const Var cY = clampColorToEdge(a.wrapMode, sampler.sample(uY), size, uY);
        const Var cZ = clampColorToEdge(a.wrapMode, sampler.sample(uZ), size, uZ);
        const Var w = calculateTriplanarNormal();
        colour = Var(w.x) * cX + Var(w.y) * cY + Var(w.z) * cZ;
    }
    // Inversion follows the edge cut, so a place outside an unwrapped texture ends as (1, 1, 1,
    // 0): the colour flips and alpha stays 0.
    if (a.invert)
        colour = Tintwork::Vec4(1.0 - Var(colour.rgb), Var(colour.a));
    return colour;
}

Var VxMaterialLayer::sampleLayerColor(const VxLayeredMaterial& material, const VxMaterialLayerUniform& u,
                                      bool colorAdjust, bool colorMix)
{
    const SamplerAttributes main = attributesOf(material, u.textureMap);
    // Without a main texture the layer is its uniform colour at alpha 1, and neither adjustment
    // nor mixing applies.
    if (!main.used)
        return Tintwork::Vec4(Var(Var(u.color).rgb), Var(1.0));
    const SamplerAttributes extra = attributesOf(material, u.extraTextureMap);
    Var c = sampleTextureMap(u.textureMap, material.jitterAxes, Var(u.textureMapMatrix), main);
    if (colorMix && !extra.used)
        c = mixColor(c, u);
    if (!colorAdjust)
        return c;
    const Var Y = Tintwork::Mat4(rgbToYCbCr());
    const Var Yi = Tintwork::Mat4(yCbCrToRGB());
    // With one texture the adjustment is a single matrix applied in YCbCr, between the conversion
    // there and back.
    if (!extra.used)
        return Yi * (Var(u.textureColorAdjustMatrix) * (Y * c));
    Var d = sampleTextureMap(u.extraTextureMap, material.jitterAxes, Var(u.extraTextureMapMatrix), extra);
    if (colorMix)
        d = mixColor(d, u);
    const Var m((Y * Tintwork::Vec4(Var(c.rgb), Var(1.0))).rgb);
    // Compared with m component by component, so the average colour has to be given in YCbCr, not
    // RGB.
    const Var avg(u.averageColor);
    // A black average would divide by zero: its brightness is floored.
    const Var s = Var(m.x) / Tintwork::max(Var(avg.x), Var(1e-6));
    const Var black = Var(m.x) == Var(0.0);
    // Chroma deviation per unit of brightness. A black texel has no brightness to divide by, so
    // its shift is set to 0.
    const Var cb = Tintwork::cond(black, Var(0.0), (Var(m.y) - Var(avg.y)) / Var(m.x));
    const Var cr = Tintwork::cond(black, Var(0.0), (Var(m.z) - Var(avg.z)) / Var(m.x));
    const Var e = Y * d;
    // The shift grows with the extra texture's own brightness: cb = 0.1, brightness 0.5 and chroma
    // 0.02 give 0.07, which the scale of 1.2 then lifts to 0.084. Alpha is set to 1, so the extra
    // texture's alpha is not carried on.
    const Var t = Tintwork::Vec4(Var(e.x), cb * Var(e.x) + Var(e.y), cr * Var(e.x) + Var(e.z), Var(1.0));
    const Var v = Tintwork::Vec4(s * Var(t.x), s * Var(t.y), s * Var(t.z), Var(1.0));
    return Yi * v;
}

Var VxMaterialLayer::getSurfaceSpecularScalar(const Tintwork::Sampler& sampler, const KWVector3<bool>& jitter,
                                              const Var& matrix, const SamplerAttributes& a, const Var& fallback,
                                              const Var& black, const Var& white, std::int32_t workingGamut)
{
    if (!a.used)
        return fallback;
    // The luminance weights depend on the gamut the material works in, so the same texel can give
    // different scalars in two gamuts.
    const KWVector3<double> k = KWGetWorkingColorSpaceLuminanceCoefficients(workingGamut);
    const Var luminance = Tintwork::dot(Var(sampleTextureMap(sampler, jitter, matrix, a).rgb),
                                        Tintwork::Vec3(Var(k.x), Var(k.y), Var(k.z)));
    // With levels 0.2 and 0.8 a luminance of 0.5 gives 0.5. A black level above the white one
    // reverses the map.
    return Tintwork::mix(black, white, luminance);
}

Var VxMaterialLayer::getSurfaceSpecularShininess(const VxLayeredMaterial& material, const VxMaterialLayerUniform& u,
                                                 const Tintwork::Sampler2D& map, const Tintwork::Uniform& mapMatrix)
{
    // The levels are free uniforms and may push the result out of range, hence the clamp. Without
    // a map the shininess is 1, whatever the levels say.
    return Tintwork::clamp(getSurfaceSpecularScalar(map, material.jitterAxes, Var(mapMatrix), attributesOf(material, map),
                                                    Var(1.0), Var(u.specularShininessBlackLevel),
                                                    Var(u.specularShininessWhiteLevel), material.workingColorSpace),
                           Var(0.0), Var(1.0));
}

Var VxMaterialLayer::getSurfaceSpecularShininess(const VxLayeredMaterial& material, const VxMaterialLayerUniform& u)
{
    return getSurfaceSpecularShininess(material, u, u.specularShininessMap, u.specularShininessMapMatrix);
}

Var VxMaterialLayer::getSurfaceSpecularIntensity(const VxLayeredMaterial& material, const VxMaterialLayerUniform& u)
{
    // Same mapping as the shininess but without the clamp, so levels above 1 carry through to the
    // intensity.
    return getSurfaceSpecularScalar(u.specularIntensityMap, material.jitterAxes, Var(u.specularIntensityMapMatrix),
                                    attributesOf(material, u.specularIntensityMap), Var(1.0),
                                    Var(u.specularIntensityBlackLevel), Var(u.specularIntensityWhiteLevel),
                                    material.workingColorSpace);
}

Var VxMaterialLayer::getSurfaceSpecularAnisotropicAngle(const VxLayeredMaterial& material,
                                                        const VxMaterialLayerUniform& u)
{
    // With fixed levels 0 and 1 the luminance itself is the result; without a map it is 0.
    return getSurfaceSpecularScalar(u.specularAnisotropicAngleMap, material.jitterAxes,
                                    Var(u.specularAnisotropicAngleMapMatrix),
                                    attributesOf(material, u.specularAnisotropicAngleMap), Var(0.0), Var(0.0), Var(1.0),
                                    material.workingColorSpace);
}

Var VxMaterialLayer::getSurfaceSpecularColor(std::int32_t model, const VxLayeredMaterial& material,
                                             const VxMaterialLayerUniform& u, const SurfaceProperties& surface)
{
    switch (model) {
    case LerpWhiteToDiffuse:
        // The metallic scalar runs from white at 0 to the diffuse colour at 1. The blended diffuse
        // colour must already be in the surface record when this expression is built.
        return Tintwork::mix(Tintwork::Vec3(Var(1.0), Var(1.0), Var(1.0)), Var(surface.blendedDiffuseColor.rgb),
                             Var(u.specularMetallicScalar));
    case Solid: return Var(Var(u.color).rgb);
    case Diffuse: return Var(surface.blendedDiffuseColor.rgb);
    case Map:
        return Var(sampleTextureMap(u.textureMap, material.jitterAxes, Var(u.textureMapMatrix),
                                    attributesOf(material, u.textureMap))
                       .rgb);
    case ViewDependent: {
        // Facing is 1 when looking straight at the surface and 0 at grazing angles or from behind,
        // so the texture is read from u = 0 in the middle to u = 1 at the rim. It is sampled
        // directly, without placement, matrix or edge cut. The normal must have unit length.
        const Var facing = Tintwork::max(Var(0.0), Tintwork::dot(surface.normal, Tintwork::normalize(surface.eyeVector)));
        return Var(u.textureMap.sample(Tintwork::Vec2(1.0 - facing, Var(0.5))).rgb);
    }
    // An unknown model yields a default-constructed expression, not a colour.
    default: return Var();
    }
}

Var VxMaterialLayer::tangentSpaceToEyeSpace(const Var& tangent, const Var& bitangent, const Var& n, const Var& N)
{
    const Var zero = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0));
    const Var t = Tintwork::normalize(tangent);
    const Var b = Tintwork::normalize(bitangent);
    const Var t1 = t - N * Tintwork::dot(t, N);
    // With N of unit length, the length of t1 is the sine of the angle between tangent and normal.
    // Within about 5.7 degrees of N the tangent gives no usable direction and is replaced by zero.
    const Var T = Tintwork::cond(Tintwork::length(t1) > Var(0.1), Tintwork::normalize(t1), zero);
    const Var b1 = b - N * Tintwork::dot(b, N);
    // Removing the share along T as well makes the frame orthogonal even when the given tangents
    // are skewed.
    const Var b2 = b1 - T * Tintwork::dot(b1, T);
    const Var B = Tintwork::cond(Tintwork::length(b2) > Var(0.1), Tintwork::normalize(b2), zero);
    // A tangent that was dropped contributes nothing: with both gone, n = (0.6, 0, 0.8) simply
    // returns N.
    return Tintwork::normalize(N * Var(n.z) + T * Var(n.x) + B * Var(n.y));
}

namespace {

Var noiseRow(const SamplerAttributes& a)
{
    // Basis 1 picks the texture row by the index uniform, so objects with different indices can
    // read different noise; otherwise row 0 is used.
    return a.placementBasis == 1 ? Var(VxMaterial::index()) : Var(0.0);
}

} // namespace

Var VxMaterialLayer::sampleTextureMap1DNoiseLinear(Tintwork::Sampler sampler, const SamplerAttributes& a,
                                                   const Var& c)
{
    const Var d = Tintwork::length(Var(c.x));
    const Var v = noiseRow(a);
    const Var s1 = sampler.sample(Tintwork::Vec2(d, v));
    // The first look-up supplies a threshold in b and a base coordinate in r; where d lies below
    // the threshold, 3 is added. With b = 5.4 and r = 5, d = 5.2 reads at 8, whereas d = 5.5 reads
    // at 5.
    const Var u = 3.0 * (1.0 - Tintwork::step(Var(s1.b), d)) + Var(s1.r);
    return Var(sampler.sample(Tintwork::Vec2(u, v)).g);
}

Var VxMaterialLayer::sampleTextureMap1DNoiseCircular(Tintwork::Sampler sampler, const SamplerAttributes& a,
                                                     const Var& c)
{
    const double pi = 3.141592653589793;
    const Var r = Tintwork::length(c);
    const Var n = Tintwork::normalize(c);
    // atan covers only half a turn, so directions with negative x get another pi and the angle
    // runs from 0 to 2 pi: (1, 0) gives pi / 2 and (-1, 0) gives 3 pi / 2.
    const Var angle = Tintwork::atan(Var(n.y) / Var(n.x)) + pi / 2 + (1.0 - Tintwork::step(Var(0.0), Var(n.x))) * pi;
    const Var v = noiseRow(a);
    // Rings are 3 units wide and the step grows with the ring number: r = 7 lies in ring 2 and
    // gives twice the angle, while ring 0 gives 0.
    const Var k = Tintwork::floor(r / 3.0) * angle;
    const Var s1 = sampler.sample(Tintwork::Vec2(r, v));
    // Here the threshold in b is compared with the angle, not with the distance as in the linear
    // variant.
    const Var u = k * (1.0 - Tintwork::step(Var(s1.b), angle)) + Var(s1.r);
    return Var(sampler.sample(Tintwork::Vec2(u, v)).g);
}

Var VxMaterialLayer::sampleTextureMap1DRadialNoise(Tintwork::Sampler sampler, const KWVector3<bool>& jitter,
                                                   const Var& T, const SamplerAttributes& a)
{
    if (!a.used)
        return Var(0.0);
    Var pX, pY, pZ;
    texturePlacementVertex(a.placementBasis, jitter, pX, pY, pZ);
    if (!a.triplanar)
        return sampleTextureMap1DNoiseCircular(sampler, a, Var((T * pZ).xy));
    const Var turned = a.rotateSideTexture ? T * Tintwork::Mat4(quarterTurnZ()) : T;
    // The side projections use just the x coordinate left after the matrix, so the quarter turn
    // decides which axis the noise follows. Only the Z projection shows rings.
    const Var nX = sampleTextureMap1DNoiseLinear(sampler, a, Var((turned * pX).xy));
    const Var nY = sampleTextureMap1DNoiseLinear(sampler, a, Var((turned * pY).xy));
    const Var nZ = sampleTextureMap1DNoiseCircular(sampler, a, Var((T * pZ).xy));
    const Var w = calculateTriplanarNormal();
    // The weights are those of the colour textures, so noise and colour change planes at the same
    // places.
    return Var(w.x) * nX + Var(w.y) * nY + Var(w.z) * nZ;
}
