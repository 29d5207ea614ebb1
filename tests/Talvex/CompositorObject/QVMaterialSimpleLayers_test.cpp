// The simple layer kinds (flat, diffuse, Fresnel): their channels as new
// layers have them, the older diffuse intensities carried over once, and the
// renderer layer and uniform values each appends.

#include "../Document/ProjectFileFixture.h"
#include "QVSceneNodeTestKit.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelGradientWithTransform.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFresnelLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>
#include <Talvex/CompositorObject/QVMaterialLayerAppend.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/EmissiveMaterialLayer.h>
#include <Vantrix/Shading/FlatMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/VxMaterialSamplerInfo.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWInfo.h>
#include <runtime/UserDefaults.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace qvmaterialsimplelayers_test {

// Drives the simple material layers through a real build and reads the result back. A test takes
// an empty layered material from material(), appends layers, sets their channels and calls
// build(); in() then reads uniform values and sampler() and bound() read map settings from the
// renderer's material, with near() comparing the numbers. GoogleTest makes a new fixture object
// for each test, so params and state start afresh. The preference and cache managers are
// singletons outside the fixture, so a test that changes them has to put them back itself.
class QVMaterialSimpleLayersTest : public doctest::ProjectFileFixture {
protected:
    QVMaterialSimpleLayersTest() : ProjectFileFixture("qvsimplelayers")
    {
        // The tests give their colours in sRGB and expect the same numbers back from the uniforms,
        // for example 0.25, 0.5, 0.75 for the glow colour. The working space therefore has to be
        // sRGB too; a test that switches it sets it back before building on.
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        params.setShowLighting(false);
    }
    static std::unique_ptr<QVLayeredMaterial> material()
    {
        // The test fills the stack: without the new material's default layer.
        auto m = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("m"), 0)));
        // With the default layer gone, the layer list of a build holds just what the test
        // appended, so a size check of 1 and an access to the first layer both refer to the test's
        // own layer. The cast gives null when the factory returns another kind of material, hence
        // the guard.
        if (m)
            m->deleteDefaultLayers();
        return m;
    }
    KWPtr<VxLayeredMaterial> build(const QVLayeredMaterial& m)
    {
        // The construction info and the statistics are new for each call, so nothing is counted
        // across two builds made here. A test that needs a running texture count has to keep its
        // own statistics object and call makeVxMaterial() itself.
        QVMaterialConstructionInfo info;
        QVMaterialStatistics statistics;
        KWPtr<VxMaterial> made = m.makeVxMaterial(params, state, info, statistics);
        return KWPtr<VxLayeredMaterial>(dynamic_cast<VxLayeredMaterial*>(made.get()));
    }
    /// The values in force of a uniform of the renderer layer (every
    /// component, up to four).
    static std::vector<double> in(VxLayeredMaterial& m, const Tintwork::Uniform& u, int components = 1)
    {
        // Sixteen numbers hold a 4x4 matrix, the largest uniform the tests read. The caller says
        // how many leading components it wants back, and that count must not exceed 16, since the
        // copy runs straight over this array.
        double v[16] = {};
        // A uniform that was not set comes back as an empty vector rather than as zeros. Many
        // checks depend on the difference: an unset threshold is empty, while a metallic scalar
        // set to zero is a vector holding 0.0.
        if (!m.get(u, v))
            return {};
        return std::vector<double>(v, v + components);
    }
    /// Equal within single precision (the renderer keeps floats).
    static bool near(const std::vector<double>& a, const std::vector<double>& b)
    {
        // The lengths are compared first, so an unset uniform does not match a vector of zeros,
        // while two empty vectors do match. The flat edge test uses the latter to expect that
        // nothing was set.
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::fabs(a[i] - b[i]) > 1e-6)
                return false;
        return true;
    }
    // The value is read at time zero, the time at which the tests set their values. The reference
    // cast throws std::bad_cast for a channel of another kind, so a wrong child index or id shows
    // up as a failed test and not as a misread number.
    static double number(QVChannelBase* c) { return dynamic_cast<QVChannel&>(*c).getValueAsDouble(kCMTimeZero); }
    /// The settings of a sampler of the build, or null when it has none.
    static const VxMaterialSamplerInfo* sampler(VxLayeredMaterial& m, const Tintwork::Sampler2D& s)
    {
        return m.getSamplerInfo(s.get());
    }
    // Bound means that the sampler has settings and that these are marked as used. A missing entry
    // simply gives false, so the tests can ask about unselected maps without a null check of their
    // own.
    static bool bound(VxLayeredMaterial& m, const Tintwork::Sampler2D& s)
    {
        const VxMaterialSamplerInfo* info = sampler(m, s);
        return info && info->attributes.used;
    }

    // Each build of a test is made with this one object, so a changed render quality, colour space
    // or preview flag stays in force for the builds that follow until the test sets it back.
    QVRenderParams params;
    QVRenderGraphState state;
};

// Adds two different tokens under one key and checks that the lookup still gives the first, then
// clones the layer and checks that the clone knows nothing of the key while the original still
// does.
TEST_F(QVMaterialSimpleLayersTest, ALayerKeepsItsFirstTokenForAKeyAndACopyStartsWithNone)
{
    std::unique_ptr<QVChannelBase> made(QVMaterialFlatLayer_Factory::getInstance()->createChannel(KWString("Flat"), 51));
    auto* layer = dynamic_cast<QVMaterialLayerBase*>(made.get());
    ASSERT_NE(layer, nullptr);
    // The key is a hash of the written text, so calling this twice with the same text gives the
    // same key. That is what lets each lookup below build its key anew.
    auto keyOf = [](const char* text) {
        KWHashWriteStream stream;
        stream.writeValue(text);
        return stream.getHash();
    };
    const VxTextureStoreToken first{Rasterine::TextureHandle()};
    const VxTextureStoreToken second{Rasterine::TextureHandle()};
    // The two tokens must differ before anything else is tried. If they compared equal, the later
    // check that the first token stays would pass even when the second had replaced it.
    ASSERT_FALSE(first.sameAs(second));
    {
        // The layer hands out a lock that is already held, and it stays held over the whole run of
        // lookups and inserts. The inner block ends it before the layer is cloned.
        const std::unique_lock<KWSpinLock> hold = layer->getTextureTokensLock();
        EXPECT_TRUE(hold.owns_lock());
        EXPECT_TRUE(layer->findToken(keyOf("image")).empty()) << "an unknown key";
        layer->addToken(keyOf("image"), first);
        layer->addToken(keyOf("image"), second);
        EXPECT_TRUE(layer->findToken(keyOf("image")).sameAs(first)) << "the first token stays";
        EXPECT_TRUE(layer->findToken(keyOf("other")).empty());
    }
    std::unique_ptr<QVChannelBase> copied(layer->clone());
    auto* copy = dynamic_cast<QVMaterialLayerBase*>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->findToken(keyOf("image")).empty()) << "a copy starts with an empty cache";
    EXPECT_TRUE(layer->findToken(keyOf("image")).sameAs(first));
}

// Resolution 1 gives scale 1, 2 gives 0.5 and 3 gives 0.25, whatever the quarter size switch says.
// The switch counts at resolution 0, where it chooses between 1 and 0.25. A value outside the
// known range, 7 here, falls back to 1. The scales are powers of two and exact as floats, so they
// can be compared with plain equality.
TEST_F(QVMaterialSimpleLayersTest, TheTextureScaleFollowsTheResolutionAndTheQuarterSizeSetting)
{
    QVPreferenceManager& prefs = *QVPreferenceManager::Instance();
    // The preferences outlive this test, so the resolution is kept here and restored at the end.
    // The checks in between are EXPECTs: an ASSERT would leave the function at once and the
    // changed resolution would reach the tests that run later.
    const int savedResolution = prefs.getTextureResolution();
    const std::string key = "QVPreferenceManager::TexturesShouldUseQuarterRes";
    struct Case {
        int resolution;
        bool quarter;
        float scale;
    };
    for (const Case& c : {Case{0, false, 1.0f}, Case{0, true, 0.25f}, Case{1, true, 1.0f}, Case{2, true, 0.5f},
                          Case{2, false, 0.5f}, Case{3, false, 0.25f}, Case{7, true, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.resolution << " " << c.quarter);
        prefs.setTextureResolution(c.resolution);
        prefs.userDefaults().setBool(key, c.quarter);
        EXPECT_EQ(QVMaterialLayerBase::calcTextureScale(), c.scale);
        EXPECT_EQ(KWInfo::texturesShouldUseQuarterRes(), c.quarter);
    }
    // Removing the key, rather than writing false, is what lets the next check see the default
    // value of the setting.
    prefs.userDefaults().removeObject(key);
    EXPECT_FALSE(KWInfo::texturesShouldUseQuarterRes()) << "off unless set";
    prefs.setTextureResolution(savedResolution);
}

TEST_F(QVMaterialSimpleLayersTest, TheLayersGradientsAreNeverWrittenAsGradientsOfTheirOwn)
{
    // The flat, diffuse and emissive gradients and the substance's plastic
    // and metal-reflection gradients are parts of their layer; a copy of the
    // layer keeps the mark, a plain positioned gradient does not carry it.
    std::vector<std::unique_ptr<QVChannelBase>> layers;
    layers.emplace_back(QVMaterialFlatLayer_Factory::getInstance()->createChannel(KWString("Flat"), 41));
    layers.emplace_back(QVMaterialDiffuseLayer_Factory::getInstance()->createChannel(KWString("Diffuse"), 42));
    layers.emplace_back(QVMaterialEmissiveLayer_Factory::getInstance()->createChannel(KWString("Glow"), 43));
    auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(
        QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString("Substance"), 44));
    ASSERT_NE(substance, nullptr);
    // The substance's plastic and metal gradients are looked up by id below, so all of its
    // channels are made first. The other three layers are used just as their factories return
    // them.
    substance->makeAllSubstanceChannels();
    // From here the vector owns the substance layer along with the others. The order of filling
    // matters: the cases below name a layer by its index, with 0 for flat, 1 for diffuse, 2 for
    // emissive and 3 for the substance, which appears twice because it has two gradients.
    layers.emplace_back(substance);
    struct Case {
        std::size_t layer;
        std::uint32_t id;
    };
    for (const Case& c : {Case{0, QVMaterialFlatLayer::kGradientID}, Case{1, QVMaterialDiffuseLayer::kGradientID},
                          Case{2, QVMaterialEmissiveLayer::kGradientID},
                          Case{3, QVMaterialSubstanceLayer::kPlasticGradientID},
                          Case{3, QVMaterialSubstanceLayer::kMetalGradientID}}) {
        SCOPED_TRACE(c.id);
        auto* layer = dynamic_cast<QVChannelFolder*>(layers[c.layer].get());
        ASSERT_NE(layer, nullptr);
        auto* gradient = dynamic_cast<QVChannelGradientWithTransform*>(layer->getChildWithID(c.id));
        ASSERT_NE(gradient, nullptr);
        EXPECT_TRUE(gradient->doNotSerializeAsRoot());
        std::unique_ptr<QVChannelBase> copy(layer->clone());
        auto* copied = dynamic_cast<QVChannelGradientWithTransform*>(
            dynamic_cast<QVChannelFolder&>(*copy).getChildWithID(c.id));
        ASSERT_NE(copied, nullptr);
        EXPECT_TRUE(copied->doNotSerializeAsRoot());
    }
    // The counter case. Without it the checks above would also pass if the mark were simply set on
    // each gradient there is.
    QVChannelGradientPositioned plain(KWString("Plain"), nullptr, 1, 0);
    EXPECT_FALSE(plain.doNotSerializeAsRoot());
}

// Reads the channels of an untouched flat layer, then builds the material and checks that they
// arrive as white, alpha 1 and intensity 1 with the Over operator. The edge amount has a start
// value of 0.5 although the edge is off, so the threshold must stay unset in the build rather than
// carry that 0.5.
TEST_F(QVMaterialSimpleLayersTest, ANewFlatLayerAndItsUniforms)
{
    auto m = material();
    auto* flat = new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("Flat"), 11);
    // The material takes the layer over: nothing in the test deletes it, and the raw pointer stays
    // usable for as long as the material lives. The other tests that append a layer made with new
    // depend on the same rule.
    m->appendLayer(flat);
    EXPECT_EQ(flat->selection(), 0);
    EXPECT_DOUBLE_EQ(number(flat->alphaChannel()), 1.0);
    EXPECT_DOUBLE_EQ(number(flat->flatIntensityChannel()), 1.0);
    EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel&>(*flat->flatIntensityChannel()).getMax(), 1000000.0);
    EXPECT_FALSE(flat->edgeChannel()->isEnabled());
    EXPECT_DOUBLE_EQ(number(flat->edgeAmountChannel()), 0.5);
    EXPECT_DOUBLE_EQ(number(flat->edgeInvertChannel()), 0.0);
    EXPECT_DOUBLE_EQ(number(flat->flatOperatorChannel()), 0.0);
    EXPECT_DOUBLE_EQ(number(flat->imageChannel()->getChildWithID(5)), 1.0) << "the map wraps";
    EXPECT_FALSE(flat->anyGradientChannels());
    EXPECT_EQ(flat->brightnessChannel(), nullptr);

    KWPtr<VxLayeredMaterial> made = build(*m);
    ASSERT_EQ(made->getLayers().size(), 1u);
    auto* layer = dynamic_cast<FlatMaterialLayer*>(made->getLayers()[0].get());
    ASSERT_TRUE(layer);
    EXPECT_TRUE(dynamic_cast<FlatMaterialLayer::Over*>(layer->blendOperator.get()));
    EXPECT_FALSE(layer->edgeMode);
    // The uniform handles are looked up by the material together with the layer, so each layer of
    // a stack has its own set. Handles fetched for one build are used with that build; a rebuilt
    // material needs a new lookup.
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
    EXPECT_TRUE(near(in(*made, u.color, 4), (std::vector<double>{1.0, 1.0, 1.0, 1.0})));
    EXPECT_TRUE(near(in(*made, u.diffuseAlpha), std::vector<double>{1.0}));
    EXPECT_TRUE(near(in(*made, u.diffuseIntensity), std::vector<double>{1.0}));
    EXPECT_TRUE(in(*made, u.shininess).empty()) << "no edge, no threshold";
}

TEST_F(QVMaterialSimpleLayersTest, TheFlatOperatorAndEdgeChooseTheRendererSettings)
{
    // Operator 0 gives Over, 1 Multiply and 2 Add. Value 3 stands for a choice with no operator of
    // its own: none of the three casts may succeed then.
    struct Case {
        int op;
        bool edge;
        bool invert;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, false, false}};
    for (const Case& c : cases) {
        auto m = material();
        auto* flat = new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("Flat"), 11);
        m->appendLayer(flat);
        dynamic_cast<QVChannel&>(*flat->flatOperatorChannel()).setValue(kCMTimeZero, c.op);
        flat->edgeChannel()->enable(c.edge, false);
        dynamic_cast<QVChannel&>(*flat->edgeAmountChannel()).setValue(kCMTimeZero, 0.25);
        dynamic_cast<QVChannel&>(*flat->edgeInvertChannel()).setValue(kCMTimeZero, c.invert ? 1.0 : 0.0);
        KWPtr<VxLayeredMaterial> made = build(*m);
        auto* layer = dynamic_cast<FlatMaterialLayer*>(made->getLayers().at(0).get());
        ASSERT_TRUE(layer);
        const VxMaterialLayerOperator* op = layer->blendOperator.get();
        // Each line compares the outcome of the cast with whether the operator was asked for, so a
        // case proves both that the right class is there and that the other two are not. A null
        // operator also passes for value 3, since casting a null pointer gives null.
        EXPECT_EQ(dynamic_cast<const FlatMaterialLayer::Over*>(op) != nullptr, c.op == 0) << c.op;
        EXPECT_EQ(dynamic_cast<const FlatMaterialLayer::Multiply*>(op) != nullptr, c.op == 1) << c.op;
        EXPECT_EQ(dynamic_cast<const FlatMaterialLayer::Add*>(op) != nullptr, c.op == 2) << c.op;
        EXPECT_EQ(layer->edgeMode, c.edge);
        EXPECT_EQ(layer->invertEdge, c.edge && c.invert);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        // The amount is set to 0.25 in each case, even with the edge off. An empty result there
        // shows that the edge switch decides whether the threshold is written, not the amount.
        EXPECT_TRUE(near(in(*made, u.shininess), c.edge ? std::vector<double>{0.25} : std::vector<double>{}));
    }
}

TEST_F(QVMaterialSimpleLayersTest, ANewDiffuseLayerAndItsUniforms)
{
    auto m = material();
    auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("Diffuse"), 12);
    m->appendLayer(diffuse);
    EXPECT_EQ(diffuse->selection(), 0);
    // Child 0 of the brightness folder is the lights' share and child 1 the environment's. Both
    // start at 1 and end up in the diffuse intensity and environment intensity uniforms.
    auto* brightness = dynamic_cast<QVChannelFolder*>(diffuse->brightnessChannel());
    ASSERT_TRUE(brightness);
    EXPECT_DOUBLE_EQ(number(brightness->getChild(0)), 1.0);
    EXPECT_DOUBLE_EQ(number(brightness->getChild(1)), 1.0);
    // On a new layer the two older intensity channels exist but are hidden. The hidden flag is
    // also how the carry-over tells that there is nothing left to take from them, so a new layer
    // must not show them.
    EXPECT_TRUE(diffuse->intensityDeprecatedChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(diffuse->environmentIntensityChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_DOUBLE_EQ(number(diffuse->imageChannel()->getChildWithID(5)), 1.0);
    // The colour is filled with known values first, so that the call can be seen to leave it
    // alone. The green part of 0.5 would change if a diffuse layer wrote a colour.
    KWColor kept(0.25f, 0.5f, 0.75f, 1.0f, KWColorSpaceCache::sRGB());
    diffuse->flatColor(kCMTimeZero, &kept);
    EXPECT_FLOAT_EQ(kept.getGreen(), 0.5f) << "a diffuse layer has no flat colour";

    KWPtr<VxLayeredMaterial> made = build(*m);
    ASSERT_EQ(made->getLayers().size(), 1u);
    auto* layer = dynamic_cast<DiffuseMaterialLayer*>(made->getLayers()[0].get());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getBlendMode(), 2);
    EXPECT_FALSE(layer->separateEnvResponse);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
    EXPECT_TRUE(near(in(*made, u.color, 4), (std::vector<double>{1.0, 1.0, 1.0, 1.0})));
    EXPECT_TRUE(near(in(*made, u.diffuseIntensity), std::vector<double>{1.0}));
    EXPECT_TRUE(near(in(*made, u.envIntensity), std::vector<double>{1.0}));
    EXPECT_TRUE(near(in(*made, u.diffuseAlpha), std::vector<double>{1.0}));

    // Equal brightness for lights and environment needs one response, as the first build shows.
    // With 1 for the lights and 0.5 for the environment the build has to ask for a separate one.
    dynamic_cast<QVChannel&>(*brightness->getChild(1)).setValue(kCMTimeZero, 0.5);
    KWPtr<VxLayeredMaterial> apart = build(*m);
    EXPECT_TRUE(apart->getLayers()[0]->separateEnvResponse);
}

// The older environment intensity was relative to the older intensity, while the new folder holds
// two independent values. The carry-over therefore multiplies: the lights take 0.5 as it is and
// the environment takes 0.5 times 0.8, which is 0.4.
TEST_F(QVMaterialSimpleLayersTest, OlderDiffuseIntensitiesAreCarriedIntoTheBrightnessOnce)
{
    auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("Diffuse"), 12);
    // This layer goes into no material, so the test has to own it itself.
    std::unique_ptr<QVMaterialDiffuseLayer> own(diffuse);
    // A layer as an older project has it: the intensities shown.
    diffuse->intensityDeprecatedChannel()->resetFlag(kQVChannelFlagHidden);
    diffuse->environmentIntensityChannel()->resetFlag(kQVChannelFlagHidden);
    dynamic_cast<QVChannel&>(*diffuse->intensityDeprecatedChannel()).setValue(kCMTimeZero, 0.5);
    dynamic_cast<QVChannel&>(*diffuse->environmentIntensityChannel()).setValue(kCMTimeZero, 0.8);
    // The call acts on the shown older channels, writes the brightness folder and hides them
    // again. Hiding is the record that the work is done, so a second call must leave the folder as
    // it is.
    diffuse->checkDeprecatedChannels();
    auto* brightness = dynamic_cast<QVChannelFolder*>(diffuse->brightnessChannel());
    EXPECT_DOUBLE_EQ(number(brightness->getChild(0)), 0.5);
    EXPECT_NEAR(number(brightness->getChild(1)), 0.4, 1e-12);
    EXPECT_TRUE(diffuse->intensityDeprecatedChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(diffuse->environmentIntensityChannel()->testFlag(kQVChannelFlagHidden));
    diffuse->checkDeprecatedChannels();
    EXPECT_NEAR(number(brightness->getChild(1)), 0.4, 1e-12) << "once only";
}

// The Fresnel layer is built alone, over one layer and over two. It may draw only where the
// material is opaque once two layers lie below it; a single one does not bring that about. The
// remaining uniforms do not depend on the stack and are checked to be the same in each case.
TEST_F(QVMaterialSimpleLayersTest, ANewFresnelLayerAndItsUniforms)
{
    struct Case {
        int below;
        bool onlyWhereOpaque;
    } cases[] = {{0, false}, {1, false}, {2, true}};
    for (const Case& c : cases) {
        auto m = material();
        auto* fresnel = new QVMaterialFresnelLayer(QVMaterialFresnelLayer_Factory::getInstance(), KWString("Rim"), 13);
        // The Fresnel layer is appended first and the diffuse layers after it, yet they count as
        // lying below. The material's list runs from the top down.
        m->appendLayer(fresnel);
        for (int i = 0; i < c.below; ++i)
            m->appendLayer(new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("D"),
                                                      static_cast<std::uint32_t>(20 + i)));
        EXPECT_EQ(fresnel->getName().toUTF8(), "Rim");
        EXPECT_DOUBLE_EQ(dynamic_cast<QVChannel&>(*fresnel->fresnelSpecularShininessChannel()).getMax(), 1.0);
        KWPtr<VxLayeredMaterial> made = build(*m);
        ASSERT_EQ(made->getLayers().size(), static_cast<std::size_t>(c.below + 1));
        // The renderer's list runs from the bottom up, the reverse of the order of appending, so
        // the layer appended first is the last one here. With two layers below, the list holds
        // three and the Fresnel layer is at index 2.
        const KWPtr<VxMaterialLayer>& top = made->getLayers().back();
        ASSERT_TRUE(dynamic_cast<FresnelLayer*>(top.get()));
        EXPECT_EQ(top->onlyWhereOpaque, c.onlyWhereOpaque) << c.below;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), top);
        EXPECT_TRUE(near(in(*made, u.color, 4), (std::vector<double>{1.0, 1.0, 1.0, 1.0})));
        EXPECT_TRUE(near(in(*made, u.diffuseIntensity), std::vector<double>{1.0}));
        EXPECT_TRUE(near(in(*made, u.specularIntensity), std::vector<double>{1.0}));
        EXPECT_TRUE(near(in(*made, u.shininess), std::vector<double>{0.5}));
        EXPECT_TRUE(near(in(*made, u.faceForeground), std::vector<double>{0.2}));
        EXPECT_TRUE(near(in(*made, u.edgeForeground), std::vector<double>{0.9}));
        EXPECT_TRUE(near(in(*made, u.fresnelExponent), std::vector<double>{5.0}));
        EXPECT_TRUE(near(in(*made, u.diffuseAlpha), std::vector<double>{1.0}));
        EXPECT_TRUE(near(in(*made, u.envShininess), std::vector<double>{0.005}));
    }
}

// Builds the same specular layer twice, with its anisotropic folder on as in a new layer and then
// off. Switching the folder off must change the model to isotropic and also leave the axis and the
// grooviness unset, not merely zero.
TEST_F(QVMaterialSimpleLayersTest, ANewSpecularLayerAndItsUniforms)
{
    auto m = material();
    auto* specular =
        new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("Specular"), 14);
    m->appendLayer(specular);
    auto* brightness = dynamic_cast<QVChannelFolder*>(specular->brightnessChannel());
    auto* shininess = dynamic_cast<QVChannelFolder*>(specular->shininessChannel());
    ASSERT_TRUE(brightness && shininess);
    EXPECT_DOUBLE_EQ(number(brightness->getChild(0)), 1.0);
    EXPECT_DOUBLE_EQ(number(brightness->getChild(1)), 1.0);
    EXPECT_DOUBLE_EQ(number(shininess->getChild(0)), 0.5);
    EXPECT_DOUBLE_EQ(number(shininess->getChild(1)), 0.5);
    EXPECT_TRUE(specular->isAnisotropyEnabled());
    auto& grooviness = dynamic_cast<QVChannel&>(*specular->anisotropicGroovinessChannel());
    EXPECT_DOUBLE_EQ(grooviness.getMin(), -1.0);
    EXPECT_DOUBLE_EQ(grooviness.getMax(), 1.0);
    // All four maps of the layer start with the same wrap mode, so one loop over their accessors
    // covers them.
    for (QVChannelMaterialLayerMap* map : {specular->specularIntensityImageChannel(),
                                           specular->specularShininessImageChannel(),
                                           specular->specularMetallicImageChannel(),
                                           specular->anisotropicAngleImageChannel()})
        EXPECT_DOUBLE_EQ(number(map->getChildWithID(5)), 1.0);

    // Anisotropy on (linear, angle 0): the grooves run along x.
    KWPtr<VxLayeredMaterial> made = build(*m);
    auto* layer = dynamic_cast<SpecularMaterialLayer*>(made->getLayers().at(0).get());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->specularModel, SpecularMaterialLayer::Ward);
    EXPECT_EQ(layer->colorModel, VxMaterialLayer::LerpWhiteToDiffuse);
    EXPECT_EQ(layer->anisotropicModel, SpecularMaterialLayer::Linear);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
    // Linear grooves at angle 0 have the direction (cos 0, sin 0, 0), which is (1, 0, 0).
    EXPECT_TRUE(near(in(*made, u.anisotropicAxis, 3), std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_TRUE(near(in(*made, u.anisotropicGrooviness), std::vector<double>{0.5}));
    EXPECT_TRUE(near(in(*made, u.specularIntensity), std::vector<double>{1.0}));
    EXPECT_TRUE(near(in(*made, u.envIntensity), std::vector<double>{1.0}));
    EXPECT_TRUE(near(in(*made, u.shininess), std::vector<double>{0.5}));
    EXPECT_TRUE(near(in(*made, u.envShininess), std::vector<double>{0.5}));
    EXPECT_TRUE(near(in(*made, u.specularMetallicScalar), std::vector<double>{0.0}));
    EXPECT_TRUE(near(in(*made, u.diffuseAlpha), std::vector<double>{0.0}));
    EXPECT_FALSE(layer->separateEnvResponse);

    // Off: isotropic, no anisotropic uniform.
    dynamic_cast<QVChannelFolder*>(specular->anisotropicChannel())->enable(false, false);
    KWPtr<VxLayeredMaterial> plain = build(*m);
    auto* isotropic = dynamic_cast<SpecularMaterialLayer*>(plain->getLayers().at(0).get());
    EXPECT_EQ(isotropic->anisotropicModel, SpecularMaterialLayer::Isotropic);
    const VxMaterialLayerUniform& v = *VxMaterialLayerUniform::get(plain.get(), plain->getLayers()[0]);
    EXPECT_TRUE(in(*plain, v.anisotropicAxis, 3).empty());
    EXPECT_TRUE(in(*plain, v.anisotropicGrooviness).empty());
}

// Looks at the four maps of a layer that belongs to no material. The intensity, shininess and
// metallic maps share one set-up, while the angle map differs in its levels. The map's id is
// printed with each failure, because the loop alone would not tell which map is meant.
TEST_F(QVMaterialSimpleLayersTest, ANewSpecularLayersMapsShowTheirLevelsButTheAngleMap)
{
    QVMaterialSpecularLayer specular(QVMaterialSpecularLayer_Factory::getInstance(), KWString("Specular"), 15);
    // The map marks shown levels with the hidden flag.
    struct Case {
        QVChannelMaterialLayerMap* map;
        bool levels;
    } cases[] = {{specular.specularIntensityImageChannel(), true},
                 {specular.specularShininessImageChannel(), true},
                 {specular.specularMetallicImageChannel(), true},
                 {specular.anisotropicAngleImageChannel(), false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.map);
        EXPECT_EQ(c.map->getWhiteLevel().testFlag(kQVChannelFlagHidden), c.levels) << c.map->getID();
        EXPECT_EQ(c.map->getBlackLevel().testFlag(kQVChannelFlagHidden), c.levels) << c.map->getID();
        EXPECT_EQ(c.map->getParameterCtlrClassName(), "QVMaterialTextureTransformsController") << c.map->getID();
        // Just the low four bits of the fold flags have to be clear; the higher bits are left out
        // of the check.
        EXPECT_EQ(c.map->getFoldFlags() & 0xFu, 0u) << c.map->getID();
        EXPECT_DOUBLE_EQ(c.map->getWrapMode().getValueAsDouble(kCMTimeZero), 1.0) << c.map->getID();
    }
    // The grooviness runs from -1 to 1, by tenths and hundredths, from 0.
    auto& grooviness = dynamic_cast<QVChannel&>(*specular.anisotropicGroovinessChannel());
    EXPECT_DOUBLE_EQ(grooviness.getDefaultValue(), 0.0);
    EXPECT_DOUBLE_EQ(grooviness.getMin(), -1.0);
    EXPECT_DOUBLE_EQ(grooviness.getMax(), 1.0);
    EXPECT_DOUBLE_EQ(grooviness.getCoarseStep(), 0.1);
    EXPECT_DOUBLE_EQ(grooviness.getFineStep(), 0.01);
}

// Plain cosine and sine are not enough here: the cosine of pi / 2 comes out near 6e-17 in double
// precision, not 0, and the comparison below is exact. The function has to snap angles near a
// quarter turn to the pure axis.
TEST_F(QVMaterialSimpleLayersTest, LinearGroovesAreExactNearTheQuarterTurns)
{
    // The angle pi / 2 + 5e-8 must still snap to (0, 1, 0), which sets a least width for the
    // snapping. Negative angles are turned the same way round, so -3 pi / 2 lands on the axis of
    // pi / 2. The angle 1.0 lies far from a quarter turn and must give the unaltered cosine and
    // sine.
    constexpr double pi = std::numbers::pi;
    struct Case {
        double angle;
        KWVector3<double> axis;
    } cases[] = {{0.0, {1, 0, 0}},           {pi / 2, {0, 1, 0}},      {pi / 2 + 5e-8, {0, 1, 0}},
                 {-3 * pi / 2, {0, 1, 0}},   {-pi / 2, {0, -1, 0}},    {3 * pi / 2, {0, -1, 0}},
                 {pi, {-1, 0, 0}},           {-pi, {-1, 0, 0}},        {1.0, {std::cos(1.0), std::sin(1.0), 0}}};
    for (const Case& c : cases) {
        const KWVector3<double> axis = QVLinearAnisotropicAxis(c.angle);
        EXPECT_EQ(axis.x, c.axis.x) << c.angle;
        EXPECT_EQ(axis.y, c.axis.y) << c.angle;
        EXPECT_EQ(axis.z, c.axis.z) << c.angle;
    }
}

// One layer goes through the three metallic types and is rebuilt after each change. Type 0 mixes
// from white to the diffuse colour, type 1 uses the layer's own colour and type 2 a map.
TEST_F(QVMaterialSimpleLayersTest, TheSolidMetallicTypeSetsTheHighlightColour)
{
    auto m = material();
    auto* specular =
        new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("Specular"), 14);
    m->appendLayer(specular);
    struct Case {
        int type;
        std::int32_t model;
    } cases[] = {{0, VxMaterialLayer::LerpWhiteToDiffuse}, {1, VxMaterialLayer::Solid}, {2, VxMaterialLayer::Map}};
    for (const Case& c : cases) {
        dynamic_cast<QVChannel&>(*specular->getChildWithID(QVMaterialSpecularLayer::kMetallicTypeID))
            .setValue(kCMTimeZero, c.type);
        dynamic_cast<QVChannelColorNoAlpha&>(*specular->specularMetallicColorChannel())
            .setColor(kCMTimeZero, KWColor(1.0f, 0.5f, 0.25f, 1.0f, KWColorSpaceCache::sRGB()));
        KWPtr<VxLayeredMaterial> made = build(*m);
        auto* layer = dynamic_cast<SpecularMaterialLayer*>(made->getLayers().at(0).get());
        EXPECT_EQ(layer->colorModel, c.model) << c.type;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        // The same colour is stored in the layer for each type, so whether the uniform is set
        // depends on the type alone. It is expected for type 1 and has to be unset for 0 and 2.
        EXPECT_EQ(in(*made, u.color, 4).empty(), c.type != 1) << c.type;
        if (c.type == 1) {
            EXPECT_TRUE(near(in(*made, u.color, 4), std::vector<double>{1.0, 0.5, 0.25, 1.0}));
        }
    }
}

// Each older value differs from the start value of a new layer, so a value that was not carried
// over would be noticed. The intensities are multiplied, as in the diffuse layer, while the two
// shininess values are copied one by one. The loop repeats this with the intensity map selected,
// which alters the lights' brightness alone.
TEST_F(QVMaterialSimpleLayersTest, OlderSpecularValuesAreCarriedOverOnce)
{
    for (bool intensityMap : {false, true}) {
        std::unique_ptr<QVMaterialSpecularLayer> specular(
            new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("Specular"), 14));
        // Shows the older channel before giving it a value, since the carry-over leaves hidden
        // channels alone. This brings the layer into the state an older project would load.
        auto set = [&](std::uint32_t id, double v) {
            auto& c = dynamic_cast<QVChannel&>(*specular->getChildWithID(id));
            c.resetFlag(kQVChannelFlagHidden);
            c.setValue(kCMTimeZero, v);
        };
        set(QVMaterialSpecularLayer::kIntensityDeprecatedID, 0.8);
        set(QVMaterialSpecularLayer::kEnvironmentIntensityID, 50.0);
        set(QVMaterialSpecularLayer::kShininessDeprecatedID, 0.3);
        set(QVMaterialSpecularLayer::kEnvironmentShininessID, 20.0);
        dynamic_cast<QVChannel&>(*specular->getChildWithID(QVMaterialSpecularLayer::kIntensitySelectionID))
            .setValue(kCMTimeZero, intensityMap ? 1.0 : 0.0);
        specular->checkDeprecatedChannels();
        auto* brightness = dynamic_cast<QVChannelFolder*>(specular->brightnessChannel());
        auto* shininess = dynamic_cast<QVChannelFolder*>(specular->shininessChannel());
        // With the intensity map selected the older intensity is not taken as the lights'
        // brightness, which stays at 1. Without the map it becomes 0.8.
        EXPECT_DOUBLE_EQ(number(brightness->getChild(0)), intensityMap ? 1.0 : 0.8) << intensityMap;
        // The environment gets 0.8 times 50, which is 40, whether the intensity map is selected or
        // not. The product is compared with a small tolerance because 0.8 has no exact binary
        // form.
        EXPECT_NEAR(number(brightness->getChild(1)), 40.0, 1e-9);
        EXPECT_DOUBLE_EQ(number(shininess->getChild(0)), 0.3);
        EXPECT_DOUBLE_EQ(number(shininess->getChild(1)), 20.0);
        for (std::uint32_t id : {QVMaterialSpecularLayer::kIntensityDeprecatedID,
                                 QVMaterialSpecularLayer::kEnvironmentIntensityID,
                                 QVMaterialSpecularLayer::kShininessDeprecatedID,
                                 QVMaterialSpecularLayer::kEnvironmentShininessID})
            EXPECT_TRUE(specular->getChildWithID(id)->testFlag(kQVChannelFlagHidden)) << id;
        specular->checkDeprecatedChannels();
        EXPECT_NEAR(number(brightness->getChild(1)), 40.0, 1e-9) << "once only";
    }
}

// Puts three kinds of layer into the same selection state and compares what they report. The
// question whether a gradient is in use and the list of gradients are separate answers: a flat or
// emissive layer lists its gradient even while the answer to the first is no.
TEST_F(QVMaterialSimpleLayersTest, TheGradientChannelsEachKindReports)
{
    QVMaterialDiffuseLayer diffuse(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("d"), 1);
    QVMaterialFlatLayer flat(QVMaterialFlatLayer_Factory::getInstance(), KWString("f"), 2);
    QVMaterialEmissiveLayer emissive(QVMaterialEmissiveLayer_Factory::getInstance(), KWString("e"), 3);
    auto select = [](QVChannelFolder& layer, std::uint32_t id, double value) {
        dynamic_cast<QVChannel&>(*layer.getChildWithID(id)).setValue(kCMTimeZero, value);
    };
    // selection, gradient enabled: whether the gradient is in use and how
    // many gradients each kind reports.
    const struct {
        double selection;
        bool enabled;
        bool diffuseAny;
        std::size_t diffuseCount;
        bool flatAny;
        bool emissiveAny;
    } cases[] = {
        {0, true, false, 0, false, false},
        {1, true, true, 1, true, true},
        {2, true, false, 0, false, false},
        {1, false, false, 0, true, true},
    };
    for (const auto& c : cases) {
        select(diffuse, QVMaterialDiffuseLayer::kSelectionID, c.selection);
        select(flat, QVMaterialFlatLayer::kSelectionID, c.selection);
        select(emissive, QVMaterialEmissiveLayer::kSelectionID, c.selection);
        // The enabled switch is applied to the diffuse gradient alone. For the flat and emissive
        // layers the last case is therefore the same state as the second, and they give the same
        // answers.
        diffuse.gradientChannel()->enable(c.enabled, false);
        QVMaterialLayerBase* layers[] = {&diffuse, &flat, &emissive};
        // The lists are declared inside the loop, so each case starts with empty ones and the
        // sizes count the gradients of that case. Their order has to match the array of layers
        // above.
        std::vector<QVChannelBase*> found[3];
        for (int i = 0; i < 3; ++i)
            layers[i]->getGradientChannels(found[i]);
        EXPECT_EQ(layers[0]->anyGradientChannels(), c.diffuseAny) << c.selection << c.enabled;
        ASSERT_EQ(found[0].size(), c.diffuseCount) << "diffuse: only when enabled and selected";
        if (c.diffuseCount) {
            EXPECT_EQ(found[0][0], diffuse.gradientChannel());
        }
        EXPECT_EQ(layers[1]->anyGradientChannels(), c.flatAny) << c.selection;
        ASSERT_EQ(found[1].size(), 1u) << "flat: the gradient whatever the selection";
        EXPECT_EQ(found[1][0], flat.gradientChannel());
        EXPECT_EQ(layers[2]->anyGradientChannels(), c.emissiveAny) << c.selection;
        ASSERT_EQ(found[2].size(), 1u) << "emissive: always exactly the glow gradient";
        EXPECT_EQ(found[2][0], &emissive.gradientChannel());
    }
}

// Covers the two constructors that take a parent folder, with the factory given and without. Both
// have to run the same set-up as a layer made without a parent: colour selected, map wrapping,
// older intensities hidden and the brightness children named.
TEST_F(QVMaterialSimpleLayersTest, ADiffuseLayerMadeUnderAFolderIsSetUpAsANewOne)
{
    QVChannelFolder parent(nullptr, KWString("parent"), 1);
    auto* byFactory = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("a"), &parent,
                                                 21, kQVChannelFlagHidden);
    auto* byName = new QVMaterialDiffuseLayer(KWString("b"), &parent, 22, 0);
    // Giving the parent to the constructor is enough to add the layer. No separate add call is
    // made, and the children stand in the order in which they were constructed.
    ASSERT_EQ(parent.getNumberOfChildren(), 2u);
    EXPECT_EQ(parent.getChild(0), byFactory);
    EXPECT_EQ(parent.getChild(1), byName);
    EXPECT_TRUE(byFactory->testFlag(kQVChannelFlagHidden));
    // The constructor without a factory argument has to fill in the factory of its own class.
    EXPECT_EQ(byName->getFactory(), QVMaterialDiffuseLayer_Factory::getInstance());
    for (QVMaterialDiffuseLayer* layer : {byFactory, byName}) {
        EXPECT_EQ(layer->getParent(), &parent);
        EXPECT_EQ(layer->selection(), 0);
        EXPECT_DOUBLE_EQ(number(layer->imageChannel()->getChildWithID(5)), 1.0) << "wrap mode 1";
        EXPECT_TRUE(layer->intensityDeprecatedChannel()->testFlag(kQVChannelFlagHidden));
        auto* brightness = dynamic_cast<QVChannelFolder*>(layer->brightnessChannel());
        ASSERT_TRUE(brightness);
        EXPECT_EQ(brightness->getChild(0)->getName(), QVLocalizedString("Material Diffuse Brightness Lights"));
    }
}

// Repeats the parent constructors for the flat, emissive and Fresnel layers in one folder. The
// emissive layer differs from the others: it replaces the given name with its own localized one.
TEST_F(QVMaterialSimpleLayersTest, FlatAndEmissiveLayersMadeUnderAFolderAreSetUpAsNewOnes)
{
    QVChannelFolder parent(nullptr, KWString("parent"), 1);
    auto* flat = new QVMaterialFlatLayer(KWString("f"), &parent, 31, 0);
    auto* flatByFactory =
        new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("g"), &parent, 32, 0);
    auto* emissive = new QVMaterialEmissiveLayer(KWString("any name"), &parent, 33, kQVChannelFlagHidden);
    ASSERT_EQ(parent.getNumberOfChildren(), 3u);
    EXPECT_EQ(flat->getFactory(), QVMaterialFlatLayer_Factory::getInstance());
    EXPECT_EQ(emissive->getFactory(), QVMaterialEmissiveLayer_Factory::getInstance());
    EXPECT_EQ(emissive->getName(), QVLocalizedString("Material Emit Layer")) << "whatever name is given";
    EXPECT_TRUE(emissive->testFlag(kQVChannelFlagHidden));
    for (QVMaterialFlatLayer* layer : {flat, flatByFactory}) {
        EXPECT_EQ(layer->getParent(), &parent);
        EXPECT_DOUBLE_EQ(number(layer->imageChannel()->getChildWithID(5)), 1.0) << "wrap mode 1";
    }
    EXPECT_DOUBLE_EQ(number(emissive->imageChannel().getChildWithID(5)), 1.0) << "wrap mode 1";
    auto* fresnel = new QVMaterialFresnelLayer(KWString("r"), &parent, 34, 0);
    auto* fresnelByFactory =
        new QVMaterialFresnelLayer(QVMaterialFresnelLayer_Factory::getInstance(), KWString("s"), &parent, 35, 0);
    ASSERT_EQ(parent.getNumberOfChildren(), 5u);
    // The two Fresnel layers come after the three layers made above, so their indices are 3 and 4.
    EXPECT_EQ(parent.getChild(3), fresnel);
    EXPECT_EQ(parent.getChild(4), fresnelByFactory);
    EXPECT_EQ(fresnel->getFactory(), QVMaterialFresnelLayer_Factory::getInstance());
    EXPECT_EQ(fresnel->getNumberOfChildren(), fresnelByFactory->getNumberOfChildren());
    // A layer made without a parent serves as the yardstick. Comparing the number of children
    // shows whether a constructor with a parent skipped or repeated the making of channels,
    // without fixing the number in the test.
    QVMaterialFresnelLayer plain(QVMaterialFresnelLayer_Factory::getInstance(), KWString("t"), 36);
    EXPECT_EQ(fresnel->getNumberOfChildren(), plain.getNumberOfChildren()) << "the channels of a new layer";
}

/// A scene with a picture node that material maps can show: the material is
/// given to a holder node of the same scene, as a layer's material is.
struct PictureScene {
    // The scene gets both nodes as root nodes and they are not deleted here; holder and picture
    // stay as plain pointers for setOwner() and show(). Only the picture is given the factory that
    // image references accept, so the holder would not do as an image.
    PictureScene()
    {
        holder = new qvnodetest::TestNode("Holder");
        picture = new qvnodetest::TestNode("Picture");
        picture->setFactory(&elementFactory());
        scene.addRootNode(holder);
        scene.addRootNode(picture);
    }
    // The nodes keep the address of this factory, so it must outlive each scene. A function-local
    // static is made at the first call, shared by all scenes and kept until the program ends.
    static qvnodetest::TestFactory& elementFactory()
    {
        // The element kind, which image references accept.
        static qvnodetest::TestFactory factory(KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u});
        return factory;
    }
    /// Points the map at the picture; false when the reference refuses it.
    bool show(QVChannelMaterialLayerMap& map) const
    {
        // A refusal is not reported by the setter, so the id is read back: if it is not the
        // picture's, the reference did not take it. The tests give the material its owner and
        // append the layer before they call this.
        map.getImage().setObjectID(picture->getObjectID());
        return map.getImage().getObjectID() == picture->getObjectID();
    }
    QVScene scene{nullptr};
    qvnodetest::TestNode* holder = nullptr;
    qvnodetest::TestNode* picture = nullptr;
};

TEST_F(QVMaterialSimpleLayersTest, AnEmissiveLayerGlowsWithItsColourGradientOrImage)
{
    // Declared before the material, so that it is destroyed after it. The material refers to the
    // holder node of this scene and must not outlive it. The other tests with pictures keep the
    // same order.
    PictureScene pictures;
    auto m = material();
    m->setOwner(pictures.holder);
    auto* glow = new QVMaterialEmissiveLayer(QVMaterialEmissiveLayer_Factory::getInstance(), KWString("Glow"), 15);
    m->appendLayer(glow);
    // The picture is set once and stays set for all selections. That way the image being absent
    // for selections 0 and 1 is due to the selection and not to an empty map.
    ASSERT_TRUE(pictures.show(glow->imageChannel())) << "the map takes the picture";
    glow->colorChannel().setColor(kCMTimeZero, KWColor(0.25f, 0.5f, 0.75f, 1.0f, KWColorSpaceCache::sRGB()));
    // The intensity lies above 1 on purpose: 2.5 has to reach the uniform without being cut off.
    // Intensity and alpha are kept apart from the colour, which is why they are the same for each
    // selection.
    glow->intensityChannel().setValue(kCMTimeZero, 2.5);
    glow->alphaChannel().setValue(kCMTimeZero, 0.8);

    // selection: the glow colour, whether the emission map is bound and
    // whether it is a gradient strip.
    const struct {
        int selection;
        std::vector<double> color;
        bool map;
        bool gradient;
    } cases[] = {
        {0, {0.25, 0.5, 0.75}, false, false},
        {1, {0.0, 0.0, 0.0}, true, true},
        {2, {0.0, 0.0, 0.0}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        glow->selectionChannel().setValue(kCMTimeZero, c.selection);
        KWPtr<VxLayeredMaterial> made = build(*m);
        ASSERT_EQ(made->getLayers().size(), 1u);
        ASSERT_TRUE(dynamic_cast<EmissiveMaterialLayer*>(made->getLayers()[0].get()));
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        // Once a map supplies the glow, the colour uniform is black, although the layer's colour
        // channel still holds 0.25, 0.5, 0.75. So the stored colour takes no part in a mapped
        // glow.
        EXPECT_TRUE(near(in(*made, u.emissionColor, 3), c.color));
        EXPECT_TRUE(near(in(*made, u.emissionAlpha), std::vector<double>{0.8}));
        EXPECT_TRUE(near(in(*made, u.emissionIntensity), std::vector<double>{2.5}));
        EXPECT_EQ(bound(*made, u.emissionMap), c.map);
        // A gradient comes to the sampler as a finished texture, seen by its token, while a
        // picture comes as a source that is still to be rendered. The gradient flag is what
        // separates the two.
        if (c.map) {
            const VxMaterialSamplerInfo* map = sampler(*made, u.emissionMap);
            EXPECT_EQ(map->attributes.gradient, c.gradient);
            EXPECT_FALSE(map->attributes.checkTransparency) << "a glow asks for no transparency check";
            EXPECT_EQ(in(*made, u.emissionMapMatrix, 16).size(), 16u) << "the map's placement";
            if (c.gradient)
                EXPECT_FALSE(map->getTextureToken().empty());
            else
                EXPECT_TRUE(map->source) << "the picture's image source";
        }
        EXPECT_TRUE(in(*made, u.textureMapMatrix, 16).empty()) << "only the emission map";
    }

    // A new layer: a white glow at full intensity and alpha, no map.
    auto plain = material();
    plain->appendLayer(new QVMaterialEmissiveLayer(QVMaterialEmissiveLayer_Factory::getInstance(), KWString("G"), 16));
    KWPtr<VxLayeredMaterial> made = build(*plain);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers().at(0));
    EXPECT_TRUE(near(in(*made, u.emissionColor, 3), std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_TRUE(near(in(*made, u.emissionAlpha), std::vector<double>{1.0}));
    EXPECT_TRUE(near(in(*made, u.emissionIntensity), std::vector<double>{1.0}));
    EXPECT_FALSE(bound(*made, u.emissionMap));
}

// Uses a layer outside any material, since none of these answers needs a build. The selection and
// the transform source are put back to 0 between the parts, so that each part starts from the
// state of a new layer.
TEST_F(QVMaterialSimpleLayersTest, AnEmissiveLayerReportsItsMapPlacementAndHUDColour)
{
    QVMaterialEmissiveLayer glow(QVMaterialEmissiveLayer_Factory::getInstance(), KWString("Glow"), 15);
    std::vector<QVFillSelectionPair> pairs;
    glow.getImageAndFillChannelList(pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].image, &glow.imageChannel());
    EXPECT_EQ(pairs[0].selection, &glow.selectionChannel());

    for (int selection : {0, 1, 2}) {
        glow.selectionChannel().setValue(kCMTimeZero, selection);
        // The colour is offered when the plain colour is selected. With a gradient or an image
        // selected the answer is null, so a caller has to expect that.
        EXPECT_EQ(glow.getColorChannelForHUD(), selection == 0 ? &glow.colorChannel() : nullptr) << selection;
    }
    // The same question is asked through a reference to the base class, which checks that the
    // layer's version is reached by virtual dispatch and works on a const layer.
    const QVMaterialLayerBase& base = glow;
    glow.selectionChannel().setValue(kCMTimeZero, 0);
    EXPECT_EQ(base.getColorChannelForHUD(), &glow.colorChannel()) << "through the layer base";

    QVChannelMaterialMapTransform& placement = glow.imageChannel().getTransform();
    for (double source : {0.0, 1.0, 2.0}) {
        placement.getTransformSource().setValue(kCMTimeZero, source);
        // Source 0 is the map's own placement. Both other values, 1 and 2, count as shared.
        EXPECT_EQ(glow.isAnySharedTransformEnabled(), source != 0.0) << source;
    }
    placement.getTransformSource().setValue(kCMTimeZero, 0.0);

    // The map's placement keeps its state as the default and is always
    // written, down to its offset.
    EXPECT_FALSE(placement.getOffset().getX().testFlag(kQVChannelFlagAlwaysSave));
    // The flag is checked to be clear before this call, so the checks after it prove that the call
    // set it. It has to reach from the placement folder down to a single coordinate of the offset.
    glow.setTransformValuesAsDefaults();
    EXPECT_TRUE(placement.testFlag(kQVChannelFlagAlwaysSave));
    EXPECT_TRUE(placement.getOffset().getX().testFlag(kQVChannelFlagAlwaysSave));
}

// Gives all four maps the same picture and builds twice, first with each map selected and then
// with none. The picture stays assigned throughout, so what is bound in the two builds differs
// through the selections alone.
TEST_F(QVMaterialSimpleLayersTest, ASpecularLayerBindsItsIntensityShininessAngleAndMetallicMaps)
{
    PictureScene pictures;
    auto m = material();
    m->setOwner(pictures.holder);
    auto* specular =
        new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("Specular"), 14);
    m->appendLayer(specular);
    QVChannelMaterialLayerMap* intensity = specular->specularIntensityImageChannel();
    QVChannelMaterialLayerMap* shininess = specular->specularShininessImageChannel();
    for (QVChannelMaterialLayerMap* map :
         {intensity, shininess, specular->anisotropicAngleImageChannel(), specular->specularMetallicImageChannel()})
        ASSERT_TRUE(pictures.show(*map));
    // The four levels are all different, so a white level that went to the black uniform, or an
    // intensity level that went to the shininess one, would be noticed.
    intensity->getWhiteLevel().setValue(kCMTimeZero, 0.75);
    intensity->getBlackLevel().setValue(kCMTimeZero, 0.125);
    shininess->getWhiteLevel().setValue(kCMTimeZero, 0.5);
    shininess->getBlackLevel().setValue(kCMTimeZero, 0.25);
    auto set = [&](std::uint32_t id, double value) {
        // An id is looked for in the layer first and then in its anisotropic folder, so one helper
        // serves both places. The ASSERT leaves just this lambda and not the test, and it needs
        // the lambda to return nothing.
        QVChannelBase* c = specular->getChildWithID(id);
        if (!c)
            c = dynamic_cast<QVChannelFolder&>(*specular->anisotropicChannel()).getChildWithID(id);
        ASSERT_TRUE(c) << id;
        dynamic_cast<QVChannel&>(*c).setValue(kCMTimeZero, value);
    };

    // With every map selected each one is bound to its own sampler.
    set(QVMaterialSpecularLayer::kIntensitySelectionID, 1);
    set(QVMaterialSpecularLayer::kShininessSelectionID, 1);
    set(QVMaterialSpecularLayer::kMetallicTypeID, 2);
    set(QVMaterialSpecularLayer::kAnisotropicSelectionID, 2);
    ASSERT_TRUE(specular->isAnisotropyEnabled());
    KWPtr<VxLayeredMaterial> made = build(*m);
    auto* layer = dynamic_cast<SpecularMaterialLayer*>(made->getLayers().at(0).get());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->anisotropicModel, SpecularMaterialLayer::AnisotropicAngleMap);
    EXPECT_EQ(layer->colorModel, VxMaterialLayer::Map);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
    // The metallic map has no sampler of its own here: it uses the layer's general texture map,
    // while the other three have dedicated ones.
    for (const Tintwork::Sampler2D* s :
         {&u.specularIntensityMap, &u.specularShininessMap, &u.specularAnisotropicAngleMap, &u.textureMap}) {
        ASSERT_TRUE(bound(*made, *s)) << s->get();
        EXPECT_TRUE(sampler(*made, *s)->source) << "the picture's image source";
        EXPECT_FALSE(sampler(*made, *s)->attributes.checkTransparency);
    }
    EXPECT_TRUE(sampler(*made, u.specularAnisotropicAngleMap)->attributes.lastFlag) << "marked as the angle map";
    EXPECT_FALSE(sampler(*made, u.specularIntensityMap)->attributes.lastFlag);
    for (const Tintwork::Uniform* matrix : {&u.specularIntensityMapMatrix, &u.specularShininessMapMatrix,
                                            &u.specularAnisotropicAngleMapMatrix, &u.textureMapMatrix})
        EXPECT_EQ(in(*made, *matrix, 16).size(), 16u);
    EXPECT_TRUE(near(in(*made, u.specularIntensityWhiteLevel), std::vector<double>{0.75}));
    EXPECT_TRUE(near(in(*made, u.specularIntensityBlackLevel), std::vector<double>{0.125}));
    EXPECT_TRUE(near(in(*made, u.specularShininessWhiteLevel), std::vector<double>{0.5}));
    EXPECT_TRUE(near(in(*made, u.specularShininessBlackLevel), std::vector<double>{0.25}));

    // Unselected, none is bound and no level is set.
    set(QVMaterialSpecularLayer::kIntensitySelectionID, 0);
    set(QVMaterialSpecularLayer::kShininessSelectionID, 0);
    set(QVMaterialSpecularLayer::kMetallicTypeID, 0);
    set(QVMaterialSpecularLayer::kAnisotropicSelectionID, 0);
    // Levels belong to a bound map, so they have to be unset here, even though the level channels
    // still hold the values given above.
    KWPtr<VxLayeredMaterial> plain = build(*m);
    const VxMaterialLayerUniform& v = *VxMaterialLayerUniform::get(plain.get(), plain->getLayers().at(0));
    for (const Tintwork::Sampler2D* s :
         {&v.specularIntensityMap, &v.specularShininessMap, &v.specularAnisotropicAngleMap, &v.textureMap})
        EXPECT_FALSE(bound(*plain, *s)) << s->get();
    EXPECT_TRUE(in(*plain, v.specularIntensityWhiteLevel).empty());
    EXPECT_TRUE(in(*plain, v.specularShininessBlackLevel).empty());
}

// The expected point is worked out with the transformer itself and not written down as numbers, so
// the test checks which placement is used and that it is inverted. The axis is checked separately,
// against the plain rotation.
TEST_F(QVMaterialSimpleLayersTest, SharedPlacementGroovesTakeTheInverseOffsetAndTheTurn)
{
    auto m = material();
    auto* specular =
        new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("Specular"), 14);
    m->appendLayer(specular);
    auto* shared = dynamic_cast<QVChannelMaterialMapTransform*>(
        m->getRootChannel()->getChildWithID(MaterialTextureTransformer::kSharedTransformID));
    ASSERT_TRUE(shared) << "the layered material's shared placement";
    shared->getOffset().getX().setValue(kCMTimeZero, 30.0);
    shared->getOffset().getY().setValue(kCMTimeZero, -20.0);
    shared->getRotation().getZ().setValue(kCMTimeZero, 1.0);
    // Source 1 makes the grooves follow the shared placement of the material instead of their own
    // position.
    dynamic_cast<QVChannel&>(*specular->anisotropicTransformSourceChannel()).setValue(kCMTimeZero, 1.0);
    auto& own = dynamic_cast<QVChannelFolder&>(*specular->anisotropicPositionChannel());
    // The layer's own position is set far away as a marker. If the build used it, a 500 would
    // appear in the point.
    dynamic_cast<QVChannel&>(*own.getChild(0)).setValue(kCMTimeZero, 500.0);

    KWMatrix44Tmpl<double> placement;
    Tintwork::TextureTransformBasis basis = 0;
    // The font size is taken from a newly made construction info, because build() also starts from
    // a new one. With another size the two placements might not agree.
    MaterialTextureTransformer::composeTextureTransform(kCMTimeZero, *shared, m.get(), false, nullptr, nullptr,
                                                        nullptr, -1, QVMaterialConstructionInfo().fontSize, false, 1.0f,
                                                        placement, basis);
    KWMatrix44Tmpl<double> inverse;
    ASSERT_TRUE(inverse.invert(placement, 0.0));

    KWPtr<VxLayeredMaterial> made = build(*m);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers().at(0));
    // The last column of the inverted matrix holds its translation, so elements (0, 3) and (1, 3)
    // are the x and y of the point. The z part is expected to be 0.
    EXPECT_TRUE(near(in(*made, u.anisotropicPoint, 3), std::vector<double>{inverse(0, 3), inverse(1, 3), 0.0}))
        << "not the layer's own position";
    // The linear direction (1, 0, 0) turned by the shared rotation of 1 radian is (cos 1, sin 1,
    // 0), about (0.540, 0.841, 0).
    EXPECT_TRUE(near(in(*made, u.anisotropicAxis, 3), std::vector<double>{std::cos(1.0), std::sin(1.0), 0.0}))
        << "linear grooves turned by the shared rotation";

    // Any other source keeps the start values.
    dynamic_cast<QVChannel&>(*specular->anisotropicTransformSourceChannel()).setValue(kCMTimeZero, 2.0);
    // For source 2 the point is the origin and the axis runs along x. Neither the shared offset
    // and rotation nor the layer's own 500 may show.
    KWPtr<VxLayeredMaterial> other = build(*m);
    const VxMaterialLayerUniform& v = *VxMaterialLayerUniform::get(other.get(), other->getLayers().at(0));
    EXPECT_TRUE(near(in(*other, v.anisotropicPoint, 3), std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_TRUE(near(in(*other, v.anisotropicAxis, 3), std::vector<double>{1.0, 0.0, 0.0}));
}

/// A bump layer appended to a material the picture scene's holder owns, its
/// image showing the picture; null when the map refuses the picture.
static QVMaterialBumpMapLayer* appendShownBump(PictureScene& pictures, QVLayeredMaterial& m)
{
    // The owner is set and the layer appended before the picture is shown, the order that the
    // other picture tests keep. The layer belongs to the material from then on, also when null is
    // returned, so the caller has nothing to free.
    m.setOwner(pictures.holder);
    auto* bump = new QVMaterialBumpMapLayer(QVMaterialBumpMapLayer_Factory::getInstance(), KWString("Bump"), 16);
    m.appendLayer(bump);
    return pictures.show(*bump->bumpMapImageChannel()) ? bump : nullptr;
}

// The operator is decided first: multiply puts the image into the general texture map whatever the
// quality. For add and replace the quality decides, with one plain bump map up to 5 and a pair of
// lean maps from 6 on. Each case checks all the samplers, so an image bound in two ways at once
// would fail.
TEST_F(QVMaterialSimpleLayersTest, ABumpImageIsBoundByOperatorQualityAndBumpType)
{
    PictureScene pictures;
    auto m = material();
    QVMaterialBumpMapLayer* bump = appendShownBump(pictures, *m);
    ASSERT_NE(bump, nullptr) << "the bump map takes the picture";
    QVChannelMaterialLayerMap& map = *bump->bumpMapImageChannel();

    // operator (0 add, 1 replace, 2 multiply), render quality: the samplers
    // the image is bound to.
    struct Case {
        int op, quality;
        bool plain, lean, texture;
    } cases[] = {
        {0, 5, true, false, false}, {1, 5, true, false, false}, {2, 5, false, false, true},
        {0, 6, false, true, false}, {1, 7, false, true, false}, {0, 7, false, true, false},
        {2, 7, false, false, true},
    };
    const int kept = params.getRenderQuality();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "operator " << c.op << " quality " << c.quality);
        dynamic_cast<QVChannel&>(*bump->bumpMapOperatorChannel()).setValue(kCMTimeZero, c.op);
        params.setRenderQuality(c.quality);
        KWPtr<VxLayeredMaterial> made = build(*m);
        ASSERT_EQ(made->getLayers().size(), 1u);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        EXPECT_EQ(bound(*made, u.bumpMap), c.plain);
        EXPECT_EQ(bound(*made, u.bumpMapLean1), c.lean);
        EXPECT_EQ(bound(*made, u.bumpMapLean2), c.lean);
        EXPECT_EQ(bound(*made, u.textureMap), c.texture);
        if (c.plain) {
            EXPECT_EQ(sampler(*made, u.bumpMap)->attributes.bumpKind, 1);
        }
        if (c.lean) {
            // The same picture goes to both lean samplers, so the bump kind is what sets them
            // apart: 2 for the first and 3 for the second. The plain map has kind 1, and 0 means
            // that it is not treated as bumps.
            EXPECT_EQ(sampler(*made, u.bumpMapLean1)->attributes.bumpKind, 2);
            EXPECT_EQ(sampler(*made, u.bumpMapLean2)->attributes.bumpKind, 3);
        }
        if (c.texture) {
            EXPECT_EQ(sampler(*made, u.textureMap)->attributes.bumpKind, 0) << "a colour map, not bumps";
        }
    }
    // The last case leaves quality 7 and the multiply operator behind. Both are reset, because the
    // checks that follow expect the plain bump map, which neither of them would bind.
    params.setRenderQuality(kept);

    // The bump type: 0 reads the image as heights, any other as normals.
    dynamic_cast<QVChannel&>(*bump->bumpMapOperatorChannel()).setValue(kCMTimeZero, 0.0);
    for (int type : {0, 1}) {
        map.getBumpType().setValue(kCMTimeZero, type);
        KWPtr<VxLayeredMaterial> made = build(*m);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        ASSERT_TRUE(bound(*made, u.bumpMap)) << type;
        EXPECT_EQ(sampler(*made, u.bumpMap)->attributes.bumpIsHeight, type == 0) << type;
        EXPECT_FALSE(sampler(*made, u.bumpMap)->attributes.gradient) << type;
    }
}

// Follows one picture through the two ways a map can be bound. As long as the cache has no texture
// under the key, the sampler gets the source to render; after a texture is added under that key,
// the sampler gets the texture. The steps depend on each other: the key of the first build is used
// for the cache entry, so each state changed in between has to be put back first.
TEST_F(QVMaterialSimpleLayersTest, AnImageMapIsBoundWithItsPlacementAndFoundByItsKeyTheSecondTime)
{
    PictureScene pictures;
    auto m = material();
    m->setOwner(pictures.holder);
    auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("D"), 12);
    m->appendLayer(diffuse);
    dynamic_cast<QVChannel&>(*diffuse->selectionChannel()).setValue(kCMTimeZero, 2.0);
    QVChannelMaterialLayerMap& map = *diffuse->imageChannel();
    ASSERT_TRUE(pictures.show(map));
    QVChannelMaterialMapTransform& own = map.getTransform();
    // With scaling by font size off, the placement is just the offset of 10 with no rotation and a
    // scale of 1. The expected matrix further down is composed from these plain values.
    own.getScale().getScaleWithFontSize().setValue(kCMTimeZero, 0.0);
    own.getOffset().getX().setValue(kCMTimeZero, 10.0);

    // One statistics object is used for all builds of this test, unlike in build(), so that the
    // texture count can show whether repeated bindings are counted again.
    QVMaterialStatistics statistics;
    auto make = [&] {
        QVMaterialConstructionInfo info;
        KWPtr<VxMaterial> made = m->makeVxMaterial(params, state, info, statistics);
        return KWPtr<VxLayeredMaterial>(dynamic_cast<VxLayeredMaterial*>(made.get()));
    };
    auto layerOf = [](VxLayeredMaterial& made) -> const VxMaterialLayerUniform& {
        return *VxMaterialLayerUniform::get(&made, made.getLayers().back());
    };

    // placement value: box projection turned, box projection, one projection.
    struct Case {
        int placement;
        bool triplanar, quarterTurn;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}}) {
        SCOPED_TRACE(c.placement);
        own.getPlacement().setValue(kCMTimeZero, c.placement);
        KWPtr<VxLayeredMaterial> made = make();
        const VxMaterialLayerUniform& u = layerOf(*made);
        const VxMaterialSamplerInfo* s = sampler(*made, u.textureMap);
        ASSERT_TRUE(s && s->attributes.used);
        EXPECT_EQ(s->attributes.triplanar, c.triplanar);
        EXPECT_EQ(s->attributes.rotateSideTexture, c.quarterTurn);
    }

    // A cache miss binds the picture's source under the key, with the
    // working colour space, an identity texture matrix and the placement.
    own.getPlacement().setValue(kCMTimeZero, 1.0);
    map.getWrapMode().setValue(kCMTimeZero, 2.0);
    KWPtr<VxLayeredMaterial> first = make();
    const VxMaterialLayerUniform& u = layerOf(*first);
    const VxMaterialSamplerInfo* miss = sampler(*first, u.textureMap);
    ASSERT_TRUE(miss && miss->attributes.used);
    ASSERT_TRUE(miss->source) << "the picture's image source";
    // On a miss the source is set and the texture is empty; on a hit it is the other way round.
    // The key is filled in on a miss so that the rendered texture can be stored under it.
    EXPECT_TRUE(miss->texture.isNull());
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(miss->colorSpace, KWColorSpaceCache::sRGB()))
        << "the working colour space";
    EXPECT_EQ(miss->attributes.wrapMode, Tintwork::WrapMirror) << "the map's wrap mode";
    EXPECT_FALSE(miss->attributes.invert);
    EXPECT_TRUE(miss->attributes.checkTransparency) << "a diffuse map asks for the check";
    EXPECT_EQ(miss->attributes.bumpKind, 0);
    const KWHash128 key = miss->sourceHash;
    const KWMatrix44Tmpl<double> identity;
    EXPECT_EQ(in(*first, u.textureMap.textureMatrix, 16), std::vector<double>(identity.data(), identity.data() + 16));
    const KWMatrix44Tmpl<double> placed = MaterialTextureTransformer::composeTextureTransform(
        KWVector2<double>(10.0, 0.0), 0.0, KWVector2<double>(1.0, 1.0));
    EXPECT_EQ(in(*first, u.textureMapMatrix, 16), std::vector<double>(placed.data(), placed.data() + 16));
    // Several builds have been made by now, yet the count is 0: a source that is still to be
    // rendered does not count as a texture.
    EXPECT_EQ(statistics.getNumTextures(), 0) << "nothing made yet, nothing counted";

    // Unchanged state gives the same key; the invert option alone changes it
    // and inverts the sampled colour.
    KWPtr<VxLayeredMaterial> again = make();
    EXPECT_EQ(sampler(*again, layerOf(*again).textureMap)->sourceHash, key);
    map.getInvert().setValue(kCMTimeZero, 1.0);
    KWPtr<VxLayeredMaterial> inverted = make();
    const VxMaterialSamplerInfo* invertedInfo = sampler(*inverted, layerOf(*inverted).textureMap);
    EXPECT_TRUE(invertedInfo->attributes.invert);
    EXPECT_FALSE(invertedInfo->sourceHash == key);
    map.getInvert().setValue(kCMTimeZero, 0.0);
    // So does the working colour space.
    params.setWorkingColorSpace(KWColorSpaceCache::cgRec709Linear());
    // A cached texture is already converted to the working space. If the key ignored that space, a
    // texture made for one space would be handed out for another.
    KWPtr<VxLayeredMaterial> linear = make();
    EXPECT_FALSE(sampler(*linear, layerOf(*linear).textureMap)->sourceHash == key);
    params.setWorkingColorSpace(KWColorSpaceCache::sRGB());

    // Once the renderer has made the texture under the key, the next
    // bindings take it from the cache with its matrix and used rectangle,
    // and count it once.
    QVCacheManager& cache = *QVCacheManager::Instance();
    // The handle only wraps a given name and size. The name 4242 has to come back from the
    // sampler, which shows that the binding took this very texture.
    const std::shared_ptr<RSTexture> texture = RSTexture::make(Rasterine::TextureHandle::wrap(
        4242, {Rasterine::GLenums::kTexture2D, 64, 64, Rasterine::GLenums::kRGBA8}));
    // The rectangle and the 0.125 in the matrix are values that a miss would not give, as its
    // matrix is the identity. Finding them in the uniforms proves that they came from the cache
    // entry.
    const float used[4] = {0.25f, 0.5f, 0.5f, 0.25f};
    texture->setTexCoords(used);
    KWMatrix44Tmpl<double> textureMatrix;
    textureMatrix(0, 3) = 0.125;
    // The entry is stored under the key of the first build and for the virtual screen of the
    // params. It is found again because the invert option and the colour space were set back
    // above.
    cache.addTexture(texture, textureMatrix, params.getVirtualScreen(), key, 1.0, false);
    for (int binding = 0; binding < 2; ++binding) {
        SCOPED_TRACE(binding);
        KWPtr<VxLayeredMaterial> hit = make();
        const VxMaterialLayerUniform& h = layerOf(*hit);
        const VxMaterialSamplerInfo* found = sampler(*hit, h.textureMap);
        ASSERT_TRUE(found && found->attributes.used);
        EXPECT_FALSE(found->source) << "nothing to render";
        EXPECT_EQ(found->texture.getName(), 4242u);
        EXPECT_EQ(in(*hit, h.textureMap.textureMatrix, 16),
                  std::vector<double>(textureMatrix.data(), textureMatrix.data() + 16));
        EXPECT_TRUE(near(in(*hit, h.textureMap.textureRect, 4), std::vector<double>{0.25, 0.5, 0.5, 0.25}));
        EXPECT_EQ(in(*hit, h.textureMapMatrix, 16), std::vector<double>(placed.data(), placed.data() + 16));
        EXPECT_EQ(found->attributes.wrapMode, Tintwork::WrapMirror);
        EXPECT_EQ(statistics.getNumTextures(), 1) << "one texture, however often bound";
    }
    // The cache is shared by the whole process, so the entry is taken out again. This also keeps
    // it out of the build that follows.
    cache.removeTexture(key, params.getVirtualScreen());

    // The shared placement: the map's own transform source on, the
    // material's shared folder gives the placement value.
    own.getTransformSource().setValue(kCMTimeZero, 1.0);
    ASSERT_NE(m->getSharedTransform(), nullptr);
    // The map's own placement is still 1, which would give the box projection. The shared value is
    // 2, a single projection, so the sampler's flags tell which of the two folders was read.
    m->getSharedTransform()->getPlacement().setValue(kCMTimeZero, 2.0);
    KWPtr<VxLayeredMaterial> shared = make();
    const VxMaterialSamplerInfo* sharedInfo = sampler(*shared, layerOf(*shared).textureMap);
    EXPECT_FALSE(sharedInfo->attributes.triplanar) << "the shared folder's single projection";
    EXPECT_FALSE(sharedInfo->attributes.rotateSideTexture);
}

// The image map's key also carries the texture resolution factor, which
// the source is bound with (1, 0.5 or 0.25), and whether the render is made
// outside the viewer (thumbnails, drag images): either alone changes it.
TEST_F(QVMaterialSimpleLayersTest, AnImageMapsKeyCarriesTheResolutionFactorAndRendersOutsideTheViewer)
{
    PictureScene pictures;
    auto m = material();
    m->setOwner(pictures.holder);
    auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("D"), 12);
    m->appendLayer(diffuse);
    dynamic_cast<QVChannel&>(*diffuse->selectionChannel()).setValue(kCMTimeZero, 2.0);
    ASSERT_TRUE(pictures.show(*diffuse->imageChannel()));
    struct Bound {
        KWHash128 key;
        double scale = 0.0;
    };
    // Builds the material and copies the key and scale out of the sampler, so the result stays
    // usable after the built material is gone. EXPECT is used because an ASSERT cannot stand in a
    // lambda that returns a value; a missing sampler gives an empty result instead.
    auto bind = [&] {
        KWPtr<VxLayeredMaterial> made = build(*m);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers().back());
        const VxMaterialSamplerInfo* s = sampler(*made, u.textureMap);
        EXPECT_TRUE(s && s->attributes.used && s->source);
        return s ? Bound{s->sourceHash, s->sourceScale} : Bound{};
    };
    QVPreferenceManager& prefs = *QVPreferenceManager::Instance();
    const int savedResolution = prefs.getTextureResolution();
    // Resolution 1 fixes the factor at 1, whatever preference was set before, and gives a known
    // starting key. The saved value is put back at the end, as the preferences outlive the test.
    prefs.setTextureResolution(1);
    const Bound full = bind();
    EXPECT_EQ(full.scale, 1.0);
    EXPECT_EQ(bind().key, full.key) << "unchanged state, the same key";
    struct Case {
        int resolution;
        double scale;
    };
    for (const Case& c : {Case{2, 0.5}, Case{3, 0.25}}) {
        SCOPED_TRACE(c.resolution);
        prefs.setTextureResolution(c.resolution);
        const Bound reduced = bind();
        EXPECT_EQ(reduced.scale, c.scale);
        // The scale and the key have to change together. A half size texture found under the key
        // of the full size one would be shown in its place.
        EXPECT_FALSE(reduced.key == full.key);
    }
    prefs.setTextureResolution(1);
    params.getRenderState()._isPreview = true;
    // The scale is still 1 in this build, so the different key is due to the preview flag and not
    // to the resolution. Once the flag is cleared the first key has to return.
    const Bound outside = bind();
    params.getRenderState()._isPreview = false;
    EXPECT_EQ(outside.scale, 1.0);
    EXPECT_FALSE(outside.key == full.key) << "a render outside the viewer has textures of its own";
    EXPECT_EQ(bind().key, full.key);
    prefs.setTextureResolution(savedResolution);
}

TEST_F(QVMaterialSimpleLayersTest, ABumpImageLoadsAsDataWithTheColourSpaceOfItsBumpType)
{
    PictureScene pictures;
    auto m = material();
    QVMaterialBumpMapLayer* bump = appendShownBump(pictures, *m);
    ASSERT_NE(bump, nullptr) << "the bump map takes the picture";
    QVChannelMaterialLayerMap& map = *bump->bumpMapImageChannel();
    dynamic_cast<QVChannel&>(*bump->bumpMapOperatorChannel()).setValue(kCMTimeZero, 0.0);

    // Heights load in sRGB, normals with no colour space; the two keys differ.
    KWHash128 keys[2];
    // The same picture is bound twice, first as heights and then as normals. Normals are data and
    // not colours, so they are loaded with no colour space and their numbers stay unconverted.
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        map.getBumpType().setValue(kCMTimeZero, type);
        KWPtr<VxLayeredMaterial> made = build(*m);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(made.get(), made->getLayers()[0]);
        const VxMaterialSamplerInfo* s = sampler(*made, u.bumpMap);
        ASSERT_TRUE(s && s->attributes.used && s->source);
        EXPECT_EQ(s->attributes.bumpKind, 1);
        EXPECT_FALSE(s->attributes.checkTransparency) << "bumps ask for no check";
        if (type == 0) {
            EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(s->colorSpace, KWColorSpaceCache::sRGB()));
        } else {
            EXPECT_FALSE(s->colorSpace) << "no colour space";
        }
        keys[type] = s->sourceHash;
    }
    // The picture is the same both times, so the keys differ through how it is read. With one key
    // a texture cached as heights could be handed out as normals.
    EXPECT_FALSE(keys[0] == keys[1]);
}

} // namespace qvmaterialsimplelayers_test
