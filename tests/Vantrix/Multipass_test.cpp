// Lighting in passes: the light groups a scene gives, the switches each pass
// sets on its lights and materials, the check against the texture units,
// the GPU classes of renderer strings and the composite of passes on GL.

#include "support/GLTestContext.h"

#include <Vantrix/Multipass.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxMaterialSamplerInfo.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace multipasstest {

KWPtr<VxLight> light(int type, bool shadows, bool enabled = true)
{
    KWPtr<VxLight> l(new VxLight());
    l->type = type;
    l->castsShadows = shadows;
    l->enabled = enabled;
    return l;
}

// Marks the sampler as used in the material's own record for it, which is enough for the material
// to count it among its samplers in use. No texture has to be loaded.
void useSampler(VxLayeredMaterial& m, const Tintwork::Sampler& s)
{
    VxMaterialSamplerInfo* info = m.obtainSamplerInfo(s.get());
    info->attributes.used = true;
    info->hasAttributes = true;
}

/// Three shadowed points, an ambient light, a disabled spot, a plain and an
/// environment-mapped material.
struct Scene {
    // The scene owns its nodes through these pointers, so the raw pointers that a Multipass
    // reports stay valid as long as the Scene lives.
    KWPtr<VxGroup> root{new VxGroup()};
    std::vector<KWPtr<VxLight>> points{light(VxLight::kPoint, true), light(VxLight::kPoint, true),
                                       light(VxLight::kPoint, true)};
    KWPtr<VxLight> ambient = light(VxLight::kAmbient, true);
    KWPtr<VxLight> off = light(VxLight::kSpot, true, false);
    KWPtr<VxLayeredMaterial> plain{new VxLayeredMaterial()};
    KWPtr<VxLayeredMaterial> mapped{new VxLayeredMaterial()};
    Scene()
    {
        // The point lights sit one group deeper than the rest, so they are found only if the
        // search descends into nested groups.
        KWPtr<VxGroup> inner(new VxGroup());
        for (const auto& p : points)
            inner->addChild(p);
        root->addChild(inner);
        root->addChild(ambient);
        root->addChild(off);
        // This sampler is the sole difference between the two materials, and it is what puts
        // `mapped` among the environment materials.
        useSampler(*mapped, VxLayeredMaterial::textureSpecEnvCubeMap());
        root->addChild(plain);
        root->addChild(mapped);
    }
};

TEST(Multipass, ShadowLightsEnvironmentMapsAndSharedLightsMakeTheGroups)
{
    Scene s;
    // Without a GL object the groups and switches still work, so this needs no context. The scene
    // is declared first and therefore outlives the Multipass, whose destructor switches its lights
    // and materials back.
    Multipass m(nullptr, 16, 16, s.root.get(), false);
    ASSERT_EQ(m.shadowLights().size(), 3u);
    ASSERT_EQ(m.sharedLights().size(), 1u) << "the ambient light, whatever its shadow flag; the disabled spot is out";
    EXPECT_EQ(m.sharedLights()[0], s.ambient.get());
    ASSERT_EQ(m.environmentMaterials().size(), 1u);
    EXPECT_EQ(m.environmentMaterials()[0], s.mapped.get());
    EXPECT_EQ(m.allMaterials().size(), 2u);
    // Three shadowed lights and one environment material get a group each, and all shared lights
    // together get one: 3 + 1 + 1 = 5. Each group has a diffuse and a specular pass, and one alpha
    // pass follows: 2·5 + 1 = 11.
    EXPECT_EQ(m.getLightGroupCount(), 5);
    ASSERT_EQ(m.getNumPasses(), 11);

    // Pass: which group is on (0–2 a point, 3 the map, 4 ambient, -1 none),
    // diffuse, specular, alpha only.
    struct Case {
        int pass, group;
        bool diffuse, specular, alphaOnly;
    };
    // Passes 0 to 4 are diffuse and 5 to 9 specular, with the group being the pass modulo 5: pass
    // 8 is specular for group 3, the environment map. Pass 10 belongs to no group.
    const Case cases[] = {{0, 0, true, false, false}, {1, 1, true, false, false}, {2, 2, true, false, false},
                          {3, 3, true, false, false}, {4, 4, true, false, false}, {5, 0, false, true, false},
                          {7, 2, false, true, false}, {8, 3, false, true, false}, {9, 4, false, true, false},
                          {10, -1, true, false, true}};
    for (const Case& c : cases) {
        // The passes run one after another on the same scene, so each setup has to set every
        // switch again; anything left over from the pass before would show in the checks below.
        m.setupForPass(c.pass);
        EXPECT_EQ(m.getCurrentPass(), c.pass);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s.points[std::size_t(i)]->enabled, c.group == i) << "pass " << c.pass << " point " << i;
        EXPECT_EQ(s.mapped->useEnvironmentMap, c.group == 3) << "pass " << c.pass;
        EXPECT_EQ(s.ambient->enabled, c.group == 4) << "pass " << c.pass;
        // Switching a group on must not wake a light that the scene itself has disabled.
        EXPECT_FALSE(s.off->enabled);
        for (const VxLayeredMaterial* mat : {s.plain.get(), s.mapped.get()}) {
            EXPECT_EQ(mat->useDiffuseContributions, c.diffuse) << "pass " << c.pass;
            EXPECT_EQ(mat->useSpecularContributions, c.specular) << "pass " << c.pass;
            EXPECT_EQ(mat->diffuseAlphaOnly, c.alphaOnly) << "pass " << c.pass;
            EXPECT_TRUE(mat->multipass);
            EXPECT_FALSE(mat->unlimitedSamplers);
        }
    }
}

TEST(Multipass, EverythingComesBackOnWhenThePassesEnd)
{
    Scene s;
    {
        // The inner block ends the life of the Multipass, and its destructor does the restoring.
        // Pass 10 is the hardest state to return from: all groups off, specular off and alpha
        // only.
        Multipass m(nullptr, 16, 16, s.root.get(), false);
        m.setupForPass(10);
    }
    for (const auto& p : s.points)
        EXPECT_TRUE(p->enabled);
    EXPECT_TRUE(s.ambient->enabled);
    EXPECT_FALSE(s.off->enabled) << "a light off before stays off";
    EXPECT_TRUE(s.mapped->useEnvironmentMap);
    for (const VxLayeredMaterial* mat : {s.plain.get(), s.mapped.get()}) {
        EXPECT_TRUE(mat->useDiffuseContributions && mat->useSpecularContributions);
        EXPECT_FALSE(mat->diffuseAlphaOnly);
        // Unlike the other switches, this one remains set after the passes end.
        EXPECT_TRUE(mat->multipass);
    }
}

TEST(Multipass, FewerGroupsGiveFewerPassesAndNoGroupOneOrdinaryPass)
{
    struct Case {
        const char* what;
        std::vector<KWPtr<VxLight>> lights;
        int groups, passes;
    };
    // One group gives 2·1 + 1 = 3 passes. Without any group the formula would leave just an alpha
    // pass, but the single pass is then an ordinary one.
    const Case cases[] = {
        {"only lights without shadows", {light(VxLight::kPoint, false), light(VxLight::kAmbient, false)}, 1, 3},
        {"one shadowed spot", {light(VxLight::kSpot, true)}, 1, 3},
        {"no light at all", {}, 0, 1},
        {"only a disabled light", {light(VxLight::kPoint, false, false)}, 0, 1},
    };
    for (const Case& c : cases) {
        KWPtr<VxGroup> root(new VxGroup());
        KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
        root->addChild(material);
        for (const auto& l : c.lights)
            root->addChild(l);
        Multipass m(nullptr, 8, 8, root.get(), false);
        EXPECT_EQ(m.getLightGroupCount(), c.groups) << c.what;
        EXPECT_EQ(m.getNumPasses(), c.passes) << c.what;
        for (int pass = 0; pass < m.getNumPasses(); ++pass)
            m.setupForPass(pass); // no division by a zero group count
        // With no group, the only pass must keep both contributions on, as no other pass would
        // supply the missing one.
        if (c.groups == 0) {
            EXPECT_TRUE(material->useDiffuseContributions && material->useSpecularContributions) << c.what;
            EXPECT_FALSE(material->diffuseAlphaOnly) << c.what;
        }
    }
}

TEST(Multipass, TextureUnitsDecideAgainstSamplersShadowsAndPeeling)
{
    // Two environment samplers in use and one shadowed light: 2 + 1 + 1 units
    // without peeling, one more with it.
    KWPtr<VxGroup> root(new VxGroup());
    KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
    useSampler(*material, VxLayeredMaterial::textureSpecEnvCubeMap());
    useSampler(*material, VxLayeredMaterial::textureDiffEnvCubeMap());
    // The sums below rest on exactly two samplers being counted, so the test stops here if that
    // does not hold.
    ASSERT_EQ(material->getAllSamplersInUse(), 2);
    root->addChild(material);
    root->addChild(light(VxLight::kDirectional, true));
    struct Case {
        int units;
        bool peeling, expected;
    };
    // Needing just as many units as there are is still allowed: 4 without peeling fits 4 units,
    // and 5 with peeling fits 5. One unit fewer exceeds the limit in both cases.
    for (const Case& c : {Case{4, false, false}, Case{4, true, true}, Case{5, true, false}, Case{3, false, true}})
        EXPECT_EQ(Multipass::exceedsTextureUnits(root.get(), c.peeling, c.units), c.expected)
            << c.units << " units, peeling " << c.peeling;
    // Lights beyond the first eight still count as shadow casters.
    KWPtr<VxGroup> many(new VxGroup());
    many->addChild(KWPtr<VxLayeredMaterial>(new VxLayeredMaterial()));
    for (int i = 0; i < 12; ++i)
        many->addChild(light(VxLight::kPoint, true));
    // The material uses no samplers, so the need is 12 shadows plus the one extra unit, 13.
    // Counting just eight lights would give 9 and wrongly fit into 12.
    EXPECT_TRUE(Multipass::exceedsTextureUnits(many.get(), false, 12));
    EXPECT_FALSE(Multipass::exceedsTextureUnits(many.get(), false, 13));
}

// On an Intel GPU a material that samples its specular environment
// anisotropically is lit in passes however few units it needs; no other GPU
// class, and no material without the flag, asks for that.
TEST(Multipass, AnisotropicEnvironmentForcesPassesOnIntelOnly)
{
    KWPtr<VxGroup> root(new VxGroup());
    KWPtr<VxGroup> inner(new VxGroup());
    KWPtr<VxLayeredMaterial> plain(new VxLayeredMaterial());
    KWPtr<VxLayeredMaterial> brushed(new VxLayeredMaterial());
    root->addChild(plain);
    root->addChild(inner);
    // The flagged material is nested, so the check has to search below the root's direct children.
    inner->addChild(brushed);
    root->addChild(light(VxLight::kDirectional, true));
    for (const bool anisotropic : {false, true}) {
        // The flag changes on the same scene between calls, so the answer must be worked out
        // afresh each time.
        brushed->environmentAnisotropy = anisotropic;
        for (int gpuClass = 0; gpuClass <= 3; ++gpuClass)
            EXPECT_EQ(Multipass::environmentAnisotropyNeedsPasses(root.get(), gpuClass), anisotropic && gpuClass == 1)
                << "GPU class " << gpuClass << ", anisotropic " << anisotropic;
    }
    // The scene fits the units: only the environment decides.
    EXPECT_FALSE(Multipass::exceedsTextureUnits(root.get(), false, 16));
}

TEST(Multipass, RendererStringsGiveTheGPUClass)
{
    // The vendor may stand anywhere in the string, as "Intel" does after "Mesa". AMD and ATI share
    // class 3, while unknown and empty strings give 0.
    const std::pair<const char*, int> cases[] = {{"NVIDIA GeForce RTX 3060/PCIe/SSE2", 2},
                                                 {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 1},
                                                 {"AMD Radeon RX 6800 (radeonsi, navi21)", 3},
                                                 {"ATI Radeon HD 5770", 3},
                                                 {"llvmpipe (LLVM 15.0.6, 256 bits)", 0},
                                                 {"", 0}};
    for (const auto& [renderer, expected] : cases)
        EXPECT_EQ(Multipass::gpuClassOf(renderer), expected) << renderer;
}

// The empty fixture takes its GL context from the base class; the test below cannot issue GL calls
// without one.
class MultipassGL : public plexa::test::GLContextTest {};

TEST_F(MultipassGL, PassesReplaceThenAddColourKeepTheLargerAlphaAndTheLastMultiplies)
{
    namespace gle = Rasterine::GLenums;
    Rasterine::GL gl;
    Scene s;
    Multipass m(&gl, 4, 4, s.root.get(), false);
    ASSERT_FALSE(m.getComposite().isNull());
    const auto texture = [&gl](float r, float g, float b, float a) {
        // Float storage keeps the texel values exact, so the blending results are not blurred by
        // rounding to 8 bits.
        Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {gle::kTexture2D, 4, 4, gle::kRGBA32F});
        std::vector<float> v;
        for (int i = 0; i < 16; ++i)
            v.insert(v.end(), {r, g, b, a});
        t.texImage2D(gl, 0, gle::kRGBA, gle::kFloat, v.data());
        gl.bindTexture(gle::kTexture2D, t.getName());
        // GL's default minification filter reads mipmaps, and only level 0 is filled here, so a
        // filter without mipmaps is set.
        gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
        gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
        gl.bindTexture(gle::kTexture2D, 0);
        return t;
    };
    const auto composite = [&] {
        // The composite holds 4 × 4 texels of four floats, 64 in all. Each pass is one uniform
        // colour, so the first texel stands for the whole.
        std::vector<float> v(64);
        gl.bindTexture(gle::kTexture2D, m.getComposite().getName());
        gl.getTexImage(gle::kTexture2D, 0, gle::kRGBA, gle::kFloat, v.data());
        gl.bindTexture(gle::kTexture2D, 0);
        return std::vector<float>(v.begin(), v.begin() + 4);
    };
    struct Case {
        int pass;
        float texel[4];
        std::vector<float> expected;
    };
    // The cases build on one another and must stay in this order. After pass 1 the red is 0.25 +
    // 0.25 = 0.5 and the alpha max(0.5, 0.25) = 0.5. In pass 10 the texel's alpha of 0.5 scales
    // all four channels, although its colours are 1: blue goes from 0.25 to 0.125 and alpha from
    // 0.75 to 0.375.
    const Case cases[] = {
        {0, {0.25f, 0, 0, 0.5f}, {0.25f, 0, 0, 0.5f}},      // replaces
        {1, {0.25f, 0.5f, 0, 0.25f}, {0.5f, 0.5f, 0, 0.5f}}, // adds, alpha the larger
        {6, {0, 0, 0.25f, 0.75f}, {0.5f, 0.5f, 0.25f, 0.75f}},
        {10, {1, 1, 1, 0.5f}, {0.25f, 0.25f, 0.125f, 0.375f}}, // the alpha pass multiplies
    };
    for (const Case& c : cases) {
        // The setup has to come before add, which receives only the texture and blends according
        // to the current pass.
        m.setupForPass(c.pass);
        m.add(texture(c.texel[0], c.texel[1], c.texel[2], c.texel[3]));
        const std::vector<float> got = composite();
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-3) << "pass " << c.pass << " channel " << k;
    }
    EXPECT_EQ(gl.getError(), 0u);
    // The renderer is reported as a class number, not a string, so this expects the context to run
    // on a renderer of class 0.
    EXPECT_EQ(Multipass::getGLRenderer(), Multipass::gpuClassOf("llvmpipe")) << "llvmpipe is of no known class";
}

} // namespace multipasstest
