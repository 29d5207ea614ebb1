#include <reelbase/RBScheduleToken.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(RBScheduleToken, SchedulingErrorTokenCarriesItsCodeTextAndTimes)
{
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
        EXPECT_EQ(token.waitFor(0), RBScheduleToken::State::pending) << c.name;
        EXPECT_TRUE(c.first(token)) << c.name;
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
    std::thread reader([&] { token.markReady(); });
    EXPECT_EQ(token.wait(), RBScheduleToken::State::ready);
    reader.join();
}

} // namespace
