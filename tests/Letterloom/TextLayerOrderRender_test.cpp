// The layer's own outline and glow orders against its style's. Drawn on GL
// (Mesa llvmpipe, EGL surfaceless) and on the processor through the layer's
// image graph: "HO" in DejaVu Sans 60, a white face with a red outline 6
// wide stroked along its edge. The expected pictures are made in the same
// run from the style's own order with the layer's channel off: the layer's
// "Text Outline Layer Order" at 1 (outline above the face) over a style at
// 0 must draw as a style at 1, and the layer's 0 over a style at 1 as a
// style at 0 (no channel more than 2/255 apart on more than 0.2 % of the
// pixel values). Independently, the outline above the face covers the inner
// half of its stroke: at least a fifth fewer white pixels and a fifth more
// red ones than with the face on top. The orders every other road (the
// render graph, extruded glyphs) reads are the same answers, checked per
// case.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBRenderer.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace textlayerorderrender_test {

class TextLayerOrderRenderTest : public txtest::TextLayerFixture {
protected:
    /// styleOrder: the style's outline order; layerOrder: the layer's own
    /// (-1 left off).
    static std::unique_ptr<TXTextLayout> layer(int styleOrder, int layerOrder)
    {
        std::unique_ptr<TXTextLayout> l = laidOutLayer(u"HO", "DejaVu Sans", 60.0);
        TXTextStyle& style = *l->getStyleList().front();
        QVChannelFolder& outline = *style.getAttributeFolder(TXTextStyle::kOutline);
        outline.enable(true, false);
        style.getColorChannel(TXTextStyle::kOutline)
            ->setColor(kCMTimeZero, KWColor(1.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::sRGB()));
        dynamic_cast<QVChannel&>(*outline.getChildWithID(TXTextStyle::kOutlineWidthID)).setValue(kCMTimeZero, 6.0);
        dynamic_cast<QVChannel&>(*outline.getChildWithID(TXTextStyle::kOutlineMethodID)).setValue(kCMTimeZero, 1.0);
        dynamic_cast<QVChannel&>(*outline.getChildWithID(TXTextStyle::kOutlineLayerOrderID))
            .setValue(kCMTimeZero, static_cast<double>(styleOrder));
        if (layerOrder >= 0) {
            QVChannel& own = ownOrder(*l, TXSequenceChannels::kOutlineLayerOrderID);
            own.enable(true, false);
            own.setValue(kCMTimeZero, static_cast<double>(layerOrder));
        }
        l->doLayout(QVRenderState(kCMTimeZero));
        return l;
    }
    static QVChannel& ownOrder(TXTextLayout& l, std::uint32_t id)
    {
        for (QVChannelBase* folder : l.getSequenceChannels().getChannels())
            if (auto* f = dynamic_cast<QVChannelFolder*>(folder))
                if (auto* c = dynamic_cast<QVChannel*>(f->getChildWithID(id)))
                    return *c;
        ADD_FAILURE() << "no layer channel " << id;
        static QVChannel* none = nullptr;
        return *none;
    }

    /// The layer drawn through its image graph, linear RGBA, top row first.
    static std::vector<float> draw(TXTextLayout& l, bool cpu)
    {
        QVCacheManager::Instance()->clearImageCache();
        QVCacheManager::Instance()->clearTextureCache();
        l.clearNodeCache();
        QVRenderParams params;
        params.setTextRenderQuality(2);
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        VxRenderParameters parameters;
        parameters.setNimbrelRenderer(renderer.get());
        parameters.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
        KWMatrix44Tmpl<double> P;
        P(1, 1) = -1.0;
        P(0, 3) = 20.0;
        P(1, 3) = 90.0;
        VxAgent agent(parameters, &P, true);
        std::vector<std::shared_ptr<TXTextObject>> unused;
        NBRef<NBNode> node = l.getNimbrel(params, unused, agent);
        std::vector<float> out;
        EXPECT_TRUE(node);
        if (!node)
            return out;
        std::shared_ptr<KWBitmap> bitmap = RSNimbrel::renderNodeToBitmap(
            renderer.get(), node.get(), NBRect{0, 0, 200, 120}, KWPixelFormat::kRGBAFloat,
            KWColorSpaceCache::linearRec709(), 32);
        EXPECT_TRUE(bitmap);
        if (!bitmap)
            return out;
        for (int y = 0; y < bitmap->getHeight(); ++y) {
            const float* row = reinterpret_cast<const float*>(bitmap->getRowAddress(y));
            out.insert(out.end(), row, row + 4 * bitmap->getWidth());
        }
        return out;
    }

    /// The share of values more than 2/255 apart.
    static double apart(const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size() || a.empty())
            return 1.0;
        std::size_t far = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            far += std::abs(a[i] - b[i]) > 2.0 / 255.0;
        return static_cast<double>(far) / static_cast<double>(a.size());
    }
    /// White and red pixels (premultiplied, linear).
    static std::pair<int, int> counts(const std::vector<float>& p)
    {
        int white = 0, red = 0;
        for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
            white += p[i] > 0.6f && p[i + 1] > 0.6f && p[i + 2] > 0.6f;
            red += p[i] > 0.6f && p[i + 1] < 0.1f && p[i + 2] < 0.1f;
        }
        return {white, red};
    }
};

TEST_F(TextLayerOrderRenderTest, TheLayersOutlineOrderWinsOverTheStylesOnBothRenderers)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (EGL surfaceless on llvmpipe): " << why;
    Rasterine::PerThreadContextSentry current;
    auto faceOnTop = layer(0, -1), outlineOnTop = layer(1, -1);
    auto layerRaises = layer(0, 1), layerLowers = layer(1, 0);
    for (bool cpu : {false, true}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::vector<float> below = draw(*faceOnTop, cpu), above = draw(*outlineOnTop, cpu);
        const auto [belowWhite, belowRed] = counts(below);
        const auto [aboveWhite, aboveRed] = counts(above);
        ASSERT_GT(belowWhite, 400);
        ASSERT_GT(belowRed, 200);
        EXPECT_LT(aboveWhite, belowWhite * 0.8);
        EXPECT_GT(aboveRed, belowRed * 1.2);
        EXPECT_LE(apart(draw(*layerRaises, cpu), above), 0.002);
        EXPECT_LE(apart(draw(*layerLowers, cpu), below), 0.002);
    }
}

TEST_F(TextLayerOrderRenderTest, EveryRoadReadsTheLayersOrderWhileItIsOnAndTheStylesOtherwise)
{
    struct Case {
        int styleOutline, styleGlow, layerOutline, layerGlow; // -1: the layer's channel off
        unsigned outline, glow;
    };
    const Case cases[] = {
        {0, 0, -1, -1, 0, 0}, {1, 1, -1, -1, 1, 1}, {0, 0, 1, -1, 1, 0},
        {1, 1, 0, 0, 0, 0},   {0, 1, -1, 0, 0, 0},  {1, 0, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        auto l = layer(c.styleOutline, c.layerOutline);
        TXTextStyle& style = *l->getStyleList().front();
        dynamic_cast<QVChannel&>(*style.getAttributeFolder(TXTextStyle::kGlow)->getChildWithID(
                                     TXTextStyle::kGlowLayerOrderID))
            .setValue(kCMTimeZero, static_cast<double>(c.styleGlow));
        if (c.layerGlow >= 0) {
            QVChannel& own = ownOrder(*l, TXSequenceChannels::kGlowLayerOrderID);
            own.enable(true, false);
            own.setValue(kCMTimeZero, static_cast<double>(c.layerGlow));
        }
        const TXTextObject& glyph = *l->getTextObjects().front();
        unsigned outline = 9, glow = 9;
        TXTextLayout::getLayerOrders(glyph, outline, glow);
        EXPECT_EQ(outline, c.outline) << c.styleOutline << c.layerOutline;
        EXPECT_EQ(glow, c.glow) << c.styleGlow << c.layerGlow;
        EXPECT_EQ(l->getOutlineOrder(glyph), static_cast<int>(c.outline));
        EXPECT_EQ(l->getGlowOrder(glyph), static_cast<int>(c.glow));
    }
}

} // namespace textlayerorderrender_test
