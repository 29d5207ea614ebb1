// Gradient fills of glyph attributes: the glyph's coverage coloured by the
// style's gradient, which runs across the glyph's typographic box.

#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradientPositioned.h>

#include <pictora/RSNimbrel.h>

#include <gtest/gtest.h>

#include <memory>

namespace txcachedglyphrenderfills_test {

// Draws a single glyph with a gradient face and compares its pixels with colours worked out by
// hand. The style is set up on a one-character layer, layout turns that into a text object, and
// the renderer's node for it is drawn into a float bitmap. One row across the glyph's box is then
// sampled.
class TXCachedGlyphRenderFillsTest : public txtest::TextLayerFixture {};

TEST_F(TXCachedGlyphRenderFillsTest, AGradientFaceRunsAcrossTheGlyphsBox)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    layer->setString(KWString(u"\u2588"), false); // a full block: ink over the whole box
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    // The run is set to cover the one character, so the style changed below applies to it.
    layer->getStyleRuns().front()->setRange(0, 1);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    style->setFont(KWString("DejaVuSans"));
    style->setSize(60.0);
    style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, TXTextStyle::kFillGradient);
    QVChannelGradientPositioned* gradient = style->getGradientChannel(TXTextStyle::kFace);
    ASSERT_NE(gradient, nullptr);
    // Pure red to pure blue at full opacity: a fraction t along the gradient gives red 1 - t,
    // green 0 and blue t.
    gradient->setColorStops({{0.0, 1.0f, 0.0f, 0.0f}, {1.0, 0.0f, 0.0f, 1.0f}});
    gradient->setOpacityStops({{0.0, 1.0}, {1.0, 1.0}});
    gradient->getStartChannel().setValue(kCMTimeZero, 0.0, 0.0);
    // From (0, 0) to (1, 0) in fractions of the box, so the colour changes with x alone.
    gradient->getEndChannel().setValue(kCMTimeZero, 1.0, 0.0);
    // Comes after the style changes, since the glyph and its bounds are taken from this layout.
    layer->doLayout(QVRenderState(kCMTimeZero));
    const std::shared_ptr<TXTextObject> glyph = layer->getTextObjects().front();
    ASSERT_EQ(style->getFillType(TXTextStyle::kFace), TXTextStyle::kFillGradient);

    QVRenderParams params;
    ASSERT_TRUE(TXCachedGlyphRender::canDraw(*glyph, params, 0));
    TXCachedGlyphRender render(layer.get(), glyph, params, 0);
    KWMatrix44Tmpl<double> place;
    // Moves the glyph by 10 and 20 pixels, the same offsets that the row and column sums below add
    // to the box.
    place(0, 3) = 10.0, place(1, 3) = 20.0;
    VxRenderParameters parameters;
    VxAgent agent(parameters, &place, true);
    NBRef<NBNode> node = render.getNimbrel(agent);
    ASSERT_TRUE(node);
    const KWRect<double>& box = glyph->typographicBounds;
    const NBRect rect = NBRectMake4i(0, 0, 100, 120);
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    std::shared_ptr<KWBitmap> image = RSNimbrel::renderNodeToBitmap(cpu.get(), node.get(), rect, KWPixelFormat::kRGBAFloat,
                                                                    KWColorSpaceCache::linearRec709(), 32);
    ASSERT_TRUE(image);
    // Rows of the image run with y; sample the middle of the box's height.
    const int row = static_cast<int>(20.0 + box.y + box.height * 0.5);
    int checked = 0;
    // Stays 3 pixels inside both ends, away from partly covered edges.
    for (int x = static_cast<int>(10.0 + box.x) + 3; x < static_cast<int>(10.0 + box.x + box.width) - 3; x += 4) {
        const float* p = reinterpret_cast<const float*>(image->getRowAddress(row)) + 4 * x;
        // Partly covered pixels would have weaker colours, so only nearly opaque ones are
        // compared.
        if (p[3] < 0.99f)
            continue;
        // Measured at the pixel's centre. With box.x 0 and width 40, x = 29 gives (29.5 - 10) / 40
        // = 0.4875, so red is about 0.51 and blue 0.49.
        const double t = (x + 0.5 - 10.0 - box.x) / box.width;
        EXPECT_NEAR(p[0], 1.0 - t, 0.02) << "red at " << x;
        EXPECT_NEAR(p[2], t, 0.02) << "blue at " << x;
        EXPECT_NEAR(p[1], 0.0, 1e-4);
        ++checked;
    }
    // Without this, a blank image would pass, as every pixel would be skipped.
    EXPECT_GT(checked, 5);
}

} // namespace txcachedglyphrenderfills_test
