// What a paragraph answers from what layout left in it: its line ends, its
// directional runs for a character or a cursor, its display order and the
// caret step kept for an offset, and how these follow an edit before it.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace txparagraphstylequeries_test {

// All 32 bits set. It stands for "no character" in the display order queries and for "no step" on
// one side of a caret pair.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Each test puts line ends, metrics, runs and caret steps into a paragraph through its setters and
// then queries it, so the expected values follow from the numbers in the test and not from a
// layout pass.
class TXParagraphStyleQueriesTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        txtest::TextLayerFixture::SetUp();
        _layer.reset(TXTextLayout::create(KWString("Text"), 0));
    }
    /// A paragraph [start, start + length) laid out in lines ending at ends
    /// (the last at the paragraph's end, as layout leaves them).
    std::unique_ptr<TXParagraphStyle> paragraph(std::uint64_t start, std::uint64_t length,
                                                std::vector<std::uint64_t> ends)
    {
        // The paragraph gets the layer as a plain pointer while the fixture keeps ownership.
        // Paragraphs are locals of a test body, so they are gone before the layer is.
        auto p = std::make_unique<TXParagraphStyle>(_layer.get());
        p->setStart(start);
        p->setLength(length);
        // The size has to be read before the vector is moved from on the next line.
        p->setLineCount(static_cast<std::uint32_t>(ends.size()));
        p->setLineBreaks(std::move(ends));
        return p;
    }
    std::unique_ptr<TXTextLayout> _layer;
};

TEST_F(TXParagraphStyleQueriesTest, LineEndsOfOneAndOfSeveralLines)
{
    // [10, 30): one line; or three lines ending at 16, 24 and 30.
    const auto one = paragraph(10, 20, {30});
    const auto three = paragraph(10, 20, {16, 24, 30});
    struct Row {
        const TXParagraphStyle* p;
        std::uint32_t c;
        bool isBreak;
        std::uint32_t next, previous;
    };
    // Offsets count from the start of the text, not of the paragraph. Both searches are strict and
    // stop at the paragraph's range: from 16 the next end is 24 and the previous one is 10, not 16
    // itself. The paragraph's end counts as a break when there is one line, but not when there are
    // three.
    const Row rows[] = {
        {one.get(), 10, false, 30, 10}, {one.get(), 20, false, 30, 10}, {one.get(), 30, true, 30, 10},
        {three.get(), 10, false, 16, 10}, {three.get(), 16, true, 24, 10}, {three.get(), 17, false, 24, 16},
        {three.get(), 24, true, 30, 16},  {three.get(), 25, false, 30, 24}, {three.get(), 30, false, 30, 24},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.p->isOffsetLineBreak(r.c), r.isBreak) << r.p->getLineCount() << " lines, " << r.c;
        EXPECT_EQ(r.p->getNextLineBreakAfterOffset(r.c), r.next) << r.p->getLineCount() << " lines, " << r.c;
        EXPECT_EQ(r.p->getPreviousLineBreakBeforeOffset(r.c), r.previous) << r.p->getLineCount() << " lines, " << r.c;
    }
}

TEST_F(TXParagraphStyleQueriesTest, TheAscenderAndDescenderAreThoseOfTheLineThatHoldsTheCharacter)
{
    // Three lines ending at 16, 24 and 30, each with metrics of its own.
    const auto three = paragraph(10, 20, {16, 24, 30});
    std::vector<TXLineMetrics> metrics(3);
    for (int i = 0; i < 3; ++i) {
        // Distinct values per line (10, 20, 30 and -1, -2, -3) let a wrong line show up in the
        // result.
        metrics[i].ascender = 10.0 * (i + 1);
        metrics[i].descender = -1.0 * (i + 1);
    }
    three->setLineMetrics(metrics);
    const auto one = paragraph(0, 5, {5});
    one->setLineMetrics({metrics[1]});
    const auto bare = paragraph(0, 5, {2, 5}); // laid out without metrics
    struct Row {
        const TXParagraphStyle* p;
        std::uint32_t c, line;
        double ascender, descender;
    };
    const Row rows[] = {
        {three.get(), 10, 0, 10.0, -1.0}, {three.get(), 15, 0, 10.0, -1.0}, {three.get(), 16, 1, 20.0, -2.0},
        {three.get(), 23, 1, 20.0, -2.0}, {three.get(), 24, 2, 30.0, -3.0}, {three.get(), 99, 2, 30.0, -3.0},
        {one.get(), 3, 0, 20.0, -2.0},    {bare.get(), 3, 1, 0.0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.c);
        EXPECT_EQ(r.p->getLineForCharOffset(r.c), r.line);
        EXPECT_EQ(r.p->getAscenderForCharOffset(r.c), r.ascender);
        EXPECT_EQ(r.p->getDescenderForCharOffset(r.c), r.descender);
    }
}

TEST_F(TXParagraphStyleQueriesTest, AnEditBeforeShiftsOnlyTheEndsOfTheLinesBeforeTheLast)
{
    auto three = paragraph(10, 20, {16, 24, 30});
    // The shift leaves the paragraph's start alone, so whoever moves a paragraph has to call
    // setStart as well.
    three->shiftLineBreaksBy(3);
    EXPECT_EQ(three->getLineBreaks(), (std::vector<std::uint64_t>{19, 27, 30}));
    // The stored last end is still 30, but the query below answers 13 + 20 = 33.
    three->setStart(13);
    EXPECT_TRUE(three->isOffsetLineBreak(19));
    EXPECT_TRUE(three->isOffsetLineBreak(27));
    EXPECT_EQ(three->getNextLineBreakAfterOffset(27), 33u); // the paragraph's end, from its range

    auto one = paragraph(10, 20, {30});
    one->shiftLineBreaksBy(3);
    EXPECT_EQ(one->getLineBreaks(), (std::vector<std::uint64_t>{30}));
}

TEST_F(TXParagraphStyleQueriesTest, DirectionalRunsForCharactersAndCursors)
{
    // A left-to-right paragraph [0, 12): "abcd" left to right, then [4, 9)
    // right to left, then [9, 12) left to right.
    auto p = paragraph(0, 12, {12});
    // A new paragraph already holds one empty right-to-left run. Left in place, it would move
    // every index below up by one.
    p->clearDirectionalRuns();
    p->pushDirectionalRun(0, 4, true);
    p->pushDirectionalRun(4, 5, false);
    p->pushDirectionalRun(9, 3, true);
    struct Row {
        double offset;
        long character, cursor;
    };
    // A character belongs to the run that starts at or before it and ends after it, so 12 has
    // none. A cursor in this left-to-right paragraph also takes the end of a left-to-right run: 4
    // stays with run 0 and 12 with run 2, while 9 goes to the run starting there.
    const Row rows[] = {
        {0, 0, 0}, {3, 0, 0},
        {4, 1, 0},  // the boundary: the run of the paragraph's direction
        {6, 1, 1}, {9, 2, 2}, {12, -1, 2},
    };
    for (const Row& r : rows) {
        // -7 is no valid index, so it shows whether the lookup wrote one. A character without a
        // run leaves it as it was.
        long index = -7;
        const TXDirectionalRun byCharacter = p->directionalRunForCharacterOffset(r.offset, &index);
        EXPECT_EQ(index, r.character < 0 ? -7 : r.character) << r.offset;
        if (r.character < 0)
            EXPECT_EQ(byCharacter, (TXDirectionalRun{-1, 0, true})) << r.offset;
        else
            EXPECT_EQ(byCharacter, p->directionalRunAtIndex(static_cast<unsigned>(r.character))) << r.offset;
        index = -7;
        const TXDirectionalRun byCursor = p->directionalRunForCursorOffset(r.offset, &index);
        EXPECT_EQ(index, r.cursor) << r.offset;
        EXPECT_EQ(byCursor, p->directionalRunAtIndex(static_cast<unsigned>(r.cursor))) << r.offset;
    }
    EXPECT_EQ(p->leftmostDirectionalRun(), (TXDirectionalRun{0, 4, true}));
    EXPECT_EQ(p->rightmostDirectionalRun(), (TXDirectionalRun{9, 3, true}));
    EXPECT_THROW(p->directionalRunAtIndex(3), std::out_of_range);

    // A right-to-left paragraph: a left-to-right run inside it does not
    // take its own ends; without a match the run ending the paragraph is
    // named and the first run answered.
    auto rtl = paragraph(0, 6, {6});
    rtl->setBaseDirection(1);
    rtl->clearDirectionalRuns();
    rtl->pushDirectionalRun(0, 3, true);
    rtl->pushDirectionalRun(3, 3, true);
    long index = -7;
    // At 3 one run ends and the other starts, and neither takes the cursor. The index names run 1,
    // which ends at 6, while the returned run is run 0, so the two need not agree.
    EXPECT_EQ(rtl->directionalRunForCursorOffset(3.0, &index), (TXDirectionalRun{0, 3, true}));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(rtl->directionalRunForCursorOffset(4.0, &index), (TXDirectionalRun{3, 3, true}));
    EXPECT_EQ(index, 1);

    rtl->clearDirectionalRuns();
    // With no runs at all the cursor lookup does write the index, setting it to -1.
    index = 5;
    EXPECT_EQ(rtl->directionalRunForCursorOffset(1.0, &index), (TXDirectionalRun{-1, 0, true}));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(rtl->leftmostDirectionalRun(), (TXDirectionalRun{-1, 0, true}));
    EXPECT_EQ(rtl->rightmostDirectionalRun(), (TXDirectionalRun{-1, 0, true}));
}

TEST_F(TXParagraphStyleQueriesTest, DisplayOrderAndCaretSteps)
{
    auto p = paragraph(0, 4, {4});
    EXPECT_EQ(p->numDisplayOrderOffsets(), 0u);
    EXPECT_EQ(p->leftmostCharIndex(), kNone);
    EXPECT_EQ(p->rightmostCharIndex(), kNone);
    EXPECT_THROW(p->charIndexAtDisplayOrder(0), std::out_of_range);
    // The accessor hands out the paragraph's own list, so assigning to it sets the order: display
    // position 1 shows character 3, and the rightmost position shows character 1.
    p->getDisplayOrderIndices() = {0, 3, 2, 1};
    EXPECT_EQ(p->numDisplayOrderOffsets(), 4u);
    EXPECT_EQ(p->leftmostCharIndex(), 0u);
    EXPECT_EQ(p->rightmostCharIndex(), 1u);
    EXPECT_EQ(p->charIndexAtDisplayOrder(1), 3u);

    // The arguments are the offset, its leftward step and its rightward step.
    p->setCaretPositionPair(5, 4, 6);
    p->setCaretPositionPair(0, kNone, 1);
    struct Row {
        std::uint64_t offset;
        bool left;
        std::uint64_t leftOut;
        bool right;
        std::uint64_t rightOut;
    };
    const std::uint64_t untouched = 77;
    // A false answer has two forms: a pair without a step on that side still writes kNone, while
    // an offset without a pair leaves the output at 77.
    for (const Row& r : {Row{5, true, 4, true, 6}, Row{0, false, kNone, true, 1},
                         Row{2, false, untouched, false, untouched}}) {
        std::uint64_t out = untouched;
        EXPECT_EQ(p->getLeftwardCaretInsertionIndex(r.offset, out), r.left) << r.offset;
        EXPECT_EQ(out, r.leftOut) << r.offset;
        out = untouched;
        EXPECT_EQ(p->getRightwardCaretInsertionIndex(r.offset, out), r.right) << r.offset;
        EXPECT_EQ(out, r.rightOut) << r.offset;
    }

    // Keys and steps move together, so 5 with (4, 6) becomes 8 with (7, 9). kNone has to stay as
    // it is; adding 3 to it in 32 bits would wrap to 2, a real offset.
    p->shiftCaretInsertionIndices(3);
    const std::map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> shifted{{3, {kNone, 4}}, {8, {7, 9}}};
    EXPECT_EQ(p->getCaretPositionPairs(), shifted);
}

} // namespace txparagraphstylequeries_test
