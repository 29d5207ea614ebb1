// The metrics registry: registration keeps the samples, the history keeps
// the newest samples and counts them all.

#include <kernwell/KWMetric.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The registry is reached through static calls, so what is registered here can still be there when
// a later test runs in the same process.
TEST(KWMetric, SamplesAreKeptNewestLastAndCountedAll)
{
    KWMetric::addMetric("test.spf", 0.0, 0.033, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(KWMetric::hasMetric("test.spf"));
    // Five samples more than the history holds: the values 0 to kHistory + 4 go in and 0 to 4 drop
    // out, which leaves 5 at the front.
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

    // An unknown name gives an Info with an empty name, not an error.
    EXPECT_TRUE(KWMetric::metric("test.unknown").name.empty());
}

TEST(KWMetric, TheDataListsEveryMetricByNameAndTheMetadataTheRingAndTheNewestTime)
{
    // Without this, the kHistory + 5 samples of test.spf could decide the newest time checked at
    // the end.
    KWMetric::clearSamples();
    struct Case {
        const char* name;
        int samples;
    };
    // Registered in the order b, a, c, so a list in registration order would fail the sort check.
    const Case cases[] = {{"test.data.b", 3}, {"test.data.a", 7}, {"test.data.c", 0}};
    for (const Case& c : cases) {
        KWMetric::addMetric(c.name, 0.0, 1.0, 1.0f, 1.0f, 1.0f, 1.0f);
        for (int i = 0; i < c.samples; ++i)
            KWMetric::addSample(c.name, i * 0.1);
    }
    const std::vector<KWMetric::Info> data = KWMetric::getMetricsData();
    std::vector<std::string> names;
    for (const KWMetric::Info& info : data)
        names.push_back(info.name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const Case& c : cases) {
        // Searched by name because metrics of other tests may be listed too, so positions are not
        // fixed.
        auto it = std::find(names.begin(), names.end(), c.name);
        ASSERT_NE(it, names.end()) << c.name;
        EXPECT_EQ(data[static_cast<std::size_t>(it - names.begin())].samples.size(), std::size_t(c.samples)) << c.name;
    }
    const KWMetric::Metadata meta = KWMetric::getMetricsMetadata();
    EXPECT_EQ(meta.ringSize, static_cast<std::int32_t>(KWMetric::kHistory));
    // The counts are 3, 7 and 0, so the newest time is 7: a number of samples, not a clock
    // reading.
    EXPECT_EQ(meta.currentTime, 7.0) << "the most samples any metric received";
}
