/*
 * Takes schedule tokens from creation to their single ending: a token is pending until ready,
 * cancelled or failed wins, and later attempts are refused. Single tokens are built already failed
 * or still pending, then ended on the same thread or on another. The last test merges tokens into
 * a group spanning their combined time range, and checks which lists yield no group.
 */
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBScheduleToken.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(RBScheduleToken, SchedulingErrorTokenCarriesItsCodeTextAndTimes)
{
    // Only the address matters: it serves as an identity to compare with getSource().
    int source = 0;
    const CMTime start = CMTimeMake(90, 30);
    std::unique_ptr<RBScheduleToken> token = createRBScheduleTokenForSchedulingError(
        &source, 10117, nullptr, "Plug-in not responding", nullptr, nullptr, start, kCMTimeZero);
    ASSERT_TRUE(token);
    EXPECT_TRUE(token->isSchedulingError());
    EXPECT_EQ(token->getState(), RBScheduleToken::State::failed);
    EXPECT_EQ(token->getErrorCode(), 10117);
    EXPECT_EQ(token->getErrorDescription(), "Plug-in not responding");
    EXPECT_EQ(CMTimeCompare(token->getStart(), start), 0);
    EXPECT_EQ(CMTimeCompare(token->getDuration(), kCMTimeZero), 0);
    EXPECT_EQ(token->getSource(), &source);
    // Already ended: it cannot become ready, and waiting does not block.
    EXPECT_FALSE(token->markReady());
    EXPECT_EQ(token->wait(), RBScheduleToken::State::failed);

    // A null description is an empty one.
    EXPECT_EQ(createRBScheduleTokenForSchedulingError(nullptr, 1, nullptr, nullptr, nullptr, nullptr, start,
                                                      kCMTimeZero)
                  ->getErrorDescription(),
              "");
}

TEST(RBScheduleToken, EndsExactlyOnce)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*first)(RBScheduleToken&);
        RBScheduleToken::State state;
    };
    const Case cases[] = {
        {"ready", [](RBScheduleToken& t) { return t.markReady(); }, RBScheduleToken::State::ready},
        {"cancelled", [](RBScheduleToken& t) { return t.cancel(); }, RBScheduleToken::State::cancelled},
        {"failed", [](RBScheduleToken& t) { return t.fail(7, "read error"); }, RBScheduleToken::State::failed},
    };
    for (const Case& c : cases) {
        RBScheduleToken token(kCMTimeZero, CMTimeMake(1, 30));
        EXPECT_TRUE(token.isPending()) << c.name;
        // A zero timeout makes this a poll, so a token nobody has ended yet cannot hang the test.
        EXPECT_EQ(token.waitFor(0), RBScheduleToken::State::pending) << c.name;
        EXPECT_TRUE(c.first(token)) << c.name;
        // All three endings are retried, including the one that already won. In the failed row,
        // fail(1, "late") must therefore leave the code at 7.
        EXPECT_FALSE(token.markReady()) << c.name;
        EXPECT_FALSE(token.cancel()) << c.name;
        EXPECT_FALSE(token.fail(1, "late")) << c.name;
        EXPECT_EQ(token.getState(), c.state) << c.name;
        EXPECT_EQ(token.getErrorCode(), c.state == RBScheduleToken::State::failed ? 7 : 0) << c.name;
    }
}

TEST(RBScheduleToken, AWaiterWakesWhenAnotherThreadCompletes)
{
    RBScheduleToken token(kCMTimeZero, CMTimeMake(1, 30));
    // The thread may finish before wait() begins, so wait() has to return for a token that has
    // already ended as well as wake for one that ends later.
    std::thread reader([&] { token.markReady(); });
    EXPECT_EQ(token.wait(), RBScheduleToken::State::ready);
    reader.join();
}

} // namespace

TEST(RBScheduleTokenGroup, AGroupCoversItsTokensAndHoldsThem)
{
    int stream = 0;
    struct Case {
        std::vector<std::pair<int, int>> tokens; // start, duration (frames of 1/30 s)
        bool nullInBetween;
        bool made;
        // Expected range in the same frames. In the first row the earliest start is 1 and the
        // latest end is 5 + 2 = 7, giving duration 6; the zero-length token at 1 still sets the
        // start.
        int start, duration;
    } cases[] = {
        {{{3, 1}, {1, 0}, {5, 2}}, false, true, 1, 6},
        {{{4, 0}}, true, true, 4, 0},
        {{}, false, false, 0, 0},
        {{}, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<RBScheduleToken>> tokens;
        for (const auto& [start, duration] : c.tokens) {
            tokens.push_back(std::make_unique<RBScheduleToken>(CMTimeMake(start, 30), CMTimeMake(duration, 30)));
            if (c.nullInBetween)
                tokens.push_back(nullptr);
        }
        // Without tokens the loop above adds nothing, so this makes a list holding only a null,
        // distinct from the empty list.
        if (c.nullInBetween && tokens.empty())
            tokens.push_back(nullptr);
        std::unique_ptr<RBScheduleToken> group =
            newScheduleTokenForGroupOfTokensForStream(&stream, std::move(tokens), false, false);
        ASSERT_EQ(group != nullptr, c.made) << c.tokens.size();
        if (!group)
            continue;
        EXPECT_EQ(CMTimeCompare(group->getStart(), CMTimeMake(c.start, 30)), 0);
        EXPECT_EQ(CMTimeCompare(group->getDuration(), CMTimeMake(c.duration, 30)), 0);
        EXPECT_EQ(group->getSource(), &stream);
        auto* held = dynamic_cast<RBScheduleTokenGroup*>(group.get());
        ASSERT_NE(held, nullptr);
        // The count comes from the row because the local vector has been moved from. In the second
        // row one token and one null leave one.
        EXPECT_EQ(held->getSubTokens().size(), c.tokens.size()) << "null tokens are left out";
        EXPECT_TRUE(group->isPending());
    }
    EXPECT_EQ(RBGetFIFOSchedInfo(nullptr, nullptr).policy, RBSchedulePolicy::kFIFO);
}
