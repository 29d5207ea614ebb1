// The glyph source drawn through the layer's node builders: an attribute
// whose four corners are pinned flat draws nothing, and the attributes that
// are not pinned draw as before, on the processor and on GL.

#include "NodeRenderSupport.h"
#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelQuad.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace txcachedglyphrender_test {

class TXCachedGlyphRenderTest : public txtest::TextLayerFixture {};

TEST_F(TXCachedGlyphRenderTest, AFacePinnedFlatDrawsNothingAndItsShadowDrawsAsBefore)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"H", "DejaVuSans", 48.0);
    TXTextStyle& style = *layer->getStyleList().front();
    auto* shadows = dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID));
    ASSERT_NE(shadows, nullptr);
    shadows->enable(true, false);
    const std::shared_ptr<TXTextObject> glyph = layer->getTextObjects().front();
    KWRect<double> box;
    glyph->getImageBoundsOfAttribute(&box, QVRenderState(kCMTimeZero), 0, true, false, true, 0.0, 0.0, 0.0, 0.0);
    ASSERT_GT(box.width, 10.0);
    const auto pinFlat = [&](bool flat) {
        for (std::uint32_t corner : {1u, 2u})
            style.getFourCornerChannel(TXTextStyle::kFace).setCorner(corner, kCMTimeZero, flat ? -box.width : 0.0,
                                                                     0.0);
    };
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (EGL surfaceless on llvmpipe): " << why;
    Rasterine::PerThreadContextSentry current;
    KWMatrix44Tmpl<double> place;
    place(0, 3) = 20.0, place(1, 3) = 70.0;
    const NBRect rect = NBRectMake4i(0, 0, 100, 110);
    // The attribute's node on the renderer, and its pixels (none for no node).
    auto pull = [&](bool cpu, unsigned attribute, std::vector<float>* pixels) {
        QVCacheManager::Instance()->clearImageCache();
        QVCacheManager::Instance()->clearTextureCache();
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        TXCachedGlyphRender render(layer.get(), glyph, params, attribute);
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        VxRenderParameters parameters;
        parameters.setNimbrelRenderer(renderer.get());
        VxAgent agent(parameters, &place, true);
        NBRef<NBNode> node = render.getNimbrel(agent);
        if (node && pixels) {
            const std::shared_ptr<KWBitmap> image = txtest::renderLinearFloat(node.get(), rect, cpu);
            for (int y = 0; image && y < image->getHeight(); ++y) {
                const float* row = reinterpret_cast<const float*>(image->getRowAddress(y));
                pixels->insert(pixels->end(), row, row + 4 * image->getWidth());
            }
        }
        return node;
    };
    const auto inkOf = [](const std::vector<float>& p) {
        double ink = 0.0;
        for (std::size_t i = 3; i < p.size(); i += 4)
            ink += p[i];
        return ink;
    };
    for (const bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        std::vector<float> face, shadow;
        ASSERT_TRUE(pull(cpu, 0, &face));
        ASSERT_TRUE(pull(cpu, 3, &shadow));
        EXPECT_GT(inkOf(face), 200.0) << "the unpinned face is drawn";
        EXPECT_GT(inkOf(shadow), 200.0) << "the shadow is drawn";

        pinFlat(true);
        KWMatrix44Tmpl<double> F;
        EXPECT_FALSE(glyph->getFourCornerMatrixForAttribute(&F, QVRenderState(kCMTimeZero), 0))
            << "the pinned quad is a line";
        const bool faceDrawn = static_cast<bool>(pull(cpu, 0, nullptr));
        std::vector<float> pinnedShadow;
        ASSERT_TRUE(pull(cpu, 3, &pinnedShadow));
        pinFlat(false);
        EXPECT_FALSE(faceDrawn) << "a face pinned flat has nothing to draw";
        ASSERT_EQ(pinnedShadow.size(), shadow.size());
        double difference = 0.0;
        for (std::size_t i = 0; i < shadow.size(); ++i)
            difference = std::max(difference, static_cast<double>(std::abs(pinnedShadow[i] - shadow[i])));
        EXPECT_LT(difference, 1e-6) << "the shadow is not pinned and draws as before";
    }
}

} // namespace txcachedglyphrender_test
