// Paragraphs of the text layer and its kerning, and a property test: random
// edits, splits and styles keep the runs and paragraphs whole.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace txtextlayoutparagraphs_test {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Drives the paragraph bookkeeping of a text layer directly: ranges are built from line breaks,
// then grown, cut and split by the update calls that go with an edit. Expected ranges are pairs of
// start and length, in UTF-16 units, and dirty marks are cleared first where a test asks which
// paragraphs a call touched. Kerning and selection are checked through the same marks. The random
// walk at the end repeats such edits against a plain string kept beside the layer, and after each
// step checks that runs and paragraphs still cover that string without gaps.
class TXTextLayoutParagraphsTest : public txtest::TextLayerFixture {
protected:
    /// A plain layer holding text exactly (no carriage-return rule), its
    /// paragraphs following the line breaks.
    std::unique_ptr<TXTextLayout> makeLayer(const std::u16string& text)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        return layer;
    }
    static Ranges paragraphs(const TXTextLayout& layer)
    {
        Ranges out;
        for (const auto& p : layer.getParagraphStyles())
            out.emplace_back(p->getStart(), p->getLength());
        return out;
    }
    // Clears the marks left by building the layer, so that a later isDirty answers for the call
    // under test alone.
    static void clean(TXTextLayout& layer)
    {
        for (const auto& p : layer.getParagraphStyles())
            p->dirty(false);
    }
};

TEST_F(TXTextLayoutParagraphsTest, ParagraphsEndAfterTheirLineBreak)
{
    struct Case {
        std::u16string text;
        Ranges expected;
    };
    // A break belongs to the paragraph it ends. A carriage return and a line feed each count as a
    // break, so "\r\n" leaves a paragraph of length 1 holding the line feed. Empty text still has
    // one paragraph, and text ending in a break has an empty one after it, as (5, 0) in the last
    // row.
    const Case cases[] = {
        {u"ab\ncd", {{0, 3}, {3, 2}}},
        {u"ab\r\ncd", {{0, 3}, {3, 1}, {4, 2}}},
        {u"ab\rcd", {{0, 3}, {3, 2}}},
        {u"", {{0, 0}}},
        {u"\n", {{0, 1}, {1, 0}}},
        {u"a\n\nb\n", {{0, 2}, {2, 1}, {3, 2}, {5, 0}}},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer(c.text);
        EXPECT_EQ(paragraphs(*layer), c.expected) << KWString(c.text).toUTF8();
        layer->setATSUSoftLineBreaks();
        // There is one break fewer than paragraphs: "a\n\nb\n" has four paragraphs and three
        // breaks.
        EXPECT_EQ(layer->getSoftLineBreaks().size(), c.expected.size() - 1);
    }
    // Paragraphs a new line break needs copy the settings of the one before.
    auto layer = makeLayer(u"one");
    layer->getParagraphStyles()[0]->setAlignment(2);
    layer->setString(KWString("one\ntwo"), false);
    layer->rebuildParagraphStyles();
    ASSERT_EQ(layer->getParagraphStyles().size(), 2u);
    EXPECT_EQ(layer->getParagraphStyles()[1]->getAlignment(), 2);

    // New paragraphs from the line breaks take the layer's alignment.
    auto fresh = makeLayer(u"a\nb\nc");
    fresh->getAlignmentChannel().setValueAndIgnoreRecordOption(kCMTimeZero, 1);
    fresh->clearParagraphs();
    // The old paragraphs are removed first, so the three checked below are all made anew after the
    // layer's alignment became 1.
    fresh->createParagraphStylesFromNewLines(true);
    EXPECT_EQ(fresh->getParagraphStyles().size(), 3u);
    EXPECT_EQ(fresh->getLineCount(), 3);
    for (const auto& p : fresh->getParagraphStyles())
        EXPECT_EQ(p->getAlignment(), 1);
}

TEST_F(TXTextLayoutParagraphsTest, InsertionsAndDeletionsKeepTheRanges)
{
    struct Insert {
        std::uint64_t offset, count;
        Ranges expected;
    };
    // Text inserted where two paragraphs meet goes to the later one: at offset 3 the second grows
    // to (3, 3) and the first is unchanged. An insertion at the very end, offset 5, grows the last
    // paragraph. One inside an earlier paragraph moves the later starts, so two units at 0 turn
    // (3, 2) into (5, 2).
    for (const Insert& c : {Insert{3, 1, {{0, 3}, {3, 3}}}, Insert{5, 1, {{0, 3}, {3, 3}}},
                            Insert{0, 2, {{0, 5}, {5, 2}}}, Insert{2, 1, {{0, 4}, {4, 2}}}}) {
        auto layer = makeLayer(u"ab\ncd");
        clean(*layer);
        layer->updateParagraphStylesAfterTextInsert(c.offset, c.count);
        EXPECT_EQ(paragraphs(*layer), c.expected) << c.offset;
    }
    // A line break at offset 1 of (0, 4), after the insertion made it (0, 5).
    auto layer = makeLayer(u"abcd");
    clean(*layer);
    layer->updateParagraphStylesAfterTextInsert(1, 1);
    // The offset is that of the break itself, and the cut comes after it: of (0, 5) the first
    // paragraph keeps 0 and 1, and the remaining three units start at 2.
    layer->updateParagraphStylesAfterNewLineInsert(1);
    EXPECT_EQ(paragraphs(*layer), (Ranges{{0, 2}, {2, 3}}));
    EXPECT_TRUE(layer->getParagraphStyles()[0]->isDirty());
    EXPECT_TRUE(layer->getParagraphStyles()[1]->isDirty());

    struct Delete {
        std::uint64_t offset, count;
        Ranges expected;
    };
    // Removing a break joins its paragraph with the next: deleting one unit at 2 gives (0, 4).
    // Deleting 1 to 4 takes the break and text on both sides, leaving (0, 2). When only "cd" goes,
    // the break stays and so does an empty paragraph (3, 0), and deleting everything still leaves
    // one empty paragraph.
    for (const Delete& c : {Delete{2, 1, {{0, 4}}}, Delete{0, 3, {{0, 2}}}, Delete{1, 3, {{0, 2}}},
                            Delete{3, 2, {{0, 3}, {3, 0}}}, Delete{0, 5, {{0, 0}}}}) {
        auto deleted = makeLayer(u"ab\ncd");
        deleted->updateParagraphStylesAfterTextDelete(c.offset, c.count);
        EXPECT_EQ(paragraphs(*deleted), c.expected) << c.offset << "+" << c.count;
    }
}

TEST_F(TXTextLayoutParagraphsTest, KerningIsStoredPerOffsetAndDirtiesItsParagraph)
{
    auto layer = makeLayer(u"ab\ncd");
    clean(*layer);
    // Too small to store, and there is no earlier entry at offset 3 to erase, so the call changes
    // nothing and must leave no mark.
    layer->setKerningAtCharOffset(0.00000005, 3);
    EXPECT_TRUE(layer->getKernings().empty());
    EXPECT_FALSE(layer->isAnyParagraphDirty()) << "nothing stored, nothing erased";
    layer->setKerningAtCharOffset(1.5, 3);
    EXPECT_EQ(layer->getKerningAtCharOffset(3), 1.5);
    EXPECT_FALSE(layer->getParagraphStyles()[0]->isDirty());
    EXPECT_TRUE(layer->getParagraphStyles()[1]->isDirty());
    // Cleared again because storing 1.5 marked the second paragraph; the mark checked next has to
    // come from the erasure.
    clean(*layer);
    layer->setKerningAtCharOffset(-0.00000009, 3);
    EXPECT_TRUE(layer->getKernings().empty()) << "a value within 1e-7 of 0 erases";
    EXPECT_TRUE(layer->getParagraphStyles()[1]->isDirty());
    layer->setKerningAtCharOffset(2.0, -1);
    EXPECT_TRUE(layer->getKernings().empty()) << "negative offsets are ignored";
    EXPECT_EQ(layer->getKerningAtCharOffset(-1), 0.0);
    layer->setKerningAtCharOffset(1e-7, 1);
    EXPECT_EQ(layer->getKernings().size(), 1u) << "1e-7 itself is kept";

    // The kerning belongs to the character before the cursor (its cluster).
    auto marked = makeLayer(u"e\u0301x");
    // The cursor stands after the combining accent, whose own offset is 1. The kerning is stored
    // at 0, where the cluster of "e" and its accent starts, and reading at the cursor finds the
    // same entry.
    marked->setSelection(2, 2);
    marked->setKerningAtCursor(0.75);
    EXPECT_EQ(marked->getKerningAtCharOffset(0), 0.75);
    EXPECT_EQ(marked->getKerningAtCursor(), 0.75);

    struct Case {
        std::uint32_t anchor, moving;
        bool can;
    };
    // Kerning needs a plain cursor with a character on both sides: none precedes offset 0, none
    // follows offset 5, and 2 to 4 is a range.
    for (const Case& c : {Case{0, 0, false}, Case{5, 5, false}, Case{2, 4, false}, Case{2, 2, true}}) {
        layer->setSelection(c.anchor, c.moving);
        EXPECT_EQ(layer->canApplyKerning(), c.can) << c.anchor << "," << c.moving;
    }
    layer->resetKernings();
    EXPECT_TRUE(layer->getKernings().empty());
    EXPECT_TRUE(layer->isAnyParagraphDirty());

    // A style's kerning channel changing dirties the cursor's paragraph only.
    clean(*layer);
    // Both channels are made here rather than taken from the layer, so the layer can tell them
    // apart only by what they carry themselves; they differ in name and id.
    QVChannelDouble kerning(0.0, QVLocalizedString("Text Format Kerning"), nullptr, 1, 0);
    QVChannelDouble other(0.0, KWString("Other"), nullptr, 2, 0);
    layer->setSelection(5, 5);
    layer->didChangeChannelState(&other);
    EXPECT_FALSE(layer->isAnyParagraphDirty());
    layer->didChangeChannelState(&kerning);
    EXPECT_FALSE(layer->getParagraphStyles()[0]->isDirty());
    EXPECT_TRUE(layer->getParagraphStyles()[1]->isDirty());
}

TEST_F(TXTextLayoutParagraphsTest, TheSelectedParagraphsAreDirtied)
{
    auto layer = makeLayer(u"a\nb\nc\nd");
    clean(*layer);
    // A key other than the default is set so that its return to the default can be seen.
    layer->setBoundsKey(KWHash128(0, 0, 0, 7));
    // The paragraphs start at 0, 2, 4 and 6. With the selection from 2 to 3, the first ends at 2
    // and the third is the first to start after 3, so these two are marked along with the second,
    // and the fourth is not.
    layer->setSelection(3, 2);
    layer->setSelectedParagraphsDirty(true);
    std::vector<bool> dirty;
    for (const auto& p : layer->getParagraphStyles())
        dirty.push_back(p->isDirty());
    EXPECT_EQ(dirty, (std::vector<bool>{true, true, true, false})) << "from the one ending at min to the first after max";
    EXPECT_EQ(layer->getBoundsKey(), KWHash128());
}

// --- Random edits ------------------------------------------------------------------------------------

class TXTextLayoutEditsTest : public TXTextLayoutParagraphsTest {
protected:
    /// The runs and paragraphs of the layer describe its string.
    static void expectWhole(const TXTextLayout& layer, const std::string& step)
    {
        const std::u16string text = layer.getString().utf16();
        const auto& runs = layer.getStyleRuns();
        ASSERT_FALSE(runs.empty()) << step;
        std::uint32_t at = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            ASSERT_EQ(runs[i]->start, at) << step << ": run " << i;
            if (i > 0) {
                EXPECT_GT(runs[i]->length, 0u) << step << ": only the first run may be empty";
            }
            at += runs[i]->length;
            const auto& styles = layer.getStyleList();
            EXPECT_NE(std::find(styles.begin(), styles.end(), runs[i]->style), styles.end()) << step;
            // No two runs may share a style. Together with each style being in the list and the
            // list being as long as the runs, this makes styles and runs match one to one.
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_NE(runs[i]->style, runs[j]->style) << step;
        }
        ASSERT_EQ(at, text.size()) << step << ": the runs cover the string";
        EXPECT_EQ(layer.getStyleList().size(), runs.size()) << step;

        const auto& paragraphs = layer.getParagraphStyles();
        ASSERT_FALSE(paragraphs.empty()) << step;
        std::uint64_t p = 0;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            ASSERT_EQ(paragraphs[i]->getStart(), p) << step << ": paragraph " << i;
            p += paragraphs[i]->getLength();
            // Must hold before the text is read below, since p - 1 is used as an index; the length
            // check for paragraphs before the last keeps p above 0 there.
            ASSERT_LE(p, text.size()) << step;
            const bool last = i + 1 == paragraphs.size();
            if (!last) {
                ASSERT_GT(paragraphs[i]->getLength(), 0u) << step;
                const char16_t end = text[p - 1];
                EXPECT_TRUE(end == u'\n' || end == u'\r') << step << ": paragraph " << i << " ends after a break";
            }
            // Written as k + 1 < p because p is unsigned and 0 for empty text, where p - 1 would
            // wrap to a huge bound. The last unit of each paragraph is left out, as a break is
            // allowed there.
            for (std::uint64_t k = paragraphs[i]->getStart(); k + 1 < p; ++k)
                EXPECT_FALSE(text[k] == u'\n' || text[k] == u'\r') << step << ": a break inside paragraph " << i;
        }
        EXPECT_EQ(p, text.size()) << step << ": the paragraphs cover the string";
        // The loop above skips the final unit of the last paragraph too, so a break there would go
        // unnoticed without this check.
        if (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) {
            EXPECT_EQ(paragraphs.back()->getLength(), 0u) << step;
        }
    }
};

TEST_F(TXTextLayoutEditsTest, RandomEditsSplitsAndStylesKeepRunsAndParagraphsWhole)
{
    // The pieces include breaks in each form, a surrogate pair, a combining accent, right-to-left
    // letters and a lone high surrogate. Offsets are drawn in UTF-16 units, so edits may also cut
    // through a pair or a cluster.
    const std::u16string pieces[] = {u"a", u"bc", u" ", u"\n", u"\r", u"\r\n", u"\U0001F600", u"e\u0301",
                                     u"\u05D0\u05D1", u"word ", std::u16string(1, char16_t(0xD83D))};
    for (std::uint32_t seed : {1u, 2u, 3u, 17u, 99u}) {
        std::mt19937 random(seed);
        // Gives a number from 0 to n - 1, and 0 without drawing when n is 0, which avoids a
        // division by zero.
        auto pick = [&](std::uint32_t n) { return n == 0 ? 0u : static_cast<std::uint32_t>(random() % n); };
        auto layer = makeLayer(u"");
        std::u16string text;
        std::size_t mostRuns = 0, mostParagraphs = 0;
        for (int step = 0; step < 300; ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const auto length = static_cast<std::uint32_t>(text.size());
            switch (pick(6)) {
            case 0:
            case 1: { // insertion
                const std::u16string piece = pieces[pick(std::size(pieces))] + pieces[pick(std::size(pieces))];
                const std::uint32_t at = pick(length + 1);
                text.insert(at, piece);
                layer->setString(KWString(text), false);
                layer->updateStyleRunsAfterTextInsert(at, static_cast<std::uint32_t>(piece.size()));
                // The paragraph has to grow by the whole piece before it is split at the breaks in
                // it. Inserting "\na" at 1 in "ab" first makes (0, 2) into (0, 4), and the break
                // at 1 then splits it into (0, 2) and (2, 2).
                layer->updateParagraphStylesAfterTextInsert(at, piece.size());
                for (std::size_t i = 0; i < piece.size(); ++i)
                    if (piece[i] == u'\n' || piece[i] == u'\r')
                        layer->updateParagraphStylesAfterNewLineInsert(at + i);
                break;
            }
            case 2: { // deletion
                if (length == 0)
                    break;
                const std::uint32_t at = pick(length);
                // The count stays between 1 and 6 and never runs past the end: with length 5 and
                // offset 3 it is 1 or 2.
                const std::uint32_t count = 1 + pick(std::min<std::uint32_t>(length - at, 6));
                text.erase(at, count);
                layer->setString(KWString(text), false);
                layer->updateStyleRunsAfterTextDelete(at, count);
                layer->updateParagraphStylesAfterTextDelete(at, count);
                break;
            }
            case 3: { // split
                // The start may lie one past the end of the text, and the second value may be 0,
                // so ranges that hold no text are tried as well. The string stays the same.
                const std::uint32_t at = pick(length + 2);
                layer->splitStyleRunsInRange({at, pick(8)});
                break;
            }
            case 4: { // a style on a selection or at the cursor
                // The two ends are drawn independently, so backward selections and plain cursors
                // occur too.
                const std::uint32_t a = pick(length + 1);
                const std::uint32_t b = pick(length + 1);
                layer->setSelection(a, b);
                auto style = TXTextStyle::create(KWString("s"), 0);
                style->setCopyFlags(pick(2) ? TXTextStyle::kCopyFont : TXTextStyle::kCopyAll);
                style->setPreset(pick(4) == 0);
                layer->setStyle(style);
                break;
            }
            case 5: { // emptied now and then
                if (pick(10) != 0)
                    break;
                // Here the ranges are cut before the string is emptied, the reverse of the
                // deletion above. The length may already be 0, so deleting nothing must also keep
                // the layer whole.
                layer->updateStyleRunsAfterTextDelete(0, length);
                layer->updateParagraphStylesAfterTextDelete(0, length);
                text.clear();
                layer->setString(KWString(), false);
                break;
            }
            }
            // Checked first, because expectWhole measures the ranges against the layer's own
            // string and would not notice that string differing from the expected one.
            ASSERT_EQ(layer->getString().utf16(), text) << where;
            expectWhole(*layer, where);
            // Stops at the first broken step, whose seed and number are in the message; later
            // steps would only repeat the damage.
            if (HasFatalFailure() || HasFailure())
                return;
            // The peaks are kept because the text may be emptied again before the last step.
            mostRuns = std::max(mostRuns, layer->getStyleRuns().size());
            mostParagraphs = std::max(mostParagraphs, layer->getParagraphStyles().size());
        }
        // The walk did reach many runs and paragraphs.
        EXPECT_GE(mostRuns, 5u) << seed;
        EXPECT_GE(mostParagraphs, 5u) << seed;
    }
}

} // namespace txtextlayoutparagraphs_test
