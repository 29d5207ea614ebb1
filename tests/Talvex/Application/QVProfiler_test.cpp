/*
 * Drives the profiler with a clock that the tests move by hand, so timings come out as exact
 * numbers, and listens through its hooks to what it prints and records. The fixture installs
 * clock, user defaults, output sink and hooks through static setters and takes them out again,
 * apart from the defaults, which live as long as the process. Profilers are mostly switched on by
 * makeActive(), which goes through the command line just as a real run would. Early tests cover
 * names, settings and printed text, the middle ones starts, stops, waiters and counters. The last
 * ones run two threads on one statistic and check which callbacks are made under the profiler's
 * lock.
 */
#include <Talvex/Application/QVHackedPMRAutoTimer.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Application/QVProfilerThreadSnapshot.h>
#include <Talvex/Application/QVThreadStat.h>

#include <runtime/NotificationCenter.h>
#include <runtime/Process.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

// The time in seconds, changed only by the tests. It is a plain double, so the test with two
// timing threads uses the atomic gTicks instead.
double gNow = 0.0;
double testClock() { return gNow; }

// One object for all tests, never freed, so the pointer given to QVProfiler stays valid until the
// process ends. Being shared, it also carries entries from one test to the next.
rt::UserDefaults& testDefaults()
{
    static rt::UserDefaults* defaults = new rt::UserDefaults(std::string());
    return *defaults;
}

class QVProfilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test begins at the same time, which is not zero.
        gNow = 100.0;
        QVProfilerTimer::setClock(&testClock);
        QVProfiler::setUserDefaults(&testDefaults());
        // An earlier test may have left its list of enabled metrics in the shared defaults.
        testDefaults().removeObject(QVProfiler::kEnabledMetricsKey);
        QVProfiler::setOutputSink([this](const std::string& text) { output += text; });
        // The first callback notes the name of each recorded timing, the second counts reloads of
        // the table; a test can thus compare the order of records and the number of refreshes.
        QVProfiler::setDebugWindowHook({[this](QVProfilerStat* stat, int) { recorded.push_back(stat->getName().toUTF8()); },
                                        [this] { ++reloads; }, nullptr});
        // The profiler's constructor reads the command line and this environment variable, so both
        // are brought to a neutral state before a test makes one.
        rt::Process::setArguments(std::vector<std::string>{"Plexa"});
        unsetenv("PlexaSmokeTest");
    }
    // The sink and the debug hook hold a pointer to this fixture, and a test's drawing hook may
    // refer to its local variables. A profiler that outlives the test must not be able to call
    // them.
    void TearDown() override
    {
        QVProfiler::setOutputSink(nullptr);
        QVProfiler::setDebugWindowHook({});
        QVProfiler::setDrawingWatcherHook({});
        QVProfilerTimer::setClock(nullptr);
        rt::Process::setArguments(std::vector<std::string>{});
        unsetenv("PlexaSmokeTest");
    }

    // The constructor picks the metrics up from the process arguments, so these are set first.
    // With an empty list the profiler would stay inactive. The arguments remain in place after the
    // return.
    std::unique_ptr<QVProfiler> makeActive(std::vector<std::string> metrics)
    {
        std::vector<std::string> args{"Plexa", "-profileMetrics"};
        args.insert(args.end(), metrics.begin(), metrics.end());
        rt::Process::setArguments(args);
        auto profiler = std::make_unique<QVProfiler>();
        // Drops whatever the constructor printed, so tests compare only their own output.
        output.clear();
        return profiler;
    }

    std::string output;
    std::vector<std::string> recorded;
    int reloads = 0;
};

// Names that start with a star come first, then letters are compared without case: "*a",
// "*Playback frame rate", "allDrawingDone", "Display Timer". Plain byte order would put the
// capital D before the small a.
TEST_F(QVProfilerTest, OrderPutsStarNamesFirstAndIgnoresCase)
{
    QVProfiler profiler;
    QVProfilerStat* display = profiler.getStat("Display Timer");
    QVProfilerStat* playback = profiler.getStat("*Playback frame rate");
    // A name in other letter case finds the existing statistic and does not create another, which
    // the count of 4 confirms.
    EXPECT_EQ(profiler.getStat("display timer"), display);
    EXPECT_EQ(profiler.getStat("DISPLAY TIMER"), display);
    profiler.getStat("allDrawingDone");
    profiler.getStat("*a");

    EXPECT_EQ(profiler.count(), 4);
    // A statistic's own index tells when it was created, not where it is in the sorted table:
    // "Display Timer" has 0 here but sits at position 3.
    EXPECT_EQ(display->getIndex(), 0);
    EXPECT_EQ(playback->getIndex(), 1);
    EXPECT_EQ(profiler.getStat(0)->getName().toUTF8(), "*a");
    EXPECT_EQ(profiler.getStat(1), playback);
    EXPECT_EQ(profiler.getStat(2)->getName().toUTF8(), "allDrawingDone");
    EXPECT_EQ(profiler.getStat(3), display);
    // Null past the end is what lets a loop walk the table without asking for the count.
    EXPECT_EQ(profiler.getStat(4), nullptr);
    EXPECT_EQ(profiler.getIndex("Display Timer"), 3);
    // No match also answers 0, the position "*a" holds here, so a 0 alone does not prove that the
    // name was found.
    EXPECT_EQ(profiler.getIndex("display timer"), 0); // exact match only
    EXPECT_EQ(profiler.getIndex("missing"), 0);
}

// Names are taken from behind -profileMetrics up to the next argument with a leading dash. In the
// last case drawTimeline follows -x and is left out; in the third, -other comes at once, so no
// name is left and the profiler stays inactive.
TEST_F(QVProfilerTest, CommandLineEnablesNamedMetrics)
{
    struct Case {
        std::vector<std::string> args;
        bool active;
        std::vector<std::string> enabled;
    };
    const Case cases[] = {
        {{"Plexa"}, false, {}},
        {{"Plexa", "-profileMetrics"}, false, {}},
        {{"Plexa", "-profileMetrics", "-other", "saveDocument"}, false, {}},
        {{"Plexa", "-profileMetrics", "saveDocument", "QVScene::render", "-x", "drawTimeline"},
         true,
         {"QVScene::render", "saveDocument"}},
    };
    for (const Case& c : cases) {
        rt::Process::setArguments(c.args);
        QVProfiler profiler;
        EXPECT_EQ(profiler.isActive(), c.active);
        EXPECT_EQ(profiler.isFromCommandLine(), c.active);
        std::vector<std::string> enabled;
        // Collected in table order, so QVScene::render comes before saveDocument although the
        // command line names them the other way round.
        for (int i = 0; profiler.getStat(i); ++i)
            if (profiler.getStat(i)->isEnabled())
                enabled.push_back(profiler.getStat(i)->getName().toUTF8());
        EXPECT_EQ(enabled, c.enabled);
        // An active profiler prints its statistics when destroyed; switching it off first avoids
        // that.
        profiler.setActive(false);
    }
}

// The saved list counts only while no metric was named on the command line. It then enables
// metrics without making the profiler active.
TEST_F(QVProfilerTest, PreferencesRoundTripWhenNotFromCommandLine)
{
    testDefaults().setObject(QVProfiler::kEnabledMetricsKey,
                             rt::PropertyList(rt::PropertyList::Array{"saveDocument", "caf\xc3\xa9", "drawTimeline"}));
    // The option is present but names nothing, so this still counts as a run without command-line
    // metrics and the saved list is read.
    rt::Process::setArguments(std::vector<std::string>{"Plexa", "-profileMetrics", "-next"});
    {
        QVProfiler profiler;
        EXPECT_FALSE(profiler.isActive());
        EXPECT_EQ(profiler.count(), 2); // the non-ASCII entry is skipped
        EXPECT_TRUE(profiler.getStat("saveDocument")->isEnabled());
        EXPECT_TRUE(profiler.getStat("drawTimeline")->isEnabled());
        // One metric is switched off and a new one on, so the list saved by the end of this scope
        // differs from the one that was loaded.
        profiler.getStat("drawTimeline")->setEnabled(false);
        profiler.getStat("*Playback frame rate")->setEnabled(true);
    }
    const auto saved = testDefaults().arrayForKey(QVProfiler::kEnabledMetricsKey);
    ASSERT_TRUE(saved);
    // The disabled drawTimeline is gone and the starred name leads, as in the table's order.
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_EQ((*saved)[0].string(), "*Playback frame rate");
    EXPECT_EQ((*saved)[1].string(), "saveDocument");

    // A command-line run neither reads nor writes them.
    {
        auto profiler = makeActive({"drawTimeline"});
        // saveDocument is in the saved list, so finding it disabled shows that the list was not
        // read.
        EXPECT_FALSE(profiler->getStat("saveDocument")->isEnabled());
        profiler->setActive(false);
    }
    // Writing would have left one entry, drawTimeline, in place of the two.
    EXPECT_EQ(testDefaults().arrayForKey(QVProfiler::kEnabledMetricsKey)->size(), 2u);
}

// The header needs both a metric on the command line and a variable that is set to something other
// than "0"; "7" serves as well as "1".
TEST_F(QVProfilerTest, SmokeTestEnvironmentPrintsHeaderOnlyWhenActive)
{
    int major = 0, minor = 0, patch = 0;
    // The version comes from the profiler's own function, so the expected header fits whatever
    // system runs the test.
    QVProfiler::osVersion(major, minor, patch);
    char os[64];
    std::snprintf(os, sizeof os, "%d.%d.%d", major, minor, patch);
    const std::string header = std::string("PerfHeader<Plexa\t0000\tNoTrain\t") + os + ">PerfHeader\n";

    struct Case {
        const char* env;
        bool withMetric;
        bool printed;
    };
    const Case cases[] = {
        {nullptr, true, false}, {"0", true, false}, {"1", false, false}, {"1", true, true}, {"7", true, true}};
    for (const Case& c : cases) {
        if (c.env)
            setenv("PlexaSmokeTest", c.env, 1);
        else
            unsetenv("PlexaSmokeTest");
        rt::Process::setArguments(c.withMetric ? std::vector<std::string>{"Plexa", "-profileMetrics", "saveDocument"}
                                               : std::vector<std::string>{"Plexa"});
        // The header is printed by the constructor, so the output must be emptied before the
        // profiler is made.
        output.clear();
        QVProfiler profiler;
        EXPECT_EQ(output, c.printed ? header : std::string()) << (c.env ? c.env : "unset");
        profiler.setActive(false);
    }
}

// Two timings of 0.5 and 1.5 seconds: sec is their average, 1.000, not the total of 2, and rate is
// 2 calls in 2 seconds, again 1.000. A statistic that never ran prints zeros.
TEST_F(QVProfilerTest, PrintLinesAreExact)
{
    auto profiler = makeActive({"saveDocument"});
    profiler->startStat("saveDocument");
    gNow += 0.5;
    profiler->stopStat("saveDocument");
    profiler->startStat("saveDocument");
    gNow += 1.5;
    profiler->stopStat("saveDocument");
    profiler->getStat("*idle");
    output.clear();
    profiler->print();
    EXPECT_EQ(output,
              "\n=====================================================================\n"
              "Profile Statistics:\n"
              "*idle:\tsec=0.000\trate=0.000\n"
              "saveDocument:\tsec=1.000\trate=1.000\n");
    output.clear();
    profiler.reset(); // destruction of an active profiler prints
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(output.rfind("\n=====", 0), 0u);
}

// Before the first stop the minimum, maximum and rate read "N/A" as text, while the number for the
// minimum is 0. The text is therefore the one that tells "no timing yet" from a real zero.
TEST_F(QVProfilerTest, StopKeepsMinimumMaximumAndTexts)
{
    auto profiler = makeActive({"QVScene::render"});
    QVProfilerTimeStat* stat = profiler->getTimeStat("QVScene::render");
    EXPECT_STREQ(stat->getMinSecondsStr(), "N/A");
    EXPECT_STREQ(stat->getMaxSecondsStr(), "N/A");
    EXPECT_STREQ(stat->getRateStr(), "N/A");
    EXPECT_STREQ(stat->getNumCallsStr(), "0");
    EXPECT_EQ(stat->getMinSeconds(), 0.0);

    // The three durations add up to 1.75 seconds, giving an average of 0.583 and a rate of 3 /
    // 1.75 = 1.7143. The shortest comes first and the longest second, so keeping merely the first
    // or last value would fail.
    for (double d : {0.25, 1.0, 0.5}) {
        profiler->startStat("QVScene::render");
        // If starts were nested, the single stop below would leave the timer running and the call
        // count would fall short of 3.
        profiler->startStat("QVScene::render"); // already running: ignored
        gNow += d;
        profiler->stopStat("QVScene::render");
    }
    EXPECT_EQ(stat->getNumCalls(), 3);
    EXPECT_DOUBLE_EQ(stat->getMinSeconds(), 0.25);
    EXPECT_DOUBLE_EQ(stat->getMaxSeconds(), 1.0);
    EXPECT_DOUBLE_EQ(stat->getStopEventTime(), gNow);
    EXPECT_STREQ(stat->getMinSecondsStr(), "0.2500");
    EXPECT_STREQ(stat->getMaxSecondsStr(), "1.0000");
    EXPECT_STREQ(stat->getAverageSecondsStr(), "0.583");
    EXPECT_STREQ(stat->getRateStr(), "1.7143");
    EXPECT_STREQ(stat->getNumCallsStr(), "3");
    // Each stop gives one record and one reload; the ignored starts give none.
    EXPECT_EQ(recorded.size(), 3u);
    EXPECT_EQ(reloads, 3);

    // Not enabled: never timed; inactive: nothing at all.
    profiler->startStat("other");
    gNow += 1.0;
    profiler->stopStat("other");
    EXPECT_EQ(profiler->getTimeStat("other")->getNumCalls(), 0);
    profiler->setActive(false);
    profiler->startStat("QVScene::render");
    EXPECT_FALSE(stat->getTimer().isRunning());
    // While inactive, a stop for an unknown name must not add a statistic to the table.
    const int before = profiler->count();
    profiler->stopStat("never seen");
    EXPECT_EQ(profiler->count(), before);

    // Reset works on an inactive profiler too, and clears the values in place: the pointer taken
    // at the top of the test remains usable.
    profiler->reset();
    EXPECT_EQ(stat->getNumCalls(), 0);
    EXPECT_STREQ(stat->getMinSecondsStr(), "N/A");
    EXPECT_STREQ(stat->getMaxSecondsStr(), "N/A");
}

// Each restart ends the running interval and begins the next, so three calls yield two timings,
// 0.1 and 0.3, with an average of 0.2. This works for a metric that is not enabled, but such
// timings are not sent to the debug window.
TEST_F(QVProfilerTest, RestartTimesEvenWhenNotEnabled)
{
    auto profiler = makeActive({"saveDocument"});
    profiler->restartStat("Display Timer");
    gNow += 0.1;
    profiler->restartStat("Display Timer");
    gNow += 0.3;
    profiler->restartStat("Display Timer");
    QVProfilerTimeStat* stat = profiler->getTimeStat("Display Timer");
    EXPECT_EQ(stat->getNumCalls(), 2);
    // Sums of 0.1 and 0.3 are not exact in binary, so a small tolerance is needed.
    EXPECT_NEAR(stat->getAverageSeconds(), 0.2, 1e-9);
    EXPECT_TRUE(recorded.empty());
}

// Stopping a statistic also stops those that wait for it, in the order they were added. "second"
// is added before "first" although it was started later, so the expected order can come only from
// the adding.
TEST_F(QVProfilerTest, WaitersAreSignalledFirstInFirstOut)
{
    auto profiler = makeActive({"drawTimeline", "first", "second", "both", "a", "b"});
    // The waiter stops with the other, even when the other was not running.
    profiler->startStat("drawTimeline");
    profiler->getTimeStat("documentWindowDisplay")->addWaiter(profiler->getTimeStat("drawTimeline"));
    profiler->startStat("first");
    profiler->startStat("second");
    QVProfilerTimeStat* display = profiler->getTimeStat("documentWindowDisplay");
    display->addWaiter(profiler->getTimeStat("second"));
    display->addWaiter(profiler->getTimeStat("first"));
    profiler->startStat("both");
    profiler->startStat("a");
    profiler->startStat("b");
    profiler->getTimeStat("a")->addWaiter(profiler->getTimeStat("both"));
    profiler->getTimeStat("b")->addWaiter(profiler->getTimeStat("both"));
    // The pending count is the number of statistics still being waited for.
    EXPECT_EQ(profiler->getTimeStat("both")->getPending(), 2);
    gNow += 2.0;
    reloads = 0;
    profiler->stopStat("documentWindowDisplay");
    EXPECT_EQ(recorded, (std::vector<std::string>{"drawTimeline", "second", "first"}));
    // The whole chain of three stops causes a single reload of the table.
    EXPECT_EQ(reloads, 1);
    EXPECT_DOUBLE_EQ(profiler->getTimeStat("first")->getSeconds(), 2.0);
    // It was never started, so its stop only releases the waiters and records no call of its own.
    EXPECT_EQ(profiler->getTimeStat("documentWindowDisplay")->getNumCalls(), 0);
    EXPECT_EQ(profiler->getTimeStat("drawTimeline")->getPending(), 0);

    recorded.clear();
    // With two statistics to wait for, this stop brings the pending count of "both" from 2 to 1
    // and leaves it running; the stop of "b" brings it to 0 and ends it, right after "b" itself
    // was recorded.
    profiler->stopStat("a");
    EXPECT_EQ(recorded, std::vector<std::string>{"a"});
    EXPECT_TRUE(profiler->getTimeStat("both")->getTimer().isRunning());
    profiler->stopStat("b");
    EXPECT_EQ(recorded, (std::vector<std::string>{"a", "b", "both"}));
    EXPECT_FALSE(profiler->getTimeStat("both")->getTimer().isRunning());
}

// A counter counts the stops of another statistic. Here "watched" is never started, so a stop
// counts even when there was no timing to end.
TEST_F(QVProfilerTest, CountersCountStopsAndLeaveOnTheirOwnStop)
{
    auto profiler = makeActive({"watched", "counter"});
    QVProfilerTimeStat* watched = profiler->getTimeStat("watched");
    QVProfilerTimeStat* counter = profiler->getTimeStat("counter");
    profiler->startStat("counter");
    counter->setCountingFor(watched);
    profiler->stopStat("watched");
    profiler->stopStat("watched");
    EXPECT_EQ(counter->getOtherEventCount(), 2);
    // The counter's own stop also detaches it, so the third stop of "watched" leaves the count at
    // 2.
    profiler->stopStat("counter");
    EXPECT_EQ(counter->getCountingFor(), nullptr);
    profiler->stopStat("watched");
    EXPECT_EQ(counter->getOtherEventCount(), 2);

    watched->addCounter(counter);
    // Added twice, it is counted twice: one stop takes the count from 2 to 4. A single
    // removeCounter then removes both entries, as the next stop adds nothing.
    watched->addCounter(counter);
    profiler->stopStat("watched");
    EXPECT_EQ(counter->getOtherEventCount(), 4);
    watched->removeCounter(counter);
    profiler->stopStat("watched");
    EXPECT_EQ(counter->getOtherEventCount(), 4);
}

// Times an action up to the end of the drawing it causes. The end is known only after the watcher
// has seen no drawing for a while, so that wait, 5 seconds here, is taken off the result.
TEST_F(QVProfilerTest, WaitForAllDrawingEndsWithTheWatcherNotification)
{
    int watches = 0;
    // Only its address matters, as the sender of the notification. It is static because the shared
    // profiler instance lives on after this test.
    static int watcherObject = 0;
    QVProfiler::setDrawingWatcherHook({&watcherObject, [&watches] { ++watches; }, 5.0});
    rt::Process::setArguments(std::vector<std::string>{"Plexa", "-profileMetrics", "layerListSelection",
                                                       "allDrawingDone"});
    QVProfiler* profiler = QVProfiler::getInstance();
    // Set by hand, so the test does not depend on which arguments the shared instance was
    // constructed with.
    profiler->setActive(true);
    profiler->getStat("layerListSelection")->setEnabled(true);
    profiler->getStat("allDrawingDone")->setEnabled(true);

    QVProfiler::waitForAllDrawing("layerListSelection"); // not running: nothing
    EXPECT_EQ(watches, 0);
    QVProfiler::start("layerListSelection");
    QVProfiler::waitForAllDrawing("layerListSelection");
    EXPECT_EQ(watches, 1);
    QVProfilerTimeStat* stat = profiler->getTimeStat("layerListSelection");
    EXPECT_DOUBLE_EQ(stat->getWaitTime(), 5.0);
    gNow += 6.5;
    // Stands in for the watcher reporting that drawing has ended. The 6.5 seconds passed, less the
    // wait of 5, leave 1.5; the stop time is moved back by the same 5 seconds.
    rt::NotificationCenter::defaultCenter().post(QVDrawingWatcherNoMoreDrawing, &watcherObject);
    EXPECT_FALSE(stat->getTimer().isRunning());
    EXPECT_DOUBLE_EQ(stat->getSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(stat->getMaxSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(stat->getStopEventTime(), gNow - 5.0);
    // allDrawingDone ends first, and the statistic waiting for it follows.
    EXPECT_EQ(recorded, (std::vector<std::string>{"allDrawingDone", "layerListSelection"}));
    profiler->setActive(false);
}

// The share is busy time over the time since the last refresh: of 2 seconds, 2000000 microseconds
// are 100 percent and 500000 are 25.
TEST_F(QVProfilerTest, ThreadSnapshotReportsBusyShare)
{
    QVThreadStat* worker = QVThreadStat::registerThread("worker");
    QVThreadStat* idle = QVThreadStat::registerThread("idle");
    QVProfilerThreadSnapshot snapshot;
    snapshot.refresh(); // starts the clock (when first) and empties the counters
    // The clock has not moved since the refresh above, so this one must cope with an interval of
    // zero.
    snapshot.refresh();
    gNow += 2.0;
    worker->addBusyMicroseconds(2000000);
    idle->addBusyMicroseconds(500000);
    snapshot.refresh();
    ASSERT_EQ(snapshot.count(), 2u);
    // Gathered by name, so the test does not depend on the order of the rows.
    std::map<std::string, std::int64_t> shares;
    for (std::size_t i = 0; i < snapshot.count(); ++i)
        shares[snapshot.row(i).name.toUTF8()] = snapshot.row(i).activePercentage;
    EXPECT_EQ(shares["worker"], 100);
    EXPECT_EQ(shares["idle"], 25);
    // Registered threads are in a list shared by the process, so they must be taken out again; the
    // list's head being null at the end shows that nothing is left.
    QVThreadStat::unregisterThread(worker);
    QVThreadStat::unregisterThread(idle);
    snapshot.refresh();
    EXPECT_EQ(snapshot.count(), 0u);
    EXPECT_EQ(*QVThreadStat::all_pointer(), nullptr);
}

// The clock of the threaded tests: every reading one tick later than the
// last, whichever thread reads it.
std::atomic<std::uint64_t> gTicks{0};
// The atomic increment gives each reading its own number, so a start and its stop are at least one
// tick apart. Whole numbers this small are exact in a double.
double tickClock() { return static_cast<double>(++gTicks); }

/// Whether a thread other than the caller finds the profiler's lock taken.
bool lockedElsewhere(QVProfiler& profiler)
{
    // The question is put by a second thread, because the caller may hold the lock itself, and
    // then its own attempt would tell nothing about others.
    bool free = false;
    std::thread other([&] {
        free = profiler.getLock().try_lock();
        if (free)
            profiler.getLock().unlock();
    });
    // Joining first makes the plain bool ready to read.
    other.join();
    return !free;
}

// The order in which the threads meet is left to chance, so the checks cover only what must hold
// for every order: no record lost, no overlapping timings, nothing left running or pending.
TEST_F(QVProfilerTest, TwoThreadsTimingOneStatisticLeaveItConsistent)
{
    // Render threads time one frame fetch statistic at once; one waits for
    // it as the timeline waits for the window's display.
    auto profiler = makeActive({"shared", "waiting"});
    gTicks = 0;
    QVProfilerTimer::setClock(&tickClock);
    std::mutex seenMutex;
    std::map<std::string, std::vector<double>> seen;
    // Either thread may make this call, so the map has its own mutex. The duration is read at
    // once, while it still belongs to the timing that has just ended.
    QVProfiler::setDebugWindowHook({[&](QVProfilerStat* stat, int) {
                                        auto* timed = static_cast<QVProfilerTimeStat*>(stat);
                                        std::lock_guard<std::mutex> guard(seenMutex);
                                        seen[stat->getName().toUTF8()].push_back(timed->getSeconds());
                                    },
                                    nullptr, nullptr});
    constexpr int kRounds = 2000;
    auto work = [&] {
        for (int i = 0; i < kRounds; ++i) {
            profiler->startStat("shared");
            profiler->startStat("waiting");
            // Stopping "shared" below is what ends "waiting", which is never stopped directly. If
            // the other thread has already stopped "shared", the wait still ends with the stop
            // that follows here.
            profiler->waitForStat("waiting", "shared");
            profiler->stopStat("shared");
        }
    };
    std::thread first(work), second(work);
    first.join();
    second.join();
    QVProfilerTimer::setClock(&testClock);

    QVProfilerTimeStat* shared = profiler->getTimeStat("shared");
    EXPECT_FALSE(shared->getTimer().isRunning()) << "each thread ends with a stop";
    // The statistic's own count must agree with the records the hook received, which fails if two
    // threads lose an update between them.
    ASSERT_EQ(static_cast<std::size_t>(shared->getNumCalls()), seen["shared"].size()) << "every timing recorded once";
    EXPECT_GE(shared->getNumCalls(), 1);
    EXPECT_LE(shared->getNumCalls(), 2 * kRounds) << "a start while running is ignored";
    double total = 0.0;
    for (double seconds : seen["shared"])
        total += seconds;
    // Exact equality is right for doubles here, since all values are small whole numbers of ticks
    // and add up without rounding.
    EXPECT_EQ(shared->getTimer().getTotalSeconds(), total) << "whole ticks add up exactly";
    // Intervals of one timer cannot add up to more than all the ticks handed out; timings that
    // overlapped could.
    EXPECT_LE(total, static_cast<double>(gTicks.load())) << "one timer: its timings never overlap";
    EXPECT_GE(shared->getMinSeconds(), 1.0);
    EXPECT_GE(shared->getMaxSeconds(), shared->getMinSeconds());

    QVProfilerTimeStat* waiting = profiler->getTimeStat("waiting");
    EXPECT_FALSE(waiting->getTimer().isRunning()) << "every wait ended with a stop of the other";
    EXPECT_EQ(waiting->getPending(), 0);
    EXPECT_EQ(static_cast<std::size_t>(waiting->getNumCalls()), seen["waiting"].size());
    EXPECT_GE(waiting->getNumCalls(), 1);
}

// Callbacks differ in what they may do: the record is made while the profiler's lock is held, so
// it must not wait for a thread that needs the profiler. The reload and the start of the watcher
// run without the lock and may.
TEST_F(QVProfilerTest, OnlyTheRecordOfAStopIsHeardUnderTheProfilersLock)
{
    // The record reads the statistic as the stop left it; the table's
    // reload, the drawing watcher and the notification centre are free to
    // hand work to other threads that use the profiler.
    auto profiler = makeActive({"timed", "allDrawingDone"});
    std::map<std::string, bool> locked;
    QVProfiler::setDebugWindowHook({[&](QVProfilerStat* stat, int) {
                                        locked["updateTimeStat " + stat->getName().toUTF8()] =
                                            lockedElsewhere(*profiler);
                                    },
                                    [&] {
                                        locked["updateStats"] = lockedElsewhere(*profiler);
                                        // Another thread's statistic, started and stopped meanwhile.
                                        std::thread other([&] {
                                            // This metric is not enabled, so its start and stop do
                                            // nothing that is recorded. Otherwise the stop would
                                            // ask for a reload and this callback would call itself
                                            // again.
                                            profiler->startStat("timed elsewhere");
                                            profiler->stopStat("timed elsewhere");
                                        });
                                        // With the lock held during a reload, the other thread
                                        // would wait for the lock and this join for the thread, so
                                        // the test would hang.
                                        other.join();
                                    },
                                    nullptr});
    static int watcherObject = 0;
    QVProfiler::setDrawingWatcherHook(
        {&watcherObject, [&] { locked["startWatching"] = lockedElsewhere(*profiler); }, 5.0});

    profiler->startStat("timed");
    profiler->stopStat("timed");
    profiler->startStat("timed");
    // No notification is posted afterwards, so drawing never ends here: the second timing stays
    // open, the call count remains 1 and "timed" keeps one pending wait.
    profiler->waitForAllDrawingStat("timed");
    const std::map<std::string, bool> expected = {
        {"updateTimeStat timed", true},
        {"updateStats", false},
        {"startWatching", false},
    };
    EXPECT_EQ(locked, expected);
    EXPECT_EQ(profiler->getTimeStat("timed")->getNumCalls(), 1);
    EXPECT_EQ(profiler->getTimeStat("allDrawingDone")->getPending(), 0);
    EXPECT_EQ(profiler->getTimeStat("timed")->getPending(), 1) << "waits for the end of drawing";
    // Keeps the destructor from printing.
    profiler->setActive(false);
}

// Host time is taken in nanoseconds, so 1500000000 gives 1.5 seconds. Of the scoped timer only the
// stored domain and the threshold, given as 1000 and read back as a floating-point number, are
// checked.
TEST_F(QVProfilerTest, HostTimeAndScopedTimer)
{
    EXPECT_DOUBLE_EQ(QVProfilerTimeStat::convertHostTimeToSeconds(1500000000ull), 1.5);
    QVHackedPMRAutoTimer timer("Plexa Effect", "Create QVAudioTrackBase scene node", "milliseconds", 1000);
    EXPECT_STREQ(timer.domain(), "Plexa Effect");
    EXPECT_EQ(timer.threshold(), 1000.0);
}

} // namespace
