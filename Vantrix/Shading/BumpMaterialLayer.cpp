/*
 * Builds the shader expressions that bend the surface normal by a bump map. computeNormal hands
 * over to the blend operator, which has the layer sample its map and then adds the result to the
 * surface normal or replaces it; Multiply instead scales by the luminance of a texture. Sampling
 * picks LEAN or ordinary maps, projects them once or along three axes, applies the gain in tangent
 * space and ends in eye space. The operators share the running normal, its offset and the LEAN
 * moments in the surface properties, so the order of layers matters.
 */
#include <Vantrix/Shading/BumpMaterialLayer.h>

#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWColorLuminance.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;
using Sample = BumpMaterialLayer::BumpMapSample;

Var bumpVec3(double x, double y, double z) { return Tintwork::Vec3(Var(x), Var(y), Var(z)); }

/// The turn by ±90 degrees about z of the side projections.
Var bumpQuarterTurn(bool positive)
{
    // The two signs give matrices that are transposes of each other, so the negative turn exactly
    // undoes the positive one.
    const double s = positive ? 1.0 : -1.0;
    return Tintwork::Mat4(KWMatrix44Tmpl<double>(0, -s, 0, 0, s, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
}

/// The tangent frame of the map's placement: the images of x and y under
/// the inverse of the bump matrix.
void placementFrame(const VxMaterialLayerUniform& u, Var& T0, Var& B0)
{
    // The matrix leads from placement to texture coordinates, so tangents need its inverse. Only
    // directions count: doubling x gives (0.5, 0, 0), which normalises back to (1, 0, 0).
    const Var inv = Tintwork::inverse(Var(Var(u.bumpMapMatrix).xyz));
    T0 = Tintwork::normalize(inv * bumpVec3(1, 0, 0));
    B0 = Tintwork::normalize(inv * bumpVec3(0, 1, 0));
}

/// The three eye-space normals of the triplanar projections combined by the
/// weights.
Var combineTriplanar(const Var& nx, const Var& ny, const Var& nz, const Var& T0, const Var& B0, const Var& N0)
{
    const Var nm = VxMaterial::normalMatrix();
    const Var zero(0.0);
    const Var Nz = VxMaterialLayer::tangentSpaceToEyeSpace(nm * T0, nm * B0, nz, N0);
    // Each side projection lays the two in-plane components of the frame into its own plane. With
    // T0 = (1, 0, 0) the x projection gets tangent (0, 1, 0) and the y projection (1, 0, 0).
    const Var Nx = VxMaterialLayer::tangentSpaceToEyeSpace(nm * Tintwork::Vec3(zero, Var(T0.x), Var(T0.y)),
                                                           nm * Tintwork::Vec3(zero, Var(B0.x), Var(B0.y)), nx, N0);
    const Var Ny = VxMaterialLayer::tangentSpaceToEyeSpace(nm * Tintwork::Vec3(Var(T0.x), zero, Var(T0.y)),
                                                           nm * Tintwork::Vec3(Var(B0.x), zero, Var(B0.y)), ny, N0);
    const Var w = VxMaterialLayer::calculateTriplanarNormal();
    return Nx * Var(w.x) + Ny * Var(w.y) + Nz * Var(w.z);
}

/// The coordinates of the three projections, the side ones turned when the
/// attributes say so (before the bump matrix).
void projectionCoordinates(const VxLayeredMaterial& material, const VxMaterialLayerUniform& u,
                           const SamplerAttributes& a, Var& cX, Var& cY, Var& cZ)
{
    Var pX, pY, pZ;
    VxMaterialLayer::texturePlacementVertex(a.placementBasis, material.jitterAxes, pX, pY, pZ);
    const Var M(u.bumpMapMatrix);
    // Only the two side projections turn; cZ uses the bump matrix alone. Normals sampled at turned
    // coordinates must go through turnBack afterwards.
    const Var turned = a.rotateSideTexture ? M * bumpQuarterTurn(true) : M;
    cX = Var((turned * pX).xy);
    cY = Var((turned * pY).xy);
    cZ = Var((M * pZ).xy);
}

/// A side normal turned back by −90 degrees about z.
Var turnBack(const Var& n)
{
    return Var((bumpQuarterTurn(false) * Tintwork::Vec4(n, Var(1.0))).xyz);
}

} // namespace

// The operator keeps a pointer to this layer and reads its ID and maps through it at evaluation,
// so it must not be used after the layer is gone.
BumpMaterialLayer::BumpMaterialLayer(std::intptr_t source, KWWorkingGamutValue gamut)
    : VxMaterialLayer(source), blendOperator(new Add(this)), workingGamut(gamut)
{
    affectedByBump = false;
}
BumpMaterialLayer::~BumpMaterialLayer() = default;

void BumpMaterialLayer::computeNormal(const LayerContext& context, SurfaceProperties& surface)
{
    // A missing operator is an error here, whereas writeHash simply leaves it out.
    if (!blendOperator)
        throw_KWNullPointerException(false);
    blendOperator->eval(context, surface);
}

// The layer's work is done in computeNormal, so it contributes no colour.
void BumpMaterialLayer::computeColor(const LayerContext&, SurfaceProperties&) {}

void BumpMaterialLayer::writeHash(KWHashWriteStream& out)
{
    VxMaterialLayer::writeHash(out);
    out.writeValue("P17BumpMaterialLayer");
    if (blendOperator)
        blendOperator->writeHash(out);
    out.writeValue(gainMethod);
}

bool BumpMaterialLayer::sampleBumpMap(const VxLayeredMaterial& material, const VxMaterialLayerUniform& u,
                                      const SurfaceProperties& surface, BumpMapSample& sample) const
{
    // LEAN needs both maps. When samplers are limited, the first one alone still serves as an
    // ordinary normal map, since its xyz is the normal; this saves a sampler but yields no
    // moments. Without any usable map the sample stays untouched and the answer is false.
    const bool lean = material.isSamplerUsed(u.bumpMapLean1) && material.isSamplerUsed(u.bumpMapLean2);
    if (lean && unlimitedSamplers)
        sample = sampleLeanBumpMap(material, u, surface);
    else if (lean)
        sample = sampleRegularBumpMap(material, u, surface, true);
    else if (material.isSamplerUsed(u.bumpMap))
        sample = sampleRegularBumpMap(material, u, surface, false);
    else
        return false;
    return true;
}

Sample BumpMaterialLayer::sampleRegularBumpMap(const VxLayeredMaterial& material, const VxMaterialLayerUniform& u,
                                               const SurfaceProperties& surface, bool lean1) const
{
    // The casts bring both members to their common base, so the reference binds to the chosen
    // sampler without copying it.
    const Tintwork::Sampler& map = lean1 ? static_cast<const Tintwork::Sampler&>(u.bumpMapLean1)
                                         : static_cast<const Tintwork::Sampler&>(u.bumpMap);
    const SamplerAttributes a = attributesOf(material, map);
    Var T0, B0;
    placementFrame(u, T0, B0);
    Var cX, cY, cZ;
    projectionCoordinates(material, u, a, cX, cY, cZ);
    Sample s;
    // Without triplanar mapping only the third projection is sampled.
    if (!a.triplanar) {
        const Var n(map.sample(cZ).rgb);
        const Var nm = VxMaterial::normalMatrix();
        s.normal = tangentSpaceToEyeSpace(nm * T0, nm * B0, n, surface.geometricNormal);
        return s;
    }
    // The gain has to act while z is still the map's own normal axis; combineTriplanar returns
    // eye-space normals, where scaling x and y would mean something else.
    Var nx = adjustBumpMapGain(u, Var(map.sample(cX).rgb));
    Var ny = adjustBumpMapGain(u, Var(map.sample(cY).rgb));
    const Var nz = adjustBumpMapGain(u, Var(map.sample(cZ).rgb));
    if (a.rotateSideTexture) {
        nx = turnBack(nx);
        ny = turnBack(ny);
    }
    s.normal = combineTriplanar(nx, ny, nz, T0, B0, surface.geometricNormal);
    return s;
}

Sample BumpMaterialLayer::sampleLeanBumpMap(const VxLayeredMaterial& material, const VxMaterialLayerUniform& u,
                                            const SurfaceProperties& surface) const
{
    // The attributes of the first LEAN map govern both, because sampleLeanMap reads the two at the
    // same coordinates.
    const SamplerAttributes a = attributesOf(material, u.bumpMapLean1);
    Var T0, B0;
    placementFrame(u, T0, B0);
    Var cX, cY, cZ;
    projectionCoordinates(material, u, a, cX, cY, cZ);
    if (!a.triplanar) {
        Sample s = sampleLeanMap(cZ, u);
        const Var nm = VxMaterial::normalMatrix();
        s.normal = tangentSpaceToEyeSpace(nm * T0, nm * B0, s.normal, surface.geometricNormal);
        return s;
    }
    Sample sx = sampleLeanMap(cX, u);
    Sample sy = sampleLeanMap(cY, u);
    const Sample sz = sampleLeanMap(cZ, u);
    if (a.rotateSideTexture) {
        sx.normal = turnBack(sx.normal);
        sy.normal = turnBack(sy.normal);
    }
    const Var w = calculateTriplanarNormal();
    Sample s;
    // This sample is assembled by hand, so the flag must be set here or the operators would ignore
    // the moments.
    s.isLean = true;
    s.normal = combineTriplanar(sx.normal, sy.normal, sz.normal, T0, B0, surface.geometricNormal);
    s.leanMoment1 = sx.leanMoment1 * Var(w.x) + sy.leanMoment1 * Var(w.y) + sz.leanMoment1 * Var(w.z);
    s.leanMoment2 = sx.leanMoment2 * Var(w.x) + sy.leanMoment2 * Var(w.y) + sz.leanMoment2 * Var(w.z);
    return s;
}

Sample BumpMaterialLayer::sampleLeanMap(const Var& q, const VxMaterialLayerUniform& u) const
{
    const Var l1 = u.bumpMapLean1.sample(q);
    const Var l2 = u.bumpMapLean2.sample(q);
    Sample s;
    // Unpacks what NbcLean1 and NbcLean2 store: the first moment is the slope (bx, by), the second
    // (bx², by², bx·by), whose last term comes from the first map's alpha. A normal (0.6, 0, 0.8)
    // gives (0.75, 0) and (0.5625, 0, 0).
    s.normal = Var(l1.xyz);
    s.leanMoment1 = Tintwork::Vec2(Var(l2.x), Var(l2.y));
    s.leanMoment2 = Tintwork::Vec3(Var(l2.z), Var(l2.w), Var(l1.w));
    s.isLean = true;
    adjustBumpMapGain(u, s);
    return s;
}

void BumpMaterialLayer::adjustBumpMapGain(const VxMaterialLayerUniform& u, BumpMapSample& s) const
{
    const Var g(u.bumpMapGain);
    const Var n = s.normal;
    Var factor = g;
    if (gainMethod == 2) {
        // Scales the tilt and leaves z: (0.6, 0, 0.8) at gain 2 becomes (1.2, 0, 0.8), normalised
        // to about (0.832, 0, 0.555).
        s.normal = Tintwork::normalize(Tintwork::Vec3(Var(n.x) * g, Var(n.y) * g, Var(n.z)));
    } else if (gainMethod == 0) {
        const Var Z = bumpVec3(0, 0, 1);
        // Moves the normal along the line from straight up: (0.6, 0, 0.8) at gain 2 gives v =
        // (1.2, 0, 0.6) of length about 1.342. The factor, about 1.49, is thus the scale that x
        // and y really received.
        const Var v = Z + (n - Z) * g;
        s.normal = Tintwork::normalize(v);
        factor = g / Tintwork::length(v);
    } else {
        const Var slope = Tintwork::Vec2(Var(n.x) / Var(n.z), Var(n.y) / Var(n.z)) * g;
        // A slope longer than 1 is cut to length 1: 0.75 at gain 2 is 1.5, so t is (1, 0) and z is
        // 0. The min below keeps rounding from making the root's argument negative.
        const Var t = slope * (1.0 / Tintwork::max(Var(1.0), Tintwork::length(slope)));
        s.normal = Tintwork::Vec3(Var(t.x), Var(t.y),
                                  Tintwork::sqrt(1.0 - Tintwork::min(Var(1.0), Tintwork::dot(t, t))));
    }
    if (s.isLean) {
        s.leanMoment1 = s.leanMoment1 * factor;
        s.leanMoment2 = s.leanMoment2 * factor;
    }
}

Var BumpMaterialLayer::adjustBumpMapGain(const VxMaterialLayerUniform& u, const Var& normal) const
{
    BumpMapSample s;
    s.normal = normal;
    adjustBumpMapGain(u, s);
    return s.normal;
}

void BumpMaterialLayer::Add::eval(const LayerContext& context, SurfaceProperties& surface)
{
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(context.material, owner->layerID);
    Sample s;
    if (!owner->sampleBumpMap(*context.material, u, surface, s))
        return;
    // Offsets from the geometric normal add up over the layers. With (0, 0, 1) and no earlier
    // offset, two layers of (0.6, 0, 0.8) give the offset (1.2, 0, -0.4) and a normal of about
    // (0.894, 0, 0.447).
    surface.normalOffset = surface.normalOffset + (s.normal - surface.geometricNormal);
    surface.normal = Tintwork::normalize(surface.normalOffset + surface.geometricNormal);
    if (!s.isLean)
        return;
    // Each further layer takes half the weight, so after three LEAN layers the first two count a
    // quarter each and the last one half.
    if (surface.hasLeanMoments) {
        surface.leanMoment1 = 0.5 * surface.leanMoment1 + 0.5 * s.leanMoment1;
        surface.leanMoment2 = 0.5 * surface.leanMoment2 + 0.5 * s.leanMoment2;
    } else {
        surface.leanMoment1 = s.leanMoment1;
        surface.leanMoment2 = s.leanMoment2;
        surface.hasLeanMoments = true;
    }
}

void BumpMaterialLayer::Replace::eval(const LayerContext& context, SurfaceProperties& surface)
{
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(context.material, owner->layerID);
    Sample s;
    if (!owner->sampleBumpMap(*context.material, u, surface, s))
        return;
    if (s.isLean) {
        // Discards what earlier layers added; a later Add continues from this offset.
        surface.normalOffset = s.normal - surface.geometricNormal;
        surface.normal = Tintwork::normalize(s.normal);
        surface.hasLeanMoments = true;
        surface.leanMoment1 = s.leanMoment1;
        surface.leanMoment2 = s.leanMoment2;
    } else {
        surface.normalOffset = s.normal;
        surface.normal = s.normal;
    }
}

void BumpMaterialLayer::Multiply::eval(const LayerContext& context, SurfaceProperties& surface)
{
    VxLayeredMaterial& material = *context.material;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, owner->layerID);
    // This operator reads the layer's texture map instead of a bump map, and leaves the surface as
    // it is when that map is unused.
    const SamplerAttributes a = attributesOf(material, u.textureMap);
    if (!a.used)
        return;
    const Var t = sampleTextureMap(u.textureMap, material.jitterAxes, Var(u.textureMapMatrix), a);
    // The weights that reduce a colour to luminance depend on the working gamut, so the layer has
    // to carry it.
    const KWVector3<double> k = KWGetWorkingColorSpaceLuminanceCoefficients(owner->workingGamut);
    const Var lum = Tintwork::dot(Var(t.rgb), bumpVec3(k.x, k.y, k.z));
    if (surface.hasLeanMoments) {
        surface.normalOffset = surface.normalOffset * lum;
        surface.normal = Tintwork::normalize(surface.normalOffset);
        surface.leanMoment1 = surface.leanMoment1 * lum;
        surface.leanMoment2 = surface.leanMoment2 * lum;
    } else {
        surface.normal = Tintwork::normalize(surface.normal * lum);
    }
}
