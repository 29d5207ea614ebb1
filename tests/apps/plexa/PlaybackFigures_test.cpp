// What `plexa play` reports, worked out from when the display showed its
// frames on the player's clock: clocks made up here stand for a player that
// keeps the project's rate, one that falls behind it and one whose frames
// fail.

#include "PlaybackFigures.h"

#include <gtest/gtest.h>

#include <vector>

namespace playbackfigurestest {

using plexa::PlaybackFigures;

/// `count` showings `step` seconds apart from `start`; those at the indices
/// in `failed` without a picture.
std::vector<PlaybackFigures::Showing> clock(int count, double step, double start = 12.5,
                                            const std::vector<int>& failed = {})
{
    std::vector<PlaybackFigures::Showing> showings;
    for (int i = 0; i < count; ++i) {
        bool picture = true;
        for (int f : failed)
            picture = picture && f != i;
        showings.push_back({start + step * i, picture});
    }
    return showings;
}

TEST(PlaybackFigures, TheFiguresFollowFromTheClock)
{
    struct Case {
        const char* what;
        std::vector<PlaybackFigures::Showing> showings;
        double projectRate;
        std::uint64_t shown, notRendered, missed;
        double span, rate;
    };
    const Case cases[] = {
        // 60 frames at the project's 30 a second: nothing missed.
        {"on time", clock(60, 1.0 / 30), 30, 60, 0, 0, 59.0 / 30, 30},
        // The same 60 frames at 10 a second: in 5.9 s the project's rate
        // shows 178 frames, 118 more than were shown.
        {"a third of the rate", clock(60, 0.1), 30, 60, 0, 118, 5.9, 10},
        // Frames a millisecond late each: 60 frames in 2.006 s, one frame
        // behind the rate by the end.
        {"a little late", clock(60, 0.034), 30, 60, 0, 1, 59 * 0.034, 1 / 0.034},
        // Frames stepped over without a picture still take their turn.
        {"two not rendered", clock(30, 1.0 / 30, 0.0, {3, 17}), 30, 28, 2, 0, 29.0 / 30, 30},
        // At 29.97 a second, 300 frames on time.
        {"NTSC", clock(300, 1001.0 / 30000), 30000.0 / 1001, 300, 0, 0, 299 * 1001.0 / 30000, 30000.0 / 1001},
        // A player faster than the project (no frame-rate limit) misses
        // nothing.
        {"faster", clock(10, 0.01), 30, 10, 0, 0, 0.09, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlaybackFigures f = PlaybackFigures::of(c.showings, c.projectRate);
        EXPECT_EQ(f.shown, c.shown);
        EXPECT_EQ(f.notRendered, c.notRendered);
        EXPECT_EQ(f.missed, c.missed);
        EXPECT_NEAR(f.span, c.span, 1e-9);
        EXPECT_NEAR(f.rate, c.rate, 1e-6);
    }
}

TEST(PlaybackFigures, FewerThanTwoFramesHaveNoRate)
{
    EXPECT_EQ(PlaybackFigures::of({}, 30).rate, 0.0);
    const PlaybackFigures one = PlaybackFigures::of(clock(1, 0.1), 30);
    EXPECT_EQ(one.shown, 1u);
    EXPECT_EQ(one.span, 0.0);
    EXPECT_EQ(one.rate, 0.0);
    EXPECT_EQ(one.missed, 0u);
    const PlaybackFigures failed = PlaybackFigures::of(clock(1, 0.1, 0.0, {0}), 30);
    EXPECT_EQ(failed.shown, 0u);
    EXPECT_EQ(failed.notRendered, 1u);
}

} // namespace playbackfigurestest
