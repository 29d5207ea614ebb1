// The image sources of glyph attributes: the face's render object and how it
// is painted, the outline's stroke width, and a gradient fill's vector
// across the glyph's typographic box.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextObjectRender.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVGradientSource.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>

#include <gtest/gtest.h>

#include <memory>

namespace txtextlayoutsources_test {

class TXTextLayoutSourcesTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        layer.reset(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(u"o"), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        layer->getStyleRuns().front()->setRange(0, 1);
        style = layer->getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        layer->doLayout(QVRenderState(kCMTimeZero));
        glyph = layer->getTextObjects().front();
    }
    void setOutlineMethod(double method)
    {
        auto* channel = dynamic_cast<QVChannel*>(
            style->getAttributeFolder(TXTextStyle::kOutline)->getChildWithID(TXTextStyle::kOutlineMethodID));
        ASSERT_NE(channel, nullptr);
        channel->setValue(kCMTimeZero, method);
    }

    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextStyle> style;
    std::shared_ptr<TXTextObject> glyph;
    const KWColor red{1.0f, 0.0f, 0.0f, KWColorSpaceCache::linearRec709()};
};

TEST_F(TXTextLayoutSourcesTest, AFaceWithAColourFillIsItsRenderObjectPaintedOrAColourGlyphsOwn)
{
    QVRenderParams params;
    bool ok = false;
    KWPtr<VxImageSource> face = layer->getVxImageSourceForFace(params, glyph, red, &ok, true);
    ASSERT_TRUE(ok);
    auto* render = dynamic_cast<TXTextObjectRender*>(face.get());
    ASSERT_NE(render, nullptr) << "no blur, a colour fill: the render object itself";
    EXPECT_TRUE(render->colorize);
    EXPECT_EQ(render->color.getRed(), 1.0f);
    EXPECT_FALSE(render->disableBestMode);

    glyph->setIsEmoji(true);
    const KWPtr<VxImageSource> emoji = layer->getVxImageSourceForFace(params, glyph, red, &ok, true);
    render = dynamic_cast<TXTextObjectRender*>(emoji.get());
    ASSERT_NE(render, nullptr);
    EXPECT_FALSE(render->colorize) << "a colour glyph keeps its colours";
    EXPECT_TRUE(render->colorGlyph);
    EXPECT_TRUE(render->disableBestMode);
}

TEST_F(TXTextLayoutSourcesTest, AStrokedOutlineIsAtLeastOnePointWide)
{
    setOutlineMethod(1.0);
    struct Case {
        double size, width, stroke;
    };
    for (const Case& c : {Case{10.0, 5.0, 1.0}, Case{100.0, 50.0, 50.0}, Case{72.0, 2.0, 1.44}}) {
        style->setSize(c.size);
        ASSERT_EQ(style->getSize(kCMTimeZero), c.size);
        QVRenderParams params;
        bool flag = false, ok = false;
        const KWPtr<VxImageSource> outline = layer->getVxImageSourceForOutline(params, glyph, flag, red, c.width, &ok, true);
        auto* render = dynamic_cast<TXTextObjectRender*>(outline.get());
        ASSERT_NE(render, nullptr) << c.size;
        EXPECT_TRUE(render->strokeOutline);
        EXPECT_NEAR(render->strokeWidth, c.stroke, 1e-6) << "size " << c.size << " width " << c.width;
    }
    glyph->setIsEmoji(true);
    QVRenderParams params;
    bool flag = false, ok = false;
    EXPECT_FALSE(layer->getVxImageSourceForOutline(params, glyph, flag, red, 2.0, &ok, true))
        << "a colour glyph is never stroked: its outline needs the outline filter";
}

TEST_F(TXTextLayoutSourcesTest, AGradientOfAngleZeroRunsFromTheLeftEdgeToTheRightAtTheVerticalCentre)
{
    style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, TXTextStyle::kFillGradient);
    QVChannelGradientPositioned* channel = style->getGradientChannel(TXTextStyle::kFace);
    ASSERT_NE(channel, nullptr);
    channel->getStartChannel().setValue(kCMTimeZero, 0.0, 0.0);
    channel->getEndChannel().setValue(kCMTimeZero, 1.0, 0.0);
    QVRenderParams params;
    bool ok = false;
    KWPtr<VxImageSource> face = layer->getVxImageSourceForFace(params, glyph, red, &ok, true);
    auto* gradient = dynamic_cast<QVGradientSource*>(face.get());
    ASSERT_NE(gradient, nullptr);
    EXPECT_TRUE(dynamic_cast<TXTextObjectRender*>(gradient->getInput())) << "over the glyph's render object";
    ASSERT_TRUE(gradient->gradient);
    const KWRect<double>& box = glyph->typographicBounds;
    EXPECT_NEAR(gradient->start.x, box.x, 1e-9);
    EXPECT_NEAR(gradient->end.x, box.x + box.width, 1e-9);
    EXPECT_NEAR(gradient->start.y, box.y + box.height / 2, 1e-9);
    EXPECT_NEAR(gradient->end.y, box.y + box.height / 2, 1e-9);

    // Upwards: from the bottom edge's middle to the top's.
    channel->getEndChannel().setValue(kCMTimeZero, 0.0, 1.0);
    const KWPtr<VxImageSource> upwards = layer->getVxImageSourceForFace(params, glyph, red, &ok, true);
    gradient = dynamic_cast<QVGradientSource*>(upwards.get());
    ASSERT_NE(gradient, nullptr);
    EXPECT_NEAR(gradient->start.x, box.x + box.width / 2, 1e-9);
    EXPECT_NEAR(gradient->start.y, box.y, 1e-9);
    EXPECT_NEAR(gradient->end.y, box.y + box.height, 1e-9);
}

} // namespace txtextlayoutsources_test
