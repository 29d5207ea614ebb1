/*
 * Checks the switch that turns performance monitoring on, the six dump questions that depend on
 * it, and the items the logging calls leave behind. The fixture gives each test a temporary folder
 * and puts back the process-wide state the tests change: the switch source and the enabled flag of
 * RBPMR. Installing a switch source comes before asking questions or building a controller, since
 * the answer is read once and then kept. Logged items are read back from the shared "General"
 * instrument by position.
 */
#include <Talvex/Application/QVPerfController.h>

#include <reelbase/RBPMR.h>
#include <reelbase/RBPMRContext.h>
#include <reelbase/RBPMRInstrument.h>
#include <reelbase/RBPerformanceController.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

namespace {

class PerfControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the six X characters, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/qvperf-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Saved because building a controller with monitoring on also enables RBPMR, as the second
        // test expects.
        wasEnabled = RBPMR::isEnabled();
    }
    void TearDown() override
    {
        // An empty source replaces the test's own, which may refer to locals of the finished test
        // body, such as the `reads` counter or the user defaults object.
        RBPerformanceController::setSwitchSource({});
        RBPMR::setEnabled(wasEnabled);
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    bool wasEnabled = false;
};

TEST_F(PerfControllerTest, SwitchComesFromUserDefaultsAndIsReadOnce)
{
    rt::UserDefaults defaults(folder);
    QVPerfControllerUseUserDefaultsSwitch(&defaults);
    EXPECT_FALSE(PerfController_monitoringEnabled());  // unset reads false

    defaults.setBool(kQVPerformanceMonitoringKey, true);
    EXPECT_FALSE(PerfController_monitoringEnabled());  // kept until the next launch

    // Installing the source again drops the remembered answer, so the value stored above is seen
    // now.
    QVPerfControllerUseUserDefaultsSwitch(&defaults);   // "next launch"
    EXPECT_TRUE(PerfController_monitoringEnabled());

    int reads = 0;
    RBPerformanceController::setSwitchSource([&reads] {
        ++reads;
        return true;
    });
    // Five questions must cost one read: the first calls the source, the other four use the kept
    // answer.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(PerfController_monitoringEnabled());
    EXPECT_EQ(reads, 1);
}

TEST_F(PerfControllerTest, DumpQuestionsNeedMonitoringAndTheirSwitch)
{
    RBPerformanceController::setSwitchSource([] { return false; });
    QVPerfController off;
    using S = QVPerfController::DumpSwitch;
    // All six switches are set while monitoring is off, so the false answers below come from
    // monitoring alone.
    for (S s : {S::AFE, S::AllEvents, S::Engine, S::Playback, S::PeaksManager, S::Save})
        off.setDumpSwitch(s, true);
    EXPECT_FALSE(off.dumpAFETimes() || off.dumpAllEventTimes() || off.dumpEngineTimes() || off.dumpPlaybackTimes() ||
                 off.dumpPeaksManagerTimes() || off.dumpSaveTimes());
    EXPECT_FALSE(PerfController_dumpAFETimes() || PerfController_dumpAllEventTimes() || PerfController_dumpSaveTimes() ||
                 PerfController_dumpEngineTimes());

    // The new source must be in place before `on` is built, because its construction is what
    // prepares the measuring state checked next.
    RBPerformanceController::setSwitchSource([] { return true; });
    QVPerfController on;
    EXPECT_EQ(RBPMRContext::sharedInstance().parameter("defaultInstrument"), "TeeXML");
    EXPECT_TRUE(RBPMR::isEnabled());
    EXPECT_TRUE(pmrIsInitialized());
    EXPECT_FALSE(on.dumpAFETimes() || on.dumpAllEventTimes() || on.dumpEngineTimes() || on.dumpPlaybackTimes() ||
                 on.dumpPeaksManagerTimes() || on.dumpSaveTimes());
    struct Row {
        S which;
        bool (QVPerfController::*question)() const;
    };
    const Row rows[] = {{S::AFE, &QVPerfController::dumpAFETimes},
                        {S::AllEvents, &QVPerfController::dumpAllEventTimes},
                        {S::Engine, &QVPerfController::dumpEngineTimes},
                        {S::Playback, &QVPerfController::dumpPlaybackTimes},
                        {S::PeaksManager, &QVPerfController::dumpPeaksManagerTimes},
                        {S::Save, &QVPerfController::dumpSaveTimes}};
    for (const Row& row : rows) {
        on.setDumpSwitch(row.which, true);
        EXPECT_TRUE((on.*row.question)());
        on.setDumpSwitch(row.which, false);
        EXPECT_FALSE((on.*row.question)());
    }
}

TEST_F(PerfControllerTest, ItemsAreRecordedInOrder)
{
    RBPerformanceController::setSwitchSource([] { return true; });
    RBPMR::setEnabled(true);
    RBPMRInstrument* general = RBPMRContext::sharedInstance().instrument("General");
    // The instrument is shared by the process; leftovers from earlier work would shift the indexes
    // used below.
    general->clear();

    PerfController_logItemKeyString("Render", "fast");
    PerfController_logItemKeyInt64("Frames", -42);
    PerfController_logItemKeyDouble("Seconds", 1.5);
    PerfController_logItemKeyString("Caf\xC3\xA9", "x");  // not ASCII: no key, nothing kept
    PerfController_logItemKeyString("Key", "\xC3\xA9");
    QVPerfController::shared().recordDropFrames();
    QVPerfController::shared().recordRAMUsage();

    const auto items = general->items();
    // Three of the five logged pairs are kept, the dropped-frames call adds one item and the RAM
    // call adds two: 3 + 1 + 2 = 6.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].key, "Render");
    EXPECT_EQ(std::get<std::string>(items[0].value), "fast");
    EXPECT_EQ(items[1].key, "Frames");
    EXPECT_EQ(std::get<std::int64_t>(items[1].value), -42);
    EXPECT_EQ(items[2].key, "Seconds");
    EXPECT_DOUBLE_EQ(std::get<double>(items[2].value), 1.5);
    EXPECT_EQ(items[3].key, "Frames per Second");
    EXPECT_EQ(std::get<std::string>(items[3].value), "29.97");
    EXPECT_EQ(items[4].key, "Resident RAM");
    EXPECT_GT(std::get<std::int64_t>(items[4].value), 0);
    EXPECT_EQ(items[5].key, "Virtual RAM");
    // Resident memory is part of the virtual size, so it can equal it but not exceed it.
    EXPECT_GE(std::get<std::int64_t>(items[5].value), std::get<std::int64_t>(items[4].value));
    general->clear();
}

} // namespace
