// The metrics registry: registration keeps the samples, the history keeps
// the newest samples and counts them all.

#include <kernwell/KWMetric.h>

#include <gtest/gtest.h>

TEST(KWMetric, SamplesAreKeptNewestLastAndCountedAll)
{
    KWMetric::addMetric("test.spf", 0.0, 0.033, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(KWMetric::hasMetric("test.spf"));
    for (std::size_t i = 0; i < KWMetric::kHistory + 5; ++i)
        KWMetric::addSample("test.spf", static_cast<double>(i));
    KWMetric::Info info = KWMetric::metric("test.spf");
    EXPECT_EQ(info.sampleCount, KWMetric::kHistory + 5);
    ASSERT_EQ(info.samples.size(), KWMetric::kHistory);
    EXPECT_EQ(info.samples.front(), 5.0);
    EXPECT_EQ(info.samples.back(), static_cast<double>(KWMetric::kHistory + 4));
    EXPECT_EQ(info.maximum, 0.033);
    EXPECT_EQ(info.color[1], 1.0f);

    // Registering again changes the range, not the samples.
    KWMetric::addMetric("test.spf", 0.0, 1.0, 1.0f, 0.0f, 0.0f, 1.0f);
    info = KWMetric::metric("test.spf");
    EXPECT_EQ(info.maximum, 1.0);
    EXPECT_EQ(info.samples.size(), KWMetric::kHistory);

    EXPECT_TRUE(KWMetric::metric("test.unknown").name.empty());
}
