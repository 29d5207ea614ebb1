// What a text layer answers the renderer about lighting, materials, cast
// shadows and reflections, flat, flattened, precomposed and 3D.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>

#include <paramlink/QVChannel.h>

#include <gtest/gtest.h>

#include <memory>

namespace txtextlayoutlighting_test {

// Builds a small text layer and puts the renderer's questions to it directly, with no rendering
// involved. Each test takes a fresh layer from makeLayer, changes one state (opacity, the flatten
// channel or the style's 3D switch) and asks again. Expected answers are either fixed values or
// what the base class QVLockingElement gives for the same layer through a qualified call.
class TXTextLayoutLightingTest : public txtest::TextLayerFixture {
protected:
    std::unique_ptr<TXTextLayout> makeLayer()
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(u"Lit"), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        // The run must span the whole string: "Lit" has three characters, hence 0 and 3. A
        // different string needs a different length here.
        layer->getStyleRuns().front()->setRange(0, 3);
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }
    static QVRenderParams quality(int q)
    {
        QVRenderParams params;
        params.setTextRenderQuality(q);
        return params;
    }
    static void flatten(TXTextLayout& layer)
    {
        auto* channel = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kFlattenID));
        // ASSERT macros need a function returning void, and a failure leaves only this helper; the
        // calling test carries on.
        ASSERT_NE(channel, nullptr);
        channel->setValue(kCMTimeZero, 1.0);
        ASSERT_TRUE(layer.isFlattened());
    }
};

TEST_F(TXTextLayoutLightingTest, CastShadowScaleByQualityAndPrecomposition)
{
    auto layer = makeLayer();
    EXPECT_EQ(layer->castShadowMaxScale(quality(6)), 10.0);
    EXPECT_EQ(layer->castShadowMaxScale(quality(2)), 1.0);
    EXPECT_EQ(layer->castShadowMaxScale(quality(0)), 1.0);
    layer->getOpacityChannel().setInitialValue(0.5);
    ASSERT_TRUE(layer->isPrecomposed(kCMTimeZero));
    // The qualified call bypasses the layer's override, so the expectation follows the element's
    // own answer instead of repeating its number.
    for (int q : {0, 2, 6})
        EXPECT_EQ(layer->castShadowMaxScale(quality(q)), layer->QVLockingElement::castShadowMaxScale(quality(q)))
            << "precomposed: the element's answer at quality " << q;
}

TEST_F(TXTextLayoutLightingTest, OnlyAFlattenedLayerReflects)
{
    auto layer = makeLayer();
    // Without this precondition, the false below could come from the element and not from the
    // layer's override.
    ASSERT_TRUE(layer->QVLockingElement::canReflect()) << "the element itself could";
    EXPECT_FALSE(layer->canReflect());
    flatten(*layer);
    EXPECT_TRUE(layer->canReflect());
}

TEST_F(TXTextLayoutLightingTest, MaterialsAndLightingOf3DAndFlatText)
{
    auto layer = makeLayer();
    VxLightSet lights;
    KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>()));
    const VxMaterialProperties flat = layer->buildMaterials(quality(6), lights, *geode);
    const VxMaterialProperties element = layer->QVLockingElement::buildMaterials(quality(6), lights, *geode);
    EXPECT_EQ(flat.castsShadows, element.castsShadows);
    EXPECT_EQ(flat.receivesShadows, element.receivesShadows);
    // Compared with castsShadows, not with true: a layer that casts nothing is expected to filter
    // nothing, even at quality 6.
    EXPECT_EQ(flat.filterCastShadows, element.castsShadows) << "a caster filters at quality 6";
    EXPECT_FALSE(layer->buildMaterials(quality(2), lights, *geode).filterCastShadows);

    layer->getStyleList().front()->set3D(true);
    ASSERT_TRUE(layer->is3D());
    const VxMaterialProperties solid = layer->buildMaterials(quality(2), lights, *geode);
    EXPECT_TRUE(solid.castsShadows);
    EXPECT_FALSE(solid.receivesShadows);
    // Lit beforehand, so that the unlit result can only come from buildLighting.
    geode->setLit(true);
    layer->buildLighting(*geode, lights, quality(2));
    EXPECT_FALSE(geode->isLit()) << "3D text is never lit through this path";
}

} // namespace txtextlayoutlighting_test
