// The text layer's string and what follows from it: clusters, word numbers,
// word tokens, the automatic name, the glyph selection and the cursor flags.

#include "TextLayerFixture.h"

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXWordTokenizer.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace txtextlayoutstring_test {

using namespace std::string_literals;

// Checks what a text layer derives from its string, mostly through tables of cases that build one
// layer per row and compare the answers. Offsets and lengths count UTF-16 units, so a character
// outside the basic plane takes two. makeLayer sets only the string on a layer that stands in no
// scene. Tests about paragraphs go through setText instead, and those about cursor flags first add
// the layer to the current document's scene, because the flags do not change outside one.
// Directional runs of a paragraph and glyph objects are checked only after doLayout.
class TXTextLayoutStringTest : public txtest::TextLayerFixture {
protected:
    // The layer is created with the name "Text", which the naming test relies on when it checks
    // that a user's name is kept.
    std::unique_ptr<TXTextInput> makeLayer(const std::u16string& text = u"")
    {
        std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        return layer;
    }
};

TEST_F(TXTextLayoutStringTest, SubstringsAndTheFirstLineStayInsideTheText)
{
    auto layer = makeLayer(u"ab\ncd");
    EXPECT_EQ(layer->getFirstLine(), KWString("ab"));
    // The break at index 0 would otherwise leave an empty first line.
    EXPECT_EQ(makeLayer(u"\nab")->getFirstLine(), KWString("\nab")) << "a leading line feed keeps the whole string";
    EXPECT_EQ(makeLayer(u"plain")->getFirstLine(), KWString("plain"));
    struct Case {
        std::uint32_t start, count;
        const char* expected;
    };
    // The count is cut at the end of the text: 9 units from offset 3 give the two that remain. A
    // start at or past the end gives an empty string. In the last row start + count wraps round to
    // 0 in 32 bits, so the limit cannot be tested on that sum.
    for (const Case& c : {Case{0, 2, "ab"}, Case{3, 9, "cd"}, Case{5, 1, ""}, Case{9, 3, ""}, Case{1, 0xFFFFFFFFu, "b\ncd"}})
        EXPECT_EQ(layer->getSubString(c.start, c.count), KWString(c.expected)) << c.start << "+" << c.count;
    layer->updateDisplayString(kCMTimeZero);
    EXPECT_EQ(layer->getDisplayString(), KWString("ab\ncd"));
}

TEST_F(TXTextLayoutStringTest, TheAutomaticName)
{
    const std::u16string pair = u"\U0001F600";
    struct Case {
        std::u16string text;
        std::u16string name;
    };
    // A name has at most 31 units, and a line break ends it sooner only at indices 1 to 29. With
    // the break at 29 the name is the 29 letters before it; at 30 the break is kept as the 31st
    // unit; at 0 it is kept too. A pair starting at 29 just fits, as 29 + 2 = 31. An empty text
    // takes the localized default.
    const Case cases[] = {
        {u"", QVLocalizedString("Text Name").utf16()},
        {std::u16string(40, u'x'), std::u16string(31, u'x')},
        {std::u16string(30, u'y'), std::u16string(30, u'y')},
        {u"abcde\nfghij", u"abcde"},
        {u"\nabc", u"\nabc"},
        {std::u16string(30, u'z') + u"\n" + std::u16string(5, u'z'), std::u16string(30, u'z') + u"\n"},
        {std::u16string(29, u'w') + u"\nmore", std::u16string(29, u'w')},
        // A surrogate pair at units 30 and 31 is left out whole.
        {std::u16string(30, u'p') + pair + u"tail", std::u16string(30, u'p')},
        {std::u16string(29, u'q') + pair + u"tail", std::u16string(29, u'q') + pair},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer(c.text);
        layer->resetName();
        EXPECT_EQ(layer->getName().utf16(), c.name) << KWString(c.text).toUTF8();
    }
    auto named = makeLayer(u"typed");
    // Once the name counts as the user's, resetName leaves it alone, so the name given at creation
    // survives although the text is "typed".
    named->setUserNamed(true);
    named->resetName();
    EXPECT_EQ(named->getName(), KWString("Text"));
}

TEST_F(TXTextLayoutStringTest, ClustersAndTheirNumbers)
{
    // The starts are the offsets of the clusters. The second list gives, for each cluster, how
    // many clusters other than spaces come before it: in "a b" the space and the "b" both get 1. A
    // carriage return with its line feed is one cluster and counts as a space, so "b" starts at 3
    // and also gets 1.
    struct Case {
        std::u16string text;
        std::vector<std::uint32_t> starts, nonSpace;
        std::uint32_t countIgnoringSpaces;
    };
    const Case cases[] = {
        {u"ab", {0, 1}, {0, 1}, 2},
        {u"a b", {0, 1, 2}, {0, 1, 1}, 2},
        {u"e\u0301x", {0, 2}, {0, 1}, 2},
        {u"\U0001F600!", {0, 2}, {0, 1}, 2},
        {u"a\r\nb", {0, 1, 3}, {0, 1, 1}, 2},
        {u"", {}, {}, 0},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer(c.text);
        std::vector<std::uint32_t> starts, nonSpace;
        for (const auto& [start, cluster] : layer->getComposedCharacters()) {
            starts.push_back(start);
            nonSpace.push_back(cluster.logicalIndexIgnoringSpaces);
            // The map's key and the cluster's own location must agree, as either may be used to
            // find the text.
            EXPECT_EQ(cluster.location, start);
        }
        EXPECT_EQ(starts, c.starts) << KWString(c.text).toUTF8();
        EXPECT_EQ(nonSpace, c.nonSpace) << KWString(c.text).toUTF8();
        EXPECT_EQ(layer->getNumComposedCharacters(), c.starts.size());
        EXPECT_EQ(layer->getNumComposedCharactersIgnoringSpaces(), c.countIgnoringSpaces);
    }
    auto rtl = makeLayer(u"ab \u05D0\u05D1");
    // Offset 4 is the second Hebrew letter; the run that holds it starts at the first one, at 3,
    // after "ab" and the space.
    const TXDirectionalRun* run = rtl->getDirectionalRun(4);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->start, 3);
    EXPECT_FALSE(run->leftToRight);
    EXPECT_FALSE(rtl->isFirstRunRightToLeft());
    EXPECT_TRUE(makeLayer(u"\u05D0\u05D1 ab")->isFirstRunRightToLeft());
}

TEST_F(TXTextLayoutStringTest, TheComposedSequencesAreDumpedOneALineWithTheirRanges)
{
    const struct {
        std::u16string text;
        std::vector<std::string> lines;
    } rows[] = {
        {u"ab", {"a: range: 0, 1, enclosingRange: 0, 1", "b: range: 1, 1, enclosingRange: 1, 1", "--------"}},
        // A letter with its combining mark is one sequence of two units; a
        // character outside the basic plane one of two.
        {u"e\u0301\U0001F600",
         {"e\u0301: range: 0, 2, enclosingRange: 0, 2", "\U0001F600: range: 2, 2, enclosingRange: 2, 2", "--------"}},
        {u"", {"--------"}},
    };
    for (const auto& r : rows) {
        auto layer = makeLayer(r.text);
        // Created after the layer, so that messages logged while the string was set cannot mix
        // with those of the dump.
        rt::LogCapture capture;
        // One line per cluster and then a closing line of dashes, which is written even for an
        // empty text.
        layer->dumpComposedCharacterSequences();
        EXPECT_EQ(capture.messages(), r.lines) << KWString(r.text).toUTF8();
    }
}

TEST_F(TXTextLayoutStringTest, WordsAreNumberedInTheBaseDirectionsDisplayOrder)
{
    // Each pair gives the offset of a word's first letter and the number the word gets, counted
    // from the left in a left-to-right text. In the second row the screen shows the word at 0,
    // then those at 9, 6 and 3, then the one at 12, hence the numbers 0, 3, 2, 1, 4 in text order.
    // Punctuation and spaces alone make no word.
    struct Case {
        std::u16string text;
        std::vector<std::pair<std::int32_t, std::int32_t>> firstOffsetAndNumber;
        std::int32_t words;
    };
    const Case cases[] = {
        {u"one two three", {{0, 0}, {4, 1}, {8, 2}}, 3},
        // Three right-to-left words between two left-to-right ones.
        {u"aa \u05D0\u05D1 \u05D2\u05D3 \u05D4\u05D5 bb", {{0, 0}, {3, 3}, {6, 2}, {9, 1}, {12, 4}}, 5},
        {u"  , .", {}, 0},
        {u"", {}, 0},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer(c.text);
        EXPECT_EQ(layer->getNumWords(), c.words) << KWString(c.text).toUTF8();
        for (const auto& [offset, number] : c.firstOffsetAndNumber) {
            const auto at = layer->getWordIndices().find(offset);
            // The iterator is checked before it is used, since an offset outside a word has no
            // entry.
            ASSERT_NE(at, layer->getWordIndices().end()) << offset;
            EXPECT_EQ(at->second, number) << KWString(c.text).toUTF8() << " at " << offset;
        }
    }
    auto spaced = makeLayer(u"one two");
    EXPECT_EQ(spaced->getWordIndices().count(3), 0u) << "spaces have no word";
    // Every letter of a word has an entry, not only the first: offset 2 is the last letter of word
    // 0, offset 6 that of word 1.
    EXPECT_EQ(spaced->getWordIndices().at(2), 0);
    EXPECT_EQ(spaced->getWordIndices().at(6), 1);
}

TEST_F(TXTextLayoutStringTest, WordBoundariesAtAnOffset)
{
    auto layer = makeLayer(u"hello world.");
    TXWordTokenizer* tokenizer = layer->getStringTokenizer();
    ASSERT_NE(tokenizer, nullptr);
    const std::uint32_t length = layer->getLength();
    struct Case {
        std::uint32_t offset;
        bool preferFollowing;
        bool found;
        std::uint32_t start, end;
    };
    // The tokens are [0, 5), [5, 6), [6, 11) and [11, 12), spaces and the full stop included.
    // Without preferFollowing, an offset inside a token gives that token, but one on a token's
    // start, other than 0, gives the next: 5 gives 6 to 11. With preferFollowing, the token that
    // starts at the offset is itself the answer.
    const Case cases[] = {
        {0, false, true, 0, 5},    // the token at 0 itself
        {2, false, true, 0, 5},
        {6, false, true, 11, 12},  // a token that starts at the offset answers the next one
        {5, false, true, 6, 11},
        {5, true, true, 5, 6},
        {6, true, true, 6, 11},
        {11, false, false, 11, 11}, // the last token: nothing follows
        {12, false, false, 12, 12}, // at the end there is no token
        {40, true, false, 40, 40},
    };
    for (const Case& c : cases) {
        // The value 99 occurs in no row, so it shows whether both results are written even when no
        // token is found; they are then set to the offset itself.
        std::uint32_t start = 99, end = 99;
        EXPECT_EQ(layer->getWordBoundariesAtOffsetCoreText(tokenizer, length, c.offset, c.preferFollowing, &start, &end),
                  c.found)
            << c.offset << (c.preferFollowing ? " following" : "");
        EXPECT_EQ(start, c.start) << c.offset;
        EXPECT_EQ(end, c.end) << c.offset;
    }
    // Without a tokenizer the answer is false, and the result pointers may be null.
    EXPECT_FALSE(layer->getWordBoundariesAtOffsetCoreText(nullptr, length, 3, false, nullptr, nullptr));
    // The tokenizer follows the string.
    layer->setString(KWString("ab cd"), false);
    // The tokenizer is requested again after the string changed, rather than reusing the earlier
    // pointer. Offset 4 is inside "cd", whose token is 3 to 5.
    std::uint32_t start = 0, end = 0;
    EXPECT_TRUE(layer->getWordBoundariesAtOffsetCoreText(layer->getStringTokenizer(), 5, 4, false, &start, &end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 5u);
}

TEST_F(TXTextLayoutStringTest, WordHelpersAndTheGlyphSelection)
{
    auto layer = makeLayer(u"ab cd, ef");
    // Both results are indices of characters, so the last one is inclusive. The comma counts with
    // the word before it, which makes "cd," run from 3 to 5. Offsets at or past the end answer for
    // the last word, 7 to 8.
    struct Case {
        std::uint32_t offset, first, last;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 1}, Case{4, 3, 5}, Case{7, 7, 8}, Case{8, 7, 8},
                          Case{9, 7, 8}, Case{400, 7, 8}}) {
        EXPECT_EQ(layer->getIndexOfFirstLetterOfWordAtOffset(c.offset), c.first) << c.offset;
        EXPECT_EQ(layer->getIndexOfLastLetterOfWordAtOffset(c.offset), c.last) << c.offset;
    }
    auto empty = makeLayer(u"");
    EXPECT_EQ(empty->getIndexOfFirstLetterOfWordAtOffset(3), 0u);
    EXPECT_EQ(empty->getIndexOfLastLetterOfWordAtOffset(3), 0u);

    auto five = makeLayer(u"abcde");
    // A range selection needs a glyph count, and the layer has not been laid out, so the count is
    // given by hand.
    five->setGlyphCount(5);
    // Offset 5 is one past the last of five glyphs and is moved back to 4.
    five->setGlyphSelection(5, 5);
    EXPECT_EQ(five->getGlyphSelection(), (std::vector<std::uint32_t>{4}));
    five->setGlyphSelection(1, 3);
    EXPECT_EQ(five->getGlyphSelection(), (std::vector<std::uint32_t>{1, 2, 3}));
    // The last character's word: nothing past the string is read or added.
    five->glyphSelectWord(4, false);
    // The glyph at the offset comes first, as the focused one, and the rest of the word follows in
    // ascending order without repeating it.
    EXPECT_EQ(five->getGlyphSelection(), (std::vector<std::uint32_t>{4, 0, 1, 2, 3}));
    // There is no glyph 9, so the selection keeps its five entries.
    five->setFocusedGlyphSelection(9);
    EXPECT_EQ(five->getGlyphSelection().size(), 5u);
    five->removeFromGlyphSelection(0);
    EXPECT_EQ(five->getGlyphSelection(), (std::vector<std::uint32_t>{4, 1, 2, 3}));

    auto spaced = makeLayer(u"a b");
    // The space is left out of the selection, but the line break in the next case is included.
    // Neither case sets a glyph count: the indices come from the string.
    spaced->selectAllGlyphs();
    EXPECT_EQ(spaced->getGlyphSelection(), (std::vector<std::uint32_t>{0, 2}));
    auto lines = makeLayer(u"a\nb");
    lines->selectAllGlyphs();
    EXPECT_EQ(lines->getGlyphSelection(), (std::vector<std::uint32_t>{0, 1, 2}));

    auto ten = makeLayer(u"abcdefghij");
    ten->setGlyphCount(10);
    ten->setGlyphSelection(2, 2);
    // Focusing glyph 6 adds it to the selection, which then holds 2 and 6. Both are two away from
    // offset 4, and the later one wins.
    ten->setFocusedGlyphSelection(6);
    EXPECT_EQ(ten->findSelectedGlyphClosestToOffset(4), 6u) << "a tie goes forward";
    // Now 3 is one away from offset 4 and 6 is two away, so the nearer one wins although it lies
    // before the offset.
    ten->setGlyphSelection(3, 3);
    ten->setFocusedGlyphSelection(6);
    EXPECT_EQ(ten->findSelectedGlyphClosestToOffset(4), 3u);
}

// A line is the paragraph around the offset (the last one past the end);
// a contiguous glyph selection focuses its first end and needs glyphs.
TEST_F(TXTextLayoutStringTest, GlyphSelectionsOfALineAndOfARange)
{
    std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
    // setText is used because it also builds the paragraphs that line selection works on: "ab"
    // with its break covers 0 to 2, "cd" with its break 3 to 5, and "ef" 6 and 7.
    layer->setText(kCMTimeZero, KWString("ab\ncd\nef"));
    ASSERT_EQ(layer->getParagraphStyles().size(), 3u);
    layer->glyphSelectLine(4, false);
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{3, 4, 5})) << "the line break is the line's";
    // With true, the line at the offset is added to what is selected; with false it replaces it.
    layer->glyphSelectLine(6, true);
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{3, 4, 5, 6, 7})) << "extended";
    layer->glyphSelectLine(40, false);
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{6, 7})) << "past the end: the last line";
    layer->glyphSelectLine(0, false);
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{0, 1, 2}));

    layer->setGlyphCount(0);
    layer->setGlyphSelection(1, 4);
    EXPECT_TRUE(layer->getGlyphSelection().empty()) << "without glyphs the selection is only cleared";
    layer->setGlyphCount(8);
    // The ends may come in either order. The first one given leads the list, and the others follow
    // in ascending order rather than counting down.
    layer->setGlyphSelection(4, 1);
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{4, 1, 2, 3}));
    EXPECT_EQ(layer->getFocusedGlyph(), 4u) << "the first end is focused";
    // With eight glyphs the largest index is 7, so the end at 8 becomes 7 before the range is
    // built, and it is still the focused one.
    layer->setGlyphSelection(8, 6);
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{7, 6})) << "the end moves back by one";
    EXPECT_EQ(layer->getFocusedGlyph(), 7u);
}

TEST_F(TXTextLayoutStringTest, CursorFlagsTakeTheParagraphAfterALineBreak)
{
    QVDocument& document = currentDocument();
    TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
    // The layer has to be in the scene before the cursor is set, or the flags would stay as they
    // are.
    document.getScene()->addNode(layer, KWString("Text"), 0, false, nullptr);
    layer->setText(kCMTimeZero, KWString("ab\ncd"));
    layer->setCursorDrawingOffset(0, 0);
    EXPECT_TRUE(layer->isCursorAtStart());
    EXPECT_FALSE(layer->isCaretAtRunEdge());
    // At the end of "ab\n" the next paragraph's run answers: its start.
    layer->setCursorDrawingOffset(0, 3);
    // Offset 3 is the start of the second paragraph, but only the start of the whole text counts
    // for this flag.
    EXPECT_FALSE(layer->isCursorAtStart());
    EXPECT_FALSE(layer->isCaretAtRunEdge());
    layer->setCursorDrawingOffset(0, 5);
    EXPECT_FALSE(layer->isCaretAtRunEdge());
    // Outside a scene nothing changes.
    auto alone = makeLayer(u"xy");
    // The same offset 0 sets the flag for the layer in the scene above, so false here shows that
    // the call had no effect.
    alone->setCursorDrawingOffset(0, 0);
    EXPECT_FALSE(alone->isCursorAtStart());
}

// The caret takes its run by the cursor rule of its paragraph: a run of the
// paragraph's direction holds both its ends, a run of the other direction
// neither, and past every run the first run (in display order) answers. So
// at the end of a left-to-right paragraph whose last run goes right to left
// the caret is not at a run edge, and between the two runs it stands at the
// end of the run of the paragraph's direction.
TEST_F(TXTextLayoutStringTest, CursorFlagsFollowTheParagraphsCursorRuleAtRunBoundaries)
{
    QVDocument& document = currentDocument();
    struct Row {
        std::uint64_t offset;
        bool edge;
    };
    // A run is written as start, length and whether it goes left to right.
    struct Case {
        std::u16string text;
        bool rightToLeft;
        std::vector<TXDirectionalRun> runs;
        std::vector<Row> rows;
    };
    // In the first text, offset 3 belongs to the left-to-right run 0 to 3 and is its end, so it is
    // an edge. Offset 6 is in no run, as the other run excludes its ends; the first run answers,
    // and 6 is not its end. In the second text the first run covers 3 to 6, so when it answers for
    // offset 6 that is its end. Offset 0 is no edge in either text: a run's start does not count.
    const Case cases[] = {
        {u"abc\u05D0\u05D1\u05D2", false, {{0, 3, true}, {3, 3, false}},
         {{0, false}, {2, false}, {3, true}, {4, false}, {5, false}, {6, false}}},
        // The runs stand in display order: here the first is the last one
        // in the text, and past every run it answers at the end.
        {u"\u05D0\u05D1\u05D2abc", true, {{3, 3, true}, {0, 3, false}},
         {{0, false}, {2, false}, {3, true}, {4, false}, {5, false}, {6, true}}},
    };
    for (const Case& c : cases) {
        TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
        document.getScene()->addNode(layer, KWString("Text"), 0, false, nullptr);
        layer->setText(kCMTimeZero, KWString(c.text));
        // The style run must cover the whole text before the layout, so that both scripts are set
        // in the same font.
        layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(c.text.size()));
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->doLayout(QVRenderState(kCMTimeZero));
        const TXParagraphStyle* paragraph = layer->getParagraphStyleAtIndex(0);
        ASSERT_NE(paragraph, nullptr);
        ASSERT_EQ(paragraph->isRightToLeft(), c.rightToLeft);
        // The expected flags hold only for exactly these runs in this order, so the test stops
        // here if the layout split the text differently.
        ASSERT_EQ(paragraph->getDirectionalRuns(), c.runs) << "the layout's runs";
        for (const Row& r : c.rows) {
            layer->setCursorDrawingOffset(0, r.offset);
            EXPECT_EQ(layer->isCaretAtRunEdge(), r.edge)
                << (c.rightToLeft ? "right-to-left" : "left-to-right") << " paragraph, offset " << r.offset;
        }
    }
}

TEST_F(TXTextLayoutStringTest, ResettingLeavesOneEmptyParagraphAndRun)
{
    auto layer = makeLayer();
    layer->setText(kCMTimeZero, KWString("one\ntwo\nthree"));
    layer->setSelection(0, 6);
    // Splitting at offset 6, inside "two", leaves more than one style run, so that the reset has
    // something to remove.
    ASSERT_TRUE(layer->splitStyleRunsInRange({0, 6}));
    layer->setKerningAtCharOffset(2.0, 1);
    // Creates the glyph objects. The two assertions after it confirm they exist, since finding
    // none after the reset would otherwise prove nothing.
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_FALSE(layer->getTextObjects().empty());
    ASSERT_NE(layer->getTextObjectForCharIndex(0), nullptr);
    layer->resetState();
    EXPECT_TRUE(layer->getTextObjects().empty()) << "the glyph objects of the old text go";
    EXPECT_EQ(layer->getTextObjectForCharIndex(0), nullptr);
    ASSERT_EQ(layer->getParagraphStyles().size(), 1u);
    EXPECT_EQ(layer->getParagraphStyles()[0]->getStart(), 0u);
    EXPECT_EQ(layer->getParagraphStyles()[0]->getLength(), 0u);
    // One run and one paragraph of length zero remain rather than none, so code that takes the
    // first element of either list still finds one.
    ASSERT_EQ(layer->getStyleRuns().size(), 1u);
    EXPECT_EQ(layer->getStyleRuns()[0]->start, 0u);
    EXPECT_EQ(layer->getStyleRuns()[0]->length, 0u);
    EXPECT_EQ(layer->getStyleList().size(), 1u) << "the removed runs took their styles";
    EXPECT_TRUE(layer->getKernings().empty());
    // The selection set above from 0 to 6 must collapse to the start, as its old end lies past the
    // now empty text.
    EXPECT_EQ(layer->getSelectionRange(), (TXSelectionRange{0, 0}));
    EXPECT_EQ(layer->getPendingScrollCharOffset(), TXTextLayout::kNoPendingScroll);
}

} // namespace txtextlayoutstring_test
