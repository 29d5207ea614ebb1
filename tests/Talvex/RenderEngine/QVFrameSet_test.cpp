/*
 * Checks how a set of time ranges grows and shrinks, with both tests driven by tables. Each row
 * builds its own set, applies additions or one removal, and compares the returned bool and the
 * ranges read back as whole seconds. Times are made with a timescale of 1, so a table number is a
 * count of seconds and one frame lasts one second.
 */
#include <Talvex/RenderEngine/QVFrameSet.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using setRanges = std::vector<std::pair<int, int>>;

CMTime setT(int n) { return CMTimeMake(n, 1); }
const CMTime kSetFrame = setT(1);

setRanges setRangesOf(const QVFrameSet& set)
{
    setRanges out;
    for (const KWTimeRange& r : set.getRanges())
        out.emplace_back(static_cast<int>(CMTimeGetSeconds(r.start)), static_cast<int>(CMTimeGetSeconds(r.duration)));
    return out;
}

} // namespace

TEST(QVFrameSet, AddingJoinsRangesWithinOneFrame)
{
    struct Step {
        int start, length;
        bool answer;
        setRanges after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The gap between two ranges decides whether they join. After 10 and 11 the range ends at 12:
    // a start at 14 leaves two frames and stays apart, while a start at 13 leaves one and gives 10
    // to 14, taking in second 12 although it was not added.
    const Case cases[] = {
        {"10, 11, then 14 apart", {{10, 1, true, {{10, 1}}}, {11, 1, false, {{10, 2}}}, {14, 1, false, {{10, 2}, {14, 1}}}}},
        {"13 bridges the gap at 12", {{10, 1, true, {{10, 1}}}, {11, 1, false, {{10, 2}}}, {13, 1, false, {{10, 4}}}}},
        {"inside a range", {{10, 5, true, {{10, 5}}}, {11, 2, true, {{10, 5}}}}},
        {"one range joins a run", {{0, 1, true, {{0, 1}}}, {4, 1, false, {{0, 1}, {4, 1}}}, {8, 1, false, {{0, 1}, {4, 1}, {8, 1}}},
                                   {2, 5, false, {{0, 9}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVFrameSet set;
        for (const Step& s : c.steps) {
            EXPECT_EQ(set.addRange(KWTimeRange(setT(s.start), setT(s.length)), kSetFrame), s.answer);
            EXPECT_EQ(setRangesOf(set), s.after);
        }
    }
}

TEST(QVFrameSet, RemovingCutsTheOverlappedRanges)
{
    struct Case {
        const char* name;
        setRanges before;
        int start, length;
        bool answer;
        setRanges after;
    };
    // A removal can split a range: taking 11 to 12 out of 10 to 14 leaves 10 to 11 and 12 to 14.
    // One that starts at 12, just where the range ends, still answers true although the range
    // stays whole.
    const Case cases[] = {
        {"frame 11 out of (10, 4)", {{10, 4}}, 11, 1, true, {{10, 1}, {12, 2}}},
        {"overlapping nothing", {{10, 2}}, 20, 1, false, {{10, 2}}},
        {"an empty set", {}, 0, 1, false, {}},
        {"touching at the end only", {{10, 2}}, 12, 1, true, {{10, 2}}},
        {"the first frame", {{10, 4}}, 10, 1, true, {{11, 3}}},
        {"across two ranges", {{0, 3}, {6, 3}}, 2, 5, true, {{0, 2}, {7, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVFrameSet set;
        for (const auto& [start, length] : c.before)
            set.addRange(KWTimeRange(setT(start), setT(length)), CMTimeMake(1, 1000)); // kept apart
        ASSERT_EQ(setRangesOf(set), c.before);
        EXPECT_EQ(set.removeRange(KWTimeRange(setT(c.start), setT(c.length)), kSetFrame), c.answer);
        EXPECT_EQ(setRangesOf(set), c.after);
    }
}
