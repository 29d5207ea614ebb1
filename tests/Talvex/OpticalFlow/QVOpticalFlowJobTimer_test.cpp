// The job timer's estimate of the time left, from the records of completed
// fields, and the statistics report.

#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>
#include <Talvex/OpticalFlow/QVOpticalFlowJobTimer.h>
#include <Talvex/OpticalFlow/QVOpticalFlowStats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace qvopticalflowjobtimertest {

using QVOpticalFlow::Private::JobTimer;
using QVOpticalFlow::Private::Stats;
using UIntSet = Chronalg::IntervalSet<std::uint32_t>;

namespace {

// Checks the time-left estimate, the timer's bookkeeping and the statistics report. Table cases
// feed field records into a fresh timer and compare its estimate with a total and a completed set,
// both built here as half-open runs, so 0 to 5 means fields 0 through 4. The update test covers
// records made before, during and after a run, without relying on real durations. The statistics
// test adds known values and compares both the figures and the exact printed text.
UIntSet range(std::uint32_t first, std::uint32_t end)
{
    UIntSet set;
    set.insert(UIntSet::Interval{first, end});
    return set;
}

} // namespace

TEST(QVOpticalFlowJobTimerTest, EstimateFromTheNewestCompletedFields)
{
    // The expected value averages two projections of the remaining time, one from all completed
    // records and one from the newest five. For five records of 2 s out of 20 fields both give 10
    // * 20 / 5 - 10 = 30. With fewer than five completed records the estimate is 0.
    struct Case {
        const char* name;
        std::vector<JobTimer::FieldInfo> records;
        UIntSet total, completed;
        double expected;
    };
    const Case cases[] = {
        {"no records", {}, range(0, 20), range(0, 5), 0.0},
        {"nothing completed", {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}, range(0, 20), UIntSet(), 0.0},
        {"four completed", {{0, 2}, {1, 2}, {2, 2}, {3, 2}}, range(0, 20), range(0, 4), 0.0},
        {"five of 2 s", {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}, range(0, 20), range(0, 5), 30.0},
        // Records outside the completed set are ignored.
        {"others ignored", {{30, 9}, {0, 2}, {1, 2}, {31, 9}, {2, 2}, {3, 2}, {4, 2}}, range(0, 20), range(0, 5), 30.0},
        // All: S = 1 + 5·2 = 11 over K = 6 of N = 12; the five newest R = 10.
        {"six, newest five", {{0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}, range(0, 12), range(0, 6),
         0.5 * (11.0 * 12 / 6 - 11) + 0.5 * (10.0 * 12 / 5 - 11)},
        // The recent projection below the time spent counts as 0.
        {"recent below spent", {{0, 50}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, range(0, 6), range(0, 6), 0.0},
    };
    for (const Case& c : cases) {
        JobTimer timer;
        for (const JobTimer::FieldInfo& r : c.records)
            timer.recordField(r.field, r.seconds);
        EXPECT_DOUBLE_EQ(timer.estimateTimeRemaining(c.total, c.completed), c.expected) << c.name;
    }
}

TEST(QVOpticalFlowJobTimerTest, UpdatesRecordTheTimeSinceThePreviousReading)
{
    JobTimer timer;
    EXPECT_FALSE(timer.isRunning());
    timer.updateFor1Field(3); // not running: the last reading, 0
    timer.start();
    EXPECT_TRUE(timer.isRunning());
    // One reading serves both fields, so their two records must carry equal seconds; with the
    // earlier single update this makes three records.
    timer.updateFor2Fields(4, 5);
    timer.stop();
    const double last = timer.elapsedTime();
    ASSERT_EQ(timer.getRecords().size(), 3u);
    EXPECT_EQ(timer.getRecords()[0].field, 3u);
    EXPECT_EQ(timer.getRecords()[0].seconds, 0.0);
    EXPECT_EQ(timer.getRecords()[1].field, 4u);
    EXPECT_EQ(timer.getRecords()[2].field, 5u);
    EXPECT_EQ(timer.getRecords()[1].seconds, timer.getRecords()[2].seconds);
    EXPECT_GE(timer.getRecords()[1].seconds, 0.0);
    EXPECT_GE(last, 0.0);
    EXPECT_EQ(timer.elapsedTime(), last); // stopped: the reading stays
    timer.reset();
    EXPECT_TRUE(timer.getRecords().empty());
    EXPECT_FALSE(timer.isRunning());
}

TEST(QVOpticalFlowStatsTest, ValuesAndReport)
{
    Stats empty;
    EXPECT_EQ(empty.getMean(), 0.0);
    EXPECT_EQ(empty.getMedian(), 0.0);
    EXPECT_EQ(empty.getStandardDeviation(), 0.0);
    EXPECT_EQ(empty.getMinimum(), 0.0);
    EXPECT_EQ(empty.getMaximum(), 0.0);
    EXPECT_EQ(empty.getLastValue(), 0.0);

    Stats stats;
    // The values are added out of order on purpose: the last value stays 2, the one added last,
    // while the value list comes back sorted.
    for (double v : {5.0, 1.0, 3.0, 2.0})
        stats.addValue(v);
    EXPECT_EQ(stats.getLastValue(), 2.0);
    EXPECT_EQ(stats.getNumValues(), 4u);
    EXPECT_DOUBLE_EQ(stats.getMean(), 2.75);
    // The squared deviations are divided by the count, 4, and not by 3.
    EXPECT_DOUBLE_EQ(stats.getStandardDeviation(), std::sqrt((2.25 * 2.25 + 1.75 * 1.75 + 0.25 * 0.25 + 0.75 * 0.75) / 4));
    // An even count takes the mean of the two middle values: (2 + 3) / 2 = 2.5.
    EXPECT_EQ(stats.getMedian(), 2.5);
    EXPECT_EQ(stats.getValues(), (std::vector<double>{1, 2, 3, 5}));
    EXPECT_EQ(stats.getMinimum(), 1.0);
    EXPECT_EQ(stats.getMaximum(), 5.0);

    Stats one;
    one.addValue(3);
    std::ostringstream a;
    QVOpticalFlow::Private::printStats(a, one);
    EXPECT_EQ(a.str(), "with 1 value:\nlast value = 3\nmean = 3\nmedian = 3\nstandard deviation = 0\n"
                       "standard deviation is 0% of the average\nminimum value = 3\nmaximum value = 3\n");
    // The values 1 and -1 have a mean of 0, so no percentage of it can be formed and the report
    // leaves that line out.
    Stats zero;
    zero.addValue(1);
    zero.addValue(-1);
    std::ostringstream b;
    QVOpticalFlow::Private::printStats(b, zero);
    EXPECT_EQ(b.str(), "with 2 values:\nlast value = -1\nmean = 0\nmedian = 0\nstandard deviation = 1\n"
                       "minimum value = -1\nmaximum value = 1\n");
    zero.reset();
    EXPECT_EQ(zero.getNumValues(), 0u);
}

} // namespace qvopticalflowjobtimertest
