/*
 * Checks time ranges made of a start and a duration, with the end excluded, both as KWTimeRange
 * and as the platform range it converts from and to. The helper frames builds ranges in units of
 * 1/30 s, so expectations read as frame counts. Ranges compare by value, which lets a result in
 * another timescale match; HasFields steps in where the exact representation counts. Intersection
 * and union come in two forms, one returning a range and one changing its object, and the table
 * holds both to the same answers.
 */
#include "CMTimeTestSupport.h"

#include <cmtime/CMTimeRange.h>
#include <cmtime/KWTimeRange.h>

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <vector>

// Stays outside the unnamed namespace below: GoogleTest finds a PrintTo overload through the
// namespace of the type it prints, and KWTimeRange is a global type.
void PrintTo(const KWTimeRange& r, std::ostream* os)
{
    *os << "[" << ::testing::PrintToString(r.start) << " + " << ::testing::PrintToString(r.duration) << "]";
}

namespace {

// One frame at 30 frames per second, the step that getLast goes back from the end.
const CMTime fd = CMTimeMake(1, 30);

/// A range in frames of 1/30 s.
KWTimeRange frames(int64_t start, int64_t duration)
{
    return KWTimeRange(CMTimeMake(start, 30), CMTimeMake(duration, 30));
}

TEST(KWTimeRange, DefaultsAndPoints)
{
    KWTimeRange r;
    EXPECT_TRUE(HasFields(r.start, 0, 1, kValid));
    EXPECT_TRUE(HasFields(r.duration, 0, 1, kValid));
    EXPECT_TRUE(r.isEmpty());

    // Frame 10 plus 50 frames puts the end at 60, the first frame no longer in the range, so the
    // last frame is one fd earlier, at 59.
    KWTimeRange s = frames(10, 50);
    EXPECT_TRUE(HasFields(s.getEnd(), 60, 30, kValid));
    EXPECT_TRUE(HasFields(s.getLast(fd), 59, 30, kValid));
    // The start's epoch carries over to its end.
    KWTimeRange looped(CMTimeMakeWithEpoch(10, 30, 2), CMTimeMake(5, 30));
    EXPECT_TRUE(HasFields(looped.getEnd(), 15, 30, kValid, 2));
    // With an end left in epoch 0, the end would sort before the start of epoch 2, since epochs
    // are compared first, and the range would not even touch itself.
    EXPECT_TRUE(looped.touches(looped));
}

TEST(KWTimeRange, IsEmpty)
{
    EXPECT_FALSE(frames(0, 1).isEmpty());
    EXPECT_TRUE(frames(5, 0).isEmpty());
    EXPECT_TRUE(frames(5, -1).isEmpty());
    // A range holds something when its duration is above zero. An invalid duration therefore
    // counts as empty, like zero and -1, while an infinite one does not.
    EXPECT_TRUE(KWTimeRange(kCMTimeZero, kCMTimeInvalid).isEmpty());
    EXPECT_FALSE(KWTimeRange(kCMTimeZero, kCMTimePositiveInfinity).isEmpty());
}

TEST(KWTimeRange, TouchingIsClosed)
{
    struct Case {
        const char* name;
        KWTimeRange a, b;
        bool touch;
    };
    // Touching asks whether the ranges meet, not whether they share a frame: an end at 60 and a
    // start at 60 touch, while a start at 61 leaves a gap. Even an empty range touches if its
    // point lies on the edge.
    const Case cases[] = {
        {"overlapping", frames(0, 60), frames(30, 60), true},
        {"meeting at an end", frames(0, 60), frames(60, 60), true},
        {"one frame apart", frames(0, 60), frames(61, 60), false},
        {"contained", frames(0, 60), frames(10, 5), true},
        {"empty range on the edge", frames(0, 60), frames(60, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.touches(c.b), c.touch);
        EXPECT_EQ(c.b.touches(c.a), c.touch);
    }
}

TEST(KWTimeRange, IntersectionAndUnionTable)
{
    struct Case {
        const char* name;
        KWTimeRange a, b;
        KWTimeRange intersection, unionRange;
    };
    // An intersection runs from the later start to the earlier end, a union from the earlier start
    // to the later end. Frames 0 to 60 and 30 to 90 thus give 30 to 60 and 0 to 90. In the mixed
    // row, 0 to 2 s and frames 30 to 120 (1 to 4 s) give 1 to 2 s and 0 to 4 s.
    const Case cases[] = {
        {"overlapping", frames(0, 60), frames(30, 60), frames(30, 30), frames(0, 90)},
        {"contained", frames(0, 60), frames(10, 5), frames(10, 5), frames(0, 60)},
        {"identical", frames(10, 20), frames(10, 20), frames(10, 20), frames(10, 20)},
        // Touching ranges share no frame: the intersection is empty at the
        // meeting point, and the union joins them.
        {"touching", frames(0, 60), frames(60, 60), frames(60, 0), frames(0, 120)},
        // Disjoint ranges: empty at the later start, never a negative
        // duration; the union covers the gap.
        {"disjoint", frames(0, 30), frames(60, 30), frames(60, 0), frames(0, 90)},
        {"seconds, disjoint", KWTimeRange(CMTimeMake(0, 1), CMTimeMake(2, 1)),
         KWTimeRange(CMTimeMake(5, 1), CMTimeMake(1, 1)), KWTimeRange(CMTimeMake(5, 1), kCMTimeZero),
         KWTimeRange(CMTimeMake(0, 1), CMTimeMake(6, 1))},
        {"mixed timescales", KWTimeRange(CMTimeMake(0, 1), CMTimeMake(2, 1)), frames(30, 90), frames(30, 30),
         KWTimeRange(CMTimeMake(0, 1), CMTimeMake(4, 1))},
        {"open-ended", KWTimeRange(CMTimeMake(0, 1), kCMTimePositiveInfinity), frames(30, 30), frames(30, 30),
         KWTimeRange(CMTimeMake(0, 1), kCMTimePositiveInfinity)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.getIntersectionWith(c.b, fd), c.intersection);
        EXPECT_EQ(c.b.getIntersectionWith(c.a, fd), c.intersection);
        EXPECT_EQ(c.a.getUnionWith(c.b, fd), c.unionRange);
        EXPECT_EQ(c.b.getUnionWith(c.a, fd), c.unionRange);

        // A copy, because the form that works in place overwrites its object while the row is
        // const and still needed for the union.
        KWTimeRange x = c.a;
        x.setAsIntersectionWith(c.b, fd);
        EXPECT_EQ(x, c.intersection);
        KWTimeRange u = c.a;
        u.setAsUnionWith(c.b, fd);
        EXPECT_EQ(u, c.unionRange);
    }
}

TEST(KWTimeRange, UnionCoversTheGapToTheLastFrame)
{
    // Two layers at 0–2 s and 5–6 s: the united range ends on the last frame
    // before 6 s.
    KWTimeRange r(CMTimeMake(0, 1), CMTimeMake(60, 30));
    // Frames 150 to 180 are 5 to 6 s. The union is 0 to 180, so its last frame is 179 although
    // frames 60 to 149 belong to neither input.
    r.setAsUnionWith(frames(150, 30), fd);
    EXPECT_EQ(r.getLast(fd), CMTimeMake(179, 30));
}

TEST(KWTimeRange, OrderedByStartThenDuration)
{
    std::set<KWTimeRange> set = {frames(10, 5), frames(0, 20), frames(10, 2), frames(0, 20),
                                 KWTimeRange(CMTimeMake(1, 3), CMTimeMake(1, 6))};
    std::vector<KWTimeRange> expected = {frames(0, 20), frames(10, 2), frames(10, 5)};
    // 1/3 s + 1/6 s is frames (10, 5) in another timescale: one key.
    ASSERT_EQ(set.size(), expected.size());
    EXPECT_TRUE(std::equal(set.begin(), set.end(), expected.begin()));
    // The start decides alone when it differs: the first range is 30 times as long and still sorts
    // first.
    EXPECT_LT(frames(0, 30), frames(1, 1));
    EXPECT_LT(frames(1, 1), frames(1, 2));
    EXPECT_NE(frames(1, 1), frames(1, 2));
}

TEST(KWTimeRange, ConvertsFromAndToThePlatformRange)
{
    CMTimeRange platform = CMTimeRangeMake(CMTimeMake(1, 30), CMTimeMake(2, 30));
    // Copy initialization compiles only with a conversion that is not explicit, so this line also
    // checks that a platform range can be passed where a KWTimeRange is expected.
    KWTimeRange r = platform;
    EXPECT_EQ(r, frames(1, 2));
    EXPECT_TRUE(r.getCMTimeRange() == platform);
}

TEST(CMTimeRange, EndContainsAndValidity)
{
    CMTimeRange r = CMTimeRangeMake(CMTimeMakeWithEpoch(10, 30, 1), CMTimeMake(5, 30));
    EXPECT_TRUE(HasFields(CMTimeRangeGetEnd(r), 15, 30, kValid, 1));
    EXPECT_TRUE(CMTimeRangeContainsTime(r, CMTimeMakeWithEpoch(10, 30, 1)));
    EXPECT_TRUE(CMTimeRangeContainsTime(r, CMTimeMakeWithEpoch(14, 30, 1)));
    EXPECT_FALSE(CMTimeRangeContainsTime(r, CMTimeMakeWithEpoch(15, 30, 1))); // end excluded
    // Frame 12 lies between 10 and 15, but in epoch 0, and the range lives in epoch 1.
    EXPECT_FALSE(CMTimeRangeContainsTime(r, CMTimeMake(12, 30)));             // another epoch

    EXPECT_TRUE(CMTIMERANGE_IS_VALID(kCMTimeRangeZero));
    EXPECT_TRUE(CMTIMERANGE_IS_EMPTY(kCMTimeRangeZero));
    EXPECT_TRUE(CMTIMERANGE_IS_INVALID(kCMTimeRangeInvalid));
    // A negative duration makes a platform range invalid, whereas KWTimeRange treats the same
    // duration as merely empty.
    EXPECT_TRUE(CMTIMERANGE_IS_INVALID(CMTimeRangeMake(kCMTimeZero, CMTimeMake(-1, 30))));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeRangeGetEnd(kCMTimeRangeInvalid)));
    EXPECT_TRUE(CMTimeRangeEqual(CMTimeRangeMake(CMTimeMake(1, 30), CMTimeMake(1, 30)),
                                 CMTimeRangeMake(CMTimeMake(2, 60), CMTimeMake(2, 60))));
}

} // namespace
