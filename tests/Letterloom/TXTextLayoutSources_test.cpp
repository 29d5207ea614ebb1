// The image sources of glyph attributes: the face's render object and how it
// is painted, the outline's stroke width, a gradient fill's vector across the
// glyph's typographic box, the blurs of faces and outlines and the glow's
// scaled, blurred and coloured chain.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextObjectRender.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXGlowFilter.h>
#include <Letterloom/TXOutlineFilter.h>
#include <Letterloom/VxCachedGaussianBlur.h>

#include <Vantrix/VxImageTransform.h>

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
#include <string>

namespace txtextlayoutsources_test {

// Asks a laid-out layer for the image source of a glyph's face, outline or glow and checks the
// chain that comes back, walking from the outermost source inwards with getInput(). SetUp prepares
// a layer holding the single letter "o", with its one style and glyph object. The tests write
// style channels at time zero and then request the source, so the channels have to be set before
// the request. A change that alters the layout itself also needs another doLayout and a fresh
// glyph. The blur curve test alone uses none of this and calls a static function.
class TXTextLayoutSourcesTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        layer.reset(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(u"o"), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        // The run has to cover the letter's one code unit (start 0, length 1) before the layout,
        // so that "o" takes the font set on this style.
        layer->getStyleRuns().front()->setRange(0, 1);
        style = layer->getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        layer->doLayout(QVRenderState(kCMTimeZero));
        // front() needs a non-empty list, so this must follow doLayout, which creates the glyph
        // objects.
        glyph = layer->getTextObjects().front();
    }
    // A fatal assertion inside a helper only returns from the helper: the test is marked failed
    // but its remaining lines still run.
    void setOutlineMethod(double method)
    {
        auto* channel = dynamic_cast<QVChannel*>(
            style->getAttributeFolder(TXTextStyle::kOutline)->getChildWithID(TXTextStyle::kOutlineMethodID));
        ASSERT_NE(channel, nullptr);
        channel->setValue(kCMTimeZero, method);
    }

    // ASSERT macros work only in functions that return void, so this one uses EXPECT_NE and prints
    // the id of the channel it looked for.
    QVChannel2D& attributeChannel2D(int attribute, std::uint32_t id)
    {
        auto* channel = dynamic_cast<QVChannel2D*>(style->getAttributeFolder(attribute)->getChildWithID(id));
        EXPECT_NE(channel, nullptr) << id;
        return *channel;
    }

    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextStyle> style;
    // Shared with the layer and tied to the layout that produced it; after another doLayout the
    // pointer must be fetched again to see the new bounds.
    std::shared_ptr<TXTextObject> glyph;
    // Red 1 and green 0 tell this colour apart from white, which the glow test expects on the
    // render object instead.
    const KWColor red{1.0f, 0.0f, 0.0f, KWColorSpaceCache::linearRec709()};
};

TEST_F(TXTextLayoutSourcesTest, AFaceWithAColourFillIsItsRenderObjectPaintedOrAColourGlyphsOwn)
{
    QVRenderParams params;
    bool ok = false;
    // The KWPtr keeps the source alive; the raw pointers obtained by dynamic_cast are only
    // borrowed from it and must not outlive it.
    KWPtr<VxImageSource> face = layer->getVxImageSourceForFace(params, glyph, red, &ok, true);
    ASSERT_TRUE(ok);
    auto* render = dynamic_cast<TXTextObjectRender*>(face.get());
    ASSERT_NE(render, nullptr) << "no blur, a colour fill: the render object itself";
    EXPECT_TRUE(render->colorize);
    EXPECT_EQ(render->color.getRed(), 1.0f);
    EXPECT_FALSE(render->disableBestMode);

    // The flag is read when the source is requested, so the same glyph answers differently without
    // another layout.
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
    // The width is a percentage of the font size, with a floor of one: 100 * 50 / 100 = 50 and 72
    // * 2 / 100 = 1.44, while 10 * 5 / 100 = 0.5 is raised to 1.
    struct Case {
        double size, width, stroke;
    };
    for (const Case& c : {Case{10.0, 5.0, 1.0}, Case{100.0, 50.0, 50.0}, Case{72.0, 2.0, 1.44}}) {
        // No layout follows the new size: the stroke width is worked out from the style when the
        // outline is requested.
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
    // The outline method is still the stroking one, so it is the colour glyph flag alone that
    // switches to the filter.
    glyph->setIsEmoji(true);
    QVRenderParams params;
    bool flag = false, ok = false;
    const KWPtr<VxImageSource> filtered = layer->getVxImageSourceForOutline(params, glyph, flag, red, 2.0, &ok, true);
    auto* filter = dynamic_cast<TXOutlineFilter*>(filtered.get());
    ASSERT_NE(filter, nullptr) << "a colour glyph is never stroked: its outline goes through the outline filter";
    // The filter gets the width as passed in. Scaled by the size of 72 left from the loop, it
    // would be 1.44.
    EXPECT_EQ(filter->outlineWidth, 2.0);
    EXPECT_EQ(filter->outlineColor.getRed(), 1.0f);
    // The addresses are compared because the filter refers to the caller's flag rather than
    // copying it; the flag must therefore live as long as the filter.
    EXPECT_EQ(&filter->callerFlag, &flag);
    auto* render = dynamic_cast<TXTextObjectRender*>(filter->getInput());
    ASSERT_NE(render, nullptr);
    EXPECT_FALSE(render->strokeOutline);
}

TEST_F(TXTextLayoutSourcesTest, AGradientOfAngleZeroRunsFromTheLeftEdgeToTheRightAtTheVerticalCentre)
{
    style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, TXTextStyle::kFillGradient);
    QVChannelGradientPositioned* channel = style->getGradientChannel(TXTextStyle::kFace);
    ASSERT_NE(channel, nullptr);
    // Only the direction from start to end matters here: the line is laid through the middle of
    // the box, not from its corner. With a box at (1, 0) of 10 by 8, the expected vector runs from
    // (1, 4) to (11, 4).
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
    // Held in a second pointer because the first source keeps its old vector; the new end point
    // shows only in a newly requested source. In a box at (1, 0) of 10 by 8, this one runs from
    // (6, 0) to (6, 8).
    const KWPtr<VxImageSource> upwards = layer->getVxImageSourceForFace(params, glyph, red, &ok, true);
    gradient = dynamic_cast<QVGradientSource*>(upwards.get());
    ASSERT_NE(gradient, nullptr);
    EXPECT_NEAR(gradient->start.x, box.x + box.width / 2, 1e-9);
    EXPECT_NEAR(gradient->start.y, box.y, 1e-9);
    EXPECT_NEAR(gradient->end.y, box.y + box.height, 1e-9);
}

TEST_F(TXTextLayoutSourcesTest, AGradientSpansTheBoxTakenBackByTheFormatScaleWhereScaleIsLaidOut)
{
    style->getColorSourceChannel(TXTextStyle::kFace).setValue(kCMTimeZero, TXTextStyle::kFillGradient);
    QVChannelGradientPositioned* channel = style->getGradientChannel(TXTextStyle::kFace);
    ASSERT_NE(channel, nullptr);
    channel->getStartChannel().setValue(kCMTimeZero, 0.0, 0.0);
    channel->getEndChannel().setValue(kCMTimeZero, 1.0, 0.0);
    // The scale channel is used as a folder whose child 0 is the horizontal factor and child 1 the
    // vertical one.
    auto* scale = dynamic_cast<QVChannelFolder*>(&style->getScaleChannel());
    ASSERT_NE(scale, nullptr);
    auto* affects = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID));
    ASSERT_NE(affects, nullptr);
    // When scale affects the layout, the glyph's box already contains it, so the gradient divides
    // it out for each axis: a box 20 wide at scale 2 gives a vector 10 long. When it does not, the
    // box is used as it is. A zero on either axis turns the division off for both, which is why
    // the row 0 x 3 expects the divisors 1 and 1.
    struct Case {
        double sx, sy;
        bool laidOut;
        double dx, dy; // what the box is divided by
    };
    for (const Case& c : {Case{1.0, 1.0, true, 1.0, 1.0}, Case{2.0, 0.5, true, 2.0, 0.5},
                          Case{2.0, 0.5, false, 1.0, 1.0}, Case{0.0, 3.0, true, 1.0, 1.0}}) {
        dynamic_cast<QVChannel*>(scale->getChild(0))->setValue(kCMTimeZero, c.sx);
        dynamic_cast<QVChannel*>(scale->getChild(1))->setValue(kCMTimeZero, c.sy);
        affects->setValue(kCMTimeZero, c.laidOut ? 1.0 : 0.0);
        // The bounds depend on both the scale and the switch, so they are only current after this
        // layout, and the glyph is fetched again after it.
        layer->doLayout(QVRenderState(kCMTimeZero));
        glyph = layer->getTextObjects().front();
        QVRenderParams params;
        bool ok = false;
        const KWPtr<VxImageSource> face = layer->getVxImageSourceForFace(params, glyph, red, &ok, true);
        auto* gradient = dynamic_cast<QVGradientSource*>(face.get());
        ASSERT_NE(gradient, nullptr);
        const KWRect<double>& box = glyph->typographicBounds;
        // A positive width makes sure start and end really differ. At scale 0 the box may collapse
        // to nothing, so that row only asks for more than -1.
        ASSERT_GT(box.width, c.sx == 0.0 ? -1.0 : 0.0);
        const std::string at = "scale " + std::to_string(c.sx) + " x " + std::to_string(c.sy) +
                               (c.laidOut ? ", laid out" : ", not laid out");
        EXPECT_NEAR(gradient->start.x, box.x / c.dx, 1e-9) << at;
        EXPECT_NEAR(gradient->end.x, (box.x + box.width) / c.dx, 1e-9) << at;
        EXPECT_NEAR(gradient->start.y, (box.y + box.height / 2) / c.dy, 1e-9) << at;
        EXPECT_NEAR(gradient->end.y, (box.y + box.height / 2) / c.dy, 1e-9) << at;
    }
}

TEST_F(TXTextLayoutSourcesTest, TheBlurCurveGivesPixelRadiiThatFollowTheScale)
{
    struct Case {
        double amount, c, resolution, radius;
    };
    // The radius grows with the power 0.65 of this factor, so raising 2 to 1 / 0.65 cancels the
    // exponent: the factor becomes exactly 2 and 575 turns into 1150.
    const double twice = std::pow(2.0, 1.0 / 0.65); // doubles the radius
    // The rows fit 575 * (amount * c / 1675) ^ 0.65 * resolution. Amount 1 gives about 4.6, and
    // half the resolution gives half the radius. A negative amount must give 0, since a fractional
    // power of a negative number is not a number.
    for (const Case& k : {Case{1675.0, 1.0, 1.0, 575.0}, Case{0.0, 1.0, 1.0, 0.0}, Case{-3.0, 1.0, 1.0, 0.0},
                          Case{1675.0, 1.0, 0.5, 287.5}, Case{1675.0, twice, 1.0, 1150.0},
                          Case{1.0, 1.0, 1.0, 575.0 * std::pow(1.0 / 1675.0, 0.65)}})
        EXPECT_NEAR(VxCachedGaussianBlur::radiusFor(k.amount, k.c, k.resolution), k.radius, k.radius * 1e-6 + 1e-9)
            << "amount " << k.amount << " c " << k.c << " resolution " << k.resolution;
}

TEST_F(TXTextLayoutSourcesTest, ABlurredFaceOrOutlineIsAGlyphBlurOverItsRenderOffTheMipmapRoad)
{
    style->getAttributeFolder(TXTextStyle::kOutline)->enable(true);
    // With the stroking method the outline is a render object, so the blur's input can be checked
    // in the same way as for the face.
    setOutlineMethod(1.0);
    attributeChannel2D(TXTextStyle::kFace, TXTextStyle::kFaceBlurID).setValue(kCMTimeZero, 2.0, 0.5);
    // One axis is zero on purpose: a blur along a single axis is enough to get the blur source.
    attributeChannel2D(TXTextStyle::kOutline, TXTextStyle::kOutlineBlurID).setValue(kCMTimeZero, 0.0, 3.0);
    QVRenderParams params;
    bool ok = false, flag = false;
    const KWPtr<VxImageSource> face = layer->getVxImageSourceForFace(params, glyph, red, &ok, true);
    const KWPtr<VxImageSource> outline = layer->getVxImageSourceForOutline(params, glyph, flag, red, 2.0, &ok, true);
    struct Case {
        const char* what;
        VxImageSource* source;
        double x, y;
    };
    for (const Case& c : {Case{"face", face.get(), 2.0, 0.5}, Case{"outline", outline.get(), 0.0, 3.0}}) {
        auto* blur = dynamic_cast<VxCachedGaussianBlur*>(c.source);
        ASSERT_NE(blur, nullptr) << c.what;
        EXPECT_EQ(blur->blurX, c.x) << c.what;
        EXPECT_EQ(blur->blurY, c.y) << c.what;
        EXPECT_FALSE(blur->baseFlag) << c.what;
        EXPECT_TRUE(blur->getCacheHash(KWMatrix44Tmpl<double>(), KWRect<int>(0, 0, 4, 4)).isZero()) << c.what;
        auto* render = dynamic_cast<TXTextObjectRender*>(blur->getInput());
        ASSERT_NE(render, nullptr) << c.what;
        // The unblurred face of a plain glyph has this flag off; being the input of a blur turns
        // it on.
        EXPECT_TRUE(render->disableBestMode) << c.what;
        const KWPtr<VxImageSource> copy = blur->clone();
        auto* again = dynamic_cast<VxCachedGaussianBlur*>(copy.get());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->blurX, c.x);
        EXPECT_EQ(again->getInput(), blur->getInput()) << "the clone shares the input";
    }
}

TEST_F(TXTextLayoutSourcesTest, AGlowIsScaledAboutThePivotBlurredAndColouredByItsFilter)
{
    style->getAttributeFolder(TXTextStyle::kGlow)->enable(true);
    attributeChannel2D(TXTextStyle::kGlow, TXTextStyle::kGlowScaleID).setValue(kCMTimeZero, 2.0, 2.0);
    // An offset other than zero is set so that the matrix check below would be off by 7 and 9 if
    // it were applied here.
    attributeChannel2D(TXTextStyle::kGlow, TXTextStyle::kGlowOffsetID).setValue(kCMTimeZero, 7.0, 9.0);
    style->getGlowRadiusChannel().setValue(kCMTimeZero, 10.0);
    double px = 0.0, py = 0.0, pz = 0.0;
    glyph->getPivot(&px, &py, &pz, kCMTimeZero);
    QVRenderParams params;
    bool ok = false;
    // The two blur amounts are passed by the caller, whereas radius, scale and offset come from
    // the style's channels.
    const KWPtr<VxImageSource> source = layer->getVxImageSourceForGlow(params, glyph, red, 1.0, 0.5, &ok, false);
    ASSERT_TRUE(ok);
    auto* glow = dynamic_cast<TXGlowFilter*>(source.get());
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->blurX, 1.0);
    EXPECT_EQ(glow->blurY, 0.5);
    EXPECT_EQ(glow->glowRadius, 10.0);
    EXPECT_EQ(glow->glowColor.red(), 1.0f);
    EXPECT_EQ(glow->glowColor.green(), 0.0f);
    auto* transform = dynamic_cast<VxImageTransform*>(glow->getInput());
    ASSERT_NE(transform, nullptr);
    // Twice as far from the pivot; the offset (colour source 0) is not
    // applied here.
    const KWMatrix44Tmpl<double>& m = transform->matrix;
    // A point 2 to the right of the pivot must land 4 to the right, as 2 * (px + 2) - px = px + 4.
    // Its height equals the pivot's and must not move. The translation sits in column 3 of the
    // matrix.
    const double x = px + 2.0, y = py;
    EXPECT_NEAR(m(0, 0) * x + m(0, 1) * y + m(0, 3), px + 4.0, 1e-9);
    EXPECT_NEAR(m(1, 0) * x + m(1, 1) * y + m(1, 3), py, 1e-9);
    auto* render = dynamic_cast<TXTextObjectRender*>(transform->getInput());
    ASSERT_NE(render, nullptr);
    EXPECT_TRUE(render->applyGlowScale);
    EXPECT_TRUE(render->disableBestMode);
    EXPECT_EQ(render->color.getGreen(), 1.0f) << "white: the filter colours the glow";
    const KWPtr<VxImageSource> copy = glow->clone();
    auto* again = dynamic_cast<TXGlowFilter*>(copy.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->glowRadius, 10.0);
    EXPECT_EQ(again->blurY, 0.5);

    // Unblurred: the scaled render alone.
    const KWPtr<VxImageSource> sharp = layer->getVxImageSourceForGlow(params, glyph, red, 0.0, 0.0, &ok, false);
    EXPECT_NE(dynamic_cast<VxImageTransform*>(sharp.get()), nullptr);
}

} // namespace txtextlayoutsources_test
