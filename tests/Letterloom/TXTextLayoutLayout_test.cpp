// The layout of text layers over DejaVu Sans: lines, breaks, glyph objects,
// caret rows and composed characters in tables whose expected values come
// from HarfBuzz and ICU called here; the laziness of the pass; margin
// scaling; kerning edits; line queries; glyph-object rules.

#include "TextLayerFixture.h"
#include "../platform/typeset/ShapingReference.h"

#include <Letterloom/TXChannelAlignment.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXChannelAlignment.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontManagerBase.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegate.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelBool.h>
#include <typeset/TSAttributedString.h>
#include <typeset/TSTypesetter.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>

#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace txtextlayoutlayout_test {

using namespace tsref;

constexpr double kFontSize = 12.0;

std::string utf8(const std::u16string& s) { return KWString(s).toUTF8(); }

/// Advances per code unit of a left-to-right paragraph (the glyphs of a
/// cluster on its first unit), from the direct shaping.
std::vector<double> unitAdvances(const std::u16string& text, double size = kFontSize)
{
    const Reference ref = directShape(text, HB_DIRECTION_LTR, "DejaVuSans", size);
    std::vector<double> advance(text.size(), 0.0);
    for (std::size_t g = 0; g < ref.glyphs.size(); ++g)
        if (text[ref.clusters[g]] != u'\n' && text[ref.clusters[g]] != u'\r')
            advance[ref.clusters[g]] += ref.advances[g];
    return advance;
}

/// Greedy fitting over ICU's line-break opportunities (trailing spaces not
/// counted; a line no opportunity fits takes what fits, at least one
/// character); the end offsets relative to the paragraph.
std::vector<std::uint64_t> referenceBreaks(const std::u16string& text, double width)
{
    const std::vector<double> advance = unitAdvances(text);
    std::vector<bool> allowed(text.size() + 1, false);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_LINE, nullptr, reinterpret_cast<const UChar*>(text.data()),
                                   static_cast<int32_t>(text.size()), &status);
    for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it))
        allowed[static_cast<std::size_t>(b)] = true;
    ubrk_close(it);
    if (width <= 0)
        return {text.size()};
    std::vector<std::uint64_t> ends;
    std::size_t start = 0;
    auto space = [](char16_t c) { return c == u' ' || c == u'\n'; };
    while (start < text.size()) {
        std::size_t best = 0;
        for (std::size_t e = start + 1; e <= text.size(); ++e) {
            if (!allowed[e])
                continue;
            std::size_t visibleEnd = e;
            while (visibleEnd > start && space(text[visibleEnd - 1]))
                --visibleEnd;
            const double w = std::accumulate(advance.begin() + static_cast<long>(start),
                                             advance.begin() + static_cast<long>(visibleEnd), 0.0);
            if (w <= width + 1e-9)
                best = e;
            else
                break;
        }
        if (best == 0) {
            double w = 0;
            best = start;
            while (best < text.size() && (best == start || w + advance[best] <= width + 1e-9))
                w += advance[best++];
        }
        ends.push_back(best);
        start = best;
    }
    return ends;
}

class TXTextLayoutLayoutTest : public txtest::TextLayerFixture {
protected:
    /// A layer in DejaVu Sans at 12 points; for the paragraph method the
    /// box is `width` wide (0 to width - 1: the wrap width is right minus
    /// left plus 1).
    std::unique_ptr<TXTextLayout> makeLayer(const std::u16string& text, int method = TXTextLayout::kLayoutType,
                                            double width = 0.0)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
        std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
        style->setFont(KWString("DejaVuSans"));
        style->setSize(kFontSize);
        layer->setLayoutMethod(method);
        layer->unlockMargins();
        layer->getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
        layer->getRightMarginChannel().setValue(kCMTimeZero, width - 1.0);
        layer->getTopMarginChannel().setValue(kCMTimeZero, 100.0);
        layer->getBottomMarginChannel().setValue(kCMTimeZero, -100.0);
        return layer;
    }

    static void layout(TXTextLayout& layer, double seconds = 0.0)
    {
        layer.doLayout(QVRenderState(CMTimeMakeWithSeconds(seconds, 600)));
    }

    static std::vector<std::uint64_t> allBreaks(const TXTextLayout& layer)
    {
        std::vector<std::uint64_t> out;
        for (const auto& p : layer.getParagraphStyles())
            out.insert(out.end(), p->getLineBreaks().begin(), p->getLineBreaks().end());
        return out;
    }

    static std::vector<std::pair<std::uint32_t, std::uint32_t>> glyphChars(const TXTextLayout& layer)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const auto& o : layer.getTextObjects())
            out.emplace_back(o->charIndex, o->charCount);
        return out;
    }
};

/// The glyph objects of left-to-right text: one per glyph of the direct
/// shaping of each paragraph, each counting up to the next cluster.
std::vector<std::pair<std::uint32_t, std::uint32_t>> referenceGlyphs(const std::u16string& text,
                                                                     const std::vector<std::uint64_t>& lineEnds)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(u"\n\r", start);
        end = end == std::u16string::npos ? text.size() : end + 1;
        const std::u16string paragraph = text.substr(start, end - start);
        const Reference ref = directShape(paragraph, HB_DIRECTION_LTR, "DejaVuSans", kFontSize);
        for (std::size_t g = 0; g < ref.glyphs.size(); ++g) {
            const std::uint32_t c = ref.clusters[g];
            std::uint64_t next = paragraph.size();
            for (std::uint64_t e : lineEnds)
                if (e > start + c && e < start + next)
                    next = e - start;
            for (unsigned other : ref.clusters)
                if (other > c && other < next)
                    next = other;
            out.emplace_back(static_cast<std::uint32_t>(start + c), static_cast<std::uint32_t>(next - c));
        }
        start = end;
    }
    return out;
}

TEST_F(TXTextLayoutLayoutTest, LinesBreaksAndGlyphObjects)
{
    struct Case {
        std::u16string text;
        int method;
        double width;
        std::size_t lines;
    };
    const Case cases[] = {
        {u"Hello world", TXTextLayout::kLayoutParagraph, 0.0, 1},
        {u"Hello world", TXTextLayout::kLayoutParagraph, 40.0, 2},
        {u"Hello world", TXTextLayout::kLayoutParagraph, 100.0, 1},
        {u"ab\ncd", TXTextLayout::kLayoutParagraph, 100.0, 2},
        {u"ab\r\ncd", TXTextLayout::kLayoutParagraph, 100.0, 3},
        {u"ab\ncd", TXTextLayout::kLayoutType, 0.0, 2},
        {u"Supercalifragilistic", TXTextLayout::kLayoutParagraph, 40.0, 0},
        {u"Hello world", TXTextLayout::kLayoutParagraph, 1.0, 0},
        {u"\n", TXTextLayout::kLayoutParagraph, 100.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text) + " method " + std::to_string(c.method) + " width " + std::to_string(c.width));
        auto layer = makeLayer(c.text, c.method, c.width);
        layout(*layer);
        // Expected breaks: per paragraph, the greedy fit over its advances.
        std::vector<std::uint64_t> expected;
        std::size_t lines = 0;
        for (const auto& p : layer->getParagraphStyles()) {
            const std::u16string text = c.text.substr(p->getStart(), p->getLength());
            if (text.empty()) {
                ++lines;
                continue;
            }
            const double wrap = c.method == TXTextLayout::kLayoutParagraph ? c.width : 0.0;
            const auto ends = c.method == TXTextLayout::kLayoutParagraph ? referenceBreaks(text, wrap)
                                                                         : std::vector<std::uint64_t>{};
            for (std::uint64_t e : ends)
                expected.push_back(p->getStart() + e);
            lines += c.method == TXTextLayout::kLayoutParagraph ? ends.size() : 1;
        }
        EXPECT_EQ(allBreaks(*layer), expected);
        if (c.lines) {
            EXPECT_EQ(lines, c.lines);
        }
        EXPECT_EQ(static_cast<std::size_t>(layer->getLineCount()), lines);
        EXPECT_EQ(glyphChars(*layer), referenceGlyphs(c.text, expected));
        // Every character has the glyph object that holds it.
        for (std::uint32_t i = 0; i < c.text.size(); ++i)
            EXPECT_TRUE(layer->getTextObjectForCharIndex(i) != nullptr) << i;
        // Glyph indices are vector positions.
        for (std::size_t g = 0; g < layer->getTextObjects().size(); ++g)
            EXPECT_EQ(layer->getTextObjects()[g]->index, g);
    }
}

TEST_F(TXTextLayoutLayoutTest, CaretRowsOfLines)
{
    struct Case {
        std::u16string text;
        double width;
        std::vector<std::vector<std::uint64_t>> rows; // of the first paragraph
    };
    const Case cases[] = {
        // Three letters: a, a+1, a+2, a+3.
        {u"abc", 100.0, {{0, 1, 2, 3}}},
        // A soft break: the first line has no point after its last
        // character; the next line starts there.
        {u"ab cd", 20.0, {{0, 1, 2}, {3, 4, 5}}},
        // A paragraph ending with a line feed has no point after it.
        {u"ab\ncd", 100.0, {{0, 1, 2}}},
        // A Hebrew word in English (visual a b sp BET ALEF sp c d): between
        // the space and BET the point after the space (the paragraph's
        // direction), between the two Hebrew letters the one after ALEF,
        // between ALEF and the space the space itself.
        {u"ab \u05D0\u05D1 cd", 200.0, {{0, 1, 2, 3, 4, 5, 6, 7, 8}}},
        // A right-to-left paragraph: its first (leftmost) point is the
        // line's end.
        {u"\u05D0\u05D1\u05D2", 200.0, {{3, 2, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        auto layer = makeLayer(c.text, TXTextLayout::kLayoutParagraph, c.width);
        layout(*layer);
        EXPECT_EQ(layer->getParagraphStyles().front()->getCaretMovementMap(), c.rows);
    }
}

// A glyph's character classes: white space is the space separators and
// the tab (not line ends, not the zero-width space).
TEST(TXTextObjectCharacterClasses, WhiteSpaceIsTheSpaceSeparatorsAndTheTab)
{
    struct Case {
        char16_t c;
        bool white, diacritical;
    };
    const Case cases[] = {{u' ', true, false},     {u'\t', true, false},     {0x00A0, true, false},
                          {0x1680, true, false},   {0x2003, true, false},    {0x202F, true, false},
                          {0x3000, true, false},   {u'\n', false, false},    {u'\r', false, false},
                          {0x200B, false, false},  {u'a', false, false},     {0x05B0, false, true}};
    TXTextObject glyph(nullptr, 0);
    for (const Case& c : cases) {
        glyph.setUniChar(c.c);
        EXPECT_EQ(glyph.uniChar, c.c);
        EXPECT_EQ(glyph.isWhiteSpace, c.white) << std::hex << int(c.c);
        EXPECT_EQ(glyph.isDiacritical, c.diacritical) << std::hex << int(c.c);
        EXPECT_FALSE(glyph.isLowSurrogate);
    }
    glyph.setUniChar(0xDC00);
    EXPECT_TRUE(glyph.isLowSurrogate);
}

TEST(TXCaretInsertionCopy, MeasuresWithoutKerningAt72PointsAndTheIdentityMatrix)
{
    TSAttributedString attributed(u"abcd");
    attributed.setFont({0, 2}, {KWString(u"Sans"), 30.0, false, {1.0, 0.0, 0.3, 1.0}});
    attributed.setFont({2, 2}, {KWString(u"Serif"), 9.0, true, {2.0, 0.0, 0.0, 2.0}});
    attributed.setKern({1, 2}, 4.0);

    const TSAttributedString copy = CreateAttributedStringCopyForCaretInsertionInfo(attributed);
    EXPECT_EQ(copy.text(), attributed.text());
    const TSFontAttribute first{KWString(u"Sans"), 72.0, false, {1.0, 0.0, 0.0, 1.0}};
    const TSFontAttribute second{KWString(u"Serif"), 72.0, true, {1.0, 0.0, 0.0, 1.0}};
    for (std::int64_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(copy.fontAt(i), nullptr);
        EXPECT_EQ(*copy.fontAt(i), i < 2 ? first : second);
        EXPECT_FALSE(copy.hasKern(i));
    }
    // The original keeps its fonts and kerning.
    EXPECT_DOUBLE_EQ(attributed.fontAt(0)->size, 30.0);
    EXPECT_DOUBLE_EQ(attributed.kernAt(1), 4.0);
}

TEST_F(TXTextLayoutLayoutTest, DirectionalRunsAndVisualNumbering)
{
    struct Case {
        std::u16string text;
        std::vector<std::uint32_t> visual;
        std::vector<std::uint32_t> logical;
        std::vector<std::uint32_t> rightToLeft;
    };
    // Visual numbers: a left-to-right first run numbers runs first to last,
    // a right-to-left run counting down; a right-to-left first run walks the
    // runs last to first in display order, so its first letter is number 0
    // and the left-to-right run at the left end counts down.
    const Case cases[] = {
        {u"ab \u05D0\u05D1 cd", {0, 1, 2, 4, 3, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 1, 1, 0, 0, 0}},
        {u"\u05D0\u05D1 cd", {0, 1, 2, 4, 3}, {0, 1, 2, 3, 4}, {1, 1, 1, 0, 0}},
        {u"\u05D0 ab \u05D1", {0, 1, 3, 2, 4, 5}, {0, 1, 2, 3, 4, 5}, {1, 1, 0, 0, 1, 1}},
        {u"ab", {0, 1}, {0, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        auto layer = makeLayer(c.text);
        layout(*layer);
        // Directional runs: ubidi's logical runs.
        UErrorCode status = U_ZERO_ERROR;
        UBiDi* bidi = ubidi_open();
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(c.text.data()), static_cast<int32_t>(c.text.size()),
                      UBIDI_DEFAULT_LTR, nullptr, &status);
        std::vector<TXDirectionalRun> expected;
        for (int32_t at = 0; at < static_cast<int32_t>(c.text.size());) {
            int32_t limit = 0;
            UBiDiLevel level = 0;
            ubidi_getLogicalRun(bidi, at, &limit, &level);
            expected.push_back({at, limit - at, (level & 1) == 0});
            at = limit;
        }
        ubidi_close(bidi);
        auto runs = layer->getParagraphStyles().front()->getDirectionalRuns();
        std::sort(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.start < b.start; });
        EXPECT_EQ(runs, expected);
        std::vector<std::uint32_t> visual, logical, rightToLeft;
        for (const auto& [at, cluster] : layer->getComposedCharacters()) {
            visual.push_back(cluster.visualIndex);
            logical.push_back(cluster.logicalIndex);
            rightToLeft.push_back(cluster.rightToLeft);
        }
        EXPECT_EQ(visual, c.visual);
        EXPECT_EQ(logical, c.logical);
        EXPECT_EQ(rightToLeft, c.rightToLeft);
    }
}

TEST_F(TXTextLayoutLayoutTest, ComposedCharactersAreOneGlyphUnit)
{
    struct Case {
        std::u16string text;
        std::uint32_t composed;
    };
    const Case cases[] = {
        {u"e\u0301x", 2},                      // a combining accent with its base
        {u"x\u0301\u0323y", 2},                // two marks on x
        {u"a\U0001F44D\U0001F3FDb", 3},        // an emoji with its skin tone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        auto layer = makeLayer(c.text);
        layout(*layer);
        EXPECT_EQ(layer->getNumComposedCharacters(), c.composed);
        // Each glyph object's composed character holds its character, and
        // every glyph of a cluster counts the cluster's units from it.
        std::vector<bool> covered(c.text.size(), false);
        for (const auto& o : layer->getTextObjects()) {
            EXPECT_LE(o->composedCharacter.location, o->charIndex);
            EXPECT_GT(o->composedCharacter.location + o->composedCharacter.length, o->charIndex);
            EXPECT_GE(o->charCount, 1u);
            for (std::uint32_t i = o->charIndex; i < o->charIndex + o->charCount && i < c.text.size(); ++i)
                covered[i] = true;
        }
        EXPECT_EQ(std::count(covered.begin(), covered.end(), true), static_cast<long>(c.text.size()));
    }
    // The base glyph of a precomposed accent stands for both units.
    auto layer = makeLayer(u"e\u0301");
    layout(*layer);
    ASSERT_EQ(layer->getTextObjects().size(), 1u);
    EXPECT_EQ(layer->getTextObjects()[0]->charCount, 2u);
}

TEST_F(TXTextLayoutLayoutTest, AlignmentsAndTheLastLineRule)
{
    const std::u16string text = u"aa bb cc dd";
    const double width = 40.0;
    const std::vector<double> advance = unitAdvances(text);
    const auto ends = referenceBreaks(text, width);
    ASSERT_GE(ends.size(), 2u);
    for (int alignment = 0; alignment <= 6; ++alignment) {
        SCOPED_TRACE("alignment " + std::to_string(alignment));
        auto layer = makeLayer(text, TXTextLayout::kLayoutParagraph, width);
        layer->getParagraphStyles().front()->setAlignment(alignment);
        layout(*layer);
        const auto& objects = layer->getTextObjects();
        std::size_t lineStart = 0;
        for (std::size_t line = 0; line < ends.size(); ++line) {
            std::size_t visibleEnd = ends[line];
            while (visibleEnd > lineStart && text[visibleEnd - 1] == u' ')
                --visibleEnd;
            const double visible = std::accumulate(advance.begin() + static_cast<long>(lineStart),
                                                   advance.begin() + static_cast<long>(visibleEnd), 0.0);
            const bool last = line + 1 == ends.size();
            const bool justified = (alignment >= 3 && alignment <= 5 && !last) || alignment == 6;
            double left = 0.0;
            if (!justified) {
                const double flush = (alignment == 1 || alignment == 4) ? 0.5 : (alignment == 2 || alignment == 5) ? 1.0 : 0.0;
                left = (width - visible) * flush;
            }
            const TXTextObject& first = *objects[lineStart];
            const TXTextObject& lastVisible = *objects[visibleEnd - 1];
            EXPECT_NEAR(first.getLayoutRealPos(), left, 1e-9) << line;
            const double right = lastVisible.getLayoutRealPos() + lastVisible.advance;
            if (justified && text.substr(lineStart, visibleEnd - lineStart).find(u' ') != std::u16string::npos)
                EXPECT_NEAR(right, width, 1e-9) << line;
            else
                EXPECT_NEAR(right, left + visible, 1e-9) << line;
            lineStart = ends[line];
        }
    }
}

TEST_F(TXTextLayoutLayoutTest, TabsOfEachType)
{
    const std::u16string text = u"a\t12.5";
    const std::vector<double> advance = unitAdvances(text);
    const double all = advance[2] + advance[3] + advance[4] + advance[5];
    const double integral = advance[2] + advance[3];
    struct Case {
        TXTabType type;
        double expected;
    };
    const Case cases[] = {
        {kTXTabLeft, 100.0},
        {kTXTabCenter, 100.0 - all * 0.5},
        {kTXTabRight, 100.0 - all},
        {kTXTabDecimal, 100.0 - integral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto layer = makeLayer(text);
        layer->getParagraphStyles().front()->insertTab(100.0, c.type);
        layout(*layer);
        ASSERT_EQ(layer->getTextObjects().size(), 6u);
        EXPECT_NEAR(layer->getTextObjects()[2]->getLayoutRealPos(), c.expected, 1e-9);
    }
    // Without tab stops: the default interval of 28.
    auto layer = makeLayer(text);
    layout(*layer);
    EXPECT_NEAR(layer->getTextObjects()[2]->getLayoutRealPos(), 28.0, 1e-9);
}

TEST_F(TXTextLayoutLayoutTest, VerticalTextRunsDownItsColumn)
{
    auto layer = makeLayer(u"ab c");
    layer->getDirectionChannel().setValue(kCMTimeZero, 1.0);
    layout(*layer);
    const Reference ref = directShape(u"ab c", HB_DIRECTION_TTB, "DejaVuSans", kFontSize);
    const auto& objects = layer->getTextObjects();
    ASSERT_EQ(objects.size(), ref.glyphs.size());
    for (std::size_t g = 0; g < objects.size(); ++g) {
        EXPECT_EQ(objects[g]->glyphID, ref.glyphs[g]);
        EXPECT_NEAR(objects[g]->advance, ref.advances[g], 1e-9);
    }
    // Down the column: each glyph's place is its vertical origin's offset
    // less the advances above it.
    double pen = 0.0;
    for (std::size_t g = 0; g < objects.size(); ++g) {
        EXPECT_NEAR(objects[g]->getLayoutRealPos(), -ref.vOriginsX[g] - pen, 1e-9) << g;
        pen += ref.advances[g];
    }
    // A space of vertical text is a square of its width.
    const TXTextObject& space = *objects[2];
    EXPECT_EQ(space.glyphBounds, (KWRect<double>{0, 0, space.advance, space.advance}));
}

TEST_F(TXTextLayoutLayoutTest, LinesStackDownByTheirSpacing)
{
    auto layer = makeLayer(u"ab\ncd");
    layout(*layer);
    const auto& p = layer->getParagraphStyles();
    const TXLineMetrics& first = p[0]->getLineMetrics().front();
    const TXLineMetrics& second = p[1]->getLineMetrics().front();
    const double spacing = p[0]->getLineSpacingChannel().getValueAsDouble(kCMTimeZero);
    const auto& objects = layer->getTextObjects();
    const double y0 = objects[0]->getPosition(kCMTimeZero).y;
    const double y1 = objects[3]->getPosition(kCMTimeZero).y;
    EXPECT_NEAR(y0 - y1, spacing + second.ascender - first.descender, 1e-9);
    EXPECT_GT(first.ascender, 0.0);
    EXPECT_LT(first.descender, 0.0);
}

TEST_F(TXTextLayoutLayoutTest, TheSequenceBaselineRaisesEachCharacter)
{
    // The layer's own sequence baseline adds to the style's, also in scroll
    // and crawl, where the style's baseline is not used.
    struct Case {
        int method;
        double styleBaseline, sequenceBaseline, rise;
    };
    const Case cases[] = {
        {TXTextLayout::kLayoutType, 0.0, 5.0, 5.0},       {TXTextLayout::kLayoutType, 3.0, -2.0, 1.0},
        {TXTextLayout::kLayoutParagraph, 3.0, 4.0, 7.0}, {TXTextLayout::kLayoutScroll, 3.0, 4.0, 4.0},
        {TXTextLayout::kLayoutCrawl, 3.0, -6.0, -6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << ", sequence " << c.sequenceBaseline);
        auto plain = makeLayer(u"ab", c.method, 300.0);
        auto raised = makeLayer(u"ab", c.method, 300.0);
        raised->getStyleList().front()->getBaselineChannel().setValue(kCMTimeZero, c.styleBaseline);
        auto* sequence = dynamic_cast<QVChannel*>(
            raised->getSequenceChannels().findChannel(TXSequenceChannels::kBaselineID, 0, 0));
        ASSERT_NE(sequence, nullptr);
        sequence->setValue(kCMTimeZero, c.sequenceBaseline);
        layout(*plain);
        layout(*raised);
        ASSERT_EQ(raised->getTextObjects().size(), 2u);
        for (std::size_t g = 0; g < 2; ++g) {
            const KWVector3<double> a = plain->getTextObjects()[g]->getPosition(kCMTimeZero);
            const KWVector3<double> b = raised->getTextObjects()[g]->getPosition(kCMTimeZero);
            EXPECT_NEAR(b.y - a.y, c.rise, 1e-9) << g;
            EXPECT_NEAR(b.x, a.x, 1e-9) << g;
        }
    }
}

TEST_F(TXTextLayoutLayoutTest, TypographicBoxFollowsTheMarginScaleDepthAndAlignment)
{
    // Two lines in a box 20 high: the text shrinks to fit.
    auto layer = makeLayer(u"ab cd\ngh", TXTextLayout::kLayoutParagraph, 200.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, 10.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, -10.0);
    auto* scaleToMargins =
        dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID));
    ASSERT_NE(scaleToMargins, nullptr);
    scaleToMargins->setValue(kCMTimeZero, 3.0);
    layout(*layer);
    for (const auto& p : layer->getParagraphStyles())
        p->getLineSpacingChannel().setValue(kCMTimeZero, 6.0);
    layout(*layer);
    const QVRenderState t0(kCMTimeZero);
    const double scale = layer->getBothMarginScale(kCMTimeZero);
    ASSERT_NE(scale, 1.0);

    // The lines stack at the spacing times the scale.
    KWBox<double> box;
    layer->getTypographicBox(&box, t0, false);
    double h = 0.0;
    unsigned lines = 0;
    for (const auto& p : layer->getParagraphStyles())
        for (const TXLineMetrics& m : p->getLineMetrics())
            h += m.ascender - m.descender, ++lines;
    ASSERT_EQ(lines, 2u);
    EXPECT_NEAR(box.maxY - box.minY, h + 6.0 * scale, 1e-9);

    // With the alignment offset, once the paragraph margins are set up.
    ASSERT_TRUE(layer->getMarginCache(TXTextLayout::kParagraphMargins).cached);
    double ax = 0.0, ay = 0.0;
    layer->getAlignmentOffset(ax, ay, t0);
    ASSERT_NE(ay, 0.0);
    KWBox<double> aligned;
    layer->getTypographicBox(&aligned, t0, true);
    EXPECT_NEAR(aligned.minX, box.minX + ax, 1e-9);
    EXPECT_NEAR(aligned.maxX, box.maxX + ax, 1e-9);
    EXPECT_NEAR(aligned.minY, box.minY + ay, 1e-9);
    EXPECT_NEAR(aligned.maxY, box.maxY + ay, 1e-9);
    layer->setLayoutMethod(TXTextLayout::kLayoutType);
    layout(*layer);
    KWBox<double> typeBox, typeAligned;
    layer->getTypographicBox(&typeBox, t0, false);
    layer->getTypographicBox(&typeAligned, t0, true);
    EXPECT_EQ(typeAligned, typeBox) << "type layout has no margins to align to";

    // Extruded glyphs give the box their depth: front and back faces.
    struct Case {
        int direction;
        double minZ, maxZ;
    };
    QV3DExtrusionProperties& extrusion = layer->getStyleList().front()->getExtrusionProperties();
    extrusion.getDepthChannel().setValue(kCMTimeZero, 8.0);
    extrusion.getFrontProfileChannel().setValue(kCMTimeZero, 0.0);
    extrusion.getBackProfileChannel().setValue(kCMTimeZero, 0.0);
    for (const Case c : {Case{0, -8.0, 0.0}, Case{1, 0.0, 8.0}, Case{2, -4.0, 4.0}}) {
        extrusion.getDirectionChannel().setValue(kCMTimeZero, c.direction);
        KWBox<double> deep;
        layer->getTypographicBox(&deep, t0, false);
        EXPECT_DOUBLE_EQ(deep.minZ, c.minZ) << c.direction;
        EXPECT_DOUBLE_EQ(deep.maxZ, c.maxZ) << c.direction;
        EXPECT_EQ(deep.minY, typeBox.minY) << "depth leaves the plane's box";
    }
}

TEST_F(TXTextLayoutLayoutTest, TypographicBoxStacksTheLines)
{
    auto layer = makeLayer(u"ab\ncd\n", TXTextLayout::kLayoutType);
    KWBox<double> untouched(1, 2, 3, 4, 5, 6);
    auto empty = makeLayer(u"", TXTextLayout::kLayoutType);
    layout(*empty);
    empty->getTypographicBox(&untouched, QVRenderState(kCMTimeZero), false);
    EXPECT_EQ(untouched, (KWBox<double>(1, 2, 3, 4, 5, 6))) << "an empty string leaves the box";

    layout(*layer);
    const auto& p = layer->getParagraphStyles();
    ASSERT_EQ(p.size(), 3u);
    const TXLineMetrics& l1 = p[0]->getLineMetrics().front();
    const TXLineMetrics& l2 = p[1]->getLineMetrics().front();
    const double g = p[0]->getLineSpacingChannel().getValueAsDouble(kCMTimeZero);
    KWBox<double> box;
    layer->getTypographicBox(&box, QVRenderState(kCMTimeZero), false);
    // The second line's top lies at the first line's descender less the
    // step; the empty last paragraph adds nothing.
    EXPECT_NEAR(box.maxY, l1.ascender, 1e-9);
    EXPECT_NEAR(box.minY, l1.descender - g - (l2.ascender - l2.descender), 1e-9);
    EXPECT_NEAR(box.maxX - box.minX, std::max(p[0]->getWidth(), p[1]->getWidth()), 1e-9);
}

// The typographic rectangle counts every line, the line of a paragraph
// without characters too: text ending in a line feed reaches down to its
// empty last line, one line-spacing step below the others.
TEST_F(TXTextLayoutLayoutTest, TypographicBoundsKeepTheLinesOfEmptyParagraphs)
{
    KWRect<double> untouched(1, 2, 3, 4);
    auto empty = makeLayer(u"", TXTextLayout::kLayoutType);
    layout(*empty);
    empty->getTypographicBounds(&untouched, QVRenderState(kCMTimeZero), false, false);
    EXPECT_EQ(untouched, (KWRect<double>(1, 2, 3, 4))) << "an empty string leaves the rectangle";

    for (const std::u16string& text : {std::u16string(u"ab\ncd\n"), std::u16string(u"\nab"), std::u16string(u"ab")}) {
        SCOPED_TRACE(utf8(text));
        auto layer = makeLayer(text, TXTextLayout::kLayoutType);
        auto* layerSpacing =
            dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kLineSpacingID));
        ASSERT_NE(layerSpacing, nullptr);
        layerSpacing->setValue(kCMTimeZero, 10.0);
        layout(*layer);
        // The stacking of the lines: the first top at its ascender, then
        // the first step G - d, each later step H + G.
        double cursor = 0.0, top = 0.0, bottom = 0.0, width = 0.0;
        unsigned k = 0;
        for (const auto& p : layer->getParagraphStyles()) {
            const double g = p->getLineSpacingChannel().getValueAsDouble(kCMTimeZero) + 10.0;
            for (const TXLineMetrics& m : p->getLineMetrics()) {
                const double h = std::fabs(m.ascender - m.descender);
                const double lineTop = k == 0 ? m.ascender : cursor;
                top = k == 0 ? lineTop : std::max(top, lineTop);
                bottom = k == 0 ? lineTop - h : std::min(bottom, lineTop - h);
                width = std::max(width, std::fabs(p->getWidth()));
                cursor -= k == 0 ? g - m.descender : h + g;
                ++k;
            }
        }
        ASSERT_EQ(k, layer->getParagraphStyles().size());
        KWRect<double> rect;
        layer->getTypographicBounds(&rect, QVRenderState(kCMTimeZero), false, false);
        EXPECT_NEAR(rect.x, 0.0, 1e-9);
        EXPECT_NEAR(rect.y + rect.height, top, 1e-9);
        EXPECT_NEAR(rect.y, bottom, 1e-9);
        EXPECT_NEAR(rect.width, width, 1e-9);
        KWBox<double> box;
        layer->getTypographicBox(&box, QVRenderState(kCMTimeZero), false);
        if (text.back() == u'\n') {
            EXPECT_NEAR(rect.height, box.maxY - box.minY + 10.0, 1e-9) << "the empty last line, one step lower";
        }
    }
}

TEST_F(TXTextLayoutLayoutTest, CrawlsPutParagraphsOnOneLine)
{
    for (const std::u16string& text : {std::u16string(u"ab\ncd\nef"), std::u16string(u"\u05D0\u05D1\n\u05D2\n\u05D3\u05D4")}) {
        SCOPED_TRACE(utf8(text));
        auto layer = makeLayer(text, TXTextLayout::kLayoutCrawl, 300.0);
        layout(*layer);
        const auto& p = layer->getParagraphStyles();
        const bool reversed = p.front()->isRightToLeft();
        // Each paragraph starts where the ones placed before it end.
        std::vector<std::size_t> order{0, 1, 2};
        if (reversed)
            std::reverse(order.begin(), order.end());
        double before = 0.0;
        double y = 0.0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const TXParagraphStyle& paragraph = *p[order[k]];
            const TXTextObject& first = *layer->getTextObjects()[paragraph.getFirstGlyph()];
            double ax = 0, ay = 0;
            layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
            EXPECT_NEAR(first.getPosition(kCMTimeZero).x, ax + before + first.getLayoutRealPos(), 1e-9) << k;
            if (k == 0)
                y = first.getPosition(kCMTimeZero).y;
            EXPECT_NEAR(first.getPosition(kCMTimeZero).y, y, 1e-9) << "one line";
            before += paragraph.getWidth();
        }
    }
}

TEST_F(TXTextLayoutLayoutTest, LayoutIsLazy)
{
    auto layer = makeLayer(u"aa\nbb\ncc", TXTextLayout::kLayoutParagraph, 200.0);
    layout(*layer);
    const std::uint64_t first = layer->getParagraphLayoutCount();
    EXPECT_EQ(first, 3u);
    layout(*layer);
    EXPECT_EQ(layer->getParagraphLayoutCount(), first) << "nothing changed";

    // An edit of paragraph 2 of 3 lays out only paragraph 2; paragraph 3's
    // glyph objects stay, renumbered.
    const std::shared_ptr<TXTextObject> third = layer->getTextObjects().back();
    layer->setString(KWString("aa\nbXb\ncc"), false);
    layer->updateParagraphStylesAfterTextInsert(4, 1);
    layer->getStyleRuns().back()->setRange(0, 9);
    layout(*layer);
    EXPECT_EQ(layer->getParagraphLayoutCount(), first + 1);
    EXPECT_EQ(layer->getTextObjects().back(), third);
    EXPECT_EQ(third->charIndex, 8u);
    EXPECT_EQ(third->index, layer->getTextObjects().size() - 1);
    EXPECT_EQ(glyphChars(*layer), referenceGlyphs(u"aa\nbXb\ncc", allBreaks(*layer)));

    // What does not change the layout relays nothing; size, kerning and
    // font do.
    std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool relays;
    };
    const Change changes[] = {
        {"slant", [&] { style->getSlantChannel().setValue(kCMTimeZero, 0.3); }, false},
        {"size", [&] { style->setSize(20.0); }, true},
        {"kerning", [&] { layer->setKerningAtCharOffset(1.5, 1); }, true},
        {"font", [&] { style->setFont(KWString("DejaVuSerif")); }, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::uint64_t before = layer->getParagraphLayoutCount();
        KWHash128 hashBefore{}, hashAfter{};
        layer->doLayout(QVRenderState(kCMTimeZero), &hashBefore);
        change.apply();
        layer->doLayout(QVRenderState(kCMTimeZero), &hashAfter);
        EXPECT_EQ(layer->getParagraphLayoutCount() > before, change.relays);
        EXPECT_EQ(hashAfter != hashBefore, change.relays);
    }
}

TEST_F(TXTextLayoutLayoutTest, TextHashFollowsEachInput)
{
    auto layer = makeLayer(u"ab\ncd", TXTextLayout::kLayoutParagraph, 200.0);
    auto hashOf = [&] {
        KWHash128 h{};
        layer->doLayout(QVRenderState(kCMTimeZero), &h);
        return h;
    };
    std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    const std::function<void()> inputs[] = {
        [&] { layer->setString(KWString("ab\nce"), false); },
        [&] { layer->getLeftMarginChannel().setValue(kCMTimeZero, -5.0); },
        [&] { layer->getRightMarginChannel().setValue(kCMTimeZero, 300.0); },
        [&] { layer->getDirectionChannel().setValue(kCMTimeZero, 1.0); },
        [&] { layer->getParagraphStyles()[1]->getLineSpacingChannel().setValue(kCMTimeZero, 4.0); },
        [&] { style->getTrackingChannel().setValue(kCMTimeZero, 0.1); },
        [&] { style->getBaselineChannel().setValue(kCMTimeZero, 3.0); },
        [&] { style->getMonospaceChannel().setValue(kCMTimeZero, 1.0); },
        [&] { layer->setKerningAtCharOffset(2.0, 0); },
    };
    KWHash128 previous = hashOf();
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        inputs[i]();
        const KWHash128 next = hashOf();
        EXPECT_NE(next, previous) << "input " << i;
        previous = next;
    }
}

TEST_F(TXTextLayoutLayoutTest, ANarrowBoxStillEnds)
{
    // Every line holds at least one composed character, so the loop ends.
    for (double width : {1.0, 0.5, 1e-9}) {
        auto layer = makeLayer(u"Hello e\u0301 world", TXTextLayout::kLayoutParagraph, width);
        layout(*layer);
        const auto& breaks = allBreaks(*layer);
        ASSERT_FALSE(breaks.empty());
        EXPECT_EQ(breaks.back(), 14u);
        EXPECT_TRUE(std::find(breaks.begin(), breaks.end(), 7u) == breaks.end()) << "e and its accent stay together";
    }
}

TEST_F(TXTextLayoutLayoutTest, MarginScaleOfEmptyMeasureIsOne)
{
    // Only spaces (trailing white space is not measured) or only empty
    // lines measure 0; the scale stays 1 and every font stays finite.
    for (const std::u16string text : {u"    ", u"\n\n", u"ab"}) {
        SCOPED_TRACE(utf8(text));
        auto layer = makeLayer(text, TXTextLayout::kLayoutParagraph, 200.0);
        layer->getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID);
        auto* scale = dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID));
        ASSERT_NE(scale, nullptr);
        scale->setValue(kCMTimeZero, 1.0);
        layout(*layer);
        EXPECT_TRUE(std::isfinite(layer->getInlineMarginScale()));
        EXPECT_EQ(layer->getInlineMarginScale(), 1.0);
        for (const auto& o : layer->getTextObjects())
            EXPECT_TRUE(std::isfinite(o->getLayoutRealPos()));
    }
}

TEST_F(TXTextLayoutLayoutTest, KerningFollowsEdits)
{
    struct Case {
        std::map<std::int64_t, double> before;
        bool insert;
        std::int64_t at, count;
        std::map<std::int64_t, double> after;
    };
    const Case cases[] = {
        {{{3, 2.0}, {7, -1.0}}, true, 3, 2, {{5, 2.0}, {9, -1.0}}},
        {{{3, 2.0}, {7, -1.0}}, true, 8, 2, {{3, 2.0}, {7, -1.0}}},
        {{{2, 1.0}, {4, 3.0}, {6, 5.0}}, false, 2, 2, {{2, 3.0}, {4, 5.0}}},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer(u"0123456789abc");
        for (const auto& [k, v] : c.before)
            layer->setKerning(k, v);
        if (c.insert)
            layer->updateKerningsAfterTextInsertion(c.at, c.count);
        else
            layer->updateKerningsAfterTextDeletion(c.at, c.count);
        EXPECT_EQ(layer->getKernings(), c.after);
    }
    auto layer = makeLayer(u"0123456789abcdefgh");
    for (const auto& [k, v] : std::map<std::int64_t, double>{{9, 1}, {10, 2}, {14, 3}, {15, 4}})
        layer->setKerning(k, v);
    std::map<std::int64_t, double> spacing;
    layer->getKerningsForRange(10, 5, spacing);
    EXPECT_EQ(spacing, (std::map<std::int64_t, double>{{0, 2.0}, {4, 3.0}}));

    // Tracking of a whole string: every character but the last gets it.
    auto tracked = makeLayer(u"abc");
    tracked->getStyleList().front()->setSize(20.0);
    tracked->getStyleList().front()->getTrackingChannel().setValue(kCMTimeZero, 0.1);
    std::map<std::int64_t, double> track;
    tracked->getTrackingForRange(0, 3, kCMTimeZero, track);
    EXPECT_EQ(track.size(), 2u);
    EXPECT_NEAR(track[0], 2.0, 1e-6);
    EXPECT_NEAR(track[1], 2.0, 1e-6);
    // A kerned pair in the layout widens by the kerning.
    layout(*tracked);
    const double plain = tracked->getTextObjects()[1]->getLayoutRealPos();
    tracked->setKerningAtCharOffset(5.0, 0);
    layout(*tracked);
    EXPECT_NEAR(tracked->getTextObjects()[1]->getLayoutRealPos(), plain + 5.0, 1e-9);
}

TEST_F(TXTextLayoutLayoutTest, LineQueries)
{
    auto layer = makeLayer(u"Hello world\nab", TXTextLayout::kLayoutParagraph, 40.0);
    layout(*layer);
    const std::uint64_t* breaks = nullptr;
    const unsigned count = layer->getLineBreaks(&breaks);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(breaks[0], 6u);
    EXPECT_EQ(breaks[1], 12u);
    EXPECT_EQ(layer->getLineCount(), 3);
    EXPECT_EQ(layer->getLineBreaks(nullptr), 0u);
    EXPECT_EQ(layer->getLineOffset(0), 0u);
    EXPECT_EQ(layer->getLineOffset(2), 12u);
    EXPECT_EQ(layer->getLineOffset(9), 0u);
    EXPECT_TRUE(TXTextLayout::isLineBreak(6, breaks, count));
    EXPECT_FALSE(TXTextLayout::isLineBreak(7, breaks, count));
    EXPECT_FALSE(TXTextLayout::isLineBreak(6, nullptr, count));
    struct Case {
        std::uint64_t offset;
        unsigned line;
    };
    for (const Case c : {Case{0, 0}, Case{5, 0}, Case{6, 1}, Case{11, 1}, Case{12, 2}, Case{99, 2}})
        EXPECT_EQ(layer->getLine(c.offset), c.line) << c.offset;
    std::uint64_t s = 0, e = 0;
    layer->getLineOffsets(1, &s, &e);
    EXPECT_EQ(s, 6u);
    EXPECT_EQ(e, 12u);
    layer->getLineOffsets(2, &s, &e);
    EXPECT_EQ(s, 12u);
    EXPECT_EQ(e, 14u);

    // An empty string: one line, one empty left-to-right run, no glyphs.
    auto empty = makeLayer(u"", TXTextLayout::kLayoutParagraph, 40.0);
    layout(*empty);
    EXPECT_EQ(empty->getLineCount(), 1);
    EXPECT_TRUE(empty->getTextObjects().empty());
    EXPECT_EQ(empty->getParagraphStyles().front()->getDirectionalRuns(),
              (std::vector<TXDirectionalRun>{{0, 0, true}}));
    EXPECT_EQ(empty->getLineOffset(0), 0u);
}

TEST_F(TXTextLayoutLayoutTest, GlyphObjectRules)
{
    TXTextObject fresh(nullptr, 7);
    EXPECT_EQ(fresh.getID(), 7u);
    EXPECT_TRUE(fresh.simulationIsObjectAlive(kCMTimeZero));
    EXPECT_TRUE(fresh.glyphDirty);
    EXPECT_TRUE(fresh.isValid);
    EXPECT_TRUE(fresh.visible);
    EXPECT_EQ(fresh.minMipmapSize, 2.0);
    EXPECT_TRUE(fresh.glyphBounds.isEmpty());
    fresh.glyphDirty = false;
    fresh.setSubstituteFontID(0);
    EXPECT_FALSE(fresh.glyphDirty) << "the same font";
    fresh.setGlyphID(0);
    EXPECT_TRUE(fresh.hasGlyph);
    EXPECT_FALSE(fresh.glyphDirty) << "the same glyph";
    fresh.setGlyphID(5);
    EXPECT_TRUE(fresh.glyphDirty);
    EXPECT_EQ(fresh.getPosition(kCMTimeZero).x, 0.0) << "no layer";

    auto layer = makeLayer(u"ab");
    layout(*layer);
    const TXTextObject& source = *layer->getTextObjects()[1];
    TXTextObject copy(source, layer.get());
    EXPECT_EQ(copy.styleRun, nullptr);
    EXPECT_TRUE(copy.characters.utf16().empty());
    EXPECT_FALSE(copy.hasGlyph);
    EXPECT_EQ(copy.lineOrigin[0], 0.0);
    EXPECT_EQ(copy.glyphID, source.glyphID);
    EXPECT_EQ(copy.glyphBounds, source.glyphBounds);
    EXPECT_EQ(copy.layoutRealPos, source.layoutRealPos);
    EXPECT_EQ(copy.charIndex, 0u);
    KWVector3<double> p;
    TXTextObject::getPathPosition(p, 0);
    EXPECT_EQ(p.y, 40.0);
    EXPECT_EQ(p.z, 0.0);
}

TEST_F(TXTextLayoutLayoutTest, AlignmentOffsetsPlaceTheBlock)
{
    // Paragraph method, horizontal: top alignment puts the first baseline
    // one ascender below the top margin, starting at the left margin.
    auto layer = makeLayer(u"ab\ncd", TXTextLayout::kLayoutParagraph, 200.0);
    layer->getLeftMarginChannel().setValue(kCMTimeZero, -50.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, 80.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, -20.0);
    layout(*layer);
    const TXLineMetrics& first = layer->getParagraphStyles()[0]->getLineMetrics().front();
    double ax = 0, ay = 0;
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    EXPECT_DOUBLE_EQ(ax, -50.0);
    EXPECT_DOUBLE_EQ(ay, 80.0 - first.ascender);
    const auto& a = *layer->getTextObjects().front();
    EXPECT_NEAR(a.getPosition(kCMTimeZero).x, -50.0 + a.getLayoutRealPos(), 1e-9);
    EXPECT_NEAR(a.getPosition(kCMTimeZero).y, 80.0 - first.ascender, 1e-9);

    // Middle: the block's middle on the box's middle.
    layer->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, 1.0);
    double h = 0.0;
    const auto& ps = layer->getParagraphStyles();
    for (const auto& p : ps)
        for (const TXLineMetrics& m : p->getLineMetrics())
            h += m.ascender - m.descender + p->getLineSpacingChannel().getValueAsDouble(kCMTimeZero);
    h -= ps.back()->getLineSpacingChannel().getValueAsDouble(kCMTimeZero);
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    EXPECT_NEAR(ay, 80.0 - first.ascender - 0.5 * 100.0 + 0.5 * h, 1e-9);

    // Crawl: the text ends at the right margin, its lowest descender on the
    // bottom margin.
    layer->setLayoutMethod(TXTextLayout::kLayoutCrawl);
    layer->unlockMargins();
    layer->getLeftMarginChannel().setValue(kCMTimeZero, -50.0);
    layer->getRightMarginChannel().setValue(kCMTimeZero, 199.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, 80.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, -20.0);
    layout(*layer);
    double widths = 0.0, lowest = 0.0;
    for (const auto& p : ps) {
        widths += p->getWidth() * p->getLineCount();
        for (const TXLineMetrics& m : p->getLineMetrics())
            lowest = std::min(lowest, m.descender);
    }
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    EXPECT_NEAR(ax, 199.0 - widths, 1e-9);
    EXPECT_NEAR(ay, -20.0 - lowest, 1e-9);

    // Type method: a right-aligned paragraph sits left of the origin by its
    // width, a centred one by half; left and justified ones at 0.
    auto typed = makeLayer(u"abc", TXTextLayout::kLayoutType);
    layout(*typed);
    TXParagraphStyle* p = typed->getParagraphStyles().front().get();
    struct Case {
        int alignment;
        double ax;
    };
    for (const Case c : {Case{0, 0.0}, Case{1, -0.5 * p->getWidth()}, Case{2, -p->getWidth()}, Case{3, 0.0},
                         Case{4, -0.5 * p->getWidth()}, Case{5, -p->getWidth()}, Case{6, 0.0}}) {
        double x = 7.0, y = 7.0;
        typed->getAlignmentOffsetForParagraph(p, &x, &y, c.alignment, TXTextLayout::kLayoutType, 0.0, 0.0);
        EXPECT_NEAR(x, c.ax, 1e-12) << c.alignment;
    }
    // The first baseline runs along the paragraph's width.
    KWVector2<double> start, end;
    typed->getBaseline(start, end, QVRenderState(kCMTimeZero));
    EXPECT_EQ(start.x, 0.0);
    EXPECT_NEAR(end.x, p->getWidth(), 1e-12);
}

// A first paragraph running right to left puts the new paragraph box to the
// left of the text's origin: its widened width back from the bounds' x.
TEST_F(TXTextLayoutLayoutTest, ARightToLeftFirstParagraphOpensItsBoxToTheLeft)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"\u05D0\u05D1\u05D2 \u05D3\u05D4", "DejaVuSans", 24.0);
    ASSERT_TRUE(layer->getParagraphStyles().front()->isRightToLeft());
    KWRect<double> r;
    layer->getTypographicBounds(&r, QVRenderState(kCMTimeZero), true, false);
    ASSERT_GT(r.width, 10.0);
    layer->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    const double wide = r.width + 2.0;
    EXPECT_NEAR(layer->getLeftMarginChannel().getValueAsDouble(kCMTimeZero), r.x - wide, 1e-9);
    EXPECT_NEAR(layer->getRightMarginChannel().getValueAsDouble(kCMTimeZero), r.x, 1e-9);
}

TEST_F(TXTextLayoutLayoutTest, MarginMethodsKeepTheirMargins)
{
    auto margins = [](const TXTextLayout& l) {
        return std::vector<double>{l.getLeftMarginChannel().getValueAsDouble(kCMTimeZero),
                                   l.getRightMarginChannel().getValueAsDouble(kCMTimeZero),
                                   l.getTopMarginChannel().getValueAsDouble(kCMTimeZero),
                                   l.getBottomMarginChannel().getValueAsDouble(kCMTimeZero)};
    };
    // An empty string in a 48-point style: 300 wide, the top at the size.
    std::unique_ptr<TXTextLayout> empty(TXTextLayout::create(KWString("Text"), 0));
    empty->getStyleList().front()->setSize(48.0);
    empty->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    EXPECT_EQ(margins(*empty), (std::vector<double>{0.0, 300.0, 48.0, -252.0}));
    EXPECT_TRUE(empty->getMarginCache(TXTextLayout::kParagraphMargins).cached);

    // Scroll margins are made once and cached as whole numbers; switching
    // to paragraph and back restores them.
    empty->setLayoutMethod(TXTextLayout::kLayoutScroll);
    ASSERT_TRUE(empty->getMarginCache(TXTextLayout::kScrollMargins).cached);
    empty->unlockMargins();
    empty->getLeftMarginChannel().setValue(kCMTimeZero, -10.4);
    empty->getRightMarginChannel().setValue(kCMTimeZero, 20.6);
    empty->cacheMargins(TXTextLayout::kLayoutScroll);
    empty->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    EXPECT_EQ(margins(*empty), (std::vector<double>{0.0, 300.0, 48.0, -252.0}));
    empty->setLayoutMethod(TXTextLayout::kLayoutScroll);
    EXPECT_EQ(margins(*empty)[0], -10.0);
    EXPECT_EQ(margins(*empty)[1], 21.0);

    // Interlocking: left never passes right, bottom never passes top;
    // without setSliders the sliders only widen.
    empty->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    auto& left = empty->getLeftMarginChannel();
    auto& right = empty->getRightMarginChannel();
    left.setSliderMin(-1000.0);
    right.setSliderMax(1000.0);
    empty->interlockMargins(false);
    EXPECT_EQ(left.getSliderMin(), -1000.0);
    EXPECT_EQ(right.getSliderMax(), 1000.0);
    EXPECT_EQ(left.getMax(), 300.0);
    EXPECT_EQ(right.getMin(), 0.0);
    empty->interlockMargins(true);
    EXPECT_EQ(left.getSliderMin(), 0.0);
    EXPECT_EQ(right.getSliderMax(), 300.0);
    empty->unlockMargins();
    EXPECT_GT(left.getMax(), 1e38);

    // Paragraph bounds from margins whose right lies left of the left.
    empty->getRightMarginChannel().setValue(kCMTimeZero, -40.0);
    KWRect<double> box;
    empty->getParagraphBounds(box);
    EXPECT_EQ(box.x, -40.0);
    EXPECT_EQ(box.width, 40.0);
}

class EmojiHost : public QVHostApplicationDelegate {
public:
    std::optional<bool> wantsToScaleEmojiToCapHeight() const override { return true; }
};

TEST_F(TXTextLayoutLayoutTest, EmojiScaleToTheCapHeightOfTheTextAroundThem)
{
    // "H" in a serif face, then a smiling face in the emoji face: its box
    // grows to the height of the capital beside it and sits on the baseline.
    auto make = [&] {
        auto layer = makeLayer(u"H\U0001F600");
        EXPECT_TRUE(layer->splitStyleRunsInRange({1, 2}));
        layer->getStyleRuns()[0]->getStyle()->setFont(KWString("DejaVuSerif"));
        layer->getStyleRuns()[1]->getStyle()->setFont(KWString("OrvaneColorEmoji"));
        layout(*layer);
        return layer;
    };
    auto plain = make();
    ASSERT_EQ(plain->getTextObjects().size(), 2u);
    const TXTextObject& plainEmoji = *plain->getTextObjects()[1];
    ASSERT_TRUE(plainEmoji.isEmoji) << plainEmoji.substituteFontName.toUTF8() << " / "
                                    << plain->getStyleRuns()[1]->getStyle()->getFontName().toUTF8();
    const KWRect<double> box = plainEmoji.glyphBounds;
    const double capital = plain->getTextObjects()[0]->glyphBounds.height;
    ASSERT_GT(box.height, 0.0);
    EXPECT_EQ(plain->getEmojiCapHeightScale(), 1.0) << "without the host's wish nothing is scaled";
    EXPECT_EQ(plain->getEmojiBaselineShift(), 0.0);
    EXPECT_EQ(plainEmoji.lineOrigin[1], 0.0);

    EmojiHost host;
    QVHostApplicationDelegateHandler handler(&host);
    TXTextLayout::setHostApplicationDelegateHandler(&handler);
    auto scaled = make();
    TXTextLayout::setHostApplicationDelegateHandler(nullptr);
    const TXTextObject& emoji = *scaled->getTextObjects()[1];
    const double ratio = scaled->getEmojiCapHeightScale();
    EXPECT_NE(ratio, 1.0);
    EXPECT_NEAR(ratio, capital / box.height, 0.05 * capital / box.height);
    EXPECT_DOUBLE_EQ(scaled->getEmojiBaselineShift(), -box.y);
    EXPECT_NEAR(emoji.glyphBounds.height, capital, 0.6) << "as high as the capital";
    EXPECT_NEAR(emoji.lineOrigin[1], ratio * -box.y, 1e-9);
    EXPECT_NEAR(emoji.glyphBounds.y + emoji.lineOrigin[1], 0.0, 0.6) << "on the baseline";
    EXPECT_EQ(scaled->getTextObjects()[0]->lineOrigin[1], 0.0) << "other glyphs stay";
    ASSERT_NE(scaled->getEmojiReferenceFont(), nullptr);
}

class LineBreakHost : public QVHostApplicationDelegate {
public:
    LineBreakHost(bool skip, bool trailing) : _skip(skip), _trailing(trailing) {}
    std::optional<bool> wantsToSkipSuggestedLineBreaksInParagraphLayout() const override { return _skip; }
    std::optional<bool> wantsToIncludeTrailingWhitespaceInParagraphLineWidth() const override { return _trailing; }

private:
    bool _skip, _trailing;
};

TEST_F(TXTextLayoutLayoutTest, TheHostMayKeepParagraphsOnOneLineAndCountTrailingSpace)
{
    const std::u16string text = u"one two three four five six   ";
    struct Case {
        const char* what;
        bool host, skip, trailing;
        bool oneLine;
        bool widerByTrailingSpace;
    };
    const Case cases[] = {
        {"no host", false, false, false, false, false},
        {"a host that wants neither", true, false, false, false, false},
        {"suggested breaks skipped", true, true, false, true, false},
        {"trailing white space counted", true, true, true, true, true},
    };
    auto plain = makeLayer(text, TXTextLayout::kLayoutParagraph, 0.0);
    layout(*plain);
    const double unwrapped = plain->getParagraphStyles().front()->getWidth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineBreakHost host(c.skip, c.trailing);
        QVHostApplicationDelegateHandler handler(&host);
        TXTextLayout::setHostApplicationDelegateHandler(c.host ? &handler : nullptr);
        auto layer = makeLayer(text, TXTextLayout::kLayoutParagraph, 60.0);
        layout(*layer);
        TXTextLayout::setHostApplicationDelegateHandler(nullptr);
        const TXParagraphStyle& paragraph = *layer->getParagraphStyles().front();
        EXPECT_EQ(paragraph.getLineCount() == 1, c.oneLine) << paragraph.getLineCount();
        if (c.oneLine) {
            EXPECT_EQ(paragraph.getWidth() > unwrapped + 1.0, c.widerByTrailingSpace) << paragraph.getWidth();
        }
    }
}

TEST_F(TXTextLayoutLayoutTest, ImageBoundsAlignTheBlockWhenTheApplicationShrinksByThem)
{
    auto layer = makeLayer(u"ace\nmos", TXTextLayout::kLayoutParagraph, 200.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, 80.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, -20.0);
    layer->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, 1.0);
    auto* scaleToMargins =
        dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID));
    ASSERT_NE(scaleToMargins, nullptr);

    struct Case {
        double scaleMode;
        int method;
        bool applicationSwitch;
        bool imageMode;
    };
    const Case cases[] = {
        {3.0, TXTextLayout::kLayoutParagraph, true, true},   {3.0, TXTextLayout::kLayoutScroll, true, true},
        {3.0, TXTextLayout::kLayoutParagraph, false, false}, {2.0, TXTextLayout::kLayoutParagraph, true, false},
        {3.0, TXTextLayout::kLayoutType, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scaleMode << " " << c.method << " " << c.applicationSwitch);
        TXTextLayout::setShouldAutoShrinkTextUsingImageBounds(c.applicationSwitch);
        scaleToMargins->setValue(kCMTimeZero, c.scaleMode);
        layer->setLayoutMethod(c.method);
        EXPECT_EQ(layer->_alignTextToParagraphBoxUsingImageBounds(), c.imageMode);
    }

    // Middle alignment in image mode: the block is the glyph images from
    // the first line's ascender down (lowercase letters without ascenders,
    // so their images are well below the ascender).
    TXTextLayout::setShouldAutoShrinkTextUsingImageBounds(true);
    scaleToMargins->setValue(kCMTimeZero, 3.0);
    layer->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    layer->unlockMargins();
    layer->getTopMarginChannel().setValue(kCMTimeZero, 80.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, -20.0);
    for (const auto& p : layer->getParagraphStyles())
        p->getLineSpacingChannel().setValue(kCMTimeZero, 6.0);
    layout(*layer);
    const QVRenderState t0(kCMTimeZero);
    const TXLineMetrics& first = layer->getParagraphStyles()[0]->getLineMetrics().front();
    const double diff = layer->_getDiffBetweenTopImageBoundAndTopTypographicBound(t0);
    EXPECT_DOUBLE_EQ(diff, first.ascender - (first.imageBounds.y + first.imageBounds.height));
    EXPECT_GT(diff, 0.0);
    EXPECT_DOUBLE_EQ(layer->_getTopImageBoundForFirstLine(t0), first.imageBounds.y + first.imageBounds.height);
    const double imageHeight = layer->_getImageBoundsFromParagraphs(t0).height + diff;
    double ax = 0, ay = 0;
    layer->getAlignmentOffset(ax, ay, t0);
    EXPECT_NEAR(ay, 80.0 - first.ascender - 0.5 * 100.0 + 0.5 * imageHeight, 1e-9);
    TXTextLayout::setShouldAutoShrinkTextUsingImageBounds(false);
    double typographicAy = 0;
    layer->getAlignmentOffset(ax, typographicAy, t0);
    EXPECT_NE(typographicAy, ay) << "the typographic lines give another block";
    // The typographic block: paragraph spacing at the both-margins scale.
    const double scale = layer->getBothMarginScale(kCMTimeZero);
    ASSERT_NE(scale, 1.0);
    double h = 0.0;
    for (const auto& p : layer->getParagraphStyles())
        for (const TXLineMetrics& m : p->getLineMetrics())
            h += m.ascender - m.descender + 6.0 * scale;
    h -= 6.0 * scale;
    const TXLineMetrics& top = layer->getParagraphStyles()[0]->getLineMetrics().front();
    EXPECT_NEAR(typographicAy, 80.0 - top.ascender - 0.5 * 100.0 + 0.5 * h, 1e-9);
}

TEST_F(TXTextLayoutLayoutTest, TheOneTimeBaselineCorrectionOffsetsTheBaselineOnce)
{
    auto layer = makeLayer(u"ab", TXTextLayout::kLayoutParagraph, 200.0);
    QVChannel& baseline = layer->getStyleList().front()->getBaselineChannel();
    baseline.setValue(kCMTimeZero, 2.0);
    layer->setBaselineCorrectionState(1);
    layout(*layer);
    const TXLineMetrics& first = layer->getParagraphStyles()[0]->getLineMetrics().front();
    double ax = 0, ay = 0;
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    const double delta = first.ascender - kFontSize;
    EXPECT_EQ(layer->getBaselineCorrectionState(), 2);
    EXPECT_NE(delta, 0.0);
    EXPECT_NEAR(baseline.getValueAsDouble(kCMTimeZero), 2.0 + delta, 1e-9);
    // Done once: a second offset query changes nothing.
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    EXPECT_NEAR(baseline.getValueAsDouble(kCMTimeZero), 2.0 + delta, 1e-9);
}

// A catalogue answering faces filed by name, of whatever kind.
class FiledFaces : public QVFontManagerBase {
public:
    KWString getDefaultFontKey() const override { return "TXTextLayoutLayoutTest::kDefaultFont"; }
    KWString getDefaultFontSizeKey() const override { return "TXTextLayoutLayoutTest::kDefaultFontSize"; }
    std::shared_ptr<QVFontFace> getFontFace(const KWString& name) override
    {
        const auto found = faces.find(name.toUTF8());
        return found == faces.end() ? nullptr : found->second;
    }
    std::map<std::string, std::shared_ptr<QVFontFace>> faces;
};

TEST(TXTextLayoutSubstituteFont, AFontWithoutTypefaceFallsBackToTheInterfaceFont)
{
    TXFontManager* fonts = TXFontManager::getInstance();
    ASSERT_TRUE(fonts);
    const std::shared_ptr<QVFontFace> dejaVu = fonts->getFontFace(KWString("DejaVuSans"));
    const std::shared_ptr<QVFontFace> interfaceFont = fonts->getFontFace(KWString("LucidaGrande"));
    ASSERT_TRUE(dejaVu && interfaceFont);
    const auto plain = std::make_shared<QVCoreTextTypeface>(KWString("Regular"), KWString("Plain-Regular"),
                                                            QVGetNewFontID(KWString("Plain-Regular")), nullptr);
    struct Case {
        const char* what;
        std::map<std::string, std::shared_ptr<QVFontFace>> filed;
        const char* runFont;
        std::shared_ptr<QVFontFace> expected;
    };
    const Case cases[] = {
        {"the run font's own typeface", {{"Run", dejaVu}, {"LucidaGrande", interfaceFont}}, "Run", dejaVu},
        {"no face for the run font", {{"LucidaGrande", interfaceFont}}, "Run", interfaceFont},
        {"a face that is no typeface of the text framework", {{"Run", plain}, {"LucidaGrande", interfaceFont}},
         "Run", interfaceFont},
        {"neither", {{"Run", plain}, {"LucidaGrande", plain}}, "Run", nullptr},
        {"nothing filed", {}, "Run", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FiledFaces catalogue;
        catalogue.faces = c.filed;
        EXPECT_EQ(TXTextLayout::getSubstituteFontFace(&catalogue, KWString(c.runFont)), c.expected);
    }
    EXPECT_EQ(TXTextLayout::getSubstituteFontFace(nullptr, KWString("Run")), nullptr);
    // The interface font is the catalogue's stand-in family, a real face.
    EXPECT_EQ(TXTextLayout::getSubstituteFontFace(fonts, KWString("LucidaGrande")), interfaceFont);
}

// The glyph-object bookkeeping: invalidating a range of vector positions,
// dropping the invalid objects with their character entries, filling the
// character cache for every character a glyph stands for, and the
// diagnostic listing.
TEST_F(TXTextLayoutLayoutTest, GlyphObjectsAreInvalidatedDroppedAndIndexedByCharacter)
{
    auto layer = makeLayer(u"ab\ncd");
    layout(*layer);
    const std::vector<std::shared_ptr<TXTextObject>> before = layer->getTextObjects();
    ASSERT_EQ(before.size(), 5u);

    testing::internal::CaptureStdout();
    layer->debugTextObjects();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "debugTextObjects()\n\tchar = a\n\tchar = b\n\tchar = \n\n\tchar = c\n\tchar = d\n");

    layer->invalidateTextObjectsInRange(KWRange{1, 2});
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i]->isValid, i != 1 && i != 2) << i;
    }
    layer->clearInvalidTextObjects();
    EXPECT_EQ(layer->getTextObjects(), (std::vector<std::shared_ptr<TXTextObject>>{before[0], before[3], before[4]}))
        << "the others keep their order";
    EXPECT_EQ(layer->getTextObjectForCharIndex(1), nullptr);
    EXPECT_EQ(layer->getTextObjectForCharIndex(2), nullptr);
    EXPECT_EQ(layer->getTextObjectForCharIndex(0), before[0]);
    EXPECT_EQ(layer->getTextObjectForCharIndex(3), before[3]);

    // A glyph that stands for two characters answers for both.
    auto accented = makeLayer(u"e\u0301x");
    layout(*accented);
    const auto& glyphs = accented->getTextObjects();
    ASSERT_EQ(glyphs.size(), 2u);
    ASSERT_EQ(glyphs[0]->charCount, 2u);
    accented->populateTextObjectForCharIndexCache();
    EXPECT_EQ(accented->getTextObjectForCharIndex(0), glyphs[0]);
    EXPECT_EQ(accented->getTextObjectForCharIndex(1), glyphs[0]) << "the accent's character";
    EXPECT_EQ(accented->getTextObjectForCharIndex(2), glyphs[1]);
    EXPECT_EQ(accented->getTextObjectForCharIndex(3), nullptr);
}

// Type layout of two paragraphs: an aligned or justified paragraph is laid
// out again at the width of the widest one; a left-aligned one is not.
TEST_F(TXTextLayoutLayoutTest, AlignedTypeParagraphsAreLaidOutAgainAtTheWidestWidth)
{
    for (const int alignment : {0, 1, 6}) {
        SCOPED_TRACE(alignment);
        auto layer = makeLayer(u"a b\nbbbbbbbbbb");
        layer->getParagraphStyles()[0]->setAlignment(alignment);
        layout(*layer);
        const auto& p = layer->getParagraphStyles();
        EXPECT_EQ(layer->getParagraphLayoutCount(), alignment == 0 ? 2u : 3u);
        EXPECT_DOUBLE_EQ(layer->getMaxLineWidth(), std::max(p[0]->getWidth(), p[1]->getWidth()));
        ASSERT_GT(p[1]->getWidth(), p[0]->getWidth());
        const TXTextObject& lastB = *layer->getTextObjects()[2];
        const double right = lastB.getLayoutRealPos() + lastB.advance;
        if (alignment == 6) {
            EXPECT_NEAR(right, p[1]->getWidth(), 1e-9) << "justified to the widest paragraph";
        } else {
            EXPECT_LT(right, p[1]->getWidth() - 1.0);
        }
    }
}

// Scaling to the left and right margins: text wider than the box stores
// the box width over the unwrapped width and is set again, scaled, at the
// box width plus 1; text narrower than the box keeps scale 1.
TEST_F(TXTextLayoutLayoutTest, ScalingToLeftAndRightMarginsShrinksWideTextToTheBox)
{
    auto plain = makeLayer(u"Hello world", TXTextLayout::kLayoutParagraph, 0.0);
    layout(*plain);
    const double measure = plain->getParagraphStyles()[0]->getWidth();
    ASSERT_GT(measure, 50.0);

    auto layer = makeLayer(u"Hello world", TXTextLayout::kLayoutParagraph, 40.0);
    auto* scale = dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID));
    ASSERT_NE(scale, nullptr);
    scale->setValue(kCMTimeZero, 1.0);
    layout(*layer);
    const double expected = 39.0 / measure; // right minus left over the widest paragraph
    EXPECT_NEAR(layer->getInlineMarginScale(), expected, 1e-12);
    EXPECT_EQ(layer->getBlockMarginScale(), 1.0);
    const TXParagraphStyle& p = *layer->getParagraphStyles()[0];
    EXPECT_EQ(p.getLineCount(), 1u) << "the scaled text fits the wrap width of 40";
    EXPECT_NEAR(p.getWidth(), measure * expected, 1e-6 * measure);

    auto narrow = makeLayer(u"ab", TXTextLayout::kLayoutParagraph, 40.0);
    dynamic_cast<QVChannel*>(narrow->getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID))
        ->setValue(kCMTimeZero, 1.0);
    layout(*narrow);
    EXPECT_EQ(narrow->getInlineMarginScale(), 1.0);
}

// Vertical text stands in columns from right to left: the first column
// from its descender up, twice the line step after it, one step after each
// later column; a crawl puts its paragraphs side by side from x 0.
TEST_F(TXTextLayoutLayoutTest, TypographicBoundsOfColumnsAndOfACrawl)
{
    auto layer = makeLayer(u"ab\ncd\nef");
    layer->getDirectionChannel().setValue(kCMTimeZero, 1.0);
    for (const auto& p : layer->getParagraphStyles())
        p->getLineSpacingChannel().setValue(kCMTimeZero, 4.0);
    dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kLineSpacingID))
        ->setValue(kCMTimeZero, 1.0);
    layout(*layer);
    const auto& p = layer->getParagraphStyles();
    ASSERT_EQ(p.size(), 3u);
    const double g = (4.0 + 1.0) * layer->getBothMarginScale(kCMTimeZero);
    std::vector<TXLineMetrics> m;
    double widest = 0.0;
    for (const auto& paragraph : p) {
        ASSERT_EQ(paragraph->getLineMetrics().size(), 1u);
        m.push_back(paragraph->getLineMetrics().front());
        widest = std::max(widest, std::fabs(paragraph->getWidth()));
    }
    auto h = [&](std::size_t i) { return std::fabs(m[i].ascender - m[i].descender); };
    const double right = m[0].descender + h(0);
    // The first column spans [d, d + h]; the cursor then moves by
    // (g - d) and (h + g), later columns by (h + g).
    double c = 0.0 - (g - m[0].descender) - (h(0) + g);
    const double second = c;
    c -= h(1) + g;
    const double third = c;
    KWRect<double> r(0, 0, -1, -1);
    layer->getTypographicBounds(&r, QVRenderState(kCMTimeZero), false, false);
    EXPECT_NEAR(r.x, third, 1e-9);
    EXPECT_NEAR(r.x + r.width, right, 1e-9);
    EXPECT_NEAR(r.y, -widest, 1e-9);
    EXPECT_NEAR(r.height, widest, 1e-9);
    EXPECT_GT(second, third);
    EXPECT_NEAR(second + h(1), m[0].descender - 2.0 * g, 1e-9) << "a gap of 2 steps after the first column";

    auto crawl = makeLayer(u"ab\ncdef", TXTextLayout::kLayoutCrawl, 400.0);
    layout(*crawl);
    const auto& q = crawl->getParagraphStyles();
    KWRect<double> line(0, 0, -1, -1);
    crawl->getTypographicBounds(&line, QVRenderState(kCMTimeZero), false, false);
    EXPECT_DOUBLE_EQ(line.x, 0.0);
    EXPECT_NEAR(line.width, q[0]->getWidth() + q[1]->getWidth(), 1e-9);
}

// Vertical alignment: bottom puts the text's last line on the bottom
// margin; text taller than its box falls back to the top while it scrolls,
// and not when scrolling is off.
TEST_F(TXTextLayoutLayoutTest, BottomAlignmentAndTheFallBackToTheTopWhileScrolling)
{
    auto layer = makeLayer(u"ab\ncd", TXTextLayout::kLayoutParagraph, 200.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, 80.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, -20.0);
    layer->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, 2.0);
    layout(*layer);
    auto textHeight = [](const TXTextLayout& l) {
        double h = 0.0;
        const auto& ps = l.getParagraphStyles();
        for (const auto& p : ps)
            for (const TXLineMetrics& m : p->getLineMetrics())
                h += m.ascender - m.descender + p->getLineSpacingChannel().getValueAsDouble(kCMTimeZero);
        return h - ps.back()->getLineSpacingChannel().getValueAsDouble(kCMTimeZero);
    };
    const double a0 = layer->getParagraphStyles()[0]->getLineMetrics().front().ascender;
    double ax = 0.0, ay = 0.0;
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    EXPECT_DOUBLE_EQ(ax, 0.0);
    EXPECT_NEAR(ay, 80.0 - a0 - 100.0 + textHeight(*layer), 1e-9);

    // An editable layer whose three lines are taller than a box 10 high.
    std::unique_ptr<TXTextInput> input(TXTextInput::create(KWString("Text"), 0));
    const std::u16string text = u"ab\ncd\nef";
    input->setString(KWString(text), false);
    input->updateDisplayStringAndAffectedState(kCMTimeZero);
    input->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
    input->getStyleList().front()->setFont(KWString("DejaVuSans"));
    input->getStyleList().front()->setSize(kFontSize);
    input->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    input->setParagraphBounds(KWRect<double>(0.0, 0.0, 200.0, 10.0));
    input->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, 1.0);
    layout(*input);
    const double top = input->getTopMarginChannel().getValueAsDouble(kCMTimeZero);
    const double b0 = input->getParagraphStyles()[0]->getLineMetrics().front().ascender;
    ASSERT_GT(textHeight(*input), 10.0);
    for (const bool scrolling : {false, true}) {
        SCOPED_TRACE(scrolling ? "scrolling" : "not scrolling");
        input->enableScroll(scrolling);
        input->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
        if (scrolling) {
            EXPECT_NEAR(ay, top - b0, 1e-9) << "top alignment";
        } else {
            EXPECT_NEAR(ay, top - b0 - 0.5 * 10.0 + 0.5 * textHeight(*input), 1e-9) << "middle alignment";
        }
    }
}

// The offset of one paragraph: a margin method takes the layer offset the
// caller gives, or computes it for -1; a path paragraph shifts by its width
// less the widest; a vertical type paragraph moves along y.
TEST_F(TXTextLayoutLayoutTest, ParagraphOffsetsByMethodAndTheFirstBaseline)
{
    auto layer = makeLayer(u"ab\ncdef", TXTextLayout::kLayoutParagraph, 200.0);
    layout(*layer);
    TXParagraphStyle* p = layer->getParagraphStyles()[0].get();
    double x = 7.0, y = 7.0;
    layer->getAlignmentOffsetForParagraph(p, &x, &y, 2, TXTextLayout::kLayoutParagraph, 3.0, 4.0);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, 4.0);
    double lx = 0.0, ly = 0.0;
    layer->getAlignmentOffset(lx, ly, QVRenderState(kCMTimeZero));
    layer->getAlignmentOffsetForParagraph(p, &x, &y, 2, TXTextLayout::kLayoutParagraph, -1.0, 4.0);
    EXPECT_EQ(x, lx);
    EXPECT_EQ(y, ly);

    auto path = makeLayer(u"ab\ncdef", TXTextLayout::kLayoutPath);
    layout(*path);
    TXParagraphStyle* short0 = path->getParagraphStyles()[0].get();
    const double d = short0->getWidth() - path->getMaxLineWidth();
    ASSERT_LT(d, 0.0);
    struct PathCase {
        int alignment;
        double ax;
    };
    for (const PathCase c : {PathCase{0, 0.0}, PathCase{1, -0.5 * d}, PathCase{2, -d}, PathCase{5, 7.0}}) {
        x = 7.0, y = 7.0;
        path->getAlignmentOffsetForParagraph(short0, &x, &y, c.alignment, TXTextLayout::kLayoutPath, 0.0, 0.0);
        EXPECT_DOUBLE_EQ(x, c.ax) << c.alignment;
        EXPECT_EQ(y, 7.0) << c.alignment;
    }

    auto vertical = makeLayer(u"abc");
    vertical->getDirectionChannel().setValue(kCMTimeZero, 1.0);
    layout(*vertical);
    TXParagraphStyle* column = vertical->getParagraphStyles()[0].get();
    const double w = column->getWidth();
    struct TypeCase {
        int alignment;
        double ax, ay;
    };
    for (const TypeCase c : {TypeCase{1, 7.0, 0.5 * w}, TypeCase{2, 7.0, w}, TypeCase{3, 0.0, 7.0}}) {
        x = 7.0, y = 7.0;
        vertical->getAlignmentOffsetForParagraph(column, &x, &y, c.alignment, TXTextLayout::kLayoutType, 0.0, 0.0);
        EXPECT_DOUBLE_EQ(x, c.ax) << c.alignment;
        EXPECT_DOUBLE_EQ(y, c.ay) << c.alignment;
    }

    // The first baseline: along x for horizontal text, along y (a half line
    // to the left) for vertical text.
    const TXLineMetrics& line = column->getLineMetrics().front();
    const double o = -0.5 * (line.ascender - line.descender);
    struct BaselineCase {
        bool vertical;
        int alignment;
        KWVector2<double> start, end;
    };
    auto typed = makeLayer(u"abc");
    layout(*typed);
    const double tw = typed->getParagraphStyles()[0]->getWidth();
    const BaselineCase cases[] = {
        {false, 1, {-0.5 * tw, 0.0}, {0.5 * tw, 0.0}}, {false, 2, {-tw, 0.0}, {0.0, 0.0}},
        {true, 0, {o, 0.0}, {o, w}},                    {true, 1, {o, -0.5 * w}, {o, 0.5 * w}},
        {true, 2, {o, w}, {o, 0.0}},
    };
    for (const BaselineCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.vertical ? "vertical " : "horizontal ") << c.alignment);
        TXTextLayout& l = c.vertical ? *vertical : *typed;
        l.getParagraphStyles()[0]->setAlignment(c.alignment);
        KWVector2<double> start, end;
        l.getBaseline(start, end, QVRenderState(kCMTimeZero));
        EXPECT_DOUBLE_EQ(start.x, c.start.x);
        EXPECT_DOUBLE_EQ(start.y, c.start.y);
        EXPECT_DOUBLE_EQ(end.x, c.end.x);
        EXPECT_DOUBLE_EQ(end.y, c.end.y);
    }
}

// The first switch to scroll or crawl sets the margins from the frame: the
// title-safe part of the frame (in single precision) and the whole of it,
// around the layer's anchor point less its position (x times the pixel
// aspect ratio); a crawl line is as high as the highest line.
TEST_F(TXTextLayoutLayoutTest, ScrollAndCrawlMarginsComeFromTheFrameAndTheTitleSafeZone)
{
    QVScene* scene = currentDocument().getScene();
    setFrame(*scene, 640, 360, 0.0f, 0.0f, 0.0f);
    scene->getSettings().pixelAspectRatio = 2.0;
    const float tp = QVPreferenceManager::Instance()->getSafeZonesTitlePercentage();
    ASSERT_GT(tp, 0.0f);
    const double W = 640.0, H = 360.0, par = 2.0;
    const double safeW = static_cast<float>(tp) * static_cast<float>(640);
    const double safeH = static_cast<float>(tp) * static_cast<float>(360);
    struct Case {
        int method;
        bool vertical;
    };
    for (const Case c : {Case{TXTextLayout::kLayoutScroll, false}, Case{TXTextLayout::kLayoutScroll, true},
                         Case{TXTextLayout::kLayoutCrawl, false}, Case{TXTextLayout::kLayoutCrawl, true}}) {
        SCOPED_TRACE(::testing::Message() << "method " << c.method << (c.vertical ? " vertical" : " horizontal"));
        TXTextLayout* layer = makeLayer(u"ab\ncd").release();
        scene->addRootNode(layer);
        layer->getDirectionChannel().setValue(kCMTimeZero, c.vertical ? 1.0 : 0.0);
        layer->setTranslation(30.0, 20.0, 0.0, scene->getCurrentTime());
        layer->setPivot(5.0, 3.0, 0.0, scene->getCurrentTime());
        layout(*layer);
        double h = 0.0;
        for (const auto& p : layer->getParagraphStyles())
            for (const TXLineMetrics& m : p->getLineMetrics())
                h = std::max(h, m.ascender - m.descender);
        ASSERT_GT(h, 0.0);
        const double tx = 30.0 * par, ty = 20.0, px = 5.0, py = 3.0;
        double left = 0, right = 0, bottom = 0, top = 0;
        if (c.method == TXTextLayout::kLayoutScroll && !c.vertical) {
            left = -0.5 * par * safeW - tx + px, right = 0.5 * par * safeW - tx + px;
            bottom = -0.5 * H - ty + py, top = 0.5 * H - ty + py;
        } else if (c.method == TXTextLayout::kLayoutScroll) {
            left = -0.5 * par * W - tx + px, right = 0.5 * par * W - tx + px;
            bottom = -0.5 * safeH - ty + py, top = 0.5 * safeH - ty + py;
        } else if (!c.vertical) {
            left = -0.5 * par * W - tx + px, right = 0.5 * par * W - tx + px;
            bottom = -0.5 * safeH - ty + py, top = bottom + h;
        } else {
            right = 0.5 * par * safeW - tx + px, left = right - h;
            bottom = -0.5 * H - ty + py, top = 0.5 * H - ty + py;
        }
        layer->setLayoutMethod(c.method);
        EXPECT_DOUBLE_EQ(layer->getLeftMarginChannel().getValueAsDouble(kCMTimeZero), left);
        EXPECT_DOUBLE_EQ(layer->getRightMarginChannel().getValueAsDouble(kCMTimeZero), right);
        EXPECT_DOUBLE_EQ(layer->getBottomMarginChannel().getValueAsDouble(kCMTimeZero), bottom);
        EXPECT_DOUBLE_EQ(layer->getTopMarginChannel().getValueAsDouble(kCMTimeZero), top);
        const TXTextLayout::MarginCacheIndex slot =
            c.method == TXTextLayout::kLayoutScroll ? TXTextLayout::kScrollMargins : TXTextLayout::kCrawlMargins;
        EXPECT_TRUE(layer->getMarginCache(slot).cached);
        // The hard range was opened (as far as the channel's own limits,
        // the largest single-precision value); the interlock then holds left
        // below right and bottom below top.
        EXPECT_LE(layer->getLeftMarginChannel().getMin(), -3.4e38);
        EXPECT_GE(layer->getRightMarginChannel().getMax(), 3.4e38);
        EXPECT_DOUBLE_EQ(layer->getLeftMarginChannel().getMax(), right);
        EXPECT_DOUBLE_EQ(layer->getTopMarginChannel().getMin(), bottom);
    }
}

// The spacing map written into an attributed string: a value below 1e-7
// writes nothing, nor does an entry at the string's length or beyond; an
// emoji of two units gets the kern attribute over both.
TEST_F(TXTextLayoutLayoutTest, TheSpacingMapWritesKernOverWholeComposedCharacters)
{
    const std::u16string text = u"abcd\U0001F600e";
    ASSERT_EQ(text.size(), 7u);
    auto layer = makeLayer(text);
    layout(*layer);
    TSAttributedString attributed(text);
    layer->applyKerningsToAttributedString({{1, 1e-8}, {2, 0.5}, {4, 3.0}, {7, 2.0}, {9, 4.0}}, attributed, 0);
    const std::vector<double> kern = {0.0, 0.0, 0.5, 0.0, 3.0, 3.0, 0.0};
    for (std::int64_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attributed.hasKern(i), kern[static_cast<std::size_t>(i)] != 0.0);
        if (kern[static_cast<std::size_t>(i)] != 0.0) {
            EXPECT_DOUBLE_EQ(attributed.kernAt(i), kern[static_cast<std::size_t>(i)]);
        }
    }
}

// The layer's percent tracking: 10 % of a 20-point size is 2 points after
// every character but the last; scaled to the left and right margins at
// half size it is 1 point.
TEST_F(TXTextLayoutLayoutTest, LayerTrackingFollowsTheSizeAndTheInlineMarginScale)
{
    auto track = [](TXTextLayout& l) {
        std::map<std::int64_t, double> spacing;
        l.getTrackingForRange(0, 3, kCMTimeZero, spacing);
        return spacing;
    };
    auto setUp = [](TXTextLayout& l) {
        l.getStyleList().front()->setSize(20.0);
        dynamic_cast<QVChannel*>(l.getObjectFolder().getChildWithID(TXTextLayout::kTrackingID))
            ->setValue(kCMTimeZero, 0.1);
    };
    auto plain = makeLayer(u"abc", TXTextLayout::kLayoutParagraph, 0.0);
    setUp(*plain);
    layout(*plain);
    std::map<std::int64_t, double> spacing = track(*plain);
    ASSERT_EQ(spacing.size(), 2u);
    EXPECT_NEAR(spacing[0], 2.0, 1e-6);
    EXPECT_NEAR(spacing[1], 2.0, 1e-6);
    const double measure = plain->getParagraphStyles()[0]->getWidth();

    // A box half as wide as the text: the inline margin scale is 0.5.
    auto halved = makeLayer(u"abc", TXTextLayout::kLayoutParagraph, 0.5 * measure + 1.0);
    setUp(*halved);
    dynamic_cast<QVChannel*>(halved->getObjectFolder().getChildWithID(TXTextLayout::kScaleToMarginsID))
        ->setValue(kCMTimeZero, 1.0);
    layout(*halved);
    ASSERT_NEAR(halved->getInlineMarginScale(), 0.5, 1e-12);
    spacing = track(*halved);
    ASSERT_EQ(spacing.size(), 2u);
    EXPECT_NEAR(spacing[0], 1.0, 1e-6);
    EXPECT_NEAR(spacing[1], 1.0, 1e-6);
}

// Inside one paragraph the second line's baseline lies below the first by
// its ascender less the first line's descender plus the line advance; each
// glyph keeps its place on the stacked line (linePosition) and its offset
// from the centred place (alignmentOffset).
TEST_F(TXTextLayoutLayoutTest, LinesOfOneParagraphStackAndGlyphsKeepTheirLinePlaces)
{
    auto layer = makeLayer(u"aa bb", TXTextLayout::kLayoutParagraph, 20.0);
    layer->getParagraphStyles()[0]->getLineSpacingChannel().setValue(kCMTimeZero, 3.0);
    dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kLineSpacingID))
        ->setValue(kCMTimeZero, 2.0);
    layout(*layer);
    const TXParagraphStyle& p = *layer->getParagraphStyles()[0];
    ASSERT_EQ(p.getLineCount(), 2u);
    const TXLineMetrics& l0 = p.getLineMetrics()[0];
    const TXLineMetrics& l1 = p.getLineMetrics()[1];
    const auto& g = layer->getTextObjects();
    ASSERT_EQ(g.size(), 5u);
    const double advance = 3.0 + 2.0; // both margin scales are 1
    EXPECT_NEAR(g[0]->getPosition(kCMTimeZero).y - g[3]->getPosition(kCMTimeZero).y,
                l1.ascender - l0.descender + advance, 1e-9);
    double ax = 0.0, ay = 0.0;
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    for (std::size_t i : {std::size_t(0), std::size_t(3)}) {
        SCOPED_TRACE(i);
        const TXTextObject& o = *g[i];
        EXPECT_NEAR(o.linePosition.x, o.getLayoutRealPos() + ax, 1e-9);
        EXPECT_NEAR(o.linePosition.y, o.getPosition(kCMTimeZero).y - ay, 1e-9) << "the stacking, no scroll";
        EXPECT_EQ(o.linePosition.z, 0.0);
        EXPECT_EQ(o.basePosition, o.getPosition(kCMTimeZero));
        EXPECT_EQ(o.alignmentOffset[0], 0.0) << "a margin method aligns the block, not the line";
    }

    // Type layout, right alignment: the glyphs stand a width to the left
    // and half a width from where centring would put them.
    auto typed = makeLayer(u"abc");
    typed->getParagraphStyles()[0]->setAlignment(2);
    layout(*typed);
    const double w = typed->getParagraphStyles()[0]->getWidth();
    const TXTextObject& first = *typed->getTextObjects()[0];
    EXPECT_NEAR(first.linePosition.x, first.getLayoutRealPos() - w, 1e-9);
    EXPECT_NEAR(first.alignmentOffset[0], -0.5 * w, 1e-9);
    EXPECT_EQ(first.alignmentOffset[1], 0.0);
    typed->getParagraphStyles()[0]->setAlignment(1);
    layout(*typed);
    EXPECT_EQ(typed->getTextObjects()[0]->alignmentOffset[0], 0.0) << "centred: no offset";
}

// A style's offset moves its glyphs in x, y and z; a flattened layer keeps
// z at 0, and scroll and crawl layers take no offset at all.
TEST_F(TXTextLayoutLayoutTest, TheStyleOffsetMovesGlyphsExceptInScrollAndCrawl)
{
    struct Case {
        int method;
        bool flatten;
        KWVector3<double> moved;
    };
    const Case cases[] = {{TXTextLayout::kLayoutType, false, {3.0, 4.0, 5.0}},
                          {TXTextLayout::kLayoutType, true, {3.0, 4.0, 0.0}},
                          {TXTextLayout::kLayoutScroll, false, {0.0, 0.0, 0.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.method << (c.flatten ? " flattened" : ""));
        auto plain = makeLayer(u"ab", c.method, 200.0);
        auto moved = makeLayer(u"ab", c.method, 200.0);
        for (TXTextLayout* l : {plain.get(), moved.get()})
            dynamic_cast<QVChannel*>(l->getObjectFolder().getChildWithID(TXTextLayout::kFlattenID))
                ->setValue(kCMTimeZero, c.flatten ? 1.0 : 0.0);
        QVChannelPosition3D& offset = moved->getStyleList().front()->getOffsetChannel();
        offset.getX().setValue(kCMTimeZero, 3.0);
        offset.getY().setValue(kCMTimeZero, 4.0);
        offset.getZ().setValue(kCMTimeZero, 5.0);
        layout(*plain);
        layout(*moved);
        ASSERT_EQ(moved->isFlattened(), c.flatten || c.method == TXTextLayout::kLayoutScroll);
        for (std::size_t i = 0; i < 2; ++i) {
            const KWVector3<double> a = plain->getTextObjects()[i]->getPosition(kCMTimeZero);
            const KWVector3<double> b = moved->getTextObjects()[i]->getPosition(kCMTimeZero);
            EXPECT_NEAR(b.x - a.x, c.moved.x, 1e-9) << i;
            EXPECT_NEAR(b.y - a.y, c.moved.y, 1e-9) << i;
            EXPECT_NEAR(b.z, c.moved.z, 1e-9) << i;
        }
    }
}

// The empty paragraph after a final line feed: one line whose metrics are
// all 0 but an empty image box, width 0, no glyphs, one empty
// left-to-right run at its start and no caret neighbours there.
TEST_F(TXTextLayoutLayoutTest, AnEmptyParagraphHasOneEmptyLine)
{
    auto layer = makeLayer(u"ab\n", TXTextLayout::kLayoutParagraph, 200.0);
    layout(*layer);
    const auto& p = layer->getParagraphStyles();
    ASSERT_EQ(p.size(), 2u);
    const TXParagraphStyle& empty = *p[1];
    EXPECT_EQ(empty.getLineCount(), 1u);
    ASSERT_EQ(empty.getLineMetrics().size(), 1u);
    const TXLineMetrics& m = empty.getLineMetrics().front();
    EXPECT_EQ(m.ascender, 0.0);
    EXPECT_EQ(m.descender, 0.0);
    EXPECT_EQ(m.leading, 0.0);
    EXPECT_EQ(m.maxGlyphAdvance, 0.0);
    EXPECT_EQ(m.imageBounds, (KWRect<double>{0, 0, -1, -1}));
    EXPECT_EQ(empty.getWidth(), 0.0);
    EXPECT_EQ(empty.getGlyphCount(), 0u);
    EXPECT_FALSE(empty.isDirty());
    EXPECT_EQ(empty.getDirectionalRuns(), (std::vector<TXDirectionalRun>{{3, 0, true}}));
    const auto pair = empty.getCaretPositionPairs().find(3);
    ASSERT_NE(pair, empty.getCaretPositionPairs().end());
    EXPECT_EQ(pair->second, (std::pair<std::uint32_t, std::uint32_t>(0xFFFFFFFFu, 0xFFFFFFFFu)));
    // The line with glyphs: its ascender, descender and leading from the
    // face, the widest advance.
    const TXLineMetrics& full = p[0]->getLineMetrics().front();
    EXPECT_GT(full.ascender, 0.0);
    EXPECT_LT(full.descender, 0.0);
    double widest = 0.0;
    for (std::size_t g = 0; g < 2; ++g)
        widest = std::max(widest, layer->getTextObjects()[g]->advance);
    EXPECT_DOUBLE_EQ(full.maxGlyphAdvance, widest);
}

// A glyph keeps whether its own character is lowercase, whatever the display
// string shows; a monospaced horizontal glyph is moved by
// m = w / 2 - box.x - (box.x + box.width) / 2, its typographic box starting
// at -m and its glyph box at box.x + m.
TEST_F(TXTextLayoutLayoutTest, LowercaseAndMonospacedGlyphs)
{
    auto layer = makeLayer(u"aB!");
    layer->getStyleList().front()->getAllCapsChannel().setValue(kCMTimeZero, 1.0);
    layout(*layer);
    const auto& g = layer->getTextObjects();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0]->uniChar, u'A') << "the display character";
    EXPECT_TRUE(g[0]->isLowercase) << "the layer's own character";
    EXPECT_FALSE(g[1]->isLowercase);
    EXPECT_FALSE(g[2]->isLowercase);
    for (const auto& o : g) {
        EXPECT_EQ(o->typographicBounds.x, 0.0) << "not monospaced: no shift";
    }

    auto mono = makeLayer(u"il");
    mono->getStyleList().front()->getMonospaceChannel().setValue(kCMTimeZero, 1.0);
    layout(*mono);
    for (const auto& o : mono->getTextObjects()) {
        SCOPED_TRACE(o->charIndex);
        const double m = -o->typographicBounds.x;
        const double boxX = o->glyphBounds.x - m;
        const double w = o->typographicBounds.width;
        EXPECT_NEAR(m, w * 0.5 - boxX - (boxX + o->glyphBounds.width) * 0.5, 1e-9);
        EXPECT_NE(m, 0.0);
    }
}

// Switching All Caps on a style of a laid-out layer, and off again, builds
// the display string again at the next pass: the glyphs show the capitals,
// then the layer's own letters.
TEST_F(TXTextLayoutLayoutTest, SwitchingAllCapsRebuildsTheDisplayString)
{
    auto layer = makeLayer(u"ab");
    layout(*layer);
    ASSERT_EQ(layer->getTextObjects().size(), 2u);
    EXPECT_EQ(layer->getTextObjects()[0]->uniChar, u'a');
    struct Case {
        double on;
        char16_t first, second;
    };
    for (const Case& c : {Case{1.0, u'A', u'B'}, Case{0.0, u'a', u'b'}}) {
        SCOPED_TRACE(c.on);
        layer->getStyleList().front()->getAllCapsChannel().setValue(kCMTimeZero, c.on);
        layout(*layer);
        ASSERT_EQ(layer->getTextObjects().size(), 2u);
        EXPECT_EQ(layer->getTextObjects()[0]->uniChar, c.first);
        EXPECT_EQ(layer->getTextObjects()[1]->uniChar, c.second);
        EXPECT_TRUE(layer->getTextObjects()[0]->isLowercase);
    }
}

// A tab type outside left, centre, right and decimal says so on standard
// output and stops as a left tab.
TEST_F(TXTextLayoutLayoutTest, AnUnknownTabTypeStopsAsALeftTab)
{
    auto left = makeLayer(u"a\tb");
    left->getParagraphStyles().front()->insertTab(100.0, kTXTabLeft);
    layout(*left);
    auto unknown = makeLayer(u"a\tb");
    unknown->getParagraphStyles().front()->insertTab(100.0, kTXTabLeft);
    unknown->getParagraphStyles().front()->getTabs().front()->setType(7);
    ASSERT_EQ(unknown->getParagraphStyles().front()->getTabs().front()->getTypeAsIndex(), 7);
    testing::internal::CaptureStdout();
    layout(*unknown);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unrecognized TXTabType\n"), std::string::npos);
    EXPECT_DOUBLE_EQ(unknown->getTextObjects()[2]->getLayoutRealPos(), left->getTextObjects()[2]->getLayoutRealPos());
}

// Vertical text aligns along x from the right margin: middle puts the
// columns' middle on the box's; a crawl column stands at the right margin
// plus its lowest descender. A text that ends with a line feed counts its
// empty last line as one glyph height more.
TEST_F(TXTextLayoutLayoutTest, VerticalAlignmentOffsetsAndTheTrailingLineFeed)
{
    auto height = [](const TXTextLayout& l) {
        double h = 0.0;
        const auto& ps = l.getParagraphStyles();
        for (const auto& p : ps)
            for (const TXLineMetrics& m : p->getLineMetrics())
                h += m.ascender - m.descender + p->getLineSpacingChannel().getValueAsDouble(kCMTimeZero);
        return h - ps.back()->getLineSpacingChannel().getValueAsDouble(kCMTimeZero);
    };
    auto layer = makeLayer(u"ab\ncd", TXTextLayout::kLayoutParagraph, 200.0);
    layer->getDirectionChannel().setValue(kCMTimeZero, 1.0);
    layer->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, 1.0);
    layout(*layer);
    const double a0 = layer->getParagraphStyles()[0]->getLineMetrics().front().ascender;
    double ax = 0.0, ay = 0.0;
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    const double right = 199.0, box = 199.0; // the margins 0 and 199
    EXPECT_DOUBLE_EQ(ay, 100.0) << "the top margin";
    EXPECT_NEAR(ax, right - 0.5 * box + 0.5 * height(*layer) - a0, 1e-9);
    layer->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, 2.0);
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    EXPECT_NEAR(ax, right - box + height(*layer) - a0, 1e-9) << "bottom";

    layer->setLayoutMethod(TXTextLayout::kLayoutCrawl);
    layer->unlockMargins();
    layer->getRightMarginChannel().setValue(kCMTimeZero, 150.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, 60.0);
    layout(*layer);
    double lowest = 0.0;
    for (const auto& p : layer->getParagraphStyles())
        for (const TXLineMetrics& m : p->getLineMetrics())
            lowest = std::min(lowest, m.descender);
    layer->getAlignmentOffset(ax, ay, QVRenderState(kCMTimeZero));
    EXPECT_NEAR(ax, 150.0 + lowest, 1e-9);
    EXPECT_DOUBLE_EQ(ay, 60.0);

    // Horizontal, middle: "ab\n" is one glyph height taller than "ab".
    double withFeed = 0.0, without = 0.0;
    for (const bool feed : {false, true}) {
        auto l = makeLayer(feed ? u"ab\n" : u"ab", TXTextLayout::kLayoutParagraph, 200.0);
        l->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, 1.0);
        layout(*l);
        double x = 0.0, y = 0.0;
        l->getAlignmentOffset(x, y, QVRenderState(kCMTimeZero));
        (feed ? withFeed : without) = y;
        if (feed) {
            const double a = l->getParagraphStyles()[0]->getLineMetrics().front().ascender;
            EXPECT_NEAR(y, 100.0 - a - 0.5 * 200.0 + 0.5 * (height(*l) + l->getTextObjects()[0]->typographicBounds.height),
                        1e-9);
        }
    }
    EXPECT_GT(withFeed, without);
}

// Switching to type layout keeps only the hard line breaks (the paragraph
// ends) in the layer's line-break list and leaves the line count.
TEST_F(TXTextLayoutLayoutTest, TheTypeMethodKeepsOnlyTheHardLineBreaks)
{
    auto layer = makeLayer(u"ab cd\nef", TXTextLayout::kLayoutParagraph, 20.0);
    layout(*layer);
    const std::uint64_t* breaks = nullptr;
    unsigned count = layer->getLineBreaks(&breaks);
    ASSERT_EQ(std::vector<std::uint64_t>(breaks, breaks + count), (std::vector<std::uint64_t>{3, 6}));
    const auto lines = layer->getLineCount();
    layer->setLayoutMethod(TXTextLayout::kLayoutType);
    count = layer->getLineBreaks(&breaks);
    EXPECT_EQ(std::vector<std::uint64_t>(breaks, breaks + count), (std::vector<std::uint64_t>{6}));
    EXPECT_EQ(layer->getLineCount(), lines) << "the count waits for the next layout";
    layout(*layer);
    EXPECT_EQ(layer->getLineCount(), 2);
}


/// The glyphs HarfBuzz makes of the text in DejaVu Sans with the font's
/// standard features (ligatures on), in logical order.
std::vector<unsigned> glyphsWithStandardLigatures(const std::u16string& text)
{
    hb_blob_t* blob = hb_blob_create_from_file(dejaVuFile("DejaVuSans").c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<unsigned> glyphs;
    for (unsigned g = 0; g < count; ++g)
        glyphs.push_back(info[g].codepoint);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return glyphs;
}

// The layer's lines are shaped with the ligatures the script requires
// only (the lam-alef of the right-to-left case below): DejaVu Sans joins
// "fi" and "ffi" into one glyph at the shaper's default level, while the
// layer keeps a glyph object per letter, each standing for its own
// character.
TEST_F(TXTextLayoutLayoutTest, LinesFormNoStandardLigatures)
{
    struct Case {
        std::u16string text;
        std::size_t withLigatures; // glyphs at the default level
    };
    for (const Case& c : {Case{u"fi", 1}, Case{u"office", 4}}) {
        SCOPED_TRACE(utf8(c.text));
        // The font forms the ligature, and so does the typesetter at its
        // default level.
        const std::vector<unsigned> standard = glyphsWithStandardLigatures(c.text);
        ASSERT_EQ(standard.size(), c.withLigatures);
        TSAttributedString atDefault(c.text);
        TSFontAttribute font;
        font.name = "DejaVuSans";
        font.size = kFontSize;
        atDefault.setFont({0, atDefault.length()}, font);
        const TSLine defaultLine = TSTypesetter(atDefault).createLine();
        std::vector<unsigned> typeset;
        for (const TSGlyphRun& run : defaultLine.runs())
            typeset.insert(typeset.end(), run.glyphs.begin(), run.glyphs.end());
        EXPECT_EQ(typeset, standard);

        // The layer, for either kind of line: one glyph per letter.
        const Reference plain = directShape(c.text, HB_DIRECTION_LTR, "DejaVuSans", kFontSize);
        ASSERT_EQ(plain.glyphs.size(), c.text.size());
        for (int method : {TXTextLayout::kLayoutType, TXTextLayout::kLayoutParagraph}) {
            SCOPED_TRACE(method);
            auto layer = makeLayer(c.text, method, method == TXTextLayout::kLayoutParagraph ? 500.0 : 0.0);
            layout(*layer);
            const auto& objects = layer->getTextObjects();
            ASSERT_EQ(objects.size(), c.text.size());
            for (std::size_t g = 0; g < objects.size(); ++g) {
                EXPECT_EQ(objects[g]->glyphID, plain.glyphs[g]) << g;
                EXPECT_EQ(objects[g]->charIndex, g);
                EXPECT_EQ(objects[g]->charCount, 1u);
            }
        }
    }
}

// Right to left, glyphs stand in visual order: the first glyph of the run
// counts up to the run's end, every other one up to its left neighbour's
// character. The lam-alef ligature stands for both its letters.
TEST_F(TXTextLayoutLayoutTest, RightToLeftGlyphsCountTheirCharactersFromTheirNeighbour)
{
    struct Case {
        std::u16string text;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> glyphs;  // (charIndex, charCount) in glyph order
    };
    const Case cases[] = {
        {u"\u05D0\u05D1\u05D2", {{2, 1}, {1, 1}, {0, 1}}},
        {u"\u0644\u0627\u0628", {{2, 1}, {0, 2}}},
        {u"\u0628\u0644\u0627", {{1, 2}, {0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        auto layer = makeLayer(c.text);
        layout(*layer);
        EXPECT_EQ(glyphChars(*layer), c.glyphs);
        for (const auto& o : layer->getTextObjects()) {
            EXPECT_EQ(o->characters.utf16(), c.text.substr(o->charIndex, o->charCount));
        }
        EXPECT_FALSE(layer->getParagraphStyles().front()->getDirectionalRuns().front().leftToRight);
    }
}

// A kerning after the last character widens the line but not the type
// paragraph's measured width; a paragraph line is moved by half of it.
TEST_F(TXTextLayoutLayoutTest, TrailingKerningIsLeftOutOfTheTypeWidthAndHalvedIntoTheLineOffset)
{
    const std::vector<double> advance = unitAdvances(u"ab");
    const double plain = advance[0] + advance[1];
    struct Case {
        std::int64_t at;
        double width;
    };
    for (const Case& c : {Case{1, plain}, Case{0, plain + 5.0}}) {
        SCOPED_TRACE(c.at);
        auto layer = makeLayer(u"ab");
        layer->setKerning(c.at, 5.0);
        layout(*layer);
        EXPECT_NEAR(layer->getParagraphStyles().front()->getWidth(), c.width, 1e-6);
    }
    for (const Case& c : {Case{1, 2.5}, Case{0, 0.0}}) {
        SCOPED_TRACE(c.at);
        auto layer = makeLayer(u"ab", TXTextLayout::kLayoutParagraph, 200.0);
        layer->setKerning(c.at, 5.0);
        layout(*layer);
        ASSERT_EQ(layer->getTextObjects().size(), 2u);
        const double offset = c.width;  // half the trailing kerning
        EXPECT_NEAR(layer->getTextObjects()[0]->getLayoutRealPos(), offset, 1e-6);
        EXPECT_NEAR(layer->getTextObjects()[1]->getLayoutRealPos(), offset + advance[0] + (c.at == 0 ? 5.0 : 0.0),
                    1e-6);
    }
}


// Right to left the line's last run is its rightmost: the kerning that ends
// the line is the one after the run's first character, where the pen stops;
// a kerning after the logically last (leftmost) character is inside the line.
TEST_F(TXTextLayoutLayoutTest, RightToLeftTheTrailingKerningIsTheOneAfterTheFirstCharacter)
{
    const std::u16string text = u"\u05D0\u05D1";
    auto plain = makeLayer(text);
    layout(*plain);
    ASSERT_FALSE(plain->getParagraphStyles().front()->getDirectionalRuns().front().leftToRight);
    const double width = plain->getParagraphStyles().front()->getWidth();
    ASSERT_GT(width, 1.0);
    struct Case {
        std::int64_t at;
        double width;
    };
    for (const Case& c : {Case{0, width}, Case{1, width + 5.0}}) {
        SCOPED_TRACE(c.at);
        auto layer = makeLayer(text);
        layer->setKerning(c.at, 5.0);
        layout(*layer);
        EXPECT_NEAR(layer->getParagraphStyles().front()->getWidth(), c.width, 1e-6);
    }
}

// The widest glyph advance of a line leaves out each glyph's own kerning: a
// kerned narrow glyph does not take the kerning off a wider one after it.
TEST_F(TXTextLayoutLayoutTest, TheWidestAdvanceOfALineLeavesOutEachGlyphsOwnKerning)
{
    const std::vector<double> advance = unitAdvances(u"iW");
    ASSERT_GT(advance[1], advance[0] + 5.0);
    for (const std::int64_t at : {std::int64_t{0}, std::int64_t{1}}) {
        SCOPED_TRACE(at);
        auto layer = makeLayer(u"iW");
        layer->setKerning(at, 5.0);
        layout(*layer);
        const auto& lines = layer->getParagraphStyles().front()->getLineMetrics();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].maxGlyphAdvance, advance[1], 1e-6);
    }
}

} // namespace txtextlayoutlayout_test
