// Diffuse layers drawn through the layered material's program on llvmpipe:
// the eight blend modes over a half-covered colour below (worked out in
// double precision here), the mask and alpha rules of each, and the lit
// diffuse term of a directional light on a plane (Lambert, and Oren-Nayar
// at roughness 0) beside an ambient light.

#include "../VxMaterialTestSupport.h"
#include "support/GoldenImage.h"
#include "support/MaterialSphere.h"

#include <Vantrix/VxContext.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorLuminance.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>
#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <vector>
#include <cmath>
#include <string>

namespace GLe = Rasterine::GLenums;

using namespace Tintwork;
using namespace shadingtest;

namespace diffuselayertest {

using V4 = std::array<double, 4>;

// Scene IDs for the two kinds of light. A light's uniforms are looked up through VxLightInfo::get
// from a VxLight value, so two lights made separately with the same ID and type reach the same
// uniforms; the insertion test relies on this. The two values must differ, because some tests use
// both lights in one context.
constexpr int kAmbientLight = 41;
constexpr int kSunLight = 42;

// The operators work component by component on all four values, alpha included, so scaling a
// colour by an alpha also scales its fourth component. That is what turns an opaque colour into a
// premultiplied one.
V4 operator*(const V4& a, double s) { return {a[0] * s, a[1] * s, a[2] * s, a[3] * s}; }
V4 operator*(const V4& a, const V4& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]}; }
V4 operator+(const V4& a, const V4& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
V4 operator-(const V4& a, const V4& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }
// The same value in all four components, for the "1 − x" steps of the formulas.
V4 all(double v) { return {v, v, v, v}; }

/// The diffuse colour a mode leaves over D, for the layer colour c (alpha 1
/// without a texture), alpha k, mask m and the "over" and "occlusion"
/// values (the table of the blend modes, in double precision).
V4 blended(int mode, const V4& D, const V4& c, double k, double m, double over)
{
    // The numbers below follow D = (0.4, 0.2, 0.1, 0.5), c = (0.2, 0.6, 1, 1) and k = 0.6, with m
    // = 1 unless stated, so c·k is (0.12, 0.36, 0.6, 0.6).
    switch (mode) {
    // Replace drops D and ignores m: the result is c·k = (0.12, 0.36, 0.6, 0.6).
    case 1: return c * k;
    // D fades by the coverage actually laid down, k·m, not by k alone. With m = 1 the result is
    // (0.28, 0.44, 0.64, 0.8); with m = 0.5 the coverage is 0.3 and the result is (0.34, 0.32,
    // 0.37, 0.65).
    case 2: {
        const V4 cm = c * m;
        return cm * k + D * (1 - k * cm[3]);
    }
    // The colours add while the alpha is the larger of the two: (0.52, 0.56, 0.7, 0.6). Nothing is
    // clamped, so at k = 1 blue comes to 1.1, and the drawn pixel has to carry that value too.
    case 3: {
        const V4 s = c * m * k;
        return {D[0] + s[0], D[1] + s[1], D[2] + s[2], std::max(D[3], s[3])};
    }
    // The layer is put under D and over D, and "over" mixes the two results. Here under = (0.46,
    // 0.38, 0.4, 0.8) and overed = (0.28, 0.44, 0.64, 0.8). Both alphas equal D.a + s.a − D.a·s.a,
    // so "over" moves the colour but not the alpha. At "over" 1 this is the same as mode 2.
    case 4: {
        const V4 s = c * m * k;
        const V4 under = s * (1 - D[3]) + D;
        const V4 overed = s + D * (1 - s[3]);
        return under + (overed - under) * over;
    }
    // The alpha is the union of both coverages, ra = 0.5 + 0.6 − 0.3 = 0.8, and f = 0.6 / 0.8 =
    // 0.75 is the layer's share of it. Red becomes 0.25·0.4 + 0.75·(0.5·0.12 + 0.5·0.4·0.12) =
    // 0.163. The floor of 1e-6 stands in for ra when both alphas are 0, so f is then 0 instead of
    // 0 / 0.
    case 5: {
        const V4 s = c * m * k;
        const double ra = D[3] + s[3] - D[3] * s[3];
        const double f = s[3] / std::max(ra, 1e-6);
        V4 r;
        for (int i = 0; i < 3; ++i)
            r[i] = (1 - f) * D[i] + f * ((1 - D[3]) * s[i] + D[3] * D[i] * s[i]);
        r[3] = ra;
        return r;
    }
    // k fades the colour factor from 1 towards c·m, but the alpha factor is c.a·m whatever k is.
    // With m = 1 the result is (0.208, 0.152, 0.1, 0.5); with m = 0.5 the alpha drops to 0.25, and
    // it would do so even at k = 0.
    case 6: {
        const V4 cm = c * m;
        return D * V4{1 + (cm[0] - 1) * k, 1 + (cm[1] - 1) * k, 1 + (cm[2] - 1) * k, cm[3]};
    }
    // D is multiplied by the layer laid over white, and m is not read. The factor is (0.52, 0.76,
    // 1, 1), so for an opaque c this gives the same result as mode 6 does at m = 1.
    case 7: {
        const V4 s = c * k;
        return D * (s + all(1) * (1 - s[3]));
    }
    // The layer is laid over opaque black, weighted by D's alpha, and then screened onto D. Here t
    // = (0.06, 0.18, 0.3, 0.5) and the result is (0.436, 0.344, 0.37, 0.75). The black brings its
    // own alpha, so the alpha is 0.75 at k = 0 as well, where the colour stays that of D.
    case 8: {
        const V4 s = c * k * m;
        const V4 t = (s + V4{0, 0, 0, 1} * (1 - s[3])) * D[3];
        return all(1) - (all(1) - D) * (all(1) - t);
    }
    }
    // Reached for a mode outside 1 to 8, which leaves D as it is.
    return D;
}

// Sets just the type and the ID. Colour, direction and attenuation are not taken from this value
// by the tests; they are written as uniforms of the material under the light's VxLightInfo.
VxLight makeLight(int id, VxLight::Type type)
{
    VxLight l;
    l.type = type;
    l.solidSceneID = static_cast<std::uint32_t>(id);
    return l;
}

// Writes uniforms that belong to the current GL context and not to a material, so a context must
// be current. They outlast a single draw, which is why the tests call this again before they set
// up the next one. The placement matrix is not among them: a test that samples a texture has to
// set it as well.
void setScene()
{
    UniformData& data = UniformData::getCurrentContextUniformData();
    // With w = 0 the eye is a direction, not a point, so the view vector is (0, 0, 1) at every
    // pixel. The Oren-Nayar test takes its V from this.
    data.set(VxMaterial::eyePosH(), KWVector4<double>(0, 0, 1, 0));
    data.set(VxMaterial::rootMatrix(), KWMatrix44Tmpl<double>());
    data.set(VxMaterial::inverseViewMatrix(), KWMatrix44Tmpl<double>());
    // All four fade uniforms get zero vectors, and the expected colours contain no factor for
    // distance.
    for (const Uniform* u : {&VxMaterial::nearFadeZero(), &VxMaterial::nearFadeOne(), &VxMaterial::farFadeZero(),
                             &VxMaterial::farFadeOne()})
        data.set(*u, KWVector3<double>(0, 0, 0));
}

/// A diffuse layer of the mode with plain colour c (its alpha is not read),
/// alpha k, "over" (1 unless given) and "occlusion" 1, intensity 1.
KWPtr<DiffuseMaterialLayer> addLayer(VxLayeredMaterial& m, int mode, const V4& c, double k, double over = 1.0)
{
    // The order matters here: the layer must be appended before its uniforms are looked up,
    // because they are found by the layer's ID, and IDs count the layers within one material (0,
    // 1, ...).
    KWPtr<DiffuseMaterialLayer> layer(new DiffuseMaterialLayer(mode));
    layer->setBlendMode(mode);
    m.appendLayer(layer);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
    // The colour's alpha is written as 0.25 although the formulas take it as 1. A shader that read
    // it would be found out at once: Replace at k = 0.6 would give alpha 0.15 in place of 0.6.
    m.addUniformValue(u.color, c[0], c[1], c[2], 0.25);
    m.addUniformValue(u.diffuseAlpha, k);
    m.addUniformValue(u.diffuseIntensity, 1.0);
    m.addUniformValue(u.over, over);
    m.addUniformValue(u.occlusion, 1.0);
    // Starting values for a plain Lambert term. The Oren-Nayar test writes roughness and soften
    // again after this call, and expects the later values to count.
    m.addUniformValue(u.roughness, 0.0);
    m.addUniformValue(u.soften, 0.0);
    return layer;
}

// Expects one colour over the whole picture, four floats to a pixel. An empty vector has nothing
// to compare and so passes. Use it for uniform results; expectLayerColour handles those that vary
// across the quad.
void expectEverywhere(const std::vector<float>& pixels, const V4& want, double tolerance, const std::string& what)
{
    // Counts the components that are off, but reports just the first three, so that a wrong shader
    // doesn't print a line for every pixel. The comparison is written as !(difference <=
    // tolerance) because a NaN fails it and so counts as a miss; "difference > tolerance" would
    // let NaN through.
    int misses = 0;
    for (std::size_t p = 0; p < pixels.size() / 4; ++p)
        for (int k = 0; k < 4; ++k)
            if (!(std::fabs(pixels[4 * p + static_cast<std::size_t>(k)] - want[static_cast<std::size_t>(k)]) <=
                  tolerance) &&
                ++misses <= 3)
                ADD_FAILURE() << what << ": pixel " << p << " component " << k << " is "
                              << pixels[4 * p + static_cast<std::size_t>(k)] << ", want " << want[static_cast<std::size_t>(k)];
}

// Adds nothing to its base. Tests that draw use this fixture; the last test of the file makes no
// GL call and uses plain TEST.
class DiffuseMaterialLayerGL : public plexa::test::GLContextTest {};

TEST_F(DiffuseMaterialLayerGL, BlendModesOverAHalfCoveredColour)
{
    // Below: Replace with colour (0.8, 0.4, 0.2) at alpha 0.5, so D is
    // premultiplied (0.4, 0.2, 0.1, 0.5). A white ambient light of intensity
    // 1 makes the output (D.rgb · D.a, D.a) of the blended D.
    const V4 below{0.8, 0.4, 0.2, 1};
    const V4 D = below * 0.5;
    const V4 c{0.2, 0.6, 1.0, 1};
    // The end values of k are cases of their own. At k = 0, modes 2 to 7 must give back D, Replace
    // must give zero in all components, and mode 8 must keep D's colour with alpha 0.75. At k = 1
    // the layer counts in full.
    for (int mode = 1; mode <= 8; ++mode)
        for (double k : {0.0, 0.6, 1.0}) {
            setScene();
            // A new material for each combination, so no layer, uniform or program choice carries
            // over from the previous mode.
            VxLayeredMaterial m;
            addLayer(m, 1, below, 0.5);
            addLayer(m, mode, c, k);
            m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
            const VxLight ambient = makeLight(kAmbientLight, VxLight::kAmbient);
            // A light takes two steps: its colour goes into the material's uniforms here, and the
            // light itself goes into the context's light set below. The context handed to the draw
            // says which lights there are, the uniforms say how bright they are.
            m.addUniformValue(VxLightInfo::get(ambient).ambient, 1.0, 1.0, 1.0, 1.0);
            VxContext context;
            context.lightSet.add(ambient);
            const V4 d = blended(mode, D, c, k, 1.0, 1.0);
            // Lighting yields the premultiplied colour times its alpha once more. Mode 2 at k =
            // 0.6 has d = (0.28, 0.44, 0.64, 0.8), so the pixel must be (0.224, 0.352, 0.512,
            // 0.8).
            const V4 want{d[0] * d[3], d[1] * d[3], d[2] * d[3], d[3]};
            expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), want, 1e-4,
                             "mode " + std::to_string(mode) + ", k " + std::to_string(k));
        }
}

TEST_F(DiffuseMaterialLayerGL, OverUnderMixesUnderAndOverByOver)
{
    // The half-covered colour below of the test above; an OverUnder layer
    // of alpha 0.6 with "over" 0 goes under it, with 0.5 halfway, with 1
    // over it.
    const V4 below{0.8, 0.4, 0.2, 1};
    const V4 D = below * 0.5;
    const V4 c{0.2, 0.6, 1.0, 1};
    const double k = 0.6;
    for (double over : {0.0, 0.5, 1.0}) {
        setScene();
        VxLayeredMaterial m;
        addLayer(m, 1, below, 0.5);
        // The blend mode test leaves "over" at addLayer's default of 1, where mode 4 can't be told
        // from mode 2. This test supplies the other values.
        addLayer(m, 4, c, k, over);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        const VxLight ambient = makeLight(kAmbientLight, VxLight::kAmbient);
        m.addUniformValue(VxLightInfo::get(ambient).ambient, 1.0, 1.0, 1.0, 1.0);
        VxContext context;
        context.lightSet.add(ambient);
        // Written out again instead of calling blended(), with m = 1. The alpha of d is 0.8 in all
        // three cases, while red goes from 0.46 through 0.37 to 0.28.
        const V4 s = c * k;
        const V4 under = s * (1 - D[3]) + D;
        const V4 overed = s + D * (1 - s[3]);
        const V4 d = under + (overed - under) * over;
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {d[0] * d[3], d[1] * d[3], d[2] * d[3], d[3]},
                         1e-4, "over " + std::to_string(over));
    }
}

TEST_F(DiffuseMaterialLayerGL, OrenNayarAddsTheAzimuthTermOffTheNormal)
{
    // The surface normal (0.6, 0, 0.8) against the view along z: NV = 0.8,
    // so g is not 0 and the B term shows where the light's azimuth about the
    // normal lies on the side of the view's.
    struct Case {
        double lx, ly, lz; // towards the light
        double roughness, soften;
    };
    // The first two cases differ in soften alone, so a shader that ignored it would fail one of
    // them. The last repeats the second case's light and soften at roughness 0, where A = 1, B = 0
    // and the trailing factor is 1, which leaves max(0, NL).
    const Case cases[] = {
        {-0.6, 0.4, 0.8, 0.5, 0.0}, {-0.6, 0.4, 0.8, 0.5, 0.3}, {0.0, 0.0, 1.0, 0.8, 0.1},
        {1.0, 0.2, 0.5, 0.5, 0.0},  // azimuth opposite the view's: A alone
        {-0.6, 0.4, 0.8, 0.0, 0.3}, // roughness 0: Lambert
    };
    const std::array<double, 3> N{0.6, 0, 0.8};
    const std::array<double, 3> V{0, 0, 1};
    auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    // The direction of v within the surface: its part along N is taken out and the rest is scaled
    // to length 1. For V that is (−0.48, 0, 0.36) / 0.6 = (−0.8, 0, 0.6). A v parallel to N would
    // leave length 0 and a division by it, so a new case must not put the light straight along the
    // normal.
    auto azimuth = [&](const std::array<double, 3>& v, double nv) {
        std::array<double, 3> p{v[0] - N[0] * nv, v[1] - N[1] * nv, v[2] - N[2] * nv};
        const double len = std::sqrt(dot(p, p));
        for (double& e : p)
            e /= len;
        return p;
    };
    const V4 colour{0.9, 0.5, 0.25, 1};
    const V4 sun{1.0, 0.8, 0.5, 1};
    for (const Case& c : cases) {
        setScene();
        VxLayeredMaterial m;
        KWPtr<DiffuseMaterialLayer> layer = addLayer(m, 2, colour, 1.0);
        // Without this switch the layer is lit by Lambert, and roughness and soften would have no
        // part in the expected value.
        layer->orenNayar = true;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.addUniformValue(u.roughness, c.roughness);
        m.addUniformValue(u.soften, c.soften);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        const VxLight directional = makeLight(kSunLight, VxLight::kDirectional);
        // The direction is normalised here, since NL below is used as a cosine and the same L goes
        // into the uniform.
        const double len = std::sqrt(c.lx * c.lx + c.ly * c.ly + c.lz * c.lz);
        const std::array<double, 3> L{c.lx / len, c.ly / len, c.lz / len};
        // A w of 0 marks a direction towards the light instead of a position, so L is the same for
        // every pixel.
        m.addUniformValue(VxLightInfo::get(directional).position, L[0], L[1], L[2], 0.0);
        m.addUniformValue(VxLightInfo::get(directional).diffuse, sun[0], sun[1], sun[2], sun[3]);
        // With (1, 0, 0) the light keeps its full strength; the expected colours have no
        // attenuation factor.
        m.addUniformValue(VxLightInfo::get(directional).attenuation, floatValue(ShapeVec3, {1, 0, 0}));
        VxContext context;
        context.lightSet.add(directional);
        const double NL = dot(N, L), NV = dot(N, V);
        // At roughness 0.5, s2 = 0.25, so A = 1 − 0.125 / 0.58 ≈ 0.784 and B = 0.1125 / 0.34 ≈
        // 0.331.
        const double s2 = c.roughness * c.roughness;
        const double A = 1 - 0.5 * s2 / (s2 + 0.33), B = 0.45 * s2 / (s2 + 0.09);
        // The smaller cosine belongs to the larger angle. The root over cb is then the sine of the
        // larger angle times the tangent of the smaller, and soften is added to that divisor. In
        // the first case ca ≈ 0.26 and cb = 0.8 give g ≈ 0.724; soften 0.3 makes the divisor 1.1
        // and g ≈ 0.527.
        const double ca = std::min(NL, NV), cb = std::max(NL, NV);
        const double g = std::sqrt((1 - ca * ca) * (1 - cb * cb)) / (c.soften + cb);
        const double cosPhi = dot(azimuth(V, NV), azimuth(L, NL));
        // The cosine of the azimuth is clamped at 0, so a light on the far side from the view gets
        // A alone. NL is clamped separately, so that a light behind the surface adds nothing. The
        // last factor brightens rough surfaces: 1.305 at roughness 0.5.
        const double f = std::max(0.0, NL) * (A + B * g * std::max(0.0, cosPhi)) * (1 + 0.61 * c.roughness);
        // There is no ambient light here, so the whole colour is the directional term. The layer
        // is opaque, and the factor by alpha is 1.
        const V4 want{colour[0] * sun[0] * f, colour[1] * sun[1] * f, colour[2] * sun[2] * f, 1};
        // The normal is current state of the GL context and applies to the quad drawn next.
        Rasterine::GL().normal3f(float(N[0]), float(N[1]), float(N[2]));
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        // Put back to GL's initial normal before anything is compared. The state outlasts the
        // draw, and other tests count on a plane that faces +z.
        Rasterine::GL().normal3f(0, 0, 1);
        expectEverywhere(pixels, want, 1e-5,
                         "light (" + std::to_string(c.lx) + ", " + std::to_string(c.ly) + ", " + std::to_string(c.lz) +
                             "), roughness " + std::to_string(c.roughness) + ", soften " + std::to_string(c.soften));
    }
}

TEST_F(DiffuseMaterialLayerGL, TheMaskScalesEveryModeButReplaceAndOverWhiteMultiply)
{
    // As above, with the upper layer masked by a grey mask map (red 0.5,
    // "maskAmount" (1, 0, 0, 0)): the layer mask m is 0.5 in every mode's
    // formula; Replace and OverWhiteMultiply do not read it.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    Rasterine::GL gl;
    unsigned mask = 0;
    gl.genTextures(1, &mask);
    gl.bindTexture(GLe::kTexture2D, mask);
    gl.texImage2D(GLe::kTexture2D, 0, GLe::kRGBA32F, 1, 1, 0, GLe::kRGBA, GLe::kFloat, grey);
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMinFilter, int(GLe::kNearest));
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMagFilter, int(GLe::kNearest));
    gl.bindTexture(GLe::kTexture2D, 0);
    const V4 below{0.8, 0.4, 0.2, 1};
    const V4 D = below * 0.5;
    const V4 c{0.2, 0.6, 1.0, 1};
    const double k = 0.6;
    for (int mode = 1; mode <= 8; ++mode) {
        setScene();
        UniformData& data = UniformData::getCurrentContextUniformData();
        // setScene() does not write this matrix, and the mask map's coordinate depends on it. With
        // the identity the coordinate is the quad's own (x, y).
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        addLayer(m, 1, below, 0.5);
        KWPtr<DiffuseMaterialLayer> masked = addLayer(m, mode, c, k);
        // The switch that makes the layer read its mask at all; binding a mask map is a separate
        // step.
        masked->masked = true;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, masked->getID());
        // wrap() is given the same GL name in every pass, and the test deletes that name once
        // after the loop, so the test stays the texture's owner.
        m.setTexture(u.maskMap, Rasterine::TextureHandle::wrap(mask), KWMatrix44Tmpl<double>());
        // The rectangle is corner (−1, −1) and size 2 × 2, exactly the quad, so the single texel
        // covers every pixel.
        data.set(u.maskMap.textureRect, KWVector4<double>(-1, -1, 2, 2));
        m.addUniformValue(u.textureMapMatrix, KWMatrix44Tmpl<double>());
        // The weights of the mask map's channels: red alone counts, which makes m = 0.5.
        m.addUniformValue(u.maskAmount, 1.0, 0.0, 0.0, 0.0);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        const VxLight ambient = makeLight(kAmbientLight, VxLight::kAmbient);
        m.addUniformValue(VxLightInfo::get(ambient).ambient, 1.0, 1.0, 1.0, 1.0);
        VxContext context;
        context.lightSet.add(ambient);
        // The layer below is not masked, so D is the same as before. Mode 2 now gives d = (0.34,
        // 0.32, 0.37, 0.65) and a pixel of (0.221, 0.208, 0.2405, 0.65).
        const V4 d = blended(mode, D, c, k, 0.5, 1.0);
        const V4 want{d[0] * d[3], d[1] * d[3], d[2] * d[3], d[3]};
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), want, 1e-4,
                         "masked mode " + std::to_string(mode));
    }
    // Deleted after the last draw, since the materials in the loop refer to it by name.
    gl.deleteTextures(1, &mask);
}

TEST_F(DiffuseMaterialLayerGL, DirectionalLightIsLambertAlsoForOrenNayarAtRoughnessZero)
{
    struct Case {
        double lx, ly, lz; // towards the light
        bool orenNayar;
    };
    // The light at (1, 0, −1) is behind the plane and must leave the ambient part alone instead of
    // darkening it. The light (0.6, 0, 0.8) appears with both models and must give the same colour
    // each time.
    const Case cases[] = {{0, 0, 1, false}, {0.6, 0, 0.8, false}, {0, -0.8, 0.6, true}, {1, 0, -1, false},
                          {0.6, 0, 0.8, true}};
    const V4 colour{0.9, 0.5, 0.25, 1};
    const V4 sun{1.0, 0.8, 0.5, 1};
    const double ambientLevel = 0.1;
    for (const Case& c : cases) {
        setScene();
        VxLayeredMaterial m;
        KWPtr<DiffuseMaterialLayer> layer = addLayer(m, 2, colour, 1.0);
        // addLayer has left roughness and soften at 0, so switching the model must not change the
        // picture.
        layer->orenNayar = c.orenNayar;
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        const VxLight ambient = makeLight(kAmbientLight, VxLight::kAmbient);
        const VxLight directional = makeLight(kSunLight, VxLight::kDirectional);
        m.addUniformValue(VxLightInfo::get(ambient).ambient, ambientLevel, ambientLevel, ambientLevel, 1.0);
        const double len = std::sqrt(c.lx * c.lx + c.ly * c.ly + c.lz * c.lz);
        m.addUniformValue(VxLightInfo::get(directional).position, c.lx / len, c.ly / len, c.lz / len, 0.0);
        m.addUniformValue(VxLightInfo::get(directional).diffuse, sun[0], sun[1], sun[2], sun[3]);
        m.addUniformValue(VxLightInfo::get(directional).attenuation, floatValue(ShapeVec3, {1, 0, 0}));
        VxContext context;
        context.lightSet.add(ambient);
        context.lightSet.add(directional);
        // The plane faces +z; the eye looks down −z.
        const double f = std::max(0.0, c.lz / len);
        // The ambient and directional terms add before the layer colour multiplies them. For the
        // light (0.6, 0, 0.8), f = 0.8, so the pixel is 0.9·(0.1 + 0.8) = 0.81 in red, 0.5·(0.1 +
        // 0.64) = 0.37 in green and 0.25·(0.1 + 0.4) = 0.125 in blue.
        V4 want;
        for (int i = 0; i < 3; ++i)
            want[static_cast<std::size_t>(i)] = colour[static_cast<std::size_t>(i)] * (ambientLevel + sun[static_cast<std::size_t>(i)] * f);
        // An opaque layer of mode 2 leaves alpha 1, so the colour needs no further factor.
        want[3] = 1;
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), want, 1e-4,
                         "light (" + std::to_string(c.lx) + ", " + std::to_string(c.ly) + ", " + std::to_string(c.lz) +
                             (c.orenNayar ? ") Oren-Nayar" : ")"));
    }
}

TEST_F(DiffuseMaterialLayerGL, AnInsertedLayerDrawsItsOwnUniformsThroughTheCache)
{
    // Both stacks end with a Replace layer on top; one has its layers
    // appended (IDs 0, 1 bottom up), the other has the second inserted under
    // the first (IDs 1, 0). The top reads "color_1" in the first and
    // "color_0" in the second, so each must get its own program.
    const V4 red{1, 0, 0, 1};
    const V4 green{0, 1, 0, 1};
    VxLayeredMaterial appended;
    VxLayeredMaterial inserted;
    // The layers are built by hand because addLayer can only append. Both get blend mode 1, so the
    // two stacks differ in the order of their IDs and in nothing the blend could show.
    for (VxLayeredMaterial* m : {&appended, &inserted}) {
        KWPtr<DiffuseMaterialLayer> first(new DiffuseMaterialLayer(1));
        KWPtr<DiffuseMaterialLayer> second(new DiffuseMaterialLayer(2));
        first->setBlendMode(1);
        second->setBlendMode(1);
        m->appendLayer(first);
        if (m == &appended)
            m->appendLayer(second);
        else
            m->insertLayer(0, second);
        // The colours go by ID, not by place in the stack: ID 0 is red and ID 1 is green in both
        // materials. The topmost opaque Replace layer decides the pixel, so the appended stack
        // must be green and the inserted one red.
        for (int id = 0; id < 2; ++id) {
            const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(m, id);
            const V4& c = id == 0 ? red : green;
            m->addUniformValue(u.color, c[0], c[1], c[2], 1.0);
            m->addUniformValue(u.diffuseAlpha, 1.0);
            m->addUniformValue(u.diffuseIntensity, 1.0);
        }
        m->addUniformValue(VxMaterial::globalAlpha(), 1.0);
        const VxLight ambient = makeLight(kAmbientLight, VxLight::kAmbient);
        m->addUniformValue(VxLightInfo::get(ambient).ambient, 1.0, 1.0, 1.0, 1.0);
    }
    // Both stacks have the same number of layers with the same modes, so the hash has to take in
    // the order of the IDs. If the hashes were equal, one stack could be drawn with the program of
    // the other and read the wrong colour uniform.
    EXPECT_NE(appended.getHash(), inserted.getHash());
    VxContext context;
    // A new VxLight with the ID and type used in the loop; it stands for the same light, so the
    // ambient uniforms written there apply.
    context.lightSet.add(makeLight(kAmbientLight, VxLight::kAmbient));
    setScene();
    expectEverywhere(materialtest::drawMaterial(appended, {}, 0.0, 0, &context), green, 1e-6, "appended");
    setScene();
    expectEverywhere(materialtest::drawMaterial(inserted, {}, 0.0, 0, &context), red, 1e-6, "inserted");
}

TEST_F(DiffuseMaterialLayerGL, TexturedLayersSampleInvertAndMask)
{
    // A 2 × 2 texture over the quad's [−1, 1)² (rectangle (−1, −1, 2, 2)):
    // red bottom left, green bottom right, blue top left, white top right.
    namespace gle = Rasterine::GLenums;
    Rasterine::GL gl;
    // Rows run from the bottom, as glTexImage2D reads them, with four floats to a texel.
    const float texels[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, 2, 2, 0, gle::kRGBA, gle::kFloat, texels);
    // GL's initial minifying filter reads mipmaps, and this texture has level 0 alone, so without
    // this line it would be incomplete. Nearest sampling also gives exact texel colours up to the
    // middle of the quad, which the comparison needs.
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.bindTexture(gle::kTexture2D, 0);
    // The texel that covers a pixel, found from the quadrant of its centre. A pixel on the right
    // in the lower half has q = 1, which is green.
    auto texel = [&texels](int i, int j) {
        const int q = (pixelY(j) < 0.5 ? 0 : 2) + (pixelX(i) < 0.5 ? 0 : 1);
        return V4{texels[4 * q], texels[4 * q + 1], texels[4 * q + 2], texels[4 * q + 3]};
    };
    struct Case {
        const char* what;
        bool invert, masked;
        std::function<V4(const V4&)> want; // from the texel under the pixel
    };
    // In the masked case the texture supplies both c and m. The red and white texels have m = 1
    // and come out unchanged, while green and blue have no red, so m = 0 and the pixel is zero in
    // all components, alpha included.
    const Case cases[] = {
        {"the texture as the layer colour", false, false, [](const V4& t) { return t; }},
        {"inverted", true, false, [](const V4& t) { return V4{1 - t[0], 1 - t[1], 1 - t[2], t[3]}; }},
        // Masked by the same texture's red: Over of c·m over nothing gives
        // D = c·m, lit white: (c.rgb·m·m, m).
        {"masked by red", false, true,
         [](const V4& t) { return V4{t[0] * t[0] * t[0], t[1] * t[0] * t[0], t[2] * t[0] * t[0], t[0]}; }},
    };
    for (const Case& c : cases) {
        setScene();
        UniformData& data = UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        // The masked case needs mode 2, because Replace does not read the mask. The plain colour
        // is black, so a layer that failed to use its texture would show.
        KWPtr<DiffuseMaterialLayer> layer = addLayer(m, c.masked ? 2 : 1, {0, 0, 0, 1}, 1.0);
        layer->masked = c.masked;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.addUniformValue(u.textureMapMatrix, KWMatrix44Tmpl<double>());
        m.addUniformValue(u.maskAmount, 1.0, 0.0, 0.0, 0.0);
        // Both samplers get the same texture in every case. In the unmasked cases the bound mask
        // map must have no effect, as the masked switch is off.
        for (const Sampler2D* s : {&u.textureMap, &u.maskMap}) {
            m.setTexture(*s, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
            data.set(s->textureRect, KWVector4<double>(-1, -1, 2, 2));
        }
        // Inversion is set on the texture map's sampler alone. It turns the colour around and
        // keeps the alpha: red (1, 0, 0, 1) becomes (0, 1, 1, 1).
        m.obtainSamplerInfo(u.textureMap.get())->attributes.invert = c.invert;
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        const VxLight ambient = makeLight(kAmbientLight, VxLight::kAmbient);
        m.addUniformValue(VxLightInfo::get(ambient).ambient, 1.0, 1.0, 1.0, 1.0);
        VxContext context;
        context.lightSet.add(ambient);
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        int misses = 0;
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i) {
                const V4 w = c.want(texel(i, j));
                for (int k = 0; k < 4; ++k) {
                    const float got = pixels[static_cast<std::size_t>(4 * (j * kWidth + i) + k)];
                    // As in expectEverywhere, the negated test also catches NaN, and three reports
                    // are enough. The count starts anew with each case.
                    if (!(std::fabs(got - w[static_cast<std::size_t>(k)]) <= 1e-5) && ++misses <= 3)
                        ADD_FAILURE() << c.what << ": pixel (" << i << ", " << j << ") component " << k << " is "
                                      << got << ", want " << w[static_cast<std::size_t>(k)];
                }
            }
    }
    gl.deleteTextures(1, &name);
}

/// A nearest-filtered RGBA32F texture of w × h texels, row by row from the bottom.
unsigned makeTexture(Rasterine::GL& gl, int w, int h, const std::vector<float>& texels)
{
    // The caller owns the returned name and has to delete it. The texture is unbound again before
    // the return, which leaves no 2D texture bound on the active unit.
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(GLe::kTexture2D, name);
    gl.texImage2D(GLe::kTexture2D, 0, GLe::kRGBA32F, w, h, 0, GLe::kRGBA, GLe::kFloat, texels.data());
    // There is no level beyond 0, so the minifying filter must be one that needs no mipmaps;
    // otherwise the texture would be incomplete.
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMinFilter, int(GLe::kNearest));
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMagFilter, int(GLe::kNearest));
    gl.bindTexture(GLe::kTexture2D, 0);
    return name;
}

/// A Replace layer of alpha 1 whose colour is its texture map (or the
/// plain colour), under a white ambient light: the output is the layer
/// colour premultiplied by its own alpha.
struct TexturedLayer {
    VxLayeredMaterial material;
    KWPtr<DiffuseMaterialLayer> layer;
    // Set by the constructor once the layer has its ID in the material; it names the samplers and
    // uniforms the tests go on to fill.
    const VxMaterialLayerUniform* u = nullptr;
    VxContext context;

    // Starts from setScene(), so building one of these rewrites the uniforms shared through the GL
    // context. Build it, change what the case needs, and draw before building the next.
    TexturedLayer()
    {
        setScene();
        // Resets the placement to the identity. A test that wants another placement must set it
        // after the constructor has run, or it is lost here.
        UniformData::getCurrentContextUniformData().set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        // Black is the plain colour, so a texture that isn't read shows as black instead of
        // passing by chance.
        layer = addLayer(material, 1, {0, 0, 0, 1}, 1.0);
        u = VxMaterialLayerUniform::get(&material, layer->getID());
        material.addUniformValue(u->textureMapMatrix, KWMatrix44Tmpl<double>());
        material.addUniformValue(u->extraTextureMapMatrix, KWMatrix44Tmpl<double>());
        material.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        const VxLight ambient = makeLight(kAmbientLight, VxLight::kAmbient);
        material.addUniformValue(VxLightInfo::get(ambient).ambient, 1.0, 1.0, 1.0, 1.0);
        context.lightSet.add(ambient);
    }

    // The texture goes into the material, but its rectangle goes into the uniform data of the GL
    // context. A later bind() of the same sampler on another object would replace that rectangle,
    // so draw before then.
    void bind(const Sampler2D& s, unsigned name, const KWVector4<double>& rect = KWVector4<double>(-1, -1, 2, 2))
    {
        material.setTexture(s, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
        UniformData::getCurrentContextUniformData().set(s.textureRect, rect);
    }

    // A reference into the material's sampler info, so that a test can set the switches in place.
    // They have to be set before draw().
    SamplerAttributes& attributes(const Sampler2D& s) { return material.obtainSamplerInfo(s.get())->attributes; }

    // Draws with the given normal as the current one and then restores (0, 0, 1). The normal is
    // what chooses the projection in the triplanar cases.
    std::vector<float> draw(double nx = 0, double ny = 0, double nz = 1)
    {
        Rasterine::GL().normal3f(static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz));
        std::vector<float> pixels = materialtest::drawMaterial(material, {}, 0.0, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        return pixels;
    }
};

/// Compares every pixel with want(quad x, quad y), premultiplied by its alpha.
void expectLayerColour(const std::vector<float>& pixels, const std::function<V4(double, double)>& want,
                       const std::string& what)
{
    int misses = 0;
    for (int j = 0; j < kHeight; ++j)
        for (int i = 0; i < kWidth; ++i) {
            // Pixel centres run over 0 to 1, and want() takes quad coordinates from −1 to 1, the
            // ones the texture rectangles are given in.
            const V4 w = want(2 * pixelX(i) - 1, 2 * pixelY(j) - 1);
            // want() returns the plain layer colour, and the premultiplying is done here: (0.8,
            // 0.4, 0.2, 0.5) is compared as (0.4, 0.2, 0.1, 0.5).
            const V4 premultiplied{w[0] * w[3], w[1] * w[3], w[2] * w[3], w[3]};
            for (int k = 0; k < 4; ++k) {
                const float got = pixels[static_cast<std::size_t>(4 * (j * kWidth + i) + k)];
                if (!(std::fabs(got - premultiplied[static_cast<std::size_t>(k)]) <= 1e-5) && ++misses <= 3)
                    ADD_FAILURE() << what << ": pixel (" << i << ", " << j << ") component " << k << " is " << got
                                  << ", want " << premultiplied[static_cast<std::size_t>(k)];
            }
        }
}

TEST_F(DiffuseMaterialLayerGL, TriplanarSidesTurnAQuarterAndAGradientFollowsTheObjectZ)
{
    // A 2 × 2 texture over [−1, 1)²: red bottom left, green bottom right,
    // blue top left, white top right. The placement sends the quad's
    // (x, y, 0) to p = (x, y, x), so the projections are pX = (y, x),
    // pY = (x, x) and pZ = (x, y); the object normal picks the projection.
    Rasterine::GL gl;
    const std::vector<float> texels = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    const unsigned name = makeTexture(gl, 2, 2, texels);
    // Picks the texel by the signs of u and v and has no bounds check, so the arguments must lie
    // within [−1, 1). The coordinates x, y and −x of pixel centres do.
    auto at = [&texels](double u, double v) {
        const std::size_t q = static_cast<std::size_t>((v < 0 ? 0 : 2) + (u < 0 ? 0 : 1));
        return V4{texels[4 * q], texels[4 * q + 1], texels[4 * q + 2], texels[4 * q + 3]};
    };
    // Written row by row; the third row copies x into z. The quad itself is flat at z = 0, and
    // without that copy the side projections and the gradient would have a coordinate that never
    // changes.
    const KWMatrix44Tmpl<double> placement(1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
    struct Case {
        const char* what;
        bool triplanar, rotate, gradient;
        std::array<double, 3> normal;
        std::function<V4(double, double)> want;
        KWVector4<double> rect;
    };
    // Used wherever the texture should cover the quad exactly. The gradient case can't use it: its
    // second coordinate is 0, which would fall on the border between the two rows. With the
    // rectangle starting at −0.5, that 0 lies at (0 + 0.5) / 2 = 0.25, in the middle of the bottom
    // row.
    const KWVector4<double> centred(-1, -1, 2, 2);
    // The expected functions name the coordinate that has to be read. With the turn, the side
    // along x takes (y, x) to (−x, y), so the pixel at (0.5, −0.5) reads (−0.5, −0.5), the red
    // texel; unturned it would read green's opposite, at (−0.5, 0.5), which is blue. The planar
    // case keeps the turn switch on to show that it needs triplanar.
    const Case cases[] = {
        {"side along x", true, false, false, {1, 0, 0}, [&](double x, double y) { return at(y, x); }, centred},
        // The quarter turn takes (a, b) to (−b, a).
        {"side along x, turned", true, true, false, {1, 0, 0}, [&](double x, double y) { return at(-x, y); }, centred},
        {"side along y, turned", true, true, false, {0, 1, 0}, [&](double x, double) { return at(-x, x); }, centred},
        {"the cap is never turned", true, true, false, {0, 0, 1}, [&](double x, double y) { return at(x, y); }, centred},
        {"planar", false, true, false, {1, 0, 0}, [&](double x, double y) { return at(x, y); }, centred},
        // The gradient coordinate is (p.z, 0): a rectangle lifted by half a
        // texel row reads the bottom row by x.
        {"planar gradient along z", false, true, true, {0, 0, 1}, [&](double x, double) { return at(x, -1); },
         KWVector4<double>(-1, -0.5, 2, 2)},
        {"a gradient needs the turn switch", false, false, true, {0, 0, 1},
         [&](double x, double y) { return at(x, y); }, centred},
    };
    for (const Case& c : cases) {
        TexturedLayer t;
        t.bind(t.u->textureMap, name, c.rect);
        // Follows the construction of t, which has just set the placement to the identity.
        UniformData::getCurrentContextUniformData().set(VxMaterial::placementMatrix(), placement);
        SamplerAttributes& a = t.attributes(t.u->textureMap);
        a.triplanar = c.triplanar;
        a.rotateSideTexture = c.rotate;
        a.gradient = c.gradient;
        expectLayerColour(t.draw(c.normal[0], c.normal[1], c.normal[2]), c.want, c.what);
    }
    gl.deleteTextures(1, &name);
}

TEST_F(DiffuseMaterialLayerGL, PlacementBasisAndJitterMoveTheSampledCoordinate)
{
    // The 2 × 2 texture of the test above over [−1, 1)², black outside
    // (no wrapping). Placement basis 0 reads "placementMatrix" (p = (x + 1/4,
    // y, x)), basis 1 "placementBoundsMatrix" (p = (x, y, x) / 2), any other
    // the vertex (x, y, 0) itself. Each jitter switch adds its own offset to its own
    // projection only: "placementJitterX" (0.25, 0.5) to pX, "placementJitterY"
    // (−0.5, 0.25) to pY, "placementJitterZ" (0.5, −0.25) to pZ.
    Rasterine::GL gl;
    const std::vector<float> texels = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    const unsigned name = makeTexture(gl, 2, 2, texels);
    // Unlike the helper of the test before, this one has to answer for coordinates outside the
    // rectangle, because offsets push them there: x + 0.75 leaves it from x = 0.25 on. Outside,
    // the alpha is 0 too, not the colour alone.
    auto at = [&texels](double u, double v) {
        if (u < -1 || u >= 1 || v < -1 || v >= 1)
            return V4{0, 0, 0, 0};
        const std::size_t q = static_cast<std::size_t>((v < 0 ? 0 : 2) + (u < 0 ? 0 : 1));
        return V4{texels[4 * q], texels[4 * q + 1], texels[4 * q + 2], texels[4 * q + 3]};
    };
    // The 0.25 at the end of the first row moves p.x but not p.z, which stays the plain x. The
    // side and cap projections can so be told apart even where both follow x.
    const KWMatrix44Tmpl<double> placement(1, 0, 0, 0.25, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
    const KWMatrix44Tmpl<double> half(0.5, 0, 0, 0, 0, 0.5, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 1);
    struct Case {
        const char* what;
        std::int32_t basis;
        bool triplanar;
        KWVector3<bool> jitter;
        std::array<double, 3> normal;
        std::function<V4(double, double)> want;
    };
    // As an example, the side along y reads (p.x, p.z) = (x + 0.25, x); the y jitter (−0.5, 0.25)
    // makes that (x − 0.25, x + 0.25). The side along x reads (p.y, p.z) = (y, x), and the x
    // jitter (0.25, 0.5) makes it (y + 0.25, x + 0.5).
    const Case cases[] = {
        {"basis 0", 0, false, {false, false, false}, {0, 0, 1},
         [&](double x, double y) { return at(x + 0.25, y); }},
        {"basis 1 reads the bounds matrix", 1, false, {false, false, false}, {0, 0, 1},
         [&](double x, double y) { return at(x / 2, y / 2); }},
        {"basis 1, side along x", 1, true, {false, false, false}, {1, 0, 0},
         [&](double x, double y) { return at(y / 2, x / 2); }},
        {"basis 2 reads the vertex", 2, false, {false, false, false}, {0, 0, 1},
         [&](double x, double y) { return at(x, y); }},
        {"planar, z jitter", 0, false, {false, false, true}, {0, 0, 1},
         [&](double x, double y) { return at(x + 0.75, y - 0.25); }},
        {"planar, x and y jitter leave the cap", 0, false, {true, true, false}, {0, 0, 1},
         [&](double x, double y) { return at(x + 0.25, y); }},
        {"side along x, x jitter", 0, true, {true, false, false}, {1, 0, 0},
         [&](double x, double y) { return at(y + 0.25, x + 0.5); }},
        {"side along x, y and z jitter leave it", 0, true, {false, true, true}, {1, 0, 0},
         [&](double x, double y) { return at(y, x); }},
        {"side along y, y jitter", 0, true, {false, true, false}, {0, 1, 0},
         [&](double x, double) { return at(x - 0.25, x + 0.25); }},
        {"triplanar cap, every jitter", 0, true, {true, true, true}, {0, 0, 1},
         [&](double x, double y) { return at(x + 0.75, y - 0.25); }},
    };
    for (const Case& c : cases) {
        TexturedLayer t;
        t.bind(t.u->textureMap, name);
        // Both matrices and all three jitter offsets are set in every case, and the cases differ
        // just in their switches. An input that is read without being selected therefore shifts
        // the picture and fails the comparison.
        UniformData& data = UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), placement);
        data.set(VxMaterial::placementBoundsMatrix(), half);
        data.set(VxMaterial::placementJitterX(), KWVector2<double>(0.25, 0.5));
        data.set(VxMaterial::placementJitterY(), KWVector2<double>(-0.5, 0.25));
        data.set(VxMaterial::placementJitterZ(), KWVector2<double>(0.5, -0.25));
        // The jitter switches belong to the material, whereas the basis and the triplanar switch
        // belong to the sampler's attributes.
        t.material.jitterAxes = c.jitter;
        SamplerAttributes& a = t.attributes(t.u->textureMap);
        a.placementBasis = c.basis;
        a.triplanar = c.triplanar;
        expectLayerColour(t.draw(c.normal[0], c.normal[1], c.normal[2]), c.want, c.what);
    }
    gl.deleteTextures(1, &name);
}

TEST_F(DiffuseMaterialLayerGL, MixColourAdjustmentAndDetailTexture)
{
    Rasterine::GL gl;
    const V4 main{0.8, 0.4, 0.2, 0.5};
    const V4 detail{0.2, 0.6, 0.4, 1};
    const unsigned mainName = makeTexture(gl, 1, 1, {0.8f, 0.4f, 0.2f, 0.5f});
    const unsigned greyName = makeTexture(gl, 1, 1, {0.5f, 0.5f, 0.5f, 1.0f});
    const unsigned detailName = makeTexture(gl, 1, 1, {0.2f, 0.6f, 0.4f, 1.0f});
    const unsigned blackName = makeTexture(gl, 1, 1, {0.0f, 0.0f, 0.0f, 1.0f});
    const KWMatrix44Tmpl<double> identity;
    // A default-constructed matrix is the identity, so clearing two diagonal entries keeps Y and
    // alpha and removes both chroma components.
    KWMatrix44Tmpl<double> lumaOnly; // (Y, Cb, Cr, a) → (Y, 0, 0, a)
    lumaOnly(1, 1) = 0;
    lumaOnly(2, 2) = 0;
    const KWMatrix33Tmpl<double> Y = KWGetRec709YCbCrMatrix();
    // The first row of the matrix holds the weights of the luma, which comes to about 0.471 for
    // the main colour. With no chroma left, the way back to RGB gives this value in all three
    // components.
    const double luma = Y(0, 0) * main[0] + Y(0, 1) * main[1] + Y(0, 2) * main[2];
    const V4 mixColour{0.0, 1.0, 0.0, 1};
    struct Case {
        const char* what;
        bool adjust, mix;
        unsigned mainTexture, extraTexture; // 0: none
        const KWMatrix44Tmpl<double>* adjustMatrix;
        // The main colour's mean, which the detail cases compare its brightness with. Chroma is 0
        // wherever that ratio is meant to be exact.
        V4 average; // (Y, Cb, Cr)
        V4 want;
    };
    const V4 none{};
    // Mixing takes a quarter of green and keeps the texture's alpha. In the detail cases the
    // detail colour is scaled by the main colour's brightness over its average: 0.5 / 0.25 = 2
    // turns (0.2, 0.6, 0.4) into (0.4, 1.2, 0.8), again without clamping. With no main texture the
    // switches for adjusting and mixing must do nothing.
    const Case cases[] = {
        {"texture alone", false, false, mainName, 0, nullptr, none, main},
        {"mixed by a quarter", false, true, mainName, 0, nullptr, none,
         {0.75 * 0.8, 0.75 * 0.4 + 0.25, 0.75 * 0.2, 0.5}},
        {"adjusted by the identity", true, false, mainName, 0, &identity, none, main},
        {"adjusted to its luma", true, false, mainName, 0, &lumaOnly, none, {luma, luma, luma, 0.5}},
        {"without adjustment the detail texture is not read", false, false, mainName, detailName, nullptr, none, main},
        {"detail over a main colour equal to its average", true, false, greyName, detailName, nullptr,
         {0.5, 0, 0, 0}, detail},
        {"detail over a main colour twice its average", true, false, greyName, detailName, nullptr,
         {0.25, 0, 0, 0}, {0.4, 1.2, 0.8, 1}},
        {"detail over a black main colour: black, no division by its brightness", true, false, blackName,
         detailName, nullptr, {0.25, 0.1, -0.1, 0}, {0, 0, 0, 1}},
        {"detail mixed, the main colour not", true, true, greyName, detailName, nullptr, {0.5, 0, 0, 0},
         {0.75 * 0.2, 0.75 * 0.6 + 0.25, 0.75 * 0.4, 1}},
        {"no texture: the colour, opaque", true, true, 0, detailName, nullptr, none, {0.1, 0.2, 0.3, 1}},
    };
    for (const Case& c : cases) {
        TexturedLayer t;
        t.layer->colorAdjust = c.adjust;
        t.layer->colorMix = c.mix;
        // The colour is written again with alpha 0.5, which must not be read: the case without a
        // texture expects it opaque.
        t.material.addUniformValue(t.u->color, 0.1, 0.2, 0.3, 0.5);
        t.material.addUniformValue(t.u->mixColor,
                                   shadingtest::floatValue(ShapeVec3, {mixColour[0], mixColour[1], mixColour[2]}));
        t.material.addUniformValue(t.u->mixColorAmount, 0.25);
        t.material.addUniformValue(t.u->averageColor,
                                   shadingtest::floatValue(ShapeVec3, {c.average[0], c.average[1], c.average[2]}));
        // The detail cases switch adjustment on but pass no matrix, and then this uniform is not
        // written by the test.
        if (c.adjustMatrix)
            t.material.addUniformValue(t.u->textureColorAdjustMatrix, *c.adjustMatrix);
        // 0 is GL's name for no texture, and here it means that the sampler is left without one.
        if (c.mainTexture)
            t.bind(t.u->textureMap, c.mainTexture);
        if (c.extraTexture)
            t.bind(t.u->extraTextureMap, c.extraTexture);
        expectLayerColour(t.draw(), [&c](double, double) { return c.want; }, c.what);
    }
    // The textures serve all the cases, so they are deleted after the loop, when the last material
    // using them is gone.
    for (unsigned name : {mainName, greyName, detailName, blackName})
        gl.deleteTextures(1, &name);
}

/// The sphere harness, answering only the interpolated normal.
struct Sphere : plexa::test::MaterialSphere {
    using MaterialSphere::MaterialSphere;
    // Passes on the result of fragmentAt and discards the position it also delivers. The arguments
    // are the point in view coordinates and the scale of the sphere.
    bool normalAt(double x, double y, double s, std::array<double, 3>& n) const
    {
        std::array<double, 3> p{};
        return fragmentAt(x, y, s, n, p);
    }
};

TEST_F(DiffuseMaterialLayerGL, SampledSphereFragmentsMatchTheInterpolatedLambertTerm)
{
    // An orthographic view of a sphere of radius 0.9 down −z (the
    // projection flips z so that the +z half is in front), lit by a dim
    // ambient light and a directional light from the upper right front.
    constexpr int kSize = 64;
    constexpr double kRadius = 0.9;
    // One object both draws the mesh and answers normalAt(), so the expected normals come from the
    // same tessellation as the pixels, and not from an ideal sphere.
    const Sphere sphere(24, 48);
    const V4 colour{0.8, 0.6, 0.3, 1};
    const V4 sun{1.0, 0.9, 0.8, 1};
    const double ambientLevel = 0.15;
    // 0.2304 + 0.36 + 0.4096 = 1, so it goes into the uniform and the dot product without being
    // normalised.
    const std::array<double, 3> L{0.48, 0.6, 0.64}; // unit
    // Roughness is 0 from addLayer, so both models must match the same Lambert values.
    for (bool orenNayar : {false, true}) {
        setScene();
        VxLayeredMaterial m;
        KWPtr<DiffuseMaterialLayer> layer = addLayer(m, 2, colour, 1.0);
        layer->orenNayar = orenNayar;
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        const VxLight ambient = makeLight(kAmbientLight, VxLight::kAmbient);
        const VxLight directional = makeLight(kSunLight, VxLight::kDirectional);
        m.addUniformValue(VxLightInfo::get(ambient).ambient, ambientLevel, ambientLevel, ambientLevel, 1.0);
        m.addUniformValue(VxLightInfo::get(directional).position, L[0], L[1], L[2], 0.0);
        m.addUniformValue(VxLightInfo::get(directional).diffuse, sun[0], sun[1], sun[2], sun[3]);
        m.addUniformValue(VxLightInfo::get(directional).attenuation, floatValue(ShapeVec3, {1, 0, 0}));
        VxContext context;
        context.lightSet.add(ambient);
        context.lightSet.add(directional);
        materialtest::StandardMatrices matrices;
        matrices.projection(2, 2) = -1;
        // The mesh is scaled here, and the same kRadius is handed to normalAt() below. The two
        // have to agree, or the normals would be taken from other points of the surface.
        matrices.model.rightScale(kRadius, kRadius, kRadius);
        const std::vector<float> pixels =
            materialtest::drawMaterialWith(m, matrices, 0, context, kSize, kSize, [&sphere](Rasterine::GL& gl) {
                // Front and back of the sphere cover the same pixels. Without the depth test the
                // triangle drawn last would win, and some pixels could show the unlit far side.
                gl.enable(GLe::kDepthTest);
                gl.depthFunc(GLe::kLess);
                sphere.draw(gl);
                // Switched off again because the state stays with the context after this draw.
                gl.disable(GLe::kDepthTest);
            });
        // One reference picture is enough for both passes, since Oren-Nayar at roughness 0 has to
        // look the same; that pass is covered by the samples below.
        if (!orenNayar) {
            // The picture as 8-bit RGBA, rows from the top.
            auto bitmap =
                std::make_shared<KWBitmap>(kSize, kSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
            // The pixels read from GL start at the bottom row and the bitmap at the top, so bitmap
            // row 0 takes pixel row 63. x counts bytes, four to a pixel.
            for (int y = 0; y < kSize; ++y) {
                auto* row = static_cast<unsigned char*>(bitmap->getRowAddress(y));
                for (int x = 0; x < kSize * 4; ++x) {
                    const double v = pixels[static_cast<std::size_t>((kSize - 1 - y) * kSize * 4 + x)];
                    // Clamped before the conversion, as a value outside 0 to 1 would not fit the
                    // byte, and rounded instead of cut off: 0.5 becomes 128.
                    row[x] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
                }
            }
            plexa::test::expectGoldenImage(bitmap, std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/diffuse-sphere.png"),
                                           "diffuse sphere on GL");
        }
        // A fixed seed keeps the test repeatable. The generator is made anew in each pass, so both
        // models are checked at the same pixels.
        std::mt19937 rng(2058);
        std::uniform_int_distribution<int> pick(0, kSize - 1);
        int sampled = 0;
        // Rejected picks don't count, so 20 pixels are compared in every run.
        while (sampled < 20) {
            const int i = pick(rng), j = pick(rng);
            // The centre of the pixel in view coordinates: i = 0 gives −0.984375 and i = 63 gives
            // 0.984375.
            const double x = (i + 0.5) / kSize * 2 - 1, y = (j + 0.5) / kSize * 2 - 1;
            // Keeps to the inner 85 % of the radius, 0.765 from the centre. Nearer the outline the
            // normal changes quickly from pixel to pixel, and some pixels miss the mesh
            // altogether.
            if (x * x + y * y > 0.85 * 0.85 * kRadius * kRadius)
                continue;
            std::array<double, 3> n{0, 0, 0};
            // The check must come before n is used. A pixel with no fragment under it ends the
            // test here, instead of comparing with the zero normal n starts from.
            ASSERT_TRUE(sphere.normalAt(x, y, kRadius, n)) << x << ", " << y;
            ++sampled;
            const double f = std::max(0.0, n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
            for (int k = 0; k < 3; ++k) {
                // The same sum as in the plane test, with the interpolated normal in place of the
                // fixed one. The clamp in f leaves the ambient part where the surface turns away
                // from the light.
                const double want = colour[static_cast<std::size_t>(k)] * (ambientLevel + sun[static_cast<std::size_t>(k)] * f);
                EXPECT_NEAR(pixels[static_cast<std::size_t>(4 * (j * kSize + i) + k)], want, 1e-3)
                    << "pixel (" << i << ", " << j << ") component " << k << (orenNayar ? ", Oren-Nayar" : "");
            }
            // The layer is opaque, so a pixel inside the outline has alpha 1; a hole in the mesh
            // would show here.
            EXPECT_NEAR(pixels[static_cast<std::size_t>(4 * (j * kSize + i) + 3)], 1.0, 1e-6);
        }
    }
}

TEST(DiffuseMaterialLayer, ModeZeroLeavesNoOperatorAndFailsTheBuild)
{
    VxLayeredMaterial m;
    KWPtr<DiffuseMaterialLayer> layer(new DiffuseMaterialLayer(1));
    EXPECT_TRUE(layer->getBlendOperator()) << "a new layer keeps the plain operator";
    // Mode 3 is set first, so that mode 0 has to remove an operator that is there and can't pass
    // by leaving things untouched.
    layer->setBlendMode(3);
    layer->setBlendMode(0);
    EXPECT_FALSE(layer->getBlendOperator());
    // Neither setting mode 0 nor appending such a layer is expected to throw; the null operator
    // comes to light when the program is built.
    m.appendLayer(layer);
    EXPECT_THROW(m.makeProgram(VxContext()), KWNullPointerException);
}

} // namespace diffuselayertest
