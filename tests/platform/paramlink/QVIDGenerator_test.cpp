#include <paramlink/QVIDGenerator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(QVIDGenerator, startsAboveTheFixedIDs)
{
    // Nothing else in this process has drawn an ID before this test (each
    // test runs in a process of its own); when run together with others,
    // the counter has only moved up.
    EXPECT_GE(QVPeekIDGenerator(), kQVFirstGeneratedID);
    EXPECT_EQ(kQVFirstGeneratedID, 10000u);
}

TEST(QVIDGenerator, nextAnswersTheCurrentValueThenAdvances)
{
    const std::uint32_t before = QVPeekIDGenerator();
    EXPECT_EQ(QVNextObjectID(), before);
    EXPECT_EQ(QVNextObjectID(), before + 1);
    EXPECT_EQ(QVPeekIDGenerator(), before + 2);
    EXPECT_EQ(&QVIDGeneratorCounter(), &QVIDGeneratorCounter());
    EXPECT_EQ(QVIDGeneratorCounter().load(), before + 2);
}

TEST(QVIDGenerator, updateRaisesButNeverLowers)
{
    const std::uint32_t start = QVPeekIDGenerator();
    struct Case {
        std::uint32_t id;
        std::uint32_t expectedNext;
    };
    const Case cases[] = {
        {start + 100, start + 101}, // raised past a stored ID
        {start + 100, start + 101}, // the same again: unchanged
        {start + 50, start + 101},  // lower: unchanged
        {0, start + 101},
        {start + 101, start + 102}, // equal to the next value: raised by one
    };
    for (const Case& test : cases) {
        QVUpdateIDGenerator(test.id);
        EXPECT_EQ(QVPeekIDGenerator(), test.expectedNext) << "after update to " << test.id;
    }
}

TEST(QVIDGenerator, updateToTheLargestIDDoesNotWrapToZero)
{
    const std::uint32_t saved = QVPeekIDGenerator();
    QVUpdateIDGenerator(4294967294u);
    EXPECT_EQ(QVPeekIDGenerator(), 4294967295u);
    QVUpdateIDGenerator(4294967295u);
    EXPECT_EQ(QVPeekIDGenerator(), 4294967295u);
    // Other tests of the process go on drawing ordinary IDs.
    QVIDGeneratorCounter().store(saved);
}

TEST(QVIDGenerator, concurrentDrawsAreAllDistinct)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 5000;
    std::vector<std::vector<std::uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drawn, t] {
            drawn[t].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i) {
                drawn[t].push_back(QVNextObjectID());
                // Raising to a value already handed out must not hand it out
                // again.
                if (i % 100 == 0)
                    QVUpdateIDGenerator(drawn[t].back());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::uint32_t> all;
    for (const auto& ids : drawn)
        all.insert(all.end(), ids.begin(), ids.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), std::size_t(kThreads) * kPerThread);
}

} // namespace
