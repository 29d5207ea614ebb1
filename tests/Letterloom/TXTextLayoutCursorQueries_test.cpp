// The character queries of a laid-out text layer that the text tool and the
// input-method support ask: composed-character, word and line numbering, the
// character whose kerning the cursor edits, the selection's bounds and
// corners on the layer's plane, the highlight quads, and single glyphs.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextObject.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <typeset/TSTypesetter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace txtextlayoutcursorqueries_test {

class TXTextLayoutCursorQueriesTest : public txtest::TextLayerFixture {
protected:
    /// A layer of `text` in DejaVu Sans 72 in a 640 x 360 scene, laid out.
    TXTextInput& sceneLayer(const char16_t* text)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        setFrame(*scene, 640, 360, 0.0f, 0.0f, 0.0f);
        TXTextInput* l = TXTextInput::create(KWString("Text"), 0);
        scene->addRootNode(l);
        l->setText(kCMTimeZero, KWString(text));
        l->getStyleList().front()->setFont(KWString("DejaVuSans"));
        l->getStyleList().front()->setSize(72.0);
        l->doLayout(QVRenderState(kCMTimeZero));
        return *l;
    }
    static KWRect<double> selectionBounds(TXTextLayout& layer, std::uint32_t a, std::uint32_t b)
    {
        layer.setSelection(a, b);
        KWRect<double> r(9, 9, 9, 9);
        layer.getSelectionBounds(&r, QVRenderState(kCMTimeZero));
        return r;
    }
};

TEST_F(TXTextLayoutCursorQueriesTest, LinesAreNumberedByTheSoftBreaksUpToAnOffset)
{
    // Three paragraphs break the lines at 3 and 6.
    auto layer = laidOutLayer(u"ab\ncd\nef", "DejaVuSans", 48.0);
    const std::uint64_t* breaks = nullptr;
    ASSERT_EQ(layer->getLineBreaks(&breaks), 2u);
    struct Row {
        std::uint32_t n, line;
    };
    for (const Row& r : {Row{0, 0}, Row{2, 0}, Row{3, 1}, Row{5, 1}, Row{6, 2}, Row{8, 2}, Row{100, 2}})
        EXPECT_EQ(layer->getLineIndex(r.n), r.line) << r.n;
    for (const Row& r : {Row{0, 0}, Row{3, 1}, Row{6, 2}, Row{6, 9}})
        EXPECT_EQ(layer->lineIndexToCharIndex(r.line), r.n) << r.line;

    auto single = laidOutLayer(u"abc", "DejaVuSans", 48.0);
    EXPECT_EQ(single->getLineIndex(3), 0u);
    EXPECT_EQ(single->lineIndexToCharIndex(1), 0u);
}

TEST_F(TXTextLayoutCursorQueriesTest, WordsAreNumberedFromTheFirstAfterLeadingSpace)
{
    auto layer = laidOutLayer(u"  one two  three", "DejaVuSans", 48.0);
    struct Row {
        std::uint32_t word, offset;
    };
    for (const Row& r : {Row{0, 2}, Row{1, 6}, Row{2, 11}, Row{3, 16}, Row{9, 16}})
        EXPECT_EQ(layer->wordIndexToCharIndex(r.word), r.offset) << r.word;
    auto empty = laidOutLayer(u"", "DejaVuSans", 48.0);
    EXPECT_EQ(empty->wordIndexToCharIndex(2), 0u);
}

TEST_F(TXTextLayoutCursorQueriesTest, ComposedCharactersAreNumberedWithAndWithoutSpaces)
{
    // "e" with a combining acute is one composed character of two units.
    auto layer = laidOutLayer(u"ab e\u0301d", "DejaVuSans", 48.0);
    struct Row {
        std::uint32_t c, index, withoutSpaces;
    };
    const Row rows[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 2}, {4, 3, 2}, {5, 4, 3},
                        {99, 0, 0}}; // past the end: the first
    for (const Row& r : rows) {
        EXPECT_EQ(layer->getComposedCharacterIndex(r.c), r.index) << r.c;
        EXPECT_EQ(layer->getComposedCharacterIndexWithoutSpaces(r.c), r.withoutSpaces) << r.c;
    }
}

TEST_F(TXTextLayoutCursorQueriesTest, TheKerningAtTheCursorIsTheCharacterBeforeItUnlessThatRunsRightToLeft)
{
    auto latin = laidOutLayer(u"ae\u0301c", "DejaVuSans", 48.0);
    struct Row {
        std::uint32_t cursor, offset;
    };
    for (const Row& r : {Row{0, 0}, Row{1, 0}, Row{3, 1}, Row{4, 3}}) {
        latin->setSelection(r.cursor, r.cursor);
        EXPECT_EQ(latin->getCharacterOffsetForKerningAtCursor(), r.offset) << r.cursor;
    }
    // Hebrew: the character at the cursor.
    auto hebrew = laidOutLayer(u"\u05d0\u05d1\u05d2", "DejaVuSans", 48.0);
    for (const Row& r : {Row{1, 1}, Row{2, 2}}) {
        hebrew->setSelection(r.cursor, r.cursor);
        EXPECT_EQ(hebrew->getCharacterOffsetForKerningAtCursor(), r.offset) << r.cursor;
    }
}

// The kerning the inspector reads and writes at the cursor is the kerning
// of that character; with a range selected, the one before its start.
TEST_F(TXTextLayoutCursorQueriesTest, KerningAtTheCursorIsKeptAtTheCharacterBeforeTheSelectionStart)
{
    auto layer = laidOutLayer(u"abcdef", "DejaVuSans", 48.0);
    layer->setSelection(4, 2); // anchor after "d", cursor after "b"
    ASSERT_EQ(layer->getCharacterOffsetForKerningAtCursor(), 1u);
    layer->setKerningAtCursor(3.5);
    EXPECT_DOUBLE_EQ(layer->getKerningAtCharOffset(1), 3.5);
    EXPECT_DOUBLE_EQ(layer->getKerningAtCharOffset(3), 0.0);
    layer->setSelection(2, 4);
    EXPECT_DOUBLE_EQ(layer->getKerningAtCursor(), 3.5) << "the same character, whichever end the cursor is";
}

// Past every cluster the composed character is the first of the string.
TEST_F(TXTextLayoutCursorQueriesTest, TheComposedCharacterPastTheEndIsTheFirst)
{
    auto layer = laidOutLayer(u"ab e\u0301", "DejaVuSans", 48.0);
    struct Row {
        std::uint32_t c;
        std::int64_t location, length;
    };
    for (const Row& r : {Row{0, 0, 1}, Row{3, 3, 2}, Row{4, 3, 2}, Row{5, 0, 1}, Row{99, 0, 1}}) {
        const TXComposedCharacter cluster = layer->getComposedCharacter(r.c);
        EXPECT_EQ(cluster.location, r.location) << r.c;
        EXPECT_EQ(cluster.length, r.length) << r.c;
    }
    auto empty = laidOutLayer(u"", "DejaVuSans", 48.0);
    EXPECT_EQ(empty->getComposedCharacter(0).length, 0);
    EXPECT_TRUE(layer->isSpace(2));
    EXPECT_FALSE(layer->isSpace(1));
    EXPECT_FALSE(layer->isSpace(99)) << "past the end";
}

TEST_F(TXTextLayoutCursorQueriesTest, SelectionBoundsJoinTheSelectedGlyphs)
{
    TXTextLayout* layer = &sceneLayer(u"AB CD");
    const auto& glyphs = layer->getTextObjects();
    ASSERT_EQ(glyphs.size(), 5u);

    // An empty selection, or marked text being composed: the layer's bounds.
    KWRect<double> whole(9, 9, 9, 9);
    layer->getBounds(&whole, QVRenderState(kCMTimeZero));
    const KWRect<double> empty = selectionBounds(*layer, 2, 2);
    EXPECT_EQ(std::vector<double>({empty.x, empty.y, empty.width, empty.height}),
              std::vector<double>({whole.x, whole.y, whole.width, whole.height}));
    layer->setMarkedText(true);
    const KWRect<double> marked = selectionBounds(*layer, 0, 2);
    EXPECT_DOUBLE_EQ(marked.width, whole.width);
    layer->setMarkedText(false);

    // "B" alone stands between A's origin and the space's; "AB" holds it.
    const KWRect<double> b = selectionBounds(*layer, 1, 2);
    const KWRect<double> ab = selectionBounds(*layer, 2, 0);
    EXPECT_GT(b.width, 0.0);
    // (B's box lies right of its origin: its image starts at its 2-pixel
    // margin left of the origin)
    EXPECT_NEAR(b.x, glyphs[1]->basePosition.x - 2.0, 1e-9);
    EXPECT_LE(b.x + b.width, glyphs[2]->basePosition.x + 1.0);
    EXPECT_LE(ab.x, b.x);
    EXPECT_GE(ab.x + ab.width, b.x + b.width);
    EXPECT_LE(ab.x, glyphs[0]->basePosition.x + 10.0);
    // "AB CD" whole holds both words.
    const KWRect<double> all = selectionBounds(*layer, 0, 5);
    EXPECT_LE(all.x, ab.x);
    EXPECT_GE(all.x + all.width, glyphs[4]->basePosition.x + 1.0);
}

TEST_F(TXTextLayoutCursorQueriesTest, SelectionCornersTakeTheLayersTransformOnItsPlane)
{
    TXTextLayout* layer = &sceneLayer(u"AB");
    const KWRect<double> r = selectionBounds(*layer, 0, 2);
    ASSERT_GT(r.width, 0.0);
    layer->getPositionChannel().getX().setInitialValue(100.0);
    layer->getPositionChannel().getY().setInitialValue(-40.0);
    layer->getPositionChannel().getZ().setInitialValue(500.0); // no perspective on the plane
    KWVector2<double> p[4];
    layer->getTransformedSelectionCorners(&p[0], &p[1], &p[2], &p[3], QVRenderState(kCMTimeZero));
    const double expected[4][2] = {{r.x + 100, r.y + r.height - 40},
                                   {r.x + r.width + 100, r.y + r.height - 40},
                                   {r.x + r.width + 100, r.y - 40},
                                   {r.x + 100, r.y - 40}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i].x, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(p[i].y, expected[i][1], 1e-9) << i;
    }
    KWRect<double> box;
    layer->getTransformedSelectionBounds(&box, QVRenderState(kCMTimeZero));
    EXPECT_NEAR(box.x, r.x + 100, 1e-9);
    EXPECT_NEAR(box.y, r.y - 40, 1e-9);
    EXPECT_NEAR(box.width, r.width, 1e-9);
    EXPECT_NEAR(box.height, r.height, 1e-9);
}

TEST_F(TXTextLayoutCursorQueriesTest, HighlightQuadsOnePerSelectedGlyph)
{
    auto layer = laidOutLayer(u"ABCD", "DejaVuSans", 72.0);
    const auto& glyphs = layer->getTextObjects();
    ASSERT_EQ(glyphs.size(), 4u);
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    std::vector<QVQuad3D> quads;
    layer->setSelection(3, 1);
    layer->getHighlightRegions(params, quads);
    ASSERT_EQ(quads.size(), 2u);
    // Each quad spans its glyph's advance along the baseline.
    for (std::size_t q = 0; q < 2; ++q) {
        const TXTextObject& g = *glyphs[q + 1];
        double minX = quads[q].points[0].x, maxX = minX;
        for (const KWVector3<double>& point : quads[q].points) {
            minX = std::min(minX, point.x);
            maxX = std::max(maxX, point.x);
        }
        EXPECT_NEAR(minX, g.basePosition.x, 0.5) << q;
        EXPECT_NEAR(maxX - minX, g.advance, 0.5) << q;
    }
    quads.clear();
    layer->getRangeRegions(TXSelectionRange{2, 2}, params, quads, true);
    EXPECT_TRUE(quads.empty());
    layer->getRangeRegions(TXSelectionRange{0, 9}, params, quads, true);
    EXPECT_EQ(quads.size(), 4u);
}

TEST_F(TXTextLayoutCursorQueriesTest, GlyphsByPositionAndTheirTimedProperties)
{
    auto layer = laidOutLayer(u"AB", "DejaVuSans", 72.0);
    EXPECT_EQ(layer->getTextObjectWithIndex(1), layer->getTextObjects()[1]);
    EXPECT_EQ(layer->getTextObjectWithIndex(2), nullptr);

    const CMTime later = CMTimeMake(7, 30);
    layer->setPosition(later, 1, KWVector3<double>{1, 2, 3});
    TXTimeGlyphPropertiesMap* map = layer->timeGlyphPropertiesMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->hasGlyphMap(later));
    EXPECT_EQ(map->glyphPropertiesMap(later).at(1).position.y, 2.0);
    EXPECT_EQ(layer->getPosition(later, 1).z, 3.0);

    TSGlyphRun run;
    EXPECT_TRUE(RunIsLeftToRight(run));
    run.rightToLeft = true;
    EXPECT_FALSE(RunIsLeftToRight(run));
}

// Line ends and starts, spaces and word edges of "ab cd" and of hard lines:
// the end of the text is a line end, and after a final line feed it is no
// line start.
TEST_F(TXTextLayoutCursorQueriesTest, CharacterClassesAtWordAndLineEdges)
{
    auto words = laidOutLayer(u"ab cd", "DejaVuSans", 20.0);
    struct Case {
        std::uint32_t c;
        bool space, wordStart, wordEnd;
    };
    const Case cases[] = {
        {0, false, true, false},  {1, false, false, false}, {2, true, false, true},
        {3, false, true, false},  {4, false, false, false}, {5, false, false, true},
        {6, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(words->isSpace(c.c), c.space);
        EXPECT_EQ(words->isWordStart(c.c), c.wordStart);
        EXPECT_EQ(words->isWordEnd(c.c), c.wordEnd);
    }
    EXPECT_EQ(words->getPreviousWordOffset(0), 0u);
    EXPECT_EQ(words->getNextWordOffset(9), 5u) << "past the end: the length";

    auto lines = laidOutLayer(u"ab\ncd\nef\n", "DejaVuSans", 20.0);
    const std::uint32_t len = lines->getLength();
    ASSERT_EQ(len, 9u);
    EXPECT_TRUE(lines->isLineEnd(2));
    EXPECT_FALSE(lines->isLineEnd(1));
    EXPECT_TRUE(lines->isLineEnd(len));
    EXPECT_TRUE(lines->isLineStart(0));
    EXPECT_TRUE(lines->isLineStart(3));
    EXPECT_FALSE(lines->isLineStart(4));
    EXPECT_FALSE(lines->isLineStart(len)) << "after the final line feed";
    // At the start of a line: the start of the line before it.
    EXPECT_EQ(lines->getPreviousLineOffset(6), 3u);
    EXPECT_EQ(lines->getPreviousLineOffset(4), 3u);
    EXPECT_EQ(lines->getPreviousLineOffset(3), 0u);
    EXPECT_EQ(lines->getPreviousLineOffset(0), 0u);
    // On a line feed: the next line's own line feed.
    EXPECT_EQ(lines->getNextLineOffset(0), 2u);
    EXPECT_EQ(lines->getNextLineOffset(2), 5u);
    EXPECT_EQ(lines->getNextLineOffset(len), len);
    // The layer's line starts after the first: here the paragraph ends.
    for (std::uint64_t x = 0; x <= len; ++x) {
        EXPECT_EQ(lines->isLineBreak(x), x == 3 || x == 6 || x == 9) << x;
    }
}

// The paragraph of a cursor offset: 0 is the first; an offset at a
// paragraph's end belongs to the one after it; past the end the last.
TEST_F(TXTextLayoutCursorQueriesTest, TheParagraphOfACursorOffsetTakesTheNextAtABreak)
{
    auto layer = laidOutLayer(u"ab\ncd", "DejaVuSans", 20.0);
    const auto& p = layer->getParagraphStyles();
    ASSERT_EQ(p.size(), 2u);
    struct Case {
        std::uint64_t c;
        std::size_t paragraph;
        std::uint32_t hardLine;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 0}, Case{3, 1, 1}, Case{5, 1, 1}, Case{9, 1, 1}}) {
        EXPECT_EQ(layer->getParagraphStyleContainingCursorOffset(c.c), p[c.paragraph].get()) << c.c;
        EXPECT_EQ(layer->getHardLine(c.c), c.hardLine) << c.c;
    }
    EXPECT_EQ(layer->getParagraphStyleAtIndex(1), p[1].get());
}

// Up and down moves ask for the offset nearest a position on a line: the
// glyph whose origin is nearest, the offset after the last glyph when the
// position lies nearer its far edge, unless that offset is a soft break.
TEST_F(TXTextLayoutCursorQueriesTest, TheClosestOffsetOnALineAndACharactersPlace)
{
    auto layer = laidOutLayer(u"ab cd", "DejaVuSans", 20.0);
    const auto& g = layer->getTextObjects();
    ASSERT_EQ(g.size(), 5u);
    const double dx = g[4]->basePosition.x, dw = g[4]->typographicBounds.width;
    EXPECT_EQ(layer->getClosestParagraphOffset(0, g[1]->basePosition.x), 1u) << "on an origin";
    EXPECT_EQ(layer->getClosestParagraphOffset(0, dx + 0.4 * dw), 4u);
    EXPECT_EQ(layer->getClosestParagraphOffset(0, dx + 0.6 * dw), 5u) << "past the middle of the last glyph";
    EXPECT_EQ(layer->getClosestParagraphOffset(0, -100.0), 0u);

    double x = 0.0, y = 0.0;
    layer->getCharacterParagraphPosition(1, &x, &y);
    EXPECT_EQ(x, g[1]->basePosition.x);
    EXPECT_EQ(y, g[1]->basePosition.y);
    layer->getCharacterParagraphPosition(99, &x, &y);
    EXPECT_DOUBLE_EQ(x, dx + dw) << "past the end: after the last glyph";
    EXPECT_EQ(y, g[4]->basePosition.y);

    // Two lines, "ab " and "cd": far right on the first line stays on its
    // space, since the offset after it is the soft break.
    layer->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    layer->setParagraphBounds(KWRect<double>(0.0, -100.0, 40.0, 100.0));
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_TRUE(layer->isLineBreak(3));
    EXPECT_EQ(layer->getClosestParagraphOffset(0, 1000.0), 2u);
    EXPECT_EQ(layer->getClosestParagraphOffset(1, 1000.0), 5u) << "the last line has no break after it";
}

// A caret step leaves a paragraph at its ends: left to right, right past the
// end goes to the next start and left past the start to the previous end
// less 1; right to left the other way round.
TEST_F(TXTextLayoutCursorQueriesTest, CaretStepsAcrossParagraphsFollowTheirDirection)
{
    auto ltr = laidOutLayer(u"ab\ncd", "DejaVuSans", 20.0);
    std::uint64_t out = 99;
    ltr->rightCursorOffset(2, out);
    EXPECT_EQ(out, 3u);
    ltr->leftCursorOffset(3, out);
    EXPECT_EQ(out, 2u);
    ltr->leftCursorOffset(0, out);
    EXPECT_EQ(out, 0u) << "nothing before the first paragraph";

    auto rtl = laidOutLayer(u"\u05D0\u05D1\n\u05D2\u05D3", "DejaVuSans", 20.0);
    ASSERT_TRUE(rtl->getParagraphStyles()[0]->isRightToLeft());
    ASSERT_TRUE(rtl->getParagraphStyles()[1]->isRightToLeft());
    // The visual left end of the first paragraph: the offset with no step
    // further left inside it.
    std::uint64_t leftEnd = 99;
    for (std::uint64_t c = 0; c <= 2; ++c) {
        std::uint64_t step = c;
        if (!rtl->getNewCursorOffset(c, step, true) || step == c)
            leftEnd = c;
    }
    ASSERT_NE(leftEnd, 99u);
    rtl->leftCursorOffset(leftEnd, out);
    EXPECT_EQ(out, 3u) << "the next paragraph's start";
    // Right past the visual right end of the second paragraph: the end of
    // the first less 1.
    std::uint64_t rightEnd = 99;
    for (std::uint64_t c = 3; c <= 5; ++c) {
        std::uint64_t step = c;
        if (!rtl->getNewCursorOffset(c, step, false) || step == c || step == 5)
            rightEnd = c;
    }
    ASSERT_NE(rightEnd, 99u);
    rtl->rightCursorOffset(rightEnd, out);
    EXPECT_EQ(out, 2u);
}

} // namespace txtextlayoutcursorqueries_test
