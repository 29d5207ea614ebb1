// Absorb layers on llvmpipe: a flat Multiply layer below leaves the diffuse
// and the specular term both at 0.6, so the output shows the diffuse and the
// specular absorption of each channel (worked out here with the exponents
// in single precision, as the program computes them), and the alpha step
// over a half-covered colour.

#include "LayerTestSupport.h"

#include <Vantrix/Shading/AbsorbLayer.h>
#include <Vantrix/Shading/FlatMaterialLayer.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWHashWriteStream.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>

using namespace layertest;

namespace absorbtest {

/// c to the exponent of intensity i; exponent 0 absorbs nothing.
double absorbed(double c, double i)
{
    const float fi = static_cast<float>(i);
    const float e = fi / (1.0f - std::min(fi, 0.999f));
    return e == 0.0f ? 1.0 : std::pow(c, static_cast<double>(e));
}

KWPtr<AbsorbLayer> addAbsorb(VxLayeredMaterial& m, const V4& c, double d, double s, double alpha)
{
    KWPtr<AbsorbLayer> layer(new AbsorbLayer(9));
    m.appendLayer(layer);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
    m.addUniformValue(u.color, c[0], c[1], c[2], c[3]);
    m.addUniformValue(u.diffuseIntensity, d);
    m.addUniformValue(u.specularIntensity, s);
    m.addUniformValue(u.diffuseAlpha, alpha);
    return layer;
}

class AbsorbLayerGL : public plexa::test::GLContextTest {};

TEST_F(AbsorbLayerGL, ExponentsGrowWithTheIntensitiesAndZeroAbsorbsNothing)
{
    struct Case {
        double d, s;
    };
    // Exponents 0, 1, 999.013 and 1000.013 in single precision.
    const Case cases[] = {{0, 0}, {0.5, 0}, {0.999, 0.5}, {1.0, 0.999}, {0.25, 1.0}};
    const V4 colour{0.999, 0.5, 0.0, 1};
    for (const Case& c : cases) {
        setScene();
        VxLayeredMaterial m;
        KWPtr<FlatMaterialLayer> flat(new FlatMaterialLayer(3));
        flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Multiply(flat.get()));
        m.appendLayer(flat);
        const VxMaterialLayerUniform& fu = *VxMaterialLayerUniform::get(&m, flat->getID());
        m.addUniformValue(fu.color, 0.6, 0.6, 0.6, 1.0);
        m.addUniformValue(fu.diffuseIntensity, 1.0);
        m.addUniformValue(fu.diffuseAlpha, 1.0);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        addAbsorb(m, colour, c.d, c.s, 0.0);
        V4 want{0, 0, 0, 1};
        for (int k = 0; k < 3; ++k)
            want[static_cast<std::size_t>(k)] = 0.6 * absorbed(colour[static_cast<std::size_t>(k)], c.d) +
                                                0.6 * absorbed(colour[static_cast<std::size_t>(k)], c.s);
        const VxContext context;
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), want, 2e-4,
                         "intensities " + std::to_string(c.d) + ", " + std::to_string(c.s));
    }
}

TEST_F(AbsorbLayerGL, ATextureLiesOverThePlainColourAndTheLevelsRemapIt)
{
    // As above, with diffuse intensity 0.5 (exponent 1: the colour itself)
    // and specular 0 (no absorption): the output is 0.6 c + 0.6 per channel.
    // A texture of four texels of partial alpha over the quad's [−1, 1)²
    // gives c = t + (1 − t.a) "color"; the levels remap c to
    // clamp(mix(black, white, c), 0, 1).
    const std::vector<V4> texels = {{0.5, 0.2, 0.0, 0.5}, {0.0, 0.4, 0.8, 0.25}, {0.9, 0.9, 0.9, 1}, {0, 0, 0, 0}};
    const V4 colour{0.2, 0.6, 1.0, 1};
    Rasterine::GL gl;
    const unsigned name = texelTexture(gl, 2, 2, texels);
    struct Case {
        const char* what;
        bool textured, remap;
        double black, white;
    };
    const Case cases[] = {
        {"texture over the colour", true, false, 0, 1},
        {"levels 0.2 to 0.7", true, true, 0.2, 0.7},
        {"inverted levels, clamped", true, true, 1.2, -0.3},
        {"plain colour remapped", false, true, 0.2, 0.7},
    };
    for (const Case& c : cases) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        KWPtr<FlatMaterialLayer> flat(new FlatMaterialLayer(3));
        flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Multiply(flat.get()));
        m.appendLayer(flat);
        const VxMaterialLayerUniform& fu = *VxMaterialLayerUniform::get(&m, flat->getID());
        m.addUniformValue(fu.color, 0.6, 0.6, 0.6, 1.0);
        m.addUniformValue(fu.diffuseIntensity, 1.0);
        m.addUniformValue(fu.diffuseAlpha, 1.0);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        KWPtr<AbsorbLayer> absorb = addAbsorb(m, colour, 0.5, 0.0, 0.0);
        absorb->remapLevels = c.remap;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, absorb->getID());
        m.addUniformValue(u.specularIntensityBlackLevel, c.black);
        m.addUniformValue(u.specularIntensityWhiteLevel, c.white);
        if (c.textured) {
            m.setTexture(u.textureMap, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
            data.set(u.textureMap.textureRect, KWVector4<double>(-1, -1, 2, 2));
            m.addUniformValue(u.textureMapMatrix, KWMatrix44Tmpl<double>());
        }
        const VxContext context;
        expectPixels(
            materialtest::drawMaterial(m, {}, 0.0, 0, &context),
            [&](int i, int j) {
                const V4 t = texels[static_cast<std::size_t>((quadY(j) < 0 ? 0 : 2) + (quadX(i) < 0 ? 0 : 1))];
                V4 want{0, 0, 0, 1};
                for (std::size_t k = 0; k < 3; ++k) {
                    double v = c.textured ? t[k] + (1 - t[3]) * colour[k] : colour[k];
                    if (c.remap)
                        v = std::clamp(c.black + (c.white - c.black) * v, 0.0, 1.0);
                    want[k] = 0.6 * v + 0.6;
                }
                return want;
            },
            2e-5, c.what);
    }
    gl.deleteTextures(1, &name);
}

TEST_F(AbsorbLayerGL, DiffuseAlphaMakesTheDiffuseResultOpaque)
{
    // Below: white at alpha 0.5 lit by an ambient light of 1, so the ambient
    // term is 0.5 and the coverage 0.5; a white absorb layer changes no
    // colour, only the coverage, to mix(0.5, 1, alpha).
    for (double alpha : {0.0, 0.5, 1.0}) {
        setScene();
        VxLayeredMaterial m;
        KWPtr<DiffuseMaterialLayer> base(new DiffuseMaterialLayer(1));
        base->setBlendMode(1);
        m.appendLayer(base);
        const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, base->getID());
        m.addUniformValue(bu.color, 1.0, 1.0, 1.0, 1.0);
        m.addUniformValue(bu.diffuseAlpha, 0.5);
        m.addUniformValue(bu.diffuseIntensity, 1.0);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        KWPtr<AbsorbLayer> absorb = addAbsorb(m, {1, 1, 1, 1}, 0.7, 0.7, alpha);
        VxContext context;
        addAmbient(m, context, 61, 1.0);
        const double coverage = 0.5 + 0.5 * alpha;
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context),
                         {0.5 * coverage, 0.5 * coverage, 0.5 * coverage, coverage}, 1e-5,
                         "alpha " + std::to_string(alpha));
        bool opaque = false;
        absorb->isOpaque(opaque, &m, nullptr);
        EXPECT_EQ(opaque, alpha == 1.0) << alpha;
    }
}

TEST(AbsorbLayer, NamesItsAbsorptionColoursWithTheLayerIDAndHashesItsSwitches)
{
    // (The highlight term needs something below to absorb: a flat Multiply
    // layer leaves its colour as the highlight.)
    VxLayeredMaterial m;
    addOpaqueBase(m);
    KWPtr<FlatMaterialLayer> flat(new FlatMaterialLayer(3));
    flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Multiply(flat.get()));
    m.appendLayer(flat);
    KWPtr<AbsorbLayer> layer = addAbsorb(m, {0.5, 0.5, 0.5, 1}, 0.5, 0.5, 0.0);
    ASSERT_EQ(layer->getID(), 2);
    EXPECT_FALSE(layer->affectedByBump);
    KWPtr<Tintwork::Program> program = m.makeProgram(VxContext());
    const std::set<std::string> names = programNames(*program);
    for (const char* name : {"absorption3d_2", "absorption4d_2", "absorption3s_2"})
        EXPECT_EQ(names.count(name), 1u) << name;

    KWPtr<AbsorbLayer> other(new AbsorbLayer(10));
    EXPECT_EQ(layer->getHash(), other->getHash());
    other->remapLevels = true;
    EXPECT_NE(layer->getHash(), other->getHash());
}

} // namespace absorbtest
