// The typesetter against references computed here, outside the code under
// test: glyphs, advances and offsets from a direct hb_shape of the same face,
// size, direction and features; break offsets from ICU's line-break iterator
// fitted greedily over those advances; caret orders from ubidi's levels.
#include <typeset/TSTypesetter.h>

#include "ShapingReference.h"

#include <typeset/TSFontCatalog.h>

#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace tsref;

/// The glyphs the cmap gives each character, and their nominal advances.
std::pair<std::vector<unsigned>, double> nominal(const std::u16string& text)
{
    // The face is asked directly for glyphs and advances, with no shaping call in between, so
    // neither kerning nor Arabic joining can enter. The shaping tests use this as the plain result
    // that real shaping has to differ from.
    hb_blob_t* blob = hb_blob_create_from_file(dejaVuFile("DejaVuSans").c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const unsigned upem = hb_face_get_upem(face);
    // Setting the scale to the units per em makes the advances come back in font units; the
    // division by upem below then brings them to kSize.
    hb_font_set_scale(font, upem, upem);
    std::vector<unsigned> glyphs;
    double advance = 0;
    // The loop takes one UTF-16 unit at a time, so it suits text without surrogate pairs, which is
    // what the callers pass.
    for (char16_t c : text) {
        // A character the cmap lacks leaves the glyph at 0, and the advance of .notdef is then
        // counted for it.
        hb_codepoint_t g = 0;
        hb_font_get_nominal_glyph(font, c, &g);
        glyphs.push_back(g);
        advance += hb_font_get_glyph_h_advance(font, g) * kSize / upem;
    }
    // HarfBuzz counts references: the font holds the face and the face holds the blob, so each
    // create above is balanced by one destroy here.
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return {glyphs, advance};
}

// One font covers the whole string and ligatures are off, so that the typesetter shapes under the
// same conditions as the direct reference. A test that needs kerning, tabs or vertical forms adds
// them to the string this returns.
TSAttributedString attributed(const std::u16string& text, const char* font = "DejaVuSans", double size = kSize)
{
    TSAttributedString s(text);
    TSFontAttribute attribute;
    attribute.name = font;
    attribute.size = size;
    s.setFont({0, s.length()}, attribute);
    s.setLigatureLevel(0);
    return s;
}

/// The line's glyphs in logical order (by string index, then visual order
/// within a cluster for left-to-right runs).
struct Flat {
    // The four vectors run in parallel: entry g of each describes the same glyph.
    std::vector<unsigned> glyphs;
    std::vector<double> advances;
    std::vector<double> offsetsY;
    // Positions in the UTF-16 string, compared below with the cluster values of the direct
    // shaping.
    std::vector<std::int64_t> indices;
};

// Gathers the glyphs of the line's runs in the order the runs hold them, then sorts by string
// index. Glyphs of a right-to-left word stored with indices 3, 2, 1, 0 come out as 0, 1, 2, 3.
Flat logical(const TSLine& line)
{
    struct G {
        unsigned glyph;
        double advance, offsetY, x;
        std::int64_t index;
    };
    std::vector<G> all;
    for (const TSGlyphRun& run : line.runs())
        for (std::size_t g = 0; g < run.glyphCount(); ++g)
            all.push_back({run.glyphs[g], run.advances[g][0], run.positions[g][1], run.positions[g][0],
                           run.stringIndices[g]});
    // The sort has to be stable: glyphs that share a string index, such as a base and a mark in
    // one cluster, keep their order, which a plain sort could swap.
    std::stable_sort(all.begin(), all.end(), [](const G& a, const G& b) { return a.index < b.index; });
    Flat f;
    for (const G& g : all) {
        f.glyphs.push_back(g.glyph);
        f.advances.push_back(g.advance);
        f.offsetsY.push_back(g.offsetY);
        f.indices.push_back(g.index);
    }
    return f;
}

} // namespace

TEST(TSTypesetter, ShapesLikeHarfBuzzWithLigaturesOff)
{
    struct Case {
        const char* name;
        std::u16string text;
        hb_direction_t direction;
    };
    // The expected glyphs and their number come from the reference and not from the table, so "e"
    // with an acute passes whether the face composes it into one glyph or leaves two.
    const Case cases[] = {
        {"kerned pair AV", u"AV", HB_DIRECTION_LTR},
        {"kerned pair To", u"To", HB_DIRECTION_LTR},
        {"no ligature", u"office", HB_DIRECTION_LTR},
        {"combining mark", u"e\u0301", HB_DIRECTION_LTR},
        {"attached mark", u"x\u0301", HB_DIRECTION_LTR},
        {"arabic word", u"\u0633\u0644\u0627\u0645", HB_DIRECTION_RTL},
        {"hebrew word", u"\u05E9\u05DC\u05D5\u05DD", HB_DIRECTION_RTL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSTypesetter typesetter(attributed(c.text));
        const TSLine line = typesetter.createLine();
        const Reference ref = directShape(c.text, c.direction);
        const Flat got = logical(line);
        // An assertion and not an expectation, because the loop below indexes both sides by the
        // reference's count and would read past the end of a shorter line.
        ASSERT_EQ(got.glyphs.size(), ref.glyphs.size());
        for (std::size_t g = 0; g < ref.glyphs.size(); ++g) {
            EXPECT_EQ(got.glyphs[g], ref.glyphs[g]) << g;
            // logical() sorted this side by string index, so the reference's clusters have to
            // ascend as well, for right-to-left text too.
            EXPECT_EQ(got.indices[g], static_cast<std::int64_t>(ref.clusters[g])) << g;
            EXPECT_NEAR(got.advances[g], ref.advances[g], 1e-9) << g;
            EXPECT_NEAR(got.offsetsY[g], ref.offsetsY[g], 1e-9) << g;
        }
        for (const TSGlyphRun& run : line.runs())
            EXPECT_EQ(run.rightToLeft, c.direction == HB_DIRECTION_RTL);
    }
}

TEST(TSTypesetter, ShapingIsReal)
{
    // Kerned pairs come out narrower than their nominal advances.
    for (const std::u16string text : {u"AV", u"To"}) {
        TSTypesetter typesetter(attributed(text));
        // The line must be narrower by more than one whole unit, so a rounding difference cannot
        // pass for kerning.
        EXPECT_LT(typesetter.createLine().typographicWidth(), nominal(text).second - 1.0);
    }
    // An Arabic word takes joined forms, not the cmap's isolated ones.
    const std::u16string arabic = u"\u0633\u0644\u0627\u0645";
    // logical() puts the glyph of the first letter in front even though the word runs right to
    // left, so it can be held against the cmap glyph of that same letter.
    const Flat joined = logical(TSTypesetter(attributed(arabic)).createLine());
    const auto isolated = nominal(arabic).first;
    // Calling front() on an empty vector is undefined, so an empty line has to stop the test here.
    ASSERT_FALSE(joined.glyphs.empty());
    EXPECT_NE(joined.glyphs.front(), isolated.front());
    // A combining acute over x (no precomposed form) sits where mark
    // attachment puts it.
    const Flat marked = logical(TSTypesetter(attributed(u"x\u0301")).createLine());
    ASSERT_EQ(marked.glyphs.size(), 2u);
    EXPECT_EQ(marked.indices[1], 1) << "the mark keeps its own character";
    const Reference ref = directShape(u"x\u0301", HB_DIRECTION_LTR);
    ASSERT_EQ(ref.glyphs.size(), 2u);
    // This looks at the reference: the direct shaping does move the mark sideways, which shows
    // that the pair really exercises mark attachment in this face.
    EXPECT_NE(ref.offsetsX[1], 0.0);
    // The mark adds nothing to the pen position, so the text after it would start where the base's
    // advance ends.
    EXPECT_EQ(marked.advances[1], 0.0);
}

TEST(TSTypesetter, VerticalTextShapesTopToBottom)
{
    // Vertical forms and the orientation are both set before the typesetter is built, and the
    // outcome is held against a top-to-bottom shaping.
    TSAttributedString s = attributed(u"ab");
    s.setVerticalForms(true);
    s.setOrientation(2);
    const TSLine line = TSTypesetter(s).createLine();
    const Reference ref = directShape(u"ab", HB_DIRECTION_TTB);
    const Flat got = logical(line);
    ASSERT_EQ(got.glyphs.size(), ref.glyphs.size());
    for (std::size_t g = 0; g < ref.glyphs.size(); ++g) {
        EXPECT_EQ(got.glyphs[g], ref.glyphs[g]);
        // logical() reads component 0 of each advance, so the step along the line is expected
        // there for vertical text as well.
        EXPECT_NEAR(got.advances[g], ref.advances[g], 1e-9);
    }
    ASSERT_EQ(line.runs().size(), 1u);
    // One translation per glyph: two characters, two glyphs, two entries.
    EXPECT_EQ(line.runs()[0].verticalTranslations.size(), 2u);
}

TEST(TSTypesetter, KernAndMonospaceChangeAdvances)
{
    TSAttributedString s = attributed(u"abc");
    // A range is a location and a length, so {1, 1} covers just the "b". Its own advance grows by
    // 7.5, the "a" before it keeps its advance, and the line grows by 7.5 once.
    s.setKern({1, 1}, 7.5);
    const TSLine line = TSTypesetter(s).createLine();
    const Reference ref = directShape(u"abc", HB_DIRECTION_LTR);
    const Flat got = logical(line);
    EXPECT_NEAR(got.advances[0], ref.advances[0], 1e-9);
    EXPECT_NEAR(got.advances[1], ref.advances[1] + 7.5, 1e-9);
    EXPECT_NEAR(line.typographicWidth(), std::accumulate(ref.advances.begin(), ref.advances.end(), 0.0) + 7.5, 1e-9);

    // Two narrow letters are chosen because their own advances differ from that of a digit; with
    // monospace set, both take the advance of "0" in the same face.
    TSAttributedString mono(u"il");
    TSFontAttribute font;
    font.name = "DejaVuSans";
    font.size = kSize;
    font.monospace = true;
    mono.setFont({0, 2}, font);
    const Flat m = logical(TSTypesetter(mono).createLine());
    const Reference zero = directShape(u"0", HB_DIRECTION_LTR);
    EXPECT_NEAR(m.advances[0], zero.advances[0], 1e-9);
    EXPECT_NEAR(m.advances[1], zero.advances[0], 1e-9);
}

TEST(TSTypesetter, MissingCharactersTakeTheFallbackFace)
{
    // DejaVu Serif has no Hebrew; fontconfig's charset match gives a face
    // that has it.
    TSAttributedString s = attributed(u"a\u05D0", "DejaVuSerif");
    const TSLine line = TSTypesetter(s).createLine();
    // The face changes between the two characters, and a run has a single font, so one run for
    // each is expected.
    ASSERT_EQ(line.runs().size(), 2u);
    // The expected name is asked for at run time, because which face covers Hebrew depends on the
    // fonts installed.
    const KWString fallback = TSFallbackFontName(0x05D0);
    EXPECT_FALSE(fallback.utf16().empty());
    for (const TSGlyphRun& run : line.runs()) {
        // The run that starts at index 0 holds the "a". Testing the location and not the run's
        // place in the list keeps this independent of the order of the runs.
        if (run.range.location == 0)
            EXPECT_EQ(run.fontPostScriptName.utf16(), u"DejaVuSerif");
        else
            EXPECT_EQ(run.fontPostScriptName.utf16(), fallback.utf16());
        for (auto g : run.glyphs)
            EXPECT_NE(g, 0u) << "no .notdef";
    }
}

namespace {

/// Greedy fitting over ICU's line-break opportunities and the direct
/// shaping's advances; trailing spaces do not count; a line that no
/// opportunity fits takes as many characters as fit, at least one.
std::vector<std::int64_t> referenceBreaks(const std::u16string& text, double width)
{
    // The text is shaped once as a whole, so a later line is measured with the advances its
    // characters had in the full string and not with those of a fresh shaping.
    const Reference ref = directShape(text, HB_DIRECTION_LTR);
    // Advances are summed per cluster at the cluster's first character. A character that shares a
    // cluster begun earlier keeps 0 and adds no width of its own.
    std::vector<double> advance(text.size(), 0.0);
    for (std::size_t g = 0; g < ref.glyphs.size(); ++g)
        advance[ref.clusters[g]] += ref.advances[g];
    // One entry more than there are characters, because ICU also reports the end of the text as a
    // boundary.
    std::vector<bool> allowed(text.size() + 1, false);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_LINE, nullptr, reinterpret_cast<const UChar*>(text.data()),
                                   static_cast<int32_t>(text.size()), &status);
    for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it))
        allowed[static_cast<std::size_t>(b)] = true;
    ubrk_close(it);
    std::vector<std::int64_t> ends;
    std::size_t start = 0;
    while (start < text.size()) {
        // Zero can stand for "nothing fits", since a real candidate is at least start + 1.
        std::size_t best = 0;
        for (std::size_t e = start + 1; e <= text.size(); ++e) {
            if (!allowed[e])
                continue;
            // Spaces before the opportunity belong to the line but not to its measure. For "Hello
            // world" at 300, the end at 6 is measured as "Hello" and fits, while the end at 11
            // does not, so the first line takes six characters.
            std::size_t visibleEnd = e;
            while (visibleEnd > start && text[visibleEnd - 1] == u' ')
                --visibleEnd;
            const double w = std::accumulate(advance.begin() + static_cast<long>(start),
                                             advance.begin() + static_cast<long>(visibleEnd), 0.0);
            // The small tolerance absorbs rounding in the sum. The first opportunity that is too
            // wide ends the search, as a later one takes in at least the same characters.
            if (w <= width + 1e-9)
                best = e;
            else
                break;
        }
        if (best == 0) {
            double w = 0;
            best = start;
            // The first character is taken whatever its width; otherwise start would stand still
            // and the outer loop would not end. At width 0, "Hello world" yields the ends 1 to 11
            // one by one, the space passing as an opportunity of zero width.
            while (best < text.size() && (best == start || w + advance[best] <= width + 1e-9))
                w += advance[best++];
        }
        ends.push_back(static_cast<std::int64_t>(best));
        start = best;
    }
    return ends;
}

// Walks the text as a caller laying out lines would. suggestLineBreak returns a length counted
// from start, so the lengths are added up into absolute ends, the form referenceBreaks gives.
std::vector<std::int64_t> breaks(const TSTypesetter& typesetter, double width)
{
    std::vector<std::int64_t> ends;
    for (std::int64_t start = 0; start < typesetter.string().length();) {
        const std::int64_t length = typesetter.suggestLineBreak(start, width);
        // A length of zero or less would repeat the same start for ever. It is recorded as a
        // failure and the ends found so far are returned.
        if (length <= 0) {
            ADD_FAILURE() << "no progress at " << start;
            break;
        }
        start += length;
        ends.push_back(start);
    }
    return ends;
}

} // namespace

TEST(TSTypesetter, SuggestedBreaksFitGreedilyAtOpportunities)
{
    struct Case {
        std::u16string text;
        double width;
    };
    // Widths at size 100: "Hello" is about 280 units wide.
    const Case cases[] = {
        {u"Hello world", 0.0},        {u"Hello world", 400.0},     {u"Hello world", 1000.0},
        {u"Hello world", 300.0},      {u"a b c d e f", 150.0},     {u"Supercalifragilistic", 500.0},
        {u"one two  three", 700.0},   {u"Hello world", 1.0},       {u"x", 0.5},
    };
    for (const Case& c : cases) {
        // Each UTF-16 unit is narrowed to a char for the trace, which keeps the text readable
        // because the cases are plain ASCII.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " @ " + std::to_string(c.width));
        TSTypesetter typesetter(attributed(c.text));
        // The whole list of ends is compared, so lines that start in the middle of the text are
        // covered as well as the first.
        EXPECT_EQ(breaks(typesetter, c.width), referenceBreaks(c.text, c.width));
    }
}

TEST(TSTypesetter, SuggestedBreakAlwaysAdvances)
{
    // A combining sequence stays whole even in a box narrower than a glyph.
    TSTypesetter typesetter(attributed(u"e\u0301x"));
    // The "e" and its accent are two UTF-16 units of one user-perceived character, so the forced
    // minimum is 2 here and 1 for the "x" below.
    EXPECT_EQ(typesetter.suggestLineBreak(0, 1.0), 2);
    EXPECT_EQ(typesetter.suggestLineBreak(2, 0.0), 1);
    // A start at the end of the text or before its beginning gives 0. A caller's loop must
    // therefore stop at the length by itself, as breaks() does.
    EXPECT_EQ(typesetter.suggestLineBreak(3, 100.0), 0);
    EXPECT_EQ(typesetter.suggestLineBreak(-1, 100.0), 0);
}

TEST(TSTypesetter, JustificationSpreadsTheGapsOrFails)
{
    // Two gaps lie between words and one space trails. The trailing one is left out of the visible
    // width, against which the targets below are set.
    TSTypesetter typesetter(attributed(u"ab cd ef "));
    const TSLine line = typesetter.createLine();
    const double visible = line.typographicWidth() - line.trailingWhitespaceWidth();
    const auto wide = line.justified(1.0, visible + 100.0);
    ASSERT_TRUE(wide.has_value());
    EXPECT_NEAR(wide->typographicWidth() - wide->trailingWhitespaceWidth(), visible + 100.0, 1e-9);
    // The factor says how much of the missing width is filled: of 100 units, 0.5 adds 50 and 1.0
    // adds all of them.
    const auto half = line.justified(0.5, visible + 100.0);
    ASSERT_TRUE(half.has_value());
    EXPECT_NEAR(half->typographicWidth() - half->trailingWhitespaceWidth(), visible + 50.0, 1e-9);
    // With no gap to widen there is nothing to spread, and the result is empty, not an unchanged
    // line. The next check shows the same for a target narrower than the text.
    EXPECT_FALSE(TSTypesetter(attributed(u"abcdef")).createLine().justified(1.0, 2000.0).has_value());
    EXPECT_FALSE(line.justified(1.0, visible - 10.0).has_value());

    EXPECT_NEAR(line.penOffsetForFlush(0.0, 1000.0), 0.0, 1e-12);
    // The offset is the flush fraction of the room left by the visible text. At 1.0 the last
    // letter therefore ends at 1000 and the trailing space hangs beyond it.
    EXPECT_NEAR(line.penOffsetForFlush(0.5, 1000.0), (1000.0 - visible) * 0.5, 1e-9);
    EXPECT_NEAR(line.penOffsetForFlush(1.0, 1000.0), 1000.0 - visible, 1e-9);
}

TEST(TSTypesetter, TabsAdvanceToTheirStops)
{
    const Reference a = directShape(u"a", HB_DIRECTION_LTR);
    const Reference num = directShape(u"12.5", HB_DIRECTION_LTR);
    // The advances of "1" and "2", the part in front of the decimal point.
    const double intPart = num.advances[0] + num.advances[1];
    const double all = std::accumulate(num.advances.begin(), num.advances.end(), 0.0);
    struct Case {
        const char* name;
        // No value leaves the paragraph's tab list empty, which brings in the default interval.
        std::optional<TSTextTab> tab;
        std::u16string text;
        double expectedStart; // x of the glyph after the tab
    };
    const double interval = 28.0;
    // By default the text goes to the next multiple of 28 after the "a": an advance of 61 would
    // give ceil(61 / 28) * 28 = 84. With a stop at 300, the text after the tab is pulled back by
    // half its width, its whole width, or the part before the "." for the decimal case, whose
    // alignment is still left.
    const Case cases[] = {
        {"default interval", std::nullopt, u"a\t12.5", std::ceil(a.advances[0] / interval) * interval},
        {"left", TSTextTab{TSTabAlignment::kLeft, 300.0, u""}, u"a\t12.5", 300.0},
        {"centre", TSTextTab{TSTabAlignment::kCenter, 300.0, u""}, u"a\t12.5", 300.0 - all * 0.5},
        {"right", TSTextTab{TSTabAlignment::kRight, 300.0, u""}, u"a\t12.5", 300.0 - all},
        {"decimal", TSTextTab{TSTabAlignment::kLeft, 300.0, u"."}, u"a\t12.5", 300.0 - intPart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSAttributedString s = attributed(c.text);
        TSParagraphAttribute style;
        if (c.tab)
            style.tabs.push_back(*c.tab);
        s.setParagraphStyle(style);
        const TSLine line = TSTypesetter(s).createLine();
        ASSERT_EQ(line.runs().size(), 1u);
        const TSGlyphRun& run = line.runs()[0];
        // Six glyphs are the "a", the tab and the four of "12.5". The tab keeps a glyph of its
        // own, so index 2 below is the "1".
        ASSERT_EQ(run.glyphCount(), 6u);
        EXPECT_NEAR(run.positions[2][0], c.expectedStart, 1e-9);
    }
}

TEST(TSTypesetter, CaretOffsetsFollowTheBidiLevels)
{
    // English with a Hebrew word: the callbacks come in visual order, a
    // left edge then a right edge per character; right-to-left characters
    // give their trailing edge first.
    const std::u16string text = u"ab \u05D0\u05D1 c";
    // The two Hebrew letters sit at indices 3 and 4, so from left to right the characters are 0,
    // 1, 2, 4, 3, 5, 6.
    TSTypesetter typesetter(attributed(text));
    const TSLine line = typesetter.createLine();
    std::vector<std::pair<std::int64_t, bool>> got;
    line.enumerateCaretOffsets([&](std::int64_t i, bool leading) { got.emplace_back(i, leading); });

    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                  UBIDI_DEFAULT_LTR, nullptr, &status);
    std::vector<std::pair<std::int64_t, bool>> expected;
    for (int32_t v = 0; v < static_cast<int32_t>(text.size()); ++v) {
        const int32_t i = ubidi_getLogicalIndex(bidi, v, &status);
        // An odd level means right to left. Such a character gives its trailing edge first: index
        // 4 yields (4, false) and then (4, true), while index 0 yields (0, true) and then (0,
        // false).
        const bool rtl = ubidi_getLevelAt(bidi, i) & 1;
        expected.emplace_back(i, !rtl);
        expected.emplace_back(i, rtl);
    }
    ubidi_close(bidi);
    EXPECT_EQ(got, expected);
}

TEST(TSTypesetter, LinesReportTheirMeasures)
{
    TSTypesetter typesetter(attributed(u"Hello world  "));
    // The range starts at 6 and takes 7 characters: the five letters of "world" and both spaces.
    const TSLine line = typesetter.createLine({6, 7});
    EXPECT_EQ(line.range(), (TSRange{6, 7}));
    const Reference ref = directShape(u" ", HB_DIRECTION_LTR);
    EXPECT_NEAR(line.trailingWhitespaceWidth(), 2 * ref.advances[0], 1e-9);
    // Trailing spaces keep their glyphs, although they are reported apart as whitespace width.
    EXPECT_EQ(line.glyphCount(), 7u);
    EXPECT_GT(line.ascent(), 0.0);
    // The descent is given as a positive distance, not as a negative coordinate below the
    // baseline.
    EXPECT_GT(line.descent(), 0.0);
    // Empty text still makes a usable line, one with no glyphs and no width.
    const TSLine empty = TSTypesetter(TSAttributedString(u"")).createLine();
    EXPECT_EQ(empty.glyphCount(), 0u);
    EXPECT_EQ(empty.typographicWidth(), 0.0);
}
