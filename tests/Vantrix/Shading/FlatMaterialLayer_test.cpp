// Flat and emissive layers on llvmpipe over a lit colour with a highlight
// below (a white directional light along the view on a Blinn-Phong layer),
// against the operators' table worked out here.

#include "LayerTestSupport.h"

#include <Vantrix/Shading/EmissiveMaterialLayer.h>
#include <Vantrix/Shading/FlatMaterialLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>

#include <rasterine/TextureHandle.h>

#include <algorithm>
#include <array>

using namespace layertest;

namespace flattest {

/// Below: an opaque Over layer of (0.2, 0.4, 0.6) lit by a white light
/// along the view (diffuse term the colour itself) and a Blinn-Phong
/// highlight of 0.5 in every channel (N·H = 1, white specular colour).
void addLitBase(VxLayeredMaterial& m, VxContext& context)
{
    // The two layers below take IDs 1 and 2, and addFlat uses 3 for the layer on top. Each layer's
    // uniforms are looked up by its ID once it has been appended.
    KWPtr<DiffuseMaterialLayer> base(new DiffuseMaterialLayer(1));
    base->setBlendMode(2);
    m.appendLayer(base);
    const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, base->getID());
    m.addUniformValue(bu.color, 0.2, 0.4, 0.6, 1.0);
    m.addUniformValue(bu.diffuseAlpha, 1.0);
    m.addUniformValue(bu.diffuseIntensity, 1.0);
    m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
    KWPtr<SpecularMaterialLayer> spec(new SpecularMaterialLayer(2));
    spec->anisotropicModel = SpecularMaterialLayer::Isotropic;
    spec->specularModel = SpecularMaterialLayer::BlinnPhong;
    spec->colorModel = VxMaterialLayer::Solid;
    spec->colorOperator = KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularColor(spec.get()));
    m.appendLayer(spec);
    const VxMaterialLayerUniform& su = *VxMaterialLayerUniform::get(&m, spec->getID());
    m.addUniformValue(su.color, 1.0, 1.0, 1.0, 1.0);
    // Seen face on, N·H is 1 and any exponent gives 1, so this value has no effect there. It
    // matters in the soft band test, which expects the highlight to fall off as x^16 for it.
    m.addUniformValue(su.shininess, 0.5);
    m.addUniformValue(su.specularIntensity, 0.5);
    m.addUniformValue(su.diffuseAlpha, 0.0);
    addDirectional(m, context, 81, 0, 0, 1, {1, 1, 1, 1});
}

// Appends a flat layer that blends with the operator op. For 0 the layer keeps the operator it was
// constructed with, which the tests expect to act as Replace. The alpha goes into diffuseAlpha,
// apart from the colour's own fourth component. The layer is returned so that a test can still
// change its switches before drawing.
KWPtr<FlatMaterialLayer> addFlat(VxLayeredMaterial& m, int op, const V4& c, double alpha)
{
    KWPtr<FlatMaterialLayer> flat(new FlatMaterialLayer(3));
    FlatMaterialLayer* f = flat.get();
    switch (op) {
    case 0: break;
    case 1: flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Over(f)); break;
    case 2: flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Multiply(f)); break;
    case 3: flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Add(f)); break;
    }
    m.appendLayer(flat);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, flat->getID());
    m.addUniformValue(u.color, c[0], c[1], c[2], c[3]);
    m.addUniformValue(u.diffuseIntensity, 1.0);
    m.addUniformValue(u.diffuseAlpha, alpha);
    return flat;
}

// Tests on this fixture draw and need a GL context; the plain TEST cases at the end only query
// layers.
class FlatMaterialLayerGL : public plexa::test::GLContextTest {};

TEST_F(FlatMaterialLayerGL, OperatorsOverTheLitColourAndItsHighlight)
{
    struct Case {
        int op; // 0 Replace, 1 Over, 2 Multiply, 3 Add
        V4 c;
        double alpha;
    };
    // Alpha 1 and 0 are the limits of Over, where the layer hides everything below or nothing at
    // all. The 0.5 rows check the mixing in between for the three operators that blend.
    const Case cases[] = {
        {0, {0.9, 0.1, 0.3, 1}, 1}, {1, {0.9, 0.1, 0.3, 1}, 1}, {1, {0.9, 0.1, 0.3, 1}, 0},
        {1, {0.9, 0.1, 0.3, 1}, 0.5}, {2, {0.9, 0.1, 0.3, 1}, 1}, {2, {0.5, 0.5, 0.5, 1}, 0.5},
        {3, {0.9, 0.1, 0.3, 1}, 1}, {3, {0.4, 0.4, 0.4, 1}, 0.5},
    };
    const V4 L{0.2, 0.4, 0.6, 1};
    const double S = 0.5;
    for (const Case& k : cases) {
        setScene();
        VxLayeredMaterial m;
        VxContext context;
        addLitBase(m, context);
        addFlat(m, k.op, k.c, k.alpha);
        // The operators work on the colour already multiplied by alpha, in all four channels. As
        // each case has a fourth component of 1, c[3] equals alpha: 0.9 at alpha 0.5 becomes 0.45
        // with coverage 0.5.
        const V4 c{k.c[0] * k.alpha, k.c[1] * k.alpha, k.c[2] * k.alpha, k.c[3] * k.alpha};
        V4 D{};
        double spec[3] = {S, S, S};
        switch (k.op) {
        case 0:
            D = c;
            // Replace drops the highlight below along with the colour.
            spec[0] = spec[1] = spec[2] = 0;
            break;
        case 1:
            // The highlight fades by the same factor as the colour below. For red 0.9 at alpha
            // 0.5, D is 0.45 + 0.5 · 0.2 = 0.55 and the highlight 0.25, so the output is 0.8.
            for (int n = 0; n < 4; ++n)
                D[n] = c[n] + (1 - c[3]) * L[n];
            for (double& s : spec)
                s *= 1 - c[3];
            break;
        case 2: {
            // The layer below is opaque, so ra is 1 + c[3] − c[3] = 1 at any alpha: the divisions
            // are well defined and the (1 − L[3]) terms drop out.
            const double ra = L[3] + c[3] - L[3] * c[3];
            for (int n = 0; n < 3; ++n) {
                D[n] = (1 - c[3] / ra) * L[n] + c[3] / ra * ((1 - L[3]) * c[n] + L[3] * L[n] * c[n]);
                // The highlight is not multiplied but mixed towards the layer's colour. For grey
                // 0.5 at alpha 0.5, c is 0.25: red D is 0.5 · 0.2 + 0.5 · 0.2 · 0.25 = 0.125, the
                // highlight 0.125 + 0.25 = 0.375, and the output 0.5.
                spec[n] = c[n] * c[3] + S * (1 - c[3]);
            }
            D[3] = ra;
            break;
        }
        case 3: {
            const double ra = L[3] + c[3] - L[3] * c[3];
            // Add leaves the highlight as it was. For grey 0.4 at alpha 0.5, red D is 0.5 · 0.2 +
            // 0.5 · (0.2 + 0.2) = 0.3 and the output 0.8. At alpha 1 the red of 0.9 reaches 1.1 +
            // 0.5 = 1.6; only the coverage is limited to 1, so the pixels compared must be able to
            // hold values above 1.
            for (int n = 0; n < 3; ++n)
                D[n] = (1 - c[3] / ra) * L[n] + c[3] / ra * ((1 - L[3]) * c[n] + L[3] * (L[n] + c[n]));
            D[3] = std::min(1.0, ra);
            break;
        }
        }
        // The output: (diffuse + specular) times the coverage D.a.
        const V4 want{(D[0] + spec[0]) * D[3], (D[1] + spec[1]) * D[3], (D[2] + spec[2]) * D[3], D[3]};
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), want, 2e-4,
                         "operator " + std::to_string(k.op) + ", alpha " + std::to_string(k.alpha));
    }
}

TEST_F(FlatMaterialLayerGL, EdgeModeStepsHardOnAFlatFaceAndEmissionAddsUp)
{
    // Facing the eye exactly, the cosine x is 1 everywhere and w = 0, so the
    // step is hard: a threshold below 1 keeps the lit colour (the flat one
    // when inverted), a threshold above 1 the flat colour.
    const V4 L{0.2, 0.4, 0.6, 1};
    // The highlight of 0.5 is added in full, which takes blue to 1.1.
    const V4 lit{L[0] + 0.5, L[1] + 0.5, L[2] + 0.5, 1};
    const V4 flatColour{0.9, 0.1, 0.3, 1};
    for (double threshold : {0.9, 1.5})
        for (bool invert : {false, true}) {
            setScene();
            VxLayeredMaterial m;
            VxContext context;
            addLitBase(m, context);
            // Over at alpha 1 hides all that lies below, so any lit colour in the result comes
            // from the edge step alone.
            KWPtr<FlatMaterialLayer> flat = addFlat(m, 1, flatColour, 1);
            flat->edgeMode = true;
            flat->invertEdge = invert;
            // In edge mode the layer reads its threshold from the shininess uniform.
            m.addUniformValue(VxMaterialLayerUniform::get(&m, flat->getID())->shininess, threshold);
            // Inverting swaps the sides: 0.9 gives the lit colour and 1.5 the flat one, and with
            // invertEdge 0.9 gives the flat colour and 1.5 the lit one.
            const bool litSide = (threshold < 1) != invert;
            expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), litSide ? lit : flatColour, 2e-4,
                             "threshold " + std::to_string(threshold) + (invert ? ", inverted" : ""));
            // Alpha is 1 and there is no texture, which would make the layer opaque without edge
            // mode.
            bool opaque = false;
            flat->isOpaque(opaque, &m, nullptr);
            EXPECT_FALSE(opaque) << "edge mode is never opaque";
        }

    setScene();
    VxLayeredMaterial m;
    addOpaqueBase(m);
    for (double level : {0.25, 0.5}) {
        // Both layers are constructed with 5, so the uniforms are looked up through getID() after
        // appending. The red sum of 0.75 needs each layer to keep its own values; if the second
        // level replaced the first, red would be 0.5 + 0.5 = 1.
        KWPtr<EmissiveMaterialLayer> glow(new EmissiveMaterialLayer(5));
        m.appendLayer(glow);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, glow->getID());
        m.addUniformValue(u.emissionColor, shadingtest::floatValue(Tintwork::ShapeVec3, {1.0, 0.5, level}));
        m.addUniformValue(u.emissionIntensity, level);
        m.addUniformValue(u.emissionAlpha, 1.0);
    }
    // Emission (0.25 + 0.5, 0.125 + 0.25, 0.0625 + 0.25) over coverage 1.
    const VxContext context;
    expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {0.75, 0.375, 0.3125, 1}, 1e-5, "emission");
}

TEST_F(FlatMaterialLayerGL, EdgeModeBlendsOverABandAsWideAsTheCosineChangesPerPixel)
{
    // The normal turns across the quad from (−0.8, 0, 0.6) to (0.8, 0, 0.6)
    // (constant along y), so the cosine x = N·V of pixel column i is
    // 0.6 / sqrt(0.64 s² + 0.36) at its centre s, and the band half-width w
    // is |x| changing between the two columns of its 2 × 2 block. With the
    // threshold 0.8 the step f = smoothstep(0.8 − w, 0.8 + w, x) is partial
    // in the columns at s = ±0.625 and mixes the lit colour below with the
    // flat one; the highlight below keeps the share f.
    const V4 F{0.9, 0.1, 0.3, 1};
    const V4 C{0.2, 0.4, 0.6, 1};
    // The interpolated normal at s is (0.8 s, 0, 0.6), and dividing its z by its length gives the
    // cosine with the view axis. It is 1 in the middle and about 0.768 at s = ±0.625.
    auto cosine = [](int i) {
        const double s = quadX(i);
        return 0.6 / std::sqrt(0.64 * s * s + 0.36);
    };
    // Needs e0 < e1, as equal edges would divide by zero. Outside the band the result is exactly 0
    // or 1, and halfway through it is 0.5.
    auto smoothstep = [](double e0, double e1, double v) {
        const double t = std::clamp((v - e0) / (e1 - e0), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    int partial = 0;
    for (int i = 0; i < shadingtest::kWidth; ++i) {
        // Setting and clearing the lowest bit gives the two columns of the block that holds i:
        // both 6 and 7 give the pair 7 and 6. Both columns of a block therefore share one width.
        const double w = std::fabs(cosine(i | 1) - cosine(i & ~1));
        const double f = smoothstep(0.8 - w, 0.8 + w, cosine(i));
        partial += f > 0.05 && f < 0.95;
    }
    // Without columns inside the band, a hard step would pass the pixel check below as well.
    ASSERT_EQ(partial, 2) << "the fixture puts two columns into the band";
    setScene();
    VxLayeredMaterial m;
    VxContext context;
    addLitBase(m, context);
    KWPtr<FlatMaterialLayer> flat = addFlat(m, 1, F, 1);
    flat->edgeMode = true;
    m.addUniformValue(VxMaterialLayerUniform::get(&m, flat->getID())->shininess, 0.8);
    const std::vector<float> pixels =
        materialtest::drawMaterialWith(m, {}, 0, context, shadingtest::kWidth, shadingtest::kHeight, [](Rasterine::GL& gl) {
            gl.begin(Rasterine::GLenums::kQuads);
            for (const auto& v : {std::array<float, 2>{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                // The normal has to be set before its vertex, which takes the current one. It has
                // unit length at the corners (0.64 + 0.36 = 1) but shrinks to 0.6 in the middle of
                // the quad, so the expected cosine relies on normalising again per pixel.
                gl.normal3f(0.8f * v[0], 0, 0.6f);
                gl.vertex3f(v[0], v[1], 0);
            }
            gl.end();
            // The current normal outlives end(), so it is set back to face the viewer; a later
            // draw that sets none would otherwise inherit the tilted one.
            gl.normal3f(0, 0, 1);
        });
    expectPixels(
        pixels,
        [&](int i, int) {
            const double x = cosine(i);
            const double w = std::fabs(cosine(i | 1) - cosine(i & ~1));
            const double f = smoothstep(0.8 - w, 0.8 + w, x);
            // Below: the colour lit along the view (C·x) and a Blinn-Phong
            // highlight 0.5·x^16 (N·H = x).
            const double highlight = 0.5 * std::pow(x, 16);
            V4 want{0, 0, 0, 1};
            for (std::size_t k = 0; k < 3; ++k)
                want[k] = C[k] * x * f + F[k] * (1 - f) + highlight * f;
            return want;
        },
        5e-4, "soft edge band");
}

/// Four texels over the quad's [−1, 1)², one per quadrant, and the one
/// under the quad point (x, y).
const std::vector<V4> kQuadrants = {{0.8, 0.2, 0.4, 1}, {0.2, 0.6, 0.0, 1}, {0.0, 0.4, 1.0, 1}, {1.0, 1.0, 0.5, 1}};
// Texels run along x first, starting with the row at negative y, and zero counts as the positive
// side. The point (0.5, −0.5) gives index 0 + 1 and so the texel (0.2, 0.6, 0.0, 1).
V4 quadrantTexel(double x, double y) { return kQuadrants[static_cast<std::size_t>((y < 0 ? 0 : 2) + (x < 0 ? 0 : 1))]; }

// Puts the texture on the sampler s so that it spans the quad exactly once. The rectangle starts
// at (−1, −1) and is 2 wide and high, so the texture's middle falls on the quad's centre, where
// quadrantTexel changes texel. The rectangle and the placement matrix go into the current
// context's uniform data, not into the material. The matrices are default-constructed, and the
// expected texels need them to leave the coordinates unchanged.
void bindQuadrants(VxLayeredMaterial& m, const Tintwork::Sampler2D& s, const Tintwork::Uniform& matrix, unsigned name)
{
    m.setTexture(s, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(s.textureRect, KWVector4<double>(-1, -1, 2, 2));
    data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
    m.addUniformValue(matrix, KWMatrix44Tmpl<double>());
}

TEST_F(FlatMaterialLayerGL, ATexturedFlatColourAndAnEmissionMapShowTheirTexture)
{
    // A flat Replace layer with a texture paints the texel times
    // (I, I, I, 1) times "diffuseAlpha" k in place of its plain colour and
    // hides the highlight below: the output is that colour times its own
    // coverage k. An emission map adds texel · (E, E, E, "emissionAlpha").
    Rasterine::GL gl;
    // One texture serves both alphas and the emission map, so it may only be deleted after the
    // last draw.
    const unsigned name = texelTexture(gl, 2, 2, kQuadrants);
    for (double k : {1.0, 0.5}) {
        setScene();
        VxLayeredMaterial m;
        VxContext context;
        addLitBase(m, context);
        // The plain colour matches none of the texels, so it would show up as an error if it were
        // painted or mixed in.
        KWPtr<FlatMaterialLayer> flat = addFlat(m, 0, {0.9, 0.1, 0.3, 1}, k);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, flat->getID());
        // addFlat has already set this to 1.0; the expected pixels need the later value to win.
        m.addUniformValue(u.diffuseIntensity, 0.5);
        bindQuadrants(m, u.textureMap, u.textureMapMatrix, name);
        expectPixels(
            materialtest::drawMaterial(m, {}, 0.0, 0, &context),
            [&](int i, int j) {
                const V4 t = quadrantTexel(quadX(i), quadY(j));
                // k enters the colour twice, once as diffuseAlpha and once as the coverage of the
                // output. A texel red of 0.8 gives 0.4 at k = 1 and 0.8 · 0.5 · 0.25 = 0.1 at k =
                // 0.5.
                return V4{t[0] * 0.5 * k * k, t[1] * 0.5 * k * k, t[2] * 0.5 * k * k, k};
            },
            2e-5, "flat texture, alpha " + std::to_string(k));
    }

    setScene();
    VxLayeredMaterial m;
    addOpaqueBase(m);
    KWPtr<EmissiveMaterialLayer> glow(new EmissiveMaterialLayer(5));
    m.appendLayer(glow);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, glow->getID());
    // The map takes the place of this colour, so none of it may appear: a texel red of 0.8 has to
    // come out as 0.8 · 0.75 = 0.6.
    m.addUniformValue(u.emissionColor, shadingtest::floatValue(Tintwork::ShapeVec3, {0.9, 0.1, 0.3}));
    m.addUniformValue(u.emissionIntensity, 0.75);
    m.addUniformValue(u.emissionAlpha, 1.0);
    bindQuadrants(m, u.emissionMap, u.emissionMapMatrix, name);
    const VxContext context;
    expectPixels(
        materialtest::drawMaterial(m, {}, 0.0, 0, &context),
        [&](int i, int j) {
            const V4 t = quadrantTexel(quadX(i), quadY(j));
            return V4{t[0] * 0.75, t[1] * 0.75, t[2] * 0.75, 1};
        },
        2e-5, "emission map");
    gl.deleteTextures(1, &name);
}

// isOpaque takes its flag in and out: a layer may set it but leaves it alone otherwise, so what an
// earlier layer found is not lost. The cases that start at true check this.
TEST(FlatMaterialLayer, OpacityFollowsAlphaTextureAndSwitchesAndNeverClears)
{
    enum Evaluator { kNoEvaluator, kSaysOpaque, kSaysTransparent };
    struct Case {
        const char* what;
        double alpha;
        bool edgeMode, onlyWhereOpaque, textured;
        Evaluator evaluator;
        bool start, expected;
    };
    const Case cases[] = {
        {"plain colour at alpha 1 sets it", 1.0, false, false, false, kNoEvaluator, false, true},
        {"alpha within 1e-7 of 1", 1.0 - 5e-8, false, false, false, kNoEvaluator, false, true},
        {"alpha 0.5 leaves it", 0.5, false, false, false, kNoEvaluator, false, false},
        {"alpha 0.5 never clears it", 0.5, false, false, false, kNoEvaluator, true, true},
        {"edge mode leaves it", 1.0, true, false, false, kNoEvaluator, false, false},
        {"only where opaque leaves it", 1.0, false, true, false, kNoEvaluator, false, false},
        {"a texture the evaluator calls opaque", 1.0, false, false, true, kSaysOpaque, false, true},
        {"a texture the evaluator calls transparent", 1.0, false, false, true, kSaysTransparent, false, false},
        {"a texture without an evaluator", 1.0, false, false, true, kNoEvaluator, false, false},
        {"a transparent texture never clears it", 1.0, false, false, true, kSaysTransparent, true, true},
    };
    // These give a fixed answer whatever the texture, so no texel has to be read.
    const FixedTextureEvaluator saysOpaque(true), saysTransparent(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxLayeredMaterial m;
        // The colour's own fourth component stays 1, so diffuseAlpha alone decides whether the
        // colour covers fully.
        KWPtr<FlatMaterialLayer> flat = addFlat(m, 1, {1, 1, 1, 1}, c.alpha);
        flat->edgeMode = c.edgeMode;
        flat->onlyWhereOpaque = c.onlyWhereOpaque;
        // The handle only has to make the layer count as textured; nothing is drawn here, so 7
        // need not name a real texture.
        if (c.textured)
            m.setTexture(VxMaterialLayerUniform::get(&m, flat->getID())->textureMap, Rasterine::TextureHandle::wrap(7),
                         KWMatrix44Tmpl<double>());
        // With no evaluator a null pointer is passed, and a textured layer then can't be shown to
        // be opaque and leaves the flag as it was.
        const VxTextureEvaluator* evaluator =
            c.evaluator == kSaysOpaque ? &saysOpaque : c.evaluator == kSaysTransparent ? &saysTransparent : nullptr;
        bool opaque = c.start;
        flat->isOpaque(opaque, &m, evaluator);
        EXPECT_EQ(opaque, c.expected);
    }
}

TEST(FlatMaterialLayer, OpacityAndHash)
{
    VxLayeredMaterial m;
    KWPtr<FlatMaterialLayer> flat = addFlat(m, 1, {1, 1, 1, 1}, 1.0);
    bool opaque = false;
    flat->isOpaque(opaque, &m, nullptr);
    EXPECT_TRUE(opaque);
    flat->onlyWhereOpaque = true;
    // The flag has to be reset, because isOpaque would leave the true from the call above in
    // place.
    opaque = false;
    flat->isOpaque(opaque, &m, nullptr);
    EXPECT_FALSE(opaque);

    KWPtr<FlatMaterialLayer> a(new FlatMaterialLayer(1));
    KWPtr<FlatMaterialLayer> b(new FlatMaterialLayer(2));
    // The layers differ in their ID alone, so the ID must not enter the hash, while the blend
    // operator set next must change it.
    EXPECT_EQ(a->getHash(), b->getHash());
    b->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Add(b.get()));
    EXPECT_NE(a->getHash(), b->getHash());
    EXPECT_FALSE(a->affectedByBump);
    EXPECT_FALSE(KWPtr<EmissiveMaterialLayer>(new EmissiveMaterialLayer(3))->affectedByBump);
}

} // namespace flattest
