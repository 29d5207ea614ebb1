// Frame ranges and the chunks of a job array.

#include "FrameSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace frameselectiontest {

using plexa::FrameSelection;

TEST(FrameSelection, ChunksAreContiguousLargerFirstAndCoverTheFramesOnce)
{
    struct Case {
        long long frames;
        int index, count;
        long long first, last; // last < first: empty
    };
    // The limits follow from the sizes: with 100 frames in 8 chunks, chunk 3 starts after three
    // chunks of 13, at 39, and ends at 51. Chunk 7 starts after 4 x 13 + 3 x 12 = 88 frames.
    const Case cases[] = {
        {100, 3, 8, 39, 51},  // 100 = 4 x 13 + 4 x 12: chunks 0..3 hold 13
        {100, 0, 8, 0, 12},
        {100, 4, 8, 52, 63},  // the first chunk of 12
        {100, 7, 8, 88, 99},
        {100, 0, 1, 0, 99},
        {7, 2, 3, 5, 6},      // 3, 2, 2
        {3, 4, 5, 0, -1},     // more chunks than frames: the last are empty
        {3, 2, 5, 2, 2},
        {0, 0, 2, 0, -1},
    };
    for (const Case& c : cases) {
        std::vector<long long> frames(static_cast<std::size_t>(c.frames));
        // Each frame number equals its position, so the first and last of a case can be read
        // either way.
        std::iota(frames.begin(), frames.end(), 0LL);
        const auto chunk = FrameSelection::chunkOf(frames, {c.index, c.count});
        // Both ends are included, hence the + 1: 39 to 51 is 13 frames. A last below the first, as
        // in 0 to -1, stands for an empty chunk.
        const std::size_t expected = c.last < c.first ? 0 : static_cast<std::size_t>(c.last - c.first + 1);
        ASSERT_EQ(chunk.size(), expected) << c.frames << " " << c.index << "/" << c.count;
        // front() and back() are undefined on an empty vector.
        if (!chunk.empty()) {
            EXPECT_EQ(chunk.front(), c.first) << c.index << "/" << c.count;
            EXPECT_EQ(chunk.back(), c.last) << c.index << "/" << c.count;
        }
    }
    // Every chunking of every count covers the frames exactly once, in order.
    for (int n = 0; n < 40; ++n) {
        std::vector<long long> frames;
        // The frames are 1, 4, 7 and so on, so a chunk made of positions instead of the frames
        // given would not pass.
        for (int f = 0; f < n; ++f)
            frames.push_back(3 * f + 1);
        for (int count = 1; count <= 12; ++count) {
            std::vector<long long> joined;
            std::vector<std::size_t> sizes;
            for (int index = 0; index < count; ++index) {
                const auto chunk = FrameSelection::chunkOf(frames, {index, count});
                sizes.push_back(chunk.size());
                joined.insert(joined.end(), chunk.begin(), chunk.end());
            }
            // Sorted when read from the back means that sizes never grow towards the front's
            // successors: 3 frames in 5 chunks give 1, 1, 1, 0, 0.
            EXPECT_TRUE(std::is_sorted(sizes.rbegin(), sizes.rend())) << n << " frames in " << count;
            // The sizes are unsigned, so a first chunk smaller than the last would wrap to a huge
            // number and fail here too. The count starts at 1, so there is always a first size.
            EXPECT_LE(sizes.front() - sizes.back(), 1u) << n << " frames in " << count;
            EXPECT_EQ(joined, frames) << n << " frames in " << count;
        }
    }
}

TEST(FrameSelection, ReadsRangesAndChunks)
{
    struct Case {
        const char* text;
        bool ok;
        long long first, last, step;
    };
    // The numbers of a refused text are not read. A single number is a range of one frame, a step
    // of 0 is refused, and the value of twenty nines does not fit in a long long.
    const Case ranges[] = {
        {"0-99", true, 0, 99, 1},   {"5-5", true, 5, 5, 1},  {"10-20:5", true, 10, 20, 5},
        {"7", true, 7, 7, 1},        {"3-1", false, 0, 0, 0}, {"1-3:0", false, 0, 0, 0},
        {"-3", false, 0, 0, 0},      {"1-", false, 0, 0, 0},  {"a-b", false, 0, 0, 0},
        {"1-3:", false, 0, 0, 0},    {"1:2-3", false, 0, 0, 0}, {"1 -3", false, 0, 0, 0},
        {"0-99999999999999999999", false, 0, 0, 0}, {"", false, 0, 0, 0},
    };
    for (const Case& c : ranges) {
        std::string why;
        const auto range = FrameSelection::parseRange(c.text, &why);
        ASSERT_EQ(static_cast<bool>(range), c.ok) << c.text;
        if (range) {
            EXPECT_EQ(range->first, c.first) << c.text;
            EXPECT_EQ(range->last, c.last) << c.text;
            EXPECT_EQ(range->step, c.step) << c.text;
        } else {
            EXPECT_FALSE(why.empty()) << c.text;
        }
    }
    // A refusal states the limits, the upper one included.
    for (const char* text : {"0-10000001", "0-99999999999999999999", "3-1"}) {
        std::string why;
        EXPECT_FALSE(FrameSelection::parseRange(text, &why)) << text;
        EXPECT_NE(why.find("0 <= A <= B <= 10000000"), std::string::npos) << why;
    }
    EXPECT_TRUE(FrameSelection::parseRange("0-10000000", nullptr));
    EXPECT_EQ(FrameSelection::framesOf({10, 20, 5}), (std::vector<long long>{10, 15, 20}));
    // The last frame need not be hit by the step: after 20 comes 25, which is past 21.
    EXPECT_EQ(FrameSelection::framesOf({10, 21, 5}), (std::vector<long long>{10, 15, 20}));

    const char* goodChunks[] = {"0/1", "3/8", "7/8"};
    for (const char* text : goodChunks)
        EXPECT_TRUE(FrameSelection::parseChunk(text, nullptr)) << text;
    // The index counts from 0 and must stay below the count, so 7/8 is the last chunk of eight and
    // 8/8 is refused.
    const char* badChunks[] = {"8/8", "1/0", "-1/8", "3", "3/", "/8", "3/8/2", "a/b"};
    for (const char* text : badChunks)
        EXPECT_FALSE(FrameSelection::parseChunk(text, nullptr)) << text;
}

} // namespace frameselectiontest
