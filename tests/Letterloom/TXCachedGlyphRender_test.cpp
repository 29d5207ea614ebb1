// The glyph source drawn through the layer's node builders: an attribute
// whose four corners are pinned flat draws nothing, and the attributes that
// are not pinned draw as before, on the processor and on GL, at normal and
// at best quality.

#include "NodeRenderSupport.h"
#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextObjectRender.h>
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

// Lays out one "H" with its drop shadow turned on and asks the glyph source for the node of a
// single attribute at a time, once per pairing of renderer and quality. In each pass the face and
// the shadow are first pulled with the corners at rest. Two face corners are then moved until the
// quad has no area, both attributes are pulled again, and the corners are put back. The passes
// share the layer, so a pin left in place would spoil the next one. They also share the
// process-wide caches, which are emptied so that earlier results don't stand in for a fresh draw.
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
    // The width is also the distance the corners are moved, so a box of almost no width would
    // leave the quad nearly as it was and the test would prove nothing.
    ASSERT_GT(box.width, 10.0);
    // Moves corners 1 and 2 left by the whole box width, which lays them on the opposite side;
    // false sets both offsets back to zero. Offsets are absolute, so repeated calls don't add up.
    const auto pinFlat = [&](bool flat) {
        for (std::uint32_t corner : {1u, 2u})
            style.getFourCornerChannel(TXTextStyle::kFace).setCorner(corner, kCMTimeZero, flat ? -box.width : 0.0,
                                                                     0.0);
    };
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (EGL surfaceless on llvmpipe): " << why;
    Rasterine::PerThreadContextSentry current;
    // Turned a little, so that best quality samples the glyph's mipmap.
    KWMatrix44Tmpl<double> place;
    place(0, 0) = std::cos(0.2), place(0, 1) = -std::sin(0.2);
    place(1, 0) = std::sin(0.2), place(1, 1) = std::cos(0.2);
    place(0, 3) = 20.0, place(1, 3) = 70.0;
    const NBRect rect = NBRectMake4i(0, 0, 100, 110);
    // The attribute's node on the renderer, and its pixels (none for no node).
    struct Road {
        const char* what;
        bool cpu;
        int quality;
    };
    // Builds the node from scratch for one road. Pixels are appended, so the caller hands in an
    // empty vector; it stays empty when there is no node or no image. The renderer, agent and
    // glyph source end with the call, and callers use the returned node just to see whether there
    // is one.
    auto pull = [&](const Road& road, unsigned attribute, std::vector<float>* pixels) {
        const bool cpu = road.cpu;
        QVCacheManager::Instance()->clearImageCache();
        QVCacheManager::Instance()->clearTextureCache();
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        params.setTextRenderQuality(road.quality);
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        technology.setSharpText(true);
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
    // Sums the alpha of RGBA floats: index 3, then 7, 11 and so on. Two pixels of alpha 0.5 and
    // 1.0 give 1.5, and an empty vector gives 0.
    const auto inkOf = [](const std::vector<float>& p) {
        double ink = 0.0;
        for (std::size_t i = 3; i < p.size(); i += 4)
            ink += p[i];
        return ink;
    };
    // At best quality with sharp text the face is sampled from its mipmap;
    // the shadow still draws while the face's pin is flat.
    for (const Road& road : {Road{"processor", true, 2}, Road{"GL", false, 2}, Road{"processor at best", true, 6},
                             Road{"GL at best", false, 6}}) {
        SCOPED_TRACE(road.what);
        std::vector<float> face, shadow;
        TXTextObjectRender::getMipmapCache().clear();
        // Read after the chains are dropped, so the face pulled next has to raise the count at
        // quality 6 by building its chain anew.
        const unsigned builds = TXTextObjectRender::mipmapBuilds();
        ASSERT_TRUE(pull(road, 0, &face));
        if (road.quality == 6) {
            EXPECT_GT(TXTextObjectRender::mipmapBuilds(), builds) << "the face came from its mipmap";
        }
        ASSERT_TRUE(pull(road, 3, &shadow));
        EXPECT_GT(inkOf(face), 200.0) << "the unpinned face is drawn";
        // This also gives the later comparison its weight: two blank shadows would match each
        // other without showing anything.
        EXPECT_GT(inkOf(shadow), 200.0) << "the shadow is drawn";

        pinFlat(true);
        KWMatrix44Tmpl<double> F;
        EXPECT_FALSE(glyph->getFourCornerMatrixForAttribute(&F, QVRenderState(kCMTimeZero), 0))
            << "the pinned quad is a line";
        const bool faceDrawn = static_cast<bool>(pull(road, 0, nullptr));
        std::vector<float> pinnedShadow;
        ASSERT_TRUE(pull(road, 3, &pinnedShadow));
        // Put back before the checks below, since a failed EXPECT lets the loop go on to the next
        // road, which needs the face at rest.
        pinFlat(false);
        EXPECT_FALSE(faceDrawn) << "a face pinned flat has nothing to draw";
        // The loop indexes both vectors with one counter, so unequal sizes have to stop the test
        // here.
        ASSERT_EQ(pinnedShadow.size(), shadow.size());
        double difference = 0.0;
        for (std::size_t i = 0; i < shadow.size(); ++i)
            difference = std::max(difference, static_cast<double>(std::abs(pinnedShadow[i] - shadow[i])));
        EXPECT_LT(difference, 1e-6) << "the shadow is not pinned and draws as before";
    }
}

} // namespace txcachedglyphrender_test
