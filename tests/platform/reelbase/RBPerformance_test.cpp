/*
 * Checks the performance facility: timers that log elapsed time or frame rate, named instruments
 * that record values, the switches that turn these on, and the memory meters. A global switch
 * decides whether timers log and instruments record, and a timer takes its copy of that switch
 * when it starts. Instruments belong to one shared context and keep their items between tests, so
 * tests clear the ones they use. The monitoring switch of the controller is separate: it is read
 * once from a source and then remembered. The fixture restores the global switch and the default
 * source after each test.
 */
#include <reelbase/RBPMR.h>
#include <reelbase/RBPMRContext.h>
#include <reelbase/RBPMRInstrument.h>
#include <reelbase/RBPMRMemoryMeter.h>
#include <reelbase/RBPMRSimpleTimer.h>
#include <reelbase/RBPerformanceController.h>

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <regex>
#include <string>
#include <unistd.h>
#include <variant>

namespace {

// Puts the facility's switch back after each test.
class RBPerformance : public testing::Test {
protected:
    void SetUp() override { _wasEnabled = RBPMR::isEnabled(); }
    void TearDown() override
    {
        RBPMR::setEnabled(_wasEnabled);
        // An empty source brings back the default one. It also drops the remembered answer and any
        // lambda a test installed.
        RBPerformanceController::setSwitchSource({});
    }

private:
    bool _wasEnabled = false;
};

} // namespace

TEST_F(RBPerformance, timerRecordLayout)
{
    // These are compile-time checks: the record is 16 bytes with the start at offset 0 and the
    // flag at 8. Moving or resizing a field stops the build.
    static_assert(sizeof(RBPMRSimpleTimer) == 16);
    static_assert(offsetof(RBPMRSimpleTimer, start) == 0);
    static_assert(offsetof(RBPMRSimpleTimer, shouldLog) == 8);
    RBPMRSimpleTimer zeroed = {};
    rt::LogCapture capture;
    // A start of zero means the timer never ran. The result is then 0.0 with no log line, and not
    // the time since the clock's own zero; a null record is treated alike.
    EXPECT_EQ(RBPMRSimpleTimerStopAndReportElapsedTime(&zeroed, "General", "never started", "seconds", 1.0), 0.0);
    EXPECT_EQ(RBPMRSimpleTimerStopAndReportElapsedTime(nullptr, "General", "no record", "seconds", 1.0), 0.0);
    RBPMRSimpleTimerStart(nullptr);
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(RBPerformance, timerReportsOnlyWhenTheFacilityIsOn)
{
    struct Case {
        bool enabled;
        std::size_t lines;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.enabled);
        // Has to be set before the start, because that is when the timer copies the switch into
        // shouldLog.
        RBPMR::setEnabled(c.enabled);
        rt::LogCapture capture;
        RBPMRSimpleTimer timer = {};
        RBPMRSimpleTimerStart(&timer);
        EXPECT_EQ(timer.shouldLog, c.enabled ? 1 : 0);
        const double seconds = RBPMRSimpleTimerStopAndReportElapsedTime(&timer, "Plexa Effect",
            "QVApplication::newDocument", "milliseconds", 1000.0);
        // The elapsed time is returned in both cases; the switch only affects the log line.
        EXPECT_GE(seconds, 0.0);
        const auto lines = capture.messages();
        ASSERT_EQ(lines.size(), c.lines);
        if (c.lines == 1) {
            const std::regex format(R"(PMR \[Plexa Effect\] QVApplication::newDocument: [0-9]+\.[0-9]{3} milliseconds)");
            EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
        }
    }
}

TEST_F(RBPerformance, timerKeepsTheSwitchOfItsStartAndToleratesNullTexts)
{
    RBPMR::setEnabled(true);
    RBPMRSimpleTimer timer = {};
    RBPMRSimpleTimerStart(&timer);
    // Turned off after the start, yet both stops below still log, because they go by the flag kept
    // in the timer.
    RBPMR::setEnabled(false);
    rt::LogCapture capture;
    // Null texts are written as empty ones, which leaves "PMR [] : " at the front of the line.
    const double first = RBPMRSimpleTimerStopAndReportElapsedTime(&timer, nullptr, nullptr, nullptr, 1.0);
    const double second = RBPMRSimpleTimerStopAndReportElapsedTime(&timer, "General", "again", "seconds", 1.0);
    // Stopping neither resets the start nor ends the timer, so a second stop measures from the
    // same point and cannot be shorter.
    EXPECT_GE(second, first); // the same start
    const auto lines = capture.messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("PMR [] : ", 0), 0u) << lines[0];
}

TEST_F(RBPerformance, frameRateReportDividesTheFramesByTheTimeSinceTheStart)
{
    struct Case {
        bool enabled;
        std::size_t lines;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.enabled);
        RBPMR::setEnabled(c.enabled);
        rt::LogCapture capture;
        RBPMRSimpleTimer timer = {};
        RBPMRSimpleTimerStart(&timer);
        // A start one second back: the rate is the frames over at least that.
        timer.start -= 1000000000ull;
        // The start is in nanoseconds, so the step back above adds a full second. 25 frames over
        // at least 1 second give at most 25; with 1.25 seconds elapsed the rate would be 20.
        const double rate = RBPMRSimpleTimerStopAndReportFrameRate(&timer, 0, "General", "Playback", "seconds",
            "FPS", 25.0);
        EXPECT_GT(rate, 0.0);
        EXPECT_LE(rate, 25.0);
        const auto lines = capture.messages();
        ASSERT_EQ(lines.size(), c.lines);
        if (c.lines == 1) {
            const std::regex format(R"(PMR \[General\] Playback: [0-9]+\.[0-9]{3} FPS \([0-9]+\.[0-9]{3} seconds\))");
            EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
        }
    }
    RBPMRSimpleTimer zeroed = {};
    // A timer that was never started, or a null one, gives a rate of 0.0.
    EXPECT_EQ(RBPMRSimpleTimerStopAndReportFrameRate(&zeroed, 0, "General", "Playback", "seconds", "FPS", 25.0), 0.0);
    EXPECT_EQ(RBPMRSimpleTimerStopAndReportFrameRate(nullptr, 0, "General", "Playback", "seconds", "FPS", 25.0), 0.0);
}

TEST_F(RBPerformance, pmrInitIsIdempotent)
{
    pmrInit(nullptr);
    EXPECT_TRUE(pmrIsInitialized());
    RBPMRInstrument* general = RBPMRContext::sharedInstance().instrument("General");
    // Recording happens only while the switch is on, so it has to be set before the string is
    // logged.
    RBPMR::setEnabled(true);
    general->clear();
    general->logString("kept", "across a second set-up");
    pmrInit(nullptr);
    // The second set-up leaves the existing instrument in place: same address, same item, and its
    // name listed once. Pointers fetched earlier therefore stay usable.
    EXPECT_EQ(RBPMRContext::sharedInstance().instrument("General"), general);
    ASSERT_EQ(general->items().size(), 1u);
    const auto names = RBPMRContext::sharedInstance().instrumentNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "General"), 1);
    general->clear();
}

TEST_F(RBPerformance, parametersSwitchTheFacility)
{
    RBPMRContext& context = RBPMRContext::sharedInstance();
    // The "enable" parameter is more than a stored text: it also sets the global switch.
    context.setParameters({{"enable", "YES"}, {"defaultInstrument", "XML"}});
    EXPECT_TRUE(RBPMR::isEnabled());
    EXPECT_EQ(context.parameter("defaultInstrument"), "XML");
    // New parameters are merged into the old ones. "enable" is not named here, so it keeps its YES
    // and the facility stays on.
    context.setParameters({{"defaultInstrument", "TeeXML"}});
    EXPECT_TRUE(RBPMR::isEnabled());
    EXPECT_EQ(context.parameter("defaultInstrument"), "TeeXML");
    EXPECT_EQ(context.parameter("enable"), "YES");
    context.setParameters({{"enable", "NO"}});
    EXPECT_FALSE(RBPMR::isEnabled());
    EXPECT_EQ(context.parameter("no such parameter"), "");
}

TEST_F(RBPerformance, recorderKeepsItemsInOrderWhileOn)
{
    // No other test here uses this name, so their items cannot mix with the ones counted below.
    RBPMRInstrument* instrument = RBPMRContext::sharedInstance().instrument("Recorder test");
    instrument->clear();
    RBPMR::setEnabled(false);
    // Dropped at the moment of logging: switching on afterwards does not bring it back.
    pmrInstrument_logString(instrument, "dropped", "while off", nullptr);
    RBPMR::setEnabled(true);
    pmrInstrument_logString(instrument, "Frames per Second", "29.97", nullptr);
    // The value needs more than 32 bits, so a narrowing on the way would show.
    pmrInstrument_logSInt64(instrument, "Resident RAM", 123456789012LL, nullptr);
    pmrInstrument_logDouble(instrument, "Ratio", 0.25, nullptr);
    // A null key, a null value and a null instrument are each ignored, so of the seven calls three
    // leave an item.
    pmrInstrument_logString(instrument, nullptr, "no key", nullptr);
    pmrInstrument_logString(instrument, "no value", nullptr, nullptr);
    pmrInstrument_logDouble(nullptr, "no instrument", 1.0, nullptr);

    const auto items = instrument->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].key, "Frames per Second");
    // std::get throws if the variant holds another type, so these lines check the stored type as
    // well as the value.
    EXPECT_EQ(std::get<std::string>(items[0].value), "29.97");
    EXPECT_EQ(items[1].key, "Resident RAM");
    EXPECT_EQ(std::get<std::int64_t>(items[1].value), 123456789012LL);
    EXPECT_EQ(items[2].key, "Ratio");
    EXPECT_EQ(std::get<double>(items[2].value), 0.25);
    instrument->clear();
}

TEST_F(RBPerformance, recorderKeepsOnlyTheNewestItems)
{
    RBPMRInstrument* instrument = RBPMRContext::sharedInstance().instrument("Bounded test");
    instrument->clear();
    RBPMR::setEnabled(true);
    // Logs the numbers 0 to kMaxItems + 4, five more than fit. The oldest five, 0 to 4, are pushed
    // out, so the first item left is 5.
    for (std::size_t i = 0; i < RBPMRInstrument::kMaxItems + 5; ++i)
        instrument->logSInt64("n", static_cast<std::int64_t>(i));
    const auto items = instrument->items();
    ASSERT_EQ(items.size(), RBPMRInstrument::kMaxItems);
    EXPECT_EQ(std::get<std::int64_t>(items.front().value), 5);
    EXPECT_EQ(std::get<std::int64_t>(items.back().value), static_cast<std::int64_t>(RBPMRInstrument::kMaxItems + 4));
    instrument->clear();
}

TEST_F(RBPerformance, monitoringSwitchIsReadOnceFromItsSource)
{
    int reads = 0;
    bool answer = true;
    // The source uses the locals of this test by reference; it is replaced further down, before
    // they go away.
    RBPerformanceController::setSwitchSource([&] {
        ++reads;
        return answer;
    });
    EXPECT_TRUE(RBPerformanceController::performanceMonitoringEnabled());
    // The changed answer is not noticed, because the first reading is remembered; the count of 1
    // confirms the source was not asked again.
    answer = false;
    EXPECT_TRUE(RBPerformanceController::performanceMonitoringEnabled());
    EXPECT_EQ(reads, 1);
    // A new source is read afresh.
    RBPerformanceController::setSwitchSource([] { return false; });
    EXPECT_FALSE(RBPerformanceController::performanceMonitoringEnabled());
}

TEST_F(RBPerformance, defaultSourceIsTheEnvironment)
{
    ASSERT_EQ(setenv("PLEXA_PERFORMANCE_MONITORING", "YES", 1), 0);
    RBPerformanceController::setSwitchSource({});
    EXPECT_TRUE(RBPerformanceController::performanceMonitoringEnabled());
    ASSERT_EQ(unsetenv("PLEXA_PERFORMANCE_MONITORING"), 0);
    // Setting the source again is needed after changing the variable: otherwise the YES read above
    // would still be remembered.
    RBPerformanceController::setSwitchSource({});
    EXPECT_FALSE(RBPerformanceController::performanceMonitoringEnabled());
}

TEST_F(RBPerformance, switchTexts)
{
    struct Case {
        const char* text;
        bool on;
    };
    // Letter case does not matter, and a whole number other than zero counts as on, even -3.
    // Anything not recognised is off, including "2x", where the number does not fill the text.
    const Case cases[] = {
        {"YES", true}, {"yes", true}, {"true", true}, {"On", true}, {"1", true}, {"-3", true},
        {nullptr, false}, {"", false}, {"NO", false}, {"0", false}, {"false", false}, {"2x", false}, {"maybe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RBPerformanceController::parseSwitch(c.text), c.on) << (c.text ? c.text : "null");
}

TEST_F(RBPerformance, memoryMetersReadTheProcess)
{
    const std::int64_t resident = pmrMemoryMeter_residentSize();
    const std::int64_t total = pmrMemoryMeter_virtualSize();
    EXPECT_GT(resident, 0);
    // Resident memory is the part of the address space held in RAM, so it cannot exceed the
    // virtual size.
    EXPECT_GE(total, resident);
    EXPECT_EQ(resident % sysconf(_SC_PAGESIZE), 0); // whole pages
}
