// Bump layers on llvmpipe: a one-texel normal map tilts the normal of the
// quad, which a directional light and a Lambert layer above show as
// c · max(0, N·L) (worked out here); the map choice by the LEAN maps and the
// unlimited-samplers switch, the gain of each path, the operators, and the
// moments the operators hand on.

#include "LayerTestSupport.h"

#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/BumpMaterialLayer.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/YDFunc.h>

#include <kernwell/KWException.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

using namespace layertest;
using namespace shadingtest;

namespace bumptest {

namespace gle = Rasterine::GLenums;

// Makes a 1×1 float texture, so every coordinate reads the same value, unrounded. It needs a
// current GL context, leaves no 2D texture bound, and the caller has to delete the returned name.
unsigned oneTexel(Rasterine::GL& gl, const V4& texel)
{
    const float data[4] = {float(texel[0]), float(texel[1]), float(texel[2]), float(texel[3])};
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, 1, 1, 0, gle::kRGBA, gle::kFloat, data);
    // GL's default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete and would not return the texel, so the filter must be set.
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.bindTexture(gle::kTexture2D, 0);
    return name;
}

// Connects a texture to one sampler of the material. The texture and the triplanar flag go to the
// material, but the rectangle goes to the uniform data of the current context, so a context must
// be current here. The rectangle is origin and size: x = −1 maps to 0, x = 0 to 0.5, and the whole
// quad is covered once.
void bind(VxLayeredMaterial& m, const Tintwork::Sampler2D& s, unsigned name, bool triplanar = false)
{
    m.setTexture(s, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
    m.obtainSamplerInfo(s.get())->attributes.triplanar = triplanar;
    Tintwork::UniformData::getCurrentContextUniformData().set(s.textureRect, KWVector4<double>(-1, -1, 2, 2));
}

class BumpMaterialLayerGL : public plexa::test::GLContextTest {};

TEST_F(BumpMaterialLayerGL, TheMapTiltsTheNormalAsItsPathAndGainSay)
{
    // The map's normal n = (0.6, 0, 0.8); the LEAN maps hold the same
    // normal (slopes 0.75 and 0). The light falls from (0, 0, 1).
    Rasterine::GL gl;
    const unsigned normalMap = oneTexel(gl, {0.6, 0, 0.8, 1});
    const unsigned lean1 = oneTexel(gl, {0.6, 0, 0.8, 0});
    // LEAN map 2 for the normal (0.6, 0, 0.8): the slope 0.6 / 0.8 = 0.75 and its square 0.5625.
    // The w of map 1 is the product of both slopes, which is 0 here.
    const unsigned lean2 = oneTexel(gl, {0.75, 0, 0.5625, 0});
    struct Case {
        const char* what;
        // The first two flags say which maps are bound, the third is the material's sampler switch
        // and the last is the projection of the plain normal map.
        bool bump, lean, unlimited, triplanar;
        int op; // 0 Add, 1 Replace
        double gain;
        double nz; // the z of the normal the light sees
    };
    const double tilted = 0.8;
    // The gain doubles x and y before the normal is made unit length again: (1.2, 0, 0.8) has
    // length 1.442, so z falls from 0.8 to 0.555. That is far enough from 0.8 to tell whether a
    // path applied the gain.
    const double gained = 0.8 / std::hypot(1.2, 0.8); // method 2, gain 2
    // The rows fix the choice of map. With unlimited samplers the LEAN pair wins over a plain map
    // bound beside it and takes the gain; without them map 1 alone supplies the normal and the
    // gain has no effect. A plain map takes the gain only when it is triplanar.
    const Case cases[] = {
        {"no map", false, false, true, false, 0, 2, 1.0},
        {"planar normal map", true, false, true, false, 0, 1, tilted},
        {"planar ignores the gain", true, false, true, false, 0, 2, tilted},
        {"replace", true, false, true, false, 1, 2, tilted},
        {"LEAN maps with the gain", true, true, true, false, 0, 2, gained},
        {"LEAN map 1 alone without unlimited samplers", false, true, false, false, 0, 2, tilted},
        {"triplanar with the gain", true, false, true, true, 0, 2, gained},
    };
    const V4 c{0.9, 0.6, 0.3, 1};
    for (const Case& k : cases) {
        setScene();
        Tintwork::UniformData::getCurrentContextUniformData().set(VxMaterial::placementMatrix(),
                                                                  KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(1, kKWWorkingGamutLinearRec709));
        // Cases with op 0 keep the operator the layer was constructed with. Nothing lies below
        // this layer, so adding the offset to the flat normal and replacing the normal both end at
        // z = 0.8.
        if (k.op == 1)
            bump->blendOperator = KWPtr<VxMaterialLayerOperator>(new BumpMaterialLayer::Replace(bump.get()));
        m.appendLayer(bump);
        const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, bump->getID());
        m.addUniformValue(bu.bumpMapMatrix, KWMatrix44Tmpl<double>());
        m.addUniformValue(bu.bumpMapGain, k.gain);
        if (k.bump)
            bind(m, bu.bumpMap, normalMap, k.triplanar);
        if (k.lean) {
            bind(m, bu.bumpMapLean1, lean1);
            bind(m, bu.bumpMapLean2, lean2);
        }
        // The paint layer goes on after the bump layer, because a layer only sees the normal left
        // by those below it. In the other order the paint would be lit with the flat normal and
        // each case would show factor 1.
        KWPtr<DiffuseMaterialLayer> paint(new DiffuseMaterialLayer(2));
        paint->setBlendMode(1);
        m.appendLayer(paint);
        const VxMaterialLayerUniform& pu = *VxMaterialLayerUniform::get(&m, paint->getID());
        m.addUniformValue(pu.color, c[0], c[1], c[2], 1.0);
        m.addUniformValue(pu.diffuseAlpha, 1.0);
        m.addUniformValue(pu.diffuseIntensity, 1.0);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        m.setUnlimitedSamplers(k.unlimited);
        VxContext context;
        // With the light along z, N·L is just the normal's z, so red comes out as 0.9 · 0.8 = 0.72
        // in the tilted cases and 0.9 in the case without a map.
        addDirectional(m, context, 101, 0, 0, 1, {1, 1, 1, 1});
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context),
                         {c[0] * k.nz, c[1] * k.nz, c[2] * k.nz, 1}, 2e-5, k.what);
    }
    for (unsigned name : {normalMap, lean1, lean2})
        gl.deleteTextures(1, &name);
}

TEST_F(BumpMaterialLayerGL, SideProjectionsAndATurnedBumpMatrixCarryTheTiltIntoTheirFrames)
{
    // A map of two texels over u in [−1, 1): tangent-space normal a =
    // (0.6, 0, 0.8) where u < 0, b = (0, 0.6, 0.8) from 0 on. The placement
    // sends the quad's (x, y, 0) to p = (x, y, x), so the projections read
    // u = y (side along x), u = x (side along y, cap); a quarter turn of the
    // side coordinates makes both u = −x, and the sampled side normal n
    // turns back to (n.y, −n.x, n.z). The side frames are (0, T0.x, T0.y),
    // (0, B0.x, B0.y) about the normal (1, 0, 0) and (T0.x, 0, T0.y),
    // (B0.x, 0, B0.y) about (0, 1, 0), with T0, B0 the images of x and y
    // under the inverse of "bumpMapMatrix". A Lambert layer above shows
    // c · max(0, N·L) of the bumped normal.
    using V3 = std::array<double, 3>;
    Rasterine::GL gl;
    const V3 a{0.6, 0, 0.8}, b{0, 0.6, 0.8};
    const unsigned map = texelTexture(gl, 2, 1, {{a[0], a[1], a[2], 1}, {b[0], b[1], b[2], 1}});
    // Undoes the quarter turn for a sampled normal: a = (0.6, 0, 0.8) becomes (0, −0.6, 0.8) and b
    // = (0, 0.6, 0.8) becomes (0.6, 0, 0.8). A turned projection has to turn the tilt along with
    // the coordinates, or the relief would lean the wrong way.
    auto back = [](const V3& n) { return V3{n[1], -n[0], n[2]}; };
    // The rows send (x, y) to (−y, x). The inverse sends x to (0, −1, 0) and y to (1, 0, 0), which
    // are the T0 and B0 used in the last two cases.
    const KWMatrix44Tmpl<double> quarter(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    struct Case {
        const char* what;
        bool triplanar, rotate, turnedMatrix;
        V3 geometric, light;
        // Only the sign of u matters, since the map is one row of two texels: below 0 selects a,
        // otherwise b.
        std::function<double(double, double)> u;  // the map coordinate at quad (x, y)
        std::function<V3(const V3&)> eyeNormal;     // from the sampled tangent-space normal
    };
    // Each light has three different components, so a frame with two axes swapped gives another
    // brightness. For the side along x, a becomes (0.8, 0.6, 0) and N·L is 3.6 / 3.742 = 0.962,
    // while b becomes (0.8, 0, 0.6) and gives 3 / 3.742 = 0.802.
    const Case cases[] = {
        {"side along x", true, false, false, {1, 0, 0}, {3, 2, 1}, [](double, double y) { return y; },
         [](const V3& n) { return V3{n[2], n[0], n[1]}; }},
        {"side along x, turned", true, true, false, {1, 0, 0}, {3, 2, 1}, [](double x, double) { return -x; },
         [&](const V3& n) { const V3 t = back(n); return V3{t[2], t[0], t[1]}; }},
        {"side along y", true, false, false, {0, 1, 0}, {2, 3, 1}, [](double x, double) { return x; },
         [](const V3& n) { return V3{n[0], n[2], n[1]}; }},
        {"side along y, turned", true, true, false, {0, 1, 0}, {2, 3, 1}, [](double x, double) { return -x; },
         [&](const V3& n) { const V3 t = back(n); return V3{t[0], t[2], t[1]}; }},
        {"the cap is never turned", true, true, false, {0, 0, 1}, {1, 2, 3}, [](double x, double) { return x; },
         [](const V3& n) { return n; }},
        // "bumpMapMatrix" a quarter turn: the cap reads (−y, x), T0 = (0, −1, 0), B0 = (1, 0, 0).
        {"planar under a turned bump matrix", false, false, true, {0, 0, 1}, {1, 2, 3},
         [](double, double y) { return -y; }, [](const V3& n) { return V3{n[1], -n[0], n[2]}; }},
        // The side along x reads (−x, y); its frame is (0, 0, −1), (0, 1, 0).
        {"side along x under a turned bump matrix", true, false, true, {1, 0, 0}, {3, 2, 1},
         [](double x, double) { return -x; }, [](const V3& n) { return V3{n[2], n[1], -n[0]}; }},
    };
    const V4 c{0.9, 0.6, 0.3, 1};
    for (const Case& k : cases) {
        setScene();
        // The third row copies x into z. With a plain identity z would be 0 over the whole quad,
        // the side projections would have one constant coordinate, and the turned cases could not
        // tell the two texels apart.
        Tintwork::UniformData::getCurrentContextUniformData().set(
            VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>(1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1));
        VxLayeredMaterial m;
        KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(1, kKWWorkingGamutLinearRec709));
        m.appendLayer(bump);
        const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, bump->getID());
        m.addUniformValue(bu.bumpMapMatrix, k.turnedMatrix ? quarter : KWMatrix44Tmpl<double>());
        // The triplanar path applies the gain, so it has to be 1 here for the sampled unit normals
        // to come through unchanged.
        m.addUniformValue(bu.bumpMapGain, 1.0);
        bind(m, bu.bumpMap, map, k.triplanar);
        // Set after bind(), on the same sampler info that already carries the triplanar flag. The
        // case of the cap shows that the flag reaches the side projections only.
        m.obtainSamplerInfo(bu.bumpMap.get())->attributes.rotateSideTexture = k.rotate;
        KWPtr<DiffuseMaterialLayer> paint(new DiffuseMaterialLayer(2));
        paint->setBlendMode(1);
        m.appendLayer(paint);
        const VxMaterialLayerUniform& pu = *VxMaterialLayerUniform::get(&m, paint->getID());
        m.addUniformValue(pu.color, c[0], c[1], c[2], 1.0);
        m.addUniformValue(pu.diffuseAlpha, 1.0);
        m.addUniformValue(pu.diffuseIntensity, 1.0);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        VxContext context;
        addDirectional(m, context, 102, k.light[0], k.light[1], k.light[2], {1, 1, 1, 1});
        // The light directions in the table are not unit vectors; each has length √14, about
        // 3.742, which the expected N·L divides out.
        const double len = std::sqrt(k.light[0] * k.light[0] + k.light[1] * k.light[1] + k.light[2] * k.light[2]);
        // The current normal is GL state and picks the projection: (1, 0, 0) and (0, 1, 0) select
        // the sides, (0, 0, 1) the cap. It must be set before drawing and put back afterwards, as
        // it would otherwise carry over into later drawing in this context.
        Rasterine::GL().normal3f(float(k.geometric[0]), float(k.geometric[1]), float(k.geometric[2]));
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        expectPixels(
            pixels,
            [&](int i, int j) {
                const V3 N = k.eyeNormal(k.u(quadX(i), quadY(j)) < 0 ? a : b);
                const double f =
                    std::max(0.0, (N[0] * k.light[0] + N[1] * k.light[1] + N[2] * k.light[2]) / len);
                return V4{c[0] * f, c[1] * f, c[2] * f, 1};
            },
            2e-5, k.what);
    }
    gl.deleteTextures(1, &map);
}

TEST(BumpMaterialLayer, EachGainMethodStrengthensTheNormalAndScalesTheMoments)
{
    // The sample's normal and moments are inputs of the program (uniforms
    // here), evaluated on the CPU (in single precision) with "bumpMapGain".
    const VxMaterialLayerUniform& u = VxMaterialLayerUniform::forID(0);
    // Plain uniforms stand in for texture samples, so the gain expressions can be worked out
    // without a GL context or a program.
    const Tintwork::Uniform normal("bumpTestNormal", Tintwork::TypeFloat, Tintwork::ShapeVec3, Tintwork::material);
    const Tintwork::Uniform moment1("bumpTestMoment1", Tintwork::TypeFloat, Tintwork::ShapeVec2, Tintwork::material);
    const Tintwork::Uniform moment2("bumpTestMoment2", Tintwork::TypeFloat, Tintwork::ShapeVec3, Tintwork::material);
    BumpMaterialLayer layer(1, kKWWorkingGamutLinearRec709);
    const double r = 1 / std::sqrt(2.0);
    struct Case {
        const char* what;
        std::int32_t method;
        V4 n; // x, y, z of the sample's normal
        double gain;
        V4 normal;     // x, y, z wanted
        double factor; // on both moments
    };
    // Method 0 scales the whole distance from Z: n − Z = (0.3, 0.3, −0.2), doubled and added to Z,
    // is (0.6, 0.6, 0.6), of length 1.039. The moments are divided by that length too, which makes
    // their factor 2 / 1.039 = 1.925 and not the bare gain.
    const double u0 = std::sqrt(3 * 0.36); // |Z + (n − Z)·2| = |(0.6, 0.6, 0.6)| for n = (0.3, 0.3, 0.8)
    const double slope = std::hypot(1.0, 1.0); // |(0.3, 0.3) / 0.3 · 1|
    // Method 2 scales x and y and normalizes. Methods 1 and 5 work on slopes: 0.3 / 0.8 = 0.375
    // per axis at gain 1, with z rebuilt as √(1 − 0.281) = 0.848. Slopes (1, 1) have length 1.414,
    // which would leave a negative value under the root, so they are shortened to length 1 and z
    // becomes 0.
    const Case cases[] = {
        {"xy scaled, gain 1 keeps a unit normal", 2, {r, 0, r, 0}, 1.0, {r, 0, r, 0}, 1.0},
        {"xy scaled, gain 0 gives the plain normal", 2, {r, 0, r, 0}, 0.0, {0, 0, 1, 0}, 0.0},
        {"xy scaled by 3", 2, {0.6, 0, 0.8, 0}, 3.0, {1.8 / std::hypot(1.8, 0.8), 0, 0.8 / std::hypot(1.8, 0.8), 0}, 3.0},
        {"away from z by 2", 0, {0.3, 0.3, 0.8, 0}, 2.0, {0.6 / u0, 0.6 / u0, 0.6 / u0, 0}, 2.0 / u0},
        {"slopes by 1, shorter than 1", 1, {0.3, 0.3, 0.8, 0}, 1.0,
         {0.375, 0.375, std::sqrt(1 - 2 * 0.375 * 0.375), 0}, 1.0},
        {"slopes by 1, longer than 1: cut to 1", 1, {0.3, 0.3, 0.3, 0}, 1.0, {1 / slope, 1 / slope, 0, 0}, 1.0},
        {"slopes, any other method", 5, {0.3, 0.3, 0.5, 0}, 0.5, {0.3, 0.3, std::sqrt(1 - 0.18), 0}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Evaluates an expression after giving the visitor fixed results for the gain and the
        // three inputs. Each call starts with a new visitor, so no value worked out for one
        // expression or case can leak into the next.
        auto valueOf = [&](const Tintwork::VarT<Tintwork::Node>& e) {
            Tintwork::ValueVisitor visitor;
            visitor.addResult(u.bumpMapGain.get(), floatValue(Tintwork::ShapeScalar, {c.gain}));
            visitor.addResult(normal.get(), floatValue(Tintwork::ShapeVec3, {c.n[0], c.n[1], c.n[2]}));
            visitor.addResult(moment1.get(), floatValue(Tintwork::ShapeVec2, {0.5, 0.25}));
            visitor.addResult(moment2.get(), floatValue(Tintwork::ShapeVec3, {0.25, 0.125, 0.5}));
            Tintwork::Value v;
            e->getValue(v, visitor);
            std::vector<double> out;
            for (int k = 0; k < Tintwork::shapeGetWidth(v.shape); ++k)
                out.push_back(v.elementAsDouble(k));
            return out;
        };
        layer.gainMethod = c.method;
        BumpMaterialLayer::BumpMapSample sample;
        sample.normal = Tintwork::VarT<Tintwork::Node>(normal);
        sample.leanMoment1 = Tintwork::VarT<Tintwork::Node>(moment1);
        sample.leanMoment2 = Tintwork::VarT<Tintwork::Node>(moment2);
        // Marks the moments as present, so that the gain is applied to them as well as to the
        // normal.
        sample.isLean = true;
        // The sample is changed in place: its normal and moments are replaced by new expressions,
        // which valueOf() then evaluates.
        layer.adjustBumpMapGain(u, sample);
        const std::vector<double> n = valueOf(sample.normal);
        ASSERT_EQ(n.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(n[static_cast<std::size_t>(k)], c.normal[static_cast<std::size_t>(k)], 1e-6) << k;
        const std::vector<double> m1 = valueOf(sample.leanMoment1);
        const std::vector<double> m2 = valueOf(sample.leanMoment2);
        EXPECT_NEAR(m1[0], 0.5 * c.factor, 1e-6);
        EXPECT_NEAR(m1[1], 0.25 * c.factor, 1e-6);
        // The second moments grow with the same factor as the first, not with its square: at gain
        // 3, 0.5 becomes 1.5 and not 4.5.
        EXPECT_NEAR(m2[2], 0.5 * c.factor, 1e-6);
        // A bare normal takes the same gain and has no moments to scale.
        const std::vector<double> bare =
            valueOf(layer.adjustBumpMapGain(u, Tintwork::VarT<Tintwork::Node>(normal)));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(bare[static_cast<std::size_t>(k)], c.normal[static_cast<std::size_t>(k)], 1e-6) << k;
    }
}

TEST_F(BumpMaterialLayerGL, MultiplyScalesTheOffsetOnlyWhereMomentsWereHandedOn)
{
    // An Add layer below tilts the normal to n = (0.6, 0, 0.8) (offset
    // n − N0 = (0.6, 0, −0.2)); a Multiply layer above with a grey texture
    // (luminance 0.5) scales the offset. With LEAN moments the normal
    // becomes the scaled offset's direction; without them it keeps its
    // direction. The light falls from (1, 0, 0), so the output is c · N.x.
    Rasterine::GL gl;
    const unsigned normalMap = oneTexel(gl, {0.6, 0, 0.8, 1});
    const unsigned lean1 = oneTexel(gl, {0.6, 0, 0.8, 0});
    const unsigned lean2 = oneTexel(gl, {0.75, 0, 0.5625, 0});
    // All three channels are equal, so the luminance is 0.5 whatever weights are used for it.
    const unsigned grey = oneTexel(gl, {0.5, 0.5, 0.5, 1});
    struct Case {
        const char* what;
        bool lean, texture;
        double nx;
    };
    // Half the offset is (0.3, 0, −0.1), and its direction has x = 0.3 / 0.316 = 0.949. The
    // luminance cancels when the vector is made unit length, so the result shows that the offset's
    // direction was taken, not how strongly it was scaled.
    const Case cases[] = {
        {"no texture: nothing changes", true, false, 0.6},
        {"plain map: the direction stays", false, true, 0.6},
        {"LEAN moments: along the scaled offset", true, true, 0.6 / std::hypot(0.6, 0.2)},
    };
    const V4 c{0.9, 0.6, 0.3, 1};
    for (const Case& k : cases) {
        setScene();
        Tintwork::UniformData::getCurrentContextUniformData().set(VxMaterial::placementMatrix(),
                                                                  KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(1, kKWWorkingGamutLinearRec709));
        m.appendLayer(bump);
        const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, bump->getID());
        m.addUniformValue(bu.bumpMapMatrix, KWMatrix44Tmpl<double>());
        m.addUniformValue(bu.bumpMapGain, 1.0);
        // Exactly one kind of map is bound per case. Both give the same tilted normal, so any
        // difference in the output comes from the moments that only the LEAN pair hands on.
        if (k.lean) {
            bind(m, bu.bumpMapLean1, lean1);
            bind(m, bu.bumpMapLean2, lean2);
        } else {
            bind(m, bu.bumpMap, normalMap);
        }
        KWPtr<BumpMaterialLayer> scale(new BumpMaterialLayer(2, kKWWorkingGamutLinearRec709));
        scale->blendOperator = KWPtr<VxMaterialLayerOperator>(new BumpMaterialLayer::Multiply(scale.get()));
        m.appendLayer(scale);
        const VxMaterialLayerUniform& su = *VxMaterialLayerUniform::get(&m, scale->getID());
        m.addUniformValue(su.textureMapMatrix, KWMatrix44Tmpl<double>());
        if (k.texture)
            bind(m, su.textureMap, grey);
        KWPtr<DiffuseMaterialLayer> paint(new DiffuseMaterialLayer(3));
        paint->setBlendMode(1);
        m.appendLayer(paint);
        const VxMaterialLayerUniform& pu = *VxMaterialLayerUniform::get(&m, paint->getID());
        m.addUniformValue(pu.color, c[0], c[1], c[2], 1.0);
        m.addUniformValue(pu.diffuseAlpha, 1.0);
        m.addUniformValue(pu.diffuseIntensity, 1.0);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        VxContext context;
        // With the light along +x an untilted normal would give black and the output is c times
        // the normal's x, the component in which the cases differ: red is 0.9 · 0.6 = 0.54 or 0.9
        // · 0.949 = 0.854.
        addDirectional(m, context, 102, 1, 0, 0, {1, 1, 1, 1});
        Rasterine::GL().normal3f(0, 0, 1);
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context),
                         {c[0] * k.nx, c[1] * k.nx, c[2] * k.nx, 1}, 2e-5, k.what);
    }
    for (unsigned name : {normalMap, lean1, lean2, grey})
        gl.deleteTextures(1, &name);
}

TEST(BumpMaterialLayer, OperatorsHandOnTheMomentsAndAnEmptyOperatorFails)
{
    VxLayeredMaterial m;
    KWPtr<BumpMaterialLayer> first(new BumpMaterialLayer(1, kKWWorkingGamutLinearRec709));
    KWPtr<BumpMaterialLayer> second(new BumpMaterialLayer(2, kKWWorkingGamutLinearRec709));
    m.appendLayer(first);
    m.appendLayer(second);
    for (const KWPtr<BumpMaterialLayer>& layer : {first, second}) {
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        for (const Tintwork::Sampler2D* s : {&u.bumpMapLean1, &u.bumpMapLean2}) {
            VxMaterialSamplerInfo* info = m.obtainSamplerInfo(s->get());
            // No texture is bound; marking both LEAN samplers as used is enough for the layers to
            // take the LEAN path. The test only builds expressions and needs no GL context.
            info->attributes.used = true;
            info->hasAttributes = true;
        }
    }
    LayerContext context;
    context.material = &m;
    SurfaceProperties surface;
    // The state of a surface before any bump layer: normal and geometric normal are the same and
    // the offset between them is zero.
    surface.normal = Tintwork::Vec3(0.0, 0.0, 1.0);
    surface.geometricNormal = surface.normal;
    surface.normalOffset = Tintwork::Vec3(0.0, 0.0, 0.0);
    first->computeNormal(context, surface);
    ASSERT_TRUE(surface.hasLeanMoments);
    // The first layer finds no moments on the surface and hands on its own. Keeping the node lets
    // the next check see, by comparing pointers, that the second layer built a new expression from
    // both.
    const Tintwork::VarT<Tintwork::Node> copied = surface.leanMoment1;
    second->computeNormal(context, surface);
    EXPECT_NE(surface.leanMoment1.get(), copied.get()) << "the second layer averages";

    // Without maps nothing changes.
    VxLayeredMaterial bare;
    KWPtr<BumpMaterialLayer> none(new BumpMaterialLayer(3, kKWWorkingGamutLinearRec709));
    bare.appendLayer(none);
    LayerContext bareContext;
    bareContext.material = &bare;
    SurfaceProperties untouched = surface;
    // Cleared because the copy inherits the flag from the two layers above. Left at true, the
    // check below could not tell whether the layer without maps had set it.
    untouched.hasLeanMoments = false;
    const Tintwork::VarT<Tintwork::Node> before = untouched.normal;
    none->computeNormal(bareContext, untouched);
    // Comparing the nodes themselves is stricter than comparing values: the layer may not even
    // wrap the normal in an equivalent expression.
    EXPECT_EQ(untouched.normal.get(), before.get());
    EXPECT_FALSE(untouched.hasLeanMoments);

    none->blendOperator = KWPtr<VxMaterialLayerOperator>();
    // The operator is needed even when no map is in use, as this layer has none and still throws.
    EXPECT_THROW(none->computeNormal(bareContext, untouched), KWNullPointerException);
    EXPECT_FALSE(none->affectedByBump);

    KWPtr<BumpMaterialLayer> a(new BumpMaterialLayer(1, kKWWorkingGamutLinearRec709));
    KWPtr<BumpMaterialLayer> b(new BumpMaterialLayer(2, kKWWorkingGamutLinearRec709));
    // The constructor's first argument, 1 or 2, does not enter the hash, while the kind of
    // operator does.
    EXPECT_EQ(a->getHash(), b->getHash());
    b->blendOperator = KWPtr<VxMaterialLayerOperator>(new BumpMaterialLayer::Multiply(b.get()));
    EXPECT_NE(a->getHash(), b->getHash());
}

} // namespace bumptest
