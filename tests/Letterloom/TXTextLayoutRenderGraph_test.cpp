// The text layer's render graph: the attribute drawn in each attribute
// layer, the precomposition types, and the orders and running index of the
// glyph scene objects a build of the styled render sample gives.

#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace txtextlayoutrendergraph_test {

enum : unsigned { F = 0, O = 1, G = 2, S = 3 }; // face, outline, glow, drop shadow

TEST(TXTextLayoutRenderGraph, EachAttributeLayerShowsTheAttributeOfTheGlyphsOrders)
{
    struct Case {
        unsigned outline, glow;
        unsigned layers[4]; // layer 0 (top) to 3
    };
    const Case cases[] = {
        {0, 0, {F, G, O, S}},
        {0, 1, {G, F, O, S}},
        {1, 0, {O, F, G, S}},
        {1, 1, {G, O, F, S}},
        {2, 0, {G, O, F, S}},
    };
    for (const Case& c : cases)
        for (unsigned layer = 0; layer < 4; ++layer) {
            EXPECT_EQ(TXTextLayout::attributeAtLayer(layer, c.outline, c.glow), c.layers[layer])
                << "orders " << c.outline << ", " << c.glow << " layer " << layer;
            // The exported form counts from the bottom.
            EXPECT_EQ(TXTextLayout::getAttributeForLayer(3 - layer, c.outline, c.glow), c.layers[layer]);
        }
    EXPECT_EQ(TXTextLayout::getAttributeForLayer(4, 0, 0), 0u);
}

class TXTextLayoutRenderGraphTest : public txtest::TextLayerFixture {
protected:
    TXTextInput& styledSample()
    {
        const std::string path = std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR) +
                                                       "/../../samples/text/hello-styled.plxn")
                                     .lexically_normal()
                                     .string();
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        QVDocument& document = read(text.str());
        return *textLayers(document).front();
    }

    /// The scene objects one build of the layer adds at time 0.
    static KWPtr<VxGroup> build(TXTextLayout& layer)
    {
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        layer.buildRenderGraph(params, builder, state);
        return builder.worldRoot();
    }
};

TEST_F(TXTextLayoutRenderGraphTest, GlyphObjectsCarryTheirLayerTheirPlaceInItAndARunningIndexOverAllLayers)
{
    // "Hello,\ntext 🙂": the face of every glyph but the spaces and the line
    // feed (11) in layer 0, the outlines of "text" (4) in layer 2, one object
    // a glyph while the glyphs face the camera.
    TXTextInput& layer = styledSample();
    auto* faceCamera = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kFaceCameraID));
    ASSERT_NE(faceCamera, nullptr);
    faceCamera->setValue(kCMTimeZero, 1.0);
    const KWPtr<VxGroup> root = build(layer);
    ASSERT_EQ(root->numChildren(), 1);
    auto* group = dynamic_cast<VxGroup*>(root->child(0).get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->numChildren(), 4);
    const int expectedCounts[4] = {11, 0, 4, 0};
    std::uint32_t index = 1;
    for (int l = 0; l < 4; ++l) {
        auto* attributeLayer = dynamic_cast<VxGroup*>(group->child(l).get());
        ASSERT_NE(attributeLayer, nullptr);
        ASSERT_EQ(attributeLayer->numChildren(), expectedCounts[l]) << "layer " << l;
        EXPECT_FALSE(attributeLayer->layerOrder());
        for (int i = 0; i < attributeLayer->numChildren(); ++i) {
            auto* geode = dynamic_cast<VxGeode*>(attributeLayer->child(i).get());
            ASSERT_NE(geode, nullptr);
            EXPECT_EQ(geode->compositeOrder, attributeLayer->compositeOrder);
            EXPECT_EQ(geode->compositeOrder2, l);
            EXPECT_EQ(geode->compositeOrder3, i + 1);
            ASSERT_TRUE(geode->index().isSet);
            EXPECT_EQ(geode->index().value, index++);
            EXPECT_FALSE(geode->reverseCompositeOrder2);
        }
    }
    EXPECT_EQ(index, 16u);
}

TEST_F(TXTextLayoutRenderGraphTest, PrecompositionTypes)
{
    struct Case {
        const char* what;
        std::function<void(TXTextLayout&)> change;
        int type;
    };
    auto channel = [](TXTextLayout& layer, std::uint32_t id) {
        return dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(id));
    };
    const Case cases[] = {
        {"a default layer", [](TXTextLayout&) {}, 2},
        {"a changed opacity", [](TXTextLayout& l) { l.getOpacityChannel().setInitialValue(0.5); }, 1},
        {"a glow", [](TXTextLayout& l) { l.getStyleList().front()->getAttributeFolder(TXTextStyle::kGlow)->enable(true); },
         1},
        {"flattened", [&](TXTextLayout& l) { channel(l, TXTextLayout::kFlattenID)->setInitialValue(1.0); }, 2},
        {"flattened with a drop shadow",
         [&](TXTextLayout& l) {
             channel(l, TXTextLayout::kFlattenID)->setInitialValue(1.0);
             l.getDropShadowFolder().enable(true);
         },
         0},
    };
    for (const Case& c : cases) {
        TXTextInput& layer = styledSample();
        c.change(layer);
        EXPECT_EQ(layer.getPrecompType(kCMTimeZero), c.type) << c.what;
        EXPECT_EQ(layer.isPrecomposed(kCMTimeZero), c.type != 2) << c.what;
    }
}

TEST_F(TXTextLayoutRenderGraphTest, APrecomposedLayerBuildsOneGeodeOnItsOwnRenderer)
{
    TXTextInput& layer = styledSample();
    layer.getOpacityChannel().setInitialValue(0.5);
    std::vector<VxGeode*> geodes;
    std::function<void(VxSceneObject*)> collect = [&](VxSceneObject* object) {
        if (auto* geode = dynamic_cast<VxGeode*>(object))
            geodes.push_back(geode);
        if (auto* group = dynamic_cast<VxGroup*>(object))
            for (int i = 0; i < group->numChildren(); ++i)
                collect(group->child(i).get());
    };
    const KWPtr<VxGroup> world = build(layer); // holds the geodes while they are read
    collect(world.get());
    ASSERT_EQ(geodes.size(), 1u) << "one geode showing the layer's own image";
    EXPECT_DOUBLE_EQ(geodes[0]->opacity, 0.5);
}

TEST_F(TXTextLayoutRenderGraphTest, AttributesThatCannotBeDrawnYetAreLeftOut)
{
    // Every attribute draws, blurred, texture-filled or not; there is no
    // fifth attribute: no glyph object is made for it.
    TXTextInput& layer = styledSample();
    layer.doLayout(QVRenderState(kCMTimeZero));
    ASSERT_FALSE(layer.getTextObjects().empty());
    const std::shared_ptr<TXTextObject> glyph = layer.getTextObjects().front();
    const QVRenderParams params{QVRenderState(kCMTimeZero)};
    for (unsigned attribute = 0; attribute < 4; ++attribute)
        EXPECT_TRUE(TXCachedGlyphRender::canDraw(*glyph, params, attribute)) << attribute;
    EXPECT_FALSE(TXCachedGlyphRender::canDraw(*glyph, params, 4));
    std::shared_ptr<TXTextStyle> style = glyph->styleRun->getStyle();
    style->getColorSourceChannel(TXTextStyle::kGlow).setValue(kCMTimeZero, TXTextStyle::kFillTexture);
    EXPECT_TRUE(TXCachedGlyphRender::canDraw(*glyph, params, 2)) << "a texture-filled glow";
}

TEST_F(TXTextLayoutRenderGraphTest, ASourceObjectRequestTakesOnlyAnAnswerAHostGave)
{
    struct Case {
        const char* response; // null: no host answered
        const char16_t* expected;
    };
    const Case cases[] = {
        {nullptr, u"@#$sourceObject_title"},
        {"", u"@#$sourceObject_title"},
        {"From the host", u"From the host"},
    };
    for (const Case& c : cases) {
        TXTextInput& layer = styledSample();
        layer.setString(KWString(u"@#$sourceObject_title"), false);
        if (c.response)
            layer.setSrcObjectStringResponseString(KWString(c.response));
        build(layer);
        EXPECT_EQ(layer.getString().utf16(), std::u16string(c.expected)) << (c.response ? c.response : "no answer");
    }
}

} // namespace txtextlayoutrendergraph_test
