// What `plexa info --layout` tells of 3-D text: every drawn glyph's
// extrusion depth and bevel sizes at the time, and the glyphs whose
// extrusion makes nothing, each once; and the glow and drop shadow an
// extruded glyph takes from its style.

#include "TextLayerFixture.h"

#include <Letterloom/TXExtrude3DGlyph.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/Document/QVTextLayerDescriber.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxTextExtrusion.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace txextrusioninfo_test {

// Follows 3-D text from its style to what is reported and rendered: the fixture lays out a line,
// extruded gives its style depth and bevels, and the tests then read one of two results. The
// layout describer lists depth, bevel sizes and failed glyphs, while setUpEffects fills a glyph
// record with the glow and shadow of the style. The values go in through the style's channels at
// time zero, and the results are read at that same time. Effects are switched by enabling their
// folders, not by the values inside them.
class TXExtrusionInfoTest : public txtest::TextLayerFixture {
protected:
    // The caller owns the layer, and the style and channels reached through it live no longer than
    // it does. Only the first style is changed, which is the one the whole text is expected to
    // use.
    static std::unique_ptr<TXTextLayout> extruded(const char16_t* text, const char* font)
    {
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(text, font, 48);
        TXTextStyle& style = *layer->getStyleList().front();
        style.set3D(true);
        QV3DExtrusionProperties& p = style.getExtrusionProperties();
        p.getDepthChannel().setValue(kCMTimeZero, 40.0, false);
        p.getFrontProfileChannel().setValue(kCMTimeZero, 2.0, false); // round
        // X is reported as the bevel's width and Y as its depth. The two differ so that a swap
        // would show.
        p.getFrontSizeChannel().getX().setValue(kCMTimeZero, 3.0, false);
        p.getFrontSizeChannel().getY().setValue(kCMTimeZero, 1.5, false);
        // The same choice 2 gives a bevel in front and none behind, so the two profile channels do
        // not share one numbering.
        p.getBackProfileChannel().setValue(kCMTimeZero, 2.0, false); // none at the back
        return layer;
    }
};

TEST_F(TXExtrusionInfoTest, EveryDrawnGlyphHasItsDepthAndBevels)
{
    std::unique_ptr<TXTextLayout> layer = extruded(u"3D x", "DejaVuSans");
    ASSERT_TRUE(layer->is3D());
    // The describer is fetched through a function that may return null, so it is checked before it
    // is called.
    ASSERT_NE(QVGetTextLayoutDescriber(), nullptr);
    QVTextLayoutDescription out;
    ASSERT_TRUE(QVGetTextLayoutDescriber()(*layer, 0.0, false, out));
    EXPECT_TRUE(out.is3D);
    // The space is not drawn.
    ASSERT_EQ(out.extrusions.size(), 3u);
    const char16_t expected[] = u"3Dx";
    for (std::size_t i = 0; i < 3; ++i) {
        const QVTextLayoutDescription::Extrusion& e = out.extrusions[i];
        EXPECT_EQ(e.character, static_cast<std::uint32_t>(expected[i]));
        EXPECT_DOUBLE_EQ(e.depth, 40.0);
        EXPECT_DOUBLE_EQ(e.frontWidth, 3.0);
        EXPECT_DOUBLE_EQ(e.frontDepth, 1.5);
        EXPECT_DOUBLE_EQ(e.backWidth, 0.0);
        EXPECT_DOUBLE_EQ(e.backDepth, 0.0);
    }
    // The list skips the space but the index still counts it: x is the third entry, at position 3
    // of the text.
    EXPECT_EQ(out.extrusions[2].charIndex, 3u);
    // The space is not drawn and so not tried, and must not be listed as failed.
    EXPECT_TRUE(out.failedGlyphs.empty());
}

TEST_F(TXExtrusionInfoTest, GlyphsThatDoNotExtrudeAreNamedOnce)
{
    // Every skeleton of this font fails (as an outline the straight
    // skeleton cannot take would); a face no other test extrudes keeps the
    // skeleton cache from answering first.
    struct Restore {
        // The hook is global. Clearing it in a destructor also covers the early return of a failed
        // ASSERT; otherwise later tests would fail to extrude.
        ~Restore() { vxTextExtrusionHooksForTesting().skeletonAttempt = nullptr; }
    } restore;
    // The exception must not reach the caller: the describer is still expected to return true and
    // to name the glyphs instead.
    vxTextExtrusionHooksForTesting().skeletonAttempt = [](int, int) { throw KWException("no skeleton"); };
    std::unique_ptr<TXTextLayout> layer = extruded(u"ABA", "NimbusMonoPS-BoldItalic");
    QVTextLayoutDescription out;
    ASSERT_TRUE(QVGetTextLayoutDescriber()(*layer, 0.0, false, out));
    // A failed glyph keeps its entry here, so all three letters are listed, while the second A
    // adds nothing to the failures.
    ASSERT_EQ(out.extrusions.size(), 3u);
    ASSERT_EQ(out.failedGlyphs.size(), 2u);
    EXPECT_EQ(out.failedGlyphs[0].font, "NimbusMonoPS-BoldItalic");
    EXPECT_EQ(out.failedGlyphs[0].character, u'A');
    EXPECT_EQ(out.failedGlyphs[1].character, u'B');
}

// Takes the layer straight from the fixture, without set3D. The describer still succeeds for flat
// text; it just reports no depth.
TEST_F(TXExtrusionInfoTest, FlatTextHasNoExtrusions)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"flat", "DejaVuSans", 48);
    QVTextLayoutDescription out;
    ASSERT_TRUE(QVGetTextLayoutDescriber()(*layer, 0.0, false, out));
    EXPECT_FALSE(out.is3D);
    EXPECT_TRUE(out.extrusions.empty());
}

TEST_F(TXExtrusionInfoTest, AGlyphsEffectComesFromItsStylesGlowAndDropShadow)
{
    std::unique_ptr<TXTextLayout> layer = extruded(u"G", "DejaVuSans");
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelFolder& root = *style.getRootChannel();
    // Finds a folder by its ID and then the channel within it, since the channels of an effect sit
    // one level below the root.
    auto channel = [&](std::uint32_t folder, std::uint32_t id) {
        return dynamic_cast<QVChannel*>(dynamic_cast<QVChannelFolder*>(root.getChildWithID(folder))->getChildWithID(id));
    };
    root.getChildWithID(TXTextStyle::kGlowFolderID)->enable(true, false);
    // A radius of 5 must give a filter scale of 1.5, and a layer order of 1 must set the layer
    // flag; both are checked below.
    channel(TXTextStyle::kGlowFolderID, TXTextStyle::kGlowRadiusID)->setValue(kCMTimeZero, 5.0, false);
    channel(TXTextStyle::kGlowFolderID, TXTextStyle::kGlowLayerOrderID)->setValue(kCMTimeZero, 1.0, false);
    root.getChildWithID(TXTextStyle::kDropShadowFolderID)->enable(true, false);
    channel(TXTextStyle::kDropShadowFolderID, TXTextStyle::kDropShadowDistanceID)->setValue(kCMTimeZero, 7.0, false);
    TXTextObject& glyph = *layer->getTextObjects().front();

    QVRenderParams params;
    params.setTime(kCMTimeZero);
    params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
    TXExtrude3DGlyph record;
    // No extrusion is needed for this: the effects come from the parameters and the text object
    // alone.
    record.setUpEffects(params, &glyph);
    EXPECT_TRUE(record.effect.glow.visible);
    EXPECT_DOUBLE_EQ(record.effect.glow.scale, 1.5);
    EXPECT_TRUE(record.effect.glow.layerFlag);
    EXPECT_TRUE(record.effect.dropShadow.visible);
    EXPECT_DOUBLE_EQ(record.effect.dropShadow.distance, 7.0);
    // Compared with the glyph's own answer instead of a number, so the test does not depend on the
    // style's default angle.
    EXPECT_DOUBLE_EQ(record.effect.dropShadow.angle, glyph.getDropShadowAngle(kCMTimeZero, true));
    EXPECT_EQ(record.effect.dropShadow.scale, 1.0);

    // Switched off, nothing of them is kept.
    root.getChildWithID(TXTextStyle::kGlowFolderID)->enable(false, false);
    root.getChildWithID(TXTextStyle::kDropShadowFolderID)->enable(false, false);
    // The same record is used again, so setUpEffects has to reset what it set before: the scale
    // returns from 1.5 to 1 and the distance from 7 to 0.
    record.setUpEffects(params, &glyph);
    EXPECT_FALSE(record.effect.anyVisible());
    EXPECT_EQ(record.effect.glow.scale, 1.0);
    EXPECT_EQ(record.effect.dropShadow.distance, 0.0);
}

TEST_F(TXExtrusionInfoTest, TheSolidsGlowIsScaledByTheStylesRadiusAlone)
{
    // A sequence behaviour adds 3 to the glow radius of the glyph: the glyph
    // glows with radius 8, but the solids' glow filter is scaled by the
    // style's 5 alone, with or without the sequence's part.
    std::unique_ptr<TXTextLayout> layer = extruded(u"G", "DejaVuSans");
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelFolder& root = *style.getRootChannel();
    root.getChildWithID(TXTextStyle::kGlowFolderID)->enable(true, false);
    dynamic_cast<QVChannel*>(
        dynamic_cast<QVChannelFolder*>(root.getChildWithID(TXTextStyle::kGlowFolderID))
            ->getChildWithID(TXTextStyle::kGlowRadiusID))
        ->setValue(kCMTimeZero, 5.0, false);
    QVChannel* sequenced = nullptr;
    // The radius channel may stand at the top level or inside a folder, so both are searched. A
    // null entry falls through to the cast, which gives null and skips it.
    for (QVChannelBase* c : layer->getSequenceChannels().getChannels()) {
        if (c && c->getID() == TXSequenceChannels::kGlowRadiusID)
            sequenced = dynamic_cast<QVChannel*>(c);
        else if (auto* folder = dynamic_cast<QVChannelFolder*>(c); folder && !sequenced)
            sequenced = dynamic_cast<QVChannel*>(folder->getChildWithID(TXSequenceChannels::kGlowRadiusID));
    }
    ASSERT_NE(sequenced, nullptr);
    sequenced->setValue(kCMTimeZero, 3.0, false);
    TXTextObject& glyph = *layer->getTextObjects().front();
    QVRenderParams params;
    params.setTime(kCMTimeZero);
    params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());

    struct Case {
        bool sequenceOn;
        double glyphRadius;
    };
    for (const Case c : {Case{false, 5.0}, Case{true, 8.0}}) {
        SCOPED_TRACE(c.sequenceOn ? "sequence on" : "sequence off");
        // Enabling and disabling leaves the value of 3 in place, so the two cases differ only in
        // whether the sequence takes part.
        sequenced->enable(c.sequenceOn, false);
        double radius = 0.0;
        glyph.getGlowRadius(kCMTimeZero, radius);
        // Proves that the sequence does reach the glyph, 5 + 3 = 8. Without this the unchanged
        // scale below would also pass if the channel had no effect.
        ASSERT_DOUBLE_EQ(radius, c.glyphRadius);
        TXExtrude3DGlyph record;
        record.setUpEffects(params, &glyph);
        ASSERT_TRUE(record.effect.glow.visible);
        EXPECT_DOUBLE_EQ(record.effect.glow.scale, 1.5);
    }
}

TEST_F(TXExtrusionInfoTest, AGlyphsGlowAndShadowColoursComeInTheRendersWorkingSpace)
{
    // An orange glow and a blue shadow chosen in sRGB, each at half
    // opacity: the solids' filters take them in the render's working space
    // (sRGB 0.5 is 0.2140 in linear light), their opacity kept.
    std::unique_ptr<TXTextLayout> layer = extruded(u"G", "DejaVuSans");
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelFolder& root = *style.getRootChannel();
    auto channel = [&](std::uint32_t folder, std::uint32_t id) {
        return dynamic_cast<QVChannel*>(dynamic_cast<QVChannelFolder*>(root.getChildWithID(folder))->getChildWithID(id));
    };
    root.getChildWithID(TXTextStyle::kGlowFolderID)->enable(true, false);
    root.getChildWithID(TXTextStyle::kDropShadowFolderID)->enable(true, false);
    // The opacity comes from its own channel: the colours set below have an alpha of 1, yet the
    // filters are expected to carry 0.5.
    channel(TXTextStyle::kGlowFolderID, TXTextStyle::kGlowOpacityID)->setValue(kCMTimeZero, 0.5, false);
    channel(TXTextStyle::kDropShadowFolderID, TXTextStyle::kDropShadowOpacityID)->setValue(kCMTimeZero, 0.5, false);
    ASSERT_NE(style.getColorChannel(2), nullptr);
    ASSERT_NE(style.getColorChannel(3), nullptr);
    // Color channel 2 feeds the glow and 3 the shadow. Their red and blue are 0 or 1, which the
    // transfer curve leaves alone, so green is the component that shows the conversion.
    style.getColorChannel(2)->setColor(kCMTimeZero, KWColor(1.0f, 0.5f, 0.0f, 1.0f, KWColorSpaceCache::sRGB()));
    style.getColorChannel(3)->setColor(kCMTimeZero, KWColor(0.0f, 0.5f, 1.0f, 1.0f, KWColorSpaceCache::sRGB()));
    TXTextObject& glyph = *layer->getTextObjects().front();

    struct Case {
        const char* space;
        KWColorSpaceHandle working;
        float half; // sRGB 0.5 in that space
    };
    // ((0.5 + 0.055) / 1.055) ^ 2.4 is 0.2140. Both spaces have the same primaries, so no
    // component mixes into another and the zeros stay zero.
    const Case cases[] = {{"sRGB", KWColorSpaceCache::sRGB(), 0.5f},
                          {"linear Rec. 709", KWColorSpaceCache::linearRec709(), 0.2140f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        params.setWorkingColorSpace(c.working);
        TXExtrude3DGlyph record;
        record.setUpEffects(params, &glyph);
        ASSERT_TRUE(record.effect.glow.visible);
        ASSERT_TRUE(record.effect.dropShadow.visible);
        const KWWorkingColorVector& glow = record.effect.glow.color;
        const KWWorkingColorVector& shadow = record.effect.dropShadow.color;
        // The colours get a wider tolerance because 0.2140 is rounded; the opacity is not
        // converted and has to match closely.
        EXPECT_NEAR(glow[0], 1.0f, 1e-3);
        EXPECT_NEAR(glow[1], c.half, 1e-3);
        EXPECT_NEAR(glow[2], 0.0f, 1e-3);
        EXPECT_NEAR(glow[3], 0.5f, 1e-6);
        EXPECT_NEAR(shadow[0], 0.0f, 1e-3);
        EXPECT_NEAR(shadow[1], c.half, 1e-3);
        EXPECT_NEAR(shadow[2], 1.0f, 1e-3);
        EXPECT_NEAR(shadow[3], 0.5f, 1e-6);
    }
}

} // namespace txextrusioninfo_test
