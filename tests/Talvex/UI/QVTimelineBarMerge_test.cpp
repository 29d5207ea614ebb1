// Folding a group's child bars into one strip: frame-exact touching, a bar
// that bridges two others, holes cut into overlays, the locked spans and
// keyframes a fold gathers, and the overlap list staying sorted and disjoint.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/UI/ContextSpecificAdditions.h>
#include <widgetry/WGColor.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVTimelineBar.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace timelinebarmerge_test {

// At 3000 ticks a second a frame of 1/30 s is exactly 100 ticks, so the bounds below are whole
// ticks and can be compared for equality.
constexpr CMTimeScale kScale = 3000;
const CMTime kFrame = CMTimeMake(100, kScale); // one frame at 30 fps

// Adds half a tick away from zero before the cast cuts the fraction off. Otherwise 1.99 * 3000
// could come out just under 5970 in floating point and lose a tick.
CMTime sec(double s) { return CMTimeMake(static_cast<CMTimeValue>(s * kScale + (s < 0 ? -0.5 : 0.5)), kScale); }
KWTimeRange span(double start, double duration) { return KWTimeRange(sec(start), sec(duration)); }

QVTimelineBar bar(std::uint32_t id, const KWTimeRange& range)
{
    QVTimelineBar b;
    b.objectID = id;
    // Gives the bar a name so that a merge, which clears it, can be seen to have done so.
    b.name = KWString("bar");
    b.timeRange = range;
    b.kind = kQVTimelineBarKindChild;
    b.colorIndex = kQVTimelineBarColorBlue;
    return b;
}

// The three cases of touching at one frame of 1/30 s.
struct TouchCase {
    const char* what;
    KWTimeRange listed;
    KWTimeRange child;
    // The ranges wanted after the merge, in the order of the resulting list.
    std::vector<KWTimeRange> expected;
};

class MergeTouching : public ::testing::TestWithParam<TouchCase> {};

TEST_P(MergeTouching, KeepsOrMergesAtOneFrame)
{
    const TouchCase& c = GetParam();
    std::vector<QVTimelineBar> bars;
    bars.push_back(bar(1, c.listed));
    std::vector<QVTimelineBar> children;
    children.push_back(bar(2, c.child));
    // Neither an overlap list nor a scene is passed, so this exercises the merging of the ranges
    // by itself.
    mergeBars(bars, nullptr, children, nullptr, kFrame);
    // Stops here on a wrong count, because the loop below indexes both lists by the same position.
    ASSERT_EQ(bars.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_EQ(bars[i].timeRange, c.expected[i]) << c.what << " bar " << i;
}

// The 0.01 s that two ranges share here is 30 ticks, less than the 100 of a frame. The result
// still depends on which bar starts first: a child ending 30 ticks into the listed bar stays
// separate, but a child starting 30 ticks before the listed bar's end is merged into 0 to 4.
INSTANTIATE_TEST_SUITE_P(
    OneFrame, MergeTouching,
    ::testing::Values(TouchCase{"ends where the other starts", span(2, 2), span(0, 2), {span(0, 2), span(2, 2)}},
                      TouchCase{"ends less than a frame after the other starts", span(1.99, 2.01), span(0, 2),
                                {span(0, 2), span(1.99, 2.01)}},
                      TouchCase{"starts before the other ends", span(0, 2), span(1.99, 2.01), {span(0, 4)}}));

TEST(TimelineBarMerge, MergedBarLosesNameAndObjectAndKeepsKind)
{
    std::vector<QVTimelineBar> bars;
    bars.push_back(bar(1, span(0, 2)));
    bars[0].selected = true;
    // The two bars disagree about slipable and the merged bar is not slipable, whereas fullWidth
    // set on the child alone carries over.
    bars[0].slipable = true;
    std::vector<QVTimelineBar> children;
    children.push_back(bar(2, span(1, 2)));
    children[0].slipable = false;
    children[0].fullWidth = true;
    mergeBars(bars, nullptr, children, nullptr, kFrame);
    ASSERT_EQ(bars.size(), 1u);
    // One strip now covers two objects, so it cannot carry the ID or the name of either.
    EXPECT_EQ(bars[0].objectID, 0u);
    EXPECT_FALSE(bars[0].name.has_value());
    EXPECT_EQ(bars[0].kind, kQVTimelineBarKindChild);
    EXPECT_TRUE(bars[0].selected);
    EXPECT_FALSE(bars[0].slipable);
    EXPECT_TRUE(bars[0].fullWidth);
}

TEST(TimelineBarMerge, ChildrenAfterEveryBarAreAppendedInOrder)
{
    std::vector<QVTimelineBar> bars;
    std::vector<QVTimelineBar> children;
    children.push_back(bar(1, span(0, 1)));
    children.push_back(bar(2, span(5, 1)));
    // Starts before the child listed ahead of it. The result is ordered by start time (0, 2, 5)
    // and not by the order of the input.
    children.push_back(bar(3, span(2, 1)));
    mergeBars(bars, nullptr, children, nullptr, kFrame);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].objectID, 1u);
    EXPECT_EQ(bars[1].objectID, 3u);
    EXPECT_EQ(bars[2].objectID, 2u);
}

TEST(TimelineBarMerge, HoleStrictlyInsideSplitsTheOverlay)
{
    std::vector<QVTimelineBarOverlay> overlays{{span(0, 4), 7}};
    // The hole from 1 to 2 lies inside 0 to 4, so 0 to 1 and 2 to 4 remain, both still belonging
    // to object 7.
    makeAHoleIn(overlays, span(1, 1), kFrame);
    ASSERT_EQ(overlays.size(), 2u);
    EXPECT_EQ(overlays[0], (QVTimelineBarOverlay{span(0, 1), 7}));
    EXPECT_EQ(overlays[1], (QVTimelineBarOverlay{span(2, 2), 7}));
}

TEST(TimelineBarMerge, HoleCasesTrimRemoveOrLeave)
{
    // Covering the head, covering the tail, covering all, missing, and an
    // empty hole at the meeting point of two bars.
    std::vector<QVTimelineBarOverlay> overlays{
        {span(0, 2), 1}, {span(3, 2), 2}, {span(6, 1), 3}, {span(10, 1), 4}, {span(12, 2), 5}};
    // The hole runs from 4 to 7.5: overlay 2, from 3 to 5, keeps 3 to 4, and overlay 3, from 6 to
    // 7, disappears.
    makeAHoleIn(overlays, span(4, 3.5), kFrame); // tail of 2, all of 3
    // The hole ends at 0.5, so overlay 1 starts there and its duration falls from 2 to 1.5.
    makeAHoleIn(overlays, span(-1, 1.5), kFrame); // head of 1
    makeAHoleIn(overlays, span(12, 0), kFrame);   // empty: nothing changes
    const std::vector<QVTimelineBarOverlay> expected{
        {span(0.5, 1.5), 1}, {span(3, 1), 2}, {span(10, 1), 4}, {span(12, 2), 5}};
    EXPECT_EQ(overlays, expected);
}

TEST(TimelineBarMerge, LockedSpansAndKeyframesAreGathered)
{
    QVTimelineBar dest = bar(1, span(0, 3));
    dest.lockedRanges = {span(0, 1), span(2, 0.5)};
    dest.keyframes = std::make_unique<QVTimelineKeyframeMap>();
    (*dest.keyframes)[sec(1)] = false;
    QVTimelineBar src = bar(2, span(1, 4));
    src.lockedRanges = {span(0.5, 1.7), span(4, 1)};
    src.keyframes = std::make_unique<QVTimelineKeyframeMap>();
    (*src.keyframes)[sec(1)] = true;
    (*src.keyframes)[sec(4)] = true;
    // The locked spans 0 to 1, 0.5 to 2.2 and 2 to 2.5 chain into one span of 0 to 2.5, while 4 to
    // 5 touches none of them and stays separate.
    mergeTheseBars(dest, src, nullptr, nullptr, kFrame);
    EXPECT_EQ(dest.timeRange, span(0, 5));
    const std::vector<KWTimeRange> locked{span(0, 2.5), span(4, 1)};
    EXPECT_EQ(dest.lockedRanges, locked);
    ASSERT_TRUE(dest.keyframes);
    ASSERT_EQ(dest.keyframes->size(), 2u);
    EXPECT_FALSE(dest.keyframes->at(sec(1))) << "a time dest has keeps dest's flag";
    EXPECT_TRUE(dest.keyframes->at(sec(4)));
    // The merge uses the source bar up: its keyframe map and its name are gone afterwards, so it
    // must not be read as a bar again.
    EXPECT_FALSE(src.keyframes);
    EXPECT_FALSE(src.name.has_value());
}

TEST(TimelineBarMerge, OverlapsStaySortedAndDisjoint)
{
    // A fixed seed repeats the same insertions on each run, so a failure at a given step can be
    // reproduced.
    std::mt19937 random(84);
    std::uniform_int_distribution<int> startFrames(0, 600);
    // Lengths start at 0, so empty overlaps, as two meeting bars produce them, are inserted too.
    std::uniform_int_distribution<int> lengthFrames(0, 40);
    std::vector<QVTimelineOverlap> overlaps;
    for (int i = 0; i < 400; ++i) {
        const KWTimeRange r(CMTimeMultiply(kFrame, startFrames(random)), CMTimeMultiply(kFrame, lengthFrames(random)));
        insertOverlap(overlaps, QVTimelineOverlap{r, 0}, kFrame);
        // The whole list is checked after each insertion. Neighbours may touch, hence the "less or
        // equal", but one must not reach into the next.
        for (std::size_t k = 1; k < overlaps.size(); ++k) {
            const KWTimeRange& a = overlaps[k - 1].range;
            const KWTimeRange& b = overlaps[k].range;
            ASSERT_LE(a.start, b.start) << "after " << i << " insertions";
            ASSERT_LE(KW_CMTimeSaferAdd(a.start, a.duration), b.start) << "after " << i << " insertions";
        }
    }
}

TEST(TimelineBarMerge, PairwiseOverlapsIncludeMeetingPoints)
{
    std::vector<QVTimelineBar> first;
    first.push_back(bar(1, span(0, 2)));
    first.push_back(bar(2, span(5, 2)));
    std::vector<QVTimelineBar> second;
    second.push_back(bar(3, span(1, 1)));
    second.push_back(bar(4, span(7, 1)));
    std::vector<QVTimelineOverlap> overlaps;
    // 0 to 2 and 1 to 2 share one second. 5 to 7 and 7 to 8 meet at 7, which is recorded as an
    // overlap of zero length.
    checkBarsForOverlaps(first, second, overlaps, kFrame);
    const std::vector<QVTimelineOverlap> expected{{span(1, 1), 0}, {span(7, 0), 0}};
    EXPECT_EQ(overlaps, expected);
}

TEST(TimelineBarColors, IndicesWithoutColours)
{
    for (int i : {2, 4, 6, 7})
        EXPECT_FALSE(QVTimelineBar::solidBarColor(i) || QVTimelineBar::snapBarColor(i) ||
                     QVTimelineBar::textBarColor(i))
            << i;
    for (int i : {0, 1, 3, 5})
        EXPECT_TRUE(QVTimelineBar::solidBarColor(i) && QVTimelineBar::snapBarColor(i) &&
                    QVTimelineBar::textBarColor(i))
            << i;
    EXPECT_STREQ(kQVTimelineBarColorStrings[3], "Green");
    // Grey clips name themselves in the kit's clip-text grey, the mask
    // text colour's value.
    EXPECT_EQ(QVTimelineBar::textBarColor(5), JXColor::timelineClipTextGrey());
    EXPECT_EQ(JXColor::timelineClipTextGrey(), ContextSpecificAdditions::qvTimelineBarMaskTextColor());
    EXPECT_EQ(QVTimelineBar::textBarColor(1), ContextSpecificAdditions::qvTimelineBarImageTextColor());
}

/// Scene objects seed the overlays of a merge with their time extents.
class TimelineBarMergeScene : public elementtest::ElementFixture {
protected:
    std::uint32_t object(const char* name, const KWTimeRange& extent)
    {
        QVSceneNode* node = make("QVImageElement_Factory", name);
        scene().addRootNodeAfter(node, nullptr);
        // The merge looks the object up by the ID returned here and takes its overlay from this
        // extent, so the extent has to match the range of the bar the test builds.
        node->getRootChannel()->setTimeExtent(extent, true);
        return node->getRootChannel()->getID();
    }
};

TEST_F(TimelineBarMergeScene, BridgingChildAbsorbsTheBarAfter)
{
    const std::uint32_t a = object("a", span(0, 2));
    const std::uint32_t b = object("b", span(3, 2));
    const std::uint32_t c = object("c", span(1.5, 2));
    std::vector<QVTimelineBar> bars;
    std::vector<QVTimelineBar> children;
    children.push_back(bar(a, span(0, 2)));
    children.push_back(bar(b, span(3, 2)));
    children.push_back(bar(c, span(1.5, 2)));
    std::vector<QVTimelineOverlap> overlaps;
    // Bars a (0 to 2) and b (3 to 5) lie apart until c (1.5 to 3.5) arrives and joins them into 0
    // to 5. The shared parts, 1.5 to 2 and 3 to 3.5, go to the overlap list and are cut from the
    // overlays, which leaves c with 2 to 3.
    mergeBars(bars, &overlaps, children, &scene(), kFrame);

    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].timeRange, span(0, 5));
    ASSERT_TRUE(bars[0].overlays);
    const std::vector<QVTimelineBarOverlay> expected{{span(0, 1.5), a}, {span(2, 1), c}, {span(3.5, 1.5), b}};
    EXPECT_EQ(*bars[0].overlays, expected);
    const std::vector<QVTimelineOverlap> regions{{span(1.5, 0.5), 0}, {span(3, 0.5), 0}};
    EXPECT_EQ(overlaps, regions);
}

} // namespace timelinebarmerge_test
