// A text layer as an attributed string and back: the alignment tables and
// exchange keys, the character and paragraph attributes, all caps, and a
// layer made from an attributed string (runs, fonts, colours, outline,
// shadow, paragraphs, kerning, document frame).

#include "TextLayerFixture.h"

#include <Letterloom/TXAttributedStringKeys.h>
#include <Letterloom/TXFontCache.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVShowErrorDialog.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <typeset/TSAttributedString.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace txtextlayoutattributedstring_test {

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Reduces a layer's runs and paragraphs to start and length pairs, so that one assertion compares
// the whole division of the text. The colour helpers read and write at time zero, like most of the
// values in these tests.
class TXTextLayoutAttributedStringTest : public txtest::TextLayerFixture {
protected:
    // The text goes through setText, so its rules for returns and control characters apply here
    // too. No layout is asked for: a test that needs glyph objects or line measures calls doLayout
    // itself or starts from laidOutLayer.
    static std::unique_ptr<TXTextInput> makeLayer(const std::u16string& text)
    {
        std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
        layer->setText(kCMTimeZero, KWString(text));
        return layer;
    }
    static Ranges ranges(const TXTextLayout& layer)
    {
        Ranges out;
        for (const auto& run : layer.getStyleRuns())
            out.emplace_back(run->start, run->length);
        return out;
    }
    static Ranges paragraphs(const TXTextLayout& layer)
    {
        Ranges out;
        for (const auto& p : layer.getParagraphStyles())
            out.emplace_back(static_cast<std::uint32_t>(p->getStart()), static_cast<std::uint32_t>(p->getLength()));
        return out;
    }
    // Reads the colour in sRGB, the space setFaceColor writes in, so the numbers compare directly
    // whatever space the channel works in.
    static KWColor faceColor(const TXTextStyle& style)
    {
        return style.getColorChannel(TXTextStyle::kFace)->getColorInColorSpace(kCMTimeZero, KWColorSpaceCache::sRGB());
    }
    // Alpha is fixed at 1 because the face's opacity has a channel of its own, which the tests set
    // separately.
    static void setFaceColor(TXTextStyle& style, float r, float g, float b)
    {
        style.getColorChannel(TXTextStyle::kFace)
            ->setColor(kCMTimeZero, KWColor(r, g, b, 1.0f, KWColorSpaceCache::sRGB()));
    }
    static bool enabled(const TXTextStyle& style, int attribute) { return style.getAttributeFolder(attribute)->isEnabled(); }
    // A run index past the end throws instead of reading stray memory. Fetch the style again after
    // setStringFromAttributedString, which rebuilds the styles and so outdates a reference taken
    // earlier.
    static const TXTextStyle& styleAt(const TXTextLayout& layer, std::size_t run)
    {
        return *layer.getStyleRuns().at(run)->getStyle();
    }
};

TEST(TXAttributedStringKeys, AlignmentAndTabTables)
{
    struct Case {
        unsigned (*function)(unsigned);
        std::vector<std::pair<unsigned, unsigned>> map;
    };
    // Each pair is an input and its expected result. The layer counts centre as 1 and right as 2
    // and the exchange side the other way round, so 1 and 2 swap in all five tables. A decimal tab
    // is 3 on the layer's side but 4 in the input of CTToTXTabAlignment. Values outside a table
    // give 0. The lambda is there because TXToNSTabAlignment takes a 16-bit value, which does not
    // fit the function pointer in Case.
    const Case cases[] = {
        {CTToTXAlignment, {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {99, 0}}},
        {TXToNSAlignment, {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {7, 0}}},
        {NSToTXTabAlignment, {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 0}}},
        {CTToTXTabAlignment, {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {4, 3}, {5, 0}}},
        {[](unsigned t) { return TXToNSTabAlignment(static_cast<std::uint16_t>(t)); },
         {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 0}, {0xFFFF, 0}}},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k)
        for (const auto& [in, out] : cases[k].map)
            EXPECT_EQ(cases[k].function(in), out) << "table " << k << " value " << in;
}

TEST(TXAttributedStringKeys, TheExchangeKeysHaveTheirStrings)
{
    // Hosts find attributes by these texts, so a changed spelling loses the attribute without any
    // error. They cannot be derived from the constants' names: the extrusion setter's text says
    // SetterBlock, and the all-caps text keeps the ending Name that the others drop.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {Plexa3DTextExtrusionChannelAttributeName, "Plexa3DTextExtrusionChannelAttribute"},
        {Plexa3DTextMaterialChannelAttributeName, "Plexa3DTextMaterialChannelAttribute"},
        {Plexa3DTextExtrusionChannelSetterAttributeName, "Plexa3DTextExtrusionSetterBlockAttribute"},
        {Plexa3DTextMaterialChannelSetterAttributeName, "Plexa3DTextMaterialChannelSetterAttribute"},
        {PlexaTextStyleAllCapsAttributeName, "PlexaTextStyleAllCapsAttributeName"},
        {Plexa3DTextMaterialDictionary_MaterialNameKey, "materialName"},
        {Plexa3DTextMaterialDictionary_MaterialFlagsKey, "materialFlags"},
        {Plexa3DTextMaterialDictionary_LayersKey, "layers"},
        {Plexa3DTextMaterialDictionary_MaterialChannelsKey, "materialChannels"},
        {Plexa3DTextMaterialDictionary_MaterialChannelSetterKey, "materialChannelSetter"},
        {Plexa3DTextLayerDictionary_LayerClassKey, "layerClass"},
        {Plexa3DTextLayerDictionary_LayerTypeKey, "layerType"},
        {Plexa3DTextLayerDictionary_LayerFlagsKey, "layerFlags"},
        {Plexa3DTextLayerDictionary_LayerChannelsKey, "layerChannels"},
        {Plexa3DTextLayerDictionary_LayerChannelSetterKey, "layerChannelSetter"},
    };
    for (const auto& [constant, text] : keys)
        EXPECT_EQ(constant, text);
}

TEST_F(TXTextLayoutAttributedStringTest, AllCapsRunsApplyFromTheLastSoAGrowingRunLeavesTheOthersTrue)
{
    // "ßa" twice, each in its own all-caps run, and a plain run after them.
    auto layer = makeLayer(u"\u00DFa\u00DFaxy");
    // Cuts at 2 and at 4, which leaves three runs, each with a style that can be set on its own.
    ASSERT_TRUE(layer->splitStyleRunsInRange({2, 2}));
    ASSERT_EQ(ranges(*layer), (Ranges{{0, 2}, {2, 2}, {4, 2}}));
    for (std::size_t run : {0u, 1u})
        layer->getStyleRuns()[run]->getStyle()->getAllCapsChannel().setValue(kCMTimeZero, 1.0);
    std::u16string text = u"\u00DFa\u00DFaxy";
    // Upper-casing ß gives SS, so each all-caps run grows by one unit. Taking {2, 2} first leaves
    // {0, 2} where it was. Taken from the front, the text would become "SSAßaxy", the range {2, 2}
    // would then cover "Aß", and the second a would stay in lower case.
    layer->applyAllCaps(text);
    EXPECT_EQ(text, u"SSASSAxy");
    // The display string carries it.
    layer->updateDisplayString(kCMTimeZero);
    EXPECT_EQ(layer->getDisplayString().utf16(), u"SSASSAxy");
    // A run that reaches past the end of the text is skipped.
    std::u16string shorter = u"\u00DFa\u00DF";
    // In this text of three units the run {2, 2} would end at 4, so its ß is left as it is, while
    // {0, 2} still fits and becomes SSA.
    layer->applyAllCaps(shorter);
    EXPECT_EQ(shorter, u"SSA\u00DF");
}

// Makes the layer treat its character offset as animated: the answer is yes for that one channel
// ID, whatever the other two arguments are. It sets no values itself, so the offset is what the
// test writes into the channel.
class OffsetBehavior : public QVBehavior {
public:
    OffsetBehavior() : QVBehavior(nullptr, KWString("Sequence"), 0) {}
    bool isTextSequenceChannelEnabled(std::uint32_t id, std::uint32_t, std::uint32_t) override
    {
        return id == TXSequenceChannels::kCharacterOffsetID;
    }
};

TEST_F(TXTextLayoutAttributedStringTest, SequenceOffsetsShiftEachCharacterInItsBlockOrPlainly)
{
    auto layer = laidOutLayer(u"az b", "DejaVuSans", 24.0);
    std::u16string text = u"az b";
    layer->applySequenceCharacterOffsets(text, kCMTimeZero);
    EXPECT_EQ(text, u"az b") << "no behaviour animates the offset";
    layer->addBehavior(new OffsetBehavior, nullptr);
    // The offset and the character set are two channels of the layer's sequence channels. The
    // first says how far to shift, the second whether the shift stays within a character's own
    // block.
    auto* offset = dynamic_cast<QVChannel*>(
        layer->getSequenceChannels().findChannel(TXSequenceChannels::kCharacterOffsetID, 0, 0));
    auto* set = dynamic_cast<QVChannel*>(layer->getSequenceChannels().findChannel(TXSequenceChannels::kCharacterSetID, 0, 0));
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(set, nullptr);
    offset->setValue(kCMTimeZero, 1.0);
    // The offsets are applied to the string in place, so each call needs the source text again;
    // otherwise the shifts would add up.
    text = u"az b";
    layer->applySequenceCharacterOffsets(text, kCMTimeZero);
    EXPECT_EQ(text.substr(0, 2), u"ba") << "shifted within the lower-case letters";
    EXPECT_EQ(text[3], u'c');
    // At 0 the shift wraps inside the block, so z comes round to a. At 1 it moves by plain code
    // points, so z (U+007A) gives { (U+007B).
    set->setValue(kCMTimeZero, 1.0);
    text = u"az b";
    layer->applySequenceCharacterOffsets(text, kCMTimeZero);
    EXPECT_EQ(text.substr(0, 2), u"b{") << "the next code point";
    // A sequence of two scalars (e and a combining accent) stays and counts.
    text = u"e\u0301a";
    // The e and its accent take two units of the string but are one character to the offset. The
    // walk has to step over both to reach the a, which becomes b.
    layer->applySequenceCharacterOffsets(text, kCMTimeZero);
    EXPECT_EQ(text, u"e\u0301b");
}

TEST_F(TXTextLayoutAttributedStringTest, AnAnimatedSequenceOffsetChangesTheRenderedCharactersEveryFrame)
{
    auto layer = laidOutLayer(u"az b", "DejaVuSans", 24.0);
    layer->addBehavior(new OffsetBehavior, nullptr);
    auto* offset = dynamic_cast<QVChannel*>(
        layer->getSequenceChannels().findChannel(TXSequenceChannels::kCharacterOffsetID, 0, 0));
    ASSERT_NE(offset, nullptr);
    offset->addKeypointAt(kCMTimeZero);
    offset->addKeypointAt(CMTimeMake(30, 30));
    offset->setValue(kCMTimeZero, 0.0);
    offset->setValue(CMTimeMake(30, 30), 2.0);
    struct Row {
        CMTime time;
        const char16_t* shown;
    };
    // The offset runs from 0 at frame 0 to 2 at frame 30, so frame 15 gives 1 and "az b" shows as
    // "ba c". The last row returns to frame 0: the display string has to be made from the layer's
    // own text each time, since shifting the previous frame's result could not bring back the
    // first one.
    const Row rows[] = {
        {CMTimeMake(0, 30), u"az b"},
        {CMTimeMake(15, 30), u"ba c"},
        {CMTimeMake(30, 30), u"cb d"},
        {CMTimeMake(0, 30), u"az b"},
    };
    for (const Row& row : rows) {
        // Preparing the frame is the one call made here, so it must rebuild the display string by
        // itself when the offset is animated.
        layer->prepareForRender(QVRenderParams{QVRenderState(row.time)});
        EXPECT_EQ(layer->getDisplayString().utf16(), std::u16string(row.shown)) << CMTimeGetSeconds(row.time);
    }
}

TEST_F(TXTextLayoutAttributedStringTest, CharacterAttributesFollowTheRunsRelativeToTheRangeStart)
{
    auto layer = makeLayer(u"abcdef");
    // The layer divides into {0, 3} and {3, 3}, each with its own style, so font, colour, stroke
    // and shadow can differ between them.
    ASSERT_TRUE(layer->splitStyleRunsInRange({3, 3}));
    TXTextStyle& first = *layer->getStyleRuns()[0]->getStyle();
    TXTextStyle& second = *layer->getStyleRuns()[1]->getStyle();
    first.setFont(KWString("Helvetica"));
    second.setFont(KWString("Helvetica-Bold"));
    setFaceColor(first, 1.0f, 1.0f, 1.0f);
    setFaceColor(second, 1.0f, 1.0f, 0.99f);
    // Outline with the face: negative stroke width; outline alone: positive.
    first.getAttributeFolder(TXTextStyle::kOutline)->enable(true, false);
    first.getOutlineWidthChannel().setValue(kCMTimeZero, 2.0);
    second.getAttributeFolder(TXTextStyle::kOutline)->enable(true, false);
    second.getOutlineWidthChannel().setValue(kCMTimeZero, 3.0);
    second.getAttributeFolder(TXTextStyle::kFace)->enable(false, false);
    // A shadow of distance 10 at a quarter turn.
    second.getAttributeFolder(TXTextStyle::kDropShadow)->enable(true, false);
    second.getDropShadowDistanceChannel().setValue(kCMTimeZero, 10.0);
    second.getDropShadowAngleChannel().setValue(kCMTimeZero, std::numbers::pi / 2.0);

    TSAttributedString text(u"bcdef");
    // The string stands for the layer's characters 1 to 5, so every run is moved back by 1 and
    // clipped to the range: {0, 3} arrives as {0, 2} and {3, 3} as {2, 3}. The final true asks for
    // white to be inverted.
    layer->applyTextStylesToAttributedString(text, kCMTimeZero, 1, 5, true);
    TSRange range;
    const TSAttributeValue* font = text.attributeAt(kTSFontAttribute, 0, &range);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::get<TSFontName>(*font).name, u"Helvetica");
    EXPECT_EQ(range, (TSRange{0, 2}));
    font = text.attributeAt(kTSFontAttribute, 2, &range);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::get<TSFontName>(*font).name, u"Helvetica-Bold");
    EXPECT_EQ(range, (TSRange{2, 3}));
    // Inverting white: exactly white becomes black, (1, 1, 0.99) stays.
    const TSColor white = std::get<TSColor>(*text.attributeAt(kTSForegroundColorAttribute, 0));
    EXPECT_EQ(std::tie(white.red, white.green, white.blue), std::make_tuple(0.0, 0.0, 0.0));
    const TSColor yellowish = std::get<TSColor>(*text.attributeAt(kTSForegroundColorAttribute, 3));
    EXPECT_NEAR(yellowish.blue, 0.99, 1e-6);
    // The sign carries the state of the face: the first run has face and outline and gives -2, the
    // second has its face switched off and gives +3.
    EXPECT_EQ(std::get<double>(*text.attributeAt(kTSStrokeWidthAttribute, 0)), -2.0);
    EXPECT_EQ(std::get<double>(*text.attributeAt(kTSStrokeWidthAttribute, 3)), 3.0);
    EXPECT_EQ(text.attributeAt(kTSShadowAttribute, 0), nullptr);
    const TSShadow shadow = std::get<TSShadow>(*text.attributeAt(kTSShadowAttribute, 3));
    // The offset is the distance turned by the angle: 10 times the cosine of a quarter turn is 0
    // and 10 times its sine is 10. The cosine is not exactly 0 in floating point, hence the
    // tolerance.
    EXPECT_NEAR(shadow.offsetX, 0.0, 1e-9);
    EXPECT_NEAR(shadow.offsetY, 10.0, 1e-9);
    // The ligature attribute is written, as 0, though nothing here touches it. The all-caps mark
    // works the other way: with the switch off it is absent, not 0.
    EXPECT_EQ(std::get<double>(*text.attributeAt(kTSLigatureAttribute, 4)), 0.0);
    EXPECT_EQ(text.attributeAt(PlexaTextStyleAllCapsAttributeName, 0), nullptr);
}

// The baseline always; the all-caps mark when the switch is on; a shadow
// at angle 0 with twice its horizontal blur and its colour at its opacity;
// the outline's colour at its opacity.
TEST_F(TXTextLayoutAttributedStringTest, BaselineAllCapsShadowAndOutlineCarryTheirValues)
{
    auto layer = makeLayer(u"abc");
    TXTextStyle& style = *layer->getStyleRuns()[0]->getStyle();
    style.getBaselineChannel().setValue(kCMTimeZero, 4.25);
    style.getAllCapsChannel().setValue(kCMTimeZero, 1.0);
    style.getAttributeFolder(TXTextStyle::kDropShadow)->enable(true, false);
    style.getDropShadowDistanceChannel().setValue(kCMTimeZero, 10.0);
    style.getDropShadowAngleChannel().setValue(kCMTimeZero, 0.0);
    // The two blurs differ so that the wrong axis would show: twice the horizontal 3 is 6, twice
    // the vertical 7 would be 14.
    style.getBlurChannel(TXTextStyle::kDropShadow).getX().setValue(kCMTimeZero, 3.0);
    style.getBlurChannel(TXTextStyle::kDropShadow).getY().setValue(kCMTimeZero, 7.0);
    style.getOpacityChannel(TXTextStyle::kDropShadow).setValue(kCMTimeZero, 0.5);
    style.getColorChannel(TXTextStyle::kDropShadow)
        ->setColor(kCMTimeZero, KWColor(0.25f, 0.5f, 0.75f, 1.0f, KWColorSpaceCache::sRGB()));
    style.getAttributeFolder(TXTextStyle::kOutline)->enable(true, false);
    style.getOpacityChannel(TXTextStyle::kOutline).setValue(kCMTimeZero, 0.25);
    style.getColorChannel(TXTextStyle::kOutline)
        ->setColor(kCMTimeZero, KWColor(1.0f, 0.0f, 0.5f, 1.0f, KWColorSpaceCache::sRGB()));

    TSAttributedString text(u"abc");
    // With the final argument false, white is not inverted. The one run covers the whole string,
    // which is why the baseline asked for at index 1 reports the range {0, 3}.
    layer->applyTextStylesToAttributedString(text, kCMTimeZero, 0, 3, false);
    TSRange range;
    const TSAttributeValue* baseline = text.attributeAt(kTSBaselineOffsetAttribute, 1, &range);
    ASSERT_NE(baseline, nullptr);
    EXPECT_EQ(std::get<double>(*baseline), 4.25);
    EXPECT_EQ(range, (TSRange{0, 3}));
    const TSAttributeValue* caps = text.attributeAt(PlexaTextStyleAllCapsAttributeName, 2);
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(std::get<double>(*caps), 1.0);
    const TSShadow shadow = std::get<TSShadow>(*text.attributeAt(kTSShadowAttribute, 0));
    EXPECT_NEAR(shadow.offsetX, 10.0, 1e-9);
    EXPECT_NEAR(shadow.offsetY, 0.0, 1e-9);
    EXPECT_EQ(shadow.blurRadius, 6.0) << "twice the horizontal blur";
    EXPECT_NEAR(shadow.color.red, 0.25, 1e-6);
    EXPECT_NEAR(shadow.color.green, 0.5, 1e-6);
    EXPECT_NEAR(shadow.color.blue, 0.75, 1e-6);
    // The colour was set with alpha 1, so this 0.5 can come only from the shadow's opacity
    // channel. The outline's 0.25 below arrives in the same way.
    EXPECT_EQ(shadow.color.alpha, 0.5);
    const TSColor stroke = std::get<TSColor>(*text.attributeAt(kTSStrokeColorAttribute, 0));
    EXPECT_NEAR(stroke.red, 1.0, 1e-6);
    EXPECT_NEAR(stroke.green, 0.0, 1e-6);
    EXPECT_NEAR(stroke.blue, 0.5, 1e-6);
    EXPECT_EQ(stroke.alpha, 0.25);
}

TEST_F(TXTextLayoutAttributedStringTest, ParagraphAttributesCarryAlignmentTabsAndLineSpacing)
{
    auto layer = makeLayer(u"ab\ncd");
    // A line break belongs to the paragraph it ends, so "ab" with its break is {0, 3} and "cd" is
    // {3, 2}.
    ASSERT_EQ(paragraphs(*layer), (Ranges{{0, 3}, {3, 2}}));
    TXParagraphStyle& first = *layer->getParagraphStyles()[0];
    TXParagraphStyle& second = *layer->getParagraphStyles()[1];
    first.setAlignment(4); // a justified kind
    first.insertTab(100.0, kTXTabRight);
    first.insertTab(150.0, kTXTabDecimal);
    second.setAlignment(1);
    second.getLineSpacingChannel().setValue(kCMTimeZero, 6.0);
    TSAttributedString text(layer->getString().utf16());
    layer->applyParagraphStylesToAttributedString(text, kCMTimeZero, 0, 5);
    TSRange range;
    const TSParagraphStyle a = std::get<TSParagraphStyle>(*text.attributeAt(kTSParagraphStyleAttribute, 0, &range));
    EXPECT_EQ(range, (TSRange{0, 3}));
    // The layer's justified kind 4 goes out as 3. The second paragraph's centre, 1 in the layer,
    // goes out as 2 further down.
    EXPECT_EQ(a.alignment, 3u);
    // A tab stop is its kind, then its position. The right tab becomes 1 on the exchange side, and
    // the decimal one is 3.
    EXPECT_EQ(a.tabs, (std::vector<TSTabStop>{{1, 100.0}, {3, 150.0}}));
    const TSParagraphStyle b = std::get<TSParagraphStyle>(*text.attributeAt(kTSParagraphStyleAttribute, 4, &range));
    EXPECT_EQ(range, (TSRange{3, 2}));
    EXPECT_EQ(b.alignment, 2u);
    EXPECT_EQ(b.lineSpacing, 6.0);
}

TEST_F(TXTextLayoutAttributedStringTest, ALayerRoundTripsThroughAnAttributedString)
{
    auto layer = makeLayer(u"Hello big\nworld");
    ASSERT_TRUE(layer->splitStyleRunsInRange({6, 3}));
    // The third run starts at the break, character 9, while the second paragraph starts at 10. As
    // the two divisions do not line up, an exchange that mixed them up could not pass.
    ASSERT_EQ(ranges(*layer), (Ranges{{0, 6}, {6, 3}, {9, 6}}));
    TXTextStyle& big = *layer->getStyleRuns()[1]->getStyle();
    big.setFont(KWString("Times-Bold"));
    big.setSize(36.0);
    setFaceColor(big, 0.25f, 0.5f, 0.75f);
    big.getOpacityChannel(TXTextStyle::kFace).setValue(kCMTimeZero, 0.5);
    big.getBaselineChannel().setValue(kCMTimeZero, 4.0);
    setFaceColor(*layer->getStyleRuns()[2]->getStyle(), 1.0f, 0.0f, 0.0f);
    layer->getParagraphStyles()[0]->setAlignment(1);
    layer->getParagraphStyles()[1]->setAlignment(2);
    layer->getParagraphStyles()[1]->insertTab(72.0, kTXTabCenter);
    layer->setKerning(2, 3.5);

    const TSAttributedString text = layer->createAttributedString(kCMTimeZero, false);
    auto copy = makeLayer(u"");
    // No document attributes are handed over, so this trip covers the text, styles, paragraphs and
    // kerning but no frame.
    copy->setStringFromAttributedString(text, nullptr);

    EXPECT_EQ(copy->getString().utf16(), u"Hello big\nworld");
    EXPECT_EQ(ranges(*copy), ranges(*layer));
    ASSERT_EQ(copy->getStyleList().size(), 3u);
    // Styles are reached through their runs, not by place in the style list, so the comparison
    // does not depend on the order in which the copy created them.
    for (std::size_t run = 0; run < 3; ++run) {
        const TXTextStyle& a = styleAt(*layer, run);
        const TXTextStyle& b = styleAt(*copy, run);
        EXPECT_EQ(a.getFontName(), b.getFontName()) << run;
        EXPECT_EQ(a.getSize(), b.getSize()) << run;
        const KWColor ca = faceColor(a);
        const KWColor cb = faceColor(b);
        EXPECT_NEAR(ca.getRed(), cb.getRed(), 1e-6) << run;
        EXPECT_NEAR(ca.getGreen(), cb.getGreen(), 1e-6) << run;
        EXPECT_NEAR(ca.getBlue(), cb.getBlue(), 1e-6) << run;
        EXPECT_NEAR(a.getOpacityChannel(TXTextStyle::kFace).getValueAsDouble(kCMTimeZero),
                    b.getOpacityChannel(TXTextStyle::kFace).getValueAsDouble(kCMTimeZero), 1e-6)
            << run;
        EXPECT_EQ(a.getBaselineChannel().getValueAsDouble(kCMTimeZero),
                  b.getBaselineChannel().getValueAsDouble(kCMTimeZero))
            << run;
    }
    // Kerning is keyed by character index, so the value set on character 2 must come back under 2
    // and nowhere else.
    EXPECT_EQ(copy->getKernings(), (std::map<std::int64_t, double>{{2, 3.5}}));
    ASSERT_EQ(paragraphs(*copy), paragraphs(*layer));
    EXPECT_EQ(copy->getParagraphStyles()[0]->getAlignment(), 1);
    EXPECT_EQ(copy->getParagraphStyles()[1]->getAlignment(), 2);
    ASSERT_EQ(copy->getParagraphStyles()[1]->getNumberOfTabs(), 1u);
    EXPECT_EQ(copy->getParagraphStyles()[1]->getTabAtIndex(0)->getPosition(), 72.0);
    EXPECT_EQ(copy->getParagraphStyles()[1]->getTabAtIndex(0)->getTypeAsIndex(), kTXTabCenter);
}

TEST_F(TXTextLayoutAttributedStringTest, ParagraphsEndAtEachBreakAndAnEmptyLastOneTakesThePreviousSettings)
{
    struct Case {
        std::u16string text;
        Ranges paragraphs;
    };
    // Return and line feed end a paragraph each: "a\r\nb" gives the a with its break {0, 2}, an
    // empty line {2, 1} and the b {3, 1}. After "ab\n" comes a paragraph {3, 0}, with no character
    // that could carry attributes.
    const Case cases[] = {
        {u"", {{0, 0}}},
        {u"a\r\nb", {{0, 2}, {2, 1}, {3, 1}}},
        {u"ab\n", {{0, 3}, {3, 0}}},
    };
    for (const Case& c : cases) {
        TSAttributedString text(c.text);
        // An empty text has no character to put a paragraph style on, so that case goes without
        // one and expects the alignment 0.
        if (!c.text.empty()) {
            TSParagraphStyle style;
            style.alignment = 2; // centre
            style.tabs = {{1, 40.0}};
            text.setAttribute(kTSParagraphStyleAttribute, {0, text.length()}, style);
        }
        // Starting from another text shows that nothing of it is left: its runs and paragraphs
        // must be gone after the call.
        auto layer = makeLayer(u"old text");
        layer->setStringFromAttributedString(text, nullptr);
        EXPECT_EQ(paragraphs(*layer), c.paragraphs);
        EXPECT_EQ(layer->getStyleList().size(), 1u);
        if (c.text.empty()) {
            EXPECT_EQ(ranges(*layer), (Ranges{{0, 0}}));
            EXPECT_EQ(layer->getParagraphStyles()[0]->getAlignment(), 0);
        } else {
            // For "ab\n" this is the empty paragraph at 3. It takes the centring and the tab from
            // the paragraph before it, so text typed there would go on in the same setting.
            const TXParagraphStyle& last = *layer->getParagraphStyles().back();
            EXPECT_EQ(last.getAlignment(), 1);
            ASSERT_EQ(last.getNumberOfTabs(), 1u);
            EXPECT_EQ(last.getTabAtIndex(0)->getTypeAsIndex(), kTXTabRight);
        }
    }
}

TEST_F(TXTextLayoutAttributedStringTest, StylesFromAttributesOutlineShadowColourAndFont)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, TSAttributeValue>> attributes;
        bool face;
        bool outline;
        double width;
    };
    const TSColor red{1.0, 0.0, 0.0, 1.0};
    // The sign of the stroke width decides on the face: +3 gives an outline alone, -2.5 an outline
    // and a face. The outline's width is the size as a whole number, so 2.5 gives 3 and 0.2 gives
    // 1. A width without a colour makes no outline and keeps the face. In the last row the
    // layout's -0.2 beats the plain 3, which shows in both the face and the width.
    const Case cases[] = {
        {"stroke 3 with a colour", {{kTSStrokeWidthAttribute, 3.0}, {kTSStrokeColorAttribute, red}}, false, true, 3.0},
        {"stroke -2.5 with a colour", {{kTSStrokeWidthAttribute, -2.5}, {kTSStrokeColorAttribute, red}}, true, true, 3.0},
        {"stroke without a colour", {{kTSStrokeWidthAttribute, -2.0}}, true, false, 0.0},
        {"the layout's pair wins",
         {{kTSStrokeWidthAttribute, 3.0},
          {kTSStrokeColorAttribute, red},
          {kTSLayoutStrokeWidthAttribute, -0.2},
          {kTSLayoutStrokeColorAttribute, red}},
         true, true, 1.0},
    };
    for (const Case& c : cases) {
        TSAttributedString text(u"ab");
        for (const auto& [name, value] : c.attributes)
            text.setAttribute(name, {0, 2}, value);
        auto layer = makeLayer(u"");
        layer->setStringFromAttributedString(text, nullptr);
        const TXTextStyle& style = styleAt(*layer, 0);
        EXPECT_EQ(enabled(style, TXTextStyle::kFace), c.face) << c.what;
        EXPECT_EQ(enabled(style, TXTextStyle::kOutline), c.outline) << c.what;
        // A row without an outline holds a placeholder width of 0, which is not compared.
        if (c.outline) {
            EXPECT_EQ(style.getOutlineWidthChannel().getValueAsDouble(kCMTimeZero), c.width) << c.what;
        }
    }

    struct Shadow {
        double x, y, angle, distance;
    };
    // Angles come back between 0 and a full turn, never negative: the offset (3, -4) lies in the
    // last quarter and gives 2π - atan(4/3), about 5.36, with the distance √(9 + 16) = 5. One
    // offset per direction catches a lost sign or swapped axes.
    for (const Shadow& s : {Shadow{-4, 0, std::numbers::pi, 4}, Shadow{0, -2, 3 * std::numbers::pi / 2, 2},
                            Shadow{3, 4, std::atan(4.0 / 3.0), 5}, Shadow{3, -4, 2 * std::numbers::pi - std::atan(4.0 / 3.0), 5}}) {
        TSAttributedString text(u"a");
        TSShadow shadow;
        shadow.offsetX = s.x;
        shadow.offsetY = s.y;
        shadow.blurRadius = 6.0;
        shadow.color = {0.0, 0.0, 0.0, 0.4};
        text.setAttribute(kTSShadowAttribute, {0, 1}, shadow);
        auto layer = makeLayer(u"");
        layer->setStringFromAttributedString(text, nullptr);
        const TXTextStyle& style = styleAt(*layer, 0);
        EXPECT_TRUE(enabled(style, TXTextStyle::kDropShadow));
        EXPECT_NEAR(style.getDropShadowAngleChannel().getValueAsDouble(kCMTimeZero), s.angle, 1e-6) << s.x << "," << s.y;
        EXPECT_NEAR(style.getDropShadowDistanceChannel().getValueAsDouble(kCMTimeZero), s.distance, 1e-6);
        // The reverse of the export, which doubles the horizontal blur: a radius of 6 is read as
        // 3.
        EXPECT_EQ(style.getBlurChannel(TXTextStyle::kDropShadow).getX().getValueAsDouble(kCMTimeZero), 3.0);
        EXPECT_NEAR(style.getOpacityChannel(TXTextStyle::kDropShadow).getValueAsDouble(kCMTimeZero), 0.4, 1e-6);
        // The shadow's black became white: no invert-black attribute.
        EXPECT_EQ(style.getColorChannel(TXTextStyle::kDropShadow)->getRed().getValueAsDouble(kCMTimeZero), 1.0);
    }

    // Black text turns white unless the text says not to invert black.
    for (const bool invert : {true, false}) {
        TSAttributedString text(u"a");
        text.setAttribute(kTSForegroundColorAttribute, {0, 1}, TSColor{0.0, 0.0, 0.0, 1.0});
        // Inverting is what happens when the attribute is absent, so the pass that inverts sets
        // nothing, and the other has to say false.
        if (!invert)
            text.setAttribute(kTSInvertBlackAttribute, {0, 1}, false);
        text.setFont({0, 1}, TSFontAttribute{KWString("Helvetica-Bold"), 24.0});
        auto layer = makeLayer(u"");
        layer->setStringFromAttributedString(text, nullptr);
        const TXTextStyle& style = styleAt(*layer, 0);
        EXPECT_EQ(faceColor(style).getRed(), invert ? 1.0f : 0.0f);
        EXPECT_EQ(style.getFontName(), KWString("Helvetica-Bold"));
        EXPECT_EQ(style.getSize(), 24.0f);
        // A string without shadow and stroke attributes must leave both folders off, though the
        // text has a colour and a font.
        EXPECT_FALSE(enabled(style, TXTextStyle::kDropShadow));
        EXPECT_FALSE(enabled(style, TXTextStyle::kOutline));
    }
}

// The literal is written in two pieces because c and d are hex digits: in one piece they would be
// read as part of the \x01 escape.
TEST_F(TXTextLayoutAttributedStringTest, RemovedCharactersTakeTheirAttributesAlong)
{
    // A control character before the second run: the runs keep their styles.
    TSAttributedString text(u"ab\x01" u"cd");
    text.setAttribute(kTSBaselineOffsetAttribute, {0, 2}, 1.0);
    // The second run begins on the control character itself. When that is dropped, the run must
    // still start at 2, shrink from three units to two and keep its baseline of 7.
    text.setAttribute(kTSBaselineOffsetAttribute, {2, 3}, 7.0);
    auto layer = makeLayer(u"");
    layer->setStringFromAttributedString(text, nullptr);
    EXPECT_EQ(layer->getString().utf16(), u"abcd");
    ASSERT_EQ(ranges(*layer), (Ranges{{0, 2}, {2, 2}}));
    EXPECT_EQ(styleAt(*layer, 0).getBaselineChannel().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_EQ(styleAt(*layer, 1).getBaselineChannel().getValueAsDouble(kCMTimeZero), 7.0);
}

// The frame is the view size widened by the tail indent at the start of the
// text, which stands for every paragraph: a later paragraph's own tail
// indent, wider or not, leaves it alone.
TEST_F(TXTextLayoutAttributedStringTest, DocumentAttributesFrameTheTextWithTheTailIndentAtItsStart)
{
    struct Case {
        TXDocumentAttributes document;
        double tailIndent;
        double right;
        double bottom;
        // At 0 the second paragraph gets no style at all, so these rows test the first paragraph's
        // indent alone.
        double secondTailIndent = 0.0; // of "two"
    };
    // Without a view size the frame is 300 by 300. With one, the right margin is the larger of its
    // width and the first tail indent: 500 against 0 gives 500, 500 against 640 gives 640. The
    // bottom is negative because the text runs downwards from 0. An indent of 800 on the second
    // paragraph changes none of these.
    const Case cases[] = {
        {{}, 0.0, 300.0, -300.0},
        {{true, 500.0, 200.0}, 0.0, 500.0, -200.0},
        {{true, 500.0, 200.0}, 640.0, 640.0, -200.0},
        {{true, 500.0, 200.0}, 0.0, 500.0, -200.0, 800.0},
        {{true, 500.0, 200.0}, 640.0, 640.0, -200.0, 800.0},
        {{}, 0.0, 300.0, -300.0, 800.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tailIndent) + " then " + std::to_string(c.secondTailIndent));
        TSAttributedString text(u"one\ntwo");
        TSParagraphStyle style;
        style.tailIndent = c.tailIndent;
        text.setAttribute(kTSParagraphStyleAttribute, {0, 4}, style);
        if (c.secondTailIndent != 0.0) {
            TSParagraphStyle second;
            second.tailIndent = c.secondTailIndent;
            text.setAttribute(kTSParagraphStyleAttribute, {4, 3}, second);
        }
        auto layer = makeLayer(u"");
        layer->setStringFromAttributedString(text, &c.document);
        // Handing over document attributes makes this a paragraph layer, even when they carry no
        // view size, as in the first and last rows.
        EXPECT_EQ(layer->getLayoutMethod(), TXTextLayout::kLayoutParagraph);
        EXPECT_EQ(layer->getRightMarginChannel().getValueAsDouble(kCMTimeZero), c.right);
        EXPECT_EQ(layer->getBottomMarginChannel().getValueAsDouble(kCMTimeZero), c.bottom);
        EXPECT_EQ(layer->getLeftMarginChannel().getValueAsDouble(kCMTimeZero), 0.0);
    }
}

TEST_F(TXTextLayoutAttributedStringTest, FitTestsWhiteSpaceAndGlyphReports)
{
    auto layer = laidOutLayer(u"aa wwwwwwww\nbb", "Helvetica", 20.0);
    double widest = 0.0;
    for (const auto& p : layer->getParagraphStyles())
        for (double w : p->getLineWidths())
            widest = std::max(widest, w);
    // A layer that was never laid out would have no widths, and the fit tests below would then
    // mean nothing.
    ASSERT_GT(widest, 0.0);
    EXPECT_TRUE(layer->linesFitInParagraphWidth(widest));
    // The widest of all lines decides, so half a unit less than that is already too narrow.
    EXPECT_FALSE(layer->linesFitInParagraphWidth(widest - 0.5));
    EXPECT_TRUE(layer->wordsFitInParagraphWidth(widest + 1.0));
    EXPECT_FALSE(layer->wordsFitInParagraphWidth(40.0)) << "the long word is wider than 40";
    EXPECT_FALSE(layer->isPunctuationSeparatedByLineBreaks());
    EXPECT_FALSE(layer->isAllWhitespace());
    EXPECT_FALSE(layer->isEmoji(0));
    // Index 999 lies far past the text, and the answer is a plain no.
    EXPECT_FALSE(layer->isEmoji(999));
    EXPECT_TRUE(laidOutLayer(u" \t ", "Helvetica", 20.0)->isAllWhitespace());

    testing::internal::CaptureStderr();
    // Each pair of font and character is reported once. The second call prints nothing, and the
    // third, which names x again beside y, adds only U+0079.
    layer->reportErrorWithGlyphs({{KWString("ReportFont"), u'x'}});
    layer->reportErrorWithGlyphs({{KWString("ReportFont"), u'x'}});
    layer->reportErrorWithGlyphs({{KWString("ReportFont"), u'x'}, {KWString("ReportFont"), u'y'}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "plexa: the 3D text of ReportFont cannot build the character U+0078\n"
              "plexa: the 3D text of ReportFont cannot build the character U+0079\n");
}

namespace {

struct ShownAlert {
    std::string title, message, button;
};
// Has to be a global because the presenter is a plain function pointer, which cannot carry a
// reference to a test's own list. A test that uses it clears it first.
std::vector<ShownAlert> gShownAlerts;

// The button text may be null; it is then recorded as an empty string, so comparing it stays
// simple.
void recordAlert(const KWString& title, const KWString& message, const KWString* button)
{
    gShownAlerts.push_back({title.toUTF8(), message.toUTF8(), button ? button->toUTF8() : std::string()});
}

// Builds the text an alert should show from the same localized string the layer uses, so the test
// holds in any language. The first %@ is replaced, and a text without one is returned unchanged.
std::string filled(const char* key, const std::string& argument)
{
    std::string text = QVLocalizedString(key).toUTF8();
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

} // namespace

// A glyph that cannot be built is alerted once per font and character: the
// same pair again shows nothing, a new character beside it a second alert
// that lists both, titled with the first pair's font.
TEST_F(TXTextLayoutAttributedStringTest, AGlyphThatCannotBeBuiltIsAlertedOncePerFontAndCharacter)
{
    auto layer = makeLayer(u"a");
    const bool noUI = theApp->noUI;
    // Alerts are wanted here, so the switch that suppresses them is turned off for a moment, while
    // recordAlert stands in for the dialog so that nothing waits for a click.
    theApp->noUI = false;
    gShownAlerts.clear();
    const QVErrorDialogPresenter saved = QVSetErrorDialogPresenter(&recordAlert);
    // Captured and thrown away, to keep the report lines out of the test log; their wording is
    // checked in the test before this one.
    testing::internal::CaptureStderr();
    layer->reportErrorWithGlyphs({{KWString("AlertProbeFont"), u'p'}});
    layer->reportErrorWithGlyphs({{KWString("AlertProbeFont"), u'p'}});
    layer->reportErrorWithGlyphs({{KWString("AlertProbeFont"), u'p'}, {KWString("AlertProbeFont"), u'q'}});
    testing::internal::GetCapturedStderr();
    // The presenter and the switch are global and go back before the first ASSERT, which would
    // leave the function on failure and pass the changed state on to later tests.
    QVSetErrorDialogPresenter(saved);
    theApp->noUI = noUI;

    ASSERT_EQ(gShownAlerts.size(), 2u);
    const std::string title = filled("ErrorWith3DGlyphAlertTitle", "AlertProbeFont");
    const std::string button = QVLocalizedString("ErrorWith3DGlyphAlertContinue").toUTF8();
    EXPECT_EQ(gShownAlerts[0].title, title);
    EXPECT_EQ(gShownAlerts[0].message, filled("ErrorWith3DGlyphAlertMessage", "p"));
    EXPECT_EQ(gShownAlerts[0].button, button);
    EXPECT_EQ(gShownAlerts[1].title, title);
    // Unlike the lines on stderr, which name only the new character, the second alert lists p
    // again beside q.
    EXPECT_EQ(gShownAlerts[1].message, filled("ErrorWith3DGlyphAlertMessage", "p, q"));
    EXPECT_EQ(gShownAlerts[1].button, button);
}

TEST_F(TXTextLayoutAttributedStringTest, TheDebugDumpsListTheGlyphObjectsAndTheStyles)
{
    auto layer = laidOutLayer(u"a\tb\nc", "Helvetica", 20.0);
    testing::internal::CaptureStdout();
    layer->printTextObjects();
    const std::string objects = testing::internal::GetCapturedStdout();
    const std::size_t count = layer->getTextObjects().size();
    ASSERT_GE(count, 5u);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the dump begins with its heading and the right count.
    EXPECT_EQ(objects.rfind("textObjects (" + std::to_string(count) + "):\n", 0), 0u) << objects;
    // The leading break ties each match to the start of a line, and the heading supplies it for
    // the first object. Tab and return would be invisible in the dump and so appear as TAB and
    // RET.
    for (const char* line : {"\na (i:0 o:0 id:", "\nTAB (i:1 o:1 id:", "\nb (i:2 o:2 id:", "\nRET (i:3 o:3 id:",
                             "\nc (i:4 o:4 id:"})
        EXPECT_NE(objects.find(line), std::string::npos) << line << " in\n" << objects;
    EXPECT_NE(objects.find(") : layout "), std::string::npos) << objects;
    EXPECT_NE(objects.find("; position "), std::string::npos) << objects;

    // This dump goes to stderr, while the glyph objects and the paragraphs are printed on stdout,
    // so the matching stream has to be captured.
    testing::internal::CaptureStderr();
    layer->printStyleInfo();
    const std::string styles = testing::internal::GetCapturedStderr();
    EXPECT_EQ(styles.rfind("Style runs :\n\tstyle run 0: 0 of length 5\n\t\tstyle color ", 0), 0u) << styles;
    EXPECT_NE(styles.find("\nStyles :\n\tstyle 0: "), std::string::npos) << styles;
}

TEST_F(TXTextLayoutAttributedStringTest, TheParagraphDumpListsEachLaidOutLineWithItsMeasures)
{
    auto layer = laidOutLayer(u"ab\nc", "Helvetica", 20.0);
    ASSERT_EQ(layer->getParagraphStyles().size(), 2u);
    std::string expected;
    char buffer[256];
    for (std::size_t i = 0; i < 2; ++i) {
        const TXParagraphStyle& p = *layer->getParagraphStyles()[i];
        // Stops the test if a paragraph has no line, because element 0 of both lists is read just
        // below.
        ASSERT_EQ(p.getLineMetrics().size(), 1u) << "one laid-out line each";
        ASSERT_EQ(p.getLineWidths().size(), 1u);
        // The expected text is built from the paragraphs' own measures, so the test fixes the
        // format, down to the space at the end of the measure line, without depending on a font's
        // exact numbers.
        std::snprintf(buffer, sizeof buffer, "\tparagraph %zu: start %u, length %u, 1 lines\n", i,
                      static_cast<unsigned>(p.getStart()), static_cast<unsigned>(p.getLength()));
        expected += buffer;
        std::snprintf(buffer, sizeof buffer, "\t\tascender %.2f descender %.2f width %.2f \n",
                      p.getLineMetrics()[0].ascender, p.getLineMetrics()[0].descender, p.getLineWidths()[0]);
        expected += buffer;
    }
    testing::internal::CaptureStdout();
    layer->printParagraphStyles();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    // Guards against a dump of zeros, which would match expected values that are zero as well.
    EXPECT_GT(layer->getParagraphStyles()[0]->getLineWidths()[0], 0.0);
}

TEST_F(TXTextLayoutAttributedStringTest, AHostsMaterialDescriptionsAndExtrusionSetterBuildTheStylesMaterials)
{
    std::vector<QVChannelBase*> handed;
    // One recorder serves every setter, so a single list shows both who was called and in what
    // order. It is declared as TXChannelSetter, not auto, because std::any keeps the exact type: a
    // bare lambda stored in the attribute could not be read back as a setter.
    const TXChannelSetter record = [&handed](TXChannelWrapper channel) { handed.push_back(channel); };
    std::vector<TXMaterialDescription> descriptions(2);
    descriptions[0].materialName = "Gold";
    descriptions[0].materialChannelSetter = record;
    // Each entry is a layer's class, its type and its setter; a type of -1 means that none is
    // given.
    descriptions[0].layers = {{"Emit", -1, record}, {"Unknown", 2, record}};
    descriptions[1].materialName = "Chrome";
    TSAttributedString text(u"ab");
    text.setAttribute(Plexa3DTextMaterialChannelSetterAttributeName, {0, 2}, std::any(descriptions));
    text.setAttribute(Plexa3DTextExtrusionChannelSetterAttributeName, {0, 2}, std::any(record));

    auto layer = makeLayer(u"");
    layer->setStringFromAttributedString(text, nullptr);
    ASSERT_EQ(layer->getStyleList().size(), 1u);
    TXTextStyle& style = *layer->getStyleList().front();
    ASSERT_EQ(style.getNumberOfMaterials(), 2u);
    EXPECT_EQ(style.getMaterials()[0]->getName(), KWString("Gold"));
    EXPECT_EQ(style.getMaterials()[1]->getName(), KWString("Chrome"));
    EXPECT_EQ(style.getExtrusionProperties().getAssignmentModeChannel().getValueAsInt(kCMTimeZero), 1);
    EXPECT_TRUE(style.getExtrusionProperties().isEnabled());
    const auto* gold = dynamic_cast<QVLayeredMaterial*>(style.getMaterials()[0]);
    ASSERT_NE(gold, nullptr);
    // Exactly the two described layers: the default layer that a new material starts with must be
    // gone.
    ASSERT_EQ(gold->getNumberOfLayers(), 2u);
    EXPECT_NE(dynamic_cast<QVMaterialEmissiveLayer*>(gold->getLayer(0)), nullptr);
    EXPECT_NE(dynamic_cast<QVMaterialSubstanceLayer*>(gold->getLayer(1)), nullptr) << "unknown classes: substance";
    // A given layer type is set; none leaves the new layer's own.
    const auto* substance = dynamic_cast<QVMaterialLayerBase*>(gold->getLayer(1));
    ASSERT_NE(substance, nullptr);
    ASSERT_NE(substance->getLayerTypePopUp(), nullptr);
    EXPECT_EQ(substance->getLayerTypePopUp()->getValueAsInt(kCMTimeZero), 2);
    const auto* emit = dynamic_cast<QVMaterialLayerBase*>(gold->getLayer(0));
    ASSERT_NE(emit, nullptr);
    // This kind of layer may have no type pop-up, in which case there is nothing to compare.
    if (const QVChannelEnum* type = emit->getLayerTypePopUp()) {
        // A fresh layer from the factory supplies the expected type, so no number for the kind's
        // default has to be written down here.
        auto fresh = std::unique_ptr<QVChannelBase>(
            QVMaterialEmissiveLayer_Factory::getInstance()->createChannel(KWString("fresh"), QVChannelBase::nextID()));
        const auto* untouched = dynamic_cast<QVMaterialLayerBase*>(fresh.get());
        ASSERT_NE(untouched, nullptr);
        EXPECT_EQ(type->getValueAsInt(kCMTimeZero), untouched->getLayerTypePopUp()->getValueAsInt(kCMTimeZero));
    }
    EXPECT_EQ(dynamic_cast<QVLayeredMaterial*>(style.getMaterials()[1])->getNumberOfLayers(), 0u);
    // The setters ran on the material's root, each new layer, then the extrusion folder.
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[0], gold->getRootChannel());
    EXPECT_EQ(handed[1], gold->getLayer(0));
    EXPECT_EQ(handed[2], gold->getLayer(1));
    EXPECT_EQ(handed[3], &style.getExtrusionProperties());
    EXPECT_NE(style.getMaterials()[0]->sequenceIDChannel().getValueAsInt(kCMTimeZero), 0);

    // Without the setter attribute the extrusion is off.
    TSAttributedString plain(u"ab");
    layer->setStringFromAttributedString(plain, nullptr);
    // The style is fetched from the layer again, because reading the second string rebuilt the
    // styles and the reference taken above belongs to the first reading.
    EXPECT_FALSE(layer->getStyleList().front()->getExtrusionProperties().isEnabled());
}

// Each layer class of a host's description makes a layer of its kind,
// named by the kind's key; any other class, or none, a substance layer.
TEST_F(TXTextLayoutAttributedStringTest, EachLayerClassMakesALayerOfItsKindNamedByItsKey)
{
    auto layer = makeLayer(u"ab");
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    QVLayeredMaterial* material = layer->addNewLayeredMaterialToStyle(style, KWString("Host"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getName(), KWString("Host"));
    EXPECT_EQ(material->getNumberOfLayers(), 0u) << "no default layer is left";
    EXPECT_EQ(style->getMaterials().back(), material);
    struct Case {
        const char* layerClass;
        const char* key;
        // The lambdas below capture nothing and so convert to this plain function pointer, which
        // lets each row bring its own type test.
        bool (*isKind)(const QVChannelFolder*);
    };
    // The last two rows, an unknown name and an empty one, both expect a substance layer with the
    // substance layer's name, so a host's misspelt class still gives a usable layer.
    const Case cases[] = {
        {"Substance", "Material Substance Layer",
         [](const QVChannelFolder* f) { return dynamic_cast<const QVMaterialSubstanceLayer*>(f) != nullptr; }},
        {"Paint", "Material Paint Layer",
         [](const QVChannelFolder* f) { return dynamic_cast<const QVMaterialPaintLayer*>(f) != nullptr; }},
        {"Finish", "Material Finish Layer",
         [](const QVChannelFolder* f) { return dynamic_cast<const QVMaterialFinishLayer*>(f) != nullptr; }},
        {"Distress", "Material Distress Layer",
         [](const QVChannelFolder* f) { return dynamic_cast<const QVMaterialDistressLayer*>(f) != nullptr; }},
        {"Emit", "Material Emit Layer",
         [](const QVChannelFolder* f) { return dynamic_cast<const QVMaterialEmissiveLayer*>(f) != nullptr; }},
        {"Gloss", "Material Substance Layer",
         [](const QVChannelFolder* f) { return dynamic_cast<const QVMaterialSubstanceLayer*>(f) != nullptr; }},
        {"", "Material Substance Layer",
         [](const QVChannelFolder* f) { return dynamic_cast<const QVMaterialSubstanceLayer*>(f) != nullptr; }},
    };
    // All rows add to the same material, so the stack grows from 0 to 7 and each new layer must
    // sit at the last index, one below this count.
    std::size_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layerClass);
        QVChannelFolder* added = layer->addNewMaterialLayerToStyle(style, material, c.layerClass, -1);
        ASSERT_NE(added, nullptr);
        ++made;
        EXPECT_TRUE(c.isKind(added));
        EXPECT_EQ(added->getName(), QVLocalizedString(c.key));
        ASSERT_EQ(material->getNumberOfLayers(), made);
        EXPECT_EQ(material->indexOfLayer(added), made - 1) << "appended";
    }
}

// Only the layers still marked as a material's default layer go; a layer
// the material was given stays.
TEST_F(TXTextLayoutAttributedStringTest, RemovingTheDefaultLayersKeepsTheLayersAMaterialWasGiven)
{
    auto layer = makeLayer(u"ab");
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    // Made by the factory directly, because addNewLayeredMaterialToStyle already takes the default
    // layer away. The material is never added to the style, so the unique_ptr owns it.
    std::unique_ptr<QVLayeredMaterial> material(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("Made"), QVChannelBase::nextID())));
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->getNumberOfLayers(), 1u) << "a new material holds its default layer";
    QVChannelFolder* given = layer->addNewMaterialLayerToStyle(style, material.get(), "Paint", -1);
    ASSERT_NE(given, nullptr);
    ASSERT_EQ(material->getNumberOfLayers(), 2u);
    // The given layer was added behind the default one. Once that is removed it moves from index 1
    // to 0, so removal must go by the mark and not by position.
    layer->removeDefaultStyleMaterialLayers(style, material.get());
    ASSERT_EQ(material->getNumberOfLayers(), 1u);
    EXPECT_EQ(material->getLayer(0), given);
    layer->removeDefaultStyleMaterialLayers(style, material.get());
    EXPECT_EQ(material->getNumberOfLayers(), 1u) << "nothing more to remove";
}

// A 3D style tells a host of each layered material: its name and flags,
// every layer of its stack (flags, class, type and the layer itself), and
// the material's other channels without its layers folder. A material that
// is not layered is left out.
TEST_F(TXTextLayoutAttributedStringTest, AThreeDimensionalStyleReportsItsLayeredMaterialsLayerByLayer)
{
    auto layer = makeLayer(u"ab");
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    style->set3D(true);
    // Clears the style's own materials first, so that the reports can be counted against the two
    // added here.
    while (style->getNumberOfMaterials() > 0)
        style->removeMaterialAtIndex(0);
    QVLayeredMaterial* gold = layer->addNewLayeredMaterialToStyle(style, KWString("Gold"));
    ASSERT_NE(gold, nullptr);
    // The first layer gets a type of 2 and the second none, so the report can be checked with a
    // type that was chosen on purpose.
    auto* substance = dynamic_cast<QVMaterialLayerBase*>(layer->addNewMaterialLayerToStyle(style, gold, "Substance", 2));
    QVChannelFolder* paint = layer->addNewMaterialLayerToStyle(style, gold, "Paint", -1);
    ASSERT_TRUE(substance && paint);
    style->addMaterial(new QVMaterialBase(nullptr, KWString("Plain"), QVChannelBase::nextID()));
    ASSERT_EQ(style->getNumberOfMaterials(), 2u);

    TSAttributedString text(u"ab");
    layer->applyTextStylesToAttributedString(text, kCMTimeZero, 0, 2, false);
    const TSAttributeValue* value = text.attributeAt(Plexa3DTextMaterialChannelAttributeName, 0);
    ASSERT_NE(value, nullptr);
    // The reports sit in a std::any inside the attribute. The cast has to name the exact vector
    // type, and the result is a reference into the string, valid as long as the string is
    // unchanged.
    const auto& reports = std::any_cast<const std::vector<TXMaterialReport>&>(std::get<std::any>(*value));
    ASSERT_EQ(reports.size(), 1u) << "the plain material is left out";
    const TXMaterialReport& report = reports.front();
    EXPECT_EQ(report.materialName, "Gold");
    EXPECT_EQ(report.materialFlags, gold->getRootChannel()->getFlags());

    ASSERT_EQ(report.layers.size(), 2u);
    const QVChannelEnum* type = substance->getLayerTypePopUp();
    ASSERT_NE(type, nullptr);
    // The type is reported as its value followed by the pop-up's label in brackets. The label is
    // looked up through the value's index, since value and index need not be equal.
    EXPECT_EQ(report.layers[0].layerType, "2 (" + type->getString(static_cast<std::uint32_t>(type->getIndexForValue(2))).toUTF8() + ")");
    EXPECT_EQ(report.layers[0].layerClass, QVLocalizedString("Material Substance Layer").toUTF8());
    EXPECT_EQ(report.layers[1].layerClass, QVLocalizedString("Material Paint Layer").toUTF8());
    const QVChannelFolder* stack[] = {substance, paint};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(report.layers[i].layerFlags, stack[i]->getFlags());
        // A layer's channel list holds the layer folder itself and nothing else. The const_cast is
        // needed because the wrapper takes a pointer that is not const.
        EXPECT_EQ(report.layers[i].layerChannels, (std::vector<TXChannelWrapper>{const_cast<QVChannelFolder*>(stack[i])}));
    }

    const std::vector<TXChannelWrapper>& channels = report.materialChannels;
    // One less than the root's children, because the layers folder is left out; its layers are
    // already reported one by one above.
    EXPECT_EQ(channels.size(), gold->getRootChannel()->getChildren().size() - 1);
    EXPECT_EQ(std::count(channels.begin(), channels.end(), &gold->getLayersFolder()), 0) << "no layers folder";
    EXPECT_EQ(std::count(channels.begin(), channels.end(), &gold->facetAssignmentChannel()), 1);
    EXPECT_EQ(std::count(channels.begin(), channels.end(), &gold->getGlobalPlacementFolder()), 1);
}

} // namespace txtextlayoutattributedstring_test

namespace txtextlayoutattributedstring_test {

TEST_F(TXTextLayoutAttributedStringTest, FontsComeFromTheCacheAndAllCapsShrinksTheLowerCaseLetters)
{
    // "aB1c" in an all-caps run at "All Caps Size" 0.8 with a scale of
    // (1.5, 1): the lower-case letters get the font scaled by 0.8 as well,
    // every other character the unscaled one; a plain run gets one font.
    auto layer = makeLayer(u"aB1c");
    const std::shared_ptr<TXTextStyle> style = layer->getStyleRuns().front()->getStyle();
    style->setFont(KWString("DejaVuSans"));
    style->setSize(30.0);
    style->getAllCapsSizeChannel().setValue(kCMTimeZero, 0.8);
    // Child 0 of the scale channel is the horizontal scale. It alone is changed, so the two
    // diagonal entries of the font matrix can be told apart.
    auto* scaleX = dynamic_cast<QVChannel*>(style->getScaleChannel().getChild(0));
    ASSERT_NE(scaleX, nullptr);
    scaleX->setInitialValue(1.5);

    // The attributed string deliberately differs from the source "aB1c" and has no lower-case
    // letter. The small font on characters 0 and 3 can therefore come only from the source text,
    // where a and c stand.
    TSAttributedString text(u"ABC1");
    layer->applyAllCapsSizeToAttributedString(text, u"aB1c", style, {0, 4}, kCMTimeZero);
    // The all-caps size multiplies both axes: the small font has 1.5 · 0.8 = 1.2 across and 0.8
    // down, the full one 1.5 and 1.
    const std::array<double, 4> small{1.5 * 0.8, 0.0, 0.0, 0.8}, full{1.5, 0.0, 0.0, 1.0};
    const std::array<double, 4> expected[4] = {small, full, full, small};
    for (std::int64_t i = 0; i < 4; ++i) {
        const TSFontAttribute* font = text.fontAt(i);
        ASSERT_NE(font, nullptr) << i;
        EXPECT_EQ(font->name, KWString("DejaVuSans")) << i;
        EXPECT_DOUBLE_EQ(font->size, 30.0) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(font->matrix[k], expected[i][k], 1e-6) << i << " " << k;
    }
    // The fonts set are the cache's: asking it again gives the same font.
    TXFontTransform transform;
    // Takes the scale from the font that was set on B, so the lookup below asks for exactly that
    // font and must get back equal attributes.
    transform.a = text.fontAt(1)->matrix[0];
    transform.d = text.fontAt(1)->matrix[3];
    const auto cached = TXFontCache::shared().lookup(KWString("DejaVuSans"), 30.0, false, transform);
    EXPECT_EQ(TXFontCache::shared().lookup(KWString("DejaVuSans"), 30.0, false, transform), cached);
    EXPECT_EQ(cached->attribute(), *text.fontAt(1));

    // Without all caps, and monospaced: one fixed-advance font over the range.
    style->getMonospaceChannel().setValue(kCMTimeZero, 1.0);
    TSAttributedString plain(u"aB1c");
    // Only characters 1 and 2 are in the range, so 0 and 3 must stay without a font.
    layer->applyFontToAttributedString(plain, style, {1, 2}, kCMTimeZero, false);
    EXPECT_EQ(plain.fontAt(0), nullptr);
    ASSERT_NE(plain.fontAt(1), nullptr);
    EXPECT_TRUE(plain.fontAt(1)->monospace);
    EXPECT_EQ(*plain.fontAt(1), *plain.fontAt(2));
    EXPECT_EQ(plain.fontAt(3), nullptr);
}

TEST_F(TXTextLayoutAttributedStringTest, AllCapsFontsGoToWholeComposedSequencesOfEachCharacterSet)
{
    auto layer = makeLayer(u"abc");
    const std::shared_ptr<TXTextStyle> style = layer->getStyleRuns().front()->getStyle();
    style->setFont(KWString("DejaVuSans"));
    style->setSize(20.0);
    style->getAllCapsSizeChannel().setValue(kCMTimeZero, 0.5);
    using Set = TXTextLayout::AllCapsCharacterSet;
    // s: the font scaled by the all-caps size, F: the full-size font, -: none.
    const struct {
        const char* what;
        std::u16string string;
        TSRange range;
        bool both; // the whole all-caps run, else the lower-case set alone
        const char* fonts;
    } rows[] = {
        {"letters and others", u"aB1c", {0, 4}, true, "sFFs"},
        {"the lower-case set alone", u"aB1c", {0, 4}, false, "s--s"},
        {"a combining mark goes with its letter", u"e\u0301B", {0, 3}, true, "ssF"},
        {"a capital keeps its mark at full size", u"E\u0301b", {0, 3}, true, "FFs"},
        {"a lower-case letter outside the basic plane", u"A\U0001D41Ab", {0, 4}, true, "Fsss"},
        {"only the range", u"abcd", {1, 2}, false, "-ss-"},
        {"a range past the end stops at the end", u"aB", {1, 5}, true, "-F"},
        {"an empty range", u"ab", {1, 0}, true, "--"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TSAttributedString text(r.string);
        if (r.both)
            layer->applyAllCapsSizeToAttributedString(text, r.string, style, r.range, kCMTimeZero);
        else
            layer->applyAllCapsSizeToCharacterSet(text, r.string, Set::lowercaseLetters, style, r.range,
                                                  kCMTimeZero);
        std::string seen;
        for (std::int64_t i = 0; i < text.length(); ++i) {
            const TSFontAttribute* font = text.fontAt(i);
            // The fourth matrix entry is the vertical scale: 0.5 for the small font and 1 for the
            // full one, so 0.75 lies halfway between them.
            seen += !font ? '-' : font->matrix[3] < 0.75 ? 's' : 'F';
        }
        EXPECT_EQ(seen, r.fonts);
    }
}

// Reading an attributed string rebuilds the styles: each sequence
// behaviour of the layer ends with one material folder per material of the
// first new style, whatever it had before.
TEST_F(TXTextLayoutAttributedStringTest, SequenceBehavioursKeepOneFolderPerMaterialOfTheNewStyles)
{
    auto layer = makeLayer(u"Hello\nworld");
    auto* sequence =
        dynamic_cast<TXSequenceBehavior*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_TRUE(sequence);
    layer->addBehavior(sequence, nullptr);
    const std::size_t materials = layer->getStyleList().front()->getMaterials().size();
    // With no materials the comparisons below would be 0 against 0 and prove nothing.
    ASSERT_GT(materials, 0u);
    const TSAttributedString text = layer->createAttributedString(kCMTimeZero, false);
    // The second round shows that the folders are matched to the new styles and not added to those
    // left by the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        layer->setStringFromAttributedString(text, nullptr);
        ASSERT_FALSE(layer->getStyleList().empty());
        EXPECT_EQ(sequence->getSequenceChannels().getNumberOfMaterialFolders(),
                  layer->getStyleList().front()->getMaterials().size());
        EXPECT_EQ(layer->getSequenceChannels().getNumberOfMaterialFolders(),
                  layer->getStyleList().front()->getMaterials().size());
    }
}

TEST_F(TXTextLayoutAttributedStringTest, TheTailIndentComesFromTheLayoutStyleAtTheStartElseTheRulerOfTheRange)
{
    TSParagraphStyle ruler, layout;
    ruler.tailIndent = 120.0;
    layout.tailIndent = 300.0;
    struct Case {
        const char* what;
        bool rulerFromThree, layoutAtStart;
        std::int64_t location, length;
        double expected;
    };
    // The ruler covers characters 3 to 5 and counts only if the range starts on it: from 3 it
    // gives 120, from 0 it gives 0. The layout's style is looked up at the start of the text
    // instead, so a range from 3 still gets its 300. Empty ranges and ranges past the end give 0.
    const Case cases[] = {
        {"no paragraph style", false, false, 0, 6, 0.0},
        {"the ruler where the range starts", true, false, 3, 3, 120.0},
        {"no ruler where the range starts", true, false, 0, 3, 0.0},
        {"the layout's style at the start wins", true, true, 3, 3, 300.0},
        {"an empty range", true, false, 3, 0, 0.0},
        {"a range past the end", true, false, 9, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSAttributedString text(u"abcdef");
        if (c.rulerFromThree)
            text.setAttribute(kTSParagraphStyleAttribute, {3, 3}, ruler);
        if (c.layoutAtStart)
            text.setAttribute(kTSLayoutParagraphStyleAttribute, {0, 1}, layout);
        EXPECT_EQ(TXTextLayout::tailIntentFromAttributedStringAtRange(text, c.location, c.length), c.expected);
    }
    // A string without a single character has nothing to look up at index 0 and gives 0 too.
    EXPECT_EQ(TXTextLayout::tailIntentFromAttributedStringAtRange(TSAttributedString(), 0, 0), 0.0);
}

TEST_F(TXTextLayoutAttributedStringTest, WithoutACanvasTheGlyphControlIsNeverOn)
{
    // Headless there is no canvas whose onscreen control could be the glyph
    // control: the answer is false until an interface says otherwise.
    auto layer = makeLayer(u"abc");
    EXPECT_FALSE(layer->isGlyphOSCOn());
    layer->setGlyphOSCOn(true);
    EXPECT_TRUE(layer->isGlyphOSCOn());
}


// The glyph objects by character index are those of the old text until the
// new one is laid out.
TEST_F(TXTextLayoutAttributedStringTest, ReplacingTheContentEmptiesTheGlyphObjectsByCharacter)
{
    auto layer = makeLayer(u"abc");
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_NE(layer->getTextObjectForCharIndex(2), nullptr);
    // The new text is as long as the old one, so a leftover object would still be found at each of
    // the three indexes.
    layer->setStringFromAttributedString(TSAttributedString(u"xyz"), nullptr);
    for (std::uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(layer->getTextObjectForCharIndex(c), nullptr) << c;
    layer->doLayout(QVRenderState(kCMTimeZero));
    EXPECT_NE(layer->getTextObjectForCharIndex(2), nullptr);
}

} // namespace txtextlayoutattributedstring_test

namespace txtextlayoutattributedstring_test {

// A style scaled by (2, 1.5): the layout fonts carry the scale only where it
// takes part in the layout (the layer's switch, scroll and crawl, or the
// answer a render-graph build holds); the margin scales are 1 here.
TEST_F(TXTextLayoutAttributedStringTest, TheLayoutFontCarriesTheFormatScaleOnlyWhereScaleAffectsLayout)
{
    struct Row {
        const char* what;
        int method;
        bool switchOn;
        int override; // -1: none
        double a, d;  // the font's matrix
    };
    // The last two columns are the horizontal and vertical scale in the font's matrix: 2 and 1.5
    // where the scale takes part in the layout, otherwise 1 and 1. A crawl uses the scale though
    // the switch is off, and in the last two rows the build's answer overrules the switch in both
    // directions.
    const Row rows[] = {
        {"type layer, switch off", TXTextLayout::kLayoutType, false, -1, 1.0, 1.0},
        {"type layer, switch on", TXTextLayout::kLayoutType, true, -1, 2.0, 1.5},
        {"paragraph layer, switch off", TXTextLayout::kLayoutParagraph, false, -1, 1.0, 1.0},
        {"crawl lays its scale out whatever the switch", TXTextLayout::kLayoutCrawl, false, -1, 2.0, 1.5},
        {"a build's answer on over the switch off", TXTextLayout::kLayoutType, false, 1, 2.0, 1.5},
        {"a build's answer off over the switch on", TXTextLayout::kLayoutType, true, 0, 1.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"ab", "DejaVuSans", 20.0);
        const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
        style->getScaleChannel().getX().setValue(kCMTimeZero, 2.0);
        style->getScaleChannel().getY().setValue(kCMTimeZero, 1.5);
        layer->setLayoutMethod(row.method);
        dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID))
            ->setValue(kCMTimeZero, row.switchOn ? 1.0 : 0.0);
        if (row.override >= 0)
            layer->setScaleAffectsLayoutOverride(row.override == 1);
        TSAttributedString text(u"ab");
        layer->applyFontToAttributedString(text, style, {0, 2}, kCMTimeZero, false);
        // The build's answer has done its work once the fonts are set, and is withdrawn before the
        // first check that could leave the test.
        layer->clearScaleAffectsLayoutOverride();
        ASSERT_NE(text.fontAt(0), nullptr);
        EXPECT_DOUBLE_EQ(text.fontAt(0)->matrix[0], row.a);
        EXPECT_DOUBLE_EQ(text.fontAt(0)->matrix[1], 0.0);
        EXPECT_DOUBLE_EQ(text.fontAt(0)->matrix[2], 0.0);
        EXPECT_DOUBLE_EQ(text.fontAt(0)->matrix[3], row.d);
        // The scale sits in the matrix alone; the point size stays at 20 in every row.
        EXPECT_DOUBLE_EQ(text.fontAt(0)->size, 20.0);
    }
}

// A paragraph of "ab cd" between margins half as wide again as its unscaled
// line, its style scaled by (2, 1.5). With the switch on the scaled fonts set
// the line: advances double and the line breaks after "ab ". With it off the
// line is the unscaled one (same advances, one line) and each glyph grows
// about its own pivot in its transform alone. Either way a glyph's own box is
// the unscaled font's, and through the glyph transform it is twice as wide.
TEST_F(TXTextLayoutAttributedStringTest, AScaledParagraphIsLaidOutAtItsScaleOnlyWhereScaleAffectsLayout)
{
    const std::u16string kText = u"ab cd";
    // Builds a new layer for each call, so no scale or margin carries over from an earlier one.
    // The right margin is a parameter because the first call needs a wide paragraph to measure the
    // line, and the later ones the narrow margin worked out from it.
    const auto paragraph = [&](double sx, double sy, bool switchOn, double right) {
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(kText.c_str(), "DejaVuSans", 20.0);
        const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
        style->getScaleChannel().getX().setValue(kCMTimeZero, sx);
        style->getScaleChannel().getY().setValue(kCMTimeZero, sy);
        dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID))
            ->setValue(kCMTimeZero, switchOn ? 1.0 : 0.0);
        layer->setLayoutMethod(TXTextLayout::kLayoutParagraph);
        layer->unlockMargins();
        layer->getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
        layer->getRightMarginChannel().setValue(kCMTimeZero, right);
        layer->getTopMarginChannel().setValue(kCMTimeZero, 0.0);
        layer->getBottomMarginChannel().setValue(kCMTimeZero, -400.0);
        // The layer came already laid out with its old scale and margins, so that layout is
        // discarded before a new one is made.
        layer->invalidateLayout();
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    };
    // The unscaled line, on a wide paragraph.
    std::unique_ptr<TXTextLayout> plain = paragraph(1.0, 1.0, true, 1000.0);
    ASSERT_EQ(plain->getTextObjects().size(), kText.size());
    const double lineWidth = plain->getParagraphStyles().front()->getWidth();
    ASSERT_GT(lineWidth, 0.0);
    // With an unscaled line of width w the margin is 1.5w: the line fits at scale 1 but would need
    // about 2w at scale 2, so the switch alone decides whether it breaks.
    const double right = 1.5 * lineWidth;
    // Laid out again at the margin of the scaled layers, so that glyph by glyph comparisons differ
    // in the scale and the switch, not in the frame.
    plain = paragraph(1.0, 1.0, true, right);
    ASSERT_EQ(plain->getParagraphStyles().front()->getLineCount(), 1u) << "the unscaled line fits";

    const QVRenderState state(kCMTimeZero);
    const QVRenderParams params;
    // The x extent of a glyph's box through its transform.
    const auto transformedWidth = [&](const TXTextObject& glyph) {
        KWMatrix44Tmpl<double> m;
        glyph.getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
        const KWRect<double> box = glyph.getImageBounds(state);
        const KWVector3<double> p0 = m.transform(KWVector3<double>{box.x, box.y, 0.0});
        const KWVector3<double> p1 = m.transform(KWVector3<double>{box.x + box.width, box.y, 0.0});
        return std::fabs(p1.x - p0.x);
    };
    struct Row {
        const char* what;
        bool switchOn;
        double advanceScale;    // of the line's advances
        std::uint32_t lines;
        // Each entry is the character index just after a line: {3, 5} means "ab " and "cd", and
        // {5} the whole text on one line.
        std::vector<std::uint64_t> breaks;
    };
    const Row rows[] = {
        {"switch off: the unscaled line", false, 1.0, 1, {5}},
        {"switch on: the scaled line breaks", true, 2.0, 2, {3, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<TXTextLayout> layer = paragraph(2.0, 1.5, row.switchOn, right);
        ASSERT_EQ(layer->getTextObjects().size(), kText.size());
        const TXParagraphStyle& p = *layer->getParagraphStyles().front();
        EXPECT_EQ(p.getLineCount(), row.lines);
        EXPECT_EQ(p.getLineBreaks(), row.breaks);
        for (std::size_t i = 0; i < kText.size(); ++i) {
            SCOPED_TRACE(i);
            const TXTextObject& glyph = *layer->getTextObjects()[i];
            const TXTextObject& unscaled = *plain->getTextObjects()[i];
            EXPECT_NEAR(glyph.advance, row.advanceScale * unscaled.advance, 1e-6);
            // Positions are compared only for the unscaled line. With the switch on, wider
            // advances and the break put glyphs elsewhere, so there is no common place to expect.
            if (!row.switchOn) {
                EXPECT_NEAR(glyph.getPosition(kCMTimeZero).x, unscaled.getPosition(kCMTimeZero).x, 1e-6)
                    << "no glyph moves";
            }
            // A space draws nothing, so its box says nothing about the scale; its advance was
            // still checked above.
            if (kText[i] == u' ')
                continue;
            const KWRect<double> own = glyph.getImageBounds(state), want = unscaled.getImageBounds(state);
            EXPECT_NEAR(own.x, want.x, 1e-6);
            EXPECT_NEAR(own.y, want.y, 1e-6);
            EXPECT_NEAR(own.width, want.width, 1e-6);
            EXPECT_NEAR(own.height, want.height, 1e-6);
            // The factor is 2 in both rows, though one layout used scaled advances and the other
            // did not. A scale applied both in the box and in the transform would give 4 here.
            EXPECT_NEAR(transformedWidth(glyph), 2.0 * transformedWidth(unscaled), 1e-6);
        }
    }
}

} // namespace txtextlayoutattributedstring_test
