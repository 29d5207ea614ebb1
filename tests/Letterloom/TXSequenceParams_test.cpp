// The parameters of the first-generation text sequence behaviour: the
// channel table, the seeded shuffle, the sweep of the six offset shapes,
// the influence trapezoid, the replay of an animation object by object and
// the bounds the onscreen control draws, with the degenerate inputs (no
// repeats, no objects) kept finite.

#include "SequenceBehaviorFixture.h"

#include <paramlink/QVChannelFlags.h>
#include <cmath>
#include <numbers>
#include <vector>

namespace txsequenceparams_test {

using P = TXSequenceParams;

// The tests attach a behaviour to a text, set its parameter channels at time zero and check the
// numbers that come out. Offset shape, direction and repeats give a position along the text, where
// 0 to 1 spans all objects; start, end and spread turn it into a selection, and getInfluence
// weighs one glyph against that, from 0 to 1. With Map Animation off, getValue instead replays a
// source channel's curve for each object in turn. Counts and indices depend on the selected unit,
// so the text and unit must be set before the results are read.
class TXSequenceParamsTest : public txtest::SequenceBehaviorFixture {};

TEST_F(TXSequenceParamsTest, TheParamsFolderCarriesItsChannelTable)
{
    TXTextSequenceBehavior* b = attach();
    const TXSequenceParams& p = b->getParams();
    ASSERT_NE(p.getFolder(), nullptr);
    EXPECT_EQ(p.getFolder()->getID(), 201u);
    EXPECT_EQ(p.getFolder()->getParent(), b->getRootChannel());
    struct Row {
        std::uint32_t id;
        double value;
        std::uint64_t flags;
    };
    // The rows stand in folder order, without the seed channel 110, which has its own type and is
    // checked after the loop. The flags column lists only the low-byte bits beyond the HUD flag
    // that each row shares.
    const Row rows[] = {
        {107, 0, 0}, {108, 0, 2}, {109, 1, 16}, {105, 0, 0}, {104, 0, 0}, {100, 0, 0},
        {101, 0, 2}, {102, 0.1, 2}, {103, 1, 0}, {106, 1, 16},
    };
    for (const Row& r : rows) {
        auto* c = dynamic_cast<QVChannel*>(p.getFolder()->getChildWithID(r.id));
        ASSERT_NE(c, nullptr) << r.id;
        EXPECT_DOUBLE_EQ(c->getValueAsDouble(kCMTimeZero), r.value) << r.id;
        // The mask limits the comparison to the low byte, so higher flag bits can differ without
        // failing the table.
        EXPECT_EQ(c->getFlags() & 0xFF, kQVChannelFlagInHUD | r.flags) << r.id;
    }
    ASSERT_NE(dynamic_cast<QVChannelSeed*>(p.getFolder()->getChildWithID(110)), nullptr);
    std::vector<std::uint32_t> order;
    for (const QVChannelBase* c : p.getFolder()->getChildren())
        order.push_back(c->getID());
    // Order is checked apart from the lookups by ID, which would pass in any order. The seed sits
    // between 105 and 104.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{107, 108, 109, 105, 110, 104, 100, 101, 102, 103, 106}));
    // An offset may be negative, placing the selection before the text, while repeats and spread
    // stop at 0.
    EXPECT_EQ(p.getOffsetChan()->getMin(), -1.0);
    EXPECT_EQ(p.getOffsetChan()->getSliderMin(), -1.0);
    EXPECT_FALSE(p.getRepeatChan()->isKeyframable());
    EXPECT_EQ(p.getRepeatChan()->getMin(), 0.0);
    EXPECT_EQ(p.getSpreadChan()->getMin(), 0.0);
    EXPECT_EQ(p.getSpreadChan()->getSliderMin(), 0.0);
}

TEST_F(TXSequenceParamsTest, TheShuffleIsTheDrand48PermutationCachedByCountAndSeed)
{
    // Literal tables, so a change in the generator or in the order of its draws shows at once.
    // Each index occurs exactly once in a table, so no object is skipped or used twice.
    EXPECT_EQ(P::makePermutation(5, 0), (std::vector<std::uint32_t>{1, 4, 3, 2, 0}));
    EXPECT_EQ(P::makePermutation(5, 1), (std::vector<std::uint32_t>{4, 3, 0, 2, 1}));
    EXPECT_EQ(P::makePermutation(10, 0), (std::vector<std::uint32_t>{1, 7, 5, 8, 9, 3, 4, 6, 2, 0}));
    // One object can only map to itself, and a count of zero gives an empty table.
    EXPECT_EQ(P::makePermutation(1, 7), (std::vector<std::uint32_t>{0}));
    EXPECT_TRUE(P::makePermutation(0, 7).empty());

    setText(u"abcde");
    TXTextSequenceBehavior* b = attach();
    TXSequenceParams& p = b->getParams();
    p.getRandomChan()->setValue(kCMTimeZero, 1.0);
    // The count stays 5 while the seed changes, so a cache that compared the count alone would
    // fail the second round: character 0 would still give 1 instead of 4.
    for (std::uint32_t seed : {0u, 1u}) {
        p.getRandomSeedChan()->setValue(kCMTimeZero, seed);
        const std::vector<std::uint32_t> expected = P::makePermutation(5, seed);
        for (unsigned c = 0; c < 5; ++c)
            EXPECT_EQ(p.shuffle(c, 0), expected[c]) << "seed " << seed << " character " << c;
        EXPECT_EQ(p.getCachedCount(), 5u);
        EXPECT_EQ(p.getCachedSeed(), seed);
        EXPECT_EQ(p.getCachedPermutation(), expected);
    }
    setText(u"");
    // With no objects the answer is 0 and the table for five characters is left in place, not
    // replaced by an empty one.
    EXPECT_EQ(p.shuffle(0, 0), 0u) << "no objects";
    EXPECT_EQ(p.getCachedCount(), 5u) << "an empty text builds no table";
}

TEST_F(TXSequenceParamsTest, AnIndexPastTheShuffleTableAnswersItself)
{
    // Words at time zero (two of them: a table of two), characters from
    // frame 30 on: character 7 is past the table.
    setText(u"abc defgh");
    TXTextSequenceBehavior* b = attach(0, 60);
    TXSequenceParams& p = b->getParams();
    p.getRandomChan()->setValue(kCMTimeZero, 1.0);
    p.getSelectChan()->setValue(kCMTimeZero, P::kWords);
    // The keypoint fixes the word setting at time zero, so the value set at frame 30 becomes a
    // second key and the unit changes over time.
    p.getSelectChan()->addKeypointAt(kCMTimeZero);
    p.getSelectChan()->setValue(frame(30), P::kCharacters);
    ASSERT_EQ(p.getNumObjects(kCMTimeZero), 2u);
    // At frame 40 the unit is characters, so index 7 stays 7, while the table is sized by the two
    // words counted at time zero. Reading entry 7 of it would run past its end.
    ASSERT_EQ(p.charIndexToSelectionIndex(7, 40), 7u);
    EXPECT_EQ(p.shuffle(7, 40), 7u);
    EXPECT_EQ(p.getCachedCount(), 2u);
    EXPECT_LT(p.shuffle(1, 40), 2u) << "an index inside the table is permuted";
    // Character 8 is the last of the nine and also past the table, so this takes the same case
    // through the whole influence calculation.
    const double w = p.getInfluence(frame(40), 8);
    EXPECT_TRUE(std::isfinite(w));
    EXPECT_GE(w, 0.0);
    EXPECT_LE(w, 1.0);
}

TEST_F(TXSequenceParamsTest, AManualOffsetSelectsOneCharacterWithSoftEdges)
{
    TXTextSequenceBehavior* b = attach();
    TXSequenceParams& p = b->getParams();
    // Offset 33 % without spread: the selection is [0.33, 0.43).
    manual(p, 0.33, 0.0);
    EXPECT_NEAR(p.getOffset(kCMTimeZero), 0.33, 1e-12);
    // Character c has its centre at (c + 0.5) / 10. Only character 3, at 0.35, lies inside; 2 is
    // at 0.25 and 4 at 0.45.
    const double hard[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(p.getInfluence(frame(5), c), hard[c]) << c;
    // Spread 1 on ten characters: a ramp one character wide each side.
    manual(p, 0.3, 1.0);
    // The ramp is 0.1 wide here, so a centre 0.05 outside the selection gets half the weight.
    EXPECT_NEAR(p.getInfluence(frame(5), 2), 0.5, 1e-9) << "centre 0.25, 0.05 before the start";
    EXPECT_NEAR(p.getInfluence(frame(5), 3), 1.0, 1e-9);
    EXPECT_NEAR(p.getInfluence(frame(5), 4), 0.5, 1e-9) << "centre 0.45, 0.05 past the end";
    // The centre 0.15 is 0.15 before the start, beyond the ramp.
    EXPECT_NEAR(p.getInfluence(frame(5), 1), 0.0, 1e-9);
}

TEST_F(TXSequenceParamsTest, TheManualOffsetFollowsTheDirection)
{
    TXTextSequenceBehavior* b = attach();
    TXSequenceParams& p = b->getParams();
    struct Case {
        double offset;
        int direction;
        double start;
    };
    // Direction 1 mirrors the offset, so 0.2 becomes 0.8. The 0.5 cases come out the same both
    // ways.
    for (const Case c : {Case{0.5, 0, 0.5}, Case{0.5, 1, 0.5}, Case{0.2, 1, 0.8}, Case{0.2, 0, 0.2}}) {
        // The cases share one behaviour, so each sets all the channels it depends on and leaves
        // nothing to the case before it.
        p.getOffsetBehaviorChan()->setValue(kCMTimeZero, P::kManual);
        p.getSpreadChan()->setValue(kCMTimeZero, 0.0);
        p.getOffsetChan()->setValue(kCMTimeZero, c.offset);
        p.getOffsetDirectionChan()->setValue(kCMTimeZero, c.direction);
        EXPECT_NEAR(p.getOffset(kCMTimeZero) + p.getStart(kCMTimeZero), c.start, 1e-12)
            << c.offset << " direction " << c.direction;
    }
    p.getOffsetBehaviorChan()->setValue(kCMTimeZero, 6);
    EXPECT_EQ(p.getOffset(kCMTimeZero), 0.0) << "an unknown shape";
}

TEST_F(TXSequenceParamsTest, TheSweepShapesRunFromBeforeTheTextToPastIt)
{
    // 31 frames: the sweep takes 30 (the extent less one frame); Spread 1 on
    // ten characters: lo = -0.2, hi = 1.1.
    TXTextSequenceBehavior* b = attach(0, 31);
    TXSequenceParams& p = b->getParams();
    // At lo the selection covers -0.2 to -0.1 and its ramp ends at 0, just before the text; at hi
    // the ramp begins at 1.0, just past it. The sweep therefore starts and ends with nothing
    // selected.
    const double lo = -0.2, hi = 1.1, w = hi - lo;
    struct Case {
        int shape;
        int direction;
        double frame;
        double offset;
    };
    // Half of the linear sweep gives -0.2 + 0.65 = 0.45. Back and Forth runs the full width in 15
    // frames, so 7.5 is its halfway point, and frame 22.5 gives the mirror image 0.55, not 0.45.
    // At frame 15, Ease In has covered about 29 % of the width and Ease Out about 71 %.
    const Case cases[] = {
        {P::kLinear, 0, 0, lo},
        {P::kLinear, 0, 15, lo + 0.5 * w},
        {P::kLinear, 0, 30, hi},  // the end of the period is hi, not lo
        {P::kLinear, 1, 0, hi},
        {P::kLinear, 1, 15, lo + 0.5 * w},
        {P::kLinear, 1, 30, lo},
        {P::kBackAndForth, 0, 7.5, lo + 0.5 * w},
        {P::kBackAndForth, 0, 15, hi},
        {P::kBackAndForth, 0, 22.5, 1.0 - (lo + 0.5 * w)},  // mirrored second half
        {P::kEaseIn, 0, 15, lo + w * (1 - std::cos(std::numbers::pi / 4))},
        {P::kEaseOut, 0, 15, lo + w * std::sin(std::numbers::pi / 4)},
        {P::kEaseInOut, 0, 7.5, lo + w * (0.5 + 0.5 * std::sin(std::numbers::pi / 4 - std::numbers::pi / 2))},
        {P::kEaseInOut, 0, 30, hi},
    };
    for (const Case& c : cases) {
        p.getOffsetBehaviorChan()->setValue(kCMTimeZero, c.shape);
        p.getOffsetDirectionChan()->setValue(kCMTimeZero, c.direction);
        EXPECT_NEAR(p.getOffset(frame(c.frame)), c.offset, 1e-9)
            << "shape " << c.shape << " direction " << c.direction << " frame " << c.frame;
    }
    // Repeat 2: the second period starts again from lo.
    p.getOffsetBehaviorChan()->setValue(kCMTimeZero, P::kLinear);
    p.getOffsetDirectionChan()->setValue(kCMTimeZero, 0);
    p.getRepeatChan()->setValue(kCMTimeZero, 2.0);
    // Each period is now 15 frames. Frame 15 still counts as the end of the first one and gives
    // hi; frame 22.5 is halfway through the second and gives 0.45.
    EXPECT_NEAR(p.getOffset(frame(15)), hi, 1e-9);
    EXPECT_NEAR(p.getOffset(frame(22.5)), lo + 0.5 * w, 1e-9);
}

TEST_F(TXSequenceParamsTest, NoDurationAndNoRepeatsMeanNoSweep)
{
    TXTextSequenceBehavior* b = attach(0, 0);
    TXSequenceParams& p = b->getParams();
    // A zero duration leaves no period to divide by, so the offset is 0.
    EXPECT_EQ(p.getOffset(frame(10)), 0.0) << "duration zero";
    // A real extent is set here so that the repeat count is the only zero left in the cases below.
    b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(30)));
    p.getRepeatChan()->setValue(kCMTimeZero, 0.0);
    // The loop relies on the shape constants being consecutive. Manual is left out because it does
    // not sweep.
    for (int shape = P::kLinear; shape <= P::kEaseInOut; ++shape) {
        p.getOffsetBehaviorChan()->setValue(kCMTimeZero, shape);
        EXPECT_EQ(p.getOffset(frame(10)), 0.0) << "Repeat 0, shape " << shape;
        for (int c = 0; c < 10; ++c) {
            const double w = p.getInfluence(frame(10), c);
            EXPECT_TRUE(std::isfinite(w) && w >= 0.0 && w <= 1.0) << shape << " " << c;
        }
    }
    // The replay of every object stays at the span's start.
    QVChannel& source = dynamic_cast<QVChannel&>(*b->getSequenceChannels().findChannel(1009, 0, 0));
    // The first key, 0.25, differs from the 0.5 passed in below, so the result shows that the
    // curve is read at its start and the incoming value is not simply returned.
    source.setValue(kCMTimeZero, 0.25);
    source.addKeypointAt(kCMTimeZero);
    source.setValue(frame(30), 1.0);
    p.getMapAnimationChan()->setValue(kCMTimeZero, 0);
    for (int c = 0; c < 10; ++c)
        EXPECT_DOUBLE_EQ(p.getValue(12, c, &source, 0.5), 0.25) << c;
}

TEST_F(TXSequenceParamsTest, ObjectCentresByUnit)
{
    TXTextSequenceBehavior* b = attach();
    TXSequenceParams& p = b->getParams();
    setText(u"one");
    p.getSelectChan()->setValue(kCMTimeZero, P::kLines);
    EXPECT_EQ(p.getNumObjects(kCMTimeZero), 1u);
    // A single line is an exception to the (index + 0.5) / count rule, which holds again for two
    // lines: 0.25 and 0.75.
    EXPECT_EQ(p.normalizeIndex(0, 0), 0.0) << "one line: the centre is 0, not 0.5";
    setText(u"one\ntwo");
    ASSERT_EQ(p.getNumObjects(kCMTimeZero), 2u);
    EXPECT_DOUBLE_EQ(p.normalizeIndex(0, 0), 0.25);
    EXPECT_DOUBLE_EQ(p.normalizeIndex(1, 0), 0.75);
    EXPECT_EQ(p.charIndexToSelectionIndex(5, 0), 1u);
    // The line break counts as a character, so the second line starts at 4 and character 5 falls
    // in it.
    EXPECT_EQ(p.selectionIndexToCharIndex(1, kCMTimeZero), 4u);

    setText(u"one two three");
    p.getSelectChan()->setValue(kCMTimeZero, P::kWords);
    ASSERT_EQ(p.getNumObjects(kCMTimeZero), 3u);
    EXPECT_EQ(p.charIndexToSelectionIndex(5, 0), 1u);
    EXPECT_EQ(p.charIndexToSelectionIndex(3, 0), 0u) << "a space belongs to the word before it";
    EXPECT_EQ(p.selectionIndexToCharIndex(2, kCMTimeZero), 8u);
    EXPECT_DOUBLE_EQ(p.normalizeIndex(2, 0), 2.5 / 3);
    // Outside a custom range, the end is one object's share of the text, here a third.
    EXPECT_DOUBLE_EQ(p.getEnd(kCMTimeZero), 1.0 / 3);
    // The position is scaled by the count and rounded up: 0.5 * 3 = 1.5 gives 2.
    EXPECT_DOUBLE_EQ(p.percentIndexToSelectionIndex(0.5, kCMTimeZero), 2.0);

    p.getSelectChan()->setValue(kCMTimeZero, P::kWholeText);
    // The unit alone does not decide the count: Map Animation switches whole text between thirteen
    // characters and one object. The end stays 1.0, so the selection covers the full text.
    EXPECT_EQ(p.getNumObjects(kCMTimeZero), 13u) << "characters while Map Animation is on";
    EXPECT_EQ(p.getEnd(kCMTimeZero), 1.0);
    p.getMapAnimationChan()->setValue(kCMTimeZero, 0);
    EXPECT_EQ(p.getNumObjects(kCMTimeZero), 1u) << "one object when replaying";
    EXPECT_EQ(p.charIndexToSelectionIndex(5, 0), 0u);

    // In a custom range, start and end come straight from their channels instead of from the
    // object count.
    p.getSelectChan()->setValue(kCMTimeZero, P::kCustomRange);
    p.getStartChan()->setValue(kCMTimeZero, 0.2);
    p.getEndChan()->setValue(kCMTimeZero, 0.6);
    EXPECT_DOUBLE_EQ(p.getStart(kCMTimeZero), 0.2);
    EXPECT_DOUBLE_EQ(p.getEnd(kCMTimeZero), 0.6);
}

TEST_F(TXSequenceParamsTest, InfluenceRulesBeforeTheTrapezoid)
{
    TXTextSequenceBehavior* b = attach(10, 20);
    TXSequenceParams& p = b->getParams();
    manual(p, 0.0, 0.0);
    // Time is tested first: frame 5 is before the behaviour, 12 inside it and 35 after it.
    EXPECT_EQ(p.getInfluence(frame(5), 0), 0.0) << "before the behaviour starts";
    EXPECT_EQ(p.getInfluence(frame(12), 0), 1.0);
    p.getFolder()->enable(false, false);
    EXPECT_EQ(p.getInfluence(frame(12), 0), 0.0) << "the params folder switched off";
    // The folder is still switched off here, yet every glyph gets 1: the replay rule comes before
    // the folder switch. Time comes before both, as frame 35 gives 0 even when replaying.
    p.getMapAnimationChan()->setValue(kCMTimeZero, 0);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(p.getInfluence(frame(12), c), 1.0) << "replaying affects every glyph: " << c;
    EXPECT_EQ(p.getInfluence(frame(35), 3), 0.0) << "after the behaviour ends";
}

TEST_F(TXSequenceParamsTest, WordsOfATextOfSpacesHaveNoInfluence)
{
    setText(u"     ");
    TXTextSequenceBehavior* b = attach();
    TXSequenceParams& p = b->getParams();
    p.getSelectChan()->setValue(kCMTimeZero, P::kWords);
    // Spaces belong to the word before them, and here there is none, so the count is zero although
    // the text has five characters. Every step that divides by the count must handle this.
    ASSERT_EQ(p.getNumObjects(kCMTimeZero), 0u);
    EXPECT_EQ(p.getEnd(kCMTimeZero), 0.0);
    EXPECT_EQ(p.getSpan(kCMTimeZero), 0.0);
    EXPECT_EQ(p.normalizeIndex(0, 0), 0.0);
    // This range includes the manual shape, since its offset must also fall back to 0 without
    // objects.
    for (int shape = P::kLinear; shape <= P::kManual; ++shape) {
        p.getOffsetBehaviorChan()->setValue(kCMTimeZero, shape);
        EXPECT_EQ(p.getOffset(frame(10)), 0.0) << shape;
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(p.getInfluence(frame(10), c), 0.0) << shape << " " << c;
    }
    // Turning on the shuffle with no objects must not index an empty table.
    p.getRandomChan()->setValue(kCMTimeZero, 1.0);
    EXPECT_EQ(p.getInfluence(frame(10), 2), 0.0);
    p.getMapAnimationChan()->setValue(kCMTimeZero, 0);
    QVChannel& source = dynamic_cast<QVChannel&>(*b->getSequenceChannels().findChannel(1009, 0, 0));
    EXPECT_EQ(p.getValue(10, 2, &source, 0.75), 0.75) << "no objects: the layer's value stays";
}

TEST_F(TXSequenceParamsTest, ReplayingPlaysEachObjectInTurn)
{
    // Four characters over 120 frames, Spread 0: object k plays its frames
    // 30k to 30k + 30; the source is keyed 0 at 0 s and 1 at 1 s, so the
    // span is 30 frames.
    setText(u"abcd");
    TXTextSequenceBehavior* b = attach(0, 120);
    TXSequenceParams& p = b->getParams();
    p.getMapAnimationChan()->setValue(kCMTimeZero, 0);
    p.getSpreadChan()->setValue(kCMTimeZero, 0.0);
    QVChannel& source = dynamic_cast<QVChannel&>(*b->getSequenceChannels().findChannel(1009, 0, 0));
    source.setValue(kCMTimeZero, 0.0);
    source.addKeypointAt(kCMTimeZero);
    source.setValue(frame(30), 1.0);
    double first = -1, last = -1;
    // The extent is in seconds, not frames: the second key at frame 30 is reported as 1.0.
    b->getKeyframeExtent(&first, &last);
    EXPECT_DOUBLE_EQ(first, 0.0);
    EXPECT_DOUBLE_EQ(last, 1.0);
    // At frame 45, object 0 has finished and holds 1, object 1 is at (45 - 30) / 30 = 0.5, and
    // object 2 is still waiting at 0.
    auto expected = [](double f, int k) { return std::clamp((f - 30.0 * k) / 30.0, 0.0, 1.0); };
    // The incoming -1 lies outside the curve's range, so a value that was passed through unchanged
    // cannot be mistaken for a replayed one.
    for (double f : {0.0, 15.0, 45.0, 75.0, 100.0})
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(p.getValue(f, k, &source, -1.0), expected(f, k), 1e-9) << "frame " << f << " object " << k;
    // Backwards: the last object plays first.
    p.getOffsetDirectionChan()->setValue(kCMTimeZero, 1);
    // Object 3 takes the first 30 frames and is halfway at frame 15. Object 0, whose turn comes
    // last, waits at the curve's end value 1.0, not at 0 as it would going forwards.
    EXPECT_NEAR(p.getValue(15, 3, &source, -1.0), 0.5, 1e-9);
    EXPECT_NEAR(p.getValue(15, 0, &source, -1.0), 1.0, 1e-9);
    EXPECT_EQ(p.getValue(150, 0, &source, -1.0), -1.0) << "outside the behaviour the value passes";
}

TEST_F(TXSequenceParamsTest, TheOnscreenBoundsAreCharacterIndices)
{
    TXTextSequenceBehavior* b = attach();
    TXSequenceParams& p = b->getParams();
    // Offset 0.2 with Spread 2 on ten characters: the offset is 0.24.
    p.getOffsetBehaviorChan()->setValue(kCMTimeZero, P::kManual);
    p.getSpreadChan()->setValue(kCMTimeZero, 2.0);
    p.getOffsetChan()->setValue(kCMTimeZero, 0.2);
    // Positions are multiplied by the count and rounded up. The selection 0.24 to 0.34 gives 2.4
    // and 3.4, so 3 and 4.
    EXPECT_EQ(p.getSelectionBegin(kCMTimeZero), 3u);
    EXPECT_EQ(p.getSelectionEnd(kCMTimeZero), 4u);
    // Spread 2 widens the selection by 0.2 on each side: 0.04 and 0.54 round up to 1 and 6.
    EXPECT_EQ(p.getSpreadBegin(kCMTimeZero), 1u);
    EXPECT_EQ(p.getSpreadEnd(kCMTimeZero), 6u);
    p.getOffsetChan()->setValue(kCMTimeZero, 0.0);
    EXPECT_EQ(p.getSpreadBegin(kCMTimeZero), 0u) << "before the first character it stays at 0";

    setText(u"one two three");
    p.getSelectChan()->setValue(kCMTimeZero, P::kWords);
    p.getSpreadChan()->setValue(kCMTimeZero, 0.0);
    p.getOffsetChan()->setValue(kCMTimeZero, 0.5);
    // The bounds are characters even when the unit is words: 0.5 * 3 = 1.5 rounds up to word 2,
    // which is then turned into its first character.
    EXPECT_EQ(p.getSelectionBegin(kCMTimeZero), 8u) << "word 2 starts at character 8";
    // The end is 0.5 + 1/3, or 2.5 words, rounded up to 3. There is no word 3 to look up, so the
    // text length is used.
    EXPECT_EQ(p.getSelectionEnd(kCMTimeZero), 13u) << "past the last word: the end of the text";
    EXPECT_EQ(p.objectLocalToGlobalTime(frame(3)), frame(3));
}

} // namespace txsequenceparams_test
